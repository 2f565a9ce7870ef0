/*
 * Fixes the behaviour of a list of 32-bit integers that can be kept sorted, including results a
 * caller might not expect. Adding restores the order of a sorted list, whereas inserting and
 * overwriting leave it broken until the next sort. Lookups in a sorted list depend on that order,
 * so a broken one can hide values. The remaining tests cover reading numbers from text, adding
 * lists to each other or to themselves, and positions out of range.
 */
#include "core/storage/MervoLists.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <random>

using Values = std::vector<int32_t>;

TEST(IntegerList, SortedListStaysSortedThroughAdd)
{
    TIntegerList list(true);
    // The second argument says whether the list is emptied first; false keeps what it holds.
    list.AddIntegers({5, 1, 3}, false);
    EXPECT_EQ(list.Values(), (Values{1, 3, 5}));
    list.Add(3);
    list.Add(-7);
    EXPECT_EQ(list.Values(), (Values{-7, 1, 3, 3, 5}));
    EXPECT_TRUE(list.Contains(5));
    EXPECT_TRUE(list.Contains(-7));
    EXPECT_FALSE(list.Contains(2));

    // Insert and item writes never sort; the next Add sorts the whole list again.
    list.SetItem(0, 100);
    list.Insert(0, 50);
    EXPECT_EQ(list.Values(), (Values{50, 100, 1, 3, 3, 5}));
    list.Add(0);
    EXPECT_EQ(list.Values(), (Values{0, 1, 3, 3, 5, 50, 100}));
}

TEST(IntegerList, InsertIntoSortedListBreaksTheBinarySearch)
{
    TIntegerList list(true);
    list.Insert(0, 9);
    list.Insert(0, 10);
    EXPECT_EQ(list.Values(), (Values{10, 9}));
    // The search for 9 meets 10, expects smaller values to its left and finds none, although 9 is
    // in the list. Whoever inserts into a sorted list must keep the order.
    EXPECT_FALSE(list.Contains(9));
    EXPECT_TRUE(list.Contains(10));
}

TEST(IntegerList, SortedFlag)
{
    TIntegerList list;
    list.AddIntegers({4, 7, 4}, false);
    EXPECT_EQ(list.IndexOf(4), 2); // unsorted: the last position
    EXPECT_EQ(list.IndexOf(8), -1);

    list.SetSorted(true);
    EXPECT_EQ(list.Values(), (Values{4, 4, 7}));
    list.Insert(0, 9);
    // The 9 inserted at the front stays there, because sorting happens only when the flag changes
    // from false to true. Clearing and setting it again, as below, is the way to restore the
    // order.
    list.SetSorted(true); // already set: nothing happens
    EXPECT_EQ(list.Values(), (Values{9, 4, 4, 7}));
    list.SetSorted(false); // only the flag
    EXPECT_EQ(list.Values(), (Values{9, 4, 4, 7}));
    list.SetSorted(true);
    EXPECT_EQ(list.Values(), (Values{4, 4, 7, 9}));
}

TEST(IntegerList, BinarySearchFindsEveryValueOfASortedList)
{
    std::mt19937 rng(11);
    for (int size : {0, 1, 2, 3, 17, 100}) {
        TIntegerList list(true);
        for (int i = 0; i < size; ++i)
            list.Add(static_cast<int32_t>(rng() % 40) - 20);
        // The stored values lie between -20 and 19, so -21 and 20 to 21 are searched beyond both
        // ends and must not be found.
        for (int32_t v = -21; v <= 21; ++v) {
            const int at = list.IndexOf(v);
            const bool present =
                std::find(list.Values().begin(), list.Values().end(), v) != list.Values().end();
            EXPECT_EQ(at >= 0, present) << size << " " << v;
            if (at >= 0) {
                // Among equal values the search may stop at any of them, so the value at the
                // position is checked and not the position itself.
                EXPECT_EQ(list[at], v);
            }
        }
    }
    // Comparing by subtraction would overflow between these two limits and could put them in the
    // wrong order.
    TIntegerList extremes(true);
    extremes.AddIntegers({INT32_MAX, INT32_MIN, 0}, false);
    EXPECT_EQ(extremes.Values(), (Values{INT32_MIN, 0, INT32_MAX}));
    EXPECT_EQ(extremes.IndexOf(INT32_MIN), 0);
    EXPECT_EQ(extremes.IndexOf(INT32_MAX), 2);
}

TEST(IntegerList, AddIntegersFromText)
{
    // Each comma separates two values and an unreadable one counts as 0, so there is always one
    // value more than commas: ",," gives three zeros. Hex digits fill the 32 bits directly, which
    // makes $FFFFFFFF -1. In "-2147483648z" the stop at "z" drops the sign, and 2147483648 alone
    // no longer fits, hence 0.
    const struct
    {
        const char* text;
        Values expected;
    } cases[] = {
        {"1, 2,q7,-3", {1, 2, 0, -3}},
        {"x1F", {31}},
        {"$ff,X10,0x1f,0XA", {255, 16, 31, 10}},
        {"12ab", {12}},
        {"-12ab", {12}}, // stopped early: the sign is dropped
        {"+8,-0,+", {8, 0, 0}},
        {"5,", {5, 0}},
        {"3,", {3, 0}},
        {"", {0}},
        {",,", {0, 0, 0}},
        {"   ,  -4", {0, -4}},
        {"\t4", {0}},  // only blanks are skipped
        {"4 ", {4}},   // a trailing blank stops the reading
        {"-4 ", {4}},  // ... and so drops the sign
        {"-$10", {0}}, // a sign or a prefix, not both
        {"0x", {0}},
        {"007", {7}},
        {"2147483647,-2147483648", {INT32_MAX, INT32_MIN}},
        {"$FFFFFFFF,$80000000", {-1, INT32_MIN}},
        // Beyond 32 bits: 0, never a wrapped value.
        {"2147483648,-2147483649,99999999999999999999999,$100000000,-2147483648z", {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        TIntegerList list;
        list.AddIntegers(QString::fromLatin1(c.text), false);
        EXPECT_EQ(list.Values(), c.expected) << "'" << c.text << "'";
    }

    TIntegerList list(true);
    list.AddIntegers(QStringLiteral("9,1"), false);
    list.AddIntegers(QStringLiteral("5"), false);
    EXPECT_EQ(list.Values(), (Values{1, 5, 9}));
    list.AddIntegers(QStringLiteral("2"), true);
    EXPECT_EQ(list.Values(), (Values{2}));
}

TEST(IntegerList, AddIntegersFromListsIncludingItself)
{
    TIntegerList source;
    source.AddIntegers({3, 1, 2}, false);
    TIntegerList sorted(true);
    sorted.Add(7);
    sorted.AddIntegers(source, false);
    EXPECT_EQ(sorted.Values(), (Values{1, 2, 3, 7}));
    sorted.AddIntegers(source, true);
    EXPECT_EQ(sorted.Values(), (Values{1, 2, 3}));

    // Adding a list to itself reads the values as they were before the call.
    source.AddIntegers(source, false);
    EXPECT_EQ(source.Values(), (Values{3, 1, 2, 3, 1, 2}));
    // Emptying the list before reading the source would lose everything here, since both are the
    // same object.
    source.AddIntegers(source, true);
    EXPECT_EQ(source.Values(), (Values{3, 1, 2, 3, 1, 2}));
    source.AddIntegers(source.Values(), true);
    EXPECT_EQ(source.Count(), 6);
}

TEST(IntegerList, PositionsOutsideTheListRaise)
{
    TIntegerList list;
    list.Add(1);
    EXPECT_THROW(list.Item(1), EListError);
    EXPECT_THROW(list.Item(-1), EListError);
    EXPECT_THROW(list.SetItem(1, 0), EListError);
    EXPECT_THROW(list.Insert(2, 0), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    // A position equal to the count is allowed for Insert and appends. The final list also shows
    // that the refused calls above changed nothing.
    list.Insert(1, 2);
    list.Delete(0);
    EXPECT_EQ(list.Values(), (Values{2}));
}
