#include "reports/ui/InvoicesFrame.h"
#include "reports/ui/InvoiceFilterPanel.h"
#include "reports/ui/PageParts.h"

#include "controls/MessageBox.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "platform/Fonts.h"
#include "reports/InvoiceRules.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int UIDRole = Qt::UserRole + 1;
constexpr TColor ListBarColor = 5593180;
// A pale yellow: a note, not a warning.
constexpr TColor FilterNoteColor = 0xD8F4FF;

QFont TextFont(int pixels = 12)
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(pixels));
    return font;
}

bool IsFinal(THourvaneInvoiceStatus status)
{
    return status == isApproved || status == isPaid || status == isRejected;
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
    fEditor = new THVANInvoiceEditor(fRoot, fServices, this);
    fEditor->setObjectName(QStringLiteral("pnlInvoiceMain"));
    h->addWidget(fEditor, 1);
    connect(fEditor, &THVANInvoiceEditor::Changed, this, &THVANInvoicesFrame::Changed);
    connect(fEditor, &THVANInvoiceEditor::StatusChosen, this, &THVANInvoicesFrame::ChangeStatus);

    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, [this] {
        // Whoever changed the invoices (this page's editor, another screen, a load): listed
        // again, the invoice in the editor kept by id and listed whatever the filters, so an
        // edit that takes it out of the filter does not take it from under the user. The
        // editor is shown again only when another invoice comes to be selected. A change made
        // while the list is filled (its sort) is listed by that filling.
        if (!fFilling && !fUpdating && isVisible())
            Refill(true);
    });
    const auto lists = [this] {
        if (isVisible())
            fEditor->FillTaskAndClientLists();
    };
    connect(&fRoot.Events(), &THourvaneEvents::ClientsChanged, this, lists);
    connect(&fRoot.Events(), &THourvaneEvents::TasksChanged, this, lists);
    UpdateEditState();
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

    // Under the list, while the invoice just changed is listed although the filter hides it.
    lbFilterHides = new QLabel;
    lbFilterHides->setObjectName(QStringLiteral("lbFilterHides"));
    lbFilterHides->setFont(TextFont());
    lbFilterHides->setWordWrap(true);
    lbFilterHides->setTextFormat(Qt::RichText);
    lbFilterHides->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    lbFilterHides->setContentsMargins(ScaleToDPI(8), ScaleToDPI(6), ScaleToDPI(8), ScaleToDPI(6));
    PaintBackground(lbFilterHides, FilterNoteColor);
    lbFilterHides->hide();
    connect(lbFilterHides, &QLabel::linkActivated, this, [this] {
        QMetaObject::invokeMethod(this, &THVANInvoicesFrame::ShowPinnedInvoice,
                                  Qt::QueuedConnection);
    });
    v->addWidget(lbFilterHides);

    // The filters' controls carry names of this page: the project list and the reports page
    // use the frames' given names for their own filters, and names are unique in the window.
    TInvoiceFilterPanelNames names;
    names.Panel = QStringLiteral("pnlInvoiceFilters");
    names.Header = QStringLiteral("pnlInvoiceFilterHeader");
    names.Toggle = QStringLiteral("btnInvoiceFilterToggle");
    names.Label = QStringLiteral("FilterLabel");
    names.Inner = QStringLiteral("pnlFilterInner");
    names.Status = QStringLiteral("clbFilterStatus");
    names.Text = QStringLiteral("edInvoiceFilterText");
    names.FromDate = QStringLiteral("dtInvoiceFrom");
    names.ToDate = QStringLiteral("dtInvoiceToDate");
    names.OlderYear = QStringLiteral("cbFilterOlderYear");
    names.Clients = QStringLiteral("cbFilterClients");
    pnlFilters = new TInvoiceFilterPanel(names);
    connect(pnlFilters, &TInvoiceFilterPanel::Changed, this, &THVANInvoicesFrame::FilterChanged);
    connect(pnlFilters, &TInvoiceFilterPanel::ResetRequested, this,
            &THVANInvoicesFrame::ResetFilters);
    connect(pnlFilters, &TInvoiceFilterPanel::Toggled, this, [this] {
        // The shorter list keeps the selected invoice in sight.
        QTimer::singleShot(0, lbInvoices, [this] {
            if (QListWidgetItem* current = lbInvoices->currentItem())
                lbInvoices->scrollToItem(current);
        });
    });
    v->addWidget(pnlFilters);

    auto* bar = new QWidget;
    pnlListBar = bar;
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
    // Named for this page: the reports page's Print button carries the frame's given name.
    btnReport = button(QStringLiteral("btnInvoicesReport"), QStringLiteral("Report"));
    btnReport->OnClick = [this](QObject*) { ShowReport(); };
    v->addWidget(bar);
    return column;
}

// --- The list ---

void THVANInvoicesFrame::Initialize()
{
    // The page shown anew lists what its filter lets through.
    fPinnedUID = 0;
    {
        const QScopedValueRollback<bool> updating(fUpdating, true);
        pnlFilters->SetFilter(TInvoiceFilter::Parse(fRoot.Invoices().FilterSettings(), Now()));
        // Open invoices follow their activities; final ones stay as recorded.
        fRoot.Invoices().UpdateInvoiceItems(nullptr);
    }
    fEditor->Initialize();
    FillInvoiceList();
    ListClicked();
}

bool THVANInvoicesFrame::Leave()
{
    fEditor->CommitPending();
    return true;
}

TInvoiceFilter THVANInvoicesFrame::CurrentFilter() const
{
    return pnlFilters->Filter();
}

void THVANInvoicesFrame::FilterChanged()
{
    if (!fUpdating)
        tmFilter->start();
}

void THVANInvoicesFrame::ResetFilters()
{
    fRoot.Invoices().SetFilterSettings(QString());
    {
        const QScopedValueRollback<bool> updating(fUpdating, true);
        pnlFilters->SetFilter(TInvoiceFilter::Defaults(Now()));
    }
    tmFilter->start();
}

void THVANInvoicesFrame::ShowFilterState(const TInvoiceFilter& filter)
{
    pnlFilters->ShowState(filter.Active());
    const QString stored = filter.ToText();
    fRoot.Invoices().SetFilterSettings(stored);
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
    Refill(false);
}

void THVANInvoicesFrame::Refill(bool keepShown)
{
    tmFilter->stop();
    ++fFills;
    const QScopedValueRollback<bool> filling(fFilling, true);
    THourvaneInvoiceList& invoices = fRoot.Invoices();
    // Sorting is a change the quick save hears: only when the order is not already right.
    bool sorted = true;
    for (int i = 1; i < invoices.Count() && sorted; ++i)
        sorted = !NaturalLess(invoices.Invoice(i)->Number(), invoices.Invoice(i - 1)->Number());
    if (!sorted)
        invoices.SortByNumber();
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
    const int64_t shownBefore = keep ? keep->UID() : 0;
    bool click = selectRequest;
    {
        const QScopedValueRollback<bool> updating(fUpdating, true);
        lbInvoices->setUpdatesEnabled(false);
        lbInvoices->clear();
        int keepRow = -1;
        for (const auto& invoice : invoices) {
            const bool pinned = fPinnedUID != 0 && invoice->UID() == fPinnedUID;
            const bool hidden = !filter.Match(*invoice, reference, now);
            if (hidden && !pinned && !(keepShown && invoice.get() == keep))
                continue;
            auto* item = new QListWidgetItem(invoice->PrettyText());
            item->setData(UIDRole, QVariant::fromValue<qlonglong>(invoice->UID()));
            item->setToolTip(invoice->PrettyText());
            if (hidden) {
                QFont font = item->font();
                font.setItalic(true);
                item->setFont(font);
            }
            lbInvoices->addItem(item);
            if (invoice.get() == keep)
                keepRow = lbInvoices->count() - 1;
        }
        lbInvoices->setUpdatesEnabled(true);
        if (keepRow < 0) {
            keepRow = lbInvoices->count() - 1;
            click = true;
        }
        lbInvoices->setCurrentRow(keepRow);
    }
    // The editor shows what is selected: a new selection, or the same invoice asked for again.
    const THourvaneInvoice* now_ = Active();
    if (click || (now_ ? now_->UID() : 0) != shownBefore)
        ListClicked();
    ShowFilterState(filter);
    UpdateFilterNote();
}

void THVANInvoicesFrame::UpdateFilterNote()
{
    const THourvaneInvoice* pinned = fPinnedUID != 0 ? InvoiceByUID(fPinnedUID) : nullptr;
    const TInvoiceFilter filter = CurrentFilter();
    if (!pinned || filter.Match(*pinned, pinned->ClientNumber(), Now())) {
        lbFilterHides->hide();
        return;
    }
    const QString number = pinned->Number().toHtmlEscaped();
    if (!filter.StatusShown(pinned->Status())) {
        const QString status = InvoiceStatusName(pinned->Status()).toLower();
        lbFilterHides->setText(QStringLiteral("Invoice %1 is %2, and the filter hides %2 invoices. "
                                              "<a href=\"show\">Show %2 invoices</a>")
                                   .arg(number, status));
    } else {
        lbFilterHides->setText(QStringLiteral("The filter hides invoice %1 (%2). "
                                              "<a href=\"show\">Clear the filter</a>")
                                   .arg(number, filter.Description().toHtmlEscaped()));
    }
    lbFilterHides->show();
}

void THVANInvoicesFrame::ShowPinnedInvoice()
{
    const THourvaneInvoice* pinned = fPinnedUID != 0 ? InvoiceByUID(fPinnedUID) : nullptr;
    if (!pinned)
        return;
    TInvoiceFilter filter = CurrentFilter();
    filter.Statuses |= 1U << pinned->Status();
    if (!filter.Match(*pinned, pinned->ClientNumber(), Now()))
        filter = TInvoiceFilter::Defaults(Now());
    {
        const QScopedValueRollback<bool> updating(fUpdating, true);
        pnlFilters->SetFilter(filter);
    }
    FillInvoiceList();
}

void THVANInvoicesFrame::SelectInvoice(const QString& invoiceNumber)
{
    fInitSelectInvoice = invoiceNumber;
    const THourvaneInvoice* invoice = fRoot.Invoices().GetByName(invoiceNumber);
    if (!invoice)
        return;
    for (int i = 0; i < lbInvoices->count(); ++i)
        if (lbInvoices->item(i)->data(UIDRole).toLongLong() == invoice->UID()) {
            // Selected now: the next filling (the model's next signal) keeps it as any other.
            fInitSelectInvoice.clear();
            {
                const QScopedValueRollback<bool> updating(fUpdating, true);
                lbInvoices->setCurrentRow(i);
            }
            ListClicked();
            return;
        }
}

void THVANInvoicesFrame::ListClicked()
{
    // Another invoice chosen: the one just changed is listed by the filter again.
    if (fPinnedUID != 0 && (!Active() || Active()->UID() != fPinnedUID)) {
        fPinnedUID = 0;
        lbFilterHides->hide();
    }
    fEditor->ShowInvoice(Active(), false);
    UpdateEditState();
}

void THVANInvoicesFrame::UpdateEditState()
{
    btnDeleteInvoice->setEnabled(Active() != nullptr);
    fEditor->UpdateEditState();
}

void THVANInvoicesFrame::PreviewInvoice()
{
    fEditor->PreviewInvoice();
}

// --- Commands ---

void THVANInvoicesFrame::AddInvoice()
{
    if (TMessageBox::Question(this, QStringLiteral("Start a new invoice?"),
                              TMessageBox::Yes | TMessageBox::No,
                              TMessageBox::Yes) != TMessageBox::Yes)
        return;
    const int fills = fFills;
    {
        // Numbered and dated in one change: the list filled again when it is heard selects the
        // new invoice and lists it whatever the filters, as long as it is the one shown.
        const TEventBatch batch(fRoot.Events());
        THourvaneInvoice* invoice = fRoot.Invoices().AddNew(ProposeInvoiceNumber(fRoot));
        // Dated today, so that it stands within the usual filters.
        invoice->SetDate(std::floor(Now()));
        fInitSelectInvoice = invoice->Number();
    }
    RefillUnlessDone(fills);
    Changed();
}

void THVANInvoicesFrame::RefillUnlessDone(int fillsBefore)
{
    if (fFills == fillsBefore)
        Refill(true);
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
    // The entry below, else the one above, is selected once the list is filled again.
    const int row = lbInvoices->currentRow();
    fInitSelectInvoice.clear();
    for (const int near : {row + 1, row - 1})
        if (near >= 0 && near < lbInvoices->count())
            if (const THourvaneInvoice* neighbour =
                    InvoiceByUID(lbInvoices->item(near)->data(UIDRole).toLongLong())) {
                fInitSelectInvoice = neighbour->Number();
                break;
            }
    const int fills = fFills;
    fRoot.Invoices().DeleteInvoice(invoice);
    RefillUnlessDone(fills);
}

void THVANInvoicesFrame::ChangeStatus(THourvaneInvoiceStatus newStatus)
{
    THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    const int64_t uid = invoice->UID();
    const THourvaneInvoiceStatus old = invoice->Status();
    {
        // The boxes and the record dialog run nested loops: what the model tells meanwhile is
        // listed once they are closed, and the guard goes whichever way the work ends.
        const QScopedValueRollback<bool> updating(fUpdating, true);
        RunStatusChange(uid, newStatus);
    }
    invoice = InvoiceByUID(uid);
    if (invoice && invoice->Status() != old)
        // It stays in view whatever the filter says of its new status.
        fPinnedUID = uid;
    // Listed again: what changed while the boxes were open, and the changed invoice marked at
    // once where the filter hides it.
    Refill(true);
    invoice = InvoiceByUID(uid);
    if (!invoice || invoice->Status() == old)
        return;
    UpdateEditState();
    fEditor->ShowLinesAndCopies(*invoice);
    Changed();
}

void THVANInvoicesFrame::RunStatusChange(int64_t uid, THourvaneInvoiceStatus newStatus)
{
    THourvaneInvoice* invoice = InvoiceByUID(uid);
    if (!invoice)
        return;
    const THourvaneInvoiceStatus old = invoice->Status();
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
            fEditor->ShowStatus(invoice->Status());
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
            fEditor->ShowInvoice(invoice, true);
        } else if (invoice) {
            fEditor->ShowStatus(invoice->Status());
        }
    } else if (newStatus != old) {
        if (newStatus != isDraft)
            invoice->SetFinalDate(Now());
        invoice->SetStatus(newStatus);
    }
}

void THVANInvoicesFrame::Changed()
{
    THourvaneInvoice* invoice = Active();
    if (!invoice)
        return;
    if (invoice->IsDraft())
        invoice->UpdatePersistentClient();
    // An edit made under the updating guard was not listed yet.
    if (QListWidgetItem* item = lbInvoices->currentItem();
        item && item->text() != invoice->PrettyText()) {
        item->setText(invoice->PrettyText());
        item->setToolTip(invoice->PrettyText());
    }
}

// --- The overview and the wheel ---

void THVANInvoicesFrame::ShowReport()
{
    if (!fInvoiceReport)
        fInvoiceReport = new TInvoiceReportFrame(fRoot, fServices.Report, this);
    else if (fInvoiceReport->isVisible()) {
        fInvoiceReport->hide();
        return;
    }
    fInvoiceReport->Initialize();
    fInvoiceReport->show();
    fInvoiceReport->raise();
}

bool THVANInvoicesFrame::HandleMouseWheel(const QPoint& globalPos, int angleDelta)
{
    // The overview over the page scrolls its own tables.
    if (fInvoiceReport && fInvoiceReport->isVisible())
        return false;
    if (lbInvoices->rect().contains(lbInvoices->mapFromGlobal(globalPos)))
        lbInvoices->setFocus();
    return fEditor->HandleMouseWheel(globalPos, angleDelta);
}

void THVANInvoicesFrame::FreeReport()
{
    // Its tables and their texts go with it; the next "Report" makes a new one.
    delete fInvoiceReport;
    fInvoiceReport = nullptr;
}

bool THVANInvoicesFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched == pnlListBar) {
        FreeReport();
        return true;
    }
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
