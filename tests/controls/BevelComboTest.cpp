#include "controls/BevelCombo.h"
#include "KitTestSupport.h"
#include "controls/EdgePaint.h"

#include <gtest/gtest.h>

namespace {

using namespace kittest;

void Fill(QComboBox& box)
{
    box.addItems({QStringLiteral("Development"), QStringLiteral("Design")});
    box.resize(160, 36);
}

TEST(BevelCombo, WithoutBevelKindItIsThePlatformsBox)
{
    TSComboBox bevelled;
    QComboBox plain;
    Fill(bevelled);
    Fill(plain);
    EXPECT_EQ(bevelled.grab().toImage(), plain.grab().toImage());
}

TEST(BevelCombo, FlatFieldWithArrow)
{
    // As the forms set it: flat, no edges, no 3-D look, the square as wide as the box is high.
    TSComboBox box;
    Fill(box);
    box.SetBevelKind(bkFlat);
    box.SetBevelEdges(0);
    box.SetCtl3D(false);
    box.SetColor(0xF4F4F4);
    const QImage image = box.grab().toImage();
    EXPECT_EQ(box.ButtonRect(), QRect(124, 0, 36, 36));
    for (const QPoint& p : {QPoint(0, 0), QPoint(159, 35), QPoint(80, 0), QPoint(0, 18)})
        EXPECT_EQ(PixelAt(image, p.x(), p.y()), 0xF4F4F4u) << p.x() << "," << p.y();
    // The triangle around the square's centre (142, 18): a black outline, grey inside.
    EXPECT_EQ(PixelAt(image, 139, 17), clBlack);
    EXPECT_EQ(PixelAt(image, 145, 17), clBlack);
    EXPECT_EQ(PixelAt(image, 142, 20), clBlack);
    EXPECT_EQ(PixelAt(image, 142, 18), 0x808080u);
    EXPECT_EQ(PixelAt(image, 142, 21), 0xF4F4F4u);
    // The current item's text is in the field.
    bool text = false;
    for (int x = 3; x < 120 && !text; ++x)
        text = GetRValue(PixelAt(image, x, 18)) < 0x80;
    EXPECT_TRUE(text);
}

TEST(BevelCombo, BevelEdges)
{
    TSComboBox box;
    Fill(box);
    box.SetBevelKind(bkTile);
    box.SetBevelOuter(bvLowered);
    box.SetBevelInner(bvRaised);
    box.SetColor(clWhite);
    const QImage image = box.grab().toImage();
    // Two lines a side: the square sits inside them and is as wide as the inner height.
    EXPECT_EQ(box.ButtonRect(), QRect(126, 2, 32, 32));
    EXPECT_EQ(PixelAt(image, 0, 10), ColorToRGB(clBtnShadow));
    EXPECT_EQ(PixelAt(image, 1, 10), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(PixelAt(image, 159, 10), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(PixelAt(image, 158, 10), ColorToRGB(clBtnShadow));
    // A fixed button width.
    box.SetButtonWidth(20);
    box.grab();
    EXPECT_EQ(box.ButtonRect(), QRect(138, 2, 20, 32));
}

} // namespace
