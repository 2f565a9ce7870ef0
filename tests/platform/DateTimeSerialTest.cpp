/*
 * Checks the conversions between calendar values and serial numbers: days counted from 30 December
 * 1899, with the time of day as the fraction. Below zero the fraction still counts forward from
 * its day, so -1.25 is six in the morning of day -1; WithTime builds such values for the tests.
 * Tables of dates go through the encoding and decoding functions, which have to agree with each
 * other, also where rounding to the millisecond crosses midnight. The rest covers Unix seconds and
 * values that stand for no date.
 */
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>

namespace {

// One millisecond as a fraction of a day.
constexpr double MSec = 1.0 / 86400000.0;

QDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// A time of day lies after its day: later for a positive serial, further below for a negative.
double WithTime(double day, double time)
{
    // For day -1 and time 0.25 this gives -1.25; adding instead would give -0.75, which belongs to
    // day 0.
    return day < 0 ? day - time : day + time;
}

} // namespace

// Readable failures.
static void PrintTo(const QDate& d, std::ostream* os)
{
    *os << d.toString(Qt::ISODate).toStdString();
}
// These overloads stand in the global namespace, where the Qt date types are declared, because
// GoogleTest finds them by argument-dependent lookup.
static void PrintTo(const QDateTime& dt, std::ostream* os)
{
    *os << dt.toString(Qt::ISODateWithMs).toStdString();
}
static void PrintTo(const QTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString();
}

TEST(DateTimeSerial, KnownDates)
{
    const struct
    {
        QDate date;
        double serial = 0;
    } cases[] = {
        {QDate(1899, 12, 30), 0},   {QDate(1899, 12, 31), 1},   {QDate(1900, 1, 1), 2},
        {QDate(1900, 3, 1), 61}, // 1900 has no 29 February
        {QDate(1970, 1, 1), 25569}, {QDate(2000, 1, 1), 36526}, {QDate(2023, 3, 15), 45000},
        {QDate(1899, 12, 29), -1},  {QDate(1, 1, 1), -693593},  {QDate(9999, 12, 31), 2958465},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateToSerial(c.date), c.serial) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(EncodeDate(c.date.year(), c.date.month(), c.date.day()), c.serial);
        EXPECT_EQ(SerialToDate(c.serial), c.date);
        int y = 0, m = 0, d = 0;
        // Three quarters of a day on top must not change the date, before day 0 either: -1.75 is
        // still 29 December 1899.
        DecodeDate(WithTime(c.serial, 0.75), y, m, d);
        EXPECT_EQ(QDate(y, m, d), c.date);
    }
    EXPECT_EQ(DayOfWeekMonday1(0), 6);  // a Saturday
    EXPECT_EQ(DayOfWeekMonday1(-1), 5); // the Friday before
    // The time plays no part: 15 March 2023 is a Wednesday up to its last minutes.
    EXPECT_EQ(DayOfWeekMonday1(45000.99), 3);
}

TEST(DateTimeSerial, LeapYears)
{
    const struct
    {
        int year, month, day;
        bool valid;
    } cases[] = {
        {2000, 2, 29, true},  {1900, 2, 29, false}, {2100, 2, 29, false}, {2024, 2, 29, true},
        {2023, 2, 29, false}, {1600, 2, 29, true},  {2023, 4, 31, false}, {2023, 13, 1, false},
        {2023, 0, 1, false},  {0, 1, 1, false},     {10000, 1, 1, false}, {-1, 1, 1, false},
    };
    for (const auto& c : cases) {
        // A value that no case produces, so a write on failure would be noticed.
        double v = -12345;
        EXPECT_EQ(TryEncodeDate(c.year, c.month, c.day, v), c.valid)
            << c.year << "-" << c.month << "-" << c.day;
        if (!c.valid) {
            EXPECT_EQ(v, -12345); // untouched
            // 0 is also the serial of 30 December 1899, so only TryEncodeDate can tell an invalid
            // date from that day.
            EXPECT_EQ(EncodeDate(c.year, c.month, c.day), 0);
        }
    }
    // Two days, as 29 February lies between them; the next year has one.
    EXPECT_EQ(EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 28), 2);
    EXPECT_EQ(EncodeDate(2023, 3, 1) - EncodeDate(2023, 2, 28), 1);
    EXPECT_EQ(EncodeDate(2001, 1, 1) - EncodeDate(2000, 1, 1), 366);
    EXPECT_EQ(EncodeDate(1901, 1, 1) - EncodeDate(1900, 1, 1), 365);

    // Every day of two centuries decodes to itself.
    const int first = static_cast<int>(EncodeDate(1800, 1, 1));
    const int last = static_cast<int>(EncodeDate(2110, 12, 31));
    for (int day = first; day <= last; ++day) {
        const double v = day;
        // Noon keeps the value clear of both midnights, so rounding cannot move the day.
        const QDate d = SerialToDate(WithTime(v, 0.5));
        ASSERT_EQ(DateToSerial(d), v) << d.toString(Qt::ISODate).toStdString();
    }
}

TEST(DateTimeSerial, RoundTripsToTheMillisecond)
{
    const QDateTime cases[] = {
        At(1899, 12, 30),
        At(1899, 12, 30, 23, 59, 59, 999),
        At(1899, 12, 29, 6),
        At(1899, 12, 29, 0, 0, 0, 1),
        At(1800, 7, 14, 13, 45, 30, 250),
        At(1, 1, 1, 12),
        At(2023, 3, 15, 10, 30, 15, 123),
        At(2024, 2, 29, 23, 59, 59, 999),
        At(9999, 12, 31, 23, 59, 59, 999),
    };
    for (const QDateTime& dt : cases) {
        const double v = DateTimeToSerial(dt);
        EXPECT_EQ(SerialToDate(v), dt.date()) << dt.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(SerialToTime(v), dt.time()) << dt.toString(Qt::ISODateWithMs).toStdString();
        EXPECT_EQ(DateToSerial(dt.date()) == DateOf(v), true);
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(v, h, m, s, ms);
        EXPECT_EQ(QTime(h, m, s, ms), dt.time());
        const double t =
            EncodeTime(dt.time().hour(), dt.time().minute(), dt.time().second(), dt.time().msec());
        // The fraction taken from a large serial carries that number's rounding error, so it is
        // compared to within a tenth of a millisecond rather than exactly.
        EXPECT_NEAR(TimeOf(v), t, MSec / 10);
    }
}

TEST(DateTimeSerial, NegativeSerialsCountTheTimeForwardFromTheirDay)
{
    EXPECT_EQ(DateTimeToSerial(At(1899, 12, 29, 6)), -1.25);
    EXPECT_EQ(SerialToDateTime(-1.25), At(1899, 12, 29, 6));
    // Day -2 is 28 December, and 0.75 of a day is 18 hours.
    EXPECT_EQ(SerialToDateTime(-2.75), At(1899, 12, 28, 18));
    // Between -1 and 0 lies the first day itself.
    EXPECT_EQ(SerialToDateTime(-0.5), At(1899, 12, 30, 12));
    // The day part is cut toward zero and the time comes back positive, though the serial is
    // negative.
    EXPECT_EQ(DateOf(-1.25), -1);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
}

TEST(DateTimeSerial, MillisecondRoundingAtTheEndOfTheDay)
{
    // Values are rounded to the nearest millisecond: 0.4 ms before midnight becomes the next day,
    // 0.6 ms before it stays at 23:59:59.999.
    const struct
    {
        double value;
        QDateTime expected;
    } cases[] = {
        {45000 + 1 - 0.4 * MSec, At(2023, 3, 16)},
        {45000 + 1 - 0.6 * MSec, At(2023, 3, 15, 23, 59, 59, 999)},
        {45000 + 1 - 1.0 * MSec, At(2023, 3, 15, 23, 59, 59, 999)},
        {45000 + 0.4 * MSec, At(2023, 3, 15)},
        {0.9999999999999, At(1899, 12, 31)},
        // Negative: midnight of the following calendar day, not of the one before.
        {-1.9999999999999, At(1899, 12, 30)},
        {-0.9999999999999, At(1899, 12, 31)},
        {-2 - (1 - 1.0 * MSec), At(1899, 12, 28, 23, 59, 59, 999)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialToDateTime(c.value), c.expected) << std::setprecision(17) << c.value;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        // Date and time are decoded by separate calls, yet both must round alike. If only the time
        // rounded up, the result would be midnight of the day just ending, a whole day early.
        DecodeDate(c.value, y, mo, d);
        DecodeTime(c.value, h, mi, s, ms);
        EXPECT_EQ(At(y, mo, d, h, mi, s, ms), c.expected) << std::setprecision(17) << c.value;
    }
}

TEST(DateTimeSerial, UnixSeconds)
{
    const struct
    {
        double serial;
        // Serials before 1970 and NaN give 0, and those too large for the type give its maximum.
        // In between, 45000.5 is 19431.5 days after 25569, times 86400 gives 1678881600.
        int64_t seconds;
    } cases[] = {
        {25569, 0},
        {25569 + 1.0 / 86400, 1},
        {25569 + 1.4 / 86400, 1},
        {25569 + 1.6 / 86400, 2},
        {25569 - 1.0 / 86400, 0}, // before 1970
        {25568.5, 0},
        {-1.25, 0},
        {45000.5, 1678881600},
        // Exact half seconds go to the even neighbour.
        {25569 + 337.5 / 86400, 338},
        {25569 + 1012.5 / 86400, 1012},
        {25569 + 2362.5 / 86400, 2362},
        {DateTimeToSerial(At(2038, 1, 19, 3, 14, 8)), 2147483648LL}, // past 32 bits
        {DateTimeToSerial(At(9999, 12, 31, 23, 59, 59)), 253402300799LL},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {std::numeric_limits<double>::infinity(), INT64_MAX},
        {1e300, INT64_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialToUnixSeconds(c.serial), c.seconds) << std::setprecision(17) << c.serial;

    // Includes the last second of the first day, the last one that fits 32 signed bits and the
    // last one of the year 9999.
    for (int64_t s : {int64_t{0}, int64_t{1}, int64_t{59}, int64_t{86399}, int64_t{1678881615},
                      int64_t{2147483647}, int64_t{4102444799}, int64_t{253402300799}}) {
        // Most seconds have no exact fraction of a day, so the way back depends on rounding to the
        // nearest second; cutting off could lose one.
        EXPECT_EQ(SerialToUnixSeconds(UnixSecondsToSerial(s)), s) << s;
    }
    EXPECT_EQ(UnixSecondsToSerial(0), 25569);
    // 15 seconds past noon, as 1678881600 is noon of that day.
    EXPECT_EQ(SerialToDateTime(UnixSecondsToSerial(1678881615)), At(2023, 3, 15, 12, 0, 15));
}

TEST(DateTimeSerial, ValuesWithoutADateAreRefusedSafely)
{
    // Values a damaged data file can hold: no crash, no undefined conversion.
    for (double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), 1e300, -1e300, 9.3e18, 2958466.0, -693594.0}) {
        EXPECT_FALSE(SerialToDate(v).isValid()) << v;
        EXPECT_FALSE(SerialToTime(v).isValid()) << v;
        // All start at 1, so the zeros below must come from the decoding.
        int y = 1, mo = 1, d = 1, h = 1, mi = 1, s = 1, ms = 1;
        DecodeDate(v, y, mo, d);
        DecodeTime(v, h, mi, s, ms);
        EXPECT_EQ(y + mo + d, 0) << v;
        EXPECT_EQ(h + mi + s + ms, 0) << v;
        // Weekdays run from 1 to 7, which leaves 0 for no date.
        EXPECT_EQ(DayOfWeekMonday1(v), 0) << v;
    }
    // The outermost days are valid with a time too: these are noon of 1 January 0001 and of 31
    // December 9999. The whole numbers just beyond them, -693594 and 2958466, are refused above.
    EXPECT_TRUE(SerialToDate(-693593.5).isValid());
    EXPECT_TRUE(SerialToDate(2958465.5).isValid());
    // An invalid date gives 0, the same number as the first day, so callers have to check validity
    // beforehand if the difference matters.
    EXPECT_EQ(DateToSerial(QDate()), 0);
    EXPECT_EQ(DateTimeToSerial(QDateTime()), 0);
}
