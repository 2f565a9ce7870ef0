#pragma once

class THourvane;

// The projects of every generated data file.
constexpr int ProjectCount = 50;

// A model as a busy user builds it over years: 50 projects (every fifth shared through the
// cloud, with hidden prices on some), global and own tasks, extra statuses, and activities with
// every key in use: descriptions of varying length (some over two lines), fixed prices,
// closed and invoiced entries, other users' entries, keys and cloud ids.
void BuildModel(THourvane& root, int activities);

// The report rows of every project's activities for a month, as the reports page starts from:
// the yardstick the pages measure against in their own runs. Returns the rows made.
int BuildReportRows(const THourvane& root);
