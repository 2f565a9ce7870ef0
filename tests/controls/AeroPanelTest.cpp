/*
 * Exercises TAeroPanel without a user: tests set properties, then read its back buffer, its image
 * rectangles or the positions of its child widgets. Painting tests call DoDraw() first, because
 * that fills both the buffer and the stored image rectangles that clicks are tested against. Flow
 * tests add children first and turn the flow on last, which lays them out at once. Tests of
 * SetAutoSize use a panel inside a host window, since fitting waits until the panel is visible.
 */
#include "controls/AeroPanel.h"
#include "KitTestSupport.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace kittest;

// Supplies a two-picture image list and a way to click. The pictures are 16 × 16, which is where
// the 16s in the expected rectangles come from.
class AeroPanelTest : public ::testing::Test
{
protected:
    AeroPanelTest() : fList(16, 16)
    {
        fList.Add(Solid(16, Qt::red));
        fList.Add(Solid(16, Qt::blue));
    }

    // Sends a press without a release, so the panel has to report image clicks on the press.
    // sendEvent delivers at once and also reaches a widget that was never shown.
    void Click(QWidget& widget, QPoint at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &press);
    }

    // Panels are given its address. As a fixture member it outlives the panels the tests create on
    // their stack.
    TImageList fList;
};

TEST_F(AeroPanelTest, EdgesLeftOutDrawNoFrame)
{
    TAeroPanel panel;
    panel.resize(40, 20);
    panel.SetAeroStyle(asNone);
    panel.SetColor(0x808080);
    // With style asNone the background is the plain colour, so a pixel is either that colour or
    // this darker frame shade.
    const TColor frame = ChangeLuminance(0x808080, -25);
    panel.SetDrawEdges(0);
    panel.DoDraw();
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 0, 0), 0x808080u);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 39, 19), 0x808080u);
    // Only the bottom bit is set: the bottom row takes the frame shade while the top and left
    // edges keep the background.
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
    // The slots start 20 apart, 16 of picture and 4 of gap, and are centred vertically: (30 - 16)
    // / 2 = 7.
    EXPECT_EQ(panel.ImageRect(0), QRect(168, 7, 16, 16));
    EXPECT_EQ(panel.ImageRect(1), QRect(188, 7, 16, 16));
    // The caption's right end is the bare text width, so images placed from the right do not push
    // the caption along.
    EXPECT_EQ(panel.CaptionRight(),
              QFontMetrics(panel.font()).horizontalAdvance(QStringLiteral("Caption")));
}

TEST_F(AeroPanelTest, CloseButtonDoesNotMoveTheCaption)
{
    TAeroPanel panel;
    panel.resize(200, 30);
    panel.SetBorderWidth(2);
    panel.SetImageLeft(0);
    // Slot 3 holds the close button's picture once SetCloseButton(true) is called; slots 0 and 1
    // are ordinary images on the left.
    for (int slot : {0, 1, 3}) {
        panel.SetImages(slot, &fList);
        panel.SetImageIndex(slot, 0);
    }
    panel.SetCloseButton(true);
    panel.SetCaption(QString());
    panel.ComputeCaptionRight();
    // Border 2 plus two slots of 16 + 4 gives 42. Slot 3 adds nothing, and the value must be the
    // same when computed directly and after painting.
    EXPECT_EQ(panel.CaptionRight(), 2 + 2 * (16 + 4));
    panel.DoDraw();
    EXPECT_EQ(panel.CaptionRight(), 2 + 2 * (16 + 4));
    // The close picture sits against the right border, at x = 200 - 2 - 16 = 182, and 3 below the
    // top border.
    EXPECT_EQ(panel.ImageRect(3), QRect(200 - 2 - 16, 2 + 3, 16, 16));
}

TEST_F(AeroPanelTest, FullProgressReachesWidthMinusTwo)
{
    TAeroPanel panel;
    panel.resize(100, 10);
    panel.SetAeroStyle(asNone);
    panel.SetColor(0x808080);
    // The scale ends at 1000. No DoDraw() follows, so SetProgress itself has to bring the buffer
    // up to date.
    panel.SetProgress(1000);
    const TColor fill = ChangeLuminance(0x808080, 25);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 97, 5), fill);
    EXPECT_EQ(PixelAt(panel.DoubleBuffer(), 98, 5), 0x808080u);
    panel.SetProgress(500);
    // Half of the range ends around column 49. The checks on 48 and 50 leave that one column open
    // to rounding.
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
    // One press reports every slot whose rectangle contains it, in ascending order, including
    // slots 2 and 3 that were given no image. An empty rectangle still contains its own corner.
    EXPECT_EQ(clicked, (std::vector<int>{0, 1, 2, 3}));
    panel.DoDraw();
    clicked.clear();
    const QRect first = panel.ImageRect(0);
    // x + 16 is one past the picture's last column, x + 15, yet still counts as a hit. It stays
    // clear of slot 1.
    Click(panel, QPoint(first.x() + 16, first.y() + 16)); // right and bottom edge
    EXPECT_EQ(clicked, (std::vector<int>{0}));
}

TEST_F(AeroPanelTest, FlowLayoutWrapsAndFitsHeight)
{
    TAeroPanel panel;
    panel.resize(100, 10);
    panel.SetAutoWrap(true);
    // Unlike SetAutoSize, this fits the height even though the panel is never shown.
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

// Two 20 × 10 children in a 100 × 50 panel: the first keeps margins 1, 2, 3, 4 around it, the
// second none. Every flow direction takes the margins into the cell and keeps them outside the
// child.
TEST_F(AeroPanelTest, FlowKeepsMarginsInEveryDirection)
{
    // The first child's cell is 1 + 20 + 3 = 24 wide and 2 + 10 + 4 = 16 high. From the right it
    // stands at 100 - 3 - 20 = 77 and the second at 100 - 24 - 20 = 56. From the bottom it stands
    // at 50 - 4 - 10 = 36, and in a column the second at 50 - 16 - 10 = 24.
    const struct
    {
        TFlowStyle Style;
        QPoint First, Second;
    } cases[] = {
        {fsLeftRightTopBottom, {1, 2}, {24, 0}},   {fsRightLeftTopBottom, {77, 2}, {56, 0}},
        {fsLeftRightBottomTop, {1, 36}, {24, 40}}, {fsRightLeftBottomTop, {77, 36}, {56, 40}},
        {fsTopBottomLeftRight, {1, 2}, {0, 16}},   {fsBottomTopLeftRight, {1, 36}, {0, 24}},
        {fsTopBottomRightLeft, {77, 2}, {80, 16}}, {fsBottomTopRightLeft, {77, 36}, {80, 24}},
    };
    for (const auto& c : cases) {
        TAeroPanel panel;
        panel.resize(100, 50);
        auto* first = new QWidget(&panel);
        first->resize(20, 10);
        SetControlMargins(first, QMargins(1, 2, 3, 4));
        SetAlignWithMargins(first, true);
        auto* second = new QWidget(&panel);
        second->resize(20, 10);
        SetControlMargins(second, QMargins(5, 5, 5, 5)); // ignored: AlignWithMargins is off
        panel.SetFlowStyle(c.Style);
        panel.SetUseFlowPanel(true);
        EXPECT_EQ(first->pos(), c.First) << int(c.Style);
        EXPECT_EQ(second->pos(), c.Second) << int(c.Style);
        EXPECT_EQ(first->size(), QSize(20, 10));
    }
}

TEST_F(AeroPanelTest, FlowWrapsOnMarginsInsideTheBorder)
{
    TAeroPanel panel;
    panel.resize(110, 10);
    panel.SetBorderWidth(5);
    panel.SetAutoWrap(true);
    panel.SetAutoSizeHeight(true);
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(&panel);
        child->resize(30, 10);
        SetAlignWithMargins(child, true); // 3 on every side
        children.push_back(child);
    }
    panel.SetUseFlowPanel(true);
    // Border 5 plus margin 3 gives 8. A cell is 30 + 6 = 36 wide, so the next child starts at 5 +
    // 36 + 3 = 44.
    EXPECT_EQ(children[0]->pos(), QPoint(8, 8));
    EXPECT_EQ(children[1]->pos(), QPoint(44, 8));
    EXPECT_EQ(children[2]->pos(), QPoint(8, 24)); // 77 + 36 ≥ 105
    EXPECT_EQ(panel.height(), 21 + 16 + 2);
    // A child that grows moves the ones after it (hidden widgets hold their resize events).
    panel.show();
    children[0]->resize(60, 10);
    // The grown cell is 66 wide and ends at 71; 71 + 36 = 107 passes the inner edge at 105, so the
    // second child wraps.
    EXPECT_EQ(children[1]->pos(), QPoint(8, 24));
}

// Puts the panel in a host without a layout, so that only the panel itself and the test change its
// size.
class AeroPanelAutoSizeTest : public AeroPanelTest
{
protected:
    AeroPanelAutoSizeTest()
    {
        fHost.resize(300, 200);
        fPanel = new TAeroPanel(&fHost);
        fPanel->resize(100, 50);
    }

    // Call this before fHost.show(): Qt keeps a child hidden when it is added to a parent already
    // visible, and hidden children do not count for the fit.
    QWidget* AddChild(int w, int h)
    {
        auto* child = new QWidget(fPanel);
        child->resize(w, h);
        return child;
    }

    QWidget fHost;
    // Owned by fHost as its Qt parent, so it is not deleted here.
    TAeroPanel* fPanel;
};

TEST_F(AeroPanelAutoSizeTest, FlowFitsItsChildrenButWrapsAtTheCallersWidth)
{
    fPanel->SetAutoWrap(true);
    fPanel->SetAutoSize(true);
    QWidget* a = AddChild(40, 12);
    QWidget* b = AddChild(40, 12);
    QWidget* c = AddChild(40, 12);
    fPanel->SetUseFlowPanel(true);
    EXPECT_EQ(fPanel->size(), QSize(100, 50)); // hidden: nothing fitted yet
    fHost.show();
    // Two children fill 80, and the third would reach 120, past the limit of 100. The panel
    // shrinks to the wider row, 80, and two rows of 12.
    EXPECT_EQ(fPanel->size(), QSize(80, 24));
    EXPECT_EQ(c->pos(), QPoint(0, 12));
    // Narrow enough for one row of 100 but not of the fitted 80.
    c->resize(10, 12);
    EXPECT_EQ(c->pos(), QPoint(80, 0));
    EXPECT_EQ(fPanel->size(), QSize(90, 12));
    // The caller's own size is the new limit.
    fPanel->resize(60, 50);
    // At 60 the second child no longer fits beside the first, 40 + 40, but the third joins it, 40
    // + 10. The wider row gives the fitted width of 50.
    EXPECT_EQ(b->pos(), QPoint(0, 12));
    EXPECT_EQ(c->pos(), QPoint(40, 12));
    EXPECT_EQ(fPanel->size(), QSize(50, 24));
    EXPECT_EQ(a->pos(), QPoint(0, 0));
}

TEST_F(AeroPanelAutoSizeTest, RightToLeftContentMovesToTheCorner)
{
    fPanel->SetFlowStyle(fsRightLeftTopBottom);
    fPanel->SetAutoSize(true);
    QWidget* a = AddChild(20, 10);
    QWidget* b = AddChild(20, 10);
    fPanel->SetUseFlowPanel(true);
    fHost.show();
    EXPECT_EQ(fPanel->size(), QSize(40, 10));
    // Laid out from the right edge of 100, the children stand at 80 and 60; fitting then shifts
    // both left by 60.
    EXPECT_EQ(a->pos(), QPoint(20, 0));
    EXPECT_EQ(b->pos(), QPoint(0, 0));
    b->resize(30, 10); // relaid from the caller's right edge, then fitted again
    EXPECT_EQ(fPanel->size(), QSize(50, 10));
    EXPECT_EQ(a->pos(), QPoint(30, 0));
}

TEST_F(AeroPanelAutoSizeTest, PlainPanelHoldsChildrenMarginsAndBorder)
{
    fPanel->SetBorderWidth(4);
    QWidget* child = AddChild(30, 20);
    child->move(10, 10);
    SetAlignWithMargins(child, true);
    QWidget* hidden = AddChild(200, 200);
    // An explicit hide() survives the host's show(), so this 200 × 200 child must not influence
    // the size.
    hidden->hide();
    fHost.show();
    fPanel->SetAutoSize(true);
    // The child leaves its place at (10, 10) for border 4 plus margin 3. The panel's size is the
    // child with its margins, 36 × 26, plus the border on both sides.
    EXPECT_EQ(child->pos(), QPoint(7, 7));
    EXPECT_EQ(fPanel->size(), QSize(36 + 8, 26 + 8));
    // Resizing a child is enough to fit the panel again; no call on the panel is needed.
    child->resize(50, 20);
    EXPECT_EQ(fPanel->size(), QSize(56 + 8, 26 + 8));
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
    // On this dark background the caption has to turn white. One purely white pixel is enough, as
    // smoothed letter edges are only blends.
    bool white = false;
    for (int x = 0; x < 60 && !white; ++x)
        for (int y = 0; y < 24 && !white; ++y)
            white = PixelAt(panel.DoubleBuffer(), x, y) == clWhite;
    EXPECT_TRUE(white);
}

} // namespace
