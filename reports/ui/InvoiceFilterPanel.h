#pragma once

#include "reports/InvoiceFilter.h"

#include <QString>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class TCheckedComboBox;

// The given names of the panel's controls. Every name in a window is unique and tests look the
// controls up by them, so each page that shows a panel names its own. The date boxes' check
// boxes are named "cb" and the date box's name.
struct TInvoiceFilterPanelNames
{
    QString Panel;
    QString Header;
    QString Toggle;
    QString Label;
    QString Inner;
    QString Status;
    QString Text;
    QString FromDate;
    QString ToDate;
    QString OlderYear;
    // Empty: the panel has no "Hide invoices from other client" (the filter's SameClient stays
    // off).
    QString Clients;
};

// The folding filter panel of the invoices page and the invoice overview: a header with a
// chevron and " Filters", which turns into a reset link while a filter is active; under it,
// folded until opened, the statuses, the search text, the from and to dates, "Hide invoices older
// than one year" and, where named, "Hide invoices from other client". It shows and reads a
// TInvoiceFilter; the page decides when to list again and what to store.
class TInvoiceFilterPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TInvoiceFilterPanel(const TInvoiceFilterPanelNames& names, QWidget* parent = nullptr);

    // Shows the filter without announcing a change.
    void SetFilter(const TInvoiceFilter& filter);
    // The filter the controls show.
    TInvoiceFilter Filter() const;
    // The header in the active colour with the reset link, or plain.
    void ShowState(bool active);

Q_SIGNALS:
    // The user changed a filter.
    void Changed();
    // The header's label was clicked while the filter is active.
    void ResetRequested();
    // The chevron opened or folded the filters.
    void Toggled(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ControlChanged();

    bool fSetting = false;
    QWidget* pnlFilterHeader = nullptr;
    QWidget* pnlFilterInner = nullptr;
    QToolButton* btnFilterToggle = nullptr;
    QLabel* FilterLabel = nullptr;
    TCheckedComboBox* clbFilterStatus = nullptr;
    QLineEdit* edFilterText = nullptr;
    QCheckBox* cbFromDate = nullptr;
    QDateEdit* dtFrom = nullptr;
    QCheckBox* cbToDate = nullptr;
    QDateEdit* dtToDate = nullptr;
    QCheckBox* cbFilterOlderYear = nullptr;
    QCheckBox* cbFilterClients = nullptr;
};
