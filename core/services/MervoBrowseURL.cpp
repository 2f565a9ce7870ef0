/*
 * Opens web and mail addresses, through the desktop where that is enough and by starting the
 * default browser itself where an option or credentials must go along. Launching goes through one
 * replaceable IBrowserLauncher, so the choice made in BrowseURLWithCredentials is separate from
 * carrying it out. The default browser is found by asking the xdg tools for a desktop entry id,
 * locating that entry's file and taking the program from its Exec line. DesktopProgramForType
 * follows the same path for a file type.
 */
#include "core/services/MervoBrowseURL.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <atomic>

namespace {

class TDesktopBrowserLauncher : public IBrowserLauncher
{
public:
    QString DefaultBrowser() override { return GetDefaultBrowser(); }
    bool StartBrowser(const QString& program, const QStringList& arguments) override
    {
        return QProcess::startDetached(program, arguments);
    }
    bool OpenWithDesktop(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

// Null stands for the built-in desktop launcher. The pointer is not owned, so an installed
// launcher must outlive its use.
std::atomic<IBrowserLauncher*> gLauncher{nullptr};

enum class TBrowserKind
{
    bkOther,
    bkChrome,
    bkEdge,
    bkFirefox
};

// Told apart by the program's file name, not its folder: "/home/chromefan/bin/firefox" is a
// Firefox.
TBrowserKind BrowserKind(const QString& path)
{
    // The comparison is case-sensitive, and Chromium counts as Chrome, so it is given credentials
    // too.
    const QString name = QFileInfo(path).fileName();
    if (name.contains(QLatin1String("msedge")) || name.contains(QLatin1String("microsoft-edge")))
        return TBrowserKind::bkEdge;
    if (name.contains(QLatin1String("chrome")) || name.contains(QLatin1String("chromium")))
        return TBrowserKind::bkChrome;
    if (name.contains(QLatin1String("firefox")))
        return TBrowserKind::bkFirefox;
    return TBrowserKind::bkOther;
}

bool StartsWithNoCase(const QString& text, QLatin1String prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// The first line a desktop tool prints, or empty when it fails or is missing.
QString ToolAnswer(const QString& program, const QStringList& arguments)
{
    // Blocks the caller, for up to 5 seconds while starting and 10 while running. The null input
    // keeps a tool from waiting for typed text, and the separate channels keep its warnings out of
    // the answer.
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(5000))
        return {};
    if (!process.waitForFinished(10000)) {
        process.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    return out.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// The file of a desktop entry id; "vendor-app.desktop" may also live as "vendor/app.desktop".
QString DesktopEntryFile(const QString& id)
{
    // An id is a bare file name; a slash would make it a path below or outside the applications
    // folders.
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || !id.endsWith(QLatin1String(".desktop")))
        return {};
    QString candidate = id;
    for (;;) {
        QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, candidate);
        if (!found.isEmpty())
            return found;
        const int dash = candidate.indexOf(QLatin1Char('-'));
        if (dash < 0)
            return {};
        // Each round turns the leftmost remaining dash into a slash: "a-b-c.desktop" is tried as
        // it stands, then as "a/b-c.desktop" and "a/b/c.desktop". The dashes run out, which ends
        // the loop.
        candidate[dash] = QLatin1Char('/');
    }
}

// The general escapes of a desktop entry value (\s \n \t \r \\).
QString UnescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar e = value.at(++i);
        if (e == QLatin1Char('s'))
            out += QLatin1Char(' ');
        else if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (e == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (e == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (e == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else {
            // An unknown escape keeps both characters, so the backslash in \" survives for
            // ExecWords, which undoes the quoting in a second pass. Inside quotes, four
            // backslashes in the file become two here and one there.
            out += QLatin1Char('\\');
            out += e;
        }
    }
    return out;
}

// The words of an Exec value: blanks separate, double quotes group, and inside quotes a
// backslash takes the next character literally.
QStringList ExecWords(const QString& exec)
{
    QStringList words;
    QString word;
    // Tells an empty quoted word from no word at all: "" between blanks still yields an entry.
    // Quotes may also sit inside a word, so a"b c"d is the single word ab cd.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec.at(++i);
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to close it; text after an unclosed quote is kept here
    // as well.
    if (inWord)
        words.append(word);
    return words;
}

} // namespace

IBrowserLauncher& BrowserLauncher()
{
    static TDesktopBrowserLauncher desktop;
    // Acquire pairs with the release in SetBrowserLauncher, so a thread that sees the new pointer
    // also sees the finished object behind it.
    IBrowserLauncher* launcher = gLauncher.load(std::memory_order_acquire);
    return launcher ? *launcher : desktop;
}

void SetBrowserLauncher(IBrowserLauncher* launcher)
{
    gLauncher.store(launcher, std::memory_order_release);
}

bool BrowseURL(const QString& url, bool newWindow)
{
    return BrowseURLWithCredentials(url, QString(), newWindow);
}

bool BrowseURLWithCredentials(const QString& url, const QString& credentials, bool newWindow)
{
    IBrowserLauncher& launcher = BrowserLauncher();
    if (StartsWithNoCase(url, QLatin1String("mailto:"))) {
        // The launcher's own answer is not passed on: true means that the address was handed over,
        // here and at the later returns.
        launcher.OpenWithDesktop(QUrl(url));
        return true;
    }
    // Only web addresses go to the browser: a "file:" or "javascript:" address, or text that a
    // browser would read as an option, never does.
    const bool web = StartsWithNoCase(url, QLatin1String("http://")) ||
                     StartsWithNoCase(url, QLatin1String("https://"));
    if (!web || !QUrl(url).isValid())
        return false;

    // Asked even when the desktop will do the opening, so without a known default browser the
    // result is false.
    const QString browser = launcher.DefaultBrowser();
    if (browser.isEmpty())
        return false;
    const TBrowserKind kind = BrowserKind(browser);

    QString address = url;
    if (!credentials.isEmpty() && credentials.contains(QLatin1Char(':')) &&
        kind == TBrowserKind::bkChrome) {
        // The prefix test above ensures that the first "//" is the one after the scheme, so the
        // credentials land directly before the host. "me:p@ss" is inserted as "me:p%40ss@";
        // unescaped, its own "@" would be taken for the separator.
        const qsizetype slashes = address.indexOf(QLatin1String("//"));
        address.insert(slashes + 2, EscapeURLCredentials(credentials) + QLatin1Char('@'));
    }

    QStringList arguments;
    // An unrecognised browser may not know this option, so it is left out and the request opens in
    // the ordinary way.
    if (newWindow && kind != TBrowserKind::bkOther)
        arguments.append(QStringLiteral("--new-window"));
    // Nothing extra has to be passed, so the desktop opens the address by its own rules.
    if (arguments.isEmpty() && address == url) {
        launcher.OpenWithDesktop(QUrl(url));
        return true;
    }
    // The address is one list element and no shell is involved, so characters such as "&" need no
    // quoting.
    arguments.append(address);
    launcher.StartBrowser(browser, arguments);
    return true;
}

QString GetDefaultBrowser()
{
    QString id = ToolAnswer(QStringLiteral("xdg-settings"),
                            {QStringLiteral("get"), QStringLiteral("default-web-browser")});
    for (const char* scheme : {"x-scheme-handler/https", "x-scheme-handler/http"}) {
        // The next question is asked only while the id so far leads to no entry file: first
        // xdg-settings, then the https handler, then the http one. The last answer is looked up
        // again after the loop.
        if (!DesktopEntryFile(id).isEmpty())
            break;
        id = ToolAnswer(
            QStringLiteral("xdg-mime"),
            {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(scheme)});
    }
    const QString file = DesktopEntryFile(id);
    return file.isEmpty() ? QString() : DesktopEntryProgram(file);
}

QString DesktopProgramForType(const QString& mimeType)
{
    const QString file = DesktopEntryFile(
        ToolAnswer(QStringLiteral("xdg-mime"),
                   {QStringLiteral("query"), QStringLiteral("default"), mimeType}));
    return file.isEmpty() ? QString() : DesktopEntryProgram(file);
}

bool OpenFileWithDesktop(const QString& fileName, const QString& mimeType)
{
    // Without xdg-mime nothing can be known about the type, so the desktop is still tried; only a
    // present tool that leads to no usable program makes this fail early.
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty() &&
        DesktopProgramForType(mimeType).isEmpty())
        return false;
    return BrowserLauncher().OpenWithDesktop(QUrl::fromLocalFile(fileName));
}

QString DesktopEntryProgram(const QString& desktopFile)
{
    QFile file(desktopFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString exec;
    bool inEntry = false;
    // Desktop entries are small; a larger file is not one.
    const QByteArray content = file.read(1 << 20);
    for (const QString& rawLine : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for extra actions, can have an Exec line of their own,
            // so only the one in the main group counts, and the first found ends the search.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == QLatin1String("Exec")) {
            exec = UnescapeValue(line.mid(eq + 1).trimmed());
            break;
        }
    }

    QStringList words = ExecWords(exec);
    // "env NAME=value program ..." starts program.
    if (!words.isEmpty() && QFileInfo(words.front()).fileName() == QLatin1String("env")) {
        words.removeFirst();
        // "env -i A=1 prog %u" is reduced to "prog %u", of which only the first word is used.
        while (!words.isEmpty() && (words.front().contains(QLatin1Char('=')) ||
                                    words.front().startsWith(QLatin1Char('-'))))
            words.removeFirst();
    }
    if (words.isEmpty())
        return {};
    const QString program = words.front();
    // An absolute path must name an executable file. A relative path with a slash is refused, as
    // it would depend on the current folder, and a bare name is searched for in PATH.
    if (program.startsWith(QLatin1Char('/'))) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}

QString EscapeURLCredentials(const QString& text)
{
    // Only the first colon separates name and password, and it stays unescaped; later ones belong
    // to the password, so "me:a:b" becomes "me:a%3Ab".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    return QString::fromLatin1(QUrl::toPercentEncoding(text.left(colon))) + QLatin1Char(':') +
           QString::fromLatin1(QUrl::toPercentEncoding(text.mid(colon + 1)));
}
