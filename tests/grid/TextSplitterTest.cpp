/*
 * Runs tables of short texts through the splitter and compares the rows it returns with the
 * expected ones. Both sides are turned into one string by the two Show functions, so a failure
 * prints rows and fields readably next to the name of its case. The first table covers delimiters,
 * qualifiers and line ends, the second the choice of columns, the column limit and fixed widths. A
 * new splitter is set up for each case, so what a case does not set has its default.
 */
#include "grid/TextSplitter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using hvtest::Q;

using TRows = std::vector<std::vector<const char*>>;

// Fields are joined with bars and each row is bracketed, so empty fields still count: {"xy", "",
// ""} gives "[xy||]", and two rows {a, b} and {c} give "[a|b][c]".
std::string Show(const std::vector<QStringList>& rows)
{
    std::string out;
    for (const QStringList& row : rows)
        out += "[" + row.join(QLatin1Char('|')).toStdString() + "]";
    return out;
}

// Converts the expected literals to the splitter's own row type and hands them to the other Show,
// so both sides are formatted by the same code.
std::string Show(const TRows& rows)
{
    std::vector<QStringList> lists;
    for (const auto& row : rows) {
        QStringList list;
        for (const char* cell : row)
            list.append(Q(cell));
        lists.push_back(list);
    }
    return Show(lists);
}

} // namespace

TEST(TextSplitter, DelimitedCases)
{
    const struct
    {
        const char* name;
        const char* delimiter;
        // A null QChar means that no character qualifies: quotes then stay in the fields as
        // ordinary text.
        QChar qualifier;
        const char* text;
        TRows expected;
    } cases[] = {
        // Qualifiers.
        {"qualified delimiter", ",", u'"', "a,\"b,c\",d", {{"a", "b,c", "d"}}},
        {"doubled qualifier", ",", u'"', "\"say \"\"hi\"\"\",x", {{"say \"hi\"", "x"}}},
        {"qualifier inside a field", ",", u'"', "a\"b,c", {{"a\"b", "c"}}},
        {"unclosed qualifier", ",", u'"', "\"open,x", {{"open,x"}}},
        {"blanks inside the quotes", ",", u'"', "\" a \",b", {{"a", "b"}}},
        {"single quotes", ",", u'\'', "'x,y',\"z\"", {{"x,y", "\"z\""}}},
        {"no qualifier", ",", QChar(), "a,\"b,c\"", {{"a", "\"b", "c\""}}},
        // Separators.
        {"adjacent TABs keep the empty field", "\t", u'"', "a\t\tc", {{"a", "", "c"}}},
        {"adjacent commas keep it too", ",", u'"', "a,,c", {{"a", "", "c"}}},
        {"spaces merge", " ", u'"', "  a   b c ", {{"a", "b", "c"}}},
        {"a trailing delimiter adds no field", ",", u'"', "a,b,", {{"a", "b"}}},
        {"blanks around fields go", ",", u'"', " a , b ", {{"a", "b"}}},
        {"a longer delimiter", "::", u'"', "a::b:c::d", {{"a", "b:c", "d"}}},
        {"no delimiter: one field", "", u'"', "a;b", {{"a;b"}}},
        // Line ends.
        {"CR LF", "\t", u'"', "a\tb\r\nc", {{"a", "b"}, {"c"}}},
        {"LF", "\t", u'"', "a\nb\tc", {{"a"}, {"b", "c"}}},
        {"lone CR", "\t", u'"', "a\rb", {{"a"}, {"b"}}},
        {"a final line break starts no line", "\t", u'"', "a\r\n", {{"a"}}},
        {"an empty line is an empty row", "\t", u'"', "a\n\nb", {{"a"}, {}, {"b"}}},
        {"a line break inside quotes ends the line", ",", u'"', "\"a\nb\",c", {{"a"}, {"b", "c"}}},
    };
    for (const auto& c : cases) {
        TTextSplitter splitter;
        splitter.Delimiter = Q(c.delimiter);
        // Mode is left at its default, which splits by the delimiter.
        splitter.Qualifier = c.qualifier;
        EXPECT_EQ(Show(splitter.SplitText(Q(c.text))), Show(c.expected)) << c.name;
    }
}

TEST(TextSplitter, ColumnChoicesLimitsAndFixedWidths)
{
    const struct
    {
        const char* name;
        TTextSplitter::TMode mode;
        // One mark per field of the line. With {true, false, true} the text "1,2,3,4" loses its
        // second field, and the fourth, past the list, is still taken. An empty list takes all
        // fields.
        std::vector<bool> columns;
        // First and last character of a field, counted from 1 and both included: in "abc defg hi"
        // the pair 5 and 8 gives "defg". An end past the line, as in 10 and 30, gives what is
        // there, here "hi".
        std::vector<TTextSplitter::TField> fields;
        // The highest number of fields in a row; -1 sets no limit.
        int limit;
        const char* text;
        TRows expected;
    } cases[] = {
        // An unchecked field gives its column to the next one; the last entry's mark is not
        // read: every field from there on takes a column.
        {"second field skipped",
         TTextSplitter::TMode::Delimited,
         {true, false, true},
         {},
         -1,
         "1,2,3,4",
         {{"1", "3", "4"}}},
        {"last entry unchecked",
         TTextSplitter::TMode::Delimited,
         {true, false},
         {},
         -1,
         "1,2,3",
         {{"1", "2", "3"}}},
        {"a skipped field that ends the line stays",
         TTextSplitter::TMode::Delimited,
         {true, false, true},
         {},
         -1,
         "1,2",
         {{"1", "2"}}},
        {"the limit ends the line",
         TTextSplitter::TMode::Delimited,
         {},
         {},
         2,
         "1,2,3",
         {{"1", "2"}}},
        {"fixed widths",
         TTextSplitter::TMode::FixedWidth,
         {},
         {{1, 3}, {5, 8}, {10, 30}},
         -1,
         "abc defg hi\nxy",
         {{"abc", "defg", "hi"}, {"xy", "", ""}}},
        {"fields backwards or before the start are none",
         TTextSplitter::TMode::FixedWidth,
         {},
         {{5, 3}, {0, 2}, {2, 2}},
         -1,
         "abcdef",
         {{"b"}}},
        {"fixed widths drop blanks and one qualifier",
         TTextSplitter::TMode::FixedWidth,
         {},
         {{1, 5}, {6, 9}},
         -1,
         " \"ab\"  cd ",
         {{"ab", "cd"}}},
        {"fixed widths meet the limit",
         TTextSplitter::TMode::FixedWidth,
         {},
         {{1, 1}, {2, 2}, {3, 3}},
         2,
         "abc",
         {{"a", "b"}}},
    };
    for (const auto& c : cases) {
        TTextSplitter splitter;
        splitter.Mode = c.mode;
        // Only the delimited cases depend on the comma; the fixed width texts hold none. The
        // qualifier keeps its default, the double quote, which the case with "ab" in quotes relies
        // on.
        splitter.Delimiter = Q(",");
        splitter.FieldColumns = c.columns;
        splitter.Fields = c.fields;
        splitter.ColumnLimit = c.limit;
        EXPECT_EQ(Show(splitter.SplitText(Q(c.text))), Show(c.expected)) << c.name;
    }
}
