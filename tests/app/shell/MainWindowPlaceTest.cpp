// Where the main window goes: its title bar always on a screen, its sizes leaving room for the
// frame the window manager draws.

#include "app/shell/MainWindowPlace.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

QRect Outer(const TMainWindowPlace& place, const QMargins& frame)
{
    return place.Inner.marginsAdded(frame);
}

TEST(MainWindowPlace, KeepsTheTitleBarOnAScreenAndRoomForTheFrame)
{
    // 1920 x 1080 at 200 %: 960 x 540 logical, a panel of 14 at the bottom; openbox's frame.
    const QRect wide200(0, 0, 960, 526);
    const QRect full100(0, 0, 1920, 1052);
    const QRect right100(1920, 0, 1280, 1024);
    const QMargins openbox200(1, 10, 1, 3);
    const QMargins openbox100(1, 20, 1, 5);
    struct TCase
    {
        const char* Name;
        std::vector<QRect> Screens;
        QMargins Frame;
        std::optional<QRect> Stored;
        QRect Inner;
        QSize Minimum;
    };
    const TCase cases[] = {
        // The designed 1024 x 600 is more than the screen holds: all the room the frame
        // leaves, not the whole work area (whose frame would hang above the screen).
        {"first run at 200 %", {wide200}, openbox200, std::nullopt, {1, 10, 958, 513}, {958, 513}},
        {"filling the screen at 200 %",
         {wide200},
         openbox200,
         QRect(0, 0, 960, 526),
         {1, 10, 958, 513},
         {958, 513}},
        // What a run at 200 % saved, read at 100 %: the place stays, the designed minimum holds.
        {"back at 100 %",
         {full100},
         openbox100,
         QRect(0, 0, 960, 526),
         {1, 20, 1024, 600},
         {1024, 600}},
        // A window that filled the screen at 200 %, translated to 100 % and framed by the
        // frame assumed before the window manager draws one: a few pixels wider than the
        // screen, kept and fitted to it rather than centred at the designed size.
        {"filled the screen at 200 %, back at 100 %",
         {full100},
         QMargins(4, 32, 4, 4),
         QRect(0, 0, 1916, 1026),
         {4, 32, 1912, 1016},
         {1024, 600}},
        // A title bar above the screen is not restored: centred at the designed size.
        {"title bar above the screen",
         {full100},
         openbox100,
         QRect(0, -20, 1920, 1052),
         {448, 213, 1024, 640},
         {1024, 600}},
        {"title bar past the right edge",
         {full100},
         openbox100,
         QRect(1500, 100, 1100, 700),
         {448, 213, 1024, 640},
         {1024, 600}},
        // On the second screen it stays there; once that screen is gone, the primary takes it.
        {"on the second screen",
         {full100, right100},
         openbox100,
         QRect(2000, 50, 1100, 700),
         {2001, 70, 1100, 700},
         {1024, 600}},
        {"on an unplugged screen",
         {full100},
         openbox100,
         QRect(2000, 50, 1100, 700),
         {448, 213, 1024, 640},
         {1024, 600}},
        // Taller than its screen: shrunk to the room there.
        {"too tall",
         {full100},
         openbox100,
         QRect(0, 0, 1900, 1200),
         {1, 20, 1900, 1027},
         {1024, 600}},
        {"hanging off the bottom",
         {full100},
         openbox100,
         QRect(100, 800, 1100, 700),
         {101, 347, 1100, 700},
         {1024, 600}},
        // No frame at all (no window manager): the place and size as stored.
        {"no frame",
         {full100},
         QMargins(),
         QRect(50, 50, 1100, 700),
         {50, 50, 1100, 700},
         {1024, 600}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMainWindowPlaceInput input;
        input.Screens = c.Screens;
        input.Frame = c.Frame;
        input.Designed = QSize(1024, 640);
        input.DesignedMinimum = QSize(1024, 600);
        input.Stored = c.Stored;
        const TMainWindowPlace place = PlaceMainWindow(input);
        EXPECT_EQ(place.Inner, c.Inner);
        EXPECT_EQ(place.Minimum, c.Minimum);
        // Whatever the case, the whole window with its frame lies on one screen.
        bool onOne = false;
        for (const QRect& screen : c.Screens)
            onOne = onOne || screen.contains(Outer(place, c.Frame));
        EXPECT_TRUE(onOne);
    }
}

// A place taken at one scale comes back where it stood at another: the same device pixels of
// the screen that held it, not the same numbers (a window placed at 200 % in the middle of a
// 1920 x 1080 screen would otherwise reopen in its top-left quarter at 100 %).
TEST(MainWindowPlace, AStoredPlaceKeepsItsSpotThroughAChangeOfScale)
{
    const QRect full(0, 0, 1920, 1080);
    const QRect half(0, 0, 960, 540);
    struct TCase
    {
        const char* Name;
        QRect Stored;
        double Scale;
        std::vector<TScreenScale> Screens;
        QRect Expected;
    };
    const TCase cases[] = {
        {"200 % to 100 %", {300, 150, 500, 300}, 2, {{full, 1}}, {600, 300, 1000, 600}},
        {"100 % to 200 %", {600, 300, 1000, 600}, 1, {{half, 2}}, {300, 150, 500, 300}},
        {"the same scale", {300, 150, 500, 300}, 2, {{half, 2}}, {300, 150, 500, 300}},
        {"a file that does not tell", {300, 150, 500, 300}, 0, {{full, 1}}, {300, 150, 500, 300}},
        // The second screen's corner stays where the desktop puts it; only what lies beyond
        // it scales.
        {"on the second screen",
         {2000, 100, 400, 300},
         2,
         {{full, 1}, {QRect(1920, 0, 1280, 1024), 1}},
         {2080, 200, 800, 600}},
        {"150 % to 100 %", {200, 100, 600, 400}, 1.5, {{full, 1}}, {300, 150, 900, 600}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TranslateStoredPlace(c.Stored, c.Scale, c.Screens), c.Expected);
    }
}

} // namespace
