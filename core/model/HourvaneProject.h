#pragma once

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneList.h"
#include "core/model/HourvaneTask.h"
#include "core/model/ProjectData.h"
#include "core/storage/MervoLists.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class THourvane;
class THourvaneClient;
class THourvaneEvents;

// Turns a picture file into a square icon picture of the given size, or a null image when
// the file cannot be read as a picture. The control kit installs its picture loader here;
// without one the project scales the picture with Qt.
using TProjectImageLoader = std::function<QImage(const QString& fileName, int size)>;
TProjectImageLoader& ProjectImageLoader();

enum THourvaneUserType : uint8_t
{
    utOwner,
    utReadWrite,
    utReadOnly,
    utPersonal,
    utRestricted,
    utModerator
};

// The role codes the cloud stores in a project's CloudOptions; UserType reads them.
enum THourvaneCloudRole : int32_t
{
    coOwner = 1,
    coReadWrite = 2,
    coReadOnly = 3,
    coPersonal = 4,
    coRestricted = 5,
    coModerator = 10
};

enum THourvaneIndexOption : uint8_t
{
    ioDBIndex,
    ioIDindex,
    ioIDIndexZeroDB
};

// The decimal text of a key with its activity, sorted by the text.
using THourvaneActivityIndex = QMap<QString, THourvaneActivity*>;

// One project of the user: its activities, its own tasks, its look and, for a project shared
// through the cloud, its cloud identity, role and synchronisation state.
class THourvaneProject : public TProjectData
{
public:
    explicit THourvaneProject(THourvane* owner);
    ~THourvaneProject() override;
    THourvaneProject(const THourvaneProject&) = delete;
    THourvaneProject& operator=(const THourvaneProject&) = delete;

    THourvane* Hourvane() const { return fHourvane; }
    // A number for this project while the process runs, never given to another one (not
    // stored): what screens keep instead of a pointer, looked up with ProjectBySerial.
    int64_t Serial() const { return fSerial; }
    // The root's events while this project is in the root's list and they are heard; null
    // otherwise (a project being built, one of a root that only holds a model being read).
    THourvaneEvents* ListedEvents() const;

    // --- Stored values ---
    int32_t dbID() const { return fdbID; }
    void SetdbID(int32_t value) { Change(fdbID, value); }
    int32_t SyncCode() const { return fSyncCode; }
    void SetSyncCode(int32_t value) { Change(fSyncCode, value); }
    THourvaneActivityListOwner& Activities() { return *fActivities; }
    const THourvaneActivityListOwner& Activities() const { return *fActivities; }
    const QString& Name() const { return fName; }
    void SetName(const QString& value);
    const QString& ImageName() const { return fImageName; }
    // Stores the path; an existing picture there replaces both icons.
    void SetImageName(const QString& value);
    const QImage* Image() const { return fImage ? &*fImage : nullptr; }
    const QImage* ImageSmall() const { return fImageSmall ? &*fImageSmall : nullptr; }
    void SetImages(const QImage* large, const QImage* small);
    TColor Color() const { return GetColor(); }
    // The field alone; SetColor also tells the cloud.
    void SetColorField(TColor value);
    int32_t Index() const { return fIndex; }
    void SetIndex(int32_t value) { fIndex = value; }
    bool Archived() const { return fArchived; }
    // Whether something changed since the load; a synchronisation that went through does not
    // take it back, so it never tells whether the cloud has the changes (HoldsUnsentWork does).
    bool IsModified() const { return fIsModified; }
    void SetIsModified(bool value) { fIsModified = value; }
    int32_t CloudOptions() const { return fCloudOptions; }
    void SetCloudOptions(int32_t value);
    // Read only: a change is made on a copy and set back whole, so that it is told
    // (ProjectChanged) and saved like every other value.
    const THourvaneCloudSettings& CloudSettings() const { return fCloudSettings; }
    void SetCloudSettings(const THourvaneCloudSettings& value);
    // The settings as the cloud and the data file carry them, lines joined with ";".
    void SetCloudSettings(const QString& text)
    {
        SetCloudSettings(THourvaneCloudSettings::CreateAs(text));
    }
    TIntegerList& ActiveRemoteActivities() { return fActiveRemoteActivities; }
    const TIntegerList& ActiveRemoteActivities() const { return fActiveRemoteActivities; }
    int32_t LastError() const { return fLastError; }
    // Also clears LastSyncInfo.
    void SetLastError(int32_t value);
    const QString& LastSyncInfo() const { return fLastSyncInfo; }
    void SetLastSyncInfo(const QString& value) { fLastSyncInfo = value; }
    THourvaneTaskList& ProjectTasks() { return *fProjectTasks; }
    const THourvaneTaskList& ProjectTasks() const { return *fProjectTasks; }
    int32_t LastSyncTime() const { return fLastSyncTime; }
    void SetLastSyncTime(int32_t value) { Change(fLastSyncTime, value); }
    const QString& ImageHash() const { return fImageHash; }
    void SetImageHash(const QString& value) { Change(fImageHash, value); }
    const QString& ClientNumber() const { return fClientNumber; }
    void SetClientNumber(const QString& value);
    const QString& Description() const { return fDescription; }
    // The field (and the flags parsed from it) alone; SetDescription also marks the change.
    void SetDescriptionField(const QString& value);
    bool DescriptionChanged() const { return fDescriptionChanged; }
    void SetDescriptionChanged(bool value) { fDescriptionChanged = value; }
    const QString& Category() const { return fCategory; }
    void SetCategory(const QString& value);
    const QString& Attributes() const { return fAttributes; }
    // The field alone; SetAttributes also tells the cloud.
    void SetAttributesField(const QString& value);

    // --- Roles ---
    // A local project (dbID 0) is always utOwner; an unknown cloud role is utReadOnly.
    THourvaneUserType UserType() const;
    bool IsProjectOwner() const;
    bool IsProjectEditor() const;
    bool IsProjectInvoicer() const;
    bool IsProjectModerator() const;
    bool IsInvoiceable() const;

    // --- Client and invoices (defined beside the client list and the invoice list) ---
    // The client of ClientNumber in the root's client list; null when there is none. Looked
    // up each time (a hash lookup), so that no stale client is ever returned.
    THourvaneClient* Client() const;
    // The client's name, or empty.
    QString ClientName() const;
    // Whether an activity carries the number of an open (draft or submitted) invoice.
    bool HasInvoiceItems() const;

    // --- Computed ---
    // The own tasks when there are any, else the root's global tasks.
    THourvaneTaskList& Tasks() const;
    bool HasProjectTasks() const { return fProjectTasks->Count() > 0; }
    // Open standard-task time in days, and open money of any task type; deleted ones left out.
    double TotalTime() const;
    double TotalEuro() const;
    // The latest start among the last 25 activities, cached until an activity changes.
    double LastUpdate() const;

    // --- Operations ---
    // The only way projects are named: "A", else the first free "A (n)".
    void SetUniqueName(const QString& aNewName);
    // Renames a cloud project in the cloud first; nothing for a local project.
    void ChangeName(const QString& newName);
    void SetColor(TColor aColor);
    void SetAttributes(const QString& aAttributes);
    void SetDescription(const QString& aInfo);
    void GetAttributes(QStringList& list) const;
    bool HasAttributes(const QStringList& list, bool listPrepared) const;
    void ClearProjectTasks();
    void CopyProjectTasks();
    void SaveTasksToCloud();
    bool ChangeTaskName(const QString& oldTaskName, const QString& newTaskName);
    void CloseActivities();
    void MoveActivities(const THourvaneActivityList& list, bool isCopy);
    // Every activity when Match is empty (deleted ones included), else the ones not deleted
    // that Match accepts.
    void GetFilteredList(const std::function<bool(const THourvaneActivity&)>& match,
                         THourvaneActivityList& list) const;
    // EListError on a duplicate key.
    THourvaneActivityIndex CreateIndex(THourvaneIndexOption option) const;
    void Synchronize(THourvaneSyncMode mode);
    // Whether the project holds work the cloud has not confirmed: changed or new activities
    // and deletions still to be sent (or sent and not yet answered).
    bool HoldsUnsentWork() const;
    // How many activities hold such work, by the same judgement.
    int UnsentWorkCount() const;
    bool MakeOffline();
    bool DeleteFromCloud();
    // Cloud settings, attributes, icons, name, icon path and category.
    void Assign(const THourvaneProject& source);
    // The price lookup of a new or re-tasked activity.
    bool FindPrice(const QString& taskName, THourvaneActivity* activity, bool allowFixPrice,
                   bool obtainTaskPrice);

    // Called by an activity that is marked modified.
    void ActivityModified();

    // The project node of the data file.
    void WriteToFiler(TTreeFilerNode& filer);
    void ReadFromFiler(TTreeFilerNode& filer);

    // --- TProjectData ---
    QString GetName() const override { return fName; }
    QString GetTotalTimeStr(THVanLayout layout) const override;
    void SetActive(bool value) override;
    bool GetActive() const override;
    TColor GetColor() const override { return fColor; }
    bool GetRemoteActive() const override;
    void SetTask(const QString& value) override;
    QString GetTask() const override;
    void SetText(const QString& value) override;
    QString GetText() const override;
    bool GetArchived() const override { return fArchived; }
    bool GetCloud() const override { return fdbID > 0; }
    bool GetCloudEmpty() const override { return fdbID > 0 && fSyncCode == -1; }
    void SetArchived(bool value) override;
    TProjectFlagList* GetFlags() override;
    QString GetAttrText() const override;
    const QImage* GetImage(bool large) const override;
    void UpdateTaskAndPrice(const QString& newTask) override;
    bool GetTaskList(QStringList& tasks) const override;
    void SetActivePast(bool value, double changeTime) override;
    bool IsRestricted() const override { return UserType() == utRestricted; }

    bool Cloud() const { return GetCloud(); }
    bool Active() const { return GetActive(); }

private:
    friend struct THourvaneDataFile;

    // ProjectChanged for this project.
    void Changed() const;
    // Stores the value and tells the listeners when it differs.
    template <class T> void Change(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            Changed();
    }

    void StartTimer(double startTime);
    bool IsActiveProject() const;
    // Applies an edit to the running activity when it belongs to this project, marks it
    // modified and announces the change; nothing otherwise.
    void EditRunningActivity(const std::function<void(THourvaneActivity&)>& edit);

    THourvane* fHourvane;
    const int64_t fSerial;
    int32_t fdbID = 0;
    int32_t fSyncCode = 0;
    std::unique_ptr<THourvaneActivityListOwner> fActivities;
    mutable double fLastUpdate = 0;
    QString fName;
    QString fImageName;
    std::optional<QImage> fImage;
    std::optional<QImage> fImageSmall;
    TColor fColor = clNone;
    int32_t fIndex = 0;
    bool fArchived = false;
    bool fIsModified = false;
    int32_t fCloudOptions = 0;
    THourvaneCloudSettings fCloudSettings;
    TIntegerList fActiveRemoteActivities;
    int32_t fLastError = 1;
    QString fLastSyncInfo = QStringLiteral("Not yet synchronized");
    std::unique_ptr<THourvaneTaskList> fProjectTasks;
    int32_t fLastSyncTime = 0;
    QString fImageHash;
    QString fClientNumber;
    QString fDescription;
    bool fDescriptionChanged = false;
    QString fCategory;
    std::unique_ptr<TProjectFlagList> fFlags;
    QString fAttributes;
};

// Parses the "!" lines of a description into tile flags: !colour;glyph;text, !colour;text or
// !text.
TProjectFlagList ParseProjectFlags(const QString& description);

// Sort modes of the tray popup's buttons and the project list.
enum THourvaneSortMode : uint8_t
{
    smNone,
    smName,
    smTime
};

// What every list of projects offers, whether it owns them (the root's list) or only refers
// to them (sorted views of the tray popup and the project list).
template <class TEntry>
class THourvaneProjectEntries : public THourvaneEntries<THourvaneProject, TEntry>
{
public:
    // EListError outside the list.
    THourvaneProject* GetProject(int index) const { return this->At(index); }
    THourvaneProject* Project(int index) const { return this->At(index); }
    THourvaneProject* operator[](int index) const { return this->At(index); }
    int IndexOf(const THourvaneProject* project) const
    {
        for (int i = 0; i < this->Count(); ++i)
            if (EntryPointer(this->fItems[static_cast<size_t>(i)]) == project)
                return i;
        return -1;
    }

protected:
    ~THourvaneProjectEntries() = default;
    // By natural name order, or by LastUpdate with the most recent first; false, nothing
    // moved, for smNone.
    bool SortEntries(THourvaneSortMode mode);
};

// Projects in an order, without owning them: the root's project list does.
class THourvaneProjectBaseList : public THourvaneProjectEntries<THourvaneProject*>
{
public:
    THourvaneProjectBaseList() = default;

    void Add(THourvaneProject* project) { fItems.push_back(project); }
    // By natural name order, or by LastUpdate with the most recent first.
    void SortBy(THourvaneSortMode mode) { SortEntries(mode); }
};

extern template class THourvaneProjectEntries<THourvaneProject*>;
extern template class THourvaneProjectEntries<std::unique_ptr<THourvaneProject>>;

// One entry of the attribute union: global attributes come from the cloud.
struct THourvaneAttribute
{
    QString Text;
    bool Global = false;
};

// All projects of the root, owned, each knowing its position.
class THourvaneProjectList : public THourvaneProjectEntries<std::unique_ptr<THourvaneProject>>
{
public:
    explicit THourvaneProjectList(THourvane* hourvane);
    ~THourvaneProjectList();

    THourvane* Hourvane() const { return fHourvane; }

    // A new project with the next palette colour.
    THourvaneProject* Add();
    // As the base list sorts, then renumbers.
    void SortBy(THourvaneSortMode mode);
    // The project at FromIndex goes to ToIndex, the others close up; EListError outside the
    // list.
    void Move(int fromIndex, int toIndex);
    TColor NextProjectColor() const;
    // Takes the project out of the popup, the invoices and the root's timer references, then
    // frees it and renumbers the rest.
    void RemoveProject(THourvaneProject* project, bool updateGUI);
    void RemoveProjects(const std::vector<THourvaneProject*>& list);
    // Frees every project (through the same removal path).
    void Clear();
    THourvaneProject* GetByID(int32_t dbID) const;
    THourvaneProject* ByID(int32_t dbID) const { return GetByID(dbID); }
    THourvaneProject* GetByName(const QString& name) const;
    THourvaneProject* ByName(const QString& name) const { return GetByName(name); }
    // The project of a serial in this list; null for one that has gone.
    THourvaneProject* BySerial(int64_t serial) const { return fBySerial.value(serial); }
    // Sorted, ignoring case; global attributes first come first served.
    void GetAllAttributes(std::vector<THourvaneAttribute>& list) const;
    void Renumber();

    // Project i into the child "Project[i]"; reading empties the list first.
    void WriteToFiler(TTreeFilerNode& filer);
    void ReadFromFiler(TTreeFilerNode& filer);

    static constexpr int PaletteSize = 17;
    static TColor PaletteColor(int index);

private:
    friend struct THourvaneDataFile;

    void Detach(THourvaneProject* project) noexcept;
    // Takes one project out of the list and frees it; false when it is not in the list.
    bool RemoveOne(THourvaneProject* project);
    // Called after a removal: the listeners hear of the list, and of the timer when the
    // running or parked activity went with it.
    void Removed(const THourvaneActivity* runningBefore, const THourvaneActivity* parkedBefore);

    THourvane* fHourvane;
    // Screens look projects up by serial on every refresh of a row: a hash keeps that
    // constant in the number of projects. Kept by Add and the removals, the only ways in
    // and out of the list.
    QHash<int64_t, THourvaneProject*> fBySerial;
};
