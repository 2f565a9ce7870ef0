#include "cloud/HourvaneRestThread.h"

#include "cloud/HourvaneCloudProtocol.h"
#include "cloud/HourvaneWaiting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace {

// Every global of the unit lives here, so that a finalisation and a new initialisation (the
// tests do that) start from a clean state.
struct TRestUnit
{
    std::mutex Lock;
    std::shared_ptr<THVANRestQueue> Queue;
    std::shared_ptr<THVANRestThread> Thread;
};

TRestUnit& Unit()
{
    static TRestUnit unit;
    return unit;
}

std::atomic<uint8_t> gState{0};
std::atomic<bool> gRunning{false};
int gWaitDepth = 0; // main thread only
// How many of the worker's main-thread steps are running right now (main thread only). The
// worker waits for such a step, so a waiting call made inside one cannot go through it.
int gMainStepDepth = 0;

// Runs one of an item's main-thread steps, counted.
void MainStep(const std::function<void()>& step)
{
    ++gMainStepDepth;
    struct TDepth
    {
        ~TDepth() { --gMainStepDepth; }
    } depth;
    step();
}

constexpr int kWorkerWakeMs = 100;
// The slice stays well under the longest stretch a window may go without painting.
constexpr int kWaitSliceMs = 25;
constexpr int kTerminateWaitMs = 2000;

std::shared_ptr<THVANRestQueue> CurrentQueue()
{
    std::lock_guard lock(Unit().Lock);
    return Unit().Queue;
}

QString MessageOf(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// The busy cursor, pushed once and popped once.
class TBusyCursor
{
public:
    ~TBusyCursor()
    {
        if (fPushed)
            QGuiApplication::restoreOverrideCursor();
    }
    void Push()
    {
        if (fPushed || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        fPushed = true;
    }

private:
    bool fPushed = false;
};

class TDialogShowing
{
public:
    ~TDialogShowing()
    {
        if (fShown)
            HideWaitDialog();
    }
    void Show()
    {
        ShowWaitDialog();
        fShown = true;
    }

private:
    bool fShown = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// THVANRestEvent

void THVANRestEvent::Complete(std::unique_ptr<TJSON> result, bool isException,
                              const QString& exceptionMsg)
{
    if (fCompleting.exchange(true))
        return;
    fResultValue = std::move(result);
    fIsException = isException;
    fExceptionMsg = exceptionMsg;
    fSignal.Set();
}

// ---------------------------------------------------------------------------------------------
// THVANRestCall

THVANRestCall::THVANRestCall(THVANRestClient* rest, const QString& method, TJSON* params,
                             bool compression, std::shared_ptr<THVANRestEvent> event)
    : fRest(rest), fEvent(std::move(event)), fMethod(method), fParams(params),
      fCompression(compression)
{
    fDoPerformAfter = true;
    fDoPerformBefore = false;
}

THVANRestCall::~THVANRestCall()
{
    // Freed without having run: the caller must not wait for ever.
    if (fEvent)
        fEvent->Complete(std::make_unique<THVANErrorJSON>(HourvaneCloudProtocol::rcFailed), false,
                         QString());
}

void THVANRestCall::Perform()
{
    std::unique_ptr<TJSON> reply;
    QString failure;
    bool failed = false;
    try {
        reply = fRest->DoCall(fMethod, fParams, fCompression);
    } catch (const std::exception& e) {
        failed = true;
        failure = QStringLiteral("Rest call %1 failed : %2").arg(fMethod, MessageOf(e));
    } catch (...) {
        failed = true;
        failure = QStringLiteral("Rest call %1 failed : %2").arg(fMethod, QStringLiteral("?"));
    }
    if (fEvent)
        fEvent->Complete(std::move(reply), failed, failure);
    if (failed) {
        fExceptionMsg = failure;
        throw Exception(failure);
    }
}

void THVANRestCall::PerformAfter(bool failed)
{
    // fRest only names the sender here: the caller may have gone on already.
    THVANRestClient::Debug(fRest,
                           failed ? QStringLiteral("Call ") + fMethod + QStringLiteral(" failed...")
                                  : QStringLiteral("_Done"));
}

// ---------------------------------------------------------------------------------------------
// THVANRestQueue

THVANRestQueue::~THVANRestQueue()
{
    Clear();
}

void THVANRestQueue::Push(std::unique_ptr<THVANRestObj> msg)
{
    fItems.push_back(std::move(msg));
    fCount.store(static_cast<int>(fItems.size()));
}

std::unique_ptr<THVANRestObj> THVANRestQueue::Pop()
{
    if (fItems.empty())
        return nullptr;
    std::unique_ptr<THVANRestObj> item = std::move(fItems.front());
    fItems.pop_front();
    fCount.store(static_cast<int>(fItems.size()));
    return item;
}

THVANRestObj* THVANRestQueue::Peek() const
{
    return fItems.empty() ? nullptr : fItems.front().get();
}

void THVANRestQueue::SafePush(std::unique_ptr<THVANRestObj> msg)
{
    std::lock_guard lock(fCS);
    Push(std::move(msg));
}

std::unique_ptr<THVANRestObj> THVANRestQueue::SafePop()
{
    std::lock_guard lock(fCS);
    return Pop();
}

THVANRestObj* THVANRestQueue::SafePeek() const
{
    std::lock_guard lock(fCS);
    return Peek();
}

void THVANRestQueue::Clear()
{
    std::deque<std::unique_ptr<THVANRestObj>> dropped;
    {
        std::lock_guard lock(fCS);
        dropped.swap(fItems);
        fCount.store(0);
    }
    // Freed outside the lock: a freed call completes its waiter.
}

void THVANRestQueue::Signal()
{
    std::lock_guard lock(fCS);
    fEvent = true;
    fWake.notify_all();
}

bool THVANRestQueue::WaitAndReset(int timeOutMs)
{
    std::unique_lock lock(fCS);
    if (!fWake.wait_for(lock, std::chrono::milliseconds(timeOutMs), [this] { return fEvent; }))
        return false;
    fEvent = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// THVANRestThread

THVANRestThread::THVANRestThread(std::shared_ptr<THVANRestQueue> queue) : fQueue(std::move(queue))
{
}

void THVANRestThread::Enqueue(std::unique_ptr<THVANRestObj> msg)
{
    std::shared_ptr<THVANRestQueue> queue = CurrentQueue();
    if (!gRunning.load() || !queue)
        return; // msg is freed here
    queue->SafePush(std::move(msg));
    queue->Signal();
}

void THVANRestThread::SafeTerminate(bool clearQueue, bool waitForThreadToEnd)
{
    gRunning.store(false);
    // A transfer in progress ends within a second through the progress callback.
    AbortRestTransfers(true);
    std::shared_ptr<THVANRestQueue> queue;
    std::shared_ptr<THVANRestThread> thread;
    {
        std::lock_guard lock(Unit().Lock);
        queue = Unit().Queue;
        thread = Unit().Thread;
    }
    if (queue) {
        if (clearQueue)
            queue->Clear();
        queue->Signal();
    }
    if (!thread)
        return;
    thread->Terminate();
    if (waitForThreadToEnd)
        thread->WaitForTimeout(kTerminateWaitMs, true);
}

void THVANRestThread::Execute()
{
    gState.store(1);
    while (!Terminated()) {
        if (!fQueue->WaitAndReset(kWorkerWakeMs))
            continue;
        gState.store(2);
        try {
            HandleMsgs();
        } catch (...) {
            // The loop goes on whatever one item did.
        }
        gState.store(1);
    }
    gState.store(0);
}

void THVANRestThread::HandleMsgs()
{
    while (!Terminated()) {
        std::unique_ptr<THVANRestObj> item = fQueue->SafePop();
        if (!item)
            return;
        bool failed = false;
        const auto run = [&](const std::function<void()>& step) {
            try {
                step();
            } catch (const std::exception& e) {
                failed = true;
                item->fExceptionMsg = MessageOf(e);
            } catch (...) {
                failed = true;
                item->fExceptionMsg = QStringLiteral("Unknown exception");
            }
        };
        if (item->fDoPerformBefore)
            run([&] { Synchronize([&] { MainStep([&] { item->PerformBefore(); }); }); });
        // A failed before-step has no request to send.
        if (!failed)
            run([&] { item->Perform(); });
        if (item->fDoPerformAfter) {
            const bool stepFailed = failed;
            try {
                Synchronize([&] { MainStep([&] { item->PerformAfter(stepFailed); }); });
            } catch (const std::exception& e) {
                THVANRestClient::Debug(item.get(),
                                       QStringLiteral("After-step failed: ") + MessageOf(e));
            } catch (...) {
                THVANRestClient::Debug(item.get(), QStringLiteral("After-step failed"));
            }
        }
    }
}

uint8_t RestThreadState()
{
    return gState.load();
}

bool RestThreadRunning()
{
    return gRunning.load();
}

int RestQueueCount()
{
    const std::shared_ptr<THVANRestQueue> queue = CurrentQueue();
    return queue ? queue->Count() : 0;
}

int RestWaitDepth()
{
    return gWaitDepth;
}

void InitHourvaneREST()
{
    if (CurrentQueue())
        return;
    AbortRestTransfers(false);
    auto queue = std::make_shared<THVANRestQueue>();
    auto thread = std::make_shared<THVANRestThread>(queue);
    {
        std::lock_guard lock(Unit().Lock);
        Unit().Queue = queue;
        Unit().Thread = thread;
    }
    gState.store(0);
    gRunning.store(true);
    thread->Start();
    // The wait box is made now, while nothing waits: its first making (its fonts, its window)
    // takes a moment a waiting call would spend without painting, a long one on a busy machine.
    PrepareWaitDialog();
}

void FinalizeHourvaneREST()
{
    THVANRestThread::SafeTerminate(true, true);
    FreeWaitDialog();
    std::shared_ptr<THVANRestQueue> queue;
    {
        std::lock_guard lock(Unit().Lock);
        queue = std::move(Unit().Queue);
        Unit().Thread.reset();
    }
    // A worker that did not end in time still holds the queue; it ends with its transfer.
    if (queue)
        queue->Clear();
}

std::unique_ptr<TJSON> RestWaitingCall(THVANRestClient& rest, const QString& method, TJSON* params,
                                       bool compression)
{
    THVANRestClient::Debug(&rest, QStringLiteral("Call ") + method + QStringLiteral("... "));
    // Inside an item's main-thread step the worker waits for us: the call runs here, the
    // network lock being free while the worker waits.
    if (MainThread() && gMainStepDepth > 0)
        return rest.DoCall(method, params, compression);
    auto event = std::make_shared<THVANRestEvent>();
    THVANRestThread::Enqueue(
        std::make_unique<THVANRestCall>(&rest, method, params, compression, event));

    if (!MainThread() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        WorkerThreads().WaitForSignal(event->Signal(), -1);
    } else {
        ++gWaitDepth;
        struct TDepth
        {
            ~TDepth() { --gWaitDepth; }
        } depth;
        TBusyCursor cursor;
        TDialogShowing dialog;
        QElapsedTimer waited;
        waited.start();
        // At first only the worker's main-thread steps run: no input, no timer, nothing that
        // could change the model under the caller. The windows still paint what they ask for:
        // an update() posts an update request (one asked for inside a paint posts an "update
        // later" first, which turns into a request when delivered), and only those two are
        // delivered here, so a window never goes a slice without its paint.
        // The box is made ready in the first slice that finds no reply: when its time comes
        // it only shows, and is seen at once rather than after its window was made.
        bool prepared = false;
        while (!WorkerThreads().WaitForSignal(event->Signal(), kWaitSliceMs)) {
            cursor.Push();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            if (!prepared) {
                PrepareWaitDialog();
                prepared = true;
            }
            if (waited.elapsed() >= WaitDialogDelayMs())
                break;
        }
        if (!event->Completed()) {
            dialog.Show();
            QEventLoop loop;
            QTimer poll;
            poll.setInterval(kWaitSliceMs);
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (event->Completed())
                    loop.quit();
            });
            poll.start();
            if (!event->Completed())
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    std::unique_ptr<TJSON> reply = event->ExtractResult();
    if (event->IsException())
        throw Exception(event->ExceptionMsg());
    if (!reply)
        reply = std::make_unique<THVANErrorJSON>(HourvaneCloudProtocol::rcFailed);
    return reply;
}
