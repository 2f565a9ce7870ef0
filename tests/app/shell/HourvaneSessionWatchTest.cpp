// The system's end and sleep announcements against a logind stand-in on a private bus of a
// real dbus-daemon, and the termination signals.

#include "app/shell/HourvaneSessionWatch.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// A private session bus for one test.
class TPrivateBus
{
public:
    TPrivateBus()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        fDaemon.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (!fDaemon.waitForStarted(5000))
            return;
        QElapsedTimer timer;
        timer.start();
        while (!fDaemon.canReadLine() && timer.elapsed() < 5000)
            fDaemon.waitForReadyRead(100);
        fAddress = QString::fromUtf8(fDaemon.readLine()).trimmed();
    }
    ~TPrivateBus()
    {
        fDaemon.kill();
        fDaemon.waitForFinished(3000);
    }
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    QString Address() const { return fAddress; }
    QDBusConnection Connect(const QString& name) const
    {
        return QDBusConnection::connectToBus(fAddress, name);
    }

private:
    QProcess fDaemon;
    QString fAddress;
};

// What the program relies on of logind: Inhibit hands out a file descriptor that holds the
// delay until it is closed, and the two announcements.
class TFakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    struct TLock
    {
        QString What;
        QString Mode;
        int ReadEnd;
    };
    ~TFakeLogind() override
    {
        for (const TLock& lock : Locks)
            ::close(lock.ReadEnd);
    }

    // Whether the holder of lock i has let go of it.
    bool Released(size_t i) const
    {
        char byte = 0;
        return ::read(Locks[i].ReadEnd, &byte, 1) == 0;
    }

    std::vector<TLock> Locks;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode)
    {
        Q_UNUSED(who);
        Q_UNUSED(why);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return {};
        Locks.push_back({what, mode, ends[0]});
        QDBusUnixFileDescriptor handed(ends[1]);
        ::close(ends[1]);
        return handed;
    }
};

class SessionWatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (Bus.Address().isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        Fake = std::make_unique<TFakeLogind>();
        LogindSide = std::make_unique<QDBusConnection>(Bus.Connect("hv-logind"));
        ASSERT_TRUE(LogindSide->isConnected());
        ASSERT_TRUE(LogindSide->registerObject("/org/freedesktop/login1", Fake.get(),
                                               QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(LogindSide->registerService("org.freedesktop.login1"));
    }
    void TearDown() override
    {
        if (LogindSide) {
            LogindSide->unregisterService("org.freedesktop.login1");
            LogindSide->unregisterObject("/org/freedesktop/login1");
        }
        QDBusConnection::disconnectFromBus("hv-logind");
        QDBusConnection::disconnectFromBus("hv-watch");
    }
    void Announce(const char* name, bool starting)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/login1", "org.freedesktop.login1.Manager", QString::fromLatin1(name));
        signal << starting;
        ASSERT_TRUE(LogindSide->send(signal));
    }

    TPrivateBus Bus;
    std::unique_ptr<TFakeLogind> Fake;
    std::unique_ptr<QDBusConnection> LogindSide;
};

TEST_F(SessionWatch, SleepAndShutdownAreHeldBackUntilTheProgramIsReady)
{
    THourvaneSessionWatch watch(Bus.Connect("hv-watch"));
    QStringList events;
    QObject::connect(&watch, &THourvaneSessionWatch::SleepStarting, [&] { events << "sleep"; });
    QObject::connect(&watch, &THourvaneSessionWatch::WokeUp, [&] { events << "wake"; });
    QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested,
                     [&](const QString& source) { events << source; });
    EXPECT_TRUE(watch.LogindConnected());
    // The locks are asked for without waiting: the start goes on meanwhile.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return watch.HoldsSleepInhibitor() && watch.HoldsShutdownInhibitor(); }, 5000));
    ASSERT_EQ(Fake->Locks.size(), 2u);
    EXPECT_EQ(Fake->Locks[0].What, "sleep");
    EXPECT_EQ(Fake->Locks[1].What, "shutdown");
    for (const auto& lock : Fake->Locks)
        EXPECT_EQ(lock.Mode, "delay");
    EXPECT_TRUE(watch.HoldsSleepInhibitor());
    EXPECT_FALSE(Fake->Released(0));

    // Going to sleep: the timer stops, then the delay ends.
    Announce("PrepareForSleep", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, 5000));
    EXPECT_EQ(events, QStringList{"sleep"});
    EXPECT_TRUE(Fake->Released(0));
    EXPECT_FALSE(watch.HoldsSleepInhibitor());

    // Back: the model wakes, and the next sleep is held back again.
    Announce("PrepareForSleep", false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return events.size() == 2 && watch.HoldsSleepInhibitor(); }, 5000));
    EXPECT_EQ(events.last(), "wake");
    ASSERT_EQ(Fake->Locks.size(), 3u);
    EXPECT_EQ(Fake->Locks[2].What, "sleep");
    EXPECT_TRUE(watch.HoldsSleepInhibitor());

    // Shutting down: save and end, then let the shutdown go on.
    Announce("PrepareForShutdown", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 3; }, 5000));
    EXPECT_EQ(events.last(), "shutdown");
    EXPECT_TRUE(Fake->Released(1));
    EXPECT_FALSE(watch.HoldsShutdownInhibitor());
}

TEST_F(SessionWatch, WithoutLogindNothingFails)
{
    LogindSide->unregisterService("org.freedesktop.login1");
    THourvaneSessionWatch watch(Bus.Connect("hv-watch"));
    // The bus answers at once that nobody has the name.
    QCoreApplication::processEvents();
    QTest::qWait(300);
    EXPECT_FALSE(watch.HoldsSleepInhibitor());
    EXPECT_FALSE(watch.HoldsShutdownInhibitor());
    THourvaneSessionWatch noBus(QDBusConnection::connectToBus(QString(), "hv-none"));
    EXPECT_FALSE(noBus.LogindConnected());
}

TEST(SessionWatchSignals, TerminationSignalsArriveOnTheEventLoop)
{
    THourvaneSessionWatch watch(QDBusConnection::connectToBus(QString(), "hv-none"));
    ASSERT_TRUE(watch.InstallSignalHandlers());
    // A second watch does not take the signals over.
    THourvaneSessionWatch other(QDBusConnection::connectToBus(QString(), "hv-none"));
    EXPECT_FALSE(other.InstallSignalHandlers());
    QStringList sources;
    // A signal before anyone listens is kept, once, for the first receiver.
    std::raise(SIGTERM);
    QTest::qWait(100);
    QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested,
                     [&](const QString& source) { sources << source; });
    EXPECT_TRUE(sources.isEmpty()) << "delivered after the connect returns";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sources.isEmpty(); }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(sources, QStringList{"SIGTERM"});
    sources.clear();
    const std::pair<int, const char*> cases[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& [signalNumber, name] : cases) {
        std::raise(signalNumber);
        // The handler only writes to the pipe: the request comes through the event loop.
        EXPECT_TRUE(sources.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sources.isEmpty(); }, 5000));
        EXPECT_EQ(sources, QStringList{QString::fromLatin1(name)});
        sources.clear();
    }
}

} // namespace

#include "HourvaneSessionWatchTest.moc"
