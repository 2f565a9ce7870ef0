/*
 * Checks which activities a THourvaneFilter accepts and how THourvaneReportItemList gathers
 * activities into report rows. Both fixtures build on TRootTest, whose helpers add projects and
 * activities. The filter tests set selections and pass activities to Match, either directly or
 * through a project's GetFilteredList. The row tests feed activities or invoice copies into a list
 * built with a period type and key options, then read the merged rows back by index or key. Times
 * and durations are doubles counted in days, so one hour is 1.0 / 24, while AddActivity takes its
 * length in minutes.
 */
#include "DataFileTestSupport.h"

#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneProject.h"

#include <functional>

using hvdata::TRootTest;

namespace {

// Gives the filter tests one project with one open activity, so a test needs to change only the
// property it is about.
class HourvaneFilterTest : public TRootTest
{
protected:
    void SetUp() override
    {
        // GoogleTest calls only the most derived SetUp, so the base fixture is prepared only if
        // this call is made.
        TRootTest::SetUp();
        Project = AddProject(QStringLiteral("Alpha"));
        // 12 March 2024 09:00 to 10:00, week 11.
        Activity = AddActivity(Project, EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0), 60,
                               QStringLiteral("Design"), 50);
        Activity->SetStatus(QStringLiteral("Open"));
    }

    // Both pointers are set in SetUp and nothing in this fixture deletes them.
    THourvaneProject* Project = nullptr;
    THourvaneActivity* Activity = nullptr;
};

// A filter with no selections must let through invoiced, closed and running work. The first
// activity is changed step by step, so the second Match sees it invoiced and closed at once.
TEST_F(HourvaneFilterTest, NewFilterMatchesRunningInvoicedAndClosedActivities)
{
    THourvaneFilter filter;
    EXPECT_TRUE(filter.Match(*Activity));
    Activity->SetInvoiceNumber(QStringLiteral("2024-00001"));
    Activity->SetStatus(QStringLiteral("Closed"));
    // Confirms that setting the name also changed the type. Without this the next check could pass
    // on an activity that still counts as open.
    ASSERT_EQ(Activity->StatusType(), ptsClosed);
    EXPECT_TRUE(filter.Match(*Activity));
    // Starts 0.01 days, about 14 minutes, before the test clock's time and has no length. It
    // counts as running only once it is made the active activity.
    THourvaneActivity* running = AddActivity(Project, Clock.Now() - 0.01, 0);
    Root->SetActiveActivity(running);
    EXPECT_TRUE(filter.Match(*running));
    Root->SetActiveActivity(nullptr);
}

// The selections are kept as text with a bar before, between and after the names. A second name
// reuses the closing bar of the first, so Open and then Closed give three bars, not four.
TEST_F(HourvaneFilterTest, AppendedNamesAreDelimited)
{
    THourvaneFilter filter;
    filter.AddStatus(*Root->Statuses()[0]);
    filter.AddStatus(*Root->Statuses()[1]);
    EXPECT_EQ(filter.Status(), QStringLiteral("|Open|Closed|"));
    filter.AddUser(QStringLiteral("anna"));
    EXPECT_EQ(filter.Users(), QStringLiteral("|anna|"));
    filter.AddTask(THourvaneTask(QStringLiteral("Design")));
    EXPECT_EQ(filter.Tasks(), QStringLiteral("|Design|"));
}

// Runs a table of cases, where the filter starts without selections and the case sets the ones it
// needs. The unchanged activity is open, not invoiced, and lasts from 9:00 to 10:00 on 12 March
// 2024.
TEST_F(HourvaneFilterTest, MatchChecksEverySelection)
{
    struct TCase
    {
        const char* Name;
        // Gets the filter and the activity by reference, so a case can shape either side before
        // Match is called.
        std::function<void(THourvaneFilter&, THourvaneActivity&)> Setup;
        bool Expected;
    };
    const double march1 = EncodeDate(2024, 3, 1);
    const TCase cases[] = {
        {"invoiced rejected",
         [](THourvaneFilter& f, THourvaneActivity& a) {
             f.SetIncludeInvoiced(false);
             a.SetInvoiceNumber(QStringLiteral("2024-00001"));
         },
         false},
        {"not invoiced accepted",
         [](THourvaneFilter& f, THourvaneActivity&) { f.SetIncludeInvoiced(false); }, true},
        {"status case-sensitive",
         [](THourvaneFilter& f, THourvaneActivity& a) {
             f.AddStatus(THourvaneStatus(QStringLiteral("Open")));
             // Name and type are set together here. The type stays open, so the lower-case name is
             // the only difference left to cause the rejection.
             a.SetStatusFields(QStringLiteral("open"), ptsOpen);
         },
         false},
        {"status exact",
         [](THourvaneFilter& f, THourvaneActivity&) {
             f.AddStatus(THourvaneStatus(QStringLiteral("Open")));
         },
         true},
        {"status part of a longer name",
         [](THourvaneFilter& f, THourvaneActivity& a) {
             // "Reopened" contains "open" letter for letter, so a plain substring search would
             // accept this activity. The bars around the stored name are what keep the two apart.
             f.AddStatus(THourvaneStatus(QStringLiteral("Reopened")));
             a.SetStatusFields(QStringLiteral("open"), ptsOpen);
         },
         false},
        {"status type",
         [](THourvaneFilter& f, THourvaneActivity&) { f.SetStatusTypes(StatusTypeBit(ptsClosed)); },
         false},
        {"task type",
         [](THourvaneFilter& f, THourvaneActivity& a) {
             f.SetTaskTypes(TaskTypeBit(ttStandard));
             a.SetTaskType(ttFixPrice);
         },
         false},
        {"user empty takes the cloud account",
         [](THourvaneFilter& f, THourvaneActivity&) {
             f.AddUser(QStringLiteral("anna"));
             // The activity gets no user name in this case, so the match on anna has to come from
             // the account name.
             CloudAccountName() = QStringLiteral("anna");
         },
         true},
        {"other user",
         [](THourvaneFilter& f, THourvaneActivity& a) {
             f.AddUser(QStringLiteral("anna"));
             a.SetUserName(QStringLiteral("bert"));
         },
         false},
        {"start before the range",
         [march1](THourvaneFilter& f, THourvaneActivity& a) {
             f.SetStartTime(march1);
             f.SetEndTime(EncodeDate(2024, 3, 31));
             // Runs from one hour before the range to one hour after its start. Overlapping is not
             // enough: the start must lie within the range too.
             a.SetStartTime(march1 - 1.0 / 24);
             a.SetEndTime(march1 + 1.0 / 24);
         },
         false},
        {"end after the range",
         [march1](THourvaneFilter& f, THourvaneActivity&) {
             f.SetStartTime(march1);
             // The range closes at 9:30, halfway through the activity. The start fits and the end
             // at 10:00 does not, which is enough to reject it.
             f.SetEndTime(EncodeDate(2024, 3, 12) + EncodeTime(9, 30, 0, 0));
         },
         false},
        {"inside the range",
         [march1](THourvaneFilter& f, THourvaneActivity&) {
             f.SetStartTime(march1);
             f.SetEndTime(EncodeDate(2024, 3, 31));
         },
         true},
        {"task listed",
         [](THourvaneFilter& f, THourvaneActivity&) { f.SetTasks(QStringLiteral("|x|Design|")); },
         true},
        {"task not listed",
         [](THourvaneFilter& f, THourvaneActivity&) { f.SetTasks(QStringLiteral("|x|")); }, false},
        {"one week, that week", [](THourvaneFilter& f, THourvaneActivity&) { f.FilterWeek(11); },
         true},
        {"one week, another", [](THourvaneFilter& f, THourvaneActivity&) { f.FilterWeek(12); },
         false},
        {"weeks from", [](THourvaneFilter& f, THourvaneActivity&) { f.SetStartWeek(12); }, false},
        {"weeks up to",
         [](THourvaneFilter& f, THourvaneActivity&) {
             // The activity is in week 11, one past the end of this span. The next case ends at 11
             // and accepts it, so the last week is inclusive.
             f.SetStartWeek(5);
             f.SetEndWeek(10);
         },
         false},
        {"weeks around",
         [](THourvaneFilter& f, THourvaneActivity&) {
             f.SetStartWeek(5);
             f.SetEndWeek(11);
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh activity per case keeps changes such as an invoice number or another status from
        // reaching the next one. The earlier ones stay in the project, which does no harm because
        // Match is given a single activity.
        THourvaneActivity* activity =
            AddActivity(Project, EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0), 60,
                        QStringLiteral("Design"));
        activity->SetStatus(QStringLiteral("Open"));
        THourvaneFilter filter;
        // The account name outlives a pass through the loop, and one case sets it to anna. It must
        // be cleared before Setup runs, or it would carry over into later cases or wipe what the
        // case has just set.
        CloudAccountName().clear();
        c.Setup(filter, *activity);
        EXPECT_EQ(filter.Match(*activity), c.Expected);
    }
}

// Without a match, the list holds the fixture's activity and the deleted one, hence 2. With even
// an empty filter as the match, the deleted one drops out and 1 is left.
TEST_F(HourvaneFilterTest, FilteredListOfAProject)
{
    THourvaneActivity* deleted = AddActivity(Project, Activity->StartTime(), 30);
    deleted->SetDeleted(true);
    THourvaneFilter filter;
    THourvaneActivityList all;
    Project->GetFilteredList(nullptr, all);
    EXPECT_EQ(all.Count(), 2);
    THourvaneActivityList matched;
    Project->GetFilteredList(filter.AsMatch(), matched);
    ASSERT_EQ(matched.Count(), 1);
    EXPECT_EQ(matched[0], Activity);
}

// --- Report rows ---

class HourvaneReportRowsTest : public TRootTest
{
protected:
    // Makes an activity of zero length with a fixed price, so its money can't come from hours. The
    // day is the same for every call, leaving price and task to tell rows apart.
    THourvaneActivity* Fixed(THourvaneProject* project, double price, const QString& task)
    {
        THourvaneActivity* a = AddActivity(project, EncodeDate(2024, 3, 4), 0, task, price);
        a->SetTaskType(ttFixPrice);
        return a;
    }
};

// Equal tasks with prices 100 and 50 stay two rows, because the price is part of the key. Two at
// 100 share one row whose price is the sum, 200, unlike an hourly rate, which would stay as it is.
TEST_F(HourvaneReportRowsTest, FixedPricesGroupByPrice)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    {
        THourvaneReportItemList rows(ptpNone, 0);
        rows.AddActivity(*Fixed(p, 100, QStringLiteral("Setup")));
        rows.AddActivity(*Fixed(p, 50, QStringLiteral("Setup")));
        EXPECT_EQ(rows.Count(), 2);
    }
    THourvaneReportItemList rows(ptpNone, 0);
    rows.AddActivity(*Fixed(p, 100, QStringLiteral("Review")));
    rows.AddActivity(*Fixed(p, 100, QStringLiteral("Review")));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_DOUBLE_EQ(rows[0]->Price(), 200);
    EXPECT_DOUBLE_EQ(rows[0]->Total(), 200);
    // The test sets no VAT rate, and the row then reads -1, which stays distinct from a real rate
    // of 0.
    EXPECT_DOUBLE_EQ(rows[0]->VAT(), -1);
}

TEST_F(HourvaneReportRowsTest, NamesDifferingInCaseMergeButSeparatorsInNamesDoNot)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    THourvaneReportItemList rows(ptMonth, 0);
    rows.AddActivity(*AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("Design"), 10));
    rows.AddActivity(*AddActivity(p, EncodeDate(2024, 3, 5), 30, QStringLiteral("design"), 10));
    ASSERT_EQ(rows.Count(), 1);
    // 60 and 30 minutes make 90 of the 1440 in a day. At 10 an hour the total is 15, and the row
    // keeps the spelling of the activity added first.
    EXPECT_NEAR(rows[0]->Duration(), 90.0 / 1440, 1e-9);
    EXPECT_NEAR(rows[0]->Total(), 15, 1e-6);
    EXPECT_EQ(rows[0]->Task(), QStringLiteral("Design"));

    // As one text these two would both read "...a.b.c...".
    THourvaneReportItemList split(ptpNone, 0);
    THourvaneActivity* first = AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("a.b"));
    first->SetStatusFields(QStringLiteral("c"), ptsOpen);
    THourvaneActivity* second = AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("a"));
    second->SetStatusFields(QStringLiteral("b.c"), ptsOpen);
    split.AddActivity(*first);
    split.AddActivity(*second);
    EXPECT_EQ(split.Count(), 2);
}

// April is added before March, yet March comes out first, so rows follow their key and not the
// order of adding. The period is the year times 100 plus the month, as in 202403.
TEST_F(HourvaneReportRowsTest, RowsByTaskAndMonthInKeyOrder)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    THourvaneActivityList list;
    list.Add(AddActivity(p, EncodeDate(2024, 4, 2), 120, QStringLiteral("Work"), 10));
    list.Add(AddActivity(p, EncodeDate(2024, 3, 2), 60, QStringLiteral("Work"), 10));
    list.Add(AddActivity(p, EncodeDate(2024, 3, 9), 60, QStringLiteral("Work"), 10));
    THourvaneActivity* gone =
        AddActivity(p, EncodeDate(2024, 3, 9), 60, QStringLiteral("Work"), 10);
    // Has the same day, task and price as the one before it. If it were counted, the March row
    // would show three hours instead of two.
    gone->SetDeleted(true);
    list.Add(gone);
    THourvaneReportItemList rows(ptMonth, 0);
    rows.AddActivities(list);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(rows[0]->Period(), 202403);
    EXPECT_NEAR(rows[0]->Duration(), 2.0 / 24, 1e-9);
    EXPECT_DOUBLE_EQ(rows[0]->StartTime(), EncodeDate(2024, 3, 2));
    // The row spans from its earliest start to its latest end, here one hour into 9 March.
    EXPECT_DOUBLE_EQ(rows[0]->EndTime(), EncodeDate(2024, 3, 9) + 1.0 / 24);
    EXPECT_EQ(rows[1]->Period(), 202404);
    EXPECT_EQ(rows[0]->ProjectName(), QStringLiteral("Alpha"));
    EXPECT_THROW(rows[2], EListError);
    const QString key = rows[1]->Key();
    // The first activity in the list is the April one, which ended up in the second row. Its own
    // key equals the row's key only when asked for with the same period type and options as the
    // list.
    EXPECT_EQ(key, list[0]->ReportKey(ptMonth, 0));
    EXPECT_EQ(rows.ItemByKey(key.toUpper()), rows[1]);
    EXPECT_EQ(rows.ItemByKey(QStringLiteral("nothing")), nullptr);
}

// The two activities differ in both user and invoice number but in nothing else that is set here.
// Either option alone therefore splits them, and with no options they share one row.
TEST_F(HourvaneReportRowsTest, UserAndInvoiceNumberSplitRowsWhenAsked)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    THourvaneActivity* a = AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("Work"));
    a->SetUserName(QStringLiteral("anna"));
    a->SetInvoiceNumber(QStringLiteral("2024-00001"));
    THourvaneActivity* b = AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("Work"));
    b->SetUserName(QStringLiteral("bert"));
    const struct
    {
        THourvaneKeyOptions Options;
        int Rows;
    } cases[] = {{0, 1}, {MakeKeyOptions(false, true), 2}, {MakeKeyOptions(true, false), 2}};
    for (const auto& c : cases) {
        THourvaneReportItemList rows(ptpNone, c.Options);
        rows.AddActivity(*a);
        rows.AddActivity(*b);
        EXPECT_EQ(rows.Count(), c.Rows) << int(c.Options);
    }
}

// The two fixed prices merge into one row and the hourly work forms another. If merging added the
// stored prices, the first row would show 200, so the hiding has to hold during the merge as well.
TEST_F(HourvaneReportRowsTest, HiddenPricesStayHiddenWhenRowsMerge)
{
    THourvaneProject* p = AddProject(QStringLiteral("Shared"), 12);
    p->SetCloudSettings(QStringLiteral("PriceOption=1"));
    THourvaneReportItemList rows(ptpNone, 0);
    rows.AddActivity(*Fixed(p, 100, QStringLiteral("Setup")));
    rows.AddActivity(*Fixed(p, 100, QStringLiteral("Setup")));
    rows.AddActivity(*AddActivity(p, EncodeDate(2024, 3, 4), 60, QStringLiteral("Work"), 80));
    ASSERT_EQ(rows.Count(), 2);
    for (int i = 0; i < rows.Count(); ++i) {
        EXPECT_DOUBLE_EQ(rows[i]->Price(), 0);
        EXPECT_DOUBLE_EQ(rows[i]->Total(), 0);
    }
}

TEST_F(HourvaneReportRowsTest, TotalByTaskType)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    // With no duration the price is the budget itself, 500. The booked one below lasts two hours
    // at 50, so its price acts as an hourly rate and gives 100.
    THourvaneActivity* budget = AddActivity(p, EncodeDate(2024, 3, 4), 0, QString(), 500);
    budget->SetTaskType(ttBudget);
    THourvaneActivity* booked = AddActivity(p, EncodeDate(2024, 3, 4), 120, QString(), 50);
    booked->SetTaskType(ttBudget);
    booked->SetDescription(QStringLiteral("booked"));
    THourvaneReportItemList rows(ptpNone, 0);
    rows.AddActivity(*budget);
    rows.AddActivity(*booked);
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_NEAR(rows[0]->Total(), 100, 1e-6); // price 50 sorts first
    EXPECT_DOUBLE_EQ(rows[1]->Total(), 500);
}

// A row of budget work holds the money of each of its activities: two money budgets of 500
// are 1000, one of 500 beside 2 booked hours at 500 is 1500.
TEST_F(HourvaneReportRowsTest, BudgetRowsAddTheMoneyOfEachActivity)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    const struct
    {
        // One activity is made per entry, and 0 means a money budget. The pair 0 and 120 shows the
        // trap: working from the merged row, 2 hours at 500 would give 1000 and lose the other
        // 500. The pair 120 and 60 gives 1000 plus 500.
        std::vector<double> Minutes;
        double Total;
    } cases[] = {{{0, 0}, 1000}, {{0, 120}, 1500}, {{120, 60}, 1500}, {{0}, 500}};
    for (const auto& test : cases) {
        THourvaneReportItemList rows(ptpNone, 0);
        for (double minutes : test.Minutes) {
            THourvaneActivity* budget =
                AddActivity(p, EncodeDate(2024, 3, 4), minutes, QStringLiteral("Budget"), 500);
            budget->SetTaskType(ttBudget);
            rows.AddActivity(*budget);
        }
        // A failed ASSERT leaves the whole test, so later cases don't run. It has to stop here
        // because the next line reads the first row.
        ASSERT_EQ(rows.Count(), 1);
        EXPECT_NEAR(rows[0]->Total(), test.Total, 1e-6) << test.Minutes.size();
    }
}

TEST_F(HourvaneReportRowsTest, InvoiceCopiesWithEqualKeysShareARow)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"));
    THourvaneReportItemList rows(ptpNone, 0);
    THourvaneReportItemList::TInvoiceCopy copy;
    copy.Project = p;
    copy.ProjectName = QStringLiteral("Alpha");
    copy.Task = QStringLiteral("Work");
    copy.OriginalPrice = 60;
    copy.OriginalVAT = 0.19;
    copy.StartTime = EncodeDate(2024, 3, 4);
    copy.Duration = 1.0 / 24;
    rows.AddInvoiceCopy(copy, 0);
    // The same struct is changed and passed again, so the three calls differ only in the case of
    // the task and in the start. The keys ignore case, which puts all three in one row.
    copy.Task = QStringLiteral("WORK");
    copy.StartTime = EncodeDate(2024, 3, 2);
    rows.AddInvoiceCopy(copy, 0);
    copy.StartTime = EncodeDate(2024, 3, 6);
    rows.AddInvoiceCopy(copy, 0);
    ASSERT_EQ(rows.Count(), 1);
    const THourvaneReportItem* row = rows[0];
    EXPECT_EQ(row->TotalItems(), 3);
    EXPECT_NEAR(row->Duration(), 3.0 / 24, 1e-9);
    // Unlike merged fixed prices, the price stays at 60 and isn't added up to 180. Only the
    // duration grows, to three hours.
    EXPECT_DOUBLE_EQ(row->Price(), 60);
    EXPECT_DOUBLE_EQ(row->VAT(), 0.19);
    // The earliest start came with the second call, so the row must widen in both directions and
    // not just keep the first start.
    EXPECT_DOUBLE_EQ(row->StartTime(), EncodeDate(2024, 3, 2));
    EXPECT_DOUBLE_EQ(row->EndTime(), EncodeDate(2024, 3, 6) + 1.0 / 24);
    EXPECT_EQ(row->Period(), 0);
    EXPECT_TRUE(row->Status().isEmpty());
    EXPECT_TRUE(row->User().isEmpty());
    // Grouped by price only, another project's copy at the same price joins the row.
    THourvaneReportItemList byPrice(ptpNone, 0);
    byPrice.AddInvoiceCopy(copy, 2);
    copy.ProjectName = QStringLiteral("Beta");
    copy.Project = nullptr;
    byPrice.AddInvoiceCopy(copy, 2);
    EXPECT_EQ(byPrice.Count(), 1);
    // Both copies have a null project here, so the project name alone has to separate Beta from
    // Alpha.
    THourvaneReportItemList byProject(ptpNone, 0);
    byProject.AddInvoiceCopy(copy, 1);
    copy.ProjectName = QStringLiteral("Alpha");
    byProject.AddInvoiceCopy(copy, 1);
    EXPECT_EQ(byProject.Count(), 2);
}

} // namespace
