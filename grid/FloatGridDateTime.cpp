/*
 * Reads a date and time out of text by walking a mask and the text side by side. The mask is
 * upper-cased, ExpandMask writes out the locale's named formats, and the result is upper-cased
 * again because those formats may hold lower-case letters. ParseDateTimeMask then takes one token
 * at a time from NextToken and lets TReader consume the matching part of the text, gathering the
 * fields in local variables. Only after the loop are the fields checked and joined into a single
 * number.
 */
#include "grid/FloatGridDateTime.h"

#include "platform/DateTimeSerial.h"

namespace {

enum class TTok
{
    Literal,
    Quoted,
    DateSep,
    TimeSep,
    C,
    Day,       // D, DD
    DayShort,  // DDD
    DayLong,   // DDDD
    DateShort, // DDDDD
    DateLong,  // DDDDDD
    Month,     // M, MM
    MonthShort,
    MonthLong,
    Year,
    Hour,
    Minute,
    Second,
    Msec,
    TimeShort, // T
    TimeLong,  // TT
    AmPmSlash, // AM/PM
    APSlash,   // A/P
    AmPmLocale,
    // Stands for the end of the mask and also for letters that form no token, such as MMMMM, YYY
    // or ZZ; in both cases NextToken leaves the position where it was.
    End
};

struct TToken
{
    TTok kind = TTok::End;
    QString text; // the mask text of the token; the literal's characters for quotes
};

bool IsSeparator(QChar c)
{
    // The slash, the colon and both quote marks are absent here because NextToken gives them
    // tokens of their own.
    static const QString marks = QStringLiteral("\t\n\r .,`~!@#$%^&*()_-=+\\|]}[{?;");
    return marks.contains(c);
}

// One token of an upper-cased mask at Pos; Pos moves past it (not for End).
TToken NextToken(const QString& mask, qsizetype& pos)
{
    TToken t;
    const qsizetype n = mask.size();
    if (pos >= n)
        return t;
    const QChar c = mask[pos];
    auto run = [&](QChar letter) {
        qsizetype j = pos;
        while (j < n && mask[j] == letter)
            ++j;
        return static_cast<int>(j - pos);
    };
    // Copies the text before moving pos, since the copy starts at the old position.
    auto take = [&](TTok kind, int count) {
        t.kind = kind;
        t.text = mask.mid(pos, count);
        pos += count;
        return t;
    };
    if (IsSeparator(c))
        return take(TTok::Literal, 1);
    switch (c.unicode()) {
    case u'C':
        return take(TTok::C, 1);
    case u'D': {
        const int r = run(c);
        if (r <= 2)
            return take(TTok::Day, r);
        if (r == 3)
            return take(TTok::DayShort, 3);
        if (r == 4)
            return take(TTok::DayLong, 4);
        if (r == 5)
            return take(TTok::DateShort, 5);
        // A longer run is split: seven D give DateLong and then Day from the one left over.
        return take(TTok::DateLong, 6);
    }
    case u'M': {
        const int r = run(c);
        if (r <= 2)
            return take(TTok::Month, r);
        if (r == 3)
            return take(TTok::MonthShort, 3);
        if (r == 4)
            return take(TTok::MonthLong, 4);
        return t;
    }
    case u'Y': {
        const int r = run(c);
        if (r == 3)
            return t;
        // One or two Y keep their length; five Y become YYYY and then a single Y.
        return take(TTok::Year, r >= 4 ? 4 : r);
    }
    case u'H':
        return take(TTok::Hour, std::min(run(c), 2));
    case u'N':
        return take(TTok::Minute, std::min(run(c), 2));
    case u'S':
        return take(TTok::Second, std::min(run(c), 2));
    case u'Z': {
        const int r = run(c);
        if (r == 2)
            return t;
        return take(TTok::Msec, r >= 3 ? 3 : 1);
    }
    case u'T':
        return take(run(c) >= 2 ? TTok::TimeLong : TTok::TimeShort, std::min(run(c), 2));
    case u'A':
        // Near the end of the mask mid returns fewer characters, so the comparison simply fails.
        // An A that starts none of the three forms ends the mask.
        if (mask.mid(pos, 5) == QLatin1String("AM/PM"))
            return take(TTok::AmPmSlash, 5);
        if (mask.mid(pos, 3) == QLatin1String("A/P"))
            return take(TTok::APSlash, 3);
        if (mask.mid(pos, 4) == QLatin1String("AMPM"))
            return take(TTok::AmPmLocale, 4);
        return t;
    case u'"':
    case u'\'': {
        // The closing quote must be of the same kind as the opening one. For "AT" at position 0, j
        // stops at 3, the text is AT and pos becomes 4. Without a closing quote the literal runs
        // to the end of the mask, and min keeps pos from passing n.
        qsizetype j = pos + 1;
        while (j < n && mask[j] != c)
            ++j;
        t.kind = TTok::Quoted;
        t.text = mask.mid(pos + 1, j - pos - 1);
        pos = std::min(j + 1, n);
        return t;
    }
    case u'/':
        return take(TTok::DateSep, 1);
    case u':':
        return take(TTok::TimeSep, 1);
    default:
        return t;
    }
}

// The mask with the locale's named formats written out; stops at the first token that is
// not one.
QString ExpandMask(const QString& upperMask, const TFormatSettings& s)
{
    QString out;
    qsizetype pos = 0;
    while (true) {
        const TToken t = NextToken(upperMask, pos);
        switch (t.kind) {
        case TTok::End:
            return out;
        case TTok::C:
            out += s.ShortDateFormat + QLatin1Char(' ') + s.LongTimeFormat;
            break;
        case TTok::DateShort:
            out += s.ShortDateFormat;
            break;
        case TTok::DateLong:
            out += s.LongDateFormat;
            break;
        case TTok::TimeShort:
            out += s.ShortTimeFormat;
            break;
        case TTok::TimeLong:
            out += s.LongTimeFormat;
            break;
        case TTok::Quoted:
            // The quotes go back around the literal so that the second pass over the expanded mask
            // does not read its letters as date or time tokens.
            out += QLatin1Char('"') + t.text + QLatin1Char('"');
            break;
        default:
            out += t.text;
        }
    }
}

// Cursor over the text being read. It holds a reference, so the string must outlive the reader. A
// Match or Name that fails leaves pos unchanged.
struct TReader
{
    const QString& text;
    qsizetype pos = 0;
    bool failed = false;

    // Up to Count ASCII digits; false when none.
    bool Number(int count, int& value)
    {
        // Set to 0 even when no digit follows, so a field without digits loses its default.
        value = 0;
        int read = 0;
        while (read < count && pos < text.size() && text[pos] >= QLatin1Char('0') &&
               text[pos] <= QLatin1Char('9')) {
            value = value * 10 + (text[pos].unicode() - u'0');
            ++pos;
            ++read;
        }
        return read > 0;
    }
    bool Match(const QString& s)
    {
        // An empty string matches and moves nothing, which lets an empty quoted literal pass.
        if (s.isEmpty() || QStringView(text).mid(pos).startsWith(s, Qt::CaseInsensitive)) {
            pos += s.size();
            return true;
        }
        return false;
    }
    // Index of the first name that the text continues with; -1 when none.
    template <size_t N> int Name(const std::array<QString, N>& names)
    {
        // Empty names are skipped because Match would accept them at any position.
        for (size_t i = 0; i < N; ++i)
            if (!names[i].isEmpty() && Match(names[i]))
                return static_cast<int>(i);
        return -1;
    }
};

} // namespace

bool ParseDateTimeMask(const QString& mask, const QString& text, double& value,
                       const TFormatSettings& settings)
{
    const QString expanded = ExpandMask(mask.toUpper(), settings).toUpper();
    const QString upperText = text.toUpper();
    TReader r{upperText};
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    bool yearRead = false, monthRead = false, dayRead = false;
    bool hasDate = false, hasTime = false;
    int meridiem = 0; // 1 AM, 2 PM
    qsizetype mpos = 0;
    // Runs until either side is used up. Mask left over is accepted, so 12:30 read by hh:nn:ss
    // gives 12:30:00, and text left over after the mask is ignored. The body runs at least once,
    // even for an empty text.
    do {
        const TToken t = NextToken(expanded, mpos);
        switch (t.kind) {
        case TTok::End:
            // An empty mask ends here on the first pass, so it fails for any text.
            r.failed = true;
            break;
        case TTok::Literal:
        case TTok::Quoted:
            r.failed = !r.Match(t.text);
            break;
        case TTok::DateSep:
            r.failed = !r.Match(QString(settings.DateSeparator));
            break;
        case TTok::TimeSep:
            r.failed = !r.Match(QString(settings.TimeSeparator));
            break;
        case TTok::Day:
            hasDate = true;
            dayRead = r.Number(2, day);
            break;
        case TTok::Month:
            hasDate = true;
            monthRead = r.Number(2, month);
            break;
        case TTok::Year:
            hasDate = true;
            yearRead = r.Number(4, year);
            // Short years are placed in a century: 49 becomes 2049 and 50 becomes 1950. Without
            // digits year is 0 and turns into 2000, but yearRead stays false and the date is
            // refused later.
            if (year < 1000)
                year += year < 50 ? 2000 : 1900;
            break;
        case TTok::DayShort:
        case TTok::DayLong: {
            const auto& names =
                t.kind == TTok::DayShort ? settings.ShortDayNames : settings.LongDayNames;
            std::array<QString, 7> upper;
            for (size_t i = 0; i < 7; ++i)
                upper[i] = names[i].toUpper();
            // The weekday name must be present but is not compared with the date. It does not set
            // hasDate either, so a mask of weekday names alone yields no value.
            r.failed = r.Name(upper) < 0;
            break;
        }
        case TTok::MonthShort:
        case TTok::MonthLong: {
            hasDate = true;
            const auto& names =
                t.kind == TTok::MonthShort ? settings.ShortMonthNames : settings.LongMonthNames;
            std::array<QString, 12> upper;
            for (size_t i = 0; i < 12; ++i)
                upper[i] = names[i].toUpper();
            const int m = r.Name(upper);
            r.failed = m < 0;
            month = m + 1;
            monthRead = m >= 0;
            break;
        }
        case TTok::Hour:
            hasTime = true;
            // The result of Number is not used for time fields, so missing digits count as 0:
            // 12::05 read by hh:nn:ss gives 12:00:05.
            r.Number(2, hour);
            break;
        case TTok::Minute:
            hasTime = true;
            r.Number(2, minute);
            break;
        case TTok::Second:
            hasTime = true;
            r.Number(2, second);
            break;
        case TTok::Msec:
            hasTime = true;
            r.Number(3, msec);
            break;
        case TTok::AmPmSlash:
        case TTok::APSlash:
        case TTok::AmPmLocale: {
            const bool slash = t.kind == TTok::AmPmSlash;
            const bool locale = t.kind == TTok::AmPmLocale;
            const QString pm =
                locale ? settings.TimePMString.toUpper() : QString::fromLatin1(slash ? "PM" : "P");
            const QString am =
                locale ? settings.TimeAMString.toUpper() : QString::fromLatin1(slash ? "AM" : "A");
            if (r.Match(pm))
                meridiem = 2;
            else if (r.Match(am))
                meridiem = 1;
            else
                r.failed = true;
            break;
        }
        default: // named formats met again: already written out
            break;
        }
    } while (!r.failed && mpos < expanded.size() && r.pos < upperText.size());

    if (r.failed) {
        value = 0;
        return false;
    }
    // Done before the range check so that the check sees the 24-hour value: 1 PM is 13 by then,
    // while 12 PM stays 12.
    if (meridiem == 2 && hour < 12)
        hour += 12;
    else if (meridiem == 1 && hour == 12)
        hour = 0;

    double date = 0;
    // TryEncodeDate runs only when all three parts were read, so the defaults set above the loop
    // never complete a partial date.
    if (hasDate && !(dayRead && monthRead && yearRead && TryEncodeDate(year, month, day, date)))
        return false;
    if (hasTime && (hour > 23 || minute > 59 || second > 59 || msec > 999))
        return false;
    if (!hasDate && !hasTime)
        return false;
    const double time = hasTime ? EncodeTime(hour, minute, second, msec) : 0;
    // For negative dates the time counts away from zero: a date of -2 with a time of 0.25 gives
    // -2.25, not -1.75.
    value = date >= 0 ? date + time : date - time;
    return true;
}
