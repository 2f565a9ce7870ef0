#include "app/shell/HourvaneMainForm.h"

#include "app/datafile/DataFilePrompter.h"
#include "app/datafile/ModelChangeSave.h"
#include "app/dialogs/ActivityTimerBookForm.h"
#include "app/dialogs/NewProjectForm.h"
#include "app/dialogs/SelectTimeForm.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/FontSubstitution.h"
#include "app/shell/HourvaneDebugLog.h"
#include "app/shell/HourvaneEntry.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/MainFormIntro.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/ProgramVersion.h"
#include "app/shell/ProjectPageWiring.h"
#include "app/shell/SettingsPageWiring.h"
#include "app/tray/HourvaneAlert.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "controls/FilledPanel.h"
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
#include "core/services/MervoUtils.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "reports/ui/HourvaneReportFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QWindow>

THourvaneMainForm* HourvaneMainForm = nullptr;

namespace {

constexpr TColor ListColor = 0xF5F5F5;
constexpr int NavigationColumnWidth = 270;
// A change of the timer road starts its save at the latest this long after it; a burst of
// changes gives one save.
constexpr int ActivitySaveDelayMs = 2000;

// A page this version does not have yet: a note under the page's given name, so that the
// page bar's button does not lead to a blank screen.
THourvanePageStack::TFactory BlankPage(const char* name, const char* what)
{
    return [name, what](IHourvaneShell& shell, QWidget* parent) {
        auto* page = new THourvanePage(shell, QString::fromLatin1(name), parent);
        auto* note =
            new QLabel(QStringLiteral("The %1 page is not part of this version of Hourvane yet.")
                           .arg(QLatin1String(what)),
                       page);
        note->setObjectName(QString::fromLatin1(name) + QLatin1String("NotYet"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        note->setForegroundRole(QPalette::PlaceholderText);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(note);
        return page;
    };
}

// The project page once it is made (and when it is the window's own, not a test's).
THourvaneProjectPage* ProjectPageOf(const THourvanePageStack* pages)
{
    return pages ? dynamic_cast<THourvaneProjectPage*>(pages->Page(pptProject)) : nullptr;
}

// The tray popup when it is the real one (a test may run the window without it).
THourvaneAlert* PopupAlert()
{
    return dynamic_cast<THourvaneAlert*>(&GetHourvane()->DA());
}

} // namespace

// --- Creation ---

THourvaneMainForm::THourvaneMainForm(THourvaneMainFormServices services, QWidget* parent)
    : QWidget(parent), fServices(std::move(services))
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
    // FormDestroy: the cloud's debug hook and result registration are not taken yet.
    StopTimers();
    while (Busy())
        EndBusy();
    ReleaseCare();
    // The tray lets go of the root itself; it must go while the root is there.
    TrayIcon1.reset();
    if (HourvaneExists()) {
        THourvane* root = GetHourvane();
        UnwirePopup(root->DA());
        root->OnCloudError = nullptr;
        root->OnMessage = nullptr;
    }
    if (HourvaneMainForm == this)
        HourvaneMainForm = nullptr;
}

void THourvaneMainForm::FormCreate()
{
    BuildComponents();
    // The REST debug sink and the registration for cloud results come with the cloud
    // screens; the cloud's icon cache lives in the data folder.
    JvTrayIcon1Counter = -1;
    // The DPI unit scales what Qt does not; a screen too small for it gets all it has.
    fDesignedMinimum = QSize(ScaleToDPI(1024), ScaleToDPI(600));
    fPlacer = new TMainWindowPlacer(*this, size(), fDesignedMinimum);
    FitToScreen();
    // The activity table's font size once the table is in; the grid's default until then.
    DefaultGridFontSize = 9;
    // Column widths, grid fonts and the update channel belong to the activity table and
    // the update checker.
    LastUpdateCheckTime = Now();
    CreatePages();
    // The web view button and its remembered choice come with the web-link viewer.
    // The activity table's events come with the table.
    // The help balloons' look.
    QFont message(QStringLiteral("Segoe UI Light"), ScaleFontSize(11));
    message.setStyleStrategy(QFont::PreferQuality);
    BalloonMessageFont() = message;
    QFont header(QStringLiteral("Segoe UI Light"), ScaleFontSize(18));
    header.setStyleStrategy(QFont::PreferQuality);
    BalloonHeaderFont() = header;
    BalloonMaxWidth = ScaleSizeToDPI(300);
    // The tour's pictures; its steps come with the pages they point at.
    IntroTour().Images = &GetIconLibrary().LargeImageList();
    IntroTour().DefaultImageIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("Help"));
    // The activity table's and toolbars' colours come with them.
    CreateDataFile();
    // The activity table's list comes with the table.
    CreateProjectList();
    // The tray popup window binds here once it exists.
    if (!LoadAtStart())
        return;
    // Every cloud request names this build, and the project icons the cloud sends are kept
    // in the data folder the load just used.
    CloudClientVersion() = ProgramVersionInfo.BuildNr;
    CloudIconFolder() = GetDataFolder();
    CreateTrayIcon();
    WirePopup();
    SetUpCare();
    TrayIcon1->SetLayoutChecked(GetHourvane()->DA().Layout());
    BindModelEvents();
    // Every change of the model is on disk within seconds, through the timer road's quick save.
    fChangeSave = new TModelChangeSave(
        GetHourvane()->Events(),
        [this] {
            if (!fCreating)
                RequestActivitySave();
        },
        this);
    CreateHeader();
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
        GetHourvane()->Execute();
    Label3->setText(VersionText());
    // The filter panel comes with the project list's filters.
    ShowTrayIconAtStart();
    // Only now: the load's questions wait in nested loops, where a timer would wake, refresh
    // and save a model that is not loaded yet.
    for (QTimer* timer : {tmStartup, tmCloud, Timer1})
        timer->start();
}

void THourvaneMainForm::BuildComponents()
{
    const QFont font(QStringLiteral("Tahoma"), 8);
    setFont(font);

    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    pnlUpdate = NewFilledPanel(this, QStringLiteral("pnlUpdate"), 0x55585C);
    pnlUpdate->hide();
    formLayout->addWidget(pnlUpdate);

    pnlMain = new QWidget(this);
    pnlMain->setObjectName(QStringLiteral("pnlMain"));
    formLayout->addWidget(pnlMain, 1);
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    fHeader = new THourvaneHeader(pnlMain);
    pnlHeader = fHeader;
    mainLayout->addWidget(pnlHeader);

    // The page over the debug panel, its height dragged at the splitter.
    spDebug = new QSplitter(Qt::Vertical, pnlMain);
    spDebug->setObjectName(QStringLiteral("spDebug"));
    mainLayout->addWidget(spDebug, 1);
    pnlPage = new QWidget(spDebug);
    pnlPage->setObjectName(QStringLiteral("pnlPage"));
    spDebug->addWidget(pnlPage);
    auto* pageLayout = new QHBoxLayout(pnlPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    // The project header's colour bar is shColorBar; this is the dark edge beside the list.
    shPageEdge = NewFilledPanel(pnlPage, QStringLiteral("shPageEdge"), 0x55585C);
    shPageEdge->setFixedWidth(ScaleSizeToDPI(4));
    pageLayout->addWidget(shPageEdge);

    pnlProjectNavigation =
        NewFilledPanel(pnlPage, QStringLiteral("pnlProjectNavigation"), ListColor);
    pnlProjectNavigation->setFixedWidth(ScaleSizeToDPI(NavigationColumnWidth));
    pageLayout->addWidget(pnlProjectNavigation);
    auto* navigationLayout = new QVBoxLayout(pnlProjectNavigation);
    navigationLayout->setContentsMargins(0, 0, 0, 0);
    navigationLayout->setSpacing(0);
    Label3 = new QLabel(pnlProjectNavigation);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setContentsMargins(ScaledPx8, ScaledPx4, ScaledPx8, ScaledPx4);
    QPalette labelPalette = Label3->palette();
    labelPalette.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x88));
    Label3->setPalette(labelPalette);
    navigationLayout->addStretch(0);

    // The line between the navigation column and the page.
    QWidget* divider = NewFilledPanel(pnlPage, QStringLiteral("shDivider"), 0xE0E0E0);
    divider->setFixedWidth(ScaleSizeToDPI(1));
    pageLayout->addWidget(divider);

    mmDebug = new QPlainTextEdit(spDebug);
    mmDebug->setObjectName(QStringLiteral("mmDebug"));
    mmDebug->setReadOnly(true);
    mmDebug->hide();
    spDebug->addWidget(mmDebug);
    BuildDebugPanel();

    // The start-up step and the cloud timers start once the data file is loaded.
    tmStartup = MakeTimer(100, false, &THourvaneMainForm::tmStartupTimer);
    tmRefresher = MakeTimer(30000, false, &THourvaneMainForm::tmRefresherTimer);
    tmCloud = MakeTimer(10000, false, &THourvaneMainForm::tmCloudTimer);
    Timer1 = MakeTimer(60000, false, &THourvaneMainForm::tmCloudTimer);
    tmCheckCloudMessages = MakeTimer(150, false, &THourvaneMainForm::tmCheckCloudMessagesTimer);
    tmUpdateGUI = MakeTimer(250, false, &THourvaneMainForm::tmUpdateGUITimer);
    tmUpdateTable = MakeTimer(250, false, &THourvaneMainForm::tmUpdateTableTimer);
    tmUpdateProjects = MakeTimer(250, false, &THourvaneMainForm::tmUpdateProjectsTimer);
    tmSelectionChanged = MakeTimer(250, false, &THourvaneMainForm::tmSelectionChangedTimer);
    tmActivitySave = MakeTimer(ActivitySaveDelayMs, false, &THourvaneMainForm::tmActivitySaveTimer);
    tmActivitySave->setSingleShot(true);
    // A coarse timer may fire up to 5 % late: the delay is a promise.
    tmActivitySave->setTimerType(Qt::PreciseTimer);
    const std::pair<QTimer*, const char*> timerNames[] = {
        {tmStartup, "tmStartup"},
        {tmRefresher, "tmRefresher"},
        {tmCloud, "tmCloud"},
        {Timer1, "Timer1"},
        {tmCheckCloudMessages, "tmCheckCloudMessages"},
        {tmUpdateGUI, "tmUpdateGUI"},
        {tmUpdateTable, "tmUpdateTable"},
        {tmUpdateProjects, "tmUpdateProjects"},
        {tmSelectionChanged, "tmSelectionChanged"},
        {tmActivitySave, "tmActivitySave"}};
    for (const auto& [timer, name] : timerNames)
        timer->setObjectName(QString::fromLatin1(name));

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
        auto* page = new THourvaneProjectPage(shell, *GetHourvane(),
                                              ProjectPageDialogs(*GetHourvane(), *this), parent);
        if (fDataFile)
            page->Table().SetColumnWidths(&fDataFile->Keys().ColumnWidths);
        page->Table().TimerImages = [this]() -> const TImageList* {
            return TrayIcon1 ? &TrayIcon1->Icons() : nullptr;
        };
        page->Table().SetSelectedProject(lbProjects ? lbProjects->Selected() : nullptr);
        page->OnActivitySelectionChanged = [this] { tmSelectionChanged->start(); };
        page->Table().SetEditingConnected(true);
        page->AddActivity = [page] { page->Editor().AppendActivityRow(); };
        page->DeleteActivities = [page] { page->Editor().DeleteSelectedActivities(); };
        if (lbProjects && fListFilters && fProjectMenu)
            WireProjectPage(*page, *GetHourvane(), *lbProjects, *fListFilters, *fProjectMenu);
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
        return new TReportFrame(shell, *GetHourvane(), std::move(services), parent);
    });
    fPages->SetFactory(pptConfig, [this](IHourvaneShell& shell, QWidget* parent) {
        return CreateSettingsPage(shell, parent);
    });
    fPages->SetFactory(pptInvoices, BlankPage("fInvoices", "invoices"));
    fPages->SetFactory(pptClients, BlankPage("fClients", "clients"));
    fPages->SetFactory(pptUsers, BlankPage("fUsers", "users"));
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
    // Until the cloud screens bind their own: the project list shows the cloud's projects gone.
    connect(page, &THVANSettingsFrame::CloudConnectionChanged, this, [this] { FillProjects(); });
    ReplaceMissingFonts(page, GetHourvane()->FontType());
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
    GetHourvane()->WakeUp();
    SetPageType(pptProject);
}

void THourvaneMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pages made since the last showing take the substitute faces too.
    ReplaceMissingFonts(this, GetHourvane()->FontType());
}

void THourvaneMainForm::CreateProjectList()
{
    lbProjects = new THourvaneListBox(*GetHourvane(), pnlProjectNavigation);
    lbProjects->setObjectName(QStringLiteral("lbProjects"));
    lbProjects->SetGrouping(lbgCategory);
    // OnProjectDelete (the project commands) binds once those are in; start-stop, the menu and the
    // order go to the project menu, whose commands stay disabled until the screens that answer them
    // connect.
    lbProjects->OnChanged = [this](THourvaneListBox* list) {
        if (THourvaneProjectPage* page = ProjectPageOf(fPages))
            page->ProjectSelected(list->Selected());
    };
    fProjectMenu = new THourvaneProjectMenu(*GetHourvane(), this);
    fProjectMenu->ConnectProjectList(*lbProjects);
    connect(fProjectMenu, &THourvaneProjectMenu::CreateReportRequested, this,
            [this](int64_t serial) {
                fReportProject = serial;
                SetPageType(pptReport);
            });
    connect(fProjectMenu, &THourvaneProjectMenu::OrderChanged, this, [this] {
        if (THourvaneProjectPage* page = ProjectPageOf(fPages))
            page->RefreshProjectPage();
        else
            FillProjects();
        if (GetHourvane()->DA().Showing())
            GetHourvane()->Execute();
    });
    // The settings drop-down opens under the project page's button (ProjectPageWiring).
    fListFilters = new TProjectListFilters(*GetHourvane(), *lbProjects, this, pnlProjectNavigation);
    fListFilters->OnRequestUpdate = [this] { RequestProjectsUpdate(); };
    fListFilters->OnFillNow = [this] {
        tmUpdateProjects->stop();
        FillProjects();
    };
    pnFindProjects = fListFilters->FindPanel();
    pnlFilters = fListFilters->FilterPanel();
    auto* layout = static_cast<QVBoxLayout*>(pnlProjectNavigation->layout());
    // The find box above the list, the filters below it, the list taking the height.
    layout->insertWidget(0, pnFindProjects);
    layout->insertWidget(1, lbProjects, 1);
    layout->insertWidget(2, pnlFilters);
    delete layout->takeAt(layout->count() - 1);
    layout->addWidget(Label3);
}

void THourvaneMainForm::CreateTrayIcon()
{
    auto icon = fServices.TrayIcon ? fServices.TrayIcon() : std::make_unique<TSystemTrayIcon>();
    // Frames in the inactive colour, the icon on the root, the root's change and animation
    // events: the tray takes them all as it is made.
    TrayIcon1 = std::make_unique<THourvaneTray>(*GetHourvane(), std::move(icon));
    THourvaneTray* tray = TrayIcon1.get();
    // A click on the icon shows or hides the tray popup.
    connect(tray, &THourvaneTray::ToggleMainWindowRequested, this, [] {
        THourvane* root = GetHourvane();
        if (root->DA().Showing()) {
            root->DA().Close();
            return;
        }
        if (THourvaneAlert* alert = PopupAlert())
            alert->SetClickPoint(QCursor::pos());
        root->Execute();
    });
    connect(tray, &THourvaneTray::ShowMainWindowRequested, this,
            [this] { FormProperties(nullptr); });
    connect(tray, &THourvaneTray::TerminateRequested, this, &THourvaneMainForm::TerminateFromUser);
    // "Add project...": the new project dialog, then the list shows the project it made.
    connect(tray, &THourvaneTray::AddProjectRequested, this, [this] {
        if (THourvaneProjectPage* page = ProjectPageOf(fPages))
            page->btnAddProjectClick();
        else if (AddProjectThroughDialog(*GetHourvane(), this) != 0)
            FillProjects();
    });
    // The window hears the timer from the model itself, not through the tray.
    connect(&GetHourvane()->Events(), &THourvaneEvents::TimerStateChanged, this,
            &THourvaneMainForm::TimerStateChanged);
    connect(tray, &THourvaneTray::Animated, this, &THourvaneMainForm::JvTrayIcon1Animate);
    pmTrayIcon = &tray->TrayMenu();
}

void THourvaneMainForm::BindModelEvents()
{
    THourvane* root = GetHourvane();
    // OnChange and OnTrayIconAnimate are the tray's (it hands the window its part). The cloud's
    // errors are shown once the cloud status is in the window.
    root->OnCloudError = nullptr;
    root->OnMessage = [this](THourvane*, const QString& message) { ShowMessage(message); };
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
    if (fFirstRun && fHasTrayHost) {
        if (THourvaneAlert* alert = PopupAlert()) {
            alert->ChooseCornerAtNextShow(
                [](TJvDesktopAlertPosition corner) { GetHourvane()->SetPopupPosition(corner); });
            alert->WhenIconPlaced([] { GetHourvane()->Execute(); }, 3000);
        } else {
            GetHourvane()->Execute();
        }
    }
}

void THourvaneMainForm::WirePopup()
{
    THourvanePopup& popup = GetHourvane()->DA();
    popup.OnProperties = [this](TProjectData* project) {
        FormProperties(nullptr);
        if (auto* model = dynamic_cast<THourvaneProject*>(project))
            lbProjects->SetSelected(model);
    };
    popup.OnExport = [this](TProjectData*) { FormExport(nullptr); };
    popup.OnReport = [this](TProjectData* project) {
        // No project: the report of all projects.
        const auto* model = dynamic_cast<THourvaneProject*>(project);
        fReportProject = model ? model->Serial() : -1;
        FormReport(nullptr);
    };
    popup.OnTerminate = [this] { TerminateFromUser(); };
    popup.SetTrayMenu(pmTrayIcon);
    THourvaneAlert* alert = PopupAlert();
    if (!alert)
        return;
    alert->Projects().SelectTime = [](double& time, QPoint& place, double notBefore) {
        return TSelectTimeForm::Execute(time, place, notBefore, nullptr);
    };
    alert->Projects().AddActivity = [](QPoint& place, const THourvaneProject& project,
                                       TPopupActivityChoice& choice, double notBefore) {
        TActivityTimerBookForm dialog(nullptr);
        TActivityChoice chosen;
        if (!dialog.Execute(place, project, chosen, notBefore))
            return false;
        choice = {chosen.Start, chosen.Task, chosen.Status, chosen.Description};
        return true;
    };
    alert->Desktop.IconGeometry = [this] {
        return TrayIcon1 ? TrayIcon1->Icon().Geometry() : QRect();
    };
    alert->Desktop.MainForm = [this] { return isVisible() ? frameGeometry() : QRect(); };
}

void THourvaneMainForm::UnwirePopup(THourvanePopup& popup)
{
    popup.OnProperties = nullptr;
    popup.OnExport = nullptr;
    popup.OnReport = nullptr;
    popup.OnTerminate = nullptr;
    popup.SetTrayMenu(nullptr);
    if (auto* alert = dynamic_cast<THourvaneAlert*>(&popup)) {
        alert->Projects().SelectTime = nullptr;
        alert->Projects().AddActivity = nullptr;
        alert->Desktop.IconGeometry = [] { return QRect(); };
        alert->Desktop.MainForm = [] { return QRect(); };
        alert->ChooseCornerAtNextShow(nullptr);
    }
}

THourvaneTray* THourvaneMainForm::TrayIcon() const
{
    return TrayIcon1.get();
}

QString THourvaneMainForm::VersionText() const
{
    return ProgramVersionInfo.BuildNr + QStringLiteral(" (x64)");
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
    const bool invoicesInUse = GetHourvane()->Invoices().Use();
    fHeader->SetInvoicesInUse(invoicesInUse);
    // The page bar offers no way to these pages then, and no button to mark.
    if ((value == pptInvoices || value == pptClients) && !invoicesInUse)
        return;
    const bool changed = value != fPageType;
    // The settings page's queued task changes go to the cloud here once the cloud is in.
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
    fHeader->TimerColor = [] {
        const THourvane* root = GetHourvane();
        const THourvaneProject* running = root->ActiveProject();
        return running ? running->Color() : root->InactiveTimerColor();
    };
    fHeader->IconIndex = [this] { return TrayIcon1 ? TrayIcon1->IconIndex() : 0; };
    // The colour bar of the project page in view; the selected project's until then.
    fHeader->MarkColor = [this] {
        const THourvaneProject* selected = lbProjects ? lbProjects->Selected() : nullptr;
        return selected ? selected->Color() : TColor(clWhite);
    };
    fHeader->FontType = [] { return int(GetHourvane()->FontType()); };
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
    const THourvaneEvents& events = GetHourvane()->Events();
    connect(&events, &THourvaneEvents::InvoicesChanged, this, [this] {
        if (fPageType == pptInvoices && !fCreating)
            fInvoiceChanged = true;
        fHeader->SetInvoicesInUse(GetHourvane()->Invoices().Use());
    });
    // The triangle takes the colour of the project in view.
    connect(&events, &THourvaneEvents::ProjectChanged, fHeader, qOverload<>(&QWidget::update));
    // The idle timer glyph takes the inactive colour chosen in the options.
    connect(&events, &THourvaneEvents::OptionsChanged, fHeader, qOverload<>(&QWidget::update));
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
    // Once only, and nothing after a failed start; the cloud's post-only synchronisation
    // comes with the cloud.
    fDataFile->SaveForClose(fTerminateUserAsked, {});
    QCoreApplication::exit(fExitCode);
}

void THourvaneMainForm::StopTimers()
{
    for (QTimer* timer :
         {tmStartup, tmRefresher, tmCloud, Timer1, tmCheckCloudMessages, tmUpdateGUI, tmUpdateTable,
          tmUpdateProjects, tmSelectionChanged, tmActivitySave})
        if (timer)
            timer->stop();
}

// --- The data file ---

void THourvaneMainForm::CreateDataFile()
{
    fPrompter =
        fServices.Prompter ? fServices.Prompter(this) : std::make_unique<TDataFilePrompter>(this);
    fDataFile = std::make_unique<TMainFormDataFile>(
        *GetHourvane(), *fPrompter, ProgramVersionInfo.BuildNr, fServices.DataFileOps);
    fDataFile->OnGatherKeys = [this](TMainFormKeys& keys) {
        // The snapshot being taken holds every timer change so far.
        tmActivitySave->stop();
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
    keys.PopupVisible = fCreating ? fIsVisible : GetHourvane()->DA().Showing();
    keys.Layout = GetHourvane()->DA().Layout();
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
        GetHourvane()->DA().SetLayout(static_cast<THVanLayout>(keys.Layout));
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
    if (!LoadHourvaneData(*GetHourvane(), ProjectFileName(), document, &error)) {
        ShowMessage(error);
        return false;
    }
    // A relocation moved the data folder, and the icon cache with it.
    CloudIconFolder() = GetDataFolder();
    FillProjects();
    TrayIcon1->FollowTimerState();
    // The load emptied a showing popup of the projects it held: it shows the new ones.
    if (GetHourvane()->DA().Showing())
        GetHourvane()->Execute();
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

QTimer* THourvaneMainForm::MakeTimer(int interval, bool enabled,
                                     void (THourvaneMainForm::*handler)())
{
    auto* timer = new QTimer(this);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, handler);
    if (enabled)
        timer->start();
    return timer;
}

void THourvaneMainForm::RequestDeferred(QTimer* timer)
{
    timer->setProperty("Tag", 0);
    if (!timer->isActive())
        timer->start();
}

bool THourvaneMainForm::DeferredTick(QTimer* timer, int ticks)
{
    const int tag = timer->property("Tag").toInt() + 1;
    timer->setProperty("Tag", tag);
    if (tag < ticks)
        return false;
    timer->stop();
    timer->setProperty("Tag", 0);
    return true;
}

void THourvaneMainForm::tmStartupTimer()
{
    tmStartup->stop();
    tmRefresher->start();
    // The first cloud synchronisation starts here once the cloud is in.
    GetHourvane()->WakeUp();
}

void THourvaneMainForm::tmRefresherTimer()
{
    TrayIcon1->UpdateHint();
    FillProjects();
    if (THourvaneProjectPage* page = ProjectPageOf(fPages))
        page->Table().RefreshActivityRow(GetHourvane()->ActiveActivity());
    // Long work holds the shell busy; the hourly save waits for its end.
    if (!Busy() && Now() - fDataFile->LastBackupTime() > 1.0 / 24)
        fDataFile->RequestSave(psmSilent);
    if (Now() - LastUpdateCheckTime > 1.0 / 24) {
        LastUpdateCheckTime = Now();
        StartUpdateCheck(uoInstallSilent);
    }
    THourvane* root = GetHourvane();
    if (root->ReminderInterval() > 0 &&
        Now() - fLastBaloonHint > root->ReminderInterval() / 1440.0) {
        fLastBaloonHint = Now();
        if (!root->DA().Showing())
            TrayIcon1->ShowReminder();
    }
}

void THourvaneMainForm::tmCloudTimer()
{
    // The periodic synchronisation counts here once the cloud is in.
    if (fTerminating)
        return;
    tmCloud->setProperty("Tag", tmCloud->property("Tag").toInt() + 1);
}

void THourvaneMainForm::tmCheckCloudMessagesTimer()
{
    DeferredTick(tmCheckCloudMessages, 3);
}

void THourvaneMainForm::tmUpdateGUITimer()
{
    if (DeferredTick(tmUpdateGUI))
        RequestGUIUpdate(true);
}

void THourvaneMainForm::tmUpdateTableTimer()
{
    if (DeferredTick(tmUpdateTable))
        RequestTableUpdate(true);
}

void THourvaneMainForm::tmUpdateProjectsTimer()
{
    if (DeferredTick(tmUpdateProjects))
        FillProjects();
}

void THourvaneMainForm::tmSelectionChangedTimer()
{
    tmSelectionChanged->stop();
    if (THourvaneProjectPage* page = ProjectPageOf(fPages))
        page->UpdateSelectionTotals();
}

void THourvaneMainForm::tmActivitySaveTimer()
{
    // Long work holds the shell busy: the save waits another round.
    if (Busy()) {
        tmActivitySave->start();
        return;
    }
    // Frequent: the data file and its recovery copy, the backups keep their spans.
    fDataFile->RequestSave(psmSilent, TSaveKind::skDataOnly);
}

void THourvaneMainForm::RequestProjectsUpdate()
{
    RequestDeferred(tmUpdateProjects);
}

void THourvaneMainForm::RequestTableUpdate(bool immediate)
{
    if (!immediate)
        RequestDeferred(tmUpdateTable);
    else if (THourvaneProjectPage* page = ProjectPageOf(fPages))
        page->Table().UpdateTable();
}

void THourvaneMainForm::RequestGUIUpdate(bool immediate)
{
    if (!immediate) {
        RequestDeferred(tmUpdateGUI);
        return;
    }
    GetHourvane()->UpdateGUI(true);
    if (lbProjects)
        lbProjects->viewport()->update();
    pnlHeader->update();
}

void THourvaneMainForm::RequestActivitySave()
{
    // Not restarted by later changes: the first change is on disk within the delay.
    if (!tmActivitySave->isActive() && !fTerminating)
        tmActivitySave->start();
}

bool THourvaneMainForm::ActivitySavePending() const
{
    return tmActivitySave->isActive();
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
    THourvane* root = GetHourvane();
    if (!root->DA().Showing())
        root->Execute();
    // Without a notification area the window is how the program is used.
    if (!fHasTrayHost)
        FormProperties(nullptr);
}

void THourvaneMainForm::SystemSleep()
{
    GetHourvane()->Sleep();
    // The machine may not come back (a battery runs out): the stop goes to disk now, after the
    // save in flight, before the machine may sleep.
    if (!fTerminating) {
        tmActivitySave->stop();
        fDataFile->Save(psmSilent, TSaveKind::skDataOnly);
    }
}

void THourvaneMainForm::SystemWakeUp()
{
    GetHourvane()->WakeUp();
}

// --- Model events ---

void THourvaneMainForm::TimerStateChanged()
{
    RequestTableUpdate(false);
    RequestGUIUpdate(false);
    RequestProjectsUpdate();
    // The parked activity counts too: sleep, wake and both answers to the resume question
    // change the timer road without changing what runs.
    const THourvaneActivity* running = GetHourvane()->ActiveActivity();
    const THourvaneActivity* parked = GetHourvane()->SleepActivity();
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
    if (THourvaneProjectPage* page = ProjectPageOf(fPages); page && page->isVisible()) {
        page->Table().RepaintRunningCell();
        ShowProjectLogoFrame(*page, *GetHourvane());
    }
}

void THourvaneMainForm::FillProjects()
{
    if (fListFilters)
        fListFilters->FillProjects(nullptr);
}
