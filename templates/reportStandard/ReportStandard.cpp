// The standard report layout: headings, then each table with its header repeated on every
// page, columns by their share of the width, times and money right-aligned, other texts cut
// with an ellipsis, the totals in bold. It reads the report's template data with the plug-ins'
// small XML reader and draws through the program's callback only.

#include "templates/HourvaneTemplateABI.h"
#include "templates/TemplateXml.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define HV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace hvtemplate;

// --- The report ---

struct TColumn
{
    Text Title;
    double Width = 0;
    int Mode = 0;
};

struct TItem
{
    enum TKind
    {
        ikHeader,
        ikSubHeader,
        ikTable
    } Kind = ikHeader;
    Text Label;
    std::vector<TColumn> Columns;
    std::vector<std::vector<Text>> Rows;
    std::vector<Text> TotalRow;
    bool HasTotal = false;
    // The width each right-aligned (time and money) column needs for its widest text, in
    // device units of the rendering; measured at the table's first page.
    std::vector<int32_t> Needed;
};

std::vector<Text> ReadCells(const TNode& row, size_t columns)
{
    std::vector<Text> cells(columns);
    for (size_t c = 0; c < columns; ++c)
        cells[c] = row.ChildValue(Indexed(u"Cell", c));
    return cells;
}

// Columns and rows are what the data holds; a count beyond these is not a report.
constexpr size_t MaxColumns = 256;

std::vector<TItem> ReadReport(const TNode& root)
{
    std::vector<TItem> items;
    for (size_t i = 0;; ++i) {
        const TNode* node = root.Child(Indexed(u"Items", i));
        if (!node)
            break;
        TItem item;
        const Text type = node->ChildValue(u"ItemType");
        if (type == u"Table") {
            item.Kind = TItem::ikTable;
            for (size_t c = 0; c < MaxColumns; ++c) {
                const TNode* column = node->Child(Indexed(u"Column", c));
                if (!column)
                    break;
                TColumn entry;
                entry.Title = column->ChildValue(u"Title");
                entry.Width = std::clamp(ToDouble(column->ChildValue(u"Width")), 0.0, 1.0);
                entry.Mode = column->ChildValue(u"Mode") == u"1" ? 1 : 0;
                item.Columns.push_back(entry);
            }
            for (size_t r = 0;; ++r) {
                const TNode* row = node->Child(Indexed(u"Row", r));
                if (!row)
                    break;
                item.Rows.push_back(ReadCells(*row, item.Columns.size()));
            }
            if (const TNode* total = node->Child(u"TotalRow")) {
                item.TotalRow = ReadCells(*total, item.Columns.size());
                item.HasTotal = true;
            }
        } else {
            item.Kind = type == u"SubHeader" ? TItem::ikSubHeader : TItem::ikHeader;
            item.Label = node->ChildValue(u"Label");
        }
        items.push_back(std::move(item));
    }
    return items;
}

// --- Drawing ---

const char16_t FontFace[] = u"DejaVu Sans";
constexpr int32_t HeaderUnits = 12;
constexpr int32_t SubHeaderUnits = 9;
constexpr int32_t CellUnits = 6;
constexpr int32_t HeadingColor = 0x353535;
constexpr int32_t TextColor = 0x0A0A0A;
constexpr int32_t HeaderFill = 0xEDE6E6;
constexpr int32_t RuleColor = 0xC8C8C8;
constexpr int32_t TotalRuleColor = 0x505050;

struct TState
{
    std::vector<TItem> Items;
    // Where the next page starts: an item and, inside a table, a row (Rows.size() for the
    // totals row).
    size_t Item = 0;
    size_t Row = 0;
};

TState& State()
{
    static TState state;
    return state;
}

class TPage
{
public:
    TPage(const THVRect& print, double scale, THVDrawCallback callback)
        : fPrint(print), fScale(scale), fCallback(callback), fY(print.Top)
    {
    }

    int32_t Units(double units) const { return static_cast<int32_t>(units * fScale + 0.5); }
    int32_t Left() const { return fPrint.Left; }
    int32_t Top() const { return fPrint.Top; }
    int32_t Width() const { return fPrint.Right - fPrint.Left; }
    int32_t Bottom() const { return fPrint.Bottom; }
    int32_t& Y() { return fY; }

    int32_t CellHeight() const { return fCellHeight; }
    int32_t Font(int32_t units, bool bold, int32_t color)
    {
        int32_t height = 0;
        fCallback(HVCMD_FONT, 0, units, color, bold ? 1 : 0, FontFace, &height);
        fCellHeight = height;
        return height;
    }
    int32_t TextWidth(const std::u16string& text)
    {
        int32_t width = 0;
        fCallback(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, text.c_str(), &width);
        return width;
    }
    void Text(int32_t x, int32_t y, int32_t width, int32_t align, const std::u16string& text)
    {
        int32_t unused = 0;
        fCallback(HVCMD_TEXT, x, y, align, width, text.c_str(), &unused);
    }
    void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color)
    {
        fCallback(HVCMD_BRUSH, 0, 0, color, 1, nullptr, nullptr);
        fCallback(HVCMD_FILL, x1, y1, x2, y2, nullptr, nullptr);
        fCallback(HVCMD_BRUSH, 0, 0, color, 0, nullptr, nullptr);
    }
    void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color, int32_t width)
    {
        fCallback(HVCMD_PEN, 0, 0, color, width, nullptr, nullptr);
        fCallback(HVCMD_LINE, x1, y1, x2, y2, nullptr, nullptr);
    }

private:
    THVRect fPrint;
    double fScale;
    THVDrawCallback fCallback;
    int32_t fY;
    int32_t fCellHeight = 0;
};

struct TColumnPlace
{
    int32_t X;
    int32_t Width;
};

// The padding of a cell on each side.
int32_t CellPad(const TPage& page)
{
    return std::max(1, page.Units(1.2));
}

// A right-aligned text followed by a left-aligned one would meet it with no more room than a
// word space ("Out time Project", "11:00 Alpha" read as one phrase): the right-aligned one
// ends a column gap earlier.
int32_t ColumnGap(const TPage& page)
{
    return std::max(2, page.Units(4));
}

bool GapAfter(const TItem& table, size_t column)
{
    return table.Columns[column].Mode == 1 && column + 1 < table.Columns.size() &&
           table.Columns[column + 1].Mode != 1;
}

// The first line of a cell.
Text FirstLine(const Text& cell)
{
    return cell.substr(0, std::min(cell.size(), cell.find_first_of(u"\r\n")));
}

// What each right-aligned column needs to show its widest text whole: its title and totals
// in bold, and the longest of its cells (figures are alike in width, so the longest texts are
// the widest; a few of them are measured).
std::vector<int32_t> NeededWidths(const TItem& table, TPage& page)
{
    constexpr size_t Measured = 3;
    const size_t columns = table.Columns.size();
    std::vector<int32_t> needed(columns, 0);
    for (size_t c = 0; c < columns; ++c) {
        if (table.Columns[c].Mode != 1)
            continue;
        std::vector<const Text*> longest;
        for (const std::vector<Text>& row : table.Rows) {
            const Text& cell = row[c];
            if (longest.size() == Measured && cell.size() <= longest.back()->size())
                continue;
            auto at = std::find_if(longest.begin(), longest.end(),
                                   [&](const Text* t) { return t->size() < cell.size(); });
            longest.insert(at, &cell);
            if (longest.size() > Measured)
                longest.pop_back();
        }
        int32_t widest = 0;
        page.Font(CellUnits, false, TextColor);
        for (const Text* cell : longest)
            widest = std::max(widest, page.TextWidth(FirstLine(*cell)));
        page.Font(CellUnits, true, TextColor);
        widest = std::max(widest, page.TextWidth(table.Columns[c].Title));
        if (table.HasTotal)
            widest = std::max(widest, page.TextWidth(FirstLine(table.TotalRow[c])));
        // A pixel to spare: the text box must not cut what just fits.
        needed[c] = widest + 2 * CellPad(page) + (GapAfter(table, c) ? ColumnGap(page) : 0) + 1;
    }
    return needed;
}

// Columns by their share of the width; a right-aligned column narrower than its widest text
// takes what it lacks from the left-aligned ones (which cut their texts with an ellipsis),
// each of those keeping at least a third of its share.
std::vector<TColumnPlace> PlaceColumns(const TItem& table, TPage& page)
{
    const size_t columns = table.Columns.size();
    std::vector<double> widths(columns);
    double sum = 0;
    for (const TColumn& column : table.Columns)
        sum += column.Width;
    if (sum <= 0)
        sum = 1;
    for (size_t c = 0; c < columns; ++c)
        widths[c] = table.Columns[c].Width / sum * page.Width();
    if (table.Needed.size() == columns) {
        double lacking = 0;
        double spare = 0;
        for (size_t c = 0; c < columns; ++c) {
            if (table.Columns[c].Mode == 1)
                lacking += std::max(0.0, table.Needed[c] - widths[c]);
            else
                spare += widths[c] * 2 / 3;
        }
        if (lacking > 0 && spare > 0) {
            const double moved = std::min(lacking, spare);
            for (size_t c = 0; c < columns; ++c) {
                if (table.Columns[c].Mode == 1)
                    widths[c] += std::max(0.0, table.Needed[c] - widths[c]) * moved / lacking;
                else
                    widths[c] -= widths[c] * 2 / 3 * moved / spare;
            }
        }
    }
    std::vector<TColumnPlace> places;
    double x = page.Left();
    for (size_t c = 0; c < columns; ++c) {
        places.push_back({static_cast<int32_t>(x), static_cast<int32_t>(widths[c])});
        x += widths[c];
    }
    return places;
}

// The lines of a cell: a text with line breaks is drawn line under line, at most MaxLines of
// them (the last one shown then ends in an ellipsis).
std::vector<Text> CellLines(const Text& cell, size_t maxLines)
{
    std::vector<Text> lines(1);
    for (size_t i = 0; i < cell.size(); ++i) {
        const char16_t c = cell[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < cell.size() && cell[i + 1] == u'\n')
                ++i;
            if (lines.size() == maxLines) {
                lines.back() += u'\u2026';
                break;
            }
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

size_t RowLines(const std::vector<Text>& cells, size_t maxLines)
{
    size_t lines = 1;
    for (const Text& cell : cells)
        lines = std::max(lines, CellLines(cell, maxLines).size());
    return lines;
}

// A heading is one line: its breaks read as blanks.
Text OneLine(Text text)
{
    for (char16_t& c : text)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

void DrawRow(TPage& page, const TItem& table, const std::vector<TColumnPlace>& places,
             const std::vector<Text>& cells, int32_t top, int32_t height, size_t maxLines)
{
    const int32_t pad = CellPad(page);
    const int32_t columnGap = ColumnGap(page);
    const int32_t lineHeight = page.CellHeight();
    const int32_t rowLines = static_cast<int32_t>(RowLines(cells, maxLines));
    const int32_t textTop = top + std::max(0, (height - rowLines * lineHeight) / 2);
    for (size_t c = 0; c < places.size() && c < cells.size(); ++c) {
        const bool right = table.Columns[c].Mode == 1;
        const int32_t width = places[c].Width - 2 * pad - (GapAfter(table, c) ? columnGap : 0);
        if (width <= 0)
            continue;
        const std::vector<Text> lines = CellLines(cells[c], maxLines);
        for (size_t l = 0; l < lines.size(); ++l)
            page.Text(places[c].X + pad, textTop + static_cast<int32_t>(l) * lineHeight, width,
                      right ? 1 : 0, lines[l]);
    }
}

// The rows of tables on a page: one line high, or as many lines as a cell holds.
struct TRowMetrics
{
    int32_t Cell = 0;
    int32_t RowHeight = 0;
    size_t MaxLines = 1;

    int32_t HeightOf(const std::vector<Text>& cells) const
    {
        return RowHeight + static_cast<int32_t>(RowLines(cells, MaxLines) - 1) * Cell;
    }
    // The first row still to be drawn of a table (its totals when only they are left).
    int32_t FirstRowHeight(const TItem& table, size_t row) const
    {
        if (row < table.Rows.size())
            return HeightOf(table.Rows[row]);
        return table.HasTotal ? HeightOf(table.TotalRow) : RowHeight;
    }
};

// Sets the cell font.
TRowMetrics RowMetrics(TPage& page)
{
    TRowMetrics metrics;
    metrics.Cell = page.Font(CellUnits, true, TextColor);
    metrics.RowHeight = metrics.Cell + 2 * page.Units(0.8);
    // A row of many lines still fits on a page under a heading and the table's header.
    const int32_t room = page.Bottom() - page.Top() - 2 * metrics.RowHeight - 4 * metrics.Cell;
    metrics.MaxLines = static_cast<size_t>(std::max<int32_t>(1, room / std::max(1, metrics.Cell)));
    return metrics;
}

// Draws what fits from the state's place on; returns whether anything is left.
bool DrawPage(TPage& page)
{
    TState& state = State();
    const int32_t gap = page.Units(3);
    bool drewSomething = false;
    while (state.Item < state.Items.size()) {
        const TItem& item = state.Items[state.Item];
        if (item.Kind != TItem::ikTable) {
            const bool header = item.Kind == TItem::ikHeader;
            // A heading never ends a page: it goes with the header and first row of a table
            // that follows, or with a line of what else follows.
            const TRowMetrics metrics = RowMetrics(page);
            int32_t next = 2 * metrics.Cell;
            if (state.Item + 1 < state.Items.size() &&
                state.Items[state.Item + 1].Kind == TItem::ikTable)
                next = metrics.RowHeight + metrics.FirstRowHeight(state.Items[state.Item + 1], 0);
            const int32_t height =
                page.Font(header ? HeaderUnits : SubHeaderUnits, true, HeadingColor);
            const int32_t need = height + page.Units(1.5) + next;
            if (drewSomething && page.Y() + need > page.Bottom())
                return true;
            page.Text(page.Left(), page.Y(), page.Width(), 0, OneLine(item.Label));
            page.Y() += height + page.Units(1.5);
            drewSomething = true;
            ++state.Item;
            state.Row = 0;
            continue;
        }
        if (item.Needed.empty())
            state.Items[state.Item].Needed = NeededWidths(item, page);
        const std::vector<TColumnPlace> places = PlaceColumns(item, page);
        const TRowMetrics metrics = RowMetrics(page);
        const int32_t rowHeight = metrics.RowHeight;
        const size_t maxLines = metrics.MaxLines;
        const auto heightOf = [&](const std::vector<Text>& cells) {
            return metrics.HeightOf(cells);
        };
        const size_t rows = item.Rows.size() + (item.HasTotal ? 1 : 0);
        // The header and one row, or the page is full (unless nothing is on it yet).
        if (drewSomething &&
            page.Y() + rowHeight + metrics.FirstRowHeight(item, state.Row) > page.Bottom())
            return true;
        const int32_t right = page.Left() + page.Width();
        page.Fill(page.Left(), page.Y(), right, page.Y() + rowHeight, HeaderFill);
        std::vector<Text> titles;
        for (const TColumn& column : item.Columns)
            titles.push_back(column.Title);
        page.Font(CellUnits, true, TextColor);
        DrawRow(page, item, places, titles, page.Y(), rowHeight, 1);
        page.Y() += rowHeight;
        page.Line(page.Left(), page.Y(), right, page.Y(), RuleColor, 1);
        drewSomething = true;
        bool rowOnPage = false;
        while (state.Row < rows) {
            const bool total = state.Row >= item.Rows.size();
            const std::vector<Text>& cells = total ? item.TotalRow : item.Rows[state.Row];
            const int32_t height = heightOf(cells);
            if (rowOnPage && page.Y() + height > page.Bottom())
                return true;
            page.Font(CellUnits, total, TextColor);
            if (total)
                page.Line(page.Left(), page.Y(), right, page.Y(), TotalRuleColor,
                          std::max(1, page.Units(0.3)));
            DrawRow(page, item, places, cells, page.Y(), height, maxLines);
            page.Y() += height;
            if (!total)
                page.Line(page.Left(), page.Y() - 1, right, page.Y() - 1, RuleColor, 1);
            rowOnPage = true;
            ++state.Row;
        }
        page.Y() += gap;
        ++state.Item;
        state.Row = 0;
    }
    return false;
}

} // namespace

HV_EXPORT void InitializeTemplate(const char16_t* data)
{
    try {
        TState& state = State();
        state = TState();
        if (!data)
            return;
        const Text source(data);
        TXmlReader reader(source);
        if (const std::unique_ptr<TNode> root = reader.Read())
            state.Items = ReadReport(*root);
    } catch (...) {
        State() = TState();
    }
}

HV_EXPORT uint8_t RenderPage(int32_t pageIndex, const THVRect* printRect, const THVRect* pageRect,
                             double scale, THVDrawCallback callback)
{
    (void)pageRect;
    try {
        if (!printRect || !callback || !(scale > 0))
            return 0;
        TState& state = State();
        if (pageIndex == 0) {
            state.Item = 0;
            state.Row = 0;
            // Widths are measured anew for each rendering, on its device.
            for (TItem& item : state.Items)
                item.Needed.clear();
        }
        TPage page(*printRect, scale, callback);
        return DrawPage(page) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HV_EXPORT void FinalizeTemplate(void)
{
    try {
        State() = TState();
    } catch (...) {
    }
}

HV_EXPORT void TemplateGetInfo(int32_t index, char16_t* buffer, int32_t capacity)
{
    try {
        if (index == 0)
            CopyInfo(FontFace, buffer, capacity);
        else
            CopyInfo(u"", buffer, capacity);
    } catch (...) {
    }
}
