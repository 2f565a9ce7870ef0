#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The settings page's option combos as pure tables: each item writes one stored value, and a
// stored value selects the item whose range holds it (a value an older version or another tool
// wrote lands on the nearest item); a value in no range selects the table's Other item.

struct TSettingsOptionItem
{
    const char* Text;
    int Written;
    int Low;
    int High;
};

struct TSettingsOptionTable
{
    std::vector<TSettingsOptionItem> Items;
    int Other;
};

// Minutes.
const TSettingsOptionTable& ReminderIntervalOptions();
const TSettingsOptionTable& DefaultDurationOptions();
const TSettingsOptionTable& IdleTimeOutOptions();
const TSettingsOptionTable& MinimumSyncIntervalOptions();
// Seconds.
const TSettingsOptionTable& MinimumLengthOptions();

QStringList OptionTexts(const TSettingsOptionTable& table);
// The item a stored value selects.
int OptionIndexOf(const TSettingsOptionTable& table, int stored);
// The value an item writes; the Other item's for an index outside the table.
int OptionValueOf(const TSettingsOptionTable& table, int index);

// The grid font size combo. Sizes outside 6..72 would make every grid unusable (this page's
// too, so the user could not undo it): they, "(auto)" and texts that are no whole number
// give 0, the default size.
constexpr int MinGridFontSize = 6;
constexpr int MaxGridFontSize = 72;
int GridFontSizeFromText(const QString& text);
QString GridFontSizeText(int size);
// The grid font name combo: "(Default)" stands for no name.
QString GridFontNameFromText(const QString& text);
QString GridFontNameText(const QString& name);
