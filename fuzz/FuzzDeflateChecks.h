#pragma once

// What the deflate encoder's fuzz program checks on each input, apart from its entry point so
// that the storage tests replay the kept seeds through the same check. Null when the input
// passed, else what went wrong.

#include "core/storage/TreeFilerDeflate.h"
#include "core/storage/TreeFilerDeflateEncoder.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <libdeflate.h>
#include <vector>
#include <zlib.h>

namespace hvfuzz {

namespace deflate {

using TBytes = std::vector<unsigned char>;

constexpr size_t Window = 32768;
// Content made from a script stays below this, so that one input costs milliseconds.
constexpr size_t MaxContent = size_t(1) << 20;

// The content the input describes. Raw: its bytes as they are. Text: each byte one UTF-16
// unit, as the binary form holds the text of a data file. Script: steps that make what our
// content is full of and what an encoder gets wrong at its edges: runs of one unit longer than
// the longest match, repeats from exactly a window back (or one byte more or less), repeats
// from any distance, literal bytes; an odd length comes from a step that adds one byte.
inline TBytes MakeContent(int shape, const uint8_t* data, size_t size)
{
    TBytes out;
    if (shape == 0 || shape == 3) {
        out.assign(data, data + size);
        return out;
    }
    if (shape == 1) {
        out.reserve(size * 2);
        for (size_t i = 0; i < size; ++i) {
            out.push_back(data[i]);
            out.push_back(data[i] >= 0xF0 ? static_cast<unsigned char>(data[i] & 0x0F) : 0);
        }
        return out;
    }
    uint32_t noise = 0x9E3779B9u;
    auto next = [&noise] {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<unsigned char>(noise);
    };
    size_t i = 0;
    auto byte = [&](unsigned char otherwise) { return i < size ? data[i++] : otherwise; };
    while (i < size && out.size() < MaxContent) {
        const unsigned char op = data[i++];
        const size_t n = size_t(op >> 3) + 1;
        switch (op & 7) {
        case 0: // literal bytes from the input
            for (size_t k = 0; k < n && i < size; ++k)
                out.push_back(data[i++]);
            break;
        case 1: { // a run of one unit, 37 to 1,184 units long
            const unsigned char lo = byte(' ');
            const unsigned char hi = byte(0);
            for (size_t k = 0; k < n * 37; ++k) {
                out.push_back(lo);
                out.push_back(hi);
            }
            break;
        }
        case 2:
        case 3: { // a repeat from a window back, or one byte nearer or farther
            const size_t distance = Window - 1 + (op & 1) + (n % 3 == 0 ? 1 : 0);
            while (out.size() < distance)
                out.push_back(next());
            for (size_t k = 0; k < n * 24; ++k)
                out.push_back(out[out.size() - distance]);
            break;
        }
        case 4: { // a repeat from any distance, any length
            const size_t lo = byte(0);
            const size_t distance = ((size_t(byte(0)) << 8) | lo) % Window + 1;
            if (distance > out.size())
                break;
            for (size_t k = 0; k < n * 11; ++k)
                out.push_back(out[out.size() - distance]);
            break;
        }
        case 5: // noise that does not compress
            for (size_t k = 0; k < n * 64; ++k)
                out.push_back(next());
            break;
        case 6: // one byte, so that what follows is at odd places
            out.push_back(byte('?'));
            break;
        default: // a copy of a long stretch already made, from its start
            if (!out.empty()) {
                const size_t length = std::min(out.size(), n * 1024);
                for (size_t k = 0; k < length; ++k)
                    out.push_back(out[k]);
            }
            break;
        }
    }
    return out;
}

// Deflate's worst case for n bytes in a zlib stream (zlib's own bound): stored blocks, their
// headers, the zlib header and check.
inline size_t WorstCase(size_t n)
{
    return n + (n >> 12) + (n >> 14) + (n >> 25) + 13;
}

inline uint32_t Adler(const TBytes& content)
{
    return static_cast<uint32_t>(adler32(1, content.data(), static_cast<uInt>(content.size())));
}

// A whole zlib stream of content: header, check, zlib's and libdeflate's inflate.
inline const char* CheckZlibStream(const unsigned char* stream, size_t size, const TBytes& content)
{
    if (size < 6 || stream[0] != 0x78 || ((stream[0] << 8) | stream[1]) % 31 != 0 ||
        (stream[1] & 0x20) != 0)
        return "the zlib header is wrong";
    const uint32_t check = (uint32_t(stream[size - 4]) << 24) | (uint32_t(stream[size - 3]) << 16) |
                           (uint32_t(stream[size - 2]) << 8) | stream[size - 1];
    if (check != Adler(content))
        return "the Adler-32 check is wrong";
    TBytes back(content.size() + 1);
    uLongf made = static_cast<uLongf>(back.size());
    if (uncompress(back.data(), &made, stream, static_cast<uLong>(size)) != Z_OK)
        return "zlib does not inflate the stream";
    if (made != content.size() || !std::equal(content.begin(), content.end(), back.begin()))
        return "zlib inflates other bytes";
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return nullptr;
    size_t madeByLibdeflate = 0;
    size_t read = 0;
    std::fill(back.begin(), back.end(), 0);
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        inflater, stream, size, back.data(), back.size(), &read, &madeByLibdeflate);
    libdeflate_free_decompressor(inflater);
    if (result != LIBDEFLATE_SUCCESS)
        return "libdeflate does not inflate the stream";
    if (read != size)
        return "bytes follow the zlib stream";
    if (madeByLibdeflate != content.size() ||
        !std::equal(content.begin(), content.end(), back.begin()))
        return "libdeflate inflates other bytes";
    return nullptr;
}

// The content in pieces of pieceBytes (the last may be shorter or empty), each primed with
// the window before it, by one encoder, laid end to end behind a zlib header.
inline TBytes EncodeInPieces(TContentDeflater& encoder, const TBytes& content, size_t pieceBytes,
                             bool longDictionary, size_t& pieces)
{
    TBytes out(TreeFilerZlibHeader, TreeFilerZlibHeader + 2);
    size_t at = 0;
    pieces = 0;
    for (;;) {
        const size_t size = std::min(pieceBytes, content.size() - at);
        const bool last = at + size == content.size();
        // The dictionary may be handed longer than a window: only its last window counts.
        const size_t dictionary = std::min<size_t>(at, longDictionary ? 3 * Window : Window);
        encoder.Compress(content.data() + at - dictionary, dictionary, content.data() + at, size,
                         last, out);
        ++pieces;
        at += size;
        if (last)
            break;
    }
    const uint32_t check = Adler(content);
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<unsigned char>(check >> shift));
    return out;
}

} // namespace deflate

// The binary form's deflate encoder on content the input describes. The first byte chooses
// the road and the content's shape, the next two a piece size:
// - bits 0-1, the road: a small save's (one piece on this thread's kept encoder); a big save's
//   (pieces to the process's deflate workers); pieces primed with the window before them on
//   one new encoder; and the same after that encoder has compressed other content, longer and
//   shorter, so that places its kept table holds from before are never taken.
// - bits 2-3, the shape (MakeContent); bit 4, pieces in units of 1 KB instead of 16 bytes;
//   bit 5, dictionaries handed longer than a window.
// Every stream must inflate with zlib and with libdeflate to exactly the content, carry the
// right header and check, and stay within deflate's worst case.
inline const char* CheckDeflateEncoder(const uint8_t* data, size_t size)
{
    using namespace deflate;
    if (size < 3)
        return nullptr;
    const int road = data[0] & 3;
    const int shape = (data[0] >> 2) & 3;
    const size_t unit = (data[0] & 0x10) ? 1024 : 16;
    const bool longDictionary = (data[0] & 0x20) != 0;
    const TBytes content = MakeContent(shape, data + 3, size - 3);
    // At most 64 pieces: each is primed with a window, which a long content in pieces of a few
    // bytes would pay for seconds.
    const size_t pieceBytes =
        std::min(std::max(((size_t(data[2]) << 8 | data[1]) + 1) * unit, content.size() / 64),
                 TPieceDeflater::PieceBytes);
    const size_t bound = WorstCase(content.size());

    if (road == 0) {
        TPieceDeflater::TPiece whole;
        whole.Content.reset(static_cast<unsigned char*>(std::malloc(content.size() + 1)));
        if (!content.empty())
            std::memcpy(whole.Content.get(), content.data(), content.size());
        whole.Size = content.size();
        whole.Last = true;
        if (!DeflatePiece(whole))
            return "a piece could not be compressed";
        if (whole.Adler != Adler(content))
            return "the piece's Adler-32 is wrong";
        TBytes stream(TreeFilerZlibHeader, TreeFilerZlibHeader + 2);
        stream.insert(stream.end(), whole.Output.begin(), whole.Output.end());
        for (const int shift : {24, 16, 8, 0})
            stream.push_back(static_cast<unsigned char>(whole.Adler >> shift));
        if (stream.size() > bound)
            return "a small save's stream is larger than deflate's worst case";
        return CheckZlibStream(stream.data(), stream.size(), content);
    }
    if (road == 1) {
        QByteArray out;
        TPieceDeflater pieces(out);
        size_t at = 0;
        size_t count = 0;
        while (content.size() - at > pieceBytes) {
            TPieceDeflater::TBuffer buffer = pieces.NewBuffer();
            std::memcpy(buffer.get(), content.data() + at, pieceBytes);
            pieces.Add(std::move(buffer), pieceBytes);
            at += pieceBytes;
            ++count;
        }
        TPieceDeflater::TBuffer buffer = pieces.NewBuffer();
        if (content.size() > at)
            std::memcpy(buffer.get(), content.data() + at, content.size() - at);
        QString error;
        if (!pieces.Finish(std::move(buffer), content.size() - at, error))
            return "a big save's pieces could not be compressed";
        // Each piece but the last ends with a sync flush of five bytes at most.
        if (static_cast<size_t>(out.size()) > bound + count * (5 + 8))
            return "a big save's stream is larger than deflate's worst case";
        return CheckZlibStream(reinterpret_cast<const unsigned char*>(out.constData()),
                               static_cast<size_t>(out.size()), content);
    }
    TContentDeflater encoder;
    if (road == 3) {
        // Other content first: longer, with the same bytes shifted, then a short one.
        TBytes other(content.rbegin(), content.rend());
        other.insert(other.end(), content.begin(), content.end());
        other.resize(other.size() + 4096, 0x20);
        for (const size_t end : {other.size(), std::min<size_t>(other.size(), 100)}) {
            const TBytes part(other.begin(), other.begin() + static_cast<ptrdiff_t>(end));
            size_t pieces = 0;
            const TBytes stream = EncodeInPieces(encoder, part, pieceBytes, false, pieces);
            if (const char* failure = CheckZlibStream(stream.data(), stream.size(), part))
                return failure;
        }
    }
    size_t pieces = 0;
    const TBytes stream = EncodeInPieces(encoder, content, pieceBytes, longDictionary, pieces);
    if (stream.size() > bound + (pieces - 1) * (5 + 8))
        return "pieces' stream is larger than deflate's worst case";
    return CheckZlibStream(stream.data(), stream.size(), content);
}

} // namespace hvfuzz
