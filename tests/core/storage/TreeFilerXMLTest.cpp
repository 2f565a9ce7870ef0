/*
 * Exercises the XML form of a node tree from the bottom up: the percent escape of names, the pull
 * reader, the element tree, and then saving and loading through bytes, files, streams and string
 * lists. Tree tests mostly build a tree in memory, save it, load the result into a second tree and
 * compare the two as text through Dump. Reader tests work on hand-written documents, through Parse
 * for the finished elements or Trace for the raw events. The encoding of a tree save follows the
 * global TreeFilerUTF8Mode, so a test with fixed expected bytes sets it through TUTF8Mode before
 * it saves.
 */
#include "core/storage/TreeFilerXML.h"
#include "PipeSource.h"
#include "TestSupport.h"
#include "core/storage/TreeFiler.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// A readable picture of a tree: names, comments, slots (unset ones as "-") and children;
// attribute lines only when asked (the XML reader adds them), comments unless told not to
// (the binary form does not carry them).
QString Dump(const TTreeFilerNode& node, int level = 0, bool attributes = false,
             bool comments = true)
{
    QString out =
        QString(level * 2, QLatin1Char(' ')) + QLatin1Char('[') + node.Name() + QLatin1Char(']');
    if (comments && !node.Comment().isEmpty())
        out += QStringLiteral(" #") + node.Comment();
    if (attributes)
        for (const QString& line : node.Attributes())
            out += QStringLiteral(" @") + line;
    // Asking ItemExists first keeps an unset slot apart from one that is set to an empty string.
    // The items "1", unset, "" print as " <1> - <>", so a load that mixes up the two kinds changes
    // the text.
    for (int i = 0; i < node.ValueCount(); ++i)
        out += node.ItemExists(i) ? QStringLiteral(" <%1>").arg(node.StoredItem(i))
                                  : QStringLiteral(" -");
    out += QLatin1Char('\n');
    // Children go out in index order, each level indented by two more blanks, so a lost, moved or
    // wrongly nested child changes the picture even when several children share one name.
    for (int i = 0; i < node.NodeCount(); ++i)
        out += Dump(*node.GetNodeByIndex(i), level + 1, attributes, comments);
    return out;
}

// Uses whatever TreeFilerUTF8Mode is set at the moment of the call. A failed save is reported but
// does not stop the test, and the caller then compares whatever bytes there are.
QByteArray Save(const TTreeFilerNode& node)
{
    QByteArray bytes;
    EXPECT_TRUE(node.SaveToXMLBytes(bytes));
    return bytes;
}

// Parses with the element reader into a TXMLNode.
struct TParsed
{
    TXMLNode root;
    // Set by the load: true when the text came as UTF-8 or was turned into it, false for the
    // eight-bit declaration.
    bool utf8 = false;
    bool ok = false;
    QString error;
};
// The result is on the heap so that the root keeps its address when it is handed to the caller; a
// child's Parent() is compared with that address. Pass false for input that is meant to fail, and
// check ok and error yourself.
std::unique_ptr<TParsed> Parse(const QByteArray& bytes, bool expectLoaded = true)
{
    auto parsed = std::make_unique<TParsed>();
    parsed->ok = parsed->root.LoadFromBytes(bytes, parsed->utf8, &parsed->error);
    if (expectLoaded) {
        EXPECT_TRUE(parsed->ok) << parsed->error.toStdString();
    }
    return parsed;
}

// Sets the global mode for one scope and puts the former value back in the destructor, which also
// runs when a failed ASSERT leaves the test early. Without that, one failing test would change the
// encoding for the tests after it.
class TUTF8Mode
{
public:
    explicit TUTF8Mode(bool on) : fOld(TreeFilerUTF8Mode) { TreeFilerUTF8Mode = on; }
    ~TUTF8Mode() { TreeFilerUTF8Mode = fOld; }

private:
    bool fOld;
};

} // namespace

// --- The %-escape of names and comments ---

TEST(TreeFilerXMLEscape, PercentEscapeIsAsciiAndReversible)
{
    struct TCase
    {
        QString text;
        QByteArray escaped;
    };
    // A character up to FF that needs escaping becomes "%" and two hex digits, a higher one "%u"
    // and four. The escape works on UTF-16 units, so U+1F600 gives two of them, D83D and DE00. A
    // "%" is doubled, which is why the plain text "%u0041" is written "%%u0041" and does not come
    // back as "A".
    const TCase cases[] = {
        {"Project[0]", "Project[0]"},
        {"a&b", "a%26b"},
        {"50%", "50%%"},
        {"(a+b)/c-d*e,f.g h", "(a+b)/c-d*e,f.g h"},
        {QString(QChar(0xFF)), "%FF"},
        {"x\ry", "x%0Dy"},
        {QStringLiteral("\u00e9t\u00e9"), "%E9t%E9"},
        {QStringLiteral("\u20ac 5"), "%u20AC 5"},
        {QStringLiteral("\U0001F600"), "%uD83D%uDE00"},
        {"%u0041", "%%u0041"},
        {"<\"=>", "%3C%22%3D%3E"},
    };
    for (const TCase& c : cases) {
        // Both directions are checked against the same pair, so the escaped form is fixed byte for
        // byte and is also shown to lose nothing.
        EXPECT_EQ(XMLPercentEscape(c.text), c.escaped) << c.text.toStdString();
        EXPECT_EQ(XMLPercentUnescape(QString::fromLatin1(c.escaped)), c.text)
            << c.escaped.toStdString();
    }
    // A "%" that starts no escape stays as it is.
    EXPECT_EQ(XMLPercentUnescape(u"100%"), "100%");
    // "zz" are no hex digits and "%4" has one digit too few, so neither is an escape and both pass
    // through.
    EXPECT_EQ(XMLPercentUnescape(u"%zz%4"), "%zz%4");
    // The long form needs four digits; with two it is plain text.
    EXPECT_EQ(XMLPercentUnescape(u"%u12"), QStringLiteral("%u12"));
    // Escapes are also read for characters the writer would leave plain: "%41" gives "A" and
    // "%u0042" gives "B".
    EXPECT_EQ(XMLPercentUnescape(u"%41%u0042%%"), "AB%");
}

// --- The element reader ---

TEST(TreeFilerXMLReader, ElementTextKeepsLineBreaksBlankLinesAndIndentation)
{
    struct TCase
    {
        QByteArray element;
        QByteArray value;
    };
    // A line break in the value comes from "<br/>", while a raw line break in the document is
    // layout: "li\r\nne" reads as "line", and blanks around the text go with it. Blanks beside a
    // "<br/>" belong to the value and stay. With xml:space="preserve" blanks at the ends stay too,
    // but the layout after " x" is still dropped. A comment inside the text splits it into two
    // lines. Entities are decoded once, so "&amp;lt;" ends as "&lt;", and unknown or unfinished
    // ones stay as written.
    const TCase cases[] = {
        {"<a>x<br/>y</a>", "x\r\ny"},
        {"<a>x<br/><br/>y</a>", "x\r\n\r\ny"},
        {"<a>x<br/>    y<br/>  z</a>", "x\r\n    y\r\n  z"},
        {"<a>x   <br/>y</a>", "x   \r\ny"},
        {"<a><br/>x</a>", "\r\nx"},
        {"<a>x<br/></a>", "x\r\n"},
        {"<a><br/></a>", "\r\n"},
        {"<a>\r\n   x  \r\n</a>", "x"},
        {"<a xml:space=\"preserve\">  x  </a>", "  x  "},
        {"<a xml:space=\"preserve\"> x\r\n  <b/>\r\n</a>", " x"},
        {"<a>x<br/>\r\n  <b/>\r\n</a>", "x\r\n"},
        {"<a>1 &lt; 2 &amp; &quot;x&quot; &gt; 0</a>", "1 < 2 & \"x\" > 0"},
        {"<a>&amp;lt;<br/>x</a>", "&lt;\r\nx"},
        {"<a>&unknown; &amp</a>", "&unknown; &amp"},
        {"<a>x<!-- note -->y</a>", "x\r\ny"},
        {"<a>li\r\nne</a>", "line"},
        {"<a><![CDATA[<b>&amp;</b>]]></a>", "<b>&amp;</b>"},
        {"<a>\x01x</a>", "\x01x"},
    };
    for (const TCase& c : cases) {
        auto parsed = Parse(kDecl + c.element);
        EXPECT_EQ(parsed->root.Value(), c.value) << c.element.toStdString();
        EXPECT_TRUE(parsed->utf8);
    }
}

TEST(TreeFilerXMLReader, TagsAttributesAndOtherTokens)
{
    // Everything before the root is passed over, and the ">" inside the comment must not end it
    // early. The root's attributes are parted by blanks, a line break and a tab, and come quoted,
    // unquoted and without a value.
    const QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n"
                           "<!DOCTYPE root>\r\n<?app something?>\r\n<!-- a > b -->\r\n"
                           "<root  one=\"a b\"\r\n\ttwo=\"&lt;&amp;&quot;\" three=x bare>\r\n"
                           "  <child Name=\"c\"/>\r\n  <child/>\r\n  <other >t</other >\r\n"
                           "</root>\r\n<!-- after -->\r\n";
    auto parsed = Parse(doc);
    const TXMLNode& root = parsed->root;
    EXPECT_FALSE(parsed->utf8);
    EXPECT_EQ(root.Name(), "root");
    // An attribute is kept as one "name=value" line with its entities decoded; one without a value
    // is the bare name, with no "=".
    EXPECT_EQ(root.Attributes(), (QList<QByteArray>{"one=a b", "two=<&\"", "three=x", "bare"}));
    // Attribute names are found whatever their case. One that has no value gives an empty text.
    EXPECT_EQ(root.AttributeValue("ONE"), "a b");
    EXPECT_EQ(root.AttributeValue("bare"), "");
    ASSERT_EQ(root.Count(), 3);
    EXPECT_EQ(root.Nodes(0)->AttributeValue("name"), "c");
    // The blank before ">" in "<other >" and "</other >" is not part of the name, otherwise this
    // lookup would find nothing.
    EXPECT_EQ(root.NodeByName("other")->Value(), "t");
    EXPECT_EQ(root.Nodes(1)->Parent(), &root);
    // With three children the valid indexes are 0 to 2; the next one throws instead of giving a
    // null pointer that a caller might use.
    EXPECT_THROW(root.Nodes(3), EListError);
}

TEST(TreeFilerXMLReader, DamagedDocumentsFailWithTheLine)
{
    struct TCase
    {
        QByteArray doc;
        const char* reason;
    };
    // Each reason is a fragment of the expected message, so wording around it may change. The
    // cases cover what can go wrong before, inside and after the root, and input that ends in the
    // middle of a token.
    const TCase cases[] = {
        {"", "No root element"},
        {kDecl, "No root element"},
        {kDecl + "<a>x</a>\r\ntail", "Text after the root element"},
        {kDecl + "junk<a/>", "Text before the root element"},
        {kDecl + "<a/><b/>", "Element after the root element"},
        {kDecl + "<a></a></a>", "without an open element"},
        {kDecl + "<a><b></a></b>", "does not close"},
        {kDecl + "<a>\r\n<b>", "Unexpected end of data"},
        {kDecl + "<a>\r\n  <b", "Unclosed tag"},
        {kDecl + "<a><!-- x", "Unterminated comment"},
        {kDecl + "<a><![CDATA[x", "Unterminated CDATA"},
        {kDecl + "<a>< b/></a>", "Element without a name"},
        {kDecl + "<br/>", "Line break outside"},
    };
    for (const TCase& c : cases) {
        const auto parsed = Parse(c.doc, false);
        EXPECT_FALSE(parsed->ok) << "loaded: " << c.doc.toStdString();
        EXPECT_TRUE(parsed->error.contains(QLatin1String(c.reason))) << parsed->error.toStdString();
        // The position is required for every failure, even for an empty document.
        EXPECT_TRUE(parsed->error.contains(QLatin1String(" on line ")))
            << parsed->error.toStdString();
    }
    EXPECT_EQ(Parse(kDecl + "<a>\r\n\r\n  <b>\r\n</a>", false)->error,
              "End tag </a> does not close <b> on line 5");
}

// Everything a reader reports, in one text: elements, attributes, texts, the encoding, and
// the error that stopped it with its line.
QString Trace(TXMLReader& reader)
{
    QString out;
    // Shared by the two ways an element can finish, so that both leave the same text in the trace.
    auto value = [&] {
        out += QLatin1Char('[') + QString::fromLatin1(reader.Value()) + QStringLiteral("]</") +
               QString::fromLatin1(reader.Name()) + QLatin1Char('>');
    };
    // Events reported before an error stay in the text. Two readers must therefore agree on how
    // far they got as well as on the message.
    try {
        for (;;) {
            const TXMLReader::TEvent event = reader.Next();
            if (event == TXMLReader::TEvent::Finished)
                break;
            if (event == TXMLReader::TEvent::End) {
                value();
                continue;
            }
            out += QLatin1Char('<') + QString::fromLatin1(reader.Name());
            for (const TXMLAttribute& a : reader.Attributes())
                out += QLatin1Char(' ') + QString::fromLatin1(a.Name) +
                       (a.HasValue ? QLatin1Char('=') + QString::fromLatin1(a.Value) : QString());
            out += QStringLiteral("> %1 ").arg(reader.Depth());
            // An element can be reported complete with its start, and its value is then printed
            // here; otherwise the value comes with a later End event. For "<a>x</a>" both ways put
            // "[x]</a>" after the start, which is what makes fused and general reads comparable.
            if (reader.Closed())
                value();
        }
    } catch (const EXMLParserError& e) {
        out += QStringLiteral(" ! ") + QString::fromUtf8(e.what());
    }
    return out + (reader.IsUTF8() ? QStringLiteral(" utf8") : QString());
}

// Reading in one step what is a single element line, and reading a source in pieces of any
// size, must report exactly what the general steps report over the whole text.
TEST(TreeFilerXMLReader, FusedAndPiecewiseReadsReportTheSame)
{
    // The nodes are chosen for the different shapes the writer gives them: plain text, a name that
    // has to move into an attribute, blanks at the ends that need xml:space, line breaks, an empty
    // value, several slots and a nested child.
    TTreeFilerNode sample;
    sample.SetName("Root");
    sample.AddUnChecked("Plain")->SetAsString("text");
    sample.AddUnChecked("Item[0]")->SetAsString(" both ends\t");
    sample.AddUnChecked("Lines")->SetAsString("a\r\nb & <c>\r\n\r\n  d");
    sample.AddUnChecked("Empty")->SetAsString("");
    sample.AddUnChecked("Slots")->SetStoredItems({"1", "", "3"}, {true, false, true});
    sample.AddUnChecked("Nested")->AddUnChecked("Deeper")->SetAsString("\u00E9t\u00E9");
    // Several of these are damaged on purpose, such as "<c>t</d>". The error and its line are part
    // of the trace, so a short cut in the reader may not change them either.
    QList<QByteArray> docs = {
        Save(sample),
        "\xEF\xBB\xBF<a>marked</a>",
        kDecl + "<a>x > y</a>",
        kDecl + "<a> x > y <b/>z</a>",
        kDecl + "<a><!-- a > b < c --><b>1</b><![CDATA[p > q]]><?app a>b?></a>",
        kDecl + "<a xml:space=\"preserve\">   lead<b/>  </a>",
        kDecl + "<a><b >t</b ><c>t</d></a>",
        kDecl + "<a>\r\n  <b>one</b>\r\n\r\n  <c>two\r\nlines</c>\r\n</a>",
        kDecl + "<a>\r\n\r\n  <b>\r\n</a>",
        // Element lines below the root, where they are read before they are tokens.
        kDecl + "<r>\r\n  <a>x</a>\r\n  <b>1 &amp; 2</b><c >t</c><d>  pad  </d><e></e><f/>"
                "<g>x<br/>y</g><h>li\r\nne</h><i>x<!-- n --></i><j>x</j ></r>",
        kDecl + "<r><a/b>x</a/b><averyveryverylongname>v</averyveryverylongname><A>x</A></r>",
        kDecl + "<r>\r\n  <a>x</a>\r\n  <b>y</c>\r\n</r>",
        kDecl + "<r><a>x</a></r><b>after</b>",
        kDecl + "<r><>x</></r>",
        kDecl + "<r xml:space=\"preserve\"> <a>x</a> <b> y </b>\r\n</r>",
    };
    // These fragments repeat the value rules and the cut-off endings of the tests above, now to
    // compare ways of reading rather than to check one result.
    for (const char* element :
         {"<a>x<br/>y</a>", "<a>x<br/>    y<br/>  z</a>", "<a>x   <br/>y</a>",
          "<a>\r\n   x  \r\n</a>", "<a xml:space=\"preserve\"> x\r\n  <b/>\r\n</a>",
          "<a>1 &lt; 2 &amp; &quot;x&quot; &gt; 0</a>", "<a>&amp;lt;<br/>x</a>",
          "<a>x<!-- note -->y</a>", "<a>li\r\nne</a>", "<a><![CDATA[<b>&amp;</b>]]></a>", "<a></a>",
          "<a>  </a>", "<a>x</a>\r\ntail", "<a/><b/>", "<a>\r\n  <b", "<a><!-- x", "<a>< b/></a>"})
        docs.append(kDecl + element);
    for (const QByteArray& doc : docs) {
        // With the last argument false each element is taken apart token by token; this trace is
        // the reference for the others.
        TXMLReader general(doc, false, false);
        const QString expected = Trace(general);
        TXMLReader fused(doc, false, true);
        EXPECT_EQ(Trace(fused), expected) << doc.toStdString();
        // Pieces of one byte put a boundary between any two bytes, so tags, entities and line
        // breaks are all split somewhere. The larger sizes move the boundaries and let short
        // element lines arrive whole, where the one-step read can work.
        for (const qint64 step : {1, 2, 3, 7, 64}) {
            for (const bool fuse : {false, true}) {
                hvtest::TPipeSource source(doc, step);
                TXMLReader piecewise(source, false, fuse);
                EXPECT_EQ(Trace(piecewise), expected)
                    << doc.toStdString() << " in pieces of " << step << (fuse ? ", fused" : "");
            }
        }
    }
}

TEST(TreeFilerXMLReader, NestingIsLimitedWithoutExhaustingTheStack)
{
    // Gives that many elements inside each other, the root counting as the first.
    auto nested = [](int depth) {
        QByteArray doc = kDecl;
        for (int i = 0; i < depth; ++i)
            doc += "<n>";
        for (int i = 0; i < depth; ++i)
            doc += "</n>";
        return doc;
    };
    // The limit itself is still accepted and one more is refused, so the check cannot drift by one
    // unnoticed.
    EXPECT_TRUE(Parse(nested(XMLMaxDepth))->ok);
    EXPECT_FALSE(Parse(nested(XMLMaxDepth + 1), false)->ok);
    // Far beyond the limit the load must come back with a failure; recursion that followed the
    // input this deep could run out of stack.
    EXPECT_FALSE(Parse(nested(100000), false)->ok);
}

TEST(TreeFilerXMLReader, ByteOrderMarks)
{
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
                                        "<a>\u00e9\u20ac</a>\r\n");
    // The mark FF FE stands for little-endian UTF-16, so the low byte of each unit goes first: the
    // euro sign, 20AC, is appended as AC 20.
    for (QChar c : text) {
        utf16 += static_cast<char>(c.unicode() & 0xFF);
        utf16 += static_cast<char>(c.unicode() >> 8);
    }
    auto parsed = Parse(utf16);
    // The text is converted while it is read. Values come out as UTF-8 and the flag says so,
    // although the declaration names UTF-16.
    EXPECT_TRUE(parsed->utf8);
    EXPECT_EQ(QString::fromUtf8(parsed->root.Value()), QStringLiteral("\u00e9\u20ac"));

    // There is no declaration here, so the mark EF BB BF alone has to select UTF-8.
    parsed = Parse("\xEF\xBB\xBF<a>\xC3\xA9</a>");
    EXPECT_TRUE(parsed->utf8);
    EXPECT_EQ(parsed->root.Value(), "\xC3\xA9");

    // Files are read in pieces; both marks still decide the encoding there.
    QTemporaryDir dir;
    for (const QByteArray& bytes : {utf16, QByteArray("\xEF\xBB\xBF<a>\xC3\xA9\xE2\x82\xAC</a>")}) {
        const QString fileName = dir.filePath("marked.xml");
        QFile file(fileName);
        // Both rounds use the same file name; truncating keeps bytes of the first, longer document
        // out of the second.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing writes out what QFile still buffers; a load before this could see a shorter
        // file.
        file.close();
        TTreeFilerNode tree;
        QString error;
        ASSERT_TRUE(tree.LoadFromXML(fileName, false, &error)) << error.toStdString();
        EXPECT_EQ(tree.Name(), "a");
        EXPECT_EQ(tree.AsString(), QStringLiteral("\u00e9\u20ac"));
    }
}

TEST(TreeFilerXMLNode, SavedElementTreeReadsBackTheSame)
{
    TXMLNode root;
    root.SetName("root");
    // Attributes are held unescaped as "name=value" lines; the escaping happens in the save.
    root.Attributes() = {"a=1 2", "b=<&>"};
    TXMLNode* child = root.Add();
    child->SetName("c");
    // The two blanks follow a line break and are not at an end of the value, so they survive a
    // save without any xml:space attribute.
    child->SetValue("x\r\n  y & z");
    root.Add()->SetName("empty");
    QByteArray bytes;
    ASSERT_TRUE(root.SaveToBytes(bytes, true));
    EXPECT_EQ(bytes, kDecl + "<root a=\"1 2\" b=\"&lt;&amp;&gt;\">\r\n"
                             "  <c>x<br/>  y &amp; z</c>\r\n  <empty/>\r\n</root>\r\n");
    // Saving the parsed tree must give the same bytes again, which compares names, attributes,
    // values and order in one step.
    auto parsed = Parse(bytes);
    QByteArray saved;
    ASSERT_TRUE(parsed->root.SaveToBytes(saved, true));
    EXPECT_EQ(saved, bytes);

    QStringList lines;
    ASSERT_TRUE(root.SaveToStrings(lines, true));
    // The list form has two strings: the declaration, and the whole rest as one string with its
    // line breaks inside.
    ASSERT_EQ(lines.size(), 2);
    TXMLNode again;
    bool utf8 = false;
    ASSERT_TRUE(again.LoadFromStrings(lines, utf8));
    EXPECT_TRUE(utf8);
    ASSERT_TRUE(again.SaveToBytes(saved, true));
    EXPECT_EQ(saved, bytes);

    root.Delete(0);
    EXPECT_EQ(root.Count(), 1);
    // Clearing also drops the element's own name, not just the remaining child.
    root.Clear();
    EXPECT_TRUE(root.Name().isEmpty());
    EXPECT_EQ(root.Count(), 0);
}

// --- Writing a tree ---

TEST(TreeFilerXMLWrite, GoldenBytes)
{
    TUTF8Mode mode(true);
    {
        // The root has no name, so it is written as plain NODE without a Name attribute.
        TTreeFilerNode root;
        root.AddUnChecked("Width")->SetAsString("1024");
        root.AddUnChecked("Debug")->SetAsString("False");
        EXPECT_EQ(Save(root), kDecl + "<NODE>\r\n  <Width>1024</Width>\r\n"
                                      "  <Debug>False</Debug>\r\n</NODE>\r\n");
    }
    {
        TTreeFilerNode root;
        root.SetName("Settings");
        TTreeFilerNode* key = root.AddUnChecked("Key");
        // Filling slots 0 and 2 leaves slot 1 unset. In the output the unset slot is "<VALUE/>"
        // and the set but empty one carries EmptyLine="1"; without that mark a load could not tell
        // them apart.
        key->SetAsStringItem(0, "a");
        key->SetAsStringItem(2, "");
        // "Project[0]" cannot be an element name, so the element is NODE and the name goes into
        // its Name attribute. The same happens to "a b" further down.
        TTreeFilerNode* item = root.AddUnChecked("Project[0]");
        // The line break in a comment becomes the single character FF, which the percent escape
        // writes as "%FF".
        item->SetComment("line\r\nnext");
        item->AddUnChecked("Text")->SetAsString("1 < 2 & \"x\"");
        item->AddUnChecked("Lines")->SetAsString("a\r\n\r\n  b");
        // Blanks at the ends of an element would be dropped as layout on reading, so this value
        // gets xml:space="preserve". The value of a single blank below needs it for the same
        // reason.
        item->AddUnChecked("Blank")->SetAsString(" x\t");
        item->AddUnChecked("Empty")->SetAsString("");
        // A node without slots is a bare "<None/>", different from Empty above, which has one slot
        // holding an empty text.
        item->AddUnChecked("None");
        TTreeFilerNode* all = root.AddUnChecked("a b");
        all->SetComment("c");
        all->SetAsString(" ");
        root.AddUnChecked("")->AddUnChecked("Deep")->SetAsString(QStringLiteral("\u00e9"));
        EXPECT_EQ(Save(root),
                  kDecl + "<Settings>\r\n"
                          "  <Key>\r\n"
                          "    <VALUE>a</VALUE>\r\n"
                          "    <VALUE/>\r\n"
                          "    <VALUE EmptyLine=\"1\"/>\r\n"
                          "  </Key>\r\n"
                          "  <NODE Name=\"Project[0]\" Comment=\"line%FFnext\">\r\n"
                          "    <Text>1 &lt; 2 &amp; &quot;x&quot;</Text>\r\n"
                          "    <Lines>a<br/><br/>  b</Lines>\r\n"
                          "    <Blank xml:space=\"preserve\"> x\t</Blank>\r\n"
                          "    <Empty EmptyLine=\"1\"/>\r\n"
                          "    <None/>\r\n"
                          "  </NODE>\r\n"
                          "  <NODE Name=\"a b\" Comment=\"c\" xml:space=\"preserve\"> </NODE>\r\n"
                          "  <NODE>\r\n"
                          "    <Deep>\xC3\xA9</Deep>\r\n"
                          "  </NODE>\r\n"
                          "</Settings>\r\n");
    }
    {
        // A value together with children: the text on the start tag's line.
        TTreeFilerNode root;
        // The line break and indentation written after "v" are layout for the child. They are
        // dropped again on reading, so the value stays "v".
        root.SetAsString("v");
        root.AddUnChecked("c");
        EXPECT_EQ(Save(root), kDecl + "<NODE>v\r\n  <c/>\r\n</NODE>\r\n");
    }
    EXPECT_EQ(Save(TTreeFilerNode()), kDecl + "<NODE/>\r\n");
}

TEST(TreeFilerXMLWrite, EightBitModeDeclarationAndText)
{
    TUTF8Mode mode(false);
    TTreeFilerNode root;
    // In the eight-bit text the euro sign is the byte 80, as in Windows-1252, although the
    // declaration says ISO8859-1. U+0100 has no byte there and is written as "?".
    root.AddUnChecked("T")->SetAsString(QStringLiteral("\u00e9\u20ac\u0100"));
    root.AddUnChecked("L")->SetAsString(QStringLiteral("\u00c4 & \u00e9\r\nx"));
    const QByteArray bytes = Save(root);
    EXPECT_EQ(bytes, "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n"
                     "<NODE>\r\n  <T>\xE9\x80?</T>\r\n  <L>\xC4 &amp; \xE9<br/>x</L>\r\n"
                     "</NODE>\r\n");
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromXMLBytes(bytes, false));
    // The byte 80 reads back as the euro sign, but the "?" stays: a character outside the
    // eight-bit set is lost with the save.
    EXPECT_EQ(back.GetNodeByIndex(0)->StoredItem(0), QStringLiteral("\u00e9\u20ac?"));
    EXPECT_EQ(back.GetNodeByIndex(1)->AsString(), QStringLiteral("\u00c4 & \u00e9\r\nx"));
}

TEST(TreeFilerXMLWrite, TooDeepATreeIsNotWritten)
{
    // As deep as a load accepts (the root at level 0), with value elements one level deeper.
    TTreeFilerNode root;
    TTreeFilerNode* node = &root;
    // Adds levels 1 to TreeFilerMaxDepth below the root, so the last node sits exactly on the
    // limit.
    for (int level = 1; level <= TreeFilerMaxDepth; ++level)
        node = node->AddUnChecked("n");
    // Two items are needed here: a single one would be the element's own text, while several
    // become VALUE elements one level below the deepest node. The limit on nodes must leave room
    // for that level in both directions.
    node->SetStoredItems({"a", "b"}, {true, true});
    QByteArray bytes;
    EXPECT_TRUE(root.SaveToXMLBytes(bytes));
    TTreeFilerNode back;
    EXPECT_TRUE(back.LoadFromXMLBytes(bytes, false));
    EXPECT_EQ(Dump(back), Dump(root));
    // This child would be on level TreeFilerMaxDepth + 1. The save has to refuse it, as the load
    // would not accept the document.
    node->AddUnChecked("one too many");
    QString error;
    EXPECT_FALSE(root.SaveToXMLBytes(bytes, &error));
    EXPECT_FALSE(error.isEmpty());
    // Nor is a document read whose nodes would be as deep.
    QByteArray deep = kDecl;
    // Counting from 0 to the limit plus one opens TreeFilerMaxDepth + 2 elements, so the innermost
    // is one level too deep.
    for (int i = 0; i <= TreeFilerMaxDepth + 1; ++i)
        deep += "<n>";
    for (int i = 0; i <= TreeFilerMaxDepth + 1; ++i)
        deep += "</n>";
    EXPECT_FALSE(back.LoadFromXMLBytes(deep, false, &error));
    EXPECT_TRUE(error.contains(QLatin1String("deep")));
}

// --- Reading a tree ---

TEST(TreeFilerXMLRead, RoundTripsKeepEveryValueNameAndComment)
{
    TUTF8Mode mode(true);
    // Line breaks in all forms, blanks at the ends, and texts that look like markup or entities. A
    // lone CR, a lone LF and the character FF all count as a line break, so "a\rb" matches after
    // the trip because the compared stored items already have one common form.
    const QString texts[] = {
        "plain",
        "a\r\nb",
        "a\rb",
        "a\nb",
        "line 1\r\n\r\n\r\n  indented\r\n\tx",
        "\r\nstarts with a break",
        "ends with a break\r\n",
        "\r\n",
        "\r\n\r\n",
        QString(QChar(0xFF)),
        "1 < 2 & \"x\" > 0 &amp; &lt;",
        "&amp;lt;\r\nx",
        " lead",
        "trail\t",
        "  \r\n  ",
        " \r\n",
        "<br/>",
        QStringLiteral("\u00e9 \u20ac \U0001F600"),
        QString(QChar(0x0B)) + "vt",
        "",
    };
    // Each text is tried in the three places where the writer treats a value differently: alone in
    // an element, in a slot list, and in front of a child.
    for (const QString& text : texts) {
        TTreeFilerNode root;
        root.AddUnChecked("K")->SetAsString(text);
        root.AddUnChecked("M")->SetAsStringItem(1, text); // with an unset slot before it
        TTreeFilerNode* parent = root.AddUnChecked("P");
        parent->SetAsString(text); // a value beside children
        parent->AddUnChecked("C");
        TTreeFilerNode back;
        ASSERT_TRUE(back.LoadFromXMLBytes(Save(root), false)) << text.toStdString();
        EXPECT_EQ(Dump(back), Dump(root)) << Save(root).toStdString();
    }

    // Includes names the format uses itself, NODE, VALUE and br, and names that look like escapes:
    // "%41" must come back as it is and not as "A".
    const QString names[] = {"",
                             "Project[0]",
                             "a b",
                             "NODE",
                             "VALUE",
                             "br",
                             "x%y",
                             "100%",
                             "%41",
                             QStringLiteral("\u00e4\u00f6"),
                             QStringLiteral("\u20acuro \U0001F600"),
                             "\t<tab>&"};
    for (const QString& name : names) {
        TTreeFilerNode root;
        TTreeFilerNode* child = root.AddUnChecked(name);
        // U+0100 needs the four-digit escape and the line break the FF form, so the comment goes
        // through both besides whatever the name holds.
        child->SetComment(name + QStringLiteral(" \u0100\r\nsecond"));
        // Slots 0, 2 and 3 are set, which leaves slot 1 unset between values and puts an empty
        // text last.
        child->SetAsStringItem(0, "v");
        child->SetAsStringItem(2, "w");
        child->SetAsStringItem(3, "");
        // A second child with the same name is allowed, and its two unset slots at the end must be
        // kept: the count has to stay 3, not shrink to the last slot in use.
        TTreeFilerNode* tail = root.AddUnChecked(name);
        tail->SetStoredItems({"x", "", ""}, {true, false, false});
        root.AddUnChecked(name); // bare: an empty-element tag
        TTreeFilerNode back;
        ASSERT_TRUE(back.LoadFromXMLBytes(Save(root), false)) << name.toStdString();
        EXPECT_EQ(Dump(back), Dump(root)) << Save(root).toStdString();
    }
}

TEST(TreeFilerXMLRead, OneMegabyteValueLoads)
{
    TTreeFilerNode root;
    QString big;
    big.reserve(1 << 20);
    // The pattern has 19 characters, so the loop stops after 55189 rounds at 1048591, a little
    // over the megabyte and always on a whole pattern. Escapes and line breaks occur throughout,
    // so the value never is one long plain run.
    while (big.size() < (1 << 20))
        big += QStringLiteral("0123456789 & <>\"x\r\n");
    root.AddUnChecked("Rich")->SetAsString(big);
    const QByteArray bytes = Save(root);
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromXMLBytes(bytes, false));
    EXPECT_EQ(back.GetNodeByIndex(0)->AsString(), big);
    // From a file the text is read in pieces smaller than the value.
    QTemporaryDir dir;
    const QString fileName = dir.filePath("big.xml");
    ASSERT_TRUE(root.SaveToXML(fileName, false));
    TTreeFilerNode fromFile;
    QString error;
    ASSERT_TRUE(fromFile.LoadFromXML(fileName, false, &error)) << error.toStdString();
    EXPECT_EQ(fromFile.GetNodeByIndex(0)->AsString(), big);
}

// Past a few megabytes the writer moves its text to bigger blocks by copying: every node
// written before a move and after it comes back.
TEST(TreeFilerXMLRead, ManyMegabytesRoundTrip)
{
    TTreeFilerNode root;
    // For a four-digit row the pattern has 19 characters and takes at least 26 bytes once "&" and
    // "<" are escaped. Repeated 60 times over 4000 rows that makes some 6 million bytes. The row
    // number in the text shows which row was damaged or moved.
    for (int i = 0; i < 4000; ++i) {
        const QString text = QStringLiteral("Row %1 & <more> \u00e9").arg(i).repeated(60);
        root.AddUnChecked("Row")->SetAsString(text);
    }
    const QByteArray bytes = Save(root);
    // Guards the purpose of the test: if the saved text ever became smaller than this, the block
    // moves would no longer be reached for certain.
    ASSERT_GT(bytes.size(), 4 << 20);
    TTreeFilerNode back;
    ASSERT_TRUE(back.LoadFromXMLBytes(bytes, false));
    EXPECT_EQ(Dump(back), Dump(root));
    // A file is read in pieces, never whole: every piece boundary falls somewhere in a row.
    QBuffer stream;
    stream.setData(bytes);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    TTreeFilerNode fromStream;
    ASSERT_TRUE(fromStream.LoadFromXML(stream, false));
    EXPECT_EQ(Dump(fromStream), Dump(root));
}

TEST(TreeFilerXMLRead, LoadMergesIntoTheNode)
{
    TTreeFilerNode target;
    target.SetName("old");
    target.SetComment("old comment");
    // Two values, while the document brings one: the old second slot has to go too.
    target.SetStoredItems({"1", "2"}, {true, true});
    target.Attributes() = QStringList{"x=1"};
    target.AddUnChecked("existing");
    const QByteArray doc =
        kDecl + "<NODE Name=\"new\" Comment=\"c%21\">v\r\n  <a>1</a>\r\n  <b/>\r\n</NODE>\r\n";
    ASSERT_TRUE(target.LoadFromXMLBytes(doc, false));
    // Name, comment and values are replaced by those of the document's root, whereas its children
    // are appended behind the ones already there. Loading twice into one node therefore doubles
    // the children.
    EXPECT_EQ(Dump(target), "[new] #c! <v>\n  [existing]\n  [a] <1>\n  [b]\n");
    // The old attribute line is gone, and the new ones keep the escape as it stood in the
    // document; "%21" is decoded for the comment only.
    EXPECT_EQ(target.Attributes(), (QStringList{"Name=new", "Comment=c%21"}));
}

TEST(TreeFilerXMLRead, DamagedInputLeavesTheTreeUnchanged)
{
    TTreeFilerNode source;
    source.SetName("Root");
    TTreeFilerNode* item = source.AddUnChecked("Item[0]");
    item->SetComment("note");
    item->AddUnChecked("Text")->SetAsString("a\r\nb & c");
    item->AddUnChecked("List")->SetStoredItems({"1", "", "3"}, {true, false, true});
    const QByteArray doc = Save(source);
    // The 7 is the length of "</Root>", so this is the offset just behind it. A cut there leaves a
    // complete document that lacks nothing but its last line break.
    const qsizetype rootEnd = doc.lastIndexOf("</Root>") + 7;

    TTreeFilerNode target;
    target.SetName("keep");
    target.SetAsString("value");
    target.AddUnChecked("child");
    const QString before = Dump(target);
    // Every cut before the end of the root element is damage.
    for (qsizetype cut = 0; cut < rootEnd; ++cut) {
        QString error;
        // Stops at the first bad cut, as one fault would otherwise be reported for hundreds of
        // lengths.
        ASSERT_FALSE(target.LoadFromXMLBytes(doc.left(cut), false, &error)) << cut;
        ASSERT_EQ(Dump(target), before);
        ASSERT_TRUE(error.contains(QLatin1String(" on line "))) << error.toStdString();
    }
    // The misspelt end tag breaks the structure. The "a%0Db" case is sound XML and is refused
    // because of the decoded name. The last two are complete trees with something behind the root,
    // so the target may not be touched before the end of the input has been read.
    const QByteArray damaged[] = {
        QByteArray(doc).replace("</Text>", "</Txet>"),
        QByteArray(doc).replace("Item[0]", "a%0Db"), // a name with a line break
        doc + "<Root/>",
        doc + "x",
    };
    for (const QByteArray& bytes : damaged) {
        EXPECT_FALSE(target.LoadFromXMLBytes(bytes, false)) << bytes.toStdString();
        EXPECT_EQ(Dump(target), before);
    }
    QByteArray deep = kDecl;
    // None of these elements is closed; the depth is what matters, and the failure has to leave
    // the target alone like the others.
    for (int i = 0; i < 100000; ++i)
        deep += "<n>";
    EXPECT_FALSE(target.LoadFromXMLBytes(deep, false));
    EXPECT_EQ(Dump(target), before);
}

TEST(TreeFilerXMLRead, EmptyDocumentRootIsTheRoot)
{
    TTreeFilerNode target;
    // NODE without a Name attribute stands for an empty name, and an element without text gives no
    // slot at all, so the picture is "[]" and not "[] <>".
    ASSERT_TRUE(target.LoadFromXMLBytes(kDecl + "<NODE/>\r\n", false));
    EXPECT_EQ(Dump(target), "[]\n");
    ASSERT_TRUE(target.LoadFromXMLBytes(kDecl + "<Name Comment=\"x\"/>\r\n", false));
    EXPECT_EQ(Dump(target), "[Name] #x\n");
}

TEST(TreeFilerXMLRead, ValueAndDataTypeAttributesAndStrictMode)
{
    // Values can also come as attributes, with ";" between slots and one type per slot. In C the
    // second type is dtNone, so that slot is unset, and the fourth value has no type and still
    // counts: "<a> - <c> <d>". A Value without DataType is ignored, as in B, and a DataType
    // without Value gives one empty slot, as in E. In F a VALUE element that holds another element
    // becomes an unset slot.
    const QByteArray doc = kDecl +
                           "<NODE Name=\"r\">\r\n"
                           "  <A Value=\"12\" DataType=\"dtInteger\"/>\r\n"
                           "  <B Value=\"12\"/>\r\n"
                           "  <C Value=\"a;b%3B;c;d\" DataType=\"dtString;dtNone;dtString\"/>\r\n"
                           "  <D Value=\"x;y\" DataType=\"dtString;dtNone\"/>\r\n"
                           "  <E DataType=\"dtString\"/>\r\n"
                           "  <F>\r\n    <VALUE>v</VALUE>\r\n    <VALUE><x/></VALUE>\r\n  </F>\r\n"
                           "</NODE>\r\n";
    TTreeFilerNode tree;
    ASSERT_TRUE(tree.LoadFromXMLBytes(doc, false));
    EXPECT_EQ(Dump(tree), "[r]\n  [A] <12>\n  [B]\n  [C] <a> - <c> <d>\n  [D] <x> -\n  [E] <>\n"
                          "  [F] <v> -\n");
    // Strict mode gives none of these attributes a meaning: the root stays unnamed, A to E have no
    // values, and the VALUE elements become ordinary child nodes, the inner x included.
    TTreeFilerNode strict;
    ASSERT_TRUE(strict.LoadFromXMLBytes(doc, true));
    EXPECT_EQ(Dump(strict), "[]\n  [A]\n  [B]\n  [C]\n  [D]\n  [E]\n  [F]\n    [VALUE] <v>\n"
                            "    [VALUE]\n      [x]\n");
}

// --- Files, streams and string lists ---

TEST(TreeFilerXMLFile, SaveWithBackupLoadAndMissingFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("data.xml");
    TTreeFilerNode first;
    first.AddUnChecked("Version")->SetAsString("1");
    // A backup is asked for, but there is no earlier file yet, so none may appear.
    ASSERT_TRUE(first.SaveToXML(file, true));
    EXPECT_FALSE(QFile::exists(dir.filePath("data.~xml")));
    TTreeFilerNode second;
    second.AddUnChecked("Version")->SetAsString("2");
    // Now the first version moves to "data.~xml", the same name with "~" in front of the
    // extension, before the new one takes its place.
    ASSERT_TRUE(second.SaveToXML(file, true));
    EXPECT_EQ(hvtest::ReadFileBytes(dir.filePath("data.~xml")), Save(first));
    EXPECT_EQ(hvtest::ReadFileBytes(file), Save(second));

    TTreeFilerNode loaded;
    ASSERT_TRUE(loaded.LoadFromXML(file, false));
    EXPECT_EQ(Dump(loaded), Dump(second));

    TTreeFilerNode untouched;
    untouched.SetName("x");
    // A missing file counts as a successful load that changes nothing. A caller that needs the
    // file to be there has to check for it separately.
    EXPECT_TRUE(untouched.LoadFromXML(dir.filePath("missing.xml"), false));
    EXPECT_EQ(Dump(untouched), "[x]\n");
    EXPECT_FALSE(untouched.LoadFromXML(dir.path(), false)); // a folder cannot be read
    // Folders on the way are not created; the save fails instead.
    EXPECT_FALSE(second.SaveToXML(dir.filePath("no/such/folder/x.xml"), false));

    // The comparisons above hold in either mode, since both sides were saved under the same one.
    // From here on a fixed text is expected, so the mode has to be fixed too.
    TUTF8Mode mode(true);
    TTreeFilerNode::CreateEmptyXML(dir.filePath("empty.xml"));
    EXPECT_EQ(hvtest::ReadFileBytes(dir.filePath("empty.xml")), kDecl + "<NODE/>\r\n");
    TTreeFilerNode empty;
    ASSERT_TRUE(empty.LoadFromXML(dir.filePath("empty.xml"), false));
    EXPECT_EQ(Dump(empty), "[]\n");
}

TEST(TreeFilerXMLFile, IsXMLFile)
{
    QTemporaryDir dir;
    QByteArray utf16("\xFF\xFE", 2);
    // A zero byte after each character makes little-endian UTF-16, which works because the text is
    // plain ASCII.
    for (char c : QByteArray(kDecl + "<Name>x</Name>\r\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    struct TCase
    {
        const char* name;
        QByteArray bytes;
        bool isXML;
    };
    // The answer depends on the declaration at the start, after a possible mark. "<NODE/>" is
    // therefore no XML file here, though it is well-formed, and neither is big-endian UTF-16. The
    // lengths are given where the bytes contain zeros or are not text.
    const TCase cases[] = {
        {"plain.xml", kDecl + "<Name>x</Name>\r\n", true},
        {"utf16.xml", utf16, true},
        {"bom.xml", "\xEF\xBB\xBF" + kDecl + "<Name>x</Name>\r\n", true},
        {"empty.xml", "", false},
        {"binary.bin", QByteArray("\x78\x9C\x01\x02", 4), false},
        {"nodecl.xml", "<NODE/>", false},
        {"be.xml", QByteArray("\xFE\xFF\0<\0?", 6), false},
    };
    for (const TCase& c : cases) {
        const QString path = dir.filePath(c.name);
        hvtest::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(IsXMLFile(path), c.isXML) << c.name;
        // The declaration alone is 40 bytes with its line break, so a longer file also has an
        // element to load. This ties the two together: what is recognised as XML must load as
        // well.
        if (c.isXML && c.bytes.size() > 40) {
            TTreeFilerNode tree;
            ASSERT_TRUE(tree.LoadFromXML(path, false)) << c.name;
            EXPECT_EQ(Dump(tree), "[Name] <x>\n") << c.name;
        }
    }
    EXPECT_FALSE(IsXMLFile(dir.filePath("missing.xml")));
}

TEST(TreeFilerXMLFile, StreamsAndStringLists)
{
    TUTF8Mode mode(true);
    TTreeFilerNode root;
    root.AddUnChecked("T")->SetAsString(QStringLiteral("\u00e9\r\nx"));
    const QByteArray bytes = Save(root);

    // The old entry must be replaced; the size check below would find 3 strings if the save
    // appended.
    QStringList lines{"old"};
    ASSERT_TRUE(root.SaveToXML(lines));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    // One character per byte of the UTF-8 text.
    EXPECT_EQ(lines[1], QStringLiteral("<NODE>\r\n  <T>\u00c3\u00a9<br/>x</T>\r\n</NODE>\r\n"));
    QStringList assigned;
    root.AssignTo(assigned);
    EXPECT_EQ(assigned, lines);
    TTreeFilerNode fromLines;
    // The load turns each character back into one byte before it decodes the UTF-8, so the two
    // characters C3 and A9 become one again.
    ASSERT_TRUE(fromLines.LoadFromXML(lines, false));
    EXPECT_EQ(Dump(fromLines), Dump(root));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The save writes at the stream's current position and leaves what is before it, so a tree can
    // be embedded in a larger stream.
    buffer.write("prefix");
    ASSERT_TRUE(root.SaveToXML(buffer));
    EXPECT_EQ(buffer.data(), "prefix" + bytes);
    // Skips the 6 bytes of "prefix". The load starts at the current position as well and would
    // otherwise meet text before the root element.
    buffer.seek(6);
    TTreeFilerNode fromStream;
    ASSERT_TRUE(fromStream.LoadFromXML(buffer, false));
    EXPECT_EQ(Dump(fromStream), Dump(root));
    // This buffer was not opened, so both directions have to report failure.
    QBuffer closed;
    EXPECT_FALSE(fromStream.LoadFromXML(closed, false));
    EXPECT_FALSE(root.SaveToXML(closed));
}

// --- Both forms ---

// Every kind of content a tree holds survives the XML form and then the binary form; numbers
// are written with "." and read back exactly under any locale.
TEST(TreeFilerXMLLocale, RoundTripThroughBothFormsKeepsEveryKind)
{
    TUTF8Mode mode(true);
    struct TTextCase
    {
        const char* key;
        QString written;
        QString read;
    };
    // The written and the read text differ just for line breaks: a lone CR, a lone LF and the
    // character FF all read back as CR LF.
    const TTextCase texts[] = {
        {"CRLF", "a\r\nb", "a\r\nb"},
        {"CR", "a\rb", "a\r\nb"},
        {"LF", "a\nb", "a\r\nb"},
        {"BlankLines", "a\r\n\r\n\r\nb", "a\r\n\r\n\r\nb"},
        {"Indented", "list:\r\n    one\r\n\ttwo  \r\n", "list:\r\n    one\r\n\ttwo  \r\n"},
        {"LeadingBreak", "\r\nx", "\r\nx"},
        {"OnlyBreak", "\n", "\r\n"},
        {"FF", QString(QChar(0xFF)), "\r\n"},
        {"Entities", "<b>&amp; \"q\" &lt;</b>", "<b>&amp; \"q\" &lt;</b>"},
        {"Blanks", "  both ends\t", "  both ends\t"},
        {"Wide", QStringLiteral("\u20ac \U0001F600 \u00e9"),
         QStringLiteral("\u20ac \U0001F600 \u00e9")},
        {"Empty", "", ""},
    };
    TTreeFilerNode root;
    for (const TTextCase& c : texts)
        root.WriteString(QLatin1String(c.key), c.written);
    root.WriteDouble("Tenth", 0.1);
    root.WriteDouble("Big", 1E20);
    root.WriteDouble("Small", -1E-5);
    root.WriteDouble("Quadrillion", 1e15);
    root.WriteInt64("Min", INT64_MIN);
    // One more than the largest 64-bit integer. It is stored as text and survives both forms; the
    // trouble shows only when it is read as a number.
    root.WriteString("TooBig", "9223372036854775808");
    root.WriteString("Dollar", "$FF");
    root.WriteString("ZeroX", "0x1F");
    // The binary form has no unset slots (the XML tests above keep those); an empty one it has.
    root.Node("Slots")->SetStoredItems({"a", "", " c "}, {true, true, true});
    const QString names[] = {
        "Project[0]", "a b", "NODE", "VALUE", "br", "x%y", QStringLiteral("\u20ac \U0001F600")};
    for (const QString& name : names)
        root.AddUnChecked(name)->WriteString("", "v", name + QStringLiteral(" \u0101\r\nnote"));

    QByteArray xml;
    ASSERT_TRUE(root.SaveToXMLBytes(xml));
    // Pins the notation of numbers: a "." for the fraction, and an exponent of four digits with a
    // sign only when negative, so 1e15 is "1E0015". Comparing the numbers after loading would not
    // notice a change of this form.
    for (const char* number : {"<Tenth>0.1</Tenth>", "<Big>1E0020</Big>", "<Small>-1E-0005</Small>",
                               "<Quadrillion>1E0015</Quadrillion>"})
        EXPECT_TRUE(xml.contains(number)) << number;
    TTreeFilerNode fromXML;
    ASSERT_TRUE(fromXML.LoadFromXMLBytes(xml, false));
    EXPECT_EQ(Dump(fromXML), Dump(root));

    // The binary form is made from the tree that came out of the XML, not from the original, so
    // the values read at the end have passed through both.
    QByteArray binary;
    QString error;
    ASSERT_TRUE(fromXML.SaveToBinaryBytes(binary, &error)) << error.toStdString();
    TTreeFilerNode fromBinary;
    ASSERT_TRUE(fromBinary.LoadFromBinaryBytes(binary));
    // Comments are left out because the binary form does not carry them. Attribute lines are
    // compared, as the XML load added some and the binary form has to keep them.
    EXPECT_EQ(Dump(fromBinary, 0, true, false), Dump(fromXML, 0, true, false));

    for (const TTextCase& c : texts)
        EXPECT_EQ(fromBinary.ReadString(QLatin1String(c.key), "missing"), c.read) << c.key;
    EXPECT_EQ(fromBinary.ReadDouble("Tenth", 0), 0.1);
    EXPECT_EQ(fromBinary.ReadDouble("Big", 0), 1E20);
    EXPECT_EQ(fromBinary.ReadDouble("Small", 0), -1E-5);
    EXPECT_EQ(fromBinary.ReadDouble("Quadrillion", 0), 1e15);
    EXPECT_EQ(fromBinary.ReadInt64("Min", 0), INT64_MIN);
    EXPECT_EQ(fromBinary.ReadInt64("TooBig", 7), 0); // present, but no 64-bit integer
    // Both hexadecimal notations are understood when an integer is read: "$FF" is 255 and "0x1F"
    // is 31.
    EXPECT_EQ(fromBinary.ReadInteger("Dollar", 0), 255);
    EXPECT_EQ(fromBinary.ReadInteger("ZeroX", 0), 31);
    EXPECT_EQ(fromBinary.Node("Slots")->ValueCount(), 3);
    EXPECT_EQ(fromBinary.Node("Slots")->AsStringItem(2), " c ");
    for (const QString& name : names)
        EXPECT_TRUE(fromBinary.FindNode(name)) << name.toStdString();
}

// A save streamed into a sink hands over exactly the text of a save into bytes, children from a
// source included, in pieces of about the sink's size; a sink that refuses a piece fails the
// save there, with the pieces before it taken and no more.
TEST(TreeFilerXMLWrite, StreamedSaveGivesTheSameTextInPieces)
{
    // Supplies children for one node, recognised by its address, and reports none for any other. A
    // row is built in the given holder when it is asked for, from its index alone, so two saves
    // with the same source see equal rows.
    class TRows final : public TTreeFilerChildSource
    {
    public:
        explicit TRows(const TTreeFilerNode* list, int count) : fList(list), fCount(count) {}
        int LateChildCount(const TTreeFilerNode& node) override
        {
            return &node == fList ? fCount : 0;
        }
        void LateChild(const TTreeFilerNode&, int index, TTreeFilerNode& holder) override
        {
            TTreeFilerNode* row = holder.AddUnChecked("Row", index);
            row->WriteInteger("N", index);
            // The letter changes from row to row, so swapped or repeated rows show, and the
            // characters at the end make every row go through escaping.
            row->WriteString(
                "Text", QString(200, QLatin1Char(static_cast<char>('a' + index % 26))) + " & <>");
        }

    private:
        const TTreeFilerNode* fList;
        int fCount;
    };
    // Keeps a copy of each piece, since it is handed only a view of the bytes.
    class TPieces final : public TTreeFilerByteSink
    {
    public:
        explicit TPieces(int refuseAt) : fRefuseAt(refuseAt) {}
        bool Write(QByteArrayView piece) override
        {
            // The number of pieces taken so far is the index of the next one: with 2 the pieces 0
            // and 1 are kept and the third is refused. A count is never -1, so that value refuses
            // nothing.
            if (static_cast<int>(Pieces.size()) == fRefuseAt)
                return false;
            Pieces.emplace_back(piece.toByteArray());
            return true;
        }
        std::vector<QByteArray> Pieces;

    private:
        int fRefuseAt;
    };
    struct TCase
    {
        const char* Name;
        int Rows;
        int RefuseAt; // -1: takes every piece
    };
    // Three rows stay below a thousand bytes of text, while 20000 rows of more than 200 characters
    // pass 4 million, enough for a refusal to come in the middle of the save.
    const TCase cases[] = {
        {"one piece", 3, -1},
        {"many pieces", 20000, -1},
        {"refused first", 20000, 0},
        {"refused later", 20000, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode root;
        root.WriteString("Before", "x");
        TTreeFilerNode* list = root.AddUnChecked("List");
        // The list also has a child of its own, so the text shows where supplied rows go relative
        // to real children, and "After" that the save carries on behind them.
        list->WriteInteger("Own", 1);
        root.WriteString("After", "y");
        TRows rows(list, c.Rows);
        QByteArray whole;
        // The reference is saved with the same row source, so that the pieces and the whole differ
        // only in the way they are handed over.
        ASSERT_TRUE(root.SaveToXMLBytes(whole, nullptr, &rows));
        TPieces sink(c.RefuseAt);
        QString error;
        const bool saved = root.SaveToXMLSink(sink, &error, &rows);
        QByteArray joined;
        for (const QByteArray& piece : sink.Pieces) {
            EXPECT_FALSE(piece.isEmpty());
            joined += piece;
        }
        if (c.RefuseAt < 0) {
            EXPECT_TRUE(saved) << error.toStdString();
            EXPECT_EQ(joined, whole);
            // Every piece but the last is of about the sink's size: none holds the whole text.
            for (size_t i = 0; i + 1 < sink.Pieces.size(); ++i)
                EXPECT_GE(sink.Pieces[i].size(), TTreeFilerByteSink::PieceSize);
            // Full pieces number at most the whole size divided by the piece size, plus one
            // shorter piece at the end. A text of 10.5 piece sizes may come in 11 pieces, which is
            // below 10 + 2.
            EXPECT_LT(static_cast<qsizetype>(sink.Pieces.size()),
                      whole.size() / TTreeFilerByteSink::PieceSize + 2);
        } else {
            EXPECT_FALSE(saved);
            EXPECT_FALSE(error.isEmpty());
            EXPECT_EQ(static_cast<int>(sink.Pieces.size()), c.RefuseAt);
            // What was taken before the refusal must be the exact beginning of the text, with
            // nothing skipped or out of order.
            EXPECT_TRUE(whole.startsWith(joined));
        }
    }
}

// Names and texts are compared a word at a time: every length around the word sizes, with the
// one differing byte at each place, must still be told apart, and equal bytes still match.
TEST(TreeFilerXMLReader, SameBytesComparesEveryPlace)
{
    const QByteArray text = "ActivityInvoiceNumberDescriptionStartTime+";
    for (qsizetype n = 0; n <= 40; ++n) {
        const QByteArray a = text.first(n);
        // The second pointer leads into the longer text, so the bytes behind the first n differ,
        // and a comparison that reads past n and lets them count fails here. With n of 0 there is
        // nothing to compare and the answer must be true.
        EXPECT_TRUE(XMLSameBytes(a.constData(), text.constData(), n)) << n;
        for (qsizetype at = 0; at < n; ++at) {
            QByteArray b = a;
            // Flips a single bit, which for a letter changes just its case: "A" becomes "a". A
            // comparison that ignored case or skipped one position would miss it.
            b[at] = static_cast<char>(b[at] ^ 0x20);
            EXPECT_FALSE(XMLSameBytes(a.constData(), b.constData(), n)) << n << " at " << at;
        }
    }
}

// A tag with one attribute is mostly taken in one step; the attribute must read the same as
// when the pieces are taken apart, also where the one step has to give up.
TEST(TreeFilerXMLReader, OneAttributeReadsAsItsPieces)
{
    // The first "=" ends the name, so "x=y" stays whole as a value. Text right behind the closing
    // quote is added to the value, giving "xb", an empty name is kept as "=x", and entities are
    // decoded in names as well as in values.
    const struct
    {
        const char* tag;
        QList<QByteArray> lines;
    } cases[] = {
        {"<e a=\"x y\"/>", {"a=x y"}},
        {"<e a=\"x=y\"/>", {"a=x=y"}},
        {"<e a=\"&lt;\"/>", {"a=<"}},
        {"<e a=\"x\" />", {"a=x"}},
        {"<e a=\"\"/>", {"a="}},
        {"<e a=\"x\"b/>", {"a=xb"}},
        {"<e =\"x\"/>", {"=x"}},
        {"<e a&amp;=\"x\"/>", {"a&=x"}},
        {"<e Name=\"Activity[5]\">t</e>", {"Name=Activity[5]"}},
    };
    for (const auto& c : cases) {
        const auto parsed = Parse(kDecl + c.tag);
        // The complete list is compared, so an extra attribute, such as a separate "b" in the
        // sixth case, is a failure too.
        EXPECT_EQ(parsed->root.Attributes(), c.lines) << c.tag;
    }
}
