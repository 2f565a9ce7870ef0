#pragma once

#include "cloud/HourvaneREST.h"
#include "core/services/MervoThreads.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

// All cloud traffic runs on one worker thread that takes work items from a first-in,
// first-out queue. An item runs a step on the main thread before its network step (it reads
// the model and builds the request), the network step on the worker, and a step on the main
// thread afterwards (it applies the reply); the worker waits while a main-thread step runs.
//
// The queue accepts items from InitHourvaneREST until SafeTerminate. An item freed without
// running (queue cleared, worker gone) completes its waiting caller with -1, so no caller
// waits for ever.

class THVANRestObj
{
public:
    virtual ~THVANRestObj() = default;
    // Main thread, before the network step.
    virtual void PerformBefore() {}
    // Worker thread.
    virtual void Perform() {}
    // Main thread, afterwards; always runs when fDoPerformAfter is set. Failed: a step raised,
    // its message in fExceptionMsg.
    virtual void PerformAfter(bool failed) { (void)failed; }

    bool fDoPerformAfter = false;
    bool fDoPerformBefore = false;
    QString fExceptionMsg;
};

// The rendezvous of a caller that waits for one request.
class THVANRestEvent
{
public:
    // Worker side, once: the reply or the failure, then the signal.
    void Complete(std::unique_ptr<TJSON> result, bool isException, const QString& exceptionMsg);
    bool Completed() const { return fSignal.IsSet(); }
    const TMervoSignal& Signal() const { return fSignal; }

    // Caller side, after the signal.
    std::unique_ptr<TJSON> ExtractResult() { return std::move(fResultValue); }
    bool IsException() const { return fIsException; }
    const QString& ExceptionMsg() const { return fExceptionMsg; }

private:
    std::unique_ptr<TJSON> fResultValue;
    bool fIsException = false;
    QString fExceptionMsg;
    std::atomic<bool> fCompleting{false};
    TMervoSignal fSignal;
};

// One request for a waiting caller. The client and the parameters stay the caller's and are
// used only until the event is completed.
class THVANRestCall : public THVANRestObj
{
public:
    THVANRestCall(THVANRestClient* rest, const QString& method, TJSON* params, bool compression,
                  std::shared_ptr<THVANRestEvent> event);
    ~THVANRestCall() override;
    void Perform() override;
    void PerformAfter(bool failed) override;

private:
    THVANRestClient* fRest;
    std::shared_ptr<THVANRestEvent> fEvent;
    QString fMethod;
    TJSON* fParams;
    bool fCompression;
};

class THVANRestQueue
{
public:
    ~THVANRestQueue();
    void Push(std::unique_ptr<THVANRestObj> msg);
    std::unique_ptr<THVANRestObj> Pop();
    THVANRestObj* Peek() const;
    void SafePush(std::unique_ptr<THVANRestObj> msg);
    std::unique_ptr<THVANRestObj> SafePop();
    THVANRestObj* SafePeek() const;
    // Frees every waiting item unrun.
    void Clear();
    // Items waiting; read without the lock, a hint.
    int Count() const { return fCount.load(); }

    // The wake-up event: set by Signal, waited for (and reset) by the worker.
    void Signal();
    bool WaitAndReset(int timeOutMs);

private:
    mutable std::mutex fCS;
    std::condition_variable fWake;
    bool fEvent = false;
    std::deque<std::unique_ptr<THVANRestObj>> fItems;
    std::atomic<int> fCount{0};
};

class THVANRestThread : public TMervoThread
{
public:
    explicit THVANRestThread(std::shared_ptr<THVANRestQueue> queue);

    // Hands an item to the worker; while the queue does not accept, the item is freed at once.
    static void Enqueue(std::unique_ptr<THVANRestObj> msg);
    // Stops accepting, aborts a running transfer, optionally frees the waiting items and waits
    // (at most about 2 s) for the worker to end.
    static void SafeTerminate(bool clearQueue, bool waitForThreadToEnd);

protected:
    void Execute() override;

private:
    void HandleMsgs();
    std::shared_ptr<THVANRestQueue> fQueue;
};

// The worker's state: 0 stopped, 1 idle, 2 busy.
uint8_t RestThreadState();
// Whether the queue accepts items.
bool RestThreadRunning();
// Items waiting in the queue (a hint).
int RestQueueCount();
// How many waiting calls are nested on the main thread right now.
int RestWaitDepth();

// The unit's start and end: the queue, then the worker; at the end the worker is stopped and
// the queue and the wait dialog freed. Finalise before WorkerThreads().Shutdown().
void InitHourvaneREST();
void FinalizeHourvaneREST();

// The waiting path of THVANRestClient::Call: the request runs on the worker while the caller
// waits. On the main thread the first half second serves only the worker's main-thread steps
// and the windows' paints (no input, no timer; busy cursor from the first slice); then the
// wait dialog shows and a local event loop runs without user input until the reply is there.
// Off the main thread it just blocks.
std::unique_ptr<TJSON> RestWaitingCall(THVANRestClient& rest, const QString& method, TJSON* params,
                                       bool compression);
