/*
 * Checks two glyph buttons by sending them mouse events and reading back their state or the pixels
 * they paint. The pulse of the glyph colour is a pure function of a step number, tested first by
 * itself and then through a button whose steps are advanced by hand, so no test waits for a timer.
 * The painting tests grab the widget, or its parent where transparency matters, and compare single
 * pixels with the expected shade, frame or glyph position.
 */
#include "controls/MervoTransparentButton.h"
#include "KitTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// Delivers one event straight to the widget, which has handled it by the time this returns. The
// position is in the widget's own coordinates and may lie outside it; a Leave event carries none.
void Send(QWidget& widget, QEvent::Type type, QPoint at = {5, 5})
{
    if (type == QEvent::Enter) {
        QEnterEvent event(at, widget.mapToGlobal(at), widget.mapToGlobal(at));
        QApplication::sendEvent(&widget, &event);
    } else if (type == QEvent::Leave) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&widget, &event);
    } else {
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

TEST(MvTransparentButton, GlyphCurve)
{
    // TColor keeps red in the lowest byte, so this is blue 128, green 64 and red 0. At step 62
    // white adds 255 × 123 / 250 = 125 to each channel; with 128 × 127 / 250 = 65 and 64 × 127 /
    // 250 = 33 that makes 190, 158 and 125, or 0xBE9E7D.
    const TColor blue = 0x804000;
    const struct
    {
        int Step;
        TColor Expected;
    } cases[] = {
        {0, blue},      // the glyph's own colour
        {125, clWhite}, // white in the middle of the period
        {62, 0xBE9E7D}, // n = 123: 255·123/250 + channel·127/250, each rounded
        {249, blue},    // n = 0.04 rounds to 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlyphAnimationColor(clWhite, blue, c.Step), c.Expected) << c.Step;
    // The pulse falls as it rose, mirrored about step 125. Step 0 is left out because its mirror,
    // 250, is already the start of the next period.
    for (int s = 1; s < 125; ++s)
        EXPECT_EQ(GlyphAnimationColor(clWhite, blue, s),
                  GlyphAnimationColor(clWhite, blue, 250 - s))
            << s;
}

TEST(MvTransparentButton, AnimateAndStop)
{
    TMvTransparentButton button;
    button.SetGlyphFontColor(0x202020);
    button.SetHotTrack(true);
    button.SetHotTrackFontColor(0x0000C0);
    button.StopAnimate(); // nothing to stop
    EXPECT_FALSE(button.Animating());
    EXPECT_EQ(button.AniColor(), clNone);

    button.Animate();
    EXPECT_TRUE(button.Animating());
    EXPECT_EQ(button.AniColor(), 0x202020u);
    // Half of the 250-step period. The event loop does not run in this test, so these calls alone
    // move the pulse.
    for (int i = 0; i < 125; ++i)
        button.AnimationStep();
    EXPECT_EQ(button.AniColor(), clWhite);
    // A second Animate neither restarts nor doubles the pulse.
    button.Animate();
    EXPECT_EQ(button.AniColor(), clWhite);
    // A new glyph colour waits for the next pulse.
    button.SetGlyphFontColor(0x00A000);
    for (int i = 0; i < 125; ++i)
        button.AnimationStep();
    // 125 + 125 steps complete the period, back at the colour the pulse began with rather than the
    // one just set.
    EXPECT_EQ(button.AniColor(), 0x202020u);
    // The pulse wins over hovering; stopped, hovering shows again.
    Send(button, QEvent::Enter);
    EXPECT_EQ(button.GlyphColor(), 0x202020u);
    button.StopAnimate();
    EXPECT_FALSE(button.Animating());
    EXPECT_EQ(button.AniColor(), clNone);
    EXPECT_EQ(button.GlyphColor(), 0x0000C0u);
    Send(button, QEvent::Leave);
    // With neither pulse nor hover in the way, the colour set during the pulse appears.
    EXPECT_EQ(button.GlyphColor(), 0x00A000u);
}

TEST(MvTransparentButton, DownGlyphColour)
{
    TMvTransparentButton button;
    button.SetGlyphFontColor(0x202020);
    button.SetHotTrackFontColor(0x0000C0);
    button.SetDown(true);
    // Until a down colour is set, a button that is down borrows the hot-track colour, even though
    // hot-tracking was not switched on here.
    EXPECT_EQ(button.GlyphColor(), 0x0000C0u);
    button.SetGlyphDownColor(0x00C000);
    EXPECT_EQ(button.GlyphColor(), 0x00C000u);
    button.SetDown(false);
    EXPECT_EQ(button.GlyphColor(), 0x202020u);
}

TEST(MvTransparentButton, BackgroundShades)
{
    TMvTransparentButton button;
    button.resize(40, 30);
    button.SetFrameStyle(fsNone);
    button.SetColor(0xE0C0A0);
    // No frame and no glyph, so the pixel at (2, 2) shows the background alone.
    button.SetGlyphFontChar(0);
    EXPECT_EQ(PixelAt(button.grab().toImage(), 2, 2), 0xE0C0A0u);
    // Hover darkens only with hot-tracking on.
    Send(button, QEvent::Enter);
    EXPECT_EQ(PixelAt(button.grab().toImage(), 2, 2), 0xE0C0A0u);
    // The mouse is already over the button, and the shade must follow without a new Enter event.
    button.SetHotTrack(true);
    EXPECT_EQ(PixelAt(button.grab().toImage(), 2, 2), ChangeLuminance(0xE0C0A0, -8));
    Send(button, QEvent::MouseButtonPress);
    EXPECT_EQ(PixelAt(button.grab().toImage(), 2, 2), ChangeLuminance(0xE0C0A0, -15));
    int clicks = 0;
    button.OnClick = [&](QObject*) { ++clicks; };
    // Released off the button: no click.
    Send(button, QEvent::MouseButtonRelease, {100, 5});
    EXPECT_EQ(clicks, 0);
    Send(button, QEvent::MouseButtonPress);
    Send(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);
}

TEST(MvTransparentButton, LoneGlyphIsCentred)
{
    TMvTransparentButton button;
    button.resize(60, 40);
    button.SetFrameStyle(fsNone);
    button.SetColor(clWhite);
    QFont glyphFont(QStringLiteral("FontAwesome"));
    glyphFont.setPixelSize(20);
    button.SetGlyphFont(glyphFont);
    button.SetGlyphFontChar(u'\xF0C2'); // cloud
    button.SetGlyphFontColor(clBlack);
    const QImage image = button.grab().toImage();
    // The box starts inside out, so the first dark pixel sets all four sides, and right stays at
    // -1 if none is found.
    int left = 60, right = -1, top = 40, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (GetRValue(PixelAt(image, x, y)) < 128) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no glyph painted";
    // In 60 columns, 0 to 59, a centred glyph has left + right = 59. A difference of 2 in the sum
    // is an offset of one pixel.
    EXPECT_LE(std::abs((left + right) - 59), 2);
    // The same sum over 40 rows. Here three pixels are allowed, since a glyph's ink need not sit
    // in the middle of its line height.
    EXPECT_LE(std::abs((top + bottom) - 39), 6);
}

TEST(TransparentButton, FramesAndDropDown)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(QColor(0x20, 0x40, 0x60)));
    parent.resize(100, 40);
    auto* button = new TTransparentButton(&parent);
    button->setGeometry(10, 5, 60, 24);
    button->SetFrameStyle(fsExplorer);
    button->SetCaption(QStringLiteral("Export"));
    // Transparent: the parent shows through, and the explorer frame waits for the mouse.
    const auto corner = [&] { return PixelAt(parent.grab().toImage(), 10, 5); };
    // The parent's colour with its bytes reversed: red 0x20 is lowest in a TColor.
    EXPECT_EQ(corner(), 0x604020u);
    Send(*button, QEvent::Enter);
    EXPECT_EQ(corner(), ColorToRGB(0xFF000014)); // raised: highlight at the top-left
    Send(*button, QEvent::MouseButtonPress);
    EXPECT_EQ(corner(), ColorToRGB(0xFF000010)); // sunken: shadow at the top-left
    Send(*button, QEvent::MouseButtonRelease);
    button->SetTransparent(false);
    button->SetColor(0x00FFFF);
    Send(*button, QEvent::Leave);
    // Two pixels in from the corner, clear of the frame.
    EXPECT_EQ(PixelAt(parent.grab().toImage(), 12, 7), 0x00FFFFu);

    // A drop-down menu opens on the press and lets the button up when it closes.
    QMenu menu;
    menu.addAction(QStringLiteral("Export as CSV"));
    button->SetDropDownMenu(&menu);
    Send(*button, QEvent::MouseButtonPress);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(button->MouseDown());
    menu.hide();
    // No release was sent: closing the menu alone lets the button up.
    EXPECT_FALSE(button->MouseDown());
}

} // namespace
