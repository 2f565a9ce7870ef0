#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The system's 8-bit code page: Windows-1252. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to
// the C1 controls of the same code, so every byte decodes and decoding then encoding is exact.

// Encodes a text; a character the code page cannot hold becomes "?".
QByteArray ToCp1252(QStringView text);
// Whether every character of the text has a place in the code page.
bool FitsCp1252(QStringView text);
// Decodes bytes; every byte has a character.
QString FromCp1252(QByteArrayView bytes);
// Encodes one character; false when the code page cannot hold it.
bool CharToCp1252(char16_t c, unsigned char& byte);
char16_t Cp1252ToChar(unsigned char byte);
