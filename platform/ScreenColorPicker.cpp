/*
 * Lets the user pick the colour of a screen pixel and passes it, or nothing, to a callback.
 * ScreenColorPicker() builds one shared picker on first use, chosen from the platform name and the
 * session's environment. On X11 the screens are grabbed into one image, and a full-size window
 * showing it waits for a click; on Wayland a request goes to the desktop portal over D-Bus and a
 * signal brings the answer. The window and the request clear their callback before calling it, so
 * each answers at most once, then delete themselves through the event loop.
 */
#include "platform/ScreenColorPicker.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

TScreenColorPicker::~TScreenColorPicker() = default;

// The order of the tests matters: a program running through XWayland has the platform name "xcb"
// too, so the Wayland test must come first. "xcb" with WAYLAND_DISPLAY set to "wayland-0" gives
// pkPortal.
TScreenColorPickerKind ChooseScreenColorPicker(const QString& platformName,
                                               const QByteArray& waylandDisplay,
                                               const QByteArray& sessionType)
{
    // Nothing to point at without a real display.
    if (platformName == QLatin1String("offscreen") || platformName == QLatin1String("minimal"))
        return pkNone;
    // Under Wayland, X11 clients see only their own windows: a grab of the root would be black.
    if (!waylandDisplay.isEmpty() || sessionType.trimmed().toLower() == "wayland")
        return pkPortal;
    if (platformName == QLatin1String("xcb"))
        return pkX11Cover;
    return pkNone;
}

namespace {

class TNoPicker final : public TScreenColorPicker
{
public:
    // Answers before Pick returns, so a caller must have its own state ready before it asks.
    void Pick(const QCursor& /*cursor*/, TDone done) override { done(std::nullopt); }
};

// The desktop as it looked when the pick began, shown over everything; the first left press
// takes its pixel. Escape, a right press or losing the focus end the pick with nothing, so a
// cover that cannot hold the keyboard never locks the user out.
class TCoverWindow final : public QRasterWindow
{
public:
    TCoverWindow(QImage desktop, const QRect& geometry, const QCursor& cursor,
                 TScreenColorPicker::TDone finish)
        : fDesktop(std::move(desktop)), fFinish(std::move(finish))
    {
        // Without the window manager the cover is neither decorated nor fitted to one screen's
        // work area. It is not given the focus either, so exposeEvent asks for it.
        setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::X11BypassWindowManagerHint);
        setGeometry(geometry);
        setCursor(cursor);
    }

    void Cancel() { Finish(std::nullopt); }
    // Answered, and only waiting to be deleted.
    bool Finished() const { return !fFinish; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        // The image carries its device pixel ratio, so it is drawn at its logical size and covers
        // the window exactly.
        painter.drawImage(QPoint(0, 0), fDesktop);
    }

    void exposeEvent(QExposeEvent* event) override
    {
        QRasterWindow::exposeEvent(event);
        // A grab needs a window that is on screen, so it waits for the first expose; fGrabbed
        // keeps later exposes from repeating it.
        if (isExposed() && !fGrabbed) {
            fGrabbed = true;
            requestActivate();
            setKeyboardGrabEnabled(true);
            setMouseGrabEnabled(true);
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            Cancel();
            return;
        }
        const qreal ratio = fDesktop.devicePixelRatio();
        // The event gives logical coordinates, the image has device pixels: x = 10.5 at ratio 1.5
        // is 15.75, pixel 15. floor rather than a plain cast sends -0.5 to -1, which the bounds
        // check rejects, instead of to pixel 0.
        const QPoint pixel(static_cast<int>(std::floor(event->position().x() * ratio)),
                           static_cast<int>(std::floor(event->position().y() * ratio)));
        if (!fDesktop.rect().contains(pixel)) {
            Cancel();
            return;
        }
        Finish(QRgbToColor(fDesktop.pixel(pixel)));
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            Cancel();
    }

    void focusOutEvent(QFocusEvent* /*event*/) override { Cancel(); }

private:
    // Single exit for a click, a cancel and a lost focus.
    void Finish(std::optional<TColor> color)
    {
        if (!fFinish)
            return;
        // Cleared before the window is hidden: hiding can take the focus away, and focusOutEvent
        // would then come back here through Cancel(). The empty fFinish makes that second call
        // return at once.
        auto finish = std::move(fFinish);
        fFinish = nullptr;
        setKeyboardGrabEnabled(false);
        setMouseGrabEnabled(false);
        hide();
        deleteLater();
        // Called last, with the grabs released and the cover hidden, so the callback may open
        // windows or start another pick.
        finish(color);
    }

    QImage fDesktop;
    TScreenColorPicker::TDone fFinish;
    bool fGrabbed = false;
};

// Takes the picture of all screens and owns at most one unanswered cover.
class TX11CoverPicker final : public TScreenColorPicker
{
public:
    void Pick(const QCursor& cursor, TDone done) override
    {
        // A second pick is refused while the first goes on. An answered cover may still await
        // deletion, so a non-null pointer alone does not mean busy.
        if (fCover && !fCover->Finished()) {
            done(std::nullopt);
            return;
        }
        QScreen* primary = QGuiApplication::primaryScreen();
        if (!primary) {
            done(std::nullopt);
            return;
        }
        const QRect virtualRect = primary->virtualGeometry();
        qreal ratio = 1.0;
        // The largest ratio sets the image's scale, so the densest screen loses no pixels. Screens
        // at ratios 1 and 2 spanning 3840x1080 logical units give an image of 7680x2160.
        for (QScreen* screen : primary->virtualSiblings())
            ratio = std::max(ratio, screen->devicePixelRatio());
        QImage desktop(virtualRect.size() * ratio, QImage::Format_RGB32);
        desktop.setDevicePixelRatio(ratio);
        // Areas of the bounding rectangle that no screen covers stay black.
        desktop.fill(Qt::black);
        {
            QPainter painter(&desktop);
            for (QScreen* screen : primary->virtualSiblings()) {
                const QPixmap shot = screen->grabWindow(0);
                if (shot.isNull()) {
                    // A desktop we could not read gives no colour at all rather than black.
                    painter.end();
                    done(std::nullopt);
                    return;
                }
                // The virtual desktop need not start at 0,0: with a left screen at x = -1920, that
                // screen is drawn at 0 and the one at x = 0 is drawn at 1920.
                const QRect target(screen->geometry().topLeft() - virtualRect.topLeft(),
                                   screen->geometry().size());
                painter.drawPixmap(target, shot);
            }
        }
        auto* cover = new TCoverWindow(std::move(desktop), virtualRect, cursor, std::move(done));
        fCover = cover;
        cover->show();
    }

    ~TX11CoverPicker() override
    {
        // A pending pick is answered with nothing and its grabs are released. The cover is then
        // deleted directly, as the event loop that would carry out its deleteLater() may already
        // have ended.
        if (fCover)
            fCover->Cancel();
        delete fCover.data();
    }

private:
    // Becomes null by itself once the cover has been deleted.
    QPointer<TCoverWindow> fCover;
};

// One PickColor request to the desktop portal; the answer arrives later as the request
// object's Response signal.
class TPortalRequest final : public QObject
{
    Q_OBJECT

public:
    TPortalRequest(QDBusConnection bus, TScreenColorPicker::TDone done)
        : fBus(std::move(bus)), fDone(std::move(done))
    {
    }

    void Start()
    {
        QDBusConnection& bus = fBus;
        if (!bus.isConnected()) {
            Finish(std::nullopt);
            return;
        }
        // Numbers the requests of this process, so that each one listens on a path of its own.
        static int counter = 0;
        const QString token = QStringLiteral("hourvane%1").arg(++counter);
        // The portal builds the request path from the caller's bus name: ":1.42" becomes "1_42",
        // and the first request ends in "/1_42/hourvane1".
        QString sender = bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        // Listen before asking, so an answer that comes at once is not lost.
        Listen(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"));
        QVariantMap options;
        options.insert(QStringLiteral("handle_token"), token);
        call << QString() << options;
        // The watcher is a child of the request, so its handler cannot run after the request is
        // gone.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> reply = *w;
                    // This reply only says whether the request was accepted; the colour comes
                    // through OnResponse.
                    if (reply.isError()) {
                        Finish(std::nullopt);
                        return;
                    }
                    // Older portals choose their own request path.
                    if (reply.value().path() != fPath)
                        Listen(reply.value().path());
                });
    }

    // Answered, and only waiting to be deleted.
    bool Finished() const { return !fDone; }

public Q_SLOTS:
    void OnResponse(uint response, const QVariantMap& results)
    {
        // Response 0 means success; other codes mean that the user cancelled or the request ended
        // otherwise.
        if (response != 0 || !results.contains(QStringLiteral("color"))) {
            Finish(std::nullopt);
            return;
        }
        const QDBusArgument argument =
            results.value(QStringLiteral("color")).value<QDBusArgument>();
        double red = 0;
        double green = 0;
        double blue = 0;
        // The colour is a structure of three doubles, red, green and blue, each from 0 to 1.
        argument.beginStructure();
        argument >> red >> green >> blue;
        argument.endStructure();
        // Scales to 0..255 with rounding: 0.2 gives 51. Clamping keeps a value slightly out of
        // range from wrapping round in uint8_t, as 1.01 would: 258 becomes 255 rather than 2.
        const auto channel = [](double value) {
            return static_cast<uint8_t>(
                std::clamp(static_cast<int>(std::nearbyint(value * 255.0)), 0, 255));
        };
        Finish(RGBToColor(channel(red), channel(green), channel(blue)));
    }

private:
    void Listen(const QString& path)
    {
        QDBusConnection& bus = fBus;
        // The subscription to the former path is dropped first, so only one path can answer.
        if (!fPath.isEmpty())
            bus.disconnect(QString(), fPath, QStringLiteral("org.freedesktop.portal.Request"),
                           QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
        fPath = path;
        bus.connect(QString(), fPath, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), this, SLOT(OnResponse(uint, QVariantMap)));
    }

    // fDone is emptied before the call, so an answer and an error that both arrive cannot report
    // twice.
    void Finish(std::optional<TColor> color)
    {
        if (!fDone)
            return;
        auto done = std::move(fDone);
        fDone = nullptr;
        deleteLater();
        done(color);
    }

    QDBusConnection fBus;
    TScreenColorPicker::TDone fDone;
    QString fPath;
};

class TPortalPicker final : public TScreenColorPicker
{
public:
    explicit TPortalPicker(QDBusConnection bus) : fBus(std::move(bus)) {}

    void Pick(const QCursor& /*cursor*/, TDone done) override
    {
        if (fRequest && !fRequest->Finished()) {
            done(std::nullopt);
            return;
        }
        auto* request = new TPortalRequest(fBus, std::move(done));
        // Stored before Start(), which may answer at once when the bus is not connected. A
        // callback that picks again then sets a newer request, which a later assignment here would
        // overwrite.
        fRequest = request;
        request->Start();
    }

    ~TPortalPicker() override { delete fRequest.data(); }

private:
    QDBusConnection fBus;
    QPointer<TPortalRequest> fRequest;
};

// Holds the shared picker; null until first use and again after FreePicker.
std::unique_ptr<TScreenColorPicker>& Installed()
{
    static std::unique_ptr<TScreenColorPicker> picker;
    return picker;
}

void FreePicker()
{
    Installed().reset();
}

} // namespace

std::unique_ptr<TScreenColorPicker> MakePortalColorPicker(const QDBusConnection& bus)
{
    return std::make_unique<TPortalPicker>(bus);
}

// Never returns null: a kind without a picker gets one that answers with nothing.
std::unique_ptr<TScreenColorPicker> MakeScreenColorPicker(TScreenColorPickerKind kind)
{
    switch (kind) {
    case pkX11Cover:
        return std::make_unique<TX11CoverPicker>();
    case pkPortal:
        return MakePortalColorPicker(QDBusConnection::sessionBus());
    case pkNone:
        break;
    }
    return std::make_unique<TNoPicker>();
}

TScreenColorPicker& ScreenColorPicker()
{
    std::unique_ptr<TScreenColorPicker>& picker = Installed();
    // The platform name is known only once the QGuiApplication exists, so the first call must come
    // after that.
    if (!picker) {
        picker = MakeScreenColorPicker(ChooseScreenColorPicker(QGuiApplication::platformName(),
                                                               qgetenv("WAYLAND_DISPLAY"),
                                                               qgetenv("XDG_SESSION_TYPE")));
        // Its windows and bus objects must go while the application still exists.
        static bool hooked = false;
        // This block runs again after SetScreenColorPicker(nullptr), but the cleanup is registered
        // only once.
        if (!hooked) {
            hooked = true;
            qAddPostRoutine(FreePicker);
        }
    }
    return *picker;
}

// The former picker is destroyed here, which cancels a cover still open. A null picker makes the
// next ScreenColorPicker() choose by platform again.
void SetScreenColorPicker(std::unique_ptr<TScreenColorPicker> picker)
{
    Installed() = std::move(picker);
}

#include "ScreenColorPicker.moc"
