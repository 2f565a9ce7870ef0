#pragma once

#include "platform/Color.h"

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QtGlobal>
#include <cstdint>

class QFont;
class QPainter;
class TFloatGridModel;

// Restores the painter (font, brush, pen, clip) when a cell or a grid is done, also on an
// exception.
class TPainterState
{
public:
    explicit TPainterState(QPainter& p);
    ~TPainterState();
    TPainterState(const TPainterState&) = delete;
    TPainterState& operator=(const TPainterState&) = delete;

private:
    QPainter& fPainter;
};

// Drawing states of a cell.
enum TGridDrawStateFlag : unsigned
{
    gdSelected = 1,
    gdFocused = 2,
    gdFixed = 4
};
using TGridDrawState = unsigned;

enum TGridDrawingStyle : uint8_t
{
    gdsClassic,
    gdsThemed,
    gdsGradient
};

// The scale the painter draws check boxes and margins with (screen DPI over 96).
extern double GridScale;

// A colour of the stored forms on this platform: system colours through the palette.
QColor GridColorToQColor(TColor color, const QPalette& palette);

// The lines between cells: the data cells' by the palette, the fixed cells' by the style.
QColor GridDataLineColor(const QPalette& palette);
TColor GridFixedLineColor(TGridDrawingStyle style);

// What a cell's look takes from whatever shows the cells: a table control fills it from its
// widget, a view that paints a grid model itself from its own design.
struct TGridCellLook
{
    // System colours resolve through it; null: the application's palette.
    const QPalette* Palette = nullptr;
    TGridDrawingStyle DrawingStyle = gdsGradient;
    TColor FixedColor = 0xFF00000F;
    TColor GradientStartColor = 0xFF00000F;
    TColor GradientEndColor = 0xFF00000F;
    // The grid's own colour (a colour cell without a value shows it).
    TColor Color = 0xFF000005;
    Qt::Alignment AlignmentFixedRow = Qt::AlignLeft;
    Qt::Alignment AlignmentFixedCol = Qt::AlignLeft;
    bool Enabled = true;
    bool Focused = false;
};

// The cell painter of the program's tables, for the cells of any TFloatGridModel: the format
// code decides what a cell is (text, number, check box, bar, swatch, button, group sign) and
// how it aligns; the row colours, the selection, the read-only and header colours (kept
// readable on their fill) and the bold rows come from the model. It needs no widget: the
// table control and the report view both paint through it. What a screen decides per cell
// comes in through the virtual steps, which do nothing here.
class TGridCellPainter
{
public:
    virtual ~TGridCellPainter() = default;

    TGridCellLook Look;

    // One cell into Rect. OnScreen: headers in the drawing style, else plain as in a picture;
    // Interactive: the drop-down squares of list cells of an editable grid. The painter's
    // font is the cell's face; the painter's state is as it was afterwards.
    void PaintCell(QPainter& canvas, const TFloatGridModel& model, int col, int row,
                   const QRect& rect, TGridDrawState state, bool onScreen, double scale,
                   bool interactive);

    static void PaintCellText(QPainter& canvas, const QRect& box, const QString& text,
                              Qt::Alignment alignment, Qt::TextElideMode elide);

protected:
    // The screen's word on a cell's fill, its text colour and its font.
    virtual void GetCellColor(const TFloatGridModel& model, int col, int row, TColor& color);
    virtual void GetTextColor(const TFloatGridModel& model, int col, int row, TColor& color);
    virtual void GetCellFont(const TFloatGridModel& model, int col, int row, QFont& font);
    // A screen that draws cells itself: DrawOwnCell runs first and may leave the rest undone.
    virtual bool DrawsOwnCells() const { return false; }
    virtual void DrawOwnCell(QPainter& canvas, int row, int col, const QRect& rect,
                             TGridDrawState state, bool disabled, bool& defaultDraw);
    // A header cell's background on screen, and the square of a list cell.
    virtual void DrawFixedBackground(QPainter& canvas, const QRect& rect);
    virtual void DrawDropDownButton(QPainter& canvas, const QRect& square);

    QPalette Palette() const;
};
