#include "cloud/HourvaneRestThread.h"
#include "cloud/HourvaneWaiting.h"
#include "controls/VistaProBar.h"

#include "CloudTestSupport.h"
#include "LocalHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TAnswer = TLocalHttpServer::TAnswer;

struct TStepLog
{
    std::mutex Lock;
    std::vector<std::string> Steps;
    void Add(const std::string& step)
    {
        std::lock_guard guard(Lock);
        Steps.push_back(step + (MainThread() ? "@main" : "@worker"));
    }
};

// A work item that records its steps and can raise in any of them.
class TRecordingItem : public THVANRestObj
{
public:
    TRecordingItem(TStepLog& log, std::string name, std::string raiseIn = {},
                   TMervoSignal* done = nullptr)
        : fLog(log), fName(std::move(name)), fRaiseIn(std::move(raiseIn)), fDone(done)
    {
        fDoPerformBefore = true;
        fDoPerformAfter = true;
    }
    void PerformBefore() override { Step("before"); }
    void Perform() override { Step("perform"); }
    void PerformAfter(bool failed) override
    {
        fLog.Add(fName + ".after(" + (failed ? fExceptionMsg.toStdString() : "ok") + ")");
        if (fDone)
            fDone->Set();
        if (fRaiseIn == "after")
            throw Exception(QStringLiteral("after broke"));
    }

private:
    void Step(const std::string& step)
    {
        fLog.Add(fName + "." + step);
        if (fRaiseIn == step)
            throw Exception(QString::fromStdString(step + " broke"));
    }

    TStepLog& fLog;
    std::string fName;
    std::string fRaiseIn;
    TMervoSignal* fDone;
};

class RestWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fServer.IsRunning());
        InitHourvaneREST();
    }
    void TearDown() override
    {
        FinalizeHourvaneREST();
        SetRestLimits(TRestLimits());
    }

    THVANRestClient Client() { return THVANRestClient(fServer.Url("/hv.php"), false); }

    TLocalHttpServer fServer;
};

TAnswer Delayed(const QByteArray& body, int delayMs)
{
    TAnswer a = TAnswer::Ok(body);
    a.DelayMs = delayMs;
    return a;
}

// Waits until Done holds (10 s at most): a step of another thread is known to have happened,
// not guessed from a pause a loaded machine may stretch. The worker's steps on this thread run
// meanwhile (the last call's after-step, which the worker waits for before its next item).
bool Eventually(const std::function<bool()>& done)
{
    for (int waited = 0; waited < 10000 && !done(); waited += 5) {
        WorkerThreads().ProcessMainThreadQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace

TEST_F(RestWorkerTest, ItemsRunInOrderWithTheirStepsOnTheRightThreads)
{
    TStepLog log;
    TMervoSignal done;
    THVANRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "a"));
    THVANRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "b", "before"));
    THVANRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "c", "perform"));
    THVANRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "d", "after"));
    THVANRestThread::Enqueue(std::make_unique<TRecordingItem>(log, "e", "", &done));
    ASSERT_TRUE(WorkerThreads().WaitForSignal(done, 10000));
    const std::vector<std::string> expected = {"a.before@main",
                                               "a.perform@worker",
                                               "a.after(ok)@main",
                                               "b.before@main",
                                               "b.after(before broke)@main",
                                               "c.before@main",
                                               "c.perform@worker",
                                               "c.after(perform broke)@main",
                                               "d.before@main",
                                               "d.perform@worker",
                                               "d.after(ok)@main",
                                               "e.before@main",
                                               "e.perform@worker",
                                               "e.after(ok)@main"};
    EXPECT_EQ(log.Steps, expected);
}

TEST_F(RestWorkerTest, WaitingCallsGetTheirReplyAndDroppedCallsGetMinusOne)
{
    fServer.Answer("/hv.php?fine", TAnswer::Ok("{\"v\": 3}"));
    THVANRestClient rest = Client();
    TJSON params;
    auto reply = rest.Call(QStringLiteral("fine"), &params, false);
    EXPECT_EQ(reply->ReadInteger(QStringLiteral("v")), 3);
    EXPECT_EQ(RestWaitDepth(), 0);

    // A call waiting off the main thread behind a long one, when the worker is stopped.
    fServer.Answer("/hv.php?long", Delayed("{}", 8000));
    std::unique_ptr<TJSON> first;
    std::unique_ptr<TJSON> second;
    std::thread caller([&] {
        THVANRestClient other = Client();
        TJSON p1;
        first = other.Call(QStringLiteral("long"), &p1, false);
    });
    EXPECT_TRUE(Eventually([&] { return fServer.Requests("/hv.php?long") == 1; }));
    std::thread queued([&] {
        THVANRestClient other = Client();
        TJSON p2;
        second = other.Call(QStringLiteral("fine"), &p2, false);
    });
    EXPECT_TRUE(Eventually([] { return RestQueueCount() == 1; }));
    QElapsedTimer timer;
    timer.start();
    THVANRestThread::SafeTerminate(true, true);
    // Not the held call's 8 s: its transfer is broken off.
    EXPECT_LT(timer.elapsed(), 4000);
    caller.join();
    queued.join();
    EXPECT_TRUE(IsRestError(first.get()));
    EXPECT_EQ(first->AsInteger(), -1);
    EXPECT_TRUE(IsRestError(second.get()));
    EXPECT_EQ(second->AsInteger(), -1);
    EXPECT_EQ(RestThreadState(), 0);

    // Once stopped, a call returns at once with -1, not waiting for a worker that is gone.
    timer.restart();
    auto late = rest.Call(QStringLiteral("fine"), &params, false);
    EXPECT_EQ(late->AsInteger(), -1);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(RestWorkerTest, FailureOfTheNetworkStepIsRaisedToTheWaitingCaller)
{
    fServer.Answer("/hv.php?slow", Delayed("{}", 1500));
    std::thread direct([&] {
        THVANRestClient other(fServer.Url("/hv.php"), true);
        TJSON p;
        (void)other.DoCall(QStringLiteral("slow"), &p, false);
    });
    EXPECT_TRUE(Eventually([&] { return fServer.Requests("/hv.php?slow") == 1; }));
    THVANRestClient rest = Client();
    TJSON params;
    QString error;
    try {
        (void)rest.Call(QStringLiteral("fine"), &params, false);
    } catch (const Exception& e) {
        error = e.Message();
    }
    direct.join();
    EXPECT_EQ(error, QStringLiteral("Rest call fine failed : Cannot call simultaniously"));
}

TEST_F(RestWorkerTest, AShortWaitRunsNoTimerAndNoInputAndRestoresTheCursor)
{
    // Several slices of the wait, and far enough under its quiet half second that a loaded
    // machine's slower round trip stays within it.
    fServer.Answer("/hv.php?second", Delayed("{}", 100));
    QWidget window;
    window.show();
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    struct TKeyCounter : QObject
    {
        int Keys = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                ++Keys;
            return false;
        }
    } keys;
    window.installEventFilter(&keys);
    QCoreApplication::postEvent(&window,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier));

    THVANRestClient rest = Client();
    TJSON params;
    (void)rest.Call(QStringLiteral("second"), &params, false);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(keys.Keys, 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(WaitDialog() == nullptr || !WaitDialog()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.Keys, 1);
}

TEST_F(RestWorkerTest, ALongWaitShowsTheDialogWhichNestedWaitsShare)
{
    fServer.Answer("/hv.php?outer", Delayed("{\"n\": 1}", 2500));
    fServer.Answer("/hv.php?inner", Delayed("{\"n\": 2}", 1000));
    QElapsedTimer clock;
    qint64 shownAt = -1;
    int maxShowCount = 0;
    int maxDepth = 0;
    bool modal = false;
    bool cursorWhileWaiting = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        cursorWhileWaiting = cursorWhileWaiting || QGuiApplication::overrideCursor() != nullptr;
        if (THVANWaitDialog* dialog = WaitDialog(); dialog && dialog->isVisible()) {
            if (shownAt < 0)
                shownAt = clock.elapsed();
            modal = dialog->windowModality() == Qt::ApplicationModal;
            maxShowCount = std::max(maxShowCount, dialog->ShowCount());
        }
        maxDepth = std::max(maxDepth, RestWaitDepth());
    });
    watch.start(20);
    std::unique_ptr<TJSON> inner;
    QTimer::singleShot(800, [&] {
        THVANRestClient nested = Client();
        TJSON p;
        inner = nested.Call(QStringLiteral("inner"), &p, false);
    });

    clock.start();
    THVANRestClient rest = Client();
    TJSON params;
    auto outer = rest.Call(QStringLiteral("outer"), &params, false);
    EXPECT_EQ(outer->ReadInteger(QStringLiteral("n")), 1);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->ReadInteger(QStringLiteral("n")), 2);
    // From half a second on, while the outer reply was held (the watch sees it only while it
    // shows); a loaded machine may see it late, never early.
    EXPECT_GE(shownAt, 450);
    EXPECT_TRUE(modal);
    EXPECT_EQ(maxShowCount, 2);
    EXPECT_EQ(maxDepth, 2);
    EXPECT_TRUE(cursorWhileWaiting);
    ASSERT_NE(WaitDialog(), nullptr);
    EXPECT_FALSE(WaitDialog()->isVisible());
    EXPECT_EQ(WaitDialog()->ShowCount(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(RestWaitDepth(), 0);
}

// While a call waits, the window paints what it asks for from the start (input stays shut
// out) and the wait box shows while the reply is held.
TEST_F(RestWorkerTest, AWaitKeepsTheWindowPaintingAndShowsItsBoxWhileTheReplyIsHeld)
{
    constexpr int held = 2000;
    fServer.Answer("/hv.php?slow", Delayed("{}", held));
    hvtest::TPaintProbe probe;
    probe.Start();
    probe.show();
    for (int i = 0; i < 500 && probe.Paints.empty(); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(probe.Paints.empty());
    probe.Start();
    THVANRestClient rest = Client();
    TJSON params;
    (void)rest.Call(QStringLiteral("slow"), &params, false);
    EXPECT_TRUE(probe.PaintedThroughAHeldWait(held));
}

// The box is made with the unit, hidden, before any call waits: its first making takes a
// moment (a long one on a busy machine) that a wait's first half second would otherwise spend
// without painting.
TEST_F(RestWorkerTest, TheWaitBoxIsMadeBeforeAnyCallWaits)
{
    ASSERT_NE(WaitDialog(), nullptr);
    EXPECT_FALSE(WaitDialog()->isVisible());
    EXPECT_EQ(WaitDialog()->ShowCount(), 0);
}

// Renders the wait dialog for a look at both scales (HV_SHOT_DIR=folder).
TEST(RestWaitDialogTest, LaysOutItsLabelAndBar)
{
    THVANWaitDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Please wait..."));
    EXPECT_EQ(dialog.Label()->text(), QStringLiteral("Waiting for active sync to complete"));
    EXPECT_EQ(dialog.width(), 397);
    const TVistaProBar* bar = dialog.ProgressBar();
    EXPECT_EQ(bar->x(), dialog.Label()->x());
    EXPECT_GE(bar->y(), dialog.Label()->geometry().bottom() + 10);
    EXPECT_EQ(bar->width(), 397 - bar->x() - 20);
    EXPECT_LE(bar->geometry().bottom(), dialog.height());
    // The band runs while the dialog shows and stops once it hides.
    EXPECT_FALSE(bar->MarqueeRunning());
    dialog.show();
    EXPECT_TRUE(bar->Marquee());
    EXPECT_TRUE(bar->MarqueeRunning());
    const QString shots = qEnvironmentVariable("HV_SHOT_DIR");
    if (!shots.isEmpty()) {
        for (int step = 0; step < 60; ++step)
            dialog.ProgressBar()->MarqueeTick();
        dialog.grab().save(QDir(shots).filePath(QStringLiteral("wait-dialog.png")));
    }
    dialog.hide();
    EXPECT_FALSE(bar->MarqueeRunning());
}
