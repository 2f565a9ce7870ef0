#pragma once

#include "grid/FloatGridModel.h"
#include "grid/StringGridEx.h"

#include <QStringList>

class QMenu;

// The table control of every screen: the cell model of TFloatGridModel shown and edited in
// a string grid. Rows, painting, editors and pop-ups, exchange and persistence build on it.
class TFloatGrid : public TStringGridEx, public TFloatGridModel
{
public:
    explicit TFloatGrid(QWidget* parent = nullptr);
    ~TFloatGrid() override;

    // Both bases look at the same cells; the model's counts know the placeholder row.
    using TFloatGridModel::Cells;
    using TFloatGridModel::ColCount;
    using TFloatGridModel::DefaultRowHeight;
    using TFloatGridModel::FixedCols;
    using TFloatGridModel::FixedRows;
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

    void InitializeGrid() override;
    void SetCellsEnabled(bool value) override;
    void SetMayAddDelRows(bool value) override;
    void SetMayAddDelCols(bool value) override;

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

protected:
    void SizeChanged(int oldColCount, int oldRowCount) override;
    void DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                  TGridDrawState state) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Asks for a number of rows; false when the user cancels.
    virtual bool PromptRowCount(int proposed, int maximum, int& answer);
    // Brings the current cell into view.
    void ScrollToCell();

private:
    QMenu* fPopupMenu = nullptr;
    Qt::Alignment fAlignmentFixedRow = Qt::AlignLeft;
    Qt::Alignment fAlignmentFixedCol = Qt::AlignLeft;
};
