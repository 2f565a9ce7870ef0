#pragma once

#include <QObject>
#include <functional>

class QTimer;
class QWidget;

// What the window's timers run; unset members do nothing.
struct TMainFormTimerWork
{
    // tmStartup, once, a moment after the start: the model wakes.
    std::function<void()> StartUp;
    // tmRefresher, every 30 s from then on.
    std::function<void()> Refresh;
    // The deferred refreshes, each once after the last request of a burst.
    std::function<void()> UpdateGUI;
    std::function<void()> UpdateTable;
    std::function<void()> UpdateProjects;
    // tmActivitySave: the quiet save of a timer-road change.
    std::function<void()> SaveActivity;
    // Long work holds the window busy: the save waits another round.
    std::function<bool()> Busy;
    // Each tick of tmCloud (10 s) and Timer1 (60 s), which share one count (tmCloud's "Tag");
    // each tick of tmCheckCloudMessages (150 ms), which stops itself.
    std::function<void()> CloudTick;
    std::function<void()> CheckCloudMessages;
};

// The main window's timers, made as its children under their given names: the start-up step,
// the 30-second refresher, the deferred refreshes (the work runs 1 s after the last request of a
// burst: four ticks of 250 ms), the 2-second wait of a timer-road save and the cloud's timers
// (tmCloud and Timer1 run from Start on; tmCheckCloudMessages when messages are asked for).
// Nothing starts before Start, which the window calls once the load's questions are over.
class TMainFormTimers : public QObject
{
    Q_OBJECT

public:
    static constexpr int ActivitySaveDelayMs = 2000;

    TMainFormTimers(QWidget& window, TMainFormTimerWork work);

    void Start();
    // Every timer, for good (the end of the program).
    void Stop();

    void RequestGUIUpdate();
    void RequestTableUpdate();
    void RequestProjectsUpdate();
    // A deferred request already run by hand.
    void CancelProjectsUpdate();
    // Not restarted by later requests: the first change is on disk within the delay.
    void RequestActivitySave();
    bool ActivitySavePending() const;
    // The snapshot being taken holds every timer change so far.
    void CancelActivitySave();
    // The cloud side drives these itself (count, stop while an item waits, restart).
    QTimer* CloudTimer() const { return tmCloud; }
    QTimer* MessageTimer() const { return tmCheckCloudMessages; }

private:
    QTimer* Make(const char* name, int interval);
    static void RequestDeferred(QTimer* timer);
    // Counts a tick of a deferred timer; on the Ticks-th it stops the timer and is true.
    static bool DeferredTick(QTimer* timer, int ticks = 4);
    void Deferred(QTimer* timer, const std::function<void()>& work);

    QWidget& fWindow;
    TMainFormTimerWork fWork;
    bool fStopped = false;
    QTimer* tmStartup = nullptr;
    QTimer* tmRefresher = nullptr;
    QTimer* tmCloud = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* tmCheckCloudMessages = nullptr;
    QTimer* tmUpdateGUI = nullptr;
    QTimer* tmUpdateTable = nullptr;
    QTimer* tmUpdateProjects = nullptr;
    QTimer* tmActivitySave = nullptr;
};
