/*
 * Chooses the Qt platform from the environment, then runs the event loop, or returns 1 when
 * nothing names a display.
 */
#include "app/HourvaneEntry.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

QString ChooseQpaPlatform(const std::function<QString(const char*)>& getEnv)
{
    const QString explicitPlatform = getEnv("QT_QPA_PLATFORM");
    if (!explicitPlatform.isEmpty())
        return explicitPlatform;
    // With both display variables set, X11 wins.
    if (!getEnv("DISPLAY").isEmpty())
        return QStringLiteral("xcb");
    if (!getEnv("WAYLAND_DISPLAY").isEmpty())
        return QStringLiteral("wayland");
    return {};
}

int HourvaneMain(int argc, char* argv[])
{
    const QString platform = ChooseQpaPlatform(
        [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); });
    if (platform.isEmpty()) {
        std::fputs("hourvane: no display to show on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n",
                   stderr);
        return 1;
    }
    // QApplication reads this variable while it is constructed, so it is set first.
    qputenv("QT_QPA_PLATFORM", platform.toLocal8Bit());
    QApplication application(argc, argv);
    // Closing the last window leaves exec() running.
    QApplication::setQuitOnLastWindowClosed(false);
    return QApplication::exec();
}
