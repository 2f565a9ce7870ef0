// The totals under the activity table: the whole table's open budget against its spend, a
// selection's, and the one counting rule that the rows and every sum share.

#include "app/pages/project/ActivityTotals.h"
#include "ProjectPageTestSupport.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using hvtest::Descriptions;
using hvtest::Render;

using hvtest::Hour;
using hvtest::Now0;

using TQuietShell = THourvaneIdleShell;

// Each test gets a fresh model under a fake clock, with one project to fill through Add. The sums
// can be tested on the model alone; only tests that call MakePage build the widgets.
class ActivityTotalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = hvtest::StartModelAt(Clock, Now0);
        Project = hvtest::AddPricedTasksAndProject(*Root);
    }
    void TearDown() override
    {
        // The page was built on Root, so it has to go before the model is destroyed. The clock is
        // unset last, while the Clock member still exists.
        Page.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }

    // Hours long, started DaysAgo; Work at 60 an hour, Fixed at 500, Budget at Price an hour.
    THourvaneActivity* Add(const QString& task, double hours, bool closed = false,
                           double price = 60, double daysAgo = 1)
    {
        THourvaneActivity* a = Project->Activities().Add(true);
        // Times are counted in days, so daysAgo is subtracted as it stands and hours are scaled by
        // Hour. The end is derived from the start, which keeps the duration exactly the hours
        // asked for.
        a->SetStartTime(Now0 - daysAgo);
        a->SetEndTime(Now0 - daysAgo + hours * Hour);
        a->SetTaskName(task);
        // The price argument is ignored for "Fixed", whose 500 is the price of the whole activity:
        // three hours of it still cost 500, not 1500.
        a->SetPrice(task == QLatin1String("Fixed") ? 500 : price);
        if (closed)
            a->SetStatusType(ptsClosed);
        return a;
    }
    void SetNoPrices()
    {
        // The settings are changed in a local copy, so nothing takes effect until SetCloudSettings
        // hands them back.
        THourvaneCloudSettings settings = Project->CloudSettings();
        settings.SetPriceOption(poNone);
        Project->SetCloudSettings(settings);
    }
    THourvaneProjectPage& MakePage()
    {
        Page = std::make_unique<THourvaneProjectPage>(Shell, *Root);
        Page->resize(1000, 500);
        Page->show();
        // The project is set on the table before Initialize runs. Tests add their activities
        // before calling MakePage, so the first fill already finds them.
        Page->Table().SetSelectedProject(Project);
        Page->Initialize();
        return *Page;
    }

    TFakeClock Clock{Now0};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    TQuietShell Shell;
    // Declared after Shell, which the page is constructed with, so that the page would also be
    // destroyed first by member order.
    std::unique_ptr<THourvaneProjectPage> Page;
};

// A value that is not shown becomes "-", while a shown zero prints "0"; the expected strings rely
// on that difference. Dividing by unit turns a duration into hours, and rounding to two decimals
// hides the floating-point noise of subtracted times.
QString Value(const TTotalsValue& v, double unit)
{
    return v.Shown ? QString::number(std::round(v.Value / unit * 100) / 100) : QStringLiteral("-");
}

// "Heading | Budget h/money | Spend h/money | Balance h/money"; "-" is an empty cell.
QString Describe(const TTotalsSummary& t)
{
    // Durations are divided by Hour and money by 1. The explicit QString makes the lambda return a
    // finished string even where Qt's string builder is enabled, rather than an expression that
    // refers to temporaries.
    auto pair = [](const TTotalsValue& hours, const TTotalsValue& money) {
        return QString(Value(hours, Hour) + QLatin1Char('/') + Value(money, 1));
    };
    // An empty heading leaves the text starting with "|", which is how a case expects an unmarked
    // whole table.
    return t.Heading() + QStringLiteral("|Budget ") + pair(t.BudgetDuration, t.BudgetTotal) +
           QStringLiteral("|Spend ") + pair(t.SpendDuration, t.SpendTotal) + QLatin1Char('|') +
           t.BalanceLabel() + QLatin1Char(' ') + pair(t.BalanceDuration, t.BalanceTotal);
}

// The arguments of one Add call, so a case can list its activities as plain data. Price has no
// effect on a "Fixed" row.
struct TActivityRow
{
    const char* Task;
    double Hours;
    bool Closed = false;
    double Price = 60;
};

// Every case rebuilds the project's activities, sums them with SumActivities and compares the
// summary as one line of text, so a wrong heading, label, value or empty cell all show up in the
// same comparison.
TEST_F(ActivityTotalsTest, Summary)
{
    struct TCase
    {
        const char* Name;
        std::vector<TActivityRow> Activities;
        bool NoPrices = false;
        // Puts a null pointer second in the list, standing for an activity that has left the
        // model. It shifts the later indexes, so it is not combined with a selection here.
        bool NullEntry = false;
        int SelectFirst = -1; // list indexes of a selection, both included
        int SelectLast = -1;
        // The text Describe must give. It follows members that have defaults, so each case has to
        // spell those out to reach it.
        const char* Expected;
    };
    // The balance is budget less spend, printed without a sign because the label gives the
    // direction. A budget of 2 hours at 50 is 100; 5 hours of work at 60 is 300, so the line reads
    // "Overspend 3/200". With a fixed row, 3 + 1 hours cost 500 + 60 = 560, and 1000 - 560 leaves
    // 440.
    const TCase cases[] = {
        {"no budget: an empty budget line, an overspend without values",
         {{"Work", 2}},
         false,
         false,
         -1,
         -1,
         "|Budget -/-|Spend 2/120|Overspend -/-"},
        {"budget hours without money",
         {{"Budget", 10, false, 0}, {"Work", 4}},
         false,
         false,
         -1,
         -1,
         "|Budget 10/-|Spend 4/240|Underspend 6/-"},
        {"budget hours and money left",
         {{"Budget", 10, false, 100}, {"Work", 4}},
         false,
         false,
         -1,
         -1,
         "|Budget 10/1000|Spend 4/240|Underspend 6/760"},
        {"budget used up",
         {{"Budget", 2, false, 50}, {"Work", 5}},
         false,
         false,
         -1,
         -1,
         "|Budget 2/100|Spend 5/300|Overspend 3/200"},
        {"closed activities and closed budgets stay out of the whole table, which says so",
         {{"Budget", 10, false, 0}, {"Budget", 50, true, 10}, {"Work", 4}, {"Work", 8, true}},
         false,
         false,
         -1,
         -1,
         "(Open only)|Budget 10/-|Spend 4/240|Underspend 6/-"},
        {"a closed budget alone listed: the lines say they count the open ones",
         {{"Budget", 10, true, 100}, {"Work", 4}},
         false,
         false,
         -1,
         -1,
         "(Open only)|Budget -/-|Spend 4/240|Overspend -/-"},
        {"fixed-price rows count their hours and their price, as the rows show them",
         {{"Budget", 10, false, 100}, {"Fixed", 3}, {"Work", 1}},
         false,
         false,
         -1,
         -1,
         "|Budget 10/1000|Spend 4/560|Underspend 6/440"},
        {"a project without prices counts no money",
         {{"Budget", 10, false, 100}, {"Work", 4}},
         true,
         false,
         -1,
         -1,
         "|Budget 10/-|Spend 4/0|Underspend 6/-"},
        {"an activity gone from the model counts nothing",
         {{"Budget", 10, false, 100}, {"Work", 4}},
         false,
         true,
         -1,
         -1,
         "|Budget 10/1000|Spend 4/240|Underspend 6/760"},
        {"a selection counts closed rows too",
         {{"Budget", 10, false, 100}, {"Work", 4}, {"Work", 8, true}},
         false,
         false,
         1,
         2,
         "(Selection)|Budget -/0|Spend 12/720|Overspend 12/720"},
        {"a selection with its budget",
         {{"Budget", 10, false, 100}, {"Work", 4}, {"Work", 8, true}},
         false,
         false,
         0,
         1,
         "(Selection)|Budget 10/1000|Spend 4/240|Underspend 6/760"},
        {"a selection of a table without budget shows no balance",
         {{"Work", 2}, {"Work", 3}},
         false,
         false,
         0,
         1,
         "(Selection)|Budget -/-|Spend 5/300|Overspend -/-"},
        {"a closed budget selected shows its money and the balance beside it",
         {{"Budget", 10, true, 100}, {"Work", 4}},
         false,
         false,
         0,
         1,
         "(Selection)|Budget 10/1000|Spend 4/240|Underspend 6/760"},
    };
    for (const TCase& c : cases) {
        // All cases share one loop and one assertion, so the trace is what names the failing case.
        SCOPED_TRACE(c.Name);
        // The project is shared by all cases, so the previous case's activities have to go first.
        Project->Activities().Clear();
        THourvaneCloudSettings settings = Project->CloudSettings();
        // Set in both directions, otherwise the case without prices would leave the later ones
        // without money.
        settings.SetPriceOption(c.NoPrices ? poNone : poPrice);
        Project->SetCloudSettings(settings);
        std::vector<THourvaneActivity*> entries;
        for (const TActivityRow& row : c.Activities)
            entries.push_back(Add(QString::fromLatin1(row.Task), row.Hours, row.Closed, row.Price));
        // Inserting at the second place needs at least one real entry: budget and work become
        // budget, null, work.
        if (c.NullEntry)
            entries.insert(entries.begin() + 1, nullptr);
        const TActivityTableSums table = SumActivities(entries);
        // A selection is summed from its own part of the list, but SelectionTotals also gets the
        // whole table's sums. Those matter: work selected without its budget shows an overspend of
        // 12/720 if the table has a budget, and no balance if it has none. Both indexes are
        // included, so 1 to 2 becomes subspan(1, 2).
        const TTotalsSummary summary =
            c.SelectFirst < 0
                ? TableTotals(table)
                : SelectionTotals(table, SumActivities(std::span(entries).subspan(
                                             c.SelectFirst, c.SelectLast - c.SelectFirst + 1)));
        EXPECT_EQ(Describe(summary), QString::fromLatin1(c.Expected));
    }
}

// The cases agree with one rule: the first row is at least 1, the last lies beyond the first, and
// the last is not greater than the number listed.
TEST_F(ActivityTotalsTest, OnlyTwoOrMoreListedRowsAreASelection)
{
    struct TCase
    {
        // Top and Bottom are grid rows, with the header at 0, so the last of five listed
        // activities is row 5. That is why 4 to 5 of 5 still counts.
        int Top, Bottom, Listed;
        bool Summed;
    } const cases[] = {
        {1, 1, 5, false},                                    // one row: the whole table
        {1, 2, 5, true},  {4, 5, 5, true}, {0, 2, 5, false}, // the header row in it
        {4, 6, 5, false},                                    // past the list
        {1, 5, 0, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SelectionSummed(c.Top, c.Bottom, c.Listed), c.Summed)
            << c.Top << ".." << c.Bottom << " of " << c.Listed;
}

// The grid's cells as shown, rows 0 to 4: "first|duration|total" each, rows joined by " / ".
std::string Shown(const TFloatGrid& grid)
{
    QStringList rows;
    // Row 0 is the heading, then budget, spend, an empty spacer and the balance. The spacer is the
    // bare "||" in the expected texts.
    for (int r = 0; r < 5; ++r)
        rows << grid.GetCellDisplay(0, r) + QLatin1Char('|') + grid.GetCellDisplay(1, r) +
                    QLatin1Char('|') + grid.GetCellDisplay(2, r);
    return rows.join(QStringLiteral(" / ")).toStdString();
}

TEST_F(ActivityTotalsTest, PageShowsTheTableThenASelectionAndKeepsItOnARowRefresh)
{
    // Added from the oldest to the newest, so order of adding and order of start agree. The rows
    // used below are 1 for the budget, then 4 hours of work, the fixed price and 1 hour of work.
    Add(QStringLiteral("Budget"), 10, false, 100, 5);
    Add(QStringLiteral("Work"), 4, false, 60, 4);
    Add(QStringLiteral("Fixed"), 2, false, 60, 3);
    THourvaneActivity* last = Add(QStringLiteral("Work"), 1, false, 60, 2);
    Root->SetCurrency(QStringLiteral("$"));
    THourvaneProjectPage& page = MakePage();
    TActivityTable& table = page.Table();
    // Everything below addresses rows by number, so the test stops here if the list is not the
    // expected four.
    ASSERT_EQ(table.pgHourTableList().Count(), 4);
    int selectionMoves = 0;
    QObject::connect(&page, &THourvaneProjectPage::ActivitySelectionChanged,
                     [&] { ++selectionMoves; });

    // Spend is 4 + 2 + 1 = 7 hours and 240 + 500 + 60 = 800, which leaves 3 hours and 200 of the
    // budget's 10 hours and 1000.
    const std::string whole = "|Duration|Total / Budget|10:00|$ 1000.00 / Spend|07:00|$ 800.00 / "
                              "|| / Underspend|03:00|$ 200.00";
    EXPECT_EQ(Shown(page.Totals()), whole);
    // The sums are the Duration and Total cells of the spend rows above them.
    double cellHours = 0, cellMoney = 0;
    // Starts at row 2 because row 1 is the budget, which is not part of the spend sums. Column 5
    // holds the duration and column 10 the total.
    for (int r = 2; r <= 4; ++r) {
        cellHours += table.GetCell(5, r);
        cellMoney += table.GetCell(10, r);
    }
    EXPECT_NEAR(cellHours, table.Sums().TotalHours, 1e-9);
    EXPECT_NEAR(cellMoney, table.Sums().TotalEuro, 1e-6);

    // Rows 1 and 2 (the budget and 4 hours of work): the timer's recomputation shows them.
    table.FocusCell(5, 1, false);
    // The true extends the selection from the row focused before, where false starts a new one.
    table.FocusCell(5, 2, true);
    // A lower bound, as one move may report more than once; each of the two calls must report at
    // least once.
    EXPECT_GE(selectionMoves, 2);
    page.UpdateSelectionTotals();
    const std::string selected = "(Selection)|Duration|Total / Budget|10:00|$ 1000.00 / "
                                 "Spend|04:00|$ 240.00 / || / Underspend|06:00|$ 760.00";
    EXPECT_EQ(Shown(page.Totals()), selected);

    // The running row's refresh keeps the selection's summary.
    table.RefreshActivityRow(last);
    EXPECT_EQ(Shown(page.Totals()), selected);
    // An activity that left the model counts nothing and breaks nothing.
    Project->Activities().Remove(last);
    // The test does not rebuild the table after the removal, so the totals are asked to update
    // straight away. The removed activity was row 4, outside the selection, so the text must not
    // change.
    page.UpdateTotals();
    EXPECT_EQ(Shown(page.Totals()), selected);

    // One row is no selection.
    table.FocusCell(5, 3, false);
    page.UpdateSelectionTotals();
    // Only the heading row is compared: its first cell is empty again instead of "(Selection)".
    EXPECT_EQ(Shown(page.Totals()).substr(0, 16), "|Duration|Total ");

    // Without prices the money of the spend and balance lines reads "n.a.".
    SetNoPrices();
    table.UpdateTable();
    // The one-hour activity was removed above, so spend is 4 + 2 = 6 hours and 4 remain. The
    // budget's money cell is blank rather than "n.a.".
    const std::string noPrices =
        "|Duration|Total / Budget|10:00| / Spend|06:00|n.a. / || / Underspend|04:00|n.a.";
    EXPECT_EQ(Shown(page.Totals()), noPrices);

    // The totals never scroll out of sight.
    page.Totals().SetTopRow(3);
    page.Totals().SetLeftCol(1);
    // The requests for row 3 and column 1 have no effect: the first row below the heading and the
    // first column stay in place.
    EXPECT_EQ(page.Totals().TopRow(), 1);
    EXPECT_EQ(page.Totals().LeftCol(), 0);
}

// "Show inactive" lists the closed activities: the header's project time then counts them,
// while the totals under the table and the project list count the open ones. Each says what
// it counts: the header in a word and its hint, the totals in their heading.
TEST_F(ActivityTotalsTest, WithInactiveShownEachTotalSaysWhatItCounts)
{
    // The 60.0 matters: 5 / 60 in integers would be 0 and the five minutes would be lost.
    Add(QStringLiteral("Work"), 5 + 5 / 60.0, false, 60, 2);
    Add(QStringLiteral("Work"), 1, true, 60, 1);
    THourvaneProjectPage& page = MakePage();
    page.ProjectSelected(Project);
    auto* time = page.Header().findChild<QLabel*>(QStringLiteral("Label2"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->text(), QStringLiteral("5 hours 5 min"));
    EXPECT_TRUE(time->toolTip().contains(QStringLiteral("open activities")))
        << time->toolTip().toStdString();
    // A closed activity that is not listed does not mark the heading; it stays empty until the
    // list shows closed rows.
    EXPECT_EQ(Shown(page.Totals()).substr(0, 1), "|");

    auto* inactive = page.findChild<QWidget*>(QStringLiteral("btnHideInactive"));
    // A disabled button would ignore the click and the failure would only appear later, in the row
    // count.
    ASSERT_TRUE(inactive && inactive->isEnabled());
    QTest::mouseClick(inactive, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(page.Table().pgHourTableList().Count(), 2) << "the closed one listed";
    // 5:05 of open work plus the closed hour gives 6:05.
    EXPECT_EQ(time->text(), QStringLiteral("6 hours 5 min incl. closed"));
    EXPECT_TRUE(time->toolTip().contains(QStringLiteral("closed ones included")))
        << time->toolTip().toStdString();
    EXPECT_EQ(Shown(page.Totals()).substr(0, 33), "(Open only)|Duration|Total / Budg");
    // The closed hour is now a listed row, yet the spend stays at the open 5:05.
    EXPECT_NE(Shown(page.Totals()).find("Spend|05:05|"), std::string::npos) << Shown(page.Totals());
    EXPECT_EQ(Project->GetTotalTimeStr(ptlNone).left(7), QStringLiteral("5 h 5 m"));
    // Pictures are written only when HV_SHOT_DIR is set; the rest of the test runs either way.
    if (const QString folder = qEnvironmentVariable("HV_SHOT_DIR"); !folder.isEmpty()) {
        for (const qreal ratio : {1.0, 2.0})
            EXPECT_TRUE(Render(page, ratio)
                            .save(QStringLiteral("%1/project-totals-inactive@%2x.png")
                                      .arg(folder)
                                      .arg(qRound(ratio))));
    }

    // Hidden again, all three count the same activities and say nothing more.
    QTest::mouseClick(inactive, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(time->text(), QStringLiteral("5 hours 5 min"));
    EXPECT_EQ(Shown(page.Totals()).substr(0, 1), "|");
}

// Checks only that the pictures could be rendered and saved; how they look is left to whoever
// opens them. Without a folder the test is skipped before it builds anything.
TEST_F(ActivityTotalsTest, ScreenshotOfASelectionSummary)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    Root->SetCurrency(QStringLiteral("€"));
    Add(QStringLiteral("Budget"), 40, false, 95, 30);
    // Every sixth activity is a fixed price, four of the 24. Hours cycle through 1.5, 2.5, 3.5 and
    // 4.5, and the start moves from 29 to 6 days ago, all after the budget's 30.
    for (int i = 0; i < 24; ++i)
        Add(i % 6 == 5 ? QStringLiteral("Fixed") : QStringLiteral("Work"), 1.5 + (i % 4), false, 60,
            29 - i);
    THourvaneProjectPage& page = MakePage();
    page.resize(1000, 560);
    QApplication::processEvents();
    for (const qreal ratio : {1.0, 2.0})
        EXPECT_TRUE(
            Render(page, ratio)
                .save(QStringLiteral("%1/project-totals@%2x.png").arg(folder).arg(qRound(ratio))));
    TActivityTable& table = page.Table();
    table.FocusCell(6, table.RowCount() - 6, false);
    // Extends the selection to five rows near the end of the table, counted from RowCount so that
    // it follows the length of the list.
    table.FocusCell(6, table.RowCount() - 2, true);
    // Called directly so the picture shows the selection's sums without waiting for the timer.
    page.UpdateSelectionTotals();
    QApplication::processEvents();
    for (const qreal ratio : {1.0, 2.0})
        EXPECT_TRUE(Render(page, ratio)
                        .save(QStringLiteral("%1/project-totals-selection@%2x.png")
                                  .arg(folder)
                                  .arg(qRound(ratio))));
}

} // namespace
