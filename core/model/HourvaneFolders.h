#pragma once

#include "core/model/ModelErrors.h"
#include "platform/FormatSettings.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Where the data file and the settings live, the names of the data file, the small settings
// document, the keys and captions of report periods, duration texts, report grouping keys,
// the natural order of names, and the user's idle time.

enum THourvanePeriodType : uint8_t
{
    ptpNone,
    ptDay,
    ptWeek,
    ptMonth,
    ptQuarter,
    ptYear
};

enum THourvaneKeyOption : uint8_t
{
    koInvoiceNumber = 1,
    koUser = 2
};
using THourvaneKeyOptions = uint8_t; // a set of THourvaneKeyOption bits

// --- Folders and files ---

// The executable's place decides (platform/AppFolders.h). Installed: settings in "Hourvane"
// of the user's configuration folder, data in "Hourvane" of the documents folder; otherwise
// both in "Data" beside the executable.

// Cached; created with all missing parents. EInOutError when it cannot be made.
QString GetSettingsFolder();
// Not cached, not created.
QString GetDefaultDataFolder();
// Cached: "DataFolder" of settings.xml when given (used unchanged), else the default data
// folder, created with all missing parents (EInOutError when it cannot be made).
QString GetDataFolder();
void ResetFolderCache();
// The settings document.
QString SettingsFileName();

// Whether the data file is kept in the compressed binary form ("BinFile" of settings.xml).
bool GetBinaryFileMode(bool reload);
// Stores the form in settings.xml, keeping every other key, through an atomic save. A
// settings.xml that cannot be read is left alone: false, and only the cached form changes.
bool SetBinaryFileMode(bool binary);
// Forgets the cached storage form (as at start-up).
void ResetStorageFormCache();
// Stores "DataFolder" in settings.xml, keeping every other key, through an atomic save. A
// settings.xml that cannot be read is left alone: false. The folder caches are not reset here.
bool SetDataFolderSetting(const QString& folder);
// Whether settings.xml can be read (true when there is none).
bool SettingsFileReadable();

// The same path with ".xml" and ".bin" swapped (compared case-sensitively); other names are
// returned unchanged.
QString OtherDataFileName(const QString& fileName);

// Special folders by the old shell numbers the callers use: 5 documents, 16 desktop,
// 26 application data, 28 local application data, 39 pictures. Empty when unknown.
QString GetSpecialFolderPath(int32_t id);

// --- Periods ---

// ISO 8601 week (1..53) of a date, and its week-based year when asked.
int IsoWeekOf(double date, int* weekYear = nullptr);
// The key of the period that holds Date. Weeks use the ISO week-year, so the last days of
// December can lie in week 1 of the next year and the first days of January in week 52 or
// 53 of the year before. Week 0 means: compute the week of Date.
int32_t PeriodKey(THourvanePeriodType periodType, double date, int32_t week = 0);
QString PeriodCaption(int32_t key, THourvanePeriodType periodType, bool longCaption);
// The current period of a type in words ("today", "this week", ...); empty for none.
QString CurrentPeriodWords(THourvanePeriodType periodType);

// --- Durations ---

// Duration in days; seconds rounded half to even.
QString DurationText(double duration, bool shortMinutes, bool compact);
QString DurationClockText(double duration, bool withSeconds);
// "hh:mm", with ":ss" where the duration has seconds; "-" before one below zero. Exact to the
// second, so that hours printed beside a price multiply out to the amount beside them.
QString DurationExactText(double duration);

// The date formatted with an old-style pattern ("dd-mm-yyyy hh:nn") when it lies after
// 18 February 1982; Default otherwise.
QString FormatDateOrDefault(const QString& format, double date, const QString& def);
// Old-style date-time patterns: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (month, or minutes
// right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm, a/p, ampm, "/" ":" and
// quoted text. Names of days and months in the user's language.
// "c" is the short date, a blank and the long time, "t" and "tt" the short and long time,
// "/" and ":" the date and time separators; all from the settings in force.
QString FormatDateTimeText(const QString& format, double value);
// The same with the given settings. Null for a value that has no date.
QString FormatDateTimeText(const QString& format, double value, const TFormatSettings& settings);

// --- Numbers shown to the user ---

// Fixed decimals with the user's decimal separator and no group separator.
QString FloatToUserText(double value, int decimals);

// --- Report keys ---

QString FormatActivityKey(int32_t projectIndex, int32_t period, const QString& taskName,
                          const QString& status, double price, uint8_t taskType,
                          const QString& userName, bool withUser);
QString FormatInvoiceActivityKey(const QString& invoiceNumber, int32_t projectIndex, int32_t period,
                                 const QString& taskName, const QString& status, double price,
                                 uint8_t taskType);
THourvaneKeyOptions MakeKeyOptions(bool invoiceNumber, bool user);

// --- Texts and lists ---

// -1, 0 or 1; ignores case and compares runs of digits as numbers (file2 < file10).
int NaturalCompareText(const QString& s1, const QString& s2);
// The same order as a "less than" for sorting.
bool NaturalLess(const QString& s1, const QString& s2);
QStringList SplitString(const QString& text, QChar delimiter);
void TruncateString(QString& s, int maxLength);

// Month names independent of the user's language: "jan".."dec", "January".."December".
QString ShortMonthName(int month);
QString LongMonthName(int month);

// --- Idle time ---

// Milliseconds since the user's last input.
uint32_t GetIdleTicks();
// Milliseconds from a last-input tick to the current tick of a 32-bit counter that may have
// wrapped in between.
uint32_t IdleTicksBetween(uint32_t lastInputTick, uint32_t tickCount);
