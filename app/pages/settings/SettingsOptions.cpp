/*
 * Translates between the number an option is stored as, the combo row that shows it and the words
 * for it. Each table is built on its first request and then shared by reference. A stored value
 * goes through OptionIndexOf to a row, and a chosen row goes through OptionValueOf back to a
 * number, so 7 minutes sent through both comes back as 5. OptionIsItem tells beforehand whether a
 * value would survive that trip, and OptionExactText words one that would not. The grid font
 * helpers do the same for size and name without a table.
 */
#include "app/pages/settings/SettingsOptions.h"

#include <climits>

namespace {

// Upper end for a range without a limit: with it, 46 and every larger int select the same row.
constexpr int Above = INT_MAX;

} // namespace

const TSettingsOptionTable& ReminderIntervalOptions()
{
    // The ranges stop at 320, so 400 and negative values fall to row 0 and show as disabled, while
    // 100 selects "2 hours".
    static const TSettingsOptionTable table{{{"Disabled (default)", 0, 0, 0},
                                             {"5 minutes", 5, 1, 7},
                                             {"10 minutes ", 10, 8, 12},
                                             {"15 minutes", 15, 13, 20},
                                             {"30 minutes", 30, 21, 45},
                                             {"1 hour", 60, 46, 90},
                                             {"2 hours", 120, 91, 180},
                                             {"4 hours", 240, 181, 320}},
                                            0};
    return table;
}

const TSettingsOptionTable& DefaultDurationOptions()
{
    // The ranges cover 0 to the largest int without a gap, so only a negative value reaches the
    // Other row, 60 minutes.
    static const TSettingsOptionTable table{{{"0 minutes", 0, 0, 0},
                                             {"5 minutes", 5, 1, 7},
                                             {"10 minutes", 10, 8, 12},
                                             {"15 minutes", 15, 13, 20},
                                             {"30 minutes", 30, 21, 45},
                                             {"60 minutes (1 hour)", 60, 46, Above}},
                                            5};
    return table;
}

const TSettingsOptionTable& IdleTimeOutOptions()
{
    // The last row's range holds only -1, yet the row writes 1440. That 1440 lies in no range and
    // finds its way back through Other, row 10, as does anything above 1000.
    static const TSettingsOptionTable table{{{"None", 0, 0, 0},
                                             {"5 minutes (default)", 5, 1, 7},
                                             {"10 minutes", 10, 8, 12},
                                             {"15 minutes", 15, 13, 20},
                                             {"30 minutes", 30, 21, 45},
                                             {"60 minutes", 60, 46, 90},
                                             {"2 hours", 120, 91, 180},
                                             {"4 hours", 240, 181, 320},
                                             {"8 hours", 480, 321, 600},
                                             {"12 hours", 720, 601, 1000},
                                             {"24 hours", 1440, -1, -1}},
                                            10};
    return table;
}

const TSettingsOptionTable& MinimumLengthOptions()
{
    // Values below 0 or above 7200 select row 1, "5 Seconds". The closing true makes
    // OptionExactText read the numbers as seconds.
    static const TSettingsOptionTable table{{{"0 Seconds", 0, 0, 0},
                                             {"5 Seconds", 5, 1, 10},
                                             {"15 Seconds", 15, 11, 25},
                                             {"30 Seconds", 30, 26, 45},
                                             {"1 minute", 60, 46, 180},
                                             {"5 minutes", 300, 181, 450},
                                             {"10 minutes", 600, 451, 750},
                                             {"15 minutes", 900, 751, 1320},
                                             {"30 minutes", 1800, 1321, 2700},
                                             {"60 minutes (1 hour)", 3600, 2701, 7200}},
                                            1,
                                            true};
    return table;
}

const TSettingsOptionTable& MinimumSyncIntervalOptions()
{
    // One and two minutes match only themselves; from 3 on the ranges widen. A negative value or
    // one above 20 selects "1 minute (default)".
    static const TSettingsOptionTable table{{{"Manual sync", 0, 0, 0},
                                             {"1 minute (default)", 1, 1, 1},
                                             {"2 minutes", 2, 2, 2},
                                             {"5 minutes", 5, 3, 7},
                                             {"10 minutes", 10, 8, 12},
                                             {"15 minutes", 15, 13, 20}},
                                            1};
    return table;
}

QStringList OptionTexts(const TSettingsOptionTable& table)
{
    QStringList texts;
    for (const TSettingsOptionItem& item : table.Items)
        texts << QString::fromUtf8(item.Text);
    return texts;
}

int OptionIndexOf(const TSettingsOptionTable& table, int stored)
{
    // Both ends of a range count, and the first matching row wins, so ranges in a new table should
    // not overlap.
    for (size_t i = 0; i < table.Items.size(); ++i)
        if (stored >= table.Items[i].Low && stored <= table.Items[i].High)
            return static_cast<int>(i);
    return table.Other;
}

int OptionValueOf(const TSettingsOptionTable& table, int index)
{
    // A combo without a selection reports -1, which lands here too. Other must be a valid row,
    // since it is used below without a check of its own.
    if (index < 0 || index >= static_cast<int>(table.Items.size()))
        index = table.Other;
    return table.Items[static_cast<size_t>(index)].Written;
}

bool OptionIsItem(const TSettingsOptionTable& table, int stored)
{
    // Compares with the written values, not the ranges: 7 selects the "5 minutes" row but is no
    // item.
    for (const TSettingsOptionItem& item : table.Items)
        if (item.Written == stored)
            return true;
    return false;
}

QString OptionExactText(const TSettingsOptionTable& table, int stored)
{
    const auto count = [](int n, const char* one, const char* many) {
        return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    // The seconds table writes "5 Seconds" but "1 minute".
    if (table.Seconds && stored % 60 != 0)
        return count(stored, "Second", "Seconds");
    // Only whole minutes get here from the seconds table: 90 has already been returned as "90
    // Seconds", while 180 becomes 3.
    const int minutes = table.Seconds ? stored / 60 : stored;
    // Zero needs its own test, because 0 % 60 is 0 and would otherwise read "0 hours". 100 stays
    // in minutes, 180 becomes "3 hours".
    if (minutes == 0 || minutes % 60 != 0)
        return count(minutes, "minute", "minutes");
    return count(minutes / 60, "hour", "hours");
}

int GridFontSizeFromText(const QString& text)
{
    // The match is case sensitive. The "(Auto)" that GridFontSizeText writes passes it by, fails
    // as a number below and gives 0 all the same.
    if (text == QLatin1String("(auto)"))
        return 0;
    bool ok = false;
    const int size = text.trimmed().toInt(&ok);
    if (!ok || size < MinGridFontSize || size > MaxGridFontSize)
        return 0;
    return size;
}

QString GridFontSizeText(int size)
{
    if (size < MinGridFontSize || size > MaxGridFontSize)
        return QStringLiteral("(Auto)");
    return QString::number(size);
}

QString GridFontNameFromText(const QString& text)
{
    // Compares with the label GridFontNameText makes for an empty name, so its wording is kept in
    // one place and both directions agree.
    return text == GridFontNameText(QString()) ? QString() : text;
}

QString GridFontNameText(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("(Default)") : name;
}
