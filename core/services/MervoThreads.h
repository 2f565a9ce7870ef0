#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Background work for owner objects, with results handed back on the main thread and only while
// the owner is registered.
//
// No thread is ever killed. Terminate only asks a thread to stop (Execute polls Terminated), and
// the running thread holds its own object, so what the work uses stays alive until it has
// returned even when every caller has let go of it. A wait that gives up with abort guarantees
// that nothing more runs on the main thread on the thread's behalf.
//
// A thread hands work to the main thread through a private call queue. The main thread serves it
// from its event loop, and a main-thread caller that waits for a thread serves only that queue
// (never a general processEvents, which would re-enter timers), so waiting can never deadlock with
// the step it waits for. An exception that ends a thread is raised again on the main thread.

class TMervoWorkerThreads;

// A flag that one thread sets once and another waits for. A main-thread waiter serves the
// main-thread call queue meanwhile (WaitForSignal), so the steps that threads hand to the main
// thread keep running and nothing else does.
class TMervoSignal
{
public:
    void Set();
    bool IsSet() const;

private:
    friend class TMervoWorkerThreads;
    bool fSet = false; // guarded by the main-thread call queue's lock
};

// Owners are told apart by their address only; the registry never touches them.
using TThreadOwner = const void*;
// The completion of ExecuteMethod; Sender is the owner, or the registry for a call run in place.
using TMethodCompleteEvent = std::function<void(const void* sender)>;

// Whether the calling thread is the main thread (the application object's thread).
bool MainThread();

class TMervoThread : public std::enable_shared_from_this<TMervoThread>
{
public:
    TMervoThread() = default;
    virtual ~TMervoThread() = default;
    TMervoThread(const TMervoThread&) = delete;
    TMervoThread& operator=(const TMervoThread&) = delete;

    // Runs Execute, then the termination step, in a thread of its own. The object must be owned
    // by a shared_ptr. Starting twice raises Exception.
    void Start();
    // Asks the thread to stop; Execute sees it through Terminated.
    virtual void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    // Whether Execute and the termination step are over.
    bool Finished() const;
    // Whether a wait gave up on the thread with abort (or the program is ending): nothing more
    // runs on the main thread on its behalf.
    bool Abandoned() const;
    // The exception that ended Execute or the termination step, once Finished.
    std::exception_ptr FatalException() const;

    // Waits until the thread has finished, at most timeOut ms (-1: no limit). True when it
    // finished within the time. On the main thread the wait serves the main-thread call queue.
    bool WaitFor(int timeOut);
    // WaitFor; when the time is over and abortThread is set, the thread is told to terminate and
    // abandoned. It keeps running until Execute returns, but hands nothing more to the main thread.
    bool WaitForTimeout(int timeOut, bool abortThread);

    // The thread object whose Execute runs in the calling thread; null elsewhere.
    static TMervoThread* Current();
    // Whether the calling thread is a thread of this module that was told to terminate. Work run
    // through ExecuteMethod polls it to stop early.
    static bool CurrentTerminated();

protected:
    virtual void Execute() = 0;
    // Runs in the thread after Execute, also when Execute raised.
    virtual void DoTerminate() {}
    // Runs method on the main thread and returns when it is done; an exception it raised is
    // raised again here. Nothing runs once the thread is abandoned.
    void Synchronize(const std::function<void()>& method);

private:
    friend class TMervoWorkerThreads;
    friend struct TMervoThreadAccess;

    void Run(TMervoWorkerThreads& registry);
    void Abandon();

    std::atomic<bool> fTerminated{false};
    bool fStarted = false;
    // The remaining fields are guarded by the main-thread call queue's lock.
    bool fFinished = false;
    bool fAbandoned = false;
    // A waiting ExecuteMethod raises the exception itself, so it is not queued for the main thread.
    bool fRaiseInWaiter = false;
    int fMainSteps = 0;
    std::chrono::steady_clock::time_point fFinishedAt;
    std::exception_ptr fFatalException;
};

// The base of worker thread classes: derived classes implement Execute and are started through
// WorkerThreads().Execute, which requires their owner to be registered.
class TMervoWorkerThread : public TMervoThread
{
public:
    using TWorkDoneEvent = std::function<void(TMervoWorkerThread& sender)>;
    using TSubWorkDoneEvent = std::function<void(TMervoWorkerThread& sender, const std::any& data)>;

    explicit TMervoWorkerThread(TThreadOwner owner, TWorkDoneEvent onWorkDone = {});

    TThreadOwner Owner() const { return fOwner; }
    TWorkDoneEvent OnWorkDone() const;
    void SetOnWorkDone(TWorkDoneEvent value);
    TSubWorkDoneEvent OnSubWorkDone() const;
    void SetOnSubWorkDone(TSubWorkDoneEvent value);

    // Worker threads are started only through the registry: raises Exception "Use WorkerThreads
    // object instead".
    void SetSuspended(bool value);

protected:
    // Calls OnWorkDone with the thread as Sender when it is set.
    virtual void DoWorkDone();
    // Calls OnSubWorkDone with the thread and data when it is set.
    virtual void DoSubWorkDone(const std::any& data);
    // From Execute: hands a partial result to DoSubWorkDone on the main thread, while the owner is
    // registered.
    void SubWorkDone(const std::any& data);
    // Reports completion on the main thread while the owner is registered, unless fInMainThread
    // is set or fWorkDoneComplete cleared.
    void DoTerminate() override;

    bool fInMainThread = false;
    bool fWorkDoneComplete = true;

private:
    friend class TMervoWorkerThreads;
    // Stops callbacks to an owner that is going away.
    void ClearEvents();

    const TThreadOwner fOwner;
    mutable std::mutex fEventLock;
    TWorkDoneEvent fOnWorkDone;
    TSubWorkDoneEvent fOnSubWorkDone;
};

// The process-wide registry of owners and running threads, reached through WorkerThreads.
class TMervoWorkerThreads
{
public:
    TMervoWorkerThreads() = default;
    // Ends the run of every thread: see Shutdown.
    ~TMervoWorkerThreads();
    TMervoWorkerThreads(const TMervoWorkerThreads&) = delete;
    TMervoWorkerThreads& operator=(const TMervoWorkerThreads&) = delete;

    // An owner may be registered more than once; each unregistration removes one.
    void RegisterThreadOwner(TThreadOwner owner);
    // Terminates the owner's worker threads, then removes one registration.
    void UnregisterThreadOwner(TThreadOwner owner);
    bool OwnerExists(TThreadOwner owner) const;
    // Clears the completion events of the owner's running worker threads and terminates them.
    void TerminateOwnerThreads(TThreadOwner owner);

    // Starts a worker thread; raises Exception "Owner not registered" when its owner is not.
    void Execute(const std::shared_ptr<TMervoWorkerThread>& thread);

    // Runs method once in a thread of its own; then, on the main thread, onComplete (when set)
    // with owner as Sender, when owner is null or still registered.
    // - runNonThreaded: method and then onComplete (with the registry as Sender) run at once in the
    //   calling thread; true.
    // - timeOut -1: returns true at once.
    // - otherwise waits up to timeOut ms (serving the main-thread call queue on the main thread)
    //   and returns whether the method ended within that time. Without abortThread a late method
    //   is still waited for, and its completion step served, before false is returned. With
    //   abortThread a late method is told to terminate and false returned at once; no completion
    //   follows. An exception of the method is raised again here (without abort), and then no
    //   completion is called.
    bool ExecuteMethod(std::function<void()> method, TThreadOwner owner,
                       TMethodCompleteEvent onComplete, int timeOut = -1, bool abortThread = false,
                       bool runNonThreaded = false);

    // Main thread: runs the steps that threads have queued for the main thread, then raises the
    // first pending exception of an ended thread. The event loop calls it by itself; an exception
    // it raises there reaches the application's exception handler.
    void ProcessMainThreadQueue();
    // Waits until every started thread has finished, at most timeOut ms (-1: no limit), serving
    // the main-thread call queue on the main thread. True when none runs anymore.
    bool WaitForThreads(int timeOut = -1);
    // Waits until signal is set, at most timeOut ms (-1: no limit), serving the main-thread call
    // queue on the main thread. True when it was set.
    bool WaitForSignal(const TMervoSignal& signal, int timeOut);
    // The end of the run, before the application object goes: every thread is told to terminate
    // and abandoned (no callbacks anymore), and the call waits until all have finished.
    void Shutdown();

private:
    friend class TMervoThread;

    void ThreadStarting(TMervoThread* thread);
    void ThreadEnded(TMervoThread* thread);

    // Worker threads started and not yet finished; guarded by CSThreads.
    std::vector<TMervoWorkerThread*> fThreads;
    // Every thread started and not yet finished; guarded by CSThreads.
    std::vector<TMervoThread*> fRunning;
    // Guarded by CSOwners.
    std::vector<TThreadOwner> fOwnerList;
    mutable std::mutex CSThreads;
    mutable std::mutex CSOwners;
};

// The process-wide registry, created on first use.
TMervoWorkerThreads& WorkerThreads();
