/*
 * Checks how an activity works out its time and money, how a project's list totals, searches,
 * inserts and removes activities, and how the root lets go of the running one. Each test starts
 * with a new project P and sets times relative to the fixture's clock, which some tests advance by
 * hand. Within a test the steps build on each other: one property changes, then the derived values
 * are read back, so their order matters. The removal tests go through the root, which holds the
 * running or parked activity and tells observers what leaves the model.
 */
#include "ModelTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

using namespace hvtest;

class HourvaneActivity : public TModelTest
{
protected:
    THourvaneProject* P = nullptr;
    void SetUp() override
    {
        TModelTest::SetUp();
        P = AddProject("P");
    }
};

TEST_F(HourvaneActivity, DurationAndMoney)
{
    THourvaneActivity* a = P->Activities().Add(true);
    a->SetEndTime(Clock.Now());
    EXPECT_EQ(a->Duration(), 0); // no start
    // Times count in days, so this start lies one day after the end. The plain difference would be
    // -1; Duration gives 0 instead.
    a->SetStartTime(Clock.Now() + 1);
    EXPECT_EQ(a->Duration(), 0); // never negative
    a->SetStartTime(Clock.Now() - 2.0 / 24);
    a->SetPrice(50);
    EXPECT_NEAR(a->DurationHours(), 2, 1e-9);
    EXPECT_NEAR(a->Euro(), 100, 1e-6);
    a->SetTaskType(ttBudget);
    EXPECT_NEAR(a->Euro(), 100, 1e-6);
    a->SetDuration(0);
    EXPECT_EQ(a->Euro(), 50); // a budget without time is worth its price
    a->SetTaskType(ttFixPrice);
    // One day is 24 hours, which at 50 an hour would make 1200. A fixed price pays no attention to
    // the time and stays at 50.
    a->SetDuration(1);
    EXPECT_EQ(a->Euro(), 50);
    {
        THourvaneCloudSettings settings = P->CloudSettings();
        settings.SetPriceOption(poNone);
        P->SetCloudSettings(settings);
    }
    EXPECT_EQ(a->DisplayEuro(), 0);
    EXPECT_EQ(a->DisplayPrice(), 0);
    // Under poNone the display price reads 0 and cannot be written either, so the stored 50 stays.
    // Under poPrice the same call goes through.
    a->SetDisplayPrice(70);
    EXPECT_EQ(a->Price(), 50);
    {
        THourvaneCloudSettings settings = P->CloudSettings();
        settings.SetPriceOption(poPrice);
        P->SetCloudSettings(settings);
    }
    a->SetDisplayPrice(70);
    EXPECT_EQ(a->Price(), 70);
}

TEST_F(HourvaneActivity, ComputeByPeriodStatusAndTaskType)
{
    // The figures behind the totals: std1 has 60 minutes at 10 and gives 10, closed 30 minutes at
    // 10 gives 5, budget 120 minutes at 5 gives 10, and fixed gives 100 whatever its 90 minutes.
    // The 600 deleted minutes must not show up in a total.
    const double day = EncodeDate(2024, 3, 12);
    THourvaneActivity* std1 = AddActivity(P, day + 0.3, 60, QString(), 10);
    THourvaneActivity* closed = AddActivity(P, day + 0.4, 30, QString(), 10);
    closed->SetStatus("Closed");
    THourvaneActivity* budget = AddActivity(P, day + 0.5, 120, QString(), 5);
    budget->SetTaskType(ttBudget);
    // 40 days before 12 March 2024 is 1 February, so this entry is outside the day asked for below
    // and alone in its month.
    THourvaneActivity* fixed = AddActivity(P, day - 40, 90, QString(), 100);
    fixed->SetTaskType(ttFixPrice);
    THourvaneActivity* deleted = AddActivity(P, day, 600, QString(), 10);
    deleted->SetDeleted(true);
    (void)std1;

    double hours = 0, euro = 0;
    P->Activities().Compute(hours, euro, 0, 0);
    EXPECT_NEAR(hours * 1440, 90, 1e-6); // budget left out, fixed price counts money only
    EXPECT_NEAR(euro, 10 + 5 + 100, 1e-6);
    // Naming ttBudget in the mask brings budgets in, which the zero mask leaves out: 60 + 120
    // minutes and 10 + 10 in money. The status drops closed, the task types drop fixed.
    P->Activities().Compute(hours, euro, StatusTypeBit(ptsOpen),
                            TaskTypeBit(ttStandard) | TaskTypeBit(ttBudget));
    EXPECT_NEAR(hours * 1440, 180, 1e-6);
    EXPECT_NEAR(euro, 20, 1e-6);
    // A day is asked for by its whole serial number, a month as year times 100 plus month. The
    // zero masks leave the budget out again: 60 + 30 minutes, 10 + 5 in money.
    P->Activities().Compute(hours, euro, ptDay, static_cast<int32_t>(day), 0, 0);
    EXPECT_NEAR(hours * 1440, 90, 1e-6);
    EXPECT_NEAR(euro, 15, 1e-6);
    P->Activities().Compute(hours, euro, ptMonth, 202402, 0, 0);
    EXPECT_NEAR(hours, 0, 1e-9);
    EXPECT_NEAR(euro, 100, 1e-6);
}

TEST_F(HourvaneActivity, LastActiveLooksAtTheMostRecentEntriesOnly)
{
    // Starts lie a thousandth of a day apart, so the last entry is the latest. Entries of an
    // earlier fill are gone afterwards, which is why fromEnd fetches by place each time.
    auto fill = [&](int count) {
        P->Activities().Clear();
        for (int i = 0; i < count; ++i) {
            THourvaneActivity* a = AddActivity(P, Clock.Now() - 1 + i * 0.001, 1);
            a->SetTaskType(ttFixPrice); // not a candidate
        }
    };
    auto fromEnd = [&](int n) { return P->Activities()[P->Activities().Count() - n]; };
    auto qualify = [&](int n) { fromEnd(n)->SetTaskType(ttStandard); };

    fill(200);
    qualify(160);
    EXPECT_EQ(P->Activities().LastActive(), nullptr);
    fill(200);
    qualify(35);
    EXPECT_EQ(P->Activities().LastActive(), fromEnd(35));
    fill(200);
    qualify(5);
    qualify(31);
    qualify(32);
    // Place 31 beats place 5 by its later start, so the search does not stop at the first match.
    // Place 32 starts later still but is not considered: with a candidate in hand the search ends
    // sooner than above, where it found nothing nearer and went on to place 35.
    fromEnd(31)->SetStartTime(Clock.Now() + 1);
    fromEnd(32)->SetStartTime(Clock.Now() + 2);
    EXPECT_EQ(P->Activities().LastActive(), fromEnd(31));
    // Other users' entries, closed and deleted ones never qualify.
    fill(3);
    qualify(1);
    qualify(2);
    qualify(3);
    fromEnd(1)->SetUserName("bob");
    fromEnd(2)->SetStatus("Closed");
    EXPECT_EQ(P->Activities().LastActive(), fromEnd(3));
    // For bob the last entry is now one of his own. Entry 3, whose user name was never set here,
    // qualifies under both accounts.
    CloudAccountName() = QStringLiteral("bob");
    EXPECT_EQ(P->Activities().LastActive(), fromEnd(1));
    fromEnd(1)->SetDeleted(true);
    EXPECT_EQ(P->Activities().LastActive(), fromEnd(3));
}

TEST_F(HourvaneActivity, InsertActivity)
{
    Root->SetDefaultDuration(45);
    Root->Tasks().Add("Work")->SetPrice(59);
    // Without a time, the two hours given are not used: the entry gets the default 45 minutes and
    // ends now. The third insert shows that a duration counts once a time comes with it.
    THourvaneActivity* a = P->Activities().InsertActivity("Meeting", NotGiven, 2.0 / 24);
    EXPECT_NEAR(a->Duration() * 1440, 45, 1e-6);
    EXPECT_NEAR(a->StoredEndTime(), Clock.Now(), 1e-9);
    EXPECT_EQ(a->Description(), QStringLiteral("Meeting"));
    EXPECT_EQ(a->TaskName(), QStringLiteral("Work"));
    EXPECT_EQ(a->Price(), 59);
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_EQ(a->Status(), QStringLiteral("Open"));
    THourvaneActivity* b = P->Activities().InsertActivity("x", Clock.Now() - 3, NotGiven);
    EXPECT_NEAR(b->Duration() * 1440, 45, 1e-6);
    THourvaneActivity* c = P->Activities().InsertActivity("y", Clock.Now() - 3, 0.5);
    EXPECT_NEAR(c->Duration(), 0.5, 1e-9);
    EXPECT_NE(a->ID(), b->ID());
}

TEST_F(HourvaneActivity, StatusOfARunningActivity)
{
    Root->Statuses().Add("Done")->SetStatusType(ptsClosed);
    P->SetActive(true);
    THourvaneActivity* a = Root->ActiveActivity();
    // While the timer runs, a status of closed type is turned down: TrySetStatus returns false,
    // and SetStatusType leaves the activity open without raising.
    EXPECT_FALSE(a->TrySetStatus("Closed"));
    EXPECT_EQ(a->Status(), QStringLiteral("Open"));
    a->SetStatusType(ptsClosed);
    EXPECT_EQ(a->StatusType(), ptsOpen);
    Root->Statuses().Add("Waiting");
    EXPECT_TRUE(a->TrySetStatus("Waiting"));
    Clock.AdvanceSeconds(60);
    P->SetActive(false);
    // Closed and Done are both of type ptsClosed. Setting by type picks Closed; naming Done
    // afterwards keeps the type.
    a->SetStatusType(ptsClosed);
    EXPECT_EQ(a->Status(), QStringLiteral("Closed"));
    EXPECT_TRUE(a->TrySetStatus("Done"));
    EXPECT_EQ(a->StatusType(), ptsClosed);
}

TEST_F(HourvaneActivity, SmallProperties)
{
    THourvaneActivity* a = P->Activities().Add(true);
    a->SetDescription("Meeting|notes;x");
    // The short form ends at the first | or ; and after 20 characters at the latest.
    EXPECT_EQ(a->ShortDescription(), QStringLiteral("Meeting"));
    a->SetDescription("a;b");
    EXPECT_EQ(a->ShortDescription(), QStringLiteral("a"));
    a->SetDescription(QString(30, QLatin1Char('q')));
    EXPECT_EQ(a->ShortDescription(), QString(20, QLatin1Char('q')));

    // By ISO counting 1 January 2021, a Friday, belongs to week 53 of 2020, so the period carries
    // 2020 and not the year of the date.
    a->SetStartTime(EncodeDate(2021, 1, 1) + 0.5);
    EXPECT_EQ(a->Week(), 53);
    EXPECT_EQ(a->Period(ptWeek), 202053);
    a->SetStartTime(EncodeDate(2024, 1, 1));
    EXPECT_EQ(a->Week(), 1); // the cache follows the start
    EXPECT_EQ(a->Period(ptWeek), 202401);
    EXPECT_EQ(a->Period(ptQuarter), 202401);
    EXPECT_EQ(a->Period(ptpNone), 0);

    // Known answers, worked out apart from the code, for ids whose bytes all differ: a byte
    // order or a sign mistake changes them (the top bit set is a negative id).
    const struct
    {
        uint64_t ID;
        uint32_t Hash;
    } hashes[] = {
        {0x0102030405060708ull, 0xDCC6340Du},
        {0x0807060504030201ull, 0xC442150Du},
        {0x8877665544332211ull, 0x8062158Du},
        {0xF1E2D3C4B5A69788ull, 0x9CE6340Du},
    };
    for (const auto& h : hashes) {
        a->SetID(static_cast<int64_t>(h.ID));
        EXPECT_EQ(a->IDHash(), h.Hash) << std::hex << h.ID;
    }

    THourvaneActivity* b = P->Activities().Add(true);
    b->CopyActivity(*a, true);
    EXPECT_TRUE(b->Equal(*a));
    // Equal compares prices with a tolerance, so a difference of 1e-10 does not count.
    b->SetPrice(a->Price() + 1e-10);
    EXPECT_TRUE(b->Equal(*a));
    b->SetDescription("other");
    EXPECT_FALSE(b->Equal(*a));
    EXPECT_THROW(THourvaneActivity(nullptr), EHourvaneError);
}

TEST_F(HourvaneActivity, TaskNameTakesTheTasksSpelling)
{
    THourvaneTask* budget = Root->Tasks().Add("Budget");
    budget->SetTaskType(ttBudget);
    Root->Tasks().Add("Work")->SetIsDefault(true);
    THourvaneActivity* a = P->Activities().Add(true);
    // The lookup ignores case, then takes over the task's spelling and type. An empty name falls
    // back to the default task; a name without a task is kept as typed.
    a->SetTaskName("budget");
    EXPECT_EQ(a->TaskName(), QStringLiteral("Budget"));
    EXPECT_EQ(a->TaskType(), ttBudget);
    a->SetTaskName(QString());
    EXPECT_EQ(a->TaskName(), QStringLiteral("Work"));
    EXPECT_EQ(a->TaskType(), ttStandard);
    a->SetTaskName("Unknown");
    EXPECT_EQ(a->TaskName(), QStringLiteral("Unknown"));
}

TEST_F(HourvaneActivity, DeleteLocalFreesAndCloudFlags)
{
    THourvaneActivity* a = AddActivity(P, Clock.Now() - 1, 10);
    a->Delete();
    EXPECT_EQ(P->Activities().Count(), 0);

    THourvaneProject* cloud = AddProject("C", 3);
    cloud->SetLastError(0);
    THourvaneActivity* b = AddActivity(cloud, Clock.Now() - 1, 10);
    b->Delete();
    ASSERT_EQ(cloud->Activities().Count(), 1);
    EXPECT_TRUE(b->Deleted());
    EXPECT_EQ(b->Modified(), msModified);
    EXPECT_EQ(cloud->LastError(), 1);
    EXPECT_EQ(cloud->LastSyncInfo(), QStringLiteral("Changes are pending..."));
    EXPECT_TRUE(cloud->IsModified());
    // Purge of the root leaves cloud projects alone; the list's own purge frees.
    Root->Purge();
    EXPECT_EQ(cloud->Activities().Count(), 1);
    // The selection refers to b without owning it. The purge frees b and also takes it out of the
    // selection, which would otherwise keep a pointer to a freed activity.
    THourvaneActivityList selection;
    selection.Add(b);
    cloud->Activities().Purge(selection);
    EXPECT_EQ(cloud->Activities().Count(), 0);
    EXPECT_EQ(selection.Count(), 0);
}

// A cloud activity is only flagged when deleted; if it was the running one, its timer must stop
// at that moment, or the tray would show a running timer whose time no total counts.
TEST_F(HourvaneActivity, DeletingTheRunningCloudActivityStopsItsTimer)
{
    THourvaneProject* cloud = AddProject("C", 3);
    cloud->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    // With ten minutes gone by, the stored end equals the clock only if Delete itself stopped the
    // timer. The flagged entry stays in the cloud list, so it can still be read after the call.
    Clock.AdvanceSeconds(600);
    running->Delete();
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_TRUE(running->Deleted());
    EXPECT_DOUBLE_EQ(running->StoredEndTime(), Clock.Now());
    EXPECT_EQ(running->Modified(), msModified);
}

// Whatever path takes the running or the parked activity out of the model, the root lets go
// of it first.
TEST_F(HourvaneActivity, EveryRemovalPathDropsTheRunningAndParkedReference)
{
    using TRemove = std::function<void(THourvaneProject*, THourvaneActivity*)>;
    // A new way of removing activities belongs in this table; the loop below runs each one for a
    // running and for a parked activity.
    const std::vector<std::pair<const char*, TRemove>> paths = {
        {"Delete", [](THourvaneProject*, THourvaneActivity* a) { a->Delete(); }},
        {"Remove", [](THourvaneProject* p, THourvaneActivity* a) { p->Activities().Remove(a); }},
        {"Extract",
         [](THourvaneProject* p, THourvaneActivity* a) { p->Activities().Extract(a).reset(); }},
        {"Clear", [](THourvaneProject* p, THourvaneActivity*) { p->Activities().Clear(); }},
        {"Purge",
         [](THourvaneProject* p, THourvaneActivity* a) {
             a->SetDeleted(true);
             p->Activities().Purge();
         }},
        {"ClearUnmodified",
         [](THourvaneProject* p, THourvaneActivity* a) {
             a->SetModifiedState(msUnchanged);
             p->Activities().ClearUnmodified();
         }},
        {"Move",
         [this](THourvaneProject*, THourvaneActivity* a) {
             THourvaneActivityList list;
             list.Add(a);
             AddProject("Target")->MoveActivities(list, false);
         }},
        {"RootPurge",
         [this](THourvaneProject*, THourvaneActivity* a) {
             a->SetDeleted(true);
             Root->Purge();
         }},
        {"RemoveProject", [this](THourvaneProject* p,
                                 THourvaneActivity*) { Root->Projects().RemoveProject(p, false); }},
        {"ClearProjects",
         [this](THourvaneProject*, THourvaneActivity*) { Root->Projects().Clear(); }},
    };
    for (const auto& [name, remove] : paths) {
        for (const bool parked : {false, true}) {
            SCOPED_TRACE(testing::Message() << name << (parked ? " parked" : " running"));
            THourvaneProject* p = AddProject("Victim");
            p->SetActive(true);
            THourvaneActivity* a = Root->ActiveActivity();
            a->SetModifiedState(msPending);
            // Sleep moves the running activity to SleepActivity, the other reference that must go.
            // WakeUp then proves that nothing removed comes back from there.
            if (parked)
                Root->Sleep();
            remove(p, a);
            EXPECT_EQ(Root->ActiveActivity(), nullptr);
            EXPECT_EQ(Root->SleepActivity(), nullptr);
            Root->WakeUp();
            EXPECT_EQ(Root->ActiveActivity(), nullptr);
            // Leaves no project behind for the next round. The fixture's P goes too, so a path in
            // the table must not use P.
            Root->Projects().Clear();
        }
    }
}

// Lists longer than the few activities a pass asks for ahead: a hand-over and the ways of
// freeing keep the order, give each activity over once and tell the root of each one.
TEST_F(HourvaneActivity, LongListsHandOverAndFreeEachActivityOnce)
{
    // Its list and then its destructor tell of a freed activity: heard once in a row.
    std::vector<const THourvaneActivity*> heard;
    // Only addresses are kept, to be compared and never followed, since the activities may be
    // freed by then.
    const TActivityLeavingSubscription observer =
        Root->AddActivityLeavingObserver([&](const THourvaneActivity* a) {
            if (heard.empty() || heard.back() != a)
                heard.push_back(a);
        });
    // Sizes around the look-ahead: shorter, equal, one more and several times longer.
    for (const int count : {3, 8, 16, 17, 50}) {
        SCOPED_TRACE(count);
        THourvaneProject* q = AddProject("Q");
        std::vector<THourvaneActivity*> all, taken, kept;
        // Numbers 1, 4, 7 and so on go to taken, the rest to kept. With 8 activities, taken is 1,
        // 4, 7 and kept is 0, 2, 3, 5, 6.
        for (int i = 0; i < count; ++i) {
            THourvaneActivity* a = P->Activities().Add(true);
            a->SetDescription(QStringLiteral("Activity %1").arg(i));
            a->SetKey(i % 2 ? QStringLiteral("K-%1").arg(i) : QString());
            all.push_back(a);
            (i % 3 == 1 ? taken : kept).push_back(a);
        }
        heard.clear();
        std::vector<THourvaneActivity*> adopted;
        // The filter reads the number back from the description: Activity 4 gives 4 % 3 == 1 and
        // is taken. The second callback runs once the activity belongs to q, in list order.
        const size_t made = q->Activities().TakeFrom(
            P->Activities(),
            [](const THourvaneActivity& a) {
                return a.Description().section(QLatin1Char(' '), 1).toInt() % 3 == 1;
            },
            [&](THourvaneActivity& a) {
                EXPECT_EQ(a.Project(), q);
                adopted.push_back(&a);
            });
        EXPECT_EQ(made, taken.size());
        EXPECT_EQ(adopted, taken);
        EXPECT_EQ(std::vector<THourvaneActivity*>(q->Activities().begin(), q->Activities().end()),
                  taken);
        EXPECT_EQ(std::vector<THourvaneActivity*>(P->Activities().begin(), P->Activities().end()),
                  kept);
        EXPECT_EQ(heard, std::vector<const THourvaneActivity*>(taken.begin(), taken.end()));

        // Freed the last first, each heard once: a purge, a clear, a removed project.
        heard.clear();
        // Flags every second kept entry. With 8 activities these are 0, 3 and 6, the purge tells
        // of them as 6, 3, 0, and 5 / 2 = 2 entries stay.
        for (size_t i = 0; i < kept.size(); i += 2)
            kept[i]->SetDeleted(true);
        P->Activities().Purge();
        std::vector<const THourvaneActivity*> expected;
        for (size_t i = kept.size(); i-- > 0;)
            if (i % 2 == 0)
                expected.push_back(kept[i]);
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(P->Activities().Count(), static_cast<int>(kept.size() / 2));

        heard.clear();
        // Copied before Clear empties the list. In the example 2 and 5 are left and are heard as
        // 5, 2.
        expected.assign(P->Activities().begin(), P->Activities().end());
        std::reverse(expected.begin(), expected.end());
        P->Activities().Clear();
        EXPECT_EQ(heard, expected);

        heard.clear();
        Root->Projects().RemoveProject(q, false);
        expected.assign(taken.rbegin(), taken.rend());
        EXPECT_EQ(heard, expected);
    }
}

} // namespace
