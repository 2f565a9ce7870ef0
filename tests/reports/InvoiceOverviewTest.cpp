// The invoice overview without widgets: which invoices each table lists, in what order, with
// what age text and totals, which tables show at all, and the files its exports write.

#include "reports/InvoiceOverview.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneInvoiceLine.h"
#include "grid/GridDateTexts.h"
#include "reports/CSVTable.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/InvoiceRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace hvtest;

namespace {

class InvoiceOverviewTest : public TReportTest
{
protected:
    // An invoice of one amount line (Amount × Price, VAT as a fraction).
    THourvaneInvoice* Invoice(const QString& number, THourvaneInvoiceStatus status, double date,
                              const QString& client = QString(), double price = 100,
                              double vat = 0.21)
    {
        THourvaneInvoice* invoice = Root->Invoices().AddNew(number);
        invoice->SetDate(date);
        invoice->SetClientNumber(client);
        THourvaneInvoiceItem* line = invoice->Items().Add();
        line->SetItemType(iiuAmount);
        line->SetTask(QStringLiteral("Design"));
        line->SetAmount(1);
        line->SetPrice(price);
        line->SetVAT(vat);
        invoice->SetStatus(status);
        return invoice;
    }

    // The numbers a table lists, top to bottom.
    static QStringList Numbers(const TFloatGridEx& table)
    {
        QStringList numbers;
        for (int r = table.FixedRows(); r < table.RowCount(); ++r)
            if (table.RowKind(r) == rkData)
                numbers << table.Cells(0, r);
        return numbers;
    }
    static QString Column(const TFloatGridEx& table, const char* name, int row)
    {
        return table.GetCellDisplay(table.ShownColumn(QString::fromLatin1(name)), row);
    }

    double Now() const { return Clock.Now(); }
    QString AcmeNumber() const { return Root->Clients()[0]->Number(); }
};

TEST_F(InvoiceOverviewTest, Tables)
{
    // Now is 12 March 2024, 09:00; the list's default due period is 14 days.
    Root->Clients()[0]->SetNumber(QStringLiteral("K-9"));
    Invoice(QStringLiteral("INV-b"), isSubmitted, Day(2024, 2, 21), AcmeNumber());
    Invoice(QStringLiteral("inv-A"), isSubmitted, Day(2024, 2, 21))->SetDuePeriod(30);
    // Dated ahead: under a text key of 10000 - age it sorted before every other invoice.
    Invoice(QStringLiteral("2024-FUT"), isApproved, Day(2024, 3, 15));
    // A new invoice takes the last one's due period.
    Invoice(QStringLiteral("1990-OLD"), isApproved, Day(1990, 1, 1))->SetDuePeriod(14);
    THourvaneInvoice* draft = Invoice(QStringLiteral("D-1"), isDraft, Day(2024, 3, 2));
    draft->SetDuePeriod(1);
    THourvaneInvoice* paid = Invoice(QStringLiteral("P-1"), isPaid, Day(2023, 1, 1), QString(), 50);
    paid->SetFinalDate(Day(2024, 1, 15) + Hours(10));

    TInvoiceOverview overview;
    TInvoiceOverviewSelection all;
    all.Filter = TInvoiceFilter::Defaults(Now());
    overview.Build(*Root, all, Now());

    // Oldest first; one day's invoices by number ignoring case; the one ahead last.
    const TFloatGridEx& open = *overview.Table(otOpen);
    EXPECT_EQ(Numbers(open), QStringList({"1990-OLD", "inv-A", "INV-b", "2024-FUT"}));
    struct TAge
    {
        int Row;
        const char* Days;
    };
    for (const TAge& c : {TAge{1, "12475 days overdue"}, TAge{2, "20 days ago"},
                          TAge{3, "6 days overdue"}, TAge{4, "in 3 days"}})
        EXPECT_EQ(Column(open, "Days", c.Row), QString::fromLatin1(c.Days)) << c.Row;
    EXPECT_EQ(Column(open, "Client", 3), Root->Clients()[0]->DisplayText());
    EXPECT_EQ(Column(open, "Client", 2), QString()) << "no client, not \"(Unknown)\"";
    EXPECT_EQ(Column(open, "Status", 1), "Approved");
    // The totals row after the separator: the money of the four.
    const int totals = open.TotalsRow();
    EXPECT_EQ(open.RowKind(totals - 1), rkSpacer);
    EXPECT_EQ(Column(open, "Status", totals), "Total");
    EXPECT_DOUBLE_EQ(open.GetCell(open.ShownColumn(QStringLiteral("TotalGross")), totals), 400);
    EXPECT_DOUBLE_EQ(open.GetCell(open.ShownColumn(QStringLiteral("VAT")), totals), 84);
    EXPECT_DOUBLE_EQ(open.GetCell(open.ShownColumn(QStringLiteral("TotalNet")), totals), 484);
    // Each row's money is the invoice's own, to the cent, also at a VAT that rounds.
    THourvaneInvoice* odd = Invoice(QStringLiteral("ODD"), isSubmitted, Day(2024, 3, 1));
    odd->Items()[0]->SetPrice(12.345);
    odd->Items()[0]->SetVAT(0.19);
    THourvaneInvoiceItem* untasked = odd->Items().Add();
    untasked->SetItemType(iiuAmount);
    untasked->SetAmount(1);
    untasked->SetPrice(1000);
    overview.Build(*Root, all, Now());
    const TFloatGridEx& again = *overview.Table(otOpen);
    const int oddRow = static_cast<int>(Numbers(again).indexOf(QStringLiteral("ODD"))) + 1;
    EXPECT_EQ(Column(again, "TotalGross", oddRow), InvoiceMoneyText(*Root, odd->TotalExclVAT()));
    EXPECT_EQ(Column(again, "VAT", oddRow), InvoiceMoneyText(*Root, odd->TotalVAT()));
    EXPECT_EQ(Column(again, "TotalNet", oddRow), InvoiceMoneyText(*Root, odd->TotalIncVAT()));
    Root->Invoices().DeleteInvoice(odd);
    overview.Build(*Root, all, Now());

    // A draft is never overdue; a paid invoice tells its final date whatever its age.
    EXPECT_EQ(Column(*overview.Table(otDraft), "Days", 1), "10 days ago");
    EXPECT_EQ(Column(*overview.Table(otPaid), "Days", 1),
              QStringLiteral("paid on ") +
                  DateTimeToStr(QStringLiteral("date"), paid->FinalDate(), false));

    // No rejected invoice: neither caption nor table, on screen or in a file.
    EXPECT_EQ(overview.InvoiceCount(otRejected), 0);
    EXPECT_EQ(Outline(overview.Document()),
              QStringList({"Open invoices", "#Open invoices", "Draft invoices", "#Draft invoices",
                           "Paid invoices", "#Paid invoices"}));

    // The page's filter and the client choice narrow the tables; emptied ones leave.
    struct TCase
    {
        const char* Name;
        std::function<void(TInvoiceOverviewSelection&)> Select;
        QStringList Open;
        QStringList Titles;
    };
    const std::vector<TCase> cases = {
        {"drafts and paid unchecked",
         [](TInvoiceOverviewSelection& s) { s.Filter.Statuses = 2 | 4 | 16; },
         {"1990-OLD", "inv-A", "INV-b", "2024-FUT"},
         {"Open invoices", "#Open invoices"}},
        {"only [No client]",
         [](TInvoiceOverviewSelection& s) {
             s.AllClients = false;
             s.ClientNumbers = {QString()};
         },
         {"1990-OLD", "inv-A", "2024-FUT"},
         {"Open invoices", "#Open invoices", "Draft invoices", "#Draft invoices", "Paid invoices",
          "#Paid invoices"}},
        {"only Acme, its number in other letter case",
         [](TInvoiceOverviewSelection& s) {
             s.AllClients = false;
             s.ClientNumbers = {QStringLiteral("k-9")};
         },
         {"INV-b"},
         {"Open invoices", "#Open invoices"}},
        {"older than a year hidden",
         [](TInvoiceOverviewSelection& s) { s.Filter.HideOlderThanYear = true; },
         {"inv-A", "INV-b", "2024-FUT"},
         {"Open invoices", "#Open invoices", "Draft invoices", "#Draft invoices"}},
        {"to date 21 February: the whole day counts",
         [](TInvoiceOverviewSelection& s) {
             s.Filter.ToChecked = true;
             s.Filter.ToDay = static_cast<int32_t>(Day(2024, 2, 21));
         },
         {"1990-OLD", "inv-A", "INV-b"},
         {"Open invoices", "#Open invoices", "Paid invoices", "#Paid invoices"}},
        {"field text",
         [](TInvoiceOverviewSelection& s) { s.Filter.Text = "number:inv"; },
         {"inv-A", "INV-b"},
         {"Open invoices", "#Open invoices"}},
    };
    for (const TCase& c : cases) {
        TInvoiceOverviewSelection selection = all;
        c.Select(selection);
        overview.Build(*Root, selection, Now());
        EXPECT_EQ(Numbers(*overview.Table(otOpen)), c.Open) << c.Name;
        EXPECT_EQ(Outline(overview.Document()), c.Titles) << c.Name;
    }
}

// The files of a small overview whose texts try what spreadsheets and browsers run: formulas,
// a leading quote, separators, quotes, tabs, line breaks and markup; money in dollars.
// The age counts calendar days, so the hour of the day changes nothing, and one day is said as
// one: in the afternoon an invoice dated today is today's, not a day old.
TEST_F(InvoiceOverviewTest, DaysTextCountsCalendarDaysInPlainWords)
{
    const double today = Day(2024, 3, 12);
    struct Case
    {
        THourvaneInvoiceStatus Status;
        double Date;
        const char* Text;
    };
    // The list's due period is 14 days.
    const Case cases[] = {
        {isDraft, today, "today"},
        {isSubmitted, today, "today"},
        {isDraft, today - 1, "1 day ago"},
        {isDraft, today - 30, "30 days ago"},
        {isSubmitted, today - 14, "14 days ago"},
        {isSubmitted, today - 15, "1 day overdue"},
        {isApproved, today - 17, "3 days overdue"},
        {isApproved, today + 1, "in 1 day"},
        {isDraft, today + 3, "in 3 days"},
    };
    for (const double hour : {0.0, 9.0, 15.0, 23.9}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Text << " at " << hour << " h");
            THourvaneInvoice* invoice = Invoice(QStringLiteral("A"), c.Status, c.Date);
            invoice->SetDuePeriod(14);
            EXPECT_EQ(TInvoiceOverview::DaysText(*invoice, today + Hours(hour)),
                      QString::fromLatin1(c.Text));
            Root->Invoices().DeleteInvoice(invoice);
        }
    }
}

TEST_F(InvoiceOverviewTest, Exports)
{
    Root->SetCurrency(QStringLiteral("$"));
    THourvaneClient* client = Root->Clients()[0];
    client->SetName(QStringLiteral("=cmd|' /C calc'!A0"));
    Invoice(QStringLiteral("+31 6"), isSubmitted, Day(2024, 3, 1), client->Number(), 100)
        ->SetDescription(QStringLiteral("=HYPERLINK(\"http://x\";\"y\")"));
    Invoice(QStringLiteral("'quoted"), isSubmitted, Day(2024, 3, 1), QString(), 12.5)
        ->SetDescription(QStringLiteral("a;b\tc\r\nd \"e\" <b>&amp;</b>"));
    Invoice(QStringLiteral("@sum"), isDraft, Day(2024, 3, 10), QString(), 0, 0)
        ->SetDescription(QStringLiteral("-minus, 'tick"));

    TInvoiceOverview overview;
    TInvoiceOverviewSelection all;
    all.Filter = TInvoiceFilter::Defaults(Now());
    all.Filter.FromChecked = true;
    all.Filter.FromDay = static_cast<int32_t>(Day(2024, 1, 1));
    overview.Build(*Root, all, Now());

    const QString folder = SourceDir() + QStringLiteral("/tests/reports/fixtures/invoice-overview");
    const auto golden = [&](const QString& name, const QByteArray& made) {
        // HV_WRITE_GOLDEN=1 writes the files anew, to be read before they are committed.
        if (qEnvironmentVariableIsSet("HV_WRITE_GOLDEN")) {
            QDir().mkpath(folder);
            QFile out(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(made);
        }
        EXPECT_EQ(made, ReadFileBytes(folder + QLatin1Char('/') + name)) << name.toStdString();
        EXPECT_FALSE(made.contains("\xE2\x82\xAC")) << "a euro sign in " << name.toStdString();
        EXPECT_FALSE(made.contains("&euro;")) << name.toStdString();
    };

    // Both files start with the first table's header, right after the byte-order mark.
    TCSVDocument csv = OverviewTextDocument();
    csv.Execute(overview.Document());
    golden(QStringLiteral("overview.csv"), csv.FileContent());
    EXPECT_TRUE(csv.FileContent().startsWith("\xEF\xBB\xBF\"Project\""));

    TCSVDocument tab = OverviewTextDocument(QStringLiteral("\t"));
    tab.Execute(overview.Document());
    golden(QStringLiteral("overview.txt"), tab.FileContent());
    EXPECT_TRUE(tab.FileContent().startsWith("\xEF\xBB\xBFProject\t"));

    // The page's body (the frame around it reads the style sheet beside the program).
    THTMLDocument html;
    html.Execute(overview.Document());
    golden(QStringLiteral("overview-body.html"), html.Lines().join("\r\n").toUtf8());
    EXPECT_FALSE(html.FileContent().contains("<b>&amp;"));

    // Every line of the CSV is one record: no field broke it, none shifted a column.
    const QStringList lines = QString::fromUtf8(csv.FileContent().mid(3)).split("\r\n");
    for (const QString& line : lines) {
        if (!line.startsWith('"'))
            continue;
        EXPECT_EQ(TCSVTable::SplitLine(line, csv.Delimiter()[0]).size(), 11) << line.toStdString();
    }
}

} // namespace
