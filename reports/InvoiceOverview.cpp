#include "reports/InvoiceOverview.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "grid/GridDateTexts.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace {

constexpr TColor SpacerColor = 12632256;
constexpr TColor EvenRowColor = 16053492;

// The columns: value name, header, format (empty: the root's money format), design width.
struct TOverviewColumn
{
    const char* Name;
    const char* Header;
    const char* Format;
    int Width;
};
// Together they fit the right part of a window 1280 pixels wide.
const TOverviewColumn Columns[] = {
    {"Number", "Number", "$", 85}, {"Description", "Description", "$", 180},
    {"Date", "Date", "&Date", 75}, {"Client", "Client", "$", 170},
    {"Status", "Status", "$", 70}, {"TotalGross", "Total (excl. VAT)", nullptr, 80},
    {"VAT", "VAT", nullptr, 80},   {"TotalNet", "Total", nullptr, 80},
    {"Days", "Days", "$", 135},
};
enum : int
{
    colNumber,
    colDescription,
    colDate,
    colClient,
    colStatus,
    colGross,
    colVAT,
    colNet,
    colDays,
    ColumnCount
};

const char* const Captions[] = {"Open invoices", "Draft invoices", "Paid invoices",
                                "Rejected invoices"};

TInvoiceOverviewTable TableOf(THourvaneInvoiceStatus status)
{
    switch (status) {
    case isDraft:
        return otDraft;
    case isPaid:
        return otPaid;
    case isRejected:
        return otRejected;
    default:
        return otOpen;
    }
}

// The separator row is plain text in every column; other rows keep their columns' formats,
// the totals row its money too.
void OverviewCellFormat(TFloatGridModel* sender, int /*col*/, int row, QString& format,
                        const TGridStrings*& /*strings*/, bool& /*enabled*/)
{
    const auto* grid = static_cast<const TFloatGridEx*>(sender);
    if (row >= grid->FixedRows() && grid->RowKind(row) == rkSpacer)
        format = QStringLiteral("$");
}

// Odd invoice rows and the totals white, even rows a light band, the separator grey.
TColor OverviewCellColor(const TFloatGridEx& grid, int /*col*/, int row)
{
    switch (grid.RowKind(row)) {
    case rkSpacer:
        return SpacerColor;
    case rkTotals:
        return clWhite;
    default:
        return row % 2 == 0 ? EvenRowColor : clWhite;
    }
}

QString DateText(double day)
{
    return DateTimeToStr(QStringLiteral("date"), day, false);
}

// What the exports lead each data row with: the filter's period, when it has one.
QString PeriodText(const TInvoiceFilter& filter)
{
    if (filter.FromChecked && filter.ToChecked)
        return DateText(filter.FromDay) + QStringLiteral(" - ") + DateText(filter.ToDay);
    if (filter.FromChecked)
        return QStringLiteral("From ") + DateText(filter.FromDay);
    if (filter.ToChecked)
        return QStringLiteral("To ") + DateText(filter.ToDay);
    return QString();
}

std::unique_ptr<TFloatGridEx> NewTable(const QString& money)
{
    auto grid = std::make_unique<TFloatGridEx>();
    QStringList names, headers, formats;
    grid->SetColCount(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) {
        const TOverviewColumn& column = Columns[c];
        names << QLatin1String(column.Name);
        headers << QLatin1String(column.Header);
        formats << (column.Format ? QString::fromLatin1(column.Format) : money);
        grid->GridCells().SetColWidth(c, column.Width);
    }
    grid->SetValueNames(names);
    grid->SetFormats(formats);
    grid->SetColumnHeaders(headers);
    grid->Kind = tkInvoices;
    grid->ColorRule = OverviewCellColor;
    grid->OnGetCellFormat = OverviewCellFormat;
    return grid;
}

} // namespace

namespace {

// The page's one test with the overview's clients; the overview has no selected invoice to
// compare clients with.
bool Takes(const TInvoiceOverviewSelection& selection, const TInvoiceFilter& filter,
           const THourvaneInvoice& invoice, double now)
{
    if (!selection.AllClients) {
        const QString& number = invoice.ClientNumber();
        if (std::none_of(selection.ClientNumbers.begin(), selection.ClientNumbers.end(),
                         [&number](const QString& n) {
                             return n.compare(number, Qt::CaseInsensitive) == 0;
                         }))
            return false;
    }
    return filter.Match(invoice, QString(), now);
}

TInvoiceFilter WithoutSameClient(TInvoiceFilter filter)
{
    filter.SameClient = false;
    return filter;
}

} // namespace

bool TInvoiceOverviewSelection::Takes(const THourvaneInvoice& invoice, double now) const
{
    return ::Takes(*this, WithoutSameClient(Filter), invoice, now);
}

int64_t TInvoiceOverview::AgeInDays(const THourvaneInvoice& invoice, double now)
{
    // Calendar days: an invoice dated today is today's whatever the hour, and one of yesterday
    // a day old from midnight on.
    return static_cast<int64_t>(std::floor(now) - std::floor(invoice.Date()));
}

QString TInvoiceOverview::DaysText(const THourvaneInvoice& invoice, double now)
{
    const int64_t days = AgeInDays(invoice, now);
    switch (invoice.Status()) {
    case isPaid:
        return QStringLiteral("paid on %1").arg(DateText(invoice.FinalDate()));
    case isRejected:
        return QStringLiteral("Rejected on %1").arg(DateText(invoice.FinalDate()));
    default:
        break;
    }
    const auto count = [](int64_t n) {
        return n == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(n);
    };
    // An invoice dated ahead (written now, sent later) is neither old nor overdue.
    if (days < 0)
        return QStringLiteral("in %1").arg(count(-days));
    if (invoice.Status() != isDraft && invoice.DuePeriod() < days)
        return QStringLiteral("%1 overdue").arg(count(days - invoice.DuePeriod()));
    if (days == 0)
        return QStringLiteral("today");
    return QStringLiteral("%1 ago").arg(count(days));
}

QString TInvoiceOverview::Caption(TInvoiceOverviewTable table)
{
    return QString::fromLatin1(Captions[table]);
}

int TInvoiceOverview::InvoiceCount(TInvoiceOverviewTable table) const
{
    const TFloatGridEx* grid = Table(table);
    return grid ? std::max(0, grid->RowCount() - grid->FixedRows() - 2) : 0;
}

void TInvoiceOverview::Build(const THourvane& root, const TInvoiceOverviewSelection& selection,
                             double now)
{
    fDocument.Clear();
    struct TRow
    {
        const THourvaneInvoice* Invoice;
        int64_t Age;
    };
    std::array<std::vector<TRow>, OverviewTableCount> rows;
    const TInvoiceFilter filter = WithoutSameClient(selection.Filter);
    for (const auto& invoice : root.Invoices())
        if (Takes(selection, filter, *invoice, now))
            rows[static_cast<size_t>(TableOf(invoice->Status()))].push_back(
                {invoice.get(), AgeInDays(*invoice, now)});

    const QString money = root.CurrencyGridFormat();
    // Texts many rows share, made once: the status names and the live clients' names.
    QString statusNames[std::size(InvoiceStatusNames)];
    for (size_t i = 0; i < std::size(InvoiceStatusNames); ++i)
        statusNames[i] = InvoiceStatusName(static_cast<THourvaneInvoiceStatus>(i));
    QHash<const THourvaneClient*, QString> clientTexts;
    const QString period = PeriodText(selection.Filter);
    for (int t = 0; t < OverviewTableCount; ++t) {
        std::vector<TRow>& list = rows[static_cast<size_t>(t)];
        // Oldest first, invoices of one day by number: by the numbers themselves, so a date
        // ahead or one older than 10,000 days sorts where it belongs.
        std::stable_sort(list.begin(), list.end(), [](const TRow& a, const TRow& b) {
            if (a.Age != b.Age)
                return a.Age > b.Age;
            return a.Invoice->Number().compare(b.Invoice->Number(), Qt::CaseInsensitive) < 0;
        });
        auto grid = NewTable(money);
        const auto table = static_cast<TInvoiceOverviewTable>(t);
        grid->Title = Caption(table);
        grid->Period = period;
        grid->SizeForRows(static_cast<int>(list.size()));
        // The totals row adds up the figures shown above it.
        TMoneySum gross;
        TMoneySum vat;
        TMoneySum net;
        int row = grid->FixedRows();
        for (const TRow& entry : list) {
            const THourvaneInvoice& invoice = *entry.Invoice;
            grid->SetCells(colNumber, row, invoice.Number());
            grid->SetCells(colDescription, row, invoice.Description());
            grid->SetCellDateTime(colDate, row, invoice.Date());
            // An invoice without a client shows none, not the "(Unknown)" of a nameless one.
            if (!invoice.ClientNumber().isEmpty()) {
                const THourvaneClient* client = invoice.Client();
                // A final invoice's own copy is its alone; a live client serves many rows.
                if (!invoice.IsDraft()) {
                    grid->SetCells(colClient, row, client->DisplayText());
                } else {
                    auto text = clientTexts.find(client);
                    if (text == clientTexts.end())
                        text = clientTexts.insert(client, client->DisplayText());
                    grid->SetCells(colClient, row, *text);
                }
            }
            grid->SetCells(colStatus, row, statusNames[invoice.Status()]);
            // The invoice's own three totals, from one walk over its lines.
            const TInvoiceMoneyTotals totals = invoice.Totals();
            grid->SetCell(colGross, row, totals.ExclVAT());
            grid->SetCell(colVAT, row, totals.VAT());
            grid->SetCell(colNet, row, totals.IncVAT());
            grid->SetCells(colDays, row, DaysText(invoice, now));
            gross.Add(totals.ExclVAT());
            vat.Add(totals.VAT());
            net.Add(totals.IncVAT());
            ++row;
        }
        const int totals = grid->TotalsRow();
        grid->SetCells(colStatus, totals, QStringLiteral("Total"));
        grid->SetCell(colGross, totals, gross.Value());
        grid->SetCell(colVAT, totals, vat.Value());
        grid->SetCell(colNet, totals, net.Value());
        fTables[static_cast<size_t>(t)] = std::move(grid);
        // An empty group shows neither its caption nor its table.
        if (list.empty())
            continue;
        fDocument.AddHeading(Caption(table), 1, QStringLiteral("Segoe UI Light"), 14, false);
        fDocument.AddTable(fTables[static_cast<size_t>(t)].get());
    }
}

std::vector<int> TInvoiceOverview::ElasticColumns()
{
    return {colDescription, colClient};
}

TCSVDocument OverviewTextDocument(const QString& delimiter)
{
    TCSVDocument document(delimiter);
    document.SetGuardApostrophe(true);
    document.SetLinesOnlyBetweenTables(true);
    return document;
}

QString OverviewEmptyText(const TInvoiceOverviewSelection& selection, int invoiceCount)
{
    if (invoiceCount == 0)
        return QStringLiteral("There are no invoices yet.");
    QString filter = selection.Filter.Description();
    if (!selection.AllClients) {
        const QString clients = selection.ClientNumbers.isEmpty()
                                    ? QStringLiteral("no client checked")
                                    : QStringLiteral("only the checked clients");
        filter = filter.isEmpty() ? clients : filter + QStringLiteral("; ") + clients;
    }
    if (filter.isEmpty())
        return QStringLiteral("No invoice to show.");
    return QStringLiteral("No invoice passes the filter: %1.").arg(filter);
}
