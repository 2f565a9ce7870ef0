/*
 * Finds the settings and data folders, reads and writes entries of settings.xml, and turns dates,
 * durations, prices and report fields into text and sort keys. Folder lookups run from the data
 * folder through settings.xml to the settings folder; the results stay in file-level globals until
 * the reset functions clear them. Settings writes load the whole document, change one entry and
 * save it again. PeriodKey packs a date into an integer that PeriodCaption can unpack when given
 * the same period type. The duration functions share one rounding step, and date formatting is a
 * small interpreter that can expand the locale's own formats inside another format.
 */
#include "core/model/HourvaneFolders.h"

#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "platform/IdleTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Empty means not looked up yet; GetDataFolder fills it on first use and ResetFolderCache empties
// it again.
QString gDataFolder;
QString gSettingsFolder;
// -1 means not read from settings.xml yet, 0 is off and 1 is on.
int gBinaryMode = -1;

// Fixed English names, whatever the system language. Index 0 is January, so ShortMonthName and
// LongMonthName subtract 1 from the month number.
const char* const ShortMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const LongMonths[12] = {"January",   "February", "March",    "April",
                                    "May",       "June",     "July",     "August",
                                    "September", "October",  "November", "December"};

QString BesideExecutable()
{
    return ExecutableFolder() + QStringLiteral("/Data");
}

// Creates missing parent folders too and accepts a folder that is already there. Failure is
// thrown, so callers go on only with an existing folder.
void MakeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(folder));
}

// Loads settings.xml; false when it exists but cannot be read (then it must not be touched).
bool LoadSettings(TTreeFilerNode& doc, bool& exists)
{
    const QString fileName = SettingsFileName();
    exists = QFileInfo::exists(fileName);
    // A missing file counts as success with an empty document. Callers that want a stored value
    // must therefore test both the result and exists.
    if (!exists)
        return true;
    return doc.LoadFromXML(fileName, false);
}

// Changes one entry of settings.xml and writes it back whole; an unreadable file is left as it
// is. The cloud site keys beside ours may hold service credentials: the file stays private.
bool UpdateSettings(const std::function<void(TTreeFilerNode&)>& change)
{
    TTreeFilerNode doc;
    bool exists = false;
    if (!LoadSettings(doc, exists))
        return false;
    // A new document has no root name yet; a loaded one keeps its own.
    if (!exists)
        doc.SetName(QStringLiteral("Settings"));
    // The change is applied to the loaded document, so entries that belong to others are written
    // back along with ours.
    change(doc);
    QByteArray bytes;
    if (!doc.SaveToXMLBytes(bytes))
        return false;
    return WriteFileAtomic(SettingsFileName(), bytes, TFileMode::fmPrivate);
}

// Rounds a count of seconds half to even, after taking off the noise of the conversion from
// days, so that an exact half stays a half.
int64_t RoundSeconds(double duration)
{
    // Durations are in days. An exact half second may come out of the multiplication slightly off,
    // so it is first rounded to millionths; then 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2 under
    // the default rounding mode.
    double seconds = duration * 86400.0;
    seconds = std::nearbyint(seconds * 1e6) / 1e6;
    const double r = std::nearbyint(seconds);
    // NaN, infinities and values near the 64-bit limit become 0, because converting them to
    // int64_t would be undefined.
    if (!std::isfinite(r) || std::fabs(r) > 9.2e18)
        return 0;
    return static_cast<int64_t>(r);
}

// The width counts digits without the sign: -5 with width 3 gives "-005". Longer numbers are not
// cut.
QString ZeroPadded(int64_t value, int width)
{
    const bool negative = value < 0;
    const QString digits =
        QString::number(negative ? -value : value).rightJustified(width, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace

// --- Folders and files ---

QString GetSettingsFolder()
{
    // An installed program uses the user's configuration location; otherwise the settings sit in
    // the folder beside the executable.
    if (gSettingsFolder.isEmpty()) {
        QString folder;
        if (IsInstalledExecutable())
            folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/Hourvane");
        else
            folder = BesideExecutable();
        // This may throw, so the cache is set afterwards: a failed attempt is repeated on the next
        // call instead of leaving a folder that does not exist.
        MakeFolder(folder);
        gSettingsFolder = folder;
    }
    return gSettingsFolder;
}

// Gives the path without creating it; GetDataFolder makes the folder when it falls back to this
// default.
QString GetDefaultDataFolder()
{
    if (IsInstalledExecutable())
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
               QStringLiteral("/Hourvane");
    return BesideExecutable();
}

QString SettingsFileName()
{
    return GetSettingsFolder() + QStringLiteral("/settings.xml");
}

// The DataFolder entry of settings.xml wins over the default. The result is cached, so a later
// change of the entry is not seen until ResetFolderCache.
QString GetDataFolder()
{
    if (gDataFolder.isEmpty()) {
        QString folder;
        TTreeFilerNode doc;
        bool exists = false;
        if (LoadSettings(doc, exists) && exists)
            folder = doc.ReadString(QStringLiteral("DataFolder"), QString());
        // Reached when the file is missing or unreadable, or has no such entry. The default is
        // created here, while a folder named in the settings is taken as it stands.
        if (folder.isEmpty()) {
            folder = GetDefaultDataFolder();
            MakeFolder(folder);
        }
        gDataFolder = folder;
    }
    return gDataFolder;
}

// Both are cleared together because the data folder is read from a file in the settings folder.
// The cached file form has its own reset, ResetStorageFormCache.
void ResetFolderCache()
{
    gDataFolder.clear();
    gSettingsFolder.clear();
}

bool GetBinaryFileMode(bool reload)
{
    // With reload the file is read again even when a mode is cached. If it is missing or
    // unreadable the cached value stays, and a value still at -1 is reported as false.
    if (gBinaryMode == -1 || reload) {
        TTreeFilerNode doc;
        bool exists = false;
        // Only a stored 1 turns the binary form on; any other number, or no entry, gives 0.
        if (LoadSettings(doc, exists) && exists)
            gBinaryMode = doc.ReadInteger(QStringLiteral("BinFile"), 0) == 1 ? 1 : 0;
    }
    return gBinaryMode == 1;
}

bool SetBinaryFileMode(bool binary)
{
    // The cache is set before the file is written, since the lambda below stores this global. The
    // new mode therefore applies in this process even when the function returns false.
    gBinaryMode = binary ? 1 : 0;
    return UpdateSettings(
        [](TTreeFilerNode& doc) { doc.WriteInteger(QStringLiteral("BinFile"), gBinaryMode); });
}

void ResetStorageFormCache()
{
    gBinaryMode = -1;
}

// Stores the entry without touching the cached folder; GetDataFolder keeps returning the old one
// until ResetFolderCache is called.
bool SetDataFolderSetting(const QString& folder)
{
    return UpdateSettings(
        [&folder](TTreeFilerNode& doc) { doc.WriteString(QStringLiteral("DataFolder"), folder); });
}

// True for a missing file as well. False means that a file exists but could not be loaded, the
// same condition under which UpdateSettings refuses to write.
bool SettingsFileReadable()
{
    TTreeFilerNode doc;
    bool exists = false;
    return LoadSettings(doc, exists);
}

// Swaps the two extensions, so "a.xml" gives "a.bin" and back. The test is case-sensitive, and a
// name with another ending is returned unchanged.
QString OtherDataFileName(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".xml")))
        return fileName.left(fileName.size() - 4) + QStringLiteral(".bin");
    if (fileName.endsWith(QLatin1String(".bin")))
        return fileName.left(fileName.size() - 4) + QStringLiteral(".xml");
    return fileName;
}

QString GetSpecialFolderPath(int32_t id)
{
    switch (id) {
    case 5:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    case 16:
        return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    case 26:
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    case 28:
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    case 39:
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // An id outside the list gives a null string, which callers can detect with isEmpty.
    default:
        return QString();
    }
}

// --- Periods ---

int IsoWeekOf(double date, int* weekYear)
{
    // The week's year may differ from the calendar year: 31 December 2024 is in week 1 of 2025.
    // Pass null for weekYear when just the week number is wanted.
    const QDate d = SerialToDate(date);
    int year = 0;
    const int week = d.weekNumber(&year);
    if (weekYear)
        *weekYear = year;
    return week;
}

// Builds a number that sorts by time within one period type. Week, month and quarter use year *
// 100 plus the part, so the same number can mean different things: 202403 is March, week 3 or
// quarter 3 of 2024. The type must be kept with the key.
int32_t PeriodKey(THourvanePeriodType periodType, double date, int32_t week)
{
    // A day's key is the date serial without its time of day, so it needs no calendar conversion.
    if (periodType == ptDay)
        return static_cast<int32_t>(std::trunc(date));
    const QDate d = SerialToDate(date);
    switch (periodType) {
    case ptWeek: {
        int year = d.year();
        // Zero asks for the ISO week to be computed, and weekNumber then sets the matching year as
        // well. A week passed in comes without its year, so the branches below correct the
        // calendar year near New Year.
        if (week == 0) {
            week = d.weekNumber(&year);
        } else if (d.month() == 1 && week >= 52) {
            // 1 January 2023 with week 52 becomes 202252; with the calendar year it would sort
            // after the rest of 2023.
            year -= 1; // the first days of January in the last week of the year before
        } else if (d.month() == 12 && week == 1) {
            // 31 December 2024 with week 1 becomes 202501.
            year += 1;
        }
        return year * 100 + week;
    }
    case ptMonth:
        return d.year() * 100 + d.month();
    case ptQuarter:
        // Integer division groups the months by three: August gives (8 - 1) / 3 + 1 = 3.
        return d.year() * 100 + (d.month() - 1) / 3 + 1;
    case ptYear:
        return d.year();
    default:
        // One shared key for every date, so that no split by period takes place; PeriodCaption
        // shows it as "(all)".
        return 0;
    }
}

QString PeriodCaption(int32_t key, THourvanePeriodType periodType, bool longCaption)
{
    // Undoes the packing of PeriodKey: 202403 splits into 2024 and 3. Day and year keys are not
    // packed, and their cases use the whole key.
    const int32_t high = key / 100;
    const int32_t low = key % 100;
    switch (periodType) {
    case ptDay:
        return QLocale::system().toString(SerialToDate(key), QLocale::LongFormat);
    case ptWeek:
        return longCaption ? QStringLiteral("%1 week %2").arg(high).arg(low)
                           : QStringLiteral("%1 wk%2").arg(high).arg(low);
    case ptMonth:
        return longCaption ? QStringLiteral("%1 %2").arg(LongMonthName(low)).arg(high)
                           : QStringLiteral("%1 %2").arg(high).arg(ShortMonthName(low));
    case ptQuarter:
        return longCaption ? QStringLiteral("%1 Quarter %2").arg(high).arg(low)
                           : QStringLiteral("%1 Q%2").arg(high).arg(low);
    case ptYear:
        return QString::number(key);
    default:
        return QStringLiteral("(all)");
    }
}

QString CurrentPeriodWords(THourvanePeriodType periodType)
{
    switch (periodType) {
    case ptDay:
        return QStringLiteral("today");
    case ptWeek:
        return QStringLiteral("this week");
    case ptMonth:
        return QStringLiteral("this month");
    case ptQuarter:
        return QStringLiteral("this quarter");
    case ptYear:
        return QStringLiteral("this year");
    default:
        return QString();
    }
}

// Months count from 1; a number outside 1 to 12 gives a null string instead of reading past the
// table.
QString ShortMonthName(int month)
{
    return month >= 1 && month <= 12 ? QString::fromLatin1(ShortMonths[month - 1]) : QString();
}

QString LongMonthName(int month)
{
    return month >= 1 && month <= 12 ? QString::fromLatin1(LongMonths[month - 1]) : QString();
}

// --- Durations ---

QString DurationText(double duration, bool shortMinutes, bool compact)
{
    // Rounding to whole seconds comes first, and the leftover seconds are then dropped. 0.0625
    // days is 5400 seconds, giving h = 1 and m = 90 % 60 = 30, so "1 hour 30 min".
    const int64_t seconds = RoundSeconds(duration);
    const int64_t h = seconds / 3600;
    const int64_t m = (seconds / 60) % 60;
    // Leaves out a zero hour part when the caller asks for it: "45 min" instead of "0 hours 45
    // min".
    if (h == 0 && shortMinutes)
        return compact ? QStringLiteral("%1 m").arg(m) : QStringLiteral("%1 min").arg(m);
    if (compact)
        return QStringLiteral("%1 h %2 m").arg(h).arg(m);
    return (h == 1 ? QStringLiteral("%1 hour %2 min") : QStringLiteral("%1 hours %2 min"))
        .arg(h)
        .arg(m);
}

// Hours do not wrap at a day: 1.5 days gives "36:00". Without withSeconds the seconds are cut off,
// not rounded into the minutes.
QString DurationClockText(double duration, bool withSeconds)
{
    const int64_t seconds = RoundSeconds(duration);
    const int64_t h = seconds / 3600;
    const int64_t m = (seconds / 60) % 60;
    const int64_t s = seconds % 60;
    QString text = ZeroPadded(h, 2) + QLatin1Char(':') + ZeroPadded(m, 2);
    if (withSeconds)
        text += QLatin1Char(':') + ZeroPadded(s, 2);
    return text;
}

QString DurationExactText(double duration)
{
    // Seconds are shown only when they are not zero. The text is built from the absolute value, so
    // that a single minus sign stands in front of it.
    const int64_t seconds = RoundSeconds(std::fabs(duration));
    const QString text = DurationClockText(std::fabs(duration), seconds % 60 != 0);
    // A negative duration that rounds to zero seconds gets no sign, which avoids "-00:00".
    return duration < 0 && seconds != 0 ? QLatin1Char('-') + text : text;
}

QString FormatDateOrDefault(const QString& format, double date, const QString& def)
{
    // Written as a negated comparison so that NaN also takes the default.
    if (!(date > 30000.0))
        return def;
    const QString text = FormatDateTimeText(format, date);
    // A null text comes from an invalid date or from a format that produced nothing.
    return text.isNull() ? def : text;
}

QString FormatDateTimeText(const QString& format, double value)
{
    return FormatDateTimeText(format, value, FormatSettings());
}

namespace {

// Reads the format from left to right. At each position it tries quoted text, then the am/pm
// markers, then a run of one letter in either case, whose length picks the form. Returns a null
// string for an invalid date.
QString FormatDateTimeWith(const QString& format, double value, const TFormatSettings& settings,
                           int depth)
{
    const QDate date = SerialToDate(value);
    if (!date.isValid())
        return QString();
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    // The locale's own formats are written in the same letters; they never name each other,
    // but a damaged setting must not recurse without end.
    auto nested = [&](const QString& f) {
        // The caller's format runs at depth 0 and the locale formats at 1 and 2; a reference met
        // at depth 2 adds nothing.
        return depth < 2 ? FormatDateTimeWith(f, value, settings, depth + 1) : QString();
    };

    // An "am/pm" anywhere turns the hours to the 12-hour clock.
    const QString lower = format.toLower();
    // Looked up before the walk, because the hour usually precedes the marker: at 15:05, "h:nn
    // am/pm" must already write 3 when it reaches the "h".
    const bool twelveHour = lower.contains(QLatin1String("am/pm")) ||
                            lower.contains(QLatin1String("a/p")) ||
                            lower.contains(QLatin1String("ampm"));

    QString out;
    // Decides whether "m" means minutes or months. Separators, quoted text and am/pm markers leave
    // it set, so the "mm" in "hh:mm" still follows an hour; the other date and time letters clear
    // it.
    bool lastWasHour = false;
    const int n = static_cast<int>(format.size());
    int i = 0;
    auto runOf = [&](QChar c) {
        int j = i;
        while (j < n && format[j].toLower() == c)
            ++j;
        return j - i;
    };
    while (i < n) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n && format[j] != c)
                out += format[j++];
            // A quote without its partner takes the rest of the format; the limit keeps i from
            // passing the end.
            i = std::min(j + 1, n);
            continue;
        }
        // The markers are tested before single letters, otherwise the "m" in them would be taken
        // as a month or minute. The case of the first letter sets the case of the output.
        if (lower.mid(i, 5) == QLatin1String("am/pm")) {
            const QString t = hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            out += format[i].isUpper() ? t.toUpper() : t;
            i += 5;
            continue;
        }
        if (lower.mid(i, 3) == QLatin1String("a/p")) {
            const QString t = hour < 12 ? QStringLiteral("a") : QStringLiteral("p");
            out += format[i].isUpper() ? t.toUpper() : t;
            i += 3;
            continue;
        }
        if (lower.mid(i, 4) == QLatin1String("ampm")) {
            // Unlike the two markers above, this one writes the locale's own texts.
            out += hour < 12 ? settings.TimeAMString : settings.TimePMString;
            i += 4;
            continue;
        }
        const int run = (lc.isLetter()) ? runOf(lc) : 0;
        if (lc == QLatin1Char('c')) {
            out += nested(settings.ShortDateFormat) + QLatin1Char(' ') +
                   nested(settings.LongTimeFormat);
            i += 1;
            lastWasHour = false;
        } else if (lc == QLatin1Char('d')) {
            // QDate counts Monday as 1, so the day name arrays are indexed with Monday at 0.
            const int weekDay = date.dayOfWeek() - 1;
            if (run == 1)
                out += QString::number(date.day());
            else if (run == 2)
                out += ZeroPadded(date.day(), 2);
            else if (run == 3)
                out += settings.ShortDayNames[static_cast<size_t>(weekDay)];
            else if (run == 4)
                out += settings.LongDayNames[static_cast<size_t>(weekDay)];
            else if (run == 5)
                out += nested(settings.ShortDateFormat);
            else
                out += nested(settings.LongDateFormat);
            // At most six letters are used at once; a seventh "d" starts a new element and writes
            // the day number.
            i += std::min(run, 6);
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            // Only one or two letters can mean minutes. "mmm" and longer runs write a month name
            // even right after an hour.
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(minute) : ZeroPadded(minute, 2);
            } else if (run == 1) {
                out += QString::number(date.month());
            } else if (run == 2) {
                out += ZeroPadded(date.month(), 2);
            } else if (run == 3) {
                out += settings.ShortMonthNames[static_cast<size_t>(date.month() - 1)];
            } else {
                out += settings.LongMonthNames[static_cast<size_t>(date.month() - 1)];
            }
            i += run;
            lastWasHour = false;
        } else if (lc == QLatin1Char('y')) {
            // One or two letters write the last two digits, so 2024 gives "24"; three or more
            // write the full year.
            out += run <= 2 ? ZeroPadded(date.year() % 100, 2) : ZeroPadded(date.year(), 4);
            i += run;
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            int h = hour;
            if (twelveHour) {
                // Midnight and noon both have remainder 0 and are shown as 12; 13 becomes 1.
                h = hour % 12;
                if (h == 0)
                    h = 12;
            }
            out += run == 1 ? QString::number(h) : ZeroPadded(h, 2);
            i += run;
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            out += run == 1 ? QString::number(minute) : ZeroPadded(minute, 2);
            i += run;
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            out += run == 1 ? QString::number(second) : ZeroPadded(second, 2);
            i += run;
            lastWasHour = false;
        } else if (lc == QLatin1Char('z')) {
            // 7 milliseconds are "007" with "zzz" but "7" with one or two letters.
            out += run >= 3 ? ZeroPadded(msec, 3) : QString::number(msec);
            i += run;
            lastWasHour = false;
        } else if (lc == QLatin1Char('t')) {
            out += nested(run >= 2 ? settings.LongTimeFormat : settings.ShortTimeFormat);
            i += std::min(run, 2);
            lastWasHour = false;
        } else if (c == QLatin1Char('/')) {
            // The slash and the colon stand for the locale's separators; put them in quotes to get
            // the characters themselves.
            out += settings.DateSeparator;
            ++i;
        } else if (c == QLatin1Char(':')) {
            out += settings.TimeSeparator;
            ++i;
        } else {
            // Any other character is copied as it is, including letters without a meaning here.
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

QString FormatDateTimeText(const QString& format, double value, const TFormatSettings& settings)
{
    return FormatDateTimeWith(format, value, settings, 0);
}

// --- Numbers shown to the user ---

QString FloatToUserText(double value, int decimals)
{
    // QString::number ignores the locale and always writes a point, which the sign test below
    // relies on. The locale's decimal point is therefore put in last.
    QString text = QString::number(value, 'f', decimals);
    if (text.startsWith(QLatin1Char('-'))) {
        // "-0.00" reads oddly in a total.
        bool allZero = true;
        for (int i = 1; i < text.size(); ++i)
            if (text[i] != QLatin1Char('0') && text[i] != QLatin1Char('.'))
                allZero = false;
        // -0.001 with two decimals arrives as "-0.00" and leaves as "0.00".
        if (allZero)
            text.remove(0, 1);
    }
    const QString point = QLocale::system().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// --- Report keys ---

QString FormatActivityKey(int32_t projectIndex, int32_t period, const QString& taskName,
                          const QString& status, double price, uint8_t taskType,
                          const QString& userName, bool withUser)
{
    // Period 202403, project 7, task "Design", status "Open", price 75 and type 0 give
    // "202403.007.Design.Open.75.000.0". The price follows the system's decimal point, so the text
    // can differ between systems.
    QString key = QString::number(period) + QLatin1Char('.') + ZeroPadded(projectIndex, 3) +
                  QLatin1Char('.') + taskName + QLatin1Char('.') + status + QLatin1Char('.') +
                  FloatToUserText(price, 3) + QLatin1Char('.') + QString::number(taskType);
    if (withUser)
        key += QLatin1Char('.') + userName;
    return key;
}

QString FormatInvoiceActivityKey(const QString& invoiceNumber, int32_t projectIndex, int32_t period,
                                 const QString& taskName, const QString& status, double price,
                                 uint8_t taskType)
{
    return invoiceNumber + QLatin1Char('.') +
           FormatActivityKey(projectIndex, period, taskName, status, price, taskType, QString(),
                             false);
}

THourvaneKeyOptions MakeKeyOptions(bool invoiceNumber, bool user)
{
    THourvaneKeyOptions options = 0;
    if (invoiceNumber)
        options |= koInvoiceNumber;
    if (user)
        options |= koUser;
    return options;
}

// --- Texts and lists ---

namespace {

// Reduces a 64-bit difference to -1, 0 or 1, so that nothing is lost when the result is returned
// as an int.
int Sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Accepts ASCII digits only, because TakeNumber gets a digit's value by subtracting the code of
// '0'.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The digit run at Pos as an unsigned 64-bit number, 0 when it does not fit; Pos moves past it.
uint64_t TakeNumber(const QString& s, qsizetype& pos)
{
    uint64_t value = 0;
    bool overflow = false;
    while (pos < s.size() && IsDigit(s[pos])) {
        const uint64_t digit = static_cast<uint64_t>(s[pos].unicode() - u'0');
        // Tests before multiplying, as unsigned arithmetic would wrap silently:
        // 18446744073709551615 still fits, one more does not. After an overflow the loop goes on,
        // so that pos still ends behind the whole run.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            value = value * 10 + digit;
        ++pos;
    }
    return overflow ? 0 : value;
}

} // namespace

// Compares without regard to case and takes digit runs as numbers: "v12a" comes after "v9b"
// because 12 is greater than 9. A result of 0 does not mean equal texts, as "01" and "1" also
// compare equal.
int NaturalCompareText(const QString& s1, const QString& s2)
{
    const QString a = s1.toLower();
    const QString b = s2.toLower();
    qsizetype i = 0, j = 0;
    int result = 0;
    // The do loop reads a character before it checks any length, so empty texts must not enter it.
    // They are ordered by length below, which puts an empty text first.
    if (a != b && !a.isEmpty() && !b.isEmpty()) {
        do {
            if (IsDigit(a[i]) && IsDigit(b[j])) {
                const uint64_t x = TakeNumber(a, i);
                const uint64_t y = TakeNumber(b, j);
                result = x < y ? -1 : (x > y ? 1 : 0);
            } else {
                result = Sign(static_cast<int64_t>(a[i].unicode()) - b[j].unicode());
                ++i;
                ++j;
            }
        } while (result == 0 && std::min(a.size() - i, b.size() - j) >= 2);
    }
    if (result == 0) {
        // What the loop left over decides: two single characters are compared directly, otherwise
        // the shorter remainder comes first.
        const qsizetype restA = a.size() - i;
        const qsizetype restB = b.size() - j;
        if (restA == 1 && restB == 1)
            result = Sign(static_cast<int64_t>(a[i].unicode()) - b[j].unicode());
        else
            result = Sign(restA - restB);
    }
    return result;
}

bool NaturalLess(const QString& s1, const QString& s2)
{
    return NaturalCompareText(s1, s2) < 0;
}

QStringList SplitString(const QString& text, QChar delimiter)
{
    // Empty parts are kept so that positions stay meaningful: "a||b" split at "|" gives three
    // parts, and an empty text gives one empty part.
    return text.split(delimiter, Qt::KeepEmptyParts);
}

void TruncateString(QString& s, int maxLength)
{
    // A negative limit means no limit; without this test, truncate would empty the text. Lengths
    // count UTF-16 units.
    if (maxLength >= 0 && s.size() > maxLength)
        s.truncate(maxLength);
}

// --- Idle time ---

uint32_t GetIdleTicks()
{
    TIdleSource source;
    const uint64_t ms = IdleTime().IdleMilliseconds(source);
    // Held at the largest 32-bit value, since a plain cast would wrap and make a very long idle
    // time look short.
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

uint32_t IdleTicksBetween(uint32_t lastInputTick, uint32_t tickCount)
{
    if (tickCount < lastInputTick)
        return 0xFFFFFFFFu - lastInputTick + tickCount;
    return tickCount - lastInputTick;
}
