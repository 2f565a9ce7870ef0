/*
 * Turns the session's save request, logind's shutdown and sleep announcements and the termination
 * signals into Qt signals of one object. Construction hooks up the session and logind; the
 * termination signals wait for a separate InstallSignalHandlers call. Requests to end pass through
 * RequestTerminate, which emits at once or keeps the first request until connectNotify sees a
 * receiver. Sleep and waking are emitted directly and are not kept. The signal pipe is
 * process-wide, so one watch at a time owns it.
 */
#include "app/shell/HourvaneSessionWatch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The pipe a signal handler writes the signal number into; the event loop reads it.
int gSignalPipe[2] = {-1, -1};
THourvaneSessionWatch* gSignalOwner = nullptr;

// Runs at any point of the interrupted code, so it touches nothing of Qt and leaves the work to
// SignalArrived on the event loop.
extern "C" void TerminationSignal(int signalNumber)
{
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    // Nothing else is safe in a handler; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

QString SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}

} // namespace

THourvaneSessionWatch::THourvaneSessionWatch(QObject* parent)
    : THourvaneSessionWatch(QDBusConnection::systemBus(), parent)
{
}

THourvaneSessionWatch::THourvaneSessionWatch(const QDBusConnection& logind, QObject* parent)
    : QObject(parent), fLogind(logind)
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                &THourvaneSessionWatch::CommitDataRequest, Qt::DirectConnection);
        // The manager's own copy of the program is not restarted by the session: the program
        // starts from the desktop's autostart like any other.
        connect(app, &QGuiApplication::saveStateRequest, this, [](QSessionManager& manager) {
            manager.setRestartHint(QSessionManager::RestartNever);
        });
    }
    ConnectLogind();
}

THourvaneSessionWatch::~THourvaneSessionWatch()
{
    // The handlers go first: a signal after the close would write to a descriptor that is closed
    // or already belongs to something else. The notifier goes before the descriptor it watches.
    if (gSignalOwner == this) {
        for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
        gSignalOwner = nullptr;
        delete fSignalNotifier;
        ::close(gSignalPipe[0]);
        ::close(gSignalPipe[1]);
        gSignalPipe[0] = gSignalPipe[1] = -1;
    }
}

void THourvaneSessionWatch::CommitDataRequest(QSessionManager& manager)
{
    // The data is saved at once and the program ends; the session is never held up or
    // cancelled, so there is no question to ask.
    Q_UNUSED(manager);
    RequestTerminate(QStringLiteral("session"));
}

void THourvaneSessionWatch::ConnectLogind()
{
    if (!fLogind.isConnected())
        return;
    const bool shutdown =
        fLogind.connect(LogindService, LogindPath, LogindManager,
                        QStringLiteral("PrepareForShutdown"), this, SLOT(PrepareForShutdown(bool)));
    const bool sleep =
        fLogind.connect(LogindService, LogindPath, LogindManager, QStringLiteral("PrepareForSleep"),
                        this, SLOT(PrepareForSleep(bool)));
    fLogindConnected = shutdown && sleep;
    TakeInhibitor(QStringLiteral("sleep"), fSleepLock);
    TakeInhibitor(QStringLiteral("shutdown"), fShutdownLock);
}

// The lock holds for as long as the descriptor logind returns stays open. The reply is stored
// through the reference after this call has returned, so lock must be a member of this object.
void THourvaneSessionWatch::TakeInhibitor(const QString& what, QDBusUnixFileDescriptor& lock)
{
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager,
                                                       QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Hourvane")
         << QStringLiteral("Stopping the running timer and saving the data file")
         << QStringLiteral("delay");
    // Not waited for: a slow or absent logind must not hold up the start.
    auto* pending = new QDBusPendingCallWatcher(fLogind.asyncCall(call, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [&lock](QDBusPendingCallWatcher* watcher) {
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
                if (reply.isValid())
                    lock = reply.value();
                // The watcher's reply shares the descriptor, so a watcher left alive would keep
                // the lock held after the member lets go.
                watcher->deleteLater();
            });
}

void THourvaneSessionWatch::PrepareForShutdown(bool starting)
{
    if (!starting) {
        // A shutdown that was called off: hold it back again next time.
        if (!fShutdownLock.isValid())
            TakeInhibitor(QStringLiteral("shutdown"), fShutdownLock);
        return;
    }
    RequestTerminate(QStringLiteral("shutdown"));
    // Dropped after the request, so a directly connected receiver has returned before logind may
    // go on.
    fShutdownLock = QDBusUnixFileDescriptor();
}

void THourvaneSessionWatch::PrepareForSleep(bool starting)
{
    if (starting) {
        // Emitted with the lock still held, so directly connected receivers run before it is let
        // go.
        Q_EMIT SleepStarting();
        // Letting go is what lets the machine sleep.
        fSleepLock = QDBusUnixFileDescriptor();
    } else {
        // The old lock was given up for the sleep, so a new one is asked for; WokeUp does not wait
        // for the answer.
        TakeInhibitor(QStringLiteral("sleep"), fSleepLock);
        Q_EMIT WokeUp();
    }
}

bool THourvaneSessionWatch::InstallSignalHandlers()
{
    if (gSignalOwner)
        return gSignalOwner == this;
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the read loop in
    // SignalArrived ends when the pipe is empty.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    gSignalOwner = this;
    fSignalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(fSignalNotifier, &QSocketNotifier::activated, this,
            &THourvaneSessionWatch::SignalArrived);
    struct sigaction action = {};
    action.sa_handler = TerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Set last, because a signal may come as soon as its handler is in place, and the pipe must be
    // there by then.
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
    return true;
}

void THourvaneSessionWatch::SignalArrived()
{
    unsigned char byte = 0;
    int last = 0;
    // Signals that piled up become one request under the last name: bytes 2 and 15 give SIGTERM.
    // Zero means nothing was read.
    while (::read(gSignalPipe[0], &byte, 1) == 1)
        last = byte;
    if (last != 0)
        RequestTerminate(SignalName(last));
}

void THourvaneSessionWatch::RequestTerminate(const QString& source)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&THourvaneSessionWatch::TerminateRequested))) {
        Q_EMIT TerminateRequested(source);
        return;
    }
    // The first source stays: "session" followed by "SIGTERM" is delivered as "session".
    if (fPendingTerminate.isNull())
        fPendingTerminate = source;
}

void THourvaneSessionWatch::connectNotify(const QMetaMethod& signal)
{
    QObject::connectNotify(signal);
    if (signal != QMetaMethod::fromSignal(&THourvaneSessionWatch::TerminateRequested) ||
        fPendingTerminate.isNull())
        return;
    // After the connect returns, so the receiver is wholly in place.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the request goes on: when two receivers have each queued this call,
            // the second finds null and does nothing. If the receiver has gone by now,
            // RequestTerminate stores the source again.
            const QString source = fPendingTerminate;
            fPendingTerminate = QString();
            if (!source.isNull())
                RequestTerminate(source);
        },
        Qt::QueuedConnection);
}
