/*
 * Two queued items for the REST worker: one synchronises projects, the other fetches the catalogue
 * for a dialog. The synchronising item hands its state from step to step in members: PerformBefore
 * leaves a round and a client, Perform turns them into a reply, and PerformAfter applies that
 * reply and tells the owner. A step that cannot go on leaves the round unset or a code in the
 * result, and the later steps act on that. The catalogue item does its reading and parsing in
 * Perform, since it does not touch the model there.
 */
#include "cloud/HourvaneCloudWork.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "core/model/HourvaneUnit.h"

namespace P = HourvaneCloudProtocol;

namespace {

// The copied password leaves memory as soon as the network no longer needs it.
void Wipe(QString& text)
{
    // Overwriting comes first because clear() merely lets go of the buffer, with the characters
    // still in it.
    text.fill(QChar(0));
    text.clear();
}

} // namespace

// --- THourvaneCloudSynchronize ---

THourvaneCloudSynchronize::THourvaneCloudSynchronize(const std::vector<THourvaneProject*>& projects,
                                                     THourvaneSyncMode mode, QObject* owner,
                                                     TDone onDone)
    : fOnDone(std::move(onDone)), fObj(owner), fAllProjects(projects.empty()), fMode(mode)
{
    // Null entries are skipped, yet the "all projects" flag was taken from the list as passed. A
    // list holding just a null thus gives no ids and still does not mean every project.
    for (const THourvaneProject* p : projects)
        if (p)
            fProjectIDs.push_back(p->dbID());
    fDoPerformBefore = true;
    fDoPerformAfter = true;
}

THourvaneCloudSynchronize::~THourvaneCloudSynchronize()
{
    // Covers an item that is destroyed before its steps ran.
    WipePassword();
}

void THourvaneCloudSynchronize::Create(const std::vector<THourvaneProject*>& projects,
                                       THourvaneSyncMode mode, QObject* owner, TDone onDone)
{
    // The constructor is private, so std::make_unique cannot reach it.
    THVANRestThread::Enqueue(std::unique_ptr<THVANRestObj>(
        new THourvaneCloudSynchronize(projects, mode, owner, std::move(onDone))));
}

void THourvaneCloudSynchronize::RunWithReply(const std::vector<THourvaneProject*>& projects,
                                             THourvaneSyncMode mode, QObject* owner, TDone onDone,
                                             const QByteArray& reply)
{
    // Perform is left out, so nothing is sent; the given bytes take the place of what it would
    // have stored in fJSO.
    THourvaneCloudSynchronize item(projects, mode, owner, std::move(onDone));
    item.PerformBefore();
    bool failed = false;
    // Without a round there is nothing to apply, and a code set by PerformBefore has to reach the
    // owner as it is.
    if (item.fRound) {
        try {
            item.fJSO = TJSON::Create();
            item.fJSO->LoadFromUtf8(reply);
        } catch (const Exception&) {
            // fResponse is still 0 here, so PerformAfter turns this into rcFailed.
            failed = true;
        }
    }
    item.WipePassword();
    item.PerformAfter(failed);
}

void THourvaneCloudSynchronize::WipePassword()
{
    Wipe(fPassword);
}

void THourvaneCloudSynchronize::PerformBefore()
{
    THVANRestClient::Debug(this, QStringLiteral("Start Synchronization."));
    if (!HourvaneExists())
        return;
    THourvane* root = GetHourvane();
    fEmail = root->CloudEmail();
    fPassword = root->CloudPassword();
    // An empty hash means there is nothing to sign in with. No round is built, so Perform returns
    // at once and PerformAfter passes this code on to the owner.
    if (THourvaneCloudService::Hash(fPassword, 1).isEmpty()) {
        fResponse = P::rcWrongHash;
        WipePassword();
        return;
    }
    // Named projects are looked up now: one deleted while the item waited is left out.
    std::vector<THourvaneProject*> projects;
    for (const int32_t id : fProjectIDs)
        if (THourvaneProject* p = root->Projects().GetByID(id))
            projects.push_back(p);
    // This return must stay: the round takes an empty list as every cloud project, so a request
    // for one deleted project would otherwise synchronise them all.
    if (!fAllProjects && projects.empty())
        return;
    // The client has to exist before the round, whose constructor writes the account members from
    // it into the request.
    fRest = THourvaneCloudService::CreateRest(fEmail, fPassword, true);
    fRound = std::make_unique<THourvaneSyncRound>(*root, projects, fMode, *fRest);
}

void THourvaneCloudSynchronize::Perform()
{
    // Tested before fResponse is reset, so that a code from PerformBefore survives.
    if (!fRound)
        return;
    fResponse = 0;
    fJSO = fRest->Retrieve(fRound->Request());
    // A transport error is a number too, so it is ruled out before the value is compared with a
    // code of the service.
    if (!IsRestError(fJSO.get()) && fJSO->Kind() == vkInteger &&
        fJSO->AsInteger() == P::rcOldHash) {
        // The service still holds the older form of the account's hash: replace it once and
        // ask again, whatever the second answer is.
        fJSO.reset();
        fRest->updateHash(fEmail, THourvaneCloudService::Hash(fPassword, 0),
                          THourvaneCloudService::Hash(fPassword, 1));
        fJSO = fRest->Retrieve(fRound->Request());
    }
    // The hash replacement above was the last use of the password.
    WipePassword();
    // The code is stored before the throw because PerformAfter keeps a nonzero fResponse on
    // failure and falls back to rcFailed only for 0.
    if (IsRestError(fJSO.get())) {
        fResponse = fJSO->AsInteger();
        throw THVANException(QStringLiteral("Error: %1").arg(fResponse));
    }
    fPerformance = fRest->Performance();
}

void THourvaneCloudSynchronize::PerformAfter(bool failed)
{
    // Needed again for the ways out of Perform that skip its own wipe: the early return and an
    // exception from a request.
    WipePassword();
    THVANRestClient::Debug(this, failed ? QStringLiteral("Synchronization failed.")
                                        : QStringLiteral("Synchronization  completed."));
    // Stands before any use of the model: once the owner is no longer registered, the reply is
    // dropped unapplied and the callback is not run.
    if (!IsCloudClientRegistered(fObj.data()))
        return;
    if (failed) {
        // Still 0 means the failure came without a code of its own, for example an exception while
        // sending.
        if (fResponse == 0)
            fResponse = P::rcFailed;
    } else if (fRound && HourvaneExists() && GetHourvane() == &fRound->Root()) {
        // The round refers to the root it was built from, so it is used only while that root is
        // still the current one. Otherwise the reply is dropped, but the owner is told all the
        // same.
        fResponse = fRound->Apply(fJSO.get(), THourvaneSyncRound::mByID);
        // A reply that was a mere number sets fResponse but leaves the performance text of the
        // last applied round in place.
        if (fRound->Applied()) {
            THourvane* root = GetHourvane();
            QString text = fPerformance;
            if (fRound->Records() != 0)
                text += QStringLiteral(" - records: ") + QString::number(fRound->Records());
            root->SetCloudPerformance(text);
            THVANRestClient::Debug(this, QStringLiteral("_ ") + text);
        }
    }
    if (fOnDone)
        fOnDone(this);
}

// --- THourvaneCloudListProjectsAndUsers ---

THourvaneCloudListProjectsAndUsers::THourvaneCloudListProjectsAndUsers(QObject* owner, TDone onDone)
    : fOnDone(std::move(onDone)), fObj(owner),
      fProjects(std::make_unique<THourvaneProjectInfoList>())
{
    // Read here, when the item is created, because Perform runs on the worker and must not reach
    // into the model.
    if (HourvaneExists()) {
        fEmail = GetHourvane()->CloudEmail();
        fPassword = GetHourvane()->CloudPassword();
    }
    fDoPerformAfter = true;
}

THourvaneCloudListProjectsAndUsers::~THourvaneCloudListProjectsAndUsers()
{
    Wipe(fPassword);
}

void THourvaneCloudListProjectsAndUsers::Create(QObject* owner, TDone onDone)
{
    THVANRestThread::Enqueue(std::unique_ptr<THVANRestObj>(
        new THourvaneCloudListProjectsAndUsers(owner, std::move(onDone))));
}

void THourvaneCloudListProjectsAndUsers::Perform()
{
    // The same test as in the synchronising item, made here since this item has no step before
    // Perform.
    if (THourvaneCloudService::Hash(fPassword, 1).isEmpty()) {
        Wipe(fPassword);
        fResponse = P::rcWrongHash;
        return;
    }
    auto rest = THourvaneCloudService::CreateRest(fEmail, fPassword, true);
    // Can go before the request, unlike in the synchronisation, which may still need the password
    // to replace an old hash.
    Wipe(fPassword);
    const std::unique_ptr<TJSON> reply = rest->listProjectsAndUsers();
    // Any number is a result code, from the transport or from the service; both lists then stay
    // empty.
    if (IsRestError(reply.get()) || reply->Kind() == vkInteger || reply->Kind() == vkFloat) {
        fResponse = reply->AsInteger();
        return;
    }
    if (reply->Kind() != vkObject) {
        fResponse = P::rcFailed;
        return;
    }
    fResponse = 0;
    // A missing list is not an error and leaves the result empty. Missing members of an entry read
    // as an empty name or 0.
    if (const TJSON* projects = reply->Find(QStringLiteral("Projects")))
        for (int i = 0; i < projects->Count(); ++i) {
            const TJSON& node = projects->Item(i);
            THourvaneProjectInfo* info = fProjects->Add();
            info->Name = node.ReadString(QStringLiteral("Name"), QString());
            info->dbID = node.ReadInteger(QStringLiteral("id"), 0);
            info->Color = static_cast<TColor>(node.ReadInteger(QStringLiteral("color"), 0));
            info->SyncCode = node.ReadInteger(QStringLiteral("synccode"), 0);
            info->Lastactivity = node.ReadInteger(QStringLiteral("lastactivity"), 0);
        }
    if (const TJSON* users = reply->Find(QStringLiteral("Users")))
        for (int i = 0; i < users->Count(); ++i)
            fUsers.emplace_back(users->Item(i).ReadString(QStringLiteral("Name"), QString()),
                                users->Item(i).ReadInteger(QStringLiteral("id"), 0));
}

void THourvaneCloudListProjectsAndUsers::PerformAfter(bool failed)
{
    if (failed)
        THVANRestClient::Debug(this, QStringLiteral("Call projectlist failed..."));
    THVANRestClient::Debug(this, QStringLiteral("Call projectlist Done."));
    if (!IsCloudClientRegistered(fObj.data()))
        return;
    // Overwrites whatever is there, since Perform reports the errors it knows by returning. A
    // failure here is an exception, which may have come after fResponse was set to 0.
    if (failed)
        fResponse = P::rcFailed;
    // The callback is the time to take the projects with ExtractProjects and to copy the users,
    // which go with the item.
    if (fOnDone)
        fOnDone(this);
}
