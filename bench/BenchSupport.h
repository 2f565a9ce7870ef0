#pragma once

#include <cstddef>

namespace benchmark {
class State;
}

// The heap the process holds now (small blocks in use plus mapped large ones), for the
// memory counters of the load benchmarks. Call malloc_trim first where freed memory must
// not count.
size_t HeapInUse();

// The CPU time every thread of this process has used so far, in milliseconds.
double ProcessCpuMs();

// The process's CPU time per iteration as the counter "CpuMs", beside the real time the
// benchmark reports: a save or load that runs on several threads can take little real time
// on idle cores and still cost a laptop more CPU than one that runs on one. Made just before
// the timed loop and reported just after it; untimed work inside the loop goes between Pause
// and Resume, which pause the benchmark's timing too.
class TCpuCounter
{
public:
    explicit TCpuCounter(benchmark::State& state);
    void Pause();
    void Resume();
    void Report();

private:
    benchmark::State& fState;
    double fStart;
    double fUsed = 0;
};

// The body of every bench program's main, after its own set-up: reads the benchmark options
// (argc and argv as main got them; QCoreApplication may hold argc too) and runs the chosen
// benchmarks. 1 for an option it does not know.
int RunBenchmarks(int& argc, char** argv);
