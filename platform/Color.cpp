/*
 * Turns colour names and system colour codes into plain 0x00BBGGRR values and derives shades and
 * text colours from them. ColorToRGB is the common entry: the shade, contrast and Qt conversions
 * resolve their input through it before they take channels apart. Shades go to the integer hue,
 * luminance and saturation scale and back, while contrast decisions use relative luminance, a
 * separate floating-point measure. The functions keep no changing state of their own, but system
 * colours can follow the application palette, so their results may differ between calls and
 * threads.
 */
#include "platform/Color.h"

#include <QGuiApplication>
#include <QPalette>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace {

struct TColorName
{
    const char* Name;
    TColor Value;
};

// The colour identifiers users write in project descriptions ("!Red;star;Deadline").
constexpr TColorName ColorNames[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clActiveBorder", 0xFF00000A},
    {"clActiveCaption", 0xFF000002},
    {"clAppWorkSpace", 0xFF00000C},
    {"clBackground", 0xFF000001},
    {"clBtnFace", 0xFF00000F},
    {"clBtnHighlight", 0xFF000014},
    {"clBtnShadow", 0xFF000010},
    {"clBtnText", 0xFF000012},
    {"clCaptionText", 0xFF000009},
    {"clDefault", clDefault},
    {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C},
    {"clGrayText", 0xFF000011},
    {"clHighlight", 0xFF00000D},
    {"clHighlightText", 0xFF00000E},
    {"clHotLight", 0xFF00001A},
    {"clInactiveBorder", 0xFF00000B},
    {"clInactiveCaption", 0xFF000003},
    {"clInactiveCaptionText", 0xFF000013},
    {"clInfoBk", 0xFF000018},
    {"clInfoText", 0xFF000017},
    {"clMenu", 0xFF000004},
    {"clMenuBar", 0xFF00001E},
    {"clMenuHighlight", 0xFF00001D},
    {"clMenuText", 0xFF000007},
    {"clNone", clNone},
    {"clScrollBar", 0xFF000000},
    {"cl3DDkShadow", 0xFF000015},
    {"cl3DLight", 0xFF000016},
    {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006},
    {"clWindowText", 0xFF000008},
};

} // namespace

bool IdentToColor(const QString& ident, TColor& color)
{
    for (const TColorName& entry : ColorNames) {
        if (ident.compare(QLatin1String(entry.Name), Qt::CaseInsensitive) == 0) {
            // System colours are handed back as codes, not resolved: "clBtnFace" gives 0xFF00000F,
            // which ColorToRGB looks up later. On an unknown name color keeps its old value.
            color = entry.Value;
            return true;
        }
    }
    return false;
}

namespace {

// The classic Windows values of the system colours, by index; the palette overrides those it
// has a role for.
constexpr TColor ClassicSystemColors[31] = {
    0xC8C8C8, // scroll bar
    0x000000, // desktop
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // application workspace
    0xD77800, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // grey text
    0x000000, // button text
    0x000000, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3D dark shadow
    0xE3E3E3, // 3D light
    0x000000, // tooltip text
    0xE1FFFF, // tooltip background
    0x000000, // (unused)
    0xCC6600, // hot-tracked item
    0xEAD1B9, // gradient of the active caption
    0xF2E4D7, // gradient of the inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};

// Maps a system colour index to the palette entry that stands for it. On false role is left unset,
// so the caller must test the result before using it.
bool PaletteRole(int index, QPalette::ColorGroup& group, QPalette::ColorRole& role)
{
    group = QPalette::Active;
    switch (index) {
    case 4:
    case 15:
    case 30:
        role = QPalette::Button;
        return true;
    case 5:
        role = QPalette::Base;
        return true;
    case 7:
    case 8:
        role = QPalette::Text;
        return true;
    case 13:
        role = QPalette::Highlight;
        return true;
    case 14:
        role = QPalette::HighlightedText;
        return true;
    case 16:
        role = QPalette::Mid;
        return true;
    case 17:
        // Grey text is the one entry taken from the disabled group; the active Text role would
        // make it look like ordinary text.
        group = QPalette::Disabled;
        role = QPalette::Text;
        return true;
    case 18:
        role = QPalette::ButtonText;
        return true;
    case 20:
        role = QPalette::Light;
        return true;
    case 21:
        role = QPalette::Shadow;
        return true;
    case 22:
        role = QPalette::Midlight;
        return true;
    case 23:
        role = QPalette::ToolTipText;
        return true;
    case 24:
        role = QPalette::ToolTipBase;
        return true;
    case 26:
        role = QPalette::Link;
        return true;
    default:
        return false;
    }
}

TColor FromQColor(const QColor& c)
{
    return RGBToColor(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                      static_cast<uint8_t>(c.blue()));
}

// Rounded integer division of non-negative numbers.
constexpr int DivRound(int numerator, int divisor)
{
    // Adding half the divisor rounds to nearest only while the numerator is not negative, since
    // integer division cuts toward zero. For example, 7 over 4 gives (7 + 2) / 4 = 2.
    return (numerator + divisor / 2) / divisor;
}

// Gives one channel, on the 0..240 scale, for a hue already shifted for that channel. Around the
// circle it climbs from n1 to n2 over 0..40, stays at n2 up to 120, falls back by 160 and rests at
// n1. The wrap is done once, which is enough for a hue of 0..240 moved by a third: -80 becomes
// 160.
int HueToRGB(int n1, int n2, int hue)
{
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
    if (hue < HLSMAX / 6)
        return n1 + DivRound((n2 - n1) * hue, HLSMAX / 6);
    if (hue < HLSMAX / 2)
        return n2;
    if (hue < HLSMAX * 2 / 3)
        return n1 + DivRound((n2 - n1) * (HLSMAX * 2 / 3 - hue), HLSMAX / 6);
    return n1;
}

uint8_t ClampChannel(int value)
{
    // Without the clamp the cast would wrap: a grey of luminance 255 works out as 271, which would
    // become 15 instead of 255.
    return static_cast<uint8_t>(std::clamp(value, 0, RGBMAX));
}

} // namespace

TColor ColorToRGB(TColor color)
{
    // The index limit keeps the table lookup in range. The markers have other top bytes and fall
    // through to the mask, so clNone becomes 0xFFFFFF and clDefault becomes 0.
    if ((color & 0xFF000000) == 0xFF000000 && (color & 0x00FFFFFF) <= 30) {
        const int index = static_cast<int>(color & 0xFF);
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        // The palette belongs to the GUI thread; elsewhere (and without an application) the
        // classic values serve.
        if (PaletteRole(index, group, role) && qobject_cast<QGuiApplication*>(qApp) &&
            QThread::currentThread() == qApp->thread())
            return FromQColor(QGuiApplication::palette().color(group, role));
        return ClassicSystemColors[index];
    }
    return color & 0x00FFFFFF;
}

void ColorRGBToHLS(TColor color, int& hue, int& luminance, int& saturation)
{
    const int r = GetRValue(color);
    const int g = GetGValue(color);
    const int b = GetBValue(color);
    const int cMax = std::max({r, g, b});
    const int cMin = std::min({r, g, b});
    luminance = DivRound((cMax + cMin) * HLSMAX, 2 * RGBMAX);
    // A grey must leave here: its span is zero and would be a divisor below.
    if (cMax == cMin) {
        saturation = 0;
        hue = HLSMAX * 2 / 3;
        return;
    }
    const int span = cMax - cMin;
    // The span is measured against the widest one possible at this lightness. Neither divisor can
    // be zero, because black and white have already returned. Pure red has luminance 120 and gives
    // 255 * 240 / 255 = 240, full saturation.
    if (luminance <= HLSMAX / 2)
        saturation = DivRound(span * HLSMAX, cMax + cMin);
    else
        saturation = DivRound(span * HLSMAX, 2 * RGBMAX - cMax - cMin);
    // Each delta tells how far a channel lies below the largest, in 0..40, a sixth of the hue
    // circle.
    const int rDelta = DivRound((cMax - r) * (HLSMAX / 6), span);
    const int gDelta = DivRound((cMax - g) * (HLSMAX / 6), span);
    const int bDelta = DivRound((cMax - b) * (HLSMAX / 6), span);
    // The largest channel picks the base hue (red 0, green 80, blue 160) and the other two move it
    // by up to 40. On a tie red wins, then green: yellow gives 40 - 0 = 40.
    if (r == cMax)
        hue = bDelta - gDelta;
    else if (g == cMax)
        hue = HLSMAX / 3 + rDelta - bDelta;
    else
        hue = HLSMAX * 2 / 3 + gDelta - rDelta;
    // Hues just below red come out negative: fuchsia gives 0 - 40, stored as 200.
    if (hue < 0)
        hue += HLSMAX;
    if (hue > HLSMAX)
        hue -= HLSMAX;
}

TColor ColorHLSToRGB(int hue, int luminance, int saturation)
{
    if (saturation == 0) {
        const uint8_t grey = ClampChannel(DivRound(luminance * RGBMAX, HLSMAX));
        return RGBToColor(grey, grey, grey);
    }
    int magic2;
    // magic2 is the upper channel level and magic1 its mirror below the luminance, so the two
    // average to it. Pure red (0, 120, 240) gives 240 and 0; the shifted hues 80, 0 and -80 then
    // yield channels 255, 0 and 0.
    if (luminance <= HLSMAX / 2)
        magic2 = DivRound(luminance * (HLSMAX + saturation), HLSMAX);
    else
        magic2 = luminance + saturation - DivRound(luminance * saturation, HLSMAX);
    const int magic1 = 2 * luminance - magic2;
    const auto channel = [&](int h) {
        return ClampChannel(DivRound(HueToRGB(magic1, magic2, h) * RGBMAX, HLSMAX));
    };
    return RGBToColor(channel(hue + HLSMAX / 3), channel(hue), channel(hue - HLSMAX / 3));
}

TColor ChangeLuminance(TColor color, int delta)
{
    int h, l, s;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    // Hue and saturation stay as they were. For example, 0x808080 has luminance 120; a delta of 20
    // makes it 140, and each channel becomes 149.
    return ColorHLSToRGB(h, std::clamp(l + delta, 0, 255), s);
}

TColor SetLuminance(TColor color, int luminance)
{
    int h, l, s;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    return ColorHLSToRGB(h, luminance, s);
}

TColor ContrastTextColor(TColor color)
{
    int h, l, s;
    ColorRGBToHLS(ColorToRGB(color), h, l, s);
    // Luminance runs to 240 here, so 128 lies a little above the middle: pure red, at 120, gets
    // white. ExtremeTextColor compares contrast instead and picks black for the same red.
    return l >= 128 ? clBlack : clWhite;
}

double RelativeLuminance(TColor color)
{
    // The sRGB channel values made linear, once: painters ask for this per text they draw.
    static const std::array<double, 256> linear = [] {
        // Filled during the first call; the language lets one thread initialise a local static
        // while others wait.
        std::array<double, 256> table{};
        for (size_t i = 0; i < table.size(); ++i) {
            const double c = static_cast<double>(i) / 255.0;
            table[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return table;
    }();
    // Resolved first, so system colours are measured by the colour they show.
    const TColor rgb = ColorToRGB(color);
    return 0.2126 * linear[GetRValue(rgb)] + 0.7152 * linear[GetGValue(rgb)] +
           0.0722 * linear[GetBValue(rgb)];
}

double ContrastRatio(TColor a, TColor b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 also
    // keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TColor ExtremeTextColor(TColor color)
{
    return ContrastRatio(color, clBlack) >= ContrastRatio(color, clWhite) ? clBlack : clWhite;
}

TColor ReadableTextColor(TColor text, TColor background, double minRatio)
{
    const TColor from = ColorToRGB(text);
    if (ContrastRatio(from, background) >= minRatio)
        return from;
    const TColor to = ExtremeTextColor(background);
    const auto mix = [&](int step) {
        const auto channel = [&](uint8_t a, uint8_t b) {
            // Step 0 gives a and step 256 gives exactly b; the 128 rounds to nearest. With a =
            // 200, b = 0 and step 64 the result is 38528 / 256 = 150.
            return static_cast<uint8_t>((a * (256 - step) + b * step + 128) / 256);
        };
        return RGBToColor(channel(GetRValue(from), GetRValue(to)),
                          channel(GetGValue(from), GetGValue(to)),
                          channel(GetBValue(from), GetBValue(to)));
    };
    // The ratio grows with every step toward the extreme: the least step that reaches it.
    int low = 0;
    // Step 0 is known to fail from the check above. Step 256 is never tested, so when no step
    // passes, high stays there and the result is the pure extreme.
    int high = 256;
    // Keeps low on a failing step and high on a passing one or 256, and ends after eight halvings.
    // This needs the test to change only once: text that must cross the background's own lightness
    // loses contrast first, but it was already failing.
    while (high - low > 1) {
        const int step = (low + high) / 2;
        if (ContrastRatio(mix(step), background) >= minRatio)
            high = step;
        else
            low = step;
    }
    return mix(high);
}

QColor ToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // Markers are not treated as transparent: clNone paints white and clDefault black.
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}
