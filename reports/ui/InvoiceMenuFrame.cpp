/*
 * Edits the options of one invoice in a drop-down frame and writes each accepted change straight
 * into the model. ShowFor builds the frame, gives it the invoice's id and the callbacks, fills it
 * and hands it to the drop-down host. Each handler looks the invoice up again through Invoice and
 * stops when it is gone. Fill and the handlers share fFilling, which keeps values set by code from
 * being taken for the user's.
 */
#include "reports/ui/InvoiceMenuFrame.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "reports/InvoiceRules.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLabel* Heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel* Note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x70, 0x70, 0x78));
    label->setPalette(palette);
    return label;
}

} // namespace

TInvoiceMenuFrame::TInvoiceMenuFrame(THourvane& root, QWidget* parent)
    : TDropDownFrameBase(parent), fRoot(root)
{
    setObjectName(QStringLiteral("InvoiceMenuFrame"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(ScaleToDPI(10), ScaleToDPI(8), ScaleToDPI(10), ScaleToDPI(10));
    grid->setHorizontalSpacing(ScaleToDPI(10));
    grid->setVerticalSpacing(ScaleToDPI(6));
    grid->addWidget(Heading(QStringLiteral("Invoice options"), this), 0, 0, 1, 2);

    cbInvoiceDuePeriod = new QComboBox(this);
    cbInvoiceDuePeriod->setObjectName(QStringLiteral("cbInvoiceDuePeriod"));
    cbInvoiceDuePeriod->setEditable(true);
    // Typed text is only read, never added to the list when Enter is pressed.
    cbInvoiceDuePeriod->setInsertPolicy(QComboBox::NoInsert);
    // A picked entry reaches DuePeriodChanged as its whole text, the same way as a typed one, so
    // each entry must be readable by DuePeriodFromText.
    cbInvoiceDuePeriod->addItems(
        {QStringLiteral("7 days (one week)"), QStringLiteral("14 days (two weeks)"),
         QStringLiteral("21 days (three weeks)"), QStringLiteral("28 days (four weeks)")});
    grid->addWidget(new QLabel(QStringLiteral("Invoice due period:"), this), 1, 0);
    grid->addWidget(cbInvoiceDuePeriod, 1, 1);
    lblDuePeriodRefused = new QLabel(this);
    lblDuePeriodRefused->setObjectName(QStringLiteral("lblDuePeriodRefused"));
    lblDuePeriodRefused->setWordWrap(true);
    {
        QPalette palette = lblDuePeriodRefused->palette();
        palette.setColor(QPalette::WindowText, QColor(0xB0, 0x10, 0x10));
        lblDuePeriodRefused->setPalette(palette);
    }
    lblDuePeriodRefused->hide();
    grid->addWidget(lblDuePeriodRefused, 2, 1);

    edPurchaseOrder = new QLineEdit(this);
    edPurchaseOrder->setObjectName(QStringLiteral("edPurchaseOrder"));
    edPurchaseOrder->setPlaceholderText(QStringLiteral("Enter purchase order number here..."));
    grid->addWidget(new QLabel(QStringLiteral("Purchase Order"), this), 3, 0);
    grid->addWidget(edPurchaseOrder, 3, 1);
    grid->addWidget(Note(QStringLiteral("Purchase order are used for PDF exports"), this), 4, 1);

    cbGrouping = new QComboBox(this);
    cbGrouping->setObjectName(QStringLiteral("cbGrouping"));
    // The position of an entry is the ordinal of its grouping: Fill selects by it and
    // GroupingChosen converts the index back, so the order must not change.
    cbGrouping->addItems(
        {QStringLiteral("Group invoice items on project, task and price (default)"),
         QStringLiteral("Group invoice items on project and price"),
         QStringLiteral("Group invoice items on price only")});
    grid->addWidget(new QLabel(QStringLiteral("Invoice items grouping type:"), this), 5, 0, 1, 2);
    grid->addWidget(cbGrouping, 6, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    // Connected last, so the first entry that addItems selects is not heard. The two text signals
    // also fire when code sets a text, hence fFilling; activated comes only from a choice by the
    // user.
    connect(cbInvoiceDuePeriod, &QComboBox::currentTextChanged, this,
            &TInvoiceMenuFrame::DuePeriodChanged);
    connect(edPurchaseOrder, &QLineEdit::textChanged, this,
            &TInvoiceMenuFrame::PurchaseOrderChanged);
    connect(cbGrouping, &QComboBox::activated, this, &TInvoiceMenuFrame::GroupingChosen);
}

TInvoiceMenuFrame::~TInvoiceMenuFrame() = default;

// The pointer is good only as long as the invoice stays in the root's list, so callers fetch it
// anew instead of keeping it. An id of 0, or one no longer listed, gives null.
THourvaneInvoice* TInvoiceMenuFrame::Invoice() const
{
    if (fInvoiceUID == 0)
        return nullptr;
    for (const auto& invoice : fRoot.Invoices())
        if (invoice->UID() == fInvoiceUID)
            return invoice.get();
    return nullptr;
}

// Only the id changes here; the controls follow with the next Fill.
void TInvoiceMenuFrame::SetInvoice(const THourvaneInvoice* invoice)
{
    fInvoiceUID = invoice ? invoice->UID() : 0;
}

void TInvoiceMenuFrame::Fill()
{
    const THourvaneInvoice* invoice = Invoice();
    // Without an invoice the status counts as rejected, which lies beyond both status tests below.
    const THourvaneInvoiceStatus status = invoice ? invoice->Status() : isRejected;
    fFilling = true;
    cbInvoiceDuePeriod->setEditText(invoice ? QStringLiteral("%1 days").arg(invoice->DuePeriod())
                                            : QString());
    // The comparison relies on the order of the status enum: every status up to isApproved leaves
    // the period editable.
    cbInvoiceDuePeriod->setEnabled(invoice && status <= isApproved);
    // A refusal belongs to a text typed earlier, which the line above has just replaced.
    lblDuePeriodRefused->hide();
    edPurchaseOrder->setText(invoice ? invoice->PurchaseOrder() : QString());
    edPurchaseOrder->setEnabled(invoice && invoice->IsDraft());
    cbGrouping->setCurrentIndex(invoice ? invoice->Grouping() : 0);
    cbGrouping->setEnabled(invoice && status == isDraft);
    fFilling = false;
}

void TInvoiceMenuFrame::Tell()
{
    // Calling an empty std::function throws, so a frame without a callback is checked for here.
    if (OnChanged)
        OnChanged();
}

// Runs at every keystroke, so each text that gives a new positive number is stored at once,
// without waiting for Enter. With a period of 14, a blank box that yields 0 shows "No number of
// days. The due period stays 14 days." and leaves the invoice alone.
void TInvoiceMenuFrame::DuePeriodChanged(const QString& text)
{
    THourvaneInvoice* invoice = Invoice();
    if (fFilling || !invoice)
        return;
    const int32_t days = DuePeriodFromText(text);
    // A text that names no number of days is not taken, and the frame says so while it
    // shows: the invoice keeps its period, never one the text did not give.
    const bool refused = days <= 0;
    lblDuePeriodRefused->setVisible(refused);
    if (refused)
        lblDuePeriodRefused->setText(
            (text.trimmed().isEmpty()
                 ? QStringLiteral("No number of days.")
                 : QStringLiteral("\"%1\" is not a number of days.").arg(text.trimmed())) +
            QStringLiteral(" The due period stays %1 days.").arg(invoice->DuePeriod()));
    // A text that gives the period already stored hides the refusal above but tells no change.
    if (days <= 0 || days == invoice->DuePeriod())
        return;
    invoice->SetDuePeriod(days);
    Tell();
}

void TInvoiceMenuFrame::PurchaseOrderChanged(const QString& text)
{
    THourvaneInvoice* invoice = Invoice();
    if (fFilling || !invoice || !invoice->IsDraft() || text == invoice->PurchaseOrder())
        return;
    invoice->SetPurchaseOrder(text);
    Tell();
}

// Regrouping throws away edited lines, so it asks first, with No as the default. Choosing the
// grouping already in use ends before the question.
void TInvoiceMenuFrame::GroupingChosen(int index)
{
    THourvaneInvoice* invoice = Invoice();
    if (fFilling || !invoice || invoice->Status() != isDraft || index < 0 ||
        index == invoice->Grouping())
        return;
    StartUpdate();
    const TMessageBox::TButton answer = TMessageBox::Question(
        this,
        QStringLiteral("This will update your invoice items from activities and loose your "
                       "modifications, continue?"),
        TMessageBox::Yes | TMessageBox::No, TMessageBox::No);
    StopUpdate();
    // The question runs an event loop in which the invoice may be deleted, so the pointer from
    // before it must not be used any more.
    invoice = Invoice();
    if (!invoice)
        return;
    // Any answer but Yes counts as No. The box already shows the new choice by now and has to be
    // set back.
    if (answer != TMessageBox::Yes) {
        // Nothing changed, and the box says so.
        fFilling = true;
        cbGrouping->setCurrentIndex(invoice->Grouping());
        fFilling = false;
        return;
    }
    // The new grouping has to be in place before the time lines are built from it.
    invoice->SetGrouping(InvoiceGroupingFromOrdinal(index));
    // The time lines anew from the copies: edited prices and VAT go, and so do the copies'.
    invoice->ComputeInvoiceEntries(true);
    invoice->UpdateActivityPrices();
    // The editor shows the rebuilt lines first, so whoever hears of the change afterwards finds it
    // up to date.
    if (OnRequireUpdate)
        OnRequireUpdate();
    Tell();
}

void TInvoiceMenuFrame::ShowFor(QWidget* caller, THourvane& root, const THourvaneInvoice& invoice,
                                std::function<void()> onChanged,
                                std::function<void()> onRequireUpdate)
{
    // Tested before the frame is made, so an early return leaves nothing to free.
    if (!caller || !TDropDownFrame::CanClick(caller))
        return;
    auto* frame = new TInvoiceMenuFrame(root);
    frame->SetInvoice(&invoice);
    frame->OnChanged = std::move(onChanged);
    frame->OnRequireUpdate = std::move(onRequireUpdate);
    frame->Fill();
    // The width is at least 380 scaled pixels: a hint of 300 becomes 380 and one of 420 stays. The
    // height is that of the hint.
    frame->resize(frame->sizeHint().expandedTo(QSize(ScaleToDPI(380), 0)));
    TDropDownFrame::Execute(caller, nullptr, frame, true, true, true);
}
