#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// Colours as the stored files and the cloud carry them: 0x00BBGGRR. Values 0xFF0000nn name a
// system colour; clNone and clDefault are markers, not colours.
using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clGreen = 0x008000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clWhite = 0xFFFFFF;

// The colour of an identifier such as "clRed" (case-insensitive; the sixteen basic colours,
// the four extra ones, the system colours, clNone and clDefault). False when unknown.
bool IdentToColor(const QString& ident, TColor& color);

// Builds a colour from its red, green and blue parts.
constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

// The plain 0x00BBGGRR value of a colour: a system colour (0xFF000000 + index 0..30) through
// the application palette where the palette has that role, else the classic Windows value;
// clNone, clDefault and every other value by their low 24 bits.
TColor ColorToRGB(TColor color);

// The colour of a Qt pixel value (its alpha dropped).
constexpr TColor QRgbToColor(QRgb rgb)
{
    return RGBToColor(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                      static_cast<uint8_t>(qBlue(rgb)));
}

// The red, green and blue parts of a colour already made plain by ColorToRGB.
constexpr uint8_t GetRValue(TColor color)
{
    return static_cast<uint8_t>(color & 0xFF);
}
constexpr uint8_t GetGValue(TColor color)
{
    return static_cast<uint8_t>((color >> 8) & 0xFF);
}
constexpr uint8_t GetBValue(TColor color)
{
    return static_cast<uint8_t>((color >> 16) & 0xFF);
}

// Hue, luminance and saturation on the old toolkit's integer scale: each 0..240 (HLSMAX), the
// channels 0..255 (RGBMAX). Every division rounds by adding half the divisor first; a grey
// has hue 160. QColor::getHsl rounds differently, and the stored colours and the tiles'
// shades were tuned on this scale.
constexpr int HLSMAX = 240;
constexpr int RGBMAX = 255;
void ColorRGBToHLS(TColor color, int& hue, int& luminance, int& saturation);
// Back to a colour; each channel is clamped to 0..255, so a luminance above 240 saturates.
TColor ColorHLSToRGB(int hue, int luminance, int saturation);

// The colour with its luminance moved by delta, the sum clamped to 0..255 (not 240: a bright
// colour pushed past 240 comes back with saturated channels).
TColor ChangeLuminance(TColor color, int delta);
// The colour with its luminance replaced.
TColor SetLuminance(TColor color, int luminance);
// Black on colours of luminance 128 or more, else white.
TColor ContrastTextColor(TColor color);

// Relative luminance as screen readability measures it (sRGB channels made linear,
// weighted 0.2126, 0.7152, 0.0722): 0 for black, 1 for white.
double RelativeLuminance(TColor color);
// How far apart two colours read, from 1 (the same) to 21 (black on white).
double ContrastRatio(TColor a, TColor b);
// Black or white, whichever reads better on color.
TColor ExtremeTextColor(TColor color);
// The colour to draw text of colour text with on background: text itself where it reaches
// minRatio, else text moved toward black on a light background (white on a dark one) just far
// enough to reach it, so a tuned shade keeps its tint where it can. Black or white where
// nothing in between reaches minRatio.
TColor ReadableTextColor(TColor text, TColor background, double minRatio = 4.5);

// The colour for Qt painting (opaque).
QColor ToQColor(TColor color);
