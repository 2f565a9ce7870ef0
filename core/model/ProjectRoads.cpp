#include "core/model/ProjectRoads.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QHash>
#include <QSet>
#include <unordered_map>
#include <unordered_set>

namespace {

struct TKeyHash
{
    size_t operator()(const TActivityKey& k) const noexcept
    {
        return std::hash<int64_t>()(k.ProjectSerial) ^ (std::hash<int64_t>()(k.ID) * 31u);
    }
};

// How many activities ahead a long pass asks for memory.
constexpr int PrefetchDistance = 8;

bool RunsElsewhere(const THourvaneActivity& a)
{
    return a.ActiveState() == asRemote;
}

// Whether an invoice of that number is a draft or submitted one.
bool OpenInvoice(const THourvane& root, const QString& number)
{
    if (number.isEmpty())
        return false;
    const THourvaneInvoice* invoice = root.Invoices().GetByName(number);
    return invoice && invoice->IsDraft();
}

// Every invoice copy of a moved source names the copy now, final invoices too, so a final
// invoice keeps its source and a draft's copy still frees it.
void RepointInvoiceCopies(THourvane& root, const THourvaneProject& source, THourvaneProject& target,
                          const QHash<int64_t, THourvaneActivity*>& copies)
{
    for (int i = 0; i < root.Invoices().Count(); ++i) {
        THourvaneInvoiceActivityList& list = root.Invoices().Invoice(i)->Activities();
        for (int j = 0; j < list.Count(); ++j) {
            THourvaneInvoiceActivity* item = list.InvoiceItem(j);
            if (item->SourceID() == 0 || item->FindProject() != &source)
                continue;
            if (THourvaneActivity* copy = copies.value(item->SourceID(), nullptr)) {
                item->SetSourceID(copy->ID());
                item->SetProject(&target);
            }
        }
    }
}

} // namespace

TActivityKey KeyOf(const THourvaneActivity& activity)
{
    return {activity.Project() ? activity.Project()->Serial() : 0, activity.ID()};
}

int MoveActivities(THourvane& root, const std::vector<TActivityKey>& activities,
                   THourvaneProject& target, bool isCopy)
{
    // The sources by project, each looked up in one pass over its activities.
    std::unordered_map<int64_t, QSet<int64_t>> wanted;
    std::vector<int64_t> order;
    for (const TActivityKey& key : activities) {
        if (key.ProjectSerial == target.Serial())
            continue;
        auto [it, added] = wanted.try_emplace(key.ProjectSerial);
        if (added) {
            // Most commands move from one project: room for all at once.
            if (order.empty())
                it->second.reserve(static_cast<qsizetype>(activities.size()));
            order.push_back(key.ProjectSerial);
        }
        it->second.insert(key.ID);
    }
    int made = 0;
    for (const int64_t serial : order) {
        THourvaneProject* source = root.ProjectBySerial(serial);
        if (!source)
            continue;
        const QSet<int64_t>& ids = wanted[serial];
        // Source id to the copy that replaces it.
        QHash<int64_t, THourvaneActivity*> copies;
        std::vector<THourvaneActivity*> moved;
        const auto takes = [&ids, &copies](const THourvaneActivity& a) {
            return ids.contains(a.ID()) && !copies.contains(a.ID()) && !a.Deleted() &&
                   !RunsElsewhere(a);
        };
        if (!isCopy && source->dbID() == 0) {
            // A local source keeps nothing of what moves: the activities change project
            // themselves, in one pass, instead of a copy made and the original freed for each.
            // On a long list those allocations and frees were most of the time.
            if (THourvaneActivity* running = root.ActiveActivity();
                running && running->Project() == source && takes(*running))
                root.SetActiveActivity(nullptr); // a moved timer stops now
            // The invoice copies naming this source, by source id: a few against the many
            // activities, so the lookup per moved activity stays in cache.
            QHash<int64_t, std::vector<THourvaneInvoiceActivity*>> named;
            for (int i = 0; i < root.Invoices().Count(); ++i) {
                THourvaneInvoiceActivityList& list = root.Invoices().Invoice(i)->Activities();
                for (int j = 0; j < list.Count(); ++j) {
                    THourvaneInvoiceActivity* item = list.InvoiceItem(j);
                    if (item->SourceID() != 0 && item->FindProject() == source)
                        named[item->SourceID()].push_back(item);
                }
            }
            const bool remote = source->ActiveRemoteActivities().Count() > 0;
            // Taken out of Ids as it goes: a second activity of the same id stays.
            QSet<int64_t>& left = wanted[serial];
            const size_t taken = target.Activities().TakeFrom(
                source->Activities(),
                [&left, remote](const THourvaneActivity& a) {
                    return !a.Deleted() && !(remote && RunsElsewhere(a)) && left.remove(a.ID());
                },
                [&](THourvaneActivity& a) {
                    const int64_t sourceID = a.ID();
                    a.SetID(root.GenerateID());
                    a.SetdbID(0);
                    // The project hears of its changed activities once, below.
                    a.SetModifiedState(msModified);
                    if (!named.isEmpty())
                        if (const auto it = named.constFind(sourceID); it != named.cend())
                            for (THourvaneInvoiceActivity* item : *it) {
                                item->SetSourceID(a.ID());
                                item->SetProject(&target);
                            }
                });
            if (taken > 0)
                target.ActivityModified();
            made += static_cast<int>(taken);
            continue;
        }
        copies.reserve(ids.size());
        moved.reserve(static_cast<size_t>(ids.size()));
        for (THourvaneActivity* a : source->Activities()) {
            if (!takes(*a))
                continue;
            THourvaneActivity* copy = target.Activities().Add(true);
            copy->CopyActivity(*a, !isCopy);
            if (root.ActiveActivity() == a) {
                // The stored end of the running activity is not its end: the copy takes the
                // time so far, and a moved one stops now, as its source goes.
                if (!isCopy)
                    root.SetActiveActivity(nullptr);
                copy->SetEndTime(a->EndTime());
            }
            copy->SetModified();
            copies.insert(a->ID(), copy);
            moved.push_back(a);
            ++made;
        }
        if (isCopy || moved.empty())
            continue;
        RepointInvoiceCopies(root, *source, target, copies);
        if (source->dbID() == 0) {
            // One pass, not a search and shift for each.
            source->Activities().RemoveIf(
                [&copies](const THourvaneActivity& a) { return copies.contains(a.ID()); });
        } else {
            // Kept flagged deleted for the upload; its invoice number is the copy's now, or
            // the invoice would count its hours twice.
            for (THourvaneActivity* a : moved) {
                a->SetInvoiceNumber(QString());
                a->Delete();
            }
        }
    }
    return made;
}

void TakeProjectToCloud(THourvaneProject& project, int32_t projectID)
{
    project.SetdbID(projectID);
    for (THourvaneActivity* a : project.Activities())
        if (!a->Deleted())
            a->SetModified();
    project.Synchronize(smFull);
}

TMergeResult MergeProjects(THourvane& root, int64_t sourceSerial, int64_t targetSerial,
                           bool openOnly, const TMergeQuestions& questions)
{
    THourvaneProject* source = root.ProjectBySerial(sourceSerial);
    THourvaneProject* target = root.ProjectBySerial(targetSerial);
    if (!source || !target || source == target || source->Active())
        return TMergeResult::Refused;
    std::vector<TActivityKey> keys;
    keys.reserve(static_cast<size_t>(source->Activities().Count()));
    bool staysInvoiced = false;
    for (const THourvaneActivity* a : source->Activities()) {
        if (a->Deleted())
            continue;
        const bool moves = (!openOnly || a->StatusType() == ptsOpen) && !RunsElsewhere(*a);
        if (moves)
            keys.push_back(KeyOf(*a));
        else if (OpenInvoice(root, a->InvoiceNumber()))
            staysInvoiced = true;
    }
    if (staysInvoiced) {
        const QString text =
            QStringLiteral(
                "Project \"%1\" has invoiced activities. The activities will be removed from "
                "these invoices. Continue? ")
                .arg(source->Name());
        if (!questions.InvoicedActivitiesStay || !questions.InvoicedActivitiesStay(text))
            return TMergeResult::Refused;
    }
    MoveActivities(root, keys, *target, false);
    source = root.ProjectBySerial(sourceSerial);
    if (!source)
        return TMergeResult::Merged;
    if (source->dbID() > 0) {
        // The moved originals go up as deleted first; removed unsent, they would stay in the
        // cloud beside their copies.
        source->Synchronize(smPost);
        source = root.ProjectBySerial(sourceSerial);
        if (!source)
            return TMergeResult::Merged;
        if (source->IsModified() &&
            !(questions.RemoveWithUnsentChanges && questions.RemoveWithUnsentChanges(*source)))
            return TMergeResult::MergedProjectKept;
        source = root.ProjectBySerial(sourceSerial);
        if (!source)
            return TMergeResult::Merged;
    }
    // What stays on an open invoice leaves it with the project, as the user agreed.
    for (THourvaneActivity* a : source->Activities())
        if (OpenInvoice(root, a->InvoiceNumber()))
            a->SetInvoiceNumber(QString());
    root.Projects().RemoveProject(source, true);
    root.Invoices().UpdateInvoiceItems(nullptr);
    return TMergeResult::Merged;
}

int CollectInvoiceActivities(THourvane& root, THourvaneProject& project,
                             const TInvoiceScopeOptions& options, THourvaneActivityList& list)
{
    const auto running = [&root](const THourvaneActivity& a) {
        return root.ActiveActivity() == &a || RunsElsewhere(a);
    };
    if (options.Scope == TInvoiceScope::SelectedActivities) {
        // The selection as given, but never what runs or is gone.
        std::vector<THourvaneActivity*> kept;
        std::unordered_set<const THourvaneActivity*> seen;
        for (THourvaneActivity* a : list)
            if (!a->Deleted() && !running(*a) && seen.insert(a).second)
                kept.push_back(a);
        list.Clear();
        for (THourvaneActivity* a : kept)
            list.Add(a);
        return list.Count();
    }
    // Plain bounds (the release build's optimiser takes optionals in a lambda for unset ones).
    // The end day counts to its last second.
    const bool hasFrom = options.FromDay.has_value();
    const bool hasTo = options.ToDay.has_value();
    const double from = options.FromDay.value_or(0);
    const double to = options.ToDay.value_or(0) + 1.0 - 1.0 / 86400.0;
    const THourvaneActivity* const active = root.ActiveActivity();
    const auto take = [&](const THourvaneProject& p) {
        // The values in an activity's first cache line decide first: on a long list most of
        // the time goes to fetching activities, and most leave on their dates or state.
        const bool remote = p.ActiveRemoteActivities().Count() > 0;
        const THourvaneActivityListOwner& activities = p.Activities();
        const int count = activities.Count();
        for (int i = 0; i < count; ++i) {
            // Activities lie scattered over the heap: fetched one by one, a long list spends
            // its time waiting for memory, so the ones a few places ahead are asked for now.
            if (i + PrefetchDistance < count)
                __builtin_prefetch(activities[i + PrefetchDistance]);
            THourvaneActivity* a = activities[i];
            if (a->Deleted() || a->StatusType() == ptsClosed)
                continue;
            const double start = a->StartTime();
            // The stored end: a running activity, whose end is now, is never taken.
            const double end = a->StoredEndTime();
            if (hasFrom && (options.Partial ? end < from : start < from))
                continue;
            if (hasTo && (options.Partial ? start > to : end > to))
                continue;
            if (!a->InvoiceNumber().isEmpty() || a == active || (remote && RunsElsewhere(*a)))
                continue;
            list.Add(a);
        }
    };
    list.Clear();
    // Room for every activity that could come: grown step by step, a long result copies
    // itself over and over.
    size_t most = static_cast<size_t>(project.Activities().Count());
    if (options.Scope != TInvoiceScope::ThisProject) {
        most = 0;
        for (const THourvaneProject* p : root.Projects())
            most += static_cast<size_t>(p->Activities().Count());
    }
    list.Reserve(most);
    switch (options.Scope) {
    case TInvoiceScope::ThisProject:
        take(project);
        break;
    case TInvoiceScope::ThisClient:
        if (project.ClientNumber().isEmpty())
            break;
        for (const THourvaneProject* p : root.Projects())
            if (!p->Archived() && p->IsInvoiceable() && p->ClientNumber() == project.ClientNumber())
                take(*p);
        break;
    case TInvoiceScope::AllProjects:
        for (const THourvaneProject* p : root.Projects())
            if (!p->Archived() && p->IsInvoiceable())
                take(*p);
        break;
    case TInvoiceScope::SelectedActivities:
        break;
    }
    return list.Count();
}
