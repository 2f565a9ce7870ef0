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

// Colour rules: overview grids, and details, timeline and budget grids.
TColor ReportCellColor(const TFloatGridEx& grid, int col, int row);
TColor HourTableCellColor(const TFloatGridEx& grid, int col, int row);
