/*
 * Writes a filled grid into a tree of nodes, reads it into another grid and compares the cells.
 * Three layouts are covered: a table of rows, rows with a node per column, and a node per value
 * name. In the locale tests the tree also passes through XML or binary bytes, so that what the
 * reader gets is what the bytes held. The target is given its size, formats and value names before
 * the read, because the stored data is matched against them. Further tests feed trees with counts,
 * indexes and limits that do not fit, and check what copying one grid to another takes along.
 */
#include "TestSupport.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "platform/FormatSettings.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hvtest::Q;

// Gives the number in the form a cell shows: with a comma as separator in force, "12.5" becomes
// "12,5". Cells must be filled this way because the stored form uses a point whatever the locale,
// and the tests compare the two.
QString PersistDec(const char* number)
{
    QString s = Q(number);
    s.replace(u'.', FormatSettings().DecimalSeparator);
    return s;
}

// Captions, secrets, texts that look like numbers, empty dates and limits: what a layout must
// give back as it was.
void PersistShape(TFloatGrid& grid)
{
    grid.SetColCount(7);
    grid.SetRowCount(4);
    grid.SetFormats({Q("c"), Q("0.00"), Q("c"), Q("*"), Q("&Date"), Q("lookupedit"), Q("r")});
    grid.SetFormatType(ftColumn);
    // The second entry bounds column 1 to 0 up to 100. The 12.5 that PersistFill puts there lies
    // inside, so clamping on the way back cannot alter it.
    grid.SetLimits({Q(""), Q("0,100")});
    grid.SetValueNames({Q(""), Q("Price"), Q("Label"), Q("Pin"), Q("Day"), Q("Client"), Q("Nr")});
    grid.SetColumnHeaders(
        {Q("Row"), Q("Price"), Q("Label"), Q("Pin"), Q("Day"), Q("Client"), Q("Nr")});
    grid.InitializeGrid();
}

void PersistFill(TFloatGrid& grid)
{
    for (int r = 1; r < grid.RowCount(); ++r) {
        grid.SetCells(0, r, Q("Line %1:").arg(r));
        grid.SetCells(1, r, PersistDec("12.5"));
        // Row 1 has a text with a comma in it, the other rows a text made of digits. Both must
        // come back letter for letter from a caption column.
        grid.SetCells(2, r, r == 1 ? Q("255,Red") : Q("42"));
        grid.SetCells(3, r, Q("s3cret"));
        // Just row 2 gets a value here; rows 1 and 3 stay empty, so the comparison also shows
        // whether an empty date cell comes back empty.
        grid.SetCells(4, r, r == 2 ? PersistDec("45000.5") : QString());
        grid.SetCells(5, r, Q("Smith, John"));
        grid.SetCells(6, r, PersistDec("7.25"));
    }
}

void ExpectSameCells(const TFloatGrid& a, const TFloatGrid& b, bool headers)
{
    // A failed ASSERT leaves this helper alone, not the calling test. That is enough to keep the
    // loops below from reading cells that one of the grids does not have.
    ASSERT_EQ(a.RowCount(), b.RowCount());
    ASSERT_EQ(a.ColCount(), b.ColCount());
    // With headers the loops start at 0; without them they start after the fixed rows and columns,
    // for layouts whose header cells are not part of the comparison.
    for (int r = headers ? 0 : a.FixedRows(); r < a.RowCount(); ++r)
        for (int c = headers ? 0 : a.FixedCols(); c < a.ColCount(); ++c)
            EXPECT_EQ(a.Cells(c, r), b.Cells(c, r)) << c << "," << r;
}

// Through the document's bytes: what a file holds, in either form.
std::unique_ptr<TTreeFilerNode> Reloaded(const TTreeFilerNode& node, bool binary)
{
    // A fresh tree, owned by the caller, so nothing of the original node can stand in for
    // something the bytes lost.
    auto copy = std::make_unique<TTreeFilerNode>();
    QByteArray bytes;
    if (binary) {
        // These are EXPECT and not ASSERT because GoogleTest's ASSERT macros return without a
        // value and so cannot be used in a function that returns one.
        EXPECT_TRUE(node.SaveToBinaryBytes(bytes));
        EXPECT_TRUE(copy->LoadFromBinaryBytes(bytes));
    } else {
        EXPECT_TRUE(node.SaveToXMLBytes(bytes));
        EXPECT_TRUE(copy->LoadFromXMLBytes(bytes, false));
    }
    return copy;
}

} // namespace

TEST(GridLayoutsLocale, EveryLayoutGivesBackTheCells)
{
    // One source serves both forms and the three layouts. The blocks below read from it and write
    // to trees and targets of their own, so an earlier block cannot influence a later one.
    TFloatGrid source;
    PersistShape(source);
    PersistFill(source);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        {
            TTreeFilerNode node;
            source.WriteToFiler(node, Q("Row"), true);
            const auto stored = Reloaded(node, binary);
            TFloatGrid target;
            PersistShape(target);
            // Only header cells that hold a text take the stored one.
            for (int r = 1; r < target.RowCount(); ++r)
                target.SetCells(0, r, Q("?"));
            ASSERT_TRUE(target.ReadFromFiler(*stored, Q("Row"), ioOverwriteHeaders));
            ExpectSameCells(source, target, true);
            // Numbers are stored with ".", texts as they are.
            EXPECT_EQ(stored->FindNode(Q("Row[0]"))->StoredItem(0), Q("12.5"));
            // Slots and rows count from the first data cell: Row[0] is grid row 1 and slot 1 is
            // grid column 2, the one cell filled with "255,Red".
            EXPECT_EQ(stored->FindNode(Q("Row[0]"))->StoredItem(1), Q("255,Red"));
        }
        {
            TTreeFilerNode node;
            source.WriteToFilerRows(node, Q("Item"), {Q("Price"), Q("Label")});
            const auto stored = Reloaded(node, binary);
            TFloatGrid target;
            PersistShape(target);
            ASSERT_TRUE(target.ReadFromFilerRows(*stored, Q("Item"), {Q("Price"), Q("Label")}, 0));
            ExpectSameCells(source, target, false);
            // "Pin" is not in the list of names handed to the writer, yet Item[2], the third data
            // row, must have a node for it. The comparison just before covers those unlisted
            // columns too.
            EXPECT_TRUE(stored->FindNode(Q("Item[2]"))->FindNode(Q("Pin")) != nullptr);
        }
        {
            TTreeFilerNode node;
            source.WriteValuesToFiler(node);
            // Looks at the comment in the tree as written, before it goes through the bytes.
            EXPECT_EQ(node.FindNode(Q("Price"))->Comment(), Q("Price"));
            const auto stored = Reloaded(node, binary);
            TFloatGrid target;
            PersistShape(target);
            // The target starts with one data row while each name holds three values, so the read
            // has to grow it to 1 + 3 = 4 rows.
            target.SetRowCount(2);
            ASSERT_TRUE(target.ReadValuesFromFiler(*stored, true));
            EXPECT_EQ(target.RowCount(), 4);
            ExpectSameCells(source, target, false);
        }
    }
}

TEST(GridLayouts, TableLayoutShapeHeadersAndLimits)
{
    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetFormats({Q("c"), Q("$"), Q("0.00")});
    grid.SetFormatType(ftColumn);
    grid.SetLimits({Q(""), Q(""), Q("0,10")});
    grid.SetColumnHeaders({Q("Corner"), Q("Name"), Q("Hours")});
    grid.InitializeGrid();
    grid.SetCells(1, 2, Q("only"));
    TTreeFilerNode node;
    // This child stands in the tree before the grid is written, to show that writing replaces what
    // was there.
    node.WriteString(Q("Old"), Q("gone"));
    grid.WriteToFiler(node, Q("R"), false);
    // The three are RowCount, ColCount and R[1]. "Old" is gone, and grid row 1, which is empty,
    // has left no R[0] behind.
    EXPECT_EQ(node.NodeCount(), 3);
    // The stored counts leave out the fixed row and column: a grid of 3 by 3 is stored as 2 by 2.
    EXPECT_EQ(node.FindNode(Q("RowCount"))->AsInteger(), 2);
    EXPECT_EQ(node.FindNode(Q("ColCount"))->AsInteger(), 2);
    EXPECT_NE(node.FindNode(Q("R[1]")), nullptr);

    // A number beyond the limits is clamped as typed numbers are.
    node.GetNodes(Q("R"), 0)->SetAsStringItem(1, Q("99.5"));
    // Adapting without the right to add rows keeps the row count.
    TTreeFilerNode bigger;
    node.CopyTo(bigger);
    // Asks for five data rows, which would make six with the header. The grid was not allowed to
    // add rows, so it stays at three, and the read still succeeds with the rows that fit.
    bigger.FindNode(Q("RowCount"))->SetAsInteger(5);
    ASSERT_TRUE(grid.ReadFromFiler(bigger, Q("R"), ioAdaptSize));
    EXPECT_EQ(grid.RowCount(), 3);
    // Slot 1 of R[0] is column 2 of row 1. Its 99.5 exceeds the limits "0,10" and arrives as the
    // upper bound.
    EXPECT_EQ(grid.Cells(2, 1), Q("10"));

    // Stored headers replace header texts; empty header cells stay empty.
    TTreeFilerNode withHeaders;
    grid.SetCells(0, 1, Q("first"));
    grid.WriteToFiler(withHeaders, Q("R"), true);
    // Header slots count from the grid's first column or row, fixed ones included: slot 1 of
    // ColHeader[0] is cell (1, 0). The slots of data rows count from the first data column
    // instead.
    withHeaders.FindNode(Q("ColHeader[0]"))->SetAsStringItem(1, Q("Renamed"));
    withHeaders.FindNode(Q("RowHeader[0]"))->SetAsStringItem(2, Q("never shown"));
    ASSERT_TRUE(grid.ReadFromFiler(withHeaders, Q("R"), ioOverwriteHeaders));
    EXPECT_EQ(grid.Cells(1, 0), Q("Renamed"));
    EXPECT_EQ(grid.Cells(0, 2), QString());
}

TEST(GridLayouts, DamagedLayoutsCostWhatTheyHoldAndCreateNothing)
{
    TFloatGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetFormats({Q("c"), Q("$"), Q("0.00")});
    grid.SetFormatType(ftColumn);
    grid.SetValueNames({Q(""), Q("Name"), Q("Hours")});
    grid.SetColumnHeaders({Q(""), Q("Name"), Q("Hours")});
    grid.InitializeGrid();
    // Both rights are granted so that the refusal to adapt further down comes from the counts in
    // the tree and not from a missing permission.
    grid.SetMayAddDelRows(true);
    grid.SetMayAddDelCols(true);

    TTreeFilerNode node;
    node.WriteInteger(Q("RowCount"), 2000000000);
    node.WriteString(Q("ColCount"), Q("many"));
    // One node at a huge index, with none created for the indexes before it. A reader that counts
    // up to the highest index would hang here.
    node.AddUnChecked(Q("R"), 2000000000)->SetAsString(Q("far"));
    node.AddUnChecked(Q("r"), 1)->SetAsStringItem(0, Q("folded")); // another case
    // The second list tells which slots are set: slot 0 carries "x" but is marked unset, so column
    // 1 must not receive it, while "y" goes to column 2.
    node.AddUnChecked(Q("R"), 0)->SetStoredItems({Q("x"), Q("y")}, {false, true});
    // Taken before the reads, to show afterwards that looking up rows that do not exist has added
    // no nodes.
    const int children = node.NodeCount();

    QString error;
    // The counts are refused as a whole: an error text is given and the grid keeps its three rows.
    EXPECT_FALSE(grid.ReadFromFiler(node, Q("R"), ioAdaptSize | ioClearGrid, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(grid.RowCount(), 3);

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(grid.ReadFromFiler(node, Q("R"), ioOverwriteHeaders));
    // Not a walk over two thousand million rows, which would take minutes.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_EQ(grid.Cells(1, 1), QString()); // unset slot skipped
    EXPECT_EQ(grid.Cells(2, 1), Q("y"));
    EXPECT_EQ(grid.Cells(1, 2), Q("folded"));
    EXPECT_EQ(node.NodeCount(), children);

    TTreeFilerNode rows;
    rows.SetAsString(Q("x"));
    // The node is called "name" while the value name is "Name", so the column must be found
    // regardless of case.
    rows.AddUnChecked(Q("R"), 0)->AddUnChecked(Q("name"))->SetAsString(Q("case"));
    ASSERT_TRUE(grid.ReadFromFilerRows(rows, Q("R"), {}, ioAdaptSize));
    EXPECT_EQ(grid.Cells(1, 1), Q("case"));

    TTreeFilerNode values;
    TTreeFilerNode* name = values.AddUnChecked(Q("NAME"));
    // Three slots stand for three data rows, so the read grows the grid from three rows to four.
    // The middle slot is unset, and row 2 keeps the text it has from the earlier read.
    name->SetStoredItems({Q("a"), Q(""), Q("c")}, {true, false, true});
    ASSERT_TRUE(grid.ReadValuesFromFiler(values, true));
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(1, 1), Q("a"));
    EXPECT_EQ(grid.Cells(1, 2), Q("folded")); // unset slot skipped
    EXPECT_EQ(grid.Cells(1, 3), Q("c"));
    // "Hours" has no node here; looking for it must not create one.
    EXPECT_EQ(values.NodeCount(), 1);
}

TEST(GridReplicate, CopiesWhatItIsAskedAndNeverTheRangeHandler)
{
    TFloatGrid source;
    source.SetColCount(3);
    source.SetRowCount(3);
    source.SetFormats({Q("c"), Q("$"), Q("0.00")});
    source.SetFormatType(ftColumn);
    source.SetColumnHeaders({Q(""), Q("Name"), Q("Hours")});
    source.SetValueNames({Q(""), Q("Name"), Q("Hours")});
    source.InitializeGrid();
    source.SetCells(1, 1, Q("Ann"));
    source.SetColWidths(1, 140);
    source.SetRowColor(2, 0x00FF00);
    source.move(30, 40);
    source.setMinimumWidth(120);
    int changes = 0;
    source.OnChanged = [&](TFloatGridModel*) { ++changes; };
    // This handler and OnModify are set on the source so that finding them empty in the copy means
    // they were left out, not that there was nothing to copy.
    source.OnChangedRange = [](TFloatGridModel*, const TGridRect&, TFloatGridChangedState, bool&) {
    };
    source.OnModify = [](TFloatGrid*, int, int, TGridModifyOption, bool&) {};

    TFloatGrid values;
    // The size is set by hand, because values alone are asked for. The header text "Name" stays
    // behind as well: cell (1, 0) of the copy is empty.
    values.SetColCount(3);
    values.SetRowCount(3);
    source.Replicate(values, roValues);
    EXPECT_EQ(values.Cells(1, 1), Q("Ann"));
    EXPECT_EQ(values.Cells(1, 0), QString());
    EXPECT_FALSE(values.OnChanged);
    EXPECT_EQ(values.pos(), QPoint(0, 0));

    // Left at its default size: the properties have to bring the column and row counts along, or
    // the cells and colours checked below would have no place.
    TFloatGrid full;
    source.Replicate(full, roValues | roProperties | roEvents | roPosition);
    EXPECT_EQ(full.Cells(1, 0), Q("Name"));
    EXPECT_EQ(full.Formats(), source.Formats());
    EXPECT_EQ(full.ValueNames(), source.ValueNames());
    EXPECT_EQ(full.ColWidths(1), 140);
    EXPECT_EQ(full.RowColor(2), TColor(0x00FF00));
    EXPECT_EQ(full.pos(), QPoint(30, 40));
    EXPECT_EQ(full.minimumWidth(), 120);
    ASSERT_TRUE(full.OnChanged);
    EXPECT_FALSE(full.OnChangedRange);
    EXPECT_FALSE(full.OnModify);
}

TEST(GridLayoutsLocale, TextsThatLookLikeNumbersKeepTheirFormInEveryLayout)
{
    // Secrets, buttons and captions hold text: a layout gives it back as typed. Number cells
    // hold numbers: stored with "." and read back in the user's form.
    const char* typed[] = {"0012", "1e5", "1.50", "-0", "+7", "12"};
    const QStringList codes = {Q("f"), Q("*"), Q("r*"), Q("pOpen"), Q("c"), Q("0.00")};
    TFloatGrid source;
    source.SetColCount(int(codes.size()));
    // One row for each typed text and one for the header: six texts make seven rows.
    source.SetRowCount(int(std::size(typed)) + 1);
    source.SetFormats(codes);
    source.SetFormatType(ftColumn);
    source.SetValueNames({Q(""), Q("Pin"), Q("Code"), Q("Button"), Q("Colour"), Q("Price")});
    source.InitializeGrid();
    for (int r = 1; r < source.RowCount(); ++r) {
        source.SetCells(0, r, Q("Row %1").arg(r));
        // Stops before the last column, which is the number column. Each text thus goes into all
        // four text columns of its row.
        for (int c = 1; c < source.ColCount() - 1; ++c)
            source.SetCells(c, r, Q(typed[r - 1]));
        source.SetCells(source.ColCount() - 1, r, PersistDec("2.5"));
    }
    const QStringList names = {Q("Pin"), Q("Code"), Q("Button"), Q("Colour"), Q("Price")};
    const struct
    {
        const char* layout;
        // The layouts are kept as pairs of functions so that one loop can run the same comparison
        // for each. Two of them refer to names, which must outlive the table.
        std::function<void(TFloatGrid&, TTreeFilerNode&)> write;
        std::function<void(TFloatGrid&, const TTreeFilerNode&)> read;
    } layouts[] = {
        {"table", [](TFloatGrid& g, TTreeFilerNode& n) { g.WriteToFiler(n, Q("Row"), false); },
         [](TFloatGrid& g, const TTreeFilerNode& n) { g.ReadFromFiler(n, Q("Row"), 0); }},
        {"named columns",
         [&](TFloatGrid& g, TTreeFilerNode& n) { g.WriteToFilerRows(n, Q("Item"), names); },
         [&](TFloatGrid& g, const TTreeFilerNode& n) {
             g.ReadFromFilerRows(n, Q("Item"), names, 0);
         }},
        {"value names", [](TFloatGrid& g, TTreeFilerNode& n) { g.WriteValuesToFiler(n); },
         [](TFloatGrid& g, const TTreeFilerNode& n) { g.ReadValuesFromFiler(n, false); }},
    };
    for (const bool binary : {false, true})
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(layout.layout) + (binary ? ", binary" : ", XML"));
            TTreeFilerNode node;
            layout.write(source, node);
            const auto stored = Reloaded(node, binary);
            TFloatGrid target;
            target.SetColCount(source.ColCount());
            target.SetRowCount(source.RowCount());
            target.SetFormats(codes);
            target.SetFormatType(ftColumn);
            target.SetValueNames(source.ValueNames());
            target.InitializeGrid();
            // The results of the reads are not checked here. A read that fails leaves the new
            // grid's cells empty, and the comparison below then reports them.
            layout.read(target, *stored);
            for (int r = 1; r < source.RowCount(); ++r)
                for (int c = 1; c < source.ColCount(); ++c)
                    EXPECT_EQ(target.Cells(c, r).toStdString(), source.Cells(c, r).toStdString())
                        << codes[c].toStdString() << " row " << r;
        }
}
