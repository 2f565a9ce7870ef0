/*
 * Exercises invoice lines and the activity copies they are computed from. Copies are added to an
 * invoice, ComputeInvoiceEntries groups them into lines, and UpdateActivityPrices carries an
 * edited line's price and VAT back to the copies of its group. Further tests cover totals per
 * invoice kind, the link between a copy and its source activity, storage in a tree document, and
 * assignment between invoices. The tests work on the one global root object, which the fixture
 * rebuilds under a fake clock for every test. Original prices and rates matter throughout, since
 * they let a group be found again after an edit.
 */
#include "core/model/HourvaneInvoiceLine.h"
#include "TestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>
#include <ostream>

namespace {

class HourvaneInvoiceLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: a root left by an earlier test goes first, then the fake clock is
        // installed, so that the new root is created under it.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        THourvaneTask* work = Root->Tasks().Add("Work");
        work->SetPrice(50);
        work->SetVAT(0.21);
        Root->Tasks().Add("Fixed")->SetTaskType(ttFixPrice);
        Project = AddProject("P");
        Invoice = Root->Invoices().AddNew("A-1");
    }
    void TearDown() override
    {
        // The root goes while the fake clock is still installed. The clock is a member of the
        // fixture, so the global pointer to it must be cleared before the fixture is destroyed.
        DestroyHourvane();
        SetClock(nullptr);
    }

    THourvaneProject* AddProject(const QString& name)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        return project;
    }
    // Builds a copy by hand, with no source activity behind it. The original price equals the
    // price, so the copy starts out as unedited; the VAT is left for the test to set.
    THourvaneInvoiceActivity* AddCopy(THourvaneProject* project, const QString& task,
                                      THourvaneTaskType type, double hours, double price,
                                      THourvaneInvoice* invoice = nullptr)
    {
        THourvaneInvoiceActivity* copy = (invoice ? invoice : Invoice)->Activities().Add();
        copy->SetProject(project);
        // SetTaskField stores just the name. The task type therefore comes from the caller, even
        // where the root's task list holds another type for that name.
        copy->SetTaskField(task);
        copy->SetTaskType(type);
        copy->SetAmount(hours);
        copy->SetPrice(price);
        copy->SetOriginalPrice(price);
        copy->SetStartTime(Clock.Now() - 1);
        return copy;
    }
    THourvaneActivity* AddActivity(THourvaneProject* project, double hours, double price)
    {
        THourvaneActivity* activity = project->Activities().Add(true);
        activity->SetStartTime(Clock.Now() - 1);
        // Times are day serials, so hours are divided by 24. Start and end are both taken from the
        // clock one day back.
        activity->SetEndTime(Clock.Now() - 1 + hours / 24.0);
        activity->SetTaskName("Work");
        activity->SetPrice(price);
        activity->SetInvoiceNumber(Invoice->Number());
        // Comes last because the setters above may mark the activity as changed.
        // AddAndRemoveActivity relies on this starting state when it looks for msModified.
        activity->SetModifiedState(msUnchanged);
        return activity;
    }
    // Writes the lines in list order as description|amount|price, so one comparison covers order,
    // grouping and sums. The arg calls are chained, so a description holding a marker such as %2
    // would be filled in by a later call.
    QString Lines() const
    {
        QStringList list;
        for (int i = 0; i < Invoice->Items().Count(); ++i) {
            const THourvaneInvoiceItem* line = Invoice->Items()[i];
            list.append(QStringLiteral("%1|%2|%3")
                            .arg(line->Description())
                            .arg(line->Amount())
                            .arg(line->Price()));
        }
        return list.join(QStringLiteral("; "));
    }

    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    // These point into the global root and are not deleted here; DestroyHourvane makes them
    // invalid.
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    THourvaneInvoice* Invoice = nullptr;
};

TEST_F(HourvaneInvoiceLine, TotalByTypeAndKind)
{
    struct TCase
    {
        THourvaneInvoiceItemType ItemType;
        THourvaneTaskType TaskType;
        double Amount;
        double Price;
        double Totals[4]; // by invoice kind: activities, budget, overspend, no activities
    };
    // For time lines, a budget task counts on a budget invoice and is subtracted on an overspend
    // one. With 2 hours at 50 it totals 100, but with no hours the price itself counts, giving
    // 500. A fixed price ignores the hours: 2 hours at 300 stay 300.
    const TCase cases[] = {
        {iiuTime, ttBudget, 0, 500, {0, 500, -500, 0}},
        {iiuTime, ttBudget, 2, 50, {0, 100, -100, 0}},
        {iiuTime, ttStandard, 2, 50, {100, 0, 100, 0}},
        {iiuTime, ttFixPrice, 2, 300, {300, 0, 300, 0}},
        // Amount lines bill quantity x price on every kind of invoice, whatever the task type.
        {iiuAmount, ttStandard, 3, 20, {60, 60, 60, 60}},
        {iiuAmount, ttFixPrice, 3, 20, {60, 60, 60, 60}},
        {iiuAmount, ttBudget, 2, 50, {100, 100, 100, 100}},
        {iiuAmount, ttBudget, 0, 500, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        Invoice->Items().Clear();
        THourvaneInvoiceItem* line = Invoice->Items().Add();
        line->SetItemType(c.ItemType);
        line->SetTaskType(c.TaskType);
        line->SetAmount(c.Amount);
        line->SetPrice(c.Price);
        // A copy is filtered as a time line.
        Invoice->Activities().Clear();
        THourvaneInvoiceActivity* copy = AddCopy(Project, "T", c.TaskType, c.Amount, c.Price);
        for (int kind = 0; kind < 4; ++kind) {
            // The kind changes after the line and the copy were filled, so Total must look at the
            // invoice on each call instead of keeping an earlier result.
            Invoice->SetInvoiceKind(static_cast<THourvaneInvoiceKind>(kind));
            EXPECT_DOUBLE_EQ(line->Total(), c.Totals[kind])
                << "line type " << int(c.ItemType) << " task type " << int(c.TaskType) << " kind "
                << kind;
            if (c.ItemType == iiuTime) {
                EXPECT_DOUBLE_EQ(copy->Total(), c.Totals[kind]) << "kind " << kind;
            }
        }
    }
    // Without an invoice the entry's own kind applies.
    THourvaneInvoiceItem loose;
    // No amount is set, so the price alone counts, as in the first table row, and the overspend
    // kind makes it negative.
    loose.SetTaskType(ttBudget);
    loose.SetPrice(500);
    loose.SetInvoiceKind(ptikOverspend);
    EXPECT_DOUBLE_EQ(loose.Total(), -500);
}

TEST_F(HourvaneInvoiceLine, InvoiceAndListTotals)
{
    THourvaneInvoiceItem* work = Invoice->Items().Add();
    work->SetTaskField("Work");
    work->SetAmount(2);
    work->SetPrice(50);
    work->SetVAT(0.21);
    THourvaneInvoiceItem* note = Invoice->Items().Add(); // no task: not in the invoice totals
    note->SetItemType(iiuAmount);
    note->SetAmount(1);
    note->SetPrice(10);
    note->SetVAT(0.1);
    // The invoice counts just the line with a task: 2 x 50 = 100, with 21 VAT. The list's own
    // totals below also take in the note, giving 100 + 10 = 110 and 21 + 1 = 22.
    EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 100);
    EXPECT_DOUBLE_EQ(Invoice->TotalVAT(), 21);
    EXPECT_DOUBLE_EQ(Invoice->TotalIncVAT(), 121);
    EXPECT_DOUBLE_EQ(Invoice->Items().TotalExclVAT(), 110);
    EXPECT_DOUBLE_EQ(Invoice->Items().TotalVAT(), 22);
    EXPECT_DOUBLE_EQ(Invoice->Items().TotalIncVAT(), 132);

    AddCopy(Project, "Work", ttStandard, 1.5, 50);
    AddCopy(Project, "Fixed", ttFixPrice, 2, 300);
    EXPECT_DOUBLE_EQ(Invoice->TotalHours(), 3.5);
    // This total comes from the copies: 1.5 x 50 = 75 plus the fixed price of 300 counted once.
    // The 2 fixed-price hours add to TotalHours but not to the money.
    EXPECT_DOUBLE_EQ(Invoice->TotalEuroHours(), 375);
}

TEST_F(HourvaneInvoiceLine, ComputeInvoiceEntriesGroupsTheCopies)
{
    AddCopy(Project, "Work", ttStandard, 1, 50);
    AddCopy(Project, "Work", ttStandard, 2, 50);
    AddCopy(Project, "work", ttStandard, 0.5, 50); // task names differing in case merge
    THourvaneInvoiceItem* amount = Invoice->Items().Add();
    amount->SetItemType(iiuAmount);
    amount->SetDescription("Travel");

    Invoice->ComputeInvoiceEntries(false);
    // The hours sum to 1 + 2 + 0.5 = 3.5, and the line takes the spelling "Work" from the first
    // copy.
    EXPECT_EQ(Lines(), "P (Work)|3.5|50; Travel|0|0"); // before the amount line
    EXPECT_DOUBLE_EQ(Invoice->Items()[0]->Total(), 175);
    EXPECT_EQ(Invoice->Items()[0]->Project(), Project);
    EXPECT_EQ(Invoice->Items()[0]->ItemUnit(), "hours");

    // By project and price.
    Invoice->SetGrouping(iaProjectPrice);
    // Passing true discards the computed lines and their edits, but the hand-made amount line must
    // survive it.
    Invoice->ComputeInvoiceEntries(true);
    EXPECT_EQ(Lines(), "P|3.5|50; Travel|0|0");

    // By price only, over two tasks: one line without a project.
    AddCopy(AddProject("Q"), "Design", ttStandard, 1, 50);
    AddCopy(Project, "Design", ttStandard, 1, 50);
    Invoice->SetGrouping(iaPriceOnly);
    Invoice->ComputeInvoiceEntries(true);
    // Five copies at the same price make 3.5 + 1 + 1 = 5.5 hours. They come from two projects, so
    // the description falls back to a count.
    EXPECT_EQ(Lines(), "5 items|5.5|50; Travel|0|0");
    EXPECT_EQ(Invoice->Items()[0]->Project(), nullptr);
    EXPECT_EQ(Invoice->Items()[0]->ProjectName(), "");
}

TEST_F(HourvaneInvoiceLine, ComputeInvoiceEntriesKeepsAnEditedPrice)
{
    AddCopy(Project, "Work", ttStandard, 1, 50);
    AddCopy(Project, "Work", ttStandard, 2, 50);
    AddCopy(Project, "Work", ttStandard, 1, 80);
    Invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(Lines(), "P (Work)|3|50; P (Work)|1|80");

    THourvaneInvoiceItem* line = Invoice->Items()[0];
    line->SetPrice(45);
    line->SetVAT(0.1);
    // The line now costs 45 but its copies still cost 50, so the match cannot rest on the current
    // price. The copy at 80 belongs to the other line and must stay as it is.
    Invoice->UpdateActivityPrices();
    EXPECT_EQ(Invoice->Activities()[0]->Price(), 45);
    EXPECT_EQ(Invoice->Activities()[1]->Price(), 45);
    EXPECT_EQ(Invoice->Activities()[1]->VAT(), 0.1);
    EXPECT_EQ(Invoice->Activities()[2]->Price(), 80);
    EXPECT_EQ(Invoice->GetActivityPrice(*Invoice->Activities()[0]), 45);

    // Recomputed without clearing: the line keeps its place, its price and its VAT, while
    // its original price follows the copies; a vanished group's line goes.
    Invoice->Activities().Delete(2);
    // The new copy costs 50 while the two older ones were just set to 45. All three share the
    // original price of 50, so they still form one group of 1 + 2 + 1 = 4 hours.
    AddCopy(Project, "Work", ttStandard, 1, 50);
    Invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(Invoice->Items().Count(), 1);
    // The very same object is reused, so a pointer to a line stays valid across a recompute
    // without clearing as long as its group exists.
    EXPECT_EQ(Invoice->Items()[0], line);
    EXPECT_EQ(line->Price(), 45);
    EXPECT_EQ(line->OriginalPrice(), 50);
    EXPECT_EQ(line->VAT(), 0.1);
    EXPECT_EQ(line->Amount(), 4);

    // Cleared: the computed price again.
    Invoice->ComputeInvoiceEntries(true);
    // The copies still carry 45 from the edit; the 50 comes back from their original price.
    EXPECT_EQ(Lines(), "P (Work)|4|50");
}

TEST_F(HourvaneInvoiceLine, AnEditedLineReachesCopiesWhoseTaskDiffersInCase)
{
    // The copies group ignoring case, so the edit must reach them the same way.
    AddCopy(Project, "Work", ttStandard, 1, 60);
    AddCopy(Project, "WORK", ttStandard, 2, 60);
    Invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(Lines(), "P (Work)|3|60");
    THourvaneInvoiceItem* line = Invoice->Items()[0];
    line->SetPrice(45);
    line->SetVAT(0.1);
    Invoice->UpdateActivityPrices();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Invoice->Activities()[i]->Price(), 45) << i;
        EXPECT_EQ(Invoice->Activities()[i]->VAT(), 0.1) << i;
    }
    // Lines and copies must agree after the edit: 3 hours at 45 is 135 either way.
    EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 135);
    EXPECT_DOUBLE_EQ(Invoice->TotalEuroHours(), 135);

    // The group's first copy now spells the task otherwise: the edited line stays.
    Invoice->Activities().Delete(0);
    Invoice->ComputeInvoiceEntries(false);
    ASSERT_EQ(Invoice->Items().Count(), 1);
    // Only "WORK" is left, so finding the line again has to ignore case too, or the edit to 45
    // would be lost.
    ASSERT_EQ(Invoice->Items()[0], line);
    EXPECT_EQ(line->Price(), 45);
    EXPECT_EQ(line->Amount(), 2);
}

TEST_F(HourvaneInvoiceLine, HourlyAndFixedPriceWorkNeverShareALine)
{
    // 3 h at 100 per hour and a fixed price of 100: 400 under every grouping, whichever copy
    // comes first; an edited fixed-price line reaches its copies, shared out among them.
    struct TCase
    {
        THourvaneInvoiceGrouping Grouping;
        bool FixedFirst;
    };
    const TCase cases[] = {{iaTask, false},        {iaTask, true},       {iaProjectPrice, false},
                           {iaProjectPrice, true}, {iaPriceOnly, false}, {iaPriceOnly, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "grouping " << int(c.Grouping) << ", fixed first " << c.FixedFirst);
        Invoice->Activities().Clear();
        Invoice->Items().Clear();
        Invoice->SetGrouping(c.Grouping);
        if (!c.FixedFirst)
            AddCopy(Project, "Work", ttStandard, 3, 100);
        // Just one fixed-price copy carries hours. That gives its line an amount above zero and
        // lets the search below tell it from the other fixed line, which also costs 100.
        THourvaneInvoiceActivity* fixedA = AddCopy(Project, "Work", ttFixPrice, 1, 50);
        THourvaneInvoiceActivity* fixedB = AddCopy(Project, "Work", ttFixPrice, 0, 50);
        AddCopy(Project, "Work", ttFixPrice, 0, 100);
        if (c.FixedFirst)
            AddCopy(Project, "Work", ttStandard, 3, 100);
        Invoice->ComputeInvoiceEntries(true);
        ASSERT_EQ(Invoice->Items().Count(), 3);
        // The hourly line brings 3 x 100 = 300, the pair 50 + 50 = 100 and the single fixed price
        // 100.
        EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 500);

        // The two fixed prices of 50 make one line of 100, beside the other fixed 100.
        THourvaneInvoiceItem* pair = nullptr;
        for (int i = 0; i < Invoice->Items().Count(); ++i) {
            THourvaneInvoiceItem* line = Invoice->Items()[i];
            if (line->TaskType() == ttFixPrice && line->Amount() > 0)
                pair = line;
        }
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->Price(), 100);
        pair->SetPrice(80);
        Invoice->UpdateActivityPrices();
        // The edited 80 is the price of the whole line, so the copies get 40 each; giving each the
        // full 80 would bill 160. The total drops by 20 to 480.
        EXPECT_EQ(fixedA->Price(), 40);
        EXPECT_EQ(fixedB->Price(), 40);
        EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 480);
        EXPECT_DOUBLE_EQ(Invoice->TotalEuroHours(), 480);

        // Recomputed without clearing, the edited line keeps its price.
        Invoice->ComputeInvoiceEntries(false);
        EXPECT_EQ(Invoice->Items().Count(), 3);
        // The pointer is used again after the recompute, which holds only because the line of a
        // surviving group is kept. Its price stays 80 although the original prices still sum to
        // 100.
        EXPECT_EQ(pair->Price(), 80);
        EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 480);
    }
}

TEST_F(HourvaneInvoiceLine, EachVATRateGetsItsOwnLine)
{
    // 70 at 21 % and 70 at 7 %: 19.60 VAT under every grouping, whichever copy comes first,
    // and an edited rate reaches only the copies of its own line.
    struct TCase
    {
        THourvaneInvoiceGrouping Grouping;
        // Under iaTask both copies need the same task name, or the names alone would split them.
        // The other groupings ignore the task, so there the names differ and only the rate can
        // keep the lines apart.
        const char* SecondTask; // a project's own tasks may differ in rate
        bool LowFirst;
    };
    const TCase cases[] = {{iaTask, "Work", false},          {iaTask, "Work", true},
                           {iaProjectPrice, "Other", false}, {iaProjectPrice, "Other", true},
                           {iaPriceOnly, "Other", false},    {iaPriceOnly, "Other", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "grouping " << int(c.Grouping) << ", low first " << c.LowFirst);
        Invoice->Activities().Clear();
        Invoice->Items().Clear();
        Invoice->SetGrouping(c.Grouping);
        THourvaneInvoiceActivity* first = AddCopy(Project, "Work", ttStandard, 1, 70);
        THourvaneInvoiceActivity* second = AddCopy(Project, c.SecondTask, ttStandard, 1, 70);
        THourvaneInvoiceActivity* high = c.LowFirst ? second : first;
        THourvaneInvoiceActivity* low = c.LowFirst ? first : second;
        high->SetVAT(0.21);
        // The original rate is set along with the current one, so the copy starts as unedited at
        // this rate.
        high->SetOriginalVAT(0.21);
        low->SetVAT(0.07);
        low->SetOriginalVAT(0.07);
        Invoice->ComputeInvoiceEntries(true);
        ASSERT_EQ(Invoice->Items().Count(), 2);
        EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 140);
        // Compared with a tolerance because 14.70 + 4.90 is not exact in binary floating point.
        EXPECT_NEAR(Invoice->TotalVAT(), 19.6, 1e-9);

        // The order of the lines is not assumed, so the line at 21 % is looked up by its rate.
        THourvaneInvoiceItem* highLine = Invoice->Items()[0];
        if (highLine->VAT() != 0.21)
            highLine = Invoice->Items()[1];
        ASSERT_EQ(highLine->VAT(), 0.21);
        highLine->SetVAT(0.19);
        Invoice->UpdateActivityPrices();
        EXPECT_EQ(high->VAT(), 0.19);
        EXPECT_EQ(low->VAT(), 0.07);
    }
}

TEST_F(HourvaneInvoiceLine, GroupsThatMeetStayApart)
{
    // Fixed prices of 100 and 100 sum to the 200 of another group: two lines, nothing lost.
    AddCopy(Project, "Fixed", ttFixPrice, 0, 100);
    AddCopy(Project, "Fixed", ttFixPrice, 0, 100);
    AddCopy(Project, "Fixed", ttFixPrice, 0, 200);
    // The first two copies form a line of 200 and the third a line of its own, also 200. With the
    // same project, task and price, nothing visible on the lines tells them apart.
    Invoice->ComputeInvoiceEntries(true);
    EXPECT_EQ(Invoice->Items().Count(), 2);
    EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 400);
    Invoice->ComputeInvoiceEntries(false);
    EXPECT_EQ(Invoice->Items().Count(), 2);
    EXPECT_DOUBLE_EQ(Invoice->TotalExclVAT(), 400);

    // Editing either of the two lines reaches its own copies only.
    const double copyPrices[2][3] = {{75, 75, 200}, {100, 100, 150}};
    for (int edited = 0; edited < 2; ++edited) {
        // Also undoes the previous round: the first line is back at 200, so updating the copies
        // lifts them from 75 to 100 again.
        Invoice->ComputeInvoiceEntries(true);
        THourvaneInvoiceItem* line = Invoice->Items()[edited];
        line->SetPrice(line->Price() - 50);
        Invoice->UpdateActivityPrices();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Invoice->Activities()[i]->Price(), copyPrices[edited][i]) << edited;
        EXPECT_DOUBLE_EQ(Invoice->TotalEuroHours(), 350) << edited;
    }

    // A "." in a project or task name cannot join two groups.
    Invoice->Activities().Clear();
    AddCopy(AddProject("A.B"), "C", ttStandard, 1, 50);
    AddCopy(AddProject("A"), "B.C", ttStandard, 2, 50);
    Invoice->ComputeInvoiceEntries(true);
    EXPECT_EQ(Lines(), "A (B.C)|2|50; A.B (C)|1|50");
    // Both keys have the same text, since "A" with "B.C" and "A.B" with "C" join alike. Grouping
    // therefore must not rely on the key text alone.
    EXPECT_EQ(Invoice->Items()[0]->GetGroupKey(iaTask), Invoice->Items()[1]->GetGroupKey(iaTask));
}

TEST_F(HourvaneInvoiceLine, GroupKeyTextLocale)
{
    const QString point = QLocale::system().decimalPoint();
    // The user's decimal separator, no group separator.
    THourvaneInvoiceActivity* copy = AddCopy(Project, "Work", ttStandard, 1, 1234.25);
    EXPECT_EQ(copy->GetGroupKey(iaTask), "P.Work.1234" + point + "250");
    // A part the grouping ignores is replaced by a fixed word, "task" here and also "project"
    // below, so the key keeps its three parts. The price always has three decimals.
    EXPECT_EQ(copy->GetGroupKey(iaProjectPrice), "P.task.1234" + point + "250");
    EXPECT_EQ(copy->GetGroupKey(iaPriceOnly), "project.task.1234" + point + "250");
    // A value that is none of the three groupings gives an empty key.
    EXPECT_EQ(copy->GetGroupKey(static_cast<THourvaneInvoiceGrouping>(3)), "");
}

TEST_F(HourvaneInvoiceLine, AddAndRemoveActivity)
{
    THourvaneProject* own = AddProject("Own");
    // Has the same name as the root's "Work" task but a rate of 0.07 instead of 0.21, so the
    // copy's VAT shows which of the two was used.
    THourvaneTask* task = own->ProjectTasks().Add("Work");
    task->SetVAT(0.07);
    task->SetTaskType(ttFixPrice);
    THourvaneActivity* activity = AddActivity(own, 2, 120);
    activity->SetDescription("Setup");

    THourvaneInvoiceActivity* copy = Invoice->Activities().AddActivity(*activity);
    EXPECT_EQ(copy->Project(), own);
    EXPECT_EQ(copy->ProjectName(), "Own");
    EXPECT_EQ(copy->Description(), "Setup");
    EXPECT_EQ(copy->Task(), "Work");
    EXPECT_EQ(copy->TaskType(), activity->TaskType());
    // The hours are derived from end minus start in day serials, so they are only close to 2.
    EXPECT_NEAR(copy->Amount(), 2, 1e-6);
    EXPECT_EQ(copy->StartTime(), activity->StartTime());
    EXPECT_EQ(copy->SourceID(), activity->ID());
    EXPECT_EQ(copy->Price(), 120);
    EXPECT_EQ(copy->VAT(), 0.07); // the project's own task
    EXPECT_EQ(copy->OriginalPrice(), 120);
    EXPECT_EQ(copy->OriginalVAT(), 0.07);

    // Removing a copy also releases its source: the invoice number is emptied and the activity is
    // marked as modified.
    EXPECT_TRUE(Invoice->Activities().RemoveActivity(copy));
    EXPECT_EQ(Invoice->Activities().Count(), 0);
    EXPECT_EQ(activity->InvoiceNumber(), "");
    EXPECT_EQ(activity->Modified(), msModified);
    EXPECT_FALSE(Invoice->Activities().RemoveActivity(copy)); // no longer in the list

    // A source that went to another invoice meanwhile stays there.
    THourvaneInvoiceActivity* stale = Invoice->Activities().AddActivity(*activity);
    activity->SetInvoiceNumber("B-7");
    // The copy leaves the list here too, yet the result is false because the source was not
    // released. The return value alone does not tell whether the list changed.
    EXPECT_FALSE(Invoice->Activities().RemoveActivity(stale));
    EXPECT_EQ(activity->InvoiceNumber(), "B-7");
    EXPECT_EQ(Invoice->Activities().Count(), 0);
}

TEST_F(HourvaneInvoiceLine, CheckOriginalActivities)
{
    struct TCase
    {
        const char* Name;
        double DurationSeconds; // change of the source's duration
        double PriceChange;
        bool Renumbered;
        bool Deleted;
        // A missing source counts in both numbers, while one that merely differs counts only as an
        // error.
        int Missings;
        int Errors;
    };
    const TCase cases[] = {
        {"unchanged", 0, 0, false, false, 0, 0},
        {"half a second", 0.5, 0, false, false, 0, 0},
        {"two seconds", 2, 0, false, false, 0, 1},
        {"minus two seconds", -2, 0, false, false, 0, 1},
        {"price within 0.001", 0, 0.0005, false, false, 0, 0},
        {"price moved", 0, 0.01, false, false, 0, 1},
        {"other invoice", 0, 0, true, false, 0, 1},
        {"source gone", 0, 0, false, true, 1, 1},
    };
    for (const TCase& c : cases) {
        Invoice->Activities().Clear();
        THourvaneActivity* source = AddActivity(Project, 1, 50);
        // This pair always matches, so each count below comes from the second source alone, and a
        // check that reported every copy would fail.
        Invoice->Activities().AddActivity(*AddActivity(Project, 3, 50)); // stays equal
        Invoice->Activities().AddActivity(*source);
        source->SetEndTime(source->StoredEndTime() + c.DurationSeconds / 86400.0);
        source->SetPrice(50 + c.PriceChange);
        if (c.Renumbered)
            source->SetInvoiceNumber("A-2");
        // Removal comes after the other changes because the source must not be touched once it has
        // left its project.
        if (c.Deleted)
            Project->Activities().Remove(source);
        // Starting at -1 shows that the call sets both counters itself, even when the result is 0.
        int missings = -1;
        int errors = -1;
        Invoice->Activities().CheckOriginalActivities(missings, errors);
        EXPECT_EQ(missings, c.Missings) << c.Name;
        EXPECT_EQ(errors, c.Errors) << c.Name;
    }

    // A copy whose project is gone by name is skipped: missing.
    THourvaneInvoiceActivity* orphan = Invoice->Activities().Add();
    orphan->SetProjectName("Nowhere");
    orphan->SetSourceID(1);
    int missings = 0;
    int errors = 0;
    Invoice->Activities().CheckOriginalActivities(missings, errors);
    // The copies of the last table row are still on the invoice: the one whose source was deleted
    // plus this orphan make 2.
    EXPECT_EQ(missings, 2);
    EXPECT_EQ(errors, 2);
}

TEST_F(HourvaneInvoiceLine, EntriesThroughTheTreeDocument)
{
    THourvaneInvoiceItem* line = Invoice->Items().Add();
    line->SetProject(Project);
    line->SetDescription("Design\r\nand build");
    // Unlike SetTaskField, SetTask looks the name up, so it also overwrites the task type.
    line->SetTask("Fixed"); // takes the type from the task list
    EXPECT_EQ(line->TaskType(), ttFixPrice);
    line->SetAmount(1.25);
    line->SetPrice(99.5);
    line->SetOriginalPrice(100);
    line->SetVAT(0.19);
    line->SetOriginalVAT(0.2);
    line->SetItemUnit("pieces");
    line->SetVisible(false);
    THourvaneInvoiceActivity* copy = AddCopy(Project, "Work", ttStandard, 2, 50);
    // The top bit is set, which makes this ID negative as a signed number. It has to be written as
    // 16 unsigned hex digits after "$" and read back to the same value.
    copy->SetSourceID(static_cast<int64_t>(0xFEDCBA9876543210ull));

    TTreeFilerNode items;
    Invoice->Items().WriteToFiler(items);
    TTreeFilerNode copies;
    copies.AddUnChecked("Stale"); // written into a node that held something: replaced
    Invoice->Activities().WriteToFiler(copies);
    ASSERT_EQ(copies.NodeCount(), 1);
    EXPECT_EQ(copies.GetNodeByIndex(0)->Name(), "Item[0]");
    EXPECT_EQ(copies.GetNodeByIndex(0)->ReadString("SourceID", ""), "$FEDCBA9876543210");
    EXPECT_EQ(items.GetNodeByIndex(0)->ReadString("ItemUnit", ""), "pieces");

    THourvaneInvoice* other = Root->Invoices().AddNew("A-2");
    other->Items().ReadFromFiler(items);
    other->Activities().ReadFromFiler(copies);
    // SameValues compares contents and not the owner, since the two lists belong to different
    // invoices.
    EXPECT_TRUE(other->Items().SameValues(Invoice->Items()));
    EXPECT_TRUE(other->Activities().SameValues(Invoice->Activities()));
    EXPECT_EQ(other->Items()[0]->Project(), Project);
    EXPECT_EQ(other->Items()[0]->Invoice(), other);
    EXPECT_EQ(other->Activities()[0]->SourceID(), copy->SourceID());

    // A project of that name no longer exists: the name stays, no link.
    Project->SetName("Renamed");
    other->Items().ReadFromFiler(items);
    EXPECT_EQ(other->Items()[0]->Project(), nullptr);
    EXPECT_EQ(other->Items()[0]->ProjectName(), "P");
}

TEST_F(HourvaneInvoiceLine, AssignKeepsTheOwner)
{
    THourvaneInvoice* other = Root->Invoices().AddNew("A-2");
    THourvaneInvoiceItem* source = other->Items().Add();
    source->SetProject(Project);
    source->SetTaskField("Fixed");
    source->SetAmount(2);
    source->SetPrice(7);
    source->SetItemType(iiuAmount);
    source->SetVisible(false);
    THourvaneInvoiceItem* line = Invoice->Items().Add();
    line->Assign(*source);
    EXPECT_EQ(line->Invoice(), Invoice);
    EXPECT_EQ(line->Project(), Project);
    EXPECT_EQ(line->Task(), "Fixed");
    EXPECT_EQ(line->TaskType(), ttFixPrice);
    EXPECT_EQ(line->ItemType(), iiuAmount);
    EXPECT_FALSE(line->Visible());
    // If Assign had taken over the owner as well, the line would now point to a deleted invoice,
    // and Total needs the owner for its kind.
    Root->Invoices().DeleteInvoice(other);
    EXPECT_EQ(line->Invoice(), Invoice); // still a valid owner
    // 2 x 7 = 14: the amount type decides, although the task is a fixed-price one that would give
    // 7 as a time line.
    EXPECT_DOUBLE_EQ(line->Total(), 14); // an amount line: quantity x price
}

} // namespace
