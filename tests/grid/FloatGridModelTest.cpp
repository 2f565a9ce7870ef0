/*
 * Checks TFloatGridModel without a view: how format codes turn stored cell text into shown text,
 * how numbers and typed input are limited and scaled on the way in, and which events fire in which
 * order. Cells hold text, so the tests set format codes, limits or value names first, then write a
 * cell through one of the setters and compare the stored or shown text. Expected decimals pass
 * through the current format settings, since numbers are stored in the locale's form. TGridFixture
 * builds grids with one code per column, TEventLog turns events into comparable strings, and
 * TEditingModel stands in for an open editor.
 */
#include "grid/FloatGridModel.h"
#include "TestSupport.h"
#include "core/model/HourvaneFolders.h"
#include "grid/GridDateTexts.h"
#include "grid/GridFormatCodes.h"
#include "platform/DateTimeSerial.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

using hvtest::Q;

// A grid of one fixed row and column and the codes given, one per column from column 1.
struct TGridFixture
{
    // Public, so that tests can go on to set limits, value names or handlers after the constructor
    // has put the codes in place.
    TFloatGridModel grid;
    explicit TGridFixture(const QStringList& codes, int rows = 5)
    {
        // One column more than there are codes, because column 0 is fixed. The extra "f" entry
        // below fills index 0, so codes[0] applies to column 1. Limits and value names passed by
        // the tests need the same leading entry for column 0.
        grid.SetColCount(static_cast<int>(codes.size()) + 1);
        grid.SetRowCount(rows);
        grid.SetFormats(QStringList{QStringLiteral("f")} + codes);
        grid.SetFormatType(ftColumn);
    }
};

// The locale's decimal text of a "." number.
QString L(const char* s)
{
    // Every dot is replaced, so this suits plain numbers only; a text such as a file name or a
    // dotted date would be changed too.
    QString t = Q(s);
    t.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
    return t;
}

} // namespace

TEST(FloatGridModelLocale, FormatCellTextOverEveryKindOfCode)
{
    // The order and the attached numbers both matter: "lookuplist index" counts from zero, so 2
    // gives Gamma, while "lookuplist object" goes by the attached number, so 20 gives Beta.
    // "lookuplist string" finds an entry ignoring case and shows it in the list's own spelling.
    TGridStrings lookup;
    lookup.Add(QStringLiteral("Alpha"), 10);
    lookup.Add(QStringLiteral("Beta"), 20);
    lookup.Add(QStringLiteral("Gamma"), 30);
    // Some results need working out. Bracket lists count from zero, so "1" picks Read Only, and an
    // index outside the list, negative or huge, gives "(no value)". "listcheckbox" reads the
    // number as bits: 5 is 1 + 4, the first and third entries, hence Alpha,Gamma. "&" codes take
    // days: 0.5 is 12.0 hours under h and 720 minutes under m, and a Duration of 1.5 is 36:00.
    // Code "i" cuts 12.7 down to 12 for display, unlike SetCell, which rounds.
    const struct
    {
        const char* code;
        const char* stored; // "." numbers are written in the locale's form
        const char* shown;  // likewise
        // Whether the lookup list is attached to column 1. The same code without a list falls
        // back: "lookuplist string" to "(no value)", "listcheckbox" to the plain number.
        bool withList;
    } cases[] = {
        {"0.00", "", "0.00", false},
        {"0.00", "1.5", "1.50", false},
        {"0.00", "abc", "abc", false},
        {"0.00;-", "0", "-", false},
        {"0.00;-", "", "-", false},
        {"[Default,Read Only,Hide]", "1", "Read Only", false},
        {"[Default,Read Only,Hide]", "3", "(no value)", false},
        {"[Default,Read Only,Hide]", "-1", "(no value)", false},
        {"[,Read Only,Hide]", "x", "(no value)", false},
        {"[Default,Read Only,Hide]#", "2", "Hide", false},
        {"[a,b]", "2147483647", "(no value)", false},
        {"lookuplist string", "beta", "Beta", true},
        {"lookuplist string", "Delta", "[Delta]", true},
        {"lookuplist string", "", "(none)", true},
        {"lookuplist string", "beta", "(no value)", false},
        {"lookuplist index", "2", "Gamma", true},
        {"lookuplist index", "7", "(none)", true},
        {"lookuplist object", "20", "Beta", true},
        {"lookuplist object", "21", "(none)", true},
        {"lookupedit", "free", "free", true},
        {"listcheckbox", "5", "Alpha,Gamma", true},
        {"listcheckbox", "5", "5", false},
        {"_Total", "12", "Total", false},
        {"\"Caption\"", "12", "Caption", false},
        {"x", "12", "", false},
        {"s20", "12", "", false},
        {"h", "12", "", false},
        {"g", "2.5", "2.5", false},
        {"g", "3", "3.0", false},
        {"g", "123456.78", "123456.8", false},
        {"i", "12.7", "12", false},
        {"b", "1", "True", false},
        {"b", "0", "False", false},
        {"$", "007", "007", false},
        {"$[a,b]", "b", "b", false},
        {"c", "255,Red", "255,Red", false},
        {"pDelete", "x", "x", false},
        {"*", "1234", "1234", false},
        {"r", "1.5", "1.5", false},
        {"r0.00", "1.5", "1.50", false},
        {"#0.0", "2", "2.0", false},
        {"\xe2\x82\xac 0.00", "1234.5", "\xe2\x82\xac 1234.50", false},
        {".b 0.0", "2", "b 2.0", false},
        {"0.0%", "12.34", "12.3%", false},
        {"0,000.00", "1234567.891", "1234567.89", false},
        {"&h:0.0", "0.5", "12.0", false},
        {"&m:0", "0.5", "720", false},
        {"&Duration", "1.5", "36:00", false},
        {"&Date", "", "", false},
        {"&yyyy-mm-dd", "45356", "2024-03-05", false},
        {"&Date", "abc", "abc", false},
        {"tdd-mm-yyyy", "5-3-2024", "05-03-2024", false},
        {"tdd-mm-yyyy", "hello", "hello", false},
        {"tdd-mm-yyyy", "", "", false},
    };
    for (const auto& c : cases) {
        // A new grid for each case, so no list or text carries over from the one before.
        TGridFixture f({Q(c.code)});
        if (c.withList)
            f.grid.SetFormatStrings(1, &lookup);
        QString stored = Q(c.stored);
        // Codes with a 0 in them are treated as number patterns, so the stored dot becomes the
        // locale's separator. A stored text containing a comma, such as "255,Red", is left as
        // written.
        if (!QString(stored).remove(QLatin1Char('.')).contains(QLatin1Char(',')) &&
            QString::fromUtf8(c.code).contains(QLatin1Char('0')))
            stored = L(c.stored);
        // These codes also read numbers but need not contain a 0, so the test above misses them.
        // Code "r" stays out of both, and its "1.5" is expected back with the dot untouched.
        if (QString::fromUtf8(c.code).startsWith(QLatin1Char('&')) ||
            QString::fromUtf8(c.code) == QLatin1String("g") ||
            QString::fromUtf8(c.code) == QLatin1String("i"))
            stored = L(c.stored);
        f.grid.SetCells(1, 1, stored);
        QString expected = Q(c.shown);
        const QString code = Q(c.code);
        // Follows the same split as the stored text, so a code added to the table that shows
        // decimals without having a 0 must be named here as well.
        if (code.contains(QLatin1Char('0')) || code == QLatin1String("g"))
            expected.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        // Grouped digits need the locale's thousand separator, which the table's plain dot form
        // cannot express, so 1234567.891 gets its expected text built piece by piece.
        if (code == QLatin1String("0,000.00"))
            expected = QStringLiteral("1") + FormatSettings().ThousandSeparator +
                       QStringLiteral("234") + FormatSettings().ThousandSeparator +
                       QStringLiteral("567") + FormatSettings().DecimalSeparator +
                       QStringLiteral("89");
        EXPECT_EQ(f.grid.FormatCellText(1, 1, true), expected) << c.code << " / " << c.stored;
    }
}

// Text codes keep a cell's digits as typed (files and copies do not read them as numbers):
// compared ignoring case, after an access prefix.
TEST(FloatGridModel, TextFormatCodes)
{
    // An access prefix is dropped before the comparison: "r$p" counts as "$p" and "Dlookupedit" as
    // "lookupedit", while "r" alone leaves nothing and is not text. Near misses such as "$x" and
    // "lookupedit2" show that a matching beginning is not enough for those codes.
    const struct
    {
        const char* code;
        bool text;
    } cases[] = {
        {"$", true},
        {"$p", true},
        {"$\\", true},
        {"$[Open,Closed]", true},
        {"$LIST", true},
        {"LookupEdit", true},
        {"lookuplist string", true},
        {"tDate", true},
        {"Time", true},
        {"r$p", true},
        {"Dlookupedit", true},
        {"#T", true},
        {"0.00", false},
        {"", false},
        {"$x", false},
        {"lookuplist object", false},
        {"lookupedit2", false},
        {"&h:0.00", false},
        {"r", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTextFormat(Q(c.code)), c.text) << c.code;
}

TEST(FloatGridModel, NullAsMinusAndHeaderCollapse)
{
    TGridFixture f({QStringLiteral("0.00"), QStringLiteral("$")});
    f.grid.SetDisplayNullAsMinus(true);
    // Both cells are empty, but only the number column shows a minus; the text column stays blank.
    EXPECT_EQ(f.grid.FormatCellText(1, 1, true), QStringLiteral("-"));
    EXPECT_EQ(f.grid.FormatCellText(2, 1, true), QString());
    EXPECT_EQ(f.grid.GetFormat(0, 0), QStringLiteral("f"));
    // Collapsing changes the code reported for the corner cell from "f" to "h", though the format
    // list itself was not touched.
    f.grid.SetHeaderCollapse(true);
    EXPECT_EQ(f.grid.GetFormat(0, 0), QStringLiteral("h"));
    QString rest;
    f.grid.SetFormats({QStringLiteral("f"), QStringLiteral("0.00;-")});
    // The code is split at the semicolon: "0.00;-" gives "0.00" as the format and "-" as the rest,
    // the text shown for zero or empty cells.
    EXPECT_EQ(f.grid.GetFormatWithRest(1, 1, rest), QStringLiteral("0.00"));
    EXPECT_EQ(rest, QStringLiteral("-"));
    EXPECT_EQ(f.grid.GetFormat(5, 1), QStringLiteral("0.00")); // past the entries
}

TEST(FloatGridModelLocale, SetCellClampsRoundsAndSkipsTexts)
{
    TGridFixture f({QStringLiteral("0.00"), QStringLiteral("i"), QStringLiteral("$"),
                    QStringLiteral("x"), QStringLiteral("0.00"), QStringLiteral("0.00")});
    // Entries are "low,high" per column, the first one for column 0. "*" leaves a side open, so
    // column 5 takes -50 as it is but cuts 50 to 10. An entry without a comma, as in column 6,
    // limits nothing.
    f.grid.SetLimits({QString(), QStringLiteral("0,100"), QString(), QString(), QString(),
                      QStringLiteral("*,10"), QStringLiteral("5")});
    // Column 2 rounds halves to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. A
    // third is written with 15 significant digits.
    const struct
    {
        int col;
        double value;
        const char* stored;
    } cases[] = {
        {1, 150, "100"}, {1, -5, "0"},    {1, 1.0 / 3, "0.333333333333333"},
        {2, 2.5, "2"},   {2, 3.5, "4"},   {2, -2.5, "-2"},
        {5, 50, "10"},   {5, -50, "-50"}, {6, 50, "50"}, // no comma: no limit
    };
    for (const auto& c : cases) {
        f.grid.SetCell(c.col, 1, c.value);
        EXPECT_EQ(f.grid.Cells(c.col, 1), L(c.stored)) << c.col << " " << c.value;
    }
    // Number setters skip "$" and "x" columns without an error: the text already there survives,
    // and an empty cell stays empty.
    f.grid.SetCells(3, 1, QStringLiteral("keep"));
    f.grid.SetCell(3, 1, 7);
    f.grid.SetCell(4, 1, 7);
    EXPECT_EQ(f.grid.Cells(3, 1), QStringLiteral("keep"));
    EXPECT_EQ(f.grid.Cells(4, 1), QString());
    // The value is read back from its 15 digit text, so it differs from 1.0 / 3 in the last places
    // and needs a tolerance.
    EXPECT_NEAR(f.grid.GetCell(1, 1), 1.0 / 3, 1e-15);
    f.grid.SetCells(1, 1, QStringLiteral("12abc"));
    EXPECT_EQ(f.grid.GetCell(1, 1), 0); // the whole text must be a number
}

TEST(FloatGridModel, CellIdsAndTypedAccessors)
{
    TGridFixture f({QStringLiteral("0.00"), QStringLiteral("b"), QStringLiteral("&Date"),
                    QStringLiteral("tdd-mm-yyyy"), QStringLiteral("$"), QStringLiteral("c")});
    // An ID of -1 means none is set, so 0 is a real ID. CellIDN shifts it by one into an unsigned
    // number: 0 becomes 1 and -1 becomes 0.
    EXPECT_EQ(f.grid.CellID(1, 1), -1);
    f.grid.SetCellID(1, 1, 0);
    EXPECT_EQ(f.grid.CellID(1, 1), 0);
    EXPECT_EQ(f.grid.CellIDN(1, 1), 1u);
    f.grid.SetCellID(1, 1, -1);
    EXPECT_EQ(f.grid.CellIDN(1, 1), 0u);

    // The cell is judged as text, not as a number: "0.0" counts as true, and only the exact "0"
    // beside the empty, no and false texts counts as false. Case is ignored.
    for (const char* t : {"True", "TRUE", "yes", "1", "0.0"}) {
        f.grid.SetCells(2, 1, Q(t));
        EXPECT_TRUE(f.grid.GetCellBool(2, 1)) << t;
    }
    for (const char* t : {"", "No", "FALSE", "0"}) {
        f.grid.SetCells(2, 1, Q(t));
        EXPECT_FALSE(f.grid.GetCellBool(2, 1)) << t;
    }
    // The handler may replace the text before it is judged; setting done makes its output count,
    // so "x" is read as "True".
    f.grid.OnInterpretCell = [](TFloatGridModel*, int, int, const QString& cell, QString& out,
                                bool& done) {
        if (cell == QLatin1String("x")) {
            out = QStringLiteral("True");
            done = true;
        }
    };
    f.grid.SetCells(2, 1, QStringLiteral("x"));
    EXPECT_TRUE(f.grid.GetCellBool(2, 1));
    f.grid.OnInterpretCell = nullptr;

    f.grid.SetCells(1, 1, L("2.5"));
    // Halves go to the even neighbour here too, 2.5 to 2 and 3.5 to 4. A number too large for an
    // integer throws instead of wrapping round.
    EXPECT_EQ(f.grid.GetCellInteger(1, 1), 2);
    f.grid.SetCells(1, 1, L("3.5"));
    EXPECT_EQ(f.grid.GetCellInteger(1, 1), 4);
    f.grid.SetCells(1, 1, QStringLiteral("1E20"));
    EXPECT_THROW(f.grid.GetCellInteger(1, 1), ERangeError);

    // The format code decides how a date is stored: "&Date" keeps the serial day number 44197,
    // "tdd-mm-yyyy" keeps readable text in that pattern. Both read back as the same day, while a
    // "$" column refuses dates in both directions.
    f.grid.SetCellDateTime(3, 1, EncodeDate(2021, 1, 1));
    EXPECT_EQ(f.grid.Cells(3, 1), QStringLiteral("44197"));
    EXPECT_EQ(f.grid.GetCellDateTime(3, 1), 44197);
    f.grid.SetCellDateTime(4, 1, EncodeDate(2021, 1, 1));
    EXPECT_EQ(f.grid.Cells(4, 1), QStringLiteral("01-01-2021"));
    EXPECT_EQ(f.grid.GetCellDateTime(4, 1), 44197);
    EXPECT_THROW(f.grid.SetCellDateTime(5, 1, 1), Exception);
    EXPECT_THROW(f.grid.GetCellDateTime(5, 1), Exception);

    f.grid.SetCells(6, 1, QStringLiteral("255,Red"));
    f.grid.SetCells(6, 0, QStringLiteral("255,Red"));
    // In a data row the part after the comma is displayed; in the fixed row the same text is
    // returned whole.
    EXPECT_EQ(f.grid.GetCellDisplay(6, 1), QStringLiteral("Red"));
    EXPECT_EQ(f.grid.GetCellDisplay(6, 0), QStringLiteral("255,Red"));
}

TEST(FloatGridModel, PlaceholderRowHidesAnEmptyGrid)
{
    // RowCount() on the model and on GridCells() can differ: with no data rows the model reports
    // 1, while the underlying grid keeps a second row folded to height -1. Code that indexes
    // GridCells() must allow for that placeholder.
    TFloatGridModel grid;
    int sizeChanges = 0;
    grid.OnSizeChanged = [&](TFloatGridModel*) { ++sizeChanges; };
    EXPECT_EQ(grid.RowCount(), 5);
    grid.SetRowCount(1);
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.GridCells().RowCount(), 2);
    EXPECT_EQ(grid.GridCells().RowHeight(1), -1);
    // Leaving the empty state turns the placeholder into a real row, so its height has to come
    // back to the default or the row would stay hidden.
    grid.SetRowCount(2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.GridCells().RowHeight(1), grid.DefaultRowHeight());
    EXPECT_EQ(sizeChanges, 2);
    // Setting the count it already has fires no event; the total stays at the two real changes.
    grid.SetRowCount(2);
    EXPECT_EQ(sizeChanges, 2);

    // A real single row folded away still counts.
    grid.GridCells().SetRowHeight(1, -1);
    EXPECT_EQ(grid.RowCount(), 2);
    // Growing from a real row leaves its folded height alone; only the placeholder is unfolded.
    grid.SetRowCount(3);
    EXPECT_EQ(grid.GridCells().RowHeight(1), -1);

    // An oversized request is cut so that columns times rows stays within MaxGridCells, and the
    // product is taken in 64 bits. A negative count ends as the header row alone.
    grid.SetDataRowCount(100'000'000);
    EXPECT_LE(static_cast<int64_t>(grid.ColCount()) * grid.GridCells().RowCount(), MaxGridCells);
    grid.SetDataRowCount(-5);
    EXPECT_EQ(grid.RowCount(), 1);
}

TEST(FloatGridModel, RowCommandsKeepTheLastDataRow)
{
    TFloatGridModel grid;
    grid.SetRowCount(2);
    // With two rows, row 1 is the only data row, and the delete command leaves the count as it
    // was.
    grid.SetRow(1);
    grid.DeleteCurrentRow();
    EXPECT_EQ(grid.RowCount(), 2);
    grid.SetRowCount(4);
    grid.SetRow(3);
    // Deleting the last row moves the current row up from 3 to 2, so it still points at an
    // existing row.
    grid.DeleteCurrentRow();
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Row(), 2);
    // The argument leaves out the fixed row, so 3 gives a RowCount of 4. Growing also moves the
    // current row to the new last row, just as AddColAtEnd moves to the new column.
    grid.SetDataRowCount(3);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Row(), 3);
    grid.AddColAtEnd();
    EXPECT_EQ(grid.ColCount(), 6);
    EXPECT_EQ(grid.Col(), 5);
    grid.DeleteLastCol();
    EXPECT_EQ(grid.ColCount(), 5);
}

TEST(FloatGridModel, HeadersFillOnlyExistingCells)
{
    TFloatGridModel grid;
    // Seven headers meet a grid of five columns, so E lands in the last column, 4. Column headers
    // start at column 0, whereas row headers start at row 1, below the corner cell.
    grid.SetColumnHeaders({Q("A"), Q("B"), Q("C"), Q("D"), Q("E"), Q("F"), Q("G")});
    grid.SetRowHeaders({Q("r1"), Q("r2")});
    EXPECT_EQ(grid.Cells(4, 0), Q("E"));
    EXPECT_EQ(grid.Cells(0, 1), Q("r1"));
    EXPECT_EQ(grid.Cells(0, 2), Q("r2"));
    EXPECT_EQ(grid.Cells(0, 3), QString());
}

TEST(FloatGridModel, FlagListsGrowByNine)
{
    TFloatGridModel grid;
    EXPECT_FALSE(grid.RowUpdate(5));
    grid.SetRowUpdate(5, true);
    // Flags are kept as text, one character per index, "1" for set and a blank for clear. Index 5
    // needs one block of nine characters; index 9 is the first past it and brings the length to
    // 18.
    EXPECT_EQ(grid.BoolListText(1), std::string("     1   "));
    grid.SetRowUpdate(9, true);
    EXPECT_EQ(grid.BoolListText(1).size(), 18u);
    // Clearing a flag past the end leaves the list as it is, because a missing entry already reads
    // as false.
    grid.SetRowUpdate(40, false);
    EXPECT_EQ(grid.BoolListText(1).size(), 18u);
    // A negative index reads as false and writing to it does not throw, but an unknown list
    // number, here 8, throws.
    EXPECT_FALSE(grid.GetBoolList(-1, 1));
    grid.SetBoolList(-1, 1, true);
    EXPECT_THROW(grid.GetBoolList(0, 8), ERangeError);
    // The row flags set above make the grid count as changed. The state can be reset by hand but
    // not raised, so passing true throws.
    EXPECT_TRUE(grid.IsChanged());
    grid.SetIsChanged(false);
    EXPECT_FALSE(grid.IsChanged());
    EXPECT_THROW(grid.SetIsChanged(true), Exception);
    grid.SetFormatEnabled(2, false);
    EXPECT_FALSE(grid.GetCellEnabled(2, 1));
    EXPECT_TRUE(grid.GetCellEnabled(1, 1));
}

namespace {

// Records events as strings so that a whole sequence can be compared at once. The handlers hold a
// pointer to the log, so it must stay in place while the grid can still fire. States are written
// as enum numbers, which ties the expected strings to the enum's order.
struct TEventLog
{
    std::vector<std::string> events;
    void Attach(TFloatGridModel& grid)
    {
        grid.OnChange = [this](TFloatGridModel*) { events.push_back("change"); };
        grid.OnChanged = [this](TFloatGridModel* g) {
            events.push_back("changed " + std::to_string(g->ChangedCol()) + "," +
                             std::to_string(g->ChangedRow()) + " " +
                             std::to_string(int(g->ChangedState())) + " " +
                             g->Cells(g->ChangedCol(), g->ChangedRow()).toStdString());
        };
        // The flag for "handled" is left untouched, so the single cell events still follow the
        // range event.
        grid.OnChangedRange = [this](TFloatGridModel*, const TGridRect& r, TFloatGridChangedState s,
                                     bool&) {
            events.push_back("range " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "-" +
                             std::to_string(r.Right) + "," + std::to_string(r.Bottom) + " " +
                             std::to_string(int(s)));
        };
    }
};

// A view whose editor is open: typed text stays pending until the entry ends.
class TEditingModel : public TFloatGridModel
{
public:
    // Tests switch this by hand; it has to be false again before FinishCellChange for the pending
    // entry to be reported as ended.
    bool editing = false;

protected:
    bool EditorActive() const override { return editing; }
};

} // namespace

TEST(FloatGridModel, EventOrderForTypingSettersAndClear)
{
    TEditingModel grid;
    grid.SetColCount(3);
    grid.SetFormats({Q("f"), Q("0.00"), Q("$")});
    grid.SetFormatType(ftColumn);
    grid.SetLimits({QString(), Q("0,100")});
    TEventLog log;
    log.Attach(grid);

    // Typing: stored on every hand-over, reported when the entry ends, clamped first.
    grid.editing = true;
    // The cell is remembered as changed while the editor is open. Finishing the entry cuts 150 to
    // the limit 100 before OnChanged fires, so the handler sees the final text, and then the
    // changed cell goes back to -1.
    grid.SetCellInput(1, 1, Q("150"), true);
    EXPECT_EQ(grid.ChangedCol(), 1);
    grid.editing = false;
    grid.FinishCellChange();
    EXPECT_EQ(log.events, (std::vector<std::string>{"change", "changed 1,1 0 100"}));
    EXPECT_EQ(grid.ChangedCol(), -1);

    // Number setters: OnChange only, and only when the text changes.
    log.events.clear();
    grid.SetCell(1, 2, 5);
    // The second call would write the same text "5", so it fires nothing.
    grid.SetCell(1, 2, 5);
    EXPECT_EQ(log.events, (std::vector<std::string>{"change"}));

    // Clear: flags, OnChange, then the range with the reason and each cell.
    log.events.clear();
    // Three columns and three rows leave the data cells 1,1 to 2,2. They are reported row by row,
    // and the trailing blank in each string is the emptied cell's text.
    grid.SetRowCount(3);
    grid.Clear();
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"change", "range 1,1-2,2 2", "changed 1,1 2 ",
                                        "changed 2,1 2 ", "changed 1,2 2 ", "changed 2,2 2 "}));
    EXPECT_EQ(grid.ChangedState(), csUser);

    // An empty grid still reports its (empty) range.
    log.events.clear();
    // With the header row alone, the bottom (0) lies above the top (1). Handlers must cope with
    // such a range; no single cell events follow it.
    grid.SetRowCount(1);
    grid.Clear();
    EXPECT_EQ(log.events, (std::vector<std::string>{"change", "range 1,1-2,0 2"}));

    // A range that starts in a fixed row reports nothing.
    log.events.clear();
    // The fields run left, top, right, bottom, so this range begins in fixed row 0.
    grid.DoChangedRange({1, 0, 2, 1}, csPaste);
    EXPECT_TRUE(log.events.empty());
}

TEST(FloatGridModel, HandlersThatThrowLeaveTheGridUsable)
{
    TFloatGridModel grid;
    grid.SetRowCount(3);
    int changes = 0;
    grid.OnChange = [&](TFloatGridModel* g) {
        ++changes;
        EXPECT_FALSE(g->OnChange); // detached while it runs
        throw std::runtime_error("handler");
    };
    EXPECT_THROW(grid.SetCell(1, 1, 3), std::runtime_error);
    // The handler is put back even though it threw. Without that, one failure would silence all
    // later change events.
    EXPECT_TRUE(grid.OnChange);
    grid.OnChange = nullptr;

    grid.OnChangedRange = [](TFloatGridModel* g, const TGridRect&, TFloatGridChangedState,
                             bool& handled) {
        EXPECT_EQ(g->ChangedState(), csPaste);
        handled = false;
        throw std::runtime_error("range");
    };
    // Leaves a changed cell pending, to prove that a range handler that throws still resets both
    // the state and the changed cell.
    grid.SetChangedCell(1, 1);
    EXPECT_THROW(grid.DoChangedRange({1, 1, 2, 2}, csPaste), std::runtime_error);
    EXPECT_EQ(grid.ChangedState(), csUser);
    EXPECT_EQ(grid.ChangedCol(), -1);

    // Setting handled tells the grid that the whole range is dealt with, so OnChanged is not
    // called for its cells.
    grid.OnChangedRange = [](TFloatGridModel*, const TGridRect&, TFloatGridChangedState,
                             bool& handled) { handled = true; };
    int changed = 0;
    grid.OnChanged = [&](TFloatGridModel*) { ++changed; };
    grid.DoChangedRange({1, 1, 2, 2}, csPaste);
    EXPECT_EQ(changed, 0);
    // With no range handler the paste goes straight to the single cell event, and a throw from
    // there must restore the state in the same way.
    grid.OnChangedRange = nullptr;
    grid.OnChanged = [&](TFloatGridModel* g) {
        EXPECT_EQ(g->ChangedState(), csPaste);
        throw std::runtime_error("changed");
    };
    EXPECT_THROW(grid.DoChangedRange({1, 1, 1, 1}, csPaste), std::runtime_error);
    EXPECT_EQ(grid.ChangedState(), csUser);
    EXPECT_EQ(grid.ChangedRow(), -1);
    EXPECT_EQ(changes, 1);
}

TEST(FloatGridModel, ClearUpdateKeepsTheCellBeingEdited)
{
    TEditingModel grid;
    grid.SetRowUpdate(1, true);
    grid.SetRowUpdate(3, true);
    grid.SetColUpdate(2, true);
    grid.SetCol(2);
    grid.SetRow(3);
    // The open editor sits at column 2, row 3. ClearUpdate spares the flags of that column and
    // row, so the entry in progress is not lost, and clears row 1.
    grid.editing = true;
    grid.ClearUpdate();
    EXPECT_TRUE(grid.RowUpdate(3));
    EXPECT_TRUE(grid.ColUpdate(2));
    EXPECT_FALSE(grid.RowUpdate(1));
}

TEST(FloatGridModelLocale, ValidationOfCodesAndTexts)
{
    TScopedFormatSettings locale(QLocale::system()); // the run's own locale
    // Runs once the locale is in place and before GridDateFormats is read. The date text is then
    // written with the same settings used for input, so the case holds under any locale.
    PrepareGridDateFormats();
    const double mar5 = EncodeDate(2024, 3, 5);
    const TFormatSettings& input = GridDateFormats(false);
    const QString dateText = FormatDateTimeText(input.ShortDateFormat, mar5, input);
    // A false result may still leave a usable text: 150 is refused but replaced by the limit 100,
    // while "abc" in a number column is emptied. Durations become days: 25:00 is 25 / 24 =
    // 1.04166666666667, and both 1.5 and 1:30 hours are 1.5 / 24 = 0.0625. A "&Date" column
    // accepts text it cannot read and keeps it.
    const struct
    {
        const char* code;
        QString text;
        bool valid;
        QString result;
    } cases[] = {
        {"0.00", Q("abc"), false, QString()},
        {"0.00", L("150"), false, Q("100")},
        {"0.00", L("-1"), false, Q("0")},
        {"0.00", L("50"), true, L("50")},
        {"$", Q("abc"), true, Q("abc")},
        {"*", Q("secret"), true, Q("secret")},
        {"c", Q("255,Red"), true, Q("255,Red")},
        {"#$", Q("abc"), true, Q("abc")},
        {"lookupedit", Q("abc"), true, Q("abc")},
        {"[a,b]", Q("abc"), true, Q("abc")},
        {"tdd-mm-yyyy", Q("abc"), true, Q("abc")},
        {"&h:0.0", Q("abc"), false, QString()},
        {"&Date", dateText, true, QString::number(mar5)},
        {"&Date", Q("45356"), true, Q("45356")},
        {"&Date", Q("abc"), true, Q("abc")},
        {"&Time", Q("12:00"), true, L("0.5")},
        {"&Duration", Q("25:00"), true, L("1.04166666666667")},
        {"&Duration", Q("12:00"), true, L("0.5")},
        {"&DurationHours", L("1.5"), true, L("0.0625")},
        {"&DurationHours", Q("1:30"), true, L("0.0625")},
    };
    for (const auto& c : cases) {
        TGridFixture f({Q(c.code)});
        if (Q(c.code) == QLatin1String("0.00"))
            f.grid.SetLimits({QString(), Q("0,100")});
        // A copy, because ConvertCellInput writes the converted text back into its argument.
        QString text = c.text;
        EXPECT_EQ(f.grid.ConvertCellInput(1, 1, text, true, true), c.valid) << c.code;
        EXPECT_EQ(text, c.result) << c.code << " " << c.text.toStdString();
    }
}

TEST(FloatGridModelLocale, ValueNamesScaleBothWays)
{
    TGridFixture f({Q("$"), Q("0.00"), Q("0.00"), Q("0.00"), Q("0.00"), Q("&h:0.00"), Q("$")});
    // Each entry is a name, then an optional default after "=" and an optional scale after the
    // comma. The degree sign is cut off from the "C" in the source because C is a hex digit and
    // would otherwise be read as part of the escape.
    f.grid.SetValueNames({Q("Head"), Q("Task"), Q("Price=0.5,*100"),
                          Q("Temp=,\xc2\xb0"
                            "C"),
                          Q("Per=,/1000"), Q("Off=,-5"), Q("Hours"), Q("Rate=1.5"), Q("Up=,MM")});
    // Names are found ignoring case, and the index counts the "Head" entry, so it equals the
    // column number.
    EXPECT_EQ(f.grid.GetValueIndex(Q("price")), 2);
    EXPECT_EQ(f.grid.GetValueIndex(Q("Task")), 1);
    EXPECT_FALSE(f.grid.GetValueExists(Q("Total")));
    try {
        f.grid.GetValueIndex(Q("Total"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), Q("ValueName Total not found in ValueNames..."));
    }
    // Stored to shown: 0.5 * 100 = 50, 300 - 273 = 27, 2500 / 1000 = 2.5 and 10 - 5 = 5. Column 6
    // has no scale of its own; its "&h" code turns half a day into 12 hours.
    const struct
    {
        int col;
        double stored;
        double shown;
    } cases[] = {{2, 0.5, 50}, {3, 300, 27}, {4, 2500, 2.5}, {5, 10, 5}, {6, 0.5, 12}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(f.grid.ScaleCellValue(c.col, 1, c.stored, false), c.shown) << c.col;
        // Passing true runs the scale backwards, from shown to stored. The small tolerance allows
        // for rounding in the reverse step.
        EXPECT_NEAR(f.grid.ScaleCellValue(c.col, 1, c.shown, true), c.stored, 1e-12) << c.col;
    }
    EXPECT_EQ(f.grid.ScaleCellValue(8, 1, 7, false), 7); // "MM" is no unit

    // Typing goes through the scale; the shown text comes back.
    f.grid.SetCellInput(2, 1, L("25"), true);
    EXPECT_EQ(f.grid.Cells(2, 1), L("0.25"));
    f.grid.SetCellInput(6, 1, Q("6"), true);
    EXPECT_EQ(f.grid.Cells(6, 1), L("0.25"));
    EXPECT_EQ(f.grid.FormatCellText(6, 1, true), L("6.00"));

    // Defaults: numbers in the locale's form, texts as written.
    f.grid.SetFormats(
        {Q("f"), Q("$"), Q("0.00"), Q("0.00"), Q("0.00"), Q("0.00"), Q("0.00"), Q("0.00"), Q("$")});
    f.grid.SetColCount(9);
    // Column 1 is a text column and keeps "1.5" as written, while number column 7 gets the
    // locale's form. A default is a stored value, not a shown one: Price holds 0.5, although its
    // scale would show 50.
    f.grid.SetValueNames({Q("Head"), Q("Task=1.5"), Q("Price=0.5,*100"), Q("x"), Q("x"), Q("x"),
                          Q("x"), Q("Rate=1.5")});
    f.grid.SetDefaultValues();
    EXPECT_EQ(f.grid.Cells(1, 3), Q("1.5"));
    EXPECT_EQ(f.grid.Cells(7, 3), L("1.5"));
    EXPECT_EQ(f.grid.Cells(2, 3), L("0.5"));
    f.grid.SetCellID(7, 2, 4);
    f.grid.SetCells(7, 2, Q("9"));
    // Going back to the default also drops the cell's ID, not just its text.
    f.grid.ClearCellToDefault(7, 2);
    EXPECT_EQ(f.grid.Cells(7, 2), L("1.5"));
    EXPECT_EQ(f.grid.CellID(7, 2), -1);
}

TEST(FloatGridModel, RowFormatsAddressRowsByName)
{
    TFloatGridModel grid;
    grid.SetFormats({Q("f"), Q("0.00"), Q("i")});
    // Formats and names now run down the rows, so "Hours" is row 1 and "Count" row 2, and the
    // number passed with a name is the column. Disabling "Count" therefore disables row 2.
    grid.SetFormatType(ftRows);
    grid.SetValueNames({Q("Head"), Q("Hours"), Q("Count")});
    grid.SetValueAsDouble(Q("Hours"), 2, 1.25);
    EXPECT_EQ(grid.Cells(2, 1), L("1.25"));
    EXPECT_EQ(grid.ValueAsDouble(Q("Hours"), 2), 1.25);
    grid.SetValueAsInteger(Q("Count"), 3, 7);
    EXPECT_EQ(grid.Cells(3, 2), Q("7"));
    EXPECT_EQ(grid.ValueAsDisplay(Q("Hours"), 2), L("1.25"));
    grid.SetValueEnabled(Q("Count"), false);
    EXPECT_FALSE(grid.GetCellEnabled(1, 2));
    EXPECT_TRUE(grid.GetCellEnabled(1, 1));
}

TEST(FloatGridModelLocale, CellsConvertedRoundTrips)
{
    TGridFixture f({Q("0.00"), Q("&h:0.0h"), Q("$"), Q("&Date")});
    f.grid.SetValueNames({Q("Head"), Q("Price=0,*100")});
    f.grid.SetCells(1, 1, L("123456.78"));
    // The conversion applies the scale but not the display pattern: 123456.78 * 100 comes out with
    // all its digits and without the two decimals of "0.00".
    EXPECT_EQ(f.grid.GetCellsConverted(1, 1), L("12345678"));
    f.grid.SetCells(2, 1, L("0.5"));
    EXPECT_EQ(f.grid.GetCellsConverted(2, 1), Q("12")); // hours, as pasted
    f.grid.SetCells(3, 1, Q("text"));
    EXPECT_EQ(f.grid.GetCellsConverted(3, 1), Q("text"));
    f.grid.SetCells(4, 1, Q("45356"));
    EXPECT_EQ(f.grid.GetCellsConverted(4, 1), Q("45356"));
    for (int col = 1; col <= 4; ++col) {
        // Taken before the cell is overwritten. Converting out and back must give the identical
        // text, not just a close number, or copying a cell onto itself would alter it.
        const QString stored = f.grid.Cells(col, 1);
        f.grid.SetCellsConverted(col, 1, f.grid.GetCellsConverted(col, 1));
        EXPECT_EQ(f.grid.Cells(col, 1), stored) << col;
    }
}
