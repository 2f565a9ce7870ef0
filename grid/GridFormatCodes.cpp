/*
 * Classifies table format codes by their text alone and reads the small scale and limit entries
 * that go with them. The kind tests first drop one access prefix through StripAccessPrefix and
 * then compare prefixes or whole words. The kinds are not exclusive, so the order in which a
 * caller asks matters, as IsLayoutNumberFormat shows. Nothing here keeps state; the views returned
 * by the Strip functions point into the caller's text and must not outlive it.
 */
#include "grid/GridFormatCodes.h"

#include "platform/FormatSettings.h"

#include <cmath>

namespace {

bool StartsNoCase(QStringView code, const char* prefix)
{
    return code.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool EqualsNoCase(QStringView code, const char* text)
{
    return code.compare(QLatin1String(text), Qt::CaseInsensitive) == 0;
}

} // namespace

QStringView StripAccessPrefix(QStringView code)
{
    // A lone "r", "d" or "#" is a code of its own and stays. Only one character is dropped: "r#0"
    // becomes "#0".
    if (code.size() > 1) {
        const QChar c = code[0];
        if (c == QLatin1Char('r') || c == QLatin1Char('R') || c == QLatin1Char('d') ||
            c == QLatin1Char('D') || c == QLatin1Char('#'))
            return code.mid(1);
    }
    return code;
}

bool HasDurationPrefix(QStringView code)
{
    // The size test must come first, as it guards both index reads. Any middle character counts,
    // so "&x:" has a prefix too, with a factor of 1.
    return code.size() >= 3 && code[0] == QLatin1Char('&') && code[2] == QLatin1Char(':');
}

QStringView StripDurationPrefix(QStringView code)
{
    return HasDurationPrefix(code) ? code.mid(3) : code;
}

double DurationPrefixFactor(QStringView code)
{
    if (!HasDurationPrefix(code))
        return 1;
    // The factor turns days into the unit: 0.0625 days under "&h:" is 0.0625 * 24 = 1.5. The unit
    // letter is matched in lower case only.
    switch (code[1].unicode()) {
    case u'h':
        return 24;
    case u'm':
        return 1440;
    case u's':
        return 86400;
    default:
        return 1;
    }
}

bool IsDollarTextFormat(QStringView code)
{
    return code.startsWith(QLatin1String("$[")) || code == QLatin1String("$") ||
           code == QLatin1String("$\\") || code == QLatin1String("$p");
}

bool IsTextFormat(QStringView code)
{
    // Asked for every cell a file or copy passes: compared in place, without a lower-case copy.
    const QStringView c = StripAccessPrefix(code);
    return StartsNoCase(c, "$[") || StartsNoCase(c, "t") || EqualsNoCase(c, "lookuplist string") ||
           EqualsNoCase(c, "$list") || EqualsNoCase(c, "lookupedit") || EqualsNoCase(c, "$") ||
           EqualsNoCase(c, "$\\") || EqualsNoCase(c, "$p");
}

bool IsNumericFormat(QStringView code)
{
    // Works by exclusion: what no test below refuses is numeric, so "0.00", the empty code and "&"
    // codes all are. A new non-numeric code has to be added here.
    const QStringView c = StripAccessPrefix(code);
    if (c.startsWith(QLatin1Char('.')))
        return true;
    if (c.isEmpty())
        return true;
    if (c.startsWith(QLatin1String("$[")) || c.startsWith(QLatin1Char('[')) ||
        c.startsWith(QLatin1Char('_')) || c.startsWith(QLatin1Char('"')))
        return false;
    if (StartsNoCase(c, "s") || StartsNoCase(c, "p") || StartsNoCase(c, "c") ||
        c.startsWith(QLatin1Char('t')))
        return false;
    if (c.contains(QLatin1String("lookup"), Qt::CaseInsensitive))
        return false;
    // These count only as the whole code; a longer code that merely begins with one of them is not
    // refused here.
    for (const char* word : {"x", "h", "b", "r", "f"})
        if (EqualsNoCase(c, word))
            return false;
    if (c == QLatin1String("*") || IsDollarTextFormat(c))
        return false;
    return true;
}

bool IsLayoutNumberFormat(QStringView code)
{
    // Text goes first because IsNumericFormat does not exclude every text code: "$list" would pass
    // there as a number.
    if (IsTextFormat(code))
        return false;
    if (IsNumericFormat(code))
        return true;
    // Brings back codes that IsNumericFormat refuses but whose cells still hold numbers; "h" and
    // the "s", "p" and "c" codes stay out.
    const QStringView c = StripAccessPrefix(code);
    return c.startsWith(QLatin1Char('[')) || EqualsNoCase(c, "b") ||
           EqualsNoCase(c, "lookuplist index") || EqualsNoCase(c, "lookuplist object") ||
           EqualsNoCase(c, "x") || EqualsNoCase(c, "r") || EqualsNoCase(c, "f");
}

bool IsDateTimeFormat(QStringView code)
{
    const QStringView c = StripAccessPrefix(code);
    return c.startsWith(QLatin1Char('t')) || c.startsWith(QLatin1Char('&'));
}

QString ModernFormatCode(const QString& code)
{
    // The whole code is compared, access prefix included, so "rlist" comes back unchanged.
    if (EqualsNoCase(code, "list"))
        return QStringLiteral("lookuplist object");
    if (EqualsNoCase(code, "listsimple"))
        return QStringLiteral("lookuplist index");
    if (EqualsNoCase(code, "$list"))
        return QStringLiteral("lookupedit");
    return code;
}

TValueScale ParseValueScale(const QString& scale)
{
    struct TUnit
    {
        const char16_t* name;
        double factor;
        double offset;
    };
    static const TUnit units[] = {
        {u"mm", 1000, 0},         {u"\u00b5m", 1000000, 0}, {u"m/min", 60, 0},
        {u"m/h", 3600, 0},        {u"/min", 60, 0},         {u"/h", 3600, 0},
        {u"min", 1.0 / 60, 0},    {u"h", 1.0 / 3600, 0},    {u"\u00b0C", 1, -273},
        {u"kw", 0.001, 0},        {u"mw", 0.000001, 0},     {u"gw", 0.000000001, 0},
        {u"%", 100, 0},           {u"mpa", 0.000001, 0},    {u"kpa", 0.001, 0},
        {u"nm\u00b3/h", 3600, 0}, {u"m\u00b3/h", 3600, 0},
    };
    TValueScale s;
    // Unit names first: "/min" and "/h" would otherwise read as divisors that do not parse.
    for (const TUnit& u : units)
        if (scale == QStringView(u.name)) {
            // Returns before the size check at the end, which would otherwise turn the 1e-9 of
            // "gw" into 1.
            s.factor = u.factor;
            s.offset = u.offset;
            return s;
        }
    if (scale.isEmpty())
        return s;
    double k = 0;
    const QChar first = scale[0];
    if (first == QLatin1Char('*')) {
        if (TryTextToFloat(QStringView(scale).mid(1), k, QLatin1Char('.')))
            s.factor = k;
    } else if (first == QLatin1Char('/')) {
        // "/4" gives a factor of 0.25. A zero divisor or an unreadable number leaves the scale at
        // factor 1, offset 0.
        if (TryTextToFloat(QStringView(scale).mid(1), k, QLatin1Char('.')) && k != 0)
            s.factor = 1 / k;
    } else if (first == QLatin1Char('+') || first == QLatin1Char('-')) {
        // The sign is read as part of the number, so "-273" is an offset of -273.
        if (TryTextToFloat(scale, k, QLatin1Char('.')))
            s.offset = k;
    }
    // Catches entries such as "*0", which would show every value alike.
    if (!std::isfinite(s.factor) || std::fabs(s.factor) <= 1e-9)
        s.factor = 1;
    return s;
}

bool ParseLimit(const QString& entry, bool maximum, double& value)
{
    // The comma parts the two sides, which is why the numbers take "." as their decimal mark.
    // "0,100" gives 0 as minimum and 100 as maximum; without a comma there is neither.
    const qsizetype comma = entry.indexOf(QLatin1Char(','));
    if (comma < 0)
        return false;
    const QStringView side =
        maximum ? QStringView(entry).mid(comma + 1) : QStringView(entry).left(comma);
    if (side.isEmpty() || side.startsWith(QLatin1Char('*')))
        return false;
    return TryTextToFloat(side, value, QLatin1Char('.'));
}
