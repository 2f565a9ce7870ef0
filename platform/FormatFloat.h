#pragma once

#include "platform/FormatSettings.h"

#include <QString>

// A number through a picture mask: "0" a digit shown even when absent, "#" a digit shown only
// when it counts, "." the decimal separator, "," anywhere before it turns on grouping by
// thousands, "E+", "E-" (or "e+", "e-") an exponent whose digits are the zeros after it;
// text between quotes and every other character ("%" included: the value is not multiplied)
// is copied. Rounds like FloatToUserText (the exact binary value, so 1.005 shows 1.00) and
// never shows a negative zero.
QString FormatFloat(const QString& mask, double value, const TFormatSettings& settings);
inline QString FormatFloat(const QString& mask, double value)
{
    return FormatFloat(mask, value, FormatSettings());
}
