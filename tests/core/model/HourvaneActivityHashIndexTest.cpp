#include "ModelTestSupport.h"

#include "core/model/HourvaneActivityHashIndex.h"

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
