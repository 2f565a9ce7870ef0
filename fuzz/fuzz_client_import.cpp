// Feeds arbitrary bytes to the client import as a CSV file arrives from a spreadsheet or
// another program; the checks are in FuzzClientImportChecks.h.
#include "fuzz/FuzzClientImportChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckClientImport(data, size))
        std::abort();
    return 0;
}
