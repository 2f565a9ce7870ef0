#pragma once

#include "grid/FloatGridModel.h"
#include "grid/StringGridEx.h"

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

// Program-wide drawing of every grid: 0 = each grid's own DrawingStyle, 1 = themed where
// styles are available, 2 = classic, 3 = themed, 4 = gradient (what the program sets).
extern uint8_t GridDrawingMode;
// The scale the painter draws check boxes and margins with (screen DPI over 96).
extern double GridScale;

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
    QMenu* GridPopupMenu() const { return fPopupMenu; }
    void GridPopupMenuAction(const QString& name);

    // Exchange with the clipboard and files.
    virtual void ImportData();
    virtual void ExportData();
    virtual void CopyToClipboard(bool asDisplay);
    virtual void CopyAlltoClipboard(bool asDisplay);
    virtual void CopyToClipboardAsPicture();
    virtual void PasteFromClipboard();

    // --- Painting ---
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
    // Brings the current cell into view.
    void ScrollToCell();

private:
    friend class TFloatEditInplaceEdit;
    friend class TFloatGridPopup;

    // The key step's stepping of the selection by Delta.
    void StepSelection(int delta);
    void StepCell(int col, int row, int delta);
    void ClearChangeableSelection();
    bool CellCanChange(int col, int row) const;
    // Opens the text editor with the typed text in place of the cell's.
    void ShowEditorWithText(const QString& typed);
    void UpdateCellButton(const QPoint& pos);
    void CellHintStep(int col, int row, const QPoint& pos);
    void PaintCellText(QPainter& canvas, const QRect& box, const QString& text,
                       Qt::Alignment alignment, Qt::TextElideMode elide);
    void DrawDropDownButton(QPainter& canvas, const QRect& square, bool onScreen);
    void DrawFixedBackground(QPainter& canvas, const QRect& rect, bool onScreen);

    QMenu* fPopupMenu = nullptr;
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
    QTimer* fHintTimer = nullptr;
    QTimer* fHintCancelTimer = nullptr;
    QPointer<QLabel> fHintWindow;
};
