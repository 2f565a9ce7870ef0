#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Runs the event loop of the test until the condition holds or a generous limit has passed.
template <class F> bool ProcessEventsUntil(F condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

QByteArray Framed(quint32 length, const QByteArray& bytes)
{
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(length, message.data());
    return message + bytes;
}

} // namespace

TEST(InstanceChannel, ClaimsOverAStaleSocketAndReceivesWhatALaterStartHandsOver)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // What a crashed instance leaves where the socket goes.
    {
        QFile stale(folder.filePath(QStringLiteral("inst")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    TInstanceChannel running(folder.path(), QStringLiteral("inst"));
    QStringList received;
    running.OnMessage = [&](const QString& text) { received << text; };
    ASSERT_EQ(running.ClaimOrHandOver(QStringLiteral("ignored")), TInstanceChannel::icClaimed);
    EXPECT_TRUE(running.Claimed());

    // In the same thread nobody sends the acknowledgement, so to the later start the running
    // instance does not answer (as a hung one would not); the text is delivered all the same
    // once the running instance reads it. The acknowledged road runs between processes.
    TInstanceChannel later(folder.path(), QStringLiteral("inst"));
    const QString text = QStringLiteral("--open \u00e4\u00f6\u00fc \u20ac");
    EXPECT_EQ(later.ClaimOrHandOver(text, 300), TInstanceChannel::icUnanswered);
    EXPECT_FALSE(later.Claimed());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{text});
}

TEST(InstanceChannel, DropsAnOversizedTextAndStillServesTheNextStart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TInstanceChannel running(folder.path(), QStringLiteral("inst"));
    QStringList received;
    running.OnMessage = [&](const QString& text) { received << text; };
    ASSERT_EQ(running.ClaimOrHandOver(QString()), TInstanceChannel::icClaimed);

    QLocalSocket hostile;
    hostile.connectToServer(running.SocketPath());
    ASSERT_TRUE(hostile.waitForConnected(5000));
    hostile.write(Framed(0xFFFFFFF0u, "abc"));
    hostile.flush();
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return hostile.state() == QLocalSocket::UnconnectedState; }));

    QLocalSocket split;
    split.connectToServer(running.SocketPath());
    ASSERT_TRUE(split.waitForConnected(5000));
    const QByteArray message = Framed(5, "hello");
    split.write(message.left(3)); // the length itself arrives in pieces
    split.flush();
    QCoreApplication::processEvents();
    split.write(message.mid(3));
    split.flush();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("hello")});
}

TEST(InstanceChannel, AHolderThatDoesNotAnswerIsToldApartFromAFailure)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // A live process (this one) holds the lock but never listens, as a hung instance would.
    QLockFile held(folder.filePath(QStringLiteral("inst.lock")));
    ASSERT_TRUE(held.tryLock(0));
    TInstanceChannel channel(folder.path(), QStringLiteral("inst"));
    EXPECT_EQ(channel.ClaimOrHandOver(QStringLiteral("x"), 300), TInstanceChannel::icUnanswered);
    EXPECT_FALSE(channel.Claimed());
    held.unlock();
    EXPECT_EQ(channel.ClaimOrHandOver(QStringLiteral("x"), 300), TInstanceChannel::icClaimed);
}

TEST(InstanceChannel, FailsWhenTheFolderCannotBeMade)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("plain"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TInstanceChannel channel(file + QStringLiteral("/below"), QStringLiteral("inst"));
    EXPECT_EQ(channel.ClaimOrHandOver(QString(), 300), TInstanceChannel::icFailed);
    EXPECT_FALSE(channel.Claimed());
}
