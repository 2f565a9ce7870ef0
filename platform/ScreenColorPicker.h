#pragma once

#include "platform/Color.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QCursor;

// How this session lets the user pick a colour anywhere on the desktop: on X11 the screens are
// grabbed and shown under a cover window that takes the click; a Wayland session (even when the
// program itself runs on xcb) asks the desktop portal, which does the picking itself; anything
// else (offscreen, a bare framebuffer) offers nothing.
enum TScreenColorPickerKind : uint8_t
{
    pkNone,
    pkX11Cover,
    pkPortal
};

TScreenColorPickerKind ChooseScreenColorPicker(const QString& platformName,
                                               const QByteArray& waylandDisplay,
                                               const QByteArray& sessionType);

class TScreenColorPicker
{
public:
    // The picked colour, or nothing when the user cancelled or the desktop refused.
    using TDone = std::function<void(std::optional<TColor> color)>;

    TScreenColorPicker() = default;
    virtual ~TScreenColorPicker();
    TScreenColorPicker(const TScreenColorPicker&) = delete;
    TScreenColorPicker& operator=(const TScreenColorPicker&) = delete;

    // Lets the user point at one pixel. Done runs once (never after the picker is gone), on the
    // GUI thread, possibly before Pick returns; a pick asked for while one runs ends at once
    // with nothing. The cursor shows over the cover where there is one.
    virtual void Pick(const QCursor& cursor, TDone done) = 0;
};

// A picker of the given kind; the portal's speaks over the session bus.
std::unique_ptr<TScreenColorPicker> MakeScreenColorPicker(TScreenColorPickerKind kind);
// The portal's picker over another bus (tests run their own).
std::unique_ptr<TScreenColorPicker> MakePortalColorPicker(const QDBusConnection& bus);

// The picker of this session, made on first use (after the application object) and freed with
// the application; or the one a test installed.
TScreenColorPicker& ScreenColorPicker();
// Installs a picker in place of the session's (tests); nullptr returns to the session's.
void SetScreenColorPicker(std::unique_ptr<TScreenColorPicker> picker);
