#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The settings page's option combos as pure tables: each item writes one stored value, and a
// stored value selects the item whose range holds it (a value an older version or another tool
// wrote lands on the nearest item); a value in no range selects the table's Other item.
// The page itself shows a stored value that no item writes as an item of its own
// (OptionExactText), since that value, not the nearest item's, is the one in effect.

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
    // The values count seconds, else minutes.
    bool Seconds = false;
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
// Whether an item writes exactly this value.
bool OptionIsItem(const TSettingsOptionTable& table, int stored);
// A value no item writes, said in the table's words: "1 Second", "8 minutes", "3 hours",
// "100 minutes".
QString OptionExactText(const TSettingsOptionTable& table, int stored);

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
