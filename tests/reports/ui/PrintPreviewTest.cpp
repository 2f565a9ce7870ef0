#include "../ReportTestSupport.h"
#include "../plugins/ProbeTemplate.h"
#include "TestSupport.h"
#include "controls/ColorPickerButton.h"
#include "controls/MessageBox.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "platform/Registry.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/ui/HourvanePrint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <ctime>
#include <dlfcn.h>
#include <iostream>
#include <sys/stat.h>

using namespace hvtest;

namespace {

const QString StandardPlugin = QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so");
const QString ProbePlugin = QStringLiteral(HV_TEST_PLUGINS_DIR "/ProbeTemplate.so");

struct TProbe
{
    // Runs on the thread that hands the layout its data.
    std::function<void()> Initialize;
    int Finalized = 0;
    std::function<uint8_t(int32_t, const THVRect&, double, THVDrawCallback)> Render;
    QString Fields;
    QString Kinds;
};
TProbe* Probe = nullptr;

void Copy(const QString& text, char16_t* buffer, int32_t capacity)
{
    const qsizetype n = std::min<qsizetype>(text.size(), capacity - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, buffer);
    buffer[n] = 0;
}

const TProbeHooks ProbeHooks = {
    [](const char16_t*) {
        if (Probe->Initialize)
            Probe->Initialize();
    },
    [](int32_t page, const THVRect* print, const THVRect*, double scale, THVDrawCallback cb) {
        return Probe->Render ? Probe->Render(page, *print, scale, cb) : uint8_t(0);
    },
    [] { ++Probe->Finalized; },
    [](int32_t index, char16_t* buffer, int32_t capacity) {
        if (index == 3)
            Copy(Probe->Fields, buffer, capacity);
        else if (index == 4)
            Copy(Probe->Kinds, buffer, capacity);
    },
};

QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const QString& pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Writes "Page N" on every page, asking for Pages pages.
std::function<uint8_t(int32_t, const THVRect&, double, THVDrawCallback)> NumberedPages(int pages)
{
    return [pages](int32_t page, const THVRect&, double, THVDrawCallback cb) {
        int32_t unused = 0;
        cb(HVCMD_FONT, 0, 12, 0, 0, u"DejaVu Sans", &unused);
        const QString text = QStringLiteral("Page %1").arg(page + 1);
        cb(HVCMD_TEXT, 20, 20, 0, 0, reinterpret_cast<const char16_t*>(text.utf16()), &unused);
        return uint8_t(page + 1 < pages);
    };
}

// Runs the event loop until Done or the time is up; whether Done came.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void Wait(int ms)
{
    WaitUntil([] { return false; }, ms);
}

} // namespace

// A program folder whose Templates hold the standard report layout and the probe as a report
// and as an invoice layout; the probe stays loaded by the test, so its hooks survive the
// preview loading it anew.
class PrintPreviewTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        ::chmod(QFile::encodeName(Folder.path()).constData(), 0755);
        Program = std::make_unique<TScopedExecutablePath>(Folder.filePath("hourvane"));
        Registry = std::make_unique<TScopedRegistryRoot>(Folder.filePath("registry"));
        QDir().mkpath(TemplatesFolder());
        ::chmod(QFile::encodeName(TemplatesFolder()).constData(), 0755);
        Install(StandardPlugin, "reportStandard.so");
        Install(ProbePlugin, "reportProbe.so");
        Install(ProbePlugin, "invoiceProbe.so");
        RefreshDLLList();
        Probe = &ProbeState;
        for (const char* name : {"reportProbe.so", "invoiceProbe.so"}) {
            void* handle = ::dlopen(QFile::encodeName(TemplatesFolder() + name).constData(),
                                    RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE(handle, nullptr) << ::dlerror();
            reinterpret_cast<TProbeInstall>(::dlsym(handle, "ProbeInstall"))(&ProbeHooks);
            Handles.push_back(handle);
        }
    }
    void TearDown() override
    {
        Frame.reset();
        UnloadTemplateLibrary();
        for (void* handle : Handles) {
            reinterpret_cast<TProbeInstall>(::dlsym(handle, "ProbeInstall"))(nullptr);
            ::dlclose(handle);
        }
        Probe = nullptr;
        TMessageBox::EndScript();
        Registry.reset();
        Program.reset();
        TReportTest::TearDown();
    }

    void Install(const QString& source, const QString& name)
    {
        const QString target = TemplatesFolder() + name;
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }

    TPrintPreviewFrame& NewFrame(THourvaneTemplateType type, const QString& fields = QString())
    {
        Frame = std::make_unique<TPrintPreviewFrame>();
        Frame->resize(900, 700);
        Frame->SetRendererType(type);
        Frame->SetFields(fields);
        Frame->OnFieldChanged = [this] { ++FieldChanges; };
        Frame->OpenPdf = [this](const QString& file) {
            Opened.append(file);
            return true;
        };
        return *Frame;
    }
    template <typename T> T* Child(const char* name) const
    {
        return Frame->findChild<T*>(QString::fromLatin1(name));
    }
    // The standard layout over the fixture's report.
    void FillReport(TPrintPreviewFrame& frame)
    {
        Beta->Activities().Activity(0)->SetDescription(
            "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");
        TReportDocument report;
        BuildReport(Options, report);
        BuildReportTemplateData(report, frame.RenderData());
    }

    QTemporaryDir Folder;
    std::unique_ptr<TScopedExecutablePath> Program;
    std::unique_ptr<TScopedRegistryRoot> Registry;
    std::vector<void*> Handles;
    TProbe ProbeState;
    std::unique_ptr<TPrintPreviewFrame> Frame;
    int FieldChanges = 0;
    QStringList Opened;
};

// The stored fields read back whatever the values hold.
TEST(PrintPreviewFieldsText, QuotesWhatWouldSplit)
{
    const TPreviewFields fields = {{"TemplateDLL", "Standard"},
                                   {"Note", "a;b"},
                                   {"Quote", "say \"hi\""},
                                   {"Empty", ""},
                                   {"Both", "\";\""}};
    const QString text = FieldsText(fields);
    EXPECT_EQ(text.section(';', 0, 0), "TemplateDLL=Standard");
    EXPECT_TRUE(text.contains("\"Note=a;b\"")) << text.toStdString();
    EXPECT_EQ(ParseFieldsText(text), fields);
    // Older texts without quotes still read.
    EXPECT_EQ(ParseFieldsText("A=1;B=;C"), TPreviewFields({{"A", "1"}, {"B", ""}, {"C", ""}}));
}

// The layout's fields become editors by kind, take their values from the stored fields before
// their defaults, and go into the template data; the US address box is stored inverted, both
// ways.
TEST_F(PrintPreviewTest, Fields)
{
    ProbeState.Fields = QStringLiteral("Title=Weekly;Logo;Width=255;Ink=255;Paper=x;Size=B");
    ProbeState.Kinds = QStringLiteral("text;filename;;color;Color;list:A|B|C");
    TPrintPreviewFrame& frame =
        NewFrame(rtInvoice, QStringLiteral("TemplateDLL=Probe;\"Logo=/tmp/a;b.png\""));
    frame.UpdatePreview();
    ASSERT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
    EXPECT_TRUE(frame.InvoiceSettings());

    auto* title = Child<QLineEdit>("Field0");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Weekly");
    auto* logo = Child<QWidget>("Field1")->findChild<QLineEdit*>("FileName");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->text(), "/tmp/a;b.png");
    auto* width = Child<QLineEdit>("Field2");
    ASSERT_NE(width, nullptr) << "a missing kind is text";
    EXPECT_EQ(width->text(), "255");
    auto* ink = Child<TColorPickerButton>("Field3");
    ASSERT_NE(ink, nullptr);
    EXPECT_EQ(ink->SelectionColor(), 255u);
    auto* paper = Child<TColorPickerButton>("Field4");
    ASSERT_NE(paper, nullptr) << "kinds compare in any case";
    EXPECT_EQ(paper->SelectionColor(), 0xC0C0C0u);
    auto* size = Child<QComboBox>("Field5");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->count(), 3);
    EXPECT_EQ(size->currentText(), "B");

    EXPECT_EQ(frame.RenderData().ReadString("Field0", ""), "Weekly");
    EXPECT_EQ(frame.RenderData().ReadString("Field1", ""), "/tmp/a;b.png");
    EXPECT_EQ(frame.RenderData().ReadString("Field3", ""), "255");
    TPreviewFields stored = ParseFieldsText(frame.Fields());
    EXPECT_EQ(FieldValue(stored, "TemplateDLL"), "Probe");
    EXPECT_EQ(FieldValue(stored, "Logo"), "/tmp/a;b.png");
    EXPECT_EQ(FieldValue(stored, "Paper"), "12632256");
    EXPECT_EQ(FieldValue(stored, "USAddressSettings"), "True");

    // Typing rebuilds once, about 1.1 s after the last keystroke.
    const int finalizedBefore = ProbeState.Finalized;
    title->setText("Monthly");
    Wait(500);
    title->setText("Monthly report");
    Wait(700);
    EXPECT_EQ(FieldChanges, 0);
    EXPECT_TRUE(WaitUntil([&] { return FieldChanges > 0; }, 3000));
    EXPECT_EQ(FieldChanges, 1);
    EXPECT_EQ(ProbeState.Finalized, finalizedBefore + 1);
    EXPECT_EQ(frame.RenderData().ReadString("Field0", ""), "Monthly report");

    // US notation on: "False" in the fields, true in the data and the registry.
    Child<QCheckBox>("cbUSAddress")->setChecked(true);
    EXPECT_EQ(FieldValue(ParseFieldsText(frame.Fields()), "USAddressSettings"), "False");
    EXPECT_TRUE(frame.RenderData().ReadBool("USAddress", false));
    EXPECT_EQ(TRegistry("\\Software\\Mervo\\Hourvane").ReadBool("USAddress"), true);

    // Read back: "False" checks the box, "True" clears it, whatever the registry says.
    for (const auto& [inverted, checked] : {std::pair("False", true), std::pair("True", false)}) {
        TPrintPreviewFrame& again =
            NewFrame(rtInvoice, QStringLiteral("TemplateDLL=Probe;USAddressSettings=") + inverted);
        again.UpdatePreview();
        EXPECT_EQ(Child<QCheckBox>("cbUSAddress")->isChecked(), checked) << inverted;
        EXPECT_EQ(again.RenderData().ReadBool("USAddress", !checked), checked) << inverted;
    }

    // A layout without fields hides the panel; a report has no invoice settings.
    ProbeState.Fields.clear();
    TPrintPreviewFrame& report = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    report.UpdatePreview();
    EXPECT_TRUE(Child<QWidget>("pnlFields")->isHidden());
    EXPECT_FALSE(report.InvoiceSettings());
    EXPECT_EQ(report.RenderData().ReadString("USAddress", "none"), "none");
}

// Thousands of pages never hold the event loop: page 1 follows the layout's reading of the
// data on its own thread, a timer fires between slices, each rendering is finalised once, a
// newer request ends the running one, and a layout that never stops is stopped at MaxPages
// with the reason.
TEST_F(PrintPreviewTest, SlicedRendering)
{
    ProbeState.Render = [](int32_t page, const THVRect&, double, THVDrawCallback) {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000000) {
        }
        return uint8_t(page + 1 < 3000);
    };
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    int finished = 0;
    QObject::connect(&frame, &TPrintPreviewFrame::RenderingFinished, [&] { ++finished; });
    // The gap is taken in this thread's CPU time, so a loaded machine that takes the thread
    // off its core does not count as the preview holding the loop.
    const auto threadCpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    QTimer ticker;
    int ticks = 0;
    qint64 longestGap = 0;
    qint64 lastTick = 0;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = threadCpuMs();
        if (ticks++ > 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    frame.UpdatePreview();
    ASSERT_TRUE(WaitUntil([&] { return frame.PageCount() >= 1; }, 10000));
    EXPECT_LT(frame.PageCount(), 3000);
    EXPECT_TRUE(frame.Rendering());
    ticker.start();
    ASSERT_TRUE(WaitUntil([&] { return finished > 0; }, 120000));
    EXPECT_EQ(finished, 1);
    ticker.stop();
    EXPECT_EQ(frame.PageCount(), 3000);
    EXPECT_EQ(ProbeState.Finalized, 1);
    EXPECT_GE(ticks, 20);
    // A slice plus one page and the timer's own turn; far from the 3 s of the whole.
    EXPECT_LT(longestGap, 1000);
    EXPECT_TRUE(Child<QPushButton>("btnPrint")->isEnabled());

    // A newer request while one runs: the running one is finalised at once, the new one at
    // its end.
    frame.RenderPreview();
    ASSERT_TRUE(WaitUntil([&] { return frame.PageCount() > 10; }, 10000));
    ASSERT_TRUE(frame.Rendering());
    frame.RenderPreview();
    EXPECT_EQ(ProbeState.Finalized, 2);
    frame.FinishRendering();
    EXPECT_EQ(ProbeState.Finalized, 3);
    EXPECT_EQ(frame.PageCount(), 3000);

    // A layout that always wants more.
    ProbeState.Render = [](int32_t, const THVRect&, double, THVDrawCallback) { return uint8_t(1); };
    frame.RenderPreview();
    frame.FinishRendering();
    EXPECT_EQ(ProbeState.Finalized, 4);
    EXPECT_EQ(frame.PageCount(), 0);
    EXPECT_TRUE(frame.LoadError().contains(QString::number(THourvaneTemplate::MaxPages)))
        << frame.LoadError().toStdString();
    EXPECT_FALSE(Child<QPushButton>("btnPrint")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnPDF")->isEnabled());
}

namespace {

// A report of one table of Rows rows, as the report's template data holds it.
void FillLongReport(TTreeFilerNode& data, int rows)
{
    data.RemoveChilds();
    TTreeFilerBulkScope bulk;
    TTreeFilerNode* table = data.AddUnChecked(QStringLiteral("Items"), 0);
    table->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
    const QStringList titles = {"Date", "Description", "Duration", "Total"};
    for (int c = 0; c < titles.size(); ++c) {
        TTreeFilerNode* column = table->AddUnChecked(QStringLiteral("Column"), c);
        column->WriteString(QStringLiteral("Title"), titles[c]);
        column->WriteDouble(QStringLiteral("Width"), 0.25);
        column->WriteInteger(QStringLiteral("Mode"), c >= 2 ? 1 : 0);
    }
    for (int r = 0; r < rows; ++r) {
        TTreeFilerNode* row = table->AddUnChecked(QStringLiteral("Row"), r);
        row->AddUnChecked(QStringLiteral("Cell[0]"))->SetAsString(QStringLiteral("2024-05-01"));
        row->AddUnChecked(QStringLiteral("Cell[1]"))
            ->SetAsString(QStringLiteral("Review %1").arg(r));
        row->AddUnChecked(QStringLiteral("Cell[2]"))->SetAsString(QStringLiteral("01:30"));
        row->AddUnChecked(QStringLiteral("Cell[3]"))->SetAsString(QStringLiteral("90.00"));
    }
}

// A window painting as an animation does (it asks for its next paint in each), noting when
// each paint came; the cloud tests' paint probe, without the cloud's wait box.
class TPreviewPaintProbe : public QWidget
{
public:
    TPreviewPaintProbe() { resize(200, 100); }
    void Start()
    {
        Paints.clear();
        Clock.start();
    }
    // The longest stretch without a paint since Start, and where it began.
    qint64 LongestGap(qint64* from = nullptr) const
    {
        qint64 last = 0;
        qint64 longest = 0;
        qint64 began = 0;
        std::vector<qint64> ends = Paints;
        ends.push_back(Clock.elapsed());
        for (const qint64 at : ends) {
            if (at - last > longest) {
                longest = at - last;
                began = last;
            }
            last = at;
        }
        if (from)
            *from = began;
        return longest;
    }

    QElapsedTimer Clock;
    std::vector<qint64> Paints;

protected:
    void paintEvent(QPaintEvent*) override
    {
        Paints.push_back(Clock.elapsed());
        update();
    }
};

QPushButton* CancelOf(QProgressDialog* box)
{
    return box ? box->findChild<QPushButton*>() : nullptr;
}

} // namespace

// A preview of many rows through the standard layout keeps the window painting from the
// click on: the layout reads the data on a thread of its own, a progress box with Cancel shows
// while it works, and Cancel ends it with nothing more drawn and the layout finalised.
TEST_F(PrintPreviewTest, LongReportKeepsPainting)
{
    // Read one row after another by a scan of all children, these took some 15 s of the
    // event loop before page 1 (minutes under the sanitizers).
    constexpr int Rows = 30000;
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Standard"));
    FillLongReport(frame.RenderData(), Rows);
    frame.show();
    TPreviewPaintProbe window;
    window.show();
    int finished = 0;
    QObject::connect(&frame, &TPrintPreviewFrame::RenderingFinished, [&] { ++finished; });
    window.Start();
    ASSERT_TRUE(WaitUntil([&] { return !window.Paints.empty(); }, 10000));
    window.Start();
    frame.UpdatePreview();
    bool boxShown = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            boxShown = boxShown || (frame.ProgressBox() && frame.ProgressBox()->isVisible());
            return frame.PageCount() >= 3 || finished > 0;
        },
        180000));
    qint64 gapFrom = 0;
    const qint64 gap = window.LongestGap(&gapFrom);
    ASSERT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
    // A loaded two-core machine keeps this margin; the freeze was many seconds.
    EXPECT_LT(gap, 3000) << "no paint for " << gap << " ms from " << gapFrom << " ms on";
    EXPECT_TRUE(boxShown) << "no progress box while the layout worked";
    ASSERT_TRUE(frame.Rendering()) << "a report of " << Rows << " rows is many pages";
    QProgressDialog* box = frame.ProgressBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    QPushButton* cancel = CancelOf(box);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");

    // Cancel: the rendering ends, no page is drawn after it, nothing is left to print.
    cancel->click();
    EXPECT_FALSE(frame.Rendering());
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(frame.PageCount(), 0);
    EXPECT_EQ(frame.LoadError(), "The preview was cancelled.");
    EXPECT_FALSE(Child<QPushButton>("btnPrint")->isEnabled());
    Wait(300);
    EXPECT_EQ(frame.PageCount(), 0);
    EXPECT_FALSE(TemplateRendering()) << "the layout was not finalised";
}

// Cancel while the layout still reads its data: the preview ends at once with the window
// painting, the reading (which nothing can stop) runs to its end on its thread, the layout is
// finalised then and no page is drawn; a new request waits for it and then renders.
TEST_F(PrintPreviewTest, CancelWhileTheLayoutReads)
{
    std::atomic<bool> release{false};
    std::atomic<int> reads{0};
    int rendered = 0;
    ProbeState.Initialize = [&] {
        ++reads;
        QElapsedTimer held;
        held.start();
        while (!release.load() && held.elapsed() < 6000)
            QThread::msleep(5);
    };
    ProbeState.Render = [&](int32_t page, const THVRect&, double, THVDrawCallback) {
        ++rendered;
        return uint8_t(page + 1 < 2);
    };
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.show();
    TPreviewPaintProbe window;
    window.show();
    window.Start();
    QElapsedTimer clock;
    clock.start();
    frame.UpdatePreview();
    EXPECT_LT(clock.elapsed(), 3000) << "the click waited for the layout's reading";
    ASSERT_TRUE(
        WaitUntil([&] { return frame.ProgressBox() && frame.ProgressBox()->isVisible(); }, 3000));
    EXPECT_TRUE(frame.Rendering());
    EXPECT_EQ(rendered, 0);
    const qint64 gap = window.LongestGap();
    EXPECT_LT(gap, 2000);
    ASSERT_NE(CancelOf(frame.ProgressBox()), nullptr);
    CancelOf(frame.ProgressBox())->click();
    EXPECT_FALSE(frame.Rendering());
    EXPECT_EQ(frame.LoadError(), "The preview was cancelled.");
    EXPECT_TRUE(TemplateRendering()) << "finalised while the layout still reads";
    EXPECT_EQ(ProbeState.Finalized, 0);

    // A new request meanwhile waits for the reading to end, then renders.
    frame.RenderPreview();
    EXPECT_TRUE(frame.Rendering());
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return !frame.Rendering(); }, 20000));
    EXPECT_EQ(ProbeState.Finalized, 2);
    EXPECT_EQ(reads.load(), 2);
    EXPECT_EQ(rendered, 2) << "only the new request's two pages are drawn";
    EXPECT_EQ(frame.PageCount(), 2);
    EXPECT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
    EXPECT_TRUE(Child<QPushButton>("btnPrint")->isEnabled());
}

// "PDF..." while the pages are still being drawn does not draw the rest at once with the
// window held: the progress box shows, and the save box comes once the last page is there.
TEST_F(PrintPreviewTest, PdfWaitsForThePagesWithTheWindowFree)
{
    ProbeState.Render = [](int32_t page, const THVRect&, double, THVDrawCallback) {
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 1000000) {
        }
        return uint8_t(page + 1 < 2000);
    };
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.show();
    int asked = 0;
    int pagesWhenAsked = 0;
    frame.AskPdfFileName = [&](QWidget*, const QString&) {
        ++asked;
        pagesWhenAsked = frame.PageCount();
        return QString();
    };
    frame.UpdatePreview();
    ASSERT_TRUE(WaitUntil([&] { return frame.PageCount() >= 1; }, 10000));
    ASSERT_TRUE(frame.Rendering());
    Child<QPushButton>("btnPDF")->click();
    EXPECT_EQ(asked, 0) << "asked before the pages were drawn";
    EXPECT_TRUE(frame.Rendering());
    ASSERT_NE(frame.ProgressBox(), nullptr);
    EXPECT_TRUE(frame.ProgressBox()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return asked > 0; }, 120000));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(pagesWhenAsked, 2000);
    EXPECT_FALSE(frame.ProgressBox()->isVisible());
}

// A layout that no longer loads empties the preview, says why, and leaves nothing to print.
TEST_F(PrintPreviewTest, FailedLoad)
{
    ProbeState.Render = NumberedPages(3);
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_EQ(frame.PageCount(), 3);
    ASSERT_TRUE(Child<QPushButton>("btnPDF")->isEnabled());

    // The next layout chosen is a file that is no library.
    WriteFileBytes(TemplatesFolder() + "reportBroken.so", "not a library");
    ::chmod(QFile::encodeName(TemplatesFolder() + "reportBroken.so").constData(), 0755);
    frame.SetFields(QStringLiteral("TemplateDLL=Broken"));
    frame.UpdatePreview();
    EXPECT_EQ(frame.PageCount(), 0);
    EXPECT_FALSE(frame.LoadError().isEmpty());
    EXPECT_FALSE(Child<QPushButton>("btnPrint")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>("btnPDF")->isEnabled());
    // The button's click does nothing then.
    int asked = 0;
    frame.AskPdfFileName = [&](QWidget*, const QString&) {
        ++asked;
        return QString();
    };
    Child<QPushButton>("btnPDF")->click();
    EXPECT_EQ(asked, 0);
    // The entry stays chosen (no other layout is shown in its place).
    EXPECT_EQ(Child<QComboBox>("cbTemplates")->currentText(), "Broken");

    // Choosing a working layout again brings the pages back.
    frame.SetFields(QStringLiteral("TemplateDLL=Probe"));
    frame.UpdatePreview();
    frame.FinishRendering();
    EXPECT_EQ(frame.PageCount(), 3);
    EXPECT_TRUE(frame.LoadError().isEmpty());
    EXPECT_TRUE(Child<QPushButton>("btnPDF")->isEnabled());
}

// The PDF holds what the preview shows, page for page; a failed write says so and nothing
// follows; a name changed to ".pdf" that exists is asked about.
TEST_F(PrintPreviewTest, Pdf)
{
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Standard"));
    FillReport(frame);
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_TRUE(frame.LoadError().isEmpty()) << frame.LoadError().toStdString();
    ASSERT_GE(frame.PageCount(), 1);
    // A report has no number and no client: no blanks or empty parentheses in its name.
    EXPECT_EQ(frame.SuggestedPdfName(), "Report.pdf");
    frame.SetFileName(QStringLiteral("  March hours "));
    EXPECT_EQ(frame.SuggestedPdfName(), "March hours.pdf");

    const QString chosen = Folder.filePath("report.out");
    const QString written = Folder.filePath("report.pdf");
    frame.AskPdfFileName = [&](QWidget*, const QString& suggested) {
        EXPECT_EQ(suggested, "March hours.pdf");
        return chosen;
    };
    Child<QPushButton>("btnPDF")->click();
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(frame.PDFFileName(), written);
    EXPECT_EQ(FieldChanges, 1);
    EXPECT_EQ(Opened, QStringList{written});
    const QString text = RunTool("pdftotext", {"-layout", written, "-"});
    for (const char* expected : {"Overview", "Project Alpha", "Total:", "\u20AC 515.00",
                                 "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    EXPECT_EQ(PdfPages(written), frame.PageCount());
    EXPECT_TRUE(RunTool("pdfinfo", {written}).contains("Author:         Hourvane") ||
                RunTool("pdfinfo", {"-meta", written}).contains("Hourvane"));

    // The changed name exists: No keeps the file as it was.
    const QByteArray before = ReadFileBytes(written);
    TMessageBox::SetNextAnswers({TMessageBox::No});
    Child<QPushButton>("btnPDF")->click();
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_TRUE(TMessageBox::Shown()[0].Text.contains("already exists. Replace it?"));
    EXPECT_EQ(TMessageBox::Shown()[0].Default, TMessageBox::No);
    EXPECT_EQ(ReadFileBytes(written), before);
    EXPECT_EQ(FieldChanges, 1);
    TMessageBox::EndScript();

    // A folder that does not exist: the error names the file, nothing follows.
    const QString nowhere = Folder.filePath("missing/report.pdf");
    frame.AskPdfFileName = [&](QWidget*, const QString&) { return nowhere; };
    TMessageBox::SetNextAnswers({TMessageBox::Ok});
    Child<QPushButton>("btnPDF")->click();
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Error);
    EXPECT_TRUE(TMessageBox::Shown()[0].Text.contains(nowhere));
    EXPECT_EQ(frame.PDFFileName(), written);
    EXPECT_EQ(FieldChanges, 1);
    EXPECT_EQ(Opened.size(), 1);
    TMessageBox::EndScript();

    // Nothing on this computer shows PDF files: the file is written and the user told so.
    const QString unseen = Folder.filePath("unseen.pdf");
    frame.AskPdfFileName = [&](QWidget*, const QString&) { return unseen; };
    frame.OpenPdf = [](const QString&) { return false; };
    TMessageBox::SetNextAnswers({TMessageBox::Ok});
    Child<QPushButton>("btnPDF")->click();
    EXPECT_TRUE(QFile::exists(unseen));
    EXPECT_EQ(frame.PDFFileName(), unseen);
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Kind, TMessageBox::TKind::Warning);
    EXPECT_EQ(TMessageBox::Shown()[0].Text,
              unseen + " was written, but it could not be opened: no program to show PDF "
                       "files was found.");
    // Unticked, nothing is tried and nothing said.
    Child<QCheckBox>("cbOpenPDF")->setChecked(false);
    TMessageBox::EndScript();
    TMessageBox::SetNextAnswers({});
    frame.AskPdfFileName = [&](QWidget*, const QString&) { return written; };
    Child<QPushButton>("btnPDF")->click();
    EXPECT_TRUE(TMessageBox::Shown().empty());
}

// Printing draws the pages of the range anew on the printer's device (a PDF printer here).
TEST_F(PrintPreviewTest, PrintRange)
{
    ProbeState.Render = NumberedPages(4);
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_EQ(frame.PageCount(), 4);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = Folder.filePath("printed.pdf");
    printer.setOutputFileName(out);
    QString error;
    ASSERT_TRUE(frame.PrintPages(printer, 2, 3, &error)) << error.toStdString();
    EXPECT_EQ(PdfPages(out), 2);
    const QStringList pages = RunTool("pdftotext", {out, "-"}).split('\f');
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Page 2")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains("Page 3")) << pages[1].toStdString();
    EXPECT_EQ(ProbeState.Finalized, 2);
}

// A private CUPS scheduler on a socket of its own, with one raw queue whose device writes each
// job into a file. CUPS writes a "file:" device's output only from the last filter of a job;
// a raw queue runs none (and Debian's scheduler alone ships no filter to run), so such a job
// completes with nothing written. The queue's device is a backend of the test's own instead.
class TPrivateCups
{
public:
    explicit TPrivateCups(const QString& folder) : fFolder(folder) {}
    ~TPrivateCups()
    {
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            if (!fDaemon.waitForFinished(10000))
                fDaemon.kill();
        }
    }

    // Starts the scheduler and adds the queue; empty, or why it could not.
    QString Start(const QString& output)
    {
        const QStringList sbin = {"/usr/sbin", "/usr/bin", "/sbin"};
        const QString cupsd = QStandardPaths::findExecutable("cupsd", sbin);
        fLpadmin = QStandardPaths::findExecutable("lpadmin", sbin);
        if (cupsd.isEmpty() || fLpadmin.isEmpty())
            return QStringLiteral("cupsd and lpadmin are not installed");
        const QString systemBin = QStringLiteral("/usr/lib/cups");
        if (!QFileInfo::exists(systemBin + "/daemon/cups-exec"))
            return QStringLiteral("no cups-exec in ") + systemBin;
        QDir().mkpath(fFolder + "/bin/backend");
        for (const char* sub : {"spool", "cache", "state", "log"})
            QDir().mkpath(fFolder + "/" + sub);
        QFile::link(systemBin + "/daemon", fFolder + "/bin/daemon");
        QFile::link(systemBin + "/notifier", fFolder + "/bin/notifier");
        // A backend readable by its owner alone runs as the scheduler's own user.
        const QString backend = fFolder + "/bin/backend/hvfile";
        WriteFileBytes(backend,
                       "#!/bin/sh\n"
                       "[ $# -eq 0 ] && { echo 'file hvfile \"Unknown\" \"File\"'; exit 0; }\n"
                       "out=${DEVICE_URI#hvfile:}\n"
                       "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$out.part\" && "
                       "mv \"$out.part\" \"$out\"\n");
        ::chmod(QFile::encodeName(backend).constData(), 0700);
        fSocket = fFolder + "/cups.sock";
        WriteFileBytes(fFolder + "/cups-files.conf",
                       QStringLiteral("ServerRoot %1\nServerBin %1/bin\nRequestRoot %1/spool\n"
                                      "TempDir %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                      "ErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                      "PageLog %1/log/page_log\nDataDir /usr/share/cups\n")
                           .arg(fFolder)
                           .toUtf8());
        WriteFileBytes(fFolder + "/cupsd.conf",
                       QStringLiteral("Listen %1\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n"
                                      "</Location>\n")
                           .arg(fSocket)
                           .toUtf8());
        fDaemon.setProcessChannelMode(QProcess::MergedChannels);
        fDaemon.start(cupsd,
                      {"-f", "-c", fFolder + "/cupsd.conf", "-s", fFolder + "/cups-files.conf"});
        if (!fDaemon.waitForStarted(10000))
            return QStringLiteral("cupsd did not start");
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(fSocket) && fDaemon.state() == QProcess::Running &&
               clock.elapsed() < 15000)
            QThread::msleep(50);
        if (!QFileInfo::exists(fSocket))
            return QStringLiteral("cupsd did not listen: ") +
                   QString::fromLocal8Bit(fDaemon.readAll()) + Log();
        QProcess admin;
        admin.setProcessEnvironment(Environment());
        admin.setProcessChannelMode(QProcess::MergedChannels);
        admin.start(fLpadmin, {"-p", "hvtest", "-E", "-v", "hvfile:" + output, "-m", "raw"});
        if (!admin.waitForFinished(30000) || admin.exitCode() != 0)
            return QStringLiteral("lpadmin failed: ") + QString::fromLocal8Bit(admin.readAll());
        return QString();
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CUPS_SERVER", fSocket);
        return environment;
    }
    QString Log() const { return QString::fromUtf8(ReadFileBytes(fFolder + "/log/error_log")); }

private:
    QString fFolder;
    QString fLpadmin;
    QString fSocket;
    QProcess fDaemon;
};

// The child's side of PrintToCups: pages 2 and 3 of the preview printed through Qt's CUPS
// plug-in to the queue the parent names, on the scheduler it names.
TEST_F(PrintPreviewTest, PrintToCupsChild)
{
    const QString queue = qEnvironmentVariable("HV_CUPS_QUEUE");
    if (queue.isEmpty())
        GTEST_SKIP() << "the child run of PrintToCups";
    ProbeState.Render = NumberedPages(4);
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_EQ(frame.PageCount(), 4);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(queue);
    ASSERT_TRUE(printer.isValid()) << queue.toStdString();
    ASSERT_EQ(printer.outputFormat(), QPrinter::NativeFormat);
    QString error;
    ASSERT_TRUE(frame.PrintPages(printer, 2, 3, &error)) << error.toStdString();
}

// Printing reaches a real CUPS queue: a private scheduler takes the job of pages 2 and 3 and
// its device writes it into a file that pdftotext reads.
TEST_F(PrintPreviewTest, PrintToCups)
{
    TPrivateCups cups(Folder.filePath("cups"));
    const QString output = Folder.filePath("job.pdf");
    if (const QString reason = cups.Start(output); !reason.isEmpty())
        GTEST_SKIP() << "no private CUPS scheduler: " << reason.toStdString();
    QProcess child;
    QProcessEnvironment environment = cups.Environment();
    environment.insert("HV_CUPS_QUEUE", "hvtest");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PrintPreviewTest.PrintToCupsChild")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString childOutput = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << childOutput.toStdString();
    ASSERT_TRUE(childOutput.contains("[  PASSED  ] 1 test")) << childOutput.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(output); }, 30000))
        << cups.Log().toStdString();
    EXPECT_EQ(PdfPages(output), 2);
    const QStringList pages = RunTool("pdftotext", {output, "-"}).split('\f');
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains("Page 2")) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains("Page 3")) << pages[1].toStdString();
}

// The child's side of APdfUnderWayAtTheProgramsEndIsNotWaitedFor: "PDF..." whose layout reads
// the data for a minute, and the program's end half a second in as the window's terminate
// path takes it: readings left running, progress boxes cancelled, every event loop ended.
TEST_F(PrintPreviewTest, PdfUnderWayAtTheProgramsEndChild)
{
    if (!qEnvironmentVariableIsSet("HV_PDF_AT_THE_END"))
        GTEST_SKIP() << "the child run of APdfUnderWayAtTheProgramsEndIsNotWaitedFor";
    std::atomic<bool> hold{false};
    ProbeState.Initialize = [&hold] {
        QElapsedTimer held;
        held.start();
        while (hold.load() && held.elapsed() < 60000)
            QThread::msleep(5);
    };
    ProbeState.Render = NumberedPages(2);
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.show();
    frame.UpdatePreview();
    frame.FinishRendering();
    ASSERT_EQ(frame.PageCount(), 2);
    hold = true;
    QElapsedTimer clock;
    clock.start();
    qint64 endAt = -1;
    QTimer::singleShot(500, &frame, [&] {
        endAt = clock.elapsed();
        frame.LeaveReadingsRunning();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(top);
                progress && progress->isVisible())
                progress->cancel();
        QCoreApplication::exit(0);
    });
    QString error;
    const bool written = frame.SavePdf(Folder.filePath("end.pdf"), &error);
    Frame.reset();
    std::cout << "@@ " << (written ? "written" : error.toStdString()) << ", gone after "
              << (endAt < 0 ? -1 : clock.elapsed() - endAt) << " ms, "
              << (TemplateRendering() ? "the layout still reading" : "no layout at work")
              << std::endl;
    // As the program ends: no static destructor may run under the layout's reading.
    std::_Exit(0);
}

// A PDF under way when the program ends, its layout still reading the data (which nothing can
// stop): the PDF is cancelled and the preview goes at once, the reading left to end alone.
TEST_F(PrintPreviewTest, APdfUnderWayAtTheProgramsEndIsNotWaitedFor)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HV_PDF_AT_THE_END", "1");
    child.setProcessEnvironment(environment);
    child.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=PrintPreviewTest.PdfUnderWayAtTheProgramsEndChild")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("@@ (.*), gone after (-?\\d+) ms, (.*)\n")).match(output);
    ASSERT_TRUE(said.hasMatch()) << output.toStdString();
    EXPECT_EQ(said.captured(1), QStringLiteral("Cancelled."));
    // The reading holds for a minute; the preview goes within seconds, 20 s leaving a margin
    // for a busy machine under the sanitizers.
    const qint64 goneMs = said.captured(2).toLongLong();
    EXPECT_TRUE(goneMs >= 0 && goneMs < 20000) << goneMs << " ms";
    EXPECT_EQ(said.captured(3), QStringLiteral("the layout still reading"));
}

// The window's binding: one preview per page, over the whole page as it resizes, rendered
// anew on every call.
TEST_F(PrintPreviewTest, ReportPreviewOverThePage)
{
    QWidget page;
    page.resize(800, 600);
    page.show();
    TReportDocument report;
    BuildReport(Options, report);
    TPrintPreviewFrame* frame = ShowReportPreview(report, &page);
    ASSERT_NE(frame, nullptr);
    frame->FinishRendering();
    EXPECT_TRUE(frame->LoadError().isEmpty()) << frame->LoadError().toStdString();
    EXPECT_GE(frame->PageCount(), 1);
    EXPECT_EQ(frame->RendererType(), rtReport);
    EXPECT_EQ(frame->geometry(), page.rect());
    page.resize(1000, 700);
    EXPECT_EQ(frame->geometry(), page.rect());
    frame->hide();
    EXPECT_EQ(ShowReportPreview(report, &page), frame);
    EXPECT_TRUE(frame->isVisibleTo(&page));
}

// `make screenshots`: the report's preview, an invoice layout's fields, the project dialog
// with long names and the rich-text toolbar, at 100 % and 200 %.
class PreviewScreenshot : public PrintPreviewTest
{
protected:
    static void Shot(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        for (const int ratio : {1, 2}) {
            QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            widget.render(&image);
            EXPECT_TRUE(
                image.save(folder + QStringLiteral("/reports-%1-%2x.png").arg(name).arg(ratio)));
        }
    }
};

TEST_F(PreviewScreenshot, PreviewWithFields)
{
    TPrintPreviewFrame& report = NewFrame(rtReport, QStringLiteral("TemplateDLL=Standard"));
    FillReport(report);
    report.show();
    report.UpdatePreview();
    report.FinishRendering();
    Shot(report, "preview");

    ProbeState.Fields = QStringLiteral("Greeting=Thank you for your business, we look forward to "
                                       "the next project;Logo;Accent=8421376;Paper size=A4");
    ProbeState.Kinds = QStringLiteral("text;filename;color;list:A4|Letter|Legal");
    ProbeState.Render = NumberedPages(3);
    TPrintPreviewFrame& invoice = NewFrame(rtInvoice, QStringLiteral("TemplateDLL=Probe"));
    invoice.show();
    invoice.UpdatePreview();
    invoice.FinishRendering();
    Shot(invoice, "preview-fields");
}

// At 200 % a 1920 x 1080 screen gives the window 960 x 540 pixels: the invoice preview over
// the editor has about 400 of them in height. The frame asks no more than that, and its column
// of settings scrolls instead of squashing the lay-out and VAT boxes into lines too low for
// their texts.
TEST_F(PreviewScreenshot, TheInvoiceSettingsKeepTheirHeightInAShortPreview)
{
    ProbeState.Fields = QStringLiteral("Greeting=Thank you for your business;Logo;Accent=8421376;"
                                       "Paper size=A4");
    ProbeState.Kinds = QStringLiteral("text;filename;color;list:A4|Letter|Legal");
    ProbeState.Render = NumberedPages(1);
    TPrintPreviewFrame& invoice = NewFrame(rtInvoice, QStringLiteral("TemplateDLL=Probe"));
    invoice.show();
    invoice.UpdatePreview();
    invoice.FinishRendering();
    QCoreApplication::processEvents();
    ASSERT_TRUE(invoice.InvoiceSettings());
    EXPECT_LE(invoice.minimumSizeHint().height(), 400) << "the frame does not fit a short page";
    invoice.resize(760, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(invoice.height(), 400);
    Shot(invoice, "preview-invoice-short");
    for (const char* name : {"cbLayout", "cbVATOptions", "cbUSAddress", "cbTemplates"}) {
        auto* box = Child<QWidget>(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_GE(box->height(), box->sizeHint().height()) << name << " squashed";
    }
    auto* layout = Child<QComboBox>("cbLayout");
    for (QLabel* label : layout->parentWidget()->findChildren<QLabel*>())
        EXPECT_GE(label->height(), label->sizeHint().height())
            << label->text().toStdString() << ": its text cut";
}

// A report whose totals run to eight figures: the preview shows them whole.
TEST_F(PreviewScreenshot, LargeTotals)
{
    for (int i = 0; i < 30; ++i)
        Add(Alpha, Day(2024, 3, 10) + i * Hours(30), 600 * 8, "Design", 9876.5, "Open", "anna",
            "Workshop");
    TPrintPreviewFrame& report = NewFrame(rtReport, QStringLiteral("TemplateDLL=Standard"));
    FillReport(report);
    report.show();
    report.UpdatePreview();
    report.FinishRendering();
    Shot(report, "preview-large-totals");
}

// The progress box of a long preview, with its Cancel.
TEST_F(PreviewScreenshot, ProgressOfALongPreview)
{
    ProbeState.Render = [](int32_t page, const THVRect&, double, THVDrawCallback) {
        QThread::msleep(2);
        return uint8_t(page + 1 < 3000);
    };
    TPrintPreviewFrame& frame = NewFrame(rtReport, QStringLiteral("TemplateDLL=Probe"));
    frame.show();
    frame.UpdatePreview();
    ASSERT_TRUE(
        WaitUntil([&] { return frame.ProgressBox() && frame.ProgressBox()->isVisible(); }, 5000));
    Shot(*frame.ProgressBox(), "preview-progress");
    frame.CancelRendering();
}
