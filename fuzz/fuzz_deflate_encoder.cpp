// The binary form's deflate encoder on content the input describes; the checks are in
// FuzzDeflateChecks.h.

#include "fuzz/FuzzDeflateChecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = hvfuzz::CheckDeflateEncoder(data, size)) {
        std::fprintf(stderr, "%s\n", failure);
        std::abort();
    }
    return 0;
}
