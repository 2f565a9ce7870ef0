// Feeds arbitrary bytes to the stored rich text's reader as client information arrives from
// data files and CSV imports; the checks are in FuzzRichTextChecks.h.
#include "fuzz/FuzzRichTextChecks.h"

#include <QGuiApplication>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Documents measure text with fonts: an application on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* failure = hvfuzz::CheckRichText(data, size)) {
        (void)failure;
        std::abort();
    }
    return 0;
}
