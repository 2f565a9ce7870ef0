// The installed program against the test cloud over HTTPS, on a private desktop: the site file
// beside the program names the service and its authority, the data file is connected with one
// cloud project. The start-up synchronisation, a service that comes up late, a withdrawn
// project with unsent work and the final post-only synchronisation, each seen in the saved
// data file and in the service's request log.

#include "cloud/HourvaneREST.h"
#include "cloud/JSON.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/DateTimeSerial.h"

#include "EndToEndSupport.h"
#include "TestSupport.h"
#include "cloud/CloudTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

using hvtest::Available;
using hvtest::InstallInto;
using hvtest::TDesktop;

// Ann's account, the cloud project Alpha (5) with one record of Bob's; Ann's rights in it (0:
// she is no member any more) and the messages waiting are the test's.
QByteArray Seed(int rights, const char* messages = "[]")
{
    const QByteArray members =
        rights > 0 ? R"({"5": [{"email": "ann@example.org", "name": "Ann", "options": )" +
                         QByteArray::number(rights) + "}]}"
                   : QByteArray("{}");
    return QByteArray(R"({
      "accounts": [{"email": "ann@example.org", "password": "pw-ann", "name": "Ann",
                    "role": 1, "status": 0, "userID": 7, "statusEx": 0}],
      "projects": [{"id": 5, "name": "Alpha"}],
      "members": )") +
           members + R"(,
      "activities": {"5": [{"id": 500, "uid": 9000, "username": "Bob", "project": 5,
                            "starttime": 1710230000, "endtime": 1710231800,
                            "description": "Bob's work", "deleted": false, "active": false}]},
      "messages": )" +
           messages + "}";
}

class CloudEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Available({"Xvfb", "dbus-daemon", "xwininfo", "cmake"}))
            GTEST_SKIP() << "Xvfb, dbus-daemon, xwininfo and cmake are needed";
        ASSERT_TRUE(Dir.isValid());
        QString output;
        ASSERT_TRUE(InstallInto(Dir.filePath("install"), output)) << qPrintable(output);
        Program = Dir.filePath("install/bin/hourvane");
        DataFile = Dir.filePath("install/bin/Data/HourvaneData.xml");
        Desktop = std::make_unique<TDesktop>(Dir.filePath("desktop"));
        ASSERT_TRUE(Desktop->Ready());
    }
    void TearDown() override
    {
        if (First) {
            First->kill();
            First->waitForFinished(5000);
        }
        if (Cloud.state() != QProcess::NotRunning)
            hvtest::StopFakeCloud(Cloud);
        Desktop.reset();
        DestroyHourvane();
    }

    // The service on Port (0: a free one), its address remembered; the site file names it.
    void StartCloud(const QByteArray& seed, int port = 0)
    {
        const QString seedFile = Dir.filePath("seed.json");
        hvtest::WriteFileBytes(seedFile, seed);
        QString error;
        Base = hvtest::StartFakeCloud(Cloud, seedFile, error, port);
        ASSERT_FALSE(Base.isEmpty()) << error.toStdString();
        hvtest::WriteFileBytes(Dir.filePath("install/bin/site.xml"),
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><CloudURL>" +
                                   Base.toUtf8() + "/hv104.php</CloudURL><CloudCAFile>" +
                                   hvtest::CloudCertificates().CAFile.toUtf8() +
                                   "</CloudCAFile></Root>\n");
    }
    int Port() const { return Base.section(u':', -1).toInt(); }

    // The data file: connected as Ann, every tick may synchronise, the local project and Alpha;
    // with Unsent, an activity of Alpha the cloud has not seen.
    void WriteFixture(bool unsent)
    {
        DestroyHourvane();
        THourvane& root = *GetHourvane();
        root.SetIdleReminderTimeOut(0);
        root.SetCloudEmail(QStringLiteral("ann@example.org"));
        root.SetCloudPassword(QStringLiteral("pw-ann"));
        root.SetCloudUserID(7);
        root.SetCloudConnectionMode(cmConnected);
        root.SetMinimumSyncInterval(0);
        root.Projects().Add()->SetName(QStringLiteral("Local notes"));
        THourvaneProject* alpha = root.Projects().Add();
        alpha->SetName(QStringLiteral("Alpha"));
        alpha->SetdbID(5);
        if (unsent) {
            THourvaneActivity* activity = alpha->Activities().Add(true);
            activity->SetStartTime(EncodeDate(2026, 12, 1) + 0.375);
            activity->SetEndTime(EncodeDate(2026, 12, 1) + 0.5);
            activity->SetDescription(QStringLiteral("Unsent work"));
            activity->SetModifiedState(msModified);
        }
        QDir().mkpath(QFileInfo(DataFile).absolutePath());
        ASSERT_TRUE(SaveHourvaneData(root, DataFile, false, [](TTreeFilerNode& document) {
            document.WriteInteger(QStringLiteral("ArchiveNr"), 1);
            document.WriteBool(QStringLiteral("PopupVisible"), false);
            document.WriteInteger(QStringLiteral("Layout"), 1);
            document.WriteBool(QStringLiteral("HelpEnabled"), false);
        }));
        DestroyHourvane();
    }

    void StartProgram()
    {
        First = std::make_unique<QProcess>();
        First->setProcessEnvironment(Desktop->Environment());
        First->setProcessChannelMode(QProcess::ForwardedChannels);
        First->start(Program, {"--window"});
        ASSERT_TRUE(First->waitForStarted(5000));
    }
    // SIGTERM: the program's final save, then its end.
    void EndProgram()
    {
        First->terminate();
        ASSERT_TRUE(First->waitForFinished(30000));
        EXPECT_EQ(First->exitCode(), 0);
        First.reset();
    }

    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        THVANRestClient control(Base + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The requests the service took so far, as "query mode" (mode of a synchronisation), kept
    // across looks.
    const QStringList& Requests()
    {
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i) {
            const TJSON& entry = log->Item(i);
            QString query = entry.ReadString(QStringLiteral("query"));
            if (query.endsWith(QStringLiteral("&gz")))
                query.chop(3);
            auto body = TJSON::Create();
            try {
                body->LoadFromUtf8(entry.ReadString(QStringLiteral("body")).toUtf8());
            } catch (const Exception&) {
            }
            if (body->Kind() == vkObject && body->HasValue(QStringLiteral("mode")))
                query += QStringLiteral(" %1").arg(body->ReadInteger(QStringLiteral("mode")));
            Seen << query;
        }
        return Seen;
    }
    // Waits until the service took Count requests starting with Query.
    bool WaitForRequests(const QString& query, int count, int ms)
    {
        return QTest::qWaitFor(
            [&] {
                int found = 0;
                for (const QString& seen : Requests())
                    found += seen.startsWith(query) ? 1 : 0;
                return found >= count;
            },
            ms);
    }

    // The data file as the program left it.
    THourvane& Saved(TTreeFilerNode& document)
    {
        DestroyHourvane();
        EXPECT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
        return *GetHourvane();
    }
    static QStringList Descriptions(const THourvaneProject& project)
    {
        QStringList out;
        for (const THourvaneActivity* a : project.Activities())
            out << a->Description();
        return out;
    }
    static const THourvaneProject* Named(const THourvane& root, const QString& name)
    {
        for (const THourvaneProject* project : root.Projects())
            if (project->Name() == name)
                return project;
        return nullptr;
    }

    QTemporaryDir Dir;
    QString Program;
    QString DataFile;
    std::unique_ptr<TDesktop> Desktop;
    std::unique_ptr<QProcess> First;
    QProcess Cloud;
    QString Base;
    QStringList Seen;
};

} // namespace

// The start-up synchronisation brings the store's record, and the final save keeps it.
TEST_F(CloudEndToEnd, TheStartupSynchronisationIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartCloud(Seed(1)));
    ASSERT_NO_FATAL_FAILURE(WriteFixture(false));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitForRequests(QStringLiteral("Retrieve"), 1, 60000))
        << qPrintable(Seen.join(' '));
    // The reply is applied on the main thread a moment later.
    QTest::qWait(2000);
    EndProgram();
    TTreeFilerNode document;
    const THourvane& root = Saved(document);
    const THourvaneProject* alpha = Named(root, QStringLiteral("Alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->dbID(), 5);
    EXPECT_EQ(Descriptions(*alpha), QStringList{QStringLiteral("Bob's work")});
    EXPECT_EQ(alpha->Activities().GetActivity(0)->dbID(), 500);
    EXPECT_EQ(root.CloudConnectionMode(), cmConnected);
}

// Down at the start and up twenty seconds later: the program stays connected and a later
// synchronisation lands.
TEST_F(CloudEndToEnd, AServiceThatComesUpLateIsReachedByALaterSynchronisation)
{
    ASSERT_NO_FATAL_FAILURE(StartCloud(Seed(1)));
    const int port = Port();
    hvtest::StopFakeCloud(Cloud);
    ASSERT_NO_FATAL_FAILURE(WriteFixture(false));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    QTest::qWait(20000);
    ASSERT_EQ(First->state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(StartCloud(Seed(1), port));
    ASSERT_TRUE(WaitForRequests(QStringLiteral("Retrieve"), 1, 60000))
        << qPrintable(Seen.join(' '));
    QTest::qWait(2000);
    EndProgram();
    TTreeFilerNode document;
    const THourvane& root = Saved(document);
    EXPECT_EQ(root.CloudConnectionMode(), cmConnected);
    const THourvaneProject* alpha = Named(root, QStringLiteral("Alpha"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(Descriptions(*alpha), QStringList{QStringLiteral("Bob's work")});
}

// The owner withdrew the project while it holds work of Ann's the cloud has not taken: the
// synchronisation's post finds no project there, and the message that follows leaves the work
// in an offline copy in the saved file.
TEST_F(CloudEndToEnd, AWithdrawnProjectWithUnsentWorkIsSavedAsAnOfflineCopy)
{
    ASSERT_NO_FATAL_FAILURE(StartCloud(
        Seed(0, R"([{"kind": 3, "id": 5, "time": 1710230000, "text": "Alpha was withdrawn"}])")));
    ASSERT_NO_FATAL_FAILURE(WriteFixture(true));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitForRequests(QStringLiteral("Retrieve"), 1, 60000))
        << qPrintable(Seen.join(' '));
    // The messages are taken about half a second after the synchronisation.
    QTest::qWait(3000);
    EndProgram();
    TTreeFilerNode document;
    const THourvane& root = Saved(document);
    EXPECT_EQ(Named(root, QStringLiteral("Alpha")), nullptr);
    const THourvaneProject* copy = Named(root, QStringLiteral("Alpha (offline copy)"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->dbID(), 0);
    EXPECT_TRUE(Descriptions(*copy).contains(QStringLiteral("Unsent work")))
        << qPrintable(Descriptions(*copy).join(", "));
}

// SIGTERM while a change waits (the start-up synchronisation met an error page): the change is
// posted (a mode-2 "Retrieve") and the saved file holds what the post left.
TEST_F(CloudEndToEnd, SigtermPostsThePendingChangeAndSaves)
{
    ASSERT_NO_FATAL_FAILURE(StartCloud(Seed(1)));
    Control("fault", R"({"fault": "html", "method": "Retrieve", "count": 1})");
    ASSERT_NO_FATAL_FAILURE(WriteFixture(true));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitForRequests(QStringLiteral("Retrieve"), 1, 60000))
        << qPrintable(Seen.join(' '));
    QTest::qWait(1000);
    EndProgram();
    Requests();
    ASSERT_GE(Seen.size(), 2) << qPrintable(Seen.join(' '));
    EXPECT_EQ(Seen.back(), QStringLiteral("Retrieve 2")) << qPrintable(Seen.join(' '));
    // The store took the work, and the file no longer holds it as unsent.
    const auto dump = Control("dump");
    const TJSON& records = dump->Value(QStringLiteral("activities")).Value(QStringLiteral("5"));
    QStringList stored;
    for (int i = 0; i < records.Count(); ++i)
        stored << records.Item(i).ReadString(QStringLiteral("description"));
    EXPECT_TRUE(stored.contains(QStringLiteral("Unsent work"))) << qPrintable(stored.join(", "));
    TTreeFilerNode document;
    THourvane& root = Saved(document);
    EXPECT_FALSE(root.HasPendingCloudModifications());
    EXPECT_EQ(root.CloudConnectionMode(), cmConnected);
}
