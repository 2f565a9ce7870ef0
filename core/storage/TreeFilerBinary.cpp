// The binary form of the tree document: one zlib stream holding the root's node record, each
// record being marker, name, attribute text, slot texts and child records, every string an
// int32 count of UTF-16 units followed by the units in little-endian order.

#include "core/storage/TreeFilerInternal.h"

#include "core/storage/TreeFilerDeflate.h"
#include "platform/AtomicFile.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <limits>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

libdeflate_decompressor* TreeFilerThreadDecompressor()
{
    struct TFree
    {
        void operator()(libdeflate_decompressor* d) const noexcept
        {
            libdeflate_free_decompressor(d);
        }
    };
    thread_local const std::unique_ptr<libdeflate_decompressor, TFree> decompressor(
        libdeflate_alloc_decompressor());
    return decompressor.get();
}

namespace {

constexpr size_t ChunkSize = 256 * 1024;
// A file of up to this many compressed bytes is inflated in one call by libdeflate, into a
// buffer of at most WholeBytes: a data file of about 20,000 activities. A larger one streams
// through ISA-L's inflate, so a load never holds its whole content beside the model it makes
// (the content is about two and a half times the model). That inflate keeps its own window, so
// it writes into a buffer that is refilled from its start, and inflates about as fast as
// libdeflate's one call: twice as fast as zlib's.
constexpr size_t WholeInputBytes = size_t(1) << 20;
constexpr size_t WholeBytes = size_t(32) << 20;
// What a streaming load reads from a device at a time.
constexpr size_t DeviceChunk = 64 * 1024;
// Strings up to this size are read in one piece from the buffer; longer ones in pieces.
constexpr size_t DirectStringBytes = ChunkSize / 2;
// Children reserved ahead of their records; a larger count is believed only as records come.
constexpr uint32_t MaxChildReserve = 1u << 16;
constexpr unsigned char MarkerBytes[8] = {0x02, 0x00, 0x00, 0x00, 0x3C, 0x00, 0x3E, 0x00};

const QString NoHeaderMessage = QStringLiteral("Error no header");

bool SameUnits(const QString& a, const char16_t* b, qsizetype length)
{
    if (a.size() != length)
        return false;
    const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
    for (qsizetype i = 0; i < length; ++i)
        if (pa[i] != b[i])
            return false;
    return true;
}

void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

uint32_t GetLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// The most one Room hands out: a record up to this size is written in one go, a longer one
// field by field, its long texts in pieces.
constexpr size_t MaxRoom = 64 * 1024;
// A record's fixed part: marker, and the name's length, the attributes' length, the slot count
// and the child count.
constexpr size_t RecordFixedBytes = sizeof(MarkerBytes) + 16;

const QString TooLongValueMessage = QStringLiteral("A value is too long for the binary form");

void CopyUnits(unsigned char* d, const char16_t* s, size_t n) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        // Most names and values are a few units: copied in a few moves (overlapping where
        // the length is no multiple) instead of a call.
        const auto* from = reinterpret_cast<const unsigned char*>(s);
        const size_t bytes = 2 * n;
        if (bytes >= 16) {
            size_t i = 0;
            for (; i + 16 <= bytes; i += 16)
                std::memcpy(d + i, from + i, 16);
            if (i < bytes)
                std::memcpy(d + bytes - 16, from + bytes - 16, 16);
        } else if (bytes >= 8) {
            std::memcpy(d, from, 8);
            std::memcpy(d + bytes - 8, from + bytes - 8, 8);
        } else if (bytes >= 4) {
            std::memcpy(d, from, 4);
            std::memcpy(d + bytes - 4, from + bytes - 4, 4);
        } else if (bytes == 2) {
            std::memcpy(d, from, 2);
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            d[2 * i] = static_cast<unsigned char>(s[i]);
            d[2 * i + 1] = static_cast<unsigned char>(s[i] >> 8);
        }
    }
}

// Latin-1 bytes as UTF-16LE units.
void WidenLatin1(unsigned char* d, const unsigned char* s, size_t n) noexcept
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n >= 16) {
        size_t i = 0;
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16),
                             _mm_unpackhi_epi8(v, zero));
        }
        if (i < n) {
            i = n - 16;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16),
                             _mm_unpackhi_epi8(v, zero));
        }
        return;
    }
    if (n >= 8) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + n - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(a, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * n - 16), _mm_unpacklo_epi8(b, zero));
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i) {
        d[2 * i] = s[i];
        d[2 * i + 1] = 0;
    }
}

// Whether some byte is the stored line break.
bool HasLatin1Break(const unsigned char* s, size_t n) noexcept
{
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i mark = _mm_set1_epi8(static_cast<char>(TreeFilerStoredLineBreak));
        __m128i any = _mm_setzero_si128();
        size_t i = 0;
        for (; i + 16 <= n; i += 16)
            any = _mm_or_si128(
                any,
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), mark));
        any = _mm_or_si128(
            any,
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16)), mark));
        return _mm_movemask_epi8(any) != 0;
    }
#endif
    return std::memchr(s, TreeFilerStoredLineBreak, n) != nullptr;
}

size_t CountLatin1Breaks(const unsigned char* s, size_t n) noexcept
{
    if (!HasLatin1Break(s, n))
        return 0;
    return static_cast<size_t>(std::count(s, s + n, TreeFilerStoredLineBreak));
}

// A slot's text as it goes out: as read, every stored line break as CR LF.
struct TSlotOut
{
    const void* Units = nullptr;
    size_t Length = 0;
    size_t Breaks = 0;
    bool Wide = false;

    size_t Units16() const { return Length + Breaks; }
    // The length and the units, at d; the end.
    unsigned char* Put(unsigned char* d) const
    {
        PutLE32(d, static_cast<uint32_t>(Units16()));
        return PutUnits(d + 4, 0, Length);
    }
    // Units From..To of the text, at d; the end.
    unsigned char* PutUnits(unsigned char* d, size_t from, size_t to) const
    {
        if (Wide) {
            const char16_t* s = static_cast<const char16_t*>(Units);
            if (Breaks == 0) {
                CopyUnits(d, s + from, to - from);
                return d + 2 * (to - from);
            }
            return PutWithBreaks(d, s, from, to);
        }
        const unsigned char* s = static_cast<const unsigned char*>(Units);
        if (Breaks == 0) {
            WidenLatin1(d, s + from, to - from);
            return d + 2 * (to - from);
        }
        return PutWithBreaks(d, s, from, to);
    }
    // Units From..To of a text with line breaks, each stored break as CR LF; the end.
    template <class TUnit>
    static unsigned char* PutWithBreaks(unsigned char* d, const TUnit* s, size_t from, size_t to)
    {
        for (size_t i = from; i < to; ++i) {
            if (s[i] == TreeFilerStoredLineBreak) {
                d[0] = '\r';
                d[1] = 0;
                d[2] = '\n';
                d[3] = 0;
                d += 4;
            } else {
                d[0] = static_cast<unsigned char>(s[i]);
                d[1] = static_cast<unsigned char>(s[i] >> 8);
                d += 2;
            }
        }
        return d;
    }
    // How many units Units From..To take going out.
    size_t OutUnits(size_t from, size_t to) const
    {
        if (Breaks == 0)
            return to - from;
        if (Wide) {
            const char16_t* s = static_cast<const char16_t*>(Units);
            return to - from +
                   static_cast<size_t>(std::count(s + from, s + to, TreeFilerStoredLineBreak));
        }
        return to - from +
               CountLatin1Breaks(static_cast<const unsigned char*>(Units) + from, to - from);
    }
};

TSlotOut SlotOut(const char* latin1, size_t length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(latin1);
    return {s, length, CountLatin1Breaks(s, length), false};
}

// Marker, name, no attributes and the slot count at p; the end.
unsigned char* PutRecordStart(unsigned char* p, QStringView name, uint32_t slots)
{
    std::memcpy(p, MarkerBytes, sizeof(MarkerBytes));
    const size_t n = static_cast<size_t>(name.size());
    PutLE32(p + 8, static_cast<uint32_t>(n));
    CopyUnits(p + 12, name.utf16(), n);
    p += 12 + 2 * n;
    PutLE32(p, 0);
    PutLE32(p + 4, slots);
    return p + 8;
}

void CheckRecordName(QStringView name)
{
    if (!TreeFilerUnitsPlain(name.utf16(), static_cast<size_t>(name.size())) &&
        !IsTreeFilerStoredForm(name))
        throw ETreeFilerNodeError(TreeFilerInvalidNameMessage());
}

} // namespace

class TTreeFilerBinaryWriter
{
public:
    explicit TTreeFilerBinaryWriter(const TTreeFilerBinaryFault* fault = nullptr)
        : fFaultPiece(fault ? static_cast<int64_t>(fault->Piece) : -1)
    {
    }
    TTreeFilerBinaryWriter(const TTreeFilerBinaryWriter&) = delete;
    TTreeFilerBinaryWriter& operator=(const TTreeFilerBinaryWriter&) = delete;

    // With a source, its children follow each node's own, each written from the holder it
    // was made in, or straight as records where the source writes them, before the next one
    // is asked for: the tree never holds them all.
    bool Write(const TTreeFilerNode& root, QByteArray& out, TTreeFilerChildSource* late = nullptr)
    {
        out.clear();
        fOut = &out;
        struct TOpen
        {
            const TTreeFilerNode* Node;
            uint32_t Next;
            // Children from the source, after the node's own.
            uint32_t Late;
            // Inside a child from the source: the source is not asked.
            bool InLate;
        };
        const bool records = late && late->WritesRecords();
        TTreeFilerNode holder;
        std::vector<TOpen> stack;
        const uint32_t rootLate = LateCount(late, root);
        if (!WriteRecordHead(root, rootLate))
            return false;
        stack.push_back({&root, 0, rootLate, false});
        while (!stack.empty()) {
            TOpen& top = stack.back();
            const uint32_t own = top.Node->ChildCount();
            if (top.Next == own + top.Late) {
                stack.pop_back();
                continue;
            }
            const TTreeFilerNode* child = nullptr;
            bool inLate = top.InLate;
            if (top.Next < own) {
                child = top.Node->ChildItems()[top.Next++];
            } else if (records) {
                TTreeFilerRecordWriter writer(*this);
                late->WriteLateChild(*top.Node, static_cast<int>(top.Next++ - own), writer);
                if (writer.fOwed != 0)
                    return Fail(writer.fStarted
                                    ? QStringLiteral("A late child has fewer records than it said")
                                    : QStringLiteral("A late child is missing"));
                continue;
            } else {
                if (!late->KeepsChildren())
                    holder.RemoveChilds();
                late->LateChild(*top.Node, static_cast<int>(top.Next++ - own), holder);
                if (holder.ChildCount() != 1)
                    return Fail(QStringLiteral("A late child is missing"));
                child = holder.ChildItems()[0];
                inLate = true;
            }
            const uint32_t childLate = inLate ? 0 : LateCount(late, *child);
            if (!WriteRecordHead(*child, childLate))
                return false;
            stack.push_back({child, 0, childLate, inLate});
        }
        return Compress(out);
    }
    const QString& Error() const { return fError; }

private:
    friend class TTreeFilerRecordWriter;

    bool Fail(const QString& message)
    {
        fError = message;
        return false;
    }

    static uint32_t LateCount(TTreeFilerChildSource* late, const TTreeFilerNode& node)
    {
        return late ? static_cast<uint32_t>(std::max(late->LateChildCount(node), 0)) : 0;
    }

    // N (at most MaxRoom) bytes at the end of the content, to be filled at once. A small
    // tree's content is built whole and compressed in one go. Beyond one piece the content
    // goes, piece by piece as it is written, to compressors on worker threads: the save then
    // costs little more than writing the content, and holds only a few pieces however big the
    // tree. Every piece but the last is exactly a piece's size, however the writes fall, so
    // the compressed bytes depend on the content alone.
    [[gnu::always_inline]] unsigned char* Room(size_t n)
    {
        if (fCapacity - fUsed < n)
            return RoomSlow(n);
        unsigned char* p = fBuffer.get() + fUsed;
        fUsed += n;
        return p;
    }

    [[gnu::noinline]] unsigned char* RoomSlow(size_t n)
    {
        Q_ASSERT(n <= MaxRoom);
        PlaceSpill();
        if (fCapacity - fUsed >= n)
            return Room(n);
        if (!fPieces && fUsed + n <= TPieceDeflater::PieceBytes) {
            Resize(std::min(std::max(fUsed + n, std::max(fCapacity * 2, MaxRoom)),
                            TPieceDeflater::PieceBytes));
            return Room(n);
        }
        if (!fPieces && fCapacity < TPieceDeflater::PieceBytes)
            Resize(TPieceDeflater::PieceBytes);
        // Runs past the piece: written aside, and split between this piece and the next before
        // anything else is written (no room is left until then).
        if (fSpill.size() < n)
            fSpill.resize(n);
        fSpillSize = n;
        fCapacity = fUsed;
        return fSpill.data();
    }

    // The bytes written aside: the piece filled with their first part and handed over, the
    // rest starting the next piece.
    void PlaceSpill()
    {
        if (fSpillSize == 0)
            return;
        fCapacity = TPieceDeflater::PieceBytes;
        const size_t first = fCapacity - fUsed;
        std::memcpy(fBuffer.get() + fUsed, fSpill.data(), first);
        fUsed = fCapacity;
        if (!fPieces)
            fPieces = std::make_unique<TPieceDeflater>(*fOut, fFaultPiece);
        TPieceDeflater::TBuffer full(fBuffer.release());
        fPieces->Add(std::move(full), fUsed);
        fBuffer.reset(fPieces->NewBuffer().release());
        fUsed = fSpillSize - first;
        std::memcpy(fBuffer.get(), fSpill.data() + first, fUsed);
        fSpillSize = 0;
    }

    void Resize(size_t capacity)
    {
        auto* grown = static_cast<unsigned char*>(std::realloc(fBuffer.get(), capacity));
        if (!grown)
            throw std::bad_alloc();
        (void)fBuffer.release();
        fBuffer.reset(grown);
        fCapacity = capacity;
    }

    void PutInt32(uint32_t v) { PutLE32(Room(4), v); }

    void PutUnits(const char16_t* units, size_t count)
    {
        while (count > 0) {
            const size_t n = std::min(count, MaxRoom / 2);
            CopyUnits(Room(n * 2), units, n);
            units += n;
            count -= n;
        }
    }

    void PutString(QStringView s)
    {
        PutInt32(static_cast<uint32_t>(s.size()));
        PutUnits(s.utf16(), static_cast<size_t>(s.size()));
    }

    // A slot's text of any length, in pieces of at most MaxRoom.
    void PutSlot(const TSlotOut& text)
    {
        PutInt32(static_cast<uint32_t>(text.Units16()));
        constexpr size_t step = MaxRoom / 4;
        for (size_t from = 0; from < text.Length; from += step) {
            const size_t to = std::min(text.Length, from + step);
            text.PutUnits(Room(2 * text.OutUnits(from, to)), from, to);
        }
    }

    static TSlotOut SlotOf(const TTreeFilerNode::TText& text)
    {
        const size_t n = static_cast<size_t>(text.Size());
        if (text.IsWide()) {
            const char16_t* p = text.Utf16();
            return {p, n, static_cast<size_t>(std::count(p, p + n, TreeFilerStoredLineBreak)),
                    true};
        }
        return SlotOut(text.Latin1(), n);
    }

    // A record of no attributes and at most one slot, written in one go when it is small
    // enough; false when it is not.
    bool PutSmallRecord(QStringView name, const TSlotOut* slot, uint32_t slots, uint32_t children)
    {
        size_t bytes = RecordFixedBytes + 2 * static_cast<size_t>(name.size());
        if (slots > 0)
            bytes += 4 + (slot ? 2 * slot->Units16() : 0);
        if (bytes > MaxRoom)
            return false;
        unsigned char* p = PutRecordStart(Room(bytes), name, slots);
        if (slots > 0) {
            if (slot) {
                p = slot->Put(p);
            } else {
                PutLE32(p, 0);
                p += 4;
            }
        }
        PutLE32(p, children);
        return true;
    }

    // The record of a source's child: written whole however long.
    void PutRecord(QStringView name, const TSlotOut* slot, uint32_t children)
    {
        const uint32_t slots = slot ? 1 : 0;
        if (slot && slot->Units16() > INT32_MAX)
            throw ETreeFilerNodeError(TooLongValueMessage);
        if (PutSmallRecord(name, slot, slots, children))
            return;
        PutRecordStartSlow(name);
        PutInt32(0); // no attributes
        PutInt32(slots);
        if (slot)
            PutSlot(*slot);
        PutInt32(children);
    }

    void PutRecordStartSlow(QStringView name)
    {
        std::memcpy(Room(sizeof(MarkerBytes)), MarkerBytes, sizeof(MarkerBytes));
        PutString(name);
    }

    bool WriteRecordHead(const TTreeFilerNode& node, uint32_t lateChildren)
    {
        const QString& name = TTreeFilerNode::NameText(node.fName);
        const int count = node.ValueCount();
        if (count <= 1 && (!node.fExtra || node.fExtra->attributes.isEmpty())) {
            TSlotOut slot;
            const bool set = count == 1 && node.SlotSet(0);
            if (set) {
                slot = SlotOf(node.fValue);
                if (slot.Units16() > INT32_MAX)
                    return Fail(TooLongValueMessage);
            }
            if (uint64_t(node.ChildCount()) + lateChildren > UINT32_MAX)
                return Fail(QStringLiteral("A node has too many children for the binary form"));
            if (PutSmallRecord(name, set ? &slot : nullptr, static_cast<uint32_t>(count),
                               node.ChildCount() + lateChildren))
                return true;
        }
        return WriteRecordHeadSlow(node, lateChildren);
    }

    bool WriteRecordHeadSlow(const TTreeFilerNode& node, uint32_t lateChildren)
    {
        PutRecordStartSlow(node.Name());

        const QStringList& attributes = node.Attributes();
        int64_t attributeLength = 0;
        for (const QString& line : attributes)
            attributeLength += line.size() + 2;
        if (attributeLength > INT32_MAX)
            return Fail(QStringLiteral("The attributes are too long for the binary form"));
        PutInt32(static_cast<uint32_t>(attributeLength));
        static const char16_t crlf[2] = {u'\r', u'\n'};
        for (const QString& line : attributes) {
            PutUnits(reinterpret_cast<const char16_t*>(line.utf16()),
                     static_cast<size_t>(line.size()));
            PutUnits(crlf, 2);
        }

        // The form has no set flags: an unset slot (an XML file can hold one) goes out as an
        // empty text, which every reader of a value takes as none, rather than failing every
        // save of a tree that holds one.
        const int count = node.ValueCount();
        PutInt32(static_cast<uint32_t>(count));
        for (int i = 0; i < count; ++i) {
            if (!node.SlotSet(i)) {
                PutInt32(0);
                continue;
            }
            const TSlotOut slot = SlotOf(*node.SlotText(i));
            if (slot.Units16() > INT32_MAX)
                return Fail(TooLongValueMessage);
            PutSlot(slot);
        }
        if (uint64_t(node.ChildCount()) + lateChildren > UINT32_MAX)
            return Fail(QStringLiteral("A node has too many children for the binary form"));
        PutInt32(node.ChildCount() + lateChildren);
        return true;
    }

    // Deflate with a 32 KB window, with the zlib header and the Adler-32 check: a
    // stream every reader of the form reads. A small tree's content is compressed here, by
    // this thread's own compressor, kept from one save to the next. Either way every piece has
    // been inflated back and found equal to its content before the save succeeds.
    bool Compress(QByteArray& out)
    {
        PlaceSpill();
        if (fPieces) {
            TPieceDeflater::TBuffer last(fBuffer.release());
            const bool done = fPieces->Finish(std::move(last), fUsed, fError);
            fPieces.reset();
            if (done)
                out.squeeze();
            return done;
        }
        TPieceDeflater::TPiece whole;
        whole.Content.reset(fBuffer.release());
        whole.Size = fUsed;
        whole.Last = true;
        whole.Fault = fFaultPiece == 0;
        if (!DeflatePiece(whole))
            return Fail(whole.Error.isEmpty() ? QStringLiteral("Compression failed") : whole.Error);
        const uint32_t check = static_cast<uint32_t>(whole.Adler);
        const unsigned char trailer[4] = {
            static_cast<unsigned char>(check >> 24), static_cast<unsigned char>(check >> 16),
            static_cast<unsigned char>(check >> 8), static_cast<unsigned char>(check)};
        out.reserve(static_cast<qsizetype>(whole.Output.size() + 6));
        out.append(reinterpret_cast<const char*>(TreeFilerZlibHeader), 2);
        out.append(reinterpret_cast<const char*>(whole.Output.data()),
                   static_cast<qsizetype>(whole.Output.size()));
        out.append(reinterpret_cast<const char*>(trailer), 4);
        return true;
    }

    std::unique_ptr<unsigned char, TPieceDeflater::TFree> fBuffer;
    size_t fCapacity = 0;
    size_t fUsed = 0;
    // Bytes that run past the piece, until placed.
    std::vector<unsigned char> fSpill;
    size_t fSpillSize = 0;
    std::unique_ptr<TPieceDeflater> fPieces;
    QByteArray* fOut = nullptr;
    QString fError;
    int64_t fFaultPiece = -1;
};

// --- TTreeFilerRecordWriter ---

void TTreeFilerRecordWriter::Take(int64_t children)
{
    if (fOwed <= 0 || children < 0)
        throw ETreeFilerNodeError(QStringLiteral("A late child has more records than it said"));
    fOwed += children - 1;
    fStarted = true;
}

void TTreeFilerRecordWriter::Node(QStringView name, int childCount)
{
    Take(childCount);
    CheckRecordName(name);
    fWriter.PutRecord(name, nullptr, static_cast<uint32_t>(childCount));
}

void TTreeFilerRecordWriter::Node(QStringView name, int index, int childCount)
{
    // "%s[%d]", made here without a string for the usual short name.
    char16_t text[64];
    if (name.size() > qsizetype(std::size(text)) - 16) {
        Node(QString(name.toString() + u'[' + QString::number(index) + u']'), childCount);
        return;
    }
    const size_t n = static_cast<size_t>(name.size());
    std::copy(name.utf16(), name.utf16() + n, text);
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), index);
    size_t at = n;
    text[at++] = u'[';
    for (const char* d = digits; d < result.ptr; ++d)
        text[at++] = static_cast<char16_t>(*d);
    text[at++] = u']';
    Node(QStringView(text, static_cast<qsizetype>(at)), childCount);
}

void TTreeFilerRecordWriter::String(QStringView name, QStringView value)
{
    Take(0);
    CheckRecordName(name);
    const char16_t* units = value.utf16();
    const size_t n = static_cast<size_t>(value.size());
    if (TreeFilerUnitsPlain(units, n)) {
        const TSlotOut slot{units, n, 0, true};
        fWriter.PutRecord(name, &slot, 0);
        return;
    }
    // As SetAsString keeps it: line breaks as the stored one, NULs gone.
    const QString stored =
        IsTreeFilerStoredForm(value) ? value.toString() : TreeFilerStoredForm(value);
    const char16_t* p = reinterpret_cast<const char16_t*>(stored.utf16());
    const size_t length = static_cast<size_t>(stored.size());
    const TSlotOut slot{
        p, length, static_cast<size_t>(std::count(p, p + length, TreeFilerStoredLineBreak)), true};
    fWriter.PutRecord(name, &slot, 0);
}

void TTreeFilerRecordWriter::Latin1Key(QStringView name, const char* text, size_t length)
{
    Take(0);
    CheckRecordName(name);
    const TSlotOut slot = SlotOut(text, length);
    fWriter.PutRecord(name, &slot, 0);
}

void TTreeFilerRecordWriter::String(QStringView name, QLatin1StringView value)
{
    for (const char c : value) {
        if (IsTreeFilerBreak(static_cast<unsigned char>(c))) {
            String(name, QStringView(QString(value)));
            return;
        }
    }
    Latin1Key(name, value.data(), static_cast<size_t>(value.size()));
}

void TTreeFilerRecordWriter::Integer(QStringView name, int32_t value)
{
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    Latin1Key(name, digits, static_cast<size_t>(result.ptr - digits));
}

void TTreeFilerRecordWriter::Double(QStringView name, double value)
{
    char text[64];
    const int length = FloatToStoredChars(value, text);
    Latin1Key(name, text, static_cast<size_t>(length));
}

void TTreeFilerRecordWriter::Bool(QStringView name, bool value)
{
    if (value)
        Latin1Key(name, "True", 4);
    else
        Latin1Key(name, "False", 5);
}

// ---------------------------------------------------------------------------------------------
// Reading

// A small file is inflated whole in one call and read from memory. A larger one is inflated as
// it is read, from memory or from a device, so memory follows the records actually present: no
// count or length in the data is trusted before the bytes it announces have arrived (one that
// would take the content past the cap fails at once), nesting is limited and the decompressed
// size is capped.
class TTreeFilerBinaryReader
{
public:
    TTreeFilerBinaryReader(const QByteArray& data, TTreeFilerItemSink* sink)
        : fSink(sink), fInput(reinterpret_cast<const unsigned char*>(data.constData())),
          fInputLeft(static_cast<size_t>(data.size())), fNames(TTreeFilerNode::NameCache())
    {
    }
    TTreeFilerBinaryReader(QIODevice& device, TTreeFilerItemSink* sink)
        : fSink(sink), fDevice(&device), fDeviceBuffer(new unsigned char[DeviceChunk]),
          fInput(fDeviceBuffer.get()), fInputLeft(0), fNames(TTreeFilerNode::NameCache())
    {
    }
    ~TTreeFilerBinaryReader() { FlushHints(); }

    bool Read(TTreeFilerNode& root)
    {
        const bool ok = ReadTree(root);
        FlushHints();
        return ok;
    }

    const QString& Error() const { return fError; }

private:
    bool ReadTree(TTreeFilerNode& root)
    {
        if (!InflateWhole()) {
            fBuffer.reset(new char16_t[ChunkSize / 2]);
            fBytes = reinterpret_cast<unsigned char*>(fBuffer.get());
            // Some 85 KB with its window: on the heap, as a load may run on any thread, and not
            // cleared, as the initialisation sets what is read before it is written.
            fState = std::make_unique_for_overwrite<inflate_state>();
            isal_inflate_init(fState.get());
            fState->crc_flag = ISAL_DEFLATE;
        }

        // A kept node, the list node of a claimed list, an item of one (node: its list) whose
        // keys are gathered, or a record below a key, which is only checked.
        enum class TRole : uint8_t
        {
            Kept,
            List,
            Item,
            Checked
        };
        struct TFrame
        {
            TTreeFilerNode* node;
            int64_t remaining;
            TRole role;
        };
        std::vector<TFrame> stack;
        int32_t childCount = 0;
        if (!ReadRecord(root, childCount, 0))
            return false;
        stack.push_back({&root, childCount, Claims(root) ? TRole::List : TRole::Kept});
        while (!stack.empty()) {
            TFrame& frame = stack.back();
            if (frame.remaining <= 0) {
                if (frame.role == TRole::Item) {
                    fKeys.SetBase(reinterpret_cast<const char16_t*>(fBytes + fKeep));
                    fSink->TakeItem(*frame.node, fKeys);
                    fKeeping = false;
                }
                stack.pop_back();
                continue;
            }
            if (stack.size() > static_cast<size_t>(TreeFilerMaxDepth))
                return Fail(QStringLiteral("The tree is nested too deeply"));
            --frame.remaining;
            TTreeFilerNode* parent = frame.node;
            switch (frame.role) {
            case TRole::Kept: {
                if (parent->ChildCount() == 0)
                    parent->ReserveChildren(static_cast<uint32_t>(
                        std::min<int64_t>(frame.remaining + 1, MaxChildReserve)));
                TTreeFilerNode* child = fArena.New();
                child->SetFlag(TTreeFilerNode::FlagStoreDefaults, parent->StoreDefaults());
                parent->AppendChild(child);
                const size_t depth = std::min<size_t>(stack.size(), HintDepths - 1);
                const size_t position =
                    std::min<size_t>(parent->ChildCount() - 1, HintPositions - 1);
                if (!ReadRecord(*child, childCount, depth * HintPositions + position))
                    return false;
                // frame is not used past this point
                stack.push_back({child, childCount, Claims(*child) ? TRole::List : TRole::Kept});
                break;
            }
            case TRole::List:
                fKeys.Clear();
                fKeep = fPos;
                fKeeping = true;
                if (!CheckRecord(childCount, false))
                    return false;
                stack.push_back({parent, childCount, TRole::Item});
                break;
            // A record without children below an item (nearly every key) needs no frame: one
            // would only be popped at once, and the depth is checked before a frame's children.
            case TRole::Item:
                if (!CheckRecord(childCount, true))
                    return false;
                if (childCount > 0)
                    stack.push_back({nullptr, childCount, TRole::Checked});
                break;
            case TRole::Checked:
                if (!CheckRecord(childCount, false))
                    return false;
                if (childCount > 0)
                    stack.push_back({nullptr, childCount, TRole::Checked});
                break;
            }
        }
        return AtCleanEnd();
    }

    bool Claims(const TTreeFilerNode& node) { return fSink && fSink->ClaimsChildren(node); }

    bool Fail(const QString& message)
    {
        if (fError.isEmpty())
            fError = message;
        return false;
    }

    // At least n bytes (n <= ChunkSize) decompressed and waiting at fPos. Every field is a
    // whole number of 16-bit units, so fPos stays even and units can be read in place.
    [[gnu::always_inline]] bool Need(size_t n) { return fEnd - fPos >= n || Refill(n); }

    [[gnu::noinline]] bool Refill(size_t n)
    {
        if (fWhole)
            return Fail(QStringLiteral("Unexpected end of data"));
        // The item being read stays from its start, its keys taken by their places there, unless
        // it would fill half the buffer: then they are copied and only the rest stays.
        size_t from = fPos;
        if (fKeeping) {
            if (fPos - fKeep + n > ChunkSize / 2) {
                fKeys.CopyInside(reinterpret_cast<const char16_t*>(fBytes + fKeep));
                fKeep = fPos;
            }
            from = fKeep;
        }
        if (from > 0) {
            std::memmove(fBytes, fBytes + from, fEnd - from);
            fEnd -= from;
            fPos -= from;
            fKeep -= std::min(fKeep, from);
        }
        while (fEnd - fPos < n) {
            if (fStreamEnd)
                return Fail(QStringLiteral("Unexpected end of data"));
            if (!Inflate())
                return false;
        }
        return true;
    }

    // The whole content in one call, the zlib header and check verified by libdeflate, into a
    // buffer of the size such files inflate to. False, with nothing read, for a larger or
    // streamed file and for any the call refuses: the streaming read then refuses it as it
    // always has, for the same reasons.
    bool InflateWhole()
    {
        if (fDevice || fInputLeft > WholeInputBytes)
            return false;
        libdeflate_decompressor* const decompressor = TreeFilerThreadDecompressor();
        if (!decompressor)
            return false;
        // Our files inflate to about twenty times their size; pages never written cost nothing.
        const size_t capacity = std::min(WholeBytes, std::max(fInputLeft * 32, ChunkSize));
        std::unique_ptr<char16_t[]> whole(new char16_t[capacity / 2]);
        size_t used = 0;
        size_t made = 0;
        if (libdeflate_zlib_decompress_ex(decompressor, fInput, fInputLeft, whole.get(), capacity,
                                          &used, &made) != LIBDEFLATE_SUCCESS)
            return false;
        fBuffer = std::move(whole);
        fBytes = reinterpret_cast<unsigned char*>(fBuffer.get());
        fEnd = made;
        fTotal = static_cast<int64_t>(made);
        fHeaderRead = true;
        fStreamEnd = true;
        fWhole = true;
        return true;
    }

    // At least want bytes of compressed input waiting at next_in (those the inflate has not
    // taken yet first), or all the device has left. With memory as the input, nothing to do.
    bool FillInput(size_t want)
    {
        if (!fDevice)
            return true;
        inflate_state& z = *fState;
        unsigned char* const start = fDeviceBuffer.get();
        size_t have = z.avail_in;
        if (have > 0 && z.next_in != start)
            std::memmove(start, z.next_in, have);
        while (have < want && !fDeviceEnd) {
            const qint64 got = fDevice->read(reinterpret_cast<char*>(start + have),
                                             static_cast<qint64>(DeviceChunk - have));
            if (got < 0)
                return Fail(
                    QStringLiteral("Cannot read the stream: %1").arg(fDevice->errorString()));
            if (got == 0)
                fDeviceEnd = true;
            have += static_cast<size_t>(got);
        }
        z.next_in = start;
        z.avail_in = static_cast<uint32_t>(have);
        return true;
    }

    // The stream is inflated raw, and its header and Adler-32 check are checked here as zlib
    // checks them, with the same results at the same points, the sum taken by libdeflate.
    bool ReadZlibHeader()
    {
        fHeaderRead = true;
        if (fDevice) {
            if (!FillInput(6))
                return false;
            fInput = fState->next_in;
            fInputLeft = fState->avail_in;
            fState->avail_in = 0;
        }
        if (fInputLeft < 2)
            return Fail(QStringLiteral("Unexpected end of compressed data"));
        const unsigned cmf = fInput[0];
        const unsigned flg = fInput[1];
        if ((cmf * 256 + flg) % 31 != 0 || (cmf & 0x0F) != Z_DEFLATED || (cmf >> 4) + 8 > MAX_WBITS)
            return Fail(QStringLiteral("Damaged compressed data"));
        // A preset dictionary: none is known, once its id has arrived.
        if (flg & 0x20)
            return Fail(fInputLeft < 6 ? QStringLiteral("Unexpected end of compressed data")
                                       : QStringLiteral("Damaged compressed data"));
        // Distances past the window the header names are refused, as zlib refuses them.
        fState->hist_bits = (cmf >> 4) + 8;
        fInput += 2;
        fInputLeft -= 2;
        return true;
    }

    // Input from memory goes to the inflate once it has taken what it held, a gigabyte at a
    // time (its count is 32 bits).
    void HandOverInput()
    {
        inflate_state& z = *fState;
        if (z.avail_in == 0 && fInputLeft > 0) {
            z.next_in = const_cast<unsigned char*>(fInput);
            z.avail_in = static_cast<uint32_t>(std::min<size_t>(fInputLeft, 1u << 30));
            fInput += z.avail_in;
            fInputLeft -= z.avail_in;
        }
    }

    // After the last block: the check in the 4 bytes that follow, big-endian. The inflate has
    // read ahead of the block's end: the whole bytes it holds past that end come first.
    bool CheckZlibTrailer()
    {
        inflate_state& z = *fState;
        unsigned char p[4];
        size_t have = 0;
        uint64_t ahead = z.read_in >> (z.read_in_length % 8);
        for (int32_t n = z.read_in_length / 8; n > 0 && have < 4; --n, ahead >>= 8)
            p[have++] = static_cast<unsigned char>(ahead);
        z.read_in = 0;
        z.read_in_length = 0;
        if (fDevice && z.avail_in < 4 - have && !FillInput(4 - have))
            return false;
        HandOverInput();
        while (have < 4 && z.avail_in > 0) {
            p[have++] = *z.next_in++;
            --z.avail_in;
            HandOverInput();
        }
        if (have < 4) {
            // zlib waits for the rest and finds the end of the data on its next call.
            fTrailerShort = true;
            return true;
        }
        const uint32_t stored = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]);
        if (stored != fAdler)
            return Fail(QStringLiteral("Damaged compressed data"));
        fStreamEnd = true;
        return true;
    }

    bool Inflate()
    {
        if (!fHeaderRead && !ReadZlibHeader())
            return false;
        if (fTrailerShort)
            return Fail(QStringLiteral("Unexpected end of compressed data"));
        inflate_state& z = *fState;
        if (fDevice && z.avail_in == 0 && fInputLeft == 0 && !FillInput(1))
            return false;
        HandOverInput();
        z.next_out = fBytes + fEnd;
        z.avail_out = static_cast<uint32_t>(ChunkSize - fEnd);
        const int rc = isal_inflate(&z);
        const size_t produced = ChunkSize - fEnd - z.avail_out;
        fAdler = static_cast<uint32_t>(libdeflate_adler32(fAdler, fBytes + fEnd, produced));
        fEnd += produced;
        fTotal += static_cast<int64_t>(produced);
        if (fTotal > TreeFilerMaxBinarySize)
            return Fail(QStringLiteral("The decompressed data is too large"));
        if (rc < 0)
            return Fail(QStringLiteral("Damaged compressed data"));
        if (z.block_state == ISAL_BLOCK_FINISH)
            return CheckZlibTrailer();
        if (produced == 0 && z.avail_in == 0 && fInputLeft == 0)
            return Fail(QStringLiteral("Unexpected end of compressed data"));
        return true;
    }

    [[gnu::always_inline]] bool ReadInt32(int32_t& value)
    {
        if (!Need(4))
            return false;
        value = static_cast<int32_t>(GetLE32(fBytes + fPos));
        fPos += 4;
        return true;
    }

    // A string's UTF-16 units: in place in the buffer when they fit (valid until the next
    // read), else gathered in fUnits. A negative count is the empty string.
    [[gnu::always_inline]] bool ReadString(const char16_t*& units, qsizetype& length)
    {
        int32_t count = 0;
        if (!ReadInt32(count))
            return false;
        length = count > 0 ? count : 0;
        size_t bytes = static_cast<size_t>(length) * 2;
        if (bytes <= DirectStringBytes) {
            if (!Need(bytes))
                return false;
            units = fBuffer.get() + fPos / 2;
            fPos += bytes;
            if constexpr (std::endian::native != std::endian::little)
                SwapUnits(const_cast<char16_t*>(units), length);
            return true;
        }
        // A long string grows only as its bytes arrive; one longer than the content may be fails
        // at once.
        if (fTotal - static_cast<int64_t>(fEnd - fPos) + static_cast<int64_t>(bytes) >
            TreeFilerMaxBinarySize)
            return Fail(QStringLiteral("The decompressed data is too large"));
        fUnits.clear();
        while (bytes > 0) {
            if (!Need(2))
                return false;
            const size_t piece = std::min(bytes, (fEnd - fPos) & ~size_t(1));
            const size_t at = fUnits.size();
            fUnits.resize(at + piece / 2);
            std::memcpy(fUnits.data() + at, fBytes + fPos, piece);
            if constexpr (std::endian::native != std::endian::little)
                SwapUnits(fUnits.data() + at, static_cast<qsizetype>(piece / 2));
            fPos += piece;
            bytes -= piece;
        }
        units = fUnits.data();
        return true;
    }

    static void SwapUnits(char16_t* units, qsizetype length)
    {
        for (qsizetype i = 0; i < length; ++i)
            units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    }

    // The marker is an ordinary string: its length 2 first, then "<>".
    [[gnu::always_inline]] bool ReadMarker()
    {
        if (Need(sizeof(MarkerBytes)) &&
            std::memcmp(fBytes + fPos, MarkerBytes, sizeof(MarkerBytes)) == 0) {
            fPos += sizeof(MarkerBytes);
            return true;
        }
        if (!fError.isEmpty() && !fStreamEnd)
            return false; // damaged compressed data
        // Too short or something else: whatever length comes first, it is no marker.
        fError.clear();
        int32_t markerLength = 0;
        if (!ReadInt32(markerLength))
            return false;
        return Fail(NoHeaderMessage);
    }

    // A record no node is made for, checked as ReadRecord checks one; a key's name and first
    // value go to fKeys. The usual one is read inline in the loop over the records: a call per
    // key cost as much as the rest of its reading.
    [[gnu::always_inline]] bool CheckRecord(int32_t& childCount, bool key)
    {
        return CheckRecordAtHand(childCount, key) || CheckRecordByFields(childCount, key);
    }

    [[gnu::noinline]] bool CheckRecordByFields(int32_t& childCount, bool key)
    {
        if (!ReadMarker())
            return false;
        const char16_t* units = nullptr;
        qsizetype length = 0;
        if (!ReadString(units, length))
            return false;
        if (!IsName(units, length))
            return Fail(TreeFilerInvalidNameMessage());
        // Taken by its place in the buffer, which keeps the item's records until the item is
        // taken (a long one, gathered elsewhere, copied).
        if (key) {
            if (InBuffer(units))
                fKeys.AddRecordNameAt(KeptAt(units), length);
            else
                fKeys.AddRecordName(units, length);
        }
        if (!ReadString(units, length))
            return false;
        int32_t slotCount = 0;
        if (!ReadInt32(slotCount))
            return false;
        for (int32_t i = 0; i < slotCount; ++i) {
            if (!ReadString(units, length))
                return false;
            if (key && i == 0) {
                if (InBuffer(units))
                    fKeys.SetLastValueAt(units, KeptAt(units), length);
                else
                    fKeys.SetLastValue(units, length);
            }
        }
        return ReadInt32(childCount);
    }

    // The usual record, whole among the bytes at hand, each field read without asking for
    // more: true once it is checked and taken. False, with nothing read, for any other (not
    // all there, a count out of the usual, a bad name), which CheckRecord then reads field
    // by field, failing where it fails.
    [[gnu::always_inline]] bool CheckRecordAtHand(int32_t& childCount, bool key)
    {
        if constexpr (std::endian::native != std::endian::little)
            return false;
        constexpr size_t maxSlots = 4;
        const unsigned char* p = fBytes + fPos;
        const unsigned char* const end = fBytes + fEnd;
        // Marker, name length, attribute length, slot count.
        if (static_cast<size_t>(end - p) < sizeof(MarkerBytes) + 12 ||
            std::memcmp(p, MarkerBytes, sizeof(MarkerBytes)) != 0)
            return false;
        p += sizeof(MarkerBytes);
        const auto text = [&](const char16_t*& units, uint32_t& length) {
            // A length and its units, and the next length after them.
            if (end - p < 4)
                return false;
            length = GetLE32(p);
            if (length > DirectStringBytes / 2 ||
                static_cast<size_t>(end - p) < 8 + 2 * static_cast<size_t>(length))
                return false;
            units = reinterpret_cast<const char16_t*>(p + 4);
            p += 4 + 2 * static_cast<size_t>(length);
            return true;
        };
        const char16_t* name = nullptr;
        uint32_t nameLength = 0;
        const char16_t* attributes = nullptr;
        uint32_t attributeLength = 0;
        if (!text(name, nameLength) || !text(attributes, attributeLength))
            return false;
        const uint32_t slots = GetLE32(p);
        p += 4;
        if (slots > maxSlots)
            return false;
        const char16_t* value = nullptr;
        uint32_t valueLength = 0;
        for (uint32_t i = 0; i < slots; ++i) {
            const char16_t* units = nullptr;
            uint32_t length = 0;
            if (!text(units, length))
                return false;
            if (i == 0) {
                value = units;
                valueLength = length;
            }
        }
        if (static_cast<size_t>(end - p) < 4 || !IsName(name, nameLength))
            return false;
        childCount = static_cast<int32_t>(GetLE32(p));
        p += 4;
        fPos = static_cast<size_t>(p - fBytes);
        if (key) {
            if (slots > 0 && TreeFilerUnitsPlain(value, valueLength)) {
                fKeys.AddPlainRecordAt(KeptAt(name), nameLength, KeptAt(value), valueLength);
            } else {
                fKeys.AddRecordNameAt(KeptAt(name), nameLength);
                if (slots > 0)
                    fKeys.SetLastValueAt(value, KeptAt(value), valueLength);
            }
        }
        return true;
    }

    bool InBuffer(const char16_t* units) const { return units != fUnits.data(); }
    // Where units read from the buffer are, counted from the start of the item kept.
    uint32_t KeptAt(const char16_t* units) const
    {
        return static_cast<uint32_t>(units - reinterpret_cast<const char16_t*>(fBytes + fKeep));
    }

    // What HashName accepts, without the hash.
    static bool IsName(const char16_t* units, qsizetype length)
    {
        // The usual name has no unit at or below CR: told a vector at a time.
        if (TreeFilerUnitsPlain(units, static_cast<size_t>(length)))
            return true;
        char16_t lowest = 0xFFFF;
        for (qsizetype i = 0; i < length; ++i)
            lowest = std::min(lowest, units[i]);
        return lowest > u'\r' || !HasLineBreakOrNul(units, length);
    }

    // Hint is where the name of a node at this depth and position was seen last: siblings'
    // children mostly repeat the same keys in the same order, so the name is usually there.
    bool ReadRecord(TTreeFilerNode& node, int32_t& childCount, size_t hintIndex)
    {
        if (!ReadMarker())
            return false;

        const char16_t* units = nullptr;
        qsizetype length = 0;
        if (!ReadString(units, length))
            return false;
        if (length > 0) {
            TTreeFilerNode::TName*& hint = fHints[hintIndex];
            if (hint && SameUnits(hint->text, units, length)) {
                // Counted here and added to the name's references in one step later.
                ++fHintUses[hintIndex];
                Q_ASSERT(hint->refs.load(std::memory_order_relaxed) > 0);
                node.fName = hint;
            } else {
                FlushHint(hintIndex);
                uint64_t hash = 0;
                if (!TTreeFilerNode::HashName(QStringView(units, length), hash))
                    return Fail(TreeFilerInvalidNameMessage());
                node.fName =
                    TTreeFilerNode::AcquireName(fNames, QStringView(units, length), hash, nullptr);
                hint = node.fName;
            }
        }

        if (!ReadString(units, length))
            return false;
        if (length > 0)
            node.Extra().attributes = SplitLines(QStringView(units, length));

        int32_t slotCount = 0;
        if (!ReadInt32(slotCount))
            return false;
        for (int32_t i = 0; i < slotCount; ++i) {
            if (!ReadString(units, length))
                return false;
            StoreSlot(node, i, units, length);
        }
        return ReadInt32(childCount);
    }

    // Lines end at CR LF, LF or CR; a last line break ends the last line.
    static QStringList SplitLines(QStringView text)
    {
        QStringList lines;
        qsizetype start = 0;
        const qsizetype n = text.size();
        while (start < n) {
            qsizetype end = start;
            while (end < n && text[end] != u'\r' && text[end] != u'\n')
                ++end;
            lines.append(text.mid(start, end - start).toString());
            if (end < n && text[end] == u'\r')
                ++end;
            if (end < n && text[end] == u'\n')
                ++end;
            start = end;
        }
        return lines;
    }

    // Slot i of the record, through the value slot rules (stored form, set).
    void StoreSlot(TTreeFilerNode& node, int index, const char16_t* p, qsizetype length)
    {
        TTreeFilerNode::TText& slot = node.PrepareSlot(index);
        // Short Latin-1 texts without line breaks (most values) are narrowed in one pass.
        if (length <= TTreeFilerNode::TText::InlineCapacity) {
            char narrow[TTreeFilerNode::TText::InlineCapacity];
            char16_t widest = 0;
            char16_t lowest = 0xFFFF;
            for (qsizetype i = 0; i < length; ++i) {
                const char16_t c = p[i];
                widest |= c;
                lowest = std::min(lowest, c);
                narrow[i] = static_cast<char>(c);
            }
            // Only a control character can be a line break or a NUL.
            if (widest <= 0xFF && (lowest > u'\r' || !HasLineBreakOrNul(p, length))) {
                slot.AssignInline(narrow, length);
                return;
            }
        }
        char16_t widest = 0;
        bool special = false;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = p[i];
            widest |= c;
            special |= c <= u'\r' && IsTreeFilerBreak(c);
        }
        if (!special) {
            slot.Assign(p, length, widest <= 0xFF);
            return;
        }
        fStored.resize(static_cast<size_t>(length));
        char16_t* d = fStored.data();
        qsizetype out = 0;
        bool afterCR = false;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = p[i];
            if (c == 0)
                continue;
            if (c == u'\n') {
                if (!afterCR)
                    d[out++] = TreeFilerStoredLineBreak;
                afterCR = false;
            } else if (c == u'\r') {
                d[out++] = TreeFilerStoredLineBreak;
                afterCR = true;
            } else {
                d[out++] = c;
                afterCR = false;
            }
        }
        slot.Assign(d, out);
    }

    // Before any loaded node can be freed, its name must count it.
    void FlushHints() noexcept
    {
        for (size_t i = 0; i < HintDepths * HintPositions; ++i)
            FlushHint(i);
    }

    // A hint is held by the node that first took it and by no reference of its own; the
    // nodes that took it since are counted here. That holds only because no loaded node is
    // freed before the hints are flushed (the reader goes before the tree it filled).
    void FlushHint(size_t index) noexcept
    {
        // Uses are only counted against a hint that is set.
        Q_ASSERT(fHintUses[index] == 0 || fHints[index]);
        TTreeFilerNode::TName* const hint = fHints[index];
        if (hint && fHintUses[index] > 0) {
            Q_ASSERT(hint->refs.load(std::memory_order_relaxed) > 0);
            hint->refs.fetch_add(static_cast<int>(fHintUses[index]), std::memory_order_relaxed);
            fHintUses[index] = 0;
        }
    }

    static bool HasLineBreakOrNul(const char16_t* p, qsizetype length)
    {
        for (qsizetype i = 0; i < length; ++i)
            if (IsTreeFilerBreak(p[i]))
                return true;
        return false;
    }

    // The root record must be the whole content, and the stream must end with its check.
    bool AtCleanEnd()
    {
        if (fPos != fEnd)
            return Fail(QStringLiteral("Unexpected data after the tree"));
        fPos = fEnd = 0;
        while (!fStreamEnd) {
            if (!Inflate())
                return false;
            if (fEnd > 0)
                return Fail(QStringLiteral("Unexpected data after the tree"));
        }
        return true;
    }

    std::unique_ptr<inflate_state> fState;
    bool fStreamEnd = false;
    bool fWhole = false;
    bool fDeviceEnd = false;
    bool fHeaderRead = false;
    bool fTrailerShort = false;
    uint32_t fAdler = 1;
    TTreeFilerItemSink* fSink;
    QIODevice* fDevice = nullptr;
    std::unique_ptr<unsigned char[]> fDeviceBuffer;
    const unsigned char* fInput;
    size_t fInputLeft;
    // Declared as units, so that reading units in place is reading what the storage holds.
    std::unique_ptr<char16_t[]> fBuffer;
    unsigned char* fBytes = nullptr;
    size_t fPos = 0;
    size_t fEnd = 0;
    // Reading an item of a claimed list: the buffer keeps it from fKeep on.
    bool fKeeping = false;
    size_t fKeep = 0;
    int64_t fTotal = 0;
    std::vector<char16_t> fUnits;
    std::vector<char16_t> fStored;
    TTreeFilerNode::TNameCache& fNames;
    // Names seen last by depth and position; the loading tree holds each of them.
    static constexpr size_t HintDepths = 16;
    static constexpr size_t HintPositions = 32;
    TTreeFilerNode::TName* fHints[HintDepths * HintPositions] = {};
    uint32_t fHintUses[HintDepths * HintPositions] = {};
    TTreeFilerNodeArena fArena;
    TTreeFilerKeys fKeys;
    QString fError;
};

// ---------------------------------------------------------------------------------------------
// TTreeFilerNode

// A successful load merges: name set, attribute lines replaced, slots 0..k-1 overwritten
// (higher slots keep their values), the comment untouched, the loaded children appended.
void TTreeFilerNode::MergeBinaryLoad(TTreeFilerNode& loaded)
{
    RetainName(loaded.fName);
    ChangeName(loaded.fName);
    if (fExtra || !loaded.Attributes().isEmpty())
        Extra().attributes = loaded.Attributes();
    const int count = loaded.ValueCount();
    for (int i = 0; i < count; ++i)
        PrepareSlot(i).AssignText(*loaded.SlotText(i));
    TakeChildrenFrom(loaded);
}

bool TTreeFilerNode::SaveToBinaryBytes(QByteArray& bytes, QString* error,
                                       TTreeFilerChildSource* late,
                                       const TTreeFilerBinaryFault* fault) const
{
    return TreeFilerGuarded(error, [&] {
        QByteArray out;
        TTreeFilerBinaryWriter writer(fault);
        if (!writer.Write(*this, out, late))
            throw ETreeFilerNodeError(writer.Error());
        bytes = std::move(out);
    });
}

bool TTreeFilerNode::SaveToBinary(QIODevice& stream, QString* error) const
{
    // Built whole first, so a save that fails writes nothing into the stream.
    QByteArray bytes;
    return SaveToBinaryBytes(bytes, error) && WriteWholeStream(stream, bytes, error);
}

bool TTreeFilerNode::SaveToBinary(const QString& fileName, QString* error,
                                  const TTreeFilerBinaryFault* fault) const
{
    QByteArray bytes;
    // The binary form holds the data file: private to its owner.
    return SaveToBinaryBytes(bytes, error, nullptr, fault) &&
           WriteFileAtomic(fileName, bytes, TFileMode::fmPrivate, error);
}

bool TTreeFilerNode::LoadFromBinaryBytes(const QByteArray& bytes, QString* error,
                                         TTreeFilerItemSink* sink)
{
    return TreeFilerGuarded(error, [&] {
        TTreeFilerNode loaded;
        loaded.SetStoreDefaults(StoreDefaults());
        TTreeFilerBinaryReader reader(bytes, sink);
        if (!reader.Read(loaded))
            throw ETreeFilerNodeError(reader.Error());
        MergeBinaryLoad(loaded);
    });
}

bool TTreeFilerNode::LoadFromBinary(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return LoadFromBinary(file, error);
}

bool TTreeFilerNode::LoadFromBinary(QIODevice& stream, QString* error, TTreeFilerItemSink* sink)
{
    if (!stream.isSequential() && !stream.seek(0)) {
        if (error)
            *error = QStringLiteral("Cannot read the stream: %1").arg(stream.errorString());
        return false;
    }
    // A small file is read whole and inflated in one call; a larger one streams from the device,
    // never held whole.
    if (!stream.isSequential() && stream.size() <= static_cast<qint64>(WholeInputBytes)) {
        const QByteArray bytes = stream.readAll();
        if (bytes.size() != stream.size()) {
            if (error)
                *error = QStringLiteral("Cannot read the stream: %1").arg(stream.errorString());
            return false;
        }
        return LoadFromBinaryBytes(bytes, error, sink);
    }
    return TreeFilerGuarded(error, [&] {
        TTreeFilerNode loaded;
        loaded.SetStoreDefaults(StoreDefaults());
        TTreeFilerBinaryReader reader(stream, sink);
        if (!reader.Read(loaded))
            throw ETreeFilerNodeError(reader.Error());
        MergeBinaryLoad(loaded);
    });
}
