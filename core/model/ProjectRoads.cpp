#include "core/model/ProjectRoads.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// How many activities ahead a long pass asks for memory: enough to cover a trip to main
// memory at the pace of a pass that mostly only looks.
constexpr int PrefetchDistance = 16;

// Asks for what a pass over many activities reads of one: its first values and its invoice
// number, which may end on the next line. Activities lie scattered over the heap; fetched
// only when reached, a long list spends its time waiting for memory.
void Prefetch(const THourvaneActivity* a)
{
    __builtin_prefetch(a);
    __builtin_prefetch(reinterpret_cast<const char*>(&a->InvoiceNumber()) + sizeof(QString) - 1);
}

// Ids wanted from one source, taken out as they are found. Ids come one after another from the
// user's counter, so those of one project mostly lie in a narrow range: a bit for each id in
// it is a few kilobytes that stay in cache, where a hash of a hundred thousand ids misses for
// nearly every lookup. Ids outside the range go to a hash.
class TIdSet
{
public:
    TIdSet() = default;
    // Bits for the range of Ids when it is no wider than 64 ids for each of them, or for each
    // of Room (the activities the ids are drawn from): never more memory than a word each.
    explicit TIdSet(const std::vector<int64_t>& ids, size_t room = 0)
    {
        if (ids.empty())
            return;
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        const uint64_t span = static_cast<uint64_t>(*high) - static_cast<uint64_t>(*low);
        if (span / 64 <= std::max(ids.size(), room)) {
            fLow = *low;
            fBits.assign(static_cast<size_t>(span / 64 + 1), 0);
        }
        for (const int64_t id : ids)
            Insert(id);
    }

    void Insert(int64_t id)
    {
        if (const uint64_t at = Offset(id); at < Range())
            fBits[at / 64] |= uint64_t(1) << (at % 64);
        else
            fOthers.insert(id);
    }
    bool Contains(int64_t id) const
    {
        if (const uint64_t at = Offset(id); at < Range())
            return (fBits[at / 64] >> (at % 64)) & 1;
        return !fOthers.isEmpty() && fOthers.contains(id);
    }
    // Whether Id was in; it is not afterwards.
    bool Take(int64_t id)
    {
        if (const uint64_t at = Offset(id); at < Range()) {
            uint64_t& word = fBits[at / 64];
            const uint64_t bit = uint64_t(1) << (at % 64);
            const bool had = word & bit;
            word &= ~bit;
            return had;
        }
        return !fOthers.isEmpty() && fOthers.remove(id);
    }

private:
    uint64_t Offset(int64_t id) const
    {
        return static_cast<uint64_t>(id) - static_cast<uint64_t>(fLow);
    }
    uint64_t Range() const { return static_cast<uint64_t>(fBits.size()) * 64; }

    int64_t fLow = 0;
    std::vector<uint64_t> fBits;
    QSet<int64_t> fOthers;
};

bool RunsElsewhere(const THourvaneActivity& a)
{
    return a.ActiveState() == asRemote;
}

// Whether an activity's invoice is a draft or submitted one; each number is looked up once
// in a pass over many activities.
class TOpenInvoices
{
public:
    explicit TOpenInvoices(const THourvane& root) : fRoot(root)
    {
        for (int i = 0; i < root.Invoices().Count() && !fAny; ++i)
            fAny = root.Invoices().Invoice(i)->IsDraft();
    }

    // Whether there is a draft or submitted invoice at all.
    bool Any() const { return fAny; }
    bool Holds(const THourvaneActivity& a)
    {
        const QString& number = a.InvoiceNumber();
        if (!fAny || number.isEmpty())
            return false;
        auto it = fKnown.constFind(number);
        if (it == fKnown.cend()) {
            const THourvaneInvoice* invoice = fRoot.Invoices().GetByName(number);
            it = fKnown.insert(number, invoice && invoice->IsDraft());
        }
        return *it;
    }

private:
    const THourvane& fRoot;
    bool fAny = false;
    QHash<QString, bool> fKnown;
};

// The invoice copies naming an activity of one source, by its id. They are few against the
// activities, so each moved activity asks the bits first and the hash only on a yes.
class TNamedCopies
{
public:
    TNamedCopies(THourvane& root, const THourvaneProject& source)
    {
        std::vector<int64_t> ids;
        for (int i = 0; i < root.Invoices().Count(); ++i) {
            THourvaneInvoiceActivityList& list = root.Invoices().Invoice(i)->Activities();
            for (int j = 0; j < list.Count(); ++j) {
                THourvaneInvoiceActivity* item = list.InvoiceItem(j);
                if (item->SourceID() == 0 || item->FindProject() != &source)
                    continue;
                fItems[item->SourceID()].push_back(item);
                ids.push_back(item->SourceID());
            }
        }
        fIds = TIdSet(ids, static_cast<size_t>(source.Activities().Count()));
    }

    // Every copy naming SourceID names Moved now, final invoices too, so a final invoice keeps
    // its source and a draft's copy still frees it (the copies' values stay frozen).
    void Repoint(int64_t sourceID, const THourvaneActivity& moved, THourvaneProject& target) const
    {
        if (fItems.isEmpty() || !fIds.Contains(sourceID))
            return;
        const auto it = fItems.constFind(sourceID);
        if (it == fItems.cend())
            return;
        for (THourvaneInvoiceActivity* item : *it) {
            item->SetSourceID(moved.ID());
            item->SetProject(&target);
        }
    }

private:
    QHash<int64_t, std::vector<THourvaneInvoiceActivity*>> fItems;
    TIdSet fIds;
};

// Moves (or copies) the activities of Source that Takes accepts into Target, in Source's order;
// the number made. Takes sees each activity once, in order; WouldTake says the same without
// taking, for the running activity looked at first.
int MoveFrom(THourvane& root, THourvaneProject& source, THourvaneProject& target, bool isCopy,
             const std::function<bool(const THourvaneActivity&)>& takes,
             const std::function<bool(const THourvaneActivity&)>& wouldTake)
{
    int made = 0;
    if (isCopy) {
        const int count = source.Activities().Count();
        for (int i = 0; i < count; ++i) {
            THourvaneActivity* a = source.Activities()[i];
            if (!takes(*a))
                continue;
            THourvaneActivity* copy = target.Activities().Add(true);
            copy->CopyActivity(*a, false);
            // The stored end of the running activity is not its end: the copy takes the time
            // so far.
            if (root.ActiveActivity() == a)
                copy->SetEndTime(a->EndTime());
            copy->SetModified();
            ++made;
        }
        return made;
    }
    const TNamedCopies named(root, source);
    if (source.dbID() == 0) {
        // A local source keeps nothing of what moves: the activities change project themselves,
        // in one pass, instead of a copy made and the original freed for each.
        if (THourvaneActivity* running = root.ActiveActivity();
            running && running->Project() == &source && wouldTake(*running))
            root.SetActiveActivity(nullptr); // a moved timer stops now
        const size_t taken =
            target.Activities().TakeFrom(source.Activities(), takes, [&](THourvaneActivity& a) {
                const int64_t sourceID = a.ID();
                a.SetID(root.GenerateID());
                a.SetdbID(0);
                // The project hears of its changed activities once, below.
                a.SetModifiedState(msModified);
                named.Repoint(sourceID, a, target);
            });
        if (taken > 0)
            target.ActivityModified();
        return static_cast<int>(taken);
    }
    // A cloud source keeps what moves flagged deleted for the upload; its invoice number is
    // the copy's now, or the invoice would count its hours twice.
    std::vector<THourvaneActivity*> moved;
    const int count = source.Activities().Count();
    for (int i = 0; i < count; ++i) {
        THourvaneActivity* a = source.Activities()[i];
        if (!takes(*a))
            continue;
        THourvaneActivity* copy = target.Activities().Add(true);
        copy->CopyActivity(*a, true);
        if (root.ActiveActivity() == a) {
            // The copy takes the time so far, and the timer stops now, as its source goes.
            root.SetActiveActivity(nullptr);
            copy->SetEndTime(a->EndTime());
        }
        copy->SetModified();
        named.Repoint(a->ID(), *copy, target);
        moved.push_back(a);
        ++made;
    }
    for (THourvaneActivity* a : moved) {
        a->SetInvoiceNumber(QString());
        a->Delete();
    }
    return made;
}

// The ids wanted from each source project, in the order the sources first appear.
struct TWantedSource
{
    int64_t Serial = 0;
    std::vector<int64_t> IDs;
};

std::vector<TWantedSource> GroupBySource(const std::vector<TActivityKey>& activities,
                                         int64_t targetSerial)
{
    std::vector<TWantedSource> sources;
    std::unordered_map<int64_t, size_t> index;
    size_t last = 0;
    for (const TActivityKey& key : activities) {
        if (key.ProjectSerial == targetSerial)
            continue;
        // Keys come in runs of one project: the map only where a run changes.
        if (sources.empty() || sources[last].Serial != key.ProjectSerial) {
            const auto [it, added] = index.try_emplace(key.ProjectSerial, sources.size());
            if (added) {
                sources.push_back({key.ProjectSerial, {}});
                // Most commands move from one project: room for all at once.
                if (sources.size() == 1)
                    sources.back().IDs.reserve(activities.size());
            }
            last = it->second;
        }
        sources[last].IDs.push_back(key.ID);
    }
    return sources;
}

} // namespace

TActivityKey KeyOf(const THourvaneActivity& activity)
{
    return {activity.Project() ? activity.Project()->Serial() : 0, activity.ID()};
}

int MoveActivities(THourvane& root, const std::vector<TActivityKey>& activities,
                   THourvaneProject& target, bool isCopy)
{
    // Whoever listens hears of the projects once, after the whole move.
    const TEventBatch batch(root.Events());
    int made = 0;
    for (TWantedSource& group : GroupBySource(activities, target.Serial())) {
        THourvaneProject* source = root.ProjectBySerial(group.Serial);
        if (!source)
            continue;
        // Taken out as they are found: a second activity of the same id stays.
        TIdSet wanted(group.IDs);
        std::vector<int64_t>().swap(group.IDs);
        const bool remote = source->ActiveRemoteActivities().Count() > 0;
        made += MoveFrom(
            root, *source, target, isCopy,
            [&wanted, remote](const THourvaneActivity& a) {
                return !a.Deleted() && !(remote && RunsElsewhere(a)) && wanted.Take(a.ID());
            },
            [&wanted](const THourvaneActivity& a) {
                return !a.Deleted() && wanted.Contains(a.ID());
            });
    }
    return made;
}

void TakeProjectToCloud(THourvaneProject& project, int32_t projectID)
{
    project.SetdbID(projectID);
    {
        const TEventBatch batch(EventsOf(project.Hourvane()));
        for (THourvaneActivity* a : project.Activities())
            if (!a->Deleted())
                a->SetModified();
    }
    project.Synchronize(smFull);
}

TMergeResult MergeProjects(THourvane& root, int64_t sourceSerial, int64_t targetSerial,
                           bool openOnly, const TMergeQuestions& questions)
{
    THourvaneProject* source = root.ProjectBySerial(sourceSerial);
    THourvaneProject* target = root.ProjectBySerial(targetSerial);
    if (!source || !target || source == target || source->Active())
        return TMergeResult::Refused;
    const auto moves = [openOnly](const THourvaneActivity& a) {
        return !a.Deleted() && (!openOnly || a.StatusType() == ptsOpen) &&
               !(a.Project()->ActiveRemoteActivities().Count() > 0 && RunsElsewhere(a));
    };
    // Whether anything that stays, deleted ones too, is on an open invoice. Without an open
    // invoice nothing is, and the activities are not visited for it.
    bool staysOnOpenInvoice = false;
    bool staysInvoiced = false;
    if (TOpenInvoices open(root); open.Any()) {
        const THourvaneActivityListOwner& activities = source->Activities();
        const int count = activities.Count();
        for (int i = 0; i < count; ++i) {
            if (i + PrefetchDistance < count)
                Prefetch(activities[i + PrefetchDistance]);
            const THourvaneActivity* a = activities[i];
            if (!moves(*a) && open.Holds(*a)) {
                staysOnOpenInvoice = true;
                if (!a->Deleted())
                    staysInvoiced = true;
            }
        }
    }
    if (staysInvoiced) {
        const QString text =
            QStringLiteral(
                "Project \"%1\" has invoiced activities. The activities will be removed from "
                "these invoices. Continue? ")
                .arg(source->Name());
        if (!questions.InvoicedActivitiesStay || !questions.InvoicedActivitiesStay(text))
            return TMergeResult::Refused;
        // The question ran its own event loop: the projects are looked up again.
        source = root.ProjectBySerial(sourceSerial);
        target = root.ProjectBySerial(targetSerial);
        if (!source || !target || source->Active())
            return TMergeResult::Refused;
    }
    {
        const TEventBatch batch(root.Events());
        MoveFrom(root, *source, *target, false, moves, moves);
    }
    source = root.ProjectBySerial(sourceSerial);
    if (!source)
        return TMergeResult::Merged;
    if (source->dbID() > 0) {
        // The moved originals go up as deleted first; removed unsent, they would stay in the
        // cloud beside their copies.
        source->Synchronize(smPost);
        // What the post brought back is looked at again below.
        staysOnOpenInvoice = true;
        source = root.ProjectBySerial(sourceSerial);
        if (!source)
            return TMergeResult::Merged;
        if (source->HoldsUnsentWork() &&
            !(questions.RemoveWithUnsentChanges && questions.RemoveWithUnsentChanges(*source)))
            return TMergeResult::MergedProjectKept;
        source = root.ProjectBySerial(sourceSerial);
        if (!source)
            return TMergeResult::Merged;
    }
    // What stays on an open invoice leaves it with the project, as the user agreed.
    const TEventBatch batch(root.Events());
    if (staysOnOpenInvoice) {
        TOpenInvoices open(root);
        for (THourvaneActivity* a : source->Activities())
            if (open.Holds(*a))
                a->SetInvoiceNumber(QString());
    }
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
        // What runs is never in a list's blocks: it is asked about live, each time.
        const bool remote = p.ActiveRemoteActivities().Count() > 0;
        const auto runs = [&](const THourvaneActivity* a) {
            return a == active || (remote && RunsElsewhere(*a));
        };
        const THourvaneActivityListOwner& activities = p.Activities();
        const std::vector<TActivityBlock>& blocks = activities.Blocks();
        // Whether a block's open activities are all inside the dates or all outside them,
        // from the block's bounds alone; a long list is mostly such blocks, and its activities
        // are then never fetched from memory.
        const auto inside = [&](const TActivityBlock& b) {
            if (options.Partial)
                return (!hasFrom || b.MinEnd >= from) && (!hasTo || b.MaxStart <= to);
            return (!hasFrom || b.MinStart >= from) && (!hasTo || b.MaxEnd <= to);
        };
        const auto outside = [&](const TActivityBlock& b) {
            if (options.Partial)
                return (hasFrom && b.MaxEnd < from) || (hasTo && b.MinStart > to);
            return (hasFrom && b.MaxStart < from) || (hasTo && b.MinEnd > to);
        };
        for (size_t n = 0; n < blocks.size(); ++n) {
            const TActivityBlock& block = blocks[n];
            const int first = static_cast<int>(n) * ActivityBlockSize;
            if (block.Open == 0)
                continue;
            if (!block.OneByOne && outside(block))
                continue;
            // The block's mask already leaves out what is deleted, closed or invoiced; only
            // a block the dates cut through has its activities' dates looked at.
            const bool whole = !block.OneByOne && inside(block);
            for (uint64_t open = block.Open; open != 0; open &= open - 1) {
                THourvaneActivity* a = activities[first + std::countr_zero(open)];
                if (!whole) {
                    const double start = a->StartTime();
                    // The stored end: a running activity, whose end is now, is never taken.
                    const double end = a->StoredEndTime();
                    if (hasFrom && (options.Partial ? end < from : start < from))
                        continue;
                    if (hasTo && (options.Partial ? start > to : end > to))
                        continue;
                }
                if (!runs(a))
                    list.Add(a);
            }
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
