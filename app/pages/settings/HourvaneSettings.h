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
class TDataFileOps;
class TFloatGrid;
class TOrvikRollUp;
class TSettingsSection;
class THourvaneTask;
class THourvaneStatus;

// The settings page: the user's options, written into the model at once; only Save writes
// the data file, through the window. Six collapsible sections in a scroll box: General,
// Tasks, Backups, Status, Invoices and Cloud. Changed global tasks reach the cloud when the
// page is left.
class THVANSettingsFrame : public THourvanePage
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject* sender)>;
    using TSaveEvent = std::function<void(QObject* sender, bool& success)>;

    THVANSettingsFrame(IHourvaneShell& shell, QWidget* parent = nullptr);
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
    // Scrolls ten increments per wheel notch when the point (global) lies on the page.
    bool HandleMouseWheel(const QPoint& globalPos, int angleDelta);

    // Events raised to the window.
    TNotifyEvent OnUpdateTaskList;
    TNotifyEvent OnTaskChanged;
    TNotifyEvent OnLoadSettings;
    TNotifyEvent OnProjectListNeedsUpdate;
    TSaveEvent OnSaveSettings;
    TNotifyEvent OnCloudConnectionChange;
    TNotifyEvent OnCloudRefresh;
    TNotifyEvent OnUseInvoicesChanged;

    // What the page reads and sets of the window; unset: nothing (a test's page alone).
    std::function<QString()> DataFileName;
    std::function<int()> GetProjectGrouping;
    std::function<void(int)> SetProjectGrouping;
    std::function<int()> GetUpdateUser;
    std::function<void(int)> SetUpdateUser;
    std::function<bool()> GetDebugVisible;
    std::function<void(bool)> SetDebugVisible;
    // Returns once no save of the data file runs or waits.
    std::function<void()> WaitForSaves;
    // The dialogs, joined by the window: the relocation (Save: the data file saved first; true
    // once the data folder moved) and the price change for one task (empty: all tasks).
    std::function<bool(const std::function<bool()>& save)> RunRelocation;
    std::function<bool(const QString& taskName)> QueryPriceChange;
    // The data file's disk operations (the window's; tests fail chosen steps).
    std::shared_ptr<TDataFileOps> FileOps;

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
