#include "core/model/HourvaneDataFile.h"

#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/NumberText.h"

#include <QHash>
#include <QPoint>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// The price of an activity node without "Price" (and the "ExPrice" of newer ones): a value no
// one types, so that a stored 0 stays 0.
constexpr double MissingPrice = -987654321.0;
constexpr int MaxDescriptionLength = 4096;
// A user hash below this one is taken for a damaged or hand-made value.
constexpr uint32_t LowestUserHash = 0x100000;

uint64_t ParseActivityId(const QString& text)
{
    uint64_t unsignedValue = 0;
    if (TryStrToUInt64(text, unsignedValue))
        return unsignedValue;
    int64_t signedValue = 0;
    if (TryStrToInt64(text, signedValue))
        return static_cast<uint64_t>(signedValue);
    throw NotAnIntegerError(text);
}

// A list node to read: the existing child, or an empty node when the file has none (reading
// leaves the document as it is).
template <class Reader> void ReadChild(TTreeFilerNode& filer, const QString& name, Reader&& read)
{
    if (TTreeFilerNode* node = filer.FindNode(name)) {
        read(*node);
    } else {
        TTreeFilerNode empty;
        read(empty);
    }
}

// A fresh child for a list the writer owns: a child of that name from an earlier write would
// otherwise collect a second copy of every item.
TTreeFilerNode& FreshChild(TTreeFilerNode& filer, const QString& name)
{
    while (filer.DeleteNode(name)) {
    }
    return *filer.GetNodeByName(name);
}

// Where the tray popup goes, read with the model and applied once the whole read succeeded.
struct TPopupPlacement
{
    TJvDesktopAlertPosition Position = dapBottomRight;
    bool HasCustom = false;
    int32_t Left = 0;
    int32_t Top = 0;
    bool HasTimeWindow = false;
    QPoint TimeWindow{-1, -1};

    void ApplyTo(THourvanePopup& popup) const
    {
        if (Position == dapCustom) {
            if (HasCustom) {
                popup.SetLocationPosition(dapCustom);
                popup.SetLocationLeft(Left);
                popup.SetLocationTop(Top);
            }
            popup.SetOptions(popup.Options() | daoCanMove);
        } else {
            popup.SetLocationPosition(Position);
            popup.SetOptions(popup.Options() & static_cast<TJvDesktopAlertOptions>(~daoCanMove));
        }
        if (HasTimeWindow)
            popup.SetTimeWindowPosition(TimeWindow);
    }
};

// The names that recur in thousands of activities (task, status, user, invoice number) are
// kept once per load: less memory, and a report compares them by their shared data.
class TStringPool
{
public:
    QString Intern(QString text)
    {
        if (text.isEmpty())
            return QString();
        auto it = fTexts.constFind(text);
        if (it != fTexts.constEnd())
            return *it;
        fTexts.insert(text);
        return text;
    }

private:
    QSet<QString> fTexts;
};

thread_local TStringPool* tStringPool = nullptr;

class TStringPoolScope
{
public:
    TStringPoolScope() : fPrevious(tStringPool) { tStringPool = &fPool; }
    ~TStringPoolScope() { tStringPool = fPrevious; }
    TStringPoolScope(const TStringPoolScope&) = delete;
    TStringPoolScope& operator=(const TStringPoolScope&) = delete;

private:
    TStringPool fPool;
    TStringPool* fPrevious;
};

QString Interned(QString text)
{
    return tStringPool ? tStringPool->Intern(std::move(text)) : text;
}

// Fresh ids of items read without one come from the root being read.
class TIdGeneratorScope
{
public:
    explicit TIdGeneratorScope(THourvane& root) : fPrevious(THourvaneListItem::IdGenerator())
    {
        THourvaneListItem::IdGenerator() = [&root] { return root.GenerateID(); };
    }
    ~TIdGeneratorScope() { THourvaneListItem::IdGenerator() = fPrevious; }
    TIdGeneratorScope(const TIdGeneratorScope&) = delete;
    TIdGeneratorScope& operator=(const TIdGeneratorScope&) = delete;

private:
    std::function<int64_t()> fPrevious;
};

} // namespace

// The data-file code reaches into the model's classes through this one friend.
struct THourvaneDataFile
{
    static void ReadRoot(THourvane& root, TTreeFilerNode& filer, TPopupPlacement& placement);
    static void Adopt(THourvane& live, THourvane& staged) noexcept;
    static void AppendBudgetActivity(THourvaneProject& project, double hours, double price);
    static void RestoreRunning(THourvane& root, THourvaneActivity& activity);
};

// Loading puts a running activity back directly, without an event and without ending
// another; the last one read wins.
void THourvaneDataFile::RestoreRunning(THourvane& root, THourvaneActivity& activity)
{
    root.fActiveActivity = nullptr;
    root.fSleepActivity = nullptr;
    root.RestoreRunningActivity(&activity);
}

// --- The root ---

THourvane::THourvane(TDetached)
{
    fPreviousIdGenerator = THourvaneListItem::IdGenerator();
    fProjects = std::make_unique<THourvaneProjectList>(this);
    fTasks = std::make_unique<THourvaneTaskList>(this);
    fStatuses = std::make_unique<THourvaneStatusList>(this);
    fDA = std::make_unique<THourvaneNullPopup>();
}

void THourvane::WriteToFiler(TTreeFilerNode& filer)
{
    WriteRootOptions(filer, fOptions, opBeforeLists);
    fTasks->WriteToFiler(FreshChild(filer, QStringLiteral("Tasks")));
    fStatuses->WriteToFiler(FreshChild(filer, QStringLiteral("Status")));
    fProjects->WriteToFiler(FreshChild(filer, QStringLiteral("Projects")));
    fInvoices->WriteToFiler(FreshChild(filer, QStringLiteral("Invoices")));
    fClients->WriteToFiler(FreshChild(filer, QStringLiteral("Clients")));
    fReportConfigs.WriteToFiler(FreshChild(filer, QStringLiteral("Report")));
    WriteRootOptions(filer, fOptions, opAfterLists);
    TTreeFilerNode& popup = *filer.GetNodeByName(QStringLiteral("Popup"));
    if (fDA->LocationPosition() == dapCustom) {
        popup.WriteInteger(QStringLiteral("Left"), fDA->LocationLeft());
        popup.WriteInteger(QStringLiteral("Top"), fDA->LocationTop());
    }
    TTreeFilerNode& timePopup = *filer.GetNodeByName(QStringLiteral("TimePopup"));
    const QPoint timeWindow = fDA->TimeWindowPosition();
    timePopup.WriteInteger(QStringLiteral("Left"), timeWindow.x());
    timePopup.WriteInteger(QStringLiteral("Top"), timeWindow.y());
    WriteRootOptions(filer, fOptions, opAfterPopup);
    RemoveOldRootOptionKeys(filer);
}

void THourvane::ReadFromFiler(TTreeFilerNode& filer)
{
    THourvane staged{TDetached{}};
    // A key the file does not hold keeps the value in use.
    staged.fOptions = fOptions;
    TPopupPlacement placement;
    {
        TIdGeneratorScope ids(staged);
        TStringPoolScope names;
        staged.fLoadingDataFile = true;
        THourvaneDataFile::ReadRoot(staged, filer, placement);
        staged.fLoadingDataFile = false;
    }
    // The popup lets go of the projects that are about to go; a popup that refuses leaves
    // the model untouched.
    for (THourvaneProject* project : *fProjects)
        fDA->RemoveProject(project);
    THourvaneDataFile::Adopt(*this, staged);
    placement.ApplyTo(*fDA);
}

void THourvaneDataFile::ReadRoot(THourvane& root, TTreeFilerNode& filer, TPopupPlacement& placement)
{
    // The options come first: the ids of items read without one are drawn from the user hash
    // and the last id.
    THourvaneOptions& options = root.fOptions;
    ReadRootOptions(filer, options);
    if (options.UserHash < LowestUserHash) {
        // A drawn hash is rarely this low; a few more draws settle it.
        for (int attempt = 0; attempt < 64; ++attempt) {
            root.GenerateUserID();
            if (options.UserHash >= LowestUserHash)
                break;
        }
    }
    ReadChild(filer, QStringLiteral("Tasks"),
              [&](TTreeFilerNode& node) { root.fTasks->ReadFromFiler(node); });
    ReadChild(filer, QStringLiteral("Status"),
              [&](TTreeFilerNode& node) { root.fStatuses->ReadFromFiler(node); });
    root.fStatuses->Fix();
    // Projects name their client, invoices their projects.
    ReadChild(filer, QStringLiteral("Clients"),
              [&](TTreeFilerNode& node) { root.fClients->ReadFromFiler(node); });
    ReadChild(filer, QStringLiteral("Projects"),
              [&](TTreeFilerNode& node) { root.fProjects->ReadFromFiler(node); });
    ReadChild(filer, QStringLiteral("Invoices"),
              [&](TTreeFilerNode& node) { root.fInvoices->ReadFromFiler(node); });
    ReadChild(filer, QStringLiteral("Report"),
              [&](TTreeFilerNode& node) { root.fReportConfigs.ReadFromFiler(node); });

    placement.Position = options.PopupPosition;
    if (options.PopupPosition == dapCustom) {
        if (TTreeFilerNode* popup = filer.FindNode(QStringLiteral("Popup"));
            popup && popup->NodeExists(QStringLiteral("Left"))) {
            placement.HasCustom = true;
            placement.Left = popup->ReadInteger(QStringLiteral("Left"), 0);
            placement.Top = popup->ReadInteger(QStringLiteral("Top"), 0);
        }
    }
    if (TTreeFilerNode* timePopup = filer.FindNode(QStringLiteral("TimePopup"));
        timePopup && timePopup->NodeExists(QStringLiteral("Left"))) {
        placement.HasTimeWindow = true;
        placement.TimeWindow = QPoint(timePopup->ReadInteger(QStringLiteral("Left"), -1),
                                      timePopup->ReadInteger(QStringLiteral("Top"), -1));
    }
}

void THourvaneDataFile::Adopt(THourvane& live, THourvane& staged) noexcept
{
    std::swap(live.fTasks, staged.fTasks);
    std::swap(live.fStatuses, staged.fStatuses);
    std::swap(live.fProjects, staged.fProjects);
    std::swap(live.fClients, staged.fClients);
    std::swap(live.fInvoices, staged.fInvoices);
    for (THourvane* owner : {&live, &staged}) {
        owner->fTasks->fHourvane = owner;
        owner->fStatuses->fHourvane = owner;
        owner->fProjects->fHourvane = owner;
        owner->fClients->SetHourvane(owner);
        owner->fInvoices->SetHourvane(owner);
        for (THourvaneProject* project : *owner->fProjects)
            project->fHourvane = owner;
    }
    std::swap(live.fActiveActivity, staged.fActiveActivity);
    std::swap(live.fSleepActivity, staged.fSleepActivity);
    live.fReportConfigs.Swap(staged.fReportConfigs);
    live.fOptions = staged.fOptions;
}

// --- Projects ---

void THourvaneProjectList::WriteToFiler(TTreeFilerNode& filer)
{
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->WriteToFiler(*filer.GetNodes(QStringLiteral("Project"), i));
}

void THourvaneProjectList::ReadFromFiler(TTreeFilerNode& filer)
{
    Clear();
    for (TTreeFilerNode* node : IndexedChildrenWithGaps(filer, QStringLiteral("Project"))) {
        THourvaneProject* project = Add();
        // A gap in the numbering reads as an empty project.
        TTreeFilerNode empty;
        project->ReadFromFiler(node ? *node : empty);
    }
}

void THourvaneProject::WriteToFiler(TTreeFilerNode& filer)
{
    filer.WriteString(QStringLiteral("Name"), fName);
    filer.WriteString(QStringLiteral("ImageName"), fImageName);
    filer.WriteInteger(QStringLiteral("Color"), static_cast<int32_t>(fColor));
    filer.WriteInteger(QStringLiteral("dbID"), fdbID);
    filer.WriteBool(QStringLiteral("Archived"), fArchived);
    filer.WriteDouble(QStringLiteral("LastSyncTime"), fLastSyncTime);
    filer.WriteInteger(QStringLiteral("CloudOption"), fCloudOptions);
    filer.WriteString(QStringLiteral("Attributes"), fAttributes);
    filer.WriteInteger(QStringLiteral("SyncCode"), fSyncCode);
    filer.WriteString(QStringLiteral("ImageHash"), fImageHash);
    filer.WriteString(QStringLiteral("CloudSettings"), fCloudSettings.CloudSettings());
    filer.WriteString(QStringLiteral("ClientNumber"), fClientNumber);
    filer.WriteString(QStringLiteral("Description"), fDescription);
    filer.WriteString(QStringLiteral("Category"), fCategory);
    fActivities->WriteToFiler(FreshChild(filer, QStringLiteral("Activities")));
    fProjectTasks->WriteToFiler(FreshChild(filer, QStringLiteral("ProjectTasks")));
}

void THourvaneProject::ReadFromFiler(TTreeFilerNode& filer)
{
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    const QString imageName = filer.ReadString(QStringLiteral("ImageName"), fImageName);
    fImageName = imageName;
    fColor = static_cast<TColor>(filer.ReadInteger(QStringLiteral("Color"), clNone));
    fdbID = filer.ReadInteger(QStringLiteral("dbID"), fdbID);
    // The own tasks come before the activities although they are stored after them: an
    // activity without a stored price takes the price of its task in the project's own list.
    ReadChild(filer, QStringLiteral("ProjectTasks"),
              [&](TTreeFilerNode& node) { fProjectTasks->ReadFromFiler(node); });
    ReadChild(filer, QStringLiteral("Activities"),
              [&](TTreeFilerNode& node) { fActivities->ReadFromFiler(node); });
    fArchived = filer.ReadBool(QStringLiteral("Archived"), fArchived);
    fLastSyncTime = filer.ReadInteger(QStringLiteral("LastSyncTime"), fLastSyncTime);
    fCloudOptions = filer.ReadInteger(QStringLiteral("CloudOption"), fCloudOptions);
    fAttributes = filer.ReadString(QStringLiteral("Attributes"), fAttributes);
    fSyncCode = filer.ReadInteger(QStringLiteral("SyncCode"), fSyncCode);
    fImageHash = filer.ReadString(QStringLiteral("ImageHash"), fImageHash);
    fCloudSettings.SetCloudSettings(
        filer.ReadString(QStringLiteral("CloudSettings"), fCloudSettings.CloudSettings()));
    fClientNumber = filer.ReadString(QStringLiteral("ClientNumber"), QString());
    const double budgetHours = filer.ReadDouble(QStringLiteral("BudgetHours"), 0);
    const double budgetPrice = filer.ReadDouble(QStringLiteral("BudgetPrice"), 0);
    if (budgetPrice > 0 || budgetHours > 0)
        THourvaneDataFile::AppendBudgetActivity(*this, budgetHours, budgetPrice);
    fDescription = filer.ReadString(QStringLiteral("Description"), fDescription);
    fFlags.reset();
    fCategory = filer.ReadString(QStringLiteral("Category"), fCategory);
    fLastUpdate = 0;
    SetImageName(imageName);
}

void THourvaneDataFile::AppendBudgetActivity(THourvaneProject& project, double hours, double price)
{
    THourvaneActivity* activity = project.fActivities->Add(true);
    int year = 0, month = 0, day = 0;
    DecodeDate(Now(), year, month, day);
    const double start = EncodeDate(year, 1, 1);
    activity->SetStartTime(start);
    activity->SetEndTime(start + hours / 24.0);
    activity->SetPrice(hours > 0 ? price / hours : price);
    activity->SetDescription(QStringLiteral("Project budget (auto created)"));
    activity->SetTaskName(QStringLiteral("Budget"));
    activity->SetTaskType(ttBudget);
    activity->SetModified();
}

// --- Activities ---

template <class TEntry>
void THourvaneActivityEntries<TEntry>::WriteToFiler(TTreeFilerNode& filer) const
{
    const QString name = QStringLiteral("Activity");
    for (int i = 0; i < this->Count(); ++i)
        this->fItems[static_cast<size_t>(i)]->WriteToFiler(*filer.AddUnChecked(name, i));
}

template void THourvaneActivityEntries<THourvaneActivity*>::WriteToFiler(TTreeFilerNode&) const;
template void
THourvaneActivityEntries<std::unique_ptr<THourvaneActivity>>::WriteToFiler(TTreeFilerNode&) const;

void THourvaneActivityListOwner::ReadFromFiler(TTreeFilerNode& filer)
{
    Clear();
    const int count = filer.NodeCount();
    fItems.reserve(static_cast<size_t>(count));
    // Each activity reads every value itself, so none is given the default status first.
    for (int i = 0; i < count; ++i)
        Append(std::make_unique<THourvaneActivity>(fProject))->ReadFromFiler(*filer.NodeByIndex(i));
}

void THourvaneActivityListOwner::SyncFromFiler(TTreeFilerNode& filer)
{
    HV_ASSERT(fProject, "Add can only be used when project is assigned");
    QHash<int64_t, THourvaneActivity*> index;
    index.reserve(Count());
    for (THourvaneActivity* activity : *this)
        if (!index.contains(activity->ID()))
            index.insert(activity->ID(), activity);
    for (TTreeFilerNode* node : IndexedChildren(filer, QStringLiteral("Activity"))) {
        auto read = std::make_unique<THourvaneActivity>(fProject);
        read->ReadFromFiler(*node);
        if (THourvaneActivity* existing = index.value(read->ID())) {
            existing->Assign(*read);
        } else {
            THourvaneActivity* added = Append(std::move(read));
            index.insert(added->ID(), added);
        }
    }
}

namespace {

// Writes keys into a node; into a node that has no children yet each key is simply appended,
// without looking for an earlier one (an activity node is written 16 times per activity).
class TKeyWriter
{
public:
    explicit TKeyWriter(TTreeFilerNode& filer) : fFiler(filer), fFresh(filer.NodeCount() == 0) {}

    void String(const QString& ident, const QString& value)
    {
        if (fFresh)
            fFiler.AddUnChecked(ident)->SetAsString(value);
        else
            fFiler.WriteString(ident, value);
    }
    void Integer(const QString& ident, int32_t value)
    {
        if (fFresh)
            fFiler.AddUnChecked(ident)->SetAsInteger(value);
        else
            fFiler.WriteInteger(ident, value);
    }
    void Double(const QString& ident, double value)
    {
        if (fFresh)
            fFiler.AddUnChecked(ident)->SetAsDouble(value);
        else
            fFiler.WriteDouble(ident, value);
    }
    void Bool(const QString& ident, bool value)
    {
        if (fFresh)
            fFiler.AddUnChecked(ident)->SetAsBoolean(value);
        else
            fFiler.WriteBool(ident, value);
    }

private:
    TTreeFilerNode& fFiler;
    bool fFresh;
};

// The keys of an activity node, found in one pass over its children with the readers' rule:
// the last child named exactly so, else the last one whose name matches with A-Z folded.
enum TActivityKey : uint8_t
{
    akID,
    akdbID,
    akIsModified,
    akModified,
    akStartTime,
    akEndTime,
    akDescription,
    akTaskName,
    akKey,
    akInvoiceNumber,
    akPrice,
    akExPrice,
    akFixPrice,
    akTaskType,
    akStatusType,
    akStatus,
    akRunning,
    akDeleted,
    akUserName,
    akKeyCount
};

constexpr QLatin1StringView ActivityKeyNames[akKeyCount] = {
    QLatin1StringView("ID"),          QLatin1StringView("dbID"),
    QLatin1StringView("IsModified"),  QLatin1StringView("Modified"),
    QLatin1StringView("StartTime"),   QLatin1StringView("EndTime"),
    QLatin1StringView("Description"), QLatin1StringView("TaskName"),
    QLatin1StringView("Key"),         QLatin1StringView("InvoiceNumber"),
    QLatin1StringView("Price"),       QLatin1StringView("ExPrice"),
    QLatin1StringView("FixPrice"),    QLatin1StringView("TaskType"),
    QLatin1StringView("StatusType"),  QLatin1StringView("Status"),
    QLatin1StringView("Running"),     QLatin1StringView("Deleted"),
    QLatin1StringView("UserName"),
};

bool EqualFoldingAZ(const QString& name, QLatin1StringView key)
{
    if (name.size() != key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char16_t a = name[i].unicode();
        char16_t b = static_cast<unsigned char>(key[i].toLatin1());
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

class TActivityKeys
{
public:
    explicit TActivityKeys(const TTreeFilerNode& filer)
    {
        TTreeFilerNode* folded[akKeyCount] = {};
        const int count = filer.NodeCount();
        for (int i = 0; i < count; ++i) {
            TTreeFilerNode* child = filer.NodeByIndex(i);
            const QString& name = child->Name();
            bool exact = false;
            for (int k = 0; k < akKeyCount; ++k) {
                if (name.size() == ActivityKeyNames[k].size() && name == ActivityKeyNames[k]) {
                    fNodes[k] = child;
                    exact = true;
                    break;
                }
            }
            if (exact)
                continue;
            for (int k = 0; k < akKeyCount; ++k)
                if (EqualFoldingAZ(name, ActivityKeyNames[k]))
                    folded[k] = child;
        }
        for (int k = 0; k < akKeyCount; ++k)
            if (!fNodes[k])
                fNodes[k] = folded[k];
    }

    bool Exists(TActivityKey key) const { return fNodes[key] != nullptr; }
    bool Has(TActivityKey key) const { return fNodes[key] && fNodes[key]->ItemExists(0); }
    QString String(TActivityKey key, const QString& def = QString()) const
    {
        return Has(key) ? fNodes[key]->AsStringItem(0) : def;
    }
    int32_t Integer(TActivityKey key, int32_t def) const
    {
        return Has(key) ? fNodes[key]->AsIntegerItem(0) : def;
    }
    double Double(TActivityKey key, double def) const
    {
        return Has(key) ? fNodes[key]->AsDoubleItem(0) : def;
    }
    bool Bool(TActivityKey key, bool def) const
    {
        return Has(key) ? fNodes[key]->AsBooleanItem(0) : def;
    }

private:
    TTreeFilerNode* fNodes[akKeyCount] = {};
};

} // namespace

void THourvaneActivity::WriteToFiler(TTreeFilerNode& filer)
{
    if (fDescription.size() > MaxDescriptionLength) {
        qsizetype cut = MaxDescriptionLength;
        // Never half of a character outside the basic plane.
        if (fDescription[cut - 1].isHighSurrogate())
            --cut;
        fDescription.truncate(cut);
    }
    const THourvane* root = Root();
    TKeyWriter out(filer);
    out.String(QStringLiteral("ID"), HexId(static_cast<uint64_t>(fID)));
    out.Integer(QStringLiteral("dbID"), fdbID);
    out.Integer(QStringLiteral("Modified"), fModified);
    out.Double(QStringLiteral("StartTime"), fStartTime);
    out.Double(QStringLiteral("EndTime"), EndTime());
    out.String(QStringLiteral("Description"), fDescription);
    out.String(QStringLiteral("TaskName"), fTaskName);
    out.Double(QStringLiteral("Price"), fPrice);
    out.Integer(QStringLiteral("TaskType"), fTaskType);
    out.String(QStringLiteral("Key"), fKey);
    out.Integer(QStringLiteral("StatusType"), fStatusType);
    out.String(QStringLiteral("Status"), fStatus);
    out.Bool(QStringLiteral("Deleted"), fDeleted);
    out.String(QStringLiteral("UserName"), fUserName);
    out.String(QStringLiteral("InvoiceNumber"), fInvoiceNumber);
    if (root && root->ActiveActivity() == this)
        out.Bool(QStringLiteral("Running"), true);
}

// The data file holds no defaults to write back, so this reader does not look at the node's
// StoreDefaults.
void THourvaneActivity::ReadFromFiler(TTreeFilerNode& filer)
{
    THourvane* root = fProject->Hourvane();
    const TActivityKeys keys(filer);
    const QString id = keys.String(akID);
    if (!id.isEmpty())
        fID = static_cast<int64_t>(ParseActivityId(id));
    else if (root)
        fID = root->GenerateID();
    fdbID = keys.Integer(akdbID, 0);
    const THourvaneActivityModified modified =
        keys.Bool(akIsModified, false) ? msModified : msUnchanged;
    fModified = ActivityModifiedFromOrdinal(keys.Integer(akModified, modified));
    fStartTime = keys.Double(akStartTime, 0);
    fEndTime = keys.Double(akEndTime, 0);
    fDescription = keys.String(akDescription);
    fTaskName = Interned(keys.String(akTaskName));
    fKey = keys.String(akKey);
    fInvoiceNumber = Interned(keys.String(akInvoiceNumber));

    fPrice = keys.Double(akPrice, MissingPrice);
    if (std::fabs(fPrice - MissingPrice) <= 1e-9)
        fPrice = fProject->Tasks().GetPrice(fTaskName);
    const double exPrice = keys.Double(akExPrice, MissingPrice);
    if (std::fabs(exPrice - MissingPrice) > 1e-9 && std::fabs(fPrice) <= 1e-9)
        fPrice = exPrice;

    if (keys.Bool(akFixPrice, false))
        fTaskType = ttFixPrice;
    else
        fTaskType = TaskTypeFromOrdinal(keys.Integer(akTaskType, ttStandard));

    auto defaultStatus = [root](THourvaneStatusType type) {
        return root ? root->Statuses().GetDefaultStatusName(type) : QString();
    };
    if (keys.Exists(akStatusType)) {
        fStatusType = StatusTypeFromOrdinal(keys.Integer(akStatusType, fStatusType));
        fStatus = keys.Has(akStatus) ? Interned(keys.String(akStatus)) : defaultStatus(fStatusType);
    } else {
        // Older files kept the status type in "Status".
        fStatusType = StatusTypeFromOrdinal(keys.Integer(akStatus, ptsOpen));
        fStatus = defaultStatus(fStatusType);
    }
    if (fStatus.isEmpty())
        fStatus = defaultStatus(fStatusType);
    fWeek = 0;
    fYearMonth = 0;

    if (root && root->LoadingDataFile() && keys.Bool(akRunning, false))
        THourvaneDataFile::RestoreRunning(*root, *this);
    fDeleted = keys.Bool(akDeleted, false);
    fUserName = Interned(keys.String(akUserName));
}

// --- Files ---

bool SaveHourvaneDataBytes(THourvane& root, bool binary, QByteArray& bytes,
                           const THourvaneDocumentKeys& documentKeys, QString* error)
{
    TTreeFilerNode document;
    try {
        // The document lives only for this save: its nodes go into shared blocks.
        TTreeFilerBulkScope bulk;
        root.WriteToFiler(document);
        if (documentKeys)
            documentKeys(document);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return binary ? document.SaveToBinaryBytes(bytes, error)
                  : document.SaveToXMLBytes(bytes, error);
}

bool SaveHourvaneData(THourvane& root, const QString& fileName, bool binary,
                      const THourvaneDocumentKeys& documentKeys, QString* error)
{
    QByteArray bytes;
    if (!SaveHourvaneDataBytes(root, binary, bytes, documentKeys, error))
        return false;
    return WriteFileAtomic(fileName, bytes, TFileMode::fmPrivate, error);
}

bool SaveHourvaneData(THourvane& root, QIODevice& stream, bool binary,
                      const THourvaneDocumentKeys& documentKeys, QString* error)
{
    QByteArray bytes;
    return SaveHourvaneDataBytes(root, binary, bytes, documentKeys, error) &&
           WriteWholeStream(stream, bytes, error);
}

bool LoadHourvaneDataBytes(THourvane& root, const QByteArray& bytes, TTreeFilerNode& document,
                           QString* error)
{
    const bool xml = bytes.startsWith("<?xml") || bytes.startsWith("\xFF\xFE");
    const bool loaded = xml ? document.LoadFromXMLBytes(bytes, false, error)
                            : document.LoadFromBinaryBytes(bytes, error);
    if (!loaded)
        return false;
    try {
        root.ReadFromFiler(document);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool LoadHourvaneData(THourvane& root, const QString& fileName, TTreeFilerNode& document,
                      QString* error)
{
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, error))
        return false;
    return LoadHourvaneDataBytes(root, bytes, document, error);
}
