#pragma once

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"
#include "core/model/ProjectData.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

enum THourvaneConnectionMode : uint8_t
{
    cmNoCloud,
    cmDisconnected,
    cmConnected,
    cmDisconnectedByError
};
enum THourvaneBackupInterval : uint8_t
{
    pbiHour,
    pbiDay,
    pbiWeek,
    pbiMonth,
    pbiNone
};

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
    // makes Value the running one.
    void SetActiveActivity(THourvaneActivity* value);
    THourvaneProject* ActiveProject() const;
    // The activity parked by a suspend or restored from the data file, waiting for WakeUp.
    THourvaneActivity* SleepActivity() const { return fSleepActivity; }
    void Sleep();
    void WakeUp();
    void ResumeQuestionAnswered(void* sender, void*& data, int32_t dataType, bool confirmed);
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

    // --- Ids ---
    int64_t GenerateID();
    void GenerateUserID();
    uint32_t UserHash() const { return fUserHash; }
    void SetUserHash(uint32_t value) { fUserHash = value; }
    uint32_t LastID() const { return fLastID; }
    void SetLastID(uint32_t value) { fLastID = value; }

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
    TJvDesktopAlertPosition PopupPosition() const { return fPopupPosition; }
    void SetPopupPosition(TJvDesktopAlertPosition value);
    THVanFontType FontType() const { return fFontType; }

    // --- Events ---
    THourvaneNotifyEvent OnChange;
    THourvaneNotifyEvent OnTrayIconAnimate;
    THourvaneCloudError OnCloudError;
    // Messages for the user ("Cannot close, ..."); the main window shows them.
    THourvaneMessageEvent OnMessage;

    // --- Options ---
    int32_t IdleReminderTimeOut() const { return fIdleReminderTimeOut; }
    void SetIdleReminderTimeOut(int32_t v) { fIdleReminderTimeOut = v; }
    bool ShowPrices() const { return fShowPrices; }
    void SetShowPrices(bool v) { fShowPrices = v; }
    bool ShowProjectPrices() const { return fShowProjectPrices; }
    void SetShowProjectPrices(bool v) { fShowProjectPrices = v; }
    int32_t ReminderInterval() const { return fReminderInterval; }
    void SetReminderInterval(int32_t v) { fReminderInterval = v; }
    int32_t DefaultDuration() const { return fDefaultDuration; }
    void SetDefaultDuration(int32_t v) { fDefaultDuration = v; }
    int32_t MinimumDuration() const { return fMinimumDuration; }
    void SetMinimumDuration(int32_t v) { fMinimumDuration = v; }
    bool PortableMode() const { return fPortableMode; }
    TColor InactiveTimerColor() const { return fInactiveTimerColor; }
    void SetInactiveTimerColor(TColor v) { fInactiveTimerColor = v; }
    THourvaneBackupInterval BackupInterval() const { return fBackupInterval; }
    void SetBackupInterval(THourvaneBackupInterval v) { fBackupInterval = v; }
    const QString& Currency() const { return fCurrency; }
    void SetCurrency(const QString& v) { fCurrency = v; }
    THourvanePeriodType ReportPeriod() const { return fReportPeriod; }
    void SetReportPeriod(THourvanePeriodType v) { fReportPeriod = v; }
    int32_t DecimalResolution() const { return fDecimalResolution; }
    void SetDecimalResolution(int32_t v) { fDecimalResolution = v; }
    const QString& CloudEmail() const { return fCloudEmail; }
    void SetCloudEmail(const QString& v) { fCloudEmail = v; }
    const QString& CloudPassword() const { return fCloudPassword; }
    void SetCloudPassword(const QString& v) { fCloudPassword = v; }
    int32_t CloudUserID() const { return fCloudUserID; }
    void SetCloudUserID(int32_t v) { fCloudUserID = v; }
    THourvaneConnectionMode CloudConnectionMode() const { return fCloudConnectionMode; }
    void SetCloudConnectionMode(THourvaneConnectionMode v) { fCloudConnectionMode = v; }
    bool CloudConnectionAllowed() const { return fCloudConnectionMode == cmConnected; }
    bool KeepDuration() const { return fKeepDuration; }
    void SetKeepDuration(bool v) { fKeepDuration = v; }
    THourvaneSortMode SortMode() const { return fSortMode; }
    void SetSortMode(THourvaneSortMode v) { fSortMode = v; }
    bool InformProjectUsers() const { return fInformProjectUsers; }
    void SetInformProjectUsers(bool v) { fInformProjectUsers = v; }
    bool ResetInactiveTimerColor() const { return fResetInactiveTimerColor; }
    void SetResetInactiveTimerColor(bool v) { fResetInactiveTimerColor = v; }
    const QString& CloudPerformance() const { return fCloudPerformance; }
    void SetCloudPerformance(const QString& v) { fCloudPerformance = v; }
    int32_t MinimumSyncInterval() const { return fMinimumSyncInterval; }
    void SetMinimumSyncInterval(int32_t v) { fMinimumSyncInterval = v; }
    bool StartDefaultTask() const { return fStartDefaultTask; }
    void SetStartDefaultTask(bool v) { fStartDefaultTask = v; }
    int32_t GridFontSize() const { return fGridFontSize; }
    void SetGridFontSize(int32_t v) { fGridFontSize = v; }
    const QString& GridFontName() const { return fGridFontName; }
    void SetGridFontName(const QString& v) { fGridFontName = v; }

    // Currency followed by " %.2f"; the grid's money format "." + Currency + " 0.00".
    QString CurrencyFormat() const;
    QString CurrencyGridFormat() const;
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
    uint32_t fUserHash = 0;
    uint32_t fLastID = 0;
    int32_t fIdleReminderTimeOut = 5;
    THVanFontType fFontType = ftArialDefault;
    bool fShowPrices = false;
    bool fShowProjectPrices = false;
    int32_t fReminderInterval = 0;
    TJvDesktopAlertPosition fPopupPosition = dapBottomRight;
    int32_t fDefaultDuration = 60;
    int32_t fMinimumDuration = 1;
    bool fPortableMode = true;
    TColor fInactiveTimerColor = 0x00F5F5F5;
    THourvaneBackupInterval fBackupInterval = pbiDay;
    QString fCurrency;
    THourvanePeriodType fReportPeriod = ptpNone;
    int32_t fDecimalResolution = 2;
    QString fCloudEmail;
    QString fCloudPassword;
    int32_t fCloudUserID = 0;
    THourvaneConnectionMode fCloudConnectionMode = cmNoCloud;
    bool fKeepDuration = false;
    THourvaneSortMode fSortMode = smNone;
    bool fInformProjectUsers = true;
    bool fResetInactiveTimerColor = true;
    QString fCloudPerformance;
    int32_t fMinimumSyncInterval = 1;
    bool fStartDefaultTask = false;
    int32_t fGridFontSize = 0;
    QString fGridFontName;
    bool fLoadingDataFile = false;
    THourvaneReportConfigList fReportConfigs;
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
