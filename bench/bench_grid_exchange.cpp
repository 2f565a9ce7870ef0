// The grid's exchange: clipboard text of a whole table, a validated paste, its own files and
// its layouts in the tree document. Each at full size and at a tenth of it: the growth is what
// counts.

#include "BenchSupport.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Rows × 12 data columns of the kinds an activity table holds, as stored texts.
void Fill(TFloatGrid& grid, int rows)
{
    grid.SetColCount(13);
    grid.SetFormats({QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("lookupedit"),
                     QStringLiteral("&DateTime"), QStringLiteral("&DateTime"),
                     QStringLiteral("&h:0.00"), QStringLiteral(".\u20ac 0.00"),
                     QStringLiteral("0.00"), QStringLiteral("b"), QStringLiteral("[Open,Closed]"),
                     QStringLiteral("0.00"), QStringLiteral("$"), QStringLiteral("i")});
    grid.SetFormatType(ftColumn);
    grid.SetRowCount(rows + 1);
    grid.InitializeGrid();
    for (int r = 1; r <= rows; ++r) {
        grid.SetCells(0, r, QString::number(r));
        grid.SetCells(1, r, QStringLiteral("Design meeting with the client"));
        grid.SetCells(2, r, QStringLiteral("Support"));
        grid.SetCells(3, r, QString::number(45000 + r * 0.1));
        grid.SetCells(4, r, QString::number(45000 + r * 0.1 + 0.05));
        grid.SetCells(5, r, QStringLiteral("0.05"));
        grid.SetCells(6, r, QStringLiteral("85"));
        grid.SetCells(7, r, QStringLiteral("102.5"));
        grid.SetCells(8, r, QString::number(r % 2));
        grid.SetCells(9, r, QString::number(r % 2));
        grid.SetCells(10, r, QStringLiteral("1.25"));
        grid.SetCells(11, r, QStringLiteral("ann"));
        grid.SetCells(12, r, QString::number(r));
    }
}

void BM_GridCopyAll(benchmark::State& state)
{
    TFloatGrid grid;
    Fill(grid, static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(grid.AllText(false));
}
BENCHMARK(BM_GridCopyAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GridPaste(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TFloatGrid source;
    Fill(source, rows);
    source.SetSelection({1, 1, 12, rows});
    const QString text = source.SelectionText(false);
    for (auto _ : state) {
        state.PauseTiming();
        TFloatGrid target;
        Fill(target, rows);
        target.ClearAll();
        int changed = 0;
        target.OnChanged = [&changed](TFloatGridModel*) { ++changed; };
        target.SetSelection({1, 1, 1, 1});
        state.ResumeTiming();
        target.PasteText(text);
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_GridPaste)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GridSaveLoadFile(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grid.txt"));
    TFloatGrid grid;
    Fill(grid, rows);
    TFloatGrid target;
    Fill(target, 1);
    target.SetMayAddDelRows(true);
    target.SetMayAddDelCols(true);
    // Timed warm, as a grid is saved and loaded again and again: the first load also grows
    // the one-row target to full size, which a short run at full size would weigh several
    // times as heavily as the run at a tenth.
    grid.SaveToFile(path);
    target.LoadFromFile(path, true);
    for (auto _ : state) {
        grid.SaveToFile(path);
        target.LoadFromFile(path, true);
    }
}
BENCHMARK(BM_GridSaveLoadFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GridFilerRoundTrip(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TFloatGrid grid;
    Fill(grid, rows);
    TFloatGrid target;
    Fill(target, rows);
    for (auto _ : state) {
        TTreeFilerNode node;
        grid.WriteToFiler(node, QStringLiteral("Row"), true);
        target.ReadFromFiler(node, QStringLiteral("Row"), ioOverwriteHeaders);
    }
}
BENCHMARK(BM_GridFilerRoundTrip)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
