#pragma once

// What the JSON fuzz program checks of one input, shared with the test that replays the kept
// seeds: whatever parses as a cloud reply must write valid UTF-8 that parses again into the
// same tree, compact or indented. Returns null, or what went wrong.

#include "cloud/JSON.h"

#include <cstddef>
#include <cstdint>

namespace hvfuzz {

inline const char* CheckJSON(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TJSON js;
    try {
        js.LoadFromUtf8(bytes);
    } catch (const EJSONException&) {
        return nullptr;
    }
    const QByteArray compact = js.ToUtf8(false);
    for (const bool pretty : {false, true}) {
        TJSON again;
        try {
            again.LoadFromUtf8(js.ToUtf8(pretty));
        } catch (const EJSONException&) {
            return pretty ? "the indented text does not parse" : "the compact text does not parse";
        }
        if (again.ToUtf8(false) != compact)
            return pretty ? "the indented text parses into other values"
                          : "the compact text parses into other values";
        // The trees themselves, not only their UTF-8: a lone surrogate kept in a value would
        // go out as U+FFFD and come back as another text.
        if (again.Text() != js.Text())
            return pretty ? "the indented text parses into another tree"
                          : "the compact text parses into another tree";
    }
    return nullptr;
}

} // namespace hvfuzz
