/*
 * Drives the project list widget with real and synthetic mouse and key events, and checks the rows
 * it builds, the selection, the hover button, the menu requests, the drops and the painted
 * contrast. A fixture owns a fake clock and points at the global model; tests add projects to that
 * model, build a list on it, and call FillProjects before reading rows, because the rows exist
 * only after a fill. The list answers through callbacks that the fixture records in counters and
 * vectors, so a test acts and then compares those records with the model and the rows. Header Open
 * flags take effect at the next fill when set directly. With HV_SHOT_DIR set, two tests also write
 * pictures.
 */
#include "app/pages/project/HourvaneListBox.h"
#include "TestSupport.h"
#include "controls/ControlKit.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// Row texts with headers marked, so a table of expected rows reads like the list.
QStringList Rows(const THourvaneListBox& list)
{
    QStringList rows;
    // RowHeader is null for a project row, so a group and a project of the same name stay
    // distinguishable: header "Acme" becomes "# Acme", project "Acme" stays "Acme".
    for (int row = 0; row < list.Count(); ++row)
        rows << (list.RowHeader(row) ? QStringLiteral("# ") : QString()) + list.RowText(row);
    return rows;
}

// Shared ground for the list tests: a fresh global model per test, a list built on demand, and one
// recorder for each list callback the tests care about. The recorders start at zero or empty
// because GoogleTest constructs a new fixture object for every test.
class HourvaneListBox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever model an earlier test left behind, so GetHourvane below starts from an
        // empty one. The clock goes in between the two calls, so that the new model already runs
        // on the fixed time.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        InitControlKit();
    }
    void TearDown() override
    {
        // The model goes before the clock is taken away, so its destruction still happens under
        // the fake clock. The clock pointer must be cleared because Clock is a member of this
        // fixture and dies with it.
        DestroyHourvane();
        SetClock(nullptr);
    }

    // Appends a project through the model. An empty category leaves it in the general group, and a
    // cloudRole of 0 leaves the cloud fields untouched. The list does not select or show it by
    // this call; the test fills the list for that.
    THourvaneProject* Add(const QString& name, const QString& category = QString(),
                          int32_t cloudRole = 0)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        project->SetCategory(category);
        if (cloudRole) {
            // Count already includes the new project, so ids are distinct within a test: the
            // second project added gets 102, the third 103.
            project->SetdbID(100 + Root->Projects().Count());
            project->SetCloudOptions(cloudRole);
        }
        return project;
    }

    // A list as the main window shows it, events recorded.
    THourvaneListBox& MakeList(int height = 600)
    {
        // Assigning to List destroys a list made earlier. The list keeps working on the model it
        // is given here, so a test that replaces the model must reset List first. No rows are
        // filled yet; the caller does that after setting grouping or search.
        List = std::make_unique<THourvaneListBox>(*Root);
        List->resize(300, height);
        // The callbacks capture the fixture and only record, so none of them changes the model or
        // the list while the list is still handling an event.
        List->OnChanged = [this](THourvaneListBox*) { ++Changes; };
        List->OnStartStop = [this](THourvaneListBox*, THourvaneProject* p) {
            Started.push_back(p);
        };
        List->OnPopup = [this](THourvaneListBox*, THourvaneProject* p, int x, int y) {
            Popups.push_back(p);
            PopupPoint = QPoint(x, y);
        };
        List->OnOrderChanged = [this](THourvaneListBox*) { ++OrderChanges; };
        List->OnMessage = [this](const QString& text) { Messages << text; };
        List->OnProjectDelete = [this](THourvaneListBox*, THourvaneProject* p) {
            Deleted.push_back(p);
        };
        List->show();
        return *List;
    }

    // A point at the vertical middle of a row, in viewport coordinates, with x chosen by the
    // caller to hit a zone. The row must be listed, as ItemRect is asked for it without a check.
    QPoint RowPoint(int row, int x) const
    {
        const QRect rect = List->ItemRect(row);
        return QPoint(x, rect.center().y());
    }
    // Looks the project up among the listed rows. It gives -1 when the project has no row, for
    // example under a closed header or when a search filtered it out, and tests rely on that to
    // prove a row is gone.
    int RowOf(const THourvaneProject* project) const
    {
        for (int row = 0; row < List->Count(); ++row)
            if (List->RowProject(row) == project)
                return row;
        return -1;
    }
    // Sends one move straight to the viewport, handled before the call returns. The causing button
    // is NoButton, as for any Qt move event; the held buttons tell a hover (NoButton) from a drag
    // (LeftButton).
    void Move(const QPoint& point, Qt::MouseButtons buttons)
    {
        QMouseEvent move(QEvent::MouseMove, point, List->viewport()->mapToGlobal(point),
                         Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(List->viewport(), &move);
    }
    // Project names in model order, which differs from the row order once the list groups them.
    QStringList Order() const
    {
        QStringList names;
        for (THourvaneProject* project : Root->Projects())
            names << project->Name();
        return names;
    }

    // Noon on 4 March 2025: the date serial counts days, so adding 0.5 is half a day.
    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    // Borrowed: the global model is released by DestroyHourvane, never through this pointer.
    THourvane* Root = nullptr;
    std::unique_ptr<THourvaneListBox> List;
    // Neither MakeList nor a fill resets the counters and vectors. A test that needs only the
    // effect of one step clears them or compares with a value taken before it.
    int Changes = 0;
    int OrderChanges = 0;
    std::vector<THourvaneProject*> Started;
    std::vector<THourvaneProject*> Popups;
    std::vector<THourvaneProject*> Deleted;
    // The place given with the latest popup request, overwritten by the next one.
    QPoint PopupPoint;
    QStringList Messages;
};

TEST_F(HourvaneListBox, FillGroupsKeysWhateverTheirCaseAndSelectsByRow)
{
    Add(QStringLiteral("Loose"));
    THourvaneProject* upper = Add(QStringLiteral("Upper"), QStringLiteral("Acme"));
    Add(QStringLiteral("Lower"), QStringLiteral("acme"));
    Add(QStringLiteral("Zed"), QStringLiteral("beta"));
    THourvaneProject* old = Add(QStringLiteral("Old"), QStringLiteral("Gamma"));
    old->SetArchived(true);
    THourvaneListBox& list = MakeList();

    list.FillProjects(nullptr);
    // One group for "Acme" and "acme", named by the first spelling; the archive's group still
    // has its (empty) header; the archive starts closed.
    EXPECT_EQ(Rows(list), (QStringList{"# Projects", "Loose", "# Acme", "Upper", "Lower", "# beta",
                                       "Zed", "# Gamma", "# Archived projects"}));
    // With nothing selected before, a fill picks the first listed project. Row 0 is the general
    // header, so that project sits on row 1.
    EXPECT_EQ(list.Selected(), Root->Projects()[0]);
    EXPECT_EQ(list.ItemIndex(), 1);
    // Counts projects and not rows: Loose, Upper, Lower and Zed. Old is under the closed archive
    // and does not count.
    EXPECT_EQ(list.VisibleCount(), 4);

    // After a fill that moves the selected project's row, the item index follows it.
    list.FillProjects(upper);
    // Rows run Projects, Loose, Acme, Upper, which puts Upper at index 3.
    EXPECT_EQ(list.ItemIndex(), 3);
    // Setting Open directly changes nothing on screen until the next fill. That fill then leaves
    // out Loose, so Upper moves up from row 3 to row 2 while staying selected.
    list.RowHeader(0)->Open = false;
    list.FillProjects(nullptr);
    EXPECT_EQ(list.Selected(), upper);
    EXPECT_EQ(list.ItemIndex(), RowOf(upper));
    EXPECT_EQ(list.ItemIndex(), 2);

    // A keyword search lists matches under closed headers too.
    list.SetSearchStringEx(QStringLiteral("o"));
    list.FillProjects(nullptr);
    // Groups come from the listed projects; the kept group takes the listed spelling.
    EXPECT_EQ(Rows(list), (QStringList{"# Projects", "Loose", "# acme", "Lower", "# Gamma",
                                       "# Archived projects", "Old"}));
    // The selected project was filtered out: the first listed one takes over, with an event.
    EXPECT_EQ(list.Selected(), Root->Projects()[0]);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_GE(Changes, 1);
}

// Client grouping takes its key from the client number. A number with no client in the model still
// gets its own group, captioned "(Unknown)", so such projects are not lost from the list.
TEST_F(HourvaneListBox, ClientGroupsAndRowHeights)
{
    THourvaneClient* client = Root->Clients().Add();
    client->SetNumber(QStringLiteral("000001"));
    client->SetName(QStringLiteral("Northwind"));
    Add(QStringLiteral(">"))->SetClientNumber(QStringLiteral("000001"));
    Add(QStringLiteral("Orphan"))->SetClientNumber(QStringLiteral("000009"));
    THourvaneListBox& list = MakeList();
    list.SetGrouping(lbgClients);
    list.FillProjects(nullptr);
    EXPECT_EQ(Rows(list), (QStringList{"# Projects", "# 000001 - Northwind", ">",
                                       "# 000009 - (Unknown)", "Orphan", "# Archived projects"}));
    // Row 2 is the project named ">" and is expected to be 34 pixels high; row 4, with an ordinary
    // name, is 40. Heights differ by row, which is why the tests find positions through ItemRect
    // and do not multiply a fixed height.
    EXPECT_EQ(list.RowHeight(2), 34);
    EXPECT_EQ(list.RowHeight(4), 40);
}

// One press can mean start or stop, select, open the menu or toggle a header, depending on where
// it lands and on the user's role for that project. The steps build on each other: the selection
// and button left by one are the starting point of the next.
TEST_F(HourvaneListBox, PressZonesByUserType)
{
    THourvaneProject* owner = Add(QStringLiteral("Owner"));
    THourvaneProject* readOnly = Add(QStringLiteral("Read only"), QString(), coReadOnly);
    THourvaneProject* restricted = Add(QStringLiteral("Restricted"), QString(), coRestricted);
    Add(QStringLiteral("Archived"))->SetArchived(true);
    THourvaneListBox& list = MakeList();
    list.FillProjects(nullptr);
    ASSERT_EQ(list.Selected(), owner);
    QWidget* view = list.viewport();
    // The play button spans x 16 to 48 in a row, so 32 is its middle.
    const int icon = 16 + 16; // inside the icon zone
    const int middle = 150;
    const int edge = view->width() - 10;

    // The icon zone toggles only for users shown the button; the selection stays.
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(RowOf(restricted), icon));
    EXPECT_EQ(Started, std::vector<THourvaneProject*>{restricted});
    EXPECT_EQ(list.Selected(), owner);
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(RowOf(readOnly), icon));
    // Still 1: the press on the read-only row was not reported as a start.
    EXPECT_EQ(Started.size(), 1u);
    EXPECT_EQ(list.Selected(), readOnly) << "a read-only user's press selects instead";

    // Hovering the icon zone shows the button to the same users only.
    Move(RowPoint(RowOf(readOnly), icon), Qt::NoButton);
    EXPECT_EQ(list.ButtonRow(), -1);
    Move(RowPoint(RowOf(owner), icon), Qt::NoButton);
    EXPECT_EQ(list.ButtonRow(), RowOf(owner));
    EXPECT_EQ(list.FocusedIndex(), RowOf(owner));
    Move(RowPoint(RowOf(owner), middle), Qt::NoButton);
    EXPECT_EQ(list.ButtonRow(), RowOf(owner)) << "the button stays on its row";
    // The refresher's refill keeps the button and the hover with the project, wherever it is.
    Add(QStringLiteral("A new first"))->SetCategory(QString());
    // The new project is appended and then moved to the front, which pushes the owner's row down
    // by one. A button or hover remembered by row number would now sit on the wrong project.
    Root->Projects().Move(Root->Projects().Count() - 1, 0);
    list.FillProjects(nullptr);
    EXPECT_EQ(list.ButtonRow(), RowOf(owner));
    EXPECT_EQ(list.FocusedIndex(), RowOf(owner));
    // Row 0 is a header, which has no button, so moving there takes the button off the owner's
    // row.
    Move(RowPoint(0, middle), Qt::NoButton);
    EXPECT_EQ(list.ButtonRow(), -1);

    // The right edge and the right button ask for the menu; elsewhere selects.
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(RowOf(owner), edge));
    QTest::mouseClick(view, Qt::RightButton, {}, RowPoint(RowOf(restricted), middle));
    EXPECT_EQ(Popups, (std::vector<THourvaneProject*>{owner, restricted}));
    // The popup position arrives in viewport coordinates, exactly where the press was. A receiver
    // that opens a menu on screen has to map it itself.
    EXPECT_EQ(PopupPoint, RowPoint(RowOf(restricted), middle));
    // The selection is still the one made by the read-only press: asking for a menu on another row
    // does not select it.
    EXPECT_EQ(list.Selected(), readOnly);
    const int changes = Changes;
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(RowOf(owner), middle));
    EXPECT_EQ(list.Selected(), owner);
    EXPECT_EQ(Changes, changes + 1);

    // The triangle of a header opens and closes it; the archive opens to its project.
    const int archived = list.Count() - 1;
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(archived, 8));
    EXPECT_EQ(list.RowText(list.Count() - 1), QStringLiteral("Archived"));
    QTest::mouseClick(view, Qt::LeftButton, {}, RowPoint(archived, 8));
    EXPECT_EQ(list.RowText(list.Count() - 1), QStringLiteral("Archived projects"));

    // Below the rows nothing happens.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(middle, view->height() - 2));
    EXPECT_EQ(list.Selected(), owner);
}

// HandleKey takes the key by reference and sets it to 0 once the list has used it, so the caller
// can tell whether to pass it on. A key the list does not know comes back unchanged.
TEST_F(HourvaneListBox, KeysSkipHeadersAndAreConsumed)
{
    THourvaneProject* a = Add(QStringLiteral("A"));
    THourvaneProject* b = Add(QStringLiteral("B"), QStringLiteral("Group"));
    THourvaneProject* c = Add(QStringLiteral("C"), QStringLiteral("Group"));
    THourvaneListBox& list = MakeList();
    list.FillProjects(nullptr);
    list.setFocus();
    // Rows are Projects, A, Group, B, C, Archived projects. Down from A steps over the Group
    // header to B. The second Down on C and the Up on A have no project to go to: the selection
    // stays, yet the key still counts as used.
    const struct
    {
        Qt::Key Key;
        THourvaneProject* Expected;
    } steps[] = {{Qt::Key_Down, b}, {Qt::Key_Down, c}, {Qt::Key_Down, c},
                 {Qt::Key_Home, a}, {Qt::Key_Up, a},   {Qt::Key_End, c}};
    for (const auto& step : steps) {
        int key = step.Key;
        list.HandleKey(key);
        EXPECT_EQ(key, 0);
        EXPECT_EQ(list.Selected(), step.Expected) << step.Key;
        EXPECT_EQ(list.ItemIndex(), RowOf(step.Expected));
    }
    int other = Qt::Key_A;
    list.HandleKey(other);
    EXPECT_EQ(other, Qt::Key_A);
    // The same key through the widget's own event path. The last step left C selected, so Up gives
    // B, and Shift+Delete then reports B without the list removing it from the model itself.
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(list.Selected(), b);
    QTest::keyClick(&list, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(Deleted, std::vector<THourvaneProject*>{b});
}

// Every way the selection moves (a fill, a key, a click, the window's choice, a filter dropping
// the selected project) reaches each of several listeners once, with the project's serial.
TEST_F(HourvaneListBox, EverySelectionChangeReachesEveryListener)
{
    THourvaneProject* a = Add(QStringLiteral("A"));
    THourvaneProject* b = Add(QStringLiteral("B"));
    THourvaneProject* c = Add(QStringLiteral("C"), QStringLiteral("Group"));
    THourvaneListBox& list = MakeList();
    std::vector<int64_t> first, second;
    QObject::connect(&list, &THourvaneListBox::SelectionChanged,
                     [&](int64_t serial) { first.push_back(serial); });
    QObject::connect(&list, &THourvaneListBox::SelectionChanged,
                     [&](int64_t serial) { second.push_back(serial); });
    list.FillProjects(nullptr);
    int key = Qt::Key_Down;
    list.HandleKey(key);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      RowPoint(RowOf(c), list.viewport()->width() / 2));
    list.SetSelected(a);
    list.SetSelected(a); // no change, nothing told
    list.SetSearchStringEx(QStringLiteral("C"));
    list.FillProjects(nullptr);
    // In order: the first fill selects A, Down goes to B, the click to C, SetSelected back to A,
    // and the search for "C" drops A so that C takes over. The repeated SetSelected adds no entry,
    // which makes five, the number OnChanged must count too.
    const std::vector<int64_t> expected = {a->Serial(), b->Serial(), c->Serial(), a->Serial(),
                                           c->Serial()};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(Changes, 5);
}

// After a click on a row, the arrow keys and Home and End reach the list, even when another
// control beside it had the focus; a click on a header's caption opens and closes it as its
// arrow does.
TEST_F(HourvaneListBox, AClickTakesTheKeysAndCaptionsToggleTheirHeader)
{
    THourvaneProject* first = Add(QStringLiteral("First"));
    THourvaneProject* second = Add(QStringLiteral("Second"));
    THourvaneProject* third = Add(QStringLiteral("Third"));
    THourvaneProject* old = Add(QStringLiteral("Old"));
    old->SetArchived(true);
    QWidget window;
    // The window owns the line edit as its Qt child.
    auto* find = new QLineEdit(&window);
    find->setGeometry(0, 0, 300, 20);
    // Built here and not by MakeList, because the list has to share a window with the line edit
    // for the focus to move between them.
    List = std::make_unique<THourvaneListBox>(*Root, &window);
    THourvaneListBox& list = *List;
    list.setGeometry(0, 20, 300, 500);
    window.resize(300, 520);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list.FillProjects(nullptr);
    find->setFocus();
    // Focus arrives asynchronously with the window's activation, so the test waits for it. Without
    // that the click could find the line edit not yet focused and prove nothing about taking the
    // focus away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find->hasFocus(); }, 10000));

    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(RowOf(second), 150));
    EXPECT_TRUE(list.hasFocus()) << "the click takes the keyboard";
    ASSERT_EQ(list.Selected(), second);
    const struct
    {
        Qt::Key Key;
        THourvaneProject* Selected;
    } steps[] = {{Qt::Key_Down, third},
                 {Qt::Key_Down, third},
                 {Qt::Key_Home, first},
                 {Qt::Key_Up, first},
                 {Qt::Key_End, third}};
    for (const auto& step : steps) {
        // Sent to whatever widget has the focus, not to the list, so the step fails if the click
        // did not move the keyboard there.
        QTest::keyClick(QApplication::focusWidget(), step.Key);
        EXPECT_EQ(list.Selected(), step.Selected) << step.Key;
    }
    EXPECT_TRUE(find->text().isEmpty());

    // The archive's caption, far from its arrow: open, then closed again.
    const int archive = list.Count() - 1;
    ASSERT_EQ(list.RowText(archive), QStringLiteral("Archived projects"));
    // x 120 is on the caption; the arrow was pressed at x 8 in the zone test.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(archive, 120));
    EXPECT_TRUE(list.RowHeader(archive)->Open);
    EXPECT_EQ(RowOf(old), archive + 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, RowPoint(archive, 120));
    EXPECT_FALSE(list.RowHeader(archive)->Open);
    EXPECT_EQ(RowOf(old), -1);
    EXPECT_EQ(list.Selected(), third) << "a header click selects nothing";
    // The list is a child of the local window but is held by a unique_ptr. It must go before the
    // window leaves scope, or both would delete it. Qt takes a deleted child off its parent, so
    // this order is clean.
    List.reset();
}

// Each case rebuilds the model, drops one project on one target, and compares the model's order,
// categories and archive flags. Target rows are found by text, so the cases do not depend on row
// numbers.
TEST_F(HourvaneListBox, DropsRegroupReorderAndArchive)
{
    struct Case
    {
        const char* Name;
        THourvaneListBoxGrouping Grouping;
        THourvaneSortMode Sort;
        const char* Dragged;
        const char* Target; // a project, "#Header", or "" for below the rows
        QStringList Order;
        QStringList Categories; // in project order
        QStringList Archived;
        bool Message;
    };
    // The two lists run in parallel: A1 has "A", B1 "B", A2 "a", B2 "B", X none. "A" and "a" form
    // one group, so A1 and A2 are neighbours in the list although B1 lies between them in the
    // model.
    const QStringList start{"A1", "B1", "A2", "B2", "X"};
    const QStringList startCategories{"A", "B", "a", "B", ""};
    // Categories follow the expected order, not the starting one. Dropping A2 on A1 gives A2, A1,
    // B1, B2, X and so categories "a", "A", "B", "B" and none: a move within a group leaves each
    // project's own spelling alone. Dropping A1 on B2 does the opposite: the category becomes "B"
    // and the model order stays.
    const Case cases[] = {
        {"onto another group's project: joins it, keeps its place",
         lbgCategory,
         smNone,
         "A1",
         "B2",
         start,
         {"B", "B", "a", "B", ""},
         {},
         false},
        {"onto a project of its group, keys differing in case: reorders",
         lbgCategory,
         smNone,
         "A2",
         "A1",
         {"A2", "A1", "B1", "B2", "X"},
         {"a", "A", "B", "B", ""},
         {},
         false},
        {"the same while sorted: refused",
         lbgCategory,
         smName,
         "A2",
         "A1",
         start,
         startCategories,
         {},
         true},
        {"onto its own group's header in another case: to the group's first place",
         lbgCategory,
         smNone,
         "A2",
         "#A",
         {"A2", "A1", "B1", "B2", "X"},
         {"a", "A", "B", "B", ""},
         {},
         false},
        {"onto another header: takes its key",
         lbgCategory,
         smNone,
         "X",
         "#B",
         start,
         {"A", "B", "a", "B", "B"},
         {},
         false},
        {"onto the general header: leaves its group",
         lbgCategory,
         smNone,
         "B2",
         "#Projects",
         start,
         {"A", "B", "a", "", ""},
         {},
         false},
        {"onto the archive's header",
         lbgCategory,
         smNone,
         "B1",
         "#Archived projects",
         start,
         startCategories,
         {"B1"},
         false},
        {"below the last row", lbgCategory, smNone, "X", "", start, startCategories, {"X"}, false},
        {"ungrouped onto the general header: to the first place",
         lbgNone,
         smNone,
         "B2",
         "#Projects",
         {"B2", "A1", "B1", "A2", "X"},
         {"B", "A", "B", "a", ""},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh model for each case, so that one drop does not feed the next. The previous list
        // is already gone by then, reset at the end of the loop body, because it works on the
        // model destroyed here.
        DestroyHourvane();
        Root = GetHourvane();
        Root->SetSortMode(c.Sort);
        for (int i = 0; i < start.size(); ++i)
            Add(start[i], startCategories[i]);
        THourvaneListBox& list = MakeList(1000);
        list.SetGrouping(c.Grouping);
        list.FillProjects(nullptr);
        THourvaneProject* dragged = Root->Projects().GetByName(QString::fromLatin1(c.Dragged));
        const QString target = QString::fromLatin1(c.Target);
        // The starting value is 4 pixels above the bottom of a 1000 pixel list, well below the few
        // rows. An empty target matches no row and keeps this point; any other target replaces it.
        QPoint point(150, list.viewport()->height() - 4);
        for (int row = 0; row < list.Count(); ++row) {
            const bool header = list.RowHeader(row) != nullptr;
            if ((header && QStringLiteral("#") + list.RowText(row) == target) ||
                (!header && list.RowText(row) == target))
                point = RowPoint(row, 150);
        }
        // The recorders live through the whole test, so they are cleared after the setup to count
        // only what the drop reports.
        OrderChanges = 0;
        Messages.clear();
        // Calls the drop directly, without a mouse gesture; the gesture has its own test.
        list.DragDrop(dragged, point);
        EXPECT_EQ(Order(), c.Order);
        QStringList categories;
        QStringList archived;
        for (THourvaneProject* project : Root->Projects()) {
            categories << project->Category();
            if (project->Archived())
                archived << project->Name();
        }
        EXPECT_EQ(categories, c.Categories);
        EXPECT_EQ(archived, c.Archived);
        EXPECT_EQ(Messages.size(), c.Message ? 1 : 0);
        if (c.Message) {
            EXPECT_EQ(Messages.value(0), QStringLiteral("Cannot rearange projects when sorted."));
        }
        // One report when order, categories or archive changed, however many of them did, and none
        // for the refused drop in the sorted list, the one case that changes nothing.
        EXPECT_EQ(OrderChanges,
                  c.Order != start || c.Categories != startCategories || !c.Archived.isEmpty() ? 1
                                                                                               : 0);
        List.reset();
    }
}

// The list refills itself as the model changes; a drop that changes the model in two steps
// (out of the archive, then into the header's group) still reads the header it was dropped on.
TEST_F(HourvaneListBox, ADropOutOfTheArchiveOntoAGroupHeader)
{
    Add(QStringLiteral("Alpha"), QStringLiteral("A"));
    Add(QStringLiteral("Beta"), QStringLiteral("B"));
    THourvaneProject* old = Add(QStringLiteral("Old"));
    old->SetArchived(true);
    THourvaneListBox& list = MakeList(1000);
    list.FillProjects(nullptr);
    int header = -1;
    for (int row = 0; row < list.Count(); ++row)
        if (list.RowHeader(row) && list.RowText(row) == QStringLiteral("B"))
            header = row;
    ASSERT_GE(header, 0);
    // The B header is on row 3. Taking Old out of the archive first puts it in the general group
    // on row 1 and pushes that header to row 4, leaving Alpha of group A on row 3. The drop
    // therefore has to settle its target before the first change.
    list.DragDrop(old, RowPoint(header, 150));
    EXPECT_FALSE(old->Archived());
    EXPECT_EQ(old->Category(), QStringLiteral("B"));
    EXPECT_EQ(Rows(list), (QStringList{"# Projects", "# A", "Alpha", "# B", "Beta", "Old",
                                       "# Archived projects"}));
    // Both model changes belong to one drop and are reported once.
    EXPECT_EQ(OrderChanges, 1);
}

// The whole gesture through the viewport: press, move, release. Press and release are built by
// hand because a QTest click would release at the pressed point, before any move.
TEST_F(HourvaneListBox, DragWithTheMouseMovesThePressedProject)
{
    THourvaneProject* first = Add(QStringLiteral("First"));
    Add(QStringLiteral("Second"));
    THourvaneProject* third = Add(QStringLiteral("Third"));
    THourvaneListBox& list = MakeList();
    list.FillProjects(nullptr);
    ASSERT_EQ(list.Selected(), first);
    // Whatever was selected before, the project whose row was pressed is the one that moves.
    const QPoint from = RowPoint(RowOf(third), 150);
    const QPoint to = RowPoint(RowOf(first), 150);
    QMouseEvent press(QEvent::MouseButtonPress, from, list.viewport()->mapToGlobal(from),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &press);
    // The first move leaves the pressed point by 20 pixels with the button held, so the gesture
    // becomes a drag and not a click; the second reaches the target row.
    Move(from + QPoint(0, 20), Qt::LeftButton);
    Move(to, Qt::LeftButton);
    QMouseEvent release(QEvent::MouseButtonRelease, to, list.viewport()->mapToGlobal(to),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &release);
    EXPECT_EQ(Order(), (QStringList{"Third", "First", "Second"}));
    EXPECT_EQ(OrderChanges, 1);
    // A finished drag leaves no project behind, so a later plain move cannot continue it.
    EXPECT_EQ(list.DragProject(), nullptr);
}

// The colour of logical pixel (x, y) of a grabbed picture.
TColor PixelAt(const QImage& image, int x, int y)
{
    // A grabbed image has physical pixels, so logical coordinates are scaled: at ratio 2, logical
    // (12, 2) is read at (24, 4).
    const qreal ratio = image.devicePixelRatio();
    return QRgbToColor(image.pixel(qRound(x * ratio), qRound(y * ratio)));
}

// The strongest contrast any pixel of a logical rectangle of a grabbed picture has with
// background: the core of the strokes drawn there, 0 where nothing was drawn.
double InkContrast(const QImage& image, const QRect& area, TColor background)
{
    const qreal ratio = image.devicePixelRatio();
    double best = 0;
    // QRect's bottom and right are inclusive, hence the + 1 before scaling. At ratio 2, logical
    // rows 5 to 21 cover physical rows 10 to 43; without it the last logical row would be cut off.
    for (int y = qRound(area.top() * ratio); y < qRound((area.bottom() + 1) * ratio); ++y)
        for (int x = qRound(area.left() * ratio); x < qRound((area.right() + 1) * ratio); ++x) {
            const TColor pixel = QRgbToColor(image.pixel(x, y));
            // Antialiased edges blend into the background and score low, so the maximum finds the
            // solid core of a stroke. Background pixels are skipped, so an area with nothing drawn
            // gives 0 and fails any threshold.
            if (pixel != background)
                best = std::max(best, ContrastRatio(pixel, background));
        }
    return best;
}

// Every row state as the list paints it (plain, odd, hovered, selected, running, archived and
// their mixes, with the play button out), measured on the grabbed pixels: names and times
// reach 4.5:1 on their row, the play glyph 3:1 on the project's colour.
TEST_F(HourvaneListBox, EveryRowStateReads)
{
    THourvaneProject* website = Add(QStringLiteral("Website"));
    THourvaneProject* books = Add(QStringLiteral("Bookkeeping"));
    THourvaneProject* running = Add(QStringLiteral("Support"));
    THourvaneProject* pale = Add(QStringLiteral("Pale"));
    THourvaneProject* archived = Add(QStringLiteral("Old portal"));
    running->SetActive(true);
    pale->SetColor(0xC0FFFF); // a pale yellow: white on it would vanish
    archived->SetArchived(true);
    THourvaneListBox& list = MakeList(400);
    list.FillProjects(nullptr);
    // The archive starts closed. Opening it and filling again gives the archived project a row,
    // which the loop needs for every project.
    list.RowHeader(list.Count() - 1)->Open = true;
    list.FillProjects(nullptr);
    const std::vector<THourvaneProject*> projects = {website, books, running, pale, archived};
    for (THourvaneProject* project : projects)
        ASSERT_GE(RowOf(project), 0) << project->Name().toStdString();

    // Five selected by five hovered by two x positions makes 50 states, and each one measures all
    // five rows. x 30 comes first and brings the button out; moving on to 150 in the same row
    // keeps it there.
    for (THourvaneProject* selected : projects)
        for (THourvaneProject* hovered : projects)
            for (const int x : {30, 150}) { // over the icon (play button) and over the text
                list.SetSelected(selected);
                Move(RowPoint(RowOf(hovered), x), Qt::NoButton);
                const QImage image = list.grab().toImage();
                // One state for a look: the running project selected and hovered (olive).
                if (selected == running && hovered == running && x == 30) {
                    if (const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
                        !folder.isEmpty()) {
                        QDir().mkpath(folder);
                        image.save(QStringLiteral("%1/project-list-states@%2x.png")
                                       .arg(folder)
                                       .arg(qRound(list.devicePixelRatioF())));
                    }
                }
                for (THourvaneProject* project : projects) {
                    const QRect rect = list.ItemRect(RowOf(project));
                    // Sampled left of the button, which starts at 16, and above the name, which is
                    // measured from 5 down, so the pixel shows the row's own colour in its current
                    // state.
                    const TColor background = PixelAt(image, rect.left() + 12, rect.top() + 2);
                    const std::string where = project->Name().toStdString() + " with " +
                                              selected->Name().toStdString() + " selected, " +
                                              hovered->Name().toStdString() + " hovered at " +
                                              std::to_string(x);
                    // Starts past the button's right end at 48 and stops 36 pixels short of the
                    // right edge, so that neither the glyph nor anything drawn at the edge is
                    // taken for text.
                    const int textLeft = rect.left() + 54;
                    const int textRight = rect.right() - 36;
                    EXPECT_GE(InkContrast(image,
                                          QRect(QPoint(textLeft, rect.top() + 5),
                                                QPoint(textRight, rect.top() + 21)),
                                          background),
                              4.5)
                        << where << ": name";
                    EXPECT_GE(InkContrast(image,
                                          QRect(QPoint(textLeft, rect.top() + 23),
                                                QPoint(textRight, rect.bottom())),
                                          background),
                              4.5)
                        << where << ": time";
                    // Checked only on the row that has the button. The glyph is compared with the
                    // project's colour and not the row's, since that colour is what lies behind
                    // it.
                    if (list.ButtonRow() == RowOf(project)) {
                        const QRect button(rect.left() + 16, rect.top() + 4, 32, 32);
                        // Trimming 4 pixels on each side leaves the inner 24 by 24, so row pixels
                        // around the button's border do not count as ink.
                        EXPECT_GE(
                            InkContrast(image, button.adjusted(4, 4, -4, -4), project->GetColor()),
                            3.0)
                            << where << ": play glyph";
                    }
                }
            }
}

// The list as a person sees it: with HV_SHOT_DIR set the picture is written there.
TEST_F(HourvaneListBox, Picture)
{
    // Chosen to show the hard cases together: names too long for the column, projects without a
    // category, and "Personal" beside "personal", which share one group.
    const char* names[][2] = {
        {"Website relaunch", "Clients"},
        {"Quarterly bookkeeping and the annual statement for the tax office", "Clients"},
        {"Support hotline", "Clients"},
        {"Mobile app", "Development"},
        {"Hourvane itself", "Development"},
        {"Research: a very long project name that cannot fit into the navigation column",
         "Development"},
        {"Holiday planning", ""},
        {"Reading", ""},
        {"Conference talk", "Personal"},
        {"Garden", "personal"},
    };
    for (const auto& entry : names)
        Add(QString::fromUtf8(entry[0]), QString::fromUtf8(entry[1]));
    Add(QStringLiteral("Old customer portal"), QStringLiteral("Clients"))->SetArchived(true);
    // The second project, one with a very long name, runs, so the picture shows a running row with
    // a name that has to be cut or fitted.
    THourvaneProject* running = Root->Projects()[1];
    running->SetActive(true);
    Root->Projects()[4]->SetDescription(QStringLiteral("!Needs review"));
    THourvaneListBox& list = MakeList(640);
    list.resize(290, 640);
    // Selects "Mobile app" with the fill. The second fill below, with nullptr, keeps that
    // selection and only applies the opened archive.
    list.FillProjects(Root->Projects()[3]);
    list.RowHeader(list.Count() - 1)->Open = true;
    list.FillProjects(nullptr);
    Move(RowPoint(RowOf(running), 30), Qt::NoButton);
    const QImage image = list.grab().toImage();
    // Only proves that the list could be painted; how it looks is left to whoever opens the
    // picture.
    EXPECT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        // The file name carries the rounded pixel ratio, so runs at ratio 1 and 2 write separate
        // files, while 1.5 rounds to 2 and shares the name with a run at 2.
        image.save(QStringLiteral("%1/project-list@%2x.png")
                       .arg(folder)
                       .arg(qRound(list.devicePixelRatioF())));
    }
}

} // namespace
