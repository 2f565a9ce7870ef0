/*
 * Paints the gradient backgrounds, one-pixel frames, etched separators and chevron glyphs that
 * panels and buttons are made of, straight into the caller's QPainter. DrawAeroFrame draws its
 * outline with FrameRect and hands the inside to DrawAeroBackground, which derives shades from the
 * base colour and fills flat, with a gradient or line by line. AeroPaintMode is the shared state,
 * read at each background or frame call, so a change shows at the next drawing. DrawAeroSeparator
 * shades pixels that are already there, so the background has to be painted before it.
 */
#include "controls/AeroPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>
#include <numbers>

uint8_t AeroPaintMode = 0;

namespace {

// A logical rectangle given by its edges, right and bottom exclusive, as the callers compute
// them; QRect's inclusive right edge would put every gradient one pixel off.
QRect Edges(int left, int top, int right, int bottom)
{
    // A QRect built from two corner points includes both, so one comes off: Edges(0, 0, 10, 4) is
    // 10 wide and 4 high, and equal edges give an empty rectangle.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The device pixel under the logical pixel (x, y), when the painter paints on an image and
// the point lies inside it.
bool DevicePixel(QPainter& painter, int x, int y, QImage*& image, QPoint& device)
{
    // On a painter whose device is not a QImage the cast gives null, and both callers then leave
    // the pixel alone.
    image = dynamic_cast<QImage*>(painter.device());
    if (!image)
        return false;
    // The device transform includes the device pixel ratio: at ratio 1.5 the logical x 3 maps to
    // 4.5 and lands in device column 4. The 1e-6 keeps a rounding error such as 5.9999999 from
    // falling to 5.
    const QPointF mapped = painter.deviceTransform().map(QPointF(x, y));
    device = QPoint(static_cast<int>(std::floor(mapped.x() + 1e-6)),
                    static_cast<int>(std::floor(mapped.y() + 1e-6)));
    return image->rect().contains(device);
}

bool ReadPixel(QPainter& painter, int x, int y, TColor& color)
{
    QImage* image;
    QPoint device;
    if (!DevicePixel(painter, x, y, image, device))
        return false;
    const QRgb rgb = image->pixel(device);
    color = QRgbToColor(rgb);
    return true;
}

void WritePixel(QPainter& painter, int x, int y, TColor color)
{
    QImage* image;
    QPoint device;
    if (!DevicePixel(painter, x, y, image, device))
        return;
    // Fills one logical pixel, so at ratio 2 four device pixels change, while ReadPixel samples
    // just one of them.
    painter.fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

// x is the share of a: Mix(0.25, 200, 100) gives 125. It has to stay within 0 to 1, or the result
// may not fit the byte.
uint8_t Mix(double x, uint8_t a, uint8_t o)
{
    return static_cast<uint8_t>(std::nearbyint(x * a + (1.0 - x) * o));
}

TColor MixColor(double x, TColor a, TColor o)
{
    return RGBToColor(Mix(x, GetRValue(a), GetRValue(o)), Mix(x, GetGValue(a), GetGValue(o)),
                      Mix(x, GetBValue(a), GetBValue(o)));
}

} // namespace

void FillSolidRect(QPainter& painter, const QRect& rect, TColor color)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(rect, ToQColor(color));
}

void GradientFillRect(QPainter& painter, const QRect& rect, TColor color1, TColor color2,
                      bool horizontal)
{
    // Compared after ColorToRGB, so two values that resolve to the same colour also take the flat
    // fill.
    if (ColorToRGB(color1) == ColorToRGB(color2)) {
        FillSolidRect(painter, rect, color1);
        return;
    }
    if (rect.isEmpty())
        return;
    // The end colours sit on the centres of the first and last line, as the old rectangle
    // fill put them.
    const QPointF start = horizontal ? QPointF(rect.left() + 0.5, 0) : QPointF(0, rect.top() + 0.5);
    // For a rectangle 10 wide at left 0 the gradient runs from 0.5 to 9.5.
    const QPointF stop = horizontal ? QPointF(rect.left() + rect.width() - 0.5, 0)
                                    : QPointF(0, rect.top() + rect.height() - 0.5);
    QLinearGradient gradient(start, stop);
    gradient.setColorAt(0, ToQColor(color1));
    gradient.setColorAt(1, ToQColor(color2));
    painter.fillRect(rect, gradient);
}

void DrawAeroBackground(QPainter& painter, const QRect& rect, TAeroStyle style,
                        TAeroDirection direction, TColor color)
{
    // The mode replaces the style before the shades are chosen, so nothing further down has to
    // look at it again.
    if (AeroPaintMode == 1 && style == asGlass)
        style = asLinear;
    else if (AeroPaintMode == 2)
        style = asNone;
    const TColor a = ColorToRGB(color);
    if (style == asNone) {
        FillSolidRect(painter, rect, a);
        return;
    }
    // Both start as the base colour, so a fade style changes just the end it fades to.
    TColor dark = a;
    TColor light = a;
    switch (style) {
    case asGlass:
        dark = ChangeLuminance(a, -20);
        light = clWhite;
        break;
    case asRound:
        dark = ChangeLuminance(a, -20);
        light = ChangeLuminance(a, 32);
        break;
    case asFadeToLight:
        light = ChangeLuminance(a, 10);
        break;
    case asFadeToDark:
        dark = ChangeLuminance(a, -10);
        break;
    case asLinear:
        dark = ChangeLuminance(a, -10);
        light = ChangeLuminance(a, 10);
        break;
    case asNone:
        break;
    }
    const bool horizontal = direction == adLeftRight || direction == adRightLeft;
    const bool reversed = direction == adBottomTop || direction == adRightLeft;
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.left() + rect.width();
    const int bottom = rect.top() + rect.height();

    // asLinear runs from light to dark over the whole rectangle. A fade keeps one half in the base
    // colour and shades the other; reversing swaps the ends, which moves the shaded half to the
    // top or left.
    if (style == asFadeToLight || style == asFadeToDark || style == asLinear) {
        TColor first = style == asFadeToLight ? a : style == asFadeToDark ? a : light;
        TColor second = style == asFadeToLight ? light : dark;
        if (reversed)
            std::swap(first, second);
        if (style == asLinear) {
            GradientFillRect(painter, rect, first, second, horizontal);
            return;
        }
        if (horizontal) {
            // Both halves use the same middle, so an odd width leaves no gap: 7 columns from 0
            // split into 3 and 4.
            const int middle = (left + right) / 2;
            GradientFillRect(painter, Edges(left, top, middle, bottom), first, a, true);
            GradientFillRect(painter, Edges(middle, top, right, bottom), a, second, true);
        } else {
            const int middle = (top + bottom) / 2;
            GradientFillRect(painter, Edges(left, top, right, middle), first, a, false);
            GradientFillRect(painter, Edges(left, middle, right, bottom), a, second, false);
        }
        return;
    }

    // asGlass and asRound: one line per row or column.
    const int n = horizontal ? rect.width() : rect.height();
    if (n < 1)
        return;
    const int half = n / 2;
    for (int i = 0; i < n; ++i) {
        // s climbs from 0 at the first line to 1 in the middle and falls back towards 0.
        const double s = std::sin(static_cast<double>(i) / n * std::numbers::pi);
        double x;
        TColor other;
        if (style == asGlass) {
            // Glass starts with a quarter of the base colour in white and reaches three quarters
            // at the middle line. The next line jumps to almost pure base colour, which makes the
            // hard edge of the reflection, and then up to a quarter of dark mixes in.
            x = i <= half ? s / 2 + 0.25 : s / 4 + 0.75;
            other = i <= half ? light : dark;
        } else {
            // The cube keeps the middle broad and close to the base colour, with light and dark
            // gathered at the two ends.
            x = s * s * s;
            other = i <= half ? light : dark;
        }
        const QColor line = ToQColor(MixColor(x, a, other));
        switch (direction) {
        case adTopBottom:
            painter.fillRect(QRect(left, top + i, rect.width(), 1), line);
            break;
        case adBottomTop:
            painter.fillRect(QRect(left, bottom - 1 - i, rect.width(), 1), line);
            break;
        case adLeftRight:
            painter.fillRect(QRect(left + i, top, 1, rect.height()), line);
            break;
        case adRightLeft:
            painter.fillRect(QRect(right - 1 - i, top, 1, rect.height()), line);
            break;
        }
    }
}

void FrameRect(QPainter& painter, const QRect& rect, TColor color)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const QColor c = ToQColor(color);
    // QRect's own bottom() and right() are inclusive, so the last row and column lie inside the
    // rectangle.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), c);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), c);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), c);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), c);
}

void DrawAeroFrame(QPainter& painter, const QRect& rect, TAeroStyle style, TAeroDirection direction,
                   TColor color, int offset, bool skipFrame)
{
    if (AeroPaintMode == 2 && skipFrame) {
        DrawAeroBackground(painter, rect, style, direction, color);
        return;
    }
    // The frame starts from the shifted fill colour, so with offset 0 it is 25 luminance steps
    // darker than the fill.
    const TColor c = ChangeLuminance(color, offset);
    FrameRect(painter, rect, ChangeLuminance(c, offset - 25));
    DrawAeroBackground(painter, rect.adjusted(1, 1, -1, -1), style, direction, c);
}

void DrawAeroSeparator(QPainter& painter, const QRect& rect)
{
    // The rectangle is given by its edges; rows run from top to bottom inclusive.
    const int left = rect.left();
    const int top = rect.top();
    const int bottom = rect.top() + rect.height();
    if (bottom <= top)
        return;
    // The squared sine is 0 at both ends and 1 halfway, so the line fades out towards top and
    // bottom. The last row may lie below the image, where ReadPixel refuses it.
    for (int y = top; y <= bottom; ++y) {
        const float sine = std::sin(static_cast<float>(y - top) / static_cast<float>(bottom - top) *
                                    std::numbers::pi_v<float>);
        const float p = sine * sine;
        TColor own;
        if (ReadPixel(painter, left, y, own))
            WritePixel(painter, left, y,
                       ChangeLuminance(own, static_cast<int>(std::nearbyint(15.0f * p))));
        TColor next;
        // The dark shade of the column to the right is copied to the left one as well. At left 0
        // that column is outside the image and WritePixel skips it.
        if (ReadPixel(painter, left + 1, y, next)) {
            const TColor shade =
                ChangeLuminance(next, static_cast<int>(std::nearbyint(-25.0f * p)));
            WritePixel(painter, left + 1, y, shade);
            WritePixel(painter, left - 1, y, shade);
        }
    }
}

void DrawChevronGlyph(QPainter& painter, TDrawEdge kind, TColor color, int x, int y)
{
    // Offsets from (x, y), in the order of TDrawEdge because kind is the index. Some are -1, so a
    // glyph can begin one pixel before the given point.
    static constexpr int8_t Pixels[4][12][2] = {
        // deLeft: pointing left
        {{0, 2},
         {1, 1},
         {1, 2},
         {1, 3},
         {2, 0},
         {2, 1},
         {2, 3},
         {2, 4},
         {3, -1},
         {3, 0},
         {3, 4},
         {3, 5}},
        // deTop: pointing down
        {{-1, 0},
         {0, 0},
         {4, 0},
         {5, 0},
         {0, 1},
         {1, 1},
         {3, 1},
         {4, 1},
         {1, 2},
         {2, 2},
         {3, 2},
         {2, 3}},
        // deRight: pointing right
        {{0, -1},
         {0, 0},
         {0, 4},
         {0, 5},
         {1, 0},
         {1, 1},
         {1, 3},
         {1, 4},
         {2, 1},
         {2, 2},
         {2, 3},
         {3, 2}},
        // deBottom: pointing up
        {{2, 0},
         {1, 1},
         {2, 1},
         {3, 1},
         {0, 2},
         {1, 2},
         {3, 2},
         {4, 2},
         {-1, 3},
         {0, 3},
         {4, 3},
         {5, 3}},
    };
    const QColor c = ToQColor(color);
    for (const auto& pixel : Pixels[kind])
        painter.fillRect(QRect(x + pixel[0], y + pixel[1], 1, 1), c);
}
