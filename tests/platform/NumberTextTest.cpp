/*
 * Checks the conversions between numbers and text that must not depend on the locale: floating
 * point values in their stored form, signed and unsigned integers, and hex ids. The readers differ
 * in strictness: the floating point one takes the number a text begins with and falls back to 0,
 * while the integer ones accept the entire text or refuse it. Tables pin the edge cases, writer
 * and reader are run against each other, and generated decimals are compared with std::from_chars.
 */
#include "platform/NumberText.h"
#include "platform/Exceptions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

// Runs a second time under de_DE (decimal comma): stored numbers must not notice.
TEST(NumberTextLocale, FloatToStoredTextUsesTheStoredForm)
{
    // At most 15 significant digits are written, without trailing zeros. Plain notation serves
    // from 0.0001 to below 1e15; outside that the exponent has at least four digits and no plus.
    // The choice follows the rounding: 999999999999999.9 rounds to 1e15 and so becomes 1E0015.
    // Infinity is written as the largest double and NaN as 0, so the text is a number in those
    // cases too.
    const struct
    {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-2.5, "-2.5"},
        {45123.4567890123, "45123.4567890123"},
        {0.0001, "0.0001"},
        {0.1, "0.1"},
        {1E20, "1E0020"},
        {1.5e20, "1.5E0020"},
        {-0.00001, "-1E-0005"},
        {0.00005, "5E-0005"},
        {100, "100"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E0015"},
        {1.25e-300, "1.25E-0300"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {999999999999999.9, "1E0015"},
        {0.000999999999999999999, "0.001"},
        {45123.999999999999999, "45124"},
        {std::numeric_limits<double>::max(), "1.79769313486232E0308"},
        {std::numeric_limits<double>::infinity(), "1.79769313486232E0308"},
        {-std::numeric_limits<double>::infinity(), "-1.79769313486232E0308"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStoredText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumberTextLocale, StoredTextToFloatReadsThePrefixNumber)
{
    // The longest beginning that forms a number counts: "5e-2x" is 0.05, but "5e+" is 5, as its
    // exponent has no digits. Values beyond the range are clamped. The largest double needs this,
    // because its stored text was rounded up to 1.79769313486232E0308, just above what a double
    // holds. A zero mantissa stays 0 whatever its exponent.
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"12abc", 12},
        {"1,5", 1},
        {"abc", 0},
        {"", 0},
        {"  -2.5", -2.5},
        {"+7", 7},
        {"1.5E0020", 1.5e20},
        {"-1E-0005", -0.00001},
        {"5e", 5},
        {"5e+", 5},
        {"5e-2x", 0.05},
        {".5", 0.5},
        {"3.", 3},
        {"-", 0},
        {"1.79769313486232E0308", std::numeric_limits<double>::max()},
        {"-1E999999999999", -std::numeric_limits<double>::max()},
        {"1e-999999", 0},
        {"0.00000000000000000000001e999999999999999999", std::numeric_limits<double>::max()},
        {"0e999999", 0},
        // Longer than any number the files hold.
        {"0.1000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0.1},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000E-2", 1e70},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoredTextToFloat(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(NumberTextLocale, StoredTextRoundTripsEveryDoubleToFifteenDigits)
{
    for (double v : {0.1, -1e-5, 1e15, 1e20, 45123.4567890123, 1e-300, 6.02214076e23}) {
        // Rounding to 15 digits moves a value by up to 5e-15 of its size, so exact equality cannot
        // be asked; 1e-14 leaves a little room.
        const double back = StoredTextToFloat(FloatToStoredText(v));
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

// Short plain decimals take a quicker road than the general parser: every digit count and
// point place up to where the quick road ends and past it, with both signs, must give the
// bits the correctly rounded parse gives.
TEST(NumberTextLocale, StoredTextShortDecimalsRoundExactly)
{
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    // A xorshift generator with a fixed seed gives the same texts in each run, so a failure can be
    // repeated. The state must not start at 0, since it would stay there.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // A double holds every integer of 15 digits exactly, but not every one of 17, as these can
    // exceed 2^53. Running to 17 covers both sides.
    for (int digits = 1; digits <= 17; ++digits) {
        for (int round = 0; round < 400; ++round) {
            std::string text = (round % 3 == 0) ? "-" : "";
            const int point = static_cast<int>(next() % static_cast<uint64_t>(digits + 1));
            for (int i = 0; i < digits; ++i) {
                // A point at 0 or at the end leaves a text without one: with three digits, 1 gives
                // the form 1.23, while 0 and 3 give 123.
                if (i == point && i > 0)
                    text += '.';
                text += static_cast<char>('0' + next() % 10);
            }
            double expected = 0;
            std::from_chars(text.data(), text.data() + text.size(), expected);
            const double got = StoredTextToFloat(QString::fromLatin1(text));
            // Bits are compared because == takes -0.0 and 0.0 for equal, and "-0" can come up
            // among the short texts.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
        }
    }
    // The reader keeps the sign of a zero, although the writer drops it.
    EXPECT_TRUE(std::signbit(StoredTextToFloat(u"-0.0")));
    EXPECT_EQ(StoredTextToFloat(u"1.2.3"), 1.2);
    EXPECT_EQ(StoredTextToFloat(u" 0.19"), 0.19);
}

TEST(NumberText, IntegerRule)
{
    // Leading spaces are skipped, but a tab or a trailing space is refused. Hex begins with $, x
    // or 0x, takes no sign and fills the bits of the target type: $FFFFFFFF is -1 in 32 bits and
    // 4294967295 in 64. Decimals must lie within the signed range, so 2147483648 fails in 32 bits.
    const struct
    {
        const char* text;
        bool ok32;
        int32_t v32;
        bool ok64;
        int64_t v64;
    } cases[] = {
        {"0", true, 0, true, 0},
        {"  42", true, 42, true, 42},
        {"42 ", false, 0, false, 0},
        {"+42", true, 42, true, 42},
        {"-42", true, -42, true, -42},
        {"$FF", true, 255, true, 255},
        {"xff", true, 255, true, 255},
        {"X1F", true, 31, true, 31},
        {"0x10", true, 16, true, 16},
        {"0X10", true, 16, true, 16},
        {"$FFFFFFFF", true, -1, true, 0xFFFFFFFF},
        {"$100000000", false, 0, true, 0x100000000},
        {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
        {"-$10", false, 0, false, 0},
        {"2147483647", true, 2147483647, true, 2147483647},
        {"2147483648", false, 0, true, 2147483648LL},
        {"-2147483648", true, INT32_MIN, true, -2147483648LL},
        {"9223372036854775807", false, 0, true, INT64_MAX},
        {"9223372036854775808", false, 0, false, 0},
        {"-9223372036854775808", false, 0, true, INT64_MIN},
        {"99999999999999999999999", false, 0, false, 0},
        {"", false, 0, false, 0},
        {"   ", false, 0, false, 0},
        {"$", false, 0, false, 0},
        {"0x", false, 0, false, 0},
        {"-", false, 0, false, 0},
        {"12abc", false, 0, false, 0},
        {"1.0", false, 0, false, 0},
        {"\t1", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        int32_t v32 = 7;
        int64_t v64 = 7;
        EXPECT_EQ(TryStrToInt(text, v32), c.ok32) << c.text;
        if (c.ok32) {
            EXPECT_EQ(v32, c.v32) << c.text;
        }
        EXPECT_EQ(TryStrToInt64(text, v64), c.ok64) << c.text;
        if (c.ok64) {
            EXPECT_EQ(v64, c.v64) << c.text;
        }
    }
}

TEST(NumberText, UnsignedReadsFullWidthIdsAndStrictFormsRaise)
{
    uint64_t u = 0;
    // The full unsigned range is readable in both notations. One more than the maximum, a minus
    // sign or hex wider than 64 bits is refused, not wrapped round.
    ASSERT_TRUE(TryStrToUInt64(u"$FFFFFFFFFFFFFFFF", u));
    EXPECT_EQ(u, UINT64_MAX);
    ASSERT_TRUE(TryStrToUInt64(u"18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(TryStrToUInt64(u"18446744073709551616", u));
    EXPECT_FALSE(TryStrToUInt64(u"-1", u));
    EXPECT_FALSE(TryStrToUInt64(u"$1FFFFFFFFFFFFFFFF", u));

    EXPECT_EQ(StrToInt(u" -17"), -17);
    EXPECT_EQ(StrToInt64(u"$7FFFFFFFFFFFFFFF"), INT64_MAX);
    // EXPECT_THROW would check the type alone, so the exception is caught by hand to compare its
    // message, which quotes the refused text. FAIL covers a call that returns normally.
    try {
        StrToInt(u"12abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'12abc' is not a valid integer value"));
    }
    EXPECT_THROW(StrToInt64(u""), EConvertError);
}

TEST(NumberText, HexIdIsUpperCaseWithAtLeastEightDigits)
{
    EXPECT_EQ(HexId(0), QStringLiteral("$00000000"));
    EXPECT_EQ(HexId(0x1e240), QStringLiteral("$0001E240"));
    EXPECT_EQ(HexId(0xABCDEF0123ULL), QStringLiteral("$ABCDEF0123"));
    EXPECT_EQ(HexId(UINT64_MAX), QStringLiteral("$FFFFFFFFFFFFFFFF"));
    // This id has its top bit set, so it would be negative as a signed number; the unsigned reader
    // has to return it unchanged.
    uint64_t back = 0;
    ASSERT_TRUE(TryStrToUInt64(HexId(0x8000000000000001ULL), back));
    EXPECT_EQ(back, 0x8000000000000001ULL);
}
