#pragma once

#include <QString>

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
