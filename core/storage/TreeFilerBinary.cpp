// The binary form of the tree document: one zlib stream holding the root's node record, each
// record being marker, name, attribute text, slot texts and child records, every string an
// int32 count of UTF-16 units followed by the units in little-endian order.

#include "core/storage/TreeFilerInternal.h"

#include "core/storage/TreeFilerDeflate.h"
#include "platform/AtomicFile.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <limits>
#include <zlib.h>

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

class TTreeFilerBinaryWriter
{
public:
    TTreeFilerBinaryWriter() = default;
    TTreeFilerBinaryWriter(const TTreeFilerBinaryWriter&) = delete;
    TTreeFilerBinaryWriter& operator=(const TTreeFilerBinaryWriter&) = delete;

    // With a source, its children follow each node's own, each written from the holder it
    // was made in before the next one is asked for: the tree never holds them all.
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
    bool Fail(const QString& message)
    {
        fError = message;
        return false;
    }

    static uint32_t LateCount(TTreeFilerChildSource* late, const TTreeFilerNode& node)
    {
        return late ? static_cast<uint32_t>(std::max(late->LateChildCount(node), 0)) : 0;
    }

    // A small tree's content is built whole and compressed in one go. Beyond one piece the
    // content goes, piece by piece as it is written, to compressors on worker threads: the
    // save then costs little more than writing the content, and holds only a few pieces
    // however big the tree.
    unsigned char* Room(size_t n)
    {
        if (fUsed + n > fCapacity) {
            if (fPieces || fUsed + n > TPieceDeflater::PieceBytes) {
                if (!fPieces)
                    fPieces = std::make_unique<TPieceDeflater>(*fOut);
                TPieceDeflater::TBuffer full(fBuffer.release());
                fPieces->Add(std::move(full), fUsed);
                fBuffer.reset(fPieces->NewBuffer().release());
                fCapacity = TPieceDeflater::PieceBytes;
                fUsed = 0;
            } else {
                Resize(std::max(fUsed + n, fCapacity * 2));
            }
        }
        unsigned char* p = fBuffer.get() + fUsed;
        fUsed += n;
        return p;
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

    bool PutInt32(uint32_t v)
    {
        unsigned char* p = Room(4);
        if (!p)
            return false;
        PutLE32(p, v);
        return true;
    }

    bool PutUnits(const char16_t* units, size_t count)
    {
        while (count > 0) {
            const size_t n = std::min(count, ChunkSize / 2);
            unsigned char* p = Room(n * 2);
            if (!p)
                return false;
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(p, units, n * 2);
            } else {
                for (size_t i = 0; i < n; ++i) {
                    p[2 * i] = static_cast<unsigned char>(units[i]);
                    p[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
                }
            }
            units += n;
            count -= n;
        }
        return true;
    }

    bool PutString(const QString& s)
    {
        return PutInt32(static_cast<uint32_t>(s.size())) &&
               PutUnits(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
    }

    // A slot's text as read: every stored U+00FF as CR LF.
    bool PutSlot(const TTreeFilerNode::TText& text)
    {
        const qsizetype n = text.Size();
        if (text.IsWide()) {
            const char16_t* p = text.Utf16();
            const qsizetype breaks = std::count(p, p + n, TreeFilerStoredLineBreak);
            if (n + breaks > INT32_MAX)
                return Fail(QStringLiteral("A value is too long for the binary form"));
            if (!PutInt32(static_cast<uint32_t>(n + breaks)))
                return false;
            if (breaks == 0)
                return PutUnits(p, n);
            for (qsizetype i = 0; i < n; ++i) {
                static const char16_t crlf[2] = {u'\r', u'\n'};
                if (!(p[i] == TreeFilerStoredLineBreak ? PutUnits(crlf, 2) : PutUnits(p + i, 1)))
                    return false;
            }
            return true;
        }
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.Latin1());
        const qsizetype breaks = std::count(p, p + n, 0xFF);
        if (n + breaks > INT32_MAX)
            return Fail(QStringLiteral("A value is too long for the binary form"));
        if (!PutInt32(static_cast<uint32_t>(n + breaks)))
            return false;
        qsizetype i = 0;
        while (i < n) {
            const qsizetype piece = std::min<qsizetype>(n - i, ChunkSize / 8);
            unsigned char* d = Room(static_cast<size_t>(piece) * 4);
            if (!d)
                return false;
            unsigned char* start = d;
            for (qsizetype k = 0; k < piece; ++k) {
                const unsigned char c = p[i + k];
                if (c == 0xFF) {
                    d[0] = '\r';
                    d[1] = 0;
                    d[2] = '\n';
                    d[3] = 0;
                    d += 4;
                } else {
                    d[0] = c;
                    d[1] = 0;
                    d += 2;
                }
            }
            fUsed -= static_cast<size_t>(piece) * 4 - static_cast<size_t>(d - start);
            i += piece;
        }
        return true;
    }

    bool WriteRecordHead(const TTreeFilerNode& node, uint32_t lateChildren)
    {
        unsigned char* p = Room(sizeof(MarkerBytes));
        if (!p)
            return false;
        std::memcpy(p, MarkerBytes, sizeof(MarkerBytes));
        if (!PutString(node.Name()))
            return false;

        const QStringList& attributes = node.Attributes();
        int64_t attributeLength = 0;
        for (const QString& line : attributes)
            attributeLength += line.size() + 2;
        if (attributeLength > INT32_MAX)
            return Fail(QStringLiteral("The attributes are too long for the binary form"));
        if (!PutInt32(static_cast<uint32_t>(attributeLength)))
            return false;
        static const char16_t crlf[2] = {u'\r', u'\n'};
        for (const QString& line : attributes)
            if (!PutUnits(reinterpret_cast<const char16_t*>(line.utf16()), line.size()) ||
                !PutUnits(crlf, 2))
                return false;

        // The form has no set flags: an unset slot (an XML file can hold one) goes out as an
        // empty text, which every reader of a value takes as none, rather than failing every
        // save of a tree that holds one.
        const int count = node.ValueCount();
        if (!PutInt32(static_cast<uint32_t>(count)))
            return false;
        for (int i = 0; i < count; ++i) {
            if (!(node.SlotSet(i) ? PutSlot(*node.SlotText(i)) : PutInt32(0)))
                return false;
        }
        if (uint64_t(node.ChildCount()) + lateChildren > UINT32_MAX)
            return Fail(QStringLiteral("A node has too many children for the binary form"));
        return PutInt32(node.ChildCount() + lateChildren);
    }

    // Deflate with a 32 KB window, with the zlib header and the Adler-32 check: a
    // stream every reader of the form reads. A small tree's content is compressed here, by
    // this thread's own compressor, kept from one save to the next.
    bool Compress(QByteArray& out)
    {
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
        if (!DeflatePiece(whole))
            return Fail(QStringLiteral("Compression failed"));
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
    std::unique_ptr<TPieceDeflater> fPieces;
    QByteArray* fOut = nullptr;
    QString fError;
};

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
                if (frame.role == TRole::Item)
                    fSink->TakeItem(*frame.node, fKeys);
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
                if (!CheckRecord(childCount, false))
                    return false;
                stack.push_back({parent, childCount, TRole::Item});
                break;
            case TRole::Item:
                if (!CheckRecord(childCount, true))
                    return false;
                stack.push_back({nullptr, childCount, TRole::Checked});
                break;
            case TRole::Checked:
                if (!CheckRecord(childCount, false))
                    return false;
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
        if (fPos > 0) {
            std::memmove(fBytes, fBytes + fPos, fEnd - fPos);
            fEnd -= fPos;
            fPos = 0;
        }
        while (fEnd < n) {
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
        struct TFreeDecompressor
        {
            void operator()(libdeflate_decompressor* d) const noexcept
            {
                libdeflate_free_decompressor(d);
            }
        };
        thread_local const std::unique_ptr<libdeflate_decompressor, TFreeDecompressor> decompressor(
            libdeflate_alloc_decompressor());
        if (!decompressor)
            return false;
        // Our files inflate to about twenty times their size; pages never written cost nothing.
        const size_t capacity = std::min(WholeBytes, std::max(fInputLeft * 32, ChunkSize));
        std::unique_ptr<char16_t[]> whole(new char16_t[capacity / 2]);
        size_t used = 0;
        size_t made = 0;
        if (libdeflate_zlib_decompress_ex(decompressor.get(), fInput, fInputLeft, whole.get(),
                                          capacity, &used, &made) != LIBDEFLATE_SUCCESS)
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
        if (z.avail_in == 0 && fInputLeft > 0) {
            z.next_in = const_cast<unsigned char*>(fInput);
            z.avail_in = static_cast<uint32_t>(std::min<size_t>(fInputLeft, 1u << 30));
            fInput += z.avail_in;
            fInputLeft -= z.avail_in;
        }
        while (have < 4 && z.avail_in > 0) {
            p[have++] = *z.next_in++;
            --z.avail_in;
            if (z.avail_in == 0 && fInputLeft > 0) {
                z.next_in = const_cast<unsigned char*>(fInput);
                z.avail_in = static_cast<uint32_t>(std::min<size_t>(fInputLeft, 1u << 30));
                fInput += z.avail_in;
                fInputLeft -= z.avail_in;
            }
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
        if (z.avail_in == 0 && fInputLeft > 0) {
            const size_t piece = std::min<size_t>(fInputLeft, 1u << 30);
            z.next_in = const_cast<unsigned char*>(fInput);
            z.avail_in = static_cast<uint32_t>(piece);
            fInput += piece;
            fInputLeft -= piece;
        }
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
    // value go to fKeys.
    bool CheckRecord(int32_t& childCount, bool key)
    {
        if (!ReadMarker())
            return false;
        const char16_t* units = nullptr;
        qsizetype length = 0;
        if (!ReadString(units, length))
            return false;
        if (!IsName(units, length))
            return Fail(TreeFilerInvalidNameMessage());
        // Kept at once: the next reads may move the buffer under the name.
        if (key)
            fKeys.AddRecordName(units, length);
        if (!ReadString(units, length))
            return false;
        int32_t slotCount = 0;
        if (!ReadInt32(slotCount))
            return false;
        for (int32_t i = 0; i < slotCount; ++i) {
            if (!ReadString(units, length))
                return false;
            if (key && i == 0)
                fKeys.SetLastValue(units, length);
        }
        return ReadInt32(childCount);
    }

    // What HashName accepts, without the hash.
    static bool IsName(const char16_t* units, qsizetype length)
    {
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
                                       TTreeFilerChildSource* late) const
{
    return TreeFilerGuarded(error, [&] {
        QByteArray out;
        TTreeFilerBinaryWriter writer;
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

bool TTreeFilerNode::SaveToBinary(const QString& fileName, QString* error) const
{
    QByteArray bytes;
    // The binary form holds the data file: private to its owner.
    return SaveToBinaryBytes(bytes, error) &&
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
