// The installed program on a real X server with a real tray host: it starts in the notification
// area with its window hidden, a second start brings the tray popup up, SIGTERM saves once and
// ends.
// Also the install itself: the files where the desktop and the program look for them.

#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "reports/HourvaneTemplates.h"

#include "../AppTestSupport.h"
#include "../FakeStatusNotifierWatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

#ifndef HV_BUILD_DIR
#error "the build names its folder"
#endif

namespace {

QString RunTool(const QString& program, const QStringList& arguments,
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

bool Available(const QStringList& tools)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return false;
    return true;
}

// Installs the build into Prefix the way a user's install does.
bool InstallInto(const QString& prefix, QString& output)
{
    int code = -1;
    output = RunTool("cmake", {"--install", HV_BUILD_DIR, "--prefix", prefix},
                     QProcessEnvironment::systemEnvironment(), &code);
    return code == 0;
}

TEST(Install, PutsTheProgramItsIconsAndTheDesktopEntryInPlace)
{
    if (!Available({"cmake", "desktop-file-validate"}))
        GTEST_SKIP() << "cmake and desktop-file-validate are needed";
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QString output;
    ASSERT_TRUE(InstallInto(prefix.path(), output)) << qPrintable(output);
    EXPECT_TRUE(QFileInfo(prefix.filePath("bin/hourvane")).isExecutable());
    // The icon library lies where the library looks: beside the program, named after it.
    EXPECT_GT(QFileInfo(prefix.filePath("bin/hourvane.icl")).size(), 0);
    // So do the layout plug-ins, in "Templates", where the installed program lists them.
    {
        TScopedExecutablePath program(prefix.filePath("bin/hourvane"));
        RefreshDLLList();
        EXPECT_TRUE(TemplateFiles().contains("invoiceStandard")) << qPrintable(output);
        EXPECT_TRUE(TemplateFiles().contains("reportStandard")) << qPrintable(output);
    }
    RefreshDLLList();
    for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(prefix.filePath(
            QStringLiteral("share/icons/hicolor/%1x%1/apps/hourvane.png").arg(side)));
        EXPECT_EQ(icon.size(), QSize(side, side)) << side;
    }
    const QString entry = prefix.filePath("share/applications/hourvane.desktop");
    int code = -1;
    output =
        RunTool("desktop-file-validate", {entry}, QProcessEnvironment::systemEnvironment(), &code);
    EXPECT_EQ(code, 0) << qPrintable(output);
    EXPECT_TRUE(output.trimmed().isEmpty()) << qPrintable(output);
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
        fTray.setProcessEnvironment(Environment());
        fTray.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel",
                               "--width", "120", "--height", "24", "--SetDockType", "true"});
        return fTray.waitForStarted(5000) &&
               QTest::qWaitFor([&] { return !WindowLines("trayer").isEmpty(); }, 10000);
    }

    // Openbox, once it has put its name on the root window.
    bool StartWindowManager()
    {
        fWindowManager.setProcessEnvironment(Environment());
        fWindowManager.start("openbox", {});
        return fWindowManager.waitForStarted(5000) &&
               QTest::qWaitFor(
                   [&] {
                       return RunTool("xprop",
                                      {"-root", "_NET_SUPPORTING_WM_"
                                                "CHECK"},
                                      Environment())
                           .contains("window id");
                   },
                   10000);
    }
    // A panel along the bottom edge that keeps its strip from the other windows.
    bool StartBottomTray(int height)
    {
        fTray.setProcessEnvironment(Environment());
        fTray.start("trayer", {"--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                               "--width", "120", "--height", QString::number(height),
                               "--SetDockType", "true", "--SetPartialStrut", "true"});
        return fTray.waitForStarted(5000) &&
               QTest::qWaitFor([&] { return !WindowLines("trayer").isEmpty(); }, 10000);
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
    QString fRoot;
    QString fDisplay;
    QString fBusAddress;
    QProcess fX;
    QProcess fBus;
    QProcess fWindowManager;
    QProcess fTray;
};

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Available({"Xvfb", "dbus-daemon", "trayer", "xwininfo", "cmake"}))
            GTEST_SKIP() << "Xvfb, dbus-daemon, trayer, xwininfo and cmake are needed";
        ASSERT_TRUE(Dir.isValid());
        QString output;
        ASSERT_TRUE(InstallInto(Dir.filePath("install"), output)) << qPrintable(output);
        Program = Dir.filePath("install/bin/hourvane");
        // Not installed where the program counts as installed: its data lies beside it.
        DataFile = Dir.filePath("install/bin/Data/HourvaneData.xml");
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false, 1));
        Fixture = hvtest::ReadFileBytes(DataFile);
        Desktop = std::make_unique<TDesktop>(Dir.filePath("desktop"), Screen());
        ASSERT_TRUE(Desktop->Ready());
    }
    virtual QString Screen() const { return "1280x800x24"; }
    void TearDown() override
    {
        if (First) {
            First->kill();
            First->waitForFinished(5000);
        }
        Desktop.reset();
        DestroyHourvane();
    }
    void StartFirst(const QStringList& arguments = {}, const QString& scale = QString())
    {
        First = std::make_unique<QProcess>();
        QProcessEnvironment environment = Desktop->Environment();
        if (!scale.isEmpty())
            environment.insert("QT_SCALE_FACTOR", scale);
        First->setProcessEnvironment(environment);
        First->setProcessChannelMode(QProcess::ForwardedChannels);
        First->start(Program, arguments);
        ASSERT_TRUE(First->waitForStarted(5000));
    }
    // SIGTERM: the program saves once and ends.
    void EndFirst()
    {
        First->terminate();
        ASSERT_TRUE(First->waitForFinished(20000));
        EXPECT_EQ(First->exitCode(), 0);
        First.reset();
    }

    QTemporaryDir Dir;
    QString Program;
    QString DataFile;
    QByteArray Fixture;
    std::unique_ptr<TDesktop> Desktop;
    std::unique_ptr<QProcess> First;
};

TEST_F(EndToEnd, LivesInTheTrayHandsOverAndSavesOnceOnSigterm)
{
    ASSERT_TRUE(Desktop->StartTray());
    StartFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Desktop->IconInTray(); }, 30000))
        << qPrintable(Desktop->Tree());
    EXPECT_FALSE(Desktop->MainWindowMapped()) << "a tray program starts hidden";

    int code = -1;
    const QString said = RunTool(Program, {"--shown"}, Desktop->Environment(), &code);
    EXPECT_EQ(code, 0) << qPrintable(said);
    // A second start shows the tray popup, not the window: at the bottom right of the screen
    // (no window manager shares out a work area here), a utility window kept above the others.
    // Other windows of the program may show beside it (the intro's first balloon a second
    // after it): the popup is known by its role, and a failure names every window there is.
    TDesktop::TWindow popup;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (popup = Desktop->Popup()).Frame.isValid(); }, 15000))
        << qPrintable(Desktop->DescribeWindows());
    SCOPED_TRACE(qPrintable("the program's windows:\n" + Desktop->DescribeWindows()));
    EXPECT_EQ(popup.Frame.right(), 1279);
    EXPECT_EQ(popup.Frame.bottom(), 799);
    EXPECT_EQ(popup.Frame.width(), 190) << "the compact layout of the data file";
    EXPECT_TRUE(popup.Properties.contains("_NET_WM_WINDOW_TYPE_UTILITY"))
        << qPrintable(popup.Properties);
    EXPECT_TRUE(popup.Properties.contains("_NET_WM_STATE_ABOVE")) << qPrintable(popup.Properties);
    EXPECT_TRUE(popup.Properties.contains("WM_CLASS(STRING) = \"hourvane\""))
        << qPrintable(popup.Properties);
    EXPECT_FALSE(Desktop->MainWindowMapped());
    EXPECT_EQ(First->state(), QProcess::Running);

    // A running instance that does not answer (stopped here) is waited for, then the later
    // start ends instead of becoming a second writer of the data file.
    ::kill(static_cast<pid_t>(First->processId()), SIGSTOP);
    QElapsedTimer waited;
    waited.start();
    const QString refused = RunTool(Program, {}, Desktop->Environment(), &code);
    ::kill(static_cast<pid_t>(First->processId()), SIGCONT);
    EXPECT_EQ(code, 1) << qPrintable(refused);
    EXPECT_GE(waited.elapsed(), 9000);
    EXPECT_TRUE(refused.contains("does not answer")) << qPrintable(refused);

    First->terminate();
    ASSERT_TRUE(First->waitForFinished(20000));
    EXPECT_EQ(First->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(First->exitCode(), 0);
    First.reset();

    EXPECT_FALSE(QFile::exists(Dir.filePath("install/bin/Data/HourvaneData.recovery")));
    // The one save with backups left one rotating backup and the period backup (its name
    // follows the configured interval), both the file the data file left; the backup of the
    // older version's file is the file as the program found it.
    const QDir data(Dir.filePath("install/bin/Data"));
    const auto only = [&](const QString& pattern) {
        const QRegularExpression name(pattern);
        QStringList found;
        for (const QString& file : data.entryList({"*.bak"}, QDir::Files))
            if (name.match(file).hasMatch())
                found << file;
        EXPECT_EQ(found.size(), 1)
            << qPrintable(pattern) << ": " << qPrintable(data.entryList().join(' '));
        return found.isEmpty() ? QByteArray() : hvtest::ReadFileBytes(data.filePath(found[0]));
    };
    // The period backup is the file before the final save: the fixture, or what the save after
    // the start's resume wrote, which rotated nothing.
    const QByteArray period = only("^HourvaneData-\\d{4}[-\\d]*\\.bak$");
    EXPECT_NE(period, hvtest::ReadFileBytes(DataFile));
    EXPECT_EQ(only("^HourvaneData-\\d\\d\\.bak$"), period);
    EXPECT_EQ(only("^HourvaneData-02\\.bak$"), period);
    {
        TTreeFilerNode before;
        DestroyHourvane();
        ASSERT_TRUE(LoadHourvaneDataBytes(*GetHourvane(), period, before));
        EXPECT_EQ(before.ReadInteger("ArchiveNr", -1), 1);
    }
    EXPECT_EQ(only("^HourvaneData_install_backup_0\\.0\\.9\\.0_\\d{8}\\.bak$"), Fixture);
    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    EXPECT_EQ(document.ReadInteger("ArchiveNr", -1), 2) << "one save";
    EXPECT_TRUE(document.ReadBool("PopupVisible", false)) << "the popup showed at the end";
    ASSERT_NE(GetHourvane()->SleepActivity(), nullptr) << "the activity was saved running";
    EXPECT_EQ(GetHourvane()->SleepActivity()->Project()->Name(), "Quarterly report");
}

// A first run under a tray at the top right: the popup opens in the top right corner, beside
// the icon, and keeps that corner.
TEST_F(EndToEnd, AFirstRunPutsThePopupInTheCornerOfTheIcon)
{
    ASSERT_TRUE(QFile::remove(DataFile));
    ASSERT_TRUE(Desktop->StartTray());
    StartFirst();
    TDesktop::TWindow popup;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (popup = Desktop->Popup()).Frame.isValid(); }, 30000))
        << qPrintable(Desktop->DescribeWindows());
    EXPECT_EQ(popup.Frame.right(), 1279) << popup.Frame.x() << "," << popup.Frame.y() << " "
                                         << popup.Frame.width() << "x" << popup.Frame.height();
    EXPECT_EQ(popup.Frame.top(), 0);
    First->terminate();
    ASSERT_TRUE(First->waitForFinished(20000));
    First.reset();
    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    EXPECT_EQ(GetHourvane()->PopupPosition(), dapTopRight);
    EXPECT_TRUE(document.ReadBool("PopupVisible", false));
}

TEST_F(EndToEnd, RegistersWithAStatusNotifierWatcher)
{
    QDBusConnection bus = QDBusConnection::connectToBus(Desktop->BusAddress(), "hv-watcher");
    ASSERT_TRUE(bus.isConnected());
    TFakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(
        bus.registerObject("/StatusNotifierWatcher", &watcher,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService("org.kde.StatusNotifierWatcher"));
    StartFirst();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !watcher.Items.isEmpty(); }, 30000));
    EXPECT_FALSE(Desktop->MainWindowMapped()) << "a host is there: the window stays hidden";
    First->terminate();
    // The watcher lives in this process: it must keep answering while the program ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return First->state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(First->exitCode(), 0);
    First.reset();
    bus.unregisterService("org.kde.StatusNotifierWatcher");
    QDBusConnection::disconnectFromBus("hv-watcher");
}

// The same on a desktop with a window manager (openbox) that frames the windows, and a panel
// along the bottom that keeps its strip: what a user of a plain X11 desktop sees.
class EndToEndOpenbox : public EndToEnd
{
protected:
    void SetUp() override
    {
        if (!Available({"openbox", "xdotool", "xprop"}))
            GTEST_SKIP() << "openbox, xdotool and xprop are needed";
        EndToEnd::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Desktop->StartWindowManager());
        ASSERT_TRUE(Desktop->StartBottomTray(28));
    }
    QString Screen() const override { return "1920x1080x24"; }

    // The main window with its frame (title bar and borders, as the window manager says), and
    // the smallest inner size it allows; empty until it is mapped.
    struct TFramed
    {
        QRect Outer;
        QSize Minimum;
        QString Description;
    };
    TFramed MainWindow() const
    {
        for (const TDesktop::TWindow& window : Desktop->ProgramWindows()) {
            if (window.Frame.width() < 1000)
                continue;
            const QStringList extents = window.Property("_NET_FRAME_EXTENTS").split(", ");
            if (extents.size() != 4)
                continue;
            const QMargins frame(extents[0].toInt(), extents[2].toInt(), extents[1].toInt(),
                                 extents[3].toInt());
            const QRegularExpressionMatch minimum =
                QRegularExpression("minimum size: (\\d+) by (\\d+)").match(window.Properties);
            return {window.Frame.marginsAdded(frame),
                    QSize(minimum.captured(1).toInt(), minimum.captured(2).toInt()),
                    window.Describe() + " frame " + window.Property("_NET_FRAME_EXTENTS")};
        }
        return {};
    }
    void Xdotool(const QStringList& arguments) const
    {
        int code = -1;
        const QString said = RunTool("xdotool", arguments, Desktop->Environment(), &code);
        EXPECT_EQ(code, 0) << qPrintable(said);
    }
};

// At 200 % on 1920 x 1080 the designed window is larger than the screen: it takes the room the
// frame leaves, title bar on the screen; a place stored with its title bar above the screen is
// not taken again at 100 %, a good one is.
TEST_F(EndToEndOpenbox, TheMainWindowKeepsItsTitleBarOnTheScreen)
{
    const QRect workArea(0, 0, 1920, 1080 - 28);
    const auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        TFramed window;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                window = MainWindow();
                // The window manager frames it a moment after it maps; the program then
                // places it by that frame.
                return window.Outer.isValid() && workArea.contains(window.Outer);
            },
            15000))
            << qPrintable(window.Description) << "\n"
            << qPrintable(Desktop->DescribeWindows());
        EXPECT_LE(window.Minimum.width(), workArea.width()) << qPrintable(window.Description);
        EXPECT_LE(window.Minimum.height() + 20, workArea.height())
            << "room for the title bar: " << qPrintable(window.Description);
        return window;
    };
    StartFirst({"--window"}, "2");
    const TFramed large = check("first start at 200 %");
    EXPECT_GE(large.Outer.width(), 1900) << "as large as the screen allows";
    EndFirst();
    if (HasFailure())
        return;

    // What the run at 200 % left, at 100 %: the same place.
    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    const QPoint stored(document.ReadInteger("Left", -1), document.ReadInteger("Top", -1));
    StartFirst({"--window"});
    EXPECT_EQ(check("at 100 %").Outer.topLeft(), stored);
    EndFirst();

    // A place whose title bar lies above the screen, as older runs stored it.
    ASSERT_TRUE(SaveHourvaneData(*GetHourvane(), DataFile, false, [](TTreeFilerNode& d) {
        d.WriteInteger("Left", 0);
        d.WriteInteger("Top", -20);
        d.WriteInteger("Width", 1920);
        d.WriteInteger("Height", 1052);
    }));
    DestroyHourvane();
    StartFirst({"--window"});
    EXPECT_GE(check("stored above the screen").Outer.top(), 0);
    EndFirst();
}

// Pressed on its header, moved and released, the popup goes with the pointer, also from the
// corner it was placed in, and stays there when a timer starts from one of its tiles.
TEST_F(EndToEndOpenbox, ThePopupFollowsADragOfItsHeader)
{
    StartFirst();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Desktop->IconInTray(); }, 30000));
    int code = -1;
    RunTool(Program, {}, Desktop->Environment(), &code);
    ASSERT_EQ(code, 0);
    TDesktop::TWindow popup;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (popup = Desktop->Popup()).Frame.isValid(); }, 15000))
        << qPrintable(Desktop->DescribeWindows());
    // Settled in its corner first.
    QTest::qWait(1500);
    popup = Desktop->Popup();
    const QRect before = popup.Frame;
    const QPoint grip = before.topLeft() + QPoint(before.width() / 2, 15);
    const QPoint by(-400, -300);
    Xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())});
    Xdotool({"mousedown", "1"});
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = grip + by * step / 4;
        Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(100);
    }
    Xdotool({"mouseup", "1"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return (popup = Desktop->Popup()).Frame.topLeft() == before.topLeft() + by; }, 5000))
        << "from " << before.x() << "," << before.y() << " to " << popup.Frame.x() << ","
        << popup.Frame.y();

    // The first tile's start zone: its timer starts and the popup is laid out anew.
    const QPoint start = popup.Frame.topLeft() + QPoint(10, 48 + 13);
    Xdotool({"mousemove", QString::number(start.x()), QString::number(start.y()), "click", "1"});
    QTest::qWait(1500);
    popup = Desktop->Popup();
    EXPECT_EQ(popup.Frame.topLeft(), before.topLeft() + by) << qPrintable(popup.Describe());
    EndFirst();
}

} // namespace
