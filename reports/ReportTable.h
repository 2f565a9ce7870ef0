#pragma once

#include <QString>
#include <cstdint>

// What a row of an exported table is: the header above the data, a data row, the thin
// spacer under the data, or the totals.
enum TReportRowKind : uint8_t
{
    rkHeader,
    rkData,
    rkSpacer,
    rkTotals
};

// What a report grid was built for; the detailed export takes only details tables.
enum TReportTableKind : uint8_t
{
    tkOther,
    tkOverview,
    tkDetails,
    tkTimeline,
    tkBudget,
    // The invoice overview's tables: the exports lead their rows with caption and period.
    tkInvoices
};

// The one view the export documents and the template data take of a table: report grids
// and the invoice overview's grids both answer it. Rows and columns count from 0, the
// header rows included.
class IReportTable
{
public:
    virtual ~IReportTable() = default;

    virtual int TableRowCount() const = 0;
    virtual int TableColCount() const = 0;
    virtual TReportRowKind TableRowKind(int row) const = 0;
    // The text as the table shows it.
    virtual QString TableCellDisplay(int col, int row) const = 0;
    // The cell's format code ("&DateTime", "$", ...).
    virtual QString TableCellFormat(int col, int row) const = 0;
    // The stored text (empty for an empty cell).
    virtual QString TableCellRaw(int col, int row) const = 0;
    // The cell read as a number.
    virtual double TableCellNumber(int col, int row) const = 0;
    virtual QString TableValueName(int col) const = 0;
    // The design width of a column in pixels.
    virtual int TableColWidth(int col) const = 0;

    // The report grid's own texts; a table that is no report grid answers tkOther and empty
    // texts.
    virtual TReportTableKind TableKind() const { return tkOther; }
    virtual QString TableTitle() const { return {}; }
    virtual QString TablePeriod() const { return {}; }
    virtual QString TableClient() const { return {}; }
    virtual QString TableContact() const { return {}; }
    virtual bool TableIsBudget() const { return false; }
};
