/*
 * Builds the grid's helper controls and timers, sizes the widget to its cells and runs the context
 * menu. InitializeGrid records the edit flags as the grid starts out, and RestoreInitialEditMode
 * puts them back. The menu is derived from those flags: once it exists, the flag setters
 * overridden here store the value in the model and then rebuild it. A chosen item travels as its
 * object name to GridPopupMenuAction, which calls the matching grid command.
 */
#include "grid/FloatGrid.h"

#include "grid/FloatGridEditors.h"
#include "grid/FloatGridPopup.h"
#include "grid/GridFormatCodes.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTimer>

TFloatGrid::TFloatGrid(QWidget* parent) : TStringGridEx(parent), TFloatGridModel(Store())
{
    SetOptions(Options() | goColSizing);
    fInplaceEdit = new TFloatEditInplaceEdit(this);
    fGridPopup = new TFloatGridPopup(this);
    fDateTimeEdit = new TDateTimeInplaceEdit(this);
    fDateTimePicker = new TGridDateTimePicker(this);
    fGridButton = new TGridButton(viewport());
    QObject::connect(fGridButton, &QToolButton::clicked, this, [this] { GridButtonClick(); });
    // Both timers fire once per start and end in HintTimerTick, which gets the timer itself as
    // sender and can so tell the 1-second one from the 5-second one.
    fHintTimer = new QTimer(this);
    fHintTimer->setSingleShot(true);
    fHintTimer->setInterval(1000);
    fHintCancelTimer = new QTimer(this);
    fHintCancelTimer->setSingleShot(true);
    fHintCancelTimer->setInterval(5000);
    QObject::connect(fHintTimer, &QTimer::timeout, this, [this] { HintTimerTick(fHintTimer); });
    QObject::connect(fHintCancelTimer, &QTimer::timeout, this,
                     [this] { HintTimerTick(fHintCancelTimer); });
    UpdateDrawingStyle();
}

TFloatGrid::~TFloatGrid()
{
    // The editors report into the grid while they close; they go first.
    delete fGridPopup;
    fGridPopup = nullptr;
    // The QPointer reads as null if the label is already gone, and deleting null does nothing.
    delete fHintWindow.data();
}

void TFloatGrid::SetShowCellCoordsInDesign(bool value)
{
    fShowCellCoordsInDesign = value;
    viewport()->update();
}

void TFloatGrid::RestoreInitialEditMode()
{
    // MayEdit goes first because the next three setters rebuild an existing menu, which reads it.
    SetMayEdit(fInitialMayEdit);
    SetCellsEnabled(fInitialCellsEnabled);
    SetMayAddDelRows(fInitialMayAddDelRows);
    SetMayAddDelCols(fInitialMayAddDelCols);
    SetReadOnlyColor(fInitialReadOnlyColor);
}

void TFloatGrid::SetBoundsToCells(bool setBoundsWidth, bool setBoundsHeight)
{
    if (LockCount > 0 || (!setBoundsWidth && !setBoundsHeight))
        return;
    const int border = 2 * frameWidth() + 1;
    int64_t h = border;
    // Each row takes its height plus one pixel, so 24 adds 25, and a height of -1 adds nothing.
    // The 64-bit sum keeps many tall rows from overflowing.
    for (int r = 0; r < GridCells().RowCount(); ++r)
        h += std::clamp(RowHeights(r), -1, 32767) + 1;
    int64_t w = border;
    for (int c = 0; c < ColCount(); ++c)
        w += std::clamp(ColWidths(c), -1, 32767) + 1;
    // QWIDGETSIZE_MAX is Qt's default maximum, meaning no limit was set; 0 stands for that below.
    const int maxH = maximumHeight() >= QWIDGETSIZE_MAX ? 0 : maximumHeight();
    const int maxW = maximumWidth() >= QWIDGETSIZE_MAX ? 0 : maximumWidth();
    // A cut height leaves rows to scroll to, so the width gains 20 pixels. With a maximum height
    // of 200, cells of 150 by 300 become 170 by 200, and the width test below already sees the
    // 170.
    if (maxH != 0 && h > maxH) {
        h = maxH;
        if (setBoundsWidth)
            w += 20;
    }
    if (maxW != 0 && w > maxW) {
        if (setBoundsHeight)
            h += 20;
        w = maxW;
    }
    // Limited before the cast, so the 64-bit sum always fits an int; a side not asked for keeps
    // its present size.
    const int newW =
        setBoundsWidth ? static_cast<int>(std::min<int64_t>(w, QWIDGETSIZE_MAX)) : width();
    const int newH =
        setBoundsHeight ? static_cast<int>(std::min<int64_t>(h, QWIDGETSIZE_MAX)) : height();
    resize(newW, newH);
}

void TFloatGrid::RowMoved(int from, int to)
{
    TFloatGridModel::RowMoved(from, to);
}

void TFloatGrid::ColWidthsChanged()
{
    UpdateSize();
}

void TFloatGrid::RowHeightsChanged()
{
    UpdateSize();
}

void TFloatGrid::TopLeftChanged()
{
    TStringGridEx::TopLeftChanged();
    // After scrolling, another cell may lie where the button stands.
    fGridButton->hide();
}

void TFloatGrid::SetAlignmentFixedRow(Qt::Alignment a)
{
    fAlignmentFixedRow = a;
    viewport()->update();
}

void TFloatGrid::SetAlignmentFixedCol(Qt::Alignment a)
{
    fAlignmentFixedCol = a;
    viewport()->update();
}

void TFloatGrid::InitializeGrid()
{
    // A repeated call must not replace the remembered flags with ones changed since.
    if (Initialized())
        return;
    TFloatGridModel::InitializeGrid();
    SetOptions(Options() & ~goEditing);
    // Taken after the model's own initialisation, so whatever that sets counts as the initial
    // state.
    fInitialMayEdit = MayEdit();
    fInitialCellsEnabled = CellsEnabled();
    fInitialMayAddDelRows = MayAddDelRows();
    fInitialMayAddDelCols = MayAddDelCols();
    fInitialReadOnlyColor = ReadOnlyColor();
    BuildGridPopupMenu();
}

void TFloatGrid::SetCellsEnabled(bool value)
{
    // The model must hold the new value before the rebuild, which reads it back through
    // CellsEnabled.
    TFloatGridModel::SetCellsEnabled(value);
    if (fPopupMenu)
        BuildGridPopupMenu();
    viewport()->update();
}

void TFloatGrid::SetMayAddDelRows(bool value)
{
    TFloatGridModel::SetMayAddDelRows(value);
    if (fPopupMenu)
        BuildGridPopupMenu();
}

void TFloatGrid::SetMayAddDelCols(bool value)
{
    TFloatGridModel::SetMayAddDelCols(value);
    if (fPopupMenu)
        BuildGridPopupMenu();
}

void TFloatGrid::SetMayImportData(bool value)
{
    fMayImportData = value;
    if (fPopupMenu)
        BuildGridPopupMenu();
}

void TFloatGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    TFloatGridModel::SizeChanged(oldColCount, oldRowCount);
}

void TFloatGrid::BuildGridPopupMenu()
{
    if (!fPopupMenu)
        fPopupMenu = new QMenu(this);
    // The same QMenu is refilled; clear deletes the actions it owns, and their connections go with
    // them.
    fPopupMenu->clear();
    auto add = [this](const char* name, const char* caption) {
        QAction* action = fPopupMenu->addAction(QString::fromUtf8(caption));
        // The object name is the key GridPopupMenuAction compares, case included, so a name
        // changed here must change there too. The caption is free to change.
        action->setObjectName(QString::fromUtf8(name));
        const QString key = action->objectName();
        QObject::connect(action, &QAction::triggered, fPopupMenu,
                         [this, key] { GridPopupMenuAction(key); });
    };
    if (MayEdit() && fMayImportData)
        add("import", "Import Data");
    add("export", "Export Data");
    fPopupMenu->addSeparator();
    add("copytoclipboard", "Copy");
    add("copyalltoclipboard", "Copy All");
    add("copytoclipboardaspicture", "Copy to Clipboard as picture");
    if (MayEdit()) {
        add("cuttoclipboard", "Cut");
        add("PasteFromClipboard", "Paste");
    }
    const bool editable = MayEdit() && CellsEnabled() && isEnabled();
    if (editable && MayAddDelRows()) {
        fPopupMenu->addSeparator();
        add("addrow", "Add Row");
        add("addmultiplerow", "Set number of rows");
        add("deleterow", "Delete Row");
    }
    if (editable && MayAddDelCols()) {
        fPopupMenu->addSeparator();
        add("addcol", "Add Column");
        add("deletecol", "Delete last Column");
    }
}

bool TFloatGrid::PromptRowCount(int proposed, int maximum, int& answer)
{
    bool ok = false;
    const int value =
        QInputDialog::getInt(this, QStringLiteral("Set Rows"), QStringLiteral("How many rows:"),
                             proposed, 0, maximum, 1, &ok);
    // On cancel the caller's answer stays untouched.
    if (ok)
        answer = value;
    return ok;
}

void TFloatGrid::GridPopupMenuAction(const QString& name)
{
    if (name == QLatin1String("import")) {
        // Checked again because this method is public and can be called by name without the menu
        // offering the item.
        if (fMayImportData)
            ImportData();
    } else if (name == QLatin1String("export")) {
        ExportData();
    } else if (name == QLatin1String("cuttoclipboard")) {
        // The copy must precede the clearing, which empties the cells; without MayEdit a cut is
        // only a copy.
        CopyToClipboard(false);
        if (MayEdit())
            ClearChangeableSelection();
    } else if (name == QLatin1String("PasteFromClipboard")) {
        PasteFromClipboard();
    } else if (name == QLatin1String("copytoclipboard")) {
        CopyToClipboard(false);
    } else if (name == QLatin1String("copyalltoclipboard")) {
        CopyAlltoClipboard(true);
    } else if (name == QLatin1String("copytoclipboardaspicture")) {
        CopyToClipboardAsPicture();
    } else if (name == QLatin1String("addrow")) {
        AddRowAtEnd();
        ScrollToCell();
    } else if (name == QLatin1String("addmultiplerow")) {
        // Fixed rows are not counted: 11 rows with 1 fixed propose 10. An unchanged answer leaves
        // the grid alone.
        const int current = RowCount() - FixedRows();
        int answer = current;
        if (PromptRowCount(current, MaxDataRows(), answer) && answer != current) {
            SetDataRowCount(answer);
            ScrollToCell();
        }
    } else if (name == QLatin1String("deleterow")) {
        DeleteCurrentRow();
    } else if (name == QLatin1String("addcol")) {
        AddColAtEnd();
        ScrollToCell();
    } else if (name == QLatin1String("deletecol")) {
        DeleteLastCol();
    }
}

void TFloatGrid::ScrollToCell()
{
    FocusCell(Col(), Row(), false);
}

void TFloatGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // Covers a right click before InitializeGrid has built the menu.
    if (!fPopupMenu)
        BuildGridPopupMenu();
    const TGridCoord cell = MouseToCell(viewport()->mapFrom(this, event->pos()));
    // A click inside the selection keeps it, so that Copy or Cut can act on all of it; a click on
    // a data cell outside moves the focus there first. Fixed cells never take the focus.
    if (cell.X >= FixedCols() && cell.Y >= FixedRows() && !Selection().Contains(cell.X, cell.Y))
        FocusCell(cell.X, cell.Y, false);
    // popup returns at once, unlike exec; the chosen command runs later through the triggered
    // connection.
    fPopupMenu->popup(event->globalPos());
}
