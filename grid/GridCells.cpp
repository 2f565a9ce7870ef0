/*
 * Keeps a grid's texts in one row-major array and its slots in one array per column, beside the
 * column widths and row heights, and holds all of them to the same counts while rows and columns
 * are added, moved, permuted or deleted. Count changes run in a fixed order: the arrays first,
 * then the current cell and selection are pulled back among the data cells, then the listener is
 * told. Texts pass through a small cache on their way in, so that equal ones can share a buffer.
 * Single deletes are a move to the end plus a smaller count; the bulk deletes close the gap
 * directly.
 */
#include "grid/GridCells.h"

#include "platform/HugePages.h"

#include <algorithm>
#include <new>

void* AllocateCellBlock(size_t bytes)
{
    // The heap keeps its own alignment, so that a freed block goes back to it and the next
    // table of that size reuses it warm.
    void* block = ::operator new(bytes);
    // The advice comes before the caller constructs a cell in the block, so it is in place when
    // the first writes fault the pages in.
    AdviseHugePages(block, bytes);
    return block;
}

// The block must come from AllocateCellBlock, whose ::operator new pairs with this delete; the
// size is not needed for that.
void FreeCellBlock(void* block, size_t /*bytes*/)
{
    ::operator delete(block);
}

TGridCells::TGridCells(int colCount, int rowCount, int fixedCols, int fixedRows)
    : fFixedCols(fixedCols), fFixedRows(fixedRows)
{
    // Here the counts give way to the fixed counts, the reverse of SetColCount: 3 columns with 3
    // fixed ones make 4, so a data cell exists for the current cell and the selection.
    Resize(std::max(colCount, fixedCols + 1), std::max(rowCount, fixedRows + 1));
    fCurrent = {fFixedCols, fFixedRows};
    fSelection = {fFixedCols, fFixedRows, fFixedCols, fFixedRows};
}

// Brings the arrays to the new counts but neither clamps the current cell nor tells the listener;
// the setters do that afterwards. Texts within both the old and the new size keep their
// coordinates.
void TGridCells::Resize(int colCount, int rowCount)
{
    if (colCount == fColCount && rowCount == fRowCount)
        return;
    if (colCount == fColCount) {
        // Rows only: the row-major texts grow or shrink at their end.
        fCells.resize(static_cast<size_t>(colCount) * static_cast<size_t>(rowCount));
    } else {
        // A new column count changes the stride and with it the place of the texts: cell (1, 2)
        // sits at 11 with 5 columns, at 13 with 6.
        TCellVector<QString> cells(static_cast<size_t>(colCount) * static_cast<size_t>(rowCount));
        const int keepCols = std::min(colCount, fColCount);
        const int keepRows = std::min(rowCount, fRowCount);
        for (int r = 0; r < keepRows; ++r)
            for (int c = 0; c < keepCols; ++c)
                cells[static_cast<size_t>(r) * static_cast<size_t>(colCount) +
                      static_cast<size_t>(c)] = std::move(fCells[Index(c, r)]);
        fCells = std::move(cells);
        fObjects.resize(static_cast<size_t>(colCount));
    }
    // Only columns that have slots follow the row count; an empty one stays empty and reads as 0
    // in Object.
    for (TCellVector<quintptr>& ids : fObjects)
        if (!ids.empty())
            ids.resize(static_cast<size_t>(rowCount), 0);
    fColWidths.resize(static_cast<size_t>(colCount), fDefaultColWidth);
    fRowHeights.resize(static_cast<size_t>(rowCount), fDefaultRowHeight);
    // The counts change last, because Index has to address the old array with the old fColCount
    // during the copy above.
    fColCount = colCount;
    fRowCount = rowCount;
}

void TGridCells::LayoutChanged()
{
    if (fListener)
        fListener->GridLayoutChanged();
}

// The fixed counts must already be below the counts, since std::clamp needs a lower bound that is
// not above the upper one. With 1 fixed column out of 5, column 9 becomes 4 and column 0 becomes
// 1.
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
    // The fixed columns give way before ClampCurrent runs: a count of 2 with 3 fixed columns
    // leaves 1 fixed and 1 data column.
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
    // The upper bound leaves at least one data column beside the fixed ones, which ClampCurrent
    // relies on.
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

const QString& TGridCells::Shared(const QString& text)
{
    // Literals and raw data own no buffer, and long texts rarely repeat.
    constexpr qsizetype Longest = 40;
    if (text.isEmpty() || !text.data_ptr().isMutable() || text.capacity() > Longest)
        return text;
    // The hash picks one place, and a different text found there is replaced, so a collision costs
    // a missed sharing but cannot return a wrong text. The returned reference points into the
    // cache and another store may overwrite it; SetCell copies it at once.
    QString& recent = fRecentTexts[qHash(text) % fRecentTexts.size()];
    if (recent != text)
        recent = text;
    return recent;
}

void TGridCells::SetCell(int col, int row, const QString& text)
{
    QString& cell = fCells[Index(col, row)];
    // An equal text returns before the listener hears of it, so rewriting unchanged cells causes
    // no notices.
    if (cell == text)
        return;
    cell = Shared(text);
    if (fListener)
        fListener->GridCellChanged(col, row);
}

void TGridCells::SetObject(int col, int row, quintptr value)
{
    Q_ASSERT(IsInside(col, row));
    TCellVector<quintptr>& ids = fObjects[static_cast<size_t>(col)];
    if (ids.empty()) {
        // A 0 in a column without slots is what Object returns anyway, so no array is made for it.
        if (value == 0)
            return;
        ids.resize(static_cast<size_t>(fRowCount), 0);
    }
    ids[static_cast<size_t>(row)] = value;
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
    // Widths set one by one are overwritten too, hidden columns included; columns that Resize adds
    // later start with the same default.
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
    // One rotation of the span between the two rows: moving row 1 to 3 turns A B C D into A C D B,
    // moving 3 to 1 gives A D B C. The width is the number of items a row takes, fColCount for
    // texts and 1 for slots and heights.
    auto rotate = [&](auto& v, ptrdiff_t width) {
        const auto base = v.begin();
        if (from < to)
            std::rotate(base + from * width, base + (from + 1) * width, base + (to + 1) * width);
        else
            std::rotate(base + to * width, base + from * width, base + (from + 1) * width);
    };
    rotate(fCells, stride);
    for (TCellVector<quintptr>& ids : fObjects)
        if (!ids.empty())
            rotate(ids, 1);
    rotate(fRowHeights, 1);
    // The current cell and the selection keep their coordinates; they do not follow the moved row.
    LayoutChanged();
}

void TGridCells::MoveCol(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= fColCount || to >= fColCount)
        return;
    auto rotate = [&](auto b) {
        if (from < to)
            std::rotate(b + from, b + from + 1, b + to + 1);
        else
            std::rotate(b + to, b + from, b + from + 1);
    };
    for (int r = 0; r < fRowCount; ++r)
        rotate(fCells.begin() + static_cast<ptrdiff_t>(r) * fColCount);
    // Whole slot arrays change places here, so the slots themselves are not touched.
    rotate(fObjects.begin());
    rotate(fColWidths.begin());
    LayoutChanged();
}

void TGridCells::DeleteRow(int row)
{
    // One data row has to remain, so SetRowCount below finds no reason to lower the fixed count.
    if (row < 0 || row >= fRowCount || fRowCount <= fFixedRows + 1)
        return;
    // At the end the row can be cut off without disturbing the others. The listener is told twice,
    // except for the last row, where MoveRow returns early.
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
    // Coordinates outside the data cells are allowed: ClampCurrent takes both the current cell and
    // the one-cell selection to the nearest data cell.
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

namespace {

// Rows First.. of a row-major array (Stride items a row) take the rows Order names, in place:
// each cycle of the permutation moves its rows once, through one row of scratch. The rows a
// cycle reads lie anywhere in a big table, so the walk asks for a few rows ahead early.
template <typename T>
void PermuteInPlace(T* items, size_t stride, int first, const std::vector<int>& order,
                    std::vector<bool>& done)
{
    constexpr int Lookahead = 4;
    done.assign(order.size(), false);
    std::vector<T> scratch(stride);
    T* const base = items + static_cast<size_t>(first) * stride;
    // Order holds absolute row indexes, the walk counts from First. Each row of the range must
    // occur exactly once, otherwise a cycle would not lead back to its start.
    auto source = [&](size_t at) { return static_cast<size_t>(order[at] - first); };
    for (size_t start = 0; start < order.size(); ++start) {
        if (done[start])
            continue;
        done[start] = true;
        size_t from = source(start);
        if (from == start)
            continue;
        // Ahead runs up to four steps in front of From on the same cycle and stops at the start
        // row, which is in scratch by then.
        size_t ahead = from;
        for (int k = 0; k < Lookahead && ahead != start; ++k)
            ahead = source(ahead);
        // With First 1 and Order 3, 1, 2 the rows A B C become C A B: A goes to scratch, C to the
        // first place, B to the third, and A returns into the second.
        std::move(base + start * stride, base + (start + 1) * stride, scratch.begin());
        size_t to = start;
        while (from != start) {
            if (ahead != start) {
                const auto* row = reinterpret_cast<const char*>(base + ahead * stride);
                for (size_t byte = 0; byte < stride * sizeof(T); byte += 64)
                    __builtin_prefetch(row + byte);
                ahead = source(ahead);
            }
            std::move(base + from * stride, base + (from + 1) * stride, base + to * stride);
            done[from] = true;
            to = from;
            from = source(from);
        }
        std::move(scratch.begin(), scratch.end(), base + to * stride);
    }
}

} // namespace

void TGridCells::PermuteRows(int first, const std::vector<int>& order)
{
    std::vector<bool> done;
    PermuteInPlace(fCells.data(), static_cast<size_t>(fColCount), first, order, done);
    for (TCellVector<quintptr>& ids : fObjects)
        if (!ids.empty())
            PermuteInPlace(ids.data(), 1, first, order, done);
    PermuteInPlace(fRowHeights.data(), 1, first, order, done);
    LayoutChanged();
}

void TGridCells::DeleteRows(int first, int count)
{
    // With 10 rows, 1 of them fixed, First 7 and Count 5, this limit gives 3; the next one allows
    // at most 8, so that a data row is left. A First past the end makes the count 0 or less and
    // nothing happens.
    count = std::min(count, fRowCount - std::max(first, 0));
    count = std::min(count, fRowCount - fFixedRows - 1);
    if (first < 0 || count <= 0)
        return;
    const auto stride = static_cast<ptrdiff_t>(fColCount);
    fCells.erase(fCells.begin() + first * stride, fCells.begin() + (first + count) * stride);
    for (TCellVector<quintptr>& ids : fObjects)
        if (!ids.empty())
            ids.erase(ids.begin() + first, ids.begin() + first + count);
    fRowHeights.erase(fRowHeights.begin() + first, fRowHeights.begin() + first + count);
    fRowCount -= count;
    ClampCurrent();
    LayoutChanged();
}

void TGridCells::DeleteCols(int first, int count)
{
    count = std::min(count, fColCount - std::max(first, 0));
    count = std::min(count, fColCount - fFixedCols - 1);
    if (first < 0 || count <= 0)
        return;
    // Each row closes up in place: every kept text moves once, toward the front.
    const size_t rows = static_cast<size_t>(fRowCount);
    const size_t cols = static_cast<size_t>(fColCount);
    const size_t from = static_cast<size_t>(first);
    const size_t to = from + static_cast<size_t>(count);
    size_t kept = 0;
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            if (c < from || c >= to) {
                // Kept never overtakes the source, so no text is overwritten before it has moved.
                // Two rows of 4 columns losing columns 1 and 2 move the items 0, 3, 4, 7 to 0, 1,
                // 2, 3.
                const size_t source = r * cols + c;
                if (source != kept)
                    fCells[kept] = std::move(fCells[source]);
                ++kept;
            }
    fCells.erase(fCells.begin() + static_cast<ptrdiff_t>(kept), fCells.end());
    fObjects.erase(fObjects.begin() + first, fObjects.begin() + first + count);
    fColWidths.erase(fColWidths.begin() + first, fColWidths.begin() + first + count);
    fColCount -= count;
    ClampCurrent();
    LayoutChanged();
}
