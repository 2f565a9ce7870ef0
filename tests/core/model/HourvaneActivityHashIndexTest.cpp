#include "ModelTestSupport.h"

#include "core/model/HourvaneActivityHashIndex.h"

#include <vector>

namespace {

using namespace hvtest;

class HourvaneActivityHashIndex : public TModelTest
{
};

// Copied data files repeat local ids and old merges left repeated cloud ids: the index takes
// them without raising, the first of a cloud id wins, and id-less ones are found by local id.
TEST_F(HourvaneActivityHashIndex, RepeatedIdsAreKeptApart)
{
    THourvaneProject* p = AddProject("Shared", 5);
    THourvaneActivity* first = AddActivity(p, Clock.Now(), 5);
    THourvaneActivity* second = AddActivity(p, Clock.Now(), 5);
    THourvaneActivity* idless = AddActivity(p, Clock.Now(), 5);
    THourvaneActivity* twin = AddActivity(p, Clock.Now(), 5);
    first->SetdbID(9);
    second->SetdbID(9);
    twin->SetID(idless->ID());
    EXPECT_THROW(p->CreateIndex(ioDBIndex), EListError);

    THourvaneActivityHashIndex index(p->Activities());
    EXPECT_EQ(index.ByDbID(9), first);
    EXPECT_EQ(index.ByDbID(10), nullptr);
    EXPECT_EQ(index.IdlessByID(idless->ID()).size(), 2);
    EXPECT_TRUE(index.IDUsed(first->ID()));
    EXPECT_FALSE(index.IDUsed(-5));

    twin->SetdbID(11);
    index.TookDbID(twin);
    EXPECT_EQ(index.ByDbID(11), twin);
    EXPECT_EQ(index.IdlessByID(idless->ID()), QList<THourvaneActivity*>({idless}));
    index.UseID(-5);
    EXPECT_TRUE(index.IDUsed(-5));
}

// Cloud ids that fill a range are filed in a table, ids far apart in a hash: both give the first
// activity of a repeated id and its position, and an id taken later outside the range is found.
TEST_F(HourvaneActivityHashIndex, CloseAndFarApartIdsAreFoundAlike)
{
    const struct
    {
        const char* Name;
        std::vector<int32_t> DbIDs; // 0: none yet
        int32_t Taken;              // given to the last activity, which has none
    } cases[] = {
        {"a range", {7, 8, 8, 10, 0}, 9},
        {"a range, taken outside it", {7, 8, 8, 10, 0}, 5000000},
        {"far apart", {7, 2000000, 2000000, 900000000, 0}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THourvaneProject* p = AddProject(c.Name, 5);
        std::vector<THourvaneActivity*> activities;
        for (const int32_t dbID : c.DbIDs) {
            activities.push_back(AddActivity(p, Clock.Now(), 5));
            activities.back()->SetdbID(dbID);
        }
        THourvaneActivityHashIndex index(p->Activities());
        EXPECT_EQ(index.ByDbID(c.DbIDs[0]), activities[0]);
        EXPECT_EQ(index.PositionOfDbID(c.DbIDs[1]), 1); // the first of the repeated id
        EXPECT_EQ(index.ByDbID(c.DbIDs[3]), activities[3]);
        EXPECT_EQ(index.PositionOfDbID(c.DbIDs[3] + 1), -1);
        EXPECT_EQ(index.PositionOfDbID(c.Taken), -1);
        EXPECT_EQ(index.IdlessPositionsByID(activities[4]->ID()), QList<int>({4}));

        activities[4]->SetdbID(c.Taken);
        index.TookDbID(activities[4]);
        EXPECT_EQ(index.PositionOfDbID(c.Taken), 4);
        EXPECT_TRUE(index.IdlessByID(activities[4]->ID()).isEmpty());
        // Only an activity filed as id-less is filed anew when it takes an id.
        activities[2]->SetdbID(0);
        activities[2]->SetdbID(c.Taken);
        index.TookDbID(activities[2]);
        EXPECT_EQ(index.ByDbID(c.Taken), activities[4]);
    }
}

// A stop while the activity is being uploaded is a change like any other: the upload carried
// it running, so the stop must go out with the next one.
TEST_F(HourvaneActivityHashIndex, AStopDuringTheUploadMarksTheActivityModified)
{
    THourvaneProject* p = AddProject("Shared", 5);
    p->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    running->SetModifiedState(msPending);
    Clock.AdvanceSeconds(30);
    Root->SetActiveActivity(nullptr);
    EXPECT_EQ(running->Modified(), msModified);
    EXPECT_DOUBLE_EQ(running->StoredEndTime(), Clock.Now());
}

// Confirming a first upload and purging take one pass per project: the batch loses exactly
// the entries that left, whatever their order across projects.
TEST_F(HourvaneActivityHashIndex, BatchConfirmationAcrossProjects)
{
    THourvaneProject* a = AddProject("A", 5);
    THourvaneProject* b = AddProject("B", 6);
    THourvaneActivityList batch;
    std::vector<THourvaneActivity*> kept;
    for (int i = 0; i < 6; ++i) {
        THourvaneActivity* act = AddActivity(i % 2 ? a : b, Clock.Now(), 5);
        act->SetModifiedState(i < 4 ? msPending : msModified);
        if (i == 1)
            act->SetdbID(40);
        if (i == 1 || i >= 4)
            kept.push_back(act);
        batch.Add(act);
    }
    Root->RemoveModifiedActivities(batch);
    EXPECT_EQ(a->Activities().Count() + b->Activities().Count(), 3);
    ASSERT_EQ(batch.Count(), 2);
    EXPECT_EQ(batch[0], kept[1]);
    EXPECT_EQ(batch[1], kept[2]);
    EXPECT_EQ(kept[0]->Modified(), msUnchanged);

    kept[1]->SetDeleted(true);
    (kept[1]->Project() == a ? a : b)->Activities().Purge(batch);
    ASSERT_EQ(batch.Count(), 1);
    EXPECT_EQ(batch[0], kept[2]);
}

} // namespace
