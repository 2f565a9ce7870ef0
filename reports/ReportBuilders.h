#pragma once

#include "core/model/HourvaneFilter.h"
#include "reports/ReportDocument.h"
#include "reports/ReportSelection.h"

#include <memory>

class THourvaneProject;

// A report grid with the columns of the report table, the builder's header changes applied
// (header index, text) and the columns set up for the options.
std::unique_ptr<TFloatGridEx>
NewReportGrid(const TReportOptions& options,
              std::initializer_list<std::pair<int, const char*>> headerChanges = {});
void ConfigureReportColumns(const TReportOptions& options, TFloatGridEx& grid);

// Each appends its report to the document.
void UpdateOverViews(const TReportOptions& options, TReportDocument& document);
void UpdateDetails(const TReportOptions& options, TReportDocument& document);
void UpdateChrono(const TReportOptions& options, TReportDocument& document);
// The checked reports, overview, details and timeline, into a cleared document.
void BuildReport(const TReportOptions& options, TReportDocument& document);

// A report built in slices: each Run works until its time is up and then gives the event loop
// back, so a build over 100,000 activities never holds the window. It reads the model between
// slices, so it turns stale when a project of its options leaves the model or when any activity
// is freed while it runs; a stale build runs no further and the caller starts a new one. Made,
// run and freed on the thread of the model.
class TReportBuild
{
public:
    explicit TReportBuild(const TReportOptions& options);
    ~TReportBuild();
    TReportBuild(const TReportBuild&) = delete;
    TReportBuild& operator=(const TReportBuild&) = delete;

    // Works for about Milliseconds (below 0: to the end); true once the report is complete.
    bool Run(int milliseconds);
    bool Done() const;
    bool Stale() const;
    // The complete report, once; null before it is done.
    std::unique_ptr<TReportDocument> TakeDocument();
    // Ends the build where it stands: the part of the report made so far, for the caller to
    // free where it likes. The build runs no further.
    std::unique_ptr<TReportDocument> Abandon();

private:
    struct TState;
    std::unique_ptr<TState> fState;
};

// Colour rules: overview grids, and details, timeline and budget grids.
TColor ReportCellColor(const TFloatGridEx& grid, int col, int row);
TColor HourTableCellColor(const TFloatGridEx& grid, int col, int row);
