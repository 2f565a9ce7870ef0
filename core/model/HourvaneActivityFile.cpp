/*
 * Writes a list of activities to a tree document and reads such documents back into a project.
 * Load and LoadBytes gather the keys of the root's "Activity[i]" children in a TActivityItems,
 * Read takes them from a finished tree, and all three end in ReadEach, which fills fActivities
 * only when every activity passed its checks. MergeInto or AddAsProject then uses up fActivities,
 * so each follows a successful read and leaves the object empty. Both go through Take to hand an
 * activity to the project it is added to.
 */
#include "core/model/HourvaneActivityFile.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "core/model/ModelErrors.h"
#include "core/storage/TreeFiler.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace {

// Shared by the export and both ways of reading, so that the names written are the names looked
// for.
const QString ActivityNodeName = QStringLiteral("Activity");

// Serials of 0001-01-01 and 10000-01-01: a time outside them has no calendar date, and every
// report and grid that shows it would fail.
constexpr double FirstDatedSerial = -693593.0;
// The end is exclusive: 2958465.75, 18:00 on the last day of the year 9999, still has a date,
// while 2958466.0 does not.
constexpr double EndDatedSerial = 2958466.0;

bool Dated(double serial)
{
    // The finite test refuses infinities and NaN. A serial of 0 lies inside the range and passes.
    return std::isfinite(serial) && serial >= FirstDatedSerial && serial < EndDatedSerial;
}

// Returns false in every case, so that a caller can report and leave in one statement; with a null
// error the text is dropped. File name and reason go into a single arg call, which replaces both
// places in one pass, so a file name that itself contains "%2" is left as it is.
bool Fail(QString* error, const QString& fileName, const QString& reason)
{
    if (error)
        *error = fileName.isEmpty()
                     ? QStringLiteral("Cannot import the activities: %1").arg(reason)
                     : QStringLiteral("Cannot import \"%1\": %2").arg(fileName, reason);
    return false;
}

// Approved, paid and rejected invoices hold frozen copies of their hours: changing the
// activity behind one would make the project disagree with what was billed.
bool OnFinalInvoice(const THourvane* root, const THourvaneActivity& activity)
{
    // An activity without an invoice, or whose number the root's invoices do not hold, counts as
    // not final and may be changed.
    if (!root || activity.InvoiceNumber().isEmpty())
        return false;
    // The comparison below takes isApproved and every status with a higher value, so the order of
    // the status values decides what is final.
    const THourvaneInvoice* invoice = root->Invoices().GetByName(activity.InvoiceNumber());
    return invoice && invoice->Status() >= isApproved;
}

// What every imported activity becomes: a local edit waiting to be sent, on no invoice of the
// exporter's, with no cloud record of another project.
void MakeNewLocal(THourvaneActivity& activity)
{
    // The modified mark is not set here: the callers set it once the activity is in its list.
    activity.SetdbID(0);
    activity.SetInvoiceNumber(QString());
    activity.SetDeleted(false);
}

} // namespace

QString ProposedActivityFileName(const QString& folder, const QString& projectName, double now)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString path = folder;
    // Folder "/home/me" and project "A/B" give "/home/me/A_B" before the time is added. An empty
    // folder gets no slash, which would otherwise turn a bare name into a path at the root
    // directory.
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name + FormatDateTimeText(QStringLiteral(" dd-mm-yyyy hhnn"), now) +
           QStringLiteral(".hvan");
}

std::vector<THourvaneActivity*> ActivitiesToExport(const THourvaneActivityList& table, int top,
                                                   int bottom)
{
    std::vector<THourvaneActivity*> result;
    // A selection of one row has bottom equal to top and counts as no selection, so the whole
    // table is taken.
    if (bottom - top > 0) {
        // Row 0 has no entry and is skipped by starting at 1. With 3 entries, top 2 and bottom 4,
        // rows 2 and 3 give entries 1 and 2, and row 4 ends the loop because 3 is not below Count.
        for (int row = std::max(top, 1); row <= bottom && row - 1 < table.Count(); ++row)
            if (THourvaneActivity* activity = table[row - 1])
                result.push_back(activity);
    } else {
        result.reserve(static_cast<size_t>(table.Count()));
        for (THourvaneActivity* activity : table)
            if (activity)
                result.push_back(activity);
    }
    return result;
}

// The list must hold no null pointer, because LateChild dereferences each entry;
// ActivitiesToExport already leaves nulls out.
bool ExportActivities(const std::vector<THourvaneActivity*>& activities, const QString& fileName,
                      QString* error)
{
    // The activities are handed to the writer one at a time as it reaches them, and the text
    // goes into the file as it is made: the file is the same as of a document holding them
    // all, without building one or holding its text. Activities have the same keys, so the
    // node of one is written over the node of the one before: no names to look up and no
    // nodes to make and free per activity.
    class TActivitySource final : public TTreeFilerChildSource
    {
    public:
        TActivitySource(const std::vector<THourvaneActivity*>& activities,
                        const TTreeFilerNode& root)
            : fActivities(activities), fRoot(root)
        {
        }
        int LateChildCount(const TTreeFilerNode& node) override
        {
            // The root is recognised by its address, so the source must be given the same node
            // object that is saved. The activity nodes answer 0 and get no late children.
            return &node == &fRoot ? static_cast<int>(fActivities.size()) : 0;
        }
        void LateChild(const TTreeFilerNode&, int index, TTreeFilerNode& holder) override
        {
            THourvaneActivity& activity = *fActivities[static_cast<size_t>(index)];
            // Only the first activity finds an empty holder and makes the node with all its keys;
            // the later ones overwrite that node.
            if (holder.NodeCount() == 0) {
                activity.WriteToFiler(*holder.AddUnChecked(ActivityNodeName, index));
                return;
            }
            TTreeFilerNode& node = *holder.GetNodeByIndex(0);
            // Cuts the name back to "Activity" before adding the new index, so "Activity[11]"
            // becomes "Activity[12]" instead of growing with each activity.
            fName.resize(ActivityNodeName.size());
            fName += QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
            node.SetName(fName);
            activity.OverwriteFiler(node);
        }
        // The reuse in LateChild depends on the holder still having its node from the call before.
        bool KeepsChildren() const override { return true; }

    private:
        // Both references point to objects of ExportActivities that outlive the source.
        const std::vector<THourvaneActivity*>& fActivities;
        const TTreeFilerNode& fRoot;
        QString fName = ActivityNodeName;
    };

    QString reason;
    // Becomes true only by the writer's answer, so a std::exception thrown while an activity is
    // written ends as a failed export, with its text as the reason.
    bool saved = false;
    try {
        const TTreeFilerNode document;
        TActivitySource source(activities, document);
        saved = document.SaveToXMLFile(fileName, &source, &reason);
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!saved && error)
        *error = QStringLiteral("Cannot export to \"%1\": %2").arg(fileName, reason);
    return saved;
}

// An activity file's root holds the activities: each child is handed over as the keys an
// activity reads, with its name, and only those of an "Activity[i]" are kept.
struct THourvaneActivityFile::TActivityItems final : TTreeFilerItemSink
{
    struct TItem
    {
        // The number from the node's name. Items come in document order, so until ReadItems has
        // run, indexes may repeat or be out of order.
        int Index;
        TTreeFilerKeys Keys;
    };
    std::vector<TItem> Items;

    // Only the root has no parent, so its direct children are the items and nothing deeper is
    // claimed.
    bool ClaimsChildren(const TTreeFilerNode& node) override { return !node.Parent(); }
    bool NamesItems() const override { return true; }
    // Nothing to do here: NamesItems asks for the items with their names, and those come to
    // TakeNamedItem.
    void TakeItem(const TTreeFilerNode&, const TTreeFilerKeys&) override {}
    void TakeNamedItem(const TTreeFilerNode&, const QString& name,
                       const TTreeFilerKeys& keys) override
    {
        // A negative result means the name is not an "Activity[i]"; such a child is passed over
        // without failing the load.
        const int index = IndexedChildIndex(name, ActivityNodeName);
        if (index >= 0)
            Items.push_back({index, keys});
    }
};

// Constructor and destructor are defined here because the header only declares THourvaneActivity,
// and destroying the pointers in fActivities needs the complete type.
THourvaneActivityFile::THourvaneActivityFile() = default;
THourvaneActivityFile::~THourvaneActivityFile() = default;

bool THourvaneActivityFile::Load(const QString& fileName, THourvaneProject& readAs, QString* error)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return Fail(error, fileName, QStringLiteral("the file does not exist."));
    if (!info.isFile())
        return Fail(error, fileName, QStringLiteral("it is not a file."));
    // A file of exactly 268435456 bytes still passes.
    if (info.size() > MaxActivityFileSize)
        return Fail(error, fileName, QStringLiteral("the file is larger than 256 MB."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, fileName, file.errorString());
    // Read in pieces, never held whole; a file that grew past the limit meanwhile is refused.
    TTreeFilerNode document;
    // Filled during the parse; afterwards the activities are made from these keys and the document
    // is not looked at again.
    TActivityItems items;
    QString reason;
    if (!document.LoadFromXML(file, false, &reason, &items))
        return Fail(error, fileName, reason);
    if (file.pos() > MaxActivityFileSize)
        return Fail(error, fileName, QStringLiteral("the file is larger than 256 MB."));
    return ReadItems(items, readAs, error, fileName);
}

// The file name serves only the error text and may be empty; nothing is opened.
bool THourvaneActivityFile::LoadBytes(const QByteArray& bytes, THourvaneProject& readAs,
                                      QString* error, const QString& fileName)
{
    TTreeFilerNode document;
    TActivityItems items;
    QString reason;
    if (!document.LoadFromXMLBytes(bytes, false, &reason, &items))
        return Fail(error, fileName, reason);
    return ReadItems(items, readAs, error, fileName);
}

bool THourvaneActivityFile::ReadItems(TActivityItems& items, THourvaneProject& readAs,
                                      QString* error, const QString& fileName)
{
    std::vector<TActivityItems::TItem>& list = items.Items;
    // As IndexedChildEntries orders children: by index, the last of one index counting.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.Index < b.Index; });
    // Closes the gaps in place. Sorted indexes 0, 2, 2, 5 keep the first, third and fourth item,
    // so kept ends at 3. The sort has to be stable: it leaves items of one index in document
    // order, which makes the last of them the last in the file.
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i + 1 < list.size() && list[i + 1].Index == list[i].Index)
            continue;
        // Without this test an item already in its place would be moved onto itself, which may
        // lose its keys.
        if (kept != i)
            list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
    return ReadEach(
        list.size(), [&](size_t i) { return list[i].Index; },
        [&](size_t i, THourvaneActivity& activity) { activity.ReadFromKeys(list[i].Keys); }, readAs,
        error, fileName);
}

bool THourvaneActivityFile::Read(TTreeFilerNode& document, THourvaneProject& readAs, QString* error,
                                 const QString& fileName)
{
    const auto entries = IndexedChildEntries(document, ActivityNodeName);
    // One buffer for all the activities, which are read one after another.
    TTreeFilerKeys keys;
    return ReadEach(
        entries.size(), [&](size_t i) { return entries[i].first; },
        [&](size_t i, THourvaneActivity& activity) {
            activity.ReadFromFiler(*entries[i].second, keys);
        },
        readAs, error, fileName);
}

bool THourvaneActivityFile::ReadEach(size_t count, const std::function<int(size_t)>& indexOf,
                                     const std::function<void(size_t, THourvaneActivity&)>& read,
                                     THourvaneProject& readAs, QString* error,
                                     const QString& fileName)
{
    // Cleared first, so that a refused read does not leave the activities of an earlier one to be
    // merged.
    fActivities.clear();
    if (count == 0)
        return Fail(error, fileName, QStringLiteral("it holds no activities."));

    // An activity without an ID takes the next one of the root; a refused file gives them back.
    THourvane* root = readAs.Hourvane();
    const uint32_t lastID = root ? root->LastID() : 0;
    // Collected apart from fActivities, so that a failure halfway leaves no part of the file
    // behind.
    std::vector<std::unique_ptr<THourvaneActivity>> done;
    done.reserve(count);
    QString reason;
    for (size_t i = 0; i < count; ++i) {
        const int index = indexOf(i);
        auto activity = std::make_unique<THourvaneActivity>(&readAs);
        try {
            read(i, *activity);
        } catch (const Exception& e) {
            reason = QStringLiteral("Activity[%1]: %2").arg(index).arg(e.Message());
        } catch (const std::exception& e) {
            reason = QStringLiteral("Activity[%1]: %2").arg(index).arg(QString::fromUtf8(e.what()));
        }
        // After an exception the activity may be only half read, so its times are not checked and
        // the first reason stands.
        if (reason.isEmpty() &&
            (!Dated(activity->StartTime()) || !Dated(activity->StoredEndTime())))
            reason = QStringLiteral("Activity[%1] has a time that is not a date.").arg(index);
        if (!reason.isEmpty()) {
            // If LastID was 40 and two activities took new IDs before the third is refused, it
            // goes back to 40. The activities that carried those IDs are destroyed with done.
            if (root)
                root->SetLastID(lastID);
            return Fail(error, fileName, reason);
        }
        // What the data file keeps of a description, so that the model is what its next save
        // writes.
        activity->TruncateDescription();
        done.push_back(std::move(activity));
    }
    fActivities = std::move(done);
    return true;
}

// Empties the slot, so each index can be taken once and the slot must not be dereferenced
// afterwards.
std::unique_ptr<THourvaneActivity> THourvaneActivityFile::Take(size_t index,
                                                               THourvaneProject& project)
{
    std::unique_ptr<THourvaneActivity>& read = fActivities[index];
    if (read->Project() == &project)
        return std::move(read);
    // An activity is made for one project, so for another target a new one is built there and
    // filled from the one read. Its ID and cloud id are set after the copy, so that they stand
    // whatever CopyActivity did with them.
    auto copy = std::make_unique<THourvaneActivity>(&project);
    copy->CopyActivity(*read, true);
    copy->SetID(read->ID());
    copy->SetdbID(read->dbID());
    read.reset();
    return copy;
}

TActivityImportResult THourvaneActivityFile::MergeInto(THourvaneProject& project)
{
    TActivityImportResult result;
    // Lives until the return and so spans all the changes below.
    const TEventBatch batch(project.ListedEvents());
    THourvane* root = project.Hourvane();
    const THourvaneActivity* running = root ? root->ActiveActivity() : nullptr;

    THourvaneActivityListOwner& list = project.Activities();
    QHash<int64_t, THourvaneActivity*> byID;
    byID.reserve(list.Count() + Count());
    for (THourvaneActivity* activity : list)
        if (!byID.contains(activity->ID())) // the first of a repeated ID is updated
            byID.insert(activity->ID(), activity);
    QSet<int64_t> inFile;
    inFile.reserve(Count());

    for (size_t i = 0; i < fActivities.size(); ++i) {
        THourvaneActivity& read = *fActivities[i];
        const int64_t id = read.ID();
        // Only the first activity of an ID in the file may update the project. If the project has
        // ID 7 and the file has it twice, the first updates it and the second is added as a new
        // activity; otherwise the second would overwrite the first.
        const bool repeated = inFile.contains(id);
        inFile.insert(id);
        THourvaneActivity* existing = repeated ? nullptr : byID.value(id);
        if (existing) {
            // A kept activity's ID is already in inFile, so a second one with that ID is added,
            // not counted as kept.
            if (existing == running || OnFinalInvoice(root, *existing)) {
                ++result.Kept;
                continue;
            }
            // Read before Assign, which may replace them with the exporter's values, and put back
            // after it.
            const int32_t dbID = existing->dbID();
            const QString invoice = existing->InvoiceNumber();
            existing->Assign(read);
            existing->SetdbID(dbID);
            existing->SetInvoiceNumber(invoice);
            // An activity marked deleted in the project comes back when the file holds it.
            existing->SetDeleted(false);
            existing->SetModified();
            ++result.Updated;
            continue;
        }
        std::unique_ptr<THourvaneActivity> added = Take(i, project);
        MakeNewLocal(*added);
        // The project already holds this ID, so the added one needs another. Without a root there
        // is nothing to generate one, and it gets 0.
        if (repeated || byID.contains(id))
            added->SetID(root ? root->GenerateID() : 0);
        THourvaneActivity* appended = list.Append(std::move(added));
        byID.insert(appended->ID(), appended);
        appended->SetModified();
        ++result.Added;
    }
    // Drops the activities that were only copied from or kept, along with the slots Take emptied.
    fActivities.clear();
    return result;
}

THourvaneProject* THourvaneActivityFile::AddAsProject(THourvaneProject& like,
                                                      TActivityImportResult* result)
{
    THourvane* root = like.Hourvane();
    HV_ASSERT(root, "An imported project needs a root");
    const TEventBatch batch(like.ListedEvents());
    THourvaneProject* project = root->Projects().Add();
    project->SetUniqueName(like.Name() + QStringLiteral(" (imported)"));
    project->SetColorField(like.Color());
    project->SetImageName(like.ImageName());
    project->SetArchived(like.Archived());

    TActivityImportResult done;
    THourvaneActivityListOwner& list = project->Activities();
    QSet<int64_t> inFile;
    inFile.reserve(Count());
    for (size_t i = 0; i < fActivities.size(); ++i) {
        // Activities read for the project passed as like belong to it and not to the new one, so
        // Take rebuilds them here.
        std::unique_ptr<THourvaneActivity> added = Take(i, *project);
        MakeNewLocal(*added);
        // Only IDs from this import are compared. The set receives the final ID, after any
        // renumbering, so a later activity whose own ID equals a generated one is renumbered too.
        if (inFile.contains(added->ID()))
            added->SetID(root->GenerateID());
        inFile.insert(added->ID());
        list.Append(std::move(added))->SetModified();
        ++done.Added;
    }
    fActivities.clear();
    if (result)
        *result = done;
    return project;
}
