/*
 * Turns day-number values, with whole days before the point and the time of day after it, into the
 * grid's texts and reads such texts back. DateTimeToStr and StrToDateTime choose by a format word
 * and share one cached pair of widened locale settings, held behind Records(). Parsing refreshes
 * that cache first, while formatting takes it as it stands and builds it only when there is none.
 * Durations are written and read by their own arithmetic, without the cache. The cell functions
 * work from a mask instead and also leave the cache alone.
 */
#include "grid/GridDateTexts.h"

#include "core/model/HourvaneFolders.h"
#include "grid/FloatGridDateTime.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QRegularExpression>
#include <cmath>
#include <memory>

// The functions here take this choice as a parameter and do not read the flag themselves.
bool IncludeSeconds = false;

namespace {

struct TGridDateRecords
{
    // The settings generation these formats were built from; another number makes them stale.
    uint64_t generation = 0;
    int64_t day = 0;
    // When the records were last found current, not when they were built: a passed day check moves
    // it forward.
    uint64_t ticks = 0;
    TFormatSettings withoutSeconds;
    TFormatSettings withSeconds;
};

std::unique_ptr<TGridDateRecords>& Records()
{
    // Empty until the first PrepareGridDateFormats; each rebuild replaces the whole object, so
    // references into the old one end there.
    static std::unique_ptr<TGridDateRecords> records;
    return records;
}

// Twelve English names, then twelve Dutch ones, each from January on, so index % 12 + 1 is the
// month: "mrt" at 14 gives 3.
const char* const MonthAbbreviations[24] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
                                            "sep", "oct", "nov", "dec", "jan", "feb", "mrt", "apr",
                                            "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};

bool IsDigits(QStringView s)
{
    // Nine digits at most, so that toInt on an accepted text cannot overflow: 999999999 still fits
    // an int. Empty text is refused, which also refuses "1:" and ":30" as durations.
    if (s.isEmpty() || s.size() > 9)
        return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

QString ZeroPad(int64_t value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString WidenShortDateFormat(const QString& shortDateFormat)
{
    QString f = shortDateFormat;
    // Whole runs are matched, so a run of any length ends at the fixed width: "d-MMM-yy" becomes
    // "dd-mm-yyyy".
    static const QRegularExpression runs[] = {
        QRegularExpression(QStringLiteral("d+"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("m+"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("y+"), QRegularExpression::CaseInsensitiveOption)};
    static const QString widths[] = {QStringLiteral("dd"), QStringLiteral("mm"),
                                     QStringLiteral("yyyy")};
    for (int i = 0; i < 3; ++i)
        f.replace(runs[i], widths[i]);
    return f;
}

void PrepareGridDateFormats()
{
    // Built again only when the settings changed or a day passed (the separator may come
    // from today's date).
    const uint64_t ticks = GetTickCount64();
    // The cheap way out: within a minute of the last check the clock's date is not asked for, so a
    // new day may be noticed up to a minute late. Changed settings are noticed at once.
    if (Records() && Records()->generation == FormatSettingsGeneration() &&
        ticks - Records()->ticks < 60000)
        return;
    const auto dayNumber = static_cast<int64_t>(DateOf(Now()));
    if (Records() && Records()->generation == FormatSettingsGeneration() &&
        Records()->day == dayNumber) {
        // Same day and same settings: restarting the minute keeps the next calls on the short path
        // above.
        Records()->ticks = ticks;
        return;
    }
    auto records = std::make_unique<TGridDateRecords>();
    records->generation = FormatSettingsGeneration();
    records->day = dayNumber;
    records->ticks = ticks;
    const TFormatSettings& locale = FormatSettings();
    TFormatSettings& plain = records->withoutSeconds;
    plain = locale;
    plain.ShortDateFormat = WidenShortDateFormat(locale.ShortDateFormat);
    plain.LongDateFormat = plain.ShortDateFormat;
    plain.ShortTimeFormat = QStringLiteral("hh:nn");
    plain.LongTimeFormat = QStringLiteral("hh:nn");
    if (!plain.ShortDateFormat.contains(locale.DateSeparator)) {
        // The locale writes its dates with another mark than it names: take the one it uses.
        const QString today = FormatDateTimeText(locale.ShortDateFormat, DateOf(Now()), locale);
        // The marks are tried in the order ".", "/", "-" and the first one found in today's text
        // wins; "-" stands when none occurs.
        QChar separator = QLatin1Char('-');
        for (const QChar c : {QLatin1Char('.'), QLatin1Char('/'), QLatin1Char('-')})
            if (today.contains(c)) {
                separator = c;
                break;
            }
        for (QChar& c : plain.ShortDateFormat)
            if (c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-'))
                c = separator;
        // Copied again because the loop above changed only the short format.
        plain.LongDateFormat = plain.ShortDateFormat;
        plain.DateSeparator = separator;
    }
    // Taken after the separator is settled, so both forms differ in their time formats alone.
    records->withSeconds = plain;
    records->withSeconds.ShortTimeFormat = QStringLiteral("hh:nn:ss");
    records->withSeconds.LongTimeFormat = QStringLiteral("hh:nn:ss");
    Records() = std::move(records);
}

const TFormatSettings& GridDateFormats(bool withSeconds)
{
    // Builds only when nothing is there yet; it does not look for stale records. The returned
    // reference lasts until the next rebuild, so it should not be kept across a call of
    // PrepareGridDateFormats.
    if (!Records())
        PrepareGridDateFormats();
    Q_ASSERT(Records()); // preparing always leaves records behind
    return withSeconds ? Records()->withSeconds : Records()->withoutSeconds;
}

QString DateTimeToStr(const QString& format, double value, bool includeSeconds)
{
    const TFormatSettings& rec = GridDateFormats(includeSeconds);
    const bool date = format.contains(QLatin1String("date"), Qt::CaseInsensitive);
    const bool time = format.contains(QLatin1String("time"), Qt::CaseInsensitive);
    // Both words must be tested together first, since "datetime" would also satisfy either single
    // test below.
    if (date && time)
        return FormatDateTimeText(rec.ShortDateFormat, value, rec) + QLatin1Char(' ') +
               FormatDateTimeText(rec.LongTimeFormat, value, rec);
    if (time)
        return FormatDateTimeText(rec.LongTimeFormat, value, rec);
    if (date)
        return FormatDateTimeText(rec.ShortDateFormat, value, rec);
    if (format.contains(QLatin1String("duration"), Qt::CaseInsensitive))
        return FormatDurationText(value, includeSeconds);
    return QString();
}

bool StrToDateTime(const QString& format, const QString& value, double& resultValue,
                   bool includeSeconds)
{
    PrepareGridDateFormats();
    // Fetched after the refresh, which may destroy the records an earlier reference pointed into.
    const TFormatSettings& rec = GridDateFormats(includeSeconds);
    const QString f = format.toLower();
    double v = 0;
    bool ok = false;
    if (f.contains(QLatin1String("date")) && f.contains(QLatin1String("time")))
        ok = TryTextToDateTime(value, v, rec);
    else if (f.contains(QLatin1String("time")))
        ok = TryTextToTime(value, v, rec);
    else if (f.contains(QLatin1String("date")))
        ok = TryTextToDate(value, v, rec);
    else if (f.contains(QLatin1String("duration")))
        ok = ParseDurationText(value, v);
    // The parsers write to a local, so a failed one cannot disturb the caller's value.
    if (ok)
        resultValue = v;
    return ok;
}

QString FormatDurationText(double value, bool seconds)
{
    // Infinity and NaN would have no defined conversion to an integer below; they show as zero.
    if (!std::isfinite(value))
        value = 0;
    const bool negative = value < 0;
    // Whole milliseconds first, so that 1/24 is one hour and not 00:59:59.999.
    double ms = std::nearbyint(std::fabs(value) * 86400000.0);
    // Keeps the count well inside int64_t, and below 2^53, where a double still holds every whole
    // number.
    ms = std::min(ms, 9.0e15);
    const auto total = static_cast<int64_t>(ms);
    // Hours are not reduced to a day, so 1.5 days is 129600000 ms and gives "36:00".
    const int64_t hours = total / 3600000;
    const int64_t minutes = total / 60000 % 60;
    const int64_t secs = total / 1000 % 60;
    QString text = ZeroPad(hours, 2) + QLatin1Char(':') + ZeroPad(minutes, 2);
    if (seconds)
        text += QLatin1Char(':') + ZeroPad(secs, 2);
    // Zero is judged by what is shown: minus 20 seconds is "00:00" without seconds, with no sign,
    // but "-00:00:20" with them.
    const bool isZero = total / (seconds ? 1000 : 60000) == 0;
    if (negative && !isZero)
        text.prepend(QLatin1Char('-'));
    return text;
}

bool ParseDurationText(const QString& text, double& value)
{
    QStringView t = QStringView(text).trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1);
    }
    double result = 0;
    // Only a colon parts hours and minutes. A number is hours in the locale's decimal mark,
    // whatever digits follow it: "1.30" under a decimal point is 1.3 hours (01:18), as an
    // invoice's hour amount and a pasted cell read it, and no duration under a decimal comma.
    const qsizetype sep = t.indexOf(QLatin1Char(':'));
    // Without a colon the unit letter decides: "90m" is 90 / 1440 = 0.0625 days and "2h" is 2 /
    // 24. The letters must be lower case and follow digits alone. In the plain number a further
    // sign is refused, as the one allowed minus is already taken off.
    if (sep < 0) {
        if (t.endsWith(QLatin1Char('m')) && IsDigits(t.chopped(1)))
            result = t.chopped(1).toInt() / 1440.0;
        else if (t.endsWith(QLatin1Char('h')) && IsDigits(t.chopped(1)))
            result = t.chopped(1).toInt() / 24.0;
        else if (double hours = 0;
                 !t.startsWith(QLatin1Char('-')) && !t.startsWith(u'+') && TryTextToFloat(t, hours))
            result = hours / 24.0;
        else
            return false;
    } else {
        const QStringView hoursText = t.left(sep);
        const QStringView rest = t.mid(sep + 1);
        const qsizetype second = rest.indexOf(QLatin1Char(':'));
        const QStringView minutesText = second < 0 ? rest : rest.left(second);
        const QStringView secondsText = second < 0 ? QStringView() : rest.mid(second + 1);
        // A third colon ends up in the seconds text and is refused here as a non-digit, as is an
        // empty part after a second colon.
        if (!IsDigits(hoursText) || !IsDigits(minutesText) ||
            (second >= 0 && !IsDigits(secondsText)))
            return false;
        const int minutes = minutesText.toInt();
        const int secs = second >= 0 ? secondsText.toInt() : 0;
        // 60 itself passes and simply carries over: "1:60" is 1 / 24 + 60 / 1440, two hours.
        if (minutes > 60 || secs > 60)
            return false;
        result = hoursText.toInt() / 24.0 + minutes / 1440.0 + secs / 86400.0;
    }
    // Reached only by a complete reading; every refusal above leaves value untouched.
    value = negative ? -result : result;
    return true;
}

QString DurationTextRule()
{
    return QStringLiteral("hours and minutes as 1:30, or hours as %1")
        .arg(FloatToGeneralText(1.5, 15));
}

bool ParseCellDateTime(const QString& mask, const QString& text, double& value)
{
    QString t = text;
    for (int i = 0; i < 24; ++i) {
        const QString abbreviation = QString::fromLatin1(MonthAbbreviations[i]);
        if (t.contains(abbreviation))
            t.replace(abbreviation, ZeroPad(i % 12 + 1, 2), Qt::CaseInsensitive);
    }
    int days = 0;
    // "(2) 12:00" gives 2 days and leaves "12:00" for the readers below. Without a closing bracket
    // the text stays whole.
    if (t.startsWith(QLatin1Char('('))) {
        const qsizetype close = t.indexOf(QLatin1Char(')'));
        if (close > 0) {
            days = LeadingInt(QStringView(t).mid(1, close - 1));
            t = t.mid(close + 1).trimmed();
        }
    }
    double v = 0;
    const bool ok = ParseDateTimeMask(mask, t, v) || TryTextToDateTime(t, v, FormatSettings());
    // Assigned even when neither reader succeeded, so only the returned flag tells whether value
    // means anything.
    value = v + days;
    return ok;
}

QString FormatCellDateTime(const QString& mask, double value)
{
    if (!std::isfinite(value))
        return QString();
    // With the mask "dd-mm-yy hh:nn", 2.5 is cut to the time mask "hh:nn" and becomes "(2) 12:00";
    // 0.5 is just "12:00". A mask without an "h" gives what follows its first blank, and one with
    // neither falls back on "hh:nn:ss".
    if (value < 1000) {
        QString timeMask;
        const qsizetype h = mask.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
        const qsizetype blank = mask.indexOf(QLatin1Char(' '));
        if (h >= 0)
            timeMask = mask.mid(h);
        else if (blank >= 0)
            timeMask = mask.mid(blank + 1);
        else
            timeMask = QStringLiteral("hh:nn:ss");
        QString text = FormatDateTimeText(timeMask, value);
        // A null text is passed on as null, so that no bare "(2) " is built around it.
        if (text.isNull() || value < 1)
            return text;
        return QStringLiteral("(%1) %2").arg(static_cast<int64_t>(std::floor(value))).arg(text);
    }
    return FormatDateTimeText(mask, value);
}

QString DefaultDateTimeFormatFor(const TFormatSettings& settings)
{
    const QString f = settings.ShortDateFormat.toLower();
    const qsizetype m = f.indexOf(QLatin1Char('m'));
    const qsizetype d = f.indexOf(QLatin1Char('d'));
    // indexOf gives -1 for a missing letter: without a month the month goes first, while with a
    // month but no day the day does. "d-m-yyyy" has d at 0 and m at 2, so the day leads.
    const bool monthFirst = m < 0 || m < d;
    const QString ds = settings.DateSeparator;
    const QString ts = settings.TimeSeparator;
    const QString first = monthFirst ? QStringLiteral("mm") : QStringLiteral("dd");
    const QString second = monthFirst ? QStringLiteral("dd") : QStringLiteral("mm");
    return first + ds + second + ds + QStringLiteral("yy hh") + ts + QStringLiteral("nn") + ts +
           QStringLiteral("ss");
}
