// The icon library reader on arbitrary bytes, through a real file as the program reads one; the
// checks are in FuzzIconChecks.h.

#include "fuzz/FuzzIconChecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckIconLibrary(data, size))
        std::abort();
    return 0;
}
