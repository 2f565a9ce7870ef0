#pragma once

#include "core/storage/TreeFiler.h"
#include "reports/HourvaneTemplates.h"
#include "reports/ReportDocument.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QPainter;

// The page renderer: lets the loaded layout plug-in draw page after page of a template data
// tree onto a canvas (preview images or a PDF).
class THourvaneTemplate
{
public:
    // A renderer stops a plug-in that keeps asking for more pages here.
    static constexpr int MaxPages = 10000;

    // The plug-in at that index of TemplateFiles. Without Data the renderer makes and owns an
    // empty tree; a given tree stays the caller's and must outlive the renderer.
    THourvaneTemplate(int templateIndex, TTreeFilerNode* data);
    // A tree the renderer shares: it lives as long as a start still reads it.
    THourvaneTemplate(int templateIndex, std::shared_ptr<TTreeFilerNode> data);
    ~THourvaneTemplate();
    THourvaneTemplate(const THourvaneTemplate&) = delete;
    THourvaneTemplate& operator=(const THourvaneTemplate&) = delete;

    TTreeFilerNode* Data() const { return fData.get(); }
    // Frees an owned tree; the new one is not owned.
    void SetData(TTreeFilerNode* data);
    const QString& TemplateName() const { return fTemplateName; }
    THourvaneTemplateType TemplateType() const { return GetTemplateKind(fTemplateName); }
    // The data tree's text of a key; empty when absent.
    QString Value(const QString& name) const;
    QString TemplateInfo(int index) const { return GetTemplateInfo(index); }
    QString FallBackFont() const { return TemplateFallBackFont(); }
    // "Invoice %s (%s).pdf" or "Report %s (%s).pdf" of "Number" and "ClientName", made safe
    // as a file name; empty for other kinds.
    QString PDFFileName() const;

    // Loads the plug-in library.
    bool InitializeTemplate(QString* error = nullptr);
    // Hands the data to the plug-in on a thread of its own: the data's text is made and the
    // plug-in reads it there (a report of 100,000 rows takes a while), while the caller's
    // event loop runs on. Ready runs on Context's thread once the plug-in has the data (or the
    // start failed or was cancelled), unless Context is gone. Page 0 then draws at once. The
    // data tree must not change until then. False when no rendering can begin now.
    bool StartData(QObject* context, std::function<void()> ready, QString* error = nullptr);
    // The data's start is still running on its thread.
    bool Starting() const { return fStart && !fStart->Done.load(); }
    // Asks the start to stop after its current step; the plug-in's own reading runs to its
    // end (it cannot be stopped), and Ready still comes.
    void CancelStart();
    // Waits for the start's thread to end (its Ready is still posted).
    void WaitForStart() { JoinStart(); }
    // The program is ending and its data is saved: a start still running is not waited for.
    // Its thread goes on alone with the state it uses (the tree, shared), posts no Ready, and
    // keeps the host held for good (the library is never finalised or unloaded under it); the
    // renderer draws nothing more, and its destructor returns at once. The process must then
    // end without running static destructors (TemplateReadingsLeftRunning). False, and
    // nothing changes, when no start runs or the tree is the caller's (it could be freed
    // under the thread: the renderer waits for it as before).
    bool LeaveStartRunning();
    // Why the start failed; empty when it did not (or has not ended).
    QString StartError() const;
    // Draws page PageIndex; page 0 hands the data to the plug-in first. NeedMorePages tells
    // whether the plug-in has more. False when the page could not be drawn: no library, an
    // empty print rectangle, a page out of turn, or more than MaxPages pages; the plug-in is
    // then finalised.
    bool DoAddPage(int pageIndex, QPainter& canvas, const QRect& pageRect, const QRect& printRect,
                   bool& needMorePages, QString* error = nullptr);
    // Every page into images of PageSize (white), the print rectangle as given.
    bool RenderToImages(const QSize& pageSize, const QRect& printRect, std::vector<QImage>& pages,
                        QString* error = nullptr, qreal devicePixelRatio = 1);
    // Every page into a PDF document of whole A4 sheets (the print area inset by 5 % of the
    // width), written atomically. Progress hears each page before it is drawn; false from it
    // cancels and nothing is written.
    bool SaveToPdf(const QString& fileName, QString* error = nullptr,
                   const std::function<bool(int page)>& progress = {});

private:
    struct TStart
    {
        std::atomic<bool> Done{false};
        std::atomic<bool> Cancelled{false};
        // Written by the start's thread before Done.
        QString Error;
        bool Handed = false;
        // Where Ready is posted; cleared under Lock when the start is left running, so that
        // the thread never posts to an object that is being destroyed.
        std::mutex Lock;
        QObject* Context = nullptr;
    };

    void Finish();
    void JoinStart();

    QString fTemplateName;
    // Without shared ownership (a given raw tree) the caller keeps it alive.
    std::shared_ptr<TTreeFilerNode> fData;
    bool fDataShared = false;
    int fNextPage = 0;
    bool fRendering = false;
    std::shared_ptr<TStart> fStart;
    std::thread fStartThread;
};

// Starts were left running at the program's end (THourvaneTemplate::LeaveStartRunning): their
// threads may still run inside a plug-in, whose and the program's static data must outlive
// them, so the process ends without static destructors (std::_Exit after the last step).
bool TemplateReadingsLeftRunning();

// A text as the template data may hold it: characters XML 1.0 does not allow left out, a
// vertical tab or form feed as a line break.
QString XmlSafeText(const QString& text);

// The report's template data: one Items[i] per heading or table of the document.
void BuildReportTemplateData(const TReportDocument& document, TTreeFilerNode& node);
