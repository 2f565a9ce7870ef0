#include "cloud/HourvaneCloudSync.h"

#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudProtocol.h"
#include "core/model/HourvaneActivityHashIndex.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Cp1252.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace P = HourvaneCloudProtocol;

namespace {

constexpr qsizetype kMaxIconBytes = 4 * 1024 * 1024;
// Base64 of the largest icon with its line breaks, and a little room.
constexpr qsizetype kMaxIconText = kMaxIconBytes / 3 * 4 + kMaxIconBytes / 38 + 1024;

// Member names, shared by every node that carries them.
const QString kID = QStringLiteral("id");
const QString kUserName = QStringLiteral("username");
const QString kUID = QStringLiteral("uid");
const QString kProject = QStringLiteral("project");
const QString kStartTime = QStringLiteral("starttime");
const QString kEndTime = QStringLiteral("endtime");
const QString kDescription = QStringLiteral("description");
const QString kTaskName = QStringLiteral("taskname");
const QString kPrice = QStringLiteral("price");
const QString kExPrice = QStringLiteral("exprice");
const QString kStatus = QStringLiteral("status");
const QString kStatusType = QStringLiteral("statustype");
const QString kInvoice = QStringLiteral("invoice");
const QString kTaskType = QStringLiteral("tasktype");
const QString kDeleted = QStringLiteral("deleted");
const QString kActive = QStringLiteral("active");
const QString kSyncCode = QStringLiteral("synccode");
const QString kActivities = QStringLiteral("activities");
const QString kTasks = QStringLiteral("tasks");
const QString kProjects = QStringLiteral("projects");
const QString kMessages = QStringLiteral("messages");

// A member appended without a lookup, null until set: a request of many activities builds no
// name index.
TJSON& Member(TJSON& obj, const QString& name)
{
    return obj.AddNew(vkNull, name);
}

bool IsObjectOrAbsent(const TJSON* js)
{
    return !js || js->Kind() == vkObject;
}

bool IsArrayOfObjects(const TJSON* js, bool indexed = false)
{
    if (!js)
        return true;
    if (js->Kind() != vkArray)
        return false;
    const int count = js->Count();
    for (int i = 0; i < count; ++i) {
        // A long list of records does not fit the caches: the ones a few places on are on
        // their way while this one is looked at.
        if (i + 8 < count)
            __builtin_prefetch(&js->Item(i + 8));
        if (js->Item(i).Kind() != vkObject)
            return false;
        // Their members are read by name: the index is built (or refused) now.
        if (indexed)
            js->Item(i).CreateListIndex();
    }
    return true;
}

bool SameUser(const QString& userName)
{
    return userName.compare(CloudAccountName(), Qt::CaseInsensitive) == 0;
}

// Which of two running activities of one user runs on: the later start in wire seconds, then
// the larger local id. Both machines decide alike whatever their clocks say.
bool StartedLater(const THourvaneActivity& a, const THourvaneActivity& b)
{
    const int64_t sa = DateTimeToCloudTime(a.StartTime());
    const int64_t sb = DateTimeToCloudTime(b.StartTime());
    if (sa != sb)
        return sa > sb;
    return static_cast<uint64_t>(a.ID()) > static_cast<uint64_t>(b.ID());
}

void ReadTask(const TJSON& node, THourvaneTask& task)
{
    task.SetdbID(node.ReadInteger(kID, 0));
    task.SetPrice(node.ReadDouble(kPrice, 0));
    task.SetTaskType(TaskTypeFromOrdinal(node.ReadInteger(kTaskType, 0)));
    task.SetIsDefault(node.ReadBoolean(QStringLiteral("isdefault"), false));
    task.SetVAT(node.ReadDouble(QStringLiteral("vat"), 0));
}

void FillTasks(THourvaneTaskList& list, const TJSON& items)
{
    for (int i = 0; i < items.Count(); ++i) {
        const TJSON& node = items.Item(i);
        ReadTask(node, *list.Add(node.ReadString(QStringLiteral("name"), QString())));
    }
}

bool SameName(const QString& name, const QString& key)
{
    return name.size() == key.size() &&
           (name == key || name.compare(key, Qt::CaseInsensitive) == 0);
}

} // namespace

struct THourvaneSyncRound::TWireActivity
{
    int32_t ID = 0;
    int64_t UID = 0;
    const QString* UserName = &NoText();
    int64_t StartTime = 0;
    int64_t EndTime = 0;
    const QString* Description = &NoText();
    const QString* TaskName = &NoText();
    double Price = 0;
    const QString* Status = nullptr; // null: not given
    int32_t StatusType = -1;         // -1: not given
    const QString* Invoice = &NoText();
    int32_t TaskType = -1;
    bool Deleted = false;
    bool Active = false;

    static const QString& NoText()
    {
        static const QString empty;
        return empty;
    }
};

// One pass over the members of a record: a reply of many activities builds no name index for
// each of them, and a repeated member simply takes the later value. The records of a reply
// repeat one member order and the parser shares one text per name, so the field of a member
// is first looked for by the address of its name's text at that position; the names are
// compared only when that fails.
class THourvaneSyncRound::TWireReader
{
public:
    void Read(const TJSON& node, TWireActivity& w)
    {
        w = TWireActivity();
        const int count = node.Count();
        for (int i = 0; i < count; ++i) {
            const TJSON& m = node.Item(i);
            switch (FieldAt(i, m.Name())) {
            case fdID:
                w.ID = m.AsInteger();
                break;
            case fdUID:
                w.UID = m.AsInt64();
                break;
            case fdUserName:
                w.UserName = &m.AsString();
                break;
            case fdStartTime:
                w.StartTime = m.AsInt64();
                break;
            case fdEndTime:
                w.EndTime = m.AsInt64();
                break;
            case fdDescription:
                w.Description = &m.AsString();
                break;
            case fdTaskName:
                w.TaskName = &m.AsString();
                break;
            case fdPrice:
                w.Price = m.AsDouble();
                break;
            case fdStatus:
                w.Status = &m.AsString();
                break;
            case fdStatusType:
                w.StatusType = m.AsInteger();
                break;
            case fdInvoice:
                w.Invoice = &m.AsString();
                break;
            case fdTaskType:
                w.TaskType = m.AsInteger();
                break;
            case fdDeleted:
                w.Deleted = m.AsBoolean();
                break;
            case fdActive:
                w.Active = m.AsBoolean();
                break;
            case fdProject:
            case fdOther:
                break;
            }
        }
    }

    // Whether every member Read takes has its kind and range: integer times within the years
    // a date serial holds, flags, texts, a price that is a number, the two ordinals, and a
    // project that is this element's (projectID below 0: any). A word where a time belongs
    // would read as 0 and put the activity in 1970.
    bool Valid(const TJSON& node, int32_t projectID)
    {
        const int count = node.Count();
        for (int i = 0; i < count; ++i) {
            const TJSON& m = node.Item(i);
            int64_t v = 0;
            switch (FieldAt(i, m.Name())) {
            case fdID:
                if (!Integer(m, v) || v < 0 || v > INT32_MAX)
                    return false;
                break;
            case fdUID:
                if (!Integer(m, v))
                    return false;
                break;
            case fdStartTime:
            case fdEndTime:
                if (!Integer(m, v) || v < 0 || v > kLastWireSecond)
                    return false;
                break;
            case fdStatusType:
                if (!Integer(m, v) || v < ptsOpen || v > ptsClosed)
                    return false;
                break;
            case fdTaskType:
                if (!Integer(m, v) || v < ttStandard || v > ttBudget)
                    return false;
                break;
            case fdPrice:
                if (!Number(m))
                    return false;
                break;
            case fdDeleted:
            case fdActive:
                if (!Flag(m))
                    return false;
                break;
            case fdUserName:
            case fdDescription:
            case fdTaskName:
            case fdStatus:
            case fdInvoice:
                if (m.Kind() == vkArray || m.Kind() == vkObject)
                    return false;
                break;
            case fdProject:
                if (projectID >= 0 && (!Integer(m, v) || v != projectID))
                    return false;
                break;
            case fdOther:
                break;
            }
        }
        return true;
    }

private:
    enum TField : uint8_t
    {
        fdOther,
        fdID,
        fdUID,
        fdUserName,
        fdStartTime,
        fdEndTime,
        fdDescription,
        fdTaskName,
        fdPrice,
        fdStatus,
        fdStatusType,
        fdInvoice,
        fdTaskType,
        fdDeleted,
        fdActive,
        fdProject
    };
    // 9999-12-31 23:59:59, the last second a date serial of the model holds.
    static constexpr int64_t kLastWireSecond = 253402300799LL;

    // An integer as a number or as the text of one (a service may quote its numbers).
    static bool Integer(const TJSON& m, int64_t& v)
    {
        if (m.Kind() == vkInteger) {
            v = m.AsInt64();
            return v != 0 || IsZeroText(m.AsString());
        }
        if (m.Kind() != vkString)
            return false;
        bool ok = false;
        v = m.AsString().toLongLong(&ok);
        return ok;
    }
    static bool IsZeroText(const QString& text)
    {
        return text == QLatin1String("0") || text == QLatin1String("-0");
    }
    static bool Number(const TJSON& m)
    {
        if (m.Kind() == vkInteger || m.Kind() == vkFloat)
            return std::isfinite(m.AsDouble());
        if (m.Kind() != vkString)
            return false;
        bool ok = false;
        return std::isfinite(QLocale::c().toDouble(m.AsString(), &ok)) && ok;
    }
    static bool Flag(const TJSON& m)
    {
        if (m.Kind() == vkBoolean)
            return true;
        int64_t v = 0;
        return Integer(m, v) && (v == 0 || v == 1);
    }
    // The name text last met at a position, alive as long as the reply.
    struct TSeen
    {
        const QChar* Text = nullptr;
        qsizetype Size = -1;
        TField Field = fdOther;
    };

    TField FieldAt(int position, const QString& name)
    {
        if (position >= static_cast<int>(fSeen.size()))
            return FieldOf(name);
        TSeen& seen = fSeen[static_cast<size_t>(position)];
        if (seen.Text == name.constData() && seen.Size == name.size())
            return seen.Field;
        seen = {name.constData(), name.size(), FieldOf(name)};
        return seen.Field;
    }

    static TField FieldOf(const QString& name)
    {
        static const std::pair<const QString*, TField> known[] = {{&kID, fdID},
                                                                  {&kUID, fdUID},
                                                                  {&kUserName, fdUserName},
                                                                  {&kStartTime, fdStartTime},
                                                                  {&kEndTime, fdEndTime},
                                                                  {&kDescription, fdDescription},
                                                                  {&kTaskName, fdTaskName},
                                                                  {&kPrice, fdPrice},
                                                                  {&kStatus, fdStatus},
                                                                  {&kStatusType, fdStatusType},
                                                                  {&kInvoice, fdInvoice},
                                                                  {&kTaskType, fdTaskType},
                                                                  {&kDeleted, fdDeleted},
                                                                  {&kActive, fdActive},
                                                                  {&kProject, fdProject}};
        for (const auto& [key, field] : known)
            if (SameName(name, *key))
                return field;
        return fdOther;
    }

    std::array<TSeen, 24> fSeen;
};

THourvaneSyncRound::THourvaneSyncRound(THourvane& root,
                                       const std::vector<THourvaneProject*>& projects,
                                       THourvaneSyncMode mode, const THVANRestClient& credentials)
    : fRoot(root), fMode(mode)
{
    std::vector<THourvaneProject*> chosen = projects;
    if (projects.empty()) {
        const double now = Now();
        double& lastFull = LastFullSyncTime();
        if (mode == smFull) {
            lastFull = now;
        } else if (mode == smChanges && (now - lastFull > 0.75 || lastFull > now)) {
            // A last full synchronisation after now means the clock was set back: it is due.
            fMode = smFull;
            lastFull = now;
        }
        for (THourvaneProject* p : root.Projects())
            if (p->Cloud())
                chosen.push_back(p);
    }

    fRequest = TJSON::CreateTree(vkObject);
    credentials.AddCredentials(*fRequest);
    // Each sent activity is marked on its way: told once per project, when the request is
    // built.
    const TEventBatch batch(root.Events());
    if (!chosen.empty()) {
        TJSON& list = fRequest->AddNew(vkArray, kProjects);
        for (THourvaneProject* p : chosen) {
            TJSON& node = list.AddNew(vkObject);
            Member(node, QStringLiteral("ID")).SetAsInt64(p->dbID());
            if (p->ImageHash() == QLatin1String("new") && p->Image())
                Member(node, QStringLiteral("image")).SetAsString(ProjectImageToBase64(*p));
            Member(node, QStringLiteral("imagehash")).SetAsString(p->ImageHash());
            Member(node, QStringLiteral("attr")).SetAsString(p->Attributes());
            if (!p->ClientNumber().isEmpty())
                Member(node, QStringLiteral("clientNumber")).SetAsString(p->ClientNumber());
            if (p->DescriptionChanged())
                Member(node, kDescription).SetAsString(p->Description());
            TJSON* activities = nullptr;
            std::vector<int64_t>& sent = fSentIDs[p->dbID()];
            const THourvaneActivityListOwner& owned = p->Activities();
            const int count = owned.Count();
            for (int i = 0; i < count; ++i) {
                THourvaneActivity* a = owned[i];
                if (a->Modified() == msUnchanged)
                    continue;
                // The activities a few places on are on their way while this one is written.
                if (i + 4 < count)
                    __builtin_prefetch(owned[i + 4]);
                if (!activities) {
                    // Room for the rest of the list at once: a first upload sends every
                    // activity of the project, and a list grown step by step copies itself.
                    activities = &node.AddNew(vkArray, kActivities);
                    activities->ReserveItems(count - i);
                    sent.reserve(static_cast<size_t>(count - i));
                }
                ActivityToJSON(*a, activities->AddNew(vkObject));
                a->SetModifiedState(msPending);
                sent.push_back(a->ID());
                ++fSentCount;
            }
            fProjectIDs.push_back(p->dbID());
        }
    }
    Member(*fRequest, QStringLiteral("mode")).SetAsInt64(fMode);
}

void THourvaneSyncRound::ActivityToJSON(const THourvaneActivity& a, TJSON& node)
{
    node.ReserveItems(17); // the members below
    Member(node, kID).SetAsInt64(a.dbID());
    Member(node, kUserName).SetAsString(CloudAccountName());
    Member(node, kUID).SetAsInt64(a.ID());
    Member(node, kProject).SetAsInt64(a.Project()->dbID());
    Member(node, kStartTime).SetAsInt64(DateTimeToCloudTime(a.StartTime()));
    Member(node, kEndTime).SetAsInt64(DateTimeToCloudTime(a.EndTime()));
    Member(node, kDescription).SetAsString(a.Description());
    Member(node, kTaskName).SetAsString(a.TaskName());
    Member(node, kPrice).SetAsDouble(a.Price());
    Member(node, kExPrice).SetAsDouble(0);
    Member(node, kStatus).SetAsString(a.Status());
    Member(node, kStatusType).SetAsInt64(a.StatusType());
    Member(node, kInvoice).SetAsString(a.InvoiceNumber());
    Member(node, kTaskType).SetAsInt64(a.TaskType());
    Member(node, kDeleted).SetAsBoolean(a.Deleted());
    Member(node, kActive).SetAsBoolean(a.ActiveState() == asActive);
    Member(node, kSyncCode);
}

QString THourvaneSyncRound::ProjectImageToBase64(const THourvaneProject& project)
{
    const QImage* image = project.Image();
    if (!image)
        return QString();
    QImage picture = image->convertToFormat(QImage::Format_ARGB32);
    const QString ext = QFileInfo(project.ImageName()).suffix().toLower();
    if (ext != QLatin1String("ico") && ext != QLatin1String("png")) {
        // A picture without an alpha channel of its own: white is its transparent colour.
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if ((line[x] & 0x00FFFFFF) == 0x00FFFFFF)
                    line[x] = 0;
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QByteArray base64 = png.toBase64();
    QByteArray text;
    text.reserve(base64.size() + base64.size() / 76 * 2);
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            text += "\r\n";
        text += base64.mid(i, 76);
    }
    return QString::fromLatin1(text);
}

QString THourvaneSyncRound::CacheFileName(const QString& projectName)
{
    QString name = projectName;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return QStringLiteral("Cache_%1.png").arg(name);
}

bool THourvaneSyncRound::StoreProjectIcon(THourvaneProject& project, const QString& data)
{
    const QString folder = CloudIconFolder();
    if (folder.isEmpty() || data.isEmpty() || data.size() > kMaxIconText)
        return false;
    QByteArray text = ToCp1252(data);
    text.replace("\r", "").replace("\n", "");
    const auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() > kMaxIconBytes)
        return false;
    QImage probe;
    if (!probe.loadFromData(decoded.decoded))
        return false;
    const QString fileName = QDir(folder).filePath(CacheFileName(project.Name()));
    if (!WriteFileAtomic(fileName, decoded.decoded))
        return false;
    project.SetImageName(fileName);
    return true;
}

int32_t THourvaneSyncRound::Apply(const TJSON* reply, TMatch match)
{
    // The screens hear of the merge once, at its end.
    TEventBatch batch(fRoot.Events());
    if (!reply)
        return P::rcFailed;
    if (IsRestError(reply))
        return reply->AsInteger();
    if (reply->Kind() == vkInteger || reply->Kind() == vkFloat) {
        const int32_t code = reply->Kind() == vkInteger ? reply->AsInteger()
                                                        : static_cast<int32_t>(reply->AsDouble());
        if (code == 0 && fMode == smPost)
            ConfirmBatch(nullptr);
        return code;
    }
    if (reply->Kind() != vkObject)
        return P::rcFailed;
    std::vector<TAnswer> answers;
    try {
        // Lookups build the name indexes that the apply uses; a reply they refuse (repeated
        // names) is refused here, before anything changed.
        if (!Check(*reply, match, answers))
            return P::rcFailed;
    } catch (const Exception&) {
        return P::rcFailed;
    }
    ApplyObject(*reply, match, answers);
    return match == mByID ? reply->ReadInteger(QStringLiteral("Response"), 0) : 0;
}

bool THourvaneSyncRound::Check(const TJSON& reply, TMatch match,
                               std::vector<TAnswer>& answers) const
{
    if (!IsObjectOrAbsent(reply.Find(QStringLiteral("user"))) ||
        !IsObjectOrAbsent(reply.Find(QStringLiteral("urls"))) ||
        !IsArrayOfObjects(reply.Find(kTasks), true) ||
        !IsArrayOfObjects(reply.Find(kMessages), true))
        return false;
    if (const TJSON* user = reply.Find(QStringLiteral("user")))
        user->CreateListIndex();
    const TJSON* projects = reply.Find(kProjects);
    if (!IsArrayOfObjects(projects))
        return false;
    if (!projects)
        return true;
    QSet<int32_t> seen;
    TWireReader records;
    for (int i = 0; i < projects->Count(); ++i) {
        const TJSON& element = projects->Item(i);
        if (!IsArrayOfObjects(element.Find(kActivities)) ||
            !IsArrayOfObjects(element.Find(kTasks), true))
            return false;
        const TJSON* id = element.Find(kID);
        const bool known = id && !id->IsNull();
        if (known && id->Kind() != vkInteger)
            return false;
        // Every value of every record, before anything is applied: one record that names
        // another project (it would be merged into this one) or holds a word where a time
        // belongs refuses the whole reply.
        if (const TJSON* activities = element.Find(kActivities))
            for (int r = 0; r < activities->Count(); ++r)
                if (!records.Valid(activities->Item(r), known ? id->AsInteger() : -1))
                    return false;
        if (match == mByPosition) {
            if (static_cast<size_t>(i) >= fProjectIDs.size())
                return false;
            const int32_t sent = fProjectIDs[static_cast<size_t>(i)];
            if (known && id->AsInteger() != sent)
                return false;
            answers.push_back({&element, fRoot.Projects().GetByID(sent), known});
        } else {
            if (!known)
                continue;
            const int32_t projectID = id->AsInteger();
            if (seen.contains(projectID))
                return false;
            seen.insert(projectID);
            if (std::find(fProjectIDs.begin(), fProjectIDs.end(), projectID) == fProjectIDs.end())
                continue;
            answers.push_back({&element, fRoot.Projects().GetByID(projectID), true});
        }
    }
    return true;
}

void THourvaneSyncRound::ApplyObject(const TJSON& reply, TMatch match,
                                     const std::vector<TAnswer>& answers)
{
    fRecords = 0;
    fApplied = true;
    fTime = reply.ReadInt64(QStringLiteral("time"), 0);
    if (fMode == smFull) {
        if (const TJSON* user = reply.Find(QStringLiteral("user"))) {
            THourvaneCloudAccount& account = CloudAccount();
            CloudAccountName() = user->ReadString(QStringLiteral("name"), CloudAccountName());
            account.Role = user->ReadInteger(QStringLiteral("role"), account.Role);
            account.Status = user->ReadInteger(QStringLiteral("status"), account.Status);
            account.ID = user->ReadInteger(QStringLiteral("userID"), account.ID);
            account.StatusEx = user->ReadInteger(QStringLiteral("statusEx"), account.StatusEx);
            fRoot.SetCloudUserID(account.ID);
        }
        if (const TJSON* urls = reply.Find(QStringLiteral("urls"))) {
            QStringList& links = CloudAccount().Links;
            links.clear();
            for (int i = 0; i < urls->Count(); ++i)
                links << urls->Item(i).Name() + QLatin1Char('=') + urls->Item(i).AsString();
        }
        CloudGlobalAttributes() = reply.ReadString(QStringLiteral("globattr"), QString());
    }
    if (const TJSON* tasks = reply.Find(kTasks)) {
        // Tasks the cloud never knew (made before connecting, or whose upload failed) stay,
        // with their rates and VAT, unless the cloud now has one of that name.
        QSet<QString> names;
        for (int i = 0; i < tasks->Count(); ++i)
            names.insert(tasks->Item(i).ReadString(QStringLiteral("name"), QString()).toLower());
        THourvaneTaskList& global = fRoot.Tasks();
        for (int i = global.Count() - 1; i >= 0; --i) {
            const THourvaneTask* task = global.Task(i);
            if (task->dbID() != 0 || names.contains(task->Name().toLower()))
                global.Delete(i);
        }
        FillTasks(global, *tasks);
        fRecords += tasks->Count();
    }
    QSet<int32_t> answered;
    for (const TAnswer& answer : answers) {
        if (!answer.Project) // deleted here meanwhile
            continue;
        if (!answer.Known) {
            answer.Project->SetLastSyncInfo(
                QStringLiteral("Error: Project not found on server or no access"));
            continue;
        }
        answered.insert(answer.Project->dbID());
        ApplyProject(*answer.Project, *answer.Element, match);
    }
    TakeOverTimer();
    if (const TJSON* messages = reply.Find(kMessages))
        for (int i = 0; i < messages->Count(); ++i) {
            const TJSON& m = messages->Item(i);
            fRoot.CloudMessages().Add(m.ReadInteger(QStringLiteral("kind"), 0),
                                      m.ReadInteger(kID, 0),
                                      CloudTimeToDateTime(m.ReadInt64(QStringLiteral("time"), 0)),
                                      m.ReadString(QStringLiteral("text"), QString()));
        }
    if (fMode == smChanges)
        ConfirmBatch(&answered);
}

void THourvaneSyncRound::ApplyProject(THourvaneProject& project, const TJSON& element, TMatch match)
{
    project.SetCloudOptions(element.ReadInteger(QStringLiteral("options"), project.CloudOptions()));
    project.SetSyncCode(element.ReadInteger(kSyncCode, project.SyncCode()));
    project.SetColorField(
        static_cast<TColor>(element.ReadInteger(QStringLiteral("color"), project.Color())));
    if (const TJSON* settings = element.Find(QStringLiteral("cloudsettings")))
        project.SetCloudSettings(settings->AsString());
    if (const TJSON* info = element.Find(QStringLiteral("info"))) {
        project.SetDescription(info->AsString());
        project.SetDescriptionChanged(false);
    }
    project.SetAttributesField(element.ReadString(QStringLiteral("attr"), project.Attributes()));
    if (const TJSON* name = element.Find(QStringLiteral("name")))
        project.SetUniqueName(name->AsString());
    project.SetLastSyncTime(static_cast<int32_t>(fTime));

    const TJSON* image = element.Find(QStringLiteral("image"));
    const QString imageHash = element.ReadString(QStringLiteral("imagehash"), QString());
    if (image && image->Kind() == vkString && imageHash != project.ImageHash() &&
        project.ImageHash() != QLatin1String("local") &&
        StoreProjectIcon(project, image->AsString()))
        project.SetImageHash(imageHash);

    if (const TJSON* client = element.Find(QStringLiteral("clientNumber")))
        if (match == mByPosition || !client->AsString().isEmpty())
            project.SetClientNumber(client->AsString());

    fRecords += 1;
    if (const TJSON* tasks = element.Find(kTasks)) {
        project.ProjectTasks().Clear();
        FillTasks(project.ProjectTasks(), *tasks);
        fRecords += tasks->Count();
    }
    int received = 0;
    if (const TJSON* activities = element.Find(kActivities)) {
        received = MergeActivities(project, *activities);
        fRecords += activities->Count();
    }
    const auto sent = fSentIDs.constFind(project.dbID());
    project.SetLastError(0);
    project.SetLastSyncInfo(
        SyncInfoText(sent == fSentIDs.cend() ? 0 : static_cast<int>(sent->size()), received));
}

QString THourvaneSyncRound::SyncInfoText(int sent, int received)
{
    // The changes that went out, and those the reply made here: never the records of the
    // reply, which repeat what was sent and, in a full round, everything the cloud holds.
    const auto changes = [](int n, const char* what) -> QString {
        return (n == 1 ? QStringLiteral("1 change ") : QStringLiteral("%1 changes ").arg(n)) +
               QLatin1String(what);
    };
    if (sent > 0 && received > 0)
        return changes(sent, "sent") + QStringLiteral(", %1 received").arg(received);
    if (sent > 0)
        return changes(sent, "sent");
    if (received > 0)
        return changes(received, "received");
    return QStringLiteral("No changes");
}

namespace {

// The activities of the model's other projects by cloud id (the first of a repeated one).
QHash<int32_t, THourvaneActivity*> ActivitiesElsewhere(THourvane& root,
                                                       const THourvaneProject& project)
{
    QHash<int32_t, THourvaneActivity*> found;
    for (THourvaneProject* p : root.Projects()) {
        if (p == &project)
            continue;
        for (THourvaneActivity* a : p->Activities())
            if (a->dbID() > 0)
                if (!found.contains(a->dbID()))
                    found.insert(a->dbID(), a);
    }
    return found;
}

} // namespace

int THourvaneSyncRound::MergeActivities(THourvaneProject& project, const TJSON& items)
{
    int received = 0;
    THourvaneActivityListOwner& owned = project.Activities();
    THourvaneActivityHashIndex index(owned);
    // Whether an activity runs on another device is what its latest record says. A full reply
    // lists every activity, running ones included; a reply of changes names only what changed
    // since, so another device's timer it leaves out still runs: dropped here, it would count
    // as an activity of no time until the next full round.
    if (fMode != smChanges)
        project.ActiveRemoteActivities().Clear();
    // The ids that went out, as a set when a record without a cloud id asks.
    static const std::vector<int64_t> none;
    const auto found = fSentIDs.constFind(project.dbID());
    const std::vector<int64_t>& sentIDs = found == fSentIDs.cend() ? none : *found;
    QSet<int64_t> sent;
    bool sentMade = false;
    auto wentOut = [&](int64_t id) {
        if (!sentMade) {
            sent = QSet<int64_t>(sentIDs.begin(), sentIDs.end());
            sentMade = true;
        }
        return sent.contains(id);
    };
    // What the reply mentioned, a flag per list position: the list only grows at its end
    // while the records are merged.
    std::vector<bool> mentioned(static_cast<size_t>(owned.Count()), false);
    // The other projects' activities by cloud id, made at the first record this project lacks.
    QHash<int32_t, THourvaneActivity*> elsewhere;
    bool elsewhereMade = false;
    // Cloud ids to take from other projects, with their records, and those activities by project.
    QHash<int32_t, int> movingIn;
    QHash<THourvaneProject*, QSet<const THourvaneActivity*>> comingFrom;
    TWireReader reader;
    TWireActivity w;
    const int count = items.Count();
    for (int i = 0; i < count; ++i) {
        // A big reply does not fit the caches: the records a few places on are asked for in
        // stages (the record, its list of members, the members, their values) while this one
        // is merged.
        if (i + 8 < count)
            __builtin_prefetch(&items.Item(i + 8));
        if (i + 6 < count)
            items.Item(i + 6).Prefetch(TJSON::pfList);
        if (i + 4 < count)
            items.Item(i + 4).Prefetch(TJSON::pfChildren);
        if (i + 2 < count)
            items.Item(i + 2).Prefetch(TJSON::pfValues);
        reader.Read(items.Item(i), w);
        int at = w.ID > 0 ? index.PositionOfDbID(w.ID) : -1;
        if (at >= 0 && mentioned[static_cast<size_t>(at)])
            continue; // the cloud repeated a record
        if (at < 0 && w.UID != 0 && SameUser(*w.UserName)) {
            // An id-less activity of ours that this record answers: it went out in this round,
            // or it starts at the same wire second (copied data files repeat local ids).
            for (const int candidate : index.IdlessPositionsByID(w.UID))
                if (!mentioned[static_cast<size_t>(candidate)] &&
                    (wentOut(w.UID) ||
                     DateTimeToCloudTime(index.At(candidate)->StartTime()) == w.StartTime)) {
                    at = candidate;
                    break;
                }
        }
        if (at >= 0) {
            // A reply lists the activities in the order the list has them, mostly: those of
            // the next records are asked for, and the text the next but one compares.
            if (at + 4 < owned.Count())
                __builtin_prefetch(owned[at + 4]);
            if (at + 2 < owned.Count())
                __builtin_prefetch(owned[at + 2]->Description().constData());
            mentioned[static_cast<size_t>(at)] = true;
            THourvaneActivity* local = index.At(at);
            // An activity of ours without a cloud id went out, in this round or in a post the
            // cloud confirmed earlier: this record is the cloud's answer to it.
            const bool answer = local->dbID() == 0 || wentOut(local->ID());
            if (local->dbID() == 0 && w.ID > 0) {
                local->SetdbID(w.ID);
                index.TookDbID(local);
            }
            // A local edit made meanwhile wins; it goes out with the next synchronisation.
            // The cloud's answer to what went out is no change received, even where the cloud
            // filled in a value (the user's name).
            if (local->Modified() != msModified && ReadActivity(w, *local) && !answer)
                ++received;
            continue;
        }
        if (w.Deleted)
            continue; // a deletion of something this machine never had
        // One local activity per cloud id across the model: a record the cloud now files
        // under this project takes the activity another local project holds (moved after
        // this pass, one pass per project it leaves), instead of a second copy that would
        // count its time twice.
        if (w.ID > 0) {
            if (!elsewhereMade) {
                elsewhere = ActivitiesElsewhere(fRoot, project);
                elsewhereMade = true;
            }
            if (movingIn.contains(w.ID))
                continue; // the cloud repeated a record
            if (THourvaneActivity* other = elsewhere.take(w.ID)) {
                movingIn.insert(w.ID, i);
                comingFrom[other->Project()].insert(other);
                continue;
            }
        }
        auto fresh = std::make_unique<THourvaneActivity>(&project);
        // A second record of one local id gets an id of its own.
        fresh->SetID(w.UID != 0 && !index.IDUsed(w.UID) ? w.UID : fRoot.GenerateID());
        THourvaneActivity* added = owned.Append(std::move(fresh));
        mentioned.push_back(true);
        ReadActivity(w, *added);
        ++received;
        // A record repeated later in this reply finds it, as one already here would be.
        index.Appended(owned.Count() - 1);
    }
    for (auto from = comingFrom.cbegin(); from != comingFrom.cend(); ++from) {
        const QSet<const THourvaneActivity*>& taking = from.value();
        const int first = owned.Count();
        owned.TakeFrom(
            from.key()->Activities(),
            [&](const THourvaneActivity& a) { return taking.contains(&a); },
            [&](THourvaneActivity& a) {
                if (index.IDUsed(a.ID()))
                    a.SetID(fRoot.GenerateID());
                index.UseID(a.ID());
            });
        for (int at = first; at < owned.Count(); ++at) {
            THourvaneActivity* taken = owned[at];
            mentioned.push_back(true);
            ++received;
            // A local edit made meanwhile wins, as for an activity that stayed put.
            if (taken->Modified() != msModified) {
                reader.Read(items.Item(movingIn.value(taken->dbID())), w);
                ReadActivity(w, *taken);
            }
            index.Appended(at);
        }
    }
    // RemoveIf asks about every activity once, in list order.
    size_t position = 0;
    owned.RemoveIf([&](const THourvaneActivity& a) {
        const bool wasMentioned = mentioned[position++];
        if (a.Modified() == msModified)
            return false;
        // A full reply lists every activity: what it leaves out is gone from the cloud.
        if (fMode != smChanges && !wasMentioned) {
            ++received;
            return true;
        }
        return a.Deleted();
    });
    return received;
}

namespace {

// Takes a text of the reply only when it differs, and then as a copy of its own: a model that
// held on to texts of a freed reply would leave them scattered over the memory the reply had,
// and the next reply's tree would have to be fitted into the gaps between them. Texts that
// repeat over many records (user, task and status names) are shared instead; they are few.
template <typename Setter>
void TakeText(const QString& current, const QString& received, THourvaneActivity& a, Setter set)
{
    if (current == received)
        return;
    if (received.isEmpty() || !received.isDetached())
        (a.*set)(received);
    else
        (a.*set)(QString(received.constData(), received.size()));
}

} // namespace

bool THourvaneSyncRound::ReadActivity(const TWireActivity& w, THourvaneActivity& a)
{
    // The record decides anew whether the activity runs on another device; until it is read
    // the activity is not running there, so that its values may be set.
    TIntegerList& remote = a.Project()->ActiveRemoteActivities();
    if (const int listed = a.dbID() > 0 ? remote.IndexOf(a.dbID()) : -1; listed >= 0)
        remote.Delete(listed);
    // Whether the record changed a stored value, for the count of changes received.
    const double start = a.StartTime();
    const double end = a.StoredEndTime();
    const double price = a.Price();
    const THourvaneStatusType statusType = a.StatusType();
    const THourvaneTaskType taskType = a.TaskType();
    const bool deleted = a.Deleted();
    const QString taskName = a.TaskName();
    const QString status = a.Status();
    const bool textsDiffer = a.Description() != *w.Description || a.InvoiceNumber() != *w.Invoice ||
                             a.UserName() != *w.UserName;
    if (w.ID > 0)
        a.SetdbID(w.ID);
    a.SetStartTime(CloudTimeToDateTime(w.StartTime));
    a.SetEndTime(CloudTimeToDateTime(w.EndTime));
    TakeText(a.Description(), *w.Description, a, &THourvaneActivity::SetDescription);
    a.SetTaskName(*w.TaskName);
    a.SetPrice(w.Price);
    if (w.Status)
        a.SetStatus(*w.Status);
    if (w.StatusType >= 0)
        a.SetStatusType(StatusTypeFromOrdinal(w.StatusType));
    TakeText(a.InvoiceNumber(), *w.Invoice, a, &THourvaneActivity::SetInvoiceNumber);
    if (w.TaskType >= 0)
        a.SetTaskType(TaskTypeFromOrdinal(w.TaskType));
    a.SetDeleted(w.Deleted);
    TakeText(a.UserName(), *w.UserName, a, &THourvaneActivity::SetUserName);

    THourvaneActivity* running = fRoot.ActiveActivity();
    if (w.Active && !a.Deleted()) {
        if (!SameUser(a.UserName())) {
            a.Project()->ActiveRemoteActivities().Add(a.dbID());
        } else if (running != &a) {
            // Decided once the whole reply is read: ending the timer here now would mark the
            // running activity modified, and a record of it later in this reply (another
            // machine's edit) would then lose to our stale values.
            fTimers.push_back(&a);
        }
    } else if (running == &a) {
        fRoot.ResetActiveCloudActivity(&a);
    }
    a.SetModifiedState(msUnchanged);
    return textsDiffer || start != a.StartTime() || end != a.StoredEndTime() ||
           price != a.Price() || statusType != a.StatusType() || taskType != a.TaskType() ||
           deleted != a.Deleted() || taskName != a.TaskName() || status != a.Status();
}

void THourvaneSyncRound::TakeOverTimer()
{
    // The activities stay in the model until the apply is over: they were mentioned by the
    // reply and run, so no merge removed them.
    std::vector<THourvaneActivity*> timers;
    timers.swap(fTimers);
    THourvaneActivity* latest = nullptr;
    for (THourvaneActivity* a : timers)
        if (!latest || StartedLater(*a, *latest))
            latest = a;
    // One timer per user: a timer of ours from another machine takes over only when nothing
    // runs here or it started later; the other machine decides the same way.
    THourvaneActivity* running = fRoot.ActiveActivity();
    if (latest && (!running || StartedLater(*latest, *running)))
        fRoot.SetActiveActivity(latest); // ends the one running here, marked for upload
    for (THourvaneActivity* a : timers)
        if (a != fRoot.ActiveActivity())
            a->Project()->ActiveRemoteActivities().Add(a->dbID());
}

void THourvaneSyncRound::ConfirmBatch(const QSet<int32_t>* onlyProjects)
{
    TEventBatch events(fRoot.Events());
    for (auto it = fSentIDs.cbegin(); it != fSentIDs.cend(); ++it) {
        const std::vector<int64_t>& sent = it.value();
        if (sent.empty() || (onlyProjects && !onlyProjects->contains(it.key())))
            continue;
        THourvaneProject* project = fRoot.Projects().GetByID(it.key());
        if (!project)
            continue;
        THourvaneActivityListOwner& owned = project->Activities();
        // The list still holds what went out in the order it went out, unless the user
        // sorted or deleted meanwhile: the next id sent is tried first, and only an activity
        // out of that order is looked up (its place then tells where to go on).
        QHash<int64_t, size_t> placeOf;
        auto sentAt = [&](int64_t id) -> ptrdiff_t {
            if (placeOf.isEmpty()) {
                placeOf.reserve(static_cast<qsizetype>(sent.size()));
                for (size_t k = sent.size(); k-- > 0;)
                    placeOf.insert(sent[k], k);
            }
            const auto found = placeOf.constFind(id);
            return found == placeOf.cend() ? -1 : static_cast<ptrdiff_t>(*found);
        };
        // A confirmed activity is on the service and stays here as it is: one without a cloud
        // id learns it from the next reply that lists it, which finds it by its local id (no
        // news then, see MergeActivities). Only a deleted one without a cloud id has nothing
        // left to keep and leaves the list; a flag per position.
        std::vector<bool> leaving;
        size_t next = 0;
        const int count = owned.Count();
        for (int i = 0; i < count; ++i) {
            if (i + 4 < count)
                __builtin_prefetch(owned[i + 4]);
            THourvaneActivity* a = owned[i];
            if (a->Modified() != msPending)
                continue;
            if (next < sent.size() && sent[next] == a->ID()) {
                ++next;
            } else {
                const ptrdiff_t at = sentAt(a->ID());
                if (at < 0)
                    continue; // pending for another round
                next = static_cast<size_t>(at) + 1;
            }
            a->SetModifiedState(msUnchanged);
            if (a->dbID() != 0 || !a->Deleted())
                continue;
            if (leaving.empty())
                leaving.resize(static_cast<size_t>(count), false);
            leaving[static_cast<size_t>(i)] = true;
        }
        if (leaving.empty())
            continue;
        // RemoveIf asks about every activity once, in list order.
        size_t position = 0;
        owned.RemoveIf([&](const THourvaneActivity&) { return bool(leaving[position++]); });
    }
}

// --- The synchronous call ---

int32_t THourvaneCloudService::Synchronize(const std::vector<THourvaneProject*>& projects,
                                           THourvaneSyncMode mode)
{
    if (!PasswordUsable())
        return P::rcWrongHash;
    if (!HourvaneExists())
        return P::rcFailed;
    try {
        THourvaneSyncRound round(*GetHourvane(), projects, mode, Rest());
        const std::unique_ptr<TJSON> reply = Rest().Retrieve(round.Request());
        const int32_t result = round.Apply(reply.get(), THourvaneSyncRound::mByPosition);
        if (round.Applied())
            UpdatePerformanceText(round.Records());
        return result;
    } catch (const Exception&) {
        return P::rcFailed;
    }
}
