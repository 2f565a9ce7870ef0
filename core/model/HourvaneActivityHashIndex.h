#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <cstdint>

class THourvaneActivity;
class THourvaneActivityListOwner;

// The activities of one project by cloud id and by local id, in integer hash maps, for merging
// a reply of many activities in one pass. Unlike CreateIndex it does not raise on repeated
// keys: copied data files repeat local ids, and the first activity of a cloud id wins.
class THourvaneActivityHashIndex
{
public:
    explicit THourvaneActivityHashIndex(const THourvaneActivityListOwner& activities);

    // The activity of that cloud id (above 0), or null.
    THourvaneActivity* ByDbID(int32_t dbID) const { return fByDbID.value(dbID, nullptr); }
    // The activities without a cloud id that carry that local id.
    QList<THourvaneActivity*> IdlessByID(int64_t id) const { return fIdless.values(id); }
    bool IDUsed(int64_t id) const { return fIDs.contains(id); }

    // An id-less activity took the cloud id.
    void TookDbID(THourvaneActivity* activity);
    // An activity now carries this local id (a new one, or one given another id).
    void UseID(int64_t id) { fIDs.insert(id); }

private:
    QHash<int32_t, THourvaneActivity*> fByDbID;
    QMultiHash<int64_t, THourvaneActivity*> fIdless;
    QSet<int64_t> fIDs;
};
