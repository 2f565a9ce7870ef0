/*
 * Takes local projects to a fake cloud server running as its own process and checks what comes
 * back, then merges such projects into a local one. SetUp starts the server, points the
 * process-wide site settings at it and builds a fresh root under a fake clock; TearDown takes
 * these down again. The tests fill a project with activities, hand it to TakeProjectToCloud with a
 * cloud id and look at the ids and contents afterwards. The merge test also reads the server's own
 * store and makes one request fail.
 */
#include "cloud/HourvaneCloud.h"
#include "cloud/JSON.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectRoads.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The account must match the email and password that SetUp gives the root, and the project ids 6,
// 7 and 8 are the ones the merge test's rows use.
const char* const kRoadSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 1, "status": 0,
     "userID": 7, "statusEx": 0}
  ],
  "projects": [{"id": 6, "name": "Beta"}, {"id": 7, "name": "Gamma"}, {"id": 8, "name": "Delta"}],
  "members": {"6": [{"email": "ann@example.org", "options": 1}],
              "7": [{"email": "ann@example.org", "options": 1}],
              "8": [{"email": "ann@example.org", "options": 1}]}
})";

// An offline copy (or a project of an older file) made a cloud project against hv_fake_cloud:
// its history must come back whole, each activity with a cloud id.
class MakeCloudRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString seed = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seed, kRoadSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fProcess, seed, error);
        // The URL is known only once the server runs. When this fails, the test body is skipped
        // but TearDown still runs.
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        // The old root goes first and the clock is set next, so the root fetched below starts
        // under the fake time.
        DestroyHourvane();
        SetClock(&fClock);
        Root = GetHourvane();
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        // The account name and the last sync time outlive a single test, so they are reset here.
        CloudAccountName().clear();
        LastFullSyncTime() = 0;
        SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
    }
    void TearDown() override
    {
        SetHourvaneCloudFactory(nullptr);
        fRestUnit.reset();
        DestroyHourvane();
        // The clock is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        SetClock(nullptr);
        hvtest::StopFakeCloud(fProcess);
        LoadCloudSiteSettings();
        CloudAccountName().clear();
    }

    QTemporaryDir fDir;
    QProcess fProcess;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    TFakeClock fClock{EncodeDate(2024, 3, 12) + EncodeTime(15, 0, 0, 0)};
    // Not owned: valid from GetHourvane in SetUp until DestroyHourvane in TearDown.
    THourvane* Root = nullptr;
};

TEST_F(MakeCloudRoad, AnOfflineCopyComesBackWholeWithCloudIds)
{
    THourvaneProject* p = Root->Projects().Add();
    p->SetUniqueName(QStringLiteral("Offline copy"));
    for (int i = 0; i < 49; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        // Starts lie 0.2 days, or 4 h 48 min, apart and each lasts an hour, so none overlap. The
        // last, 9.6 days on, falls on 10 March, before the clock's 12 March.
        a->SetStartTime(EncodeDate(2024, 3, 1) + i * 0.2);
        a->SetDuration(1.0 / 24);
        a->SetDescription(QStringLiteral("work %1").arg(i));
        if (i == 7)
            a->SetInvoiceNumber(QStringLiteral("INV-1"));
    }
    // The clock goes back half an hour for the start and then forward again, so the active project
    // has been running since 14:30 when the clock shows 15:00.
    fClock.AdvanceSeconds(-1800);
    p->SetActive(true);
    fClock.AdvanceSeconds(1800);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    // As an offline copy leaves them: nothing waiting for an upload.
    for (THourvaneActivity* a : p->Activities())
        a->SetModifiedState(msUnchanged);
    p->SetIsModified(false);
    // The 49 activities added above and the one that SetActive started.
    ASSERT_EQ(p->Activities().Count(), 50);

    THourvaneCloudService service;
    int32_t id = 0;
    // The project is created on the server first, because TakeProjectToCloud needs its id. A
    // result of 0 means success.
    ASSERT_EQ(service.AddProject(p->Name(), 255, nullptr, id), 0);
    ASSERT_GT(id, 0);
    TakeProjectToCloud(*p, id);

    EXPECT_EQ(p->dbID(), id);
    ASSERT_EQ(p->Activities().Count(), 50);
    // A set drops duplicates, so 50 entries at the end mean that no two activities share a cloud
    // id.
    QSet<int32_t> ids;
    int invoiced = 0;
    for (const THourvaneActivity* a : p->Activities()) {
        EXPECT_GT(a->dbID(), 0) << a->Description().toStdString();
        ids.insert(a->dbID());
        invoiced += a->InvoiceNumber() == QStringLiteral("INV-1") ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 50);
    // The invoice number was given to one activity and must be found on exactly one afterwards,
    // neither lost nor doubled.
    EXPECT_EQ(invoiced, 1);
    // The timer runs on, on the same activity.
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_EQ(running->Project(), p);
}

// A cloud project merged into a local one: its moved originals go up as deleted, and the
// project leaves once the service has them. The answer to the post decides, not the project's
// modified flag, which a synchronisation that went through leaves set.
TEST_F(MakeCloudRoad, AMergedCloudProjectLeavesOnceItsPostWentThrough)
{
    // Counts the activities the server holds as deleted for a project. The dump files them under
    // the project id as text; a project without records counts as 0. The dump stays alive in store
    // while records points into it.
    const auto tombstones = [this](int32_t projectID) {
        const auto store = hvtest::FakeCloudControl(fBase, "dump");
        const TJSON* records =
            store->Value(QStringLiteral("activities")).Find(QString::number(projectID));
        int deleted = 0;
        for (int i = 0; records && i < records->Count(); ++i)
            deleted += records->Item(i).ReadBoolean(QStringLiteral("deleted"), false) ? 1 : 0;
        return deleted;
    };
    THourvaneProject* target = Root->Projects().Add();
    target->SetUniqueName(QStringLiteral("Local target"));
    // Projects are looked up by serial after a merge, since a merge may remove them and leave a
    // pointer dangling.
    const int64_t targetSerial = target->Serial();
    // PostFails arms a server fault, RemoveAnyway is the answer to the question, and Asked is how
    // often the question must come up. Tombstones of -1 means that the server's store isn't
    // checked for that row.
    const struct
    {
        const char* Name;
        int32_t ProjectID;
        bool PostFails;
        bool RemoveAnyway;
        TMergeResult Result;
        int Asked;
        int Tombstones;
    } rows[] = {
        {"post goes through", 6, false, false, TMergeResult::Merged, 0, 3},
        {"post fails, kept", 7, true, false, TMergeResult::MergedProjectKept, 1, -1},
        {"post fails, removed anyway", 8, true, true, TMergeResult::Merged, 1, -1},
    };
    // The rows share one target, which grows by three activities each time: 0, 3, then 6 before
    // the merge.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THourvaneProject* source = Root->Projects().Add();
        source->SetUniqueName(QString::fromLatin1(row.Name));
        for (int i = 0; i < 3; ++i) {
            THourvaneActivity* a = source->Activities().Add(true);
            a->SetStartTime(EncodeDate(2024, 3, 4 + i) + EncodeTime(9, 0, 0, 0));
            a->SetDuration(1.0 / 24);
            a->SetDescription(QStringLiteral("%1 %2").arg(row.ProjectID).arg(i));
        }
        // Synchronised: every activity in the cloud, nothing waiting.
        TakeProjectToCloud(*source, row.ProjectID);
        ASSERT_EQ(source->Activities().Count(), 3);
        for (const THourvaneActivity* a : source->Activities()) {
            ASSERT_GT(a->dbID(), 0);
        }
        // Nothing may be waiting yet, so that unsent work found after the merge can only stem from
        // the merge.
        ASSERT_FALSE(source->HoldsUnsentWork());
        const int64_t sourceSerial = source->Serial();
        const int before = Root->ProjectBySerial(targetSerial)->Activities().Count();
        // Armed after TakeProjectToCloud, or that synchronisation would run into the fault instead
        // of the merge.
        if (row.PostFails) {
            hvtest::FakeCloudControl(
                fBase, "fault",
                R"({"fault": "html", "ms": 503, "count": 1, "method": "Retrieve",
                    "bytes": "<html><body>503 Service Unavailable</body></html>"})");
        }
        int asked = 0;
        TMergeQuestions questions;
        // Counts the calls as well as answering, so a question asked needlessly fails the row too.
        questions.RemoveWithUnsentChanges = [&](const THourvaneProject&) {
            ++asked;
            return row.RemoveAnyway;
        };

        EXPECT_EQ(MergeProjects(*Root, sourceSerial, targetSerial, false, questions), row.Result);
        EXPECT_EQ(asked, row.Asked);
        // The target gets the three activities whether or not the post went through; the outcome
        // decides only about the source project.
        EXPECT_EQ(Root->ProjectBySerial(targetSerial)->Activities().Count(), before + 3);
        // Null once the project has left. The source pointer must not be used from here on.
        const THourvaneProject* kept = Root->ProjectBySerial(sourceSerial);
        if (row.Result == TMergeResult::MergedProjectKept) {
            // Kept with its originals flagged deleted, for the next synchronisation to send.
            ASSERT_NE(kept, nullptr);
            EXPECT_TRUE(kept->HoldsUnsentWork());
            for (const THourvaneActivity* a : kept->Activities())
                EXPECT_TRUE(a->Deleted());
        } else {
            EXPECT_EQ(kept, nullptr);
        }
        if (row.Tombstones >= 0) {
            EXPECT_EQ(tombstones(row.ProjectID), row.Tombstones);
        }
    }
}

} // namespace
