/*
 * Decides whether a newer version of the program is on offer and gathers the texts a dialog would
 * show about it. RunUpdateCheck fetches the index, finds the product's entry, then loads the main
 * description file and, for wider channels, beta and alpha ones, keeping the highest version. The
 * support message and all texts are read from the file that won, so the choice of channel has to
 * be finished first. Versions are compared through VersionToNumber. TUpdateState carries the
 * message numbers from one check to the next: Load before, Shown and Save after.
 */
#include "core/services/UpdateCheck.h"

#include "core/services/Languages.h"
#include "core/storage/TreeFilerXML.h"
#include "platform/Cp1252.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <array>
#include <memory>

namespace {

constexpr int VersionParts = 4;
constexpr int64_t PartLimit = 999;

// The strict parse rejects malformed addresses instead of repairing them, and an empty text fails
// too, so a missing address ends here without a fetch.
bool IsHttps(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty();
}

// Plain http is enough here because the result is only offered as a page by UpdatePage; what the
// check itself fetches has to pass IsHttps. Other schemes, such as file, are refused.
bool IsWeb(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (parsed.scheme() == QLatin1String("https") || parsed.scheme() == QLatin1String("http"));
}

// The entities an element text may hold.
QString DecodeEntities(const QString& text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    // Names are matched in lower case only. Whatever the pattern does not match, such as a lone
    // ampersand, is copied through unchanged.
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[a-z]+);"));
    QString out;
    // Marks the end of the last entity handled. The text is decoded in one pass and replacements
    // are not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
    qsizetype at = 0;
    auto match = entity.globalMatch(text);
    while (match.hasNext()) {
        const QRegularExpressionMatch m = match.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        // Starts as the entity's own text, so an unknown name or an invalid number stays in the
        // output as it was written.
        QString replacement = m.captured(0);
        if (name == QLatin1String("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1String("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1String("quot"))
            replacement = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            replacement = QStringLiteral("'");
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16)
                                                                   : name.mid(1).toUInt(&ok, 10);
            // Zero, the surrogate range and values above the last Unicode code point are no
            // characters. A number too large for uint clears ok and is left as text as well.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        }
        out += replacement;
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}

// A loaded XML document with its encoding.
struct TXMLDoc
{
    TXMLNode Root;
    bool UTF8 = true;

    bool Load(const QByteArray& bytes) { return Root.LoadFromBytes(bytes, UTF8); }
    QString Text(const TXMLNode* node) const
    {
        // A null node gives an empty text, so callers can pass a failed lookup straight in and
        // test only for emptiness.
        if (!node)
            return {};
        const QByteArray& v = node->Value();
        // Trimming comes after decoding, so white space written as an entity at either end, such
        // as "&#32;", goes too.
        return DecodeEntities(UTF8 ? QString::fromUtf8(v) : FromCp1252(v)).trimmed();
    }
    const TXMLNode* Path(std::initializer_list<const char*> names) const
    {
        // Goes down one level per name from the root and gives null at the first name not found;
        // an empty list gives the root itself.
        const TXMLNode* node = &Root;
        for (const char* name : names) {
            node = node->NodeByName(QByteArrayView(name));
            if (!node)
                return nullptr;
        }
        return node;
    }
    QString Value(std::initializer_list<const char*> names) const { return Text(Path(names)); }
};

} // namespace

int64_t VersionToNumber(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    int64_t result = 0;
    for (int i = 0; i < VersionParts; ++i) {
        int64_t value = 0;
        if (i < parts.size()) {
            bool ok = false;
            const qlonglong read = parts[i].trimmed().toLongLong(&ok);
            // Without the cap a large part would carry into the one before it: "1.2000" counts as
            // 1.999, so it stays below "2.0".
            value = !ok || read < 0 ? 0 : qMin<qlonglong>(read, PartLimit);
        }
        result = result * (PartLimit + 1) + value;
    }
    return result;
}

QString PHPAddress(const QString& url)
{
    QUrl parsed(url);
    if (!parsed.isValid())
        return url;
    QString path = parsed.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder name and must stay: "/a.b/pad" becomes
    // "/a.b/pad.php", while "/a.b/pad.xml" loses its extension first.
    if (dot > slash)
        path.truncate(dot);
    // Without a file name there is nothing to rename. This also catches a last segment that was
    // only an extension, such as "/.xml", which has just been cut to "/".
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return url;
    parsed.setPath(path + QStringLiteral(".php"));
    return parsed.toString();
}

// The fields are touched only after the bytes have parsed. From then on a missing or unreadable
// number becomes 0, which makes messages already seen count as new again.
bool TUpdateState::Load(const QByteArray& bytes)
{
    TXMLDoc doc;
    if (!doc.Load(bytes))
        return false;
    bool ok = false;
    const int last = doc.Value({"LastMessageID"}).toInt(&ok);
    LastMessageID = ok ? last : 0;
    const int lastExe = doc.Value({"LastExeMessageID"}).toInt(&ok);
    LastExeMessageID = ok ? lastExe : 0;
    return true;
}

// The element names have to match those Load asks for, or the numbers would come back as 0.
QByteArray TUpdateState::Save() const
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Updater>\r\n") +
           "  <LastMessageID>" + QByteArray::number(LastMessageID) + "</LastMessageID>\r\n" +
           "  <LastExeMessageID>" + QByteArray::number(LastExeMessageID) +
           "</LastExeMessageID>\r\n</Updater>\r\n";
}

QString TUpdateCheck::InfoText() const
{
    // Both values go into one arg call, so a "%2" inside the program name is not taken for a place
    // holder.
    return GetUpdateString(12011).arg(ProgramName, PADVersion);
}

QString TUpdateCheck::HintText() const
{
    return Changes.isEmpty() ? Description : Changes;
}

QString TUpdateCheck::UpdatePage() const
{
    if (IsWeb(UpdateWebURL))
        return UpdateWebURL;
    if (IsWeb(DownloadURL))
        return DownloadURL;
    return {};
}

// Works on a copy, so the caller has to keep the result. Only the number of the kind of message
// shown moves, and qMax keeps it from going back: with 7 stored, message 5 leaves 7.
TUpdateState TUpdateCheck::Shown(TUpdateState state) const
{
    if (MessageStr.isEmpty())
        return state;
    if (ExeMessage)
        state.LastExeMessageID = qMax(state.LastExeMessageID, MessageID);
    else
        state.LastMessageID = qMax(state.LastMessageID, MessageID);
    return state;
}

TUpdateCheck RunUpdateCheck(const TUpdateRequest& request, const TUpdateFetcher& fetch,
                            const std::function<bool()>& terminated)
{
    TUpdateCheck check;
    check.EXEVersion = request.EXEVersion;
    // The callback is optional, and calling an empty std::function would throw, so it is tested
    // first.
    const auto stop = [&] { return terminated && terminated(); };
    // Only https: a plain http answer could come from anyone on the way.
    const auto get = [&](const QString& url, QByteArray& data) {
        // The order matters: fetch runs only after the address and the stop request have been
        // checked. A stop therefore looks like a failed fetch to the code below.
        return IsHttps(url) && !stop() && fetch(url, data);
    };
    const auto channel = [&](const QString& url) {
        return request.UsePHPDownload ? PHPAddress(url) : url;
    };
    const int64_t exeNumber = VersionToNumber(request.EXEVersion);

    // Returns a copy of the check as filled so far, so addresses already read from the index
    // survive a later failure.
    const auto failed = [&check](const QString& why) {
        check.Result = TUpdateResult::urErrorNoInternet;
        check.Failure = why;
        return check;
    };
    const auto unreachable = [](const QString& url) {
        return QStringLiteral("The update server %1 could not be reached. Please check the "
                              "internet connection and try again.")
            .arg(QUrl(url).host().isEmpty() ? url : QUrl(url).host());
    };

    QByteArray bytes;
    TXMLDoc index;
    if (!get(request.SoftwareURL, bytes))
        return failed(IsHttps(request.SoftwareURL)
                          ? unreachable(request.SoftwareURL)
                          : QStringLiteral("The update address is not a secure (https) address."));
    if (!index.Load(bytes))
        return failed(QStringLiteral("The update server's answer could not be read."));
    const QByteArray key = request.SoftwareKey.toLatin1();
    const TXMLNode* product = index.Root.NodeByName(key);
    if (!product)
        return failed(QStringLiteral("The update server does not list this program."));
    // A channel the index leaves out gives an empty address. That skips beta or alpha, but an
    // empty main address ends the check below.
    check.MainPADURL = index.Text(product->NodeByName("MAIN"));
    check.BetaPADURL = index.Text(product->NodeByName("BETA"));
    check.AlphaPADURL = index.Text(product->NodeByName("ALPHA"));
    check.UpdateWebURL = index.Text(product->NodeByName("UPDATE"));

    auto pad = std::make_unique<TXMLDoc>();
    // The main file is required. Beta and alpha are extras, and a failure there leaves the best
    // file found so far in place.
    if (!get(channel(check.MainPADURL), bytes))
        return failed(unreachable(channel(check.MainPADURL)));
    if (!pad->Load(bytes))
        return failed(QStringLiteral("The update server's answer could not be read."));
    // A file without a readable version counts as 0, so it does not pass for an update.
    int64_t best = VersionToNumber(pad->Value({"Program_Info", "Program_Version"}));
    check.ProgramName = pad->Value({"Program_Info", "Program_Name"});
    const auto tryChannel = [&](const QString& url) {
        if (url.isEmpty())
            return;
        auto other = std::make_unique<TXMLDoc>();
        QByteArray data;
        if (!get(channel(url), data) || !other->Load(data))
            return;
        const int64_t number = VersionToNumber(other->Value({"Program_Info", "Program_Version"}));
        // Strictly greater, so on equal versions the earlier channel stays: main before beta, beta
        // before alpha.
        if (number > best) {
            best = number;
            pad = std::move(other);
        }
    };
    if (request.UserType == utMinor || request.UserType == utAlpha)
        tryChannel(check.BetaPADURL);
    if (request.UserType == utAlpha)
        tryChannel(check.AlphaPADURL);

    check.PADVersion = pad->Value({"Program_Info", "Program_Version"});
    // The main file's name, stored earlier, remains when the winning file gives none.
    if (!pad->Value({"Program_Info", "Program_Name"}).isEmpty())
        check.ProgramName = pad->Value({"Program_Info", "Program_Name"});
    check.ReleaseStatus = pad->Value({"Program_Info", "Program_Release_Status"});
    check.ChangeInfo = pad->Value({"Program_Info", "Program_Change_Info"});
    check.Changes = pad->Value({"MervoChanges"});
    if (check.Changes.isEmpty())
        check.Changes = pad->Value({"OrvikChanges"});
    check.Description = pad->Value({"Program_Descriptions", "English", "Char_Desc_2000"});
    check.ApplicationInfoURL = pad->Value({"Web_Info", "Application_URLs", "Application_Info_URL"});
    check.CompanyWebSiteURL = pad->Value({"Company_Info", "Company_WebSite_URL"});
    check.DownloadURL = pad->Value({"Web_Info", "Download_URLs", "Primary_Download_URL"});

    // A support message not shown yet: the general one, else the one for this version.
    const TXMLNode* message = nullptr;
    // Message points into the tree owned by pad, so pad must not be replaced once this has run.
    const auto pick = [&](const QByteArray& name, int32_t last, bool exe) {
        const TXMLNode* node = pad->Root.NodeByName(name);
        const QString text = pad->Text(node);
        if (!node || text.isEmpty())
            return;
        bool ok = false;
        const int32_t id = pad->Text(node->NodeByName("ID")).toInt(&ok);
        // An unreadable number counts as 0. With 5 stored as the last one, message 5 is skipped
        // and message 6 is taken.
        if ((ok ? id : 0) <= last)
            return;
        message = node;
        check.MessageStr = text;
        check.MessageID = id;
        check.ExeMessage = exe;
    };
    pick("Message", request.State.LastMessageID, false);
    if (!message)
        pick("Message" + request.EXEVersion.toLatin1(), request.State.LastExeMessageID, true);

    if (best == exeNumber)
        check.Result = TUpdateResult::urNone;
    else if (best < exeNumber)
        check.Result = TUpdateResult::urExeIsNewer;
    else
        check.Result = TUpdateResult::urNewVersionAvailable;
    if (!(request.Options & uoShowAlways) && check.Result != TUpdateResult::urNewVersionAvailable &&
        check.MessageStr.isEmpty())
        return check;
    if (message) {
        check.MessageCaption = pad->Text(message->NodeByName("Caption"));
        if (check.MessageCaption.isEmpty())
            check.MessageCaption = GetUpdateString(12009);
        // MessageURL holds the caption of the link; the address itself goes into SupportURL.
        check.MessageURL = pad->Text(message->NodeByName("URLCaption"));
        if (check.MessageURL.isEmpty())
            check.MessageURL = GetUpdateString(12010);
        check.SupportURL = pad->Text(message->NodeByName("URL"));
    }
    // A stop requested meanwhile keeps the dialog closed, though the result and texts stay filled.
    check.RunForm = !stop();
    return check;
}

QString GetUpdateString(int id)
{
    // The position is the text's number less 12000, so the order is fixed: entry 11 is text 12011.
    static const std::array<const char*, 21> defaults = {
        "Download of update is aborted...",
        "Update cannot be downloaded...",
        "Install update",
        "Info",
        "Close",
        "Current application version:",
        "Latest version:",
        "No update information",
        "%d%% completed.",
        "Important message from support",
        "Support",
        "An update to %s version %s is available.",
        "Current version is %s",
        "It is recommended to install the new update",
        "Your version is already up to date...",
        "Current version is %s, latest version on server is %s",
        "It is recommended to leave the current installation intact",
        "%s updater",
        "Download link:",
        "",
        "Restart Orvik to upgrade.",
    };
    QString text = GetLanguageString(id);
    if (text.isEmpty() && id >= 12000 && id <= 12020)
        text = QString::fromUtf8(defaults[static_cast<size_t>(id - 12000)]);
    // The stored texts use the old place holders; QString::arg takes %1, %2.
    int n = 0;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('s') || next == QLatin1Char('d')) {
                // Place holders are numbered from left to right, whether %s or %d: "Current
                // version is %s, latest version on server is %s" ends with %1 and %2. A percent
                // sign followed by anything else is kept, so a text already using %1 passes
                // through unchanged.
                out += QStringLiteral("%%1").arg(++n);
                ++i;
                continue;
            }
            if (next == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
