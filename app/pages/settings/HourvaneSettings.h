#pragma once

#include "controls/HourvanePage.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class TColorPickerButton;
class THourvane;
class TDataFileOps;
class TFloatGrid;
class TOrvikRollUp;
class TSettingsSection;
class THourvaneTask;
class THourvaneStatus;

// What the settings page asks of the window beyond IHourvaneShell: the things only the window
// knows or owns (the project list's grouping, the debug panel, the update channel, the data
// file's name, operations and saves in flight) and the dialogs of the room beside this one.
class ISettingsPageHost
{
public:
    virtual ~ISettingsPageHost() = default;
    virtual QString DataFileName() const = 0;
    virtual int ProjectGrouping() const = 0;
    virtual void SetProjectGrouping(int value) = 0;
    virtual int UpdateUser() const = 0;
    virtual void SetUpdateUser(int value) = 0;
    virtual bool DebugVisible() const = 0;
    virtual void SetDebugVisible(bool value) = 0;
    // Returns once no save of the data file runs or waits.
    virtual void WaitForSaves() = 0;
    // The data file's disk operations (tests fail chosen steps); null: the plain ones.
    virtual std::shared_ptr<TDataFileOps> FileOps() const = 0;
    // The relocation dialog (Save: the data file saved first); true once the data folder moved.
    virtual bool RunRelocation(const std::function<bool()>& save) = 0;
    // The price change for one task (empty: all tasks).
    virtual bool QueryPriceChange(const QString& taskName) = 0;
};

// The settings page: the user's options, written into the model at once; only Save writes
// the data file, through the window. Six collapsible sections in a scroll box: General,
// Tasks, Backups, Status, Invoices and Cloud. Changed global tasks reach the cloud when the
// page is left.
class THVANSettingsFrame : public THourvanePage
{
    Q_OBJECT

public:
    // The root whose options, tasks, statuses and invoice data the page edits.
    THVANSettingsFrame(IHourvaneShell& shell, THourvane& root, ISettingsPageHost& host,
                       QWidget* parent = nullptr);
    ~THVANSettingsFrame() override;

    // The page contract: each show fills the page; leaving sends the changed tasks.
    void Initialize() override { ConfigToGUI(); }
    bool Leave() override;

    // Fills every control from the model and the window; writes nothing back.
    void ConfigToGUI();
    // Sends the queued tasks when the cloud connection is allowed, else forgets them.
    void UpdateCloud();
    void UpdateStatusList();
    void UpdateTaskList();
    void UpdateBackupList();
    bool CloudReady() const { return fCloudReady; }
    void SetCloudReady(bool value);
    // The note beside "Cloud refresh" tells how the full refresh ended: its transfer
    // statistics, or that it failed and why.
    void ShowCloudPerformance(const QString& performance);
    // Scrolls ten increments per wheel notch when the point (global) lies on the page.
    bool HandleMouseWheel(const QPoint& globalPos, int angleDelta);

Q_SIGNALS:
    // What the model tells (options, tasks, statuses, invoices and their settings, the
    // client display) the screens and the save hear from the model itself.
    // A backup was restored or the data folder moved: the data file on disk is another one.
    void DataFileReplaced();
    // The cloud credentials were removed.
    void CloudConnectionChanged();
    // "Cloud refresh": the full refresh of the cloud projects.
    void CloudRefreshRequested();
    // A key of the window's own was edited (seconds, hints, grouping, update channel): the
    // window saves it with its keys.
    void WindowKeysChanged();

public:
    // The tasks changed here and not sent yet, by id.
    const std::vector<int64_t>& TasksToUpdate() const { return fTasksToUpdate; }

    // The actions behind the buttons, also for tests.
    void AddTask(const QString& name);
    void DeleteTaskRow(int row);
    void AddStatus(const QString& name);
    void DeleteStatusRow(int row);
    void RestoreBackupRow(int row);
    void DeleteBackupRow(int row);
    void SaveClicked();
    void RelocateClicked();
    void ClearCloudClicked();

    TFloatGrid* TaskGrid() const { return fTaskGrid; }
    TFloatGrid* StatusGrid() const { return fStatusGrid; }
    TFloatGrid* BackupGrid() const { return fBackupGrid; }
    QScrollArea* ScrollBox() const { return fScrollBox; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildGeneral();
    void BuildTasks();
    void BuildBackups();
    void BuildStatus();
    void BuildInvoices();
    void BuildCloud();
    TSettingsSection* AddSection(const QString& name, const QString& caption);
    void FitHost();

    void OptionChanged();
    void InvoiceChanged();
    void TaskCellChanged(int col, int row);
    void StatusCellChanged(int col, int row);
    void QueueTask(THourvaneTask* task);
    void TaskPrices(bool allTasks);
    void ReEnableSave();
    void ShowSaveLabel();
    void SetGridFonts();
    // The controls bound to the root's options by key, each shown from and written to them.
    void BindOptions();

    THourvane& fRoot;
    ISettingsPageHost& fHost;
    struct TOptionBinding;
    std::vector<TOptionBinding> fOptionBindings;
    bool fUpdating = false;
    std::vector<int64_t> fTasksToUpdate;
    bool fCloudReady = false;
    // The backups list rows' files.
    std::vector<QString> fBackupPaths;

    QScrollArea* fScrollBox = nullptr;
    QWidget* pnlHost = nullptr;
    QVBoxLayout* fHostLayout = nullptr;
    std::vector<TSettingsSection*> fSections;

    // General.
    QCheckBox* cbShowPrices = nullptr;
    QCheckBox* cbShowProjectPrices = nullptr;
    QCheckBox* cbShowSeconds = nullptr;
    QCheckBox* cbKeepDuration = nullptr;
    QCheckBox* cbShowHints = nullptr;
    QPushButton* btnResetHints = nullptr;
    TColorPickerButton* cbInactiveTimerColor = nullptr;
    QCheckBox* cbResetInactiveTimerColor = nullptr;
    QComboBox* cbPopupPosition = nullptr;
    QComboBox* cbReportPeriod = nullptr;
    QComboBox* cbGrouping = nullptr;
    QComboBox* cbSortMode = nullptr;
    QComboBox* cbClientDisplayMode = nullptr;
    QComboBox* cbDecimalResolution = nullptr;
    QComboBox* cbUpdateUser = nullptr;
    QComboBox* cbCurrency = nullptr;
    QComboBox* cbGridFontName = nullptr;
    QComboBox* cbGridFontSize = nullptr;
    QLabel* lblDefaultFontSize = nullptr;
    QComboBox* cbReminderInterval = nullptr;
    QComboBox* cbDefaultDuration = nullptr;
    QComboBox* cbIdleTimeOut = nullptr;
    QComboBox* cbMinimumDuration = nullptr;
    QLabel* lblDataFile = nullptr;
    QLineEdit* edDataFile = nullptr;
    QPushButton* btnRelocate = nullptr;
    QPushButton* btnSave = nullptr;
    QLabel* lblSaved = nullptr;
    QTimer* tmReEnable = nullptr;

    // Tasks, backups, status.
    TFloatGrid* fTaskGrid = nullptr;
    QCheckBox* cbStartDefaultTask = nullptr;
    QComboBox* cbBackupInterval = nullptr;
    TFloatGrid* fBackupGrid = nullptr;
    TFloatGrid* fStatusGrid = nullptr;

    // Invoices.
    QCheckBox* cbUseInvoices = nullptr;
    QLineEdit* edCompany = nullptr;
    QLineEdit* edRepresentative = nullptr;
    QLineEdit* edAddress1 = nullptr;
    QLineEdit* edAddress2 = nullptr;
    QLineEdit* edTaxID = nullptr;
    QLineEdit* edPhone = nullptr;
    QLineEdit* edLogoFileName = nullptr;
    QPlainTextEdit* mmPaymentInformation = nullptr;
    QLineEdit* edFileNameFormat = nullptr;
    QCheckBox* cbFileNameUseUnderscore = nullptr;
    QComboBox* cbDuePeriod = nullptr;

    // Cloud.
    QPushButton* btnCloudRefresh = nullptr;
    QLabel* lblCloudPerformance = nullptr;
    QComboBox* cbMinimumSyncInterval = nullptr;
    QCheckBox* cbCloudDebug = nullptr;
    QPushButton* btnClearCloud = nullptr;
};
