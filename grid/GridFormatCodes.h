#pragma once

#include <QString>
#include <QStringView>

// The format codes by which every table is configured: what a code says, read from the code
// text alone.

// The code without a leading "r", "d" (either case) or "#" when it is longer than one
// character: those prefixes change what the user may do, not what the cell holds.
QStringView StripAccessPrefix(QStringView code);
// The code without a duration-unit prefix ("&h:", "&m:", "&s:").
QStringView StripDurationPrefix(QStringView code);
// "&" followed by a character and ":": the value is a duration in days shown in a unit.
bool HasDurationPrefix(QStringView code);
// 24, 1440 or 86400 for "&h:", "&m:" and "&s:"; 1 for any other code.
double DurationPrefixFactor(QStringView code);

// "$", "$\", "$p" or beginning with "$[" (exact case).
bool IsDollarTextFormat(QStringView code);
// Codes whose cells hold text: "$" codes, "t" masks, the text lookups.
bool IsTextFormat(QStringView code);
// Codes whose cells hold a number.
bool IsNumericFormat(QStringView code);
// Codes whose cells a stored layout keeps as numbers (with "."): the numeric codes, the
// check box, the choice and lookup indexes and ids, and "x", "r", "f", which take a number
// back in the user's form. Every other code's text is kept as typed: a secret "0012" is no 12.
bool IsLayoutNumberFormat(QStringView code);
// "&" and "t" codes (exact case, after the access prefix).
bool IsDateTimeFormat(QStringView code);

// Older list codes under their present names ("list" → "lookuplist object", "listsimple" →
// "lookuplist index", "$list" → "lookupedit"); any other code unchanged.
QString ModernFormatCode(const QString& code);

// A value-name scale ("*k", "/k", "+k", "-k" or a unit name): shown = stored × factor +
// offset. Numbers are read with "." whatever the locale. A factor whose size is 1e-9 or less
// would lose the value: it counts as 1.
struct TValueScale
{
    double factor = 1;
    double offset = 0;
};
TValueScale ParseValueScale(const QString& scale);

// Limits entries "min,max" ("*" or empty for none), read with ".".
bool ParseLimit(const QString& entry, bool maximum, double& value);
