#pragma once

#include "core/model/HourvaneList.h"

#include <QString>
#include <cstdint>

class THourvane;
class THourvaneEvents;
class THourvaneProject;
class THourvaneTaskList;

enum THourvaneTaskType : uint8_t
{
    ttStandard,
    ttFixPrice,
    ttBudget
};

// A set of task types: bit (1 << type).
using THourvaneTaskTypeSet = uint8_t;
constexpr THourvaneTaskTypeSet TaskTypeBit(THourvaneTaskType type)
{
    return static_cast<THourvaneTaskTypeSet>(1u << type);
}
constexpr bool InTaskTypes(THourvaneTaskTypeSet set, THourvaneTaskType type)
{
    return (set & TaskTypeBit(type)) != 0;
}

// Clamps a stored ordinal into the enumeration.
THourvaneTaskType TaskTypeFromOrdinal(int32_t ordinal);

// A kind of work with a price and VAT; activities carry only its name.
class THourvaneTask : public THourvaneListItem
{
public:
    explicit THourvaneTask(const QString& name = QString()) : fName(name) {}

    // Each setter tells its list's listeners when the value changes (see the list).
    const QString& Name() const { return fName; }
    double Price() const { return fPrice; }
    void SetPrice(double value) { Change(fPrice, value); }
    THourvaneTaskType TaskType() const { return fTaskType; }
    void SetTaskType(THourvaneTaskType value) { Change(fTaskType, value); }
    int32_t Index() const { return fIndex; }
    bool IsDefault() const { return fIsDefault; }
    void SetIsDefault(bool value) { Change(fIsDefault, value); }
    double VAT() const { return fVAT; }
    void SetVAT(double value) { Change(fVAT, value); }
    int32_t dbID() const { return fdbID; }
    void SetdbID(int32_t value) { Change(fdbID, value); }
    // The list that holds the task; null before it is added and once it is taken out.
    THourvaneTaskList* List() const { return fList; }

    QString GetName() const override { return fName; }
    bool StoresUID() const override { return false; }
    void WriteToFiler(TTreeFilerNode& filer) const override;
    void ReadFromFiler(TTreeFilerNode& filer) override;

    // Name, Price, TaskType, IsDefault and VAT; not Index, not dbID.
    void Assign(const THourvaneTask& source);

private:
    friend class THourvaneTaskList;

    template <class T> void Change(T& field, const T& value)
    {
        if (AssignChanged(field, value))
            Changed();
    }
    void Changed() const;

    THourvaneTaskList* fList = nullptr;
    QString fName;
    double fPrice = 0;
    THourvaneTaskType fTaskType = ttStandard;
    int32_t fIndex = 0;
    bool fIsDefault = false;
    double fVAT = 0;
    int32_t fdbID = 0;
};

// The global tasks (owned by the root) or a project's own tasks. Name lookups ignore case;
// where old files left two tasks of one name, the first wins. Every change of the list or of a
// task in it is told: TasksChanged for the root's own list, ProjectChanged for the tasks of a
// project in the root's list; any other list (a copy, one being read) tells no one.
class THourvaneTaskList : public THourvaneList<THourvaneTask>
{
public:
    explicit THourvaneTaskList(THourvane* hourvane = nullptr, bool isProjectTask = false)
        : fHourvane(hourvane), fIsProjectTask(isProjectTask)
    {
    }

    using THourvaneList<THourvaneTask>::Add;
    using THourvaneList<THourvaneTask>::Delete;

    bool IsProjectTask() const { return fIsProjectTask; }
    THourvane* Hourvane() const { return fHourvane; }
    // The project whose own tasks these are.
    void SetProject(THourvaneProject* project) { fProject = project; }
    // Where this list's changes are told; null while no one is to hear them.
    THourvaneEvents* ListedEvents() const;
    // An empty list stays as it is, unheard.
    void Clear();

    // Appends a task with that name (no duplicate check); its Index is its position.
    THourvaneTask* Add(const QString& name);
    // Removes the named task when there is one.
    void Delete(const QString& name);
    THourvaneTask* GetTask(int index) const { return Items(index); }
    THourvaneTask* Task(int index) const { return Items(index); }

    // The first task flagged default, else the first task; null for an empty list.
    THourvaneTask* DefaultTask() const;
    // The named task's price; 0 when no task has that name.
    double GetPrice(const QString& name) const;
    // The named task's VAT, else the default task's, else 0.
    double GetVAT(const QString& name) const;
    THourvaneTaskType GetTaskType(const QString& name) const;
    // The named task, else the default task.
    THourvaneTask* ObtainByName(const QString& name) const;

    // Renames every task named exactly OldName and refreshes the name index.
    int RenameTasks(const QString& oldName, const QString& newName);

    // Cloud operations: one service object per call.
    THourvaneTask* AddNewToCloud(const QString& taskName);
    bool AddToCloud(THourvaneTask* task);
    bool UpdateCloud(THourvaneTask* task);
    bool DeleteFromCloud(THourvaneTask* task);

    // "Task[i]" children.
    void WriteToFiler(TTreeFilerNode& filer) const;
    void ReadFromFiler(TTreeFilerNode& filer);

    // Empties the list and copies every task of Source (all fields but the cloud id).
    void CopyFrom(const THourvaneTaskList& source);

protected:
    void Changed() override;
    void Adopted(THourvaneTask* task) override { task->fList = this; }
    void Released(THourvaneTask* task) override { task->fList = nullptr; }

private:
    friend struct THourvaneDataFile;
    friend class THourvaneTask;

    void Announce() const;

    THourvane* fHourvane;
    bool fIsProjectTask;
    THourvaneProject* fProject = nullptr;
};
