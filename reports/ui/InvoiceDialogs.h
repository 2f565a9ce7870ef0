#pragma once

#include "core/model/HourvaneInvoice.h"
#include "core/model/ProjectRoads.h"
#include "reports/InvoiceSummary.h"

#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class QLabel;
class QTableWidget;
class THourvane;
class THourvaneActivityList;

namespace Ui {
class TProjectInvoicesDialog;
class TAddInvoiceActivitiesForm;
class TProjectInvoicesRecordDialog;
} // namespace Ui

// The picture at the left of the invoice dialogs: a sheet with its lines and a total.
QPixmap InvoicePicture(int side, qreal ratio);

// What the add-invoice dialog asks for beyond the model; the window fills it.
struct TAddInvoiceServices
{
    // The invoice-scope dialog ("Create invoice"): List is the choice going in and the
    // activities to invoice coming out; false when cancelled. Empty: the dialog offers none.
    std::function<bool(QWidget* parent, THourvaneActivityList& list)> InvoiceScope;
};

// "Add Invoice...": the chosen activities become a new invoice or go to a draft. The summary
// is the invoice OK makes (a detached invoice built as the invoices page will show it); a new
// number is one no invoice has and no activity carries; running activities are never taken.
// Activities are kept as (project serial, ID) and invoices by id across the dialog's loop.
class TProjectInvoicesDialog : public QDialog
{
    Q_OBJECT

public:
    TProjectInvoicesDialog(THourvane& root, TAddInvoiceServices services = {},
                           QWidget* parent = nullptr);
    ~TProjectInvoicesDialog() override;

    // The activities to invoice, filled before Execute.
    void SetActivities(const THourvaneActivityList& activities);
    void SetActivities(const std::vector<TActivityKey>& activities);
    // True when the activities went to an invoice (its number in InvoiceNumber).
    bool Execute();
    const QString& InvoiceNumber() const { return fInvoiceNumber; }

    // The invoice the dialog shows as its summary (no list of its own).
    const THourvaneInvoice& Summary() const { return fSummary; }
    THourvaneInvoiceKind InvoicesKind() const { return fInvoicesKind; }
    // Rebuilds the summary from the controls' choice and shows it.
    void UpdateSummary();

    // The dialog over the activities; the number of the invoice that took them, empty when none.
    static QString AddInvoice(THourvane& root, const THourvaneActivityList& activities,
                              TAddInvoiceServices services, QWidget* parent);

private Q_SLOTS:
    void InvoiceKindChanged();
    void btnOKClick();
    void btnScopeClick();

private:
    // The activities of the keys an invoice may take now.
    std::vector<THourvaneActivity*> CurrentActivities() const;
    void FillDrafts();
    THourvaneInvoice* ChosenDraft() const;
    // Builds an invoice from the controls' choice over the activities as they are now; the
    // keys of the activities it takes.
    std::vector<TActivityKey> BuildSummary(THourvaneInvoice& summary) const;
    // A summary as the grid shows it: a tab-separated text per line, then the three totals.
    QStringList SummaryRows(const THourvaneInvoice& summary) const;
    void SummaryToGrid();
    // Says how many chosen activities no invoice may take now (running ones).
    void ShowLeftOut();
    bool Apply();

    THourvane& fRoot;
    TAddInvoiceServices fServices;
    std::unique_ptr<Ui::TProjectInvoicesDialog> fUi;
    std::vector<TActivityKey> fKeys;
    TActivityKeyIndex fKeyIndex;
    bool fBudget = false;
    bool fUpdating = false;
    THourvaneInvoiceKind fInvoicesKind = ptikActivities;
    // The summary shown; its lines may name projects that went since it was built.
    THourvaneInvoice fSummary;
    QStringList fShownRows;
    std::vector<TActivityKey> fShownKeys;
    QString fInvoiceNumber;
};

// "Add activities to invoice": further open activities of one project, not invoiced and not
// running, go to an open invoice.
class TAddInvoiceActivitiesForm : public QDialog
{
    Q_OBJECT

public:
    TAddInvoiceActivitiesForm(THourvane& root, QWidget* parent = nullptr);
    ~TAddInvoiceActivitiesForm() override;

    // True when at least one activity went to the invoice (by id); its copies are rebuilt after
    // OK in any case.
    bool Execute(int64_t invoiceUID);
    static bool Execute(THourvane& root, int64_t invoiceUID, QWidget* parent);

private Q_SLOTS:
    void cbProjectChange();
    void UpdateTotals();

private:
    // Each entry's amount: a checked one's share of its line on the invoice, with the reason in
    // its hint where that differs from its own amount.
    void ShowListedAmounts();
    // The ids of the activities checked in the list.
    std::unordered_set<int64_t> CheckedActivities() const;

    THourvane& fRoot;
    std::unique_ptr<Ui::TAddInvoiceActivitiesForm> fUi;
    int64_t fInvoiceUID = 0;
    // The invoice as it will stand with the checked activities added; its totals are shown.
    THourvaneInvoice fSummary;
};

// "Record invoice...": an open invoice goes to a final status. What is recorded is what is
// billed now: its copies and lines are rebuilt first (and again on OK, after the dialog's
// loop), and an invoice carrying a running activity is not recorded.
class TProjectInvoicesRecordDialog : public QDialog
{
    Q_OBJECT

public:
    TProjectInvoicesRecordDialog(THourvane& root, QWidget* parent = nullptr);
    ~TProjectInvoicesRecordDialog() override;

    // True when the user confirmed and the invoice (by id) was recorded in the status.
    bool Execute(int64_t invoiceUID, THourvaneInvoiceStatus newStatus);
    static bool Execute(THourvane& root, int64_t invoiceUID, THourvaneInvoiceStatus newStatus,
                        QWidget* parent);

private Q_SLOTS:
    void btnOKClick();

private:
    THourvaneInvoice* Invoice() const;
    // Copies and lines as billed now; false (told) when the invoice carries a running activity.
    bool Rebuild(THourvaneInvoice& invoice);
    // Whether no activity of the invoice is running; told when one is.
    bool RecordableNow(const THourvaneInvoice& invoice);
    void ShowTotals(const THourvaneInvoice& invoice);

    THourvane& fRoot;
    std::unique_ptr<Ui::TProjectInvoicesRecordDialog> fUi;
    int64_t fInvoiceUID = 0;
    THourvaneInvoiceStatus fNewStatus = isPaid;
    QStringList fShownTotals;
    // The model told of a change since the copies were last rebuilt.
    bool fModelChanged = false;
};
