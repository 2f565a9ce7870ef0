// Feeds arbitrary bytes to the JSON parser as a cloud reply arrives (checks in FuzzJsonChecks.h).
#include "fuzz/FuzzJsonChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckJSON(data, size))
        std::abort();
    return 0;
}
