#include "platform/InstanceChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {

// A connection that has not delivered its text by then is dropped, so that a stuck peer cannot
// hold buffers for the rest of the run.
constexpr int ConnectionLifetimeMs = 10000;
constexpr char AckByte = 'A';

} // namespace

TInstanceChannel::TInstanceChannel(const QString& folder, const QString& name, QObject* parent)
    : QObject(parent), fFolder(folder), fSocketPath(QDir(folder).filePath(name)),
      fLock(std::make_unique<QLockFile>(fSocketPath + QStringLiteral(".lock")))
{
    // The running instance lives as long as the user's session; only a dead process makes the
    // lock stale, never its age.
    fLock->setStaleLockTime(0);
}

TInstanceChannel::~TInstanceChannel()
{
    if (fServer)
        fServer->close(); // removes the socket file before the lock is released
}

TInstanceChannel::TInstanceClaim TInstanceChannel::ClaimOrHandOver(const QString& text, int waitMs)
{
    if (fServer)
        return icClaimed;
    if (!QDir().mkpath(fFolder))
        return icFailed;
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // tryLock removes a lock whose process has died and takes it.
        if (fLock->tryLock(0))
            return Listen() ? icClaimed : icFailed;
        if (fLock->error() != QLockFile::LockFailedError)
            return icFailed;
        // The holder may be between taking the lock and listening, or ending: try again until the
        // deadline, taking the lock ourselves when it goes away.
        QLocalSocket socket;
        socket.connectToServer(fSocketPath);
        if (socket.waitForConnected(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0)))) {
            switch (HandOver(socket, text,
                             static_cast<int>(qMax<qint64>(deadline.remainingTime(), 0)))) {
            case hoAcknowledged:
                return icHandedOver;
            case hoUnacknowledged:
                // The text sits in the socket of a process that does not read it: sending it
                // again would only queue a copy.
                return icUnanswered;
            case hoFailed:
                break;
            }
        }
        if (deadline.hasExpired())
            return icUnanswered;
        QThread::msleep(50);
    }
}

bool TInstanceChannel::Listen()
{
    // A socket file left by a crashed instance would make listen() fail.
    QLocalServer::removeServer(fSocketPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(fSocketPath)) {
        delete server;
        fLock->unlock();
        return false;
    }
    fServer = server;
    connect(fServer, &QLocalServer::newConnection, this, &TInstanceChannel::AcceptConnections);
    return true;
}

TInstanceChannel::THandOver TInstanceChannel::HandOver(QLocalSocket& socket, const QString& text,
                                                       int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > MaxTextBytes)
        bytes.clear();
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(bytes.size()), message.data());
    message += bytes;
    if (socket.write(message) != message.size())
        return hoFailed;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(
                static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1))))
            return hoFailed;
    }
    // Written is not answered: the socket takes the bytes even from a process that hangs. Only
    // the acknowledgement says the running instance took the text in.
    const bool acknowledged =
        socket.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1))) &&
        socket.read(1) == QByteArray(1, AckByte);
    socket.disconnectFromServer();
    return acknowledged ? hoAcknowledged : hoUnacknowledged;
}

void TInstanceChannel::AcceptConnections()
{
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto done = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(ConnectionLifetimeMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, done] {
            if (*done) {
                socket->readAll();
                return;
            }
            buffer->append(socket->readAll());
            if (buffer->size() < 4)
                return;
            const quint32 length = qFromBigEndian<quint32>(buffer->constData());
            if (length > MaxTextBytes) {
                *done = true;
                socket->abort();
                socket->deleteLater();
                return;
            }
            if (buffer->size() < 4 + static_cast<qint64>(length))
                return;
            *done = true;
            const QString text = QString::fromUtf8(buffer->constData() + 4, length);
            buffer->clear();
            socket->write(&AckByte, 1);
            socket->flush();
            if (OnMessage)
                OnMessage(text);
        });
    }
}
