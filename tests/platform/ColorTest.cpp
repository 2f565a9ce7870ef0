#include "platform/Color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, HlsOnTheOldScale)
{
    struct TCase
    {
        TColor Color;
        int Hue, Luminance, Saturation;
    };
    const TCase cases[] = {
        {0x0000FF, 0, 120, 240},   // red
        {0x00FF00, 80, 120, 240},  // green
        {0xFF0000, 160, 120, 240}, // blue
        {0x808080, 160, 120, 0},   // grey: hue 160
        {0xFFFFFF, 160, 240, 0},   {0x000000, 160, 0, 0}, {0x4D3D3D, 160, 65, 28},
    };
    for (const TCase& c : cases) {
        int h, l, s;
        ColorRGBToHLS(c.Color, h, l, s);
        EXPECT_EQ(h, c.Hue) << std::hex << c.Color;
        EXPECT_EQ(l, c.Luminance) << std::hex << c.Color;
        EXPECT_EQ(s, c.Saturation) << std::hex << c.Color;
        // Saturated and grey colours convert back exactly.
        if (c.Saturation == 0 || c.Saturation == 240) {
            EXPECT_EQ(ColorHLSToRGB(h, l, s), c.Color) << std::hex << c.Color;
        }
    }
}

TEST(Color, ChangeLuminanceClampsAndSaturates)
{
    struct TCase
    {
        TColor Color;
        int Delta;
        TColor Expected;
    };
    const TCase cases[] = {
        {clWhite, 40, clWhite},
        {clBlack, -40, clBlack},
        {0x808080, -20, 0x6A6A6A},
        {0x808080, 0, 0x808080},
        {0xF0F0F0, 20, clWhite}, // luminance 246: past 240, channels saturate
        {clRed, 130, clWhite},   // luminance 250
        {clRed, -120, clBlack},
        {0xFF00000F, 0, ColorToRGB(0xFF00000F)}, // a system colour is resolved first
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ChangeLuminance(c.Color, c.Delta), c.Expected)
            << std::hex << c.Color << " by " << std::dec << c.Delta;
    // The sum is clamped to 255, not 240: a huge delta gives the same as 255.
    EXPECT_EQ(ChangeLuminance(0x336699, 1000), ChangeLuminance(0x336699, 255 - 110));
}

TEST(Color, ContrastTextColorAtLuminance128)
{
    int h, l, s;
    ColorRGBToHLS(0x888888, h, l, s);
    ASSERT_EQ(l, 128);
    EXPECT_EQ(ContrastTextColor(0x888888), clBlack);
    EXPECT_EQ(ContrastTextColor(0x878787), clWhite);
    EXPECT_EQ(SetLuminance(0x808080, 240), clWhite);
}

TEST(Color, ContrastRatioEnds)
{
    EXPECT_NEAR(ContrastRatio(clBlack, clWhite), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0x123456, 0x123456), 1.0, 1e-9);
    // The time on the running, selected row of the project list.
    EXPECT_NEAR(ContrastRatio(0x7070A7, 0x0D7C82), 1.07, 0.01);
}

TEST(Color, ReadableTextKeepsWhatReadsAndMovesTheRestJustEnough)
{
    struct TCase
    {
        TColor Text, Background;
        bool Kept;
    };
    const TCase cases[] = {
        {0x3D3D4D, clWhite, true},   // dark text on white already reads
        {0x7070A7, clWhite, false},  // soft red-grey on white: 4.0
        {0x7070A7, 0x0D7C82, false}, // on olive, the running selected row
        {0x7070A7, 0x42E2EC, false}, // on yellow, the running row
        {clWhite, 0x42E2EC, false},  // white on yellow goes dark
        {clBlack, 0x2B2B2B, false},  // black on a dark grey goes light
        {clWhite, 0x803000, true},     {0x808080, 0x808080, false}, // the text colour itself
        {0x777777, 0x777777, false},   // the grey where black and white come closest
        {0xFF000005, 0x808080, false}, // a system colour is resolved first
    };
    for (const TCase& c : cases) {
        const TColor shown = ReadableTextColor(c.Text, c.Background);
        EXPECT_GE(ContrastRatio(shown, c.Background), 4.5)
            << std::hex << c.Text << " on " << c.Background;
        EXPECT_EQ(shown == ColorToRGB(c.Text), c.Kept)
            << std::hex << c.Text << " on " << c.Background;
        if (c.Kept)
            continue;
        // Toward black on a light background, toward white on a dark one, and no further
        // than needed.
        const bool darker = RelativeLuminance(shown) < RelativeLuminance(c.Text);
        EXPECT_EQ(darker, ExtremeTextColor(c.Background) == clBlack) << std::hex << c.Text;
        EXPECT_LT(ContrastRatio(shown, c.Background), 4.5 + 0.3) << std::hex << c.Text;
    }
    // A tinted text keeps its tint on white, only darker.
    const TColor soft = ReadableTextColor(0x7070A7, clWhite);
    EXPECT_GT(GetRValue(soft), GetGValue(soft));
    // A weaker ratio asked for moves less.
    EXPECT_EQ(ReadableTextColor(0x808080, clWhite, 3.0), 0x808080u);
}

TEST(Color, ColorToRGB)
{
    EXPECT_EQ(ColorToRGB(clNone), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(clDefault), 0u);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
    // A system colour without a palette role takes its classic value.
    EXPECT_EQ(ColorToRGB(0xFF000002), 0xD1B499u); // active caption
    EXPECT_EQ(ColorToRGB(0xFF00001B), 0xEAD1B9u);
    // An index past the table is not a system colour: its low 24 bits.
    EXPECT_EQ(ColorToRGB(0xFF000040), 0x000040u);
}

} // namespace
