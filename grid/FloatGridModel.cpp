/*
 * Keeps a grid of text cells and uses a format code per cell to decide how each text is read,
 * scaled, shown and checked. Input runs from SetCellInput through ConvertCellInput into the cell,
 * and MarkCellChanged then sets row and column flags and calls the change handler.
 * FinishCellChange later corrects the cell recorded in fEditingCoords. Display runs the other way:
 * GetCellString lets a handler interpret the stored text, FormatCellText applies the code, and
 * GetCellDisplay adds the last special cases. Value names address the same cells by row or column
 * name and also carry defaults and scales. InitializeGrid applies headers, formats and defaults
 * once, so these should be set before it runs.
 */
#include "grid/FloatGridModel.h"

#include "grid/GridDateTexts.h"
#include "grid/GridFormatCodes.h"
#include "platform/Exceptions.h"
#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;

// Gives ValueEntryOf something to return by reference when a cell has no entry. The static object
// outlives the call, where a local or temporary string would leave a dangling reference.
const QString& EmptyString()
{
    static const QString empty;
    return empty;
}

// Puts a value back when the scope ends, also when a handler throws.
template <typename T> class TRestore
{
public:
    // The value to put back comes from the caller and is not read from the target. A scope can
    // therefore end in a fixed state, such as csUser or default coordinates, whatever was there
    // when it began.
    TRestore(T& target, T value) : fTarget(target), fValue(std::move(value)) {}
    ~TRestore() { fTarget = std::move(fValue); }
    // A copy would write to the same target a second time when it is destroyed.
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& fTarget;
    T fValue;
};

// The shared way to turn a number into cell text, used for set values, clamped limits, dates and
// defaults. Equal numbers then give equal text, which the text comparison in SetCellInput relies
// on to skip unchanged cells.
QString NumberText(double value)
{
    return FloatToGeneralText(value, 15);
}

// Takes the name from a value entry: "Price=5" gives "Price", and an entry without "=" is a name
// as a whole.
QString NamePart(const QString& entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    return eq < 0 ? entry : entry.left(eq);
}

} // namespace

// --- TGridStrings ---

int TGridStrings::IndexOf(const QString& text) const
{
    // Case is ignored and the first match wins, so a later duplicate that differs only in case is
    // not found.
    for (int i = 0; i < Count(); ++i)
        if (Items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TGridStrings::IndexOfObject(int64_t object) const
{
    for (int i = 0; i < Count(); ++i)
        if (ObjectAt(i) == object)
            return i;
    return -1;
}

void TGridStrings::Add(const QString& text, int64_t object)
{
    // Objects can be shorter than Items when texts were appended without objects. Padding with 0
    // first keeps both lists in step: with three items and no objects, the new object lands at
    // index 3, next to its text.
    Objects.resize(static_cast<size_t>(Items.size()), 0);
    Items.append(text);
    Objects.push_back(object);
}

// --- Construction ---

TFloatGridModel::TFloatGridModel()
    : fOwnCells(std::make_unique<TGridCells>()), fCells(fOwnCells.get())
{
    Construct();
}

// Works on cells owned by the caller. Only a plain pointer is kept, so the cells must outlive this
// model. The default constructor instead reads fOwnCells to set fCells, so fOwnCells has to be
// declared before fCells in the class.
TFloatGridModel::TFloatGridModel(TGridCells& cells) : fCells(&cells)
{
    Construct();
}

TFloatGridModel::~TFloatGridModel() = default;

void TFloatGridModel::Construct()
{
    fReadOnlyColor = clBtnFace;
    fReadOnlyColorFixed = clBtnShadow;
    fDefaultDateTimeFormat = DefaultDateTimeFormatFor(FormatSettings());
    // This also changes the row height default of cells handed in by the caller.
    fCells->SetDefaultRowHeight(18);
}

// Runs once, and later calls do nothing. A second run would write the defaults over whatever the
// named rows or columns hold by then. The defaults come last because FormatsChanged may rewrite
// the codes that decide how a default text is read.
void TFloatGridModel::InitializeGrid()
{
    if (fInitialized)
        return;
    fInitialized = true;
    ApplyHeaders();
    FormatsChanged();
    SetDefaultValues();
}

// --- Counts ---

int TFloatGridModel::RowCount() const
{
    // While the placeholder row is in use, the platform reports one row more than this model does.
    // Code that must reach the hidden row asks fCells for its count instead.
    return fPlaceholder ? fCells->FixedRows() : fCells->RowCount();
}

// Sets the count including fixed rows. With one fixed row, a value of 1 or less leaves the
// platform at two rows, hides row 1 and sets fPlaceholder, so RowCount() answers 1. A larger value
// first ends that state and then resizes.
void TFloatGridModel::SetRowCount(int value)
{
    const int before = RowCount();
    const int fixedRows = FixedRows();
    if (value < fixedRows + 1) {
        // The platform keeps one row below the fixed ones; it is hidden and does not count.
        const int oldPlatform = fCells->RowCount();
        fCells->SetRowCount(fixedRows + 1);
        fCells->SetRowHeight(fixedRows, -1);
        fPlaceholder = true;
        // The kept row may hold the last removed row; the next data row starts empty.
        for (int c = 0; c < ColCount(); ++c) {
            fCells->SetCell(c, fixedRows, QString());
            SetCellID(c, fixedRows, -1);
        }
        // Going from one data row to none leaves the platform count as it was, so the visible
        // count is compared as well. With one fixed row, before is 2 and value is 1, and the
        // change is reported.
        if (before != value || oldPlatform != fixedRows + 1)
            SizeChanged(ColCount(), before);
        return;
    }
    // Dividing the limit avoids the product of rows and columns, which could overflow. The max()
    // guards against division by zero in a grid without columns.
    if (value > MaxGridCells / std::max(1, ColCount()))
        throw ERangeError(QStringLiteral("Too many rows: %1").arg(value));
    if (fPlaceholder) {
        fPlaceholder = false;
        // The row was hidden with height -1 and has to get a normal height back before it serves
        // as a data row.
        fCells->SetRowHeight(fixedRows, DefaultRowHeight());
    }
    // Leaving the placeholder state can match the platform count already: with one fixed row,
    // asking for 2 rows finds 2 there. The second branch still reports the change, because the
    // visible count went from 1 to 2.
    if (value != fCells->RowCount()) {
        fCells->SetRowCount(value);
        SizeChanged(ColCount(), before);
    } else if (value != before) {
        SizeChanged(ColCount(), before);
    }
}

void TFloatGridModel::SetColCount(int value)
{
    const int before = ColCount();
    if (value == before)
        return;
    // Widened to 64 bits before multiplying, so that a large column count cannot overflow int and
    // slip under the limit.
    if (static_cast<int64_t>(value) * fCells->RowCount() > MaxGridCells)
        throw ERangeError(QStringLiteral("Too many columns: %1").arg(value));
    fCells->SetColCount(value);
    SizeChanged(before, RowCount());
}

// Common follow-up to a change of size, called after the cells have their new size. The old counts
// tell ClearNewCells where the added area begins, so callers must read them before resizing.
void TFloatGridModel::SizeChanged(int oldColCount, int oldRowCount)
{
    // Flags of removed rows go first, otherwise a row added later at the same index would start
    // out as changed.
    DropRowFlagsFrom(RowCount());
    if (fClearDataOnSizeChange)
        ClearNewCells(oldColCount, oldRowCount);
    UpdateSize();
    if (OnSizeChanged)
        OnSizeChanged(this);
    // Headers come last so that they reach new rows and columns. They also replace what the size
    // handler may have put in the header cells covered by the lists.
    ApplyHeaders();
}

void TFloatGridModel::SetFixedHeight(int value)
{
    for (int r = 0; r < FixedRows(); ++r)
        fCells->SetRowHeight(r, value);
}

void TFloatGridModel::SetFixedWidth(int value)
{
    for (int c = 0; c < FixedCols(); ++c)
        fCells->SetColWidth(c, value);
}

// --- Cell slot ---

int TFloatGridModel::CellID(int col, int row) const
{
    // The slot holds the id plus one, so an untouched slot of 0 reads as -1, meaning no id, while
    // id 0 is stored as 1 and stays distinct from it.
    return static_cast<int>(static_cast<intptr_t>(fCells->Object(col, row))) - 1;
}

void TFloatGridModel::SetCellID(int col, int row, int id)
{
    // -1 (no id) becomes slot 0.
    fCells->SetObject(col, row, static_cast<quintptr>(static_cast<intptr_t>(id)) + 1u);
}

void* TFloatGridModel::CellIDP(int col, int row) const
{
    return reinterpret_cast<void*>(fCells->Object(col, row));
}

// Uses the same slot as SetCellID but without the shift by one. A cell can hold an id or a
// pointer, not both, and must be read with the matching getter. A null pointer reads as id -1.
void TFloatGridModel::SetCellIDP(int col, int row, void* p)
{
    fCells->SetObject(col, row, reinterpret_cast<quintptr>(p));
}

// --- Formats, limits, headers ---

void TFloatGridModel::SetFormats(const QStringList& formats)
{
    fFormats = formats;
    SplitFormats();
    // Lists already assigned stay at their index when the formats are replaced, and added formats
    // start without one.
    fFormatStrings.resize(static_cast<size_t>(fFormats.size()), nullptr);
    FormatsChanged();
}

void TFloatGridModel::SetFormatStrings(int index, const TGridStrings* strings)
{
    if (index < 0 || index >= fFormats.size())
        throw ListIndexError(index);
    fFormatStrings.resize(static_cast<size_t>(fFormats.size()), nullptr);
    // The pointer is kept, not the list, so the list must stay alive as long as the format refers
    // to it. Null removes the assignment.
    fFormatStrings[static_cast<size_t>(index)] = strings;
}

// Also releases the rewriting of codes in FormatsChanged. Until a type has been set, formats are
// only split, because it is not yet known whether they describe rows or columns.
void TFloatGridModel::SetFormatType(TFormatType type)
{
    fFormatTypeLoaded = true;
    fFormatType = type;
    FormatsChanged();
}

void TFloatGridModel::SetLimits(const QStringList& limits)
{
    fLimits = limits;
    FormatsChanged();
}

void TFloatGridModel::SetColumnHeaders(const QStringList& headers)
{
    fColumnHeaders = headers;
    ApplyHeaders();
}

void TFloatGridModel::SetRowHeaders(const QStringList& headers)
{
    fRowHeaders = headers;
    ApplyHeaders();
}

// Writes only as many headers as there are both texts and cells. A shorter list leaves the
// remaining header cells as they were and does not clear them.
void TFloatGridModel::ApplyHeaders()
{
    if (FixedRows() >= 1)
        for (int c = 0; c < ColCount() && c < fColumnHeaders.size(); ++c)
            SetCells(c, 0, fColumnHeaders[c]);
    if (FixedCols() >= 1) {
        // With a fixed row, the corner cell belongs to the column headers, so row header 0 goes to
        // row 1. Without one it goes to row 0.
        const int first = FixedRows() >= 1 ? 1 : 0;
        for (int r = first; r < RowCount() && r - first < fRowHeaders.size(); ++r)
            SetCells(0, r, fRowHeaders[r - first]);
    }
}

// Splits each entry at its first semicolon: "0.00;-" gives the code "0.00" and the rest "-". Both
// result lists keep the length and order of fFormats, so one index fits all three. Call this after
// any change to fFormats, or the queries answer from old codes.
void TFloatGridModel::SplitFormats()
{
    fFormatCodes.clear();
    fFormatRests.clear();
    for (const QString& entry : fFormats) {
        const qsizetype semi = entry.indexOf(QLatin1Char(';'));
        fFormatCodes.append(semi < 0 ? entry : entry.left(semi));
        fFormatRests.append(semi < 0 ? QString() : entry.mid(semi + 1));
    }
}

void TFloatGridModel::FormatsChanged()
{
    // Done even when the method returns early below, so that queries see the new codes before a
    // format type is known.
    SplitFormats();
    if (!fFormatTypeLoaded || fInFormatsChanged)
        return;
    // The flag stops a nested call from rewriting the codes again while this one is still walking
    // through them.
    TRestore<bool> restore(fInFormatsChanged, false);
    fInFormatsChanged = true;
    for (QString& code : fFormats)
        code = ModernFormatCode(code);
    // The codes were just rewritten, so the split made at the top no longer matches them.
    SplitFormats();
    for (int i = 0; i < fFormats.size(); ++i) {
        const QString& code = fFormats[i];
        int size = -1;
        // A code that starts with "s" sets a size: "s40" gives 40, and "s" without a readable
        // number gives 2. A negative number such as "s-5" is skipped below, and "s40000" is cut to
        // 32767.
        if (code.startsWith(QLatin1Char('s'), Qt::CaseInsensitive)) {
            int n = 0;
            size = TryTextToInt(QStringView(code).mid(1, 100), n) ? n : 2;
        } else if (code.compare(QLatin1String("h"), Qt::CaseInsensitive) == 0) {
            size = 15;
        }
        if (size < 0)
            continue;
        size = std::clamp(size, 0, 32767);
        if (fFormatType == ftColumn && i < ColCount())
            fCells->SetColWidth(i, size);
        else if (fFormatType == ftRows && i < fCells->RowCount())
            fCells->SetRowHeight(i, size);
    }
}

// --- Format queries ---

QString TFloatGridModel::GetFormat(int col, int row) const
{
    QString rest;
    return GetFormatWithRest(col, row, rest);
}

// Returns the code and puts the part after the semicolon into rest, which is empty if there is
// none. A cell without a format of its own gets "0.00".
QString TFloatGridModel::GetFormatWithRest(int col, int row, QString& rest) const
{
    rest.clear();
    if (col == 0 && row == 0 && FixedRows() >= 1 && fHeaderCollapse)
        return QStringLiteral("h");
    const int i = FormatIndex(col, row);
    if (!OnGetCellFormat) {
        if (i < 0 || i >= fFormatCodes.size())
            return QStringLiteral("0.00");
        rest = fFormatRests[i];
        return fFormatCodes[i];
    }
    // The handler receives the whole entry and may replace the code and the rest together, so
    // splitting has to wait until it has run. This is why the prepared halves from SplitFormats
    // are not used here.
    QString code = i >= 0 && i < fFormats.size() ? fFormats[i] : QStringLiteral("0.00");
    {
        const TGridStrings* strings = nullptr;
        bool enabled = true;
        OnGetCellFormat(const_cast<TFloatGridModel*>(this), col, row, code, strings, enabled);
    }
    const qsizetype semi = code.indexOf(QLatin1Char(';'));
    if (semi >= 0) {
        rest = code.mid(semi + 1);
        code.truncate(semi);
    }
    return code;
}

// Starts with the setting of the format, then the grid-wide switch and a code starting with "r"
// can each turn the cell off. The handler runs last and has the final word, so it can enable a
// cell that the earlier steps disabled.
bool TFloatGridModel::GetCellEnabled(int col, int row) const
{
    const int i = FormatIndex(col, row);
    bool enabled = FormatEnabled(i);
    const QString code = i >= 0 && i < fFormats.size() ? fFormats[i] : QStringLiteral("0.00");
    if (!fCellsEnabled)
        enabled = false;
    if (code.startsWith(QLatin1Char('r')))
        enabled = false;
    if (OnGetCellFormat) {
        QString c = code;
        const TGridStrings* strings = i >= 0 && static_cast<size_t>(i) < fFormatStrings.size()
                                          ? fFormatStrings[size_t(i)]
                                          : nullptr;
        OnGetCellFormat(const_cast<TFloatGridModel*>(this), col, row, c, strings, enabled);
    }
    return enabled;
}

const TGridStrings* TFloatGridModel::GetCellStrings(int col, int row) const
{
    const int i = FormatIndex(col, row);
    const TGridStrings* strings = i >= 0 && static_cast<size_t>(i) < fFormatStrings.size()
                                      ? fFormatStrings[size_t(i)]
                                      : nullptr;
    // The handler may swap the list for this one cell. The code it receives here is empty, so it
    // has to decide by the column and row.
    if (OnGetCellFormat) {
        QString code;
        bool enabled = true;
        OnGetCellFormat(const_cast<TFloatGridModel*>(this), col, row, code, strings, enabled);
    }
    return strings;
}

// Returns false when the cell has no maximum, and value should be used only after true.
// FormatIndex picks the limit entry, so limits follow the same order as formats.
bool TFloatGridModel::GetCellMaximum(int col, int row, double& value) const
{
    const int i = FormatIndex(col, row);
    return i >= 0 && i < fLimits.size() && ParseLimit(fLimits[i], true, value);
}

bool TFloatGridModel::GetCellMinimum(int col, int row, double& value) const
{
    const int i = FormatIndex(col, row);
    return i >= 0 && i < fLimits.size() && ParseLimit(fLimits[i], false, value);
}

// --- Numbers and texts ---

void TFloatGridModel::SetCell(int col, int row, double value)
{
    // Kept in a variable because code below is a view into this string. Passing the temporary
    // directly would leave the view dangling.
    const QString format = GetFormat(col, row);
    double limit = 0;
    // The maximum is applied before the minimum, so the minimum wins should the two contradict
    // each other.
    if (GetCellMaximum(col, row, limit) && value > limit)
        value = limit;
    if (GetCellMinimum(col, row, limit) && value < limit)
        value = limit;
    const QStringView code = StripAccessPrefix(format);
    QString text;
    if (code.compare(QLatin1String("i"), Qt::CaseInsensitive) == 0) {
        // Uses the current rounding mode, by default to the even neighbour for halves: 2.5 is
        // stored as "2" and 3.5 as "4". Infinity and NaN are stored as "0".
        const double rounded = std::nearbyint(value);
        text = std::isfinite(rounded) ? QString::number(rounded, 'f', 0) : QStringLiteral("0");
    } else if (IsDollarTextFormat(code) || code == QLatin1String("x") ||
               code == QLatin1String("r") || code == QLatin1String("f")) {
        // These codes do not hold numbers, so the value is dropped and the cell keeps its text.
        return;
    } else {
        text = NumberText(value);
    }
    // The value is already in stored units, hence false: SetCellInput must not scale it as it does
    // with typed text.
    SetCellInput(col, row, text, false);
}

// Unreadable text counts as 0. Use GetCellIsValid to tell that apart from a real zero.
double TFloatGridModel::GetCell(int col, int row) const
{
    double value = 0;
    return TryTextToFloat(GetCellString(col, row), value) ? value : 0;
}

// Returns the text in display units. Scaling applies to number cells, including those with a
// duration prefix, while other dates, texts and fixed cells come back unscaled. Unreadable text is
// treated as 0 before scaling, so a value offset still shows in the result.
QString TFloatGridModel::GetCellsConverted(int col, int row) const
{
    const QString code = GetFormat(col, row);
    const bool scaled =
        IsNumericFormat(code) && (!IsDateTimeFormat(code) || HasDurationPrefix(code));
    if (!IsDataCell(col, row) || !scaled)
        return GetCellString(col, row);
    double value = 0;
    if (!TryTextToFloat(GetCellString(col, row), value))
        value = 0;
    return FloatToGeneralText(ScaleCellValue(col, row, value, false), 15, 2);
}

void TFloatGridModel::SetCellsConverted(int col, int row, const QString& value)
{
    const QString code = GetFormat(col, row);
    const bool scaled =
        IsNumericFormat(code) && (!IsDateTimeFormat(code) || HasDurationPrefix(code));
    if (!IsDataCell(col, row) || !scaled) {
        SetCells(col, row, value);
        return;
    }
    double v = 0;
    if (!TryTextToFloat(value, v))
        v = 0;
    // The opposite direction of GetCellsConverted, from display units to stored ones. It writes to
    // the cell directly, without the change marking of SetCellInput.
    SetCells(col, row, FloatToGeneralText(ScaleCellValue(col, row, v, true), 15, 2));
}

bool TFloatGridModel::GetCellIsValid(int col, int row) const
{
    double value = 0;
    return TryTextToFloat(GetCellString(col, row), value);
}

bool TFloatGridModel::InterpretCellText(int col, int row, const QString& text,
                                        QString& output) const
{
    // Output always holds usable text. If no handler is set, or it does not report the text as
    // interpreted, that is the input unchanged, even if the handler altered its own copy.
    output = text;
    if (!OnInterpretCell)
        return false;
    QString out = text;
    bool interpreted = false;
    OnInterpretCell(const_cast<TFloatGridModel*>(this), col, row, text, out, interpreted);
    if (interpreted)
        output = out;
    return interpreted;
}

// Turns the stored text into shown text by testing the code step by step, first match wins.
// Special codes and whole words come first, then single letters, and what is left is taken as a
// number mask. A new code must be tested ahead of a more general case that would catch it. With
// convert, numbers are scaled to display units first.
QString TFloatGridModel::FormatCellText(int col, int row, bool convert) const
{
    QString text = GetCellString(col, row);
    if (!IsDataCell(col, row))
        return text;
    QString rest;
    QString code = GetFormatWithRest(col, row, rest);
    if (HasDurationPrefix(code))
        code = code.mid(3);
    code = StripAccessPrefix(code).toString();
    const QChar first = code.isEmpty() ? QChar() : code[0].toLower();
    const QString lower = code.toLower();

    if (code.startsWith(QLatin1String("$[")))
        return text;
    if (first == QLatin1Char('[')) {
        QStringView body = code;
        // A trailing "#" and the brackets are removed, then the cell's number picks an item,
        // counted from 0. For "[a,b,c]" and text "1", the search passes the first comma, start
        // becomes 2 and the item is "b". An empty item or a number past the end gives "(no
        // value)".
        if (body.endsWith(QLatin1Char('#')))
            body.chop(1);
        body = body.size() >= 2 ? body.mid(1, body.size() - 2) : QStringView();
        const int n = LeadingInt(text);
        // Straight to item N: a huge index must not walk the list.
        QStringView item;
        if (n >= 0) {
            qsizetype start = 0;
            int index = 0;
            while (index < n) {
                const qsizetype comma = body.indexOf(QLatin1Char(','), start);
                if (comma < 0) {
                    start = -1;
                    break;
                }
                start = comma + 1;
                ++index;
            }
            if (start >= 0) {
                const qsizetype comma = body.indexOf(QLatin1Char(','), start);
                item = comma < 0 ? body.mid(start) : body.mid(start, comma - start);
            }
        }
        return item.isEmpty() ? QStringLiteral("(no value)") : item.toString();
    }
    if (lower == QLatin1String("listcheckbox")) {
        const TGridStrings* list = GetCellStrings(col, row);
        if (!list)
            return Cells(col, row);
        int mask = 0;
        if (!TryTextToInt(text, mask))
            mask = 0;
        QStringList checked;
        // Bit i of the stored number stands for item i, so 5 checks items 0 and 2. Stopping before
        // bit 31 keeps the shift within a positive int, so later items cannot appear as checked.
        for (int i = 0; i < list->Count() && i < 31; ++i)
            if (mask & (1 << i))
                checked.append(list->Items[i]);
        return checked.join(QLatin1Char(','));
    }
    if (lower == QLatin1String("lookupedit"))
        return text;
    const bool byObject = lower == QLatin1String("lookuplist object");
    const bool byIndex = lower == QLatin1String("lookuplist index");
    const bool byString = lower == QLatin1String("lookuplist string");
    if (byObject || byIndex || byString) {
        const TGridStrings* list = GetCellStrings(col, row);
        if (!list)
            return QStringLiteral("(no value)");
        // The stored text names the entry by its object, its position or its text. A text not
        // found in the list is shown in square brackets so that it stays visible; the other two
        // kinds give "(none)".
        int index = -1;
        if (byObject)
            index = list->IndexOfObject(LeadingInt(text));
        else if (byIndex)
            index = LeadingInt(text);
        else
            index = list->IndexOf(text);
        if (index < 0 || index >= list->Count()) {
            if (byString && !text.isEmpty())
                return QLatin1Char('[') + text + QLatin1Char(']');
            return QStringLiteral("(none)");
        }
        return list->Items[index];
    }
    if (lower == QLatin1String("x") || first == QLatin1Char('s') || lower == QLatin1String("h"))
        return QString();
    if (first == QLatin1Char('"'))
        return code.size() >= 2 ? code.mid(1, code.size() - 2) : QString();
    if (first == QLatin1Char('_'))
        return code.mid(1);
    if (first == QLatin1Char('b'))
        return LeadingInt(text) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (first == QLatin1Char('t')) {
        // The characters after "t" are the mask, and "t" alone uses the default format. The cell
        // holds text in that form, so it is parsed and written again, and text that does not parse
        // is shown as stored.
        const QString mask = code.size() > 1 ? code.mid(1) : fDefaultDateTimeFormat;
        if (text.isEmpty())
            return QString();
        double value = 0;
        if (ParseCellDateTime(mask, text, value)) {
            const QString shown = FormatCellDateTime(mask, value);
            return shown.isNull() ? text : shown;
        }
        return text;
    }
    if (lower == QLatin1String("i"))
        return QString::number(LeadingInt(text));
    // Secrets show as stored here; the painter masks them.
    if (IsDollarTextFormat(code) || lower == QLatin1String("r") || first == QLatin1Char('p') ||
        first == QLatin1Char('c') || lower == QLatin1String("f") || code == QLatin1String("*"))
        return text;

    // An empty cell passes as 0 and is then scaled and formatted like a number. Other text that is
    // not a number is shown unchanged.
    double value = 0;
    if (!text.isEmpty() && !TryTextToFloat(text, value))
        return text;
    if (convert)
        value = ScaleCellValue(col, row, value, false);
    if (first == QLatin1Char('&')) {
        if (text.isEmpty())
            return QString();
        const QString word = code.mid(1);
        // Words naming a date, time or duration go to the general date function. Anything else
        // after "&" is used as a mask, and "&" alone takes the default format.
        if (word.contains(QLatin1String("date"), Qt::CaseInsensitive) ||
            word.contains(QLatin1String("time"), Qt::CaseInsensitive) ||
            word.contains(QLatin1String("duration"), Qt::CaseInsensitive))
            return ::DateTimeToStr(word, value, IncludeSeconds);
        const QString shown =
            FormatCellDateTime(word.isEmpty() ? fDefaultDateTimeFormat : word, value);
        return shown.isNull() ? QStringLiteral("Invalid") : shown;
    }
    QString result;
    if (first == QLatin1Char('g')) {
        // A value with a fraction keeps its digits in general form, while a whole number goes
        // through the mask "0.0" so that it still shows one decimal.
        const double magnitude = std::fabs(value);
        if (magnitude - std::floor(magnitude) > 1e-20)
            result = FloatToGeneralText(value, 7, 2);
        else
            result = FormatFloat(QStringLiteral("0.0"), value);
    } else {
        QStringView mask = code;
        if (mask.startsWith(QLatin1Char('.')))
            mask = mask.mid(1);
        // Text ahead of the first 0 is copied as it stands and only the remainder is used as the
        // mask. For "+0.00", k is 1, so "+" is put in front of the number formatted with "0.00".
        const qsizetype k = mask.indexOf(QLatin1Char('0'));
        if (k >= 1)
            result = mask.left(k).toString() + FormatFloat(mask.mid(k).toString(), value);
        else
            result = FormatFloat(mask.toString(), value);
    }
    // Tests the value after scaling, and only an exact zero counts. An empty number cell shows the
    // minus as well, unless scaling moves it away from 0.
    if (value == 0 && (fDisplayNullAsMinus || rest == QLatin1String("-")))
        return QStringLiteral("-");
    return result;
}

// --- Typed accessors ---

QString TFloatGridModel::GetCellString(int col, int row) const
{
    const QString& stored = Cells(col, row);
    if (!OnInterpretCell)
        return stored;
    QString output;
    InterpretCellText(col, row, stored, output);
    return output;
}

bool TFloatGridModel::GetCellBool(int col, int row) const
{
    const QString text = GetCellString(col, row);
    if (text == QLatin1String("True"))
        return true;
    // Everything not listed here counts as true, including words such as "yes" and numbers other
    // than the plain text "0".
    if (text.isEmpty() || text == QLatin1String("0") ||
        text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0 ||
        text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

void TFloatGridModel::SetCellBool(int col, int row, bool value)
{
    // Goes through SetCell, so limits and the format code apply to the 1 or 0 as to other numbers.
    SetCell(col, row, value ? 1 : 0);
}

int TFloatGridModel::GetCellInteger(int col, int row) const
{
    const double value = std::nearbyint(GetCell(col, row));
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. Converting an out-of-range double to int would be undefined.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        throw ERangeError(QStringLiteral("Range check error"));
    return static_cast<int>(value);
}

void TFloatGridModel::SetCellInteger(int col, int row, int value)
{
    SetCell(col, row, value);
}

namespace {

const QString NoDateTimeFormat =
    QStringLiteral("Error getting datetime. No DateTime format for this cell");

} // namespace

// A cell with an "&" code stores the date as a number, and one with a "t" code stores it as text
// in the code's mask. Other codes throw. Text that cannot be read gives 0, which cannot be told
// from a stored 0.
double TFloatGridModel::GetCellDateTime(int col, int row) const
{
    // Copied within the same statement, while the string returned by GetFormat still exists for
    // the view to point into.
    const QString code = StripAccessPrefix(GetFormat(col, row)).toString();
    if (code.startsWith(QLatin1Char('&')))
        return GetCell(col, row);
    if (!code.startsWith(QLatin1Char('t'), Qt::CaseInsensitive))
        throw Exception(NoDateTimeFormat);
    const QString mask = code.size() > 1 ? code.mid(1) : fDefaultDateTimeFormat;
    double value = 0;
    return ParseCellDateTime(mask, GetCellString(col, row), value) ? value : 0;
}

// Writes the form that GetCellDateTime expects: a number for "&" codes and masked text for "t"
// codes. Unlike SetCell it neither clamps to limits nor goes through SetCellInput.
void TFloatGridModel::SetCellDateTime(int col, int row, double value)
{
    const QString code = StripAccessPrefix(GetFormat(col, row)).toString();
    if (code.startsWith(QLatin1Char('&'))) {
        SetCells(col, row, NumberText(value));
        return;
    }
    if (!code.startsWith(QLatin1Char('t'), Qt::CaseInsensitive))
        throw Exception(NoDateTimeFormat);
    const QString mask = code.size() > 1 ? code.mid(1) : fDefaultDateTimeFormat;
    SetCells(col, row, FormatCellDateTime(mask, value));
}

// The complete display text, scaled to display units. Fixed cells keep their own text, apart from
// the interpretation at the end. Some codes return early and so skip that last step.
QString TFloatGridModel::GetCellDisplay(int col, int row) const
{
    const bool data = IsDataCell(col, row);
    QString result = Cells(col, row);
    if (data)
        result = FormatCellText(col, row, true);
    const QString code = GetFormat(col, row);
    if (code == QLatin1String("listcheckbox"))
        return result;
    // Replaces the answer of FormatCellText, which looks at the leading integer only. Here the
    // full number counts, so a stored 0.5 shows as "True".
    if (data && code.compare(QLatin1String("b"), Qt::CaseInsensitive) == 0)
        return GetCell(col, row) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    if (data && code.startsWith(QLatin1Char('p'), Qt::CaseInsensitive))
        return code.mid(1, 100);
    if (data && code.startsWith(QLatin1Char('c'), Qt::CaseInsensitive)) {
        const QString& stored = Cells(col, row);
        // The shown part follows the first comma: a stored "12,Red" shows "Red", and without a
        // comma nothing is shown.
        const qsizetype comma = stored.indexOf(QLatin1Char(','));
        return comma < 0 ? QString() : stored.mid(comma + 1);
    }
    QString output;
    // The handler may already have seen the stored text through GetCellString and now gets the
    // formatted text for the same cell, so it has to cope with both.
    InterpretCellText(col, row, result, output);
    return output;
}

bool TFloatGridModel::StrToDateTime(const QString& format, const QString& value,
                                    double& resultValue, bool includeSeconds)
{
    // The leading :: selects the free function. Without it, this method would call itself.
    return ::StrToDateTime(format, value, resultValue, includeSeconds);
}

QString TFloatGridModel::DateTimeToStr(const QString& format, double value, bool includeSeconds)
{
    return ::DateTimeToStr(format, value, includeSeconds);
}

// --- Input and validation ---

void TFloatGridModel::SetCellInput(int col, int row, const QString& text, bool fromEditor)
{
    QString input = text;
    if (fromEditor) {
        const QString code = GetFormat(col, row);
        double value = 0;
        // Cells with the codes "$" and "*" hold text even when it looks like a number. Treating it
        // as one would rescale it and drop leading zeros.
        if (code != QLatin1String("$") && code != QLatin1String("*") &&
            TryTextToFloat(input, value)) {
            value = ScaleCellValue(col, row, value, true);
            double stored = 0;
            // Scaling typed text to stored units can differ from the stored number by a rounding
            // error. Differences below 1e-10 count as no change, so leaving an untouched editor
            // does not mark the cell.
            if (TryTextToFloat(Cells(col, row), stored) && std::fabs(stored - value) < 1e-10)
                return;
            input = FloatToGeneralText(value, 16, 4);
        }
    }
    if (input == Cells(col, row))
        return;
    QString converted = input;
    // Checks without correcting, as both switches are false. A value outside the limits is
    // refused, and with no editor open it is not stored at all.
    if (ConvertCellInput(col, row, converted, false, false)) {
        SetCells(col, row, converted);
        // Remembers the cell for FinishCellChange, which validates it when the entry ends.
        if (EditorActive())
            fEditingCoords = {col, row};
        MarkCellChanged(col, row);
    } else if (EditorActive()) {
        // Kept while the user types; finishing the entry corrects it.
        SetCells(col, row, input);
        fEditingCoords = {col, row};
        MarkCellChanged(col, row);
    }
}

// Brings text into stored form and checks it. False means a limit was broken or unreadable input
// was cleared, and text then holds the correction if the matching switch was set. With a maximum
// of 100 and clamping, "120" becomes "100" and the result is false. Fixed cells are accepted
// unchanged.
bool TFloatGridModel::ConvertCellInput(int col, int row, QString& text, bool clampToLimits,
                                       bool clearInvalid) const
{
    if (!IsDataCell(col, row))
        return true;
    bool result = true;
    QString code = GetFormat(col, row);
    if (HasDurationPrefix(code))
        code = code.mid(3);
    if (code.startsWith(QLatin1Char('&'))) {
        // The date formats are prepared before GridDateFormats hands them out below.
        PrepareGridDateFormats();
        const QString lower = code.toLower();
        const bool duration = lower == QLatin1String("&duration") ||
                              lower == QLatin1String("&durationlong") ||
                              lower == QLatin1String("&durationhours");
        double value = 0;
        bool parsed = false;
        if (lower == QLatin1String("&datetime"))
            parsed = TryTextToDateTime(text, value, GridDateFormats(false));
        else if (lower == QLatin1String("&date"))
            parsed = TryTextToDate(text, value, GridDateFormats(false));
        else if (duration && text.contains(QLatin1Char(':')))
            // "25:00" is a duration of a day and an hour, not a time of day.
            parsed = ParseDurationText(text, value);
        else if (lower == QLatin1String("&time") || lower == QLatin1String("&duration") ||
                 lower == QLatin1String("&durationlong"))
            parsed = TryTextToTime(text, value, FormatSettings());
        else if (lower == QLatin1String("&durationhours")) {
            parsed = TryTextToFloat(text, value);
            // Durations are stored in days, so 36 hours become 1.5.
            value /= 24;
        }
        // A recognised date or time leaves here as a number, without the limit test or the
        // validation handler. Unrecognised text goes on to the number test, so a plain number is
        // still accepted for a date cell.
        if (parsed) {
            text = NumberText(value);
            return true;
        }
    }
    double number = 0;
    if (TryTextToFloat(text, number)) {
        double limit = 0;
        if (GetCellMaximum(col, row, limit) && number > limit) {
            result = false;
            if (clampToLimits)
                text = NumberText(limit);
        }
        if (GetCellMinimum(col, row, limit) && number < limit) {
            result = false;
            if (clampToLimits)
                text = NumberText(limit);
        }
    } else if (clearInvalid && IsNumericFormat(code) && !IsDateTimeFormat(code)) {
        // Only number cells lose what they cannot read; captions, secrets and texts stay.
        text.clear();
        result = false;
    }
    // The handler sees the text after clamping and may change it, but the result has been decided
    // by then.
    if (OnValidateEditText)
        OnValidateEditText(const_cast<TFloatGridModel*>(this), col, row, text);
    return result;
}

// --- Flags ---

bool TFloatGridModel::GetBoolList(int item, int index) const
{
    // Lists are numbered from 1 to 7 for callers and from 0 in the array. A wrong list number
    // throws, while an item outside the list simply reads as not set.
    if (index < 1 || index > 7)
        throw ERangeError(QStringLiteral("Flag list index out of range (%1)").arg(index));
    const std::string& list = fBoolLists[index - 1];
    return item >= 0 && static_cast<size_t>(item) < list.size() &&
           list[static_cast<size_t>(item)] == '1';
}

void TFloatGridModel::SetBoolList(int item, int index, bool value)
{
    if (index < 1 || index > 7)
        throw ERangeError(QStringLiteral("Flag list index out of range (%1)").arg(index));
    if (item < 0)
        return;
    std::string& list = fBoolLists[index - 1];
    const auto pos = static_cast<size_t>(item);
    if (!value) {
        // Items past the end already read as false, so clearing one does not lengthen the list.
        if (pos < list.size())
            list[pos] = ' ';
        return;
    }
    // Grows in blocks of 9 to avoid lengthening the string for each new item. For item 20 in an
    // empty list, (20 + 9 - 0) / 9 is 3, so 27 blanks are added and position 20 exists.
    if (pos >= list.size())
        list.append((pos + 9 - list.size()) / 9 * 9, ' ');
    list[pos] = '1';
}

const std::string& TFloatGridModel::BoolListText(int index) const
{
    if (index < 1 || index > 7)
        throw ERangeError(QStringLiteral("Flag list index out of range (%1)").arg(index));
    return fBoolLists[index - 1];
}

bool TFloatGridModel::IsChanged() const
{
    return fBoolLists[0].find('1') != std::string::npos ||
           fBoolLists[1].find('1') != std::string::npos;
}

void TFloatGridModel::SetIsChanged(bool value)
{
    if (!value) {
        ClearUpdate();
        return;
    }
    // Changes are recorded per row and column, and a bare true names neither. It is accepted only
    // if something is flagged already.
    if (!IsChanged())
        throw Exception(QStringLiteral("Cannet set changed to true"));
}

void TFloatGridModel::ClearUpdate()
{
    // Has to be read before the lists are cleared. A cell still being edited keeps its flags, so
    // its pending change is not lost.
    const bool keep = EditorActive() && (ColUpdate(Col()) || RowUpdate(Row()));
    fBoolLists[0].clear();
    fBoolLists[1].clear();
    if (keep) {
        SetColUpdate(Col(), true);
        SetRowUpdate(Row(), true);
    }
}

// Sets the flags before notifying, so that the handler already finds the cell marked as changed.
void TFloatGridModel::MarkCellChanged(int col, int row)
{
    SetRowUpdate(row, true);
    SetColUpdate(col, true);
    NotifyChange();
}

void TFloatGridModel::NotifyChange()
{
    HideCellEditors();
    if (!OnChange)
        return;
    // Detached for the call, so that a handler that changes cells does not call itself.
    TFloatGridNotifyEvent handler = std::move(OnChange);
    // Moving from a handler does not guarantee that the source is empty, so it is emptied
    // explicitly.
    OnChange = nullptr;
    // Puts the handler back even after an exception. A different handler assigned during the call
    // is overwritten here.
    TRestore<TFloatGridNotifyEvent> restore(OnChange, handler);
    handler(this);
}

// Clamps to the limits and clears unreadable numbers, writing the cell only if a correction was
// needed. The caller must set fEditingCoords first, because DoChanged reports nothing without
// valid coordinates.
void TFloatGridModel::ValidateAndReport(int col, int row, TFloatGridChangedState state)
{
    QString text = Cells(col, row);
    if (!ConvertCellInput(col, row, text, true, true))
        SetCells(col, row, text);
    DoChanged(state);
}

// Reports a block of cells. The range handler may take over the whole job by setting handled;
// otherwise each cell is validated and reported by itself. A range that starts in the fixed area
// is ignored entirely.
void TFloatGridModel::DoChangedRange(const TGridRect& range, TFloatGridChangedState state)
{
    if (range.Top < FixedRows() || range.Left < FixedCols())
        return;
    TRestore<TFloatGridChangedState> restoreState(fChangedState, csUser);
    TRestore<TGridCoord> restoreCoords(fEditingCoords, TGridCoord());
    fChangedState = state;
    bool handled = false;
    if (OnChangedRange)
        OnChangedRange(this, range, state, handled);
    if (handled)
        return;
    for (int r = std::max(FixedRows(), range.Top); r <= range.Bottom; ++r)
        for (int c = std::max(FixedCols(), range.Left); c <= range.Right; ++c) {
            // Set again for each cell because DoChanged resets the coordinates when it returns.
            fEditingCoords = {c, r};
            ValidateAndReport(c, r, state);
        }
}

void TFloatGridModel::DoChanged(TFloatGridChangedState state)
{
    // Created before the test, so that incomplete coordinates are reset on the early return as
    // well.
    TRestore<TGridCoord> restoreCoords(fEditingCoords, TGridCoord());
    if (fEditingCoords.X < 0 || fEditingCoords.Y < 0)
        return;
    TRestore<TFloatGridChangedState> restoreState(fChangedState, csUser);
    fChangedState = state;
    if (OnChanged)
        OnChanged(this);
}

void TFloatGridModel::FinishCellChange()
{
    if (fEditingCoords.X < 0 || fEditingCoords.Y < 0) {
        fEditingCoords = {};
        return;
    }
    TRestore<TGridCoord> restoreCoords(fEditingCoords, TGridCoord());
    // Copied because DoChanged resets fEditingCoords along the way.
    const TGridCoord cell = fEditingCoords;
    // The grid may have shrunk since the cell was edited.
    if (cell.X >= ColCount() || cell.Y >= fCells->RowCount())
        return;
    if (RefuseUnreadableEntry(cell))
        return;
    ValidateAndReport(cell.X, cell.Y, csUser);
}

void TFloatGridModel::Clear()
{
    // Runs over the platform's rows, so ids in the hidden placeholder row are removed too. Fixed
    // cells lose their id but keep their text.
    for (int r = 0; r < fCells->RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            SetCellID(c, r, -1);
            if (IsDataCell(c, r))
                SetCells(c, r, QString());
        }
    for (int r = FixedRows(); r < RowCount(); ++r)
        SetRowUpdate(r, true);
    for (int c = FixedCols(); c < ColCount(); ++c)
        SetColUpdate(c, true);
    NotifyChange();
    DoChangedRange({FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1}, csClear);
}

// Empties header cells as well and drops the change flags, without calling the change handlers.
// Clear, in contrast, keeps headers, marks everything as changed and reports it.
void TFloatGridModel::ClearAll()
{
    for (int r = 0; r < fCells->RowCount(); ++r)
        for (int c = 0; c < ColCount(); ++c) {
            SetCellID(c, r, -1);
            SetCells(c, r, QString());
        }
    ClearUpdate();
}

// Ids survive unless includeID is set, so a cleared cell can still be tied to its record.
void TFloatGridModel::ClearSelection(bool includeID)
{
    const TGridRect sel = Selection();
    for (int r = sel.Top; r <= sel.Bottom; ++r) {
        for (int c = sel.Left; c <= sel.Right; ++c) {
            SetCells(c, r, QString());
            if (includeID)
                SetCellID(c, r, -1);
        }
        SetRowUpdate(r, true);
    }
    for (int c = sel.Left; c <= sel.Right; ++c)
        SetColUpdate(c, true);
    NotifyChange();
    DoChangedRange(sel, csClear);
}

// --- Context-menu commands ---

void TFloatGridModel::AddRowAtEnd()
{
    // In a grid without data rows this brings the hidden placeholder row into view, which
    // SetRowCount emptied beforehand.
    SetRowCount(RowCount() + 1);
    SetRow(RowCount() - 1);
}

// The same limit that SetRowCount checks, less the fixed rows. SetDataRowCount clamps to it and so
// does not run into that exception.
int TFloatGridModel::MaxDataRows() const
{
    return static_cast<int>(MaxGridCells / std::max(1, ColCount())) - FixedRows();
}

void TFloatGridModel::SetDataRowCount(int count)
{
    count = std::clamp(count, 0, MaxDataRows());
    SetRowCount(std::max(count + FixedRows(), FixedRows()));
    if (RowCount() > FixedRows())
        SetRow(RowCount() - 1);
}

void TFloatGridModel::DeleteCurrentRow()
{
    if (RowCount() <= FixedRows())
        return;
    int row = Row();
    if (RowCount() - FixedRows() > 1) {
        const int before = RowCount();
        // Removes the row directly in the platform grid, so the flags must be taken out at the
        // same position and SizeChanged called here. Otherwise the flags of later rows would
        // belong to the wrong rows.
        fCells->DeleteRows(row, 1);
        EraseRowFlags(row, 1);
        SizeChanged(ColCount(), before);
    }
    // After removing the bottom row, the old index lies one past the end, so the selection moves
    // up.
    row = std::min(row, RowCount() - 1);
    if (RowCount() > FixedRows())
        SetRow(row);
}

void TFloatGridModel::AddColAtEnd()
{
    SetColCount(ColCount() + 1);
    SetCol(ColCount() - 1);
}

void TFloatGridModel::DeleteLastCol()
{
    if (ColCount() <= FixedCols())
        return;
    SetColCount(ColCount() - 1);
    if (ColCount() > FixedCols())
        SetCol(ColCount() - 1);
}

// --- Value names ---

void TFloatGridModel::SetValueNames(const QStringList& names)
{
    fValueNames = names;
}

// Compares whole entries first and then the names before "=". A plain entry "Price" therefore wins
// over an earlier "Price=5". Case is ignored and -1 means not found.
int TFloatGridModel::GetSafeValueIndex(const QString& name) const
{
    const int n = static_cast<int>(fValueNames.size());
    for (int i = 0; i < n; ++i)
        if (fValueNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    for (int i = 0; i < n; ++i) {
        const QString& entry = fValueNames[i];
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(entry).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TFloatGridModel::GetValueIndex(const QString& name) const
{
    const int i = GetSafeValueIndex(name);
    if (i < 0)
        throw Exception(QStringLiteral("ValueName %1 not found in ValueNames...").arg(name));
    return i;
}

QString TFloatGridModel::GetSafeValueName(int index) const
{
    if (index < 0 || index >= fValueNames.size())
        return QString();
    return NamePart(fValueNames[index]);
}

QString TFloatGridModel::GetSafeValueHint(int index) const
{
    if (index < 0 || index >= fValueHints.size())
        return QString();
    return fValueHints[index];
}

// Names run along columns or, for ftRows, along rows, and index is the position in the other
// direction. Both count from the edge of the grid, fixed cells included. An unknown name throws,
// while index is not checked here.
TGridCoord TFloatGridModel::ValueCell(const QString& name, int index) const
{
    const int i = GetValueIndex(name);
    return fFormatType == ftRows ? TGridCoord{index, i} : TGridCoord{i, index};
}

QString TFloatGridModel::ValueAsString(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return Cells(c.X, c.Y);
}

void TFloatGridModel::SetValueAsString(const QString& name, int index, const QString& value)
{
    const TGridCoord c = ValueCell(name, index);
    SetCells(c.X, c.Y, value);
}

QString TFloatGridModel::ValueAsDisplay(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCellDisplay(c.X, c.Y);
}

double TFloatGridModel::ValueAsDouble(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCell(c.X, c.Y);
}

void TFloatGridModel::SetValueAsDouble(const QString& name, int index, double value)
{
    const TGridCoord c = ValueCell(name, index);
    SetCell(c.X, c.Y, value);
}

int TFloatGridModel::ValueAsInteger(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCellInteger(c.X, c.Y);
}

void TFloatGridModel::SetValueAsInteger(const QString& name, int index, int value)
{
    const TGridCoord c = ValueCell(name, index);
    SetCellInteger(c.X, c.Y, value);
}

bool TFloatGridModel::ValueAsBool(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCellBool(c.X, c.Y);
}

void TFloatGridModel::SetValueAsBool(const QString& name, int index, bool value)
{
    const TGridCoord c = ValueCell(name, index);
    SetCellBool(c.X, c.Y, value);
}

double TFloatGridModel::ValueAsDateTime(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCellDateTime(c.X, c.Y);
}

void TFloatGridModel::SetValueAsDateTime(const QString& name, int index, double value)
{
    const TGridCoord c = ValueCell(name, index);
    SetCellDateTime(c.X, c.Y, value);
}

int TFloatGridModel::ValueID(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return CellID(c.X, c.Y);
}

void TFloatGridModel::SetValueID(const QString& name, int index, int id)
{
    const TGridCoord c = ValueCell(name, index);
    SetCellID(c.X, c.Y, id);
}

bool TFloatGridModel::GetValueIsValid(const QString& name, int index) const
{
    const TGridCoord c = ValueCell(name, index);
    return GetCellIsValid(c.X, c.Y);
}

bool TFloatGridModel::ValueEnabled(const QString& name) const
{
    // A name's position doubles as its format index, so value names and formats must be kept in
    // the same order.
    return FormatEnabled(GetValueIndex(name));
}

void TFloatGridModel::SetValueEnabled(const QString& name, bool value)
{
    SetFormatEnabled(GetValueIndex(name), value);
}

void TFloatGridModel::SetValueChanged(const QString& name, int index)
{
    const TGridCoord c = ValueCell(name, index);
    MarkCellChanged(c.X, c.Y);
}

// Finds the default between "=" and the first comma: "Price=2.5,rest" gives "2.5". Entries without
// "=" have none, and a default cannot contain a comma itself.
QString TFloatGridModel::GetDefaultValueText(const QString& name) const
{
    int index = -1;
    QString text;
    for (int i = 0; i < fValueNames.size(); ++i) {
        const QString& entry = fValueNames[i];
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(entry).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            index = i;
            text = entry.mid(eq + 1);
            break;
        }
    }
    if (index < 0)
        return QString();
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text.truncate(comma);
    const QString code = index < fFormats.size() ? fFormats[index] : QString();
    double value = 0;
    // Defaults are written with a point as decimal separator, whatever the user's settings, and
    // are then turned into normal cell text. Text formats keep the default exactly as written.
    if (!IsTextFormat(code) && TryTextToFloat(text, value, QLatin1Char('.')))
        return NumberText(value);
    return text;
}

void TFloatGridModel::SetDefaultValues()
{
    const bool rows = fFormatType == ftRows;
    // Entry i belongs to row or column i of the grid, so entries that fall on fixed ones are
    // skipped.
    const int first = rows ? FixedRows() : FixedCols();
    const int last = std::min<int>(rows ? RowCount() : ColCount(), fValueNames.size());
    for (int i = first; i < last; ++i) {
        const QString& entry = fValueNames[i];
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Skips entries without a default, and those with no name before "=".
        if (eq <= 0)
            continue;
        // Looked up by name, so entries that share a name all receive the default of the first
        // one.
        const QString text = GetDefaultValueText(entry.left(eq));
        if (rows) {
            for (int c = FixedCols(); c < ColCount(); ++c)
                SetCells(c, i, text);
        } else {
            for (int r = FixedRows(); r < RowCount(); ++r)
                SetCells(i, r, text);
        }
    }
}

void TFloatGridModel::ClearCellToDefault(int col, int row)
{
    SetCellID(col, row, -1);
    const QString name = GetSafeValueName(fFormatType == ftRows ? row : col);
    SetCells(col, row, name.isEmpty() ? QString() : GetDefaultValueText(name));
}

// Returns a reference into fValueNames, which is valid only until that list changes. Positions
// without an entry give the shared empty string.
const QString& TFloatGridModel::ValueEntryOf(int col, int row) const
{
    const int i = fFormatType == ftRows ? row : col;
    return i >= 0 && i < fValueNames.size() ? fValueNames[i] : EmptyString();
}

// Converts between stored and shown numbers: direction true goes from shown to stored, false from
// stored to shown. The duration prefix of the format supplies a unit, and the part of the value
// entry after the comma supplies a factor and an offset.
double TFloatGridModel::ScaleCellValue(int col, int row, double value, bool direction) const
{
    const QString code = GetFormat(col, row);
    const double unit = DurationPrefixFactor(code);
    if (unit != 1)
        value = direction ? value / unit : value * unit;
    const QString& entry = ValueEntryOf(col, row);
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    // Without "=" or a following comma the entry has no scale, and only the unit has been applied.
    if (eq < 0)
        return value;
    const qsizetype comma = entry.indexOf(QLatin1Char(','), eq + 1);
    if (comma < 0)
        return value;
    const TValueScale scale = ParseValueScale(entry.mid(comma + 1));
    // With factor 2, offset 10 and no unit, a stored 5 shows as 5 * 2 + 10 = 20, and typing 20
    // stores (20 - 10) / 2 = 5.
    return direction ? (value - scale.offset) / scale.factor : value * scale.factor + scale.offset;
}
