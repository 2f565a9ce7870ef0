#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QString Q(const char* s)
{
    return QString::fromUtf8(s);
}

// Counts what the exchange keys reach.
class TExchangeGrid : public TFloatGrid
{
public:
    int copies = 0;
    int pastes = 0;
    void CopyToClipboard(bool) override { ++copies; }
    void PasteFromClipboard() override { ++pastes; }
};

struct TFixture
{
    TExchangeGrid grid;
    int changed = 0;
    int ranges = 0;
    TFixture()
    {
        grid.SetColCount(6);
        grid.SetFormats(
            {Q("f"), Q("$"), Q("0.00"), Q("b"), Q("[Default,Read Only,Hide]"), Q("r0.00")});
        grid.SetRowCount(5);
        grid.InitializeGrid();
        for (int r = 1; r < 5; ++r) {
            grid.SetCells(1, r, Q("text"));
            grid.SetCell(2, r, r);
            grid.SetCell(5, r, 7);
        }
        grid.SetIsChanged(false);
        grid.resize(600, 200);
        grid.show();
        grid.setFocus();
        QApplication::processEvents();
        grid.OnChanged = [this](TFloatGridModel*) { ++changed; };
        grid.OnChangedRange = [this](TFloatGridModel*, const TGridRect&, TFloatGridChangedState,
                                     bool&) { ++ranges; };
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
        QApplication::sendEvent(target, &e);
    }
};

} // namespace

TEST(FloatGridInput, TypingOpensTheEditorAndEnterStoresOnce)
{
    TFixture f;
    f.grid.FocusCell(2, 1, false);
    f.Key(Qt::Key_5, Qt::NoModifier, Q("5"));
    ASSERT_TRUE(f.grid.EditorActive());
    EXPECT_EQ(f.grid.InplaceEditor()->text(), Q("5"));
    f.grid.OnChangedRange = nullptr;
    f.Key(Qt::Key_Return, Qt::NoModifier, Q("\r"));
    EXPECT_FALSE(f.grid.EditorActive());
    EXPECT_DOUBLE_EQ(f.grid.GetCell(2, 1), 5);
    EXPECT_EQ(f.grid.Row(), 2);
    EXPECT_EQ(f.changed, 1);
}

TEST(FloatGridInput, KeyMap)
{
    TFixture f;
    // Keypad + on a choice list steps; at the last item it stops.
    f.grid.FocusCell(4, 1, false);
    for (int i = 0; i < 4; ++i)
        f.Key(Qt::Key_Plus, Qt::KeypadModifier, Q("+"));
    EXPECT_EQ(f.grid.GetCellInteger(4, 1), 2);
    f.Key(Qt::Key_Minus, Qt::KeypadModifier, Q("-"));
    f.Key(Qt::Key_Minus, Qt::KeypadModifier, Q("-"));
    f.Key(Qt::Key_Minus, Qt::KeypadModifier, Q("-"));
    EXPECT_EQ(f.grid.GetCellInteger(4, 1), 0);

    // Space toggles a check box; keypad + on a number needs Ctrl and steps the whole column
    // part of the selection, reported once.
    f.grid.FocusCell(3, 2, false);
    f.Key(Qt::Key_Space, Qt::NoModifier, Q(" "));
    EXPECT_TRUE(f.grid.GetCellBool(3, 2));
    f.grid.FocusCell(2, 1, false);
    f.grid.FocusCell(2, 3, true);
    f.Key(Qt::Key_Plus, Qt::KeypadModifier, Q("+"));
    EXPECT_DOUBLE_EQ(f.grid.GetCell(2, 1), 1);
    f.ranges = 0;
    f.Key(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier, Q("+"));
    EXPECT_DOUBLE_EQ(f.grid.GetCell(2, 1), 2);
    EXPECT_DOUBLE_EQ(f.grid.GetCell(2, 3), 4);
    EXPECT_EQ(f.ranges, 1);

    // Clipboard keys reach their operations.
    f.Key(Qt::Key_C, Qt::ControlModifier, Q("\x03"));
    f.Key(Qt::Key_Insert, Qt::ControlModifier);
    f.Key(Qt::Key_V, Qt::ControlModifier, Q("\x16"));
    f.Key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(f.grid.copies, 2);
    EXPECT_EQ(f.grid.pastes, 2);

    // Delete with a handler that says no does nothing; otherwise only changeable cells clear.
    f.grid.OnModify = [](TFloatGrid*, int, int, TGridModifyOption option, bool& def) {
        def = option != gmoDelete;
    };
    f.grid.SetSelection({1, 1, 5, 1});
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.grid.Cells(1, 1), Q("text"));
    f.grid.OnModify = nullptr;
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.grid.Cells(1, 1), QString());
    EXPECT_DOUBLE_EQ(f.grid.GetCell(5, 1), 7); // read-only stays

    // F2 on a text cell opens the editor; Escape gives the cell its text back.
    f.grid.SetCells(1, 2, Q("before"));
    f.grid.FocusCell(1, 2, false);
    f.Key(Qt::Key_F2);
    ASSERT_TRUE(f.grid.EditorActive());
    f.grid.InplaceEditor()->setText(Q("after"));
    f.grid.SetEditText(1, 2, Q("after"));
    f.Key(Qt::Key_Escape, Qt::NoModifier, Q("\x1b"));
    EXPECT_FALSE(f.grid.EditorActive());
    EXPECT_EQ(f.grid.Cells(1, 2), Q("before"));
}

TEST(FloatGridInput, PopUpAcceptsByTypingAndTabAndWritesNothingOnEscapeOrFocusLoss)
{
    TFixture f;
    f.grid.FocusCell(4, 1, false);
    f.grid.ActivateCell(false);
    TFloatGridPopup* popup = f.grid.GridPopup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->DataType, 1);
    EXPECT_EQ(popup->ListBox()->count(), 3);
    // Typing in the list selects; Tab accepts and moves on.
    QKeyEvent h(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, Q("H"));
    QApplication::sendEvent(popup->ListBox(), &h);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, Q("\t"));
    QApplication::sendEvent(popup->Editor(), &tab);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.grid.GetCellInteger(4, 1), 2);

    f.grid.FocusCell(4, 2, false);
    f.grid.ActivateCell(false);
    popup->ListBox()->setCurrentRow(2);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, Q("\x1b"));
    QApplication::sendEvent(popup->ListBox(), &esc);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.grid.GetCellInteger(4, 2), 0);

    f.grid.ActivateCell(false);
    popup->ListBox()->setCurrentRow(2);
    popup->hide(); // a click elsewhere
    EXPECT_EQ(f.grid.GetCellInteger(4, 2), 0);
}

TEST(FloatGridInput, DateTimeEditorCommitsOnlyUserEdits)
{
    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetFormats({Q("f"), Q("&Duration"), Q("&DateTime")});
    grid.SetRowCount(3);
    grid.InitializeGrid();
    grid.SetCell(1, 1, 100.0 / 24);
    grid.SetCell(2, 1, 45352.123456);
    grid.resize(400, 150);
    grid.show();
    QApplication::processEvents();
    int changed = 0;
    grid.OnChanged = [&](TFloatGridModel*) { ++changed; };
    const QString stored = grid.Cells(1, 1);
    grid.FocusCell(1, 1, false);
    grid.ActivateCell(false);
    ASSERT_FALSE(grid.DateTimeEdit()->isHidden());
    EXPECT_TRUE(grid.DateTimeEdit()->text().startsWith(Q("100:00")));
    grid.DateTimeEditorExit(grid.DateTimeEdit());
    EXPECT_EQ(grid.Cells(1, 1), stored);
    // A value with seconds survives an editor that shows none.
    const QString dt = grid.Cells(2, 1);
    grid.FocusCell(2, 1, false);
    grid.ActivateCell(false);
    grid.DateTimeEditorExit(grid.DateTimeEdit());
    EXPECT_EQ(grid.Cells(2, 1), dt);
    EXPECT_EQ(changed, 0);
    // A user edit commits at once, once.
    grid.FocusCell(1, 1, false);
    grid.ActivateCell(false);
    grid.DateTimeEdit()->setCursorPosition(0);
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, Q("2"));
    QApplication::sendEvent(grid.DateTimeEdit(), &two);
    EXPECT_EQ(changed, 1);
    EXPECT_NEAR(grid.GetCell(1, 1) * 24, 200, 1e-6);
}

TEST(FloatGridInput, HintsAreTimedByTheirTimers)
{
    TFloatGrid grid;
    grid.SetShowHint(true);
    EXPECT_EQ(grid.HintTimer()->interval(), 1000);
    EXPECT_EQ(grid.HintCancelTimer()->interval(), 5000);
    grid.SetColCount(2);
    grid.SetFormats({Q("f"), Q("$")});
    grid.SetRowCount(2);
    grid.SetColWidths(1, 40);
    grid.SetCells(1, 1, Q("A text far too long for its narrow column"));
    grid.resize(300, 100);
    grid.show();
    QApplication::processEvents();
    const QPoint p = grid.CellRect(1, 1).center();
    QMouseEvent move(QEvent::MouseMove, p, grid.viewport()->mapToGlobal(p), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    EXPECT_TRUE(grid.HintTimer()->isActive());
    EXPECT_EQ(grid.CellHintText(), grid.Cells(1, 1));
    grid.HintTimerTick(grid.HintTimer());
    EXPECT_TRUE(grid.CellHintVisible());
    EXPECT_TRUE(grid.HintCancelTimer()->isActive());
    grid.HintTimerTick(grid.HintCancelTimer());
    EXPECT_FALSE(grid.CellHintVisible());
}
