/*
 * Formats a number by walking its picture mask twice. ReadPicture first counts the placeholders,
 * which fixes how many digits are rounded; FormatFloat then rounds, trims and groups the digits as
 * text and walks the mask again to put them in place. Both passes must agree on quotes, points and
 * exponents, so a change to the syntax belongs in both. Mask 0.## with 2.5 rounds to 2.50, drops
 * the optional zero and gives 2.5.
 */
#include "platform/FormatFloat.h"

#include <cmath>

namespace {

bool IsQuote(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// An E counts as an exponent only with a sign right after it, so a plain E in the mask stays
// literal text.
bool IsExponentAt(const QString& mask, qsizetype i)
{
    return (mask[i] == QLatin1Char('E') || mask[i] == QLatin1Char('e')) && i + 1 < mask.size() &&
           (mask[i + 1] == QLatin1Char('+') || mask[i + 1] == QLatin1Char('-'));
}

// What the mask asks of the number.
struct TPicture
{
    int intPlaceholders = 0;
    int intZeros = 0;
    int fracPlaceholders = 0;
    int minFrac = 0; // placeholders up to the last "0" after the point
    bool grouping = false;
    bool exponent = false;
    int expZeros = 0;
};

TPicture ReadPicture(const QString& mask)
{
    TPicture p;
    bool afterPoint = false;
    const qsizetype n = mask.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = mask[i];
        if (IsQuote(c)) {
            qsizetype j = i + 1;
            while (j < n && mask[j] != c)
                ++j;
            // An unclosed quote runs to the end of the mask: j stops at n and the loop ends.
            i = j;
            continue;
        }
        // Placeholders after the exponent are not counted, because FormatFloat copies them as
        // plain characters.
        if (p.exponent)
            break;
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++p.fracPlaceholders;
                // For .0#0 the last zero sits at place three, so minFrac is 3 and the # before it
                // is shown too.
                if (c == QLatin1Char('0'))
                    p.minFrac = p.fracPlaceholders;
            } else {
                ++p.intPlaceholders;
                if (c == QLatin1Char('0'))
                    ++p.intZeros;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',')) {
            if (!afterPoint)
                p.grouping = true;
        } else if (IsExponentAt(mask, i)) {
            p.exponent = true;
            qsizetype j = i + 2;
            while (j < n && (mask[j] == QLatin1Char('0') || mask[j] == QLatin1Char('#'))) {
                if (mask[j] == QLatin1Char('0'))
                    ++p.expZeros;
                ++j;
            }
            i = j - 1;
        }
    }
    return p;
}

QString Grouped(const QString& digits, QChar separator)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Separators fall where a multiple of three digits remains: 1234567 gets them before 2 and
        // 5.
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

bool AllZero(const QString& digits)
{
    for (const QChar c : digits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

} // namespace

QString FormatFloat(const QString& mask, double value, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));
    const TPicture p = ReadPicture(mask);
    const int decimals = p.fracPlaceholders;
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    const double magnitude = std::fabs(value);
    if (p.exponent) {
        // At least one leading digit is kept, as .00E+0 has no integer placeholder and the
        // precision below must not go negative.
        const int lead = std::max(1, p.intPlaceholders);
        if (magnitude == 0) {
            intDigits = QStringLiteral("0");
            fracDigits = QString(decimals, QLatin1Char('0'));
        } else {
            // "d.ddde+XX": exact rounding to the digits the mask shows.
            const QString sci = QString::number(magnitude, 'e', lead - 1 + decimals);
            const qsizetype e = sci.indexOf(QLatin1Char('e'));
            QString digits = sci.left(e);
            digits.remove(QLatin1Char('.'));
            // With ##0.0E+0, 12000 becomes 1.200e+04; three leading digits lower the exponent from
            // 4 to 2, giving 120.0E+2.
            exponent = sci.mid(e + 1).toInt() - (lead - 1);
            intDigits = digits.left(lead);
            fracDigits = digits.mid(lead);
        }
    } else {
        const QString fixed = QString::number(magnitude, 'f', decimals);
        const qsizetype point = fixed.indexOf(QLatin1Char('.'));
        intDigits = point < 0 ? fixed : fixed.left(point);
        fracDigits = point < 0 ? QString() : fixed.mid(point + 1);
    }
    // The sign is decided on the rounded digits: -0.001 through 0.00 gives 0.00.
    const bool negative = value < 0 && !(AllZero(intDigits) && AllZero(fracDigits));

    // A zero integer part is dropped first and only the mask's zeros bring it back, so 0.5 gives
    // .50 through #.00.
    if (AllZero(intDigits))
        intDigits.clear();
    if (intDigits.size() < p.intZeros)
        intDigits.prepend(QString(p.intZeros - intDigits.size(), QLatin1Char('0')));
    while (fracDigits.size() > p.minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // Padding comes before grouping, so 5 through 0,000 gives 0,005; the sign comes after, or -123
    // would be grouped as -,123.
    QString intText = p.grouping ? Grouped(intDigits, settings.ThousandSeparator) : intDigits;
    if (negative)
        intText.prepend(QLatin1Char('-'));

    QString out;
    out.reserve(mask.size() + intText.size() + fracDigits.size() + 4);
    bool intDone = false;
    bool afterPoint = false;
    bool expDone = false;
    qsizetype fracPos = 0;
    const qsizetype n = mask.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = mask[i];
        if (IsQuote(c)) {
            qsizetype j = i + 1;
            while (j < n && mask[j] != c)
                out += mask[j++];
            i = j;
            continue;
        }
        if (expDone) {
            out += c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (!afterPoint) {
                // The first integer placeholder takes the whole integer part and later ones add
                // nothing, so literal text between them follows all the digits.
                if (!intDone)
                    out += intText;
                intDone = true;
            } else if (fracPos < fracDigits.size()) {
                out += fracDigits[fracPos++];
            }
        } else if (c == QLatin1Char('.') && !afterPoint) {
            if (!intDone)
                out += intText;
            intDone = true;
            afterPoint = true;
            // Without fraction digits the separator is left out too: 3 through 0.## gives 3.
            if (!fracDigits.isEmpty())
                out += settings.DecimalSeparator;
        } else if (c == QLatin1Char(',')) {
            // grouping only
        } else if (IsExponentAt(mask, i)) {
            if (!intDone)
                out += intText;
            intDone = true;
            out += c;
            // A negative exponent shows its sign under E+ and E- alike; a plus appears only under
            // E+.
            if (exponent < 0)
                out += QLatin1Char('-');
            else if (mask[i + 1] == QLatin1Char('+'))
                out += QLatin1Char('+');
            QString expText = QString::number(std::abs(exponent));
            if (expText.size() < p.expZeros)
                expText.prepend(QString(p.expZeros - expText.size(), QLatin1Char('0')));
            out += expText;
            qsizetype j = i + 2;
            while (j < n && (mask[j] == QLatin1Char('0') || mask[j] == QLatin1Char('#')))
                ++j;
            i = j - 1;
            expDone = true;
        } else {
            out += c;
        }
    }
    return out;
}
