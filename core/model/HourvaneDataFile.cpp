#include "core/model/HourvaneDataFile.h"

#include "core/model/HourvaneCipher.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/NumberText.h"

#include <QFile>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace {

// The price of an activity node without "Price" (and the "ExPrice" of newer ones): a value no
// one types, so that a stored 0 stays 0.
constexpr double MissingPrice = -987654321.0;
constexpr int MaxDescriptionLength = 4096;
// A user hash below this one is taken for a damaged or hand-made value.
constexpr uint32_t LowestUserHash = 0x100000;

uint64_t ParseActivityId(QStringView text)
{
    uint64_t unsignedValue = 0;
    if (TryStrToUInt64(text, unsignedValue))
        return unsignedValue;
    int64_t signedValue = 0;
    if (TryStrToInt64(text, signedValue))
        return static_cast<uint64_t>(signedValue);
    throw NotAnIntegerError(text.toString());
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
    // Looked up before a string is made: a name met before costs no allocation.
    QString Intern(QStringView text)
    {
        if (text.isEmpty())
            return QString();
        // The same few names come again and again: a small table of recent ones, on a hash
        // that looks at three units, spares most lookups in the set.
        const qsizetype n = text.size();
        QString& recent = fRecent[(static_cast<size_t>(n) * 31u + text[0].unicode() +
                                   text[n - 1].unicode() * 7u + text[n / 2].unicode() * 3u) &
                                  (RecentSize - 1)];
        if (recent.size() == n && std::equal(text.utf16(), text.utf16() + n,
                                             reinterpret_cast<const char16_t*>(recent.constData())))
            return recent;
        auto it = fTexts.find(text);
        if (it == fTexts.end())
            it = fTexts.insert(text.toString()).first;
        recent = *it;
        return recent;
    }

private:
    struct THash
    {
        using is_transparent = void;
        size_t operator()(QStringView text) const noexcept { return qHash(text); }
    };
    struct TEqual
    {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
    };
    std::unordered_set<QString, THash, TEqual> fTexts;
    static constexpr size_t RecentSize = 64;
    QString fRecent[RecentSize];
};

thread_local TStringPool* tStringPool = nullptr;

// One pool per load: an inner scope (the root's read inside a whole data-file load) shares the
// outer one.
class TStringPoolScope
{
public:
    TStringPoolScope() : fPrevious(tStringPool)
    {
        if (!fPrevious)
            tStringPool = &fPool;
    }
    ~TStringPoolScope() { tStringPool = fPrevious; }
    TStringPoolScope(const TStringPoolScope&) = delete;
    TStringPoolScope& operator=(const TStringPoolScope&) = delete;

private:
    TStringPool fPool;
    TStringPool* fPrevious;
};

QString Interned(QStringView text)
{
    return tStringPool ? tStringPool->Intern(text) : text.toString();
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

// What an activity read from its keys still takes from its project and the root.
struct TActivityLinks
{
    double ExPrice = MissingPrice;
    bool NeedsID = false;
    bool Running = false;
};

// The activities of one list, read as a load took them from the file, waiting for the project
// that reads the list.
struct TPendingActivities
{
    std::vector<std::unique_ptr<THourvaneActivity>> Items;
    std::vector<TActivityLinks> Links;
    // The reason the item after the last one read failed: raised when the list is read, as
    // reading that item from a node would have raised it then.
    std::exception_ptr Error;
};

class TActivitySink;
thread_local TActivitySink* tActivitySink = nullptr;

} // namespace

class TSharedTexts;

// The data-file code reaches into the model's classes through this one friend.
struct THourvaneDataFile
{
    static void ReadRoot(THourvane& root, TTreeFilerNode& filer, TPopupPlacement& placement);
    static void Adopt(THourvane& live, THourvane& staged) noexcept;
    static std::unique_ptr<THourvane> MakeDetached()
    {
        return std::unique_ptr<THourvane>(new THourvane(THourvane::TDetached{}));
    }
    static void AppendBudgetActivity(THourvaneProject& project, double hours, double price);
    static void RestoreRunning(THourvane& root, THourvaneActivity& activity);
    static void ReadActivityKeys(THourvaneActivity& activity, const TTreeFilerKeys& keys,
                                 TActivityLinks& links);
    static void LinkActivity(THourvaneActivity& activity, const TActivityLinks& links);
    static void MoveActivity(THourvaneActivity& activity, THourvaneProject* project)
    {
        activity.fProject = project;
    }
    // A snapshot that defers its activities takes the list here; false writes it as usual.
    template <class TEntry>
    static bool DeferList(TTreeFilerNode& list, const TEntry* items, size_t count);
    // The activities of a list the snapshot deferred, taken into the list's records (TList,
    // of the deferred activities below) once the rest of the document is whole.
    template <class TList, class TEntry>
    static void TakeRecords(TList& list, TSharedTexts& shared, const TEntry* items, size_t count);
    // The activities of a snapshot once its document is whole, DocumentReady called first;
    // either way the deferred activities are settled on return, as by Abandon.
    static void TakeDeferred(THourvaneDeferredActivities& deferred,
                             const std::function<void()>& documentReady);
    static void AbandonDeferred(THourvaneDeferredActivities& deferred) noexcept;
};

namespace {

// A data-file load hands every item of a project's activity list here as it is read: each is
// read into an activity at once, so the document never holds the activities (most of a data
// file). The lists are linked with their projects when the root reads them, in the order and
// with the effects a read from nodes has.
class TActivitySink final : public TTreeFilerItemSink
{
public:
    TActivitySink() : fHolder(nullptr), fPrevious(tActivitySink) { tActivitySink = this; }
    ~TActivitySink() override { tActivitySink = fPrevious; }
    TActivitySink(const TActivitySink&) = delete;
    TActivitySink& operator=(const TActivitySink&) = delete;

    // "Activities" of a child of the root's "Projects".
    bool ClaimsChildren(const TTreeFilerNode& node) override
    {
        const TTreeFilerNode* project = node.Parent();
        const TTreeFilerNode* projects = project ? project->Parent() : nullptr;
        return projects && projects->Parent() && !projects->Parent()->Parent() &&
               node.Name() == u"Activities" && projects->Name() == u"Projects";
    }

    void TakeItem(const TTreeFilerNode& list, const TTreeFilerKeys& keys) override
    {
        // The items of one list come one after another: its entry is looked up once.
        if (&list != fLastList) {
            fLast = &fLists[&list];
            fLastList = &list;
        }
        TPendingActivities& pending = *fLast;
        // Past a failed item nothing is read, as a read from nodes stops there.
        if (pending.Error)
            return;
        try {
            auto activity = std::make_unique<THourvaneActivity>(&fHolder);
            TActivityLinks links;
            THourvaneDataFile::ReadActivityKeys(*activity, keys, links);
            pending.Items.push_back(std::move(activity));
            pending.Links.push_back(links);
        } catch (...) {
            pending.Error = std::current_exception();
        }
    }

    TPendingActivities* Find(const TTreeFilerNode& list)
    {
        auto it = fLists.find(&list);
        return it == fLists.end() ? nullptr : &it->second;
    }

private:
    // Every activity is made with a project; this one stands in until its list is read.
    THourvaneProject fHolder;
    std::unordered_map<const TTreeFilerNode*, TPendingActivities> fLists;
    const TTreeFilerNode* fLastList = nullptr;
    TPendingActivities* fLast = nullptr;
    TActivitySink* fPrevious;
};

} // namespace

// Loading puts a running activity back directly, without an event and without ending
// another; the last one read wins.
void THourvaneDataFile::RestoreRunning(THourvane& root, THourvaneActivity& activity)
{
    root.fActiveActivity = nullptr;
    root.fSleepActivity = nullptr;
    root.RestoreRunningActivity(&activity);
}

// --- Deferred activities ---

// One activity's keys as its node holds them, taken on the main thread. The texts most
// activities share (the task, status, user and invoice number) point into the snapshot's
// table of shared texts: a record is smaller (fewer fresh pages to fault in), and the main
// thread does not count references on the few texts the encoding thread counts on all the
// while.
struct THourvaneActivityRecord
{
    int64_t ID;
    double StartTime;
    double EndTime;
    double Price;
    QString Description;
    QString Key;
    const QString* TaskName;
    const QString* Status;
    const QString* UserName;
    const QString* InvoiceNumber;
    int32_t dbID;
    int32_t Modified;
    int32_t TaskType;
    int32_t StatusType;
    bool Deleted;
    bool Running;
};

// The texts of a snapshot that many activities share, each kept once; main thread only while
// the snapshot is taken. Places are stable, so a record may point at a text while more come.
class TSharedTexts
{
public:
    // The text as kept here; the last text asked for in Slot is found without a lookup.
    const QString* Get(const QString& text, const QString*& slot)
    {
        const char16_t* data = text.data_ptr().data();
        if (slot && slot->data_ptr().data() == data && slot->size() == text.size())
            return slot;
        const QString*& kept = fByData[data];
        // Same characters at the same place: the same text (the copy kept here holds them).
        if (!kept || kept->size() != text.size())
            kept = &fTexts.emplace_back(text);
        slot = kept;
        return kept;
    }

    void Clear()
    {
        fByData = {};
        fTexts = {};
    }

private:
    std::deque<QString> fTexts;
    std::unordered_map<const char16_t*, const QString*> fByData;
};

// The records of one list in blocks small enough for the allocator's free lists: a save made
// after a load reuses memory the process has touched already, where one array of tens of
// megabytes would be fresh pages, each faulted in on the main thread. The blocks are placed
// before the first record, so a block never moves while another thread reads the ones filled.
class TActivityRecords
{
public:
    static constexpr size_t BlockSize = 128;
    void Reserve(size_t count) { fBlocks.resize((count + BlockSize - 1) / BlockSize); }
    void PushBack(THourvaneActivityRecord&& record)
    {
        if (fSize / BlockSize >= fBlocks.size())
            throw std::out_of_range("activity record");
        std::vector<THourvaneActivityRecord>& block = fBlocks[fSize / BlockSize];
        if (block.empty())
            block.reserve(BlockSize);
        block.push_back(std::move(record));
        ++fSize;
    }
    // The records taken so far; the writer's alone.
    size_t Size() const { return fSize; }
    const THourvaneActivityRecord& At(size_t index) const
    {
        return fBlocks[index / BlockSize][index % BlockSize];
    }
    void Clear()
    {
        fBlocks = {};
        fSize = 0;
    }

private:
    std::vector<std::vector<THourvaneActivityRecord>> fBlocks;
    size_t fSize = 0;
};

// The activities of a snapshot are taken by the main thread once the rest of the document is
// whole, list after list, while the thread that encodes the document may already write the
// first of them: each list says how many of its records are ready, and a reader that gets
// ahead waits there.
struct THourvaneDeferredActivities::TData final : TTreeFilerChildSource
{
    static constexpr size_t Abandoned = ~size_t(0);
    struct TList
    {
        TTreeFilerNode* Node = nullptr;
        // How many activities the list has; fixed when the list is registered.
        size_t Count = 0;
        // Takes the list's activities into Records, on the main thread.
        std::function<void(TList&, TSharedTexts&)> Take;
        TActivityRecords Records;
        // Records ready for another thread, or Abandoned once the snapshot failed.
        std::atomic<size_t> Ready = 0;
    };
    // Stable places: a reader holds a list while the next ones are taken.
    std::deque<TList> Lists;
    TSharedTexts SharedTexts;
    bool Completed = false;
    std::atomic<bool> Failed = false;
    // The main thread is done with the lists, every activity taken or the snapshot failed.
    std::atomic<bool> Settled = false;
    // The lists by their nodes, for the writer's questions; the one asked for last.
    std::unordered_map<const TTreeFilerNode*, const TList*> ByNode;
    const TTreeFilerNode* LastNode = nullptr;
    const TList* LastList = nullptr;
    const TList& ListOf(const TTreeFilerNode& node);
    void ForgetNodes()
    {
        ByNode.clear();
        LastNode = nullptr;
    }
    // The name of the activity node written last, "Activity[n]".
    QString LateName = QStringLiteral("Activity");

    int LateChildCount(const TTreeFilerNode& node) override
    {
        const auto it = ByNode.find(&node);
        return it == ByNode.end() ? 0 : static_cast<int>(it->second->Count);
    }
    void LateChild(const TTreeFilerNode& node, int index, TTreeFilerNode& holder) override;
    bool KeepsChildren() const override { return true; }
    bool WritesRecords() const override { return true; }
    void WriteLateChild(const TTreeFilerNode& node, int index,
                        TTreeFilerRecordWriter& out) override;
    int64_t LateChildTotal() const override
    {
        int64_t total = 0;
        for (const TList& list : Lists)
            total += static_cast<int64_t>(list.Count);
        return total;
    }

    // Record Index of List, once the main thread has taken it.
    static const THourvaneActivityRecord& Await(const TList& list, size_t index)
    {
        if (index >= list.Count)
            throw std::out_of_range("activity record");
        for (;;) {
            const size_t ready = list.Ready.load(std::memory_order_acquire);
            if (ready == Abandoned)
                throw std::runtime_error("The snapshot of the activities failed");
            if (index < ready)
                return list.Records.At(index);
            list.Ready.wait(ready, std::memory_order_acquire);
        }
    }
    // Main thread: every list's records, a block at a time made ready for the reader.
    void TakeAll(const std::function<void()>& documentReady)
    {
        try {
            if (documentReady)
                documentReady();
            for (TList& list : Lists) {
                list.Take(list, SharedTexts);
                list.Take = nullptr;
            }
        } catch (...) {
            Abandon();
            throw;
        }
        Settle();
    }
    void Settle() noexcept
    {
        Settled.store(true, std::memory_order_release);
        Settled.notify_all();
    }
    static void Publish(TList& list)
    {
        list.Ready.store(list.Records.Size(), std::memory_order_release);
        list.Ready.notify_all();
    }
    void Abandon() noexcept
    {
        Failed.store(true, std::memory_order_release);
        for (TList& list : Lists) {
            if (list.Ready.load(std::memory_order_relaxed) != list.Count) {
                list.Ready.store(Abandoned, std::memory_order_release);
                list.Ready.notify_all();
            }
        }
        Settle();
    }
};

namespace {

thread_local THourvaneDeferredActivities* tDeferredActivities = nullptr;

class TDeferralScope
{
public:
    explicit TDeferralScope(THourvaneDeferredActivities* deferred) : fPrevious(tDeferredActivities)
    {
        tDeferredActivities = deferred;
    }
    ~TDeferralScope() { tDeferredActivities = fPrevious; }
    TDeferralScope(const TDeferralScope&) = delete;
    TDeferralScope& operator=(const TDeferralScope&) = delete;

private:
    THourvaneDeferredActivities* fPrevious;
};

THourvaneActivity& ActivityOf(THourvaneActivity* entry)
{
    return *entry;
}

THourvaneActivity& ActivityOf(const std::unique_ptr<THourvaneActivity>& entry)
{
    return *entry;
}

} // namespace

THourvaneDeferredActivities::THourvaneDeferredActivities() : fData(std::make_unique<TData>())
{
}

THourvaneDeferredActivities::~THourvaneDeferredActivities() = default;

template <class TEntry>
bool THourvaneDataFile::DeferList(TTreeFilerNode& list, const TEntry* items, size_t count)
{
    if (!tDeferredActivities)
        return false;
    THourvaneDeferredActivities::TData::TList& entry =
        tDeferredActivities->fData->Lists.emplace_back();
    entry.Node = &list;
    entry.Count = count;
    // Taken once the document is whole, before the main thread returns to anything that could
    // change the list.
    entry.Take = [items, count](THourvaneDeferredActivities::TData::TList& into,
                                TSharedTexts& shared) { TakeRecords(into, shared, items, count); };
    return true;
}

void THourvaneDataFile::TakeDeferred(THourvaneDeferredActivities& deferred,
                                     const std::function<void()>& documentReady)
{
    deferred.fData->TakeAll(documentReady);
}

void THourvaneDataFile::AbandonDeferred(THourvaneDeferredActivities& deferred) noexcept
{
    deferred.fData->Abandon();
}

template <class TList, class TEntry>
void THourvaneDataFile::TakeRecords(TList& list, TSharedTexts& shared, const TEntry* items,
                                    size_t count)
{
    using TData = THourvaneDeferredActivities::TData;
    TActivityRecords& records = list.Records;
    const QString* lastTaskName = nullptr;
    const QString* lastStatus = nullptr;
    const QString* lastUserName = nullptr;
    const QString* lastInvoiceNumber = nullptr;
    records.Reserve(count);
    for (size_t i = 0; i < count; ++i) {
        THourvaneActivity& a = ActivityOf(items[i]);
        a.TruncateDescription();
        const THourvane* root = a.Root();
        records.PushBack({a.fID, a.fStartTime, a.EndTime(), a.fPrice, a.fDescription, a.fKey,
                          shared.Get(a.fTaskName, lastTaskName), shared.Get(a.fStatus, lastStatus),
                          shared.Get(a.fUserName, lastUserName),
                          shared.Get(a.fInvoiceNumber, lastInvoiceNumber), a.fdbID,
                          static_cast<int32_t>(a.fModified), static_cast<int32_t>(a.fTaskType),
                          static_cast<int32_t>(a.fStatusType), a.fDeleted,
                          root && root->ActiveActivity() == &a});
        if (records.Size() % TActivityRecords::BlockSize == 0)
            TData::Publish(list);
    }
    TData::Publish(list);
}

// --- The root ---

THourvane::THourvane(TDetached)
{
    // Nothing read into this root may reach a listener: the live root announces the load
    // once it has adopted it.
    fEvents->Mute();
    fPreviousIdGenerator = THourvaneListItem::IdGenerator();
    fProjects = std::make_unique<THourvaneProjectList>(this);
    fTasks = std::make_unique<THourvaneTaskList>(this);
    fStatuses = std::make_unique<THourvaneStatusList>(this);
    fDA = std::make_unique<THourvaneNullPopup>();
}

void THourvane::WriteToFiler(TTreeFilerNode& filer)
{
    // The keyring takes the password where there is one; a password it gave none of this run
    // stays where it is (the file's field empty, the keyring untouched).
    THourvaneOptions stored = fOptions;
    if (!fOptions.CloudPasswordUnavailable)
        stored.CloudPassword =
            CloudPasswordForFile(fOptions.CloudEmail, fOptions.CloudPassword, fPortableMode);
    WriteRootOptions(filer, stored, opBeforeLists);
    fTasks->WriteToFiler(FreshChild(filer, QStringLiteral("Tasks")));
    fStatuses->WriteToFiler(FreshChild(filer, QStringLiteral("Status")));
    fProjects->WriteToFiler(FreshChild(filer, QStringLiteral("Projects")));
    fInvoices->WriteToFiler(FreshChild(filer, QStringLiteral("Invoices")));
    fClients->WriteToFiler(FreshChild(filer, QStringLiteral("Clients")));
    fReportConfigs.WriteToFiler(FreshChild(filer, QStringLiteral("Report")));
    WriteRootOptions(filer, stored, opAfterLists);
    TTreeFilerNode& popup = *filer.GetNodeByName(QStringLiteral("Popup"));
    if (fDA->LocationPosition() == dapCustom) {
        popup.WriteInteger(QStringLiteral("Left"), fDA->LocationLeft());
        popup.WriteInteger(QStringLiteral("Top"), fDA->LocationTop());
    }
    TTreeFilerNode& timePopup = *filer.GetNodeByName(QStringLiteral("TimePopup"));
    const QPoint timeWindow = fDA->TimeWindowPosition();
    timePopup.WriteInteger(QStringLiteral("Left"), timeWindow.x());
    timePopup.WriteInteger(QStringLiteral("Top"), timeWindow.y());
    WriteRootOptions(filer, stored, opAfterPopup);
    RemoveOldRootOptionKeys(filer);
}

void THourvane::ReadFromFiler(TTreeFilerNode& filer)
{
    // Before the staged root: the listeners hear of the load once that root, with the
    // replaced lists, is gone.
    TEventBatch batch(*fEvents);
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
    // Every list is new (and every serial with it), the options and the timer were read.
    fEvents->NotifyOptions();
    fEvents->NotifyClients();
    fEvents->NotifyProjects();
    fEvents->NotifyInvoices();
    fEvents->NotifyTimerState();
    fEvents->NotifyTasks();
    fEvents->NotifyStatuses();
    fEvents->NotifyInvoiceSettings();
    fEvents->NotifyReportConfigs();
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
    if (THourvaneDataFile::DeferList(filer, this->fItems.data(), this->fItems.size()))
        return;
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
    if (TPendingActivities* pending = tActivitySink ? tActivitySink->Find(filer) : nullptr) {
        fItems.reserve(pending->Items.size());
        for (size_t i = 0; i < pending->Items.size(); ++i) {
            THourvaneDataFile::MoveActivity(*pending->Items[i], fProject);
            THourvaneActivity* activity = Append(std::move(pending->Items[i]));
            THourvaneDataFile::LinkActivity(*activity, pending->Links[i]);
        }
        if (pending->Error)
            std::rethrow_exception(pending->Error);
        return;
    }
    const int count = filer.NodeCount();
    fItems.reserve(static_cast<size_t>(count));
    // Each activity reads every value itself, so none is given the default status first.
    TTreeFilerKeys keys;
    for (int i = 0; i < count; ++i)
        Append(std::make_unique<THourvaneActivity>(fProject))
            ->ReadFromFiler(*filer.NodeByIndex(i), keys);
}

void THourvaneActivityListOwner::SyncFromFiler(TTreeFilerNode& filer)
{
    HV_ASSERT(fProject, "Add can only be used when project is assigned");
    // One ActivitiesChanged for the whole merge, also when an item fails part way.
    const TEventBatch batch(fProject->ListedEvents());
    QHash<int64_t, THourvaneActivity*> index;
    index.reserve(Count());
    for (THourvaneActivity* activity : *this)
        if (!index.contains(activity->ID()))
            index.insert(activity->ID(), activity);
    TTreeFilerKeys keys;
    for (TTreeFilerNode* node : IndexedChildren(filer, QStringLiteral("Activity"))) {
        auto read = std::make_unique<THourvaneActivity>(fProject);
        read->ReadFromFiler(*node, keys);
        if (THourvaneActivity* existing = index.value(read->ID())) {
            existing->Assign(*read);
            if (THourvaneEvents* events = fProject->ListedEvents())
                events->NotifyActivities(fProject->Serial());
        } else {
            THourvaneActivity* added = Append(std::move(read));
            index.insert(added->ID(), added);
        }
    }
}

namespace {

// Writes keys into a node; into a node that has no children yet each key is simply appended,
// without looking for an earlier one (an activity node is written 16 times per activity).
// Over a node it wrote before for another item (Overwrite), a key found at its place keeps its
// child and takes the new value; from the first key that differs on, the children are made
// anew, and End removes those the item lacks.
class TKeyWriter
{
public:
    enum TMode
    {
        kmLookUp,
        kmOverwrite
    };
    explicit TKeyWriter(TTreeFilerNode& filer, TMode mode = kmLookUp)
        : fFiler(filer), fFresh(filer.NodeCount() == 0), fOverwrite(mode == kmOverwrite)
    {
    }

    void String(const QString& ident, const QString& value) { Target(ident)->SetAsString(value); }
    void String(const QString& ident, QLatin1StringView value)
    {
        Target(ident)->SetAsString(QString(value));
    }
    void Integer(const QString& ident, int32_t value) { Target(ident)->SetAsInteger(value); }
    void Double(const QString& ident, double value) { Target(ident)->SetAsDouble(value); }
    void Bool(const QString& ident, bool value) { Target(ident)->SetAsBoolean(value); }

    // Overwrite: the children past the last key written go.
    void End()
    {
        if (fOverwrite)
            while (fFiler.NodeCount() > fNext)
                fFiler.DeleteNode(fFiler.NodeCount() - 1);
    }

private:
    TTreeFilerNode* Target(const QString& ident)
    {
        if (fOverwrite) {
            if (!fFresh) {
                if (fNext < fFiler.NodeCount()) {
                    TTreeFilerNode* child = fFiler.GetNodeByIndex(fNext);
                    if (child->Name() == ident) {
                        ++fNext;
                        child->SetComment(QString());
                        return child;
                    }
                }
                End();
                fFresh = true;
            }
            ++fNext;
            return fFiler.AddUnChecked(ident);
        }
        if (fFresh)
            return fFiler.AddUnChecked(ident);
        TTreeFilerNode* target = fFiler.GetNodeByName(ident);
        // As WriteString and its kin write: the comment goes with the old value.
        target->SetComment(QString());
        return target;
    }

    TTreeFilerNode& fFiler;
    bool fFresh;
    bool fOverwrite;
    int fNext = 0;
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

// The keys' names, as UTF-16 to be compared four units at a time.
constexpr std::u16string_view ActivityKeyUnits[akKeyCount] = {
    u"ID",      u"dbID",        u"IsModified", u"Modified", u"StartTime",
    u"EndTime", u"Description", u"TaskName",   u"Key",      u"InvoiceNumber",
    u"Price",   u"ExPrice",     u"FixPrice",   u"TaskType", u"StatusType",
    u"Status",  u"Running",     u"Deleted",    u"UserName",
};

bool EqualFoldingAZ(QStringView name, std::u16string_view key)
{
    if (static_cast<size_t>(name.size()) != key.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        char16_t a = name[static_cast<qsizetype>(i)].unicode();
        char16_t b = key[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<char16_t>(a + 32);
        if (b >= u'A' && b <= u'Z')
            b = static_cast<char16_t>(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// Key names are short: four units at a time (the last four overlapping) beat a call to a
// general comparison and a loop over units alike.
inline bool SameKeyName(QStringView name, std::u16string_view key)
{
    const size_t n = key.size();
    if (static_cast<size_t>(name.size()) != n)
        return false;
    const char16_t* a = name.utf16();
    const char16_t* b = key.data();
    if (n < 4) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    uint64_t x = 0;
    uint64_t y = 0;
    for (size_t i = 0; i + 4 <= n; i += 4) {
        std::memcpy(&x, a + i, sizeof(x));
        std::memcpy(&y, b + i, sizeof(y));
        if (x != y)
            return false;
    }
    std::memcpy(&x, a + n - 4, sizeof(x));
    std::memcpy(&y, b + n - 4, sizeof(y));
    return x == y;
}

class TActivityKeys
{
public:
    // fIndex is filled first thing in the body; zeroing it before would cost every activity.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit TActivityKeys(const TTreeFilerKeys& keys) : fKeys(keys)
    {
        int folded[akKeyCount];
        std::fill(std::begin(fIndex), std::end(fIndex), -1);
        std::fill(std::begin(folded), std::end(folded), -1);
        const int count = keys.Count();
        for (int i = 0; i < count; ++i) {
            const QStringView name = keys.Name(i);
            // Activities mostly list the same keys in the same order: the key found at this
            // place last time is tried first.
            uint8_t& last = tLastKeys[std::min(i, LastKeyPlaces - 1)];
            if (SameKeyName(name, ActivityKeyUnits[last])) {
                fIndex[last] = i;
                continue;
            }
            bool exact = false;
            for (int k = 0; k < akKeyCount; ++k) {
                if (SameKeyName(name, ActivityKeyUnits[k])) {
                    fIndex[k] = i;
                    last = static_cast<uint8_t>(k);
                    exact = true;
                    break;
                }
            }
            if (exact)
                continue;
            for (int k = 0; k < akKeyCount; ++k)
                if (EqualFoldingAZ(name, ActivityKeyUnits[k]))
                    folded[k] = i;
        }
        for (int k = 0; k < akKeyCount; ++k)
            if (fIndex[k] < 0)
                fIndex[k] = folded[k];
    }

    bool Exists(TActivityKey key) const { return fIndex[key] >= 0; }
    bool Has(TActivityKey key) const { return fIndex[key] >= 0 && fKeys.HasValue(fIndex[key]); }
    QString String(TActivityKey key) const
    {
        return Has(key) ? fKeys.String(fIndex[key]) : QString();
    }
    QStringView View(TActivityKey key) const
    {
        return Has(key) ? fKeys.Value(fIndex[key]) : QStringView();
    }
    int32_t Integer(TActivityKey key, int32_t def) const
    {
        return Has(key) ? fKeys.Integer(fIndex[key]) : def;
    }
    double Double(TActivityKey key, double def) const
    {
        return Has(key) ? fKeys.Double(fIndex[key]) : def;
    }
    bool Bool(TActivityKey key, bool def) const
    {
        return Has(key) ? fKeys.Boolean(fIndex[key]) : def;
    }

private:
    static constexpr int LastKeyPlaces = 32;
    static thread_local uint8_t tLastKeys[LastKeyPlaces];
    const TTreeFilerKeys& fKeys;
    int fIndex[akKeyCount];
};

thread_local uint8_t TActivityKeys::tLastKeys[LastKeyPlaces] = {};

} // namespace

void THourvaneActivity::TruncateDescription()
{
    if (fDescription.size() > MaxDescriptionLength) {
        qsizetype cut = MaxDescriptionLength;
        // Never half of a character outside the basic plane.
        if (fDescription[cut - 1].isHighSurrogate())
            --cut;
        fDescription.truncate(cut);
    }
}

namespace {

// One activity's keys from its record, as THourvaneActivity::WriteToFiler writes them, into a
// node (TKeyWriter) or straight into a binary save (TTreeFilerRecordWriter).
template <class TWriter> void WriteActivityKeys(TWriter& out, const THourvaneActivityRecord& r)
{
    char id[20];
    out.String(QStringLiteral("ID"), HexIdChars(static_cast<uint64_t>(r.ID), id));
    out.Integer(QStringLiteral("dbID"), r.dbID);
    out.Integer(QStringLiteral("Modified"), r.Modified);
    out.Double(QStringLiteral("StartTime"), r.StartTime);
    out.Double(QStringLiteral("EndTime"), r.EndTime);
    out.String(QStringLiteral("Description"), r.Description);
    out.String(QStringLiteral("TaskName"), *r.TaskName);
    out.Double(QStringLiteral("Price"), r.Price);
    out.Integer(QStringLiteral("TaskType"), r.TaskType);
    out.String(QStringLiteral("Key"), r.Key);
    out.Integer(QStringLiteral("StatusType"), r.StatusType);
    out.String(QStringLiteral("Status"), *r.Status);
    out.Bool(QStringLiteral("Deleted"), r.Deleted);
    out.String(QStringLiteral("UserName"), *r.UserName);
    out.String(QStringLiteral("InvoiceNumber"), *r.InvoiceNumber);
    if (r.Running)
        out.Bool(QStringLiteral("Running"), true);
}

// How many keys WriteActivityKeys writes: a record writer is told first (and fails the save
// when they differ).
int ActivityKeyCount(const THourvaneActivityRecord& r)
{
    return r.Running ? 16 : 15;
}

// One activity's node from its record; overwriting, the keys of the node's earlier activity
// that are not written again go.
void WriteActivityRecord(TTreeFilerNode& node, const THourvaneActivityRecord& r,
                         TKeyWriter::TMode mode = TKeyWriter::kmLookUp)
{
    TKeyWriter out(node, mode);
    WriteActivityKeys(out, r);
    out.End();
}

} // namespace

const THourvaneDeferredActivities::TData::TList&
THourvaneDeferredActivities::TData::ListOf(const TTreeFilerNode& node)
{
    if (&node != LastNode) {
        LastList = ByNode.at(&node);
        LastNode = &node;
    }
    return *LastList;
}

// Each activity is written over the node of the one before: its keys keep their nodes and
// names, so a save allocates nothing per activity.
void THourvaneDeferredActivities::TData::LateChild(const TTreeFilerNode& node, int index,
                                                   TTreeFilerNode& holder)
{
    const THourvaneActivityRecord& record = Await(ListOf(node), static_cast<size_t>(index));
    if (holder.NodeCount() == 0) {
        WriteActivityRecord(*holder.AddUnChecked(QStringLiteral("Activity"), index), record);
        return;
    }
    TTreeFilerNode& activity = *holder.GetNodeByIndex(0);
    LateName.resize(8);
    LateName += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    activity.SetName(LateName);
    WriteActivityRecord(activity, record, TKeyWriter::kmOverwrite);
}

// A binary save takes the activity's records without a node in between.
void THourvaneDeferredActivities::TData::WriteLateChild(const TTreeFilerNode& node, int index,
                                                        TTreeFilerRecordWriter& out)
{
    const THourvaneActivityRecord& record = Await(ListOf(node), static_cast<size_t>(index));
    out.Node(QStringLiteral("Activity"), index, ActivityKeyCount(record));
    WriteActivityKeys(out, record);
}

TTreeFilerChildSource* THourvaneDeferredActivities::Source()
{
    if (fData->Completed)
        return nullptr;
    fData->ForgetNodes();
    for (const TData::TList& list : fData->Lists)
        fData->ByNode[list.Node] = &list;
    return fData.get();
}

bool THourvaneDeferredActivities::Abandoned() const
{
    return fData->Failed.load(std::memory_order_acquire);
}

void THourvaneDeferredActivities::Release()
{
    fData->Settled.wait(false, std::memory_order_acquire);
    fData->ForgetNodes();
    for (TData::TList& list : fData->Lists)
        list.Records.Clear();
    fData->SharedTexts.Clear();
}

// The nodes of the deferred activities.
void THourvaneDeferredActivities::Complete()
{
    if (fData->Completed)
        return;
    fData->Completed = true;
    fData->ForgetNodes();
    TTreeFilerBulkScope bulk;
    const QString name = QStringLiteral("Activity");
    for (TData::TList& list : fData->Lists) {
        for (size_t i = 0; i < list.Count; ++i)
            WriteActivityRecord(*list.Node->AddUnChecked(name, static_cast<int>(i)),
                                TData::Await(list, i));
        // The texts go with the thread that made the nodes.
        list.Records.Clear();
    }
}

void THourvaneActivity::WriteToFiler(TTreeFilerNode& filer)
{
    TKeyWriter out(filer);
    WriteKeys(out);
}

void THourvaneActivity::OverwriteFiler(TTreeFilerNode& filer)
{
    TKeyWriter out(filer, TKeyWriter::kmOverwrite);
    WriteKeys(out);
    out.End();
}

template <class TWriter> void THourvaneActivity::WriteKeys(TWriter& out)
{
    TruncateDescription();
    const THourvane* root = Root();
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
    TTreeFilerKeys keys;
    ReadFromFiler(filer, keys);
}

void THourvaneActivity::ReadFromFiler(TTreeFilerNode& filer, TTreeFilerKeys& keys)
{
    keys.Assign(filer);
    ReadFromKeys(keys);
}

void THourvaneActivity::ReadFromKeys(const TTreeFilerKeys& keys)
{
    TActivityLinks links;
    THourvaneDataFile::ReadActivityKeys(*this, keys, links);
    THourvaneDataFile::LinkActivity(*this, links);
}

// What an activity reads of its keys alone; a data-file load does this as the items arrive,
// before the lists they are linked with are read.
void THourvaneDataFile::ReadActivityKeys(THourvaneActivity& a, const TTreeFilerKeys& filerKeys,
                                         TActivityLinks& links)
{
    const TActivityKeys keys(filerKeys);
    const QStringView id = keys.View(akID);
    links.NeedsID = id.isEmpty();
    if (!links.NeedsID)
        a.fID = static_cast<int64_t>(ParseActivityId(id));
    a.fdbID = keys.Integer(akdbID, 0);
    const THourvaneActivityModified modified =
        keys.Bool(akIsModified, false) ? msModified : msUnchanged;
    a.fModified = ActivityModifiedFromOrdinal(keys.Integer(akModified, modified));
    a.fStartTime = keys.Double(akStartTime, 0);
    a.fEndTime = keys.Double(akEndTime, 0);
    a.fDescription = keys.String(akDescription);
    a.fTaskName = Interned(keys.View(akTaskName));
    a.fKey = keys.String(akKey);
    a.fInvoiceNumber = Interned(keys.View(akInvoiceNumber));

    a.fPrice = keys.Double(akPrice, MissingPrice);
    links.ExPrice = keys.Double(akExPrice, MissingPrice);

    if (keys.Bool(akFixPrice, false))
        a.fTaskType = ttFixPrice;
    else
        a.fTaskType = TaskTypeFromOrdinal(keys.Integer(akTaskType, ttStandard));

    // An empty status takes the default name of its type once the statuses are read.
    if (keys.Exists(akStatusType)) {
        a.fStatusType = StatusTypeFromOrdinal(keys.Integer(akStatusType, a.fStatusType));
        a.fStatus = Interned(keys.View(akStatus));
    } else {
        // Older files kept the status type in "Status".
        a.fStatusType = StatusTypeFromOrdinal(keys.Integer(akStatus, ptsOpen));
        a.fStatus = QString();
    }
    a.fWeek = 0;
    a.fYearMonth = 0;

    links.Running = keys.Bool(akRunning, false);
    a.fDeleted = keys.Bool(akDeleted, false);
    a.fUserName = Interned(keys.View(akUserName));
}

// What an activity takes from its project and the root: a fresh id, its task's price, the
// default status name, the running timer.
void THourvaneDataFile::LinkActivity(THourvaneActivity& a, const TActivityLinks& links)
{
    THourvane* root = a.fProject->Hourvane();
    if (links.NeedsID && root)
        a.fID = root->GenerateID();
    if (std::fabs(a.fPrice - MissingPrice) <= 1e-9)
        a.fPrice = a.fProject->Tasks().GetPrice(a.fTaskName);
    if (std::fabs(links.ExPrice - MissingPrice) > 1e-9 && std::fabs(a.fPrice) <= 1e-9)
        a.fPrice = links.ExPrice;
    if (a.fStatus.isEmpty() && root)
        a.fStatus = root->Statuses().GetDefaultStatusName(a.fStatusType);
    if (root && root->LoadingDataFile() && links.Running)
        RestoreRunning(*root, a);
    // The values were written directly: the list's block summary has not heard of them.
    a.Touched();
}

// --- Files ---

bool SnapshotHourvaneData(THourvane& root, TTreeFilerNode& document,
                          const THourvaneDocumentKeys& documentKeys, QString* error,
                          THourvaneDeferredActivities* deferred,
                          const std::function<void()>& documentReady)
{
    try {
        // The document lives only for this save: its nodes go into shared blocks (freed by
        // whichever thread lets go of the last node).
        TTreeFilerBulkScope bulk;
        const TDeferralScope deferral(deferred);
        root.WriteToFiler(document);
        if (documentKeys)
            documentKeys(document);
    } catch (const std::exception& e) {
        if (deferred)
            THourvaneDataFile::AbandonDeferred(*deferred);
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    try {
        // Settles the activities whether it succeeds or fails: the last this thread touches
        // of them.
        if (deferred)
            THourvaneDataFile::TakeDeferred(*deferred, documentReady);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool EncodeHourvaneDocument(const TTreeFilerNode& document, bool binary, QByteArray& bytes,
                            QString* error, THourvaneDeferredActivities* deferred,
                            const TTreeFilerBinaryFault* fault)
{
    // Both forms write the activities one at a time where Complete would put them: the
    // document never holds their nodes, so a save of a million activities touches a few pages
    // for them instead of a gigabyte.
    TTreeFilerChildSource* const late = deferred ? deferred->Source() : nullptr;
    return binary ? document.SaveToBinaryBytes(bytes, error, late, fault)
                  : document.SaveToXMLBytes(bytes, error, late);
}

bool SaveHourvaneDataBytes(THourvane& root, bool binary, QByteArray& bytes,
                           const THourvaneDocumentKeys& documentKeys, QString* error)
{
    TTreeFilerNode document;
    // The activities are written one at a time instead of held all as nodes.
    THourvaneDeferredActivities activities;
    return SnapshotHourvaneData(root, document, documentKeys, error, &activities) &&
           EncodeHourvaneDocument(document, binary, bytes, error, &activities);
}

bool SaveHourvaneData(THourvane& root, const QString& fileName, bool binary,
                      const THourvaneDocumentKeys& documentKeys, QString* error)
{
    if (!binary) {
        // The text goes into the file a piece at a time as it is made: a file of a million
        // activities costs a buffer of a megabyte or two, not a fresh block of its whole size.
        TTreeFilerNode document;
        THourvaneDeferredActivities activities;
        return SnapshotHourvaneData(root, document, documentKeys, error, &activities) &&
               document.SaveToXMLFile(fileName, activities.Source(), error);
    }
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

namespace {

// The read of a parsed document into the model, all or nothing; parse fills the document
// with the activities going to the sink.
bool LoadHourvaneDocument(THourvane& root, TTreeFilerNode& document, QString* error,
                          const THourvaneDocumentCheck& check,
                          const std::function<bool(TTreeFilerItemSink&)>& parse)
{
    // The activities go straight from the file into the model; the pool of their recurring
    // names serves the rest of the read too.
    TStringPoolScope names;
    TActivitySink activities;
    if (!parse(activities))
        return false;
    if (check && !check(document, error))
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

bool IsXMLStart(QByteArrayView head)
{
    return head.startsWith("<?xml") || head.startsWith("\xFF\xFE");
}

} // namespace

bool LoadHourvaneDataBytes(THourvane& root, const QByteArray& bytes, TTreeFilerNode& document,
                           QString* error, const THourvaneDocumentCheck& check)
{
    const bool xml = IsXMLStart(bytes);
    return LoadHourvaneDocument(root, document, error, check, [&](TTreeFilerItemSink& sink) {
        return xml ? document.LoadFromXMLBytes(bytes, false, error, &sink)
                   : document.LoadFromBinaryBytes(bytes, error, &sink);
    });
}

bool LoadHourvaneData(THourvane& root, const QString& fileName, TTreeFilerNode& document,
                      QString* error, const THourvaneDocumentCheck& check)
{
    // Either form is read in pieces, so the file is never held whole beside the model (a small
    // binary file is read whole and inflated in one call).
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString());
        return false;
    }
    const bool xml = IsXMLStart(file.peek(5));
    return LoadHourvaneDocument(root, document, error, check, [&](TTreeFilerItemSink& sink) {
        return xml ? document.LoadFromXML(file, false, error, &sink)
                   : document.LoadFromBinary(file, error, &sink);
    });
}

bool CheckHourvaneDataBytes(const QByteArray& bytes, QString* error)
{
    std::unique_ptr<THourvane> staged = THourvaneDataFile::MakeDetached();
    TTreeFilerNode document;
    return LoadHourvaneDataBytes(*staged, bytes, document, error,
                                 [](TTreeFilerNode& doc, QString* reason) {
                                     if (doc.FindNodeNoCase(QStringLiteral("Projects")))
                                         return true;
                                     if (reason)
                                         *reason = QStringLiteral("The file holds no projects");
                                     return false;
                                 });
}
