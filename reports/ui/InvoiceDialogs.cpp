/*
 * Runs three modal dialogs that bring activities onto invoices and close them: one makes an
 * invoice or extends a draft, one adds a project's activities to a given draft, one records a
 * draft. The model can change while a dialog is open, so they keep keys and UIDs, look the objects
 * up when needed and check again after OK. The first two preview on a separate summary invoice,
 * while the record dialog rebuilds the draft itself. An activity joins an invoice by receiving its
 * number, after which UpdateInvoiceItems rebuilds the invoice, so the numbers have to be set
 * first.
 */
#include "reports/ui/InvoiceDialogs.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/FormatFloat.h"
#include "platform/Registry.h"
#include "reports/InvoiceRules.h"
#include "reports/InvoiceSummary.h"

#include "ui_AddActivitiesDialog.h"
#include "ui_AddInvoiceDialog.h"
#include "ui_RecordInvoiceDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// Holds an activity's ID without its project's serial, which is enough because the list shows the
// activities of one project at a time.
constexpr int KeyRole = Qt::UserRole + 1;
// An activity's own amount, as the project and the reports page show it.
constexpr int OwnAmountRole = Qt::UserRole + 2;
// The registry key and values that remember the kind of the last budget invoice.
const QString InvoiceKey = QStringLiteral("\\Software\\Mervo\\Hourvane");
// A number: TProjectInvoicesDialog reads 1 as the budget kind, 2 as overspend and any other value
// as activities.
const QString InvoiceTypeValue = QStringLiteral("InvoiceType");
const QString BudgetSelectionValue = QStringLiteral("InvoiceBudgetSelection");

// VAT is held as a fraction and multiplied here, so 0.21 reaches the format as 21.
QString Percent(double vat)
{
    return FormatFloat(QStringLiteral("0.0%"), vat * 100);
}

// The picture beside the dialog's text, drawn for the screen's pixel density.
void SetPicture(QLabel& label)
{
    const int side = ScaleSizeToDPI(64);
    label.setFixedSize(side, side);
    // Drawn for dense screens at least, so that a grab at twice the size stays sharp too.
    label.setPixmap(InvoicePicture(side, std::max<qreal>(2, label.devicePixelRatioF())));
}

void SetTotals(QLabel& excl, QLabel& vat, QLabel& incl, const THourvane& root,
               const TInvoiceMoneyTotals& totals)
{
    excl.setText(InvoiceMoneyText(root, totals.ExclVAT()));
    vat.setText(InvoiceMoneyText(root, totals.VAT()));
    incl.setText(InvoiceMoneyText(root, totals.IncVAT()));
}

// The totals' values as wide as the widest amount the dialog may show, so they stand in line.
void TotalsWidth(std::initializer_list<QLabel*> labels)
{
    for (QLabel* label : labels)
        label->setMinimumWidth(
            label->fontMetrics().horizontalAdvance(QStringLiteral("\u20AC 000,000.00")));
}

// The way back from a remembered UID to the invoice. Null means that no invoice has it any more,
// which callers have to expect after an event loop has run.
THourvaneInvoice* InvoiceByUID(const THourvane& root, int64_t uid)
{
    for (const auto& invoice : root.Invoices())
        if (invoice->UID() == uid)
            return invoice.get();
    return nullptr;
}

// The activities' list entries: start date, duration, description and money in columns of a
// width that follows the font.
class TActivityDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), option.fontMetrics.height() + ScaleSizeToDPI(6)));
        // As wide as the list: a long description is cut short, the money stays in sight.
        size.setWidth(1);
        return size;
    }

    // The item's text holds start date, duration, description and money, joined by tabs. The style
    // first draws the row with its text emptied, which gives the background and the check box; the
    // four columns are then drawn into the rectangle the style keeps for text.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // Split before the text is cleared on the next line, which would otherwise lose the
        // columns.
        const QStringList columns = opt.text.split(QLatin1Char('\t'));
        opt.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        // Six tenths of ten wide letters, and never narrower than a date in the user's form.
        const int b =
            std::max(opt.fontMetrics.horizontalAdvance(QStringLiteral("WWWWWWWWWW")) / 10 * 6,
                     opt.fontMetrics.horizontalAdvance(
                         FormatDateOrDefault(QStringLiteral("ddddd"), 46022, QString())) +
                         ScaleSizeToDPI(12));
        painter->save();
        painter->setFont(opt.font);
        painter->setPen(opt.palette.color(option.state & QStyle::State_Enabled ? QPalette::Active
                                                                               : QPalette::Disabled,
                                          QPalette::Text));
        // Draws one column, cut short with an ellipsis where it does not fit. In a narrow list the
        // right edge may fall left of the left one; the width is then 0.
        const auto draw = [&](int left, int right, const QString& value, Qt::Alignment align) {
            const QRect cell(left, text.top(), std::max(0, right - left), text.height());
            painter->drawText(cell, align | Qt::AlignVCenter,
                              opt.fontMetrics.elidedText(value, Qt::ElideRight, cell.width()));
        };
        const int gap = ScaleSizeToDPI(6);
        // The money ends at the right, as wide as a large amount needs.
        const int moneyLeft =
            text.right() -
            std::max(b, opt.fontMetrics.horizontalAdvance(QStringLiteral("\u20AC 000,000.00")) +
                            2 * gap);
        // With text from 0 to 520, b at 90, a gap of 6 and a sample amount 88 wide, the money
        // takes max(90, 88 + 12) = 100 and starts at 420. The date then has 0 to 84, the duration
        // 90 to 174, the description what is left from 180 to 414, and the money ends at 514.
        if (columns.size() == 4) {
            draw(text.left(), text.left() + b - gap, columns[0], Qt::AlignLeft);
            draw(text.left() + b, text.left() + 2 * b - gap, columns[1], Qt::AlignLeft);
            draw(text.left() + 2 * b, moneyLeft - gap, columns[2], Qt::AlignLeft);
            draw(moneyLeft, text.right() - gap, columns[3], Qt::AlignRight);
        }
        painter->restore();
    }
};

} // namespace

// Draws on a grid of 64 by 64 units, whatever the size asked for. A side of 128 at ratio 2 gives
// 256 by 256 real pixels and a scale of 2, so the sheet's corner at (54, 60) lands on (108, 120)
// in logical pixels.
QPixmap InvoicePicture(int side, qreal ratio)
{
    QPixmap pixmap(QSize(side, side) * ratio);
    // Set before the painter is opened, so that the painter works in logical pixels and the scale
    // below need not know the ratio.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so it is cleared before the shapes leave parts of it
    // uncovered.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 64.0, side / 64.0);
    const QColor dark(0x3D, 0x3D, 0x4D);
    const QColor line(0xB8, 0xBC, 0xC6);
    const QColor green(0x4C, 0xC2, 0x6E);
    // The sheet with its corner folded.
    QPainterPath sheet;
    sheet.moveTo(12, 4);
    sheet.lineTo(42, 4);
    sheet.lineTo(54, 16);
    sheet.lineTo(54, 60);
    sheet.lineTo(12, 60);
    sheet.closeSubpath();
    p.setPen(QPen(dark, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPainterPath fold;
    fold.moveTo(42, 4);
    fold.lineTo(42, 16);
    fold.lineTo(54, 16);
    p.setBrush(QColor(0xE4, 0xE6, 0xEB));
    p.drawPath(fold);
    // The heading and the lines.
    p.setPen(Qt::NoPen);
    p.setBrush(dark);
    p.drawRoundedRect(QRectF(18, 11, 16, 4), 1.5, 1.5);
    p.setBrush(line);
    // The four lines start at 23, 29, 35 and 41; the last ends at 43.6, clear of the total at 49.
    for (int i = 0; i < 4; ++i) {
        p.drawRoundedRect(QRectF(18, 23 + i * 6, 20, 2.6), 1.2, 1.2);
        p.drawRoundedRect(QRectF(41, 23 + i * 6, 8, 2.6), 1.2, 1.2);
    }
    // The total.
    p.setBrush(green);
    p.drawRoundedRect(QRectF(30, 49, 19, 6), 2, 2);
    return pixmap;
}

// --- The add-invoice dialog ---

TProjectInvoicesDialog::TProjectInvoicesDialog(THourvane& root, TAddInvoiceServices services,
                                               QWidget* parent)
    : QDialog(parent), fRoot(root), fServices(std::move(services)),
      fUi(std::make_unique<Ui::TProjectInvoicesDialog>())
{
    fUi->setupUi(this);
    SetPicture(*fUi->Image1);
    // Room for the summary's descriptions beside its figures.
    setMinimumWidth(ScaleSizeToDPI(660));
    fUi->lblLeftOut->hide();
    fUi->edInvoiceNumber->setMinimumWidth(ScaleSizeToDPI(160));
    fUi->cbInvoices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fUi->cbInvoices->setMinimumContentsLength(24);
    TotalsWidth({fUi->lblTotalExclVAT, fUi->lblTotalVAT, fUi->lblTotalIncVAT});

    QTableWidget* grid = fUi->fgInvoiceItems;
    const QStringList headers = {QStringLiteral("Task"),   QStringLiteral("Description"),
                                 QStringLiteral("Amount"), QStringLiteral("Unit"),
                                 QStringLiteral("Price"),  QStringLiteral("VAT"),
                                 QStringLiteral("Total")};
    grid->setColumnCount(static_cast<int>(headers.size()));
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideRight);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + ScaleSizeToDPI(8));
    QHeaderView* header = grid->horizontalHeader();
    header->setHighlightSections(false);
    // Each column is as wide as its content, except the description, which takes the space left
    // over. That keeps the grid within its width, as it has no horizontal scroll bar.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setFocusPolicy(Qt::NoFocus);

    // The button appears only when the caller supplied a scope dialog. The action role keeps a
    // click from closing this dialog, and without auto-default the Enter key does not land on it.
    if (fServices.InvoiceScope) {
        QPushButton* scope = fUi->buttons->addButton(QStringLiteral("Choose activities..."),
                                                     QDialogButtonBox::ActionRole);
        scope->setObjectName(QStringLiteral("btnScope"));
        scope->setAutoDefault(false);
        connect(scope, &QPushButton::clicked, this, &TProjectInvoicesDialog::btnScopeClick);
    }
    fUi->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    fUi->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    // OK goes through btnOKClick and not straight to accept, so that a refusal can leave the
    // dialog open.
    connect(fUi->buttons, &QDialogButtonBox::accepted, this, &TProjectInvoicesDialog::btnOKClick);
    connect(fUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A kind chosen turns another off: the summary follows the one turned on.
    for (QRadioButton* kind :
         {fUi->rbInvoiceActivities, fUi->rbInvoiceBudget, fUi->rbInvoiceOverspend})
        connect(kind, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                InvoiceKindChanged();
        });
    connect(fUi->cbIncludeSelected, &QCheckBox::toggled, this,
            &TProjectInvoicesDialog::InvoiceKindChanged);
    // Listening to rbNewInvoice is enough for both targets, as turning the other choice on turns
    // this one off. The enabling follows even while fUpdating is set; UpdateSummary then returns
    // at once.
    const auto target = [this] {
        fUi->edInvoiceNumber->setEnabled(fUi->rbNewInvoice->isChecked());
        fUi->lbInvoiceNumber->setEnabled(fUi->rbNewInvoice->isChecked());
        fUi->cbInvoices->setEnabled(fUi->rbAddToInvoice->isChecked());
        UpdateSummary();
    };
    connect(fUi->rbNewInvoice, &QRadioButton::toggled, this, target);
    connect(fUi->cbInvoices, &QComboBox::currentIndexChanged, this, [this] { UpdateSummary(); });
    // A draft added or deleted elsewhere while the dialog is open.
    connect(&fRoot.Events(), &THourvaneEvents::InvoicesChanged, this, [this] {
        if (isVisible())
            FillDrafts();
    });
    fUi->cbInvoices->setEnabled(false);
}

TProjectInvoicesDialog::~TProjectInvoicesDialog() = default;

// Keeps the keys of the activities and none of their pointers, so the caller's list need not
// outlive the call.
void TProjectInvoicesDialog::SetActivities(const THourvaneActivityList& activities)
{
    std::vector<TActivityKey> keys;
    keys.reserve(static_cast<size_t>(activities.Count()));
    for (const THourvaneActivity* activity : activities)
        keys.push_back(KeyOf(*activity));
    SetActivities(keys);
}

// fKeys and fKeyIndex describe the same set and have to change together: FindActivities goes by
// the first, CurrentActivities by the second.
void TProjectInvoicesDialog::SetActivities(const std::vector<TActivityKey>& activities)
{
    fKeys = activities;
    fKeyIndex = IndexActivityKeys(fKeys);
}

// Looked up afresh from the keys at each call, so the answer follows the model. The pointers are
// meant for use at once and not across a message box or another event loop.
std::vector<THourvaneActivity*> TProjectInvoicesDialog::CurrentActivities() const
{
    return InvoiceableActivities(fRoot, fKeyIndex);
}

// Rebuilds the list of drafts and keeps the chosen one by its UID, since its row may have moved.
// fUpdating silences the signals that clearing and filling raise. The flag's earlier value is put
// back at the end because Execute calls this with the flag already set.
void TProjectInvoicesDialog::FillDrafts()
{
    const int64_t keep = fUi->cbInvoices->currentData().toLongLong();
    const bool was = fUpdating;
    fUpdating = true;
    fUi->cbInvoices->clear();
    for (const auto& invoice : fRoot.Invoices()) {
        if (invoice->Status() != isDraft)
            continue;
        // Number, date and (client number); a part the draft lacks is left out, brackets too.
        QStringList parts = {invoice->Number(), FormatDateOrDefault(QStringLiteral("ddddd"),
                                                                    invoice->Date(), QString())};
        if (!invoice->ClientNumber().isEmpty())
            parts << QLatin1Char('(') + invoice->ClientNumber() + QLatin1Char(')');
        parts.removeAll(QString());
        fUi->cbInvoices->addItem(parts.join(QLatin1Char(' ')),
                                 QVariant::fromValue<qlonglong>(invoice->UID()));
    }
    const int count = fUi->cbInvoices->count();
    const int row = keep ? fUi->cbInvoices->findData(QVariant::fromValue<qlonglong>(keep)) : -1;
    // A draft that is gone gives way to the last one in the list. With no drafts, count - 1 is -1,
    // which means no choice.
    fUi->cbInvoices->setCurrentIndex(row >= 0 ? row : count - 1);
    // Nothing to add to: the choice is not offered.
    fUi->rbAddToInvoice->setEnabled(count > 0);
    // An empty list cannot stay the target, so the choice falls back to a new invoice.
    if (count == 0 && fUi->rbAddToInvoice->isChecked())
        fUi->rbNewInvoice->setChecked(true);
    fUpdating = was;
    // The summary is due again only when a draft had been chosen and has disappeared. On the first
    // fill keep is 0 and Execute draws the summary itself.
    if (row < 0 && keep)
        UpdateSummary();
}

// Null when a new invoice is asked for, when no draft is chosen, and when the chosen one has gone
// or is no longer a draft. BuildSummary and Apply both ask here, so they agree on the target.
THourvaneInvoice* TProjectInvoicesDialog::ChosenDraft() const
{
    if (!fUi->rbAddToInvoice->isChecked() || fUi->cbInvoices->currentIndex() < 0)
        return nullptr;
    THourvaneInvoice* invoice = InvoiceByUID(fRoot, fUi->cbInvoices->currentData().toLongLong());
    return invoice && invoice->Status() == isDraft ? invoice : nullptr;
}

void TProjectInvoicesDialog::InvoiceKindChanged()
{
    if (fUpdating)
        return;
    // The summary and Apply read fInvoicesKind and not the radio buttons, so it has to be set
    // before UpdateSummary.
    fInvoicesKind = fUi->rbInvoiceBudget->isChecked()      ? ptikBudget
                    : fUi->rbInvoiceOverspend->isChecked() ? ptikOverspend
                                                           : ptikActivities;
    fUi->cbIncludeSelected->setEnabled(fUi->rbInvoiceBudget->isChecked());
    UpdateSummary();
}

// Fills the invoice it is given and returns the keys of the activities that the chosen kind takes.
// UpdateSummary uses it for the invoice on show, btnOKClick for a second one to compare with. The
// test with InvoiceKindTakes is the one Apply makes, so the keys returned are those that will
// receive the number.
std::vector<TActivityKey> TProjectInvoicesDialog::BuildSummary(THourvaneInvoice& summary) const
{
    TInvoiceSummaryChoice choice;
    choice.Kind = fInvoicesKind;
    choice.IncludeSelected = fUi->cbIncludeSelected->isChecked();
    choice.Draft = ChosenDraft();
    const std::vector<THourvaneActivity*> activities = CurrentActivities();
    BuildInvoiceSummary(fRoot, activities, choice, summary);
    std::vector<TActivityKey> taken;
    taken.reserve(activities.size());
    for (const THourvaneActivity* activity : activities)
        if (InvoiceKindTakes(choice.Kind, choice.IncludeSelected, *activity))
            taken.push_back({activity->Project()->Serial(), activity->ID()});
    return taken;
}

// Renews fSummary, fShownKeys and, through SummaryToGrid, fShownRows. Together they record what
// the user sees, and btnOKClick compares against them, so they have to be renewed together.
void TProjectInvoicesDialog::UpdateSummary()
{
    if (fUpdating)
        return;
    fShownKeys = BuildSummary(fSummary);
    SummaryToGrid();
}

// One string per invoice line, its seven columns joined by tabs, followed by three for the totals
// without VAT, the VAT and the totals with it. The same strings fill the grid and serve btnOKClick
// for its comparison, so a change counts when it would be visible.
QStringList TProjectInvoicesDialog::SummaryRows(const THourvaneInvoice& summary) const
{
    QStringList rows;
    const THourvaneInvoiceItemList& lines = summary.Items();
    rows.reserve(lines.Count() + 3);
    for (int i = 0; i < lines.Count(); ++i) {
        const THourvaneInvoiceItem& line = *lines[i];
        // A line entered by hand without a task counts nowhere: its figures stay blank.
        const bool figures = line.ItemType() == iiuTime || !line.Task().isEmpty();
        const auto figure = [&](const QString& text) { return figures ? text : QString(); };
        // Hours as a time, exactly, as the invoice page and the printed invoice show them: a
        // reader multiplies 02:35 by the price and finds the amount, where 2.58 would not.
        rows << QStringList{line.Task(),
                            line.Description(),
                            figure(line.QuantityText()),
                            line.ItemUnit(),
                            figure(InvoiceMoneyText(fRoot, line.Price())),
                            figure(Percent(line.VAT())),
                            figure(InvoiceMoneyText(fRoot, line.Total()))}
                    .join(QLatin1Char('\t'));
    }
    const TInvoiceMoneyTotals totals = summary.Totals();
    rows << InvoiceMoneyText(fRoot, totals.ExclVAT()) << InvoiceMoneyText(fRoot, totals.VAT())
         << InvoiceMoneyText(fRoot, totals.IncVAT());
    return rows;
}

void TProjectInvoicesDialog::SummaryToGrid()
{
    QTableWidget* grid = fUi->fgInvoiceItems;
    fShownRows = SummaryRows(fSummary);
    // The last three strings are the totals: five strings mean two lines at 0 and 1, and totals at
    // 2, 3 and 4.
    const int lines = static_cast<int>(fShownRows.size()) - 3;
    grid->setUpdatesEnabled(false);
    grid->setRowCount(lines);
    for (int r = 0; r < lines; ++r) {
        const QStringList cells = fShownRows[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Enabled alone: the cells can be neither selected nor edited.
            item->setFlags(Qt::ItemIsEnabled);
            // The texts that may be cut short tell themselves whole.
            if (c <= 1)
                item->setToolTip(cells[c]);
            // Figures to the right: amount, price, VAT and total.
            if (c == 2 || c >= 4)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the item and deletes the one that stood there before.
            grid->setItem(r, c, item);
        }
    }
    // Between four and twelve rows in sight; more scroll.
    const int rows = std::clamp(lines, 4, 12);
    // With a header of 26, rows of 24 and a frame of 1, two lines still get four rows: 26 + 96 + 2
    // = 124.
    grid->setFixedHeight(grid->horizontalHeader()->sizeHint().height() +
                         rows * grid->verticalHeader()->defaultSectionSize() +
                         2 * grid->frameWidth());
    grid->setUpdatesEnabled(true);
    fUi->lblTotalExclVAT->setText(fShownRows[lines]);
    fUi->lblTotalVAT->setText(fShownRows[lines + 1]);
    fUi->lblTotalIncVAT->setText(fShownRows[lines + 2]);
}

// Counts over all keys and not over CurrentActivities, which leaves out the very activities this
// message is about. Deleted and invoiced ones do not count, as stopping them would not bring them
// onto the invoice.
void TProjectInvoicesDialog::ShowLeftOut()
{
    int running = 0;
    for (const THourvaneActivity* activity : FindActivities(fRoot, fKeys))
        if (!activity->Deleted() && activity->InvoiceNumber().isEmpty() &&
            activity->ActiveState() != asInactive)
            ++running;
    fUi->lblLeftOut->setVisible(running > 0);
    fUi->lblLeftOut->setText(
        running == 1
            ? QStringLiteral("One activity is still running and is left out: stop it to invoice "
                             "it.")
            : QStringLiteral("%1 activities are still running and are left out: stop them to "
                             "invoice them.")
                  .arg(running));
}

// Refuses before the dialog opens when an activity already has an invoice number or when nothing
// can be invoiced; a single invoiced activity turns the whole selection down. These messages
// belong to the parent, as the dialog is not on screen yet.
bool TProjectInvoicesDialog::Execute()
{
    for (const THourvaneActivity* activity : FindActivities(fRoot, fKeys))
        if (!activity->InvoiceNumber().isEmpty()) {
            TMessageBox::Information(
                parentWidget(),
                QStringLiteral("Your selection contains activities that are already invoiced."));
            return false;
        }
    const std::vector<THourvaneActivity*> activities = CurrentActivities();
    if (activities.empty()) {
        TMessageBox::Information(parentWidget(),
                                 QStringLiteral("There are no activities to invoice."));
        return false;
    }
    // One budget activity is enough to offer the choice of kind. fBudget also decides whether
    // Apply remembers that choice.
    fBudget = std::any_of(activities.begin(), activities.end(),
                          [](const THourvaneActivity* a) { return a->TaskType() == ttBudget; });
    fUi->pnlInvoiceKind->setVisible(fBudget);
    fUi->edInvoiceNumber->setText(ProposeInvoiceNumber(fRoot));
    fUi->edInvoiceNumber->selectAll();
    // Keeps the filling of the drafts from building summaries; the one call of UpdateSummary below
    // does it once everything is in place.
    fUpdating = true;
    FillDrafts();
    fUpdating = false;
    ShowLeftOut();
    UpdateSummary();
    // Comes after the first summary on purpose: setting a button that is already checked raises no
    // signal, and that summary then stands. A button that does change draws the summary again.
    // Without a stored value the form's own choice stays.
    if (fBudget) {
        const TRegistry registry(InvoiceKey);
        if (const std::optional<int32_t> type = registry.ReadInteger(InvoiceTypeValue)) {
            // As a user's click would: the kind, the summary and the box's enabling follow.
            if (*type == 1) {
                fUi->rbInvoiceBudget->setChecked(true);
                if (registry.ReadBool(BudgetSelectionValue).value_or(false))
                    fUi->cbIncludeSelected->setChecked(true);
            } else if (*type == 2) {
                fUi->rbInvoiceOverspend->setChecked(true);
            } else {
                fUi->rbInvoiceActivities->setChecked(true);
            }
        }
    }
    adjustSize();
    fUi->edInvoiceNumber->setFocus();
    return exec() == QDialog::Accepted;
}

// Hands over all activities the keys still find, running ones included, so that the scope dialog
// starts from the whole selection. A cancelled or empty answer leaves the earlier keys in place.
void TProjectInvoicesDialog::btnScopeClick()
{
    const std::vector<THourvaneActivity*> activities = FindActivities(fRoot, fKeys);
    if (activities.empty() || !fServices.InvoiceScope)
        return;
    THourvaneActivityList list;
    for (THourvaneActivity* activity : activities)
        list.Add(activity);
    // The scope dialog runs a loop of its own; what comes back is looked up again by key.
    if (!fServices.InvoiceScope(this, list) || list.Count() == 0)
        return;
    SetActivities(list);
    if (CurrentActivities().empty()) {
        TMessageBox::Information(this, QStringLiteral("There are no activities to invoice."));
        return;
    }
    ShowLeftOut();
    UpdateSummary();
}

void TProjectInvoicesDialog::btnOKClick()
{
    // The dialog's loop may have seen activities stop, start, sync or go, and drafts change:
    // OK makes only the invoice the summary shows. Compared as shown, since the summary's
    // lines may name a project that went meanwhile.
    THourvaneInvoice now;
    const std::vector<TActivityKey> taken = BuildSummary(now);
    // Rows and keys are both compared, because two different activities with the same task and
    // amount would give the same rows. After a difference the summary is renewed and the user has
    // to confirm once more.
    if (SummaryRows(now) != fShownRows || taken != fShownKeys) {
        UpdateSummary();
        ShowLeftOut();
        TMessageBox::Information(this,
                                 QStringLiteral("The activities changed while this dialog was "
                                                "open. The summary shows the invoice as it is "
                                                "now."));
        return;
    }
    // The summary can have lines and still take nothing new, as with a draft's own lines when the
    // chosen kind fits none of the activities.
    if (fShownKeys.empty()) {
        TMessageBox::Information(this, QStringLiteral("There are no activities to invoice."));
        return;
    }
    // Apply returns false after telling why, and the dialog then stays open for another try.
    if (Apply())
        accept();
}

// Writes the invoice the summary showed. Everything that can refuse comes first, so a refusal
// leaves the model untouched. The messages on the way all end in a return, so no event loop runs
// between the lookup of the activities and their use.
bool TProjectInvoicesDialog::Apply()
{
    const std::vector<THourvaneActivity*> activities = CurrentActivities();
    const QString client = InvoiceClientNumber(activities);
    THourvaneInvoice* invoice = ChosenDraft();
    QString number;
    if (fUi->rbNewInvoice->isChecked()) {
        number = fUi->edInvoiceNumber->text().trimmed();
        // An emptied field is not an error: the next proposed number is used.
        if (number.isEmpty())
            number = ProposeInvoiceNumber(fRoot);
        // Taken by another invoice (any case) or carried by a teammate's activities: that
        // invoice's activities would join this one at its next rebuild.
        if (!InvoiceNumberFree(fRoot, number)) {
            TMessageBox::Information(
                this, QStringLiteral("The invoice number %1 is already in use. Please enter "
                                     "another number.")
                          .arg(number));
            fUi->edInvoiceNumber->setFocus();
            fUi->edInvoiceNumber->selectAll();
            return false;
        }
    } else if (!invoice) {
        TMessageBox::Information(this, QStringLiteral("Please choose a draft invoice."));
        return false;
    }
    // What this dialog changes is not heard by it: the summary is final now.
    disconnect(&fRoot.Events(), nullptr, this, nullptr);
    {
        const TEventBatch batch(fRoot.Events());
        // The number is filled for a new invoice and empty for a draft, whose existence was
        // checked above. A draft keeps its client as long as the client list knows that number,
        // and otherwise takes the client of the activities.
        if (!number.isEmpty()) {
            invoice = fRoot.Invoices().AddNew(number);
            invoice->SetClientNumber(client);
        } else if (!fRoot.Clients().GetClientByNumber(invoice->ClientNumber())) {
            invoice->SetClientNumber(client);
        }
        // Read back from the invoice because number is empty when a draft was chosen. This is also
        // what AddInvoice returns.
        fInvoiceNumber = invoice->Number();
        // A draft that is extended takes on the kind chosen here as well, and it has to have it
        // before the rebuild below.
        invoice->SetInvoiceKind(fInvoicesKind);
        const bool include = fUi->cbIncludeSelected->isChecked();
        // Activities the kind does not take are passed over and keep no invoice number, so they
        // remain open for a later invoice.
        for (THourvaneActivity* activity : activities)
            if (InvoiceKindTakes(fInvoicesKind, include, *activity)) {
                activity->SetInvoiceNumber(fInvoiceNumber);
                activity->SetModified();
            }
        // The invoice as the summary showed it, at once.
        fRoot.Invoices().UpdateInvoiceItems(invoice);
        invoice->ComputeInvoiceEntries(false);
        invoice->UpdateActivityPrices();
    }
    // Remembered only when the choice was on offer. The kind is stored as the enum's own number,
    // which Execute reads back as 1 and 2, so renumbering the enum would change what stored values
    // mean. The box is stored for the budget kind alone, so another kind does not overwrite it.
    if (fBudget) {
        const TRegistry registry(InvoiceKey);
        registry.WriteInteger(InvoiceTypeValue, fInvoicesKind);
        if (fUi->rbInvoiceBudget->isChecked())
            registry.WriteBool(BudgetSelectionValue, fUi->cbIncludeSelected->isChecked());
    }
    return true;
}

// Returns the number of the invoice made or extended, and an empty string when the user cancelled
// or there was nothing to invoice.
QString TProjectInvoicesDialog::AddInvoice(THourvane& root, const THourvaneActivityList& activities,
                                           TAddInvoiceServices services, QWidget* parent)
{
    TProjectInvoicesDialog dialog(root, std::move(services), parent);
    dialog.SetActivities(activities);
    return dialog.Execute() ? dialog.InvoiceNumber() : QString();
}

// --- Add activities ---

TAddInvoiceActivitiesForm::TAddInvoiceActivitiesForm(THourvane& root, QWidget* parent)
    : QDialog(parent), fRoot(root), fUi(std::make_unique<Ui::TAddInvoiceActivitiesForm>())
{
    fUi->setupUi(this);
    SetPicture(*fUi->Image1);
    TotalsWidth({fUi->lblTotalExclVAT, fUi->lblTotalVAT, fUi->lblTotalIncVAT});
    fUi->clbActivities->setItemDelegate(new TActivityDelegate(fUi->clbActivities));
    fUi->clbActivities->setMinimumSize(ScaleSizeToDPI(520), ScaleSizeToDPI(220));
    fUi->clbActivities->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fUi->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    fUi->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(fUi->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(fUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The activated signal comes from the user's choice and not from setCurrentIndex, which is why
    // Execute calls cbProjectChange itself after choosing a project.
    connect(fUi->cbProject, &QComboBox::activated, this,
            &TAddInvoiceActivitiesForm::cbProjectChange);
    // itemChanged reports a changed text as well as a changed check mark. UpdateTotals ends up
    // rewriting the texts, so ShowListedAmounts blocks the list's signals to keep this from
    // calling itself.
    connect(fUi->clbActivities, &QListWidget::itemChanged, this,
            &TAddInvoiceActivitiesForm::UpdateTotals);
}

TAddInvoiceActivitiesForm::~TAddInvoiceActivitiesForm() = default;

// Lists the project's open activities that can be invoiced, each unchecked. A switch of project
// therefore drops earlier checks, and one run adds activities of one project. When no project is
// found the list stays empty and the totals show the invoice as it is.
void TAddInvoiceActivitiesForm::cbProjectChange()
{
    QListWidget* list = fUi->clbActivities;
    // Adding items and setting their data would otherwise compute the totals for each of them; one
    // call at the end is enough.
    const QSignalBlocker block(list);
    list->setUpdatesEnabled(false);
    list->clear();
    if (const THourvaneProject* project =
            fRoot.ProjectBySerial(fUi->cbProject->currentData().toLongLong())) {
        for (const THourvaneActivity* activity : project->Activities()) {
            if (activity->StatusType() != ptsOpen || !ActivityInvoiceable(*activity))
                continue;
            // The order of the four columns is shared with TActivityDelegate, which draws them by
            // position, and with ShowListedAmounts, which reads the description as the third and
            // replaces the last.
            auto* item = new QListWidgetItem(QStringList{
                FormatDateOrDefault(QStringLiteral("ddddd"), activity->StartTime(), QString()),
                DurationText(activity->Duration(), false, true), activity->Description(),
                InvoiceMoneyText(fRoot, activity->Euro())}
                                                 .join(QLatin1Char('\t')));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setToolTip(activity->Description());
            item->setData(KeyRole, QVariant::fromValue<qlonglong>(activity->ID()));
            // Kept apart because the amount in the text is overwritten while the activity is
            // checked and has to come back when it is unchecked.
            item->setData(OwnAmountRole, activity->Euro());
            list->addItem(item);
        }
    }
    list->setUpdatesEnabled(true);
    UpdateTotals();
}

// The IDs count only together with the project chosen in cbProject, so callers look that project
// up and walk its activities.
std::unordered_set<int64_t> TAddInvoiceActivitiesForm::CheckedActivities() const
{
    std::unordered_set<int64_t> checked;
    for (int i = 0; i < fUi->clbActivities->count(); ++i)
        if (const QListWidgetItem* item = fUi->clbActivities->item(i);
            item->checkState() == Qt::Checked)
            checked.insert(item->data(KeyRole).toLongLong());
    return checked;
}

void TAddInvoiceActivitiesForm::UpdateTotals()
{
    // The invoice's own totals once the checked activities are on it: its copies and the new
    // ones grouped into its lines (edited prices kept), each line rounded, its kind applied.
    const THourvaneInvoice* invoice = InvoiceByUID(fRoot, fInvoiceUID);
    // The invoice may go while the dialog is open; the totals then show an empty sum and the
    // listed amounts are left alone.
    if (!invoice) {
        SetTotals(*fUi->lblTotalExclVAT, *fUi->lblTotalVAT, *fUi->lblTotalIncVAT, fRoot,
                  TInvoiceMoneyTotals());
        return;
    }
    std::vector<THourvaneActivity*> added;
    if (const THourvaneProject* project =
            fRoot.ProjectBySerial(fUi->cbProject->currentData().toLongLong())) {
        const std::unordered_set<int64_t> checked = CheckedActivities();
        if (!checked.empty())
            for (THourvaneActivity* activity : project->Activities())
                if (checked.count(activity->ID()) && ActivityInvoiceable(*activity))
                    added.push_back(activity);
    }
    TInvoiceSummaryChoice choice;
    choice.Kind = invoice->InvoiceKind();
    // OK adds every checked activity, whatever the invoice's kind.
    choice.IncludeSelected = true;
    choice.Draft = invoice;
    // Works on fSummary, with the draft handed in through the choice; ShowListedAmounts reads each
    // activity's share from the result.
    BuildInvoiceSummary(fRoot, added, choice, fSummary);
    SetTotals(*fUi->lblTotalExclVAT, *fUi->lblTotalVAT, *fUi->lblTotalIncVAT, fRoot,
              fSummary.Totals());
    ShowListedAmounts();
}

void TAddInvoiceActivitiesForm::ShowListedAmounts()
{
    // A checked activity at what the invoice will list it for, its share of its line's cents,
    // and why where that is not its own amount; the others at their own.
    struct TListed
    {
        double Amount;
        const THourvaneInvoiceItem* Line;
    };
    std::unordered_map<int64_t, TListed> listed;
    const THourvaneProject* project =
        fRoot.ProjectBySerial(fUi->cbProject->currentData().toLongLong());
    // The project is compared because the summary also carries the invoice's earlier activities,
    // which may belong to other projects, and SourceID alone would mix them up. Shares, lines and
    // copies run in parallel: index i means the same activity in all three.
    if (project && InvoiceByUID(fRoot, fInvoiceUID)) {
        const std::vector<double> shares = fSummary.ActivityTotals();
        const std::vector<const THourvaneInvoiceItem*> lines = fSummary.ActivityLines();
        const THourvaneInvoiceActivityList& copies = fSummary.Activities();
        for (int i = 0; i < copies.Count(); ++i)
            if (copies[i]->FindProject() == project)
                listed[copies[i]->SourceID()] = {shares[static_cast<size_t>(i)],
                                                 lines[static_cast<size_t>(i)]};
    }
    QListWidget* list = fUi->clbActivities;
    const QSignalBlocker block(list);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const double own = item->data(OwnAmountRole).toDouble();
        // An unchecked row goes straight to its own amount without a lookup, which also undoes the
        // share it showed while checked.
        const auto it = item->checkState() == Qt::Checked
                            ? listed.find(item->data(KeyRole).toLongLong())
                            : listed.end();
        const double amount = it != listed.end() ? it->second.Amount : own;
        QStringList columns = item->text().split(QLatin1Char('\t'));
        if (columns.isEmpty())
            continue;
        columns.last() = InvoiceMoneyText(fRoot, amount);
        item->setText(columns.join(QLatin1Char('\t')));
        // The note is asked for only where the activity has a line on the invoice. The tooltip
        // otherwise holds the description alone, which the list may have cut short.
        const QString note = it != listed.end() && it->second.Line
                                 ? InvoiceShareNote(fRoot, *it->second.Line, amount, own)
                                 : QString();
        item->setToolTip(note.isEmpty() ? columns.value(2)
                                        : columns.value(2) + QStringLiteral("\n") + note);
    }
}

// Returns true only when at least one activity was added. A missing or recorded invoice, a
// cancelled dialog and an OK without usable checks all give false.
bool TAddInvoiceActivitiesForm::Execute(int64_t invoiceUID)
{
    const THourvaneInvoice* invoice = InvoiceByUID(fRoot, invoiceUID);
    if (!invoice || !invoice->IsDraft())
        return false;
    fInvoiceUID = invoiceUID;
    fUi->lblCaption->setText(
        QStringLiteral("Add activities to invoice \"%1\"").arg(invoice->Number()));
    const THourvaneInvoiceActivityList& copies = invoice->Activities();
    // The project of the invoice's last activity is the first guess for more. It is null for an
    // invoice without activities or when that project cannot be found.
    const THourvaneProject* hint =
        copies.Count() > 0 ? copies[copies.Count() - 1]->FindProject() : nullptr;
    fUi->cbProject->clear();
    fUi->cbProject->addItem(QStringLiteral("Please select a project..."),
                            QVariant::fromValue<qlonglong>(0));
    // Row 0 is the request to choose a project. It stays selected when the guess is null or when
    // its project is not offered because IsProjectInvoicer refuses it.
    int selected = 0;
    for (const THourvaneProject* project : fRoot.Projects()) {
        if (!project->IsProjectInvoicer())
            continue;
        fUi->cbProject->addItem(project->Name(), QVariant::fromValue<qlonglong>(project->Serial()));
        if (project == hint)
            selected = fUi->cbProject->count() - 1;
    }
    // The project shown chosen lists its activities at once: an empty list under a chosen
    // project reads as "nothing left to bill".
    fUi->cbProject->setCurrentIndex(selected);
    cbProjectChange();
    const bool ok = exec() == QDialog::Accepted;
    if (!ok)
        return false;
    // Looked up again: the dialog's loop may have seen the invoice, the project or activities
    // go, an activity start or another invoice take it.
    THourvaneInvoice* target = InvoiceByUID(fRoot, invoiceUID);
    if (!target || !target->IsDraft())
        return false;
    int added = 0;
    {
        const TEventBatch batch(fRoot.Events());
        if (const THourvaneProject* project =
                fRoot.ProjectBySerial(fUi->cbProject->currentData().toLongLong())) {
            const std::unordered_set<int64_t> checked = CheckedActivities();
            // The checks are only a wish by now: each activity must still exist in the project and
            // still be invoiceable. Skipped ones are not counted.
            for (THourvaneActivity* activity : project->Activities())
                if (checked.count(activity->ID()) && ActivityInvoiceable(*activity)) {
                    activity->SetInvoiceNumber(target->Number());
                    activity->SetModified();
                    ++added;
                }
        }
        // Rebuilds once after all numbers are set, within the same event batch, so that the
        // invoice takes all the new activities together.
        fRoot.Invoices().UpdateInvoiceItems(target);
    }
    return added > 0;
}

bool TAddInvoiceActivitiesForm::Execute(THourvane& root, int64_t invoiceUID, QWidget* parent)
{
    TAddInvoiceActivitiesForm dialog(root, parent);
    return dialog.Execute(invoiceUID);
}

// --- Record invoice ---

TProjectInvoicesRecordDialog::TProjectInvoicesRecordDialog(THourvane& root, QWidget* parent)
    : QDialog(parent), fRoot(root), fUi(std::make_unique<Ui::TProjectInvoicesRecordDialog>())
{
    fUi->setupUi(this);
    SetPicture(*fUi->Image1);
    setMinimumWidth(ScaleSizeToDPI(500));
    TotalsWidth({fUi->lblTotalExclVAT, fUi->lblTotalVAT, fUi->lblTotalIncVAT});
    fUi->cbTargetStatus->setMinimumContentsLength(16);
    fUi->buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    fUi->buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(fUi->buttons, &QDialogButtonBox::accepted, this,
            &TProjectInvoicesRecordDialog::btnOKClick);
    connect(fUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The list of statuses can be used only while its radio button is on.
    connect(fUi->rbSetStatus, &QRadioButton::toggled, fUi->cbTargetStatus, &QWidget::setEnabled);
    // What the dialog's loop may change of what is billed: the model says so as it happens.
    const auto changed = [this] { fModelChanged = true; };
    THourvaneEvents& events = fRoot.Events();
    connect(&events, &THourvaneEvents::ActivitiesChanged, this, changed);
    connect(&events, &THourvaneEvents::ProjectChanged, this, changed);
    connect(&events, &THourvaneEvents::ProjectsChanged, this, changed);
    connect(&events, &THourvaneEvents::InvoicesChanged, this, changed);
    connect(&events, &THourvaneEvents::TimerStateChanged, this, changed);
    connect(&events, &THourvaneEvents::OptionsChanged, this, changed);
}

TProjectInvoicesRecordDialog::~TProjectInvoicesRecordDialog() = default;

THourvaneInvoice* TProjectInvoicesRecordDialog::Invoice() const
{
    return InvoiceByUID(fRoot, fInvoiceUID);
}

// Brings the draft up to date with its activities and then says whether it can be recorded. It
// changes the invoice itself, also when the user cancels afterwards.
bool TProjectInvoicesRecordDialog::Rebuild(THourvaneInvoice& invoice)
{
    fRoot.Invoices().UpdateInvoiceItems(&invoice);
    invoice.ComputeInvoiceEntries(false);
    invoice.UpdateActivityPrices();
    // Cleared after the three calls, so that events they raise themselves do not count as a change
    // from outside.
    fModelChanged = false;
    return RecordableNow(invoice);
}

// Tells the user when a running activity stands in the way. It is called both before the dialog
// opens and on OK, so the message belongs to the parent in the first case and to the dialog in the
// second.
bool TProjectInvoicesRecordDialog::RecordableNow(const THourvaneInvoice& invoice)
{
    if (!InvoiceCarriesRunningActivity(invoice))
        return true;
    TMessageBox::Warning(isVisible() ? this : parentWidget(),
                         QStringLiteral("Invoice %1 holds an activity that is still running. "
                                        "Stop it before you record the invoice.")
                             .arg(invoice.Number()));
    return false;
}

void TProjectInvoicesRecordDialog::ShowTotals(const THourvaneInvoice& invoice)
{
    SetTotals(*fUi->lblTotalExclVAT, *fUi->lblTotalVAT, *fUi->lblTotalIncVAT, fRoot,
              invoice.Totals());
    // The totals are remembered as shown: btnOKClick compares the texts, so a difference too small
    // to be displayed does not stop the recording.
    fShownTotals = {fUi->lblTotalExclVAT->text(), fUi->lblTotalVAT->text(),
                    fUi->lblTotalIncVAT->text()};
}

// The rebuild comes before the totals are shown, so the user decides on current figures. A missing
// invoice, one that is no longer a draft or one with a running activity ends here without a
// dialog.
bool TProjectInvoicesRecordDialog::Execute(int64_t invoiceUID, THourvaneInvoiceStatus newStatus)
{
    fInvoiceUID = invoiceUID;
    fNewStatus = newStatus;
    THourvaneInvoice* invoice = Invoice();
    if (!invoice || !invoice->IsDraft())
        return false;
    if (!Rebuild(*invoice))
        return false;
    fUi->Label1->setText(QStringLiteral("Record invoice \"%1\"").arg(invoice->Number()));
    ShowTotals(*invoice);
    const THourvaneStatusList& statuses = fRoot.Statuses();
    const QString closedDefault = statuses.GetDefaultStatusName(ptsClosed);
    QStringList closed;
    // The default closed status goes first, so that the box opens on it, and the loop skips it to
    // avoid a second entry. With Done, Paid and Archived closed and Paid as the default, the list
    // reads Paid, Done, Archived. A default that is not of the closed type is not put in.
    for (const auto& status : statuses)
        if (status->StatusType() == ptsClosed && status->Name() != closedDefault)
            closed << status->Name();
    if (!closedDefault.isEmpty() && statuses.GetStatusType(closedDefault) == ptsClosed)
        closed.prepend(closedDefault);
    fUi->cbTargetStatus->addItems(closed);
    // Without a closed status there is nothing to set: the choice is not offered.
    fUi->rbSetStatus->setEnabled(!closed.isEmpty());
    // Set directly because the toggled signal, which normally does this, is not raised when the
    // radio button is already in the wanted state.
    fUi->cbTargetStatus->setEnabled(!closed.isEmpty());
    if (closed.isEmpty())
        fUi->rbNoAction->setChecked(true);
    else
        fUi->rbSetStatus->setChecked(true);
    adjustSize();
    // From here on the flag stands for changes made while the dialog is open.
    fModelChanged = false;
    return exec() == QDialog::Accepted;
}

void TProjectInvoicesRecordDialog::btnOKClick()
{
    THourvaneInvoice* invoice = Invoice();
    // Gone or recorded meanwhile: nothing to record.
    if (!invoice || !invoice->IsDraft()) {
        reject();
        return;
    }
    // Billed as it stands now: the dialog's loop may have seen a sync, a stop or a start.
    // Rebuilt again only then; a running activity is looked for in any case.
    if (fModelChanged ? !Rebuild(*invoice) : !RecordableNow(*invoice)) {
        reject();
        return;
    }
    // ShowTotals overwrites fShownTotals, so the texts the user saw have to be copied first. After
    // a difference the new totals are the remembered ones, and the next OK compares against those.
    const QStringList shown = fShownTotals;
    ShowTotals(*invoice);
    if (shown != fShownTotals) {
        TMessageBox::Information(this, QStringLiteral("The invoice changed while this dialog was "
                                                      "open. Please check its totals again."));
        return;
    }
    // The batch covers the recording, the change to the activities and the accept, as it lasts to
    // the end of the method.
    const TEventBatch batch(fRoot.Events());
    RecordInvoiceAs(*invoice, fNewStatus, Now());
    // The invoice is recorded first and its activities follow: they get the chosen status, are
    // deleted, or stay as they are when neither button is on.
    if (fUi->rbSetStatus->isChecked() && fUi->cbTargetStatus->currentIndex() >= 0)
        invoice->SetActivityStatus(fUi->cbTargetStatus->currentText());
    else if (fUi->rbDeleteActivities->isChecked())
        invoice->DeleteProjectActivities();
    accept();
}

// Makes a dialog for a single run. False means that nothing was recorded, be it by the user's
// choice or because the invoice could not be.
bool TProjectInvoicesRecordDialog::Execute(THourvane& root, int64_t invoiceUID,
                                           THourvaneInvoiceStatus newStatus, QWidget* parent)
{
    TProjectInvoicesRecordDialog dialog(root, parent);
    return dialog.Execute(invoiceUID, newStatus);
}
