#include "core/model/HourvaneActivityHashIndex.h"

#include "core/model/HourvaneActivity.h"

THourvaneActivityHashIndex::THourvaneActivityHashIndex(const THourvaneActivityListOwner& activities)
{
    fByDbID.reserve(activities.Count());
    fIDs.reserve(activities.Count());
    for (THourvaneActivity* a : activities) {
        fIDs.insert(a->ID());
        if (a->dbID() > 0) {
            if (!fByDbID.contains(a->dbID())) // the first of a repeated cloud id wins
                fByDbID.insert(a->dbID(), a);
        } else if (a->dbID() == 0)
            fIdless.insert(a->ID(), a);
    }
}

void THourvaneActivityHashIndex::TookDbID(THourvaneActivity* activity)
{
    fIdless.remove(activity->ID(), activity);
    if (activity->dbID() > 0 && !fByDbID.contains(activity->dbID()))
        fByDbID.insert(activity->dbID(), activity);
}
