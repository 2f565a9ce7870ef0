#pragma once

#include "reports/InvoiceOverview.h"
#include "reports/ui/ReportExport.h"

#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;
class TInvoiceFilterPanel;
class TReportView;
class TTransparentButton;
class THourvane;

// What the overview asks for; the invoices page hands it on, a test its own.
struct TInvoiceReportServices
{
    // The export dialog: the file name and the entry of its type list (1 CSV, 2 tab text,
    // 3 HTML); false when cancelled. Empty: the platform's save dialog.
    TAskExportFile AskExportFile;
    // What "HTML" shows its page with; empty: the desktop's program.
    TOpenFile OpenFile;
};

// The invoice overview the invoices page shows over itself: the clients and the page's filters
// on the left, the open, draft, paid and rejected invoices as tables on the right, with "HTML"
// and "Export". It keeps client numbers, never model pointers, and builds its tables anew
// 200 ms after the last change of a filter or of the invoices; the filters live in the data
// file as the invoice list's ReportFilterSettings, the client choice does not.
class TInvoiceReportFrame : public QWidget
{
    Q_OBJECT

public:
    // The entries of the export dialog's type list.
    enum TExportEntry : int
    {
        exCSV = 1,
        exTab,
        exHTML
    };

    // Covers its parent whole and follows its size.
    TInvoiceReportFrame(THourvane& root, TInvoiceReportServices services, QWidget* parent);
    ~TInvoiceReportFrame() override;

    // Every time the overview is shown: all clients checked, filters from the stored text,
    // tables built.
    void Initialize();
    // Builds the tables now.
    void UpdateReport();
    bool UpdatePending() const;
    // Back to the defaults; stores no filter.
    void ResetFilters();

    // What the controls select.
    TInvoiceOverviewSelection CurrentSelection() const;
    const TInvoiceOverview& Overview() const { return fOverview; }
    TReportView& View() const { return *fView; }

    // "HTML": the tables as "export.html" in the data folder, opened in the browser.
    void ShowHTML();
    // "Export": the dialog, then ExportTo.
    void Export();
    // Writes the tables as the entry's type; a name without extension gets the entry's, and
    // an existing file the dialog did not confirm is asked about. A failure is told.
    bool ExportTo(const QString& fileName, int entry);

Q_SIGNALS:
    // "Close report".
    void CloseRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateFilterColumn();
    QWidget* CreateReportPart();
    void FillClients();
    void ClientItemChanged(QListWidgetItem* item);
    void FilterChanged();

    THourvane& fRoot;
    TInvoiceReportServices fServices;
    TInvoiceOverview fOverview;
    bool fUpdating = false;

    // Controls by their given names.
    QListWidget* clbClients = nullptr;
    TInvoiceFilterPanel* fFilters = nullptr;
    TTransparentButton* btnCloseReport = nullptr;
    TReportView* fView = nullptr;
    // In place of the tables while no invoice passes the filters.
    QLabel* lbInvoiceReportEmpty = nullptr;
    TTransparentButton* btnHTML = nullptr;
    TTransparentButton* btnExport = nullptr;
    QTimer* tmUpdate = nullptr;
};
