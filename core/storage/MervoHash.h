#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) and the hexadecimal forms of digests.

using TMD5Digest = std::array<uint8_t, 16>;

struct TMD5Context
{
    uint32_t State[4] = {};
    uint32_t Count[2] = {}; // bit count, low word first
    uint8_t Buffer[64] = {};
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, size_t length);
// Pads, gives the digest and clears the context.
void MD5Final(TMD5Context& context, TMD5Digest& digest);

TMD5Digest MD5Buffer(const void* data, size_t length);
// MD5 of the UTF-16LE bytes of a text (two bytes per code unit, no terminator).
TMD5Digest MD5WideString(QStringView text);
// MD5 of the bytes of an 8-bit text.
TMD5Digest MD5String(QByteArrayView text);
// 32 upper-case hexadecimal digits.
QString DigestToHex(const TMD5Digest& digest);
QString MD5HexOfWideText(QStringView text);
QString MD5HexOfText(QByteArrayView text);
bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b);
