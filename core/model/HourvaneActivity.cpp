/*
 * Keeps the time entries of a project: their task, status, times and amounts, and the two kinds of
 * list that hold them, one of plain pointers and one that owns its entries. Setters compare old
 * with new and tell the project's listeners through Tell; a change of status type or of the
 * deleted flag also goes through Touched to the project's list. The owning list raises its version
 * when entries come, go or change order, and Blocks reuses its summaries while that version
 * stands. Whatever takes an activity out of the owning list tells the root, so that a timer is not
 * left pointing at it. Times are day numbers with fractions, so durations are in days.
 */
#include "core/model/HourvaneActivity.h"

#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ModelErrors.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// How many activities ahead a pass that changes them asks for their memory.
constexpr size_t PrefetchAhead = 16;

} // namespace

// An ordinal below msUnchanged becomes msUnchanged and one above msPending becomes msPending, so a
// number from outside never turns into a value between or beyond the named states.
THourvaneActivityModified ActivityModifiedFromOrdinal(int32_t ordinal)
{
    return static_cast<THourvaneActivityModified>(
        std::clamp<int32_t>(ordinal, msUnchanged, msPending));
}

// --- THourvaneActivity ---

THourvaneActivity::THourvaneActivity(THourvaneProject* aProject) : fProject(aProject)
{
    // The other methods follow fProject without a test, so null is refused here. When a
    // constructor throws, the destructor does not run, so that one never meets a null project
    // either.
    if (!aProject)
        throw EHourvaneError(QStringLiteral("A project is required for an activity"));
}

THourvaneActivity::~THourvaneActivity()
{
    // An activity freed by its owning list has already been announced through Leaving, so the root
    // hears of the same pointer a second time here. This call covers activities freed outside a
    // list, such as one handed out by Extract.
    if (THourvane* root = fProject->Hourvane(); root && !root->Destroying())
        root->ActivityLeaving(this);
}

void THourvaneActivity::Touched()
{
    fProject->Activities().Touch();
}

void THourvaneActivity::Tell()
{
    // A loop over one project's activities inside a batch files its change once: the rest of
    // the loop stops at the first check, before the project is looked up.
    const THourvane* root = fProject->Hourvane();
    if (!root || root->Events().ActivitiesPending(fProject->Serial()))
        return;
    if (THourvaneEvents* events = fProject->ListedEvents())
        events->NotifyActivities(fProject->Serial());
}

// A root that is being destroyed counts as no root. ActiveState and Delete rely on this to stay
// away from its timer during the teardown.
THourvane* THourvaneActivity::Root() const
{
    THourvane* root = fProject->Hourvane();
    return root && !root->Destroying() ? root : nullptr;
}

double THourvaneActivity::EndTime() const
{
    // While the timer runs, here or remotely, the stored end is passed over and the clock is read,
    // so two calls can give different results. Code that needs the stored value reads fEndTime
    // itself, as Equal and Blocks do.
    return ActiveState() == asInactive ? fEndTime : Now();
}

void THourvaneActivity::SetTaskName(const QString& value)
{
    // Taken before anything is changed, since the name may pass through several values below. An
    // empty name given to an activity that already has the default task ends where it began, and
    // then nobody is told.
    const QString oldName = fTaskName;
    const THourvaneTaskType oldType = fTaskType;
    // A merge sets every activity's name again, mostly to what it is.
    if (fTaskName != value)
        fTaskName = value;
    const THourvaneTaskList& tasks = fProject->Tasks();
    if (fTaskName.isEmpty()) {
        if (const THourvaneTask* task = tasks.DefaultTask()) {
            fTaskName = task->Name();
            fTaskType = task->TaskType();
        }
    }
    // The task's own name and type replace what was given. A name that no task has is kept as it
    // is, together with the type the activity had before.
    if (const THourvaneTask* task = tasks.GetByName(fTaskName)) {
        fTaskName = task->Name();
        fTaskType = task->TaskType();
    }
    if (fTaskName != oldName || fTaskType != oldType)
        Tell();
}

bool THourvaneActivity::TrySetStatus(const QString& newStatus)
{
    THourvane* root = fProject->Hourvane();
    // Without a root there is no status list to ask, and every name counts as open.
    const THourvaneStatusType type = root ? root->Statuses().GetStatusType(newStatus) : ptsOpen;
    // Closing is refused while the activity runs, here or remotely: the result is false and
    // nothing has changed. A status that is not closed can be set at any time.
    if (ActiveState() == asInactive || type != ptsClosed) {
        const bool renamed = fStatus != newStatus;
        if (renamed)
            fStatus = newStatus;
        if (fStatusType != type) {
            // Blocks leaves closed activities out of its summaries, so a change of type must reach
            // the list through Touched. A new name of the same type does not matter there and is
            // only told.
            fStatusType = type;
            Touched();
        } else if (!renamed) {
            return true;
        }
        Tell();
        return true;
    }
    return false;
}

void THourvaneActivity::SetStatusType(THourvaneStatusType value)
{
    // Unlike TrySetStatus, this ignores every change while the activity runs, even to open, and
    // gives the caller no sign of it.
    if (value == fStatusType || ActiveState() != asInactive)
        return;
    fStatusType = value;
    Touched();
    if (THourvane* root = fProject->Hourvane())
        fStatus = root->Statuses().GetDefaultStatusName(value);
    Tell();
}

THourvaneActiveState THourvaneActivity::ActiveState() const
{
    const THourvane* root = Root();
    if (root && root->ActiveActivity() == this)
        return asActive;
    // Remote timers are known by the cloud ID, not by pointer. The local timer is tested first, so
    // an activity that is both counts as asActive.
    const TIntegerList& remote = fProject->ActiveRemoteActivities();
    if (remote.Count() > 0 && remote.Contains(fdbID))
        return asRemote;
    return asInactive;
}

double THourvaneActivity::Duration() const
{
    if (fStartTime == 0)
        return 0;
    const double end = EndTime();
    if (end == 0)
        return 0;
    // In days. A missing start or end gives 0, and so does an end before the start, so totals are
    // never lowered by a reversed pair of times.
    const double d = end - fStartTime;
    return d < 0 ? 0 : d;
}

double THourvaneActivity::Euro() const
{
    // A fixed price does not depend on time, so the duration, and with it the clock, is not asked
    // for.
    return fTaskType == ttFixPrice ? fPrice : EuroForHours(DurationHours());
}

double THourvaneActivity::EuroForHours(double hours) const
{
    switch (fTaskType) {
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        // A budget without any hours counts as its whole price, otherwise the price is per hour.
        // With a price of 50, 0 hours give 50, half an hour gives 25 and 2 hours give 100.
        return hours == 0 ? fPrice : hours * fPrice;
    default:
        return hours * fPrice;
    }
}

double THourvaneActivity::DisplayEuro() const
{
    return fProject->CloudSettings().PriceOption() == poNone ? 0.0 : Euro();
}

double THourvaneActivity::DisplayPrice() const
{
    return fProject->CloudSettings().PriceOption() == poNone ? 0.0 : fPrice;
}

void THourvaneActivity::SetDisplayPrice(double value)
{
    // Writing needs poPrice, while DisplayPrice shows the price under every option but poNone.
    // Under any other option the new value is dropped silently.
    if (fProject->CloudSettings().PriceOption() == poPrice)
        SetPrice(value);
}

QString THourvaneActivity::ShortDescription() const
{
    // The bar goes before the semicolon wherever the two stand: "a;b|c" gives "a;b", and "a;b"
    // gives "a". With neither, the first 20 characters are taken. A text that starts with its
    // separator gives an empty result.
    qsizetype cut = fDescription.indexOf(QLatin1Char('|'));
    if (cut < 0)
        cut = fDescription.indexOf(QLatin1Char(';'));
    if (cut < 0)
        return fDescription.left(20);
    return fDescription.left(cut);
}

int32_t THourvaneActivity::Week() const
{
    // Zero means not worked out yet. Whatever changes fStartTime has to clear fWeek and fYearMonth
    // or set them to match, as CopyActivity does by copying all three, or Period goes on giving
    // the old keys.
    if (fWeek == 0)
        fWeek = IsoWeekOf(fStartTime);
    return fWeek;
}

uint32_t THourvaneActivity::IDHash() const
{
    // The bytes are taken by shifting, lowest first, so the result does not depend on the
    // machine's byte order. With an ID of 1 the first step is 5381 ^ 172192 ^ 1 = 177572, and
    // seven zero bytes follow. The unsigned arithmetic wraps.
    uint32_t h = 5381;
    const uint64_t id = static_cast<uint64_t>(fID);
    for (int i = 0; i < 8; ++i) {
        const uint32_t byte = static_cast<uint32_t>((id >> (8 * i)) & 0xFF);
        h = h ^ (h << 5) ^ byte;
    }
    return h;
}

int32_t THourvaneActivity::YearMonth() const
{
    if (fYearMonth == 0) {
        const QDate d = SerialToDate(fStartTime);
        // March 2024 gives 202403. A start that is no valid date leaves 0, which also means not
        // worked out, so it is tried again at the next call.
        fYearMonth = d.isValid() ? d.year() * 100 + d.month() : 0;
    }
    return fYearMonth;
}

int32_t THourvaneActivity::Period(THourvanePeriodType periodType) const
{
    // The same keys as PeriodKey, from the cached year, month and week of the start.
    const int32_t yearMonth = YearMonth();
    const int32_t year = yearMonth / 100;
    const int32_t month = yearMonth % 100;
    switch (periodType) {
    case ptDay:
        return PeriodKey(ptDay, fStartTime);
    case ptWeek: {
        const int32_t week = Week();
        // An ISO week can belong to the year before or after its day. 1 January 2021 lies in week
        // 53, so the year steps back and the key is 202053; 30 December 2024 lies in week 1 and
        // gives 202501.
        int32_t weekYear = year;
        if (month == 1 && week >= 52)
            --weekYear;
        else if (month == 12 && week == 1)
            ++weekYear;
        return weekYear * 100 + week;
    }
    case ptMonth:
        return yearMonth;
    case ptQuarter:
        // May 2024 gives (5 - 1) / 3 + 1 = 2, so 202402. That is also the month key of February
        // 2024: keys can be compared only within one period type.
        return year * 100 + (month - 1) / 3 + 1;
    case ptYear:
        return year;
    default:
        return 0;
    }
}

void THourvaneActivity::SetModified()
{
    // Stored before the project tells: a listener connected directly reads the new state.
    fModified = msModified;
    fProject->ActivityModified();
}

void THourvaneActivity::Delete()
{
    if (fProject->dbID() == 0) {
        // The activity no longer exists when this returns, so no member may be used after it.
        fProject->Activities().Remove(this); // frees this activity
        return;
    }
    // A cloud activity stays in the list, flagged for the upload; its timer must stop now or
    // it would run on with time no total counts.
    if (THourvane* root = Root()) {
        // The timer is stopped before the flag is set. A parked activity is not running, so the
        // root is only told to let go of it, although the object itself lives on.
        if (root->ActiveActivity() == this)
            root->SetActiveActivity(nullptr); // ends it at this moment
        else if (root->SleepActivity() == this)
            root->ActivityLeaving(this);
    }
    // A second call changes nothing and tells nobody.
    if (!fDeleted) {
        fDeleted = true;
        Touched();
        SetModified();
    }
}

double THourvaneActivity::GetVAT() const
{
    return fProject->Tasks().GetVAT(fTaskName);
}

bool THourvaneActivity::Equal(const THourvaneActivity& act) const
{
    // Times are in days, so 1e-9 is about 86 microseconds: enough to absorb rounding and too
    // little to hide a real change. Status, user, key and invoice number are not compared, so
    // activities that differ only there are equal.
    return std::fabs(fStartTime - act.fStartTime) <= 1e-9 &&
           std::fabs(fEndTime - act.fEndTime) <= 1e-9 && fDescription == act.fDescription &&
           fTaskName == act.fTaskName && std::fabs(fPrice - act.fPrice) <= 1e-9 &&
           fDeleted == act.fDeleted;
}

void THourvaneActivity::CopyActivity(const THourvaneActivity& source, bool includeInvoice)
{
    // fProject, fID and fdbID are not copied: the target stays the same activity in the same
    // project. The modified state comes from the source too, so a caller that wants the target
    // marked must call SetModified afterwards.
    fStartTime = source.fStartTime;
    fEndTime = source.fEndTime;
    fModified = source.fModified;
    fDescription = source.fDescription;
    fTaskName = source.fTaskName;
    fPrice = source.fPrice;
    fWeek = source.fWeek;
    fYearMonth = source.fYearMonth;
    fStatus = source.fStatus;
    fStatusType = source.fStatusType;
    fKey = source.fKey;
    fTaskType = source.fTaskType;
    fDeleted = source.fDeleted;
    fUserName = source.fUserName;
    if (includeInvoice)
        fInvoiceNumber = source.fInvoiceNumber;
    // After the last field, so that a listener called directly finds the copy complete.
    Touched();
    Tell();
}

QString THourvaneActivity::ReportKey(THourvanePeriodType periodType,
                                     THourvaneKeyOptions keyOptions) const
{
    // The invoice form has no place for the user name, so koUser has no effect together with
    // koInvoiceNumber.
    if (keyOptions & koInvoiceNumber)
        return FormatInvoiceActivityKey(fInvoiceNumber, fProject->Index(), Period(periodType),
                                        fTaskName, fStatus, fPrice, fTaskType);
    return FormatActivityKey(fProject->Index(), Period(periodType), fTaskName, fStatus, fPrice,
                             fTaskType, fUserName, (keyOptions & koUser) != 0);
}

// --- The entries of every activity list ---

template <class TEntry>
int THourvaneActivityEntries<TEntry>::IndexOf(const THourvaneActivity* activity) const
{
    // Removals are mostly of recent entries: search from the end.
    for (int i = this->Count() - 1; i >= 0; --i)
        if (EntryPointer(this->fItems[static_cast<size_t>(i)]) == activity)
            return i;
    return -1;
}

template <class TEntry>
void THourvaneActivityEntries<TEntry>::Compute(double& totalHours, double& totalEuro,
                                               THourvaneStatusTypeSet statusTypes,
                                               THourvaneTaskTypeSet taskTypes) const
{
    Compute(totalHours, totalEuro, ptpNone, 0, statusTypes, taskTypes);
}

template <class TEntry>
void THourvaneActivityEntries<TEntry>::Compute(double& totalHours, double& totalEuro,
                                               THourvanePeriodType periodType, int32_t period,
                                               THourvaneStatusTypeSet statusTypes,
                                               THourvaneTaskTypeSet taskTypes) const
{
    totalHours = 0;
    totalEuro = 0;
    if (statusTypes == 0)
        statusTypes = StatusTypeBit(ptsOpen) | StatusTypeBit(ptsClosed);
    // Budget activities are not in the default set: a caller that wants them counted has to pass
    // their bit.
    if (taskTypes == 0)
        taskTypes = TaskTypeBit(ttStandard) | TaskTypeBit(ttFixPrice);
    for (const THourvaneActivity* a : *this) {
        if (a->Deleted() || !InStatusTypes(statusTypes, a->StatusType()) ||
            !InTaskTypes(taskTypes, a->TaskType()))
            continue;
        if (periodType != ptpNone && a->Period(periodType) != period)
            continue;
        // A period without a period type matches nothing and leaves both totals at 0. The short
        // form of Compute passes ptpNone with 0 and so skips both tests.
        if (periodType == ptpNone && period != 0)
            continue;
        const double duration = a->TaskType() == ttFixPrice ? 0.0 : a->Duration();
        // The sum is in days, and the factor 24 is applied for the amount alone. An hour and a
        // half at a price of 40 adds 0.0625 here and 60 to totalEuro. A fixed price adds its
        // amount but no time.
        totalHours += duration;
        totalEuro += a->EuroForHours(duration * 24.0);
    }
}

template <class TEntry> THourvaneActivity* THourvaneActivityEntries<TEntry>::LastActive() const
{
    const QString& accountName = CloudAccountName();
    THourvaneActivity* result = nullptr;
    int examined = 0;
    for (int i = this->Count() - 1; i >= 0; --i) {
        THourvaneActivity* a = EntryPointer(this->fItems[static_cast<size_t>(i)]);
        const bool candidate = !a->Deleted() && a->StatusType() == ptsOpen &&
                               a->TaskType() == ttStandard &&
                               (a->UserName().isEmpty() || a->UserName() == accountName);
        // The comparison is strict, so of two equal starts the one nearer the end of the list
        // wins.
        if (candidate && (!result || a->StartTime() > result->StartTime()))
            result = a;
        ++examined;
        // Bounds the search on a long list: it ends after 31 entries if one was found by then,
        // otherwise at the first one found later or after 151. Entries that do not qualify count
        // as well. The result is therefore the latest start near the end of the list, not
        // necessarily of the whole list.
        if ((result && examined > 30) || examined > 150)
            break;
    }
    return result;
}

template <class TEntry> void THourvaneActivityEntries<TEntry>::Sort()
{
    std::sort(this->fItems.begin(), this->fItems.end(), [](const TEntry& a, const TEntry& b) {
        return EntryPointer(a)->StartTime() < EntryPointer(b)->StartTime();
    });
    // The summaries of Blocks go by position, so a new order makes them stale even though no
    // activity changed.
    ++this->fVersion;
}

// The member templates are defined in this source file, so other sources can link only to the
// forms instantiated here. Another entry type needs its own line.
template class THourvaneActivityEntries<THourvaneActivity*>;
template class THourvaneActivityEntries<std::unique_ptr<THourvaneActivity>>;

// --- THourvaneActivityList ---

void THourvaneActivityList::Remove(const THourvaneActivity* activity)
{
    const int i = IndexOf(activity);
    if (i >= 0)
        Delete(i);
}

void THourvaneActivityList::RemoveAll(const QSet<const THourvaneActivity*>& gone)
{
    std::erase_if(fItems, [&](const THourvaneActivity* a) { return gone.contains(a); });
}

void THourvaneActivityList::Delete(int index)
{
    At(index);
    fItems.erase(fItems.begin() + index);
}

// --- THourvaneActivityListOwner ---

THourvaneActivityListOwner::THourvaneActivityListOwner(THourvaneProject* project)
    : fProject(project)
{
}

THourvaneActivityListOwner::~THourvaneActivityListOwner()
{
    // The root is still reached through fProject, here and in each activity's destructor, so the
    // project must be usable until the last entry is gone. No change is told.
    FreeLastFirst(fItems);
    fItems.clear();
}

void THourvaneActivityListOwner::FreeLastFirst(
    std::vector<std::unique_ptr<THourvaneActivity>>& items) noexcept
{
    // Freeing lets go of every text of an activity, so it touches the whole object, the
    // allocator's headers either side of it and the description it alone holds. Each text
    // is let go of with a locked instruction, which keeps the processor from running ahead to
    // the next activity's memory: without asking ahead, a long list waits for every line.
    const auto whole = [](const THourvaneActivity* a) {
        const char* first = reinterpret_cast<const char*>(a) - 16;
        const char* last = reinterpret_cast<const char*>(a + 1) + 8;
        for (const char* line = first; line < last; line += 64)
            __builtin_prefetch(line, 1);
        // Steps of 64 from an unaligned start can miss the line that holds the end. From offset 48
        // to 148 the loop asks at 48 and 112, and the line holding 148 is asked for only here.
        __builtin_prefetch(last, 1);
    };
    const auto texts = [](const THourvaneActivity* a) {
        // The text's header and the allocator's lie just before its characters.
        __builtin_prefetch(reinterpret_cast<const char*>(a->fDescription.constData()) - 24, 1);
        if (!a->fKey.isNull())
            __builtin_prefetch(reinterpret_cast<const char*>(a->fKey.constData()) - 24, 1);
    };
    const size_t count = items.size();
    for (size_t n = 0; n < count; ++n) {
        // Counts down while n counts up. With 100 entries the first turn frees entry 99 and asks
        // for 83 and 91. The tests on n keep the unsigned subtractions from going below zero.
        const size_t i = count - 1 - n;
        if (n + PrefetchAhead < count && items[i - PrefetchAhead])
            whole(items[i - PrefetchAhead].get());
        // Finding the texts means reading the activity itself, which was asked for eight turns
        // earlier and should have arrived by now.
        if (n + PrefetchAhead / 2 < count && items[i - PrefetchAhead / 2])
            texts(items[i - PrefetchAhead / 2].get());
        Leaving(items[i].get());
        // The pointer becomes null but its place stays, so the vector keeps its size. RemoveWhere
        // relies on that afterwards.
        items[i].reset();
    }
}

void THourvaneActivityListOwner::Leaving(THourvaneActivity* activity) noexcept
{
    if (!fProject)
        return;
    if (THourvane* root = fProject->Hourvane(); root && !root->Destroying())
        root->ActivityLeaving(activity);
}

THourvaneActivityListOwner::TTimerState THourvaneActivityListOwner::TimerState() const
{
    const THourvane* root = fProject ? fProject->Hourvane() : nullptr;
    if (!root)
        return {};
    return {root->ActiveActivity(), root->SleepActivity()};
}

void THourvaneActivityListOwner::Changed(const TTimerState& before) const
{
    THourvaneEvents* events = fProject ? fProject->ListedEvents() : nullptr;
    if (!events)
        return;
    events->NotifyActivities(fProject->Serial());
    const TTimerState after = TimerState();
    // The earlier pointers may belong to activities freed since then, so they are only compared
    // and never followed.
    if (after.Running != before.Running || after.Parked != before.Parked)
        events->NotifyTimerState();
}

void THourvaneActivityListOwner::Remove(const THourvaneActivity* activity)
{
    const int i = IndexOf(activity);
    if (i >= 0)
        Delete(i);
}

void THourvaneActivityListOwner::Delete(int index)
{
    At(index);
    const TTimerState before = TimerState();
    // Out of the list before it is freed, so that its destructor never meets a list that
    // still holds it.
    std::unique_ptr<THourvaneActivity> gone = std::move(fItems[static_cast<size_t>(index)]);
    fItems.erase(fItems.begin() + index);
    ++fVersion;
    Leaving(gone.get());
    gone.reset();
    // Told last: a listener that reads the list at once finds it without the activity and the
    // timer already settled.
    Changed(before);
}

void THourvaneActivityListOwner::Clear()
{
    if (fItems.empty())
        return;
    const TTimerState before = TimerState();
    std::vector<std::unique_ptr<THourvaneActivity>> items;
    // The member is empty before the first activity is freed, so whatever the root does on hearing
    // of one leaving, it does not meet half-freed entries in this list.
    items.swap(fItems);
    ++fVersion;
    FreeLastFirst(items);
    Changed(before);
}

THourvaneActivity* THourvaneActivityListOwner::Add(bool generateID)
{
    HV_ASSERT(fProject, "Add can only be used when project is assigned");
    // Its first values are set before it is added: heard once.
    const TEventBatch batch(fProject->ListedEvents());
    auto activity = std::make_unique<THourvaneActivity>(fProject);
    if (THourvane* root = fProject->Hourvane()) {
        activity->SetStatus(root->Statuses().GetDefaultStatusName(ptsOpen));
        if (generateID)
            activity->SetID(root->GenerateID());
    }
    return Append(std::move(activity));
}

THourvaneActivity* THourvaneActivityListOwner::Append(std::unique_ptr<THourvaneActivity> activity)
{
    HV_ASSERT(fProject && activity && activity->Project() == fProject,
              "Add can only be used when project is assigned");
    fItems.push_back(std::move(activity));
    ++fVersion;
    // The parameter is empty after the move, so the pointer is taken from the list. The list owns
    // the activity, and the pointer holds only as long as the entry stays there.
    THourvaneActivity* added = fItems.back().get();
    if (fProject)
        if (THourvaneEvents* events = fProject->ListedEvents())
            events->NotifyActivities(fProject->Serial());
    return added;
}

THourvaneActivity* THourvaneActivityListOwner::InsertActivity(const QString& title,
                                                              double startTime, double duration)
{
    HV_ASSERT(fProject, "Add can only be used when project is assigned");
    THourvane* root = fProject->Hourvane();
    // Marked modified before it is added: heard once.
    const TEventBatch batch(fProject->ListedEvents());
    auto activity = std::make_unique<THourvaneActivity>(fProject);
    // Minutes to days: 60 / 1440.0 is about 0.0417. Without a root an hour is used.
    const double defaultDuration = (root ? root->DefaultDuration() : 60) / 1440.0;
    if (root) {
        activity->SetID(root->GenerateID());
        activity->SetStatus(root->Statuses().GetDefaultStatusName(ptsOpen));
    }
    if (startTime != NotGiven) {
        activity->SetStartTime(startTime);
        if (duration == NotGiven)
            duration = defaultDuration;
    } else {
        activity->SetStartTime(Now() - defaultDuration);
        // Without a start the given duration is ignored: the activity covers the default duration
        // that ends now.
        duration = defaultDuration;
    }
    activity->SetDuration(duration);
    activity->SetDescription(title);
    fProject->FindPrice(QString(), activity.get(), true, false);
    activity->SetModified();
    return Append(std::move(activity));
}

std::unique_ptr<THourvaneActivity> THourvaneActivityListOwner::Extract(THourvaneActivity* activity)
{
    const int i = IndexOf(activity);
    if (i < 0)
        return nullptr;
    const TTimerState before = TimerState();
    // The caller becomes the owner. The activity still points to its old project, and one that was
    // not in the list gives null with nobody told.
    std::unique_ptr<THourvaneActivity> out = std::move(fItems[static_cast<size_t>(i)]);
    fItems.erase(fItems.begin() + i);
    ++fVersion;
    Leaving(activity);
    Changed(before);
    return out;
}

void THourvaneActivityListOwner::RemoveWhere(
    const std::function<bool(const THourvaneActivity&)>& condition, THourvaneActivityList* alsoFrom)
{
    // One pass keeps the purge of a long list linear.
    const TTimerState before = TimerState();
    std::vector<std::unique_ptr<THourvaneActivity>> removed;
    size_t kept = 0;
    for (size_t i = 0; i < fItems.size(); ++i) {
        // Until the resize below, places already passed can hold null, so the condition must judge
        // the activity it is given and not walk this list. Kept entries close up in their old
        // order: of A, B, C, D without B and C, D moves to the second place.
        if (condition(*fItems[i])) {
            removed.push_back(std::move(fItems[i]));
        } else {
            if (kept != i)
                fItems[kept] = std::move(fItems[i]);
            ++kept;
        }
    }
    fItems.resize(kept);
    ++fVersion;
    if (alsoFrom && !removed.empty()) {
        // An open-addressing set: a node per entry costs an allocation per removed activity.
        QSet<const THourvaneActivity*> gone;
        gone.reserve(static_cast<qsizetype>(removed.size()));
        for (const auto& a : removed)
            gone.insert(a.get());
        // The other list does not own its entries, so it must drop these pointers before the
        // activities are freed.
        alsoFrom->RemoveAll(gone);
    }
    FreeLastFirst(removed);
    // Still true after the freeing, which empties the pointers but does not shorten the vector.
    if (!removed.empty())
        Changed(before);
}

size_t
THourvaneActivityListOwner::TakeFrom(THourvaneActivityListOwner& source,
                                     const std::function<bool(const THourvaneActivity&)>& condition,
                                     const std::function<void(THourvaneActivity&)>& adopt)
{
    HV_ASSERT(fProject && &source != this, "TakeFrom needs a project and another list");
    const TTimerState before = source.TimerState();
    // Gathered first, then appended with room for all: a list grown step by step copies
    // itself and, when long, touches fresh pages at every step.
    std::vector<std::unique_ptr<THourvaneActivity>> moving;
    moving.reserve(source.fItems.size());
    size_t kept = 0;
    const size_t count = source.fItems.size();
    for (size_t i = 0; i < count; ++i) {
        // Scattered over the heap, a long list's activities are asked for ahead, to be
        // written: what the condition reads and the hand-over writes may end on a second line.
        if (i + PrefetchAhead < count) {
            const THourvaneActivity* ahead = source.fItems[i + PrefetchAhead].get();
            __builtin_prefetch(ahead, 1);
            __builtin_prefetch(&ahead->fDeleted, 1);
        }
        THourvaneActivity* activity = source.fItems[i].get();
        if (condition(*activity)) {
            // Handed over while the pass holds it: a second pass over a long list would fetch
            // every activity from memory again.
            source.Leaving(activity);
            // Switched after the source's root was told, so the leaving is heard under the old
            // project, and before adopt, which already sees the new one.
            activity->fProject = fProject;
            if (adopt)
                adopt(*activity);
            moving.push_back(std::move(source.fItems[i]));
        } else {
            if (kept != i)
                source.fItems[kept] = std::move(source.fItems[i]);
            ++kept;
        }
    }
    source.fItems.resize(kept);
    ++source.fVersion;
    const size_t taken = moving.size();
    // Nothing moved, so nobody is told, though the source's version has gone up and its summaries
    // will be built again.
    if (taken == 0)
        return 0;
    fItems.reserve(fItems.size() + taken);
    std::move(moving.begin(), moving.end(), std::back_inserter(fItems));
    ++fVersion;
    // Both sides are told once the two lists are complete: the source with its timer state, then
    // the receiving project.
    source.Changed(before);
    if (THourvaneEvents* events = fProject->ListedEvents())
        events->NotifyActivities(fProject->Serial());
    return taken;
}

const std::vector<TActivityBlock>& THourvaneActivityListOwner::Blocks() const
{
    if (fBlocksVersion == fVersion)
        return fBlocks;
    const size_t count = fItems.size();
    // Rounded up, so a last block that is only partly filled is counted; an empty list gives no
    // blocks.
    fBlocks.assign((count + ActivityBlockSize - 1) / ActivityBlockSize, TActivityBlock());
    for (size_t b = 0; b < fBlocks.size(); ++b) {
        TActivityBlock& block = fBlocks[b];
        const size_t first = b * ActivityBlockSize;
        const size_t last = std::min(count, first + ActivityBlockSize);
        // A block without open entries keeps its minimum at plus infinity and its maximum at minus
        // infinity, so no time lies within its range.
        double minStart = std::numeric_limits<double>::infinity();
        double maxStart = -minStart, minEnd = minStart, maxEnd = -minStart;
        bool oneByOne = false;
        uint64_t open = 0;
        for (size_t i = first; i < last; ++i) {
            if (i + PrefetchAhead < count)
                __builtin_prefetch(fItems[i + PrefetchAhead].get());
            const THourvaneActivity& a = *fItems[i];
            const double start = a.fStartTime;
            // The stored end, not EndTime(): a running activity would otherwise change the summary
            // with the clock while the version stood still.
            const double end = a.fEndTime;
            // Comparisons with NaN are false, so the ranges below would silently pass over such a
            // time; the flag records it. It is set before the skip, so a deleted or closed entry
            // raises it too.
            oneByOne |= std::isnan(start) || std::isnan(end);
            if (a.fDeleted || a.fStatusType == ptsClosed || !a.fInvoiceNumber.isEmpty())
                continue;
            // One bit per place in the block, so ActivityBlockSize must not be above 64.
            open |= uint64_t(1) << (i - first);
            minStart = std::min(minStart, start);
            maxStart = std::max(maxStart, start);
            minEnd = std::min(minEnd, end);
            maxEnd = std::max(maxEnd, end);
        }
        block.MinStart = minStart;
        block.MaxStart = maxStart;
        block.MinEnd = minEnd;
        block.MaxEnd = maxEnd;
        block.Open = open;
        block.OneByOne = oneByOne;
    }
    fBlocksVersion = fVersion;
    return fBlocks;
}

void THourvaneActivityListOwner::Purge()
{
    RemoveWhere([](const THourvaneActivity& a) { return a.Deleted(); }, nullptr);
}

void THourvaneActivityListOwner::Purge(THourvaneActivityList& list)
{
    RemoveWhere([](const THourvaneActivity& a) { return a.Deleted(); }, &list);
}

void THourvaneActivityListOwner::ClearUnmodified()
{
    // Keeps only msModified: activities in any other state, msPending among them, are freed as
    // well.
    RemoveWhere([](const THourvaneActivity& a) { return a.Modified() != msModified; }, nullptr);
}
