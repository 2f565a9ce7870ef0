/*
 * Resolves colours to plain 24-bit values and shifts their lightness. One path looks a system
 * colour up in the palette or a fixed table; the other splits a plain colour into hue, luminance
 * and saturation, changes the luminance and joins them again, all in integers. No state is kept
 * between calls. System colours must take the first path before the second, which would read the
 * role number as the red channel.
 */
#include "grid/GridColors.h"

#include <QPalette>
#include <algorithm>

namespace {

constexpr int HLSMax = 240;
constexpr int RGBMax = 255;
constexpr int UndefinedHue = HLSMax * 2 / 3;

int Red(TColor c)
{
    return static_cast<int>(c & 0xFF);
}
int Green(TColor c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int Blue(TColor c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}

TColor FromQColor(const QColor& q)
{
    return RGBToColor(static_cast<uint8_t>(q.red()), static_cast<uint8_t>(q.green()),
                      static_cast<uint8_t>(q.blue()));
}

// One of the three channels from its hue: rising below 40, n2 up to 120, falling up to 160, then
// n1. Callers shift the hue by at most 80 either way, so one wrap is enough. Adding 20 before
// dividing by 40 rounds the slope.
int HueToRGB(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HLSMax;
    if (hue > HLSMax)
        hue -= HLSMax;
    if (hue < HLSMax / 6)
        return n1 + (((n2 - n1) * hue + HLSMax / 12) / (HLSMax / 6));
    if (hue < HLSMax / 2)
        return n2;
    if (hue < HLSMax * 2 / 3)
        return n1 + (((n2 - n1) * (HLSMax * 2 / 3 - hue) + HLSMax / 12) / (HLSMax / 6));
    return n1;
}

// Clamping comes before the narrowing: 263 has to become 255, where a bare cast would give 7.
uint8_t Channel(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

TColor GridColorToRGB(TColor color, const QPalette& palette)
{
    if ((color & 0xFF000000u) != 0xFF000000u) {
        // These two are tested before the mask below would reduce them to an ordinary colour.
        if (color == clNone || color == clDefault)
            return FromQColor(palette.color(QPalette::Base));
        return color & 0xFFFFFF;
    }
    switch (color & 0xFFu) {
    case 0x05: // window
        return FromQColor(palette.color(QPalette::Base));
    case 0x08: // window text
        return FromQColor(palette.color(QPalette::Text));
    case 0x0D:
        return FromQColor(palette.color(QPalette::Highlight));
    case 0x0E:
        return FromQColor(palette.color(QPalette::HighlightedText));
    case 0x0F: // button face
        return FromQColor(palette.color(QPalette::Button));
    case 0x10: // button shadow
        return FromQColor(palette.color(QPalette::Mid));
    case 0x11: // grey text
        return FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
    case 0x12:
        return FromQColor(palette.color(QPalette::ButtonText));
    case 0x14: // button highlight
        return FromQColor(palette.color(QPalette::Light));
    case 0x15: // 3-D dark shadow
        return FromQColor(palette.color(QPalette::Dark));
    case 0x17: // info text
        return FromQColor(palette.color(QPalette::ToolTipText));
    case 0x18: // info background
        return FromQColor(palette.color(QPalette::ToolTipBase));
    case 0x06: // window frame
        return 0x000000;
    case 0x16: // 3-D light
        return FromQColor(palette.color(QPalette::Midlight));
    case 0x1A: // hot light
        return FromQColor(palette.color(QPalette::Link));
    default:
        // Roles the palette does not know keep their classic values.
        static constexpr TColor classic[] = {
            0xC8D0D4, 0x984E00, 0x6A240A, 0x808080, 0xC8D0D4, 0xFFFFFF, 0x000000, 0x000000,
            0x000000, 0xFFFFFF, 0xC8D0D4, 0xC8D0D4, 0x808080, 0x6A240A, 0xFFFFFF, 0xC8D0D4,
            0x808080, 0x808080, 0x000000, 0xC8D0D4, 0xFFFFFF, 0x404040, 0xC8D0D4, 0x000000,
            0xE1FFFF, 0x000000, 0x800000, 0xF0CAA6, 0xC0C0C0, 0xFF9933, 0xC8D0D4};
        // The role number is the index, so entries of roles with a case of their own above must
        // stay to keep the later ones in place.
        const unsigned i = color & 0xFFu;
        return i < std::size(classic) ? classic[i] : 0xC8D0D4;
    }
}

void GridRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation)
{
    const int r = Red(rgb), g = Green(rgb), b = Blue(rgb);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    luminance = ((cMax + cMin) * HLSMax + RGBMax) / (2 * RGBMax);
    // Greys leave here because the span, a divisor below, would be 0. Their hue is a mere filler:
    // GridHLSToRGB ignores it at saturation 0.
    if (cMax == cMin) {
        saturation = 0;
        hue = UndefinedHue;
        return;
    }
    if (luminance <= HLSMax / 2)
        saturation = ((cMax - cMin) * HLSMax + (cMax + cMin) / 2) / (cMax + cMin);
    else
        saturation =
            ((cMax - cMin) * HLSMax + (2 * RGBMax - cMax - cMin) / 2) / (2 * RGBMax - cMax - cMin);
    const int span = cMax - cMin;
    const int rDelta = ((cMax - r) * (HLSMax / 6) + span / 2) / span;
    const int gDelta = ((cMax - g) * (HLSMax / 6) + span / 2) / span;
    const int bDelta = ((cMax - b) * (HLSMax / 6) + span / 2) / span;
    // The largest channel sets the sector, 0, 80 or 160, and the other two shift the hue within
    // it. Red 255, green 0, blue 128 gives 20 - 40 = -20, which wraps to 220.
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HLSMax / 3 + rDelta - bDelta;
    else
        hue = 2 * HLSMax / 3 + gDelta - rDelta;
    if (hue < 0)
        hue += HLSMax;
    if (hue > HLSMax)
        hue -= HLSMax;
}

TColor GridHLSToRGB(int hue, int luminance, int saturation)
{
    if (saturation == 0) {
        const uint8_t v = Channel(luminance * RGBMax / HLSMax);
        return RGBToColor(v, v, v);
    }
    // Magic2 is the upper and magic1 the lower channel level on the 0..240 scale. Pure red (hue 0,
    // luminance 120, saturation 240) gives 240 and 0, and the channels come out as 255, 0, 0.
    const int magic2 =
        luminance <= HLSMax / 2
            ? (luminance * (HLSMax + saturation) + HLSMax / 2) / HLSMax
            : luminance + saturation - (luminance * saturation + HLSMax / 2) / HLSMax;
    const int magic1 = 2 * luminance - magic2;
    const int r = (HueToRGB(magic1, magic2, hue + HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax;
    const int g = (HueToRGB(magic1, magic2, hue) * RGBMax + HLSMax / 2) / HLSMax;
    const int b = (HueToRGB(magic1, magic2, hue - HLSMax / 3) * RGBMax + HLSMax / 2) / HLSMax;
    return RGBToColor(Channel(r), Channel(g), Channel(b));
}

TColor GridChangeLuminance(TColor rgb, int delta)
{
    int h = 0, l = 0, s = 0;
    GridRGBToHLS(rgb, h, l, s);
    // A grey of 200 has luminance 188; plus 60 makes 248, which scales to 263 and ends as 255.
    // Rounding means that even a delta of 0 can alter a colour: the same grey returns as 199.
    return GridHLSToRGB(h, std::clamp(l + delta, 0, 255), s);
}
