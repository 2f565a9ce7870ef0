/*
 * Runs the activity table inside a project page against a model in memory and a fake clock, and
 * checks its rows, sums, current row, column widths, colours, formats and menu. The fixture makes
 * the model and one project; a test then adds activities dated back from Now0, makes the page and
 * fills the table through ProjectSelected, FillHourTable or UpdateTable. Filled rows refer to the
 * model's own activities, so some tests remove activities, the project or the whole root between
 * two fills. The rules for layout, colour and format are also called directly with made-up input.
 * The page has to go before the model it refers to.
 */
#include "app/pages/project/ActivityTable.h"
#include "ProjectPageTestSupport.h"
#include "app/pages/project/ActivityTableModel.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/Exceptions.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using hvtest::Descriptions;
using hvtest::Render;

using hvtest::Hour;
using hvtest::Now0;

// The shell as a page sees it: deferred table requests counted.
class TRecordingShell : public THourvaneIdleShell
{
public:
    // The conditional picks one of the two counters and the increment lands on it. Nothing is
    // refilled here, so a test that wants the refill calls UpdateTable itself.
    void RequestTableUpdate(bool immediate) override { ++(immediate ? Immediate : Deferred); }
    int Deferred = 0;
    int Immediate = 0;
};

// Owns the page and the clock, while Root and Project are plain pointers into the model, which
// DestroyHourvane ends. A test that deletes the project must not use Project afterwards.
class ActivityTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = hvtest::StartModelAt(Clock, Now0);
        Project = hvtest::AddPricedTasksAndProject(*Root);
    }
    // The order counts: the page refers to the model, so it goes first. The clock is unset last,
    // because the global setting would otherwise point at a fixture member that is about to end.
    void TearDown() override
    {
        Page.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }

    // An activity StartDaysAgo before now lasting Hours; closed when asked.
    THourvaneActivity* Add(double startDaysAgo, double hours, const QString& description,
                           const QString& task = QStringLiteral("Work"), bool closed = false,
                           THourvaneProject* project = nullptr)
    {
        // Without a project given, the activity goes to the fixture's own.
        THourvaneActivity* a = (project ? project : Project)->Activities().Add(true);
        a->SetStartTime(Now0 - startDaysAgo);
        // Times are in days, so the hours are multiplied by Hour. Zero hours gives an end equal to
        // the start, as used for the running activity.
        a->SetEndTime(Now0 - startDaysAgo + hours * Hour);
        a->SetDescription(description);
        a->SetTaskName(task);
        // 500 is the whole amount of a Fixed activity, whereas 60 is a price per hour: 3 hours of
        // Work come to 180.
        a->SetPrice(task == QLatin1String("Fixed") ? 500 : 60);
        if (closed)
            a->SetStatusType(ptsClosed);
        return a;
    }

    // Shows the page but leaves the choice of project to the test, which may set it before or
    // after the first fill.
    THourvaneProjectPage& MakePage(int width = 1000, int height = 500)
    {
        Page = std::make_unique<THourvaneProjectPage>(Shell, *Root);
        Page->resize(width, height);
        Page->show();
        return *Page;
    }
    // Goes through Page, so MakePage must have run first.
    TActivityTable& Table() { return Page->Table(); }

    TFakeClock Clock{Now0};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    TRecordingShell Shell;
    // Declared last and therefore destroyed first, ahead of the shell it was given.
    std::unique_ptr<THourvaneProjectPage> Page;
};

// --- Fill as one table ---

TEST_F(ActivityTableTest, FillsRowsSlotsCellsAndSumsInStartOrder)
{
    // The activities are added out of order. By start, the ones shown lie 3, 2, 1 and 0.1 days
    // back, which gives fixed, second, budget, running.
    Add(2, 3, QStringLiteral("second"));                                // standard, open
    Add(5, 1.5, QStringLiteral("first"), QStringLiteral("Work"), true); // closed: hidden
    Add(1, 10, QStringLiteral("budget"), QStringLiteral("Budget"));
    Add(3, 2, QStringLiteral("fixed"), QStringLiteral("Fixed"));
    // Starts between budget and running, so it would take row 4 if deleted activities were not
    // left out.
    THourvaneActivity* deleted = Add(0.5, 1, QStringLiteral("deleted"));
    deleted->SetDeleted(true);
    THourvaneActivity* running = Add(0.1, 0, QStringLiteral("running"));
    // Being the root's active activity is what makes the row run, not its end time, which equals
    // its start here.
    Root->SetActiveActivity(running);

    MakePage();
    Table().SetSelectedProject(Project);
    Table().FillHourTable(Project, nullptr);

    EXPECT_EQ(Descriptions(Table()),
              (QStringList{QStringLiteral("fixed"), QStringLiteral("second"),
                           QStringLiteral("budget"), QStringLiteral("running")}));
    // Stops the test on a wrong count, since the loop indexes the list up to 3.
    ASSERT_EQ(Table().pgHourTableList().Count(), 4);
    // Row 0 is the header, so row r belongs to list entry r - 1.
    for (int r = 1; r <= 4; ++r) {
        const THourvaneActivity* a = Table().pgHourTableList()[r - 1];
        // The object slots of the first three columns carry the row's identity: the activity's
        // address in column 0, its running state in column 1 and its hash in column 2.
        EXPECT_EQ(Table().Objects(0, r), reinterpret_cast<quintptr>(a)) << r;
        EXPECT_EQ(Table().Objects(2, r), a->IDHash()) << r;
        EXPECT_EQ(Table().RowActivity(r), a);
        EXPECT_EQ(Table().Objects(1, r), r == 4 ? quintptr(asActive) : quintptr(asInactive));
    }
    // The running row ends now and counts up to now.
    const double runningStart = Now0 - 0.1;
    // One moment is split over two cells: the whole days go in the date column and the remainder
    // in the time column.
    EXPECT_DOUBLE_EQ(Table().GetCell(1, 4), std::floor(runningStart));
    EXPECT_NEAR(Table().GetCell(2, 4), runningStart - std::floor(runningStart), 1e-9);
    EXPECT_DOUBLE_EQ(Table().GetCell(3, 4), std::floor(Now0));
    EXPECT_NEAR(Table().GetCell(5, 4), 0.1, 1e-9);
    EXPECT_EQ(Table().Cells(7, 1), QStringLiteral("Open"));
    EXPECT_EQ(Table().Cells(8, 1), QStringLiteral("Fixed"));
    EXPECT_DOUBLE_EQ(Table().GetCell(9, 2), 60);
    // Row 2 is 3 hours at 60, so 180. Row 1 shows its fixed 500 whatever its 2 hours.
    EXPECT_DOUBLE_EQ(Table().GetCell(10, 2), 180);
    EXPECT_DOUBLE_EQ(Table().GetCell(10, 1), 500);

    const TActivityTableSums& s = Table().Sums();
    // The 5 hours are 2 of fixed and 3 of second; running adds 0.1 day. Budget's 10 hours are kept
    // out of this total and have sums of their own.
    EXPECT_NEAR(s.TotalHours, 5 * Hour + 0.1, 1e-9);
    EXPECT_NEAR(s.TotalHoursOpen, 5 * Hour + 0.1, 1e-9);
    // 0.1 day is 2.4 hours, at 60 that is 144, so the total is 500 + 180 + 144 = 824.
    EXPECT_NEAR(s.TotalEuro, 500 + 180 + 0.1 * 24 * 60, 1e-6);
    EXPECT_NEAR(s.BudgetHours, 10 * Hour, 1e-9);
    EXPECT_NEAR(s.BudgetEuro, 600, 1e-6);
    EXPECT_NEAR(s.BudgetHoursOpen, 10 * Hour, 1e-9);

    // Closed ones shown: they count in the totals, not in the open sums.
    Page->btnHideInactiveClick();
    EXPECT_EQ(Page->HideInactiveTag(), 1);
    // The header and five activities: the closed one has joined, the deleted one has not.
    EXPECT_EQ(Table().RowCount(), 6);
    // It starts 5 days back, before all the others, so it enters at the top and moves the rest
    // down.
    EXPECT_EQ(Table().Cells(6, 1), QStringLiteral("first"));
    // The gap between the two sums is the closed activity alone: 1.5 hours, and at 60 an hour that
    // makes 90.
    EXPECT_NEAR(Table().Sums().TotalHours - Table().Sums().TotalHoursOpen, 1.5 * Hour, 1e-9);
    EXPECT_NEAR(Table().Sums().TotalEuro - Table().Sums().TotalEuroOpen, 90, 1e-6);
    EXPECT_EQ(Page->findChild<QWidget*>(QStringLiteral("btnHideInactive"))->toolTip(),
              QStringLiteral("Toggles between showing or hiding closed activities.~Show inactive"));

    // Until editing is connected, no cell answers enabled and the grid opens no editor.
    EXPECT_FALSE(Table().MayEdit());
    for (int r = 1; r < Table().RowCount(); ++r)
        for (int c = 1; c < Table().ColCount(); ++c)
            EXPECT_FALSE(Table().GetCellEnabled(c, r)) << c << "," << r;
}

TEST_F(ActivityTableTest, ShowsClosedActivitiesByUserTypeAndButton)
{
    struct TCase
    {
        int32_t Role; // 0: local
        bool ShowInactive;
        int Rows;
    };
    // Personal and restricted users get the open row only, even with the button set to show closed
    // ones. For the other roles tried with it set, both rows appear.
    const TCase cases[] = {
        {0, false, 1},           {0, true, 2},           {coReadWrite, true, 2},
        {coReadOnly, true, 2},   {coPersonal, true, 1},  {coPersonal, false, 1},
        {coRestricted, true, 1}, {coModerator, true, 2},
    };
    Add(2, 1, QStringLiteral("open"));
    Add(3, 1, QStringLiteral("closed"), QStringLiteral("Work"), true);
    MakePage();
    for (const TCase& c : cases) {
        // A database number other than 0 makes the project a cloud one, where the role counts; 0
        // keeps it local. Both are set again for each case, as the project is reused.
        Project->SetdbID(c.Role ? 7 : 0);
        Project->SetCloudOptions(c.Role);
        Table().SetShowInactive(c.ShowInactive);
        Table().FillHourTable(Project, nullptr);
        EXPECT_EQ(Table().pgHourTableList().Count(), c.Rows)
            << "role " << c.Role << " show " << c.ShowInactive;
    }
    // With closed ones not asked for, the owner's mask holds the open bit and nothing else.
    EXPECT_EQ(ShownStatusTypes(utOwner, false), StatusTypeBit(ptsOpen));
}

// "Show inactive" and back moves rows instead of writing them again: after each press the
// table holds what a fill gives (cells, slots, sums, the current row), for open and closed rows
// interleaved, closed ones at either end, equal start times and the running row.
TEST_F(ActivityTableTest, ShowInactiveLeavesWhatAFillGives)
{
    // In all 17 activities, 7 of them closed: this one, a0, a3, a6 and a9, the one with the same
    // start, and the last. That leaves 10 when closed ones are hidden.
    Add(9, 1, QStringLiteral("closed first"), QStringLiteral("Work"), true);
    for (int i = 0; i < 12; ++i)
        Add(8 - i * 0.5, 1 + i % 3, QStringLiteral("a%1").arg(i),
            i % 4 == 1 ? QStringLiteral("Fixed") : QStringLiteral("Work"), i % 3 == 0);
    // a8 also starts 4 days back, so three rows share one start time and their order must come out
    // the same by both routes.
    Add(4, 2, QStringLiteral("same start, closed"), QStringLiteral("Work"), true);
    Add(4, 1, QStringLiteral("same start, open"));
    Add(0.5, 0, QStringLiteral("running"));
    // Finds the running activity as the last in the list, so this has to come before "closed last"
    // is added.
    Root->SetActiveActivity(Project->Activities()[Project->Activities().Count() - 1]);
    Add(0.1, 1, QStringLiteral("closed last"), QStringLiteral("Work"), true);
    THourvaneProjectPage& page = MakePage();
    page.ProjectSelected(Project);
    Table().SetRow(5);
    // Turns the table into text, one string per row with its cells and its three identity slots,
    // plus the current row number, so that two states compare at once.
    const auto snapshot = [this] {
        QStringList rows;
        for (int r = 0; r < Table().RowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < Table().ColCount(); ++c)
                cells << Table().Cells(c, r);
            for (int c = 0; c < 3; ++c)
                cells << QString::number(Table().Objects(c, r));
            rows << cells.join(u'|');
        }
        rows << QStringLiteral("row %1").arg(Table().Row());
        return rows;
    };
    // Closed ones start out hidden, so presses 0 and 2 show them (17 rows) and presses 1 and 3
    // hide them (10 rows).
    for (int press = 0; press < 4; ++press) {
        SCOPED_TRACE(press);
        // Moves the running row's end and duration on, so a toggle that left that row's old cells
        // standing would differ from the fill.
        Clock.AdvanceSeconds(60);
        const THourvaneActivity* current = Table().RowActivity(Table().Row());
        page.btnHideInactiveClick();
        const QStringList toggled = snapshot();
        // Kept as a copy, because the fill below works out the table's sums anew.
        const TActivityTableSums sums = Table().Sums();
        EXPECT_EQ(Table().pgHourTableList().Count(), press % 2 == 0 ? 17 : 10);
        // Hiding removes a closed current row, so the same activity can stay current only when
        // rows are being shown or it is not closed.
        if (current && (press % 2 == 0 || current->StatusType() != ptsClosed)) {
            EXPECT_EQ(Table().RowActivity(Table().Row()), current);
        }
        // The clock stands still between toggle and fill, so the running row must match as well.
        Table().FillHourTable(Project, Table().RowActivity(Table().Row()));
        EXPECT_EQ(toggled, snapshot());
        EXPECT_EQ(sums, Table().Sums());
        // After a showing press, row 2 is a0: "closed first" starts 9 days back and a0 8 days
        // back. Being closed, it vanishes at the next press, which tries the loss of the current
        // row.
        Table().SetRow(press % 2 == 0 ? 2 : 4); // a closed row before the next hide
    }
}

TEST_F(ActivityTableTest, ReselectsByActivityThenByHashAndShowsTheNewestRows)
{
    std::vector<THourvaneActivity*> all;
    // Each starts a day after the one before, so all[i] stands in row i + 1.
    for (int i = 0; i < 200; ++i)
        all.push_back(Add(300 - i, 1, QStringLiteral("row %1").arg(i)));
    MakePage(1000, 400);
    Table().SetSelectedProject(Project);
    Table().FillHourTable(Project, nullptr);
    // The last row is current and the newest rows fill the view.
    EXPECT_EQ(Table().Row(), 200);
    // The last row in view is TopRow + VisibleRowCount - 1, here row 200 of a table with 201 rows.
    EXPECT_EQ(Table().TopRow() + Table().VisibleRowCount(), Table().RowCount());

    // Filled while small (the window not shown yet), then grown: the view ends at the newest
    // row, not in empty space below it.
    Page->resize(1000, 200);
    // The new size reaches the table through pending events, so they have to run before the fill.
    QApplication::processEvents();
    Table().FillHourTable(Project, nullptr);
    Page->resize(1000, 700);
    QApplication::processEvents();
    // Makes sure the view did grow; the next check could also hold in a view of a few rows.
    EXPECT_GT(Table().VisibleRowCount(), 10);
    EXPECT_EQ(Table().TopRow() + Table().VisibleRowCount(), Table().RowCount());

    // Given activity first.
    Table().FillHourTable(Project, all[17]);
    EXPECT_EQ(Table().Row(), 18);
    // A refill keeps the current row's activity by its hash, also when rows before it go.
    Table().SetRow(50);
    const THourvaneActivity* kept = Table().RowActivity(50);
    // Closed ones are hidden in this table, so the next fill loses the first two rows.
    all[0]->SetStatusType(ptsClosed);
    all[1]->SetStatusType(ptsClosed);
    Table().FillHourTable(Project, nullptr);
    EXPECT_EQ(Table().RowActivity(Table().Row()), kept);
    // The activity in row 50 had two rows drop out above it, so it now stands in row 48.
    EXPECT_EQ(Table().Row(), 48);
    // Another project's fill does not take this project's hash.
    THourvaneProject* other = Root->Projects().Add();
    other->SetName(QStringLiteral("Other"));
    for (int i = 0; i < 3; ++i)
        Add(10 - i, 1, QStringLiteral("o%1").arg(i), QStringLiteral("Work"), false, other);
    // UpdateTable further down has no project argument and fills for the one selected here.
    Table().SetSelectedProject(other);
    Table().FillHourTable(other, nullptr);
    // Nothing of the old selection carries over, so the last of the three rows becomes current, as
    // in a first fill.
    EXPECT_EQ(Table().Row(), 3);
    // The immediate update keeps the current row's activity.
    Table().SetRow(1);
    Table().UpdateTable();
    EXPECT_EQ(Table().Row(), 1);
    EXPECT_EQ(Table().Cells(6, 1), QStringLiteral("o0"));
}

TEST_F(ActivityTableTest, ColumnSetsFollowTheProjectKindAndInvoicing)
{
    // A name's index is its column number, and column 0 has no name. Price is therefore 9 and
    // Total 10, the two whose formats are checked below.
    const QStringList local = {QString(),
                               QStringLiteral("StartDate"),
                               QStringLiteral("StartTime"),
                               QStringLiteral("EndDate"),
                               QStringLiteral("EndTime"),
                               QStringLiteral("Duration"),
                               QStringLiteral("Description"),
                               QStringLiteral("Status"),
                               QStringLiteral("Task"),
                               QStringLiteral("Price"),
                               QStringLiteral("Total")};
    struct TCase
    {
        bool Cloud;
        bool Invoicing;
        QStringList Extra;
    };
    // The extra columns come after Total, User before Invoice. One table goes through all the
    // cases, so the third one also shows that User goes away again.
    const TCase cases[] = {
        {false, false, {}},
        {true, false, {QStringLiteral("User")}},
        {false, true, {QStringLiteral("Invoice")}},
        {true, true, {QStringLiteral("User"), QStringLiteral("Invoice")}},
    };
    THourvaneActivity* a = Add(1, 2, QStringLiteral("a"));
    a->SetUserName(QStringLiteral("ann@example.com"));
    a->SetInvoiceNumber(QStringLiteral("2025-004"));
    MakePage();
    Root->SetCurrency(QStringLiteral("$"));
    for (const TCase& c : cases) {
        Project->SetdbID(c.Cloud ? 9 : 0);
        Project->SetCloudOptions(c.Cloud ? coOwner : 0);
        Root->Invoices().SetUse(c.Invoicing);
        Table().FillHourTable(Project, nullptr);
        EXPECT_EQ(Table().ValueNames(), local + c.Extra);
        // The model's currency sign is built into the formats of both money columns, and the fill
        // has to pick it up.
        EXPECT_EQ(Table().Formats()[9], QStringLiteral(".$ 0.00"));
        EXPECT_EQ(Table().Formats()[10], QStringLiteral("r.$ 0.00"));
        if (c.Cloud) {
            EXPECT_EQ(Table().Cells(11, 1), QStringLiteral("ann@example.com"));
        }
        if (c.Invoicing) {
            // Invoice is the last column in either case: 11 without User, 12 with it.
            EXPECT_EQ(Table().Cells(Table().ColCount() - 1, 1), QStringLiteral("2025-004"));
        }
        EXPECT_EQ(Table().ColumnHeaders().value(1), QStringLiteral("In date"));
    }
    EXPECT_EQ(Table().idxEndDate, 3);
    EXPECT_EQ(Table().idxEndTime, 4);
    EXPECT_EQ(Table().idxDuration, 5);
}

// --- No project (a selection that empties) ---

TEST_F(ActivityTableTest, EmptySelectionClearsAndADirectFillWithoutProjectRaises)
{
    Add(1, 2, QStringLiteral("a"));
    MakePage();
    Page->ProjectSelected(Project);
    EXPECT_EQ(Table().RowCount(), 2);
    EXPECT_FALSE(Page->ProjectTimeText().isEmpty());
    // The page accepts an empty selection and clears the table, whereas FillHourTable itself
    // refuses a null project, as the end of this test shows.
    Page->ProjectSelected(nullptr);
    EXPECT_EQ(Table().RowCount(), 1);
    // The grid keeps a hidden placeholder row current: no activity is.
    EXPECT_EQ(Table().RowActivity(Table().Row()), nullptr);
    EXPECT_EQ(Table().Sums(), TActivityTableSums());
    EXPECT_TRUE(Page->ProjectTimeText().isEmpty());
    QString format;
    const TGridStrings* list = nullptr;
    // Starts as true, so the false below must come from the call.
    bool enabled = true;
    Table().pgHourTableGetCellFormat(6, 1, format, list, enabled);
    EXPECT_EQ(format, QStringLiteral("_n.a."));
    EXPECT_FALSE(enabled);
    try {
        Table().FillHourTable(nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Must assign project"));
    }
}

// --- Layout ---

TEST_F(ActivityTableTest, LayoutNarrowsInvoiceHidesOutDateThenScrollsAndComesBack)
{
    // Widths: col 0 22, then 75 60 75 60 75 [Description] 75 75 75 75, User 75, Invoice 100.
    const std::vector<int> base = {22, 75, 60, 75, 60, 75, 100, 75, 75, 75, 75, 75, 100};
    // Each column takes its width plus one pixel for the grid line. The twelve columns besides
    // Description come to 842 + 12 = 854.
    int fixedSum = 0;
    for (size_t c = 0; c < base.size(); ++c)
        if (c != 6)
            fixedSum += base[c] + 1;
    const int bar = 15;
    struct TCase
    {
        // May be negative: the other columns then already need more than the grid has, and
        // Description gets its width from what they give up.
        int FreeWidth; // grid width minus the bar and the fixed columns
        int Invoice;
        int EndDate;
        int Description;
        bool Both;
        int StatusAndTask = 75;
    };
    // Description wants 100. With 60 free, Invoice gives 40 and ends at 60. With 0 free, Invoice
    // gives 75 and the hidden Out date 75, so Description gets 150. At -100 those two leave 50,
    // and Status and Task add 25 each. At -130 the same sacrifices leave 70, and at -200
    // Description stops at 50 and the horizontal bar appears.
    const TCase cases[] = {
        {300, 100, 75, 300, false}, // room: Description takes it all
        {100, 100, 75, 100, false}, // exactly S(100)
        {60, 60, 75, 100, false},   // Invoice gives 40
        {30, 30, 75, 100, false},   // Invoice gives 70
        {0, 25, 0, 150, false},     // Invoice at S(25), still short: Out date hides
        // Still short after both (a large scale on a small screen): Status and Task give up
        // to half, then Description down to half; only then the horizontal bar.
        {-100, 25, 0, 100, false, 50},
        {-130, 25, 0, 70, false, 50},
        {-150, 25, 0, 50, false, 50},
        {-200, 25, 0, 50, true, 50},
    };
    for (const TCase& c : cases) {
        TActivityLayoutInput input;
        input.GridWidth = fixedSum + bar + c.FreeWidth;
        input.ScrollBarWidth = bar;
        input.Widths = base;
        input.DescriptionCol = 6;
        input.EndDateCol = 3;
        input.UserCol = 11;
        input.InvoiceCol = 12;
        input.StatusCol = 7;
        input.TaskCol = 8;
        const TActivityLayout layout = ActivityColumnLayout(input);
        EXPECT_EQ(layout.Widths[7], c.StatusAndTask) << c.FreeWidth;
        EXPECT_EQ(layout.Widths[8], c.StatusAndTask) << c.FreeWidth;
        EXPECT_EQ(layout.Widths[12], c.Invoice) << c.FreeWidth;
        EXPECT_EQ(layout.Widths[3], c.EndDate) << c.FreeWidth;
        EXPECT_EQ(layout.Widths[6], c.Description) << c.FreeWidth;
        EXPECT_EQ(layout.BothScrollBars, c.Both) << c.FreeWidth;
        // What lies to the right of Total: User with its line is 76, then Invoice with its line.
        // With 60 free that is 76 + 60 + 1 = 137.
        EXPECT_EQ(layout.TotalsExtraWidth, 76 + c.Invoice + 1) << c.FreeWidth;
    }
    // A narrow window narrowed Invoice; wide again, it has its own width back.
    for (const auto& [free, invoice] : {std::pair{300, 100}, std::pair{60, 60}}) {
        TActivityLayoutInput input;
        input.GridWidth = fixedSum + bar + free;
        input.ScrollBarWidth = bar;
        input.Widths = base;
        // The width as an earlier narrow layout left it. InvoiceWidth below carries the column's
        // own 100, which the layout starts from again; starting from 25 it could not grow back.
        input.Widths[12] = 25;
        input.DescriptionCol = 6;
        input.InvoiceCol = 12;
        input.InvoiceWidth = 100;
        EXPECT_EQ(ActivityColumnLayout(input).Widths[12], invoice) << free;
    }
    // Out date comes back only past S(200) of free width.
    TActivityLayoutInput back;
    back.ScrollBarWidth = bar;
    // Ends after Total, so there is no User or Invoice column that could give way first.
    back.Widths = std::vector<int>(base.begin(), base.begin() + 11);
    // Width 0 stands for a hidden Out date. Its grid line is still counted in the sum below.
    back.Widths[3] = 0;
    back.DescriptionCol = 6;
    back.EndDateCol = 3;
    int used = 0;
    for (size_t c = 0; c < back.Widths.size(); ++c)
        if (c != 6)
            used += back.Widths[c] + 1;
    back.GridWidth = used + bar + 200;
    EXPECT_EQ(ActivityColumnLayout(back).Widths[3], 0);
    EXPECT_EQ(ActivityColumnLayout(back).Widths[6], 200);
    // One pixel decides: at 200 free the column stays hidden and Description has 200. At 201 it
    // returns with its 75, leaving 201 - 75 = 126, still above the 100 Description wants, so it
    // does not hide again at once.
    back.GridWidth += 1;
    const TActivityLayout wide = ActivityColumnLayout(back);
    EXPECT_EQ(wide.Widths[3], 75);
    EXPECT_EQ(wide.Widths[6], 126);
}

TEST_F(ActivityTableTest, LayoutOnTheWidgetAlignsTheTotals)
{
    Root->Invoices().SetUse(true);
    Add(1, 2, QStringLiteral("a"));
    MakePage(1200, 500);
    Page->ProjectSelected(Project);
    TActivityTable& table = Table();
    // Asked of the style, as the width of a scroll bar differs between platforms.
    const int bar = table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &table);
    // The room taken by the columns other than Description. A hidden one reports -1, so it is
    // raised to 0 and counts for its line alone.
    auto used = [&] {
        int sum = 0;
        for (int c = 0; c < table.ColCount(); ++c)
            if (c != 6)
                sum += std::max(0, table.ColWidths(c)) + 1;
        return sum;
    };
    QApplication::processEvents();
    // Description gets exactly what is left over, with the vertical bar's room set aside.
    EXPECT_EQ(table.ColWidths(6), table.width() - bar - used());
    const int invoice = table.ColCount() - 1;
    TFloatGrid& totals = Page->Totals();
    // The project is local, so Invoice alone lies to the right of Total, and the last totals
    // column spans it and its line.
    EXPECT_EQ(totals.ColWidths(3), table.ColWidths(invoice) + 1);
    EXPECT_EQ(totals.width(), 100 + 75 + 75 + totals.ColWidths(3) + 3);
    // The totals end where the table's scroll bar begins, which keeps them under the columns they
    // add up.
    EXPECT_EQ(totals.mapTo(Page.get(), QPoint(totals.width(), 0)).x(), Page->width() - bar);

    // Remembered before narrowing, to show at the end that the columns return to the same width
    // and not just to a wider one.
    const int wideStatus = table.ColWidths(7);
    const int wideTask = table.ColWidths(8);
    // Narrow: Invoice down to S(25), Out date hidden, Status and Task narrowed, the totals
    // still in view; narrower still, both bars; wide again: every column its own width back.
    Page->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(table.ColWidths(invoice), ScaleSizeToDPI(25));
    // On the widget a hidden column has width -1, where the layout function gives 0.
    EXPECT_EQ(table.ColWidths(3), -1);
    EXPECT_LT(table.ColWidths(7), ScaleSizeToDPI(75));
    EXPECT_GE(table.ColWidths(6), ScaleSizeToDPI(50));
    EXPECT_EQ(table.ScrollBars(), ssVertical);
    EXPECT_EQ(totals.ColWidths(3), ScaleSizeToDPI(25) + 1);
    Page->resize(550, 500);
    QApplication::processEvents();
    // At 550 Description is at its least width, so there is nothing left to give and the
    // horizontal bar comes on.
    EXPECT_EQ(table.ColWidths(6), ScaleSizeToDPI(50));
    EXPECT_EQ(table.ScrollBars(), ssBoth);
    Page->resize(1400, 500);
    QApplication::processEvents();
    EXPECT_EQ(table.ColWidths(3), ScaleSizeToDPI(75));
    EXPECT_EQ(table.ColWidths(7), wideStatus);
    EXPECT_EQ(table.ColWidths(8), wideTask);
    // The horizontal bar has to go again once there is room, not stay from the narrow layout.
    EXPECT_EQ(table.ScrollBars(), ssVertical);
}

// The Status and Task cells carry a drop-down square beside their text. However narrow the
// window (a large scale on a small screen), the columns keep room for their longest choice in
// the table's font, as the date and time columns keep room for their values; Description and
// then the horizontal bar give way instead.
TEST_F(ActivityTableTest, StatusAndTaskKeepRoomForTheirTextsAtAnyWidth)
{
    Root->Statuses().Add(QStringLiteral("Waiting"));
    Root->Tasks().Add(QStringLiteral("Meeting"));
    Root->Tasks().Add(QStringLiteral("Support"));
    Add(1, 2, QStringLiteral("a"), QStringLiteral("Meeting"))->SetStatus(QStringLiteral("Waiting"));
    Add(0.5, 1, QStringLiteral("b"), QStringLiteral("Support"));
    MakePage(1200, 500);
    Page->Table().SetEditingConnected(true);
    // Selected before Initialize, which then has a project to show.
    Page->Table().SetSelectedProject(Project);
    // As the window starts the page: the grid font of the settings, the statuses.
    Page->Initialize();
    TActivityTable& table = Table();
    const int status = table.ValueNames().indexOf(QStringLiteral("Status"));
    const int task = table.ValueNames().indexOf(QStringLiteral("Task"));
    // indexOf gives -1 for a name not found, so this also stops the test when both columns are
    // missing.
    ASSERT_GT(task, status);
    QApplication::processEvents(); // painted once: the lists of the cells are built
    // Without these two checks an empty list would let the loops below pass with nothing measured.
    ASSERT_GE(table.StatusList().IndexOf(QStringLiteral("Waiting")), 0);
    ASSERT_GE(table.ProjectTaskList().IndexOf(QStringLiteral("Meeting")), 0);
    // Taken after Initialize, since the font it sets is the one the texts are measured in.
    const QFontMetrics metrics(table.font());
    // Pictures are written only when this variable names a folder; the checks run either way.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    for (const int width : {1200, 700, 560, 420}) {
        SCOPED_TRACE(width);
        Page->resize(width, 500);
        QApplication::processEvents();
        // The pairs hold the addresses of the table's own lists, so the choices measured are the
        // ones the cells offer.
        for (const auto& [col, choices] :
             {std::pair{status, &table.StatusList()}, std::pair{task, &table.ProjectTaskList()}})
            for (const QString& text : choices->Items)
                // The text's box: the cell less its margins of 3 and the square as high as a row.
                EXPECT_LE(metrics.horizontalAdvance(text),
                          table.ColWidths(col) - 2 * 3 - table.DefaultRowHeight() - 1)
                    << text.toStdString();
        if (!folder.isEmpty())
            for (const qreal ratio : {1.0, 2.0})
                Render(*Page, ratio)
                    .save(QStringLiteral("%1/activity-lists-%2@%3x.png")
                              .arg(folder)
                              .arg(width)
                              .arg(qRound(ratio)));
    }
    EXPECT_EQ(table.ScrollBars(), ssBoth) << "the narrowest page scrolls instead";
}

TEST_F(ActivityTableTest, StoredWidthsOutsideTheRangeCountAsAbsentAndADragStoresAtLeast16)
{
    struct TCase
    {
        int Stored; // -1: absent
        int Width;
    };
    // 16 and 2000 are both still accepted. Anything outside falls back to the given 60; it is not
    // moved to the nearest limit, so 2001 gives 60.
    const TCase cases[] = {{-1, 60},   {0, 60},      {5, 60},    {15, 60}, {16, 16},
                           {120, 120}, {2000, 2000}, {2001, 60}, {-40, 60}};
    for (const TCase& c : cases) {
        TStringIntList widths;
        if (c.Stored != -1)
            widths.SetByName(QStringLiteral("StartTime"), c.Stored);
        EXPECT_EQ(StoredColumnWidth(widths, QStringLiteral("StartTime"), 60), c.Width) << c.Stored;
    }
    Add(1, 1, QStringLiteral("a"));
    MakePage(1200, 400);
    TStringIntList stored;
    stored.SetByName(QStringLiteral("Task"), 140);
    stored.SetByName(QStringLiteral("Description"), 999); // Description takes the rest
    Table().SetColumnWidths(&stored);
    Page->ProjectSelected(Project);
    EXPECT_EQ(Table().ColWidths(8), 140);
    Table().SetColWidths(2, 3); // dragged nearly shut
    // Setting the width alone stores nothing: this call stands for the grid reporting the end of a
    // drag on column 2.
    Table().fgActivityColumnSized(2);
    // Dragged to 3 but stored as 16, because a stored 3 would count as absent and the column would
    // jump back to its standard width.
    EXPECT_EQ(stored.GetByName(QStringLiteral("StartTime")), ScaleSizeToDPI(16));
    Table().SetColWidths(6, 400);
    Table().fgActivityColumnSized(6);
    // Description takes whatever is left, so dragging it leaves the stored number as it was.
    EXPECT_EQ(stored.GetByName(QStringLiteral("Description")), 999);
    Table().FillHourTable(Project, nullptr);
    // The refill takes the stored width, so the 3 from the drag is gone.
    EXPECT_EQ(Table().ColWidths(2), ScaleSizeToDPI(16));
}

// --- Colours and formats ---

TEST_F(ActivityTableTest, ColoursAsOneTable)
{
    THourvaneActivity* open = Add(2, 1, QStringLiteral("open"));
    THourvaneActivity* closed = Add(2, 1, QStringLiteral("closed"), QStringLiteral("Work"), true);
    THourvaneActivity* budget = Add(2, 30, QStringLiteral("budget"), QStringLiteral("Budget"));
    // Over 24 hours, which marks the Duration cell. The budget activity lasts 30 hours too, but is
    // not marked.
    THourvaneActivity* longOne = Add(3, 30, QStringLiteral("long"));
    THourvaneActivity* backwards = Add(2, -1, QStringLiteral("end before start"));
    backwards->SetEndTime(backwards->StartTime() - Hour);
    // 731 and 729 days back lie on either side of the age at which a start date is marked.
    THourvaneActivity* old = Add(731, 1, QStringLiteral("old"));
    THourvaneActivity* recent = Add(729, 1, QStringLiteral("not so old"));
    struct TCase
    {
        const THourvaneActivity* Activity;
        THourvaneActiveState State;
        int Col;
        int K;
        // Red is in the lowest byte: 0x42E2EC is red EC, green E2 and blue 42, the yellow of a
        // running row.
        TColor Color;
    };
    // Budget's colour wins over both the running colour and the mark for a long duration. A mark
    // colours one cell: Duration for over 24 hours, the out time for an end before the start, the
    // in date for an old activity. Its neighbours keep the plain row colour.
    const TCase cases[] = {
        {open, asInactive, 6, 0, 0xFFFFFF},      {open, asInactive, 6, 1, 0xF4F4F4},
        {open, asActive, 6, 1, 0x42E2EC},        {open, asRemote, 6, 0, 0xA2F0F5},
        {closed, asInactive, 6, 0, 0xD4D4D4},    {closed, asInactive, 6, 1, 0xDFDFDF},
        {closed, asInactive, 1, 0, 0xD4D4D4},    {budget, asInactive, 6, 0, 0xFFD0D0},
        {budget, asActive, 6, 1, 0xFFDADA},      {budget, asInactive, 5, 0, 0xFFD0D0},
        {longOne, asInactive, 5, 0, 0xA0A0FF},   {longOne, asInactive, 4, 0, 0xFFFFFF},
        {backwards, asInactive, 4, 0, 0xA0A0FF}, {backwards, asInactive, 5, 0, 0xFFFFFF},
        {old, asInactive, 1, 0, 0xA0A0FF},       {old, asInactive, 2, 0, 0xFFFFFF},
        {recent, asInactive, 1, 0, 0xFFFFFF},
    };
    // Now0 is handed in as the present, so the age of an activity does not depend on the day the
    // test runs.
    for (const TCase& c : cases)
        EXPECT_EQ(ActivityCellColor(*c.Activity, c.State, c.Col, c.K, Now0), c.Color)
            << c.Activity->Description().toStdString() << " col " << c.Col << " k " << c.K;
}

TEST_F(ActivityTableTest, FormatsAsOneTable)
{
    // Three separate lists, because the cases compare addresses: what counts is which list the
    // cell is given, not what it holds.
    TGridStrings tasks, statuses, columnList;
    tasks.Add(QStringLiteral("Work"));
    statuses.Add(QStringLiteral("Open"));
    struct TCase
    {
        const char* Name;
        bool HasProject;
        THourvaneUserType User;
        THourvanePriceUsage Usage;
        THourvanePriceOption Option;
        const char* Column;
        bool Budget;
        const char* Format; // nullptr: unchanged ("given")
        const TGridStrings* List;
        bool Enabled;
    };
    // The column's own list, as the column set gave it.
    const TGridStrings* given = &columnList;
    // A user who may not change Status or Task gets the "$" format and no list at all, so there is
    // no drop-down to open. A personal user may still choose a task but not a status. Without
    // prices, Price and Total show "_n.a." yet stay enabled here, as that case changes the format
    // alone.
    const TCase cases[] = {
        {"no project", false, utOwner, puDefault, poPrice, "Duration", false, "_n.a.", given,
         false},
        {"owner text", true, utOwner, puDefault, poPrice, "Description", false, nullptr, given,
         true},
        {"owner task", true, utOwner, puDefault, poPrice, "Task", false, nullptr, &tasks, true},
        {"owner status", true, utOwner, puDefault, poPrice, "Status", false, nullptr, &statuses,
         true},
        {"read-only status", true, utReadOnly, puDefault, poPrice, "Status", false, "$", nullptr,
         false},
        {"read-only task", true, utReadOnly, puDefault, poPrice, "Task", false, "$", nullptr,
         false},
        {"read-only text", true, utReadOnly, puDefault, poPrice, "Description", false, nullptr,
         given, false},
        {"personal status", true, utPersonal, puDefault, poPrice, "Status", false, "$", nullptr,
         false},
        {"restricted status", true, utRestricted, puDefault, poPrice, "Status", false, "$", nullptr,
         false},
        {"personal task", true, utPersonal, puDefault, poPrice, "Task", false, nullptr, &tasks,
         true},
        {"price read-only", true, utReadWrite, puReadonly, poPrice, "Price", false, nullptr, given,
         false},
        {"price editable", true, utReadWrite, puDefault, poPrice, "Price", false, nullptr, given,
         true},
        {"budget duration", true, utOwner, puDefault, poPrice, "Duration", true, "&h:0.0h", given,
         true},
        {"standard duration", true, utOwner, puDefault, poPrice, "Duration", false, nullptr, given,
         true},
        {"no prices: price", true, utOwner, puDefault, poNone, "Price", false, "_n.a.", given,
         true},
        {"no prices: total", true, utOwner, puDefault, poNone, "Total", false, "_n.a.", given,
         true},
    };
    for (const TCase& c : cases) {
        TActivityFormatContext context;
        context.HasProject = c.HasProject;
        context.UserType = c.User;
        context.PriceUsage = c.Usage;
        context.PriceOption = c.Option;
        context.ProjectTasks = &tasks;
        context.Statuses = &statuses;
        // Format, list and enabled go in with a value and are changed in place. "given" and true
        // are what a cell keeps when no rule applies.
        QString format = QStringLiteral("given");
        const TGridStrings* list = given;
        bool enabled = true;
        ActivityCellFormat(context, QString::fromLatin1(c.Column), c.Budget, format, list, enabled);
        EXPECT_EQ(format, c.Format ? QString::fromLatin1(c.Format) : QStringLiteral("given"))
            << c.Name;
        EXPECT_EQ(list, c.List) << c.Name;
        EXPECT_EQ(enabled, c.Enabled) << c.Name;
    }
}

TEST_F(ActivityTableTest, BudgetDurationShowsHoursOnTheTable)
{
    // Two days back against one, so the budget activity is row 1 and the other row 2.
    Add(2, 7.5, QStringLiteral("budget"), QStringLiteral("Budget"));
    Add(1, 7.5, QStringLiteral("work"));
    MakePage();
    Page->ProjectSelected(Project);
    // The format is chosen per row: the same Duration column shows hours as a number for a budget
    // and a time for ordinary work.
    EXPECT_EQ(Table().GetFormat(5, 1), QStringLiteral("&h:0.0h"));
    EXPECT_EQ(Table().GetFormat(5, 2), QStringLiteral("&Duration"));
    EXPECT_EQ(Table().GetCellDisplay(5, 1), QStringLiteral("7.5h"));
    EXPECT_EQ(Table().GetFormat(7, 1), QStringLiteral("lookuplist string"));
    // The rules follow the project's rights and prices at the next fill.
    Project->SetdbID(3);
    Project->SetCloudOptions(coReadOnly);
    // This is a copy, so the change reaches the project only through SetCloudSettings below.
    THourvaneCloudSettings settings = Project->CloudSettings();
    settings.SetPriceOption(poNone);
    Project->SetCloudSettings(settings);
    Table().FillHourTable(Project, nullptr);
    EXPECT_EQ(Table().GetFormat(7, 1), QStringLiteral("$"));
    EXPECT_EQ(Table().GetFormat(8, 2), QStringLiteral("$"));
    EXPECT_EQ(Table().GetFormat(9, 2), QStringLiteral("_n.a."));
    // The budget's hours format does not depend on rights or prices, so it outlasts both changes.
    EXPECT_EQ(Table().GetFormat(5, 1), QStringLiteral("&h:0.0h"));
}

// --- Activities that leave before the refill ---

TEST_F(ActivityTableTest, AStopUnderTheMinimumBlanksTheRowUntilTheRefill)
{
    Root->SetMinimumDuration(60);
    for (int i = 0; i < 5; ++i)
        Add(5 - i, 1, QStringLiteral("row %1").arg(i));
    MakePage();
    Page->ProjectSelected(Project);
    Project->SetActive(true);
    // Selected again so that the activity just started gets its row, the sixth.
    Page->ProjectSelected(Project);
    ASSERT_EQ(Table().RowCount(), 7);
    EXPECT_EQ(Table().Objects(1, 6), quintptr(asActive));
    // The difference is what counts, as making and filling the page may already have asked for
    // updates.
    const int deferredBefore = Shell.Deferred;
    Clock.AdvanceSeconds(10);
    Project->SetActive(false); // under a minute: discarded and freed
    EXPECT_EQ(Project->Activities().Count(), 5);

    // Before the refill: the entry is null, the row blank, a refill asked for.
    EXPECT_EQ(Table().pgHourTableList().Count(), 6);
    EXPECT_EQ(Table().RowActivity(6), nullptr);
    EXPECT_EQ(Table().Objects(0, 6), 0u);
    EXPECT_EQ(Table().Objects(1, 6), 0u);
    EXPECT_TRUE(Table().Cells(6, 6).isEmpty());
    EXPECT_GT(Shell.Deferred, deferredBefore);
    // Paint, hint, colour, format and refresh read nothing of it.
    QImage image(Table().size(), QImage::Format_ARGB32_Premultiplied);
    // Painting reads the rows through their slots, so a slot still holding the freed activity's
    // address would be followed here.
    Table().render(&image);
    Table().RepaintRunningCell();
    // A value unlike the table's colours: finding it unchanged shows that the handler left the
    // cell alone.
    TColor color = 0x123456;
    Table().pgHourTableGetCellColor(6, 6, color);
    EXPECT_EQ(color, 0x123456u);
    QString format;
    const TGridStrings* list = nullptr;
    bool enabled = true;
    Table().pgHourTableGetCellFormat(6, 6, format, list, enabled);
    // Also starts at the value expected back, so the running picture is not drawn for a row
    // without an activity.
    bool defaultDraw = true;
    QPainter painter(&image);
    Table().pgHourTableDrawCell(painter, 6, 0, QRect(0, 0, 22, 22), defaultDraw);
    painter.end();
    EXPECT_TRUE(defaultDraw);
    Table().RefreshHourTableRow(6);
    Table().RefreshActivityRow(nullptr);
    // The five finished hours remain; the ten seconds of the discarded activity are not counted.
    EXPECT_NEAR(Table().Sums().TotalHours, 5 * Hour, 1e-9);
    // The current row is the blank one, so the refill has no activity to go back to and ends on
    // the last row, 5.
    Table().SetRow(6);
    Table().UpdateTable(); // the refill
    EXPECT_EQ(Table().RowCount(), 6);
    EXPECT_EQ(Table().Row(), 5);
}

TEST_F(ActivityTableTest, TheSelectedProjectDeletedLeavesNothingToRead)
{
    for (int i = 0; i < 50; ++i)
        Add(60 - i, 1, QStringLiteral("row %1").arg(i));
    // Adds the running activity to the 50, which makes the 51 rows checked below.
    Project->SetActive(true);
    MakePage();
    Page->ProjectSelected(Project);
    ASSERT_EQ(Table().pgHourTableList().Count(), 51);
    const int deferredBefore = Shell.Deferred;
    Root->Projects().RemoveProject(Project, false);
    // The project has been removed and the pointer may no longer be followed, so it is cleared.
    Project = nullptr;
    EXPECT_EQ(Shell.Deferred, deferredBefore + 1); // one refill for all 51
    // Every row must have let go of its activity, including those scrolled out of view.
    for (int r = 1; r <= 51; ++r)
        EXPECT_EQ(Table().RowActivity(r), nullptr) << r;
    QImage image(Table().size(), QImage::Format_ARGB32_Premultiplied);
    Table().render(&image);
    Table().RefreshActivityRow(Root->ActiveActivity());
    EXPECT_EQ(Table().Sums(), TActivityTableSums());
    Table().UpdateTable(); // the project is gone: nothing selected
    EXPECT_EQ(Table().RowCount(), 1);
}

// The table hears of the activities that leave its root for as long as it lives, whichever of
// the two goes first, and whether or not its root is the process-wide one.
TEST_F(ActivityTableTest, ItsLeavingObserverEndsWithTheTableWhateverGoesFirst)
{
    // Builds a project with one closed-off hour in a root made by the test itself, apart from the
    // fixture's.
    const auto fill = [](THourvane& root) {
        THourvaneProject* project = root.Projects().Add();
        project->SetName(QStringLiteral("Elsewhere"));
        THourvaneActivity* activity = project->Activities().Add(true);
        activity->SetStartTime(Now0 - 1);
        activity->SetEndTime(Now0 - 1 + Hour);
        activity->SetDescription(QStringLiteral("elsewhere"));
        return project;
    };
    {
        SCOPED_TRACE("the table goes first");
        THourvane root;
        THourvaneProject* project = fill(root);
        auto table = std::make_unique<TActivityTable>(root);
        table->SetSelectedProject(project);
        table->UpdateTable();
        // Shows that the table did hold this activity, without which the removal below would prove
        // nothing.
        ASSERT_EQ(table->RowActivity(1), project->Activities()[0]);
        table.reset();
        // Heard by a table that is gone, this would read freed memory.
        project->Activities().Remove(project->Activities()[0]);
        EXPECT_EQ(project->Activities().Count(), 0);
    }
    {
        SCOPED_TRACE("the root goes first");
        // Held by pointer so that it can be ended while the table still exists.
        auto root = std::make_unique<THourvane>();
        THourvaneProject* project = fill(*root);
        auto table = std::make_unique<TActivityTable>(*root);
        table->SetSelectedProject(project);
        table->UpdateTable();
        root.reset();
        // The table's destructor runs with its root already gone, so it must not reach back into
        // the root to sign off.
        table.reset();
    }
}

// --- The running row ---

TEST_F(ActivityTableTest, TheRunningRowRefreshesItsEndAndDuration)
{
    Add(1, 2, QStringLiteral("done"));
    MakePage();
    Project->SetActive(true);
    Page->ProjectSelected(Project);
    // Row 2, since the activity started now comes after the one from yesterday.
    const double before = Table().GetCell(5, 2);
    Clock.AdvanceSeconds(30);
    Table().RefreshActivityRow(Root->ActiveActivity());
    // Cells are in days, so 30 seconds is 30 / 86400, about 0.00035.
    EXPECT_NEAR(Table().GetCell(5, 2) - before, 30.0 / 86400, 1e-9);
    EXPECT_NEAR(Table().GetCell(4, 2), Now0 + 30.0 / 86400 - std::floor(Now0), 1e-9);
    // The sums follow the single row's refresh, without a new fill: 2 hours done plus 30 seconds
    // running.
    EXPECT_NEAR(Table().Sums().TotalHours, 2 * Hour + 30.0 / 86400, 1e-9);
}

// --- Pictures ---

TEST_F(ActivityTableTest, NoGridImport)
{
    Add(1, 2, QStringLiteral("kept"));
    MakePage();
    // The menu is looked at with editing on, as the missing import could otherwise be put down to
    // a table that cannot be edited.
    Table().SetEditingConnected(true);
    Table().SetSelectedProject(Project);
    Table().FillHourTable(Project, nullptr);
    // Reads the menu anew at each call, by object name and not by the text shown.
    auto names = [this] {
        QStringList list;
        for (const QAction* action : Table().GridPopupMenu()->actions())
            list << action->objectName();
        return list;
    };
    // Editing on: paste and cut offered, the import of data cells not.
    EXPECT_FALSE(names().contains(QStringLiteral("import")));
    EXPECT_TRUE(names().contains(QStringLiteral("PasteFromClipboard")));
    EXPECT_FALSE(Table().MayImportData());
    // Neither the menu's action nor a direct call empties the cells behind the model's back.
    Table().GridPopupMenuAction(QStringLiteral("import"));
    const QStringList lines{QStringLiteral("a\tb"), QStringLiteral("c\td")};
    Table().ImportData(&lines);
    // Both sides are checked: the cell still shows the text, and the activity behind it still has
    // it.
    EXPECT_EQ(Table().Cells(6, 1), QStringLiteral("kept"));
    EXPECT_EQ(Table().RowActivity(1)->Description(), QStringLiteral("kept"));
    // A grid elsewhere still offers it.
    TFloatGrid other;
    other.BuildGridPopupMenu();
    bool offered = false;
    // Gathers over all actions, so the import may stand anywhere in the menu.
    for (const QAction* action : other.GridPopupMenu()->actions())
        offered = offered || action->objectName() == QLatin1String("import");
    EXPECT_TRUE(offered);
}

TEST_F(ActivityTableTest, ScreenshotOfAProjectPage)
{
    Root->Invoices().SetUse(true);
    // With invoicing on and a cloud project, both extra columns are in the picture.
    Project->SetdbID(5);
    Project->SetCloudOptions(coOwner);
    const QString longText = QStringLiteral(
        "Landing page layout with the new hero image, the pricing table and the three customer "
        "quotes that marketing sent on Friday");
    // The starts run from 800 to 26.5 days back in steps of 6.5, so the oldest rows carry the mark
    // for an old date. The remainders mix in long texts, budgets and closed rows at different
    // intervals.
    for (int i = 0; i < 120; ++i) {
        THourvaneActivity* a =
            Add(800 - i * 6.5, 1 + (i % 5) * 0.75,
                i % 7 == 0 ? longText : QStringLiteral("Code review"),
                i % 11 == 0 ? QStringLiteral("Budget") : QStringLiteral("Work"), i % 9 == 4);
        a->SetUserName(QStringLiteral("anna@example.com"));
        // The number is padded to three digits: i = 13 gives 2025-013.
        if (i % 13 == 0)
            a->SetInvoiceNumber(QStringLiteral("2025-%1").arg(i, 3, 10, QLatin1Char('0')));
    }
    Add(0.9, 30, QStringLiteral("forgot to stop")); // over 24 hours
    // Starts at the present moment, later than all the others, so the running row is the last one.
    Project->SetActive(true);
    Root->ActiveActivity()->SetDescription(QStringLiteral("Running now"));
    TImageList frames(16, 16);
    // Both sizes of each frame have one plain colour, so the pixel check holds at either ratio and
    // whichever frame is showing.
    for (int f = 0; f < 4; ++f) {
        QImage one(16, 16, QImage::Format_ARGB32_Premultiplied),
            two(32, 32, QImage::Format_ARGB32_Premultiplied);
        one.fill(QColor(0x20, 0x60, 0xC0));
        two.fill(QColor(0x20, 0x60, 0xC0));
        frames.Add(one, two);
    }
    MakePage(1100, 620);
    Table().TimerImages = [&frames]() -> const TImageList* { return &frames; };
    // Pressed once, so the closed rows are in the picture too.
    Page->btnHideInactiveClick();
    Page->Table().SetSelectedProject(Project);
    Page->Initialize();
    QApplication::processEvents();
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = Render(*Page, ratio);
        // The running row is yellow, column 0 of it carries the timer frame.
        const int last = Table().RowCount() - 1;
        const QRect running = Table().CellRect(6, last);
        // An empty rectangle would mean that the last row is not in view, and the pixels below
        // would belong to something else.
        ASSERT_FALSE(running.isEmpty());
        const QPoint inPage = Table().viewport()->mapTo(Page.get(), running.center());
        // The cell's position is in page units and the image has ratio times as many pixels, so
        // the point is multiplied. "Running now" is short enough to leave the middle of the wide
        // Description cell as plain background.
        EXPECT_EQ(QColor(image.pixel((QPointF(inPage) * ratio).toPoint())), ToQColor(0x42E2EC));
        const QRect glyph = Table().CellRect(0, last);
        // 8 pixels in from the corner lands inside the 16 by 16 timer picture.
        const QPoint glyphAt =
            Table().viewport()->mapTo(Page.get(), glyph.topLeft() + QPoint(8, 8));
        EXPECT_EQ(QColor(image.pixel((QPointF(glyphAt) * ratio).toPoint())),
                  QColor(0x20, 0x60, 0xC0));
        if (!folder.isEmpty())
            image.save(QStringLiteral("%1/project-page@%2x.png").arg(folder).arg(qRound(ratio)));
    }
    // The narrow page is only drawn and saved for looking at; no check follows.
    Page->resize(640, 620);
    QApplication::processEvents();
    if (!folder.isEmpty())
        for (const qreal ratio : {1.0, 2.0})
            Render(*Page, ratio)
                .save(QStringLiteral("%1/project-page-narrow@%2x.png")
                          .arg(folder)
                          .arg(qRound(ratio)));
}

} // namespace
