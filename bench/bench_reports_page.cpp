// The reports page as the user feels it over a model of 10,000 and 100,000 activities: the page
// readied for a showing (every filter list filled, the users of every activity collected), a
// build with every option to its first paint, the same build in slices on the event loop with
// the longest the loop was held, and 25 page-downs through the built report painted; beside them in
// the same run the yardsticks they are held to: one overview's rows over every activity, the
// details report built alone, and a screenful of the grid painted. Then the print road: the
// standard report layout reading and laying out every page of one project's details of 10,000
// and 100,000 rows, beside the CSV export of the same report.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/AppFolders.h"
#include "platform/DateTimeSerial.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/HourvanePrintTemplates.h"
#include "reports/ReportBuilders.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/ReportView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPicture>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>

namespace {

THourvane& Root()
{
    return *GetHourvane();
}

// The generated data file, made once per size, and loaded into the process's root.
void Load(int activities)
{
    static std::map<int, QByteArray> cache;
    auto [it, added] = cache.try_emplace(activities);
    if (added) {
        auto root = std::make_unique<THourvane>();
        BuildModel(*root, activities);
        if (!SaveHourvaneDataBytes(*root, true, it->second))
            std::abort();
    }
    TTreeFilerNode document;
    if (!LoadHourvaneDataBytes(Root(), it->second, document))
        std::abort();
    Root().SetCloudConnectionMode(cmConnected);
}

// The options of the details yardstick: every project, per month, every column and budgets.
TReportOptions DetailsOptions()
{
    TReportOptions options;
    for (THourvaneProject* project : Root().Projects())
        options.Projects.push_back(project);
    options.Overview = false;
    options.Details = true;
    options.Timeline = false;
    options.PeriodType = ptMonth;
    options.ShowDecimalTimes = true;
    options.DisplayUsers = true;
    options.ShowBudgets = true;
    return options;
}

// The page at the size a user sees it, showing.
struct TPage
{
    TPage()
    {
        Page.resize(1280, 800);
        Page.show();
        QApplication::processEvents();
    }
    // The same report as the yardstick, set on the page's own controls.
    void ChooseDetails()
    {
        Page.InitializeFor(0);
        TReportSettingsState state = Page.CurrentState();
        state.Overviews = false;
        state.Details = true;
        state.Timeline = false;
        state.PeriodType = ptMonth;
        state.OptionArchived = false;
        state.OptionDecimal = true;
        state.OptionShowUsers = true;
        state.ShowBudgets = true;
        for (TReportCheckEntry& status : state.Statuses)
            status.Checked = false;
        Page.ApplyState(state);
    }
    void Paint(QImage& image)
    {
        Page.View().viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    THourvaneIdleShell Shell;
    TReportFrame Page{Shell, Root(), {}};
};

void BM_ReportRows(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildReportRows(Root()));
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReportBuildDetails(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    const TReportOptions options = DetailsOptions();
    for (auto _ : state) {
        TReportDocument document;
        BuildReport(options, document);
        benchmark::DoNotOptimize(document.Count());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportBuildDetails)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A screenful of 40 rows × 12 columns of the grid, scrolled into the middle of its rows.
void BM_GridPaint(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TFloatGrid grid;
    grid.SetColCount(12);
    grid.SetFormats({QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("$"),
                     QStringLiteral("&DateTime"), QStringLiteral("&DateTime"),
                     QStringLiteral("&Duration"), QStringLiteral(".\u20ac 0.00"),
                     QStringLiteral("0.00;-"), QStringLiteral("b"), QStringLiteral("$"),
                     QStringLiteral("&h:0.00"), QStringLiteral("$")});
    grid.SetFormatType(ftColumn);
    grid.SetRowCount(rows + 1);
    const double start = EncodeDate(2024, 1, 1);
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(1, r, QStringLiteral("Design meeting"));
        grid.SetCells(2, r, QStringLiteral("Support"));
        grid.SetCellDateTime(3, r, start + r * 0.1);
        grid.SetCellDateTime(4, r, start + r * 0.1 + 0.05);
        grid.SetCell(5, r, 0.05);
        grid.SetCell(6, r, 85);
        grid.SetCell(7, r, 102);
    }
    for (int c = 0; c < 12; ++c)
        grid.SetColWidths(c, 96);
    const QSize size(12 * 97 + 30, 41 * (grid.DefaultRowHeight() + grid.GridLineWidth()) + 4);
    grid.resize(size);
    grid.show();
    grid.SetTopRow(rows / 2);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GridPaint)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The page readied for a showing: options, projects, tasks, statuses, clients and the users of
// every activity. The build it asks for is not part of it.
void BM_ReportPageInitialize(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    {
        TPage page;
        for (auto _ : state) {
            page.Page.InitializeFor(0);
            benchmark::DoNotOptimize(page.Page.BuildPending());
        }
        page.Page.Finalize();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportPageInitialize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The yardstick's report chosen on the page, built and painted once.
void BM_ReportPageBuild(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    {
        TPage page;
        page.ChooseDetails();
        QImage image(page.Page.View().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            page.Page.BuildReports();
            page.Paint(image);
        }
        state.counters["Objects"] = page.Page.Document().Count();
        page.Page.Finalize();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportPageBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The yardstick's report built as the page builds it after a change, in slices on the event
// loop, while a zero-interval timer stands for the window's own timers: the time to the
// complete report, and as GapMs the longest the event loop was held (GapCpuMs: the main
// thread's own time in that stretch).
void BM_ReportPageBuildGap(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    // The main thread's own time: on a busy machine the wall clock also counts the turns
    // other programs had.
    const auto threadMs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    };
    double worst = 0;
    double worstCpu = 0;
    {
        TPage page;
        page.ChooseDetails();
        page.Page.BuildReports();
        for (auto _ : state) {
            QEventLoop loop;
            QTimer probe;
            probe.setInterval(0);
            auto last = std::chrono::steady_clock::now();
            double lastCpu = threadMs();
            int after = 0;
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const auto now = std::chrono::steady_clock::now();
                const double nowCpu = threadMs();
                worst =
                    std::max(worst, std::chrono::duration<double, std::milli>(now - last).count());
                worstCpu = std::max(worstCpu, nowCpu - lastCpu);
                last = now;
                lastCpu = nowCpu;
                // A few turns more, so that the showing of the new report is counted too.
                if (!page.Page.Building() && ++after > 3)
                    loop.quit();
            });
            probe.start();
            last = std::chrono::steady_clock::now();
            lastCpu = threadMs();
            page.Page.StartBuild();
            loop.exec();
        }
        state.counters["GapMs"] = worst;
        state.counters["GapCpuMs"] = worstCpu;
        page.Page.Finalize();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportPageBuildGap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 25 page-downs through the built report, each painted, from the middle of the report.
void BM_ReportPageScroll(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    {
        TPage page;
        page.ChooseDetails();
        page.Page.BuildReports();
        QImage image(page.Page.View().viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        QScrollBar* bar = page.Page.View().verticalScrollBar();
        int rows = 0;
        for (auto _ : state) {
            bar->setValue(bar->maximum() / 2);
            for (int i = 0; i < 25; ++i) {
                bar->setValue(bar->value() + bar->pageStep());
                page.Paint(image);
                rows += page.Page.View().RowsPainted();
            }
        }
        state.counters["RowsPerPaint"] = static_cast<double>(rows) / (25.0 * state.iterations());
        page.Page.Finalize();
    }
    DestroyHourvane();
}
BENCHMARK(BM_ReportPageScroll)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- The print road ---

// One project holding every row, so that the report is one table of that many rows (a demo
// file's "all projects" report is few tables of many rows).
std::unique_ptr<THourvane> OneProjectRoot(int activities)
{
    auto root = std::make_unique<THourvane>();
    root->Tasks().Add(QStringLiteral("Work"))->SetPrice(60);
    THourvaneProject* project = root->Projects().Add();
    project->SetUniqueName(QStringLiteral("Demo"));
    const double start = EncodeDate(2019, 1, 7) + EncodeTime(8, 0, 0, 0);
    for (int i = 0; i < activities; ++i) {
        THourvaneActivity* a = project->Activities().Add(true);
        a->SetStartTime(start + i * 0.25);
        a->SetDuration((15 + i % 240) / 1440.0);
        a->SetTaskName(QStringLiteral("Work"));
        a->SetPrice(60);
        a->SetDescription(QStringLiteral("Design review %1").arg(i));
    }
    return root;
}

TReportOptions PrintOptions(THourvane& root)
{
    TReportOptions options;
    for (THourvaneProject* project : root.Projects())
        options.Projects.push_back(project);
    options.Overview = false;
    options.Details = true;
    options.PeriodType = ptpNone;
    return options;
}

// A program folder whose Templates hold the standard report layout, for as long as it lives.
class TPrintTemplates
{
public:
    TPrintTemplates() : fProgram(fFolder.filePath(QStringLiteral("hourvane")))
    {
        const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                          QFileDevice::ExeOther;
        QFile::setPermissions(fFolder.path(), mode);
        QDir().mkpath(TemplatesFolder());
        QFile::setPermissions(TemplatesFolder(), mode);
        const QString plugin = TemplatesFolder() + QStringLiteral("reportStandard.so");
        QFile::copy(QStringLiteral(HV_TEMPLATES_BUILD_DIR "/reportStandard.so"), plugin);
        QFile::setPermissions(plugin, mode);
        RefreshDLLList();
    }
    ~TPrintTemplates() { UnloadTemplateLibrary(); }
    int Standard() const
    {
        return static_cast<int>(TemplateFiles().indexOf(QStringLiteral("reportStandard")));
    }

private:
    QTemporaryDir fFolder;
    TScopedExecutablePath fProgram;
};

// The standard layout reading the report's template data and laying out every page, recorded
// as the preview records them (A4 at 300 dots an inch): Pages counts them.
void BM_ReportPrintLayout(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    auto root = OneProjectRoot(rows);
    TReportDocument document;
    BuildReport(PrintOptions(*root), document);
    TTreeFilerNode data;
    BuildReportTemplateData(document, data);
    TPrintTemplates templates;
    const QRect pageRect(0, 0, 2480, 3508);
    const QRect printRect = pageRect.adjusted(150, 150, -150, -150);
    int pages = 0;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        THourvaneTemplate renderer(templates.Standard(), &data);
        if (!renderer.InitializeTemplate()) {
            state.SkipWithError("no layout");
            break;
        }
        bool more = true;
        for (pages = 0; more; ++pages) {
            QPicture picture;
            QPainter painter(&picture);
            if (!renderer.DoAddPage(pages, painter, pageRect, printRect, more)) {
                state.SkipWithError("a page failed");
                return;
            }
        }
    }
    cpu.Report();
    state.counters["Pages"] = pages;
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReportPrintLayout)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the page does on the event loop before the layout's thread takes over: the report's
// template data built from the report shown.
void BM_ReportPrintTemplateData(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    auto root = OneProjectRoot(rows);
    TReportDocument document;
    BuildReport(PrintOptions(*root), document);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TTreeFilerNode data;
        BuildReportTemplateData(document, data);
        benchmark::DoNotOptimize(data.NodeCount());
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReportPrintTemplateData)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The yardstick: the same report written as CSV, as the page's "Export" writes it.
void BM_ReportPrintCsvExport(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    auto root = OneProjectRoot(rows);
    TReportDocument document;
    BuildReport(PrintOptions(*root), document);
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("report.csv"));
    TCpuCounter cpu(state);
    for (auto _ : state) {
        TCSVDocument csv;
        csv.Execute(document);
        if (!csv.SaveToFile(file)) {
            state.SkipWithError("not written");
            break;
        }
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ReportPrintCsvExport)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
