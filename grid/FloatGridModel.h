#pragma once

#include "grid/GridCells.h"
#include "platform/Color.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFloatGridModel;

// A list of texts with an integer object per item: the choices of a lookup cell
// ("lookuplist object" cells store the object of the chosen item).
struct TGridStrings
{
    QStringList Items;
    std::vector<int64_t> Objects; // may be shorter than Items: missing objects are 0

    int Count() const { return static_cast<int>(Items.size()); }
    int64_t ObjectAt(int i) const
    {
        return static_cast<size_t>(i) < Objects.size() ? Objects[static_cast<size_t>(i)] : 0;
    }
    int IndexOf(const QString& text) const; // ignores case
    int IndexOfObject(int64_t object) const;
    void Add(const QString& text, int64_t object = 0);
};

enum TFormatType : uint8_t
{
    ftColumn = 0,
    ftRows = 1
};

enum TFloatGridChangedState : uint8_t
{
    csUser,
    csPaste,
    csClear
};

// The grid never writes more than this many cells in one grid: row counts typed by the user,
// layouts, files and pastes stop here.
constexpr int64_t MaxGridCells = 10'000'000;

using TFloatGridNotifyEvent = std::function<void(TFloatGridModel* sender)>;
using TGetCellFormatEvent =
    std::function<void(TFloatGridModel* sender, int col, int row, QString& formatString,
                       const TGridStrings*& strings, bool& enabled)>;
using TInterpretCellEvent =
    std::function<void(TFloatGridModel* sender, int col, int row, const QString& cellString,
                       QString& outputValue, bool& isInterpreted)>;
using TChangedRangeEvent = std::function<void(TFloatGridModel* sender, const TGridRect& range,
                                              TFloatGridChangedState state, bool& handled)>;
using TValidateEditTextEvent =
    std::function<void(TFloatGridModel* sender, int col, int row, QString& value)>;
using TCellNotifyEvent = std::function<void(TFloatGridModel* sender, int col, int row)>;

// The cell model of the program's tables: every cell is text, a format code per column (or
// per row) says what the text means and how it shows, value names address columns (rows),
// and every change is flagged and reported. It needs no widget: the table control adds the
// view, reports use it alone.
class TFloatGridModel
{
public:
    // Indexes of the flag lists.
    enum TBoolList : int
    {
        blRowUpdate = 1,
        blColUpdate = 2,
        blFixedRowButton = 3,
        blFixedColButton = 4,
        blRowBold = 5,
        blFormatDisabled = 6,
        blRowHidden = 7
    };

    // A model with its own cells: 5 columns, 5 rows, one fixed row and column.
    TFloatGridModel();
    // A model over the cells of a view.
    explicit TFloatGridModel(TGridCells& cells);
    virtual ~TFloatGridModel();
    TFloatGridModel(const TFloatGridModel&) = delete;
    TFloatGridModel& operator=(const TFloatGridModel&) = delete;

    TGridCells& GridCells() { return *fCells; }
    const TGridCells& GridCells() const { return *fCells; }

    // --- Cells and counts ---
    const QString& Cells(int col, int row) const { return fCells->Cell(col, row); }
    void SetCells(int col, int row, const QString& text) { fCells->SetCell(col, row, text); }
    // The row count without the hidden placeholder row: a grid with no data row still has
    // one row below the fixed ones, which the placeholder flag hides.
    int RowCount() const;
    void SetRowCount(int value);
    int ColCount() const { return fCells->ColCount(); }
    void SetColCount(int value);
    int FixedRows() const { return fCells->FixedRows(); }
    int FixedCols() const { return fCells->FixedCols(); }
    void SetFixedRows(int value) { fCells->SetFixedRows(value); }
    void SetFixedCols(int value) { fCells->SetFixedCols(value); }
    bool HasPlaceholderRow() const { return fPlaceholder; }
    int FixedHeight() const { return fCells->RowHeight(0); }
    void SetFixedHeight(int value);
    int FixedWidth() const { return fCells->ColWidth(0); }
    void SetFixedWidth(int value);
    int DefaultRowHeight() const { return fCells->DefaultRowHeight(); }
    int Col() const { return fCells->Current().X; }
    int Row() const { return fCells->Current().Y; }
    void SetCol(int col) { fCells->SetCurrent(col, Row()); }
    void SetRow(int row) { fCells->SetCurrent(Col(), row); }
    const TGridRect& Selection() const { return fCells->Selection(); }
    void SetSelection(const TGridRect& r) { fCells->SetSelection(r); }
    bool IsDataCell(int col, int row) const { return col >= FixedCols() && row >= FixedRows(); }

    // --- Cell slot ---
    int CellID(int col, int row) const;
    void SetCellID(int col, int row, int id);
    quintptr CellIDN(int col, int row) const { return fCells->Object(col, row); }
    void SetCellIDN(int col, int row, quintptr v) { fCells->SetObject(col, row, v); }
    void* CellIDP(int col, int row) const;
    void SetCellIDP(int col, int row, void* p);

    // --- Formats, limits, headers ---
    const QStringList& Formats() const { return fFormats; }
    void SetFormats(const QStringList& formats);
    // The choice list of entry i (not owned; must outlive its use).
    void SetFormatStrings(int index, const TGridStrings* strings);
    TFormatType FormatType() const { return fFormatType; }
    void SetFormatType(TFormatType type);
    const QStringList& Limits() const { return fLimits; }
    void SetLimits(const QStringList& limits);
    const QStringList& ColumnHeaders() const { return fColumnHeaders; }
    void SetColumnHeaders(const QStringList& headers);
    const QStringList& RowHeaders() const { return fRowHeaders; }
    void SetRowHeaders(const QStringList& headers);
    void ApplyHeaders();
    void FormatsChanged();

    // --- Format queries ---
    QString GetFormat(int col, int row) const;
    QString GetFormatWithRest(int col, int row, QString& rest) const;
    bool GetCellEnabled(int col, int row) const;
    const TGridStrings* GetCellStrings(int col, int row) const;
    bool GetCellMaximum(int col, int row, double& value) const;
    bool GetCellMinimum(int col, int row, double& value) const;

    // --- Numbers and texts ---
    void SetCell(int col, int row, double value);
    double GetCell(int col, int row) const;
    QString GetCellsConverted(int col, int row) const;
    void SetCellsConverted(int col, int row, const QString& value);
    bool GetCellIsValid(int col, int row) const;
    bool InterpretCellText(int col, int row, const QString& text, QString& output) const;
    QString FormatCellText(int col, int row, bool convert) const;

    // --- Typed accessors ---
    QString GetCellString(int col, int row) const; // CellAsString
    bool GetCellBool(int col, int row) const;
    void SetCellBool(int col, int row, bool value);
    int GetCellInteger(int col, int row) const;
    void SetCellInteger(int col, int row, int value);
    double GetCellDateTime(int col, int row) const;
    void SetCellDateTime(int col, int row, double value);
    QString GetCellDisplay(int col, int row) const; // CellAsDisplay
    static bool StrToDateTime(const QString& format, const QString& value, double& resultValue,
                              bool includeSeconds);
    static QString DateTimeToStr(const QString& format, double value, bool includeSeconds);

    // --- Input, flags and change events ---
    void SetCellInput(int col, int row, const QString& text, bool fromEditor);
    bool ConvertCellInput(int col, int row, QString& text, bool clampToLimits,
                          bool clearInvalid) const;
    bool GetBoolList(int item, int index) const;
    void SetBoolList(int item, int index, bool value);
    bool GetNotBoolList(int item, int index) const { return !GetBoolList(item, index); }
    void SetNotBoolList(int item, int index, bool value) { SetBoolList(item, index, !value); }
    bool RowUpdate(int row) const { return GetBoolList(row, blRowUpdate); }
    void SetRowUpdate(int row, bool v) { SetBoolList(row, blRowUpdate, v); }
    bool ColUpdate(int col) const { return GetBoolList(col, blColUpdate); }
    void SetColUpdate(int col, bool v) { SetBoolList(col, blColUpdate, v); }
    bool FixedRowButton(int col) const { return GetBoolList(col, blFixedRowButton); }
    void SetFixedRowButton(int col, bool v) { SetBoolList(col, blFixedRowButton, v); }
    bool FixedColButton(int row) const { return GetBoolList(row, blFixedColButton); }
    void SetFixedColButton(int row, bool v) { SetBoolList(row, blFixedColButton, v); }
    bool RowBold(int row) const { return GetBoolList(row, blRowBold); }
    void SetRowBold(int row, bool v) { SetBoolList(row, blRowBold, v); }
    bool FormatEnabled(int index) const { return GetNotBoolList(index, blFormatDisabled); }
    void SetFormatEnabled(int index, bool v) { SetNotBoolList(index, blFormatDisabled, v); }
    // The raw flag text of a list (position i + 1 holds item i): for layouts and tests.
    const std::string& BoolListText(int index) const;
    bool IsChanged() const;
    void SetIsChanged(bool value);
    void ClearUpdate();
    void MarkCellChanged(int col, int row);
    void NotifyChange();
    virtual void DoChangedRange(const TGridRect& range, TFloatGridChangedState state);
    virtual void DoChanged(TFloatGridChangedState state);
    void FinishCellChange();
    void Clear();
    void ClearAll();
    void ClearSelection(bool includeID);
    TFloatGridChangedState ChangedState() const { return fChangedState; }
    int ChangedCol() const { return fEditingCoords.X; }
    int ChangedRow() const { return fEditingCoords.Y; }
    // The cell whose typed change is pending (the editor hands its text in while it is open).
    void SetChangedCell(int col, int row) { fEditingCoords = {col, row}; }

    // --- Row and column commands of the context menu ---
    // A row below the last; it becomes the current row.
    void AddRowAtEnd();
    // The most data rows the user may ask for: the grid stays within MaxGridCells.
    int MaxDataRows() const;
    // Count data rows (clamped to 0..MaxDataRows); the last row becomes the current row.
    void SetDataRowCount(int count);
    // The current row, unless it is the only data row.
    void DeleteCurrentRow();
    void AddColAtEnd();
    void DeleteLastCol();

    // --- Shape: rows and columns, visibility, row colours, sorting (FloatGridRows.cpp) ---
    // A new empty row moved to BeforeRow (-1: the current row; the count itself appends);
    // it becomes the current row. An index outside the data rows raises before anything
    // changes.
    int InsertRow(int beforeRow);
    int InsertCol(int beforeCol);
    void AddRow() { SetRowCount(RowCount() + 1); }
    void AddCol() { SetColCount(ColCount() + 1); }
    // -1: the current row. A fixed row or a row past the last raises before anything changes.
    void RemoveRow(int aRow);
    void RemoveCol(int aCol);
    // The selected rows (columns) leave in one pass; the control resizes once.
    void RemoveSelectedRows();
    void RemoveSelectedColumns();
    // Cells, slots and heights move; so do the bold, changed and hidden flags of a row.
    void MoveRow(int from, int to);
    void MoveColumn(int from, int to);
    // A data row: shown. A group header ("h" in column 0): its group is unfolded.
    bool RowVisible(int row) const;
    void SetRowVisible(int row, bool value);
    TColor RowColor(int row) const;
    void SetRowColor(int row, TColor color);
    int RowColorCount() const { return static_cast<int>(fRowColors.size()); }
    const std::vector<TColor>& RowColors() const { return fRowColors; }
    void SetRowColors(const std::vector<TColor>& colors) { fRowColors = colors; }
    // Text keys compare ignoring case by the user's locale; number keys read the text in the
    // locale's number format (0 when it does not read). Equal keys keep their order.
    void SortRows(int sortOnCol, bool asString, bool descending);
    // Rows First on take the rows Order names (absolute row numbers, each once), cells, slots,
    // heights and row flags moving with them: a caller that knows the new order moves rows
    // without writing their cells again.
    void ApplyRowOrder(int first, const std::vector<int>& order);
    // Several keys, the first deciding; text keys by UTF-16 code units, with case. The flag
    // lists must be at least as long as the columns.
    void SortRowsMultiple(const std::vector<int>& sortCols, const std::vector<bool>& asText,
                          const std::vector<bool>& descending);
    bool AutoSizeWidth() const { return fAutoSizeWidth; }
    void SetAutoSizeWidth(bool value) { fAutoSizeWidth = value; }
    bool AutoSizeHeight() const { return fAutoSizeHeight; }
    void SetAutoSizeHeight(bool value) { fAutoSizeHeight = value; }
    // Sizes the control to its cells; nothing while LockCount is above 0 or without a view.
    virtual void SetBoundsToCells(bool setBoundsWidth, bool setBoundsHeight);
    void UpdateSize() { SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight); }

    // --- Value names ---
    const QStringList& ValueNames() const { return fValueNames; }
    void SetValueNames(const QStringList& names);
    const QStringList& ValueHints() const { return fValueHints; }
    void SetValueHints(const QStringList& hints) { fValueHints = hints; }
    int GetSafeValueIndex(const QString& name) const;
    int GetValueIndex(const QString& name) const;
    bool GetValueExists(const QString& name) const { return GetSafeValueIndex(name) >= 0; }
    QString GetSafeValueName(int index) const;
    QString GetSafeValueHint(int index) const;
    QString ValueAsString(const QString& name, int index) const;
    void SetValueAsString(const QString& name, int index, const QString& value);
    QString ValueAsDisplay(const QString& name, int index) const;
    double ValueAsDouble(const QString& name, int index) const;
    void SetValueAsDouble(const QString& name, int index, double value);
    int ValueAsInteger(const QString& name, int index) const;
    void SetValueAsInteger(const QString& name, int index, int value);
    bool ValueAsBool(const QString& name, int index) const;
    void SetValueAsBool(const QString& name, int index, bool value);
    double ValueAsDateTime(const QString& name, int index) const;
    void SetValueAsDateTime(const QString& name, int index, double value);
    int ValueID(const QString& name, int index) const;
    void SetValueID(const QString& name, int index, int id);
    bool GetValueIsValid(const QString& name, int index) const;
    bool VallueIsValid(const QString& name, int index) const
    {
        return GetValueIsValid(name, index);
    }
    bool ValueEnabled(const QString& name) const;
    void SetValueEnabled(const QString& name, bool value);
    void SetValueChanged(const QString& name, int index);
    QString GetDefaultValueText(const QString& name) const;
    void SetDefaultValues();
    void ClearCellToDefault(int col, int row);
    double ScaleCellValue(int col, int row, double value, bool direction) const;

    // --- Life cycle ---
    // The one-time set-up: headers, formats and value-name defaults.
    virtual void InitializeGrid();
    bool Initialized() const { return fInitialized; }

    // --- Properties ---
    bool CellsEnabled() const { return fCellsEnabled; }
    virtual void SetCellsEnabled(bool value) { fCellsEnabled = value; }
    bool HeaderCollapse() const { return fHeaderCollapse; }
    void SetHeaderCollapse(bool value) { fHeaderCollapse = value; }
    bool DisplayNullAsMinus() const { return fDisplayNullAsMinus; }
    void SetDisplayNullAsMinus(bool value) { fDisplayNullAsMinus = value; }
    const QString& DefaultDateTimeFormat() const { return fDefaultDateTimeFormat; }
    void SetDefaultDateTimeFormat(const QString& f) { fDefaultDateTimeFormat = f; }
    bool MayEdit() const { return fMayEdit; }
    void SetMayEdit(bool value) { fMayEdit = value; }
    bool MayAddDelRows() const { return fMayAddDelRows; }
    virtual void SetMayAddDelRows(bool value) { fMayAddDelRows = value; }
    bool MayAddDelCols() const { return fMayAddDelCols; }
    virtual void SetMayAddDelCols(bool value) { fMayAddDelCols = value; }
    bool ClearDataOnSizeChange() const { return fClearDataOnSizeChange; }
    void SetClearDataOnSizeChange(bool value) { fClearDataOnSizeChange = value; }
    bool NextCellOnEnter() const { return fNextCellOnEnter; }
    void SetNextCellOnEnter(bool value) { fNextCellOnEnter = value; }
    bool MakeChangedBold() const { return fMakeChangedBold; }
    void SetMakeChangedBold(bool value) { fMakeChangedBold = value; }
    TColor ReadOnlyColor() const { return fReadOnlyColor; }
    void SetReadOnlyColor(TColor c) { fReadOnlyColor = c; }
    TColor ReadOnlyColorFixed() const { return fReadOnlyColorFixed; }
    void SetReadOnlyColorFixed(TColor c) { fReadOnlyColorFixed = c; }
    TColor StringColor() const { return fStringColor; }
    void SetStringColor(TColor c) { fStringColor = c; }
    int SelectionLumaOffset() const { return fSelectionLumaOffset; }
    void SetSelectionLumaOffset(int v) { fSelectionLumaOffset = v; }
    bool ClipBoardDateTimeAsText() const { return fClipBoardDateTimeAsText; }
    void SetClipBoardDateTimeAsText(bool v) { fClipBoardDateTimeAsText = v; }
    const QString& AutoCompleteChars() const { return fAutoCompleteChars; }
    void SetAutoCompleteChars(const QString& v) { fAutoCompleteChars = v; }
    const QString& AutoCompleteActivationChars() const { return fAutoCompleteActivationChars; }
    void SetAutoCompleteActivationChars(const QString& v) { fAutoCompleteActivationChars = v; }
    // While above 0, resizing to the cells and painting do nothing.
    int LockCount = 0;
    // Raises LockCount for a scope, also when an exception passes.
    class TLock
    {
    public:
        explicit TLock(TFloatGridModel& grid) : fGrid(grid) { ++fGrid.LockCount; }
        ~TLock() { --fGrid.LockCount; }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        TFloatGridModel& fGrid;
    };

    // --- Events ---
    TGetCellFormatEvent OnGetCellFormat;
    TInterpretCellEvent OnInterpretCell;
    TFloatGridNotifyEvent OnChange;
    TFloatGridNotifyEvent OnChanged;
    TChangedRangeEvent OnChangedRange;
    TValidateEditTextEvent OnValidateEditText;
    TFloatGridNotifyEvent OnSizeChanged;

protected:
    // The steps a view adds. An editor open on the grid; hiding the cell editors and the
    // cell button when a change is reported; a change of the counts.
    virtual bool EditorActive() const { return false; }
    virtual void HideCellEditors() {}
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void RowMoved(int from, int to);
    // The grid's background colour, which rows without a colour of their own take.
    virtual TColor BackgroundColor() const { return 0xFF000005; }
    // Whether the entry that ends on Cell is refused (a view tells why and gives the cell its
    // value back); then nothing is reported. A model alone refuses nothing.
    virtual bool RefuseUnreadableEntry(const TGridCoord& cell)
    {
        Q_UNUSED(cell);
        return false;
    }
    // New rows and columns take their value-name defaults (ClearDataOnSizeChange).
    void ClearNewCells(int oldColCount, int oldRowCount);

    int FormatIndex(int col, int row) const { return fFormatType == ftRows ? row : col; }
    // The value-name entry of a cell ("" past the end).
    const QString& ValueEntryOf(int col, int row) const;
    // The cell of a value name and an index.
    TGridCoord ValueCell(const QString& name, int index) const;
    void ValidateAndReport(int col, int row, TFloatGridChangedState state);

private:
    void Construct();
    void SplitFormats();
    void EraseRowFlags(int first, int count);
    // Rows from First on are gone: a row made there later starts without their flags.
    void DropRowFlagsFrom(int first);

    std::unique_ptr<TGridCells> fOwnCells;
    TGridCells* fCells;
    bool fPlaceholder = false;
    bool fInitialized = false;
    bool fFormatTypeLoaded = false;
    TFormatType fFormatType = ftColumn;
    QStringList fFormats;
    // Each entry split at its first ";": the code and its remainder.
    QStringList fFormatCodes;
    QStringList fFormatRests;
    std::vector<const TGridStrings*> fFormatStrings;
    QStringList fLimits;
    QStringList fColumnHeaders;
    QStringList fRowHeaders;
    QStringList fValueNames;
    QStringList fValueHints;
    std::string fBoolLists[7];
    std::vector<TColor> fRowColors;
    bool fAutoSizeWidth = false;
    bool fAutoSizeHeight = false;
    TFloatGridChangedState fChangedState = csUser;
    TGridCoord fEditingCoords;
    bool fCellsEnabled = true;
    bool fHeaderCollapse = false;
    bool fDisplayNullAsMinus = false;
    QString fDefaultDateTimeFormat;
    bool fMayEdit = true;
    bool fMayAddDelRows = false;
    bool fMayAddDelCols = false;
    bool fClearDataOnSizeChange = true;
    bool fNextCellOnEnter = true;
    bool fMakeChangedBold = false;
    TColor fReadOnlyColor = 0;
    TColor fReadOnlyColorFixed = 0;
    TColor fStringColor = 125;
    int fSelectionLumaOffset = -50;
    bool fClipBoardDateTimeAsText = false;
    QString fAutoCompleteChars = QStringLiteral(".");
    QString fAutoCompleteActivationChars = QStringLiteral(".+-*/");
    bool fInFormatsChanged = false;
};
