/*
 * Checks that backslash key paths are kept as settings files below a root folder, that values
 * belong to exactly one key, and that the executable's path tells an installed program from a
 * built one. The key tests share a fixture that points the root at a new temporary folder, so each
 * starts without stored values. One test writes through TRegistry and reads through QSettings,
 * then the other way round, to show that both use the same file.
 */
#include "platform/Registry.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RegistryTest : public ::testing::Test
{
protected:
    // fRoot takes its path from fDir, so fDir has to be declared first. Destruction runs the other
    // way, and the folder is deleted last.
    QTemporaryDir fDir;
    TScopedRegistryRoot fRoot{fDir.path()};
};

} // namespace

TEST_F(RegistryTest, KeyPathsMapToTheFilesQSettingsUsesForThatOrganisationAndApplication)
{
    struct Case
    {
        const char* keyPath;
        const char* file; // relative to the root; empty for an invalid path
    };
    // The part after Software names the file, or the folder if another part follows; deeper parts
    // stay inside that file. The leading backslash is optional and the case of Software is
    // ignored. A slash or ".." within a part is refused, as it would lead to another place in the
    // file system.
    const Case cases[] = {
        {"\\Software\\Mervo", "Mervo.conf"},
        {"Software\\Mervo", "Mervo.conf"},
        {"\\Software\\MervoWorks", "MervoWorks.conf"},
        {"\\Software\\Mervo\\Hourvane", "Mervo/Hourvane.conf"},
        {"\\SOFTWARE\\Mervo\\Hourvane\\Dialogs", "Mervo/Hourvane.conf"},
        {"\\Software", ""},
        {"\\Classes\\Mervo", ""},
        {"\\Software\\a/b", ""},
        {"\\Software\\..\\x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath);
        const TRegistry key(QString::fromLatin1(c.keyPath));
        if (!*c.file) {
            EXPECT_FALSE(key.IsValid());
            EXPECT_FALSE(key.WriteInteger(QStringLiteral("X"), 1));
            EXPECT_FALSE(key.ReadInteger(QStringLiteral("X")));
            continue;
        }
        EXPECT_EQ(key.FileName(), fDir.path() + QLatin1Char('/') + QLatin1String(c.file));
    }
    // Valid keys were only asked for their file names, so anything found here comes from a refused
    // write.
    EXPECT_TRUE(QDir(fDir.path()).isEmpty()) << "an invalid key must not create files";
}

TEST_F(RegistryTest, ValuesRoundTripAndAKeyNeverAnswersWithItsOrganisationsValues)
{
    // Three nested keys, with Alternative set in the outer and the inner one but not in the
    // middle. Plain QSettings would answer for the application with the organisation's value,
    // which these keys must not do.
    const TRegistry mervo(QStringLiteral("\\Software\\Mervo"));
    const TRegistry hourvane(QStringLiteral("\\Software\\Mervo\\Hourvane"));
    const TRegistry sub(QStringLiteral("\\Software\\Mervo\\Hourvane\\Sub"));

    EXPECT_FALSE(mervo.ValueExists(QStringLiteral("Alternative")));
    ASSERT_TRUE(mervo.WriteInteger(QStringLiteral("Alternative"), 3));
    ASSERT_TRUE(mervo.WriteBool(QStringLiteral("HourvaneWebView"), true));
    // Comma, quotes, equals sign and a non-ASCII letter need escaping or encoding in an ini-style
    // file.
    ASSERT_TRUE(hourvane.WriteString(QStringLiteral("Note"), QStringLiteral("a, b = \"c\" ü")));
    ASSERT_TRUE(sub.WriteInteger(QStringLiteral("Alternative"), -7));

    EXPECT_EQ(mervo.ReadInteger(QStringLiteral("Alternative")), 3);
    EXPECT_EQ(mervo.ReadBool(QStringLiteral("HourvaneWebView")), true);
    EXPECT_EQ(hourvane.ReadString(QStringLiteral("Note")), QStringLiteral("a, b = \"c\" ü"));
    EXPECT_EQ(sub.ReadInteger(QStringLiteral("Alternative")), -7);
    // Organisation-wide values must not show through in an application's key.
    EXPECT_FALSE(hourvane.ValueExists(QStringLiteral("Alternative")));
    EXPECT_FALSE(hourvane.ReadInteger(QStringLiteral("Alternative")));
    // A text is no integer.
    EXPECT_FALSE(hourvane.ReadInteger(QStringLiteral("Note")));

    // Deleting is done twice: a value that is already gone still counts as success.
    EXPECT_TRUE(mervo.DeleteValue(QStringLiteral("Alternative")));
    EXPECT_FALSE(mervo.ValueExists(QStringLiteral("Alternative")));
    EXPECT_TRUE(mervo.DeleteValue(QStringLiteral("Alternative")));
}

TEST_F(RegistryTest, OtherProgramsOfTheMakerSeeTheSameValuesThroughQSettings)
{
    ASSERT_TRUE(TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane"))
                    .WriteInteger(QStringLiteral("InvoiceType"), 2));
    // setPath affects only QSettings objects made afterwards, so it has to come before other.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, fDir.path());
    QSettings other(QStringLiteral("Mervo"), QStringLiteral("Hourvane"));
    EXPECT_EQ(other.value(QStringLiteral("InvoiceType")).toInt(), 2);
    other.setValue(QStringLiteral("AddProject"), 1);
    // Without sync the new value could still sit in memory, and the TRegistry made next would not
    // find it in the file.
    other.sync();
    EXPECT_EQ(TRegistry(QStringLiteral("\\Software\\Mervo\\Hourvane"))
                  .ReadInteger(QStringLiteral("AddProject")),
              1);
}

TEST(AppFolders, InstalledMeansUnderUsrOptOrTheInstallPrefix)
{
    struct Case
    {
        const char* path;
        bool installed;
    };
    // Whole folder names have to match, so /usrlocal and /optional do not count. Dots are resolved
    // first: /tmp/x/../../usr/bin is /usr/bin.
    const Case cases[] = {
        {"/usr/bin/hourvane", true},
        {"/opt/hourvane/hourvane", true},
        {"/usr/local/bin/hourvane", true},
        {"/home/u/build/app/hourvane", false},
        {"/usrlocal/hourvane", false},
        {"/optional/hourvane", false},
        {"/tmp/x/../../usr/bin/hourvane", true},
    };
    for (const Case& c : cases) {
        TScopedExecutablePath exe(QString::fromLatin1(c.path));
        EXPECT_EQ(IsInstalledExecutable(), c.installed) << c.path;
    }
    {
        TScopedExecutablePath exe(QStringLiteral("/home/u/build/app/hourvane.bin"));
        EXPECT_EQ(ExecutableFolder(), QStringLiteral("/home/u/build/app"));
        EXPECT_EQ(ExecutableName(), QStringLiteral("hourvane"));
    }
    // With the scoped paths gone, the real path of the running program must be back.
    EXPECT_EQ(ExecutablePath(), QCoreApplication::applicationFilePath());
}
