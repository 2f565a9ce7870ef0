/*
 * Turns a tree of template data into drawn pages through the loaded layout plug-in, and builds
 * that tree from a report. The tree goes to the plug-in as XML text, either ahead of time on a
 * thread (StartData) or inside page 0 of DoAddPage. After that pages are drawn in order until the
 * plug-in reports no more, and Finish finalises it and gives up the host. The images and the PDF
 * are both loops over DoAddPage. The host's state is process-wide, so one rendering holds it at a
 * time, and fRendering marks this renderer as the holder.
 */
#include "reports/HourvanePrintTemplates.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QMetaObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace {

// Replaces characters one for one, so the length stays: "7/2024" becomes "7_2024" and ".x" becomes
// "_x".
QString SafeFileNamePart(const QString& text)
{
    QString safe = text;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return safe;
}

// Judges a single UTF-16 unit. Halves of surrogate pairs pass here, so callers have to test for
// them separately.
bool XmlAllows(char16_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : c == u'\t' || c == u'\r' || c == u'\n';
}

// The template data is also the XML export other programs read: a character XML 1.0 does not
// allow would make the whole file unreadable to them. A vertical tab or form feed (a word
// processor's manual line or page break) becomes a line break; any other such character, and
// a lone half of a surrogate pair, is dropped.
} // namespace

QString XmlSafeText(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    // The scan stops at the first unit that may need work, a surrogate included; a text without
    // one is returned as it came.
    while (i < n && XmlAllows(p[i]) && !QChar::isSurrogate(p[i]))
        ++i;
    if (i == n)
        return text;
    QString out;
    out.reserve(n + 8);
    out.append(QStringView(p, i));
    for (; i < n; ++i) {
        const char16_t c = p[i];
        // The pair is kept whole, and the inner ++i steps over its low half. A high half at the
        // end of the text has no partner and is dropped.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            out.append(QChar(c));
            out.append(QChar(p[++i]));
        } else if (c == 0x0B || c == 0x0C) {
            out.append(QLatin1String("\r\n"));
        } else if (XmlAllows(c) && !QChar::isSurrogate(c)) {
            out.append(QChar(c));
        }
    }
    return out;
}

namespace {

// QRect's own right() is left + width - 1, so the far edges are computed as exclusive ones: a
// rectangle at 10 with width 100 ends at 110.
THVRect ToHVRect(const QRect& r)
{
    return THVRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Main thread only, as the host.
int LeftReadings = 0;

} // namespace

bool TemplateReadingsLeftRunning()
{
    return LeftReadings > 0;
}

THourvaneTemplate::THourvaneTemplate(int templateIndex, TTreeFilerNode* data)
{
    const QStringList& files = TemplateFiles();
    if (templateIndex >= 0 && templateIndex < files.size())
        fTemplateName = files[templateIndex];
    if (data) {
        // Borrowed: no ownership, the caller's tree.
        fData = std::shared_ptr<TTreeFilerNode>(std::shared_ptr<TTreeFilerNode>(), data);
    } else {
        fData = std::make_shared<TTreeFilerNode>();
        fDataShared = true;
    }
}

THourvaneTemplate::THourvaneTemplate(int templateIndex, std::shared_ptr<TTreeFilerNode> data)
    : THourvaneTemplate(templateIndex, data.get())
{
    // The delegated constructor has borrowed the tree by now, or made an empty one for a null
    // pointer; only a real tree replaces that with shared ownership.
    if (data) {
        fData = std::move(data);
        fDataShared = true;
    }
}

THourvaneTemplate::~THourvaneTemplate()
{
    // Finish gives the host back and joins the thread itself. The join after it covers the other
    // states, as destroying a std::thread that is still joinable terminates the program.
    if (fRendering)
        Finish();
    JoinStart();
}

void THourvaneTemplate::SetData(TTreeFilerNode* data)
{
    fData = std::shared_ptr<TTreeFilerNode>(std::shared_ptr<TTreeFilerNode>(), data);
    fDataShared = false;
}

QString THourvaneTemplate::Value(const QString& name) const
{
    const TTreeFilerNode* node = fData ? fData->FindNode(name) : nullptr;
    return node ? node->AsString() : QString();
}

QString THourvaneTemplate::PDFFileName() const
{
    // On an invoice, number "7/2024" and client "Client A" give "Invoice 7_2024 (Client A).pdf";
    // with both empty the name is plain "Invoice.pdf".
    QString name;
    switch (TemplateType()) {
    case rtInvoice:
        name = QStringLiteral("Invoice");
        break;
    case rtReport:
        name = QStringLiteral("Report");
        break;
    default:
        return QString();
    }
    // "Invoice %s (%s).pdf" of the parts the data has: a report has neither number nor client,
    // and a name of blanks and empty parentheses helps nobody.
    const QString number = SafeFileNamePart(Value(QStringLiteral("Number")).trimmed());
    const QString client = SafeFileNamePart(Value(QStringLiteral("ClientName")).trimmed());
    if (!number.isEmpty())
        name += QLatin1Char(' ') + number;
    if (!client.isEmpty())
        name += QStringLiteral(" (%1)").arg(client);
    return name + QStringLiteral(".pdf");
}

bool THourvaneTemplate::InitializeTemplate(QString* error)
{
    if (fTemplateName.isEmpty()) {
        if (error)
            *error = QStringLiteral("No layout is chosen.");
        return false;
    }
    return LoadTemplateLibrary(TemplatesFolder() + fTemplateName + QStringLiteral(".so"), error);
}

bool THourvaneTemplate::StartData(QObject* context, std::function<void()> ready, QString* error)
{
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const TTemplateEntryPoints& entries = TemplateEntryPoints();
    if (!entries.RenderPage || !entries.InitializeTemplate || !entries.FinalizeTemplate)
        return fail(QStringLiteral("No layout is loaded."));
    if (fRendering || fNextPage != 0 || fStart)
        return fail(QStringLiteral("Pages must be drawn in order from the first."));
    // The reservation keeps the library from being unloaded or replaced while the thread is inside
    // the plug-in, before there is a canvas to draw on.
    if (!ReserveTemplateRendering())
        return fail(QStringLiteral("Another layout is being drawn."));
    fRendering = true;
    auto start = std::make_shared<TStart>();
    start->Context = context;
    fStart = start;
    const THVInitializeTemplate initialize = entries.InitializeTemplate;
    // Shared where the renderer shares it: a start left running keeps its tree alive.
    const std::shared_ptr<const TTreeFilerNode> data = fData;
    // The thread ends before the renderer does (its destructor waits) unless it is left
    // running, which clears Context first; the renderer's owner outlives the renderer, so
    // Context is alive whenever the thread posts to it.
    fStartThread = std::thread([start, initialize, data, ready = std::move(ready)] {
        try {
            // The inner block frees the XML bytes before the plug-in begins to read, so a large
            // report is not held in both encodings during that step.
            QString text;
            {
                QByteArray xml;
                if (data)
                    data->SaveToXMLBytes(xml);
                if (!start->Cancelled.load())
                    text = QString::fromUtf8(xml);
            }
            // A cancel is looked at twice, before the conversion and before the hand-over; once
            // the plug-in has the call it runs to its end.
            if (!start->Cancelled.load()) {
                initialize(reinterpret_cast<const char16_t*>(text.utf16()));
                start->Handed = true;
            }
        } catch (...) {
            start->Error = QStringLiteral("The layout failed to start.");
        }
        // Set after Error and Handed are written: whoever sees Done true may read both without the
        // lock.
        start->Done.store(true);
        // Posting happens under the lock that LeaveStartRunning takes to clear Context, so the
        // post is either made before that or not at all.
        const std::lock_guard<std::mutex> lock(start->Lock);
        if (start->Context && ready)
            QMetaObject::invokeMethod(start->Context, ready, Qt::QueuedConnection);
    });
    return true;
}

bool THourvaneTemplate::LeaveStartRunning()
{
    if (!Starting() || !fDataShared)
        return false;
    {
        const std::lock_guard<std::mutex> lock(fStart->Lock);
        fStart->Context = nullptr;
    }
    // Text not yet handed is not handed at all: the thread ends sooner.
    fStart->Cancelled.store(true);
    fStartThread.detach();
    fStart.reset();
    // The host stays held and Finish is not called, since the plug-in may still be reading;
    // clearing fRendering keeps the destructor from finalising it.
    AbandonTemplateRendering();
    fRendering = false;
    fNextPage = 0;
    ++LeftReadings;
    return true;
}

void THourvaneTemplate::CancelStart()
{
    if (fStart)
        fStart->Cancelled.store(true);
}

QString THourvaneTemplate::StartError() const
{
    return fStart && fStart->Done.load() ? fStart->Error : QString();
}

void THourvaneTemplate::JoinStart()
{
    if (fStartThread.joinable())
        fStartThread.join();
}

void THourvaneTemplate::Finish()
{
    // The plug-in is finalised only once its reading of the data has ended.
    JoinStart();
    fStart.reset();
    const TTemplateEntryPoints& entries = TemplateEntryPoints();
    // With the canvas gone, drawing commands sent during finalisation are ignored.
    SetTemplateCanvas(nullptr);
    if (entries.FinalizeTemplate) {
        try {
            entries.FinalizeTemplate();
        } catch (...) {
        }
    }
    // Released last: until here the library whose finaliser is running cannot be unloaded or
    // replaced.
    EndTemplateRendering();
    fRendering = false;
    fNextPage = 0;
}

bool THourvaneTemplate::DoAddPage(int pageIndex, QPainter& canvas, const QRect& pageRect,
                                  const QRect& printRect, bool& needMorePages, QString* error)
{
    needMorePages = false;
    const auto fail = [&](const QString& message) {
        if (fRendering)
            Finish();
        if (error)
            *error = message;
        return false;
    };
    const TTemplateEntryPoints& entries = TemplateEntryPoints();
    if (!entries.RenderPage || !entries.InitializeTemplate || !entries.FinalizeTemplate)
        return fail(QStringLiteral("No layout is loaded."));
    if (printRect.width() <= 0 || printRect.height() <= 0)
        return fail(QStringLiteral("The print area is empty."));
    // After pages 0 and 1 only page 2 is accepted. Finish sets the count back to 0, so the next
    // rendering begins at the first page.
    if (pageIndex != fNextPage || (pageIndex > 0 && !fRendering))
        return fail(QStringLiteral("Pages must be drawn in order from the first."));

    canvas.setBrush(Qt::NoBrush);
    // Page 0 has two ways in: a start has already passed the data and only the canvas is missing,
    // or the data is handed over below, on this thread.
    if (pageIndex == 0 && fStart) {
        // The data was handed on the start's thread.
        if (!fStart->Done.load())
            return fail(QStringLiteral("The layout is still reading the data."));
        JoinStart();
        if (!fStart->Error.isEmpty())
            return fail(fStart->Error);
        if (!fStart->Handed)
            return fail(QStringLiteral("Cancelled."));
        if (!BeginTemplateRendering(&canvas, printRect.width() / 410.0))
            return fail(QStringLiteral("Another layout is being drawn."));
    } else if (pageIndex == 0) {
        // The layout's unit is one 410th of the print width: 820 pixels give a scale of 2.0, which
        // goes to the plug-in with each page and multiplies its font heights.
        const double scale = printRect.width() / 410.0;
        if (!BeginTemplateRendering(&canvas, scale))
            return fail(QStringLiteral("Another layout is being drawn."));
        // Set only after the host was obtained; otherwise the failure above would call Finish and
        // end another renderer's work.
        fRendering = true;
        QByteArray xml;
        if (fData)
            fData->SaveToXMLBytes(xml);
        // The pointer handed over is valid only while this string lives, so the plug-in has to
        // take what it needs during the call.
        const QString text = QString::fromUtf8(xml);
        try {
            entries.InitializeTemplate(reinterpret_cast<const char16_t*>(text.utf16()));
        } catch (...) {
            return fail(QStringLiteral("The layout failed to start."));
        }
    } else {
        SetTemplateCanvas(&canvas);
    }
    THVRect print = ToHVRect(printRect);
    THVRect page = ToHVRect(pageRect);
    uint8_t more = 0;
    try {
        more = entries.RenderPage(pageIndex, &print, &page, TemplateScale(), TemplateDrawCallback);
    } catch (...) {
        return fail(QStringLiteral("The layout failed on page %1.").arg(pageIndex + 1));
    }
    ++fNextPage;
    // With the limit at 10000, page index 9999 may be the last one; if it still asks for more, the
    // rendering fails.
    if (more && fNextPage >= MaxPages)
        return fail(QStringLiteral("The layout asked for more than %1 pages.").arg(MaxPages));
    needMorePages = more != 0;
    // The last page finalises the plug-in at once. Otherwise the canvas is taken away, as the
    // caller's painter may be gone before the next page.
    if (!needMorePages)
        Finish();
    else
        SetTemplateCanvas(nullptr);
    return true;
}

bool THourvaneTemplate::RenderToImages(const QSize& pageSize, const QRect& printRect,
                                       std::vector<QImage>& pages, QString* error,
                                       qreal devicePixelRatio)
{
    pages.clear();
    bool more = true;
    for (int index = 0; more; ++index) {
        // The page size is in logical units: 800 by 1000 at a ratio of 2 makes an image of 1600 by
        // 2000 pixels, while the painter goes on working in 800 by 1000.
        QImage image((QSizeF(pageSize) * devicePixelRatio).toSize(), QImage::Format_RGB32);
        if (image.isNull()) {
            if (error)
                *error = QStringLiteral("The page is too large.");
            return false;
        }
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::white);
        bool ok = false;
        {
            QPainter painter(&image);
            ok = DoAddPage(index, painter, QRect(QPoint(0, 0), pageSize), printRect, more, error);
        }
        if (!ok) {
            pages.clear();
            return false;
        }
        pages.push_back(std::move(image));
    }
    return true;
}

bool THourvaneTemplate::SaveToPdf(const QString& fileName, QString* error,
                                  const std::function<bool(int page)>& progress)
{
    // The document is built in memory, so a cancelled or failed rendering leaves the target file
    // untouched. The buffer outlives the writer, and its bytes are read after the writer is gone.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("Hourvane"));
        // The author as document metadata (the writer's own field is the creator).
        writer.setDocumentXmpMetadata(
            QStringLiteral(
                "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><dc:creator><rdf:Seq><rdf:li>Hourvane"
                "</rdf:li></rdf:Seq></dc:creator><xmp:CreatorTool>Hourvane</xmp:CreatorTool>"
                "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
                .toUtf8());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(300);
        QPainter painter;
        if (!painter.begin(&writer)) {
            if (error)
                *error = QStringLiteral("The PDF document could not be started.");
            return false;
        }
        // The whole sheet is the page; the layout draws inside a border of 5 % of its width.
        const QRect pageRect = writer.pageLayout().fullRectPixels(writer.resolution());
        // The width sets the border on all four sides: a sheet 2480 pixels wide gets 124, leaving
        // a print width of 2232 and a scale of about 5.44.
        const int margin = static_cast<int>(std::lround(pageRect.width() * 0.05));
        const QRect printRect = pageRect.adjusted(margin, margin, -margin, -margin);
        bool more = true;
        for (int index = 0; more; ++index) {
            if (progress && !progress(index)) {
                // A cancel between pages, or with a start pending, finds the host still held, so
                // it is released here; DoAddPage does this itself when it fails.
                if (fRendering)
                    Finish();
                painter.end();
                if (error)
                    *error = QStringLiteral("Cancelled.");
                return false;
            }
            // Beginning the painter has already opened the first sheet.
            if (index > 0)
                writer.newPage();
            if (!DoAddPage(index, painter, pageRect, printRect, more, error)) {
                painter.end();
                return false;
            }
        }
        painter.end();
    }
    return WriteFileAtomic(fileName, buffer.data(), TFileMode::fmNormal, error);
}

// --- Report template data ---

void BuildReportTemplateData(const TReportDocument& document, TTreeFilerNode& node)
{
    static const QStringList timeAndMoney = {QStringLiteral("StartTime"), QStringLiteral("EndTime"),
                                             QStringLiteral("Duration"), QStringLiteral("Price"),
                                             QStringLiteral("Total")};
    const QString items = QStringLiteral("Items");
    const QString rowName = QStringLiteral("Row");
    node.RemoveChilds();
    // The tree is built whole and then written: its nodes may share blocks.
    TTreeFilerBulkScope bulk;
    for (int i = 0; i < document.Count(); ++i) {
        const TReportObject& object = document.Object(i);
        TTreeFilerNode* item = node.AddUnChecked(items, i);
        if (!object.Table) {
            item->WriteString(QStringLiteral("ItemType"), object.Heading.Points < 12
                                                              ? QStringLiteral("SubHeader")
                                                              : QStringLiteral("Header"));
            item->WriteString(QStringLiteral("Label"), XmlSafeText(object.Heading.Text));
            continue;
        }
        const IReportTable& table = *object.Table;
        item->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
        const int cols = table.TableColCount();
        double widthSum = 0;
        // Negative widths count as 0. Widths of 100, 300 and -1 are written as 0.25, 0.75 and 0;
        // when the sum is 0, four columns get 0.25 each.
        for (int c = 0; c < cols; ++c)
            widthSum += std::max(0, table.TableColWidth(c));
        QStringList cellNames;
        for (int c = 0; c < cols; ++c) {
            cellNames.append(QStringLiteral("Cell[%1]").arg(c));
            TTreeFilerNode* column = item->AddUnChecked(QStringLiteral("Column"), c);
            const QString name = table.TableValueName(c);
            column->WriteString(QStringLiteral("Name"), XmlSafeText(name));
            column->WriteString(QStringLiteral("Title"), XmlSafeText(table.TableCellDisplay(c, 0)));
            column->WriteDouble(QStringLiteral("Width"),
                                widthSum > 0 ? std::max(0, table.TableColWidth(c)) / widthSum
                                             : 1.0 / cols);
            column->WriteInteger(QStringLiteral("Mode"),
                                 !name.isEmpty() && timeAndMoney.contains(name) ? 1 : 0);
        }
        const auto writeCells = [&](TTreeFilerNode* target, int r) {
            for (int c = 0; c < cols; ++c)
                target->AddUnChecked(cellNames[c])
                    ->SetAsString(XmlSafeText(table.TableCellDisplay(c, r)));
        };
        // Counts data rows only, so the written rows are numbered without gaps: if rows 1 and 3
        // are data and row 2 is not, they become Row[0] and Row[1].
        int k = 0;
        for (int r = 0; r < table.TableRowCount(); ++r)
            if (table.TableRowKind(r) == rkData)
                writeCells(item->AddUnChecked(rowName, k++), r);
        const int last = table.TableRowCount() - 1;
        // The last row is written as TotalRow whatever its kind. A table with nothing beyond row 0
        // gets none.
        if (last >= 1)
            writeCells(item->AddUnChecked(QStringLiteral("TotalRow")), last);
    }
}
