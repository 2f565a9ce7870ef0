// Feeds arbitrary bytes to the JSON parser as a cloud reply arrives. Beyond not crashing,
// whatever parses must write valid UTF-8 that parses again into the same text, compact or
// indented.
#include "cloud/JSON.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TJSON js;
    try {
        js.LoadFromUtf8(bytes);
    } catch (const EJSONException&) {
        return 0;
    }
    const QByteArray compact = js.ToUtf8(false);
    for (const bool pretty : {false, true}) {
        TJSON again;
        try {
            again.LoadFromUtf8(js.ToUtf8(pretty));
        } catch (const EJSONException&) {
            std::abort();
        }
        if (again.ToUtf8(false) != compact)
            std::abort();
    }
    return 0;
}
