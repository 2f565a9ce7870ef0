#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

// A cell coordinate: column X, row Y; -1, -1 for none.
struct TGridCoord
{
    int X = -1;
    int Y = -1;
    bool operator==(const TGridCoord&) const = default;
};

// A cell rectangle, both corners included.
struct TGridRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TGridRect&) const = default;
    bool Contains(int col, int row) const
    {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
};

// The allocator of the cell arrays. Big blocks (a table of 100,000 rows holds tens of
// megabytes of cells) ask the kernel for huge pages: filled in 4 KiB pages, a fresh table
// spends more time taking page faults than writing its cells.
void* AllocateCellBlock(size_t bytes);
void FreeCellBlock(void* block, size_t bytes);

template <typename T> struct TCellAllocator
{
    using value_type = T;
    TCellAllocator() = default;
    template <typename U> TCellAllocator(const TCellAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateCellBlock(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeCellBlock(p, n * sizeof(T)); }
    template <typename U> bool operator==(const TCellAllocator<U>&) const noexcept { return true; }
};

template <typename T> using TCellVector = std::vector<T, TCellAllocator<T>>;

// Told about changes of a cell store by the view that shows it.
class IGridCellsListener
{
public:
    virtual ~IGridCellsListener() = default;
    virtual void GridCellChanged(int col, int row) = 0;
    virtual void GridLayoutChanged() = 0;
};

// The widget-free state of a string grid: texts and one pointer-sized slot per cell, the
// counts, fixed counts, column widths and row heights (-1 hides), the current cell and the
// selection. A view shows it; reports use it without one.
class TGridCells
{
public:
    static constexpr int DefaultColWidthPx = 64;

    TGridCells(int colCount = 5, int rowCount = 5, int fixedCols = 1, int fixedRows = 1);

    int ColCount() const { return fColCount; }
    int RowCount() const { return fRowCount; }
    int FixedCols() const { return fFixedCols; }
    int FixedRows() const { return fFixedRows; }
    // Counts below the fixed counts + 1 are raised to them; fixed counts above the counts
    // are lowered, as the platform grid does.
    void SetColCount(int count);
    void SetRowCount(int count);
    void SetFixedCols(int count);
    void SetFixedRows(int count);

    const QString& Cell(int col, int row) const { return fCells[Index(col, row)]; }
    void SetCell(int col, int row, const QString& text);
    quintptr Object(int col, int row) const
    {
        Q_ASSERT(IsInside(col, row));
        const TCellVector<quintptr>& ids = fObjects[static_cast<size_t>(col)];
        return ids.empty() ? 0 : ids[static_cast<size_t>(row)];
    }
    void SetObject(int col, int row, quintptr value);
    bool IsInside(int col, int row) const
    {
        return col >= 0 && row >= 0 && col < fColCount && row < fRowCount;
    }

    int ColWidth(int col) const { return fColWidths[static_cast<size_t>(col)]; }
    int RowHeight(int row) const { return fRowHeights[static_cast<size_t>(row)]; }
    void SetColWidth(int col, int width);
    void SetRowHeight(int row, int height);
    int DefaultColWidth() const { return fDefaultColWidth; }
    int DefaultRowHeight() const { return fDefaultRowHeight; }
    // Every column (row) takes the new default.
    void SetDefaultColWidth(int width);
    void SetDefaultRowHeight(int height);
    int GridLineWidth() const { return fGridLineWidth; }
    void SetGridLineWidth(int width);

    // Cells, slot and height (width) move together.
    void MoveRow(int from, int to);
    void MoveCol(int from, int to);
    void DeleteRow(int row);
    void DeleteCol(int col);
    // Rows from First on take the rows Order names (Order[i] = the old index of row First + i),
    // in one pass: cells, slots and heights.
    void PermuteRows(int first, const std::vector<int>& order);
    // Count rows from First on leave in one pass; the counts stay at least the fixed ones + 1.
    void DeleteRows(int first, int count);
    // The same for Count columns from First on.
    void DeleteCols(int first, int count);

    TGridCoord Current() const { return fCurrent; }
    void SetCurrent(int col, int row);
    const TGridRect& Selection() const { return fSelection; }
    void SetSelection(const TGridRect& selection);

    void SetListener(IGridCellsListener* listener) { fListener = listener; }

private:
    size_t Index(int col, int row) const
    {
        Q_ASSERT(IsInside(col, row));
        return static_cast<size_t>(row) * static_cast<size_t>(fColCount) + static_cast<size_t>(col);
    }

    void Resize(int colCount, int rowCount);
    // The text to store: a recently stored equal text when there is one, so that the
    // repeated texts of a table (task names, rates, flags) share one buffer.
    const QString& Shared(const QString& text);
    void ClampCurrent();
    void LayoutChanged();

    int fColCount = 0;
    int fRowCount = 0;
    int fFixedCols = 0;
    int fFixedRows = 0;
    // Texts row by row; slots column by column, a column's only once one of them is set:
    // most tables use the slots of a column or two.
    TCellVector<QString> fCells;
    std::vector<TCellVector<quintptr>> fObjects;
    std::array<QString, 256> fRecentTexts;
    std::vector<int> fColWidths;
    std::vector<int> fRowHeights;
    int fDefaultColWidth = DefaultColWidthPx;
    int fDefaultRowHeight = 24;
    int fGridLineWidth = 1;
    TGridCoord fCurrent;
    TGridRect fSelection;
    IGridCellsListener* fListener = nullptr;
};
