#include "core/model/ProjectRoads.h"

#include "ModelTestSupport.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneStatus.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class ProjectRoads : public hvtest::TRootFixture
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Root->SetUserHash(0x8000ABCDu);
    }
    void TearDown() override
    {
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
        SetClock(nullptr);
    }
    double Day(int d, int hour = 0, int minute = 0) const
    {
        return EncodeDate(2024, 3, d) + EncodeTime(hour, minute, 0, 0);
    }
    // Live (not deleted) activities carrying the number, over all projects.
    int Carriers(const QString& number) const
    {
        int n = 0;
        for (const THourvaneProject* p : Root->Projects())
            for (const THourvaneActivity* a : p->Activities())
                n += !a->Deleted() && a->InvoiceNumber() == number ? 1 : 0;
        return n;
    }
    static void Close(THourvaneActivity* a)
    {
        a->SetStatusFields(QStringLiteral("Closed"), ptsClosed);
    }
};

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
        DestroyHourvane();
        Root = GetHourvane();
        THourvaneProject* source = AddProject(QStringLiteral("Source"), c.SourceID);
        THourvaneProject* target = AddProject(QStringLiteral("Target"));
        THourvaneActivity* billed = AddActivity(source, Day(4, 9), 90, QString(), 60);
        billed->SetdbID(c.SourceID ? 501 : 0);
        AddActivity(source, Day(4, 12), 30); // stays
        THourvaneInvoice* invoice = Root->Invoices().AddNew(QStringLiteral("INV-1"));
        billed->SetInvoiceNumber(invoice->Number());
        Root->Invoices().UpdateInvoiceItems(invoice);
        invoice->SetStatus(c.Status);
        ASSERT_EQ(invoice->Activities().Count(), 1);

        EXPECT_EQ(MoveActivities(*Root, {KeyOf(*billed)}, *target, false), 1);
        ASSERT_EQ(target->Activities().Count(), 1);
        THourvaneActivity* copy = target->Activities().GetActivity(0);
        EXPECT_EQ(copy->InvoiceNumber(), QStringLiteral("INV-1"));
        EXPECT_EQ(Carriers(QStringLiteral("INV-1")), 1);
        // The source left (local) or stays flagged deleted without the number (cloud).
        EXPECT_EQ(source->Activities().Count(), c.SourceID ? 2 : 1);
        // The invoice's copy names the moved activity.
        THourvaneInvoiceActivity* item = invoice->Activities().InvoiceItem(0);
        EXPECT_EQ(item->SourceID(), copy->ID());
        EXPECT_EQ(item->FindProject(), target);
        int missings = -1, errors = -1;
        invoice->Activities().CheckOriginalActivities(missings, errors);
        EXPECT_EQ(missings, 0);
        EXPECT_EQ(errors, 0);
        if (c.Status == isDraft) {
            // Rebuilt from the live data: the hours once.
            Root->Invoices().UpdateInvoiceItems(nullptr);
            EXPECT_EQ(invoice->Activities().Count(), 1);
            EXPECT_DOUBLE_EQ(invoice->TotalHours(), 1.5);
            EXPECT_FALSE(source->HasInvoiceItems());
            EXPECT_TRUE(target->HasInvoiceItems());
            // A draft's copy still frees its activity.
            EXPECT_TRUE(invoice->Activities().RemoveActivity(invoice->Activities().InvoiceItem(0)));
            EXPECT_TRUE(copy->InvoiceNumber().isEmpty());
        }
    }
}

TEST_F(ProjectRoads, MoveAndCopyLeaveRunningActivitiesOfOtherComputersAlone)
{
    THourvaneProject* source = AddProject(QStringLiteral("Source"), 7);
    THourvaneProject* target = AddProject(QStringLiteral("Target"));
    THourvaneActivity* remote = AddActivity(source, Day(12, 8), 10);
    remote->SetdbID(71);
    source->ActiveRemoteActivities().Add(71);
    THourvaneActivity* done = AddActivity(source, Day(12, 7), 30);
    done->SetdbID(72);
    // Copy: the remote one stays put, the other is copied without its number.
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*remote), KeyOf(*done)}, *target, true), 1);
    EXPECT_EQ(target->Activities().Count(), 1);
    EXPECT_FALSE(remote->Deleted());
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*remote)}, *target, false), 0);
    EXPECT_FALSE(remote->Deleted());

    // Here: a copy takes the time so far and the timer runs on; a move ends it now.
    THourvaneProject* local = AddProject(QStringLiteral("Local"));
    local->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    Clock.AdvanceSeconds(3600);
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*running)}, *target, true), 1);
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_NEAR(target->Activities().GetActivity(1)->Duration(), 1.0 / 24, 1e-6);
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*running)}, *target, false), 1);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(local->Activities().Count(), 0);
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
    first->SetModifiedState(msUnchanged);
    THourvaneActivity* second = AddActivity(source, Day(6, 9), 30);
    THourvaneActivity* twin = AddActivity(source, Day(7, 9), 20);
    twin->SetID(second->ID()); // a second activity of a moved id stays
    THourvaneActivity* gone = AddActivity(source, Day(8, 9), 20);
    gone->Delete(); // local: freed at once
    const int64_t firstID = first->ID(), secondID = second->ID();
    target->SetIsModified(false);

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
        EXPECT_EQ(a->dbID(), 0);
        EXPECT_EQ(a->Modified(), msModified);
        EXPECT_NE(a->ID(), firstID);
        EXPECT_NE(a->ID(), secondID);
    }
    EXPECT_NE(movedFirst->ID(), movedSecond->ID());
    EXPECT_TRUE(target->IsModified());
    // Moved again, now from the target: they are its own activities.
    THourvaneProject* third = AddProject(QStringLiteral("Third"));
    EXPECT_EQ(MoveActivities(*Root, {KeyOf(*movedFirst), KeyOf(*movedSecond)}, *third, false), 2);
    EXPECT_EQ(target->Activities().Count(), 0);
    EXPECT_EQ(third->Activities().Count(), 2);
}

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
    const int64_t ps = p->Serial();

    QStringList asked;
    TMergeQuestions no;
    no.InvoicedActivitiesStay = [&asked](const QString& text) {
        asked << text;
        return false;
    };
    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, no), TMergeResult::Refused);
    EXPECT_EQ(asked, QStringList{QStringLiteral(
                         "Project \"P\" has invoiced activities. The activities will be removed "
                         "from these invoices. Continue? ")});
    EXPECT_EQ(p->Activities().Count(), 2);
    EXPECT_EQ(t->Activities().Count(), 0);

    // An active project is never merged.
    TMergeQuestions yes;
    yes.InvoicedActivitiesStay = [](const QString&) { return true; };
    p->SetActive(true);
    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, yes), TMergeResult::Refused);
    p->SetActive(false);

    EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), true, yes), TMergeResult::Merged);
    EXPECT_EQ(Root->ProjectBySerial(ps), nullptr);
    // The open one moved; the closed one went with P and left its draft.
    EXPECT_EQ(t->Activities().Count(), 1);
    EXPECT_EQ(Carriers(QStringLiteral("D-1")), 0);
    EXPECT_EQ(invoice->Activities().Count(), 0);
}

// The invoice question runs its own event loop: a refill meanwhile may free either project.
TEST_F(ProjectRoads, MergeProjectsRoadRefusesWhenAProjectWentDuringTheQuestion)
{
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
        yes.InvoicedActivitiesStay = [&](const QString&) {
            Root->Projects().RemoveProject(targetGoes ? t : p, false);
            return true;
        };
        EXPECT_EQ(MergeProjects(*Root, ps, ts, true, yes), TMergeResult::Refused);
        if (targetGoes) {
            ASSERT_EQ(Root->ProjectBySerial(ps), p);
            EXPECT_EQ(p->Activities().Count(), 2);
            EXPECT_EQ(closed->InvoiceNumber(), QStringLiteral("D-1"));
        } else {
            EXPECT_EQ(t->Activities().Count(), 0);
        }
    }
}

TEST_F(ProjectRoads, MergeProjectsRoadKeepsACloudProjectWhosePostFailed)
{
    for (const bool postSucceeds : {false, true}) {
        SCOPED_TRACE(postSucceeds ? "post succeeds" : "post fails");
        DestroyHourvane();
        Root = GetHourvane();
        QStringList log;
        SetHourvaneCloudFactory([&log, postSucceeds] {
            return std::make_unique<hvtest::TPostCloud>(postSucceeds, log);
        });
        THourvaneProject* p = AddProject(QStringLiteral("Cloud P"), 9);
        THourvaneProject* t = AddProject(QStringLiteral("T"), 10);
        for (int i = 0; i < 3; ++i) {
            THourvaneActivity* a = AddActivity(p, Day(5, 8 + i), 30);
            a->SetdbID(900 + i);
            a->SetModifiedState(msUnchanged);
        }
        p->SetIsModified(false);
        const int64_t ps = p->Serial();
        EXPECT_EQ(MergeProjects(*Root, ps, t->Serial(), false),
                  postSucceeds ? TMergeResult::Merged : TMergeResult::MergedProjectKept);
        EXPECT_EQ(log, QStringList{QStringLiteral("Cloud P %1").arg(int(smPost))});
        EXPECT_EQ(t->Activities().Count(), 3);
        if (postSucceeds) {
            EXPECT_EQ(Root->ProjectBySerial(ps), nullptr);
        } else {
            // Kept with its originals flagged deleted: the next synchronisation sends them,
            // and nothing counts twice meanwhile.
            ASSERT_NE(Root->ProjectBySerial(ps), nullptr);
            for (const THourvaneActivity* a : p->Activities())
                EXPECT_TRUE(a->Deleted());
            EXPECT_DOUBLE_EQ(p->TotalTime(), 0);
        }
    }
}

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
    THourvaneProject* reader = AddProject(QStringLiteral("Read only"), 33);
    reader->SetCloudOptions(coReadOnly);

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
        EXPECT_EQ(CollectInvoiceActivities(*Root, *home, options, list),
                  static_cast<int>(c.Expected.size()));
        std::vector<THourvaneActivity*> got(list.begin(), list.end());
        EXPECT_EQ(got, c.Expected);
    }
    // The selection stays as given, without what runs or is deleted, and without doubles.
    THourvaneActivityList selection;
    for (THourvaneActivity* a : {march1, running, deleted, remote, march1, closed})
        selection.Add(a);
    TInvoiceScopeOptions selected;
    selected.Scope = TInvoiceScope::SelectedActivities;
    EXPECT_EQ(CollectInvoiceActivities(*Root, *home, selected, selection), 2);
    EXPECT_EQ(std::vector<THourvaneActivity*>(selection.begin(), selection.end()),
              (std::vector<THourvaneActivity*>{march1, closed}));
}

} // namespace
