#include "grid/FloatGrid.h"

#include "grid/GridFormatCodes.h"

#include <QContextMenuEvent>
#include <QInputDialog>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>

TFloatGrid::TFloatGrid(QWidget* parent) : TStringGridEx(parent), TFloatGridModel(Store())
{
    SetOptions(Options() | goColSizing);
}

TFloatGrid::~TFloatGrid() = default;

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
    if (Initialized())
        return;
    TFloatGridModel::InitializeGrid();
    SetOptions(Options() & ~goEditing);
    BuildGridPopupMenu();
}

void TFloatGrid::SetCellsEnabled(bool value)
{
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

void TFloatGrid::SizeChanged(int oldColCount, int oldRowCount)
{
    TFloatGridModel::SizeChanged(oldColCount, oldRowCount);
}

void TFloatGrid::BuildGridPopupMenu()
{
    if (!fPopupMenu)
        fPopupMenu = new QMenu(this);
    fPopupMenu->clear();
    auto add = [this](const char* name, const char* caption) {
        QAction* action = fPopupMenu->addAction(QString::fromUtf8(caption));
        action->setObjectName(QString::fromUtf8(name));
        const QString key = action->objectName();
        QObject::connect(action, &QAction::triggered, fPopupMenu,
                         [this, key] { GridPopupMenuAction(key); });
    };
    if (MayEdit())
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
    if (ok)
        answer = value;
    return ok;
}

void TFloatGrid::GridPopupMenuAction(const QString& name)
{
    if (name == QLatin1String("import")) {
        ImportData();
    } else if (name == QLatin1String("export")) {
        ExportData();
    } else if (name == QLatin1String("cuttoclipboard")) {
        CopyToClipboard(false);
        if (MayEdit())
            ClearSelection(false);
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

// Exchange comes with the clipboard and file support; until then the menu items do nothing.
void TFloatGrid::ImportData()
{
}
void TFloatGrid::ExportData()
{
}
void TFloatGrid::CopyToClipboard(bool /*asDisplay*/)
{
}
void TFloatGrid::CopyAlltoClipboard(bool /*asDisplay*/)
{
}
void TFloatGrid::CopyToClipboardAsPicture()
{
}
void TFloatGrid::PasteFromClipboard()
{
}

void TFloatGrid::contextMenuEvent(QContextMenuEvent* event)
{
    if (!fPopupMenu)
        BuildGridPopupMenu();
    const TGridCoord cell = MouseToCell(viewport()->mapFrom(this, event->pos()));
    if (cell.X >= FixedCols() && cell.Y >= FixedRows() && !Selection().Contains(cell.X, cell.Y))
        FocusCell(cell.X, cell.Y, false);
    fPopupMenu->popup(event->globalPos());
}

void TFloatGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                          TGridDrawState state)
{
    const QPalette& pal = palette();
    QFont font = painter.font();
    font.setBold(RowBold(row) || (MakeChangedBold() && RowUpdate(row)));
    painter.setFont(font);
    if (state & gdFixed) {
        const Qt::Alignment alignment = row < FixedRows() ? fAlignmentFixedRow : fAlignmentFixedCol;
        DrawFixedCell(painter, rect, Cells(col, row), alignment, false);
        return;
    }
    const QString code = StripAccessPrefix(GetFormat(col, row)).toString();
    const QString lower = code.toLower();
    if (lower == QLatin1String("f") || lower.startsWith(QLatin1Char('s')) ||
        lower == QLatin1String("h") || code.startsWith(QLatin1Char('"'))) {
        const QString text = lower == QLatin1String("f") ? Cells(FormatType() == ftColumn ? 0 : col,
                                                                 FormatType() == ftColumn ? row : 0)
                                                         : FormatCellText(col, row, true);
        DrawFixedCell(painter, rect, text, Qt::AlignLeft, false);
        return;
    }
    const bool selected = (state & gdSelected) != 0;
    const bool enabled = GetCellEnabled(col, row) && !lower.startsWith(QLatin1Char('d'));
    QColor background = GridColorToQColor(Color(), pal);
    QColor text = pal.color(QPalette::Text);
    if (selected) {
        background = hasFocus() ? pal.color(QPalette::Highlight)
                                : pal.color(QPalette::Inactive, QPalette::Highlight);
        text = hasFocus() ? pal.color(QPalette::HighlightedText)
                          : pal.color(QPalette::Inactive, QPalette::HighlightedText);
    } else if (!enabled) {
        text = pal.color(QPalette::Disabled, QPalette::Text);
    } else if (IsDollarTextFormat(code)) {
        text = GridColorToQColor(StringColor(), pal);
    }
    painter.fillRect(rect, background);
    painter.setPen(text);

    if (lower == QLatin1String("b")) {
        QStyleOptionButton box;
        box.initFrom(this);
        const int size = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        box.rect = QRect(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
        box.state = (GetCell(col, row) != 0 ? QStyle::State_On : QStyle::State_Off) |
                    (enabled ? QStyle::State_Enabled : QStyle::State_None);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
        return;
    }
    QString shown = FormatCellText(col, row, true);
    if (code == QLatin1String("*"))
        shown = QString(std::min<qsizetype>(shown.size(), 12), QLatin1Char('*'));
    const bool right = !IsTextFormat(code) && IsNumericFormat(code);
    DrawCellText(painter, rect, shown, right ? Qt::AlignRight : Qt::AlignLeft,
                 code == QLatin1String("$\\") ? Qt::ElideMiddle : Qt::ElideRight);
}
