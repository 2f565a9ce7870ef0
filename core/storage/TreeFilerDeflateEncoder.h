#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A deflate encoder made for the binary form's content: UTF-16 text in little-endian order, so
// that nearly every repeat starts on an even byte and runs for a whole number of units. It looks
// for matches only there, by a hash of four units with the four latest places of each, and
// codes every 32,768 tokens as one block with its own Huffman codes (a small save's few tokens
// with deflate's fixed ones; tokens that codes would not make smaller than their bytes, stored).
// On the content of 100,000 activities it costs a fifth of zlib's CPU at level 5 for a file
// 1 % larger; the output is plain deflate that any inflater reads.
class TContentDeflater
{
public:
    TContentDeflater();
    TContentDeflater(const TContentDeflater&) = delete;
    TContentDeflater& operator=(const TContentDeflater&) = delete;

    // Appends to out the raw deflate data of size bytes of content, which may refer back into
    // the dictionary (the content before it; only its last 32 KB counts). The last piece ends with
    // the final block; any other with an empty stored block (a sync flush), so the next piece's
    // data follows on a byte boundary and the pieces laid end to end are one stream.
    void Compress(const unsigned char* dictionary, size_t dictionarySize,
                  const unsigned char* content, size_t size, bool last,
                  std::vector<unsigned char>& out);

private:
    // A literal or a match as its symbols and extra bits, worked out as it is found: counting
    // and writing a block then need no branch on the kind of token.
    struct TToken
    {
        uint16_t Symbol;        // the literal byte, or 257 and up for a match's length
        uint8_t LengthExtra;    // the length's extra bits
        uint8_t DistanceSymbol; // NoDistance for a literal
        uint16_t DistanceExtra; // the distance's extra bits
    };
    static constexpr uint8_t NoDistance = 30;

    class TBits;

    // The tokens gathered as one block, coded as the size bytes of content they stand for
    // would be smallest: fixed or own codes, or stored.
    void WriteBlock(TBits& bits, bool final, const unsigned char* content, size_t size);
    void WriteStored(TBits& bits, bool final, const unsigned char* content, size_t size);
    void WriteTokens(TBits& bits, const uint8_t* literalLengths, const uint16_t* literalCodes,
                     const uint8_t* distanceLengths, const uint16_t* distanceCodes);

    std::vector<uint32_t> fTable; // per hash, the latest places (0 and stale ones: too far)
    std::vector<TToken> fTokens;
    uint32_t fBase = 32769; // the place of the next call's first byte
};
