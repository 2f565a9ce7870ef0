#pragma once

class THourvane;
class THourvaneMainForm;

// The 30-second refresher's work for the window: the tray's hint, the project list, the
// running row, the hourly save (not while long work holds the window busy), the hourly update
// check and the reminder balloon while the popup is hidden.
class TMainFormRefresh
{
public:
    // The first update check is due an hour after this is made.
    TMainFormRefresh(THourvaneMainForm& window, THourvane& root);

    void Run();

private:
    THourvaneMainForm& fWindow;
    THourvane& fRoot;
    double LastUpdateCheckTime = 0;
    double fLastBaloonHint = 0;
};
