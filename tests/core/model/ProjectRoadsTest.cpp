/*
 * Drives MoveActivities, MergeProjects and CollectInvoiceActivities on a real root with a fake
 * clock and checks projects, invoices and result lists afterwards. The ProjectRoads fixture gives
 * each test a fresh root; tests that loop over cases destroy and rebuild it per pass, so pointers
 * from an earlier pass are dead. Activities are named by keys and merged projects by serials,
 * because a move or merge may free the objects. The InvoiceScopeBlocks fixture adds four projects
 * of chosen lengths and a plain filter, and its test compares the scope with that filter before
 * and after a change in each case.
 */
#include "core/model/ProjectRoads.h"

#include "ModelTestSupport.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneStatus.h"
#include "core/storage/TreeFiler.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

// Times are day numbers with the time of day as the fraction, while AddActivity takes a length in
// minutes: 90 reads back as 1.5 hours and 30 as 30/1440 of a day.
class ProjectRoads : public hvtest::TRootFixture
{
protected:
    void SetUp() override
    {
        // An existing root has to go first, so that GetHourvane below builds a new one that starts
        // out on the fake clock.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Root->SetUserHash(0x8000ABCDu);
    }
    void TearDown() override
    {
        // The factory that one test installs refers to that test's local log, so it must not
        // outlive the test. The clock is taken away last, after the root that reads it is gone.
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
        SetClock(nullptr);
    }
    // A moment in March 2024: Day(4, 9) is 4 March 09:00. Times in other months are reached by
    // arithmetic on EncodeDate.
    double Day(int d, int hour = 0, int minute = 0) const
    {
        return EncodeDate(2024, 3, d) + EncodeTime(hour, minute, 0, 0);
    }
    // Live (not deleted) activities carrying the number, over all projects.
    int Carriers(const QString& number) const
    {
        int n = 0;
        // The conditional applies to the whole && expression, so a deleted activity adds 0 even if
        // it still has the number.
        for (const THourvaneProject* p : Root->Projects())
            for (const THourvaneActivity* a : p->Activities())
                n += !a->Deleted() && a->InvoiceNumber() == number ? 1 : 0;
        return n;
    }
    // Gives the status type along with the name, so the activity counts as closed without a lookup
    // in the status list.
    static void Close(THourvaneActivity* a)
    {
        a->SetStatusFields(QStringLiteral("Closed"), ptsClosed);
    }
};

// A number on two live activities would bill the hours twice, and one on none would lose them. The
// cases cross local and cloud sources with draft and approved invoices, since the source activity
// is treated differently in each kind of project and a draft can also be rebuilt from live data.
TEST_F(ProjectRoads, MoveActivitiesRoadKeepsEveryInvoiceNumberOnOneCarrier)
{
    struct TCase
    {
        const char* Name;
        int32_t SourceID; // 0: a local source
        THourvaneInvoiceStatus Status;
    };
    const TCase cases[] = {{"local source, draft", 0, isDraft},
                           {"local source, approved", 0, isApproved},
                           {"cloud source, draft", 5, isDraft},
                           {"cloud source, approved", 5, isApproved}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Carriers counts over all projects of the root, so an INV-1 left from the previous case
        // would spoil the count.
        DestroyHourvane();
        Root = GetHourvane();
        THourvaneProject* source = AddProject(QStringLiteral("Source"), c.SourceID);
        THourvaneProject* target = AddProject(QStringLiteral("Target"));
        THourvaneActivity* billed = AddActivity(source, Day(4, 9), 90, QString(), 60);
        // Only the cloud cases give the activity a dbID; in the local ones it stays 0.
        billed->SetdbID(c.SourceID ? 501 : 0);
        AddActivity(source, Day(4, 12), 30); // stays
        THourvaneInvoice* invoice = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        billed->SetInvoiceNumber(invoice->Number());
        // The items are taken before the status is set, so the approved cases also start with one
        // copy of the activity in the invoice.
        Root->Invoices().UpdateInvoiceItems(invoice);
        invoice->SetStatus(c.Status);
        ASSERT_EQ(invoice->Activities().Count(), 1);

        // The last argument chooses between copying (true) and moving (false). The result is the
        // number of activities handled, here the single key.
        EXPECT_EQ(MoveActivities(*Root, {KeyOf(*billed)}, *target, false), 1);
        ASSERT_EQ(target->Activities().Count(), 1);
        THourvaneActivity* copy = target->Activities().GetActivity(0);
        EXPECT_EQ(copy->InvoiceNumber(), QStringLiteral("INV-1"));
        EXPECT_EQ(Carriers(QStringLiteral("INV-1")), 1);
        // The source left (local) or stays flagged deleted without the number (cloud).
        EXPECT_EQ(source->Activities().Count(), c.SourceID ? 2 : 1);
        // The invoice's copy names the moved activity.
        THourvaneInvoiceActivity* item = invoice->Activities().InvoiceItem(0);
        // The moved activity has another ID than its source had, so the invoice's item must be
        // pointed at the new one; otherwise it would name an activity that is gone or flagged
        // deleted.
        EXPECT_EQ(item->SourceID(), copy->ID());
        EXPECT_EQ(item->FindProject(), target);
        // Both start at -1, so a check that failed to write them could not pass for a clean result
        // of 0.
        int missings = -1, errors = -1;
        invoice->Activities().CheckOriginalActivities(missings, errors);
        EXPECT_EQ(missings, 0);
        EXPECT_EQ(errors, 0);
        // Only a draft is rebuilt here. The approved cases end with the checks above, which
        // already cover the item that was redirected in place.
        if (c.Status == isDraft) {
            // Rebuilt from the live data: the hours once.
            Root->Invoices().UpdateInvoiceItems(nullptr);
            EXPECT_EQ(invoice->Activities().Count(), 1);
            // 90 minutes are 1.5 hours; a source activity that still carried the number would make
            // it 3 hours and two items.
            EXPECT_DOUBLE_EQ(invoice->TotalHours(), 1.5);
            EXPECT_FALSE(source->HasInvoiceItems());
            EXPECT_TRUE(target->HasInvoiceItems());
            // A draft's copy still frees its activity.
            EXPECT_TRUE(invoice->Activities().RemoveActivity(invoice->Activities().InvoiceItem(0)));
            // Removing the item has to find the activity in its new project through the redirected
            // link, or the number would stay on it.
            EXPECT_TRUE(copy->InvoiceNumber().isEmpty());
        }
    }
}

// An activity that another computer is timing may be neither copied nor moved, while one running
// here may be both. The second half shows how the two differ for the local timer.
TEST_F(ProjectRoads, MoveAndCopyLeaveRunningActivitiesOfOtherComputersAlone)
{
    THourvaneProject* source = AddProject(QStringLiteral("Source"), 7);
    THourvaneProject* target = AddProject(QStringLiteral("Target"));
    THourvaneActivity* remote = AddActivity(source, Day(12, 8), 10);
    remote->SetdbID(71);
    // The list holds dbIDs, not local IDs, so the activity is recognised as running elsewhere by
    // the 71 it was given above.
    source->ActiveRemoteActivities().Add(71);
    THourvaneActivity* done = AddActivity(source, Day(12, 7), 30);
    done->SetdbID(72);
    // Copy: the remote one stays put, the other is copied without its number.
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*remote), KeyOf(*done)}, *target, true), 1);
    EXPECT_EQ(target->Activities().Count(), 1);
    EXPECT_FALSE(remote->Deleted());
    // A move skips it as well: the result is 0, and the original is not flagged deleted as a moved
    // cloud activity would be.
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*remote)}, *target, false), 0);
    EXPECT_FALSE(remote->Deleted());

    // Here: a copy takes the time so far and the timer runs on; a move ends it now.
    THourvaneProject* local = AddProject(QStringLiteral("Local"));
    // Starting the project creates the running activity, which the root then reports as its active
    // one.
    local->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    Clock.AdvanceSeconds(3600);
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*running)}, *target, true), 1);
    EXPECT_EQ(Root->ActiveActivity(), running);
    // Index 1, because the copy of the finished activity already sits at 0. The 3600 seconds are
    // 1/24 of a day, and the tolerance of 1e-6 days is just under a tenth of a second.
    EXPECT_NEAR(target->Activities().GetActivity(1)->Duration(), 1.0 / 24, 1e-6);
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*running)}, *target, false), 1);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    // The project has no cloud ID, so the moved activity leaves its list instead of staying there
    // flagged.
    EXPECT_EQ(local->Activities().Count(), 0);
    // The clock has not advanced since the copy was made, so the moved activity has the same hour.
    EXPECT_NEAR(target->Activities().GetActivity(2)->Duration(), 1.0 / 24, 1e-6);
}

// A move out of a local project hands the activities themselves over: they must come out
// whole, belong to the target, and look like the copies a cloud source gets.
TEST_F(ProjectRoads, MoveFromALocalProjectHandsTheActivitiesOverAsNewOnes)
{
    THourvaneProject* source = AddProject(QStringLiteral("Source"));
    THourvaneProject* target = AddProject(QStringLiteral("Target"));
    THourvaneActivity* kept = AddActivity(source, Day(5, 8), 15);
    THourvaneActivity* first = AddActivity(source, Day(5, 9), 45, QString(), 70);
    first->SetDescription(QStringLiteral("Review"));
    first->SetdbID(33); // from an older file: the copy is new to the cloud
    // Starts as unchanged, so that the msModified expected further down can only come from the
    // move.
    first->SetModifiedState(msUnchanged);
    THourvaneActivity* second = AddActivity(source, Day(6, 9), 30);
    THourvaneActivity* twin = AddActivity(source, Day(7, 9), 20);
    // The source now holds kept, first, second, twin. Second and twin share an ID, and the key of
    // second must take just the earlier one.
    twin->SetID(second->ID()); // a second activity of a moved id stays
    THourvaneActivity* gone = AddActivity(source, Day(8, 9), 20);
    gone->Delete(); // local: freed at once
    // Saved beforehand because the move hands over the objects themselves and gives them new IDs;
    // reading first->ID() afterwards would no longer show the old value.
    const int64_t firstID = first->ID(), secondID = second->ID();
    // Cleared so that the IsModified check after the move proves that receiving activities sets
    // it.
    target->SetIsModified(false);

    // Three keys, reversed and with one double, must still give two moves in the order of the
    // source list.
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*second), KeyOf(*first), KeyOf(*first)}, *target, false),
              2);
    ASSERT_EQ(target->Activities().Count(), 2);
    ASSERT_EQ(source->Activities().Count(), 2);
    EXPECT_EQ(source->Activities().GetActivity(0), kept);
    EXPECT_EQ(source->Activities().GetActivity(1), twin);
    THourvaneActivity* movedFirst = target->Activities().GetActivity(0); // source order
    THourvaneActivity* movedSecond = target->Activities().GetActivity(1);
    EXPECT_EQ(movedFirst->Description(), QStringLiteral("Review"));
    EXPECT_DOUBLE_EQ(movedFirst->Price(), 70);
    EXPECT_DOUBLE_EQ(movedFirst->StartTime(), Day(5, 9));
    EXPECT_NEAR(movedSecond->Duration(), 30.0 / 1440, 1e-9);
    for (THourvaneActivity* a : {movedFirst, movedSecond}) {
        EXPECT_EQ(a->Project(), target);
        // The 33 set above must be dropped: the target's cloud side, if it gets one, has never
        // seen this activity under that ID.
        EXPECT_EQ(a->dbID(), 0);
        EXPECT_EQ(a->Modified(), msModified);
        EXPECT_NE(a->ID(), firstID);
        EXPECT_NE(a->ID(), secondID);
    }
    EXPECT_NE(movedFirst->ID(), movedSecond->ID());
    EXPECT_TRUE(target->IsModified());
    // Moved again, now from the target: they are its own activities.
    THourvaneProject* third = AddProject(QStringLiteral("Third"));
    // Keys are taken afresh, since the first move changed the IDs. This fails if the target does
    // not fully own what it received.
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*movedFirst), KeyOf(*movedSecond)}, *third, false), 2);
    EXPECT_EQ(target->Activities().Count(), 0);
    EXPECT_EQ(third->Activities().Count(), 2);
}

// With the fourth argument true only open activities move, so the closed, invoiced one would
// disappear together with P. That loss is what the question is about, and answering no must leave
// both projects as they were.
TEST_F(ProjectRoads, MergeProjectsRoadAsksBeforeInvoicedActivitiesStayBehind)
{
    THourvaneProject* p = AddProject(QStringLiteral("P"));
    THourvaneProject* t = AddProject(QStringLiteral("T"));
    AddActivity(p, Day(4, 9), 60);
    THourvaneActivity* closed = AddActivity(p, Day(4, 11), 60);
    Close(closed);
    THourvaneInvoice* invoice = Root->Invoices().AddNew(QStringLiteral("D-1"));
    closed->SetInvoiceNumber(invoice->Number());
    Root->Invoices().UpdateInvoiceItems(invoice);
    // A successful merge frees P, so its serial is kept to look it up afterwards without touching
    // the pointer.
    const int64_t ps = p->Serial();

    QStringList asked;
    TMergeQuestions no;
    no.InvoicedActivitiesStay = [&asked](const QString& text) {
        asked << text;
        return false;
    };
    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, no), TMergeResult::Refused);
    // Comparing the whole list checks the wording, including the space at its end, and also that
    // the question came exactly once.
    EXPECT_EQ(asked, QStringList{QStringLiteral(
                         "Project \"P\" has invoiced activities. The activities will be removed "
                         "from these invoices. Continue? ")});
    EXPECT_EQ(p->Activities().Count(), 2);
    EXPECT_EQ(t->Activities().Count(), 0);

    // An active project is never merged.
    TMergeQuestions yes;
    // This handler agrees to everything, so the refusal that follows is due to the running timer
    // and not to the answer.
    yes.InvoicedActivitiesStay = [](const QString&) { return true; };
    p->SetActive(true);
    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, yes), TMergeResult::Refused);
    // The clock stands still between start and stop, and the count of 1 in T below shows that this
    // brings no extra activity into the merge.
    p->SetActive(false);

    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, yes), TMergeResult::Merged);
    EXPECT_EQ(Root->ProjectBySerial(ps), nullptr);
    // The open one moved; the closed one went with P and left its draft.
    EXPECT_EQ(t->Activities().Count(), 1);
    // The number is gone from the live data and the item from the draft, although nothing here
    // calls UpdateInvoiceItems after the merge.
    EXPECT_EQ(Carriers(QStringLiteral("D-1")), 0);
    EXPECT_EQ(invoice->Activities().Count(), 0);
}

// The invoice question runs its own event loop: a refill meanwhile may free either project.
TEST_F(ProjectRoads, MergeProjectsRoadRefusesWhenAProjectWentDuringTheQuestion)
{
    // Both projects are tried, since MergeProjects must look up source and target again by serial
    // after the question instead of using pointers it took before.
    for (const bool targetGoes : {true, false}) {
        SCOPED_TRACE(targetGoes ? "target goes" : "source goes");
        DestroyHourvane();
        Root = GetHourvane();
        THourvaneProject* p = AddProject(QStringLiteral("P"));
        THourvaneProject* t = AddProject(QStringLiteral("T"));
        AddActivity(p, Day(4, 9), 60);
        THourvaneActivity* closed = AddActivity(p, Day(4, 11), 60);
        Close(closed);
        closed->SetInvoiceNumber(Root->Invoices().AddNew(QStringLiteral("D-1"))->Number());
        const int64_t ps = p->Serial(), ts = t->Serial();
        TMergeQuestions yes;
        // Removes a project and then agrees, so Refused can only result from the missing project.
        yes.InvoicedActivitiesStay = [&](const QString&) {
            Root->Projects().RemoveProject(targetGoes ? t : p, false);
            return true;
        };
        EXPECT_EQ(MergeProjects(*Root, ps, ts, true, yes), TMergeResult::Refused);
        if (targetGoes) {
            // The source must be untouched: no activity was moved or freed, so closed is still
            // valid and keeps its number.
            ASSERT_EQ(Root->ProjectBySerial(ps), p);
            EXPECT_EQ(p->Activities().Count(), 2);
            EXPECT_EQ(closed->InvoiceNumber(), QStringLiteral("D-1"));
        } else {
            // Here p and closed are dangling, so only the target is looked at; it must not have
            // received anything.
            EXPECT_EQ(t->Activities().Count(), 0);
        }
    }
}

// The source of a cloud merge may be dropped only after the cloud has accepted the deletions. If
// the post fails, removing it would lose the record that its activities have to go.
TEST_F(ProjectRoads, MergeProjectsRoadKeepsACloudProjectWhosePostFailed)
{
    for (const bool postSucceeds : {false, true}) {
        SCOPED_TRACE(postSucceeds ? "post succeeds" : "post fails");
        DestroyHourvane();
        Root = GetHourvane();
        QStringList log;
        // Set after the root was built and before the merge asks for a post, so each pass gets a
        // service with its own outcome and log.
        SetHourvaneCloudFactory([&log, postSucceeds] {
            return std::make_unique<hvtest::TPostCloud>(postSucceeds, log);
        });
        THourvaneProject* p = AddProject(QStringLiteral("Cloud P"), 9);
        THourvaneProject* t = AddProject(QStringLiteral("T"), 10);
        for (int i = 0; i < 3; ++i) {
            THourvaneActivity* a = AddActivity(p, Day(5, 8 + i), 30);
            a->SetdbID(900 + i);
            // Activities and project start without pending changes, so whatever there is to post
            // was caused by the merge.
            a->SetModifiedState(msUnchanged);
        }
        p->SetIsModified(false);
        const int64_t ps = p->Serial();
        // False merges closed activities too, so none stay behind and no question handler is
        // needed.
        EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), false),
                  postSucceeds ? TMergeResult::Merged : TMergeResult::MergedProjectKept);
        // One entry means one post, for P alone. T is a cloud project as well, but the merge does
        // not post it.
        EXPECT_EQ(log, QStringList{QStringLiteral("Cloud P %1").arg(int(smPost))});
        // The activities reach T whether or not the post succeeds; the outcome decides only about
        // P.
        EXPECT_EQ(t->Activities().Count(), 3);
        if (postSucceeds) {
            EXPECT_EQ(Root->ProjectBySerial(ps), nullptr);
        } else {
            // Kept with its originals flagged deleted: the next synchronisation sends them,
            // and nothing counts twice meanwhile.
            ASSERT_NE(Root->ProjectBySerial(ps), nullptr);
            for (const THourvaneActivity* a : p->Activities())
                EXPECT_TRUE(a->Deleted());
            // The three half hours now count in T, so the flagged originals must add nothing to
            // P's total.
            EXPECT_DOUBLE_EQ(p->TotalTime(), 0);
        }
    }
}

// Sets up one activity for each reason to take or skip, then runs every scope over the same data.
// An end date means the day up to 23:59:59, not its midnight.
TEST_F(ProjectRoads, InvoiceScopeCollectsOnceWithinTheWholeEndDay)
{
    THourvaneProject* home = AddProject(QStringLiteral("Home"));
    home->SetClientNumber(QStringLiteral("C1"));
    THourvaneProject* sibling = AddProject(QStringLiteral("Sibling"));
    sibling->SetClientNumber(QStringLiteral("C1"));
    THourvaneProject* archived = AddProject(QStringLiteral("Archived"));
    archived->SetClientNumber(QStringLiteral("C1"));
    THourvaneProject* other = AddProject(QStringLiteral("Other client"));
    other->SetClientNumber(QStringLiteral("C2"));
    // A read-only cloud project is not invoiceable, so its activity must be missing even when all
    // projects are asked for.
    THourvaneProject* reader = AddProject(QStringLiteral("Read only"), 33);
    reader->SetCloudOptions(coReadOnly);

    // Straddles the start of 1 March: it begins before that date and ends after it, so only a
    // partial match takes it when the range starts there.
    THourvaneActivity* overnight =
        AddActivity(home, EncodeDate(2024, 3, 1) - 2.0 / 24, 240); // 29 Feb 22:00 to 02:00
    THourvaneActivity* march1 = AddActivity(home, Day(1, 9), 60);
    THourvaneActivity* lastDay = AddActivity(home, Day(31, 20), 60);  // 31 Mar 20:00-21:00
    THourvaneActivity* overEnd = AddActivity(home, Day(31, 23), 120); // into 1 April
    THourvaneActivity* closed = AddActivity(home, Day(2, 9), 60);
    Close(closed);
    THourvaneActivity* invoiced = AddActivity(home, Day(3, 9), 60);
    invoiced->SetInvoiceNumber(QStringLiteral("X-1"));
    THourvaneProject* cloudHome = AddProject(QStringLiteral("Cloud"), 44);
    cloudHome->SetClientNumber(QStringLiteral("C1"));
    cloudHome->SetCloudOptions(coOwner);
    THourvaneActivity* deleted = AddActivity(cloudHome, Day(4, 9), 60);
    deleted->SetdbID(4401);
    // A cloud project keeps a deleted activity in its list with a flag, so the pointer stays
    // usable for the selection further down.
    deleted->Delete();
    THourvaneActivity* remote = AddActivity(cloudHome, Day(4, 10), 60);
    remote->SetdbID(4402);
    cloudHome->ActiveRemoteActivities().Add(4402);
    THourvaneActivity* siblings = AddActivity(sibling, Day(5, 9), 60);
    AddActivity(archived, Day(5, 9), 60);
    archived->SetArchived(true);
    THourvaneActivity* others = AddActivity(other, Day(6, 9), 60);
    AddActivity(reader, Day(6, 9), 60);
    // Running here: never taken.
    Clock.SetNow(Day(12, 9));
    // The timer runs in a project of the same client, so the client scope would pick this activity
    // up if running ones were not skipped.
    sibling->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);

    struct TCase
    {
        const char* Name;
        TInvoiceScope Scope;
        std::optional<double> From;
        std::optional<double> To;
        bool Partial;
        std::vector<THourvaneActivity*> Expected;
    };
    // lastDay ends on 31 March at 21:00, after the midnight that m31 stands for, so a comparison
    // with bare m31 would drop it. overEnd starts at 23:00 and ends on 1 April at 01:00: out when
    // it must fit whole, in when partial.
    const double m1 = EncodeDate(2024, 3, 1), m31 = EncodeDate(2024, 3, 31);
    const TCase cases[] = {
        {"project, no dates",
         TInvoiceScope::ThisProject,
         {},
         {},
         false,
         {overnight, march1, lastDay, overEnd}},
        {"from 1 March", TInvoiceScope::ThisProject, m1, {}, false, {march1, lastDay, overEnd}},
        {"from 1 March, partial",
         TInvoiceScope::ThisProject,
         m1,
         {},
         true,
         {overnight, march1, lastDay, overEnd}},
        {"to 31 March: the whole day",
         TInvoiceScope::ThisProject,
         {},
         m31,
         false,
         {overnight, march1, lastDay}},
        {"to 31 March, partial",
         TInvoiceScope::ThisProject,
         {},
         m31,
         true,
         {overnight, march1, lastDay, overEnd}},
        {"the client: not archived, not deleted, not running",
         TInvoiceScope::ThisClient,
         {},
         {},
         false,
         {overnight, march1, lastDay, overEnd, siblings}},
        {"all projects: invoiceable ones",
         TInvoiceScope::AllProjects,
         m1,
         m31,
         false,
         {march1, lastDay, siblings, others}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THourvaneActivityList list;
        list.Add(closed); // what came in goes
        TInvoiceScopeOptions options;
        options.Scope = c.Scope;
        options.FromDay = c.From;
        options.ToDay = c.To;
        options.Partial = c.Partial;
        // The return value is the length of the finished list, not a number of additions to what
        // was in it.
        EXPECT_EQ(CollectInvoiceActivities(*Root, *home, options, list),
                  static_cast<int>(c.Expected.size()));
        std::vector<THourvaneActivity*> got(list.begin(), list.end());
        // Order counts: projects as the root lists them, and within each the order of its
        // activities.
        EXPECT_EQ(got, c.Expected);
    }
    // The selection stays as given, without what runs or is deleted, and without doubles.
    THourvaneActivityList selection;
    // Of six picks two remain: running, deleted and remote are dropped and march1 is taken once.
    // The closed one stays, because a selection is not filtered by status.
    for (THourvaneActivity* a : {march1, running, deleted, remote, march1, closed})
        selection.Add(a);
    TInvoiceScopeOptions selected;
    selected.Scope = TInvoiceScope::SelectedActivities;
    EXPECT_EQ(CollectInvoiceActivities(*Root, *home, selected, selection), 2);
    EXPECT_EQ(std::vector<THourvaneActivity*>(selection.begin(), selection.end()),
              (std::vector<THourvaneActivity*>{march1, closed}));
}

// The scope skips or takes whole stretches of a long list from what it remembers of them; after
// any change it must answer exactly as a look at every activity would. Lists of 63, 64, 65 and
// 130 activities, four a day from 1 January, lie on both sides of the stretch boundaries; the
// long one holds its days 16-31 first, then days 0-15, then day 32.
class InvoiceScopeBlocks : public ProjectRoads
{
protected:
    // The project pointers belong to the root and are valid until the next Build or until a case
    // frees the project. Spare and Node hold what a case prepares or takes out of a list.
    struct TModel
    {
        THourvaneProject* Short = nullptr; // 63, client C2
        THourvaneProject* Even = nullptr;  // 64, client C1
        THourvaneProject* Long = nullptr;  // 65, client C1
        THourvaneProject* Mixed = nullptr; // 130, cloud, client C1
        std::unique_ptr<THourvaneActivity> Spare;
        TTreeFilerNode Node;
        THourvaneActivity* At(THourvaneProject* p, int i) const { return p->Activities()[i]; }
    };
    static constexpr double D0 = 45292; // 1 January 2024
    // Start of the k-th quarter day, shifted by an hour to keep clear of midnight. Slot(70) is
    // 17.5 days after 1 January plus one hour, so 18 January 13:00.
    static double Slot(int k) { return D0 + k * 0.25 + 1.0 / 24; }

    void Build(TModel& m)
    {
        DestroyHourvane();
        Root = GetHourvane();
        // One case closes an activity by status name alone, which works only if the root knows
        // "Billed" as a closed status.
        Root->Statuses().Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);
        const auto fill = [this](THourvaneProject* p, int n, const QString& client, bool mixed) {
            p->SetClientNumber(client);
            for (int i = 0; i < n; ++i) {
                // In the mixed list positions 0-63 get slots 64-127 and positions 64-127 get slots
                // 0-63, while 128 and 129 keep theirs. Position 1 thus starts in slot 65, on day
                // 16.
                const int slot = !mixed || i >= 128 ? i : i < 64 ? i + 64 : i - 64;
                THourvaneActivity* a = AddActivity(p, Slot(slot), 30);
                a->SetdbID(p->dbID() ? 7000 + i : 0);
                // The three remainders spread closed, invoiced and deleted activities over the
                // lists. The cases depend on them: position 3 is closed only and 5 invoiced only,
                // so undoing that one state makes the activity eligible again.
                if (i % 7 == 3)
                    a->SetStatusFields(QStringLiteral("Billed"), ptsClosed);
                if (i % 11 == 5)
                    a->SetInvoiceNumber(QStringLiteral("INV-1"));
                // SetDeleted only flags, also in a local project, where Delete would free the
                // activity and shift the positions after it.
                if (i % 13 == 6)
                    a->SetDeleted(true);
            }
        };
        // Creation order gives the projects positions 0 to 3, which the case that reorders them
        // relies on.
        m.Short = AddProject(QStringLiteral("Short"));
        fill(m.Short, 63, QStringLiteral("C2"), false);
        m.Even = AddProject(QStringLiteral("Even"));
        fill(m.Even, 64, QStringLiteral("C1"), false);
        m.Long = AddProject(QStringLiteral("Long"));
        fill(m.Long, 65, QStringLiteral("C1"), false);
        m.Mixed = AddProject(QStringLiteral("Mixed"), 70);
        m.Mixed->SetCloudOptions(coOwner);
        fill(m.Mixed, 130, QStringLiteral("C1"), true);
    }

    // The scope as a plain look at every activity.
    std::vector<THourvaneActivity*> Reference(const TInvoiceScopeOptions& o,
                                              const THourvaneProject& home) const
    {
        std::vector<THourvaneActivity*> out;
        // The last second of the end day. Without an end date the value is meaningless, but then
        // the test that uses it is skipped.
        const double to = o.ToDay.value_or(0) + 1.0 - 1.0 / 86400.0;
        for (const THourvaneProject* p : Root->Projects()) {
            const bool listed = !p->Archived() && p->IsInvoiceable();
            // The condition says when to skip a project. For a single project being archived or
            // not invoiceable plays no part, and a home project without a client number matches no
            // project in the client scope.
            if (o.Scope == TInvoiceScope::ThisProject ? p != &home
                : o.Scope == TInvoiceScope::ThisClient
                    ? !listed || home.ClientNumber().isEmpty() ||
                          p->ClientNumber() != home.ClientNumber()
                    : !listed)
                continue;
            for (THourvaneActivity* a : p->Activities()) {
                const double start = a->StartTime(), end = a->StoredEndTime();
                if (a->Deleted() || a->StatusType() == ptsClosed || !a->InvoiceNumber().isEmpty() ||
                    a == Root->ActiveActivity() || a->ActiveState() == asRemote)
                    continue;
                // A start that is not a number makes these comparisons false, so such an activity
                // is not skipped for its start. The case that sets one expects the scope to agree.
                if (o.FromDay && (o.Partial ? end < *o.FromDay : start < *o.FromDay))
                    continue;
                if (o.ToDay && (o.Partial ? start > to : end > to))
                    continue;
                out.push_back(a);
            }
        }
        return out;
    }
};

TEST_F(InvoiceScopeBlocks, AnswersAsALookAtEveryActivityAfterEveryChange)
{
    // Days 16-31 are slots 64-127, exactly positions 0-63 of the mixed list. Days 10-20 are slots
    // 40-83, so they take the end of its second stretch and the beginning of its first.
    struct TOptions
    {
        TInvoiceScope Scope;
        std::optional<double> From;
        std::optional<double> To;
        bool Partial;
    };
    // Days 16-31 cover whole stretches; days 10-20 cut through them.
    const TOptions options[] = {{TInvoiceScope::AllProjects, {}, {}, false},
                                {TInvoiceScope::AllProjects, D0 + 16, D0 + 31, false},
                                {TInvoiceScope::AllProjects, D0 + 16, D0 + 31, true},
                                {TInvoiceScope::AllProjects, D0 + 10, D0 + 20, true},
                                {TInvoiceScope::ThisClient, D0 + 16, D0 + 31, false},
                                {TInvoiceScope::ThisProject, D0 + 16, D0 + 31, true}};
    using TStep = std::function<void(TModel&)>;
    struct TCase
    {
        const char* Name;
        TStep Before; // made before the first look
        TStep Change;
        bool Alters = true; // whether the plain look answers differently afterwards
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto moveKeys = [](THourvaneActivity* a, THourvaneActivity* b) {
        return std::vector<TActivityKey>{KeyOf(*a), KeyOf(*b)};
    };
    // An activity's values, as a node, with its start moved into days 16-31.
    const auto nodeOf = [](TModel& m, THourvaneActivity* a) {
        m.Spare = std::make_unique<THourvaneActivity>(a->Project());
        m.Spare->Assign(*a);
        // Set apart from the values, so that reading the node back can match the activity it was
        // made from.
        m.Spare->SetID(a->ID());
        m.Spare->SetStartTime(Slot(80));
        // 0.02 days are about 29 minutes, so the end also stays well within the dates.
        m.Spare->SetDuration(0.02);
        THourvaneActivityList one;
        one.Add(m.Spare.get());
        one.WriteToFiler(m.Node);
    };
    // Most cases pick an activity that is eligible at first, or make an ineligible one eligible.
    // Example: position 2 of the mixed list starts on day 16, and a duration of 30 days ends it on
    // day 46, so it drops out of the ranges that want it whole.
    const TCase cases[] = {
        {"start moved into the dates",
         {},
         [](TModel& m) { m.At(m.Short, 7)->SetStartTime(Slot(70)); }},
        {"end moved past them", {}, [](TModel& m) { m.At(m.Mixed, 1)->SetEndTime(D0 + 40); }},
        {"duration past them", {}, [](TModel& m) { m.At(m.Mixed, 2)->SetDuration(30); }},
        {"start not a number", {}, [nan](TModel& m) { m.At(m.Short, 8)->SetStartTime(nan); }},
        {"flagged deleted", {}, [](TModel& m) { m.At(m.Mixed, 4)->SetDeleted(true); }},
        {"deleted in a cloud project", {}, [](TModel& m) { m.At(m.Mixed, 8)->Delete(); }},
        {"closed by its status fields",
         {},
         [](TModel& m) { m.At(m.Mixed, 9)->SetStatusFields(QStringLiteral("Billed"), ptsClosed); }},
        {"closed by a status name",
         {},
         [](TModel& m) { m.At(m.Mixed, 12)->SetStatus(QStringLiteral("Billed")); }},
        {"closed by its status type",
         {},
         [](TModel& m) { m.At(m.Mixed, 15)->SetStatusType(ptsClosed); }},
        {"opened again", {}, [](TModel& m) { m.At(m.Mixed, 3)->SetStatusType(ptsOpen); }},
        {"invoice number set",
         {},
         [](TModel& m) { m.At(m.Mixed, 18)->SetInvoiceNumber(QStringLiteral("INV-2")); }},
        {"invoice number cleared", {}, [](TModel& m) { m.At(m.Mixed, 5)->SetInvoiceNumber({}); }},
        {"values of another", {}, [](TModel& m) { m.At(m.Short, 2)->Assign(*m.At(m.Mixed, 20)); }},
        {"read again from a node", [&](TModel& m) { nodeOf(m, m.At(m.Short, 9)); },
         [](TModel& m) { m.At(m.Short, 9)->ReadFromFiler(*m.Node.GetNodeByIndex(0)); }},
        {"merged from nodes", [&](TModel& m) { nodeOf(m, m.At(m.Short, 4)); },
         [](TModel& m) { m.Short->Activities().SyncFromFiler(m.Node); }},
        {"added", {}, [](TModel& m) { m.Short->Activities().Add(true); }},
        {"appended",
         [](TModel& m) {
             // Slot(90) is on day 22, so the appended activity falls within days 16-31.
             m.Spare = std::make_unique<THourvaneActivity>(m.Short);
             m.Spare->SetStartTime(Slot(90));
         },
         [](TModel& m) { m.Short->Activities().Append(std::move(m.Spare)); }},
        {"inserted",
         {},
         [](TModel& m) {
             m.Even->Activities().InsertActivity(QStringLiteral("x"), Slot(90), 0.02);
         }},
        {"extracted",
         {},
         [](TModel& m) { m.Spare = m.Mixed->Activities().Extract(m.At(m.Mixed, 1)); }},
        {"removed", {}, [](TModel& m) { m.Mixed->Activities().Remove(m.At(m.Mixed, 0)); }},
        {"deleted by position", {}, [](TModel& m) { m.Long->Activities().Delete(64); }},
        {"removed where",
         {},
         [](TModel& m) {
             m.Mixed->Activities().RemoveIf(
                 [](const THourvaneActivity& a) { return a.StartTime() > D0 + 20; });
         }},
        {"purged: positions shift, nothing taken changes",
         {},
         [](TModel& m) { m.Mixed->Activities().Purge(); },
         false},
        {"sorted", {}, [](TModel& m) { m.Mixed->Activities().Sort(); }},
        {"cleared", {}, [](TModel& m) { m.Even->Activities().Clear(); }},
        {"moved into another project",
         {},
         [&](TModel& m) {
             MoveActivities(*Root, moveKeys(m.At(m.Mixed, 1), m.At(m.Mixed, 2)), *m.Short, false);
         }},
        {"moved out of a local project",
         {},
         [&](TModel& m) {
             // Position 64 of the long list is its only entry from day 16 on, and it lies alone in
             // the second stretch.
             MoveActivities(*Root, moveKeys(m.At(m.Long, 64), m.At(m.Long, 1)), *m.Short, false);
         }},
        {"copied into another project",
         {},
         [&](TModel& m) {
             MoveActivities(*Root, moveKeys(m.At(m.Mixed, 1), m.At(m.Mixed, 2)), *m.Short, true);
         }},
        {"merged into another project",
         {},
         [this](TModel& m) {
             MergeProjects(*Root, m.Long->Serial(), m.Short->Serial(), false);
             // The merge frees the project, so the pointer is cleared rather than left dangling
             // for the second look.
             m.Long = nullptr;
         }},
        {"open ones merged",
         {},
         [this](TModel& m) {
             MergeProjects(*Root, m.Even->Serial(), m.Long->Serial(), true);
             m.Even = nullptr;
         }},
        {"projects in another order", {}, [this](TModel&) { Root->Projects().Move(3, 0); }},
        {"running here", {}, [this](TModel& m) { Root->SetActiveActivity(m.At(m.Mixed, 1)); }},
        {"timer started", [this](TModel&) { Clock.SetNow(Slot(70)); },
         [](TModel& m) { m.Mixed->SetActive(true); }, false},
        {"timer stopped",
         [this](TModel& m) {
             // The timer runs from slot 70 to slot 71, six hours on day 17. While running the
             // activity is left out; once stopped it joins the answer.
             Clock.SetNow(Slot(70));
             m.Short->SetActive(true);
             Clock.SetNow(Slot(71));
         },
         [](TModel& m) { m.Short->SetActive(false); }},
        {"running on another computer",
         {},
         [](TModel& m) { m.Mixed->ActiveRemoteActivities().Add(m.At(m.Mixed, 1)->dbID()); }},
        {"no longer running on another computer",
         [](TModel& m) { m.Mixed->ActiveRemoteActivities().Add(m.At(m.Mixed, 1)->dbID()); },
         [](TModel& m) { m.Mixed->ActiveRemoteActivities().Clear(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModel m;
        Build(m);
        // An empty step is a std::function without a target, and calling it would throw.
        if (c.Before)
            c.Before(m);
        const auto look = [&](std::vector<std::vector<THourvaneActivity*>>* plain) {
            for (size_t i = 0; i < std::size(options); ++i) {
                SCOPED_TRACE(i);
                TInvoiceScopeOptions o;
                o.Scope = options[i].Scope;
                o.FromDay = options[i].From;
                o.ToDay = options[i].To;
                o.Partial = options[i].Partial;
                THourvaneActivityList list;
                // Home is the mixed project for all options, so the client scope covers C1 and
                // leaves the short project out.
                CollectInvoiceActivities(*Root, *m.Mixed, o, list);
                const std::vector<THourvaneActivity*> expected = Reference(o, *m.Mixed);
                EXPECT_EQ(std::vector<THourvaneActivity*>(list.begin(), list.end()), expected);
                plain->push_back(expected);
            }
        };
        std::vector<std::vector<THourvaneActivity*>> before, after;
        // The first look is more than a baseline: it lets the scope remember its stretches, so the
        // second one shows whether the change made it forget what no longer holds.
        look(&before);
        c.Change(m);
        look(&after);
        // Guards the cases themselves: a change that left the plain answer as it was would prove
        // little, and the cases marked false must indeed leave it alone.
        EXPECT_EQ(before != after, c.Alters);
        m.Spare.reset();
        // One case makes an activity active without starting a timer, so it is taken off again
        // before the next Build destroys the root.
        Root->SetActiveActivity(nullptr);
    }
}

} // namespace
