#include "platform/DateTimeSerial.h"

#include <cmath>

namespace {

constexpr double MSecsPerDay = 86400000.0;

// Splits a serial into whole days and milliseconds of the day. The fraction is the time of
// day even for negative values, as the stored files have it.
void Split(double value, int64_t& days, int64_t& msec)
{
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    msec = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    if (msec >= static_cast<int64_t>(MSecsPerDay)) {
        msec -= static_cast<int64_t>(MSecsPerDay);
        whole += value < 0 ? -1 : 1;
    }
    days = static_cast<int64_t>(whole);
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
    Split(value, days, ms);
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

double DateToSerial(const QDate& date)
{
    return static_cast<double>(date.toJulianDay() - DateSerialJulianOffset);
}

double DateTimeToSerial(const QDateTime& dateTime)
{
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const int64_t days = d.toJulianDay() - DateSerialJulianOffset;
    return Join(days, t.msecsSinceStartOfDay() / MSecsPerDay);
}

QDate SerialToDate(double value)
{
    int64_t days = 0, ms = 0;
    Split(value, days, ms);
    return QDate::fromJulianDay(days + DateSerialJulianOffset);
}

QTime SerialToTime(double value)
{
    int64_t days = 0, ms = 0;
    Split(value, days, ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime SerialToDateTime(double value)
{
    return QDateTime(SerialToDate(value), SerialToTime(value));
}

int64_t SerialToUnixSeconds(double value)
{
    const double seconds = (value - UnixDateDelta) * 86400.0;
    if (seconds <= 0)
        return 0;
    return static_cast<int64_t>(std::llround(seconds));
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
