// The standard invoice layout: the issuer with its logo, the title with number and dates, the
// client's address (in US notation when asked), the billed lines as the invoice layout option
// chooses them (the summary lines, every activity, or both with the activities listed hour by
// hour after the totals), VAT in a column and in the totals or not at all, the totals
// in the invoice's currency, notes and the payment text. Pages are laid out whole before the
// first is drawn, so that a table's header repeats on every page it runs on and each page says
// "Page x of n". It reads the invoice's template data and draws through the program's callback
// only.

#include "templates/HourvaneTemplateABI.h"
#include "templates/TemplateXml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Turns the template data into one invoice held in a static TDocument and draws it page by page.
// InitializeTemplate parses the XML and fills the TInvoice; RenderPage for page 0 runs TLayouter
// over a measuring TCanvas, which builds tables, turns them into blocks and places these on Pages
// as draw closures with a fixed Y. Each RenderPage call, page 0 included, then replays its page's
// closures through the callback. So InitializeTemplate comes first, page 0 must be rendered before
// any other page, and the later pages need the same rectangle and scale. FinalizeTemplate empties
// the document.
#define HV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace hvtemplate;

// --- Faces, sizes (layout units of the 410-wide design) and colours (0x00BBGGRR) ---

const char16_t FontFace[] = u"Liberation Sans";
// Stands in for characters the face lacks; the system's fall-back fonts follow it (CJK).
const char16_t FallBackFace[] = u"DejaVu Sans";

// The font sizes go to the callback unscaled, as HVCMD_FONT's units; positions and widths are
// scaled by TCanvas::U instead. Line heights are the ones the callback hands back, so a size
// changed here moves the layout with it.
constexpr int32_t TitleUnits = 17;
constexpr int32_t CompanyUnits = 10;
constexpr int32_t SubjectUnits = 8;
constexpr int32_t HeadingUnits = 8;
constexpr int32_t TotalUnits = 8;
constexpr int32_t BodyUnits = 7;
constexpr int32_t SmallUnits = 6;

constexpr int32_t TextColor = 0x262626;
constexpr int32_t MutedColor = 0x6B6B6B;
constexpr int32_t RuleColor = 0xD9D9D9;
constexpr int32_t White = 0xFFFFFF;
// A dark slate blue (RGB 31, 78, 121).
constexpr int32_t DefaultAccent = 0x794E1F;

// These values are handed to HVCMD_FONT as they stand, so the numbers are part of the exchange
// with the callback and not free to change.
enum TStyle : int32_t
{
    fsRegular = 0,
    fsBold = 1
};

// The layout's own fields: the title and the accent colour.
const char16_t FieldList[] = u"Title=Invoice;Accent colour=7949855";
// One kind for each entry of FieldList, in the same order; ReadInvoice reads the values back by
// position as Field0 and Field1. The default colour 7949855 in FieldList is 0x794E1F, the same as
// DefaultAccent, and the two must be changed together.
const char16_t FieldKinds[] = u"text;color";

// A cell that holds more lines than this is cut, its last line ending in an ellipsis.
constexpr size_t MaxCellLines = 12;
// Texts of the notes and payment blocks: a page at most.
constexpr size_t MaxBlockLines = 60;
// Lines and copies beyond these are not an invoice a page can show.
constexpr size_t MaxRows = 200000;

// --- Numbers as the program shows them ---

// Value rounded to Decimals digits, half away from zero on its exact decimal expansion (as the
// program's number masks round), with Separator before the decimals and no grouping.
Text FixedText(double value, int decimals, char16_t separator)
{
    // An infinity or NaN is printed by to_chars as a word without a point, which the digit
    // handling below could not split.
    if (!std::isfinite(value))
        return u"0";
    // The largest double has 309 digits before the point; with the point and 40 decimals that
    // makes 350 characters, so 400 are enough for each finite value.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                         std::chars_format::fixed, 40);
    if (ec != std::errc())
        return u"0";
    std::string text(buffer, end);
    const size_t point = text.find('.');
    // The digits are joined without their point, so that a carry can run from the decimals into
    // the whole part. With 99.999 and two decimals this gives "9999"; the next digit is at least
    // 5, each 9 turns to 0, a 1 goes in front, and "10000" is split again as "100.00". Decimals
    // must stay below 40, or there is no further digit to round by.
    std::string digits = text.substr(0, point) + text.substr(point + 1, decimals);
    if (text[point + 1 + decimals] >= '5') {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // The loop ends at index 0 in two cases: the first digit was raised, and is then not '0',
        // or each digit was a 9 and the carry is still to be written.
        if (i == 0 && digits[0] == '0')
            digits.insert(digits.begin(), '1');
    }
    // Counted from the end, after the carry, because the carry may have added a digit to the whole
    // part.
    const size_t whole = digits.size() - decimals;
    // A negative amount that rounds to nothing loses its sign: -0.004 gives "0.00", not "-0.00".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    Text out;
    if (value < 0 && !zero)
        out += u'-';
    out.append(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(whole));
    if (decimals > 0) {
        out += separator;
        out.append(digits.begin() + static_cast<std::ptrdiff_t>(whole), digits.end());
    }
    return out;
}

struct TLine;

// How this invoice writes amounts, quantities and rates. ReadInvoice fills it once from the data,
// and the table and total texts are made through it, so that one separator and one currency format
// hold for the whole document.
struct TNumbers
{
    Text CurrencyFormat = u" %.2f";
    char16_t Separator = u'.';

    // The invoice's currency format with the amount in place of "%.2f".
    Text Money(double value) const
    {
        const Text amount = FixedText(value, 2, Separator);
        Text format = CurrencyFormat;
        // Only the exact text "%.2f" is replaced; the format never reaches a printf function, so
        // other percent signs in it stay plain characters. Without that text the amount is
        // appended after a blank, and an empty format gives the bare amount. "EUR %.2f" with 12.5
        // gives "EUR 12.50".
        const size_t at = format.find(u"%.2f");
        if (at == Text::npos)
            return format.empty() ? amount : format + u' ' + amount;
        format.replace(at, 4, amount);
        // A format without a symbol (" %.2f") leaves no blank at either end.
        const size_t first = format.find_first_not_of(u' ');
        const size_t last = format.find_last_not_of(u' ');
        return first == Text::npos ? amount : format.substr(first, last - first + 1);
    }
    Text Quantity(double value) const { return FixedText(value, 2, Separator); }
    Text Quantity(const TLine& line) const;
    // A VAT fraction as a percentage, without trailing zeros: "21%", "5.5%".
    Text Percent(double fraction) const
    {
        // The fraction 0.055 becomes "5.50" and then "5.5"; 0.1 becomes "10.00", loses its two
        // zeros and then the separator. The removal of zeros stops at the separator, which is what
        // keeps the 0 of "10".
        Text text = FixedText(fraction * 100, 2, Separator);
        const size_t separator = text.find(Separator);
        if (separator != Text::npos) {
            while (text.back() == u'0')
                text.pop_back();
            if (text.back() == Separator)
                text.pop_back();
        }
        return text + u'%';
    }
};

// --- The invoice ---

struct TLine
{
    Text Date;
    Text Description;
    Text Task;
    Text Unit;
    // The quantity as the program prints it (a time as hh:mm, exact); empty in data of older
    // programs, which print the number.
    Text QuantityText;
    // False for a line of text alone: its quantity, price, VAT and total cells stay blank, and
    // VatByRate leaves it out.
    bool Priced = true;
    double Quantity = 0;
    double Price = 0;
    double VAT = 0;
    double Total = 0;
};

// The VAT of one rate as the program reckoned it.
struct TVatRate
{
    double Rate = 0;
    double ExclVAT = 0;
    double VAT = 0;
};

// Defined here and not in the struct because it needs TLine complete, which is declared after
// TNumbers.
Text TNumbers::Quantity(const TLine& line) const
{
    return line.QuantityText.empty() ? Quantity(line.Quantity) : line.QuantityText;
}

// The values of the data's InvoiceLayout. ReadInvoice clamps to 0..2, so a further layout needs
// that bound raised as well.
enum TLayout
{
    lySummary = 0,
    lyDetails = 1,
    lyBoth = 2
};

// The values of the data's VATOptions, clamped in the same way. voNone also changes the amount
// due: Totals then shows the total without VAT.
enum TVatOption
{
    voTotalOnly = 0,
    voColumnAndTotal = 1,
    voNone = 2
};

// Everything the layout reads, copied out of the XML tree, which is gone once InitializeTemplate
// returns. Members left at their defaults give a drawable, empty invoice; that is what is shown
// when the data can't be read.
struct TInvoice
{
    Text Number, Description, DateStr, DueDateStr, Memo, PurchaseOrder;
    Text ClientName, ClientContact, ClientAddress, ClientAddress2, ClientAddress2US,
        ClientTaxNumber;
    Text Company, Representative, Address1, Address2, TaxID, Phone, LogoFileName;
    Text Payment;
    // TotalHours and TotalEuroHours serve only the sum row under the listed hours; the totals
    // block uses the three amounts before them.
    double TotalExclVAT = 0, TotalVAT = 0, TotalIncVAT = 0, TotalHours = 0, TotalEuroHours = 0;
    Text TotalHoursText;
    std::vector<TLine> Summary, Items, Activities;
    std::vector<TVatRate> VatRates;
    int Layout = lySummary;
    int VatOption = voTotalOnly;
    bool USAddress = false;
    TNumbers Numbers;
    Text Title = u"Invoice";
    int32_t Accent = DefaultAccent;
};

int ToInt(const Text& text, int fallback)
{
    const double value = ToDouble(text);
    if (text.empty() || !(value >= -1e9 && value <= 1e9))
        return fallback;
    return static_cast<int>(value);
}

bool ToBool(const Text& text)
{
    return text == u"True" || text == u"true" || text == u"1" || text == u"-1";
}

void ReadLines(const TNode& root, const char16_t* name, std::vector<TLine>& lines)
{
    // Rows are named "Summary[0]", "Summary[1]" and so on, and the first missing index ends the
    // list: with [0] and [2] present only [0] is read. MaxRows bounds the loop for oversized data.
    for (size_t i = 0; i < MaxRows; ++i) {
        const TNode* node = root.Child(Indexed(name, i));
        if (!node)
            break;
        TLine line;
        line.Date = node->ChildValue(u"Date");
        line.Description = node->ChildValue(u"Description");
        line.Task = node->ChildValue(u"Task");
        line.Unit = node->ChildValue(u"ItemUnit");
        line.QuantityText = node->ChildValue(u"QuantityText");
        // An amount line without a task carries no figures: a line of text on the invoice.
        const TNode* amount = node->Child(u"Amount");
        const TNode* hours = node->Child(u"Hours");
        line.Priced = amount || hours;
        // Amount goes before Hours when a node has both; with neither, the empty text reads as 0.
        line.Quantity = ToDouble(amount ? amount->Value : hours ? hours->Value : Text());
        line.Price = ToDouble(node->ChildValue(u"Price"));
        line.VAT = ToDouble(node->ChildValue(u"VAT"));
        line.Total = ToDouble(node->ChildValue(u"Total"));
        lines.push_back(std::move(line));
    }
}

TInvoice ReadInvoice(const TNode& root)
{
    TInvoice invoice;
    // An absent element gives an empty text here. Where absent and empty must differ, as for the
    // currency format and the layout's fields below, root.Child is asked instead.
    const auto value = [&](const char16_t* name) { return root.ChildValue(name); };
    invoice.Number = value(u"Number");
    invoice.Description = value(u"Description");
    invoice.DateStr = value(u"DateStr");
    invoice.DueDateStr = value(u"DueDateStr");
    invoice.Memo = value(u"Memo");
    invoice.PurchaseOrder = value(u"PurchaseOrder");
    invoice.ClientName = value(u"ClientName");
    invoice.ClientContact = value(u"ClientContact");
    invoice.ClientAddress = value(u"ClientAddress");
    invoice.ClientAddress2 = value(u"ClientAddress2");
    invoice.ClientAddress2US = value(u"ClientAddress2US");
    invoice.ClientTaxNumber = value(u"ClientTaxNumber");
    invoice.Company = value(u"Company");
    invoice.Representative = value(u"Representative");
    invoice.Address1 = value(u"Address1");
    invoice.Address2 = value(u"Address2");
    invoice.TaxID = value(u"TaxID");
    invoice.Phone = value(u"Phone");
    invoice.LogoFileName = value(u"LogoFileName");
    invoice.Payment = value(u"PaymentInformation");
    invoice.TotalExclVAT = ToDouble(value(u"TotalExclVAT"));
    invoice.TotalVAT = ToDouble(value(u"TotalVAT"));
    invoice.TotalIncVAT = ToDouble(value(u"TotalIncVAT"));
    invoice.TotalHours = ToDouble(value(u"TotalHours"));
    invoice.TotalHoursText = value(u"TotalHoursText");
    invoice.TotalEuroHours = ToDouble(value(u"TotalEuroHours"));
    ReadLines(root, u"Summary", invoice.Summary);
    ReadLines(root, u"Item", invoice.Items);
    ReadLines(root, u"Activity", invoice.Activities);
    for (size_t i = 0; i < MaxRows; ++i) {
        const TNode* node = root.Child(Indexed(u"VATRate", i));
        if (!node)
            break;
        invoice.VatRates.push_back({ToDouble(node->ChildValue(u"Rate")),
                                    ToDouble(node->ChildValue(u"ExclVAT")),
                                    ToDouble(node->ChildValue(u"VAT"))});
    }
    // Values outside the known options go to the nearest one: 7 becomes lyBoth and -3 becomes
    // lySummary. The code after this relies on one of the three values.
    invoice.Layout = std::clamp(ToInt(value(u"InvoiceLayout"), lySummary), 0, 2);
    invoice.VatOption = std::clamp(ToInt(value(u"VATOptions"), voTotalOnly), 0, 2);
    invoice.USAddress = ToBool(value(u"USAddress"));

    // A CurrencyFormat that is present but empty is kept and gives amounts without a symbol. Only
    // when the element is missing is a format made from the currency, "EUR" giving "EUR %.2f"; an
    // empty currency leaves " %.2f", whose blank Money strips.
    if (root.Child(u"CurrencyFormat"))
        invoice.Numbers.CurrencyFormat = value(u"CurrencyFormat");
    else
        invoice.Numbers.CurrencyFormat = value(u"Currency") + u" %.2f";
    const Text separator = value(u"DecimalSeparator");
    // Only a single character is taken; anything else leaves the default point.
    if (separator.size() == 1)
        invoice.Numbers.Separator = separator[0];

    // The layout's fields, in the order of its field list.
    if (const TNode* title = root.Child(u"Field0"))
        invoice.Title = title->Value;
    // The range is tested on the double before the cast, so a negative number, one above 0xFFFFFF
    // or a NaN keeps the default accent.
    if (const TNode* accent = root.Child(u"Field1")) {
        const double colour = ToDouble(accent->Value);
        // A system colour or "none" has no colour of its own on paper.
        if (!accent->Value.empty() && colour >= 0 && colour <= 0xFFFFFF)
            invoice.Accent = static_cast<int32_t>(colour);
    }
    return invoice;
}

// --- Drawing through the callback; a dry run measures only ---

int32_t Mix(int32_t color, int32_t with, double share)
{
    // Each of the three 8-bit channels is moved by the share towards the other colour. The table
    // header's tint mixes 0.88 of white into the accent: for the default 0x794E1F the lowest
    // channel goes from 31 to 31 + 224 * 0.88 = 228, and the whole becomes 0xEFEAE4.
    int32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = (color >> shift) & 0xFF;
        const double b = (with >> shift) & 0xFF;
        result |= static_cast<int32_t>(std::lround(a + (b - a) * share)) << shift;
    }
    return result;
}

// Wraps the callback for one page rectangle and scale. Font and TextWidth reach the callback in a
// dry run too, because the layout needs their measures; the drawing methods return early when Dry
// is set. The font is state held behind the callback: TextWidth and Wrap measure in the font set
// last, so Font must be called before them.
class TCanvas
{
public:
    TCanvas(const THVRect& print, double scale, THVDrawCallback callback)
        : fPrint(print), fScale(scale), fCallback(callback)
    {
    }

    bool Dry = false;

    // Rounds to whole device units. A sum of rounded parts can differ from the rounded sum, so a
    // height that is measured in one place and drawn in another should add up the same terms.
    int32_t U(double units) const { return static_cast<int32_t>(std::lround(units * fScale)); }
    int32_t Left() const { return fPrint.Left; }
    int32_t Right() const { return fPrint.Right; }
    int32_t Top() const { return fPrint.Top; }
    int32_t Bottom() const { return fPrint.Bottom; }
    int32_t Width() const { return fPrint.Right - fPrint.Left; }

    // Sets the font; the height of one line of it.
    int32_t Font(int32_t units, int32_t style, int32_t color)
    {
        int32_t height = 0;
        fCallback(HVCMD_FONT, 0, units, color, style, FontFace, &height);
        // At least 1, so that text lines still advance when the callback reports no height.
        fLine = std::max<int32_t>(1, height);
        return fLine;
    }
    int32_t Line() const { return fLine; }
    int32_t TextWidth(const Text& text)
    {
        int32_t width = 0;
        fCallback(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, text.c_str(), &width);
        return width;
    }
    // Into a box Width wide, cut with an ellipsis; Align 0 left, 1 right, 2 centred.
    void Text(int32_t x, int32_t y, int32_t width, int32_t align, const hvtemplate::Text& text)
    {
        if (Dry || width <= 0 || text.empty())
            return;
        int32_t unused = 0;
        fCallback(HVCMD_TEXT, x, y, align, width, text.c_str(), &unused);
    }
    void Fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color)
    {
        if (Dry)
            return;
        // The brush is set with 1 before the rectangle and set again with 0 after it; the two
        // calls belong together around the fill.
        fCallback(HVCMD_BRUSH, 0, 0, color, 1, nullptr, nullptr);
        fCallback(HVCMD_FILL, x1, y1, x2, y2, nullptr, nullptr);
        fCallback(HVCMD_BRUSH, 0, 0, color, 0, nullptr, nullptr);
    }
    void Rule(int32_t x1, int32_t x2, int32_t y, int32_t color, int32_t width = 1)
    {
        if (Dry)
            return;
        fCallback(HVCMD_PEN, 0, 0, color, std::max(1, width), nullptr, nullptr);
        fCallback(HVCMD_LINE, x1, y, x2, y, nullptr, nullptr);
    }
    // The picture fitted into the box at its right edge; the height drawn, 0 for none.
    int32_t Picture(int32_t x, int32_t y, int32_t width, int32_t height,
                    const hvtemplate::Text& file)
    {
        if (Dry)
            return 0;
        // In: the alignment (right); out: the height drawn, unchanged when nothing was.
        int32_t result = 1;
        // Result starts at 1, both as the alignment passed in and as the mark for "nothing drawn",
        // so only a value above 1 counts as a height. A dry run can't learn the height this way,
        // which is why Header reserves a fixed one for the logo.
        fCallback(HVCMD_PICTURE, x, y, width, height, file.c_str(), &result);
        return result > 1 ? result : 0;
    }

    // Text broken into lines at most Width wide: at spaces, inside a word only when the word
    // alone is wider; line breaks kept. At most MaxLines lines, the last one cut then ends in
    // an ellipsis.
    std::vector<hvtemplate::Text> Wrap(const hvtemplate::Text& text, int32_t width, size_t maxLines)
    {
        std::vector<hvtemplate::Text> lines;
        bool cut = false;
        size_t start = 0;
        // The test is <= so that an empty text still gives one empty line, and a text ending in a
        // line break gives an empty last line. "\r\n" counts as one break, a lone "\r" or "\n"
        // also as one.
        while (start <= text.size() && !cut) {
            size_t end = text.find_first_of(u"\r\n", start);
            if (end == hvtemplate::Text::npos)
                end = text.size();
            const hvtemplate::Text paragraph = text.substr(start, end - start);
            WrapParagraph(paragraph, width, lines);
            // Stops as soon as there are too many lines, so that the rest of a long text is not
            // measured through the callback.
            if (lines.size() > maxLines)
                cut = true;
            if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
                text[end + 1] == u'\n')
                ++end;
            start = end + 1;
        }
        if (cut || lines.size() > maxLines) {
            // Needs maxLines of at least 1, since the ellipsis is added to the last line kept.
            lines.resize(maxLines);
            lines.back() += u'\u2026';
        }
        return lines;
    }

private:
    void WrapParagraph(const hvtemplate::Text& paragraph, int32_t width,
                       std::vector<hvtemplate::Text>& lines)
    {
        // One measurement settles the usual case of a text that fits. A width of 0 or less keeps
        // the paragraph whole instead of breaking it at each character; TCanvas::Text then draws
        // nothing in such a box.
        if (paragraph.empty() || width <= 0 || TextWidth(paragraph) <= width) {
            lines.push_back(paragraph);
            return;
        }
        hvtemplate::Text line;
        size_t i = 0;
        while (i < paragraph.size()) {
            size_t next = paragraph.find(u' ', i);
            if (next == hvtemplate::Text::npos)
                next = paragraph.size();
            const hvtemplate::Text word = paragraph.substr(i, next - i);
            // Two blanks in a row yield an empty word, which adds its blank to the line, so runs
            // of blanks inside a line survive. At the start of a line they are dropped, as the
            // line is still empty then.
            const hvtemplate::Text candidate = line.empty() ? word : line + u' ' + word;
            if (TextWidth(candidate) <= width) {
                line = candidate;
            } else if (!line.empty() && TextWidth(word) <= width) {
                lines.push_back(line);
                line = word;
            } else {
                // A word wider than the line is broken where it must be.
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                }
                // What is left of the broken word stays in the line, so the next word can follow
                // it on the same row.
                for (char16_t c : word) {
                    if (!line.empty() && TextWidth(line + c) > width) {
                        lines.push_back(line);
                        line.clear();
                    }
                    line += c;
                }
            }
            i = next + 1;
            // Ends the measuring of a very long paragraph after 96 lines. This must stay above
            // each maxLines given to Wrap (12 and 60 now): the lines then exceed the limit and
            // Wrap marks the cut with its ellipsis. With a higher limit the text would end without
            // one.
            if (lines.size() > MaxCellLines * 8)
                break;
        }
        if (!line.empty())
            lines.push_back(line);
    }

    THVRect fPrint;
    double fScale;
    THVDrawCallback fCallback;
    int32_t fLine = 1;
};

// --- Tables ---

struct TColumn
{
    Text Title;
    double Units = 0; // 0: takes what the others leave
    bool Right = false;
    bool Wrap = false;
};

struct TTable
{
    std::vector<TColumn> Columns;
    // The cells of a row stand in the order of Columns, one for each. The VAT cell exists only
    // when the VAT column does, so code that builds a row has to ask VatColumn just as the columns
    // do.
    std::vector<std::vector<Text>> Rows;
    // A last row in bold under a rule (the sums of the hours listed after the totals); none when
    // empty.
    std::vector<Text> Sum;
    int32_t FontUnits = BodyUnits;
};

struct TPlacedColumn
{
    int32_t X;
    int32_t Width;
};

// The blank above and below a row's text. RowHeight adds it twice and DrawRow starts the text
// after it once.
constexpr double CellPadUnits = 2.2;

std::vector<TPlacedColumn> PlaceColumns(const TTable& table, TCanvas& canvas)
{
    double fixed = 0;
    int flexible = 0;
    for (const TColumn& column : table.Columns) {
        fixed += column.Units;
        flexible += column.Units <= 0 ? 1 : 0;
    }
    // Shares what the fixed columns leave of the 410 units among the flexible ones. The hours
    // table with VAT has 40 + 38 + 52 + 30 + 60 = 220 fixed, so its description gets 190. At least
    // 1 in the divisor covers a table without a flexible column.
    const double free = std::max(0.0, 410.0 - fixed) / std::max(1, flexible);
    std::vector<TPlacedColumn> places;
    double x = 0;
    for (const TColumn& column : table.Columns) {
        const double width = column.Units > 0 ? column.Units : free;
        const int32_t left = canvas.Left() + canvas.U(x);
        // The width is the difference of two rounded edges, not a rounded width, so a column ends
        // exactly where the next begins at each scale.
        places.push_back({left, canvas.Left() + canvas.U(x + width) - left});
        x += width;
    }
    return places;
}

// --- The laid-out document: blocks placed on pages ---

struct TPlaced
{
    // Called with the canvas of the page being drawn and the Y found at layout. It may run in a
    // later RenderPage call than the one that made it, so it must hold its data by value, by
    // shared pointer or through the static document.
    std::function<void(TCanvas&, int32_t)> Draw;
    int32_t Y;
};

struct TDocument
{
    TInvoice Invoice;
    std::vector<TTable> Tables;
    std::vector<std::vector<TPlaced>> Pages;
};

// The exports share this one document, so one invoice is held at a time and InitializeTemplate
// replaces the one before it. It is made at the first call.
TDocument& Document()
{
    static TDocument document;
    return document;
}

// One unit of the flow: drawn whole on one page.
struct TBlock
{
    int32_t Height = 0;
    std::function<void(TCanvas&, int32_t)> Draw;
    // A heading or a table header goes to the next page with what follows it.
    bool KeepWithNext = false;
    // A row of this table (-1: none): a page it starts on repeats the table's header first.
    int Table = -1;
};

Text JoinNonEmpty(std::initializer_list<Text> parts, const Text& between)
{
    Text out;
    for (const Text& part : parts) {
        if (part.empty())
            continue;
        // The separator goes in only between two parts that have text, so empty parts leave no
        // doubled or trailing separators.
        if (!out.empty())
            out += between;
        out += part;
    }
    return out;
}

// Builds the tables and blocks and fills the document's Pages. It lives only during the page 0
// call, while its closures are used for later pages as well; for that reason they capture the
// document's address and copies of measures, never this object or its canvas.
class TLayouter
{
public:
    TLayouter(TDocument& document, TCanvas& canvas)
        : fDoc(document), fInv(document.Invoice), fCanvas(canvas)
    {
    }

    void Run()
    {
        // Measuring only, until the pages are set. The same canvas draws page 0 straight after
        // Run, hence the switch back at the end.
        fCanvas.Dry = true;
        MakeTables();
        std::vector<TBlock> blocks;
        blocks.push_back(Header());
        AddTable(blocks, 0);
        // The totals never stand on a page alone: the last line goes with them.
        blocks.back().KeepWithNext = true;
        blocks.push_back(Totals());
        if (!fInv.Memo.empty())
            blocks.push_back(TextBlock(u"Notes", fInv.Memo));
        if (!fInv.Payment.empty())
            blocks.push_back(TextBlock(u"Payment", fInv.Payment));
        // The second table exists only in the lyBoth layout with activities. Its heading and its
        // table header both keep with the next block, so heading, header and first row move to a
        // new page together.
        if (fDoc.Tables.size() > 1) {
            blocks.push_back(Heading(u"Specification of hours"));
            AddTable(blocks, 1);
        }
        Paginate(blocks);
        fCanvas.Dry = false;
    }

private:
    bool VatColumn() const { return fInv.VatOption == voColumnAndTotal; }

    void MakeTables()
    {
        const TNumbers& n = fInv.Numbers;
        fDoc.Tables.clear();
        // Adds the cells that moneyColumns makes columns for: unit price, VAT if shown, amount.
        // The two must stay in step, and both are appended after the table's own columns.
        const auto priced = [&](const TLine& line, std::vector<Text>& row) {
            row.push_back(line.Priced ? n.Money(line.Price) : Text());
            if (VatColumn())
                row.push_back(line.Priced ? n.Percent(line.VAT) : Text());
            row.push_back(line.Priced ? n.Money(line.Total) : Text());
        };
        // The date column exists only in the table of all activities; there an item gets an empty
        // date cell so that its description falls under the right heading.
        const auto itemRow = [&](const TLine& line, bool dateColumn) {
            std::vector<Text> row;
            if (dateColumn)
                row.push_back(Text());
            row.push_back(line.Description.empty() ? line.Task : line.Description);
            // Quantity and unit share one cell; an empty unit leaves no trailing blank.
            row.push_back(line.Priced ? JoinNonEmpty({n.Quantity(line), line.Unit}, u" ") : Text());
            priced(line, row);
            return row;
        };
        const auto moneyColumns = [&](TTable& table) {
            table.Columns.push_back({u"Unit price", 52, true, false});
            if (VatColumn())
                table.Columns.push_back({u"VAT", 30, true, false});
            table.Columns.push_back({u"Amount", 60, true, false});
        };

        if (fInv.Layout == lyDetails) {
            // Every activity, then the amount lines the activities do not hold.
            TTable table;
            table.FontUnits = SmallUnits;
            table.Columns = {{u"Date", 40, false, false},
                             {u"Description", 0, false, true},
                             {u"Hours", 38, true, false}};
            moneyColumns(table);
            AddActivityRows(table);
            for (const TLine& line : fInv.Items)
                table.Rows.push_back(itemRow(line, true));
            fDoc.Tables.push_back(std::move(table));
            return;
        }
        TTable summary;
        summary.Columns = {{u"Description", 0, false, true}, {u"Quantity", 52, true, false}};
        moneyColumns(summary);
        for (const TLine& line : fInv.Summary) {
            std::vector<Text> row;
            row.push_back(line.Description.empty() ? line.Task : line.Description);
            row.push_back(n.Quantity(line) + u" h");
            priced(line, row);
            summary.Rows.push_back(std::move(row));
        }
        for (const TLine& line : fInv.Items)
            summary.Rows.push_back(itemRow(line, false));
        fDoc.Tables.push_back(std::move(summary));

        // Without activities there is no second table, and the layout then equals the summary one;
        // Run tells the cases apart by the number of tables.
        if (fInv.Layout == lyBoth && !fInv.Activities.empty()) {
            TTable hoursTable;
            hoursTable.FontUnits = SmallUnits;
            hoursTable.Columns = {{u"Date", 40, false, false},
                                  {u"Description", 0, false, true},
                                  {u"Hours", 38, true, false}};
            moneyColumns(hoursTable);
            AddActivityRows(hoursTable);
            const Text hours =
                fInv.TotalHoursText.empty() ? n.Quantity(fInv.TotalHours) : fInv.TotalHoursText;
            // One cell for each column of hoursTable: no date, the label, the hours, no unit
            // price, a blank VAT cell if that column is shown, and the amount.
            std::vector<Text> sum = {Text(), u"Total", hours, Text()};
            if (VatColumn())
                sum.push_back(Text());
            sum.push_back(n.Money(fInv.TotalEuroHours));
            hoursTable.Sum = std::move(sum);
            fDoc.Tables.push_back(std::move(hoursTable));
        }
    }

    void AddActivityRows(TTable& table)
    {
        const TNumbers& n = fInv.Numbers;
        for (const TLine& line : fInv.Activities) {
            std::vector<Text> row;
            row.push_back(line.Date);
            // With a task and a description the cell reads "Task: description"; with one of them
            // empty it holds the other alone, without a colon.
            Text description = line.Description;
            if (!line.Task.empty())
                description = description.empty() ? line.Task : line.Task + u": " + description;
            row.push_back(description);
            row.push_back(n.Quantity(line));
            row.push_back(n.Money(line.Price));
            if (VatColumn())
                row.push_back(n.Percent(line.VAT));
            row.push_back(n.Money(line.Total));
            table.Rows.push_back(std::move(row));
        }
    }

    // --- Blocks ---

    TBlock Header()
    {
        TCanvas& m = fCanvas;
        // The issuer, top left; the logo, top right.
        int32_t left = 0;
        if (!fInv.Company.empty())
            left += m.Font(CompanyUnits, fsBold, TextColor) + m.U(1.5);
        const int32_t smallLine = m.Font(SmallUnits, fsRegular, MutedColor);
        const std::vector<Text> issuer = IssuerLines();
        left += static_cast<int32_t>(issuer.size()) * smallLine;
        // The full height of the logo's box is reserved whenever a file is named, since the height
        // really drawn is known only when drawing.
        const int32_t logoHeight = fInv.LogoFileName.empty() ? 0 : m.U(42);
        const int32_t top = std::max(left, logoHeight) + m.U(14);

        const int32_t title = m.Font(TitleUnits, fsBold, fInv.Accent);
        const int32_t body = m.Font(BodyUnits, fsRegular, TextColor);
        const std::vector<std::pair<Text, Text>> facts = Facts();
        const int32_t factsHeight = static_cast<int32_t>(facts.size()) * (body + m.U(1.2));
        const std::vector<Text> client = ClientLines();
        const int32_t clientHeight =
            smallLine + m.U(1.5) + static_cast<int32_t>(client.size()) * body;
        const int32_t below = title + m.U(8);
        // Client address and facts stand side by side under the title's top, so the taller of the
        // two decides. Top leads from the block to the title, and below from the title to the
        // client.
        int32_t height = top + std::max(below + clientHeight, factsHeight) + m.U(12);
        int32_t subject = 0;
        if (!fInv.Description.empty())
            subject = m.Font(SubjectUnits, fsBold, TextColor) + m.U(6);
        height += subject;

        TBlock block;
        block.Height = height;
        // The text lists are copied into the closure and the invoice is read through the document.
        // Top, below and subject are the measured offsets, so the drawing follows the heights that
        // were reserved.
        block.Draw = [doc = &fDoc, top, below, subject, issuer, facts, client](TCanvas& c,
                                                                               int32_t y) {
            const TInvoice& inv = doc->Invoice;
            const int32_t x = c.Left();
            int32_t ly = y;
            if (!inv.Company.empty()) {
                const int32_t h = c.Font(CompanyUnits, fsBold, TextColor);
                c.Text(x, ly, c.U(250), 0, inv.Company);
                ly += h + c.U(1.5);
            }
            const int32_t small = c.Font(SmallUnits, fsRegular, MutedColor);
            for (const Text& line : issuer) {
                c.Text(x, ly, c.U(250), 0, line);
                ly += small;
            }
            if (!inv.LogoFileName.empty())
                c.Picture(c.Left() + c.U(260), y, c.Width() - c.U(260), c.U(42), inv.LogoFileName);

            const int32_t ty = y + top;
            c.Font(TitleUnits, fsBold, inv.Accent);
            c.Text(x, ty, c.U(230), 0, inv.Title);

            // Number and dates on the right, label and value.
            const int32_t factsLeft = c.Left() + c.U(250);
            const int32_t factsWidth = c.Right() - factsLeft;
            int32_t fy = ty + c.U(1);
            for (const auto& [label, value] : facts) {
                const int32_t h = c.Font(BodyUnits, fsRegular, MutedColor);
                c.Text(factsLeft, fy, c.U(60), 0, label);
                c.Font(BodyUnits, fsBold, TextColor);
                c.Text(factsLeft + c.U(62), fy, factsWidth - c.U(62), 1, value);
                fy += h + c.U(1.2);
            }

            // The client under the title.
            int32_t cy = ty + below;
            const int32_t label = c.Font(SmallUnits, fsBold, inv.Accent);
            c.Text(x, cy, c.U(200), 0, u"BILL TO");
            cy += label + c.U(1.5);
            for (size_t i = 0; i < client.size(); ++i) {
                const int32_t h = c.Font(BodyUnits, i == 0 ? fsBold : fsRegular, TextColor);
                c.Text(x, cy, c.U(230), 0, client[i]);
                cy += h;
            }
            // Subject is a height and a flag in one: it is 0 exactly when there is no description
            // to draw.
            if (subject > 0) {
                // The subject line goes under whichever of the two columns ended lower, which
                // matches the maximum taken for the block's height.
                const int32_t bottom = y + std::max(cy - y, fy - y) + c.U(12);
                c.Font(SubjectUnits, fsBold, TextColor);
                c.Text(x, bottom, c.Width(), 0, inv.Description);
            }
        };
        return block;
    }

    std::vector<Text> IssuerLines() const
    {
        std::vector<Text> lines;
        for (const Text& line : {fInv.Representative, fInv.Address1, fInv.Address2})
            if (!line.empty())
                lines.push_back(line);
        if (!fInv.Phone.empty())
            lines.push_back(u"Phone " + fInv.Phone);
        if (!fInv.TaxID.empty())
            lines.push_back(u"Tax ID " + fInv.TaxID);
        return lines;
    }

    std::vector<Text> ClientLines() const
    {
        std::vector<Text> lines;
        const Text& place = fInv.USAddress ? fInv.ClientAddress2US : fInv.ClientAddress2;
        // The place line of an empty address is its separators alone.
        const bool placeEmpty = place.find_first_not_of(u" ,") == Text::npos;
        for (const Text& line : {fInv.ClientName, fInv.ClientContact, fInv.ClientAddress})
            if (!line.empty())
                lines.push_back(line);
        if (!placeEmpty)
            lines.push_back(place);
        if (!fInv.ClientTaxNumber.empty())
            lines.push_back(u"Tax ID " + fInv.ClientTaxNumber);
        // Keeps one blank line under the "BILL TO" label when nothing is known of the client.
        if (lines.empty())
            lines.push_back(Text());
        return lines;
    }

    std::vector<std::pair<Text, Text>> Facts() const
    {
        std::vector<std::pair<Text, Text>> facts;
        // Number and date are listed even when empty; the due date and purchase order only when
        // the data has them.
        facts.emplace_back(u"Invoice number", fInv.Number);
        facts.emplace_back(u"Invoice date", fInv.DateStr);
        if (!fInv.DueDateStr.empty())
            facts.emplace_back(u"Due date", fInv.DueDateStr);
        if (!fInv.PurchaseOrder.empty())
            facts.emplace_back(u"Purchase order", fInv.PurchaseOrder);
        return facts;
    }

    // Measures a row and, when wrapped is given, hands out the broken cell texts so that drawing
    // needs no second wrapping. The font is set first because Wrap measures in it, and the inset
    // of 2 units on both sides must equal the one in DrawRow.
    int32_t RowHeight(const TTable& table, const std::vector<TPlacedColumn>& places,
                      const std::vector<Text>& cells, std::vector<std::vector<Text>>* wrapped)
    {
        TCanvas& c = fCanvas;
        const int32_t line = c.Font(table.FontUnits, fsRegular, TextColor);
        const int32_t pad = c.U(CellPadUnits);
        size_t lines = 1;
        for (size_t i = 0; i < cells.size() && i < table.Columns.size(); ++i) {
            std::vector<Text> cell =
                table.Columns[i].Wrap ? c.Wrap(cells[i], places[i].Width - 2 * c.U(2), MaxCellLines)
                                      : std::vector<Text>{cells[i]};
            // The cell with the most lines sets the height of the row. Cells of columns without
            // Wrap count as one line and are cut to their box when drawn.
            lines = std::max(lines, cell.size());
            if (wrapped)
                wrapped->push_back(std::move(cell));
        }
        return static_cast<int32_t>(lines) * line + 2 * pad;
    }

    void AddTable(std::vector<TBlock>& blocks, size_t index)
    {
        if (index >= fDoc.Tables.size())
            return;
        const TTable& table = fDoc.Tables[index];
        const std::vector<TPlacedColumn> places = PlaceColumns(table, fCanvas);
        blocks.push_back(TableHeader(index));
        // Keeps the header off the foot of a page without a row under it. Paginate also recognises
        // a table's header by this flag together with the Table number of the block that follows.
        blocks.back().KeepWithNext = true;
        const auto row = [&](const std::vector<Text>& cells, bool sum) {
            // Shared, because the closure is copied from the block into the page: the copies then
            // refer to the same wrapped texts.
            auto wrapped = std::make_shared<std::vector<std::vector<Text>>>();
            const int32_t height = RowHeight(table, places, cells, wrapped.get());
            TBlock block;
            block.Height = height;
            block.Table = static_cast<int>(index);
            // Looks the table up by index in the document at drawing time, so Tables must stay as
            // it is from the layout until the last page is drawn.
            block.Draw = [doc = &fDoc, index, wrapped, sum, height](TCanvas& c, int32_t y) {
                DrawRow(c, doc->Tables[index], *wrapped, y, height, sum);
            };
            return block;
        };
        for (const std::vector<Text>& cells : table.Rows)
            blocks.push_back(row(cells, false));
        if (!table.Sum.empty())
            blocks.push_back(row(table.Sum, true));
        if (table.Rows.empty() && table.Sum.empty()) {
            // An invoice without lines still shows its table, empty.
            TBlock empty;
            empty.Height = fCanvas.Font(BodyUnits, fsRegular, TextColor) + 2 * fCanvas.U(4);
            // Carries the table's number like a real row, so that the header is known to Paginate
            // as this table's header.
            empty.Table = static_cast<int>(index);
            empty.Draw = [](TCanvas& c, int32_t y) {
                c.Font(BodyUnits, fsRegular, MutedColor);
                c.Text(c.Left(), y + c.U(4), c.Width(), 2, u"No lines");
            };
            blocks.push_back(std::move(empty));
        }
    }

    TBlock TableHeader(size_t index)
    {
        TBlock block;
        block.Height = fCanvas.Font(fDoc.Tables[index].FontUnits, fsBold, fInv.Accent) +
                       2 * fCanvas.U(CellPadUnits);
        const int32_t height = block.Height;
        block.Draw = [doc = &fDoc, index, height](TCanvas& c, int32_t y) {
            const TTable& table = doc->Tables[index];
            const int32_t accent = doc->Invoice.Accent;
            const std::vector<TPlacedColumn> places = PlaceColumns(table, c);
            c.Fill(c.Left(), y, c.Right(), y + height, Mix(accent, White, 0.88));
            const int32_t line = c.Font(table.FontUnits, fsBold, accent);
            // Centres the title in the height measured at layout.
            const int32_t textY = y + (height - line) / 2;
            for (size_t i = 0; i < table.Columns.size(); ++i)
                c.Text(places[i].X + c.U(2), textY, places[i].Width - 2 * c.U(2),
                       table.Columns[i].Right ? 1 : 0, table.Columns[i].Title);
            // The rule is at least 1 thick: 0.35 units at scale 1 would round to 0.
            c.Rule(c.Left(), c.Right(), y + height - 1, accent, std::max(1, c.U(0.35)));
        };
        return block;
    }

    // Static because closures call it after the layouter is gone. The cells come already wrapped
    // from RowHeight, one inner text for each line, and the columns are placed anew with the
    // canvas it draws on.
    static void DrawRow(TCanvas& c, const TTable& table,
                        const std::vector<std::vector<Text>>& cells, int32_t y, int32_t height,
                        bool sum)
    {
        const std::vector<TPlacedColumn> places = PlaceColumns(table, c);
        if (sum)
            c.Rule(c.Left(), c.Right(), y, TextColor, std::max(1, c.U(0.35)));
        const int32_t line = c.Font(table.FontUnits, sum ? fsBold : fsRegular, TextColor);
        const int32_t pad = c.U(CellPadUnits);
        for (size_t i = 0; i < cells.size() && i < places.size(); ++i)
            for (size_t l = 0; l < cells[i].size(); ++l)
                c.Text(places[i].X + c.U(2), y + pad + static_cast<int32_t>(l) * line,
                       places[i].Width - 2 * c.U(2), table.Columns[i].Right ? 1 : 0, cells[i][l]);
        if (!sum)
            c.Rule(c.Left(), c.Right(), y + height - 1, RuleColor);
    }

    TBlock Totals()
    {
        TCanvas& m = fCanvas;
        const TNumbers& n = fInv.Numbers;
        std::vector<std::pair<Text, Text>> lines;
        // The amount due starts as the total without VAT and is replaced by the one including VAT
        // below, unless the VAT option is voNone.
        Text total = n.Money(fInv.TotalExclVAT);
        if (fInv.VatOption != voNone) {
            lines.emplace_back(u"Subtotal", n.Money(fInv.TotalExclVAT));
            const std::vector<std::pair<double, double>> rates = VatByRate();
            // Only two or more rates are listed one by one. For one rate, or when VatByRate gives
            // up, a single line shows the whole TotalVAT, so the lines above the band always come
            // from the data's own figures.
            if (rates.size() > 1) {
                for (const auto& [rate, amount] : rates)
                    lines.emplace_back(u"VAT " + n.Percent(rate), n.Money(amount));
            } else {
                lines.emplace_back(VatLabel(), n.Money(fInv.TotalVAT));
            }
            total = n.Money(fInv.TotalIncVAT);
        }
        const int32_t body = m.Font(BodyUnits, fsRegular, TextColor);
        const int32_t band = m.Font(TotalUnits, fsBold, White) + 2 * m.U(3);
        const int32_t lineHeight = body + m.U(2);
        TBlock block;
        block.Height = m.U(5) + static_cast<int32_t>(lines.size()) * lineHeight + band + m.U(10);
        // Captures finished texts and measured heights, so the drawing neither formats amounts nor
        // depends on the invoice any more.
        block.Draw = [accent = fInv.Accent, lines, total, lineHeight, band](TCanvas& c, int32_t y) {
            const int32_t left = c.Right() - c.U(170);
            const int32_t inner = c.U(4);
            int32_t ty = y + c.U(5);
            for (const auto& [label, value] : lines) {
                c.Font(BodyUnits, fsRegular, MutedColor);
                c.Text(left + inner, ty, c.U(90), 0, label);
                c.Font(BodyUnits, fsRegular, TextColor);
                c.Text(left + c.U(70), ty, c.Right() - left - c.U(70) - inner, 1, value);
                ty += lineHeight;
            }
            c.Fill(left, ty, c.Right(), ty + band, accent);
            const int32_t h = c.Font(TotalUnits, fsBold, White);
            const int32_t textY = ty + (band - h) / 2;
            c.Text(left + inner, textY, c.U(60), 0, u"Total");
            c.Text(left + c.U(50), textY, c.Right() - left - c.U(50) - inner, 1, total);
        };
        return block;
    }

    // The VAT of each rate, from the lowest, as the program reckoned it, when the priced lines
    // shown make up each rate's sum (a hidden line may carry VAT of its own: then none, and one
    // total line). The figures are the program's: worked out again here they could round apart.
    std::vector<std::pair<double, double>> VatByRate() const
    {
        std::vector<double> shown(fInv.VatRates.size(), 0.0);
        for (const std::vector<TLine>* lines : {&fInv.Summary, &fInv.Items})
            for (const TLine& line : *lines) {
                if (!line.Priced || line.Task.empty())
                    continue;
                // Rates are doubles read from text, so they are compared within 1e-9, not for
                // equality. A line whose rate is not in the list makes the split incomplete, and
                // none is shown.
                const auto at = std::find_if(
                    fInv.VatRates.begin(), fInv.VatRates.end(),
                    [&](const TVatRate& r) { return std::fabs(r.Rate - line.VAT) < 1e-9; });
                if (at == fInv.VatRates.end())
                    return {};
                shown[static_cast<size_t>(at - fInv.VatRates.begin())] += line.Total;
            }
        std::vector<std::pair<double, double>> rates;
        for (size_t i = 0; i < fInv.VatRates.size(); ++i) {
            // Half a cent of play absorbs the rounding noise of summing. If the lines shown add up
            // to 75 where the rate's base is 100, some amount is not on the page, and the split is
            // dropped as a whole.
            if (std::fabs(shown[i] - fInv.VatRates[i].ExclVAT) > 0.005)
                return {};
            rates.emplace_back(fInv.VatRates[i].Rate, fInv.VatRates[i].VAT);
        }
        // Pairs sort by their first member, which puts the lowest rate first.
        std::sort(rates.begin(), rates.end());
        return rates;
    }

    // "VAT", or "VAT 21%" when the invoice's VAT is of one rate.
    Text VatLabel() const
    {
        if (fInv.VatRates.size() != 1)
            return u"VAT";
        return u"VAT " + fInv.Numbers.Percent(fInv.VatRates.front().Rate);
    }

    TBlock TextBlock(const Text& title, const Text& text)
    {
        TCanvas& m = fCanvas;
        const int32_t labelHeight = m.Font(SmallUnits, fsBold, fInv.Accent);
        const int32_t bodyHeight = m.Font(BodyUnits, fsRegular, TextColor);
        // Wrapped right after the body font was set, since Wrap measures in the current font. The
        // width of 300 units is the one the closure draws into.
        auto lines = std::make_shared<std::vector<Text>>(m.Wrap(text, m.U(300), MaxBlockLines));
        TBlock block;
        block.Height =
            labelHeight + m.U(1.5) + static_cast<int32_t>(lines->size()) * bodyHeight + m.U(8);
        block.Draw = [accent = fInv.Accent, title, lines](TCanvas& c, int32_t y) {
            const int32_t label = c.Font(SmallUnits, fsBold, accent);
            c.Text(c.Left(), y, c.U(300), 0, title);
            // Y is the closure's own copy, so moving it down here leaves the placed position
            // unchanged for another drawing of the page.
            y += label + c.U(1.5);
            const int32_t body = c.Font(BodyUnits, fsRegular, TextColor);
            for (const Text& line : *lines) {
                c.Text(c.Left(), y, c.U(300), 0, line);
                y += body;
            }
        };
        return block;
    }

    TBlock Heading(const Text& text)
    {
        TBlock block;
        block.Height = fCanvas.Font(HeadingUnits, fsBold, fInv.Accent) + fCanvas.U(3);
        block.KeepWithNext = true;
        block.Draw = [accent = fInv.Accent, text](TCanvas& c, int32_t y) {
            c.Font(HeadingUnits, fsBold, accent);
            c.Text(c.Left(), y, c.Width(), 0, text);
        };
        return block;
    }

    // --- Pages ---

    int32_t FooterHeight()
    {
        // Room for the footer's text line and the rule 3 units above it as DrawPageFrame draws
        // them, with 3 more units kept clear over the rule.
        return fCanvas.Font(SmallUnits, fsRegular, MutedColor) + fCanvas.U(6);
    }

    int32_t ContinuationHeight()
    {
        // Room for the continuation line at the top of later pages; DrawPageFrame puts its rule 2
        // units under the text, which leaves 6 before the first block.
        return fCanvas.Font(SmallUnits, fsRegular, MutedColor) + fCanvas.U(8);
    }

    void Paginate(std::vector<TBlock>& blocks)
    {
        TCanvas& c = fCanvas;
        const int32_t bottom = c.Bottom() - FooterHeight();
        const int32_t continuationTop = c.Top() + ContinuationHeight();
        // Starts again with one empty page, so that rendering page 0 a second time replaces the
        // earlier layout instead of adding to it.
        fDoc.Pages.assign(1, {});
        int32_t y = c.Top();
        bool pageHasContent = false;
        // The table header that a row of that table repeats on a new page.
        std::vector<TBlock> headers(fDoc.Tables.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            TBlock& block = blocks[i];
            int32_t need = block.Height;
            // A heading or header goes with its next block (and a header with the block after
            // a heading).
            for (size_t k = i; k + 1 < blocks.size() && blocks[k].KeepWithNext; ++k)
                need += blocks[k + 1].Height;
            // Need is the height of the whole chain of blocks that keep together. With the bottom
            // at 800 and y at 700, a last row of 40 still fits alone, but with totals of 90 it
            // needs 130 and moves with them. PageHasContent stops a block too tall for any page
            // from leaving an empty page before it.
            if (pageHasContent && y + need > bottom) {
                fDoc.Pages.emplace_back();
                y = continuationTop;
                pageHasContent = false;
                // Only a row block has a table number, so a page that starts with a heading, a
                // table header, the totals or a text block gets no repeated header.
                if (block.Table >= 0 && headers[block.Table].Draw) {
                    const TBlock& header = headers[block.Table];
                    fDoc.Pages.back().push_back({header.Draw, y});
                    y += header.Height;
                }
            }
            // A table header is recognised as a block that keeps with a following row. The heading
            // before a table doesn't match, as the header after it has no table number; nor does
            // the last row, as the totals have none.
            if (i + 1 < blocks.size() && blocks[i].KeepWithNext && blocks[i + 1].Table >= 0)
                headers[blocks[i + 1].Table] = block;
            // Placed on the last page, whether or not it was just opened; the Draw function is
            // copied, so the blocks may go once Run ends.
            fDoc.Pages.back().push_back({block.Draw, y});
            y += block.Height;
            pageHasContent = true;
        }
    }

    TDocument& fDoc;
    const TInvoice& fInv;
    TCanvas& fCanvas;
};

// The parts every page has: the continuation line on pages after the first, the footer.
void DrawPageFrame(TCanvas& c, const TInvoice& inv, size_t page, size_t pages)
{
    // Sets the font for the whole frame; the width of the page number below is measured in it.
    const int32_t small = c.Font(SmallUnits, fsRegular, MutedColor);
    if (page > 0) {
        c.Text(c.Left(), c.Top(), c.Width(), 0,
               JoinNonEmpty({inv.Title + u' ' + inv.Number, inv.ClientName, inv.Company},
                            u"  \u00B7  "));
        c.Rule(c.Left(), c.Right(), c.Top() + small + c.U(2), RuleColor);
    }
    const int32_t footer = c.Bottom() - small;
    c.Rule(c.Left(), c.Right(), footer - c.U(3), RuleColor);
    Text pageText;
    // An invoice of one page carries no page number, and the footer text then gets the full width.
    if (pages > 1) {
        const std::string numbers =
            "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
        pageText.assign(numbers.begin(), numbers.end());
    }
    // Measured first so that the issuer's line is cut before it reaches the page number; 6 units
    // are added for the gap between them.
    const int32_t pageWidth = pageText.empty() ? 0 : c.TextWidth(pageText) + c.U(6);
    c.Text(c.Left(), footer, c.Width() - pageWidth, 0,
           JoinNonEmpty({inv.Company, inv.Address1, inv.Address2, inv.Phone}, u"  \u00B7  "));
    if (!pageText.empty())
        c.Text(c.Right() - pageWidth, footer, pageWidth, 1, pageText);
}

} // namespace

HV_EXPORT void InitializeTemplate(const char16_t* data)
{
    try {
        TDocument& document = Document();
        // Clears the previous invoice with its tables and pages first, so null or unreadable data
        // leaves an empty invoice and not the old one.
        document = TDocument();
        if (!data)
            return;
        const Text source(data);
        TXmlReader reader(source);
        if (const std::unique_ptr<TNode> root = reader.Read())
            document.Invoice = ReadInvoice(*root);
    } catch (...) {
        // No exception may leave an extern "C" function. An invoice read half way is dropped as
        // well, so that it can't be drawn with lines missing.
        Document() = TDocument();
    }
}

// Draws one page and returns 1 while another follows. 0 means the last page, and also a bad
// argument, a page that doesn't exist or an exception, so the caller can't tell these apart by the
// result.
HV_EXPORT uint8_t RenderPage(int32_t pageIndex, const THVRect* printRect, const THVRect* pageRect,
                             double scale, THVDrawCallback callback)
{
    (void)pageRect;
    try {
        // Written as !(scale > 0) so that a NaN scale is refused along with zero and negative
        // ones.
        if (!printRect || !callback || !(scale > 0) || pageIndex < 0)
            return 0;
        TDocument& document = Document();
        // A new canvas for each call, with Dry off; only the placed blocks carry over from one
        // page to the next, in device units of the page 0 call.
        TCanvas canvas(*printRect, scale, callback);
        // The whole document is laid out at the first page, at this device's measures.
        if (pageIndex == 0) {
            TLayouter layouter(document, canvas);
            layouter.Run();
        }
        const size_t index = static_cast<size_t>(pageIndex);
        // Also the way out when a later page is asked for before page 0 was laid out, as Pages is
        // empty then.
        if (index >= document.Pages.size())
            return 0;
        DrawPageFrame(canvas, document.Invoice, index, document.Pages.size());
        for (const TPlaced& placed : document.Pages[index])
            placed.Draw(canvas, placed.Y);
        return index + 1 < document.Pages.size() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HV_EXPORT void FinalizeTemplate(void)
{
    // Releases the invoice, its tables and the closures on the pages; after this a new
    // InitializeTemplate is needed before rendering makes sense.
    try {
        Document() = TDocument();
    } catch (...) {
    }
}

// Answers the program's questions by number: 0 is the fall-back face, 3 the list of the layout's
// own fields with their defaults, 4 the kinds of those fields. It needs no invoice, so it can be
// called before InitializeTemplate.
HV_EXPORT void TemplateGetInfo(int32_t index, char16_t* buffer, int32_t capacity)
{
    try {
        switch (index) {
        case 0:
            CopyInfo(FallBackFace, buffer, capacity);
            break;
        case 3:
            CopyInfo(FieldList, buffer, capacity);
            break;
        case 4:
            CopyInfo(FieldKinds, buffer, capacity);
            break;
        default:
            CopyInfo(u"", buffer, capacity);
            break;
        }
    } catch (...) {
    }
}
