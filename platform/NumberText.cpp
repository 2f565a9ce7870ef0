/*
 * Converts integers and floating-point numbers to and from text without consulting a locale. The
 * integer functions share one reader that yields a sign and a 64-bit magnitude, and the range of
 * the target type is applied afterwards. Both float writers fill a stack buffer through one
 * formatting routine. Stored floats are read by a quick path for short plain decimals, and what it
 * declines goes to a tolerant parser that rebuilds the number for std::from_chars. Bad integer
 * text makes the Try functions return false and the StrTo functions throw, while bad float text
 * reads as 0.
 */
#include "platform/NumberText.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// A decimal of up to 15 significant digits survives the trip through a double and back. The sum
// 0.1 + 0.2 is therefore stored as "0.3", where 17 digits would show its rounding error.
constexpr int StoredDigits = 15;

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The integer rule, read into a sign and a magnitude; the caller checks the range of its
// width. Hexadecimal texts have no sign: their digits are the bit pattern of the value.
struct TIntegerText
{
    bool negative = false;
    bool hex = false;
    uint64_t magnitude = 0;
};

// Inline here: an activity's id is sixteen hexadecimal digits.
inline int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Leading blanks are skipped, but anything after the digits, a blank included, fails the whole
// text. "$1F", "x1F" and "0x1F" all read as 31. A sign cannot precede a hexadecimal prefix, and a
// sign or prefix with no digit after it fails.
bool ReadIntegerText(QStringView text, TIntegerText& result)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    if (i >= n)
        return false;
    const char16_t c = text[i].unicode();
    if (c == u'$' || c == u'x' || c == u'X') {
        result.hex = true;
        ++i;
    } else if (c == u'0' && i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        result.hex = true;
        i += 2;
    } else if (c == u'+' || c == u'-') {
        result.negative = c == u'-';
        ++i;
    }
    if (i >= n)
        return false;
    uint64_t value = 0;
    if (result.hex) {
        for (; i < n; ++i) {
            const int d = HexDigit(text[i].unicode());
            // The top four bits must still be empty before the shift. Sixteen significant digits
            // fit, a seventeenth is refused, and leading zeros cost nothing.
            if (d < 0 || value > (std::numeric_limits<uint64_t>::max() >> 4))
                return false;
            value = (value << 4) | static_cast<uint64_t>(d);
        }
    } else {
        for (; i < n; ++i) {
            const char16_t d = text[i].unicode();
            if (!IsDigit(d))
                return false;
            const uint64_t digit = d - u'0';
            // Tested before the multiplication, since a wrapped result could not be recognised
            // afterwards. With value at 1844674407370955161 a next digit 5 still gives the 64-bit
            // maximum, and a 6 is refused.
            if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
                return false;
            value = value * 10 + digit;
        }
    }
    result.magnitude = value;
    return true;
}

template <typename T> bool ToSigned(const TIntegerText& t, T& value)
{
    using U = std::make_unsigned_t<T>;
    if (t.hex) {
        // The digits must fit the width of T and are then taken as its bits: for 32 bits
        // "$FFFFFFFF" gives -1 and "$100000000" is refused.
        if (t.magnitude > std::numeric_limits<U>::max())
            return false;
        value = static_cast<T>(static_cast<U>(t.magnitude));
        return true;
    }
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (t.negative) {
        if (t.magnitude > limit + 1)
            return false;
        // The minimum has its own case because its magnitude has no positive counterpart in T:
        // 2147483648 cannot be held in 32 signed bits and then negated.
        value =
            t.magnitude == limit + 1 ? std::numeric_limits<T>::min() : -static_cast<T>(t.magnitude);
    } else {
        if (t.magnitude > limit)
            return false;
        value = static_cast<T>(t.magnitude);
    }
    return true;
}

} // namespace

int HexDigitValue(char16_t c)
{
    return HexDigit(c);
}

namespace {

// The general format of a finite value with "." as the point, into Out; its length.
int FloatToGeneralChars(double value, int precision, int expDigits, char (&out)[64])
{
    // Negative zero also compares equal to 0, so it is written as "0" without its sign.
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    // Seventeen digits are enough to tell any two doubles apart, and the cap keeps the digits
    // within their array below.
    precision = std::clamp(precision, 1, 17);

    char buf[64];
    // One digit stands before the point, hence precision - 1. The exponent is read from the
    // rounded text, so a carry is already in it: 9.99 at two digits comes out as "1.0e+01".
    const auto res = std::to_chars(buf, buf + sizeof(buf), std::fabs(value),
                                   std::chars_format::scientific, precision - 1);
    const char* end = res.ptr;
    const char* ePos = static_cast<const char*>(std::memchr(buf, 'e', end - buf));
    char digits[20];
    int digitCount = 0;
    for (const char* p = buf; p < ePos; ++p)
        if (*p >= '0' && *p <= '9')
            digits[digitCount++] = *p;
    while (digitCount > 1 && digits[digitCount - 1] == '0')
        --digitCount;
    int exponent = 0;
    // std::from_chars accepts a minus sign but no plus, so a plus is stepped over.
    std::from_chars(ePos + 1 + (ePos[1] == '+' ? 1 : 0), end, exponent);
    const int e = exponent + 1; // value = 0.d1d2... x 10^e

    // Built in a byte buffer and turned into a string once: the grid writes a text per cell.
    int n = 0;
    const char point = '.';
    auto put = [&](char c) { out[n++] = c; };
    auto putDigits = [&](int from, int count) {
        for (int k = 0; k < count; ++k)
            put(digits[from + k]);
    };
    if (value < 0)
        put('-');
    // Plain notation runs from 0.0001 up to as many integer digits as the precision allows. At 15
    // digits 1E14 is written out in full and 1E15 becomes "1E15"; 0.00001 becomes "1E-5".
    if (e >= -3 && e <= precision) {
        // The point falls before, after or inside the digits. 0.05 has the digit 5 and e = -1,
        // giving "0.", one zero and "5"; 1200 has the digits 12 and e = 4, giving "12" and two
        // zeros; 1234.5 has e = 4 and is split after "1234".
        if (e <= 0) {
            put('0');
            put(point);
            for (int k = 0; k < -e; ++k)
                put('0');
            putDigits(0, digitCount);
        } else if (digitCount <= e) {
            putDigits(0, digitCount);
            for (int k = 0; k < e - digitCount; ++k)
                put('0');
        } else {
            putDigits(0, e);
            put(point);
            putDigits(e, digitCount - e);
        }
    } else {
        put(digits[0]);
        if (digitCount > 1) {
            put(point);
            putDigits(1, digitCount - 1);
        }
        put('E');
        int shown = e - 1;
        if (shown < 0) {
            put('-');
            shown = -shown;
        }
        // The exponent's digits come out last one first, so they are collected here and put in
        // reverse after the padding zeros. With expDigits 4, 1E20 is written as "1E0020".
        char exp[8];
        int expLength = 0;
        do {
            exp[expLength++] = static_cast<char>('0' + shown % 10);
            shown /= 10;
        } while (shown > 0);
        for (int k = expLength; k < std::min(expDigits, 6); ++k)
            put('0');
        while (expLength > 0)
            put(exp[--expLength]);
    }
    return n;
}

} // namespace

QString FloatToGeneralText(double value, int precision, int expDigits, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    char out[64];
    QString text = QString::fromLatin1(out, FloatToGeneralChars(value, precision, expDigits, out));
    // The routine writes at most one point and no group separators, so the replacement touches
    // nothing but the decimal point.
    if (decimalSeparator != QLatin1Char('.'))
        text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

int FloatToStoredChars(double value, char (&out)[64])
{
    // The stored files have no text for NaN and infinity, and the number reader would turn
    // "INF" into 0. NaN is stored as 0, an infinity as the largest double, which the reader
    // gives back as it is.
    if (std::isnan(value))
        value = 0;
    if (std::isinf(value))
        value =
            value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    // Fifteen digits round the largest double up to 1.79769313486232E0308, which lies beyond the
    // range of a double. StoredTextToFloat gets the largest double back from that text through its
    // own handling of overflow.
    return FloatToGeneralChars(value, StoredDigits, 4, out);
}

QString FloatToStoredText(double value)
{
    char out[64];
    return QString::fromLatin1(out, FloatToStoredChars(value, out));
}

namespace {

// The characters of a number for the parser: on the stack, as nearly every number is short.
class TNumberChars
{
public:
    void push_back(char c)
    {
        if (fSize < sizeof(fFixed))
            fFixed[fSize] = c;
        else {
            // The 65th character moves the text into the string, first 64 included, so the
            // characters stay in one contiguous run as std::from_chars needs. From then on data()
            // points into the string, and a further push_back may move it.
            if (fLong.empty())
                fLong.assign(fFixed, sizeof(fFixed));
            fLong.push_back(c);
        }
        ++fSize;
    }
    const char* data() const { return fSize <= sizeof(fFixed) ? fFixed : fLong.data(); }
    size_t size() const { return fSize; }

private:
    char fFixed[64];
    std::string fLong;
    size_t fSize = 0;
};

// The common stored number, a plain decimal of at most 15 digits with nothing after it, read
// directly: its digits as an integer are exact in a double, and so is the power of ten it is
// divided by, so the one division rounds exactly as the general parser does. False leaves
// anything else (exponents, long or odd texts) to the general parser.
bool ShortDecimalToFloat(QStringView text, double& result)
{
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr int MaxDigits = 15;
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    while (p < end && *p == u' ')
        ++p;
    bool negative = false;
    if (p < end && (*p == u'+' || *p == u'-'))
        negative = *p++ == u'-';
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c >= u'0' && c <= u'9') {
            // Leading zeros count as well, so a few numbers that would be exact still take the
            // general parser. The limit also keeps fraction within the table.
            if (++count > MaxDigits)
                return false;
            digits = digits * 10 + static_cast<uint64_t>(c - u'0');
            fraction += point;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (count == 0)
        return false;
    // "12.50" arrives here as digits 1250 and fraction 2, and 1250 / 100 gives 12.5.
    const double value = static_cast<double>(digits) / PowersOfTen[fraction];
    result = negative ? -value : value;
    return true;
}

} // namespace

// Reads the number the text begins with and ignores the rest: "12abc" gives 12, and a text with no
// number gives 0.
double StoredTextToFloat(QStringView text)
{
    if (double value = 0; ShortDecimalToFloat(text, value))
        return value;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    TNumberChars number;
    if (negative)
        number.push_back('-');
    const qsizetype intStart = i;
    while (i < n && IsDigit(text[i].unicode()))
        number.push_back(static_cast<char>(text[i++].unicode()));
    const qsizetype intDigits = i - intStart;
    qsizetype fracDigits = 0;
    qsizetype fracLeadingZeros = 0;
    bool fracNonZeroSeen = false;
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < n && IsDigit(text[j].unicode())) {
            if (text[j] != u'0')
                fracNonZeroSeen = true;
            else if (!fracNonZeroSeen)
                ++fracLeadingZeros;
            ++j;
        }
        fracDigits = j - i - 1;
        // A point without digits on either side adds nothing. ".5" is rebuilt as "0.5".
        if (intDigits + fracDigits > 0) {
            if (intDigits == 0)
                number.push_back('0');
            number.push_back('.');
            for (qsizetype k = i + 1; k < j; ++k)
                number.push_back(static_cast<char>(text[k].unicode()));
            i = j;
        }
    }
    if (intDigits + fracDigits == 0)
        return 0.0;

    int64_t expValue = 0;
    bool expHuge = false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        // An "E" with no digits after it is ignored along with its sign, so "1E+" reads as 1.
        if (j < n && IsDigit(text[j].unicode())) {
            for (; j < n && IsDigit(text[j].unicode()); ++j) {
                // The value stops growing at nine significant digits, well inside 64 bits; further
                // digits only set the flag.
                if (expValue < 100000000)
                    expValue = expValue * 10 + (text[j].unicode() - u'0');
                else
                    expHuge = true;
            }
            if (expNegative)
                expValue = -expValue;
        }
    }

    // The decimal magnitude of the number, to tell an overflow from an underflow.
    qsizetype firstIntNonZero = intStart;
    while (firstIntNonZero < intStart + intDigits && text[firstIntNonZero] == u'0')
        ++firstIntNonZero;
    const qsizetype significantInt = intStart + intDigits - firstIntNonZero;
    const bool isZero = significantInt == 0 && !fracNonZeroSeen;
    // Zero is settled before the exponent is weighed, or "0E999" would count as an overflow.
    if (isZero)
        return negative ? -0.0 : 0.0;
    // This is the power of ten when the number is written as 0.d1d2...: 123.4E5 gives 3 + 5 = 8,
    // and 0.00012E-3 gives -3 - 3 = -6.
    const int64_t magnitude = (significantInt > 0 ? static_cast<int64_t>(significantInt)
                                                  : -static_cast<int64_t>(fracLeadingZeros)) +
                              expValue;

    const double huge =
        negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    const double tiny = negative ? -0.0 : 0.0;
    if (expHuge || magnitude > 400)
        return expValue > 0 ? huge : tiny;
    if (magnitude < -400)
        return tiny;
    if (expValue != 0) {
        number.push_back('e');
        for (const char c : std::to_string(expValue))
            number.push_back(c);
    }
    double result = 0.0;
    const auto res = std::from_chars(number.data(), number.data() + number.size(), result,
                                     std::chars_format::general);
    // std::from_chars reports numbers too large and too small with the same code. "1E350" has
    // magnitude 351 and "1E-350" has -349, so the sign tells them apart.
    if (res.ec == std::errc::result_out_of_range) {
        // A number beyond the range of a double reads as the largest double of its sign, a
        // number too small for one as 0: both print and compute sanely later.
        return magnitude > 0 ? huge : tiny;
    }
    if (res.ec != std::errc())
        return 0.0;
    return result;
}

bool TryStrToInt(QStringView text, int32_t& value)
{
    TIntegerText t;
    return ReadIntegerText(text, t) && ToSigned(t, value);
}

bool TryStrToInt64(QStringView text, int64_t& value)
{
    TIntegerText t;
    return ReadIntegerText(text, t) && ToSigned(t, value);
}

bool TryStrToUInt64(QStringView text, uint64_t& value)
{
    TIntegerText t;
    if (!ReadIntegerText(text, t))
        return false;
    // "-0" is accepted as 0; other negative numbers have no unsigned value.
    if (t.negative && t.magnitude != 0)
        return false;
    value = t.magnitude;
    return true;
}

int32_t StrToInt(QStringView text)
{
    int32_t value = 0;
    // Empty text and a number too big for 32 bits throw just as letters do, so a returned 0 means
    // that the text said 0.
    if (!TryStrToInt(text, value))
        throw NotAnIntegerError(text.toString());
    return value;
}

int64_t StrToInt64(QStringView text)
{
    int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throw NotAnIntegerError(text.toString());
    return value;
}

QString HexId(uint64_t value)
{
    char text[20];
    // The view points into the local buffer, so the QString has to take its copy before the
    // function returns.
    return QString(HexIdChars(value, text));
}

// Pads to eight digits and lets longer values grow: 26 gives "$0000001A" and the longest id takes
// 17 characters. No terminator is written, and the view is valid only as long as the caller's
// buffer. The "$" lets TryStrToUInt64 read the text back.
QLatin1StringView HexIdChars(uint64_t value, char (&out)[20])
{
    char digits[16];
    const auto res = std::to_chars(digits, digits + sizeof(digits), value, 16);
    const qsizetype len = res.ptr - digits;
    qsizetype at = 0;
    out[at++] = '$';
    for (qsizetype i = len; i < 8; ++i)
        out[at++] = '0';
    // std::to_chars writes hexadecimal letters in lower case, so they are raised here.
    for (const char* p = digits; p < res.ptr; ++p)
        out[at++] = *p >= 'a' ? static_cast<char>(*p - 'a' + 'A') : *p;
    return QLatin1StringView(out, at);
}
