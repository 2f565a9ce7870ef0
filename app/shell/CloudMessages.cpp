/*
 * Adds and withdraws shared projects in the model by cloud id and hands back what the caller needs
 * to follow up. Adding creates a project with just its cloud id set. Withdrawing sorts each match
 * into kept with a note, turned offline, or removed, tried in that order.
 */
#include "app/shell/CloudMessages.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

#include <vector>

namespace {

const QString InvoiceNote = QStringLiteral(
    "Project has draft invoices attached, so this project is not removed. Please manually "
    "remove project or make available offline");

} // namespace

int64_t AddSharedProject(THourvane& root, int32_t cloudID)
{
    for (const THourvaneProject* project : root.Projects())
        if (project->dbID() == cloudID)
            return 0;
    if (cloudID <= 0 || !root.CloudConnectionAllowed())
        return 0;
    THourvaneProject* project = root.Projects().Add();
    project->SetdbID(cloudID);
    return project->Serial();
}

QString WithdrawProject(THourvane& root, int32_t cloudID, QString& note)
{
    QString told;
    std::vector<THourvaneProject*> removed;
    const THourvaneActivity* running = root.ActiveActivity();
    for (THourvaneProject* project : root.Projects()) {
        if (project->dbID() != cloudID)
            continue;
        // Tested first, so a project with invoice items is not turned offline even when the timer
        // runs on it or it holds unsent work.
        if (project->HasInvoiceItems()) {
            project->SetLastSyncInfo(InvoiceNote);
            note = QStringLiteral("\r\n") + InvoiceNote;
            continue;
        }
        const bool runs = running && running->Project() == project;
        if (runs || project->HoldsUnsentWork()) {
            // Work the cloud never saw stays on this machine, the timer running on.
            project->MakeOffline();
            told += QStringLiteral("\r\nYour unsent work is kept in \"%1\".").arg(project->Name());
            continue;
        }
        // Collected here and removed after the loop, since taking one out now would change the
        // list being walked.
        removed.push_back(project);
    }
    if (!removed.empty())
        root.Projects().RemoveProjects(removed);
    return told;
}
