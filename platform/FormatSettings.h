#pragma once

#include "platform/NumberText.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

// The user's number and date conventions, taken once from the system locale and handed to
// every text conversion that the user sees. Date and time formats use the old letters
// ("mm" month, "nn" minutes, "ampm" the locale's AM/PM strings), so that masks stored in
// layouts and typed by the program's screens keep their meaning.
struct TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    // The locale's list separator does not exist in Qt: ";" under a decimal comma, else ",".
    QChar ListSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongDateFormat = QStringLiteral("dddd, d mmmm yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    // Monday first, as QDate counts.
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;

    // The conventions of a Qt locale. A short date that names its month in words (the C
    // locale's "d MMM yyyy") cannot be typed as numbers: such a locale enters dates as
    // "yyyy-mm-dd".
    static TFormatSettings FromLocale(const QLocale& locale);
};

// The settings in force: the system locale's unless a test installed others.
const TFormatSettings& FormatSettings();
// Installs settings (copied); nullptr goes back to the system locale's.
void SetFormatSettings(const TFormatSettings* settings);
// Re-reads the system locale (after the user changed it).
void ReloadFormatSettings();
// Counts every change of the settings in force, so that what is built from them can tell
// when to build again.
uint64_t FormatSettingsGeneration();

// Installs settings for the life of a scope.
class TScopedFormatSettings
{
public:
    explicit TScopedFormatSettings(const TFormatSettings& settings);
    explicit TScopedFormatSettings(const QLocale& locale);
    ~TScopedFormatSettings();
    TScopedFormatSettings(const TScopedFormatSettings&) = delete;
    TScopedFormatSettings& operator=(const TScopedFormatSettings&) = delete;

private:
    TFormatSettings fPrevious;
    bool fHadPrevious;
};

// Translates a Qt date-time pattern into the old letters ("MM" → "mm", "mm" → "nn",
// "AP" → "ampm"); the time-zone letter is dropped.
QString QtToOldDateTimeFormat(const QString& qtFormat);

// --- Numbers ---

// The whole text is a number written with the given decimal separator: blanks around it,
// a sign, digits with at most one separator, an exponent ("1,5E3"). No group separators.
bool TryTextToFloat(QStringView text, double& value, QChar decimalSeparator);
inline bool TryTextToFloat(QStringView text, double& value)
{
    return TryTextToFloat(text, value, FormatSettings().DecimalSeparator);
}
// The whole text is a decimal integer (blanks around it, a sign) that fits 32 bits.
bool TryTextToInt(QStringView text, int& value);
// The integer the text begins with (blanks, sign, digits); 0 when none. Values beyond 32 bits
// are clamped.
int LeadingInt(QStringView text);

// FloatToGeneralText (platform/NumberText.h) with the user's decimal separator.
inline QString FloatToGeneralText(double value, int precision, int expDigits = 0)
{
    return FloatToGeneralText(value, precision, expDigits, FormatSettings().DecimalSeparator);
}

// --- Dates and times typed by the user ---

// A date: numbers in the short date format's order separated by the date separator; day and
// month of one or two digits, year of two or four digits (two-digit years below 50 are in
// this century, others in the last), a missing year is this year. A bare number is no date.
bool TryTextToDate(QStringView text, double& value, const TFormatSettings& settings);
// A time: hours and minutes with the time separator, optional seconds, optional AM/PM string
// (the locale's, or "AM"/"PM", any case). A bare number is no time.
bool TryTextToTime(QStringView text, double& value, const TFormatSettings& settings);
// A date, a date followed by a time, or a time alone.
bool TryTextToDateTime(QStringView text, double& value, const TFormatSettings& settings);
