#include "core/services/Languages.h"

#include "TestSupport.h"
#include "platform/AppFolders.h"
#include "platform/Registry.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class TCountingForm : public ITranslatableForm
{
public:
    int Translations = 0;
    void TranslateForm() override { ++Translations; }
};

// A program folder of its own and an empty registry: nothing of the machine's is read.
class LanguagesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(ProgramFolder())); }

    QString ProgramFolder() const { return fDir.filePath(QStringLiteral("program")); }
    void WriteProgramFile(const char* name, const QByteArray& content)
    {
        hvtest::WriteFileBytes(ProgramFolder() + QLatin1Char('/') + QLatin1String(name), content);
    }
    std::optional<QString> StoredChoice() const
    {
        return TRegistry(QStringLiteral("\\Software\\MervoWorks"))
            .ReadString(QStringLiteral("Language"));
    }
    void StoreChoice(const QString& code)
    {
        ASSERT_TRUE(TRegistry(QStringLiteral("\\Software\\MervoWorks"))
                        .WriteString(QStringLiteral("Language"), code));
    }

    QTemporaryDir fDir;
    TScopedRegistryRoot fRegistry{fDir.filePath(QStringLiteral("registry"))};
    TScopedExecutablePath fExecutable{fDir.filePath(QStringLiteral("program/hourvane"))};
};

} // namespace

TEST_F(LanguagesTest, InstalledTableAnswersWithoutReadingAnyFile)
{
    WriteProgramFile("lang_EN.ini", "40626=&Okay\n40627=from the file\n");
    StoreChoice(QStringLiteral("DE"));
    TLanguages languages;
    languages.SetLanguageStrings({QStringLiteral("40626=&OK")});

    EXPECT_EQ(languages.GetLanguageString(40626), QStringLiteral("&OK"));
    for (const int32_t id : {40627, 0, -1, 100001, INT32_MAX})
        EXPECT_EQ(languages.GetLanguageString(id), QString()) << id;
    // No language was loaded, so the choice another program stored stays.
    languages.SaveLanguageChoice();
    EXPECT_EQ(StoredChoice(), QStringLiteral("DE"));
}

TEST_F(LanguagesTest, LinesAreNumberEqualsTextWithinTheTable)
{
    TLanguages languages;
    languages.SetLanguageStrings({
        QStringLiteral("12=Hello=World"),
        QStringLiteral("13="),
        QStringLiteral("0=zero"),
        QStringLiteral("100000=last"),
        QStringLiteral("100001=beyond"),
        QStringLiteral("-1=negative"),
        QStringLiteral("Language=English"),
        QStringLiteral("14 no equals sign"),
        QStringLiteral("=15"),
        QStringLiteral("16x=mixed"),
        QStringLiteral("17=a &b\\n c"),
    });
    EXPECT_EQ(languages.GetLanguageString(12), QStringLiteral("Hello=World"));
    EXPECT_EQ(languages.GetLanguageString(13), QString());
    EXPECT_EQ(languages.GetLanguageString(0), QStringLiteral("zero"));
    EXPECT_EQ(languages.GetLanguageString(100000), QStringLiteral("last"));
    EXPECT_EQ(languages.GetLanguageString(16), QString());
    EXPECT_EQ(languages.GetLanguageString(17), QStringLiteral("a &b\\n c")) << "taken unchanged";
    EXPECT_EQ(languages.GetLanguageString(-1), QString());
    EXPECT_EQ(languages.GetLanguageString(100001), QString());
}

TEST_F(LanguagesTest, LoadingPutsTheLanguageOverTheFallbackAndRemembersOnlyARealChoice)
{
    WriteProgramFile("lang_en.ini", "Language=English\n1=One\n2=Two\n");
    // Written in the 8-bit code page, as older language files are.
    WriteProgramFile("lang_de.ini", "Language=Deutsch\r\n1=Eins\r\n3=Gr\xfc\xdf \x80\r\n");

    {
        SCOPED_TRACE("the stored choice is loaded on the first request");
        StoreChoice(QStringLiteral("DE"));
        TLanguages languages;
        TCountingForm form;
        languages.RegisterTranslatableForm(&form);
        EXPECT_EQ(languages.GetLanguageString(1), QStringLiteral("Eins"));
        EXPECT_EQ(languages.GetLanguageString(2), QStringLiteral("Two"));
        EXPECT_EQ(languages.GetLanguageString(3), QStringLiteral("Grüß €"));
        EXPECT_EQ(languages.CurrentLanguage(), QStringLiteral("DE"));
        EXPECT_EQ(form.Translations, 1);
        EXPECT_TRUE(languages.LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        EXPECT_EQ(form.Translations, 1);
        languages.SaveLanguageChoice();
        EXPECT_EQ(StoredChoice(), QStringLiteral("EN"));
    }
    {
        SCOPED_TRACE("a choice without a file here falls back and is kept");
        StoreChoice(QStringLiteral("FR"));
        TLanguages languages;
        EXPECT_TRUE(languages.LoadLanguage(QStringLiteral("REGISTRY"), QStringLiteral("EN"), true));
        EXPECT_EQ(languages.CurrentLanguage(), QStringLiteral("EN"));
        EXPECT_EQ(languages.GetLanguageString(1), QStringLiteral("One"));
        languages.SaveLanguageChoice();
        EXPECT_EQ(StoredChoice(), QStringLiteral("FR"));
    }
    {
        SCOPED_TRACE("no fallback file and no language file");
        TScopedExecutablePath bare(fDir.filePath(QStringLiteral("bare/hourvane")));
        TLanguages languages;
        bool loaded = true;
        EXPECT_NO_THROW(
            loaded = languages.LoadLanguage(QStringLiteral("XX"), QStringLiteral("YY"), true));
        EXPECT_FALSE(loaded);
        EXPECT_EQ(languages.GetLanguageString(1), QString());
        languages.SaveLanguageChoice();
        EXPECT_EQ(StoredChoice(), QStringLiteral("FR"));
    }
}

TEST_F(LanguagesTest, LanguageListMarksUnsignedFilesAsBeta)
{
    const QStringList french{QStringLiteral("Language=Français"), QStringLiteral("1=Un")};
    const QByteArray signedFrench =
        "Language=Français\nSignature=" + LanguageFileSignature(french).toLatin1() + "\n1=Un\n";
    WriteProgramFile("lang_en.ini", "Language=English\n");
    WriteProgramFile("lang_NL.ini", "Language=Nederlands\n");
    WriteProgramFile("lang_de.ini", "Language=Deutsch\n1=Eins\n");
    WriteProgramFile("lang_fr.ini", signedFrench);
    WriteProgramFile("lang_it.ini",
                     "Language=Italiano\nSignature=00112233445566778899AABBCCDDEEFF\n");
    WriteProgramFile("lang_es.ini.bak", "Language=Old\n");
    ASSERT_TRUE(QDir().mkpath(ProgramFolder() + QStringLiteral("/Config")));
    hvtest::WriteFileBytes(ProgramFolder() + QStringLiteral("/Config/lang_pt.ini"),
                           "Language=Português\n");

    TLanguages languages;
    EXPECT_EQ(languages.LanguageList(), (QStringList{
                                            QStringLiteral("Deutsch (Beta)=DE"),
                                            QStringLiteral("English=EN"),
                                            QStringLiteral("Français=FR"),
                                            QStringLiteral("Italiano (Beta)=IT"),
                                            QStringLiteral("Nederlands=NL"),
                                            QStringLiteral("Português (user)=PT*"),
                                        }));
    // A user's file is found by its listed code.
    EXPECT_TRUE(languages.LoadLanguage(QStringLiteral("PT*"), QStringLiteral("EN"), false));
}

TEST_F(LanguagesTest, FileNamesAndTheUserLanguageFolder)
{
    const QString program = ProgramFolder();
    EXPECT_EQ(GetLanguageFileName(QStringLiteral("DE*")),
              program + QStringLiteral("/Config/lang_DE.ini"));
    EXPECT_EQ(GetLanguageFileName(QStringLiteral("DE")), program + QStringLiteral("/lang_DE.ini"));
    WriteProgramFile("lang_de.ini", "1=Eins\n");
    EXPECT_EQ(GetLanguageFileName(QStringLiteral("DE")), program + QStringLiteral("/lang_de.ini"));

    TScopedExecutablePath installed(QStringLiteral("/usr/bin/hourvane"));
    EXPECT_EQ(GetUserDataFolder(), UserApplicationDataFolder() + QStringLiteral("/hourvane"));
    const TRegistry key(QStringLiteral("\\Software\\hourvane"));
    ASSERT_TRUE(key.WriteString(QStringLiteral("DataFolder"), fDir.path()));
    EXPECT_EQ(GetUserDataFolder(), fDir.path());
    ASSERT_TRUE(key.WriteString(QStringLiteral("DataFolder"), fDir.filePath("gone")));
    EXPECT_EQ(GetUserDataFolder(), UserApplicationDataFolder() + QStringLiteral("/hourvane"));
}

TEST(LanguagesLocale, UserLanguageIsTwoUpperCaseLetters)
{
    const QString code = GetLanguageExtForUser();
    ASSERT_EQ(code.size(), 2);
    EXPECT_EQ(code, code.toUpper());
    // The test programs run under C and de_DE.
    const QString lang = qEnvironmentVariable("LC_ALL");
    if (lang.startsWith(QLatin1String("de_"))) {
        EXPECT_EQ(code, QStringLiteral("DE"));
    } else if (lang == QLatin1String("C")) {
        EXPECT_EQ(code, QStringLiteral("EN"));
    }
}
