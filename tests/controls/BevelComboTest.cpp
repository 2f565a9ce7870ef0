#include "controls/BevelCombo.h"
#include "KitTestSupport.h"
#include "controls/EdgePaint.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <algorithm>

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

// A long item is cut short with an ellipsis, never a letter cut in half under the arrow, in
// the platform's box as in the bevelled ones; a short one shows whole. Read on the pixels: the
// last text ink left of the arrow is a dot on the base line, or a whole letter's height.
TEST(BevelCombo, LongItemEndsInAnEllipsis)
{
    struct TCase
    {
        TBevelKind Kind;
        QString Item;
        bool Ellipsis;
    };
    const QString longItem = QStringLiteral("Website relaunch for Müller & Söhne GmbH");
    const TCase cases[] = {
        {bkNone, longItem, true},
        {bkFlat, longItem, true},
        {bkTile, longItem, true},
        {bkNone, QStringLiteral("Müller & Söhne"), false},
        {bkFlat, QStringLiteral("Müller & Söhne"), false},
    };
    for (const TCase& c : cases) {
        TSComboBox box;
        box.addItem(c.Item);
        box.resize(180, 24);
        box.SetBevelKind(c.Kind);
        box.SetColor(clWhite);
        if (c.Kind == bkFlat) {
            box.SetBevelEdges(0);
            box.SetCtl3D(false);
        }
        const QImage image = box.grab().toImage();
        int arrowLeft = box.ButtonRect().left();
        if (c.Kind == bkNone) {
            QStyleOptionComboBox option;
            option.initFrom(&box);
            option.subControls = QStyle::SC_All;
            arrowLeft =
                box.style()
                    ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, &box)
                    .left();
        }
        const qreal ratio = image.devicePixelRatio();
        const int textHeight = qRound(box.fontMetrics().height() * ratio);
        // The height of the ink in columns from..to.
        const auto inkHeight = [&](int from, int to) {
            int top = -1, bottom = -1;
            for (int x = from; x <= to; ++x)
                for (int y = qRound(3 * ratio); y < image.height() - qRound(3 * ratio); ++y)
                    if (qGray(image.pixel(x, y)) < 0x80) {
                        top = top < 0 ? y : std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            return top < 0 ? 0 : bottom - top + 1;
        };
        int last = -1;
        for (int x = qRound(4 * ratio); x < qRound(arrowLeft * ratio); ++x)
            if (inkHeight(x, x) > 0)
                last = x;
        const std::string where = "kind " + std::to_string(c.Kind) + " " + c.Item.toStdString();
        ASSERT_GE(last, 0) << where;
        // The last two pixels of ink: a dot, or part of a letter.
        const int end = inkHeight(last - qRound(ratio), last);
        if (c.Ellipsis) {
            EXPECT_LE(end, textHeight / 4) << where;
        } else {
            EXPECT_GT(end, textHeight / 4) << where;
        }
        // Nothing of the text reaches the arrow's edge.
        EXPECT_LT(last, qRound(arrowLeft * ratio) - 1) << where;
    }
}

} // namespace
