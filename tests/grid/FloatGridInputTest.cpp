#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "grid/GridDateTexts.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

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
    // A user edit reaches the cell once, when the entry ends: Escape has nothing to undo.
    grid.FocusCell(1, 1, false);
    grid.ActivateCell(false);
    grid.DateTimeEdit()->setCursorPosition(0);
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, Q("2"));
    QApplication::sendEvent(grid.DateTimeEdit(), &two);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(grid.Cells(1, 1), stored);
    grid.DateTimeEditorExit(grid.DateTimeEdit());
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

namespace {

// A check box, a choice list, a "$p" text with its "..." square and a "p" button, in a window
// with room beside the grid so that the pointer can leave it.
struct TMouseFixture
{
    QWidget window;
    TFloatGrid* grid = new TFloatGrid(&window);
    int changed = 0;
    QList<QPoint> clicks;
    QList<QPoint> buttonHints;
    TMouseFixture()
    {
        grid->SetColCount(6);
        grid->SetFormats(
            {Q("f"), Q("b"), Q("[Default,Read Only,Hide]"), Q("$p"), Q("pDelete"), Q("$")});
        grid->SetRowCount(4);
        grid->InitializeGrid();
        grid->SetColWidths(0, 20);
        for (int c = 1; c < 6; ++c)
            grid->SetColWidths(c, 64);
        grid->SetCells(4, 2, Q("1"));
        grid->SetCells(5, 1, Q("A text far too long for its narrow column"));
        grid->SetIsChanged(false);
        // Small enough for the offscreen screen at twice the scale too: the pointer stays on it.
        window.resize(390, 150);
        grid->setGeometry(0, 0, 360, 120);
        window.show();
        QApplication::processEvents();
        grid->OnChanged = [this](TFloatGridModel*) { ++changed; };
        grid->OnButtonClick = [this](TFloatGrid*, int col, int row) { clicks << QPoint(col, row); };
        grid->OnButtonHint = [this](TFloatGrid*, int col, int row, QString& hint) {
            buttonHints << QPoint(col, row);
            hint = Q("Pick a file");
        };
    }
    QWidget* View() const { return grid->viewport(); }
    QRect Cell(int col, int row) const { return grid->CellRect(col, row); }
    void Click(QPoint at) { QTest::mouseClick(View(), Qt::LeftButton, {}, at); }
    void Move(QPoint at) { QTest::mouseMove(View(), at); }
};

} // namespace

TEST(FloatGridInput, MouseTogglesCheckBoxesOpensListsAndFoldsGroups)
{
    TMouseFixture f;
    const QRect box = f.Cell(1, 1);
    struct Case
    {
        const char* what;
        QPoint press, release;
        bool mayEdit, toggled;
        int changed;
    };
    const Case cases[] = {
        {"centre", box.center(), box.center(), true, true, 1},
        {"near the edge", box.topLeft() + QPoint(2, 2), box.topLeft() + QPoint(2, 2), true, false,
         1},
        {"released on another cell", box.center(), f.Cell(1, 2).center(), true, false, 0},
        {"read-only grid", box.center(), box.center(), false, false, 0},
    };
    for (const Case& c : cases) {
        f.grid->SetCellBool(1, 1, false);
        f.grid->SetMayEdit(c.mayEdit);
        f.changed = 0;
        QTest::mousePress(f.View(), Qt::LeftButton, {}, c.press);
        QTest::mouseRelease(f.View(), Qt::LeftButton, {}, c.release);
        EXPECT_EQ(f.grid->GetCellBool(1, 1), c.toggled) << c.what;
        EXPECT_EQ(f.changed, c.changed) << c.what;
    }
    f.grid->SetMayEdit(true);

    // The list opens from its square only; elsewhere a click just selects the cell.
    const QRect list = f.Cell(2, 2);
    f.Click(QPoint(list.left() + 10, list.center().y()));
    EXPECT_FALSE(f.grid->GridPopup()->isVisible());
    EXPECT_EQ(f.grid->Col(), 2);
    EXPECT_EQ(f.grid->Row(), 2);
    f.Click(QPoint(list.right() - 3, list.center().y()));
    ASSERT_TRUE(f.grid->GridPopup()->isVisible());
    EXPECT_EQ(f.grid->GridPopup()->Row, 2);
    f.grid->GridPopup()->hide();

    // Group headers fold from their sign, not from their title.
    TFloatGrid groups;
    groups.SetColCount(2);
    groups.SetFormatType(ftRows);
    groups.SetFormats({Q("f"), Q("h"), Q("0.00"), Q("0.00"), Q("h"), Q("0.00")});
    groups.SetRowCount(6);
    groups.SetColWidths(0, 160);
    groups.SetCells(0, 1, Q("Project A"));
    groups.resize(300, 200);
    groups.show();
    QApplication::processEvents();
    const QRect header = groups.CellRect(0, 1);
    QTest::mouseClick(groups.viewport(), Qt::LeftButton, {},
                      QPoint(header.left() + 100, header.center().y()));
    EXPECT_TRUE(groups.RowVisible(1));
    QTest::mouseClick(groups.viewport(), Qt::LeftButton, {},
                      QPoint(header.left() + 9, header.center().y()));
    EXPECT_FALSE(groups.RowVisible(1));
    EXPECT_EQ(groups.RowHeights(2), -1);
    EXPECT_EQ(groups.RowHeights(5), groups.DefaultRowHeight());
    QTest::mouseClick(groups.viewport(), Qt::LeftButton, {},
                      QPoint(header.left() + 9, header.center().y()));
    EXPECT_TRUE(groups.RowVisible(1));
}

TEST(FloatGridInput, CellButtonServesItsSquareAndLeavingTheGridResetsButtonAndHint)
{
    TMouseFixture f;
    f.grid->SetShowHint(true);
    TGridButton* button = f.grid->GridButton();
    const QRect text = f.Cell(3, 1);
    // Over the "$p" text: no button; over its right square: "..." on the square.
    f.Move(QPoint(text.left() + 10, text.center().y()));
    EXPECT_FALSE(button->isVisible());
    f.Move(QPoint(text.right() - 4, text.center().y()));
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), Q("..."));
    EXPECT_EQ(button->geometry(),
              QRect(text.right() + 1 - text.height(), text.top(), text.height(), text.height())
                  .adjusted(-1, -1, 1, 1));
    EXPECT_EQ(button->toolTip(), Q("Pick a file"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.clicks, QList<QPoint>{QPoint(3, 1)});
    // An empty "p" cell gets none; one with text gets a plain button over the whole cell.
    f.Move(f.Cell(4, 1).center());
    EXPECT_FALSE(button->isVisible());
    f.Move(f.Cell(4, 2).center());
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QString());
    EXPECT_EQ(button->geometry(), f.Cell(4, 2).adjusted(-1, -1, 1, 1));
    EXPECT_EQ(f.buttonHints, (QList<QPoint>{QPoint(3, 1), QPoint(4, 2)}));

    // Leaving the grid from over the button hides it and cancels a waiting hint.
    f.Move(f.Cell(5, 1).center());
    EXPECT_TRUE(f.grid->HintTimer()->isActive());
    f.Move(f.Cell(4, 2).center());
    ASSERT_TRUE(button->isVisible());
    QTest::mouseMove(&f.window, QPoint(380, 140));
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(f.grid->HintTimer()->isActive());

    // A shown hint goes at once; coming back to the same cell arms it again.
    f.Move(f.Cell(5, 1).center());
    ASSERT_TRUE(f.grid->HintTimer()->isActive());
    f.grid->HintTimerTick(f.grid->HintTimer());
    EXPECT_TRUE(f.grid->CellHintVisible());
    QTest::mouseMove(&f.window, QPoint(380, 140));
    EXPECT_FALSE(f.grid->CellHintVisible());
    f.Move(f.Cell(5, 1).center());
    EXPECT_TRUE(f.grid->HintTimer()->isActive());
}

namespace {

// Sets TZ for the life of the object and puts the old one back.
class TTimeZoneScope
{
public:
    explicit TTimeZoneScope(const char* zone) : fHad(qEnvironmentVariableIsSet("TZ"))
    {
        fOld = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~TTimeZoneScope()
    {
        if (fHad)
            qputenv("TZ", fOld);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool fHad;
    QByteArray fOld;
};

double DayNumber(QDate date, int hour = 0, int minute = 0)
{
    return double(date.toJulianDay() - 2415019) + (hour * 60 + minute) / 1440.0;
}

} // namespace

TEST(FloatGridInput, DatePickerKeepsWallClockDaysThatTheLocalZoneSkips)
{
    // Each day is one whose local time jumps over an hour or over midnight: the picker shows
    // and steps the day as written, whatever the zone says about it.
    const struct
    {
        const char* zone;
        const char* code;
        QDate date;
        int hour, minute;
        int key;
        QDate stepped;
    } cases[] = {
        {"America/Santiago", "&dd-mm-yyyy", QDate(2024, 9, 8), 0, 0, Qt::Key_Up, QDate(2024, 9, 9)},
        {"America/Santiago", "&dd-mm-yyyy", QDate(2024, 9, 9), 0, 0, Qt::Key_Down,
         QDate(2024, 9, 8)},
        {"Europe/Berlin", "&dd-mm-yyyy hh:nn", QDate(2024, 3, 31), 2, 30, Qt::Key_Down,
         QDate(2024, 3, 30)},
        {"Europe/Berlin", "&dd-mm-yyyy hh:nn", QDate(2024, 3, 30), 2, 30, Qt::Key_Up,
         QDate(2024, 3, 31)},
        {"UTC", "&dd-mm-yyyy", QDate(2024, 9, 8), 0, 0, Qt::Key_Up, QDate(2024, 9, 9)},
    };
    for (const auto& c : cases) {
        const TTimeZoneScope zone(c.zone);
        const std::string what = std::string(c.zone) + ' ' + c.date.toString().toStdString();
        TFloatGrid grid;
        grid.SetColCount(2);
        grid.SetFormats({Q("f"), Q(c.code)});
        grid.SetColWidths(1, 160);
        grid.SetRowCount(2);
        grid.InitializeGrid();
        grid.SetCellDateTime(1, 1, DayNumber(c.date, c.hour, c.minute));
        grid.resize(300, 100);
        grid.show();
        grid.activateWindow();
        QApplication::processEvents();
        grid.FocusCell(1, 1, false);
        grid.ActivateCell(false);
        TGridDateTimePicker* picker = grid.GridDateTimePicker();
        ASSERT_FALSE(picker->isHidden()) << what;
        EXPECT_EQ(picker->date().toString(Qt::ISODate), c.date.toString(Qt::ISODate)) << what;
        EXPECT_EQ(picker->time().toString(), QTime(c.hour, c.minute).toString()) << what;
        EXPECT_NEAR(picker->DateTimeValue(), DayNumber(c.date, c.hour, c.minute), 1e-9) << what;
        // One step on the day: the cell takes the next (or previous) day at the same time.
        picker->setFocus();
        picker->setCurrentSection(QDateTimeEdit::DaySection);
        QKeyEvent step(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(picker, &step);
        EXPECT_EQ(picker->date().toString(Qt::ISODate), c.stepped.toString(Qt::ISODate)) << what;
        EXPECT_NEAR(grid.GetCellDateTime(1, 1), DayNumber(c.stepped, c.hour, c.minute), 1e-9)
            << what;
        grid.DateTimeEditorExit(picker);
    }
}

// Tab finishes the entry in any grid: with the Tab option it goes on to the next cell, without
// it to the next control, and the keys after it never land in the cell left behind.
TEST(FloatGridInput, TabFinishesTheEntryWithOrWithoutTheTabOption)
{
    for (const bool tabs : {true, false}) {
        QWidget window;
        auto* grid = new TFloatGrid(&window);
        grid->SetColCount(3);
        grid->SetFormats({Q("f"), Q("$"), Q("0.00")});
        grid->SetRowCount(3);
        grid->InitializeGrid();
        if (tabs)
            grid->SetOptions(grid->Options() | goTabs);
        grid->setGeometry(0, 0, 400, 120);
        auto* next = new QLineEdit(&window);
        next->setGeometry(0, 130, 200, 24);
        int changed = 0;
        grid->OnChanged = [&](TFloatGridModel*) { ++changed; };
        window.show();
        grid->setFocus();
        QApplication::processEvents();
        grid->FocusCell(1, 1, false);
        const auto type = [](int key, const QString& text) {
            QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(QApplication::focusWidget(), &e);
        };
        for (const QChar c : Q("Design"))
            type(Qt::Key_A + (c.toUpper().unicode() - 'A'), QString(c));
        ASSERT_TRUE(grid->EditorActive()) << tabs;
        type(Qt::Key_Tab, Q("\t"));
        type(Qt::Key_8, Q("8"));
        type(Qt::Key_5, Q("5"));
        type(Qt::Key_Return, Q("\r"));
        EXPECT_EQ(grid->Cells(1, 1), Q("Design")) << tabs;
        EXPECT_GE(changed, 1) << tabs;
        if (tabs) {
            EXPECT_DOUBLE_EQ(grid->GetCell(2, 1), 85) << "the next cell took the number";
            EXPECT_TRUE(next->text().isEmpty());
        } else {
            EXPECT_FALSE(grid->EditorActive());
            EXPECT_TRUE(next->hasFocus()) << "Tab went on to the next control";
            EXPECT_EQ(next->text(), Q("85"));
        }
    }
}

namespace {

// Closes each message box as it shows and keeps its text: a refused entry says why in one,
// once its editor has closed.
class TBoxesSeen
{
public:
    TBoxesSeen()
    {
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    Texts << box->text();
                    box->done(QMessageBox::Ok);
                }
        });
        fTimer.start();
    }
    QStringList Texts;

private:
    QTimer fTimer;
};

// Keys as the keyboard sends them: each to the widget that has the focus then.
void TypeKeys(QWidget& fallback, const QString& keys, bool enter = true)
{
    auto target = [&fallback] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : &fallback;
    };
    for (const QChar c : keys)
        QTest::keyClick(target(), c.toLatin1());
    if (enter)
        QTest::keyClick(target(), Qt::Key_Return);
    QApplication::processEvents();
}

// A grid of five columns in Formats and three rows, shown: its row 1 is typed into, case after
// case.
void ShowTypedCellGrid(TFloatGrid& grid, const QStringList& formats)
{
    grid.SetColCount(5);
    grid.SetFormats(formats);
    grid.SetRowCount(3);
    grid.InitializeGrid();
    grid.resize(600, 120);
    grid.show();
}

// Where each case of a typed-cell table starts: row 1 holding Held again, no change counted, the
// window active again after a box (as a window manager gives it back), the focus on cell Col.
// False when the window never came back.
bool StartTypedCellCase(TFloatGrid& grid, const double (&held)[5], int& changed, int col)
{
    for (int c = 1; c < 5; ++c)
        grid.SetCell(c, 1, held[c]);
    changed = 0;
    grid.activateWindow();
    if (!QTest::qWaitForWindowActive(&grid))
        return false;
    grid.setFocus();
    grid.FocusCell(col, 1, false);
    return true;
}

} // namespace

// A key typed on a selected date, time or duration cell begins a new value, as in a
// spreadsheet: the typed text is the value, whatever the cell held, and a text that reads as
// no value is refused with a message while the cell keeps what it held. F2 edits the old text.
TEST(FloatGridInput, TypingOnADateOrTimeCellReplacesItsValue)
{
    TFormatSettings settings;
    settings.ShortDateFormat = Q("dd-mm-yyyy");
    settings.DateSeparator = QLatin1Char('-');
    settings.TimeSeparator = QLatin1Char(':');
    settings.DecimalSeparator = QLatin1Char('.');
    const TScopedFormatSettings scoped(settings);
    const double mar5 = DayNumber(QDate(2026, 3, 5));
    const double held[] = {0, 1.0 / 24, 10.0 / 24, mar5, mar5 + 10.0 / 24};
    const double feb1 = DayNumber(QDate(2026, 2, 1));
    const struct
    {
        int col;
        const char* typed;
        bool reads;
        double value;
    } cases[] = {
        {1, "0:20", true, 20 / 1440.0},
        {1, "0:10", true, 10 / 1440.0},
        {1, "1:30", true, 1.5 / 24},
        // Every character a duration is written with is kept and the whole text read, as a
        // duration is read everywhere: a bare number is hours.
        {1, "0020", true, 20 / 24.0},
        {1, "100", true, 100 / 24.0},
        {1, "1.5", true, 1.5 / 24},
        {1, "45m", true, 45 / 1440.0},
        {1, "2h", true, 2 / 24.0},
        {1, "1,5", false, 0},
        {1, "12:05", true, (12 * 60 + 5) / 1440.0},
        {1, "2", true, 2 / 24.0},
        {1, "1:75", false, 0},
        {2, "9:30", true, 9.5 / 24},
        {2, "0930", true, 9.5 / 24},
        {2, "0:05", true, 5 / 1440.0},
        {2, "25:00", false, 0},
        {2, "9", false, 0},
        {3, "1-2-2026", true, feb1},
        {3, "01022026", true, feb1},
        {3, "31-02-2026", false, 0},
        {4, "1-2-2026 9:30", true, feb1 + 9.5 / 24},
        {4, "01022026 0930", true, feb1 + 9.5 / 24},
        // A letter begins an entry too, to be refused in words rather than ignored.
        {1, "abc", false, 0},
        {3, "x", false, 0},
    };
    TFloatGrid grid;
    ShowTypedCellGrid(grid, {Q("f"), Q("&Duration"), Q("&Time"), Q("&Date"), Q("&DateTime")});
    grid.SetColWidths(4, 160);
    grid.activateWindow();
    grid.setFocus();
    QApplication::processEvents();
    int changed = 0;
    grid.OnChanged = [&](TFloatGridModel*) { ++changed; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(StartTypedCellCase(grid, held, changed, c.col));
        TBoxesSeen boxes;
        TypeKeys(grid, Q(c.typed));
        EXPECT_TRUE(grid.DateTimeEdit()->isHidden());
        if (c.reads) {
            EXPECT_NEAR(grid.GetCell(c.col, 1), c.value, 1e-9);
            EXPECT_EQ(changed, 1) << "the typed value reaches the cell once, when it ends";
            EXPECT_TRUE(boxes.Texts.isEmpty());
        } else {
            EXPECT_NEAR(grid.GetCell(c.col, 1), held[c.col], 1e-9);
            EXPECT_EQ(changed, 0);
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].contains(Q("The cell keeps ") +
                                                grid.GetCellDisplay(c.col, 1) + Q(".")))
                << boxes.Texts[0].toStdString();
        }
    }

    // A field with seconds: those left untyped count as none.
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    IncludeSeconds = true;
    grid.FocusCell(1, 1, false);
    TypeKeys(grid, Q("0:20"));
    EXPECT_NEAR(grid.GetCell(1, 1), 20 / 1440.0, 1e-9);
    grid.FocusCell(2, 1, false);
    TypeKeys(grid, Q("9:30:15"));
    EXPECT_NEAR(grid.GetCell(2, 1), (9.5 * 3600 + 15) / 86400, 1e-9);
    IncludeSeconds = false;

    // Escape leaves a typed edit with the cell as it was.
    grid.SetCell(1, 1, held[1]);
    grid.FocusCell(1, 1, false);
    TypeKeys(grid, Q("0:20"), false);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_NEAR(grid.GetCell(1, 1), held[1], 1e-9);

    // F2 edits the old text: a digit overwrites the first of "01:00".
    grid.FocusCell(1, 1, false);
    QTest::keyClick(&grid, Qt::Key_F2);
    ASSERT_FALSE(grid.DateTimeEdit()->isHidden());
    TypeKeys(grid, Q("2"));
    EXPECT_NEAR(grid.GetCell(1, 1), 21.0 / 24, 1e-9);
}

// Any key typed over a selected number cell opens its entry, as a digit does: a letter, "," under
// a decimal point or "+" was ignored, the user typing into nothing without a word. The entry's
// end reads the whole text; one that is no number is refused in words and the cell keeps its
// value. A check box or a choice list still takes no letter.
TEST(FloatGridInput, AnyKeyOverANumberOpensItsEntry)
{
    TFormatSettings settings;
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ThousandSeparator = QLatin1Char(',');
    const TScopedFormatSettings scoped(settings);
    const double held[] = {0, 1, 0.5, 1, 1};
    const struct
    {
        int col;
        const char* typed;
        bool opens;
        double value; // NAN: refused
    } cases[] = {
        {1, "abc", true, NAN}, {1, ",5", true, NAN}, {1, "x", true, NAN}, {1, "+5", true, 5},
        {2, "h", true, NAN},   {3, "a", false, 1},   {4, "z", false, 1},
    };
    TFloatGrid grid;
    ShowTypedCellGrid(grid,
                      {Q("f"), Q("0.00"), Q("&h:0.00"), Q("b"), Q("[Default,Read Only,Hide]")});
    int changed = 0;
    grid.OnChanged = [&](TFloatGridModel*) { ++changed; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(StartTypedCellCase(grid, held, changed, c.col));
        const QString shown = grid.GetCellDisplay(c.col, 1);
        TBoxesSeen boxes;
        TypeKeys(grid, Q(c.typed), false);
        EXPECT_EQ(grid.EditorActive(), c.opens);
        if (c.opens)
            TypeKeys(grid, QString());
        EXPECT_FALSE(grid.EditorActive());
        if (std::isnan(c.value)) {
            EXPECT_NEAR(grid.GetCell(c.col, 1), held[c.col], 1e-12);
            EXPECT_EQ(grid.GetCellDisplay(c.col, 1), shown);
            EXPECT_EQ(changed, 0);
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].startsWith(Q("\"%1\" is not a number").arg(Q(c.typed))))
                << boxes.Texts[0].toStdString();
            EXPECT_TRUE(boxes.Texts[0].endsWith(Q("The cell keeps %1.").arg(shown)))
                << boxes.Texts[0].toStdString();
        } else {
            EXPECT_NEAR(grid.GetCell(c.col, 1), c.value, 1e-12);
            EXPECT_EQ(changed, c.opens ? 1 : 0);
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
        }
    }
}
