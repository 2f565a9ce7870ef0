/*
 * Runs a small HTTP or HTTPS server on the loopback address, makes test certificates for it and
 * packs bytes into zlib streams. A constructor opens the listening socket and starts one thread,
 * which accepts a client, reads its request, picks an answer and writes it before it takes the
 * next client. Test code and that thread share the answers, the counts, the last requests and the
 * handler, all under one mutex. The destructor raises a stop flag that the thread's waits check,
 * and joins the thread before it releases what the thread uses.
 */
#include "LocalHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// The text is for readers only. A code outside the list still gets a valid status line, so 503
// goes out as "503 Status".
const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// One accepted connection, plain or through TLS.
class TConnection
{
public:
    // A null context leaves fSsl null, which is how Read and Write know to use the bare socket.
    // With a context the whole handshake happens here, on the server's thread, so a silent client
    // holds it until the socket timeout set in Run.
    TConnection(int socket, SSL_CTX* context) : fSocket(socket)
    {
        if (!context)
            return;
        fSsl = SSL_new(context);
        if (fSsl && SSL_set_fd(fSsl, socket) == 1 && SSL_accept(fSsl) == 1)
            return;
        fFailed = true;
    }
    ~TConnection()
    {
        if (fSsl) {
            // SSL_shutdown may not be called after a failed handshake. SSL_set_fd does not hand
            // over the descriptor, so SSL_free leaves it open and it is closed separately.
            if (!fFailed)
                SSL_shutdown(fSsl);
            SSL_free(fSsl);
        }
        ::close(fSocket);
    }
    bool Failed() const { return fFailed; }

    // Reads up to the end of the request head; what came after it stays in rest.
    QByteArray ReadHead(QByteArray& rest)
    {
        QByteArray head;
        char buffer[4096];
        // The whole head is searched after each read because the blank line may be split between
        // two reads. The limit is checked before a read, so the head can pass 65536 by almost one
        // buffer.
        while (!head.contains("\r\n\r\n") && head.size() < 65536) {
            const int n = Read(buffer, sizeof buffer);
            if (n <= 0)
                return {};
            head.append(buffer, n);
        }
        // This is negative only when the size limit ended the loop.
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return {};
        // One read can bring the start of the body along with the head. Those bytes are gone from
        // the socket, so ReadBody has to start from them or it would wait for data that never
        // comes.
        rest = head.mid(end + 4);
        head.truncate(end + 4);
        return head;
    }

    // Reads until body holds length bytes; false when the client stops sending.
    bool ReadBody(QByteArray& body, qsizetype length)
    {
        char buffer[65536];
        // With a length of 10 and 4 bytes left over from the head, the first read asks for at most
        // 6, so nothing beyond the body is taken from the connection.
        while (body.size() < length) {
            const int n = Read(
                buffer, static_cast<int>(std::min<qsizetype>(sizeof buffer, length - body.size())));
            if (n <= 0)
                return false;
            body.append(buffer, n);
        }
        return true;
    }

    // Sends all the bytes or returns false. A send may take only a part, so the loop goes on from
    // where the last one stopped. MSG_NOSIGNAL covers the plain socket only; SSL_write has no such
    // flag and relies on Start ignoring SIGPIPE.
    bool Write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const int chunk = static_cast<int>(bytes.size() - done);
            const int n = fSsl ? SSL_write(fSsl, bytes.constData() + done, chunk)
                               : static_cast<int>(::send(fSocket, bytes.constData() + done,
                                                         static_cast<size_t>(chunk), MSG_NOSIGNAL));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    // A result of zero or less means a closed connection, a timeout or an error; the callers treat
    // them alike.
    int Read(char* buffer, int size)
    {
        return fSsl ? SSL_read(fSsl, buffer, size)
                    : static_cast<int>(::recv(fSocket, buffer, static_cast<size_t>(size), 0));
    }

    // Owned: the destructor closes it, whichever way the connection ends.
    int fSocket;
    SSL* fSsl = nullptr;
    bool fFailed = false;
};

// Runs in the folder, so the arguments can use bare file names. The channels are merged because
// openssl reports its errors on stderr, and that text goes into the error. When the program cannot
// be started at all, the process's own error string gives the reason.
bool RunOpenSsl(const QString& folder, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        error = QStringLiteral("openssl ") + arguments.join(QLatin1Char(' ')) +
                QStringLiteral(": ") + QString::fromLocal8Bit(process.readAll()) +
                process.errorString();
        return false;
    }
    return true;
}

} // namespace

TLocalHttpServer::TLocalHttpServer()
{
    Start();
}

TLocalHttpServer::TLocalHttpServer(const QString& certificateFile, const QString& keyFile, int port)
{
    fContext = SSL_CTX_new(TLS_server_method());
    // Returning early leaves fListen at -1, so IsRunning() is false; the destructor still frees
    // the context.
    if (!fContext ||
        SSL_CTX_use_certificate_chain_file(fContext,
                                           QFile::encodeName(certificateFile).constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(fContext, QFile::encodeName(keyFile).constData(),
                                    SSL_FILETYPE_PEM) != 1) {
        fError = QStringLiteral("cannot load the server certificate");
        return;
    }
    Start(port);
}

TLocalHttpServer::~TLocalHttpServer()
{
    // The order matters: the thread polls fListen and uses fContext, so both may go only after the
    // join. An idle thread notices the flag within about 50 ms, while one inside a read or write
    // first has to finish it or time out.
    fStop = true;
    if (fThread.joinable())
        fThread.join();
    if (fListen >= 0)
        ::close(fListen);
    if (fContext)
        SSL_CTX_free(fContext);
}

void TLocalHttpServer::Start(int port)
{
    // A client that hangs up mid-body must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    // Close-on-exec keeps child processes, such as the openssl runs below, from inheriting the
    // socket and holding the port open.
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With port 0 the system picks a free one, and getsockname below writes it back into the
    // address.
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof address;
    // A port given again right after its last server closed may still hold old connections.
    const int reuse = 1;
    if (s >= 0 && port != 0)
        ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fError = QStringLiteral("cannot listen on 127.0.0.1");
        if (s >= 0)
            ::close(s);
        return;
    }
    // Set only once everything has succeeded, since IsRunning() goes by it, and before the thread
    // starts, since Run reads it without the lock.
    fListen = s;
    fPort = ntohs(address.sin_port);
    fThread = std::thread([this] { Run(); });
}

void TLocalHttpServer::Answer(const std::string& path, const TAnswer& answer)
{
    // May be called while the server runs. A request already being served keeps the copy it took;
    // the next one sees the new answer.
    std::lock_guard lock(fMutex);
    fAnswers[path] = answer;
}

// The path is appended as it is and needs its leading slash. It is filled in last, so that an
// escape in it such as %20 is not taken for a placeholder by a later arg().
QString TLocalHttpServer::Url(const std::string& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(fContext ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(fPort)
        .arg(QString::fromStdString(path));
}

// Requests answered with 404 count too. The key is the whole target, so "/a" and "/a?x=1" are
// counted apart.
int TLocalHttpServer::Requests(const std::string& path) const
{
    std::lock_guard lock(fMutex);
    const auto it = fRequests.find(path);
    return it == fRequests.end() ? 0 : it->second;
}

// Returns a copy, because the server's thread may replace the stored request as soon as the lock
// is released. A path never asked for gives an empty request.
TLocalHttpServer::TRequest TLocalHttpServer::LastRequest(const std::string& path) const
{
    std::lock_guard lock(fMutex);
    const auto it = fLastRequests.find(path);
    return it == fLastRequests.end() ? TRequest() : it->second;
}

void TLocalHttpServer::SetHandler(THandler handler)
{
    std::lock_guard lock(fMutex);
    fHandler = std::move(handler);
}

QByteArray TLocalHttpServer::TRequest::Header(const QByteArray& name) const
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // Only the first colon divides, so "Host: a:80" gives "a:80", and the first line with a
    // matching name wins.
    for (const QByteArray& line : Head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

namespace {

// Returns the decoded "user:password"; the 6 skips the scheme name and its space. Another scheme,
// or no header, gives an empty result.
QByteArray BasicPair(const QByteArray& authorization)
{
    if (!authorization.startsWith("Basic "))
        return {};
    return QByteArray::fromBase64(authorization.mid(6).trimmed());
}

} // namespace

QByteArray TLocalHttpServer::TRequest::BasicUser() const
{
    const QByteArray pair = BasicPair(Header("Authorization"));
    return pair.left(pair.indexOf(':'));
}

QByteArray TLocalHttpServer::TRequest::BasicPassword() const
{
    const QByteArray pair = BasicPair(Header("Authorization"));
    // The first colon ends the user name, so a password may contain colons: "u:a:b" has the
    // password "a:b".
    const qsizetype colon = pair.indexOf(':');
    return colon < 0 ? QByteArray() : pair.mid(colon + 1);
}

void TLocalHttpServer::Run()
{
    while (!fStop) {
        // The timeout makes the loop come back to fStop even when no client connects; a blocking
        // accept would keep the destructor waiting in its join.
        pollfd p{fListen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int s = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0)
            continue;
        // A client that stops reading or writing must not hold the server forever.
        timeval timeout{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        // Serve takes over the socket and closes it. Until it returns, further clients wait in the
        // listen queue.
        Serve(s);
    }
}

void TLocalHttpServer::Serve(int socket)
{
    // Declared first so that each return below closes the socket.
    TConnection connection(socket, fContext);
    if (connection.Failed()) {
        // OpenSSL keeps its error queue per thread, and a leftover entry could make a later
        // connection's call look failed.
        ERR_clear_error();
        return;
    }
    TRequest request;
    request.Head = connection.ReadHead(request.Body);
    const QList<QByteArray> requestLine =
        request.Head.left(request.Head.indexOf("\r\n")).split(' ');
    // A failed ReadHead gives an empty head, which splits into one empty part and ends here,
    // unanswered and uncounted.
    if (requestLine.size() < 2)
        return;
    request.Method = requestLine.at(0);
    request.Target = requestLine.at(1);
    bool lengthOk = false;
    // With a missing or unreadable length, lengthOk stays false and the body is just what arrived
    // together with the head.
    const qsizetype length = request.Header("Content-Length").trimmed().toLongLong(&lengthOk);
    // Checked before reading, so an oversized body is never collected in memory. The client gets
    // no status, only a closed connection.
    if (lengthOk && (length < 0 || length > MaxBody))
        return;
    if (lengthOk && !connection.ReadBody(request.Body, length))
        return;
    const std::string path = request.Target.toStdString();
    TAnswer answer;
    answer.Status = 404;
    answer.Body = "not here";
    THandler handler;
    bool fixed = false;
    {
        // Everything needed is copied under the lock, which is then released. The handler can
        // therefore call Answer or Requests without deadlock, and delays do not block the test.
        // Counting comes before the reply, so a client that has its answer already finds its
        // request counted.
        std::lock_guard lock(fMutex);
        ++fRequests[path];
        fLastRequests[path] = request;
        const auto it = fAnswers.find(path);
        if (it != fAnswers.end()) {
            answer = it->second;
            fixed = true;
        }
        handler = fHandler;
    }
    // A fixed answer wins over the handler; the 404 stays when there is neither.
    if (!fixed && handler)
        answer = handler(request);
    // Sleeps in steps of 10 ms to notice fStop, so the delay is rounded up: 25 takes three steps,
    // at least 30 ms.
    for (int waited = 0; waited < answer.DelayMs && !fStop; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.Status) + ' ' + Reason(answer.Status) +
                     "\r\nConnection: close\r\n";
    if (!answer.Location.isEmpty())
        out += "Location: " + answer.Location + "\r\n";
    // Gives the size of the full body even when SendOnly cuts it. A body of 100 bytes with
    // SendOnly 40 announces 100 and sends 40, which a client sees as a broken transfer.
    if (answer.WithLength)
        out += "Content-Length: " + QByteArray::number(answer.Body.size()) + "\r\n";
    for (const QByteArray& header : answer.Headers)
        out += header + "\r\n";
    out += "\r\n";
    if (!connection.Write(out))
        return;
    const QByteArray body = answer.SendOnly >= 0 ? answer.Body.left(answer.SendOnly) : answer.Body;
    const int pieces = std::max(1, answer.Pieces);
    // Rounded up so that no more than the wanted pieces go out: 10 bytes in 4 pieces go as 3, 3, 3
    // and 1. A short body may need fewer, as 5 bytes in 4 go as 2, 2 and 1. The minimum of 1 keeps
    // the step above zero.
    const qsizetype pieceSize = std::max<qsizetype>(1, (body.size() + pieces - 1) / pieces);
    for (qsizetype at = 0; at < body.size() && !fStop; at += pieceSize) {
        if (!connection.Write(body.mid(at, pieceSize)))
            return;
        // The pause follows the last piece too, so the connection stays open that much longer
        // after the body is complete.
        for (int waited = 0; waited < answer.PauseMs && !fStop; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Each step uses files of the one before: the authorities, the extensions, the server's request,
// then its signing. On a failure Error is set and the paths stay empty.
TTestCertificates TTestCertificates::Make(const QString& folder)
{
    TTestCertificates c;
    // "-nodes" leaves the keys unencrypted, so the server can load its key without a passphrase.
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    for (const QString& name : {QStringLiteral("ca"), QStringLiteral("other-ca")}) {
        if (!RunOpenSsl(folder,
                        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                            QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                        QStringLiteral("-out"), name + QStringLiteral(".pem"),
                                        QStringLiteral("-days"), QStringLiteral("2"),
                                        QStringLiteral("-subj"),
                                        QStringLiteral("/CN=Hourvane test ") + name,
                                        QStringLiteral("-addext"),
                                        QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                        QStringLiteral("-addext"),
                                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                        c.Error))
            return c;
    }
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                         "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n") < 0) {
        c.Error = QStringLiteral("cannot write server.ext");
        return c;
    }
    // Closing flushes the text to disk before openssl reads it.
    extensions.close();
    // The second command reads the server.csr that the first one writes, and the short-circuit
    // skips it when the first fails.
    if (!RunOpenSsl(folder,
                    QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ecKey +
                        QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                    QStringLiteral("-out"), QStringLiteral("server.csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                    c.Error) ||
        !RunOpenSsl(folder,
                    {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                     QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                     QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                     QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext"),
                     QStringLiteral("-out"), QStringLiteral("server.pem")},
                    c.Error))
        return c;
    c.CAFile = folder + QStringLiteral("/ca.pem");
    c.OtherCAFile = folder + QStringLiteral("/other-ca.pem");
    c.ServerCertificate = folder + QStringLiteral("/server.pem");
    c.ServerKey = folder + QStringLiteral("/server.key");
    return c;
}

QByteArray DeflateReply(const QByteArray& bytes)
{
    // Goes in as the room available, the worst case for this input, and comes back from compress2
    // as the bytes really used; the resize below cuts the rest.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.constData()),
                  static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return {};
    out.resize(static_cast<qsizetype>(size));
    return out;
}
