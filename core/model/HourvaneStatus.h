#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class THourvane;
class THourvaneEvents;
class THourvaneStatusList;
class TTreeFilerNode;

enum THourvaneStatusType : uint8_t
{
    ptsOpen,
    ptsClosed
};

// A set of status types: bit 0 open, bit 1 closed.
using THourvaneStatusTypeSet = uint8_t;
constexpr THourvaneStatusTypeSet StatusTypeBit(THourvaneStatusType type)
{
    return static_cast<THourvaneStatusTypeSet>(1u << type);
}
constexpr bool InStatusTypes(THourvaneStatusTypeSet set, THourvaneStatusType type)
{
    return (set & StatusTypeBit(type)) != 0;
}

THourvaneStatusType StatusTypeFromOrdinal(int32_t ordinal);

// A user-defined status name of one of two types.
class THourvaneStatus
{
public:
    explicit THourvaneStatus(const QString& name = QString()) : fName(name) {}

    const QString& Name() const { return fName; }
    // Each setter tells its list's listeners when the value changes (see the list).
    bool IsDefault() const { return fIsDefault; }
    void SetIsDefault(bool value);
    THourvaneStatusType StatusType() const { return fStatusType; }
    void SetStatusType(THourvaneStatusType value);
    int32_t Index() const { return fIndex; }
    // The list that holds the status; null outside one.
    THourvaneStatusList* List() const { return fList; }

    // Name, IsDefault and StatusType.
    void Assign(const THourvaneStatus& source);
    void WriteToFiler(TTreeFilerNode& filer) const;
    void ReadFromFiler(TTreeFilerNode& filer);

private:
    friend class THourvaneStatusList;

    void Changed() const;

    THourvaneStatusList* fList = nullptr;
    QString fName;
    bool fIsDefault = false;
    THourvaneStatusType fStatusType = ptsOpen;
    int32_t fIndex = 0;
};

// The statuses. Every change of the root's own list, or of a status in it, raises
// StatusesChanged; any other list (a copy, one being read) tells no one.
class THourvaneStatusList
{
public:
    explicit THourvaneStatusList(THourvane* hourvane = nullptr) : fHourvane(hourvane) {}
    THourvaneStatusList(const THourvaneStatusList&) = delete;
    THourvaneStatusList& operator=(const THourvaneStatusList&) = delete;

    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside the list.
    THourvaneStatus* GetStatus(int index) const;
    THourvaneStatus* operator[](int index) const { return GetStatus(index); }

    // Appends an open, non-default status (no duplicate check).
    THourvaneStatus* Add(const QString& name);
    // Removes the status GetByName finds, then renumbers.
    void Delete(const QString& name);
    // Removes exactly that status (two of one name may come from old files), then renumbers.
    bool Remove(const THourvaneStatus* status);
    void Clear();

    // The last status of exactly that name; null when none.
    THourvaneStatus* GetByName(const QString& name) const;
    // ptsOpen when no status has that name.
    THourvaneStatusType GetStatusType(const QString& name) const;
    // The first default of the type, else the first of the type, else null.
    THourvaneStatus* GetDefaultStatus(THourvaneStatusType statusType) const;
    QString GetDefaultStatusName(THourvaneStatusType statusType) const;
    // Renames every status named exactly OldName.
    int RenameStatuses(const QString& oldName, const QString& newName);

    // Guarantees a status and a default for each type.
    void Fix();

    // "Status[i]" children.
    void WriteToFiler(TTreeFilerNode& filer) const;
    void ReadFromFiler(TTreeFilerNode& filer);

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

    // Where this list's changes are told; null while no one is to hear them.
    THourvaneEvents* ListedEvents() const;

private:
    friend struct THourvaneDataFile;
    friend class THourvaneStatus;

    void Renumber();
    void Announce() const;

    THourvane* fHourvane;
    std::vector<std::unique_ptr<THourvaneStatus>> fItems;
};
