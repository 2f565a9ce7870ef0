/*
 * Measures heap and processor time for the benchmarks and runs them, with TCpuCounter summing the
 * stretches between Resume and Pause.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <malloc.h>

size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double ProcessCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

TCpuCounter::TCpuCounter(benchmark::State& state) : fState(state), fStart(ProcessCpuMs())
{
}

void TCpuCounter::Pause()
{
    fState.PauseTiming();
    // Read after the benchmark's clock has stopped, so this call is not timed.
    fUsed += ProcessCpuMs() - fStart;
}

void TCpuCounter::Resume()
{
    fStart = ProcessCpuMs();
    fState.ResumeTiming();
}

void TCpuCounter::Report()
{
    fUsed += ProcessCpuMs() - fStart;
    // Starting afresh keeps a later Report from adding the same stretch twice. With no iterations
    // the counter is 0.
    fStart = ProcessCpuMs();
    const auto iterations = static_cast<double>(fState.iterations());
    fState.counters["CpuMs"] = iterations > 0 ? fUsed / iterations : 0;
}

int RunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
