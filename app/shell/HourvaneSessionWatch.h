#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

class QSessionManager;
class QSocketNotifier;

// Every way the system tells the program to end or to pause, turned into three calls on the
// main thread: the desktop session's save request, logind's shutdown and sleep announcements
// (held back by delay inhibitors until the program has saved) and the termination signals.
// A source that is not there (no session manager, no system bus, no logind) fails nothing.
class THourvaneSessionWatch : public QObject
{
    Q_OBJECT

public:
    // logind: the bus logind is reached on (the system bus; a test passes a private one).
    explicit THourvaneSessionWatch(const QDBusConnection& logind, QObject* parent = nullptr);
    explicit THourvaneSessionWatch(QObject* parent = nullptr);
    ~THourvaneSessionWatch() override;
    THourvaneSessionWatch(const THourvaneSessionWatch&) = delete;
    THourvaneSessionWatch& operator=(const THourvaneSessionWatch&) = delete;

    // Whether logind answered and holds our delay inhibitors now (sleep, shutdown).
    bool HoldsSleepInhibitor() const { return fSleepLock.isValid(); }
    bool HoldsShutdownInhibitor() const { return fShutdownLock.isValid(); }
    bool LogindConnected() const { return fLogindConnected; }

    // The termination signals (SIGTERM, SIGINT, SIGHUP) go through a pipe to the event loop of
    // the one watch that installed them; the first call per process wins.
    bool InstallSignalHandlers();

Q_SIGNALS:
    // The program is to end: save and quit. Source names the sender for the record
    // ("session", "shutdown", "SIGTERM", ...). A request that comes while nothing listens yet
    // (the window is still being made) is delivered, once, when the first receiver connects.
    void TerminateRequested(const QString& source);
    // The machine is about to sleep / has woken up.
    void SleepStarting();
    void WokeUp();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private Q_SLOTS:
    void PrepareForShutdown(bool starting);
    void PrepareForSleep(bool starting);

private:
    void CommitDataRequest(QSessionManager& manager);
    void ConnectLogind();
    // Asks logind for a delay lock, without waiting: the answer lands in Lock when it comes.
    void TakeInhibitor(const QString& what, QDBusUnixFileDescriptor& lock);
    void SignalArrived();
    void RequestTerminate(const QString& source);

    QDBusConnection fLogind;
    bool fLogindConnected = false;
    QDBusUnixFileDescriptor fSleepLock;
    QDBusUnixFileDescriptor fShutdownLock;
    QSocketNotifier* fSignalNotifier = nullptr;
    // A terminate request nobody heard yet; null when there is none.
    QString fPendingTerminate;
};
