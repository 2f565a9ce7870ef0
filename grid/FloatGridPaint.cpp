// How a grid paints its cells, on screen and into pictures.

#include "grid/FloatGrid.h"
#include "grid/GridCellPainter.h"
#include "platform/Color.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyleOptionHeader>
#include <cmath>

// UpdateDrawingStyle turns this mode into fInternalDrawingStyle, and painting reads that stored
// result. A new value therefore shows in a grid after its UpdateDrawingStyle has run.
uint8_t GridDrawingMode = 0;

// The grid's own steps in the shared cell painter: its events, its style and its widget.
class TFloatGridCellPainter final : public TGridCellPainter
{
public:
    explicit TFloatGridCellPainter(TFloatGrid& grid) : fGrid(grid) {}

protected:
    void GetCellColor(const TFloatGridModel& /*model*/, int col, int row, TColor& color) override
    {
        fGrid.DoGetCellColor(col, row, color);
    }
    void GetTextColor(const TFloatGridModel& /*model*/, int col, int row, TColor& color) override
    {
        // The colour arrives holding the painter's own choice; without a handler it stays as it
        // is.
        if (fGrid.OnGetTextColor)
            fGrid.OnGetTextColor(&fGrid, col, row, color);
    }
    void GetCellFont(const TFloatGridModel& /*model*/, int col, int row, QFont& font) override
    {
        if (fGrid.OnGetCellFont)
            fGrid.OnGetCellFont(&fGrid, col, row, font);
    }
    // DrawOwnCell calls the handler without testing it, so it relies on this having answered true.
    // Note that the handler takes the row before the column, unlike the colour and font handlers.
    bool DrawsOwnCells() const override { return static_cast<bool>(fGrid.OnDrawCell); }
    void DrawOwnCell(QPainter& canvas, int row, int col, const QRect& rect, TGridDrawState state,
                     bool disabled, bool& defaultDraw) override
    {
        fGrid.OnDrawCell(canvas, row, col, rect, state, disabled, defaultDraw);
    }
    void DrawFixedBackground(QPainter& canvas, const QRect& rect) override
    {
        // This hook passes true for onScreen, which selects the active drawing style. The flat
        // fill for pictures is reached by calling the grid's method with false.
        fGrid.DrawFixedBackground(canvas, rect, true);
    }
    void DrawDropDownButton(QPainter& canvas, const QRect& square) override
    {
        fGrid.DrawDropDownButton(canvas, square, true);
    }

private:
    // The grid owns this painter through fCellPainter, so the painter must not be kept beyond its
    // grid.
    TFloatGrid& fGrid;
};

void TFloatGrid::UpdateDrawingStyle()
{
    // Mode 0 keeps the style set on the grid itself; the other modes override it with one fixed
    // style.
    switch (GridDrawingMode) {
    case 0:
        fInternalDrawingStyle = DrawingStyle();
        break;
    case 1: // styles count as available here
    case 3:
        fInternalDrawingStyle = gdsThemed;
        break;
    case 2:
        fInternalDrawingStyle = gdsClassic;
        break;
    default:
        fInternalDrawingStyle = gdsGradient;
        break;
    }
    // The line colour depends on the style just chosen, so it has to be computed after the switch.
    // GridLineColor and DrawGridToEx both read this stored value.
    fFixedGridLineColor = GridFixedLineColor(fInternalDrawingStyle);
    viewport()->update();
}

QColor TFloatGrid::GridLineColor(bool fixed) const
{
    return fixed ? ToQColor(fFixedGridLineColor) : TStringGridEx::GridLineColor(false);
}

void TFloatGrid::DoGetCellColor(int col, int row, TColor& color)
{
    if (OnGetCellColor)
        OnGetCellColor(this, col, row, color);
}

void TFloatGrid::DrawFixedBackground(QPainter& canvas, const QRect& rect, bool onScreen)
{
    const QPalette& pal = palette();
    // Without the screen, neither the widget style nor a gradient is used, just the plain fixed
    // colour.
    if (!onScreen) {
        canvas.fillRect(rect, GridColorToQColor(FixedColor(), pal));
        return;
    }
    if (fInternalDrawingStyle == gdsThemed) {
        QStyleOptionHeader option;
        option.initFrom(this);
        // Grown by one pixel on each side, so a frame that the style draws along the section's
        // edge falls outside the cell: an 80 by 20 cell is drawn as 82 by 22.
        option.rect = rect.adjusted(-1, -1, 1, 1);
        option.state |= QStyle::State_Raised;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &canvas, this);
    } else if (fInternalDrawingStyle == gdsGradient) {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, GridColorToQColor(GradientStartColor(), pal));
        gradient.setColorAt(1, GridColorToQColor(GradientEndColor(), pal));
        canvas.fillRect(rect, gradient);
    } else {
        canvas.fillRect(rect, GridColorToQColor(FixedColor(), pal));
    }
}

void TFloatGrid::DrawDropDownButton(QPainter& canvas, const QRect& square, bool /*onScreen*/)
{
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.rect = square;
    option.subControls = QStyle::SC_ComboBoxArrow;
    option.activeSubControls = QStyle::SC_None;
    option.editable = false;
    option.frame = false;
    if (fInternalDrawingStyle == gdsClassic) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = square;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &canvas, this);
    } else {
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &canvas, this);
    }
    QStyleOption arrow;
    arrow.initFrom(this);
    // A quarter of the width stays free on each side, but at least 2 pixels. A 16 pixel square
    // gets an inset of 4 and an arrow 8 wide; a 6 pixel square gets 2 and an arrow 2 wide.
    const int inset = std::max(2, square.width() / 4);
    arrow.rect = square.adjusted(inset, inset, -inset, -inset);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &canvas, this);
}

void TFloatGrid::PaintCell(QPainter& canvas, int col, int row, const QRect& cellRect,
                           TGridDrawState state, bool onScreen, double scale, bool interactive)
{
    if (!fCellPainter)
        fCellPainter = std::make_unique<TFloatGridCellPainter>(*this);
    // The look is filled again for each cell, so a change of colour, style, focus or enabled state
    // needs no separate notice to the painter. Palette is a pointer to the grid's own palette, not
    // a copy.
    TGridCellLook& look = fCellPainter->Look;
    look.Palette = &palette();
    look.DrawingStyle = fInternalDrawingStyle;
    look.FixedColor = FixedColor();
    look.GradientStartColor = GradientStartColor();
    look.GradientEndColor = GradientEndColor();
    look.Color = Color();
    look.AlignmentFixedRow = fAlignmentFixedRow;
    look.AlignmentFixedCol = fAlignmentFixedCol;
    look.Enabled = isEnabled();
    look.Focused = hasFocus();
    fCellPainter->PaintCell(canvas, *this, col, row, cellRect, state, onScreen, scale, interactive);
}

void TFloatGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                          TGridDrawState state)
{
    // While the grid is locked no cell is painted, here as in paintEvent, which skips the whole
    // pass.
    if (LockCount > 0)
        return;
    PaintCell(painter, col, row, rect, state, true, GridScale, true);
}

void TFloatGrid::paintEvent(QPaintEvent* event)
{
    if (LockCount > 0)
        return;
    TStringGridEx::paintEvent(event);
}

void TFloatGrid::DrawGridTo(QPainter& canvas, int left, int top, double scale)
{
    // The bounds are inclusive. Starting at 0 is fine although headers are drawn separately,
    // because DrawGridToEx moves the start to the first data cell.
    DrawGridToEx(canvas, left, top, {0, 0, ColCount() - 1, RowCount() - 1}, scale);
}

void TFloatGrid::DrawGridToEx(QPainter& canvas, int left, int top, TGridRect selection,
                              double scale)
{
    // Zero, negative and tiny scales count as 1, so a caller that has no scale can pass 0.
    if (scale < 1e-9)
        scale = 1.0;
    TPainterState restore(canvas);
    QFont font = this->font();
    // Up to 1.1 the font keeps its own size. Above it the size is scaled in pixels: a font without
    // a pixel size and with a height of 16 counts as 16 * 3 / 4 + 1 = 13, which at scale 2 becomes
    // 26.
    if (scale > 1.1) {
        // Fonts are sized in pixels so that the picture scales with its cells.
        const int pixels =
            font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height() * 3 / 4 + 1;
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * scale))));
    }
    canvas.setFont(font);
    // Fixed rows and columns are put into the lists below on their own account, so a selection
    // that reaches into them is cut back; otherwise they would be drawn twice. If nothing is left
    // of the selection, just the headers remain.
    selection.Left = std::max(selection.Left, FixedCols());
    selection.Top = std::max(selection.Top, FixedRows());
    selection.Right = std::min(selection.Right, ColCount() - 1);
    selection.Bottom = std::min(selection.Bottom, RowCount() - 1);
    const int line = GridLineWidth();

    std::vector<int> rows, cols;
    for (int r = 0; r < FixedRows(); ++r)
        rows.push_back(r);
    for (int r = selection.Top; r <= selection.Bottom; ++r)
        rows.push_back(r);
    for (int c = 0; c < FixedCols(); ++c)
        cols.push_back(c);
    for (int c = selection.Left; c <= selection.Right; ++c)
        cols.push_back(c);

    const QColor dataLine = GridColorToQColor(0xFF00000F, palette());
    const QColor fixedLine = ToQColor(fFixedGridLineColor);
    int y = top;
    int right = left;
    for (int r : rows) {
        // Each extent is rounded once and then added up, so neighbouring cells meet without gaps.
        // A row of 20 at scale 1.5 gives 21 * 1.5 = 31.5, rounded to 32.
        const int height = static_cast<int>(std::lround((RowHeights(r) + 1) * scale));
        int x = left;
        for (int c : cols) {
            const int width = static_cast<int>(std::lround((ColWidths(c) + line) * scale));
            if (height > 0 && width > 0) {
                const QRect cell(x, y, width, height);
                {
                    // The clip keeps a cell's text out of its neighbours. It ends with this inner
                    // block, because the outline drawn next reaches one pixel beyond the cell and
                    // would be cut.
                    TPainterState cellState(canvas);
                    canvas.setClipRect(cell);
                    PaintCell(canvas, c, r, cell, 0, false, scale, false);
                }
                if (line > 0) {
                    const bool fixed = c < FixedCols() || r < FixedRows();
                    QPen pen(fixed ? fixedLine : dataLine);
                    pen.setWidth(line);
                    canvas.setPen(pen);
                    canvas.setBrush(Qt::NoBrush);
                    canvas.drawRect(cell);
                }
            }
            x += width;
        }
        // The right edge is taken from the widths really drawn, and the closing black frame uses
        // it together with the final y.
        right = std::max(right, x);
        y += height;
    }
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRect(left, top, right - left, y - top));
}
