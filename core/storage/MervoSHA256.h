#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// SHA-256 (FIPS 180-4) of the whole input, whatever its length.
using TSHA256Digest = std::array<uint8_t, 32>;

TSHA256Digest SHA256Digest(const void* data, size_t length);

// SHA-256 of input that arrives in pieces (a file read piece by piece): the same digest as
// SHA256Digest over the pieces joined.
class TSHA256Stream
{
public:
    TSHA256Stream();
    ~TSHA256Stream();
    TSHA256Stream(const TSHA256Stream&) = delete;
    TSHA256Stream& operator=(const TSHA256Stream&) = delete;

    void Update(const void* data, size_t length);
    // The digest of everything given; the stream starts over afterwards.
    TSHA256Digest Final();

private:
    struct evp_md_ctx_st* fContext;
};
// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
QString SHA256HexOfText(QByteArrayView text);
