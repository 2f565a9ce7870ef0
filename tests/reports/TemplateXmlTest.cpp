// The layout plug-ins' reading of their data: every row, line and cell is looked up by its
// indexed name, so the names a lookup compares must not grow with the rows of the whole table.

#include "templates/TemplateXml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hvtemplate::Text;

Text Ascii(const std::string& text)
{
    return Text(text.begin(), text.end());
}

// A report table of Rows rows of three cells, and an invoice of as many lines beside it, in the
// tree document's XML.
Text TemplateXmlOf(size_t rows)
{
    std::string xml = "<?xml version=\"1.0\"?><NODE Name=\"Root\">"
                      "<NODE Name=\"Items[0]\"><NODE Name=\"ItemType\">Table</NODE>";
    for (int c = 0; c < 3; ++c)
        xml += "<NODE Name=\"Column[" + std::to_string(c) + "]\"><NODE Name=\"Title\">T" +
               std::to_string(c) + "</NODE></NODE>";
    for (size_t r = 0; r < rows; ++r) {
        xml += "<NODE Name=\"Row[" + std::to_string(r) + "]\">";
        for (int c = 0; c < 3; ++c)
            xml += "<NODE Name=\"Cell[" + std::to_string(c) + "]\">" + std::to_string(r * 3 + c) +
                   "</NODE>";
        xml += "</NODE>";
    }
    xml += "<NODE Name=\"TotalRow\"><NODE Name=\"Cell[0]\">Total</NODE></NODE></NODE>";
    for (size_t r = 0; r < rows; ++r)
        xml += "<NODE Name=\"Item[" + std::to_string(r) + "]\"><NODE Name=\"Description\">L" +
               std::to_string(r) + "</NODE></NODE>";
    xml += "</NODE>";
    return Ascii(xml);
}

} // namespace

// Reading a table as the standard layouts do (rows, then cells, by indexed name, until one is
// missing; the invoice's lines from the root) compares a few names per lookup, whatever the
// size: 20,000 rows by a scan of all children would compare some 200 million.
TEST(TemplateXmlTest, IndexedLookupsStayLinear)
{
    constexpr size_t Rows = 20000;
    const Text source = TemplateXmlOf(Rows);
    hvtemplate::TXmlReader reader(source);
    const std::unique_ptr<hvtemplate::TNode> root = reader.Read();
    ASSERT_NE(root, nullptr);
    const hvtemplate::TNode* table = root->Child(u"Items[0]");
    ASSERT_NE(table, nullptr);

    hvtemplate::TNode::NamesCompared() = 0;
    size_t rowsRead = 0;
    for (size_t r = 0;; ++r) {
        const hvtemplate::TNode* row = table->Child(hvtemplate::Indexed(u"Row", r));
        if (!row)
            break;
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(row->ChildValue(hvtemplate::Indexed(u"Cell", c)),
                      Ascii(std::to_string(r * 3 + c)))
                << r << " " << c;
        ++rowsRead;
    }
    size_t linesRead = 0;
    while (root->Child(hvtemplate::Indexed(u"Item", linesRead)))
        ++linesRead;
    EXPECT_EQ(rowsRead, Rows);
    EXPECT_EQ(linesRead, Rows);
    EXPECT_EQ(table->ChildValue(u"ItemType"), u"Table");
    ASSERT_NE(table->Child(u"TotalRow"), nullptr);
    EXPECT_EQ(table->Child(u"TotalRow")->ChildValue(u"Cell[0]"), u"Total");
    // Each lookup, the index made once per node, and each row's three cells scanned.
    EXPECT_LT(hvtemplate::TNode::NamesCompared(), 20 * Rows);
}

// The first child of a name is the one found, by the index of a node of many children as by
// the scan of a small one; an entity is read, and a text of bare "&" is kept as it is.
TEST(TemplateXmlTest, FirstOfANameAndEntities)
{
    for (const size_t children : {size_t(3), size_t(40)}) {
        std::string xml = "<NODE Name=\"Root\">";
        for (size_t i = 0; i < children; ++i)
            xml += "<NODE Name=\"N" + std::to_string(i % 2) + "\">" + std::to_string(i) + "</NODE>";
        xml += "</NODE>";
        const Text source = Ascii(xml);
        hvtemplate::TXmlReader reader(source);
        const auto root = reader.Read();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->ChildValue(u"N0"), u"0") << children;
        EXPECT_EQ(root->ChildValue(u"N1"), u"1") << children;
        EXPECT_EQ(root->Child(u"N2"), nullptr) << children;
    }
    const Text source = Ascii("<NODE Name=\"A\">x &amp;&#x41;&#66; &&&; &bogus; &lt;</NODE>");
    hvtemplate::TXmlReader reader(source);
    const auto root = reader.Read();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Value, u"x &AB &&&; &bogus; <");
}
