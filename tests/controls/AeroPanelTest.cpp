#include "controls/AeroPanel.h"
#include "KitTestSupport.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace kittest;

class AeroPanelTest : public ::testing::Test
{
protected:
    AeroPanelTest() : fList(16, 16)
    {
        fList.Add(Solid(16, Qt::red));
        fList.Add(Solid(16, Qt::blue));
    }

    void Click(QWidget& widget, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    }

    TImageList fList;
};

TEST_F(AeroPanelTest, EdgesLeftOutDrawNoFrame)
{
    TAeroPanel panel;
    panel.resize(40, 20);
    panel.SetAeroStyle(asNone);
    panel.SetColor(0x808080);
    const TColor frame = ChangeLuminance(0x808080, -25);
    panel.SetDrawEdges(0);
    panel.DoDraw();
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 0, 0), 0x808080u);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 39, 19), 0x808080u);
    panel.SetDrawEdges(EdgeBit(deBottom));
    panel.DoDraw();
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 20, 19), frame);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 20, 0), 0x808080u);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 0, 10), 0x808080u);
    panel.SetDrawEdges(AllDrawEdges);
    panel.DoDraw();
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 0, 10), frame);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 39, 10), frame);
}

TEST_F(AeroPanelTest, RightAlignedImagesAndCaption)
{
    TAeroPanel panel;
    panel.resize(200, 30);
    panel.SetImages(0, &fList);
    panel.SetImageIndex(0, 0);
    panel.SetImages(1, &fList);
    panel.SetImageIndex(1, 1);
    panel.SetImageLeft(-2);
    panel.SetCaption(QStringLiteral("Caption"));
    panel.DoDraw();
    EXPECT_EQ(panel.ImageRect(0), QRect(168, 7, 16, 16));
    EXPECT_EQ(panel.ImageRect(1), QRect(188, 7, 16, 16));
    EXPECT_EQ(panel.CaptionRight(),
              QFontMetrics(panel.font()).horizontalAdvance(QStringLiteral("Caption")));
}

TEST_F(AeroPanelTest, CloseButtonDoesNotMoveTheCaption)
{
    TAeroPanel panel;
    panel.resize(200, 30);
    panel.SetBorderWidth(2);
    panel.SetImageLeft(0);
    for (int slot : {0, 1, 3}) {
        panel.SetImages(slot, &fList);
        panel.SetImageIndex(slot, 0);
    }
    panel.SetCloseButton(true);
    panel.SetCaption(QString());
    panel.ComputeCaptionRight();
    EXPECT_EQ(panel.CaptionRight(), 2 + 2 * (16 + 4));
    panel.DoDraw();
    EXPECT_EQ(panel.CaptionRight(), 2 + 2 * (16 + 4));
    EXPECT_EQ(panel.ImageRect(3), QRect(200 - 2 - 16, 2 + 3, 16, 16));
}

TEST_F(AeroPanelTest, FullProgressReachesWidthMinusTwo)
{
    TAeroPanel panel;
    panel.resize(100, 10);
    panel.SetAeroStyle(asNone);
    panel.SetColor(0x808080);
    panel.SetProgress(1000);
    const TColor fill = ChangeLuminance(0x808080, 25);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 97, 5), fill);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 98, 5), 0x808080u);
    panel.SetProgress(500);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 48, 5), fill);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 50, 5), 0x808080u);
}

TEST_F(AeroPanelTest, ImageClicksCountEdgesAndOverlaps)
{
    TAeroPanel panel;
    panel.resize(100, 30);
    std::vector<int> clicked;
    panel.OnImageClick = [&](TAeroPanel*, int slot) { clicked.push_back(slot); };
    panel.SetImages(0, &fList);
    panel.SetImageIndex(0, 0);
    panel.SetImages(1, &fList);
    panel.SetImageIndex(1, 0);
    // Before the first paint every stored rectangle is empty at (0, 0).
    Click(panel, QPoint(0, 0));
    EXPECT_EQ(clicked, (std::vector<int>{0, 1, 2, 3}));
    panel.DoDraw();
    clicked.clear();
    const QRect first = panel.ImageRect(0);
    Click(panel, QPoint(first.x() + 16, first.y() + 16)); // right and bottom edge
    EXPECT_EQ(clicked, (std::vector<int>{0}));
}

TEST_F(AeroPanelTest, FlowLayoutWrapsAndFitsHeight)
{
    TAeroPanel panel;
    panel.resize(100, 10);
    panel.SetAutoWrap(true);
    panel.SetAutoSizeHeight(true);
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(&panel);
        child->resize(40, 12);
        children.push_back(child);
    }
    panel.SetUseFlowPanel(true);
    EXPECT_EQ(children[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(children[1]->pos(), QPoint(40, 0));
    EXPECT_EQ(children[2]->pos(), QPoint(0, 12)); // 80 + 40 ≥ 100
    EXPECT_EQ(panel.height(), 12 + 12 + 2);
}

TEST_F(AeroPanelTest, CaptionInContrastColour)
{
    TAeroPanel panel;
    panel.resize(120, 24);
    panel.SetAeroStyle(asNone);
    panel.SetColor(0x202020);
    panel.SetAlignment(Qt::AlignLeft);
    panel.SetCaption(QStringLiteral("WWWWWWWW"));
    panel.DoDraw();
    bool white = false;
    for (int x = 0; x < 60 && !white; ++x)
        for (int y = 0; y < 24 && !white; ++y)
            white = PixelAt(panel.DoubleBuffer(), x, y) == clWhite;
    EXPECT_TRUE(white);
}

} // namespace
