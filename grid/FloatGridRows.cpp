// The shape of a grid: inserting, removing and moving rows and columns, folding groups,
// row colours and sorting.

#include "grid/FloatGridModel.h"
#include "grid/GridFormatCodes.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace {

// The flags that belong to a row and travel with it: a saver reads the changed flags of the
// rows it finds, so a flag left behind marks the wrong row. Colours stay in place.
constexpr int MovingRowFlags[] = {TFloatGridModel::blRowUpdate, TFloatGridModel::blRowBold,
                                  TFloatGridModel::blFixedColButton, TFloatGridModel::blRowHidden};

// A row heads a group when its format in column 0 is exactly "h" in either case; a longer code
// such as "h1" does not count.
bool IsHeaderRow(const TFloatGridModel& grid, int row)
{
    return grid.GetFormat(0, row).compare(QLatin1String("h"), Qt::CaseInsensitive) == 0;
}

// Reads the common plain decimals ("1234.56", "-3", ".5") as TryTextToFloat does, in the same
// order of sign, digits and separator, without its general machinery: up to 15 digits make
// an integer a double holds exactly, and one division by an exact power of ten rounds once,
// correctly, as the general reading does. False for anything else (spaces, exponents, more
// digits), which then goes the general way.
bool ReadPlainDecimal(QStringView text, char16_t decimal, double& value)
{
    // Indexed by the number of digits after the separator. The 15-digit limit below also bounds
    // that count, so the sixteen entries cover every index.
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const qsizetype n = text.size();
    qsizetype i = 0;
    const bool negative = n > 0 && text[0] == QLatin1Char('-');
    if (n > 0 && (negative || text[0] == QLatin1Char('+')))
        ++i;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count towards the 15 as well, so a long zero-padded text leaves here
            // for the general reading although its value is small.
            if (++digits > 15)
                return false;
            mantissa = mantissa * 10 + (c - u'0');
            fraction += point ? 1 : 0;
        } else if (c == decimal && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Catches the empty text, a lone sign and a lone separator, none of which the loop rejects.
    if (digits == 0)
        return false;
    // For "-12.50" the loop leaves mantissa 1250 and fraction 2, so the magnitude is 1250 / 100 =
    // 12.5 and the sign is put on last.
    const double magnitude = static_cast<double>(mantissa) / PowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return true;
}

// Sort key of one cell: the quick reading first, the general one when that refuses. A text neither
// accepts gets 0, so in a numeric sort it lands among the zeros, after the negative numbers when
// ascending.
double NumberKey(const QString& text, char16_t decimal)
{
    double value = 0;
    if (ReadPlainDecimal(text, decimal, value))
        return value;
    return TryTextToFloat(text, value, QChar(decimal)) ? value : 0;
}

constexpr int KeyPrefetchDistance = 16;

// The sorts fetch this once before their key loops and pass it down, so every key of one sort is
// read with the same separator.
char16_t KeyDecimalSeparator()
{
    return FormatSettings().DecimalSeparator.unicode();
}

} // namespace

// Moves the cells, then lets RowMoved carry the row flags along; a caller that moved rows in
// fCells alone would leave the flags on the wrong rows. The bound is the cell store's row count,
// which can be above RowCount() while a placeholder row is kept.
void TFloatGridModel::MoveRow(int from, int to)
{
    const int count = fCells->RowCount();
    if (from < 0 || to < 0 || from >= count || to >= count)
        throw ERangeError(QStringLiteral("Grid index out of range"));
    fCells->MoveRow(from, to);
    RowMoved(from, to);
}

void TFloatGridModel::MoveColumn(int from, int to)
{
    const int count = ColCount();
    if (from < 0 || to < 0 || from >= count || to >= count)
        throw ERangeError(QStringLiteral("Grid index out of range"));
    fCells->MoveCol(from, to);
}

// Only the rows between from and to change place, so each flag list is rotated by one step over
// that stretch and stays untouched outside it.
void TFloatGridModel::RowMoved(int from, int to)
{
    if (from == to)
        return;
    // A row's hidden flag moves with its height, so a shown row never reads hidden.
    const auto low = static_cast<size_t>(std::min(from, to));
    const auto high = static_cast<size_t>(std::max(from, to));
    for (int list : MovingRowFlags) {
        // The list constants count from 1, the array from 0.
        std::string& flags = fBoolLists[list - 1];
        if (flags.size() <= low)
            continue; // no flag set from here on: nothing moves
        // The rotation needs the whole stretch to exist; the padding blanks read as unset, since
        // only '1' means set.
        if (flags.size() <= high)
            flags.resize(high + 1, ' ');
        const auto first = flags.begin() + static_cast<ptrdiff_t>(low);
        const auto last = flags.begin() + static_cast<ptrdiff_t>(high) + 1;
        // Moving row 2 to 5 turns the flags of rows 2 to 5 from "1   " into "   1": the first goes
        // last and the others step up. Moving 5 to 2 takes the last to the front instead.
        if (from < to)
            std::rotate(first, first + 1, last);
        else
            std::rotate(first, last - 1, last);
    }
}

// The new row is appended, blanked and then moved into place, so the shifting of cells and flags
// is left to MoveRow. Passing -1 means the current row, and passing RowCount() appends. Returns
// the index of the new row, which also becomes the current one.
int TFloatGridModel::InsertRow(int beforeRow)
{
    if (beforeRow == -1)
        beforeRow = Row();
    if (beforeRow < FixedRows() || beforeRow > RowCount())
        throw ERangeError(QStringLiteral("Row index out of range (%1)").arg(beforeRow));
    SetRowCount(RowCount() + 1);
    const int last = RowCount() - 1;
    for (int c = 0; c < ColCount(); ++c)
        SetCells(c, last, QString());
    // With 5 rows and beforeRow 2, the appended row 5 moves to 2 and the old rows 2 to 4 become 3
    // to 5.
    MoveRow(last, beforeRow);
    SetRow(beforeRow);
    return beforeRow;
}

// Same course as InsertRow, for columns: append, blank, move into place, select. A fixed column
// cannot be given as the place to insert before.
int TFloatGridModel::InsertCol(int beforeCol)
{
    if (beforeCol == -1)
        beforeCol = Col();
    if (beforeCol < FixedCols() || beforeCol > ColCount())
        throw ERangeError(QStringLiteral("Column index out of range (%1)").arg(beforeCol));
    SetColCount(ColCount() + 1);
    const int last = ColCount() - 1;
    // Runs over the rows of the cell store and not RowCount(), so a placeholder row is blanked in
    // the new column too.
    for (int r = 0; r < fCells->RowCount(); ++r)
        SetCells(last, r, QString());
    MoveColumn(last, beforeCol);
    SetCol(beforeCol);
    return beforeCol;
}

// Passing -1 removes the current row. The current row index is read before anything changes,
// because it is needed again to place the selection afterwards.
void TFloatGridModel::RemoveRow(int aRow)
{
    const int current = Row();
    if (aRow == -1)
        aRow = current;
    if (aRow < FixedRows())
        throw Exception(QStringLiteral("cannot delete a fixed row"));
    if (aRow >= RowCount())
        throw ERangeError(QStringLiteral("Row index out of range (%1)").arg(aRow));
    // While another data row remains, the doomed row is moved to the end and cut off there. The
    // last data row goes through SetRowCount instead, which deals with a grid left without data
    // rows.
    if (RowCount() > FixedRows() + 1) {
        const int before = RowCount();
        // The move comes first so that the rows below step up with their flags, and the cut then
        // takes the right row. Removing row 2 of 6 moves it to 5, and the store is cut to 5 rows.
        MoveRow(aRow, before - 1);
        fCells->SetRowCount(before - 1);
        SizeChanged(ColCount(), before);
    } else {
        SetRowCount(RowCount() - 1);
    }
    // The selection keeps its index, or drops to the new last row if that index is gone. With only
    // fixed rows left it is not set at all.
    const int row = std::min(current, RowCount() - 1);
    if (row >= FixedRows())
        SetRow(row);
}

void TFloatGridModel::RemoveCol(int aCol)
{
    const int given = aCol;
    if (aCol == -1)
        aCol = Col();
    if (aCol < FixedCols())
        throw Exception(QStringLiteral("cannot delete a fixed col"));
    if (aCol >= ColCount())
        throw ERangeError(QStringLiteral("Column index out of range (%1)").arg(aCol));
    // The same two ways as in RemoveRow: move to the end and cut, or go through SetColCount for
    // the last data column.
    if (ColCount() > FixedCols() + 1) {
        const int before = ColCount();
        MoveColumn(aCol, before - 1);
        fCells->SetColCount(before - 1);
        SizeChanged(before, RowCount());
    } else {
        SetColCount(ColCount() - 1);
    }
    const int col = std::min(given, ColCount() - 1);
    if (col >= FixedCols())
        SetCol(col);
}

// Takes out the flags of count rows so that those of later rows slide up with their rows. Erasing
// 2 from row 1 in "  1 1" leaves "  1": the flag of row 4 now belongs to row 2. A list may be
// shorter than the grid, hence the check and the clipped length.
void TFloatGridModel::EraseRowFlags(int first, int count)
{
    for (int list : MovingRowFlags) {
        std::string& flags = fBoolLists[list - 1];
        if (static_cast<size_t>(first) < flags.size())
            flags.erase(static_cast<size_t>(first),
                        std::min(static_cast<size_t>(count), flags.size() - size_t(first)));
    }
}

// Cuts the travelling flags of row first and everything after it, so rows added there later do not
// inherit them. Row colours are not touched.
void TFloatGridModel::DropRowFlagsFrom(int first)
{
    for (int list : MovingRowFlags) {
        std::string& flags = fBoolLists[list - 1];
        if (static_cast<size_t>(first) < flags.size())
            flags.resize(static_cast<size_t>(first));
    }
}

void TFloatGridModel::RemoveSelectedRows()
{
    const TGridRect sel = Selection();
    if (sel.Top < FixedRows())
        throw Exception(QStringLiteral("cannot delete a fixed row"));
    // A selection that reaches past the last row removes nothing; it is not clipped as the column
    // version does.
    if (sel.Bottom >= RowCount() || sel.Top > sel.Bottom)
        return;
    {
        TLock lock(*this);
        const int current = Row();
        const int before = RowCount();
        // Every selected row but the last data row leaves in one pass; a grid left with no
        // data row keeps its hidden placeholder.
        const int dataRows = before - FixedRows();
        int count = sel.Bottom - sel.Top + 1;
        // With 1 fixed row and 5 rows in all, selecting 1 to 4 gives count 4 of 4 data rows. Three
        // are then deleted in one pass and SetRowCount takes the fourth. With a single data row
        // the count becomes 0 and only SetRowCount acts.
        const bool all = count >= dataRows;
        if (all)
            count = dataRows - 1;
        if (count > 0) {
            // Cells and flags live apart, so both must lose the same range before SizeChanged is
            // told the old size.
            fCells->DeleteRows(sel.Top, count);
            EraseRowFlags(sel.Top, count);
            SizeChanged(ColCount(), before);
        }
        if (all)
            SetRowCount(FixedRows());
        const int row = std::min(current, RowCount() - 1);
        if (row >= FixedRows())
            SetRow(row);
    }
    // Outside the block on purpose: the lock has ended by now.
    UpdateSize();
}

void TFloatGridModel::RemoveSelectedColumns()
{
    const TGridRect sel = Selection();
    if (sel.Left < FixedCols())
        throw Exception(QStringLiteral("cannot delete a fixed col"));
    // The right edge is clipped to the last column, so a selection that is too wide still removes
    // the columns that exist.
    const int right = std::min(sel.Right, ColCount() - 1);
    if (sel.Left > right)
        return;
    {
        TLock lock(*this);
        const int before = ColCount();
        // As with rows: one pass, and a grid left with no data column goes through the count.
        const int dataCols = before - FixedCols();
        int count = right - sel.Left + 1;
        const bool all = count >= dataCols;
        if (all)
            count = dataCols - 1;
        if (count > 0) {
            fCells->DeleteCols(sel.Left, count);
            SizeChanged(before, RowCount());
        }
        // After the pass above one data column is left, so one less than ColCount() is the number
        // of fixed columns.
        if (all)
            SetColCount(ColCount() - 1);
        // Selects the column that moved into the place of the first removed one, or the new last
        // column.
        const int col = std::min(sel.Left, ColCount() - 1);
        if (col >= FixedCols())
            SetCol(col);
    }
    UpdateSize();
}

// A header answers for its group, the rows up to the next header: it is visible only while none of
// them is hidden. Its own flag is not read, and a header with no rows under it counts as visible.
bool TFloatGridModel::RowVisible(int row) const
{
    if (!IsHeaderRow(*this, row))
        return !GetBoolList(row, blRowHidden);
    for (int r = row + 1; r < RowCount() && !IsHeaderRow(*this, r); ++r)
        if (GetBoolList(r, blRowHidden))
            return false;
    return true;
}

// Showing or hiding a header folds its whole group. The header row itself only gets the flag and
// keeps its height, so it stays on screen to unfold the group again.
void TFloatGridModel::SetRowVisible(int row, bool value)
{
    // The row an empty grid keeps is no row of the user's: it stays hidden.
    if (fPlaceholder && row >= RowCount())
        return;
    // Hiding overwrites the height with -1, so the old height is lost. Showing rebuilds it from
    // the row's format, and only for a row at -1, so a row already shown keeps its height. Code
    // "s24" gives 24, "s40000" is clamped to 32767, and a code without a readable number gives the
    // default height.
    auto apply = [&](int r) {
        if (!value) {
            fCells->SetRowHeight(r, -1);
        } else if (fCells->RowHeight(r) == -1) {
            const QString code = GetFormat(0, r);
            int height = DefaultRowHeight();
            int parsed = 0;
            if (code.startsWith(QLatin1Char('s'), Qt::CaseInsensitive) &&
                TryTextToInt(QStringView(code).mid(1, 10), parsed))
                height = std::clamp(parsed, 0, 32767);
            fCells->SetRowHeight(r, height);
        }
        SetBoolList(r, blRowHidden, !value);
    };
    if (IsHeaderRow(*this, row)) {
        TLock lock(*this);
        for (int r = row + 1; r < RowCount() && !IsHeaderRow(*this, r); ++r)
            apply(r);
        SetBoolList(row, blRowHidden, !value);
    } else {
        apply(row);
    }
    // Under a caller's lock the size update is skipped here; the group's own lock has already
    // ended at this point.
    if (LockCount == 0)
        UpdateSize();
}

TColor TFloatGridModel::RowColor(int row) const
{
    return row >= 0 && static_cast<size_t>(row) < fRowColors.size()
               ? fRowColors[static_cast<size_t>(row)]
               : BackgroundColor();
}

void TFloatGridModel::SetRowColor(int row, TColor color)
{
    if (row < 0)
        throw ERangeError(QStringLiteral("Row index out of range (%1)").arg(row));
    // Rows skipped over by the growth get the background colour of this moment, and keep it if the
    // background changes later.
    if (static_cast<size_t>(row) >= fRowColors.size())
        fRowColors.resize(static_cast<size_t>(row) + 1, BackgroundColor());
    fRowColors[static_cast<size_t>(row)] = color;
}

void TFloatGridModel::SetBoundsToCells(bool /*setBoundsWidth*/, bool /*setBoundsHeight*/)
{
}

// Brings cells added by a resize to their starting state: no ID, the default text of their value
// name, and cleared flags. New columns are done over all rows first, then new rows over the old
// columns only, so the corner where both meet is not filled twice.
void TFloatGridModel::ClearNewCells(int oldColCount, int oldRowCount)
{
    const int rows = fCells->RowCount();
    const int cols = ColCount();
    // One default text per column (per row with row formats), not one look-up per cell.
    auto defaultOf = [this](int index) {
        const QString name = GetSafeValueName(index);
        return name.isEmpty() ? QString() : GetDefaultValueText(name);
    };
    for (int c = std::max(oldColCount, 0); c < cols; ++c) {
        SetColUpdate(c, false);
        SetFixedRowButton(c, false);
        const QString columnDefault = fFormatType == ftColumn ? defaultOf(c) : QString();
        for (int r = 0; r < rows; ++r) {
            SetCellID(c, r, -1);
            SetCells(c, r, fFormatType == ftColumn ? columnDefault : defaultOf(r));
        }
    }
    if (oldRowCount >= rows)
        return;
    std::vector<QString> columnDefaults;
    if (fFormatType == ftColumn)
        for (int c = 0; c < std::min(oldColCount, cols); ++c)
            columnDefaults.push_back(defaultOf(c));
    for (int r = std::max(oldRowCount, 0); r < rows; ++r) {
        SetRowBold(r, false);
        SetRowUpdate(r, false);
        SetFixedColButton(r, false);
        SetBoolList(r, blRowHidden, false);
        const QString rowDefault = fFormatType == ftRows ? defaultOf(r) : QString();
        for (int c = 0; c < std::min(oldColCount, cols); ++c) {
            SetCellID(c, r, -1);
            const QString& text =
                fFormatType == ftColumn ? columnDefaults[static_cast<size_t>(c)] : rowDefault;
            // Blank over blank is skipped. Old text still in the cell is overwritten even when the
            // default is empty.
            if (!text.isEmpty() || !fCells->Cell(c, r).isEmpty())
                SetCells(c, r, text);
        }
    }
}

// Each order[i] is the old index of the row that goes to first + i. With first 1 and order 3, 1,
// 2, old row 3 becomes row 1, old 1 becomes 2 and old 2 becomes 3. An order that changes nothing
// returns before cells or flags are touched.
void TFloatGridModel::ApplyRowOrder(int first, const std::vector<int>& order)
{
    bool moved = false;
    for (size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != first + static_cast<int>(i);
    if (!moved)
        return;
    fCells->PermuteRows(first, order);
    for (int list : MovingRowFlags) {
        std::string& flags = fBoolLists[list - 1];
        if (flags.empty())
            continue;
        // The flags are read from a copy, because a write to an early row would destroy a flag
        // that a later one still has to fetch.
        std::string old = flags;
        for (size_t i = 0; i < order.size(); ++i) {
            const auto from = static_cast<size_t>(order[i]);
            const bool set = from < old.size() && old[from] == '1';
            SetBoolList(first + static_cast<int>(i), list, set);
        }
    }
}

// Sorts row indexes by keys gathered beforehand and moves the rows once at the end. The sort is
// stable, and descending turns the comparison round rather than the result, so equal rows keep
// their order either way. Fixed rows take no part.
void TFloatGridModel::SortRows(int sortOnCol, bool asString, bool descending)
{
    const int first = FixedRows();
    const int rows = RowCount();
    if (rows - first < 2)
        return;
    if (sortOnCol < 0 || sortOnCol >= ColCount())
        throw ERangeError(QStringLiteral("Column index out of range (%1)").arg(sortOnCol));
    std::vector<int> order(static_cast<size_t>(rows - first));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + static_cast<int>(i);
    if (asString) {
        // The keys side by side: the sort then reads one small array, not a row of the
        // table for every comparison.
        std::vector<QString> keys(static_cast<size_t>(rows));
        // Keys are stored under the absolute row number, so the entries of order index them
        // directly; the slots of the fixed rows stay unused.
        for (int r = first; r < rows; ++r)
            keys[static_cast<size_t>(r)] = Cells(sortOnCol, r);
        QCollator collator{QLocale::system()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int cmp =
                collator.compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
            return descending ? cmp > 0 : cmp < 0;
        });
    } else {
        std::vector<double> keys(static_cast<size_t>(rows));
        const char16_t decimal = KeyDecimalSeparator();
        for (int r = first; r < rows; ++r) {
            // The texts lie all over the heap: asking for the next ones early lets their
            // loads overlap the reading of this one.
            if (r + KeyPrefetchDistance < rows)
                __builtin_prefetch(Cells(sortOnCol, r + KeyPrefetchDistance).constData());
            keys[static_cast<size_t>(r)] = NumberKey(Cells(sortOnCol, r), decimal);
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const double ka = keys[static_cast<size_t>(a)], kb = keys[static_cast<size_t>(b)];
            return descending ? ka > kb : ka < kb;
        });
    }
    ApplyRowOrder(first, order);
}

// Sorts by several columns, the first being the most important. Each needs its entry in both flag
// lists, and the arguments are checked even when there is nothing to sort. Text is compared here
// by character code and case, unlike the locale's order in SortRows.
void TFloatGridModel::SortRowsMultiple(const std::vector<int>& sortCols,
                                       const std::vector<bool>& asText,
                                       const std::vector<bool>& descending)
{
    if (asText.size() < sortCols.size() || descending.size() < sortCols.size())
        throw ERangeError(QStringLiteral("Sort flags shorter than the sort columns"));
    for (int c : sortCols)
        if (c < 0 || c >= ColCount())
            throw ERangeError(QStringLiteral("Column index out of range (%1)").arg(c));
    const int first = FixedRows();
    const int rows = RowCount();
    if (rows - first < 2 || sortCols.empty())
        return;
    const size_t keyCount = sortCols.size();
    // Both arrays have room for every key, but a key fills only the one its asText flag picks, and
    // the comparison must read the same one.
    std::vector<double> numbers(keyCount * static_cast<size_t>(rows));
    std::vector<QString> texts(keyCount * static_cast<size_t>(rows));
    const char16_t decimal = KeyDecimalSeparator();
    for (size_t k = 0; k < keyCount; ++k)
        for (int r = first; r < rows; ++r) {
            // The keys lie column after column: with 10 rows, key 1 of row 3 is at 13.
            const size_t at = k * size_t(rows) + size_t(r);
            if (asText[k])
                texts[at] = Cells(sortCols[k], r);
            else
                numbers[at] = NumberKey(Cells(sortCols[k], r), decimal);
        }
    std::vector<int> order(static_cast<size_t>(rows - first));
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = first + static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keyCount; ++k) {
            int cmp = 0;
            if (asText[k]) {
                cmp = QString::compare(texts[k * size_t(rows) + size_t(a)],
                                       texts[k * size_t(rows) + size_t(b)], Qt::CaseSensitive);
            } else {
                const double ka = numbers[k * size_t(rows) + size_t(a)];
                const double kb = numbers[k * size_t(rows) + size_t(b)];
                cmp = ka < kb ? -1 : (ka > kb ? 1 : 0);
            }
            // The first column that differs decides, in its own direction; later ones are looked
            // at only on a tie.
            if (cmp != 0)
                return descending[k] ? cmp > 0 : cmp < 0;
        }
        // Equal in all keys: neither row comes first, so the stable sort leaves them as they were.
        return false;
    });
    ApplyRowOrder(first, order);
}
