#pragma once

#include "grid/FloatGridModel.h"
#include "grid/StringGridEx.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

class QMenu;
class QTimer;
class QLabel;
class TFloatGrid;
class TFloatEditInplaceEdit;
class TDateTimeInplaceEdit;
class TGridDateTimePicker;
class TGridButton;
class TFloatGridPopup;
class TTreeFilerNode;

// Program-wide drawing of every grid: 0 = each grid's own DrawingStyle, 1 = themed where
// styles are available, 2 = classic, 3 = themed, 4 = gradient (what the program sets).
extern uint8_t GridDrawingMode;

enum TGridModifyOption : uint8_t
{
    gmoInsert,
    gmoInsertRow,
    gmoDelete,
    gmoDeleteRow
};

using TGridModifyEvent = std::function<void(TFloatGrid* sender, int row, int col,
                                            TGridModifyOption option, bool& defaultAction)>;
using TGridCellEvent = std::function<void(TFloatGrid* sender, int col, int row)>;
using TGridHintEvent = std::function<void(TFloatGrid* sender, int col, int row, QString& hint)>;
using TGridColorEvent = std::function<void(TFloatGrid* sender, int col, int row, TColor& color)>;
using TGridFontEvent = std::function<void(TFloatGrid* sender, int col, int row, QFont& font)>;
using TGridDrawCellEvent =
    std::function<void(QPainter& canvas, int row, int col, const QRect& rect, TGridDrawState state,
                       bool disabled, bool& defaultDraw)>;
// State of a list entry being drawn: selected or not.
using TGridDrawItemEvent =
    std::function<void(QPainter& canvas, int row, int col, int64_t data, const QString& text,
                       const QRect& rect, bool selected, bool& defaultDraw)>;
using TAutoCompleteGetItems =
    std::function<void(QObject* sender, const QString& line, TGridStrings& items, QString& prefix)>;
using TGridNotifyEvent = std::function<void(TFloatGrid* sender)>;

// What Replicate copies: a set of these flags.
enum TReplicateOption : unsigned
{
    roPosition = 1,
    roEvents = 2,
    roValues = 4,
    roProperties = 8
};
using TReplicateOptions = unsigned;

// How the layout readers treat the grid: a set of these flags.
enum TFloatGridImportOption : unsigned
{
    ioAdaptSize = 1,
    ioOverwriteHeaders = 2,
    ioClearGrid = 4
};
using TFloatGridImportOptions = unsigned;

// The answer to the question whether a paste may resize the grid.
enum class TPasteResizeAnswer
{
    Yes,
    No,
    Cancel
};

// The table control of every screen: the cell model of TFloatGridModel shown and edited in
// a string grid, with its painter, keys, in-place editors, list pop-up, cell button and hints.
class TFloatGrid : public TStringGridEx, public TFloatGridModel
{
    Q_OBJECT

public:
    explicit TFloatGrid(QWidget* parent = nullptr);
    ~TFloatGrid() override;

    // Both bases look at the same cells; the model's counts know the placeholder row.
    using TFloatGridModel::Cells;
    using TFloatGridModel::ColCount;
    using TFloatGridModel::DefaultRowHeight;
    using TFloatGridModel::FixedCols;
    using TFloatGridModel::FixedRows;
    using TFloatGridModel::MoveColumn;
    using TFloatGridModel::MoveRow;
    using TFloatGridModel::RowCount;
    using TFloatGridModel::Selection;
    using TFloatGridModel::SetCells;
    using TFloatGridModel::SetColCount;
    using TFloatGridModel::SetFixedCols;
    using TFloatGridModel::SetFixedRows;
    using TFloatGridModel::SetRowCount;
    using TFloatGridModel::SetSelection;
    using TStringGridEx::Col;
    using TStringGridEx::Row;
    using TStringGridEx::SetCol;
    using TStringGridEx::SetRow;

    Qt::Alignment AlignmentFixedRow() const { return fAlignmentFixedRow; }
    void SetAlignmentFixedRow(Qt::Alignment a);
    Qt::Alignment AlignmentFixedCol() const { return fAlignmentFixedCol; }
    void SetAlignmentFixedCol(Qt::Alignment a);
    bool ShowCellCoordsInDesign() const { return fShowCellCoordsInDesign; }
    void SetShowCellCoordsInDesign(bool value);
    // The top edge plus the height.
    int Bottom() const { return y() + height(); }

    void InitializeGrid() override;
    void SetCellsEnabled(bool value) override;
    void SetMayAddDelRows(bool value) override;
    void SetMayAddDelCols(bool value) override;
    // MayEdit, CellsEnabled, the row and column commands and ReadOnlyColor as they were when
    // the grid was first initialised.
    void RestoreInitialEditMode();
    void SetBoundsToCells(bool setBoundsWidth, bool setBoundsHeight) override;

    // The context menu: items named as the actions they run.
    void BuildGridPopupMenu();
    // "Import Data" in the context menu (while MayEdit holds); a grid whose cells mirror other
    // data turns it off, as the import empties every cell without a change event.
    bool MayImportData() const { return fMayImportData; }
    void SetMayImportData(bool value);
    QMenu* GridPopupMenu() const { return fPopupMenu; }
    void GridPopupMenuAction(const QString& name);

    // --- Clipboard (FloatGridExchange.cpp) ---
    // The selection (every cell) as clipboard text: a TAB between cells, CR LF after every
    // row. AsDisplay takes the shown texts, else numbers in shown units.
    virtual void CopyToClipboard(bool asDisplay);
    virtual void CopyAlltoClipboard(bool asDisplay);
    QString SelectionText(bool asDisplay) const;
    QString AllText(bool asDisplay) const;
    // The whole grid as a bitmap at the screen's density (image/png on the clipboard).
    virtual void CopyToClipboardAsPicture();
    // The grid drawn whole, at Ratio device pixels per point (0: the grid's own screen).
    QImage GridPicture(qreal ratio = 0) const;
    // Asks before it grows the grid; raises when the text would need more than MaxGridCells.
    virtual void PasteFromClipboard();
    // Every paste (keys, menu, clipboard) comes here: a grid that reads pasted text its own
    // way overrides it.
    virtual void PasteText(const QString& text);

    // --- Text export, string lists and files (FloatGridExchange.cpp) ---
    // Delimited (an empty delimiter asks for a file and its kind), or fixed width ("f"). Lines
    // go to Strings when given, else to FileName (UTF-8 with a byte-order mark). False when the
    // user cancels or the file cannot be written (the reason in *Error).
    virtual bool ExportData(const QString& delimiter = QString(),
                            const QString& fileName = QString(), QStringList* strings = nullptr,
                            bool exportSelection = true, bool formated = true,
                            bool includeHeaders = true, QString* error = nullptr);
    bool WriteToStrings(QStringList& strings, bool includeHeaders);
    // The name "Export Data" offers for the file (what the grid shows, as its owner knows it);
    // empty: "Export".
    const QString& ExportTitle() const { return fExportTitle; }
    void SetExportTitle(const QString& value) { fExportTitle = value; }
    // Cells stored as they are. False, nothing changed, when the lines would grow the grid
    // beyond MaxGridCells.
    bool ReadFromStrings(const QStringList& strings, bool includeHeaders, bool adaptSize,
                         QString* error = nullptr);
    // The grid's own tab-delimited file, numbers with ".". False with the reason on failure;
    // a failed load changes nothing.
    bool SaveToFile(const QString& fileName, QString* error = nullptr) const;
    bool LoadFromFile(const QString& fileName, bool overwriteFixed, QString* error = nullptr);
    QString RowToText(int aRow, bool includeFixed, int columnWidth) const;
    // The text import dialog for this grid, with Data in its editor (a sample without).
    virtual void ImportData(const QStringList* lines = nullptr);

    // --- Tree document and replication (FloatGridPersist.cpp) ---
    // The readers create nothing in the document and never raise on what they read; they fail
    // (false, nothing changed) only when the stored counts would grow the grid beyond
    // MaxGridCells.
    bool WriteToFiler(TTreeFilerNode& filer, const QString& nodeName, bool includeHeaders);
    bool ReadFromFiler(const TTreeFilerNode& filer, const QString& nodeName,
                       TFloatGridImportOptions options, QString* error = nullptr);
    bool WriteToFilerRows(TTreeFilerNode& filer, const QString& nodeName,
                          const QStringList& columnNames);
    bool ReadFromFilerRows(const TTreeFilerNode& filer, const QString& nodeName,
                           const QStringList& columnNames, TFloatGridImportOptions options,
                           QString* error = nullptr);
    bool WriteValuesToFiler(TTreeFilerNode& filer);
    bool ReadValuesFromFiler(const TTreeFilerNode& filer, bool adaptCount,
                             QString* error = nullptr);
    // Copies this grid into Destination; the caller places the copy in its layout and tab order.
    void Replicate(TFloatGrid& destination, TReplicateOptions options) const;

    // --- Painting (through the shared TGridCellPainter) ---
    // Chooses the drawing style by GridDrawingMode and the fixed cells' line colour.
    void UpdateDrawingStyle();
    TGridDrawingStyle InternalDrawingStyle() const { return fInternalDrawingStyle; }
    TColor FixedGridLineColor() const { return fFixedGridLineColor; }
    void PaintCell(QPainter& canvas, int col, int row, const QRect& rect, TGridDrawState state,
                   bool onScreen, double scale, bool interactive);
    // The whole grid (the fixed cells and the data cells of Selection) into a painter at
    // (Left, Top); a scale of 0 counts as 1.
    void DrawGridTo(QPainter& canvas, int left, int top, double scale);
    void DrawGridToEx(QPainter& canvas, int left, int top, TGridRect selection, double scale);
    virtual void DoGetCellColor(int col, int row, TColor& color);

    // --- Input and editing ---
    // The action of a double click, F2 and Space on the current cell.
    void ActivateCell(bool noValueInit);
    void OpenCellList(int aCol, int aRow);
    void CommitDateTimeEditor(QObject* sender);
    void DateTimeEditorExit(QObject* sender);
    void GridButtonClick();
    QString GetEditText(int aCol, int aRow);
    void SetEditText(int aCol, int aRow, const QString& value);
    // Opens the grid's own text editor on the current cell (the editing option must be on).
    void ShowEditor();
    // Closes it; its text stays in the cell.
    void HideEditor();
    bool EditorActive() const override;
    const QString& LastValue() const { return fLastValue; }
    // The key steps, public so that the editors and pop-ups can hand keys back.
    void KeyDown(int& key, Qt::KeyboardModifiers shift, bool keypad) override;
    void KeyPress(QChar& key) override;
    void DblClick() override;
    void Click() override;

    // --- Hints ---
    void HintTimerTick(QObject* sender);
    void HideCellHint();
    bool CellHintVisible() const;
    QString CellHintText() const;
    QTimer* HintTimer() const { return fHintTimer; }
    QTimer* HintCancelTimer() const { return fHintCancelTimer; }

    // --- Owned controls ---
    TFloatEditInplaceEdit* InplaceEditor() const { return fInplaceEdit; }
    TFloatGridPopup* GridPopup() const { return fGridPopup; }
    TDateTimeInplaceEdit* DateTimeEdit() const { return fDateTimeEdit; }
    TGridDateTimePicker* GridDateTimePicker() const { return fDateTimePicker; }
    TGridButton* GridButton() const { return fGridButton; }
    // The shown rectangle of a cell in global screen pixels.
    QRect CellScreenRect(int col, int row) const;

    // --- Events ---
    TGridDrawCellEvent OnDrawCell;
    TGridColorEvent OnGetCellColor;
    TGridColorEvent OnGetTextColor;
    TGridFontEvent OnGetCellFont;
    TGridModifyEvent OnModify;
    TGridCellEvent OnButtonClick;
    TGridHintEvent OnButtonHint;
    TGridHintEvent OnGridCellHint;
    TGridNotifyEvent OnSelectionChanged;
    TGridNotifyEvent OnClick;
    TGridNotifyEvent OnDblClick;
    TGridNotifyEvent OnExit;
    TGridDrawItemEvent OnGridComboDrawItem;
    TAutoCompleteGetItems OnAutoCompleteGetItems;

protected:
    void SizeChanged(int oldColCount, int oldRowCount) override;
    void RowMoved(int from, int to) override;
    TColor BackgroundColor() const override { return Color(); }
    void HideCellEditors() override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                  TGridDrawState state) override;
    QColor GridLineColor(bool fixed) const override;
    bool SelectCell(int col, int row) override;
    void TopLeftChanged() override;
    void ColWidthsChanged() override;
    void RowHeightsChanged() override;
    void DoExit() override;
    bool OwnsWidget(const QWidget* widget) const override;
    void SelectionMoved() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Asks for a number of rows; false when the user cancels.
    virtual bool PromptRowCount(int proposed, int maximum, int& answer);
    // Asks whether a paste may resize the grid.
    virtual TPasteResizeAnswer PromptPasteResize();
    // The export file and its kind; false when the user cancels.
    virtual bool PromptExportFile(QString& fileName, bool& commaSeparated);
    // Brings the current cell into view.
    void ScrollToCell();
    // A cell as clipboard and export text: one line, trimmed, a secret masked.
    virtual QString ExchangeCellText(int col, int row, bool asDisplay) const;
    // A number cell's entry that reads as no number is refused: the cell gets back the text it
    // held when the entry began, and a box says why (unless the page's own check kept the text
    // for itself to read).
    bool RefuseUnreadableEntry(const TGridCoord& cell) override;
    // Tells a refused entry in a box over the grid's window once the entry is over; a window
    // that is hidden (to the tray) is told once it shows again, never while hidden.
    void TellRefusal(const QString& text);

private:
    friend class TFloatEditInplaceEdit;
    friend class TFloatGridCellPainter;
    friend class TFloatGridPopup;

    // The key step's stepping of the selection by Delta.
    void StepSelection(int delta);
    void StepCell(int col, int row, int delta);
    void ClearChangeableSelection();
    bool CellCanChange(int col, int row) const;
    // Opens the text editor with the typed text in place of the cell's.
    void ShowEditorWithText(const QString& typed);
    void UpdateCellButton(const QPoint& pos);
    // The pointer left the grid: no button, no hint, and the next cell's hint shows afresh.
    void MouseLeft();
    void CellHintStep(int col, int row, const QPoint& pos);
    void DrawDropDownButton(QPainter& canvas, const QRect& square, bool onScreen);
    void DrawFixedBackground(QPainter& canvas, const QRect& rect, bool onScreen);
    QString RangeText(const TGridRect& range, bool asDisplay, bool fixedAsStored) const;
    // A layout or file value into a cell, and a cell out to one (numbers with ".").
    bool StoresAsNumber(int col, int row) const;
    bool StoresAsLayoutNumber(int col, int row) const;
    void ReadStoredValue(int col, int row, const QString& text);

    QMenu* fPopupMenu = nullptr;
    bool fMayImportData = true;
    QString fExportTitle;
    Qt::Alignment fAlignmentFixedRow = Qt::AlignLeft;
    Qt::Alignment fAlignmentFixedCol = Qt::AlignLeft;
    bool fShowCellCoordsInDesign = false;
    TGridDrawingStyle fInternalDrawingStyle = gdsThemed;
    TColor fFixedGridLineColor = 0;

    // Input state
    QChar CanshowEdit;
    bool fEnterPressed = false;
    bool fKeyTextTaken = false;
    QString fKeyText;
    QString fLastValue;
    QString fEditorOpenText;
    TGridCoord fEditorCell;
    // The cell the text editor last opened on and its stored text then, kept after the editor
    // closes until the entry is finished: what a refused or cancelled entry goes back to.
    TGridCoord fEntryCell;
    QString fEntryCellText;
    TGridCoord fPrevMouseCoord;
    QPoint fPrevCursorCoord{-1, -1};
    QString fPreviousHint;
    QPoint fHintPosition;
    QString fHintText;
    bool fCommittingDateTime = false;

    // Initial edit mode
    bool fInitialMayEdit = true;
    bool fInitialCellsEnabled = true;
    bool fInitialMayAddDelRows = false;
    bool fInitialMayAddDelCols = false;
    TColor fInitialReadOnlyColor = 0;

    TFloatEditInplaceEdit* fInplaceEdit = nullptr;
    TFloatGridPopup* fGridPopup = nullptr;
    TDateTimeInplaceEdit* fDateTimeEdit = nullptr;
    TGridDateTimePicker* fDateTimePicker = nullptr;
    TGridButton* fGridButton = nullptr;
    std::unique_ptr<TGridCellPainter> fCellPainter;
    QTimer* fHintTimer = nullptr;
    QTimer* fHintCancelTimer = nullptr;
    QPointer<QLabel> fHintWindow;
};

// A page that refuses an unreadable number in its own words, naming the field, keeps the text
// typed into the cells of its number columns when it reads as no number: the grid would empty
// the cell, and a slip such as "59,5" under a decimal point would be a price of 0.00.
void KeepUnreadableNumberText(TFloatGridModel& grid, std::function<bool(int col)> numberColumn);

// Such a page's refusal: "\"abc\" is not a number. The price stays 42.50."
QString NumberRefusalText(const QString& typed, const QString& what, const QString& kept);
