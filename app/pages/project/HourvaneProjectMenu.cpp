/*
 * Ties a project list to the popup menu of one project and turns menu choices into signals that
 * carry its serial. The list's callbacks lead to StartStop, which flips the timer on the model, or
 * to Popup, which calls Prepare before it shows the menu. Prepare stores the serial that the
 * commands later resolve through PopupProject, along with the rights of that moment.
 * UpdateCommands turns the command table into enabled states, and Run emits the signal held in the
 * same table. Archiving bypasses the table: it changes the model here and refills the list.
 */
#include "app/pages/project/HourvaneProjectMenu.h"

#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectRights.h"
#include "core/model/HourvaneUnit.h"

#include <QAction>
#include <QMenu>
#include <QMetaMethod>
#include <QWidget>

THourvaneProjectMenu::THourvaneProjectMenu(THourvane& root, QObject* parent)
    : QObject(parent), fRoot(root)
{
    Build();
}

// UpdateCommands skips an entry whose Action is null, so the emptied table leaves it nothing to
// do.
THourvaneProjectMenu::~THourvaneProjectMenu()
{
    // The actions go with the menu; a late disconnect must not reach them.
    fCommands = {};
}

void THourvaneProjectMenu::Build()
{
    fMenu = std::make_unique<QMenu>();
    fMenu->setObjectName(QStringLiteral("pmProjects"));
    // The table is indexed by the enum's value, while the order of the calls below sets the menu's
    // order. DeleteProject, value 5, takes the last of six slots, so another command needs a
    // longer array too.
    const auto add = [&](TCommand command, const char* text,
                         void (THourvaneProjectMenu::*signal)(int64_t)) {
        QAction* action = fMenu->addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this, [this, command] { Run(command); });
        fCommands[static_cast<size_t>(command)] = {action, signal, true, true};
    };
    add(TCommand::CreateReport, "Create Report", &THourvaneProjectMenu::CreateReportRequested);
    add(TCommand::MakeInvoice, "Make invoice", &THourvaneProjectMenu::MakeInvoiceRequested);
    // This item has no signal of its own and no table entry, so UpdateCommands leaves it alone and
    // Prepare sets its state.
    fArchive = fMenu->addAction(QStringLiteral("Move to archive"));
    connect(fArchive, &QAction::triggered, this, &THourvaneProjectMenu::ToggleArchive);
    add(TCommand::ToggleTimerInPast, "Toggle timer in past",
        &THourvaneProjectMenu::ToggleTimerInPastRequested);
    add(TCommand::ProjectSettings, "Project Settings",
        &THourvaneProjectMenu::ProjectSettingsRequested);
    add(TCommand::ChangeIcon, "Change icon", &THourvaneProjectMenu::ChangeIconRequested);
    add(TCommand::DeleteProject, "Delete project", &THourvaneProjectMenu::DeleteProjectRequested);
    connect(fMenu.get(), &QMenu::aboutToShow, this, &THourvaneProjectMenu::UpdateCommands);
    Prepare(nullptr);
}

// --- The list's events ---

void THourvaneProjectMenu::ConnectProjectList(THourvaneListBox& list)
{
    // The callbacks hold a bare this, so the menu must outlive their use by the list; fList, a
    // QPointer, turns null by itself when the list is destroyed.
    fList = &list;
    list.OnStartStop = [this](THourvaneListBox*, THourvaneProject* project) { StartStop(project); };
    list.OnPopup = [this](THourvaneListBox* sender, THourvaneProject* project, int x, int y) {
        Popup(sender, project, x, y);
    };
    list.OnOrderChanged = [this](THourvaneListBox*) { Q_EMIT OrderChanged(); };
}

void THourvaneProjectMenu::StartStop(THourvaneProject* project)
{
    if (project)
        project->SetActive(!project->GetActive());
}

void THourvaneProjectMenu::Popup(THourvaneListBox* list, THourvaneProject* project, int x, int y)
{
    Prepare(project);
    // Without a list the point is taken as global already.
    const QWidget* origin = list ? list->viewport() : nullptr;
    const QPoint point = origin ? origin->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    // Not exec(): no nested loop, so nothing here waits on the menu.
    fMenu->popup(point);
}

// --- Commands ---

void THourvaneProjectMenu::Prepare(THourvaneProject* project)
{
    fPopupProject = project ? project->Serial() : 0;
    const TProjectRights rights = ProjectRights(project);
    // Two commands follow the rights; the other four keep the Allowed = true that Build gave them.
    const auto allow = [this](TCommand command, bool allowed) {
        fCommands[static_cast<size_t>(command)].Allowed = allowed;
    };
    allow(TCommand::ToggleTimerInPast, rights.ToggleTimerInPast);
    allow(TCommand::ChangeIcon, rights.EditHeader);
    fArchive->setText(project && project->Archived() ? QStringLiteral("Move from archive")
                                                     : QStringLiteral("Move to archive"));
    fArchive->setEnabled(project != nullptr);
    UpdateCommands();
}

THourvaneProject* THourvaneProjectMenu::PopupProject() const
{
    return fPopupProject ? fRoot.ProjectBySerial(fPopupProject) : nullptr;
}

void THourvaneProjectMenu::SetCommandAvailable(TCommand command, bool available)
{
    // Prepare writes Allowed and not Available, so a command withheld here stays withheld for
    // later menus.
    fCommands[static_cast<size_t>(command)].Available = available;
    UpdateCommands();
}

QAction* THourvaneProjectMenu::CommandAction(TCommand command) const
{
    return fCommands[static_cast<size_t>(command)].Action;
}

void THourvaneProjectMenu::UpdateCommands()
{
    for (TCommandState& state : fCommands)
        if (state.Action)
            state.Action->setEnabled(state.Available && state.Allowed &&
                                     isSignalConnected(QMetaMethod::fromSignal(state.Signal)));
}

void THourvaneProjectMenu::connectNotify(const QMetaMethod& signal)
{
    QObject::connectNotify(signal);
    UpdateCommands();
}

void THourvaneProjectMenu::disconnectNotify(const QMetaMethod& signal)
{
    QObject::disconnectNotify(signal);
    // Qt holds its connection lock here, so the items are updated once it is let go; a
    // receiver that went without a disconnect is seen as the menu shows.
    QMetaObject::invokeMethod(this, &THourvaneProjectMenu::UpdateCommands, Qt::QueuedConnection);
}

void THourvaneProjectMenu::Run(TCommand command)
{
    const TCommandState& state = fCommands[static_cast<size_t>(command)];
    THourvaneProject* project = PopupProject();
    if (project && state.Action && state.Action->isEnabled())
        Q_EMIT(this->*state.Signal)(project->Serial());
}

void THourvaneProjectMenu::ToggleArchive()
{
    THourvaneProject* project = PopupProject();
    if (!project)
        return;
    // The state changes before the refill, so the rows are built from the new state; OrderChanged
    // goes out last, once the list is rebuilt.
    project->SetArchived(!project->Archived());
    if (fList)
        fList->FillProjects(project);
    Q_EMIT OrderChanged();
}
