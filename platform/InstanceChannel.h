#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running instance per user. The running instance holds a lock file and listens on a local
// socket beside it; a later start finds the lock held and hands its text over the socket. A lock
// or socket left behind by a crashed instance is taken over, since the lock file names a process
// that no longer exists.
class TInstanceChannel : public QObject
{
    Q_OBJECT

public:
    enum TInstanceClaim
    {
        icClaimed,
        icHandedOver,
        // Another process holds the lock but took no text within the wait: it may hang or be
        // busy. Starting anyway would make two instances on one data file.
        icUnanswered,
        icFailed
    };

    // Longest text a later start hands over; a longer one only wakes the running instance.
    static constexpr qint64 MaxTextBytes = 16 * 1024 * 1024;

    // folder: a folder private to the user, created when missing; the lock is "<name>.lock" and
    // the socket "<name>" in it.
    TInstanceChannel(const QString& folder, const QString& name, QObject* parent = nullptr);
    ~TInstanceChannel() override;

    // Becomes the running instance (icClaimed, and listens from then on), or hands text to the
    // running one (icHandedOver). icUnanswered when a live holder of the lock did not take the
    // text within waitMs milliseconds; icFailed when the folder or lock cannot be used at all.
    TInstanceClaim ClaimOrHandOver(const QString& text, int waitMs = 5000);
    bool Claimed() const { return fServer != nullptr; }
    QString SocketPath() const { return fSocketPath; }

    // Called on the claiming thread, once per text handed over by a later start.
    std::function<void(const QString& text)> OnMessage;

private:
    bool Listen();
    enum THandOver
    {
        hoAcknowledged,
        hoUnacknowledged,
        hoFailed
    };
    THandOver HandOver(QLocalSocket& socket, const QString& text, int waitMs);
    void AcceptConnections();

    QString fFolder;
    QString fSocketPath;
    std::unique_ptr<QLockFile> fLock;
    QLocalServer* fServer = nullptr;
};
