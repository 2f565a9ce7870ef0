/*
 * Saves and restores an item's identifier as hexadecimal text, drawing on one process-wide
 * generator when the stored text is empty.
 */
#include "core/model/HourvaneList.h"

#include "platform/NumberText.h"

std::function<int64_t()>& THourvaneListItem::IdGenerator()
{
    static std::function<int64_t()> generator;
    return generator;
}

void THourvaneListItem::WriteToFiler(TTreeFilerNode& filer) const
{
    if (StoresUID())
        filer.WriteString(QStringLiteral("UID"), HexId(static_cast<uint64_t>(fUID)));
}

void THourvaneListItem::ReadFromFiler(TTreeFilerNode& filer)
{
    if (!StoresUID())
        return;
    const QString text = filer.ReadString(QStringLiteral("UID"), QString());
    if (text.isEmpty()) {
        // Calling an empty std::function would throw, so without an installed generator the id
        // becomes 0.
        fUID = IdGenerator() ? IdGenerator()() : 0;
        return;
    }
    uint64_t value = 0;
    if (!TryStrToUInt64(text, value))
        throw NotAnIntegerError(text);
    // Mirrors the unsigned cast in writing, so negative ids survive: -1 travels as sixteen F
    // digits.
    fUID = static_cast<int64_t>(value);
}
