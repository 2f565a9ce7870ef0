// The activity table of the project page over a big project: the full refill, a screenful
// painted with the table's handlers, paging down through it, and the 30-second refresh of the
// running row with the sums. The yardsticks are the grid's own fill by value name and screenful
// paint (bench_grid: BM_GridFillByValueName/100000, BM_GridPaint/100000), run beside these.
// The edits: one typed cell (against the fill), a paste of whole rows (against the grid's own
// paste, bench_grid_exchange: BM_GridPaste/10000) and the delete of a block of rows (against
// the fill). A second click on the selected column's header and "Show inactive" each stay
// within one fill of the same table and grow no faster than the rows.

#include "BenchSupport.h"
#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

constexpr double Now0 = 46000.6;
constexpr int ScreenRows = 40;

using TBenchShell = THourvaneIdleShell;

const char* const Phrases[] = {"Landing page layout", "Checkout flow fixes", "Weekly planning",
                               "Code review",         "Customer call",       "Release notes",
                               "Bug triage",          "Database migration"};

// A cloud project of Rows activities, one every six hours back from now, the newest running:
// every kind of row the table colours (closed, budget, fixed price, over a day, invoiced).
class TTableSetup
{
public:
    explicit TTableSetup(int rows, bool cloud = true)
    {
        DestroyHourvane();
        Clock.SetNow(Now0);
        SetClock(&Clock);
        THourvane* root = GetHourvane();
        InitControlKit();
        root->Tasks().Add(QStringLiteral("Work"))->SetPrice(85);
        root->Tasks().Add(QStringLiteral("Design"))->SetPrice(75);
        root->Tasks().Add(QStringLiteral("Budget"))->SetTaskType(ttBudget);
        THourvaneTask* fixed = root->Tasks().Add(QStringLiteral("Audit"));
        fixed->SetTaskType(ttFixPrice);
        fixed->SetPrice(1200);
        // Twelve columns: the cloud project's User column, no invoicing.
        root->Invoices().SetUse(false);
        Project = root->Projects().Add();
        Project->SetName(QStringLiteral("Website relaunch"));
        if (cloud) {
            Project->SetdbID(17);
            Project->SetCloudOptions(coOwner);
        }
        const QString tasks[] = {QStringLiteral("Work"), QStringLiteral("Design"),
                                 QStringLiteral("Budget"), QStringLiteral("Audit")};
        for (int i = 0; i < rows - 1; ++i) {
            THourvaneActivity* a = Project->Activities().Add(true);
            const double start = Now0 - (rows - i) * 0.25;
            a->SetStartTime(start);
            a->SetEndTime(start + (i % 97 == 0 ? 1.2 : 0.05 + (i % 7) * 0.02));
            a->SetDescription(QString::fromLatin1(Phrases[i % 8]));
            a->SetTaskName(tasks[i % 23 == 0 ? 2 : i % 31 == 0 ? 3 : i % 2]);
            a->SetPrice(85);
            a->SetUserName(QStringLiteral("anna@example.com"));
            if (i % 10 == 3)
                a->SetStatusType(ptsClosed);
        }
        Project->SetActive(true);
        for (int f = 0; f < 4; ++f) {
            QImage one(16, 16, QImage::Format_ARGB32_Premultiplied);
            QImage two(32, 32, QImage::Format_ARGB32_Premultiplied);
            one.fill(QColor(0x20, 0x60, 0xC0));
            two.fill(QColor(0x20, 0x60, 0xC0));
            Frames.Add(one, two);
        }
        Page = std::make_unique<THourvaneProjectPage>(Shell, *root);
        TActivityTable& table = Page->Table();
        table.TimerImages = [this]() -> const TImageList* { return &Frames; };
        table.SetShowInactive(true);
        table.SetSelectedProject(Project);
        // The table's height shows exactly 40 data rows under the header.
        const int line = table.GridLineWidth();
        const int tableHeight = (ScreenRows + 1) * (table.DefaultRowHeight() + line);
        Page->resize(1200, tableHeight + ScaleSizeToDPI(32) + ScaleSizeToDPI(120));
        Page->show();
        QApplication::processEvents();
        Page->resize(Page->width(), Page->height() + tableHeight - table.height());
        QApplication::processEvents();
        table.SetEditingConnected(true);
        table.FillHourTable(Project, nullptr);
        QApplication::processEvents();
    }
    ~TTableSetup()
    {
        Page.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }
    TActivityTable& Table() const { return Page->Table(); }

    TFakeClock Clock{Now0};
    THourvaneProject* Project = nullptr;
    TBenchShell Shell;
    TImageList Frames{16, 16};
    std::unique_ptr<THourvaneProjectPage> Page;
};

void BM_ActivityTableFill(benchmark::State& state)
{
    TTableSetup setup(static_cast<int>(state.range(0)));
    TActivityTable& table = setup.Table();
    for (auto _ : state) {
        table.FillHourTable(setup.Project, nullptr);
        benchmark::DoNotOptimize(table.Cells(6, 1));
    }
    state.counters["rows"] = table.RowCount() - 1;
}
BENCHMARK(BM_ActivityTableFill)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows, where (0: the end, 1: the middle), device pixel ratio.
void BM_ActivityTablePaint(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TTableSetup setup(rows);
    TActivityTable& table = setup.Table();
    if (state.range(1) == 1) {
        table.SetTopRow(rows / 2);
        table.SetRow(rows / 2 + 3);
    }
    if (table.VisibleRowCount() != ScreenRows || table.ColCount() != 12) {
        const std::string what = "the screenful is " + std::to_string(table.VisibleRowCount()) +
                                 " rows of " + std::to_string(table.ColCount()) +
                                 " columns, not 40 of 12";
        state.SkipWithError(what.c_str());
        return;
    }
    const qreal ratio = static_cast<qreal>(state.range(2));
    QImage image(table.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        table.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ActivityTablePaint)
    ->Args({1000, 0, 1})
    ->Args({1000, 1, 1})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({100000, 0, 2})
    ->Args({100000, 1, 2})
    ->Unit(benchmark::kMicrosecond);

// 25 page-downs from the middle, each painted.
void BM_ActivityTableScroll(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TTableSetup setup(rows);
    TActivityTable& table = setup.Table();
    QImage image(table.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        table.SetTopRow(rows / 2);
        for (int page = 0; page < 25; ++page) {
            table.SetTopRow(table.TopRow() + table.VisibleRowCount());
            table.render(&image);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ActivityTableScroll)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The 30-second refresh: the running row rewritten and the eight sums over every row.
void BM_ActivityRowRefresh(benchmark::State& state)
{
    TTableSetup setup(static_cast<int>(state.range(0)));
    TActivityTable& table = setup.Table();
    THourvaneActivity* running = GetHourvane()->ActiveActivity();
    for (auto _ : state) {
        setup.Clock.AdvanceSeconds(30);
        table.RefreshActivityRow(running);
        benchmark::DoNotOptimize(table.Sums().TotalHours);
    }
}
BENCHMARK(BM_ActivityRowRefresh)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One typed description in the middle of the table: the rules, the sums over every row, the
// totals and the row rewritten.
void BM_ActivityCellEdit(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TTableSetup setup(rows);
    TActivityTable& table = setup.Table();
    const int row = rows / 2;
    const QString texts[] = {QStringLiteral("Checkout flow fixes, second pass"),
                             QStringLiteral("Customer call about the invoice layout")};
    int n = 0;
    for (auto _ : state) {
        table.SetCells(6, row, texts[n++ & 1]);
        table.SetChangedCell(6, row);
        table.FinishCellChange();
        benchmark::DoNotOptimize(table.Sums().TotalHours);
    }
    if (table.RowActivity(row)->Description() != texts[(n - 1) & 1])
        state.SkipWithError("the edit did not reach the activity");
}
BENCHMARK(BM_ActivityCellEdit)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A click on the header of the column already selected (as a user clicks again to be sure):
// the press and release on the header, the selection, the totals of the selected rows the page
// then sums, and the repaint. Against the fill.
void BM_ActivityTableHeaderClick(benchmark::State& state)
{
    TTableSetup setup(static_cast<int>(state.range(0)));
    TActivityTable& table = setup.Table();
    QObject::connect(setup.Page.get(), &THourvaneProjectPage::ActivitySelectionChanged,
                     [&setup] { setup.Page->UpdateSelectionTotals(); });
    const int col = 6;
    const QPoint at = table.CellRect(col, 0).center();
    auto click = [&] {
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, table.viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(table.viewport(), &event);
        }
        QApplication::processEvents();
    };
    click();
    const TGridRect column{col, 1, col, table.RowCount() - 1};
    if (table.Selection() != column) {
        state.SkipWithError("the first click did not select the column");
        return;
    }
    for (auto _ : state) {
        click();
        benchmark::DoNotOptimize(table.Selection());
    }
    if (table.Selection() != column)
        state.SkipWithError("the column did not stay selected");
}
BENCHMARK(BM_ActivityTableHeaderClick)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// "Show inactive" and "Hide inactive" in turn: the table refilled with and without the closed
// activities (one in ten), and what the window then paints. Against the fill.
void BM_ActivityTableShowInactive(benchmark::State& state)
{
    TTableSetup setup(static_cast<int>(state.range(0)));
    TActivityTable& table = setup.Table();
    for (auto _ : state) {
        setup.Page->btnHideInactiveClick();
        QApplication::processEvents();
        benchmark::DoNotOptimize(table.RowCount());
    }
    state.counters["rows"] = table.RowCount() - 1;
}
BENCHMARK(BM_ActivityTableShowInactive)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rows copied from the table (every data column) pasted over as many rows in the middle of a
// 100,000-row table, two blocks in turn so that every paste changes the cells.
void BM_ActivityPaste(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TTableSetup setup(100000);
    TActivityTable& table = setup.Table();
    const int last = table.ColCount() - 1;
    QString blocks[2];
    for (int b = 0; b < 2; ++b) {
        table.SetSelection({1, 1 + b * count, last, b * count + count});
        blocks[b] = table.SelectionText(false);
    }
    const int target = 50000;
    int n = 0;
    for (auto _ : state) {
        table.SetSelection({1, target, 1, target});
        table.PasteText(blocks[n++ & 1]);
        benchmark::DoNotOptimize(table.Sums().TotalHours);
    }
    if (table.RowActivity(target)->Description() != table.Cells(6, 1 + ((n - 1) & 1) * count))
        state.SkipWithError("the paste did not reach the activities");
    state.counters["rows"] = count;
}
BENCHMARK(BM_ActivityPaste)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A block of Count rows deleted from the middle of a 100,000-row local project: the project's
// list, the table's list and the grid each in one pass. The rows come back untimed.
void BM_ActivityDeleteRows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int rows = 100000;
    TTableSetup setup(rows, false);
    TActivityTable& table = setup.Table();
    const int top = rows / 2 - count / 2;
    for (auto _ : state) {
        table.SetSelection({1, top, table.ColCount() - 1, top + count - 1});
        if (!setup.Page->Editor().DeleteSelectedActivities()) {
            state.SkipWithError("the delete was refused");
            return;
        }
        state.PauseTiming();
        const double from = table.RowActivity(top - 1)->StartTime();
        for (int i = 0; i < count; ++i) {
            THourvaneActivity* a = setup.Project->Activities().Add(true);
            a->SetStartTime(from + (i + 1) * 1e-6);
            a->SetEndTime(from + (i + 1) * 1e-6 + 0.05);
            a->SetDescription(QStringLiteral("Back again"));
            a->SetTaskName(QStringLiteral("Work"));
        }
        table.FillHourTable(setup.Project, nullptr);
        state.ResumeTiming();
    }
    state.counters["rows"] = count;
}
BENCHMARK(BM_ActivityDeleteRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
