/*
 * Runs a separate probe program on a private X server with its own window manager and bottom
 * panel, and compares the lines it prints with the expected results. Each piece is started only
 * after the one it depends on has shown that it is ready, because the probe's placement depends on
 * the work area. The child processes are stopped in reverse order of their declaration, so the X
 * server goes last. The test is skipped when one of the tools is not installed.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A child process that is stopped with the test.
struct TChild
{
    // Asks the process to end and waits up to three seconds before killing it. The second wait
    // collects the killed process, since destroying a QProcess that still runs is to be avoided.
    ~TChild()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.terminate();
            if (!Process.waitForFinished(3000)) {
                Process.kill();
                Process.waitForFinished(3000);
            }
        }
    }
    QProcess Process;
};

// Whether the window manager put its name on the root window (it then manages windows).
bool WaitForWindowManager(const QProcessEnvironment& environment)
{
    QElapsedTimer clock;
    clock.start();
    // Polls for up to ten seconds with a new xprop each time, as one run reports only the state at
    // that moment.
    while (clock.elapsed() < 10000) {
        QProcess prop;
        prop.setProcessEnvironment(environment);
        prop.start(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        prop.waitForFinished(3000);
        // xprop prints a window id only when the property is set; before that it prints a message
        // without one.
        if (prop.readAllStandardOutput().contains("window id"))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Whether the root's work area ends above the screen's bottom (a panel's strut taken).
bool WaitForPanelStrut(const QProcessEnvironment& environment, int screenHeight)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        QProcess prop;
        prop.setProcessEnvironment(environment);
        prop.start(QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        prop.waitForFinished(3000);
        // "_NET_WORKAREA(CARDINAL) = 0, 0, 1024, 728"
        const QString text = QString::fromLatin1(prop.readAllStandardOutput());
        // Takes what follows the equals sign. While the property is missing there is none, the
        // list has a single empty entry, and the loop tries again.
        const QStringList values = text.section(QLatin1Char('='), 1).split(QLatin1Char(','));
        if (values.size() >= 4) {
            bool ok = false;
            // The values are x, y, width and height, so the sample line above gives 728, which is
            // less than 768 and ends the wait. Further desktops would follow as further groups of
            // four; only the first is read.
            const int height = values[3].trimmed().toInt(&ok);
            if (ok && height < screenHeight)
                return true;
        }
        QThread::msleep(100);
    }
    return false;
}

TEST(DropDownHostX11, ClosesOnPressesOutsideAndStaysForItsOwnPopups)
{
    // Collects all missing tools before skipping, so that one message names the whole list.
    QStringList tools;
    for (const char* tool : {"Xvfb", "openbox", "trayer", "xdotool", "xmessage", "xprop"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            tools << QLatin1String(tool);
    if (!tools.isEmpty())
        GTEST_SKIP() << "missing " << tools.join(QLatin1Char(' ')).toStdString()
                     << " (scripts/install-deps installs them)";

    TChild display;
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor, here standard output. Parallel runs therefore do not collide, and the first
    // output also tells that the server is up.
    display.Process.start(QStringLiteral("Xvfb"),
                          {QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1024x768x24")});
    ASSERT_TRUE(display.Process.waitForReadyRead(10000));
    const QString number = QString::fromLatin1(display.Process.readLine()).trimmed();
    ASSERT_FALSE(number.isEmpty());

    // An empty home keeps the user's own settings for the window manager and the panel out of the
    // result. It is declared before the processes that use it, so it is removed after they have
    // stopped.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + number);
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Taken out because the desktop running the test may have set them, and a theme, a scale
    // factor or a Wayland session would change what the probe sees.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY",
                             "DESKTOP_SESSION", "QT_SCALE_FACTOR"})
        environment.remove(QString::fromLatin1(name));

    TChild wm;
    wm.Process.setProcessEnvironment(environment);
    wm.Process.start(QStringLiteral("openbox"), {});
    // The panel comes after this, because it is the window manager that turns a strut into a
    // smaller work area.
    ASSERT_TRUE(WaitForWindowManager(environment));
    // A bottom panel with a strut: the work area ends above it.
    TChild panel;
    panel.Process.setProcessEnvironment(environment);
    panel.Process.start(
        QStringLiteral("trayer"),
        {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--height"),
         QStringLiteral("40"), QStringLiteral("--widthtype"), QStringLiteral("percent"),
         QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--SetDockType"),
         QStringLiteral("true"), QStringLiteral("--SetPartialStrut"), QStringLiteral("true")});
    // The probe places its window by the work area it reads at its start: wait until the
    // window manager has taken the panel's strut, however long a loaded machine needs.
    EXPECT_TRUE(WaitForPanelStrut(environment, 768)) << "the panel's strut never came";

    TChild probe;
    probe.Process.setProcessEnvironment(environment);
    probe.Process.start(QStringLiteral(HV_DROPDOWN_PROBE), {});
    // The probe must finish by itself within a minute; otherwise its error output is shown with
    // the failure.
    ASSERT_TRUE(probe.Process.waitForFinished(60000))
        << probe.Process.readAllStandardError().toStdString();
    const QString output = QString::fromLocal8Bit(probe.Process.readAllStandardOutput());
    QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Compared as a whole list, so a missing, additional or reordered line fails just like a 0 in
    // place of a 1. A new check in the probe needs its line here at the same position.
    const QStringList expected = {QStringLiteral("panel 1"),
                                  QStringLiteral("upwards 1"),
                                  QStringLiteral("inside-workarea 1"),
                                  QStringLiteral("main-click-closes 1"),
                                  QStringLiteral("button-click-closes 1"),
                                  QStringLiteral("button-click-no-reopen 1"),
                                  QStringLiteral("other-program-click-closes 1"),
                                  QStringLiteral("category-list-keeps 1"),
                                  QStringLiteral("tag-menu-keeps 1"),
                                  QStringLiteral("message-box-keeps 1")};
    EXPECT_EQ(lines, expected) << probe.Process.readAllStandardError().toStdString();
    // Checked separately, since the probe could print all the lines and still report an error on
    // exit.
    EXPECT_EQ(probe.Process.exitCode(), 0);
}

} // namespace
