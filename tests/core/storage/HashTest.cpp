/*
 * Checks the MD5 and SHA-256 functions against published digests and against OpenSSL, which serves
 * as an independent reference. The same bytes are hashed whole and in pieces, and both ways must
 * give one digest. Piece sizes and input lengths gather around 64 bytes, the block size of both
 * algorithms, where buffering and padding change course. Other tests fix the letter case of the
 * hex forms, the byte order of wide text and the comparison of digests.
 */
#include "core/storage/MervoHash.h"
#include "core/storage/MervoSHA256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QByteArray>
#include <cstring>
#include <random>

namespace {

QString Lower(const QString& s)
{
    return s.toLower();
}

// The generator is seeded by the caller and its sequence is fixed by the C++ standard, so a
// failing input comes back identical on the next run.
QByteArray RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray out(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (char& c : out)
        c = static_cast<char>(rng() & 0xff);
    return out;
}

// An independent reference: OpenSSL's own MD5.
QString ReferenceMD5Hex(const QByteArray& bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A failure is recorded with EXPECT because the ASSERT macros return without a value and
    // cannot be used in a function that returns a QString.
    EXPECT_EQ(EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), md, &size, EVP_md5(),
                         nullptr),
              1);
    // Only the first size bytes of the buffer hold the digest, 16 for MD5. toHex gives lower case,
    // so it is raised to match the form of the tested functions.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), size).toHex())
        .toUpper();
}

} // namespace

TEST(Hash, KnownVectors)
{
    // RFC 1321's test suite and FIPS 180-4's examples.
    const struct
    {
        QByteArray text;
        const char* md5;
    } md5Cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {QByteArray("1234567890").repeated(8), "57edf4a22be3c955ac49da2e2107b67a"},
        {QByteArray(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : md5Cases) {
        const QString hex = MD5HexOfText(c.text);
        EXPECT_EQ(hex, QString::fromLatin1(c.md5).toUpper()) << c.text.left(20).constData();
        // The one-step hex function and the path through a raw digest must agree, so a caller may
        // use either.
        EXPECT_EQ(hex, DigestToHex(MD5String(c.text)));
    }

    const struct
    {
        QByteArray text;
        const char* sha;
    } shaCases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // Here the expected text is compared as it stands: the SHA-256 form is lower case, unlike the
    // MD5 one above.
    for (const auto& c : shaCases)
        EXPECT_EQ(SHA256HexOfText(c.text), QString::fromLatin1(c.sha))
            << c.text.left(20).constData();
}

TEST(Hash, HexFormsUseTheirOwnCase)
{
    const QString md5 = MD5HexOfText("abc");
    const QString sha = SHA256HexOfText("abc");
    EXPECT_EQ(md5.size(), 32);
    EXPECT_EQ(sha.size(), 64);
    EXPECT_EQ(md5, md5.toUpper());
    // This shows that the digest of "abc" contains letters. With digits alone, the upper-case
    // check before it would prove nothing.
    EXPECT_NE(md5, Lower(md5));
    EXPECT_EQ(sha, Lower(sha));
    EXPECT_NE(sha, sha.toUpper());
}

TEST(Hash, Sha256HashesInputsBeyondSixteenBitLengths)
{
    // A 16-bit length would hash only the first byte of this text.
    QByteArray text = RandomBytes(65537, 7);
    const QString whole = SHA256HexOfText(text);
    EXPECT_NE(whole, SHA256HexOfText(text.left(1)));
    // Only the last byte is missing here, so the digests would be equal if hashing stopped at
    // 65536 bytes.
    EXPECT_NE(whole, SHA256HexOfText(text.left(65536)));

    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(text.constData(), static_cast<size_t>(text.size()), md, &size,
                         EVP_sha256(), nullptr),
              1);
    EXPECT_EQ(whole,
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), size).toHex()));

    // The raw digest is 32 bytes; written as hex it must be the same 64 characters the text
    // function gave.
    const TSHA256Digest raw = SHA256Digest(text.constData(), static_cast<size_t>(text.size()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(raw.data()), 32).toHex(), whole.toLatin1());
}

TEST(Hash, Sha256StreamInPiecesGivesTheWholeDigestAndStartsOver)
{
    const QByteArray bytes = RandomBytes(1000, 9);
    const TSHA256Digest whole = SHA256Digest(bytes.constData(), static_cast<size_t>(bytes.size()));
    // One stream serves all the splits with no reset in between, so each round after the first
    // also relies on Final having started it over.
    TSHA256Stream stream;
    // 63, 64 and 65 leave the first block one byte short, exactly full and one byte over. 0 and
    // 1000 make one of the two pieces empty.
    for (qsizetype split : {0, 1, 63, 64, 65, 500, 999, 1000}) {
        stream.Update(bytes.constData(), static_cast<size_t>(split));
        stream.Update(bytes.constData() + split, static_cast<size_t>(bytes.size() - split));
        EXPECT_EQ(stream.Final(), whole) << "split at " << split;
    }
    // Nothing given is the digest of no bytes, also right after a digest was taken.
    EXPECT_EQ(stream.Final(), SHA256Digest(nullptr, 0));
}

TEST(Hash, Md5MatchesReferenceAcrossBlockBoundaries)
{
    // Lengths around the padding limit (55/56/64) and whole blocks, compared with OpenSSL.
    for (size_t n : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4097}) {
        // MD5 padding takes at least 9 bytes, a marker and an 8-byte length. 55 + 9 = 64 still
        // fits one block, while 56 needs a second; 119 and 120 meet the same limit one block
        // later. The seed follows the length, so no input is simply the start of another.
        const QByteArray bytes = RandomBytes(n, static_cast<uint32_t>(n) + 1);
        EXPECT_EQ(DigestToHex(MD5Buffer(bytes.constData(), n)), ReferenceMD5Hex(bytes))
            << "length " << n;
    }
}

TEST(Hash, Md5UpdateInAnyNumberOfPiecesGivesTheSameDigest)
{
    const QByteArray bytes = RandomBytes(1000, 42);
    const TMD5Digest whole = MD5Buffer(bytes.constData(), static_cast<size_t>(bytes.size()));

    // Two pieces split at every position that matters to the buffer, then many odd pieces.
    for (qsizetype split : {0, 1, 63, 64, 65, 128, 500, 999, 1000}) {
        // Unlike the SHA-256 stream above, each run gets its own context and an MD5Init before the
        // first update.
        TMD5Context context;
        MD5Init(context);
        MD5Update(context, bytes.constData(), static_cast<size_t>(split));
        MD5Update(context, bytes.constData() + split, static_cast<size_t>(bytes.size() - split));
        TMD5Digest digest{};
        MD5Final(context, digest);
        EXPECT_TRUE(MD5DigestCompare(digest, whole)) << "split at " << split;
    }

    TMD5Context context;
    MD5Init(context);
    std::mt19937 rng(3);
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        // Pieces are 0 to 149 bytes, so one may be empty, stay inside a block or run over two
        // block ends. The minimum keeps the last one from reading past the data.
        const qsizetype piece = std::min<qsizetype>(rng() % 150, bytes.size() - pos);
        MD5Update(context, bytes.constData() + pos, static_cast<size_t>(piece));
        pos += piece;
    }
    TMD5Digest digest{};
    MD5Final(context, digest);
    EXPECT_TRUE(MD5DigestCompare(digest, whole));

    // The final step clears the context.
    const TMD5Context cleared{};
    EXPECT_EQ(std::memcmp(&context, &cleared, sizeof context), 0);
}

TEST(Hash, WideTextHashesUtf16LittleEndianUnits)
{
    EXPECT_NE(MD5HexOfWideText(u"abc"), MD5HexOfText("abc"));
    // The length 6 has to be given: the literal contains zero bytes, and without it the array
    // would end after the "a".
    EXPECT_EQ(MD5HexOfWideText(u"abc"), MD5HexOfText(QByteArray("a\0b\0c\0", 6)));
    // U+20AC and a surrogate pair: every UTF-16 unit low byte first.
    EXPECT_EQ(MD5HexOfWideText(QString::fromUtf8("\xE2\x82\xAC\xF0\x9F\x98\x80")),
              MD5HexOfText(QByteArray("\xAC\x20\x3D\xD8\x00\xDE", 6)));
    EXPECT_EQ(MD5HexOfWideText(u""), MD5HexOfText(""));
    // Longer than the internal chunk, odd length.
    const QString longText = QString(301, QChar(0x0142));
    // U+0142 is the bytes 42 01, so 301 characters make 602 bytes to hash.
    EXPECT_EQ(MD5HexOfWideText(longText), MD5HexOfText(QByteArray("\x42\x01", 2).repeated(301)));
}

TEST(Hash, DigestCompareLooksAtEveryByte)
{
    const TMD5Digest a = MD5String("x");
    for (size_t i = 0; i < a.size(); ++i) {
        TMD5Digest b = a;
        // Flipping the lowest bit of one byte at a time catches a comparison that stops early or
        // skips a position.
        b[i] ^= 0x01;
        EXPECT_FALSE(MD5DigestCompare(a, b)) << i;
    }
    EXPECT_TRUE(MD5DigestCompare(a, MD5String("x")));
}
