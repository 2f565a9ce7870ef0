#include "grid/GridCells.h"

#include <algorithm>

TGridCells::TGridCells(int colCount, int rowCount, int fixedCols, int fixedRows)
    : fFixedCols(fixedCols), fFixedRows(fixedRows)
{
    Resize(std::max(colCount, fixedCols + 1), std::max(rowCount, fixedRows + 1));
    fCurrent = {fFixedCols, fFixedRows};
    fSelection = {fFixedCols, fFixedRows, fFixedCols, fFixedRows};
}

void TGridCells::Resize(int colCount, int rowCount)
{
    if (colCount == fColCount && rowCount == fRowCount)
        return;
    if (colCount == fColCount) {
        // Rows only: the row-major arrays grow or shrink at their end.
        const size_t size = static_cast<size_t>(colCount) * static_cast<size_t>(rowCount);
        fCells.resize(size);
        fObjects.resize(size, 0);
    } else {
        std::vector<QString> cells(static_cast<size_t>(colCount) * static_cast<size_t>(rowCount));
        std::vector<quintptr> objects(cells.size(), 0);
        const int keepCols = std::min(colCount, fColCount);
        const int keepRows = std::min(rowCount, fRowCount);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepCols; ++c) {
                const size_t to =
                    static_cast<size_t>(r) * static_cast<size_t>(colCount) + static_cast<size_t>(c);
                cells[to] = std::move(fCells[Index(c, r)]);
                objects[to] = fObjects[Index(c, r)];
            }
        fCells = std::move(cells);
        fObjects = std::move(objects);
    }
    fColWidths.resize(static_cast<size_t>(colCount), fDefaultColWidth);
    fRowHeights.resize(static_cast<size_t>(rowCount), fDefaultRowHeight);
    fColCount = colCount;
    fRowCount = rowCount;
}

void TGridCells::LayoutChanged()
{
    if (fListener)
        fListener->GridLayoutChanged();
}

void TGridCells::ClampCurrent()
{
    const int col = std::clamp(fCurrent.X, fFixedCols, fColCount - 1);
    const int row = std::clamp(fCurrent.Y, fFixedRows, fRowCount - 1);
    fCurrent = {col, row};
    fSelection.Left = std::clamp(fSelection.Left, fFixedCols, fColCount - 1);
    fSelection.Right = std::clamp(fSelection.Right, fFixedCols, fColCount - 1);
    fSelection.Top = std::clamp(fSelection.Top, fFixedRows, fRowCount - 1);
    fSelection.Bottom = std::clamp(fSelection.Bottom, fFixedRows, fRowCount - 1);
}

void TGridCells::SetColCount(int count)
{
    count = std::max(count, 1);
    if (fFixedCols >= count)
        fFixedCols = count - 1;
    Resize(count, fRowCount);
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::SetRowCount(int count)
{
    count = std::max(count, 1);
    if (fFixedRows >= count)
        fFixedRows = count - 1;
    Resize(fColCount, count);
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::SetFixedCols(int count)
{
    fFixedCols = std::clamp(count, 0, fColCount - 1);
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::SetFixedRows(int count)
{
    fFixedRows = std::clamp(count, 0, fRowCount - 1);
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::SetCell(int col, int row, const QString& text)
{
    QString& cell = fCells[Index(col, row)];
    if (cell == text)
        return;
    cell = text;
    if (fListener)
        fListener->GridCellChanged(col, row);
}

void TGridCells::SetColWidth(int col, int width)
{
    fColWidths[static_cast<size_t>(col)] = width;
    LayoutChanged();
}

void TGridCells::SetRowHeight(int row, int height)
{
    fRowHeights[static_cast<size_t>(row)] = height;
    LayoutChanged();
}

void TGridCells::SetDefaultColWidth(int width)
{
    fDefaultColWidth = width;
    std::fill(fColWidths.begin(), fColWidths.end(), width);
    LayoutChanged();
}

void TGridCells::SetDefaultRowHeight(int height)
{
    fDefaultRowHeight = height;
    std::fill(fRowHeights.begin(), fRowHeights.end(), height);
    LayoutChanged();
}

void TGridCells::SetGridLineWidth(int width)
{
    fGridLineWidth = std::max(0, width);
    LayoutChanged();
}

void TGridCells::MoveRow(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= fRowCount || to >= fRowCount)
        return;
    const auto stride = static_cast<ptrdiff_t>(fColCount);
    auto rotate = [&](auto& v, ptrdiff_t width) {
        const auto base = v.begin();
        if (from < to)
            std::rotate(base + from * width, base + (from + 1) * width, base + (to + 1) * width);
        else
            std::rotate(base + to * width, base + from * width, base + (from + 1) * width);
    };
    rotate(fCells, stride);
    rotate(fObjects, stride);
    rotate(fRowHeights, 1);
    LayoutChanged();
}

void TGridCells::MoveCol(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= fColCount || to >= fColCount)
        return;
    for (int r = 0; r < fRowCount; ++r) {
        const auto base = static_cast<ptrdiff_t>(r) * fColCount;
        auto rotateRow = [&](auto& v) {
            const auto b = v.begin() + base;
            if (from < to)
                std::rotate(b + from, b + from + 1, b + to + 1);
            else
                std::rotate(b + to, b + from, b + from + 1);
        };
        rotateRow(fCells);
        rotateRow(fObjects);
    }
    const auto b = fColWidths.begin();
    if (from < to)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else
        std::rotate(b + to, b + from, b + from + 1);
    LayoutChanged();
}

void TGridCells::DeleteRow(int row)
{
    if (row < 0 || row >= fRowCount || fRowCount <= fFixedRows + 1)
        return;
    MoveRow(row, fRowCount - 1);
    SetRowCount(fRowCount - 1);
}

void TGridCells::DeleteCol(int col)
{
    if (col < 0 || col >= fColCount || fColCount <= fFixedCols + 1)
        return;
    MoveCol(col, fColCount - 1);
    SetColCount(fColCount - 1);
}

void TGridCells::SetCurrent(int col, int row)
{
    fCurrent = {col, row};
    fSelection = {col, row, col, row};
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::SetSelection(const TGridRect& selection)
{
    fSelection = selection;
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::PermuteRows(int first, const std::vector<int>& order)
{
    const auto stride = static_cast<size_t>(fColCount);
    std::vector<QString> cells(order.size() * stride);
    std::vector<quintptr> objects(cells.size());
    std::vector<int> heights(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const size_t from = Index(0, order[i]);
        for (size_t c = 0; c < stride; ++c) {
            cells[i * stride + c] = std::move(fCells[from + c]);
            objects[i * stride + c] = fObjects[from + c];
        }
        heights[i] = fRowHeights[static_cast<size_t>(order[i])];
    }
    const size_t base = static_cast<size_t>(first) * stride;
    std::move(cells.begin(), cells.end(), fCells.begin() + static_cast<ptrdiff_t>(base));
    std::copy(objects.begin(), objects.end(), fObjects.begin() + static_cast<ptrdiff_t>(base));
    std::copy(heights.begin(), heights.end(), fRowHeights.begin() + first);
    LayoutChanged();
}

void TGridCells::DeleteRows(int first, int count)
{
    count = std::min(count, fRowCount - std::max(first, 0));
    count = std::min(count, fRowCount - fFixedRows - 1);
    if (first < 0 || count <= 0)
        return;
    const auto stride = static_cast<ptrdiff_t>(fColCount);
    fCells.erase(fCells.begin() + first * stride, fCells.begin() + (first + count) * stride);
    fObjects.erase(fObjects.begin() + first * stride, fObjects.begin() + (first + count) * stride);
    fRowHeights.erase(fRowHeights.begin() + first, fRowHeights.begin() + first + count);
    fRowCount -= count;
    ClampCurrent();
    LayoutChanged();
}
