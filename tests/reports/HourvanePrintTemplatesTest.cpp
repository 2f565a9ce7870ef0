/*
 * Runs real plug-in libraries from a temporary program folder and checks what they list, draw and
 * export. Most tests follow one path: the activities become a report through BuildReport, then a
 * node tree through BuildReportTemplateData, which a THourvaneTemplate renders to images or a PDF.
 * Images are judged by their pixels, PDFs by the text pdftotext reads back. A probe plug-in,
 * driven through the shared Probe pointer, lets a test act as the plug-in and issue drawing
 * commands itself. The folder must be filled and RefreshDLLList called before a template is looked
 * up by index, and InitializeTemplate comes before rendering. pdftotext, pdfinfo and xmllint must
 * be installed.
 */
#include "reports/HourvanePrintTemplates.h"
#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "platform/AppFolders.h"
#include "plugins/ProbeTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <clocale>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <thread>

using namespace hvtest;

namespace {

const QString StandardPlugin = QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so");
QString TestPlugin(const char* name)
{
    return QStringLiteral(HV_TEST_PLUGINS_DIR "/") + QString::fromLatin1(name) + ".so";
}

// What the probe's hooks saw and do.
struct TProbe
{
    QString Data;
    int Finalized = 0;
    // The return value tells the renderer whether to go on: 0 ends the document after this page, 1
    // asks for another page.
    std::function<uint8_t(int32_t, const THVRect&, double, THVDrawCallback)> Render;
    std::function<void(int32_t, char16_t*, int32_t)> Info;
};
// The hooks capture nothing, so this pointer is their way to the running test. They use it without
// a null check, so it must be set for as long as the probe library can call them.
TProbe* Probe = nullptr;

const TProbeHooks ProbeHooks = {
    [](const char16_t* data) { Probe->Data = QString::fromUtf16(data); },
    [](int32_t page, const THVRect* print, const THVRect*, double scale, THVDrawCallback cb) {
        // Without a Render function the answer is 0, which gives a single blank page. Tests that
        // look only at Data or Info rely on that.
        return Probe->Render ? Probe->Render(page, *print, scale, cb) : uint8_t(0);
    },
    [] { ++Probe->Finalized; },
    [](int32_t index, char16_t* buffer, int32_t capacity) {
        if (Probe->Info)
            Probe->Info(index, buffer, capacity);
    },
};

// Ink: any pixel that is not white.
QRect InkBounds(const QImage& image)
{
    // A fixed 32-bit format lets the scan lines be read as QRgb values, whatever format the
    // caller's image has.
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    // Starts as a null rectangle. Uniting it with the first inked pixel gives just that pixel, and
    // an image with no ink returns it unchanged, so isEmpty() means a blank page.
    QRect bounds;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

} // namespace

// A program folder with a Templates folder of real plug-in libraries.
class HourvanePrintTemplatesTest : public TReportTest
{
protected:
    // The executable path is set before TemplatesFolder() is first used, and the list is refreshed
    // only after both libraries are in place, so each test starts with reportProbe and
    // reportStandard listed. The explicit 0755 modes take write access from group and others,
    // since a folder or library with wider write access is left out of the list.
    void SetUp() override
    {
        TReportTest::SetUp();
        ::chmod(QFile::encodeName(Folder.path()).constData(), 0755);
        Program = std::make_unique<TScopedExecutablePath>(Folder.filePath("hourvane"));
        QDir().mkpath(TemplatesFolder());
        ::chmod(QFile::encodeName(TemplatesFolder()).constData(), 0755);
        Install(StandardPlugin, "reportStandard.so");
        Install(TestPlugin("ProbeTemplate"), "reportProbe.so");
        RefreshDLLList();
        Probe = &ProbeState;
    }
    void TearDown() override
    {
        // The library goes first, while Probe still points at ProbeState. With the pointer cleared
        // earlier, a hook called during unloading would go through null.
        UnloadTemplateLibrary();
        SetTemplateLogoFileName(QString());
        Probe = nullptr;
        Program.reset();
        TReportTest::TearDown();
    }

    // Puts a library into the Templates folder under any name, so one test library can stand for
    // several templates. The list does not change until RefreshDLLList is called.
    void Install(const QString& source, const QString& name, int mode = 0755)
    {
        const QString target = TemplatesFolder() + name;
        // QFile::copy refuses to overwrite, so a library installed earlier under the same name has
        // to be removed first.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(source, target)) << source.toStdString();
        ::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(mode));
    }

    // Gives -1 for a name that is not listed. The list is sorted, so a newly installed library can
    // shift the others: look the index up after the last RefreshDLLList and do not keep it across
    // one.
    int IndexOf(const QString& name) const
    {
        return static_cast<int>(TemplateFiles().indexOf(name));
    }

    // Loads the probe and points its hooks at ProbeState.
    void LoadProbe(THourvaneTemplate& renderer)
    {
        ASSERT_TRUE(renderer.InitializeTemplate());
        // RTLD_NOLOAD returns a handle only if the library is already in memory, so the hooks go
        // into the very instance the renderer uses. That is why InitializeTemplate comes first.
        // The handle adds a reference, which the dlclose at the end gives back without unloading
        // the library.
        void* handle = ::dlopen(QFile::encodeName(TemplatesFolder() + "reportProbe.so").constData(),
                                RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto install = reinterpret_cast<TProbeInstall>(::dlsym(handle, "ProbeInstall"));
        ASSERT_NE(install, nullptr);
        install(&ProbeHooks);
        ::dlclose(handle);
    }

    // Declared before Program and so destroyed after it; the folder outlives the path that points
    // into it.
    QTemporaryDir Folder;
    std::unique_ptr<TScopedExecutablePath> Program;
    TProbe ProbeState;
};

TEST_F(HourvanePrintTemplatesTest, ListsTrustedPluginsByKind)
{
    // The same library is installed under several names, so the results depend on name and mode
    // alone. The prefix is matched without regard to case (REPORTCaps is a report), while a name
    // ending in _Preview, a file with mode 0775 and a .txt file must not be listed.
    Install(TestPlugin("NoInfoTemplate"), "invoiceClassic.so");
    Install(TestPlugin("NoInfoTemplate"), "REPORTCaps.so");
    Install(TestPlugin("NoInfoTemplate"), "reportSmall_Preview.so");
    Install(TestPlugin("NoInfoTemplate"), "Other.so");
    Install(TestPlugin("NoInfoTemplate"), "reportShared.so", 0775);
    WriteFileBytes(TemplatesFolder() + "notes.txt", "x");
    RefreshDLLList();
    // The order is by character code, so capitals come before small letters: Other and REPORTCaps
    // precede invoiceClassic.
    EXPECT_EQ(TemplateFiles(), QStringList({"Other", "REPORTCaps", "invoiceClassic", "reportProbe",
                                            "reportStandard"}));
    EXPECT_EQ(GetTemplateKind("Other"), rtNone);
    const auto reports = GetTemplates(rtReport);
    ASSERT_EQ(reports.size(), 3u);
    // Each pair holds the name without its kind prefix and the index in TemplateFiles(), not in
    // this shorter list: REPORTCaps is entry 1 there and reportStandard entry 4.
    EXPECT_EQ(reports[0], std::make_pair(QString("Caps"), 1));
    EXPECT_EQ(reports[2], std::make_pair(QString("Standard"), 4));
    const auto invoices = GetTemplates(rtInvoice);
    ASSERT_EQ(invoices.size(), 1u);
    EXPECT_EQ(invoices[0].first, "Classic");

    // A folder others may write into is not trusted at all.
    ::chmod(QFile::encodeName(TemplatesFolder()).constData(), 0777);
    RefreshDLLList();
    EXPECT_TRUE(TemplateFiles().isEmpty());
}

TEST_F(HourvanePrintTemplatesTest, LibrariesLackingAnExportOrInfo)
{
    Install(TestPlugin("NoRenderTemplate"), "reportBroken.so");
    Install(TestPlugin("NoInfoTemplate"), "reportQuiet.so");
    RefreshDLLList();
    QString error;
    // A library without the RenderPage export is refused, the error names the export, and nothing
    // stays loaded. Lacking only the info export is allowed: the library loads and its info texts
    // are empty.
    EXPECT_FALSE(LoadTemplateLibrary(TemplatesFolder() + "reportBroken.so", &error));
    EXPECT_TRUE(error.contains("RenderPage"));
    EXPECT_FALSE(TemplateLibraryLoaded());
    ASSERT_TRUE(LoadTemplateLibrary(TemplatesFolder() + "reportQuiet.so"));
    EXPECT_EQ(GetTemplateInfo(3), "");
    EXPECT_EQ(TemplateFallBackFont(), "");
    EXPECT_FALSE(LoadTemplateLibrary(TemplatesFolder() + "missing.so"));
}

TEST_F(HourvanePrintTemplatesTest, StandardReportPagesStayInsideThePrintArea)
{
    // 200 activities in one timeline table.
    for (int i = 0; i < 200; ++i)
        Add(Alpha, Day(2024, 5, 1) + i * Hours(3), 45, "Design", 50, "Open", "anna",
            i % 3 ? "Routine work" : "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC notes");
    // With the other two sections off, the timeline table alone has to fill the pages. Rows 0, 3,
    // 6 and so on carry Greek text, so page breaks are tested with mixed scripts.
    Options.Overview = Options.Details = false;
    Options.Timeline = true;
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);

    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    EXPECT_EQ(renderer.FallBackFont(), "DejaVu Sans");
    EXPECT_EQ(renderer.PDFFileName(), "Report.pdf");
    for (const qreal ratio : {1.0, 2.0}) {
        const QSize page(794, 1123);
        const QRect print(48, 56, 698, 1011);
        std::vector<QImage> pages;
        QString error;
        ASSERT_TRUE(renderer.RenderToImages(page, print, pages, &error, ratio))
            << error.toStdString();
        ASSERT_GE(pages.size(), 3u);
        for (size_t i = 0; i < pages.size(); ++i) {
            const QRect ink = InkBounds(pages[i]);
            // The images are ratio times larger than the page, so the print area is scaled to
            // match: at ratio 2 the left edge 48 becomes 96 and the width 698 becomes 1396.
            const QRect printPixels =
                QRectF(QPointF(print.topLeft()) * ratio, QSizeF(print.size()) * ratio).toRect();
            EXPECT_FALSE(ink.isEmpty());
            EXPECT_TRUE(printPixels.contains(ink)) << i;
            // With HV_SHOT_DIR set, the pages are also saved there for viewing. The checks do not
            // depend on it.
            if (const QString shots = qEnvironmentVariable("HV_SHOT_DIR"); !shots.isEmpty())
                pages[i].save(shots + QStringLiteral("/report-page%1-x%2.png").arg(i).arg(ratio));
        }
    }
}

// A right-aligned column's text and a left-aligned one after it ("Out time" then "Project",
// "11:00" then "Alpha") keep a gap at least twice the word space inside the right-aligned
// text, so the two never read as one phrase. Measured on the rendered page, header and first
// row, at both pixel ratios.
TEST_F(HourvanePrintTemplatesTest, RightAlignedTextKeepsAGapBeforeALeftAlignedColumn)
{
    Add(Alpha, Day(2024, 5, 1) + Hours(9), 45, "Design", 50, "Open", "anna", "Routine work");
    Options.Overview = Options.Details = false;
    Options.Timeline = true;
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    TTreeFilerNode* table = nullptr;
    // Takes the first item of type Table. The search ends there, or at the first index that has no
    // node, in which case table stays null and the assert below reports it.
    for (int i = 0; !table && data.FindNode(QStringLiteral("Items[%1]").arg(i)); ++i)
        if (data.FindNode(QStringLiteral("Items[%1]").arg(i))->ReadString("ItemType", "") ==
            "Table")
            table = data.FindNode(QStringLiteral("Items[%1]").arg(i));
    ASSERT_NE(table, nullptr);
    // For widths 0.25, 0.5 and 0.25 this becomes 0, 0.25, 0.75, 1. It always has one entry more
    // than right, which is what makes edges[c + 2] valid below.
    std::vector<double> edges = {0}; // the columns' left edges as shares of the width, then 1
    std::vector<bool> right;
    for (int c = 0; TTreeFilerNode* column = table->FindNode(QStringLiteral("Column[%1]").arg(c));
         ++c) {
        edges.push_back(edges.back() + column->ReadDouble("Width", 0));
        // Mode 1 marks a right-aligned column. A column without a Mode counts as left-aligned.
        right.push_back(column->ReadInteger("Mode", 0) == 1);
    }

    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    const QRect print(48, 56, 698, 1011);
    // Counts the column pairs measured, so that the test cannot pass by finding none.
    int pairs = 0;
    for (const qreal ratio : {1.0, 2.0}) {
        std::vector<QImage> pages;
        ASSERT_TRUE(renderer.RenderToImages(QSize(794, 1123), print, pages, nullptr, ratio));
        const QImage page = pages.at(0).convertToFormat(QImage::Format_RGB32);
        // The header row is the band of the header fill at the print area's left.
        const int probe = qRound((print.left() + 2) * ratio);
        // Walks down one pixel column: the first row in the fill colour is top, and the row before
        // the first one that differs again is bottom. The loop stops as soon as both are known.
        int top = -1, bottom = -1;
        for (int y = 0; y < page.height() && (bottom < 0 || top < 0); ++y) {
            const bool fill = page.pixel(probe, y) == qRgb(0xE6, 0xE6, 0xED);
            if (fill && top < 0)
                top = y;
            else if (!fill && top >= 0)
                bottom = y - 1;
        }
        ASSERT_GE(top, 0);
        const int band = bottom - top + 1;
        // The first data row is taken to start at bottom + 2, which skips one pixel row below the
        // header band, and is scanned over the same height as the header.
        for (const int rowTop : {top, bottom + 2}) {
            // Tells whether a pixel column holds text within the current row. The limit 0x90 (144)
            // lies well below the header fill, whose grey value is about 231, so neither the fill
            // nor faint glyph edges count as ink.
            const auto ink = [&](int x) {
                for (int y = rowTop; y < rowTop + band - 1; ++y)
                    if (qGray(page.pixel(x, y)) < 0x90)
                        return true;
                return false;
            };
            for (size_t c = 0; c + 1 < right.size(); ++c) {
                // Only a right-aligned column followed by a left-aligned one brings two texts
                // close together at their shared edge.
                if (!right[c] || right[c + 1])
                    continue;
                ++pairs;
                // Turns a share of the print width into a page pixel: share 0.5 at ratio 2 gives
                // (48 + 349) * 2 = 794.
                const auto at = [&](double share) {
                    return qRound((print.left() + share * print.width()) * ratio);
                };
                const int boundary = at(edges[c + 1]);
                // Walks outwards from the shared edge: left to the last inked column of the
                // right-aligned text, then right to the first inked column of its neighbour.
                // Neither walk leaves its own column of the table.
                int last = boundary - 1;
                while (last > at(edges[c]) && !ink(last))
                    --last;
                int next = boundary;
                while (next < at(edges[c + 2]) && !ink(next))
                    ++next;
                // The widest blank run inside the right-aligned text: its word space.
                int space = 0;
                int run = 0;
                bool started = false;
                for (int x = at(edges[c]); x <= last; ++x) {
                    if (ink(x)) {
                        // A blank run counts only once ink has been seen, so the empty space left
                        // of the text is not taken for a word space. Blanks after the text are out
                        // of reach, because the loop ends at last.
                        if (started)
                            space = std::max(space, run);
                        started = true;
                        run = 0;
                    } else {
                        ++run;
                    }
                }
                ASSERT_GT(space, 0) << "column " << c << " holds two words";
                // next - last - 1 is the number of blank pixel columns between the texts. With
                // last = 299 and next = 310 the gap is 10, which passes for a word space of up to
                // 5.
                EXPECT_GE(next - last - 1, 2 * space) << "column " << c << " at ratio " << ratio
                                                      << (rowTop == top ? " header" : " row");
            }
        }
        if (const QString shots = qEnvironmentVariable("HV_SHOT_DIR"); !shots.isEmpty())
            page.copy(0, 0, page.width(), page.height() / 5)
                .save(shots + QStringLiteral("/report-columns-x%1.png").arg(ratio));
    }
    EXPECT_GT(pairs, 0);
}

TEST_F(HourvanePrintTemplatesTest, StandardReportAsPdf)
{
    Beta->Activities().Activity(0)->SetDescription(
        "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    const QString pdf = Folder.filePath(renderer.PDFFileName());
    QString error;
    ASSERT_TRUE(renderer.SaveToPdf(pdf, &error)) << error.toStdString();

    QProcess text;
    // The final "-" sends the text to standard output, and -layout keeps the cells of a row on one
    // line. If the tool is not installed, waitForFinished returns false and the assert fails.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Overview", "Project Alpha", "Total:", "\u20AC 515.00",
                                 "\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", "n.a."})
        EXPECT_TRUE(content.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                   << content.toStdString();
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString details = QString::fromUtf8(info.readAllStandardOutput());
    // The whole standard report, Greek text included, has to fit on one A4 page.
    EXPECT_TRUE(details.contains(QRegularExpression("Pages:\\s+1"))) << details.toStdString();
    EXPECT_TRUE(details.contains("A4")) << details.toStdString();
}

TEST_F(HourvanePrintTemplatesTest, DrawingCommands)
{
    // The starting values are ones no correct call would give, so a result that was never written
    // can be told from one that was.
    struct TSeen
    {
        double Scale = 0;
        int32_t FontHeight = -1;
        int32_t Width = -1;
        int32_t Picture = 77;
        int32_t LogoHeight = 0;
    } seen;
    // Being static, the pointer can be used in the Render lambdas without a capture. It points at
    // a local, so it is cleared before the test ends.
    static TSeen* current = nullptr;
    current = &seen;
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(TemplatesFolder() + "logo.png"));
    ProbeState.Render = [](int32_t, const THVRect& print, double scale, THVDrawCallback cb) {
        current->Scale = scale;
        // Y = 10 at scale 5 (2050 / 410): a font 50 pixels high.
        (void)print;
        cb(HVCMD_FONT, 0, 10, 0, 0, u"DejaVu Sans", &current->FontHeight);
        cb(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, u"Hours", &current->Width);
        // Text ending at X = 500.
        int32_t unused = 0;
        cb(HVCMD_TEXT, 500, 100, 1, 0, u"Right", &unused);
        // No name and no logo: nothing, Result untouched.
        cb(HVCMD_PICTURE, 0, 300, 100, 100, u"", &current->Picture);
        // A relative name is found in the Templates folder; Result gives its height.
        current->LogoHeight = 1;
        cb(HVCMD_PICTURE, 1000, 300, 100, 100, u"logo.png", &current->LogoHeight);
        // A fill leaves out its right and bottom edges.
        cb(HVCMD_BRUSH, 0, 0, 0xFF0000, 1, nullptr, nullptr);
        cb(HVCMD_FILL, 1500, 500, 1510, 510, nullptr, nullptr);
        return uint8_t(0);
    };
    THourvaneTemplate renderer(IndexOf("reportProbe"), nullptr);
    LoadProbe(renderer);
    std::vector<QImage> pages;
    ASSERT_TRUE(renderer.RenderToImages(QSize(2100, 800), QRect(0, 0, 2050, 800), pages));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_DOUBLE_EQ(seen.Scale, 5.0);
    // The height asked for is 50 pixels; the two pixels of play allow for the font's own rounding.
    EXPECT_GE(seen.FontHeight, 48);
    EXPECT_LE(seen.FontHeight, 50);
    EXPECT_GT(seen.Width, 50);
    EXPECT_EQ(seen.Picture, 77);
    EXPECT_EQ(seen.LogoHeight, 50); // 40 x 20 fitted into 100 x 100
    const QImage& page = pages[0];
    // The crop starts at x = 0, so its x values are also page positions. Its rows 90 to 169 hold
    // the right-aligned word and none of the other drawings.
    const QRect text = InkBounds(page.copy(0, 90, 700, 80));
    EXPECT_LE(text.right(), 500);
    EXPECT_GE(text.right(), 490);
    // The 40 x 20 logo grows by 2.5 to 100 x 50 at (1000, 300), so this point lies inside it.
    EXPECT_EQ(QColor(page.pixel(1040, 320)), QColor(Qt::red));
    // The brush colour 0xFF0000 comes out blue, as the lowest byte of a command's colour is red
    // and the highest of the three is blue. The fill from 1500 to 1510 ends at pixel 1509.
    EXPECT_EQ(QColor(page.pixel(1509, 509)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(page.pixel(1510, 505)), QColor(Qt::white));
    EXPECT_EQ(QColor(page.pixel(1505, 510)), QColor(Qt::white));
    EXPECT_EQ(ProbeState.Finalized, 1);

    // A print rectangle 4100 wide gives the scale 10.
    ProbeState.Render = [](int32_t, const THVRect&, double scale, THVDrawCallback) {
        current->Scale = scale;
        return uint8_t(0);
    };
    ASSERT_TRUE(renderer.RenderToImages(QSize(10, 10), QRect(0, 0, 4100, 10), pages));
    EXPECT_DOUBLE_EQ(seen.Scale, 10.0);
    // An empty print rectangle is refused.
    EXPECT_FALSE(renderer.RenderToImages(QSize(10, 10), QRect(0, 0, 0, 10), pages));
    current = nullptr;
}

TEST_F(HourvanePrintTemplatesTest, UntrustedPluginsAreHeldToTheRules)
{
    // Written inside the Render hook and checked after rendering has returned; statics need no
    // capture.
    static int callbackResult = 0;
    static bool loadRefused = false;
    static bool stillLoaded = false;
    ProbeState.Info = [](int32_t index, char16_t* buffer, int32_t capacity) {
        // Fills all it was given and more than it should, without a final zero.
        EXPECT_EQ(capacity, index == 0 ? 1024 : 131072);
        for (int32_t i = 0; i < capacity; ++i)
            buffer[i] = u'a';
    };
    ProbeState.Render = [](int32_t, const THVRect&, double, THVDrawCallback cb) {
        int32_t result = 5;
        // Out-of-range sizes draw nothing and leave Result alone.
        cb(HVCMD_BRUSH, 0, 0, 0, 1, nullptr, nullptr);
        cb(HVCMD_FILL, -2000000, 0, 10, 10, nullptr, nullptr);
        cb(HVCMD_FONT, 0, 200000000, 0, 0, u"DejaVu Sans", &result);
        cb(HVCMD_FONT, 0, 0, 0, 0, u"DejaVu Sans", &result);
        cb(HVCMD_PEN, 0, 0, 0, 5000, nullptr, nullptr);
        cb(HVCMD_PICTURE, 0, 0, 40000, 10, u"logo.png", &result);
        // Copied at this point because the text width call further down does write to result.
        callbackResult = result;
        // A null Result is not written; texts are read to 65,536 code units.
        cb(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, u"x", nullptr);
        // Exactly 65,536 units with no final zero: reading even one more would run past the end of
        // the vector.
        std::vector<char16_t> endless(65536, u'w');
        cb(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, endless.data(), &result);
        // Another thread draws nothing.
        std::thread([cb] { cb(HVCMD_FILL, 0, 0, 10, 10, nullptr, nullptr); }).join();
        // No loading or unloading while a page is drawn.
        loadRefused = !LoadTemplateLibrary(TemplatesFolder() + "reportStandard.so");
        // This must have no effect. The plug-in's own function is still on the call stack, and
        // unloading would remove the code it has to return to.
        UnloadTemplateLibrary();
        stillLoaded = TemplateLibraryLoaded();
        return uint8_t(0);
    };
    THourvaneTemplate renderer(IndexOf("reportProbe"), nullptr);
    LoadProbe(renderer);
    // One unit of the buffer is kept for the final zero, so a plug-in that fills all 131072 units
    // yields 131071 characters, and the 1024 units for index 0, the fallback font, yield 1023.
    EXPECT_EQ(renderer.TemplateInfo(3).size(), 131071);
    EXPECT_EQ(renderer.FallBackFont().size(), 1023);
    std::vector<QImage> pages;
    ASSERT_TRUE(renderer.RenderToImages(QSize(40, 40), QRect(0, 0, 40, 40), pages));
    EXPECT_TRUE(InkBounds(pages[0]).isEmpty());
    EXPECT_EQ(callbackResult, 5);
    EXPECT_TRUE(loadRefused);
    EXPECT_TRUE(stillLoaded);
    // Outside a rendering the callback does nothing.
    int32_t outside = 9;
    TemplateDrawCallback(HVCMD_TEXT_WIDTH, 0, 0, 0, 0, u"x", &outside);
    EXPECT_EQ(outside, 9);

    // A plug-in that never stops is stopped, and finalised.
    ProbeState.Render = [](int32_t, const THVRect&, double, THVDrawCallback) { return uint8_t(1); };
    QString error;
    // Tiny pages keep this cheap, since rendering goes on up to the page limit before it fails.
    // The limit appears in the error text.
    EXPECT_FALSE(renderer.RenderToImages(QSize(2, 2), QRect(0, 0, 2, 2), pages, &error));
    EXPECT_TRUE(error.contains("10000"));
    // One call for the rendering that succeeded earlier and one for this failed one: finalising
    // does not depend on success.
    EXPECT_EQ(ProbeState.Finalized, 2);
    EXPECT_FALSE(TemplateRendering());
}

TEST_F(HourvanePrintTemplatesTest, ReportTemplateData)
{
    Options.Details = false;
    TReportDocument report;
    BuildReport(Options, report);
    auto empty = NewReportGrid(Options);
    // A table with no body rows must still give an item with a TotalRow. It follows the heading
    // and the overview table, which makes it Items[2].
    empty->SizeForRows(0);
    report.AddGrid(std::move(empty));
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);

    TTreeFilerNode* heading = data.FindNode("Items[0]");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->ReadString("ItemType", ""), "Header");
    EXPECT_EQ(heading->ReadString("Label", ""), "Overview");
    TTreeFilerNode* table = data.FindNode("Items[1]");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ReadString("ItemType", ""), "Table");
    const TFloatGridEx& grid = *report.Object(1).OwnedGrid;
    double widths = 0;
    for (int c = 0; c < grid.ColCount(); ++c) {
        TTreeFilerNode* column = table->FindNode(QStringLiteral("Column[%1]").arg(c));
        ASSERT_NE(column, nullptr);
        widths += column->ReadDouble("Width", 0);
        const QString name = column->ReadString("Name", "");
        // The comparison turns into 1 for the time and money columns and 0 for the rest. The
        // default of -1 makes a missing Mode fail for either kind.
        EXPECT_EQ(
            column->ReadInteger("Mode", -1),
            QStringList({"StartTime", "EndTime", "Duration", "Price", "Total"}).contains(name));
    }
    // The widths are shares of the table's width, so they add up to 1 whatever the number of
    // columns.
    EXPECT_NEAR(widths, 1.0, 1e-9);
    EXPECT_EQ(table->FindNode(QStringLiteral("Column[%1]").arg(grid.ColCount())), nullptr);
    EXPECT_NE(table->FindNode("Row[4]"), nullptr);
    EXPECT_EQ(table->FindNode("Row[5]"), nullptr);
    EXPECT_EQ(table->FindNode("TotalRow")->FindNode("Cell[4]")->AsString(), "Total:");
    TTreeFilerNode* bare = data.FindNode("Items[2]");
    EXPECT_EQ(bare->FindNode("Row[0]"), nullptr);
    EXPECT_NE(bare->FindNode("TotalRow"), nullptr);

    // The plug-in receives the tree as text, every character intact.
    Alpha->SetName("Caf\u00E9 \u20AC \u03B1");
    BuildReport(Options, report);
    BuildReportTemplateData(report, data);
    THourvaneTemplate renderer(IndexOf("reportProbe"), &data);
    LoadProbe(renderer);
    std::vector<QImage> pages;
    ASSERT_TRUE(renderer.RenderToImages(QSize(10, 10), QRect(0, 0, 10, 10), pages));
    EXPECT_TRUE(ProbeState.Data.contains("Caf\u00E9 \u20AC \u03B1"));
}

TEST_F(HourvanePrintTemplatesTest, PdfNamesAreSafeFileNames)
{
    Install(TestPlugin("NoInfoTemplate"), "invoicePlain.so");
    RefreshDLLList();
    TTreeFilerNode data;
    data.WriteString("Number", "2024/001");
    data.WriteString("ClientName", ".hidden\tname");
    // The slash, the tab and the leading dot each become an underscore, and the first word comes
    // from the template's kind, not its own name. The file name is available without
    // InitializeTemplate.
    EXPECT_EQ(THourvaneTemplate(IndexOf("invoicePlain"), &data).PDFFileName(),
              "Invoice 2024_001 (_hidden_name).pdf");
    EXPECT_EQ(THourvaneTemplate(IndexOf("reportStandard"), &data).PDFFileName(),
              "Report 2024_001 (_hidden_name).pdf");
    // An index of -1 stands for no template and gives an empty name.
    EXPECT_EQ(THourvaneTemplate(-1, &data).PDFFileName(), "");
    // A part the data lacks (or holds only blanks) leaves no blank or empty parentheses.
    const struct
    {
        const char* Number;
        const char* Client;
        const char* Name;
    } parts[] = {
        {"7", "", "Invoice 7.pdf"}, {"", "Acme", "Invoice (Acme).pdf"}, {" ", " ", "Invoice.pdf"}};
    for (const auto& p : parts) {
        SCOPED_TRACE(p.Name);
        TTreeFilerNode partial;
        partial.WriteString("Number", p.Number);
        partial.WriteString("ClientName", p.Client);
        EXPECT_EQ(THourvaneTemplate(IndexOf("invoicePlain"), &partial).PDFFileName(), p.Name);
    }
}

namespace {

// Returns an empty string when the tool does not start or finish in time, so a search for expected
// text then fails. Pages are separated by form feeds.
QString PdfText(const QString& pdf)
{
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    if (!text.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(text.readAllStandardOutput());
}

// The process's C locale for a scope, as the program gets it from the environment.
class TScopedCLocale
{
public:
    // setlocale returns a pointer to storage that a later call may overwrite, so the current name
    // is copied into a string before the body changes the locale.
    explicit TScopedCLocale(const char* name) : fSaved(::setlocale(LC_ALL, nullptr))
    {
        // A null result means the locale is not installed and nothing was changed. Callers must
        // check Active(), or they would be testing under the old locale.
        fActive = ::setlocale(LC_ALL, name) != nullptr;
    }
    ~TScopedCLocale() { ::setlocale(LC_ALL, fSaved.c_str()); }
    bool Active() const { return fActive; }

private:
    std::string fSaved;
    bool fActive = false;
};

} // namespace

// Under a decimal-comma locale (de_DE, fr_FR, nl_NL) the layout still reads the column widths
// the data writes with ".": every row reaches the PDF.
TEST_F(HourvanePrintTemplatesTest, StandardReportPdfUnderADecimalCommaLocale)
{
    for (int i = 0; i < 12; ++i)
        Add(Alpha, Day(2024, 5, 1) + i * Hours(3), 45, "Design", 50, "Open", "anna",
            QStringLiteral("Row %1 of May").arg(i).toUtf8().constData());
    Options.Overview = false;
    Options.Timeline = true;
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    const QString pdf = Folder.filePath("report.pdf");
    {
        // Held over both InitializeTemplate and SaveToPdf, so that loading and layout run under
        // it, and restored before the checks. Number parsing that follows the locale would stop at
        // the "." and read a width of 0.25 as 0.
        TScopedCLocale german("de_DE.UTF-8");
        ASSERT_TRUE(german.Active()) << "the de_DE.UTF-8 locale is not installed";
        ASSERT_TRUE(renderer.InitializeTemplate());
        QString error;
        ASSERT_TRUE(renderer.SaveToPdf(pdf, &error)) << error.toStdString();
    }
    const QString content = PdfText(pdf);
    // The words after the number keep the rows apart: "Row 1 of May" does not occur in "Row 11 of
    // May".
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(content.contains(QStringLiteral("Row %1 of May").arg(i)))
            << i << "\n"
            << content.toStdString();
    for (const char* expected : {"Sketches", "Hidden money", "Total:"})
        EXPECT_TRUE(content.contains(QString::fromUtf8(expected))) << expected;
}

// Totals of eight figures print whole: the time and money columns widen to their widest text,
// title and totals in bold included, and the text columns give way (the preview draws the same
// pages at the same resolution).
TEST_F(HourvanePrintTemplatesTest, LargeTotalsPrintWhole)
{
    // Each activity lasts 4800 minutes, or 80 hours, and at 9876.5 an hour costs 790120.00. Thirty
    // of them make 23703600.00, and the 515.00 of the activities already there bring the total to
    // 23704115.00.
    for (int i = 0; i < 30; ++i)
        Add(Alpha, Day(2024, 3, 10) + i * Hours(30), 600 * 8, "Design", 9876.5, "Open", "anna",
            "Workshop");
    TReportDocument report;
    BuildReport(Options, report);
    QStringList totals;
    for (const TReportObject& object : report.Objects()) {
        if (!object.Table)
            continue;
        const IReportTable& table = *object.Table;
        for (int c = 0; c < table.TableColCount(); ++c) {
            // The last row of a table holds its totals; the euro sign picks out the money cells.
            const QString text = table.TableCellDisplay(c, table.TableRowCount() - 1);
            if (text.contains(QChar(0x20AC)))
                totals << text;
        }
    }
    // Checks the figures before anything is drawn, so that a failure further down points to the
    // layout and not to the sums.
    ASSERT_TRUE(totals.contains(QStringLiteral("\u20AC 23704115.00")))
        << totals.join('|').toStdString();
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    const QString pdf = Folder.filePath("large.pdf");
    ASSERT_TRUE(renderer.SaveToPdf(pdf));
    const QString content = PdfText(pdf);
    for (const QString& total : totals)
        EXPECT_TRUE(content.contains(total)) << total.toStdString();
    EXPECT_TRUE(content.contains(QStringLiteral("\u20AC 790120.00")));
    // U+2026 is the ellipsis; finding it would mean that some cell text had been shortened to fit.
    EXPECT_FALSE(content.contains(QChar(0x2026))) << content.toStdString();
}

// A description with line breaks (CR LF, or LF alone) prints line under line; one of many
// lines still stays inside the print area.
TEST_F(HourvanePrintTemplatesTest, LineBreaksInACellReachThePage)
{
    Options.Projects = {Alpha};
    Options.Overview = false;
    Alpha->Activities().Activity(0)->SetDescription("First line\r\nSecond line");
    Alpha->Activities().Activity(1)->SetDescription("Upper half\nLower half");
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    THourvaneTemplate renderer(IndexOf("reportStandard"), &data);
    ASSERT_TRUE(renderer.InitializeTemplate());
    const QString pdf = Folder.filePath("breaks.pdf");
    ASSERT_TRUE(renderer.SaveToPdf(pdf));
    const QStringList lines = PdfText(pdf).split('\n');
    for (const auto& [first, second] :
         {std::pair("First line", "Second line"), std::pair("Upper half", "Lower half")}) {
        // Gives the index of the first output line that holds the text, or -1. Since the layout is
        // kept, two lines printed one under the other have consecutive indices.
        const auto at = [&](const char* text) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains(QString::fromLatin1(text)))
                    return i;
            return -1;
        };
        ASSERT_GE(at(first), 0) << first << "\n" << lines.join('\n').toStdString();
        EXPECT_EQ(at(second), at(first) + 1) << second;
    }

    // 400 lines in one cell: cut to what a page holds, never drawn past its bottom.
    QStringList many;
    for (int i = 0; i < 400; ++i)
        many << QStringLiteral("Line %1").arg(i);
    Alpha->Activities().Activity(0)->SetDescription(many.join("\r\n"));
    BuildReport(Options, report);
    // The renderer was given the address of data, so refilling the same tree is enough for the
    // next rendering to show the new text.
    BuildReportTemplateData(report, data);
    const QRect print(48, 56, 698, 1011);
    std::vector<QImage> pages;
    ASSERT_TRUE(renderer.RenderToImages(QSize(794, 1123), print, pages));
    ASSERT_GE(pages.size(), 2u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(print.contains(InkBounds(pages[i]))) << i;
        if (const QString shots = qEnvironmentVariable("HV_SHOT_DIR"); !shots.isEmpty())
            pages[i].save(shots + QStringLiteral("/report-breaks-page%1.png").arg(i));
    }
    // The heading stays with its table's tall first row.
    ASSERT_TRUE(renderer.SaveToPdf(pdf));
    // Section 0 up to the first form feed is page one. It must hold both the heading and the start
    // of the tall row, so the heading is not left alone on a page before its table.
    const QString first = PdfText(pdf).section('\f', 0, 0);
    EXPECT_TRUE(first.contains("Project Alpha") && first.contains("Line 0")) << first.toStdString();
}

// The XML export (the template data saved as XML) is read by other programs: characters XML
// 1.0 does not allow never reach it, a vertical tab becomes a line break, and the program's
// own reader reads the file back.
TEST_F(HourvanePrintTemplatesTest, XmlExportReadsInAStandardReader)
{
    Options.Projects = {Beta};
    Options.Overview = false;
    // Mixes a vertical tab, which has a replacement, with U+0001, U+0008 and U+FFFE, which are
    // dropped. The euro sign must come through unchanged.
    const QString hostile = QStringLiteral("Before\u000Bafter \u0001bell\u0008 \uFFFE end \u20AC");
    Beta->Activities().Activity(0)->SetDescription(hostile);
    Beta->SetName(QStringLiteral("Beta\u001F"));
    TReportDocument report;
    BuildReport(Options, report);
    TTreeFilerNode data;
    BuildReportTemplateData(report, data);
    const QString file = Folder.filePath("report.xml");
    QString error;
    ASSERT_TRUE(data.SaveToXML(file, false, &error)) << error.toStdString();

    QProcess lint;
    // With --noout the tool only parses the file; an exit code of 0 means that it is well-formed
    // XML.
    lint.start("xmllint", {"--noout", file});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();

    TTreeFilerNode read;
    ASSERT_TRUE(read.LoadFromXML(file, false, &error)) << error.toStdString();
    QStringList cells;
    // Collects the first row of each table. Items without a Row[0], such as headings, are passed
    // over, and both loops end at the first index that has no node.
    for (int i = 0; TTreeFilerNode* item = read.FindNode(QStringLiteral("Items[%1]").arg(i)); ++i)
        if (TTreeFilerNode* row = item->FindNode("Row[0]"))
            for (int c = 0; TTreeFilerNode* cell = row->FindNode(QStringLiteral("Cell[%1]").arg(c));
                 ++c)
                cells << cell->AsString();
    // The vertical tab has become CR LF. The two blanks before "end" are those that stood on
    // either side of the dropped U+FFFE.
    EXPECT_TRUE(cells.contains("Before\r\nafter bell  end \u20AC"))
        << cells.join('|').toStdString();
}
