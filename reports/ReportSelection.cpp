/*
 * Decides which activities and projects a report takes. BuildReportFilter translates the options
 * into a selection, and Match then tests an activity against the dates and tasks held here before
 * it asks the model's filter for the rest.
 */
#include "reports/ReportSelection.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"

#include <cmath>

TReportSelection::TReportSelection(const TReportOptions& options)
{
    BuildReportFilter(options, *this);
}

void TReportSelection::SetFrom(double day)
{
    fHasFrom = true;
    fFrom = std::floor(day);
}

void TReportSelection::SetTo(double day)
{
    fHasTo = true;
    // The bound is exclusive: day 100.6 gives 101, so a start at 100.99 passes Match and one at
    // 101.0 does not.
    fEndBound = std::floor(day) + 1;
}

void TReportSelection::AddTask(const QString& task)
{
    fTasks.append(task);
}

bool TReportSelection::Match(const THourvaneActivity& activity) const
{
    const double start = activity.StartTime();
    if (fHasFrom && start < fFrom)
        return false;
    if (fHasTo && !(start < fEndBound))
        return false;
    if (!fTasks.isEmpty()) {
        const QString& task = activity.TaskName();
        bool checked = false;
        // Names of different length are passed over before the slower comparison ignoring case.
        for (const QString& name : fTasks)
            if (name.size() == task.size() && name.compare(task, Qt::CaseInsensitive) == 0) {
                checked = true;
                break;
            }
        if (!checked)
            return false;
    }
    return Filter.Match(activity);
}

void BuildReportFilter(const TReportOptions& options, TReportSelection& selection)
{
    // Starts from an empty selection, so that tasks and limits of an earlier use do not add up.
    selection = TReportSelection();
    THourvaneFilter& filter = selection.Filter;
    filter.SetStatusTypes(StatusTypeBit(ptsOpen) | StatusTypeBit(ptsClosed));
    for (const QString& status : options.Statuses)
        filter.AddStatus(THourvaneStatus(status));
    if (options.HasFromDate)
        selection.SetFrom(options.FromDate);
    if (options.HasToDate)
        selection.SetTo(options.ToDate);
    if (!options.AllTasks)
        for (const QString& task : options.Tasks)
            selection.AddTask(task);
    if (!options.User.isEmpty())
        filter.AddUser(options.User);
    filter.SetIncludeInvoiced(!options.OnlyInvoiceable);
}

// Does not look at options.Projects: whether the project is checked is up to the caller.
bool ProjectAdmitted(const TReportOptions& options, const THourvaneProject& project)
{
    if (options.OnlyInvoiceable && !project.IsInvoiceable())
        return false;
    return options.ClientNumber.isEmpty() || project.ClientNumber() == options.ClientNumber;
}
