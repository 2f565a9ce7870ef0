#pragma once

#include "cloud/JSON.h"
#include "core/services/MervoCurl.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The client of the cloud service's single endpoint. A request is named by a method name in
// the query string; its parameters go as a JSON body in a POST; the reply is JSON (optionally
// zlib-compressed), a bare integer result, or, when something went wrong on the way, a negative
// result code made by the client itself (a THVANErrorJSON). Network problems never raise.
//
// A client belongs to one operation. Created with threadCall it performs its calls on the
// calling thread (the REST worker uses such clients); otherwise every call is handed to the
// worker thread and the caller waits for it.
//
// Nothing here logs or raises a text that holds an address, a body, an e-mail, a hash or a
// credential.

// A reply that carries a client-side result code: -1 failure without a known cause, -3 server
// error page, -4 host not resolved or page not found, -5 not authorised. A plain integer
// reply is the service's own answer.
class THVANErrorJSON : public TJSON
{
public:
    explicit THVANErrorJSON(int32_t code);
};

// Whether a reply is a client-side result code rather than the service's answer.
inline bool IsRestError(const TJSON* reply)
{
    return reply && reply->IsClientResult();
}

// Cloud errors raised by the synchronisation work items.
class THVANException : public Exception
{
public:
    using Exception::Exception;
};

// The transport's debug lines (Sender, Msg) as a signal, so any number of listeners (the
// window's debug panel) hear them for as long as each lives. Sent on the main thread only:
// lines from other threads are handed over. A line that begins with "_" continues the
// previous one.
class TRestDebugLines : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Whether anyone listens (a line nobody hears is not worth handing over).
    bool Heard() const;

Q_SIGNALS:
    void Line(const void* sender, const QString& msg);
};
// The REST unit's lines, one channel for every client of the process.
TRestDebugLines& RestDebugLines();

// A PEM file of the certificate authorities to trust instead of the system's; empty for the
// system's. Verification is never turned off.
void SetRestCAFile(const QString& fileName);
QString RestCAFile();

// Time-outs and size caps of every transfer. Replies are untrusted: a body above MaxReplyBytes
// or a compressed reply that inflates above MaxInflatedBytes gives -1.
struct TRestLimits
{
    TCurlTimeouts Timeouts{30000, 60, 300000};
    qint64 MaxReplyBytes = 64LL * 1024 * 1024;
    qint64 MaxInflatedBytes = 256LL * 1024 * 1024;
};
TRestLimits RestLimits();
// Tests shorten the limits; the program keeps the defaults.
void SetRestLimits(const TRestLimits& limits);

// Makes every running and later transfer fail at once (the worker's end), or allows them again.
void AbortRestTransfers(bool abort);

// One HTTP(S) exchange: a POST of body when it is given, else a GET, with basic credentials.
// The reply body is whatever arrived, status pages included. 0 when a whole body arrived, -4
// when the host name cannot be resolved, -1 for every other failure (address refused, no
// connection, certificate, time-out, cut or oversized body, abort).
int32_t RestHttpRequest(const QString& url, const QString& user, const QString& password,
                        const QByteArray* body, QByteArray& reply);
// Judges a reply that arrived: 0 accepted, -1 empty or an unknown page, -3 server error page,
// -4 page not found, -5 not authorised.
int32_t CheckResponse(const QByteArray& reply);
// Removes every tag; an unclosed tag runs to the end.
QString StripTags(QString text);
// Inflates a whole zlib stream; false when it is damaged, incomplete or larger than maxBytes.
bool InflateReply(const QByteArray& packed, qint64 maxBytes, QByteArray& out);

class THVANRestClient
{
public:
    THVANRestClient(const QString& url, bool threadCall);
    THVANRestClient(const QString& url, const QString& email, const QString& hash, bool threadCall);

    const QString& Email() const { return fEmail; }
    void SetEmail(const QString& value) { fEmail = value; }
    const QString& Hash() const { return fHash; }
    void SetHash(const QString& value) { fHash = value; }
    const QString& Version() const { return fVersion; }
    void SetVersion(const QString& value) { fVersion = value; }
    const QString& URL() const { return fURL; }
    bool ThreadCall() const { return fThreadCall; }
    uint32_t StatDuration() const { return fStatDuration; }
    // Whether the last reply of Call was a result code made by the transport, not the
    // service's answer.
    bool LastReplyFromTransport() const { return fLastFromTransport; }
    int64_t StatBytes() const { return fStatBytes; }

    // Replaces the service credentials when both are given.
    void Auth(const QString& authU, const QString& authP);
    static void Debug(const void* sender, const QString& msg);
    // The account members of a request body: "email", "hash" and "version" when set.
    void AddCredentials(TJSON& js) const;

    // Every request goes through here. The reply belongs to the caller; params stay the
    // caller's. Through the worker a failure of the network step raises "Rest call %s failed :
    // %s"; a second thread calling while a call runs raises "Cannot call simultaniously".
    std::unique_ptr<TJSON> Call(const QString& method, TJSON* params, bool compression);
    // The request itself, on the calling thread.
    std::unique_ptr<TJSON> DoCall(const QString& method, TJSON* params, bool compression);
    // The last transfer: "%.2f kb in %.2f sec (%.2f kb/s)" with the user's decimal separator.
    QString Performance() const;
    // Sets the statistics as a transfer would (for the performance text).
    void SetStatistics(uint32_t durationMs, int64_t bytes)
    {
        fStatDuration = durationMs;
        fStatBytes = bytes;
    }

    // Requests with the account members (POST).
    std::unique_ptr<TJSON> addProject(const QString& projectName, int32_t projectColor,
                                      TJSON* users);
    int32_t deleteProject(int32_t projectID);
    std::unique_ptr<TJSON> readProject(int32_t projectID);
    int32_t setProjectName(int32_t projectID, const QString& projectName);
    int32_t setProjectColor(int32_t projectID, int32_t color);
    int32_t setProjectInfo(int32_t projectID, const QString& info);
    int32_t setProjectAttr(int32_t projectID, const QString& attr);
    int32_t setProjectCloudSettings(int32_t projectID, const QString& cloudSettings);
    int32_t uploadProjectIcon(int32_t projectID, const QString& bytes);
    QString downloadProjectIcon(int32_t projectID);
    std::unique_ptr<TJSON> listProjects();
    std::unique_ptr<TJSON> listProjectsAndUsers();
    std::unique_ptr<TJSON> listProjectUsers(int32_t projectID);
    int32_t addProjectUser(int32_t projectID, const QString& email, int32_t options,
                           const QString& cloudSettings, bool inform);
    int32_t editProjectUser(int32_t projectID, const QString& email, int32_t options,
                            const QString& cloudSettings, bool inform);
    int32_t deleteProjectUser(int32_t projectID, const QString& email);
    int32_t validateProjectUser(int32_t projectID);
    int32_t validateProjectUserEmail(int32_t projectID, const QString& email);
    std::unique_ptr<TJSON> listTasks(int32_t projectID);
    int32_t addTask(TJSON& task);
    int32_t updateTask(int64_t projectID, TJSON& task);
    int32_t updateTasks(int32_t projectID, TJSON& tasks);
    int32_t deleteTask(int32_t taskID);
    std::unique_ptr<TJSON> listUsers();
    std::unique_ptr<TJSON> listUsersEx();
    int32_t addUser(const QString& userEmail, const QString& userName, const QString& userHash,
                    int32_t userStatus, int32_t userGroupID, int32_t userRole);
    int32_t updateUsers(TJSON& users);
    std::unique_ptr<TJSON> listGroups();
    int32_t AddGroup(const QString& groupName);
    int32_t updateGroups(TJSON& groups);
    std::unique_ptr<TJSON> getUserGroups();
    std::unique_ptr<TJSON> getMessages();
    // An object reply fills the five outputs (only when all five members are there; a missing
    // one raises) and gives 0; an integer reply is returned; any other gives -1.
    int32_t getUserName(QString& userName, int32_t& role, int32_t& status, int32_t& userID,
                        int32_t& statusEx);
    std::unique_ptr<TJSON> Benchmark(bool compression);

    // Requests without the account members (POST).
    int32_t updateHash(const QString& email, const QString& hash16, const QString& hash32);
    int32_t ResetPassword(const QString& email);
    QString getURL();
    std::unique_ptr<TJSON> Echo(TJSON& js);
    std::unique_ptr<TJSON> Retrieve(TJSON& jsi);

    // The one GET: the reply's "time" in whole seconds, 0 when missing or on any failure.
    int64_t ServerTime();

private:
    // Builds the body (with the account members unless told otherwise), calls and frees it.
    std::unique_ptr<TJSON> Request(const QString& method, bool credentials, bool compression,
                                   const std::function<void(TJSON&)>& members);
    int32_t IntegerRequest(const QString& method, bool credentials,
                           const std::function<void(TJSON&)>& members);

    QString fURL;
    QString fEmail;
    QString fHash;
    QString fVersion;
    QString fCloudAuthU;
    QString fCloudAuthP;
    uint32_t fStatDuration = 0;
    int64_t fStatBytes = 0;
    bool fThreadCall = false;
    bool fLastFromTransport = false;
};
