// Feeds arbitrary bytes to the CSV reader as a client import file arrives; the checks are in
// FuzzCsvChecks.h.
#include "fuzz/FuzzCsvChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckCSVTable(data, size))
        std::abort();
    return 0;
}
