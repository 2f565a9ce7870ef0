// A node's keys as a loader reads them, from a node or straight from binary records: one set of
// conversions for both, so that a list read either way gives the same values.

#include "core/storage/TreeFilerInternal.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t TTreeFilerKeys::Append(const char16_t* units, qsizetype length)
{
    // Offsets, not pointers: the units move as they grow.
    if (fUnits.size() + static_cast<size_t>(length) > std::numeric_limits<uint32_t>::max())
        throw ETreeFilerNodeError(QStringLiteral("The keys of a node are too long"));
    const auto at = static_cast<uint32_t>(fUnits.size());
    fUnits.insert(fUnits.end(), units, units + length);
    return at;
}

void TTreeFilerKeys::Assign(const TTreeFilerNode& node)
{
    Clear();
    const uint32_t count = node.ChildCount();
    fKeys.reserve(count);
    TTreeFilerNode* const* children = node.ChildItems();
    for (uint32_t i = 0; i < count; ++i)
        AddChild(*children[i]);
}

void TTreeFilerKeys::AddChild(const TTreeFilerNode& child)
{
    const QString& name = child.Name();
    TKey key{};
    key.Name = Append(reinterpret_cast<const char16_t*>(name.constData()), name.size());
    key.NameLength = static_cast<uint32_t>(name.size());
    key.HasValue = child.SlotSet(0);
    key.Value = static_cast<uint32_t>(fUnits.size());
    if (key.HasValue) {
        // As TText::Read gives it (each stored break CR LF), widened straight into the units:
        // a string per key would be most of the time of reading a list from its nodes.
        const TTreeFilerNode::TText& text = child.fValue;
        const qsizetype n = text.Size();
        if (fUnits.size() + 2 * static_cast<size_t>(n) > std::numeric_limits<uint32_t>::max())
            throw ETreeFilerNodeError(QStringLiteral("The keys of a node are too long"));
        const size_t at = fUnits.size();
        if (text.IsWide()) {
            const char16_t* units = text.Utf16();
            const auto breaks = std::count(units, units + n, TreeFilerStoredLineBreak);
            fUnits.resize(at + static_cast<size_t>(n + breaks));
            char16_t* out = fUnits.data() + at;
            for (qsizetype i = 0; i < n; ++i) {
                if (units[i] == TreeFilerStoredLineBreak) {
                    *out++ = u'\r';
                    *out++ = u'\n';
                } else {
                    *out++ = units[i];
                }
            }
        } else {
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.Latin1());
            fUnits.resize(at + static_cast<size_t>(n));
            char16_t* out = fUnits.data() + at;
            if (!std::memchr(bytes, 0xFF, static_cast<size_t>(n))) {
                for (qsizetype i = 0; i < n; ++i)
                    out[i] = bytes[i];
            } else {
                fUnits.resize(at);
                for (qsizetype i = 0; i < n; ++i) {
                    if (bytes[i] == TreeFilerStoredLineBreak) {
                        fUnits.push_back(u'\r');
                        fUnits.push_back(u'\n');
                    } else {
                        fUnits.push_back(bytes[i]);
                    }
                }
            }
        }
        key.ValueLength = static_cast<uint32_t>(fUnits.size() - key.Value);
    }
    fKeys.push_back(key);
}

bool TTreeFilerKeys::AddPlainRecord(QStringView name, const char* value, qsizetype length)
{
    const size_t start = fUnits.size();
    const size_t nameLength = static_cast<size_t>(name.size());
    if (start + nameLength + static_cast<size_t>(length) > std::numeric_limits<uint32_t>::max())
        throw ETreeFilerNodeError(QStringLiteral("The keys of a node are too long"));
    const auto nameAt = static_cast<uint32_t>(start);
    const auto valueAt = static_cast<uint32_t>(start + nameLength);
    // The name and the value in one step: a call to copy a name of a few units costs more
    // than copying it here. The value is widened and checked in one pass, branch-free so that
    // it runs on whole vectors; a value that turns out not to be plain is rare and simply
    // taken back.
    fUnits.resize(start + nameLength + static_cast<size_t>(length));
    const char16_t* const nameUnits = name.utf16();
    for (size_t k = 0; k < nameLength; ++k)
        fUnits[start + k] = nameUnits[k];
    char16_t* __restrict out = fUnits.data() + valueAt;
    const auto* __restrict in = reinterpret_cast<const unsigned char*>(value);
    unsigned high = 0, breaks = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: ids, times and descriptions are as long as that or longer.
    const __m128i zero = _mm_setzero_si128();
    __m128i highBits = zero, breakBits = zero;
    for (; i + 16 <= length; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        highBits = _mm_or_si128(highBits, chunk);
        breakBits = _mm_or_si128(
            breakBits, _mm_or_si128(_mm_cmpeq_epi8(chunk, zero),
                                    _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
    }
    high |= _mm_movemask_epi8(highBits) ? 0x80u : 0u;
    breaks |= _mm_movemask_epi8(breakBits) ? 1u : 0u;
#endif
    for (; i < length; ++i) {
        const unsigned b = in[i];
        high |= b;
        breaks |= static_cast<unsigned>(b == '\r') | static_cast<unsigned>(b == '\n') |
                  static_cast<unsigned>(b == 0);
        out[i] = static_cast<char16_t>(b);
    }
    if ((high & 0x80) || breaks) {
        fUnits.resize(start);
        return false;
    }
    fKeys.push_back(TKey{nameAt, static_cast<uint32_t>(name.size()), valueAt,
                         static_cast<uint32_t>(length), true, false, false});
    return true;
}

// The record's text goes through the stored form (NUL dropped; CR LF, a lone CR and a lone LF
// each one U+00FF) and back as read (each U+00FF CR LF), in one pass.
void TTreeFilerKeys::AddRecord(QStringView name, const char16_t* value, qsizetype length,
                               bool hasValue)
{
    AddRecordName(name.utf16(), name.size());
    if (hasValue)
        SetLastValue(value, length);
}

void TTreeFilerKeys::AddRecordName(const char16_t* name, qsizetype length)
{
    const uint32_t at = Append(name, length);
    TKey& key = fKeys.emplace_back();
    key.Name = at;
    key.NameLength = static_cast<uint32_t>(length);
    key.Value = static_cast<uint32_t>(fUnits.size());
}

void TTreeFilerKeys::AddRecordNameAt(uint32_t at, qsizetype length)
{
    // Made in place: a key put together on the stack and copied in as a whole waits for its
    // field stores to land, which cost a load more than all the rest of this.
    TKey& key = fKeys.emplace_back();
    key.Name = at;
    key.NameLength = static_cast<uint32_t>(length);
    key.NameOutside = true;
}

namespace {

// CR (13), LF (10), NUL and the stored line break need the conversion of SetLastValue: the
// usual value is told plain eight units a step, another looked at exactly, one test per unit
// without branches.
bool NeedsReadForm(const char16_t* value, qsizetype length)
{
    if (TreeFilerUnitsPlain(value, static_cast<size_t>(length)))
        return false;
    bool special = false;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned c = value[i];
        special |= (c < 14 && ((0x2401u >> c) & 1) != 0) | (c == TreeFilerStoredLineBreak);
    }
    return special;
}

} // namespace

void TTreeFilerKeys::SetLastValueAt(const char16_t* value, uint32_t at, qsizetype length)
{
    if (NeedsReadForm(value, length)) {
        SetLastValue(value, length);
        return;
    }
    TKey& key = fKeys.back();
    key.HasValue = true;
    key.Value = at;
    key.ValueLength = static_cast<uint32_t>(length);
    key.ValueOutside = true;
}

void TTreeFilerKeys::CopyInside(const char16_t* base)
{
    for (TKey& key : fKeys) {
        if (key.NameOutside) {
            key.Name = Append(base + key.Name, key.NameLength);
            key.NameOutside = false;
        }
        if (key.ValueOutside) {
            key.Value = Append(base + key.Value, key.ValueLength);
            key.ValueOutside = false;
        }
    }
}

void TTreeFilerKeys::SetLastValue(const char16_t* value, qsizetype length)
{
    TKey& key = fKeys.back();
    key.HasValue = true;
    key.ValueOutside = false;
    key.Value = static_cast<uint32_t>(fUnits.size());
    if (!NeedsReadForm(value, length)) {
        Append(value, length);
        key.ValueLength = static_cast<uint32_t>(length);
    } else {
        bool afterCR = false;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = value[i];
            if (c == 0)
                continue;
            // The LF of a CR LF pair belongs to the break its CR began.
            const bool pairedLF = c == u'\n' && afterCR;
            afterCR = c == u'\r';
            if (pairedLF)
                continue;
            if (c == u'\r' || c == u'\n' || c == TreeFilerStoredLineBreak) {
                fUnits.push_back(u'\r');
                fUnits.push_back(u'\n');
            } else {
                fUnits.push_back(c);
            }
        }
        key.ValueLength = static_cast<uint32_t>(fUnits.size() - key.Value);
    }
}

QString TTreeFilerKeys::String(int index) const
{
    const QStringView value = Value(index);
    return value.isEmpty() ? QString() : value.toString();
}

bool TTreeFilerKeys::Boolean(int index) const
{
    return TreeFilerTextToBoolean(Value(index));
}

int32_t TTreeFilerKeys::Integer(int index) const
{
    return TreeFilerTextToInteger(Value(index));
}

double TTreeFilerKeys::Double(int index) const
{
    return TreeFilerTextToDouble(Value(index));
}
