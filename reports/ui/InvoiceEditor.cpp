#include "reports/ui/InvoiceEditor.h"
#include "reports/ui/PageParts.h"

#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoBrowseURL.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"
#include "platform/Fonts.h"
#include "platform/FormatFloat.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceTemplateData.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

namespace {

constexpr TColor EditorBarColor = 4013389;
constexpr TColor StatusNoteColor = 3487029;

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
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating) {
            invoice->SetClientNumber(cbClient->currentData().toString());
            Q_EMIT Changed();
            cbClient->update();
        }
    });
    connect(mmExtra, &QPlainTextEdit::textChanged, this, [this] {
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating) {
            invoice->SetMemo(mmExtra->toPlainText());
            Q_EMIT Changed();
        }
    });
    connect(cbInvoiceKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (THourvaneInvoice* invoice = Invoice(); invoice && !fUpdating && index >= 0) {
            invoice->SetInvoiceKind(InvoiceKindFromOrdinal(index));
            ShowInvoice(invoice, true);
            Q_EMIT Changed();
        }
    });
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!fUpdating && index >= 0)
            Q_EMIT StatusChosen(InvoiceStatusFromOrdinal(index));
    });
    installEventFilter(this);
    ShowInvoice(nullptr, false);
}

THVANInvoiceEditor::~THVANInvoiceEditor() = default;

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
    // Only a PDF that is there: the stored name comes from a data file and is never run.
    const QFileInfo info(invoice->LastPDFFileName());
    if (info.isFile() && info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        BrowserLauncher().OpenWithDesktop(QUrl::fromLocalFile(info.absoluteFilePath()));
}

void THVANInvoiceEditor::PreviewInvoice()
{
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
    widget->show();
    widget->raise();
    FillPreview(*invoice);
}

void THVANInvoiceEditor::FillPreview(const THourvaneInvoice& invoice)
{
    fPreviewUID = invoice.UID();
    BuildInvoiceTemplateData(invoice, fPrintPreview->RenderData());
    fPrintPreview->SetFileName(invoice.ComputeFileName());
    fPrintPreview->SetFields(invoice.PreviewFields());
    fPrintPreview->UpdatePreview(fServices.TemplateDLL ? fServices.TemplateDLL() : QString());
}

void THVANInvoiceEditor::PreviewFieldChanged()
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
    if (invoice == Invoice())
        ShowPDFLink(invoice);
    Q_EMIT Changed();
}

void THVANInvoiceEditor::CommitNumber()
{
    THourvaneInvoice* invoice = Invoice();
    if (!invoice || fUpdating)
        return;
    const QString typed = edNumber->text().trimmed();
    if (typed == invoice->Number())
        return;
    // Taken or empty: the edit shows the invoice's number again.
    if (InvoiceNumberFree(fRoot, typed, invoice) && invoice->ChangeInvoiceNumber(typed))
        Q_EMIT Changed();
    const bool was = fUpdating;
    fUpdating = true;
    edNumber->setText(invoice->Number());
    fUpdating = was;
}

void THVANInvoiceEditor::FillTaskAndClientLists()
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

void THVANInvoiceEditor::ShowInvoice(THourvaneInvoice* invoice, bool itemsOnly)
{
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
    // The preview follows the invoice shown while it shows.
    if (!itemsOnly && PreviewVisible())
        FillPreview(*invoice);
}

void THVANInvoiceEditor::ShowLinesAndCopies(const THourvaneInvoice& invoice)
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

void THVANInvoiceEditor::UpdateEditState()
{
    const THourvaneInvoice* invoice = Invoice();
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

bool THVANInvoiceEditor::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    // The preview over the editor scrolls its own pages.
    if (!sbEditor->rect().contains(sbEditor->mapFromGlobal(globalPos)) ||
        (fPrintPreview && fPrintPreview->Widget()->isVisible()))
        return false;
    QScrollBar* bar = sbEditor->verticalScrollBar();
    const int steps = 2 * bar->singleStep() * (angleDelta < 0 ? 1 : -1);
    bar->setValue(std::clamp(bar->value() + steps, 0, bar->maximum()));
    return true;
}

bool THVANInvoiceEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Resize && fPrintPreview) {
        fPrintPreview->Widget()->setGeometry(rect());
    } else if (watched == lbPDFFileName && event->type() == QEvent::MouseButtonRelease) {
        OpenPDF();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
