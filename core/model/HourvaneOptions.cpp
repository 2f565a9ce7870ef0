/*
 * Moves the root options between THourvaneOptions and the file tree, driven by RootOptionTable.
 * Defaults, writing, reading and removal of old keys each walk the table, and an entry's own Read
 * or Write function replaces the plain form. Reading fills the options in place, so the table
 * order matters to readers that use values read earlier. Old keys must still be in the tree when
 * the options are read, because some readers fall back on them.
 */
#include "core/model/HourvaneOptions.h"

#include "core/model/HourvaneCipher.h"
#include "core/storage/TreeFiler.h"
#include "platform/NumberText.h"

#include <algorithm>
#include <type_traits>

namespace {

QString HexUserValue(uint32_t value)
{
    // Four digits are a minimum, not a limit: 0x1F gives "$001F", while 0x12345678 keeps all eight
    // digits.
    return QLatin1Char('$') + QString::number(value, 16).toUpper().rightJustified(4, u'0');
}

// A 32-bit value as written by HexUserValue, or a decimal one; the hexadecimal form may use
// the top bit.
uint32_t ParseUserValue(const QString& text)
{
    uint64_t unsignedValue = 0;
    if (TryStrToUInt64(text, unsignedValue) && unsignedValue <= 0xFFFFFFFFu)
        return static_cast<uint32_t>(unsignedValue);
    // Reached by negative decimals: "-1" becomes 0xFFFFFFFF through the cast, keeping its 32 bits.
    int32_t signedValue = 0;
    if (TryStrToInt(text, signedValue))
        return static_cast<uint32_t>(signedValue);
    throw NotAnIntegerError(text);
}

QString KeyOf(const char* key)
{
    return QLatin1String(key);
}

// The plain stored form of each type: enumerations as their ordinal, capped at Max.
template <class T> void WritePlain(TTreeFilerNode& filer, const QString& key, const T& value)
{
    // The branches must be chosen at compile time, since the integer cast would not compile for a
    // QString.
    if constexpr (std::is_same_v<T, bool>)
        filer.WriteBool(key, value);
    else if constexpr (std::is_same_v<T, QString>)
        filer.WriteString(key, value);
    else
        filer.WriteInteger(key, static_cast<int32_t>(value));
}

// A missing key returns current. Enumerations are clamped to 0..Max before the cast, so with a Max
// of pbiNone (4) a stored 9 reads as 4 and a stored -1 as 0. Plain integers are not clamped, and
// Max has no effect on them.
template <class T>
T ReadPlain(TTreeFilerNode& filer, const THourvaneOption<T>& option, const T& current)
{
    const QString key = KeyOf(option.Key);
    if constexpr (std::is_same_v<T, bool>)
        return filer.ReadBool(key, current);
    else if constexpr (std::is_same_v<T, QString>)
        return filer.ReadString(key, current);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T>(
            std::clamp<int32_t>(filer.ReadInteger(key, static_cast<int32_t>(current)), 0,
                                static_cast<int32_t>(option.Max)));
    else
        return static_cast<T>(filer.ReadInteger(key, static_cast<int32_t>(current)));
}

// A save that handed the password to the keyring leaves "CloudHash" empty; a file of an older
// version, or one that keeps the password, is read as it is.
void ReadCloudPasswordFromStore(TTreeFilerNode& filer, THourvaneOptions& options)
{
    // Reset first, so that a result from an earlier read does not survive an early return.
    options.CloudPasswordUnavailable = false;
    const QString key = QStringLiteral("CloudHash");
    // The keyring is asked only if "CloudHash" exists and is empty. A missing key, or a
    // "CloudPassword" node beside it, means the password did not go to the keyring.
    if (options.CloudEmail.isEmpty() || !filer.NodeExists(key) ||
        !filer.ReadString(key, QString()).isEmpty() ||
        filer.NodeExists(QStringLiteral("CloudPassword")))
        return;
    options.CloudPasswordUnavailable =
        !CloudPasswordFromStore(options.CloudEmail, options.CloudPassword);
}

} // namespace

THourvaneOptions::THourvaneOptions()
{
    // CloudPasswordUnavailable is not in the table and keeps its member initializer, false.
    ForEachRootOption([this](const auto& option) { this->*option.Member = option.Default; });
}

void WriteRootOptions(TTreeFilerNode& filer, const THourvaneOptions& options,
                      THourvaneOptionPlace place)
{
    ForEachRootOption([&](const auto& option) {
        // One call writes a single place, so a full save takes one call for each place, with the
        // lists and the popup placement written in between.
        if (option.Place != place)
            return;
        if (option.Write)
            option.Write(filer, option, options.*option.Member);
        else
            WritePlain(filer, KeyOf(option.Key), options.*option.Member);
    });
}

void RemoveOldRootOptionKeys(TTreeFilerNode& filer)
{
    ForEachRootOption([&](const auto& option) {
        // Repeats until DeleteNode returns false, so duplicates of an old key go too.
        if (option.OldKey)
            while (filer.DeleteNode(KeyOf(option.OldKey))) {
            }
    });
}

void ReadRootOptions(TTreeFilerNode& filer, THourvaneOptions& options)
{
    // In table order, into Options itself: a reader may look at the options read before it.
    ForEachRootOption([&](const auto& option) {
        // A reference into options: the value held serves as the fallback, and the result is at
        // once visible to later readers. If a reader throws, the options before it are already
        // replaced.
        auto& value = options.*option.Member;
        value = option.Read ? option.Read(filer, option, options) : ReadPlain(filer, option, value);
    });
    // Must follow the walk, which supplies the e-mail the lookup needs.
    ReadCloudPasswordFromStore(filer, options);
}

// --- The stored forms ---

uint32_t THourvaneOptionForms::ReadHex(TTreeFilerNode& filer,
                                       const THourvaneOption<uint32_t>& option,
                                       const THourvaneOptions& options)
{
    // The held value goes through the same text form as a stored one, so a missing key gives it
    // back unchanged.
    return ParseUserValue(
        filer.ReadString(KeyOf(option.Key), HexUserValue(options.*option.Member)));
}

void THourvaneOptionForms::WriteHex(TTreeFilerNode& filer, const THourvaneOption<uint32_t>& option,
                                    const uint32_t& value)
{
    filer.WriteString(KeyOf(option.Key), HexUserValue(value));
}

uint32_t THourvaneOptionForms::ReadUser(TTreeFilerNode& filer,
                                        const THourvaneOption<uint32_t>& option,
                                        const THourvaneOptions&)
{
    const QString text = filer.ReadString(KeyOf(option.Key), QString());
    // Unlike ReadHex, this drops the hash held in the options, so one file's user does not carry
    // over to another.
    return text.isEmpty() ? 0 : ParseUserValue(text);
}

QString THourvaneOptionForms::ReadPassword(TTreeFilerNode& filer,
                                           const THourvaneOption<QString>& option,
                                           const THourvaneOptions& options)
{
    const QString hash = filer.ReadString(KeyOf(option.Key), QString());
    // The encrypted form wins over the clear one; with neither, the held password stays.
    if (!hash.isEmpty())
        return DecryptCloudPassword(hash);
    return filer.ReadString(KeyOf(option.OldKey), options.*option.Member);
}

void THourvaneOptionForms::WritePassword(TTreeFilerNode& filer,
                                         const THourvaneOption<QString>& option,
                                         const QString& value)
{
    filer.WriteString(KeyOf(option.Key), EncryptCloudPassword(value));
}

bool THourvaneOptionForms::ReadKeepDuration(TTreeFilerNode& filer,
                                            const THourvaneOption<bool>& option,
                                            const THourvaneOptions&)
{
    // Not the value held: a file of any version says what it wants, "KeepOutTime" by default.
    const bool keepOutTime = filer.ReadBool(KeyOf(option.OldKey), true);
    // The new key wins. Without it the old one is inverted: "KeepOutTime" false gives true, and
    // with both missing the result is false.
    return filer.ReadBool(KeyOf(option.Key), !keepOutTime);
}

THourvaneConnectionMode
THourvaneOptionForms::ReadConnectionMode(TTreeFilerNode& filer,
                                         const THourvaneOption<THourvaneConnectionMode>& option,
                                         const THourvaneOptions& options)
{
    // Relies on the e-mail and password entries standing earlier in the table. With both set, an
    // old key of false gives cmDisconnectedByError, and true or no old key gives cmConnected.
    THourvaneConnectionMode derived = cmNoCloud;
    if (!options.CloudEmail.isEmpty() && !options.CloudPassword.isEmpty())
        derived = filer.ReadBool(KeyOf(option.OldKey), true) ? cmConnected : cmDisconnectedByError;
    // The derived mode is only the fallback; a stored mode overrides it, clamped to the range of
    // the enumeration.
    return ReadPlain(filer, option, derived);
}
