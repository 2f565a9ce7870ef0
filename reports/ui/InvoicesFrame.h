#pragma once

#include "controls/HourvanePage.h"
#include "core/model/HourvaneInvoice.h"
#include "reports/InvoiceFilter.h"
#include "reports/ui/InvoiceEditor.h"
#include "reports/ui/InvoiceReportFrame.h"

#include <QPoint>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QTimer;
class TInvoiceFilterPanel;
class TTransparentButton;
class THourvane;

// What the invoices page asks for beyond the shell, its editor's services included; the
// window fills it, a test its own.
struct TInvoicesPageServices : TInvoiceEditorServices
{
    // "Record invoice...": records the open invoice (by id) in the final status: status, final
    // date, client copy and what happens to its activities; false when cancelled. Empty: a
    // question, and on Yes the invoice is recorded with its activities left as they are.
    std::function<bool(QWidget* parent, int64_t invoiceUID, THourvaneInvoiceStatus status)>
        RecordInvoice;
    // What the overview behind "Report" asks for.
    TInvoiceReportServices Report;
};

// The invoices page: the list of invoices with its filters and the buttons "Add", "Delete"
// and "Report" on the left, the selected invoice in the editor on the right; the page runs the
// status workflow the editor's status box asks for. Every edit goes straight into the model,
// which tells it (InvoicesChanged) to the save and to this page alike; the list, filled again
// on that, keeps invoice ids, never pointers, across questions. Open invoices follow their
// activities; final ones are shown as recorded and never recomputed.
class THVANInvoicesFrame : public THourvanePage
{
    Q_OBJECT

public:
    THVANInvoicesFrame(IHourvaneShell& shell, THourvane& root, TInvoicesPageServices services,
                       QWidget* parent = nullptr);
    ~THVANInvoicesFrame() override;

    // The page is shown: filters from the stored text, open invoices rebuilt, list filled.
    void Initialize() override;
    // A number typed in the editor is committed before the page goes.
    bool Leave() override;
    void FillInvoiceList();
    // Selects the invoice of that number at this or the next filling of the list.
    void SelectInvoice(const QString& invoiceNumber);
    // The invoice of the selected entry; null when none.
    THourvaneInvoice* Active() const;

    // The commands.
    void AddInvoice();
    void DeleteInvoice();
    // The status box's choice for the active invoice, as the workflow allows it.
    void ChangeStatus(THourvaneInvoiceStatus newStatus);
    // "Print or PDF": the preview of the active invoice, shown or hidden.
    void PreviewInvoice();
    THVANInvoiceEditor& Editor() const { return *fEditor; }
    // Back to the defaults; stores no filter.
    void ResetFilters();
    // "Report": the invoice overview over the page, made on first use; hidden when it shows.
    void ShowReport();
    // Frees the overview (a double click on the bar under the list).
    void FreeReport();
    // The overview once made; null before.
    TInvoiceReportFrame* InvoiceReport() const { return fInvoiceReport; }

    // A wheel message at a global point: the list takes the focus when the point lies on it,
    // the editor scrolls two steps per notch when on it (true: handled).
    bool HandleMouseWheel(const QPoint& globalPos, int angleDelta);

    // The filter the controls show.
    TInvoiceFilter CurrentFilter() const;
    // The invoice whose status this page just changed stays listed while it is selected, even
    // where the filter hides it (the note under the list says so); 0 for none.
    int64_t PinnedInvoice() const { return fPinnedUID; }
    // The note's one click: the filter changed so that it shows the pinned invoice.
    void ShowPinnedInvoice();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* CreateListColumn();
    void FilterChanged();
    void ShowFilterState(const TInvoiceFilter& filter);
    void ListClicked();
    void UpdateEditState();
    // The note under the list: shown while the pinned invoice is listed against the filter.
    void UpdateFilterNote();
    // After an edit: the list entry's text, the client copy of an open invoice.
    void Changed();
    // Lists the invoices; KeepShown (a change of the model) lists the one in the editor
    // whatever the filters.
    void Refill(bool keepShown);
    // After a change this page made: listed again unless the model's signal did it already.
    void RefillUnlessDone(int fillsBefore);
    // The status workflow's questions and recording for the invoice of that id.
    void RunStatusChange(int64_t uid, THourvaneInvoiceStatus newStatus);
    THourvaneInvoice* InvoiceByUID(int64_t uid) const;

    THourvane& fRoot;
    TInvoicesPageServices fServices;
    bool fUpdating = false;
    // Set while the list is filled; counts the fillings.
    bool fFilling = false;
    int fFills = 0;
    QString fInitSelectInvoice;
    int64_t fPinnedUID = 0;

    // Controls by their given names.
    QListWidget* lbInvoices = nullptr;
    QLabel* lbFilterHides = nullptr;
    TInvoiceFilterPanel* pnlFilters = nullptr;
    QTimer* tmFilter = nullptr;
    TTransparentButton* btnAddInvoice = nullptr;
    TTransparentButton* btnDeleteInvoice = nullptr;
    TTransparentButton* btnReport = nullptr;

    THVANInvoiceEditor* fEditor = nullptr;
    TInvoiceReportFrame* fInvoiceReport = nullptr;
    // The bar under the list: a double click there frees the overview.
    QWidget* pnlListBar = nullptr;
};
