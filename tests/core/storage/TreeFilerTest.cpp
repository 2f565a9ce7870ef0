/*
 * Exercises trees of named nodes in memory: finding, adding, moving, copying and freeing children,
 * the value slots of a node with their stored text forms, and the flat key lists a loader fills
 * from nodes or records. Each test builds its own tree and checks single answers or, where a whole
 * tree matters, its DumpTree text. Child pointers are borrowed from the parent, so they go stale
 * once the child is deleted, replaced or freed with its tree. Two tests compare lookups with and
 * without the name index, since callers must not notice which one answers.
 */
#include "core/storage/TreeFiler.h"

#include "TestSupport.h"
#include "TreeFilerDump.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string_view>

using hvtest::DumpTree;
using namespace std::literals;

namespace {

using hvtest::Q;

// A node with n children named c0..c(n-1), small or large enough to be indexed.
void AddNumbered(TTreeFilerNode& node, int n)
{
    for (int i = 0; i < n; ++i)
        node.AddUnChecked(QStringLiteral("c%1").arg(i));
}

} // namespace

// Small nodes are scanned, large ones indexed: both must give the same answers.
class TreeFilerLookup : public ::testing::TestWithParam<int>
{
};

// The parameter is the number of extra children put in first. Their names c0, c1 and so on match
// none looked up here, so they change the size of the node but not the expected answers.
TEST_P(TreeFilerLookup, ByNameTakesTheLastExactMatchAndExistsFoldsOnlyAToZ)
{
    TTreeFilerNode root;
    AddNumbered(root, GetParam());
    TTreeFilerNode* first = root.AddUnChecked(Q("a"));
    root.AddUnChecked(Q("b"));
    TTreeFilerNode* third = root.AddUnChecked(Q("a"));
    const int count = root.NodeCount();

    // GetNodeByName appends a child when it finds none, so the unchanged count below is what shows
    // that this call found an existing one.
    EXPECT_EQ(root.GetNodeByName(Q("a")), third);
    EXPECT_EQ(root.FindNode(Q("a")), third);
    EXPECT_EQ(root.NodeCount(), count);
    EXPECT_TRUE(root.NodeExists(Q("A")));

    // Deleting by name takes the last match, the same one lookup returns. The pointer third is
    // stale from here on, and the earlier child of that name answers again.
    ASSERT_TRUE(root.DeleteNode(Q("a")));
    EXPECT_EQ(root.GetNodeByName(Q("a")), first);

    root.AddUnChecked(Q("Key\u00C4"));
    EXPECT_TRUE(root.NodeExists(Q("kEY\u00C4")));
    EXPECT_FALSE(root.NodeExists(Q("key\u00E4"))); // only A-Z fold
    // FindNode compares case exactly, unlike NodeExists, and gives null instead of adding a child.
    EXPECT_EQ(root.FindNode(Q("KEY\u00C4")), nullptr);

    // Only a differently cased child: exact lookup appends, existence says yes.
    TTreeFilerNode* upper = root.AddUnChecked(Q("Upper"));
    EXPECT_TRUE(root.NodeExists(Q("upper")));
    TTreeFilerNode* added = root.GetNodeByName(Q("upper"));
    EXPECT_NE(added, upper);
    EXPECT_EQ(added->Name(), Q("upper"));
    EXPECT_EQ(root.NodeByIndex(root.NodeCount() - 1), added);

    EXPECT_FALSE(root.DeleteNode(Q("missing")));
    EXPECT_EQ(root.FindNode(Q("missing")), nullptr);
    EXPECT_THROW(root.NodeByIndex(root.NodeCount()), EListError);
    EXPECT_THROW(root.NodeByIndex(-1), EListError);
    // An index one past the end is refused with false here, while NodeByIndex raises for the same
    // index.
    EXPECT_FALSE(root.DeleteNode(root.NodeCount()));
}

INSTANTIATE_TEST_SUITE_P(SmallAndIndexed, TreeFilerLookup, ::testing::Values(0, 40));

// The index must survive every structural change: random operations on one node are checked
// against a plain scan of its children.
TEST(TreeFiler, NameIndexStaysRightThroughEveryChange)
{
    // A fixed seed repeats the same operations on every run, so the step number printed with a
    // failure leads back to the same state.
    std::mt19937 rng(12345);
    TTreeFilerNode root;
    TTreeFilerNode spare;
    // A short list makes duplicates frequent. It holds pairs that differ only in case, names with
    // brackets and the empty name.
    const QStringList names = {Q("x"), Q("X"), Q("y"), Q("Item[1]"), Q("item[1]"), Q("z"), Q("")};
    auto pick = [&] { return names[rng() % names.size()]; };
    // The reference for FindNode: exact case, searched from the end so that the last of several
    // equal names wins.
    auto scanLast = [&](const QString& name) -> TTreeFilerNode* {
        for (int i = root.NodeCount() - 1; i >= 0; --i)
            if (root.NodeByIndex(i)->Name() == name)
                return root.NodeByIndex(i);
        return nullptr;
    };
    // The reference for NodeExists. toLower folds more than A to Z, but the names above are all
    // ASCII, so both ways of folding agree on them.
    auto scanExists = [&](const QString& name) {
        for (int i = 0; i < root.NodeCount(); ++i)
            if (root.NodeByIndex(i)->Name().toLower() == name.toLower())
                return true;
        return false;
    };
    for (int step = 0; step < 4000; ++step) {
        const int count = root.NodeCount();
        switch (rng() % 9) {
        case 0:
        case 1:
            root.AddUnChecked(pick());
            break;
        case 2:
            // This is a further way of adding, as a name not yet present is appended.
            root.GetNodeByName(pick());
            break;
        case 3:
            root.DeleteNode(pick());
            break;
        case 4:
            if (count > 0)
                root.DeleteNode(static_cast<int>(rng() % count));
            break;
        case 5:
            if (count > 0)
                root.NodeByIndex(static_cast<int>(rng() % count))->SetName(pick());
            break;
        case 6:
            // The extracted node goes back in at the end about half the time. Otherwise the
            // unique_ptr frees it when this block ends.
            if (count > 0) {
                auto node = root.NodeByIndex(static_cast<int>(rng() % count))->Extract();
                if (rng() % 2)
                    root.AdoptChild(std::move(node));
            }
            break;
        case 7:
            // The spare node gathers children over several steps, so a take usually moves a batch
            // of them at once and leaves it empty.
            spare.AddUnChecked(pick());
            if (rng() % 4 == 0)
                root.TakeChildrenFrom(spare);
            break;
        case 8:
            if (count > 0 && rng() % 8 == 0) {
                TTreeFilerNode* victim = root.NodeByIndex(static_cast<int>(rng() % count));
                // The victim gets a child that is renamed at once, so Replace has old content to
                // discard.
                victim->AddUnChecked(pick())->SetName(pick());
                TTreeFilerNode* replaced = root.NodeByIndex(static_cast<int>(rng() % count));
                // Two draws may hit the same child, and replacing a node by itself raises, so that
                // case is passed over.
                if (replaced != victim) {
                    victim->Replace(replaced);
                    EXPECT_EQ(replaced, nullptr);
                }
            }
            break;
        }
        // All names are checked after each step, not just the one touched, since a change can
        // shift the positions of the other children.
        for (const QString& name : names) {
            ASSERT_EQ(root.FindNode(name), scanLast(name)) << step;
            ASSERT_EQ(root.NodeExists(name), scanExists(name)) << step;
        }
        for (int i = 0; i < root.NodeCount(); ++i)
            ASSERT_EQ(root.NodeByIndex(i)->Parent(), &root);
    }
}

// A slot has two separate properties: its position within ValueCount and whether it is set.
// Reading an unset slot as a value raises, whether it lies inside the count or past it.
TEST(TreeFiler, ValueSlotsGrowWithUnsetGapsAndMissingReadsRaise)
{
    TTreeFilerNode root;
    TTreeFilerNode* x = root.Node(Q("X"));
    x->SetAsString(Q("v"));
    try {
        (void)x->AsStringItem(3);
        FAIL() << "no exception";
    } catch (const ETreeFilerNodeError& e) {
        EXPECT_EQ(e.Message(), Q("Node X item 3 has no value"));
    }
    // The node has slot 0 only, so writing slot 3 makes the count 4 and leaves slots 1 and 2 in
    // between unset.
    x->SetAsStringItem(3, Q("w"));
    EXPECT_EQ(x->ValueCount(), 4);
    EXPECT_FALSE(x->ItemExists(1));
    EXPECT_FALSE(x->ItemExists(2));
    EXPECT_TRUE(x->ItemExists(3));
    EXPECT_FALSE(x->ItemExists(-1));
    EXPECT_THROW(x->AsIntegerItem(1), ETreeFilerNodeError);
    // StoredItem gives an empty text for an unset slot, so ItemExists is needed to tell it from a
    // set but empty one.
    EXPECT_EQ(x->StoredItem(2), QString());
    EXPECT_THROW(x->SetAsStringItem(-1, Q("n")), EListError);

    x->ClearValues();
    EXPECT_EQ(x->ValueCount(), 0);
    EXPECT_FALSE(x->HasValue());
    EXPECT_TRUE(x->IsEmpty());

    // The flags decide, not the texts: the text in slot 1 is dropped because its flag is false,
    // while slot 2 is set although its text is empty.
    x->SetStoredItems({Q("a"), Q("ignored"), Q("")}, {true, false, true});
    EXPECT_EQ(x->ValueCount(), 3);
    EXPECT_EQ(x->StoredItem(1), QString());
    EXPECT_FALSE(x->ItemExists(1));
    EXPECT_TRUE(x->ItemExists(2));
    EXPECT_EQ(x->AsStringItem(2), QString());
}

TEST(TreeFiler, TextsTakeTheStoredFormAndReadBackWithCrLf)
{
    // Line breaks are stored as the single character U+00FF and read back as CR LF. A CR LF pair
    // makes one break but LF CR makes two. NULs are dropped before pairs are matched, so CR NUL LF
    // is still one break. A U+00FF already in the text cannot be told from a break and reads back
    // as CR LF.
    const struct
    {
        std::u16string_view written;
        std::u16string_view stored; // empty: as written
        std::u16string_view read;   // empty: as written
    } cases[] = {
        {u"a\r\nb"sv, u"a\u00FFb"sv, u"a\r\nb"sv},
        {u"a\rb"sv, u"a\u00FFb"sv, u"a\r\nb"sv},
        {u"a\nb"sv, u"a\u00FFb"sv, u"a\r\nb"sv}, // a lone LF is a line break too
        {u"a\n\rb"sv, u"a\u00FF\u00FFb"sv, u"a\r\n\r\nb"sv},
        {u"\r\n\r\n  x"sv, u"\u00FF\u00FF  x"sv, u"\r\n\r\n  x"sv},
        {u"a\u00FFb"sv, u"a\u00FFb"sv, u"a\r\nb"sv},
        {u"a\r\0\nb"sv, u"a\u00FFb"sv, u"a\r\nb"sv},
        {u"a\0b"sv, u"ab"sv, u"ab"sv},
        {u"\u20AC long text beyond the inline size \u0100"sv, {}, {}},
        {u"plain Latin-1 text that is too long to sit inline \u00E9"sv, {}, {}},
        {u"long text with a break\r\nand wide \u0100 characters"sv,
         u"long text with a break\u00FFand wide \u0100 characters"sv,
         u"long text with a break\r\nand wide \u0100 characters"sv},
    };
    // The length is passed along, because a text with a NUL inside would otherwise end there.
    auto q = [](std::u16string_view v) { return QString::fromUtf16(v.data(), v.size()); };
    // One set of keys for all: a loader reuses it from item to item.
    TTreeFilerKeys keys;
    for (const auto& c : cases) {
        const QString written = q(c.written);
        TTreeFilerNode node;
        node.SetAsString(written);
        const QString stored = c.stored.empty() ? written : q(c.stored);
        const QString read = c.read.empty() ? written : q(c.read);
        EXPECT_EQ(node.StoredItem(0), stored) << written.toStdString();
        EXPECT_EQ(node.AsString(), read) << written.toStdString();

        // A loader's keys read what AsString reads; a child without a value has none.
        TTreeFilerNode parent;
        // Two children, one with a value and one without, show that a key without a value keeps
        // its place and does not take over the value before it.
        parent.AddUnChecked(Q("k"))->SetAsString(written);
        parent.AddUnChecked(Q("unset"));
        keys.Assign(parent);
        ASSERT_EQ(keys.Count(), 2);
        EXPECT_EQ(keys.Name(0), u"k");
        EXPECT_TRUE(keys.HasValue(0));
        EXPECT_EQ(keys.Value(0), read) << written.toStdString();
        EXPECT_FALSE(keys.HasValue(1));
        EXPECT_TRUE(keys.Value(1).isEmpty());

        // Straight from binary records (the text as it came), the same keys.
        keys.Clear();
        // The record carries the text as written, with its raw CR, LF and NUL, so AddRecord has to
        // bring it to the same reading form that Assign gets from a node.
        keys.AddRecord(u"k", reinterpret_cast<const char16_t*>(written.utf16()), written.size(),
                       true);
        keys.AddRecord(u"unset", nullptr, 0, false);
        ASSERT_EQ(keys.Count(), 2);
        EXPECT_EQ(keys.Name(0), u"k");
        EXPECT_EQ(keys.Value(0), read) << written.toStdString();
        EXPECT_FALSE(keys.HasValue(1));
        EXPECT_TRUE(keys.Value(1).isEmpty());

        // Comments take the same stored form as values, but Comment returns that form as it is: a
        // break stays U+00FF and does not turn into CR LF.
        node.SetComment(written);
        EXPECT_EQ(node.Comment(), stored);
    }
}

TEST(TreeFiler, WritersSetTheCommentAndTheTextForms)
{
    TTreeFilerNode root;
    root.WriteString(Q("Key"), Q("v"), Q("note"));
    EXPECT_EQ(root.ReadComment(Q("Key")), Q("note"));
    // A write without a comment clears the one already there, so a caller who wants to keep it
    // must pass it again.
    root.WriteString(Q("Key"), Q("v2"));
    EXPECT_EQ(root.ReadComment(Q("Key")), QString());
    EXPECT_EQ(root.NodeCount(), 1);

    root.WriteBool(Q("B"), true);
    // The last argument is the slot. Writing slot 1 leaves the True in slot 0 as it was.
    root.WriteBool(Q("B"), false, QString(), 1);
    root.WriteInteger(Q("I"), -42);
    // The smallest 64-bit value has no positive counterpart, so a conversion that negates first
    // would overflow on it.
    root.WriteInt64(Q("L"), INT64_MIN);
    // The break inside the second entry must come back as part of that entry and not split it into
    // two.
    root.WriteStrings(Q("Lines"), {Q("one"), Q("two\r\nlines")});
    EXPECT_EQ(root.Node(Q("B"))->StoredItem(0), Q("True"));
    EXPECT_EQ(root.Node(Q("B"))->StoredItem(1), Q("False"));
    EXPECT_EQ(root.Node(Q("I"))->StoredItem(0), Q("-42"));
    EXPECT_EQ(root.Node(Q("L"))->StoredItem(0), Q("-9223372036854775808"));
    QStringList lines;
    root.ReadStrings(Q("Lines"), lines);
    EXPECT_EQ(lines, QStringList({Q("one"), Q("two\r\nlines")}));

    // The empty Ident writes into the node itself.
    root.WriteInteger(QString(), 5, Q("self"));
    EXPECT_EQ(root.AsInteger(), 5);
    EXPECT_EQ(root.Comment(), Q("self"));
}

TEST(TreeFilerLocale, DoublesAreWrittenWithAPointWhateverTheLocale)
{
    // Texts carry up to 15 significant digits and an exponent of at least four digits with no plus
    // sign, as in 1E0020. NaN is stored as 0 and reads back as 0. The largest double is rounded up
    // to 1.79769313486232E0308, slightly beyond the range of a double, and must still read back as
    // that largest value.
    TTreeFilerNode root;
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{0.1, "0.1"},
                 {1E20, "1E0020"},
                 {-0.00001, "-1E-0005"},
                 {100, "100"},
                 {45123.4567890123, "45123.4567890123"},
                 // The longest texts: 22 characters fit a slot, 23 do not.
                 {-std::numeric_limits<double>::max(), "-1.79769313486232E0308"},
                 {-1.23456789012345E-300, "-1.23456789012345E-0300"},
                 {std::numeric_limits<double>::quiet_NaN(), "0"}};
    for (const auto& c : cases) {
        root.WriteDouble(Q("D"), c.value);
        EXPECT_EQ(root.Node(Q("D"))->StoredItem(0), Q(c.text));
        EXPECT_EQ(root.ReadDouble(Q("D"), 0), std::isnan(c.value) ? 0 : c.value);
    }
}

TEST(TreeFiler, ReadersFallBackWithoutAddingChildren)
{
    TTreeFilerNode root;
    // The default comes back and the key stays missing, in contrast to a node with StoreDefaults
    // on, which would write it.
    EXPECT_EQ(root.ReadInteger(Q("Missing"), 7), 7);
    EXPECT_EQ(root.ReadString(Q("Missing"), Q("d")), Q("d"));
    EXPECT_EQ(root.ReadInt64(Q("Missing"), -3), -3);
    EXPECT_EQ(root.NodeCount(), 0);

    root.WriteString(Q("Mixed"), Q("12abc"));
    // The key exists, so a text that is no integer gives 0 and not the default 7. ReadDouble
    // instead takes the number at the start of the text, here 12.
    EXPECT_EQ(root.ReadInteger(Q("Mixed"), 7), 0);
    EXPECT_EQ(root.ReadInt64(Q("Mixed"), 7), 0);
    EXPECT_EQ(root.ReadDouble(Q("Mixed"), 7), 12);

    // The dollar sign marks hexadecimal. Ten F digits make 1099511627775, too large for 32 bits
    // but well within 64.
    root.WriteString(Q("Big"), Q("$FFFFFFFFFF"));
    EXPECT_EQ(root.ReadInteger(Q("Big"), 1), 0); // out of range: not an integer
    EXPECT_EQ(root.ReadInt64(Q("Big"), 1), 0xFFFFFFFFFFLL);

    // Unset slot of an existing key: the default, nothing added.
    root.WriteString(Q("Slots"), Q("x"), QString(), 2);
    EXPECT_EQ(root.ReadString(Q("Slots"), Q("d"), 0), Q("d"));
    EXPECT_EQ(root.NodeCount(), 3);

    // A key stored with other case is read, not shadowed by a new empty child.
    root.WriteInteger(Q("CamelKey"), 9);
    EXPECT_EQ(root.ReadInteger(Q("camelkey"), 1), 9);
    EXPECT_EQ(root.NodeCount(), 4);
}

// No, FALSE, false, 0 and the empty text are false. Other texts count as true, even off, or a zero
// with a space before it.
TEST(TreeFiler, BooleanTexts)
{
    const struct
    {
        const char* text;
        bool value;
    } cases[] = {{"", false},  {"0", false},  {"No", false}, {"FALSE", false}, {"false", false},
                 {" 0", true}, {"yes", true}, {"off", true}, {"True", true},   {"1", true}};
    TTreeFilerNode root;
    for (const auto& c : cases) {
        root.WriteString(Q("B"), Q(c.text));
        // The default passed is the opposite of the expected value, so a reader that fell back to
        // it would fail.
        EXPECT_EQ(root.ReadBool(Q("B"), !c.value), c.value) << c.text;
    }
}

TEST(TreeFiler, StoreDefaultsWritesFallbacksAndPassesToNewChildren)
{
    TTreeFilerNode root;
    root.SetStoreDefaults(true);
    // With StoreDefaults on, reading a missing key also creates it with the default as its value,
    // which the StoredItem checks below then find.
    EXPECT_EQ(root.ReadInteger(Q("Count"), 3), 3);
    EXPECT_EQ(root.ReadBool(Q("Flag"), true), true);
    EXPECT_EQ(root.ReadWideString(Q("Wide"), Q("\u0100")), Q("\u0100"));
    EXPECT_EQ(root.Node(Q("Count"))->StoredItem(0), Q("3"));
    EXPECT_EQ(root.Node(Q("Flag"))->StoredItem(0), Q("True"));
    EXPECT_TRUE(root.Node(Q("Wide"))->StoredItem(0).startsWith(Q("@Wide:")));
    EXPECT_TRUE(root.Node(Q("Count"))->StoreDefaults());
    // The new child takes the flag from its parent, and the index 2 becomes part of its name,
    // giving n[2].
    EXPECT_TRUE(root.AddUnChecked(Q("n"), 2)->StoreDefaults());
    EXPECT_EQ(root.FindNode(Q("n[2]"))->Name(), Q("n[2]"));
}

TEST(TreeFiler, WideStringsTakeBase64OnlyWhenThePlainFormWouldLoseSomething)
{
    TTreeFilerNode root;
    root.WriteWideString(Q("W"), Q("Caf\u00E9 \u20AC"));
    EXPECT_EQ(root.Node(Q("W"))->StoredItem(0), Q("Caf\u00E9 \u20AC"));

    // U+0100 is encoded low byte first as 00 01. Those 16 bits split into 000000, 000000 and 0001
    // padded to 000100, which gives the letters AAE.
    root.WriteWideString(Q("W"), Q("\u0100"));
    EXPECT_EQ(root.Node(Q("W"))->StoredItem(0), Q("@Wide:AAE")); // bytes 00 01, no "="

    // Several of these would change in plain form: U+00FF would read back as a line break, a text
    // that itself starts with the marker would be decoded, and a NUL would be dropped. The last
    // sample needs a surrogate pair, which must come back whole.
    const QString samples[] = {Q("\u65E5\u672C\u8A9E text"), Q("L'Ha\u00FF-les-Roses"),
                               Q("@Wide:AAE"), QString::fromUtf16(u"nul\0inside", 10),
                               QString::fromUcs4(U"\U0001F600 smile")};
    for (const QString& s : samples) {
        root.WriteWideString(Q("W"), s);
        EXPECT_TRUE(root.Node(Q("W"))->StoredItem(0).startsWith(Q("@Wide:")));
        EXPECT_EQ(root.ReadWideString(Q("W"), QString()), s);
    }
    // Decoding stops at the first character outside the alphabet; an odd byte is dropped.
    root.WriteString(Q("W"), Q("@Wide:QQBCAEMA=ignored"));
    EXPECT_EQ(root.ReadWideString(Q("W"), QString()), Q("ABC"));
    // QQBC gives the three bytes 41 00 42. The last one has no partner to form a unit with, so
    // only A remains.
    root.WriteString(Q("W"), Q("@Wide:QQBC"));
    EXPECT_EQ(root.ReadWideString(Q("W"), QString()), Q("A"));
}

// CR, LF and NUL are refused in names on every path tried here: renaming, adding, lookup that may
// add, and writing.
TEST(TreeFiler, InvalidNamesRaiseAndChangeNothing)
{
    TTreeFilerNode root;
    root.SetName(Q("Root"));
    for (const QString& bad : {Q("a\rb"), Q("a\nb"), QString::fromUtf16(u"a\0b", 3)}) {
        try {
            root.SetName(bad);
            FAIL() << "no exception";
        } catch (const ETreeFilerNodeError& e) {
            EXPECT_EQ(e.Message(), Q("Name contains invalid charactes"));
        }
        // AddUnChecked lets duplicate names in but still refuses these characters, and it must do
        // so before the child joins the tree, as the count of 0 below requires.
        EXPECT_THROW(root.AddUnChecked(bad), ETreeFilerNodeError);
        EXPECT_THROW(root.GetNodeByName(bad), ETreeFilerNodeError);
        EXPECT_THROW(root.WriteString(bad, Q("v")), ETreeFilerNodeError);
    }
    EXPECT_EQ(root.Name(), Q("Root"));
    EXPECT_EQ(root.NodeCount(), 0);
    root.SetName(QString());
    EXPECT_EQ(root.Name(), QString());
}

TEST(TreeFiler, NodesMaxReadsTheListIndexes)
{
    TTreeFilerNode root;
    EXPECT_EQ(root.NodesMax(Q("Project")), -1);
    // Only the first two names count. The others have a different base name, no number, no closing
    // bracket, a space before the number, or differ in case, so 99, 40, 7 and 50 are passed over.
    for (const char* name : {"Project[0]", "Project[12]", "ProjectX[99]", "Project[x]", "Project[",
                             "Project[40", "Project[ 7]", "project[50]"})
        root.AddUnChecked(Q(name));
    EXPECT_EQ(root.NodesMax(Q("Project")), 12);
    root.AddUnChecked(Q("Project"), 30);
    EXPECT_EQ(root.NodesMax(Q("Project")), 30);
    // NodesExists ignores case like NodeExists, although NodesMax above did not count the
    // lower-case project[50].
    EXPECT_TRUE(root.NodesExists(Q("PROJECT"), 12));
    EXPECT_FALSE(root.NodesExists(Q("Project"), 13));
    EXPECT_EQ(root.Nodes(Q("Project"), 12), root.NodeByIndex(1));
}

TEST(TreeFiler, ListsOfManyItemsReadBackThroughNodes)
{
    TTreeFilerNode root;
    TTreeFilerNode* list = root.Node(Q("Activities"));
    // With this many children, a scan for each lookup would add up to hundreds of millions of name
    // comparisons, so the test also leans on the index staying usable.
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        list->AddUnChecked(Q("Activity"), i)->WriteInteger(Q("ID"), i);
    // Nodes appends an item it cannot find, and its ID would then read as -1. The sum and the
    // unchanged count below would both give that away.
    ASSERT_EQ(list->NodesMax(Q("Activity")), n - 1);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += list->Nodes(Q("Activity"), i)->ReadInteger(Q("ID"), -1);
    EXPECT_EQ(sum, int64_t(n) * (n - 1) / 2);
    EXPECT_EQ(list->NodeCount(), n);
}

TEST(TreeFiler, RemovingAndMovingNodes)
{
    TTreeFilerNode root;
    TTreeFilerNode* a = root.Node(Q("a"));
    a->Node(Q("inner"))->SetAsInteger(1);
    // Remove frees the node itself, so the pointer returned by Node must not be kept across it.
    root.Node(Q("b"))->Remove();
    EXPECT_EQ(root.NodeCount(), 1);

    // Extract hands ownership to the caller and keeps the node at the same address, so a stays
    // usable for as long as the unique_ptr or a later parent holds it.
    std::unique_ptr<TTreeFilerNode> extracted = a->Extract();
    ASSERT_EQ(extracted.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(root.NodeCount(), 0);
    EXPECT_EQ(root.Extract(), nullptr); // a root stays with its owner

    TTreeFilerNode other;
    other.AddUnChecked(Q("keep"));
    EXPECT_EQ(other.AdoptChild(std::move(extracted)), a);
    EXPECT_EQ(a->Parent(), &other);
    EXPECT_EQ(other.NodeByIndex(1), a);

    root.AddUnChecked(Q("first"));
    // The children are appended behind those already there, in their old order: first, keep, a.
    // They are moved and not copied, so a is still the same node.
    root.TakeChildrenFrom(other);
    EXPECT_EQ(other.NodeCount(), 0);
    ASSERT_EQ(root.NodeCount(), 3);
    EXPECT_EQ(root.NodeByIndex(2), a);
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.FindNode(Q("keep"))->Parent(), &root);

    // Cycles are refused.
    EXPECT_THROW(a->Node(Q("inner"))->TakeChildrenFrom(root), ETreeFilerNodeError);
    EXPECT_EQ(root.NodeCount(), 3);

    root.RemoveChilds();
    EXPECT_EQ(root.NodeCount(), 0);
}

// A node handed over while still in a tree moves; one handed to a node below it is refused,
// and the tree stays exactly as it was.
TEST(TreeFiler, AdoptingANodeStillInATree)
{
    TTreeFilerNode root;
    TTreeFilerNode* a = root.Node(Q("a"));
    TTreeFilerNode* b = a->Node(Q("b"));
    b->Node(Q("c"))->SetAsInteger(1);
    for (int i = 0; i < 12; ++i) // enough siblings for the name index
        root.AddUnChecked(Q("item"), i);
    const QString before = DumpTree(root);

    // The unique_ptr is made from a pointer that the tree still owns. AdoptChild has to let go of
    // it before raising, or a would be freed here and once more with the tree.
    EXPECT_THROW(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(a)), ETreeFilerNodeError);
    EXPECT_THROW(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(b)), ETreeFilerNodeError);
    EXPECT_EQ(DumpTree(root), before);
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.FindNode(Q("a")), a);

    TTreeFilerNode* item = root.FindNode(Q("item[3]"));
    // The node leaves its old parent first, so root goes from 13 children to 12 and its index
    // forgets the name, while b gets the node as its second child.
    EXPECT_EQ(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(item)), item);
    EXPECT_EQ(item->Parent(), b);
    EXPECT_EQ(root.FindNode(Q("item[3]")), nullptr);
    EXPECT_EQ(root.NodeCount(), 12);
    EXPECT_EQ(b->NodeByIndex(1), item);
}

TEST(TreeFiler, ReplaceTakesOverAnotherNodeAndFreesIt)
{
    TTreeFilerNode root;
    root.SetStoreDefaults(false);
    TTreeFilerNode* target = root.Node(Q("target"));
    target->Node(Q("old"))->SetAsInteger(1);
    target->Attributes() << Q("a=1");
    TTreeFilerNode* source = root.Node(Q("source"));
    source->SetComment(Q("c"));
    source->SetAsStringItem(1, Q("s1"));
    source->Node(Q("new"))->SetAsInteger(2);
    source->Attributes() << Q("b=2");
    // Set after the child new was made, so that child does not take the flag. This is why the dump
    // below marks source with an exclamation mark but not the line under it.
    source->SetStoreDefaults(true);

    // Replace takes the pointer by reference and sets it to null when it frees the node. The copy
    // in source is not reset and is stale after the call.
    TTreeFilerNode* var = source;
    target->Replace(var);
    EXPECT_EQ(var, nullptr);
    // The target keeps its place but takes over everything else: name, comment, attributes, slots
    // including the unset slot 0, children and the StoreDefaults flag. Its old child and attribute
    // are gone.
    EXPECT_EQ(DumpTree(root), Q("[]\n"
                                " [source] #c @b=2 - =s1 !\n"
                                "  [new] =2\n"));
    EXPECT_EQ(root.NodeByIndex(0)->NodeByIndex(0)->Parent(), root.NodeByIndex(0));
    EXPECT_EQ(root.FindNode(Q("source")), root.NodeByIndex(0));
    EXPECT_EQ(root.FindNode(Q("target")), nullptr);

    // A node below the replaced one may take its place.
    TTreeFilerNode* top = root.NodeByIndex(0);
    TTreeFilerNode* below = top->Node(Q("new"));
    // The node taken over lies among the children that Replace discards, so its content has to be
    // brought out before they are freed.
    top->Replace(below);
    EXPECT_EQ(DumpTree(root), Q("[]\n [new] =2\n"));

    TTreeFilerNode* self = root.NodeByIndex(0);
    EXPECT_THROW(self->Replace(self), ETreeFilerNodeError);
}

TEST(TreeFiler, CopiesAreDeepAndKeepTheTargetsStoreDefaults)
{
    TTreeFilerNode source;
    source.SetName(Q("src"));
    source.SetComment(Q("c"));
    source.SetStoredItems({Q("a"), QString(), Q("c")}, {true, false, true});
    source.Attributes() << Q("x=1");
    source.SetStoreDefaults(true);
    TTreeFilerNode* child = source.Node(Q("child"));
    child->Node(Q("grandchild"))->SetAsString(Q("deep"));
    child->SetComment(Q("cc"));

    TTreeFilerNode dest;
    dest.Node(Q("stale"));
    // AssignTo makes the target a copy with name, comment, attributes, slots and children, and
    // drops the child it had. StoreDefaults is the exception: the target's own setting stays and
    // goes to the copied children.
    source.AssignTo(dest);
    EXPECT_EQ(DumpTree(dest), Q("[src] #c @x=1 =a - =c\n"
                                " [child] #cc\n"
                                "  [grandchild] =deep\n"));
    // A change in the source after the copy must not show in the target, whose child still has no
    // slot.
    child->SetAsString(Q("changed"));
    EXPECT_EQ(dest.FindNode(Q("child"))->ValueCount(), 0);

    TTreeFilerNode copy;
    copy.SetName(Q("mine"));
    copy.Node(Q("stale"));
    copy.SetStoreDefaults(true);
    // CopyTo takes over the children alone. The target keeps its own name, and the source's
    // comment, attributes and slots stay behind.
    source.CopyTo(copy);
    EXPECT_EQ(DumpTree(copy), Q("[mine] !\n"
                                " [child] #cc =changed !\n"
                                "  [grandchild] =deep !\n"));

    // Into its own child and into its own parent.
    source.AssignTo(*child);
    EXPECT_EQ(DumpTree(*source.FindNode(Q("src"))), Q("[src] #c @x=1 =a - =c !\n"
                                                      " [child] #cc =changed !\n"
                                                      "  [grandchild] =deep !\n"));
    TTreeFilerNode* inner = source.FindNode(Q("src"))->FindNode(Q("child"));
    // Overwriting source frees its old children, inner among them, so the copy must be complete
    // before that happens. Both inner and child are stale afterwards.
    inner->AssignTo(source);
    EXPECT_EQ(DumpTree(source), Q("[child] #cc =changed !\n"
                                  " [grandchild] =deep !\n"));
}

// A node goes when it has neither a set value nor children. This is judged before its own children
// are removed, so parent stays although it ends up with none.
TEST(TreeFiler, RemoveEmptyChildsKeepsValuesAndEmptiedParents)
{
    TTreeFilerNode root;
    root.Node(Q("empty"));
    root.Node(Q("value"))->SetAsInteger(1);
    root.Node(Q("parent"))->Node(Q("emptyChild"));
    // An empty text still counts as a value, so this child is kept.
    root.Node(Q("mixed"))->Node(Q("keep"))->SetAsString(QString());
    root.Node(Q("mixed"))->Node(Q("drop"));
    TTreeFilerNode* unset = root.Node(Q("unset"));
    // This node has a slot, but the slot is not set, so it counts as empty and is removed.
    unset->SetStoredItems({QString()}, {false});
    root.RemoveEmptyChilds();
    EXPECT_EQ(DumpTree(root), Q("[]\n"
                                " [value] =1\n"
                                " [parent]\n"
                                " [mixed]\n"
                                "  [keep] =\n"));
    EXPECT_EQ(root.FindNode(Q("empty")), nullptr);
}

TEST(TreeFiler, DeepChainsAreCopiedAndFreedWithoutRecursion)
{
    auto root = std::make_unique<TTreeFilerNode>();
    TTreeFilerNode* node = root.get();
    // One level of recursion for each of these 100000 nodes could use up the call stack, so
    // copying, pruning and freeing have to walk the tree with a loop.
    for (int i = 0; i < 100000; ++i)
        node = node->AddUnChecked(Q("n"));
    node->SetAsInteger(42);
    TTreeFilerNode copy;
    root->AssignTo(copy);
    // The chain has one value at its very end, and each node above it has a child, so nothing may
    // be removed.
    root->RemoveEmptyChilds();
    TTreeFilerNode* leaf = &copy;
    int depth = 0;
    while (leaf->NodeCount() > 0) {
        leaf = leaf->NodeByIndex(0);
        ++depth;
    }
    EXPECT_EQ(depth, 100000);
    EXPECT_EQ(leaf->AsInteger(), 42);
    root.reset();
}

TEST(TreeFiler, NodesMadeInABulkScopeLiveAndDieLikeOthers)
{
    auto root = std::make_unique<TTreeFilerNode>();
    std::unique_ptr<TTreeFilerNode> kept;
    {
        TTreeFilerBulkScope scope;
        TTreeFilerNode* list = root->Node(Q("List"));
        for (int i = 0; i < 5000; ++i)
            list->AddUnChecked(Q("Item"), i)->WriteInteger(Q("Value"), i);
        {
            // The end of this nested scope must leave the outer one working, as nodes are still
            // extracted and deleted under it afterwards.
            TTreeFilerBulkScope inner;
            root->Node(Q("Inner"))->SetAsString(Q("x"));
        }
        // This node outlives both the scope it was made in and the tree it came from. It is read
        // again after root is gone.
        kept = list->Nodes(Q("Item"), 4321)->Extract();
        list->DeleteNode(Q("Item[17]"));
    }
    root->Node(Q("After"))->SetAsInteger(1);
    TTreeFilerNode copy;
    root->AssignTo(copy);
    root.reset();
    EXPECT_EQ(kept->ReadInteger(Q("Value"), -1), 4321);
    // Of the 5000 items, one was extracted and one deleted before the copy was made.
    EXPECT_EQ(copy.Node(Q("List"))->NodeCount(), 4998);
    EXPECT_EQ(copy.Node(Q("Inner"))->AsString(), Q("x"));
    kept.reset();
}

// A plain record takes ASCII bytes without CR, LF or NUL as they are and refuses any other
// bytes without adding anything, wherever the odd byte sits: in the first sixteen, the
// sixteen after them, or the few at the end.
TEST(TreeFilerKeys, PlainRecordsTakeOnlyPlainBytes)
{
    const QByteArray plain = "$C0FFEE1100000006 invoice write for 5 and more";
    // The lengths lie on and next to multiples of sixteen, where one stretch of bytes ends and the
    // next begins, along with the empty value and the whole text.
    for (const int length : {0, 1, 15, 16, 17, 31, 32, 33, static_cast<int>(plain.size())}) {
        // A position of -1 stands for a value left as it is, which must be taken. For length 0 the
        // last entry is also -1, so the empty value is simply tried twice.
        for (const int at : {-1, 0, 7, 15, 16, 20, 31, 32, length - 1}) {
            for (const char odd : {'\r', '\n', '\0', '\x80', '\xE9'}) {
                if (at >= length)
                    continue;
                QByteArray value = plain.first(length);
                if (at >= 0)
                    value[at] = odd;
                TTreeFilerKeys keys;
                // A record already in place shows that a refused one leaves the list as it was,
                // with a count of 1 and the first value unharmed.
                keys.AddPlainRecord(u"Before", "x", 1);
                const bool taken = keys.AddPlainRecord(u"Key", value.constData(), value.size());
                EXPECT_EQ(taken, at < 0) << length << " " << at << " " << int(odd);
                ASSERT_EQ(keys.Count(), taken ? 2 : 1);
                EXPECT_EQ(keys.Value(0), u"x");
                if (taken) {
                    EXPECT_EQ(keys.Name(1), u"Key");
                    EXPECT_EQ(keys.Value(1), QString::fromLatin1(value));
                }
                // Without a position the odd byte is not used, so the other four would repeat the
                // same check.
                if (at < 0)
                    break;
            }
        }
    }
}
