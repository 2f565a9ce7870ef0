#pragma once

#include "app/datafile/MainFormDataFile.h"
#include "app/tray/TrayIcon.h"
#include "core/model/HourvaneTrayIcon.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class IDataFilePrompter;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class THourvane;
class THourvaneListBox;
class THourvaneTray;

enum THVANPageType : uint8_t
{
    pptProject,
    pptReport,
    pptConfig,
    pptInvoices,
    pptClients,
    pptUsers
};

// The program's main window. It is created hidden and never shown at start (unless there is no
// notification area to live in, or on the first run); the user works through the tray icon and
// opens the window from it. Closing it only hides it. It owns the road between the model and
// the disk, the periodic work and every way the program ends, which all meet in one terminate
// path that saves exactly once.
class THourvaneMainForm : public QWidget
{
    Q_OBJECT

public:
    explicit THourvaneMainForm(QWidget* parent = nullptr);
    ~THourvaneMainForm() override;
    THourvaneMainForm(const THourvaneMainForm&) = delete;
    THourvaneMainForm& operator=(const THourvaneMainForm&) = delete;

    // --- Ways out ---
    // The one way to end the program. The first request stops the timers, runs the final save
    // and quits; later requests, also those arriving during that save, do nothing. A request
    // during creation runs once creation is complete.
    void ApplicationOnTerminate(QObject* sender);
    // A terminate request was taken (the entry does not start the event loop when it came
    // before the loop ran).
    bool Terminating() const { return fTerminating; }
    // Start-up gave up on the data file; nothing is saved for the rest of the run.
    bool LoadFailTerminated() const { return fDataFile && fDataFile->LoadFailTerminated(); }
    // 1 when start-up could not read the data file, else 0.
    int ExitCode() const { return fExitCode; }

    // --- The data file ---
    // True only when the new data file is in place.
    bool Save(THVANSaveMode mode);
    QString ProjectFileName() const;
    // Saves that reached the disk in this run.
    int SavesWritten() const { return fSavesWritten; }
    // The load's questions: the desktop's message boxes by default; a test hands in a scripted
    // prompter, or file operations that fail.
    static std::function<std::unique_ptr<IDataFilePrompter>(QWidget* parent)>& PrompterFactory();
    static std::function<std::shared_ptr<TDataFileOps>()>& DataFileOpsFactory();

    // --- What the tray and the popup ask for ---
    void FormProperties(QObject* sender);
    void FormReport(QObject* sender);
    void FormExport(QObject* sender);

    // --- Pages ---
    THVANPageType PageType() const { return fPageType; }
    void SetPageType(THVANPageType value);
    int NavigationWidth() const;
    void SetNavigationWidth(int value);
    int PageWidth() const;

    // --- System messages ---
    // A later start of the program: the tray icon comes back and the user sees the program.
    void InstanceMessageReceived(const QString& commandLine);
    // The machine is about to sleep: the running activity stops now and is on disk before the
    // machine sleeps. After waking it resumes or is offered for resumption.
    void SystemSleep();
    void SystemWakeUp();

    // --- Deferred refreshes (the work runs 1 s after the last request of a burst) ---
    void RequestProjectsUpdate();
    void RequestTableUpdate(bool immediate);
    void RequestGUIUpdate(bool immediate);
    // A timer start or stop is written within a minute: the first request since the last save
    // starts a 60 s wait, later ones join it.
    void RequestActivitySave();
    bool ActivitySavePending() const;

    // Whether a notification area took the tray icon.
    bool HasTrayHost() const { return fHasTrayHost; }
    THourvaneTray* TrayIcon() const;
    THourvaneListBox* ProjectList() const { return lbProjects; }

    // The tray icon the window makes: the desktop's by default; a test hands in a recording
    // one (with or without a tray host).
    static std::function<std::unique_ptr<TTrayIcon>()>& TrayIconFactory();

    // Keeps a rectangle on the desktop: unchanged (false) when its centre lies on it, else
    // clamped into it (true).
    static bool ClampToDesktop(int& left, int& top, int& width, int& height, const QRect& desktop);
    // The union of all screens.
    static QRect DesktopRect();
    // Keeps the window within the free area of its screen (the one under its centre): the
    // minimum size and the window's size are cut to it where the designed ones do not fit.
    void FitToScreen();

    // Messages for the user; a test replaces the message box.
    static std::function<void(const QString& text)>& MessageHook();

    // The version label's text: the build number, the cloud site when it is a custom one, the
    // platform.
    QString VersionText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // --- Creation steps, in order ---
    void FormCreate();
    void BuildComponents();
    void CreatePages();
    void CreateProjectList();
    void CreateTrayIcon();
    void BindModelEvents();
    void StopTimers();
    void FinishTerminate();

    // --- Timers ---
    void tmStartupTimer();
    void tmRefresherTimer();
    void tmCloudTimer();
    void tmCheckCloudMessagesTimer();
    void tmUpdateGUITimer();
    void tmUpdateTableTimer();
    void tmUpdateProjectsTimer();
    void tmSelectionChangedTimer();
    void tmActivitySaveTimer();
    QTimer* MakeTimer(int interval, bool enabled, void (THourvaneMainForm::*handler)());
    static void RequestDeferred(QTimer* timer);
    // Counts a tick of a deferred timer; on the Ticks-th it stops the timer and is true.
    static bool DeferredTick(QTimer* timer, int ticks = 4);

    // --- Model events ---
    // The window's part of a timer change (the tray keeps the icon and the hint).
    void TimerStateChanged();
    void JvTrayIcon1Animate();
    void FillProjects();
    void ShowTrayIconAtStart();

    // --- The data file ---
    void CreateDataFile();
    bool LoadAtStart();
    // The window's current values of its keys in the data file.
    void GatherKeys(TMainFormKeys& keys) const;
    void ApplyLoadedKeys(TDataFileLoadResult result);
    void SaveFromKeyboard();
    // The menu's "Close Hourvane" and a close without a notification area: a failed final
    // save is shown, as someone is there to read it.
    void TerminateFromUser();
    void ShowMessage(const QString& text);

    // Fields, the system's names where it has them.
    bool fTerminating = false;
    bool fTerminatePending = false;
    bool fTerminateUserAsked = false;
    bool fCreating = true;
    int fExitCode = 0;
    THVANPageType fPageType = pptProject;
    bool fIsVisible = true;
    bool fFirstRun = false;
    double fLastBaloonHint = 0;
    double LastUpdateCheckTime = 0;
    double LastConnectionReminderTime = 0;
    int JvTrayIcon1Counter = -1;
    int fSavesWritten = 0;
    bool fHasTrayHost = false;
    QSize fDesignedMinimum;
    int64_t fLastRunningID = 0;
    // The prompter outlives the data file that asks through it.
    std::unique_ptr<IDataFilePrompter> fPrompter;
    std::unique_ptr<TMainFormDataFile> fDataFile;

    // Components.
    QWidget* pnlUpdate = nullptr;
    QWidget* pnlMain = nullptr;
    QWidget* pnlHeader = nullptr;
    QWidget* pnlPage = nullptr;
    QWidget* shColorBar = nullptr;
    QWidget* pnlProjectNavigation = nullptr;
    QWidget* pnlFilters = nullptr;
    QLineEdit* pnFindProjects = nullptr;
    QWidget* pnlProjects = nullptr;
    QPlainTextEdit* mmDebug = nullptr;
    QLabel* Label3 = nullptr;
    THourvaneListBox* lbProjects = nullptr;
    QWidget* fSettings = nullptr;
    QWidget* fInvoices = nullptr;
    QWidget* fClients = nullptr;
    QWidget* ReportFrame = nullptr;
    QPointer<QWidget> fUsers;
    QMenu* pmTrayIcon = nullptr;

    QTimer* tmStartup = nullptr;
    QTimer* tmRefresher = nullptr;
    QTimer* tmCloud = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* tmCheckCloudMessages = nullptr;
    QTimer* tmUpdateGUI = nullptr;
    QTimer* tmUpdateTable = nullptr;
    QTimer* tmUpdateProjects = nullptr;
    QTimer* tmSelectionChanged = nullptr;
    QTimer* tmActivitySave = nullptr;

    // The notification-area icon with its frames, hint, balloons and menus.
    std::unique_ptr<THourvaneTray> TrayIcon1;
};

// The one main window of the process; null before creation and after destruction.
extern THourvaneMainForm* HourvaneMainForm;
