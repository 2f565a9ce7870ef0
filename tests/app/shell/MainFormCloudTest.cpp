// The main window's side of the cloud: the cloud glyph and the status line, the balloons of
// errors and of the service's messages, the completion of synchronisations and the periodic
// rule, on a real header and tray (recording icon) with the window's answers handed in.

#include "app/shell/MainFormCloud.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/Indicator.h"
#include "app/tray/MainFormTray.h"
#include "app/tray/TrayIcon.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneREST.h"
#include "cloud/JSON.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The cloud the model calls synchronously: records each call and runs what the test asks
// meanwhile (as the wait of a real call runs other items' after-steps).
struct TCloudCalls
{
    std::vector<std::pair<std::vector<int32_t>, THourvaneSyncMode>> Synchronized;
    std::function<void()> During;
};

class TRecordingCloud final : public THourvaneNullCloud
{
public:
    explicit TRecordingCloud(TCloudCalls& calls) : fCalls(calls) {}
    int32_t Synchronize(const std::vector<THourvaneProject*>& projects,
                        THourvaneSyncMode mode) override
    {
        std::vector<int32_t> ids;
        for (const THourvaneProject* project : projects)
            ids.push_back(project->dbID());
        fCalls.Synchronized.emplace_back(ids, mode);
        if (fCalls.During)
            fCalls.During();
        return 0;
    }

private:
    TCloudCalls& fCalls;
};

struct TQueued
{
    std::vector<int32_t> Projects;
    THourvaneSyncMode Mode;
    std::function<void(int32_t)> Done;
};

class MainFormCloud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        Root->SetCloudConnectionMode(cmConnected);
        Root->SetMinimumSyncInterval(1);
        SetHourvaneCloudFactory([this] { return std::make_unique<TRecordingCloud>(Calls); });
        TMessageBox::SetNextAnswers({});
        Header = std::make_unique<THourvaneHeader>();
        auto icon = std::make_unique<TRecordingTrayIcon>();
        Icon = icon.get();
        Tray = std::make_unique<THourvaneTray>(*Root, std::move(icon));
        tmCloud.setInterval(10000);
        tmMessages.setInterval(150);
        MakeCloud();
    }
    // The cloud side with the window's answers of the fixture (the window made anew).
    void MakeCloud()
    {
        Cloud.reset();
        TMainFormCloudHost host;
        host.SelectedProject = [this] { return Selected; };
        host.EditorOpen = [this] { return Editing; };
        host.LastEditTick = [this] { return LastEdit; };
        host.IdleMs = [this] { return Idle; };
        host.UserLooking = [this] { return Looking; };
        host.ChangePassword = [this](const QString&) { return NewPassword; };
        host.QueueCount = [this] { return int(Queued.size()); };
        host.QueueSync = [this](const std::vector<THourvaneProject*>& projects,
                                THourvaneSyncMode mode, std::function<void(int32_t)> done) {
            std::vector<int32_t> ids;
            for (const THourvaneProject* project : projects)
                ids.push_back(project->dbID());
            Queued.push_back({ids, mode, std::move(done)});
        };
        host.tmCloud = &tmCloud;
        host.tmCheckCloudMessages = &tmMessages;
        Cloud = std::make_unique<TMainFormCloud>(*Root, *Header, *Tray, std::move(host));
        // What the window does with the cloud side's signals.
        QObject::connect(Cloud.get(), &TMainFormCloud::ProjectPageStale, [this] { ++PageRefills; });
        QObject::connect(Cloud.get(), &TMainFormCloud::UsersChanged, [this] {
            if (UsersInFront)
                ++UsersShown;
        });
        QObject::connect(Cloud.get(), &TMainFormCloud::UsersPageRequested,
                         [this] { ++UsersOpened; });
    }
    // The cloud side queueing its synchronisations on the program's own worker threads, for the
    // tests against the test cloud.
    void MakeCloudOnTheWorkers()
    {
        Cloud.reset();
        TMainFormCloudHost host;
        host.SelectedProject = [this] { return Selected; };
        host.IdleMs = [] { return 1000u; };
        host.UserLooking = [] { return true; };
        host.tmCloud = &tmCloud;
        host.tmCheckCloudMessages = &tmMessages;
        Cloud = std::make_unique<TMainFormCloud>(*Root, *Header, *Tray, std::move(host));
    }
    // Runs the results of the worker threads until the synchronisation ends (15 s at most).
    bool SettleSync()
    {
        for (int waited = 0; waited < 15000 && Cloud->Syncing(); waited += 10) {
            WorkerThreads().ProcessMainThreadQueue();
            QApplication::processEvents();
            QThread::msleep(10);
        }
        return !Cloud->Syncing();
    }
    void TearDown() override
    {
        Cloud.reset();
        Tray.reset();
        Header.reset();
        CloudAccount() = THourvaneCloudAccount();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
        SetClock(nullptr);
    }

    THourvaneProject* AddCloudProject(const QString& name, int32_t id)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetUniqueName(name);
        project->SetdbID(id);
        return project;
    }
    THourvaneActivity* AddActivity(THourvaneProject& project, THourvaneActivityModified state)
    {
        THourvaneActivity* activity = project.Activities().Add(true);
        activity->SetStartTime(Clock.Now() - 0.1);
        activity->SetEndTime(Clock.Now() - 0.05);
        activity->SetdbID(state == msPending ? 0 : 900 + project.Activities().Count());
        activity->SetModifiedState(state);
        return activity;
    }
    // The balloons shown so far.
    const std::vector<TRecordingTrayIcon::TMessage>& Balloons() const { return Icon->Messages(); }
    QString Line() const { return Cloud->StatusLine()->lbCloudStatus->text(); }
    QColor LineColor() const
    {
        return Cloud->StatusLine()->lbCloudStatus->palette().color(QPalette::WindowText);
    }
    QString Glyph() const { return Cloud->StatusLine()->lbStatus->text(); }
    QColor GlyphLabelColor() const
    {
        return Cloud->StatusLine()->lbStatus->palette().color(QPalette::WindowText);
    }
    // Ticks of the cloud timers: both advance the one count.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            Cloud->tmCloudTimer();
    }

    TFakeClock Clock{EncodeDate(2026, 3, 4) + 0.5};
    THourvane* Root = nullptr;
    TCloudCalls Calls;
    std::unique_ptr<THourvaneHeader> Header;
    TRecordingTrayIcon* Icon = nullptr;
    std::unique_ptr<THourvaneTray> Tray;
    QTimer tmCloud;
    QTimer tmMessages;
    std::unique_ptr<TMainFormCloud> Cloud;
    THourvaneProject* Selected = nullptr;
    int PageRefills = 0;
    bool Editing = false;
    uint64_t LastEdit = 0;
    uint32_t Idle = 1000;
    bool Looking = true;
    bool UsersInFront = false;
    int UsersShown = 0;
    int UsersOpened = 0;
    QString NewPassword;
    std::vector<TQueued> Queued;
};

QColor Q(TColor color)
{
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

} // namespace

// Connection failures mark the connection unavailable on the fourth report in a row; any
// other code is told once per change of code.
TEST_F(MainFormCloud, ShowCloudErrorCountsFailuresAndTellsEachNewCodeOnce)
{
    const struct
    {
        const char* Name;
        std::vector<int32_t> Codes;
        // The report (1-based) that turned the glyph silver; 0: none did.
        size_t SilverAt;
        size_t Balloons;
    } rows[] = {
        {"four connection failures", {-3, -3, -3, -3}, 4, 0},
        {"a time-out counts alike", {-5, -3, -5, -3}, 4, 0},
        {"a success between restarts the count", {-3, -3, 0, -3, -3, -3, -3}, 7, 0},
        {"the same code twice", {-109, -109}, 0, 1},
        {"a success between tells it again", {-109, 0, -109}, 0, 2},
        {"another code", {-109, -110, -110}, 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Cloud = nullptr;
        const size_t before = Balloons().size();
        Cloud = std::make_unique<TMainFormCloud>(*Root, *Header, *Tray, TMainFormCloudHost{});
        size_t silverAt = 0;
        for (size_t i = 0; i < row.Codes.size(); ++i) {
            Cloud->ShowCloudError(row.Codes[i], QString());
            if (Cloud->GlyphColor() == TMainFormCloud::GlyphUnavailable && silverAt == 0)
                silverAt = i + 1;
        }
        EXPECT_EQ(silverAt, row.SilverAt);
        EXPECT_EQ(Balloons().size() - before, row.Balloons);
        if (row.SilverAt != 0) {
            EXPECT_EQ(Header->btnCloud->toolTip(),
                      QStringLiteral("Hourvane Cloud connection unavailable"));
            EXPECT_EQ(Cloud->LastCloudErrorCode(), 0) << "a connection failure is not kept";
            // The next success takes the mark away.
            Cloud->ShowCloudError(0, QString());
            EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
            EXPECT_EQ(Header->btnCloud->toolTip(), QStringLiteral("Connection to Hourvane Cloud"));
        }
    }
    const TRecordingTrayIcon::TMessage& last = Balloons().back();
    EXPECT_EQ(last.Title, QStringLiteral("Hourvane"));
    EXPECT_EQ(last.Text, THourvaneCloudService::CodeStr(-110));
    EXPECT_EQ(last.Flags, bfInfo);
    EXPECT_EQ(Tray->Tag(), bkCloudError);
}

TEST_F(MainFormCloud, StatusLineTextsAndColours)
{
    THourvaneProject* local = Root->Projects().Add();
    local->SetUniqueName(QStringLiteral("Local"));
    THourvaneProject* alpha = AddCloudProject(QStringLiteral("Alpha"), 5);
    Root->SetCloudPerformance(QStringLiteral("1.2 kB in 40 ms"));
    const int64_t stamp = DateTimeToCloudTime(EncodeDate(2026, 3, 2) + 0.25);
    const QString day =
        DateTimeToStr(QStringLiteral("datetime"), CloudTimeToDateTime(stamp), false);
    const struct
    {
        const char* Name;
        std::function<void()> Set;
        // Empty: the line hides.
        QString Text;
        char16_t GlyphChar;
        TColor Line;
        TColor GlyphColour;
    } rows[] = {
        {"no project", [&] { Selected = nullptr; }, {}, 0, 0, 0},
        {"a local project", [&] { Selected = local; }, {}, 0, 0, 0},
        {"not yet synchronised", [&] { Selected = alpha; },
         QStringLiteral("Not yet synchronized (last sync: never) - 1.2 kB in 40 ms"), u'\xF0C2',
         TMainFormCloud::StatusGrey, TMainFormCloud::StatusGrey},
        {"up to date",
         [&] {
             alpha->SetLastError(0);
             alpha->SetLastSyncInfo(QStringLiteral("3 records"));
             alpha->SetLastSyncTime(int32_t(stamp));
         },
         QStringLiteral("Project is up to date. 3 records (last sync: %1) - 1.2 kB in 40 ms")
             .arg(day),
         u'\xF00C', TMainFormCloud::StatusGreen, TMainFormCloud::StatusGrey},
        {"one change waiting",
         [&] {
             THourvaneActivity* edited = AddActivity(*alpha, msUnchanged);
             edited->SetModified();
             alpha->SetLastError(0);
             alpha->SetLastSyncInfo(QStringLiteral("3 records"));
         },
         QStringLiteral("1 change waiting to be sent (last sync: %1) - 1.2 kB in 40 ms").arg(day),
         u'\xF0C2', TMainFormCloud::StatusGrey, TMainFormCloud::StatusGrey},
        {"two waiting, one of them new", [&] { AddActivity(*alpha, msPending); },
         QStringLiteral("2 changes waiting to be sent (last sync: %1) - 1.2 kB in 40 ms").arg(day),
         u'\xF0C2', TMainFormCloud::StatusGrey, TMainFormCloud::StatusGrey},
        {"a project error", [&] { alpha->SetLastError(-110); },
         QStringLiteral("Project: ") + THourvaneCloudService::CodeStr(-110) +
             QStringLiteral(" - 2 changes waiting to be sent - 1.2 kB in 40 ms"),
         u'\xF071', TMainFormCloud::StatusRed, TMainFormCloud::StatusRed},
        {"a connection error first", [&] { Cloud->ShowCloudError(-109, QString()); },
         QStringLiteral("Connection: ") + THourvaneCloudService::CodeStr(-109) +
             QStringLiteral(" - 2 changes waiting to be sent - 1.2 kB in 40 ms"),
         u'\xF071', TMainFormCloud::StatusRed, TMainFormCloud::StatusRed},
        {"no cloud access", [&] { Root->SetCloudConnectionMode(cmDisconnected); },
         QStringLiteral("No cloud access..."), u'\xF071', TMainFormCloud::StatusGrey,
         TMainFormCloud::StatusGrey},
    };
    TCloudStatusLine* line = Cloud->StatusLine();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Set();
        Cloud->UpdateCloudStatus();
        EXPECT_EQ(line->isVisibleTo(nullptr) && line->lbCloudStatus->isVisibleTo(line),
                  !row.Text.isEmpty());
        if (row.Text.isEmpty())
            continue;
        EXPECT_EQ(Line(), row.Text);
        EXPECT_EQ(Glyph(), QString(QChar(row.GlyphChar)));
        EXPECT_EQ(LineColor(), Q(row.Line));
        EXPECT_EQ(GlyphLabelColor(), Q(row.GlyphColour));
        EXPECT_TRUE(line->lbStatus->isVisibleTo(line));
    }
}

// The start-up synchronisation's result: only a refused account disconnects; no network or a
// server fault keeps the mode, so the periodic synchronisation tries again.
TEST_F(MainFormCloud, StartupResultsKeepTheConnectionUnlessTheAccountIsRefused)
{
    AddCloudProject(QStringLiteral("Alpha"), 5);
    const struct
    {
        const char* Name;
        int32_t Response;
        int32_t AccountStatus;
        QString NewPassword;
        THourvaneConnectionMode Mode;
        TColor Glyph;
        bool Ready;
        int Balloons;
    } rows[] = {
        {"success", 0, 0, {}, cmConnected, TMainFormCloud::GlyphConnected, true, 0},
        {"no answer", -1, 0, {}, cmConnected, TMainFormCloud::GlyphError, false, 1},
        {"maintenance", -108, 0, {}, cmConnected, TMainFormCloud::GlyphError, false, 1},
        {"wrong password",
         -102,
         0,
         {},
         cmDisconnectedByError,
         TMainFormCloud::GlyphError,
         false,
         1},
        {"unknown account",
         -103,
         0,
         {},
         cmDisconnectedByError,
         TMainFormCloud::GlyphError,
         false,
         1},
        {"password change cancelled",
         0,
         2,
         {},
         cmDisconnectedByError,
         TMainFormCloud::GlyphError,
         false,
         0},
        {"password changed", 0, 2, QStringLiteral("new-pw-2026"), cmConnected,
         TMainFormCloud::GlyphConnected, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Root->SetCloudConnectionMode(cmConnected);
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        CloudAccount().Status = row.AccountStatus;
        NewPassword = row.NewPassword;
        Queued.clear();
        const size_t before = Balloons().size();
        MakeCloud();
        Cloud->Startup();
        ASSERT_EQ(Queued.size(), 1u);
        EXPECT_EQ(Queued[0].Mode, smChanges);
        EXPECT_TRUE(Queued[0].Projects.empty()) << "every cloud project";
        EXPECT_TRUE(Cloud->Syncing());
        Queued[0].Done(row.Response);
        EXPECT_EQ(Root->CloudConnectionMode(), row.Mode);
        EXPECT_EQ(Cloud->GlyphColor(), row.Glyph);
        EXPECT_FALSE(Cloud->Syncing());
        EXPECT_EQ(Cloud->CloudReady(), row.Ready);
        EXPECT_EQ(int(Balloons().size() - before), row.Balloons);
        EXPECT_EQ(tmMessages.isActive(), row.Ready) << "messages show after a success";
        tmMessages.stop();
        if (!row.NewPassword.isEmpty()) {
            EXPECT_EQ(Root->CloudPassword(), row.NewPassword);
        }
    }
    // An error the model reports while connected: red, and still connected.
    Root->SetCloudConnectionMode(cmConnected);
    Cloud->ShowCloudError(0, QString());
    Cloud->CloudErrorRaised(-1, THourvaneCloudService::CodeStr(-1));
    EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphError);
    EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
    // The periodic synchronisation's result: a failure keeps the mode and the timer runs on.
    CloudAccount().Status = 0;
    Queued.clear();
    Tick(6);
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_FALSE(tmCloud.isActive()) << "off while the item waits";
    Queued[0].Done(-1);
    EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
    EXPECT_TRUE(tmCloud.isActive());
    Queued.clear();
    Tick(6);
    ASSERT_EQ(Queued.size(), 1u) << "the next round tries again";
    Queued[0].Done(-102);
    EXPECT_EQ(Root->CloudConnectionMode(), cmDisconnectedByError);
}

// The service's messages: a shared project comes in and is fetched in a background round (the
// window's thread never calls the service), a withdrawn one goes unless it holds what the cloud
// never saw, and the users page follows its changes.
TEST_F(MainFormCloud, MessagesOfSharedAndWithdrawnProjects)
{
    THourvaneProject* invoiced = AddCloudProject(QStringLiteral("Invoiced"), 11);
    THourvaneActivity* billed = AddActivity(*invoiced, msUnchanged);
    billed->SetInvoiceNumber(Root->Invoices().AddNew(QStringLiteral("D-1"))->Number());
    THourvaneProject* unsent = AddCloudProject(QStringLiteral("Unsent"), 12);
    AddActivity(*unsent, msUnchanged);
    AddActivity(*unsent, msPending);
    THourvaneProject* running = AddCloudProject(QStringLiteral("Running"), 13);
    THourvaneActivity* timer = AddActivity(*running, msUnchanged);
    timer->SetEndTime(0);
    Root->SetActiveActivity(timer);
    THourvaneProject* plain = AddCloudProject(QStringLiteral("Plain"), 14);
    AddActivity(*plain, msUnchanged);
    AddCloudProject(QStringLiteral("Shared before"), 20);

    const auto project = [&](const QString& name) -> THourvaneProject* {
        for (THourvaneProject* p : Root->Projects())
            if (p->Name() == name)
                return p;
        return nullptr;
    };
    const auto withId = [&](int32_t id) {
        int count = 0;
        for (const THourvaneProject* p : Root->Projects())
            count += p->dbID() == id ? 1 : 0;
        return count;
    };
    UsersInFront = true;
    const QStringList texts = {QStringLiteral("Project Gamma was shared with you"),
                               QStringLiteral("Project Beta shared again"),
                               QStringLiteral("Invoiced was withdrawn"),
                               QStringLiteral("Unsent was withdrawn"),
                               QStringLiteral("Running was withdrawn"),
                               QStringLiteral("Plain was withdrawn"),
                               QStringLiteral("Users changed")};
    const int32_t kinds[] = {1, 1, 3, 3, 3, 3, 10};
    const int32_t ids[] = {30, 20, 11, 12, 13, 14, 0};
    for (int i = 0; i < texts.size(); ++i)
        Root->CloudMessages().Add(kinds[i], ids[i], Clock.Now(), texts[i]);
    const size_t before = Balloons().size();
    Cloud->ProcessCloudMessages();

    // Kind 1: a new project queued to come in full, none for one already here.
    EXPECT_TRUE(Calls.Synchronized.empty());
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0].Projects, std::vector<int32_t>{30});
    EXPECT_EQ(Queued[0].Mode, smFull);
    EXPECT_TRUE(Cloud->Syncing());
    EXPECT_EQ(withId(30), 1);
    EXPECT_EQ(withId(20), 1);
    // Kind 3: invoice items keep the project, with the note.
    const QString note = QStringLiteral(
        "Project has draft invoices attached, so this project is not removed. Please manually "
        "remove project or make available offline");
    ASSERT_NE(project(QStringLiteral("Invoiced")), nullptr);
    EXPECT_EQ(project(QStringLiteral("Invoiced"))->LastSyncInfo(), note);
    // Unsent work and the running timer stay as offline copies, the timer running on.
    THourvaneProject* unsentCopy = project(QStringLiteral("Unsent (offline copy)"));
    ASSERT_NE(unsentCopy, nullptr);
    EXPECT_EQ(unsentCopy->dbID(), 0);
    EXPECT_EQ(unsentCopy->Activities().Count(), 2);
    THourvaneProject* runningCopy = project(QStringLiteral("Running (offline copy)"));
    ASSERT_NE(runningCopy, nullptr);
    EXPECT_EQ(Root->ActiveActivity(), timer);
    EXPECT_EQ(timer->Project(), runningCopy);
    // Nothing unsent: removed.
    EXPECT_EQ(project(QStringLiteral("Plain")), nullptr);
    EXPECT_EQ(withId(14), 0);
    // Kind 10 with the users page in front.
    EXPECT_EQ(UsersShown, 1);

    // One balloon per message, the note on the withdrawn one and on every later one.
    ASSERT_EQ(Balloons().size() - before, size_t(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        const TRecordingTrayIcon::TMessage& balloon = Balloons()[before + size_t(i)];
        SCOPED_TRACE(texts[i].toStdString());
        EXPECT_TRUE(balloon.Text.startsWith(texts[i]));
        EXPECT_EQ(balloon.Text.endsWith(note), i >= 2);
        EXPECT_EQ(balloon.Title, QStringLiteral("Hourvane Cloud message"));
        EXPECT_EQ(balloon.TimeOutMs, 15000);
    }
    EXPECT_TRUE(Balloons()[before + 3].Text.contains(QStringLiteral("Unsent (offline copy)")));
    EXPECT_TRUE(Balloons()[before + 4].Text.contains(QStringLiteral("Running (offline copy)")));
    EXPECT_EQ(Tray->Tag(), bkCloudMessage);

    // The fetch's reply brings another message, taken at the next round.
    Root->CloudMessages().Add(11, 0, Clock.Now(), QStringLiteral("Groups changed"));
    tmMessages.stop();
    Queued[0].Done(0);
    EXPECT_FALSE(Cloud->Syncing());
    ASSERT_EQ(Root->CloudMessages().Count(), 1);
    EXPECT_TRUE(tmMessages.isActive());
    for (int i = 0; i < 3; ++i)
        Cloud->tmCheckCloudMessagesTimer();
    EXPECT_FALSE(tmMessages.isActive());
    EXPECT_EQ(Root->CloudMessages().Count(), 0);
    EXPECT_TRUE(Balloons().back().Text.startsWith(QStringLiteral("Groups changed")));
    EXPECT_EQ(UsersShown, 2);

    // The users page elsewhere: nothing to show again.
    UsersInFront = false;
    Root->CloudMessages().Add(10, 0, Clock.Now(), QStringLiteral("Users changed"));
    Cloud->ProcessCloudMessages();
    EXPECT_EQ(UsersShown, 2);
}

// The periodic rule: the one count of both timers, an absent user, an open editor, a fresh
// edit and a waiting item each hold the synchronisation back; the reminders when not connected.
TEST_F(MainFormCloud, PeriodicRuleOnAFakeClock)
{
    AddCloudProject(QStringLiteral("Alpha"), 5);
    Tick(5);
    EXPECT_TRUE(Queued.empty()) << "six ticks at the interval 1";
    const struct
    {
        const char* Name;
        std::function<void()> Hold;
        std::function<void()> Release;
    } rows[] = {
        {"the user away 15 minutes", [&] { Idle = 900000; }, [&] { Idle = 2000; }},
        {"a cell editor open", [&] { Editing = true; }, [&] { Editing = false; }},
        {"an edit 5 s ago", [&] { LastEdit = GetTickCount64() - 5000; },
         [&] { Clock.AdvanceSeconds(6); }},
        {"the connection off", [&] { Root->SetCloudConnectionMode(cmDisconnectedByError); },
         [&] { Root->SetCloudConnectionMode(cmConnected); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Queued.clear();
        tmCloud.setProperty("Tag", 5);
        row.Hold();
        Tick(3);
        EXPECT_TRUE(Queued.empty());
        row.Release();
        Tick();
        ASSERT_EQ(Queued.size(), 1u);
        EXPECT_EQ(Queued[0].Mode, smChanges);
        EXPECT_EQ(tmCloud.property("Tag").toInt(), 0);
        // While it waits the 60 s timer counts on, but queues no second item.
        Tick(12);
        EXPECT_EQ(Queued.size(), 1u);
        Queued[0].Done(0);
        EXPECT_TRUE(tmCloud.isActive());
        Tick();
        EXPECT_EQ(Queued.size(), 2u) << "the count reached meanwhile";
        Queued[1].Done(0);
    }

    // The double click on the line: now, when the rest allows.
    Queued.clear();
    tmCloud.setProperty("Tag", 0);
    Cloud->SynchroniseNow();
    ASSERT_EQ(Queued.size(), 1u);
    Queued[0].Done(0);

    // Not connected: a reminder a day after the last connected tick, then once a day while
    // someone looks; after an error every two hours.
    Queued.clear();
    Root->SetCloudConnectionMode(cmDisconnected);
    tmCloud.setProperty("Tag", 0);
    const size_t before = Balloons().size();
    Tick();
    EXPECT_EQ(Balloons().size(), before);
    Clock.AdvanceSeconds(86400 + 60);
    Tick();
    ASSERT_EQ(Balloons().size(), before + 1);
    EXPECT_EQ(Balloons().back().Title, QStringLiteral("Hourvane Cloud"));
    EXPECT_EQ(Tray->Tag(), bkNotConnected);
    Clock.AdvanceSeconds(2 * 86400);
    Looking = false;
    Tick();
    EXPECT_EQ(Balloons().size(), before + 1) << "nobody looking";
    Looking = true;
    Tick();
    EXPECT_EQ(Balloons().size(), before + 2);
    Root->SetCloudConnectionMode(cmDisconnectedByError);
    Tick();
    EXPECT_EQ(Balloons().size(), before + 2);
    Clock.AdvanceSeconds(2 * 3600 + 60);
    Tick();
    ASSERT_EQ(Balloons().size(), before + 3);
    EXPECT_EQ(Balloons().back().Flags, bfWarning);
    EXPECT_TRUE(Queued.empty());
}

// The cloud button shows only with a menu to open; the status glyph synchronises the selected
// project alone and the full refresh asks first.
TEST_F(MainFormCloud, CommandsAndTheCloudButton)
{
    EXPECT_FALSE(Header->btnCloud->isVisibleTo(Header.get())) << "no menu, no button";
    int opened = 0;
    Cloud->SetCloudMenu([&](QWidget* anchor) {
        EXPECT_EQ(anchor, Header->btnCloud);
        ++opened;
    });
    EXPECT_TRUE(Header->btnCloud->isVisibleTo(Header.get()));
    // The button drops the menu over the page shown; a balloon's click brings the window to
    // its project page first.
    int windowAsked = 0;
    QObject::connect(Cloud.get(), &TMainFormCloud::CloudMenuRequested, [&] { ++windowAsked; });
    Q_EMIT Header->CloudClicked();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(windowAsked, 0);
    Tray->BalloonHint(QStringLiteral("x"), QStringLiteral("y"), bfInfo, 100, bkNotConnected);
    Tray->BalloonClicked();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(windowAsked, 1);

    THourvaneProject* alpha = AddCloudProject(QStringLiteral("Alpha"), 5);
    AddCloudProject(QStringLiteral("Beta"), 6);
    Selected = alpha;
    Cloud->SynchroniseSelected();
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0].Projects, std::vector<int32_t>{5});
    EXPECT_EQ(Queued[0].Mode, smFull);
    EXPECT_EQ(Line(), QStringLiteral("Synchronizing"));
    EXPECT_TRUE(Cloud->StatusLine()->idSyncing->isVisibleTo(Cloud->StatusLine()));
    Queued[0].Done(0);
    EXPECT_FALSE(Cloud->Syncing());
    EXPECT_FALSE(Cloud->StatusLine()->idSyncing->isVisibleTo(Cloud->StatusLine()));
    EXPECT_EQ(PageRefills, 1);

    // The full refresh: No does nothing, Yes shows the progress over the cloud projects.
    Queued.clear();
    TMessageBox::SetNextAnswers({TMessageBox::No, TMessageBox::Yes});
    Cloud->StartFullRefresh();
    EXPECT_TRUE(Queued.empty());
    Cloud->StartFullRefresh();
    ASSERT_EQ(Queued.size(), 1u);
    EXPECT_EQ(Queued[0].Mode, smFull);
    QProgressDialog* progress = Cloud->ProgressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->maximum(), 2);
    EXPECT_EQ(progress->windowTitle(), QStringLiteral("Cloud full refresh in progress"));
    Queued[0].Done(0);
    EXPECT_FALSE(progress->isVisible());

    // Two rounds on their way: the first to end leaves the glyph turning for the other.
    Queued.clear();
    THourvaneProject* gamma = AddCloudProject(QStringLiteral("Gamma"), 7);
    Cloud->SynchroniseSelected();
    Cloud->FetchNewProjects({gamma->Serial()});
    ASSERT_EQ(Queued.size(), 2u);
    EXPECT_EQ(Queued[1].Projects, std::vector<int32_t>{7});
    Queued[0].Done(0);
    EXPECT_TRUE(Cloud->Syncing()) << "the fetch of Gamma is still on its way";
    Queued[1].Done(0);
    EXPECT_FALSE(Cloud->Syncing());

    // Without the connection no road sends.
    Queued.clear();
    TMessageBox::SetNextAnswers({});
    Root->SetCloudConnectionMode(cmDisconnected);
    Cloud->SynchroniseSelected();
    Cloud->StartFullRefresh();
    Cloud->Startup();
    EXPECT_TRUE(Queued.empty());
    EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphOffline);
}

// The page bar offers the users page while the account is connected (or refused by an error)
// and its flags let the user manage users; after the start-up synchronisation, which brings
// the flags, and after every change of the connection.
TEST_F(MainFormCloud, UsersButtonFollowsTheConnectionAndTheAccount)
{
    const auto shown = [&] { return Header->btnUsers->isVisibleTo(Header.get()); };
    EXPECT_FALSE(shown());
    const struct
    {
        THourvaneConnectionMode Mode;
        int32_t StatusEx;
        int32_t Role;
        bool Shown;
    } cases[] = {{cmConnected, 16, 15, true},           {cmConnected, 16, 10, false},
                 {cmConnected, 16 | 8, 10, true},       {cmConnected, 0, 1, true},
                 {cmDisconnectedByError, 16, 10, true}, {cmDisconnected, 16, 20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Mode << " " << c.StatusEx << " " << c.Role);
        CloudAccount().StatusEx = c.StatusEx;
        CloudAccount().Role = c.Role;
        Root->SetCloudConnectionMode(c.Mode);
        Cloud->CloudConnectionChanged(false);
        EXPECT_EQ(shown(), c.Shown);
    }
    Root->SetCloudConnectionMode(cmConnected);
    CloudAccount().StatusEx = 16;
    CloudAccount().Role = 20;
    Cloud->StartupSyncDone(0);
    EXPECT_TRUE(shown());
    CloudAccount().Role = 10;
    Cloud->StartupSyncDone(0);
    EXPECT_FALSE(shown());
}

// Signing in from the cloud menu brings the users page to the front where the account lets the
// user see it; the settings page's change of the connection and a sign-out leave the page.
TEST_F(MainFormCloud, SigningInFromTheMenuOpensTheUsersPage)
{
    const struct
    {
        const char* Name;
        bool FromMenu;
        THourvaneConnectionMode Mode;
        int32_t StatusEx;
        int32_t Role;
        int Opened;
    } rows[] = {
        {"signed in from the menu", true, cmConnected, 0, 1, 1},
        {"an administrator of a managed account", true, cmConnected, 16, 15, 1},
        {"a member of a managed account", true, cmConnected, 16, 10, 0},
        {"signed in on the settings page", false, cmConnected, 0, 1, 0},
        {"signed out from the menu", true, cmDisconnected, 0, 1, 0},
        {"refused", true, cmDisconnectedByError, 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        UsersOpened = 0;
        CloudAccount().StatusEx = row.StatusEx;
        CloudAccount().Role = row.Role;
        Root->SetCloudConnectionMode(row.Mode);
        Cloud->CloudConnectionChanged(row.FromMenu);
        EXPECT_EQ(UsersOpened, row.Opened);
    }
}

// Pictures of the status line's four states under the cloud button in its four colours.
TEST_F(MainFormCloud, Screenshot)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    Cloud->SetCloudMenu([](QWidget*) {});
    THourvaneProject* alpha = AddCloudProject(
        QStringLiteral("Website relaunch for the northern region with a long name"), 5);
    Selected = alpha;
    Root->SetCloudPerformance(QStringLiteral("2.4 kB sent, 118.0 kB received in 312 ms"));
    QWidget frame;
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Header->setParent(&frame);
    layout->addWidget(Header.get());
    layout->addWidget(Cloud->StatusLine());
    layout->addStretch(1);
    frame.resize(900, 110);
    frame.show();
    Header->FormResize();
    const QString suffix = QStringLiteral("@%1x.png").arg(qRound(frame.devicePixelRatioF()));
    const struct
    {
        const char* Name;
        std::function<void()> Set;
    } shots[] = {
        {"cloud-status-up-to-date",
         [&] {
             alpha->SetLastError(0);
             alpha->SetLastSyncInfo(QStringLiteral("42 records"));
             alpha->SetLastSyncTime(int32_t(DateTimeToCloudTime(Clock.Now() - 0.01)));
             Cloud->StartupSyncDone(0);
         }},
        {"cloud-status-waiting",
         [&] {
             alpha->SetLastError(1);
             alpha->SetLastSyncInfo(QStringLiteral("Changes waiting to be sent"));
         }},
        {"cloud-status-changes-waiting",
         [&] {
             alpha->SetLastSyncTime(int32_t(DateTimeToCloudTime(Clock.Now() - 0.01)));
             AddActivity(*alpha, msModified);
             AddActivity(*alpha, msPending);
         }},
        {"cloud-status-error", [&] { Cloud->CloudErrorRaised(-108, QString()); }},
        {"cloud-status-unavailable",
         [&] {
             for (int i = 0; i < 4; ++i)
                 Cloud->ShowCloudError(-3, QString());
         }},
        {"cloud-status-no-access",
         [&] {
             Root->SetCloudConnectionMode(cmDisconnected);
             Cloud->CloudConnectionChanged(false);
         }},
    };
    for (const auto& shot : shots) {
        shot.Set();
        Cloud->UpdateCloudStatus();
        QApplication::processEvents();
        EXPECT_TRUE(
            frame.grab().save(folder + QLatin1Char('/') + QLatin1String(shot.Name) + suffix));
    }
    Header->setParent(nullptr);
    Cloud->StatusLine()->setParent(nullptr);
}

// Against the test cloud over HTTPS: the start-up synchronisation brings the store's
// activities, the withdrawn project of the queued message goes, and a service that answers
// with an error page keeps the connection: the next round lands.
TEST_F(MainFormCloud, AgainstTheTestCloud)
{
    QTemporaryDir dir;
    const QByteArray seed = R"({
      "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                    "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
      "projects": [{"id": 5, "name": "Alpha"}, {"id": 6, "name": "Beta"}],
      "members": {"5": [{"email": "ann@example.org", "options": 1}],
                  "6": [{"email": "ann@example.org", "options": 1}]},
      "activities": {"5": [{"id": 500, "uid": 9000, "username": "Bob", "project": 5,
                            "starttime": 1710230000, "endtime": 1710231800,
                            "description": "Bob's work", "deleted": false, "active": false}]},
      "messages": [{"kind": 3, "id": 6, "time": 1710230000, "text": "Beta was withdrawn"}]})";
    QProcess process;
    QString error;
    const QString base = hvtest::StartFakeCloudSite(process, dir, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    {
        hvtest::TRestUnitScope restUnit;
        LastFullSyncTime() = 0;
        THourvaneProject* alpha = AddCloudProject(QStringLiteral("Alpha"), 5);
        AddCloudProject(QStringLiteral("Beta"), 6);
        Selected = alpha;
        MakeCloudOnTheWorkers();

        Cloud->Startup();
        ASSERT_TRUE(SettleSync());
        EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
        EXPECT_TRUE(Cloud->CloudReady());
        ASSERT_EQ(alpha->Activities().Count(), 1);
        EXPECT_EQ(alpha->Activities().GetActivity(0)->dbID(), 500);
        EXPECT_TRUE(Line().startsWith(QStringLiteral("Project is up to date.")))
            << Line().toStdString();
        // The message shows about 450 ms later.
        EXPECT_TRUE(tmMessages.isActive());
        for (int i = 0; i < 3; ++i)
            Cloud->tmCheckCloudMessagesTimer();
        for (const THourvaneProject* project : Root->Projects())
            EXPECT_NE(project->dbID(), 6);
        EXPECT_EQ(Balloons().back().Text, QStringLiteral("Beta was withdrawn"));

        // The service answers with an error page: still connected, red, and the next round
        // lands.
        THVANRestClient control(base + QStringLiteral("/control"), true);
        auto fault = TJSON::CreateFromString(QStringLiteral(R"({"fault": "html", "count": 1})"));
        control.DoCall(QStringLiteral("fault"), fault.get(), false);
        tmCloud.setProperty("Tag", 5);
        Tick();
        ASSERT_TRUE(SettleSync());
        EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphError);
        EXPECT_TRUE(tmCloud.isActive());
        tmCloud.setProperty("Tag", 5);
        Tick();
        ASSERT_TRUE(SettleSync());
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
        EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
        Cloud.reset();
    }
    hvtest::StopFakeCloud(process);
    LoadCloudSiteSettings();
}

// The service goes away: from the first failed round on, the status line tells the failure in
// red with the warning glyph exactly when the cloud button turns red (silver once the repeated
// connection failures mark it unavailable), for the periodic round and for the status glyph's
// own synchronisation alike; a round that lands again makes both good at once.
TEST_F(MainFormCloud, TheLineAndTheGlyphTellAFailureAtTheSameMoment)
{
    QTemporaryDir dir;
    const QByteArray seed = R"({
      "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                    "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
      "projects": [{"id": 5, "name": "Alpha"}],
      "members": {"5": [{"email": "ann@example.org", "options": 1}]}})";
    QProcess process;
    QString error;
    const QString base = hvtest::StartFakeCloudSite(process, dir, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    {
        hvtest::TRestUnitScope restUnit;
        LastFullSyncTime() = 0;
        Selected = AddCloudProject(QStringLiteral("Alpha"), 5);
        MakeCloudOnTheWorkers();
        const auto fault = [&](const char* body) { hvtest::FakeCloudControl(base, "fault", body); };
        const auto periodic = [&] {
            tmCloud.setProperty("Tag", 5);
            Tick();
        };
        const auto statusGlyph = [&] { Cloud->SynchroniseSelected(); };
        // What the line and the button say together.
        const auto state = [&] {
            const bool lineFails = Line().startsWith(QStringLiteral("Connection: ")) &&
                                   Glyph() == QString(QChar(u'\xF071')) &&
                                   LineColor() == Q(TMainFormCloud::StatusRed);
            const TColor glyph = Cloud->GlyphColor();
            const bool glyphFails =
                glyph == TMainFormCloud::GlyphError || glyph == TMainFormCloud::GlyphUnavailable;
            return std::string("line ") + (lineFails ? "fails" : "good") + ", button " +
                   (glyphFails ? "fails" : "good");
        };
        const std::string failing = "line fails, button fails";
        const std::string good = "line good, button good";

        Cloud->Startup();
        ASSERT_TRUE(SettleSync());
        ASSERT_EQ(state(), good);
        const struct
        {
            const char* Name;
            const char* Fault;
            std::function<void()> Round;
            int32_t Code;
        } rows[] = {
            // A proxy before the service answers for it with its own error page.
            {"a proxy's 503, periodic",
             R"({"fault": "html", "ms": 503, "count": 4,
                 "bytes": "<html><body>503 Service Unavailable</body></html>"})",
             periodic, -3},
            {"a proxy's 503, the status glyph",
             R"({"fault": "html", "ms": 503, "count": 4,
                 "bytes": "<html><body>503 Service Unavailable</body></html>"})",
             statusGlyph, -3},
            {"a proxy's 403, periodic",
             R"({"fault": "html", "ms": 403, "count": 4,
                 "bytes": "<html><body>403 Forbidden</body></html>"})",
             periodic, -5},
            {"the connection cut, periodic", R"({"fault": "cut", "count": 4})", periodic, -1},
            {"the connection cut, the status glyph", R"({"fault": "cut", "count": 4})", statusGlyph,
             -1},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.Name);
            fault(row.Fault);
            for (int round = 1; round <= 4; ++round) {
                SCOPED_TRACE(round);
                row.Round();
                ASSERT_TRUE(SettleSync());
                EXPECT_EQ(state(), failing);
                EXPECT_TRUE(Line().contains(THourvaneCloudService::CodeStr(row.Code)))
                    << Line().toStdString();
            }
            // Back: both good with the same round.
            row.Round();
            ASSERT_TRUE(SettleSync());
            EXPECT_EQ(state(), good);
            EXPECT_TRUE(Line().startsWith(QStringLiteral("Project is up to date.")))
                << Line().toStdString();
            EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
        }
        Cloud.reset();
    }
    hvtest::StopFakeCloud(process);
    LoadCloudSiteSettings();
}

// A local edit is told as work waiting to be sent, with the time of the last round that went
// through, from the moment it is made until a round confirms it: not "up to date" while the
// next round is still a minute off, nor once the service has stopped. A round that fails shows
// at once; the round that lands after the service came back confirms the work.
TEST_F(MainFormCloud, TheLineTellsWorkWaitingToBeSentUntilARoundConfirmsIt)
{
    QTemporaryDir dir;
    const QByteArray seed = R"({
      "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                    "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
      "projects": [{"id": 5, "name": "Alpha"}],
      "members": {"5": [{"email": "ann@example.org", "options": 1}]},
      "activities": {"5": [{"id": 500, "uid": 7, "username": "Ann", "project": 5,
                            "starttime": 1710230000, "endtime": 1710231800,
                            "description": "Planning", "deleted": false, "active": false}]}})";
    QProcess process;
    QString error;
    const QString base = hvtest::StartFakeCloudSite(process, dir, seed, error);
    ASSERT_FALSE(base.isEmpty()) << error.toStdString();
    const int port = QUrl(base).port();
    {
        hvtest::TRestUnitScope restUnit;
        LastFullSyncTime() = 0;
        THourvaneProject* alpha = AddCloudProject(QStringLiteral("Alpha"), 5);
        Selected = alpha;
        MakeCloudOnTheWorkers();
        Cloud->Startup();
        ASSERT_TRUE(SettleSync());
        ASSERT_EQ(alpha->Activities().Count(), 1);
        ASSERT_TRUE(Line().startsWith(QStringLiteral("Project is up to date.")))
            << Line().toStdString();
        const QString synced =
            QStringLiteral("(last sync: %1)")
                .arg(DateTimeToStr(QStringLiteral("datetime"),
                                   CloudTimeToDateTime(alpha->LastSyncTime()), false));
        EXPECT_TRUE(Line().contains(synced)) << Line().toStdString();

        // An edit in the activity table and a new activity: told as they happen.
        THourvaneActivity* planning = alpha->Activities().GetActivity(0);
        planning->SetDescription(QStringLiteral("Planning, revised"));
        planning->SetModified();
        QApplication::processEvents();
        EXPECT_EQ(Line(), QStringLiteral("1 change waiting to be sent %1 - %2")
                              .arg(synced, Root->CloudPerformance()));
        EXPECT_EQ(Glyph(), QString(QChar(u'\xF0C2')));
        EXPECT_EQ(LineColor(), Q(TMainFormCloud::StatusGrey));
        THourvaneActivity* added = alpha->Activities().Add(true);
        added->SetStartTime(Clock.Now() - 0.1);
        added->SetEndTime(Clock.Now() - 0.05);
        added->SetModified();
        QApplication::processEvents();
        EXPECT_TRUE(Line().startsWith(QStringLiteral("2 changes waiting to be sent ") + synced))
            << Line().toStdString();

        // The service stops: nothing has tried it yet, so the line still tells the work.
        hvtest::StopFakeCloud(process);
        QApplication::processEvents();
        EXPECT_TRUE(Line().startsWith(QStringLiteral("2 changes waiting to be sent ") + synced))
            << Line().toStdString();
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
        // The next round fails: line and glyph tell it together.
        tmCloud.setProperty("Tag", 5);
        Tick();
        ASSERT_TRUE(SettleSync());
        // A refused connection reads as one, and the work still waits beside it.
        EXPECT_EQ(Line(), QStringLiteral("Connection: No network connection or server not "
                                         "available - 2 changes waiting to be sent - ") +
                              Root->CloudPerformance());
        EXPECT_EQ(LineColor(), Q(TMainFormCloud::StatusRed));
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphError);

        // Back on its port: the next round sends the work, and the line is good again.
        const QString again =
            hvtest::StartFakeCloud(process, dir.filePath(QStringLiteral("seed.json")), error, port);
        ASSERT_FALSE(again.isEmpty()) << error.toStdString();
        tmCloud.setProperty("Tag", 5);
        Tick();
        ASSERT_TRUE(SettleSync());
        EXPECT_FALSE(alpha->HoldsUnsentWork());
        EXPECT_TRUE(Line().startsWith(QStringLiteral("Project is up to date.")))
            << Line().toStdString();
        EXPECT_EQ(Cloud->GlyphColor(), TMainFormCloud::GlyphConnected);
        Cloud.reset();
    }
    hvtest::StopFakeCloud(process);
    LoadCloudSiteSettings();
}
