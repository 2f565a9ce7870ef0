#pragma once

#include "reports/FloatGridEx.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/InvoiceFilter.h"
#include "reports/ReportDocument.h"

#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class THourvane;
class THourvaneInvoice;

// The tables of the invoice overview, by status group, top to bottom.
enum TInvoiceOverviewTable : int
{
    otOpen, // submitted and approved
    otDraft,
    otPaid,
    otRejected,
    OverviewTableCount
};

// Which invoices the overview takes: the invoices page's filter (its "Hide invoices from other
// client" never holds here) and the clients checked in the overview's list.
struct TInvoiceOverviewSelection
{
    TInvoiceFilter Filter;
    // Every entry checked: no client test at all.
    bool AllClients = true;
    // Otherwise the numbers of the checked clients (compared ignoring case); an empty text
    // stands for "[No client]", the invoices without a client.
    QStringList ClientNumbers;

    bool Takes(const THourvaneInvoice& invoice, double now) const;
};

// The invoice overview without widgets: the invoices that pass the selection in four tables
// (open, draft, paid, rejected), each oldest first, with a totals row and how old, overdue,
// paid or rejected each invoice is. Money in the root's currency. A table without invoices is
// left out with its caption, on screen and in the exports.
class TInvoiceOverview
{
public:
    TInvoiceOverview() = default;
    TInvoiceOverview(const TInvoiceOverview&) = delete;
    TInvoiceOverview& operator=(const TInvoiceOverview&) = delete;

    // Fills the tables anew from the root's invoices as they stand at Now.
    void Build(const THourvane& root, const TInvoiceOverviewSelection& selection, double now);

    // The captions and tables that hold invoices, in order.
    const TReportDocument& Document() const { return fDocument; }
    // A table of the last build; null before the first.
    const TFloatGridEx* Table(TInvoiceOverviewTable table) const
    {
        return fTables[static_cast<size_t>(table)].get();
    }
    // The invoices a table lists.
    int InvoiceCount(TInvoiceOverviewTable table) const;

    static QString Caption(TInvoiceOverviewTable table);
    // The columns whose long texts may be cut short on a narrow screen: description, client.
    static std::vector<int> ElasticColumns();
    // "today", "1 day ago", "12 days ago", "6 days overdue", "in 3 days", "paid on 01-03-2024",
    // "Rejected on ...".
    static QString DaysText(const THourvaneInvoice& invoice, double now);
    // Calendar days from the invoice date to Now; negative for a date still to come.
    static int64_t AgeInDays(const THourvaneInvoice& invoice, double now);

private:
    std::array<std::unique_ptr<TFloatGridEx>, OverviewTableCount> fTables;
    TReportDocument fDocument;
};

// What the overview says in place of tables when no invoice passes the selection: the filter
// it applies by name, or that there are no invoices at all.
QString OverviewEmptyText(const TInvoiceOverviewSelection& selection, int invoiceCount);

// The document that writes the overview as CSV (no delimiter: the locale's list separator,
// quoted) or as tab text ("\t"): no text a user typed may start a formula or lose its first
// "'" to the spreadsheet, and the file starts with the first table's header.
TCSVDocument OverviewTextDocument(const QString& delimiter = QString());
