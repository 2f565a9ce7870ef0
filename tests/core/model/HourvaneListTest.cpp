#include "core/model/HourvaneList.h"

#include <gtest/gtest.h>

namespace {

int gLiveItems = 0;

class TNamedItem : public THourvaneListItem
{
public:
    explicit TNamedItem(const QString& name, int64_t uid = 0) : fName(name)
    {
        fUID = uid;
        ++gLiveItems;
    }
    ~TNamedItem() override { --gLiveItems; }
    QString GetName() const override { return fName; }
    void Rename(const QString& name) { fName = name; }

private:
    QString fName;
};

using TNamedList = THourvaneList<TNamedItem>;

TNamedItem* AddItem(TNamedList& list, const QString& name, int64_t uid = 0)
{
    return list.Add(std::make_unique<TNamedItem>(name, uid));
}

} // namespace

TEST(HourvaneList, NameLookupIgnoresCase)
{
    TNamedList list;
    TNamedItem* work = AddItem(list, QStringLiteral("Work"));
    TNamedItem* umlaut = AddItem(list, QStringLiteral("ärger"));
    AddItem(list, QString());

    EXPECT_EQ(list.GetByName(QStringLiteral("WORK")), work);
    EXPECT_EQ(list.ByName(QStringLiteral("work")), work);
    EXPECT_EQ(list.GetByName(QStringLiteral("ÄRGER")), umlaut);
    EXPECT_TRUE(list.HasItemByName(QStringLiteral("wOrK")));
    EXPECT_EQ(list.GetByName(QStringLiteral("Work ")), nullptr);
    EXPECT_FALSE(list.HasItemByName(QStringLiteral("Play")));
    // An empty name finds nothing, even with an unnamed item in the list.
    EXPECT_EQ(list.GetByName(QString()), nullptr);
    EXPECT_FALSE(list.HasItemByName(QString()));
}

TEST(HourvaneList, UniqueNames)
{
    const struct
    {
        QStringList present;
        QString asked;
        QString expected;
    } cases[] = {
        {{"Work", "work (1)"}, "Work", "Work (2)"},
        {{"Work", "Work (1)"}, "Work", "Work (2)"},
        {{"Work (1)"}, "Work", "Work"},
        {{"Work"}, "WORK", "WORK (1)"},
        {{""}, "", ""},
        // Placeholders inside a name stay text.
        {{"50%1"}, "50%1", "50%1 (1)"},
        {{"a %2 b", "a %2 b (1)"}, "a %2 b", "a %2 b (2)"},
    };
    for (const auto& c : cases) {
        TNamedList list;
        for (const QString& name : c.present)
            AddItem(list, name);
        EXPECT_EQ(list.GetUniqueName(c.asked), c.expected) << c.asked.toStdString();
    }
}

TEST(HourvaneList, DuplicateKeysFromOldFilesFindTheFirstItem)
{
    TNamedList list;
    TNamedItem* first = AddItem(list, QStringLiteral("Work"), 0);
    AddItem(list, QStringLiteral("WORK"), 0);
    TNamedItem* third = AddItem(list, QStringLiteral("Other"), 42);
    AddItem(list, QStringLiteral("Another"), 42);

    EXPECT_EQ(list.GetByName(QStringLiteral("work")), first);
    // Tasks all keep the identifier 0: a lookup of 0 still gives one of them.
    EXPECT_EQ(list.GetByUID(0), first);
    EXPECT_EQ(list.ByUID(42), third);
    EXPECT_EQ(list.GetByUID(7), nullptr);
    EXPECT_EQ(list.GetByUID(-1), nullptr);
}

TEST(HourvaneList, LookupsFollowEveryChange)
{
    TNamedList list;
    TNamedItem* a = AddItem(list, QStringLiteral("A"), 1);
    TNamedItem* b = AddItem(list, QStringLiteral("B"), 2);
    ASSERT_EQ(list.GetByName(QStringLiteral("b")), b); // builds the indexes

    // Insert moves every later position.
    TNamedItem* c = list.Insert(0, std::make_unique<TNamedItem>(QStringLiteral("C"), 3));
    EXPECT_EQ(list.GetByName(QStringLiteral("B")), b);
    EXPECT_EQ(list.GetByUID(1), a);
    EXPECT_EQ(list.GetByUID(3), c);

    // Reordering.
    list.Sort([](const TNamedItem* x, const TNamedItem* y) { return x->UID() > y->UID(); });
    EXPECT_EQ(list.Items(0), c);
    EXPECT_EQ(list.GetByName(QStringLiteral("a")), a);
    EXPECT_EQ(list.GetByUID(2), b);

    // Removal of an earlier item.
    ASSERT_TRUE(list.Remove(c));
    EXPECT_EQ(list.GetByName(QStringLiteral("C")), nullptr);
    EXPECT_EQ(list.GetByName(QStringLiteral("A")), a);
    EXPECT_EQ(list.GetByUID(3), nullptr);

    // A rename, announced to the list.
    b->Rename(QStringLiteral("Bee"));
    list.InvalidateIndex();
    EXPECT_EQ(list.GetByName(QStringLiteral("BEE")), b);
    EXPECT_EQ(list.GetByName(QStringLiteral("B")), nullptr);
    EXPECT_EQ(list.GetUniqueName(QStringLiteral("B")), QStringLiteral("B"));

    // Extract and Delete.
    std::unique_ptr<TNamedItem> taken = list.Extract(b);
    ASSERT_EQ(taken.get(), b);
    EXPECT_EQ(list.GetByUID(2), nullptr);
    EXPECT_EQ(list.GetByUID(1), a);
    list.Delete(0);
    EXPECT_EQ(list.GetByUID(1), nullptr);
    EXPECT_EQ(list.Count(), 0);

    AddItem(list, QStringLiteral("A"), 1);
    ASSERT_NE(list.GetByUID(1), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetByUID(1), nullptr);
    EXPECT_EQ(list.GetByName(QStringLiteral("A")), nullptr);
}

namespace {

// Counts the names the list reads: a rebuilt index reads every item's.
int gNamesRead = 0;

class TCountedItem : public TNamedItem
{
public:
    using TNamedItem::TNamedItem;
    QString GetName() const override
    {
        ++gNamesRead;
        return TNamedItem::GetName();
    }
};

class TAppendingList : public THourvaneList<TCountedItem>
{
public:
    TCountedItem* Append(const QString& name, int64_t uid)
    {
        return AddIndexed(std::make_unique<TCountedItem>(name, uid));
    }
};

} // namespace

// Adding with a lookup before each add (a taken name refused, as an import does) reads each
// name once instead of the whole list again, and every lookup still answers as a rebuilt index
// would: the first of a key wins, later changes drop the index.
TEST(HourvaneList, AddingBetweenLookupsKeepsTheIndex)
{
    TAppendingList list;
    gNamesRead = 0;
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("Item %1").arg(i);
        ASSERT_EQ(list.GetByName(name), nullptr);
        list.Append(name, i + 1);
    }
    EXPECT_LE(gNamesRead, 2 * count);
    EXPECT_EQ(list.GetByName(QStringLiteral("ITEM 0")), list.Items(0));
    EXPECT_EQ(list.GetByName(QStringLiteral("item 1999")), list.Items(count - 1));
    EXPECT_EQ(list.GetByUID(count), list.Items(count - 1));

    // A second item of a name or id, appended: the first keeps both keys.
    TCountedItem* twin = list.Append(QStringLiteral("ITEM 5"), 6);
    EXPECT_EQ(list.GetByName(QStringLiteral("item 5")), list.Items(5));
    EXPECT_EQ(list.GetByUID(6), list.Items(5));
    // An unnamed one is found by its id only.
    TCountedItem* unnamed = list.Append(QString(), 9999);
    EXPECT_EQ(list.GetByUID(9999), unnamed);
    // Appended before the index was ever built: the first lookup builds it whole.
    TAppendingList fresh;
    fresh.Append(QStringLiteral("x"), 1);
    EXPECT_EQ(fresh.GetByName(QStringLiteral("X")), fresh.Items(0));

    // A plain change after an append still drops the index.
    ASSERT_TRUE(list.Remove(list.Items(5)));
    EXPECT_EQ(list.GetByName(QStringLiteral("item 5")), twin);
    EXPECT_EQ(list.GetByUID(6), twin);
    EXPECT_EQ(list.GetByName(QStringLiteral("item 6")), list.Items(5));
}

TEST(HourvaneList, OwnsItsItems)
{
    gLiveItems = 0;
    {
        TNamedList list;
        TNamedItem* a = AddItem(list, QStringLiteral("A"));
        AddItem(list, QStringLiteral("B"));
        AddItem(list, QStringLiteral("C"));
        AddItem(list, QStringLiteral("D"));
        EXPECT_EQ(gLiveItems, 4);

        std::unique_ptr<TNamedItem> kept = list.Extract(a);
        EXPECT_EQ(gLiveItems, 4);
        EXPECT_EQ(list.Extract(a), nullptr);
        EXPECT_FALSE(list.Remove(a));
        kept.reset();
        EXPECT_EQ(gLiveItems, 3);

        list.Delete(0);
        EXPECT_EQ(gLiveItems, 2);
        EXPECT_TRUE(list.Remove(list.Items(0)));
        EXPECT_EQ(gLiveItems, 1);
        list.Clear();
        EXPECT_EQ(gLiveItems, 0);
        AddItem(list, QStringLiteral("E"));
    }
    EXPECT_EQ(gLiveItems, 0);
}

TEST(HourvaneList, PositionsOutsideTheListRaise)
{
    gLiveItems = 0;
    TNamedList list;
    AddItem(list, QStringLiteral("A"));
    EXPECT_THROW(list.Items(1), EListError);
    EXPECT_THROW(list[-1], EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    EXPECT_THROW(list.Insert(2, std::make_unique<TNamedItem>(QStringLiteral("B"))), EListError);
    // The refused item is not leaked, and the list is as before.
    EXPECT_EQ(gLiveItems, 1);
    EXPECT_EQ(list.Count(), 1);
    list.Insert(1, std::make_unique<TNamedItem>(QStringLiteral("B")));
    EXPECT_EQ(list.Items(1)->GetName(), QStringLiteral("B"));
}
