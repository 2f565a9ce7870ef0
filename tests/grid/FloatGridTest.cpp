/*
 * Drives the grid widget through its public interface and through Qt events, then checks cell
 * geometry, scrolling, context menu commands, key handling and column resizing. The larger tests
 * fill an eight-column table from one shared helper, so their expected texts and sizes follow from
 * the formulas in that helper. Two small subclasses override protected hooks, one to answer the
 * row count prompt and one to record keys and focus loss. Tests that depend on layout or focus
 * show the widget and run the event loop before they measure or send anything.
 */
#include "grid/FloatGrid.h"
#include "TestSupport.h"
#include "platform/DateTimeSerial.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

// The activity-table shape: one fixed row, names per column, typical codes.
void FillActivityGrid(TFloatGrid& grid, int rows, const TGridStrings& tasks)
{
    grid.SetColCount(8);
    grid.SetFormats({Q("f"), Q("$"), Q("lookuplist string"), Q("&DateTime"), Q("&Duration"),
                     Q(".\xe2\x82\xac 0.00"), Q("b"), Q("[Open,Closed]")});
    // The list goes in by address. Both callers declare it before the grid, so it is destroyed
    // after the grid and outlives any use of the pointer.
    grid.SetFormatStrings(2, &tasks);
    grid.SetFormatType(ftColumn);
    // The value setters in the loop address columns by these names, so the names must be in place
    // first. They differ from the headers only in column 0, whose header is blank.
    grid.SetValueNames({Q("Nr"), Q("Description"), Q("Task"), Q("Start"), Q("Duration"), Q("Price"),
                        Q("Billable"), Q("Status")});
    grid.SetColumnHeaders({Q(""), Q("Description"), Q("Task"), Q("Start"), Q("Duration"),
                           Q("Price"), Q("Billable"), Q("Status")});
    grid.SetColWidths(0, 28);
    grid.SetColWidths(1, 190);
    grid.SetColWidths(2, 110);
    grid.SetColWidths(3, 120);
    grid.SetColWidths(4, 70);
    grid.SetColWidths(5, 80);
    grid.SetColWidths(6, 60);
    grid.SetColWidths(7, 70);
    // Row 0 holds the headers, so the data occupies rows 1 to rows and the grid needs one row more
    // than the caller asks for.
    grid.SetRowCount(rows + 1);
    grid.InitializeGrid();
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(0, r, QString::number(r));
        grid.SetValueAsString(Q("Description"), r,
                              r % 3 == 0 ? Q("Reviewing the quarterly report with the client and "
                                             "writing down every open question for next week")
                                         : Q("Design meeting"));
        grid.SetValueAsString(Q("Task"), r, tasks.Items[r % tasks.Count()]);
        // The remainders keep the date and time valid for any row number: days run from 1 to 28
        // and hours from 8 to 16. Row 30 gets 3 March at 11:15.
        grid.SetValueAsDateTime(Q("Start"), r,
                                EncodeDate(2024, 3, 1 + r % 28) + EncodeTime(8 + r % 9, 15, 0, 0));
        // Durations are fractions of a day, hence the division by 24. Row 3 gets 3.5 hours.
        grid.SetValueAsDouble(Q("Duration"), r, (r % 7 + 0.5) / 24.0);
        grid.SetValueAsDouble(Q("Price"), r, 85.0 * (r % 5 + 1));
        grid.SetValueAsBool(Q("Billable"), r, r % 2 == 0);
        grid.SetValueAsInteger(Q("Status"), r, r % 4 == 0 ? 1 : 0);
    }
    // Filling goes through the same setters as other changes, so the changed flag is cleared once
    // the last value is in.
    grid.SetIsChanged(false);
}

TGridStrings Tasks()
{
    TGridStrings tasks;
    for (const char* t : {"Design", "Development", "Support", "Project management and planning"})
        tasks.Add(Q(t));
    return tasks;
}

} // namespace

TEST(FloatGrid, RendersAsATable)
{
    const TGridStrings tasks = Tasks();
    TFloatGrid grid;
    FillActivityGrid(grid, 300, tasks);
    grid.resize(760, 420);
    grid.FocusCell(1, 3, false);
    grid.FocusCell(3, 5, true);
    grid.show();
    QApplication::processEvents();
    const QImage image = grid.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The picture is written to disk only when this variable names a folder. The pixel ratio in
    // the file name keeps shots taken at different scales apart.
    const QString folder = qEnvironmentVariable("HV_GRID_SHOTS");
    if (!folder.isEmpty())
        image.save(folder + QStringLiteral("/grid-%1.png").arg(image.devicePixelRatio()));

    // Cells land where CellRect says and the header row is shown.
    const QRect price = grid.CellRect(5, 2);
    // Stops the test here if the cell is not visible, since the centre of an empty rectangle would
    // make the next check meaningless.
    ASSERT_FALSE(price.isEmpty());
    EXPECT_EQ(grid.MouseToCell(price.center()), (TGridCoord{5, 2}));
    EXPECT_GT(grid.VisibleRowCount(), 10);
    EXPECT_TRUE(grid.verticalScrollBar()->isEnabled());
    // Row 2 was given 85.0 * (2 % 5 + 1) = 255, which the column's format turns into a euro sign
    // and two decimals.
    EXPECT_EQ(grid.FormatCellText(5, 2, true), Q("\xe2\x82\xac 255.00"));
}

TEST(FloatGrid, ScrollsByWholeRowsAndKeepsTheCurrentRowInView)
{
    const TGridStrings tasks = Tasks();
    TFloatGrid grid;
    FillActivityGrid(grid, 1000, tasks);
    grid.resize(700, 300);
    grid.show();
    QApplication::processEvents();
    grid.SetRow(500);
    EXPECT_FALSE(grid.CellRect(1, 500).isEmpty());
    // The scroll bar counts rows past the fixed ones, not pixels. With one fixed row, the value 10
    // set below therefore puts row 11 on top.
    EXPECT_EQ(grid.FixedRows() + grid.verticalScrollBar()->value(), grid.TopRow());
    int topLeftChanges = 0;
    // Attached only after the jump to row 500, so the counter sees just the scroll bar move.
    grid.OnTopLeftChanged = [&](TStringGridEx*) { ++topLeftChanges; };
    grid.verticalScrollBar()->setValue(10);
    EXPECT_EQ(grid.TopRow(), 11);
    EXPECT_EQ(topLeftChanges, 1);
    // 1000 data rows plus the header, at 18 + 1 pixels per row, make 19019.
    EXPECT_EQ(grid.TotalHeight(), int64_t(1001) * (18 + 1));
}

TEST(FloatGrid, InactiveScrollBarsShowDisabledOnRequest)
{
    TFloatGrid grid;
    grid.SetRowCount(3);
    grid.resize(600, 300);
    grid.show();
    QApplication::processEvents();
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    grid.SetDisableInactiveScrollbars(true);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_FALSE(grid.horizontalScrollBar()->isEnabled());
}

namespace {

class TPromptGrid : public TFloatGrid
{
public:
    bool answerOk = true;
    int answer = 0;
    int asked = 0;

protected:
    // Takes the place of asking the user. On a refusal it hands back the proposed count together
    // with false, so the caller has to look at the return value and not only at the result.
    bool PromptRowCount(int proposed, int, int& result) override
    {
        ++asked;
        result = answerOk ? answer : proposed;
        return answerOk;
    }
};

// Lists object names and not captions, so the expectations do not depend on the displayed wording.
// Separators become a dash, which lets a test check grouping and order as well.
QStringList MenuNames(QMenu* menu)
{
    QStringList names;
    for (QAction* a : menu->actions())
        names.append(a->isSeparator() ? Q("-") : a->objectName());
    return names;
}

} // namespace

TEST(FloatGrid, ContextMenuOffersRowCommandsWhenAllowed)
{
    TPromptGrid grid;
    grid.SetFormatType(ftColumn);
    grid.InitializeGrid();
    EXPECT_EQ(MenuNames(grid.GridPopupMenu()),
              (QStringList{Q("import"), Q("export"), Q("-"), Q("copytoclipboard"),
                           Q("copyalltoclipboard"), Q("copytoclipboardaspicture"),
                           Q("cuttoclipboard"), Q("PasteFromClipboard")}));
    // The row commands need both switches: permission to add and delete rows, and enabled cells.
    // The menu is requested again after each change because its content follows the current state.
    grid.SetMayAddDelRows(true);
    EXPECT_TRUE(MenuNames(grid.GridPopupMenu()).contains(Q("addmultiplerow")));
    grid.SetCellsEnabled(false);
    EXPECT_FALSE(MenuNames(grid.GridPopupMenu()).contains(Q("addmultiplerow")));
    grid.SetCellsEnabled(true);

    grid.answer = 3;
    // The answer 3 leads to four rows with the last one, row 3, current. The refused prompt that
    // follows must leave the count at four.
    grid.GridPopupMenuAction(Q("addmultiplerow"));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    grid.answerOk = false;
    grid.GridPopupMenuAction(Q("addmultiplerow"));
    EXPECT_EQ(grid.RowCount(), 4);
    grid.GridPopupMenuAction(Q("deleterow"));
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Row(), 2);
    grid.GridPopupMenuAction(Q("addrow"));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
}

namespace {

class TKeyGrid : public TFloatGrid
{
public:
    std::vector<int> keys;
    QString chars;
    int exits = 0;

protected:
    // Keypad keys are stored negated so one list can tell them from the main keys. The key is
    // recorded before it may be zeroed, so a swallowed key still appears in the list. Zeroing
    // works because the key is passed by reference.
    void KeyDown(int& key, Qt::KeyboardModifiers shift, bool keypad) override
    {
        keys.push_back(keypad ? -key : key);
        if (key == Qt::Key_F9)
            key = 0; // swallowed: no character step
        TFloatGrid::KeyDown(key, shift, keypad);
    }
    void KeyPress(QChar& key) override { chars += key; }
    void DoExit() override { ++exits; }
};

} // namespace

TEST(FloatGrid, KeysReachBothStepsAndTabMovesBetweenCells)
{
    QWidget window;
    // The layout is installed on the window, so both widgets added to it become the window's
    // children and are deleted with it.
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new TKeyGrid;
    auto* other = new QLineEdit;
    layout->addWidget(grid);
    layout->addWidget(other);
    grid->SetOptions(grid->Options() | goTabs);
    grid->SetMayEdit(false); // a digit would open the editor, which then takes the character
    window.show();
    grid->setFocus();
    QApplication::processEvents();

    QKeyEvent five(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, Q("5"));
    QApplication::sendEvent(grid, &five);
    // The event carries a text although F9 normally has none. If swallowing failed, the x would
    // turn up in the recorded characters.
    QKeyEvent swallowed(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, Q("x"));
    QApplication::sendEvent(grid, &swallowed);
    EXPECT_EQ(grid->keys, (std::vector<int>{-Qt::Key_5, Qt::Key_F9}));
    EXPECT_EQ(grid->chars, Q("5"));

    const int col = grid->Col();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, Q("\t"));
    QApplication::sendEvent(grid, &tab);
    EXPECT_EQ(grid->Col(), col + 1);

    // The grid must hold the focus up to this point, as losing it to the line edit is what
    // triggers the single exit.
    other->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(grid->exits, 1);
}

TEST(FloatGrid, ColumnSizingReportsTheColumn)
{
    TFloatGrid grid;
    grid.resize(500, 200);
    grid.show();
    QApplication::processEvents();
    int sized = -1;
    grid.OnColumnSized = [&](TStringGridEx*, int index) { sized = index; };
    const QRect header = grid.CellRect(1, 0);
    // QRect::right() is the last pixel inside the cell, so one more lands on the dividing line
    // where a resize drag starts.
    const QPoint border(header.right() + 1, header.center().y());
    QMouseEvent press(QEvent::MouseButtonPress, border, grid.viewport()->mapToGlobal(border),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &press);
    const QPoint moved = border + QPoint(30, 0);
    // A move event names no button of its own but lists the left one as held, which is how Qt
    // reports a drag.
    QMouseEvent move(QEvent::MouseMove, moved, grid.viewport()->mapToGlobal(moved), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QMouseEvent release(QEvent::MouseButtonRelease, moved, grid.viewport()->mapToGlobal(moved),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &release);
    EXPECT_EQ(sized, 1);
    // The column was 64 wide and the pointer travelled 30 pixels, giving 94.
    EXPECT_EQ(grid.ColWidths(1), 64 + 30);
}
