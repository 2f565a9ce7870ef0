/*
 * Turns the model's projects, tasks, members and account into single requests and reads the
 * replies back into the model. Most operations run inside Guarded and judge the reply before they
 * use it: a bare number is the service's code, an array or object is data, and anything else
 * counts as a failure. Some lists report an error inside their first element instead. A request
 * can wait for the network while the model changes, so the project reads look their project up
 * again by id afterwards. Validate and ChangePassword work on temporary service objects for the
 * account they are given, and a successful ReadAccount in them replaces the shared account state.
 */
#include "cloud/HourvaneCloud.h"

#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneCloudSync.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace P = HourvaneCloudProtocol;

// The operations for each change a user makes to a cloud project or its tasks: one short
// synchronous exchange each, through the service's client.

namespace {

// The one place that sets the task's wire form, used for single tasks and for whole lists.
// ReadReplyTask reads the same keys back except "name", which its callers need earlier to find or
// create the task, and "exprice", which goes out as a constant 0.
void WriteTaskJSON(const THourvaneTask& task, TJSON& js)
{
    js.WriteInteger(QStringLiteral("id"), task.dbID());
    js.WriteString(QStringLiteral("name"), task.Name());
    js.WriteDouble(QStringLiteral("price"), task.Price());
    js.WriteBoolean(QStringLiteral("isdefault"), task.IsDefault());
    js.WriteInteger(QStringLiteral("tasktype"), task.TaskType());
    js.WriteDouble(QStringLiteral("vat"), task.VAT());
    js.WriteDouble(QStringLiteral("exprice"), 0);
}

std::unique_ptr<TJSON> TaskToJSON(const THourvaneTask& task)
{
    auto js = TJSON::CreateAs(vkObject);
    WriteTaskJSON(task, *js);
    return js;
}

// A key missing from the reply resets the field to 0 or false; it does not keep the task's old
// value. The name is left alone.
void ReadReplyTask(const TJSON& node, THourvaneTask& task)
{
    task.SetdbID(node.ReadInteger(QStringLiteral("id"), 0));
    task.SetPrice(node.ReadDouble(QStringLiteral("price"), 0));
    task.SetTaskType(TaskTypeFromOrdinal(node.ReadInteger(QStringLiteral("tasktype"), 0)));
    task.SetIsDefault(node.ReadBoolean(QStringLiteral("isdefault"), false));
    task.SetVAT(node.ReadDouble(QStringLiteral("vat"), 0));
}

// A reply that is a bare number carries a result code in place of data. Null gives false, so a
// caller still has to deal with a missing reply itself.
bool IsNumber(const TJSON* js)
{
    return js && (js->Kind() == vkInteger || js->Kind() == vkFloat);
}

// Missing keys give empty text or 0, so an incomplete entry still becomes a member.
std::unique_ptr<THourvaneProjectUser> ReadMember(const TJSON& node)
{
    auto user = std::make_unique<THourvaneProjectUser>();
    user->SetName(node.ReadString(QStringLiteral("name"), QString()));
    user->SetEmail(node.ReadString(QStringLiteral("Email"), QString()));
    user->SetOptions(node.ReadInteger(QStringLiteral("options"), 0));
    user->SetCloudSettings(node.ReadString(QStringLiteral("CloudSettings"), QString()));
    return user;
}

// getUserName; a good answer becomes the signed-in account's state.
int32_t ReadAccount(THVANRestClient& rest)
{
    QString name;
    // Starts from the present account because the request fills in only four of its fields: Links
    // keeps its lines. Working on a copy also means a refused request changes nothing in the
    // shared state.
    THourvaneCloudAccount read = CloudAccount();
    const int32_t result = rest.getUserName(name, read.Role, read.Status, read.ID, read.StatusEx);
    if (result == 0) {
        CloudAccountName() = name;
        CloudAccount() = read;
        if (HourvaneExists())
            GetHourvane()->SetCloudUserID(read.ID);
    }
    return result;
}

} // namespace

int32_t THourvaneCloudService::SetProjectName(int32_t projectID, const QString& projectName)
{
    return Guarded([&] { return rest->setProjectName(projectID, projectName); });
}

int32_t THourvaneCloudService::SetProjectColor(THourvaneProject& project)
{
    return Guarded([&] {
        // The service takes the colour as a plain 32-bit integer, hence the cast from the model's
        // colour type.
        return rest->setProjectColor(project.dbID(), static_cast<int32_t>(project.Color()));
    });
}

int32_t THourvaneCloudService::SetProjectCloudAttr(THourvaneProject& project)
{
    return Guarded([&] { return rest->setProjectAttr(project.dbID(), project.Attributes()); });
}

int32_t THourvaneCloudService::UpdateTasks(int32_t projectID, THourvaneTaskList& taskList)
{
    return Guarded([&] {
        TJSON tasks;
        // Makes the value an array before anything is added, so a task list without entries is
        // still sent as an array.
        tasks.SetIntegerArray({});
        for (int i = 0; i < taskList.Count(); ++i)
            tasks.Add(TaskToJSON(*taskList.Task(i)));
        return rest->updateTasks(projectID, tasks);
    });
}

int32_t THourvaneCloudService::DeleteProject(int32_t projectID)
{
    return Guarded([&] { return rest->deleteProject(projectID); });
}

int32_t THourvaneCloudService::AddTask(THourvaneTask& task)
{
    return Guarded([&] {
        auto js = TaskToJSON(task);
        const int32_t result = rest->addTask(*js);
        // A positive result is the id the cloud gave the new task, and it is returned as well.
        // Callers must therefore test for a negative code, not for a nonzero one; with 0 or less
        // the task keeps its old id.
        if (result > 0)
            task.SetdbID(result);
        return result;
    });
}

int32_t THourvaneCloudService::UpdateTask(int64_t projectID, THourvaneTask& task)
{
    return Guarded([&] {
        auto js = TaskToJSON(task);
        return rest->updateTask(projectID, *js);
    });
}

int32_t THourvaneCloudService::DeleteTask(int32_t taskID)
{
    return Guarded([&] { return rest->deleteTask(taskID); });
}

// --- Projects ---

int32_t THourvaneCloudService::AddProject(const QString& remoteProjectName, int32_t projectColor,
                                          TJSON* users, int32_t& projectID)
{
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply =
            rest->addProject(remoteProjectName, projectColor, users);
        // Set before the reply is judged, so a missing reply, a bare code or a reply of another
        // kind leaves -1 and not an id from an earlier call.
        projectID = -1;
        if (!reply)
            return P::rcFailed;
        if (reply->Kind() == vkInteger)
            return reply->AsInteger();
        if (reply->Kind() != vkObject)
            return P::rcFailed;
        projectID = reply->ReadInteger(QStringLiteral("id"));
        return 0;
    });
}

int32_t THourvaneCloudService::SetProjectColor(int32_t projectID, int32_t color)
{
    return Guarded([&] { return rest->setProjectColor(projectID, color); });
}

int32_t THourvaneCloudService::SetProjectCloudSettings(THourvaneProject& project)
{
    return Guarded([&] {
        return rest->setProjectCloudSettings(project.dbID(),
                                             project.CloudSettings().CloudSettings());
    });
}

int32_t THourvaneCloudService::SetProjectCloudInfo(THourvaneProject& project)
{
    return Guarded([&] { return rest->setProjectInfo(project.dbID(), project.Description()); });
}

int32_t THourvaneCloudService::UploadProjectIcon(THourvaneProject& project)
{
    return Guarded([&] {
        const int32_t result = rest->uploadProjectIcon(
            project.dbID(), THourvaneSyncRound::ProjectImageToBase64(project));
        // Codes other than these two leave the hash as it was.
        if (result == 0)
            project.SetImageHash(QString());
        else if (result == -105)
            project.SetImageHash(QStringLiteral("local"));
        return result;
    });
}

int32_t THourvaneCloudService::DownloadProjectIcon(THourvaneProject& project)
{
    // Tested outside Guarded on purpose of effect: inside, the exception would be caught and reach
    // the caller as a plain failure code.
    if (CloudIconFolder().isEmpty())
        throw Exception(QStringLiteral("No data folder"));
    return Guarded([&] {
        const QString data = rest->downloadProjectIcon(project.dbID());
        // Text made by the transport is not icon data and must not be stored. The question has to
        // be asked here, before readProject below becomes the last request.
        if (data.isEmpty() || LastResultFromTransport())
            return P::rcFailed;
        if (!THourvaneSyncRound::StoreProjectIcon(project, data))
            return P::rcFailed;
        // A second request, because the download returns only the icon. The cloud's hash is taken
        // over only after the icon has been stored, so a failed store does not mark the project as
        // up to date.
        const std::unique_ptr<TJSON> reply = rest->readProject(project.dbID());
        if (!reply || reply->Kind() != vkObject)
            return P::rcFailed;
        project.SetImageHash(reply->ReadString(QStringLiteral("ImageHash"), QString()));
        return 0;
    });
}

int32_t THourvaneCloudService::ReadProject(int32_t projectID, QString& projectName)
{
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->readProject(projectID);
        // A numeric reply is passed on as the service's code. In each of these cases the caller's
        // projectName stays untouched.
        if (!reply || reply->Kind() != vkObject)
            return IsNumber(reply.get()) ? reply->AsInteger() : P::rcFailed;
        projectName = reply->ReadString(QStringLiteral("Name"), QString());
        return 0;
    });
}

int32_t
THourvaneCloudService::ListProjectNames(std::vector<std::pair<QString, int32_t>>& projectList)
{
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->listProjects();
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (reply->Kind() != vkArray)
            return P::rcFailed;
        for (int i = 0; i < reply->Count(); ++i)
            projectList.emplace_back(reply->Item(i).ReadString(QStringLiteral("Name"), QString()),
                                     reply->Item(i).ReadInteger(QStringLiteral("id"), 0));
        return 0;
    });
}

std::unique_ptr<THourvaneProjectInfoList> THourvaneCloudService::ListProjectInfo()
{
    // The result is a pointer and not a code, so Guarded does not fit; its two safeguards, the
    // password test and the catch, are repeated here.
    if (!PasswordUsable())
        return nullptr;
    try {
        const std::unique_ptr<TJSON> reply = rest->listProjects();
        // A code from the service also ends here, so the caller learns that the list failed but
        // not why.
        if (!reply || reply->Kind() != vkArray)
            return nullptr;
        auto list = std::make_unique<THourvaneProjectInfoList>();
        for (int i = 0; i < reply->Count(); ++i) {
            const TJSON& node = reply->Item(i);
            THourvaneProjectInfo* info = list->Add();
            info->Name = node.ReadString(QStringLiteral("Name"), QString());
            info->dbID = node.ReadInteger(QStringLiteral("id"), 0);
            info->Color = static_cast<TColor>(node.ReadInteger(QStringLiteral("color"), 0));
            info->SyncCode = node.ReadInteger(QStringLiteral("synccode"), 0);
            info->Lastactivity = node.ReadInteger(QStringLiteral("lastactivity"), 0);
        }
        return list;
    } catch (const Exception&) {
        return nullptr;
    }
}

int32_t THourvaneCloudService::UpdateCloudProjects()
{
    return Guarded([&] {
        if (!HourvaneExists())
            return P::rcFailed;
        const std::unique_ptr<TJSON> reply = rest->listProjects();
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (reply->Kind() != vkArray)
            return P::rcFailed;
        // Ids, not pointers: reading a project's tasks waits for the network.
        QSet<int32_t> pending;
        // An id of 0 marks a project that is not in the cloud, and such projects are left out.
        for (const THourvaneProject* p : GetHourvane()->Projects())
            if (p->dbID() != 0)
                pending.insert(p->dbID());
        for (int i = 0; i < reply->Count(); ++i) {
            const TJSON& node = reply->Item(i);
            const int32_t id = node.ReadInteger(QStringLiteral("id"), 0);
            // True only the first time a wanted id turns up. Cloud projects without a local
            // counterpart are passed over, and so is an id the reply repeats.
            if (!pending.remove(id))
                continue;
            // Looked up afresh in each round, since the task request of the previous round may
            // have let the project, or the whole root, go away.
            THourvaneProject* p =
                HourvaneExists() ? GetHourvane()->Projects().GetByID(id) : nullptr;
            if (!p)
                continue;
            // Here and in the reads below the project's present value is the default, so a key the
            // reply lacks changes nothing: without "synccode" a project at 12 stays at 12.
            p->SetColorField(
                static_cast<TColor>(node.ReadInteger(QStringLiteral("Color"), p->Color())));
            p->SetCloudSettings(node.ReadString(QStringLiteral("CloudSettings"),
                                                p->CloudSettings().CloudSettings()));
            p->SetDescriptionField(node.ReadString(QStringLiteral("info"), p->Description()));
            p->SetAttributesField(node.ReadString(QStringLiteral("attr"), p->Attributes()));
            p->SetCloudOptions(node.ReadInteger(QStringLiteral("options"), p->CloudOptions()));
            p->SetSyncCode(node.ReadInteger(QStringLiteral("synccode"), p->SyncCode()));
            // The result is dropped: a project whose tasks cannot be read keeps them, the next
            // project is still handled, and the whole call answers 0. The inner Guarded also stops
            // an exception from ending this loop.
            ReadProjectTasks(*p);
        }
        return 0;
    });
}

int32_t THourvaneCloudService::ReadProjectTasks(THourvaneProject& project)
{
    // Copied before the request, because the project may no longer exist when the reply arrives
    // and its id could not be read then.
    const int32_t projectID = project.dbID();
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->listTasks(projectID);
        // The reply is read whole before the list is touched: a failure keeps the tasks.
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        // An empty array counts as a failure here, so a project is never left without tasks by
        // such a reply.
        if (!reply || reply->Kind() != vkArray || reply->Count() == 0)
            return P::rcFailed;
        // The list reports an error as a negative id in its first element: a first id of -105 is
        // returned as the code -105.
        const int32_t first = reply->Item(0).ReadInteger(QStringLiteral("id"), 0);
        if (first < 0)
            return first;
        // The project may have gone while the reply was awaited.
        THourvaneProject* p =
            HourvaneExists() ? GetHourvane()->Projects().GetByID(projectID) : nullptr;
        // Only the addresses are compared, so the reference is not read through until the project
        // is known to be still in the list.
        if (p != &project)
            return P::rcFailed;
        // The project's new tasks heard once, whole.
        const TEventBatch batch(GetHourvane()->Events());
        project.ProjectTasks().Clear();
        for (int i = 0; i < reply->Count(); ++i) {
            const TJSON& node = reply->Item(i);
            ReadReplyTask(node, *project.ProjectTasks().Add(
                                    node.ReadString(QStringLiteral("name"), QString())));
        }
        return 0;
    });
}

int32_t THourvaneCloudService::ListTasks()
{
    return Guarded([&] {
        if (!HourvaneExists())
            return P::rcFailed;
        // Project id 0 asks for the global tasks instead of those of one project.
        const std::unique_ptr<TJSON> reply = rest->listTasks(0);
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (!reply || reply->Kind() != vkArray)
            return P::rcFailed;
        // Unlike in ReadProjectTasks, an empty list is a valid answer: the cloud has no global
        // tasks yet, and all the local ones are uploaded below.
        if (reply->Count() > 0) {
            const int32_t first = reply->Item(0).ReadInteger(QStringLiteral("id"), 0);
            if (first < 0)
                return first;
        }
        THourvaneTaskList& tasks = GetHourvane()->Tasks();
        // The list heard once, whole; an upload below waits in a loop of its own and is heard
        // as it comes.
        std::optional<TEventBatch> batch(std::in_place, GetHourvane()->Events());
        QSet<QString> named;
        int32_t added = 0;
        for (int i = 0; i < reply->Count(); ++i) {
            const TJSON& node = reply->Item(i);
            const QString name = node.ReadString(QStringLiteral("name"), QString());
            // Tasks are matched by name and not by id. A task found here takes over the cloud's
            // id, price and other values, even where the local ones differ.
            THourvaneTask* task = tasks.GetByName(name);
            if (!task) {
                task = tasks.Add(name);
                ++added;
            }
            // Built from the task's own name in lower case, the same form the search for unknown
            // tasks uses, so both sides compare alike.
            named.insert(task->Name().toLower());
            ReadReplyTask(node, *task);
        }
        batch.reset();
        // What the cloud does not know goes up; its id comes back from the cloud.
        std::vector<THourvaneTask*> unknown;
        for (int i = 0; i < tasks.Count(); ++i)
            if (!named.contains(tasks.Task(i)->Name().toLower()))
                unknown.push_back(tasks.Task(i));
        for (THourvaneTask* task : unknown) {
            // An id left from earlier means nothing to a cloud that does not list the task, so it
            // is cleared and the task goes up as a new one.
            task->SetdbID(0);
            tasks.AddToCloud(task);
        }
        // Counts the tasks created locally, not the uploads. With A, B and C in the cloud and B
        // and D here, A and C are added, D is uploaded and the result is 2. A positive result is
        // therefore a success.
        return added;
    });
}

// --- Members, users and groups ---

int32_t THourvaneCloudService::ListProjectUser(int32_t projectID, THourvaneProjectUserList& users)
{
    // Cleared before the request and outside Guarded, so the list is empty after a failure or with
    // an unusable password, and old members are not taken for current ones.
    users.Clear();
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->listProjectUsers(projectID);
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (reply->Kind() != vkArray)
            return P::rcFailed;
        for (int i = 0; i < reply->Count(); ++i)
            users.Add(ReadMember(reply->Item(i)));
        return 0;
    });
}

int32_t THourvaneCloudService::AddProjectUser(int32_t projectID, const QString& userName,
                                              int32_t option, const QString& userSettings,
                                              bool informUsers)
{
    return Guarded([&] {
        return rest->addProjectUser(projectID, userName, option, userSettings, informUsers);
    });
}

int32_t THourvaneCloudService::EditProjectUser(int32_t projectID, const QString& userName,
                                               int32_t option, const QString& userSettings,
                                               bool informUsers)
{
    return Guarded([&] {
        return rest->editProjectUser(projectID, userName, option, userSettings, informUsers);
    });
}

int32_t THourvaneCloudService::DeleteProjectUser(int32_t projectID, const QString& userName)
{
    return Guarded([&] { return rest->deleteProjectUser(projectID, userName); });
}

int32_t THourvaneCloudService::ValidateUser(int32_t projectID)
{
    return Guarded([&] { return rest->validateProjectUser(projectID); });
}

int32_t THourvaneCloudService::ValidateUserEmail(int32_t projectID, const QString& email)
{
    return Guarded([&] { return rest->validateProjectUserEmail(projectID, email); });
}

int32_t THourvaneCloudService::listUsers(THourvaneProjectUserList& users)
{
    users.Clear();
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->listUsers();
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (!reply || reply->Kind() != vkArray || reply->Count() == 0)
            return P::rcFailed;
        // This list carries its error as "resultcode" in the first element. Ordinary entries lack
        // the key or hold 0 there.
        const int32_t code = reply->Item(0).ReadInteger(QStringLiteral("resultcode"), 0);
        if (code != 0)
            return code;
        QSet<QString> seen;
        for (int i = 0; i < reply->Count(); ++i) {
            std::unique_ptr<THourvaneProjectUser> user = ReadMember(reply->Item(i));
            const QString key = user->Email().toLower();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            users.Add(std::move(user));
        }
        return 0;
    });
}

// Hands the reply over without judging it, so a caller must tell a code from data by its kind, and
// a null from both.
std::unique_ptr<TJSON> THourvaneCloudService::listUsersEx()
{
    if (!PasswordUsable())
        return nullptr;
    try {
        return rest->listUsersEx();
    } catch (const Exception&) {
        return nullptr;
    }
}

std::unique_ptr<TJSON> THourvaneCloudService::ListGroups()
{
    if (!PasswordUsable())
        return nullptr;
    try {
        return rest->listGroups();
    } catch (const Exception&) {
        return nullptr;
    }
}

int32_t THourvaneCloudService::AddUser(const QString& email, const QString& userName,
                                       const QString& password, int32_t userStatus,
                                       int32_t userGroupID, int32_t userRole)
{
    // A new user's password the code page cannot hold would be stored folded.
    if (!password.isEmpty() && Hash(password, 1).isEmpty())
        return P::rcWrongHash;
    // Two passwords are involved: the new user's was tested above, the signed-in account's is
    // tested by Guarded.
    return Guarded([&] {
        // An empty password is sent as empty text and not as the hash of an empty string, so the
        // service can tell that none was given.
        return rest->addUser(email, userName, password.isEmpty() ? QString() : Hash(password, 1),
                             userStatus, userGroupID, userRole);
    });
}

int32_t THourvaneCloudService::AddGroup(const QString& name)
{
    return Guarded([&] { return rest->AddGroup(name); });
}

int32_t THourvaneCloudService::UpdateUsers(TJSON& users)
{
    return Guarded([&] { return rest->updateUsers(users); });
}

int32_t THourvaneCloudService::UpdateGroups(TJSON& groups)
{
    return Guarded([&] { return rest->updateGroups(groups); });
}

// --- The account ---

int32_t THourvaneCloudService::Validate(const QString& userName, const QString& password)
{
    // Built for the account passed in, so the root's stored account plays no part in the check.
    THourvaneCloudService service(userName, password);
    return service.Guarded([&] {
        const int32_t result = ReadAccount(*service.rest);
        if (result != P::rcOldHash)
            return result;
        // The service still holds the older hash, so the MD5 form is sent as proof along with the
        // SHA-256 form that replaces it. The outcome is not looked at: the second ReadAccount
        // signs in with the new form and gives the final answer.
        service.rest->updateHash(userName, Hash(password, 0), Hash(password, 1));
        return ReadAccount(*service.rest);
    });
}

int32_t THourvaneCloudService::ChangePassword(const QString& userName, const QString& oldPassword,
                                              const QString& newPassword)
{
    // Tested before any request, so a new password that cannot be hashed leaves the account as it
    // is.
    if (Hash(newPassword, 1).isEmpty())
        return P::rcWrongHash;
    THourvaneCloudService old(userName, oldPassword);
    const int32_t check = old.Guarded([&] { return ReadAccount(*old.rest); });
    // The code for an older hash also lets the change go on: the password was recognised, only its
    // stored form is outdated.
    if (check != 0 && check != P::rcOldHash)
        // The service refused the old password; a failure on the way is no verdict on it.
        return old.LastResultFromTransport() || check == P::rcFailed ? check : P::rcWrongHash;
    const int32_t updated = old.Guarded([&] {
        // The old hash must have the form the service holds: version 0 if it just reported the
        // older one, otherwise version 1. The new password is stored as version 1 in both cases.
        return old.rest->updateHash(userName, Hash(oldPassword, check == P::rcOldHash ? 0 : 1),
                                    Hash(newPassword, 1));
    });
    (void)updated;
    // Signing in with the new password decides the result, not the code of the update. Success
    // also refreshes the shared account state.
    THourvaneCloudService fresh(userName, newPassword);
    return fresh.Guarded([&] { return ReadAccount(*fresh.rest); });
}

int32_t THourvaneCloudService::ResetPassword(const QString& email)
{
    // Does not go through Guarded, so the request is made even if the root's stored password is
    // unusable.
    THourvaneCloudService service;
    return service.rest->ResetPassword(email);
}

int32_t THourvaneCloudService::GetMessages(THourvaneMessageList& messages)
{
    return Guarded([&] {
        const std::unique_ptr<TJSON> reply = rest->getMessages();
        if (IsNumber(reply.get()))
            return reply->AsInteger();
        if (reply->Kind() != vkArray)
            return P::rcFailed;
        // Cleared only once a proper array has arrived, so after a failure the caller still has
        // its earlier messages.
        messages.Clear();
        for (int i = 0; i < reply->Count(); ++i) {
            const TJSON& m = reply->Item(i);
            messages.Add(m.ReadInteger(QStringLiteral("kind"), 0),
                         m.ReadInteger(QStringLiteral("id"), 0),
                         CloudTimeToDateTime(m.ReadInt64(QStringLiteral("time"), 0)),
                         m.ReadString(QStringLiteral("text"), QString()));
        }
        return 0;
    });
}

double THourvaneCloudService::ServerTime()
{
    if (!PasswordUsable())
        return 0;
    const int64_t seconds = rest->ServerTime();
    // Zero and negative answers become 0; converting them would give a date around 1970 or earlier
    // that looks like a real time.
    return seconds > 0 ? CloudTimeToDateTime(seconds) : 0;
}

QString THourvaneCloudService::GetURL()
{
    try {
        const QString url = rest->getURL();
        // After a transport failure the text is not an address from the service, so empty text is
        // returned. No password test is made here.
        return LastResultFromTransport() ? QString() : url;
    } catch (const Exception&) {
        return QString();
    }
}

QString THourvaneCloudService::Echo(const QString& text)
{
    TJSON js;
    // The body is put together here, so the account's credentials have to be added by hand before
    // the text.
    rest->AddCredentials(js);
    js.WriteString(QStringLiteral("text"), text);
    return rest->Echo(js)->ReadString(QStringLiteral("return"), QString());
}

void THourvaneCloudService::Benchmark(bool compression)
{
    const std::unique_ptr<TJSON> reply = rest->Benchmark(compression);
    // The number of elements in the reply is shown as the record count; with 0 the text holds only
    // the transfer statistics.
    UpdatePerformanceText(reply->Count());
}
