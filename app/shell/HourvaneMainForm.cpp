#include "app/shell/HourvaneMainForm.h"

#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/FontSubstitution.h"
#include "app/shell/HeaderWiring.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/MainFormIntro.h"
#include "app/shell/MainFormPages.h"
#include "app/shell/MainFormRefresh.h"
#include "app/shell/MainFormTimers.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/ProgramVersion.h"
#include "app/shell/ProjectNavigation.h"
#include "app/shell/SettingsPageWiring.h"
#include "app/shell/TrayWiring.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "controls/HourvanePage.h"
#include "controls/IconsUnit.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/InvoicesFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressDialog>

THourvaneMainForm* HourvaneMainForm = nullptr;

// --- Creation ---

THourvaneMainForm::THourvaneMainForm(THourvane& root, THourvaneMainFormServices services,
                                     QWidget* parent)
    : QWidget(parent), fRoot(root), fServices(std::move(services))
{
    HourvaneMainForm = this;
    setWindowTitle(QStringLiteral("Hourvane"));
    setObjectName(QStringLiteral("HourvaneMainForm"));
    FormCreate();
    fCreating = false;
    fSaves->Started();
    if (fTerminatePending) {
        fTerminatePending = false;
        FinishTerminate();
    }
}

THourvaneMainForm::~THourvaneMainForm()
{
    // The cloud's results first: none reaches a window being taken apart.
    delete fCloudWiring;
    fCloudWiring = nullptr;
    StopTimers();
    while (Busy())
        EndBusy();
    delete fCare;
    fCare = nullptr;
    // The popup and the tray belong to the root, which outlives the window: each lets go of it.
    fTray.reset();
    fRoot.OnCloudError = nullptr;
    fRoot.OnMessage = nullptr;
    if (HourvaneMainForm == this)
        HourvaneMainForm = nullptr;
}

void THourvaneMainForm::FormCreate()
{
    BuildComponents();
    // The DPI unit scales what Qt does not; a screen too small for it gets all it has.
    fPlacer = new TMainWindowPlacer(*this, size(), QSize(ScaleToDPI(1024), ScaleToDPI(600)));
    FitToScreen();
    DefaultGridFontSize = 9;
    CreatePages();
    // The tour's steps are made once the project page exists (CreateIntro).
    SetUpHelpLook(IntroTour());
    fSaves = std::make_unique<TMainFormSaves>(*this, fRoot, *fPlacer, *fTimers, fServices.Prompter,
                                              fServices.DataFileOps);
    CreateProjectList();
    if (!LoadAtStart())
        return;
    // Every cloud request names this build, and the project icons the cloud sends are kept
    // in the data folder the load just used.
    CloudClientVersion() = ProgramVersionInfo.BuildNr;
    CloudIconFolder() = GetDataFolder();
    CreateTrayIcon();
    fRefresh = std::make_unique<TMainFormRefresh>(fRoot, *this, *TrayIcon(), *fNavigation,
                                                  DataFile(), *fCare);
    fCare->SetUp(
        *TrayIcon(), [this] { return UpdateUser(); }, [this] { return fTerminating; });
    fTray->Tray().SetLayoutChecked(fRoot.DA().Layout());
    fRoot.OnCloudError = nullptr;
    fRoot.OnMessage = [this](THourvane*, const QString& message) {
        TMessageBox::Information(isVisible() ? this : nullptr, message);
    };
    CreateHeader();
    CreateCloud();
    fListFilters->UpdateFilterLists();
    FillProjects();
    fTray->Tray().FollowTimerState();
    // The timer road as loaded (a running activity of the last run waits parked), so that
    // its first change, the resume question's No included, goes to disk.
    TimerStateChanged();
    SetPageType(pptProject);
    // The project page the steps point at exists from here on.
    CreateIntro();
    // A first run shows it once the icon's corner is known (TTrayWiring::ShowAtStart).
    if (fSaves->PopupVisibleAtStart() && !fFirstRun && !fServices.WindowAtStart)
        fRoot.Execute();
    fParts.Label3->setText(ProgramVersionText());
    fTray->ShowAtStart(fFirstRun, fServices.WindowAtStart);
    // Only now: the load's questions wait in nested loops, where a timer would wake, refresh
    // and save a model that is not loaded yet.
    fTimers->Start();
}

void THourvaneMainForm::BuildComponents()
{
    fParts = BuildMainFormComponents(*this);
    fCare = new TMainFormCare(fRoot, {fParts.spDebug, fParts.mmDebug, fParts.pnlUpdate}, *this);

    // Started only once the load is done.
    TMainFormTimerWork work;
    work.StartUp = [this] {
        if (Cloud())
            Cloud()->Startup();
        fRoot.WakeUp();
    };
    work.Refresh = [this] { fRefresh->Run(); };
    work.UpdateGUI = [this] { RequestGUIUpdate(true); };
    work.UpdateTable = [this] { RequestTableUpdate(true); };
    work.UpdateProjects = [this] { FillProjects(); };
    // Frequent: the data file and its recovery copy, the backups keep their spans.
    work.SaveActivity = [this] {
        fSaves->DataFile().RequestSave(psmSilent, TSaveKind::skDataOnly);
    };
    work.Busy = [this] { return Busy(); };
    work.CloudTick = [this] {
        if (Cloud() && !fTerminating)
            Cloud()->tmCloudTimer();
    };
    work.CheckCloudMessages = [this] {
        if (Cloud())
            Cloud()->tmCheckCloudMessagesTimer();
    };
    fTimers = new TMainFormTimers(*this, std::move(work));

    resize(ScaleToDPI(1024), ScaleToDPI(640));
}

void THourvaneMainForm::CreatePages()
{
    fPages = new THourvanePageStack(*this, fParts.pnlPage);
    fParts.pnlPage->layout()->addWidget(fPages);
    static_cast<QBoxLayout*>(fParts.pnlPage->layout())->setStretchFactor(fPages, 1);
    // The project page's activity table, the report, settings, invoices, clients and users
    // pages take these places as they are built.
    fPages->SetFactory(pptProject, [this](IHourvaneShell& shell, QWidget* parent) {
        THourvaneProjectPage* page = fNavigation->MakePage(
            shell, parent, fSaves ? &fSaves->DataFile().Keys().ColumnWidths : nullptr,
            [this]() -> const TImageList* { return TrayIcon() ? &TrayIcon()->Icons() : nullptr; },
            [this] { return Cloud(); });
        if (fCloudWiring)
            fCloudWiring->PlaceStatusLine(*page);
        connect(page, &THourvaneProjectPage::ShowInvoiceRequested, this,
                &THourvaneMainForm::ShowInvoice);
        return page;
    });
    SetMainFormPageFactories(*fPages, {fRoot, *this,
                                       [this]() -> int64_t {
                                           if (fReportProject != 0)
                                               return std::max<int64_t>(fReportProject, 0);
                                           const THourvaneProject* selected =
                                               lbProjects ? lbProjects->Selected() : nullptr;
                                           return selected ? selected->Serial() : 0;
                                       },
                                       [this](const QString& number) { ShowInvoice(number); },
                                       [this]() -> TMainFormKeys& { return DataFile().Keys(); },
                                       [this] { return fReportProject != 0; }});
    fPages->SetFactory(pptConfig, [this](IHourvaneShell& shell, QWidget* parent) {
        return CreateSettingsPage(shell, parent);
    });
    if (fServices.Pages)
        fServices.Pages(*fPages);
}

THourvanePage* THourvaneMainForm::CreateSettingsPage(IHourvaneShell& shell, QWidget* parent)
{
    THVANSettingsFrame* page = MakeSettingsPage(shell, fRoot, *lbProjects, DataFile(), *fCare,
                                                fServices.DataFileOps, parent);
    connect(page, &THVANSettingsFrame::DataFileReplaced, this, &THourvaneMainForm::ReloadDataFile);
    // The window's own keys; the model's changes the save hears from the model.
    connect(page, &THVANSettingsFrame::WindowKeysChanged, this, [this] { RequestActivitySave(); });
    TMainFormCloudWiring::WireSettingsPage(
        *page, [this] { return Cloud(); }, [this] { FillProjects(); });
    ReplaceMissingFonts(page, fRoot.FontType());
    return page;
}

void THourvaneMainForm::ReloadDataFile()
{
    if (!Reload())
        return;
    // The load parks a local running activity until a wake, which otherwise only start-up and
    // a resume give: the timer runs on, or the resume question asks.
    fRoot.WakeUp();
    SetPageType(pptProject);
}

void THourvaneMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pages made since the last showing take the substitute faces too.
    ReplaceMissingFonts(this, fRoot.FontType());
}

void THourvaneMainForm::CreateProjectList()
{
    fNavigation = new TProjectNavigation(fRoot, *this, *fParts.pnlProjectNavigation);
    lbProjects = &fNavigation->List();
    fListFilters = &fNavigation->Filters();
    connect(fNavigation, &TProjectNavigation::FillRequested, this,
            &THourvaneMainForm::RequestProjectsUpdate);
    connect(fNavigation, &TProjectNavigation::FillNow, this, [this] {
        fTimers->CancelProjectsUpdate();
        FillProjects();
    });
    connect(fNavigation, &TProjectNavigation::CreateReportRequested, this, [this](int64_t serial) {
        fReportProject = serial;
        SetPageType(pptReport);
    });
}

void THourvaneMainForm::CreateTrayIcon()
{
    auto icon = fServices.TrayIcon ? fServices.TrayIcon() : std::make_unique<TSystemTrayIcon>();
    fTray = std::make_unique<TTrayWiring>(fRoot, *this, std::move(icon));
    connect(fTray.get(), &TTrayWiring::TerminateRequested, this,
            &THourvaneMainForm::TerminateFromUser);
    connect(fTray.get(), &TTrayWiring::ProjectAdded, this, &THourvaneMainForm::FillProjects);
    connect(fTray.get(), &TTrayWiring::ReportRequested, this, [this](int64_t serial) {
        fReportProject = serial;
        FormReport(nullptr);
    });
    // The window hears the timer from the model itself, not through the tray.
    connect(&fRoot.Events(), &THourvaneEvents::TimerStateChanged, this,
            &THourvaneMainForm::TimerStateChanged);
}

THourvaneProjectMenu* THourvaneMainForm::ProjectMenu() const
{
    return fNavigation ? &fNavigation->Menu() : nullptr;
}

THourvaneProjectPage* THourvaneMainForm::ProjectPage() const
{
    return fPages ? dynamic_cast<THourvaneProjectPage*>(fPages->Page(pptProject)) : nullptr;
}

void THourvaneMainForm::FormProperties(QObject* sender)
{
    Q_UNUSED(sender);
    SetPageType(pptProject);
    fPlacer->ShowInFront();
}

void THourvaneMainForm::FormReport(QObject* sender)
{
    SetPageType(pptReport);
    Q_UNUSED(sender);
    if (isMinimized())
        showNormal();
    show();
}

void THourvaneMainForm::closeEvent(QCloseEvent* event)
{
    if (fTerminating) {
        event->accept();
        return;
    }
    event->ignore();
    // With no notification area a closed window would leave the program unreachable.
    if (!HasTrayHost()) {
        TerminateFromUser();
        return;
    }
    hide();
}

void THourvaneMainForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        update();
    QWidget::changeEvent(event);
}

// --- Pages ---

void THourvaneMainForm::SetPageType(THVANPageType value)
{
    const bool invoicesInUse = fRoot.Invoices().Use();
    fParts.pnlHeader->SetInvoicesInUse(invoicesInUse);
    // The page bar offers no way to these pages then, and no button to mark.
    if ((value == pptInvoices || value == pptClients) && !invoicesInUse)
        return;
    const bool changed = value != fPageType;
    // The page in front commits its edits as it leaves, so the save below holds them.
    if (!fPages->ShowPage(value))
        return;
    if (changed && fInvoiceChanged) {
        fInvoiceChanged = false;
        Save(psmSilent);
    }
    fPageType = value;
    // The tour's steps belong to the page they were started on: one waiting to show, or shown,
    // would point into another page.
    if (changed)
        IntroTour().CancelHints();
    // The navigation column belongs to the project page.
    fParts.pnlProjectNavigation->setVisible(value == pptProject);
    if (value == pptReport)
        fReportProject = 0;
    fParts.pnlHeader->SetPageType(value);
}

void THourvaneMainForm::ShowInvoice(const QString& invoiceNumber)
{
    SetPageType(pptInvoices);
    if (fPageType != pptInvoices)
        return;
    if (auto* page = qobject_cast<THVANInvoicesFrame*>(fPages->Page(pptInvoices)))
        page->SelectInvoice(invoiceNumber);
}

void THourvaneMainForm::OnPageChange(THVANPageType page)
{
    if (page == pptReport)
        fReportProject = 0;
    SetPageType(page);
    if (page == pptProject && fPageType == pptProject)
        IntroTour().Execute(QStringLiteral("Project"), 1000);
}

void THourvaneMainForm::CreateHeader()
{
    WireMainFormHeader(*this, fRoot);
    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, [this] {
        if (fPageType == pptInvoices && !fCreating)
            fInvoiceChanged = true;
    });
    // The popup's buttons and the project list show task and status names.
    connect(&fRoot.Events(), &THourvaneEvents::TasksChanged, this,
            [this] { RequestGUIUpdate(false); });
    connect(&fRoot.Events(), &THourvaneEvents::StatusesChanged, this,
            [this] { RequestGUIUpdate(false); });
}

void THourvaneMainForm::CreateIntro()
{
    // Steps made after the load take what the data file says was seen.
    CreateMainFormIntro(IntroTour(), *this, fSaves->DataFile().Keys().IntroHints.get());
    TIconListLibrary& icons = GetIconLibrary();
    CreateApplicationBalloonHint(this, &icons.LargeImageList(),
                                 icons.GetImageListIndex(QStringLiteral("Help")));
}

void THourvaneMainForm::CreateCloud()
{
    fCloudWiring = new TMainFormCloudWiring(
        {fRoot, *this, *fPages, *lbProjects, *fListFilters, Header(), *TrayIcon(), *fTimers, *this},
        this);
    // The not-connected balloon and the cloud button bring the window to the front.
    connect(Cloud(), &TMainFormCloud::CloudMenuRequested, this,
            [this] { FormProperties(nullptr); });
}

QString THourvaneMainForm::ProjectFileName() const
{
    return THourvane::GetProjectFileName();
}

// --- The one way out ---

void THourvaneMainForm::ApplicationOnTerminate(QObject* sender)
{
    Q_UNUSED(sender);
    if (fTerminating)
        return;
    fTerminating = true;
    if (fCreating) {
        fTerminatePending = true;
        return;
    }
    FinishTerminate();
}

void THourvaneMainForm::TerminateFromUser()
{
    if (!fTerminating)
        fTerminateUserAsked = true;
    ApplicationOnTerminate(this);
}

void THourvaneMainForm::FinishTerminate()
{
    StopTimers();
    IntroTour().CancelHints();
    // Once only, and nothing after a failed start; unsent cloud changes are posted after
    // the local save.
    std::function<bool()> post;
    if (Cloud())
        post = [this] { return Cloud()->SynchronizePostOnly(); };
    // A layout's reading of a long report cannot be stopped and the save needs nothing of it:
    // the end does not wait for it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* preview = qobject_cast<TPrintPreviewFrame*>(top))
            preview->LeaveReadingsRunning();
        for (TPrintPreviewFrame* preview : top->findChildren<TPrintPreviewFrame*>())
            preview->LeaveReadingsRunning();
    }
    fSaves->DataFile().SaveForClose(fTerminateUserAsked, post);
    // Long work under a progress box (a print, a PDF, a folder's copy) runs its steps in a
    // loop of its own: cancelled, it stops at its next step instead of running to its end
    // before the program can.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(top); progress && progress->isVisible())
            progress->cancel();
    QCoreApplication::exit(fExitCode);
}

// --- The data file ---

bool THourvaneMainForm::LoadAtStart()
{
    bool firstRun = false;
    const TDataFileLoadResult result = fSaves->LoadAtStart(&firstRun);
    if (result == TDataFileLoadResult::lrClosed || result == TDataFileLoadResult::lrUnreadable) {
        fExitCode = result == TDataFileLoadResult::lrUnreadable ? 1 : 0;
        ApplicationOnTerminate(this);
        return false;
    }
    fFirstRun = firstRun && result == TDataFileLoadResult::lrCreated;
    return true;
}

bool THourvaneMainForm::Reload()
{
    return !fTerminating && !LoadFailTerminated() && fSaves->Reload();
}

// --- Deferred refreshes, system messages, model events ---

void THourvaneMainForm::RequestTableUpdate(bool immediate)
{
    if (!immediate)
        fTimers->RequestTableUpdate();
    else if (THourvaneProjectPage* page = ProjectPage())
        page->Table().UpdateTable();
}

void THourvaneMainForm::RequestGUIUpdate(bool immediate)
{
    if (!immediate) {
        fTimers->RequestGUIUpdate();
        return;
    }
    fRoot.UpdateGUI(true);
    if (lbProjects)
        lbProjects->viewport()->update();
    fParts.pnlHeader->update();
}

void THourvaneMainForm::SystemSleep()
{
    fRoot.Sleep();
    // The machine may not come back (a battery runs out): the stop goes to disk now, after the
    // save in flight, before the machine may sleep.
    if (!fTerminating)
        fSaves->SaveBeforeSleep();
}

void THourvaneMainForm::SystemWakeUp()
{
    fRoot.WakeUp();
}

void THourvaneMainForm::TimerStateChanged()
{
    RequestTableUpdate(false);
    RequestGUIUpdate(false);
    RequestProjectsUpdate();
    fSaves->TimerRoadChanged();
}

void THourvaneMainForm::FillProjects()
{
    if (fListFilters)
        fListFilters->FillProjects(nullptr);
}
