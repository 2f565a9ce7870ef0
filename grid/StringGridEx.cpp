/*
 * Draws a scrolling table of text cells over a cell store and turns keys and mouse actions into
 * moves of its current cell, selection, column widths and scroll position. The store keeps the
 * texts, sizes, current cell and selection and reports changes back through the listener calls,
 * while the widget keeps the first scrolled row and column, the options and the mouse state. Most
 * navigation runs through FocusCell, which asks the table for permission, updates the store,
 * scrolls and then notifies. A negative width or height marks a hidden column or row, and the
 * geometry code skips it. Scroll bars count whole rows and columns, not pixels.
 */
#include "grid/StringGridEx.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <algorithm>

namespace {

// How near a column border the pointer must be to size the column.
constexpr int SizingMargin = 3;

} // namespace

// Shows the given store, which stays the caller's, or creates one that the widget owns. fOwnCells
// has to be declared before fCells, because the second initializer reads the first.
TStringGridEx::TStringGridEx(QWidget* parent, TGridCells* cells)
    : QAbstractScrollArea(parent), fOwnCells(cells ? nullptr : std::make_unique<TGridCells>()),
      fCells(cells ? cells : fOwnCells.get())
{
    // The member defaults of 1 for the top row and left column need not match the store's fixed
    // counts, so both are taken from the store before the scroll bars are set up.
    fCells->SetListener(this);
    fTopRow = FixedRows();
    fLeftCol = FixedCols();
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves with no button down would not arrive and the column sizing cursor
    // could not appear.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so PaintCells must fill the whole area
    // itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::StyledPanel);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    UpdateScrollBars();
}

// A store passed in from outside can outlive the widget, so it must lose its pointer to this
// listener first.
TStringGridEx::~TStringGridEx()
{
    fCells->SetListener(nullptr);
}

// --- Counts and sizes ---

void TStringGridEx::SetColCount(int count)
{
    // The old counts are read before the store changes, because SizeChanged hands them to the
    // table. An unchanged count returns without any notification.
    const int oldCols = ColCount();
    const int oldRows = RowCount();
    if (count == oldCols)
        return;
    fCells->SetColCount(count);
    SizeChanged(oldCols, oldRows);
}

void TStringGridEx::SetRowCount(int count)
{
    const int oldCols = ColCount();
    const int oldRows = RowCount();
    if (count == oldRows)
        return;
    fCells->SetRowCount(count);
    SizeChanged(oldCols, oldRows);
}

void TStringGridEx::SetColWidths(int col, int width)
{
    // The store is changed first, so an override of ColWidthsChanged already reads the new width.
    fCells->SetColWidth(col, width);
    ColWidthsChanged();
}

void TStringGridEx::SetRowHeights(int row, int height)
{
    fCells->SetRowHeight(row, height);
    RowHeightsChanged();
}

// A hidden column adds neither width nor line, while a column of width 0 still adds its line.
// Widths 50, -1 and 30 with a line of 1 give 51 + 31 = 82.
int64_t TStringGridEx::TotalWidth() const
{
    int64_t sum = 0;
    for (int c = 0; c < ColCount(); ++c)
        if (ColWidths(c) >= 0)
            sum += ColWidths(c) + GridLineWidth();
    return sum;
}

int64_t TStringGridEx::TotalHeight() const
{
    int64_t sum = 0;
    for (int r = 0; r < RowCount(); ++r)
        if (RowHeights(r) >= 0)
            sum += RowHeights(r) + GridLineWidth();
    return sum;
}

// The viewport x at which the scrolled columns begin, since the fixed ones stay at the left
// whatever fLeftCol is.
int TStringGridEx::FixedAreaWidth() const
{
    int w = 0;
    for (int c = 0; c < FixedCols(); ++c)
        if (ColWidths(c) >= 0)
            w += ColWidths(c) + GridLineWidth();
    return w;
}

int TStringGridEx::FixedAreaHeight() const
{
    int h = 0;
    for (int r = 0; r < FixedRows(); ++r)
        if (RowHeights(r) >= 0)
            h += RowHeights(r) + GridLineWidth();
    return h;
}

// --- Current cell and scrolling ---

bool TStringGridEx::SelectCell(int /*col*/, int /*row*/)
{
    return true;
}

// Clamps the target into the data cells, so callers may pass a place beyond the edge. There must
// be at least one data row and column, as std::clamp needs a lower bound no greater than the upper
// one. When SelectCell refuses, nothing has changed yet and no notification is sent.
bool TStringGridEx::FocusCell(int col, int row, bool extendSelection)
{
    col = std::clamp(col, FixedCols(), ColCount() - 1);
    row = std::clamp(row, FixedRows(), RowCount() - 1);
    if (!SelectCell(col, row))
        return false;
    if (extendSelection && (fOptions & goRangeSelect)) {
        // The anchor is the corner that stays put while the selection is extended. With the anchor
        // at column 2, row 3, extending to column 1, row 5 selects columns 1 to 2 and rows 3 to 5;
        // extending on to column 4, row 4 selects columns 2 to 4 and rows 3 to 4.
        const TGridCoord anchor = fAnchor.X >= 0 ? fAnchor : fCells->Current();
        fCells->SetCurrent(col, row);
        fCells->SetSelection({std::min(anchor.X, col), std::min(anchor.Y, row),
                              std::max(anchor.X, col), std::max(anchor.Y, row)});
        fAnchor = anchor;
    } else {
        fCells->SetCurrent(col, row);
        fAnchor = {col, row};
    }
    // Row selection keeps the rows found above and widens the columns to all data columns, so it
    // has to come after both branches.
    if (fOptions & goRowSelect) {
        TGridRect s = Selection();
        s.Left = FixedCols();
        s.Right = ColCount() - 1;
        fCells->SetSelection(s);
    }
    ScrollToCurrent();
    viewport()->update();
    // Comes last, so an override sees the new cell, selection and scroll position.
    SelectionMoved();
    return true;
}

void TStringGridEx::SelectionMoved()
{
}

QColor TStringGridEx::GridLineColor(bool fixed) const
{
    return fixed ? palette().color(QPalette::Mid) : GridDataLineColor(palette());
}

// Goes through FocusCell, so the table can refuse the move, and the selection anchor moves along.
void TStringGridEx::SetCol(int col)
{
    FocusCell(col, Row(), false);
}

void TStringGridEx::SetRow(int row)
{
    FocusCell(Col(), row, false);
}

int TStringGridEx::LastTopRow() const
{
    // The top row that shows the last rows at the bottom.
    const int available = viewport()->height() - FixedAreaHeight();
    // Adds up rows from the last one upwards while they still fit. With 10 rows of height 20, a
    // line of 1 and 65 pixels available, rows 9, 8 and 7 use 63 and row 6 would make 84, so the
    // result is 7. If not even the last row fits, the last row is the result.
    int used = 0;
    int top = RowCount() - 1;
    for (int r = RowCount() - 1; r >= FixedRows(); --r) {
        if (RowHeights(r) < 0)
            continue;
        used += RowHeights(r) + GridLineWidth();
        if (used > available)
            break;
        top = r;
    }
    return std::max(top, FixedRows());
}

int TStringGridEx::LastLeftCol() const
{
    const int available = viewport()->width() - FixedAreaWidth();
    int used = 0;
    int left = ColCount() - 1;
    for (int c = ColCount() - 1; c >= FixedCols(); --c) {
        if (ColWidths(c) < 0)
            continue;
        used += ColWidths(c) + GridLineWidth();
        if (used > available)
            break;
        left = c;
    }
    return std::max(left, FixedCols());
}

// The upper bound is raised to FixedRows() so that the clamp stays valid in a grid without data
// rows. An unchanged row returns early and sends no TopLeftChanged.
void TStringGridEx::SetTopRow(int row)
{
    row = std::clamp(row, FixedRows(), std::max(FixedRows(), RowCount() - 1));
    if (row == fTopRow)
        return;
    fTopRow = row;
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

void TStringGridEx::SetLeftCol(int col)
{
    col = std::clamp(col, FixedCols(), std::max(FixedCols(), ColCount() - 1));
    if (col == fLeftCol)
        return;
    fLeftCol = col;
    UpdateScrollBars();
    viewport()->update();
    TopLeftChanged();
}

void TStringGridEx::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

// Counts from the current top row and leaves out a row that is cut off at the bottom. The result
// can be 0 in a low viewport, which is why paging and the page step use at least 1.
int TStringGridEx::VisibleRowCount() const
{
    const int available = viewport()->height() - FixedAreaHeight();
    int used = 0, count = 0;
    for (int r = fTopRow; r < RowCount(); ++r) {
        if (RowHeights(r) < 0)
            continue;
        used += RowHeights(r) + GridLineWidth();
        if (used > available)
            break;
        ++count;
    }
    return count;
}

int TStringGridEx::VisibleColCount() const
{
    const int available = viewport()->width() - FixedAreaWidth();
    int used = 0, count = 0;
    for (int c = fLeftCol; c < ColCount(); ++c) {
        if (ColWidths(c) < 0)
            continue;
        used += ColWidths(c) + GridLineWidth();
        if (used > available)
            break;
        ++count;
    }
    return count;
}

// A cell before the first scrolled row or column becomes the first one. A cell further on moves
// the view forward step by step, so it ends near the bottom or right edge instead of jumping to
// the top or left.
void TStringGridEx::ScrollToCurrent()
{
    const int row = Row();
    const int col = Col();
    if (row < fTopRow) {
        SetTopRow(row);
    } else if (row >= FixedRows()) {
        // RowTop gives -1 for a row that starts below the viewport, so the view advances until the
        // row's top edge is inside.
        while (fTopRow < row && RowTop(row) < 0)
            SetTopRow(NextVisibleRow(fTopRow, 1));
        // The row may now start inside the viewport but end below it, so the top moves on by one
        // more row. The test against fTopRow keeps a row taller than the viewport from being
        // scrolled past.
        const int top = RowTop(row);
        if (top >= 0 && top + RowHeights(row) > viewport()->height() && fTopRow < row)
            SetTopRow(NextVisibleRow(fTopRow, 1));
    }
    if (col < fLeftCol) {
        SetLeftCol(col);
    } else if (col >= FixedCols()) {
        while (fLeftCol < col && ColLeft(col) < 0)
            SetLeftCol(fLeftCol + 1);
        const int left = ColLeft(col);
        if (left >= 0 && left + ColWidths(col) > viewport()->width() && fLeftCol < col)
            SetLeftCol(fLeftCol + 1);
    }
}

// Steps over hidden rows: from row 4 with step 1, hidden rows 5 and 6 lead to row 7. Past either
// end the clamp gives the first data row or the last row, even if that row is hidden.
int TStringGridEx::NextVisibleRow(int row, int step) const
{
    int r = row + step;
    while (r >= FixedRows() && r < RowCount() && RowHeights(r) < 0)
        r += step;
    return std::clamp(r, FixedRows(), RowCount() - 1);
}

// Fixed rows are measured from the viewport's top, the others from below the fixed area starting
// at fTopRow. With one fixed row, heights of 20, a line of 1 and fTopRow 3, row 5 starts at 21 +
// 21 + 21 = 63. Rows scrolled off the top, hidden rows and rows starting below the viewport give
// -1.
int TStringGridEx::RowTop(int row) const
{
    if (row < 0 || row >= RowCount() || RowHeights(row) < 0)
        return -1;
    const int limit = viewport()->height();
    int y = 0;
    if (row < FixedRows()) {
        for (int r = 0; r < row; ++r)
            if (RowHeights(r) >= 0)
                y += RowHeights(r) + GridLineWidth();
        return y;
    }
    if (row < fTopRow)
        return -1;
    y = FixedAreaHeight();
    for (int r = fTopRow; r < row; ++r) {
        if (RowHeights(r) >= 0)
            y += RowHeights(r) + GridLineWidth();
        // Leaves early, so asking for a far row in a long table does not add up every row before
        // it.
        if (y > limit)
            return -1;
    }
    return y <= limit ? y : -1;
}

int TStringGridEx::ColLeft(int col) const
{
    if (col < 0 || col >= ColCount() || ColWidths(col) < 0)
        return -1;
    const int limit = viewport()->width();
    int x = 0;
    if (col < FixedCols()) {
        for (int c = 0; c < col; ++c)
            if (ColWidths(c) >= 0)
                x += ColWidths(c) + GridLineWidth();
        return x;
    }
    if (col < fLeftCol)
        return -1;
    x = FixedAreaWidth();
    for (int c = fLeftCol; c < col; ++c) {
        if (ColWidths(c) >= 0)
            x += ColWidths(c) + GridLineWidth();
        if (x > limit)
            return -1;
    }
    return x <= limit ? x : -1;
}

QRect TStringGridEx::CellRect(int col, int row) const
{
    const int x = ColLeft(col);
    const int y = RowTop(row);
    if (x < 0 || y < 0)
        return QRect();
    return QRect(x, y, ColWidths(col), RowHeights(row));
}

// Walks the columns, then the rows, in the order they are painted. The grid line after a cell
// belongs to that cell: with widths of 50 and a line of 1, x from 0 to 50 is column 0 and 51
// starts the next one. A miss in either direction gives the empty coordinate, never half a cell.
TGridCoord TStringGridEx::MouseToCell(const QPoint& point) const
{
    TGridCoord cell;
    int x = 0;
    for (int c = 0; c < ColCount() && x <= point.x(); ++c) {
        // After the fixed columns the walk jumps to the first scrolled one, because the columns
        // between them take no room on screen.
        if (c == FixedCols())
            c = std::max(c, fLeftCol);
        if (c >= ColCount() || ColWidths(c) < 0)
            continue;
        const int w = ColWidths(c) + GridLineWidth();
        if (point.x() >= x && point.x() < x + w) {
            cell.X = c;
            break;
        }
        x += w;
    }
    int y = 0;
    for (int r = 0; r < RowCount() && y <= point.y(); ++r) {
        if (r == FixedRows())
            r = std::max(r, fTopRow);
        if (r >= RowCount() || RowHeights(r) < 0)
            continue;
        const int h = RowHeights(r) + GridLineWidth();
        if (point.y() >= y && point.y() < y + h) {
            cell.Y = r;
            break;
        }
        y += h;
    }
    if (cell.X < 0 || cell.Y < 0)
        return TGridCoord();
    return cell;
}

// --- Moving rows and columns ---

void TStringGridEx::MoveRow(int from, int to)
{
    // The hook runs after the store has moved the row, so an override finds it at its new place.
    fCells->MoveRow(from, to);
    RowMoved(from, to);
}

void TStringGridEx::MoveColumn(int from, int to)
{
    fCells->MoveCol(from, to);
    ColumnMoved(from, to);
}

// Moves the row to the end and then shortens the store by one, which drops it. The table therefore
// gets RowMoved first and SizeChanged after it. A row out of range is ignored, and so is the
// removal of the last remaining data row.
void TStringGridEx::DeleteRow(int row)
{
    const int oldCols = ColCount();
    const int oldRows = RowCount();
    if (row < 0 || row >= RowCount() || RowCount() <= FixedRows() + 1)
        return;
    MoveRow(row, RowCount() - 1);
    fCells->SetRowCount(RowCount() - 1);
    SizeChanged(oldCols, oldRows);
}

void TStringGridEx::DeleteColumn(int col)
{
    const int oldCols = ColCount();
    const int oldRows = RowCount();
    if (col < 0 || col >= ColCount() || ColCount() <= FixedCols() + 1)
        return;
    MoveColumn(col, ColCount() - 1);
    fCells->SetColCount(ColCount() - 1);
    SizeChanged(oldCols, oldRows);
}

// Empty hook, called after the store has its new counts; the arguments are the counts from before.
void TStringGridEx::SizeChanged(int /*oldColCount*/, int /*oldRowCount*/)
{
}
// Empty hook; DeleteRow also reaches it, with the last row as the target.
void TStringGridEx::RowMoved(int /*from*/, int /*to*/)
{
}
void TStringGridEx::ColumnMoved(int /*from*/, int /*to*/)
{
}
void TStringGridEx::ColWidthsChanged()
{
}
void TStringGridEx::RowHeightsChanged()
{
}

// --- Options and looks ---

void TStringGridEx::SetOptions(TGridOptions options)
{
    // Options are read at the moment they are used, so a repaint is enough to apply them.
    fOptions = options;
    viewport()->update();
}

void TStringGridEx::SetDrawingStyle(TGridDrawingStyle style)
{
    fDrawingStyle = style;
    viewport()->update();
}

// The colour is stored as given and resolved against the palette when a cell is drawn.
void TStringGridEx::SetGradientStartColor(TColor c)
{
    fGradientStartColor = c;
    viewport()->update();
}

void TStringGridEx::SetGradientEndColor(TColor c)
{
    fGradientEndColor = c;
    viewport()->update();
}

void TStringGridEx::SetFixedColor(TColor c)
{
    fFixedColor = c;
    viewport()->update();
}

void TStringGridEx::SetColor(TColor c)
{
    fColor = c;
    viewport()->update();
}

void TStringGridEx::SetBorderStyle(bool single)
{
    setFrameShape(single ? QFrame::StyledPanel : QFrame::NoFrame);
}

void TStringGridEx::SetScrollBars(TScrollStyle style)
{
    fScrollBars = style;
    UpdateScrollBars();
}

void TStringGridEx::SetDisableInactiveScrollbars(bool value)
{
    fDisableInactiveScrollbars = value;
    UpdateScrollBars();
}

// Brings the top row, left column and both scroll bars back in line with the store and the
// viewport size. It must run after anything that changes either of them.
void TStringGridEx::UpdateScrollBars()
{
    // Setting policies, ranges and values can call back into resizeEvent and scrollContentsBy
    // while the bars are half set up. The flag makes both leave the position alone until the end.
    if (fInScrollUpdate)
        return;
    fInScrollUpdate = true;
    // The store may have shrunk, so the positions are clamped before anything is measured from
    // them.
    fTopRow = std::clamp(fTopRow, FixedRows(), std::max(FixedRows(), RowCount() - 1));
    fLeftCol = std::clamp(fLeftCol, FixedCols(), std::max(FixedCols(), ColCount() - 1));
    auto setup = [&](QScrollBar* bar, bool allowed, int first, int last, int value,
                     Qt::Orientation o) {
        // With nothing to scroll, a bar disappears, unless fDisableInactiveScrollbars is set,
        // which keeps it in view but disabled.
        const bool active = last > first;
        Qt::ScrollBarPolicy policy = Qt::ScrollBarAlwaysOff;
        if (allowed)
            policy = active ? Qt::ScrollBarAlwaysOn
                            : (fDisableInactiveScrollbars ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
        if (o == Qt::Vertical)
            setVerticalScrollBarPolicy(policy);
        else
            setHorizontalScrollBarPolicy(policy);
        // Bar value 0 stands for the first data row or column. With one fixed row and a last top
        // row of 7, the range is 0 to 6 and top row 4 is value 3. The range must be set before the
        // value, because the bar clamps a value to its current range.
        bar->setRange(0, std::max(0, last - first));
        bar->setPageStep(std::max(1, o == Qt::Vertical ? VisibleRowCount() : VisibleColCount()));
        bar->setValue(value - first);
        bar->setEnabled(active);
    };
    setup(verticalScrollBar(), fScrollBars == ssVertical || fScrollBars == ssBoth, FixedRows(),
          LastTopRow(), fTopRow, Qt::Vertical);
    setup(horizontalScrollBar(), fScrollBars == ssHorizontal || fScrollBars == ssBoth, FixedCols(),
          LastLeftCol(), fLeftCol, Qt::Horizontal);
    fInScrollUpdate = false;
}

// Reads the absolute bar values instead of the deltas, so the position cannot drift from the bars.
// With one fixed row, value 3 gives top row 4. A move in both directions at once sends a single
// TopLeftChanged.
void TStringGridEx::scrollContentsBy(int /*dx*/, int /*dy*/)
{
    if (fInScrollUpdate)
        return;
    const int top = FixedRows() + verticalScrollBar()->value();
    const int left = FixedCols() + horizontalScrollBar()->value();
    bool changed = false;
    if (top != fTopRow) {
        fTopRow = std::clamp(top, FixedRows(), std::max(FixedRows(), RowCount() - 1));
        changed = true;
    }
    if (left != fLeftCol) {
        fLeftCol = std::clamp(left, FixedCols(), std::max(FixedCols(), ColCount() - 1));
        changed = true;
    }
    viewport()->update();
    if (changed)
        TopLeftChanged();
}

void TStringGridEx::GridCellChanged(int /*col*/, int /*row*/)
{
    // Filling many cells in a row asks for one repaint only; paintEvent clears the flag. A paint
    // override that left it set would stop later cell changes from showing.
    if (!fUpdatePending) {
        fUpdatePending = true;
        viewport()->update();
    }
}

void TStringGridEx::GridLayoutChanged()
{
    UpdateScrollBars();
    viewport()->update();
}

void TStringGridEx::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// Capping at 800 by 600 happens in 64 bits before the cast, so the sums of a huge table cannot
// overflow an int.
QSize TStringGridEx::sizeHint() const
{
    const int64_t w = std::min<int64_t>(TotalWidth(), 800) + 2 * frameWidth();
    const int64_t h = std::min<int64_t>(TotalHeight(), 600) + 2 * frameWidth();
    return QSize(static_cast<int>(w), static_cast<int>(h));
}

// --- Painting ---

void TStringGridEx::DrawFixedCell(QPainter& painter, const QRect& rect, const QString& text,
                                  Qt::Alignment alignment, bool pressed)
{
    const QPalette& pal = palette();
    if (fDrawingStyle == gdsThemed) {
        QStyleOptionHeader option;
        option.initFrom(this);
        // The header section is made larger by one grid line to the right and below, so its edges
        // lie on the line rather than inside the cell.
        option.rect = rect.adjusted(0, 0, GridLineWidth(), GridLineWidth());
        option.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
    } else if (fDrawingStyle == gdsGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, GridColorToQColor(fGradientStartColor, pal));
        gradient.setColorAt(1, GridColorToQColor(fGradientEndColor, pal));
        painter.fillRect(rect, gradient);
    } else {
        painter.fillRect(rect, GridColorToQColor(fFixedColor, pal));
    }
    painter.setPen(pal.color(QPalette::ButtonText));
    DrawCellText(painter, rect, text, alignment, Qt::ElideRight);
}

void TStringGridEx::DrawCellText(QPainter& painter, const QRect& rect, const QString& text,
                                 Qt::Alignment alignment, Qt::TextElideMode elide)
{
    if (text.isEmpty())
        return;
    // The text keeps 4 pixels free on both sides, and the shortening is measured against that
    // inner width: a cell 50 wide leaves 42 for the text.
    const int margin = 4;
    const QRect inner = rect.adjusted(margin, 0, -margin, 0);
    const QString shown = painter.fontMetrics().elidedText(text, elide, inner.width());
    painter.drawText(inner, static_cast<int>(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     shown);
}

void TStringGridEx::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                             TGridDrawState state)
{
    if (state & gdFixed) {
        DrawFixedCell(painter, rect, Cells(col, row), Qt::AlignLeft, false);
        return;
    }
    const QPalette& pal = palette();
    // The current cell loses its highlight while the grid has no keyboard focus; other selected
    // cells keep theirs.
    const bool selected = (state & gdSelected) && !((state & gdFocused) && !hasFocus());
    painter.fillRect(rect,
                     selected ? pal.color(QPalette::Highlight) : GridColorToQColor(fColor, pal));
    painter.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
    DrawCellText(painter, rect, Cells(col, row), Qt::AlignLeft, Qt::ElideRight);
}

// Cell positions are counted from the viewport's origin, not from the corner of the area; the area
// decides what is filled and which cells are skipped. Each cell goes through DrawCell with its
// state, then gets its grid lines and, for the current cell, the focus frame.
void TStringGridEx::PaintCells(QPainter& painter, const QRect& area)
{
    const QPalette& pal = palette();
    // Covers the space beyond the last row and column too, where no cell paints.
    painter.fillRect(area, GridColorToQColor(fColor, pal));
    const QColor lineColor = GridLineColor(false);
    const QColor fixedLineColor = GridLineColor(true);
    const int line = GridLineWidth();
    const TGridRect sel = Selection();
    const TGridCoord current = fCells->Current();

    // Calls the visitor for each fixed row and then for the scrolled rows until the area's bottom
    // is passed, handing over the row and its y. The column walk below works the same way, and
    // running it inside the row visitor yields the cells.
    auto rowsInView = [&](auto&& visit) {
        int y = 0;
        for (int r = 0; r < FixedRows(); ++r)
            if (RowHeights(r) >= 0) {
                visit(r, y);
                y += RowHeights(r) + line;
            }
        for (int r = fTopRow; r < RowCount() && y < area.bottom() + 1; ++r)
            if (RowHeights(r) >= 0) {
                visit(r, y);
                y += RowHeights(r) + line;
            }
        return y;
    };
    auto colsInView = [&](auto&& visit) {
        int x = 0;
        for (int c = 0; c < FixedCols(); ++c)
            if (ColWidths(c) >= 0) {
                visit(c, x);
                x += ColWidths(c) + line;
            }
        for (int c = fLeftCol; c < ColCount() && x < area.right() + 1; ++c)
            if (ColWidths(c) >= 0) {
                visit(c, x);
                x += ColWidths(c) + line;
            }
        return x;
    };

    int right = 0;
    const int bottom = rowsInView([&](int r, int y) {
        right = colsInView([&](int c, int x) {
            const QRect rect(x, y, ColWidths(c), RowHeights(r));
            if (!rect.intersects(area))
                return;
            const bool fixed = r < FixedRows() || c < FixedCols();
            TGridDrawState state = 0;
            // Fixed cells get neither the selected nor the focused state, even if the selection
            // covers them.
            if (fixed)
                state |= gdFixed;
            else if (sel.Contains(c, r))
                state |= gdSelected;
            if (!fixed && c == current.X && r == current.Y)
                state |= gdFocused;
            // The clip keeps an override of DrawCell inside its cell, and the restore undoes any
            // pen or font it set. The lines are drawn after the restore because they lie outside
            // the clip.
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, c, r, rect, state);
            painter.restore();
            if (line > 0) {
                const bool vert = fixed ? (fOptions & goFixedVertLine) : (fOptions & goVertLine);
                const bool horz = fixed ? (fOptions & goFixedHorzLine) : (fOptions & goHorzLine);
                const QColor color = fixed ? fixedLineColor : lineColor;
                // QRect::right() is the last pixel inside, so a cell at x 0 with width 50 has its
                // line at 50. Each line is extended by its own thickness to fill the corner where
                // the two meet.
                if (vert)
                    painter.fillRect(rect.right() + 1, rect.top(), line, rect.height() + line,
                                     color);
                if (horz)
                    painter.fillRect(rect.left(), rect.bottom() + 1, rect.width() + line, line,
                                     color);
            }
            if ((state & gdFocused) && hasFocus()) {
                QPen pen(pal.color(QPalette::HighlightedText), 1, Qt::DotLine);
                painter.setPen(pen);
                // drawRect with a one pixel pen reaches one pixel beyond the given size, hence the
                // smaller rectangle.
                painter.drawRect(rect.adjusted(0, 0, -1, -1));
            }
        });
    });
    Q_UNUSED(right);
    Q_UNUSED(bottom);
}

// Clears the pending flag before painting, so a cell changed during the paint can ask for another
// one.
void TStringGridEx::paintEvent(QPaintEvent* /*event*/)
{
    fUpdatePending = false;
    QPainter painter(viewport());
    painter.setFont(font());
    PaintCells(painter, viewport()->rect());
}

// --- Keys ---

void TStringGridEx::KeyDown(int& key, Qt::KeyboardModifiers shift, bool /*keypad*/)
{
    // Works out the target cell and leaves the checks, scrolling and notification to FocusCell.
    // Keys not handled here return without touching the current cell.
    const bool extend = shift & Qt::ShiftModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    int col = Col();
    int row = Row();
    switch (key) {
    case Qt::Key_Up:
        row = NextVisibleRow(row, -1);
        break;
    case Qt::Key_Down:
        row = NextVisibleRow(row, 1);
        break;
    case Qt::Key_Left:
        col = std::max(FixedCols(), col - 1);
        break;
    case Qt::Key_Right:
        col = std::min(ColCount() - 1, col + 1);
        break;
    // Page keys move by the number of rows that fit now, and by at least one so that they still
    // work in a very low viewport.
    case Qt::Key_PageUp:
        row = std::max(FixedRows(), row - std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_PageDown:
        row = std::min(RowCount() - 1, row + std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_Home:
        if (ctrl)
            row = FixedRows();
        else
            col = FixedCols();
        break;
    case Qt::Key_End:
        if (ctrl)
            row = RowCount() - 1;
        else
            col = ColCount() - 1;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (fOptions & goTabs) {
            // Shift+Tab can arrive as Backtab or as Tab with Shift. Shift gives the direction
            // here, so the selection is not extended.
            const bool back = key == Qt::Key_Backtab || extend;
            if (back) {
                // Going back from the first data column continues in the last column of the row
                // above; going forward from the last column continues in the first data column of
                // the row below. On the outermost rows the row stays the same.
                if (--col < FixedCols()) {
                    col = ColCount() - 1;
                    row = std::max(FixedRows(), NextVisibleRow(row, -1));
                }
            } else if (++col >= ColCount()) {
                col = FixedCols();
                row = NextVisibleRow(row, 1);
            }
            FocusCell(col, row, false);
        }
        return;
    default:
        return;
    }
    FocusCell(col, row, extend);
}

void TStringGridEx::KeyPress(QChar& /*key*/)
{
}
void TStringGridEx::KeyUp(int& /*key*/, Qt::KeyboardModifiers /*shift*/)
{
}
void TStringGridEx::Click()
{
}
void TStringGridEx::DblClick()
{
}
void TStringGridEx::DoExit()
{
}

void TStringGridEx::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // The keypad flag is passed separately and taken out of the modifiers. KeyDown gets the key by
    // reference, and setting it to 0 keeps the text below from reaching KeyPress.
    KeyDown(key, event->modifiers() & ~Qt::KeypadModifier, keypad);
    if (key == 0)
        return;
    const QString text = event->text();
    // One key event can carry several characters. KeyPress gets a copy of each, and setting it to
    // null drops the remaining ones.
    for (QChar c : text) {
        KeyPress(c);
        if (c.isNull())
            break;
    }
}

void TStringGridEx::keyReleaseEvent(QKeyEvent* event)
{
    int key = event->key();
    KeyUp(key, event->modifiers());
}

bool TStringGridEx::focusNextPrevChild(bool next)
{
    // With the Tab option the Tab key moves between cells, not out of the grid.
    if (fOptions & goTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Catches Tab before the base class can use it to change the focus.
bool TStringGridEx::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress && (fOptions & goTabs)) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            // Ctrl+Tab leaves a grid whose Tab moves between cells, as it leaves a text area.
            if (k->modifiers() & Qt::ControlModifier) {
                const bool back =
                    k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
                // The base version is called directly because the grid's own override refuses to
                // move the focus while goTabs is set.
                QAbstractScrollArea::focusNextPrevChild(!back);
                return true;
            }
            keyPressEvent(k);
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

// Covers the grid and its child widgets. isAncestorOf does not look beyond the same window, so a
// table with pop-ups that are windows of their own has to add them in an override.
bool TStringGridEx::OwnsWidget(const QWidget* widget) const
{
    return widget && (widget == this || isAncestorOf(widget));
}

// Repaints because the highlight and focus frame depend on the focus. Switching windows or opening
// a pop-up menu does not count as leaving, nor does moving to a widget the grid owns; if no widget
// has the focus next, DoExit runs.
void TStringGridEx::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    const QWidget* next = QApplication::focusWidget();
    if (next && OwnsWidget(next))
        return;
    DoExit();
}

// --- Mouse ---

int TStringGridEx::SizingColumnAt(const QPoint& point) const
{
    // Columns can be sized only within the fixed rows, so a grid without them offers no sizing.
    if (!(fOptions & goColSizing) || FixedRows() == 0 || point.y() >= FixedAreaHeight())
        return -1;
    for (int c = 0; c < ColCount(); ++c) {
        const int left = ColLeft(c);
        if (left < 0)
            continue;
        const int border = left + ColWidths(c);
        // A column at x 0 with width 80 is caught from 77 to 83. Where two borders are that close
        // together, the column further left wins.
        if (std::abs(point.x() - border) <= SizingMargin)
            return c;
    }
    return -1;
}

void TStringGridEx::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // Sizing is tested before the cell, because the border lies over a fixed cell and the press
    // would otherwise start a click on it.
    const int sizing = SizingColumnAt(p);
    if (sizing >= 0) {
        fSizingCol = sizing;
        fSizingStartX = p.x();
        fSizingStartWidth = ColWidths(sizing);
        return;
    }
    const TGridCoord cell = MouseToCell(p);
    if (cell.X < 0)
        return;
    if (cell.X < FixedCols() || cell.Y < FixedRows()) {
        // A press on a fixed cell is only noted; the release decides whether it was a click.
        fPressedFixed = cell;
        return;
    }
    FocusCell(cell.X, cell.Y, event->modifiers() & Qt::ShiftModifier);
    fSelecting = true;
}

void TStringGridEx::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (fSizingCol >= 0) {
        // Measured from the start of the drag, not from the last move: width 80 pressed at x 200
        // becomes 110 at x 230. The floor of 0 matters because a negative width would hide the
        // column.
        const int width = std::max(0, fSizingStartWidth + p.x() - fSizingStartX);
        SetColWidths(fSizingCol, width);
        return;
    }
    if (fSelecting && (event->buttons() & Qt::LeftButton) && (fOptions & goRangeSelect)) {
        const TGridCoord cell = MouseToCell(p);
        // While the pointer is over fixed cells or outside the cells, the selection stays as it
        // was.
        if (cell.X >= FixedCols() && cell.Y >= FixedRows())
            FocusCell(cell.X, cell.Y, true);
        return;
    }
    viewport()->setCursor(SizingColumnAt(p) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

// Ends whichever action the press began: sizing, a click on a fixed cell, or a selection. The
// state is reset before the handler is called, so a handler that causes further mouse events does
// not find the old action still running.
void TStringGridEx::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (fSizingCol >= 0) {
        const int col = fSizingCol;
        fSizingCol = -1;
        if (ColWidths(col) > 1 && OnColumnSized)
            OnColumnSized(this, col);
        return;
    }
    if (fPressedFixed.X >= 0) {
        const TGridCoord pressed = fPressedFixed;
        fPressedFixed = TGridCoord();
        // Counts as a click only if the button is released over the cell it was pressed on. A
        // corner cell, in a fixed row and a fixed column, reports with either option set.
        if (MouseToCell(p) == pressed && OnFixedCellClick &&
            (((fOptions & goFixedColClick) && pressed.X < FixedCols()) ||
             ((fOptions & goFixedRowClick) && pressed.Y < FixedRows())))
            OnFixedCellClick(this, pressed.X, pressed.Y);
        return;
    }
    if (fSelecting) {
        fSelecting = false;
        Click();
    }
}

// Does not start a selection, so the release that follows sends no second Click; the table gets
// Click from the first press and then DblClick.
void TStringGridEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    const TGridCoord cell = MouseToCell(event->position().toPoint());
    if (cell.X >= FixedCols() && cell.Y >= FixedRows())
        DblClick();
}
