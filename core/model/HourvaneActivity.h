#pragma once

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneList.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class THourvane;
class THourvaneProject;
class TTreeFilerKeys;
class TTreeFilerNode;

enum THourvaneActivityModified : uint8_t
{
    msUnchanged,
    msModified,
    msPending
};
enum THourvaneActiveState : uint8_t
{
    asInactive,
    asActive,
    asRemote
};

THourvaneActivityModified ActivityModifiedFromOrdinal(int32_t ordinal);

// One timed piece of work. Always belongs to a project and lives in that project's owning
// list, which alone frees it.
class THourvaneActivity
{
public:
    // EHourvaneError "A project is required for an activity" without a project.
    explicit THourvaneActivity(THourvaneProject* aProject);
    // Never throws: a root still pointing at this activity lets go of it.
    ~THourvaneActivity();
    THourvaneActivity(const THourvaneActivity&) = delete;
    THourvaneActivity& operator=(const THourvaneActivity&) = delete;

    int64_t ID() const { return fID; }
    void SetID(int64_t value) { Store(fID, value); }
    int32_t dbID() const { return fdbID; }
    void SetdbID(int32_t value) { Store(fdbID, value); }
    THourvaneProject* Project() const { return fProject; }
    double StartTime() const { return fStartTime; }
    void SetStartTime(double value)
    {
        if (value == fStartTime)
            return;
        fStartTime = value;
        fWeek = 0;
        fYearMonth = 0;
        Touched();
        Tell();
    }
    // Now while it runs here or on another device, else the stored end.
    double EndTime() const;
    void SetEndTime(double value)
    {
        if (value == fEndTime)
            return;
        fEndTime = value;
        Touched();
        Tell();
    }
    double StoredEndTime() const { return fEndTime; }
    THourvaneActivityModified Modified() const { return fModified; }
    void SetModifiedState(THourvaneActivityModified value) { Store(fModified, value); }
    const QString& Description() const { return fDescription; }
    void SetDescription(const QString& value) { Store(fDescription, value); }
    const QString& TaskName() const { return fTaskName; }
    // An empty name takes the default task; a known name (ignoring case) takes the task's
    // exact name and its task type.
    void SetTaskName(const QString& value);
    double Price() const { return fPrice; }
    void SetPrice(double value) { Store(fPrice, value); }
    const QString& Status() const { return fStatus; }
    void SetStatus(const QString& value) { TrySetStatus(value); }
    // False, changing nothing, when a running activity would be closed.
    bool TrySetStatus(const QString& newStatus);
    THourvaneStatusType StatusType() const { return fStatusType; }
    // Only for an activity that does not run; takes the default status of the type.
    void SetStatusType(THourvaneStatusType value);
    const QString& Key() const { return fKey; }
    void SetKey(const QString& value) { Store(fKey, value); }
    THourvaneTaskType TaskType() const { return fTaskType; }
    void SetTaskType(THourvaneTaskType value) { Store(fTaskType, value); }
    bool Deleted() const { return fDeleted; }
    void SetDeleted(bool value)
    {
        if (value == fDeleted)
            return;
        fDeleted = value;
        Touched();
        Tell();
    }
    const QString& UserName() const { return fUserName; }
    void SetUserName(const QString& value) { Store(fUserName, value); }
    const QString& InvoiceNumber() const { return fInvoiceNumber; }
    void SetInvoiceNumber(const QString& value)
    {
        if (value == fInvoiceNumber)
            return;
        fInvoiceNumber = value;
        Touched();
        Tell();
    }
    // Direct field writes for the data-file reader, which restores stored values as they are.
    void SetStatusFields(const QString& status, THourvaneStatusType statusType)
    {
        if (status == fStatus && statusType == fStatusType)
            return;
        fStatus = status;
        fStatusType = statusType;
        Touched();
        Tell();
    }

    THourvaneActiveState ActiveState() const;
    // Days; 0 without a start or an end, never negative.
    double Duration() const;
    void SetDuration(double value) { SetEndTime(fStartTime + value); }
    double DurationHours() const { return Duration() * 24.0; }
    double Euro() const;
    // The money of the activity for a number of hours (Euro with the hours known).
    double EuroForHours(double hours) const;
    double DisplayEuro() const;
    double DisplayPrice() const;
    void SetDisplayPrice(double value);
    QString ShortDescription() const;
    // ISO 8601 week of the start, cached.
    int32_t Week() const;
    uint32_t IDHash() const;
    int32_t Period(THourvanePeriodType periodType) const;

    // Marks the activity and its project changed.
    void SetModified();
    // Local project: removed from its list and freed (do not touch it afterwards). Cloud
    // project: flagged deleted and modified, kept for the synchronisation.
    void Delete();
    double GetVAT() const;
    bool Equal(const THourvaneActivity& act) const;
    // Everything but ID, dbID and the project; the invoice number only when asked.
    void CopyActivity(const THourvaneActivity& source, bool includeInvoice);
    void Assign(const THourvaneActivity& source) { CopyActivity(source, true); }
    QString ReportKey(THourvanePeriodType periodType, THourvaneKeyOptions keyOptions) const;

    // A description longer than a data file keeps (4096 characters) is cut, never inside a
    // character.
    void TruncateDescription();
    // The activity node of the data file. Writing cuts a description longer than 4096
    // characters in the activity itself, so that the model stays what the file holds.
    void WriteToFiler(TTreeFilerNode& filer);
    // The same node written over one that WriteToFiler or this made for another activity: the
    // children of the keys both have are kept and take the new values, the others go or come.
    void OverwriteFiler(TTreeFilerNode& filer);
    // "Running" counts only while the root reads the data file itself.
    void ReadFromFiler(TTreeFilerNode& filer);
    // The same with Keys as the room its keys are gathered in: a reader of many activities
    // passes one, so that its memory is made once, not per activity.
    void ReadFromFiler(TTreeFilerNode& filer, TTreeFilerKeys& keys);
    // The same from the keys of an activity node, as a load hands them without the node.
    void ReadFromKeys(const TTreeFilerKeys& keys);

private:
    friend struct THourvaneDataFile;
    friend class THourvaneActivityListOwner;

    THourvane* Root() const;
    int32_t YearMonth() const;
    // Every write of a value the project list's block summary reads (dates, deleted, status
    // type, invoice number) ends here: the summary of the activity's list is built again.
    void Touched();
    // Every stored value's setter that changed something ends here: the project's listeners
    // hear ActivitiesChanged (once per batch). Silent for a project outside its root's list
    // and while the root is muted (a model being read).
    void Tell();
    // A value no block summary reads: written and told only when it changes.
    template <class T> void Store(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            Tell();
    }
    template <class TWriter> void WriteKeys(TWriter& out);

    // The values every total reads come first, so that a pass over many activities touches
    // one cache line of each.
    int64_t fID = 0;
    THourvaneProject* fProject;
    double fStartTime = 0;
    double fEndTime = 0;
    double fPrice = 0;
    int32_t fdbID = 0;
    mutable int32_t fWeek = 0;      // 0: not computed
    mutable int32_t fYearMonth = 0; // year * 100 + month of the start; 0: not computed
    THourvaneActivityModified fModified = msUnchanged;
    THourvaneStatusType fStatusType = ptsOpen;
    THourvaneTaskType fTaskType = ttStandard;
    bool fDeleted = false;
    // Next to the values above: the invoice scope reads it for every activity it takes.
    QString fInvoiceNumber;
    QString fDescription;
    QString fTaskName;
    QString fStatus;
    QString fKey;
    QString fUserName;
};

// What every list of activities offers, whether it owns them (the project's list) or only
// refers to them (selections, filter results, batches).
template <class TEntry>
class THourvaneActivityEntries : public THourvaneEntries<THourvaneActivity, TEntry>
{
public:
    THourvaneActivity* GetActivity(int index) const { return this->At(index); }
    THourvaneActivity* Activity(int index) const { return this->At(index); }
    THourvaneActivity* operator[](int index) const { return this->At(index); }
    int IndexOf(const THourvaneActivity* activity) const;

    // Totals over all periods.
    void Compute(double& totalHours, double& totalEuro, THourvaneStatusTypeSet statusTypes,
                 THourvaneTaskTypeSet taskTypes) const;
    // TotalHours is a duration in days. An empty StatusTypes set means both types, an empty
    // TaskTypes set standard and fixed-price. Fixed prices count in money only.
    void Compute(double& totalHours, double& totalEuro, THourvanePeriodType periodType,
                 int32_t period, THourvaneStatusTypeSet statusTypes,
                 THourvaneTaskTypeSet taskTypes) const;
    // The latest open standard-task activity of this user among the most recent entries; it
    // looks at no more than 151 entries.
    THourvaneActivity* LastActive() const;
    // By start time, earliest first.
    void Sort();

    // One child "Activity[i]" per activity, appended without looking for existing ones.
    void WriteToFiler(TTreeFilerNode& filer) const;

protected:
    ~THourvaneActivityEntries() = default;

    // Counts the changes of the list, and in a project's list also the writes of the values
    // its block summary reads.
    uint64_t fVersion = 1;
};

// A list that refers to activities without owning them: selections, filter results and
// batches. It is invalid once an owner frees one of them.
class THourvaneActivityList : public THourvaneActivityEntries<THourvaneActivity*>
{
public:
    THourvaneActivityList() = default;

    void Add(THourvaneActivity* activity) { fItems.push_back(activity); }
    void Reserve(size_t count) { fItems.reserve(count); }
    // Takes the entry out; the activity stays where it is owned.
    void Remove(const THourvaneActivity* activity);
    // EListError outside the list.
    void Delete(int index);
    void Clear() { fItems.clear(); }
    // Takes out every entry that is in Gone, in one pass.
    void RemoveAll(const QSet<const THourvaneActivity*>& gone);
};

// What a pass that picks activities by dates and state knows of ActivityBlockSize consecutive
// activities of a project's list without visiting them.
struct TActivityBlock
{
    // Over the Open ones: their earliest and latest start and stored end.
    double MinStart = 0;
    double MaxStart = 0;
    double MinEnd = 0;
    double MaxEnd = 0;
    // Bit i: activity i of the block is neither deleted, closed nor invoiced.
    uint64_t Open = 0;
    // A start or end in the block that is not a number: it fails every comparison, so bounds
    // say nothing about it, and each activity is looked at itself.
    bool OneByOne = false;
};
constexpr int ActivityBlockSize = 64;

extern template class THourvaneActivityEntries<THourvaneActivity*>;
extern template class THourvaneActivityEntries<std::unique_ptr<THourvaneActivity>>;

// The activities of one project, owned by it. Every path on which an activity leaves it
// tells the root first, so that no running or parked reference outlives the activity.
class THourvaneActivityListOwner
    : public THourvaneActivityEntries<std::unique_ptr<THourvaneActivity>>
{
public:
    explicit THourvaneActivityListOwner(THourvaneProject* project = nullptr);
    ~THourvaneActivityListOwner();

    THourvaneProject* Project() const { return fProject; }
    void SetProject(THourvaneProject* project) { fProject = project; }

    // A new open activity of the project, with a new id when asked.
    THourvaneActivity* Add(bool generateID);
    // Takes over an activity of this list's project (readers, merges).
    THourvaneActivity* Append(std::unique_ptr<THourvaneActivity> activity);
    // -1 for StartTime or Duration means: not given.
    THourvaneActivity* InsertActivity(const QString& title, double startTime, double duration);
    // Takes the activity out without freeing it.
    std::unique_ptr<THourvaneActivity> Extract(THourvaneActivity* activity);
    // Takes the activity out and frees it; nothing when it is not in the list.
    void Remove(const THourvaneActivity* activity);
    // Frees the activity at the position; EListError outside the list.
    void Delete(int index);
    // Frees every activity, the last first.
    void Clear();
    // Frees the activities flagged deleted, and takes them out of List as well when given.
    void Purge();
    void Purge(THourvaneActivityList& list);
    // Frees every activity not waiting to be uploaded (state other than modified).
    void ClearUnmodified();
    // Frees every activity the condition accepts, in one pass (the root hears each leave), and
    // takes them out of AlsoFrom as well when given.
    void RemoveWhere(const std::function<bool(const THourvaneActivity&)>& condition,
                     THourvaneActivityList* alsoFrom);
    // Frees every activity the condition accepts, in one pass that asks about each activity
    // once, in list order (a caller may keep a flag per position).
    void RemoveIf(const std::function<bool(const THourvaneActivity&)>& condition)
    {
        RemoveWhere(condition, nullptr);
    }
    // Takes every activity of Source that the condition accepts, in one pass and in Source's
    // order, and appends it here: it leaves Source as a removal does (the root hears it) and
    // belongs to this list's project afterwards, its values, ID and dbID unchanged. No copy
    // is made and none freed. Adopt, when given, sees each one in order as it changes hands,
    // already of this list's project. The number taken.
    size_t TakeFrom(THourvaneActivityListOwner& source,
                    const std::function<bool(const THourvaneActivity&)>& condition,
                    const std::function<void(THourvaneActivity&)>& adopt = {});

    // Empties the list, then reads one activity from every child node, whatever its name.
    void ReadFromFiler(TTreeFilerNode& filer);
    // Merges the "Activity[i]" children: an activity whose id is known updates that activity,
    // any other one is appended.
    void SyncFromFiler(TTreeFilerNode& filer);

    // The list in blocks of ActivityBlockSize activities (the last one may be shorter), for
    // passes over many projects that mostly leave whole stretches of a list alone. Built on
    // the first call after a change of the list or of an activity's dates, deleted flag,
    // status type or invoice number.
    const std::vector<TActivityBlock>& Blocks() const;
    // One of the list's activities wrote a value the blocks read.
    void Touch() { ++fVersion; }

private:
    void Leaving(THourvaneActivity* activity) noexcept;
    // Frees the activities, the last first; the root hears each leave.
    void FreeLastFirst(std::vector<std::unique_ptr<THourvaneActivity>>& items) noexcept;
    // The root's running and parked activity, taken before a removal and handed to Changed.
    struct TTimerState
    {
        const THourvaneActivity* Running = nullptr;
        const THourvaneActivity* Parked = nullptr;
    };
    TTimerState TimerState() const;
    // ActivitiesChanged for the project, and TimerStateChanged when the removal took the
    // running or parked activity.
    void Changed(const TTimerState& before) const;

    THourvaneProject* fProject;
    mutable std::vector<TActivityBlock> fBlocks;
    mutable uint64_t fBlocksVersion = 0; // the version the blocks were built at
};

constexpr double NotGiven = -1.0;
