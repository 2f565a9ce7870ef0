// The tray icon on a desktop whose panel speaks StatusNotifierItem: a private session bus, an
// X server without any tray, and this test as the watcher with a host. The program's icon
// must register itself with the watcher.

#include "../FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A helper process that ends with the test.
class TChild
{
public:
    // Asks the process to end, and kills it if it is still there after five seconds. An assertion
    // that returns early from the test still runs this, and the helpers go in reverse order of
    // making: the probe first, then the X server, then the bus they used.
    ~TChild()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(5000))
                Process.kill();
            // Waits once more after a kill, so the QProcess is not destroyed while its program
            // still runs. After a normal end this returns at once.
            Process.waitForFinished(5000);
        }
    }
    // Starts the program and returns its first line of output; empty when none came.
    QString Start(const QString& program, const QStringList& arguments)
    {
        Process.start(program, arguments);
        if (!Process.waitForStarted(5000))
            return QString();
        // Waits with the event loop running instead of blocking on the process. The probe calls
        // the watcher object that lives in this very process, and those calls are only answered
        // while events are handled.
        if (!QTest::qWaitFor([&] { return Process.canReadLine(); }, 10000))
            return QString();
        return QString::fromUtf8(Process.readLine()).trimmed();
    }

    QProcess Process;
};

TEST(TrayRegistration, TheIconRegistersWithAStatusNotifierWatcher)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (xvfb.isEmpty() || dbusDaemon.isEmpty())
        GTEST_SKIP() << "Xvfb and dbus-daemon come with scripts/install-deps";

    TChild bus;
    // The daemon writes the address of its new bus to descriptor 1, its standard output, where
    // Start reads it as the first line.
    const QString address =
        bus.Start(dbusDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
    ASSERT_FALSE(address.isEmpty());
    TChild display;
    // With -displayfd the server picks a free display number itself and prints it on standard
    // output, so the test cannot clash with a display already in use.
    const QString displayNumber = display.Start(
        xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("640x480x24")});
    ASSERT_FALSE(displayNumber.isEmpty());

    QDBusConnection connection =
        QDBusConnection::connectToBus(address, QStringLiteral("hv-test-watcher"));
    ASSERT_TRUE(connection.isConnected());
    TFakeStatusNotifierWatcher watcher;
    // The object is exported before the service name is claimed, so a program that sees the name
    // finds the object already answering.
    ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                          QDBusConnection::ExportAllSlots |
                                              QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The folder also serves as XDG_RUNTIME_DIR, which must be open to its owner alone.
    QFile::setPermissions(home.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A printed number of 99 becomes the display ":99".
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + displayNumber);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // Variables of the desktop the test is run from would otherwise steer the probe's choice of
    // platform theme.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY",
                             "DESKTOP_SESSION", "KDE_FULL_SESSION"})
        environment.remove(QString::fromLatin1(name));
    TChild probe;
    probe.Process.setProcessEnvironment(environment);
    const QString host = probe.Start(QStringLiteral(HV_TRAY_PROBE), {});
    EXPECT_EQ(host, QStringLiteral("tray host: 1"))
        << probe.Process.readAllStandardError().toStdString();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.Items.isEmpty(); }, 15000));
    ASSERT_EQ(watcher.Items.size(), 1);
    // The item answers on the bus as an active icon of this program.
    QString service = watcher.Items[0];
    QString path = QStringLiteral("/StatusNotifierItem");
    // An entry may hold service and path in one text: ":1.5/Item" gives the path "/Item" and the
    // service ":1.5". The path is cut out first, because the next line shortens the text it comes
    // from.
    if (service.contains(QLatin1Char('/'))) {
        path = service.mid(service.indexOf(QLatin1Char('/')));
        service = service.left(service.indexOf(QLatin1Char('/')));
    }
    {
        QDBusInterface item(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                            connection);
        EXPECT_EQ(item.property("Status").toString(), QStringLiteral("Active"));
    }
    // Closing the probe's standard input is its signal to end. It must then leave by itself with
    // exit code 0, not through the destructor's terminate.
    probe.Process.closeWriteChannel();
    EXPECT_TRUE(probe.Process.waitForFinished(10000));
    EXPECT_EQ(probe.Process.exitCode(), 0);
    connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // Qt closes a named connection only when no QDBusConnection refers to it any longer, so the
    // local one is emptied before the name is given up.
    connection = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(QStringLiteral("hv-test-watcher"));
}

} // namespace
