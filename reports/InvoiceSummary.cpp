#include "reports/InvoiceSummary.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>

bool ActivityInvoiceable(const THourvaneActivity& activity)
{
    return !activity.Deleted() && activity.InvoiceNumber().isEmpty() &&
           activity.ActiveState() == asInactive;
}

bool InvoiceKindTakes(THourvaneInvoiceKind kind, bool includeSelected,
                      const THourvaneActivity& activity)
{
    return kind != ptikBudget || includeSelected || activity.TaskType() == ttBudget;
}

QString InvoiceClientNumber(const std::vector<THourvaneActivity*>& activities)
{
    for (const THourvaneActivity* activity : activities)
        if (const THourvaneProject* project = activity->Project();
            project && !project->ClientNumber().isEmpty())
            return project->ClientNumber();
    return QString();
}

THourvaneInvoiceGrouping NewInvoiceGrouping(const THourvaneInvoiceList& invoices)
{
    return invoices.Count() > 0 ? invoices.Invoice(invoices.Count() - 1)->Grouping() : iaTask;
}

void BuildInvoiceSummary(const THourvane& root, const std::vector<THourvaneActivity*>& activities,
                         const TInvoiceSummaryChoice& choice, THourvaneInvoice& summary)
{
    summary.Items().Clear();
    summary.Activities().Clear();
    summary.SetInvoiceKind(choice.Kind);
    const THourvaneInvoice* draft = choice.Draft;
    summary.SetGrouping(draft ? draft->Grouping() : NewInvoiceGrouping(root.Invoices()));
    if (draft) {
        for (const auto& entry : draft->Items()) {
            const auto& line = static_cast<const THourvaneInvoiceItem&>(*entry);
            THourvaneInvoiceItem* copy = summary.Items().Add();
            copy->Assign(line);
            // What Assign leaves to the task lists and the project: the line's own values.
            copy->SetTaskType(line.TaskType());
            if (!line.Project())
                copy->SetProjectName(line.StoredProjectName());
        }
    }
    std::unordered_set<const THourvaneActivity*> taken;
    std::unordered_set<const THourvaneProject*> projects;
    taken.reserve(activities.size());
    for (const THourvaneActivity* activity : activities)
        if (InvoiceKindTakes(choice.Kind, choice.IncludeSelected, *activity)) {
            taken.insert(activity);
            projects.insert(activity->Project());
        }
    // The order the invoice list rebuilds an invoice's copies in (projects, then each one's
    // activities): a line of several tasks names the first, so the order is part of the result.
    const QString number = draft ? draft->Number() : QString();
    for (const THourvaneProject* project : root.Projects()) {
        if (number.isEmpty() && !projects.count(project))
            continue;
        for (const THourvaneActivity* activity : project->Activities()) {
            if (activity->Deleted())
                continue;
            if ((!number.isEmpty() && activity->InvoiceNumber() == number) ||
                (!taken.empty() && taken.count(activity)))
                summary.Activities().AddActivity(*activity);
        }
    }
    summary.ComputeInvoiceEntries(false);
    summary.UpdateActivityPrices();
}

std::vector<THourvaneActivity*> FindActivities(const THourvane& root,
                                               const std::vector<TActivityKey>& keys)
{
    std::vector<THourvaneActivity*> found;
    found.reserve(keys.size());
    std::unordered_map<int64_t, QHash<int64_t, THourvaneActivity*>> byProject;
    for (const TActivityKey& key : keys) {
        auto [it, added] = byProject.try_emplace(key.ProjectSerial);
        if (added)
            if (const THourvaneProject* project = root.ProjectBySerial(key.ProjectSerial)) {
                it->second.reserve(project->Activities().Count());
                for (THourvaneActivity* activity : project->Activities())
                    it->second.insert(activity->ID(), activity);
            }
        if (THourvaneActivity* activity = it->second.value(key.ID, nullptr))
            found.push_back(activity);
    }
    return found;
}
