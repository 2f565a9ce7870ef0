// The binary form's deflate encoder: matches found on even bytes, blocks with their own codes.

#include "core/storage/TreeFilerDeflateEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>

namespace {

constexpr uint32_t Window = 32768;
constexpr uint32_t MaxMatch = 258;
// Shorter repeats of two units cost about as many bits as their literals; their search is
// not worth it.
constexpr uint32_t MinMatch = 6;
constexpr int HashBits = 14;
constexpr int Ways = 4;
// Places inside a match entered into the table: every second unit of its first and last 8
// bytes, every eighth between. Measured on the content of 100,000 activities: every second
// unit throughout makes a file 1 % smaller for a fifth more CPU, every unit 5 % smaller for
// half as much again; the edges' 8 bytes instead of 16 cost 0.2 % for a tenth less CPU.
constexpr uint32_t InsertStep = 4;
constexpr uint32_t MatchEdgeBytes = 8;
constexpr uint32_t MatchMiddleStep = 16;
constexpr size_t BlockTokens = 32768;
// A block of fewer tokens goes out with deflate's fixed codes: building and sending codes of its
// own would cost more than the bits they save (a small save stays a few microseconds).
constexpr size_t FixedCodeTokens = 256;
// A hash reads this many bytes.
constexpr uint32_t HashBytes = 8;
// A stored block holds at most this many bytes; its header costs at most three bits, seven of
// padding and four bytes of length.
constexpr size_t StoredMax = 65535;
constexpr uint32_t StoredHeaderBits = 3 + 7 + 32;

constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a block's header gives the lengths of the code-length code.
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};

// Length and distance to their symbols, looked up.
struct TSymbolTables
{
    std::array<uint8_t, MaxMatch + 1> Length{};
    std::array<uint8_t, 512> NearDistance{}; // distance - 1 below 512
    std::array<uint8_t, 256> FarDistance{};  // (distance - 1) >> 7 from 512 on

    TSymbolTables()
    {
        for (int s = 0; s < 28; ++s)
            for (int l = LengthBase[s]; l < LengthBase[s] + (1 << LengthExtra[s]); ++l)
                Length[static_cast<size_t>(l)] = static_cast<uint8_t>(s);
        Length[MaxMatch] = 28;
        for (int s = 0; s < 30; ++s)
            for (uint32_t d = DistanceBase[s]; d < DistanceBase[s] + (1u << DistanceExtra[s]);
                 ++d) {
                if (d - 1 < 512)
                    NearDistance[d - 1] = static_cast<uint8_t>(s);
                else
                    FarDistance[(d - 1) >> 7] = static_cast<uint8_t>(s);
            }
    }
    int DistanceSymbol(uint32_t distance) const
    {
        return distance <= 512 ? NearDistance[distance - 1] : FarDistance[(distance - 1) >> 7];
    }
};

const TSymbolTables& Symbols()
{
    static const TSymbolTables tables;
    return tables;
}

void BuildCodes(const uint8_t* lengths, int n, uint16_t* codes);

// Deflate's fixed codes: literals and lengths of 7 to 9 bits, distances of 5.
struct TFixedCodes
{
    uint8_t LiteralLengths[288];
    uint16_t LiteralCodes[288];
    uint8_t DistanceLengths[30];
    uint16_t DistanceCodes[30];

    TFixedCodes()
    {
        for (int i = 0; i < 288; ++i)
            LiteralLengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (uint8_t& l : DistanceLengths)
            l = 5;
        BuildCodes(LiteralLengths, 288, LiteralCodes);
        BuildCodes(DistanceLengths, 30, DistanceCodes);
    }
};

const TFixedCodes& FixedCodes()
{
    static const TFixedCodes codes;
    return codes;
}

// Huffman code lengths of at most maxBits for the symbols' counts. A code always has two
// symbols or more, so that it is complete: every inflater takes a complete code.
void BuildLengths(const uint32_t* counts, int n, int maxBits, uint8_t* lengths)
{
    struct TSymbol
    {
        uint32_t Count;
        uint16_t Symbol;
    };
    TSymbol used[320];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        lengths[i] = 0;
        if (counts[i] > 0)
            used[m++] = {counts[i], static_cast<uint16_t>(i)};
    }
    if (m < 2) {
        const int first = m == 1 ? used[0].Symbol : 0;
        lengths[first] = 1;
        lengths[first == 0 ? 1 : 0] = 1;
        return;
    }
    std::sort(used, used + m, [](const TSymbol& a, const TSymbol& b) {
        return a.Count < b.Count || (a.Count == b.Count && a.Symbol < b.Symbol);
    });
    // The lengths of an optimal code, computed in place (Moffat and Katajainen) over the counts
    // in rising order: a[i] ends as the length of the i-th rarest symbol.
    uint32_t a[320];
    for (int i = 0; i < m; ++i)
        a[i] = used[i].Count;
    {
        int root = 0;
        int leaf = 2;
        a[0] += a[1];
        for (int next = 1; next < m - 1; ++next) {
            if (leaf >= m || a[root] < a[leaf]) {
                a[next] = a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] = a[leaf++];
            }
            if (leaf >= m || (root < next && a[root] < a[leaf])) {
                a[next] += a[root];
                a[root++] = static_cast<uint32_t>(next);
            } else {
                a[next] += a[leaf++];
            }
        }
        a[m - 2] = 0;
        for (int next = m - 3; next >= 0; --next)
            a[next] = a[a[next]] + 1;
        int available = 1;
        int inUse = 0;
        uint32_t depth = 0;
        root = m - 2;
        int next = m - 1;
        while (available > 0) {
            while (root >= 0 && a[root] == depth) {
                ++inUse;
                --root;
            }
            while (available > inUse) {
                a[next--] = depth;
                --available;
            }
            available = 2 * inUse;
            ++depth;
            inUse = 0;
        }
    }
    int perLength[64] = {};
    for (int i = 0; i < m; ++i)
        ++perLength[std::min<uint32_t>(a[i], 63)];
    // Too long: the longest move up to maxBits, and leaves move down one level until the code
    // is complete again.
    uint64_t total = 0;
    for (int l = maxBits + 1; l < 64; ++l) {
        perLength[maxBits] += perLength[l];
        perLength[l] = 0;
    }
    for (int l = 1; l <= maxBits; ++l)
        total += uint64_t(perLength[l]) << (maxBits - l);
    while (total > (uint64_t(1) << maxBits)) {
        --perLength[maxBits];
        for (int l = maxBits - 1; l > 0; --l) {
            if (perLength[l] > 0) {
                --perLength[l];
                perLength[l + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The longest codes to the rarest symbols.
    int index = 0;
    for (int l = maxBits; l > 0; --l)
        for (int k = 0; k < perLength[l]; ++k)
            lengths[used[index++].Symbol] = static_cast<uint8_t>(l);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them.
void BuildCodes(const uint8_t* lengths, int n, uint16_t* codes)
{
    int perLength[16] = {};
    for (int i = 0; i < n; ++i)
        ++perLength[lengths[i]];
    perLength[0] = 0;
    int next[16] = {};
    int code = 0;
    for (int b = 1; b < 16; ++b) {
        code = (code + perLength[b - 1]) << 1;
        next[b] = code;
    }
    for (int i = 0; i < n; ++i) {
        if (lengths[i] == 0)
            continue;
        unsigned c = static_cast<unsigned>(next[lengths[i]]++);
        unsigned reversed = 0;
        for (int k = 0; k < lengths[i]; ++k) {
            reversed = (reversed << 1) | (c & 1);
            c >>= 1;
        }
        codes[i] = static_cast<uint16_t>(reversed);
    }
}

inline uint64_t Load64(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline uint32_t Hash(const unsigned char* p)
{
    return static_cast<uint32_t>((Load64(p) * 0x9E3779B97F4A7C15ull) >> (64 - HashBits));
}

// How many bytes agree, up to max.
inline uint32_t MatchLength(const unsigned char* a, const unsigned char* b, uint32_t max)
{
    uint32_t n = 0;
    while (n + 16 <= max) {
        const __m128i same =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + n)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + n)));
        const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(same));
        if (mask != 0xFFFF)
            return std::min(max, n + static_cast<uint32_t>(__builtin_ctz(~mask)));
        n += 16;
    }
    while (n + 8 <= max) {
        const uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0)
            return std::min(max, n + static_cast<uint32_t>(__builtin_ctzll(diff) >> 3));
        n += 8;
    }
    while (n < max && a[n] == b[n])
        ++n;
    return n;
}

} // namespace

// Bits out, least significant first, into room made ahead for a whole block.
class TContentDeflater::TBits
{
public:
    explicit TBits(std::vector<unsigned char>& out) : fOut(out), fUsed(out.size()) {}

    void Reserve(size_t bytes)
    {
        fOut.resize(fUsed + bytes + 8);
        fAt = fOut.data() + fUsed;
    }
    void Put(uint32_t value, int count)
    {
        fBuffer |= uint64_t(value) << fCount;
        fCount += count;
        if (fCount >= 32) {
            const uint32_t word = static_cast<uint32_t>(fBuffer);
            std::memcpy(fAt, &word, 4);
            fAt += 4;
            fBuffer >>= 32;
            fCount -= 32;
        }
    }
    // Up to 48 bits, the whole bytes then written at once: fewer than 8 bits stay behind, so
    // the next call has room for its 48 in the 64-bit buffer.
    void PutLong(uint64_t value, int count)
    {
        if (fCount >= 8)
            PutWholeBytes();
        fBuffer |= value << fCount;
        fCount += count;
        PutWholeBytes();
    }
    // Pads to a byte boundary; the output then ends with the last whole byte.
    void Align()
    {
        while (fCount > 0) {
            *fAt++ = static_cast<unsigned char>(fBuffer);
            fBuffer >>= 8;
            fCount -= 8;
        }
        fBuffer = 0;
        fCount = 0;
        Done();
    }
    void PutByte(unsigned char b) { *fAt++ = b; }
    void PutBytes(const unsigned char* p, size_t n)
    {
        if (n > 0)
            std::memcpy(fAt, p, n);
        fAt += n;
    }
    // What was written so far counts as used (the room past it is reserved again).
    void Done()
    {
        fUsed = static_cast<size_t>(fAt - fOut.data());
        fOut.resize(fUsed);
    }
    void Mark() { fUsed = static_cast<size_t>(fAt - fOut.data()); }

private:
    // Writes 8 bytes, of which the whole ones count.
    void PutWholeBytes()
    {
        std::memcpy(fAt, &fBuffer, 8);
        const int bytes = fCount >> 3;
        fAt += bytes;
        fBuffer = bytes == 8 ? 0 : fBuffer >> (bytes * 8);
        fCount &= 7;
    }

    std::vector<unsigned char>& fOut;
    size_t fUsed;
    unsigned char* fAt = nullptr;
    uint64_t fBuffer = 0;
    int fCount = 0;
};

TContentDeflater::TContentDeflater() : fTable(size_t(Ways) << HashBits, 0)
{
    fTokens.reserve(BlockTokens);
}

void TContentDeflater::WriteTokens(TBits& bits, const uint8_t* literalLengths,
                                   const uint16_t* literalCodes, const uint8_t* distanceLengths,
                                   const uint16_t* distanceCodes)
{
    // Code and extra bits of both halves of a token in one go: at most 48 bits. A literal's
    // distance half is the empty code of NoDistance.
    uint8_t lengthBits[286];
    uint8_t distanceBits[NoDistance + 1];
    uint16_t distanceCodesAndNone[NoDistance + 1];
    for (int i = 0; i < 286; ++i)
        lengthBits[i] =
            static_cast<uint8_t>(literalLengths[i] + (i > 256 ? LengthExtra[i - 257] : 0));
    for (int i = 0; i < NoDistance; ++i) {
        distanceBits[i] = static_cast<uint8_t>(distanceLengths[i] + DistanceExtra[i]);
        distanceCodesAndNone[i] = distanceCodes[i];
    }
    distanceBits[NoDistance] = 0;
    distanceCodesAndNone[NoDistance] = 0;
    uint8_t distanceCodeBits[NoDistance + 1];
    std::memcpy(distanceCodeBits, distanceLengths, NoDistance);
    distanceCodeBits[NoDistance] = 0;
    for (const TToken& t : fTokens) {
        const unsigned s = t.Symbol;
        const unsigned d = t.DistanceSymbol;
        const uint64_t length = literalCodes[s] | (uint64_t(t.LengthExtra) << literalLengths[s]);
        const uint64_t distance =
            distanceCodesAndNone[d] | (uint64_t(t.DistanceExtra) << distanceCodeBits[d]);
        bits.PutLong(length | (distance << lengthBits[s]), lengthBits[s] + distanceBits[d]);
    }
    bits.Put(literalCodes[256], literalLengths[256]);
    bits.Mark();
    fTokens.clear();
}

void TContentDeflater::WriteStored(TBits& bits, bool final, const unsigned char* content,
                                   size_t size)
{
    fTokens.clear();
    do {
        const size_t n = std::min<size_t>(size, StoredMax);
        size -= n;
        bits.Reserve(16);
        bits.Put(final && size == 0 ? 1 : 0, 1);
        bits.Put(0, 2); // stored
        bits.Align();
        bits.Reserve(n + 16);
        bits.PutByte(static_cast<unsigned char>(n));
        bits.PutByte(static_cast<unsigned char>(n >> 8));
        bits.PutByte(static_cast<unsigned char>(~n));
        bits.PutByte(static_cast<unsigned char>(~n >> 8));
        bits.PutBytes(content, n);
        bits.Mark();
        content += n;
    } while (size > 0);
}

void TContentDeflater::WriteBlock(TBits& bits, bool final, const unsigned char* content,
                                  size_t size)
{
    uint32_t literalCounts[286] = {};
    uint32_t distanceCounts[NoDistance + 1] = {};
    for (const TToken& t : fTokens) {
        ++literalCounts[t.Symbol];
        ++distanceCounts[t.DistanceSymbol];
    }
    literalCounts[256] = 1;
    uint64_t extraSum = 0;
    for (int s = 0; s < 29; ++s)
        extraSum += uint64_t(literalCounts[257 + s]) * LengthExtra[s];
    for (int s = 0; s < 30; ++s)
        extraSum += uint64_t(distanceCounts[s]) * DistanceExtra[s];
    // Content that does not compress (noise, or a few bytes of high values under the fixed
    // codes' nine bits) goes as it is: a block never costs more than its bytes and their
    // headers, as deflate promises.
    const uint64_t storedBits =
        uint64_t(8) * size + uint64_t(StoredHeaderBits) * (size / StoredMax + 1);
    auto bitsOf = [&](const uint8_t* literalLengths, const uint8_t* distanceLengths) {
        uint64_t total = extraSum;
        for (int i = 0; i < 286; ++i)
            total += uint64_t(literalCounts[i]) * literalLengths[i];
        for (int i = 0; i < 30; ++i)
            total += uint64_t(distanceCounts[i]) * distanceLengths[i];
        return total;
    };

    // At most 48 bits a token, and the header.
    bits.Reserve(fTokens.size() * 6 + 1024);
    if (fTokens.size() < FixedCodeTokens) {
        const TFixedCodes& fixed = FixedCodes();
        if (storedBits < 3 + bitsOf(fixed.LiteralLengths, fixed.DistanceLengths)) {
            WriteStored(bits, final, content, size);
            return;
        }
        bits.Put(final ? 1 : 0, 1);
        bits.Put(1, 2); // fixed Huffman codes
        WriteTokens(bits, fixed.LiteralLengths, fixed.LiteralCodes, fixed.DistanceLengths,
                    fixed.DistanceCodes);
        return;
    }
    uint8_t literalLengths[286];
    uint8_t distanceLengths[30];
    BuildLengths(literalCounts, 286, 15, literalLengths);
    BuildLengths(distanceCounts, 30, 15, distanceLengths);
    int literalsSent = 286;
    while (literalsSent > 257 && literalLengths[literalsSent - 1] == 0)
        --literalsSent;
    int distancesSent = 30;
    while (distancesSent > 1 && distanceLengths[distancesSent - 1] == 0)
        --distancesSent;

    // Both codes' lengths in one run, run-length coded by symbols 16 (repeat the last 3-6
    // times), 17 (3-10 zeros) and 18 (11-138 zeros).
    uint8_t all[286 + 30];
    int count = 0;
    for (int i = 0; i < literalsSent; ++i)
        all[count++] = literalLengths[i];
    for (int i = 0; i < distancesSent; ++i)
        all[count++] = distanceLengths[i];
    struct TRun
    {
        uint8_t Symbol;
        uint8_t Extra;
        uint8_t ExtraBits;
    };
    TRun runs[286 + 30];
    int runCount = 0;
    uint32_t runCounts[19] = {};
    auto add = [&](uint8_t symbol, uint8_t extra, uint8_t extraBits) {
        runs[runCount++] = {symbol, extra, extraBits};
        ++runCounts[symbol];
    };
    for (int i = 0; i < count;) {
        const uint8_t value = all[i];
        int run = 1;
        while (i + run < count && all[i + run] == value)
            ++run;
        i += run;
        if (value == 0) {
            while (run >= 11) {
                const int n = std::min(run, 138);
                add(18, static_cast<uint8_t>(n - 11), 7);
                run -= n;
            }
            if (run >= 3) {
                add(17, static_cast<uint8_t>(run - 3), 3);
                run = 0;
            }
            for (; run > 0; --run)
                add(0, 0, 0);
        } else {
            add(value, 0, 0);
            --run;
            while (run >= 3) {
                const int n = std::min(run, 6);
                add(16, static_cast<uint8_t>(n - 3), 2);
                run -= n;
            }
            for (; run > 0; --run)
                add(value, 0, 0);
        }
    }
    uint8_t runLengths[19];
    uint16_t runCodes[19];
    BuildLengths(runCounts, 19, 7, runLengths);
    BuildCodes(runLengths, 19, runCodes);
    int runLengthsSent = 19;
    while (runLengthsSent > 4 && runLengths[CodeLengthOrder[runLengthsSent - 1]] == 0)
        --runLengthsSent;
    uint64_t headerBits = 3 + 5 + 5 + 4 + 3 * uint64_t(runLengthsSent);
    for (int i = 0; i < runCount; ++i)
        headerBits += runLengths[runs[i].Symbol] + runs[i].ExtraBits;
    if (storedBits < headerBits + bitsOf(literalLengths, distanceLengths)) {
        WriteStored(bits, final, content, size);
        return;
    }

    bits.Put(final ? 1 : 0, 1);
    bits.Put(2, 2); // dynamic Huffman codes
    bits.Put(static_cast<uint32_t>(literalsSent - 257), 5);
    bits.Put(static_cast<uint32_t>(distancesSent - 1), 5);
    bits.Put(static_cast<uint32_t>(runLengthsSent - 4), 4);
    for (int i = 0; i < runLengthsSent; ++i)
        bits.Put(runLengths[CodeLengthOrder[i]], 3);
    for (int i = 0; i < runCount; ++i) {
        bits.Put(runCodes[runs[i].Symbol], runLengths[runs[i].Symbol]);
        if (runs[i].ExtraBits > 0)
            bits.Put(runs[i].Extra, runs[i].ExtraBits);
    }

    uint16_t literalCodes[286];
    uint16_t distanceCodes[30];
    BuildCodes(literalLengths, 286, literalCodes);
    BuildCodes(distanceLengths, 30, distanceCodes);
    WriteTokens(bits, literalLengths, literalCodes, distanceLengths, distanceCodes);
}

void TContentDeflater::Compress(const unsigned char* dictionary, size_t dictionarySize,
                                const unsigned char* content, size_t size, bool last,
                                std::vector<unsigned char>& out)
{
    if (!dictionary)
        dictionarySize = 0;
    // Only the window right before the content can be referred to: a longer dictionary's
    // start lies farther back than any distance.
    if (dictionarySize > Window) {
        dictionary += dictionarySize - Window;
        dictionarySize = Window;
    }
    // Places are numbered on from one call to the next, with a window's gap between calls, so
    // that every place the table still holds from an earlier call is too far back to be taken
    // and the table is never cleared: a small save costs only its own bytes.
    const uint64_t span = uint64_t(dictionarySize) + size + 2 * Window;
    if (span > UINT32_MAX || fBase > UINT32_MAX - span) {
        std::fill(fTable.begin(), fTable.end(), 0);
        fBase = Window + 1;
    }
    // fBase is the place of the dictionary's first byte, the content follows it.
    const uint32_t base = fBase;
    const uint32_t start = base + static_cast<uint32_t>(dictionarySize);
    fBase = start + static_cast<uint32_t>(size) + Window + 1;

    auto insert = [this](uint32_t hash, uint32_t place) {
        uint32_t* slot = &fTable[size_t(hash) * Ways];
        for (int w = Ways - 1; w > 0; --w)
            slot[w] = slot[w - 1];
        slot[0] = place;
    };
    if (dictionarySize >= HashBytes)
        for (size_t i = 0; i + HashBytes <= dictionarySize; i += 2)
            insert(Hash(dictionary + i), base + static_cast<uint32_t>(i));

    const TSymbolTables& symbols = Symbols();
    TBits bits(out);
    const size_t hashEnd = size >= HashBytes ? size - HashBytes + 1 : 0;
    size_t at = 0;
    size_t blockStart = 0; // where the content of the tokens gathered so far starts
    while (at < hashEnd) {
        const uint32_t here = start + static_cast<uint32_t>(at);
        const uint32_t hash = Hash(content + at);
        const uint32_t* slot = &fTable[size_t(hash) * Ways];
        const uint32_t most = static_cast<uint32_t>(std::min<size_t>(MaxMatch, size - at));
        uint32_t best = 0;
        uint32_t bestDistance = 0;
        for (int w = 0; w < Ways; ++w) {
            const uint32_t place = slot[w];
            const uint32_t distance = here - place;
            if (distance > Window || distance == 0)
                break;
            const uint32_t offset = place - base;
            const bool inDictionary = offset < dictionarySize;
            const unsigned char* earlier =
                inDictionary ? dictionary + offset : content + (offset - dictionarySize);
            const uint32_t limit =
                inDictionary
                    ? std::min<uint32_t>(most, static_cast<uint32_t>(dictionarySize) - offset)
                    : most;
            // A later place is worth following only if it agrees on the bytes up to one
            // past the best match so far: most do not, and this tells at once.
            if (best >= 8 &&
                (limit <= best || Load64(content + at + best - 7) != Load64(earlier + best - 7)))
                continue;
            const uint32_t length = MatchLength(content + at, earlier, limit);
            if (length > best) {
                best = length;
                bestDistance = distance;
                if (length == most)
                    break;
            }
        }
        insert(hash, here);
        // Whole units only, so that the next search starts on an even byte again.
        best &= ~1u;
        if (best >= MinMatch) {
            const int l = symbols.Length[best];
            const int d = symbols.DistanceSymbol(bestDistance);
            fTokens.push_back({static_cast<uint16_t>(257 + l),
                               static_cast<uint8_t>(best - LengthBase[l]), static_cast<uint8_t>(d),
                               static_cast<uint16_t>(bestDistance - DistanceBase[d])});
            const size_t end = std::min(at + best, hashEnd);
            // Its first and last bytes, where the next repeats tend to start, densely; the
            // middle sparsely.
            size_t p = at + InsertStep;
            const size_t denseAgain = end > at + MatchEdgeBytes * 2 ? end - MatchEdgeBytes : end;
            for (; p < end && p < at + MatchEdgeBytes; p += InsertStep)
                insert(Hash(content + p), start + static_cast<uint32_t>(p));
            for (; p < denseAgain; p += MatchMiddleStep)
                insert(Hash(content + p), start + static_cast<uint32_t>(p));
            for (; p < end; p += InsertStep)
                insert(Hash(content + p), start + static_cast<uint32_t>(p));
            at += best;
        } else {
            fTokens.push_back({content[at], 0, NoDistance, 0});
            if (at + 1 < size)
                fTokens.push_back({content[at + 1], 0, NoDistance, 0});
            at += 2;
        }
        if (fTokens.size() >= BlockTokens - 2) {
            WriteBlock(bits, false, content + blockStart, at - blockStart);
            blockStart = at;
        }
    }
    for (; at < size; ++at)
        fTokens.push_back({content[at], 0, NoDistance, 0});
    WriteBlock(bits, last, content + blockStart, size - blockStart);
    if (!last) {
        // A sync flush: an empty stored block ends the data on a byte boundary.
        bits.Reserve(16);
        bits.Put(0, 3);
        bits.Align();
        bits.Reserve(16);
        static constexpr unsigned char Empty[4] = {0x00, 0x00, 0xFF, 0xFF};
        for (const unsigned char b : Empty)
            bits.PutByte(b);
        bits.Done();
    } else {
        bits.Reserve(16);
        bits.Align();
    }
}
