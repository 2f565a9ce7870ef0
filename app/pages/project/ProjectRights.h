#pragma once

#include "core/model/HourvaneProject.h"

// What the user may do on the project page for one project, by the user type the project gives
// them and whether they may invoice it. Every control, key and menu item of the page asks here,
// so one table decides them all.
struct TProjectRights
{
    // Name, colour, image and project-time label of the header; "Change icon".
    bool EditHeader = false;
    // The notes.
    bool EditNotes = false;
    // "Close" and "Close all" under the table.
    bool CloseActivities = false;
    // "Import", "Merge projects", "Move activities", "Copy activities" of the actions menu.
    bool Import = false;
    bool MergeProjects = false;
    bool MoveActivities = false;
    bool CopyActivities = false;
    // "Add" and "Delete" under the table, the table's insert and delete keys, and editing its
    // cells at all; "Toggle timer in past".
    bool AddDelete = false;
    bool EditCells = false;
    bool ToggleTimerInPast = false;
    // The Status column (as plain text where not).
    bool EditStatus = false;
    // "Show inactive".
    bool ShowInactive = false;
    // "Export" of the actions menu.
    bool Export = false;
    // "Make invoice" under the table.
    bool MakeInvoice = false;

    bool operator==(const TProjectRights&) const = default;
};

// The rights of a user type; a local project is utOwner.
TProjectRights ProjectRights(THourvaneUserType type, bool invoiceable);
// With no project selected nothing is allowed, "Export" and "Make invoice" included.
inline TProjectRights NoProjectRights()
{
    return {};
}
// The selected project's rights, or none without one.
TProjectRights ProjectRights(const THourvaneProject* project);
