/*
 * Drives TCSVTable with byte arrays, string lists and files, and checks the columns, rows,
 * delimiter and error text it ends up with. Many cases sit in local tables run in a loop under
 * SCOPED_TRACE, so a failure names its case. ReadAll walks the table's cursor and turns the loaded
 * lines into strings that can be compared. Besides well-formed input, the tests cover loads that
 * must return false, the reuse of one table after a failed load, and the static scan for quotes
 * and control characters.
 */
#include "reports/CSVTable.h"
#include "TestSupport.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Valid is what LoadFromBytes must return, not whether anything was kept: the one-column and
// inconsistent cases expect false and still list columns and rows.
struct TCsvCase
{
    const char* Name;
    // A QByteArray carries its own length, which the UTF-16 case needs: its text holds NUL bytes,
    // so it is built with an explicit 16 and would be cut at the first NUL as a plain C string.
    QByteArray Bytes;
    bool HasHeader;
    bool Valid;
    QChar Delimiter;
    QStringList Columns;
    // Every data line's fields joined by "|".
    QStringList Rows;
};

// Starts from Top(), so the result does not depend on where the cursor stood, and leaves the table
// at Eof. The number of fields comes from Columns(), not from the line: "1,2," under three columns
// gives "1|2|".
QStringList ReadAll(TCSVTable& table)
{
    QStringList rows;
    table.Top();
    while (!table.Eof()) {
        QStringList fields;
        for (int c = 0; c < table.Columns().size(); ++c)
            fields << table.GetItem(c);
        rows << fields.join('|');
        table.Next();
    }
    return rows;
}

} // namespace

TEST(CSVTable, LoadsWhatUsersExport)
{
    // In the tab case both lines hold two tabs and one comma, so either character would split them
    // evenly; the tab is expected, which gives three columns and keeps "b,c" whole. In the
    // inconsistent case the comma gives 2 fields and then 3, so it is rejected and each line stays
    // one field.
    const TCsvCase cases[] = {
        {"semicolons win over quoted commas",
         "Name;City\n\"Smith, J\";Rome\n\"Lee, K\";Oslo\n",
         true,
         true,
         ';',
         {"Name", "City"},
         {"Smith, J|Rome", "Lee, K|Oslo"}},
        {"tab before comma on equal counts",
         "a\tb,c\td\n1\t2,3\t4\n",
         true,
         true,
         '\t',
         {"a", "b,c", "d"},
         {"1|2,3|4"}},
        {"quoted separator and doubled quote",
         "k,v\nx,\"a,\"\"b\"\"\"\n",
         true,
         true,
         ',',
         {"k", "v"},
         {"x|a,\"b\""}},
        {"a trailing separator gives an empty last field",
         "a,b,c\n1,2,\n",
         true,
         true,
         ',',
         {"a", "b", "c"},
         {"1|2|"}},
        {"quoted header names, with the separator inside",
         "\"Name, full\",\"City\"\n\"A, B\",C\n",
         true,
         true,
         ',',
         {"Name, full", "City"},
         {"A, B|C"}},
        {"no header: numbered columns from line 0",
         "1;2\n3;4\n",
         false,
         true,
         ';',
         {"Column 1", "Column 2"},
         {"1|2", "3|4"}},
        {"header only", "a,b\n", true, true, ',', {"a", "b"}, {}},
        {"blank lines and every line end",
         "a,b\r\n\r\n  \n1,2\r3,4\n5,6",
         true,
         true,
         ',',
         {"a", "b"},
         {"1|2", "3|4", "5|6"}},
        {"one column is no table", "name\nAnn\nBob\n", true, false, '\t', {"name"}, {"Ann", "Bob"}},
        {"inconsistent lines", "a,b\n1,2,3\n", true, false, '\t', {"a,b"}, {"1,2,3"}},
        {"no lines", "", true, false, QChar(), {}, {}},
        {"byte-order mark and UTF-8",
         "\xEF\xBB\xBFName;Stadt\nJ\xC3\xBCrgen;K\xC3\xB6ln\n",
         true,
         true,
         ';',
         {"Name", "Stadt"},
         {"J\u00FCrgen|K\u00F6ln"}},
        {"UTF-8 without a mark",
         "n,c\n\xE2\x82\xAC,\xCE\xB1\n",
         true,
         true,
         ',',
         {"n", "c"},
         {"\u20AC|\u03B1"}},
        {"Windows-1252 when not UTF-8",
         "n,c\n\x80,\xE9\n",
         true,
         true,
         ',',
         {"n", "c"},
         {"\u20AC|\u00E9"}},
        {"UTF-16 with its mark",
         QByteArray("\xFF\xFE"
                    "a\0,\0b\0\n\0"
                    "1\0,\0"
                    "2\0",
                    16),
         true,
         true,
         ',',
         {"a", "b"},
         {"1|2"}},
        // Quoted fields across line breaks, as spreadsheets write addresses and notes; the
        // shapes of the common CSV edge-case suites.
        {"a line break inside quotes, each kind of line end",
         "Name,Address,City\r\n\"Ann\",\"Main St 1\r\nFloor 2\",Rome\r\n"
         "Bob,\"Elm 3\nBack\",Oslo\nCid,\"Oak 4\rSide\",Lima\n",
         true,
         true,
         ',',
         {"Name", "Address", "City"},
         {"Ann|Main St 1\r\nFloor 2|Rome", "Bob|Elm 3\nBack|Oslo", "Cid|Oak 4\rSide|Lima"}},
        {"a blank line and doubled quotes inside a quoted field",
         "a,b\n1,\"x\n\n\"\"y\"\"\nz\"\n2,w\n",
         true,
         true,
         ',',
         {"a", "b"},
         {"1|x\n\n\"y\"\nz", "2|w"}},
        {"quotes and breaks with semicolons: the separator is still detected",
         "Nr;Name;Notes\n1;A;\"one\ttwo\nthree\"\n2;B;\"four\nfive\tsix\"\n3;C;plain\n",
         true,
         true,
         ';',
         {"Nr", "Name", "Notes"},
         {"1|A|one\ttwo\nthree", "2|B|four\nfive\tsix", "3|C|plain"}},
        {"empty fields and empty quoted fields",
         "a,b,c\r\n1,\"\",\"\"\r\n2,3,4\r\n",
         true,
         true,
         ',',
         {"a", "b", "c"},
         {"1||", "2|3|4"}},
        {"a quote inside an unquoted field opens nothing",
         "size,name\n5\",Screen\n7\",Tablet\n",
         true,
         true,
         ',',
         {"size", "name"},
         {"5\"|Screen", "7\"|Tablet"}},
        {"UTF-8 inside a field over two lines",
         "k,v\nx,\"\xE2\x82\xAC\n\xCE\xB1\xCE\xB2\"\n",
         true,
         true,
         ',',
         {"k", "v"},
         {"x|\u20AC\n\u03B1\u03B2"}},
    };
    for (const TCsvCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // A new table for each case, so that no delimiter, row or error of one case can reach the
        // next.
        TCSVTable table;
        EXPECT_EQ(table.LoadFromBytes(test.Bytes, test.HasHeader), test.Valid);
        // The null QChar of the case without lines skips this check; the other two invalid cases
        // still expect a tab.
        if (!test.Delimiter.isNull()) {
            EXPECT_EQ(table.Delimiter(), test.Delimiter);
        }
        EXPECT_EQ(table.Columns(), test.Columns);
        EXPECT_EQ(ReadAll(table), test.Rows);
        // Counts records, not lines of the file: the address case spreads its header and three
        // records over seven lines and must give 3.
        EXPECT_EQ(table.TotalLines(), test.Rows.size());
    }
}

TEST(CSVTable, FieldsByNameAndTypedReaders)
{
    TCSVTable table;
    // Bob's line holds the awkward values for the checks after Next(): "x" for Count, nothing for
    // Rate and "0" for Active. The second Name column is there to show that a lookup takes the
    // first.
    ASSERT_TRUE(table.LoadFromStrings(
        {"Name;Count;Rate;Active;Name", "Ann;12;1.5;True;second", "Bob;x;;0;"}, true));
    EXPECT_EQ(table.ReadString("NAME", "?"), "Ann"); // any case; the first of equal names
    EXPECT_EQ(table.GetFieldAsInteger("count"), 12);
    EXPECT_DOUBLE_EQ(table.GetFieldAsDouble("Rate"), 1.5);
    EXPECT_TRUE(table.GetFieldAsBool("Active"));
    // For a column that does not exist ReadInteger gives the caller's default, while
    // GetFieldAsString and GetFieldAsInteger throw.
    EXPECT_EQ(table.ReadInteger("Missing", 7), 7);
    EXPECT_FALSE(table.FieldExists("Missing"));
    EXPECT_THROW(table.GetFieldAsString("Missing"), Exception);
    try {
        table.GetFieldAsInteger("Missing");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Field not found: Missing");
    }
    table.Next();
    EXPECT_EQ(table.GetFieldAsInteger("Count"), 0);
    // The column exists and only its value is empty, so the result is 0 and the default 9 is not
    // used.
    EXPECT_DOUBLE_EQ(table.ReadDouble("Rate", 9), 0);
    EXPECT_FALSE(table.GetFieldAsBool("Active"));
    table.Next();
    EXPECT_TRUE(table.Eof());
    EXPECT_EQ(table.ReadString("Name", "?"), "Bob"); // the cursor stays on the last line
    table.SetCurrentLine(0);
    EXPECT_TRUE(table.Bof());

    // A load without lines clears what the previous one left.
    table.LoadFromStrings({}, true);
    EXPECT_FALSE(table.IsValid());
    EXPECT_TRUE(table.Columns().isEmpty());
    // The lookup by name has to be emptied together with the columns; Name was found before this
    // load.
    EXPECT_FALSE(table.FieldExists("Name"));
}

TEST(CSVTable, OversizedInputLoadsInvalidWithAMessage)
{
    QByteArray wide = "a";
    // One field is there before the loop, so the line ends up with MaxColumns + 1 fields, the
    // smallest count over the limit.
    for (int i = 0; i < TCSVTable::MaxColumns; ++i)
        wide += ",a";
    TCSVTable table;
    // Both lines are equally wide, so uneven field counts cannot be the reason for the refusal.
    EXPECT_FALSE(table.LoadFromBytes(wide + "\n" + wide + "\n", true));
    EXPECT_FALSE(table.ErrorText().isEmpty());
    EXPECT_TRUE(table.Columns().isEmpty());

    QTemporaryDir folder;
    const QString path = folder.filePath("big.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Resizing gives the file its length, one byte over the limit, without building that much data
    // in memory.
    ASSERT_TRUE(file.resize(TCSVTable::MaxFileSize + 1));
    file.close();
    EXPECT_FALSE(table.LoadFromFile(path, true));
    EXPECT_TRUE(table.ErrorText().contains("64"));
    // A path without a file must also give false; an exception here would fail the test.
    EXPECT_FALSE(table.LoadFromFile(folder.filePath("none.csv"), true));
}

TEST(CSVTable, AFileEndingInsideAQuotedFieldIsRefused)
{
    TCSVTable table;
    EXPECT_FALSE(table.LoadFromBytes("a,b\n1,2\n3,\"open\nstill open\n", true));
    EXPECT_EQ(table.ErrorText(), "The quoted field that starts on line 3 is never closed.");
    // The complete record "1,2" before the open quote is dropped too; a refused file leaves no
    // partial table.
    EXPECT_EQ(table.TotalLines(), 0);
    // The same table closed loads, and a later load forgets the refusal.
    EXPECT_TRUE(table.LoadFromBytes("a,b\n1,2\n3,\"open\nclosed\"\n", true));
    EXPECT_TRUE(table.ErrorText().isEmpty());
    EXPECT_EQ(table.TotalLines(), 2);
}

// A line among the first that no separator splits like the header is named with its count of
// fields and the header's, by its line of the file; a file with one column has no such reason.
TEST(CSVTable, ALineSplitUnlikeTheHeaderIsNamed)
{
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        QString Error;
    };
    const std::vector<TCase> cases = {
        {"two fields too many", "a;b;c\n1;2;3\n\n4;5;6;7;8\n",
         "Line 4 has 5 fields where line 1 has 3 (a field holds the separator outside quotes)."},
        // Every field quoted: none holds a separator outside quotes, there are just too many.
        {"quoted fields, two too many", "a;b;c\n\"1\";\"2\";\"3\"\n\"4\";\"5\";\"6\";\"7\";\"8\"\n",
         "Line 3 has 5 fields where line 1 has 3."},
        {"one field too few, after a quoted line break", "a,b,c\n\"x\ny\",2,3\n4,5\n",
         "Line 4 has 2 fields where line 1 has 3."},
        {"one column", "Name\nAcme\nA;B\n", QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCSVTable table;
        EXPECT_FALSE(table.LoadFromBytes(c.Bytes, true));
        // QString() equals any empty text, so the one-column case asks for a failed load with no
        // reason given.
        EXPECT_EQ(table.ErrorText(), c.Error);
    }
}

// The scan a reader and a writer stop at: a quote or anything before it, found wherever it lies
// against the eight characters passed at a time, and never a character from U+8000 up (one
// ordered as a signed number would come first).
TEST(CSVTable, FindQuoteOrControlStopsAtQuotesAndControlsOnly)
{
    // Found is counted from the start of Text, not from From: a quote at 14 searched from 11 gives
    // 14. When nothing is found it is the size of Text.
    struct TScan
    {
        const char* Name;
        QString Text;
        qsizetype From;
        qsizetype Found;
    };
    // The 26 letters make three runs of eight and a tail of two, so index 25 can only be reached
    // by the code for the tail.
    const QString plain = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const auto at = [&](qsizetype place, QChar c) {
        QString text = plain;
        text[place] = c;
        return text;
    };
    // The low byte of U+8022 is 0x22, the quote itself, so a scan that compared low bytes would
    // stop at 0. The real quote follows 20 + 2 high characters, at index 22.
    const QString high = QString(20, QChar(0x8022)) + QChar(0xFF02) + QChar(0xFFFF) + "\"";
    const std::vector<TScan> scans = {
        {"none", plain, 0, plain.size()},
        {"empty", QString(), 0, 0},
        {"quote first", at(0, '"'), 0, 0},
        {"quote last of the first eight", at(7, '"'), 0, 7},
        {"quote first of the second eight", at(8, '"'), 0, 8},
        {"quote in the tail past the eights", at(25, '"'), 0, 25},
        {"line feed", at(12, '\n'), 0, 12},
        {"carriage return", at(3, '\r'), 0, 3},
        {"tab", at(17, '\t'), 0, 17},
        {"nul", at(9, QChar(0)), 0, 9},
        {"'#' comes after the quote", at(5, '#'), 0, plain.size()},
        {"'!' comes before it", at(5, '!'), 0, 5},
        {"from past a quote", at(2, '"'), 3, plain.size()},
        {"from on a quote", at(10, '"'), 10, 10},
        {"from in the middle of eight", at(14, '"'), 11, 14},
        {"high characters pass", high, 0, high.size() - 1},
        {"at the end", plain, plain.size(), plain.size()},
    };
    for (const TScan& scan : scans) {
        SCOPED_TRACE(scan.Name);
        EXPECT_EQ(TCSVTable::FindQuoteOrControl(scan.Text, scan.From), scan.Found);
    }
}
