/*
 * Drives cloud synchronisation inside the test process, sending queued work items and direct
 * service calls over HTTPS to a fake cloud, then checking both the local model and the store.
 * SetUp starts the service, points the site address at it, builds a new model and registers an
 * owner for the results. Run queues an item and waits for its completion, while Until serves the
 * main thread so a test can alter the model with a request still out. Faults are armed through
 * Control before the request they should hit. Model, clock and site settings are global, so
 * TearDown must reset them.
 */
#include "cloud/HourvaneCloudWork.h"
#include "cloud/HourvaneCloud.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Bob's activity 500 in project 5 is why a full round leaves Alpha with one activity more than the
// test added. Ann signs in normally; the "old" account needs its hash replaced once, and the
// "stuck" account is still refused after that. Bob's times are 07:53:20 to 08:23:20 UTC on 12
// March 2024, the day the fake clock shows.
const char* const kWorkSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 1, "status": 0,
     "userID": 7, "statusEx": 0},
    {"email": "old@example.org", "password": "pw-old", "oldForm": true, "name": "Old"},
    {"email": "stuck@example.org", "password": "pw-stuck", "oldForm": true, "stuckOld": true,
     "name": "Stuck"}
  ],
  "projects": [{"id": 5, "name": "Alpha", "color": 255}, {"id": 6, "name": "Beta"}],
  "members": {"5": [{"email": "ann@example.org", "options": 1},
                    {"email": "old@example.org", "options": 1},
                    {"email": "stuck@example.org", "options": 1}],
              "6": [{"email": "ann@example.org", "options": 2}]},
  "tasks": {"0": [{"id": 9, "name": "Design", "price": 80}]},
  "activities": {"5": [{"id": 500, "uid": 9000, "username": "Bob", "project": 5,
                        "starttime": 1710230000, "endtime": 1710231800,
                        "description": "Bob's work", "deleted": false, "active": false}]},
  "messages": [{"kind": 1, "id": 1, "time": 1710230000, "text": "Welcome"}]
})";

// hv_fake_cloud over HTTPS with its synchronising store, the REST worker, a root signed in
// as Ann and an owner registered for the results.
class CloudSyncWork : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString seed = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seed, kWorkSeed);
        QString error;
        const QString base = hvtest::StartFakeCloud(fProcess, seed, error);
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        fBase = base;
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();

        // Drops the model an earlier test may have left, so GetHourvane below returns a new root
        // created with the fake clock already in place.
        DestroyHourvane();
        SetClock(&fClock);
        Root = GetHourvane();
        SignIn(QStringLiteral("ann@example.org"), QStringLiteral("pw-ann"));
        CloudAccountName().clear();
        // With no full round on record, the first round becomes a full one even when only changes
        // are asked for.
        LastFullSyncTime() = 0;
        RegisterCloudClient(&fOwner);
    }
    void TearDown() override
    {
        // First of all, so that a completion still under way no longer finds its owner. The REST
        // scope then ends before the model is destroyed.
        UnregisterCloudClient(&fOwner);
        fRestUnit.reset();
        DestroyHourvane();
        // The fake clock is a member of the fixture, so the global pointer must not outlive it.
        SetClock(nullptr);
        hvtest::StopFakeCloud(fProcess);
        // Replaces the test address set in SetUp with the stored site settings.
        LoadCloudSiteSettings();
        CloudAccountName().clear();
    }

    void SignIn(const QString& email, const QString& password)
    {
        Root->SetCloudEmail(email);
        Root->SetCloudPassword(password);
    }

    // Queues an item and waits for its completion; false when none came.
    bool Run(std::vector<THourvaneProject*> projects, THourvaneSyncMode mode,
             QObject* owner = nullptr, int timeOutMs = 15000)
    {
        TMervoSignal done;
        // Restarted for each call, so it counts the completions of this item alone. An empty
        // project list takes in the projects of the model, and without an owner the registered
        // fOwner is used.
        fDone = 0;
        THourvaneCloudSynchronize::Create(projects, mode, owner ? owner : &fOwner,
                                          [&](THourvaneCloudSynchronize* item) {
                                              ++fDone;
                                              fResponse = item->fResponse;
                                              // Runs before the signal is set, so whatever the
                                              // hook does, even a nested service call, is over
                                              // when Run returns.
                                              if (fOnDone)
                                                  fOnDone(item);
                                              done.Set();
                                          });
        return WorkerThreads().WaitForSignal(done, timeOutMs);
    }
    // Serves the main-thread steps until the condition holds.
    bool Until(const std::function<bool()>& condition, int timeOutMs = 10000)
    {
        // Counts only the sleeps, so the default limit of 10000 means 1000 passes and can last
        // longer when queued steps take time. The queue is served before the condition is tested,
        // since the conditions wait for what those steps do.
        for (int waited = 0; waited < timeOutMs; waited += 10) {
            WorkerThreads().ProcessMainThreadQueue();
            if (condition())
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Talks to the control address of the fake cloud, beside the calls under test: "fault" arms a
    // fault, "log" lists the requests and "dump" returns the store.
    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The methods the service was asked for since the last look.
    QStringList Methods()
    {
        // A caller that wants only the requests of its own round calls this once beforehand and
        // drops the result.
        QStringList methods;
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i)
            methods << log->Item(i).ReadString(QStringLiteral("query"));
        return methods;
    }

    // The id is the one the cloud knows the project by, so it has to match the seed: 5 for Alpha,
    // 6 for Beta.
    THourvaneProject* AddProject(const QString& name, int32_t dbID)
    {
        THourvaneProject* p = Root->Projects().Add();
        p->SetUniqueName(name);
        p->SetdbID(dbID);
        return p;
    }
    THourvaneActivity* AddActivity(THourvaneProject* p, const QString& description)
    {
        THourvaneActivity* a = p->Activities().Add(true);
        // Times count in days, so 0.1 before the clock's 09:00 is 06:36.
        a->SetStartTime(fClock.Now() - 0.1);
        a->SetDuration(0.05);
        a->SetDescription(description);
        // Marks the activity for upload; tests that edit it later call this again after the
        // change.
        a->SetModified();
        return a;
    }

    QTemporaryDir fDir;
    QProcess fProcess;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    TFakeClock fClock{EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0)};
    THourvane* Root = nullptr;
    QObject fOwner;
    int fDone = 0;
    int32_t fResponse = 0;
    // Stays set across several calls of Run, so one hook can watch each round of a test.
    std::function<void(THourvaneCloudSynchronize*)> fOnDone;
};

TEST_F(CloudSyncWork, TheFirstRoundIsFullAndTheNextChangesNothingTwice)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneActivity* mine = AddActivity(alpha, QStringLiteral("mine"));
    // Starts as the mode asked for, so the smFull expected below can come only from the item
    // itself.
    THourvaneSyncMode sent = smChanges;
    fOnDone = [&](THourvaneCloudSynchronize* item) { sent = item->Mode(); };
    ASSERT_TRUE(Run({}, smChanges));
    EXPECT_EQ(fResponse, 0);
    EXPECT_EQ(sent, smFull);
    EXPECT_EQ(CloudAccountName(), QStringLiteral("Ann"));
    EXPECT_EQ(Root->CloudUserID(), 7);
    ASSERT_EQ(Root->Tasks().Count(), 1);
    EXPECT_EQ(Root->Tasks()[0]->Name(), QStringLiteral("Design"));
    ASSERT_EQ(Root->CloudMessages().Count(), 1);
    EXPECT_EQ(Root->CloudMessages()[0]->Text, QStringLiteral("Welcome"));
    // The test's own activity and Bob's from the seed.
    ASSERT_EQ(alpha->Activities().Count(), 2);
    EXPECT_GT(mine->dbID(), 0);
    EXPECT_EQ(mine->Modified(), msUnchanged);
    EXPECT_EQ(mine->Description(), QStringLiteral("mine"));
    EXPECT_TRUE(Root->CloudPerformance().contains(QStringLiteral(" - records: ")));

    // An edit goes out by its cloud id; a second round changes nothing and adds nothing.
    mine->SetDescription(QStringLiteral("edited"));
    mine->SetModified();
    ASSERT_TRUE(Run({}, smChanges));
    EXPECT_EQ(sent, smChanges);
    // This time the project is named instead of passing an empty list; the count must stay at 2
    // either way.
    ASSERT_TRUE(Run({alpha}, smChanges));
    EXPECT_EQ(alpha->Activities().Count(), 2);
    const auto store = Control("dump");
    const TJSON& records = store->Value(QStringLiteral("activities")).Value(QStringLiteral("5"));
    // Bob's seeded record comes first and the uploaded one second, hence Item(1) below.
    ASSERT_EQ(records.Count(), 2);
    EXPECT_EQ(records.Item(1).ReadString(QStringLiteral("description")), QStringLiteral("edited"));
    // The record carries the name of the signed-in account, as nothing in the test set a user on
    // the activity.
    EXPECT_EQ(records.Item(1).ReadString(QStringLiteral("username")), QStringLiteral("Ann"));
}

TEST_F(CloudSyncWork, AnOlderHashIsReplacedOnceAndASecondRefusalReachesTheOwner)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    SignIn(QStringLiteral("old@example.org"), QStringLiteral("pw-old"));
    AddActivity(alpha, QStringLiteral("old form"));
    (void)Methods();
    // One call of Run covers three requests: the refused one, the hash update and the repeat that
    // succeeds.
    ASSERT_TRUE(Run({alpha}, smFull));
    EXPECT_EQ(fResponse, 0);
    EXPECT_EQ(Methods(), QStringList({"Retrieve&gz", "updateHash", "Retrieve&gz"}));
    EXPECT_EQ(alpha->Activities()[0]->Modified(), msUnchanged);

    Root->Projects().Clear();
    // Clear has freed the earlier project, so the pointer must be taken anew before it is used.
    alpha = AddProject(QStringLiteral("Alpha"), 5);
    SignIn(QStringLiteral("stuck@example.org"), QStringLiteral("pw-stuck"));
    THourvaneActivity* waiting = AddActivity(alpha, QStringLiteral("stuck"));
    ASSERT_TRUE(Run({alpha}, smFull));
    EXPECT_EQ(fResponse, -109);
    // The same three requests as for the other account and no fourth: after a second refusal the
    // code goes to the owner instead of starting another update.
    EXPECT_EQ(Methods(), QStringList({"Retrieve&gz", "updateHash", "Retrieve&gz"}));
    // The refused upload stays pending without a cloud id, so nothing is taken as delivered.
    EXPECT_EQ(waiting->Modified(), msPending);
    EXPECT_EQ(waiting->dbID(), 0);
}

TEST_F(CloudSyncWork, AnOwnerGoneBeforeTheReplyGetsNothingAndTheModelKeepsItsState)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneActivity* mine = AddActivity(alpha, QStringLiteral("mine"));
    // The two ways an owner can go: unregistered while the object still lives, and destroyed
    // without being unregistered.
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "unregistered");
        auto owner = std::make_unique<QObject>();
        RegisterCloudClient(owner.get());
        // Holding the reply back for 600 ms leaves time to remove the owner before the answer
        // comes in. The fault is armed anew in each pass.
        ASSERT_EQ(
            Control("fault", R"({"fault": "delay", "ms": 600, "method": "Retrieve"})")->AsInteger(),
            0);
        int done = 0;
        THourvaneCloudSynchronize::Create({alpha}, smFull, owner.get(),
                                          [&](THourvaneCloudSynchronize*) { ++done; });
        ASSERT_TRUE(Until([&] { return mine->Modified() == msPending; }));
        if (freed)
            owner.reset();
        else
            UnregisterCloudClient(owner.get());
        ASSERT_TRUE(Until([&] {
            return THourvaneCloudService::ThreadQueueCount() == 0 && RestThreadState() == 1;
        }));
        // One more turn of the queue gives a completion posted at the last moment its chance to
        // run before the count is checked.
        WorkerThreads().ProcessMainThreadQueue();
        EXPECT_EQ(done, 0);
        // Still 1: Bob's activity from the reply was not added, so the reply was dropped as a
        // whole and not just the callback.
        EXPECT_EQ(alpha->Activities().Count(), 1);
        EXPECT_EQ(mine->dbID(), 0);
        EXPECT_EQ(mine->Modified(), msPending); // goes out again with the next round
    }
}

// The user edits on while the request is under way: projects and activities freed meanwhile
// are skipped, never touched (ASan watches).
TEST_F(CloudSyncWork, ProjectsAndActivitiesFreedDuringTheRound)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneProject* beta = AddProject(QStringLiteral("Beta"), 6);
    THourvaneActivity* doomed = AddActivity(alpha, QStringLiteral("doomed"));
    THourvaneActivity* kept = AddActivity(alpha, QStringLiteral("kept"));
    AddActivity(beta, QStringLiteral("in beta"));
    ASSERT_EQ(
        Control("fault", R"({"fault": "delay", "ms": 600, "method": "Retrieve"})")->AsInteger(), 0);
    TMervoSignal done;
    THourvaneCloudSynchronize::Create({}, smFull, &fOwner, [&](THourvaneCloudSynchronize* item) {
        fResponse = item->fResponse;
        done.Set();
    });
    // The pending state shows that the activity has gone into the request. Only then is it
    // removed, so the reply refers to objects that no longer exist.
    ASSERT_TRUE(Until([&] { return doomed->Modified() == msPending; }));
    alpha->Activities().Remove(doomed);
    Root->Projects().RemoveProject(beta, false);
    ASSERT_TRUE(WorkerThreads().WaitForSignal(done, 15000));
    EXPECT_EQ(fResponse, 0);
    // The reply must not bring back the project removed during the round.
    EXPECT_EQ(Root->Projects().Count(), 1);
    // The cloud got the freed activity; the full reply brings it back as the cloud's.
    ASSERT_EQ(alpha->Activities().Count(), 3);
    EXPECT_EQ(kept->Modified(), msUnchanged);
    EXPECT_GT(kept->dbID(), 0);
}

TEST_F(CloudSyncWork, ASynchronousCallInsideTheCompletion)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    AddActivity(alpha, QStringLiteral("mine"));
    // Starts at 1 so that the 0 expected below proves the nested call ran and succeeded.
    int32_t nested = 1;
    // The blocking call is made while the completion of another item is still running, so it must
    // get its own answer without waiting for that completion to end.
    fOnDone = [&](THourvaneCloudSynchronize*) {
        THourvaneCloudService service;
        nested = service.SetProjectName(5, QStringLiteral("Renamed"));
    };
    ASSERT_TRUE(Run({alpha}, smFull));
    EXPECT_EQ(fResponse, 0);
    EXPECT_EQ(nested, 0);
    const auto store = Control("dump");
    EXPECT_EQ(store->Value(QStringLiteral("projects")).Item(0).ReadString(QStringLiteral("name")),
              QStringLiteral("Renamed"));
}

TEST_F(CloudSyncWork, TheSynchronousCallWalksTheSameRoad)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneProject* beta = AddProject(QStringLiteral("Beta"), 6);
    THourvaneActivity* mine = AddActivity(alpha, QStringLiteral("mine"));
    // Called directly, with no owner and no completion: the result is the return value and the
    // model is already updated when the call returns.
    THourvaneCloudService service;
    EXPECT_EQ(service.Synchronize({alpha, beta}, smFull), 0);
    EXPECT_GT(mine->dbID(), 0);
    EXPECT_EQ(alpha->Activities().Count(), 2);
    // Beta had nothing to send and the seed has nothing for it.
    EXPECT_EQ(beta->LastSyncInfo(), QStringLiteral("No changes"));
    // Swapped ids by position: nothing changes, the reply is refused.
    mine->SetDescription(QStringLiteral("again"));
    mine->SetModified();
    ASSERT_EQ(Control("fault", R"({"fault": "swap", "method": "Retrieve"})")->AsInteger(), 0);
    // A reply whose projects do not match those asked for gives -1, the same code as the
    // unreadable reply further down.
    EXPECT_EQ(service.Synchronize({alpha, beta}, smChanges), -1);
    // The refused round leaves the edit waiting, so a later one can send it again.
    EXPECT_EQ(mine->Modified(), msPending);
    EXPECT_EQ(alpha->Name(), QStringLiteral("Alpha"));
    // A garbage reply (after the service applied the post) is a failure; the next round
    // delivers without a duplicate.
    ASSERT_EQ(Control("fault", R"({"fault": "raw", "bytes": "<<garbage", "method": "Retrieve"})")
                  ->AsInteger(),
              0);
    EXPECT_EQ(service.Synchronize({alpha}, smChanges), -1);
    // Sends the same edit once more. The activity has had its cloud id since the first round, so
    // the repeat lands on the same record and the count stays at 2.
    EXPECT_EQ(service.Synchronize({alpha}, smChanges), 0);
    EXPECT_EQ(mine->Modified(), msUnchanged);
    EXPECT_EQ(alpha->Activities().Count(), 2);
}

} // namespace

namespace {

TEST_F(CloudSyncWork, TheCatalogueOfProjectsAndUsers)
{
    TMervoSignal done;
    // Receives the list from the item by ExtractProjects, so it can still be read after the
    // completion has returned.
    std::unique_ptr<THourvaneProjectInfoList> projects;
    int32_t response = 1;
    THourvaneCloudListProjectsAndUsers::Create(&fOwner,
                                               [&](THourvaneCloudListProjectsAndUsers* item) {
                                                   response = item->fResponse;
                                                   projects = item->ExtractProjects();
                                                   done.Set();
                                               });
    ASSERT_TRUE(WorkerThreads().WaitForSignal(done, 15000));
    EXPECT_EQ(response, 0);
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->Count(), 2);
    EXPECT_EQ((*projects)[0]->Name, QStringLiteral("Alpha"));
    EXPECT_EQ((*projects)[0]->dbID, 5);
    EXPECT_EQ((*projects)[0]->Color, 255u);
    // IndexOfID gives the position in the list, not the id: project 6 stands second, at index 1.
    EXPECT_EQ(projects->IndexOfID(6), 1);

    // A refused account reaches the owner as the service's code.
    SignIn(QStringLiteral("ann@example.org"), QStringLiteral("wrong"));
    // A signal of its own, because the first one has already been set.
    TMervoSignal refused;
    THourvaneCloudListProjectsAndUsers::Create(&fOwner,
                                               [&](THourvaneCloudListProjectsAndUsers* item) {
                                                   response = item->fResponse;
                                                   refused.Set();
                                               });
    ASSERT_TRUE(WorkerThreads().WaitForSignal(refused, 15000));
    // The service's own code for the wrong password arrives unchanged, not folded into the general
    // -1.
    EXPECT_EQ(response, -102);
}

} // namespace
