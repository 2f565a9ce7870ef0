/*
 * Opens the grid's pop-up on a real, shown grid, sends key presses to it and checks what ends up
 * in the editor and the cell. TCompleteFixture holds a grid with a completing text column and a
 * pick list, and Complete brings the editor to a given text and caret. The initial-text tests grab
 * the edit line with and without the grey text and compare the pixels. The order throughout is to
 * shape and show the grid, focus a cell, activate it, and then look at the pop-up.
 */
#include "grid/FloatGridPopup.h"
#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using hvtest::Q;

void SavePopupShot(const QImage& image, const char* name)
{
    // Pictures are written just when HV_SHOT_DIR names a directory, so an ordinary run leaves no
    // files behind.
    const QByteArray dir = qgetenv("HV_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + Q(name));
}

// A text column whose cells complete words from a list of dotted names.
struct TCompleteFixture
{
    TFloatGrid grid;
    TGridStrings names;
    int changed = 0;
    TCompleteFixture()
    {
        for (const char* s : {"Client.Web", "Client.Print", "Internal"})
            names.Add(Q(s));
        grid.SetColCount(3);
        grid.SetFormats({Q("f"), Q("$"), Q("$[Open,Closed,On hold]")});
        grid.SetFormatStrings(1, &names);
        grid.SetColWidths(1, 220);
        grid.SetRowCount(3);
        grid.InitializeGrid();
        grid.resize(420, 160);
        grid.show();
        // Lets the events caused by showing the grid run first, so that focusing and activating a
        // cell later works on a window that is already up.
        QApplication::processEvents();
        // Connected last, so the calls made while the grid was being set up are not counted. The
        // handler keeps this fixture's address, so a fixture must not be copied or moved.
        grid.OnChanged = [this](TFloatGridModel*) { ++changed; };
    }
    // The text editor on cell (1, 1) holding Text, the caret at Caret, completing the word there.
    TFloatGridPopup* Complete(const QString& text, int caret)
    {
        grid.FocusCell(1, 1, false);
        grid.ActivateCell(false);
        TFloatEditInplaceEdit* editor = grid.InplaceEditor();
        // The text is set before the caret because a position such as 12 has meaning just within
        // the new text. Completion comes last, since it works on the word at the caret.
        editor->setText(text);
        editor->setCursorPosition(caret);
        editor->OpenAutoComplete();
        return grid.GridPopup();
    }
};

void Send(QWidget* target, int key, const QString& text = {})
{
    // A press without a release is sent. sendEvent returns after the widget has handled it, so a
    // test may check the result on the next line.
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &e);
}

} // namespace

TEST(FloatGridPopup, CompletingAWordWritesItBackWithTheCaretAfterIt)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, const char*>> keys;
        const char* text;
        int caret, changed;
    };
    // The carets follow from the texts: "see " is 4 characters, so the word ends at 4 + 8 = 12 for
    // "Client.W" and at 4 + 10 = 14 for "Client.Web". Eight backspaces use up the word, and the
    // ninth takes the space before it, which leaves the caret at 3.
    const Case cases[] = {
        {"chosen", {{Qt::Key_Right, ""}, {Qt::Key_Return, "\r"}}, "see Client.Web now", 14, 1},
        {"as typed", {{Qt::Key_Return, "\r"}}, "see Client.W now", 12, 1},
        {"escape", {{Qt::Key_Escape, "\x1b"}}, "see Client.W now", 12, 0},
        // Backspace empties the word in the pop-up; one more closes it and deletes on in the
        // editor: nine presses, nine characters gone.
        {"backspace", std::vector<std::pair<int, const char*>>(9, {Qt::Key_Backspace, "\b"}),
         "see now", 3, 1},
    };
    for (const Case& c : cases) {
        TCompleteFixture f;
        TFloatGridPopup* popup = f.Complete(Q("see Client.W now"), 12);
        ASSERT_TRUE(popup->isVisible()) << c.what;
        EXPECT_EQ(popup->DataType, 4);
        EXPECT_EQ(popup->Editor()->text(), Q("Client.W"));
        // The prefix is the part of the word up to and including the dot.
        EXPECT_EQ(popup->Prefix(), Q("Client."));
        // Of the three names just "Client.Web" begins with "Client.W"; "Client.Print" shares the
        // prefix but not the letter after it.
        EXPECT_EQ(popup->ListBox()->count(), 1);
        SavePopupShot(popup->grab().toImage(), "popup-complete.png");
        for (const auto& [key, text] : c.keys) {
            // Checked before each key, so together with the check after the loop it proves that
            // the last key closes the pop-up and no earlier one does.
            ASSERT_TRUE(popup->isVisible()) << c.what;
            Send(popup->Editor(), key, Q(text));
        }
        TFloatEditInplaceEdit* editor = f.grid.InplaceEditor();
        EXPECT_FALSE(popup->isVisible()) << c.what;
        EXPECT_EQ(editor->text(), Q(c.text)) << c.what;
        EXPECT_EQ(editor->cursorPosition(), c.caret) << c.what;
        EXPECT_FALSE(editor->InAutoComplete) << c.what;
        EXPECT_EQ(f.changed, c.changed) << c.what;
        // Escape reports no change, so the cell is compared in those cases alone that did write to
        // it.
        if (c.changed) {
            EXPECT_EQ(f.grid.Cells(1, 1), Q(c.text)) << c.what;
        }
        // The next character is typed, not swallowed.
        Send(editor, Qt::Key_X, Q("x"));
        // Looks at the character where the caret stood: for the chosen word that is index 14,
        // right behind "Client.Web".
        EXPECT_EQ(editor->text().mid(c.caret, 1), Q("x")) << c.what;
    }
}

// The grey initial text shows whole even when the column is narrower than it; only a text past
// the pop-up's widest is cut, with an ellipsis. Measured on the grey pixels it adds.
TEST(FloatGridPopup, InitialTextIsNotCutInANarrowColumn)
{
    struct TCase
    {
        const char* Text;
        bool Whole;
    };
    const TCase cases[] = {
        {"Type", true},
        {"Type a status", true},
        {"Type the status the selected activities move to when they are invoiced", false},
    };
    for (const TCase& c : cases) {
        TCompleteFixture f;
        // Far narrower than the longer texts, so that a pop-up which simply took the column's
        // width would cut them.
        f.grid.SetColWidths(2, 40);
        TFloatGridEdit* line = f.grid.GridPopup()->Editor();
        // Set before the cell is activated, so the text is already there when the pop-up opens and
        // takes its size.
        line->InitialText = Q(c.Text);
        f.grid.FocusCell(2, 1, false);
        f.grid.ActivateCell(false);
        TFloatGridPopup* popup = f.grid.GridPopup();
        ASSERT_TRUE(popup->isVisible()) << c.Text;
        ASSERT_TRUE(line->isVisible()) << c.Text;
        // Two pictures of the same line, with and without the initial text. The pixels that differ
        // are the text itself, whatever frame or background the style draws.
        const QImage with = line->grab().toImage();
        line->InitialText.clear();
        const QImage without = line->grab().toImage();
        line->InitialText = Q(c.Text);
        const qreal ratio = with.devicePixelRatio();
        int left = -1, right = -1;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (with.pixel(x, y) != without.pixel(x, y) &&
                    without.pixelColor(x, y).lightness() > 100) {
                    // The first hit is taken as it is, since the minimum with the starting -1
                    // would stay at -1 for good.
                    left = left < 0 ? x : std::min(left, x);
                    right = std::max(right, x);
                }
        // If left is still -1, no pixel differed and the width worked out below would mean
        // nothing.
        ASSERT_GE(left, 0) << c.Text;
        // The picture counts device pixels and the font metrics count logical ones. At a ratio of
        // 2, hits from 20 to 139 are 120 pixels wide and show 60 units.
        const double shown = (right - left + 1) / ratio;
        const double whole = line->fontMetrics().horizontalAdvance(Q(c.Text));
        if (c.Whole) {
            // The advance includes the blank edges of the first and last letters, which leave no
            // pixels, so the visible width may fall slightly short of it.
            EXPECT_GE(shown, whole - 3) << c.Text;
        } else {
            // The long text must be clearly cut, with less than half of it showing, and the pop-up
            // must not grow beyond 200 to make room.
            EXPECT_LT(shown, whole / 2) << c.Text;
            EXPECT_LE(popup->width(), 200) << c.Text;
        }
        // The length of the text goes into the file name, so the cases do not overwrite one
        // another: "Type" gives popup-initialtext-4.png.
        SavePopupShot(popup->grab().toImage(), (std::string("popup-initialtext-") +
                                                std::to_string(std::strlen(c.Text)) + ".png")
                                                   .c_str());
        popup->hide();
    }
}

TEST(FloatGridPopup, EmptyEditLineShowsItsInitialTextInGrey)
{
    TCompleteFixture f;
    f.grid.GridPopup()->Editor()->InitialText = Q("Type a status");
    f.grid.FocusCell(2, 1, false);
    f.grid.ActivateCell(false);
    TFloatGridPopup* popup = f.grid.GridPopup();
    ASSERT_TRUE(popup->isVisible());
    TFloatGridEdit* line = popup->Editor();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QString());
    // The edit line's own colour for disabled text is the yardstick, so the test holds under light
    // and dark palettes alike as far as this colour goes.
    const QColor grey = line->palette().color(QPalette::Disabled, QPalette::Text);
    // What the initial text adds to the edit line: grey pixels from its text margin on while
    // the line is empty, nothing once it holds text.
    auto added = [&](int& first) {
        const QImage with = line->grab().toImage();
        const QString initial = line->InitialText;
        line->InitialText.clear();
        const QImage without = line->grab().toImage();
        // Put back before counting, so the helper can be called again and leaves the line as it
        // found it.
        line->InitialText = initial;
        int count = 0;
        first = -1;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                // The text cursor may stand where the grey text begins.
                if (with.pixel(x, y) != without.pixel(x, y) &&
                    without.pixelColor(x, y).lightness() > 100) {
                    ++count;
                    // Edges of letters blend with the background and may be lighter than the grey.
                    // What is ruled out is a pixel more than 40 darker, as normal text would give.
                    EXPECT_GE(with.pixelColor(x, y).lightness(), grey.lightness() - 40);
                    // The scan goes row by row, so the first hit need not be the leftmost one; the
                    // smallest x over the whole picture is kept.
                    if (first < 0 || x < first)
                        first = x;
                }
        return count;
    };
    SavePopupShot(popup->grab().toImage(), "popup-initialtext.png");
    int first = 0;
    EXPECT_GT(added(first), 20);
    EXPECT_GE(first, line->textMargins().left());
    EXPECT_LE(first, line->textMargins().left() + 6);
    // One letter is enough to hide the initial text: the two pictures must then be alike.
    line->setText(Q("O"));
    EXPECT_EQ(added(first), 0);
    popup->hide();
}

TEST(FloatGridPopup, PickListsWriteTheChosenEntryNotTheFirstOfTheSameName)
{
    // Two clients may share a name, in any case: each row of the list is its own entry.
    TGridStrings clients;
    // The numbers are what an "object" column stores, the positions 0 to 3 what an "index" column
    // stores, and the names what a "string" column stores. The second Smith is thus 20, 2 or
    // "Smith", depending on the column.
    clients.Add(Q("Smith"), 10);
    clients.Add(Q("Jones"), 15);
    clients.Add(Q("Smith"), 20);
    clients.Add(Q("smith"), 30);
    struct Case
    {
        const char* code;
        const char* before;
        std::vector<std::pair<int, const char*>> keys;
        const char* after;
    };
    // In the second case the cell holds 15, so the list opens on Jones at position 1. Down moves
    // to position 2, and Return writes 20, not the 10 of the first Smith.
    const Case cases[] = {
        {"lookuplist object", "20", {{Qt::Key_Return, "\r"}}, "20"},
        {"lookuplist object", "15", {{Qt::Key_Down, ""}, {Qt::Key_Return, "\r"}}, "20"},
        {"lookuplist object", "20", {{Qt::Key_Down, ""}, {Qt::Key_Return, "\r"}}, "30"},
        {"lookuplist object", "30", {{Qt::Key_Up, ""}, {Qt::Key_Tab, "\t"}}, "20"},
        {"lookuplist index", "2", {{Qt::Key_Return, "\r"}}, "2"},
        {"lookuplist index", "3", {{Qt::Key_Return, "\r"}}, "3"},
        {"lookuplist index", "1", {{Qt::Key_Down, ""}, {Qt::Key_Return, "\r"}}, "2"},
        // Typing narrows the list to the three of that name; the lower-case one is taken
        // first, Up reaches the second Smith.
        {"lookuplist index", "1", {{Qt::Key_S, "s"}, {Qt::Key_Return, "\r"}}, "3"},
        {"lookuplist index",
         "1",
         {{Qt::Key_S, "s"}, {Qt::Key_Up, ""}, {Qt::Key_Return, "\r"}},
         "2"},
        {"lookuplist object",
         "10",
         {{Qt::Key_S, "s"}, {Qt::Key_Up, ""}, {Qt::Key_Up, ""}, {Qt::Key_Return, "\r"}},
         "10"},
        // A text list keeps the case the cell holds; its own row is chosen on opening.
        {"lookuplist string", "smith", {{Qt::Key_Return, "\r"}}, "smith"},
        {"lookuplist string", "Smith", {{Qt::Key_Return, "\r"}}, "Smith"},
        {"lookuplist string", "smith", {{Qt::Key_Up, ""}, {Qt::Key_Return, "\r"}}, "Smith"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.code) + ' ' + c.before + " -> " + c.after;
        TFloatGrid grid;
        grid.SetColCount(2);
        grid.SetFormats({Q("f"), Q(c.code)});
        grid.SetFormatStrings(1, &clients);
        grid.SetRowCount(2);
        grid.InitializeGrid();
        grid.resize(300, 120);
        grid.show();
        QApplication::processEvents();
        // The cell gets its value before it is activated, because opening the pop-up chooses the
        // row from what the cell holds.
        grid.SetCells(1, 1, Q(c.before));
        grid.FocusCell(1, 1, false);
        grid.ActivateCell(false);
        TFloatGridPopup* popup = grid.GridPopup();
        ASSERT_TRUE(popup->isVisible()) << what;
        // Opening shows the whole list; the value in the cell picks a row but does not narrow the
        // entries.
        EXPECT_EQ(popup->ListBox()->count(), 4) << what;
        for (const auto& [key, text] : c.keys) {
            ASSERT_TRUE(popup->isVisible()) << what;
            // Looked up anew for each key: it goes to the edit line if the pop-up shows one and to
            // the list box otherwise.
            QWidget* target = popup->Editor()->isVisible()
                                  ? static_cast<QWidget*>(popup->Editor())
                                  : static_cast<QWidget*>(popup->ListBox());
            Send(target, key, Q(text));
        }
        EXPECT_FALSE(popup->isVisible()) << what;
        EXPECT_EQ(grid.Cells(1, 1).toStdString(), c.after) << what;
    }
}
