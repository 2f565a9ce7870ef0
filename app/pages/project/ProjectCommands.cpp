// The project page's commands on whole projects and groups of activities. Every dialog and
// question may run a nested event loop in which the refresher, a tray click or a cloud merge
// refill the table or free projects and activities: a command therefore holds a project serial
// and activity keys across them, looks them up afterwards and skips what is gone.

#include "app/pages/project/ProjectCommands.h"

#include "app/pages/project/ActivityFileCommands.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/project/ProjectRights.h"
#include "controls/HourvaneShell.h"
#include "controls/MervoTransparentButton.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QFontMetrics>
#include <QProgressDialog>
#include <QSet>
#include <QTimer>
#include <limits>
#include <unordered_map>

namespace ProjectCommandTexts {

QString CannotDeleteActive(const QString& name)
{
    return QStringLiteral("Cannot delete active project \"%1\". Please stop activity first")
        .arg(name);
}

QString DeleteCloudProject(const QString& name)
{
    return QStringLiteral(
               "Delete cloud project \"%1\"? The project will still be available in the cloud.")
        .arg(name);
}

QString DeleteProject(const QString& name)
{
    return QStringLiteral("Delete project \"%1\"? This cannot be undone.").arg(name);
}

QString InvoicedActivities(const QString& name)
{
    return QStringLiteral("Project \"%1\" has invoiced activities. The activities will be "
                          "removed from these invoices. Continue? ")
        .arg(name);
}

QString RemoveCloudCopies(int projects, int activities, const QStringList& names)
{
    const int shown = 3;
    QStringList quoted;
    for (qsizetype i = 0; i < names.size() && i < shown; ++i)
        quoted << QLatin1Char('"') + names[i] + QLatin1Char('"');
    QString list = quoted.join(QStringLiteral(", "));
    if (names.size() > shown)
        list += QStringLiteral(" and %1 more").arg(names.size() - shown);
    const QString projectCount = projects == 1 ? QStringLiteral("1 cloud project")
                                               : QStringLiteral("%1 cloud projects").arg(projects);
    const QString activityCount = activities == 0 ? QStringLiteral("no activities")
                                  : activities == 1
                                      ? QStringLiteral("1 activity")
                                      : QStringLiteral("%1 activities").arg(activities);
    return QStringLiteral("Remove %1 with %2 from this computer (%3)?")
        .arg(projectCount, activityCount, list);
}

QString UnsentChanges(const QString& name)
{
    return QStringLiteral(
               "Project \"%1\" has changes that could not be sent to the cloud. Remove it anyway?")
        .arg(name);
}

} // namespace ProjectCommandTexts

namespace Texts = ProjectCommandTexts;

namespace {

// The window system draws a box's title in its own bar, beside the window's icon and its
// three buttons, mostly in a bold face a size larger than the box's: a box whose short label
// would make it narrower than that takes the width the title needs (the buttons and the icon
// each a square two lines high), so that the title is read whole.
void RoomForTitle(QWidget& box)
{
    QFont face = box.font();
    face.setBold(true);
    face.setPointSizeF(face.pointSizeF() * 1.2);
    const QFontMetrics title(face);
    box.setMinimumWidth(title.horizontalAdvance(box.windowTitle()) + 8 * title.height());
}

// Whether a post may have something to send.
bool MayPost(const THourvaneProject& project)
{
    return project.IsModified() || project.HoldsUnsentWork();
}

} // namespace

TProjectCommands::TProjectCommands(THourvaneProjectPage& page, IHourvaneShell& shell,
                                   THourvane& root)
    : fPage(page), fShell(shell), fRoot(root)
{
}

THourvaneProject* TProjectCommands::SelectedProject() const
{
    return fPage.SelectedProject();
}

bool TProjectCommands::Ask(const QString& text)
{
    return TMessageBox::Question(&fPage, text, TMessageBox::Yes | TMessageBox::No,
                                 TMessageBox::No) == TMessageBox::Yes;
}

void TProjectCommands::Tell(const QString& text)
{
    TMessageBox::Information(&fPage, text);
}

std::vector<TActivityKey> TProjectCommands::ChosenActivities() const
{
    const THourvaneActivityList& list = fPage.Table().pgHourTableList();
    const TGridRect selection = fPage.Table().Selection();
    int first = 0;
    int last = list.Count() - 1;
    if (selection.Top > 0 && selection.Bottom > 0) {
        first = selection.Top - 1;
        last = std::min(last, selection.Bottom - 1);
    }
    std::vector<TActivityKey> keys;
    for (int i = first; i <= last; ++i)
        if (const THourvaneActivity* a = fPage.Table().RowActivity(i + 1))
            keys.push_back(KeyOf(*a));
    return keys;
}

void TProjectCommands::FillActivityList(const std::vector<TActivityKey>& keys,
                                        THourvaneActivityList& list)
{
    list.Clear();
    std::unordered_map<int64_t, QSet<int64_t>> wanted;
    for (const TActivityKey& key : keys)
        wanted[key.ProjectSerial].insert(key.ID);
    for (const auto& [serial, ids] : wanted)
        if (THourvaneProject* project = fRoot.ProjectBySerial(serial))
            for (THourvaneActivity* a : project->Activities())
                if (ids.contains(a->ID()) && !a->Deleted())
                    list.Add(a);
}

// --- Projects ---

void TProjectCommands::btnAddProjectClick()
{
    if (!fPage.Dialogs().NewProject)
        return;
    int64_t serial = 0;
    const int result = fPage.Dialogs().NewProject(serial);
    if (result == 2) {
        if (fPage.Dialogs().CloudMenu)
            fPage.Dialogs().CloudMenu();
        return;
    }
    if (result != 1 || !fRoot.ProjectBySerial(serial))
        return;
    Q_EMIT fPage.ProjectListChanged(serial);
    fShell.RequestGUIUpdate(true);
}

bool TProjectCommands::DeleteProject(bool askFirst, int64_t projectSerial)
{
    return RemoveProject(askFirst, true, projectSerial);
}

bool TProjectCommands::RemoveProject(bool askFirst, bool postFirst, int64_t projectSerial)
{
    THourvaneProject* project = fRoot.ProjectBySerial(projectSerial);
    if (!project)
        return false;
    if (project->Active()) {
        Tell(Texts::CannotDeleteActive(project->Name()));
        return false;
    }
    if (askFirst) {
        const QString text = project->dbID() > 0 ? Texts::DeleteCloudProject(project->Name())
                                                 : Texts::DeleteProject(project->Name());
        if (!Ask(text) || !(project = fRoot.ProjectBySerial(projectSerial)))
            return false;
    }
    if (project->HasInvoiceItems()) {
        if (!Ask(Texts::InvoicedActivities(project->Name())) ||
            !(project = fRoot.ProjectBySerial(projectSerial)))
            return false;
    }
    // A cloud project's unsent changes (activities deleted here among them) would be lost
    // with it: they go up first, and the project leaves only once they are on the service,
    // or the user agrees to lose them.
    if (project->dbID() > 0 && MayPost(*project)) {
        if (postFirst) {
            project->Synchronize(smPost);
            if (!(project = fRoot.ProjectBySerial(projectSerial)))
                return true; // the post's merge removed it
        }
        if (project->HoldsUnsentWork()) {
            if (!Ask(Texts::UnsentChanges(project->Name())) ||
                !(project = fRoot.ProjectBySerial(projectSerial)))
                return false;
        }
    }
    // The timer may have started on it during a question.
    if (project->Active()) {
        Tell(Texts::CannotDeleteActive(project->Name()));
        return false;
    }
    fRoot.Projects().RemoveProject(project, false);
    fRoot.Invoices().UpdateInvoiceItems(nullptr);
    if (askFirst) {
        Q_EMIT fPage.ProjectListChanged(0);
        Q_EMIT fPage.PopupProjectsChanged();
    }
    return true;
}

void TProjectCommands::ToggleTimerInPast(int64_t projectSerial)
{
    THourvaneProject* project = fRoot.ProjectBySerial(projectSerial);
    THourvaneProject* active = fRoot.ActiveProject();
    if (!project || project->IsRestricted() || (active && active->IsRestricted()) ||
        !ProjectRights(project).ToggleTimerInPast || !fPage.Dialogs().SelectTime)
        return;
    const THourvaneActivity* running = fRoot.ActiveActivity();
    // A stop before the running activity began would give it a negative length.
    const double notBefore = running ? running->StartTime() : 0;
    double time = Now();
    if (!fPage.Dialogs().SelectTime(time, notBefore))
        return;
    // The dialog ran its own loop: what runs now and the project are looked up again.
    project = fRoot.ProjectBySerial(projectSerial);
    active = fRoot.ActiveProject();
    running = fRoot.ActiveActivity();
    if (running && running->StartTime() > time)
        return; // another activity started meanwhile, after the chosen time
    if (active)
        active->SetActivePast(false, time);
    if (project && project != active)
        project->SetActivePast(true, time);
    Q_EMIT fPage.ProjectListChanged(0);
}

void TProjectCommands::MergeProjects()
{
    THourvaneProject* source = SelectedProject();
    if (!source || !ProjectRights(source).MergeProjects || !fPage.Dialogs().MergeProjects)
        return;
    if (source->Active()) {
        Tell(QString::fromLatin1(Texts::CannotMergeActive));
        return;
    }
    const int64_t sourceSerial = source->Serial();
    bool openOnly = false;
    const int64_t targetSerial = fPage.Dialogs().MergeProjects(sourceSerial, openOnly);
    if (!targetSerial)
        return;
    TMergeQuestions questions;
    questions.InvoicedActivitiesStay = [this](const QString& text) { return Ask(text); };
    questions.RemoveWithUnsentChanges = [this](const THourvaneProject& project) {
        return Ask(Texts::UnsentChanges(project.Name()));
    };
    if (fRoot.ProjectBySerial(sourceSerial) && fRoot.ProjectBySerial(sourceSerial)->Active()) {
        Tell(QString::fromLatin1(Texts::CannotMergeActive));
        return;
    }
    const TMergeResult result =
        ::MergeProjects(fRoot, sourceSerial, targetSerial, openOnly, questions);
    if (result == TMergeResult::Refused)
        return;
    Q_EMIT fPage.ProjectListChanged(result == TMergeResult::Merged ? targetSerial : sourceSerial);
    Q_EMIT fPage.PopupProjectsChanged();
    fShell.RequestGUIUpdate(true);
}

// --- Activities ---

void TProjectCommands::CopyMoveActivities(bool isCopy)
{
    THourvaneProject* source = SelectedProject();
    if (!source || !fPage.Dialogs().MoveActivities)
        return;
    const TProjectRights rights = ProjectRights(source);
    if (isCopy ? !rights.CopyActivities : !rights.MoveActivities)
        return;
    const std::vector<TActivityKey> keys = ChosenActivities();
    if (keys.empty()) {
        Tell(QString::fromLatin1(isCopy ? Texts::SelectToCopy : Texts::SelectToMove));
        return;
    }
    const int64_t sourceSerial = source->Serial();
    const int64_t targetSerial =
        fPage.Dialogs().MoveActivities(static_cast<int>(keys.size()), sourceSerial, isCopy);
    THourvaneProject* target = targetSerial ? fRoot.ProjectBySerial(targetSerial) : nullptr;
    if (!target)
        return;
    MoveActivities(fRoot, keys, *target, isCopy);
    fPage.Table().UpdateTable();
    // The list then shows the target, with what came to it.
    QTimer::singleShot(100, &fPage, [this, targetSerial] {
        if (fRoot.ProjectBySerial(targetSerial))
            Q_EMIT fPage.ProjectListChanged(targetSerial);
        fShell.RequestGUIUpdate(true);
    });
}

void TProjectCommands::CloseActivities(bool all)
{
    THourvaneProject* project = SelectedProject();
    if (!project || !ProjectRights(project).CloseActivities)
        return;
    if (all) {
        project->CloseActivities();
    } else {
        const TGridRect selection = fPage.Table().Selection();
        if (selection.Top <= 0 || selection.Bottom <= 0)
            return;
        const THourvaneActivityList& list = fPage.Table().pgHourTableList();
        const int last = std::min(list.Count(), selection.Bottom);
        const TEventBatch batch(fRoot.Events());
        for (int row = selection.Top; row <= last; ++row) {
            THourvaneActivity* a = fPage.Table().RowActivity(row);
            if (!a || a->StatusType() == ptsClosed)
                continue;
            a->SetStatusType(ptsClosed);
            a->SetModified();
        }
    }
    fPage.Table().UpdateTable();
    fShell.RequestGUIUpdate(false);
}

// --- Invoices ---

void TProjectCommands::RunInvoice(THourvaneActivityList& list, bool allowSelected)
{
    if (!fPage.Dialogs().InvoiceScope || !fPage.Dialogs().AddInvoice || list.Count() == 0)
        return;
    if (!fPage.Dialogs().InvoiceScope(list, allowSelected))
        return;
    const QString number = fPage.Dialogs().AddInvoice(list);
    if (!number.isEmpty())
        Q_EMIT fPage.ShowInvoiceRequested(number);
}

void TProjectCommands::btnAddToInvoiceClick()
{
    THourvaneProject* project = SelectedProject();
    if (!project || !project->IsInvoiceable())
        return;
    THourvaneActivityList list;
    FillActivityList(ChosenActivities(), list);
    RunInvoice(list, true);
}

void TProjectCommands::MakeInvoiceOf(int64_t projectSerial)
{
    THourvaneProject* project = fRoot.ProjectBySerial(projectSerial);
    if (!project)
        return;
    if (!project->IsInvoiceable()) {
        Tell(QString::fromLatin1(Texts::NotInvoiceable));
        return;
    }
    THourvaneActivityList list;
    for (THourvaneActivity* a : project->Activities())
        if (!a->Deleted() && a->StatusType() == ptsOpen && a->InvoiceNumber().isEmpty()) {
            list.Add(a);
            break;
        }
    if (list.Count() == 0) {
        Tell(QString::fromLatin1(Texts::NothingToInvoice));
        return;
    }
    RunInvoice(list, false);
}

// --- Cloud projects ---

bool TProjectCommands::SelectCloudProjects()
{
    const TProjectPageDialogs& dialogs = fPage.Dialogs();
    if (!dialogs.ListCloudProjects || !dialogs.ChooseCloudProjects || fCloudSelection)
        return false;
    // The road holds this object from the click to its end: a second start finds it, and
    // the listing's answer reaches the page only while it lives (a cancel or the page's end
    // frees it).
    auto* selection = new QObject(&fPage);
    selection->setObjectName(QStringLiteral("CloudProjectsSelection"));
    fCloudSelection = selection;
    fCloudSelectionPage = fShell.CurrentPage();
    Q_EMIT fPage.CloudSelectionRunning(true);
    auto* wait = new QProgressDialog(fPage.window());
    wait->setObjectName(QStringLiteral("CloudProjectsWait"));
    wait->setWindowTitle(QStringLiteral("Select cloud projects"));
    wait->setLabelText(QStringLiteral("Listing the cloud projects..."));
    wait->setCancelButtonText(QStringLiteral("Cancel"));
    wait->setRange(0, 0);
    RoomForTitle(*wait);
    wait->setWindowModality(Qt::WindowModal);
    wait->setAutoClose(false);
    wait->setAutoReset(false);
    // A quick answer flashes no box; a slow one shows it well within a second.
    wait->setMinimumDuration(std::numeric_limits<int>::max());
    wait->reset();
    fCloudSelectionWait = wait;
    QObject::connect(selection, &QObject::destroyed, wait, &QObject::deleteLater);
    QTimer::singleShot(300, wait, [wait] { wait->show(); });
    QObject::connect(wait, &QProgressDialog::canceled, selection, [this] { EndCloudSelection(); });
    dialogs.ListCloudProjects(
        selection, [this](const std::shared_ptr<THourvaneProjectInfoList>& listed,
                          const QString& failure) { CloudProjectsListed(listed, failure); });
    return true;
}

void TProjectCommands::EndCloudSelection()
{
    delete fCloudSelection.data();
    Q_EMIT fPage.CloudSelectionRunning(false);
}

void TProjectCommands::CloudProjectsListed(const std::shared_ptr<THourvaneProjectInfoList>& listed,
                                           const QString& failure)
{
    if (!fCloudSelection)
        return;
    // The box goes (its pending showing with it); the command stays taken until the choice
    // is applied.
    delete fCloudSelectionWait.data();
    // The answer opens its dialog only over the page the user asked from; having moved on,
    // the user no longer waits for it.
    QWidget* window = fPage.window();
    if (!window->isVisible() || fShell.CurrentPage() != fCloudSelectionPage) {
        EndCloudSelection();
        return;
    }
    if (!listed) {
        TMessageBox::Error(&fPage, failure);
        EndCloudSelection();
        return;
    }
    // The dialog runs a loop of its own, in which the window may close and take the page and
    // these commands with it.
    const QPointer<QObject> alive = fCloudSelection;
    const bool chose = fPage.Dialogs().ChooseCloudProjects(*listed);
    if (!alive)
        return;
    if (chose) {
        QList<QPair<int32_t, QString>> chosen;
        for (int i = 0; i < listed->Count(); ++i)
            chosen.append({listed->Items(i)->dbID, listed->Items(i)->Name});
        KeepCloudProjects(chosen);
    }
    EndCloudSelection();
}

void TProjectCommands::KeepCloudProjects(const QList<QPair<int32_t, QString>>& chosen)
{
    QSet<int32_t> kept;
    for (const auto& [id, name] : chosen)
        kept.insert(id);
    // Local copies not chosen (or no longer listed) leave; serials first, as each removal
    // renumbers the list and every question below runs a loop of its own. Their unsent work
    // went up in the round before the listing; what is still unsent there has its own
    // question below.
    std::vector<int64_t> leaving;
    for (const THourvaneProject* p : fRoot.Projects())
        if (p->dbID() > 0 && !kept.contains(p->dbID()))
            leaving.push_back(p->Serial());
    // Each project is asked about once: the running one is refused, one with invoice items or
    // work the post could not send has its own question, and the rest (with their tracked
    // time) go only after one question naming them all.
    std::vector<int64_t> plain, ownQuestion;
    QStringList names;
    int activities = 0;
    for (const int64_t serial : leaving) {
        const THourvaneProject* p = fRoot.ProjectBySerial(serial);
        if (!p)
            continue;
        if (p->Active()) {
            Tell(Texts::CannotDeleteActive(p->Name()));
            continue;
        }
        if (p->HasInvoiceItems() || p->HoldsUnsentWork()) {
            ownQuestion.push_back(serial);
            continue;
        }
        plain.push_back(serial);
        names << p->Name();
        for (const THourvaneActivity* a : p->Activities())
            activities += a->Deleted() ? 0 : 1;
    }
    if (!plain.empty() && Ask(Texts::RemoveCloudCopies(int(plain.size()), activities, names)))
        for (const int64_t serial : plain)
            RemoveProject(false, false, serial);
    for (const int64_t serial : ownQuestion)
        RemoveProject(false, false, serial);
    std::vector<THourvaneProject*> added;
    for (const auto& [id, name] : chosen) {
        if (fRoot.Projects().ByID(id))
            continue;
        THourvaneProject* project = fRoot.Projects().Add();
        project->SetUniqueName(name);
        project->SetdbID(id);
        added.push_back(project);
    }
    Q_EMIT fPage.PopupProjectsChanged();
    Q_EMIT fPage.ProjectListChanged(0);
    fShell.RequestGUIUpdate(true);
    std::vector<int64_t> serials;
    for (const THourvaneProject* project : added)
        serials.push_back(project->Serial());
    if (!serials.empty() && fPage.Dialogs().FetchCloudProjects)
        fPage.Dialogs().FetchCloudProjects(serials);
}

// --- Activity files ---

void TProjectCommands::ExportActivities()
{
    THourvaneProject* project = SelectedProject();
    if (!project)
        return;
    const TGridRect selection = fPage.Table().Selection();
    ExportProjectActivities(fRoot, project->Serial(), fPage.Table().pgHourTableList(),
                            selection.Top, selection.Bottom, GetDataFolder(), fPage.FilePrompter());
}

void TProjectCommands::ImportActivities()
{
    THourvaneProject* project = SelectedProject();
    if (!project || !ProjectRights(project).Import)
        return;
    const TActivityImportOutcome outcome =
        ImportProjectActivities(fRoot, project->Serial(), GetDataFolder(), fPage.FilePrompter());
    if (!outcome.ProjectSerial)
        return;
    Q_EMIT fPage.ProjectListChanged(outcome.ProjectSerial);
    if (outcome.NewProject)
        Q_EMIT fPage.PopupProjectsChanged();
    fShell.RequestTableUpdate(true);
    fShell.RequestGUIUpdate(true);
}

// --- The settings drop-down and the refreshes ---

void TProjectCommands::btnProjectMenuClick()
{
    if (const THourvaneProject* project = SelectedProject())
        OpenProjectSettings(project->Serial());
}

void TProjectCommands::OpenProjectSettings(int64_t projectSerial)
{
    if (!fRoot.ProjectBySerial(projectSerial) || !fPage.Dialogs().ProjectSettings)
        return;
    // The drop-down hangs under the page's button: the page comes to the front first.
    if (fShell.CurrentPage() != pptProject && !fShell.ShowPage(pptProject))
        return;
    fPage.Dialogs().ProjectSettings(
        fPage.Header().btnProjectMenu, projectSerial,
        [this](int kind) { PopupRequireUpdate(kind); }, [this] { DropDownClosed(); });
}

void TProjectCommands::PopupRequireUpdate(int eventType)
{
    switch (eventType) {
    case 0:
        fPage.ProjectSelected(SelectedProject());
        break;
    case 1:
        RefreshProjectPage();
        break;
    case 2:
        Q_EMIT fPage.FilterListsChanged();
        break;
    case 4:
        if (const THourvaneProject* project = SelectedProject())
            fPage.Header().ChangeProjectImage(project->Serial());
        break;
    default:
        break;
    }
}

void TProjectCommands::DropDownClosed()
{
    fPage.Table().ClearProjectTaskListName();
    fPage.UpdateTotalsGrid();
}

void TProjectCommands::RefreshProjectPage()
{
    Q_EMIT fPage.ProjectListChanged(0);
    fShell.RequestGUIUpdate(true);
    fShell.RequestTableUpdate(true);
}
