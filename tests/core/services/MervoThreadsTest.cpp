/*
 * Checks how methods and worker objects run on other threads and how their completions come back
 * to the main thread. Work is started through the shared registry returned by WorkerThreads() and
 * tied to an owner, whose registration decides whether a completion is delivered. A gate holds the
 * work back so that a test can look at the state before it ends. Completions arrive through the
 * event loop, during a wait or through ProcessMainThreadQueue, and are recorded for comparison.
 * Teardown opens the gate before it waits, or held work could never finish.
 */
#include "core/services/MervoThreads.h"

#include "platform/Exceptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Holds work back until the test lets it go.
class TGate
{
public:
    // The gate cannot be closed again, so later calls of Wait return at once.
    void Open()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(fLock);
        // The condition is checked under the lock, which covers both a gate opened before the wait
        // began and a wake-up without a cause.
        fChanged.wait(lock, [this] { return fOpen; });
    }
    bool IsOpen()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fOpen;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fOpen = false;
};

// To be called from inside the running method, as it asks about the current thread. It has no time
// limit and returns only once that thread has been told to stop.
void WaitUntilTerminated()
{
    while (!TMervoThread::CurrentTerminated())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

template <class F> bool ProcessEventsUntil(F condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Evaluated once more so that a condition met during the last pass still counts after the
    // deadline.
    return condition();
}

// Records the completions it is given, with whether they ran on the main thread.
struct TCompletions
{
    std::vector<const void*> senders;
    bool allOnMainThread = true;

    // The returned function keeps a pointer to this object, which must therefore stay in place
    // until the last completion has been delivered.
    TMethodCompleteEvent Event()
    {
        return [this](const void* sender) {
            senders.push_back(sender);
            // One completion on a wrong thread leaves this false for good, whatever follows.
            allOnMainThread = allOnMainThread && MainThread();
        };
    }
};

class TTestWorker : public TMervoWorkerThread
{
public:
    TTestWorker(TThreadOwner owner, TGate& gate) : TMervoWorkerThread(owner), fGate(gate) {}
    // Written by the worker and read by the test, hence atomic. It tells the two ways out of
    // Execute apart: false after an opened gate, true after a request to stop.
    std::atomic<bool> fSawTerminate{false};

protected:
    void Execute() override
    {
        SubWorkDone(std::any(42));
        // Polls instead of calling Wait on the gate, because a blocked wait would not notice the
        // request to stop.
        while (!Terminated() && !fGate.IsOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        fSawTerminate = Terminated();
    }

private:
    // Held by reference, so the gate must outlive the worker's run.
    TGate& fGate;
};

// Every test ends with no thread of its own still running and no owner left registered.
class MervoThreadsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        fGate.Open();
        EXPECT_TRUE(WorkerThreads().WaitForThreads(60000));
        // An owner may be registered more than once, so it is unregistered until none is left. For
        // one the test has already removed, the inner loop does nothing.
        for (TThreadOwner owner : fOwners)
            while (WorkerThreads().OwnerExists(owner))
                WorkerThreads().UnregisterThreadOwner(owner);
    }

    void Register(TThreadOwner owner)
    {
        WorkerThreads().RegisterThreadOwner(owner);
        fOwners.push_back(owner);
    }

    TGate fGate;
    std::vector<TThreadOwner> fOwners;
    TCompletions fCompletions;
};

} // namespace

TEST_F(MervoThreadsTest, WithoutWaitingTheCallReturnsAtOnceAndCompletesOnTheMainThread)
{
    int owner = 0;
    Register(&owner);
    std::atomic<bool> methodEnded{false};
    EXPECT_TRUE(WorkerThreads().ExecuteMethod(
        [&] {
            fGate.Wait();
            methodEnded = true;
        },
        &owner, fCompletions.Event(), -1));
    // Not a race: the method cannot get past the closed gate, so it is certain to be unfinished
    // here.
    EXPECT_FALSE(methodEnded);
    fGate.Open();
    // The ordinary event loop serves the completion step.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !fCompletions.senders.empty(); }));
    EXPECT_TRUE(methodEnded);
    EXPECT_EQ(fCompletions.senders, std::vector<const void*>{&owner});
    EXPECT_TRUE(fCompletions.allOnMainThread);

    // Run in place, the completion names the registry as its sender.
    bool ranInPlace = false;
    // The last argument asks for the method to run in place, so both it and its completion are
    // over when the call returns.
    EXPECT_TRUE(WorkerThreads().ExecuteMethod([&] { ranInPlace = true; }, &owner,
                                              fCompletions.Event(), -1, false, true));
    EXPECT_TRUE(ranInPlace);
    ASSERT_EQ(fCompletions.senders.size(), 2u);
    EXPECT_EQ(fCompletions.senders[1], &WorkerThreads());
}

TEST_F(MervoThreadsTest, AnOwnerUnregisteredBeforeTheEndGetsNoCompletion)
{
    int gone = 0;
    int twice = 0;
    int none = 0;
    Register(&gone);
    Register(&twice);
    // Two registrations need two removals. After the single one below, this owner is still
    // registered and gets its completion, while the other owner is gone.
    Register(&twice);
    TCompletions goneCalls, twiceCalls, noneCalls;
    WorkerThreads().ExecuteMethod([&] { fGate.Wait(); }, &gone, goneCalls.Event(), -1);
    WorkerThreads().ExecuteMethod([&] { fGate.Wait(); }, &twice, twiceCalls.Event(), -1);
    WorkerThreads().ExecuteMethod([&] { fGate.Wait(); }, nullptr, noneCalls.Event(), -1);
    WorkerThreads().UnregisterThreadOwner(&gone);
    WorkerThreads().UnregisterThreadOwner(&twice);
    (void)none;
    fGate.Open();
    // No event loop runs in this test, so the completions checked below have to be served by this
    // wait.
    ASSERT_TRUE(WorkerThreads().WaitForThreads(60000));
    EXPECT_TRUE(goneCalls.senders.empty());
    EXPECT_EQ(twiceCalls.senders, std::vector<const void*>{&twice});
    // Work without an owner needs no registration, and its completion carries a null sender.
    EXPECT_EQ(noneCalls.senders, std::vector<const void*>{nullptr});
}

TEST_F(MervoThreadsTest, ATimeOutWithoutAbortReturnsFalseOnlyAfterTheMethodAndItsCompletion)
{
    int owner = 0;
    Register(&owner);
    // A timer due at once must not fire inside the wait: it serves only its own queue.
    QObject context;
    bool timerFired = false;
    QTimer::singleShot(0, &context, [&] { timerFired = true; });
    std::atomic<bool> methodEnded{false};
    // The method sleeps for 2 seconds against a limit of 500 milliseconds. Without abort the limit
    // only decides the result: the call still stays until the method has ended.
    EXPECT_FALSE(WorkerThreads().ExecuteMethod(
        [&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            methodEnded = true;
        },
        &owner, fCompletions.Event(), 500, false));
    EXPECT_TRUE(methodEnded);
    EXPECT_EQ(fCompletions.senders, std::vector<const void*>{&owner});
    EXPECT_TRUE(fCompletions.allOnMainThread);
    EXPECT_FALSE(timerFired);
    // Shows that the timer was really pending during the wait and was only held back until the
    // ordinary event loop ran.
    EXPECT_TRUE(ProcessEventsUntil([&] { return timerFired; }));

    // A method that ends in time: true, completion served before the return.
    EXPECT_TRUE(WorkerThreads().ExecuteMethod([] {}, &owner, fCompletions.Event(), 60000, true));
    EXPECT_EQ(fCompletions.senders.size(), 2u);
}

TEST_F(MervoThreadsTest, ATimeOutWithAbortStopsTheMethodAndNoCompletionEverFollows)
{
    int owner = 0;
    Register(&owner);
    auto used = std::make_shared<std::vector<int>>(1000, 7);
    // Observes the vector without keeping it alive, so it shows when the last owner has let go.
    const std::weak_ptr<std::vector<int>> watch = used;
    std::atomic<bool> sawStop{false};
    std::atomic<bool> methodEnded{false};
    std::atomic<int> sum{0};
    // The method captures the vector's pointer by value, so it has a share of its own. The other
    // locals are captured by reference and must exist until the wait for the threads below has
    // returned.
    EXPECT_FALSE(WorkerThreads().ExecuteMethod(
        [&, used] {
            WaitUntilTerminated();
            sawStop = true;
            fGate.Wait();
            for (int v : *used)
                sum += v;
            methodEnded = true;
        },
        &owner, fCompletions.Event(), 100, true));
    // The call gave up on a method that is still held at the gate, so being told to stop does not
    // end the thread by force.
    EXPECT_FALSE(methodEnded);
    // The caller lets go of what the method uses; the method still holds it.
    used.reset();
    EXPECT_FALSE(watch.expired());
    fGate.Open();
    ASSERT_TRUE(WorkerThreads().WaitForThreads(60000));
    // Serves the queue and the event loop once more, to give a wrongly queued completion the
    // chance to show up before the check.
    WorkerThreads().ProcessMainThreadQueue();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sawStop);
    // 1000 elements of 7 each: the data was still intact when the method read it after the caller
    // had let go.
    EXPECT_EQ(sum, 7000);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(fCompletions.senders.empty());
}

TEST_F(MervoThreadsTest, AnExceptionInTheMethodIsRaisedAgainOnTheMainThread)
{
    int owner = 0;
    Register(&owner);
    try {
        // When the caller waits, the exception comes out of this very call.
        WorkerThreads().ExecuteMethod([] { throw Exception(QStringLiteral("waited for")); }, &owner,
                                      fCompletions.Event(), 60000, false);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("waited for"));
    }

    WorkerThreads().ExecuteMethod([] { throw Exception(QStringLiteral("not waited for")); }, &owner,
                                  fCompletions.Event(), -1);
    // Without a waiting caller the exception stays queued. This wait does not raise it; serving
    // the queue afterwards does.
    ASSERT_TRUE(WorkerThreads().WaitForThreads(60000));
    try {
        WorkerThreads().ProcessMainThreadQueue();
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("not waited for"));
    }
    // The exception was taken from the queue when it was raised, so a second pass finds nothing.
    EXPECT_NO_THROW(WorkerThreads().ProcessMainThreadQueue());
    EXPECT_TRUE(fCompletions.senders.empty());
}

TEST_F(MervoThreadsTest, WorkerThreadsReportToARegisteredOwnerOnly)
{
    int owner = 0;
    auto early = std::make_shared<TTestWorker>(&owner, fGate);
    try {
        WorkerThreads().Execute(early);
        ADD_FAILURE() << "started without an owner";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Owner not registered"));
    }
    // Resuming the worker directly is refused as well, so the check for an owner cannot be
    // bypassed that way.
    EXPECT_THROW(early->SetSuspended(false), Exception);

    Register(&owner);
    // Filled only by handlers that run on the main thread, so these lists need no lock.
    std::vector<TMervoWorkerThread*> done;
    std::vector<int> parts;
    auto makeWorker = [&] {
        auto worker = std::make_shared<TTestWorker>(&owner, fGate);
        worker->SetOnWorkDone([&](TMervoWorkerThread& sender) {
            EXPECT_TRUE(MainThread());
            done.push_back(&sender);
        });
        worker->SetOnSubWorkDone([&](TMervoWorkerThread&, const std::any& data) {
            // Throws if the worker sends anything but an int; TTestWorker sends 42.
            parts.push_back(std::any_cast<int>(data));
        });
        return worker;
    };

    auto finishing = makeWorker();
    WorkerThreads().Execute(finishing);
    // The gate is still closed, so the partial result arrives while the worker is running.
    ASSERT_TRUE(ProcessEventsUntil([&] { return parts.size() == 1; }));
    fGate.Open();
    ASSERT_TRUE(WorkerThreads().WaitForThreads(60000));
    EXPECT_EQ(done, std::vector<TMervoWorkerThread*>{finishing.get()});
    EXPECT_FALSE(finishing->fSawTerminate);

    // Unregistering tells the running worker to stop, and its completion is dropped.
    TGate never;
    // Uses a gate of its own because the fixture's is already open. As this one is never opened,
    // only the request to stop can end the worker.
    auto stopped = std::make_shared<TTestWorker>(&owner, never);
    stopped->SetOnWorkDone([&](TMervoWorkerThread& sender) { done.push_back(&sender); });
    WorkerThreads().Execute(stopped);
    WorkerThreads().UnregisterThreadOwner(&owner);
    ASSERT_TRUE(WorkerThreads().WaitForThreads(60000));
    EXPECT_TRUE(stopped->fSawTerminate);
    // Still the single entry from the first worker.
    EXPECT_EQ(done.size(), 1u);
}
