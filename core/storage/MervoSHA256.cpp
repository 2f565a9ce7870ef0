#include "core/storage/MervoSHA256.h"

#include <openssl/evp.h>

#include <new>

TSHA256Digest SHA256Digest(const void* data, size_t length)
{
    TSHA256Digest digest{};
    static const uint8_t empty = 0;
    unsigned int size = 0;
    // EVP_Digest only fails when it cannot allocate its context; report that as what it is
    // rather than hand back a digest of zeros.
    if (EVP_Digest(length > 0 ? data : &empty, length, digest.data(), &size, EVP_sha256(),
                   nullptr) != 1 ||
        size != digest.size())
        throw std::bad_alloc();
    return digest;
}

QString SHA256HexOfText(QByteArrayView text)
{
    static constexpr char Digits[] = "0123456789abcdef";
    const TSHA256Digest digest = SHA256Digest(text.data(), static_cast<size_t>(text.size()));
    QString out(64, Qt::Uninitialized);
    QChar* p = out.data();
    for (const uint8_t b : digest) {
        *p++ = QLatin1Char(Digits[b >> 4]);
        *p++ = QLatin1Char(Digits[b & 0x0f]);
    }
    return out;
}
