#pragma once

#include "core/model/HourvaneFilter.h"
#include "reports/ReportDocument.h"

#include <memory>

class THourvaneProject;

// Which activities a report takes: the filter of the page's choices, and the end of the "to"
// day, which the filter alone cannot hold (an activity that ends at midnight belongs to the
// day, one that starts then does not).
struct TReportSelection
{
    THourvaneFilter Filter;
    bool HasEndBound = false;
    double EndBound = 0;

    bool Match(const THourvaneActivity& activity) const
    {
        return Filter.Match(activity) && (!HasEndBound || activity.StartTime() < EndBound);
    }
};

void BuildReportFilter(const TReportOptions& options, TReportSelection& selection);
// Checked, invoiceable when only invoiceable activities are asked for, and of the chosen
// client.
bool ProjectAdmitted(const TReportOptions& options, const THourvaneProject& project);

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

// Colour rules: overview grids, and details, timeline and budget grids.
TColor ReportCellColor(const TFloatGridEx& grid, int col, int row);
TColor HourTableCellColor(const TFloatGridEx& grid, int col, int row);
