/*
 * Checks what TJSON parses and refuses, the exact text it writes, how typed reads convert, and who
 * owns the nodes of a tree. Text goes in through SetText, CreateFromString or LoadFromUtf8 and
 * comes back through Text, PrettyText or ToUtf8, to be compared character for character. Refusals
 * are compared by message, which ErrorOf takes from the raised EJSONException. Later tests free a
 * source tree before looking at what was moved out of it, so the order of those steps is part of
 * the test. One test changes the process-wide C locale and puts it back at its end.
 */
#include "cloud/JSON.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using hvtest::Q;

// The caller owns the returned tree. In a chain such as Parse(x)->AsDouble() the tree dies at the
// end of the statement, so take values from it there, not references to its nodes.
std::unique_ptr<TJSON> Parse(const char* text)
{
    return TJSON::CreateFromString(Q(text));
}

// The message of the EJSONException that body raises; empty when none.
template <typename F> QString ErrorOf(F body)
{
    // Another exception type passes through to the test runner and fails the test instead of being
    // compared as a message.
    try {
        body();
    } catch (const EJSONException& e) {
        return e.Message();
    }
    // An empty result stands for success, so an exception raised with an empty message would look
    // the same as none.
    return QString();
}

// One source text with the three things expected of its tree: the kind of the top node, the result
// of Text() and that of PrettyText().
struct TParseCase
{
    const char* Text;
    TJSONValueKind Kind;
    const char* Compact;
    const char* Pretty;
};

} // namespace

// The parser forgives a trailing comma, a missing comma and words after a complete value. Numbers
// keep their spelling, so +007 is written back as +007. The compact form has a space after a colon
// but none after a comma. The indented form uses CRLF and two spaces a level, and leaves empty
// lists and objects on one line.
TEST(JSONTest, ParsesLenientTextAndWritesCompactAndIndentedForms)
{
    // Escapes the parser doesn't know vanish together with their letter: c\qd becomes cd. The row
    // that starts with \xC3\xAF holds a UTF-8 byte order mark whose three bytes were each taken
    // for a character; it is skipped before the value. Half of a surrogate pair standing alone
    // becomes U+FFFD.
    const TParseCase cases[] = {
        {"[1,2,]", vkArray, "[1,2]", "[\r\n  1,\r\n  2\r\n]"},
        {"[1 2]", vkArray, "[1,2]", "[\r\n  1,\r\n  2\r\n]"},
        {"{}", vkObject, "{}", "{}"},
        {" [ ] ", vkArray, "[]", "[]"},
        {"{} and more words", vkObject, "{}", "{}"},
        {"+007", vkInteger, "+007", "+007"},
        {"1.5e3", vkFloat, "1.5e3", "1.5e3"},
        {"-0.25", vkFloat, "-0.25", "-0.25"},
        {"truex", vkBoolean, "true", "true"},
        {"false", vkBoolean, "false", "false"},
        {"null", vkNull, "null", "null"},
        {"\"a\\/b\\'c\\qd\"", vkString, "\"a/b'cd\"", "\"a/b'cd\""},
        {"{\"a\": 1, \"b\": []}", vkObject, "{\"a\": 1,\"b\": []}",
         "{\r\n  \"a\": 1,\r\n  \"b\": []\r\n}"},
        {"{\"o\":{\"x\":[true,null]}}", vkObject, "{\"o\": {\"x\": [true,null]}}",
         "{\r\n  \"o\": {\r\n    \"x\": [\r\n      true,\r\n      null\r\n    ]\r\n  }\r\n}"},
        {"\xC3\xAF\xC2\xBB\xC2\xBF{\"k\":\"v\"}", vkObject, "{\"k\": \"v\"}",
         "{\r\n  \"k\": \"v\"\r\n}"},
        {"\"\\u00e9\\ud83d\\ude00\"", vkString, "\"\xC3\xA9\xF0\x9F\x98\x80\"",
         "\"\xC3\xA9\xF0\x9F\x98\x80\""},
        {"{\"\": [1,]}", vkObject, "{\"\": [1]}", "{\r\n  \"\": [\r\n    1\r\n  ]\r\n}"},
        {"\"\\ud83d x\"", vkString, "\"\xEF\xBF\xBD x\"", "\"\xEF\xBF\xBD x\""},
    };
    for (const TParseCase& c : cases) {
        // Names the failing row, since the checks below are shared by the whole table.
        SCOPED_TRACE(c.Text);
        auto js = Parse(c.Text);
        EXPECT_EQ(js->Kind(), c.Kind);
        EXPECT_EQ(js->Text(), Q(c.Compact));
        EXPECT_EQ(js->PrettyText(), Q(c.Pretty));
    }
    // The spelling kept for writing doesn't hinder the number: the same node that writes +007
    // reads as 7.
    auto number = Parse("+007");
    EXPECT_EQ(number->AsInteger(), 7);
    EXPECT_EQ(Parse("1.5e3")->AsDouble(), 1500.0);
    // The comma before the bracket adds no third, null element.
    EXPECT_EQ(Parse("[1,2,]")->Count(), 2);
}

// Every text is loaded into a node that already holds a string, so a failed parse has to clear the
// old value and not merely leave it alone.
TEST(JSONTest, RejectsBrokenAndHostileInputAndLeavesTheNodeNull)
{
    // The brackets are balanced, so nothing but the depth can be the reason for refusal. The twin
    // with exactly MaxDepth brackets is accepted further down, which pins the limit from both
    // sides.
    QByteArray deep(TJSON::MaxDepth + 1, '[');
    deep += QByteArray(TJSON::MaxDepth + 1, ']');
    QByteArray deepEnough(TJSON::MaxDepth, '[');
    deepEnough += QByteArray(TJSON::MaxDepth, ']');
    // Plain digits, one more than allowed; the same digits at exactly MaxNumberLength parse as an
    // integer below.
    const QByteArray longNumber(TJSON::MaxNumberLength + 1, '7');
    const QByteArray broken[] = {
        "", // stands for the blank case below
        "   ",
        "[1,2",
        "{\"a\" 1}",
        "{\"a\":}",
        "[1,@]",
        "-",
        "1.",
        "1e+",
        "tru",
        "\"open",
        "\"bad \\u12G4\"",
        "\"short \\u12\"",
        deep,
        longNumber,
        "{\"a\":1,\"a\":2}",
    };
    for (const QByteArray& text : broken) {
        if (text.isEmpty())
            continue;
        // The deep and long inputs would flood the trace, so it is cut to 40 bytes.
        SCOPED_TRACE(text.left(40).toStdString());
        auto js = TJSON::CreateAsString(QStringLiteral("before"));
        const QString error = ErrorOf([&] { js->SetText(QString::fromUtf8(text)); });
        // A name used twice is refused when the members are indexed, after the text itself was
        // read, hence the other message. The node is not null then, which is why that check
        // belongs to the other branch.
        if (text.startsWith("{\"a\":1,\"a\""))
            EXPECT_EQ(error, QStringLiteral("CreateListIndex failed"));
        else {
            EXPECT_EQ(error, QStringLiteral("Parse failed"));
            EXPECT_TRUE(js->IsNull());
        }
    }
    EXPECT_EQ(Parse(deepEnough.constData())->Kind(), vkArray);
    EXPECT_EQ(Parse(QByteArray(TJSON::MaxNumberLength, '7').constData())->Kind(), vkInteger);

    // Bytes that are not UTF-8: overlong "/", an encoded surrogate, a cut sequence, a stray
    // continuation byte, a code point above U+10FFFF.
    const QByteArray notUtf8[] = {"\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xE2\x82\"", "\"\x80\"",
                                  "\"\xF4\x90\x80\x80\""};
    // These go in as bytes through LoadFromUtf8. QString::fromUtf8 would replace the bad sequences
    // with U+FFFD first, and the parser would have nothing left to refuse.
    for (const QByteArray& bytes : notUtf8) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        TJSON js;
        EXPECT_EQ(ErrorOf([&] { js.LoadFromUtf8(bytes); }), QStringLiteral("Parse failed"));
    }
    TJSON fromBytes;
    // A byte order mark in front of the value is skipped, and the three bytes E2 82 AC arrive as
    // the single character U+20AC.
    fromBytes.LoadFromUtf8("\xEF\xBB\xBF[\"\xE2\x82\xAC\"]");
    EXPECT_EQ(fromBytes.ReadString(0, QString()), QStringLiteral("\u20AC"));
    // Empty input is neither an error nor a reset: the node keeps its 5. The text of three blanks
    // in the table above, by contrast, fails and clears the node.
    TJSON untouched;
    untouched.SetAsInteger(5);
    untouched.LoadFromUtf8(QByteArray());
    untouched.SetText(QString());
    EXPECT_EQ(untouched.AsInteger(), 5);
}

TEST(JSONTest, StringsAreEscapedOnlyWhereJSONNeedsIt)
{
    TJSON js;
    // The source has a backslash followed by the letter t and then a real tab. They must come out
    // as \\t and \t, or reading the text back would confuse the two.
    js.WriteString(QStringLiteral("s"), Q("q\"b\\t\tc\x01 \xC3\xA9/\n\b\f\r\x1F"));
    EXPECT_EQ(js.Text(), Q("{\"s\": \"q\\\"b\\\\t\\tc\\u0001 \xC3\xA9/\\n\\b\\f\\r\\u001F\"}"));
    auto back = TJSON::CreateFromString(js.Text());
    EXPECT_EQ(back->ReadString(QStringLiteral("s")), js.ReadString(QStringLiteral("s")));

    // A lone surrogate in a text never reaches the peer as invalid UTF-8.
    TJSON lone;
    lone.SetAsString(QString(QChar(0xD800)) + QStringLiteral("x"));
    // EF BF BD is U+FFFD, the replacement character, written in place of the half that has no
    // UTF-8 form.
    EXPECT_EQ(lone.ToUtf8(), QByteArray("\"\xEF\xBF\xBDx\""));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    js.SaveToStream(&buffer);
    // A byte order mark is accepted on reading but not written.
    EXPECT_FALSE(buffer.data().startsWith("\xEF\xBB\xBF"));
    // A null stream raises in both directions, unlike empty input, which is passed over quietly.
    EXPECT_EQ(ErrorOf([&] { js.SaveToStream(nullptr); }),
              QStringLiteral("Destination stream not supplied"));
    EXPECT_EQ(ErrorOf([&] { js.LoadFromStream(nullptr); }),
              QStringLiteral("Source stream not supplied"));
}

// QString holds UTF-16, so U+1F600 takes two units, D83D and DE00, and each may arrive escaped or
// written out. The halves must be paired after the escapes are decoded, whichever way they came.
TEST(JSONTest, CharactersBeyondTheFirstPlaneSurviveEveryEscapeRoundTrip)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QChar fffd(0xFFFD);
    struct TCase
    {
        const char* Name;
        QString Source;
        QString Value;
    } cases[] = {
        {"both halves escaped", QStringLiteral("\"\\ud83d\\ude00\""), grin},
        {"an escaped high half before a written low half",
         QStringLiteral("\"\\ud83d") + QChar(0xDE00) + QStringLiteral("\""), grin},
        {"a lone escaped high half", QStringLiteral("\"\\ud83dx\""), QString(fffd) + "x"},
        {"a lone escaped low half", QStringLiteral("\"\\ude00x\""), QString(fffd) + "x"},
        {"two high halves, then a low one", QStringLiteral("\"\\ud83d\\ud83d\\ude00\""),
         QString(fffd) + grin},
        {"an unknown escape before the character",
         QStringLiteral("\"a\\") + grin + QStringLiteral("b\""), QString("a") + fffd + "b"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto js = TJSON::CreateFromString(c.Source);
        EXPECT_EQ(js->AsString(), c.Value);
        // Written as UTF-8 and parsed again: the same tree, not only the same bytes.
        TJSON again;
        again.LoadFromUtf8(js->ToUtf8());
        EXPECT_EQ(again.AsString(), c.Value);
        // The UTF-8 reader gives what the text reader gives, where UTF-8 can carry the source.
        if (!c.Source.contains(QChar(0xDE00))) {
            TJSON bytes;
            bytes.LoadFromUtf8(c.Source.toUtf8());
            EXPECT_EQ(bytes.AsString(), c.Value);
        }
    }
}

// A value that doesn't fit the type asked for gives zero, false or an empty string and raises
// nothing; a missing member raises unless the caller passes a default.
TEST(JSONTest, TypedReadsAndWritesByNameAndPosition)
{
    auto js = Parse(R"({"A": 1, "f": 1.5, "s": "12", "big": 9999999999, "b": true,
                        "t": "true", "o": {}, "list": [5, "x"]})");
    // Names match without regard to case: the member is A, the read asks for a.
    EXPECT_EQ(js->ReadInteger(QStringLiteral("a")), 1);
    // A float isn't rounded to an integer: 1.5 reads as 0, not 1 or 2. The string "12", however,
    // does convert, to 12.
    EXPECT_EQ(js->ReadInteger(QStringLiteral("f")), 0);
    EXPECT_EQ(js->ReadDouble(QStringLiteral("f")), 1.5);
    EXPECT_EQ(js->ReadInteger(QStringLiteral("s")), 12);
    // 9999999999 is beyond 32 bits, so ReadInteger gives 0 where ReadInt64 gives the number.
    EXPECT_EQ(js->ReadInteger(QStringLiteral("big")), 0);
    EXPECT_EQ(js->ReadInt64(QStringLiteral("big")), 9999999999LL);
    EXPECT_TRUE(js->ReadBoolean(QStringLiteral("b")));
    // The string "true" is not the boolean true, and a boolean asked for as a string gives 1, not
    // true.
    EXPECT_FALSE(js->ReadBoolean(QStringLiteral("t")));
    EXPECT_EQ(js->ReadString(QStringLiteral("b")), QStringLiteral("1"));
    EXPECT_EQ(js->ReadString(QStringLiteral("o")), QString());
    EXPECT_EQ(js->ReadInteger(QStringLiteral("missing"), 5), 5);
    EXPECT_EQ(ErrorOf([&] { (void)js->ReadInteger(QStringLiteral("missing")); }),
              QStringLiteral("Object member missing not found in JSON node"));
    const TJSON& list = js->Value(QStringLiteral("list"));
    EXPECT_EQ(list.ReadInteger(0, -1), 5);
    EXPECT_EQ(list.ReadString(1, QString()), QStringLiteral("x"));
    // With a default, a position past either end of the list gives that default. Item() has none
    // to give and raises instead.
    EXPECT_EQ(list.ReadInteger(2, -1), -1);
    EXPECT_EQ(list.ReadInteger(-1, -1), -1);
    EXPECT_EQ(ErrorOf([&] { (void)list.Item(2); }), QStringLiteral("Index out of bound"));
    EXPECT_EQ(ErrorOf([&] { (void)list.Item(0).Item(0); }),
              QStringLiteral("JSON not object or array"));

    TJSON built;
    // Asking a fresh node for a member by name turns it into an object and adds that member as
    // null, so this lookup changes the tree.
    built.Value(QStringLiteral("x"));
    EXPECT_EQ(built.Text(), QStringLiteral("{\"x\": null}"));
    built.WriteInteger(QStringLiteral("n"), -3);
    built.WriteInt64(QStringLiteral("id"), INT64_MIN);
    built.WriteBoolean(QStringLiteral("ok"), true);
    built.WriteDouble(QStringLiteral("d"), 0.1);
    // X finds the existing x, replaces its value and leaves its spelling and first place alone.
    built.WriteString(QStringLiteral("X"), QStringLiteral("over"));
    EXPECT_EQ(built.Text(), QStringLiteral("{\"x\": \"over\",\"n\": -3,\"id\": "
                                           "-9223372036854775808,\"ok\": true,\"d\": 0.1}"));
    EXPECT_EQ(built.ReadInt64(QStringLiteral("ID")), INT64_MIN);
    EXPECT_EQ(built.Value(QStringLiteral("ok")).AsString(), QStringLiteral("1"));
    const int32_t ints[] = {1, 2, 3};
    // The count limits what is written: two of the three integers. The boolean call below passes
    // none and writes the whole array.
    built.WriteIntegerArray(QStringLiteral("ints"), ints, 2);
    const bool flags[] = {true, false};
    built.WriteBooleanArray(QStringLiteral("flags"), flags);
    // Text() of a member includes its own name in front of the value.
    EXPECT_EQ(built.Value(QStringLiteral("ints")).Text(), QStringLiteral("\"ints\": [1,2]"));
    EXPECT_EQ(built.Value(QStringLiteral("flags")).Text(),
              QStringLiteral("\"flags\": [true,false]"));
    // Setting a member to null keeps its place. The order is x, n, id, ok, d, ints, so ints stays
    // at index 5.
    built.WriteNull(QStringLiteral("ints"));
    EXPECT_EQ(built.Value(QStringLiteral("ints")).Index(), 5);
    EXPECT_TRUE(built.Value(QStringLiteral("ints")).IsNull());
    // Members behind a deleted one move up: ok goes from index 3 to 2.
    built.Delete(QStringLiteral("n"));
    EXPECT_EQ(built.Value(QStringLiteral("ok")).Index(), 2);
    EXPECT_FALSE(built.HasValue(QStringLiteral("n")));

    // A null node may become an object or a list, but one that holds a string refuses both and
    // doesn't drop its value.
    auto text = TJSON::CreateAsString(QStringLiteral("s"));
    EXPECT_EQ(ErrorOf([&] { text->Value(QStringLiteral("x")); }),
              QStringLiteral("JSON not object"));
    EXPECT_EQ(ErrorOf([&] { text->Add(); }), QStringLiteral("JSON Object not list type"));
    EXPECT_EQ(JSONKind(nullptr), vkNull);
}

TEST(JSONTest, ChildrenMoveCopyRenameAndDuplicates)
{
    TJSON root;
    auto a = TJSON::CreateAsInteger(1);
    a->SetName(QStringLiteral("a"));
    // Adding a named child makes the still null root an object. The call takes over the child's
    // pointer and returns a reference to the child in the tree.
    TJSON& added = root.Add(std::move(a));
    EXPECT_EQ(root.Kind(), vkObject);
    EXPECT_EQ(ErrorOf([&] { root.Add(TJSON::Create()); }), QString());
    root.Value(QStringLiteral("b")).Add(TJSON::Create());
    // Two equal nodes are made because the refused Add below is handed the first one by move,
    // after which its pointer can't be counted on.
    auto dup = TJSON::Create();
    dup->SetName(QStringLiteral("A"));
    auto dupCopy = TJSON::Create();
    dupCopy->SetName(QStringLiteral("A"));
    EXPECT_EQ(ErrorOf([&] { root.Add(std::move(dup)); }),
              QStringLiteral("JSON Object duplicate name"));
    // With true, a child whose name is taken replaces the old one: the member a held 1 and reads
    // as null afterwards.
    root.Add(std::move(dupCopy), true);
    EXPECT_TRUE(root.Value(QStringLiteral("a")).IsNull());
    (void)added;

    // A rename is checked against the siblings just as an insertion is. After one that succeeds,
    // lookups find the new name and no longer the old.
    EXPECT_EQ(ErrorOf([&] { root.Value(QStringLiteral("b")).SetName(QStringLiteral("a")); }),
              QStringLiteral("JSON error duplicate name"));
    root.Value(QStringLiteral("b")).SetName(QStringLiteral("c"));
    EXPECT_TRUE(root.HasValue(QStringLiteral("C")));
    EXPECT_FALSE(root.HasValue(QStringLiteral("b")));

    auto users = Parse(R"([{"id": 1}, {"id": 2}])");
    TJSON body;
    // True moves the children and leaves the source an empty list, still of kind array. The call
    // with false further down copies, and its source keeps both items.
    body.WriteObject(QStringLiteral("users"), *users, true);
    EXPECT_EQ(users->Count(), 0);
    EXPECT_EQ(users->Kind(), vkArray);
    EXPECT_EQ(body.Text(), QStringLiteral("{\"users\": [{\"id\": 1},{\"id\": 2}]}"));
    // Compares addresses, not contents: the moved item must name the list in the new tree as its
    // parent.
    EXPECT_EQ(&body.Value(QStringLiteral("users")).Item(1).Parent()->Item(0),
              &body.Value(QStringLiteral("users")).Item(0));
    TJSON copy;
    copy.WriteObject(QStringLiteral("u"), body.Value(QStringLiteral("users")), false);
    EXPECT_EQ(copy.Text(), QStringLiteral("{\"u\": [{\"id\": 1},{\"id\": 2}]}"));
    EXPECT_EQ(body.Value(QStringLiteral("users")).Count(), 2);
    // Moving a node into itself would make it its own descendant, so the call is refused.
    EXPECT_EQ(ErrorOf([&] { copy.WriteObject(QStringLiteral("self"), copy, true); }),
              QStringLiteral("JSON Object has already a parent"));
}

// A tree built in its root's arena writes as one built node by node; its nodes leave it only
// as copies, since the arena goes with the root (ASan sees a node left behind).
TEST(JSONTest, ArenaTreeWritesAsAnyTreeAndItsNodesLeaveAsCopies)
{
    // Covers both sides of 1024 in either sign's neighbourhood of small values and both ends of
    // the 64-bit range.
    const int64_t numbers[] = {0, 7, 1023, 1024, -1, -1024, 1733900000, INT64_MAX, INT64_MIN};
    auto tree = TJSON::CreateTree(vkObject);
    TJSON plain;
    QString expected = QStringLiteral("{\"email\": \"a@b\",\"list\": [");
    // The same steps build a tree with an arena and a plain one, and both are held against one
    // expected text.
    for (TJSON* root : {tree.get(), &plain}) {
        // A member added the ordinary way sits beside the arena's.
        root->WriteString(QStringLiteral("email"), QStringLiteral("a@b"));
        TJSON& list = root->AddNew(vkArray, QStringLiteral("list"));
        for (const int64_t n : numbers) {
            TJSON& record = list.AddNew(vkObject);
            record.AddNew(vkNull, QStringLiteral("n")).SetAsInt64(n);
            record.AddNew(vkString, QStringLiteral("s")).SetAsString(QStringLiteral("t\"x"));
            record.AddNew(vkNull, QStringLiteral("f")).SetAsDouble(0.5);
            record.AddNew(vkNull, QStringLiteral("b")).SetAsBoolean(true);
            record.AddNew(vkNull, QStringLiteral("none"));
            // A node from the heap inside the tree still gives its children the arena's.
            auto array = TJSON::CreateAs(vkArray);
            array->SetName(QStringLiteral("inner"));
            TJSON& inner = record.Add(std::move(array));
            for (int i = 0; i < 9; ++i)
                inner.AddNew(vkInteger).SetAsInt64(i);
        }
    }
    for (const int64_t n : numbers)
        expected += QStringLiteral("{\"n\": %1,\"s\": \"t\\\"x\",\"f\": 0.5,\"b\": true,"
                                   "\"none\": null,\"inner\": [0,1,2,3,4,5,6,7,8]},")
                        .arg(n);
    // Each record was appended with a comma behind it; the last comma goes before the list is
    // closed.
    expected.chop(1);
    expected += QStringLiteral("]}");
    EXPECT_EQ(tree->Text(), expected);
    EXPECT_EQ(plain.Text(), expected);

    TJSON& list = tree->Value(QStringLiteral("list"));
    // The check for a taken name ignores case in AddNew too, so LIST collides with list.
    EXPECT_EQ(ErrorOf([&] { tree->AddNew(vkNull, QStringLiteral("LIST")); }),
              QStringLiteral("JSON Object duplicate name"));
    EXPECT_EQ(ErrorOf([&] { list.Item(0).Value(QStringLiteral("s")).AddNew(vkNull); }),
              QStringLiteral("JSON Object not list type"));
    // Drops the record for 0. The record for 7 takes its place, and its Index() must follow.
    list.Delete(0);
    EXPECT_EQ(list.Item(0).ReadInt64(QStringLiteral("n")), 7);
    EXPECT_EQ(list.Item(0).Index(), 0);

    TJSON kept;
    kept.WriteObject(QStringLiteral("list"), list, true);
    EXPECT_EQ(list.Count(), 0);
    auto moved = TJSON::Create();
    // The list was emptied by the move before this one, so the tree arrives here with an empty
    // list.
    moved->WriteObject(QStringLiteral("all"), *tree, true);
    // The arena goes before the results are read; a node still pointing into it would then be read
    // after it was freed.
    tree.reset();
    // Nine numbers less the deleted one leave eight records, so item 7 is the last and holds
    // INT64_MIN.
    EXPECT_EQ(kept.Value(QStringLiteral("list")).Count(), static_cast<int>(std::size(numbers)) - 1);
    EXPECT_EQ(kept.Value(QStringLiteral("list")).Item(7).ReadInt64(QStringLiteral("n")), INT64_MIN);
    EXPECT_EQ(moved->Text(), QStringLiteral("{\"all\": {\"email\": \"a@b\",\"list\": []}}"));
}

// An integer read from a reply goes back with exactly the text it came with, whether the node
// keeps that text or holds the number and makes its text when asked; reads agree either way.
TEST(JSONTest, IntegersKeepTheirTextWhateverTheyHold)
{
    struct TCase
    {
        const char* Text;
        int64_t Int64;
        int32_t Integer;
        double Double;
    };
    // Outside 32 bits the Integer column is 0 while Int64 still has the value: 2147483648 is the
    // first such case, one above INT32_MAX.
    const TCase cases[] = {
        {"0", 0, 0, 0},
        {"-0", 0, 0, 0},
        {"+5", 5, 5, 5},
        {"007", 7, 7, 7},
        {"-12", -12, -12, -12},
        {"1024", 1024, 1024, 1024},
        {"2147483647", INT32_MAX, INT32_MAX, 2147483647.0},
        {"2147483648", 2147483648LL, 0, 2147483648.0},
        {"-2147483648", INT32_MIN, INT32_MIN, -2147483648.0},
        {"9223372036854775807", INT64_MAX, 0, 9223372036854775807.0},
        {"-9223372036854775808", INT64_MIN, 0, -9223372036854775808.0},
        // Beyond 64 bits: the text stays, the integer reads give 0, the double the value.
        {"9223372036854775808", 0, 0, 9223372036854775808.0},
        {"-9223372036854775809", 0, 0, -9223372036854775809.0},
        {"12345678901234567890", 0, 0, 12345678901234567890.0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // The number stands once as a member and once as a list element, in exactly the spacing
        // the compact writer uses, so input and output can be compared byte for byte.
        const QByteArray body = QByteArray("{\"n\": ") + c.Text + ",\"list\": [" + c.Text + "]}";
        TJSON js;
        js.LoadFromUtf8(body);
        EXPECT_EQ(js.ToUtf8(), body);
        const TJSON& n = js.Value(QStringLiteral("n"));
        EXPECT_EQ(n.Kind(), vkInteger);
        EXPECT_EQ(n.AsInt64(), c.Int64);
        EXPECT_EQ(n.AsInteger(), c.Integer);
        EXPECT_EQ(n.AsDouble(), c.Double);
        // The boolean follows the 32-bit read: 2147483648 isn't zero, yet it reads as false
        // because AsInteger gives 0.
        EXPECT_EQ(n.AsBoolean(), c.Integer != 0);
        EXPECT_EQ(n.AsString(), Q(c.Text));
        EXPECT_EQ(js.ToUtf8(), body); // asking for the text changed nothing
        EXPECT_EQ(Parse(c.Text)->Text(), Q(c.Text));

        // Copies and moves take the value as it is held.
        TJSON copy;
        copy.Assign(js, false);
        EXPECT_EQ(copy.ToUtf8(), body);
        TJSON moved;
        // Comes last in the loop, since the move empties the list inside js.
        moved.WriteObject(QStringLiteral("m"), js.Value(QStringLiteral("list")), true);
        EXPECT_EQ(moved.Value(QStringLiteral("m")).ReadInt64(0, -1), c.Int64);
        EXPECT_EQ(moved.Value(QStringLiteral("m")).ReadString(0, QString()), Q(c.Text));
    }

    // A node set to an integer and then to something else holds only the later value.
    TJSON node;
    node.SetAsInt64(1733900000);
    EXPECT_EQ(node.AsString(), QStringLiteral("1733900000"));
    // The previous number was already asked for as text; a leftover of that text would show up in
    // the next check.
    node.SetAsInt64(-7);
    EXPECT_EQ(node.AsString(), QStringLiteral("-7"));
    node.SetAsString(QStringLiteral("x"));
    EXPECT_EQ(node.AsInt64(), 0);
    EXPECT_EQ(node.Text(), QStringLiteral("\"x\""));
    node.SetAsInt64(INT64_MIN);
    node.SetAsDouble(2.5);
    EXPECT_EQ(node.Text(), QStringLiteral("2.5"));
    node.SetAsInt64(3);
    node.SetAsBoolean(false);
    EXPECT_EQ(node.Text(), QStringLiteral("false"));
    node.SetAsInt64(4);
    node.SetIsNull(true);
    EXPECT_EQ(node.Text(), QStringLiteral("null"));
    // Null reads as 0, with nothing left of the 4 set before it.
    EXPECT_EQ(node.AsInt64(), 0);
}

// A parsed tree's nodes live in memory its top node owns: they stay usable while it lives,
// grow by new members, and leave it only as copies (ASan sees anything left behind or freed
// twice).
TEST(JSONTest, ParsedTreesOwnTheirMemory)
{
    auto reply = TJSON::CreateFromString(
        QStringLiteral(R"({"projects": [{"id": 5, "activities": [{"id": 1}, {"id": 2}]}],
                           "empty": [], "time": 1733900000})"));
    TJSON& projects = reply->Value(QStringLiteral("projects"));
    // A member added after parsing joins those the parser made; both kinds must survive the move
    // out of the tree below.
    projects.Item(0).WriteString(QStringLiteral("name"), QStringLiteral("added"));
    reply->Value(QStringLiteral("empty")).AddNew(vkInteger).SetAsInt64(9);
    for (int i = 0; i < 100; ++i) // past the room the parse gave the list
        projects.AddNew(vkObject).AddNew(vkNull, QStringLiteral("n")).SetAsInt64(i);
    TJSON kept;
    kept.WriteObject(QStringLiteral("p"), projects.Item(0), true);
    // Frees the parsed tree before the moved record is read.
    reply.reset();
    EXPECT_EQ(kept.Text(), QStringLiteral("{\"p\": {\"id\": 5,\"activities\": [{\"id\": 1},"
                                          "{\"id\": 2}],\"name\": \"added\"}}"));

    // Parsed again in place, and parsed into a member of a tree built in an arena.
    auto request = TJSON::CreateTree(vkObject);
    TJSON& member = request->AddNew(vkNull, QStringLiteral("reply"));
    member.SetText(QStringLiteral("[[1], {\"a\": [2]}]"));
    // The second text replaces the list from the first completely, while the member keeps its name
    // and its place in the tree.
    member.SetText(QStringLiteral("{\"b\": [3, [4]]}"));
    EXPECT_EQ(request->Text(), QStringLiteral("{\"reply\": {\"b\": [3,[4]]}}"));
    request.reset();

    // A whole value followed by bytes that are not UTF-8, and a top object with a name twice:
    // the one is refused and cleared, the other keeps its members (the index is refused).
    TJSON js;
    // Words after a complete value are ignored, but the bytes must still be valid UTF-8, so the
    // trailing FF refuses the whole input.
    EXPECT_EQ(ErrorOf([&] { js.LoadFromUtf8("[[1], [2]] \xFF"); }), QStringLiteral("Parse failed"));
    EXPECT_TRUE(js.IsNull());
    EXPECT_EQ(ErrorOf([&] { js.SetText(QStringLiteral("{\"a\": [1], \"A\": [2]}")); }),
              QStringLiteral("CreateListIndex failed"));
    EXPECT_EQ(js.Count(), 2);
    EXPECT_EQ(js.Item(1).ReadInteger(0, -1), 2);
}

TEST(JSONTest, FloatsRoundTripThroughTheirText)
{
    const double values[] = {0.0, 0.1, -2.5, 1e-5, 123456789012345.0, 1.5e20, -1e300, 1e-300};
    // The comparisons are exact, without a tolerance, so the written text must carry enough digits
    // to give back the same double.
    for (const double v : values) {
        SCOPED_TRACE(v);
        TJSON js;
        js.SetAsDouble(v);
        EXPECT_EQ(js.Kind(), vkFloat);
        EXPECT_EQ(js.AsDouble(), v);
        EXPECT_EQ(TJSON::CreateFromString(js.Text())->AsDouble(), v);
    }
    TJSON nan;
    nan.SetAsDouble(std::numeric_limits<double>::quiet_NaN());
    // JSON has no spelling for NaN, so it is written as 0.
    EXPECT_EQ(nan.Text(), QStringLiteral("0"));
    // A string counts as a number only if the whole of it is one with a decimal point: a comma or
    // a trailing letter gives 0, a leading plus is accepted.
    EXPECT_EQ(Parse("\"1,5\"")->AsDouble(), 0.0);
    EXPECT_EQ(Parse("\"1.5x\"")->AsDouble(), 0.0);
    EXPECT_EQ(Parse("\"+2.5\"")->AsDouble(), 2.5);
}

// Names and numbers must not follow the process locale: a Turkish dotless i or a decimal
// comma would break the peer's members.
TEST(JSONTest, LocaleDoesNotChangeNamesOrNumbers)
{
    const char* saved = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string the pointer refers
    // to.
    const std::string restore = saved ? saved : "C";
    for (const char* locale : {"tr_TR.UTF-8", "de_DE.UTF-8"}) {
        // Where the system lacks a locale, setlocale returns null and leaves the current one in
        // force.
        std::setlocale(LC_ALL, locale);
        auto js = Parse(R"({"id": 7, "f": 2.5})");
        EXPECT_EQ(js->ReadInteger(QStringLiteral("ID")), 7);
        EXPECT_EQ(js->ReadDouble(QStringLiteral("F")), 2.5);
        TJSON out;
        out.WriteDouble(QStringLiteral("d"), 1234.5);
        EXPECT_EQ(out.Text(), QStringLiteral("{\"d\": 1234.5}"));
    }
    // The checks in the loop are EXPECT ones, so a failed check doesn't return before the locale
    // is restored.
    std::setlocale(LC_ALL, restore.c_str());
}

TEST(JSONTest, FilesAndStreams)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    TJSON missing;
    missing.SetAsInteger(3);
    // A file that doesn't exist raises nothing and leaves the node's value alone.
    missing.LoadFromFile(path);
    EXPECT_EQ(missing.AsInteger(), 3);
    auto js = Parse(R"({"name": "Zoë", "n": [1]})");
    js->SaveToFile(path, true);
    auto back = TJSON::CreateFromFile(path);
    EXPECT_EQ(back->Text(), js->Text());
    QBuffer buffer;
    buffer.setData("  {\"k\": 1}");
    buffer.open(QIODevice::ReadOnly);
    // Position 4 is the letter k, inside the object. The read still finds the whole object, so
    // loading starts from the beginning of the stream, not from its position.
    buffer.seek(4);
    EXPECT_EQ(TJSON::CreateFromStream(&buffer)->ReadInteger(QStringLiteral("k")), 1);
}
