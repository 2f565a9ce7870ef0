#pragma once

#include "platform/FormatSettings.h"

#include <QString>

// The grid's texts of dates, times and durations.

// Whether the program's date-time and duration texts show seconds (set from the data file
// and the settings page).
extern bool IncludeSeconds;

// The grid's date-input settings: the locale's, with day, month and year always written with
// two, two and four digits in the locale's order, and times as "hh:nn" (or "hh:nn:ss" in the
// form with seconds). Rebuilt from the settings in force before every parse of typed text.
void PrepareGridDateFormats();
const TFormatSettings& GridDateFormats(bool withSeconds);
// The widened short date format of a locale format ("d/m/yy" → "dd/mm/yyyy").
QString WidenShortDateFormat(const QString& shortDateFormat);

// The text of a value by a format word: "date" and "time" both: date, blank, time; else the
// time, the date or (for "duration") the duration text; any other word: empty.
QString DateTimeToStr(const QString& format, double value, bool includeSeconds);
// Parses a text by a format word the same way; ResultValue changes only on success.
bool StrToDateTime(const QString& format, const QString& value, double& resultValue,
                   bool includeSeconds);

// Hours and minutes ("36:00"; with seconds "36:00:00"); hours go beyond 24. A negative
// duration shows "-" and the text of its size. Rounded to the millisecond, then cut, so an
// hour is never "00:59".
QString FormatDurationText(double value, bool seconds);
// The one reader of a duration, wherever one is typed or pasted: "h:mm" or "h:mm:ss" (only a
// colon parts hours and minutes), "90m", "2h", or a number of hours in the locale's decimal
// mark ("1.5" and "1.30" under a decimal point are 01:30 and 01:18; under a decimal comma they
// are no duration and "1,5" is 01:30). Minutes and seconds up to 60; a leading "-" negates the
// whole value ("-1:30" is -1.5 h).
bool ParseDurationText(const QString& text, double& value);
// The rule ParseDurationText reads by, for a refusal to say: "hours and minutes as 1:30, or
// hours as 1.5" in the locale's decimal mark.
QString DurationTextRule();

// The "t" cells: month abbreviations (English and Dutch) become numbers, a leading "(n)" adds
// n days, the rest is read by the mask, else by the locale's date-time reader.
bool ParseCellDateTime(const QString& mask, const QString& text, double& value);
// Values below 1000 (durations, times of day) by the time part of the mask with the whole
// days in front as "(n) "; later values by the whole mask. Null when the value has no text.
QString FormatCellDateTime(const QString& mask, double value);

// The mask of date-time codes that name none: "dd-mm-yy hh:nn:ss" (month first when the
// locale's short date has the month before the day) with the locale's separators.
QString DefaultDateTimeFormatFor(const TFormatSettings& settings);
