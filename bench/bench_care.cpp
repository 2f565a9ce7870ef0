// The program's care: lines into the debug panel against a bare capped memo, and an exception
// that records its stack against a plain one, each caught 20 frames up.
#include "BenchSupport.h"

#include "app/shell/HourvaneDebugLog.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

// Both append benchmarks build their text here inside the timed loop, so its cost weighs equally
// on each.
QString Line(int64_t i)
{
    return QStringLiteral("Call Retrieve&gz... %1 records, 18.2 kB in 412 ms").arg(i);
}

// Each pass starts with an empty memo, made while the clock is stopped. The clock runs again when
// the pass ends, so destroying the log and the memo is counted. The log is declared after the memo
// and so goes first.
void BM_DebugLogAppend(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QPlainTextEdit memo;
        memo.show();
        THourvaneDebugLog log(memo);
        // Neither string occurs in the text Line makes, so no line holds a match.
        log.SetSecretsSource([] {
            return QStringList{QStringLiteral("ann@example.org"),
                               QStringLiteral("0123456789abcdef0123456789abcdef")};
        });
        state.ResumeTiming();
        for (int64_t i = 0; i < state.range(0); ++i)
            log.AddDebugLine(nullptr, Line(i));
        benchmark::DoNotOptimize(memo.document()->blockCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DebugLogAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BaselinePlainTextAppend(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QPlainTextEdit memo;
        memo.show();
        // Beyond 1000 blocks Qt drops the oldest, so 100,000 lines leave the last 1000.
        memo.setMaximumBlockCount(1000);
        state.ResumeTiming();
        for (int64_t i = 0; i < state.range(0); ++i)
            memo.appendPlainText(Line(i));
        benchmark::DoNotOptimize(memo.document()->blockCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BaselinePlainTextAppend)->Arg(100000)->Unit(benchmark::kMillisecond);

// Deep(20) calls itself down to depth 0 and throws there, so it never returns normally. Depth must
// not be negative. Keeping it out of line, with work left after the inner call, keeps a real stack
// frame for each level.
template <class E> [[gnu::noinline]] int Deep(int depth)
{
    if (depth == 0) {
        if constexpr (std::is_same_v<E, Exception>)
            throw Exception(QStringLiteral("deep"));
        else
            throw std::runtime_error("deep");
    }
    const int below = Deep<E>(depth - 1);
    benchmark::DoNotOptimize(below);
    return below + 1;
}

void BM_ThrowWithStack(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(Deep<Exception>(20));
        } catch (const Exception& e) {
            benchmark::DoNotOptimize(e.StackFrameCount());
        }
    }
}
BENCHMARK(BM_ThrowWithStack);

// Same depth and same way of catching as BM_ThrowWithStack, so the difference comes from the
// exception type.
void BM_BaselineThrow(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(Deep<std::runtime_error>(20));
        } catch (const std::runtime_error& e) {
            benchmark::DoNotOptimize(e.what());
        }
    }
}
BENCHMARK(BM_BaselineThrow);

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
