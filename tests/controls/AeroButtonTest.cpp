/*
 * Tests the button control by driving it with synthetic events and reading back its state, its
 * callback counts, its size or the pixels of its off-screen buffer. Send delivers the input,
 * mostly to buttons that are never shown. The drawing tests set the look, call DoDraw, then
 * compare single pixels. Each test builds its own widgets, so no state passes from one to the
 * next.
 */
#include "KitTestSupport.h"
#include "controls/AeroPanel.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace kittest;

// Delivers the event synchronously, so a caller can check the button's state on the next line.
// Enter and Leave are built apart because they carry no mouse button; Leave also ignores the
// position, which is why callers pass an empty one.
void Send(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    if (type == QEvent::Enter) {
        QEnterEvent event(at, widget.mapToGlobal(at), widget.mapToGlobal(at));
        QApplication::sendEvent(&widget, &event);
        return;
    }
    if (type == QEvent::Leave) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
        return;
    }
    // The second button argument is the set still held after the event: the pressed one on a
    // press, none on a release.
    QMouseEvent event(type, at, widget.mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(AeroButton, StateTable)
{
    TAeroButton button;
    button.resize(80, 24);
    int clicks = 0;
    int buttonClicks = 0;
    button.OnClick = [&](QObject*) { ++clicks; };
    button.OnButtonClick = [&](QObject*) { ++buttonClicks; };

    Send(button, QEvent::Enter, {5, 5});
    EXPECT_EQ(button.State(), bsHot);
    Send(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_EQ(button.State(), bsPressed);
    Send(button, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_EQ(button.State(), bsHot);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(buttonClicks, 1);

    // Released outside: no click, and the button is normal again.
    Send(button, QEvent::MouseButtonPress, {5, 5});
    Send(button, QEvent::MouseButtonRelease, {200, 5});
    EXPECT_EQ(button.State(), bsNormal);
    EXPECT_EQ(clicks, 1);

    // A right click presses but does not click.
    Send(button, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_EQ(button.State(), bsPressed);
    Send(button, QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
    // The right button was released inside, so it takes a Leave to bring the state back to normal.
    Send(button, QEvent::Leave, {});
    EXPECT_EQ(button.State(), bsNormal);

    // Down latches pressed while enabled; disabled wins over down.
    button.SetDown(true);
    button.SetDown(false);
    button.SetDown(true);
    Send(button, QEvent::Leave, {});
    button.DoDraw();
    EXPECT_EQ(button.State(), bsPressed);
    button.setEnabled(false);
    button.DoDraw();
    EXPECT_EQ(button.State(), bsDisabled);
    // Sent straight to the widget, so the disabled button does receive it. It must neither turn
    // hot now nor remember the hover: after enabling, the state is expected to be normal without a
    // Leave in between.
    Send(button, QEvent::Enter, {5, 5});
    EXPECT_EQ(button.State(), bsDisabled);
    button.setEnabled(true);
    button.SetDown(false);
    button.DoDraw();
    EXPECT_EQ(button.State(), bsNormal);
}

TEST(AeroButton, ArrowZoneClicksButNotAsButton)
{
    TAeroButton button;
    button.resize(80, 24);
    button.SetHasSubFolderArrow(true);
    int clicks = 0;
    int buttonClicks = 0;
    button.OnClick = [&](QObject*) { ++clicks; };
    button.OnButtonClick = [&](QObject*) { ++buttonClicks; };
    Send(button, QEvent::MouseButtonPress, {70, 5});
    Send(button, QEvent::MouseButtonRelease, {70, 5});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(buttonClicks, 0);
    // On a button 80 wide, x = 70 falls in the arrow zone and x = 63 does not, so the zone has to
    // begin between them.
    Send(button, QEvent::MouseButtonPress, {63, 5});
    Send(button, QEvent::MouseButtonRelease, {63, 5});
    EXPECT_EQ(buttonClicks, 1);
}

TEST(AeroButton, DisabledLooks)
{
    TAeroButton button;
    button.resize(120, 24);
    button.SetAeroStyle(asNone);
    button.SetColor(0x806040);
    button.SetFontColor(clWhite);
    button.SetCaption(QStringLiteral("WWWWWWWWW"));
    button.setEnabled(false);
    button.SetDisabledGray(true);
    button.DoDraw();
    EXPECT_EQ(PixelAt(button.DoubleBuffer(), 2, 2), 0xBBBBBBu);
    // The disabled caption is shifted off the enabled white, as far as it must to read on
    // the grey (a white caption made paler would not).
    double best = 0;
    // Glyph edges may blend into the grey, so only the best contrast found has to reach 4.5. By
    // the usual WCAG formula plain white on 0xBBBBBB gives about 1.9.
    for (int x = 8; x < 100; ++x)
        for (int y = 0; y < 24; ++y) {
            const TColor pixel = PixelAt(button.DoubleBuffer(), x, y);
            EXPECT_NE(pixel, clWhite);
            best = std::max(best, ContrastRatio(pixel, 0xBBBBBB));
        }
    EXPECT_GE(best, 4.5);
    button.SetDisabledGray(false);
    button.DoDraw();
    EXPECT_EQ(PixelAt(button.DoubleBuffer(), 2, 2), 0x806040u);
}

TEST(AeroButton, DesiredSizeAndAutoSize)
{
    // The list and the menu are declared before the button that is given their addresses, so they
    // are destroyed after it.
    TImageList list(16, 16);
    list.Add(Solid(16, Qt::red));
    QMenu menu;
    TAeroButton button;
    const QFontMetrics metrics(button.font());
    EXPECT_EQ(button.GetDesiredSize(), QPoint(-1, -1));
    button.SetImages(&list);
    EXPECT_EQ(button.GetDesiredSize(), QPoint(20, 20));
    button.SetCaption(QStringLiteral("OK"));
    button.SetDropDownMenu(&menu);
    // The width adds up from the text plus 10, 20 for the 16 pixel image with its margin, and 16
    // more once a menu is attached.
    EXPECT_EQ(button.GetDesiredSize(),
              QPoint(metrics.horizontalAdvance(QStringLiteral("OK")) + 10 + 20 + 16,
                     metrics.height() + 6));

    TAeroButton sized;
    sized.SetAutoSize(true);
    int resizes = 0;
    struct TCounter : QObject
    {
        int* Count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            *Count += event->type() == QEvent::Resize;
            // Returning false lets the event carry on to the button, so counting does not change
            // its behaviour.
            return false;
        }
    } counter;
    counter.Count = &resizes;
    sized.installEventFilter(&counter);
    sized.SetCaption(QStringLiteral("Install update"));
    sized.SetCaption(QStringLiteral("Install update"));
    // Qt may hold back the resize event of a widget that is not shown, so zero passes as well as
    // one. Two would mean that setting the same caption again resized the button.
    EXPECT_LE(resizes, 1);
    EXPECT_EQ(sized.width(), metrics.horizontalAdvance(QStringLiteral("Install update")) + 10);
}

TEST(AeroButton, MenuOpensAboveNearTheBottom)
{
    const QRect monitor(0, 0, 1920, 1080);
    // 0.75 × 1080 = 810.
    EXPECT_EQ(TAeroButton::MenuPopupPoint({10, 810}, {10, 786}, monitor), QPoint(10, 810));
    // The limit itself still opens at the first point; one pixel lower, at 811, the second point
    // is taken, 24 pixels higher.
    EXPECT_EQ(TAeroButton::MenuPopupPoint({10, 811}, {10, 787}, monitor), QPoint(10, 787));

    // The button asks the injected screen.
    QMenu menu;
    menu.addAction(QStringLiteral("One"));
    TAeroButton button;
    button.ScreenGeometry = [](const QPoint&) { return QRect(0, 0, 100, 40); };
    button.setGeometry(10, 10, 40, 20);
    button.SetDropDownMenu(&menu);
    // The press alone opens the menu, and the call has to return while it is open, or the check
    // below would never run.
    Send(button, QEvent::MouseButtonPress, {5, 5});
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(AeroButton, ChevronAndCustomContent)
{
    TAeroButton chevron;
    chevron.resize(20, 20);
    chevron.SetAeroStyle(asNone);
    chevron.SetColor(0xC0C0C0);
    chevron.SetStyle(bsCheveron);
    chevron.SetCheveronDirection(deRight);
    chevron.DoDraw();
    const TColor ink = ChangeLuminance(0xC0C0C0, -50);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            inked += PixelAt(chevron.DoubleBuffer(), x, y) == ink;
    // Only pixels exactly equal to the ink count, so blended edges would lower the total. It comes
    // to 12 for each chevron.
    EXPECT_EQ(inked, 24); // two chevrons, four pixels apart, no overlap

    struct TBare : TAeroButton
    {
        // Clearing drawDefault must suppress the caption, leaving the plain face colour on every
        // pixel.
        void DrawCustomContent(QPainter&, bool& drawDefault) override { drawDefault = false; }
    } bare;
    bare.resize(60, 20);
    bare.SetAeroStyle(asNone);
    bare.SetColor(0x808080);
    bare.SetCaption(QStringLiteral("Hidden"));
    bare.DoDraw();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ(PixelAt(bare.DoubleBuffer(), x, y), 0x808080u);
}

TEST(AeroButton, UseParentTakesThePanelBackground)
{
    TAeroPanel panel;
    panel.resize(100, 40);
    panel.SetAeroStyle(asLinear);
    panel.SetColor(0x808080);
    // The panel is the Qt parent and deletes the button, so the test must not.
    auto* button = new TAeroButton(&panel);
    button->setGeometry(30, 10, 40, 20);
    button->SetUseParent(true);
    // Only the panel is told to draw, yet the button's buffer must match afterwards. Button pixel
    // (5, y) lies over panel pixel (35, 10 + y) because the button sits at (30, 10). Rows 0, 10
    // and 19 sample its top, middle and bottom, which would expose a background taken from the
    // wrong height.
    panel.DoDraw();
    for (int y : {0, 10, 19})
        EXPECT_EQ(PixelAt(button->DoubleBuffer(), 5, y), PixelAt(panel.DoubleBuffer(), 35, 10 + y));
}

} // namespace
