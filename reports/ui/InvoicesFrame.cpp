#include "reports/ui/InvoicesFrame.h"
#include "reports/ui/PageParts.h"

#include "controls/CheckedComboBox.h"
#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"
#include "platform/Fonts.h"
#include "platform/FormatFloat.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceTemplateData.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int UIDRole = Qt::UserRole + 1;
constexpr TColor EditorBarColor = 4013389;
constexpr TColor ListBarColor = 5593180;
constexpr TColor ActiveFilterColor = 3573474;
constexpr TColor StatusNoteColor = 3487029;
const QChar ChevronRight(0xF054);
const QChar ChevronDown(0xF078);

const char* const StatusNotes[] = {
    "- Editable\n- Active Link to activities\n- No change warning",
    "- Non-editable\n- Active Link to activities\n- Display change warning",
    "- Read only\n- Embedded activities\n- No link to activities",
};

QFont TextFont(int pixels = 12)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(pixels));
    return font;
}

QDate ToQDate(double serial)
{
    return SerialToDate(std::floor(serial));
}

bool IsFinal(THourvaneInvoiceStatus status)
{
    return status == isApproved || status == isPaid || status == isRejected;
}

// The status list: each status with the three lines that say what it allows.
class TStatusDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ScaleToDPI(88));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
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

QTableWidget* NewTable(const QString& name, const QStringList& headers)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFont(TextFont());
    table->verticalHeader()->setDefaultSectionSize(ScaleToDPI(22));
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setHighlightSections(false);
    return table;
}

// The table as tall as its rows, so the editor scrolls as one page.
void FitHeight(QTableWidget& table)
{
    int height = table.horizontalHeader()->height() + 2 * table.frameWidth();
    for (int r = 0; r < table.rowCount(); ++r)
        height += table.rowHeight(r);
    table.setFixedHeight(height + ScaleToDPI(2));
}

QTableWidgetItem* Cell(const QString& text, bool right = false)
{
    auto* item = new QTableWidgetItem(text);
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

THVANInvoicesFrame::THVANInvoicesFrame(IHourvaneShell& shell, THourvane& root,
                                       TInvoicesPageServices services, QWidget* parent)
    : THourvanePage(shell, QStringLiteral("fInvoices"), parent), fRoot(root),
      fServices(std::move(services))
{
    tmFilter = new QTimer(this);
    tmFilter->setObjectName(QStringLiteral("tmFilter"));
    tmFilter->setSingleShot(true);
    // The list follows 300 ms after the last change of a filter.
    tmFilter->setInterval(300);
    connect(tmFilter, &QTimer::timeout, this, &THVANInvoicesFrame::FillInvoiceList);

    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(CreateListColumn());
    h->addWidget(CreateEditor(), 1);

    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, [this] {
        // Another screen (or a load) changed the invoices: list them again; the editor keeps
        // its invoice while it is still listed.
        if (!fAnnouncing && !fUpdating && isVisible())
            FillInvoiceList();
    });
    connect(&fRoot.Events(), &THourvaneEvents::ClientsChanged, this, [this] {
        if (isVisible())
            FillClients();
    });
    InvoiceToGUI(nullptr, false);
}

THVANInvoicesFrame::~THVANInvoicesFrame() = default;

QWidget* THVANInvoicesFrame::CreateListColumn()
{
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("pnlNavigation"));
    column->setFixedWidth(ScaleToDPI(290));
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    lbInvoices = new QListWidget;
    lbInvoices->setObjectName(QStringLiteral("lbInvoices"));
    lbInvoices->setFont(TextFont());
    lbInvoices->setFrameShape(QFrame::NoFrame);
    // A long description gives way in the middle, so number and status stay in sight.
    lbInvoices->setTextElideMode(Qt::ElideMiddle);
    lbInvoices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbInvoices->setSpacing(ScaleToDPI(1));
    lbInvoices->setUniformItemSizes(true);
    connect(lbInvoices, &QListWidget::currentRowChanged, this, [this] {
        if (!fUpdating)
            ListClicked();
    });
    v->addWidget(lbInvoices, 1);

    // The filters' controls carry names of this page: the project list and the reports page
    // use the frames' given names for their own filters, and names are unique in the window.
    pnlFilters = new QWidget;
    pnlFilters->setObjectName(QStringLiteral("pnlInvoiceFilters"));
    auto* fv = new QVBoxLayout(pnlFilters);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(0);
    pnlFilterHeader = new QWidget;
    pnlFilterHeader->setObjectName(QStringLiteral("pnlInvoiceFilterHeader"));
    pnlFilterHeader->setAutoFillBackground(true);
    auto* hh = new QHBoxLayout(pnlFilterHeader);
    hh->setContentsMargins(ScaleToDPI(4), ScaleToDPI(3), ScaleToDPI(4), ScaleToDPI(3));
    btnFilterToggle = new QToolButton;
    btnFilterToggle->setObjectName(QStringLiteral("btnInvoiceFilterToggle"));
    btnFilterToggle->setAutoRaise(true);
    QFont glyphs = FaceFont(QStringLiteral("FontAwesome"));
    glyphs.setPixelSize(ScaleToDPI(11));
    btnFilterToggle->setFont(glyphs);
    btnFilterToggle->setText(ChevronRight);
    btnFilterToggle->setToolTip(QStringLiteral("Show or hide the filters"));
    FilterLabel = new QLabel(QStringLiteral(" Filters"));
    FilterLabel->setObjectName(QStringLiteral("FilterLabel"));
    FilterLabel->setFont(TextFont());
    FilterLabel->installEventFilter(this);
    hh->addWidget(btnFilterToggle);
    hh->addWidget(FilterLabel, 1);
    fv->addWidget(pnlFilterHeader);

    pnlFilterInner = new QWidget;
    pnlFilterInner->setObjectName(QStringLiteral("pnlFilterInner"));
    auto* grid = new QGridLayout(pnlFilterInner);
    grid->setContentsMargins(ScaleToDPI(6), ScaleToDPI(4), ScaleToDPI(6), ScaleToDPI(6));
    grid->setHorizontalSpacing(ScaleToDPI(5));
    grid->setVerticalSpacing(ScaleToDPI(4));
    clbFilterStatus = new TCheckedComboBox;
    clbFilterStatus->setObjectName(QStringLiteral("clbFilterStatus"));
    clbFilterStatus->setToolTip(QStringLiteral("Filter on status"));
    clbFilterStatus->SetEmptyText(QStringLiteral("(No status)"));
    for (int i = 0; i < 5; ++i)
        clbFilterStatus->AddItem(QString::fromLatin1(InvoiceStatusNames[i]), i);
    connect(clbFilterStatus, &TCheckedComboBox::Changed, this, &THVANInvoicesFrame::FilterChanged);
    edFilterText = new QLineEdit;
    edFilterText->setObjectName(QStringLiteral("edInvoiceFilterText"));
    edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
    edFilterText->setToolTip(QStringLiteral("Filter on text"));
    edFilterText->setClearButtonEnabled(true);
    connect(edFilterText, &QLineEdit::textChanged, this, &THVANInvoicesFrame::FilterChanged);
    const auto dateEdit = [this](const QString& name, const QString& caption, QCheckBox*& box,
                                 QDateEdit*& edit) {
        box = new QCheckBox(caption);
        box->setObjectName(QStringLiteral("cb") + name);
        edit = new QDateEdit;
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setToolTip(caption);
        edit->setEnabled(false);
        connect(box, &QCheckBox::toggled, this, [this, edit](bool on) {
            edit->setEnabled(on);
            FilterChanged();
        });
        connect(edit, &QDateEdit::dateChanged, this, &THVANInvoicesFrame::FilterChanged);
    };
    dateEdit(QStringLiteral("dtInvoiceFrom"), QStringLiteral("From date"), cbFromDate, dtFrom);
    dateEdit(QStringLiteral("dtInvoiceToDate"), QStringLiteral("To date"), cbToDate, dtToDate);
    cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"));
    cbFilterOlderYear->setObjectName(QStringLiteral("cbFilterOlderYear"));
    cbFilterClients = new QCheckBox(QStringLiteral("Hide invoices from other client"));
    cbFilterClients->setObjectName(QStringLiteral("cbFilterClients"));
    for (QCheckBox* box : {cbFilterOlderYear, cbFilterClients})
        connect(box, &QCheckBox::toggled, this, &THVANInvoicesFrame::FilterChanged);
    grid->addWidget(clbFilterStatus, 0, 0, 1, 2);
    grid->addWidget(edFilterText, 1, 0, 1, 2);
    grid->addWidget(cbFromDate, 2, 0);
    grid->addWidget(cbToDate, 2, 1);
    grid->addWidget(dtFrom, 3, 0);
    grid->addWidget(dtToDate, 3, 1);
    grid->addWidget(cbFilterOlderYear, 4, 0, 1, 2);
    grid->addWidget(cbFilterClients, 5, 0, 1, 2);
    fv->addWidget(pnlFilterInner);
    // Collapsed to its header until opened.
    pnlFilterInner->hide();
    connect(btnFilterToggle, &QToolButton::clicked, this, [this] {
        const bool open = !pnlFilterInner->isVisible();
        pnlFilterInner->setVisible(open);
        btnFilterToggle->setText(open ? ChevronDown : ChevronRight);
        // The shorter list keeps the selected invoice in sight.
        QTimer::singleShot(0, lbInvoices, [this] {
            if (QListWidgetItem* current = lbInvoices->currentItem())
                lbInvoices->scrollToItem(current);
        });
    });
    v->addWidget(pnlFilters);

    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("AeroPanel2"));
    bar->setFixedHeight(ScaleToDPI(40));
    PaintBackground(bar, ListBarColor);
    bar->installEventFilter(this);
    auto* bh = new QHBoxLayout(bar);
    bh->setContentsMargins(ScaleToDPI(6), 0, ScaleToDPI(6), 0);
    bh->setSpacing(ScaleToDPI(4));
    const auto button = [&](const QString& name, const QString& caption) {
        TTransparentButton* b = NewBarButton(name, caption, 16);
        bh->addWidget(b);
        return b;
    };
    btnAddInvoice = button(QStringLiteral("btnAddInvoice"), QStringLiteral("Add"));
    btnAddInvoice->OnClick = [this](QObject*) { AddInvoice(); };
    btnDeleteInvoice = button(QStringLiteral("btnDeleteInvoice"), QStringLiteral("Delete"));
    btnDeleteInvoice->OnClick = [this](QObject*) { DeleteInvoice(); };
    bh->addStretch(1);
    // The overview report comes with its own screen; until then the button is not offered.
    // Named for this page: the reports page's Print button carries the frame's given name.
    btnReport = button(QStringLiteral("btnInvoicesReport"), QStringLiteral("Report"));
    btnReport->hide();
    v->addWidget(bar);
    return column;
}

QWidget* THVANInvoicesFrame::CreateEditor()
{
    auto* part = new QWidget;
    part->setObjectName(QStringLiteral("pnlInvoiceMain"));
    auto* outer = new QVBoxLayout(part);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    sbEditor = new QScrollArea;
    sbEditor->setObjectName(QStringLiteral("sbEditor"));
    sbEditor->setWidgetResizable(true);
    sbEditor->setFrameShape(QFrame::NoFrame);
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
    dtDate = new QDateEdit;
    dtDate->setObjectName(QStringLiteral("dtDate"));
    dtDate->setCalendarPopup(true);
    dtDate->setFont(TextFont(14));
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(edNumber, 1);
    numberRow->addWidget(edDescription, 3);
    top->addLayout(numberRow, 1, 0);
    top->addWidget(dtDate, 1, 1);

    top->addWidget(caption(QStringLiteral("Client")), 2, 0);
    top->addWidget(caption(QStringLiteral("Invoice status")), 2, 1);
    cbClient = new QComboBox;
    cbClient->setObjectName(QStringLiteral("cbInvoiceClient"));
    cbClient->setFont(TextFont());
    cbClient->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbClient->setMinimumContentsLength(20);
    cbStatus = new QComboBox;
    cbStatus->setObjectName(QStringLiteral("cbStatus"));
    cbStatus->setFont(TextFont());
    cbStatus->setItemDelegate(new TStatusDelegate(cbStatus));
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
    lbPDFFileName->installEventFilter(this);
    kindColumn->addWidget(lbPDFFileName);
    kindColumn->addStretch(1);
    top->addLayout(kindColumn, 5, 1);
    top->setColumnStretch(0, 1);
    ev->addLayout(top);

    ev->addSpacing(ScaleToDPI(8));
    ev->addWidget(caption(QStringLiteral("Hourvane data")));
    fgActivities =
        NewTable(QStringLiteral("fgActivities"),
                 {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Task"),
                  QStringLiteral("Hours"), QStringLiteral("Price"), QStringLiteral("VAT"),
                  QStringLiteral("Total")});
    ev->addWidget(fgActivities);
    auto* sums = new QHBoxLayout;
    sums->addStretch(1);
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
    sums->addWidget(totalCaption(QStringLiteral("Total hours")));
    lblTotalHours = value(QStringLiteral("lblTotalHours"));
    sums->addWidget(lblTotalHours);
    sums->addSpacing(ScaleToDPI(20));
    sums->addWidget(totalCaption(QStringLiteral("Total:")));
    lblActivitiesTotal = value(QStringLiteral("lblActivitiesTotal"));
    sums->addWidget(lblActivitiesTotal);
    ev->addLayout(sums);

    ev->addSpacing(ScaleToDPI(8));
    ev->addWidget(caption(QStringLiteral("Invoice entries")));
    fgInvoiceItems =
        NewTable(QStringLiteral("fgInvoiceItems"),
                 {QStringLiteral("Show"), QStringLiteral("Description"), QStringLiteral("Task"),
                  QStringLiteral("Amount"), QStringLiteral("Unit"), QStringLiteral("Price"),
                  QStringLiteral("VAT"), QStringLiteral("Total")});
    ev->addWidget(fgInvoiceItems);
    auto* totals = new QGridLayout;
    totals->setColumnStretch(0, 1);
    const char* const totalNames[][2] = {{"Total excl. VAT", "lblTotalExclVAT"},
                                         {"VAT", "lblTotalVAT"},
                                         {"Total incl. VAT", "lblTotalIncVAT"}};
    QLabel* totalValues[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int row = i == 2 ? 3 : i;
        totals->addWidget(totalCaption(QString::fromLatin1(totalNames[i][0])), row, 1);
        totalValues[i] = value(QString::fromLatin1(totalNames[i][1]));
        totals->addWidget(totalValues[i], row, 2);
    }
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: #a0a0a0"));
    totals->addWidget(rule, 2, 1, 1, 2);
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
    pnlMain = part;
    pnlMain->installEventFilter(this);

    connect(edNumber, &QLineEdit::editingFinished, this, &THVANInvoicesFrame::CommitNumber);
    connect(edDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (THourvaneInvoice* invoice = Active(); invoice && !fUpdating) {
            invoice->SetDescription(text);
            Changed();
        }
    });
    connect(dtDate, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        THourvaneInvoice* invoice = Active();
        // Only a day the user picked: the stored time of day stays while the day does.
        if (!invoice || fUpdating || ToQDate(invoice->Date()) == date)
            return;
        invoice->SetDate(DateToSerial(date));
        Changed();
    });
    connect(cbClient, &QComboBox::currentIndexChanged, this, [this] {
        if (THourvaneInvoice* invoice = Active(); invoice && !fUpdating) {
            invoice->SetClientNumber(cbClient->currentData().toString());
            Changed();
            cbClient->update();
        }
    });
    connect(mmExtra, &QPlainTextEdit::textChanged, this, [this] {
        if (THourvaneInvoice* invoice = Active(); invoice && !fUpdating) {
            invoice->SetMemo(mmExtra->toPlainText());
            Changed();
        }
    });
    connect(cbInvoiceKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (THourvaneInvoice* invoice = Active(); invoice && !fUpdating && index >= 0) {
            invoice->SetInvoiceKind(InvoiceKindFromOrdinal(index));
            InvoiceToGUI(invoice, true);
            Changed();
        }
    });
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!fUpdating && index >= 0)
            ChangeStatus(InvoiceStatusFromOrdinal(index));
    });
    return part;
}

// --- The list ---

void THVANInvoicesFrame::Initialize()
{
    fUpdating = true;
    FilterToGUI(TInvoiceFilter::Parse(fRoot.Invoices().FilterSettings(), Now()));
    fUpdating = false;
    // Open invoices follow their activities; final ones stay as recorded.
    fAnnouncing = true;
    fRoot.Invoices().UpdateInvoiceItems(nullptr);
    fAnnouncing = false;
    FillClients();
    FillInvoiceList();
    ListClicked();
}

void THVANInvoicesFrame::FilterToGUI(const TInvoiceFilter& filter)
{
    for (int i = 0; i < 5; ++i)
        clbFilterStatus->SetChecked(i, filter.StatusShown(i));
    edFilterText->setText(filter.Text);
    cbFromDate->setChecked(filter.FromChecked);
    dtFrom->setDate(SerialToDate(filter.FromDay));
    dtFrom->setEnabled(filter.FromChecked);
    cbToDate->setChecked(filter.ToChecked);
    dtToDate->setDate(SerialToDate(filter.ToDay));
    dtToDate->setEnabled(filter.ToChecked);
    cbFilterOlderYear->setChecked(filter.HideOlderThanYear);
    cbFilterClients->setChecked(filter.SameClient);
}

TInvoiceFilter THVANInvoicesFrame::CurrentFilter() const
{
    TInvoiceFilter filter;
    filter.Statuses = 0;
    for (int i = 0; i < 5; ++i)
        if (clbFilterStatus->Checked(i))
            filter.Statuses |= 1U << i;
    filter.Text = edFilterText->text();
    filter.FromChecked = cbFromDate->isChecked();
    filter.FromDay = static_cast<int32_t>(DateToSerial(dtFrom->date()));
    filter.ToChecked = cbToDate->isChecked();
    filter.ToDay = static_cast<int32_t>(DateToSerial(dtToDate->date()));
    filter.HideOlderThanYear = cbFilterOlderYear->isChecked();
    filter.SameClient = cbFilterClients->isChecked();
    return filter;
}

void THVANInvoicesFrame::FilterChanged()
{
    if (!fUpdating)
        tmFilter->start();
}

void THVANInvoicesFrame::ResetFilters()
{
    fRoot.Invoices().SetFilterSettings(QString());
    fUpdating = true;
    FilterToGUI(TInvoiceFilter::Defaults(Now()));
    fUpdating = false;
    tmFilter->start();
}

void THVANInvoicesFrame::ShowFilterState(const TInvoiceFilter& filter)
{
    const bool active = filter.Active();
    QPalette pal = pnlFilterHeader->palette();
    pal.setColor(QPalette::Window, active ? ToQColor(ActiveFilterColor)
                                          : QApplication::palette().color(QPalette::Button));
    pal.setColor(QPalette::WindowText,
                 active ? QColor(Qt::white) : QApplication::palette().color(QPalette::ButtonText));
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::WindowText));
    pnlFilterHeader->setPalette(pal);
    FilterLabel->setText(active ? QStringLiteral(" Filters (Click to reset)")
                                : QStringLiteral(" Filters"));
    FilterLabel->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString stored = filter.ToText();
    if (fRoot.Invoices().FilterSettings() != stored) {
        fAnnouncing = true;
        fRoot.Invoices().SetFilterSettings(stored);
        fAnnouncing = false;
    }
}

THourvaneInvoice* THVANInvoicesFrame::InvoiceByUID(int64_t uid) const
{
    for (const auto& invoice : fRoot.Invoices())
        if (invoice->UID() == uid)
            return invoice.get();
    return nullptr;
}

THourvaneInvoice* THVANInvoicesFrame::Active() const
{
    const QListWidgetItem* item = lbInvoices->currentItem();
    return item ? InvoiceByUID(item->data(UIDRole).toLongLong()) : nullptr;
}

void THVANInvoicesFrame::FillInvoiceList()
{
    tmFilter->stop();
    THourvaneInvoiceList& invoices = fRoot.Invoices();
    // Sorting is a change the quick save hears: only when the order is not already right.
    bool sorted = true;
    for (int i = 1; i < invoices.Count() && sorted; ++i)
        sorted = !NaturalLess(invoices.Invoice(i)->Number(), invoices.Invoice(i - 1)->Number());
    if (!sorted) {
        fAnnouncing = true;
        invoices.SortByNumber();
        fAnnouncing = false;
    }
    const TInvoiceFilter filter = CurrentFilter();
    const THourvaneInvoice* keep = Active();
    bool selectRequest = false;
    if (!fInitSelectInvoice.isEmpty()) {
        if (const THourvaneInvoice* wanted = invoices.GetByName(fInitSelectInvoice))
            keep = wanted;
        fInitSelectInvoice.clear();
        selectRequest = true;
    }
    const QString reference = keep ? keep->ClientNumber() : QStringLiteral("_");
    const double now = Now();
    const bool wasUpdating = fUpdating;
    fUpdating = true;
    const int64_t shownBefore = keep ? keep->UID() : 0;
    lbInvoices->setUpdatesEnabled(false);
    lbInvoices->clear();
    int keepRow = -1;
    for (const auto& invoice : invoices) {
        if (!filter.Match(*invoice, reference, now))
            continue;
        auto* item = new QListWidgetItem(invoice->PrettyText());
        item->setData(UIDRole, QVariant::fromValue<qlonglong>(invoice->UID()));
        item->setToolTip(invoice->PrettyText());
        lbInvoices->addItem(item);
        if (invoice.get() == keep)
            keepRow = lbInvoices->count() - 1;
    }
    lbInvoices->setUpdatesEnabled(true);
    bool click = selectRequest;
    if (keepRow < 0) {
        keepRow = lbInvoices->count() - 1;
        click = true;
    }
    lbInvoices->setCurrentRow(keepRow);
    fUpdating = wasUpdating;
    // The editor shows what is selected: a new selection, or the same invoice asked for again.
    const THourvaneInvoice* now_ = Active();
    if (click || (now_ ? now_->UID() : 0) != shownBefore)
        ListClicked();
    ShowFilterState(filter);
}

void THVANInvoicesFrame::SelectInvoice(const QString& invoiceNumber)
{
    fInitSelectInvoice = invoiceNumber;
    const THourvaneInvoice* invoice = fRoot.Invoices().GetByName(invoiceNumber);
    if (!invoice)
        return;
    for (int i = 0; i < lbInvoices->count(); ++i)
        if (lbInvoices->item(i)->data(UIDRole).toLongLong() == invoice->UID()) {
            fUpdating = true;
            lbInvoices->setCurrentRow(i);
            fUpdating = false;
            ListClicked();
            return;
        }
}

void THVANInvoicesFrame::ListClicked()
{
    InvoiceToGUI(Active(), false);
    // The preview follows the selection while it shows.
    if (fPrintPreview && fPrintPreview->Widget()->isVisible()) {
        if (const THourvaneInvoice* invoice = Active())
            FillPreview(*invoice);
        else
            fPrintPreview->Widget()->hide();
    }
}

// --- Print or PDF ---

void THVANInvoicesFrame::ShowPDFLink(const THourvaneInvoice* invoice)
{
    const QString fileName = invoice ? invoice->LastPDFFileName() : QString();
    lbPDFFileName->setVisible(!fileName.isEmpty());
    if (fileName.isEmpty())
        return;
    const QFileInfo info(fileName);
    const QString text = QStringLiteral("%1 in %2").arg(info.fileName(), info.absolutePath());
    lbPDFFileName->setText(QStringLiteral("PDF: ") + text);
    lbPDFFileName->setToolTip(text);
}

void THVANInvoicesFrame::OpenPDF()
{
    const THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    // Only a PDF that is there: the stored name comes from a data file and is never run.
    const QFileInfo info(invoice->LastPDFFileName());
    if (info.isFile() && info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        BrowserLauncher().OpenWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void THVANInvoicesFrame::PreviewInvoice()
{
    const THourvaneInvoice* invoice = Active();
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
        fPrintPreview = fServices.Preview(pnlMain);
        if (!fPrintPreview)
            return;
        fPrintPreview->SetRendererType(rtInvoice);
        fPrintPreview->OnFieldChanged = [this] { PreviewFieldChanged(); };
    }
    QWidget* widget = fPrintPreview->Widget();
    // Over the editor and its bar, as large as they are.
    widget->setGeometry(pnlMain->rect());
    widget->show();
    widget->raise();
    FillPreview(*invoice);
}

void THVANInvoicesFrame::FillPreview(const THourvaneInvoice& invoice)
{
    fPreviewUID = invoice.UID();
    BuildInvoiceTemplateData(invoice, fPrintPreview->RenderData());
    fPrintPreview->SetFileName(invoice.ComputeFileName());
    fPrintPreview->SetFields(invoice.PreviewFields());
    fPrintPreview->UpdatePreview(fServices.TemplateDLL ? fServices.TemplateDLL() : QString());
}

void THVANInvoicesFrame::PreviewFieldChanged()
{
    THourvaneInvoice* invoice = InvoiceByUID(fPreviewUID);
    if (!invoice || !fPrintPreview)
        return;
    const QString fields = fPrintPreview->Fields();
    const QString pdf = fPrintPreview->PDFFileName();
    const QString layout = FieldValue(ParseFieldsText(fields), QStringLiteral("TemplateDLL"));
    if (fServices.SetTemplateDLL && !layout.isEmpty())
        fServices.SetTemplateDLL(layout);
    const bool changed =
        invoice->PreviewFields() != fields || (!pdf.isEmpty() && invoice->LastPDFFileName() != pdf);
    if (!changed)
        return;
    invoice->SetPreviewFields(fields);
    if (!pdf.isEmpty())
        invoice->SetLastPDFFileName(pdf);
    if (invoice == Active())
        ShowPDFLink(invoice);
    fAnnouncing = true;
    fRoot.Events().NotifyInvoices();
    fAnnouncing = false;
    Q_EMIT InvoiceChanged();
}

// --- Commands ---

void THVANInvoicesFrame::AddInvoice()
{
    if (TMessageBox::Question(this, QStringLiteral("Start a new invoice?"),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    fAnnouncing = true;
    THourvaneInvoice* invoice = fRoot.Invoices().AddNew(ProposeInvoiceNumber(fRoot));
    // Dated today, so that it stands within the usual filters.
    invoice->SetDate(std::floor(Now()));
    fAnnouncing = false;
    // Shown and selected whatever the filters, until the list is filled again.
    auto* item = new QListWidgetItem(invoice->PrettyText());
    item->setData(UIDRole, QVariant::fromValue<qlonglong>(invoice->UID()));
    fUpdating = true;
    lbInvoices->addItem(item);
    lbInvoices->setCurrentItem(item);
    fUpdating = false;
    ListClicked();
    Changed();
}

void THVANInvoicesFrame::DeleteInvoice()
{
    THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    if (IsFinal(invoice->Status())) {
        TMessageBox::Information(this, QStringLiteral("Cannot delete finalized invoices"));
        return;
    }
    const int64_t uid = invoice->UID();
    if (TMessageBox::Question(this, QStringLiteral("Delete invoice %1?").arg(invoice->Number()),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    invoice = InvoiceByUID(uid);
    if (!invoice)
        return;
    const int row = lbInvoices->currentRow();
    fAnnouncing = true;
    fRoot.Invoices().DeleteInvoice(invoice);
    fAnnouncing = false;
    fUpdating = true;
    delete lbInvoices->takeItem(row);
    lbInvoices->setCurrentRow(std::min(row, lbInvoices->count() - 1));
    fUpdating = false;
    ListClicked();
    fAnnouncing = true;
    fRoot.Events().NotifyInvoices();
    fAnnouncing = false;
    Q_EMIT InvoiceChanged();
}

void THVANInvoicesFrame::SelectStatusItem(THourvaneInvoiceStatus status)
{
    const bool was = fUpdating;
    fUpdating = true;
    cbStatus->setCurrentIndex(status);
    fUpdating = was;
}

void THVANInvoicesFrame::ChangeStatus(THourvaneInvoiceStatus newStatus)
{
    THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    const int64_t uid = invoice->UID();
    const THourvaneInvoiceStatus old = invoice->Status();
    fUpdating = true;
    if (!IsFinal(old) && IsFinal(newStatus)) {
        // What is recorded is what is billed now: copies and lines rebuilt first.
        fRoot.Invoices().UpdateInvoiceItems(invoice);
        invoice->ComputeInvoiceEntries(false);
        invoice->UpdateActivityPrices();
        bool recorded = false;
        if (InvoiceCarriesRunningActivity(*invoice)) {
            TMessageBox::Warning(
                this, QStringLiteral("Invoice %1 holds an activity that is still running. "
                                     "Stop it before you record the invoice.")
                          .arg(invoice->Number()));
        } else if (fServices.RecordInvoice) {
            recorded = fServices.RecordInvoice(this, uid, newStatus);
        } else if (TMessageBox::Question(
                       this,
                       QStringLiteral("Record invoice \"%1\" as %2?\r\n\r\n"
                                      "Important: The invoiced activities will be stored in the "
                                      "invoice. This means that the project activities are no "
                                      "longer 'connected' to the invoice.")
                           .arg(invoice->Number(), InvoiceStatusName(newStatus)),
                       TMessageBox::Yes | TMessageBox::No, TMessageBox::Yes) == TMessageBox::Yes) {
            if (THourvaneInvoice* again = InvoiceByUID(uid)) {
                RecordInvoiceAs(*again, newStatus, Now());
                recorded = true;
            }
        }
        invoice = InvoiceByUID(uid);
        if (invoice && !recorded)
            SelectStatusItem(invoice->Status());
    } else if (IsFinal(old) && !IsFinal(newStatus)) {
        int missing = 0;
        int changed = 0;
        invoice->Activities().CheckOriginalActivities(missing, changed);
        const QString question = QStringLiteral("Are you sure to restore the invoice to draft?");
        TMessageBox::TButton answer;
        if (missing + changed > 0) {
            answer = TMessageBox::Show(
                this, TMessageBox::TMessage(
                          TMessageBox::TKind::Warning,
                          QStringLiteral("Warning: your invoice will change! There are %1 missing "
                                         "activities and %2 changed activities.")
                                  .arg(missing)
                                  .arg(changed) +
                              QStringLiteral("\r\n\r\n") + question,
                          TMessageBox::Yes | TMessageBox::No, TMessageBox::No));
        } else {
            answer = TMessageBox::Question(
                this,
                QStringLiteral("You can safely restore the invoice, because all project "
                               "activities matches the invoice. \r\n\r\n") +
                    question,
                TMessageBox::Yes | TMessageBox::No, TMessageBox::Yes);
        }
        invoice = InvoiceByUID(uid);
        if (invoice && answer == TMessageBox::Yes) {
            invoice->SetStatus(newStatus);
            invoice->SetFinalDate(Now());
            invoice->ComputeInvoiceEntries(false);
            InvoiceToGUI(invoice, true);
        } else if (invoice) {
            SelectStatusItem(invoice->Status());
        }
    } else if (newStatus != old) {
        if (newStatus != isDraft)
            invoice->SetFinalDate(Now());
        invoice->SetStatus(newStatus);
    }
    fUpdating = false;
    invoice = InvoiceByUID(uid);
    if (!invoice)
        return;
    if (invoice->Status() != old) {
        UpdateEditState();
        ShowLinesAndCopies(*invoice);
        Changed();
    }
}

void THVANInvoicesFrame::CommitNumber()
{
    THourvaneInvoice* invoice = Active();
    if (!invoice || fUpdating)
        return;
    const QString typed = edNumber->text().trimmed();
    if (typed == invoice->Number())
        return;
    // Taken or empty: the edit shows the invoice's number again.
    if (InvoiceNumberFree(fRoot, typed, invoice) && invoice->ChangeInvoiceNumber(typed))
        Changed();
    const bool was = fUpdating;
    fUpdating = true;
    edNumber->setText(invoice->Number());
    fUpdating = was;
}

void THVANInvoicesFrame::Changed()
{
    THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    if (invoice->IsDraft())
        invoice->UpdatePersistentClient();
    if (QListWidgetItem* item = lbInvoices->currentItem();
        item && item->text() != invoice->PrettyText()) {
        item->setText(invoice->PrettyText());
        item->setToolTip(invoice->PrettyText());
    }
    fAnnouncing = true;
    fRoot.Events().NotifyInvoices();
    fAnnouncing = false;
    Q_EMIT InvoiceChanged();
}

// --- The editor ---

void THVANInvoicesFrame::FillClients()
{
    const QString keep = cbClient->currentData().toString();
    const bool was = fUpdating;
    fUpdating = true;
    cbClient->clear();
    cbClient->addItem(QStringLiteral("(No client...)"), QString());
    const THourvaneClientList& clients = fRoot.Clients();
    for (int i = clients.Count() - 1; i >= 0; --i) {
        const THourvaneClient& c = *clients.Clients(i);
        cbClient->addItem(QStringLiteral("%1 - %2 (%3) %4, %5")
                              .arg(c.Number(), c.Name(), c.Contact(), c.Address(), c.City()),
                          c.Number());
    }
    cbClient->setCurrentIndex(std::max(0, cbClient->findData(keep)));
    fUpdating = was;
}

void THVANInvoicesFrame::InvoiceToGUI(THourvaneInvoice* invoice, bool itemsOnly)
{
    if (!invoice) {
        pnlEditor->hide();
        lblNoInvoice->show();
        btnDeleteInvoice->setEnabled(false);
        btnPreview->setEnabled(false);
        ShowPDFLink(nullptr);
        return;
    }
    // Only an open invoice follows its activities; a final one is shown as recorded.
    if (invoice->IsDraft()) {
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
        int clientRow = cbClient->findData(number);
        if (clientRow < 0 && !number.isEmpty()) {
            // A number without a client: shown as unknown rather than as no client.
            cbClient->addItem(QStringLiteral("%1 (Unknown)").arg(number), number);
            clientRow = cbClient->count() - 1;
        }
        cbClient->setCurrentIndex(std::max(0, clientRow));
        if (!invoice->IsDraft() && !invoice->PersistentClient().Number().isEmpty()) {
            // A final invoice names the client as recorded.
            const THourvaneClient& c = *invoice->Client();
            cbClient->setItemText(
                cbClient->currentIndex(),
                QStringLiteral("%1 - %2 (%3) %4, %5")
                    .arg(c.Number(), c.Name(), c.Contact(), c.Address(), c.City()));
        }
        dtDate->setDate(ToQDate(invoice->Date()));
        mmExtra->setPlainText(invoice->Memo());
        cbInvoiceKind->setCurrentIndex(invoice->InvoiceKind());
        ShowPDFLink(invoice);
    }
    ShowLinesAndCopies(*invoice);
    UpdateEditState();
    fUpdating = was;
}

void THVANInvoicesFrame::ShowLinesAndCopies(const THourvaneInvoice& invoice)
{
    const auto money = [this](double value) { return InvoiceMoneyText(fRoot, value); };
    const auto percent = [](double vat) { return FormatFloat(QStringLiteral("0.0%"), vat * 100); };
    const THourvaneInvoiceActivityList& copies = invoice.Activities();
    fgActivities->setRowCount(copies.Count());
    double hours = 0;
    double sum = 0;
    for (int i = 0; i < copies.Count(); ++i) {
        const THourvaneInvoiceActivity& copy = *copies[i];
        fgActivities->setItem(
            i, 0, Cell(FormatDateOrDefault(QStringLiteral("ddddd"), copy.StartTime(), QString())));
        fgActivities->setItem(
            i, 1, Cell(copy.ProjectName() + QStringLiteral(" - ") + copy.Description()));
        fgActivities->setItem(i, 2, Cell(copy.Task()));
        fgActivities->setItem(i, 3, Cell(DurationClockText(copy.Duration(), false), true));
        QTableWidgetItem* price = Cell(money(copy.Price()), true);
        if (copy.PriceModified()) {
            QFont bold = fgActivities->font();
            bold.setBold(true);
            price->setFont(bold);
        }
        fgActivities->setItem(i, 4, price);
        fgActivities->setItem(i, 5, Cell(percent(copy.VAT()), true));
        fgActivities->setItem(i, 6, Cell(money(copy.Total()), true));
        hours += copy.Duration();
        sum += copy.Total();
    }
    FitHeight(*fgActivities);
    lblTotalHours->setText(DurationClockText(hours, false));
    lblActivitiesTotal->setText(money(sum));

    const THourvaneInvoiceItemList& lines = invoice.Items();
    fgInvoiceItems->setRowCount(lines.Count());
    for (int i = 0; i < lines.Count(); ++i) {
        const THourvaneInvoiceItem& line = *lines[i];
        auto* show = new QTableWidgetItem;
        show->setFlags(Qt::ItemIsEnabled);
        show->setCheckState(line.Visible() ? Qt::Checked : Qt::Unchecked);
        fgInvoiceItems->setItem(i, 0, show);
        fgInvoiceItems->setItem(i, 1, Cell(line.Description()));
        fgInvoiceItems->setItem(i, 2, Cell(line.Task()));
        const bool figures = line.ItemType() == iiuTime || !line.Task().isEmpty();
        const auto figure = [&](const QString& text) {
            return Cell(figures ? text : QString(), true);
        };
        fgInvoiceItems->setItem(i, 3, figure(FormatFloat(QStringLiteral("0.00"), line.Amount())));
        fgInvoiceItems->setItem(i, 4, Cell(line.ItemUnit()));
        fgInvoiceItems->setItem(i, 5, figure(money(line.Price())));
        fgInvoiceItems->setItem(i, 6, figure(percent(line.VAT())));
        fgInvoiceItems->setItem(i, 7, figure(money(line.Total())));
    }
    FitHeight(*fgInvoiceItems);
    lblTotalExclVAT->setText(money(invoice.TotalExclVAT()));
    lblTotalVAT->setText(money(invoice.TotalVAT()));
    lblTotalIncVAT->setText(money(invoice.TotalIncVAT()));
}

void THVANInvoicesFrame::UpdateEditState()
{
    const THourvaneInvoice* invoice = Active();
    btnDeleteInvoice->setEnabled(invoice != nullptr);
    btnPreview->setEnabled(invoice != nullptr && static_cast<bool>(fServices.Preview));
    const bool draft = invoice && invoice->Status() == isDraft;
    for (QWidget* control : std::initializer_list<QWidget*>{edNumber, edDescription, cbClient,
                                                            cbInvoiceKind, mmExtra, dtDate})
        control->setEnabled(draft);
    const QColor text = QApplication::palette().color(
        QPalette::Active, draft ? QPalette::WindowText : QPalette::PlaceholderText);
    for (QLabel* label : fTotalLabels) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, text);
        label->setPalette(pal);
    }
    fgActivities->setEnabled(draft);
    fgInvoiceItems->setEnabled(draft);
}

// --- The wheel and the filter label ---

bool THVANInvoicesFrame::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    if (lbInvoices->rect().contains(lbInvoices->mapFromGlobal(globalPos)))
        lbInvoices->setFocus();
    // The preview over the editor scrolls its own pages.
    if (!sbEditor->rect().contains(sbEditor->mapFromGlobal(globalPos)) ||
        (fPrintPreview && fPrintPreview->Widget()->isVisible()))
        return false;
    QScrollBar* bar = sbEditor->verticalScrollBar();
    const int steps = 2 * bar->singleStep() * (angleDelta < 0 ? 1 : -1);
    bar->setValue(std::clamp(bar->value() + steps, 0, bar->maximum()));
    return true;
}

bool THVANInvoicesFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only the wheel of this window (an open list is a window of its own). Over the editor
        // the page takes it even from a box, which would otherwise change the invoice's status
        // or date under a user who only meant to scroll.
        if (widget && widget->window() == window()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().y() != 0 &&
                HandleMouseWheel(wheel->globalPosition().toPoint(), wheel->angleDelta().y()))
                return true;
        }
    } else if (watched == pnlMain && event->type() == QEvent::Resize && fPrintPreview) {
        fPrintPreview->Widget()->setGeometry(pnlMain->rect());
    } else if (watched == lbPDFFileName && event->type() == QEvent::MouseButtonRelease) {
        OpenPDF();
        return true;
    } else if (watched == FilterLabel && event->type() == QEvent::MouseButtonRelease) {
        if (CurrentFilter().Active())
            ResetFilters();
        return true;
    }
    return THourvanePage::eventFilter(watched, event);
}

void THVANInvoicesFrame::showEvent(QShowEvent* event)
{
    THourvanePage::showEvent(event);
    qApp->installEventFilter(this);
}

void THVANInvoicesFrame::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    THourvanePage::hideEvent(event);
}
