/*
 * Checks the helpers below the model: period keys and captions, duration texts, natural ordering,
 * small string functions, number and date formatting, idle time, and the choice of settings and
 * data folders. The text and number tests mostly run a table of inputs through a function and
 * compare exact results. The folder tests depend on process-wide state, namely the executable
 * path, two caches and Qt's test mode, so their fixture resets it around every test. Within those
 * tests the path is set first, the folder cache is cleared next, and only then are folders asked
 * for.
 */
#include "core/model/HourvaneFolders.h"
#include "platform/AppFolders.h"
#include "platform/DateTimeSerial.h"
#include "platform/IdleTime.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct TPeriodCase
{
    int Year, Month, Day;
    THourvanePeriodType Type;
    // Quarter, month and week keys are year * 100 + number, so quarter 4 of 2024 gives 202404. A
    // year key is the bare year, and ptpNone gives 0.
    int32_t Key;
    const char* Long;
    const char* Short;
};

TEST(HourvanePeriods, KeysAndCaptionsAcrossYearEnds)
{
    const TPeriodCase cases[] = {
        {2024, 12, 15, ptQuarter, 202404, "2024 Quarter 4", "2024 Q4"},
        {2024, 12, 15, ptMonth, 202412, "December 2024", "2024 dec"},
        {2024, 1, 1, ptWeek, 202401, "2024 week 1", "2024 wk1"},
        // ISO week-year: the first days of January can lie in the last week of the year before
        {2021, 1, 1, ptWeek, 202053, "2020 week 53", "2020 wk53"},
        {2023, 1, 1, ptWeek, 202252, "2022 week 52", "2022 wk52"},
        // ... and the last days of December in week 1 of the next year
        {2024, 12, 30, ptWeek, 202501, "2025 week 1", "2025 wk1"},
        {2024, 1, 31, ptMonth, 202401, "January 2024", "2024 jan"},
        {2024, 3, 31, ptQuarter, 202401, "2024 Quarter 1", "2024 Q1"},
        {2024, 4, 1, ptQuarter, 202402, "2024 Quarter 2", "2024 Q2"},
        {1999, 12, 31, ptYear, 1999, "1999", "1999"},
        {2024, 5, 5, ptpNone, 0, "(all)", "(all)"},
    };
    for (const TPeriodCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Year << "-" << c.Month << "-" << c.Day << " type " << int(c.Type));
        // The added 0.75 is 18:00 on that day, so a key that let the time of day through would
        // fail here.
        const double date = EncodeDate(c.Year, c.Month, c.Day) + 0.75;
        EXPECT_EQ(PeriodKey(c.Type, date), c.Key);
        // The caption is made from the expected key, not the computed one, so a wrong key cannot
        // hide or cause a caption failure.
        EXPECT_EQ(PeriodCaption(c.Key, c.Type, true), QString::fromUtf8(c.Long));
        EXPECT_EQ(PeriodCaption(c.Key, c.Type, false), QString::fromUtf8(c.Short));
    }
    // "This week" on 30 December 2024 must not include 1 January 2024.
    EXPECT_NE(PeriodKey(ptWeek, EncodeDate(2024, 12, 30)),
              PeriodKey(ptWeek, EncodeDate(2024, 1, 1)));
    // A given week number is placed in its week-year.
    EXPECT_EQ(PeriodKey(ptWeek, EncodeDate(2021, 1, 1), 53), 202053);
    EXPECT_EQ(PeriodKey(ptWeek, EncodeDate(2024, 12, 30), 1), 202501);
    // A day key is the whole part of the date serial; 0.99 of a day must not round it up to 2
    // March.
    EXPECT_EQ(PeriodKey(ptDay, EncodeDate(2024, 3, 1) + 0.99), EncodeDate(2024, 3, 1));
}

TEST(HourvaneDurations, TextsRoundHalvesToEven)
{
    struct TCase
    {
        double Seconds;
        // ShortMinutes leaves out the hours part only below one hour: 59.5 s reads "1 min", yet
        // 3600 s still reads "1 hour 0 min". Compact picks the units "h" and "m".
        bool ShortMinutes, Compact;
        const char* Text;
    };
    // Seconds are rounded first, with halves going to the even second, and the minutes are then
    // cut off. So 59.5 s becomes 60 s and one minute, while 89.5 s becomes 90 s and stays at one
    // minute instead of two.
    const TCase cases[] = {
        {59.5, false, true, "0 h 1 m"},
        {59.5, true, false, "1 min"},
        {59.5, true, true, "1 m"},
        {3600, false, false, "1 hour 0 min"},
        {3600, true, false, "1 hour 0 min"},
        {3660, false, false, "1 hour 1 min"}, // one hour reads as one
        {7200, false, false, "2 hours 0 min"},
        {0, false, false, "0 hours 0 min"},
        {89.5, true, false, "1 min"}, // 90 s: still one minute
        {0.5, true, false, "0 min"},  // half a second rounds to the even 0
        {1.5, false, true, "0 h 0 m"},
        {100 * 3600 + 125, false, false, "100 hours 2 min"},
        {1234 * 3600, false, true, "1234 h 0 m"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DurationText(c.Seconds / 86400.0, c.ShortMinutes, c.Compact),
                  QString::fromUtf8(c.Text));
    }
    EXPECT_EQ(DurationClockText(3725.0 / 86400, true), QStringLiteral("01:02:05"));
    EXPECT_EQ(DurationClockText(3725.0 / 86400, false), QStringLiteral("01:02"));
    // Hours run on past 24 instead of wrapping into days. The 2.5 s round down to the even 2,
    // while the 3.5 s below round up to 4.
    EXPECT_EQ(DurationClockText(123.0 * 3600 / 86400 + 2.5 / 86400, true),
              QStringLiteral("123:00:02"));
    EXPECT_EQ(DurationClockText(3.5 / 86400, true), QStringLiteral("00:00:04"));
}

TEST(HourvaneTexts, NaturalOrder)
{
    struct TCase
    {
        const char* A;
        const char* B;
        int Result;
    };
    // Digit runs compare as numbers and letters compare without case. "x2y" sorts before "x10a"
    // because 2 < 10 settles it before the letters after the digits are reached.
    const TCase cases[] = {
        {"file2", "file10", -1},
        {"file10", "file2", 1},
        {"A1", "a2", -1},
        {"a2", "A10", -1},
        {"Abc", "abc", 0},
        {"", "a", -1},
        {"a", "", 1},
        {"", "", 0},
        {"x2y", "x10a", -1},
        {"b", "ab", 1},
        {"a", "ab", -1},
        {"item 7", "item 7", 0},
        // a run too long for 64 bits reads as 0
        {"n99999999999999999999999x", "n1x", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.A << " vs " << c.B);
        EXPECT_EQ(NaturalCompareText(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Result);
    }
    QStringList names{"A10", "a2", "A1"};
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (QStringList{"A1", "a2", "A10"}));
}

TEST(HourvaneTexts, SplitTruncateAndFileNames)
{
    // Empty fields are kept, also after a trailing separator, and an empty text gives one empty
    // field rather than an empty list.
    EXPECT_EQ(SplitString("a;;b", ';'), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitString("", ';'), QStringList{""});
    EXPECT_EQ(SplitString("a;", ';'), (QStringList{"a", ""}));
    QString s = QStringLiteral("abcdef");
    TruncateString(s, 3);
    EXPECT_EQ(s, QStringLiteral("abc"));
    TruncateString(s, 10);
    EXPECT_EQ(s, QStringLiteral("abc"));
    // The two endings are swapped for each other. The match is case-sensitive, so a name ending in
    // ".XML" comes back unchanged.
    EXPECT_EQ(OtherDataFileName("/d/HourvaneData.xml"), QStringLiteral("/d/HourvaneData.bin"));
    EXPECT_EQ(OtherDataFileName("/d/HourvaneData.bin"), QStringLiteral("/d/HourvaneData.xml"));
    EXPECT_EQ(OtherDataFileName("/d/HourvaneData.XML"), QStringLiteral("/d/HourvaneData.XML"));
    EXPECT_EQ(FormatDateOrDefault("yyyy-mm-dd hh:nn", EncodeDate(1982, 2, 18), "-"), "-");
    EXPECT_EQ(FormatDateOrDefault("yyyy-mm-dd hh:nn",
                                  EncodeDate(2024, 3, 9) + EncodeTime(7, 5, 0, 0), "-"),
              QStringLiteral("2024-03-09 07:05"));
    // "m" and "mm" mean the month in the date part but minutes after an hour, hence 3 for March
    // and 04 for the minutes.
    EXPECT_EQ(
        FormatDateTimeText("d-m-yy h:mm:ss", EncodeDate(2024, 3, 9) + EncodeTime(17, 4, 3, 0)),
        QStringLiteral("9-3-24 17:04:03"));
    EXPECT_EQ(FormatDateTimeText("hh:nn am/pm", EncodeDate(2024, 3, 9) + EncodeTime(17, 4, 3, 0)),
              QStringLiteral("05:04 pm"));
}

// Money and report keys use the user's decimal separator and never a group separator.
TEST(HourvaneNumbersLocale, UserDecimalSeparatorWithoutGrouping)
{
    const QString point = QLocale::system().decimalPoint();
    EXPECT_EQ(FloatToUserText(1234567.891, 2), QStringLiteral("1234567") + point + "89");
    // A negative value that rounds to zero must lose its minus sign.
    EXPECT_EQ(FloatToUserText(-0.001, 2), QStringLiteral("0") + point + "00");
    EXPECT_EQ(FloatToUserText(2.4, 0), QStringLiteral("2"));
    // The first argument is padded to three digits and placed after the period, and the price
    // carries three decimals. The user name is appended only when the last argument is true.
    EXPECT_EQ(FormatActivityKey(7, 202401, "Work", "Open", 1250.5, 0, "ann", false),
              QStringLiteral("202401.007.Work.Open.1250") + point + "500.0");
    EXPECT_EQ(FormatActivityKey(7, 202401, "Work", "Open", 1250.5, 2, "ann", true),
              QStringLiteral("202401.007.Work.Open.1250") + point + "500.2.ann");
    EXPECT_EQ(FormatInvoiceActivityKey("2024-001", 12, 2024, "Travel", "Closed", 3, 1),
              QStringLiteral("2024-001.2024.012.Travel.Closed.3") + point + "000.1");
    EXPECT_EQ(MakeKeyOptions(true, true), koInvoiceNumber | koUser);
    EXPECT_EQ(MakeKeyOptions(false, true), koUser);
}

TEST(HourvaneIdle, TicksAcrossTheWrapAndWithoutADisplay)
{
    EXPECT_EQ(IdleTicksBetween(1000, 4000), 3000u);
    EXPECT_EQ(IdleTicksBetween(0xFFFFFF00u, 0x100u), 0xFFFFFFFFu - 0xFFFFFF00u + 0x100u);

    // No X display and no session bus: the program's own input answers, and never crashes.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    TSystemIdleTime provider(true, false);
    NoteUserInput();
    // Starts at a different source on purpose, so the check below passes only if IdleMilliseconds
    // writes the source it used.
    TIdleSource source = TIdleSource::XScreenSaver;
    provider.IdleMilliseconds(source);
    EXPECT_EQ(source, TIdleSource::ProcessInput);
    EXPECT_FALSE(IdleSourceName(source).isEmpty());
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

class HourvaneFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Test mode moves Qt's configuration location to a separate test folder, so it has to be
        // on before a test asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(Dir.isValid());
        ResetFolderCache();
        ResetStorageFormCache();
    }
    void TearDown() override
    {
        // The path and the caches outlive the fixture; left alone, they would carry this test's
        // folders into the next one.
        SetExecutablePath(QString());
        ResetFolderCache();
        ResetStorageFormCache();
        QStandardPaths::setTestModeEnabled(false);
    }
    QTemporaryDir Dir;
};

TEST_F(HourvaneFolders, InstalledTest)
{
    // The folder has to match as a whole and at the root: "/usrlocal" merely shares letters with
    // "/usr", and "/home/ann/usr/bin" has it further down.
    const std::pair<const char*, bool> cases[] = {
        {"/usr/bin/hourvane", true},           {"/opt/hourvane/bin/hourvane", true},
        {"/usrlocal/hourvane", false},         {"/home/ann/build/hourvane", false},
        {"/home/ann/usr/bin/hourvane", false},
    };
    for (const auto& [path, installed] : cases) {
        SetExecutablePath(QString::fromUtf8(path));
        EXPECT_EQ(IsInstalledExecutable(), installed) << path;
    }
}

TEST_F(HourvaneFolders, NotInstalledKeepsEverythingBesideTheExecutable)
{
    SetExecutablePath(Dir.path() + "/bin/hourvane");
    // SetUp cleared the cache before this path was known, so it is cleared again for the folders
    // to follow the new path.
    ResetFolderCache();
    const QString data = Dir.path() + "/bin/Data";
    EXPECT_EQ(GetSettingsFolder(), data);
    EXPECT_EQ(GetDefaultDataFolder(), data);
    EXPECT_EQ(GetDataFolder(), data);
    EXPECT_TRUE(QDir(data).exists());
    EXPECT_EQ(SettingsFileName(), data + "/settings.xml");
}

TEST_F(HourvaneFolders, InstalledUsesTheUsersFolders)
{
    SetExecutablePath("/usr/bin/hourvane");
    ResetFolderCache();
    const QString config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Hourvane";
    const QString documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/Hourvane";
    EXPECT_EQ(GetSettingsFolder(), config);
    EXPECT_EQ(GetDefaultDataFolder(), documents);
    EXPECT_TRUE(QDir(config).exists());
    // The documents folder is only checked for existence after this call, whereas the settings
    // folder must already exist by now.
    EXPECT_EQ(GetDataFolder(), documents);
    EXPECT_TRUE(QDir(documents).exists());
    QDir(config).removeRecursively();
    QDir(documents).removeRecursively();
}

} // namespace
