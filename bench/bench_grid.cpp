// The grid's cell texts for painting, the fill of a big activity table by value name, a
// screenful painted, sorting, growing and removing rows; Qt's own table and a bare
// std::stable_sort are the yardsticks.

#include "BenchSupport.h"
#include "GridFillYardstick.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridModel.h"
#include "platform/DateTimeSerial.h"

#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QTableWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <numeric>

namespace {

void BM_GridFormatCell(benchmark::State& state)
{
    const int cells = static_cast<int>(state.range(0));
    const TGridStrings tasks = Tasks();
    TFloatGridModel grid;
    Configure(grid, tasks);
    Fill(grid, cells / 11);
    for (auto _ : state) {
        int64_t length = 0;
        for (int r = 1; r < grid.RowCount(); ++r)
            for (int c = 1; c < 12; ++c) {
                length += grid.FormatCellText(c, r, true).size();
                length += grid.GetCellEnabled(c, r) ? 1 : 0;
                length += grid.GetFormat(c, r).size();
            }
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_GridFormatCell)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridFillByValueName(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const TGridStrings tasks = Tasks();
    // One fill before the timing, for both sizes: the first fill of a process takes its memory
    // fresh from the kernel, which on a virtual machine costs as much again as the fill
    // itself and says nothing about how the grid scales. The small size never paid it in
    // its timed runs anyway.
    {
        TFloatGridModel first;
        Configure(first, tasks);
        Fill(first, rows);
    }
    double bytesPerRow = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        TFloatGridModel grid;
        Configure(grid, tasks);
        Fill(grid, rows);
        benchmark::DoNotOptimize(grid.Cells(1, rows));
        bytesPerRow = static_cast<double>(HeapInUse() - before) / rows;
    }
    // What a row holds: fresh memory is what a big table pays for most.
    state.counters["bytes_per_row"] = bytesPerRow;
}
BENCHMARK(BM_GridFillByValueName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// --- Painting one screenful ---

constexpr int ScreenRows = 40;
constexpr int ScreenColWidth = 96;

// The activity table on screen: rows × 12 columns, scrolled to the middle, exactly 40 data
// rows under the header showing.
class TPaintSetup
{
public:
    explicit TPaintSetup(int rows)
    {
        Configure(Grid, fTasks);
        Fill(Grid, rows);
        Grid.SetColumnHeaders(Names);
        for (int c = 0; c < Grid.ColCount(); ++c)
            Grid.SetColWidths(c, ScreenColWidth);
        const int line = Grid.GridLineWidth();
        const int frame = 2 * Grid.frameWidth();
        Size = QSize(static_cast<int>(Grid.TotalWidth()) + frame +
                         Grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                     (ScreenRows + 1) * (Grid.DefaultRowHeight() + line) + frame);
        Grid.resize(Size);
        Grid.show();
        Grid.SetTopRow(rows / 2);
        Grid.SetRow(rows / 2 + 3);
    }

    const TGridStrings fTasks = Tasks();
    TFloatGrid Grid;
    QSize Size;
};

void BM_GridPaint(benchmark::State& state)
{
    TPaintSetup setup(static_cast<int>(state.range(0)));
    if (setup.Grid.VisibleRowCount() != ScreenRows) {
        state.SkipWithError("the screenful is not 40 rows");
        return;
    }
    QImage image(setup.Size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        setup.Grid.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GridPaint)->Arg(100000)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Qt's own table with the texts the grid shows, the same size and scrolled alike.
void BM_BaselineTableWidgetPaint(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TPaintSetup setup(rows);
    TFloatGrid& grid = setup.Grid;
    QTableWidget table(rows, grid.ColCount());
    table.setHorizontalHeaderLabels(Names);
    table.verticalHeader()->hide();
    table.verticalHeader()->setMinimumSectionSize(1);
    table.verticalHeader()->setDefaultSectionSize(grid.DefaultRowHeight() + grid.GridLineWidth());
    table.horizontalHeader()->setFixedHeight(grid.DefaultRowHeight() + grid.GridLineWidth());
    table.horizontalHeader()->setDefaultSectionSize(ScreenColWidth + grid.GridLineWidth());
    for (int r = 1; r <= rows; ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            table.setItem(r - 1, c,
                          new QTableWidgetItem(c < grid.FixedCols()
                                                   ? grid.Cells(c, r)
                                                   : grid.FormatCellText(c, r, true)));
    table.resize(setup.Size);
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table.show();
    table.scrollToItem(table.item(rows / 2 - 1, 0), QAbstractItemView::PositionAtTop);
    table.setCurrentCell(rows / 2 + 2, 1);
    QImage image(setup.Size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        table.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BaselineTableWidgetPaint)->Arg(1000)->Unit(benchmark::kMicrosecond);

// --- Sorting ---

// A small fixed generator, so that every run sorts the same keys.
class TBenchRandom
{
public:
    uint32_t Next()
    {
        fState = fState * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(fState >> 33);
    }

private:
    uint64_t fState = 88172645463325252ull;
};

constexpr int SortTextCol = 1;   // Description
constexpr int SortNumberCol = 7; // Amount
constexpr int FillOrderCol = 10; // Hours, here the row's place in the fill

// The filled table with descriptions and amounts in no order (mixed case, shared prefixes,
// repeated values) and the order of the fill to go back to.
void FillSortKeys(TFloatGridModel& grid, int rows)
{
    static const char* const Words[] = {"design",  "Meeting",  "review", "Support", "call",
                                        "Invoice", "planning", "Backup", "travel",  "Écrit"};
    TBenchRandom random;
    for (int r = 1; r <= rows; ++r) {
        QString text;
        const int words = 1 + static_cast<int>(random.Next() % 3);
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                text += QLatin1Char(' ');
            text += QString::fromUtf8(Words[random.Next() % 10]);
        }
        text += QLatin1Char(' ') + QString::number(random.Next() % 5000);
        grid.SetCells(SortTextCol, r, text);
        grid.SetCells(SortNumberCol, r,
                      QString::number(static_cast<double>(random.Next() % 2000000) / 100, 'f', 2));
        grid.SetCells(FillOrderCol, r, QString::number(r));
    }
}

bool SortByText(const benchmark::State& state)
{
    return state.range(1) != 0;
}

void BM_GridSort(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bool asText = SortByText(state);
    const TGridStrings tasks = Tasks();
    TFloatGridModel grid;
    Configure(grid, tasks);
    Fill(grid, rows);
    FillSortKeys(grid, rows);
    for (auto _ : state) {
        grid.SortRows(asText ? SortTextCol : SortNumberCol, asText, false);
        state.PauseTiming();
        grid.SortRows(FillOrderCol, false, false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridSort)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->ArgNames({"", "text"})
    ->Unit(benchmark::kMillisecond);

// The same keys and comparison, sorted into a permutation and nothing else.
void BM_BaselineStableSort(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bool asText = SortByText(state);
    const TGridStrings tasks = Tasks();
    TFloatGridModel grid;
    Configure(grid, tasks);
    Fill(grid, rows);
    FillSortKeys(grid, rows);
    std::vector<QString> texts;
    std::vector<double> numbers;
    for (int r = 1; r <= rows; ++r) {
        texts.push_back(grid.Cells(SortTextCol, r));
        numbers.push_back(grid.Cells(SortNumberCol, r).toDouble());
    }
    QCollator collator{QLocale::system()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<int> order(static_cast<size_t>(rows));
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0);
        if (asText)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                return collator.compare(texts[size_t(a)], texts[size_t(b)]) < 0;
            });
        else
            std::stable_sort(order.begin(), order.end(),
                             [&](int a, int b) { return numbers[size_t(a)] < numbers[size_t(b)]; });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_BaselineStableSort)
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->ArgNames({"", "text"})
    ->Unit(benchmark::kMillisecond);

// --- Growing and removing rows ---

// The activity table's columns with the defaults new rows take.
void ConfigureDefaults(TFloatGridModel& grid, const TGridStrings& tasks)
{
    Configure(grid, tasks);
    QStringList names = Names;
    names[2] = QStringLiteral("Task=Support");
    names[6] = QStringLiteral("Price=85");
    names[8] = QStringLiteral("Billable=1");
    names[9] = QStringLiteral("Status=0");
    names[10] = QStringLiteral("Hours=0");
    grid.SetValueNames(names);
}

void BM_GridSetRowCount(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const TGridStrings tasks = Tasks();
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<TFloatGrid>();
        ConfigureDefaults(*grid, tasks);
        grid->resize(800, 600);
        state.ResumeTiming();
        grid->SetRowCount(rows + 1);
        benchmark::DoNotOptimize(grid->Cells(6, rows));
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridSetRowCount)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GridRemoveSelectedRows(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const int removed = rows / 10;
    const TGridStrings tasks = Tasks();
    TFloatGrid grid;
    ConfigureDefaults(grid, tasks);
    grid.resize(800, 600);
    Fill(grid, rows);
    for (auto _ : state) {
        state.PauseTiming();
        grid.SetRowCount(rows + 1);
        const int top = rows / 2 - removed / 2;
        grid.SetSelection({1, top, grid.ColCount() - 1, top + removed - 1});
        state.ResumeTiming();
        grid.RemoveSelectedRows();
        benchmark::DoNotOptimize(grid.RowCount());
    }
}
BENCHMARK(BM_GridRemoveSelectedRows)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
