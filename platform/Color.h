#pragma once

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
