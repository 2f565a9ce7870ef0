#include "platform/ScreenColorPicker.h"

#include <QCursor>
#include <gtest/gtest.h>

namespace {

TEST(ScreenColorPicker, SessionChoosesTheWay)
{
    struct Case
    {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        TScreenColorPickerKind kind;
    };
    const Case cases[] = {
        {"xcb", "", "x11", pkX11Cover},
        {"xcb", "", "", pkX11Cover},
        // An X11 client under Wayland sees a black root window: the portal picks instead.
        {"xcb", "wayland-0", "wayland", pkPortal},
        {"xcb", "", "wayland", pkPortal},
        {"xcb", "", " Wayland\n", pkPortal},
        {"wayland", "wayland-0", "", pkPortal},
        {"offscreen", "wayland-0", "wayland", pkNone},
        {"minimal", "", "x11", pkNone},
        {"eglfs", "", "tty", pkNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScreenColorPicker(QString::fromLatin1(c.platform),
                                          QByteArray(c.waylandDisplay), QByteArray(c.sessionType)),
                  c.kind)
            << c.platform << " " << c.waylandDisplay << " " << c.sessionType;
}

class TRecordingPicker : public TScreenColorPicker
{
public:
    explicit TRecordingPicker(int* calls) : fCalls(calls) {}
    void Pick(const QCursor& /*cursor*/, TDone done) override
    {
        ++*fCalls;
        done(RGBToColor(1, 2, 3));
    }

private:
    int* fCalls;
};

TEST(ScreenColorPicker, OffscreenOffersNothingAndATestPickerTakesOver)
{
    SetScreenColorPicker(nullptr);
    int answers = 0;
    std::optional<TColor> got = clWhite;
    // Offscreen there is no desktop: the pick ends at once with nothing.
    ScreenColorPicker().Pick(QCursor(), [&](std::optional<TColor> color) {
        ++answers;
        got = color;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(got.has_value());

    int calls = 0;
    SetScreenColorPicker(std::make_unique<TRecordingPicker>(&calls));
    ScreenColorPicker().Pick(QCursor(), [&](std::optional<TColor> color) { got = color; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, RGBToColor(1, 2, 3));
    SetScreenColorPicker(nullptr);
}

} // namespace
