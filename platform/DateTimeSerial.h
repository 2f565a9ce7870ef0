#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>

// Date-times are doubles counting days from 1899-12-30 00:00, local wall-clock time, the
// fraction being the time of day. Converted through Julian days, never through time zones.
// As in the stored files, a negative value's fraction is still the time of day after the
// (negative) whole day: -1.25 is 1899-12-29 06:00.
//
// Values that are not finite or lie outside the years 1 to 9999 (damaged files) have no date:
// SerialToDate and SerialToTime give invalid values, DecodeDate 0/0/0, DecodeTime 00:00.
// Times are rounded to the millisecond; a time that rounds up to midnight belongs to the next
// calendar day.

constexpr int64_t DateSerialJulianOffset = 2415019; // QDate(1899,12,30).toJulianDay()
constexpr double UnixDateDelta = 25569.0;           // 1970-01-01 as a date-time

double EncodeDate(int year, int month, int day); // 0 for an invalid date
double EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, double& value);
void DecodeDate(double value, int& year, int& month, int& day);
void DecodeTime(double value, int& hour, int& minute, int& second, int& msec);

double DateToSerial(const QDate& date);             // 0 for an invalid date
double DateTimeToSerial(const QDateTime& dateTime); // the wall-clock fields; 0 when invalid
QDate SerialToDate(double value);
QTime SerialToTime(double value); // rounded to the millisecond
// Local time, fields as stored. A wall-clock time that the local zone skips (the hour of a
// daylight-saving change) gives a QDateTime that Qt calls invalid although date() and time()
// still hold the stored fields: code that needs the fields uses SerialToDate/SerialToTime.
QDateTime SerialToDateTime(double value);

// Cloud wire times: whole seconds from 1970-01-01 00:00 of the same local values, rounded;
// a time before 1970 (or NaN) is 0.
int64_t SerialToUnixSeconds(double value);
double UnixSecondsToSerial(int64_t seconds);

int DayOfWeekMonday1(double value); // 1 = Monday ... 7 = Sunday
double DateOf(double value);        // the whole day
double TimeOf(double value);        // the time of day
