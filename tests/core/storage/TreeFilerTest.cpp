#include "core/storage/TreeFiler.h"

#include "TreeFilerDump.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string_view>

using hvtest::DumpTree;
using namespace std::literals;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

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

TEST_P(TreeFilerLookup, ByNameTakesTheLastExactMatchAndExistsFoldsOnlyAToZ)
{
    TTreeFilerNode root;
    AddNumbered(root, GetParam());
    TTreeFilerNode* first = root.AddUnChecked(S("a"));
    root.AddUnChecked(S("b"));
    TTreeFilerNode* third = root.AddUnChecked(S("a"));
    const int count = root.NodeCount();

    EXPECT_EQ(root.GetNodeByName(S("a")), third);
    EXPECT_EQ(root.FindNode(S("a")), third);
    EXPECT_EQ(root.NodeCount(), count);
    EXPECT_TRUE(root.NodeExists(S("A")));

    ASSERT_TRUE(root.DeleteNode(S("a")));
    EXPECT_EQ(root.GetNodeByName(S("a")), first);

    root.AddUnChecked(S("Key\u00C4"));
    EXPECT_TRUE(root.NodeExists(S("kEY\u00C4")));
    EXPECT_FALSE(root.NodeExists(S("key\u00E4"))); // only A-Z fold
    EXPECT_EQ(root.FindNode(S("KEY\u00C4")), nullptr);

    // Only a differently cased child: exact lookup appends, existence says yes.
    TTreeFilerNode* upper = root.AddUnChecked(S("Upper"));
    EXPECT_TRUE(root.NodeExists(S("upper")));
    TTreeFilerNode* added = root.GetNodeByName(S("upper"));
    EXPECT_NE(added, upper);
    EXPECT_EQ(added->Name(), S("upper"));
    EXPECT_EQ(root.NodeByIndex(root.NodeCount() - 1), added);

    EXPECT_FALSE(root.DeleteNode(S("missing")));
    EXPECT_EQ(root.FindNode(S("missing")), nullptr);
    EXPECT_THROW(root.NodeByIndex(root.NodeCount()), EListError);
    EXPECT_THROW(root.NodeByIndex(-1), EListError);
    EXPECT_FALSE(root.DeleteNode(root.NodeCount()));
}

INSTANTIATE_TEST_SUITE_P(SmallAndIndexed, TreeFilerLookup, ::testing::Values(0, 40));

// The index must survive every structural change: random operations on one node are checked
// against a plain scan of its children.
TEST(TreeFiler, NameIndexStaysRightThroughEveryChange)
{
    std::mt19937 rng(12345);
    TTreeFilerNode root;
    TTreeFilerNode spare;
    const QStringList names = {S("x"), S("X"), S("y"), S("Item[1]"), S("item[1]"), S("z"), S("")};
    auto pick = [&] { return names[rng() % names.size()]; };
    auto scanLast = [&](const QString& name) -> TTreeFilerNode* {
        for (int i = root.NodeCount() - 1; i >= 0; --i)
            if (root.NodeByIndex(i)->Name() == name)
                return root.NodeByIndex(i);
        return nullptr;
    };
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
            if (count > 0) {
                auto node = root.NodeByIndex(static_cast<int>(rng() % count))->Extract();
                if (rng() % 2)
                    root.AdoptChild(std::move(node));
            }
            break;
        case 7:
            spare.AddUnChecked(pick());
            if (rng() % 4 == 0)
                root.TakeChildrenFrom(spare);
            break;
        case 8:
            if (count > 0 && rng() % 8 == 0) {
                TTreeFilerNode* victim = root.NodeByIndex(static_cast<int>(rng() % count));
                victim->AddUnChecked(pick())->SetName(pick());
                TTreeFilerNode* replaced = root.NodeByIndex(static_cast<int>(rng() % count));
                if (replaced != victim) {
                    victim->Replace(replaced);
                    EXPECT_EQ(replaced, nullptr);
                }
            }
            break;
        }
        for (const QString& name : names) {
            ASSERT_EQ(root.FindNode(name), scanLast(name)) << step;
            ASSERT_EQ(root.NodeExists(name), scanExists(name)) << step;
        }
        for (int i = 0; i < root.NodeCount(); ++i)
            ASSERT_EQ(root.NodeByIndex(i)->Parent(), &root);
    }
}

TEST(TreeFiler, ValueSlotsGrowWithUnsetGapsAndMissingReadsRaise)
{
    TTreeFilerNode root;
    TTreeFilerNode* x = root.Node(S("X"));
    x->SetAsString(S("v"));
    try {
        (void)x->AsStringItem(3);
        FAIL() << "no exception";
    } catch (const ETreeFilerNodeError& e) {
        EXPECT_EQ(e.Message(), S("Node X item 3 has no value"));
    }
    x->SetAsStringItem(3, S("w"));
    EXPECT_EQ(x->ValueCount(), 4);
    EXPECT_FALSE(x->ItemExists(1));
    EXPECT_FALSE(x->ItemExists(2));
    EXPECT_TRUE(x->ItemExists(3));
    EXPECT_FALSE(x->ItemExists(-1));
    EXPECT_THROW(x->AsIntegerItem(1), ETreeFilerNodeError);
    EXPECT_EQ(x->StoredItem(2), QString());
    EXPECT_THROW(x->SetAsStringItem(-1, S("n")), EListError);

    x->ClearValues();
    EXPECT_EQ(x->ValueCount(), 0);
    EXPECT_FALSE(x->HasValue());
    EXPECT_TRUE(x->IsEmpty());

    x->SetStoredItems({S("a"), S("ignored"), S("")}, {true, false, true});
    EXPECT_EQ(x->ValueCount(), 3);
    EXPECT_EQ(x->StoredItem(1), QString());
    EXPECT_FALSE(x->ItemExists(1));
    EXPECT_TRUE(x->ItemExists(2));
    EXPECT_EQ(x->AsStringItem(2), QString());
}

TEST(TreeFiler, TextsTakeTheStoredFormAndReadBackWithCrLf)
{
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
        parent.AddUnChecked(S("k"))->SetAsString(written);
        parent.AddUnChecked(S("unset"));
        keys.Assign(parent);
        ASSERT_EQ(keys.Count(), 2);
        EXPECT_EQ(keys.Name(0), u"k");
        EXPECT_TRUE(keys.HasValue(0));
        EXPECT_EQ(keys.Value(0), read) << written.toStdString();
        EXPECT_FALSE(keys.HasValue(1));
        EXPECT_TRUE(keys.Value(1).isEmpty());

        // Straight from binary records (the text as it came), the same keys.
        keys.Clear();
        keys.AddRecord(u"k", reinterpret_cast<const char16_t*>(written.utf16()), written.size(),
                       true);
        keys.AddRecord(u"unset", nullptr, 0, false);
        ASSERT_EQ(keys.Count(), 2);
        EXPECT_EQ(keys.Name(0), u"k");
        EXPECT_EQ(keys.Value(0), read) << written.toStdString();
        EXPECT_FALSE(keys.HasValue(1));
        EXPECT_TRUE(keys.Value(1).isEmpty());

        node.SetComment(written);
        EXPECT_EQ(node.Comment(), stored);
    }
}

TEST(TreeFiler, WritersSetTheCommentAndTheTextForms)
{
    TTreeFilerNode root;
    root.WriteString(S("Key"), S("v"), S("note"));
    EXPECT_EQ(root.ReadComment(S("Key")), S("note"));
    root.WriteString(S("Key"), S("v2"));
    EXPECT_EQ(root.ReadComment(S("Key")), QString());
    EXPECT_EQ(root.NodeCount(), 1);

    root.WriteBool(S("B"), true);
    root.WriteBool(S("B"), false, QString(), 1);
    root.WriteInteger(S("I"), -42);
    root.WriteInt64(S("L"), INT64_MIN);
    root.WriteStrings(S("Lines"), {S("one"), S("two\r\nlines")});
    EXPECT_EQ(root.Node(S("B"))->StoredItem(0), S("True"));
    EXPECT_EQ(root.Node(S("B"))->StoredItem(1), S("False"));
    EXPECT_EQ(root.Node(S("I"))->StoredItem(0), S("-42"));
    EXPECT_EQ(root.Node(S("L"))->StoredItem(0), S("-9223372036854775808"));
    QStringList lines;
    root.ReadStrings(S("Lines"), lines);
    EXPECT_EQ(lines, QStringList({S("one"), S("two\r\nlines")}));

    // The empty Ident writes into the node itself.
    root.WriteInteger(QString(), 5, S("self"));
    EXPECT_EQ(root.AsInteger(), 5);
    EXPECT_EQ(root.Comment(), S("self"));
}

TEST(TreeFilerLocale, DoublesAreWrittenWithAPointWhateverTheLocale)
{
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
        root.WriteDouble(S("D"), c.value);
        EXPECT_EQ(root.Node(S("D"))->StoredItem(0), S(c.text));
        EXPECT_EQ(root.ReadDouble(S("D"), 0), std::isnan(c.value) ? 0 : c.value);
    }
}

TEST(TreeFiler, ReadersFallBackWithoutAddingChildren)
{
    TTreeFilerNode root;
    EXPECT_EQ(root.ReadInteger(S("Missing"), 7), 7);
    EXPECT_EQ(root.ReadString(S("Missing"), S("d")), S("d"));
    EXPECT_EQ(root.ReadInt64(S("Missing"), -3), -3);
    EXPECT_EQ(root.NodeCount(), 0);

    root.WriteString(S("Mixed"), S("12abc"));
    EXPECT_EQ(root.ReadInteger(S("Mixed"), 7), 0);
    EXPECT_EQ(root.ReadInt64(S("Mixed"), 7), 0);
    EXPECT_EQ(root.ReadDouble(S("Mixed"), 7), 12);

    root.WriteString(S("Big"), S("$FFFFFFFFFF"));
    EXPECT_EQ(root.ReadInteger(S("Big"), 1), 0); // out of range: not an integer
    EXPECT_EQ(root.ReadInt64(S("Big"), 1), 0xFFFFFFFFFFLL);

    // Unset slot of an existing key: the default, nothing added.
    root.WriteString(S("Slots"), S("x"), QString(), 2);
    EXPECT_EQ(root.ReadString(S("Slots"), S("d"), 0), S("d"));
    EXPECT_EQ(root.NodeCount(), 3);

    // A key stored with other case is read, not shadowed by a new empty child.
    root.WriteInteger(S("CamelKey"), 9);
    EXPECT_EQ(root.ReadInteger(S("camelkey"), 1), 9);
    EXPECT_EQ(root.NodeCount(), 4);
}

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
        root.WriteString(S("B"), S(c.text));
        EXPECT_EQ(root.ReadBool(S("B"), !c.value), c.value) << c.text;
    }
}

TEST(TreeFiler, StoreDefaultsWritesFallbacksAndPassesToNewChildren)
{
    TTreeFilerNode root;
    root.SetStoreDefaults(true);
    EXPECT_EQ(root.ReadInteger(S("Count"), 3), 3);
    EXPECT_EQ(root.ReadBool(S("Flag"), true), true);
    EXPECT_EQ(root.ReadWideString(S("Wide"), S("\u0100")), S("\u0100"));
    EXPECT_EQ(root.Node(S("Count"))->StoredItem(0), S("3"));
    EXPECT_EQ(root.Node(S("Flag"))->StoredItem(0), S("True"));
    EXPECT_TRUE(root.Node(S("Wide"))->StoredItem(0).startsWith(S("@Wide:")));
    EXPECT_TRUE(root.Node(S("Count"))->StoreDefaults());
    EXPECT_TRUE(root.AddUnChecked(S("n"), 2)->StoreDefaults());
    EXPECT_EQ(root.FindNode(S("n[2]"))->Name(), S("n[2]"));
}

TEST(TreeFiler, WideStringsTakeBase64OnlyWhenThePlainFormWouldLoseSomething)
{
    TTreeFilerNode root;
    root.WriteWideString(S("W"), S("Caf\u00E9 \u20AC"));
    EXPECT_EQ(root.Node(S("W"))->StoredItem(0), S("Caf\u00E9 \u20AC"));

    root.WriteWideString(S("W"), S("\u0100"));
    EXPECT_EQ(root.Node(S("W"))->StoredItem(0), S("@Wide:AAE")); // bytes 00 01, no "="

    const QString samples[] = {S("\u65E5\u672C\u8A9E text"), S("L'Ha\u00FF-les-Roses"),
                               S("@Wide:AAE"), QString::fromUtf16(u"nul\0inside", 10),
                               QString::fromUcs4(U"\U0001F600 smile")};
    for (const QString& s : samples) {
        root.WriteWideString(S("W"), s);
        EXPECT_TRUE(root.Node(S("W"))->StoredItem(0).startsWith(S("@Wide:")));
        EXPECT_EQ(root.ReadWideString(S("W"), QString()), s);
    }
    // Decoding stops at the first character outside the alphabet; an odd byte is dropped.
    root.WriteString(S("W"), S("@Wide:QQBCAEMA=ignored"));
    EXPECT_EQ(root.ReadWideString(S("W"), QString()), S("ABC"));
    root.WriteString(S("W"), S("@Wide:QQBC"));
    EXPECT_EQ(root.ReadWideString(S("W"), QString()), S("A"));
}

TEST(TreeFiler, InvalidNamesRaiseAndChangeNothing)
{
    TTreeFilerNode root;
    root.SetName(S("Root"));
    for (const QString& bad : {S("a\rb"), S("a\nb"), QString::fromUtf16(u"a\0b", 3)}) {
        try {
            root.SetName(bad);
            FAIL() << "no exception";
        } catch (const ETreeFilerNodeError& e) {
            EXPECT_EQ(e.Message(), S("Name contains invalid charactes"));
        }
        EXPECT_THROW(root.AddUnChecked(bad), ETreeFilerNodeError);
        EXPECT_THROW(root.GetNodeByName(bad), ETreeFilerNodeError);
        EXPECT_THROW(root.WriteString(bad, S("v")), ETreeFilerNodeError);
    }
    EXPECT_EQ(root.Name(), S("Root"));
    EXPECT_EQ(root.NodeCount(), 0);
    root.SetName(QString());
    EXPECT_EQ(root.Name(), QString());
}

TEST(TreeFiler, NodesMaxReadsTheListIndexes)
{
    TTreeFilerNode root;
    EXPECT_EQ(root.NodesMax(S("Project")), -1);
    for (const char* name : {"Project[0]", "Project[12]", "ProjectX[99]", "Project[x]", "Project[",
                             "Project[40", "Project[ 7]", "project[50]"})
        root.AddUnChecked(S(name));
    EXPECT_EQ(root.NodesMax(S("Project")), 12);
    root.AddUnChecked(S("Project"), 30);
    EXPECT_EQ(root.NodesMax(S("Project")), 30);
    EXPECT_TRUE(root.NodesExists(S("PROJECT"), 12));
    EXPECT_FALSE(root.NodesExists(S("Project"), 13));
    EXPECT_EQ(root.Nodes(S("Project"), 12), root.NodeByIndex(1));
}

TEST(TreeFiler, ListsOfManyItemsReadBackThroughNodes)
{
    TTreeFilerNode root;
    TTreeFilerNode* list = root.Node(S("Activities"));
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        list->AddUnChecked(S("Activity"), i)->WriteInteger(S("ID"), i);
    ASSERT_EQ(list->NodesMax(S("Activity")), n - 1);
    int64_t sum = 0;
    for (int i = 0; i < n; ++i)
        sum += list->Nodes(S("Activity"), i)->ReadInteger(S("ID"), -1);
    EXPECT_EQ(sum, int64_t(n) * (n - 1) / 2);
    EXPECT_EQ(list->NodeCount(), n);
}

TEST(TreeFiler, RemovingAndMovingNodes)
{
    TTreeFilerNode root;
    TTreeFilerNode* a = root.Node(S("a"));
    a->Node(S("inner"))->SetAsInteger(1);
    root.Node(S("b"))->Remove();
    EXPECT_EQ(root.NodeCount(), 1);

    std::unique_ptr<TTreeFilerNode> extracted = a->Extract();
    ASSERT_EQ(extracted.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(root.NodeCount(), 0);
    EXPECT_EQ(root.Extract(), nullptr); // a root stays with its owner

    TTreeFilerNode other;
    other.AddUnChecked(S("keep"));
    EXPECT_EQ(other.AdoptChild(std::move(extracted)), a);
    EXPECT_EQ(a->Parent(), &other);
    EXPECT_EQ(other.NodeByIndex(1), a);

    root.AddUnChecked(S("first"));
    root.TakeChildrenFrom(other);
    EXPECT_EQ(other.NodeCount(), 0);
    ASSERT_EQ(root.NodeCount(), 3);
    EXPECT_EQ(root.NodeByIndex(2), a);
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.FindNode(S("keep"))->Parent(), &root);

    // Cycles are refused.
    EXPECT_THROW(a->Node(S("inner"))->TakeChildrenFrom(root), ETreeFilerNodeError);
    EXPECT_EQ(root.NodeCount(), 3);

    root.RemoveChilds();
    EXPECT_EQ(root.NodeCount(), 0);
}

// A node handed over while still in a tree moves; one handed to a node below it is refused,
// and the tree stays exactly as it was.
TEST(TreeFiler, AdoptingANodeStillInATree)
{
    TTreeFilerNode root;
    TTreeFilerNode* a = root.Node(S("a"));
    TTreeFilerNode* b = a->Node(S("b"));
    b->Node(S("c"))->SetAsInteger(1);
    for (int i = 0; i < 12; ++i) // enough siblings for the name index
        root.AddUnChecked(S("item"), i);
    const QString before = DumpTree(root);

    EXPECT_THROW(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(a)), ETreeFilerNodeError);
    EXPECT_THROW(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(b)), ETreeFilerNodeError);
    EXPECT_EQ(DumpTree(root), before);
    EXPECT_EQ(a->Parent(), &root);
    EXPECT_EQ(root.FindNode(S("a")), a);

    TTreeFilerNode* item = root.FindNode(S("item[3]"));
    EXPECT_EQ(b->AdoptChild(std::unique_ptr<TTreeFilerNode>(item)), item);
    EXPECT_EQ(item->Parent(), b);
    EXPECT_EQ(root.FindNode(S("item[3]")), nullptr);
    EXPECT_EQ(root.NodeCount(), 12);
    EXPECT_EQ(b->NodeByIndex(1), item);
}

TEST(TreeFiler, ReplaceTakesOverAnotherNodeAndFreesIt)
{
    TTreeFilerNode root;
    root.SetStoreDefaults(false);
    TTreeFilerNode* target = root.Node(S("target"));
    target->Node(S("old"))->SetAsInteger(1);
    target->Attributes() << S("a=1");
    TTreeFilerNode* source = root.Node(S("source"));
    source->SetComment(S("c"));
    source->SetAsStringItem(1, S("s1"));
    source->Node(S("new"))->SetAsInteger(2);
    source->Attributes() << S("b=2");
    source->SetStoreDefaults(true);

    TTreeFilerNode* var = source;
    target->Replace(var);
    EXPECT_EQ(var, nullptr);
    EXPECT_EQ(DumpTree(root), S("[]\n"
                                " [source] #c @b=2 - =s1 !\n"
                                "  [new] =2\n"));
    EXPECT_EQ(root.NodeByIndex(0)->NodeByIndex(0)->Parent(), root.NodeByIndex(0));
    EXPECT_EQ(root.FindNode(S("source")), root.NodeByIndex(0));
    EXPECT_EQ(root.FindNode(S("target")), nullptr);

    // A node below the replaced one may take its place.
    TTreeFilerNode* top = root.NodeByIndex(0);
    TTreeFilerNode* below = top->Node(S("new"));
    top->Replace(below);
    EXPECT_EQ(DumpTree(root), S("[]\n [new] =2\n"));

    TTreeFilerNode* self = root.NodeByIndex(0);
    EXPECT_THROW(self->Replace(self), ETreeFilerNodeError);
}

TEST(TreeFiler, CopiesAreDeepAndKeepTheTargetsStoreDefaults)
{
    TTreeFilerNode source;
    source.SetName(S("src"));
    source.SetComment(S("c"));
    source.SetStoredItems({S("a"), QString(), S("c")}, {true, false, true});
    source.Attributes() << S("x=1");
    source.SetStoreDefaults(true);
    TTreeFilerNode* child = source.Node(S("child"));
    child->Node(S("grandchild"))->SetAsString(S("deep"));
    child->SetComment(S("cc"));

    TTreeFilerNode dest;
    dest.Node(S("stale"));
    source.AssignTo(dest);
    EXPECT_EQ(DumpTree(dest), S("[src] #c @x=1 =a - =c\n"
                                " [child] #cc\n"
                                "  [grandchild] =deep\n"));
    child->SetAsString(S("changed"));
    EXPECT_EQ(dest.FindNode(S("child"))->ValueCount(), 0);

    TTreeFilerNode copy;
    copy.SetName(S("mine"));
    copy.Node(S("stale"));
    copy.SetStoreDefaults(true);
    source.CopyTo(copy);
    EXPECT_EQ(DumpTree(copy), S("[mine] !\n"
                                " [child] #cc =changed !\n"
                                "  [grandchild] =deep !\n"));

    // Into its own child and into its own parent.
    source.AssignTo(*child);
    EXPECT_EQ(DumpTree(*source.FindNode(S("src"))), S("[src] #c @x=1 =a - =c !\n"
                                                      " [child] #cc =changed !\n"
                                                      "  [grandchild] =deep !\n"));
    TTreeFilerNode* inner = source.FindNode(S("src"))->FindNode(S("child"));
    inner->AssignTo(source);
    EXPECT_EQ(DumpTree(source), S("[child] #cc =changed !\n"
                                  " [grandchild] =deep !\n"));
}

TEST(TreeFiler, RemoveEmptyChildsKeepsValuesAndEmptiedParents)
{
    TTreeFilerNode root;
    root.Node(S("empty"));
    root.Node(S("value"))->SetAsInteger(1);
    root.Node(S("parent"))->Node(S("emptyChild"));
    root.Node(S("mixed"))->Node(S("keep"))->SetAsString(QString());
    root.Node(S("mixed"))->Node(S("drop"));
    TTreeFilerNode* unset = root.Node(S("unset"));
    unset->SetStoredItems({QString()}, {false});
    root.RemoveEmptyChilds();
    EXPECT_EQ(DumpTree(root), S("[]\n"
                                " [value] =1\n"
                                " [parent]\n"
                                " [mixed]\n"
                                "  [keep] =\n"));
    EXPECT_EQ(root.FindNode(S("empty")), nullptr);
}

TEST(TreeFiler, DeepChainsAreCopiedAndFreedWithoutRecursion)
{
    auto root = std::make_unique<TTreeFilerNode>();
    TTreeFilerNode* node = root.get();
    for (int i = 0; i < 100000; ++i)
        node = node->AddUnChecked(S("n"));
    node->SetAsInteger(42);
    TTreeFilerNode copy;
    root->AssignTo(copy);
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
        TTreeFilerNode* list = root->Node(S("List"));
        for (int i = 0; i < 5000; ++i)
            list->AddUnChecked(S("Item"), i)->WriteInteger(S("Value"), i);
        {
            TTreeFilerBulkScope inner;
            root->Node(S("Inner"))->SetAsString(S("x"));
        }
        kept = list->Nodes(S("Item"), 4321)->Extract();
        list->DeleteNode(S("Item[17]"));
    }
    root->Node(S("After"))->SetAsInteger(1);
    TTreeFilerNode copy;
    root->AssignTo(copy);
    root.reset();
    EXPECT_EQ(kept->ReadInteger(S("Value"), -1), 4321);
    EXPECT_EQ(copy.Node(S("List"))->NodeCount(), 4998);
    EXPECT_EQ(copy.Node(S("Inner"))->AsString(), S("x"));
    kept.reset();
}

// A plain record takes ASCII bytes without CR, LF or NUL as they are and refuses any other
// bytes without adding anything, wherever the odd byte sits: in the first sixteen, the
// sixteen after them, or the few at the end.
TEST(TreeFilerKeys, PlainRecordsTakeOnlyPlainBytes)
{
    const QByteArray plain = "$C0FFEE1100000006 invoice write for 5 and more";
    for (const int length : {0, 1, 15, 16, 17, 31, 32, 33, static_cast<int>(plain.size())}) {
        for (const int at : {-1, 0, 7, 15, 16, 20, 31, 32, length - 1}) {
            for (const char odd : {'\r', '\n', '\0', '\x80', '\xE9'}) {
                if (at >= length)
                    continue;
                QByteArray value = plain.first(length);
                if (at >= 0)
                    value[at] = odd;
                TTreeFilerKeys keys;
                keys.AddPlainRecord(u"Before", "x", 1);
                const bool taken = keys.AddPlainRecord(u"Key", value.constData(), value.size());
                EXPECT_EQ(taken, at < 0) << length << " " << at << " " << int(odd);
                ASSERT_EQ(keys.Count(), taken ? 2 : 1);
                EXPECT_EQ(keys.Value(0), u"x");
                if (taken) {
                    EXPECT_EQ(keys.Name(1), u"Key");
                    EXPECT_EQ(keys.Value(1), QString::fromLatin1(value));
                }
                if (at < 0)
                    break;
            }
        }
    }
}
