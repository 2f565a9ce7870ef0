#pragma once

#include "reports/HourvaneTemplates.h"

#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TTreeFilerNode;

// The print preview as its owners reach it (the reports page, the invoices page): the owner
// fills the template data, hands in the fields it stored last time and asks for the preview;
// the preview shows, prints and writes PDFs, and says when the fields or the PDF changed.
class IReportPreview
{
public:
    virtual ~IReportPreview() = default;

    // The preview's own widget, placed by the owner over its content.
    virtual QWidget* Widget() = 0;
    // Lists the layouts of that kind; the invoice settings show exactly for invoices.
    virtual void SetRendererType(THourvaneTemplateType type) = 0;
    // The template data: the owner writes it, the preview adds its own keys.
    virtual TTreeFilerNode& RenderData() = 0;
    // The suggested PDF name without extension; empty lets the layout name it.
    virtual void SetFileName(const QString& name) = 0;
    // The chosen layout, invoice settings and layout fields as one text (FieldsText).
    virtual QString Fields() const = 0;
    virtual void SetFields(const QString& text) = 0;
    // The PDF written last; empty after UpdatePreview.
    virtual QString PDFFileName() const = 0;
    virtual bool OpenPDFAfterExport() const = 0;
    // Everything anew: the layout list, the choices from Fields, the pages.
    virtual void UpdatePreview(const QString& defaultTemplate = QString()) = 0;

    // After a layout change, a field change that reached the pages, and a PDF written.
    std::function<void()> OnFieldChanged;
    // "Close preview": the preview has hidden itself.
    std::function<void()> OnClose;
};

// The invoices page reaches the same preview.
using IInvoicePreview = IReportPreview;

// How an owner gets its preview (the window binds the real one).
using TReportPreviewFactory = std::function<std::unique_ptr<IReportPreview>(QWidget* parent)>;

// Name=value pairs as one text: ";" between entries, an entry holding ";" or '"' quoted with
// its quotes doubled, so that any value survives the way back.
using TPreviewFields = QList<QPair<QString, QString>>;
QString FieldsText(const TPreviewFields& fields);
TPreviewFields ParseFieldsText(const QString& text);
// The value of a name; empty when absent.
QString FieldValue(const TPreviewFields& fields, const QString& name);
void SetFieldValue(TPreviewFields& fields, const QString& name, const QString& value);
