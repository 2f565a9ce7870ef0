#include "core/services/MervoBrowseURL.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// Records what would have started instead of starting it.
class TRecordingLauncher : public IBrowserLauncher
{
public:
    QString Browser;
    QStringList Calls; // "start <program> | <arg> | <arg>" or "desktop <url>"

    QString DefaultBrowser() override { return Browser; }
    bool StartBrowser(const QString& program, const QStringList& arguments) override
    {
        Calls.append(QStringLiteral("start ") + program + QStringLiteral(" | ") +
                     arguments.join(QStringLiteral(" | ")));
        return true;
    }
    bool OpenWithDesktop(const QUrl& url) override
    {
        Calls.append(QStringLiteral("desktop ") + url.toString(QUrl::FullyEncoded));
        return true;
    }
};

class TScopedLauncher
{
public:
    explicit TScopedLauncher(IBrowserLauncher& launcher) { SetBrowserLauncher(&launcher); }
    ~TScopedLauncher() { SetBrowserLauncher(nullptr); }
};

// Sets environment variables (nullopt unsets) and restores them at the end of the scope.
class TScopedEnvironment
{
public:
    void Set(const char* name, std::optional<QString> value)
    {
        if (!fSaved.count(name)) {
            fSaved[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        }
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~TScopedEnvironment()
    {
        for (const auto& [name, value] : fSaved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<QByteArray>> fSaved;
};

void WriteExecutable(const QString& path)
{
    hvtest::WriteFileBytes(path, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A desktop of its own in a temporary folder: configuration, data with its applications, a
// folder of programs, the system folders pointing nowhere, a desktop no list names.
struct TFakeDesktop
{
    TFakeDesktop()
    {
        for (const QString& folder :
             QStringList{Config, Data + QStringLiteral("/applications"), Bin})
            Made = QDir().mkpath(folder) && Made;
        Env.Set("XDG_CONFIG_HOME", Config);
        Env.Set("XDG_DATA_HOME", Data);
        Env.Set("XDG_CONFIG_DIRS", Dir.filePath(QStringLiteral("none")));
        Env.Set("XDG_DATA_DIRS", Dir.filePath(QStringLiteral("none")));
        Env.Set("XDG_CURRENT_DESKTOP", QStringLiteral("X-Generic"));
    }

    QTemporaryDir Dir;
    const QString Config = Dir.filePath(QStringLiteral("config"));
    const QString Data = Dir.filePath(QStringLiteral("data"));
    const QString Bin = Dir.filePath(QStringLiteral("bin"));
    bool Made = Dir.isValid();
    TScopedEnvironment Env;
};
} // namespace

TEST(BrowseURL, InvocationsByBrowserAddressAndCredentials)
{
    const QString chrome = QStringLiteral("/opt/google/chrome/chrome");
    const QString edge = QStringLiteral("/usr/bin/microsoft-edge-stable");
    const QString firefox = QStringLiteral("/home/chromefan/firefox/firefox");
    const QString other = QStringLiteral("/usr/bin/epiphany");
    const QString page = QStringLiteral("https://example.com/team?id=1");
    struct Case
    {
        QString browser;
        QString url;
        QString credentials;
        bool newWindow;
        bool result;
        QString call; // empty: nothing starts
    };
    const Case cases[] = {
        {chrome, page, QStringLiteral("ann:pass word"), true, true,
         QStringLiteral("start ") + chrome +
             QStringLiteral(" | --new-window | https://ann:pass%20word@example.com/team?id=1")},
        {chrome, page, QStringLiteral("ann:p@evil.com/x:y"), false, true,
         QStringLiteral("start ") + chrome +
             QStringLiteral(" | https://ann:p%40evil.com%2Fx%3Ay@example.com/team?id=1")},
        {chrome, page, QStringLiteral("a b@c:d"), false, true,
         QStringLiteral("start ") + chrome +
             QStringLiteral(" | https://a%20b%40c:d@example.com/team?id=1")},
        {chrome, page, QStringLiteral("no colon"), false, true, QStringLiteral("desktop ") + page},
        {chrome, page, QString(), true, true,
         QStringLiteral("start ") + chrome + QStringLiteral(" | --new-window | ") + page},
        {edge, page, QStringLiteral("ann:pw"), true, true,
         QStringLiteral("start ") + edge + QStringLiteral(" | --new-window | ") + page},
        {firefox, page, QStringLiteral("ann:pw"), true, true,
         QStringLiteral("start ") + firefox + QStringLiteral(" | --new-window | ") + page},
        {firefox, page, QStringLiteral("ann:pw"), false, true, QStringLiteral("desktop ") + page},
        {other, page, QStringLiteral("ann:pw"), true, true, QStringLiteral("desktop ") + page},
        {QString(), QStringLiteral("MAILTO:ann@example.com"), QString(), true, true,
         QStringLiteral("desktop mailto:ann@example.com")},
        {QString(), page, QString(), false, false, QString()},
        {chrome, QStringLiteral("file:///etc/passwd"), QString(), false, false, QString()},
        {chrome, QStringLiteral("javascript:alert(1)"), QString(), false, false, QString()},
        {chrome, QStringLiteral("--renderer-cmd-prefix=x"), QString(), false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QString(c.browser + QLatin1Char(' ') + c.url + QLatin1Char(' ') + c.credentials)
                .toStdString());
        TRecordingLauncher launcher;
        launcher.Browser = c.browser;
        TScopedLauncher scope(launcher);
        EXPECT_EQ(BrowseURLWithCredentials(c.url, c.credentials, c.newWindow), c.result);
        EXPECT_EQ(launcher.Calls.join(QLatin1Char('\n')).toStdString(), c.call.toStdString());
    }
}

TEST(BrowseURL, CredentialEscapingKeepsOnlyTheSeparatingColon)
{
    EXPECT_EQ(EscapeURLCredentials(QStringLiteral("ann:p@:/ #%*-!ü")),
              QStringLiteral("ann:p%40%3A%2F%20%23%25%2A-%21%C3%BC"));
    EXPECT_EQ(EscapeURLCredentials(QStringLiteral("a@b")), QStringLiteral("a%40b"));
}

TEST(BrowseURL, DesktopEntryProgramReadsTheExecLine)
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    WriteExecutable(bin + QStringLiteral("/my browser"));
    WriteExecutable(bin + QStringLiteral("/firefox"));
    TScopedEnvironment env;
    env.Set("PATH", bin);

    struct Case
    {
        const char* entry;
        QString program;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nExec=\"BIN/my browser\" --flag %U\n",
         bin + QStringLiteral("/my browser")},
        {"[Desktop Action new]\nExec=nothing\n[Desktop Entry]\nName=F\nExec=env MOZ_X=1 firefox "
         "%u\n",
         bin + QStringLiteral("/firefox")},
        {"[Desktop Entry]\nExec=missing-browser %u\n", QString()},
        {"[Desktop Entry]\nExec=../bin/firefox %u\n", QString()},
        {"[Desktop Entry]\nName=No exec\n", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const QString file = dir.filePath(QStringLiteral("entry.desktop"));
        hvtest::WriteFileBytes(file, QByteArray(c.entry).replace("BIN", bin.toUtf8()));
        EXPECT_EQ(DesktopEntryProgram(file).toStdString(), c.program.toStdString());
    }
}

TEST(BrowseURL, DefaultBrowserComesFromTheDesktopSettings)
{
    TFakeDesktop desktop;
    ASSERT_TRUE(desktop.Made);
    desktop.Env.Set("BROWSER", std::nullopt);

    EXPECT_EQ(GetDefaultBrowser(), QString()) << "no browser set up";

    WriteExecutable(desktop.Bin + QStringLiteral("/google-chrome"));
    hvtest::WriteFileBytes(desktop.Data + QStringLiteral("/applications/test-chrome.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Chrome\nExec=" +
                               desktop.Bin.toUtf8() + "/google-chrome %U\n");
    hvtest::WriteFileBytes(desktop.Config + QStringLiteral("/mimeapps.list"),
                           "[Default Applications]\n"
                           "x-scheme-handler/http=test-chrome.desktop\n"
                           "x-scheme-handler/https=test-chrome.desktop\n");
    EXPECT_EQ(GetDefaultBrowser(), desktop.Bin + QStringLiteral("/google-chrome"));
}

// A file is handed to the desktop only when the desktop names a program for its type: its
// opener would otherwise start, show nothing and say nothing.
TEST(BrowseURL, AFileOpensOnlyWithAProgramForItsType)
{
    TFakeDesktop desktop;
    ASSERT_TRUE(desktop.Made);
    TRecordingLauncher launcher;
    TScopedLauncher scoped(launcher);
    const QString pdf = desktop.Dir.filePath(QStringLiteral("March report.pdf"));
    hvtest::WriteFileBytes(pdf, "%PDF-1.4\n");

    EXPECT_EQ(DesktopProgramForType(QStringLiteral("application/pdf")), QString());
    EXPECT_FALSE(OpenFileWithDesktop(pdf, QStringLiteral("application/pdf")));
    EXPECT_TRUE(launcher.Calls.isEmpty());

    WriteExecutable(desktop.Bin + QStringLiteral("/pdfviewer"));
    hvtest::WriteFileBytes(desktop.Data + QStringLiteral("/applications/test-viewer.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Viewer\nMimeType="
                           "application/pdf;\nExec=" +
                               desktop.Bin.toUtf8() + "/pdfviewer %f\n");
    hvtest::WriteFileBytes(desktop.Config + QStringLiteral("/mimeapps.list"),
                           "[Default Applications]\napplication/pdf=test-viewer.desktop\n");
    EXPECT_EQ(DesktopProgramForType(QStringLiteral("application/pdf")),
              desktop.Bin + QStringLiteral("/pdfviewer"));
    EXPECT_TRUE(OpenFileWithDesktop(pdf, QStringLiteral("application/pdf")));
    EXPECT_EQ(launcher.Calls, QStringList{QStringLiteral("desktop ") +
                                          QUrl::fromLocalFile(pdf).toString(QUrl::FullyEncoded)});
}
