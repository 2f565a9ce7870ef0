/*
 * Finds a project's activities by cloud id and by local id through maps of list positions, built
 * in one pass over the list. Positive cloud ids are filed in the table fDense or the hash fByDbID,
 * activities with cloud id 0 in fIdless. While a merge changes the list, it has to report each
 * step through TookDbID, Appended or UseID, or later lookups answer from the old state.
 */
#include "core/model/HourvaneActivityHashIndex.h"

#include "core/model/HourvaneActivity.h"

#include <algorithm>
#include <climits>
#include <vector>

THourvaneActivityHashIndex::THourvaneActivityHashIndex(const THourvaneActivityListOwner& activities)
    : fList(activities)
{
    const int count = activities.Count();
    // One pass over the activities; the ids are filed from this copy of them.
    std::vector<int32_t> dbIDs(static_cast<size_t>(count));
    int32_t low = INT32_MAX;
    int32_t high = 0;
    for (int i = 0; i < count; ++i) {
        // An activity a few places on is on its way while this one is read.
        if (i + 4 < count)
            __builtin_prefetch(activities[i + 4]);
        const THourvaneActivity* a = activities[i];
        const int32_t dbID = a->dbID();
        dbIDs[static_cast<size_t>(i)] = dbID;
        // A negative cloud id is filed in neither map.
        if (dbID > 0) {
            low = std::min(low, dbID);
            high = std::max(high, dbID);
        } else if (dbID == 0) {
            fIdless.insert(a->ID(), i);
        }
    }
    // With 100 activities the limit is 464: ids 1000 to 1400 get a table of 401 entries, ids 1000
    // to 2000 go to the hash. Without any cloud id high stays 0 and no table is made.
    if (high > 0 && int64_t(high) - low < 4 * int64_t(count) + 64) {
        fDenseFirst = low;
        fDense.assign(static_cast<size_t>(high - low) + 1, -1);
        for (int i = 0; i < count; ++i) {
            const int32_t dbID = dbIDs[static_cast<size_t>(i)];
            if (dbID <= 0)
                continue;
            int& slot = fDense[static_cast<size_t>(dbID - low)];
            if (slot < 0) // the first of a repeated cloud id wins
                slot = i;
        }
        return;
    }
    fByDbID.reserve(count);
    // From the end, so that the first of a repeated cloud id is the one that stays.
    for (int i = count - 1; i >= 0; --i)
        if (dbIDs[static_cast<size_t>(i)] > 0)
            fByDbID.insert(dbIDs[static_cast<size_t>(i)], i);
}

THourvaneActivity* THourvaneActivityHashIndex::ByDbID(int32_t dbID) const
{
    const int i = PositionOfDbID(dbID);
    return i < 0 ? nullptr : At(i);
}

QList<THourvaneActivity*> THourvaneActivityHashIndex::IdlessByID(int64_t id) const
{
    QList<THourvaneActivity*> out;
    // Qt returns the values of one key with the latest inserted first, so higher positions come
    // before lower ones.
    for (const int i : fIdless.values(id))
        out << At(i);
    return out;
}

THourvaneActivity* THourvaneActivityHashIndex::At(int position) const
{
    return fList[position];
}

const QSet<int64_t>& THourvaneActivityHashIndex::IDs() const
{
    if (!fIDsMade) {
        fIDs.reserve(fList.Count());
        for (const THourvaneActivity* a : fList)
            fIDs.insert(a->ID());
        fIDsMade = true;
    }
    return fIDs;
}

bool THourvaneActivityHashIndex::IDUsed(int64_t id) const
{
    return IDs().contains(id);
}

void THourvaneActivityHashIndex::UseID(int64_t id)
{
    // Ids are only ever added to the set, so one that an activity has given up still counts as
    // used.
    IDs();
    fIDs.insert(id);
}

// Call it after the cloud id is set and while the local id is unchanged, because the entry is
// looked up under that ID.
void THourvaneActivityHashIndex::TookDbID(THourvaneActivity* activity)
{
    int position = -1;
    for (auto it = fIdless.find(activity->ID()); it != fIdless.end() && it.key() == activity->ID();
         ++it)
        if (At(it.value()) == activity) {
            // The position is saved before the entry goes, and the loop ends because erasing
            // invalidates the iterator.
            position = it.value();
            fIdless.erase(it);
            break;
        }
    if (position >= 0)
        FileDbID(activity->dbID(), position);
}

void THourvaneActivityHashIndex::Appended(int position)
{
    const THourvaneActivity* a = At(position);
    UseID(a->ID());
    if (a->dbID() == 0)
        fIdless.insert(a->ID(), position);
    else
        FileDbID(a->dbID(), position);
}

void THourvaneActivityHashIndex::FileDbID(int32_t dbID, int position)
{
    // The first activity of a cloud id keeps it.
    if (dbID <= 0 || PositionOfDbID(dbID) >= 0)
        return;
    // Unsigned arithmetic lets one comparison cover both ends: id 990 with a first id of 1000
    // wraps to 4294967286, far past the table, and goes to the hash.
    const uint32_t slot = static_cast<uint32_t>(dbID) - static_cast<uint32_t>(fDenseFirst);
    if (slot < fDense.size())
        fDense[slot] = position;
    else
        fByDbID.insert(dbID, position);
}
