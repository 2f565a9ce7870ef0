/*
 * Paints bevelled edges, disabled text and focus rectangles, and tells which keys act as a click.
 * DrawEdge asks OuterColors and InnerColors for a pair of colours and hands both to DrawRing,
 * which draws lines just inside the rectangle and shrinks it, so the second ring lands inside the
 * first. A pair left at clNone draws nothing and shrinks nothing, so a lone inner ring moves out
 * to the border.
 */
#include "controls/EdgePaint.h"

#include "controls/AeroPaint.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

struct TEdgeColors
{
    TColor TopLeft = clNone;
    TColor BottomRight = clNone;
};

TEdgeColors OuterColors(uint32_t edge, uint32_t flags)
{
    const uint32_t outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER);
    // Raised and sunken together cancel out like neither: no outer line.
    if (outer == 0 || outer == (BDR_RAISEDOUTER | BDR_SUNKENOUTER))
        return {};
    // The order of the tests ranks the flags: BF_MONO wins over BF_FLAT, and both over BF_SOFT.
    if (flags & BF_MONO)
        return {clWindowFrame, clWindowFrame};
    if (flags & BF_FLAT)
        return {clBtnShadow, clBtnShadow};
    // BF_SOFT trades the top-left colours of the outer and inner rings; the bottom-right ones
    // stay.
    const bool soft = flags & BF_SOFT;
    if (outer == BDR_RAISEDOUTER)
        return {soft ? clBtnHighlight : cl3DLight, cl3DDkShadow};
    return {soft ? cl3DDkShadow : clBtnShadow, clBtnHighlight};
}

TEdgeColors InnerColors(uint32_t edge, uint32_t flags)
{
    const uint32_t inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    if (inner == 0 || inner == (BDR_RAISEDINNER | BDR_SUNKENINNER))
        return {};
    if (flags & BF_MONO)
        return {clWindow, clWindow};
    if (flags & BF_FLAT)
        return {clBtnFace, clBtnFace};
    const bool soft = flags & BF_SOFT;
    if (inner == BDR_RAISEDINNER)
        return {soft ? cl3DLight : clBtnHighlight, clBtnShadow};
    return {soft ? clBtnShadow : cl3DDkShadow, cl3DLight};
}

// One ring of lines just inside rect; the rectangle shrinks on every side drawn.
void DrawRing(QPainter& painter, QRect& rect, const TEdgeColors& colors, uint32_t flags)
{
    if (colors.TopLeft == clNone)
        return;
    const TColor tl = ColorToRGB(colors.TopLeft);
    const TColor br = ColorToRGB(colors.BottomRight);
    // Bottom and right first: the top-left colour owns the corners it shares with them.
    if (flags & BF_BOTTOM)
        FillSolidRect(painter, QRect(rect.left(), rect.bottom(), rect.width(), 1), br);
    if (flags & BF_RIGHT)
        FillSolidRect(painter, QRect(rect.right(), rect.top(), 1, rect.height()), br);
    // One pixel short: on a rectangle 10 wide the line covers columns 0 to 8, and column 9 keeps
    // what the right line painted.
    if (flags & BF_TOP)
        FillSolidRect(painter, QRect(rect.left(), rect.top(), rect.width() - 1, 1), tl);
    if (flags & BF_LEFT)
        FillSolidRect(painter, QRect(rect.left(), rect.top(), 1, rect.height() - 1), tl);
    // Shrinks after the drawing, as the four lines are measured from the same rectangle.
    if (flags & BF_LEFT)
        rect.setLeft(rect.left() + 1);
    if (flags & BF_TOP)
        rect.setTop(rect.top() + 1);
    if (flags & BF_RIGHT)
        rect.setRight(rect.right() - 1);
    if (flags & BF_BOTTOM)
        rect.setBottom(rect.bottom() - 1);
}

} // namespace

void DrawEdge(QPainter& painter, QRect& rect, uint32_t edge, uint32_t flags)
{
    // Works on a copy, so the caller's rectangle changes only with BF_ADJUST.
    QRect inner = rect;
    DrawRing(painter, inner, OuterColors(edge, flags), flags);
    DrawRing(painter, inner, InnerColors(edge, flags), flags);
    if (flags & BF_ADJUST)
        rect = inner;
}

void DrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text)
{
    painter.setPen(ToQColor(clBtnHighlight));
    painter.drawText(rect.translated(1, 1), flags, text);
    painter.setPen(ToQColor(clBtnShadow));
    painter.drawText(rect, flags, text);
}

void DrawFocusRect(QPainter& painter, const QRect& rect, TColor colour)
{
    const QRect inside = rect.adjusted(1, 1, -1, -1);
    // A rectangle under 4 pixels either way gets no focus line.
    if (inside.width() < 2 || inside.height() < 2)
        return;
    painter.save();
    QPen pen(ToQColor(ColorToRGB(colour)), 1, Qt::DotLine);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A one-pixel pen outlines one pixel more than the size given: 8 columns need a width of 7.
    painter.drawRect(inside.adjusted(0, 0, -1, -1));
    painter.restore();
}

bool IsClickKey(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // Shift and the keypad flag do not count, so the keypad's Enter, which carries that flag,
        // still clicks.
        return !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    default:
        return false;
    }
}
