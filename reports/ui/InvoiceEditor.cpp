/*
 * Builds and runs the page on which one invoice is shown and edited: its head fields, the grid of
 * activity copies, the grid of billed lines, the totals and an optional print preview laid over it
 * all. The page keeps the id of the invoice rather than a pointer, and methods look it up again
 * before they use it, because a dialog's event loop may have removed it. ShowInvoice carries the
 * model to the controls, while handlers such as EntryChanged carry edits back, redraw what depends
 * on them and emit Changed. The fUpdating flag separates the two directions: while it is set, the
 * handlers ignore what the code itself writes into the controls. Only a draft is recomputed and
 * open to edits; another status is shown as recorded. Initialize has to set formats and fill the
 * lists before an invoice is shown.
 */
#include "reports/ui/InvoiceEditor.h"
#include "reports/ui/InvoiceMenuFrame.h"
#include "reports/ui/PageParts.h"

#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "controls/TypedDateEdit.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "core/services/MervoDPI.h"
#include "grid/FloatGrid.h"
#include "grid/GridDateTexts.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"
#include "platform/Fonts.h"
#include "platform/FormatFloat.h"
#include "platform/FormatSettings.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceTemplateData.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

constexpr TColor EditorBarColor = 4013389;
constexpr TColor StatusNoteColor = 3487029;
// The fill of cells that take nothing until the line has a task: the light grey of a face.
constexpr TColor NoTaskCellColor = 0xF0F0F0;

// Three notes serve five status rows: paint takes the note at min(row, 2), so rows 0 and 1 have
// their own and rows 2, 3 and 4 share the last one. A status inserted before the third would shift
// these pairings.
const char* const StatusNotes[] = {
    "- Editable\n- Active Link to activities\n- No change warning",
    "- Non-editable\n- Active Link to activities\n- Display change warning",
    "- Read only\n- Embedded activities\n- No link to activities",
};

// The size is set in pixels, not points, so that it follows ScaleToDPI like the margins and fixed
// heights around it. The status delegate relies on this too, since it derives its small font from
// the pixel size.
QFont TextFont(int pixels = 12)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(pixels));
    return font;
}

QDate ToQDate(double serial)
{
    // The whole part of a serial is the day and the fraction the time of day: 45000.75 gives the
    // day of 45000. Two serials within one day therefore compare equal, which the date handler
    // uses to tell a picked day from a mere redisplay.
    return SerialToDate(std::floor(serial));
}

// The status list: each status with the three lines that say what it allows.
class TStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The height is fixed rather than measured: a band of 25 for the status name and the rest
        // of the 88 for three lines of notes. A fourth note line or a larger note font needs a
        // larger number here.
        size.setHeight(ScaleToDPI(88));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The row is painted entirely here, without the base class, so the selection background
        // and text colours have to be chosen by hand. The painter is shared with the other rows,
        // hence the save and restore around the changes of font and pen.
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, selected ? pal.highlight() : pal.base());
        const QColor text = selected ? pal.highlightedText().color() : pal.text().color();
        const int pad = ScaleToDPI(6);
        QRect band = option.rect.adjusted(pad, 0, -pad, 0);
        band.setHeight(ScaleToDPI(25));
        painter->setFont(option.font);
        painter->setPen(text);
        painter->drawText(
            band, Qt::AlignLeft | Qt::AlignVCenter,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, band.width()));
        QFont small = FaceFont(QStringLiteral("Calibri"));
        // A font set in points reports a pixel size of -1, so the scaled 10 stands in for it.
        // Otherwise the notes take eight tenths in whole numbers: 12 pixels give 96 / 10 = 9. The
        // floor of 1 is there because Qt refuses a pixel size of zero.
        small.setPixelSize(std::max(
            1, option.font.pixelSize() > 0 ? option.font.pixelSize() * 8 / 10 : ScaleToDPI(10)));
        painter->setFont(small);
        painter->setPen(selected ? text : ToQColor(StatusNoteColor));
        const int row = std::clamp(index.row(), 0, 4);
        const QRect notes = option.rect.adjusted(pad + ScaleToDPI(4), band.height(), -pad, 0);
        painter->drawText(notes, Qt::AlignLeft | Qt::AlignTop,
                          QString::fromLatin1(StatusNotes[std::min(row, 2)]));
        painter->restore();
    }
};

// Columns of the entries grid, as its value names say.
enum TEntryCol : int
{
    // The order is shared by position with the headers, value names, formats and EntryWidths, so a
    // new column has to be added to each of them at the same place. EntryCellFormat and
    // LineWithoutTaskCell also compare with >= ecAmount and count on the figures standing to the
    // right of the description.
    ecShow,
    ecTask,
    ecDescription,
    ecAmount,
    ecUnit,
    ecPrice,
    ecVAT,
    ecTotal
};

// Columns of the activities grid.
enum TCopyCol : int
{
    // These positions index the headers, formats and CopyWidths of the activities grid in the same
    // way. The Hours column carries the value name Amount.
    acDate,
    acDescription,
    acTask,
    acHours,
    acPrice,
    acVAT,
    acTotal
};

// A grid shows at most this many rows; more scroll inside it, so a draft of thousands of
// activities paints only what shows.
constexpr int MaxShownRows = 15;

// Stands first in the task list of the grid. It is a text for the user only: EntryChanged turns it
// back into an empty task, so it is not stored on a line.
const QString NoTask = QStringLiteral("(none)");

// Sets a flag for a scope and puts its value back, also when a handler throws.
class TFlagScope
{
public:
    // The earlier value is kept, not assumed to be false, so scopes can nest: an inner scope that
    // ends inside an outer one leaves the flag set until the outer one ends too.
    explicit TFlagScope(bool& flag) : fFlag(flag), fWas(flag) { fFlag = true; }
    ~TFlagScope() { fFlag = fWas; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& fFlag;
    bool fWas;
};
// The client box's entry that makes a new client; no client number looks like it.
const QString NewClientTag = QStringLiteral("\x01new");
// Both characters are icon glyphs and show as chevrons only in the FontAwesome face, which the
// collapse button is given for that reason.
const QChar ChevronRight(0xF054);
const QChar ChevronDown(0xF078);

// "number - name (contact) address, city": a part that is empty is left out with the separator
// that leads it, so that a client known by number and name alone reads "000001 - Name", not
// "000001 - Name () ,". A client with nothing to show is named as the client lists name it.
QString ClientText(const THourvaneClient& c)
{
    QString text;
    const auto add = [&text](const QString& part, const char* lead, const char* open = "",
                             const char* close = "") {
        // The lead is written only when something stands before it, so the first part present
        // never starts with a separator. A client with just a name and a city reads "Name, City",
        // and one with a contact alone reads "(Contact)".
        const QString value = part.trimmed();
        if (value.isEmpty())
            return;
        if (!text.isEmpty())
            text += QLatin1String(lead);
        text += QLatin1String(open) + value + QLatin1String(close);
    };
    add(c.Number(), "");
    add(c.Name(), " - ");
    add(c.Contact(), " ", "(", ")");
    add(c.Address(), " ");
    add(c.City(), ", ");
    return text.isEmpty() ? c.DisplayText(cdmNumberName) : text;
}

void SetupGrid(TFloatGrid& grid, const char* name, const QStringList& headers,
               const QStringList& names)
{
    grid.setObjectName(QString::fromLatin1(name));
    grid.SetColCount(static_cast<int>(headers.size()));
    // Row 0 is the header and the model's entry i is shown in row i + 1; the callbacks and delete
    // methods of the editor convert between the two with that offset of one. Value names, headers
    // and formats are matched to the columns by position.
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    grid.SetFixedCols(0);
    grid.SetValueNames(names);
    grid.SetFormatType(ftColumn);
    grid.SetColumnHeaders(headers);
    grid.InitializeGrid();
    grid.SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
                    goTabs);
    grid.SetScrollBars(ssNone);
    // The cells mirror the invoice: an import would empty them without telling it.
    grid.SetMayImportData(false);
    grid.SetMayAddDelRows(false);
    grid.SetDefaultRowHeight(ScaleToDPI(22));
    grid.SetFixedHeight(ScaleToDPI(22));
    // Read-only and disabled cells stay readable, a shade lighter than the rest.
    grid.SetReadOnlyColor(0x5A5A5A);
    // The vertical policy is fixed because FitGrid decides the height from the row count. The
    // surrounding layout hands out only the width.
    grid.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The grid as tall as its rows up to MaxShownRows, the description column taking what the
// others leave of the width. Where the width is short (a large scale, a narrow window) the task
// and then the description give way, so the money columns are always seen whole; only where
// even that is not enough does the grid scroll sideways.
void FitGrid(TFloatGrid& grid, int descriptionCol, int taskCol, const std::vector<int>& widths)
{
    const int line = grid.GridLineWidth();
    const int rows = grid.RowCount() - 1;
    // The lower bound of 1 keeps space for one row in an empty grid, so it does not shrink to its
    // bare header.
    const int shown = std::clamp(rows, 1, MaxShownRows);
    const bool scrollsDown = rows > MaxShownRows;
    const int bar = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int others = 0;
    for (int c = 0; c < grid.ColCount(); ++c)
        if (c != descriptionCol && c != taskCol)
            others += ScaleToDPI(widths[static_cast<size_t>(c)]) + line;
    // What is left for the task and description columns together, after the frame, a vertical bar
    // if one will show, the fixed columns and the grid lines. It can be small or negative in a
    // narrow window, which the limits below absorb.
    const int room =
        grid.width() - 2 * grid.frameWidth() - (scrollsDown ? bar : 0) - others - 2 * line;
    const int taskWanted = ScaleToDPI(widths[static_cast<size_t>(taskCol)]);
    const int descriptionWanted = ScaleToDPI(120);
    const int narrowest = ScaleToDPI(48);
    int task = taskWanted;
    int description = room - task;
    // Traced with the entry widths at scale 1, a line and a frame of 1 pixel: the other columns
    // take 430. A grid 800 wide leaves 366, so task 110 and description 256. At 600 there are 166
    // left: task drops to 48 and description gets 118. At 500 only 66 are left: both stop at 48,
    // and their 96 make the grid scroll sideways.
    if (description < descriptionWanted) {
        task = std::max(narrowest, room - descriptionWanted);
        description = std::max(narrowest, room - task);
    }
    const bool scrollsAcross = task + description > room;
    grid.SetScrollBars(scrollsDown ? (scrollsAcross ? ssBoth : ssVertical)
                                   : (scrollsAcross ? ssHorizontal : ssNone));
    int height = 2 * grid.frameWidth() + grid.RowHeights(0) + line;
    height += shown * (grid.DefaultRowHeight() + line);
    // The horizontal bar takes its height from inside the grid, so without this the last shown row
    // would lie under it.
    if (scrollsAcross)
        height += bar;
    // A new height raises a Resize event, and the editor's event filter answers it by running this
    // fit again. The result depends on the width and the row count, not on the old height, so the
    // repeat arrives at the same values once the width is steady.
    grid.setFixedHeight(height);
    for (int c = 0; c < grid.ColCount(); ++c) {
        const int width = c == descriptionCol ? description
                          : c == taskCol      ? task
                                              : ScaleToDPI(widths[static_cast<size_t>(c)]);
        if (grid.ColWidths(c) != width)
            grid.SetColWidths(c, width);
    }
    // Once everything fits there is no bar to scroll back with, so a grid left scrolled from a
    // narrower state would keep its first columns out of sight.
    if (grid.LeftCol() != 0 && !scrollsAcross)
        grid.SetLeftCol(0);
}

// A number as a cell holds it. The grids are written whole, as the invoice stands: straight into
// the cells, never as the user's input, which would mark every cell changed.
QString CellNumber(double value)
{
    return FloatToGeneralText(value, 15);
}

// Unscaled widths by column position; FitGrid applies the DPI scale. The 0 stands at the
// description column, whose width is worked out from the room left. Each list needs one number per
// column, because FitGrid indexes it by column without a check.
const std::vector<int> EntryWidths = {44, 110, 0, 70, 60, 90, 60, 100};
const std::vector<int> CopyWidths = {84, 0, 110, 64, 90, 60, 100};

} // namespace

// Widgets are created and filled first, then the signals are connected, so that adding the first
// entry to a combo box is not taken for a user's choice. Initialize and the empty ShowInvoice come
// last because they write to widgets that have to exist by then.
THVANInvoiceEditor::THVANInvoiceEditor(THourvane& root, TInvoiceEditorServices services,
                                       QWidget* parent)
    : QWidget(parent), fRoot(root), fServices(std::move(services))
{
    setObjectName(QStringLiteral("pnlInvoiceMain"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    sbEditor = new QScrollArea;
    sbEditor->setObjectName(QStringLiteral("sbEditor"));
    sbEditor->setWidgetResizable(true);
    sbEditor->setFrameShape(QFrame::NoFrame);
    // The content is always as wide as the view. A window that is too narrow is dealt with inside
    // the grids, where FitGrid narrows columns or turns on the grid's own bar.
    sbEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* cv = new QVBoxLayout(content);
    cv->setContentsMargins(ScaleToDPI(16), ScaleToDPI(10), ScaleToDPI(16), ScaleToDPI(10));
    lblNoInvoice = new QLabel(QStringLiteral("No invoice selected"));
    lblNoInvoice->setObjectName(QStringLiteral("lblNoInvoice"));
    lblNoInvoice->setFont(LightFont(20));
    lblNoInvoice->setAlignment(Qt::AlignCenter);
    lblNoInvoice->setEnabled(false);
    cv->addWidget(lblNoInvoice, 1);

    pnlEditor = new QWidget;
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    auto* ev = new QVBoxLayout(pnlEditor);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(ScaleToDPI(6));
    const auto caption = [](const QString& text, int pixels = 18) {
        auto* label = new QLabel(text);
        label->setFont(LightFont(pixels));
        return label;
    };

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(ScaleToDPI(12));
    top->setVerticalSpacing(ScaleToDPI(4));
    top->addWidget(caption(QStringLiteral("Invoice"), 24), 0, 0, 1, 2);
    edNumber = new QLineEdit;
    edNumber->setObjectName(QStringLiteral("edNumber"));
    edNumber->setToolTip(QStringLiteral("Number"));
    edNumber->setFont(TextFont(14));
    edDescription = new QLineEdit;
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edDescription->setToolTip(QStringLiteral("Description"));
    edDescription->setPlaceholderText(QStringLiteral("Description"));
    edDescription->setFont(TextFont(14));
    // A typed day the month does not have is refused with words, never made another.
    dtDate = new TTypedDateEdit(QStringLiteral("invoice date"));
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    dtDate->setFont(TextFont(14));
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(edNumber, 1);
    numberRow->addWidget(edDescription, 3);
    btnProjectMenu = new QToolButton;
    btnProjectMenu->setObjectName(QStringLiteral("btnInvoiceOptions"));
    btnProjectMenu->setAutoRaise(true);
    QFont cog = FaceFont(QStringLiteral("FontAwesome"));
    cog.setPixelSize(ScaleToDPI(16));
    btnProjectMenu->setFont(cog);
    btnProjectMenu->setText(QChar(0xF013));
    btnProjectMenu->setToolTip(QStringLiteral("Invoice options"));
    btnProjectMenu->setCursor(Qt::PointingHandCursor);
    numberRow->addWidget(btnProjectMenu);
    top->addLayout(numberRow, 1, 0);
    top->addWidget(dtDate, 1, 1);

    top->addWidget(caption(QStringLiteral("Client")), 2, 0);
    top->addWidget(caption(QStringLiteral("Invoice status")), 2, 1);
    cbClient = new QComboBox;
    cbClient->setObjectName(QStringLiteral("cbInvoiceClient"));
    cbClient->setFont(TextFont());
    // The box is sized for about 20 characters instead of its longest entry, so one client with a
    // long address does not force the whole page wider.
    cbClient->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbClient->setMinimumContentsLength(20);
    cbStatus = new QComboBox;
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->setFont(TextFont());
    // A view does not take ownership of its delegate in Qt, so the combo box is made its parent
    // and destroys it.
    cbStatus->setItemDelegate(new TStatusDelegate(cbStatus));
    // The row number is the status: ShowInvoice selects a row by the status value and the change
    // handler turns the row back with InvoiceStatusFromOrdinal. The names therefore have to stand
    // in the order of the enumeration, without extra rows between them.
    for (const char* name : InvoiceStatusNames)
        cbStatus->addItem(QString::fromLatin1(name));
    cbStatus->setMinimumWidth(ScaleToDPI(200));
    top->addWidget(cbClient, 3, 0);
    top->addWidget(cbStatus, 3, 1);

    top->addWidget(caption(QStringLiteral("Info")), 4, 0);
    top->addWidget(caption(QStringLiteral("Invoice type")), 4, 1);
    mmExtra = new QPlainTextEdit;
    mmExtra->setObjectName(QStringLiteral("mmExtra"));
    mmExtra->setFont(TextFont());
    mmExtra->setFixedHeight(ScaleToDPI(60));
    cbInvoiceKind = new QComboBox;
    cbInvoiceKind->setObjectName(QStringLiteral("cbInvoiceKind"));
    cbInvoiceKind->setFont(TextFont());
    // As with the status box, the position of an entry is the ordinal of the invoice kind. Sorting
    // or inserting entries would assign a different kind to what the user picks.
    cbInvoiceKind->addItems({QStringLiteral("Activities"), QStringLiteral("Budget"),
                             QStringLiteral("Overspend"), QStringLiteral("No activities")});
    top->addWidget(mmExtra, 5, 0);
    auto* kindColumn = new QVBoxLayout;
    kindColumn->addWidget(cbInvoiceKind);
    lbPDFFileName = new QLabel;
    lbPDFFileName->setObjectName(QStringLiteral("lbPDFFileName"));
    lbPDFFileName->setFont(TextFont());
    lbPDFFileName->setCursor(Qt::PointingHandCursor);
    lbPDFFileName->setWordWrap(true);
    QPalette link = lbPDFFileName->palette();
    link.setColor(QPalette::WindowText, link.color(QPalette::Link));
    lbPDFFileName->setPalette(link);
    // A QLabel has no clicked signal, so the editor watches its events and opens the PDF on the
    // release of the mouse button. The heading of the activities is made clickable in the same
    // way.
    lbPDFFileName->installEventFilter(this);
    kindColumn->addWidget(lbPDFFileName);
    kindColumn->addStretch(1);
    top->addLayout(kindColumn, 5, 1);
    top->setColumnStretch(0, 1);
    ev->addLayout(top);

    // Both label helpers also append to fTotalLabels. UpdateEditState goes through that list to
    // grey the totals of an invoice that is no draft, so a total label created without them would
    // keep its colour.
    const auto value = [this](const QString& name) {
        auto* label = new QLabel;
        label->setObjectName(name);
        label->setFont(TextFont());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(ScaleToDPI(90));
        fTotalLabels << label;
        return label;
    };
    const auto totalCaption = [this](const QString& text) {
        auto* label = new QLabel(text);
        label->setFont(TextFont());
        fTotalLabels << label;
        return label;
    };
    const auto button = [](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QString::fromLatin1(name));
        b->setFont(TextFont());
        return b;
    };

    ev->addSpacing(ScaleToDPI(8));
    auto* dataHeader = new QHBoxLayout;
    dataHeader->setSpacing(ScaleToDPI(2));
    btnCollapseActivities = new QToolButton;
    btnCollapseActivities->setObjectName(QStringLiteral("btnCollapseActivities"));
    btnCollapseActivities->setAutoRaise(true);
    QFont glyphs = FaceFont(QStringLiteral("FontAwesome"));
    glyphs.setPixelSize(ScaleToDPI(12));
    btnCollapseActivities->setFont(glyphs);
    btnCollapseActivities->setText(ChevronDown);
    btnCollapseActivities->setToolTip(QStringLiteral("Show or hide the activities"));
    Label4 = caption(QStringLiteral("Hourvane data"));
    // Named for this page: the project page and a dialog carry the frame's given name.
    Label4->setObjectName(QStringLiteral("lblInvoiceActivities"));
    Label4->setCursor(Qt::PointingHandCursor);
    Label4->installEventFilter(this);
    dataHeader->addWidget(btnCollapseActivities);
    dataHeader->addWidget(Label4, 1);
    ev->addLayout(dataHeader);

    pnlActivities = new QWidget;
    pnlActivities->setObjectName(QStringLiteral("pnlActivities"));
    auto* av = new QVBoxLayout(pnlActivities);
    av->setContentsMargins(0, 0, 0, 0);
    av->setSpacing(ScaleToDPI(4));
    fgActivities = new TFloatGrid;
    SetupGrid(*fgActivities, "fgActivities",
              {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Task"),
               QStringLiteral("Hours"), QStringLiteral("Price"), QStringLiteral("VAT"),
               QStringLiteral("Total")},
              {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Task"),
               QStringLiteral("Amount"), QStringLiteral("Price"), QStringLiteral("VAT"),
               QStringLiteral("Total")});
    fgActivities->SetMayEdit(false);
    fgActivities->installEventFilter(this);
    fgActivities->OnGetCellFont = [this](TFloatGrid*, int col, int row, QFont& font) {
        // For the header row this subtraction wraps to a huge index; the row >= 1 test and the
        // size test together keep it from being used. The other cell callbacks follow the same
        // pattern.
        const size_t i = static_cast<size_t>(row - 1);
        if (row >= 1 && i < fCopyMarks.size() &&
            ((col == acPrice && (fCopyMarks[i] & PriceMark)) ||
             (col == acVAT && (fCopyMarks[i] & VATMark))))
            font.setBold(true);
        if (row >= 1 && i < fCopyMarks.size() && col == acTotal && (fCopyMarks[i] & ShareMark))
            font.setItalic(true);
    };
    fgActivities->OnGridCellHint = [this](TFloatGrid*, int col, int row, QString& hint) {
        const size_t i = static_cast<size_t>(row - 1);
        if (row >= 1 && i < fCopyNotes.size() && col == acTotal && !fCopyNotes[i].isEmpty())
            hint = fCopyNotes[i];
    };
    av->addWidget(fgActivities);
    auto* copyBar = new QHBoxLayout;
    btnAddActivities = button("btnAddActivities", "Add activities");
    btnDeleteActivities = button("btnDeleteInvoiceActivities", "Delete activities");
    copyBar->addWidget(btnAddActivities);
    copyBar->addWidget(btnDeleteActivities);
    copyBar->addStretch(1);
    copyBar->addWidget(totalCaption(QStringLiteral("Total hours")));
    lblTotalHours = value(QStringLiteral("lblTotalHours"));
    copyBar->addWidget(lblTotalHours);
    copyBar->addSpacing(ScaleToDPI(20));
    copyBar->addWidget(totalCaption(QStringLiteral("Total:")));
    lblActivitiesTotal = value(QStringLiteral("lblActivitiesTotal"));
    copyBar->addWidget(lblActivitiesTotal);
    av->addLayout(copyBar);
    ev->addWidget(pnlActivities);

    ev->addSpacing(ScaleToDPI(12));
    ev->addWidget(caption(QStringLiteral("Invoice entries")));
    fgInvoiceItems = new TFloatGrid;
    SetupGrid(*fgInvoiceItems, "fgInvoiceItems",
              {QStringLiteral("Show"), QStringLiteral("Task"), QStringLiteral("Description"),
               QStringLiteral("Amount"), QStringLiteral("Unit"), QStringLiteral("Price"),
               QStringLiteral("VAT"), QStringLiteral("Total")},
              {QStringLiteral("Visible"), QStringLiteral("Task"), QStringLiteral("Description"),
               QStringLiteral("Amount"), QStringLiteral("ItemUnit"), QStringLiteral("Price"),
               QStringLiteral("VAT"), QStringLiteral("Total")});
    fgInvoiceItems->installEventFilter(this);
    fgInvoiceItems->OnGetCellFormat = [this](TFloatGridModel*, int col, int row, QString& format,
                                             const TGridStrings*&, bool& enabled) {
        EntryCellFormat(col, row, format, enabled);
    };
    // The figures of a line without a task are no cells to type in, and look it.
    fgInvoiceItems->OnGetCellColor = [this](TFloatGrid*, int col, int row, TColor& color) {
        if (LineWithoutTaskCell(col, row))
            color = NoTaskCellColor;
    };
    fgInvoiceItems->OnGetCellFont = [this](TFloatGrid*, int col, int row, QFont& font) {
        const size_t i = static_cast<size_t>(row - 1);
        // Bold is shown on time lines only. EntryToRow also sets the price and VAT marks on other
        // lines, but there the figures are typed by hand, so the mark has no visible effect.
        if (row >= 1 && i < fEntryMarks.size() && (fEntryMarks[i] & TimeLineMark) &&
            ((col == ecPrice && (fEntryMarks[i] & PriceMark)) ||
             (col == ecVAT && (fEntryMarks[i] & VATMark))))
            font.setBold(true);
    };
    fgInvoiceItems->OnChanged = [this](TFloatGridModel* grid) {
        EntryChanged(grid->ChangedCol(), grid->ChangedRow());
    };
    // The grid empties a number cell whose text does not read as a number: an hour amount
    // typed as h:mm would become 0 and a typing slip would go unsaid. The typed text is kept
    // for EntryChanged to read or refuse.
    fgInvoiceItems->OnValidateEditText = [](TFloatGridModel* grid, int col, int row,
                                            QString& text) {
        // Empty text is what the grid hands over when it could not read a number. "1:30" in the
        // Amount column is therefore put back and later becomes 1.5 hours, while a cell the user
        // really cleared stays empty and is read as 0.
        if (!text.isEmpty() || (col != ecAmount && col != ecPrice && col != ecVAT))
            return;
        const QString& typed = grid->Cells(col, row);
        double number = 0;
        if (!typed.trimmed().isEmpty() && !TryTextToFloat(typed.trimmed(), number))
            text = typed;
    };
    ev->addWidget(fgInvoiceItems);
    auto* totals = new QGridLayout;
    totals->setColumnStretch(2, 1);
    btnAddEntry = button("btnAddEntry", "Add entry");
    btnDeleteEntry = button("btnDeleteEntry", "Delete entry");
    totals->addWidget(btnAddEntry, 0, 0);
    totals->addWidget(btnDeleteEntry, 0, 1);
    const char* const totalNames[][2] = {{"Total excl. VAT", "lblTotalExclVAT"},
                                         {"VAT", "lblTotalVAT"},
                                         {"Total incl. VAT", "lblTotalIncVAT"}};
    QLabel* totalValues[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Layout row 2 is left free for the ruled line, so the total including VAT goes to row 3,
        // under the line.
        const int row = i == 2 ? 3 : i;
        totals->addWidget(totalCaption(QString::fromLatin1(totalNames[i][0])), row, 3);
        totalValues[i] = value(QString::fromLatin1(totalNames[i][1]));
        totals->addWidget(totalValues[i], row, 4);
    }
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: #a0a0a0"));
    totals->addWidget(rule, 2, 3, 1, 2);
    lblTotalExclVAT = totalValues[0];
    lblTotalVAT = totalValues[1];
    lblTotalIncVAT = totalValues[2];
    QFont bold = lblTotalIncVAT->font();
    bold.setBold(true);
    lblTotalIncVAT->setFont(bold);
    ev->addLayout(totals);
    ev->addStretch(1);
    cv->addWidget(pnlEditor);
    sbEditor->setWidget(content);
    outer->addWidget(sbEditor, 1);

    auto* bar = new QWidget;
    // Named for this page: the project page's bar carries the frame's given name.
    bar->setObjectName(QStringLiteral("pnlInvoiceEditorBar"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, EditorBarColor);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(ScaleToDPI(8), 0, ScaleToDPI(8), 0);
    bh->addStretch(1);
    btnPreview = new TTransparentButton;
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPreview->SetCaption(QStringLiteral("Print or PDF"));
    btnPreview->setFont(LightFont(16));
    btnPreview->SetFontColor(clWhite);
    btnPreview->SetHotTrack(true);
    btnPreview->SetFrameStyle(fsNone);
    btnPreview->SetHotTrackFontColor(0xFF00000D);
    btnPreview->setFixedHeight(ScaleToDPI(32));
    btnPreview->setMinimumWidth(
        QFontMetrics(btnPreview->font()).horizontalAdvance(QStringLiteral("Print or PDF")) +
        ScaleToDPI(20));
    btnPreview->OnClick = [this](QObject*) { PreviewInvoice(); };
    btnPreview->setEnabled(static_cast<bool>(fServices.Preview));
    bh->addWidget(btnPreview);
    outer->addWidget(bar);

    // The number is taken when the field is finished, not with each key, because it has to be
    // checked against other invoices and half a number could collide with one. Description and
    // memo have no such rule and go to the invoice as they are typed.
    connect(edNumber, &QLineEdit::editingFinished, this, &THVANInvoiceEditor::CommitNumber);
    connect(edDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating) {
            invoice->SetDescription(text);
            Q_EMIT Changed();
        }
    });
    connect(dtDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        THourvaneInvoice* invoice = Invoice();
        // Only a day the user picked: the stored time of day stays while the day does.
        if (!invoice || fUpdating || ToQDate(invoice->Date()) == date)
            return;
        invoice->SetDate(DateToSerial(date));
        Q_EMIT Changed();
    });
    connect(cbClient, &QComboBox::currentIndexChanged, this, [this] {
        if (!fUpdating)
            ClientChosen();
    });
    // Unlike textEdited on a line edit, textChanged also fires when the code sets the text.
    // Without the fUpdating test, showing an invoice would write its memo back and report a
    // change.
    connect(mmExtra, &QPlainTextEdit::textChanged, this, [this] {
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating) {
            invoice->SetMemo(mmExtra->toPlainText());
            Q_EMIT Changed();
        }
    });
    connect(cbInvoiceKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating && index >= 0) {
            // Another kind bills differently, so ShowInvoice rebuilds a draft's lines and totals.
            // The head fields are left alone by itemsOnly.
            invoice->SetInvoiceKind(InvoiceKindFromOrdinal(index));
            ShowInvoice(invoice, true);
            Q_EMIT Changed();
        }
    });
    // The status is not written here. The choice is only announced, because recording may need a
    // confirmation elsewhere; ShowStatus then sets the box to the status that really holds,
    // without announcing it again.
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!fUpdating && index >= 0)
            Q_EMIT StatusChosen(InvoiceStatusFromOrdinal(index));
    });
    connect(btnAddEntry, &QPushButton::clicked, this, &THVANInvoiceEditor::AddEntry);
    connect(btnDeleteEntry, &QPushButton::clicked, this, &THVANInvoiceEditor::DeleteEntries);
    connect(btnAddActivities, &QPushButton::clicked, this, &THVANInvoiceEditor::AddActivities);
    connect(btnDeleteActivities, &QPushButton::clicked, this,
            &THVANInvoiceEditor::DeleteActivities);
    connect(btnCollapseActivities, &QToolButton::clicked, this,
            &THVANInvoiceEditor::ToggleActivities);
    connect(btnProjectMenu, &QToolButton::clicked, this, &THVANInvoiceEditor::OpenOptions);
    // The editor watches its own Resize events so that an open preview keeps covering it. The
    // filter is installed on itself because the preview is not part of a layout.
    installEventFilter(this);
    Initialize();
    ShowInvoice(nullptr, false);
}

THVANInvoiceEditor::~THVANInvoiceEditor() = default;

// Id 0 stands for no invoice. The search is linear over the invoices, and the pointer is good only
// until something can remove invoices; callers that open a dialog keep the id and call this again
// afterwards.
THourvaneInvoice* THVANInvoiceEditor::InvoiceByUID(int64_t uid) const
{
    if (uid == 0)
        return nullptr;
    for (const auto& invoice : fRoot.Invoices())
        if (invoice->UID() == uid)
            return invoice.get();
    return nullptr;
}

THourvaneInvoice* THVANInvoiceEditor::Invoice() const
{
    return InvoiceByUID(fInvoiceUID);
}

void THVANInvoiceEditor::ShowStatus(THourvaneInvoiceStatus status)
{
    // The former value is put back rather than false, because this can be called while an outer
    // method still has the flag set, for instance from a receiver of Changed during EntryChanged.
    const bool was = fUpdating;
    fUpdating = true;
    cbStatus->setCurrentIndex(status);
    fUpdating = was;
}

bool THVANInvoiceEditor::PreviewVisible() const
{
    return fPrintPreview && fPrintPreview->Widget()->isVisible();
}

void THVANInvoiceEditor::ShowPDFLink(const THourvaneInvoice* invoice)
{
    // The label is hidden when there is no invoice or no PDF yet, and its old text is then left as
    // it is since nobody sees it. "/home/a/inv.pdf" reads "PDF: inv.pdf in /home/a".
    const QString fileName = invoice ? invoice->LastPDFFileName() : QString();
    lbPDFFileName->setVisible(!fileName.isEmpty());
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    const QString text = QStringLiteral("%1 in %2").arg(info.fileName(), info.absolutePath());
    lbPDFFileName->setText(QStringLiteral("PDF: ") + text);
    lbPDFFileName->setToolTip(text);
}

void THVANInvoiceEditor::OpenPDF()
{
    const THourvaneInvoice* invoice = Invoice();
    if (!invoice)
        return;
    // Only a PDF that is there: the stored name comes from a data file and is never run. A
    // click that opens nothing says why.
    const QFileInfo info(invoice->LastPDFFileName());
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    // The tests run from the plainest reason to the next, so a missing file is reported as missing
    // whatever its ending. The comparison of the ending ignores case, so "INV.PDF" is opened.
    if (!info.isFile())
        TMessageBox::Warning(this, QStringLiteral("%1 was not found.").arg(shown));
    else if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        TMessageBox::Warning(this, QStringLiteral("%1 is not a PDF file.").arg(shown));
    else
        OpenFileOrTell(this, fServices.OpenFile, info.absoluteFilePath(),
                       QStringLiteral("application/pdf"), false);
}

void THVANInvoiceEditor::PreviewInvoice()
{
    // The button works as a switch: a second click while the preview shows hides it. The preview
    // is made by the service on first use and kept, so later openings only fill it anew; when the
    // service returns none, nothing happens and the next click tries again.
    const THourvaneInvoice* invoice = Invoice();
    if (!invoice) {
        TMessageBox::Information(this, QStringLiteral("Please select an invoice first"));
        return;
    }
    if (!fServices.Preview)
        return;
    if (fPrintPreview && fPrintPreview->Widget()->isVisible()) {
        fPrintPreview->Widget()->hide();
        return;
    }
    if (!fPrintPreview) {
        fPrintPreview = fServices.Preview(this);
        if (!fPrintPreview)
            return;
        fPrintPreview->SetRendererType(rtInvoice);
        fPrintPreview->OnFieldChanged = [this] { PreviewFieldChanged(); };
    }
    QWidget* widget = fPrintPreview->Widget();
    // Over the editor and its bar, as large as they are.
    widget->setGeometry(rect());
    // Geometry and visibility come before the content, so the preview is filled when it already
    // has its final size.
    widget->show();
    widget->raise();
    FillPreview(*invoice);
}

void THVANInvoiceEditor::FillPreview(const THourvaneInvoice& invoice)
{
    // The id is remembered separately from the invoice shown, so a change made in the preview goes
    // to the invoice it was filled from. The caller has to make sure that the preview exists,
    // since it is used here without a test.
    fPreviewUID = invoice.UID();
    BuildInvoiceTemplateData(invoice, fPrintPreview->RenderData());
    fPrintPreview->SetFileName(invoice.ComputeFileName());
    fPrintPreview->SetFields(invoice.PreviewFields());
    fPrintPreview->UpdatePreview(fServices.TemplateDLL ? fServices.TemplateDLL() : QString());
}

void THVANInvoiceEditor::PreviewFieldChanged()
{
    // Found by the preview's own id. If that invoice has been deleted meanwhile, the change is
    // dropped.
    THourvaneInvoice* invoice = InvoiceByUID(fPreviewUID);
    if (!invoice || !fPrintPreview)
        return;
    const QString fields = fPrintPreview->Fields();
    const QString pdf = fPrintPreview->PDFFileName();
    const QString layout = FieldValue(ParseFieldsText(fields), QStringLiteral("TemplateDLL"));
    // The chosen layout is passed on before the test for changes, because it belongs to the
    // application's settings and not only to this invoice. An empty layout does not replace the
    // one in use.
    if (fServices.SetTemplateDLL && !layout.isEmpty())
        fServices.SetTemplateDLL(layout);
    // An empty PDF name means that no PDF was made this time, so it neither counts as a change nor
    // erases the stored name. Without this test a repeated report of the same fields would emit
    // Changed for nothing.
    const bool changed =
        invoice->PreviewFields() != fields || (!pdf.isEmpty() && invoice->LastPDFFileName() != pdf);
    if (!changed)
        return;
    {
        // The fields and the PDF's name are one change of the invoice: told once.
        TEventBatch batch(fRoot.Events());
        invoice->SetPreviewFields(fields);
        if (!pdf.isEmpty())
            invoice->SetLastPDFFileName(pdf);
    }
    if (invoice == Invoice())
        ShowPDFLink(invoice);
    Q_EMIT Changed();
}

void THVANInvoiceEditor::CommitNumber()
{
    THourvaneInvoice* invoice = Invoice();
    // fCommittingNumber stops a second run: the message box below takes the focus from the edit,
    // which emits editingFinished while the first commit is still on the stack.
    if (!invoice || fUpdating || fCommittingNumber)
        return;
    const QString typed = edNumber->text().trimmed();
    if (typed == invoice->Number())
        return;
    TFlagScope committing(fCommittingNumber);
    const int64_t uid = invoice->UID();
    // The invoice passes itself along so the check can tell its own number from those of others.
    // ChangeInvoiceNumber is tried only for a free number, and its refusal is treated like a
    // number in use. Empty input is put back to the old number without a message.
    const bool free = !typed.isEmpty() && InvoiceNumberFree(fRoot, typed, invoice);
    const bool renumbered = free && invoice->ChangeInvoiceNumber(typed);
    // The edit shows the invoice's number before anything is said: a box takes the focus,
    // and the edit it leaves must not commit the refused number again.
    {
        TFlagScope updating(fUpdating);
        edNumber->setText(invoice->Number());
    }
    if (renumbered) {
        Q_EMIT Changed();
    } else if (!typed.isEmpty()) {
        TMessageBox::Warning(this,
                             QStringLiteral("The invoice number \"%1\" is already used by another "
                                            "invoice or by activities of one.")
                                 .arg(typed));
        // The message box ran an event loop, so the invoice may be gone or may have another
        // number. It is looked up by id again and the edit set to its present number.
        if (THourvaneInvoice* again = InvoiceByUID(uid)) {
            TFlagScope updating(fUpdating);
            edNumber->setText(again->Number());
        }
    }
}

void THVANInvoiceEditor::Initialize()
{
    QFont gridFont = FaceFont(fRoot.GetGridFontName());
    // A size of 0 or less means that none was chosen, and the face keeps its own size.
    if (fRoot.GetGridFontSize() > 0)
        gridFont.setPointSize(fRoot.GetGridFontSize());
    fgActivities->setFont(gridFont);
    fgInvoiceItems->setFont(gridFont);
    const QString money = fRoot.CurrencyGridFormat();
    // The leading "r" makes the column read only. Totals are computed from amount and price, so
    // typing into them would have nowhere to go.
    const QString total = QStringLiteral("r") + money;
    // Hours as exact text ("r": read only, right aligned): to the second where they have
    // seconds, so that hours times price can be checked against the amount.
    fgActivities->SetFormats({QStringLiteral("&Date"), QStringLiteral("$"), QStringLiteral("$"),
                              QStringLiteral("r"), money, QStringLiteral("0.0%"), total});
    fgInvoiceItems->SetFormats({QStringLiteral("b"), QStringLiteral("lookuplist string"),
                                QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("$"),
                                money, QStringLiteral("0.0%"), total});
    FillTaskAndClientLists();
}

void THVANInvoiceEditor::FillTaskAndClientLists()
{
    // The task names are rebuilt from scratch with NoTask in front, so a line can be set back to
    // no task. This has to run again when tasks or clients change, or the lists show the old ones.
    fTasks = TGridStrings();
    fTasks.Add(NoTask);
    for (const auto& task : fRoot.Tasks())
        fTasks.Add(task->Name());
    fgInvoiceItems->SetFormatStrings(ecTask, &fTasks);

    // Clearing and refilling the box moves its current index several times. The client is kept by
    // number, not by row, and fUpdating stops ClientChosen from writing each passing entry to the
    // invoice.
    const QString keep = cbClient->currentData().toString();
    TFlagScope updating(fUpdating);
    cbClient->clear();
    cbClient->addItem(QStringLiteral("(No client...)"), QString());
    if (fServices.NewClient)
        cbClient->addItem(QStringLiteral("[Add new client...]"), NewClientTag);
    const THourvaneClientList& clients = fRoot.Clients();
    // The clients are listed from the last to the first.
    for (int i = clients.Count() - 1; i >= 0; --i) {
        const THourvaneClient& c = *clients.Clients(i);
        cbClient->addItem(ClientText(c), c.Number());
    }
    // findData returns -1 for a number no longer listed; the max turns this into row 0, the entry
    // for no client.
    cbClient->setCurrentIndex(std::max(0, cbClient->findData(keep)));
}

void THVANInvoiceEditor::ClientChosen()
{
    THourvaneInvoice* invoice = Invoice();
    if (!invoice)
        return;
    // The id is taken before the new-client dialog opens, as the pointer may not survive its event
    // loop. The tag itself is replaced by the dialog's answer before anything is stored, so it
    // does not reach the invoice as a client number.
    const int64_t uid = invoice->UID();
    QString number = cbClient->currentData().toString();
    if (number == NewClientTag) {
        // The client the dialog made, or none when it was cancelled.
        number = fServices.NewClient(this);
        invoice = InvoiceByUID(uid);
        if (!invoice)
            return;
        // The new client is not in the box yet, so the list is filled again before its number can
        // be found and selected.
        FillTaskAndClientLists();
        TFlagScope updating(fUpdating);
        cbClient->setCurrentIndex(std::max(0, cbClient->findData(number)));
    }
    invoice->SetClientNumber(number);
    // Only a draft renews the client details stored with the invoice. Another status keeps them as
    // they were recorded.
    if (invoice->IsDraft())
        invoice->UpdatePersistentClient();
    UpdateEditState();
    cbClient->update();
    Q_EMIT Changed();
}

void THVANInvoiceEditor::ShowInvoice(THourvaneInvoice* invoice, bool itemsOnly)
{
    // With itemsOnly the head fields are not rewritten, which keeps the cursor and any unfinished
    // number there; the grids, totals and enabled states are refreshed in either case. A null
    // invoice hides the editor and the preview and leaves the id at 0, so later calls of Invoice
    // return null.
    fInvoiceUID = invoice ? invoice->UID() : 0;
    if (!invoice) {
        pnlEditor->hide();
        lblNoInvoice->show();
        btnPreview->setEnabled(false);
        ShowPDFLink(nullptr);
        if (fPrintPreview)
            fPrintPreview->Widget()->hide();
        return;
    }
    // Only an open invoice follows its activities; a final one is shown as recorded.
    if (invoice->IsDraft()) {
        // The lines are brought up to date first, and the prices and VAT they carry then go to the
        // activity copies. In the other order the copies would be priced from the lines of the
        // state before.
        invoice->ComputeInvoiceEntries(false);
        invoice->UpdateActivityPrices();
    }
    const bool was = fUpdating;
    fUpdating = true;
    lblNoInvoice->hide();
    pnlEditor->show();
    if (!itemsOnly) {
        edNumber->setText(invoice->Number());
        edDescription->setText(invoice->Description());
        cbStatus->setCurrentIndex(invoice->Status());
        const QString number = invoice->ClientNumber();
        // The lookup is by number. Without the extra entry below, a number whose client was
        // deleted would fall back to row 0 and look as if the invoice had no client.
        int clientRow = cbClient->findData(number);
        if (clientRow < 0 && !number.isEmpty()) {
            // A number without a client: shown as unknown rather than as no client.
            cbClient->addItem(QStringLiteral("%1 (Unknown)").arg(number), number);
            clientRow = cbClient->count() - 1;
        }
        cbClient->setCurrentIndex(std::max(0, clientRow));
        if (!invoice->IsDraft() && !invoice->PersistentClient().Number().isEmpty()) {
            // A final invoice names the client as recorded.
            cbClient->setItemText(cbClient->currentIndex(), ClientText(*invoice->Client()));
        }
        ShowUserDateFormat(dtDate);
        dtDate->setDate(ToQDate(invoice->Date()));
        mmExtra->setPlainText(invoice->Memo());
        cbInvoiceKind->setCurrentIndex(invoice->InvoiceKind());
        ShowPDFLink(invoice);
    }
    // Comes after the recomputation above, as the grids only read what the invoice holds.
    // UpdateEditState follows because it repaints the grids with the editing rights of the status.
    ShowLinesAndCopies(*invoice);
    UpdateEditState();
    fUpdating = was;
    // The preview follows the invoice shown while it shows.
    if (!itemsOnly && PreviewVisible())
        FillPreview(*invoice);
}

void THVANInvoiceEditor::ShowLinesAndCopies(const THourvaneInvoice& invoice)
{
    // Nothing is computed here; the invoice is shown as it stands. The layout comes last because
    // the heights of the grids depend on the row counts just set.
    ActivitiesToGUI(invoice);
    EntriesToGUI(invoice);
    ShowInvoiceTotals(invoice);
    LayoutGrids();
}

void THVANInvoiceEditor::ActivitiesToGUI(const THourvaneInvoice& invoice)
{
    const THourvaneInvoiceActivityList& copies = invoice.Activities();
    TFloatGrid& grid = *fgActivities;
    const int rows = copies.Count();
    // The marks and notes are sized before the rows, since the paint callbacks read them by row.
    // Rows without an entry in these lists are drawn plain instead of reading past the end.
    fCopyMarks.assign(static_cast<size_t>(rows), 0);
    double hours = 0;
    TMoneySum sum;
    // The line's cents shared among its copies, so that the copies add up to their line.
    const std::vector<double> totals = invoice.ActivityTotals();
    const std::vector<const THourvaneInvoiceItem*> lines = invoice.ActivityLines();
    fCopyNotes.assign(static_cast<size_t>(rows), QString());
    {
        // The lock covers the change of the row count and the cell writes, so they are handled as
        // one update of the grid.
        TFloatGridModel::TLock lock(grid);
        grid.SetRowCount(rows + 1);
        for (int i = 0; i < rows; ++i) {
            const THourvaneInvoiceActivity& copy = *copies[i];
            const int r = i + 1;
            grid.SetCells(acDate, r, CellNumber(copy.StartTime()));
            // Without a description the project stands alone, not before a dash to nothing.
            grid.SetCells(acDescription, r,
                          copy.Description().isEmpty()
                              ? copy.ProjectName()
                              : copy.ProjectName() + QStringLiteral(" - ") + copy.Description());
            grid.SetCells(acTask, r, copy.Task());
            grid.SetCells(acHours, r, DurationExactText(copy.Duration()));
            grid.SetCells(acPrice, r, CellNumber(copy.Price()));
            // VAT is kept as a fraction and shown as a percentage: 0.21 is written as 21.
            // EntryChanged divides by 100 on the way back, and the two have to stay a pair.
            grid.SetCells(acVAT, r, CellNumber(copy.VAT() * 100));
            const double total = totals[static_cast<size_t>(i)];
            grid.SetCells(acTotal, r, CellNumber(total));
            // Where its share is not its own amount, the cell is set apart and its hint says
            // why: the line's total beside its copies.
            const QString note = lines[static_cast<size_t>(i)]
                                     ? InvoiceShareNote(fRoot, *lines[static_cast<size_t>(i)],
                                                        total, copy.ExactTotal())
                                     : QString();
            fCopyNotes[static_cast<size_t>(i)] = note;
            fCopyMarks[static_cast<size_t>(i)] = static_cast<uint8_t>(
                (copy.PriceModified() ? PriceMark : 0) | (copy.VATModified() ? VATMark : 0) |
                (note.isEmpty() ? 0 : ShareMark));
            // The total adds the shares as shown in the column, not the exact amounts, so a reader
            // who adds up the rows gets the figure below them.
            hours += copy.Duration();
            sum.Add(total);
        }
    }
    lblTotalHours->setText(DurationExactText(hours));
    lblActivitiesTotal->setText(InvoiceMoneyText(fRoot, sum.Value()));
    grid.viewport()->update();
}

void THVANInvoiceEditor::EntriesToGUI(const THourvaneInvoice& invoice)
{
    const THourvaneInvoiceItemList& lines = invoice.Items();
    TFloatGrid& grid = *fgInvoiceItems;
    const int rows = lines.Count();
    fEntryMarks.assign(static_cast<size_t>(rows), 0);
    {
        TFloatGridModel::TLock lock(grid);
        grid.SetRowCount(rows + 1);
        for (int i = 0; i < rows; ++i)
            EntryToRow(*lines[i], i + 1);
    }
    grid.viewport()->update();
}

void THVANInvoiceEditor::EntryToRow(const THourvaneInvoiceItem& line, int row)
{
    // The row's look first: the cells below are written in the formats it gives them.
    uint8_t mark = 0;
    // A time line takes its content from activities and so does not get the no-task mark even with
    // an empty task. The two marks exclude each other, and EntryCellFormat tests them in the same
    // order.
    if (line.ItemType() == iiuTime)
        mark |= TimeLineMark;
    else if (line.Task().isEmpty())
        mark |= NoTaskMark;
    if (line.PriceModified())
        mark |= PriceMark;
    if (line.VATModified())
        mark |= VATMark;
    const auto i = static_cast<size_t>(row - 1);
    if (i < fEntryMarks.size())
        fEntryMarks[i] = mark;
    TFloatGrid& grid = *fgInvoiceItems;
    grid.SetCells(ecShow, row, line.Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    grid.SetCells(ecTask, row, line.Task());
    grid.SetCells(ecDescription, row, line.Description());
    // A time exactly, as hours and minutes: a reader checks hours times price by hand.
    grid.SetCells(ecAmount, row,
                  line.TimeQuantity() ? line.QuantityText() : CellNumber(line.Amount()));
    grid.SetCells(ecUnit, row, line.ItemUnit());
    grid.SetCells(ecPrice, row, CellNumber(line.Price()));
    grid.SetCells(ecVAT, row, CellNumber(line.VAT() * 100));
    grid.SetCells(ecTotal, row, CellNumber(line.Total()));
}

void THVANInvoiceEditor::ShowInvoiceTotals(const THourvaneInvoice& invoice)
{
    // The totals come from the invoice and not from adding the grid's cells, so they follow its
    // own rules for rounding and VAT.
    const TInvoiceMoneyTotals totals = invoice.Totals();
    lblTotalExclVAT->setText(InvoiceMoneyText(fRoot, totals.ExclVAT()));
    lblTotalVAT->setText(InvoiceMoneyText(fRoot, totals.VAT()));
    lblTotalIncVAT->setText(InvoiceMoneyText(fRoot, totals.IncVAT()));
}

void THVANInvoiceEditor::LayoutGrids()
{
    // Both fits read the present width of their grid, so this runs after each change of rows and
    // again from the event filter on each resize.
    FitGrid(*fgActivities, acDescription, acTask, CopyWidths);
    FitGrid(*fgInvoiceItems, ecDescription, ecTask, EntryWidths);
    // The heights take effect at once, inner layouts first: a picture or a scroll made before
    // the next pass of the event loop sees the editor as it now is.
    for (QWidget* widget : {pnlActivities, pnlEditor, sbEditor->widget()})
        if (QLayout* layout = widget ? widget->layout() : nullptr)
            layout->activate();
}

void THVANInvoiceEditor::EntryCellFormat(int col, int row, QString& format, bool& enabled) const
{
    const auto i = static_cast<size_t>(row - 1);
    if (row < 1 || i >= fEntryMarks.size())
        return;
    const uint8_t mark = fEntryMarks[i];
    // Task, amount and unit are closed on a time line because they follow from its activities;
    // show, description, price and VAT stay open. Cells not named here keep the format of their
    // column.
    if (mark & TimeLineMark) {
        // A time line bills its activities: only what it shows and how it prices them.
        if (col == ecTask)
            format = QStringLiteral("$");
        else if (col == ecAmount)
            format = QStringLiteral("r");
        if (col == ecTask || col == ecAmount || col == ecUnit)
            enabled = false;
    } else if ((mark & NoTaskMark) && col >= ecAmount) {
        // A task first: without one the line bills nothing.
        format = QStringLiteral("x");
        enabled = false;
    }
}

bool THVANInvoiceEditor::LineWithoutTaskCell(int col, int row) const
{
    const auto i = static_cast<size_t>(row - 1);
    // The total is left out although it lies to the right, as the user does not type there in any
    // line. The grey fill and the warning on typing thus cover amount, unit, price and VAT.
    return row >= 1 && i < fEntryMarks.size() && (fEntryMarks[i] & NoTaskMark) && col >= ecAmount &&
           col < ecTotal;
}

bool THVANInvoiceEditor::TypedIntoLineWithoutTask(const QKeyEvent& key)
{
    TFloatGrid& grid = *fgInvoiceItems;
    const THourvaneInvoice* invoice = Invoice();
    if (!invoice || !invoice->IsDraft() || grid.EditorActive() ||
        !LineWithoutTaskCell(grid.Col(), grid.Row()))
        return false;
    // Printable keys, F2 and Enter would start an edit. Tab, Escape and the arrows are not
    // counted, so moving through the grid raises no message, and combinations with Ctrl or Alt,
    // such as copying, pass as well.
    const bool typing = (!key.text().isEmpty() && key.text().at(0).isPrint()) ||
                        key.key() == Qt::Key_F2 || key.key() == Qt::Key_Return ||
                        key.key() == Qt::Key_Enter;
    if (!typing || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // The cell takes nothing: the line counts nowhere until it has a task, and the user is
    // told so rather than seeing the keys vanish.
    TMessageBox::Warning(this, QStringLiteral("Choose a task for this line first: a line "
                                              "without a task bills nothing, so it takes no "
                                              "amount, unit, price or VAT."));
    // Puts the cursor where the missing task is chosen. The true result makes the event filter
    // swallow the key, so it does not start an edit in the task cell.
    grid.SetCol(ecTask);
    return true;
}

void THVANInvoiceEditor::EntryChanged(int col, int row)
{
    THourvaneInvoice* invoice = Invoice();
    // The row is checked against the invoice and not the grid, since row - 1 indexes its lines
    // below. The fUpdating test drops the changes that this method and the fill methods cause by
    // writing cells.
    if (!invoice || fUpdating || row < 1 || row > invoice->Items().Count())
        return;
    TFlagScope updating(fUpdating);
    TFloatGrid& grid = *fgInvoiceItems;
    THourvaneInvoiceItem& line = *invoice->Items()[row - 1];
    if (!grid.GetCellEnabled(col, row)) {
        // A cell the line does not let change (whatever wrote it) shows the line again.
        EntryToRow(line, row);
        return;
    }
    bool prices = false;
    switch (col) {
    case ecTask: {
        QString task = grid.Cells(ecTask, row).trimmed();
        // An empty cell and the "(none)" entry mean the same to the model: a line without a task.
        if (task.compare(NoTask, Qt::CaseInsensitive) == 0)
            task.clear();
        line.SetTask(task);
        if (const THourvaneTask* global =
                task.isEmpty() ? nullptr : fRoot.Tasks().GetByName(task)) {
            // A fresh line takes the task's price and VAT; one that has its own keeps them.
            if (line.Price() == 0 && grid.GetCell(ecPrice, row) == 0)
                line.SetPrice(global->Price());
            if (line.VAT() == 0 && grid.GetCell(ecVAT, row) == 0)
                line.SetVAT(global->VAT());
            // A task billed by the hour counts hours: a line without a unit of its own takes
            // the hour unit, so that its amount reads hours and minutes (0:20) at once.
            if (global->TaskType() == ttStandard && line.StoredItemUnit().trimmed().isEmpty())
                line.SetItemUnit(QStringLiteral("hours"));
        }
        break;
    }
    case ecShow:
        line.SetVisible(grid.GetCellBool(ecShow, row));
        break;
    case ecDescription:
        line.SetDescription(grid.Cells(ecDescription, row));
        break;
    case ecAmount: {
        double amount = 0;
        // On false the cell has been restored and the user told, so the method leaves without
        // touching the line and without emitting Changed.
        if (!ReadEntryNumber(line, ecAmount, row, amount))
            return;
        line.SetAmount(amount);
        break;
    }
    case ecUnit:
        line.SetItemUnit(grid.Cells(ecUnit, row));
        break;
    case ecPrice: {
        double price = 0;
        if (!ReadEntryNumber(line, ecPrice, row, price))
            return;
        // A time line's price reaches the activities it bills, in their projects too.
        invoice->PriceLine(line, price);
        prices = true;
        break;
    }
    case ecVAT: {
        double percent = 0;
        if (!ReadEntryNumber(line, ecVAT, row, percent))
            return;
        // The cell holds a percentage and the line a fraction: 21 is stored as 0.21.
        line.SetVAT(percent / 100);
        prices = true;
        break;
    }
    default:
        return;
    }
    // The whole row is written again, because one edit can alter other cells: a task may bring
    // price, VAT and unit, and an amount changes the total. It also renews the marks that decide
    // which cells are open.
    EntryToRow(line, row);
    if (prices) {
        // An edited price or VAT goes to the activities the line bills.
        invoice->UpdateActivityPrices();
        ActivitiesToGUI(*invoice);
    }
    ShowInvoiceTotals(*invoice);
    grid.viewport()->update();
    Q_EMIT Changed();
}

bool THVANInvoiceEditor::ReadEntryNumber(const THourvaneInvoiceItem& line, int col, int row,
                                         double& value)
{
    TFloatGrid& grid = *fgInvoiceItems;
    // This is a copy, taken before EntryToRow overwrites the cell; the message below still has to
    // quote what was typed.
    const QString typed = grid.Cells(col, row).trimmed();
    value = 0;
    const bool hours = col == ecAmount && line.TimeQuantity();
    // Empty input counts as 0. An amount of time skips the plain number reader and goes to the
    // duration reader even when it is a bare number, so there is one way in which hours are read.
    if (typed.isEmpty() || (!hours && TryTextToFloat(typed, value)))
        return true;
    double days = 0;
    // By the reader of the activity table and its paste, so that a text is one time on every
    // road: "1:30", "0:20:15", "20m", "2h", or hours in the locale's decimal mark.
    if (hours && ParseDurationText(typed, days)) {
        // The reader returns a fraction of a day and the line counts hours: "1:30" is 0.0625 days,
        // times 24 gives 1.5; "20m" gives about 0.333.
        value = days * 24;
        return true;
    }
    // The old value is put back before the box opens, since its event loop repaints the grid. The
    // refusal text for numbers also reads the cell afterwards, and so names the value that stays.
    EntryToRow(line, row);
    grid.viewport()->update();
    QString message;
    if (hours)
        message = QStringLiteral("\"%1\" is not a number of hours. Type hours and minutes "
                                 "(1:30) or a number (%2). The amount stays %3.")
                      .arg(typed, FloatToUserText(1.5, 1), line.QuantityText());
    else
        message = NumberRefusalText(typed,
                                    col == ecAmount  ? QStringLiteral("amount")
                                    : col == ecPrice ? QStringLiteral("price")
                                                     : QStringLiteral("VAT"),
                                    grid.GetCellDisplay(col, row));
    TMessageBox::Warning(this, message);
    return false;
}

void THVANInvoiceEditor::AddEntry()
{
    THourvaneInvoice* invoice = Invoice();
    if (!invoice || !invoice->IsDraft())
        return;
    THourvaneInvoiceItem* line = invoice->Items().Add();
    // A line added by hand bills an amount of its own, not activities. It starts without a task,
    // so its figures stay closed until one is chosen.
    line->SetItemType(iiuAmount);
    ShowInvoice(invoice, true);
    // The new line's task is what it needs first.
    fgInvoiceItems->SetCol(ecTask);
    fgInvoiceItems->SetRow(fgInvoiceItems->RowCount() - 1);
    Q_EMIT Changed();
}

THourvaneInvoice* THVANInvoiceEditor::ConfirmDeleteRows(TFloatGrid& grid, int count,
                                                        const QString& question, int& first,
                                                        int& last)
{
    // Returns null when there is nothing to delete, the invoice is no draft or the user declines;
    // first and last are to be used only with a result that is not null.
    THourvaneInvoice* invoice = Invoice();
    if (!invoice || !invoice->IsDraft() || count == 0 || grid.RowCount() < 2)
        return nullptr;
    const int64_t uid = invoice->UID();
    // The selection is read before the question, so the rows deleted are those that were selected
    // when the user asked.
    const TGridRect selection = grid.Selection();
    if (TMessageBox::Question(this, question, TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return nullptr;
    // The limits cut off the header row and anything past the end: a selection from row 0 to 9
    // over 4 entries becomes 1 to 4. An empty range, with last below first, makes the callers'
    // loops do nothing.
    first = std::max(1, selection.Top);
    last = std::min(selection.Bottom, count);
    return InvoiceByUID(uid);
}

void THVANInvoiceEditor::DeleteEntries()
{
    const THourvaneInvoice* shown = Invoice();
    int first = 0, last = 0;
    THourvaneInvoice* invoice =
        ConfirmDeleteRows(*fgInvoiceItems, shown ? shown->Items().Count() : 0,
                          QStringLiteral("Delete selected invoice entries?"), first, last);
    if (!invoice)
        return;
    THourvaneInvoiceItemList& lines = invoice->Items();
    // Deletion runs from the bottom up, because removing an entry moves those after it. Rows 2 to
    // 4 remove the indexes 3, 2 and 1; upwards from 2, every other one would be missed. The count
    // is applied again as it may have changed while the question was open.
    for (int r = std::min(last, lines.Count()); r >= first; --r)
        lines.Delete(r - 1);
    // A time line whose activities are still on the invoice comes back at once.
    ShowInvoice(invoice, true);
    Q_EMIT Changed();
}

void THVANInvoiceEditor::DeleteActivities()
{
    const THourvaneInvoice* shown = Invoice();
    int first = 0, last = 0;
    THourvaneInvoice* invoice =
        ConfirmDeleteRows(*fgActivities, shown ? shown->Activities().Count() : 0,
                          QStringLiteral("Delete selected activities from invoice?"), first, last);
    if (!invoice)
        return;
    THourvaneInvoiceActivityList& copies = invoice->Activities();
    // Also from the last row to the first, so the row numbers still to come keep pointing at the
    // selected copies.
    for (int r = std::min(last, copies.Count()); r >= first; --r)
        copies.RemoveActivity(copies[r - 1]);
    // The lines are rebuilt without the removed activities. The full form with itemsOnly false
    // also refills an open preview.
    ShowInvoice(invoice, false);
    Q_EMIT Changed();
}

void THVANInvoiceEditor::AddActivities()
{
    THourvaneInvoice* invoice = Invoice();
    if (!invoice || !invoice->IsDraft() || !fServices.AddActivities)
        return;
    const int64_t uid = invoice->UID();
    // The dialog gets the id and works on the model itself. The invoice is looked up again
    // afterwards, and nothing is redrawn or reported when no activity was added.
    const bool added = fServices.AddActivities(this, uid);
    invoice = InvoiceByUID(uid);
    if (!invoice || !added)
        return;
    ShowInvoice(invoice, true);
    Q_EMIT Changed();
}

void THVANInvoiceEditor::ToggleActivities()
{
    // The state has its own flag, because isVisible on the panel is also false while a parent is
    // hidden and would then turn the switch the wrong way. It is not tied to an invoice, so it
    // holds when another one is shown.
    fActivitiesCollapsed = !fActivitiesCollapsed;
    pnlActivities->setVisible(!fActivitiesCollapsed);
    btnCollapseActivities->setText(fActivitiesCollapsed ? ChevronRight : ChevronDown);
}

void THVANInvoiceEditor::OpenOptions()
{
    const THourvaneInvoice* invoice = Invoice();
    if (!invoice)
        return;
    // The callbacks may run after this method has returned, when the editor could be destroyed.
    // The QPointer then becomes null and they do nothing.
    QPointer<THVANInvoiceEditor> self(this);
    TInvoiceMenuFrame::ShowFor(
        btnProjectMenu, fRoot, *invoice,
        [self] {
            if (self)
                Q_EMIT self->Changed();
        },
        [self] {
            // A regrouping rebuilt the time lines: the grids show them anew.
            if (!self)
                return;
            // Only redraws: ShowInvoice would compute the entries of a draft once more, although
            // the menu has just regrouped them.
            if (const THourvaneInvoice* shown = self->Invoice())
                self->ShowLinesAndCopies(*shown);
        });
}

void THVANInvoiceEditor::UpdateEditState()
{
    const THourvaneInvoice* invoice = Invoice();
    btnPreview->setEnabled(invoice != nullptr && static_cast<bool>(fServices.Preview));
    // The status box is not in the list below, so it stays usable for an invoice that is no longer
    // a draft and its status can still be changed.
    const bool draft = invoice && invoice->Status() == isDraft;
    for (QWidget* control :
         std::initializer_list<QWidget*>{edNumber, edDescription, cbClient, cbInvoiceKind, mmExtra,
                                         dtDate, btnAddEntry, btnDeleteEntry, btnDeleteActivities})
        control->setEnabled(draft);
    btnAddActivities->setEnabled(draft && static_cast<bool>(fServices.AddActivities));
    // The Active group is named so the colour does not depend on whether the window has the focus
    // at this moment.
    const QColor text = QApplication::palette().color(
        QPalette::Active, draft ? QPalette::WindowText : QPalette::PlaceholderText);
    for (QLabel* label : fTotalLabels) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
    }
    // Only a draft is edited; a final invoice's cells are shown as recorded.
    fgInvoiceItems->SetMayEdit(draft);
    fgInvoiceItems->SetCellsEnabled(draft);
    fgActivities->SetCellsEnabled(draft);
    fgInvoiceItems->viewport()->update();
    fgActivities->viewport()->update();
}

bool THVANInvoiceEditor::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    // The preview over the editor scrolls its own pages.
    if (!sbEditor->rect().contains(sbEditor->mapFromGlobal(globalPos)) || PreviewVisible())
        return false;
    // A grid too long to show whole scrolls its own rows.
    for (TFloatGrid* grid : {fgActivities, fgInvoiceItems})
        if (grid->isVisible() && grid->RowCount() - 1 > MaxShownRows &&
            grid->rect().contains(grid->mapFromGlobal(globalPos)))
            return false;
    QScrollBar* bar = sbEditor->verticalScrollBar();
    // Each call moves two single steps whatever the size of the delta: with a single step of 20,
    // that is 40 pixels. A negative delta scrolls down.
    const int steps = 2 * bar->singleStep() * (angleDelta < 0 ? 1 : -1);
    bar->setValue(std::clamp(bar->value() + steps, 0, bar->maximum()));
    return true;
}

void THVANInvoiceEditor::CommitPending()
{
    // Serves a caller that acts before the number edit has lost the focus, when editingFinished
    // has not come yet. Without an invoice the comparison is with empty text, and CommitNumber
    // returns at once.
    if (edNumber->text().trimmed() != (Invoice() ? Invoice()->Number() : QString()))
        CommitNumber();
}

bool THVANInvoiceEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the event here; the resize branches fall through to the base class, so
    // the widgets still handle their own new size. In the last branch the order of the conditions
    // matters: the cast is valid only after the KeyPress test, and the call may show a message.
    if (watched == this && event->type() == QEvent::Resize && fPrintPreview) {
        fPrintPreview->Widget()->setGeometry(rect());
    } else if (watched == lbPDFFileName && event->type() == QEvent::MouseButtonRelease) {
        OpenPDF();
        return true;
    } else if (watched == Label4 && event->type() == QEvent::MouseButtonRelease) {
        ToggleActivities();
        return true;
    } else if ((watched == fgInvoiceItems || watched == fgActivities) &&
               event->type() == QEvent::Resize) {
        LayoutGrids();
    } else if (watched == fgInvoiceItems && event->type() == QEvent::KeyPress &&
               TypedIntoLineWithoutTask(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
