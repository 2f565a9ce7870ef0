// hv_fake_cloud: the cloud service as the tests need it, over HTTPS on 127.0.0.1.
//
//   hv_fake_cloud <certificate.pem> <key.pem> [seed.json [port]]
//
// Prints "PORT <n>" on stdout once it listens (on the port given, else a free one) and serves until
// stdin closes. The seed holds the in-memory store: "accounts" (email, hash, oldForm, name, role,
// status, userID, statusEx), "projects", "members" and "tasks" (objects by project id), "users",
// "groups", "messages", "icons" (by project id), "activities" (by project id). An account seeded
// with a "password" gets its hash from the client's own Hash (the older form with "oldForm"; with
// "stuckOld" updateHash answers 0 and changes nothing).
//
// Users and groups: "listGroups" answers a power administrator (role 20 and above) with
// "Groups" and every user, another account with its own "Group" (by its "groupID") and that
// group's users; "updateUsers" and "updateGroups" apply the changed records (one unknown e-mail
// or group id refuses the whole array); "addUser" and "addGroup" answer the new id; "listUsers"
// answers the store's "listUsersResult" as a refusal when set; "validateProjectUserEmail" the
// store's "validate" answer for the address, else -3 for the owner, 1 for another member, -2
// for an address the service does not know and 0 for one that can join; "validateProjectUser"
// the account's own rights option in the project, -104 when it is no member.
//
// "Retrieve" synchronises against the store: posted activities are applied under the
// member's rights (read-only members change nothing, personal and restricted ones only their
// own records; id 0 takes a new id and, unless the store's "noDedupe" is set, updates the
// record of the same user and uid instead of adding another; deletions stay as tombstones),
// then mode 0 answers with the account data, the global tasks and every activity, mode 1 with
// every activity, mode 2 with 0. A project the account is no member of answers "id": null.
// Waiting messages go out once.
//
// POST /control?fault sets a fault from its body: {"fault": "raw" | "plain" | "corrupt" |
// "html" | "delay" | "stall" | "cut" | "oversize" | "redirect" | "swap", "bytes": text, "ms":
// n, "method": name (only that request), "count": n (that many replies, default 1)}; "cut"
// cuts a reply that was applied, "swap" swaps the ids of the first two projects of a
// synchronisation reply. /control?retrieve sets a fixed reply of "Retrieve" instead of the
// store's. /control?store merges its members into the store; /control?dump returns the store.
// /control?log returns every request so far (verb, query, user, body, reply as Base64, and a
// "note" where the request made something the test needs, such as the temporary password of
// "resetHash") and clears the log.

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/JSON.h"

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <utility>

namespace {

using TAnswer = TLocalHttpServer::TAnswer;
using TRequest = TLocalHttpServer::TRequest;
namespace P = HourvaneCloudProtocol;

// Method results travel as bare decimal text: Code(-201) gives the four bytes "-201". Replies with
// content are JSON text instead, so a client tells a refusal from data by parsing the body.
QByteArray Code(int32_t code)
{
    return QByteArray::number(code);
}

// Handle is the one way in: it takes the lock, lets Control or Answer work on fStore, then applies
// a pending fault and logs the exchange. The private methods take no lock of their own and rely on
// Handle holding it. Most of them return pointers or references into fStore, so a write through
// such a pointer changes the store itself.
class TFakeCloud
{
public:
    // Takes over the store and gives the top-level lists an empty array when the seed lacks them,
    // so later code can count and add without a check. The lists kept by project id ("members",
    // "tasks", "activities") are not set up here; ProjectList makes them when they are first asked
    // for.
    explicit TFakeCloud(std::unique_ptr<TJSON> store) : fStore(std::move(store))
    {
        for (const char* list : {"accounts", "projects", "users", "groups", "messages"})
            if (!fStore->HasValue(QString::fromLatin1(list)))
                fStore->Value(QString::fromLatin1(list)).SetIntegerArray({});
        // Seeds may name a plain password so that a test need not know the hash. The form is the
        // second argument of Hash: 0 for an account with "oldForm", 1 otherwise. A "hash" seeded
        // next to a "password" is overwritten. This runs once, so accounts sent later through
        // /control?store must bring their own "hash".
        TJSON& accounts = fStore->Value(QStringLiteral("accounts"));
        for (int i = 0; i < accounts.Count(); ++i) {
            TJSON& account = accounts.Item(i);
            if (TJSON* password = account.Find(QStringLiteral("password")))
                account.WriteString(
                    QStringLiteral("hash"),
                    THourvaneCloudService::Hash(
                        password->AsString(),
                        account.ReadBoolean(QStringLiteral("oldForm"), false) ? 0 : 1));
        }
        // Starts as an empty object and is not sent until /control?retrieve has filled it and set
        // fRetrieveFixed.
        fRetrieve = TJSON::CreateAs(vkObject);
    }

    // Control requests return early, before the fault check and the log. A test can therefore set
    // a fault or read the log without using up a fault's count or adding an entry of its own.
    TAnswer Handle(const TRequest& request)
    {
        // Held until the answer is built, so each request sees the store, the fault and the log in
        // one consistent state. The mutex is not recursive: nothing called from here may call
        // Handle again.
        std::lock_guard lock(fLock);
        const QByteArray target = request.Target;
        const qsizetype question = target.indexOf('?');
        const QByteArray path = question < 0 ? target : target.left(question);
        const QByteArray fullQuery = question < 0 ? QByteArray() : target.mid(question + 1);
        // Two forms of the query are kept: this one loses the "&gz" mark and serves as the method
        // name, while fullQuery goes to the log as the client sent it.
        QByteArray query = fullQuery;
        if (path == "/control")
            return Control(query, request.Body);
        bool gz = false;
        // "Retrieve&gz" asks for a compressed reply to "Retrieve". Chopping the three characters
        // leaves the bare name that Method and the fault's method filter compare with.
        if (query.endsWith("&gz")) {
            gz = true;
            query.chop(3);
        }
        // The request is carried out before any fault is looked at. That is what makes a "cut"
        // reply one whose changes are already in the store, so a client that sends the same again
        // meets its own earlier records.
        QByteArray reply = Answer(request, QString::fromUtf8(query));
        // A request for another method than the fault names is answered normally and leaves the
        // count alone. With method "Retrieve" and count 1, a "getUserName" in between does not use
        // up the fault.
        const bool faulty =
            fFaultCount > 0 && (fFaultMethod.isEmpty() || fFaultMethod == QString::fromUtf8(query));
        // Must come before the compression, since the swap parses the reply as JSON. ApplyFault
        // has no branch for "swap" and then merely counts it down.
        if (faulty && fFault == QLatin1String("swap"))
            reply = SwapProjectIds(reply);
        // Compressed after the swap and before ApplyFault, so faults such as "cut" and "corrupt"
        // damage the bytes that really go out.
        if (gz)
            reply = DeflateReply(reply);
        // ApplyFault is called for faulty requests alone because each call takes one off the
        // count.
        TAnswer answer = faulty ? ApplyFault(reply, gz) : TAnswer::Ok(reply);
        auto entry = TJSON::CreateAs(vkObject);
        entry->WriteString(QStringLiteral("verb"), QString::fromLatin1(request.Method));
        entry->WriteString(QStringLiteral("query"), QString::fromUtf8(fullQuery));
        entry->WriteString(QStringLiteral("user"), QString::fromUtf8(request.BasicUser()));
        entry->WriteString(QStringLiteral("body"), QString::fromUtf8(request.Body));
        // This is the reply after a swap and the compression but before the other faults: for a
        // "cut" request the log shows the whole reply, not the half that was sent. Base64 carries
        // the compressed bytes through JSON text.
        entry->WriteString(QStringLiteral("reply"), QString::fromLatin1(reply.toBase64()));
        // The exchange empties fNote while reading it, so a note lands in the entry of the request
        // that made it and not in the next one as well.
        if (!fNote.isEmpty())
            entry->WriteString(QStringLiteral("note"), std::exchange(fNote, QString()));
        fLog.push_back(std::move(entry));
        return answer;
    }

private:
    // The body is parsed before the command is looked at, so "dump" and "log" also need a body
    // that parses. A body that does not, or an unknown command, answers -1.
    TAnswer Control(const QByteArray& query, const QByteArray& body)
    {
        auto js = TJSON::Create();
        try {
            js->LoadFromUtf8(body);
        } catch (const Exception&) {
            return TAnswer::Ok("-1");
        }
        if (query == "fault") {
            // A new fault replaces the previous one completely, because each absent member falls
            // back to its default: {"fault": "cut"} alone means one reply, of whichever method
            // comes next. A count of 0 leaves the fault without effect.
            fFault = js->ReadString(QStringLiteral("fault"), QString());
            fFaultBytes = js->ReadString(QStringLiteral("bytes"), QString()).toUtf8();
            fFaultMs = js->ReadInteger(QStringLiteral("ms"), 0);
            fFaultMethod = js->ReadString(QStringLiteral("method"), QString());
            fFaultCount = js->ReadInteger(QStringLiteral("count"), 1);
            return TAnswer::Ok("0");
        }
        if (query == "retrieve") {
            // From here on "Retrieve" returns this reply for the rest of the run. Synchronise is
            // then not called, so posted activities are not stored and waiting messages stay where
            // they are.
            fRetrieve->Assign(js->Value(QStringLiteral("reply")), false);
            fRetrieveFixed = true;
            return TAnswer::Ok("0");
        }
        if (query == "store") {
            // Works on the top level, one member at a time: a body with "messages" and "validate"
            // assigns those two and leaves the store's other members alone. To change one record
            // of a list, a test sends the list.
            for (int i = 0; i < js->Count(); ++i)
                fStore->Value(js->Item(i).Name()).Assign(js->Item(i), false);
            return TAnswer::Ok("0");
        }
        if (query == "dump")
            return TAnswer::Ok(fStore->ToUtf8());
        if (query == "log") {
            // The entries are moved into the reply, oldest first, which leaves null pointers
            // behind in fLog. The clear that follows is therefore needed for memory safety as well
            // as for starting a new log.
            TJSON log;
            log.SetIntegerArray({});
            for (auto& entry : fLog)
                log.Add(std::move(entry));
            fLog.clear();
            return TAnswer::Ok(log.ToUtf8());
        }
        return TAnswer::Ok("-1");
    }

    // Call this once for each faulty reply, with the bytes as they would go out. It counts the
    // fault down and returns the answer altered to match; a fault it does not know leaves the
    // answer as it was.
    TAnswer ApplyFault(const QByteArray& reply, bool gz)
    {
        // Copied first, since the countdown below may clear fFault while its name is still needed.
        // With a count of 2 the first call leaves 1 and keeps the fault, and the second reaches 0
        // and clears it.
        const QString fault = fFault;
        if (--fFaultCount <= 0)
            fFault.clear();
        TAnswer answer = TAnswer::Ok(reply);
        // "raw" replaces the body even when compression was asked for, while "plain" matters just
        // for such requests and sends the uncompressed text in place of the compressed one.
        // "corrupt" keeps the length, the first 2 and the last 4 bytes: of a 20-byte reply the 14
        // in the middle are overwritten. Replies of 6 bytes or fewer pass unchanged.
        if (fault == QLatin1String("raw"))
            answer.Body = fFaultBytes;
        else if (fault == QLatin1String("plain") && gz)
            answer.Body = fLastPlain;
        else if (fault == QLatin1String("corrupt") && reply.size() > 6)
            answer.Body = reply.left(2) + QByteArray(reply.size() - 6, '\x5A') + reply.right(4);
        else if (fault == QLatin1String("html")) {
            // Here "ms" is no time but the HTTP status: 503 answers with status 503, and a missing
            // or zero value gives 500. The page itself comes from "bytes".
            answer.Status = fFaultMs > 0 ? fFaultMs : 500;
            answer.Body = fFaultBytes;
        } else if (fault == QLatin1String("delay"))
            answer.DelayMs = fFaultMs;
        else if (fault == QLatin1String("stall"))
            answer = answer.Slowly(2, fFaultMs);
        else if (fault == QLatin1String("cut"))
            answer = answer.CutAfter(reply.size() / 2);
        else if (fault == QLatin1String("oversize"))
            answer.Body = "[\"" + QByteArray(65 * 1024 * 1024, 'x') + "\"]";
        else if (fault == QLatin1String("redirect")) {
            // "bytes" holds the target address here. The reply's own content is dropped, though
            // the request behind it has been carried out.
            answer.Status = 302;
            answer.Location = fFaultBytes;
            answer.Body.clear();
        }
        return answer;
    }

    // Compares the address exactly, letter case included, unlike User, which ignores case. The
    // first match wins when a seed holds the same address twice.
    TJSON* Account(const QString& email)
    {
        TJSON& accounts = fStore->Value(QStringLiteral("accounts"));
        for (int i = 0; i < accounts.Count(); ++i)
            if (accounts.Item(i).ReadString(QStringLiteral("email"), QString()) == email)
                return &accounts.Item(i);
        return nullptr;
    }

    // The account rules; 0 and the account when the pair is right.
    int32_t CheckAccount(const QString& email, const QString& hash, TJSON*& account)
    {
        // The pointer is set even when the check then fails, so callers must go by the returned
        // code and not by whether the account is null.
        account = Account(email);
        if (!account)
            return P::rcUnknownEmail;
        // Tested before the hash itself, so an account still in the older form answers rcOldHash
        // whatever hash the client sent. It goes on doing so until updateHash or resetHash clears
        // "oldForm".
        if (account->ReadBoolean(QStringLiteral("oldForm"), false))
            return P::rcOldHash;
        if (account->ReadString(QStringLiteral("hash"), QString()) != hash)
            return P::rcWrongHash;
        return 0;
    }

    // One counter serves projects, tasks, users, groups, activity records, icon hashes and
    // temporary passwords, so ids of different kinds do not overlap. The first call gives 1000 and
    // stores 1001. It lives in the store, so a seed may set "nextId"; seeded ids are not checked
    // against it and should stay below it.
    int32_t NextId()
    {
        const int32_t id = fStore->ReadInteger(QStringLiteral("nextId"), 1000);
        fStore->WriteInteger(QStringLiteral("nextId"), id + 1);
        return id;
    }

    // The list of a project in one of the maps, created on first use.
    TJSON& ProjectList(const char* map, int32_t projectID)
    {
        // The maps are objects keyed by the id as text: the members of project 7 are at "members",
        // then "7". A key that is not there yet comes back null and becomes an empty array, so
        // merely reading an unknown project leaves an empty list in a later dump. Key 0 of "tasks"
        // holds the global tasks.
        TJSON& list = fStore->Value(QString::fromLatin1(map)).Value(QString::number(projectID));
        if (list.IsNull())
            list.SetIntegerArray({});
        return list;
    }

    // Null means that no project has the id; the method handlers turn that into -201 and
    // Synchronise into a null "id".
    TJSON* Project(int32_t projectID)
    {
        TJSON& projects = fStore->Value(QStringLiteral("projects"));
        for (int i = 0; i < projects.Count(); ++i)
            if (projects.Item(i).ReadInteger(QStringLiteral("id"), 0) == projectID)
                return &projects.Item(i);
        return nullptr;
    }

    // Add takes ownership of the node it is given, so an item that belongs to the request body or
    // to another list has to be copied first.
    static void AppendCopy(TJSON& list, const TJSON& item)
    {
        auto copy = TJSON::Create();
        copy->Assign(item, false);
        list.Add(std::move(copy));
    }

    // Two ways to sign in meet here. A GET carries the account's own e-mail and hash in the Basic
    // header, while a POST carries the protocol's fixed pair there and names the account inside
    // its JSON body, where Method checks it.
    QByteArray Answer(const TRequest& request, const QString& method)
    {
        if (request.Method == "GET") {
            if (method != QLatin1String("ServerTime"))
                return Code(P::rcFailed);
            TJSON* account = nullptr;
            const int32_t check = CheckAccount(QString::fromUtf8(request.BasicUser()),
                                               QString::fromUtf8(request.BasicPassword()), account);
            if (check != 0)
                return Code(check);
            // A constant time, so the reply is the same in each run. "Retrieve" answers with the
            // real clock instead.
            return "{\"time\": 1700000000}";
        }
        // The refusal is plain text with an ordinary HTTP success status, neither a result code
        // nor JSON.
        if (request.BasicUser() != P::DefaultAuthUser.toUtf8() ||
            request.BasicPassword() != P::DefaultAuthPassword.toUtf8())
            return "Not authorized!";
        auto body = TJSON::Create();
        try {
            body->LoadFromUtf8(request.Body);
        } catch (const Exception&) {
            return Code(P::rcFailed);
        }
        // An exception while the method runs becomes rcFailed instead of ending the server. There
        // is no rollback: what the method wrote to the store before the exception stays.
        try {
            // Keeps the reply as it was before compression, which the "plain" fault needs after
            // Handle has already replaced its own copy with the compressed bytes.
            fLastPlain = Method(method, *body);
        } catch (const Exception&) {
            fLastPlain = Code(P::rcFailed);
        }
        return fLastPlain;
    }

    // The password requests, which come without the account members: "resetHash" gives the
    // account a temporary password (the log names it) and the status flag 2 (the password must
    // be changed); "updateHash" replaces the hash when the old one matches, and a change of the
    // password (not the upgrade of an older hash form) clears the flag.
    bool PasswordRequest(const QString& method, TJSON& body, QByteArray& reply)
    {
        // False tells Method that the request is of another kind and has to go on to the account
        // check. True means that the reply is filled in, whether it is a success or a refusal.
        if (method != QLatin1String("resetHash") && method != QLatin1String("updateHash"))
            return false;
        TJSON* account = Account(body.ReadString(QStringLiteral("email")));
        if (!account) {
            reply = Code(P::rcUnknownEmail);
            return true;
        }
        const int32_t status = account->ReadInteger(QStringLiteral("status"), 0);
        if (method == QLatin1String("resetHash")) {
            // The number makes each temporary password different: the first one in a fresh store
            // is "temp-1000". It leaves the server through the log's note and is not part of the
            // reply.
            const QString password = QStringLiteral("temp-%1").arg(NextId());
            account->WriteString(QStringLiteral("hash"), THourvaneCloudService::Hash(password, 1));
            account->WriteBoolean(QStringLiteral("oldForm"), false);
            // Sets flag 2 and keeps the other bits: a status of 1 becomes 3.
            account->WriteInteger(QStringLiteral("status"), status | 2);
            fNote = QStringLiteral("temporary password ") + password;
            reply = Code(0);
            return true;
        }
        // The old hash comes in "hash16" and its replacement in "hash32". The stored hash is
        // compared even for an "oldForm" account, which is how a client proves it knows the
        // password during the upgrade that rcOldHash asks for.
        if (account->ReadString(QStringLiteral("hash")) !=
            body.ReadString(QStringLiteral("hash16"))) {
            reply = Code(P::rcWrongHash);
            return true;
        }
        reply = Code(0);
        // The client is told 0 while the hash and "oldForm" stay as they are, so its next request
        // meets rcOldHash again. This lets a test see whether a client repeats the upgrade without
        // end.
        if (account->ReadBoolean(QStringLiteral("stuckOld"), false))
            return true;
        // Has to look at "oldForm" before it is cleared below. An account in the newer form is
        // changing its password, so flag 2 goes: a status of 3 becomes 1. An upgrade from the
        // older form keeps the flag.
        if (!account->ReadBoolean(QStringLiteral("oldForm"), false))
            account->WriteInteger(QStringLiteral("status"), status & ~2);
        account->WriteString(QStringLiteral("hash"), body.ReadString(QStringLiteral("hash32")));
        account->WriteBoolean(QStringLiteral("oldForm"), false);
        return true;
    }

    // A chain of comparisons whose order matters: the first requests need no account, the check in
    // the middle ends the call on any account error, and what follows can rely on a valid account.
    // A name that matches nothing falls through to -100.
    QByteArray Method(const QString& method, TJSON& body)
    {
        // Requests without the account members.
        if (method == QLatin1String("getURL"))
            return "\"https://hourvane.example/account\"";
        if (method == QLatin1String("EchoJSON"))
            return body.ToUtf8();
        if (QByteArray reply; PasswordRequest(method, body, reply))
            return reply;
        TJSON* account = nullptr;
        const int32_t check =
            CheckAccount(body.ReadString(QStringLiteral("email"), QString()),
                         body.ReadString(QStringLiteral("hash"), QString()), account);
        if (check != 0)
            return Code(check);
        // An absent "projectid" reads as 0, which is also the key of the global tasks in
        // ProjectList.
        const int32_t projectID = body.ReadInteger(QStringLiteral("projectid"), 0);

        if (method == QLatin1String("Retrieve"))
            return fRetrieveFixed ? fRetrieve->ToUtf8() : Synchronise(body, *account);
        if (method == QLatin1String("getUserName")) {
            TJSON reply;
            // Copies just the fields that the account has, so a seed decides which ones a client
            // gets to see.
            for (const char* key : {"name", "role", "status", "userID", "statusEx"}) {
                const QString name = QString::fromLatin1(key);
                if (TJSON* value = account->Find(name))
                    reply.WriteObject(name, *value, false);
            }
            return reply.ToUtf8();
        }
        if (method == QLatin1String("addProject")) {
            // The id is taken first because the project record, the member list and the reply all
            // need it.
            const int32_t id = NextId();
            auto project = TJSON::CreateAs(vkObject);
            project->WriteInteger(QStringLiteral("id"), id);
            project->WriteString(QStringLiteral("name"),
                                 body.ReadString(QStringLiteral("projectname")));
            project->WriteInteger(QStringLiteral("color"),
                                  body.ReadInteger(QStringLiteral("projectcolor")));
            fStore->Value(QStringLiteral("projects")).Add(std::move(project));
            // The service makes whoever creates a project its owner.
            auto owner = TJSON::CreateAs(vkObject);
            owner->WriteString(QStringLiteral("email"),
                               account->ReadString(QStringLiteral("email")));
            owner->WriteString(QStringLiteral("name"), account->ReadString(QStringLiteral("name")));
            // Option 1 marks the owner; ValidateEmail answers -3 for a member with this value.
            owner->WriteInteger(QStringLiteral("options"), 1);
            ProjectList("members", id).Add(std::move(owner));
            // The invited users follow the owner in the list. They are copied with whatever
            // members the client sent, since the request body is gone once the request is
            // answered.
            if (TJSON* users = body.Find(QStringLiteral("users")))
                for (int i = 0; i < users->Count(); ++i)
                    AppendCopy(ProjectList("members", id), users->Item(i));
            return "{\"id\": " + QByteArray::number(id) + "}";
        }
        if (method == QLatin1String("deleteProject") || method == QLatin1String("readProject")) {
            TJSON* project = Project(projectID);
            if (!project)
                return Code(-201);
            if (method == QLatin1String("readProject"))
                return project->ToUtf8();
            // Removes the project record and nothing else: its members, tasks, activities and icon
            // stay in their maps. Clients notice the deletion because Project no longer finds the
            // id, so a synchronisation answers it with a null "id".
            fStore->Value(QStringLiteral("projects")).Delete(project);
            return Code(0);
        }
        // The calls that set one project field differ in names alone. Each row gives the method,
        // the member of the request that holds the value and the project field it goes to:
        // "setProjectName" puts "projectname" into "name". A further setter of this kind needs
        // just a new row.
        const struct
        {
            const char* Method;
            const char* Member;
            const char* Field;
        } setters[] = {{"setProjectName", "projectname", "name"},
                       {"setProjectColor", "color", "color"},
                       {"setProjectInfo", "info", "info"},
                       {"setProjectAttr", "attr", "attr"},
                       {"setProjectCloudSettings", "cloudsettings", "cloudsettings"}};
        for (const auto& setter : setters) {
            if (method != QLatin1String(setter.Method))
                continue;
            TJSON* project = Project(projectID);
            if (!project)
                return Code(-201);
            // Assigns the node rather than a text or a number, so one loop serves values of
            // different kinds, such as a name and a colour.
            project->Value(QString::fromLatin1(setter.Field))
                .Assign(body.Value(QString::fromLatin1(setter.Member)), false);
            return Code(0);
        }
        // Stores the icon without touching the project's "imagehash". Synchronise decides by that
        // hash whether to send a picture, so an upload by itself does not make it go out there.
        if (method == QLatin1String("uploadProjectIcon")) {
            fStore->Value(QStringLiteral("icons"))
                .WriteString(QString::number(projectID), body.ReadString(QStringLiteral("bytes")));
            return Code(0);
        }
        if (method == QLatin1String("downloadProjectIcon")) {
            TJSON reply;
            reply.SetAsString(fStore->Value(QStringLiteral("icons"))
                                  .ReadString(QString::number(projectID), QString()));
            return reply.ToUtf8();
        }
        if (method == QLatin1String("listProjects"))
            return Unnamed(fStore->Value(QStringLiteral("projects")));
        if (method == QLatin1String("listProjectsAndUsers")) {
            TJSON reply;
            reply.WriteObject(QStringLiteral("projects"), fStore->Value(QStringLiteral("projects")),
                              false);
            reply.WriteObject(QStringLiteral("users"), fStore->Value(QStringLiteral("users")),
                              false);
            return reply.ToUtf8();
        }
        if (method == QLatin1String("listProjectUsers"))
            return Unnamed(ProjectList("members", projectID));
        if (method == QLatin1String("addProjectUser") ||
            method == QLatin1String("editProjectUser") ||
            method == QLatin1String("deleteProjectUser")) {
            // One search serves three methods. Adding needs the address to be absent (-105
            // otherwise), while editing and deleting need it to be present (-104 otherwise).
            TJSON& members = ProjectList("members", projectID);
            const QString email = body.ReadString(QStringLiteral("useremail"));
            int at = -1;
            for (int i = 0; i < members.Count(); ++i)
                if (members.Item(i).ReadString(QStringLiteral("email"), QString()) == email)
                    at = i;
            if (method == QLatin1String("addProjectUser") && at >= 0)
                return Code(-105);
            if (method != QLatin1String("addProjectUser") && at < 0)
                return Code(-104);
            // Editing is a removal followed by a fresh record at the end of the list. The member's
            // place changes, and just the address, options and cloud settings survive; a "name" it
            // had before is gone.
            if (at >= 0)
                members.Delete(at);
            if (method != QLatin1String("deleteProjectUser")) {
                auto member = TJSON::CreateAs(vkObject);
                member->WriteString(QStringLiteral("email"), email);
                member->WriteInteger(QStringLiteral("options"),
                                     body.ReadInteger(QStringLiteral("options")));
                member->WriteString(QStringLiteral("cloudsettings"),
                                    body.ReadString(QStringLiteral("cloudsettings")));
                members.Add(std::move(member));
            }
            return Code(0);
        }
        if (method == QLatin1String("validateProjectUserEmail"))
            return Code(ValidateEmail(projectID, body.ReadString(QStringLiteral("useremail"))));
        if (method == QLatin1String("validateProjectUser")) {
            const QString email = account->ReadString(QStringLiteral("email"));
            TJSON& members = ProjectList("members", projectID);
            for (int i = 0; i < members.Count(); ++i)
                if (members.Item(i).ReadString(QStringLiteral("email"), QString()) == email)
                    return Code(members.Item(i).ReadInteger(QStringLiteral("options"), 0));
            return Code(-104);
        }
        if (method == QLatin1String("listTasks"))
            return Unnamed(ProjectList("tasks", projectID));
        // The task goes to the global list under key 0 whatever project the request names, and
        // Synchronise sends that list in mode 0. The id is written into the request's task before
        // copying, so the stored copy carries it.
        if (method == QLatin1String("addTask")) {
            const int32_t id = NextId();
            TJSON& task = body.Value(QStringLiteral("task"));
            task.WriteInteger(QStringLiteral("id"), id);
            AppendCopy(ProjectList("tasks", 0), task);
            return Code(id);
        }
        if (method == QLatin1String("updateTask") || method == QLatin1String("deleteTask")) {
            const int32_t id =
                method == QLatin1String("updateTask")
                    ? body.Value(QStringLiteral("task")).ReadInteger(QStringLiteral("id"))
                    : body.ReadInteger(QStringLiteral("taskid"));
            // The id alone decides the answer: 5 gives 0, while 0 or a negative id gives -301. The
            // stored tasks are left as they are.
            return Code(id > 0 ? 0 : -301);
        }
        if (method == QLatin1String("updateTasks")) {
            // The posted list is assigned to the project's list as a whole, not merged task by
            // task.
            TJSON& tasks = ProjectList("tasks", projectID);
            tasks.Assign(body.Value(QStringLiteral("tasks")), false);
            return Code(0);
        }
        if (method == QLatin1String("listUsers")) {
            // The service's refusal comes as the first element's result code.
            const int32_t refused = fStore->ReadInteger(QStringLiteral("listUsersResult"), 0);
            if (refused != 0)
                return "[{\"resultcode\": " + QByteArray::number(refused) + "}]";
            return Unnamed(fStore->Value(QStringLiteral("users")));
        }
        if (method == QLatin1String("listUsersEx"))
            return Unnamed(fStore->Value(QStringLiteral("users")));
        if (method == QLatin1String("addUser")) {
            // Looks for the address in "accounts", while the new record goes to "users". The added
            // user therefore appears in the user lists but cannot sign in, because CheckAccount
            // reads "accounts".
            if (Account(body.ReadString(QStringLiteral("useremail"))))
                return Code(-105);
            const int32_t id = NextId();
            auto user = TJSON::CreateAs(vkObject);
            user->WriteInteger(QStringLiteral("id"), id);
            user->WriteString(QStringLiteral("email"),
                              body.ReadString(QStringLiteral("useremail")));
            user->WriteString(QStringLiteral("name"), body.ReadString(QStringLiteral("username")));
            user->WriteInteger(QStringLiteral("status"),
                               body.ReadInteger(QStringLiteral("userstatus"), 0));
            user->WriteInteger(QStringLiteral("groupID"),
                               body.ReadInteger(QStringLiteral("userGroupID"), 0));
            user->WriteInteger(QStringLiteral("role"),
                               body.ReadInteger(QStringLiteral("userRole"), 0));
            user->WriteString(QStringLiteral("hash"), body.ReadString(QStringLiteral("userhash")));
            fStore->Value(QStringLiteral("users")).Add(std::move(user));
            return Code(id);
        }
        if (method == QLatin1String("updateUsers"))
            return Code(UpdateUsers(body.Value(QStringLiteral("users"))));
        if (method == QLatin1String("updateGroups"))
            return Code(UpdateGroups(body.Value(QStringLiteral("groups"))));
        if (method == QLatin1String("listGroups"))
            return ListGroups(*account);
        if (method == QLatin1String("getUserGroups"))
            return Unnamed(fStore->Value(QStringLiteral("groups")));
        if (method == QLatin1String("addGroup")) {
            const int32_t id = NextId();
            auto group = TJSON::CreateAs(vkObject);
            group->WriteInteger(QStringLiteral("id"), id);
            group->WriteString(QStringLiteral("name"),
                               body.ReadString(QStringLiteral("groupname")));
            fStore->Value(QStringLiteral("groups")).Add(std::move(group));
            return Code(id);
        }
        if (method == QLatin1String("getMessages"))
            return Unnamed(fStore->Value(QStringLiteral("messages")));
        if (method == QLatin1String("benchmark"))
            return Unnamed(fStore->Value(QStringLiteral("projects")));
        return Code(-100);
    }

    // A user of the account list by e-mail (any case), or null.
    TJSON* User(const QString& email)
    {
        TJSON& users = fStore->Value(QStringLiteral("users"));
        for (int i = 0; i < users.Count(); ++i)
            if (users.Item(i)
                    .ReadString(QStringLiteral("email"), QString())
                    .compare(email, Qt::CaseInsensitive) == 0)
                return &users.Item(i);
        return nullptr;
    }

    // Stored groups carry "id" in small letters, while the records that updateGroups posts carry
    // "ID"; callers read the number before they come here.
    TJSON* Group(int32_t id)
    {
        TJSON& groups = fStore->Value(QStringLiteral("groups"));
        for (int i = 0; i < groups.Count(); ++i)
            if (groups.Item(i).ReadInteger(QStringLiteral("id"), 0) == id)
                return &groups.Item(i);
        return nullptr;
    }

    // Whether an address can join a project: the store's "validate" answer for it when set;
    // else the owner -3, another member 1, an address the account list lacks -2, else 0.
    int32_t ValidateEmail(int32_t projectID, const QString& email)
    {
        // A fixed answer wins over the project's real members, so a test can force any code for an
        // address.
        if (TJSON* fixed = fStore->Value(QStringLiteral("validate")).Find(email))
            return fixed->AsInteger();
        if (TJSON* member = Member(projectID, email))
            return member->ReadInteger(QStringLiteral("options"), 0) == 1 ? -3 : 1;
        return User(email) || Account(email) ? 0 : -2;
    }

    // A power administrator (role 20 and above) gets every group and user; another
    // administrator the group of the account ("groupID") and its users.
    QByteArray ListGroups(const TJSON& account)
    {
        TJSON reply;
        TJSON& users = fStore->Value(QStringLiteral("users"));
        // The two kinds of answer have different shapes: role 20 gets "Groups", a list, while role
        // 19 gets "Group", a single object. Both carry "Users".
        if (account.ReadInteger(QStringLiteral("role"), 0) >= 20) {
            reply.WriteObject(QStringLiteral("Groups"), fStore->Value(QStringLiteral("groups")),
                              false);
            reply.WriteObject(QStringLiteral("Users"), users, false);
            return reply.ToUtf8();
        }
        // An account without a group reads as -1. It then gets a "Group" whose "ID" is -1, and the
        // filter below lets every user through. With groupID 4 just the users of group 4 are
        // listed.
        const int32_t groupID = account.ReadInteger(QStringLiteral("groupID"), -1);
        if (TJSON* group = Group(groupID))
            reply.WriteObject(QStringLiteral("Group"), *group, false);
        else
            reply.Value(QStringLiteral("Group")).WriteInteger(QStringLiteral("ID"), -1);
        TJSON& own = reply.Value(QStringLiteral("Users"));
        own.SetIntegerArray({});
        for (int i = 0; i < users.Count(); ++i)
            if (groupID < 0 || users.Item(i).ReadInteger(QStringLiteral("groupID"), 0) == groupID)
                AppendCopy(own, users.Item(i));
        return reply.ToUtf8();
    }

    // A changed user record's user: by its e-mail as loaded, else by its id.
    TJSON* ChangedUser(const TJSON& record)
    {
        // When the record names an address, that alone decides: an unknown one gives null and the
        // id is not tried. A changed address comes separately in "newemail", so "email" is still
        // the one in the store.
        if (record.HasValue(QStringLiteral("email")))
            return User(record.ReadString(QStringLiteral("email"), QString()));
        // The defaults differ on purpose of the comparison, 0 for a stored user and -1 for the
        // record, so two missing ids do not count as a match.
        TJSON& users = fStore->Value(QStringLiteral("users"));
        for (int i = 0; i < users.Count(); ++i)
            if (users.Item(i).ReadInteger(QStringLiteral("id"), 0) ==
                record.ReadInteger(QStringLiteral("id"), -1))
                return &users.Item(i);
        return nullptr;
    }

    // Each changed user found; -103 names one that is not there and changes nothing.
    int32_t UpdateUsers(const TJSON& changed)
    {
        // A first pass without writes makes the refusal all or nothing: when the third of three
        // users is unknown, the first two stay unchanged as well.
        for (int i = 0; i < changed.Count(); ++i)
            if (!ChangedUser(changed.Item(i)))
                return P::rcUnknownEmail;
        for (int i = 0; i < changed.Count(); ++i) {
            const TJSON& c = changed.Item(i);
            TJSON& user = *ChangedUser(c);
            // An empty new address or an empty hash means "leave it", while the name, status,
            // group and role are taken whenever the record has them. A partial record thus changes
            // just what it names.
            const QString newEmail = c.ReadString(QStringLiteral("newemail"), QString());
            if (!newEmail.isEmpty())
                user.WriteString(QStringLiteral("email"), newEmail);
            const QString hash = c.ReadString(QStringLiteral("hash"), QString());
            if (!hash.isEmpty())
                user.WriteString(QStringLiteral("hash"), hash);
            if (c.HasValue(QStringLiteral("name")))
                user.WriteString(QStringLiteral("name"), c.ReadString(QStringLiteral("name")));
            for (const char* key : {"status", "groupID", "role"})
                if (c.HasValue(QString::fromLatin1(key)))
                    user.WriteInteger(QString::fromLatin1(key),
                                      c.ReadInteger(QString::fromLatin1(key)));
        }
        return 0;
    }

    // Each changed group found by its id; -106 names one that is not there and changes nothing.
    int32_t UpdateGroups(const TJSON& changed)
    {
        // The same check-then-write order as in UpdateUsers: one unknown group stops the call
        // before anything is written.
        for (int i = 0; i < changed.Count(); ++i)
            if (!Group(changed.Item(i).ReadInteger(QStringLiteral("ID"), 0)))
                return -106;
        for (int i = 0; i < changed.Count(); ++i) {
            const TJSON& c = changed.Item(i);
            TJSON& group = *Group(c.ReadInteger(QStringLiteral("ID"), 0));
            if (c.HasValue(QStringLiteral("name")))
                group.WriteString(QStringLiteral("name"), c.ReadString(QStringLiteral("name")));
            // The member is spelled "maxusers" in the request and "maxUsers" in the store.
            if (c.HasValue(QStringLiteral("maxusers")))
                group.WriteInteger(QStringLiteral("maxUsers"),
                                   c.ReadInteger(QStringLiteral("maxusers")));
            if (c.HasValue(QStringLiteral("color")))
                group.WriteInteger(QStringLiteral("color"), c.ReadInteger(QStringLiteral("color")));
        }
        return 0;
    }

    // The member record of an account in a project, or null.
    TJSON* Member(int32_t projectID, const QString& email)
    {
        // Goes through ProjectList, so asking about a project without members leaves an empty list
        // for it. The address must match in letter case too.
        TJSON& members = ProjectList("members", projectID);
        for (int i = 0; i < members.Count(); ++i)
            if (members.Item(i).ReadString(QStringLiteral("email"), QString()) == email)
                return &members.Item(i);
        return nullptr;
    }

    // Returns the first record that fits, in place, so that ApplyPosted can overwrite it where it
    // stands.
    static TJSON* RecordWhere(TJSON& records, const std::function<bool(const TJSON&)>& match)
    {
        for (int i = 0; i < records.Count(); ++i)
            if (match(records.Item(i)))
                return &records.Item(i);
        return nullptr;
    }

    // Each posted activity ends in one of three ways: it updates a record found by id or by user
    // and uid, it becomes a new record, or it is skipped. A skipped one gives no error; the client
    // learns the outcome from the activities in the reply.
    void ApplyPosted(TJSON& records, const TJSON& posted, const QString& user, int32_t rights)
    {
        if (rights == 3)
            return; // read only
        // Options 4 and 5 are the personal and restricted members: they may add records and change
        // their own, but not those of others.
        const bool ownOnly = rights == 4 || rights == 5;
        for (int i = 0; i < posted.Count(); ++i) {
            const TJSON& a = posted.Item(i);
            const int32_t id = a.ReadInteger(QStringLiteral("id"), 0);
            const int64_t uid = a.ReadInt64(QStringLiteral("uid"), 0);
            TJSON* record = nullptr;
            // A positive id was given out by this service, so it alone identifies the record. Id 0
            // means that the client has not yet learned one.
            if (id > 0) {
                record = RecordWhere(records, [&](const TJSON& r) {
                    return r.ReadInteger(QStringLiteral("id"), 0) == id;
                });
                if (!record)
                    continue; // unknown here: nothing to update
            } else if (!fStore->ReadBoolean(QStringLiteral("noDedupe"), false)) {
                // Covers a client that lost the reply to its first post. Suppose uid 42 was stored
                // as id 1000 and the reply was cut: the client posts id 0 with uid 42 again, this
                // finds record 1000, and no second record appears. The user is compared too, since
                // two machines of different users may give the same uid.
                record = RecordWhere(records, [&](const TJSON& r) {
                    return r.ReadInt64(QStringLiteral("uid"), 0) == uid &&
                           r.ReadString(QStringLiteral("username"), QString()) == user;
                });
            }
            // Matters for records found by id, as a record found by user and uid belongs to the
            // poster anyway.
            if (record && ownOnly &&
                record->ReadString(QStringLiteral("username"), QString()) != user)
                continue;
            // Both kept values must be read before the Assign below, which brings in the posted
            // members; a repeated post would otherwise put its id 0 over the real one. NextId runs
            // for new records alone, so updates use up no ids.
            const int32_t keptID = record ? record->ReadInteger(QStringLiteral("id"), 0) : NextId();
            // The original user stays when someone else with the rights for it edits the record,
            // so an edit does not change whose activity it is.
            const QString keptUser =
                record ? record->ReadString(QStringLiteral("username"), QString()) : user;
            if (!record)
                record = &records.Add(TJSON::CreateAs(vkObject));
            // A deletion arrives as ordinary content of the posted record and is stored like any
            // other change. The record stays in the list, so other machines still receive it and
            // learn of the deletion.
            record->Assign(a, false);
            record->WriteInteger(QStringLiteral("id"), keptID);
            record->WriteString(QStringLiteral("username"), keptUser);
        }
    }

    // Posted changes are applied before the activities are written into the reply, so a client
    // finds its own new records there with the ids they were just given.
    QByteArray Synchronise(TJSON& body, TJSON& account)
    {
        // Membership goes by the account's e-mail, but activity records are marked with its name.
        // Accounts in one seed need different names, or their records count as those of one user.
        const QString email = account.ReadString(QStringLiteral("email"), QString());
        const QString user = account.ReadString(QStringLiteral("name"), QString());
        const int32_t mode = body.ReadInteger(QStringLiteral("mode"), 0);
        TJSON reply;
        reply.WriteInt64(QStringLiteral("time"), QDateTime::currentSecsSinceEpoch());
        if (mode == 0) {
            TJSON& u = reply.Value(QStringLiteral("user"));
            for (const char* key : {"name", "role", "status", "userID", "statusEx"}) {
                const QString name = QString::fromLatin1(key);
                if (TJSON* value = account.Find(name))
                    u.WriteObject(name, *value, false);
            }
            reply.Value(QStringLiteral("urls")).SetIsNull(true);
            reply.Value(QStringLiteral("urls"))
                .Value(QStringLiteral("help"))
                .SetAsString(QStringLiteral("https://hourvane.example/help"));
            reply.WriteString(QStringLiteral("globattr"),
                              fStore->ReadString(QStringLiteral("globattr"), QString()));
            reply.WriteObject(QStringLiteral("tasks"), ProjectList("tasks", 0), false);
        }
        TJSON* posted = body.Find(QStringLiteral("projects"));
        // Without "projects" in the request the reply has no such member either, which differs
        // from an empty list.
        if (posted) {
            // Gets one answer for each posted project, in the posted order, also for those that
            // are refused.
            TJSON& answers = reply.Value(QStringLiteral("projects"));
            answers.SetIntegerArray({});
            for (int i = 0; i < posted->Count(); ++i) {
                const TJSON& p = posted->Item(i);
                const int32_t projectID = p.ReadInteger(QStringLiteral("ID"), 0);
                TJSON& answer = answers.Add(TJSON::CreateAs(vkObject));
                TJSON* project = Project(projectID);
                // An unknown project and one without this member look the same to the client. The
                // null "id" is then the whole answer, and nothing posted for that project is
                // applied.
                TJSON* member = project ? Member(projectID, email) : nullptr;
                if (!member) {
                    answer.WriteNull(QStringLiteral("id"));
                    continue;
                }
                const int32_t rights = member->ReadInteger(QStringLiteral("options"), 0);
                TJSON& records = ProjectList("activities", projectID);
                if (const TJSON* activities = p.Find(QStringLiteral("activities")))
                    ApplyPosted(records, *activities, user, rights);
                // The posted "description" lands in "info", the field that "setProjectInfo"
                // writes, and goes back under that name in the loop below.
                if (const TJSON* description = p.Find(QStringLiteral("description")))
                    project->WriteString(QStringLiteral("info"), description->AsString());
                if (const TJSON* image = p.Find(QStringLiteral("image"))) {
                    fStore->Value(QStringLiteral("icons"))
                        .WriteString(QString::number(projectID), image->AsString());
                    // The hash is a fresh label such as "h1001", not computed from the picture, so
                    // posting the same picture again changes it too. It differs from the hash in
                    // the request, so the picture also goes back to its sender, together with the
                    // new hash.
                    project->WriteString(QStringLiteral("imagehash"),
                                         QStringLiteral("h%1").arg(NextId()));
                }
                answer.WriteInteger(QStringLiteral("id"), projectID);
                for (const char* key :
                     {"name", "color", "synccode", "cloudsettings", "info", "attr", "imagehash"}) {
                    const QString name = QString::fromLatin1(key);
                    if (TJSON* value = project->Find(name))
                        answer.WriteObject(name, *value, false);
                }
                answer.WriteInteger(QStringLiteral("options"), rights);
                const QString iconHash =
                    project->ReadString(QStringLiteral("imagehash"), QString());
                // The picture is sent just when the client's hash is out of date: with "h1001" on
                // both sides it is left out, and a client that names no hash receives it.
                if (!iconHash.isEmpty() &&
                    iconHash != p.ReadString(QStringLiteral("imagehash"), QString()))
                    answer.WriteString(QStringLiteral("image"),
                                       fStore->Value(QStringLiteral("icons"))
                                           .ReadString(QString::number(projectID), QString()));
                // The complete list goes out, deleted records included; the service does not work
                // out what the client already has.
                if (mode != 2)
                    answer.WriteObject(QStringLiteral("activities"), records, false);
            }
        }
        // Placed after the loop, so mode 2 still stores what was posted, but before the messages,
        // which therefore wait for a request whose reply can carry them.
        if (mode == 2)
            return Code(0);
        TJSON& messages = fStore->Value(QStringLiteral("messages"));
        // Cleared as soon as they are copied into the reply, without knowing whether it arrives:
        // messages in a "cut" reply are not sent again. "getMessages" reads the same list but does
        // not empty it.
        if (messages.Count() > 0) {
            reply.WriteObject(QStringLiteral("messages"), messages, false);
            messages.SetIntegerArray({});
        }
        return reply.ToUtf8();
    }

    // A synchronisation reply whose first two project elements carry each other's id.
    static QByteArray SwapProjectIds(const QByteArray& reply)
    {
        auto js = TJSON::Create();
        try {
            js->LoadFromUtf8(reply);
        } catch (const Exception&) {
            return reply;
        }
        // A refused synchronisation is a bare number, not an object, so the kind is checked before
        // looking for the member. Such replies, and those with fewer than two projects, are
        // returned unchanged.
        TJSON* projects = js->Kind() == vkObject ? js->Find(QStringLiteral("projects")) : nullptr;
        if (!projects || projects->Count() < 2)
            return reply;
        // Both ids are read before either is written, or the second would be lost. Ids 7 and 9
        // come out as 9 and 7, while the names and activities stay where they were.
        const QString first = projects->Item(0).Value(QStringLiteral("id")).AsString();
        const QString second = projects->Item(1).Value(QStringLiteral("id")).AsString();
        projects->Item(0).Value(QStringLiteral("id")).SetAsInteger(second.toInt());
        projects->Item(1).Value(QStringLiteral("id")).SetAsInteger(first.toInt());
        return js->ToUtf8();
    }

    // A member's value without its name.
    static QByteArray Unnamed(const TJSON& node)
    {
        TJSON copy;
        copy.Assign(node, false);
        return copy.ToUtf8();
    }

    // Guards all the fields below; Handle takes it for the whole of a request.
    std::mutex fLock;
    std::unique_ptr<TJSON> fStore;
    std::unique_ptr<TJSON> fRetrieve;
    bool fRetrieveFixed = false;
    std::vector<std::unique_ptr<TJSON>> fLog;
    QString fFault;
    // Compared with the method name without "&gz"; empty means that the fault fits any method.
    QString fFaultMethod;
    // Replies the fault still applies to; at 0 no fault is active.
    int fFaultCount = 0;
    // Used by the fault in hand: the body for "raw" and "html", the target address for "redirect".
    QByteArray fFaultBytes;
    // Milliseconds for "delay" and "stall", the HTTP status for "html".
    int fFaultMs = 0;
    QByteArray fLastPlain;
    // What a request's log entry adds ("note"), such as the temporary password of a reset.
    QString fNote;
};

} // namespace

// Ends with 2 for missing arguments or a seed that cannot be loaded, 1 when the server does not
// start, and 0 once stdin has closed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: hv_fake_cloud certificate.pem key.pem [seed.json [port]]\n");
        return 2;
    }
    std::unique_ptr<TJSON> store = TJSON::CreateAs(vkObject);
    try {
        if (args.size() > 3)
            store->LoadFromFile(args.at(3));
    } catch (const Exception& e) {
        std::fprintf(stderr, "seed: %s\n", e.what());
        return 2;
    }
    // A seed file may hold valid JSON of another kind, such as an array. The store needs named
    // members, so it then starts empty.
    if (store->Kind() != vkObject)
        store = TJSON::CreateAs(vkObject);
    // Declared before the server so that it is destroyed after it: the handler keeps a reference
    // to this object.
    TFakeCloud cloud(std::move(store));
    TLocalHttpServer server(args.at(1), args.at(2), args.size() > 4 ? args.at(4).toInt() : 0);
    if (!server.IsRunning()) {
        std::fprintf(stderr, "%s\n", server.Error().toUtf8().constData());
        return 1;
    }
    // Set before the port is printed, so a test that waits for the "PORT" line cannot send a
    // request before the handler is there.
    server.SetHandler([&cloud](const TRequest& request) { return cloud.Handle(request); });
    std::printf("PORT %d\n", server.Port());
    // Output to a pipe is normally buffered, and without the flush a test waiting for the port
    // would not see the line.
    std::fflush(stdout);
    // Serves until the test closes our stdin (or goes away).
    std::string line;
    // Input lines are read and dropped; what counts is the end of the input. This thread blocks
    // here, so requests are handled on other threads, which is why Handle needs its lock.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
