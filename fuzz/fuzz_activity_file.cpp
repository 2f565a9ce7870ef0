// The activity-file import on arbitrary bytes; the checks are in FuzzActivityFileChecks.h.

#include "fuzz/FuzzActivityFileChecks.h"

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
    if (hvfuzz::CheckActivityFileImport(data, size))
        std::abort();
    return 0;
}
