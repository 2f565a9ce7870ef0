/*
 * Turns typed calls into named JSON requests and brings each reply back as an object, a number or
 * a text. Most methods give Request or IntegerRequest a method name and a lambda that fills the
 * body; the body is built on the calling thread, and Call alone decides whether a worker thread
 * sends it. Echo, Retrieve and ServerTime go to Call directly, since they have no body to build.
 * Result codes made by the client come back the same way as the service's answers, so callers that
 * must tell them apart use IsRestError or LastReplyFromTransport.
 */
#include "cloud/HourvaneREST.h"

// Every request of the protocol: its method name, its body member by member (the account
// members first unless a request says otherwise), whether the reply comes compressed, and what
// the caller gets of the reply. Objects the caller hands in are moved into the body and left
// empty; they stay the caller's.

namespace {

// Member names go out exactly as spelled, and their case is not uniform across the protocol
// ("projectid" here, "userGroupID" in addUser), so keep each one as it stands.
const QString kProjectID = QStringLiteral("projectid");
const QString kUserEmail = QStringLiteral("useremail");

// The move is done while the body is built, before anything is sent. After a failed call the
// caller's object is therefore empty too, and a second attempt needs it filled again.
void WriteMemberObject(TJSON& body, const QString& name, TJSON& obj)
{
    body.WriteObject(name, obj, true);
}

} // namespace

// The lambdas capture the caller's arguments by reference, which holds because members runs here,
// before Request returns, and is not kept.
std::unique_ptr<TJSON> THVANRestClient::Request(const QString& method, bool credentials,
                                                bool compression,
                                                const std::function<void(TJSON&)>& members)
{
    auto body = TJSON::Create();
    if (credentials)
        AddCredentials(*body);
    // Requests without members of their own pass {}, an empty std::function; calling that would
    // throw std::bad_function_call.
    if (members)
        members(*body);
    // On the worker path THVANRestCall keeps only the bare pointer, so the body has to outlive the
    // call. It does: Call returns after the reply is there, and body is freed after that.
    return Call(method, body.get(), compression);
}

// For replies that are a single number, asked for uncompressed. A transport failure comes back in
// the same int32_t as the service's own answer, for example -3 for a server error page;
// LastReplyFromTransport() tells which of the two it was.
int32_t THVANRestClient::IntegerRequest(const QString& method, bool credentials,
                                        const std::function<void(TJSON&)>& members)
{
    // The temporary reply lives until the end of this statement, so the number is read before the
    // object is freed.
    return Request(method, credentials, false, members)->AsInteger();
}

std::unique_ptr<TJSON> THVANRestClient::addProject(const QString& projectName, int32_t projectColor,
                                                   TJSON* users)
{
    return Request(QStringLiteral("addProject"), true, false, [&](TJSON& js) {
        js.WriteString(QStringLiteral("projectname"), projectName);
        js.WriteInteger(QStringLiteral("projectcolor"), projectColor);
        // Without users the member is left out altogether rather than sent as an empty object.
        if (users)
            WriteMemberObject(js, QStringLiteral("users"), *users);
    });
}

int32_t THVANRestClient::deleteProject(int32_t projectID)
{
    return IntegerRequest(QStringLiteral("deleteProject"), true,
                          [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); });
}

// The reply is handed on unread: it may be a result code instead of a project, so check it with
// IsRestError before reading members.
std::unique_ptr<TJSON> THVANRestClient::readProject(int32_t projectID)
{
    return Request(QStringLiteral("readProject"), true, false,
                   [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); });
}

int32_t THVANRestClient::setProjectName(int32_t projectID, const QString& projectName)
{
    return IntegerRequest(QStringLiteral("setProjectName"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(QStringLiteral("projectname"), projectName);
    });
}

int32_t THVANRestClient::setProjectColor(int32_t projectID, int32_t color)
{
    return IntegerRequest(QStringLiteral("setProjectColor"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        // The member is "color" here but "projectcolor" in addProject, while the name is
        // "projectname" in both.
        js.WriteInteger(QStringLiteral("color"), color);
    });
}

int32_t THVANRestClient::setProjectInfo(int32_t projectID, const QString& info)
{
    return IntegerRequest(QStringLiteral("setProjectInfo"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(QStringLiteral("info"), info);
    });
}

int32_t THVANRestClient::setProjectAttr(int32_t projectID, const QString& attr)
{
    return IntegerRequest(QStringLiteral("setProjectAttr"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(QStringLiteral("attr"), attr);
    });
}

int32_t THVANRestClient::setProjectCloudSettings(int32_t projectID, const QString& cloudSettings)
{
    return IntegerRequest(QStringLiteral("setProjectCloudSettings"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(QStringLiteral("cloudsettings"), cloudSettings);
    });
}

// The icon travels as a JSON string and nothing is encoded here, so bytes must already be in text
// form. downloadProjectIcon likewise returns the text undecoded.
int32_t THVANRestClient::uploadProjectIcon(int32_t projectID, const QString& bytes)
{
    return IntegerRequest(QStringLiteral("uploadProjectIcon"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(QStringLiteral("bytes"), bytes);
    });
}

// A result code passes through AsString as well, so the returned text alone does not show a
// failure; ask LastReplyFromTransport().
QString THVANRestClient::downloadProjectIcon(int32_t projectID)
{
    return Request(QStringLiteral("downloadProjectIcon"), true, true,
                   [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); })
        ->AsString();
}

std::unique_ptr<TJSON> THVANRestClient::listProjects()
{
    return Request(QStringLiteral("listProjects"), true, true, {});
}

std::unique_ptr<TJSON> THVANRestClient::listProjectsAndUsers()
{
    return Request(QStringLiteral("listProjectsAndUsers"), true, true, {});
}

std::unique_ptr<TJSON> THVANRestClient::listProjectUsers(int32_t projectID)
{
    return Request(QStringLiteral("listProjectUsers"), true, false,
                   [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); });
}

namespace {

// Shared by addProjectUser and editProjectUser, whose bodies differ in nothing but the method
// name. An edit thus sends the options and cloud settings in full, not just what changed.
void WriteProjectUser(TJSON& js, int32_t projectID, const QString& email, int32_t options,
                      const QString& cloudSettings, bool inform)
{
    js.WriteInteger(kProjectID, projectID);
    js.WriteString(kUserEmail, email);
    js.WriteInteger(QStringLiteral("options"), options);
    js.WriteString(QStringLiteral("cloudsettings"), cloudSettings);
    js.WriteBoolean(QStringLiteral("inform"), inform);
}

} // namespace

int32_t THVANRestClient::addProjectUser(int32_t projectID, const QString& email, int32_t options,
                                        const QString& cloudSettings, bool inform)
{
    return IntegerRequest(QStringLiteral("addProjectUser"), true, [&](TJSON& js) {
        WriteProjectUser(js, projectID, email, options, cloudSettings, inform);
    });
}

int32_t THVANRestClient::editProjectUser(int32_t projectID, const QString& email, int32_t options,
                                         const QString& cloudSettings, bool inform)
{
    return IntegerRequest(QStringLiteral("editProjectUser"), true, [&](TJSON& js) {
        WriteProjectUser(js, projectID, email, options, cloudSettings, inform);
    });
}

int32_t THVANRestClient::deleteProjectUser(int32_t projectID, const QString& email)
{
    return IntegerRequest(QStringLiteral("deleteProjectUser"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(kUserEmail, email);
    });
}

// Sends no "useremail": the account members are all that names a user in this body.
// validateProjectUserEmail is the variant for a given address.
int32_t THVANRestClient::validateProjectUser(int32_t projectID)
{
    return IntegerRequest(QStringLiteral("validateProjectUser"), true,
                          [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); });
}

int32_t THVANRestClient::validateProjectUserEmail(int32_t projectID, const QString& email)
{
    return IntegerRequest(QStringLiteral("validateProjectUserEmail"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        js.WriteString(kUserEmail, email);
    });
}

std::unique_ptr<TJSON> THVANRestClient::listTasks(int32_t projectID)
{
    return Request(QStringLiteral("listTasks"), true, true,
                   [&](TJSON& js) { js.WriteInteger(kProjectID, projectID); });
}

int32_t THVANRestClient::addTask(TJSON& task)
{
    return IntegerRequest(QStringLiteral("addTask"), true,
                          [&](TJSON& js) { WriteMemberObject(js, QStringLiteral("task"), task); });
}

int32_t THVANRestClient::updateTask(int64_t projectID, TJSON& task)
{
    // The service finds the task by its own id; the project is not sent.
    (void)projectID;
    return IntegerRequest(QStringLiteral("updateTask"), true,
                          [&](TJSON& js) { WriteMemberObject(js, QStringLiteral("task"), task); });
}

// Unlike updateTask, the project is sent, once for the whole batch.
int32_t THVANRestClient::updateTasks(int32_t projectID, TJSON& tasks)
{
    return IntegerRequest(QStringLiteral("updateTasks"), true, [&](TJSON& js) {
        js.WriteInteger(kProjectID, projectID);
        WriteMemberObject(js, QStringLiteral("tasks"), tasks);
    });
}

int32_t THVANRestClient::deleteTask(int32_t taskID)
{
    return IntegerRequest(QStringLiteral("deleteTask"), true,
                          [&](TJSON& js) { js.WriteInteger(QStringLiteral("taskid"), taskID); });
}

std::unique_ptr<TJSON> THVANRestClient::listUsers()
{
    return Request(QStringLiteral("listUsers"), true, false, {});
}

std::unique_ptr<TJSON> THVANRestClient::listUsersEx()
{
    return Request(QStringLiteral("listUsersEx"), true, true, {});
}

// The new user's data goes under "useremail" and "userhash", which keeps it apart from the "email"
// and "hash" that AddCredentials writes for the calling account.
int32_t THVANRestClient::addUser(const QString& userEmail, const QString& userName,
                                 const QString& userHash, int32_t userStatus, int32_t userGroupID,
                                 int32_t userRole)
{
    return IntegerRequest(QStringLiteral("addUser"), true, [&](TJSON& js) {
        js.WriteString(kUserEmail, userEmail);
        js.WriteString(QStringLiteral("username"), userName);
        js.WriteString(QStringLiteral("userhash"), userHash);
        js.WriteInteger(QStringLiteral("userstatus"), userStatus);
        js.WriteInteger(QStringLiteral("userGroupID"), userGroupID);
        js.WriteInteger(QStringLiteral("userRole"), userRole);
    });
}

int32_t THVANRestClient::updateUsers(TJSON& users)
{
    return IntegerRequest(QStringLiteral("updateUsers"), true, [&](TJSON& js) {
        WriteMemberObject(js, QStringLiteral("users"), users);
    });
}

std::unique_ptr<TJSON> THVANRestClient::listGroups()
{
    return Request(QStringLiteral("listGroups"), true, true, {});
}

int32_t THVANRestClient::AddGroup(const QString& groupName)
{
    return IntegerRequest(QStringLiteral("addGroup"), true, [&](TJSON& js) {
        js.WriteString(QStringLiteral("groupname"), groupName);
    });
}

int32_t THVANRestClient::updateGroups(TJSON& groups)
{
    return IntegerRequest(QStringLiteral("updateGroups"), true, [&](TJSON& js) {
        WriteMemberObject(js, QStringLiteral("groups"), groups);
    });
}

std::unique_ptr<TJSON> THVANRestClient::getUserGroups()
{
    return Request(QStringLiteral("getUserGroups"), true, false, {});
}

std::unique_ptr<TJSON> THVANRestClient::getMessages()
{
    return Request(QStringLiteral("getMessages"), true, false, {});
}

int32_t THVANRestClient::getUserName(QString& userName, int32_t& role, int32_t& status,
                                     int32_t& userID, int32_t& statusEx)
{
    const std::unique_ptr<TJSON> reply = Request(QStringLiteral("getUserName"), true, false, {});
    // Covers result codes and the service's integer answers alike. The outputs stay as they were,
    // even when the integer is 0.
    if (reply->Kind() == vkInteger)
        return reply->AsInteger();
    // An array or a string, for instance, ends here with the same -1 that stands for a transport
    // failure without a known cause.
    if (reply->Kind() != vkObject)
        return -1;
    // Read all five first: a reply that lacks one changes none of the outputs.
    const QString name = reply->ReadString(QStringLiteral("name"));
    const int32_t newRole = reply->ReadInteger(QStringLiteral("role"));
    const int32_t newStatus = reply->ReadInteger(QStringLiteral("status"));
    const int32_t newUserID = reply->ReadInteger(QStringLiteral("userID"));
    const int32_t newStatusEx = reply->ReadInteger(QStringLiteral("statusEx"));
    userName = name;
    role = newRole;
    status = newStatus;
    userID = newUserID;
    statusEx = newStatusEx;
    return 0;
}

std::unique_ptr<TJSON> THVANRestClient::Benchmark(bool compression)
{
    return Request(QStringLiteral("benchmark"), true, compression, {});
}

// Sent without the account members because the body carries an "email" of its own, the same name
// AddCredentials would write.
int32_t THVANRestClient::updateHash(const QString& email, const QString& hash16,
                                    const QString& hash32)
{
    return IntegerRequest(QStringLiteral("updateHash"), false, [&](TJSON& js) {
        js.WriteString(QStringLiteral("email"), email);
        js.WriteString(QStringLiteral("hash16"), hash16);
        js.WriteString(QStringLiteral("hash32"), hash32);
    });
}

// The method name on the wire is "resetHash", not the C++ name.
int32_t THVANRestClient::ResetPassword(const QString& email)
{
    return IntegerRequest(QStringLiteral("resetHash"), false,
                          [&](TJSON& js) { js.WriteString(QStringLiteral("email"), email); });
}

QString THVANRestClient::getURL()
{
    return Request(QStringLiteral("getURL"), false, false, {})->AsString();
}

// The caller's object is itself the body: nothing is added to it or moved out of it, and it must
// stay alive and unchanged until the call returns.
std::unique_ptr<TJSON> THVANRestClient::Echo(TJSON& js)
{
    return Call(QStringLiteral("EchoJSON"), &js, false);
}

std::unique_ptr<TJSON> THVANRestClient::Retrieve(TJSON& jsi)
{
    return Call(QStringLiteral("Retrieve"), &jsi, true);
}

// A result of 0 means the time is unknown, so callers must not take it for a real clock value.
int64_t THVANRestClient::ServerTime()
{
    try {
        // No parameters means no body, which makes this request a GET.
        const std::unique_ptr<TJSON> reply = Call(QStringLiteral("ServerTime"), nullptr, false);
        if (IsRestError(reply.get()))
            return 0;
        return reply->ReadInt64(QStringLiteral("time"), 0);
    } catch (const Exception&) {
        // Call can raise, for example when the worker's network step fails or another call is
        // already running on this client; both end as 0.
        return 0;
    }
}
