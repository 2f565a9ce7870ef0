/*
 * Turns the cloud password into upper-case hex of AES-256-CBC output and back, and decides whether
 * a password goes into the data file or into an installed password store. RunCipher serves both
 * directions and works on whole blocks, so the callers add and strip the zero bytes that fill the
 * last one. The store is shared by all threads behind a lock, and each user works on its own
 * shared pointer to it.
 */
#include "core/model/HourvaneCipher.h"

#include "platform/NumberText.h"

#include <QByteArray>
#include <openssl/evp.h>

#include <memory>
#include <mutex>

namespace {

// The fixed key and initialisation vector of the stored password. Changing either makes
// every stored "CloudHash" unreadable.
constexpr char CloudCipherKey[] = "Hv7kQ2mZ9xLp4WsT1bNc8RfJ3yGd6UaE"; // 32 ASCII characters
constexpr char CloudCipherIV[] = "m5TzK8qW2vRj6NpY";                  // 16 ASCII characters
// The size of the array includes the terminating zero, hence the minus one.
static_assert(sizeof(CloudCipherKey) - 1 == 32, "AES-256 takes a 32-byte key");
static_assert(sizeof(CloudCipherIV) - 1 == 16, "CBC takes a 16-byte vector");

constexpr int BlockSize = 16;

// Frees the context on each return path of RunCipher.
struct TCipherContextFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

// Runs the cipher over whole blocks without padding of its own.
bool RunCipher(const QByteArray& input, bool encrypt, QByteArray& output)
{
    TCipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return false;
    const auto* key = reinterpret_cast<const unsigned char*>(CloudCipherKey);
    const auto* iv = reinterpret_cast<const unsigned char*>(CloudCipherIV);
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1)
        return false;
    // With padding on, decryption would look for padding bytes that EncryptCloudPassword does not
    // write, and fail.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // OpenSSL may write up to one block more than the input; the final resize cuts the output to
    // what was written.
    output.resize(input.size() + BlockSize);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                         reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        return false;
    int last = 0;
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + written,
                           &last) != 1)
        return false;
    output.resize(written + last);
    return true;
}

} // namespace

QString EncryptCloudPassword(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QByteArray plain = text.toUtf8();
    // Counts UTF-8 bytes, not characters: 20 bytes leave a rest of 4, get 12 zeros and become 64
    // hex digits. Exactly 16 bytes get none.
    const qsizetype rest = plain.size() % BlockSize;
    if (rest != 0)
        plain.append(BlockSize - rest, '\0');
    QByteArray cipher;
    if (!RunCipher(plain, true, cipher))
        return QString();
    return QString::fromLatin1(cipher.toHex().toUpper());
}

// False means unreadable text, while an empty input is a success with an empty password.
// DecryptCloudPassword returns an empty string for both.
bool TryDecryptCloudPassword(const QString& hex, QString& text)
{
    text.clear();
    if (hex.isEmpty())
        return true;
    const QByteArray digits = hex.trimmed().toLatin1();
    // One block is 32 digits, so 40 digits are refused.
    if (digits.size() % (2 * BlockSize) != 0)
        return false;
    // QByteArray::fromHex skips characters that are not hex digits, so they have to be caught
    // before it.
    for (char c : digits)
        if (HexDigitValue(static_cast<uint8_t>(c)) < 0)
            return false;
    QByteArray plain;
    if (!RunCipher(QByteArray::fromHex(digits), false, plain))
        return false;
    qsizetype end = plain.size();
    while (end > 0 && plain[end - 1] == '\0')
        --end;
    plain.truncate(end);
    text = QString::fromUtf8(plain);
    return true;
}

QString DecryptCloudPassword(const QString& hex)
{
    QString text;
    if (!TryDecryptCloudPassword(hex, text))
        return QString();
    return text;
}

// --- The keyring hook ---

namespace {

std::mutex& PasswordStoreLock()
{
    static std::mutex lock;
    return lock;
}

// Returns a reference to the shared pointer itself, to be used only while PasswordStoreLock is
// held.
std::shared_ptr<THourvanePasswordStoreHook>& InstalledPasswordStore()
{
    static std::shared_ptr<THourvanePasswordStoreHook> store;
    return store;
}

} // namespace

void SetHourvanePasswordStore(std::shared_ptr<THourvanePasswordStoreHook> store)
{
    const std::lock_guard guard(PasswordStoreLock());
    InstalledPasswordStore() = std::move(store);
}

std::shared_ptr<THourvanePasswordStoreHook> HourvanePasswordStore()
{
    // A copy: a save on another thread keeps its store even when it is replaced meanwhile.
    const std::lock_guard guard(PasswordStoreLock());
    return InstalledPasswordStore();
}

// Returns what the file is to contain: the password itself, or nothing once the store has taken
// it. If the store refuses, the password stays in the file so that it is not lost.
QString CloudPasswordForFile(const QString& email, const QString& password, bool portable)
{
    const auto store = HourvanePasswordStore();
    if (!store || portable || email.isEmpty())
        return password;
    // An emptied password also removes the stored one, so that a later lookup does not bring it
    // back.
    if (password.isEmpty()) {
        store->Forget(email);
        return QString();
    }
    return store->Store(email, password) ? QString() : password;
}

bool CloudPasswordFromStore(const QString& email, QString& password)
{
    password.clear();
    const auto store = HourvanePasswordStore();
    if (!store || email.isEmpty())
        return false;
    if (store->Lookup(email, password) == THourvanePasswordStoreHook::plFound)
        return true;
    // Lookup may have written to the password before failing, so it is cleared again.
    password.clear();
    return false;
}
