/*
 * Pulls a window rectangle back onto the desktop when its centre lies off it, and reads the
 * current screens from QGuiApplication at each call.
 */
#include "controls/WindowPlace.h"

#include <QGuiApplication>
#include <QScreen>

bool ClampToDesktop(int& left, int& top, int& width, int& height, const QRect& desktop)
{
    const QPoint centre(left + width / 2, top + height / 2);
    if (desktop.contains(centre))
        return false;
    // The size goes first because the position's limit uses it: an 800 wide window at 3000 on a
    // 1920 wide desktop lands at 1920 - 800 = 1120.
    width = qBound(0, width, desktop.width());
    left = qBound(desktop.left(), left, desktop.left() + desktop.width() - width);
    height = qBound(0, height, desktop.height());
    top = qBound(desktop.top(), top, desktop.top() + desktop.height() - height);
    return true;
}

std::vector<const QScreen*> ScreensPrimaryFirst()
{
    std::vector<const QScreen*> screens;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        screens.push_back(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            screens.push_back(screen);
    return screens;
}

QRect DesktopRect()
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return desktop.isEmpty() ? QRect(0, 0, 1024, 768) : desktop;
}
