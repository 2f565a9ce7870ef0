#pragma once

#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// SHA-256 (FIPS 180-4) of the whole input, whatever its length.
using TSHA256Digest = std::array<uint8_t, 32>;

TSHA256Digest SHA256Digest(const void* data, size_t length);
// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
QString SHA256HexOfText(QByteArrayView text);
