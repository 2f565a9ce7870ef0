/*
 * Lays out a report table's rows, remembers the kind and activity of each, and decides the number
 * format and text of its cells. SizeForRows comes before SetRowKind and SetRowActivity, which drop
 * any row outside the arrays it sizes. CacheColumns comes once the columns are set, because the
 * format rule and the minute figures compare against the indexes it stores.
 */
#include "reports/FloatGridEx.h"

#include "grid/GridDateTexts.h"

namespace {

const TReportRowActivity NoActivity;

// Every cell of the spacer row is plain text; in the totals row and in a budget summary only
// the hours and the money keep their number formats; rows of projects without prices show
// "n.a." for their money.
void ReportCellFormat(TFloatGridModel* sender, int col, int row, QString& format,
                      const TGridStrings*& /*strings*/, bool& /*enabled*/)
{
    // The cast holds because the constructor of TFloatGridEx installs this rule on its own object.
    const auto* grid = static_cast<const TFloatGridEx*>(sender);
    if (row < grid->FixedRows())
        return;
    const TReportRowKind kind = grid->RowKind(row);
    if (kind == rkSpacer) {
        format = QStringLiteral("$");
        return;
    }
    if (kind == rkTotals || grid->IsBudget) {
        if (col != grid->DurationCol() && col != grid->TotalCol())
            format = QStringLiteral("$");
        return;
    }
    if ((col == grid->PriceCol() || col == grid->TotalCol()) && grid->IsPriceHidden(row))
        format = QStringLiteral("_n.a.");
}

} // namespace

TFloatGridEx::TFloatGridEx()
{
    SetFixedCols(0);
    SetFixedRows(1);
    SetMayEdit(false);
    OnGetCellFormat = ReportCellFormat;
}

void TFloatGridEx::SizeForRows(int dataRows)
{
    // With one fixed row and 3 data rows this gives 6 rows: 0 header, 1 to 3 data, 4 spacer, 5
    // totals. Kinds and activities are assigned afresh, so those set before a resize are lost.
    const int rows = FixedRows() + dataRows + 2;
    SetRowCount(rows);
    fRowKinds.assign(static_cast<size_t>(rows), rkData);
    for (int r = 0; r < FixedRows(); ++r)
        fRowKinds[static_cast<size_t>(r)] = rkHeader;
    fRowKinds[static_cast<size_t>(rows - 2)] = rkSpacer;
    fRowKinds[static_cast<size_t>(rows - 1)] = rkTotals;
    fRowActivities.assign(static_cast<size_t>(rows), TReportRowActivity());
}

TReportRowKind TFloatGridEx::RowKind(int row) const
{
    // Outside the sized rows a negative index reads as header and one past the end as data, so
    // callers need no range check.
    if (row < 0 || static_cast<size_t>(row) >= fRowKinds.size())
        return row < FixedRows() ? rkHeader : rkData;
    return fRowKinds[static_cast<size_t>(row)];
}

void TFloatGridEx::SetRowKind(int row, TReportRowKind kind)
{
    if (row >= 0 && static_cast<size_t>(row) < fRowKinds.size())
        fRowKinds[static_cast<size_t>(row)] = kind;
}

const TReportRowActivity& TFloatGridEx::RowActivity(int row) const
{
    if (row < 0 || static_cast<size_t>(row) >= fRowActivities.size())
        return NoActivity;
    return fRowActivities[static_cast<size_t>(row)];
}

void TFloatGridEx::SetRowActivity(int row, const THourvaneActivity& activity)
{
    if (row < 0 || static_cast<size_t>(row) >= fRowActivities.size())
        return;
    TReportRowActivity& entry = fRowActivities[static_cast<size_t>(row)];
    entry.ID = activity.ID();
    entry.StatusType = activity.StatusType();
    entry.ActiveState = activity.ActiveState();
    entry.TaskType = activity.TaskType();
    entry.HasActivity = true;
}

bool TFloatGridEx::IsPriceHidden(int row) const
{
    // The mark is kept as the ID of the cell in column 1, so a table with fewer than two columns
    // cannot carry it.
    return ColCount() > 1 && row >= 0 && row < RowCount() && CellID(1, row) == PriceHiddenID;
}

TColor TFloatGridEx::CellColor(int col, int row) const
{
    return ColorRule ? ColorRule(*this, col, row) : clWhite;
}

void TFloatGridEx::SetMinuteFigure(int row, double days)
{
    // One figure per row: a second call for the same row replaces the first.
    for (auto& figure : fMinuteFigures)
        if (figure.first == row) {
            figure.second = days;
            return;
        }
    fMinuteFigures.emplace_back(row, days);
}

QString TFloatGridEx::TableCellDisplay(int col, int row) const
{
    // Rows of 1:30:40 and 0:20:40 show 1:30 and 0:20, so their sum's figure is 1:50, while the
    // cell holds 1:51:20. Once seconds are shown, the cell's own value is used.
    if (!IncludeSeconds && col == fDurationCol && !fMinuteFigures.empty() &&
        GetFormat(col, row).startsWith(QLatin1Char('&')))
        for (const auto& [figureRow, days] : fMinuteFigures)
            if (figureRow == row)
                return FormatDurationText(days, false);
    return GetCellDisplay(col, row);
}

int TFloatGridEx::ShownColumn(const QString& name) const
{
    // A known name may have an index past the shown columns; that becomes -1, which the Put
    // methods skip.
    const int col = GetSafeValueIndex(name);
    return col < ColCount() ? col : -1;
}

void TFloatGridEx::PutString(const QString& name, int row, const QString& value)
{
    const int col = ShownColumn(name);
    if (col >= 0)
        SetCells(col, row, value);
}

void TFloatGridEx::PutNumber(const QString& name, int row, double value)
{
    const int col = ShownColumn(name);
    if (col >= 0)
        SetCell(col, row, value);
}

void TFloatGridEx::PutDateTime(const QString& name, int row, double value)
{
    const int col = ShownColumn(name);
    if (col >= 0)
        SetCellDateTime(col, row, value);
}

void TFloatGridEx::CacheColumns()
{
    // The indexes are not followed afterwards: call this again when columns change. Until the
    // first call they are -1 and match no column.
    fDurationCol = ShownColumn(QStringLiteral("Duration"));
    fTotalCol = ShownColumn(QStringLiteral("Total"));
    fPriceCol = ShownColumn(QStringLiteral("Price"));
}
