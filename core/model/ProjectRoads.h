#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class THourvane;
class THourvaneActivity;
class THourvaneActivityList;
class THourvaneProject;

// The model side of the project commands that move activities between projects and pick them
// for an invoice. Activities are named by (project serial, ID) and projects by serial, so a
// caller may hold them across a dialog; what left the model meanwhile is skipped.

struct TActivityKey
{
    int64_t ProjectSerial = 0;
    int64_t ID = 0;
    bool operator==(const TActivityKey&) const = default;
};
TActivityKey KeyOf(const THourvaneActivity& activity);

// Moves (or copies) the activities into Target; the number of copies made. Copies get new
// IDs and are marked modified; a move keeps their invoice numbers and re-points every invoice
// copy naming a moved source (its values stay frozen). Local sources leave in one pass; a
// cloud source stays flagged deleted for the upload and drops its invoice number. The running
// activity: a copy takes the time so far, a move ends it now. An activity running on another
// computer stays where it is. Activities of Target itself are left alone.
int MoveActivities(THourvane& root, const std::vector<TActivityKey>& activities,
                   THourvaneProject& target, bool isCopy);

// Makes a local project (an offline copy, one from an older file) the cloud project ProjectID
// and synchronises it fully. The full synchronisation keeps only what it sends, so every live
// activity goes up as modified first and comes back with its cloud id.
void TakeProjectToCloud(THourvaneProject& project, int32_t projectID);

// What a merge asks the user; both default to No.
struct TMergeQuestions
{
    // Activities that stay in P carry the number of a draft or submitted invoice: they would
    // leave it with P. The text is the delete command's question.
    std::function<bool(const QString& text)> InvoicedActivitiesStay;
    // A cloud P could not send all its changes: remove it anyway?
    std::function<bool(const THourvaneProject& project)> RemoveWithUnsentChanges;
};

enum class TMergeResult : uint8_t
{
    Merged,            // moved, P removed
    MergedProjectKept, // moved, P stays (its changes could not be sent)
    Refused,           // nothing changed: P's timer runs, same project, gone, or No
};

// Moves P's activities (only the open ones with OpenOnly) into T, then removes P. A cloud P
// is posted first: removed unsent, its moved originals would stay in the cloud beside the
// copies.
TMergeResult MergeProjects(THourvane& root, int64_t sourceSerial, int64_t targetSerial,
                           bool openOnly, const TMergeQuestions& questions = {});

enum class TInvoiceScope : uint8_t
{
    SelectedActivities,
    ThisProject,
    ThisClient,
    AllProjects
};

struct TInvoiceScopeOptions
{
    TInvoiceScope Scope = TInvoiceScope::ThisProject;
    // Calendar days (whole serials); the end day counts to its last second.
    std::optional<double> FromDay;
    std::optional<double> ToDay;
    bool Partial = false;
};

// The activities a new invoice takes, into List: for the selected activities List is kept;
// else List is emptied and filled from Project, the projects of its client or all projects
// (not archived, invoiceable). Never deleted, closed, invoiced or running (here or on another
// computer) activities, and none twice. The number in List afterwards.
int CollectInvoiceActivities(THourvane& root, THourvaneProject& project,
                             const TInvoiceScopeOptions& options, THourvaneActivityList& list);
