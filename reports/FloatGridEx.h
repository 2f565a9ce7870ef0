#pragma once

#include "core/model/HourvaneActivity.h"
#include "grid/FloatGridModel.h"
#include "platform/Color.h"
#include "reports/ReportTable.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class TFloatGridEx;

// The colour of a report cell as a function of the table, the column and the row.
using TReportColorRule = TColor (*)(const TFloatGridEx& grid, int col, int row);

// What a report row remembers of the activity it was built from. The activity itself may be
// freed by a synchronisation or an edit while the report is shown, so the row keeps its id
// and the states its colour depends on, as they were at the build.
struct TReportRowActivity
{
    int64_t ID = 0;
    THourvaneStatusType StatusType = ptsOpen;
    THourvaneActiveState ActiveState = asInactive;
    THourvaneTaskType TaskType = ttStandard;
    bool HasActivity = false;
};

// A report table: the grid's cell model with the report's own texts, the design widths of
// its columns and the kind of every row. Sized once by the builder that fills it.
class TFloatGridEx : public TFloatGridModel, public IReportTable
{
public:
    TFloatGridEx();

    // The price mark of a row: the project shows no prices, its money cells read "n.a.".
    static constexpr int PriceHiddenID = -2;

    QString Title;
    QString Period;
    bool IsBudget = false;
    QString Client;
    QString Contact;
    TReportTableKind Kind = tkOther;
    TReportColorRule ColorRule = nullptr;

    // Header row plus DataRows data rows, a spacer and the totals; every row's kind is set.
    void SizeForRows(int dataRows);
    TReportRowKind RowKind(int row) const;
    void SetRowKind(int row, TReportRowKind kind);
    const TReportRowActivity& RowActivity(int row) const;
    void SetRowActivity(int row, const THourvaneActivity& activity);
    // The totals row (the last row).
    int TotalsRow() const { return RowCount() - 1; }
    bool IsPriceHidden(int row) const;
    // The cell's colour by the table's rule; white without one.
    TColor CellColor(int col, int row) const;
    // The clock time a sum's row shows while times show without seconds: the minutes its
    // figures show added up, which can be less than its seconds cut to the minute. The cell
    // keeps the seconds' sum for the roads that show seconds.
    void SetMinuteFigure(int row, double days);

    // The column of a value name when it is shown; -1 for a name with no shown column.
    int ShownColumn(const QString& name) const;
    // Writes by value name; a name with no shown column is not written.
    void PutString(const QString& name, int row, const QString& value);
    void PutNumber(const QString& name, int row, double value);
    void PutDateTime(const QString& name, int row, double value);

    // Column indexes the cell-format rule reads, taken once the columns are set up.
    void CacheColumns();
    int DurationCol() const { return fDurationCol; }
    int TotalCol() const { return fTotalCol; }
    int PriceCol() const { return fPriceCol; }

    // --- IReportTable ---
    int TableRowCount() const override { return RowCount(); }
    int TableColCount() const override { return ColCount(); }
    TReportRowKind TableRowKind(int row) const override { return RowKind(row); }
    QString TableCellDisplay(int col, int row) const override;
    QString TableCellFormat(int col, int row) const override { return GetFormat(col, row); }
    QString TableCellRaw(int col, int row) const override { return Cells(col, row); }
    double TableCellNumber(int col, int row) const override { return GetCell(col, row); }
    QString TableValueName(int col) const override { return GetSafeValueName(col); }
    int TableColWidth(int col) const override { return GridCells().ColWidth(col); }
    TReportTableKind TableKind() const override { return Kind; }
    QString TableTitle() const override { return Title; }
    QString TablePeriod() const override { return Period; }
    QString TableClient() const override { return Client; }
    QString TableContact() const override { return Contact; }
    bool TableIsBudget() const override { return IsBudget; }

private:
    std::vector<TReportRowKind> fRowKinds;
    std::vector<TReportRowActivity> fRowActivities;
    std::vector<std::pair<int, double>> fMinuteFigures;
    int fDurationCol = -1;
    int fTotalCol = -1;
    int fPriceCol = -1;
};
