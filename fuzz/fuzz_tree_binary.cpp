// The binary tree reader on arbitrary bytes; the checks are in FuzzTreeChecks.h.

#include "fuzz/FuzzTreeChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckTreeBinary(data, size))
        std::abort();
    return 0;
}
