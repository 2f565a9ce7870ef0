// A node's keys as a loader reads them, from a node or straight from binary records: one set of
// conversions for both, so that a list read either way gives the same values.

#include "core/storage/TreeFilerInternal.h"

#include <limits>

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
    TTreeFilerNode* const* children = node.ChildItems();
    for (uint32_t i = 0; i < count; ++i) {
        const TTreeFilerNode& child = *children[i];
        const QString& name = child.Name();
        TKey key{};
        key.Name = Append(reinterpret_cast<const char16_t*>(name.utf16()), name.size());
        key.NameLength = static_cast<uint32_t>(name.size());
        key.HasValue = child.SlotSet(0);
        key.Value = static_cast<uint32_t>(fUnits.size());
        if (key.HasValue) {
            const QString value = child.fValue.Read();
            Append(reinterpret_cast<const char16_t*>(value.utf16()), value.size());
            key.ValueLength = static_cast<uint32_t>(value.size());
        }
        fKeys.push_back(key);
    }
}

// The record's text goes through the stored form (NUL dropped; CR LF, a lone CR and a lone LF
// each one U+00FF) and back as read (each U+00FF CR LF), in one pass.
void TTreeFilerKeys::AddRecord(QStringView name, const char16_t* value, qsizetype length,
                               bool hasValue)
{
    TKey key{};
    key.Name = Append(name.utf16(), name.size());
    key.NameLength = static_cast<uint32_t>(name.size());
    key.HasValue = hasValue;
    key.Value = static_cast<uint32_t>(fUnits.size());
    bool special = false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = value[i];
        special |= (c <= u'\r' && IsTreeFilerBreak(c)) || c == TreeFilerStoredLineBreak;
    }
    if (!special) {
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
    fKeys.push_back(key);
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
