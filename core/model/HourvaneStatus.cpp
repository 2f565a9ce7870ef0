/*
 * Keeps the user-defined statuses in an ordered, owning list with lookup, renaming, repair and
 * filing. A change made through a status's setters or Assign goes to its list's Announce, which
 * asks the root whether this particular list is to be heard. Each status caches its position, so
 * code that erases entries must renumber the rest. Reading replaces the whole content but does not
 * repair it: Fix is a separate step, to be run when a status and a default of both types must
 * exist.
 */
#include "core/model/HourvaneStatus.h"

#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "core/storage/TreeFiler.h"

#include <algorithm>

// Every ordinal from 1 up becomes ptsClosed and everything below it ptsOpen, so 7 reads as closed
// and -3 as open. Fix depends on this range, because it uses the type as an index into arrays of
// two.
THourvaneStatusType StatusTypeFromOrdinal(int32_t ordinal)
{
    return ordinal >= ptsClosed ? ptsClosed : ptsOpen;
}

void THourvaneStatus::Changed() const
{
    if (fList)
        fList->Announce();
}

void THourvaneStatus::SetIsDefault(bool value)
{
    if (fIsDefault == value)
        return;
    fIsDefault = value;
    Changed();
}

void THourvaneStatus::SetStatusType(THourvaneStatusType value)
{
    if (fStatusType == value)
        return;
    fStatusType = value;
    Changed();
}

// Writes the fields directly instead of through the setters, so a copy that changes all three is
// announced once. The list and the index stay those of the target.
void THourvaneStatus::Assign(const THourvaneStatus& source)
{
    if (fName == source.fName && fIsDefault == source.fIsDefault &&
        fStatusType == source.fStatusType)
        return;
    fName = source.fName;
    fIsDefault = source.fIsDefault;
    fStatusType = source.fStatusType;
    Changed();
}

void THourvaneStatus::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(QStringLiteral("Name"), fName);
    filer.WriteBool(QStringLiteral("IsDefault"), fIsDefault);
    filer.WriteInteger(QStringLiteral("StatusType"), fStatusType);
}

// Sets the fields without calling Changed, so announcing is left to the caller. A key that is
// absent keeps the present value, which is passed as the fallback.
void THourvaneStatus::ReadFromFiler(TTreeFilerNode& filer)
{
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    fIsDefault = filer.ReadBool(QStringLiteral("IsDefault"), fIsDefault);
    fStatusType =
        StatusTypeFromOrdinal(filer.ReadInteger(QStringLiteral("StatusType"), fStatusType));
}

THourvaneStatus* THourvaneStatusList::GetStatus(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return fItems[static_cast<size_t>(index)].get();
}

THourvaneEvents* THourvaneStatusList::ListedEvents() const
{
    return fHourvane ? fHourvane->ListEvents(this) : nullptr;
}

void THourvaneStatusList::Announce() const
{
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyStatuses();
}

// The announcement goes out before the caller can set the type or the default flag. Callers that
// set more hold a TEventBatch, as Fix and ReadFromFiler do.
THourvaneStatus* THourvaneStatusList::Add(const QString& name)
{
    auto status = std::make_unique<THourvaneStatus>(name);
    status->fIndex = Count();
    status->fList = this;
    fItems.push_back(std::move(status));
    Announce();
    return fItems.back().get();
}

void THourvaneStatusList::Delete(const QString& name)
{
    // An unknown name gives null, which matches no entry in Remove, so nothing happens.
    Remove(GetByName(name));
}

bool THourvaneStatusList::Remove(const THourvaneStatus* status)
{
    const auto it = std::find_if(fItems.begin(), fItems.end(),
                                 [&](const auto& item) { return item.get() == status; });
    if (it == fItems.end())
        return false;
    // The list owns its statuses: erasing destroys this one, and the caller's pointer is dead from
    // here on.
    fItems.erase(it);
    Renumber();
    Announce();
    return true;
}

void THourvaneStatusList::Clear()
{
    if (fItems.empty())
        return;
    fItems.clear();
    Announce();
}

THourvaneStatus* THourvaneStatusList::GetByName(const QString& name) const
{
    // Walks from the back so that the last of several equal names wins. The comparison is
    // case-sensitive.
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if ((*it)->Name() == name)
            return it->get();
    return nullptr;
}

THourvaneStatusType THourvaneStatusList::GetStatusType(const QString& name) const
{
    const THourvaneStatus* status = GetByName(name);
    return status ? status->StatusType() : ptsOpen;
}

THourvaneStatus* THourvaneStatusList::GetDefaultStatus(THourvaneStatusType statusType) const
{
    // Remembers the first match while still looking for a default. With open statuses A, B
    // (default) and C (default) the result is B; with no default among them it is A.
    THourvaneStatus* first = nullptr;
    for (const auto& status : fItems) {
        if (status->StatusType() != statusType)
            continue;
        if (status->IsDefault())
            return status.get();
        if (!first)
            first = status.get();
    }
    return first;
}

QString THourvaneStatusList::GetDefaultStatusName(THourvaneStatusType statusType) const
{
    const THourvaneStatus* status = GetDefaultStatus(statusType);
    return status ? status->Name() : QString();
}

int THourvaneStatusList::RenameStatuses(const QString& oldName, const QString& newName)
{
    int renamed = 0;
    for (const auto& status : fItems) {
        if (status->fName == oldName) {
            status->fName = newName;
            ++renamed;
        }
    }
    // The count includes matches even when both names are equal, but then nothing has changed and
    // no one is told.
    if (renamed > 0 && oldName != newName)
        Announce();
    return renamed;
}

void THourvaneStatusList::Fix()
{
    const TEventBatch batch(ListedEvents());
    enum TState
    {
        stNone,
        stSeen,
        stHasDefault
    };
    // Both arrays are indexed by status type. A plain Open at 0 and a default Closed at 1 give
    // state {stSeen, stHasDefault} and first {0, -1}, so just entry 0 is made default below.
    TState state[2] = {stNone, stNone};
    int first[2] = {-1, -1};
    for (int i = 0; i < Count(); ++i) {
        const THourvaneStatus* status = fItems[static_cast<size_t>(i)].get();
        const int t = status->StatusType();
        if (state[t] == stNone) {
            state[t] = stSeen;
            first[t] = i;
        }
        if (status->IsDefault())
            state[t] = stHasDefault;
    }
    for (int t = ptsOpen; t <= ptsClosed; ++t) {
        if (state[t] == stNone) {
            // Add appends, so the positions remembered in first stay valid for the next round.
            THourvaneStatus* status =
                Add(t == ptsOpen ? QStringLiteral("Open") : QStringLiteral("Closed"));
            status->SetStatusType(static_cast<THourvaneStatusType>(t));
            status->SetIsDefault(true);
        } else if (state[t] == stSeen) {
            fItems[static_cast<size_t>(first[t])]->SetIsDefault(true);
        }
    }
}

void THourvaneStatusList::WriteToFiler(TTreeFilerNode& filer) const
{
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->WriteToFiler(*filer.GetNodes(QStringLiteral("Status"), i));
}

void THourvaneStatusList::ReadFromFiler(TTreeFilerNode& filer)
{
    const TEventBatch batch(ListedEvents());
    Clear();
    for (TTreeFilerNode* node : IndexedChildrenWithGaps(filer, QStringLiteral("Status"))) {
        TTreeFilerNode empty; // a gap in the numbering reads as a status without a name
        TTreeFilerNode& source = node ? *node : empty;
        // Even a gap adds an entry, which keeps the later statuses at their numbered positions.
        THourvaneStatus* status = Add(source.ReadString(QStringLiteral("Name"), QString()));
        status->ReadFromFiler(source);
    }
}

void THourvaneStatusList::Renumber()
{
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->fIndex = i;
}
