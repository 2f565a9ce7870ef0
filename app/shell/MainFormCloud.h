#pragma once

#include "app/shell/CloudStatusLine.h"
#include "core/model/HourvaneCloudService.h"
#include "platform/Color.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QProgressDialog;
class QTimer;
class THourvane;
class THourvaneHeader;
class THourvaneProject;
class THourvaneTray;

// What the cloud side asks of the window (answers only; what it tells goes out as signals).
// The window fills it, a test hands in its own.
struct TMainFormCloudHost
{
    // The project page's selection; null for none.
    std::function<THourvaneProject*()> SelectedProject;
    // The activity table has an open cell editor.
    std::function<bool()> EditorOpen;
    // The tick count of the last cell edit (0: none).
    std::function<uint64_t()> LastEditTick;
    // Milliseconds since the user's last input; unset: GetIdleTicks.
    std::function<uint32_t()> IdleMs;
    // The main window is in front or the tray popup shows.
    std::function<bool()> UserLooking;
    // The password of the account must change: the new password, or empty when cancelled.
    // Unset: treated as cancelled.
    std::function<QString(const QString& email)> ChangePassword;
    // Queues a synchronisation work item whose completion hands its result to Done. Unset:
    // THourvaneCloudSynchronize with the cloud side as its registered owner.
    std::function<void(const std::vector<THourvaneProject*>& projects, THourvaneSyncMode mode,
                       std::function<void(int32_t response)> done)>
        QueueSync;
    // Pending items of the REST queue; unset: the cloud service's.
    std::function<int()> QueueCount;
    // The periodic synchronisation's timer (its "Tag" property counts) and the message timer
    // the window owns.
    QTimer* tmCloud = nullptr;
    QTimer* tmCheckCloudMessages = nullptr;
};

// The main window's side of the cloud: the cloud button's glyph colour and pulse, the project
// page's status line, the balloons of errors and of the service's messages, the periodic rule
// and the completion of the start-up, periodic, single-project and full synchronisations.
// Registered as the receiver of asynchronous cloud results from construction to destruction,
// so an item finishing after the window went applies nothing.
class TMainFormCloud : public QObject
{
    Q_OBJECT

public:
    static constexpr TColor GlyphConnected = 0xFFB66C; // light blue
    static constexpr TColor GlyphError = 0x0000FF;     // red
    static constexpr TColor GlyphOffline = clWhite;
    static constexpr TColor GlyphUnavailable = 0xC0C0C0; // silver
    static constexpr TColor StatusGrey = TCloudStatusLine::Grey;
    static constexpr TColor StatusRed = TCloudStatusLine::Red;
    static constexpr TColor StatusGreen = TCloudStatusLine::Green;

    TMainFormCloud(THourvane& root, THourvaneHeader& header, THourvaneTray& tray,
                   TMainFormCloudHost host, QObject* parent = nullptr);
    ~TMainFormCloud() override;
    TMainFormCloud(const TMainFormCloud&) = delete;
    TMainFormCloud& operator=(const TMainFormCloud&) = delete;

    // The status line for the project page to place.
    TCloudStatusLine* StatusLine() const { return fStatusLine.data(); }

    // --- The window's steps ---
    // The start-up step's part: the start-up synchronisation, or the glyph by the mode.
    void Startup();
    // One tick of either cloud timer.
    void tmCloudTimer();
    // One tick of the message timer; from the third on, the messages are processed.
    void tmCheckCloudMessagesTimer();
    void RequestMessages();
    // The post-only synchronisation of the final save: true when it changed the model.
    bool SynchronizePostOnly();
    // The cloud menu opens under the cloud button; unset, the button stays hidden.
    void SetCloudMenu(std::function<void(QWidget* anchor)> menu);
    void OpenCloudMenu();
    // A not-connected balloon's click: the window on its project page, then the menu.
    void OpenCloudMenuFromTray();
    // The page bar's users button as the connection and the account allow.
    void ShowUsersButton();

    // --- Results ---
    void StartupSyncDone(int32_t response);
    void CloudSyncDone(int32_t response);
    void ProjectSyncDone(int32_t response);
    void FullRefreshDone(int32_t response);
    // The root's OnCloudError.
    void CloudErrorRaised(int32_t code, const QString& text);
    void ShowCloudError(int32_t code, const QString& text);
    void ProcessCloudMessages();
    // The status line for Project, or for the selected project when null.
    void UpdateCloudStatus(THourvaneProject* project = nullptr);
    // The connection changed: glyph, list and, from the cloud menu (FromMenu), a
    // synchronisation at the next tick and the users page in front.
    void CloudConnectionChanged(bool fromMenu);

    // --- Commands ---
    // The status glyph's click: the selected project alone, in full.
    void SynchroniseSelected();
    // The status line's double click: the periodic synchronisation now.
    void SynchroniseNow();
    // The settings page's "Cloud refresh".
    void StartFullRefresh();
    // Cloud projects just added here (by serial) fetched whole in one background
    // synchronisation that ends as the status glyph's own does.
    void FetchNewProjects(const std::vector<int64_t>& serials);

    // --- State ---
    int32_t LastCloudErrorCode() const { return fLastCloudErrorCode; }
    int Counter() const { return JvTrayIcon1Counter; }
    TColor GlyphColor() const { return fGlyphColor; }
    QString GlyphHint() const;
    bool Syncing() const;
    QProgressDialog* ProgressDialog() const { return JvProgressDialog1; }
    // The settings page's "Cloud refresh" may be offered: a start-up synchronisation went
    // through or the user connected.
    bool CloudReady() const { return fCloudReady; }

    // Whether a disconnecting result: the account itself was refused.
    static bool Disconnects(int32_t code);

Q_SIGNALS:
    // A not-connected balloon asked for the cloud menu: the window shows its project page.
    void CloudMenuRequested();
    // A synchronisation changed what the project page shows: it shows the selected project
    // again.
    void ProjectPageStale();
    // Projects came or went: the project list and the popup's buttons again.
    void ProjectListStale();
    // The window's general refresh, now.
    void RefreshRequested();
    // The activity table again, now.
    void TableStale();
    // The service changed users or groups: the users page, when in front, reads them again.
    void UsersChanged();
    // Signed in from the cloud menu: the users page to the front.
    void UsersPageRequested();
    // The settings page's cloud refresh button may be offered, or not.
    void CloudReadyChanged(bool ready);
    // A full refresh ended: its transfer statistics, or, when it failed, that it failed and why.
    void FullRefreshFinished(const QString& outcome);

private:
    void SetGlyph(TColor color);
    void SetCloudReady(bool value);
    void StartBusy();
    // The glyph turns until the last of our rounds has ended: a periodic round ending first
    // must not hide a project fetch still on its way.
    void StopBusy();
    void ShowCloudButton();
    void Queue(const std::vector<THourvaneProject*>& projects, THourvaneSyncMode mode,
               void (TMainFormCloud::*done)(int32_t));
    void ShowSynchronizing();

    THourvane& fRoot;
    THourvaneHeader& fHeader;
    THourvaneTray& fTray;
    TMainFormCloudHost fHost;
    // Placed in the project page, which goes with the window after this object.
    QPointer<TCloudStatusLine> fStatusLine;
    QProgressDialog* JvProgressDialog1 = nullptr;
    std::function<void(QWidget*)> fCloudMenu;
    int32_t fLastCloudErrorCode = 0;
    // The connection failure (-3, -5) of the latest report while the repeats are counted; 0
    // once another code or a success came.
    int32_t fConnectionFailure = 0;
    int JvTrayIcon1Counter = -1;
    double LastConnectionReminderTime = 0;
    TColor fGlyphColor = GlyphOffline;
    bool fUnavailable = false;
    int fPending = 0;
    bool fProcessing = false;
    bool fCloudReady = false;
    bool fPeriodicPending = false;
};
