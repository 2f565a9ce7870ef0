/*
 * Carries requests to the cloud service and turns the outcome into a JSON node. Call runs DoCall
 * on the calling thread or passes it through RestWaitingCall; DoCall writes the body, lets
 * RestHttpRequest do the transfer, has CheckResponse sort out error pages, then inflates and
 * parses. Failures of these stages come back as a THVANErrorJSON with a negative code, while a
 * second call during a running one throws. The certificate file and the limits are shared between
 * threads under one mutex, and an atomic flag stops transfers.
 */
#include "cloud/HourvaneREST.h"

#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneRestThread.h"
#include "core/services/MervoThreads.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMetaMethod>
#include <QUrl>
#include <atomic>
#include <curl/curl.h>
#include <mutex>
#include <zlib.h>

// isSignalConnected is protected in QObject, so the question has to be asked from inside the
// class.
bool TRestDebugLines::Heard() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TRestDebugLines::Line));
}

TRestDebugLines& RestDebugLines()
{
    // Built on first use, and a QObject belongs to the thread that builds it. Debug therefore
    // comes here on the main thread only.
    static TRestDebugLines lines;
    return lines;
}

namespace {

// Guards gCAFile and gLimits. gAbort is atomic instead, as the progress callback polls it
// throughout a transfer.
std::mutex gSettingsMutex;
QString gCAFile;
TRestLimits gLimits;
std::atomic<bool> gAbort{false};

// Held for the whole of one network call. A second thread that finds it taken fails at once:
// waiting would hide a call that should have gone through the worker.
std::atomic_flag gRestCallLock = ATOMIC_FLAG_INIT;

// When the constructor throws, the destructor does not run, so a refused caller cannot clear the
// flag of the call that holds it.
class TRestCallGuard
{
public:
    TRestCallGuard()
    {
        if (gRestCallLock.test_and_set(std::memory_order_acquire))
            throw Exception(QStringLiteral("Cannot call simultaniously"));
    }
    ~TRestCallGuard() { gRestCallLock.clear(std::memory_order_release); }
    TRestCallGuard(const TRestCallGuard&) = delete;
    TRestCallGuard& operator=(const TRestCallGuard&) = delete;
};

// What WriteReply needs of one transfer. Reply is borrowed and has to outlive the transfer.
struct TReplySink
{
    QByteArray* Reply = nullptr;
    qint64 Max = 0;
    bool TooLarge = false;
};

size_t WriteReply(char* ptr, size_t size, size_t count, void* userData)
{
    auto* sink = static_cast<TReplySink*>(userData);
    const size_t n = size * count;
    // With Max 100 and 90 bytes held, a block of 10 is still taken and one of 11 is refused whole.
    // Returning 0 for it makes curl end the transfer with a write error.
    if (static_cast<qint64>(sink->Reply->size()) + static_cast<qint64>(n) > sink->Max) {
        sink->TooLarge = true;
        return 0;
    }
    sink->Reply->append(ptr, static_cast<qsizetype>(n));
    return n;
}

int CheckAbort(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Anything but 0 makes curl break off the transfer, which RestHttpRequest reports as rcFailed.
    return gAbort.load() ? 1 : 0;
}

struct TCurlDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TSlistDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
        host == QLatin1String("::1"))
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int v = part.toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return false;
    }
    return true;
}

// Only addresses that keep the credentials safe are used: https, or http to this machine;
// credentials written into the address are refused.
bool AcceptableAddress(const QString& url)
{
    // Strict mode rejects a malformed address, where the default mode would try to repair it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && IsLoopbackHost(parsed.host());
}

// Cuts every character up to code 32 from both ends, thus control characters as well as blanks,
// and keeps those inside. A text of nothing else becomes empty.
QString TrimControls(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// The start of a reply decoded as the old transport did: a byte-order mark selects the
// encoding, else the 8-bit code page.
QString DecodeHead(const QByteArray& head)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(head.mid(3));
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        const bool little = head.at(0) == '\xFF';
        QString out;
        // Starts behind the two mark bytes and takes whole pairs, so an odd last byte is ignored.
        // For FF FE 3C 00 the pair gives 0x003C, "<"; FE FF 00 3C gives the same.
        for (qsizetype i = 2; i + 1 < head.size(); i += 2) {
            const auto a = static_cast<unsigned char>(head.at(i));
            const auto b = static_cast<unsigned char>(head.at(i + 1));
            out += QChar(static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b)));
        }
        return out;
    }
    return FromCp1252(head);
}

std::unique_ptr<TJSON> ErrorReply(int32_t code)
{
    return std::make_unique<THVANErrorJSON>(code);
}

} // namespace

// Deleted as a plain node (JSON.cpp): nothing of its own to end.
static_assert(sizeof(THVANErrorJSON) == sizeof(TJSON));

THVANErrorJSON::THVANErrorJSON(int32_t code)
{
    // The mark sets a code made on this side apart from a plain number that came in a reply.
    MarkClientResult();
    SetAsInteger(code);
}

void SetRestCAFile(const QString& fileName)
{
    std::lock_guard lock(gSettingsMutex);
    gCAFile = fileName;
}

QString RestCAFile()
{
    std::lock_guard lock(gSettingsMutex);
    return gCAFile;
}

// Gives a copy, so a transfer keeps the limits it started with. DoCall asks again before
// inflating, and a change made in between counts there.
TRestLimits RestLimits()
{
    std::lock_guard lock(gSettingsMutex);
    return gLimits;
}

void SetRestLimits(const TRestLimits& limits)
{
    std::lock_guard lock(gSettingsMutex);
    gLimits = limits;
}

void AbortRestTransfers(bool abort)
{
    // Stays in force until called with false: a running transfer stops at its next progress
    // callback and new requests fail before anything is sent.
    gAbort.store(abort);
}

// One blocking transfer: a GET when body is null, else a POST. Returns rcSuccess with the body in
// reply, or a failure code with reply empty. The HTTP status is not looked at here; CheckResponse
// judges the text.
int32_t RestHttpRequest(const QString& url, const QString& user, const QString& password,
                        const QByteArray* body, QByteArray& reply)
{
    reply.clear();
    if (gAbort.load() || !AcceptableAddress(url))
        return HourvaneCloudProtocol::rcFailed;
    EnsureCurlInitialised();
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    if (!curl)
        return HourvaneCloudProtocol::rcFailed;
    CURL* c = curl.get();
    const TRestLimits limits = RestLimits();
    const QByteArray caFile = QFile::encodeName(RestCAFile());
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();

    ApplyCurlBasics(c, caFile, limits.Timeouts);
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    // Bodies are judged, status pages included; a redirect is a reply like any other.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, HourvaneCloudProtocol::UserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, userBytes.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, passwordBytes.constData());
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    // Appending to an existing list returns the same head, so this owner stays right after the
    // second append. If that append fails, the first entry is still freed here.
    std::unique_ptr<curl_slist, TSlistDeleter> headers(list);
    // Large bodies go at once instead of waiting for a "100 Continue" first.
    if (!list || !curl_slist_append(list, "Expect:"))
        return HourvaneCloudProtocol::rcFailed;
    // curl keeps just the pointer, so the list has to last until the transfer is over.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size keeps curl from measuring the body as a C string. The bytes are not
        // copied either and must stay unchanged during the transfer.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    TReplySink sink{&reply, limits.MaxReplyBytes, false};
    // Acts on a length the server announces; WriteReply holds the limit for replies that come
    // without one.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.MaxReplyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CheckAbort);
    // Without this curl leaves the progress callback uncalled, and an abort would go unnoticed.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK && !sink.TooLarge)
        return HourvaneCloudProtocol::rcSuccess;
    // A broken transfer may have delivered a part already, which must not be taken for a reply.
    reply.clear();
    if (result == CURLE_COULDNT_RESOLVE_HOST)
        return HourvaneCloudProtocol::rcNotFound;
    // Nobody took the connection (refused, or no route there): the network's failure, not
    // the service's.
    if (result == CURLE_COULDNT_CONNECT)
        return HourvaneCloudProtocol::rcNoConnection;
    return HourvaneCloudProtocol::rcFailed;
}

QString StripTags(QString text)
{
    // After a removal the search goes on at the same position, where the following text has moved
    // up. "<h1>404 Not Found</h1>" becomes "404 Not Found". A tag that is not closed takes the
    // rest with it, as happens when the page was cut at 1024 bytes.
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open)) {
        const qsizetype close = text.indexOf(u'>', open);
        text.remove(open, close < 0 ? text.size() - open : close - open + 1);
    }
    return text;
}

// Tells data from error pages by the start of the reply. It runs before inflating, so a plain page
// sent in answer to a compressed request is still recognised.
int32_t CheckResponse(const QByteArray& reply)
{
    using namespace HourvaneCloudProtocol;
    if (reply.isEmpty())
        return rcFailed;
    const QString head = TrimControls(DecodeHead(reply.left(1024)));
    if (head.startsWith(NotAuthorizedReply))
        return rcNotAuthorized;
    // Whatever does not begin with a tag counts as data and is left to the later stages to unpack
    // and parse.
    if (!head.startsWith(u'<'))
        return rcSuccess;
    const QString page = TrimControls(StripTags(head));
    int code = -1;
    // The comparisons with 128 are needed because isDigit also accepts digits of other scripts.
    // "503 Service Unavailable" gives 503 and thus rcServerError; a page that does not start with
    // three digits keeps -1 and ends as rcFailed.
    if (page.size() >= 3 && page[0].isDigit() && page[1].isDigit() && page[2].isDigit() &&
        page[0].unicode() < 128 && page[1].unicode() < 128 && page[2].unicode() < 128)
        code = page.left(3).toInt();
    if (code == 403 || code == 511)
        return rcNotAuthorized;
    if (code == 404)
        return rcNotFound;
    // Ends at 510 because 511 asks for a sign-in and was handled above.
    if (code >= 500 && code <= 510)
        return rcServerError;
    return rcFailed;
}

// Unpacks a zlib stream into out, all or nothing: on false, out is empty.
bool InflateReply(const QByteArray& packed, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // The cast is for zlib's older interface; inflate only reads its input.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = static_cast<uInt>(packed.size());
    char buffer[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break;
        // A round yields at most one buffer: a stream of 100000 bytes comes as 65536 and then
        // 34464.
        const qsizetype produced = static_cast<qsizetype>(sizeof buffer - z.avail_out);
        // Checked before appending, so out does not grow past maxBytes however strongly the input
        // was packed.
        if (out.size() + produced > maxBytes) {
            status = Z_MEM_ERROR;
            break;
        }
        out.append(buffer, produced);
        // Input used up without the stream's end: the stream is cut.
        if (status == Z_OK && z.avail_in == 0 && produced == 0) {
            status = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&z);
    // Reaching the stream's end is the one success. A cut, damaged or too large stream loses the
    // part already unpacked, so it cannot be parsed as a whole reply.
    if (status != Z_STREAM_END) {
        out.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// THVANRestClient

THVANRestClient::THVANRestClient(const QString& url, bool threadCall)
    : fURL(url), fCloudAuthU(HourvaneCloudProtocol::DefaultAuthUser),
      fCloudAuthP(HourvaneCloudProtocol::DefaultAuthPassword), fThreadCall(threadCall)
{
}

THVANRestClient::THVANRestClient(const QString& url, const QString& email, const QString& hash,
                                 bool threadCall)
    : THVANRestClient(url, threadCall)
{
    fEmail = email;
    fHash = hash;
}

void THVANRestClient::Auth(const QString& authU, const QString& authP)
{
    // The pair is replaced as a whole; if either part is empty, both current values stay.
    if (authU.isEmpty() || authP.isEmpty())
        return;
    fCloudAuthU = authU;
    fCloudAuthP = authP;
}

// Off the main thread the line is queued, and by its delivery the sender may be gone. The pointer
// is therefore good for telling senders apart, not for reading through. Without an application
// object such a line is dropped.
void THVANRestClient::Debug(const void* sender, const QString& msg)
{
    if (MainThread()) {
        Q_EMIT RestDebugLines().Line(sender, msg);
        return;
    }
    // The listeners belong to the main thread; they hear it there, not here.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [sender, msg] { Q_EMIT RestDebugLines().Line(sender, msg); },
            Qt::QueuedConnection);
}

void THVANRestClient::AddCredentials(TJSON& js) const
{
    js.WriteString(QStringLiteral("email"), fEmail);
    js.WriteString(QStringLiteral("hash"), fHash);
    if (!fVersion.isEmpty())
        js.WriteString(QStringLiteral("version"), fVersion);
}

std::unique_ptr<TJSON> THVANRestClient::Call(const QString& method, TJSON* params, bool compression)
{
    // Cleared first, so that a call ending in an exception does not leave the answer of the one
    // before.
    fLastFromTransport = false;
    std::unique_ptr<TJSON> reply = fThreadCall
                                       ? DoCall(method, params, compression)
                                       : RestWaitingCall(*this, method, params, compression);
    fLastFromTransport = IsRestError(reply.get());
    return reply;
}

std::unique_ptr<TJSON> THVANRestClient::DoCall(const QString& method, TJSON* params,
                                               bool compression)
{
    // Stands outside the try blocks, so the exception for a second simultaneous call reaches the
    // caller and does not become rcFailed.
    TRestCallGuard guard;
    const QString url =
        fURL + u'?' + method + (compression ? HourvaneCloudProtocol::CompressedSuffix : QString());
    QByteArray body;
    if (params)
        body = params->ToUtf8(false);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    int32_t result = HourvaneCloudProtocol::rcFailed;
    try {
        // A request with parameters signs in with the service pair and carries the account, if at
        // all, in its body. One without has no body, so e-mail and hash go as the HTTP user and
        // password.
        result = params ? RestHttpRequest(url, fCloudAuthU, fCloudAuthP, &body, reply)
                        : RestHttpRequest(url, fEmail, fHash, nullptr, reply);
    } catch (...) {
        result = HourvaneCloudProtocol::rcFailed;
    }
    // Times the transfer alone, without writing the body or parsing the reply.
    fStatDuration = static_cast<uint32_t>(timer.elapsed());
    if (result < 0)
        return ErrorReply(result);
    const int32_t check = CheckResponse(reply);
    if (check < 0)
        return ErrorReply(check);
    // Counts the bytes as received, before inflating, and has to come before the reply is moved
    // away below.
    fStatBytes = reply.size();
    try {
        QByteArray plain;
        if (compression) {
            if (!InflateReply(reply, RestLimits().MaxInflatedBytes, plain))
                return ErrorReply(HourvaneCloudProtocol::rcFailed);
        } else {
            plain = std::move(reply);
        }
        // Nothing to parse would leave a null reply, which the integer requests read as 0:
        // success.
        if (plain.isEmpty() || plain == "\xEF\xBB\xBF")
            return ErrorReply(HourvaneCloudProtocol::rcFailed);
        auto js = TJSON::Create();
        js->LoadFromUtf8(plain);
        return js;
    } catch (...) {
        return ErrorReply(HourvaneCloudProtocol::rcFailed);
    }
}

QString THVANRestClient::Performance() const
{
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double kilobytes = static_cast<double>(fStatBytes) / 1024.0;
    const double seconds = fStatDuration / 1000.0;
    // A transfer under one millisecond is stored as 0; the rate then stays 0 and the bracket is
    // left out, which avoids a division by zero.
    const double rate = fStatDuration != 0 ? kilobytes / seconds : 0.0;
    QString head = locale.toString(kilobytes, 'f', 2) + QStringLiteral(" kb in ") +
                   locale.toString(seconds, 'f', 2) + QStringLiteral(" sec");
    if (rate > 0)
        return head + QStringLiteral(" (") + locale.toString(rate, 'f', 2) +
               QStringLiteral(" kb/s)");
    return head;
}
