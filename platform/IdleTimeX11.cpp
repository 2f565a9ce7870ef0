// The X server's idle time through the screen saver extension. Kept apart because the X
// headers define macros that clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdint>

void* OpenXScreenSaverDisplay()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return display;
}

bool QueryXScreenSaverIdle(void* handle, uint64_t& ms)
{
    Display* display = static_cast<Display*>(handle);
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return false;
    const bool ok = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
    if (ok)
        ms = info->idle;
    XFree(info);
    return ok;
}

void CloseXDisplay(void* handle)
{
    XCloseDisplay(static_cast<Display*>(handle));
}
