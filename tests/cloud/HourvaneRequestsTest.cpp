/*
 * Checks the requests THVANRestClient sends and how it reads the answers, against a fake cloud
 * process started afresh from one seed for each test. The fixture writes the seed, starts the
 * process and builds the service URL; Client() then makes a client that signs in as a seeded
 * account. Control() steers the fake service through a second endpoint, and Log() fetches and
 * clears the requests it has recorded. A test therefore sets a state or fault, makes a call,
 * compares the returned value and, where the wire form matters, compares the logged request.
 */
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneREST.h"
#include "cloud/HourvaneRestThread.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The tests hard-code values from this seed: project 5, task 9, user 7 and group 3 turn up again
// in expected replies. Bob is the account with oldForm set and only the h16-bob hash, which is
// what makes his h32-bob sign-in fail until updateHash has run. Changing an entry here means
// changing the expected texts too, member order included, since replies are compared as whole
// strings.
const char* const kRequestsSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "hash": "h-ann", "name": "Ann", "role": 1, "status": 2,
     "userID": 7, "statusEx": 0},
    {"email": "bob@example.org", "hash": "h16-bob", "oldForm": true, "name": "Bob"}
  ],
  "projects": [{"id": 5, "name": "Alpha", "color": 255}],
  "members": {"5": [{"email": "ann@example.org", "options": 1}]},
  "tasks": {"5": [{"id": 9, "name": "Design"}]},
  "users": [{"id": 7, "email": "ann@example.org", "name": "Ann"}],
  "groups": [{"id": 3, "name": "Team"}],
  "messages": [{"id": 1, "text": "Welcome"}],
  "icons": {}
})";

const QString kAnn = QStringLiteral("ann@example.org");

// hv_fake_cloud started for each test, trusted through the test authority.
class CloudRequestsTest : public ::testing::Test
{
protected:
    // A fatal assertion here makes the test framework skip the test body, so no test runs against
    // an empty URL; TearDown still runs afterwards.
    void SetUp() override
    {
        const QString seed = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seed, kRequestsSeed);
        QString error;
        const QString base = hvtest::StartFakeCloud(fProcess, seed, error);
        ASSERT_FALSE(base.isEmpty()) << error.toStdString();
        // Control() finds its own endpoint by replacing this exact path, so the two literals must
        // stay the same. If they differed, the replacement would match nothing and control
        // commands would go to the ordinary service URL.
        fURL = base + QStringLiteral("/hv104.php");
    }
    void TearDown() override { hvtest::StopFakeCloud(fProcess); }

    // The defaults are Ann's seeded credentials, so a test names only what it wants to be
    // different. With threadCall true, calls work without InitHourvaneREST having been run; the
    // worker test passes false.
    std::unique_ptr<THVANRestClient> Client(const QString& email = kAnn,
                                            const QString& hash = QStringLiteral("h-ann"),
                                            bool threadCall = true)
    {
        auto rest = std::make_unique<THVANRestClient>(fURL, email, hash, threadCall);
        // This version shows up as a member of the account part of each body, and the expected
        // credentials text repeats it literally.
        rest->SetVersion(QStringLiteral("1.2.3"));
        return rest;
    }

    // A request to the service's control endpoint.
    std::unique_ptr<TJSON> Control(const char* what, const char* body = "{}")
    {
        // The URL is copied first because QString::replace changes the string in place; without
        // the copy, fURL would point at the control endpoint for the rest of the test. This client
        // is given no account, so control commands do not depend on the account under test.
        THVANRestClient control(
            QString(fURL).replace(QStringLiteral("/hv104.php"), QStringLiteral("/control")), true);
        // The parsed body stays owned here and is only lent to DoCall through get(), so it has to
        // live until that call returns.
        auto js = TJSON::CreateFromString(QString::fromUtf8(body));
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }

    // The requests the service saw since the last look.
    std::unique_ptr<TJSON> Log() { return Control("log"); }

    // Declared before the process, so it is destroyed after it: the folder holding the seed file
    // is removed only once the process object is gone.
    QTemporaryDir fDir;
    QProcess fProcess;
    QString fURL;
};

// One request of the table test: the call to make, and what must be seen both on the wire and as
// the result. Exactly one of Members and Body is set in a row, and a null Members is what selects
// Body.
struct TRow
{
    const char* Name;
    // Returns the reply as text whatever the method's own type, so that codes, strings and JSON
    // trees can share one comparison.
    std::function<QString(THVANRestClient&)> Call;
    // The whole expected query string, which is not always the method's name: ResetPassword sends
    // resetHash and Echo sends EchoJSON. Some requests also carry a trailing &gz, which must be
    // listed here.
    const char* Query;
    // The members after the account members; nullptr: a body without them (given whole).
    const char* Members;
    const char* Body;
    const char* Result;
};

QString Str(int64_t value)
{
    return QString::number(value);
}

// Taking the pointer by const reference lets a row pass a call's temporary result directly: the
// tree lives until its text has been built. The pointer must not be null.
QString Txt(const std::unique_ptr<TJSON>& js)
{
    return js->Text();
}

} // namespace

// Runs the rows in order through one client and one service, so later rows see what earlier ones
// changed. For example, setProjectName and setProjectColor make readProject answer "Alpha 2" and
// 42 in place of the seeded "Alpha" and 255. Moving, adding or removing a row can change the
// results expected further down.
TEST_F(CloudRequestsTest, EveryRequestSendsItsMethodBodyAndCredentials)
{
    // The arguments live outside the table because the lambdas capture them by reference and run
    // later, in the loop. The array is passed to addProject as a raw pointer; its items are taken
    // but the emptied object itself remains owned here, which is why its count can be checked at
    // the end.
    auto users = TJSON::CreateFromString(QStringLiteral("[{\"email\": \"bob@example.org\"}]"));
    auto task = TJSON::CreateFromString(QStringLiteral("{\"id\": 0,\"name\": \"Write\"}"));
    // Sent by updateTask together with a first argument of 77. That number is absent from the
    // expected body, so the task object alone says which task is meant.
    auto task2 = TJSON::CreateFromString(QStringLiteral("{\"id\": 9,\"name\": \"Design\"}"));
    auto tasks = TJSON::CreateFromString(QStringLiteral("[{\"id\": 9}]"));
    auto userList = TJSON::CreateFromString(QStringLiteral("[{\"id\": 7}]"));
    auto groups = TJSON::CreateFromString(QStringLiteral("[{\"id\": 3}]"));
    auto echo = TJSON::CreateFromString(QStringLiteral("{\"x\": [1]}"));
    // Retrieve sends this object as the entire body and adds no account members, so the e-mail and
    // hash have to be in it already.
    auto sync = TJSON::CreateFromString(QStringLiteral("{\"email\": \"ann@example.org\","
                                                       "\"hash\": \"h-ann\",\"mode\": 0}"));
    // New objects of every kind draw their ids from one counter: the two projects get 1000 and
    // 1001, the task 1002, the user 1003 and the group 1004. An extra creating row would shift all
    // ids after it. deleteProject(1000) appears twice on purpose: the first removes the project
    // and gives 0, the second finds it gone and gives -201.
    const TRow rows[] = {
        {"addProject", [](THVANRestClient& r) { return Txt(r.addProject("Beta", 65280, nullptr)); },
         "addProject", ",\"projectname\": \"Beta\",\"projectcolor\": 65280", nullptr,
         "{\"id\": 1000}"},
        {"addProject users",
         [&](THVANRestClient& r) { return Txt(r.addProject("Gamma", 1, users.get())); },
         "addProject",
         ",\"projectname\": \"Gamma\",\"projectcolor\": 1,\"users\": [{\"email\": "
         "\"bob@example.org\"}]",
         nullptr, "{\"id\": 1001}"},
        {"deleteProject", [](THVANRestClient& r) { return Str(r.deleteProject(1000)); },
         "deleteProject", ",\"projectid\": 1000", nullptr, "0"},
        {"deleteProject missing", [](THVANRestClient& r) { return Str(r.deleteProject(1000)); },
         "deleteProject", ",\"projectid\": 1000", nullptr, "-201"},
        {"setProjectName", [](THVANRestClient& r) { return Str(r.setProjectName(5, "Alpha 2")); },
         "setProjectName", ",\"projectid\": 5,\"projectname\": \"Alpha 2\"", nullptr, "0"},
        {"setProjectColor", [](THVANRestClient& r) { return Str(r.setProjectColor(5, 42)); },
         "setProjectColor", ",\"projectid\": 5,\"color\": 42", nullptr, "0"},
        {"setProjectInfo", [](THVANRestClient& r) { return Str(r.setProjectInfo(5, "i\n2")); },
         "setProjectInfo", ",\"projectid\": 5,\"info\": \"i\\n2\"", nullptr, "0"},
        {"setProjectAttr", [](THVANRestClient& r) { return Str(r.setProjectAttr(5, "a;b")); },
         "setProjectAttr", ",\"projectid\": 5,\"attr\": \"a;b\"", nullptr, "0"},
        {"setProjectCloudSettings",
         [](THVANRestClient& r) { return Str(r.setProjectCloudSettings(5, "cs")); },
         "setProjectCloudSettings", ",\"projectid\": 5,\"cloudsettings\": \"cs\"", nullptr, "0"},
        {"readProject", [](THVANRestClient& r) { return Txt(r.readProject(5)); }, "readProject",
         ",\"projectid\": 5", nullptr,
         "{\"id\": 5,\"name\": \"Alpha 2\",\"color\": 42,\"info\": \"i\\n2\",\"attr\": \"a;b\","
         "\"cloudsettings\": \"cs\"}"},
        {"uploadProjectIcon",
         [](THVANRestClient& r) { return Str(r.uploadProjectIcon(5, "QUJD")); },
         "uploadProjectIcon", ",\"projectid\": 5,\"bytes\": \"QUJD\"", nullptr, "0"},
        {"downloadProjectIcon", [](THVANRestClient& r) { return r.downloadProjectIcon(5); },
         "downloadProjectIcon&gz", ",\"projectid\": 5", nullptr, "QUJD"},
        {"listProjects", [](THVANRestClient& r) { return Txt(r.listProjects()); },
         "listProjects&gz", "", nullptr,
         "[{\"id\": 5,\"name\": \"Alpha 2\",\"color\": 42,\"info\": \"i\\n2\",\"attr\": "
         "\"a;b\",\"cloudsettings\": \"cs\"},{\"id\": 1001,\"name\": \"Gamma\",\"color\": 1}]"},
        {"listProjectsAndUsers",
         [](THVANRestClient& r) {
             // Only the users member is compared, and the text of a member includes its own name,
             // so the expected result begins with "users": rather than with the bracket.
             return r.listProjectsAndUsers()->Value(QStringLiteral("users")).Text();
         },
         "listProjectsAndUsers&gz", "", nullptr,
         "\"users\": [{\"id\": 7,\"email\": \"ann@example.org\",\"name\": \"Ann\"}]"},
        {"addProjectUser",
         [](THVANRestClient& r) {
             return Str(r.addProjectUser(5, "bob@example.org", 3, "cs", true));
         },
         "addProjectUser",
         ",\"projectid\": 5,\"useremail\": \"bob@example.org\",\"options\": 3,"
         "\"cloudsettings\": \"cs\",\"inform\": true",
         nullptr, "0"},
        {"editProjectUser",
         [](THVANRestClient& r) {
             // Follows the row that added Bob with options 3 and settings "cs". The later
             // listProjectUsers row shows the effect: options 2 and an empty cloudsettings member
             // that is still present, not dropped.
             return Str(r.editProjectUser(5, "bob@example.org", 2, "", false));
         },
         "editProjectUser",
         ",\"projectid\": 5,\"useremail\": \"bob@example.org\",\"options\": 2,"
         "\"cloudsettings\": \"\",\"inform\": false",
         nullptr, "0"},
        {"validateProjectUserEmail",
         [](THVANRestClient& r) { return Str(r.validateProjectUserEmail(5, "bob@example.org")); },
         "validateProjectUserEmail", ",\"projectid\": 5,\"useremail\": \"bob@example.org\"",
         nullptr, "1"},
        {"listProjectUsers", [](THVANRestClient& r) { return Txt(r.listProjectUsers(5)); },
         "listProjectUsers", ",\"projectid\": 5", nullptr,
         "[{\"email\": \"ann@example.org\",\"options\": 1},{\"email\": \"bob@example.org\","
         "\"options\": 2,\"cloudsettings\": \"\"}]"},
        {"deleteProjectUser",
         [](THVANRestClient& r) { return Str(r.deleteProjectUser(5, "bob@example.org")); },
         "deleteProjectUser", ",\"projectid\": 5,\"useremail\": \"bob@example.org\"", nullptr, "0"},
        {"validateProjectUser", [](THVANRestClient& r) { return Str(r.validateProjectUser(5)); },
         "validateProjectUser", ",\"projectid\": 5", nullptr, "1"},
        {"listTasks", [](THVANRestClient& r) { return Txt(r.listTasks(5)); }, "listTasks&gz",
         ",\"projectid\": 5", nullptr, "[{\"id\": 9,\"name\": \"Design\"}]"},
        {"addTask", [&](THVANRestClient& r) { return Str(r.addTask(*task)); }, "addTask",
         ",\"task\": {\"id\": 0,\"name\": \"Write\"}", nullptr, "1002"},
        {"updateTask", [&](THVANRestClient& r) { return Str(r.updateTask(77, *task2)); },
         "updateTask", ",\"task\": {\"id\": 9,\"name\": \"Design\"}", nullptr, "0"},
        {"updateTasks", [&](THVANRestClient& r) { return Str(r.updateTasks(5, *tasks)); },
         "updateTasks", ",\"projectid\": 5,\"tasks\": [{\"id\": 9}]", nullptr, "0"},
        {"deleteTask", [](THVANRestClient& r) { return Str(r.deleteTask(9)); }, "deleteTask",
         ",\"taskid\": 9", nullptr, "0"},
        {"listUsers", [](THVANRestClient& r) { return Txt(r.listUsers()); }, "listUsers", "",
         nullptr, "[{\"id\": 7,\"email\": \"ann@example.org\",\"name\": \"Ann\"}]"},
        {"listUsersEx", [](THVANRestClient& r) { return Str(r.listUsersEx()->Count()); },
         "listUsersEx&gz", "", nullptr, "1"},
        {"addUser",
         [](THVANRestClient& r) { return Str(r.addUser("cy@example.org", "Cy", "h", 1, 3, 2)); },
         "addUser",
         ",\"useremail\": \"cy@example.org\",\"username\": \"Cy\",\"userhash\": \"h\","
         "\"userstatus\": 1,\"userGroupID\": 3,\"userRole\": 2",
         nullptr, "1003"},
        {"updateUsers", [&](THVANRestClient& r) { return Str(r.updateUsers(*userList)); },
         "updateUsers", ",\"users\": [{\"id\": 7}]", nullptr, "0"},
        {"listGroups", [](THVANRestClient& r) { return Txt(r.listGroups()); }, "listGroups&gz", "",
         nullptr,
         "{\"Group\": {\"ID\": -1},\"Users\": [{\"id\": 7,\"email\": \"ann@example.org\","
         "\"name\": \"Ann\"},{\"id\": 1003,"
         "\"email\": \"cy@example.org\",\"name\": \"Cy\",\"status\": 1,\"groupID\": 3,"
         "\"role\": 2,\"hash\": \"h\"}]}"},
        {"AddGroup", [](THVANRestClient& r) { return Str(r.AddGroup("Ops")); }, "addGroup",
         ",\"groupname\": \"Ops\"", nullptr, "1004"},
        {"updateGroups", [&](THVANRestClient& r) { return Str(r.updateGroups(*groups)); },
         "updateGroups", ",\"groups\": [{\"id\": 3}]", nullptr, "0"},
        {"getUserGroups", [](THVANRestClient& r) { return Str(r.getUserGroups()->Count()); },
         "getUserGroups", "", nullptr, "2"},
        {"getMessages", [](THVANRestClient& r) { return Txt(r.getMessages()); }, "getMessages", "",
         nullptr, "[{\"id\": 1,\"text\": \"Welcome\"}]"},
        {"getUserName",
         [](THVANRestClient& r) {
             QString name;
             // statusEx starts at -1 because the seeded value is 0; starting from 0 could not show
             // whether the call had written it. The expected "0 Ann 1 2 7 0" reads as result,
             // name, role, status, id, statusEx.
             int32_t role = 0, status = 0, id = 0, statusEx = -1;
             const int32_t result = r.getUserName(name, role, status, id, statusEx);
             return QStringLiteral("%1 %2 %3 %4 %5 %6")
                 .arg(result)
                 .arg(name)
                 .arg(role)
                 .arg(status)
                 .arg(id)
                 .arg(statusEx);
         },
         "getUserName", "", nullptr, "0 Ann 1 2 7 0"},
        {"Benchmark", [](THVANRestClient& r) { return Str(r.Benchmark(true)->Count()); },
         "benchmark&gz", "", nullptr, "2"},
        {"updateHash",
         [](THVANRestClient& r) {
             return Str(r.updateHash("bob@example.org", "h16-bob", "h32-bob"));
         },
         "updateHash", nullptr,
         "{\"email\": \"bob@example.org\",\"hash16\": \"h16-bob\",\"hash32\": \"h32-bob\"}", "0"},
        {"ResetPassword", [](THVANRestClient& r) { return Str(r.ResetPassword("nobody@x.org")); },
         "resetHash", nullptr, "{\"email\": \"nobody@x.org\"}", "-103"},
        {"getURL", [](THVANRestClient& r) { return r.getURL(); }, "getURL", nullptr, "null",
         "https://hourvane.example/account"},
        {"Echo", [&](THVANRestClient& r) { return Txt(r.Echo(*echo)); }, "EchoJSON", nullptr,
         "{\"x\": [1]}", "{\"x\": [1]}"},
        {"Retrieve", [&](THVANRestClient& r) { return Txt(r.Retrieve(*sync)); }, "Retrieve&gz",
         nullptr, "{\"email\": \"ann@example.org\",\"hash\": \"h-ann\",\"mode\": 0}",
         "{\"ok\": 1}"},
    };
    // Sets the answer the last row's Retrieve call will get. Clearing the log next makes the first
    // row start from an empty one.
    ASSERT_EQ(Control("retrieve", "{\"reply\": {\"ok\": 1}}")->AsInteger(), 0);
    (void)Log();
    auto rest = Client();
    // The common start of each signed body, left without its closing brace so that a row's Members
    // can be appended; that is why non-empty Members begin with a comma.
    const QString credentials = QStringLiteral(
        "{\"email\": \"ann@example.org\",\"hash\": \"h-ann\",\"version\": \"1.2.3\"");
    for (const TRow& row : rows) {
        // Names the row in failure messages, which would otherwise all point at the same few
        // lines.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(row.Call(*rest), QString::fromUtf8(row.Result));
        auto log = Log();
        // Reading the log in each round empties it, so exactly one entry means that the call sent
        // one request, with no repeat. The control requests are not recorded, or the count would
        // be higher. Stopping here on a mismatch also keeps Item(0) from being read out of an
        // empty log.
        ASSERT_EQ(log->Count(), 1);
        const TJSON& seen = log->Item(0);
        EXPECT_EQ(seen.ReadString(QStringLiteral("verb")), QStringLiteral("POST"));
        EXPECT_EQ(seen.ReadString(QStringLiteral("query")), QString::fromLatin1(row.Query));
        EXPECT_EQ(seen.ReadString(QStringLiteral("user")), HourvaneCloudProtocol::DefaultAuthUser);
        // An empty Members is not a null one: listProjects has "" and so expects just the
        // credentials and the closing brace, while getURL has nullptr and expects its Body, the
        // bare text null.
        const QString body = row.Members ? credentials + QString::fromUtf8(row.Members) + u'}'
                                         : QString::fromUtf8(row.Body);
        EXPECT_EQ(seen.ReadString(QStringLiteral("body")), body);
    }
    // Objects handed in are moved into the body.
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(tasks->Count(), 0);
    // Echo is the exception: its argument keeps its one member x after the call.
    EXPECT_EQ(echo->Count(), 1);

    // ServerTime is kept out of the table because it differs in each checked respect: it is a GET
    // with no body, and the account's e-mail takes the place of the default user in the
    // authentication.
    EXPECT_EQ(rest->ServerTime(), 1700000000);
    auto log = Log();
    ASSERT_EQ(log->Count(), 1);
    EXPECT_EQ(log->Item(0).ReadString(QStringLiteral("verb")), QStringLiteral("GET"));
    EXPECT_EQ(log->Item(0).ReadString(QStringLiteral("user")), kAnn);
    EXPECT_EQ(log->Item(0).ReadString(QStringLiteral("body")), QString());
}

// Uses deleteTask(1) as a probe: it gives 0 for an accepted account even though the seed has no
// task 1, so any other code comes from the sign-in. An unknown e-mail gives -103, a wrong hash
// -102, and the new hash for an account still in the old form -109.
TEST_F(CloudRequestsTest, AccountRulesAndTheVersionMember)
{
    EXPECT_EQ(Client(QStringLiteral("who@example.org"))->deleteTask(1), -103);
    EXPECT_EQ(Client(kAnn, QStringLiteral("wrong"))->deleteTask(1), -102);
    EXPECT_EQ(Client(QStringLiteral("bob@example.org"), QStringLiteral("h32-bob"))->deleteTask(1),
              -109);
    // ServerTime has no error code to return; a refused sign-in reads as time 0.
    EXPECT_EQ(Client(kAnn, QStringLiteral("wrong"))->ServerTime(), 0);
    auto badPair = Client();
    // Replaces the user and password of the HTTP authentication while the account in the body
    // stays valid, so -5 stands for that outer check and not for the account.
    badPair->Auth(QStringLiteral("someone"), QStringLiteral("else"));
    EXPECT_EQ(badPair->deleteTask(1), -5);
    // After the hash update the new form works.
    EXPECT_EQ(Client()->updateHash(QStringLiteral("bob@example.org"), QStringLiteral("h16-bob"),
                                   QStringLiteral("h32-bob")),
              0);
    // The same call gave -109 above; only the updateHash in between makes it 0, so the order of
    // these checks matters.
    EXPECT_EQ(Client(QStringLiteral("bob@example.org"), QStringLiteral("h32-bob"))->deleteTask(1),
              0);

    // Built directly because Client() would set a version. With none set, the member is left out
    // of the body altogether rather than sent empty.
    THVANRestClient noVersion(fURL, kAnn, QStringLiteral("h-ann"), true);
    (void)Log();
    EXPECT_EQ(noVersion.deleteTask(1), 0);
    EXPECT_EQ(Log()->Item(0).ReadString(QStringLiteral("body")),
              QStringLiteral("{\"email\": \"ann@example.org\",\"hash\": \"h-ann\",\"taskid\": 1}"));
}

// Arms one fault in the service before each call and checks what the caller gets. Transport damage
// gives -1, including for methods that return a tree, where the code is read with AsInteger(). The
// 502 page gives -3 and the 404 page -4, while a negative number in an intact reply, such as -7,
// is handed through unchanged.
TEST_F(CloudRequestsTest, DamagedRepliesBecomeCodesNeverSuccess)
{
    const struct
    {
        // The JSON body sent to the control endpoint to arm the fault; it also serves as the label
        // in failure messages.
        const char* Fault;
        std::function<int32_t(THVANRestClient&)> Call;
        int32_t Result;
    } cases[] = {
        // An object where a number belongs reads as 0, as the peer expects.
        {R"({"fault": "raw", "bytes": "{\"a\": 1}"})",
         [](THVANRestClient& r) { return r.deleteTask(1); }, 0},
        {R"({"fault": "raw", "bytes": "-7"})", [](THVANRestClient& r) { return r.deleteTask(1); },
         -7},
        {R"({"fault": "plain"})", [](THVANRestClient& r) { return r.listTasks(5)->AsInteger(); },
         -1},
        {R"({"fault": "corrupt"})", [](THVANRestClient& r) { return r.listGroups()->AsInteger(); },
         -1},
        {R"({"fault": "html", "ms": 502, "bytes": "<html><body>502 Bad Gateway</body></html>"})",
         [](THVANRestClient& r) { return r.deleteTask(1); }, -3},
        {R"({"fault": "html", "ms": 404, "bytes": "<html><h1>404 Not Found</h1></html>"})",
         [](THVANRestClient& r) { return r.deleteTask(1); }, -4},
        {R"({"fault": "cut"})", [](THVANRestClient& r) { return r.listUsers()->AsInteger(); }, -1},
        {R"({"fault": "redirect", "bytes": "https://127.0.0.1:1/x"})",
         [](THVANRestClient& r) { return r.deleteTask(1); }, -1},
        {R"({"fault": "oversize"})", [](THVANRestClient& r) { return r.deleteTask(1); }, -1},
        {R"({"fault": "cut"})",
         [](THVANRestClient& r) { return static_cast<int32_t>(r.ServerTime()); }, 0},
    };
    auto rest = Client();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        // Must succeed before the call: without the fault armed, the request would meet an
        // ordinary reply and the expected code would mean nothing.
        ASSERT_EQ(Control("fault", c.Fault)->AsInteger(), 0);
        EXPECT_EQ(c.Call(*rest), c.Result);
    }

    // A user-name reply without all its members raises and changes none of the outputs.
    ASSERT_EQ(Control("fault", R"({"fault": "raw", "bytes": "{\"name\": \"X\", \"role\": 4}"})")
                  ->AsInteger(),
              0);
    QString name = QStringLiteral("before");
    // The starting values differ from the reply's "X" and 4, so an early write would be noticed.
    // The reply does hold name and role, and both must still keep their old values because status
    // is missing.
    int32_t role = 9, status = 9, id = 9, statusEx = 9;
    // Stays empty if nothing is raised, so the comparison with the message below also fails when
    // the exception does not come.
    QString error;
    try {
        (void)rest->getUserName(name, role, status, id, statusEx);
    } catch (const EJSONException& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, QStringLiteral("Object member status not found in JSON node"));
    EXPECT_EQ(name, QStringLiteral("before"));
    EXPECT_EQ(role, 9);
}

// Passes false for threadCall, which needs the worker running: InitHourvaneREST has to come before
// the first call. The replies must equal those of a direct call, and the debug lines must not give
// away the account or password.
TEST_F(CloudRequestsTest, RequestsGoThroughTheWorkerForAMainThreadCaller)
{
    InitHourvaneREST();
    std::vector<QString> debug;
    const QMetaObject::Connection heard =
        QObject::connect(&RestDebugLines(), &TRestDebugLines::Line,
                         [&](const void*, const QString& msg) { debug.push_back(msg); });
    auto rest = Client(kAnn, QStringLiteral("h-ann"), false);
    auto messages = rest->getMessages();
    EXPECT_EQ(messages->Text(), QStringLiteral("[{\"id\": 1,\"text\": \"Welcome\"}]"));
    EXPECT_EQ(rest->deleteTask(9), 0);
    // The worker is shut down and pending events are delivered before the collected lines are
    // examined, so the list is complete and no longer growing.
    FinalizeHourvaneREST();
    QCoreApplication::processEvents();
    // The lambda holds a reference to the local list, so it must be disconnected before the test
    // returns; a later debug line would otherwise write to a destroyed vector.
    QObject::disconnect(heard);
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_GE(debug.size(), 2u);
    EXPECT_EQ(debug.front(), QStringLiteral("Call getMessages... "));
    for (const QString& line : debug) {
        EXPECT_FALSE(line.contains(QStringLiteral("h-ann")));
        EXPECT_FALSE(line.contains(kAnn));
        EXPECT_FALSE(line.contains(HourvaneCloudProtocol::DefaultAuthPassword));
    }
}
