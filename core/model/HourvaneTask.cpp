/*
 * Keeps tasks in a named list and handles their prices, filing and transfer to the cloud. Changes
 * to a task or to the list end in Announce, which reports a project's own list as a change of that
 * project and the root's list as a change of the tasks. The base list looks names up through an
 * index, so code here that writes a task's name directly must also call InvalidateIndex. Bulk
 * loading and copying hold an event batch around the many single additions.
 */
#include "core/model/HourvaneTask.h"

#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "core/model/ModelErrors.h"

#include <algorithm>

THourvaneTaskType TaskTypeFromOrdinal(int32_t ordinal)
{
    // Out-of-range values go to the nearest end: -1 gives ttStandard and 9 gives ttBudget.
    return static_cast<THourvaneTaskType>(std::clamp<int32_t>(ordinal, ttStandard, ttBudget));
}

void THourvaneTask::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(QStringLiteral("Name"), fName);
    filer.WriteDouble(QStringLiteral("Price"), fPrice);
    filer.WriteInteger(QStringLiteral("TaskType"), fTaskType);
    filer.WriteBool(QStringLiteral("IsDefault"), fIsDefault);
    // The VAT rate is stored under the key "FAT". ReadFromFiler uses the same spelling, and
    // changing it would lose the rates in existing files.
    filer.WriteDouble(QStringLiteral("FAT"), fVAT);
    filer.WriteInteger(QStringLiteral("dbID"), fdbID);
}

// Sets the fields silently and may change the name, so a caller reading into a listed task has to
// refresh the name index and announce the change itself.
void THourvaneTask::ReadFromFiler(TTreeFilerNode& filer)
{
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    fPrice = filer.ReadDouble(QStringLiteral("Price"), fPrice);
    // Older files marked fixed-price tasks with "FixPrice".
    if (filer.ReadBool(QStringLiteral("FixPrice"), false))
        fTaskType = ttFixPrice;
    else
        fTaskType = TaskTypeFromOrdinal(filer.ReadInteger(QStringLiteral("TaskType"), fTaskType));
    fIsDefault = filer.ReadBool(QStringLiteral("IsDefault"), fIsDefault);
    fVAT = filer.ReadDouble(QStringLiteral("FAT"), fVAT);
    fdbID = filer.ReadInteger(QStringLiteral("dbID"), fdbID);
}

void THourvaneTask::Changed() const
{
    if (fList)
        fList->Announce();
}

void THourvaneTask::Assign(const THourvaneTask& source)
{
    if (fName == source.fName && fPrice == source.fPrice && fTaskType == source.fTaskType &&
        fIsDefault == source.fIsDefault && fVAT == source.fVAT)
        return;
    // Has to be worked out before the name is overwritten on the next line.
    const bool renamed = fName != source.fName;
    fName = source.fName;
    fPrice = source.fPrice;
    fTaskType = source.fTaskType;
    fIsDefault = source.fIsDefault;
    fVAT = source.fVAT;
    // Dropped before the announcement, so that a listener looking up the new name finds it.
    if (renamed && fList)
        fList->InvalidateIndex();
    Changed();
}

// --- THourvaneTaskList ---

THourvaneEvents* THourvaneTaskList::ListedEvents() const
{
    if (fProject)
        return fProject->ListedEvents();
    // A list made for project tasks but not yet tied to a project stays silent, even though it
    // knows the root.
    return fHourvane && !fIsProjectTask ? fHourvane->ListEvents(this) : nullptr;
}

void THourvaneTaskList::Announce() const
{
    if (THourvaneEvents* events = ListedEvents()) {
        if (fProject)
            events->NotifyProject(fProject->Serial());
        else
            events->NotifyTasks();
    }
}

void THourvaneTaskList::Changed()
{
    // The base class finishes its own work first, so listeners meet a consistent list.
    THourvaneList<THourvaneTask>::Changed();
    Announce();
}

void THourvaneTaskList::Clear()
{
    if (Count() > 0)
        THourvaneList<THourvaneTask>::Clear();
}

THourvaneTask* THourvaneTaskList::Add(const QString& name)
{
    auto task = std::make_unique<THourvaneTask>(name);
    task->fIndex = Count();
    // Ownership passes to the list; the returned pointer is valid as long as the task stays in it.
    return Add(std::move(task));
}

void THourvaneTaskList::Delete(const QString& name)
{
    if (THourvaneTask* task = GetByName(name))
        Remove(task);
}

THourvaneTask* THourvaneTaskList::DefaultTask() const
{
    for (const auto& task : *this)
        if (task->IsDefault())
            return task.get();
    return Count() > 0 ? Items(0) : nullptr;
}

double THourvaneTaskList::GetPrice(const QString& name) const
{
    const THourvaneTask* task = GetByName(name);
    return task ? task->Price() : 0.0;
}

double THourvaneTaskList::GetVAT(const QString& name) const
{
    // Unlike GetPrice and GetTaskType, this falls back to the default task. With a default task at
    // 19 VAT, an unknown name has price 0 but VAT 19.
    const THourvaneTask* task = ObtainByName(name);
    return task ? task->VAT() : 0.0;
}

THourvaneTaskType THourvaneTaskList::GetTaskType(const QString& name) const
{
    const THourvaneTask* task = GetByName(name);
    return task ? task->TaskType() : ttStandard;
}

THourvaneTask* THourvaneTaskList::ObtainByName(const QString& name) const
{
    THourvaneTask* task = GetByName(name);
    return task ? task : DefaultTask();
}

int THourvaneTaskList::RenameTasks(const QString& oldName, const QString& newName)
{
    int renamed = 0;
    for (const auto& task : *this) {
        // Matches the exact spelling, although lookups ignore case: renaming "work" leaves a task
        // called "Work" alone.
        if (task->fName == oldName) {
            task->fName = newName;
            ++renamed;
        }
    }
    InvalidateIndex();
    if (renamed > 0 && oldName != newName)
        Announce();
    return renamed;
}

THourvaneTask* THourvaneTaskList::AddNewToCloud(const QString& taskName)
{
    // The task stays in the list whether or not the upload succeeds; its dbID shows whether the
    // cloud gave it an id.
    THourvaneTask* task = Add(taskName);
    AddToCloud(task);
    return task;
}

bool THourvaneTaskList::AddToCloud(THourvaneTask* task)
{
    HV_ASSERT(task && task->dbID() == 0, "Add to cloud id must be zero");
    const int32_t id =
        CallHourvaneCloud([&](THourvaneCloud& cloud) { return cloud.AddTask(*task); });
    // A positive result is the new cloud id. Zero also counts as success but leaves dbID at 0, and
    // a negative result is a failure.
    if (id > 0)
        task->SetdbID(id);
    return id >= 0;
}

bool THourvaneTaskList::UpdateCloud(THourvaneTask* task)
{
    HV_ASSERT(task && task->dbID() != 0, "Update cloud id must be available");
    return CallHourvaneCloud([&](THourvaneCloud& cloud) { return cloud.UpdateTask(0, *task); }) ==
           0;
}

bool THourvaneTaskList::DeleteFromCloud(THourvaneTask* task)
{
    HV_ASSERT(task && task->dbID() != 0, "Delete task from  cloud id must be available");
    // Copied by value so the request does not depend on the task, whose id is reset below.
    const int32_t id = task->dbID();
    const int32_t result =
        CallHourvaneCloud([&](THourvaneCloud& cloud) { return cloud.DeleteTask(id); });
    task->SetdbID(0);
    return result == 0;
}

void THourvaneTaskList::WriteToFiler(TTreeFilerNode& filer) const
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(*filer.GetNodes(QStringLiteral("Task"), i));
}

void THourvaneTaskList::ReadFromFiler(TTreeFilerNode& filer)
{
    const TEventBatch batch(ListedEvents());
    Clear();
    for (TTreeFilerNode* node : IndexedChildrenWithGaps(filer, QStringLiteral("Task"))) {
        TTreeFilerNode empty; // a gap in the numbering reads as a task without a name
        TTreeFilerNode& source = node ? *node : empty;
        THourvaneTask* task = Add(source.ReadString(QStringLiteral("Name"), QString()));
        task->ReadFromFiler(source);
    }
    // ReadFromFiler wrote the names directly, so an index built while loading could be stale.
    InvalidateIndex();
}

void THourvaneTaskList::CopyFrom(const THourvaneTaskList& source)
{
    // Heard once, with every task in place.
    const TEventBatch batch(ListedEvents());
    Clear();
    for (const auto& task : source) {
        // Assign leaves out dbID, so copies start with 0 and are not tied to the cloud entry of
        // their source.
        THourvaneTask* copy = Add(task->Name());
        copy->Assign(*task);
    }
}
