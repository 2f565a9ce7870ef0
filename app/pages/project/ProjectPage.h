#pragma once

#include "app/pages/project/ActivityFileCommands.h"
#include "app/pages/project/ActivityTableModel.h"
#include "app/pages/project/ProjectPageDialogs.h"
#include "controls/HourvanePage.h"
#include "core/model/ProjectRoads.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class TMvTransparentButton;
class TProjectHeader;
struct TProjectRights;
class TWebViewFrame;
class TActivityEditor;
class TProjectCommands;
class TActivityTable;
class TAeroButton;
class TAeroPanel;
class TFloatGrid;
class TImageList;
class THourvane;
class THourvaneListBox;
class THourvaneProject;
struct TTotalsSummary;

// What the project page asks for beyond the shell, filled by the window; a test hands in its
// own.
struct TProjectPageServices
{
    // What the commands open (null: none, every such command disabled). Shared, so a test may
    // bind a dialog later.
    std::shared_ptr<const TProjectPageDialogs> Dialogs;
    // The questions and file choices of "Export" and "Import" (null: the page's own boxes and
    // file dialogs).
    std::unique_ptr<IActivityFilePrompter> FilePrompter;
    // Opens the product's home page (empty: the browser launch; a desktop without a browser is
    // told so).
    std::function<bool(const QString& url)> Browse;
    // The tray icon's frames the running row's timer cell shows (empty: none).
    std::function<const TImageList*()> TimerImages;
};

// The project page: the header with the project's fields, the selected project's activity
// table, the toolbar under it (add, delete, close, make invoice, the actions menu, show
// inactive) and the collapsible totals panel with the notes at the bottom. The project list
// lives in the window's navigation column; the window hands the page its selection. The
// project commands (TProjectCommands) keep projects as serials and activities as keys across
// every dialog, which come in at construction (TProjectPageServices). What the page has done
// that others show goes out as signals the window connects.
class THourvaneProjectPage : public THourvanePage
{
    Q_OBJECT

public:
    THourvaneProjectPage(IHourvaneShell& shell, THourvane& root, TProjectPageServices services = {},
                         QWidget* parent = nullptr);
    ~THourvaneProjectPage() override;

    // Each showing: the table takes the grid font and is filled for the selected project.
    void Initialize() override;

    // The project list's selection changed (its OnChanged), a synchronisation or the settings
    // drop-down: the header and the table show it, or nothing when none is selected.
    void ProjectSelected(THourvaneProject* project);
    // The project the page shows; null when none (or it left the model).
    THourvaneProject* SelectedProject() const;
    // Every control, key and menu item of the page by the rights.
    void EnableProjectControls(const TProjectRights& rights);
    void DisableProjectControls();
    TProjectHeader& Header() const { return *fHeader; }
    // The window's cloud status line, placed under the activity table (the page takes it).
    void SetCloudStatusLine(QWidget* line);
    TWebViewFrame& WebLinks() const { return *fWebLinks; }
    // The project's web links over the table (the toolbar hides); closed again by the bar's
    // "Close" or the selection of another project.
    void ShowWebLinks();

    const TProjectPageDialogs& Dialogs() const { return *fDialogs; }
    // The project list the page works with: its delete key deletes the selected project, and
    // the bar under it ("Add", "Delete", the cloud projects' glyph) belongs to the page and
    // goes with it.
    void AttachProjectList(THourvaneListBox& list);
    // The tray icon's frame moved on: the running row's timer cell and the logo square follow
    // it while the page shows.
    void TimerFrameChanged();

    // The product's home page; empty hides the web address and the logo's click.
    void SetHomeUrl(const QString& url);
    QString HomeUrl() const { return fHomeUrl; }
    // Every command's enabled state again (a dialog bound later, the table's editing
    // connected).
    void UpdateCommandStates();
    IActivityFilePrompter& FilePrompter() const { return *fFilePrompter; }
    // Whether the invoice a command makes is shown (ShowInvoiceRequested has a listener).
    bool ShowsInvoices() const;

    // The page's commands on projects and groups of activities.
    TProjectCommands& Commands() const { return *fCommands; }
    void OpenHomePage();
    QMenu& ActionsMenu() const { return *pmActions; }

    TActivityTable& Table() const { return *pgHourTable; }
    // The table's editing rules.
    TActivityEditor& Editor() const { return *fEditor; }
    TFloatGrid& Totals() const { return *fgTotals; }
    // The selected project's time as the project header shows it; empty without a project.
    const QString& ProjectTimeText() const { return fProjectTimeText; }

    // --- The totals panel ---
    // The sums again from the listed activities, then the project-time label and the totals:
    // once after a burst of the model's ActivitiesChanged for the project shown (an edit in the
    // table, the popup, a synchronisation), when the events of the burst are handled.
    void UpdateTotals();
    // The whole table's open activities against its open budget.
    void UpdateTotalsGrid();
    // The selected rows when two or more listed rows are selected, else the whole table.
    void UpdateSelectionTotals();
    // The table's selection moved: the page's one-shot timer (tmSelectionChanged, 250 ms)
    // calls UpdateSelectionTotals once the moves are over; ActivitySelectionChanged tells each
    // move.
    void fgActivitySelectionChanged();
    // The totals grid's handlers, public so tests call them as the grid does.
    void fgTotalsGetCellFormat(int col, int row, QString& format);
    void fgTotalsGetCellColor(int col, int row, TColor& color);
    void fgTotalsTopLeftChanged();

    // "Show inactive" (Tag 0: closed activities hidden) and "Hide inactive" (Tag 1).
    int HideInactiveTag() const { return fHideInactiveTag; }
    void btnHideInactiveClick();
    // The totals panel's strip: collapses the panel to the strip, or opens it again.
    void Panel2Click();
    bool TotalsCollapsed() const { return fPanel2Tag == 1; }

Q_SIGNALS:
    // The project list to be filled again, the project of a serial selected (0: the selection
    // kept): a project was added, removed, merged, renamed or took activities.
    void ProjectListChanged(int64_t selectSerial);
    // The tray popup's project buttons to be rebuilt (a project came or went).
    void PopupProjectsChanged();
    // The invoice a command made, to be shown on the invoices page.
    void ShowInvoiceRequested(const QString& invoiceNumber);
    // The project list's filter lists to be filled again (the settings drop-down changed a
    // category or an attribute).
    void FilterListsChanged();
    // The activity table's selection moved (each move, before the totals follow).
    void ActivitySelectionChanged();
    // "Select cloud projects" began or ended: the command is offered again only once it ended.
    void CloudSelectionRunning(bool running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SumsChanged(const TActivityTableSums& sums);
    void ActivitiesChanged(int64_t projectSerial);
    void TotalsLayout(int scrollBarWidth, int extraWidth);
    void ShowArrow(const QString& name);
    void WriteTotals(const TTotalsSummary& summary);

    void ApplyRights();

    THourvane& fRoot;
    std::shared_ptr<const TProjectPageDialogs> fDialogs;
    std::unique_ptr<IActivityFilePrompter> fFilePrompter;
    std::function<bool(const QString& url)> fBrowse;
    std::unique_ptr<TProjectCommands> fCommands;
    TProjectHeader* fHeader = nullptr;
    TWebViewFrame* fWebLinks = nullptr;
    TAeroPanel* AeroPanel1 = nullptr;
    TAeroButton* btnAddActivity = nullptr;
    TAeroButton* btnDeleteActivities = nullptr;
    TAeroButton* btnCloseActivities = nullptr;
    TAeroButton* btnCloseAll = nullptr;
    TAeroButton* btnAddToInvoice = nullptr;
    TMvTransparentButton* btnActions = nullptr;
    QLabel* Label4 = nullptr;
    QMenu* pmActions = nullptr;
    QAction* acCopy = nullptr;
    QAction* acMove = nullptr;
    QAction* acMerge = nullptr;
    QAction* acExport = nullptr;
    QAction* acImport = nullptr;
    TAeroButton* btnHideInactive = nullptr;
    QString fHomeUrl;
    // The project whose tasks the table's Task list holds: names repeat across cloud projects.
    int64_t fTaskListSerial = 0;
    int64_t fWebLinksSerial = 0;
    TActivityTable* pgHourTable = nullptr;
    std::unique_ptr<TActivityEditor> fEditor;
    // Single shot, 0 ms: the totals once per burst of activity changes.
    QTimer* fTotalsTimer = nullptr;
    QTimer* tmSelectionChanged = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    TFloatGrid* fgTotals = nullptr;
    QWidget* fTableArea = nullptr;
    int fHideInactiveTag = 0;
    int fPanel2Tag = 0;
    QString fProjectTimeText;
    // The project time counts closed activities the table lists.
    bool fProjectTimeClosed = false;
};
