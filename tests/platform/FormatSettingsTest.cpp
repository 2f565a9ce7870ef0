/*
 * Checks how numbers, dates and times are written and read under given separators and patterns.
 * Most tests pass a settings value, built from a named locale or filled by hand, straight to the
 * function under test, so the machine's locale does not matter to them. One test instead watches
 * the process-wide settings, which scoped objects replace and give back. The reading tests walk
 * tables of typed text and look at the value only where the reading should succeed.
 */
#include "platform/FormatSettings.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatFloat.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(FormatSettings, ComesFromTheLocale)
{
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    // The comma already marks decimals in de_DE, so lists are split at semicolons there; en_US,
    // with its decimal point, keeps the comma.
    EXPECT_EQ(de.ListSeparator, QLatin1Char(';'));
    EXPECT_EQ(de.ShortDateFormat, QStringLiteral("dd.mm.yy"));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    // Minutes are written nn, which leaves mm to mean the month.
    EXPECT_EQ(de.ShortTimeFormat, QStringLiteral("hh:nn"));
    EXPECT_EQ(de.LongTimeFormat, QStringLiteral("hh:nn:ss"));

    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(us.ListSeparator, QLatin1Char(','));
    EXPECT_EQ(us.ShortDateFormat, QStringLiteral("m/d/yy"));
    EXPECT_EQ(us.DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(us.ShortTimeFormat, QStringLiteral("h:nn ampm"));

    // A month in words cannot be typed as a number.
    const TFormatSettings c = TFormatSettings::FromLocale(QLocale::c());
    EXPECT_EQ(c.ShortDateFormat, QStringLiteral("yyyy-mm-dd"));
    EXPECT_EQ(c.DateSeparator, QLatin1Char('-'));
}

TEST(FormatSettingsLocale, TheProcessSettingsFollowTheSystemAndCanBeReplaced)
{
    // Compared with what QLocale reports instead of a fixed character, so the test holds under any
    // system locale.
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLocale::system().decimalPoint().at(0));
    {
        TScopedFormatSettings scoped(QLocale(QStringLiteral("de_DE")));
        EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
        {
            TScopedFormatSettings inner(QLocale(QStringLiteral("en_US")));
            EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char('.'));
        }
        // Scopes nest: leaving the inner one must bring back de_DE, not the system's settings.
        EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
    }
    EXPECT_EQ(FormatSettings().DecimalSeparator, QLocale::system().decimalPoint().at(0));
}

TEST(FormatSettings, ReadsWholeNumbersOnly)
{
    // The whole text has to form a number: outer blanks, a plus sign, a missing digit on one side
    // of the point and an exponent pass, while trailing letters, a bare E, grouping commas and hex
    // do not. Too large a value (1e999) is refused, but too small a one (1e-999) reads as 0.
    const struct
    {
        const char* text;
        char separator;
        bool ok;
        double value;
    } cases[] = {
        {"1.5", '.', true, 1.5},  {" -2.25 ", '.', true, -2.25}, {"1,5", ',', true, 1.5},
        {"1,5", '.', false, 0},   {"1.5", ',', false, 0},        {"12abc", '.', false, 0},
        {"", '.', false, 0},      {".5", '.', true, 0.5},        {"5.", '.', true, 5},
        {"1E3", '.', true, 1000}, {"1e-2", '.', true, 0.01},     {"1E", '.', false, 0},
        {"+7", '.', true, 7},     {"-", '.', false, 0},          {"1,000.5", '.', false, 0},
        {"1e999", '.', false, 0}, {"1e-999", '.', true, 0},      {"0x10", '.', false, 0},
    };
    for (const auto& c : cases) {
        // No case expects -99, so a success that stores nothing is noticed.
        double v = -99;
        EXPECT_EQ(TryTextToFloat(QString::fromUtf8(c.text), v, QLatin1Char(c.separator)), c.ok)
            << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

TEST(FormatSettings, WritesTheGeneralFormat)
{
    const QChar comma = QLatin1Char(',');
    // The second argument limits the significant digits and the third pads the exponent: 1.5e-7
    // with 4 ends in E-0007.
    EXPECT_EQ(FloatToGeneralText(2.5, 15, 0, comma), QStringLiteral("2,5"));
    EXPECT_EQ(FloatToGeneralText(1.0 / 3, 15, 0, comma), QStringLiteral("0,333333333333333"));
    EXPECT_EQ(FloatToGeneralText(123456.78, 7, 2, comma), QStringLiteral("123456,8"));
    EXPECT_EQ(FloatToGeneralText(123456.78, 15, 2, comma), QStringLiteral("123456,78"));
    EXPECT_EQ(FloatToGeneralText(1e20, 15, 0, comma), QStringLiteral("1E20"));
    EXPECT_EQ(FloatToGeneralText(1.5e-7, 16, 4, comma), QStringLiteral("1,5E-0007"));
    EXPECT_EQ(FloatToGeneralText(0.0001, 15, 0, comma), QStringLiteral("0,0001"));
    EXPECT_EQ(FloatToGeneralText(-0.0, 15, 0, comma), QStringLiteral("0"));
    // Eight digits stand before the point but only 7 are allowed, so the exponent form is used and
    // 1.2345678 rounds to 1,234568.
    EXPECT_EQ(FloatToGeneralText(12345678, 7, 2, comma), QStringLiteral("1,234568E07"));
}

TEST(FormatSettings, FormatsPictureMasks)
{
    TFormatSettings s;
    // Point and comma in a mask are placeholders. With the two swapped here, copying them
    // unchanged would show up: "#,##0.00" turns 1234567.891 into 1.234.567,89.
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char('.');
    // A 0 in the mask forces a digit and a # does not: "000" makes 007 of 7, "#.##" makes ,5 of
    // 0.5. The percent sign is plain text, with no multiplying by 100. E+ shows a plus in the
    // exponent, E- leaves it out.
    const struct
    {
        const char* mask;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 1234.5, "1234,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0", -1234, "-1.234"},
        {"0.00", -0.001, "0,00"}, // never "-0,00"
        {"0", -0.4, "0"},
        {"0.00", 1.005, "1,00"}, // the exact binary value, as FloatToUserText
        {"0.0%", 12.34, "12,3%"},
        {"0.0 kb", 3, "3,0 kb"},
        {"#.##", 0.5, ",5"},
        {"0.##", 2, "2"},
        {"0.##", 2.1, "2,1"},
        {"000", 7, "007"},
        {"0.00E+00", 12345, "1,23E+04"},
        {"0.0E-0", 0.00012, "1,2E-4"},
        {"0.0E-0", 1200, "1,2E3"},
        {"\"x\"0", 5, "x5"},
        {"0.00", 1e300, nullptr},
    };
    for (const auto& c : cases) {
        const QString shown = FormatFloat(QString::fromUtf8(c.mask), c.value, s);
        // A null text marks 1e300, whose roughly 300 digits are not spelled out; the ending alone
        // shows that the fixed form was kept.
        if (c.text) {
            EXPECT_EQ(shown, QString::fromUtf8(c.text)) << c.mask << " " << c.value;
        } else {
            EXPECT_TRUE(shown.endsWith(QStringLiteral(",00"))) << shown.toStdString();
        }
    }
}

TEST(FormatSettings, ReadsTypedDatesAndTimes)
{
    // A date typed without a year takes it from the clock, so the clock is held in 2024 before
    // anything is read.
    TFakeClock clock(EncodeDate(2024, 6, 1));
    TScopedClock scopedClock(clock);
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QStringLiteral("de_DE")));
    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QStringLiteral("en_US")));
    // Date and time add up to one number, so a time alone read as kind 2 is the sum with a zero
    // date.
    const struct
    {
        const TFormatSettings* s;
        const char* text;
        int kind; // 0 date, 1 time, 2 date and time
        bool ok;
        double value;
    } cases[] = {
        {&de, "15.03.2024", 0, true, EncodeDate(2024, 3, 15)},
        {&de, "5.3.24", 0, true, EncodeDate(2024, 3, 5)},
        {&de, "5.3.75", 0, true, EncodeDate(1975, 3, 5)},
        {&de, "5.3", 0, true, EncodeDate(2024, 3, 5)}, // this year
        {&de, "45000", 0, false, 0},                   // a day number stays a number
        {&de, "31.02.2024", 0, false, 0},
        {&de, "5.3.202", 0, false, 0},
        {&us, "3/15/2024", 0, true, EncodeDate(2024, 3, 15)},
        {&us, "15/3/2024", 0, false, 0},
        {&de, "13:45", 1, true, EncodeTime(13, 45, 0, 0)},
        {&de, "13:45:30", 1, true, EncodeTime(13, 45, 30, 0)},
        {&de, "13", 1, false, 0},
        {&de, "24:00", 1, false, 0},
        {&us, "1:45 PM", 1, true, EncodeTime(13, 45, 0, 0)},
        {&us, "12:00 am", 1, true, 0},
        {&us, "13:00 PM", 1, false, 0},
        {&de, "15.03.2024 08:30", 2, true, EncodeDate(2024, 3, 15) + EncodeTime(8, 30, 0, 0)},
        {&de, "08:30", 2, true, EncodeTime(8, 30, 0, 0)},
        {&de, "15.03.2024 8", 2, false, 0},
        {&de, "1,5", 2, false, 0},
    };
    for (const auto& c : cases) {
        // Midnight is 0, so the start value has to differ from it: at 0, "12:00 am" would pass
        // without being stored.
        double v = -1;
        const QString text = QString::fromUtf8(c.text);
        const bool ok = c.kind == 0   ? TryTextToDate(text, v, *c.s)
                        : c.kind == 1 ? TryTextToTime(text, v, *c.s)
                                      : TryTextToDateTime(text, v, *c.s);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
        }
    }
}
