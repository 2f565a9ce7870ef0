#pragma once

#include "core/model/ActivityLeaving.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneOptions.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/model/ProjectData.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class THourvane;
using THourvaneNotifyEvent = std::function<void(THourvane* sender)>;
using THourvaneCloudError =
    std::function<void(THourvane* sender, int32_t errorCode, const QString& errorMessage)>;
using THourvaneMessageEvent = std::function<void(THourvane* sender, const QString& message)>;

// Set by the main window when it is created; the grid font size when none is chosen.
extern int32_t DefaultGridFontSize;

// The data type of the resume question in the tray popup.
constexpr int32_t ResumeQuestionDataType = 1;

// The whole time-tracking state of the running program: projects with their activities, the
// global tasks, the statuses, every user option, the running activity and the one parked by a
// suspend. Main thread only.
class THourvane : public TProjectTotals
{
public:
    THourvane();
    ~THourvane() override;
    THourvane(const THourvane&) = delete;
    THourvane& operator=(const THourvane&) = delete;

    // The signals screens listen to; the root owns them and outlives every batch on them.
    THourvaneEvents& Events() const { return *fEvents; }
    // The project with this run-time serial in the root's list; null once it has gone (also
    // after a load replaced the list: loaded projects take fresh serials).
    THourvaneProject* ProjectBySerial(int64_t serial) const
    {
        return fProjects ? fProjects->BySerial(serial) : nullptr;
    }

    // The events one of the root's own lists (tasks, statuses, clients, invoices, report
    // settings) raises its changes on; null for any other list (a copy, a list being built)
    // and while the root is muted, so that building or reading a list tells no one.
    THourvaneEvents* ListEvents(const void* list) const;

    // True from the start of the teardown: lists then free their items without touching the
    // root's references.
    bool Destroying() const { return fDestroying; }

    // --- Owned lists ---
    THourvaneProjectList& Projects() { return *fProjects; }
    const THourvaneProjectList& Projects() const { return *fProjects; }
    THourvaneTaskList& Tasks() { return *fTasks; }
    const THourvaneTaskList& Tasks() const { return *fTasks; }
    THourvaneStatusList& Statuses() { return *fStatuses; }
    const THourvaneStatusList& Statuses() const { return *fStatuses; }
    THourvanePopup& DA() { return *fDA; }
    THourvaneReportConfigList& ReportConfigs() { return fReportConfigs; }
    const THourvaneReportConfigList& ReportConfigs() const { return fReportConfigs; }
    THourvaneMessageList& CloudMessages() { return fCloudMessages; }

    // --- The data file ---
    // The root node's keys; the caller writes into a fresh tree.
    void WriteToFiler(TTreeFilerNode& filer);
    // All or nothing: the keys are read into a detached root first, so a value that cannot be
    // read raises and leaves this model as it was.
    void ReadFromFiler(TTreeFilerNode& filer);
    // True while the data file itself is read: only then does an activity's "Running" count.
    bool LoadingDataFile() const { return fLoadingDataFile; }

    // --- Clients and invoices ---
    THourvaneClientList& Clients() { return *fClients; }
    const THourvaneClientList& Clients() const { return *fClients; }
    THourvaneInvoiceList& Invoices() { return *fInvoices; }
    const THourvaneInvoiceList& Invoices() const { return *fInvoices; }
    // Before a project goes: the invoice lines and copies linked to it keep its name instead.
    void ProjectLeavingInvoices(const THourvaneProject* project) noexcept;

    // --- The timer ---
    THourvaneActivity* ActiveActivity() const { return fActiveActivity; }
    // Ends the running activity now (marking it modified unless it is being uploaded) and
    // makes Value the running one. Starting another activity while one is parked settles the
    // resume question as No: the parked one keeps its stop time and the question goes.
    void SetActiveActivity(THourvaneActivity* value);
    THourvaneProject* ActiveProject() const;
    // The activity parked by a suspend or restored from the data file, waiting for WakeUp.
    THourvaneActivity* SleepActivity() const { return fSleepActivity; }
    void Sleep();
    void WakeUp();
    void ResumeQuestionAnswered(void* sender, void*& data, int32_t dataType, bool confirmed);
    // The resume question's header and text as of now; false without a parked activity.
    bool ResumeQuestionTexts(QString& header, QString& text) const;
    // Stopping a timer at a past moment: the running activity ends at EndTime (its start moves
    // back to EndTime when that lies before it), is marked modified and stops running. No
    // event; the caller raises it.
    void StopActiveActivityAt(double endTime);
    // The data-file reader's "Running": a cloud project's activity runs on at once, a local
    // one is parked until WakeUp. No event, nothing else ended.
    void RestoreRunningActivity(THourvaneActivity* activity);
    // Called by every path on which an activity leaves the model: a running or parked
    // reference to it is dropped, without an event.
    void ActivityLeaving(const THourvaneActivity* activity) noexcept;
    // Screens that keep activity pointers between their refills (the activity table) hear of
    // every activity that leaves, before it is freed; the observer must not touch it. Not
    // called during the root's own teardown. The observer lasts as long as the subscription
    // returned, which may outlive the root.
    using TActivityLeavingObserver = std::function<void(const THourvaneActivity* activity)>;
    [[nodiscard]] TActivityLeavingSubscription
    AddActivityLeavingObserver(TActivityLeavingObserver observer);

    // --- Ids ---
    int64_t GenerateID();
    void GenerateUserID();
    uint32_t UserHash() const { return fOptions.UserHash; }
    void SetUserHash(uint32_t value) { fOptions.UserHash = value; }
    uint32_t LastID() const { return fOptions.LastID; }
    void SetLastID(uint32_t value) { fOptions.LastID = value; }

    // --- Operations ---
    void CreateInitialProjects();
    // Refuses while a timer runs: shows the popup and the message.
    void CloseQuery(bool& canClose);
    bool ChangeStatusName(const QString& oldName, const QString& newName);
    bool ChangeTaskName(const QString& oldName, const QString& newName);
    void Purge();
    void RemoveCloudProjects();
    void RemoveModifiedActivities(THourvaneActivityList& modifiedActivities);
    void ResetActiveCloudActivity(THourvaneActivity* activity);
    bool HasPendingCloudModifications() const;
    QString GetTotalStr(THVanLayout layout) const override;
    QString GetGridFontName() const;
    int32_t GetGridFontSize() const;
    static QString GetProjectFileName();
    void RaiseChange();

    // --- The tray popup ---
    void Execute();
    void ReSyncButtons();
    void UpdateGUI(bool fullRefresh);
    TJvDesktopAlertPosition PopupPosition() const { return fOptions.PopupPosition; }
    void SetPopupPosition(TJvDesktopAlertPosition value);
    THVanFontType FontType() const { return fFontType; }

    // --- The tray icon ---
    // Keeps the icon (not owned; null lets go of it) and follows its animation with
    // TrayIconAnimate. The icon must not outlive the root, or must let go first.
    void SetTrayIcon(THourvaneTrayIcon* trayIcon);
    THourvaneTrayIcon* TrayIcon() const { return fTrayIcon; }
    // The 24-pixel animation frames (not owned), handed on to the popup's header.
    void SetImages24(const TImageList* images);
    const TImageList* Images24() const { return fImages24; }
    // The icon's animation handler: the popup's header shows the same frame, then
    // OnTrayIconAnimate.
    void TrayIconAnimate(THourvaneTrayIcon* sender);

    // --- Events ---
    THourvaneNotifyEvent OnChange;
    THourvaneNotifyEvent OnTrayIconAnimate;
    THourvaneCloudError OnCloudError;
    // Messages for the user ("Cannot close, ..."); the main window shows them.
    THourvaneMessageEvent OnMessage;

    // --- Options ---
    // Every option the data file keeps; the accessors below read and write them one by one.
    const THourvaneOptions& Options() const { return fOptions; }
    void SetOptions(const THourvaneOptions& value)
    {
        // A copy taken while the keyring gave no password carries that mark: a new e-mail or
        // password in it must end it, as the setters below do, or a save would drop them.
        THourvaneOptions next = value;
        if (next.CloudEmail != fOptions.CloudEmail || next.CloudPassword != fOptions.CloudPassword)
            next.CloudPasswordUnavailable = false;
        ChangeOption(fOptions, next);
    }
    int32_t IdleReminderTimeOut() const { return fOptions.IdleReminderTimeOut; }
    void SetIdleReminderTimeOut(int32_t v) { ChangeOption(fOptions.IdleReminderTimeOut, v); }
    bool ShowPrices() const { return fOptions.ShowPrices; }
    void SetShowPrices(bool v) { ChangeOption(fOptions.ShowPrices, v); }
    bool ShowProjectPrices() const { return fOptions.ShowProjectPrices; }
    void SetShowProjectPrices(bool v) { ChangeOption(fOptions.ShowProjectPrices, v); }
    int32_t ReminderInterval() const { return fOptions.ReminderInterval; }
    void SetReminderInterval(int32_t v) { ChangeOption(fOptions.ReminderInterval, v); }
    int32_t DefaultDuration() const { return fOptions.DefaultDuration; }
    void SetDefaultDuration(int32_t v) { ChangeOption(fOptions.DefaultDuration, v); }
    int32_t MinimumDuration() const { return fOptions.MinimumDuration; }
    void SetMinimumDuration(int32_t v) { ChangeOption(fOptions.MinimumDuration, v); }
    bool PortableMode() const { return fPortableMode; }
    TColor InactiveTimerColor() const { return fOptions.InactiveTimerColor; }
    void SetInactiveTimerColor(TColor v) { ChangeOption(fOptions.InactiveTimerColor, v); }
    THourvaneBackupInterval BackupInterval() const { return fOptions.BackupInterval; }
    void SetBackupInterval(THourvaneBackupInterval v) { ChangeOption(fOptions.BackupInterval, v); }
    const QString& Currency() const { return fOptions.Currency; }
    void SetCurrency(const QString& v) { ChangeOption(fOptions.Currency, v); }
    THourvanePeriodType ReportPeriod() const { return fOptions.ReportPeriod; }
    void SetReportPeriod(THourvanePeriodType v) { ChangeOption(fOptions.ReportPeriod, v); }
    int32_t DecimalResolution() const { return fOptions.DecimalResolution; }
    void SetDecimalResolution(int32_t v) { ChangeOption(fOptions.DecimalResolution, v); }
    const QString& CloudEmail() const { return fOptions.CloudEmail; }
    void SetCloudEmail(const QString& v)
    {
        if (v != fOptions.CloudEmail)
            fOptions.CloudPasswordUnavailable = false;
        ChangeOption(fOptions.CloudEmail, v);
    }
    const QString& CloudPassword() const { return fOptions.CloudPassword; }
    void SetCloudPassword(const QString& v)
    {
        if (v != fOptions.CloudPassword)
            fOptions.CloudPasswordUnavailable = false;
        ChangeOption(fOptions.CloudPassword, v);
    }
    // The file left the password to a keyring that gave none this run (see the options).
    bool CloudPasswordUnavailable() const { return fOptions.CloudPasswordUnavailable; }
    int32_t CloudUserID() const { return fOptions.CloudUserID; }
    void SetCloudUserID(int32_t v) { ChangeOption(fOptions.CloudUserID, v); }
    THourvaneConnectionMode CloudConnectionMode() const { return fOptions.CloudConnectionMode; }
    void SetCloudConnectionMode(THourvaneConnectionMode v)
    {
        ChangeOption(fOptions.CloudConnectionMode, v);
    }
    bool CloudConnectionAllowed() const
    {
        return fOptions.CloudConnectionMode == cmConnected && !fOptions.CloudPasswordUnavailable;
    }
    bool KeepDuration() const { return fOptions.KeepDuration; }
    void SetKeepDuration(bool v) { ChangeOption(fOptions.KeepDuration, v); }
    THourvaneSortMode SortMode() const { return fOptions.SortMode; }
    void SetSortMode(THourvaneSortMode v) { ChangeOption(fOptions.SortMode, v); }
    bool InformProjectUsers() const { return fOptions.InformProjectUsers; }
    void SetInformProjectUsers(bool v) { ChangeOption(fOptions.InformProjectUsers, v); }
    bool ResetInactiveTimerColor() const { return fOptions.ResetInactiveTimerColor; }
    void SetResetInactiveTimerColor(bool v) { ChangeOption(fOptions.ResetInactiveTimerColor, v); }
    const QString& CloudPerformance() const { return fCloudPerformance; }
    void SetCloudPerformance(const QString& v) { fCloudPerformance = v; }
    int32_t MinimumSyncInterval() const { return fOptions.MinimumSyncInterval; }
    void SetMinimumSyncInterval(int32_t v) { ChangeOption(fOptions.MinimumSyncInterval, v); }
    bool StartDefaultTask() const { return fOptions.StartDefaultTask; }
    void SetStartDefaultTask(bool v) { ChangeOption(fOptions.StartDefaultTask, v); }
    int32_t GridFontSize() const { return fOptions.GridFontSize; }
    void SetGridFontSize(int32_t v) { ChangeOption(fOptions.GridFontSize, v); }
    const QString& GridFontName() const { return fOptions.GridFontName; }
    void SetGridFontName(const QString& v) { ChangeOption(fOptions.GridFontName, v); }

    // Currency followed by " %.2f", also without a symbol (the layouts read it so); the
    // grid's money format "." + Currency + " 0.00", ".0.00" without a symbol.
    QString CurrencyFormat() const;
    QString CurrencyGridFormat() const;
    // An amount as the user reads it in a sentence: the symbol, a blank and two decimals in the
    // user's separator; the bare amount without a symbol.
    QString UserMoneyText(double value) const;
    // The ISO 8601 week number of today.
    int32_t Week() const;

private:
    friend struct THourvaneDataFile;

    // A root that only holds a model being read: no popup of the user interface, no worker
    // threads.
    struct TDetached
    {
    };
    explicit THourvane(TDetached);

    // Sets an option and tells the listeners when the value changed.
    template <class T, class V> void ChangeOption(T& field, const V& value)
    {
        if (AssignChanged(field, value))
            fEvents->NotifyOptions();
    }

    // First, so that it is destroyed last: lists freed in the teardown may still look at it.
    std::unique_ptr<THourvaneEvents> fEvents = std::make_unique<THourvaneEvents>(this);
    bool fDestroying = false;
    std::function<int64_t()> fPreviousIdGenerator;

    std::unique_ptr<THourvaneTaskList> fTasks;
    std::unique_ptr<THourvaneStatusList> fStatuses;
    std::unique_ptr<THourvanePopup> fDA;
    std::unique_ptr<THourvaneProjectList> fProjects;
    // Made here so that every root, also one that only holds a model being read, has them.
    std::unique_ptr<THourvaneClientList> fClients = std::make_unique<THourvaneClientList>(this);
    std::unique_ptr<THourvaneInvoiceList> fInvoices = std::make_unique<THourvaneInvoiceList>(this);

    THourvaneActivity* fActiveActivity = nullptr;
    THourvaneActivity* fSleepActivity = nullptr;
    // Shared with the subscriptions, so that one that outlives the root finds it gone.
    std::shared_ptr<TActivityLeavingObservers> fLeavingObservers =
        std::make_shared<TActivityLeavingObservers>();
    THourvaneOptions fOptions;
    THVanFontType fFontType = ftArialDefault;
    THourvaneTrayIcon* fTrayIcon = nullptr;
    const TImageList* fImages24 = nullptr;
    bool fPortableMode = true;
    QString fCloudPerformance;
    bool fLoadingDataFile = false;
    THourvaneReportConfigList fReportConfigs{this};
    THourvaneMessageList fCloudMessages;
};

// The one root of the process, created on first use.
THourvane* GetHourvane();
bool HourvaneExists();
// Ends the root; the program calls it before the application object goes, tests between
// cases. The accessor sees no root while the teardown runs.
void DestroyHourvane();

// The popup's face family from the installed font families (first match wins).
THVanFontType DetectFontType(const QStringList& families);
// The same from the font database; ftArialDefault without a GUI application.
THVanFontType DetectFontType();

// The 32-bit name hash of a text in the 8-bit code page: ASCII upper case folded, then
// h := rotate-left-5(h xor byte).
uint32_t NameHash(const QString& text);
