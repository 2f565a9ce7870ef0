#pragma once

// What the binary-form fuzz checks share: a raw input taken as the decompressed content of a
// binary file, compressed, so that the mutations reach the records themselves.

#include <QByteArray>
#include <cstdint>
#include <zlib.h>

// The input compressed into a zlib stream; false when zlib refuses it.
inline bool CompressFuzzInput(const uint8_t* data, size_t size, QByteArray& out)
{
    uLongf length = compressBound(static_cast<uLong>(size));
    out.resize(static_cast<qsizetype>(length));
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, data, static_cast<uLong>(size),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out.resize(static_cast<qsizetype>(length));
    return true;
}
