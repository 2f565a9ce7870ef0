// The main window's cloud roads against the test cloud over HTTPS: signing in from the cloud
// menu, the settings page's full refresh and the choice of cloud projects, each with the real
// window on a data file of its own.

#include "app/dropdowns/ProjectMenuFrame.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/MainFormCloud.h"
#include "app/tray/TrayIcon.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneRestThread.h"
#include "cloud/HourvaneWaiting.h"
#include "cloud/ui/HourvaneCloudMenu.h"
#include "controls/DropDownFrame.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"

#include "../AppTestSupport.h"
#include "CloudTestSupport.h"
#include "TestSupport.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

const QByteArray WindowSeed = R"({
  "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
  "projects": [{"id": 5, "name": "Alpha"}, {"id": 6, "name": "Beta"}],
  "members": {"5": [{"email": "ann@example.org", "options": 1}],
              "6": [{"email": "ann@example.org", "options": 1}]},
  "activities": {"5": [{"id": 500, "uid": 9000, "username": "Bob", "project": 5,
                        "starttime": 1710230000, "endtime": 1710231800,
                        "description": "Bob's work", "deleted": false, "active": false}],
                 "6": [{"id": 600, "uid": 9000, "username": "Bob", "project": 6,
                        "starttime": 1710232000, "endtime": 1710233800,
                        "description": "More work", "deleted": false, "active": false}]}})";

class CloudWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        TMessageBox::SetNextAnswers({});
        QString error;
        Base = hvtest::StartFakeCloudSite(Process, CloudDir, WindowSeed, error);
        ASSERT_FALSE(Base.isEmpty()) << error.toStdString();
        RestUnit = std::make_unique<hvtest::TRestUnitScope>();
        ASSERT_TRUE(hvtest::WriteShellFixture(Folder->DataFolder() + "/HourvaneData.xml", false));
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        Root = GetHourvane();
        // The start-up step runs while the account is not connected: no round of its own.
        // (Waited for by its timer, which stops once it has fired: a busy machine is slow.)
        const auto* startup = Form->findChild<QTimer*>(QStringLiteral("tmStartup"));
        ASSERT_NE(startup, nullptr);
        QElapsedTimer started;
        started.start();
        while ((startup->isActive() || started.elapsed() < 300) && started.elapsed() < 15000)
            QApplication::processEvents();
        ASSERT_FALSE(startup->isActive());
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        Root->SetCloudUserID(7);
    }
    void TearDown() override
    {
        // The service SignInThroughTheCloudService installs stays with the test that asked.
        SetHourvaneCloudFactory(nullptr);
        Form.reset();
        DestroyHourvane();
        RestUnit.reset();
        hvtest::StopFakeCloud(Process);
        LoadCloudSiteSettings();
        CloudAccount() = THourvaneCloudAccount();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }
    // Alpha (cloud id 5) kept, connected, and the settings page in front: its "Cloud refresh"
    // button and the note beside it.
    THourvaneProject* OpenCloudSettings(QPushButton*& refresh, QLabel*& figures)
    {
        THourvaneProject* alpha = AddCloudProject("Alpha", 5);
        Connect();
        Form->SetPageType(pptConfig);
        refresh = Form->findChild<QPushButton*>(QStringLiteral("btnCloudRefresh"));
        figures = Form->findChild<QLabel*>(QStringLiteral("lblCloudPerformance"));
        return alpha;
    }
    // The cloud section as the user reads it, at 100 % and 200 %, into HV_SHOT_DIR when set.
    static void Shoot(QWidget* section, const char* name)
    {
        const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
        if (folder.isEmpty())
            return;
        for (const int ratio : {1, 2}) {
            QImage image(section->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            section->render(&image);
            EXPECT_TRUE(image.save(
                QStringLiteral("%1/%2-%3x.png").arg(folder, QLatin1String(name)).arg(ratio)));
        }
    }
    // Connected as the settings page's sign-in leaves it: no page switch, no round queued.
    void Connect()
    {
        Root->SetCloudConnectionMode(cmConnected);
        Form->Cloud()->CloudConnectionChanged(false);
    }
    // Connected, and no periodic round of the window's own: due at the next tick, one would
    // take a held-back reply meant for the road a test drives.
    void ConnectWithoutPeriodicRounds()
    {
        Connect();
        for (const char* name : {"tmCloud", "Timer1"}) {
            auto* timer = Form->findChild<QTimer*>(QLatin1String(name));
            ASSERT_NE(timer, nullptr) << name;
            timer->stop();
        }
    }
    // Signed in as Ann with the model's synchronous calls going through the real service, as
    // the program installs it (taken back at TearDown), and connected without periodic rounds.
    void SignInThroughTheCloudService()
    {
        hvtest::SignInAsAnn(*Root);
        ConnectWithoutPeriodicRounds();
    }
    // Once started, Watch looks every 10 ms for the cloud projects' choice and hands it to
    // Answer once, when it shows.
    static void WhenProjectChoiceShows(QTimer& watch, const std::function<void(QDialog*)>& answer)
    {
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&watch, answer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QStringLiteral("HourvaneProjectSelect"))
                return;
            watch.stop();
            answer(dialog);
        });
    }
    // A project kept here of the cloud project ID.
    THourvaneProject* AddCloudProject(const char* name, int32_t id)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetUniqueName(QLatin1String(name));
        project->SetdbID(id);
        return project;
    }
    // Runs the event loop and the workers' results until Done holds (15 s at most).
    static bool Settle(const std::function<bool()>& done)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 15000) {
            WorkerThreads().ProcessMainThreadQueue();
            QApplication::processEvents();
            QThread::msleep(5);
        }
        return done();
    }
    THourvaneProject* ByID(int32_t id) const { return Root->Projects().ByID(id); }

    QTemporaryDir Dir;
    QTemporaryDir CloudDir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QProcess Process;
    QString Base;
    std::unique_ptr<hvtest::TRestUnitScope> RestUnit;
    std::unique_ptr<THourvaneMainForm> Form;
    THourvane* Root = nullptr;
};

} // namespace

// Signing in from the cloud menu brings the account's users to the front; the settings page's
// own change of the connection leaves the page where it is.
TEST_F(CloudWindow, SigningInFromTheCloudMenuShowsTheUsersPage)
{
    Root->SetCloudConnectionMode(cmDisconnected);
    ASSERT_EQ(Form->PageType(), pptProject);
    TDropDownFrame::ResetLastCloseTick();
    Form->Cloud()->OpenCloudMenu();
    TCloudMenuFrame* menu = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* frame = window->findChild<TCloudMenuFrame*>())
            menu = frame;
    ASSERT_NE(menu, nullptr);
    menu->findChild<QLineEdit*>(QStringLiteral("edCloudPassword"))
        ->setText(QStringLiteral("pw-ann"));
    menu->btnConnectClick();
    EXPECT_EQ(Root->CloudConnectionMode(), cmConnected);
    EXPECT_EQ(Form->PageType(), pptUsers);
    TDropDownFrame::CloseFrame(menu);
    QApplication::processEvents();

    Form->SetPageType(pptConfig);
    Form->Cloud()->CloudConnectionChanged(false);
    EXPECT_EQ(Form->PageType(), pptConfig);
}

// The note beside "Cloud refresh" shows the figures of the refresh it started once that
// refresh is done, not those of the round before.
TEST_F(CloudWindow, TheFullRefreshShowsItsOwnFiguresOnTheSettingsPage)
{
    QPushButton* refresh = nullptr;
    QLabel* figures = nullptr;
    THourvaneProject* alpha = OpenCloudSettings(refresh, figures);
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(figures, nullptr);
    ASSERT_TRUE(refresh->isEnabled());
    const QString before = QStringLiteral("1.0 kB sent, 2.0 kB received in 5 ms");
    Root->SetCloudPerformance(before);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    refresh->click();
    QProgressDialog* progress = Form->Cloud()->ProgressDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(Settle([&] { return !progress->isVisible(); }));
    EXPECT_EQ(alpha->Activities().Count(), 1);
    EXPECT_NE(Root->CloudPerformance(), before);
    EXPECT_EQ(figures->text(), Root->CloudPerformance());
    Shoot(figures->parentWidget(), "settings-cloud-refresh");
}

// A refresh that failed brought no figures: the note says that it failed and why, never the
// figures of an earlier round as if they were its own. A click the user then declines leaves
// the note as it is.
TEST_F(CloudWindow, AFailedFullRefreshSaysSoOnTheSettingsPage)
{
    QPushButton* refresh = nullptr;
    QLabel* figures = nullptr;
    THourvaneProject* alpha = OpenCloudSettings(refresh, figures);
    ASSERT_NE(refresh, nullptr);
    ASSERT_NE(figures, nullptr);
    const QString before = QStringLiteral("1.0 kB sent, 2.0 kB received in 5 ms");
    Root->SetCloudPerformance(before);
    // A proxy answers for the service with its own error page.
    hvtest::FakeCloudControl(Base, "fault", R"({"fault": "html", "ms": 503, "count": 4,
        "method": "Retrieve", "bytes": "<html><body>503 Service Unavailable</body></html>"})");
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    refresh->click();
    QProgressDialog* progress = Form->Cloud()->ProgressDialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(Settle([&] { return !progress->isVisible(); }));
    EXPECT_EQ(alpha->Activities().Count(), 0);
    const QString failed =
        QStringLiteral("The cloud refresh failed: ") + THourvaneCloudService::CodeStr(-3);
    EXPECT_EQ(figures->text(), failed);

    TMessageBox::SetNextAnswers({TMessageBox::No});
    refresh->click();
    EXPECT_EQ(figures->text(), failed);
    Shoot(figures->parentWidget(), "settings-cloud-refresh-failed");
}

// "Select cloud projects" adds the chosen projects at once and fetches them in one round in
// the background: the command returns while the service still holds its reply back, the
// window's event loop turns meanwhile, and the projects arrive through the single-project
// round's end with the glyph and the status line told.
TEST_F(CloudWindow, ChosenCloudProjectsArriveInTheBackground)
{
    // Beta is here already, with work the cloud has not seen.
    THourvaneProject* beta = AddCloudProject("Beta", 6);
    THourvaneActivity* unsent = beta->Activities().Add(true);
    unsent->SetStartTime(EncodeDate(2026, 3, 2) + 0.4);
    unsent->SetEndTime(EncodeDate(2026, 3, 2) + 0.5);
    unsent->SetModifiedState(msPending);
    beta->SetIsModified(true);
    // The periodic round, due at the next tick after connecting, is a round of its own on the
    // same queue: on a slow machine it would take the held-back reply meant for the fetch.
    ASSERT_NO_FATAL_FAILURE(ConnectWithoutPeriodicRounds());
    THourvaneProjectPage* page = Form->ProjectPage();
    ASSERT_NE(page, nullptr);
    // The choice: every listed project kept. The service then holds the fetch back.
    bool chose = false;
    QTimer chooser;
    WhenProjectChoiceShows(chooser, [&](QDialog* dialog) {
        dialog->findChild<QPushButton*>(QStringLiteral("btnAddAll"))->click();
        EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("lbSelectedProjects"))->count(),
                  2);
        hvtest::FakeCloudControl(
            Base, "fault", R"({"fault": "delay", "ms": 3000, "method": "Retrieve", "count": 1})");
        chose = true;
        dialog->accept();
    });
    chooser.start();
    hvtest::FakeCloudQueries(Base);
    EXPECT_TRUE(page->Commands().SelectCloudProjects());
    // The listing runs in the background; the choice comes once its answer is in, and the
    // selection ends while the fetch is still held back (below: nothing fetched yet, the round
    // still running).
    ASSERT_TRUE(Settle([&] { return chose && !page->Commands().CloudSelectionRunning(); }));
    EXPECT_FALSE(beta->HoldsUnsentWork());

    THourvaneProject* alpha = ByID(5);
    ASSERT_NE(alpha, nullptr);
    ASSERT_EQ(ByID(6), beta);
    EXPECT_EQ(alpha->Activities().Count(), 0) << "fetched in the foreground";
    EXPECT_TRUE(Form->Cloud()->Syncing());
    Form->ProjectList()->SetSelected(alpha);
    // The loop turns while the reply is held back: never a third of the 3 s hold without a
    // tick. (The test cloud answers one request at a time, so its log is read only once the
    // round has ended.)
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(20);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    clock.start();
    ticker.start();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    longestGap = std::max(longestGap, clock.elapsed() - lastTick);
    EXPECT_LT(longestGap, 1000);
    ASSERT_EQ(ByID(5), alpha);
    EXPECT_EQ(alpha->Activities().Count(), 1);
    EXPECT_EQ(Form->Cloud()->GlyphColor(), TMainFormCloud::GlyphConnected);
    const QString line = Form->Cloud()->StatusLine()->lbCloudStatus->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Project is up to date."))) << line.toStdString();
    // Beta's work posted before the listing, then one round for the new project alone.
    const QStringList asked = hvtest::FakeCloudQueries(Base);
    ASSERT_EQ(asked.size(), 3) << asked.join(u' ').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Retrieve"))) << asked.join(u' ').toStdString();
    EXPECT_TRUE(asked[1].startsWith(QStringLiteral("listProjects")))
        << asked.join(u' ').toStdString();
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("Retrieve"))) << asked.join(u' ').toStdString();
}

// One change waiting here goes out with a project's synchronisation, and the reply brings Bob's
// work: the status line names the change sent and the one received, never the reply's records
// (its answer to the change sent among them) as changes synchronised.
TEST_F(CloudWindow, TheStatusLineNamesTheChangesSentAndReceived)
{
    THourvaneProject* alpha = AddCloudProject("Alpha", 5);
    THourvaneActivity* waiting = alpha->Activities().Add(true);
    waiting->SetStartTime(EncodeDate(2026, 3, 2) + 0.4);
    waiting->SetEndTime(EncodeDate(2026, 3, 2) + 0.45);
    waiting->SetModified();
    ASSERT_NO_FATAL_FAILURE(ConnectWithoutPeriodicRounds());
    Form->ProjectList()->SetSelected(alpha);
    Form->Cloud()->SynchroniseSelected();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    EXPECT_EQ(alpha->Activities().Count(), 2);
    EXPECT_FALSE(alpha->HoldsUnsentWork());
    const QString line = Form->Cloud()->StatusLine()->lbCloudStatus->text();
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("Project is up to date. 1 change sent, 1 received (")))
        << line.toStdString();
}

// Bob's timer runs in Alpha on his computer; Beta is the project open here. A later round of
// changes, held by a slow service, names only Beta's new record: Bob's activity still runs, and
// the project list and the popup tile count its hour without Alpha being opened.
TEST_F(CloudWindow, AnotherUsersRunningTimerKeepsCountingAfterARoundOfChanges)
{
    THourvaneProject* alpha = AddCloudProject("Alpha", 5);
    THourvaneProject* beta = AddCloudProject("Beta", 6);
    const qint64 started = QDateTime::currentSecsSinceEpoch() - 3600;
    hvtest::FakeCloudControl(Base, "store",
                             QStringLiteral(R"({"activities": {"5": [{"id": 501, "uid": 9001,
                 "username": "Bob", "project": 5, "starttime": %1, "endtime": 0,
                 "description": "Bob's timer", "deleted": false, "active": true}]}})")
                                 .arg(started)
                                 .toUtf8()
                                 .constData());
    ASSERT_NO_FATAL_FAILURE(ConnectWithoutPeriodicRounds());
    Form->ProjectList()->SetSelected(beta);
    const auto total = [&](THVanLayout layout) {
        return alpha->GetTotalTimeStr(layout).left(QStringLiteral("1 h 0 m").size());
    };
    // The first round after the start is a full one: Bob's timer comes.
    Form->Cloud()->SynchroniseNow();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    ASSERT_EQ(alpha->Activities().Count(), 1);
    ASSERT_EQ(total(ptlNone), QStringLiteral("1 h 0 m"));

    // A service of changes: Alpha unchanged, a new record in Beta, held 1.5 s.
    hvtest::FakeCloudControl(Base, "retrieve",
                             QStringLiteral(R"({"reply": {"time": %1, "projects": [
                 {"id": 5, "activities": []},
                 {"id": 6, "activities": [{"id": 601, "uid": 9101, "username": "Bob",
                  "project": 6, "starttime": %2, "endtime": %3, "deleted": false,
                  "active": false}]}]}})")
                                 .arg(started + 3600)
                                 .arg(started)
                                 .arg(started + 600)
                                 .toUtf8()
                                 .constData());
    hvtest::FakeCloudQueries(Base);
    hvtest::HoldCloudReplies(Base, 1500, 1);
    Form->Cloud()->SynchroniseNow();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    const QStringList asked = hvtest::FakeCloudQueries(Base);
    ASSERT_EQ(asked.size(), 1) << asked.join(u' ').toStdString();
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Retrieve")));
    ASSERT_EQ(beta->Activities().Count(), 1) << "the round of changes was not merged";
    EXPECT_EQ(Form->ProjectList()->Selected(), beta);
    EXPECT_EQ(alpha->Activities()[0]->ActiveState(), asRemote);
    EXPECT_EQ(total(ptlNone), QStringLiteral("1 h 0 m")) << "the project list";
    EXPECT_EQ(total(ptlDefault), QStringLiteral("1 h 0 m")) << "the popup tile";
}

namespace {

// What a wait box did from its first showing on: where it showed and what it said, and every
// place it moved to while it showed.
struct TWaitBoxWatch : QObject
{
    TWaitBoxWatch() { qApp->installEventFilter(this); }
    ~TWaitBoxWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* box = qobject_cast<THVANWaitDialog*>(object);
        if (!box)
            return false;
        if (event->type() == QEvent::Show && ShownAt < 0) {
            ShownAt = Clock.elapsed();
            Text = box->Label()->text();
            Place = box->frameGeometry();
            Owner = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        } else if (event->type() == QEvent::Move && ShownAt >= 0 && box->isVisible()) {
            Moves << box->frameGeometry();
        }
        return false;
    }
    QElapsedTimer Clock;
    qint64 ShownAt = -1;
    QString Text;
    QRect Place;
    QWindow* Owner = nullptr;
    QList<QRect> Moves;
};

} // namespace

// "Refresh" in a project's settings drop-down waits for the cloud with the box that says what
// it waits for, shown while the held reply is still out (its delay at most half a second),
// centred on the main window from its first showing (the drop-down closes meanwhile) and never
// moved while it shows; outside that road the box keeps its general text.
TEST_F(CloudWindow, TheProjectRefreshBoxNamesTheProjectAndOpensWhereItStays)
{
    THourvaneProject* alpha = AddCloudProject("Alpha", 5);
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheCloudService());
    // Away from the screen's middle, so that the box's place tells which window it took.
    Form->setGeometry(40, 30, 900, 640);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Form->ProjectList()->SetSelected(alpha);
    TDropDownFrame::ResetLastCloseTick();
    Form->ProjectPage()->Commands().OpenProjectSettings(alpha->Serial());
    TProjectMenuFrame* frame = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = window->findChild<TProjectMenuFrame*>(); found && window->isVisible())
            frame = found;
    ASSERT_NE(frame, nullptr);
    frame->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame->window(); }));

    EXPECT_LE(WaitDialogDelayMs(), 500);
    constexpr int held = 3000;
    hvtest::HoldCloudReplies(Base, held);
    TWaitBoxWatch watch;
    watch.Clock.start();
    frame->Refresh();
    const qint64 took = watch.Clock.elapsed();
    ASSERT_GE(watch.ShownAt, 0) << "no box while the reply was held";
    EXPECT_LT(watch.ShownAt, took) << "the box showed only once the reply was in";
    EXPECT_EQ(watch.Text, QStringLiteral("Refreshing Alpha from the cloud..."));
    EXPECT_EQ(watch.Owner, Form->windowHandle());
    // Centred on the window, to the rounding of an odd size.
    const QPoint off = watch.Place.center() - Form->frameGeometry().center();
    EXPECT_LE(std::abs(off.x()), 2) << "at " << watch.Place.x() << "," << watch.Place.y();
    EXPECT_LE(std::abs(off.y()), 2) << "at " << watch.Place.x() << "," << watch.Place.y();
    for (const QRect& moved : watch.Moves)
        EXPECT_EQ(moved.topLeft(), watch.Place.topLeft()) << "moved while it showed";
    EXPECT_EQ(alpha->Activities().Count(), 1);
    ASSERT_NE(WaitDialog(), nullptr);
    Shoot(WaitDialog(), "wait-refresh-project");

    PrepareWaitDialog();
    EXPECT_EQ(WaitDialog()->Label()->text(), QStringLiteral("Waiting for active sync to complete"));
}

// The box of the cloud projects' listing reads its title whole: its short label would make it
// narrower than the title bar needs for the title (bold, a size larger than the box's text, as
// window systems draw it) beside the window's icon and its three buttons, each a square two
// lines high.
TEST_F(CloudWindow, TheCloudProjectsListingBoxHasRoomForItsTitle)
{
    ASSERT_NO_FATAL_FAILURE(ConnectWithoutPeriodicRounds());
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    hvtest::FakeCloudControl(Base, "fault",
                             R"({"fault": "delay", "ms": 3000, "method": "listProjectsAndUsers"})");
    THourvaneProjectPage* page = Form->ProjectPage();
    ASSERT_TRUE(page->Commands().SelectCloudProjects());
    QProgressDialog* box = nullptr;
    ASSERT_TRUE(Settle([&] {
        box = Form->findChild<QProgressDialog*>(QStringLiteral("CloudProjectsWait"));
        return box && box->isVisible();
    }));
    QFont face = box->font();
    face.setBold(true);
    face.setPointSizeF(face.pointSizeF() * 1.2);
    const QFontMetrics title(face);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Select cloud projects"));
    EXPECT_GE(box->width(), title.horizontalAdvance(box->windowTitle()) + 8 * title.height());
    Shoot(box, "cloud-projects-wait");
    for (QPushButton* button : box->findChildren<QPushButton*>())
        button->click();
    ASSERT_TRUE(Settle([&] {
        return !page->Commands().CloudSelectionRunning() && RestQueueCount() == 0 &&
               RestThreadState() == 1;
    }));
}

namespace {

// Alpha with Bob's work already here, and one activity the user has just added with "Add"
// (an hour, said in its description): the table's row of it.
THourvaneActivity* AddedJustNow(THourvaneMainForm& form, THourvaneProject& alpha)
{
    form.ProjectList()->SetSelected(&alpha);
    THourvaneProjectPage* page = form.ProjectPage();
    auto* add = page ? page->findChild<QWidget*>(QStringLiteral("btnAddActivity")) : nullptr;
    if (!add || !add->isEnabled()) {
        ADD_FAILURE() << "no enabled \"Add\" on the project page";
        return nullptr;
    }
    const int before = alpha.Activities().Count();
    QTest::mouseClick(add, Qt::LeftButton);
    if (alpha.Activities().Count() != before + 1) {
        ADD_FAILURE() << "\"Add\" added no activity";
        return nullptr;
    }
    THourvaneActivity* added = alpha.Activities()[alpha.Activities().Count() - 1];
    added->SetEndTime(added->StartTime() + 1.0 / 24);
    added->SetDescription(QStringLiteral("Added just now"));
    return added;
}

// Whether the data file as saved holds an activity of that description.
bool DataFileHolds(const QString& fileName, const QString& description)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(description.toUtf8());
}

} // namespace

// "Add", then at once "Select cloud projects": the selection sends the new activity first, and
// it stays where the user put it, in the table, the project's time and the data file, while
// the cloud confirms it. The next round gives it its cloud id and reports no change received:
// the cloud's answer to the user's own work is no news.
TEST_F(CloudWindow, AnActivityAddedBeforeSelectingCloudProjectsStaysThroughTheSendFirst)
{
    THourvaneProject* alpha = AddCloudProject("Alpha", 5);
    ASSERT_NO_FATAL_FAILURE(ConnectWithoutPeriodicRounds());
    Form->Cloud()->SynchroniseNow();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    ASSERT_EQ(alpha->Activities().Count(), 1) << "Bob's work";
    THourvaneActivity* added = AddedJustNow(*Form, *alpha);
    ASSERT_NE(added, nullptr);
    const int64_t id = added->ID();
    ASSERT_TRUE(alpha->HoldsUnsentWork());
    const QString time = alpha->GetTotalTimeStr(ptlDefault);

    // The choice of projects is declined: only the send-first step changed anything.
    bool asked = false;
    QTimer chooser;
    WhenProjectChoiceShows(chooser, [&](QDialog* dialog) {
        asked = true;
        dialog->reject();
    });
    chooser.start();
    hvtest::FakeCloudQueries(Base);
    THourvaneProjectPage* page = Form->ProjectPage();
    ASSERT_TRUE(page->Commands().SelectCloudProjects());
    ASSERT_TRUE(Settle([&] {
        return asked && !page->Commands().CloudSelectionRunning() && RestQueueCount() == 0 &&
               RestThreadState() == 1;
    }));
    const QStringList sent = hvtest::FakeCloudQueries(Base);
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("Retrieve"))) << sent.join(u' ').toStdString();
    ASSERT_EQ(alpha->Activities().Count(), 2) << "the new activity left the project";
    EXPECT_EQ(alpha->Activities().IndexOf(added), 1);
    EXPECT_FALSE(alpha->HoldsUnsentWork()) << "the cloud confirmed it";
    EXPECT_EQ(alpha->GetTotalTimeStr(ptlDefault), time);
    EXPECT_GT(page->Table().RowOfActivity(added), 0) << "gone from the table";
    ASSERT_TRUE(Form->Save(psmSilent));
    EXPECT_TRUE(DataFileHolds(Folder->DataFolder() + "/HourvaneData.xml",
                              QStringLiteral("Added just now")));

    // The next round: the cloud's record of it is its answer, not news.
    Form->Cloud()->SynchroniseNow();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    ASSERT_EQ(alpha->Activities().Count(), 2);
    EXPECT_EQ(alpha->Activities()[1], added);
    EXPECT_EQ(added->ID(), id);
    EXPECT_GT(added->dbID(), 0);
    EXPECT_EQ(alpha->LastSyncInfo(), QStringLiteral("No changes"));
    const QString line = Form->Cloud()->StatusLine()->lbCloudStatus->text();
    EXPECT_FALSE(line.contains(QStringLiteral("received"))) << line.toStdString();
}

// Closing the program sends what waits after the local save and saves again: the activity the
// cloud confirmed is still in the data file the next start reads.
TEST_F(CloudWindow, AnActivityAddedBeforeClosingStaysInTheDataFile)
{
    THourvaneProject* alpha = AddCloudProject("Alpha", 5);
    ASSERT_NO_FATAL_FAILURE(SignInThroughTheCloudService());
    // The first round tells the project's rights, "Add" among them.
    Form->Cloud()->SynchroniseNow();
    ASSERT_TRUE(Settle([&] { return !Form->Cloud()->Syncing(); }));
    THourvaneActivity* added = AddedJustNow(*Form, *alpha);
    ASSERT_NE(added, nullptr);
    hvtest::FakeCloudQueries(Base);
    EXPECT_TRUE(Form->DataFile().SaveForClose(
        false, [this] { return Form->Cloud()->SynchronizePostOnly(); }));
    const QStringList sent = hvtest::FakeCloudQueries(Base);
    ASSERT_EQ(sent.size(), 1) << sent.join(u' ').toStdString();
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("Retrieve"))) << sent[0].toStdString();
    EXPECT_FALSE(alpha->HoldsUnsentWork()) << "the cloud confirmed it";
    EXPECT_NE(alpha->Activities().IndexOf(added), -1);
    EXPECT_TRUE(DataFileHolds(Folder->DataFolder() + "/HourvaneData.xml",
                              QStringLiteral("Added just now")));
}
