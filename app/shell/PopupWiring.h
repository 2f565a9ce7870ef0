#pragma once

#include <QRect>
#include <functional>

class QMenu;
class QWindow;
class THourvane;
class THourvaneAlert;
class THourvaneProject;

// What the tray popup asks of the window: the window shows a project or its report, ends the
// program, and tells where the tray icon and its own frame are. Unset members do nothing; a
// command without one is not offered ("Export" has none).
struct TPopupWindow
{
    std::function<void(THourvaneProject* project)> ShowProject;
    // A report of the project (null: of all projects); unset, the popup offers none.
    std::function<void(THourvaneProject* project)> Report;
    std::function<void()> Terminate;
    std::function<QRect()> IconGeometry;
    // The window's frame while it shows; empty otherwise.
    std::function<QRect()> Frame;
};

// The tray popup the model drives, bound to the window: its events and menu, its time
// dialogs, the desktop it asks about; a tray click shows or hides it, a first run shows it in
// the corner nearest the tray icon. The popup belongs to the root, so everything bound here is
// unbound when this goes, before the window does.
class TPopupWiring
{
public:
    TPopupWiring(THourvane& root, QMenu* trayMenu, TPopupWindow window);
    ~TPopupWiring();
    TPopupWiring(const TPopupWiring&) = delete;
    TPopupWiring& operator=(const TPopupWiring&) = delete;

    // The tray icon's click: the popup hides when it shows, else shows on the pointer's screen.
    void Toggle();
    // The first run, its Window just shown: the popup shows once the tray host has placed the
    // icon, in the corner nearest to it, which the model keeps; with no host yet (HostThere
    // false), once a notification area that comes up later has placed it. The window's taking
    // the focus, before or after the popup shows, leaves the popup showing.
    void ShowAtFirstRun(bool hostThere, QWindow* window);

private:
    // The program's own popup; null when a test runs the window without it.
    THourvaneAlert* Alert() const;

    THourvane& fRoot;
    TPopupWindow fWindow;
};
