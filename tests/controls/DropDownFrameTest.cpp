/*
 * Checks the placement calculation against a table of rectangles, then drives real drop-down
 * windows through a shared fixture. The fixture builds a main window with a button and a line
 * edit, hosts a fresh frame under the button and records what the close-up callback reports. A
 * test then provokes a close and waits until the host object is really gone before it looks at the
 * counters. The time of the last close and the count of destroyed frames are static, so they are
 * reset before each test. Activation has to work on the display used, because opening waits for
 * the host to become the active window.
 */
#include "controls/DropDownFrame.h"

#include "KitTestSupport.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// --- Placement: one table ---

struct TPlaceCase
{
    const char* Name;
    QRect Caller;
    QSize Frame;
    QList<QRect> Areas;
    bool AdjustLeft;
    QRect Expected;
};

TEST(DropDownPlacement, StandsUnderTheCallerInsideTheNearestWorkArea)
{
    // QRect takes x, y, width and height, so this area ends just before x 1920 and y 1080.
    const QRect screen(0, 0, 1920, 1080);
    // Lies left of the main screen with negative x. A caller at x -100 must clamp against this
    // area's right edge at 0, giving -300, and not against the main screen.
    const QRect left(-1280, 0, 1280, 1024);
    // A bottom panel of 40 px: the work area ends at 1040.
    const QRect panel(0, 0, 1920, 1040);
    // The first row gives x = 500 + 80 + 2 - 300 = 282 and y = 100 + 24 - 3 = 121; left aligned, x
    // is 500 - 2 = 498. With the caller at x 10 the same sum gives -208, which clamps to 0. Cut
    // below leaves 1080 - 321 = 759 px of height, while "fits just" ends exactly at 821 + 219 =
    // 1040. Without any area nothing is aligned or clamped, and x stays the caller's own 500.
    const TPlaceCase cases[] = {
        // Right edge 2 px right of the caller's, 3 px overlap at the top.
        {"adjust left",
         QRect(500, 100, 80, 24),
         QSize(300, 200),
         {screen},
         true,
         QRect(282, 121, 300, 200)},
        {"left aligned",
         QRect(500, 100, 80, 24),
         QSize(300, 200),
         {screen},
         false,
         QRect(498, 121, 300, 200)},
        {"adjust left clamps at the left edge",
         QRect(10, 100, 80, 24),
         QSize(300, 200),
         {screen},
         true,
         QRect(0, 121, 300, 200)},
        {"left aligned clamps at the right edge",
         QRect(1800, 100, 80, 24),
         QSize(300, 200),
         {screen},
         false,
         QRect(1620, 121, 300, 200)},
        {"left aligned at the left edge",
         QRect(0, 100, 80, 24),
         QSize(300, 200),
         {screen},
         false,
         QRect(0, 121, 300, 200)},
        {"adjust left at the right edge",
         QRect(1840, 100, 80, 24),
         QSize(300, 200),
         {screen},
         true,
         QRect(1620, 121, 300, 200)},
        // Near the bottom, more room above: upwards, its bottom on the caller's top.
        {"upwards",
         QRect(500, 950, 80, 24),
         QSize(300, 400),
         {screen},
         true,
         QRect(282, 550, 300, 400)},
        // Neither fits, more room below: cut at the bottom.
        {"cut below",
         QRect(500, 300, 80, 24),
         QSize(300, 1000),
         {screen},
         true,
         QRect(282, 321, 300, 759)},
        // Neither fits, more room above: upwards and cut at the top.
        {"cut above",
         QRect(500, 700, 80, 24),
         QSize(300, 1000),
         {screen},
         true,
         QRect(282, 0, 300, 700)},
        {"wider than the screen",
         QRect(500, 100, 80, 24),
         QSize(2500, 200),
         {screen},
         true,
         QRect(0, 121, 1920, 200)},
        // The caller on the left screen: that screen's edges count.
        {"two screens",
         QRect(-100, 100, 80, 24),
         QSize(300, 200),
         {screen, left},
         false,
         QRect(-300, 121, 300, 200)},
        {"two screens, wider than the left one",
         QRect(-100, 100, 80, 24),
         QSize(1500, 200),
         {screen, left},
         true,
         QRect(-1280, 121, 1280, 200)},
        // The panel's strut: what would reach below 1040 opens upwards.
        {"bottom panel",
         QRect(500, 900, 80, 24),
         QSize(300, 200),
         {panel},
         true,
         QRect(282, 700, 300, 200)},
        {"bottom panel, fits just",
         QRect(500, 800, 80, 24),
         QSize(300, 219),
         {panel},
         true,
         QRect(282, 821, 300, 219)},
        {"no screens",
         QRect(500, 100, 80, 24),
         QSize(300, 200),
         {},
         true,
         QRect(500, 121, 300, 200)},
    };
    // A mismatch does not end the loop, so one run reports every wrong row by its name.
    for (const TPlaceCase& c : cases)
        EXPECT_EQ(DropDownPlacement(c.Caller, c.Frame, c.Areas, c.AdjustLeft), c.Expected)
            << c.Name;
}

// --- The host ---

class TTestFrame : public TDropDownFrameBase
{
public:
    // The size set here is what the host is measured against: 200 x 120 plus one pixel on each
    // side makes the 202 x 122 expected later.
    TTestFrame()
    {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("Edit"));
        layout->addWidget(Edit);
        resize(200, 120);
    }
    // Counting here lets a test see that a frame was freed without touching the freed object.
    ~TTestFrame() override { ++Destroyed; }

    // Owned by the frame as a Qt child. It is the control that should get the focus, and the tests
    // send their key presses to it.
    QLineEdit* Edit;
    // Static, so that it can still be read after the last frame is gone. It runs on across tests
    // unless SetUp clears it.
    static inline int Destroyed = 0;
};

class DropDownHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The guards count from the last close, which is kept beyond a single window. Without the
        // reset, a close in an earlier test could make the first open here be refused.
        TDropDownFrame::ResetLastCloseTick();
        TTestFrame::Destroyed = 0;
        fMain = std::make_unique<QWidget>();
        fMain->setGeometry(100, 100, 400, 300);
        fButton = new QPushButton(QStringLiteral("Settings"), fMain.get());
        fButton->setGeometry(300, 10, 80, 24);
        fOther = new QLineEdit(fMain.get());
        fOther->setGeometry(10, 200, 100, 24);
        fMain->show();
        fMain->activateWindow();
        // Later steps move the activation away from this window and back to it, which means little
        // unless it was active to begin with. A failed assertion here keeps the test body from
        // running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(fMain.get()));
    }
    void TearDown() override
    {
        // Deletes the button and the line edit too, as they are children, and with the button any
        // host still parented to it.
        fMain.reset();
        // Objects released with deleteLater wait for their event. Sending it now destroys them
        // inside this test, so they cannot add to the next test's counter.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Opens a fresh frame under the button; the host, or null when nothing showed.
    TDropDownFrame* Open(TTestFrame** frameOut = nullptr,
                         TDropDownFrameOptions options = ddFreeOnClose | ddAdjustLeft |
                                                         ddFocusFrame)
    {
        // Nothing in this method deletes the frame. It relies on ddFreeOnClose being among the
        // options, as it is in the default and in each call that passes its own.
        auto* frame = new TTestFrame;
        // A refused open frees the frame before ExecuteEx returns. The guard turns null in that
        // case, while the raw pointer would be left dangling.
        QPointer<TTestFrame> guard(frame);
        // Starts from zero for each open, so a test that opens several times can expect exactly
        // one close-up per window.
        fCloseUps = 0;
        // True comes back for a refused open as well, so this result does not tell whether a
        // window is showing; the guard below does.
        EXPECT_TRUE(TDropDownFrame::ExecuteEx(
            fButton,
            [this](TDropDownFrameBase* sender, bool cancelled) {
                ++fCloseUps;
                fLastCancelled = cancelled;
                fLastSender = sender;
            },
            frame, options));
        // Hands out null when the frame was already freed, which is how a caller recognises the
        // refusal.
        if (frameOut)
            *frameOut = guard;
        if (!guard)
            return nullptr;
        TDropDownFrame* host = TDropDownFrame::HostOf(frame);
        if (host) {
            // Activation arrives through the event loop. A test that goes on to deactivate the
            // host needs it to have been active first.
            EXPECT_TRUE(kittest::WaitFor([host] { return QApplication::activeWindow() == host; }));
        }
        return host;
    }

    static bool Gone(const QPointer<TDropDownFrame>& host)
    {
        // Each poll delivers the pending deferred deletions and then looks at the guarded pointer,
        // which Qt clears when the object is destroyed. The result is false if the host still
        // exists when the wait runs out.
        return kittest::WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return host.isNull();
        });
    }

    TFakeClock fClock;
    // Built from fClock and therefore declared after it: members are destroyed in reverse order,
    // so this one goes while the clock still exists.
    TScopedClock fScoped{fClock};
    std::unique_ptr<QWidget> fMain;
    // Owned by fMain, like fOther. A test that deletes the button itself must set this to null.
    QPushButton* fButton = nullptr;
    QLineEdit* fOther = nullptr;
    int fCloseUps = 0;
    bool fLastCancelled = false;
    // May point to a frame that has since been freed, so compare its address and do not
    // dereference it.
    TDropDownFrameBase* fLastSender = nullptr;
};

TEST_F(DropDownHost, OpensUnderTheButtonFocusedAndClosesOnceWithTheFrameFreed)
{
    TTestFrame* frame = nullptr;
    QPointer<TDropDownFrame> host = Open(&frame);
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->parentWidget(), fButton);
    EXPECT_TRUE(host->windowFlags() & Qt::Tool);
    EXPECT_TRUE(host->windowFlags() & Qt::FramelessWindowHint);
    // Qt::Tool contains the bits of Qt::Popup, so the window type has to be masked out and
    // compared as a whole.
    EXPECT_FALSE((host->windowFlags() & Qt::WindowType_Mask) == Qt::Popup);
    EXPECT_EQ(QApplication::focusWidget(), frame->Edit);
    const QPoint buttonBottomRight = fButton->mapToGlobal(QPoint(80, 24));
    // QRect::right() is left + width - 1, so adding 1 gives the edge just past the window. The
    // button is 80 px wide, so the mapped point lies just past its right edge too.
    EXPECT_EQ(host->geometry().right() + 1, buttonBottomRight.x() + 2);
    EXPECT_EQ(host->geometry().top(), buttonBottomRight.y() - 3);
    EXPECT_EQ(host->size(), QSize(202, 122));
    EXPECT_EQ(frame->geometry(), QRect(1, 1, 200, 120));

    // Focus and activation to the main window: closed, a pass later, once.
    fMain->activateWindow();
    fOther->setFocus();
    ASSERT_TRUE(Gone(host));
    EXPECT_EQ(fCloseUps, 1);
    EXPECT_TRUE(fLastCancelled);
    // The frame is already destroyed at this point; only the two addresses are compared.
    EXPECT_EQ(fLastSender, frame);
    EXPECT_EQ(TTestFrame::Destroyed, 1);
}

TEST_F(DropDownHost, ClickGuardAndReopenGuardCountFromTheLastClose)
{
    EXPECT_TRUE(TDropDownFrame::CanClick());
    QPointer<TDropDownFrame> host = Open();
    ASSERT_TRUE(host);
    host->close();
    ASSERT_TRUE(Gone(host));

    // The boundaries are checked to the millisecond after the close: at 250 a click is still
    // refused, at 251 it is accepted, at 999 opening is refused and at 1000 it works.
    fClock.AdvanceSeconds(0.250);
    EXPECT_FALSE(TDropDownFrame::CanClick());
    fClock.AdvanceSeconds(0.001);
    EXPECT_TRUE(TDropDownFrame::CanClick());

    // Between the click guard and a second: refused, the frame freed, still True.
    fClock.AdvanceSeconds(0.748); // 999 ms
    TTestFrame* frame = nullptr;
    EXPECT_EQ(Open(&frame), nullptr);
    EXPECT_EQ(frame, nullptr);
    // One frame was freed with the first window and the second by the refusal.
    EXPECT_EQ(TTestFrame::Destroyed, 2);
    // A refused frame the caller keeps is left to it.
    auto kept = std::make_unique<TTestFrame>();
    // Without ddFreeOnClose the refusal must leave the frame alone, since the unique_ptr will
    // delete it.
    EXPECT_TRUE(TDropDownFrame::ExecuteEx(fButton, nullptr, kept.get(), ddAdjustLeft));
    EXPECT_EQ(kept->parentWidget(), nullptr);

    // Counted from the close at the start. The two refused attempts at 999 ms must not restart the
    // second, or this open would fail.
    fClock.AdvanceSeconds(0.001); // 1000 ms
    host = Open();
    ASSERT_TRUE(host);
    host->close();
    ASSERT_TRUE(Gone(host));
}

TEST_F(DropDownHost, EnterLeavesItOpenAndReportsNotCancelled)
{
    TTestFrame* frame = nullptr;
    QPointer<TDropDownFrame> host = Open(&frame);
    ASSERT_TRUE(host);
    QTest::keyClick(frame->Edit, Qt::Key_Return);
    // Gives a close that was merely queued the chance to happen before the host is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(host && host->isVisible());
    EXPECT_FALSE(host->Cancelled());
    TDropDownFrame::CloseFrame(frame);
    ASSERT_TRUE(Gone(host));
    EXPECT_EQ(fCloseUps, 1);
    // The state set by Enter has to last until the later close and reach the callback.
    EXPECT_FALSE(fLastCancelled);
}

TEST_F(DropDownHost, EscapeNoControlTookClosesCancelled)
{
    TTestFrame* frame = nullptr;
    QPointer<TDropDownFrame> host = Open(&frame);
    ASSERT_TRUE(host);
    // Enter first marks the drop-down as not cancelled, so the test shows that Escape overrides
    // it.
    QTest::keyClick(frame->Edit, Qt::Key_Return);
    QTest::keyClick(frame->Edit, Qt::Key_Escape);
    ASSERT_TRUE(Gone(host));
    EXPECT_EQ(fCloseUps, 1);
    EXPECT_TRUE(fLastCancelled);
}

TEST_F(DropDownHost, APressOnTheOpeningButtonClosesAndDoesNotReopen)
{
    int opened = 0;
    QObject::connect(fButton, &QPushButton::clicked, [&] {
        // The press closes the window and the release then emits clicked. The fake clock has not
        // moved since the close, so the guard refuses and the second click opens nothing.
        if (!TDropDownFrame::CanClick(fButton))
            return;
        ++opened;
        TDropDownFrame::Execute(fButton, nullptr, new TTestFrame, true, true, true);
    });
    QTest::mouseClick(fButton, Qt::LeftButton);
    ASSERT_EQ(opened, 1);
    // The host is a child of the button it was opened from, so it can be found without a pointer
    // from Execute.
    QPointer<TDropDownFrame> host = fButton->findChild<TDropDownFrame*>();
    ASSERT_TRUE(host);
    // The window manager does not move the activation for this press; the filter closes it.
    QTest::mouseClick(fButton, Qt::LeftButton);
    ASSERT_TRUE(Gone(host));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(fButton->findChild<TDropDownFrame*>(), nullptr);
}

// While the tag says updating, a close or a deactivation is only recorded as a further bit.
// StopUpdate then clears the tag and acts on what was recorded: a requested close wins, and a mere
// deactivation makes the host ask for the activation back.
TEST_F(DropDownHost, TheTagDefersCloseAndDeactivationUntilTheUpdateEnds)
{
    struct TCase
    {
        const char* Name;
        bool CloseDuring;
        bool DeactivateDuring;
        bool RefuseActivation;
        bool StartTwice;
        bool OpenAfter;
    };
    const TCase cases[] = {
        {"nothing meanwhile", false, false, false, false, true},
        {"close deferred", true, false, false, false, false},
        {"close and deactivation: close wins", true, true, false, false, false},
        {"focus given back", false, true, false, false, true},
        {"activation refused: closed after 500 ms", false, true, true, false, false},
        {"two starts end with one stop", false, false, false, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Moves past the one-second reopen guard left by the previous row's close.
        fClock.AdvanceSeconds(2);
        TTestFrame* frame = nullptr;
        QPointer<TDropDownFrame> host = Open(&frame);
        ASSERT_TRUE(host);
        frame->StartUpdate();
        // Starts are not counted: the tag reads the same after a second one, and a single
        // StopUpdate ends both.
        if (c.StartTwice)
            frame->StartUpdate();
        EXPECT_EQ(frame->Tag(), ddtUpdating);
        if (c.DeactivateDuring) {
            fMain->activateWindow();
            fOther->setFocus();
            // The window system reports the deactivation later, so the bit has to be waited for
            // before the update may end.
            EXPECT_TRUE(kittest::WaitFor([&] { return (frame->Tag() & ddtDeactivated) != 0; }));
        }
        if (c.CloseDuring) {
            frame->CloseDropDown();
            QCoreApplication::processEvents();
            EXPECT_TRUE(frame->Tag() & ddtCloseRequested);
        }
        ASSERT_TRUE(host && host->isVisible());
        // Replaces the request with one that does nothing, as if the window manager had ignored
        // it. It must be in place before StopUpdate, which makes the request.
        if (c.RefuseActivation)
            host->SetActivationRequest([](QWidget*) {});
        frame->StopUpdate();
        EXPECT_EQ(frame->Tag(), 0);
        if (c.OpenAfter) {
            ASSERT_TRUE(kittest::WaitFor([&] { return QApplication::activeWindow() == host; }));
            // Leaves time for a late close to show itself before the host is taken to have stayed
            // open.
            QTest::qWait(20);
            EXPECT_TRUE(host && host->isVisible());
            if (c.DeactivateDuring) {
                EXPECT_TRUE(host->isAncestorOf(QApplication::focusWidget()));
            }
            // Rows that end with an open window close it here, so that the wait and the count
            // below hold for all rows.
            host->close();
        }
        ASSERT_TRUE(Gone(host));
        EXPECT_EQ(fCloseUps, 1);
    }
}

TEST_F(DropDownHost, AFrameTheCallerKeepsIsHandedBack)
{
    auto frame = std::make_unique<TTestFrame>();
    fCloseUps = 0;
    ASSERT_TRUE(TDropDownFrame::ExecuteEx(
        fButton, [this](TDropDownFrameBase*, bool) { ++fCloseUps; }, frame.get(),
        ddAdjustLeft | ddFocusFrame));
    QPointer<TDropDownFrame> host = TDropDownFrame::HostOf(frame.get());
    ASSERT_TRUE(host);
    host->close();
    ASSERT_TRUE(Gone(host));
    EXPECT_EQ(fCloseUps, 1);
    // The frame must have no parent again; otherwise the window tree and the unique_ptr would both
    // delete it.
    EXPECT_EQ(frame->parentWidget(), nullptr);
    EXPECT_EQ(TTestFrame::Destroyed, 0);
}

TEST_F(DropDownHost, TheCallerGoingFirstTakesTheWindowAndLeavesNothingBehind)
{
    // Freed with the caller, the close-up event not called into a caller that is going.
    TTestFrame* frame = nullptr;
    QPointer<TDropDownFrame> host = Open(&frame);
    ASSERT_TRUE(host);
    delete fButton;
    fButton = nullptr;
    // Checked without waiting: as a child of the button, the host is destroyed within the delete
    // itself.
    EXPECT_TRUE(host.isNull());
    EXPECT_EQ(TTestFrame::Destroyed, 1);
    EXPECT_EQ(fCloseUps, 0);
    // Runs the event loop for a moment, so that a call still queued for the destroyed window would
    // surface in this test.
    QTest::qWait(20);
    // A kept frame survives its host and its caller.
    fClock.AdvanceSeconds(2);
    auto* button = new QPushButton(fMain.get());
    button->show();
    auto kept = std::make_unique<TTestFrame>();
    ASSERT_TRUE(TDropDownFrame::ExecuteEx(button, nullptr, kept.get(), ddFocusFrame));
    delete button;
    // Had the frame still been a child of the host, deleting the button would have freed it and
    // the reset below would free it again.
    EXPECT_EQ(kept->parentWidget(), nullptr);
    kept.reset();
    QTest::qWait(20);
}

TEST_F(DropDownHost, NoCloseOnHostFocusAndCloseOnReturn)
{
    // Focus back on the host control keeps the drop-down.
    QPointer<TDropDownFrame> host = Open(nullptr, ddFreeOnClose | ddNoCloseOnHostFocus);
    ASSERT_TRUE(host);
    fMain->activateWindow();
    fButton->setFocus();
    QTest::qWait(20);
    EXPECT_TRUE(host);
    host->close();
    ASSERT_TRUE(Gone(host));

    // Enter closes at once, not cancelled.
    fClock.AdvanceSeconds(2);
    TTestFrame* frame = nullptr;
    host = Open(&frame, ddFreeOnClose | ddFocusFrame | ddCloseOnReturnPressed);
    ASSERT_TRUE(host);
    // The same key leaves the window open in the Enter test; ddCloseOnReturnPressed makes the
    // difference.
    QTest::keyClick(frame->Edit, Qt::Key_Return);
    ASSERT_TRUE(Gone(host));
    EXPECT_FALSE(fLastCancelled);
}

TEST_F(DropDownHost, ShotsAtBothRatios)
{
    TTestFrame* frame = nullptr;
    QPointer<TDropDownFrame> host = Open(&frame);
    ASSERT_TRUE(host);
    frame->Edit->setText(QStringLiteral("A rather long text that does not fit the edit at all"));
    for (const qreal ratio : {1.0, 2.0}) {
        // The pixel size grows with the ratio while the logical size stays the host's, so render
        // fills the image at both ratios. The ratio has to be set before anything is painted.
        QImage image(host->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        host->render(&image);
        kittest::SaveShot(image, QStringLiteral("dropdown-host-%1x.png").arg(ratio));
    }
    host->close();
    ASSERT_TRUE(Gone(host));
}

} // namespace
