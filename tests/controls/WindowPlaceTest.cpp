#include "controls/WindowPlace.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowPlace, ClampKeepsWindowsOnTheDesktop)
{
    struct TCase
    {
        QRect Desktop;
        QRect Window;
        bool Changed;
        QRect Expected;
    };
    const QRect single(0, 0, 1920, 1080);
    // A second monitor left of the first: negative places are on it.
    const QRect twoScreens(-1920, 0, 3840, 1080);
    const TCase cases[] = {
        {single, {100, 100, 800, 600}, false, {100, 100, 800, 600}},
        // Half off the right edge but the centre still on it: left alone.
        {single, {1500, 100, 800, 600}, false, {1500, 100, 800, 600}},
        // Where an unplugged monitor on the right was.
        {single, {2500, 100, 800, 600}, true, {1120, 100, 800, 600}},
        {single, {-900, -700, 800, 600}, true, {0, 0, 800, 600}},
        // Larger than the desktop: shrunk to it.
        {single, {3000, 3000, 4000, 3000}, true, {0, 0, 1920, 1080}},
        {twoScreens, {-1500, 200, 1000, 700}, false, {-1500, 200, 1000, 700}},
        {twoScreens, {-4000, 200, 1000, 700}, true, {-1920, 200, 1000, 700}},
    };
    for (const TCase& c : cases) {
        int left = c.Window.left();
        int top = c.Window.top();
        int width = c.Window.width();
        int height = c.Window.height();
        EXPECT_EQ(ClampToDesktop(left, top, width, height, c.Desktop), c.Changed) << c.Window.x();
        EXPECT_EQ(QRect(left, top, width, height), c.Expected) << c.Window.x();
    }
}

} // namespace
