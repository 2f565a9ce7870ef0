/*
 * Checks how the float grid exchanges its contents with the outside: clipboard text and pictures,
 * exported files, string lists and saved grid files. The tests usually shape a grid, fill it with
 * known cells, run one operation and compare the resulting text, bytes or cells. Shape must run
 * before Fill, because Fill walks the rows that exist by then. TTestGrid stands in for the resize
 * and export prompts, so no dialog blocks a run. Expected texts take their decimal and list
 * separators from FormatSettings, so they follow the active settings, and the copy tests share the
 * application's one clipboard.
 */
#include "TestSupport.h"
#include "grid/FloatGrid.h"
#include "grid/GridTextFiles.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

// A grid that answers its questions from the test instead of a message box.
class TTestGrid : public TFloatGrid
{
public:
    TPasteResizeAnswer Answer = TPasteResizeAnswer::Yes;
    // Counts the resize prompts, so a test can prove that a paste asked once and not once for rows
    // and once for columns.
    int Asked = 0;
    // An empty name plays the part of a cancelled prompt: PromptExportFile then returns false.
    QString ExportName;
    bool ExportComma = true;

protected:
    TPasteResizeAnswer PromptPasteResize() override
    {
        ++Asked;
        return Answer;
    }
    bool PromptExportFile(QString& fileName, bool& commaSeparated) override
    {
        fileName = ExportName;
        commaSeparated = ExportComma;
        return !ExportName.isEmpty();
    }
};

// One fixed row and column; a column of each kind of cell the exchange treats differently.
enum : int
{
    // These values are column indexes and must keep the order of the format and header lists in
    // Shape. A new kind of cell needs an entry at the same place in all three, ahead of
    // ColumnsCount.
    cText = 1,
    cMoney,
    cHours,
    cCaption,
    cSecret,
    cDate,
    cLookup,
    cReadOnly,
    cSecretRO,
    ColumnsCount
};

// Takes the number of data rows and adds one for the header, so Shape(grid, 3) gives RowCount 4
// with data in rows 1 to 3.
void Shape(TFloatGrid& grid, int dataRows)
{
    grid.SetColCount(ColumnsCount);
    grid.SetRowCount(dataRows + 1);
    grid.SetFormats({Q("f"), Q("$"), Q("0.00"), Q("&h:0.00"), Q("c"), Q("*"), Q("&Date"),
                     Q("lookupedit"), Q("r$"), Q("r*")});
    grid.SetFormatType(ftColumn);
    grid.SetColumnHeaders({Q(""), Q("Text"), Q("Money"), Q("Hours"), Q("Caption"), Q("Secret"),
                           Q("Date"), Q("Client"), Q("Fixed"), Q("Pin")});
    grid.InitializeGrid();
}

// Turns a number written with "." into the text the current settings use: under a decimal comma
// "1234.5" becomes "1234,5". Numbers set into or expected from cells go through it, or the tests
// would hold under a decimal point only.
QString Dec(const char* number)
{
    QString s = Q(number);
    s.replace(u'.', FormatSettings().DecimalSeparator);
    return s;
}

void Fill(TFloatGrid& grid)
{
    for (int r = 1; r < grid.RowCount(); ++r) {
        grid.SetCells(0, r, QString::number(r));
        // Row 1 carries the awkward values, a TAB and a line break here and an empty date below;
        // the other rows stay plain, so tests pick row 1 for the edge cases.
        grid.SetCells(cText, r, r == 1 ? Q("tab\there and\nline") : Q("plain %1").arg(r));
        grid.SetCells(cMoney, r, Dec("1234.5"));
        grid.SetCells(cHours, r, Dec("0.5")); // half a day: 12 hours
        grid.SetCells(cCaption, r, Q("255,Red"));
        grid.SetCells(cSecret, r, Q("hunter2"));
        grid.SetCells(cDate, r, r == 1 ? QString() : Dec("45000.25"));
        grid.SetCells(cLookup, r, Q("Smith, John"));
        grid.SetCells(cReadOnly, r, Q("keep"));
        grid.SetCells(cSecretRO, r, Q("1234"));
    }
}

} // namespace

TEST(GridClipboardLocale, CopyWritesTabsLineEndsMasksAndOneLinePerRow)
{
    TTestGrid grid;
    Shape(grid, 3);
    Fill(grid);
    // Two rows by three columns.
    grid.SetSelection({cHours, 2, cSecret, 3});
    // Hours leave the grid in the unit they are shown in: the stored 0.5 day times 24 gives 12.
    // The caption goes out as its raw text, the secret as a mask, and the last row ends with a
    // line break like the others.
    EXPECT_EQ(grid.SelectionText(false), Q("12\t255,Red\t***\r\n12\t255,Red\t***\r\n"));

    grid.SetSelection({cText, 1, cMoney, 1});
    // A TAB or line break inside a cell would make two cells or two rows of it.
    EXPECT_EQ(grid.SelectionText(false), Q("tab here and line\t") + Dec("1234.5") + Q("\r\n"));
    // The argument chooses between the plain value and the formatted one: with the "0.00" format,
    // 1234.5 copies as 1234.5 for false and as 1234.50 for true.
    EXPECT_EQ(grid.SelectionText(true), Q("tab here and line\t") + Dec("1234.50") + Q("\r\n"));

    // Copy All: fixed cells as they are, secrets behind a read-only prefix masked too, an
    // empty date stays empty.
    const QStringList all = grid.AllText(true).split(Q("\r\n"));
    // One header line, three data rows and the empty piece after the final line break make five.
    ASSERT_EQ(all.size(), 5);
    EXPECT_EQ(all[0], Q("\tText\tMoney\tHours\tCaption\tSecret\tDate\tClient\tFixed\tPin"));
    // Row 1 holds the empty date, which shows as two TABs in a row between the masked secret and
    // the client.
    EXPECT_TRUE(all[1].endsWith(Q("\t***\t\tSmith, John\tkeep\t***"))) << all[1].toStdString();
    EXPECT_TRUE(all[4].isEmpty());

    grid.SetSelection({cText, 2, cMoney, 2});
    grid.CopyToClipboard(false);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Q("plain 2\t") + Dec("1234.5") + Q("\r\n"));
}

TEST(GridClipboardLocale, CopyThenPasteGivesTheSameCells)
{
    TTestGrid source;
    Shape(source, 4);
    Fill(source);
    source.SetSelection({1, 1, ColumnsCount - 1, 4});
    source.CopyToClipboard(false);

    TTestGrid target;
    Shape(target, 4);
    // A single selected cell is only the starting point; the pasted block spreads right and down
    // from it over all nine data columns and four rows.
    target.SetSelection({1, 1, 1, 1});
    target.PasteFromClipboard();
    // These columns have to survive the round trip exactly. Hours are the telling case: 0.5 leaves
    // as 12 and must come back as 0.5, so copy and paste have to convert in opposite directions.
    for (int r = 1; r <= 4; ++r)
        for (int c : {int(cMoney), int(cHours), int(cDate), int(cLookup)})
            EXPECT_EQ(target.Cells(c, r), source.Cells(c, r)) << c << "," << r;
    // Secrets go out masked; captions and read-only cells keep what they hold.
    EXPECT_EQ(target.Cells(cCaption, 2), QString());
    // The mask is ordinary text to the paste, so a copied secret arrives as three asterisks and
    // its real value does not travel over the clipboard.
    EXPECT_EQ(target.Cells(cSecret, 2), Q("***"));
    EXPECT_EQ(target.Cells(cReadOnly, 2), QString());
    EXPECT_EQ(target.Cells(cText, 1), Q("tab here and line"));
}

TEST(GridClipboardLocale, PasteCases)
{
    // Read from the settings and not written as ";" or ",", so that the separator cases hold
    // whichever one is active.
    const QChar list = FormatSettings().ListSeparator;
    struct TCase
    {
        const char* name;
        QString text;
        TGridRect selection;
        // Expected cells "col,row=text" and the reported range.
        std::vector<std::tuple<int, int, QString>> cells;
        TGridRect range;
    };
    const std::vector<TCase> cases = {
        {"LF-only lines",
         Q("a\nb\n"),
         {1, 1, 1, 1},
         {{1, 1, Q("a")}, {1, 2, Q("b")}},
         {1, 1, 1, 2}},
        {"CR-only lines", Q("a\rb"), {1, 1, 1, 1}, {{1, 1, Q("a")}, {1, 2, Q("b")}}, {1, 1, 1, 2}},
        {"short last line reports the widest",
         Q("a\tb\tc\r\nd\r\n"),
         {1, 1, 1, 1},
         {{3, 1, Q("c")}, {1, 2, Q("d")}},
         {1, 1, 3, 2}},
        {"TAB wins over the list separator",
         Q("x") + list + Q("y\tz"),
         {1, 1, 1, 1},
         {{1, 1, Q("x") + list + Q("y")}, {2, 1, Q("z")}},
         {1, 1, 2, 1}},
        {"list separator",
         Q("p") + list + Q("q"),
         {1, 1, 1, 1},
         {{1, 1, Q("p")}, {2, 1, Q("q")}},
         {1, 1, 2, 1}},
        {"one value fills the selection but not read-only cells",
         Q("v"),
         {cCaption, 1, cReadOnly, 3},
         {{5, 1, Q("v")}, {cLookup, 3, Q("v")}, {cReadOnly, 2, Q("old")}, {cCaption, 1, Q("")}},
         {cCaption, 1, cReadOnly, 3}},
        {"a fixed start goes to the first data cell",
         Q("s"),
         {0, 0, 0, 0},
         {{1, 1, Q("s")}},
         {1, 1, 1, 1}},
    };
    // Each case gets a fresh grid, so cells and selection left by one paste cannot satisfy the
    // next one's expectations.
    for (const TCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        TTestGrid grid;
        grid.SetColCount(10);
        grid.SetRowCount(5);
        // The cells are mostly text here, so that pasted letters are not cleared as invalid
        // numbers. Column 4 stays a caption and column 8 read-only, the two kinds that a paste has
        // to pass over.
        grid.SetFormats({Q("f"), Q("$"), Q("$"), Q("$"), Q("c"), Q("$"), Q("$"), Q("lookupedit"),
                         Q("r$"), Q("$")});
        grid.SetFormatType(ftColumn);
        grid.InitializeGrid();
        for (int r = 1; r < 5; ++r)
            grid.SetCells(cReadOnly, r, Q("old"));
        // Starts as an impossible range, and the state below as a user change, so a paste that
        // never calls the handler fails the comparisons.
        TGridRect reported{-1, -1, -1, -1};
        TFloatGridChangedState state = csUser;
        TGridCoord changed;
        // Attached only after the read-only cells are filled, so what it records comes from the
        // paste. The changed column and row are read inside the callback, while the grid is
        // reporting this change.
        grid.OnChangedRange = [&](TFloatGridModel* g, const TGridRect& range,
                                  TFloatGridChangedState s, bool& handled) {
            reported = range;
            state = s;
            changed = {g->ChangedCol(), g->ChangedRow()};
            handled = true;
        };
        grid.SetSelection(tc.selection);
        grid.PasteText(tc.text);
        for (const auto& [c, r, text] : tc.cells)
            EXPECT_EQ(grid.Cells(c, r), text) << c << "," << r;
        // The range describes the block addressed, not the cells written: in the fill case it
        // spans columns 4 to 8 although the caption and read-only columns kept their contents.
        EXPECT_EQ(reported, tc.range);
        EXPECT_EQ(state, csPaste);
        EXPECT_EQ(changed, (TGridCoord{tc.range.Left, tc.range.Top}));
    }
}

TEST(GridClipboard, PasteGrowsAsksOrCallsTheOwner)
{
    TTestGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    // Text columns also where the paste adds them: validation clears words in number cells.
    grid.SetFormats({Q("f"), Q("$"), Q("$"), Q("$"), Q("$")});
    grid.SetFormatType(ftColumn);
    grid.InitializeGrid();
    grid.SetSelection({1, 2, 1, 2});
    // Three lines, the widest with three fields. Pasted at column 1, row 2 of a 3 by 3 grid, the
    // block needs columns 1 to 3 and rows 2 to 4, so one column and two rows are missing.
    const QString three = Q("a\tb\tc\r\nd\r\ne\r\n");

    // Without the right to add rows and without an owner the extra lines are dropped.
    grid.PasteText(three);
    // Only the part that fits is written: "a" and "b" land in row 2, while "c" and the lines "d"
    // and "e" have no cells.
    EXPECT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cells(2, 2), Q("b"));

    // The owner is asked once for every missing row.
    std::vector<int> modifyRows;
    grid.OnModify = [&](TFloatGrid* g, int row, int col, TGridModifyOption option, bool&) {
        EXPECT_EQ(col, 0);
        EXPECT_EQ(option, gmoInsertRow);
        modifyRows.push_back(row);
        // The handler has to add the row itself. The paste reads the new count afterwards, which
        // is why the second call arrives with row 3 instead of 2.
        g->SetRowCount(g->RowCount() + 1);
    };
    grid.SetSelection({1, 2, 1, 2});
    grid.PasteText(three);
    // Two rows are missing, so there are two calls. Each passes the last row at that moment: 2
    // while the grid has three rows, then 3 once it has four.
    EXPECT_EQ(modifyRows, (std::vector<int>{2, 3}));
    EXPECT_EQ(grid.Cells(1, 4), Q("e"));
    grid.OnModify = nullptr;

    // Cancel changes nothing; Yes grows rows and columns to the widest line.
    grid.SetMayAddDelRows(true);
    grid.SetMayAddDelCols(true);
    // The grid now has 3 columns and 5 rows. Pasting three fields and two lines at column 2, row 4
    // reaches column 4 and row 5, so both directions have to grow and one prompt covers them.
    grid.Answer = TPasteResizeAnswer::Cancel;
    grid.SetSelection({2, 4, 2, 4});
    grid.PasteText(Q("x\ty\tz\r\nw"));
    EXPECT_EQ(grid.Asked, 1);
    EXPECT_EQ(grid.Cells(2, 4), QString());
    grid.Answer = TPasteResizeAnswer::Yes;
    grid.PasteText(Q("x\ty\tz\r\nw"));
    // Start column 2 plus three fields gives 5 columns, and start row 4 plus two lines gives 6
    // rows. The selection then covers the pasted block, columns 2 to 4 and rows 4 to 5.
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(grid.Cells(4, 4), Q("z"));
    EXPECT_EQ(grid.Cells(2, 5), Q("w"));
    EXPECT_EQ(grid.Selection(), (TGridRect{2, 4, 4, 5}));

    // Growth stops at the grid's cell limit: an error, nothing changed.
    grid.SetColCount(1000);
    grid.SetSelection({1, 1, 1, 1});
    // From row 1 the 10001 lines would need 10002 rows, which at 1000 columns is over ten million
    // cells. The count is checked before any growth, so the grid still has 6 rows afterwards.
    EXPECT_THROW(grid.PasteText(Q("1\n").repeated(10001)), Exception);
    EXPECT_EQ(grid.RowCount(), 6);

    // Without the right to edit nothing happens.
    grid.SetMayEdit(false);
    grid.SetSelection({1, 1, 1, 1});
    grid.PasteText(Q("nope"));
    EXPECT_NE(grid.Cells(1, 1), Q("nope"));
}

TEST(GridClipboard, PictureIsTheGridAtItsSize)
{
    TFloatGrid grid;
    grid.SetFixedCols(0);
    grid.SetFixedRows(0);
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.SetColWidths(0, 50);
    grid.SetColWidths(1, 60);
    grid.SetRowHeights(0, 18);
    grid.SetRowHeights(1, 18);
    grid.SetCells(0, 0, Q("Total"));
    grid.SetCells(1, 1, Q("12"));
    const QImage picture = grid.GridPicture();
    // Each column and row adds its size plus one line, and one more line closes the outer edge: 1
    // + 51 + 61 = 113 wide and 1 + 19 + 19 = 39 high.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(113, 39));
    grid.CopyToClipboardAsPicture();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    ASSERT_TRUE(mime->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), picture.size());

    grid.SetColCount(700);
    EXPECT_THROW(grid.GridPicture(), Exception);

    // A pasted table of long texts, as another program receives it.
    TTestGrid pasted;
    // Thirty data rows for thirty pasted lines, so the paste fits without asking and the expected
    // height counts 31 rows with the header.
    Shape(pasted, 30);
    pasted.SetColWidths(cText, 180);
    QString text;
    for (int r = 0; r < 30; ++r)
        text += Q("Reviewing the quarterly report with the client, line %1\t%2\t0.25\n")
                    .arg(r)
                    .arg(r * 12.5);
    pasted.SetSelection({cText, 1, cText, 1});
    pasted.PasteText(text);
    const QImage table = pasted.GridPicture();
    EXPECT_EQ(table.deviceIndependentSize().height(), 1 + 31 * (pasted.DefaultRowHeight() + 1));
    // Saving the picture is optional and for looking at by eye; without the variable nothing is
    // written, and no check depends on it.
    const QString out = qEnvironmentVariable("HV_SHOT_DIR");
    if (!out.isEmpty())
        table.save(out + Q("/pasted_grid.png"));
}

TEST(GridClipboard, PictureIsDrawnAtTheDevicePixelRatio)
{
    TTestGrid grid;
    Shape(grid, 3);
    Fill(grid);
    const QImage once = grid.GridPicture(1);
    const QImage twice = grid.GridPicture(2);
    EXPECT_EQ(twice.size(), once.size() * 2);
    EXPECT_EQ(twice.deviceIndependentSize(), once.deviceIndependentSize());
    // Drawn, not enlarged: an enlarged picture repeats every pixel in a 2 x 2 block, while
    // text and lines drawn at the finer grid vary inside many of them.
    int varied = 0;
    // Steps by two so that each block starts on even coordinates, just where plain enlargement
    // would put the four copies of one pixel. Blocks at odd offsets would straddle two source
    // pixels and vary even in an enlarged picture.
    for (int y = 0; y + 1 < twice.height(); y += 2)
        for (int x = 0; x + 1 < twice.width(); x += 2) {
            const QRgb p = twice.pixel(x, y);
            if (twice.pixel(x + 1, y) != p || twice.pixel(x, y + 1) != p ||
                twice.pixel(x + 1, y + 1) != p)
                ++varied;
        }
    EXPECT_GT(varied, 200);
    // The text keeps its size in points: its ink in the first data row is twice as tall.
    auto inkHeight = [](const QImage& image, int top, int bottom, int left, int right) {
        int first = -1, last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    first = first < 0 ? y : first;
                    last = y;
                    // Leaves only the inner loop: one dark pixel is enough to count the row, and
                    // the scan goes on with the next one.
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    // Skips the outer line, the header row and the line below it, and stops short of the row's
    // lower line, which would otherwise count as ink. With heights of 18 the scan runs from 20 up
    // to but not including 37.
    const int rowTop = grid.RowHeights(0) + 2, rowBottom = rowTop + grid.RowHeights(1) - 1;
    // Adds up the fixed and the text column, each with its line, to reach the first pixel of the
    // money column. The number there has no descenders and is not the awkward row 1 text.
    int left = 1;
    for (int c = 0; c < cMoney; ++c)
        left += grid.ColWidths(c) + 1;
    const int right = left + grid.ColWidths(cMoney) - 1;
    const int small = inkHeight(once, rowTop, rowBottom, left, right);
    const int large = inkHeight(twice, rowTop * 2, rowBottom * 2, left * 2, right * 2);
    // Guards the next check: if no ink were found in either picture, 0 would match twice 0 and the
    // comparison would pass without measuring anything.
    EXPECT_GT(small, 4);
    // Two pixels of slack allow for glyph edges that round or smooth differently at the finer
    // scale.
    EXPECT_NEAR(large, small * 2, 2);
}

// --- Export, string lists and files ---

TEST(GridExportLocale, DelimitedQuotingFixedWidthAndSelections)
{
    const QChar list = FormatSettings().ListSeparator;
    TTestGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetFormats({Q("f"), Q("$"), Q("r*")});
    grid.SetFormatType(ftColumn);
    grid.SetColumnHeaders({Q(""), Q("Name"), Q("Pin")});
    grid.InitializeGrid();
    grid.SetCells(1, 1, Q("a") + list + Q("b"));
    grid.SetCells(2, 1, Q("12"));
    grid.SetCells(1, 2, Q("say \"hi\""));
    grid.SetCells(2, 2, Q("ab"));

    QStringList lines(Q("kept"));
    ASSERT_TRUE(grid.WriteToStrings(lines, false));
    // The lines are appended behind what the list already held, without the header row or fixed
    // column. A field holding the separator or a quote is wrapped in quotes, with inner quotes
    // doubled; the read-only secret is masked.
    EXPECT_EQ(lines, (QStringList{Q("kept"), Q("\"a") + list + Q("b\"") + list + Q("***"),
                                  Q("\"say \"\"hi\"\"\"") + list + Q("***")}));

    lines.clear();
    grid.ExportData(Q("\t"), QString(), &lines, false, false, true);
    EXPECT_EQ(lines[1], Q("\ta") + list + Q("b\t***"));

    // Fixed width: the whole grid right-aligned, a selection left-aligned, no cut.
    const QString longText = QString(80, u'x');
    grid.SetSelection({1, 1, 1, 1});
    grid.SetCells(1, 2, longText);
    lines.clear();
    grid.ExportData(Q("f"), QString(), &lines, true, false, false);
    // The longest text sets the column width, here 80, so the three characters of the first row
    // get 77 blanks in front. One blank parts the columns.
    EXPECT_EQ(lines,
              (QStringList{QString(77, u' ') + Q("a") + list + Q("b ***"), longText + Q(" ***")}));
    grid.SetCells(1, 2, Q("ab"));
    grid.SetCells(1, 1, Q("abcde"));
    grid.SetSelection({1, 1, 1, 2});
    lines.clear();
    grid.ExportData(Q("f"), QString(), &lines, true, false, false);
    // Two selected cells count as a real selection: the width is the 5 of "abcde", and "ab" is
    // filled up with three blanks behind it.
    EXPECT_EQ(lines, (QStringList{Q("abcde"), Q("ab   ")}));
    grid.SetSelection({1, 1, 1, 1}); // one cell: the whole grid
    lines.clear();
    grid.ExportData(Q("\t"), QString(), &lines, true, false, false);
    EXPECT_EQ(lines.size(), 2);

    // Many columns measure as well as few.
    grid.SetColCount(150);
    lines.clear();
    grid.ExportData(Q("f"), QString(), &lines, false, false, false);
    EXPECT_EQ(lines.size(), 2);
}

TEST(GridExportLocale, ExportFileAsksForNameAndKind)
{
    QTemporaryDir dir;
    TTestGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.InitializeGrid();
    grid.SetCells(1, 1, Q("Zoë"));
    grid.SetCells(2, 1, Q("€ 5"));

    grid.ExportName.clear();
    // A refused prompt makes the export return false, which the caller has to tell apart from an
    // error by itself.
    EXPECT_FALSE(grid.ExportData());

    // The name has no extension on purpose: the chosen kind adds ".csv" or ".txt", so the same
    // name gives two different files below.
    grid.ExportName = dir.filePath(Q("out"));
    grid.ExportComma = true;
    ASSERT_TRUE(grid.ExportData());
    const QString list(FormatSettings().ListSeparator);
    const QByteArray csv = hvtest::ReadFileBytes(dir.filePath(Q("out.csv")));
    // The file starts with the UTF-8 byte order mark. The header row of three empty cells is
    // written as two bare separators, and the data row starts with one for its empty fixed cell.
    EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF") +
                       (list + list + Q("\r\n") + list + Q("Zoë") + list + Q("€ 5\r\n")).toUtf8());

    grid.ExportName = dir.filePath(Q("out"));
    grid.ExportComma = false;
    ASSERT_TRUE(grid.ExportData());
    EXPECT_EQ(hvtest::ReadFileBytes(dir.filePath(Q("out.txt"))),
              QByteArray("\xEF\xBB\xBF\t\t\r\n\tZo\xC3\xAB\t\xE2\x82\xAC 5\r\n"));

    QString error;
    // A folder that does not exist is reported through the return value and the error text, not by
    // an exception.
    EXPECT_FALSE(grid.ExportData(Q("\t"), dir.filePath(Q("missing/out.txt")), nullptr, false, false,
                                 true, &error));
    EXPECT_FALSE(error.isEmpty());
}

// "Export Data" asks in the program's save box: it starts where the last export went (else the
// documents folder), offers the name the owner gave (else "Export"), and the kind chosen there
// decides the separator.
TEST(GridExport, ExportDataAsksInTheSaveBox)
{
    hvtest::TScopedSaveBoxHome home;
    // The plain grid class and not TTestGrid, because this test needs the real prompt to open.
    TFloatGrid grid;
    grid.SetColCount(2);
    grid.SetRowCount(2);
    grid.InitializeGrid();
    grid.SetCells(1, 1, Q("Zoë"));

    hvtest::TSaveBoxSeen seen;
    // The answer has to be arranged before the export starts, since ExportData does not return
    // until the box has been dealt with.
    hvtest::AnswerNextSaveBox(seen, QString());
    EXPECT_FALSE(grid.ExportData());
    ASSERT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Title, Q("Export to"));
    EXPECT_EQ(seen.Folder, home.Documents());
    EXPECT_EQ(seen.Name, Q("Export.csv"));
    EXPECT_EQ(seen.Filters,
              (QStringList{Q("Comma separated file (*.csv)"), Q("Tab delimited file (*.txt)")}));

    const QString folder = home.Folder(Q("Sent"));
    grid.SetExportTitle(Q("Alpha hours"));
    // Cleared before each box, so that the checks cannot pass on what the previous one left
    // behind.
    seen = {};
    hvtest::AnswerNextSaveBox(seen, folder + Q("/rows"), 2);
    ASSERT_TRUE(grid.ExportData());
    // The suggested name carries ".csv" when the box opens; the second filter, picked in the
    // answer, then makes the written file "rows.txt".
    EXPECT_EQ(seen.Name, Q("Alpha hours.csv"));
    EXPECT_EQ(hvtest::ReadFileBytes(folder + Q("/rows.txt")),
              QByteArray("\xEF\xBB\xBF\t\r\n\tZo\xC3\xAB\r\n"));

    seen = {};
    hvtest::AnswerNextSaveBox(seen, QString());
    EXPECT_FALSE(grid.ExportData());
    // The successful export moved the starting folder away from the documents folder, and this box
    // opens there even though it is then cancelled.
    EXPECT_EQ(seen.Folder, folder);
}

TEST(GridExport, ReadFromStringsGrowsOrStops)
{
    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    grid.InitializeGrid();
    // Five lines with content and two blank ones at the end; the fourth is the widest with four
    // fields.
    const QStringList five = {Q("a\tb"), Q("c"), Q("d"), Q("e\tf\tg\th"), Q("i"), Q("  "), Q("")};
    ASSERT_TRUE(grid.ReadFromStrings(five, false, false));
    // Without permission to grow, the grid keeps its three data rows and two data columns, and the
    // lines and fields beyond them are dropped while the call still succeeds.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.ColCount(), 3);
    EXPECT_EQ(grid.Cells(2, 1), Q("b"));
    EXPECT_EQ(grid.Cells(1, 3), Q("d"));

    ASSERT_TRUE(grid.ReadFromStrings(five, false, true));
    EXPECT_EQ(grid.RowCount(), 6); // the blank lines at the end are no rows
    // One fixed column plus the four fields of the widest line. The text "h" is the fourth field
    // of the fourth line and so lands in column 4, row 4.
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.Cells(4, 4), Q("h"));

    QString error;
    grid.SetRowCount(100000);
    // A hundred fields and the fixed column make at least 101 columns, which at 100000 rows is
    // over ten million cells. The load refuses before touching the grid, so the earlier cells are
    // still there.
    QStringList wide{QString(Q("x\t")).repeated(100)};
    EXPECT_FALSE(grid.ReadFromStrings(wide, false, true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(grid.ColCount(), 5);
    EXPECT_EQ(grid.Cells(4, 4), Q("h"));
}

TEST(GridFilesLocale, SaveThenLoadKeepsEveryCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("grid.txt"));
    TTestGrid source;
    Shape(source, 3);
    Fill(source);
    source.SetCells(cText, 1, Q("Zoë and 日本"));
    // Secrets are texts, whatever they look like.
    source.SetCells(cSecret, 2, Q("1.5"));
    source.SetCells(cSecretRO, 2, Dec("0.50"));
    ASSERT_TRUE(source.SaveToFile(path));
    const QByteArray bytes = hvtest::ReadFileBytes(path);
    // Numbers with "." whatever the locale, texts as they are.
    EXPECT_TRUE(bytes.contains("\t1234.5\t0.5\t255,Red\thunter2\t\tSmith, John\tkeep\t1234\r\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Zo\xC3\xAB and \xE6\x97\xA5\xE6\x9C\xAC"));

    TTestGrid target;
    Shape(target, 3);
    target.SetMayAddDelRows(true);
    target.SetMayAddDelCols(true);
    ASSERT_TRUE(target.LoadFromFile(path, true));
    ASSERT_EQ(target.RowCount(), source.RowCount());
    ASSERT_EQ(target.ColCount(), source.ColCount());
    for (int r = 0; r < source.RowCount(); ++r)
        for (int c = 0; c < source.ColCount(); ++c)
            EXPECT_EQ(target.Cells(c, r), source.Cells(c, r)) << c << "," << r;
    EXPECT_TRUE(target.RowUpdate(2));
    EXPECT_TRUE(target.ColUpdate(cMoney));
}

TEST(GridFiles, LoadSkipsEmptyLinesShrinksAndReadsOldFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("old.txt"));
    // Windows-1252, as older versions wrote: "Café", an empty line, a line of blanks.
    hvtest::WriteFileBytes(path, QByteArray("h0\th1\r\n1\tCaf\xE9\r\n\r\n2\t1.5\t\r\n   \r\n"));
    TFloatGrid grid;
    grid.SetColCount(4);
    grid.SetRowCount(10);
    grid.SetFormats({Q("f"), Q("0.00"), Q("$")});
    grid.SetFormatType(ftColumn);
    grid.InitializeGrid();
    grid.SetMayAddDelRows(true);
    grid.SetMayAddDelCols(true);
    ASSERT_TRUE(grid.LoadFromFile(path, false));
    // The header, the two filled lines and the line of blanks make four rows. Only the wholly
    // empty line is skipped, and the grid shrinks from ten rows to fit.
    EXPECT_EQ(grid.RowCount(), 4);
    // The TAB that ends the third line leaves an empty last field, which does not count as a
    // column.
    EXPECT_EQ(grid.ColCount(), 2);
    EXPECT_EQ(grid.Cells(1, 1), Q("Café")); // not a number: as it is
    EXPECT_EQ(grid.Cells(1, 2), QString(Q("1")) + FormatSettings().DecimalSeparator + Q("5"));
    EXPECT_EQ(grid.Cells(0, 3), QString()); // fixed cells only with OverwriteFixed
    EXPECT_EQ(grid.Cells(1, 0), QString());

    // Too many cells, a missing file and an oversized file fail and change nothing.
    grid.SetColCount(1000);
    // Keeps the 1000 columns. If the load could shrink them to the file's single field, 10001 rows
    // would be a small grid and the limit would not be reached.
    grid.SetMayAddDelCols(false);
    hvtest::WriteFileBytes(path, QByteArray("x\n").repeated(10001));
    QString error;
    EXPECT_FALSE(grid.LoadFromFile(path, false, &error));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_FALSE(grid.LoadFromFile(dir.filePath(Q("none.txt")), false, &error));
    QFile big(dir.filePath(Q("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the largest size accepted. Resizing gives the file its length without the test
    // having to build that much text.
    ASSERT_TRUE(big.resize(MaxGridTextFileSize + 1));
    big.close();
    EXPECT_FALSE(grid.LoadFromFile(big.fileName(), false, &error));
    EXPECT_TRUE(error.contains(Q("64 MB")));
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST(GridFiles, DecodingAndRowText)
{
    // Four ways in: UTF-8 with its mark, UTF-8 without one, bytes that are not valid UTF-8 and so
    // are read as Windows-1252, where 0x80 is the euro sign, and UTF-16 little endian known by its
    // mark.
    EXPECT_EQ(DecodeGridText(QByteArray("\xEF\xBB\xBFZo\xC3\xAB")), Q("Zoë"));
    EXPECT_EQ(DecodeGridText(QByteArray("Zo\xC3\xAB")), Q("Zoë"));
    EXPECT_EQ(DecodeGridText(QByteArray("Zo\xEB \x80")), Q("Zoë €"));
    // The length is given because the text contains zero bytes; without it the array would end at
    // the first one, after three bytes.
    EXPECT_EQ(DecodeGridText(QByteArray("\xFF\xFEZ\0o\0", 6)), Q("Zo"));

    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetFormats({Q("f"), Q("$"), Q("$")});
    grid.SetFormatType(ftColumn);
    grid.InitializeGrid();
    grid.SetCells(0, 1, Q("1"));
    grid.SetCells(1, 1, Q("Hello World"));
    grid.SetCells(2, 1, Q("ab"));
    // Each cell is right-aligned in the given width and followed by one blank. A longer text keeps
    // its end: at width 5 "Hello World" becomes "World", at width 3 "rld".
    EXPECT_EQ(grid.RowToText(1, false, 5), Q("World    ab "));
    EXPECT_EQ(grid.RowToText(1, true, 3), Q("  1 rld  ab "));
}

TEST(GridFiles, ALoadedLineReplacesTheWholeRow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("grid.txt"));
    // Rows whose last cells are empty, one empty but for its fixed cell, one with an empty
    // cell between two texts.
    TTestGrid source;
    Shape(source, 4);
    Fill(source);
    source.SetCells(cText, 1, Q("one line")); // a TAB inside is no field of the file
    for (int c = cDate; c < ColumnsCount; ++c)
        source.SetCells(c, 2, QString());
    for (int c = cText; c < ColumnsCount; ++c)
        source.SetCells(c, 3, QString());
    source.SetCells(cMoney, 4, QString());
    source.SetCells(ColumnsCount - 1, 4, QString());
    ASSERT_TRUE(source.SaveToFile(path));
    // An empty row still writes its separators: nine TABs after the "3" for ten columns. The load
    // relies on them to clear the cells they stand for.
    ASSERT_TRUE(hvtest::ReadFileBytes(path).contains("\r\n3\t\t\t\t\t\t\t\t\t\r\n"));

    const struct
    {
        const char* what;
        int rows;   // data rows of the target before the load
        bool adapt; // the target may change its counts
        bool fixed; // the fixed cells are read too
    } cases[] = {
        {"same shape", 4, false, false},
        {"same shape, fixed cells", 4, false, true},
        {"larger, adapting", 7, true, true},
    };
    for (const auto& c : cases) {
        TTestGrid target;
        Shape(target, c.rows);
        target.SetMayAddDelRows(c.adapt);
        target.SetMayAddDelCols(c.adapt);
        // Every cell starts out filled, so any cell the load passes over shows up as "old" instead
        // of looking like a correctly loaded empty one.
        for (int r = 0; r < target.RowCount(); ++r)
            for (int col = 0; col < target.ColCount(); ++col)
                target.SetCells(col, r, Q("old"));
        ASSERT_TRUE(target.LoadFromFile(path, c.fixed)) << c.what;
        ASSERT_EQ(target.RowCount(), source.RowCount()) << c.what;
        ASSERT_EQ(target.ColCount(), source.ColCount()) << c.what;
        for (int r = 0; r < source.RowCount(); ++r)
            for (int col = 0; col < source.ColCount(); ++col) {
                const bool data = r >= source.FixedRows() && col >= source.FixedCols();
                // Data cells must match the source even where it is empty, and in the read-only
                // columns too, which a paste would leave alone. Fixed cells keep "old" unless the
                // case reads them.
                EXPECT_EQ(target.Cells(col, r).toStdString(),
                          (data || c.fixed ? source.Cells(col, r) : Q("old")).toStdString())
                    << c.what << ": " << col << "," << r;
            }
    }
}

// With a single column an empty cell has no separator to mark it, so its line in the file is
// wholly empty. It still has to count as a row, or "b" would move up from row 3 to row 2.
TEST(GridFiles, AnEmptyRowOfAOneColumnGridKeepsItsPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(Q("list.txt"));
    TFloatGrid source;
    source.SetFixedCols(0);
    source.SetColCount(1);
    source.SetRowCount(4);
    const QStringList cells = {Q("Name"), Q("a"), QString(), Q("b")};
    for (int r = 0; r < 4; ++r)
        source.SetCells(0, r, cells[r]);
    ASSERT_TRUE(source.SaveToFile(path));
    for (const bool adapt : {false, true}) {
        TFloatGrid target;
        target.SetFixedCols(0);
        target.SetColCount(1);
        // Six rows when the grid may adapt, so the load has to remove two; otherwise exactly four,
        // so that a dropped line would leave "old" in the last row.
        target.SetRowCount(adapt ? 6 : 4);
        target.SetMayAddDelRows(adapt);
        target.SetMayAddDelCols(adapt);
        for (int r = 0; r < target.RowCount(); ++r)
            target.SetCells(0, r, Q("old"));
        ASSERT_TRUE(target.LoadFromFile(path, true));
        EXPECT_EQ(target.RowCount(), 4) << adapt;
        EXPECT_EQ(target.ColCount(), 1) << adapt;
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(target.Cells(0, r).toStdString(), cells[r].toStdString()) << r << adapt;
    }
}
