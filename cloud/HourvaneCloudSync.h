#pragma once

#include "cloud/JSON.h"
#include "core/model/HourvaneCloudService.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class THVANRestClient;
class THourvane;
class THourvaneActivity;
class THourvaneProject;

// One synchronisation of cloud projects through "Retrieve", shared by the synchronous call
// and the background item: built on the main thread, sent, checked whole, then applied on the
// main thread. Between building and applying the user may edit and the model may free
// activities or projects, so the round keeps only cloud ids and activity ids and looks them up
// when it applies.
class THourvaneSyncRound
{
public:
    // Projects empty: every cloud project of the root, and the mode rule (a full one when the
    // last full synchronisation is more than 0.75 day old, or lies after now). The request
    // carries the account members of Credentials first.
    THourvaneSyncRound(THourvane& root, const std::vector<THourvaneProject*>& projects,
                       THourvaneSyncMode mode, const THVANRestClient& credentials);

    THourvaneSyncMode Mode() const { return fMode; }
    THourvane& Root() const { return fRoot; }
    TJSON& Request() { return *fRequest; }
    // How the reply's project elements are matched: by position (the synchronous call) or by
    // the project's cloud id (the background item).
    enum TMatch : uint8_t
    {
        mByPosition,
        mByID
    };
    // The result code of a reply: a transport error or a number as it is (a 0 to a post
    // confirms the batch); an object reply is checked whole and applied, giving 0 (or its
    // "Response" when matched by id). A reply that does not fit the request changes nothing and
    // gives -1; the activities sent stay pending.
    int32_t Apply(const TJSON* reply, TMatch match);
    // Whether the last reply was an object that was applied.
    bool Applied() const { return fApplied; }
    // Records of the applied reply, for the performance text.
    int Records() const { return fRecords; }
    int SentActivities() const { return fSentCount; }

    // The wire record of an activity.
    static void ActivityToJSON(const THourvaneActivity& activity, TJSON& node);
    // The text a project answered by a reply shows beside its state: the changes that went
    // out for it and those the reply made here ("1 change sent, 2 received", "No changes").
    static QString SyncInfoText(int sent, int received);
    // The project's icon for the wire: PNG bytes in Base64, CR LF after every 76 characters.
    static QString ProjectImageToBase64(const THourvaneProject& project);
    // Stores a received icon as "Cache_<name>.png" in the icon folder and gives it to the
    // project. Refused (false, nothing written): no folder, empty or damaged Base64, more than
    // 4 MiB, or bytes no image reader takes.
    static bool StoreProjectIcon(THourvaneProject& project, const QString& data);
    // "Cache_%s.png" with every name character outside [A-Za-z0-9_-] as "_".
    static QString CacheFileName(const QString& projectName);

private:
    struct TAnswer
    {
        const TJSON* Element;
        THourvaneProject* Project; // null: gone here meanwhile
        bool Known;                // false: the cloud does not know it or denies access
    };

    bool Check(const TJSON& reply, TMatch match, std::vector<TAnswer>& answers) const;
    void ApplyObject(const TJSON& reply, TMatch match, const std::vector<TAnswer>& answers);
    void ApplyProject(THourvaneProject& project, const TJSON& element, TMatch match);
    // An activity record of a reply as read; its texts point into the reply.
    struct TWireActivity;
    // Reads the records of one reply into TWireActivity.
    class TWireReader;
    // The number of activities the merge added, changed, took in or removed here.
    int MergeActivities(THourvaneProject& project, const TJSON& items);
    // Whether the record changed a stored value of the activity.
    bool ReadActivity(const TWireActivity& wire, THourvaneActivity& activity);
    // The batch entries still in the model and still pending (of the answered projects when
    // given) go out of that state and stay, with or without a cloud id; only a deleted one
    // without a cloud id is removed.
    void ConfirmBatch(const QSet<int32_t>* onlyProjects);
    // Our timers from other machines that this reply named, once all of it is merged.
    void TakeOverTimer();

    THourvane& fRoot;
    THourvaneSyncMode fMode;
    std::unique_ptr<TJSON> fRequest;
    std::vector<int32_t> fProjectIDs;
    // Per project, the local ids that went out in this round, in the order of its list.
    QHash<int32_t, std::vector<int64_t>> fSentIDs;
    int fSentCount = 0;
    std::vector<THourvaneActivity*> fTimers;
    int64_t fTime = 0;
    bool fApplied = false;
    int fRecords = 0;
};
