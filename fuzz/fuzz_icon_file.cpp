// The icon file reader and the icon data decoder on arbitrary bytes; the checks are in
// FuzzIconChecks.h.

#include "fuzz/FuzzIconChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckIconFile(data, size))
        std::abort();
    return 0;
}
