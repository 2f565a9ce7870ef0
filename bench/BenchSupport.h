#pragma once

#include <cstddef>

// The heap the process holds now (small blocks in use plus mapped large ones), for the
// memory counters of the load benchmarks. Call malloc_trim first where freed memory must
// not count.
size_t HeapInUse();

// The body of every bench program's main, after its own set-up: reads the benchmark options
// (argc and argv as main got them; QCoreApplication may hold argc too) and runs the chosen
// benchmarks. 1 for an option it does not know.
int RunBenchmarks(int& argc, char** argv);
