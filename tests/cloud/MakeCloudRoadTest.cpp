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

const char* const kSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 1, "status": 0,
     "userID": 7, "statusEx": 0}
  ],
  "projects": [{"id": 6, "name": "Beta"}],
  "members": {"6": [{"email": "ann@example.org", "options": 1}]}
})";

// An offline copy (or a project of an older file) made a cloud project against hv_fake_cloud:
// its history must come back whole, each activity with a cloud id.
class MakeCloudRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString seed = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seed, kSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fProcess, seed, error);
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        DestroyHourvane();
        SetClock(&fClock);
        Root = GetHourvane();
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        CloudAccountName().clear();
        LastFullSyncTime() = 0;
        SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
    }
    void TearDown() override
    {
        SetHourvaneCloudFactory(nullptr);
        fRestUnit.reset();
        DestroyHourvane();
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
    THourvane* Root = nullptr;
};

TEST_F(MakeCloudRoad, AnOfflineCopyComesBackWholeWithCloudIds)
{
    THourvaneProject* p = Root->Projects().Add();
    p->SetUniqueName(QStringLiteral("Offline copy"));
    for (int i = 0; i < 49; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        a->SetStartTime(EncodeDate(2024, 3, 1) + i * 0.2);
        a->SetDuration(1.0 / 24);
        a->SetDescription(QStringLiteral("work %1").arg(i));
        if (i == 7)
            a->SetInvoiceNumber(QStringLiteral("INV-1"));
    }
    fClock.AdvanceSeconds(-1800);
    p->SetActive(true);
    fClock.AdvanceSeconds(1800);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    // As an offline copy leaves them: nothing waiting for an upload.
    for (THourvaneActivity* a : p->Activities())
        a->SetModifiedState(msUnchanged);
    p->SetIsModified(false);
    ASSERT_EQ(p->Activities().Count(), 50);

    THourvaneCloudService service;
    int32_t id = 0;
    ASSERT_EQ(service.AddProject(p->Name(), 255, nullptr, id), 0);
    ASSERT_GT(id, 0);
    TakeProjectToCloud(*p, id);

    EXPECT_EQ(p->dbID(), id);
    ASSERT_EQ(p->Activities().Count(), 50);
    QSet<int32_t> ids;
    int invoiced = 0;
    for (const THourvaneActivity* a : p->Activities()) {
        EXPECT_GT(a->dbID(), 0) << a->Description().toStdString();
        ids.insert(a->dbID());
        invoiced += a->InvoiceNumber() == QStringLiteral("INV-1") ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 50);
    EXPECT_EQ(invoiced, 1);
    // The timer runs on, on the same activity.
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_EQ(running->Project(), p);
}

} // namespace
