/*
 * Checks how a colour is picked from the screen: by a cover window on X11, through the desktop
 * portal over D-Bus, or not at all. A picker answers through a callback with a colour or with
 * nothing, either during the call or later from the event loop, and the tests cover both. The
 * portal is played by an object on a private bus, and the X11 way runs in a separate probe program
 * against a virtual server. The picker of the process is shared state, so the test that replaces
 * it also removes its replacement.
 */
#include "platform/ScreenColorPicker.h"

#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ScreenColorPicker, SessionChoosesTheWay)
{
    struct Case
    {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        TScreenColorPickerKind kind;
    };
    // Under xcb the session type alone is enough to choose the portal, and it is compared without
    // regard to case or surrounding blanks. Platforms without a desktop offer nothing, even if
    // Wayland variables are set.
    const Case cases[] = {
        {"xcb", "", "x11", pkX11Cover},
        {"xcb", "", "", pkX11Cover},
        // An X11 client under Wayland sees a black root window: the portal picks instead.
        {"xcb", "wayland-0", "wayland", pkPortal},
        {"xcb", "", "wayland", pkPortal},
        {"xcb", "", " Wayland\n", pkPortal},
        {"wayland", "wayland-0", "", pkPortal},
        {"offscreen", "wayland-0", "wayland", pkNone},
        {"minimal", "", "x11", pkNone},
        {"eglfs", "", "tty", pkNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseScreenColorPicker(QString::fromLatin1(c.platform),
                                          QByteArray(c.waylandDisplay), QByteArray(c.sessionType)),
                  c.kind)
            << c.platform << " " << c.waylandDisplay << " " << c.sessionType;
}

// Answers within the call itself and counts through a pointer, because the test hands over
// ownership of the picker and can no longer ask it. The counter has to outlive the picker.
class TRecordingPicker : public TScreenColorPicker
{
public:
    explicit TRecordingPicker(int* calls) : fCalls(calls) {}
    void Pick(const QCursor& /*cursor*/, TDone done) override
    {
        ++*fCalls;
        done(RGBToColor(1, 2, 3));
    }

private:
    int* fCalls;
};

TEST(ScreenColorPicker, OffscreenOffersNothingAndATestPickerTakesOver)
{
    SetScreenColorPicker(nullptr);
    int answers = 0;
    // Starts as a colour, so the check for an empty result fails unless the callback really
    // delivered nothing.
    std::optional<TColor> got = clWhite;
    // Offscreen there is no desktop: the pick ends at once with nothing.
    ScreenColorPicker().Pick(QCursor(), [&](std::optional<TColor> color) {
        ++answers;
        got = color;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(got.has_value());

    int calls = 0;
    SetScreenColorPicker(std::make_unique<TRecordingPicker>(&calls));
    ScreenColorPicker().Pick(QCursor(), [&](std::optional<TColor> color) { got = color; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, RGBToColor(1, 2, 3));
    // The picker holds the address of the local calls, so it is removed before the test returns.
    SetScreenColorPicker(nullptr);
}

// The desktop portal's side of a colour pick, on a private bus: answers with a colour, cancels,
// or answers on a request path of its own choosing as older portals do.
class TFakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    enum TMode
    {
        fmColor,
        fmCancel,
        fmOwnPath
    };
    explicit TFakePortal(QDBusConnection bus) : fBus(std::move(bus)) {}
    TMode Mode = fmColor;
    QVariantMap LastOptions;

public Q_SLOTS:
    QDBusObjectPath PickColor(const QString& /*parentWindow*/, const QVariantMap& options,
                              const QDBusMessage& call)
    {
        LastOptions = options;
        // The request path contains the caller's bus name without its colon and with underscores
        // for dots: ":1.5" becomes "1_5". Together with the token it sent, a caller can work out
        // the path beforehand and listen there before the answer comes. Under fmOwnPath the token
        // is replaced, so only the returned path leads to the answer.
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString token = Mode == fmOwnPath
                                  ? QStringLiteral("portal7")
                                  : options.value(QStringLiteral("handle_token")).toString();
        const QString path =
            QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
        // Copied now, so that changing Mode before the timer fires does not alter an answer
        // already under way.
        const TMode mode = Mode;
        // The answer comes later, after the user picked.
        QTimer::singleShot(20, this, [this, path, mode] {
            QDBusMessage response = QDBusMessage::createSignal(
                path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            QVariantMap results;
            if (mode != fmCancel) {
                // The portal gives a colour as a structure of three doubles from 0 to 1. On a
                // scale of 255, 0.5 is 127.5 and rounds to 128, and 0.2 is 51, hence the expected
                // 255, 128, 51.
                QDBusArgument color;
                color.beginStructure();
                color << 1.0 << 0.5 << 0.2;
                color.endStructure();
                results.insert(QStringLiteral("color"), QVariant::fromValue(color));
            }
            // Response code 0 means success and 1 that the user cancelled; the results stay empty
            // then.
            response << static_cast<uint>(mode == fmCancel ? 1 : 0) << results;
            fBus.send(response);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection fBus;
};

class PortalPicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The daemon stays in the foreground, so QProcess can end it later, and prints the address
        // of its bus to standard output.
        fDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(fDaemon.waitForStarted(10000)) << "dbus-daemon is one of the test packages";
        // Waits for a whole line, as the address may arrive in pieces. If the daemon ends or stays
        // silent, the loop stops and the check for an empty address reports it.
        while (!fDaemon.canReadLine() && fDaemon.waitForReadyRead(10000)) {
        }
        fAddress = QString::fromUtf8(fDaemon.readLine().trimmed());
        ASSERT_FALSE(fAddress.isEmpty());
    }

    void TearDown() override
    {
        // Connection names are known throughout the process: if one were left, the next test's
        // connectToBus would get the old connection to a daemon that is gone.
        QDBusConnection::disconnectFromBus(QStringLiteral("hv-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("hv-portal"));
        fDaemon.terminate();
        fDaemon.waitForFinished(10000);
    }

    // Turns the callback into a return value. The caller must set *answered to false first; it
    // stays false if ten seconds pass without an answer, which tells a timeout from a pick that
    // gave nothing.
    std::optional<TColor> PickOnce(TScreenColorPicker& picker, bool* answered)
    {
        std::optional<TColor> got;
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        picker.Pick(QCursor(), [&](std::optional<TColor> color) {
            got = color;
            *answered = true;
            loop.quit();
        });
        // An answer may already have come during Pick. The quit would then have been lost, since
        // the loop was not running, and exec would wait for the timer.
        if (!*answered)
            loop.exec();
        return got;
    }

    QProcess fDaemon;
    QString fAddress;
};

TEST_F(PortalPicker, AnswersArriveLaterOverTheBus)
{
    // Portal and client have connections of their own, so the messages really cross the bus
    // although both live in this process.
    QDBusConnection portalBus =
        QDBusConnection::connectToBus(fAddress, QStringLiteral("hv-portal"));
    ASSERT_TRUE(portalBus.isConnected());
    TFakePortal portal(portalBus);
    // The object is registered before the service name is taken, so whoever sees the name finds
    // the object behind it.
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    std::unique_ptr<TScreenColorPicker> picker =
        MakePortalColorPicker(QDBusConnection::connectToBus(fAddress, QStringLiteral("hv-client")));

    const struct
    {
        TFakePortal::TMode mode;
        std::optional<TColor> expected;
    } cases[] = {
        {TFakePortal::fmColor, RGBToColor(255, 128, 51)},
        {TFakePortal::fmCancel, std::nullopt},
        {TFakePortal::fmOwnPath, RGBToColor(255, 128, 51)},
    };
    for (const auto& c : cases) {
        portal.Mode = c.mode;
        bool answered = false;
        EXPECT_EQ(PickOnce(*picker, &answered), c.expected) << c.mode;
        EXPECT_TRUE(answered) << c.mode;
        // The token has to be sent in every mode, even where the portal goes on to ignore it.
        EXPECT_TRUE(portal.LastOptions.contains(QStringLiteral("handle_token")));
    }
}

TEST_F(PortalPicker, NoPortalOnTheBusGivesNothing)
{
    // The bus works, but nobody owns the portal's name, so the call fails and the picker must
    // still answer.
    std::unique_ptr<TScreenColorPicker> picker =
        MakePortalColorPicker(QDBusConnection::connectToBus(fAddress, QStringLiteral("hv-client")));
    bool answered = false;
    EXPECT_FALSE(PickOnce(*picker, &answered).has_value());
    EXPECT_TRUE(answered);

    // A bus that is not there at all ends the pick at once.
    std::unique_ptr<TScreenColorPicker> unconnected =
        MakePortalColorPicker(QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("hv-portal")));
    // Still true from the first pick, so without the reset a missing answer would go unnoticed.
    // The unconnected picker uses another connection name, because hv-client would return the live
    // connection.
    answered = false;
    EXPECT_FALSE(PickOnce(*unconnected, &answered).has_value());
    EXPECT_TRUE(answered);
}

// The cover on a real X server: the screen grabbed, the press mapped to its pixel; Escape and
// a right press end the pick with nothing.
TEST(X11CoverPicker, PicksFromTheGrabbedScreen)
{
    QProcess server;
    // With -displayfd the server chooses a free display itself and writes its number to standard
    // output once it is ready, so parallel runs do not collide.
    server.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted(10000)) << "xvfb is one of the test packages";
    while (!server.canReadLine() && server.waitForReadyRead(10000)) {
    }
    const QString display = QString::fromUtf8(server.readLine().trimmed());
    ASSERT_FALSE(display.isEmpty());

    // The two presses expect different colours, so a picker that ignored the position would fail.
    const struct
    {
        QStringList args;
        const char* expected;
    } cases[] = {
        {{QStringLiteral("press"), QStringLiteral("50"), QStringLiteral("50")}, "picked 0AC81E"},
        {{QStringLiteral("press"), QStringLiteral("120"), QStringLiteral("120")}, "picked FA1428"},
        {{QStringLiteral("escape")}, "nothing"},
        {{QStringLiteral("right")}, "nothing"},
    };
    for (const auto& c : cases) {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The server printed the bare number, and DISPLAY needs the colon: 99 becomes ":99". The
        // Wayland values are overridden too, since a test started from a Wayland desktop would
        // pass them on, and xcb in such a session stands for the portal.
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
        // The X client libraries keep allocations for the process's life.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(HV_PICK_PROBE), c.args);
        // A pick that never ends, for instance because Escape is not noticed, fails here after
        // thirty seconds.
        ASSERT_TRUE(probe.waitForFinished(30000));
        const QString out = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        EXPECT_EQ(out, QLatin1String(c.expected))
            << c.args.join(QLatin1Char(' ')).toStdString() << "\n"
            << probe.readAllStandardError().toStdString();
        EXPECT_EQ(probe.exitCode(), 0);
    }
    server.terminate();
    server.waitForFinished(10000);
}

} // namespace

#include "ScreenColorPickerTest.moc"
