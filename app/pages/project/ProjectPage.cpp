/*
 * Builds the project page and keeps its header, activity table, toolbar and totals panel in step
 * with the selected project. A selection enters through ProjectSelected, which hands the project
 * to the header, then sets the rights and then fills the table. The table answers through its
 * callbacks: new sums reach SumsChanged, which writes the header's project time and the totals
 * grid. Activity changes in the model take the same path after a short timer has gathered a burst
 * into one refresh. Which commands are offered is worked out afresh in ApplyRights from the
 * project's rights and the dialogs at hand, and the work itself is left to the command and editor
 * objects.
 */
#include "app/pages/project/ProjectPage.h"

#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityFileCommands.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ActivityTotals.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneWebViews.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectListBar.h"
#include "app/pages/project/ProjectRights.h"
#include "controls/AeroPanel.h"
#include "controls/HourvaneShell.h"
#include "controls/IconsUnit.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/FormatSettings.h"
#include "platform/NumberText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace {

// Sizes here are design pixels; the layout passes them through S() before use, so arithmetic on
// them, such as ToolbarHeight - 6, is done before scaling.
constexpr TColor ToolbarColor = 0x3D3D4D;
constexpr TColor TotalsPanelColor = 0xEBEBEB;
constexpr TColor DisabledCaptionColor = 0x8C8080;
constexpr int TotalsPanelHeight = 120;
constexpr int TotalsOpenHeight = 117;
constexpr int StripHeight = 15;
constexpr int ToolbarHeight = 32;

int S(int n)
{
    return ScaleSizeToDPI(n);
}

// A child widget paints no background of its own unless autoFillBackground is set, so the palette
// colour alone would not show. The palette is copied, changed in one role and set back, which
// leaves its other colours alone.
void Fill(QWidget* widget, TColor color)
{
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, ToQColor(color));
    widget->setPalette(pal);
}

// The button is 6 design pixels lower than the bar because the toolbar layout keeps a margin of 3
// above and 3 below: 32 - 6 = 26. Change the margins and this height together. The caller sets the
// width, since it depends on the caption.
TAeroButton* ToolbarButton(QWidget* parent, const QString& name, const QString& caption,
                           const QString& hint)
{
    auto* button = new TAeroButton(parent);
    button->setObjectName(name);
    button->SetAeroStyle(asNone);
    button->SetUseParent(true);
    button->SetFlat(true);
    button->SetFontColor(clWhite);
    button->SetCaption(caption);
    button->setToolTip(hint);
    button->setFixedHeight(S(ToolbarHeight - 6));
    return button;
}

// A disabled caption in white would look clickable on the dark bar.
void ShowEnabled(TAeroButton* button, bool enabled)
{
    button->setEnabled(enabled);
    button->SetFontColor(enabled ? clWhite : DisabledCaptionColor);
}

} // namespace

// Members are initialised in the order the class declares them. A missing set of dialogs is
// replaced by an empty one, so Dialogs() can be dereferenced without a check and only its single
// entries need testing. The commands receive the page before any of its widgets exist, so they may
// keep the reference but must not use the page's controls while being constructed.
THourvaneProjectPage::THourvaneProjectPage(IHourvaneShell& shell, THourvane& root,
                                           TProjectPageServices services, QWidget* parent)
    : THourvanePage(shell, QStringLiteral("pnlProjects"), parent), fRoot(root),
      fDialogs(services.Dialogs ? std::move(services.Dialogs)
                                : std::make_shared<const TProjectPageDialogs>()),
      fFilePrompter(services.FilePrompter ? std::move(services.FilePrompter)
                                          : std::make_unique<TActivityFilePrompter>(this)),
      fBrowse(std::move(services.Browse)),
      fCommands(std::make_unique<TProjectCommands>(*this, shell, root))
{
    Fill(this, clWhite);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fHeader = new TProjectHeader(root, shell, this);
    layout->addWidget(fHeader);
    fHeader->btnProjectMenu->OnClick = [this](QObject*) { fCommands->btnProjectMenuClick(); };
    fHeader->HomeClicked = [this] { OpenHomePage(); };
    fHeader->ProjectListChanged = [this] { Q_EMIT ProjectListChanged(0); };
    // The header's callbacks ask Dialogs() at each call instead of copying a function now, so a
    // dialog bound after construction is found. Without one the answer is an empty string.
    fHeader->NewClient = [this] { return Dialogs().NewClient ? Dialogs().NewClient() : QString(); };
    fHeader->NewClientAvailable = [this] { return Dialogs().NewClient != nullptr; };
    fHeader->PictureFile = [this](const QString& start) {
        return Dialogs().PictureFile ? Dialogs().PictureFile(start) : QString();
    };

    // The table and, in its place while it is open, the project's web links.
    fTableArea = new QWidget(this);
    auto* tableLayout = new QVBoxLayout(fTableArea);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    pgHourTable = new TActivityTable(root, fTableArea);
    // The services came in by value and the initialiser list took only the dialogs, the prompter
    // and the browser, so the timer images are still there to be moved.
    pgHourTable->TimerImages = std::move(services.TimerImages);
    // The editor holds a reference to the table. As a member of the page it is destroyed before
    // the base class deletes the child widgets, so it does not outlive the table.
    fEditor = std::make_unique<TActivityEditor>(*pgHourTable, root);
    tableLayout->addWidget(pgHourTable, 1);
    fWebLinks = new TWebViewFrame(fTableArea);
    fWebLinks->hide();
    // Table and links both have stretch 1, and a hidden widget takes no room in a layout, so
    // whichever of the two is shown fills the whole area.
    tableLayout->addWidget(fWebLinks, 1);
    layout->addWidget(fTableArea, 1);
    pgHourTable->OnRequestRefill = [this] { Shell().RequestTableUpdate(false); };
    pgHourTable->OnSumsChanged = [this](const TActivityTableSums& sums) { SumsChanged(sums); };
    pgHourTable->OnTotalsLayout = [this](int scrollBarWidth, int extraWidth) {
        TotalsLayout(scrollBarWidth, extraWidth);
    };
    pgHourTable->OnSelectionChanged = [this](TFloatGrid*) { fgActivitySelectionChanged(); };
    // The page hears its project's activities from the model, whoever changed them: deferred,
    // so the sums read the change done, and once for a burst.
    fTotalsTimer = new QTimer(this);
    fTotalsTimer->setObjectName(QStringLiteral("tmTotals"));
    fTotalsTimer->setSingleShot(true);
    fTotalsTimer->setInterval(0);
    connect(fTotalsTimer, &QTimer::timeout, this, &THourvaneProjectPage::UpdateTotals);
    connect(&root.Events(), &THourvaneEvents::ActivitiesChanged, this,
            &THourvaneProjectPage::ActivitiesChanged);
    tmSelectionChanged = new QTimer(this);
    tmSelectionChanged->setObjectName(QStringLiteral("tmSelectionChanged"));
    tmSelectionChanged->setSingleShot(true);
    tmSelectionChanged->setInterval(250);
    connect(tmSelectionChanged, &QTimer::timeout, this,
            &THourvaneProjectPage::UpdateSelectionTotals);

    // The activity toolbar.
    AeroPanel1 = new TAeroPanel(this);
    AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    AeroPanel1->SetAeroStyle(asNone);
    AeroPanel1->SetColor(ToolbarColor);
    AeroPanel1->setFixedHeight(S(ToolbarHeight));
    auto* toolbar = new QHBoxLayout(AeroPanel1);
    toolbar->setContentsMargins(S(4), S(3), S(4), S(3));
    toolbar->setSpacing(S(4));
    btnAddActivity =
        ToolbarButton(AeroPanel1, QStringLiteral("btnAddActivity"), QStringLiteral("Add"),
                      QStringLiteral("Adds a new activity to this project.~Add"));
    btnDeleteActivities =
        ToolbarButton(AeroPanel1, QStringLiteral("btnDeleteActivities"), QStringLiteral("Delete"),
                      QStringLiteral("Deletes the selected activities.~Delete"));
    btnCloseActivities =
        ToolbarButton(AeroPanel1, QStringLiteral("btnCloseActivities"), QStringLiteral("Close"),
                      QStringLiteral("Closes the selected activities.~Close"));
    btnCloseAll =
        ToolbarButton(AeroPanel1, QStringLiteral("btnCloseAll"), QStringLiteral("Close all"),
                      QStringLiteral("Closes every open activity of this project.~Close all"));
    btnAddToInvoice = ToolbarButton(
        AeroPanel1, QStringLiteral("btnAddToInvoice"), QStringLiteral("Make invoice"),
        QStringLiteral("Makes an invoice of the selected activities, or of all.~Make invoice"));
    btnHideInactive = ToolbarButton(
        AeroPanel1, QStringLiteral("btnHideInactive"), QStringLiteral("Show inactive"),
        QStringLiteral("Toggles between showing or hiding closed activities.~Show inactive"));
    for (TAeroButton* button : {btnAddActivity, btnDeleteActivities, btnCloseActivities,
                                btnCloseAll, btnAddToInvoice, btnHideInactive})
        button->SetDisabledGray(true);
    // The table's own add and delete, once its editing rules are connected.
    btnAddActivity->OnClick = [this](QObject*) {
        if (pgHourTable->EditingConnected())
            fEditor->AppendActivityRow();
    };
    btnDeleteActivities->OnClick = [this](QObject*) {
        if (pgHourTable->EditingConnected())
            fEditor->DeleteSelectedActivities();
    };
    btnCloseActivities->OnClick = [this](QObject*) { fCommands->CloseActivities(false); };
    btnCloseAll->OnClick = [this](QObject*) { fCommands->CloseActivities(true); };
    btnAddToInvoice->OnClick = [this](QObject*) { fCommands->btnAddToInvoiceClick(); };
    btnHideInactive->OnClick = [this](QObject*) { btnHideInactiveClick(); };
    // Wide enough for either caption, so the bar does not jump when it toggles.
    const int textWidth =
        std::max(btnHideInactive->fontMetrics().horizontalAdvance(QStringLiteral("Show inactive")),
                 btnHideInactive->fontMetrics().horizontalAdvance(QStringLiteral("Hide inactive")));
    btnHideInactive->setFixedWidth(textWidth + S(24));
    // The caption's width plus 24 for padding, but at least 60. At a scale of 1 a caption 30
    // pixels wide gives max(60, 54) = 60, and one of 70 pixels gives 94.
    for (TAeroButton* button :
         {btnAddActivity, btnDeleteActivities, btnCloseActivities, btnCloseAll, btnAddToInvoice})
        button->setFixedWidth(
            std::max(S(60), button->fontMetrics().horizontalAdvance(button->Caption()) + S(24)));

    pmActions = new QMenu(this);
    pmActions->setObjectName(QStringLiteral("pmActions"));
    acCopy = pmActions->addAction(QStringLiteral("Copy activities"),
                                  [this] { fCommands->CopyMoveActivities(true); });
    acMove = pmActions->addAction(QStringLiteral("Move activities"),
                                  [this] { fCommands->CopyMoveActivities(false); });
    acMerge = pmActions->addAction(QStringLiteral("Merge projects"),
                                   [this] { fCommands->MergeProjects(); });
    pmActions->addSeparator();
    acExport =
        pmActions->addAction(QStringLiteral("Export"), [this] { fCommands->ExportActivities(); });
    acImport =
        pmActions->addAction(QStringLiteral("Import"), [this] { fCommands->ImportActivities(); });
    // The menu can also be opened through ActionsMenu(), without the button. Refreshing on
    // aboutToShow makes the entries match the present project and dialogs whichever way it opens.
    connect(pmActions, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    btnActions = TMvTransparentButton::BarGlyphButton(AeroPanel1, QStringLiteral("btnActions"),
                                                      0xF0C9, ToolbarColor);
    btnActions->setToolTip(QStringLiteral("More actions on this project's activities"));
    btnActions->setFixedSize(S(30), S(ToolbarHeight - 6));
    btnActions->OnClick = [this](QObject*) {
        UpdateCommandStates();
        // The menu hangs from the button's lower left corner; popup needs screen coordinates and
        // returns at once, without waiting for a choice.
        pmActions->popup(btnActions->mapToGlobal(QPoint(0, btnActions->height())));
    };

    Label4 = new QLabel(AeroPanel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont linkFont = Label4->font();
    linkFont.setUnderline(true);
    Label4->setFont(linkFont);
    QPalette linkPalette = Label4->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0xB4, 0xC8, 0xFF));
    Label4->setPalette(linkPalette);
    Label4->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so the link's click is picked up in eventFilter. The label
    // stays hidden until SetHomeUrl is given an address.
    Label4->installEventFilter(this);
    Label4->hide();

    toolbar->addWidget(btnAddActivity);
    toolbar->addWidget(btnDeleteActivities);
    toolbar->addWidget(btnCloseActivities);
    toolbar->addWidget(btnCloseAll);
    toolbar->addWidget(btnAddToInvoice);
    toolbar->addWidget(btnActions);
    // The stretch takes the spare width, which pushes the link and the inactive toggle to the
    // right end of the bar.
    toolbar->addStretch(1);
    toolbar->addWidget(Label4);
    toolbar->addSpacing(S(12));
    toolbar->addWidget(btnHideInactive);
    layout->addWidget(AeroPanel1);

    // The totals panel with its strip; the totals come with the totals rules.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Fill(Panel1, TotalsPanelColor);
    Panel1->setFixedHeight(S(TotalsPanelHeight));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, S(10));
    panelLayout->setSpacing(0);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Fill(Panel2, TotalsPanelColor);
    Panel2->setFixedHeight(S(StripHeight));
    Panel2->setCursor(Qt::PointingHandCursor);
    Panel2->installEventFilter(this);
    auto* stripLayout = new QHBoxLayout(Panel2);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    // The arrow lets mouse events through to the strip below it, which is the widget the event
    // filter watches.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    stripLayout->addWidget(Image1, 1);
    panelLayout->addWidget(Panel2);

    auto* totalsRow = new QHBoxLayout();
    totalsRow->setContentsMargins(S(8), 0, 0, 0);
    totalsRow->setSpacing(S(8));
    // The header created the notes field, but it is shown down here. With the new parent it lives
    // and dies with Panel1, while the header goes on reaching it through its own pointer.
    fHeader->mmProject->setParent(Panel1);
    totalsRow->addWidget(fHeader->mmProject, 1);
    fgTotals = new TFloatGrid(Panel1);
    fgTotals->setObjectName(QStringLiteral("fgTotals"));
    fgTotals->setFocusPolicy(Qt::NoFocus);
    fgTotals->SetBorderStyle(false);
    fgTotals->SetScrollBars(ssNone);
    fgTotals->SetColor(0xFAFAFA);
    QFont totalsFont(QStringLiteral("Segoe UI"));
    totalsFont.setPixelSize(12);
    totalsFont.setStyleStrategy(QFont::PreferQuality);
    fgTotals->setFont(totalsFont);
    fgTotals->SetDrawingStyle(gdsGradient);
    fgTotals->SetGradientStartColor(0xF4F4F4);
    fgTotals->SetGradientEndColor(0xF4F4F4);
    fgTotals->UpdateDrawingStyle();
    // Nothing is picked in the totals: the current cell does not darken.
    fgTotals->SetSelectionLumaOffset(0);
    fgTotals->SetFormatType(ftColumn);
    // Row 0 holds the heading, 1 the budget, 2 the spend, 3 a thin divider and 4 the balance.
    // Column 0 holds the labels, 1 the durations, 2 the amounts, and 3 is filler whose width
    // TotalsLayout sets. WriteTotals and the cell handlers below use these numbers directly, so a
    // change of the grid's shape must be made in all of them.
    fgTotals->SetColCount(4);
    fgTotals->SetRowCount(5);
    fgTotals->SetFixedRows(1);
    fgTotals->SetFixedCols(0);
    fgTotals->SetLeftCol(0);
    // The Total column's currency is set with every writing of the totals: it may change.
    fgTotals->SetFormats({QStringLiteral("$"), QStringLiteral("&duration"),
                          QStringLiteral("r") + fRoot.CurrencyGridFormat(), QStringLiteral("_")});
    fgTotals->SetValueNames({QStringLiteral("Description"), QStringLiteral("Duration"),
                             QStringLiteral("Total"), QString()});
    fgTotals->SetColumnHeaders(
        {QString(), QStringLiteral("Duration"), QStringLiteral("Total"), QString()});
    fgTotals->SetMayEdit(false);
    fgTotals->SetCellsEnabled(false);
    // Nothing here is edited, yet the sums are the panel's reading: in the text colour, not
    // the faded one of read-only cells.
    fgTotals->SetReadOnlyColor(clBlack);
    const int widths[] = {100, 75, 75, 0};
    for (int c = 0; c < 4; ++c)
        fgTotals->SetColWidths(c, S(widths[c]));
    // The rows add up to 22 + 22 + 22 + 3 + 22 = 91 design pixels. A panel of 120 leaves 120 - 15
    // - 10 = 95 between the strip and the bottom margin, and one of 117 leaves 92. Higher rows
    // therefore need higher panel constants too, as the grid has no scroll bars.
    const int heights[] = {22, 22, 22, 3, 22};
    for (int r = 0; r < 5; ++r)
        fgTotals->SetRowHeights(r, S(heights[r]));
    fgTotals->OnGetCellFormat = [this](TFloatGridModel*, int col, int row, QString& format,
                                       const TGridStrings*&,
                                       bool&) { fgTotalsGetCellFormat(col, row, format); };
    fgTotals->OnGetCellColor = [this](TFloatGrid*, int col, int row, TColor& color) {
        fgTotalsGetCellColor(col, row, color);
    };
    fgTotals->OnTopLeftChanged = [this](TStringGridEx*) { fgTotalsTopLeftChanged(); };
    totalsRow->addWidget(fgTotals);
    panelLayout->addLayout(totalsRow, 1);
    layout->addWidget(Panel1);
    ShowArrow(QStringLiteral("DownArrow"));

    // The table's callbacks were connected before the totals grid existed, and TotalsLayout and
    // UpdateSelectionTotals return early in that state. Now that the grid stands, the columns are
    // laid out again and the present sums are handed over, so the panel does not start empty.
    pgHourTable->ColumnLayout();
    SumsChanged(pgHourTable->Sums());

    // This undoes ShowWebLinks. ProjectSelected raises the same signal when another project comes,
    // so the table and the toolbar return by one path in both cases.
    connect(fWebLinks, &TWebViewFrame::Closed, this, [this] {
        fWebLinks->hide();
        pgHourTable->show();
        AeroPanel1->show();
    });
    SetHomeUrl(QString());
    ApplyRights();
}

// Defined here because the header only forward-declares the commands and the editor, and
// unique_ptr needs their complete types to delete them.
THourvaneProjectPage::~THourvaneProjectPage() = default;

// The header is the one place asked for the page's project; the page itself stores only serials,
// not a project pointer. ApplyRights and the command states therefore follow what the header
// shows.
THourvaneProject* THourvaneProjectPage::SelectedProject() const
{
    return fHeader->Project();
}

void THourvaneProjectPage::SetHomeUrl(const QString& url)
{
    fHomeUrl = url;
    // Only the host is shown, to keep the link short, and the full address stays in the tooltip.
    // An address without a scheme has no host for QUrl, so it is shown as it stands.
    Label4->setText(QUrl(url).host().isEmpty() ? url : QUrl(url).host());
    Label4->setToolTip(url);
    Label4->setVisible(!url.isEmpty());
    fHeader->SetHomeVisible(!url.isEmpty());
}

// Reached from the link in the toolbar and from the header's HomeClicked. An empty address does
// nothing. A browse function handed in at construction takes precedence over the message box's
// launcher, and its result is not looked at.
void THourvaneProjectPage::OpenHomePage()
{
    if (fHomeUrl.isEmpty())
        return;
    if (fBrowse)
        fBrowse(fHomeUrl);
    else
        TMessageBox::Browse(this, fHomeUrl); // a desktop without a browser is told so
}

// Does nothing without a project. The serial is noted so that ProjectSelected can tell a mere
// refresh of this project, which leaves the links open, from a move to another one, which closes
// them.
void THourvaneProjectPage::ShowWebLinks()
{
    const THourvaneProject* project = SelectedProject();
    if (!project)
        return;
    fWebLinks->SetProjectName(project->Name());
    fWebLinksSerial = project->Serial();
    fWebLinks->Interpret(project->Description());
    pgHourTable->hide();
    AeroPanel1->hide();
    fWebLinks->show();
}

void THourvaneProjectPage::ApplyRights()
{
    const THourvaneProject* project = SelectedProject();
    if (project)
        EnableProjectControls(ProjectRights(project));
    else
        DisableProjectControls();
}

// A command is offered only when the project's rights allow it and what it has to open exists. Its
// callers come here through ApplyRights after each selection and before the actions menu opens, so
// every state is written anew and none depends on an earlier call.
void THourvaneProjectPage::EnableProjectControls(const TProjectRights& rights)
{
    fHeader->EnableControls(rights);
    ShowEnabled(btnAddActivity, rights.AddDelete && pgHourTable->EditingConnected());
    ShowEnabled(btnDeleteActivities, rights.AddDelete && pgHourTable->EditingConnected());
    ShowEnabled(btnCloseActivities, rights.CloseActivities);
    ShowEnabled(btnCloseAll, rights.CloseActivities);
    ShowEnabled(btnHideInactive, rights.ShowInactive);
    ShowEnabled(btnAddToInvoice, rights.MakeInvoice && Dialogs().InvoiceScope != nullptr &&
                                     Dialogs().AddInvoice != nullptr);
    // Copying and moving are one command with a flag, so both entries depend on the same dialog.
    acCopy->setEnabled(rights.CopyActivities && Dialogs().MoveActivities != nullptr);
    acMove->setEnabled(rights.MoveActivities && Dialogs().MoveActivities != nullptr);
    acMerge->setEnabled(rights.MergeProjects && Dialogs().MergeProjects != nullptr);
    // Export and import need no dialog test: the constructor makes a file prompter of its own when
    // none is handed in.
    acExport->setEnabled(rights.Export);
    acImport->setEnabled(rights.Import);
    // The button asks only for a project, not for a right, so the menu can open with some of its
    // entries greyed out.
    btnActions->setEnabled(SelectedProject() != nullptr);
    fHeader->btnProjectMenu->setEnabled(SelectedProject() != nullptr &&
                                        Dialogs().ProjectSettings != nullptr);
    // Editing goes only as far as the editing rules are connected.
    pgHourTable->SetMayEdit(rights.EditCells && pgHourTable->EditingConnected());
}

void THourvaneProjectPage::DisableProjectControls()
{
    // The table keeps its editing state: it is empty.
    const bool mayEdit = pgHourTable->MayEdit();
    // EnableProjectControls overwrites the table's editing state from the rights, which is why the
    // state is read before this call and put back after it.
    EnableProjectControls(NoProjectRights());
    pgHourTable->SetMayEdit(mayEdit);
}

void THourvaneProjectPage::UpdateCommandStates()
{
    ApplyRights();
}

// QObject lets only the class itself ask whether a signal has a listener, so the page answers for
// the commands.
bool THourvaneProjectPage::ShowsInvoices() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&THourvaneProjectPage::ShowInvoiceRequested));
}

// Font and status names are set before the last line because ProjectSelected fills the table
// through UpdateTable.
void THourvaneProjectPage::Initialize()
{
    QFont gridFont(fRoot.GetGridFontName());
    gridFont.setPointSize(fRoot.GetGridFontSize());
    pgHourTable->setFont(gridFont);
    // ProjectSelected drops the Task list only when the serial differs from the last one. Coming
    // back to the same project would keep the old list, so it is dropped here at each showing.
    pgHourTable->ClearProjectTaskListName();
    QStringList statuses;
    const THourvaneStatusList& list = fRoot.Statuses();
    for (int i = 0; i < list.Count(); ++i)
        statuses << list[i]->Name();
    pgHourTable->SetStatusNames(statuses);
    // The header follows whatever the window selected while the page was away.
    ProjectSelected(pgHourTable->SelectedProject());
}

// Null is a valid selection and clears the header and the table. Null or the same project again
// leaves open web links as they are; a project with another serial closes them first.
void THourvaneProjectPage::ProjectSelected(THourvaneProject* project)
{
    // By serial, not by name: cloud projects may share one.
    if (project && !fWebLinks->isHidden() && project->Serial() != fWebLinksSerial)
        fWebLinks->Closed();
    // The header must have the project before ApplyRights runs, because ApplyRights reads the
    // project back from the header. The other way round, the controls would get the rights of the
    // previous project.
    fHeader->ShowProject(project);
    ApplyRights();
    // Cloud projects may share a name: the Task list is rebuilt whenever another project
    // comes, whatever its name.
    const int64_t serial = project ? project->Serial() : 0;
    if (serial != fTaskListSerial) {
        pgHourTable->ClearProjectTaskListName();
        fTaskListSerial = serial;
    }
    // The table needs the project before UpdateTable fills it. The header's time is written last,
    // so that it carries the text held once the refill is done.
    pgHourTable->SetSelectedProject(project);
    pgHourTable->UpdateTable();
    fHeader->SetProjectTime(fProjectTimeText, fProjectTimeClosed);
}

void THourvaneProjectPage::btnHideInactiveClick()
{
    // The caption names what the next click does, not the present state: with tag 1 closed
    // activities are listed and the button reads "Hide inactive".
    fHideInactiveTag = fHideInactiveTag == 1 ? 0 : 1;
    btnHideInactive->SetCaption(fHideInactiveTag == 1 ? QStringLiteral("Hide inactive")
                                                      : QStringLiteral("Show inactive"));
    pgHourTable->ShowInactiveRows(fHideInactiveTag == 1);
}

// The cast relies on the constructor having given the page a QVBoxLayout. With the header at index
// 0, the table area at 1 and the toolbar at 2, the line takes index 2 and the toolbar moves to 3,
// which puts the line right under the table.
void THourvaneProjectPage::SetCloudStatusLine(QWidget* line)
{
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    line->setParent(this);
    layout->insertWidget(layout->indexOf(AeroPanel1), line);
}

// Tag 1 means collapsed. The panel then shrinks to the height of its strip and no further, so
// there is still something to click for opening it again. The arrow is switched with the tag.
void THourvaneProjectPage::Panel2Click()
{
    if (fPanel2Tag == 1) {
        Panel1->setFixedHeight(S(TotalsOpenHeight));
        fPanel2Tag = 0;
        ShowArrow(QStringLiteral("DownArrow"));
    } else {
        Panel1->setFixedHeight(Panel2->height());
        fPanel2Tag = 1;
        ShowArrow(QStringLiteral("UpArrow"));
    }
}

// The link and the strip act on the release of the left button, and that event is consumed. Other
// buttons, events and widgets go on to the base class.
bool THourvaneProjectPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label4 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OpenHomePage();
        return true;
    }
    if (watched == Panel2 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Panel2Click();
        return true;
    }
    return THourvanePage::eventFilter(watched, event);
}

// Call this only once Image1 exists. A null image clears the label, so an arrow from the previous
// state cannot stay behind.
void THourvaneProjectPage::ShowArrow(const QString& name)
{
    TIconListLibrary& library = GetIconLibrary();
    const int index = library.GetImageListIndex(name);
    const QImage image = library.SmallImageList().Image(index);
    Image1->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Text and flag are kept in members because ProjectSelected writes them to the header again after
// a refill. Without a shown project the text is empty and the flag false.
void THourvaneProjectPage::SumsChanged(const TActivityTableSums& sums)
{
    fProjectTimeText = pgHourTable->ShownProject() ? HeaderProjectTime(sums) : QString();
    fProjectTimeClosed = pgHourTable->ShownProject() && ClosedTimeListed(sums);
    if (fHeader)
        fHeader->SetProjectTime(fProjectTimeText, fProjectTimeClosed);
    // A refill resets the selection, so this is the whole table then; a row refresh (the
    // running row every 30 seconds) keeps a selection's summary, brought up to date.
    UpdateSelectionTotals();
}

// Changes to projects other than the one in the table are ignored. While the timer is pending,
// further events add nothing: if a synchronisation changes 40 activities in one go, the first
// event starts the timer, the other 39 find it active, and the sums are made once.
void THourvaneProjectPage::ActivitiesChanged(int64_t projectSerial)
{
    const THourvaneProject* shown = pgHourTable->ShownProject();
    if (shown && shown->Serial() == projectSerial && !fTotalsTimer->isActive())
        fTotalsTimer->start();
}

// No single activity is named, since a burst may have touched several. The table's new sums come
// back through OnSumsChanged, and from there SumsChanged updates the header and the totals.
void THourvaneProjectPage::UpdateTotals()
{
    pgHourTable->RefreshActivityRow(nullptr);
}

void THourvaneProjectPage::UpdateTotalsGrid()
{
    WriteTotals(TableTotals(pgHourTable->Sums()));
}

void THourvaneProjectPage::UpdateSelectionTotals()
{
    if (!fgTotals)
        return; // the table reports its first sums before the totals grid is built
    // With rows 3 to 5 selected and listed, the totals cover those three rows; with only row 3
    // selected they cover the whole table. The list's count is passed along because only listed
    // rows can be summed.
    const TGridRect selection = pgHourTable->Selection();
    if (!SelectionSummed(selection.Top, selection.Bottom, pgHourTable->pgHourTableList().Count())) {
        UpdateTotalsGrid();
        return;
    }
    WriteTotals(SelectionTotals(pgHourTable->Sums(),
                                pgHourTable->SumRows(selection.Top, selection.Bottom)));
}

void THourvaneProjectPage::fgActivitySelectionChanged()
{
    // Starting a running timer begins its 250 ms again, so the totals wait for a pause. Moves at
    // 0, 100 and 200 ms lead to one update at 450 ms, while the signal below goes out for each
    // move.
    tmSelectionChanged->start();
    Q_EMIT ActivitySelectionChanged();
}

// The list lives outside the page and may be destroyed before it, so the bar's delete handler
// holds it through a QPointer, which turns null then. Projects go to the command by serial rather
// than by pointer.
void THourvaneProjectPage::AttachProjectList(THourvaneListBox& list)
{
    QPointer<THourvaneListBox> listed(&list);
    const auto deleteSelected = [this, listed] {
        if (THourvaneProject* project = listed ? listed->Selected() : nullptr)
            fCommands->DeleteProject(true, project->Serial());
    };
    list.OnProjectDelete = [this](THourvaneListBox*, THourvaneProject* project) {
        if (project)
            fCommands->DeleteProject(true, project->Serial());
    };
    QWidget* column = list.parentWidget();
    auto* layout = column ? qobject_cast<QVBoxLayout*>(column->layout()) : nullptr;
    // The delete key is connected by now, so a list that does not sit in a vertical layout still
    // gets that and goes without the bar.
    if (!layout)
        return;
    auto* bar = new TProjectListBar(column);
    bar->SetAddAvailable(Dialogs().NewProject != nullptr);
    bar->SetCloudAvailable(Dialogs().ListCloudProjects && Dialogs().ChooseCloudProjects);
    connect(bar, &TProjectListBar::AddClicked, this, [this] { fCommands->btnAddProjectClick(); });
    connect(bar, &TProjectListBar::DeleteClicked, this, deleteSelected);
    connect(bar, &TProjectListBar::CloudClicked, this,
            [this] { fCommands->SelectCloudProjects(); });
    // The bar is the context of this connection, so the connection ends when the bar is destroyed.
    connect(this, &THourvaneProjectPage::CloudSelectionRunning, bar,
            [bar](bool running) { bar->SetCloudEnabled(!running); });
    layout->insertWidget(layout->indexOf(&list) + 1, bar);
    // The bar is a child of the list's column, not of the page, so Qt would not remove it along
    // with the page. Its buttons run the page's commands and must not stay behind.
    connect(this, &QObject::destroyed, bar, &QObject::deleteLater);
}

void THourvaneProjectPage::TimerFrameChanged()
{
    if (!isVisible())
        return;
    pgHourTable->RepaintRunningCell();
    // The logo square shows the tray icon's frame in the running project's colour.
    const THourvaneTrayIcon* icon = fRoot.TrayIcon();
    const THourvaneProject* active = fRoot.ActiveProject();
    // Without a tray icon the logo shows frame 0, and without a running project it takes the
    // inactive timer's colour.
    fHeader->SetLogo(icon ? icon->IconIndex() : 0,
                     active ? active->Color() : fRoot.InactiveTimerColor());
}

void THourvaneProjectPage::WriteTotals(const TTotalsSummary& summary)
{
    const QChar separator = FormatSettings().DecimalSeparator;
    // A value that is not to be shown is written as an empty cell, not as 0. fgTotalsGetCellFormat
    // looks for that empty text and gives the cell a blank format.
    auto write = [this, separator](int col, int row, const TTotalsValue& value) {
        fgTotals->SetCells(
            col, row, value.Shown ? FloatToGeneralText(value.Value, 15, 0, separator) : QString());
    };
    // Only the amount column's format is replaced, so that a currency changed since the last
    // writing is picked up; the other columns keep theirs. Row 3 gets no text below, as it is the
    // divider.
    QStringList formats = fgTotals->Formats();
    formats[2] = QStringLiteral("r") + fRoot.CurrencyGridFormat();
    fgTotals->SetFormats(formats);
    fgTotals->SetCells(0, 0, summary.Heading());
    fgTotals->SetCells(0, 1, QStringLiteral("Budget"));
    fgTotals->SetCells(0, 2, QStringLiteral("Spend"));
    fgTotals->SetCells(0, 4, summary.BalanceLabel());
    write(1, 1, summary.BudgetDuration);
    write(2, 1, summary.BudgetTotal);
    write(1, 2, summary.SpendDuration);
    write(2, 2, summary.SpendTotal);
    write(1, 4, summary.BalanceDuration);
    write(2, 4, summary.BalanceTotal);
    fgTotals->viewport()->update();
}

// The order of the tests matters. The heading keeps its column format, then the divider and the
// filler column are blanked, then hidden amounts are marked, and empty cells come last. For a
// project that hides amounts, column 2 in row 4 reads "n.a." even when its cell is empty, while an
// empty budget amount in row 1 becomes blank.
void THourvaneProjectPage::fgTotalsGetCellFormat(int col, int row, QString& format)
{
    if (row < 1)
        return;
    if (row == 3 || col > 2) {
        format = QStringLiteral("_");
        return;
    }
    // Row 1 is left out, so a budget amount keeps its normal format even where the project's spend
    // and balance amounts are withheld.
    if (col == 2 && row > 1) {
        const THourvaneProject* project = pgHourTable->ShownProject();
        if (project && !ShowsAmounts(*project)) {
            format = QStringLiteral("_n.a.");
            return;
        }
    }
    // An unshown value is blank, not a zero.
    if ((col == 1 || col == 2) && fgTotals->Cells(col, row).isEmpty())
        format = QStringLiteral("_");
}

// The heading row falls through to the default and keeps the colour the grid passed in. Row 3,
// only 3 design pixels high, gets a darker colour and so reads as a line above the balance.
void THourvaneProjectPage::fgTotalsGetCellColor(int, int row, TColor& color)
{
    switch (row) {
    case 1:
    case 4:
        color = 0xFFFFFF;
        break;
    case 2:
        color = 0xF4F4F4;
        break;
    case 3:
        color = 0xA6A6B9;
        break;
    default:
        break;
    }
}

void THourvaneProjectPage::fgTotalsTopLeftChanged()
{
    // The totals fit their grid: a wheel or a key over it must not scroll a row out of sight.
    if (fgTotals->TopRow() == fgTotals->FixedRows() && fgTotals->LeftCol() == 0)
        return;
    // Setting the top row or left column can raise this same event, so the handler is taken out
    // for the time being and put back afterwards. A moved-from std::function is not guaranteed to
    // be empty, hence the explicit null.
    auto handler = std::move(fgTotals->OnTopLeftChanged);
    fgTotals->OnTopLeftChanged = nullptr;
    fgTotals->SetTopRow(fgTotals->FixedRows());
    fgTotals->SetLeftCol(0);
    fgTotals->OnTopLeftChanged = std::move(handler);
    fgTotals->viewport()->update();
}

void THourvaneProjectPage::TotalsLayout(int scrollBarWidth, int extraWidth)
{
    if (!fgTotals)
        return;
    // The right margin matches the table's scroll bar, which keeps the totals clear of that strip.
    // The margins are read first so that the bottom one stays as the constructor set it.
    QMargins margins = Panel1->layout()->contentsMargins();
    margins.setRight(scrollBarWidth);
    Panel1->layout()->setContentsMargins(margins);
    // The filler column takes the table's extra width, or -1 when there is none, and the max below
    // keeps that -1 from being subtracted. At a scale of 1 an extra width of 20 gives 3 + 100 + 75
    // + 75 + 20 = 273, and none gives 253.
    fgTotals->SetColWidths(3, extraWidth > 0 ? extraWidth : -1);
    int width = 3;
    for (int c = 0; c < 4; ++c)
        width += std::max(0, fgTotals->ColWidths(c));
    fgTotals->setFixedWidth(width);
}
