/*
 * Checks the cloud service's operations against a fake cloud in a child process, looking at both
 * sides: the request that arrived there and what the reply changed in the model. The fixture
 * starts the service on a seeded store, makes a fresh root signed in as Ann and takes everything
 * down again after each test. Requests() fetches and so empties the service's log, which is why
 * tests call it once before the step they want to look at. Control() changes the store or sets a
 * fault while a test runs.
 */
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudSync.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A row's result that is a new cloud id: any positive number.
constexpr int32_t kPositive = INT32_MIN;

// The tests lean on details here. Project 6 has no members, so a rights check on it is refused.
// Users 7 and 9 share an address that differs only in case, so a list by e-mail has two entries
// instead of three. The account "old" is marked as being on the older hash form. The quoted word
// "messages" must occur just once, because SetUp inserts the icons in front of it.
const char* const kOpsSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 15, "status": 2,
     "userID": 7, "statusEx": 16},
    {"email": "old@example.org", "password": "pw-old", "oldForm": true, "name": "Old",
     "role": 1, "status": 0, "userID": 8, "statusEx": 0}
  ],
  "projects": [{"id": 5, "name": "Alpha", "color": 255, "imagehash": "ih5", "info": "i",
                "attr": "a", "options": 1, "synccode": 3, "cloudsettings": "PriceOption=1"},
               {"id": 6, "name": "Beta", "color": 1}],
  "members": {"5": [{"email": "ann@example.org", "name": "Ann", "options": 1,
                     "cloudsettings": "Invoicer=1"}]},
  "tasks": {"0": [{"id": 3, "name": "work", "price": 50, "tasktype": 0, "isdefault": true,
                   "vat": 0.19}],
            "5": [{"id": 9, "name": "Design", "price": 80}]},
  "users": [{"id": 7, "email": "ann@example.org", "name": "Ann"},
            {"id": 9, "email": "ANN@example.org", "name": "Ann again"},
            {"id": 10, "email": "cy@example.org", "name": "Cy"}],
  "groups": [{"id": 3, "name": "Team"}],
  "messages": [{"kind": 3, "id": 4, "time": 1710230000, "text": "Hello"}]
})";

// Holds the service, the REST unit and the root for one test. The folder is declared before the
// process, so it is removed only after the process object is gone; the seed file and the cached
// icons lie in it.
class CloudOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The icon is made as a PNG in memory and goes into the seed as base64, so the download
        // test gets a picture that really decodes.
        QImage picture(8, 8, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QByteArray seed(kOpsSeed);
        const QByteArray icons = "\"icons\": {\"5\": \"" + png.toBase64() + "\"}, \"messages\"";
        // Puts the key "icons" in front of "messages" by replacing that word with both, so the
        // seed stays valid JSON without being parsed.
        seed.replace("\"messages\"", icons);
        const QString seedFile = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seedFile, seed);
        QString error;
        const QString base = hvtest::StartFakeCloud(fProcess, seedFile, error);
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with a REST unit and a root that were never made.
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        fBase = base;
        CloudSite().URL = fBase + QStringLiteral("/hv104.php");
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        // Drops a root left by an earlier test, so GetHourvane makes a new one without that test's
        // projects and tasks.
        DestroyHourvane();
        Root = GetHourvane();
        Root->SetCloudEmail(QStringLiteral("ann@example.org"));
        Root->SetCloudPassword(QStringLiteral("pw-ann"));
        // Icons fetched from the cloud are cached in the test's own folder, which disappears with
        // the test.
        CloudIconFolder() = fDir.path();
        // The model's own cloud calls (a task list adding to the cloud) reach the service.
        SetHourvaneCloudFactory([] { return std::make_unique<THourvaneCloudService>(); });
    }
    void TearDown() override
    {
        SetHourvaneCloudFactory(nullptr);
        // The REST unit goes before the service is stopped, as its worker may still be using it.
        fRestUnit.reset();
        DestroyHourvane();
        hvtest::StopFakeCloud(fProcess);
        // Reads the stored site settings back over the address of the service that has just ended.
        // The account values cleared below are just as global and would otherwise show up in the
        // next test.
        LoadCloudSiteSettings();
        CloudIconFolder().clear();
        CloudAccountName().clear();
        CloudAccount() = THourvaneCloudAccount();
    }

    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        // Uses a client of its own on the control address, so test commands do not pass through
        // the service object under test.
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // The requests since the last look: "query body-after-the-account-members" each.
    QStringList Requests()
    {
        QStringList out;
        const auto log = Control("log");
        for (int i = 0; i < log->Count(); ++i) {
            QString body = log->Item(i).ReadString(QStringLiteral("body"));
            // Cuts away everything up to the end of the hash value, nine being the length of the
            // searched text "hash": " with its quotes. A body {"email": "a", "hash":
            // "f0","projectid": 5} becomes {,"projectid": 5}, which is where the leading comma in
            // the expected requests comes from. A body without further members becomes {}.
            const qsizetype cut = body.indexOf(QStringLiteral("\"hash\": \""));
            if (cut >= 0) {
                const qsizetype end = body.indexOf(u'"', cut + 9);
                body = QLatin1Char('{') + body.mid(end + 1);
            }
            out << log->Item(i).ReadString(QStringLiteral("query")) + u' ' + body;
        }
        return out;
    }

    THourvaneProject* AddProject(const QString& name, int32_t dbID)
    {
        THourvaneProject* p = Root->Projects().Add();
        p->SetUniqueName(name);
        // The cloud id ties the local project to the seed's project of that number; the name alone
        // is not what the requests carry.
        p->SetdbID(dbID);
        return p;
    }

    QTemporaryDir fDir;
    QProcess fProcess;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    THourvane* Root = nullptr;
};

// Runs a table of operations in order against one store, so rows build on each other. Gamma is
// added before the names are listed, and project 6 is deleted last because earlier rows still read
// it and check rights on it. A new row belongs where it does not disturb those after it.
TEST_F(CloudOperations, EachOperationSendsItsRequestAndTakesItsReply)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    AddProject(QStringLiteral("Beta"), 6);
    THourvaneProjectUserList members;
    // These lists and values live outside the rows, since a row's Effect looks at them after its
    // Call has returned.
    THourvaneMessageList messages;
    std::vector<std::pair<QString, int32_t>> names;
    THourvaneTask task(QStringLiteral("Write"));
    task.SetPrice(12.5);
    task.SetVAT(0.07);
    int32_t newID = 0;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const struct
    {
        const char* Name;
        std::function<int32_t(THourvaneCloudService&)> Call;
        // An empty list means that the requests are not compared for this row, not that none may
        // be sent.
        QStringList Requests; // each "query body" (the body without the account members)
        int32_t Result;
        std::function<void()> Effect;
    } rows[] = {
        {"AddProject",
         [&](THourvaneCloudService& s) {
             return s.AddProject(QStringLiteral("Gamma"), 42, nullptr, newID);
         },
         {"addProject {,\"projectname\": \"Gamma\",\"projectcolor\": 42}"},
         0,
         [&] { EXPECT_GT(newID, 0); }},
        {"SetProjectColor of a project",
         [&](THourvaneCloudService& s) {
             // The field is set directly before the call, so the request must carry the project's
             // present value, 65280, and not the one in the seed.
             alpha->SetColorField(65280);
             return s.SetProjectColor(*alpha);
         },
         {"setProjectColor {,\"projectid\": 5,\"color\": 65280}"},
         0,
         {}},
        {"SetProjectCloudSettings",
         [&](THourvaneCloudService& s) {
             alpha->SetCloudSettings(QStringLiteral("Invoicer=1"));
             return s.SetProjectCloudSettings(*alpha);
         },
         {"setProjectCloudSettings {,\"projectid\": 5,\"cloudsettings\": \"Invoicer=1\"}"},
         0,
         {}},
        {"SetProjectCloudInfo",
         [&](THourvaneCloudService& s) {
             alpha->SetDescriptionField(QStringLiteral("about"));
             return s.SetProjectCloudInfo(*alpha);
         },
         {"setProjectInfo {,\"projectid\": 5,\"info\": \"about\"}"},
         0,
         {}},
        {"UploadProjectIcon empties the hash",
         [&](THourvaneCloudService& s) {
             alpha->SetImages(&picture, &picture);
             // The hash is given a value first; an empty one afterwards then shows that the upload
             // cleared it.
             alpha->SetImageHash(QStringLiteral("new"));
             // The upload's own requests are taken out of the log here and left unchecked, so the
             // row compares only the result and the effect.
             const int32_t r = s.UploadProjectIcon(*alpha);
             (void)Requests();
             return r;
         },
         {},
         0,
         [&] { EXPECT_TRUE(alpha->ImageHash().isEmpty()); }},
        {"DownloadProjectIcon",
         [&](THourvaneCloudService& s) {
             // Starts without a hash, so "ih5" can only have come from the cloud. Two requests are
             // expected, one for the picture and one for the project's record.
             alpha->SetImageHash(QString());
             return s.DownloadProjectIcon(*alpha);
         },
         {"downloadProjectIcon&gz {,\"projectid\": 5}", "readProject {,\"projectid\": 5}"},
         0,
         [&] {
             EXPECT_EQ(alpha->ImageHash(), QStringLiteral("ih5"));
             EXPECT_EQ(alpha->ImageName(), fDir.filePath(QStringLiteral("Cache_Alpha.png")));
             ASSERT_NE(alpha->Image(), nullptr);
         }},
        {"ReadProject",
         [&](THourvaneCloudService& s) {
             QString name;
             const int32_t r = s.ReadProject(6, name);
             EXPECT_EQ(name, QStringLiteral("Beta"));
             return r;
         },
         {"readProject {,\"projectid\": 6}"},
         0,
         {}},
        {"ReadProject of a project the cloud lost",
         [&](THourvaneCloudService& s) {
             // The seed has no project 99; the service's refusal must come back as the result -201
             // instead of an empty name with result 0.
             QString name;
             return s.ReadProject(99, name);
         },
         {"readProject {,\"projectid\": 99}"},
         -201,
         {}},
        {"ListProjectNames appends",
         [&](THourvaneCloudService& s) {
             // An entry is put in before the call. It must still be first afterwards with Alpha
             // behind it, which shows that the list is added to and not cleared.
             names.emplace_back(QStringLiteral("kept"), 1);
             return s.ListProjectNames(names);
         },
         {"listProjects&gz {}"},
         0,
         [&] {
             // Asserted as a minimum before the indexing below: the kept entry and at least two
             // projects.
             ASSERT_GE(names.size(), 3u);
             EXPECT_EQ(names[0].first, QStringLiteral("kept"));
             EXPECT_EQ(names[1], std::make_pair(QStringLiteral("Alpha"), 5));
         }},
        {"AddTask keeps the cloud id",
         [&](THourvaneCloudService& s) { return s.AddTask(task); },
         {"addTask {,\"task\": {\"id\": 0,\"name\": \"Write\",\"price\": 12.5,\"isdefault\": "
          "false,\"tasktype\": 0,\"vat\": 0.07,\"exprice\": 0}}"},
         kPositive,
         {}},
        {"ReadProjectTasks",
         [&](THourvaneCloudService& s) { return s.ReadProjectTasks(*alpha); },
         {"listTasks&gz {,\"projectid\": 5}"},
         0,
         [&] {
             // The project had no tasks of its own, so the single one with id 9 and price 80 is
             // the seed's "Design".
             ASSERT_EQ(alpha->ProjectTasks().Count(), 1);
             EXPECT_EQ(alpha->ProjectTasks()[0]->dbID(), 9);
             EXPECT_DOUBLE_EQ(alpha->ProjectTasks()[0]->Price(), 80);
         }},
        {"ListProjectUser",
         [&](THourvaneCloudService& s) { return s.ListProjectUser(5, members); },
         {"listProjectUsers {,\"projectid\": 5}"},
         0,
         [&] {
             ASSERT_EQ(members.Count(), 1);
             EXPECT_EQ(members[0]->Email(), QStringLiteral("ann@example.org"));
             EXPECT_EQ(members[0]->Options(), 1);
             // The member's options are 1 and the right to invoice comes from the separate text
             // "Invoicer=1", so both parts of the seed's entry are checked.
             EXPECT_TRUE(members[0]->Invoicer());
         }},
        {"ValidateUser answers the account's rights option in the project",
         [&](THourvaneCloudService& s) { return s.ValidateUser(5); },
         {"validateProjectUser {,\"projectid\": 5}"},
         1,
         {}},
        {"ValidateUser refuses a project the account is no member of",
         [&](THourvaneCloudService& s) { return s.ValidateUser(6); },
         {"validateProjectUser {,\"projectid\": 6}"},
         -104,
         {}},
        {"listUsers, one per e-mail whatever its case",
         [&](THourvaneCloudService& s) { return s.listUsers(members); },
         {"listUsers {}"},
         0,
         [&] {
             ASSERT_EQ(members.Count(), 2);
             EXPECT_EQ(members[1]->Email(), QStringLiteral("cy@example.org"));
         }},
        {"AddUser sends the new password's hash",
         [&](THourvaneCloudService& s) {
             return s.AddUser(QStringLiteral("dee@example.org"), QStringLiteral("Dee"),
                              QStringLiteral("secret"), 0, 3, 1);
         },
         {"addUser {,\"useremail\": \"dee@example.org\",\"username\": \"Dee\",\"userhash\": "
          "\"cc5d42e4ceba9eb4d403bc1071b4256765f04d1d8819adb239102836ffe92572\","
          "\"userstatus\": 0,\"userGroupID\": 3,\"userRole\": 1}"},
         kPositive,
         {}},
        {"AddUser refuses a password the code page lacks",
         [&](THourvaneCloudService& s) {
             // Two Cyrillic letters, which the code page cannot express. The result is -102, the
             // same code a wrong password gets.
             return s.AddUser(QStringLiteral("eve@example.org"), QStringLiteral("Eve"),
                              QString::fromUtf16(u"\u0436\u0436"), 0, 3, 1);
         },
         {},
         -102,
         {}},
        {"GetMessages",
         [&](THourvaneCloudService& s) { return s.GetMessages(messages); },
         {"getMessages {}"},
         0,
         [&] {
             ASSERT_EQ(messages.Count(), 1);
             EXPECT_EQ(messages[0]->Kind, 3);
             EXPECT_EQ(messages[0]->Text, QStringLiteral("Hello"));
             // The service sends seconds since 1970 while the model keeps a serial date, so the
             // expected time goes through the same conversion.
             EXPECT_DOUBLE_EQ(messages[0]->Time, UnixSecondsToSerial(1710230000));
         }},
        {"DeleteProject",
         [&](THourvaneCloudService& s) { return s.DeleteProject(6); },
         {"deleteProject {,\"projectid\": 6}"},
         0,
         {}},
    };
    // Each row gets an emptied log and a service object of its own, so a request or an error state
    // of the row before cannot slip into its check. The requests are compared before Effect runs.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        (void)Requests();
        THourvaneCloudService service;
        const int32_t result = row.Call(service);
        // The cloud hands out new ids itself, so such rows only ask for a number above zero.
        // INT32_MIN serves as the mark because no row expects it as a real result.
        if (row.Result != kPositive)
            EXPECT_EQ(result, row.Result);
        else
            EXPECT_GT(result, 0);
        if (!row.Requests.isEmpty()) {
            EXPECT_EQ(Requests(), row.Requests);
        }
        if (row.Effect)
            row.Effect();
    }
    // The AddTask row checked the returned number; this checks that the task itself has kept an id
    // as well.
    EXPECT_GT(task.dbID(), 0);
}

} // namespace

namespace {

// Covers both ways a local task can go. "Work" matches the cloud's "work" by name and takes over
// its id 3 and its VAT. "Mine" has no counterpart, so it is sent up and gets a new id.
TEST_F(CloudOperations, GlobalTasksComeInLineAndUnknownOnesGoUp)
{
    THourvaneTask* work = Root->Tasks().Add(QStringLiteral("Work"));
    THourvaneTask* mine = Root->Tasks().Add(QStringLiteral("Mine"));
    mine->SetdbID(44); // an id the cloud no longer has
    (void)Requests();
    THourvaneCloudService service;
    EXPECT_EQ(service.ListTasks(), 0);
    EXPECT_EQ(work->dbID(), 3); // names compared ignoring case
    EXPECT_DOUBLE_EQ(work->VAT(), 0.19);
    // The old id 44 must have been replaced by a higher one from the cloud, not merely kept.
    EXPECT_GT(mine->dbID(), 44);
    const QStringList requests = Requests();
    // One request for the list and one for the missing task. It goes up with id 0, not 44, so the
    // cloud treats it as new.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(
        requests[1].startsWith(QStringLiteral("addTask {,\"task\": {\"id\": 0,\"name\": \"Mine\"")))
        << requests[1].toStdString();
}

// The projects' values read again from the cloud: the settings the cloud holds are stored
// through the model, which tells (so the save follows) once they are in place.
TEST_F(CloudOperations, ProjectSettingsReadAgainAreToldOnceStored)
{
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    // No task lists: the read leaves the projects' tasks, which would tell of their own.
    Control("store", R"({"tasks": {}})");
    THourvaneCloudService service;
    // The first read brings the project in line with the cloud, before anything listens. What the
    // second read reports is then due to the one setting changed in between.
    ASSERT_EQ(service.UpdateCloudProjects(), 0);
    EXPECT_EQ(alpha->CloudSettings().CloudSettings(), QStringLiteral("PriceOption=1"));
    // Everything else as the cloud has it: the next read changes the settings alone.
    alpha->SetCloudSettings(QStringLiteral("Invoicer=1"));
    QStringList heard;
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectChanged, &Root->Events(),
                     [&](int64_t serial) {
                         // The settings are read inside the handler, at the moment of the signal.
                         // Were it sent before the value is stored, "Invoicer=1" would be noted
                         // here instead of the cloud's "PriceOption=1".
                         const THourvaneProject* p = Root->ProjectBySerial(serial);
                         heard << (p ? p->CloudSettings().CloudSettings() : QString());
                     });
    ASSERT_EQ(service.UpdateCloudProjects(), 0);
    // Comparing the whole list also checks the number of signals: a single one for the project,
    // with the new settings in place.
    EXPECT_EQ(heard, QStringList({QStringLiteral("PriceOption=1")}));
}

// Follows accounts through checks and password changes, counting requests as it goes. Each
// Requests() call empties the log, so every count covers only the step just before it, and the
// order of the steps matters.
TEST_F(CloudOperations, AccountChecksAndPasswordChanges)
{
    // An account on the older hash form is moved to the new one on the way.
    EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("old@example.org"),
                                              QStringLiteral("pw-old")),
              0);
    EXPECT_EQ(CloudAccountName(), QStringLiteral("Old"));
    EXPECT_EQ(CloudAccount().ID, 8);
    QStringList methods;
    // The query is the part before the first blank of each entry, so the bodies with their hashes
    // stay out of the comparison.
    for (const QString& r : Requests())
        methods << r.section(u' ', 0, 0);
    // The first check meets the old form, updateHash stores the new one, and the account is asked
    // for again with it.
    EXPECT_EQ(methods, QStringList({"getUserName", "updateHash", "getUserName"}));
    EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("old@example.org"),
                                              QStringLiteral("pw-old")),
              0);
    // One request is enough now, which shows that the move to the new form has lasted in the
    // service's store.
    EXPECT_EQ(Requests().size(), 1);
    EXPECT_EQ(
        THourvaneCloudService::Validate(QStringLiteral("ann@example.org"), QStringLiteral("nope")),
        -102);
    // A plain refusal ends after the one query; no move to another hash form is tried for this
    // account.
    EXPECT_EQ(Requests().size(), 1);

    // A wrong old password changes nothing and sends no updateHash.
    EXPECT_EQ(THourvaneCloudService::ChangePassword(QStringLiteral("ann@example.org"),
                                                    QStringLiteral("nope"),
                                                    QStringLiteral("pw-new")),
              -102);
    // The single request is the check of the old password; it failed, so no change was sent after
    // it.
    EXPECT_EQ(Requests().size(), 1);
    // A new password the code page lacks is refused before anything is sent.
    EXPECT_EQ(THourvaneCloudService::ChangePassword(QStringLiteral("ann@example.org"),
                                                    QStringLiteral("pw-ann"),
                                                    QString::fromUtf16(u"\u0436\u0436")),
              -102);
    EXPECT_TRUE(Requests().isEmpty());
    EXPECT_EQ(THourvaneCloudService::ChangePassword(QStringLiteral("ann@example.org"),
                                                    QStringLiteral("pw-ann"),
                                                    QStringLiteral("pw-new")),
              0);
    // The change is proved by signing in with the new password, which the steps below then use as
    // the old one.
    EXPECT_EQ(THourvaneCloudService::Validate(QStringLiteral("ann@example.org"),
                                              QStringLiteral("pw-new")),
              0);
    // The service unreachable: its code, not "Invalid password".
    ASSERT_EQ(
        Control("fault",
                R"({"fault": "html", "ms": 503, "bytes": "<html>503 Service Unavailable</html>"})")
            ->AsInteger(),
        0);
    // The fault makes the service answer with an HTML page. The result must be the transport's -3,
    // so that a failing service is not taken for the -102 of a wrong password.
    EXPECT_EQ(THourvaneCloudService::ChangePassword(QStringLiteral("ann@example.org"),
                                                    QStringLiteral("pw-new"),
                                                    QStringLiteral("pw-3")),
              -3);
}

// Reads time and address from a working service first, then repeats the address under a fault, so
// the same call is seen with both outcomes.
TEST_F(CloudOperations, ServerTimeUrlAndUserManagementAfterAnAccountCheck)
{
    THourvaneCloudService service;
    EXPECT_DOUBLE_EQ(service.ServerTime(), UnixSecondsToSerial(1700000000));
    EXPECT_EQ(service.GetURL(), QStringLiteral("https://hourvane.example/account"));
    // An answer from the service itself, so the flag stays down; the end of the test shows it
    // raised.
    EXPECT_FALSE(service.LastResultFromTransport());
    // The account check fills in the account's role, and the user management question below is
    // answered from it. That is why the check has to come first.
    ASSERT_EQ(THourvaneCloudService::Validate(QStringLiteral("ann@example.org"),
                                              QStringLiteral("pw-ann")),
              0);
    // SetUp gives the root an e-mail and a password but no connection mode, so the mode is set
    // here before the question is asked.
    Root->SetCloudConnectionMode(cmConnected);
    EXPECT_TRUE(THourvaneCloudService::CanShowUserManagement()); // role 15
    ASSERT_EQ(Control("fault", R"({"fault": "html", "ms": 404, "bytes": "<html>gone</html>"})")
                  ->AsInteger(),
              0);
    // With an HTML page in place of the reply the address is empty. An empty text alone does not
    // tell why, so LastResultFromTransport must say that the failure lay in the transport.
    EXPECT_TRUE(service.GetURL().isEmpty());
    EXPECT_TRUE(service.LastResultFromTransport());
}

} // namespace
