#include "core/model/InvoiceMoney.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Half a cent goes away from zero, also where binary fractions land a hair below it; a small
// negative amount is 0, never -0.
TEST(InvoiceMoney, RoundMoney)
{
    const std::pair<double, double> cases[] = {
        {2.675, 2.68},      {-2.675, -2.68}, {1.005, 1.01},    {0.125, 0.13},
        {0.005, 0.01},      {12.345, 12.35}, {19.6666, 19.67}, {-19.6666, -19.67},
        {152.4166, 152.42}, {0.0049, 0},     {2.5, 2.5},       {1e9 + 0.015, 1e9 + 0.02}};
    for (const auto& [amount, cents] : cases)
        EXPECT_EQ(RoundMoney(amount), cents) << amount;
    EXPECT_FALSE(std::signbit(RoundMoney(-0.004)));
    EXPECT_FALSE(std::signbit(RoundMoney(-0.0)));
    // Six minutes from 9:07, read from the two dates, are a hair short of 0.1 hour; at 45.55
    // an hour they bill 4.56.
    const double day = EncodeDate(2025, 3, 4);
    const double hours = ((day + 553 / 1440.0) - (day + 547 / 1440.0)) * 24;
    ASSERT_LT(hours, 0.1);
    EXPECT_EQ(RoundMoney(hours * 45.55), 4.56);
}

class InvoiceTotals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Project = Root->Projects().Add();
        Project->SetName("P");
        Root->Tasks().Add("Work")->SetVAT(0.21);
    }
    void TearDown() override
    {
        DestroyHourvane();
        SetClock(nullptr);
    }

    // Every figure the invoice shows in whole cents, and the rules between them: the
    // subtotal is the sum of the line amounts, the VAT the sum of the rates' VAT, the total the
    // sum of subtotal and VAT; a final invoice read back from the data file shows the same.
    static void ExpectAddsUp(const THourvaneInvoice& invoice)
    {
        const TInvoiceMoneyTotals totals = invoice.Totals();
        TMoneySum lines;
        for (const auto& line : invoice.Items()) {
            EXPECT_EQ(line->Total(), RoundMoney(line->Total())) << line->Total();
            if (!line->Task().isEmpty())
                lines.Add(line->Total());
        }
        TMoneySum rates;
        TMoneySum bases;
        for (const TInvoiceVATRate& rate : totals.Rates()) {
            EXPECT_EQ(rate.VAT, RoundMoney(rate.ExclVAT * rate.Rate)) << rate.Rate;
            rates.Add(rate.VAT);
            bases.Add(rate.ExclVAT);
        }
        EXPECT_EQ(MoneyCents(invoice.TotalExclVAT()), lines.Cents());
        EXPECT_EQ(MoneyCents(invoice.TotalExclVAT()), bases.Cents());
        EXPECT_EQ(MoneyCents(invoice.TotalVAT()), rates.Cents());
        EXPECT_EQ(MoneyCents(invoice.TotalIncVAT()),
                  MoneyCents(invoice.TotalExclVAT()) + MoneyCents(invoice.TotalVAT()));
        for (double figure : {invoice.TotalExclVAT(), invoice.TotalVAT(), invoice.TotalIncVAT()})
            EXPECT_EQ(figure, RoundMoney(figure));
    }

    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
};

// Three activities of 1:30, 0:45 and 0:20 at 59.00 on one line at 21 %: 152.42 and 32.01 make
// 184.43, not the 184.42 that rounding the unrounded sum gave.
TEST_F(InvoiceTotals, ActivitiesOnOneLine)
{
    THourvaneInvoice* invoice = Root->Invoices().AddNew("INV-1");
    double start = EncodeDate(2025, 3, 3) + 9.0 / 24;
    for (int minutes : {90, 45, 20}) {
        THourvaneActivity* activity = Project->Activities().Add(true);
        activity->SetStartTime(start);
        activity->SetEndTime(start + minutes / 1440.0);
        activity->SetTaskName("Work");
        activity->SetPrice(59);
        activity->SetInvoiceNumber("INV-1");
        start += 0.1;
    }
    Root->Invoices().UpdateInvoiceItems(invoice);
    invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(invoice->Items().Count(), 1);
    EXPECT_EQ(invoice->Items()[0]->Total(), 152.42);
    EXPECT_EQ(invoice->TotalExclVAT(), 152.42);
    EXPECT_EQ(invoice->TotalVAT(), 32.01);
    EXPECT_EQ(invoice->TotalIncVAT(), 184.43);
    ExpectAddsUp(*invoice);
    // The copies' sum adds up their shown amounts: 88.50 + 44.25 + 19.67.
    EXPECT_EQ(invoice->TotalEuroHours(), 152.42);
}

// Awkward invoices, line by line: thirds of an hour, several rates, a fixed price, a budget on
// each kind of invoice, amount lines below zero, 0 % VAT, a line without a task.
TEST_F(InvoiceTotals, AwkwardInvoicesAddUp)
{
    struct TLine
    {
        THourvaneInvoiceItemType ItemType;
        THourvaneTaskType TaskType;
        double Amount;
        double Price;
        double VAT;
        double Total; // the line's amount as shown
    };
    struct TCase
    {
        const char* Name;
        THourvaneInvoiceKind Kind;
        std::vector<TLine> Lines;
        double ExclVAT, VAT, IncVAT;
    };
    const double third = 1.0 / 3;
    const TCase cases[] = {
        {"thirds of an hour",
         ptikActivities,
         {{iiuTime, ttStandard, third, 59, 0.21, 19.67},
          {iiuTime, ttStandard, 2 * third, 10, 0.21, 6.67},
          {iiuTime, ttStandard, 7 * third, 45.5, 0.21, 106.17}},
         132.51,
         27.83,
         160.34},
        // Each line's VAT rounded alone would give 0.32 twice; on the rate's sum it is 0.63.
        {"VAT on the rate's sum",
         ptikActivities,
         {{iiuAmount, ttStandard, 1, 1.5, 0.21, 1.5}, {iiuAmount, ttStandard, 1, 1.5, 0.21, 1.5}},
         3,
         0.63,
         3.63},
        {"several rates",
         ptikActivities,
         {{iiuTime, ttStandard, third, 59, 0.21, 19.67},
          {iiuTime, ttStandard, 2 * third, 59, 0.09, 39.33},
          {iiuAmount, ttStandard, 1, 10.005, 0, 10.01},
          {iiuAmount, ttStandard, 3, 0.335, 0.21, 1.01}},
         70.02,
         7.88, // 21 %: 20.68 -> 4.34; 9 %: 39.33 -> 3.54; 0 %: 0
         77.9},
        {"fixed price",
         ptikActivities,
         {{iiuTime, ttFixPrice, 2.5, 12.345, 0.21, 12.35},
          {iiuTime, ttStandard, 1.25, 33.33, 0.21, 41.66}},
         54.01,
         11.34,
         65.35},
        {"budget, overspend",
         ptikOverspend,
         {{iiuTime, ttBudget, 0, 500.005, 0.21, -500.01},
          {iiuTime, ttStandard, 8 * third, 199.99, 0.21, 533.31}},
         33.3,
         6.99,
         40.29},
        {"budget, billed as hours",
         ptikBudget,
         {{iiuTime, ttBudget, third, 100, 0.21, 33.33}, {iiuTime, ttStandard, 1, 80, 0.21, 0}},
         33.33,
         7,
         40.33},
        {"amount lines below zero",
         ptikActivities,
         {{iiuTime, ttStandard, third, 59, 0.21, 19.67},
          {iiuAmount, ttStandard, -1, 2.675, 0.21, -2.68},
          {iiuAmount, ttStandard, 1, -20, 0.21, -20}},
         -3.01,
         -0.63,
         -3.64},
        {"0 % VAT",
         ptikActivities,
         {{iiuTime, ttStandard, third, 59, 0, 19.67}, {iiuAmount, ttStandard, 3, 0.335, 0, 1.01}},
         20.68,
         0,
         20.68},
    };
    int number = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THourvaneInvoice* invoice = Root->Invoices().AddNew(QStringLiteral("T-%1").arg(++number));
        invoice->SetInvoiceKind(c.Kind);
        for (const TLine& spec : c.Lines) {
            THourvaneInvoiceItem* line = invoice->Items().Add();
            line->SetItemType(spec.ItemType);
            line->SetTaskField("Work");
            line->SetTaskType(spec.TaskType);
            line->SetAmount(spec.Amount);
            line->SetPrice(spec.Price);
            line->SetVAT(spec.VAT);
        }
        // Text without a task counts nowhere.
        THourvaneInvoiceItem* note = invoice->Items().Add();
        note->SetItemType(iiuAmount);
        note->SetAmount(1);
        note->SetPrice(0.005);
        note->SetVAT(0.21);
        for (size_t i = 0; i < c.Lines.size(); ++i)
            EXPECT_EQ(invoice->Items()[static_cast<int>(i)]->Total(), c.Lines[i].Total) << i;
        EXPECT_EQ(invoice->TotalExclVAT(), c.ExclVAT);
        EXPECT_EQ(invoice->TotalVAT(), c.VAT);
        EXPECT_EQ(invoice->TotalIncVAT(), c.IncVAT);
        ExpectAddsUp(*invoice);

        // Recorded and read back from the data file, it shows the same cents: the figures
        // follow from the stored lines alone.
        invoice->SetStatus(isPaid);
        TTreeFilerNode node;
        invoice->WriteToFiler(node);
        THourvaneInvoice* read = Root->Invoices().Add();
        read->ReadFromFiler(node);
        EXPECT_EQ(read->TotalExclVAT(), c.ExclVAT);
        EXPECT_EQ(read->TotalVAT(), c.VAT);
        EXPECT_EQ(read->TotalIncVAT(), c.IncVAT);
        Root->Invoices().DeleteInvoice(read);
    }
}

} // namespace

namespace {

// A line's cents shared by largest remainder: whole cents adding up to the line, each within a
// cent of its exact amount, the odd cents to the largest remainders (ties to the earlier), below
// zero as above; exact amounts that miss the line are scaled to it.
TEST(InvoiceMoney, ShareCents)
{
    struct TCase
    {
        double Line;
        std::vector<double> Exact;
        std::vector<double> Shares;
    };
    const double third = 59.0 / 6;
    const TCase cases[] = {
        {2950, {third, third, third}, {984, 983, 983}},
        {1000, {10.0 / 3, 10.0 / 3, 10.0 / 3}, {334, 333, 333}},
        {6610, std::vector<double>(7, 17 * 33.33 / 60), {945, 945, 944, 944, 944, 944, 944}},
        {1000, {2.004, 4.006, 3.99}, {200, 401, 399}},
        {-2950, {-third, -third, -third}, {-983, -983, -984}},
        // A budget billed as its price once, its copies each at that price.
        {50000, {500, 500}, {25000, 25000}},
        {100, {0, 0, 0}, {34, 33, 33}},
        {0, {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(ShareCents(c.Line, c.Exact), c.Shares);
    }
}

// Activities invoiced on lines of a third of a cent, in each grouping: the copies listed under a
// line share its cents and add up to it, each within a cent of its own exact amount; the copies'
// sum (TotalEuroHours) is the sum of the time lines; each line's hours print as a time, so that
// hours × price rounds to its amount.
TEST_F(InvoiceTotals, CopiesAddUpToTheirLine)
{
    struct TRun
    {
        int Count;
        int Minutes;
        double Price;
        const char* Task;
        double LineTotal;
        const char* Hours;
    };
    const TRun runs[] = {{3, 10, 59, "Work", 29.5, "00:30"},
                         {3, 20, 10, "Design", 10, "01:00"},
                         {7, 17, 33.33, "Support", 66.1, "01:59"}};
    Root->Tasks().Add("Design")->SetVAT(0.21);
    Root->Tasks().Add("Support")->SetVAT(0.21);
    double start = EncodeDate(2025, 3, 3) + 9.0 / 24;
    for (const TRun& run : runs)
        for (int i = 0; i < run.Count; ++i) {
            THourvaneActivity* activity = Project->Activities().Add(true);
            activity->SetStartTime(start);
            activity->SetEndTime(start + run.Minutes / 1440.0);
            activity->SetTaskName(run.Task);
            activity->SetPrice(run.Price);
            activity->SetInvoiceNumber("INV-1");
            start += 0.05;
        }
    THourvaneInvoice* invoice = Root->Invoices().AddNew("INV-1");
    for (THourvaneInvoiceGrouping grouping : {iaTask, iaProjectPrice, iaPriceOnly}) {
        SCOPED_TRACE(static_cast<int>(grouping));
        invoice->SetGrouping(grouping);
        Root->Invoices().UpdateInvoiceItems(invoice);
        invoice->ComputeInvoiceEntries(true);
        ASSERT_EQ(invoice->Items().Count(), 3);
        ASSERT_EQ(invoice->Activities().Count(), 13);
        const std::vector<double> shares = invoice->ActivityTotals();
        TMoneySum all;
        for (const TRun& run : runs) {
            SCOPED_TRACE(run.Price);
            const THourvaneInvoiceItem* line = nullptr;
            for (const auto& entry : invoice->Items())
                if (std::fabs(entry->Price() - run.Price) < 1e-9)
                    line = static_cast<const THourvaneInvoiceItem*>(entry.get());
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->Total(), run.LineTotal);
            EXPECT_EQ(line->QuantityText(), QString::fromLatin1(run.Hours));
            const QStringList clock = line->QuantityText().split(QLatin1Char(':'));
            ASSERT_EQ(clock.size(), 2);
            const double printed = clock[0].toInt() + clock[1].toInt() / 60.0;
            EXPECT_EQ(RoundMoney(printed * line->Price()), line->Total());
            TMoneySum copies;
            for (int i = 0; i < invoice->Activities().Count(); ++i) {
                const THourvaneInvoiceActivity& copy = *invoice->Activities()[i];
                if (std::fabs(copy.Price() - run.Price) > 1e-9)
                    continue;
                const double share = shares[static_cast<size_t>(i)];
                EXPECT_EQ(share, RoundMoney(share));
                EXPECT_LT(std::fabs(share - copy.ExactTotal()), 0.01) << share;
                copies.Add(share);
            }
            EXPECT_EQ(copies.Cents(), MoneyCents(line->Total()));
            all.Add(copies.Value());
        }
        EXPECT_EQ(all.Value(), 105.6);
        EXPECT_EQ(invoice->TotalEuroHours(), invoice->TotalExclVAT());
        EXPECT_EQ(invoice->TotalEuroHours(), 105.6);
    }
}

// Activities timed to a fraction of a second (a timer's) bill to the second their line prints:
// 40:28.5 at 59.00 was printed "0.67" beside 39.80, which no reader gets from 0.67 x 59.00.
// Each line's time is the sum of its copies' times as listed, and its amount that time x price;
// an amount line in hours typed as a decimal bills and prints its whole seconds too.
TEST_F(InvoiceTotals, TimesWithFractionsOfASecondBillWhatTheyPrint)
{
    struct TRun
    {
        double Seconds;
        double Price;
        const char* Task;
        const char* Hours;
        double LineTotal;
    };
    const TRun runs[] = {{2428.5, 59, "Work", "00:40:28", 39.79},
                         {158.4, 60, "Design", "00:02:38", 2.63},
                         {30.6, 61, "Support", "00:00:31", 0.53}};
    Root->Tasks().Add("Design");
    Root->Tasks().Add("Support");
    double start = EncodeDate(2025, 3, 3) + 9.0 / 24;
    for (const TRun& run : runs) {
        THourvaneActivity* activity = Project->Activities().Add(true);
        activity->SetStartTime(start);
        activity->SetEndTime(start + run.Seconds / 86400.0);
        activity->SetTaskName(run.Task);
        activity->SetPrice(run.Price);
        activity->SetInvoiceNumber("INV-1");
        start += 0.05;
    }
    THourvaneInvoice* invoice = Root->Invoices().AddNew("INV-1");
    Root->Invoices().UpdateInvoiceItems(invoice);
    invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(invoice->Items().Count(), 3);
    THourvaneInvoiceItem* typed = invoice->Items().Add();
    typed->SetItemType(iiuAmount);
    typed->SetTask("Work");
    typed->SetItemUnit("hours");
    typed->SetAmount(0.044); // 2:38.4
    typed->SetPrice(60);
    for (const TRun& run : runs) {
        SCOPED_TRACE(run.Task);
        const THourvaneInvoiceItem* line = nullptr;
        for (const auto& entry : invoice->Items())
            if (entry.get() != typed && entry->Task() == QLatin1String(run.Task))
                line = static_cast<const THourvaneInvoiceItem*>(entry.get());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->QuantityText(), QString::fromLatin1(run.Hours));
        EXPECT_EQ(line->Total(), run.LineTotal);
    }
    EXPECT_EQ(typed->QuantityText(), QStringLiteral("00:02:38"));
    EXPECT_EQ(typed->Total(), 2.63);
    // The times listed under the lines add up to the invoice's hours.
    EXPECT_NEAR(invoice->TotalHours() * 3600, 2428 + 158 + 31, 1e-6);
}

} // namespace
