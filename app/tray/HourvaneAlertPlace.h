#pragma once

#include "core/model/HourvanePopup.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

// One screen as the popup's placement sees it: its whole area and the part panels leave free.
struct TAlertScreen
{
    QRect Geometry;
    QRect Available;
};

// Everything the popup's place depends on; nothing is read from the desktop here, so every
// position can be tried against screens made up for the purpose.
struct TAlertPlaceInput
{
    TJvDesktopAlertPosition Position = dapBottomRight;
    QSize Size;
    // The stored place of dapCustom.
    QPoint Custom;
    std::vector<TAlertScreen> Screens;
    // The screen of the notification area: the one holding the tray icon, else the one under
    // the pointer at the click, else the primary one (index 0). -1 picks the primary one.
    int Screen = -1;
    // The main window's and the active window's frames; empty when there is none.
    QRect MainForm;
    QRect ActiveForm;
};

// The top-left corner of the popup: a corner of the notification area's work area, the stored
// place, or centred or cornered on the desktop, the main window or the active window (the popup
// has no owner form: those positions take the work area). Whatever the position, the window
// ends inside the work area of the screen nearest to it, its top edge kept first, so a stored
// place on a monitor that went away or a popup taller than the screen never hides its header.
QPoint PlaceAlertWindow(const TAlertPlaceInput& input);

// The index of the screen containing Point, else -1.
int AlertScreenAt(const std::vector<TAlertScreen>& screens, const QPoint& point);

// Moves Rect into the work area of the screen it overlaps most (nearest when none), the top
// and left edges winning over the bottom and right ones.
QPoint KeepAlertOnScreen(const std::vector<TAlertScreen>& screens, const QRect& rect);

// Where the popup goes so that it leaves free a window of ours the user works in (Active, its
// frame): its own place when the two do not meet; else the place nearest to it beside, above
// or below that window within the work area of the screen the popup is on; none when that
// work area has no such room.
std::optional<QPoint> StepAsideFrom(const std::vector<TAlertScreen>& screens, const QRect& rect,
                                    const QRect& active);

// Where a popup that must stay in sight goes when that window leaves it no room on its own
// screen: the same corner of another screen's work area, the nearest screen first, stepped aside
// there too where the window reaches onto it; none when no other screen has room.
std::optional<QPoint> StepOntoAnotherScreen(const std::vector<TAlertScreen>& screens,
                                            const QRect& rect, const QRect& active);

// The corner of the work area nearest to the tray icon: where a first run puts the popup.
TJvDesktopAlertPosition NearestAlertCorner(const QRect& icon, const QRect& available);
