/*
 * Checks, pixel by pixel, what the Aero drawing functions paint. Each test fills a small Canvas,
 * draws on it in an inner scope so that the QPainter has ended before the image is read, and
 * compares PixelAt with literal colours or with shades worked out through ChangeLuminance.
 * Coordinates and expectations are the same for both pixel ratios the suite runs at. The tests
 * share one global, AeroPaintMode, which is 0 unless a guard object changes it for a scope.
 */
#include "controls/AeroPaint.h"
#include "KitTestSupport.h"

#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// Sets the global paint mode for one scope. The destructor writes 0 and not the earlier value, so
// an inner guard would not give an outer one its mode back.
struct PaintMode
{
    explicit PaintMode(uint8_t mode) { AeroPaintMode = mode; }
    ~PaintMode() { AeroPaintMode = 0; }
};

// The parameter is the ratio handed to Canvas, so a layout that only works at one pixel per unit
// fails the second run.
class AeroPaint : public ::testing::TestWithParam<qreal>
{
};

TEST_P(AeroPaint, GlassOnOneRowIsThreeQuartersWhite)
{
    QImage image = Canvas(10, 3, 0x00FF00, GetParam());
    {
        QPainter p(&image);
        DrawAeroBackground(p, QRect(0, 1, 10, 1), asGlass, adTopBottom, 0x404040);
        // Height 0 paints nothing.
        DrawAeroBackground(p, QRect(0, 2, 10, 0), asGlass, adTopBottom, 0x404040);
    }
    // x = 0.25: 25 % colour, 75 % white: 0.25 × 64 + 0.75 × 255 = 207.25.
    EXPECT_EQ(PixelAt(image, 5, 1), 0xCFCFCFu);
    // Row 0 shows that the one-row fill does not spill upward, row 2 that neither it nor the empty
    // rectangle reached downward.
    EXPECT_EQ(PixelAt(image, 5, 0), 0x00FF00u);
    EXPECT_EQ(PixelAt(image, 5, 2), 0x00FF00u);
}

TEST_P(AeroPaint, GlassRunsFromWhiteToDarkAndFollowsTheDirection)
{
    const TColor a = 0x996633;
    QImage down = Canvas(4, 40, 0, GetParam());
    QImage up = Canvas(4, 40, 0, GetParam());
    {
        QPainter p(&down);
        DrawAeroBackground(p, QRect(0, 0, 4, 40), asGlass, adTopBottom, a);
        QPainter q(&up);
        DrawAeroBackground(q, QRect(0, 0, 4, 40), asGlass, adBottomTop, a);
    }
    // Reversing the direction must mirror the picture exactly: row 0 of one is row 39 of the
    // other, with no rounding difference allowed.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(PixelAt(down, 1, i), PixelAt(up, 1, 39 - i)) << i;
    // Just past the middle the line jumps to nearly the pure colour.
    const TColor middle = PixelAt(down, 1, 21);
    EXPECT_TRUE(Near(middle, a, 2)) << std::hex << middle;
    // h and s only receive values the call has to deliver; the comparison is on lightness alone.
    int h, lTop, lBottom, s;
    ColorRGBToHLS(PixelAt(down, 1, 0), h, lTop, s);
    ColorRGBToHLS(PixelAt(down, 1, 39), h, lBottom, s);
    EXPECT_GT(lTop, lBottom);
}

TEST_P(AeroPaint, FadeToLightBottomTopFadesInTheTopHalf)
{
    const TColor a = 0x806040;
    const TColor light = ChangeLuminance(a, 10);
    QImage image = Canvas(6, 40, 0, GetParam());
    {
        QPainter p(&image);
        DrawAeroBackground(p, QRect(0, 0, 6, 40), asFadeToLight, adBottomTop, a);
    }
    // Reversed: first colour L, second A; the top half runs L → A, the bottom half is plain A.
    EXPECT_TRUE(Near(PixelAt(image, 2, 0), light)) << std::hex << PixelAt(image, 2, 0);
    // Row 19 is the last step of the fade and may be slightly off; from row 20 on the colour has
    // to match exactly.
    EXPECT_TRUE(Near(PixelAt(image, 2, 19), a));
    for (int y = 20; y < 40; ++y)
        EXPECT_EQ(PixelAt(image, 2, y), a) << y;
}

TEST_P(AeroPaint, LinearGoesFromLightToDark)
{
    const TColor a = 0x707070;
    QImage image = Canvas(40, 4, 0, GetParam());
    {
        QPainter p(&image);
        DrawAeroBackground(p, QRect(0, 0, 40, 4), asLinear, adLeftRight, a);
    }
    // Columns 0 and 39 are the two ends of the ramp, 10 lighter and 10 darker than the base
    // colour, compared with a tolerance.
    EXPECT_TRUE(Near(PixelAt(image, 0, 1), ChangeLuminance(a, 10)));
    EXPECT_TRUE(Near(PixelAt(image, 39, 1), ChangeLuminance(a, -10)));
}

TEST_P(AeroPaint, FlatModeAndModeOne)
{
    const TColor a = 0x336699;
    {
        // The guard ends with this block, so the mode is back at 0 before the second half sets 1.
        PaintMode flat(2);
        for (TAeroStyle style : {asGlass, asRound, asFadeToLight, asFadeToDark, asLinear}) {
            QImage image = Canvas(8, 8, 0, GetParam());
            {
                QPainter p(&image);
                // The luminance shift is 0, so the fill is the base colour itself and an outline
                // would stand out in column 0.
                DrawAeroFrame(p, QRect(0, 0, 8, 8), style, adTopBottom, a, 0, true);
            }
            for (int y = 0; y < 8; ++y)
                EXPECT_EQ(PixelAt(image, 0, y), a) << style << " row " << y; // no outline
        }
    }
    PaintMode linear(1);
    QImage glass = Canvas(4, 20, 0, GetParam());
    QImage reference = Canvas(4, 20, 0, GetParam());
    {
        QPainter p(&glass);
        DrawAeroBackground(p, QRect(0, 0, 4, 20), asGlass, adTopBottom, a);
        QPainter q(&reference);
        DrawAeroBackground(q, QRect(0, 0, 4, 20), asLinear, adTopBottom, a);
    }
    // Compares the whole images: in mode 1 the glass style has to give the same picture as the
    // linear style.
    EXPECT_EQ(glass, reference);
}

TEST_P(AeroPaint, GradientOfEqualColoursIsSolid)
{
    QImage image = Canvas(10, 10, 0, GetParam());
    // The two gradient ends differ as numbers but are the same colour once ColorToRGB has resolved
    // the first. Every row must then show that one colour.
    const TColor face = ColorToRGB(0xFF00000F);
    {
        QPainter p(&image);
        GradientFillRect(p, QRect(0, 0, 10, 10), 0xFF00000F, face, false);
    }
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(PixelAt(image, 3, y), face);
}

TEST_P(AeroPaint, FrameOutlineAndInterior)
{
    const TColor a = 0x808080;
    QImage image = Canvas(10, 10, 0x00FF00, GetParam());
    {
        QPainter p(&image);
        DrawAeroFrame(p, QRect(0, 0, 10, 10), asNone, adTopBottom, a, -10, false);
    }
    // The shift applies to the interior first, and the outline is darkened from that result: -35
    // counts from c, not from a.
    const TColor c = ChangeLuminance(a, -10);
    EXPECT_EQ(PixelAt(image, 0, 0), ChangeLuminance(c, -35));
    EXPECT_EQ(PixelAt(image, 9, 9), ChangeLuminance(c, -35));
    EXPECT_EQ(PixelAt(image, 5, 5), c);
}

TEST_P(AeroPaint, SeparatorEtchesInTheMiddleAndStaysInside)
{
    const TColor a = 0x808080;
    // The separator is given no colour. Its light and dark lines are shades of what is already on
    // the canvas, hence the fill with a.
    QImage image = Canvas(3, 21, a, GetParam());
    {
        QPainter p(&image);
        // At x = 0 the pixel left of the line lies outside the image: nothing is written there.
        DrawAeroSeparator(p, QRect(0, 0, 0, 20));
        DrawAeroSeparator(p, QRect(2, 5, 0, 0)); // bottom ≤ top: nothing
    }
    // Row 10 is the middle of the height of 20, where the effect is strongest: the line itself is
    // 15 lighter, its right neighbour 25 darker.
    EXPECT_EQ(PixelAt(image, 0, 10), ChangeLuminance(a, 15));
    EXPECT_EQ(PixelAt(image, 1, 10), ChangeLuminance(a, -25));
    EXPECT_EQ(PixelAt(image, 0, 0), a); // p = 0 at the ends
    EXPECT_EQ(PixelAt(image, 0, 20), a);
    // Column 2 lies beyond the first separator and under the second, whose height is 0, so it
    // keeps the canvas colour.
    EXPECT_EQ(PixelAt(image, 2, 5), a);
    EXPECT_EQ(PixelAt(image, 2, 10), a);
}

TEST_P(AeroPaint, SeparatorReadsThroughTheTranslation)
{
    const TColor a = 0x808080;
    QImage image = Canvas(20, 21, a, GetParam());
    {
        QPainter p(&image);
        // Logical x = 0 now falls on column 10 and x = -1 on column 9. Both are inside the image,
        // so the dark pixel left of the line is written here, unlike in the test at the image's
        // edge.
        p.translate(10, 0);
        DrawAeroSeparator(p, QRect(0, 0, 0, 20));
    }
    EXPECT_EQ(PixelAt(image, 10, 10), ChangeLuminance(a, 15));
    EXPECT_EQ(PixelAt(image, 11, 10), ChangeLuminance(a, -25));
    EXPECT_EQ(PixelAt(image, 9, 10), ChangeLuminance(a, -25));
}

TEST_P(AeroPaint, ChevronsHaveTwelvePixels)
{
    for (TDrawEdge kind : {deLeft, deTop, deRight, deBottom}) {
        QImage image = Canvas(12, 12, clWhite, GetParam());
        {
            QPainter p(&image);
            DrawChevronGlyph(p, kind, clBlack, 4, 4);
        }
        // Counts over the whole canvas, so a stray pixel anywhere changes the total as surely as a
        // missing one.
        int count = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                count += PixelAt(image, x, y) == clBlack;
        EXPECT_EQ(count, 12) << kind;
    }
    QImage down = Canvas(12, 12, clWhite, GetParam());
    {
        QPainter p(&down);
        DrawChevronGlyph(p, deTop, clBlack, 4, 4);
    }
    // deTop points down: the tip is one pixel at the bottom.
    EXPECT_EQ(PixelAt(down, 6, 7), clBlack);
    EXPECT_EQ(PixelAt(down, 5, 7), clWhite);
}

// Runs each TEST_P of the fixture twice, at ratio 1 and 2; a new TEST_P joins both runs without
// further registration.
INSTANTIATE_TEST_SUITE_P(Ratio, AeroPaint, ::testing::Values(1.0, 2.0));

} // namespace
