/*
 * Stores a grid's cells in a tree of nodes and reads them back, in three layouts: rows by index,
 * rows by index with named columns, and whole rows or columns by value name. Writers pass each
 * data cell through WriteCell, which stores a number where StoresAsLayoutNumber allows it; readers
 * pass it through ReadStoredValue, which goes by the format of the receiving cell. Formats should
 * therefore be in place before reading. Readers that may resize test the new size with Fits before
 * they touch the grid, so a refused layout leaves it as it was. Replicate copies one grid onto
 * another directly, without nodes.
 */
#include "core/model/IndexedNodes.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"
#include "grid/GridFormatCodes.h"
#include "platform/FormatSettings.h"

#include <algorithm>

// Layouts come from files a user can edit or damage: every reader walks the nodes present,
// never counts up to an index or a count written in the file, creates nothing in the
// document and skips what is missing, unset or not what it should be.

namespace {

QString TooManyCells()
{
    return QStringLiteral("The layout needs more than %1 cells, more than a grid can hold")
        .arg(QLocale().toString(static_cast<qlonglong>(MaxGridCells)));
}

bool Fail(QString* error, const QString& reason)
{
    // The reason is optional for callers. Returning false lets a reader report and leave in one
    // statement.
    if (error)
        *error = reason;
    return false;
}

// Slot 0 of a node as an integer; false when it is missing, unset or no integer.
bool SlotInteger(const TTreeFilerNode* node, int& value)
{
    // When the node or its slot is missing, value is not touched, so callers load it with their
    // default first.
    return node && node->ItemExists(0) && TryTextToInt(node->AsStringItem(0), value);
}

QString IndexedName(const QString& name, int index)
{
    // For "RowHeader" and 2 this gives "RowHeader[2]", the name under which the reader looks for a
    // header node.
    return QStringLiteral("%1[%2]").arg(name).arg(index);
}

// A row's or column's caption: trimmed, without one trailing ":".
QString Caption(const QString& text)
{
    QString caption = text.trimmed();
    // Just one colon goes: "Load:" becomes "Load", while "Load::" becomes "Load:".
    if (caption.endsWith(u':'))
        caption.chop(1);
    return caption;
}

bool Fits(int64_t cols, int64_t rows, int fixedRows)
{
    // The product is formed in 64 bits, since two large int counts would overflow an int. At least
    // one column and one row below the fixed ones are counted: 0 columns and 0 rows with 1 fixed
    // row count as 1 * 2 = 2 cells.
    return std::max<int64_t>(cols, 1) * std::max<int64_t>(rows, int64_t(fixedRows) + 1) <=
           MaxGridCells;
}

} // namespace

bool TFloatGrid::StoresAsLayoutNumber(int col, int row) const
{
    if (!IsDataCell(col, row))
        return false;
    const QString& text = Cells(col, row);
    double value = 0;
    // A numeric format alone is not enough: a cell may hold other text in spite of its format, and
    // such text has to be stored unchanged.
    return !text.isEmpty() && IsLayoutNumberFormat(GetFormat(col, row)) &&
           TryTextToFloat(text, value);
}

void TFloatGrid::ReadStoredValue(int col, int row, const QString& text)
{
    double value = 0;
    const QString code = GetFormat(col, row);
    // Layout numbers are written with a point whatever the locale, so the text is parsed with one
    // here. Header cells, cells with other formats and text that is no number are taken over as
    // plain text.
    if (!IsDataCell(col, row) || !IsLayoutNumberFormat(code) ||
        !TryTextToFloat(text, value, u'.')) {
        SetCells(col, row, text);
        return;
    }
    // The access prefix says nothing about the kind of number, so it is removed before the code is
    // compared.
    const QStringView bare = StripAccessPrefix(code);
    if (IsDollarTextFormat(bare) || bare == QLatin1String("x") || bare == QLatin1String("r") ||
        bare == QLatin1String("f")) {
        // Codes that take no number from SetCell keep the number as the locale writes it.
        QString number = text;
        // With a decimal comma in the settings, a stored "1.5" goes into the cell as "1,5".
        number.replace(u'.', FormatSettings().DecimalSeparator);
        SetCells(col, row, number);
        return;
    }
    SetCell(col, row, value);
}

namespace {

// A cell into a slot: a number (with ".") when the grid says it holds one, else its text.
void WriteCell(bool number, TTreeFilerNode& node, int slot, const QString& text)
{
    double value = 0;
    // The flag only permits a number; the value itself is parsed again here, and text that fails
    // to parse is stored as it stands.
    if (number && TryTextToFloat(text, value))
        node.SetAsDoubleItem(slot, value);
    else
        node.SetAsStringItem(slot, text);
}

} // namespace

// --- Table layout ---

bool TFloatGrid::WriteToFiler(TTreeFilerNode& filer, const QString& nodeName, bool includeHeaders)
{
    // Nodes of an earlier layout have to go first. Empty cells are not written below, so an old
    // value would otherwise survive in their place.
    filer.RemoveChilds();
    // The counts leave out the fixed rows and columns; the reader adds those of its own grid,
    // which may have different ones.
    filer.WriteInteger(QStringLiteral("RowCount"), RowCount() - FixedRows());
    filer.WriteInteger(QStringLiteral("ColCount"), ColCount() - FixedCols());
    // The loop below runs column by column and so returns to each row many times. This table
    // remembers the node of each data row, so that it is added once.
    std::vector<TTreeFilerNode*> rowNodes(
        static_cast<size_t>(std::max(0, RowCount() - FixedRows())), nullptr);
    for (int c = FixedCols(); c < ColCount(); ++c)
        for (int r = FixedRows(); r < RowCount(); ++r) {
            const QString& text = Cells(c, r);
            // An empty cell leaves its slot unset. When such a layout is read without ioClearGrid,
            // that cell keeps the text it had before.
            if (text.isEmpty())
                continue;
            TTreeFilerNode*& node = rowNodes[static_cast<size_t>(r - FixedRows())];
            // The first filled cell creates the node of its row, so an entirely empty row has
            // none. Indexes start below the fixed rows: with one fixed row, grid row 3 is stored
            // under index 2.
            if (!node)
                node = filer.AddUnChecked(nodeName, r - FixedRows());
            WriteCell(StoresAsLayoutNumber(c, r), *node, c - FixedCols(), text);
        }
    if (!includeHeaders)
        return true;
    // Header slots are numbered by the grid's own rows and columns from 0, fixed ones included,
    // unlike the slots of the data cells. The corner cells are thus written twice, under RowHeader
    // and under ColHeader.
    for (int k = 0; k < FixedCols(); ++k) {
        TTreeFilerNode* node = nullptr;
        for (int r = 0; r < RowCount(); ++r)
            if (!Cells(k, r).isEmpty()) {
                if (!node)
                    node = filer.AddUnChecked(QStringLiteral("RowHeader"), k);
                node->SetAsStringItem(r, Cells(k, r));
            }
    }
    for (int r = 0; r < FixedRows(); ++r) {
        TTreeFilerNode* node = nullptr;
        for (int c = 0; c < ColCount(); ++c)
            if (!Cells(c, r).isEmpty()) {
                if (!node)
                    node = filer.AddUnChecked(QStringLiteral("ColHeader"), r);
                node->SetAsStringItem(c, Cells(c, r));
            }
    }
    return true;
}

bool TFloatGrid::ReadFromFiler(const TTreeFilerNode& filer, const QString& nodeName,
                               TFloatGridImportOptions options, QString* error)
{
    // The present size is the default, so a layout without counts is read into the grid as it
    // stands.
    int dataCols = ColCount() - FixedCols();
    int dataRows = RowCount() - FixedRows();
    SlotInteger(filer.FindNodeNoCase(QStringLiteral("ColCount")), dataCols);
    SlotInteger(filer.FindNodeNoCase(QStringLiteral("RowCount")), dataRows);
    // A negative count becomes 0, and the sum is formed in 64 bits because a count near the top of
    // int plus the fixed rows would overflow.
    int64_t colTotal = int64_t(std::max(dataCols, 0)) + FixedCols();
    int64_t rowTotal = int64_t(std::max(dataRows, 0)) + FixedRows();
    // Asking for a new size is not enough; the grid must also permit adding and deleting in that
    // direction.
    const bool adaptCols = (options & ioAdaptSize) && MayAddDelCols();
    const bool adaptRows = (options & ioAdaptSize) && MayAddDelRows();
    // This test stands before Clear and the resizing so that a refused layout costs no data. A
    // direction that does not adapt is counted with its present size.
    if (!Fits(adaptCols ? colTotal : ColCount(), adaptRows ? rowTotal : RowCount(), FixedRows()))
        return Fail(error, TooManyCells());

    if (options & ioClearGrid)
        Clear();
    if (adaptCols)
        SetColCount(static_cast<int>(colTotal));
    if (adaptRows)
        SetRowCount(static_cast<int>(rowTotal));
    // From here on the totals are limits for writing. A grid that stays at 10 rows takes 10 of a
    // layout with 50, and a layout that states 5 rows fills no more than 5.
    colTotal = std::min<int64_t>(colTotal, ColCount());
    rowTotal = std::min<int64_t>(rowTotal, RowCount());

    for (const auto& [index, node] : IndexedChildEntries(filer, nodeName, Qt::CaseInsensitive)) {
        // The index comes from the layout and may be as large as an int allows, so the fixed rows
        // are added in 64 bits.
        const int64_t r = int64_t(FixedRows()) + index;
        if (r >= rowTotal)
            continue;
        // The loop is bounded by the slots the node really has and by the grid's data columns,
        // whichever is smaller.
        const int slots =
            static_cast<int>(std::min<int64_t>(node->ValueCount(), colTotal - FixedCols()));
        for (int s = 0; s < slots; ++s)
            if (node->ItemExists(s))
                ReadStoredValue(FixedCols() + s, static_cast<int>(r), node->AsStringItem(s));
    }

    if (options & ioOverwriteHeaders) {
        // Header cells that hold a text take the stored one; empty ones stay empty.
        for (int k = 0; k < FixedCols(); ++k)
            if (const TTreeFilerNode* node =
                    filer.FindNodeNoCase(IndexedName(QStringLiteral("RowHeader"), k))) {
                // Header slots start at grid row 0, as WriteToFiler numbers them, so no fixed
                // offset is added.
                const int rows = std::min(node->ValueCount(), RowCount());
                for (int r = 0; r < rows; ++r)
                    if (!Cells(k, r).isEmpty() && node->ItemExists(r))
                        SetCells(k, r, node->AsStringItem(r));
            }
        for (int r = 0; r < FixedRows(); ++r)
            if (const TTreeFilerNode* node =
                    filer.FindNodeNoCase(IndexedName(QStringLiteral("ColHeader"), r))) {
                const int cols = std::min(node->ValueCount(), ColCount());
                for (int c = 0; c < cols; ++c)
                    if (!Cells(c, r).isEmpty() && node->ItemExists(c))
                        SetCells(c, r, node->AsStringItem(c));
            }
    }
    viewport()->update();
    return true;
}

// --- Named-column layout ---

namespace {

QString ColumnName(const TFloatGrid& grid, const QStringList& names, int col)
{
    // A given name counts from the first data column. With one fixed column and the single name
    // "A", column 1 is "A" and column 2 falls back to its text in row 0. Callers must not pass a
    // fixed column, which would make i negative.
    const int i = col - grid.FixedCols();
    return i < names.size() ? names[i] : grid.Cells(col, 0);
}

} // namespace

bool TFloatGrid::WriteToFilerRows(TTreeFilerNode& filer, const QString& nodeName,
                                  const QStringList& columnNames)
{
    // The row count sits in the node itself and not in a child, which is why the reader takes it
    // from slot 0 of filer.
    filer.SetAsInteger(RowCount() - FixedRows());
    for (int r = FixedRows(); r < RowCount(); ++r) {
        TTreeFilerNode* rowNode = filer.GetNodes(nodeName, r - FixedRows());
        for (int c = FixedCols(); c < ColCount(); ++c) {
            // A column without a name could not be found again.
            const QString name = ColumnName(*this, columnNames, c);
            if (name.isEmpty())
                continue;
            // Empty cells are written too, as empty text, unlike in WriteToFiler. Existing
            // children are not removed here, so this is what replaces an earlier value.
            WriteCell(StoresAsLayoutNumber(c, r), *rowNode->GetNodeByName(name), 0, Cells(c, r));
        }
    }
    return true;
}

bool TFloatGrid::ReadFromFilerRows(const TTreeFilerNode& filer, const QString& nodeName,
                                   const QStringList& columnNames, TFloatGridImportOptions options,
                                   QString* error)
{
    int dataRows = RowCount() - FixedRows();
    SlotInteger(&filer, dataRows);
    int64_t rowTotal = int64_t(std::max(dataRows, 0)) + FixedRows();
    const bool adaptRows = (options & ioAdaptSize) && MayAddDelRows();
    // This layout does not change the number of columns, so there is nothing to test unless the
    // rows adapt.
    if (adaptRows && !Fits(ColCount(), rowTotal, FixedRows()))
        return Fail(error, TooManyCells());
    if (options & ioClearGrid)
        Clear();
    if (adaptRows)
        SetRowCount(static_cast<int>(rowTotal));
    rowTotal = std::min<int64_t>(rowTotal, RowCount());

    // The names are settled before any cell is written. In a grid without fixed rows, row 0 is
    // data, and reading it could otherwise change the names for the rows after it.
    QStringList names;
    for (int c = FixedCols(); c < ColCount(); ++c)
        names.append(ColumnName(*this, columnNames, c));
    for (const auto& [index, rowNode] : IndexedChildEntries(filer, nodeName, Qt::CaseInsensitive)) {
        const int64_t r = int64_t(FixedRows()) + index;
        if (r >= rowTotal)
            continue;
        for (int i = 0; i < names.size(); ++i) {
            if (names[i].isEmpty())
                continue;
            const TTreeFilerNode* cell = rowNode->FindNodeNoCase(names[i]);
            // A column that the row's node lacks leaves its cell untouched.
            if (cell && cell->ItemExists(0))
                ReadStoredValue(FixedCols() + i, static_cast<int>(r), cell->AsStringItem(0));
        }
    }
    viewport()->update();
    return true;
}

// --- Value layout ---

bool TFloatGrid::WriteValuesToFiler(TTreeFilerNode& filer)
{
    // With ftRows each row is one named value and its columns are the slots; otherwise each column
    // is a value and its rows are the slots.
    const bool rows = FormatType() == ftRows;
    const int first = rows ? FixedRows() : FixedCols();
    const int last = rows ? RowCount() : ColCount();
    for (int i = first; i < last; ++i) {
        const QString name = GetSafeValueName(i);
        if (name.isEmpty())
            continue;
        TTreeFilerNode* node = filer.GetNodeByName(name);
        // The caption comes from column 0 or row 0 and goes in as the node's comment. The reader
        // looks nodes up by value name and does not need it.
        node->SetComment(Caption(rows ? Cells(0, i) : Cells(i, 0)));
        if (rows) {
            for (int c = FixedCols(); c < ColCount(); ++c)
                WriteCell(StoresAsLayoutNumber(c, i), *node, c - FixedCols(), Cells(c, i));
        } else {
            for (int r = FixedRows(); r < RowCount(); ++r)
                WriteCell(StoresAsLayoutNumber(i, r), *node, r - FixedRows(), Cells(i, r));
        }
    }
    return true;
}

bool TFloatGrid::ReadValuesFromFiler(const TTreeFilerNode& filer, bool adaptCount, QString* error)
{
    const bool rows = FormatType() == ftRows;
    const int first = rows ? FixedRows() : FixedCols();
    const int last = rows ? RowCount() : ColCount();
    // The nodes are collected before anything is written, because the longest of them decides the
    // new size.
    std::vector<std::pair<int, const TTreeFilerNode*>> found;
    int largest = 0;
    for (int i = first; i < last; ++i) {
        const QString name = GetSafeValueName(i);
        if (name.isEmpty())
            continue;
        if (const TTreeFilerNode* node = filer.FindNodeNoCase(name)) {
            found.emplace_back(i, node);
            largest = std::max(largest, node->ValueCount());
        }
    }
    // If no node was found, or none has a slot, the grid keeps its size instead of shrinking to
    // its headers.
    if (adaptCount && largest > 0) {
        // A longest node of 6 slots and one fixed column give 7 columns. The count changes across
        // the values, so the row or column numbers kept in found stay valid.
        const int64_t count = int64_t(largest) + (rows ? FixedCols() : FixedRows());
        if (!(rows ? Fits(count, RowCount(), FixedRows()) : Fits(ColCount(), count, FixedRows())))
            return Fail(error, TooManyCells());
        if (rows)
            SetColCount(static_cast<int>(count));
        else
            SetRowCount(static_cast<int>(count));
    }
    for (const auto& [i, node] : found) {
        const int other = rows ? FixedCols() : FixedRows();
        // Nodes may differ in length, and without adaptCount they may be longer than the grid, so
        // each one gets its own limit.
        const int slots = std::min(node->ValueCount(), (rows ? ColCount() : RowCount()) - other);
        for (int s = 0; s < slots; ++s)
            if (node->ItemExists(s)) {
                if (rows)
                    ReadStoredValue(other + s, i, node->AsStringItem(s));
                else
                    ReadStoredValue(i, other + s, node->AsStringItem(s));
            }
    }
    viewport()->update();
    return true;
}

// --- Replication ---

void TFloatGrid::Replicate(TFloatGrid& destination, TReplicateOptions options) const
{
    TFloatGrid& d = destination;
    if (options & roPosition)
        d.move(pos());
    if (options & roProperties) {
        d.resize(size());
        d.setFrameShape(frameShape());
        d.setFrameShadow(frameShadow());
        d.setSizePolicy(sizePolicy());
        d.setMinimumSize(minimumSize());
        d.setMaximumSize(maximumSize());
        d.SetDefaultColWidth(DefaultColWidth());
        d.SetDefaultRowHeight(DefaultRowHeight());
        // The counts first: fixed counts may not exceed them.
        d.SetRowCount(std::max(RowCount(), d.RowCount()));
        d.SetColCount(std::max(ColCount(), d.ColCount()));
        d.SetFixedCols(FixedCols());
        d.SetFixedRows(FixedRows());
        d.SetColor(Color());
        d.SetFixedColor(FixedColor());
        d.SetRowColors(RowColors());
        d.SetColumnHeaders(ColumnHeaders());
        d.SetRowHeaders(RowHeaders());
        d.SetFormats(Formats());
        d.SetLimits(Limits());
        d.SetValueNames(ValueNames());
        d.SetValueHints(ValueHints());
        d.SetDisplayNullAsMinus(DisplayNullAsMinus());
        d.SetFormatType(FormatType());
        d.fAlignmentFixedRow = fAlignmentFixedRow;
        d.fAlignmentFixedCol = fAlignmentFixedCol;
        // The qualified call runs the model's version directly, even where the grid class has one
        // of its own.
        d.TFloatGridModel::SetMayAddDelRows(MayAddDelRows());
        d.TFloatGridModel::SetMayAddDelCols(MayAddDelCols());
        d.SetMayEdit(MayEdit());
        d.SetClearDataOnSizeChange(ClearDataOnSizeChange());
        d.SetReadOnlyColor(ReadOnlyColor());
        d.SetReadOnlyColorFixed(ReadOnlyColorFixed());
        d.SetMakeChangedBold(MakeChangedBold());
        d.fShowCellCoordsInDesign = fShowCellCoordsInDesign;
        d.SetAutoSizeHeight(AutoSizeHeight());
        d.SetAutoSizeWidth(AutoSizeWidth());
        d.TFloatGridModel::SetCellsEnabled(CellsEnabled());
        d.SetNextCellOnEnter(NextCellOnEnter());
    }
    // The counts above could only grow, to make room for the fixed ones. Now they become exact: a
    // destination with 9 rows and a source with 5 stayed at 9 until here and now gets 5.
    d.SetRowCount(RowCount());
    d.SetColCount(ColCount());
    // Widths and heights are set per column and row, so they have to wait for the final counts.
    if (options & roProperties) {
        for (int c = 0; c < ColCount(); ++c)
            d.SetColWidths(c, ColWidths(c));
        for (int r = 0; r < GridCells().RowCount(); ++r)
            d.SetRowHeights(r, RowHeights(r));
    }
    // A handler missing in this grid also clears the one in the destination. Handlers that receive
    // the grid get the destination from then on, not this one.
    if (options & roEvents) {
        d.OnChange = OnChange;
        d.OnSizeChanged = OnSizeChanged;
        d.OnButtonClick = OnButtonClick;
        d.OnButtonHint = OnButtonHint;
        d.OnGridCellHint = OnGridCellHint;
        d.OnGridComboDrawItem = OnGridComboDrawItem;
        d.OnDrawCell = OnDrawCell;
        d.OnChanged = OnChanged;
        d.OnGetCellFormat = OnGetCellFormat;
        d.OnGetCellColor = OnGetCellColor;
        d.OnValidateEditText = OnValidateEditText;
        d.OnGetTextColor = OnGetTextColor;
        d.OnGetCellFont = OnGetCellFont;
    }
    if (options & roValues) {
        // Headers are copied only together with the properties; values alone leave the
        // destination's own headers in place.
        const bool all = (options & roProperties) != 0;
        for (int r = all ? 0 : FixedRows(); r < RowCount(); ++r)
            for (int c = all ? 0 : FixedCols(); c < ColCount(); ++c)
                if (c < d.ColCount() && r < d.RowCount())
                    d.SetCells(c, r, Cells(c, r));
    }
    // Fitting the bounds comes last, once the counts, widths, heights and texts are those of the
    // source.
    if (options & roProperties)
        d.SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
    d.viewport()->update();
}
