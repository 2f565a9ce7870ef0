#include "core/storage/TreeFilerDeflateEncoder.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using TBytes = std::vector<unsigned char>;

// zlib's raw inflate of the whole data; empty with a failure when it does not end cleanly.
TBytes ZlibInflate(const TBytes& data, size_t expected)
{
    TBytes out(expected + 64);
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    z.next_in = const_cast<unsigned char*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    EXPECT_EQ(rc, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

TBytes LibdeflateInflate(const TBytes& data, size_t expected)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    TBytes out(expected);
    size_t made = 0;
    EXPECT_EQ(
        libdeflate_deflate_decompress(d, data.data(), data.size(), out.data(), out.size(), &made),
        LIBDEFLATE_SUCCESS);
    libdeflate_free_decompressor(d);
    out.resize(made);
    return out;
}

// Content in pieces of pieceBytes, each primed with the window before it, by one encoder, as a
// save hands them out: the last piece ends the stream, or with emptyEnd an empty piece after
// them does. Pieces, when asked, tells how many pieces there were before that empty one.
TBytes CompressInPieces(TContentDeflater& encoder, const TBytes& content, size_t pieceBytes,
                        bool emptyEnd, size_t* pieces = nullptr)
{
    TBytes out;
    size_t at = 0;
    size_t count = 0;
    do {
        const size_t size = std::min(pieceBytes, content.size() - at);
        const size_t dictionary = std::min<size_t>(at, 32768);
        encoder.Compress(content.data() + at - dictionary, dictionary, content.data() + at, size,
                         !emptyEnd && at + size == content.size(), out);
        at += size;
        ++count;
    } while (at < content.size());
    if (emptyEnd)
        encoder.Compress(nullptr, 0, nullptr, 0, true, out);
    if (pieces)
        *pieces = count;
    return out;
}

// Text as the binary form holds it: UTF-16 units in little-endian order.
TBytes Utf16(const std::u16string& text)
{
    TBytes out(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<unsigned char>(text[i]);
        out[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    return out;
}

// Records much like a data file's activities, numbers varying from one to the next.
TBytes Records(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        text += u"<>Activity";
        for (const char16_t* key : {u"ID", u"StartTime", u"Description", u"Rate"}) {
            text += key;
            for (const char c : std::to_string(random() % 100000))
                text += static_cast<char16_t>(c);
        }
        text += (i % 7 == 0) ? u"\u00E9tude \u4E2D\u6587" : u"call";
    }
    return Utf16(text);
}

TBytes Random(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    TBytes out(size);
    for (unsigned char& b : out)
        b = static_cast<unsigned char>(random());
    return out;
}

} // namespace

// Whatever the bytes, the output is one deflate stream that zlib and libdeflate inflate to them:
// nothing, one byte, odd lengths (a repeat then ends mid-unit), incompressible bytes, runs
// longer than the longest match, content of many blocks, repeats at odd places.
TEST(TreeFilerDeflateEncoder, AnyContentInflatesBackWithZlibAndLibdeflate)
{
    TBytes oddRepeats;
    for (int i = 0; i < 20000; ++i)
        oddRepeats.push_back(static_cast<unsigned char>("abcdefg"[i % 7]));
    TBytes unitsThenOdd = Records(300, 3);
    unitsThenOdd.push_back('x');
    const struct
    {
        const char* why;
        TBytes content;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"seven bytes", {1, 2, 3, 4, 5, 6, 7}},
        {"random", Random(300000, 1)},
        {"zeros", TBytes(1000000, 0)},
        {"one unit again and again", Utf16(std::u16string(200000, u'\u00FF'))},
        {"records of many blocks", Records(20000, 2)},
        {"records and one byte", unitsThenOdd},
        {"a pattern of odd length", oddRepeats},
    };
    TContentDeflater encoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        TBytes out;
        encoder.Compress(nullptr, 0, c.content.data(), c.content.size(), true, out);
        EXPECT_EQ(ZlibInflate(out, c.content.size()), c.content);
        EXPECT_EQ(LibdeflateInflate(out, c.content.size()), c.content);
    }
    // Records come out about as small as zlib's default level makes them.
    const TBytes records = Records(20000, 2);
    TBytes out;
    encoder.Compress(nullptr, 0, records.data(), records.size(), true, out);
    uLongf zlibSize = compressBound(static_cast<uLong>(records.size()));
    TBytes zlibOut(zlibSize);
    ASSERT_EQ(compress2(zlibOut.data(), &zlibSize, records.data(),
                        static_cast<uLong>(records.size()), Z_DEFAULT_COMPRESSION),
              Z_OK);
    EXPECT_LE(out.size(), zlibSize * 115 / 100) << "zlib: " << zlibSize;
}

// Pieces primed with the content before them and ended by sync flushes are one stream; one
// encoder serves piece after piece and save after save, however the pieces fall (shorter than
// the window, longer than it, empty at the end).
TEST(TreeFilerDeflateEncoder, PrimedPiecesMakeOneStream)
{
    const TBytes content = Records(30000, 5);
    TContentDeflater encoder;
    for (const size_t pieceBytes : {size_t(1000), size_t(40000), size_t(1) << 20}) {
        SCOPED_TRACE(pieceBytes);
        const TBytes out = CompressInPieces(encoder, content, pieceBytes, true);
        EXPECT_EQ(ZlibInflate(out, content.size()), content);
        EXPECT_EQ(LibdeflateInflate(out, content.size()), content);
    }
}

// Content that does not compress never costs more than deflate's worst case (its bytes in
// stored blocks and their headers): noise of many blocks, a few bytes of high values that the
// fixed codes give nine bits each, noise after text in one block, and the same in small primed
// pieces, each of which would otherwise pay its own code's header.
TEST(TreeFilerDeflateEncoder, IncompressibleContentStaysWithinDeflatesWorstCase)
{
    TBytes highBytes = Random(200, 7);
    for (unsigned char& b : highBytes)
        b |= 0x90;
    TBytes textThenNoise = Records(40, 8);
    const TBytes noise = Random(100000, 9);
    textThenNoise.insert(textThenNoise.end(), noise.begin(), noise.end());
    const struct
    {
        const char* why;
        TBytes content;
        size_t pieceBytes;
    } cases[] = {
        {"noise", Random(300000, 1), 1 << 20},
        {"high bytes", highBytes, 1 << 20},
        {"text then noise", textThenNoise, 1 << 20},
        {"noise in pieces", Random(300000, 10), 3000},
    };
    TContentDeflater encoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        size_t pieces = 0;
        const TBytes out = CompressInPieces(encoder, c.content, c.pieceBytes, false, &pieces);
        // zlib's bound less its header and check, and each piece's sync flush.
        const size_t n = c.content.size();
        const size_t worst = n + (n >> 12) + (n >> 14) + (n >> 25) + 7 + (pieces - 1) * 12;
        EXPECT_LE(out.size(), worst) << "content of " << n << " bytes";
        EXPECT_EQ(ZlibInflate(out, n), c.content);
        EXPECT_EQ(LibdeflateInflate(out, n), c.content);
    }
}

// A piece handed a dictionary longer than the window refers only to the window right before
// it: the dictionary's first bytes are farther back than any distance.
TEST(TreeFilerDeflateEncoder, LongerDictionaryCountsOnlyItsLastWindow)
{
    const TBytes content = Records(4000, 11);
    ASSERT_GT(content.size(), size_t(4 * 32768));
    const size_t at = 3 * 32768;
    TContentDeflater encoder;
    TBytes out;
    encoder.Compress(nullptr, 0, content.data(), at, false, out);
    encoder.Compress(content.data(), at, content.data() + at, content.size() - at, true, out);
    EXPECT_EQ(ZlibInflate(out, content.size()), content);
    EXPECT_EQ(LibdeflateInflate(out, content.size()), content);
}

// Symbols counted as the Fibonacci numbers make an optimal code deeper than deflate allows:
// even bytes of 21 values so counted, odd bytes of 64 values alike (nothing to match). The
// literal code (16 bits deep uncut) must be cut to 15 bits and the code of its lengths (8 deep)
// to 7, both still complete, as zlib and libdeflate take them.
TEST(TreeFilerDeflateEncoder, SkewedCountsKeepCodesWithinDeflatesDepth)
{
    std::vector<uint32_t> fibonacci = {1, 1};
    while (fibonacci.size() < 21)
        fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    std::mt19937 random(12);
    TBytes even;
    for (size_t s = 0; s < fibonacci.size(); ++s)
        even.insert(even.end(), fibonacci[s], static_cast<unsigned char>(0x20 + 7 * s));
    std::shuffle(even.begin(), even.end(), random);
    TBytes content;
    for (const unsigned char b : even) {
        content.push_back(b);
        content.push_back(static_cast<unsigned char>(0x80 + random() % 64));
    }
    TContentDeflater encoder;
    TBytes out;
    encoder.Compress(nullptr, 0, content.data(), content.size(), true, out);
    EXPECT_EQ(ZlibInflate(out, content.size()), content);
    EXPECT_EQ(LibdeflateInflate(out, content.size()), content);
}
