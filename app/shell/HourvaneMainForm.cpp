#include "app/shell/HourvaneMainForm.h"

#include "app/datafile/DataFilePrompter.h"
#include "app/datafile/ModelChangeSave.h"
#include "app/dialogs/NewProjectForm.h"
#include "app/pages/HourvaneBlankPage.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/FontSubstitution.h"
#include "app/shell/HourvaneDebugLog.h"
#include "app/shell/HourvaneEntry.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/MainFormComponents.h"
#include "app/shell/MainFormIntro.h"
#include "app/shell/MainFormTimers.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/PopupWiring.h"
#include "app/shell/ProgramVersion.h"
#include "app/shell/ProjectNavigation.h"
#include "app/shell/SettingsPageWiring.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "controls/HourvanePage.h"
#include "controls/IconsUnit.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "controls/WindowPlace.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "reports/ui/ClientsFrame.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/InvoicesFrame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QShortcut>
#include <QWindow>

THourvaneMainForm* HourvaneMainForm = nullptr;

namespace {

// A page this version does not have yet.
THourvanePageStack::TFactory BlankPage(const QString& name, const QString& what)
{
    return [name, what](IHourvaneShell& shell, QWidget* parent) {
        return new THourvaneBlankPage(shell, name, what, parent);
    };
}

// The project page once it is made (and when it is the window's own, not a test's).
THourvaneProjectPage* ProjectPageOf(const THourvanePageStack* pages)
{
    return pages ? dynamic_cast<THourvaneProjectPage*>(pages->Page(pptProject)) : nullptr;
}

} // namespace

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
    if (fTerminatePending) {
        fTerminatePending = false;
        FinishTerminate();
    }
}

THourvaneMainForm::~THourvaneMainForm()
{
    // The cloud's results first: none reaches a window being taken apart.
    ReleaseCloud();
    StopTimers();
    while (Busy())
        EndBusy();
    ReleaseCare();
    // The popup and the tray belong to the root, which outlives the window: each lets go of it.
    fPopup.reset();
    TrayIcon1.reset();
    fRoot.OnCloudError = nullptr;
    fRoot.OnMessage = nullptr;
    if (HourvaneMainForm == this)
        HourvaneMainForm = nullptr;
}

void THourvaneMainForm::FormCreate()
{
    BuildComponents();
    // The DPI unit scales what Qt does not; a screen too small for it gets all it has.
    fDesignedMinimum = QSize(ScaleToDPI(1024), ScaleToDPI(600));
    fPlacer = new TMainWindowPlacer(*this, size(), fDesignedMinimum);
    FitToScreen();
    DefaultGridFontSize = 9;
    LastUpdateCheckTime = Now();
    CreatePages();
    // The help balloons' look.
    QFont message(QStringLiteral("Segoe UI Light"), ScaleFontSize(11));
    message.setStyleStrategy(QFont::PreferQuality);
    BalloonMessageFont() = message;
    QFont header(QStringLiteral("Segoe UI Light"), ScaleFontSize(18));
    header.setStyleStrategy(QFont::PreferQuality);
    BalloonHeaderFont() = header;
    BalloonMaxWidth = ScaleSizeToDPI(300);
    // The tour's pictures; its steps are made once the project page exists (CreateIntro).
    IntroTour().Images = &GetIconLibrary().LargeImageList();
    IntroTour().DefaultImageIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("Help"));
    CreateDataFile();
    CreateProjectList();
    if (!LoadAtStart())
        return;
    // Every cloud request names this build, and the project icons the cloud sends are kept
    // in the data folder the load just used.
    CloudClientVersion() = ProgramVersionInfo.BuildNr;
    CloudIconFolder() = GetDataFolder();
    CreateTrayIcon();
    WirePopup();
    SetUpCare();
    TrayIcon1->SetLayoutChecked(fRoot.DA().Layout());
    BindModelEvents();
    // Every change of the model is on disk within seconds, through the timer road's quick save.
    fChangeSave = new TModelChangeSave(
        fRoot.Events(),
        [this] {
            if (!fCreating)
                RequestActivitySave();
        },
        this);
    CreateHeader();
    CreateCloud();
    fListFilters->UpdateFilterLists();
    FillProjects();
    TrayIcon1->FollowTimerState();
    // The timer road as loaded (a running activity of the last run waits parked), so that
    // its first change, the resume question's No included, goes to disk.
    TimerStateChanged();
    SetPageType(pptProject);
    // The project page the steps point at exists from here on.
    CreateIntro();
    // A first run shows it once the icon's corner is known (ShowTrayIconAtStart).
    if (fIsVisible && !fFirstRun && !fServices.WindowAtStart)
        fRoot.Execute();
    Label3->setText(VersionText());
    ShowTrayIconAtStart();
    // Only now: the load's questions wait in nested loops, where a timer would wake, refresh
    // and save a model that is not loaded yet.
    fTimers->Start();
}

void THourvaneMainForm::BuildComponents()
{
    const TMainFormComponents parts = BuildMainFormComponents(*this);
    pnlUpdate = parts.pnlUpdate;
    pnlMain = parts.pnlMain;
    fHeader = parts.pnlHeader;
    pnlHeader = fHeader;
    spDebug = parts.spDebug;
    pnlPage = parts.pnlPage;
    shPageEdge = parts.shPageEdge;
    pnlProjectNavigation = parts.pnlProjectNavigation;
    Label3 = parts.Label3;
    mmDebug = parts.mmDebug;
    BuildDebugPanel();

    // Started only once the load is done.
    TMainFormTimerWork work;
    work.StartUp = [this] {
        if (fCloud)
            fCloud->Startup();
        fRoot.WakeUp();
    };
    work.Refresh = [this] { Refresh(); };
    work.UpdateGUI = [this] { RequestGUIUpdate(true); };
    work.UpdateTable = [this] { RequestTableUpdate(true); };
    work.UpdateProjects = [this] { FillProjects(); };
    // Frequent: the data file and its recovery copy, the backups keep their spans.
    work.SaveActivity = [this] { fDataFile->RequestSave(psmSilent, TSaveKind::skDataOnly); };
    work.Busy = [this] { return Busy(); };
    work.CloudTick = [this] {
        if (fCloud && !fTerminating)
            fCloud->tmCloudTimer();
    };
    work.CheckCloudMessages = [this] {
        if (fCloud)
            fCloud->tmCheckCloudMessagesTimer();
    };
    fTimers = new TMainFormTimers(*this, std::move(work));

    resize(ScaleToDPI(1024), ScaleToDPI(640));
}

void THourvaneMainForm::CreatePages()
{
    fPages = new THourvanePageStack(*this, pnlPage);
    pnlPage->layout()->addWidget(fPages);
    static_cast<QBoxLayout*>(pnlPage->layout())->setStretchFactor(fPages, 1);
    // The project page's activity table, the report, settings, invoices, clients and users
    // pages take these places as they are built.
    fPages->SetFactory(pptProject, [this](IHourvaneShell& shell, QWidget* parent) {
        THourvaneProjectPage* page = fNavigation->MakePage(
            shell, parent, fDataFile ? &fDataFile->Keys().ColumnWidths : nullptr,
            [this]() -> const TImageList* { return TrayIcon1 ? &TrayIcon1->Icons() : nullptr; });
        PlaceCloudStatus(*page);
        return page;
    });
    fPages->SetFactory(pptReport, [this](IHourvaneShell& shell, QWidget* parent) {
        TReportPageServices services;
        // "Create Report" names its project; the page bar opens on the selected one.
        services.ProjectToOpen = [this]() -> int64_t {
            if (fReportProject != 0)
                return std::max<int64_t>(fReportProject, 0);
            const THourvaneProject* selected = lbProjects ? lbProjects->Selected() : nullptr;
            return selected ? selected->Serial() : 0;
        };
        services.MakePreview = [](QWidget* owner) -> std::unique_ptr<IReportPreview> {
            return std::make_unique<TPrintPreviewFrame>(owner);
        };
        return new TReportFrame(shell, fRoot, std::move(services), parent);
    });
    fPages->SetFactory(pptConfig, [this](IHourvaneShell& shell, QWidget* parent) {
        return CreateSettingsPage(shell, parent);
    });
    fPages->SetFactory(pptInvoices, [this](IHourvaneShell& shell, QWidget* parent) {
        TInvoicesPageServices services;
        services.Preview = [](QWidget* over) -> std::unique_ptr<IInvoicePreview> {
            return std::make_unique<TPrintPreviewFrame>(over);
        };
        // The layout chosen last is the data file's "InvoiceTemplateDLL".
        services.TemplateDLL = [this] {
            return fDataFile ? fDataFile->Keys().InvoiceTemplateDLL : QString();
        };
        services.SetTemplateDLL = [this](const QString& name) {
            if (fDataFile)
                fDataFile->Keys().InvoiceTemplateDLL = name;
        };
        return new THVANInvoicesFrame(shell, fRoot, std::move(services), parent);
    });
    fPages->SetFactory(pptClients, [this](IHourvaneShell& shell, QWidget* parent) {
        return new THVANClientsFrame(shell, fRoot, TClientsPageServices::FileDialogs(), parent);
    });
    fPages->SetFactory(pptUsers, BlankPage(QStringLiteral("fUsers"), QStringLiteral("users")));
    if (fServices.Pages)
        fServices.Pages(*fPages);
}

THourvanePage* THourvaneMainForm::CreateSettingsPage(IHourvaneShell& shell, QWidget* parent)
{
    THVANSettingsFrame* page = MakeSettingsPage(shell, *this, fServices.DataFileOps, parent);
    connect(page, &THVANSettingsFrame::TaskListUpdated, this, [this] { RequestGUIUpdate(false); });
    connect(page, &THVANSettingsFrame::DataFileReplaced, this, &THourvaneMainForm::ReloadDataFile);
    // The task and status lists and some settings: the model does not announce them.
    connect(page, &THVANSettingsFrame::TaskChanged, fChangeSave, &TModelChangeSave::Changed);
    connect(page, &THVANSettingsFrame::TaskListUpdated, fChangeSave, &TModelChangeSave::Changed);
    connect(page, &THVANSettingsFrame::SettingsChanged, fChangeSave, &TModelChangeSave::Changed);
    connect(page, &THVANSettingsFrame::CloudConnectionChanged, this, [this] {
        if (fCloud)
            fCloud->CloudConnectionChanged(false);
        else
            FillProjects();
    });
    WireCloudSettings(*page);
    ReplaceMissingFonts(page, fRoot.FontType());
    return page;
}

int THourvaneMainForm::UpdateUser() const
{
    return fDataFile->Keys().UpdateUser;
}

void THourvaneMainForm::SetUpdateUser(int value)
{
    fDataFile->Keys().UpdateUser = value;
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
    fNavigation = new TProjectNavigation(fRoot, *this, *pnlProjectNavigation);
    lbProjects = &fNavigation->List();
    fProjectMenu = &fNavigation->Menu();
    fListFilters = &fNavigation->Filters();
    pnFindProjects = fListFilters->FindPanel();
    pnlFilters = fListFilters->FilterPanel();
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
    // Frames in the inactive colour, the icon on the root, the root's change and animation
    // events: the tray takes them all as it is made.
    TrayIcon1 = std::make_unique<THourvaneTray>(fRoot, std::move(icon));
    THourvaneTray* tray = TrayIcon1.get();
    // A click on the icon shows or hides the tray popup.
    connect(tray, &THourvaneTray::ToggleMainWindowRequested, this, [this] {
        if (fPopup)
            fPopup->Toggle();
    });
    connect(tray, &THourvaneTray::ShowMainWindowRequested, this,
            [this] { FormProperties(nullptr); });
    connect(tray, &THourvaneTray::TerminateRequested, this, &THourvaneMainForm::TerminateFromUser);
    // "Add project...": the new project dialog, then the list shows the project it made.
    connect(tray, &THourvaneTray::AddProjectRequested, this, [this] {
        if (THourvaneProjectPage* page = ProjectPageOf(fPages))
            page->Commands().btnAddProjectClick();
        else if (AddProjectThroughDialog(fRoot, this) != 0)
            FillProjects();
    });
    // The window hears the timer from the model itself, not through the tray.
    connect(&fRoot.Events(), &THourvaneEvents::TimerStateChanged, this,
            &THourvaneMainForm::TimerStateChanged);
    connect(tray, &THourvaneTray::Animated, this, &THourvaneMainForm::JvTrayIcon1Animate);
    pmTrayIcon = &tray->TrayMenu();
}

void THourvaneMainForm::BindModelEvents()
{
    fRoot.OnCloudError = nullptr;
    fRoot.OnMessage = [this](THourvane*, const QString& message) { ShowMessage(message); };
}

void THourvaneMainForm::ShowTrayIconAtStart()
{
    fHasTrayHost = TrayIcon1->HostAvailable();
    // Without a notification area the window is the only way in; on a first run the user
    // sees what was made.
    if (!fHasTrayHost || fFirstRun || fServices.WindowAtStart)
        FormProperties(nullptr);
    // A first run shows the popup too, in the corner nearest the icon once the host tells
    // where that is.
    if (fFirstRun && fHasTrayHost)
        fPopup->ShowAtFirstRun();
}

void THourvaneMainForm::WirePopup()
{
    TPopupWindow window;
    window.ShowProject = [this](THourvaneProject* project) {
        FormProperties(nullptr);
        if (project)
            lbProjects->SetSelected(project);
    };
    window.Report = [this](THourvaneProject* project) {
        // No project: the report of all projects.
        fReportProject = project ? project->Serial() : -1;
        FormReport(nullptr);
    };
    window.Terminate = [this] { TerminateFromUser(); };
    window.IconGeometry = [this] { return TrayIcon1 ? TrayIcon1->Icon().Geometry() : QRect(); };
    window.Frame = [this] { return isVisible() ? frameGeometry() : QRect(); };
    fPopup = std::make_unique<TPopupWiring>(fRoot, pmTrayIcon, std::move(window));
}

THourvaneTray* THourvaneMainForm::TrayIcon() const
{
    return TrayIcon1.get();
}

QString THourvaneMainForm::VersionText() const
{
    QString text = ProgramVersionInfo.BuildNr;
    const THourvaneCloudSite& site = CloudSite();
    if (site.Custom)
        text += site.Name.isEmpty() ? QStringLiteral(" (%1)").arg(site.URL)
                                    : QStringLiteral(" - %1").arg(site.Name);
    return text + QStringLiteral(" (x64)");
}

// --- Showing, hiding, closing ---

void THourvaneMainForm::FormProperties(QObject* sender)
{
    Q_UNUSED(sender);
    SetPageType(pptProject);
    // The screen may have changed since (another monitor, another scale).
    FitToScreen();
    int left = x();
    int top = y();
    int width = this->width();
    int height = this->height();
    if (ClampToDesktop(left, top, width, height, DesktopRect())) {
        resize(width, height);
        move(left, top);
    }
    if (isMinimized())
        showNormal();
    show();
    // Shown, the window knows its frame.
    FitToScreen();
    raise();
    activateWindow();
}

void THourvaneMainForm::FormReport(QObject* sender)
{
    SetPageType(pptReport);
    Q_UNUSED(sender);
    if (isMinimized())
        showNormal();
    show();
}

void THourvaneMainForm::FormExport(QObject* sender)
{
    Q_UNUSED(sender);
}

void THourvaneMainForm::closeEvent(QCloseEvent* event)
{
    if (fTerminating) {
        event->accept();
        return;
    }
    event->ignore();
    // With no notification area a closed window would leave the program unreachable.
    if (!fHasTrayHost) {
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
    fHeader->SetInvoicesInUse(invoicesInUse);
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
    // The navigation column belongs to the project page.
    pnlProjectNavigation->setVisible(value == pptProject);
    if (value == pptReport)
        fReportProject = 0;
    fHeader->SetPageType(value);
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
    fHeader->FollowModel(fRoot);
    fHeader->IconIndex = [this] { return TrayIcon1 ? TrayIcon1->IconIndex() : 0; };
    // The triangle in the colour of the project in view: the list's selection.
    fHeader->MarkColor = [this] {
        const THourvaneProject* selected = lbProjects ? lbProjects->Selected() : nullptr;
        return selected ? selected->Color() : TColor(clWhite);
    };
    fHeader->SetSupportURL(QStringLiteral(HOURVANE_SUPPORT_URL));
    fHeader->SetHelpDown(BalloonHintsEnabled);
    connect(fHeader, &THourvaneHeader::PageClicked, this, &THourvaneMainForm::OnPageChange);
    connect(fHeader, &THourvaneHeader::HelpToggled, this, [](bool down) {
        // The data file keeps it as the help button's state.
        BalloonHintsEnabled = down;
        if (!down)
            CancelHelpHint();
    });
    connect(fHeader, &THourvaneHeader::BugReportClicked, this,
            [this] { TMessageBox::Browse(this, fHeader->BugReportURL()); });
    // The web links of the selected project over its activity table, where the user asked for
    // the viewer ("HourvaneWebView").
    fHeader->SetWebViewAvailable(TWebViewFrame::Enabled());
    connect(fHeader, &THourvaneHeader::WebViewClicked, this, [this] {
        SetPageType(pptProject);
        if (THourvaneProjectPage* page = ProjectPageOf(fPages); page && fPageType == pptProject)
            page->ShowWebLinks();
    });
    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, [this] {
        if (fPageType == pptInvoices && !fCreating)
            fInvoiceChanged = true;
    });
    auto selected = lbProjects->OnChanged;
    lbProjects->OnChanged = [this, selected](THourvaneListBox* sender) {
        if (selected)
            selected(sender);
        fHeader->update();
    };
}

void THourvaneMainForm::CreateIntro()
{
    CreateMainFormIntro(IntroTour(), *this);
    // Steps made after the load take what the data file says was seen.
    if (const auto& hints = fDataFile->Keys().IntroHints)
        IntroTour().ReadFromFiler(*hints);
    TIconListLibrary& icons = GetIconLibrary();
    CreateApplicationBalloonHint(this, &icons.LargeImageList(),
                                 icons.GetImageListIndex(QStringLiteral("Help")));
}

bool THourvaneMainForm::ShowPage(THVANPageType page)
{
    SetPageType(page);
    return fPageType == page;
}

int THourvaneMainForm::NavigationWidth() const
{
    return pnlProjectNavigation->width();
}

void THourvaneMainForm::SetNavigationWidth(int value)
{
    pnlProjectNavigation->setFixedWidth(value);
}

int THourvaneMainForm::PageWidth() const
{
    return width() - NavigationWidth();
}

QString THourvaneMainForm::ProjectFileName() const
{
    return THourvane::GetProjectFileName();
}

void THourvaneMainForm::FitToScreen()
{
    // With its title bar and borders on a screen, or the title buttons are out of reach.
    fPlacer->Fit();
}

void THourvaneMainForm::ShowMessage(const QString& text)
{
    TMessageBox::Information(isVisible() ? this : nullptr, text);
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
    if (fCloud)
        post = [this] { return fCloud->SynchronizePostOnly(); };
    fDataFile->SaveForClose(fTerminateUserAsked, post);
    QCoreApplication::exit(fExitCode);
}

void THourvaneMainForm::StopTimers()
{
    if (fTimers)
        fTimers->Stop();
}

// --- The data file ---

void THourvaneMainForm::CreateDataFile()
{
    fPrompter =
        fServices.Prompter ? fServices.Prompter(this) : std::make_unique<TDataFilePrompter>(this);
    fDataFile = std::make_unique<TMainFormDataFile>(fRoot, *fPrompter, ProgramVersionInfo.BuildNr,
                                                    fServices.DataFileOps);
    fDataFile->OnGatherKeys = [this](TMainFormKeys& keys) {
        // The snapshot being taken holds every timer change so far.
        fTimers->CancelActivitySave();
        GatherKeys(keys);
    };
    connect(fDataFile.get(), &TMainFormDataFile::SaveFailed, this, [this](const QString& message) {
        if (TrayIcon1)
            TrayIcon1->SilentSaveFailed(message);
    });
    connect(fDataFile.get(), &TMainFormDataFile::Saved, this, [this] {
        ++fSavesWritten;
        if (TrayIcon1)
            TrayIcon1->SaveSucceeded();
    });
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    connect(save, &QShortcut::activated, this, &THourvaneMainForm::SaveFromKeyboard);
}

// False when start-up ends here.
bool THourvaneMainForm::LoadAtStart()
{
    // The window's values are the defaults of the keys the file lacks.
    GatherKeys(fDataFile->Keys());
    bool firstRun = false;
    const TDataFileLoadResult result = fDataFile->LoadAtStart(&firstRun);
    if (result == TDataFileLoadResult::lrClosed || result == TDataFileLoadResult::lrUnreadable) {
        fExitCode = result == TDataFileLoadResult::lrUnreadable ? 1 : 0;
        ApplicationOnTerminate(this);
        return false;
    }
    fFirstRun = firstRun && result == TDataFileLoadResult::lrCreated;
    ApplyLoadedKeys(result);
    return true;
}

void THourvaneMainForm::GatherKeys(TMainFormKeys& keys) const
{
    const QRect bounds = isVisible() ? geometry() : normalGeometry();
    const QRect place = bounds.isValid() ? bounds : geometry();
    // The stored place is the outer window's, title bar included, as the data file has always
    // meant it; the size is the inner window's.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    keys.Top = place.top() - frame.top();
    keys.Left = place.left() - frame.left();
    keys.Width = place.width();
    keys.Height = place.height();
    keys.ProjectGrouping = lbProjects ? lbProjects->Grouping() : lbgCategory;
    // The popup's own state once the window is made; until then what was read.
    keys.PopupVisible = fCreating ? fIsVisible : fRoot.DA().Showing();
    keys.Layout = fRoot.DA().Layout();
    keys.HelpEnabled = BalloonHintsEnabled;
    keys.IncludeSeconds = IncludeSeconds;
    keys.Debug = DebugVisible();
    auto hints = std::make_shared<TTreeFilerNode>();
    IntroTour().WriteToFiler(*hints);
    keys.IntroHints = std::move(hints);
    fPages->WriteKeys(keys.Pages);
}

void THourvaneMainForm::ApplyLoadedKeys(TDataFileLoadResult result)
{
    const TMainFormKeys& keys = fDataFile->Keys();
    // The stored place only where its title bar is on a screen; else centred.
    if (result == TDataFileLoadResult::lrRead)
        fPlacer->Restore(QRect(keys.Left, keys.Top, keys.Width, keys.Height));
    else
        fPlacer->Restore(std::nullopt);
    // A hand-edited number falls back to the window's own choice.
    if (keys.ProjectGrouping >= lbgNone && keys.ProjectGrouping <= lbgCategory)
        lbProjects->SetGrouping(static_cast<THourvaneListBoxGrouping>(keys.ProjectGrouping));
    if (keys.Layout >= ptlDefault && keys.Layout <= ptlNone)
        fRoot.DA().SetLayout(static_cast<THVanLayout>(keys.Layout));
    fIsVisible = keys.PopupVisible;
    IncludeSeconds = keys.IncludeSeconds;
    SetDebugVisible(keys.Debug);
    // The help button's state, as the data file keeps it.
    BalloonHintsEnabled = keys.HelpEnabled;
    fHeader->SetHelpDown(BalloonHintsEnabled);
    if (keys.IntroHints)
        IntroTour().ReadFromFiler(*keys.IntroHints);
    fPages->ReadKeys(keys.Pages);
}

bool THourvaneMainForm::Save(THVANSaveMode mode)
{
    return fDataFile->Save(mode);
}

bool THourvaneMainForm::SaveNow(bool showErrors)
{
    return Save(showErrors ? pmsMessageOnError : psmSilent);
}

bool THourvaneMainForm::Reload()
{
    if (fTerminating || LoadFailTerminated())
        return false;
    // A save in flight must not write the old model over the file just read.
    fDataFile->WaitForSaves();
    TTreeFilerNode document;
    QString error;
    if (!LoadHourvaneData(fRoot, ProjectFileName(), document, &error)) {
        ShowMessage(error);
        return false;
    }
    // A relocation moved the data folder, and the icon cache with it.
    CloudIconFolder() = GetDataFolder();
    FillProjects();
    TrayIcon1->FollowTimerState();
    // The load emptied a showing popup of the projects it held: it shows the new ones.
    if (fRoot.DA().Showing())
        fRoot.Execute();
    RequestTableUpdate(false);
    RequestGUIUpdate(false);
    return true;
}

double THourvaneMainForm::LastSaveTime() const
{
    return fDataFile->LastSaveTime();
}

void THourvaneMainForm::BeginBusy()
{
    if (fBusy++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void THourvaneMainForm::EndBusy()
{
    if (fBusy == 0)
        return;
    if (--fBusy == 0)
        QApplication::restoreOverrideCursor();
}

void THourvaneMainForm::SaveFromKeyboard()
{
    if (fTerminating)
        return;
    fDataFile->SaveFromKeyboard([this] { return windowTitle(); },
                                [this](const QString& caption) { setWindowTitle(caption); });
}

// --- Timers ---

void THourvaneMainForm::Refresh()
{
    TrayIcon1->UpdateHint();
    FillProjects();
    if (THourvaneProjectPage* page = ProjectPageOf(fPages))
        page->Table().RefreshActivityRow(fRoot.ActiveActivity());
    // Long work holds the shell busy; the hourly save waits for its end.
    if (!Busy() && Now() - fDataFile->LastBackupTime() > 1.0 / 24)
        fDataFile->RequestSave(psmSilent);
    if (Now() - LastUpdateCheckTime > 1.0 / 24) {
        LastUpdateCheckTime = Now();
        StartUpdateCheck(uoInstallSilent);
    }
    if (fRoot.ReminderInterval() > 0 &&
        Now() - fLastBaloonHint > fRoot.ReminderInterval() / 1440.0) {
        fLastBaloonHint = Now();
        if (!fRoot.DA().Showing())
            TrayIcon1->ShowReminder();
    }
}

void THourvaneMainForm::RequestProjectsUpdate()
{
    fTimers->RequestProjectsUpdate();
}

void THourvaneMainForm::RequestTableUpdate(bool immediate)
{
    if (!immediate)
        fTimers->RequestTableUpdate();
    else if (THourvaneProjectPage* page = ProjectPageOf(fPages))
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
    pnlHeader->update();
}

void THourvaneMainForm::RequestActivitySave()
{
    if (!fTerminating)
        fTimers->RequestActivitySave();
}

bool THourvaneMainForm::ActivitySavePending() const
{
    return fTimers->ActivitySavePending();
}

// --- System messages ---

void THourvaneMainForm::InstanceMessageReceived(const QString& commandLine)
{
    // Hidden and shown again, the icon takes its place in the notification area anew.
    TrayIcon1->Icon().SetVisible(false);
    TrayIcon1->Icon().SetVisible(true);
    // A start that asks for the window brings the window to the front; any other shows the
    // popup.
    if (AsksForWindow(commandLine)) {
        FormProperties(nullptr);
        return;
    }
    if (!fRoot.DA().Showing())
        fRoot.Execute();
    // Without a notification area the window is how the program is used.
    if (!fHasTrayHost)
        FormProperties(nullptr);
}

void THourvaneMainForm::SystemSleep()
{
    fRoot.Sleep();
    // The machine may not come back (a battery runs out): the stop goes to disk now, after the
    // save in flight, before the machine may sleep.
    if (!fTerminating) {
        fTimers->CancelActivitySave();
        fDataFile->Save(psmSilent, TSaveKind::skDataOnly);
    }
}

void THourvaneMainForm::SystemWakeUp()
{
    fRoot.WakeUp();
}

// --- Model events ---

void THourvaneMainForm::TimerStateChanged()
{
    RequestTableUpdate(false);
    RequestGUIUpdate(false);
    RequestProjectsUpdate();
    // The parked activity counts too: sleep, wake and both answers to the resume question
    // change the timer road without changing what runs.
    const THourvaneActivity* running = fRoot.ActiveActivity();
    const THourvaneActivity* parked = fRoot.SleepActivity();
    const int64_t runningID = running ? running->ID() : 0;
    const int64_t parkedID = parked ? parked->ID() : 0;
    if (runningID != fLastRunningID || parkedID != fLastParkedID) {
        fLastRunningID = runningID;
        fLastParkedID = parkedID;
        if (!fCreating)
            RequestActivitySave();
    }
}

void THourvaneMainForm::JvTrayIcon1Animate()
{
    // A frame changes the timer glyph alone.
    if (isVisible())
        fHeader->update(THourvaneHeader::GlyphRect());
    if (THourvaneProjectPage* page = ProjectPageOf(fPages))
        page->TimerFrameChanged();
}

void THourvaneMainForm::FillProjects()
{
    if (fListFilters)
        fListFilters->FillProjects(nullptr);
}
