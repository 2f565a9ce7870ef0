// The grid's cell texts for painting and the fill of a big activity table by value name.

#include "BenchSupport.h"
#include "grid/FloatGridModel.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

const QStringList Names = {
    QStringLiteral("Nr"),     QStringLiteral("Description"), QStringLiteral("Task"),
    QStringLiteral("Start"),  QStringLiteral("End"),         QStringLiteral("Duration"),
    QStringLiteral("Price"),  QStringLiteral("Amount"),      QStringLiteral("Billable"),
    QStringLiteral("Status"), QStringLiteral("Hours"),       QStringLiteral("User")};

void Configure(TFloatGridModel& grid, const TGridStrings& tasks)
{
    grid.SetColCount(12);
    grid.SetFormats({QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("lookuplist string"),
                     QStringLiteral("&DateTime"), QStringLiteral("&DateTime"),
                     QStringLiteral("&Duration"), QStringLiteral(".\u20ac 0.00"),
                     QStringLiteral("0.00;-"), QStringLiteral("b"), QStringLiteral("[Open,Closed]"),
                     QStringLiteral("&h:0.00"), QStringLiteral("$")});
    grid.SetFormatStrings(2, &tasks);
    grid.SetFormatType(ftColumn);
    grid.SetValueNames(Names);
}

// Rows × 12 columns written the way the activity table writes a row.
void Fill(TFloatGridModel& grid, int rows)
{
    grid.SetRowCount(rows + 1);
    const double start = EncodeDate(2024, 1, 1);
    for (int r = 1; r <= rows; ++r) {
        grid.SetValueAsInteger(QStringLiteral("Nr"), r, r);
        grid.SetValueAsString(QStringLiteral("Description"), r, QStringLiteral("Design meeting"));
        grid.SetValueAsString(QStringLiteral("Task"), r, QStringLiteral("Support"));
        grid.SetValueAsDateTime(QStringLiteral("Start"), r, start + r * 0.1);
        grid.SetValueAsDateTime(QStringLiteral("End"), r, start + r * 0.1 + 0.05);
        grid.SetValueAsDouble(QStringLiteral("Duration"), r, 0.05);
        grid.SetValueAsDouble(QStringLiteral("Price"), r, 85);
        grid.SetValueAsDouble(QStringLiteral("Amount"), r, 102);
        grid.SetValueAsBool(QStringLiteral("Billable"), r, r % 2 == 0);
        grid.SetValueAsInteger(QStringLiteral("Status"), r, r % 3 == 0 ? 1 : 0);
        grid.SetValueAsDouble(QStringLiteral("Hours"), r, 1.2);
        grid.SetValueID(QStringLiteral("User"), r, r);
    }
}

TGridStrings Tasks()
{
    TGridStrings tasks;
    for (const char* t : {"Design", "Development", "Support", "Management"})
        tasks.Add(QString::fromLatin1(t));
    return tasks;
}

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
    for (auto _ : state) {
        TFloatGridModel grid;
        Configure(grid, tasks);
        Fill(grid, rows);
        benchmark::DoNotOptimize(grid.Cells(1, rows));
    }
}
BENCHMARK(BM_GridFillByValueName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
