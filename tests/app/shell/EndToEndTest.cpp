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
#include "EndToEndSupport.h"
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

using hvtest::Available;
using hvtest::InstallInto;
using hvtest::RunTool;
using hvtest::TDesktop;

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
    // The program gives a silent instance ten seconds; half of that tells a wait from giving up
    // at once with room for a loaded machine (one such run ended at 8.6 s).
    EXPECT_GE(waited.elapsed(), 5000);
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
        bool Maximized = false;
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
            const QString state = window.Property("_NET_WM_STATE");
            return {window.Frame.marginsAdded(frame),
                    QSize(minimum.captured(1).toInt(), minimum.captured(2).toInt()),
                    window.Describe() + " frame " + window.Property("_NET_FRAME_EXTENTS") +
                        " state " + state,
                    state.contains("_NET_WM_STATE_MAXIMIZED_VERT") &&
                        state.contains("_NET_WM_STATE_MAXIMIZED_HORZ")};
        }
        return {};
    }
    void Xdotool(const QStringList& arguments) const
    {
        int code = -1;
        const QString said = RunTool("xdotool", arguments, Desktop->Environment(), &code);
        EXPECT_EQ(code, 0) << qPrintable(said);
    }
    void ClickAt(const QPoint& at, int count = 1) const
    {
        Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "--repeat",
                 QString::number(count), "--delay", "80", "1"});
    }
    // The main window once it is mapped and framed on the work area (and maximised, if asked).
    TFramed WaitForMainWindow(bool maximized = false) const
    {
        const QRect workArea(0, 0, 1920, 1080 - 28);
        TFramed window;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                window = MainWindow();
                return window.Outer.isValid() && workArea.contains(window.Outer) &&
                       (!maximized || window.Maximized);
            },
            15000))
            << qPrintable(window.Description) << "\n"
            << qPrintable(Desktop->DescribeWindows());
        return window;
    }
    // The popup as a later start shows it, settled in its place.
    TDesktop::TWindow ShowPopup() const
    {
        int code = -1;
        RunTool(Program, {}, Desktop->Environment(), &code);
        EXPECT_EQ(code, 0);
        TDesktop::TWindow popup;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return (popup = Desktop->Popup()).Frame.isValid(); }, 15000))
            << qPrintable(Desktop->DescribeWindows());
        QTest::qWait(1500);
        return Desktop->Popup();
    }
    bool PopupGoes() const
    {
        return QTest::qWaitFor([&] { return !Desktop->Popup().Frame.isValid(); }, 5000);
    }
};

// The popup shown from the tray over the window the user works in (at 200 % the window fills
// the screen; at 100 % it is maximised) hides at the first click or key in that window, though
// the focus stays where it was. The window closed maximised opens maximised again, from the
// tray and at the next start.
TEST_F(EndToEndOpenbox, ThePopupGivesWayInAFullWindowWhichReopensMaximised)
{
    {
        SCOPED_TRACE("200 %: a click in the window");
        StartFirst({"--window"}, "2");
        const TFramed window = WaitForMainWindow();
        const TDesktop::TWindow popup = ShowPopup();
        ASSERT_TRUE(popup.Frame.intersects(window.Outer)) << qPrintable(popup.Describe());
        // In the project list, away from the tour's balloon that points at the popup.
        ClickAt(QPoint(window.Outer.left() + 100, window.Outer.center().y()));
        EXPECT_TRUE(PopupGoes()) << qPrintable(Desktop->DescribeWindows());
        EndFirst();
    }
    if (HasFailure())
        return;
    {
        SCOPED_TRACE("100 %: maximised by its title bar, a key in the window");
        StartFirst({"--window"});
        const TFramed normal = WaitForMainWindow();
        ClickAt(normal.Outer.topLeft() + QPoint(normal.Outer.width() / 2, 8), 2);
        const TFramed window = WaitForMainWindow(true);
        const TDesktop::TWindow popup = ShowPopup();
        ASSERT_TRUE(popup.Frame.intersects(window.Outer)) << qPrintable(popup.Describe());
        Xdotool({"key", "Down"});
        EXPECT_TRUE(PopupGoes()) << qPrintable(Desktop->DescribeWindows());

        SCOPED_TRACE("closed maximised, shown from a later start");
        Xdotool({"key", "alt+F4"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Desktop->MainWindowMapped(); }, 5000));
        int code = -1;
        RunTool(Program, {"--window"}, Desktop->Environment(), &code);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(WaitForMainWindow(true).Maximized);
        Xdotool({"key", "alt+F4"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Desktop->MainWindowMapped(); }, 5000));
        EndFirst();
    }
    SCOPED_TRACE("the next start");
    StartFirst({"--window"});
    EXPECT_TRUE(WaitForMainWindow(true).Maximized);
    EndFirst();
}

// At 200 % on 1920 x 1080 the designed window is larger than the screen: it takes the room the
// frame leaves, title bar on the screen; a place stored with its title bar above the screen is
// not taken again at 100 %, a good one is, where it stood at 200 %.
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

    // What the run at 200 % left, at 100 %: the same place on the screen, not the same
    // numbers (which would put a window that filled the screen into its top-left corner).
    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    const QPoint stored(document.ReadInteger("Left", -1), document.ReadInteger("Top", -1));
    StartFirst({"--window"});
    const TFramed back = check("at 100 %");
    EXPECT_EQ(back.Outer.topLeft(), stored);
    // The window covers the same screen, within what the frames make of it: a start on a loaded
    // machine may keep the size it was given by the frame assumed before the window manager
    // drew one (36 pixels of title bar and borders where openbox draws 13, twice that at
    // 200 %). A place read at the same numbers would stand in the top-left quarter, hundreds
    // of pixels off.
    const std::pair<int, int> edges[] = {{back.Outer.left(), large.Outer.left()},
                                         {back.Outer.top(), large.Outer.top()},
                                         {back.Outer.right(), large.Outer.right()},
                                         {back.Outer.bottom(), large.Outer.bottom()}};
    for (const auto& [at100, at200] : edges)
        EXPECT_LE(std::abs(at100 - at200), 48)
            << qPrintable(back.Description) << " after " << qPrintable(large.Description);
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

// Shown from the tray over the window the user works in (maximised: no room to step aside),
// the popup does not take the focus; pressed where a press does nothing by itself, it takes
// the keys, so that Space reaches the pressed tile and starts its timer instead of going to
// the window under it, which would hide the popup. On X11 the press alone activates a window
// that accepts the focus (the window manager's click and Qt's own request both do), so this
// holds as long as the popup stays such a window.
TEST_F(EndToEndOpenbox, KeysTypedAfterAPressInThePopupGoToThePopup)
{
    StartFirst({"--window"});
    const TFramed normal = WaitForMainWindow();
    ClickAt(normal.Outer.topLeft() + QPoint(normal.Outer.width() / 2, 8), 2);
    const TFramed window = WaitForMainWindow(true);
    const auto activeWindow = [&] {
        return RunTool("xprop", {"-root", "_NET_ACTIVE_WINDOW"}, Desktop->Environment())
            .section(' ', -1)
            .trimmed();
    };
    const QString mainId = activeWindow();
    TDesktop::TWindow popup = ShowPopup();
    ASSERT_TRUE(popup.Frame.intersects(window.Outer)) << qPrintable(popup.Describe());
    ASSERT_NE(activeWindow(), popup.Id) << "the popup shows without the focus";
    EXPECT_EQ(activeWindow(), mainId);

    // The first tile, between its start zone and its menu zone.
    const QPoint middle = popup.Frame.topLeft() + QPoint(popup.Frame.width() / 2, 48 + 13);
    ClickAt(middle);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == popup.Id; }, 5000))
        << "active: " << qPrintable(activeWindow()) << "\n"
        << qPrintable(Desktop->DescribeWindows());
    Xdotool({"key", "space"});
    QTest::qWait(1500);
    popup = Desktop->Popup();
    EXPECT_TRUE(popup.Frame.isValid()) << qPrintable(Desktop->DescribeWindows());
    EndFirst();

    TTreeFilerNode document;
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    ASSERT_NE(GetHourvane()->SleepActivity(), nullptr) << "a timer runs";
    EXPECT_EQ(GetHourvane()->SleepActivity()->Project()->Name(), "Website redesign")
        << "Space started the pressed tile's timer";
}

} // namespace
