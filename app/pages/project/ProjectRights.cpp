/*
 * Derives the page's rights from three nested groups, in which owners and moderators also count as
 * writers and writers also count as recorders, so a right given to one group reaches the groups
 * inside it too.
 */
#include "app/pages/project/ProjectRights.h"

TProjectRights ProjectRights(THourvaneUserType type, bool invoiceable)
{
    const bool owner = type == utOwner || type == utModerator;
    const bool writer = owner || type == utReadWrite;
    const bool recorder = writer || type == utPersonal;
    TProjectRights rights;
    rights.EditHeader = owner;
    rights.EditNotes = writer;
    rights.CloseActivities = writer;
    rights.Import = writer;
    rights.MergeProjects = writer;
    rights.MoveActivities = writer;
    rights.CopyActivities = writer;
    rights.AddDelete = recorder;
    rights.EditCells = recorder;
    rights.ToggleTimerInPast = recorder;
    rights.EditStatus = writer;
    // A read-only user, who is no writer, gets this right, while utPersonal does not.
    rights.ShowInactive = writer || type == utReadOnly;
    rights.Export = true;
    rights.MakeInvoice = invoiceable;
    return rights;
}

TProjectRights ProjectRights(const THourvaneProject* project)
{
    return project ? ProjectRights(project->UserType(), project->IsInvoiceable())
                   : NoProjectRights();
}
