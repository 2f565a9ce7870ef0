/*
 * Keeps a table of numbered texts, filled from an installed list or from language files, and hands
 * them out by number. A load enters the fallback language first and the wanted language over it,
 * then tells the registered forms to translate themselves. One mutex guards all the state; it is
 * not recursive, so the Locked methods expect it to be held, and it is released before forms are
 * called, because they ask for texts. The free functions below find, read and sign the files and
 * need no lock.
 */
#include "core/services/Languages.h"

#include "core/services/MervoUtils.h"
#include "core/storage/MervoHash.h"
#include "platform/AppFolders.h"
#include "platform/Cp1252.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>

namespace {

const QString kChoiceKey = QStringLiteral("\\Software\\MervoWorks");
const QString kChoiceValue = QStringLiteral("Language");
// Signed language files are made with the same text in front of their lines.
const QString kSignatureText = QStringLiteral("Hourvane language file v1.0");
constexpr qint64 kMaxLanguageFileSize = 4 * 1024 * 1024;

// The value of the first line name=value whose name matches without regard to case.
std::optional<QString> LineValue(const QStringList& lines, QLatin1String name, qsizetype* at)
{
    // The name must fill everything before the first "=", blanks included, so "Language =x" does
    // not match "Language". The index is written only on a match.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            if (at)
                *at = i;
            return line.mid(eq + 1);
        }
    }
    return std::nullopt;
}

// Keeps wildcard characters such as "*" and "?" out of the name filter in GetLanguageFileName,
// where they would match other files. An empty code passes.
bool IsPlainCode(const QString& code)
{
    for (const QChar c : code) {
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            return false;
    }
    return true;
}

QString JoinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The name and code of one language file, as BuildLanguageList lists it.
QString LanguageListLine(const QString& fileName, const QString& code, bool checkSignature)
{
    QStringList lines;
    ReadLanguageFile(fileName, lines);
    QString name = LineValue(lines, QLatin1String("Language"), nullptr).value_or(QString());
    if (checkSignature && code != QLatin1String("EN") && code != QLatin1String("NL")) {
        qsizetype at = -1;
        const std::optional<QString> signature = LineValue(lines, QLatin1String("Signature"), &at);
        bool valid = false;
        if (signature) {
            // The signature cannot cover the line that carries it, so that line is taken out
            // before the digest is computed over the rest.
            lines.removeAt(at);
            valid = LanguageFileSignature(lines) == *signature;
        }
        if (!valid)
            name += QStringLiteral(" (Beta)");
    }
    return name + QLatin1Char('=') + code;
}

} // namespace

QString TLanguages::GetLanguageString(int32_t id)
{
    {
        // The lock ends with this block because LoadLanguage takes the same mutex, and holding it
        // here would deadlock.
        std::lock_guard lock(fMutex);
        if (fLoaded)
            return id >= 0 && id <= MaxLanguageStringId ? fTable.value(id) : QString();
    }
    // When no file can be loaded, fLoaded stays empty and the next request tries again.
    LoadLanguage(QStringLiteral("REGISTRY"), QStringLiteral("EN"), true);
    std::lock_guard lock(fMutex);
    return id >= 0 && id <= MaxLanguageStringId ? fTable.value(id) : QString();
}

void TLanguages::SetLanguageStrings(const QStringList& lines)
{
    std::lock_guard lock(fMutex);
    // The table is not emptied first: numbers missing from the new lines keep the text they had.
    fLoaded = lines;
    ParseLocked(lines);
}

bool TLanguages::LoadLanguage(const QString& code, const QString& fallback, bool notify)
{
    {
        std::lock_guard lock(fMutex);
        fFallbackCode = fallback;
        if (!fLanguageList)
            BuildLanguageListLocked();
        fLoaded.reset();
    }

    // The wanted code is worked out without the lock, as it touches no shared state. With no
    // stored choice, "REGISTRY" yields an empty code, which leads to the fallback file below.
    QString wanted = code;
    if (wanted.isEmpty())
        wanted = GetLanguageExtForUser();
    else if (wanted == QLatin1String("REGISTRY"))
        wanted = TRegistry(kChoiceKey).ReadString(kChoiceValue).value_or(QString());

    bool loaded = false;
    {
        std::lock_guard lock(fMutex);
        if (!fFallbackRead) {
            // A missing fallback file leaves the fallback texts empty, once and for all.
            fFallbackRead = true;
            if (!ReadLanguageFile(GetLanguageFileName(fallback), fFallbackList))
                fFallbackList.clear();
        }
        // The order matters, since later entries overwrite earlier ones. With 10=Yes and 11=No in
        // the fallback and only 10=Ja in the wanted file, 10 gives "Ja" and 11 still gives "No".
        ParseLocked(fFallbackList);

        fCurrentCode = wanted;
        QString file = GetLanguageFileName(wanted);
        bool ownFile = true;
        // An empty code is tested separately, because it would otherwise name the file
        // "lang_.ini".
        if (wanted.isEmpty() || !QFileInfo(file).isFile()) {
            fCurrentCode = fallback;
            file = GetLanguageFileName(fallback);
            ownFile = false;
        }
        QStringList lines;
        if (QFileInfo(file).isFile() && ReadLanguageFile(file, lines)) {
            fLoaded = lines;
            ParseLocked(lines);
            if (ownFile)
                fChoiceLoaded = true;
            loaded = true;
        }
    }
    // Runs after the lock is released, since NotifyTranslatableForms takes it again.
    if (loaded && notify)
        NotifyTranslatableForms();
    return loaded;
}

void TLanguages::ParseLanguageStrings(const QStringList& lines)
{
    std::lock_guard lock(fMutex);
    ParseLocked(lines);
}

void TLanguages::ParseLocked(const QStringList& lines)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without "=" or with nothing before it are skipped; names such as Language and
        // Signature fail the number conversion next. Only the first "=" separates, so "12=a=b"
        // stores "a=b" under 12.
        if (eq <= 0)
            continue;
        bool ok = false;
        const int id = QStringView(line).left(eq).toInt(&ok);
        // The table has room for 0..MaxLanguageStringId only.
        if (!ok || id < 0 || id > MaxLanguageStringId)
            continue;
        fTable.insert(id, line.mid(eq + 1));
    }
}

void TLanguages::BuildLanguageList()
{
    std::lock_guard lock(fMutex);
    BuildLanguageListLocked();
}

// The caller must hold fMutex. The list is built aside and replaces the old one as a whole at the
// end.
void TLanguages::BuildLanguageListLocked()
{
    QStringList list;
    const QString mask = QStringLiteral("lang_*.ini");
    QStringList names;
    const QString programFolder = ExecutableFolder();
    ListFolderFiles(programFolder, mask, 0, names, true, false);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) || name.size() < 7)
            continue;
        // The five characters of "lang_" come before the code, so "lang_nl.ini" gives "NL"; the
        // length test above guarantees that both letters can be taken.
        const QString code = name.mid(5, 2).toUpper();
        list.append(LanguageListLine(JoinPath(programFolder, name), code, true));
    }
    const QString userFolder = GetUserDataFolder();
    ListFolderFiles(userFolder, mask, 0, names, true, false);
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive) || name.size() < 7)
            continue;
        const QString code = name.mid(5, 2).toUpper();
        QString line = LanguageListLine(JoinPath(userFolder, name), code, false);
        // The last "=" is the one in front of the code, even when the language name contains one
        // itself. "Nederlands=NL" becomes "Nederlands (user)=NL*", and the star later makes
        // GetLanguageFileName look in the user folder.
        line.insert(line.lastIndexOf(QLatin1Char('=')), QStringLiteral(" (user)"));
        list.append(line + QLatin1Char('*'));
    }
    fLanguageList = list;
}

QStringList TLanguages::LanguageList()
{
    std::lock_guard lock(fMutex);
    if (!fLanguageList)
        BuildLanguageListLocked();
    return *fLanguageList;
}

QString TLanguages::CurrentLanguage() const
{
    std::lock_guard lock(fMutex);
    return fCurrentCode;
}

void TLanguages::SaveLanguageChoice()
{
    QString code;
    {
        std::lock_guard lock(fMutex);
        if (!fChoiceLoaded || fCurrentCode.isEmpty())
            return;
        // Copied out so that the registry is written without holding the lock.
        code = fCurrentCode;
    }
    TRegistry(kChoiceKey).WriteString(kChoiceValue, code);
}

void TLanguages::RegisterTranslatableForm(ITranslatableForm* form)
{
    // The pointers are not owned: a form has to unregister before it is destroyed. A form
    // registered twice is told twice, and each unregistering removes one entry.
    std::lock_guard lock(fMutex);
    if (form)
        fForms.push_back(form);
}

void TLanguages::UnregisterTranslatableForm(ITranslatableForm* form)
{
    std::lock_guard lock(fMutex);
    const auto it = std::find(fForms.begin(), fForms.end(), form);
    if (it != fForms.end())
        fForms.erase(it);
}

void TLanguages::NotifyTranslatableForms()
{
    std::vector<ITranslatableForm*> forms;
    {
        std::lock_guard lock(fMutex);
        // The loop runs over a copy, so a form may register or unregister while translating
        // without upsetting it. A form in the copy must stay alive until its turn has passed.
        forms = fForms;
    }
    // Forms ask for their texts while translating, so the lock is not held here.
    for (ITranslatableForm* form : forms)
        form->TranslateForm();
}

TLanguages& Languages()
{
    static TLanguages languages;
    return languages;
}

QString GetLanguageFileName(const QString& code)
{
    QString c = code;
    QString folder;
    if (c.endsWith(QLatin1Char('*'))) {
        c.chop(1);
        folder = GetUserDataFolder();
    } else {
        folder = ExecutableFolder();
    }
    const QString name = QStringLiteral("lang_%1.ini").arg(c);
    QString path = JoinPath(folder, name);
    // The plain path is also returned when nothing exists there, so callers must check for the
    // file themselves.
    if (QFileInfo::exists(path) || !IsPlainCode(c))
        return path;
    // Name filters of QDir match without regard to case.
    const QStringList found =
        QDir(folder).entryList({name}, QDir::Files | QDir::Hidden, QDir::Name);
    return found.isEmpty() ? path : JoinPath(folder, found.front());
}

QString GetUserDataFolder()
{
    if (IsInstalledExecutable()) {
        const QString name = ExecutableName();
        const std::optional<QString> folder = TRegistry(QStringLiteral("\\Software\\") + name)
                                                  .ReadString(QStringLiteral("DataFolder"));
        if (folder && !folder->isEmpty() && QFileInfo(*folder).isDir())
            return QDir::cleanPath(*folder);
        return JoinPath(UserApplicationDataFolder(), name);
    }
    return JoinPath(ExecutableFolder(), QStringLiteral("Config"));
}

QString GetLanguageExtForUser()
{
    // The language is cut to two letters to fit the file names: Dutch gives "nl" and then "NL".
    const QLocale::Language language = QLocale::system().language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return QStringLiteral("EN");
    return QLocale::languageToCode(language).left(2).toUpper();
}

// Each line is closed with CR LF whatever the file used, because ReadLanguageFile drops the
// original line ends. The same lines therefore give the same signature with either kind of line
// end.
QString LanguageFileSignature(const QStringList& linesWithoutSignature)
{
    QString text = kSignatureText;
    for (const QString& line : linesWithoutSignature)
        text += line + QStringLiteral("\r\n");
    return MD5HexOfText(text.toUtf8());
}

bool ReadLanguageFile(const QString& fileName, QStringList& lines)
{
    lines.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLanguageFileSize)
        return false;
    // The file may have grown since its size was asked, so one byte beyond the limit is requested;
    // receiving it means the file is too large.
    const QByteArray bytes = file.read(kMaxLanguageFileSize + 1);
    if (bytes.size() > kMaxLanguageFileSize)
        return false;

    QString text;
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        QStringDecoder decoder(*bom);
        text = decoder.decode(bytes);
    } else {
        // Stateless makes a sequence cut off at the end count as an error instead of being kept
        // for a next call, so such text also goes to the 8-bit code page.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        if (utf8.hasError())
            text = FromCp1252(bytes);
    }
    // A byte-order mark left in the text would become part of the first line's name and keep it
    // from being found.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    // CR LF has to be replaced first; otherwise each pair would turn into two line ends and put an
    // empty line between all lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines = text.split(QLatin1Char('\n'));
    // A closing line end leaves one empty piece after the split, and only that one is dropped. An
    // empty file thus gives no lines and still counts as read.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return true;
}
