#pragma once

// What the two file forms of the tree document share with the node itself. Not for use
// outside the tree document's own sources.

#include "core/storage/TreeFiler.h"

#include <QIODevice>
#include <atomic>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct libdeflate_decompressor;

// This thread's libdeflate decompressor, made on its first use and kept for the thread's life
// (the whole-file load and the save's check of a small content share it); null when it could
// not be made.
libdeflate_decompressor* TreeFilerThreadDecompressor();

// The stored form's line break: each CR LF, lone CR or lone LF of a slot text or a comment is
// kept as this one character.
constexpr char16_t TreeFilerStoredLineBreak = 0x00FF;

// What no name may hold and no stored text holds: CR, LF and NUL. The one check behind names,
// the stored form and the loaders of both file forms.
constexpr bool IsTreeFilerBreak(char16_t c) noexcept
{
    return c == u'\r' || c == u'\n' || c == 0;
}

// Whether no unit is at or below CR and none is the stored line break: then none is CR, LF,
// NUL or the stored break, the usual case, told eight units a step (a text of four to seven
// units in one step, its first four and last four). False says only that one may be there.
inline bool TreeFilerUnitsPlain(const char16_t* s, size_t n) noexcept
{
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i mark = _mm_set1_epi16(static_cast<short>(TreeFilerStoredLineBreak));
        const __m128i cr = _mm_set1_epi16(u'\r');
        const __m128i zero = _mm_setzero_si128();
        const auto special = [&](__m128i v) {
            return _mm_or_si128(_mm_cmpeq_epi16(v, mark),
                                _mm_cmpeq_epi16(_mm_subs_epu16(v, cr), zero));
        };
        const auto load = [](const char16_t* at) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        };
        if (n < 8) {
            // Most names and many values: their first and last four units, overlapping, in
            // one step.
            const __m128i v =
                _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + n - 4)));
            return _mm_movemask_epi8(special(v)) == 0;
        }
        __m128i any = special(load(s + n - 8));
        for (size_t i = 0; i + 8 <= n; i += 8)
            any = _mm_or_si128(any, special(load(s + i)));
        return _mm_movemask_epi8(any) == 0;
    }
#endif
    bool plain = true;
    for (size_t i = 0; i < n; ++i)
        plain &= s[i] > u'\r' && s[i] != TreeFilerStoredLineBreak;
    return plain;
}

inline bool IsTreeFilerStoredForm(QStringView text) noexcept
{
    for (const QChar c : text)
        if (IsTreeFilerBreak(c.unicode()))
            return false;
    return true;
}

// The message of every refused name, whichever road named the node.
inline QString TreeFilerInvalidNameMessage()
{
    return QStringLiteral("Name contains invalid charactes");
}

// The "@Wide:" form: the marker, then base64 of the UTF-16LE units (standard alphabet, the last
// group filled with zero bits, no "="). Decoding stops at the first character outside the
// alphabet.
QString TreeFilerEncodeWide(const QString& value);
QString TreeFilerDecodeWide(QStringView encoded);

// Hands out nodes side by side in 64 KB blocks, for loads that make many nodes at once: no
// allocation per node and no allocator overhead in each. A block is freed when its last node
// is deleted (TTreeFilerNode's operator delete), whoever deletes it and whenever.
class TTreeFilerNodeArena
{
public:
    TTreeFilerNodeArena() = default;
    TTreeFilerNodeArena(const TTreeFilerNodeArena&) = delete;
    TTreeFilerNodeArena& operator=(const TTreeFilerNodeArena&) = delete;
    ~TTreeFilerNodeArena();

    TTreeFilerNode* New();
    static void Release(void* cell) noexcept;

private:
    struct TSlab;
    void Finish() noexcept;

    TSlab* fSlab = nullptr;
    uint32_t fUsed = 0;
};

// The arena of the innermost TTreeFilerBulkScope on this thread, or null.
extern thread_local TTreeFilerNodeArena* tBulkArena;

// An interned name: every node of that name made through the same cache shares it. Its text
// never changes once it is made (a rename takes another name), so loaders and writers may
// compare names and key caches by address; it lives while any node or cache holds it.
struct TTreeFilerNode::TName
{
    std::atomic<int> refs{1};
    QString text;
};

struct TTreeFilerNode::TExtra
{
    QString comment;
    QStringList attributes;
    std::vector<TText> more; // slots 1..; the spare byte of each is its set flag
};

struct TTreeFilerNode::TChildBlock
{
    uint32_t count;
    uint32_t capacity;
    TTreeFilerNodeIndex* index;

    TTreeFilerNode** Items() noexcept { return reinterpret_cast<TTreeFilerNode**>(this + 1); }
};

inline uint32_t TTreeFilerNode::ChildCount() const noexcept
{
    return fNodes ? fNodes->count : 0;
}

inline TTreeFilerNode* const* TTreeFilerNode::ChildItems() const noexcept
{
    return fNodes ? fNodes->Items() : nullptr;
}

inline void TTreeFilerNode::AppendChild(TTreeFilerNode* child)
{
    if (fNodes && fNodes->count < fNodes->capacity && !fNodes->index) {
        child->fParent = this;
        fNodes->Items()[fNodes->count++] = child;
        return;
    }
    AppendChildSlow(child);
}

// Makes slot Index exist (unset empty slots fill any gap) and marks it set.
inline TTreeFilerNode::TText& TTreeFilerNode::PrepareSlot(int index)
{
    if (index != 0)
        return PrepareSlotSlow(index);
    SetFlag(FlagHasSlot0 | FlagSlot0Set, true);
    return fValue;
}

// The one road from exceptions to a file or stream result, for both file forms and the XML
// element tree: inside, failures raise; here whatever was raised becomes false and its
// message in *error (when given).
template <class F> bool TreeFilerGuarded(QString* error, F&& operation)
{
    QString reason;
    try {
        operation();
        return true;
    } catch (const Exception& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("Unknown error");
    }
    if (error)
        *error = reason;
    return false;
}
