#include "grid/GridCells.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

// Every cell's text names its row and column; the slots of column 2 hold the row's number,
// the other columns' slots are never set.
TGridCells Labelled(int cols, int rows)
{
    TGridCells cells(cols, rows, 1, 1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            cells.SetCell(c, r, QStringLiteral("r%1c%2").arg(r).arg(c));
        cells.SetObject(2, r, static_cast<quintptr>(1000 + r));
        cells.SetRowHeight(r, 10 + r);
    }
    return cells;
}

// The original row each row now shows, read from its texts, slots and height; -1 where they
// disagree.
std::vector<int> RowsShown(const TGridCells& cells)
{
    std::vector<int> shown;
    for (int r = 0; r < cells.RowCount(); ++r) {
        const int row = cells.Cell(0, r).mid(1).section(QLatin1Char('c'), 0, 0).toInt();
        bool same = cells.RowHeight(r) == 10 + row &&
                    cells.Object(2, r) == static_cast<quintptr>(1000 + row);
        for (int c = 0; c < cells.ColCount(); ++c)
            same = same && cells.Cell(c, r) == QStringLiteral("r%1c%2").arg(row).arg(c) &&
                   (c == 2 || cells.Object(c, r) == 0);
        shown.push_back(same ? row : -1);
    }
    return shown;
}

} // namespace

TEST(GridCells, RowsMoveWithTheirSlotsAndHeights)
{
    TGridCells cells = Labelled(4, 8);
    cells.MoveRow(1, 5);
    EXPECT_EQ(RowsShown(cells), (std::vector<int>{0, 2, 3, 4, 5, 1, 6, 7}));
    cells.MoveRow(5, 1);
    EXPECT_EQ(RowsShown(cells), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Orders with fixed points, swaps and a long cycle; rows before First stay.
    const std::vector<std::vector<int>> orders = {
        {1, 2, 3, 4, 5, 6, 7}, {7, 6, 5, 4, 3, 2, 1}, {2, 1, 3, 5, 4, 7, 6}, {3, 4, 5, 6, 7, 1, 2}};
    for (const std::vector<int>& order : orders) {
        TGridCells sorted = Labelled(4, 8);
        sorted.PermuteRows(1, order);
        std::vector<int> expected{0};
        expected.insert(expected.end(), order.begin(), order.end());
        EXPECT_EQ(RowsShown(sorted), expected);
    }

    cells.DeleteRows(2, 3);
    EXPECT_EQ(RowsShown(cells), (std::vector<int>{0, 1, 5, 6, 7}));
    // Rows that come back are empty, with no slot and the default height.
    cells.SetRowCount(7);
    EXPECT_EQ(cells.Cell(1, 6), QString());
    EXPECT_EQ(cells.Object(2, 6), 0u);
    EXPECT_EQ(cells.RowHeight(6), cells.DefaultRowHeight());
}

TEST(GridCells, ColumnsMoveAndResizeWithTheirSlots)
{
    TGridCells cells = Labelled(4, 3);
    cells.MoveCol(2, 0);
    EXPECT_EQ(cells.Object(0, 1), 1001u);
    EXPECT_EQ(cells.Object(2, 1), 0u);
    EXPECT_EQ(cells.Cell(0, 1), QStringLiteral("r1c2"));
    cells.MoveCol(0, 3);
    EXPECT_EQ(cells.Object(3, 2), 1002u);
    EXPECT_EQ(cells.Cell(3, 2), QStringLiteral("r2c2"));
    EXPECT_EQ(cells.Cell(0, 2), QStringLiteral("r2c0"));

    // Growing both ways keeps what was there; the column that held the slots can go.
    cells.SetColCount(6);
    cells.SetRowCount(5);
    EXPECT_EQ(cells.Object(3, 2), 1002u);
    EXPECT_EQ(cells.Object(3, 4), 0u);
    EXPECT_EQ(cells.Object(5, 4), 0u);
    cells.SetObject(5, 4, 7);
    EXPECT_EQ(cells.Object(5, 4), 7u);
    cells.SetColCount(3);
    cells.SetColCount(6);
    EXPECT_EQ(cells.Object(3, 2), 0u);
    EXPECT_EQ(cells.Object(5, 4), 0u);
    EXPECT_EQ(cells.Cell(2, 2), QStringLiteral("r2c3"));
    EXPECT_EQ(cells.Cell(3, 2), QString());
}

TEST(GridCells, EqualTextsStayEqualWhenShared)
{
    // Equal texts written into many cells read back equal; changing one leaves the others.
    TGridCells cells(3, 200, 0, 0);
    for (int r = 0; r < 200; ++r) {
        cells.SetCell(0, r, QString::number(r % 3));
        cells.SetCell(1, r, QString::number(r));
    }
    QString kept = cells.Cell(0, 3);
    cells.SetCell(0, 3, QStringLiteral("x"));
    kept.append(QLatin1Char('!'));
    for (int r = 0; r < 200; ++r) {
        EXPECT_EQ(cells.Cell(0, r), r == 3 ? QStringLiteral("x") : QString::number(r % 3));
        EXPECT_EQ(cells.Cell(1, r), QString::number(r));
    }
    EXPECT_EQ(kept, QStringLiteral("0!"));
}
