#include "controls/VistaProBar.h"
#include "KitTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace kittest;

TColor Pixel(const QImage& image, int x, int y)
{
    return PixelAt(image, x, y);
}

// The columns (horizontal) or rows (vertical) where two pictures differ.
std::vector<int> DifferingLines(const QImage& a, const QImage& b, bool rows)
{
    std::vector<int> lines;
    const int count = rows ? a.height() : a.width();
    for (int line = 0; line < count; ++line) {
        const int across = rows ? a.width() : a.height();
        for (int i = 0; i < across; ++i) {
            const int x = rows ? i : line;
            const int y = rows ? line : i;
            if (a.pixel(x, y) != b.pixel(x, y)) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

TEST(VistaProBar, BlendColorsTable)
{
    const struct
    {
        TColor C1, C2;
        int P;
        TColor Expected;
    } cases[] = {
        {0xC0C0C0, clWhite, 99, 0xC0C0C0},   // w 253: 255 + floor(253 × −63 / 256)
        {clBlack, clWhite, 50, 0x7F7F7F},    // w 128: the quotient −127.5 goes down
        {0x102030, 0x405060, 100, 0x405060}, // w wraps to 0: C2
        {0x00FF00, clWhite, 5, 0xF2FFF2},    // w 13
        {0x00FF00, clBlack, 80, 0x00CC00},   // w 205
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendColors(c.C1, c.C2, c.P), c.Expected) << c.P;
}

TEST(VistaProBar, FrameAndGlassPixels)
{
    TVistaProBar bar;
    bar.resize(150, 17);
    bar.SetBackColor(0xF0F0F0);
    bar.SetCornerColor(0xF0F0F0);
    const QImage image = bar.DrawBitmap();
    ASSERT_EQ(image.size(), QSize(150, 17));
    EXPECT_EQ(Pixel(image, 0, 8), 0xC0C0C0u);                           // border
    EXPECT_EQ(Pixel(image, 75, 0), BlendColors(0xC0C0C0, clWhite, 99)); // top edge
    EXPECT_EQ(Pixel(image, 0, 0), BlendColors(0xC0C0C0, 0xF0F0F0, 15)); // corner
    // The track: 148 × 15 from (1, 1); gloss over the first 6 rows, then the body shade,
    // both softened toward the ends.
    EXPECT_EQ(Pixel(image, 31, 1), 0xFDFDFDu);  // gloss top, grey 253
    EXPECT_EQ(Pixel(image, 31, 11), 0xE0E0E0u); // body 195 halfway to the edge's 253
    EXPECT_EQ(Pixel(image, 1, 11), 0xC3C3C3u);  // at the end: an eighth toward grey 200
    EXPECT_EQ(Pixel(image, 31, 15), 0xDCDCDCu); // last row: a quarter toward the edge
    // The far half mirrors the near half.
    EXPECT_EQ(Pixel(image, 148 - 30, 11), Pixel(image, 31, 11));
    // Without the track the pixels inside the corners show, half way to the background.
    bar.SetAltMode(true);
    const QImage plain = bar.DrawBitmap();
    EXPECT_EQ(Pixel(plain, 148, 15), BlendColors(0xC0C0C0, 0xF0F0F0, 65));
    EXPECT_EQ(Pixel(plain, 75, 8), 0xF0F0F0u);
}

TEST(VistaProBar, PositionExtentAndTexts)
{
    TVistaProBar bar;
    bar.resize(100, 17);
    bar.SetPosTextPrefix(QStringLiteral("Saved "));
    bar.SetPosTextSuffix(QStringLiteral(" so far"));
    bar.SetPosition(40);
    EXPECT_EQ(bar.PosText(), QStringLiteral("Saved 40 so far"));
    bar.SetPercentage(true);
    EXPECT_EQ(bar.PosText(), QStringLiteral("Saved 40% so far"));

    // The bar reaches 40 of 100 columns: columns 1..38 take the bar's colour.
    const QImage lime = bar.DrawBitmap();
    bar.SetColor(0xFF0000);
    const QImage blue = bar.DrawBitmap();
    const std::vector<int> columns = DifferingLines(lime, blue, false);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.front(), 1);
    EXPECT_EQ(columns.back(), 38);

    // Beyond Max: clamped, a full bar, the text shows Max.
    bar.SetPercentage(false);
    bar.SetPosition(250);
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_EQ(bar.PosText(), QStringLiteral("Saved 100 so far"));
    const QImage full = bar.DrawBitmap();
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);

    // A lowered Max leaves the position where it is: the text keeps it, the bar stops at the
    // control's edge instead of running past it.
    bar.SetPosition(80);
    bar.SetMax(50);
    EXPECT_EQ(bar.Position(), 80);
    EXPECT_EQ(bar.PosText(), QStringLiteral("Saved 80 so far"));
    bar.SetPercentage(true);
    EXPECT_EQ(bar.PosText(), QStringLiteral("Saved 160% so far"));
    EXPECT_EQ(bar.DrawBitmap(), full);

    // Max = Min: no bar at all (its colour shows nowhere), the percentage is 0.
    bar.SetMin(50);
    bar.SetPosTextPrefix(QString());
    bar.SetPosTextSuffix(QString());
    EXPECT_EQ(bar.PosText(), QStringLiteral("0%"));
    const QImage none = bar.DrawBitmap();
    bar.SetColor(0x00FF00);
    EXPECT_EQ(bar.DrawBitmap(), none);
}

TEST(VistaProBar, SmallControlsDrawOnlyBorderAndBackground)
{
    TVistaProBar bar;
    bar.SetBackColor(0x336699);
    bar.SetPosition(100);
    bar.resize(60, 3);
    QImage image = bar.DrawBitmap();
    EXPECT_EQ(Pixel(image, 30, 1), 0x336699u);
    EXPECT_EQ(Pixel(image, 30, 2), 0xC0C0C0u);
    bar.resize(2, 17);
    image = bar.DrawBitmap();
    EXPECT_EQ(Pixel(image, 0, 8), 0xC0C0C0u);
    EXPECT_EQ(Pixel(image, 1, 8), 0xC0C0C0u);
    bar.resize(0, 17);
    EXPECT_TRUE(bar.DrawBitmap().isNull());
}

TEST(VistaProBar, VerticalFillsFromTheBottom)
{
    TVistaProBar bar;
    bar.resize(17, 100);
    bar.SetOrientation(vpbVertical);
    bar.SetPosition(50);
    const QImage green = bar.DrawBitmap();
    bar.SetColor(0x0000FF);
    const std::vector<int> rows = DifferingLines(green, bar.DrawBitmap(), true);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 50);
    EXPECT_EQ(rows.back(), 98);
}

TEST(VistaProBar, MarqueeBand)
{
    TVistaProBar bar;
    bar.resize(100, 17);
    bar.SetMarqueeSpeed(0);
    bar.SetMarquee(true);
    // A zero interval holds the band instead of stepping on every idle pass.
    EXPECT_FALSE(bar.MarqueeRunning());
    bar.SetMarqueeSpeed(25);
    EXPECT_TRUE(bar.MarqueeRunning());
    bar.SetMarquee(false);
    EXPECT_FALSE(bar.MarqueeRunning());
    bar.SetMarquee(true);

    // The band ends at 70 % and is 40 columns long: 30..69.
    bar.SetMarqueePosition(70);
    bar.SetMarqueeFade(100);
    QImage image = bar.DrawBitmap();
    for (int x = 30; x < 70; ++x)
        EXPECT_EQ(Pixel(image, x, 8), 0x00FF00u) << x;
    EXPECT_NE(Pixel(image, 29, 8), 0x00FF00u);
    EXPECT_NE(Pixel(image, 70, 8), 0x00FF00u);

    // Fade 60 %: both ends soft, the middle (16 of 40 pixels left at weight 0) solid.
    bar.SetMarqueeFade(60);
    image = bar.DrawBitmap();
    EXPECT_EQ(Pixel(image, 50, 8), 0x00FF00u);
    EXPECT_NE(Pixel(image, 31, 8), 0x00FF00u);
    // The usual fade: the middle is the colour mixed at 96/256 with the track.
    bar.SetMarqueeFade(30);
    image = bar.DrawBitmap();
    const TColor middle = Pixel(image, 50, 8);
    EXPECT_NE(middle, 0x00FF00u);
    EXPECT_GT(GetGValue(middle), GetRValue(middle) + 100);
    bar.SetPercentage(true);
    EXPECT_EQ(bar.PosText(), QStringLiteral("70%"));

    // The counter wraps after the band has left the bar.
    bar.SetMarqueePosition(139);
    bar.MarqueeTick();
    EXPECT_EQ(bar.MarqueePosition(), 140);
    bar.MarqueeTick();
    EXPECT_EQ(bar.MarqueePosition(), 1);
}

} // namespace
