#pragma once

#include "reports/ReportPreview.h"

#include <QPicture>
#include <QPointer>
#include <QProgressDialog>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QVBoxLayout;
class THourvaneTemplate;
class TReportDocument;
class TPreviewPages;

// The print preview of reports and invoices: a layout plug-in of the owner's kind draws the
// template data page by page into pictures that the view scales; printing and PDFs draw the
// pages anew at the device's resolution. Long previews never hold the event loop: the layout
// reads the data on a thread of its own, pages are drawn in slices of at most SliceMs, page 1
// first, a progress box with Cancel shows after ProgressDelayMs, and a newer request ends the
// running one.
class TPrintPreviewFrame : public QWidget, public IReportPreview
{
    Q_OBJECT

public:
    static constexpr int SliceMs = 50;
    static constexpr int ProgressDelayMs = 400;

    explicit TPrintPreviewFrame(QWidget* parent = nullptr);
    ~TPrintPreviewFrame() override;

    // IReportPreview
    QWidget* Widget() override { return this; }
    void SetRendererType(THourvaneTemplateType type) override;
    // Waits for a layout still reading the tree.
    TTreeFilerNode& RenderData() override;
    void SetFileName(const QString& name) override { fFileName = name; }
    QString Fields() const override { return FieldsText(fFields); }
    void SetFields(const QString& text) override { fFields = ParseFieldsText(text); }
    QString PDFFileName() const override { return fPDFFileName; }
    bool OpenPDFAfterExport() const override;
    void UpdatePreview(const QString& defaultTemplate = QString()) override;

    THourvaneTemplateType RendererType() const { return fRendererType; }
    bool InvoiceSettings() const;
    void SetInvoiceSettings(bool visible);
    // Draws the pages anew with the chosen layout and the fields as they stand.
    void RenderPreview();

    // The pages drawn so far, in page units (PageRect).
    int PageCount() const { return static_cast<int>(fPages.size()); }
    const QPicture& Page(int index) const { return fPages[static_cast<size_t>(index)]; }
    QRect PageRect() const { return fPageRect; }
    bool Rendering() const { return (fRenderer != nullptr && !fDone) || fRenderAgain; }
    // The progress box of a long rendering; null before the first.
    QProgressDialog* ProgressBox() const { return fProgress; }
    // Ends the running rendering (the box's Cancel): no more pages, the preview says so.
    void CancelRendering();
    // Why the last rendering failed; empty when it did not.
    const QString& LoadError() const { return fLoadError; }
    // Runs the remaining slices now (printing, PDF, tests).
    void FinishRendering();
    // The program is ending and its data is saved: a layout still reading the data (the
    // preview's, a print's or a PDF's) is left to end on its own instead of being waited for,
    // here, by a print or PDF under way, or by the destructor. The reading keeps the tree it
    // reads; the preview goes on with an empty one and draws nothing more.
    void LeaveReadingsRunning();
    // The name the PDF dialog suggests.
    QString SuggestedPdfName() const;

    // Writes the PDF under that name (".pdf" forced), with progress; false with the reason
    // when it was not written (nothing else happens then).
    bool SavePdf(const QString& fileName, QString* error = nullptr);
    // Pages From..To (1-based) drawn anew onto the printer; false with the reason.
    bool PrintPages(QPrinter& printer, int from, int to, QString* error = nullptr);
    QPrinter& Printer();

    // The save dialog's answer: the chosen file, empty when cancelled (tests replace it).
    std::function<QString(QWidget* parent, const QString& suggested)> AskPdfFileName;
    // Opens a written PDF when "Open PDF after export" is checked; false when nothing could
    // show it (the user is told).
    std::function<bool(const QString& fileName)> OpenPdf;

Q_SIGNALS:
    // A rendering ran to its end (or failed).
    void RenderingFinished();

private:
    void BuildControls();
    void StartRendering();
    // Ends the running renderer: finalised at once, or kept in fRetired while its plug-in
    // still reads the data.
    void DropRenderer();
    void DataReady(int generation);
    // A start that ran on after its rendering was dropped has ended.
    void RetiredStartEnded();
    void RenderSlice();
    void ShowProgress();
    // Hands the data to a print's or PDF's own renderer on its thread while a local event loop
    // keeps the window painting under the progress box; false on Cancel (error empty), when
    // the program ends meanwhile, or when the layout failed.
    bool HandData(THourvaneTemplate& renderer, QProgressDialog& progress, QString* error);
    void EndRendering(const QString& error);
    void BuildTemplateFields(const QString& fieldList, const QString& kindList);
    void ReadFieldEditors();
    void WriteFrameFields();
    void FieldChanged();
    void SettingsChanged(QObject* sender);
    void ScaleModeChanged();
    void PrintClicked();
    void PdfClicked();
    void PrinterSettingsClicked();
    int ChosenTemplateIndex() const;
    void UpdateButtons();
    // Page and print rectangles on a device of that resolution: the whole sheet, the print
    // area at least half an inch in.
    void DeviceRects(QPrinter& printer, QRect& pageRect, QRect& printRect) const;

    THourvaneTemplateType fRendererType = rtNone;
    // Shared with the layout's reading on its thread.
    std::shared_ptr<TTreeFilerNode> fRenderData;
    std::unique_ptr<THourvaneTemplate> fRenderer;
    // Dropped renderers whose plug-in still reads its data; a new rendering waits for them
    // (the host draws one at a time) and starts once they end (RenderAgain).
    std::vector<std::unique_ptr<THourvaneTemplate>> fRetired;
    bool fRenderAgain = false;
    // What "Print..." or "PDF..." asked for while the pages were still being drawn: it follows
    // once they all are.
    enum class TAfterRendering : uint8_t
    {
        arNone,
        arPrint,
        arPdf
    } fAfterRendering = TAfterRendering::arNone;
    // The current renderer's data is being read; its pages follow DataReady.
    bool fDataPending = false;
    // LeaveReadingsRunning was called.
    bool fLeaveReadings = false;
    int fGeneration = 0;
    QPointer<QProgressDialog> fProgress;
    QTimer fProgressTimer;
    std::unique_ptr<QPrinter> fPrinter;
    std::vector<QPicture> fPages;
    QRect fPageRect;
    QRect fPrintRect;
    bool fDone = true;
    QString fLoadError;
    QTimer fSliceTimer;
    QTimer fFieldTimer;
    int fFieldTicks = 0;

    std::vector<QWidget*> fFieldEdit;
    QStringList fFieldEditNames;
    QString fLastTemplate;
    TPreviewFields fFields;
    QString fFileName;
    QString fPDFFileName;

    TPreviewPages* fView = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPDF = nullptr;
    QCheckBox* cbOpenPDF = nullptr;
    QComboBox* cbTemplates = nullptr;
    QComboBox* cbScaleMode = nullptr;
    QWidget* pnlInvoiceSettings = nullptr;
    QComboBox* cbLayout = nullptr;
    QComboBox* cbVATOptions = nullptr;
    QCheckBox* cbUSAddress = nullptr;
    QWidget* pnlFields = nullptr;
    QVBoxLayout* fFieldsLayout = nullptr;
    QLabel* lbFieldsHeader = nullptr;
};

// The report's preview over the whole of Parent: made once per parent and kept over it as it
// resizes, filled with the report's template data and rendered anew on every call.
TPrintPreviewFrame* ShowReportPreview(const TReportDocument& report, QWidget* parent);
