#pragma once

#include "grid/GridCellPainter.h"
#include "grid/GridCells.h"
#include "platform/Color.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <functional>
#include <memory>

class QPainter;

// Behaviour switches of the string grid.
enum TGridOption : unsigned
{
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goRowSizing = 1u << 6,
    goColSizing = 1u << 7,
    goEditing = 1u << 8,
    goTabs = 1u << 9,
    goRowSelect = 1u << 10,
    goAlwaysShowEditor = 1u << 11,
    goFixedColClick = 1u << 12,
    goFixedRowClick = 1u << 13
};
using TGridOptions = unsigned;

enum TScrollStyle : uint8_t
{
    ssNone,
    ssHorizontal,
    ssVertical,
    ssBoth
};

// The string grid every table of the program derives from: cells of text with one
// pointer-sized slot each, fixed rows and columns, a current cell and a selection, scrolling
// by whole cells, column sizing with the mouse. The cells live in a TGridCells that the
// widget shows; painting, keys and mouse go through virtual steps the table overrides.
class TStringGridEx : public QAbstractScrollArea, public IGridCellsListener
{
    Q_OBJECT

public:
    explicit TStringGridEx(QWidget* parent = nullptr, TGridCells* cells = nullptr);
    ~TStringGridEx() override;

    TGridCells& Store() { return *fCells; }
    const TGridCells& Store() const { return *fCells; }

    const QString& Cells(int col, int row) const { return fCells->Cell(col, row); }
    void SetCells(int col, int row, const QString& text) { fCells->SetCell(col, row, text); }
    quintptr Objects(int col, int row) const { return fCells->Object(col, row); }
    void SetObjects(int col, int row, quintptr v) { fCells->SetObject(col, row, v); }

    int ColCount() const { return fCells->ColCount(); }
    int RowCount() const { return fCells->RowCount(); }
    void SetColCount(int count);
    void SetRowCount(int count);
    int FixedCols() const { return fCells->FixedCols(); }
    int FixedRows() const { return fCells->FixedRows(); }
    void SetFixedCols(int count) { fCells->SetFixedCols(count); }
    void SetFixedRows(int count) { fCells->SetFixedRows(count); }
    int ColWidths(int col) const { return fCells->ColWidth(col); }
    void SetColWidths(int col, int width);
    int RowHeights(int row) const { return fCells->RowHeight(row); }
    void SetRowHeights(int row, int height);
    int DefaultRowHeight() const { return fCells->DefaultRowHeight(); }
    void SetDefaultRowHeight(int h) { fCells->SetDefaultRowHeight(h); }
    int DefaultColWidth() const { return fCells->DefaultColWidth(); }
    void SetDefaultColWidth(int w) { fCells->SetDefaultColWidth(w); }
    int GridLineWidth() const { return fCells->GridLineWidth(); }
    void SetGridLineWidth(int w) { fCells->SetGridLineWidth(w); }

    int Col() const { return fCells->Current().X; }
    int Row() const { return fCells->Current().Y; }
    void SetCol(int col);
    void SetRow(int row);
    // Moves the current cell; false when the table refuses it (SelectCell).
    bool FocusCell(int col, int row, bool extendSelection);
    const TGridRect& Selection() const { return fCells->Selection(); }
    void SetSelection(const TGridRect& selection) { fCells->SetSelection(selection); }
    int TopRow() const { return fTopRow; }
    void SetTopRow(int row);
    int LeftCol() const { return fLeftCol; }
    void SetLeftCol(int col);
    // Data rows that fit wholly below the fixed rows.
    int VisibleRowCount() const;
    int VisibleColCount() const;
    // The cell's rectangle in viewport pixels; empty when it is scrolled away or hidden.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point; -1, -1 outside the cells.
    TGridCoord MouseToCell(const QPoint& point) const;
    // Sums of all column widths and row heights with their grid lines, in 64 bits.
    int64_t TotalWidth() const;
    int64_t TotalHeight() const;

    void MoveRow(int from, int to);
    void MoveColumn(int from, int to);
    void DeleteRow(int row);
    void DeleteColumn(int col);

    TGridOptions Options() const { return fOptions; }
    void SetOptions(TGridOptions options);
    TGridDrawingStyle DrawingStyle() const { return fDrawingStyle; }
    void SetDrawingStyle(TGridDrawingStyle style);
    TColor GradientStartColor() const { return fGradientStartColor; }
    void SetGradientStartColor(TColor c);
    TColor GradientEndColor() const { return fGradientEndColor; }
    void SetGradientEndColor(TColor c);
    TColor FixedColor() const { return fFixedColor; }
    void SetFixedColor(TColor c);
    TColor Color() const { return fColor; }
    void SetColor(TColor c);
    bool BorderStyle() const { return frameShape() != QFrame::NoFrame; }
    void SetBorderStyle(bool single);
    TScrollStyle ScrollBars() const { return fScrollBars; }
    void SetScrollBars(TScrollStyle style);
    bool DisableInactiveScrollbars() const { return fDisableInactiveScrollbars; }
    void SetDisableInactiveScrollbars(bool value);
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool value) { fShowHint = value; }
    bool EditorMode() const { return fEditorMode; }
    void SetEditorMode(bool value) { fEditorMode = value; }

    // Paints the visible cells into a painter of the viewport's size (also for pictures).
    void PaintCells(QPainter& painter, const QRect& area);

    std::function<void(TStringGridEx* sender, int index)> OnColumnSized;
    std::function<void(TStringGridEx* sender)> OnTopLeftChanged;
    std::function<void(TStringGridEx* sender, int col, int row)> OnFixedCellClick;

protected:
    // The steps a table overrides.
    virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                          TGridDrawState state);
    virtual bool SelectCell(int col, int row);
    virtual void SizeChanged(int oldColCount, int oldRowCount);
    virtual void RowMoved(int from, int to);
    virtual void ColumnMoved(int from, int to);
    virtual void TopLeftChanged();
    // The current cell or the selection moved (keys, mouse, FocusCell).
    virtual void SelectionMoved();
    // The colour of the lines between data cells (fixed false) or fixed cells.
    virtual QColor GridLineColor(bool fixed) const;
    virtual void ColWidthsChanged();
    virtual void RowHeightsChanged();
    // One key: Key is the Qt key (0 swallows it), Keypad tells the numeric keypad.
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift, bool keypad);
    virtual void KeyPress(QChar& key);
    virtual void KeyUp(int& key, Qt::KeyboardModifiers shift);
    virtual void Click();
    virtual void DblClick();
    // Focus went to a widget outside the grid (not its editor or pop-up).
    virtual void DoExit();
    // Whether a widget belongs to the grid (its editors and pop-ups).
    virtual bool OwnsWidget(const QWidget* widget) const;

    void DrawFixedCell(QPainter& painter, const QRect& rect, const QString& text,
                       Qt::Alignment alignment, bool pressed);
    void DrawCellText(QPainter& painter, const QRect& rect, const QString& text,
                      Qt::Alignment alignment, Qt::TextElideMode elide);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;
    QSize sizeHint() const override;

    // IGridCellsListener
    void GridCellChanged(int col, int row) override;
    void GridLayoutChanged() override;

private:
    void UpdateScrollBars();
    void ScrollToCurrent();
    int RowTop(int row) const; // viewport y of a visible row, -1 when not shown
    int ColLeft(int col) const;
    int FixedAreaWidth() const;
    int FixedAreaHeight() const;
    int NextVisibleRow(int row, int step) const;
    int SizingColumnAt(const QPoint& point) const;
    int LastTopRow() const;
    int LastLeftCol() const;

    std::unique_ptr<TGridCells> fOwnCells;
    TGridCells* fCells;
    int fTopRow = 1;
    int fLeftCol = 1;
    TGridOptions fOptions =
        goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TGridDrawingStyle fDrawingStyle = gdsThemed;
    TColor fGradientStartColor = clWhite;
    TColor fGradientEndColor = 0xFF00000F; // button face
    TColor fFixedColor = 0xFF00000F;
    TColor fColor = 0xFF000005; // window
    TScrollStyle fScrollBars = ssBoth;
    bool fDisableInactiveScrollbars = false;
    bool fShowHint = false;
    bool fEditorMode = false;
    bool fUpdatePending = false;
    bool fInScrollUpdate = false;
    // Mouse state
    int fSizingCol = -1;
    int fSizingStartX = 0;
    int fSizingStartWidth = 0;
    TGridCoord fPressedFixed;
    bool fSelecting = false;
    TGridCoord fAnchor;
};
