// The data-file load on arbitrary bytes; the checks are in FuzzDataFileChecks.h.

#include "fuzz/FuzzDataFileChecks.h"

#include <QCoreApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The root looks at the program's own path.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (hvfuzz::CheckDataFileRoads(data, size))
        std::abort();
    return 0;
}
