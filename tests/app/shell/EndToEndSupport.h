#pragma once

// What the end-to-end tests share: tools run to their end, the build installed into a prefix,
// and a private desktop (an X server, a session bus, a home) with a tray host and a window
// manager on request, and the program's windows as the X server knows them.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <vector>

#ifndef HV_BUILD_DIR
#error "the build names its folder"
#endif

namespace hvtest {

inline QString
RunTool(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        int* exitCode = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
}

inline bool Available(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// Installs the build into Prefix the way a user's install does.
inline bool InstallInto(const QString& prefix, QString& output)
{
    int code = -1;
    output = RunTool("cmake", {"--install", HV_BUILD_DIR, "--prefix", prefix},
                     QProcessEnvironment::systemEnvironment(), &code);
    return code == 0;
}

// A private desktop: an X server, a session bus and a home in a temporary folder.
class TDesktop
{
public:
    explicit TDesktop(const QString& root, const QString& screen = "1280x800x24") : fRoot(root)
    {
        QDir().mkpath(fRoot + "/home");
        QDir().mkpath(fRoot + "/run");
        QFile::setPermissions(fRoot + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fX.start("Xvfb", {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"});
        if (!QTest::qWaitFor([&] { return fX.canReadLine(); }, 15000))
            return;
        fDisplay = ":" + QString::fromLatin1(fX.readLine()).trimmed();
        fBus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!QTest::qWaitFor([&] { return fBus.canReadLine(); }, 10000))
            return;
        fBusAddress = QString::fromLatin1(fBus.readLine()).trimmed();
    }
    ~TDesktop()
    {
        for (QProcess* process : {&fTray, &fWindowManager, &fBus, &fX}) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    TDesktop(const TDesktop&) = delete;
    TDesktop& operator=(const TDesktop&) = delete;

    bool Ready() const { return !fDisplay.isEmpty() && !fBusAddress.isEmpty(); }
    QString BusAddress() const { return fBusAddress; }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", fDisplay);
        environment.insert("HOME", fRoot + "/home");
        environment.insert("XDG_RUNTIME_DIR", fRoot + "/run");
        environment.insert("XDG_CONFIG_HOME", fRoot + "/home/.config");
        environment.insert("XDG_DATA_HOME", fRoot + "/home/.local/share");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", fBusAddress);
        // No desktop's own tray protocol may creep in from the caller's session.
        environment.remove("XDG_CURRENT_DESKTOP");
        environment.remove("DESKTOP_SESSION");
        return environment;
    }

    bool StartTray()
    {
        return StartTrayer({"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                            "120", "--height", "24", "--SetDockType", "true"});
    }

    // Openbox, once it has put its name on the root window.
    // Once in a while on a loaded machine openbox gives up before it has taken the screen; it
    // is started again once, and what it said goes to the test's output when it fails.
    bool StartWindowManager()
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            fWindowManager.setProcessEnvironment(Environment());
            fWindowManager.setProcessChannelMode(QProcess::MergedChannels);
            fWindowManager.start("openbox", {});
            const bool managing =
                fWindowManager.waitForStarted(5000) &&
                QTest::qWaitFor(
                    [&] {
                        return fWindowManager.state() == QProcess::NotRunning ||
                               RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"},
                                       Environment())
                                   .contains("window id");
                    },
                    30000) &&
                fWindowManager.state() == QProcess::Running;
            if (managing)
                return true;
            std::fprintf(stderr, "openbox did not take the screen (%s): %s\n",
                         fWindowManager.state() == QProcess::NotRunning ? "it ended" : "it runs",
                         fWindowManager.readAll().constData());
            fWindowManager.kill();
            fWindowManager.waitForFinished(5000);
        }
        return false;
    }
    // A panel along the bottom edge that keeps its strip from the other windows.
    bool StartBottomTray(int height)
    {
        return StartTrayer({"--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                            "--width", "120", "--height", QString::number(height), "--SetDockType",
                            "true", "--SetPartialStrut", "true"});
    }

    QString Tree() const { return RunTool("xwininfo", {"-root", "-tree"}, Environment()); }
    // The lines of the window tree naming Text.
    QStringList WindowLines(const QString& text) const
    {
        QStringList found;
        for (const QString& line : Tree().split('\n'))
            if (line.contains(text))
                found << line;
        return found;
    }
    // Whether a window of the program's class lies inside the tray's window.
    bool IconInTray() const
    {
        const QStringList lines = Tree().split('\n');
        int trayIndent = -1;
        for (const QString& line : lines) {
            const int indent = static_cast<int>(line.indexOf(QRegularExpression("\\S")));
            if (trayIndent >= 0) {
                if (indent <= trayIndent)
                    trayIndent = -1;
                else if (line.contains("(\"hourvane\""))
                    return true;
            }
            // trayer's windows: ("trayer" "Trayer") and its panel ("panel" "trayer").
            if (line.contains(QRegularExpression("\\(\"[^\"]*\" \"[Tt]rayer\"\\)")))
                trayIndent = indent;
        }
        return false;
    }
    // Whether a window of the program's class of the main window's size is mapped.
    bool MainWindowMapped() const
    {
        const QRegularExpression id("^\\s*(0x[0-9a-f]+) .*\\(\"hourvane\"");
        for (const QString& line : Tree().split('\n')) {
            const QRegularExpressionMatch match = id.match(line);
            if (!match.hasMatch())
                continue;
            const QString info = RunTool("xwininfo", {"-id", match.captured(1)}, Environment());
            const QRegularExpression width("Width: (\\d+)");
            if (info.contains("Map State: IsViewable") &&
                width.match(info).captured(1).toInt() >= 1000)
                return true;
        }
        return false;
    }

    // A mapped window of the program: its place and size (the inner window's), and its
    // window properties.
    struct TWindow
    {
        QString Id;
        QRect Frame;
        QString Properties;

        QString Property(const char* name) const
        {
            return QRegularExpression("(?:^|\\n)" + QRegularExpression::escape(name) +
                                      "(?:\\([^)]*\\))?(?: =|:)\\s*([^\\n]*)")
                .match(Properties)
                .captured(1);
        }
        // What a person would call it: title, kind, owner, place and size.
        QString Describe() const
        {
            return QStringLiteral("%1 \"%2\" %3, transient for %4, %5x%6 at %7,%8")
                .arg(Id, Property("_NET_WM_NAME").remove('"'), Property("_NET_WM_WINDOW_TYPE"),
                     Property("WM_TRANSIENT_FOR").section(' ', -1))
                .arg(Frame.width())
                .arg(Frame.height())
                .arg(Frame.x())
                .arg(Frame.y());
        }
    };
    std::vector<TWindow> ProgramWindows() const
    {
        std::vector<TWindow> windows;
        const QRegularExpression id("^\\s*(0x[0-9a-f]+) .*\\(\"hourvane\"");
        for (const QString& line : Tree().split('\n')) {
            const QRegularExpressionMatch match = id.match(line);
            if (!match.hasMatch())
                continue;
            const QString info = RunTool("xwininfo", {"-id", match.captured(1)}, Environment());
            const auto number = [&](const char* name) {
                return QRegularExpression(QString::fromLatin1(name) + ":\\s*(-?\\d+)")
                    .match(info)
                    .captured(1)
                    .toInt();
            };
            const QRect frame(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                              number("Width"), number("Height"));
            if (!info.contains("Map State: IsViewable"))
                continue;
            windows.push_back({match.captured(1), frame,
                               RunTool("xprop", {"-id", match.captured(1)}, Environment())});
        }
        return windows;
    }
    // Every mapped window of the program, one a line, for a failure to name what it found.
    QString DescribeWindows() const
    {
        QStringList lines;
        for (const TWindow& window : ProgramWindows())
            lines << window.Describe();
        return lines.join('\n');
    }
    // The tray popup, known by its window role; empty when it is not mapped.
    TWindow Popup() const
    {
        for (const TWindow& window : ProgramWindows())
            if (window.Property("WM_WINDOW_ROLE").contains("tray-popup"))
                return window;
        return {};
    }

private:
    // The tray program, once its window is there: on a loaded machine (a parallel test run on
    // two cores beside other work) its start can take far longer than the program's own. One
    // that ended without showing its window is started again once.
    bool StartTrayer(const QStringList& arguments)
    {
        fTray.setProcessEnvironment(Environment());
        const auto shown = [&] { return !WindowLines("trayer").isEmpty(); };
        for (int attempt = 0; attempt < 2; ++attempt) {
            fTray.start("trayer", arguments);
            if (!fTray.waitForStarted(10000))
                return false;
            (void)QTest::qWaitFor([&] { return shown() || fTray.state() == QProcess::NotRunning; },
                                  60000);
            if (shown())
                return true;
            fTray.kill();
            fTray.waitForFinished(5000);
        }
        return false;
    }

    QString fRoot;
    QString fDisplay;
    QString fBusAddress;
    QProcess fX;
    QProcess fBus;
    QProcess fWindowManager;
    QProcess fTray;
};

} // namespace hvtest
