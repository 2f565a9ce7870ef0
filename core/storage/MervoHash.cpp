/*
 * Computes MD5 digests, either piece by piece or for a whole text in one call. A context goes
 * through MD5Init, any number of MD5Update calls and one MD5Final; between calls it holds the
 * running state, the bit count and the bytes that do not yet fill a block. Transform mixes each
 * full 64-byte block into the state. The one-call functions run this sequence on a context of
 * their own, and the hexadecimal ones format its result.
 */
#include "core/storage/MervoHash.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {

// Shift amounts and sine-derived constants of the four rounds.
constexpr int Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// n must lie in 1..31, since a shift by 32 is undefined; the table's amounts run from 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    // Builds each word from single bytes, lowest first, so neither host byte order nor alignment
    // matters: 01 02 03 04 gives 0x04030201.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
               static_cast<uint32_t>(block[i * 4 + 2]) << 16 |
               static_cast<uint32_t>(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (b & d) | (c & ~d);
            // Each later round reads the sixteen words in another order. This one starts with
            // words 1, 6, 11; the next with 5, 8, 11; the last with 0, 7, 14.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // Computed before the shift below, which overwrites a and b. The sums are meant to wrap at
        // 32 bits.
        const uint32_t next = b + RotateLeft(a + f + Sines[i] + m[g], Shifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the old state, rather than replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

// Needed again before a context is reused: MD5Final leaves it zeroed, and zeros are not the start
// values.
void MD5Init(TMD5Context& context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = 0;
    context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(TMD5Context& context, const void* data, size_t length)
{
    // Lets callers pass a null pointer with length 0, as an empty view may do.
    if (length == 0)
        return;
    const auto* input = static_cast<const uint8_t*>(data);

    // Taken before the count moves on. After 70 bytes the count is 560 bits, and 70 modulo 64
    // leaves 6 bytes waiting.
    size_t used = (context.Count[0] >> 3) & 0x3f;
    // The bit count is a 64-bit number kept as two words; it wraps as the standard says.
    const uint64_t bits = (static_cast<uint64_t>(context.Count[1]) << 32 | context.Count[0]) +
                          (static_cast<uint64_t>(length) << 3);
    context.Count[0] = static_cast<uint32_t>(bits);
    context.Count[1] = static_cast<uint32_t>(bits >> 32);

    if (used > 0) {
        const size_t room = 64 - used;
        // A piece that exactly fills the room goes on to Transform, so a full block is never left
        // in the buffer.
        if (length < room) {
            std::memcpy(context.Buffer + used, input, length);
            return;
        }
        std::memcpy(context.Buffer + used, input, room);
        Transform(context.State, context.Buffer);
        input += room;
        length -= room;
    }
    // Whole blocks go straight from the input; only the tail waits in the buffer.
    while (length >= 64) {
        Transform(context.State, input);
        input += 64;
        length -= 64;
    }
    // The buffer is empty by now, so the tail goes to its start.
    if (length > 0)
        std::memcpy(context.Buffer, input, length);
}

void MD5Final(TMD5Context& context, TMD5Digest& digest)
{
    // The length has to be saved before padding, because MD5Update counts the padding bytes too.
    uint8_t bitCount[8];
    for (int i = 0; i < 4; ++i) {
        bitCount[i] = static_cast<uint8_t>(context.Count[0] >> (8 * i));
        bitCount[4 + i] = static_cast<uint8_t>(context.Count[1] >> (8 * i));
    }
    const size_t used = (context.Count[0] >> 3) & 0x3f;
    // Pads to 56 modulo 64, leaving 8 bytes for the length. With 3 bytes used it adds 53; with 60
    // used it adds 60 and runs into another block. The most is 64, at 56 used, which is the size
    // of the padding array.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    static const uint8_t padding[64] = {0x80};
    MD5Update(context, padding, padLength);
    MD5Update(context, bitCount, 8);

    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[static_cast<size_t>(i) * 4 + static_cast<size_t>(j)] =
                static_cast<uint8_t>(context.State[i] >> (8 * j));
    // The context may have seen a password: clear it in a way the compiler keeps.
    OPENSSL_cleanse(&context, sizeof context);
}

TMD5Digest MD5Buffer(const void* data, size_t length)
{
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, data, length);
    TMD5Digest digest{};
    MD5Final(context, digest);
    return digest;
}

TMD5Digest MD5WideString(QStringView text)
{
    // Little-endian whatever the host order, two bytes per UTF-16 unit.
    TMD5Context context;
    MD5Init(context);
    // The size is even and each unit adds two bytes, so filled meets it exactly and cannot step
    // past the end.
    uint8_t chunk[256];
    size_t filled = 0;
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        chunk[filled++] = static_cast<uint8_t>(unit & 0xff);
        chunk[filled++] = static_cast<uint8_t>(unit >> 8);
        if (filled == sizeof chunk) {
            MD5Update(context, chunk, filled);
            filled = 0;
        }
    }
    MD5Update(context, chunk, filled);
    TMD5Digest digest{};
    MD5Final(context, digest);
    // MD5Final clears only the context; this copy of the text needs its own clearing.
    OPENSSL_cleanse(chunk, sizeof chunk);
    return digest;
}

// Hashes the bytes as they are, so the same words give a different digest here than through
// MD5WideString.
TMD5Digest MD5String(QByteArrayView text)
{
    return MD5Buffer(text.data(), static_cast<size_t>(text.size()));
}

QString DigestToHex(const TMD5Digest& digest)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    // Left uninitialised because the loop writes all 32 characters, two for each of the 16 bytes,
    // high half first.
    QString out(32, Qt::Uninitialized);
    QChar* p = out.data();
    for (const uint8_t b : digest) {
        *p++ = QLatin1Char(Digits[b >> 4]);
        *p++ = QLatin1Char(Digits[b & 0x0f]);
    }
    return out;
}

QString MD5HexOfWideText(QStringView text)
{
    return DigestToHex(MD5WideString(text));
}

QString MD5HexOfText(QByteArrayView text)
{
    return DigestToHex(MD5String(text));
}

bool MD5DigestCompare(const TMD5Digest& a, const TMD5Digest& b)
{
    return a == b;
}
