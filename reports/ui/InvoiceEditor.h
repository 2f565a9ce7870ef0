#pragma once

#include "core/model/HourvaneInvoice.h"
#include "grid/FloatGridModel.h"
#include "reports/ReportPreview.h"
#include "reports/ui/ReportExport.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class TFloatGrid;
class TTransparentButton;
class THourvane;

// What the invoice editor asks for; the window fills it (through the invoices page's
// services), a test its own.
struct TInvoiceEditorServices
{
    // Makes the print preview "Print or PDF" shows over the editor; empty: the button is
    // disabled.
    TReportPreviewFactory Preview;
    // The layout chosen last (the data file's "InvoiceTemplateDLL"), read and written.
    std::function<QString()> TemplateDLL;
    std::function<void(const QString&)> SetTemplateDLL;
    // "Add activities": adds further open activities to the invoice (by id); true when any was
    // added. Empty: the button is disabled.
    std::function<bool(QWidget* parent, int64_t invoiceUID)> AddActivities;
    // "[Add new client...]" of the client box: makes and edits a new client; its number, empty
    // when cancelled. Empty: the box offers no new client.
    std::function<QString(QWidget* parent)> NewClient;
    // What the link to the last PDF opens it with; empty: the desktop's program.
    TOpenFile OpenFile;
};

// The right side of the invoices page: the selected invoice's header, its activity copies and
// lines with their totals, and "Print or PDF" with the preview over it. Every edit goes
// straight into the model and is told (Changed); the invoice is kept by id, never by pointer.
// Only a draft is edited; an open invoice follows its activities, a final one is shown as
// recorded and never recomputed.
class THVANInvoiceEditor : public QWidget
{
    Q_OBJECT

public:
    THVANInvoiceEditor(THourvane& root, TInvoiceEditorServices services, QWidget* parent = nullptr);
    ~THVANInvoiceEditor() override;

    // Shows the invoice (null hides the editor). ItemsOnly keeps the header as it shows.
    void ShowInvoice(THourvaneInvoice* invoice, bool itemsOnly);
    // The invoice shown; null when none.
    THourvaneInvoice* Invoice() const;
    // The lines, copies and totals again.
    void ShowLinesAndCopies(const THourvaneInvoice& invoice);
    // What may be edited in the invoice's status.
    void UpdateEditState();
    // The status box shows the status without choosing it.
    void ShowStatus(THourvaneInvoiceStatus status);
    // Grid font, money formats, the task pick list and the clients, as the root has them now.
    void Initialize();
    void FillTaskAndClientLists();

    // The commands of the editor's buttons.
    void AddEntry();
    // The lines of the selected rows, after a question.
    void DeleteEntries();
    // The copies of the selected rows leave the invoice and release their activities.
    void DeleteActivities();
    void AddActivities();
    void ToggleActivities();
    // The invoice options, dropped down under their button.
    void OpenOptions();

    // "Print or PDF": the preview of the invoice, shown or hidden.
    void PreviewInvoice();
    bool PreviewVisible() const;

    // A wheel message at a global point over the editor scrolls it two steps per notch (true:
    // handled).
    bool HandleMouseWheel(const QPoint& globalPos, int angleDelta);
    // A number typed and not yet committed is committed now (the page is left).
    void CommitPending();

Q_SIGNALS:
    // After every change of the invoice made here.
    void Changed();
    // The status box's choice; the page runs the workflow.
    void StatusChosen(THourvaneInvoiceStatus status);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum TMark : uint8_t
    {
        PriceMark = 1,
        VATMark = 2,
        TimeLineMark = 4,
        NoTaskMark = 8,
        // A copy listed at a share of its line that is not its own amount.
        ShareMark = 16
    };

    void CommitNumber();
    void ClientChosen();
    void ActivitiesToGUI(const THourvaneInvoice& invoice);
    void EntriesToGUI(const THourvaneInvoice& invoice);
    void EntryToRow(const THourvaneInvoiceItem& line, int row);
    void ShowInvoiceTotals(const THourvaneInvoice& invoice);
    void LayoutGrids();
    void EntryCellFormat(int col, int row, QString& format, bool& enabled) const;
    // A figure cell (amount, unit, price, VAT) of an amount line without a task.
    bool LineWithoutTaskCell(int col, int row) const;
    // A key that would begin an entry there: told why the cell takes nothing, and eaten.
    bool TypedIntoLineWithoutTask(const QKeyEvent& key);
    // A cell of the entries grid was changed by the user: into its line.
    void EntryChanged(int col, int row);
    // The number typed into an entry's amount, price or VAT cell (an hour amount also as
    // h:mm); false, with the row shown again and a message, for text that reads as neither.
    bool ReadEntryNumber(const THourvaneInvoiceItem& line, int col, int row, double& value);
    // The preview shows the invoice: its layout data, file name and fields.
    void FillPreview(const THourvaneInvoice& invoice);
    void PreviewFieldChanged();
    // The link to the invoice's last PDF, shown while it has one.
    void ShowPDFLink(const THourvaneInvoice* invoice);
    void OpenPDF();
    THourvaneInvoice* InvoiceByUID(int64_t uid) const;
    // The draft whose selected rows of the grid (of Count items) the user agreed to delete,
    // looked up again after the question; null when there is nothing to delete, the answer is
    // No or the invoice left meanwhile. First and Last: the items' rows, counted from 1.
    THourvaneInvoice* ConfirmDeleteRows(TFloatGrid& grid, int count, const QString& question,
                                        int& first, int& last);

    THourvane& fRoot;
    TInvoiceEditorServices fServices;
    bool fUpdating = false;
    bool fCommittingNumber = false;
    bool fActivitiesCollapsed = false;
    // The invoice shown; 0 for none.
    int64_t fInvoiceUID = 0;
    // The entries grid's task pick list: "(none)" and the global tasks.
    TGridStrings fTasks;
    // Per row of each grid, what its cells look like (TMark bits).
    std::vector<uint8_t> fEntryMarks;
    std::vector<uint8_t> fCopyMarks;
    // Per copy: why its share differs from its own amount, or empty.
    std::vector<QString> fCopyNotes;

    // Controls by their given names.
    QScrollArea* sbEditor = nullptr;
    QWidget* pnlEditor = nullptr;
    QLabel* lblNoInvoice = nullptr;
    QLineEdit* edNumber = nullptr;
    QLineEdit* edDescription = nullptr;
    QDateEdit* dtDate = nullptr;
    QComboBox* cbClient = nullptr;
    QComboBox* cbStatus = nullptr;
    QPlainTextEdit* mmExtra = nullptr;
    QComboBox* cbInvoiceKind = nullptr;
    QLabel* lbPDFFileName = nullptr;
    QToolButton* btnProjectMenu = nullptr;
    QToolButton* btnCollapseActivities = nullptr;
    QLabel* Label4 = nullptr;
    QWidget* pnlActivities = nullptr;
    TFloatGrid* fgActivities = nullptr;
    QPushButton* btnAddActivities = nullptr;
    QPushButton* btnDeleteActivities = nullptr;
    QLabel* lblTotalHours = nullptr;
    QLabel* lblActivitiesTotal = nullptr;
    TFloatGrid* fgInvoiceItems = nullptr;
    QPushButton* btnAddEntry = nullptr;
    QPushButton* btnDeleteEntry = nullptr;
    QLabel* lblTotalExclVAT = nullptr;
    QLabel* lblTotalVAT = nullptr;
    QLabel* lblTotalIncVAT = nullptr;
    QList<QLabel*> fTotalLabels;
    TTransparentButton* btnPreview = nullptr;
    std::unique_ptr<IInvoicePreview> fPrintPreview;
    // The invoice the preview shows.
    int64_t fPreviewUID = 0;
};
