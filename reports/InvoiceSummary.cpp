#include "reports/InvoiceSummary.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

#include <QHash>
#include <algorithm>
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

TActivityKeyIndex IndexActivityKeys(const std::vector<TActivityKey>& keys)
{
    TActivityKeyIndex index;
    for (const TActivityKey& key : keys)
        index[key.ProjectSerial].push_back(key.ID);
    for (auto& [serial, ids] : index) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return index;
}

std::vector<THourvaneActivity*> InvoiceableActivities(const THourvane& root,
                                                      const TActivityKeyIndex& keys)
{
    // One pass over the projects holding any, in the model's order, each activity's ID sought
    // among the project's sorted ones: no table of every activity.
    std::vector<THourvaneActivity*> found;
    size_t wanted = 0;
    for (const auto& entry : keys)
        wanted += entry.second.size();
    found.reserve(wanted);
    std::vector<bool> taken;
    for (const THourvaneProject* project : root.Projects()) {
        const auto it = keys.find(project->Serial());
        if (it == keys.end())
            continue;
        const std::vector<int64_t>& ids = it->second;
        taken.assign(ids.size(), false);
        for (THourvaneActivity* activity : project->Activities()) {
            const auto at = std::lower_bound(ids.begin(), ids.end(), activity->ID());
            if (at == ids.end() || *at != activity->ID())
                continue;
            const auto index = static_cast<size_t>(at - ids.begin());
            // An ID twice in a damaged file: the first activity is the one named.
            if (taken[index] || !ActivityInvoiceable(*activity)) {
                taken[index] = true;
                continue;
            }
            taken[index] = true;
            found.push_back(activity);
        }
    }
    return found;
}

namespace {

// The copies of activities as the list's AddActivity makes them but for their descriptions,
// the VAT of each project's task looked up once rather than per copy.
class TCopyMaker
{
public:
    // The copies the list holds are used again (a summary is rebuilt at every choice of kind,
    // draft or box), and what is left over goes when done.
    explicit TCopyMaker(THourvaneInvoiceActivityList& copies) : fCopies(copies) {}

    void Add(const THourvaneActivity& activity)
    {
        THourvaneInvoiceActivity* copy =
            fUsed < fCopies.Count() ? fCopies.InvoiceItem(fUsed) : fCopies.Add();
        ++fUsed;
        // The description is the one thing lines never read of a copy: left out, the summary
        // touches no activity's own text (a hundred thousand of them, each cold).
        copy->TakeActivity(activity, VAT(activity.Project(), activity.TaskName()));
    }

    void Done()
    {
        while (fCopies.Count() > fUsed)
            fCopies.Delete(fCopies.Count() - 1);
    }

private:
    // A project has a handful of tasks: compared by text in a short list, not hashed per copy.
    double VAT(const THourvaneProject* project, const QString& task)
    {
        if (!project)
            return 0.0;
        if (project != fProject) {
            fProject = project;
            fVATs = &fByProject[project];
        }
        for (const auto& [name, vat] : *fVATs)
            if (name == task)
                return vat;
        const double vat = project->Tasks().GetVAT(task);
        fVATs->emplace_back(task, vat);
        return vat;
    }

    THourvaneInvoiceActivityList& fCopies;
    int fUsed = 0;
    std::unordered_map<const THourvaneProject*, std::vector<std::pair<QString, double>>> fByProject;
    const THourvaneProject* fProject = nullptr;
    std::vector<std::pair<QString, double>>* fVATs = nullptr;
};

} // namespace

void BuildInvoiceSummary(const THourvane& root, const std::vector<THourvaneActivity*>& activities,
                         const TInvoiceSummaryChoice& choice, THourvaneInvoice& summary)
{
    summary.Items().Clear();
    summary.SetInvoiceKind(choice.Kind);
    const THourvaneInvoice* draft = choice.Draft;
    summary.SetGrouping(draft ? draft->Grouping() : NewInvoiceGrouping(root.Invoices()));
    TCopyMaker copies(summary.Activities());
    if (!draft) {
        for (const THourvaneActivity* activity : activities)
            if (InvoiceKindTakes(choice.Kind, choice.IncludeSelected, *activity))
                copies.Add(*activity);
        copies.Done();
        // No line edited yet: the copies keep their own prices, as on the page.
        summary.ComputeInvoiceEntries(false);
        return;
    }
    for (const auto& entry : draft->Items()) {
        const auto& line = static_cast<const THourvaneInvoiceItem&>(*entry);
        THourvaneInvoiceItem* copy = summary.Items().Add();
        copy->Assign(line);
        // What Assign leaves to the task lists and the project: the line's own values.
        copy->SetTaskType(line.TaskType());
        if (!line.Project())
            copy->SetProjectName(line.StoredProjectName());
    }
    std::unordered_set<const THourvaneActivity*> taken;
    taken.reserve(activities.size());
    for (const THourvaneActivity* activity : activities)
        if (InvoiceKindTakes(choice.Kind, choice.IncludeSelected, *activity))
            taken.insert(activity);
    // The draft's activities and the new ones together, in the order the invoice list
    // rebuilds them: a line of several tasks names the first, so the order is part of it.
    const QString& number = draft->Number();
    for (const THourvaneProject* project : root.Projects())
        for (const THourvaneActivity* activity : project->Activities())
            if (!activity->Deleted() &&
                ((!number.isEmpty() && activity->InvoiceNumber() == number) ||
                 taken.count(activity)))
                copies.Add(*activity);
    copies.Done();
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
