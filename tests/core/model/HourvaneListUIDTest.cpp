/*
 * Checks how a list item's identifier passes through a TTreeFilerNode: written as "$" and hex
 * digits, parsed from text, drawn from the id generator when absent or empty, and left alone when
 * the item does not store it. The tests run WriteToFiler or ReadFromFiler on a TKeyedItem and
 * compare the node's "UID" text or the item's UID(). The generator is shared by all items, so
 * tests that need known ids swap it through TScopedIdGenerator.
 */
#include "core/model/HourvaneList.h"

#include <gtest/gtest.h>

namespace {

class TKeyedItem : public THourvaneListItem
{
public:
    explicit TKeyedItem(bool storesUID) : fStores(storesUID) {}
    bool StoresUID() const override { return fStores; }

private:
    bool fStores;
};

// Installs an id generator for one test and restores the previous one.
class TScopedIdGenerator
{
public:
    // The old generator is copied before the body overwrites the shared slot.
    explicit TScopedIdGenerator(std::function<int64_t()> generator)
        : fSaved(THourvaneListItem::IdGenerator())
    {
        THourvaneListItem::IdGenerator() = std::move(generator);
    }
    // Without the restore, later tests could call a lambda whose captured locals are gone.
    ~TScopedIdGenerator() { THourvaneListItem::IdGenerator() = std::move(fSaved); }

private:
    std::function<int64_t()> fSaved;
};

} // namespace

TEST(HourvaneListUID, WrittenAsEightDigitHexOrMore)
{
    // Eight digits is a minimum, not a cut: (1 << 32) | 5 needs nine. Negative ids appear as their
    // unsigned 64-bit pattern.
    const struct
    {
        int64_t uid;
        const char* text;
    } cases[] = {
        {(int64_t{1} << 32) | 5, "$100000005"},
        {7, "$00000007"},
        {0, "$00000000"},
        {0x7FFFFFFF, "$7FFFFFFF"},
        {static_cast<int64_t>(0xFEDCBA9876543210ULL), "$FEDCBA9876543210"},
        {-1, "$FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        TKeyedItem item(true);
        item.SetUID(c.uid);
        TTreeFilerNode node;
        item.WriteToFiler(node);
        EXPECT_EQ(node.ReadString(QStringLiteral("UID"), QString()), QLatin1String(c.text));

        // And back, through a stored file form.
        QByteArray bytes;
        ASSERT_TRUE(node.SaveToBinaryBytes(bytes));
        // A second node and a second item ensure the id can come only from the bytes.
        TTreeFilerNode loaded;
        ASSERT_TRUE(loaded.LoadFromBinaryBytes(bytes));
        TKeyedItem read(true);
        read.ReadFromFiler(loaded);
        EXPECT_EQ(read.UID(), c.uid) << c.text;
    }
}

TEST(HourvaneListUID, ReadFromText)
{
    TScopedIdGenerator generator([] { return int64_t{99}; });
    const struct
    {
        const char* text;
        int64_t uid;
    } cases[] = {
        {"$00000007", 7}, {"$100000005", (int64_t{1} << 32) | 5}, {"$8000000000000000", INT64_MIN},
        {"12", 12}, // without "$" the number is decimal
        {"", 99},   // empty: a fresh id
    };
    for (const auto& c : cases) {
        TTreeFilerNode node;
        node.WriteString(QStringLiteral("UID"), QLatin1String(c.text));
        TKeyedItem item(true);
        // -5 is no expected result, so a read that leaves the id untouched fails.
        item.SetUID(-5);
        item.ReadFromFiler(node);
        EXPECT_EQ(item.UID(), c.uid) << c.text;
    }
}

TEST(HourvaneListUID, MissingUIDGetsAFreshId)
{
    // One generator call per read gives 40, then 41 in the low part; an extra call would shift the
    // second id.
    int64_t next = (int64_t{0x1234} << 32) | 40;
    TScopedIdGenerator generator([&next] { return next++; });
    TTreeFilerNode node;
    node.WriteString(QStringLiteral("Number"), QStringLiteral("2024-001"));
    TKeyedItem first(true);
    TKeyedItem second(true);
    first.ReadFromFiler(node);
    second.ReadFromFiler(node);
    EXPECT_EQ(first.UID(), (int64_t{0x1234} << 32) | 40);
    EXPECT_EQ(second.UID(), (int64_t{0x1234} << 32) | 41);
    // Reading never adds the value to the node.
    EXPECT_FALSE(node.NodeExists(QStringLiteral("UID")));
}

TEST(HourvaneListUID, TextThatIsNoNumberRaisesAndKeepsTheId)
{
    // "$12G4" and "7x" begin like numbers, so parsing must consume the whole text. The last value
    // needs more than 64 bits.
    for (const char* text : {"abc", "$12G4", "$", "7x", "$1FFFFFFFFFFFFFFFF"}) {
        TTreeFilerNode node;
        node.WriteString(QStringLiteral("UID"), QLatin1String(text));
        TKeyedItem item(true);
        item.SetUID(3);
        EXPECT_THROW(item.ReadFromFiler(node), EConvertError) << text;
        EXPECT_EQ(item.UID(), 3) << text;
    }
}

TEST(HourvaneListUID, ItemsThatDoNotStoreTheirIdLeaveItAlone)
{
    TScopedIdGenerator generator([] { return int64_t{99}; });
    TKeyedItem item(false);
    item.SetUID(12);
    TTreeFilerNode written;
    item.WriteToFiler(written);
    EXPECT_FALSE(written.NodeExists(QStringLiteral("UID")));

    // Parsing this text would raise, so the unchanged 12 shows it is not even looked at.
    TTreeFilerNode node;
    node.WriteString(QStringLiteral("UID"), QStringLiteral("not a number"));
    item.ReadFromFiler(node);
    EXPECT_EQ(item.UID(), 12);
    TTreeFilerNode empty;
    item.ReadFromFiler(empty);
    EXPECT_EQ(item.UID(), 12);
}
