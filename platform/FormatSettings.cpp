/*
 * Holds the process-wide number, date and time conventions and reads typed text by them.
 * FormatSettings gives the installed settings when there are some, otherwise those built from the
 * system locale on first need; installing or reloading raises a generation number. FromLocale
 * translates Qt's format strings into the program's own notation, and the date reader later takes
 * the field order from that result. The Try readers trim their text and require all of it to
 * match, while LeadingInt takes a number at the start and ignores the rest.
 */
#include "platform/FormatSettings.h"

#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

// Null means nothing is installed and the system settings apply. As a function's static it exists
// from its first use, even during the start-up of other files.
std::unique_ptr<TFormatSettings>& Installed()
{
    static std::unique_ptr<TFormatSettings> installed;
    return installed;
}

std::unique_ptr<TFormatSettings>& SystemSettings()
{
    static std::unique_ptr<TFormatSettings> system;
    return system;
}

// Raised on each install and reload, so whoever keeps something derived from the settings can
// compare numbers to see that it is stale. It starts at 1, so 0 matches no generation.
uint64_t gGeneration = 1;

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

QChar FirstNonLetter(const QString& format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetter() && c != QLatin1Char('"') && c != QLatin1Char('\'') &&
            c != QLatin1Char(' '))
            return c;
    return fallback;
}

QStringView Trimmed(QStringView text)
{
    return text.trimmed();
}

} // namespace

// Goes through the format in runs of one repeated character. In the result m is the month and n
// the minute, so Qt's dd.MM.yyyy HH:mm becomes dd.mm.yyyy hh:nn.
QString QtToOldDateTimeFormat(const QString& qtFormat)
{
    QString out;
    const qsizetype n = qtFormat.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = qtFormat[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            QString literal;
            while (j < n && qtFormat[j] != QLatin1Char('\''))
                literal += qtFormat[j++];
            if (!literal.isEmpty())
                out += QLatin1Char('"') + literal + QLatin1Char('"');
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && qtFormat[i + run] == c)
            ++run;
        switch (c.unicode()) {
        case u'M':
            out += QString(run, QLatin1Char('m'));
            break;
        case u'm':
            out += QString(run, QLatin1Char('n'));
            break;
        case u'H':
        case u'h':
            out += QString(run, QLatin1Char('h'));
            break;
        case u'A':
        case u'a':
            // "AP", "ap", "A" and "a" all name the locale's AM/PM strings.
            out += QStringLiteral("ampm");
            if (i + run < n && qtFormat[i + run].toLower() == QLatin1Char('p'))
                ++run;
            break;
        // The time zone has no counterpart here and is dropped; the blank it leaves at the end
        // goes with the final trim, so H:mm:ss t becomes h:nn:ss.
        case u't':
            break;
        default:
            out += qtFormat.mid(i, run);
        }
        i += run;
    }
    return out.trimmed();
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    TFormatSettings s;
    s.DecimalSeparator =
        locale.decimalPoint().isEmpty() ? QLatin1Char('.') : locale.decimalPoint().at(0);
    const QString group = locale.groupSeparator();
    s.ThousandSeparator = group.isEmpty() ? QLatin1Char(',') : group.at(0);
    s.ListSeparator = s.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');

    QString shortDate = QtToOldDateTimeFormat(locale.dateFormat(QLocale::ShortFormat));
    // TryTextToDate reads numbers only, so a short format with a month name or without a day is
    // replaced by year, month and day in figures.
    if (shortDate.contains(QLatin1String("mmm"), Qt::CaseInsensitive) ||
        !shortDate.contains(QLatin1Char('d'), Qt::CaseInsensitive))
        shortDate = QStringLiteral("yyyy-mm-dd");
    s.ShortDateFormat = shortDate;
    s.DateSeparator = FirstNonLetter(shortDate, QLatin1Char('-'));
    s.LongDateFormat = QtToOldDateTimeFormat(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = QtToOldDateTimeFormat(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = QtToOldDateTimeFormat(locale.timeFormat(QLocale::LongFormat));
    s.TimeSeparator = FirstNonLetter(s.ShortTimeFormat, QLatin1Char(':'));
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
    }
    for (int d = 1; d <= 7; ++d) {
        s.ShortDayNames[d - 1] = locale.dayName(d, QLocale::ShortFormat);
        s.LongDayNames[d - 1] = locale.dayName(d, QLocale::LongFormat);
    }
    return s;
}

// The reference stays good only until the next install or reload, which may free the object behind
// it; keep a copy when the values must last longer.
const TFormatSettings& FormatSettings()
{
    if (Installed())
        return *Installed();
    auto& system = SystemSettings();
    if (!system)
        system = std::make_unique<TFormatSettings>(TFormatSettings::FromLocale(QLocale::system()));
    return *system;
}

uint64_t FormatSettingsGeneration()
{
    return gGeneration;
}

void SetFormatSettings(const TFormatSettings* settings)
{
    ++gGeneration;
    // The copy is made before the old object is freed, so settings may point to the installed ones
    // themselves.
    if (settings)
        Installed() = std::make_unique<TFormatSettings>(*settings);
    else
        Installed().reset();
}

// Installed settings stay in force; the locale is read again at the next FormatSettings call that
// finds none installed.
void ReloadFormatSettings()
{
    ++gGeneration;
    SystemSettings().reset();
}

TScopedFormatSettings::TScopedFormatSettings(const TFormatSettings& settings)
    : fHadPrevious(Installed() != nullptr)
{
    // Copied by value, because installing the new settings frees the old object. Scopes that
    // overlap must end in reverse order for each to restore what it found.
    if (fHadPrevious)
        fPrevious = *Installed();
    SetFormatSettings(&settings);
}

TScopedFormatSettings::TScopedFormatSettings(const QLocale& locale)
    : TScopedFormatSettings(TFormatSettings::FromLocale(locale))
{
}

TScopedFormatSettings::~TScopedFormatSettings()
{
    SetFormatSettings(fHadPrevious ? &fPrevious : nullptr);
}

// --- Numbers ---

bool TryTextToFloat(QStringView text, double& value, QChar decimalSeparator)
{
    const QStringView t = Trimmed(text);
    const qsizetype n = t.size();
    if (n == 0 || n > 400)
        return false;
    std::string ascii;
    ascii.reserve(static_cast<size_t>(n));
    qsizetype i = 0;
    // std::from_chars accepts no leading plus, so only the minus is passed on.
    if (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')) {
        if (t[i] == QLatin1Char('-'))
            ascii.push_back('-');
        ++i;
    }
    int digits = 0;
    while (i < n && IsAsciiDigit(t[i])) {
        ascii.push_back(static_cast<char>(t[i++].unicode()));
        ++digits;
    }
    if (i < n && t[i] == decimalSeparator) {
        // from_chars knows only the full stop, so 3,5 with a comma as decimal separator is passed
        // on as 3.5.
        ascii.push_back('.');
        ++i;
        while (i < n && IsAsciiDigit(t[i])) {
            ascii.push_back(static_cast<char>(t[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ascii.push_back('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            ascii.push_back(static_cast<char>(t[i++].unicode()));
        int expDigits = 0;
        while (i < n && IsAsciiDigit(t[i])) {
            ascii.push_back(static_cast<char>(t[i++].unicode()));
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    double result = 0;
    const char* begin = ascii.data();
    const auto res = std::from_chars(begin, begin + ascii.size(), result);
    if (res.ec == std::errc::result_out_of_range) {
        // Too small is zero; too large is no number the user can mean. The decimal magnitude
        // tells them apart: digits before the point plus the exponent.
        const size_t ePos = ascii.find('e');
        const std::string mantissa = ascii.substr(0, ePos);
        const size_t point = mantissa.find('.');
        // The first nonzero digit places the mantissa: 123.4 gives 3 and 0.001 gives -2, for the
        // two zeros after the point.
        const size_t firstDigit = mantissa.find_first_of("123456789");
        long magnitude = 0;
        if (firstDigit != std::string::npos) {
            const size_t intEnd = point == std::string::npos ? mantissa.size() : point;
            magnitude = firstDigit < intEnd ? static_cast<long>(intEnd - firstDigit)
                                            : -static_cast<long>(firstDigit - intEnd - 1);
        }
        if (ePos != std::string::npos)
            magnitude += std::strtol(ascii.c_str() + ePos + 1, nullptr, 10);
        if (magnitude > 0)
            return false;
        result = 0;
    } else if (res.ec != std::errc() || res.ptr != begin + ascii.size()) {
        return false;
    }
    if (!std::isfinite(result))
        return false;
    value = result;
    return true;
}

bool TryTextToInt(QStringView text, int& value)
{
    const QStringView t = Trimmed(text);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        negative = t[i++] == QLatin1Char('-');
    if (i >= n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (!IsAsciiDigit(t[i]))
            return false;
        v = v * 10 + (t[i].unicode() - u'0');
        // One more than the largest int is let through because -2147483648 needs it; stopping here
        // also keeps v far from overflowing, and the last range check refuses the positive
        // 2147483648.
        if (v > int64_t(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    value = static_cast<int>(v);
    return true;
}

int LeadingInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int64_t v = 0;
    // Digits past the limit are passed over without being added, so v cannot overflow and a long
    // number is clamped to the int range below.
    for (; i < n && IsAsciiDigit(text[i]); ++i)
        if (v <= int64_t(std::numeric_limits<int>::max()) + 1)
            v = v * 10 + (text[i].unicode() - u'0');
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// --- Dates and times ---

namespace {

// Splits a trimmed text at a separator into runs of 1..4 ASCII digits; false for anything
// else.
bool SplitNumbers(QStringView text, QChar separator, int maxParts, int (&parts)[3],
                  int (&lengths)[3], int& count)
{
    count = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        // Checked before each read, so a fourth number fails instead of being written past the
        // arrays.
        if (count == maxParts)
            return false;
        int v = 0;
        int len = 0;
        // Up to five digits are taken so that a run that is too long shows as length 5 and fails.
        while (i < n && IsAsciiDigit(text[i]) && len < 5) {
            v = v * 10 + (text[i++].unicode() - u'0');
            ++len;
        }
        if (len == 0 || len > 4)
            return false;
        parts[count] = v;
        lengths[count] = len;
        ++count;
        if (i == n)
            return true;
        if (text[i] != separator)
            return false;
        ++i;
    }
}

// Every text ends with an empty suffix, so without this test a locale with no PM text would turn
// each time into PM.
bool EndsWithNoCase(QStringView text, const QString& suffix)
{
    return !suffix.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive);
}

} // namespace

bool TryTextToDate(QStringView text, double& value, const TFormatSettings& settings)
{
    const QStringView t = Trimmed(text);
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int count = 0;
    if (!SplitNumbers(t, settings.DateSeparator, 3, parts, lengths, count) || count < 2)
        return false;

    const QString f = settings.ShortDateFormat.toLower();
    const qsizetype pd = f.indexOf(QLatin1Char('d'));
    const qsizetype pm = f.indexOf(QLatin1Char('m'));
    qsizetype py = f.indexOf(QLatin1Char('y'));
    if (pd < 0 || pm < 0)
        return false;
    if (py < 0)
        py = f.size();
    int day = 0, month = 0, year = 0;
    int yearLength = 0;
    // A field's rank is the number of fields before it in the format, and so its index in parts.
    // With m/d/yy, 4/7/25 has ranks day 1, month 0 and year 2, hence 7 April 2025.
    if (count == 3) {
        // Rank each field by its place in the format.
        const int rd = (pd > pm) + (pd > py);
        const int rm = (pm > pd) + (pm > py);
        const int ry = (py > pd) + (py > pm);
        day = parts[rd];
        month = parts[rm];
        year = parts[ry];
        if (lengths[rd] > 2 || lengths[rm] > 2)
            return false;
        yearLength = lengths[ry];
    } else {
        const bool dayFirst = pd < pm;
        day = parts[dayFirst ? 0 : 1];
        month = parts[dayFirst ? 1 : 0];
        if (lengths[0] > 2 || lengths[1] > 2)
            return false;
        int y = 0, m = 0, d = 0;
        // Day and month alone mean the current year, taken from Now().
        DecodeDate(Now(), y, m, d);
        year = y;
        yearLength = 4;
    }
    // Years of two digits below 50 belong to 2000 and the rest to 1900: 49 is 2049, 50 is 1950.
    // One or three digits fail.
    if (yearLength == 2)
        year += year < 50 ? 2000 : 1900;
    else if (yearLength != 4)
        return false;
    return TryEncodeDate(year, month, day, value);
}

bool TryTextToTime(QStringView text, double& value, const TFormatSettings& settings)
{
    QStringView t = Trimmed(text);
    int meridiem = 0; // 1 AM, 2 PM
    const QString pmTexts[] = {settings.TimePMString, QStringLiteral("PM")};
    const QString amTexts[] = {settings.TimeAMString, QStringLiteral("AM")};
    // The locale's own marker is tried before the English one, and once meridiem is set no other
    // is stripped.
    for (const QString& pm : pmTexts)
        if (meridiem == 0 && EndsWithNoCase(t, pm)) {
            meridiem = 2;
            t = Trimmed(t.left(t.size() - pm.size()));
        }
    for (const QString& am : amTexts)
        if (meridiem == 0 && EndsWithNoCase(t, am)) {
            meridiem = 1;
            t = Trimmed(t.left(t.size() - am.size()));
        }
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int count = 0;
    if (!SplitNumbers(t, settings.TimeSeparator, 3, parts, lengths, count) || count < 2)
        return false;
    for (int i = 0; i < count; ++i)
        if (lengths[i] > 2)
            return false;
    int hour = parts[0];
    const int minute = parts[1];
    const int second = count == 3 ? parts[2] : 0;
    if (meridiem != 0) {
        // With a marker, 0 and 13 are no hours, while 3:00 PM gives 3 % 12 + 12 = 15.
        if (hour < 1 || hour > 12)
            return false;
        // 12 AM is midnight, 12 PM noon.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    value = EncodeTime(hour, minute, second, 0);
    return true;
}

bool TryTextToDateTime(QStringView text, double& value, const TFormatSettings& settings)
{
    const QStringView t = Trimmed(text);
    // The whole text is tried as a date first, so where dates and times share a separator, 10.11
    // is a date if it can be one.
    double date = 0;
    if (TryTextToDate(t, date, settings)) {
        value = date;
        return true;
    }
    const qsizetype blank = t.indexOf(QLatin1Char(' '));
    if (blank > 0) {
        double time = 0;
        if (TryTextToDate(t.left(blank), date, settings) &&
            TryTextToTime(t.mid(blank + 1), time, settings)) {
            value = date + time;
            return true;
        }
    }
    // A time such as 3:00 PM has a blank too and arrives here once its first half has failed as a
    // date. A time alone gives only the fraction, on day 0.
    double time = 0;
    if (TryTextToTime(t, time, settings)) {
        value = time;
        return true;
    }
    return false;
}
