#include "grid/FloatGridDateTime.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

namespace {

TFormatSettings DashSettings()
{
    TFormatSettings s = TFormatSettings::FromLocale(QLocale::c());
    s.DateSeparator = QLatin1Char('-');
    s.TimeSeparator = QLatin1Char(':');
    s.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    s.LongTimeFormat = QStringLiteral("hh:nn:ss");
    s.ShortTimeFormat = QStringLiteral("hh:nn");
    return s;
}

} // namespace

TEST(ParseDateTimeMask, ReadsTheMaskCases)
{
    const TFormatSettings s = DashSettings();
    const double mar15 = EncodeDate(2024, 3, 15);
    const struct
    {
        const char* mask;
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"DD-MM-YYYY", "15-03-2024", true, mar15},
        {"dd-mm-yyyy", "15-03-2024", true, mar15},
        {"DD-MM-YY", "01-02-49", true, EncodeDate(2049, 2, 1)},
        {"DD-MM-YY", "01-02-50", true, EncodeDate(1950, 2, 1)},
        {"DD-MM-YY", "01-02-5", true, EncodeDate(2005, 2, 1)},
        {"DD-MM-YYYY", "01-02-999", true, EncodeDate(2899, 2, 1)},
        {"HH:NN", "7:5", true, EncodeTime(7, 5, 0, 0)},
        {"HH:NN AM/PM", "11:30 PM", true, EncodeTime(23, 30, 0, 0)},
        // 12 PM is noon and 12 AM midnight, not hour 24 and 12.
        {"HH:NN AM/PM", "12:30 PM", true, EncodeTime(12, 30, 0, 0)},
        {"HH:NN AM/PM", "12:30 am", true, EncodeTime(0, 30, 0, 0)},
        {"H:NN A/P", "1:05 p", true, EncodeTime(13, 5, 0, 0)},
        {"DD-MM-YYYY HH:NN:SS", "15-03-2024 13:14:15", true, mar15 + EncodeTime(13, 14, 15, 0)},
        {"dd mmm yyyy", "15 MAR 2024", true, mar15},
        {"dd mmmm yyyy", "15 march 2024", true, mar15},
        {"yyyy/mm/dd", "2024-03-15", true, mar15},
        {"DD-MM-YYYY\"h\"", "15-03-2024h", true, mar15},
        {"ddddd", "15-03-2024", true, mar15},
        {"c", "15-03-2024 10:00:00", true, mar15 + EncodeTime(10, 0, 0, 0)},
        {"HH:NN:SS.ZZZ", "10:00:01.250", true, EncodeTime(10, 0, 1, 250)},
        // A mask letter outside the table ends the mask; the rest of the text is ignored.
        {"DD-MM-YYYYQ", "15-03-2024xyz", true, mar15},
    };
    for (const auto& c : cases) {
        double v = -1;
        const bool ok =
            ParseDateTimeMask(QString::fromUtf8(c.mask), QString::fromUtf8(c.text), v, s);
        EXPECT_EQ(ok, c.ok) << c.mask << " " << c.text;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-9) << c.mask << " " << c.text;
        }
    }
}

TEST(ParseDateTimeMask, FailsOnMismatchOrIncompleteDates)
{
    const TFormatSettings s = DashSettings();
    const struct
    {
        const char* mask;
        const char* text;
        double after; // -1: unchanged
    } cases[] = {
        {"DD-MM-YYYY", "15/03/2024", 0},  // the "-" is a literal
        {"", "15-03-2024", 0},            // an empty mask ends at once
        {"HH:NN AM/PM", "10:30 XM", 0},   // neither marker
        {"Q", "1", 0},                    // a mask of nothing readable
        {"DD-MM-YYYY", "32-01-2024", -1}, // no such day
        {"DD-MM-YYYY", "15", -1},         // month and year missing
        {"DD-MM-YYYY", "", -1},           // nothing read
        {"HH:NN", "25:00", -1},           // no such time of day
    };
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_FALSE(ParseDateTimeMask(QString::fromUtf8(c.mask), QString::fromUtf8(c.text), v, s))
            << c.mask << " " << c.text;
        EXPECT_EQ(v, c.after) << c.mask << " " << c.text;
    }
}

TEST(ParseDateTimeMask, EndsOnEveryMaskAndText)
{
    // Single quotes, stray markers and runs the table does not know must all end.
    const TFormatSettings s = DashSettings();
    const char* masks[] = {"'",  "dd'mm", "ZZ",    "YYY",  "MMMMM",
                           "AM", "\"",    "dd\"-", "A/P/", "ddddddd"};
    for (const char* m : masks) {
        double v = 0;
        ParseDateTimeMask(QString::fromUtf8(m), QStringLiteral("12-12-2020 'x' AM"), v, s);
    }
    SUCCEED();
}
