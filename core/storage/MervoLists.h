#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

// A list of signed 32-bit integers that can hold itself in ascending order.
class TIntegerList
{
public:
    explicit TIntegerList(bool sorted = false);

    bool Sorted() const { return FSorted; }
    // On true the list is sorted first; on false only the flag changes.
    void SetSorted(bool value);
    int Count() const { return static_cast<int>(fItems.size()); }
    // EListError outside 0..Count()-1.
    int32_t Item(int index) const;
    int32_t operator[](int index) const { return Item(index); }
    // Never sorts.
    void SetItem(int index, int32_t value);

    // Appends; a sorted list stays sorted.
    void Add(int32_t value);
    // Never sorts, even when sorted. EListError outside 0..Count().
    void Insert(int index, int32_t value);
    void Delete(int index);
    void Clear() { fItems.clear(); }
    // Each value through Add, in the source's order; the source may be this list (its values
    // as they were before the call are added).
    void AddIntegers(const TIntegerList& list, bool clearList);
    void AddIntegers(std::initializer_list<int32_t> values, bool clearList);
    void AddIntegers(const std::vector<int32_t>& values, bool clearList);
    // The parts of a comma-separated text, each converted leniently ("12ab" gives 12, "q7" and
    // a part beyond 32 bits give 0); "5," adds 5 and 0, an empty text adds one 0.
    void AddIntegers(const QString& text, bool clearList);

    // Sorted: binary search; unsorted: the last position holding the value; -1 when absent.
    int IndexOf(int32_t value) const;
    bool Contains(int32_t value) const { return IndexOf(value) >= 0; }
    // Sorts ascending when not flagged sorted and there are at least 2 values.
    void Sort();

    const std::vector<int32_t>& Values() const { return fItems; }
    bool operator==(const TIntegerList& other) const = default;

private:
    std::vector<int32_t> fItems;
    bool FSorted;
};
