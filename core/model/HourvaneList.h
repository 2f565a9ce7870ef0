#pragma once

#include "core/storage/TreeFiler.h"
#include "platform/Exceptions.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// Writes Value into Field when the two differ: true when it did, so that a setter tells its
// listeners of a real change only.
template <class T, class V> bool AssignChanged(T& field, V&& value)
{
    if (field == value)
        return false;
    field = std::forward<V>(value);
    return true;
}

// The common base of the model's keyed items: tasks, invoices and saved report settings.
class THourvaneListItem
{
public:
    virtual ~THourvaneListItem() = default;

    int64_t UID() const { return fUID; }
    void SetUID(int64_t value) { fUID = value; }

    // The text under which the name index files the item; empty means not filed.
    virtual QString GetName() const { return QString(); }
    // Whether this base's WriteToFiler/ReadFromFiler handle the identifier.
    virtual bool StoresUID() const { return false; }
    // "UID" as "$%.8x" of the 64-bit id, only when StoresUID.
    virtual void WriteToFiler(TTreeFilerNode& filer) const;
    // Reads "UID" (hexadecimal with "$", read as unsigned 64-bit) only when StoresUID; a
    // missing or empty value gives a fresh id from the id generator. A text that is no number
    // raises EConvertError.
    virtual void ReadFromFiler(TTreeFilerNode& filer);

    // The source of fresh ids for items read without one; the root state object installs
    // its GenerateID here for its lifetime.
    static std::function<int64_t()>& IdGenerator();

protected:
    int64_t fUID = 0;
};

// The item of a list entry, owning or not.
template <class T> T* EntryPointer(T* entry)
{
    return entry;
}
template <class T> T* EntryPointer(const std::unique_ptr<T>& entry)
{
    return entry.get();
}

// Walks the entries of a list as plain item pointers, whether the list owns them or not.
template <class TEntryIterator, class T> class THourvaneEntryIterator
{
public:
    using iterator_concept = std::forward_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using reference = T*;

    THourvaneEntryIterator() = default;
    explicit THourvaneEntryIterator(TEntryIterator it) : fIt(it) {}

    T* operator*() const { return EntryPointer(*fIt); }
    THourvaneEntryIterator& operator++()
    {
        ++fIt;
        return *this;
    }
    THourvaneEntryIterator operator++(int)
    {
        THourvaneEntryIterator before = *this;
        ++fIt;
        return before;
    }
    bool operator==(const THourvaneEntryIterator&) const = default;

private:
    TEntryIterator fIt{};
};

// The reading side of a list of T whose entries are TEntry: a plain pointer for a list that
// only refers to items (a view), a std::unique_ptr for the one list that owns them. Views of
// owned items are invalid once the owner frees an item; the owner's addresses stay stable
// while items are added.
template <class T, class TEntry> class THourvaneEntries
{
public:
    THourvaneEntries() = default;
    THourvaneEntries(const THourvaneEntries&) = delete;
    THourvaneEntries& operator=(const THourvaneEntries&) = delete;

    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside the list.
    T* At(int index) const
    {
        if (index < 0 || index >= Count())
            throw ListIndexError(index);
        return EntryPointer(fItems[static_cast<size_t>(index)]);
    }

    using const_iterator = THourvaneEntryIterator<typename std::vector<TEntry>::const_iterator, T>;
    const_iterator begin() const { return const_iterator(fItems.begin()); }
    const_iterator end() const { return const_iterator(fItems.end()); }

protected:
    ~THourvaneEntries() = default;

    std::vector<TEntry> fItems;
};

// The owning list: items freed with the list, or when deleted from it. Changed runs after
// every change of the list.
template <class T> class THourvaneOwningList
{
public:
    THourvaneOwningList() = default;
    virtual ~THourvaneOwningList() = default;
    THourvaneOwningList(const THourvaneOwningList&) = delete;
    THourvaneOwningList& operator=(const THourvaneOwningList&) = delete;

    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside the list.
    T* Items(int index) const
    {
        if (index < 0 || index >= Count())
            throw ListIndexError(index);
        return fItems[static_cast<size_t>(index)].get();
    }
    T* operator[](int index) const { return Items(index); }

    T* Add(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        fItems.push_back(std::move(item));
        Adopted(raw);
        Changed();
        return raw;
    }
    // Frees the item at the position.
    void Delete(int index)
    {
        Items(index);
        // Out of the list before it is freed, so that its destructor never meets a list that
        // still holds it.
        std::unique_ptr<T> gone = std::move(fItems[static_cast<size_t>(index)]);
        fItems.erase(fItems.begin() + index);
        Released(gone.get());
        Changed();
    }
    void Clear()
    {
        std::vector<std::unique_ptr<T>> gone = std::move(fItems);
        fItems.clear();
        for (const std::unique_ptr<T>& item : gone)
            Released(item.get());
        Changed();
    }

    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

protected:
    virtual void Changed() {}
    // An item came into the list, or is about to leave it (to be freed or taken out): a list
    // whose items tell of their own changes lets them know whether they are held.
    virtual void Adopted(T* /*item*/) {}
    virtual void Released(T* /*item*/) {}

    std::vector<std::unique_ptr<T>> fItems;
};

// The owning list of keyed items with lookup by id and by name (ignoring case). Both indexes
// are built on the first lookup and dropped on every change but AddIndexed; where several
// items share a key the first in list order wins.
template <class T> class THourvaneList : public THourvaneOwningList<T>
{
    using TOwning = THourvaneOwningList<T>;

public:
    using TOwning::Count;
    using TOwning::Delete;
    using TOwning::Items;

    // EListError outside 0..Count(); the item is then freed, as it would have been owned.
    T* Insert(int index, std::unique_ptr<T> item)
    {
        if (index < 0 || index > Count())
            throw ListIndexError(index);
        T* raw = item.get();
        fItems.insert(fItems.begin() + index, std::move(item));
        this->Adopted(raw);
        Changed();
        return raw;
    }
    int IndexOf(const T* item) const
    {
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fItems[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }
    // Frees the item; false when it is not in the list.
    bool Remove(const T* item)
    {
        const int i = IndexOf(item);
        if (i < 0)
            return false;
        Delete(i);
        return true;
    }
    // Takes the item out without freeing it.
    std::unique_ptr<T> Extract(const T* item)
    {
        const int i = IndexOf(item);
        if (i < 0)
            return nullptr;
        std::unique_ptr<T> out = std::move(fItems[static_cast<size_t>(i)]);
        fItems.erase(fItems.begin() + i);
        this->Released(out.get());
        Changed();
        return out;
    }
    template <class Less> void Sort(Less less)
    {
        std::stable_sort(fItems.begin(), fItems.end(),
                         [&](const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
                             return less(a.get(), b.get());
                         });
        Changed();
    }
    // Positions or names changed without a change of the list (a rename): rebuild on demand.
    void InvalidateIndex() { fIndexBuilt = false; }

    T* GetByUID(int64_t uid) const
    {
        CheckIndex();
        auto it = fUIDIndex.constFind(uid);
        return it == fUIDIndex.constEnd() ? nullptr : fItems[static_cast<size_t>(*it)].get();
    }
    T* ByUID(int64_t uid) const { return GetByUID(uid); }
    T* GetByName(const QString& name) const
    {
        if (name.isEmpty())
            return nullptr;
        CheckIndex();
        auto it = fNameIndex.constFind(name.toCaseFolded());
        return it == fNameIndex.constEnd() ? nullptr : fItems[static_cast<size_t>(*it)].get();
    }
    T* ByName(const QString& name) const { return GetByName(name); }
    bool HasItemByName(const QString& name) const { return GetByName(name) != nullptr; }
    // Name itself when free, else the first free "%s (%d)" for n = 1, 2, ...
    QString GetUniqueName(const QString& name) const
    {
        if (!HasItemByName(name))
            return name;
        for (int n = 1;; ++n) {
            // One substitution pass: a name holding "%1" must not take the number itself.
            const QString candidate = QStringLiteral("%1 (%2)").arg(name, QString::number(n));
            if (!HasItemByName(candidate))
                return candidate;
        }
    }

protected:
    // Appends an item whose id and name are already final. A built index takes it in instead
    // of being dropped, so items added one by one between lookups (a sync or an import) cost
    // no rebuild each.
    T* AddIndexed(std::unique_ptr<T> item)
    {
        T* raw = item.get();
        fItems.push_back(std::move(item));
        this->Adopted(raw);
        if (fIndexBuilt) {
            IndexItem(Count() - 1);
            fKeepIndexOnce = true;
        }
        // Whatever Changed does, the next change drops the index again.
        struct TReset
        {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{fKeepIndexOnce};
        Changed();
        return raw;
    }

    void Changed() override
    {
        if (fKeepIndexOnce)
            fKeepIndexOnce = false;
        else
            fIndexBuilt = false;
    }

private:
    // Kept from the keyed lists below: every change must pass Changed.
    using TOwning::fItems;

    // Old files may hold duplicates: the first in list order keeps the key.
    void IndexItem(int i) const
    {
        const T* item = fItems[static_cast<size_t>(i)].get();
        if (!fUIDIndex.contains(item->UID()))
            fUIDIndex.insert(item->UID(), i);
        const QString name = item->GetName();
        if (!name.isEmpty()) {
            const QString key = name.toCaseFolded();
            if (!fNameIndex.contains(key))
                fNameIndex.insert(key, i);
        }
    }

    void CheckIndex() const
    {
        if (fIndexBuilt)
            return;
        fUIDIndex.clear();
        fNameIndex.clear();
        fUIDIndex.reserve(Count());
        for (int i = 0; i < Count(); ++i)
            IndexItem(i);
        fIndexBuilt = true;
    }

    mutable QHash<int64_t, int> fUIDIndex;
    mutable QHash<QString, int> fNameIndex;
    mutable bool fIndexBuilt = false;
    bool fKeepIndexOnce = false;
};
