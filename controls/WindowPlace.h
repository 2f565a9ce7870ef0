#pragma once

#include <QRect>
#include <vector>

class QScreen;

// Keeping windows where the user can reach them. A place remembered on a screen that has since
// been unplugged would put a window, or a modal dialog the whole program waits on, out of sight.

// Whether the window's centre lies off Desktop; only then Left, Top, Width and Height are
// changed, to the nearest place on it (shrunk to it when larger). Pure, so that a caller can
// ask before it moves anything.
bool ClampToDesktop(int& left, int& top, int& width, int& height, const QRect& desktop);

// The rectangle that holds every screen (a 1024 x 768 one when no screen is known).
QRect DesktopRect();

// The screens, the primary one first: where a place fits on none, the first is where it goes.
std::vector<const QScreen*> ScreensPrimaryFirst();
