#pragma once

#include "cloud/HourvaneREST.h"
#include "core/model/HourvaneCloudService.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class THourvane;
class THourvaneActivity;
class THourvaneMessageList;
class THourvaneProject;
class THourvaneProjectInfoList;
class THourvaneProjectUserList;

// The cloud site: where the service lives and the service credentials of its POST requests.
// Read once at start-up from "site.xml" beside the program, else "settings.xml" in the
// settings folder; a file that does not load keeps the defaults.
struct THourvaneCloudSite
{
    QString URL;
    QString AuthUser;
    QString AuthPassword;
    QString Name;
    // Our own key: a PEM file of the authority a self-hosted site's certificate comes from.
    QString CAFile;
    // A site file gave an address other than the built-in one.
    bool Custom = false;
};
THourvaneCloudSite& CloudSite();
// Resets the site to the built-in one, then reads the site file; also forgets the account
// state of the last full synchronisation. The file read, or empty when none was.
QString LoadCloudSiteSettings();

// The signed-in account as the last reply that carried it said (the name lives with the model:
// CloudAccountName). Main thread only; not stored.
struct THourvaneCloudAccount
{
    int32_t Role = 0;
    int32_t Status = 0;
    int32_t ID = 0;
    int32_t StatusEx = 0;
    // "name=value" lines of the account's web links.
    QStringList Links;
};
THourvaneCloudAccount& CloudAccount();

// Unit state the program sets and the synchronisation reads. Main thread only.
// Date-time of the last full synchronisation of all cloud projects; 0 makes the next
// synchronisation of changes a full one.
double& LastFullSyncTime();
bool& CloudTestMode();
QString& CloudClientVersion();
// The folder of the project icon cache files; empty until the program sets the data folder.
QString& CloudIconFolder();

// The objects that may still receive asynchronous results. Held as QPointers, so an owner
// freed without unregistering is simply no longer registered.
void RegisterCloudClient(QObject* client);
void UnregisterCloudClient(QObject* client);
bool IsCloudClientRegistered(const QObject* client);

// Wire times: whole seconds from 1970-01-01 00:00 of the local wall-clock values.
int64_t DateTimeToCloudTime(double dateTime);
double CloudTimeToDateTime(int64_t seconds);

// True for code 0; any other code goes to the root's OnCloudError with its text.
bool ReportCloudError(THourvane* sender, int32_t code);

// The synchronisation and account service. One object per operation or short sequence of
// operations, made on the main thread and freed afterwards. Every operation returns the
// service's or the transport's result code and never lets an exception of ours out.
class THourvaneCloudService : public THourvaneCloud
{
public:
    // The signed-in account of the root.
    THourvaneCloudService();
    // A given account (checking or changing it before it is stored).
    THourvaneCloudService(const QString& userName, const QString& password);
    ~THourvaneCloudService() override;

    // The password hash the service stores: prefix salt, password, suffix salt in Windows-1252;
    // version 0 MD5, any other SHA-256, lower-case hex. Empty when the password holds a
    // character the code page lacks: hashing it would fold it into "?" and let every such
    // password of that length in.
    static QString Hash(const QString& password, int version);
    static QString CodeStr(int32_t code);
    // A negative code goes to the root's OnCloudError without a sender.
    static void Check(int32_t errorCode);
    static bool CanShowUserManagement();
    static int ThreadQueueCount();
    // A client set up like the service's for the root's account; threadCall for the worker.
    static std::unique_ptr<THVANRestClient> CreateRest(bool threadCall);
    // The same for a copied account; the hash is empty when the password cannot be hashed.
    static std::unique_ptr<THVANRestClient> CreateRest(const QString& email,
                                                       const QString& password, bool threadCall);

    THVANRestClient& Rest() { return *rest; }
    // Whether the account's password can be sent at all; when not, every request operation
    // answers -102 without a request.
    bool PasswordUsable() const { return fPasswordUsable; }

    // --- The model's calls ---
    int32_t SetProjectName(int32_t projectID, const QString& projectName) override;
    int32_t SetProjectColor(THourvaneProject& project) override;
    int32_t SetProjectCloudAttr(THourvaneProject& project) override;
    int32_t UpdateTasks(int32_t projectID, THourvaneTaskList& taskList) override;
    int32_t DeleteProject(int32_t projectID) override;
    int32_t Synchronize(const std::vector<THourvaneProject*>& projects,
                        THourvaneSyncMode mode) override;
    int32_t AddTask(THourvaneTask& task) override;
    int32_t UpdateTask(int64_t projectID, THourvaneTask& task) override;
    int32_t DeleteTask(int32_t taskID) override;

    // The root's CloudPerformance: the transfer statistics, with the records when not 0.
    void UpdatePerformanceText(int records);
    // Whether the last result was made by the transport (no answer of the service).
    bool LastResultFromTransport() const { return rest->LastReplyFromTransport(); }

    // --- Projects ---
    // 0 and the new id for an object reply; the service's code (ProjectID -1) otherwise.
    int32_t AddProject(const QString& remoteProjectName, int32_t projectColor, TJSON* users,
                       int32_t& projectID);
    int32_t SetProjectColor(int32_t projectID, int32_t color);
    int32_t SetProjectCloudSettings(THourvaneProject& project);
    int32_t SetProjectCloudInfo(THourvaneProject& project);
    // 0 empties ImageHash; -105 marks the icon "local" (the cloud refused it).
    int32_t UploadProjectIcon(THourvaneProject& project);
    // Raises "No data folder" without an icon folder.
    int32_t DownloadProjectIcon(THourvaneProject& project);
    int32_t ReadProject(int32_t projectID, QString& projectName);
    // Appends name and id of every cloud project.
    int32_t ListProjectNames(std::vector<std::pair<QString, int32_t>>& projectList);
    // Null after a failure or a code.
    std::unique_ptr<THourvaneProjectInfoList> ListProjectInfo();
    // The settings of every local cloud project, and its own tasks, from the cloud's list.
    int32_t UpdateCloudProjects();
    // The project's own tasks from the cloud; a failing reply leaves them as they are.
    int32_t ReadProjectTasks(THourvaneProject& project);
    // The global tasks brought in line with the cloud's; the number added here.
    int32_t ListTasks();

    // --- Members, users and groups ---
    int32_t ListProjectUser(int32_t projectID, THourvaneProjectUserList& users);
    int32_t AddProjectUser(int32_t projectID, const QString& userName, int32_t option,
                           const QString& userSettings, bool informUsers);
    int32_t EditProjectUser(int32_t projectID, const QString& userName, int32_t option,
                            const QString& userSettings, bool informUsers);
    int32_t DeleteProjectUser(int32_t projectID, const QString& userName);
    int32_t ValidateUser(int32_t projectID);
    int32_t ValidateUserEmail(int32_t projectID, const QString& email);
    // One member per e-mail (ignoring case).
    int32_t listUsers(THourvaneProjectUserList& users);
    std::unique_ptr<TJSON> listUsersEx();
    std::unique_ptr<TJSON> ListGroups();
    int32_t AddUser(const QString& email, const QString& userName, const QString& password,
                    int32_t userStatus, int32_t userGroupID, int32_t userRole);
    int32_t AddGroup(const QString& name);
    int32_t UpdateUsers(TJSON& users);
    int32_t UpdateGroups(TJSON& groups);

    // --- The account ---
    // Checks an account before it is stored; an older hash form is replaced on the way.
    static int32_t Validate(const QString& userName, const QString& password);
    // -102 when the old password is refused by the service; a transport failure keeps its code.
    static int32_t ChangePassword(const QString& userName, const QString& oldPassword,
                                  const QString& newPassword);
    // Exceptions pass to the caller.
    static int32_t ResetPassword(const QString& email);
    int32_t GetMessages(THourvaneMessageList& messages);
    // The service's time; 0 after a failure.
    double ServerTime();
    QString GetURL();
    // Exceptions pass to the caller.
    QString Echo(const QString& text);
    void Benchmark(bool compression);

private:
    // The common pattern: -102 without a usable password, -1 for an exception of ours.
    int32_t Guarded(const std::function<int32_t()>& call);

    std::unique_ptr<THVANRestClient> rest;
    bool fPasswordUsable = true;
};

// The cloud unit's start: the site settings, its certificate authority, the service factory
// for the model and the keyring for its password. After InitHourvaneREST.
void InitHourvaneCloud();
