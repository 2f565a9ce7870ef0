#include "core/storage/MervoLists.h"

#include "platform/Exceptions.h"
#include "platform/NumberText.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void IndexError(int index)
{
    throw ListIndexError(index);
}

bool IsDecimalDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The lenient conversion of one part of a comma-separated text. A part that is read to its
// end carries its sign; one that stops early gives the digits read so far without the sign;
// a part that does not start like a number gives 0.
//
// Digits beyond the 32-bit range: the part gives 0, as an unreadable part does, rather than
// some wrapped value. A hexadecimal part may use all 32 bits ("$FFFFFFFF" is -1), as the
// system writes hexadecimal numbers; a decimal one must lie in -2147483648..2147483647 with
// its sign as it ends up applied.
int32_t LenientPartToInt(QStringView part)
{
    qsizetype i = 0;
    const qsizetype n = part.size();
    while (i < n && part[i] == QLatin1Char(' '))
        ++i;
    if (i == n)
        return 0;

    bool negative = false;
    bool hex = false;
    const QChar first = part[i];
    if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
        negative = first == QLatin1Char('-');
        ++i;
    } else if (first == QLatin1Char('$') || first == QLatin1Char('x') ||
               first == QLatin1Char('X')) {
        hex = true;
        ++i;
    } else if (first == QLatin1Char('0') && i + 1 < n &&
               (part[i + 1] == QLatin1Char('x') || part[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    } else if (!IsDecimalDigit(first)) {
        return 0;
    }

    // Wide enough that one more digit never overflows once the cap below is passed.
    constexpr uint64_t Cap = uint64_t{1} << 33;
    uint64_t value = 0;
    bool tooLarge = false;
    for (; i < n; ++i) {
        const int digit = hex ? HexDigitValue(part[i].unicode())
                              : (IsDecimalDigit(part[i]) ? part[i].unicode() - u'0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (value >= Cap) {
            tooLarge = true;
            value = Cap;
        }
    }
    const bool whole = i == n;
    if (tooLarge)
        return 0;
    if (hex)
        return value <= 0xFFFFFFFFu ? static_cast<int32_t>(static_cast<uint32_t>(value)) : 0;
    const int64_t signedValue =
        (whole && negative) ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < std::numeric_limits<int32_t>::min() ||
        signedValue > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(signedValue);
}

} // namespace

TIntegerList::TIntegerList(bool sorted) : FSorted(sorted)
{
}

void TIntegerList::SetSorted(bool value)
{
    if (value == FSorted)
        return;
    if (value)
        Sort();
    FSorted = value;
}

int32_t TIntegerList::Item(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return fItems[static_cast<size_t>(index)];
}

void TIntegerList::SetItem(int index, int32_t value)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    fItems[static_cast<size_t>(index)] = value;
}

void TIntegerList::Add(int32_t value)
{
    if (!FSorted) {
        fItems.push_back(value);
        return;
    }
    // The whole list ends up sorted, as a full sort after appending would leave it; when it is
    // already in order (the usual case) placing the value costs one search and one move.
    if (std::is_sorted(fItems.begin(), fItems.end())) {
        fItems.insert(std::upper_bound(fItems.begin(), fItems.end(), value), value);
        return;
    }
    fItems.push_back(value);
    SetSorted(false);
    SetSorted(true);
}

void TIntegerList::Insert(int index, int32_t value)
{
    if (index < 0 || index > Count())
        IndexError(index);
    fItems.insert(fItems.begin() + index, value);
}

void TIntegerList::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    fItems.erase(fItems.begin() + index);
}

void TIntegerList::AddIntegers(const TIntegerList& list, bool clearList)
{
    // A copy first: the list may be this one, and clearing it must not lose the values.
    const std::vector<int32_t> values = list.fItems;
    AddIntegers(values, clearList);
}

void TIntegerList::AddIntegers(std::initializer_list<int32_t> values, bool clearList)
{
    if (clearList)
        Clear();
    for (const int32_t v : values)
        Add(v);
}

void TIntegerList::AddIntegers(const std::vector<int32_t>& values, bool clearList)
{
    if (&values == &fItems) {
        // Adding grows the very vector being read: read a copy.
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
        const std::vector<int32_t> copy = values;
        AddIntegers(copy, clearList);
        return;
    }
    if (clearList)
        Clear();
    for (const int32_t v : values)
        Add(v);
}

void TIntegerList::AddIntegers(const QString& text, bool clearList)
{
    if (clearList)
        Clear();
    // Every comma ends a part, so a trailing comma adds a 0 and an empty text adds one 0.
    for (const QStringView part : QStringView(text).split(QLatin1Char(',')))
        Add(LenientPartToInt(part));
}

int TIntegerList::IndexOf(int32_t value) const
{
    if (FSorted) {
        // Among equal values the first one the search meets is the answer.
        int low = 0;
        int high = Count() - 1;
        while (low <= high) {
            const int middle = low + (high - low) / 2;
            const int32_t v = fItems[static_cast<size_t>(middle)];
            if (v < value) {
                low = middle + 1;
            } else {
                high = middle - 1;
                if (v == value)
                    return middle;
            }
        }
        return -1;
    }
    // The last position holding the value.
    for (int i = Count() - 1; i >= 0; --i)
        if (fItems[static_cast<size_t>(i)] == value)
            return i;
    return -1;
}

void TIntegerList::Sort()
{
    if (!FSorted && fItems.size() >= 2)
        std::sort(fItems.begin(), fItems.end());
}
