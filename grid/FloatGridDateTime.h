#pragma once

#include "platform/FormatSettings.h"

#include <QString>

// Reads a date, a time or both from a text by a mask in the old letters (d, m, y, h, n, s, z,
// am/pm, a/p, ampm, "/" and ":" for the locale's separators, quoted literals; c, ddddd,
// dddddd, t and tt expand to the locale's formats). Letters are matched without regard to
// case. True: Value holds the result. False after a mismatch: Value becomes 0. False because
// the parts read do not make a value: Value is left alone. A mask with date letters needs a
// day, a month and a year read from the text that make a real date; a mask with time letters
// a real time of day (12 AM is midnight, 12 PM noon).
bool ParseDateTimeMask(const QString& mask, const QString& text, double& value,
                       const TFormatSettings& settings);
inline bool ParseDateTimeMask(const QString& mask, const QString& text, double& value)
{
    return ParseDateTimeMask(mask, text, value, FormatSettings());
}
