#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

// A small HTTP or HTTPS server on 127.0.0.1 and an ephemeral port, serving fixed answers from
// a thread of the test, one connection at a time, each closed after its answer.
class TLocalHttpServer
{
public:
    struct TAnswer
    {
        int Status = 200;
        QByteArray Body;
        // Without it the body ends when the connection closes.
        bool WithLength = true;
        QByteArray Location;
        // The body goes out in this many pieces, with a pause after each.
        int Pieces = 1;
        int PauseMs = 0;
        // Closes the connection after this many bytes of the body (-1: the whole body).
        qsizetype SendOnly = -1;
        // Further header lines, each without its line end.
        QList<QByteArray> Headers;
        // Waits this long before answering at all.
        int DelayMs = 0;

        static TAnswer Ok(const QByteArray& body)
        {
            TAnswer a;
            a.Body = body;
            return a;
        }
        static TAnswer Redirect(const QByteArray& location)
        {
            TAnswer a;
            a.Status = 302;
            a.Location = location;
            return a;
        }
        TAnswer Unsized() const
        {
            TAnswer a = *this;
            a.WithLength = false;
            return a;
        }
        TAnswer CutAfter(qsizetype bytes) const
        {
            TAnswer a = *this;
            a.SendOnly = bytes;
            return a;
        }
        TAnswer Slowly(int pieces, int pauseMs) const
        {
            TAnswer a = *this;
            a.Pieces = pieces;
            a.PauseMs = pauseMs;
            return a;
        }
    };

    // What a client sent: the request line's parts, the head's header lines and the body
    // (read by its Content-Length).
    struct TRequest
    {
        QByteArray Method;
        QByteArray Target;
        QByteArray Head;
        QByteArray Body;

        // The value of a header line (name compared ignoring case); empty when absent.
        QByteArray Header(const QByteArray& name) const;
        // The user of a basic Authorization header and its password.
        QByteArray BasicUser() const;
        QByteArray BasicPassword() const;
    };
    // Answers every request that has no fixed answer; runs on the server's thread.
    using THandler = std::function<TAnswer(const TRequest&)>;

    // Plain HTTP.
    TLocalHttpServer();
    // HTTPS with a PEM certificate (chain) and key; on Port when given (a service that comes
    // back where it was), else on a free one.
    TLocalHttpServer(const QString& certificateFile, const QString& keyFile, int port = 0);
    ~TLocalHttpServer();
    TLocalHttpServer(const TLocalHttpServer&) = delete;
    TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

    // False when the server could not start (the reason in Error()).
    bool IsRunning() const { return fListen >= 0; }
    const QString& Error() const { return fError; }

    // Paths without an answer get 404.
    void Answer(const std::string& path, const TAnswer& answer);
    QString Url(const std::string& path) const;
    // How many requests asked for the path.
    int Requests(const std::string& path) const;
    // The last request for the path (the whole target, query included).
    TRequest LastRequest(const std::string& path) const;
    void SetHandler(THandler handler);
    int Port() const { return fPort; }
    // Larger request bodies are refused.
    static constexpr qsizetype MaxBody = 80LL * 1024 * 1024;

private:
    void Start(int port = 0);
    void Run();
    void Serve(int socket);

    SSL_CTX* fContext = nullptr;
    int fListen = -1;
    int fPort = 0;
    QString fError;
    std::atomic<bool> fStop{false};
    mutable std::mutex fMutex;
    std::map<std::string, TAnswer> fAnswers;
    std::map<std::string, int> fRequests;
    std::map<std::string, TRequest> fLastRequests;
    THandler fHandler;
    std::thread fThread;
};

// A certificate authority and a server certificate for 127.0.0.1 made with the openssl command
// line, and a second authority that signed nothing.
struct TTestCertificates
{
    QString CAFile;
    QString OtherCAFile;
    QString ServerCertificate;
    QString ServerKey;
    // Empty on success, else what went wrong.
    QString Error;

    static TTestCertificates Make(const QString& folder);
};

// The zlib stream of bytes, as a server sends a compressed reply; empty when zlib fails.
QByteArray DeflateReply(const QByteArray& bytes);
