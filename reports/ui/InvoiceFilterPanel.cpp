/*
 * Builds a folding set of invoice filter controls and converts between their state and a
 * TInvoiceFilter. A page puts a filter in with SetFilter and reads one back with Filter; the
 * controls themselves hold the state, so no copy of the filter is kept. Their signals end in
 * ControlChanged, which emits Changed unless fSetting marks the change as the panel's own.
 * ShowState only sets the look of the header, while a click on its label reads the controls again
 * before a reset is requested.
 */
#include "reports/ui/InvoiceFilterPanel.h"
#include "reports/ui/PageParts.h"

#include "controls/CheckedComboBox.h"
#include "controls/TypedDateEdit.h"
#include "core/model/HourvaneInvoice.h"
#include "core/services/MervoDPI.h"
#include "platform/Color.h"
#include "platform/DateTimeSerial.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

namespace {

constexpr TColor ActiveFilterColor = 3573474;
// Both code points lie in Unicode's private use area, so they draw as chevrons only in the
// FontAwesome font given to the toggle button.
const QChar ChevronRight(0xF054);
const QChar ChevronDown(0xF078);

QFont TextFont()
{
    QFont font = FaceFont(QStringLiteral("Segoe UI"));
    font.setPixelSize(ScaleToDPI(12));
    return font;
}

} // namespace

// Each control is connected after its own setup, so building the panel announces nothing. The
// controls hold no filter of the page yet: SetFilter has to run before Filter gives a useful
// answer.
TInvoiceFilterPanel::TInvoiceFilterPanel(const TInvoiceFilterPanelNames& names, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(names.Panel);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    pnlFilterHeader = new QWidget;
    pnlFilterHeader->setObjectName(names.Header);
    // Without the fill the header would not paint the Window colour that ShowState puts into its
    // palette.
    pnlFilterHeader->setAutoFillBackground(true);
    auto* hh = new QHBoxLayout(pnlFilterHeader);
    hh->setContentsMargins(ScaleToDPI(4), ScaleToDPI(3), ScaleToDPI(4), ScaleToDPI(3));
    btnFilterToggle = new QToolButton;
    btnFilterToggle->setObjectName(names.Toggle);
    btnFilterToggle->setAutoRaise(true);
    QFont glyphs = FaceFont(QStringLiteral("FontAwesome"));
    glyphs.setPixelSize(ScaleToDPI(11));
    btnFilterToggle->setFont(glyphs);
    btnFilterToggle->setText(ChevronRight);
    btnFilterToggle->setToolTip(QStringLiteral("Show or hide the filters"));
    FilterLabel = new QLabel(QStringLiteral(" Filters"));
    FilterLabel->setObjectName(names.Label);
    FilterLabel->setFont(TextFont());
    // A QLabel has no clicked signal, so its mouse release is caught in eventFilter.
    FilterLabel->installEventFilter(this);
    hh->addWidget(btnFilterToggle);
    hh->addWidget(FilterLabel, 1);
    v->addWidget(pnlFilterHeader);

    pnlFilterInner = new QWidget;
    pnlFilterInner->setObjectName(names.Inner);
    auto* grid = new QGridLayout(pnlFilterInner);
    grid->setContentsMargins(ScaleToDPI(6), ScaleToDPI(4), ScaleToDPI(6), ScaleToDPI(6));
    grid->setHorizontalSpacing(ScaleToDPI(5));
    grid->setVerticalSpacing(ScaleToDPI(4));
    clbFilterStatus = new TCheckedComboBox;
    clbFilterStatus->setObjectName(names.Status);
    clbFilterStatus->setToolTip(QStringLiteral("Filter on status"));
    clbFilterStatus->SetEmptyText(QStringLiteral("(No status)"));
    // The loop index is the status ordinal, the item's position and the bit number in the filter's
    // Statuses, so items must stay in this order.
    for (int i = 0; i < 5; ++i)
        clbFilterStatus->AddItem(QString::fromLatin1(InvoiceStatusNames[i]), i);
    connect(clbFilterStatus, &TCheckedComboBox::Changed, this,
            &TInvoiceFilterPanel::ControlChanged);
    edFilterText = new QLineEdit;
    edFilterText->setObjectName(names.Text);
    edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
    edFilterText->setToolTip(QStringLiteral("Filter on text"));
    edFilterText->setClearButtonEnabled(true);
    connect(edFilterText, &QLineEdit::textChanged, this, &TInvoiceFilterPanel::ControlChanged);
    const auto dateEdit = [this](const QString& name, const QString& caption, QCheckBox*& box,
                                 QDateEdit*& edit) {
        box = new QCheckBox(caption);
        // The date box's name follows the prefix whole: dtInvoiceReportFrom gives
        // cbdtInvoiceReportFrom.
        box->setObjectName(QStringLiteral("cb") + name);
        // A typed day the month does not have is refused with words, never made another.
        edit = new TTypedDateEdit(caption.toLower());
        edit->setObjectName(name);
        edit->setCalendarPopup(true);
        edit->setToolTip(caption);
        edit->setEnabled(false);
        // The parameter edit refers to the panel's member, but this lambda copies the pointer it
        // holds now, so the date box has to be made before the connection.
        connect(box, &QCheckBox::toggled, this, [this, edit](bool on) {
            edit->setEnabled(on);
            ControlChanged();
        });
        connect(edit, &QDateEdit::dateChanged, this, &TInvoiceFilterPanel::ControlChanged);
    };
    dateEdit(names.FromDate, QStringLiteral("From date"), cbFromDate, dtFrom);
    dateEdit(names.ToDate, QStringLiteral("To date"), cbToDate, dtToDate);
    cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"));
    cbFilterOlderYear->setObjectName(names.OlderYear);
    connect(cbFilterOlderYear, &QCheckBox::toggled, this, &TInvoiceFilterPanel::ControlChanged);
    grid->addWidget(clbFilterStatus, 0, 0, 1, 2);
    grid->addWidget(edFilterText, 1, 0, 1, 2);
    grid->addWidget(cbFromDate, 2, 0);
    grid->addWidget(cbToDate, 2, 1);
    grid->addWidget(dtFrom, 3, 0);
    grid->addWidget(dtToDate, 3, 1);
    grid->addWidget(cbFilterOlderYear, 4, 0, 1, 2);
    // Without a name cbFilterClients stays null, which is why SetFilter and Filter test it first.
    if (!names.Clients.isEmpty()) {
        cbFilterClients = new QCheckBox(QStringLiteral("Hide invoices from other client"));
        cbFilterClients->setObjectName(names.Clients);
        connect(cbFilterClients, &QCheckBox::toggled, this, &TInvoiceFilterPanel::ControlChanged);
        grid->addWidget(cbFilterClients, 5, 0, 1, 2);
    }
    v->addWidget(pnlFilterInner);
    // Folded to its header until opened.
    pnlFilterInner->hide();
    connect(btnFilterToggle, &QToolButton::clicked, this, [this] {
        const bool open = !pnlFilterInner->isVisible();
        pnlFilterInner->setVisible(open);
        btnFilterToggle->setText(open ? ChevronDown : ChevronRight);
        Q_EMIT Toggled(open);
    });
}

// The setters below fire the same signals as the user's edits, so fSetting is raised for the whole
// method. At the end its former value is put back instead of false, so that a nested call would
// not end the silence of an outer one.
void TInvoiceFilterPanel::SetFilter(const TInvoiceFilter& filter)
{
    const bool was = fSetting;
    fSetting = true;
    for (int i = 0; i < 5; ++i)
        clbFilterStatus->SetChecked(i, filter.StatusShown(i));
    edFilterText->setText(filter.Text);
    cbFromDate->setChecked(filter.FromChecked);
    ShowUserDateFormat(dtFrom);
    ShowUserDateFormat(dtToDate);
    dtFrom->setDate(SerialToDate(filter.FromDay));
    // The toggled signal comes only when the check really changes, so the enabled state is set
    // directly and does not depend on it.
    dtFrom->setEnabled(filter.FromChecked);
    cbToDate->setChecked(filter.ToChecked);
    dtToDate->setDate(SerialToDate(filter.ToDay));
    dtToDate->setEnabled(filter.ToChecked);
    cbFilterOlderYear->setChecked(filter.HideOlderThanYear);
    if (cbFilterClients)
        cbFilterClients->setChecked(filter.SameClient);
    fSetting = was;
}

// A date is returned even while its check box is off; FromChecked and ToChecked say whether it
// counts.
TInvoiceFilter TInvoiceFilterPanel::Filter() const
{
    TInvoiceFilter filter;
    // The mask starts from nothing, not from the filter's default: statuses 0 and 2 checked give 1
    // | 4 = 5, and none checked gives 0.
    filter.Statuses = 0;
    for (int i = 0; i < 5; ++i)
        if (clbFilterStatus->Checked(i))
            filter.Statuses |= 1U << i;
    filter.Text = edFilterText->text();
    filter.FromChecked = cbFromDate->isChecked();
    // The filter holds whole days, so a fraction of the serial is dropped before the cast.
    filter.FromDay = static_cast<int32_t>(std::floor(DateToSerial(dtFrom->date())));
    filter.ToChecked = cbToDate->isChecked();
    filter.ToDay = static_cast<int32_t>(std::floor(DateToSerial(dtToDate->date())));
    filter.HideOlderThanYear = cbFilterOlderYear->isChecked();
    filter.SameClient = cbFilterClients && cbFilterClients->isChecked();
    return filter;
}

// The plain colours are taken from the application's palette, not from the header's, because the
// header's may still hold the active ones.
void TInvoiceFilterPanel::ShowState(bool active)
{
    QPalette pal = pnlFilterHeader->palette();
    pal.setColor(QPalette::Window, active ? ToQColor(ActiveFilterColor)
                                          : QApplication::palette().color(QPalette::Button));
    pal.setColor(QPalette::WindowText,
                 active ? QColor(Qt::white) : QApplication::palette().color(QPalette::ButtonText));
    // The chevron is a button and draws with ButtonText, so it takes over the label's colour to
    // stay readable on either background.
    pal.setColor(QPalette::ButtonText, pal.color(QPalette::WindowText));
    pnlFilterHeader->setPalette(pal);
    FilterLabel->setText(active ? QStringLiteral(" Filters (Click to reset)")
                                : QStringLiteral(" Filters"));
    FilterLabel->setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TInvoiceFilterPanel::ControlChanged()
{
    if (!fSetting)
        Q_EMIT Changed();
}

bool TInvoiceFilterPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The release is consumed whether or not a reset is requested; all other events go on to the
    // base class.
    if (watched == FilterLabel && event->type() == QEvent::MouseButtonRelease) {
        // The label is a link only while it offers the reset.
        if (Filter().Active())
            Q_EMIT ResetRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
