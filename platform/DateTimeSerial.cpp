#include "platform/DateTimeSerial.h"

#include <cmath>

namespace {

constexpr double MSecsPerDay = 86400000.0;
// The representable days: 0001-01-01 to 9999-12-31 (and the carry into the day after it).
constexpr double MinSerial = -693594.0; // exclusive
constexpr double MaxSerial = 2958466.0; // exclusive

// Splits a serial into whole days and milliseconds of the day. The fraction is the time of
// day even for negative values, as the stored files have it. False for a value that is not
// finite or lies outside the years 1 to 9999 (a damaged file must not reach the integer
// conversions below).
bool Split(double value, int64_t& days, int64_t& msec)
{
    if (!(value > MinSerial && value < MaxSerial))
        return false;
    const double whole = std::trunc(value);
    const double frac = std::fabs(value - whole);
    days = static_cast<int64_t>(whole);
    msec = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    // Rounded up to midnight: the next calendar day, also for a negative serial, whose time
    // counts forward from its (negative) whole day.
    if (msec >= static_cast<int64_t>(MSecsPerDay)) {
        msec -= static_cast<int64_t>(MSecsPerDay);
        days += 1;
    }
    return true;
}

double Join(int64_t days, double timeFraction)
{
    return days >= 0 ? static_cast<double>(days) + timeFraction
                     : static_cast<double>(days) - timeFraction;
}

} // namespace

bool TryEncodeDate(int year, int month, int day, double& value)
{
    const QDate d(year, month, day);
    if (!d.isValid() || year < 1 || year > 9999)
        return false;
    value = static_cast<double>(d.toJulianDay() - DateSerialJulianOffset);
    return true;
}

double EncodeDate(int year, int month, int day)
{
    double v = 0;
    return TryEncodeDate(year, month, day, v) ? v : 0.0;
}

double EncodeTime(int hour, int minute, int second, int msec)
{
    return ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + msec) / MSecsPerDay;
}

void DecodeDate(double value, int& year, int& month, int& day)
{
    const QDate d = SerialToDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(double value, int& hour, int& minute, int& second, int& msec)
{
    int64_t days = 0, ms = 0;
    if (!Split(value, days, ms))
        ms = 0;
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

double DateToSerial(const QDate& date)
{
    if (!date.isValid())
        return 0.0;
    return static_cast<double>(date.toJulianDay() - DateSerialJulianOffset);
}

double DateTimeToSerial(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    if (!d.isValid())
        return 0.0;
    const int64_t days = d.toJulianDay() - DateSerialJulianOffset;
    return Join(days, t.msecsSinceStartOfDay() / MSecsPerDay);
}

QDate SerialToDate(double value)
{
    int64_t days = 0, ms = 0;
    if (!Split(value, days, ms))
        return QDate();
    return QDate::fromJulianDay(days + DateSerialJulianOffset);
}

QTime SerialToTime(double value)
{
    int64_t days = 0, ms = 0;
    if (!Split(value, days, ms))
        return QTime();
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime SerialToDateTime(double value)
{
    return QDateTime(SerialToDate(value), SerialToTime(value));
}

int64_t SerialToUnixSeconds(double value)
{
    const double seconds = (value - UnixDateDelta) * 86400.0;
    if (!(seconds > 0)) // also NaN
        return 0;
    // 2^63 as a double; beyond it the conversion has no defined result.
    if (seconds >= 9223372036854775808.0)
        return INT64_MAX;
    // Ties go to the even second, as the cloud's side rounds them (std::nearbyint in the
    // default rounding mode); llround would take 1012.5 s to 1013.
    return static_cast<int64_t>(std::nearbyint(seconds));
}

double UnixSecondsToSerial(int64_t seconds)
{
    return UnixDateDelta + static_cast<double>(seconds) / 86400.0;
}

int DayOfWeekMonday1(double value)
{
    return SerialToDate(value).dayOfWeek();
}

double DateOf(double value)
{
    return std::trunc(value);
}

double TimeOf(double value)
{
    return std::fabs(value - std::trunc(value));
}
