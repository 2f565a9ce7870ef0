/*
 * Checks the conversions between grid texts and date, time or duration values held as doubles in
 * days. Formatting functions return the text, while parsing functions return success and write the
 * value through a reference. Results can depend on the active format settings, so some tests
 * install a locale for their own scope and the duration parser test adapts its expectations to the
 * one in force. Most checks are tables of input and expected output.
 */
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

// Hours run on past 24 and do not spill into days, so 1.5 days is 36:00. The sign is written only
// if something remains after rounding: -1e-9 days gives 00:00 without a minus.
TEST(GridDateTexts, FormatsDurations)
{
    const struct
    {
        double days;
        bool seconds;
        const char* text;
    } cases[] = {
        {1.5, false, "36:00"},      {1.5, true, "36:00:00"},       {0.25, false, "06:00"},
        {1.0 / 24, false, "01:00"}, {1.0 / 24, true, "01:00:00"}, // never 00:59
        {-1.5, false, "-36:00"},    {-0.25, true, "-06:00:00"},    {0, false, "00:00"},
        {5.0, false, "120:00"},     {100.0 / 24, false, "100:00"}, {-1e-9, false, "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDurationText(c.days, c.seconds), QString::fromUtf8(c.text)) << c.days;
}

TEST(GridDateTextsLocale, ParsesDurations)
{
    // The separator is read from the active settings and not set here, so the table holds under
    // either convention: "1.5" must parse where the point is the decimal mark and fail where the
    // comma is, and "1,5" the other way round.
    const bool comma = FormatSettings().DecimalSeparator == QLatin1Char(',');
    const struct
    {
        const char* text;
        bool ok;
        // Compared only for texts that should parse. The limits are not symmetrical: 60 minutes is
        // accepted and carries into the next hour, so 1:60 is 2 hours, while 75 minutes is
        // refused.
        double hours;
    } cases[] = {
        {"90m", true, 1.5},
        {"2h", true, 2},
        {"1:30", true, 1.5},
        {"1:75", false, 0},
        {"1:60", true, 2},
        {"1:30:15", true, 1.5 + 15.0 / 3600},
        // Only a colon parts hours and minutes: a point is the decimal mark of hours where the
        // locale has it, else no duration. "1.5" is never 1:05, "1.30" never 1:30.
        {"1.5", !comma, 1.5},
        {"1.30", !comma, 1.3},
        {"0.25", !comma, 0.25},
        {"1.05", !comma, 1.05},
        {"1.75", !comma, 1.75},
        {"0.5", !comma, 0.5},
        {"-1.5", !comma, -1.5},
        {"1.125", !comma, 1.125},
        {"1,30", comma, 1.3},
        {"abc", false, 0},
        {"", false, 0},
        {"-1:30", true, -1.5},
        {"25:00", true, 25},
        {":30", false, 0},
        {"1:", false, 0},
        {"1:30:61", false, 0},
        {"1,5", comma, 1.5},
        {"3", true, 3},
        {"--1:00", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a parser that reports success without writing a
        // result is caught.
        double v = -99;
        EXPECT_EQ(ParseDurationText(QString::fromUtf8(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(v * 24, c.hours, 1e-9) << c.text;
        }
    }
}

// Single day and month letters are doubled, a two-digit year becomes four digits and capitals
// become lower case, while the order and separators stay as they were.
TEST(GridDateTexts, WidensShortDates)
{
    EXPECT_EQ(WidenShortDateFormat(QStringLiteral("d/m/yy")), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(WidenShortDateFormat(QStringLiteral("m/d/yy")), QStringLiteral("mm/dd/yyyy"));
    EXPECT_EQ(WidenShortDateFormat(QStringLiteral("dd.MM.yyyy")), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(WidenShortDateFormat(QStringLiteral("yyyy-m-d")), QStringLiteral("yyyy-mm-dd"));
}

TEST(GridDateTexts, WritesTextsByFormatWord)
{
    TScopedFormatSettings de(QLocale(QStringLiteral("de_DE")));
    // Runs after the German settings are installed, as the texts expected below use that locale's
    // order and points.
    PrepareGridDateFormats();
    const double v = EncodeDate(2024, 3, 5) + EncodeTime(8, 7, 6, 0);
    // The last argument decides whether seconds are written. The leading ampersand is optional in
    // the format word, and an unknown word gives an empty text.
    EXPECT_EQ(DateTimeToStr(QStringLiteral("&DateTime"), v, true),
              QStringLiteral("05.03.2024 08:07:06"));
    EXPECT_EQ(DateTimeToStr(QStringLiteral("DateTime"), v, false),
              QStringLiteral("05.03.2024 08:07"));
    EXPECT_EQ(DateTimeToStr(QStringLiteral("&date"), v, false), QStringLiteral("05.03.2024"));
    EXPECT_EQ(DateTimeToStr(QStringLiteral("&Time"), v, true), QStringLiteral("08:07:06"));
    EXPECT_EQ(DateTimeToStr(QStringLiteral("&Duration"), 1.5, false), QStringLiteral("36:00"));
    EXPECT_EQ(DateTimeToStr(QStringLiteral("&other"), v, false), QString());

    double r = -1;
    EXPECT_TRUE(
        StrToDateTime(QStringLiteral("DateTime"), QStringLiteral("05.03.2024 08:07"), r, false));
    EXPECT_NEAR(r, EncodeDate(2024, 3, 5) + EncodeTime(8, 7, 0, 0), 1e-9);
    EXPECT_TRUE(StrToDateTime(QStringLiteral("Duration"), QStringLiteral("1:30"), r, false));
    EXPECT_NEAR(r, 1.5 / 24, 1e-12);
    // Reset to a marker so the last check can show that a failed conversion, here for want of a
    // format word, leaves the caller's value untouched.
    r = -1;
    EXPECT_FALSE(StrToDateTime(QString(), QStringLiteral("1:30"), r, false));
    EXPECT_EQ(r, -1);
}

// Only the day and month order and the separator come from the locale; the year goes last with two
// digits and the time part is fixed.
TEST(GridDateTexts, DefaultMaskFollowsTheLocaleOrder)
{
    const struct
    {
        const char* locale;
        const char* mask;
    } cases[] = {
        {"de_DE", "dd.mm.yy hh:nn:ss"}, {"en_US", "mm/dd/yy hh:nn:ss"},
        {"en_GB", "dd/mm/yy hh:nn:ss"}, {"nl_NL", "dd-mm-yy hh:nn:ss"},
        {"C", "mm-dd-yy hh:nn:ss"}, // year first: the month comes before the day
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultDateTimeFormatFor(
                      TFormatSettings::FromLocale(QLocale(QString::fromUtf8(c.locale)))),
                  QString::fromUtf8(c.mask))
            << c.locale;
    // Without a month in the short format there is no order to follow, and the mask falls back to
    // month first.
    TFormatSettings noMonth;
    noMonth.ShortDateFormat = QStringLiteral("dd yyyy");
    noMonth.DateSeparator = QLatin1Char('/');
    EXPECT_EQ(DefaultDateTimeFormatFor(noMonth), QStringLiteral("mm/dd/yy hh:nn:ss"));
}

TEST(GridDateTexts, CellDateTimesReadMonthNamesAndDayCounts)
{
    TScopedFormatSettings c(QLocale::c());
    double v = 0;
    // The Dutch abbreviation mrt is understood even though the C locale is active, so month names
    // do not come from the current settings alone.
    ASSERT_TRUE(ParseCellDateTime(QStringLiteral("dd-mm-yyyy"), QStringLiteral("05-mrt-2024"), v));
    EXPECT_EQ(v, EncodeDate(2024, 3, 5));
    ASSERT_TRUE(ParseCellDateTime(QStringLiteral("dd-mm-yyyy"), QStringLiteral("05-dec-2024"), v));
    EXPECT_EQ(v, EncodeDate(2024, 12, 5));
    // Only the lower-case abbreviation is looked for.
    EXPECT_FALSE(ParseCellDateTime(QStringLiteral("dd-mm-yyyy"), QStringLiteral("05-Dec-2024"), v));
    // A number in parentheses is a count of whole days added to the time: 3 + 4.5 / 24 = 3.1875.
    // Formatting that value below must give the same text back.
    ASSERT_TRUE(
        ParseCellDateTime(QStringLiteral("dd-mm-yy hh:nn:ss"), QStringLiteral("(3) 04:30:00"), v));
    EXPECT_NEAR(v, 3 + EncodeTime(4, 30, 0, 0), 1e-9);
    EXPECT_EQ(FormatCellDateTime(QStringLiteral("dd-mm-yy hh:nn:ss"), v),
              QStringLiteral("(3) 04:30:00"));
    EXPECT_EQ(FormatCellDateTime(QStringLiteral("dd-mm-yyyy"), EncodeDate(2024, 3, 5)),
              QStringLiteral("05-03-2024"));
    // Half a day has no whole days to show, so the time stands alone, even though the mask asks
    // for a date only.
    EXPECT_EQ(FormatCellDateTime(QStringLiteral("dd-mm-yyyy"), 0.5), QStringLiteral("12:00:00"));
    EXPECT_FALSE(ParseCellDateTime(QStringLiteral("dd-mm-yyyy"), QStringLiteral("hello"), v));
}
