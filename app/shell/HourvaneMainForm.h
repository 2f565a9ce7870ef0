#pragma once

#include "app/shell/BusyCursor.h"
#include "app/shell/HeaderWiring.h"
#include "app/shell/MainFormCare.h"
#include "app/shell/MainFormCloudWiring.h"
#include "app/shell/MainFormComponents.h"
#include "app/shell/MainFormSaves.h"
#include "app/shell/MainFormTimers.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/TrayWiring.h"
#include "app/tray/TrayIcon.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/services/UpdateCheck.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class THourvaneDebugLog;
class TUpdate;
class TUpdateBar;
class THourvane;
class THourvaneHeader;
class THourvaneListBox;
class THourvanePage;
class THourvanePageStack;
class THourvaneProjectMenu;
class TProjectListFilters;
class TProjectNavigation;
class THourvaneTray;
class TMainFormCloud;
class THVANSettingsFrame;
class TMainFormRefresh;
class THourvaneProjectPage;

// What the window takes from outside: the desktop's by default; a test hands in a recording
// tray icon (with or without a tray host), a scripted prompter or disk operations that fail.
struct THourvaneMainFormServices
{
    // The notification-area icon; unset: the desktop's.
    std::function<std::unique_ptr<TTrayIcon>()> TrayIcon;
    // The load's questions; unset: the message boxes (TDataFilePrompter).
    std::function<std::unique_ptr<IDataFilePrompter>(QWidget* parent)> Prompter;
    // The data file's disk operations; null: the real ones.
    std::shared_ptr<TDataFileOps> DataFileOps;
    // Called once the window has filled its page table, before the load: rows set here replace
    // the window's (tests put their own pages in).
    std::function<void(THourvanePageStack& pages)> Pages;
    // The start asked for the window ("--window"): it opens at once, the popup does not.
    bool WindowAtStart = false;
};

// The program's main window. It is created hidden and never shown at start (unless there is no
// notification area to live in, or on the first run); the user works through the tray icon and
// opens the window from it. Closing it only hides it. It makes the pieces on the model it is
// made on (the data file's road `TMainFormSaves`, the tray's `TTrayWiring`, the timers and
// their work, the project navigation, the header, the page table) and connects them; every way
// the program ends meets in its one terminate path, which saves exactly once.
class THourvaneMainForm : public QWidget,
                          public IHourvaneShell,
                          public ISavesWindow,
                          public ITrayWindow,
                          public IHeaderWindow
{
    Q_OBJECT

public:
    // The model the window shows and everything it makes works on; it outlives the window.
    explicit THourvaneMainForm(THourvane& root, THourvaneMainFormServices services = {},
                               QWidget* parent = nullptr);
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
    bool Terminating() const override { return fTerminating; }
    // Start-up gave up on the data file; nothing is saved for the rest of the run.
    bool LoadFailTerminated() const { return fSaves && fSaves->DataFile().LoadFailTerminated(); }
    // 1 when start-up could not read the data file, else 0.
    int ExitCode() const { return fExitCode; }

    // --- The data file ---
    // Returns once the save is done (after the one in flight); true only when the new data
    // file is in place.
    bool Save(THVANSaveMode mode) { return DataFile().Save(mode); }
    TMainFormDataFile& DataFile() const { return fSaves->DataFile(); }
    QString ProjectFileName() const;
    // Saves that reached the disk in this run.
    int SavesWritten() const { return fSaves->SavesWritten(); }

    // --- What the tray and the popup ask for ---
    void FormProperties(QObject* sender) override;
    void FormReport(QObject* sender);
    // Export has no page in this version.
    void FormExport(QObject* sender) { Q_UNUSED(sender); }

    // --- Pages ---
    THVANPageType PageType() const override { return fPageType; }
    // Shows the page; nothing changes when the page showing refuses to leave.
    void SetPageType(THVANPageType value) override;
    THourvanePageStack& Pages() const override { return *fPages; }
    int NavigationWidth() const { return fParts.pnlProjectNavigation->width(); }
    void SetNavigationWidth(int value) { fParts.pnlProjectNavigation->setFixedWidth(value); }
    int PageWidth() const { return width() - NavigationWidth(); }
    // The invoices page in front with the invoice of that number selected (after "Make
    // invoice").
    void ShowInvoice(const QString& invoiceNumber);
    // The click handler of the page bar's page buttons.
    void OnPageChange(THVANPageType page) override;
    THourvaneHeader& Header() const override { return *fParts.pnlHeader; }
    // The window as the pieces it makes see it.
    QWidget& Widget() override { return *this; }
    // An invoice changed while the invoices page was in front: leaving it saves once.
    bool InvoiceChanged() const { return fInvoiceChanged; }

    // --- System messages ---
    // A later start of the program: the tray icon comes back and the user sees the program.
    void InstanceMessageReceived(const QString& commandLine)
    {
        fTray->InstanceMessageReceived(commandLine);
    }
    // The machine is about to sleep: the running activity stops now and is on disk before the
    // machine sleeps. After waking it resumes or is offered for resumption.
    void SystemSleep();
    void SystemWakeUp();

    // --- Deferred refreshes (the work runs 1 s after the last request of a burst) ---
    void RequestProjectsUpdate() override { fTimers->RequestProjectsUpdate(); }
    void RequestTableUpdate(bool immediate) override;
    void RequestGUIUpdate(bool immediate) override;
    // A change of the timer road is written within 2 s: the first request since the last
    // snapshot starts a 2 s wait, later ones join it. The save leaves the backups alone.
    void RequestActivitySave() override
    {
        if (!fTerminating)
            fTimers->RequestActivitySave();
    }
    bool ActivitySavePending() const { return fTimers->ActivitySavePending(); }

    // --- What pages ask of the window (IHourvaneShell) ---
    bool SaveNow(bool showErrors) override
    {
        return Save(showErrors ? pmsMessageOnError : psmSilent);
    }
    // Reads the data file again into the model (all or nothing); a file that does not load
    // is told and changes nothing.
    bool Reload() override;
    double LastSaveTime() const override { return DataFile().LastSaveTime(); }
    THVANPageType CurrentPage() const override { return fPageType; }
    bool ShowPage(THVANPageType page) override
    {
        SetPageType(page);
        return fPageType == page;
    }
    void BeginBusy() override { fBusy.Begin(); }
    void EndBusy() override { fBusy.End(); }
    bool Busy() const override { return fBusy.Busy(); }

    // --- What the settings page sets ---
    // The update checker's channel (0 major, 1 minor, 2 beta), kept in the data file.
    int UpdateUser() const { return DataFile().Keys().UpdateUser; }
    void SetUpdateUser(int value) { DataFile().Keys().UpdateUser = value; }
    // After a restore or a relocation: the data file read again, the timer woken, the
    // project page in front.
    void ReloadDataFile();

    // Whether a notification area took the tray icon.
    bool HasTrayHost() const { return fTray && fTray->HasHost(); }
    THourvaneTray* TrayIcon() const override { return fTray ? &fTray->Tray() : nullptr; }
    THourvaneListBox* ProjectList() const override { return lbProjects; }
    // The cloud's side of the window; null before the load is done.
    TMainFormCloud* Cloud() const { return fCloudWiring ? &fCloudWiring->Cloud() : nullptr; }
    THourvaneProjectMenu* ProjectMenu() const;
    // Fills the project list now.
    void FillProjects() override;
    // The project page once it is made (and when it is the window's own, not a test's).
    THourvaneProjectPage* ProjectPage() const override;

    // Keeps the window within the free area of its screen (the one under its centre): the
    // minimum size and the window's size are cut to it where the designed ones do not fit; with
    // its title bar and borders on a screen, or the title buttons are out of reach.
    void FitToScreen() { fPlacer->Fit(); }

    // --- The program's care: debug panel, update checker (TMainFormCare) ---
    // The debug panel under the page; the data file's "Debug" key.
    void SetDebugVisible(bool value) override { fCare->SetDebugVisible(value); }
    bool DebugVisible() const override { return fCare->DebugVisible(); }
    THourvaneDebugLog& DebugLog() const { return fCare->DebugLog(); }
    // The update checker: made at the first idle moment when the build names a software index
    // (null until then, and always without one).
    TUpdate* UpdateChecker() const { return fCare->UpdateChecker(); }
    TUpdateBar* UpdateBar() const { return fCare->UpdateBar(); }
    // A check with the option set; nothing without a checker.
    void StartUpdateCheck(TUpdateOptions options) { fCare->StartUpdateCheck(options); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // --- Creation steps, in order ---
    void FormCreate();
    void BuildComponents();
    void CreatePages();
    THourvanePage* CreateSettingsPage(IHourvaneShell& shell, QWidget* parent);
    void CreateProjectList();
    void CreateTrayIcon();
    // The page bar's wiring and the main window's steps of the intro tour.
    void CreateHeader();
    void CreateIntro();
    void StopTimers()
    {
        if (fTimers)
            fTimers->Stop();
    }
    void FinishTerminate();

    // False when start-up ends here.
    bool LoadAtStart();
    // The window's part of a timer change (the tray keeps the icon and the hint).
    void TimerStateChanged();
    // The menu's "Close Hourvane" and a close without a notification area: a failed final
    // save is shown, as someone is there to read it.
    void TerminateFromUser();

    // The cloud's status, results and periodic rule; null until the load is done.
    void CreateCloud();
    TMainFormCloudWiring* fCloudWiring = nullptr;
    // The debug panel and the update checker.
    TMainFormCare* fCare = nullptr;

    // Fields, the system's names where it has them.
    bool fTerminating = false;
    bool fTerminatePending = false;
    bool fTerminateUserAsked = false;
    bool fCreating = true;
    int fExitCode = 0;
    THVANPageType fPageType = pptProject;
    bool fFirstRun = false;
    TMainWindowPlacer* fPlacer = nullptr;
    TBusyCursor fBusy;
    bool fInvoiceChanged = false;
    // The project the reports page opens on next ("Create Report"); a serial, 0 for none (the
    // selected project), -1 for all projects.
    int64_t fReportProject = 0;
    THourvane& fRoot;
    THourvaneMainFormServices fServices;
    std::unique_ptr<TMainFormSaves> fSaves;

    // Components.
    TMainFormComponents fParts;
    THourvaneListBox* lbProjects = nullptr;
    TProjectListFilters* fListFilters = nullptr;
    TProjectNavigation* fNavigation = nullptr;
    // The pages: the project page ("pnlProjects"), "ReportFrame", "fSettings", "fInvoices",
    // "fClients", "fUsers", each made on its first visit.
    THourvanePageStack* fPages = nullptr;

    TMainFormTimers* fTimers = nullptr;
    std::unique_ptr<TMainFormRefresh> fRefresh;
    // The notification-area icon and the tray popup.
    std::unique_ptr<TTrayWiring> fTray;
};

// The one main window of the process; null before creation and after destruction.
extern THourvaneMainForm* HourvaneMainForm;
