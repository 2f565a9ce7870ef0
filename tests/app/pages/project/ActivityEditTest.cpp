#include "ProjectPageTestSupport.h"
#include "app/pages/project/ActivityEditing.h"
#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityPaste.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ActivityTotals.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGridEditors.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using hvtest::Descriptions;
using hvtest::Render;

using hvtest::Hour;
using hvtest::Now0;
constexpr double Day0 = 46000;

class ActivityEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = hvtest::StartModelAt(Clock, Now0);
        Root->Tasks().Add(QStringLiteral("Work"))->SetPrice(60);
        Root->Tasks().Add(QStringLiteral("Design"))->SetPrice(75);
        Root->Tasks().Add(QStringLiteral("Plan"))->SetTaskType(ttBudget);
        Root->SetDefaultDuration(60);
        Project = Root->Projects().Add();
        Project->SetName(QStringLiteral("Website"));
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        Page.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }

    THourvaneActivity* Add(double start, double end, const QString& description,
                           const char* invoiceNumber = "")
    {
        const QString invoice = QString::fromLatin1(invoiceNumber);
        THourvaneActivity* a = Project->Activities().Add(true);
        a->SetStartTime(start);
        a->SetEndTime(end);
        a->SetDescription(description);
        a->SetTaskName(QStringLiteral("Work"));
        a->SetPrice(60);
        a->SetInvoiceNumber(invoice);
        return a;
    }
    void AddInvoice(const QString& number, THourvaneInvoiceStatus status)
    {
        Root->Invoices().AddNew(number)->SetStatus(status);
    }

    TActivityTable& Show()
    {
        if (!Page) {
            Page = std::make_unique<THourvaneProjectPage>(Shell, *Root);
            Page->resize(1000, 500);
            Page->show();
            // As the window wires the page.
            Page->Table().SetEditingConnected(true);
            Page->UpdateCommandStates();
        }
        Page->Table().SetSelectedProject(Project);
        Page->Table().FillHourTable(Project, nullptr);
        return Page->Table();
    }
    TActivityTable& Table() { return Page->Table(); }
    TActivityEditor& Editor() { return Page->Editor(); }
    int RowOf(const THourvaneActivity* a)
    {
        for (int r = 1; r < Table().RowCount(); ++r)
            if (Table().RowActivity(r) == a)
                return r;
        return 0;
    }
    int Col(const char* valueName)
    {
        return Table().ValueNames().indexOf(QString::fromLatin1(valueName));
    }
    // The user typed Text into a cell and left it.
    void Type(int col, int row, const QString& text)
    {
        Table().SetCells(col, row, text);
        Table().SetChangedCell(col, row);
        Table().FinishCellChange();
    }
    std::vector<int64_t> ListedIDs()
    {
        std::vector<int64_t> ids;
        for (int r = 1; r < Table().RowCount(); ++r)
            ids.push_back(Table().RowActivity(r) ? Table().RowActivity(r)->ID() : -1);
        return ids;
    }

    TFakeClock Clock{Now0};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THourvaneProjectPage> Page;
};

QString Num(double value)
{
    return QString::number(value, 'g', 15);
}

// --- One cell: column x running state x KeepDuration ---

TEST_F(ActivityEditTest, SingleCell)
{
    enum TState
    {
        Inactive,
        Running,
        Remote
    };
    constexpr double NotChecked = -1;
    struct TCase
    {
        const char* column;
        TState state;
        bool keepDuration;
        QString typed;
        double start;      // expected
        double end;        // expected stored end; NotChecked while it still runs
        bool stillRunning; // the timer after the edit
        QString status = QStringLiteral("Open");
        double price = 60;
        int defaultMinutes = 60;
    };
    // The inactive activity runs 06:00 to 08:00, the running and remote ones start at 12:00;
    // now is 14:24.
    const double s0 = Day0 + 0.25, e0 = Day0 + 8 * Hour, r0 = Day0 + 0.5;
    const TCase cases[] = {
        // In date: the end follows only with KeepDuration, never for the timer running here.
        {"StartDate", Inactive, true, Num(Day0 - 1), s0 - 1, e0 - 1, false},
        {"StartDate", Inactive, false, Num(Day0 - 1), s0 - 1, e0, false},
        {"StartDate", Remote, true, Num(Day0 - 1), r0 - 1, r0 - 1 + (Now0 - r0), false},
        {"StartDate", Running, true, Num(Day0 - 1), r0 - 1, NotChecked, true},
        // A duration equal to the default keeps the end, KeepDuration or not.
        {"StartDate", Inactive, true, Num(Day0 - 1), s0 - 1, e0, false, QStringLiteral("Open"), 60,
         120},
        // In time: the end follows only for an inactive activity.
        {"StartTime", Inactive, true, Num(0.375), Day0 + 0.375, Day0 + 0.375 + 2 * Hour, false},
        {"StartTime", Inactive, false, Num(0.375), Day0 + 0.375, e0, false},
        {"StartTime", Remote, true, Num(0.375), Day0 + 0.375, r0 + Hour, false},
        {"StartTime", Running, true, Num(0.375), Day0 + 0.375, NotChecked, true},
        // Out date and time, duration: the running timer stops and the typed end stays.
        {"EndTime", Running, false, Num(0.55), r0, Day0 + 0.55, false},
        {"EndTime", Inactive, true, Num(0.375), s0, Day0 + 0.375, false},
        {"EndDate", Inactive, false, Num(Day0 + 1), s0, e0 + 1, false},
        {"Duration", Running, false, Num(0.125), r0, r0 + 0.125, false},
        {"Duration", Inactive, true, Num(1.5 * Hour), s0, s0 + 1.5 * Hour, false},
        {"Duration", Remote, false, Num(Hour), r0, r0 + Hour, false},
        // A closed status is refused for the running activity only.
        {"Status", Running, false, QStringLiteral("Closed"), r0, NotChecked, true},
        {"Status", Inactive, false, QStringLiteral("Closed"), s0, e0, false,
         QStringLiteral("Closed")},
        // A task looks its price up again; a price is taken as typed.
        {"Task", Inactive, false, QStringLiteral("design"), s0, e0, false, QStringLiteral("Open"),
         75},
        {"Price", Remote, false, Num(99), r0, r0 + Hour, false, QStringLiteral("Open"), 99},
        // A budget task moves the hours from spend to budget.
        {"Task", Inactive, false, QStringLiteral("plan"), s0, e0, false, QStringLiteral("Open"),
         NotChecked},
        {"Description", Running, true, QStringLiteral("typed"), r0, NotChecked, true},
        // An emptied date is not taken: the row shows the activity again.
        {"StartDate", Inactive, true, QString(), s0, e0, false},
        {"EndDate", Running, false, QString(), r0, NotChecked, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " state " << c.state << " keep "
                                        << c.keepDuration << " typed " << c.typed.toStdString());
        TearDown();
        SetUp();
        Root->SetKeepDuration(c.keepDuration);
        Root->SetDefaultDuration(c.defaultMinutes);
        if (c.state == Remote) {
            Project->SetdbID(7);
            Project->SetCloudOptions(coOwner);
        }
        const bool inactive = c.state == Inactive;
        THourvaneActivity* a =
            Add(inactive ? s0 : r0, inactive ? e0 : r0 + Hour, QStringLiteral("work"));
        a->SetdbID(41);
        if (c.state == Running)
            Root->SetActiveActivity(a);
        if (c.state == Remote)
            Project->ActiveRemoteActivities().Add(41);
        const int64_t id = a->ID();
        TActivityTable& table = Show();

        Type(Col(c.column), 1, c.typed);

        a = Project->Activities().Count() == 1 ? Project->Activities()[0] : nullptr;
        ASSERT_TRUE(a);
        EXPECT_EQ(a->ID(), id);
        EXPECT_NEAR(a->StartTime(), c.start, 1e-7);
        if (c.end != NotChecked) {
            EXPECT_NEAR(a->StoredEndTime(), c.end, 1e-7);
        }
        EXPECT_EQ(Root->ActiveActivity() == a, c.stillRunning);
        EXPECT_EQ(a->Status(), c.status);
        if (c.price != NotChecked) {
            EXPECT_NEAR(a->Price(), c.price, 1e-9);
        }
        EXPECT_EQ(a->Modified(), c.typed.isEmpty() ? msUnchanged : msModified);
        if (QLatin1String(c.column) == QLatin1String("Description")) {
            EXPECT_EQ(a->Description(), QStringLiteral("typed"));
        }
        // The row shows the activity as it is now, and the sums count it.
        EXPECT_EQ(table.RowActivity(1), a);
        EXPECT_NEAR(table.GetCell(1, 1), std::floor(a->StartTime()), 1e-9);
        EXPECT_EQ(table.Cells(7, 1), a->Status());
        EXPECT_NEAR(table.GetCell(5, 1), a->Duration(), 1e-7);
        // The sums after the edit are those of a count over every row.
        const TActivityTableSums all =
            SumActivities(std::vector<THourvaneActivity*>{table.RowActivity(1)});
        for (const auto& [got, want] :
             {std::pair{table.Sums().TotalHours, all.TotalHours},
              std::pair{table.Sums().BudgetHoursOpen, all.BudgetHoursOpen},
              std::pair{table.Sums().TotalEuroOpen, all.TotalEuroOpen},
              std::pair{table.Sums().BudgetEuro, all.BudgetEuro}})
            EXPECT_NEAR(got, want, 1e-7);
        EXPECT_NEAR(all.TotalHours + all.BudgetHours, a->Duration(), 1e-7);
        // Every single-cell edit counts as the last edit, even one that was not taken.
        EXPECT_EQ(Editor().LastEditTickCount(), Clock.TickCount());
        // A stop refills the table, which starts unmodified.
        EXPECT_EQ(table.Modified, c.state != Running || c.stillRunning);
        EXPECT_EQ(TMessageBox::Shown().size(), 0u);
    }
}

// --- The invoice lock ---

TEST_F(ActivityEditTest, InvoiceLock)
{
    using enum TInvoiceLockVerdict;
    AddInvoice(QStringLiteral("D-1"), isDraft);
    AddInvoice(QStringLiteral("S-1"), isSubmitted);
    AddInvoice(QStringLiteral("A-1"), isApproved);
    AddInvoice(QStringLiteral("P-1"), isPaid);
    AddInvoice(QStringLiteral("R-1"), isRejected);
    struct TCase
    {
        const char* number;
        bool cloud;
        bool manager;
        TInvoiceLockVerdict change;
        TInvoiceLockVerdict remove;
    };
    const TCase rules[] = {
        {"", false, false, Allow, Allow},     {"d-1", false, false, Allow, Ask},
        {"S-1", false, false, Ask, Ask},      {"A-1", false, false, Refuse, Ask},
        {"P-1", true, true, Refuse, Ask},     {"R-1", false, false, Refuse, Ask},
        {"X-9", false, false, Ask, Ask},      {"X-9", true, true, Ask, Ask},
        {"X-9", true, false, Refuse, Refuse},
    };
    for (const TCase& c : rules) {
        SCOPED_TRACE(c.number);
        const QString number = QString::fromLatin1(c.number);
        EXPECT_EQ(InvoiceLockRule(number, c.cloud, c.manager, Root->Invoices(), false).Verdict,
                  c.change);
        EXPECT_EQ(InvoiceLockRule(number, c.cloud, c.manager, Root->Invoices(), true).Verdict,
                  c.remove);
    }
    EXPECT_EQ(InvoiceLockRule(QStringLiteral("A-1"), false, false, Root->Invoices(), false).Text,
              QStringLiteral("The associated invoice is closed. Cannot change activity."));
    EXPECT_EQ(InvoiceLockRule(QStringLiteral("X-9"), true, false, Root->Invoices(), true).Text,
              QStringLiteral("You cannot change activity."));

    // On the table: a submitted invoice asks (No keeps, Yes edits), an approved one refuses
    // with its message, a status change asks nothing.
    THourvaneActivity* submitted = Add(Day0 + 0.25, Day0 + 0.3, QStringLiteral("sub"), "S-1");
    THourvaneActivity* approved = Add(Day0 + 0.35, Day0 + 0.4, QStringLiteral("app"), "A-1");
    TActivityTable& table = Show();
    const int desc = Col("Description");
    TMessageBox::SetNextAnswers({TMessageBox::No});
    Type(desc, RowOf(submitted), QStringLiteral("changed"));
    EXPECT_EQ(submitted->Description(), QStringLiteral("sub"));
    EXPECT_EQ(table.Cells(desc, RowOf(submitted)), QStringLiteral("sub"));
    EXPECT_EQ(submitted->Modified(), msUnchanged);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    Type(desc, RowOf(submitted), QStringLiteral("changed"));
    EXPECT_EQ(submitted->Description(), QStringLiteral("changed"));
    Type(desc, RowOf(approved), QStringLiteral("changed"));
    EXPECT_EQ(approved->Description(), QStringLiteral("app"));
    EXPECT_EQ(table.Cells(desc, RowOf(approved)), QStringLiteral("app"));
    Type(Col("Status"), RowOf(approved), QStringLiteral("Closed"));
    EXPECT_EQ(approved->Status(), QStringLiteral("Closed"));
    ASSERT_EQ(TMessageBox::Shown().size(), 3u);
    EXPECT_EQ(TMessageBox::Shown()[0].Buttons, TMessageBox::Yes | TMessageBox::No);
    EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Warning);
    EXPECT_EQ(TMessageBox::Shown()[2].Text,
              QStringLiteral("The associated invoice is closed. Cannot change activity."));
    EXPECT_EQ(TMessageBox::Unscripted(), 0);

    // Deleting asks once per invoice, however many of its activities are selected; No deletes
    // nothing of the selection.
    THourvaneActivity* approved2 = Add(Day0 + 0.45, Day0 + 0.5, QStringLiteral("app2"), "a-1");
    Add(Day0 + 0.55, Day0 + 0.56, QStringLiteral("plain"));
    Show(); // the closed one is hidden now: sub, app2, plain
    table.SetSelection({1, 1, table.ColCount() - 1, 3});
    const size_t before = TMessageBox::Shown().size();
    TMessageBox::SetNextAnswers({TMessageBox::Yes, TMessageBox::No});
    EXPECT_FALSE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(TMessageBox::Shown().size(), before + 2);
    EXPECT_EQ(Project->Activities().Count(), 4);
    EXPECT_EQ(table.RowCount(), 4);
    EXPECT_EQ(RowOf(approved2), 2);
}

// --- Paste, clear and the keys ---

TEST_F(ActivityEditTest, RangeAndKeys)
{
    AddInvoice(QStringLiteral("P-1"), isPaid);
    AddInvoice(QStringLiteral("S-1"), isSubmitted);
    THourvaneActivity* a = Add(Day0 + 0.25, Day0 + 0.3, QStringLiteral("one"));
    THourvaneActivity* paid = Add(Day0 + 0.35, Day0 + 0.4, QStringLiteral("paid"), "P-1");
    THourvaneActivity* sub = Add(Day0 + 0.45, Day0 + 0.5, QStringLiteral("sub"), "S-1");
    THourvaneActivity* running = Add(Day0 + 0.55, Day0 + 0.55, QStringLiteral("running"));
    Root->SetActiveActivity(running);
    TActivityTable& table = Show();
    const int desc = Col("Description");
    // Typed into the cell's own editor and committed with Enter.
    table.FocusCell(desc, 1, false);
    int f2 = Qt::Key_F2;
    table.KeyDown(f2, Qt::NoModifier, false);
    ASSERT_TRUE(table.EditorActive());
    table.InplaceEditor()->setText(QStringLiteral("typed in place"));
    table.SetEditText(desc, 1, QStringLiteral("typed in place"));
    QTest::keyClick(table.InplaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(table.EditorActive());
    EXPECT_EQ(a->Description(), QStringLiteral("typed in place"));
    EXPECT_EQ(Editor().LastEditTickCount(), Clock.TickCount());
    Clock.AdvanceSeconds(30);
    const uint64_t lastEdit = Editor().LastEditTickCount();

    // A pasted block of descriptions: no question, the paid row restored, one message.
    table.SetSelection({desc, 1, desc, 1});
    table.PasteText(QStringLiteral("A\r\nB\r\nC\r\n"));
    EXPECT_EQ(a->Description(), QStringLiteral("A"));
    EXPECT_EQ(paid->Description(), QStringLiteral("paid"));
    EXPECT_EQ(table.Cells(desc, 2), QStringLiteral("paid"));
    EXPECT_EQ(sub->Description(), QStringLiteral("C"));
    EXPECT_EQ(paid->Modified(), msUnchanged);
    // Times not pasted over stay exactly as they were.
    EXPECT_EQ(a->StartTime(), Day0 + 0.25);
    EXPECT_EQ(a->StoredEndTime(), Day0 + 0.3);
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, ProtectedRowsMessage(1));
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
    // A paste is not an edit for the periodic synchronisation.
    EXPECT_EQ(Editor().LastEditTickCount(), lastEdit);

    // A paste over the running row's end leaves it running, and says so.
    const int endTime = Col("EndTime");
    table.SetSelection({endTime, 4, endTime, 4});
    table.PasteText(Num(0.58));
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_EQ(running->StoredEndTime(), Day0 + 0.55);
    ASSERT_EQ(TMessageBox::Shown().size(), 2u);
    EXPECT_EQ(TMessageBox::Shown()[1].Text, PasteReport(true, 0, 0));

    // The Delete key over part of a row clears it: an emptied In date starts today at 00:00,
    // an emptied Out date ends where it starts, an emptied price is looked up.
    bool defaultAction = true;
    table.SetCol(1);
    table.SetRow(1);
    table.SetSelection({1, 1, 4, 1});
    Editor().pgHourTableModify(1, 1, gmoDelete, defaultAction);
    EXPECT_TRUE(defaultAction);
    int key = Qt::Key_Delete;
    table.KeyDown(key, Qt::NoModifier, false);
    EXPECT_EQ(a->StartTime(), std::floor(Now0));
    EXPECT_EQ(a->StoredEndTime(), std::floor(Now0));
    EXPECT_EQ(Project->Activities().Count(), 4);
    EXPECT_EQ(TMessageBox::Shown().size(), 2u);

    // The Delete key over whole rows deletes their activities (the submitted invoice asks).
    table.SetSelection({1, 3, table.ColCount() - 1, 3});
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    key = Qt::Key_Delete;
    table.KeyDown(key, Qt::NoModifier, false);
    EXPECT_EQ(Project->Activities().Count(), 3);
    EXPECT_EQ(table.RowCount(), 4);
    EXPECT_EQ(TMessageBox::AnswersLeft(), 0u);

    // Insert keys add a row, the last, current and shown.
    defaultAction = true;
    Editor().pgHourTableModify(1, 1, gmoInsert, defaultAction);
    EXPECT_FALSE(defaultAction);
    EXPECT_EQ(table.RowCount(), 5);
    EXPECT_EQ(table.Row(), 4);
    THourvaneActivity* added = table.RowActivity(4);
    ASSERT_TRUE(added);
    // Nobody named it: its description is empty, not a word the user never typed.
    EXPECT_EQ(added->Description(), QString());
    // To the minute: no seconds hidden behind the minutes the row shows.
    EXPECT_NEAR(added->StoredEndTime(), std::floor(Now() * 1440 + 1e-6) / 1440, 1e-9);
    EXPECT_NEAR(added->Duration(), Hour, 1e-9);
    double hours = 0;
    for (int i = 0; i < table.pgHourTableList().Count(); ++i)
        hours += table.pgHourTableList()[i]->Duration();
    EXPECT_NEAR(table.Sums().TotalHours, hours, 1e-9);

    // Header clicks select; Shift widens.
    Editor().pgHourTableButtonClick(0, 0, false);
    EXPECT_EQ(table.Selection(), (TGridRect{1, 1, table.ColCount() - 1, 4}));
    Editor().pgHourTableButtonClick(desc, 0, false);
    EXPECT_EQ(table.Selection(), (TGridRect{desc, 1, desc, 4}));
    Editor().pgHourTableButtonClick(2, 0, true);
    EXPECT_EQ(table.Selection(), (TGridRect{2, 1, desc, 4}));
    Editor().pgHourTableButtonClick(0, 2, false);
    EXPECT_EQ(table.Selection(), (TGridRect{1, 2, table.ColCount() - 1, 2}));
    Editor().pgHourTableButtonClick(0, 4, true);
    EXPECT_EQ(table.Selection(), (TGridRect{1, 2, table.ColCount() - 1, 4}));
    Editor().pgHourTableButtonClick(3, 3, true);
    EXPECT_EQ(table.Selection(), (TGridRect{1, 2, table.ColCount() - 1, 4}));

    // A read-only user's keys do nothing, not even the grid's own clearing.
    Project->SetdbID(9);
    Project->SetCloudOptions(coReadOnly);
    Show();
    defaultAction = true;
    Editor().pgHourTableModify(1, 1, gmoDelete, defaultAction);
    EXPECT_FALSE(defaultAction);
    EXPECT_EQ(Editor().AppendActivityRow(), nullptr);
    EXPECT_FALSE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(Project->Activities().Count(), 4);
}

// --- Rows stay where they are painted ---

// Where the mouse lands on Row's cell of column Col, as the table paints it now.
QPoint PaintedPlace(TActivityTable& table, int col, int row)
{
    QApplication::processEvents();
    const QRect cell = table.CellRect(col, row);
    EXPECT_FALSE(cell.isEmpty()) << "row " << row << " is in view";
    EXPECT_TRUE(table.viewport()->rect().contains(cell)) << "row " << row << " is in view";
    return cell.center();
}

// "Add" with the table holding activities that start before, after and at the same moment as
// the new one (the default hour up to now): its row is at its place in the start order at once,
// current and in view, and a refill (the window's deferred one) leaves it there, so a click on
// the Duration cell where it is painted edits the new activity and nothing else.
TEST_F(ActivityEditTest, AnAddedRowIsAtItsPlaceAtOnceAndTakesTheClickAimedAtIt)
{
    struct TCase
    {
        const char* name;
        // Start and length in minutes before and from now.
        std::vector<std::pair<double, double>> spans;
        int expectedRow;
    };
    const std::vector<TCase> cases = {
        {"before a later start", {{-180, 60}, {-7, 7}}, 2},
        {"first of a long table scrolled to its end", {}, 1},
        {"after an equal start", {{-60, 30}, {-20, 10}}, 2},
        {"the newest", {{-180, 60}, {-120, 30}}, 3},
    };
    constexpr double Minute = 1.0 / 1440;
    int number = 0;
    for (TCase c : cases) {
        SCOPED_TRACE(c.name);
        if (c.spans.empty())
            for (int i = 0; i < 40; ++i)
                c.spans.emplace_back(-50 + i, 1);
        Project = Root->Projects().Add();
        Project->SetName(QStringLiteral("Case %1").arg(++number));
        std::vector<THourvaneActivity*> others;
        for (const auto& [from, length] : c.spans)
            others.push_back(Add(Now0 + from * Minute, Now0 + (from + length) * Minute,
                                 QStringLiteral("at %1").arg(from)));
        TActivityTable& table = Show();
        Page->ProjectSelected(Project); // the page's header and buttons follow
        const int duration = Col("Duration");
        table.SetCol(duration);

        auto* add = Page->findChild<QWidget*>(QStringLiteral("btnAddActivity"));
        ASSERT_TRUE(add && add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        THourvaneActivity* added = table.RowActivity(table.Row());
        ASSERT_TRUE(added);
        ASSERT_EQ(added->Description(), QString());
        EXPECT_EQ(table.Row(), c.expectedRow);
        EXPECT_EQ(table.Selection(), (TGridRect{duration, table.Row(), duration, table.Row()}));
        const QPoint painted = PaintedPlace(table, duration, table.Row());

        // The table fills again, as the window does after a change, before the click lands.
        table.UpdateTable();
        QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, painted);
        ASSERT_EQ(table.Col(), duration);
        EXPECT_EQ(table.RowActivity(table.Row()), added);
        Type(table.Col(), table.Row(), Num(10 * Minute));
        EXPECT_NEAR(added->Duration(), 10 * Minute, 1e-7);
        for (size_t i = 0; i < others.size(); ++i)
            EXPECT_NEAR(others[i]->Duration(), c.spans[i].second * Minute, 1e-7)
                << "no other activity changed";
    }
}

// A new start moves its row into the start order once the entry is over: not while another cell
// is being edited (the edited row would slide from under the editor), and then so that a later
// refill moves nothing and a click reaches what is painted where it lands.
TEST_F(ActivityEditTest, AnEditedStartMovesItsRowOnceTheEntryIsOver)
{
    Root->SetKeepDuration(true);
    THourvaneActivity* one = Add(Day0 + 0.25, Day0 + 0.3, QStringLiteral("one"));
    THourvaneActivity* two = Add(Day0 + 0.35, Day0 + 0.4, QStringLiteral("two"));
    THourvaneActivity* three = Add(Day0 + 0.45, Day0 + 0.5, QStringLiteral("three"));
    TActivityTable& table = Show();
    const int desc = Col("Description");
    const int duration = Col("Duration");

    // One now starts after two; meanwhile the user opens three's description.
    Type(Col("StartTime"), 1, Num(0.42));
    ASSERT_NEAR(one->StartTime(), Day0 + 0.42, 1e-9);
    table.FocusCell(desc, 3, false);
    int f2 = Qt::Key_F2;
    table.KeyDown(f2, Qt::NoModifier, false);
    ASSERT_TRUE(table.EditorActive());
    QTest::qWait(250);
    EXPECT_EQ(Descriptions(table), QStringList({"one", "two", "three"}))
        << "nothing moves while an editor is open";
    table.InplaceEditor()->setText(QStringLiteral("three, typed"));
    table.SetEditText(desc, 3, QStringLiteral("three, typed"));
    QTest::keyClick(table.InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(three->Description(), QStringLiteral("three, typed"));
    EXPECT_EQ(one->Description(), QStringLiteral("one"));

    // The entry is over: the rows take the start order, the current cell stays on its activity.
    QTest::qWait(250);
    EXPECT_EQ(Descriptions(table), QStringList({"two", "one", "three, typed"}));
    EXPECT_EQ(table.RowActivity(table.Row()), three);
    const QPoint painted = PaintedPlace(table, duration, 1);
    table.UpdateTable();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, painted);
    ASSERT_EQ(table.RowActivity(table.Row()), two);
    Type(table.Col(), table.Row(), Num(Hour));
    EXPECT_NEAR(two->Duration(), Hour, 1e-7);
    EXPECT_NEAR(one->Duration(), 0.05, 1e-7);
}

// --- Paste from a spreadsheet ---

// Lines as a spreadsheet copies them (date, in, out, a blank duration, description) pasted with
// the running row current, over rows of closed invoices, with a line that does not read, and
// onto the narrow table whose out date column is hidden.
TEST_F(ActivityEditTest, PasteFromASpreadsheet)
{
    TFormatSettings dayMonthYear;
    dayMonthYear.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    dayMonthYear.DateSeparator = u'-';
    dayMonthYear.TimeSeparator = u':';
    const TScopedFormatSettings settings(dayMonthYear);
    AddInvoice(QStringLiteral("P-1"), isPaid);
    THourvaneActivity* done = Add(Day0 + 0.25, Day0 + 0.3, QStringLiteral("one"));
    THourvaneActivity* paid = Add(Day0 + 0.35, Day0 + 0.4, QStringLiteral("paid"), "P-1");
    THourvaneActivity* running = Add(Day0 + 0.5, Day0 + 0.5, QStringLiteral("running"));
    Root->SetActiveActivity(running);
    TActivityTable& table = Show();
    ASSERT_EQ(table.Row(), 3);
    table.SetSelection({1, 3, 1, 3});

    // Through the keys: the running activity is left as it was, still running; the lines past
    // it become activities with the pasted times and descriptions.
    QGuiApplication::clipboard()->setText(QStringLiteral("09-12-2025\t13:00\t14:00\t\tFirst\r\n"
                                                         "09-12-2025\t14:00\t15:30\t\tSecond\r\n"
                                                         "09-12-2025\t22:00\t01:00\t\tThird\r\n"));
    int paste = Qt::Key_V;
    table.KeyDown(paste, Qt::ControlModifier, false);
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_EQ(running->StartTime(), Day0 + 0.5);
    EXPECT_EQ(running->Description(), QStringLiteral("running"));
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, PasteReport(true, 0, 0));
    ASSERT_EQ(Project->Activities().Count(), 5);
    ASSERT_EQ(table.RowCount(), 6);
    const struct
    {
        double start, end;
        const char* description;
    } added[] = {{Day0 + 14 * Hour, Day0 + 15.5 * Hour, "Second"},
                 {Day0 + 22 * Hour, Day0 + 25 * Hour, "Third"}};
    for (int i = 0; i < 2; ++i) {
        const THourvaneActivity* a = table.RowActivity(4 + i);
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->StartTime(), added[i].start, 1e-9);
        EXPECT_NEAR(a->StoredEndTime(), added[i].end, 1e-9);
        EXPECT_EQ(a->Description(), QLatin1String(added[i].description));
        EXPECT_EQ(a->Status(), QStringLiteral("Open"));
        EXPECT_EQ(a->Modified(), msModified);
    }
    double hours = 0;
    for (int r = 1; r <= 3; ++r)
        if (table.RowActivity(r) != running)
            hours += table.RowActivity(r)->Duration();
    EXPECT_NEAR(table.Sums().TotalHours - running->Duration(), hours + 4.5 * Hour, 1e-9);

    // After a header line, over a row of a paid invoice, the running row and with a line that
    // does not read: all said in one message, nothing of them taken.
    table.SetSelection({1, 1, 1, 1});
    table.PasteText(QStringLiteral("Date\tIn\tOut\tDuration\tDescription\r\n"
                                   "09-12-2025\t06:00\t07:00\t\tEarly\r\n"
                                   "09-12-2025\t08:00\t09:00\t\tOver the paid one\r\n"
                                   "09-12-2025\t12:00\t12:30\t\tOver the running one\r\n"
                                   "31-31-2025\t08:00\t09:00\t\tNo such day\r\n"));
    EXPECT_EQ(table.RowActivity(4)->Description(), QStringLiteral("Second"));
    EXPECT_EQ(done->Description(), QStringLiteral("Early"));
    EXPECT_NEAR(done->StartTime(), Day0 + 0.25, 1e-9);
    EXPECT_NEAR(done->StoredEndTime(), Day0 + 7 * Hour, 1e-9);
    EXPECT_EQ(paid->Description(), QStringLiteral("paid"));
    EXPECT_EQ(paid->Modified(), msUnchanged);
    EXPECT_EQ(Project->Activities().Count(), 5);
    ASSERT_EQ(TMessageBox::Shown().size(), 2u);
    EXPECT_EQ(TMessageBox::Shown()[1].Text, PasteReport(true, 1, 1));

    // The narrow table hides its out date: the same lines land on the columns it shows.
    Page->resize(420, 500);
    QApplication::processEvents();
    ASSERT_LE(table.ColWidths(Col("EndDate")), 0);
    table.SetSelection({1, 1, 1, 1});
    table.PasteText(QStringLiteral("09-12-2025\t10:00\t11:15\tNarrow\r\n"));
    EXPECT_NEAR(done->StartTime(), Day0 + 10 * Hour, 1e-9);
    EXPECT_NEAR(done->StoredEndTime(), Day0 + 11.25 * Hour, 1e-9);
    EXPECT_EQ(done->Description(), QStringLiteral("Narrow"));
    EXPECT_EQ(TMessageBox::Shown().size(), 2u);
    for (const THourvaneActivity* a : Project->Activities())
        EXPECT_NE(a->Description(), QStringLiteral("New..."));
    EXPECT_EQ(TMessageBox::Unscripted(), 0);
}

// The table's own copy of whole rows pastes back over other rows: every value read as the
// table shows it, nothing left out.
TEST_F(ActivityEditTest, OwnCopyPastesBack)
{
    Root->Invoices().SetUse(true);
    Project->SetdbID(7);
    Project->SetCloudOptions(coOwner);
    THourvaneActivity* from = Add(Day0 - 2 + 0.3, Day0 - 2 + 0.45, QStringLiteral("Copied"));
    from->SetTaskName(QStringLiteral("Design"));
    from->SetPrice(75.5);
    from->SetStatusType(ptsClosed);
    THourvaneActivity* onto = Add(Day0 - 1 + 0.25, Day0 - 1 + 0.3, QStringLiteral("Pasted over"));
    TActivityTable& table = Show();
    table.SetShowInactive(true);
    Show();
    const int last = table.ColCount() - 1;
    table.SetSelection({1, 1, last, 1});
    const QString copied = table.SelectionText(false);
    table.SetSelection({1, 2, 1, 2});
    table.PasteText(copied);
    EXPECT_EQ(TMessageBox::Shown().size(), 0u) << copied.toStdString();
    EXPECT_NEAR(onto->StartTime(), from->StartTime(), 1e-6);
    EXPECT_NEAR(onto->StoredEndTime(), from->StoredEndTime(), 1e-6);
    EXPECT_EQ(onto->Description(), QStringLiteral("Copied"));
    EXPECT_EQ(onto->TaskName(), QStringLiteral("Design"));
    EXPECT_EQ(onto->StatusType(), ptsClosed);
    EXPECT_NEAR(onto->Price(), 75.5, 1e-9);
}

// --- Deleting many rows ---

TEST_F(ActivityEditTest, DeleteAllOrNothing)
{
    AddInvoice(QStringLiteral("D-1"), isDraft);
    std::vector<THourvaneActivity*> all;
    for (int i = 0; i < 8; ++i)
        all.push_back(Add(Day0 - 8 + i, Day0 - 8 + i + Hour, QStringLiteral("a%1").arg(i),
                          i == 4 ? "D-1" : ""));
    TActivityTable& table = Show();
    const int last = table.ColCount() - 1;

    // A selection holding a row whose activity left the model is refused whole.
    Project->Activities().Remove(all[7]);
    table.SetSelection({1, 6, last, 8});
    EXPECT_FALSE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(Project->Activities().Count(), 7);
    Add(Day0 - 1, Day0 - 1 + Hour, QStringLiteral("a7"));
    Show();
    const std::vector<int64_t> ids = ListedIDs();
    // No to the draft's question: nothing goes.
    table.SetSelection({1, 3, last, 6});
    TMessageBox::SetNextAnswers({TMessageBox::No});
    EXPECT_FALSE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(Project->Activities().Count(), 8);
    EXPECT_EQ(ListedIDs(), ids);
    // Yes: rows 3 to 6 go from the model, the list and the grid; the sums follow.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    EXPECT_TRUE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(Project->Activities().Count(), 4);
    EXPECT_EQ(ListedIDs(), (std::vector<int64_t>{ids[0], ids[1], ids[6], ids[7]}));
    EXPECT_EQ(table.Cells(6, 3), QStringLiteral("a6"));
    EXPECT_NEAR(table.Sums().TotalHours, 4 * Hour, 1e-9);
    EXPECT_EQ(TMessageBox::Unscripted(), 0);

    // A cloud project keeps them flagged deleted for the synchronisation; the table drops them.
    Project->SetdbID(5);
    Project->SetCloudOptions(coOwner);
    Show();
    table.SetSelection({1, 1, last, 4});
    EXPECT_TRUE(Editor().DeleteSelectedActivities());
    EXPECT_EQ(Project->Activities().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Project->Activities()[i]->Deleted());
        EXPECT_EQ(Project->Activities()[i]->Modified(), msModified);
    }
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Sums(), TActivityTableSums());
    Show();
    EXPECT_EQ(table.RowCount(), 1);
}

// --- Questions run nested loops ---

TEST_F(ActivityEditTest, NestedLoops)
{
    AddInvoice(QStringLiteral("S-1"), isSubmitted);
    THourvaneActivity* first = Add(Day0 + 0.1, Day0 + 0.2, QStringLiteral("first"), "S-1");
    Add(Day0 + 0.3, Day0 + 0.4, QStringLiteral("second"), "S-1");
    TActivityTable& table = Show();
    const int desc = Col("Description");
    const int64_t firstID = first->ID();

    // While the question is up, an activity before it is deleted and the table refilled: the
    // edit still lands on the activity it was typed for.
    Editor().OnAsk = [&](const TMessageBox::TMessage&) {
        Project->Activities().Remove(Project->Activities()[1]);
        Add(Day0 - 1, Day0 - 0.9, QStringLiteral("older"));
        table.UpdateTable();
        return TMessageBox::Yes;
    };
    Type(desc, 1, QStringLiteral("typed"));
    ASSERT_EQ(Project->Activities().Count(), 2);
    EXPECT_EQ(Project->Activities()[0]->ID(), firstID);
    EXPECT_EQ(Project->Activities()[0]->Description(), QStringLiteral("typed"));
    EXPECT_EQ(Project->Activities()[1]->Description(), QStringLiteral("older"));
    EXPECT_EQ(table.Cells(desc, 2), QStringLiteral("typed"));

    // The activity itself goes during the question: the edit is skipped.
    Editor().OnAsk = [&](const TMessageBox::TMessage&) {
        Project->Activities().Remove(Project->Activities()[0]);
        return TMessageBox::Yes;
    };
    Type(desc, 2, QStringLiteral("lost"));
    ASSERT_EQ(Project->Activities().Count(), 1);
    EXPECT_EQ(Project->Activities()[0]->Description(), QStringLiteral("older"));

    // The whole project goes during a delete's question: nothing is touched.
    Add(Day0 + 0.3, Day0 + 0.4, QStringLiteral("third"), "S-1");
    Show();
    table.SetSelection({1, 1, table.ColCount() - 1, 2});
    Editor().OnAsk = [&](const TMessageBox::TMessage&) {
        Root->Projects().RemoveProject(Project, false);
        Project = nullptr;
        return TMessageBox::Yes;
    };
    EXPECT_FALSE(Editor().DeleteSelectedActivities());

    // A refill during a delete's question: the activities go by their IDs.
    Project = Root->Projects().Add();
    Add(Day0 + 0.1, Day0 + 0.2, QStringLiteral("x"), "S-1");
    Add(Day0 + 0.3, Day0 + 0.4, QStringLiteral("y"));
    Add(Day0 + 0.5, Day0 + 0.6, QStringLiteral("z"));
    Show();
    table.SetSelection({1, 1, table.ColCount() - 1, 2});
    Editor().OnAsk = [&](const TMessageBox::TMessage&) {
        Add(Day0 - 2, Day0 - 1.9, QStringLiteral("w"));
        table.UpdateTable();
        return TMessageBox::Yes;
    };
    EXPECT_TRUE(Editor().DeleteSelectedActivities());
    QStringList left;
    for (int i = 0; i < Project->Activities().Count(); ++i)
        left << Project->Activities()[i]->Description();
    EXPECT_EQ(left, (QStringList{QStringLiteral("z"), QStringLiteral("w")}));
    EXPECT_EQ(Descriptions(table), (QStringList{QStringLiteral("w"), QStringLiteral("z")}));
}

// --- Pictures ---

TEST_F(ActivityEditTest, ScreenshotOfAnEditAndTheLockQuestion)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    AddInvoice(QStringLiteral("2025-0007"), isSubmitted);
    Root->Invoices().SetUse(true);
    const char* phrases[] = {"Landing page layout", "Checkout flow fixes", "Weekly planning",
                             "Code review", "Customer call"};
    for (int i = 0; i < 12; ++i)
        Add(Day0 - 12 + i + 0.375, Day0 - 12 + i + 0.375 + (1 + i % 3) * Hour,
            QString::fromLatin1(phrases[i % 5]), i % 4 == 1 ? "2025-0007" : "");
    TActivityTable& table = Show();
    Page->Initialize(); // the status list, as each showing of the page fills it
    Page->ProjectSelected(Project);
    QApplication::processEvents();
    const int desc = Col("Description");
    table.SetCol(desc);
    table.SetRow(10);
    table.SetSelection({desc, 10, desc, 10});
    table.SetOptions(table.Options() | goEditing);
    table.ShowEditor();
    ASSERT_TRUE(table.EditorActive());
    table.InplaceEditor()->setText(QStringLiteral("Checkout flow fixes and payment retries"));
    QApplication::processEvents();
    const TInvoiceLock lock =
        InvoiceLockRule(QStringLiteral("2025-0007"), false, false, Root->Invoices(), false);
    std::unique_ptr<QMessageBox> box = TMessageBox::MakeBox(
        Page.get(), TMessageBox::TMessage(TMessageBox::TKind::Warning, lock.Text,
                                          TMessageBox::Yes | TMessageBox::No, TMessageBox::No));
    box->show();
    QApplication::processEvents();
    for (const qreal ratio : {1.0, 2.0}) {
        const int scale = qRound(ratio);
        EXPECT_TRUE(Render(*Page, ratio)
                        .save(QStringLiteral("%1/activity-edit@%2x.png").arg(folder).arg(scale)));
        EXPECT_TRUE(
            Render(*box, ratio)
                .save(QStringLiteral("%1/activity-lock-question@%2x.png").arg(folder).arg(scale)));
    }
    box->hide();
    table.HideEditor();
}

} // namespace
