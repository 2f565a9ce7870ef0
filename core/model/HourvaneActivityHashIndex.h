#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <cstdint>
#include <vector>

class THourvaneActivity;
class THourvaneActivityListOwner;

// The activities of one project by cloud id and by local id, in integer hash maps, for merging
// a reply of many activities in one pass. Unlike CreateIndex it does not raise on repeated
// keys: copied data files repeat local ids, and the first activity of a cloud id wins.
//
// The maps hold positions in the list, so that a merge can mark what a reply mentioned in a
// bit per position instead of a set of pointers. The list may grow at its end meanwhile; it
// must not lose or reorder activities while the index is in use.
class THourvaneActivityHashIndex
{
public:
    explicit THourvaneActivityHashIndex(const THourvaneActivityListOwner& activities);

    // The activity of that cloud id (above 0), or null.
    THourvaneActivity* ByDbID(int32_t dbID) const;
    // The position of the activity of that cloud id (above 0), or -1.
    int PositionOfDbID(int32_t dbID) const
    {
        const uint32_t slot = static_cast<uint32_t>(dbID) - static_cast<uint32_t>(fDenseFirst);
        if (dbID > 0 && slot < fDense.size())
            return fDense[slot];
        return fByDbID.value(dbID, -1);
    }
    // The activities without a cloud id that carry that local id.
    QList<THourvaneActivity*> IdlessByID(int64_t id) const;
    // Their positions.
    QList<int> IdlessPositionsByID(int64_t id) const { return fIdless.values(id); }
    THourvaneActivity* At(int position) const;
    bool IDUsed(int64_t id) const;

    // An id-less activity took the cloud id.
    void TookDbID(THourvaneActivity* activity);
    // The activity appended at that position is filed by its cloud id (when no other holds
    // it) and its local id, so a later record of the same id finds it.
    void Appended(int position);
    // An activity now carries this local id (a new one, or one given another id).
    void UseID(int64_t id);

private:
    void FileDbID(int32_t dbID, int position);
    // Every local id of the list: only a merge that adds activities asks, so the set is made
    // on the first question.
    const QSet<int64_t>& IDs() const;

    const THourvaneActivityListOwner& fList;
    // The cloud hands out ids in sequence, so one project's ids mostly fill a range: then a
    // position per id of the range (-1: none), read without hashing. Ids outside it, and all
    // of them when they are too far apart, are in the hash.
    std::vector<int> fDense;
    int32_t fDenseFirst = 0;
    QHash<int32_t, int> fByDbID;
    QMultiHash<int64_t, int> fIdless;
    mutable QSet<int64_t> fIDs;
    mutable bool fIDsMade = false;
};
