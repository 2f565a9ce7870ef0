/*
 * Converts between UTF-16 text and Windows-1252 bytes. The string functions are loops over the two
 * single-character ones, which share HighTable for 0x80..0x9F and take other codes unchanged, so
 * both directions agree.
 */
#include "platform/Cp1252.h"

namespace {

// 0x80..0x9F; the five unused positions keep the C1 control of the same code, so that every
// byte survives a round trip.
constexpr char16_t HighTable[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

char16_t Cp1252ToChar(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return HighTable[byte - 0x80];
    return byte;
}

bool CharToCp1252(char16_t c, unsigned char& byte)
{
    // U+0080 to U+009F are left to the table, which holds only five of them: U+0081 encodes as
    // itself, while U+0080 is refused.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        byte = static_cast<unsigned char>(c);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (HighTable[i] == c) {
            // The table position gives the byte: U+2019 stands at index 18, so it becomes 0x92.
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

QByteArray ToCp1252(QStringView text)
{
    QByteArray out;
    // An upper bound, as each UTF-16 unit yields at most one byte.
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        unsigned char b = 0;
        if (CharToCp1252(c, b)) {
            out.append(static_cast<char>(b));
            continue;
        }
        // A surrogate pair is one character and becomes one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        // A lone surrogate also ends here, as one "?".
        out.append('?');
    }
    return out;
}

bool FitsCp1252(QStringView text)
{
    unsigned char b = 0;
    for (const QChar c : text)
        if (!CharToCp1252(c.unicode(), b))
            return false;
    return true;
}

QString FromCp1252(QByteArrayView bytes)
{
    // The characters start out undefined, so the loop must write each one.
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        p[i] = Cp1252ToChar(static_cast<unsigned char>(bytes[i]));
    return out;
}
