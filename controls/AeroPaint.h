#pragma once

#include "platform/Color.h"

#include <QRect>
#include <cstdint>

class QPainter;

// Background styles of the gradient panels and buttons.
enum TAeroStyle : uint8_t
{
    asGlass,
    asRound,
    asFadeToLight,
    asFadeToDark,
    asLinear,
    asNone
};

enum TAeroDirection : uint8_t
{
    adTopBottom,
    adBottomTop,
    adLeftRight,
    adRightLeft
};

enum TDrawEdge : uint8_t
{
    deLeft,
    deTop,
    deRight,
    deBottom
};

// A set of TDrawEdge: bit 0 deLeft ... bit 3 deBottom.
using TDrawEdges = uint8_t;
constexpr TDrawEdges EdgeBit(TDrawEdge edge)
{
    return static_cast<TDrawEdges>(1u << edge);
}
constexpr TDrawEdges AllDrawEdges = 0x0F;

// 0 paints the style asked for, 1 paints asGlass as asLinear, 2 paints every style flat (and
// lets DrawAeroFrame leave its frame out when asked). The tray popup sets 2 when it starts.
extern uint8_t AeroPaintMode;

// The painting routines work in the painter's logical coordinates: a "pixel" is a 1 × 1
// logical rectangle, so they look the same at any device pixel ratio. They read pixels only
// from a QImage device and never paint outside it.
void FillSolidRect(QPainter& painter, const QRect& rect, TColor color);
// Colour 1 at the left (horizontal) or top edge, colour 2 at the far edge.
void GradientFillRect(QPainter& painter, const QRect& rect, TColor color1, TColor color2,
                      bool horizontal);
void DrawAeroBackground(QPainter& painter, const QRect& rect, TAeroStyle style,
                        TAeroDirection direction, TColor color);
void DrawAeroFrame(QPainter& painter, const QRect& rect, TAeroStyle style, TAeroDirection direction,
                   TColor color, int offset, bool skipFrame);
// An etched vertical line at rect's left edge, strongest in the vertical middle.
void DrawAeroSeparator(QPainter& painter, const QRect& rect);
// A one-pixel outline inside rect (left..right − 1, top..bottom − 1).
void FrameRect(QPainter& painter, const QRect& rect, TColor color);
// Twelve pixels forming a small chevron pointing the way kind names (deTop points down).
void DrawChevronGlyph(QPainter& painter, TDrawEdge kind, TColor color, int x, int y);
