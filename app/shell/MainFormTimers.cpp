/*
 * Runs the window's periodic and delayed work through nine timers and the callbacks given at
 * construction. Start arms the start-up timer, whose one tick sets the refresher going, and
 * requests arm the deferred work. A repeated refresh request pushes the work back, while a
 * repeated save request leaves the first deadline standing. Stop sets a flag that is not cleared
 * again, after which Start and the requests do nothing.
 */
#include "app/shell/MainFormTimers.h"

#include <QTimer>
#include <QVariant>
#include <QWidget>

TMainFormTimers::TMainFormTimers(QWidget& window, TMainFormTimerWork work)
    : QObject(&window), fWindow(window), fWork(std::move(work))
{
    tmStartup = Make("tmStartup", 100);
    tmRefresher = Make("tmRefresher", 30000);
    tmCloud = Make("tmCloud", 10000);
    Timer1 = Make("Timer1", 60000);
    tmCheckCloudMessages = Make("tmCheckCloudMessages", 150);
    tmUpdateGUI = Make("tmUpdateGUI", 250);
    tmUpdateTable = Make("tmUpdateTable", 250);
    tmUpdateProjects = Make("tmUpdateProjects", 250);
    tmActivitySave = Make("tmActivitySave", ActivitySaveDelayMs);
    tmActivitySave->setSingleShot(true);
    // A coarse timer may fire up to 5 % late: the delay is a promise.
    tmActivitySave->setTimerType(Qt::PreciseTimer);

    connect(tmStartup, &QTimer::timeout, this, [this] {
        // This timer repeats, so it stops before the work: were StartUp to run an event loop of
        // its own, another tick could start it twice.
        tmStartup->stop();
        tmRefresher->start();
        if (fWork.StartUp)
            fWork.StartUp();
    });
    connect(tmRefresher, &QTimer::timeout, this, [this] {
        if (fWork.Refresh)
            fWork.Refresh();
    });
    for (QTimer* timer : {tmCloud, Timer1, tmCheckCloudMessages})
        connect(timer, &QTimer::timeout, this, [this, timer] {
            const std::function<void()>& tick =
                timer == tmCheckCloudMessages ? fWork.CheckCloudMessages : fWork.CloudTick;
            // The cloud side can restart these timers through their accessors, so the flag is
            // tested at the tick as well.
            if (!fStopped && tick)
                tick();
        });
    Deferred(tmUpdateGUI, fWork.UpdateGUI);
    Deferred(tmUpdateTable, fWork.UpdateTable);
    Deferred(tmUpdateProjects, fWork.UpdateProjects);
    connect(tmActivitySave, &QTimer::timeout, this, [this] {
        // The timer is single-shot and has just run out; starting it again keeps the save pending
        // for another 2000 ms.
        if (fWork.Busy && fWork.Busy()) {
            tmActivitySave->start();
            return;
        }
        if (fWork.SaveActivity)
            fWork.SaveActivity();
    });
}

QTimer* TMainFormTimers::Make(const char* name, int interval)
{
    // The window's own children: whoever looks for a timer by its given name finds it there.
    auto* timer = new QTimer(&fWindow);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    return timer;
}

void TMainFormTimers::Deferred(QTimer* timer, const std::function<void()>& work)
{
    connect(timer, &QTimer::timeout, this, [timer, work] {
        if (DeferredTick(timer) && work)
            work();
    });
}

void TMainFormTimers::Start()
{
    if (fStopped)
        return;
    tmStartup->start();
    if (fWork.CloudTick) {
        tmCloud->start();
        Timer1->start();
    }
}

void TMainFormTimers::Stop()
{
    fStopped = true;
    for (QTimer* timer : {tmStartup, tmRefresher, tmCloud, Timer1, tmCheckCloudMessages,
                          tmUpdateGUI, tmUpdateTable, tmUpdateProjects, tmActivitySave})
        timer->stop();
}

void TMainFormTimers::RequestDeferred(QTimer* timer)
{
    // Only the count goes back to zero; a running timer keeps its beat. A request 100 ms after a
    // tick sees the next ones at 150, 400, 650 and 900 ms, and the work runs on the fourth.
    timer->setProperty("Tag", 0);
    if (!timer->isActive())
        timer->start();
}

bool TMainFormTimers::DeferredTick(QTimer* timer, int ticks)
{
    const int tag = timer->property("Tag").toInt() + 1;
    timer->setProperty("Tag", tag);
    if (tag < ticks)
        return false;
    // Stopped and cleared before the caller runs the work, so a request made by that work begins a
    // new count.
    timer->stop();
    timer->setProperty("Tag", 0);
    return true;
}

void TMainFormTimers::RequestGUIUpdate()
{
    if (!fStopped)
        RequestDeferred(tmUpdateGUI);
}

void TMainFormTimers::RequestTableUpdate()
{
    if (!fStopped)
        RequestDeferred(tmUpdateTable);
}

void TMainFormTimers::RequestProjectsUpdate()
{
    if (!fStopped)
        RequestDeferred(tmUpdateProjects);
}

void TMainFormTimers::CancelProjectsUpdate()
{
    tmUpdateProjects->stop();
}

void TMainFormTimers::RequestActivitySave()
{
    // With requests at 0 and 1500 ms the save is still due at 2000 ms.
    if (!fStopped && !tmActivitySave->isActive())
        tmActivitySave->start();
}

bool TMainFormTimers::ActivitySavePending() const
{
    return tmActivitySave->isActive();
}

void TMainFormTimers::CancelActivitySave()
{
    tmActivitySave->stop();
}
