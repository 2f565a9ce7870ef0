#include "app/shell/MainFormCloud.h"

#include "app/shell/CloudMessages.h"
#include "app/shell/HourvaneHeader.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudWork.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCursor>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>

namespace {

// The periodic synchronisation waits this long after the last cell edit and gives up while
// the user is away this long.
constexpr uint64_t EditQuietMs = 10000;
constexpr uint32_t AwayMs = 900000;
constexpr int MessageBalloonMs = 15000;
const QString FullRefreshFailed = QStringLiteral("The cloud refresh failed: %1");

} // namespace

// --- Creation ---

TMainFormCloud::TMainFormCloud(THourvane& root, THourvaneHeader& header, THourvaneTray& tray,
                               TMainFormCloudHost host, QObject* parent)
    : QObject(parent), fRoot(root), fHeader(header), fTray(tray), fHost(std::move(host)),
      fStatusLine(new TCloudStatusLine())
{
    setObjectName(QStringLiteral("MainFormCloud"));
    // Results of items queued by this object reach it only while it is registered.
    RegisterCloudClient(this);
    connect(fStatusLine, &TCloudStatusLine::StatusClicked, this,
            &TMainFormCloud::SynchroniseSelected);
    connect(fStatusLine, &TCloudStatusLine::LineDoubleClicked, this,
            &TMainFormCloud::SynchroniseNow);
    connect(&fTray, &THourvaneTray::CloudMenuRequested, this,
            &TMainFormCloud::OpenCloudMenuFromTray);
    fHeader.btnCloud->setToolTip(QStringLiteral("Connection to Hourvane Cloud"));
    connect(&fHeader, &THourvaneHeader::CloudClicked, this, &TMainFormCloud::OpenCloudMenu);
    fRoot.OnCloudError = [this](THourvane*, int32_t code, const QString& text) {
        CloudErrorRaised(code, text);
    };
    // The line follows every change of the project it shows, an edit waiting to be sent
    // included; once the event loop turns, as the model tells an activity's edit before it
    // marks the activity.
    const auto follow = [this](int64_t serial) {
        const THourvaneProject* shown = fHost.SelectedProject ? fHost.SelectedProject() : nullptr;
        if (shown && shown->Serial() == serial)
            UpdateCloudStatus();
    };
    connect(&fRoot.Events(), &THourvaneEvents::ProjectChanged, this, follow, Qt::QueuedConnection);
    connect(&fRoot.Events(), &THourvaneEvents::ActivitiesChanged, this, follow,
            Qt::QueuedConnection);
    SetGlyph(fRoot.CloudConnectionMode() == cmConnected ? GlyphConnected : GlyphOffline);
    ShowCloudButton();
}

TMainFormCloud::~TMainFormCloud()
{
    // First: an item finishing from here on applies nothing and calls no one.
    UnregisterCloudClient(this);
    if (fRoot.OnCloudError)
        fRoot.OnCloudError = nullptr;
    // The status line lives in the project page when placed; otherwise it is ours.
    if (fStatusLine && !fStatusLine->parent())
        delete fStatusLine.data();
}

void TMainFormCloud::SetCloudMenu(std::function<void(QWidget* anchor)> menu)
{
    fCloudMenu = std::move(menu);
    ShowCloudButton();
}

void TMainFormCloud::ShowCloudButton()
{
    // A button that would open nothing does not show; the glyph tells the state once the menu
    // is there.
    fHeader.SetCloudAvailable(fCloudMenu != nullptr);
}

void TMainFormCloud::ShowUsersButton()
{
    // Offered while the account is the user's, as far as the account's flags allow.
    const THourvaneConnectionMode mode = fRoot.CloudConnectionMode();
    fHeader.SetUsersAvailable((mode == cmConnected || mode == cmDisconnectedByError) &&
                              THourvaneCloudService::CanShowUserManagement());
    fHeader.FormResize();
}

void TMainFormCloud::OpenCloudMenu()
{
    // The menu drops down over whatever page is shown.
    if (fCloudMenu)
        fCloudMenu(fHeader.btnCloud);
}

void TMainFormCloud::OpenCloudMenuFromTray()
{
    // From the notification area the window comes to the front on the project page first.
    Q_EMIT CloudMenuRequested();
    OpenCloudMenu();
}

// --- Glyph and busy state ---

void TMainFormCloud::SetCloudReady(bool value)
{
    fCloudReady = value;
    Q_EMIT CloudReadyChanged(value);
}

void TMainFormCloud::SetGlyph(TColor color)
{
    fGlyphColor = color;
    fUnavailable = color == GlyphUnavailable;
    TMvTransparentButton* button = fHeader.btnCloud;
    button->SetGlyphFontColor(color);
    button->SetGlyphDownColor(color);
    button->setToolTip(GlyphHint());
    button->update();
}

QString TMainFormCloud::GlyphHint() const
{
    return fUnavailable ? QStringLiteral("Hourvane Cloud connection unavailable")
                        : QStringLiteral("Connection to Hourvane Cloud");
}

bool TMainFormCloud::Syncing() const
{
    return fHeader.btnCloud->Animating();
}

void TMainFormCloud::StartBusy()
{
    fHeader.btnCloud->Animate();
    if (fStatusLine)
        fStatusLine->SetBusy(true);
}

void TMainFormCloud::StopBusy()
{
    if (fPending > 0)
        return;
    fHeader.btnCloud->StopAnimate();
    if (fStatusLine)
        fStatusLine->SetBusy(false);
}

void TMainFormCloud::Queue(const std::vector<THourvaneProject*>& projects, THourvaneSyncMode mode,
                           void (TMainFormCloud::*done)(int32_t))
{
    // Every sending road asks the connection rule first.
    if (!fRoot.CloudConnectionAllowed())
        return;
    ++fPending;
    auto finish = [this, done](int32_t response) {
        --fPending;
        (this->*done)(response);
    };
    if (fHost.QueueSync) {
        fHost.QueueSync(projects, mode, finish);
        return;
    }
    THourvaneCloudSynchronize::Create(
        projects, mode, this,
        [finish](THourvaneCloudSynchronize* sender) { finish(sender ? sender->fResponse : -1); });
}

bool TMainFormCloud::Disconnects(int32_t code)
{
    // The account itself refused; anything else (no network, a server fault, maintenance)
    // leaves the mode as it is and the next round tries again.
    switch (code) {
    case -102:
    case -103:
    case -104:
    case -105:
    case -107:
        return true;
    default:
        return false;
    }
}

// --- The window's steps ---

void TMainFormCloud::Startup()
{
    switch (fRoot.CloudConnectionMode()) {
    case cmConnected:
        if (!fRoot.CloudConnectionAllowed()) {
            SetGlyph(GlyphError);
            break;
        }
        QApplication::setOverrideCursor(Qt::BusyCursor);
        StartBusy();
        Queue({}, smChanges, &TMainFormCloud::StartupSyncDone);
        if (fPending == 0)
            QApplication::restoreOverrideCursor();
        break;
    case cmDisconnectedByError:
        fHeader.btnCloud->StopAnimate();
        SetGlyph(GlyphError);
        ShowUsersButton();
        break;
    default:
        SetGlyph(GlyphOffline);
        break;
    }
}

void TMainFormCloud::tmCloudTimer()
{
    QTimer* timer = fHost.tmCloud;
    const int count = timer->property("Tag").toInt() + 1;
    timer->setProperty("Tag", count);
    const int threshold = fRoot.MinimumSyncInterval() * 6;
    // Without the connection the count does not matter: the reminders below still run (the
    // count would otherwise stand above the threshold for good after the first minute).
    if (count >= threshold && fRoot.CloudConnectionAllowed()) {
        const uint32_t idle = fHost.IdleMs ? fHost.IdleMs() : GetIdleTicks();
        const uint64_t lastEdit = fHost.LastEditTick ? fHost.LastEditTick() : 0;
        const bool editing = fHost.EditorOpen && fHost.EditorOpen();
        const bool quiet = lastEdit == 0 || GetTickCount64() - lastEdit > EditQuietMs;
        // One periodic item at a time: the 60 s timer keeps counting while it waits.
        if (fPeriodicPending || editing || idle >= AwayMs || !fRoot.CloudConnectionAllowed() ||
            !quiet)
            return;
        fPeriodicPending = true;
        timer->setProperty("Tag", 0);
        timer->stop();
        StartBusy();
        QApplication::setOverrideCursor(Qt::BusyCursor);
        Queue({}, smChanges, &TMainFormCloud::CloudSyncDone);
        return;
    }
    const int queued =
        fHost.QueueCount ? fHost.QueueCount() : THourvaneCloudService::ThreadQueueCount();
    if (queued == 0 && fPending == 0)
        StopBusy();
    const THourvaneConnectionMode mode = fRoot.CloudConnectionMode();
    if (mode == cmConnected)
        LastConnectionReminderTime = Now();
    if (!(fHost.UserLooking && fHost.UserLooking()) && LastConnectionReminderTime != 0)
        return;
    if (mode == cmDisconnected && Now() - LastConnectionReminderTime > 1) {
        LastConnectionReminderTime = Now();
        fTray.BalloonHint(QStringLiteral("Hourvane is not connected to cloud, please connect to "
                                         "synchonize your data."),
                          QStringLiteral("Hourvane Cloud"), bfInfo, 10000, bkNotConnected);
    } else if (mode == cmDisconnectedByError && Now() - LastConnectionReminderTime > 1.0 / 12) {
        LastConnectionReminderTime = Now();
        SetGlyph(GlyphError);
        fTray.BalloonHint(QStringLiteral("Hourvane is not connected to cloud, please check your "
                                         "credentials and restore the connection."),
                          QStringLiteral("Hourvane Cloud"), bfWarning, 10000, bkNotConnected);
    }
}

void TMainFormCloud::RequestMessages()
{
    QTimer* timer = fHost.tmCheckCloudMessages;
    timer->setProperty("Tag", 0);
    if (!timer->isActive())
        timer->start();
}

void TMainFormCloud::tmCheckCloudMessagesTimer()
{
    QTimer* timer = fHost.tmCheckCloudMessages;
    const int tag = timer->property("Tag").toInt() + 1;
    timer->setProperty("Tag", tag);
    if (tag < 3)
        return;
    timer->stop();
    timer->setProperty("Tag", 0);
    ProcessCloudMessages();
}

bool TMainFormCloud::SynchronizePostOnly()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int32_t result =
        CallHourvaneCloud([](THourvaneCloud& cloud) { return cloud.Synchronize({}, smPost); });
    QApplication::restoreOverrideCursor();
    return result == 0;
}

// --- Results ---

void TMainFormCloud::StartupSyncDone(int32_t response)
{
    QApplication::restoreOverrideCursor();
    if ((CloudAccount().Status & 2) != 0 && response == 0) {
        const QString password =
            fHost.ChangePassword ? fHost.ChangePassword(fRoot.CloudEmail()) : QString();
        if (password.isEmpty()) {
            StopBusy();
            SetGlyph(GlyphError);
            fRoot.SetCloudConnectionMode(cmDisconnectedByError);
            UpdateCloudStatus();
            return;
        }
        fRoot.SetCloudPassword(password);
    }
    ShowCloudError(response, QString());
    StopBusy();
    if (response != 0) {
        SetGlyph(fUnavailable ? GlyphUnavailable : GlyphError);
        if (Disconnects(response))
            fRoot.SetCloudConnectionMode(cmDisconnectedByError);
        ShowUsersButton();
        UpdateCloudStatus();
        return;
    }
    SetGlyph(GlyphConnected);
    ShowUsersButton();
    SetCloudReady(true);
    RequestMessages();
    UpdateCloudStatus();
}

void TMainFormCloud::CloudSyncDone(int32_t response)
{
    fPeriodicPending = false;
    if (response == 0) {
        Q_EMIT ProjectPageStale();
        Q_EMIT RefreshRequested();
    } else if (Disconnects(response)) {
        fRoot.SetCloudConnectionMode(cmDisconnectedByError);
    }
    RequestMessages();
    ShowCloudError(response, QString());
    UpdateCloudStatus();
    QApplication::restoreOverrideCursor();
    StopBusy();
    if (response == 0)
        SetGlyph(GlyphConnected);
    else if (!fUnavailable)
        SetGlyph(GlyphError);
    if (fHost.tmCloud)
        fHost.tmCloud->start();
}

void TMainFormCloud::ProjectSyncDone(int32_t response)
{
    StopBusy();
    if (Disconnects(response))
        fRoot.SetCloudConnectionMode(cmDisconnectedByError);
    // Reported as every other round's result: the line tells what the glyph shows.
    ShowCloudError(response, QString());
    if (response == 0)
        SetGlyph(GlyphConnected);
    else if (!fUnavailable)
        SetGlyph(GlyphError);
    UpdateCloudStatus();
    Q_EMIT ProjectPageStale();
    Q_EMIT RefreshRequested();
    RequestMessages();
}

void TMainFormCloud::FullRefreshDone(int32_t response)
{
    if (JvProgressDialog1)
        JvProgressDialog1->hide();
    QApplication::restoreOverrideCursor();
    Q_EMIT TableStale();
    // The statuses the refresh brought are told by the model to the settings page.
    ShowCloudError(response, QString());
    UpdateCloudStatus();
    RequestMessages();
    // The figures of this refresh, not of the round before it; a refresh that failed brought
    // none, so it tells why instead.
    Q_EMIT FullRefreshFinished(
        response == 0 ? fRoot.CloudPerformance()
                      : FullRefreshFailed.arg(THourvaneCloudService::CodeStr(response)));
}

void TMainFormCloud::CloudErrorRaised(int32_t code, const QString& text)
{
    ShowCloudError(code, text);
    UpdateCloudStatus();
    StopBusy();
    if (fUnavailable)
        return;
    switch (fRoot.CloudConnectionMode()) {
    case cmConnected:
        // Connected still (a lost network is no reason to disconnect), but the glyph tells
        // the failure until a synchronisation succeeds.
        SetGlyph(code == 0 ? GlyphConnected : GlyphError);
        break;
    case cmDisconnectedByError:
        SetGlyph(GlyphError);
        break;
    default:
        SetGlyph(GlyphOffline);
        break;
    }
}

void TMainFormCloud::ShowCloudError(int32_t code, const QString& text)
{
    if (code == 0 || code == fLastCloudErrorCode) {
        JvTrayIcon1Counter = -1;
        fLastCloudErrorCode = code;
        fConnectionFailure = 0;
        if (code == 0 && fUnavailable)
            SetGlyph(fRoot.CloudConnectionMode() == cmConnected ? GlyphConnected : GlyphOffline);
        return;
    }
    if (code == -3 || code == -5) {
        // No balloon and no remembered code for these until they repeat, but the line tells
        // the failure from the first one on, as the glyph turning red does.
        fConnectionFailure = code;
        if (JvTrayIcon1Counter == -1) {
            JvTrayIcon1Counter = 3;
        } else if (JvTrayIcon1Counter > 0 && --JvTrayIcon1Counter == 0) {
            fHeader.btnCloud->StopAnimate();
            SetGlyph(GlyphUnavailable);
        }
        return;
    }
    // A code not shown before: one balloon, the count of connection failures restarts.
    QString body = THourvaneCloudService::CodeStr(code);
    if (!text.isEmpty() && text != body)
        body += QStringLiteral(" ") + text;
    fTray.BalloonHint(body, QStringLiteral("Hourvane"), bfInfo, 10000, bkCloudError);
    JvTrayIcon1Counter = -1;
    fLastCloudErrorCode = code;
    fConnectionFailure = 0;
}

void TMainFormCloud::ProcessCloudMessages()
{
    if (fRoot.CloudMessages().Count() == 0 || fProcessing)
        return;
    fProcessing = true;
    // Taken out first: items finishing later queue messages of their own for the next round.
    THourvaneMessageList messages;
    messages.AddItems(fRoot.CloudMessages());
    QString note;
    std::vector<int64_t> shared;
    for (int i = 0; i < messages.Count(); ++i) {
        const THourvaneMessage message = *messages[i];
        QString told;
        if (message.Kind == 1 || message.Kind == 3) {
            if (message.Kind == 1) {
                if (const int64_t serial = AddSharedProject(fRoot, message.ID))
                    shared.push_back(serial);
            } else {
                told = WithdrawProject(fRoot, message.ID, note);
            }
            fRoot.ReSyncButtons();
            Q_EMIT ProjectListStale();
            Q_EMIT RefreshRequested();
        } else if (message.Kind == 10 || message.Kind == 11) {
            Q_EMIT UsersChanged();
        }
        fTray.BalloonHint(message.Text + told + note, QStringLiteral("Hourvane Cloud message"),
                          bfInfo, MessageBalloonMs, bkCloudMessage);
    }
    fProcessing = false;
    // The shared projects come whole in one background round, as the chosen ones do.
    FetchNewProjects(shared);
    UpdateCloudStatus();
    // Messages that arrived meanwhile show in the next round.
    if (fRoot.CloudMessages().Count() > 0)
        RequestMessages();
}

// --- The status line ---

void TMainFormCloud::UpdateCloudStatus(THourvaneProject* project)
{
    if (!project && fHost.SelectedProject)
        project = fHost.SelectedProject();
    if (!fStatusLine)
        return;
    // The latest failure: a connection failure still being counted is newer than the code
    // last told.
    const int32_t failure = fConnectionFailure != 0 ? fConnectionFailure : fLastCloudErrorCode;
    if (const std::optional<TCloudStatus> status = CloudStatusOf(fRoot, project, failure))
        fStatusLine->Show(*status);
    else
        fStatusLine->HideLine();
}

void TMainFormCloud::ShowSynchronizing()
{
    if (fStatusLine)
        fStatusLine->Show({QStringLiteral("Synchronizing"), TCloudStatusLine::GlyphCloud,
                           StatusGrey, StatusGrey});
}

void TMainFormCloud::CloudConnectionChanged(bool fromMenu)
{
    Q_EMIT ProjectListStale();
    fHeader.FormResize();
    const THourvaneConnectionMode mode = fRoot.CloudConnectionMode();
    if (mode == cmConnected) {
        SetCloudReady(true);
        SetGlyph(GlyphConnected);
        if (fromMenu) {
            fHeader.btnCloud->Animate();
            if (fHost.tmCloud)
                fHost.tmCloud->setProperty("Tag", 1000000);
        }
    } else {
        SetCloudReady(false);
        fHeader.btnCloud->StopAnimate();
        SetGlyph(mode == cmDisconnectedByError ? GlyphError : GlyphOffline);
    }
    ShowUsersButton();
    UpdateCloudStatus();
    // Signed in from the menu: the account's users in front, where the account lets the user
    // see them (the page bar offers no way back to a page it does not show).
    if (fromMenu && mode == cmConnected && THourvaneCloudService::CanShowUserManagement())
        Q_EMIT UsersPageRequested();
}

// --- Commands ---

void TMainFormCloud::SynchroniseSelected()
{
    if (!fRoot.CloudConnectionAllowed())
        return;
    THourvaneProject* project = fHost.SelectedProject ? fHost.SelectedProject() : nullptr;
    if (!project || project->dbID() <= 0)
        return;
    if (fHost.tmCloud)
        fHost.tmCloud->setProperty("Tag", 0);
    StartBusy();
    ShowSynchronizing();
    // Painted at the event loop's next pass (or by a wait's paints): a repaint here could
    // land inside another paint of a nested loop.
    if (fStatusLine)
        fStatusLine->update();
    Queue({project}, smFull, &TMainFormCloud::ProjectSyncDone);
}

void TMainFormCloud::SynchroniseNow()
{
    if (fHost.tmCloud)
        fHost.tmCloud->setProperty("Tag", fRoot.MinimumSyncInterval() * 6 - 1);
    tmCloudTimer();
}

void TMainFormCloud::StartFullRefresh()
{
    if (!fRoot.CloudConnectionAllowed())
        return;
    int count = 0;
    for (const THourvaneProject* project : fRoot.Projects())
        if (project->dbID() > 0)
            ++count;
    QWidget* parent = fStatusLine ? fStatusLine->window() : nullptr;
    if (TMessageBox::Question(parent,
                              QStringLiteral("Start updating all cloud projects? This may take a "
                                             "while..."),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::No) != TMessageBox::Yes)
        return;
    if (!JvProgressDialog1) {
        JvProgressDialog1 = new QProgressDialog(parent);
        JvProgressDialog1->setObjectName(QStringLiteral("JvProgressDialog1"));
        JvProgressDialog1->setWindowTitle(QStringLiteral("Cloud full refresh in progress"));
        JvProgressDialog1->setCancelButton(nullptr);
        JvProgressDialog1->setAutoClose(false);
        JvProgressDialog1->setAutoReset(false);
        JvProgressDialog1->setMinimumDuration(0);
    }
    JvProgressDialog1->setRange(0, count);
    JvProgressDialog1->setValue(0);
    JvProgressDialog1->setLabelText(QStringLiteral("Starting..."));
    JvProgressDialog1->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    Queue({}, smFull, &TMainFormCloud::FullRefreshDone);
}

void TMainFormCloud::FetchNewProjects(const std::vector<int64_t>& serials)
{
    std::vector<THourvaneProject*> projects;
    for (const int64_t serial : serials)
        if (THourvaneProject* project = fRoot.ProjectBySerial(serial);
            project && project->dbID() > 0)
            projects.push_back(project);
    if (projects.empty() || !fRoot.CloudConnectionAllowed())
        return;
    StartBusy();
    const THourvaneProject* shown = fHost.SelectedProject ? fHost.SelectedProject() : nullptr;
    if (shown && std::find(projects.begin(), projects.end(), shown) != projects.end())
        ShowSynchronizing();
    Queue(projects, smFull, &TMainFormCloud::ProjectSyncDone);
}
