/*
 * Works out how long the user has been idle by trying sources in a fixed order: the X server, then
 * two session-bus services, then the input this process has seen. The provider remembers which
 * sources proved unusable, so a missing one costs time once and not at later queries. The last
 * resort rests on two globals, a tick and a flag, which an event filter on the application object
 * refreshes. IdleTime() hands out the installed provider or else one shared system provider, which
 * keeps the open display and the marks between calls.
 */
#include "platform/IdleTime.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <atomic>

// In IdleTimeX11.cpp: the X headers define macros (None, Bool, KeyPress) that clash with Qt.
void* OpenXScreenSaverDisplay();
bool QueryXScreenSaverIdle(void* display, uint64_t& ms);
void CloseXDisplay(void* display);

namespace {

std::atomic<uint64_t> gLastInputTick{0};
std::atomic<bool> gLastInputSet{false};
IIdleTime* gProvider = nullptr;

// Answers of the session bus arrive at once or not at all; never stall the caller.
constexpr int DBusTimeoutMs = 250;

// The number a session-bus method answers; its service and interface share one name. False
// when the call fails or the answer is empty.
bool CallIdleMethod(const QDBusConnection& bus, const QString& service, const QString& path,
                    const QString& method, uint64_t& value)
{
    const QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, method);
    const QDBusMessage reply = bus.call(call, QDBus::Block, DBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    value = reply.arguments().constFirst().toULongLong();
    return true;
}

class TInputWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            NoteUserInput();
            break;
        default:
            break;
        }
        // The base class returns false, so the event still reaches its receiver; the watcher only
        // observes.
        return QObject::eventFilter(watched, event);
    }
};

// QPointer turns null when the application deletes the watcher, so a later application object gets
// a new one instead of a dangling pointer passing for an installed watcher.
QPointer<TInputWatcher> gWatcher;

uint64_t LastInputTick()
{
    if (!gLastInputSet.load()) {
        // No input seen yet: count from the first question, not from the epoch of the ticks.
        gLastInputTick = GetTickCount64();
        gLastInputSet = true;
    }
    return gLastInputTick.load();
}

} // namespace

QString IdleSourceName(TIdleSource source)
{
    switch (source) {
    case TIdleSource::XScreenSaver:
        return QStringLiteral("X11 screen saver extension");
    case TIdleSource::GnomeIdleMonitor:
        return QStringLiteral("GNOME idle monitor");
    case TIdleSource::FreedesktopScreenSaver:
        return QStringLiteral("freedesktop screen saver");
    case TIdleSource::ProcessInput:
        return QStringLiteral("input to this program");
    }
    return QString();
}

void NoteUserInput()
{
    // The tick goes in before the flag: the other way round, a reader could see the flag set with
    // the tick still 0 and report the whole tick count as idle time.
    gLastInputTick = GetTickCount64();
    gLastInputSet = true;
}

void InstallInputWatcher()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || gWatcher)
        return;
    gWatcher = new TInputWatcher(app); // freed with the application
    app->installEventFilter(gWatcher);
}

TSystemIdleTime::TSystemIdleTime(bool allowX11, bool allowDBus)
    : fAllowX11(allowX11), fAllowDBus(allowDBus)
{
}

TSystemIdleTime::~TSystemIdleTime()
{
    if (fDisplay)
        CloseXDisplay(fDisplay);
}

bool TSystemIdleTime::QueryX11(uint64_t& ms)
{
    // One attempt is made per provider, and its failure sticks too. A query that fails later does
    // not clear fX11Usable, so the open display is asked again next time.
    if (!fX11Tried) {
        fX11Tried = true;
        // Without a DISPLAY (offscreen, Wayland without XWayland) there is nothing to ask.
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            fDisplay = OpenXScreenSaverDisplay();
        fX11Usable = fDisplay != nullptr;
    }
    return fX11Usable && QueryXScreenSaverIdle(fDisplay, ms);
}

bool TSystemIdleTime::QueryDBus(uint64_t& ms, TIdleSource& source)
{
    if (!fGnomeUsable && !fFreedesktopUsable)
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fGnomeUsable = fFreedesktopUsable = false;
        return false;
    }
    uint64_t value = 0;
    if (fGnomeUsable) {
        if (CallIdleMethod(bus, QStringLiteral("org.gnome.Mutter.IdleMonitor"),
                           QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
                           QStringLiteral("GetIdletime"), value)) {
            ms = value;
            source = TIdleSource::GnomeIdleMonitor;
            return true;
        }
        // One failure or timeout drops the service for the life of this provider. Two silent
        // services thus block the caller for about 500 ms in one query, not in the ones after it.
        fGnomeUsable = false;
    }
    if (fFreedesktopUsable) {
        if (CallIdleMethod(bus, QStringLiteral("org.freedesktop.ScreenSaver"),
                           QStringLiteral("/org/freedesktop/ScreenSaver"),
                           QStringLiteral("GetSessionIdleTime"), value)) {
            // The freedesktop call answers in seconds.
            ms = value * 1000u;
            source = TIdleSource::FreedesktopScreenSaver;
            return true;
        }
        fFreedesktopUsable = false;
    }
    return false;
}

uint64_t TSystemIdleTime::IdleMilliseconds(TIdleSource& source)
{
    uint64_t ms = 0;
    if (fAllowX11 && QueryX11(ms)) {
        source = TIdleSource::XScreenSaver;
        return ms;
    }
    if (fAllowDBus && QueryDBus(ms, source))
        return ms;
    InstallInputWatcher();
    source = TIdleSource::ProcessInput;
    // The current tick is read before the last input, which LastInputTick may set to a newer tick
    // on the first question. With now 5000 and last 5001 the comparison gives 0, where the
    // unsigned subtraction would wrap to a huge idle time.
    const uint64_t now = GetTickCount64();
    const uint64_t last = LastInputTick();
    return now > last ? now - last : 0;
}

IIdleTime& IdleTime()
{
    if (gProvider)
        return *gProvider;
    static TSystemIdleTime systemProvider;
    return systemProvider;
}

void SetIdleTime(IIdleTime* provider)
{
    gProvider = provider;
}
