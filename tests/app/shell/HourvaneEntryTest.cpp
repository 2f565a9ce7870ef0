/*
 * Runs ChooseQpaPlatform over a table of made-up environments, passing a lookup into a map instead
 * of the process environment, so the desktop running the test cannot sway the result.
 */
#include "app/shell/HourvaneEntry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

TEST(HourvaneEntry, PlatformFollowsTheDisplaysPresent)
{
    struct Case
    {
        std::map<std::string, QString> env;
        QString expected;
    };
    // In the last row a platform named in QT_QPA_PLATFORM is expected to win over the display
    // present.
    const Case cases[] = {
        {{}, QString()},
        {{{"DISPLAY", ":0"}}, QStringLiteral("xcb")},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, QStringLiteral("wayland")},
        // X first inside a Wayland session: the tray and the eyedropper need it.
        {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, QStringLiteral("xcb")},
        {{{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", ":0"}}, QStringLiteral("offscreen")},
    };
    for (const Case& c : cases) {
        const QString chosen = ChooseQpaPlatform([&](const char* name) {
            const auto it = c.env.find(name);
            // A variable missing from the row reads as a null QString, which compares equal to an
            // empty one.
            return it == c.env.end() ? QString() : it->second;
        });
        // The size only narrows down a failing row: 1 and 2 each fit two rows.
        EXPECT_EQ(chosen, c.expected) << c.env.size();
    }
}
