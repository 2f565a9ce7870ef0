#pragma once

#include "controls/HourvanePage.h"
#include "core/model/ProjectRoads.h"
#include "reports/ReportDocument.h"
#include "reports/ReportPreview.h"
#include "reports/ReportSettings.h"
#include "reports/ui/ReportExport.h"

#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTimer;
class QToolButton;
class TReportBuild;
class TReportView;
struct TProjectChoice;
class TTransparentButton;
class THourvane;

// What the reports page asks for beyond the shell; the window fills it, a test its own. An
// empty entry leaves its command disabled or takes the plain dialog.
struct TReportPageServices
{
    // The project the page opens on when it is shown (a serial, 0 for all projects).
    std::function<int64_t()> ProjectToOpen;
    // Whether this showing asks for a report of ProjectToOpen ("Create Report"); a plain page
    // switch comes back to the projects chosen before, for the whole session. Empty: every
    // showing asks.
    std::function<bool()> ProjectAsked;
    // Makes the print preview the page shows in place of the report; empty: "Print" stays
    // disabled.
    TReportPreviewFactory MakePreview;
    // The project selection behind "Select...": each choice's Checked set as chosen; false when
    // cancelled. Empty: the project selection dialog.
    std::function<bool(QWidget* parent, std::vector<TProjectChoice>& projects)> SelectProjects;
    // The export dialog: the file name and the entry of its type list (1 to 5); false when
    // cancelled. Empty: the platform's save dialog.
    TAskExportFile AskExportFile;
    // The name to store the current settings under; false when cancelled. Empty: an input
    // dialog.
    std::function<bool(QWidget* parent, QString& name)> AskSettingName;
    // What "HTML" shows its page with; empty: the desktop's program.
    TOpenFile OpenFile;
};

// The project list's entries: the project's swatch and its attributes in grey after the name,
// looked up by serial as each entry is drawn.
class TReportProjectDelegate : public QStyledItemDelegate
{
public:
    TReportProjectDelegate(THourvane& root, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    THourvane& fRoot;
};

// The reports page: the report filters in stacked sections on the left, the report area and a
// bottom bar ("HTML", "Print", "Export", "Make invoice") on the right. A change of any filter
// asks for a build, which runs once the changes have settled; the page keeps project serials
// and client numbers, never model pointers, and lists the projects again, checks kept, as the
// model announces a change.
class TReportFrame : public THourvanePage
{
    Q_OBJECT

public:
    // The entries of the export dialog's type list.
    enum TExportEntry : int
    {
        exCSV = 1,
        exTab,
        exHTML,
        exXML,
        exDetails
    };

    TReportFrame(IHourvaneShell& shell, THourvane& root, TReportPageServices services,
                 QWidget* parent = nullptr);
    ~TReportFrame() override;

    // The page is shown: opens on the project the services name when asked for it (or on its
    // first showing), else on the projects checked when it was left.
    void Initialize() override;
    // Prepares the filters for the project (0: all projects) and asks for a build.
    void InitializeFor(int64_t projectSerial);
    // Frees the report in view.
    bool Leave() override;
    void Finalize();

    // Asks for a build; it runs once the requests have stopped for a few ticks. A build
    // running is dropped: the newer request supersedes it.
    void UpdateReports();
    // Starts a build now, run in slices on the event loop; the report in view stays until the
    // new one is complete.
    void StartBuild();
    // Builds now, in one go.
    void BuildReports();
    // A build asked for or running.
    bool BuildPending() const;
    bool Building() const { return fBuild != nullptr; }
    int BuildCount() const { return fBuildCount; }
    // How long a slice of a build runs before the event loop has its turn.
    void SetBuildSliceMs(int milliseconds) { fBuildSliceMs = milliseconds; }

    // Scrolls the report ten steps per wheel notch when the point (global) lies on the report
    // part of the page; false otherwise.
    bool HandleMouseWheel(const QPoint& globalPos, int angleDelta);

    // The filters and options as they stand, and set from a state.
    TReportSettingsState CurrentState() const;
    void ApplyState(const TReportSettingsState& state);
    // The report the filters ask for, its projects looked up now.
    TReportOptions CurrentOptions() const;

    // The commands of the bottom bar and the settings menu.
    void ShowHTML();
    void Export();
    // Writes the report in view as the entry's type; the dialog's name as given. Decides the
    // final name, asks before replacing a file the dialog did not confirm, and tells a failure.
    bool ExportTo(const QString& fileName, int entry);
    // "Print": shows the print preview of the report, or hides it when it shows.
    void Print();
    // The preview while it was made; null before.
    IReportPreview* Preview() const { return fPreview.get(); }
    bool PreviewShowing() const;
    // "Select...": the projects chosen in the selection dialog, then a build at once.
    void SelectProjects();
    void MakeInvoice();
    void StoreCurrentSettings();
    void DeleteSetting();
    bool ApplySavedSetting(const QString& name);
    void FillSettingsMenu();
    const QString& ActiveSetting() const { return fActiveSetting; }

    const TReportDocument& Document() const { return *fDocument; }
    TReportView& View() const { return *fView; }
    QMenu& SettingsMenu() const { return *PopupMenu1; }
    // "Make invoice" runs only while something receives its request.
    void UpdateCommandStates();

    // The file name an export of the entry writes for the name the dialog gave.
    static QString ExportFileName(const QString& fileName, int entry);

Q_SIGNALS:
    // "Make invoice": the activities of the report that an invoice may take, as (project
    // serial, ID); none that has an invoice, none running here or on another device.
    void MakeInvoiceRequested(const std::vector<TActivityKey>& activities);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void CreateControls();
    // The filters made ready: for the project (0: all projects), or for the projects checked
    // as they stand.
    void Prepare(int64_t projectSerial, bool keepProjects);
    QWidget* CreateFilterColumn();
    QWidget* CreateReportPart();
    QLabel* SectionCaption(const QString& text, const QString& name, QWidget* content);
    QListWidget* NewCheckList(const QString& name);

    void FillReportProjects(int64_t selectedSerial, bool keepChecks);
    void FillTasks();
    void FillStatuses();
    void FillUsers();
    void FillClients(const QString& keepNumber);
    void FillOptions();
    // The date edits in the user's date format.
    void ShowUserDateFormat();
    void SizeCheckList(QListWidget& list, bool twoColumns);
    void UpdateSelectAllState(QListWidget& list);
    void ListItemChanged(QListWidget& list, QListWidgetItem* item);
    void OptionChanged(QListWidgetItem* item);
    void ProjectsChanged();
    void ClientsChanged();
    void CollapseRule();
    void ToggleSection(QWidget* content);
    void ShowSectionStates();
    void Tick();
    void ContinueBuild();
    void ShowBuiltReport();
    void DropBuild();
    // Shows a complete report in place of the one in view.
    void ShowReport(std::unique_ptr<TReportDocument> document, const TReportSettingsState& state);
    // Writes the automatic setting of the one project a build covered.
    void StoreAutomaticSetting(const TReportSettingsState& state);
    // The preview's pages of the report in view.
    void UpdatePreview();

    THourvane& fRoot;
    TReportPageServices fServices;
    std::unique_ptr<TReportDocument> fDocument;
    // The build running, the filters it was started on and the timer of its slices.
    std::unique_ptr<TReportBuild> fBuild;
    TReportSettingsState fBuildState;
    QTimer* fBuildSlices = nullptr;
    int fBuildSliceMs = 15;
    std::unique_ptr<IReportPreview> fPreview;
    bool fUpdating = false;
    // The page was opened once: its project checks are the user's from then on.
    bool fProjectsChosen = false;
    int fBuildCount = 0;
    QString fActiveSetting;
    int idxShowUsers = -1;
    int idxShowInvoiceable = -1;
    int idxShowBudgets = -1;

    // Controls by their given names.
    QWidget* pnlNavigationEx = nullptr;
    QWidget* pnActiveProjects = nullptr;
    QToolButton* btnProjectMenu = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QListWidget* clbReportTypes = nullptr;
    QLabel* Label10 = nullptr;
    QListWidget* clbProjects = nullptr;
    QListWidget* clbTasks = nullptr;
    QListWidget* clbStatus = nullptr;
    QComboBox* cbPeriodType = nullptr;
    QWidget* pnlPeriodFilterInner = nullptr;
    QCheckBox* cbFromDate = nullptr;
    QDateEdit* dtFrom = nullptr;
    QCheckBox* cbToDate = nullptr;
    QDateEdit* dtToDate = nullptr;
    QListWidget* clbOptions = nullptr;
    QComboBox* cbClient = nullptr;
    QComboBox* cbUsers = nullptr;
    QWidget* pnlReportUser = nullptr;
    TReportView* fView = nullptr;
    TTransparentButton* btnHTML = nullptr;
    TTransparentButton* JvTransparentButton1 = nullptr;
    TTransparentButton* btnExport = nullptr;
    TTransparentButton* btnAddToInvoice = nullptr;
    QTimer* tmUpdate = nullptr;
    int fTimerTag = 0;
    // Section captions and their contents, in the order the collapse rule hides them.
    std::vector<std::pair<QLabel*, QWidget*>> fSections;
};
