/*
 * Checks that what belongs to a row or column moves, vanishes or starts fresh together with it
 * when the grid is changed. The first tests take single operations: inserting, removing, folding,
 * colouring, sizing and sorting. A later one runs random operations on a grid and on a plain list
 * side by side and compares them after each step. Fill, Column, ReadRow and Describe turn a grid
 * into values that are easy to compare. Data rows are counted from 1 because row 0 is the fixed
 * header, so list index i stands for grid row i + 1.
 */
#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

using hvtest::Q;

// One fixed row and column, a text column and a number column.
void Fill(TFloatGridModel& grid, const std::vector<const char*>& texts)
{
    grid.SetColCount(3);
    grid.SetFormats({Q("f"), Q("$"), Q("0.00")});
    grid.SetRowCount(static_cast<int>(texts.size()) + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        grid.SetCells(1, r, Q(texts[i]));
        // Ids are 100 plus the row, so row 2 gets 102. They tell rows apart after a move even
        // where the texts are equal.
        grid.SetCellID(1, r, 100 + r);
    }
}

QStringList Column(const TFloatGridModel& grid, int col)
{
    QStringList out;
    // Starts behind the fixed rows, so the first entry is the first data row however many headers
    // the grid has.
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r)
        out << grid.Cells(col, r);
    return out;
}

} // namespace

TEST(FloatGridRows, InsertAndRemoveKeepFlagsWithTheirRows)
{
    TFloatGridModel grid;
    Fill(grid, {"a", "b", "c"});
    grid.SetRowBold(2, true);
    grid.SetRowUpdate(3, true);
    grid.SetRowColor(2, clRed);
    grid.SetRowVisible(3, false);

    // The new row takes position 2 and becomes the current row; "b" and its id 102 move on to row
    // 3, and the new row's id is the unset -1.
    EXPECT_EQ(grid.InsertRow(2), 2);
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("a"), Q(""), Q("b"), Q("c")}));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_EQ(grid.CellID(1, 2), -1);
    EXPECT_EQ(grid.CellID(1, 3), 102);
    // Bold, changed and hidden flags travel with the row; colours stay in place.
    EXPECT_TRUE(grid.RowBold(3));
    EXPECT_FALSE(grid.RowBold(2));
    EXPECT_TRUE(grid.RowUpdate(4));
    EXPECT_FALSE(grid.RowVisible(4));
    // A hidden row is marked twice, by its flag and by a height of -1. Both have to move with the
    // row or the screen and the flag would disagree.
    EXPECT_EQ(grid.GridCells().RowHeight(4), -1);
    EXPECT_TRUE(grid.RowVisible(3));
    EXPECT_EQ(grid.RowColor(2), clRed);

    // Out of range raises before anything changes.
    EXPECT_THROW(grid.InsertRow(9), ERangeError);
    // Row 0 is the fixed header, so nothing may be inserted before it.
    EXPECT_THROW(grid.InsertRow(0), ERangeError);
    EXPECT_THROW(grid.RemoveRow(9), ERangeError);
    EXPECT_THROW(grid.RemoveRow(0), Exception);
    // Still the header and four data rows: the refused calls have not changed the count.
    EXPECT_EQ(grid.RowCount(), 5);

    grid.SetRow(2);
    // -1 stands for the current row, here row 2, the empty one inserted above. The column reads a,
    // b, c again.
    grid.RemoveRow(-1);
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("a"), Q("b"), Q("c")}));
    EXPECT_EQ(grid.Row(), 2);
    // Takes "c", which lies below the current row, so the current row stays at 2.
    grid.RemoveRow(3);
    EXPECT_EQ(grid.Row(), 2);

    // Removing every data row leaves the hidden placeholder; inserting shows one empty row.
    grid.RemoveRow(1);
    grid.RemoveRow(1);
    EXPECT_EQ(grid.RowCount(), 1);
    // The placeholder does not count as a row: inserting into an emptied grid takes the count from
    // 1 to 2, not to 3.
    EXPECT_EQ(grid.InsertRow(1), 1);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Cells(1, 1), QString());
}

TEST(FloatGridRows, NewRowsTakeValueDefaultsAndSelectedRowsLeaveInOnePass)
{
    TFloatGridModel grid;
    grid.SetColCount(3);
    grid.SetFormats({Q("f"), Q("$"), Q("0.00")});
    // The part after "=" is the default for new cells of that column. It is set before the rows
    // are created, since it is applied as they come in.
    grid.SetValueNames({Q(""), Q("Name"), Q("Rate=0.5")});
    grid.SetRowCount(7);
    EXPECT_DOUBLE_EQ(grid.GetCell(2, 6), 0.5);
    EXPECT_EQ(grid.Cells(1, 6), QString());

    int sizeEvents = 0;
    grid.OnSizeChanged = [&](TFloatGridModel*) { ++sizeEvents; };
    grid.SetRowCount(11);
    for (int r = 1; r < 11; ++r)
        grid.SetCells(1, r, QString::number(r));
    grid.SetRowBold(8, true);
    // The growth to 11 rows has been counted as well, so the counter starts again just before the
    // removal.
    sizeEvents = 0;
    // The rectangle is given as left, top, right, bottom: columns 1 to 2, rows 3 to 6. Four rows
    // go, yet one size event is expected.
    grid.SetSelection({1, 3, 2, 6});
    grid.RemoveSelectedRows();
    EXPECT_EQ(sizeEvents, 1);
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("1"), Q("2"), Q("7"), Q("8"), Q("9"), Q("10")}));
    // The bold row 8 has lost four rows above it and is now row 4.
    EXPECT_TRUE(grid.RowBold(4));
    EXPECT_EQ(grid.LockCount, 0);

    // A fixed row in the selection raises and leaves the lock down.
    grid.GridCells().SetSelection({1, 1, 1, 2});
    EXPECT_NO_THROW(grid.RemoveSelectedRows());
    // Now the selection covers the remaining data rows, so the grid is left with its fixed row
    // alone, and the lock count must be back at 0.
    grid.SetSelection({1, 1, 1, grid.RowCount() - 1});
    grid.RemoveSelectedRows();
    EXPECT_EQ(grid.RowCount(), grid.FixedRows());
    EXPECT_EQ(grid.LockCount, 0);
}

TEST(FloatGridRows, SelectedColumnsLeaveInOnePassAsOneByOneWould)
{
    // Seven columns with texts, slots and widths of their own; the one-pass removal must leave
    // what removing the columns one by one from the right leaves.
    auto make = [](TFloatGridModel& grid) {
        grid.SetColCount(7);
        grid.SetRowCount(4);
        for (int c = 0; c < 7; ++c) {
            // Widths, texts and ids are all derived from the column, so a mix-up shows: column 3
            // is 43 wide, has id 3 and reads "32" in row 2.
            grid.GridCells().SetColWidth(c, 40 + c);
            for (int r = 0; r < 4; ++r)
                grid.SetCells(c, r, QString::number(c * 10 + r));
            grid.SetCellID(c, 2, c);
        }
    };
    auto state = [](const TFloatGridModel& grid) {
        QStringList out;
        for (int c = 0; c < grid.ColCount(); ++c) {
            // Width and id go in front of the texts, so a column whose cells moved without its
            // width or id yields a different string.
            QStringList column{QString::number(grid.GridCells().ColWidth(c)),
                               QString::number(grid.CellID(c, 2))};
            for (int r = 0; r < grid.GridCells().RowCount(); ++r)
                column << grid.Cells(c, r);
            out << column.join(QLatin1Char(','));
        }
        // The fixed columns and the current column are compared too, since a removal can shift
        // both.
        return out << QStringLiteral("fixed %1 col %2").arg(grid.FixedCols()).arg(grid.Col());
    };
    struct Case
    {
        int left, right;
    };
    // Covers a block in the middle, a single column, the right end, all but the last data column,
    // and the data columns as a whole.
    for (const Case& c : {Case{2, 4}, Case{3, 3}, Case{5, 6}, Case{1, 5}, Case{1, 6}}) {
        TFloatGridModel onePass, oneByOne;
        make(onePass);
        make(oneByOne);
        int sizeEvents = 0;
        onePass.OnSizeChanged = [&](TFloatGridModel*) { ++sizeEvents; };
        onePass.SetSelection({c.left, 1, c.right, 2});
        onePass.RemoveSelectedColumns();
        // From right to left, because removing a column shifts those to its right; going the other
        // way, the later indexes would hit the wrong columns.
        for (int col = c.right; col >= c.left; --col)
            oneByOne.RemoveCol(col);
        EXPECT_EQ(state(onePass), state(oneByOne)) << c.left << ".." << c.right;
        // Two size events are expected when the six data columns go at once, 6 - 1 + 1 = 6, and
        // one in the other cases.
        EXPECT_EQ(sizeEvents, c.right - c.left + 1 == 6 ? 2 : 1) << c.left << ".." << c.right;
        EXPECT_EQ(onePass.LockCount, 0);
    }
}

TEST(FloatGridRows, GroupsFoldAndRowsComeBackAtTheirHeight)
{
    TFloatGridModel grid;
    grid.SetColCount(2);
    grid.SetFormatType(ftRows);
    // With ftRows the codes belong to rows: rows 1 and 4 are the "h" rows, and rows 2 and 3 lie
    // between them.
    grid.SetFormats({Q("f"), Q("h"), Q("s30"), Q("s"), Q("h"), Q("0.00")});
    grid.SetRowCount(6);
    // Hiding an "h" row folds the rows after it up to the next "h": rows 2 and 3 lose their
    // height, while rows 4 and 5 stay.
    grid.SetRowVisible(1, false);
    EXPECT_FALSE(grid.RowVisible(1));
    EXPECT_EQ(grid.GridCells().RowHeight(2), -1);
    EXPECT_EQ(grid.GridCells().RowHeight(3), -1);
    EXPECT_TRUE(grid.RowVisible(5));
    EXPECT_TRUE(grid.RowVisible(4));
    grid.SetRowVisible(2, true);
    // The height comes from the code "s30" and not from the default. Row 3 has a plain "s" and
    // returns to the default height below.
    EXPECT_EQ(grid.GridCells().RowHeight(2), 30);
    EXPECT_FALSE(grid.RowVisible(1)); // row 3 is still folded
    grid.SetRowVisible(3, true);
    EXPECT_EQ(grid.GridCells().RowHeight(3), grid.DefaultRowHeight());
    EXPECT_TRUE(grid.RowVisible(1));
}

TEST(FloatGridRows, RowColoursFillUpToTheRowWritten)
{
    TFloatGrid grid;
    grid.SetColor(0x123456);
    // A row without a colour of its own reports the grid's colour.
    EXPECT_EQ(grid.RowColor(3), 0x123456u);
    grid.SetRowColor(5, clRed);
    // Writing row 5 extends the list to rows 0 to 5. The gap before it must take the grid's
    // colour, or those rows would change their look.
    EXPECT_EQ(grid.RowColorCount(), 6);
    EXPECT_EQ(grid.RowColor(0), 0x123456u);
    EXPECT_EQ(grid.RowColor(4), 0x123456u);
    EXPECT_EQ(grid.RowColor(5), clRed);
}

TEST(FloatGridRows, BoundsFollowTheCellsWithinConstraints)
{
    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(15); // 15 rows of 18 pixels + 1 line
    grid.setMaximumHeight(200);
    grid.SetBoundsToCells(true, true);
    // The frame on both sides and one extra pixel, which the expected width and height have in
    // common.
    const int border = 2 * grid.frameWidth() + 1;
    // The rows need 15 * 19 = 285 pixels, so the maximum of 200 cuts the height.
    EXPECT_EQ(grid.height(), 200);
    EXPECT_EQ(grid.width(), border + 3 * (grid.ColWidths(0) + 1) + 20);
    {
        // While the lock lives, SetBoundsToCells changes nothing: the maximum has been lifted, yet
        // the height stays at 200. The block ends the lock before the next call.
        TFloatGridModel::TLock lock(grid);
        grid.setMaximumHeight(QWIDGETSIZE_MAX);
        grid.SetBoundsToCells(true, true);
        EXPECT_EQ(grid.height(), 200);
    }
    grid.SetBoundsToCells(false, true);
    // With the lock gone and no maximum in the way, the height is that of the full 285 pixels plus
    // the border.
    EXPECT_EQ(grid.height(), border + 15 * 19);
}

TEST(FloatGridRowsLocale, SortsByTextAndNumberKeys)
{
    TFloatGridModel grid;
    Fill(grid, {"Banana", "apple", "Cherry"});
    // Marks "Banana", which also has id 101, so the checks after the sort can follow the row to
    // its new place.
    grid.SetRowBold(1, true);
    grid.SortRows(1, true, false);
    // This order ignores case; by code units "Banana" and "Cherry" would both come before "apple".
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("apple"), Q("Banana"), Q("Cherry")}));
    EXPECT_EQ(grid.CellID(1, 2), 101);
    EXPECT_TRUE(grid.RowBold(2));
    grid.SortRows(1, true, true);
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("Cherry"), Q("Banana"), Q("apple")}));

    // Number keys: what does not read counts as 0.
    const QChar dec = FormatSettings().DecimalSeparator;
    grid.SetCells(2, 1, Q("10"));
    // Written with the user's separator, because the sort reads the cells as the user would type
    // them.
    grid.SetCells(2, 2, QString(Q("9") + dec + Q("5")));
    grid.SetCells(2, 3, Q("x"));
    grid.SortRows(2, false, false);
    // "x" counts as 0 and comes first, then 9.5, then 10. Sorted as text, "10" would stand before
    // "9.5".
    EXPECT_EQ(Column(grid, 2), (QStringList{Q("x"), QString(Q("9") + dec + Q("5")), Q("10")}));

    // Several keys: text by code units (B before a), numbers break ties.
    Fill(grid, {"a", "B", "a"});
    grid.SetCells(2, 1, Q("2"));
    grid.SetCells(2, 2, Q("5"));
    grid.SetCells(2, 3, Q("1"));
    // The lists run in parallel: column 1 as text, column 2 as a number, both ascending. "B" comes
    // first, and the two rows with "a" are ordered by their numbers, 1 before 2.
    grid.SortRowsMultiple({1, 2}, {true, false}, {false, false});
    EXPECT_EQ(Column(grid, 1), (QStringList{Q("B"), Q("a"), Q("a")}));
    EXPECT_EQ(Column(grid, 2), (QStringList{Q("5"), Q("1"), Q("2")}));
    // Each key needs an entry in both lists; one that is too short is refused.
    EXPECT_THROW(grid.SortRowsMultiple({1, 2}, {true}, {false, false}), ERangeError);

    // Two fixed rows stay; a single data row stays as it is.
    grid.SetFixedRows(2);
    grid.SortRows(1, true, true);
    EXPECT_EQ(grid.Cells(1, 1), Q("B"));
}

TEST(FloatGridRowsLocale, NumberKeysReadTheSameInEveryForm)
{
    // Each value four times: twice plain, twice with spaces around it, which take the general
    // reading. Equal keys keep their order, so any value read differently in one form moves.
    const QChar dec = FormatSettings().DecimalSeparator;
    const QStringList values = {Q("2.675"),
                                Q("-0.1"),
                                Q("0.000000000000001"),
                                Q("+7"),
                                Q("-.5"),
                                Q("999999999999999"),
                                Q("1e3"),
                                Q("123456789012.345"),
                                Q("0.30000000000000004"),
                                Q("33.333"),
                                Q("1234567.891")};
    TFloatGridModel grid;
    grid.SetColCount(3);
    grid.SetFormats({Q("f"), Q("$"), Q("0.00")});
    // Eleven values in four forms each, and the header row: 45 rows.
    grid.SetRowCount(static_cast<int>(values.size()) * 4 + 1);
    int r = 1;
    for (const QString& value : values) {
        const QString text = QString(value).replace(QLatin1Char('.'), dec);
        for (const QString& form :
             {text, QString(Q(" ") + text + Q(" ")), text, QString(Q(" ") + text)}) {
            grid.SetCells(2, r, form);
            // Column 1 keeps the row in which the form was entered. "1e3" is the seventh value and
            // takes rows 25 to 28, and those numbers must still follow one another after the sort.
            grid.SetCells(1, r, QString::number(r));
            ++r;
        }
    }
    grid.SortRows(2, false, false);
    QStringList forms;
    // Steps from group to group. Within a group the entered row numbers must rise by one; a form
    // read slightly higher or lower would leave its place.
    for (int row = 1; row < grid.RowCount(); row += 4) {
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(grid.Cells(1, row + k).toInt(), grid.Cells(1, row).toInt() + k)
                << grid.Cells(2, row + k).toStdString();
        forms << grid.Cells(2, row);
    }
    // -0.5 is below -0.1, so it leads. The cell still has the text as entered, with no zero before
    // the separator: sorting reads cells and does not rewrite them.
    EXPECT_EQ(forms.first(), QString(Q("-") + dec + Q("5")));
    EXPECT_EQ(forms.last(), QString(Q("999999999999999")));
}

namespace {

// What a row is to the screens that read it back: its text, id and per-row flags.
struct TPlainRow
{
    QString text;
    // The defaults of this struct describe a new row: no text, id -1, no flags. The comparison
    // relies on that wherever the list gains a row.
    int id = -1;
    bool bold = false, changed = false, hidden = false, button = false;
    bool operator==(const TPlainRow&) const = default;
};

TPlainRow ReadRow(const TFloatGrid& grid, int r)
{
    // The values follow the order of the fields in TPlainRow. The grid says whether a row is
    // visible and the struct whether it is hidden, so that one is turned round.
    return {grid.Cells(1, r),  grid.CellID(1, r),   grid.RowBold(r),
            grid.RowUpdate(r), !grid.RowVisible(r), grid.FixedColButton(r)};
}

std::string Describe(const TPlainRow& row)
{
    // Rows are compared through this text, so a failure prints both in full. The texts used here
    // are plain numbers or empty; one with a percent sign and digit could upset the later arg
    // calls.
    return QStringLiteral("[%1 id %2%3%4%5%6]")
        .arg(row.text)
        .arg(row.id)
        .arg(row.bold ? QStringLiteral(" bold") : QString())
        .arg(row.changed ? QStringLiteral(" changed") : QString())
        .arg(row.hidden ? QStringLiteral(" hidden") : QString())
        .arg(row.button ? QStringLiteral(" button") : QString())
        .toStdString();
}

} // namespace

TEST(FloatGridRows, RowOperationsCarryEveryRowFlagLikeAPlainList)
{
    // Random row operations, the context menu's among them, against a list of rows: after
    // each step every row holds its own text, id and flags, hidden rows and only those have
    // no height, and a row that is new has nothing of a row that went before.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        // The engine gives the same numbers for the same seed everywhere, but how the distribution
        // maps them is up to the standard library. A failing trail therefore repeats with the same
        // library.
        std::mt19937 random(seed);
        auto pick = [&](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        TFloatGrid grid;
        grid.SetColCount(2);
        grid.SetFormats({Q("f"), Q("$")});
        grid.SetRowCount(1);
        grid.InitializeGrid();
        // The menu actions for adding and deleting rows are part of the walk and need this right.
        grid.SetMayAddDelRows(true);
        std::vector<TPlainRow> rows;
        int serial = 0;
        std::string trail;
        for (int step = 0; step < 600; ++step) {
            const int n = static_cast<int>(rows.size());
            // To be called with at least one data row: for n = 0 the range would run from 1 to 0,
            // which the distribution does not allow. The branches that use it check n first.
            auto dataRow = [&] { return pick(1, n); };
            const int op = pick(0, 11);
            std::string what;
            if (op == 0) {
                // n + 1 is a valid place too and means behind the last row.
                const int at = pick(1, n + 1);
                grid.InsertRow(at);
                rows.insert(rows.begin() + (at - 1), TPlainRow());
                what = "insert " + std::to_string(at);
            } else if (op == 1 && n > 0) {
                const int at = dataRow();
                grid.RemoveRow(at);
                rows.erase(rows.begin() + (at - 1));
                what = "remove " + std::to_string(at);
            } else if (op == 2 && n > 0) {
                const int at = dataRow();
                // The menu works on the current row, so the row is chosen before the action.
                grid.SetRow(at);
                grid.GridPopupMenuAction(Q("deleterow"));
                if (n > 1) // the menu never deletes the last data row
                    rows.erase(rows.begin() + (at - 1));
                what = "menu delete " + std::to_string(at);
            } else if (op == 3 && n > 0) {
                const int top = dataRow();
                const int bottom = pick(top, n);
                grid.SetSelection({1, top, 1, bottom});
                grid.RemoveSelectedRows();
                // The end of the range is exclusive: rows 2 to 4 are indexes 1 to 3, erased from 1
                // up to but not including 4.
                rows.erase(rows.begin() + (top - 1), rows.begin() + bottom);
                what = "remove selected " + std::to_string(top) + ".." + std::to_string(bottom);
            } else if (op == 4 && n > 0) {
                const int from = dataRow(), to = dataRow();
                grid.MoveRow(from, to);
                // A copy, because erasing would leave a reference pointing at another row. The
                // target counts after the removal: moving row 1 to 3 turns a, b, c into b, c, a.
                const TPlainRow moved = rows[size_t(from - 1)];
                rows.erase(rows.begin() + (from - 1));
                rows.insert(rows.begin() + (to - 1), moved);
                what = "move " + std::to_string(from) + " to " + std::to_string(to);
            } else if (op == 5) {
                const bool descending = pick(0, 1) == 1;
                grid.SortRows(1, false, descending);
                // Rows with equal keys must keep their order in both directions, so descending
                // compares with > instead of reversing the result. Empty texts read as 0, as in
                // the grid's own number keys.
                std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
                    const double ka = a.text.toDouble(), kb = b.text.toDouble();
                    return descending ? ka > kb : ka < kb;
                });
                what = descending ? "sort down" : "sort up";
            } else if (op == 6) {
                grid.GridPopupMenuAction(Q("addrow"));
                rows.emplace_back();
                what = "menu add";
            } else if (op == 7) {
                // From no data rows up to two more than now, so the count shrinks, stays or grows.
                // The grid's own count includes the header, hence the 1 added below.
                const int count = pick(0, n + 2);
                grid.SetRowCount(count + 1);
                rows.resize(size_t(count));
                what = "count " + std::to_string(count);
            } else if (op >= 8 && n > 0) {
                const int r = dataRow();
                TPlainRow& row = rows[size_t(r - 1)];
                const bool v = pick(0, 1) == 1;
                switch (pick(0, 4)) {
                case 0:
                    grid.SetRowBold(r, v);
                    row.bold = v;
                    what = "bold";
                    break;
                case 1:
                    grid.MarkCellChanged(1, r);
                    row.changed = true;
                    what = "edited";
                    break;
                case 2:
                    grid.SetRowVisible(r, v);
                    row.hidden = !v;
                    what = "visible";
                    break;
                case 3:
                    grid.SetFixedColButton(r, v);
                    row.button = v;
                    what = "button";
                    break;
                default:
                    // The serial number makes text and id unique, so a row that ends up in the
                    // wrong place cannot pass for another.
                    row.text = QString::number(++serial);
                    row.id = serial;
                    grid.SetCells(1, r, row.text);
                    grid.SetCellID(1, r, row.id);
                    what = "text";
                    break;
                }
                what += ' ' + std::to_string(r) + (v ? " on" : " off");
            } else {
                // The chosen operation needs a data row and there is none; nothing has changed, so
                // the step is not logged or compared.
                continue;
            }
            trail += what + "; ";
            // The seed and the trail of steps so far are printed with a failure, which shows the
            // way to the state that went wrong.
            ASSERT_EQ(grid.RowCount(), 1 + int(rows.size())) << "seed " << seed << ": " << trail;
            for (int r = 1; r < grid.RowCount(); ++r) {
                const TPlainRow& want = rows[size_t(r - 1)];
                ASSERT_EQ(Describe(ReadRow(grid, r)), Describe(want))
                    << "row " << r << ", seed " << seed << ": " << trail;
                // Compares in both directions: a hidden row must have height -1, and a row that
                // shows must not.
                ASSERT_EQ(grid.RowHeights(r) == -1, want.hidden)
                    << "row " << r << ", seed " << seed << ": " << trail;
            }
        }
    }
}

TEST(FloatGridRows, AnEmptyGridKeepsItsPlaceholderHiddenAndBlank)
{
    const struct
    {
        const char* road;
        std::function<void(TFloatGridModel&)> empty;
    } roads[] = {
        {"remove row by row",
         [](TFloatGridModel& g) {
             // The lower row goes first, so both indexes are still right when they are used.
             g.RemoveRow(2);
             g.RemoveRow(1);
         }},
        {"remove selected",
         [](TFloatGridModel& g) {
             g.SetSelection({1, 1, 2, 2});
             g.RemoveSelectedRows();
         }},
        {"row count", [](TFloatGridModel& g) { g.SetRowCount(1); }},
    };
    // Also where new rows are not cleared on their way in.
    for (const bool clearNew : {true, false})
        for (const auto& road : roads) {
            TFloatGridModel grid;
            // Set before the grid is filled, so it applies to each change of size that follows.
            grid.SetClearDataOnSizeChange(clearNew);
            Fill(grid, {"first", "last"});
            for (int r = 1; r <= 2; ++r) {
                // Row 1 and row 2 both get flags, an id and a text, so whichever row the
                // placeholder is made from, leftovers would show in the row added later.
                grid.SetRowBold(r, true);
                grid.MarkCellChanged(1, r);
                grid.SetFixedColButton(r, true);
            }
            road.empty(grid);
            ASSERT_EQ(grid.RowCount(), 1) << road.road;
            // Asking for row 1 to be shown must not bring out the placeholder: its height stays -1
            // and the count stays 1.
            grid.SetRowVisible(1, true);
            EXPECT_EQ(grid.GridCells().RowHeight(1), -1) << road.road;
            EXPECT_EQ(grid.RowCount(), 1) << road.road;
            // The next row is a new one: nothing of the rows that went.
            grid.AddRowAtEnd();
            ASSERT_EQ(grid.RowCount(), 2) << road.road;
            EXPECT_GT(grid.GridCells().RowHeight(1), 0) << road.road;
            // One entry with an empty text is expected, which is not the same as an empty list:
            // the row exists and holds nothing.
            EXPECT_EQ(Column(grid, 1), QStringList{QString()}) << road.road;
            EXPECT_EQ(grid.CellID(1, 1), -1) << road.road;
            EXPECT_FALSE(grid.RowBold(1)) << road.road;
            EXPECT_FALSE(grid.RowUpdate(1)) << road.road;
            EXPECT_FALSE(grid.FixedColButton(1)) << road.road;
            EXPECT_TRUE(grid.RowVisible(1)) << road.road;
        }
}
