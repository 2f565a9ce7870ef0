#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

// Numbers as the stored files write and read them. None of these depends on the process
// locale: "." is always the decimal point.

// General format: shortest text with at most Precision significant digits, plain when the
// value lies between 1e-4 and 10^Precision, else scientific with at least ExpDigits exponent
// digits ("1,5E20", "1E-0007"). NaN gives "NAN", infinities "INF"/"-INF".
QString FloatToGeneralText(double value, int precision, int expDigits, QChar decimalSeparator);

// The stored text of a double: at most 15 significant digits, trailing zeros and point
// dropped; plain when the decimal exponent e (value = 0.d1d2... x 10^e) lies in -3..15, else
// scientific with a four-digit exponent ("1.5E0020", "5E-0005", "-1E-0005"). The stored
// files have no text for NaN or infinity: NaN is written as 0, an infinity as the largest
// double of its sign.
QString FloatToStoredText(double value);
// The same text as bytes into Out, for writers that keep no string of it; its length.
int FloatToStoredChars(double value, char (&out)[64]);

// The number at the start of a text: blanks, sign, digits, "." and digits, "e"/"E" with sign
// and digits. Stops at the first character that does not fit; "12abc" gives 12, "1,5" gives 1,
// a text that does not start with a number gives 0. A number beyond the range of a double
// reads as the largest double of its sign (never infinity), one too small for a double as 0.
double StoredTextToFloat(QStringView text);

// The integer rule: leading blanks, then an optional sign with decimal digits, or "$", "x",
// "X", "0x", "0X" with hexadecimal digits; the whole text must be used and the value must fit.
bool TryStrToInt(QStringView text, int32_t& value);
bool TryStrToInt64(QStringView text, int64_t& value);
// The same rule read as an unsigned 64-bit number (hexadecimal ids with the top bit set).
bool TryStrToUInt64(QStringView text, uint64_t& value);

// Strict integer conversion of the integer rule; a text that is no integer raises
// EConvertError with the message "'%s' is not a valid integer value".
int32_t StrToInt(QStringView text);
int64_t StrToInt64(QStringView text);

// The count decimal digits at p as a 64-bit value, below 0 when negative; false for a unit that
// is no digit or a value past 64 bits. Characters of any width (UTF-8 bytes, UTF-16 units).
template <class Unit>
bool DecimalDigitsToInt64(const Unit* p, qsizetype count, bool negative, int64_t& value)
{
    // Accumulated negatively so that the smallest value fits.
    int64_t v = 0;
    for (qsizetype i = 0; i < count; ++i) {
        if (p[i] < Unit('0') || p[i] > Unit('9'))
            return false;
        const int digit = static_cast<int>(p[i] - Unit('0'));
        if (v < (INT64_MIN + digit) / 10)
            return false;
        v = v * 10 - digit;
    }
    if (!negative) {
        if (v == INT64_MIN)
            return false;
        v = -v;
    }
    value = v;
    return true;
}

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
int HexDigitValue(char16_t c);

// "$" followed by at least 8 upper-case hexadecimal digits ("$%.8x" of the 64-bit value).
QString HexId(uint64_t value);
// The same text in Out, for writers that keep no string of it.
QLatin1StringView HexIdChars(uint64_t value, char (&out)[20]);
