#pragma once

#include <QString>
#include <cstdint>
#include <memory>

// The cipher of the stored cloud password ("CloudHash" of the data file): AES-256 in CBC mode
// over the UTF-8 bytes, zero-padded to whole 16-byte blocks (no extra block for an empty or
// block-aligned text), written as two hexadecimal digits per byte.

// Empty for an empty text.
QString EncryptCloudPassword(const QString& text);
// The password, or empty when Hex is empty or not a valid cipher text. Only the trailing zero
// padding is removed: blanks and characters outside ASCII survive.
QString DecryptCloudPassword(const QString& hex);
// The same, telling a damaged cipher text (false) from an empty one.
bool TryDecryptCloudPassword(const QString& hex, QString& text);

// Where the cloud password rests when the desktop has a keyring. The model asks through this
// hook; the cloud layer installs the one that speaks to the desktop (the model links no D-Bus).
// The keyring files the password per e-mail; the installed store adds its site.
class THourvanePasswordStoreHook
{
public:
    enum TLookup : uint8_t
    {
        plFound,
        plNotFound,
        plNoAnswer // no keyring, a refusal, or no answer in time
    };
    virtual ~THourvanePasswordStoreHook() = default;
    // True once the keyring holds Password for EMail.
    virtual bool Store(const QString& email, const QString& password) = 0;
    // Removes what the keyring holds for EMail, so that a password taken away stays away.
    virtual void Forget(const QString& email) = 0;
    virtual TLookup Lookup(const QString& email, QString& password) = 0;
};

// The installed store; none leaves the password in the data file.
void SetHourvanePasswordStore(std::shared_ptr<THourvanePasswordStoreHook> store);
std::shared_ptr<THourvanePasswordStoreHook> HourvanePasswordStore();

// The password a save writes into the data file: empty once the keyring holds it. A portable
// installation, an account without an e-mail, no store or a refusal keep it in the file, so
// that the file works anywhere. An empty password is also taken out of the keyring.
QString CloudPasswordForFile(const QString& email, const QString& password, bool portable);
// The password of a file that left it to the keyring; false (and an empty password) when the
// keyring has none or gives no answer.
bool CloudPasswordFromStore(const QString& email, QString& password);
