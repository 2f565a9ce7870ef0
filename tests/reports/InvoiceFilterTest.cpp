#include "reports/InvoiceFilter.h"
#include "ReportTestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/storage/TreeFiler.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceTemplateData.h"

#include <gtest/gtest.h>

using namespace hvtest;

namespace {

class InvoiceFilterTest : public TReportTest
{
protected:
    THourvaneInvoice* Invoice(const char* number, THourvaneInvoiceStatus status, double date,
                              const char* client = "", const char* description = "")
    {
        THourvaneInvoice* invoice = Root->Invoices().AddNew(QString::fromUtf8(number));
        invoice->SetStatus(status);
        invoice->SetDate(date);
        invoice->SetClientNumber(QString::fromUtf8(client));
        invoice->SetDescription(QString::fromUtf8(description));
        // A new invoice takes the last one's purchase order.
        invoice->SetPurchaseOrder(QString());
        return invoice;
    }

    double Today() const { return Clock.Now(); }
};

TEST_F(InvoiceFilterTest, Parse)
{
    const auto today = static_cast<int32_t>(std::floor(Today()));
    // Defaults: every status, dates unchecked at today - 91 and today, and nothing stored.
    for (const char* stored : {"", "Status=x", "Status=31;FormDate=;ToDate=abc", "junk"}) {
        SCOPED_TRACE(stored);
        const TInvoiceFilter f = TInvoiceFilter::Parse(QString::fromUtf8(stored), Today());
        EXPECT_EQ(f.Statuses, TInvoiceFilter::AllStatuses);
        EXPECT_FALSE(f.FromChecked);
        EXPECT_EQ(f.FromDay, today - 91);
        EXPECT_FALSE(f.ToChecked);
        EXPECT_EQ(f.ToDay, today);
        EXPECT_FALSE(f.Active());
        EXPECT_EQ(f.ToText(), QString());
    }

    // Text to values and back: the same text, in the stored order, "FormDate" as spelled.
    struct Case
    {
        const char* Stored;
        uint32_t Statuses;
        const char* Text;
        int32_t From; // 0: unchecked
        int32_t To;
        bool Older;
        bool Same;
        const char* Written;
    };
    const Case cases[] = {
        {"Status=7;OlderOneYear=1", 7, "", 0, 0, true, false, "Status=7;OlderOneYear=1"},
        {"Status=31;Text=number:2023;FormDate=45000;ToDate=45100;OlderOneYear=1;SameClients=1", 31,
         "number:2023", 45000, 45100, true, true,
         "Status=31;Text=number:2023;FormDate=45000;ToDate=45100;OlderOneYear=1;SameClients=1"},
        // Keys in any order and case; a value with "=" kept whole; 0 leaves a box off.
        {"sameclients=2;TEXT=a=b;status=8;OlderOneYear=0", 8, "a=b", 0, 0, false, true,
         "Status=8;Text=a=b;SameClients=1"},
        // Only the five statuses count, so 255 (an older default) is "all".
        {"Status=255;ToDate=45010", 31, "", 0, 45010, false, false, "Status=31;ToDate=45010"},
        {"Status=0", 0, "", 0, 0, false, false, "Status=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        const TInvoiceFilter f = TInvoiceFilter::Parse(QString::fromUtf8(c.Stored), Today());
        EXPECT_EQ(f.Statuses, c.Statuses);
        EXPECT_EQ(f.Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(f.FromChecked, c.From != 0);
        if (c.From) {
            EXPECT_EQ(f.FromDay, c.From);
        }
        EXPECT_EQ(f.ToChecked, c.To != 0);
        if (c.To) {
            EXPECT_EQ(f.ToDay, c.To);
        }
        EXPECT_EQ(f.HideOlderThanYear, c.Older);
        EXPECT_EQ(f.SameClient, c.Same);
        EXPECT_TRUE(f.Active());
        EXPECT_EQ(f.ToText(), QString::fromUtf8(c.Written));
        EXPECT_EQ(TInvoiceFilter::Parse(f.ToText(), Today()).ToText(), f.ToText());
    }

    // A reset shows the defaults whatever was stored.
    const TInvoiceFilter reset = TInvoiceFilter::Defaults(Today());
    EXPECT_FALSE(reset.Active());
    EXPECT_EQ(reset.FromDay, today - 91);
}

TEST_F(InvoiceFilterTest, Match)
{
    const double today = std::floor(Today());
    THourvaneInvoice* draft =
        Invoice("2023-0007", isDraft, today - 10 + 0.6, "C1", "Meeting notes");
    draft->SetPurchaseOrder(QStringLiteral("PO-77"));
    THourvaneInvoice* paid = Invoice("2024-0001", isPaid, today + 0.5, "C2", "Design");
    THourvaneInvoice* old = Invoice("2022-0003", isApproved, today - 400, "_", "Old work");
    THourvaneInvoice* noClient = Invoice("2024-0002", isRejected, today - 1, "", "Nothing");

    struct Case
    {
        const char* Stored;
        const char* Reference;
        std::vector<const THourvaneInvoice*> Listed;
    };
    const auto d = [](double day) { return QString::number(static_cast<int32_t>(day)); };
    const std::string fromToday =
        QString(QStringLiteral("FormDate=") + d(today) + QStringLiteral(";ToDate=") + d(today))
            .toStdString();
    const std::string fromYesterday =
        QString(QStringLiteral("FormDate=") + d(today - 1)).toStdString();
    const std::string toTenAgo = QString(QStringLiteral("ToDate=") + d(today - 10)).toStdString();
    const Case cases[] = {
        {"", "_", {draft, paid, old, noClient}},
        {"Status=9", "_", {draft, paid}},
        // Field prefixes, any case on both sides; an unknown field tests nothing.
        {"Text=number:2023", "_", {draft}},
        {"Text=Description:MEETING", "_", {draft}},
        {"Text=client:c", "_", {draft, paid}},
        {"Text=purchaseorder:po-7", "_", {draft}},
        {"Text=colour:red", "_", {draft, paid, old, noClient}},
        {"Text=number:", "_", {draft, paid, old, noClient}},
        // A plain text is sought in the list's text, the status name included.
        {"Text=paid", "_", {paid}},
        {"Text=2024-", "_", {paid, noClient}},
        // Bounds by calendar day, both ends inclusive, whatever the time of day.
        {fromToday.c_str(), "_", {paid}},
        {fromYesterday.c_str(), "_", {paid, noClient}},
        {toTenAgo.c_str(), "_", {draft, old}},
        {"OlderOneYear=1", "_", {draft, paid, noClient}},
        // The client box: the selected invoice's client, "_" without a selection (which only an
        // invoice of client number "_" has), nothing compared when off.
        {"SameClients=1", "C1", {draft}},
        {"SameClients=1", "_", {old}},
        {"SameClients=1", "", {noClient}},
        {"SameClients=0", "C1", {draft, paid, old, noClient}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        const TInvoiceFilter f = TInvoiceFilter::Parse(QString::fromUtf8(c.Stored), Today());
        std::vector<const THourvaneInvoice*> listed;
        for (const auto& invoice : Root->Invoices())
            if (f.Match(*invoice, QString::fromUtf8(c.Reference), Today()))
                listed.push_back(invoice.get());
        EXPECT_EQ(listed, c.Listed);
    }
}

// A new number is one no invoice has in any case and no activity carries: a teammate's
// synchronised activities carry their invoice's number, and a new invoice of it would take them.
TEST_F(InvoiceFilterTest, NumberFree)
{
    THourvaneInvoice* mine = Invoice("INV-1", isDraft, 45000);
    Invoice("INV-2", isPaid, 45000);
    Alpha->Activities()[0]->SetInvoiceNumber(QStringLiteral("INV-1"));
    Alpha->Activities()[1]->SetInvoiceNumber(QStringLiteral("Team-9"));

    struct Case
    {
        const char* Number;
        const THourvaneInvoice* Except;
        bool Free;
    };
    const Case cases[] = {
        {"INV-3", nullptr, true},
        {"inv-2", nullptr, false},
        {"INV-2", mine, false},
        {"Team-9", nullptr, false},
        {"team-9", mine, false},
        {"", nullptr, false},
        {"   ", nullptr, false},
        {"INV-1", nullptr, false},
        // Its own number and the activities carrying it do not count against the renamed one.
        {"inv-1", mine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(InvoiceNumberFree(*Root, QString::fromUtf8(c.Number), c.Except), c.Free);
    }
}

TEST_F(InvoiceFilterTest, TemplateData)
{
    Root->Invoices().SetPaymentInformation(QStringLiteral("Pay within [due] days ([DUE])."));
    THourvaneInvoice* invoice = Invoice("2024-0001", isDraft, EncodeDate(2024, 3, 1), "", "Work");
    invoice->SetDuePeriod(21);
    THourvaneInvoiceItem* hidden = invoice->Items().Add();
    hidden->SetItemType(iiuAmount);
    hidden->SetTask(QStringLiteral("Design"));
    hidden->SetAmount(2);
    hidden->SetPrice(10);
    hidden->SetVisible(false);
    THourvaneInvoiceItem* noTask = invoice->Items().Add();
    noTask->SetItemType(iiuAmount);
    noTask->SetDescription(QStringLiteral("Travel"));
    noTask->SetAmount(3);
    THourvaneInvoiceActivity* early = invoice->Activities().Add();
    early->SetStartTime(30000);
    early->SetDescription(QStringLiteral("Early"));
    THourvaneInvoiceActivity* later = invoice->Activities().Add();
    later->SetStartTime(EncodeDate(2024, 3, 4) + 0.5);

    TTreeFilerNode node;
    node.WriteString(QStringLiteral("Stale"), QStringLiteral("x"));
    BuildInvoiceTemplateData(*invoice, node);
    EXPECT_EQ(node.ReadString(QStringLiteral("Stale"), QStringLiteral("gone")),
              QStringLiteral("gone"));
    EXPECT_EQ(node.ReadString(QStringLiteral("PaymentInformation"), QString()),
              QStringLiteral("Pay within 21 days (21)."));
    EXPECT_EQ(node.ReadInteger(QStringLiteral("PaymentDue"), 0), 21);
    const auto child = [&node](const char* name, int index) -> TTreeFilerNode& {
        return *node.GetNodes(QString::fromLatin1(name), index);
    };
    EXPECT_EQ(child("Activity", 0).ReadString(QStringLiteral("Date"), QStringLiteral("?")),
              QString());
    EXPECT_EQ(child("Activity", 1).ReadString(QStringLiteral("Date"), QString()),
              QStringLiteral("04-03-2024"));
    // The hidden line is left out of the items but still counts; a line without a task has
    // no figures.
    EXPECT_EQ(node.GetNodesMax(QStringLiteral("Item")), 0);
    EXPECT_EQ(child("Item", 0).ReadString(QStringLiteral("Description"), QString()),
              QStringLiteral("Travel"));
    EXPECT_FALSE(child("Item", 0).NodeExists(QStringLiteral("Amount")));
    EXPECT_DOUBLE_EQ(node.ReadDouble(QStringLiteral("TotalExclVAT"), 0), 20);
    EXPECT_EQ(node.ReadString(QStringLiteral("Currency"), QString()), QStringLiteral("\u20AC"));
}

} // namespace
