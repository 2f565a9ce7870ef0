/*
 * Runs work on detached threads and brings their callbacks back to the main thread. Start launches
 * a thread whose Run calls Execute and DoTerminate and then records the end; Synchronize queues a
 * step and blocks until the main thread has dealt with it, from its event loop or from inside one
 * of the wait functions. The queue's one mutex and condition cover steps, signals and thread ends
 * alike. The registry lists owners and running threads, so that events are dropped once their
 * owner is gone and Shutdown can reach the threads still at work. Where CSThreads and the queue's
 * lock are both needed, CSThreads is taken first.
 */
#include "core/services/MervoThreads.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

// Gives the call queue and the registry the bookkeeping fields of a thread.
struct TMervoThreadAccess
{
    // Both fields may be touched only with the queue's fLock held.
    static bool& Abandoned(TMervoThread& thread) { return thread.fAbandoned; }
    static int& MainSteps(TMervoThread& thread) { return thread.fMainSteps; }
};

namespace {

using TClock = std::chrono::steady_clock;

// Set while Run executes the thread's work and DoTerminate, null on threads not started here;
// MainThread uses it to recognise a worker.
thread_local TMervoThread* tCurrentThread = nullptr;

// Static initialisation runs on the thread that runs main; it stands for the main thread while
// there is no application object.
const std::thread::id gProcessMainThread = std::this_thread::get_id();

// Held by a shared pointer because the queue and the waiting caller both use it: RunOne still
// writes the result after taking it off the queue.
struct TMainCall
{
    std::function<void()> method;
    TMervoThread* thread = nullptr; // the caller, alive while it waits for the call
    bool done = false;
    std::exception_ptr error;
};

// The main-thread call queue. One lock guards the queue, the threads' finish and abandon state
// and the count of running threads, and one condition announces every change of them, so that
// a waiting main thread wakes for a queued call as well as for the end of a thread.
class TCallQueue
{
public:
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::shared_ptr<TMainCall>> fCalls;
    // Exceptions that ended a thread nobody waits for; ProcessMainThreadQueue raises them on the
    // main thread.
    std::deque<std::exception_ptr> fRaised;
    // Falls later than fFinished is set, after the thread has let go of its object, so waiting for
    // 0 also covers that.
    int fLiveThreads = 0;

    // Makes the event loop serve the queue; any thread, without the lock.
    void WakeMainThread()
    {
        // Without an application object nobody runs an event loop; waiting callers serve the
        // queue themselves.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        {
            // However many calls are queued meanwhile, one posted event is enough to serve them.
            std::lock_guard<std::mutex> lock(fLock);
            if (fWakePosted)
                return;
            fWakePosted = true;
        }
        QMetaObject::invokeMethod(
            app,
            [this] {
                {
                    std::lock_guard<std::mutex> lock(fLock);
                    // Cleared before the queue is served: a call queued during the serving then
                    // posts a new event. Cleared afterwards, that wake could be lost.
                    fWakePosted = false;
                }
                WorkerThreads().ProcessMainThreadQueue();
            },
            Qt::QueuedConnection);
    }

    // Main thread, with the lock held: runs the oldest call with the lock released.
    void RunOne(std::unique_lock<std::mutex>& lock)
    {
        // The queue must not be empty here; the callers test that under the same lock.
        std::shared_ptr<TMainCall> call = fCalls.front();
        fCalls.pop_front();
        // A skipped call is still marked done below, because its Synchronize is waiting for
        // exactly that.
        const bool skip = call->thread && TMervoThreadAccess::Abandoned(*call->thread);
        // Raised before the lock is released, so that Abandon on another thread sees the running
        // step and waits for it.
        if (!skip && call->thread)
            TMervoThreadAccess::MainSteps(*call->thread) += 1;
        lock.unlock();
        std::exception_ptr error;
        if (!skip) {
            try {
                call->method();
            } catch (...) {
                error = std::current_exception();
            }
        }
        lock.lock();
        if (!skip && call->thread)
            TMervoThreadAccess::MainSteps(*call->thread) -= 1;
        call->done = true;
        call->error = error;
        fChanged.notify_all();
    }

private:
    bool fWakePosted = false;
};

TCallQueue& Calls()
{
    static TCallQueue queue;
    return queue;
}

// Negative time-outs count as 0, due at once. For -1 the waiting functions ignore the deadline.
TClock::time_point DeadlineAfter(int timeOut)
{
    return TClock::now() + std::chrono::milliseconds(std::max(timeOut, 0));
}

// Runs a method and then its completion step on the main thread.
class TMervoMethodThread : public TMervoThread
{
public:
    TMervoMethodThread(std::function<void()> method, TThreadOwner owner,
                       TMethodCompleteEvent onComplete)
        : fMethod(std::move(method)), fOwner(owner), fOnComplete(std::move(onComplete))
    {
    }

protected:
    void Execute() override
    {
        // An exception here skips the completion step and reaches Run, which keeps it as the fatal
        // one.
        fMethod();
        Synchronize([this] {
            // Tested on the main thread when the step runs, since the owner may have been
            // unregistered while it was queued. A null owner needs no registration.
            if (fOnComplete && !Terminated() && (!fOwner || WorkerThreads().OwnerExists(fOwner)))
                fOnComplete(fOwner);
        });
    }

private:
    std::function<void()> fMethod;
    TThreadOwner fOwner;
    TMethodCompleteEvent fOnComplete;
};

} // namespace

bool MainThread()
{
    if (tCurrentThread)
        return false;
    if (const QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == gProcessMainThread;
}

// ---------------------------------------------------------------------------------------------
// TMervoThread

void TMervoThread::Start()
{
    TMervoWorkerThreads& registry = WorkerThreads();
    // The object must already belong to a shared_ptr. The thread keeps its own reference, so the
    // creator may drop the object while it runs.
    std::shared_ptr<TMervoThread> self = shared_from_this();
    {
        std::lock_guard<std::mutex> lock(Calls().fLock);
        if (fStarted)
            throw Exception(QStringLiteral("Thread already started"));
        fStarted = true;
        // Counted before the thread exists, so a WaitForThreads right after Start cannot find 0.
        ++Calls().fLiveThreads;
    }
    // Must come before the launch: a very short thread could otherwise leave the list before it
    // was entered, and its pointer would stay behind.
    registry.ThreadStarting(this);
    try {
        std::thread([self, &registry]() mutable {
            self->Run(registry);
            // The object may end here, in its own thread, when nobody else holds it.
            self.reset();
            TCallQueue& calls = Calls();
            std::lock_guard<std::mutex> lock(calls.fLock);
            --calls.fLiveThreads;
            calls.fChanged.notify_all();
        }).detach();
    } catch (...) {
        // The thread could not be launched: takes back the listing and the count, and marks the
        // object finished so that WaitFor does not hang. fStarted stays true, so this object
        // cannot be started again.
        registry.ThreadEnded(this);
        std::lock_guard<std::mutex> lock(Calls().fLock);
        fFinished = true;
        --Calls().fLiveThreads;
        Calls().fChanged.notify_all();
        throw;
    }
}

void TMervoThread::Run(TMervoWorkerThreads& registry)
{
    tCurrentThread = this;
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    // Runs even after Execute has failed; of two exceptions the first is kept.
    try {
        DoTerminate();
    } catch (...) {
        if (!fatal)
            fatal = std::current_exception();
    }
    tCurrentThread = nullptr;
    // The lists hold plain pointers, so the thread leaves them before its reference to the object
    // is given up.
    registry.ThreadEnded(this);

    TCallQueue& calls = Calls();
    bool raise = false;
    {
        std::lock_guard<std::mutex> lock(calls.fLock);
        fFatalException = fatal;
        fFinished = true;
        fFinishedAt = TClock::now();
        // A thread told to stop may well end with an exception because of it; nobody waits for
        // its result anymore.
        raise = fatal && !fRaiseInWaiter && !fAbandoned && !Terminated();
        if (raise)
            calls.fRaised.push_back(fatal);
        calls.fChanged.notify_all();
    }
    // Outside the block above, because WakeMainThread takes the same lock itself.
    if (raise)
        calls.WakeMainThread();
}

// Sets a flag and no more: the work has to look at Terminated() to end early, and its synchronized
// steps still run unless it is also abandoned.
void TMervoThread::Terminate()
{
    fTerminated.store(true);
}

bool TMervoThread::Finished() const
{
    std::lock_guard<std::mutex> lock(Calls().fLock);
    return fFinished;
}

bool TMervoThread::Abandoned() const
{
    std::lock_guard<std::mutex> lock(Calls().fLock);
    return fAbandoned;
}

std::exception_ptr TMervoThread::FatalException() const
{
    std::lock_guard<std::mutex> lock(Calls().fLock);
    return fFatalException;
}

TMervoThread* TMervoThread::Current()
{
    return tCurrentThread;
}

bool TMervoThread::CurrentTerminated()
{
    return tCurrentThread && tCurrentThread->Terminated();
}

bool TMervoThread::WaitFor(int timeOut)
{
    const bool limited = timeOut != -1;
    const TClock::time_point deadline = DeadlineAfter(timeOut);
    const bool serve = MainThread();
    TCallQueue& calls = Calls();
    std::unique_lock<std::mutex> lock(calls.fLock);
    for (;;) {
        // The time of the end decides, not the time it is noticed. With a time-out of 100 ms, a
        // main thread busy for 300 ms with a queued step and a thread ending after 250 ms, the
        // result is false.
        if (fFinished)
            return !limited || fFinishedAt <= deadline;
        if (limited && TClock::now() >= deadline)
            return false;
        // The awaited thread may itself be blocked in Synchronize; a main thread that did not
        // serve the queue here would wait for it forever. The state is tested anew afterwards, as
        // RunOne releases the lock.
        if (serve && !calls.fCalls.empty()) {
            calls.RunOne(lock);
            continue;
        }
        if (limited)
            calls.fChanged.wait_until(lock, deadline);
        else
            calls.fChanged.wait(lock);
    }
}

bool TMervoThread::WaitForTimeout(int timeOut, bool abortThread)
{
    const bool ended = WaitFor(timeOut);
    if (!ended && abortThread)
        Abandon();
    return ended;
}

// Does not stop the thread: its work goes on until Execute returns, but queued steps are skipped
// and new ones return without running.
void TMervoThread::Abandon()
{
    Terminate();
    TCallQueue& calls = Calls();
    std::unique_lock<std::mutex> lock(calls.fLock);
    fAbandoned = true;
    // A step of this thread that the main thread is running right now would still call back
    // after our return; off the main thread, wait for it. On the main thread none can be running
    // below this call.
    if (!MainThread())
        calls.fChanged.wait(lock, [this] { return fMainSteps == 0; });
}

void TMervoThread::Synchronize(const std::function<void()>& method)
{
    // On the main thread the method runs directly; queued, it would wait for the very thread that
    // has to serve it.
    if (MainThread()) {
        if (!Abandoned())
            method();
        return;
    }
    auto call = std::make_shared<TMainCall>();
    call->method = method;
    call->thread = this;
    TCallQueue& calls = Calls();
    {
        std::lock_guard<std::mutex> lock(calls.fLock);
        // Tested under the lock that Abandon takes, so a step is either refused here or found
        // abandoned by RunOne.
        if (fAbandoned)
            return;
        calls.fCalls.push_back(call);
        // Wakes a main thread that sits in a wait function; WakeMainThread below reaches one in
        // its event loop.
        calls.fChanged.notify_all();
    }
    calls.WakeMainThread();
    std::unique_lock<std::mutex> lock(calls.fLock);
    calls.fChanged.wait(lock, [&] { return call->done; });
    // An exception of the step goes on in the worker, as if it had called the method itself.
    if (call->error)
        std::rethrow_exception(call->error);
}

// ---------------------------------------------------------------------------------------------
// TMervoSignal

void TMervoSignal::Set()
{
    // Uses the queue's lock and condition, so WaitForSignal can wait for the signal and for queued
    // calls at once.
    TCallQueue& calls = Calls();
    std::lock_guard<std::mutex> lock(calls.fLock);
    fSet = true;
    calls.fChanged.notify_all();
}

bool TMervoSignal::IsSet() const
{
    std::lock_guard<std::mutex> lock(Calls().fLock);
    return fSet;
}

// ---------------------------------------------------------------------------------------------
// TMervoWorkerThread

TMervoWorkerThread::TMervoWorkerThread(TThreadOwner owner, TWorkDoneEvent onWorkDone)
    : fOwner(owner), fOnWorkDone(std::move(onWorkDone))
{
}

TMervoWorkerThread::TWorkDoneEvent TMervoWorkerThread::OnWorkDone() const
{
    std::lock_guard<std::mutex> lock(fEventLock);
    return fOnWorkDone;
}

void TMervoWorkerThread::SetOnWorkDone(TWorkDoneEvent value)
{
    std::lock_guard<std::mutex> lock(fEventLock);
    fOnWorkDone = std::move(value);
}

TMervoWorkerThread::TSubWorkDoneEvent TMervoWorkerThread::OnSubWorkDone() const
{
    std::lock_guard<std::mutex> lock(fEventLock);
    return fOnSubWorkDone;
}

void TMervoWorkerThread::SetOnSubWorkDone(TSubWorkDoneEvent value)
{
    std::lock_guard<std::mutex> lock(fEventLock);
    fOnSubWorkDone = std::move(value);
}

void TMervoWorkerThread::SetSuspended(bool value)
{
    (void)value;
    throw Exception(QStringLiteral("Use WorkerThreads object instead"));
}

void TMervoWorkerThread::ClearEvents()
{
    std::lock_guard<std::mutex> lock(fEventLock);
    fOnWorkDone = nullptr;
    fOnSubWorkDone = nullptr;
}

// The handler is copied under fEventLock and called without it, so it may set or clear events
// itself without a deadlock.
void TMervoWorkerThread::DoWorkDone()
{
    if (const TWorkDoneEvent event = OnWorkDone())
        event(*this);
}

void TMervoWorkerThread::DoSubWorkDone(const std::any& data)
{
    if (const TSubWorkDoneEvent event = OnSubWorkDone())
        event(*this, data);
}

// Blocks until the main thread has taken the data, which is why a reference to it is enough.
void TMervoWorkerThread::SubWorkDone(const std::any& data)
{
    Synchronize([this, &data] {
        if (WorkerThreads().OwnerExists(fOwner))
            DoSubWorkDone(data);
    });
}

// Run calls this after a failed Execute as well; the event depends on fWorkDoneComplete and on the
// owner still being registered.
void TMervoWorkerThread::DoTerminate()
{
    if (fInMainThread)
        return;
    Synchronize([this] {
        if (fWorkDoneComplete && WorkerThreads().OwnerExists(fOwner))
            DoWorkDone();
    });
}

// ---------------------------------------------------------------------------------------------
// TMervoWorkerThreads

TMervoWorkerThreads& WorkerThreads()
{
    // The call queue must outlive the registry, whose end still serves it.
    Calls();
    static TMervoWorkerThreads registry;
    return registry;
}

TMervoWorkerThreads::~TMervoWorkerThreads()
{
    Shutdown();
}

void TMervoWorkerThreads::RegisterThreadOwner(TThreadOwner owner)
{
    std::lock_guard<std::mutex> lock(CSOwners);
    fOwnerList.push_back(owner);
}

void TMervoWorkerThreads::UnregisterThreadOwner(TThreadOwner owner)
{
    // Does not wait for the owner's threads to end; a step that arrives later finds its events
    // cleared or the owner gone.
    TerminateOwnerThreads(owner);
    std::lock_guard<std::mutex> lock(CSOwners);
    // Takes out one entry: an owner registered twice still exists after one call.
    const auto it = std::find(fOwnerList.begin(), fOwnerList.end(), owner);
    if (it != fOwnerList.end())
        fOwnerList.erase(it);
}

bool TMervoWorkerThreads::OwnerExists(TThreadOwner owner) const
{
    std::lock_guard<std::mutex> lock(CSOwners);
    return std::find(fOwnerList.begin(), fOwnerList.end(), owner) != fOwnerList.end();
}

void TMervoWorkerThreads::TerminateOwnerThreads(TThreadOwner owner)
{
    std::lock_guard<std::mutex> lock(CSThreads);
    // Lists the threads started through Execute. Those of ExecuteMethod are not among them; their
    // completion step is held back by its own owner test.
    for (TMervoWorkerThread* thread : fThreads) {
        if (thread->Owner() == owner) {
            thread->ClearEvents();
            thread->Terminate();
        }
    }
}

void TMervoWorkerThreads::Execute(const std::shared_ptr<TMervoWorkerThread>& thread)
{
    if (!thread)
        return;
    if (!OwnerExists(thread->Owner()))
        throw Exception(QStringLiteral("Owner not registered"));
    {
        // Listed before the start, so TerminateOwnerThreads can reach the thread from its first
        // moment and ThreadEnded finds the entry to remove.
        std::lock_guard<std::mutex> lock(CSThreads);
        fThreads.push_back(thread.get());
    }
    try {
        thread->Start();
    } catch (...) {
        std::lock_guard<std::mutex> lock(CSThreads);
        fThreads.erase(std::remove(fThreads.begin(), fThreads.end(), thread.get()), fThreads.end());
        throw;
    }
}

// Runs the method in one of three ways: on the caller's own thread, where onComplete gets this
// registry instead of the owner; on a thread nobody waits for (timeOut -1), whose exception is
// raised later on the main thread; or on a thread the caller waits for, whose exception is raised
// here. After an abort the method may still be running when this returns, so whatever it refers to
// must live on.
bool TMervoWorkerThreads::ExecuteMethod(std::function<void()> method, TThreadOwner owner,
                                        TMethodCompleteEvent onComplete, int timeOut,
                                        bool abortThread, bool runNonThreaded)
{
    if (runNonThreaded) {
        if (method)
            method();
        if (onComplete)
            onComplete(this);
        return true;
    }
    // Calling an empty std::function would throw.
    if (!method)
        method = [] {};
    auto thread =
        std::make_shared<TMervoMethodThread>(std::move(method), owner, std::move(onComplete));
    if (timeOut == -1) {
        thread->Start();
        return true;
    }
    // Set before the start, so that Run leaves the exception to this call instead of queueing it
    // for the main thread.
    thread->fRaiseInWaiter = true;
    thread->Start();
    const bool ended = thread->WaitForTimeout(timeOut, abortThread);
    // Without an abort the time-out just changes the result: a method of 300 ms with a time-out of
    // 100 is waited for to its end and still gives false.
    if (!ended && !abortThread)
        thread->WaitFor(-1);
    if (!thread->Abandoned()) {
        if (const std::exception_ptr fatal = thread->FatalException())
            std::rethrow_exception(fatal);
    }
    return ended;
}

void TMervoWorkerThreads::ProcessMainThreadQueue()
{
    TCallQueue& calls = Calls();
    std::unique_lock<std::mutex> lock(calls.fLock);
    while (!calls.fCalls.empty())
        calls.RunOne(lock);
    if (calls.fRaised.empty())
        return;
    // Throwing leaves this function, so each round raises one exception. With three waiting, the
    // first is raised now and a new wake is posted for the other two.
    const std::exception_ptr fatal = calls.fRaised.front();
    calls.fRaised.pop_front();
    const bool more = !calls.fRaised.empty();
    lock.unlock();
    if (more)
        calls.WakeMainThread();
    std::rethrow_exception(fatal);
}

// A worker calling this is itself counted as live, so it can only time out, and with -1 it would
// wait forever.
bool TMervoWorkerThreads::WaitForThreads(int timeOut)
{
    const bool limited = timeOut != -1;
    const TClock::time_point deadline = DeadlineAfter(timeOut);
    const bool serve = MainThread();
    TCallQueue& calls = Calls();
    std::unique_lock<std::mutex> lock(calls.fLock);
    for (;;) {
        if (serve && !calls.fCalls.empty()) {
            calls.RunOne(lock);
            continue;
        }
        if (calls.fLiveThreads == 0)
            return true;
        if (limited && TClock::now() >= deadline)
            return false;
        if (limited)
            calls.fChanged.wait_until(lock, deadline);
        else
            calls.fChanged.wait(lock);
    }
}

bool TMervoWorkerThreads::WaitForSignal(const TMervoSignal& signal, int timeOut)
{
    const bool limited = timeOut != -1;
    const TClock::time_point deadline = DeadlineAfter(timeOut);
    const bool serve = MainThread();
    TCallQueue& calls = Calls();
    std::unique_lock<std::mutex> lock(calls.fLock);
    for (;;) {
        // Calls come before the signal, so steps queued ahead of it have run when this returns
        // true on the main thread.
        if (serve && !calls.fCalls.empty()) {
            calls.RunOne(lock);
            continue;
        }
        if (signal.fSet)
            return true;
        if (limited && TClock::now() >= deadline)
            return false;
        if (limited)
            calls.fChanged.wait_until(lock, deadline);
        else
            calls.fChanged.wait(lock);
    }
}

void TMervoWorkerThreads::Shutdown()
{
    {
        // Holding CSThreads keeps the listed objects alive, since a thread must pass ThreadEnded
        // before it gives up its own. The queue's lock is taken inside it; taking CSThreads with
        // that lock held could deadlock.
        std::lock_guard<std::mutex> lock(CSThreads);
        for (TMervoThread* thread : fRunning)
            thread->Terminate();
        std::lock_guard<std::mutex> callsLock(Calls().fLock);
        for (TMervoThread* thread : fRunning)
            TMervoThreadAccess::Abandoned(*thread) = true;
    }
    // Abandoned threads skip their queued steps, so this wait ends as soon as their work does.
    WaitForThreads(-1);
}

void TMervoWorkerThreads::ThreadStarting(TMervoThread* thread)
{
    std::lock_guard<std::mutex> lock(CSThreads);
    fRunning.push_back(thread);
}

// Clears both lists; a thread that was not started through Execute is simply not found in
// fThreads.
void TMervoWorkerThreads::ThreadEnded(TMervoThread* thread)
{
    std::lock_guard<std::mutex> lock(CSThreads);
    fRunning.erase(std::remove(fRunning.begin(), fRunning.end(), thread), fRunning.end());
    fThreads.erase(std::remove(fThreads.begin(), fThreads.end(), thread), fThreads.end());
}
