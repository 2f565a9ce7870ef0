/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in one call over a block in memory or
 * piece by piece through a context that the stream object owns. The stream is ready for input from
 * construction on and again after a digest is taken, so one object can serve several inputs in
 * turn. A failing OpenSSL call surfaces as std::bad_alloc.
 */
#include "core/storage/MervoSHA256.h"

#include <openssl/evp.h>

#include <new>

TSHA256Digest SHA256Digest(const void* data, size_t length)
{
    TSHA256Digest digest{};
    // Gives OpenSSL a valid address when length is 0, so callers may pass a null pointer with no
    // bytes.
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

TSHA256Stream::TSHA256Stream() : fContext(EVP_MD_CTX_new())
{
    if (!fContext || EVP_DigestInit_ex(fContext, EVP_sha256(), nullptr) != 1) {
        // A throwing constructor gets no destructor call, so the context is freed here;
        // EVP_MD_CTX_free accepts null.
        EVP_MD_CTX_free(fContext);
        throw std::bad_alloc();
    }
}

TSHA256Stream::~TSHA256Stream()
{
    EVP_MD_CTX_free(fContext);
}

void TSHA256Stream::Update(const void* data, size_t length)
{
    if (length > 0 && EVP_DigestUpdate(fContext, data, length) != 1)
        throw std::bad_alloc();
}

TSHA256Digest TSHA256Stream::Final()
{
    TSHA256Digest digest{};
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(fContext, digest.data(), &size) != 1 || size != digest.size() ||
        EVP_DigestInit_ex(fContext, EVP_sha256(), nullptr) != 1)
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
