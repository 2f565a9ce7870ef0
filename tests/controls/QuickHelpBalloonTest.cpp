/*
 * Checks the balloon hints in three stages: hint texts and stem geometry as plain calculations,
 * real balloon windows driven by hand-made Qt events, and composed pictures for looking at. The
 * geometry tests feed made-up text sizes into Calc, shift the result to an anchor and let
 * CheckPosition flip it, so they need no window. The window tests share a fixture whose callbacks
 * append to one list, which makes the order of close, timeout, click and link reports testable.
 * Balloons for control hints depend on process-wide state (the global controller,
 * BalloonHintsEnabled, the current hint window), so tests cancel or restore it before the next one
 * runs.
 */
#include "controls/QuickHelpBalloon.h"

#include "KitTestSupport.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// Texts

TEST(BalloonText, ShortHintFlagAndSplit)
{
    // The same raw hint goes to both functions: BalloonHintAllowed looks at the leading "!", and
    // ParseBalloonText drops it. So "!Always~Shown" is allowed on a disabled control and still
    // yields "Always" and "Shown". Split is kept apart from Header because "Message~" has an empty
    // header but does contain the separator.
    const struct
    {
        const char* Hint;
        bool Enabled;
        bool Allowed;
        const char* Msg;
        const char* Header;
        bool Split;
    } cases[] = {
        {"Starts the timer~Timer", true, true, "Starts the timer", "Timer", true},
        {"Starts the timer~Timer", false, false, "Starts the timer", "Timer", true},
        {"!Always~Shown", false, true, "Always", "Shown", true},
        {"!Only a message", false, true, "Only a message", "", false},
        // Only "~" splits: a ";" stays part of the message, when sizing and when showing.
        {"Hours; minutes", true, true, "Hours; minutes", "", false},
        {"a~b~c", true, true, "a", "b~c", true},
        {"Message~", true, true, "Message", "", true},
        {"!", false, true, "", "", false},
    };
    for (const auto& c : cases) {
        const QString hint = QString::fromUtf8(c.Hint);
        SCOPED_TRACE(hint.toStdString());
        EXPECT_EQ(BalloonHintAllowed(hint, c.Enabled), c.Allowed);
        const TBalloonText text = ParseBalloonText(hint);
        EXPECT_EQ(text.Msg, QString::fromUtf8(c.Msg));
        EXPECT_EQ(text.Header, QString::fromUtf8(c.Header));
        EXPECT_EQ(text.HasSeparator, c.Split);
    }
    // The cut at "|" leaves the "~" in place, so the short hint can still be split into message
    // and header afterwards.
    EXPECT_EQ(GetShortHint(QStringLiteral("Short~Title|The long hint for the status bar")),
              QStringLiteral("Short~Title"));
    EXPECT_EQ(GetShortHint(QStringLiteral("No bar")), QStringLiteral("No bar"));
    // A break makes a message multi-line when text follows it: "one\r\ntwo" counts, while the
    // trailing break of "one\r\n" does not. The Unicode line separator U+2028 counts as a break
    // too.
    EXPECT_TRUE(IsMultiLineMessage(QStringLiteral("one\r\ntwo")));
    EXPECT_TRUE(IsMultiLineMessage(QStringLiteral("one") + QChar(0x2028) + QStringLiteral("two")));
    EXPECT_FALSE(IsMultiLineMessage(QStringLiteral("one\r\n")));
    EXPECT_FALSE(IsMultiLineMessage(QStringLiteral("one line")));
}

// ---------------------------------------------------------------------------------------------
// Geometry

TBalloonContent Content(bool header, bool multiLine, int switchHeight = 0)
{
    // Fixed sizes stand in for measured text, so the expected pixels do not depend on installed
    // fonts. Two lines are 34 high, twice the 17 of one line; without a header HeaderSize keeps
    // its default.
    TBalloonContent c;
    if (header)
        c.HeaderSize = QSize(80, 22);
    c.MsgSize = QSize(150, multiLine ? 34 : 17);
    c.MultiLineMsg = multiLine;
    c.SwitchHeight = switchHeight;
    return c;
}

// The line count matters only when there is a header: the tip is 12 for both headerless cases, but
// 19 with one message line and 21 with two. Height and width stay equal, and the distance from the
// body's edge is 16 throughout.
TEST(BalloonGeometry, StemSizeFollowsHeaderAndLines)
{
    const struct
    {
        bool Header;
        bool MultiLine;
        int Tip;
    } cases[] = {{false, false, 12}, {false, true, 12}, {true, false, 19}, {true, true, 21}};
    for (const auto& c : cases) {
        TBalloonGeometry g;
        g.Calc(Content(c.Header, c.MultiLine), bpRightDown);
        EXPECT_EQ(g.TipHeight(), c.Tip);
        EXPECT_EQ(g.TipWidth(), c.Tip);
        EXPECT_EQ(g.TipDelta(), 16);
    }
}

TEST(BalloonGeometry, StemTipLiesOnTheOriginForEveryPosition)
{
    // Calc lays out bpAuto like bpLeftDown, which is why bpAuto counts as left and not as up in
    // the expectations below. The choice by screen quarter is made later, in CheckPosition.
    for (const TJvBalloonPosition p : {bpAuto, bpLeftDown, bpRightDown, bpLeftUp, bpRightUp}) {
        SCOPED_TRACE(static_cast<int>(p));
        TBalloonGeometry g;
        const TBalloonRect r = g.Calc(Content(true, false), p);
        // Calc returns a rectangle relative to the anchor, so the stem's tip is at (0, 0) until a
        // caller offsets the rectangle to the real anchor point.
        EXPECT_EQ(g.StemPoint(r, p), QPoint(0, 0));
        // The stem's near edge stays 16 pixels inside the body's edge on its side.
        const TBalloonRect body = g.RoundRect();
        // Body and stem are measured from the balloon's own top-left corner, unlike r, which is
        // relative to the anchor. For an upward balloon the body therefore starts at 0, for a
        // downward one the stem does.
        const TBalloonRect stem = g.StemRect();
        const bool left = p == bpAuto || p == bpLeftDown || p == bpLeftUp;
        if (left)
            EXPECT_EQ(body.Right - stem.Right, 16);
        else
            EXPECT_EQ(stem.Left - body.Left, 16);
        // Down: the stem sits on top and the body below it; Up: the other way round.
        const bool up = p == bpLeftUp || p == bpRightUp;
        // The lower part begins one pixel before the upper part's Bottom, so the two pieces join
        // without a gap. Changing either offset alone would break this.
        EXPECT_EQ(stem.Top, up ? body.Bottom - 1 : 0);
        EXPECT_EQ(body.Top, up ? 0 : stem.Bottom - 1);
        // The shape covers the tip's corner pixel and nothing beside the stem.
        const QRegion region = g.Region();
        // Region uses the balloon's own coordinates, so the tip is computed again from the same
        // rectangle moved to (0, 0).
        const QPoint tip = g.StemPoint(TBalloonRect{0, 0, r.Width(), r.Height()}, p);
        // The probe sits just inside the tip: one pixel to the left for left balloons, and one row
        // down or two rows up, depending on where the body lies.
        EXPECT_TRUE(
            region.contains(QPoint(left ? tip.x() - 1 : tip.x(), up ? tip.y() - 2 : tip.y() + 1)));
        // On the same row, a point two or three pixels past the stem's outer edge must be free,
        // since the region shapes the window.
        EXPECT_FALSE(region.contains(
            QPoint(left ? tip.x() + 2 : tip.x() - 3, up ? tip.y() - 2 : tip.y() + 1)));
    }
    // "Up" balloons rise above the anchor by the switch height (a control's height).
    TBalloonGeometry g;
    // With a switch height of 24 the tip lies 24 pixels above the anchor instead of on it, which
    // leaves a control of that height uncovered.
    const TBalloonRect r = g.Calc(Content(true, false, 24), bpRightUp);
    EXPECT_EQ(g.StemPoint(r, bpRightUp), QPoint(0, -24));
}

TEST(BalloonGeometry, FlipsToStayInsideTheWorkArea)
{
    // The centre is (500, 400), which decides the automatic cases: (300, 300) is left of it and
    // above it, so bpAuto becomes bpLeftUp, while (700, 600) becomes bpRightDown.
    const QRect area(0, 0, 1000, 800);
    const struct
    {
        TJvBalloonPosition From;
        QPoint Anchor;
        TJvBalloonPosition To;
    } cases[] = {
        {bpLeftDown, QPoint(500, 790), bpLeftUp}, // crosses the bottom edge
        {bpRightDown, QPoint(500, 790), bpRightUp},
        {bpRightDown, QPoint(990, 300), bpLeftDown}, // crosses the right edge
        {bpRightUp, QPoint(990, 300), bpLeftUp},
        {bpLeftDown, QPoint(10, 300), bpRightDown},   // crosses the left edge
        {bpLeftUp, QPoint(500, 10), bpLeftDown},      // crosses the top edge
        {bpLeftUp, QPoint(10, 10), bpRightDown},      // top-left corner: both
        {bpRightDown, QPoint(500, 300), bpRightDown}, // room enough
        // Automatic: chosen by the quarter of the work area the stem point lies in.
        {bpAuto, QPoint(300, 300), bpLeftUp},
        {bpAuto, QPoint(700, 300), bpRightUp},
        {bpAuto, QPoint(300, 600), bpLeftDown},
        {bpAuto, QPoint(700, 600), bpRightDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.From) << " at " << c.Anchor.x() << "," << c.Anchor.y());
        TBalloonGeometry g;
        // The order matters: Calc gives a rectangle around the origin, Offset moves it to the
        // anchor, and only then can CheckPosition compare it with the work area.
        TBalloonRect r = g.Calc(Content(true, false), c.From);
        r.Offset(c.Anchor.x(), c.Anchor.y());
        g.CheckPosition(r, area);
        // A flip changes both the stored position and r. StemPoint needs the new position, because
        // the tip sits at a different corner of the rectangle after a flip.
        EXPECT_EQ(g.Position(), c.To);
        // The stem still points at the anchor.
        EXPECT_EQ(g.StemPoint(r, g.Position()), c.Anchor);
    }
}

// ---------------------------------------------------------------------------------------------
// Windows

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& local,
               Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports in buttons() what is held after the event, so a release must not list the button
    // just let go. A move passed with Qt::NoButton ends up with no buttons held.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons,
                      Qt::NoModifier);
    // sendEvent delivers synchronously and straight to the target, so handlers have run on return
    // and a point outside the widget still reaches it.
    QApplication::sendEvent(target, &event);
}

// Press and release points are separate so that a test can press on one part and let go on
// another. The release goes to the same widget even when it lies outside, as it does for a widget
// that has grabbed the mouse on press.
void Click(QWidget* target, const QPoint& press, const QPoint& release)
{
    SendMouse(target, QEvent::MouseButtonPress, press);
    SendMouse(target, QEvent::MouseMove, release, Qt::NoButton);
    SendMouse(target, QEvent::MouseButtonRelease, release);
}

// Gives each test a visible anchor window and a balloon with two links, and records the balloon's
// callbacks in events in the order they fire. Tests compare the whole list, so an extra or
// misplaced report fails as well as a lacking one.
class Balloons : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitControlKit(); }

    void SetUp() override
    {
        window.setWindowTitle(QStringLiteral("Anchor"));
        window.setGeometry(100, 120, 400, 300);
        window.show();
        // Lets the window system handle the show request before a test maps window coordinates to
        // the screen.
        QApplication::processEvents();
        balloon.Links = QStringList{QStringLiteral("<< Prev"), QStringLiteral("Next >>")};
        balloon.OnClose = [this](TQuickHelpBalloonHint*) { events << QStringLiteral("close"); };
        balloon.OnHintTimeOut = [this](TQuickHelpBalloonHint*) {
            events << QStringLiteral("timeout");
        };
        balloon.OnBalloonClick = [this](TQuickHelpBalloonHint*) {
            events << QStringLiteral("click");
        };
        // The bool reference is left untouched, so the balloon goes on with its default handling;
        // after a link click that means closing. The index counts from 0: "Next >>" reports "link
        // 1".
        balloon.OnHintBtnClick = [this](TQuickHelpBalloonHint*, int index, bool&) {
            events << QStringLiteral("link %1").arg(index);
        };
        balloon.DefaultBalloonPosition = bpRightDown;
    }
    void TearDown() override
    {
        // Both settings are global and outlive the fixture. Resetting them here also covers a test
        // that an ASSERT ended halfway.
        BalloonHintsEnabled = true;
        GetGlobalCtrl().SetUseBalloonAsApplicationHint(false);
    }

    // The point is in window's coordinates, not the screen's. With the default time of -1 the
    // balloon stays until something closes it.
    void Show(int visibleTime = -1)
    {
        balloon.ActivateHintPos(&window, QPoint(120, 100), QStringLiteral("Timer"),
                                QStringLiteral("Click a project to start its timer."), visibleTime,
                                ikInformation);
    }

    QWidget window;
    TQuickHelpBalloonHint balloon;
    QStringList events;
};

TEST_F(Balloons, AnchoredBalloonPointsAtItsAnchorAndFollowsIt)
{
    Show();
    TQuickHelpBalloonWindowEx* w = balloon.BalloonWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->StemPointPosition(), window.mapToGlobal(QPoint(120, 100)));
    // The balloon keeps the anchor relative to the window, while StemPointPosition is in screen
    // coordinates. Keeping the relative point is what lets it find its place again after the
    // window moves.
    EXPECT_EQ(balloon.Data().RStemPointPosition, QPoint(120, 100));
    EXPECT_EQ(w->windowHandle()->transientParent(), window.windowHandle());

    // The move may be reported with a delay by the window system, so the new stem position is
    // waited for rather than read at once.
    window.move(window.pos() + QPoint(50, 30));
    ASSERT_TRUE(kittest::WaitFor(
        [&] { return w->StemPointPosition() == window.mapToGlobal(QPoint(120, 100)); }));

    // Minimizing hides the balloon without ending it: Active stays true, and restoring the window
    // brings the balloon back without another Show.
    window.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(balloon.Active());
    window.setWindowState(Qt::WindowNoState);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());

    // Shrunk so that the stem point falls outside: the balloon closes.
    window.resize(100, 300);
    // The window is now 100 wide and the anchor's x is 120, so there is nothing left to point at.
    ASSERT_TRUE(kittest::WaitFor([&] { return !balloon.Active(); }));
    EXPECT_FALSE(w->isVisible());
    // The list covers the whole test, so this also proves that hiding and restoring reported no
    // close.
    EXPECT_EQ(events, QStringList{QStringLiteral("close")});
}

TEST_F(Balloons, LinksReportOnlyAReleaseOverThem)
{
    Show();
    TQuickHelpBalloonWindowEx* w = balloon.BalloonWindow();
    // An ASSERT, because the next lines index the vector and would read past its end if links were
    // absent.
    ASSERT_EQ(w->LinkRects().size(), 2u);
    const QRect prev = w->LinkRects()[0];
    const QRect next = w->LinkRects()[1];
    EXPECT_LT(prev.right(), next.left());
    EXPECT_TRUE(w->rect().contains(next));

    // Pressed on a link, released outside every link but on the body: no link, just a click.
    Click(w, prev.center(),
          QPoint(w->Geometry().MsgRect().Left + 2, w->Geometry().MsgRect().Top + 2));
    // A click on the body is reported but does not close the balloon; the following steps go on
    // using the same open window.
    EXPECT_EQ(events, QStringList{QStringLiteral("click")});
    events.clear();
    // Released outside the balloon: nothing at all.
    Click(w, prev.center(), QPoint(-40, -40));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(balloon.Active());

    Click(w, next.center(), next.center());
    // The link is reported before the close, so a link handler runs before the close handler.
    EXPECT_EQ(events, (QStringList{QStringLiteral("link 1"), QStringLiteral("close")}));
    EXPECT_FALSE(balloon.Active());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Balloons, CloseButtonAsksFirst)
{
    bool allow = false;
    int asked = 0;
    // The handler answers through canClose: false keeps the balloon open, true lets it close.
    // Counting the calls shows whether the question was asked at all.
    balloon.OnCloseBtnClick = [&](TQuickHelpBalloonHint*, bool& canClose) {
        ++asked;
        canClose = allow;
    };
    Show();
    TQuickHelpBalloonWindowEx* w = balloon.BalloonWindow();
    const QRect close = w->CloseBtnRect();
    ASSERT_FALSE(close.isEmpty());
    Click(w, close.center(), close.center());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(balloon.Active());
    EXPECT_TRUE(w->isVisible());
    // Pressed on the button and released beside it: not asked, still open.
    Click(w, close.center(), close.center() + QPoint(-40, 20));
    EXPECT_EQ(asked, 1);
    // Neither the refused click nor the one released beside the button left a trace: no close, and
    // no body click either.
    EXPECT_TRUE(events.isEmpty());
    allow = true;
    Click(w, close.center(), close.center());
    EXPECT_FALSE(balloon.Active());
    EXPECT_EQ(events, QStringList{QStringLiteral("close")});
}

TEST_F(Balloons, VisibleTimeClosesThenTimesOut)
{
    Show(50);
    ASSERT_TRUE(kittest::WaitFor([&] { return events.size() >= 2; }));
    // The close comes first, so a timeout handler finds the close handler already run.
    EXPECT_EQ(events, (QStringList{QStringLiteral("close"), QStringLiteral("timeout")}));
    EXPECT_FALSE(balloon.BalloonWindow()->isVisible());
    // Without a time it stays.
    events.clear();
    Show(-1);
    QElapsedTimer clock;
    clock.start();
    // Waits 120 ms, more than twice the 50 used above, and keeps processing events, because Qt
    // timers fire only through the event loop; a plain sleep would hide a stray timeout.
    while (clock.elapsed() < 120)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(balloon.Active());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(Balloons, ControlHintShowsAsBalloon)
{
    auto* button = new QPushButton(QStringLiteral("Start"), &window);
    button->setGeometry(20, 20, 100, 28);
    button->show();
    GetGlobalCtrl().SetUseBalloonAsApplicationHint(true);
    // Runs one hover from a clean state. The previous hint is cancelled first, so the window
    // returned can only come from this event, and nullptr means that no balloon was shown.
    auto hover = [&](const QString& tip) {
        CancelHelpHint();
        button->setToolTip(tip);
        QHelpEvent event(QEvent::ToolTip, QPoint(30, 10), button->mapToGlobal(QPoint(30, 10)));
        QApplication::sendEvent(button, &event);
        return CurrentHelpHintWindow();
    };

    TQuickHelpBalloonWindow* w =
        hover(QStringLiteral("Starts the timer~Timer|Long text for the status bar"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Msg(), QStringLiteral("Starts the timer"));
    EXPECT_EQ(w->Header(), QStringLiteral("Timer"));
    EXPECT_TRUE(w->ShowHeader());
    // The stem hangs below the pointer, as far as the button reaches (up balloons: at the
    // pointer).
    const QPoint pointer = button->mapToGlobal(QPoint(30, 10));
    // In the button's coordinates the pointer is at y 10 and the last row at 27. A balloon below
    // must have its tip strictly between those two; one above has it at 11.
    const QPoint stem = w->StemPointPosition();
    EXPECT_EQ(stem.x(), pointer.x());
    EXPECT_TRUE((stem.y() > pointer.y() && stem.y() < button->mapToGlobal(QPoint(0, 27)).y()) ||
                stem.y() == pointer.y() + 1)
        << stem.y() << " for the pointer at " << pointer.y();

    // Without "~" the main component's default header shows, and was measured too.
    GetGlobalCtrl().MainCtrl()->DefaultHeader = QStringLiteral("Hourvane");
    w = hover(QStringLiteral("Starts the timer"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Header(), QStringLiteral("Hourvane"));
    EXPECT_TRUE(w->ShowHeader());
    EXPECT_FALSE(w->Geometry().HeaderRect().IsEmpty());
    // TearDown does not reset DefaultHeader, so it is cleared here. The next hover then checks
    // that an empty default gives no header and an empty header rectangle.
    GetGlobalCtrl().MainCtrl()->DefaultHeader.clear();
    w = hover(QStringLiteral("Starts the timer"));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ShowHeader());
    EXPECT_TRUE(w->Geometry().HeaderRect().IsEmpty());

    // The global switch silences ordinary hints, but a leading "!" still gets through, and the "!"
    // is not part of the message shown.
    BalloonHintsEnabled = false;
    EXPECT_EQ(hover(QStringLiteral("Starts the timer~Timer")), nullptr);
    w = hover(QStringLiteral("!Always shown~Note"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Msg(), QStringLiteral("Always shown"));
    BalloonHintsEnabled = true;

    // The dynamic property ShowHint on the control suppresses its hint even though the tooltip
    // text is set.
    button->setProperty("ShowHint", false);
    EXPECT_EQ(hover(QStringLiteral("Quiet~Hint")), nullptr);
    button->setProperty("ShowHint", true);

    // Leaving the control takes the hint away.
    ASSERT_NE(hover(QStringLiteral("Going~Soon")), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    EXPECT_EQ(CurrentHelpHintWindow(), nullptr);

    // Off again: the platform's own tooltips come back.
    GetGlobalCtrl().SetUseBalloonAsApplicationHint(false);
    EXPECT_EQ(hover(QStringLiteral("Plain~Tooltip")), nullptr);
}

// The help balloon's stem tip, found on the pixels the balloon's shape covers, lies on the
// control the hint is about, whether the balloon opens below the pointer or above it, and
// wherever on the control the pointer rests: a short button with another right below it.
TEST_F(Balloons, HelpHintStemPointsAtItsOwnControl)
{
    // Start covers rows 40 to 60 and Settings begins at 67, so a tip a few pixels too low would
    // leave its own button and soon point at the wrong one. The pointer rows 0 to 20 run from the
    // button's first row to its last.
    auto* start = new QPushButton(QStringLiteral("Start timer"), &window);
    start->setGeometry(20, 40, 200, 21);
    start->setToolTip(QStringLiteral("Starts the timer of the selected project.~Start timer"));
    auto* settings = new QPushButton(QStringLiteral("Settings"), &window);
    settings->setGeometry(20, 67, 200, 21);
    start->show();
    settings->show();
    GetGlobalCtrl().SetUseBalloonAsApplicationHint(true);
    const QRect screen = window.screen()->availableGeometry();
    // Collects which ways the balloon opened, so that the check at the end can tell whether both
    // were exercised.
    std::set<bool> below;
    for (const int windowTop : {screen.top() + 10, screen.bottom() - 90})
        for (const int pointerY : {0, 3, 14, 20}) {
            // Near the top of the screen there is room below the button. With the window at 90
            // pixels from the bottom the button starts only 50 pixels above it, which forces the
            // balloon upwards.
            window.move(screen.left() + 40, windowTop);
            QApplication::processEvents();
            CancelHelpHint();
            const QPoint local(60, pointerY);
            QHelpEvent event(QEvent::ToolTip, local, start->mapToGlobal(local));
            QApplication::sendEvent(start, &event);
            TQuickHelpBalloonWindow* w = CurrentHelpHintWindow();
            ASSERT_NE(w, nullptr);
            // The mask is the shape that the window really covers, in the window's own
            // coordinates. Searching it tests the visible tip instead of trusting
            // StemPointPosition.
            const QRegion shape = w->mask();
            ASSERT_FALSE(shape.isEmpty());
            const QRect bounds = shape.boundingRect();
            // A balloon opening below starts near the pointer, one opening above starts a whole
            // body higher, so comparing the window's top with the pointer tells them apart; the 5
            // pixels are tolerance.
            const bool opensBelow = w->geometry().top() > start->mapToGlobal(local).y() - 5;
            below.insert(opensBelow);
            // The stem is the shape's one row farthest from the balloon's body.
            const int y = opensBelow ? bounds.top() : bounds.bottom();
            // Takes the leftmost covered pixel of the tip's row; -1 means that the row was empty
            // and fails the ASSERT after the loop.
            int tipX = -1;
            for (int x = bounds.left(); x <= bounds.right() && tipX < 0; ++x)
                if (shape.contains(QPoint(x, y)))
                    tipX = x;
            ASSERT_GE(tipX, 0);
            // Moves the tip from mask coordinates to the screen, where the control's rectangle is
            // given as well.
            const QPoint tip = w->geometry().topLeft() + QPoint(tipX, y);
            const QRect control(start->mapToGlobal(QPoint(0, 0)), start->size());
            EXPECT_TRUE(control.contains(tip))
                << "pointer at " << pointerY << (opensBelow ? ", below: tip " : ", above: tip ")
                << tip.x() << "," << tip.y() << " control " << control.top() << ".."
                << control.bottom();
        }
    // Guards the test itself: if the balloon opened the same way in all eight rounds, the other
    // way would go unchecked without anyone noticing.
    EXPECT_EQ(below.size(), 2u) << "both ways of opening were seen";
    CancelHelpHint();
}

TEST_F(Balloons, OwnHintAreasAndParentsHints)
{
    auto* panel = new QWidget(&window);
    panel->setGeometry(10, 10, 300, 200);
    panel->setToolTip(QStringLiteral("The panel~Panel"));
    auto* child = new QLabel(QStringLiteral("No hint of its own"), panel);
    child->setGeometry(10, 10, 200, 30);
    panel->show();
    GetGlobalCtrl().SetUseBalloonAsApplicationHint(true);

    // A control without a hint shows its parent's.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), child->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(child, &help);
    ASSERT_NE(CurrentHelpHintWindow(), nullptr);
    EXPECT_EQ(CurrentHelpHintWindow()->Header(), QStringLiteral("Panel"));
    CancelHelpHint();

    // A control's own hint area: the balloon stays while the pointer is inside it.
    auto moveTo = [&](const QPoint& local) {
        // A move with no button held, as in plain hovering, in the panel's coordinates, the same
        // ones the hint area uses.
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(panel->mapToGlobal(local)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
    };
    // Covers x 40 to 59 and y 60 to 79 of the panel. So (55, 75) is inside and keeps the balloon,
    // while (70, 75) is outside and removes it, though the pointer is still on the panel.
    const QRect cell(40, 60, 20, 20);
    ASSERT_TRUE(ShowHelpHint(panel, QStringLiteral("Red~Colour"),
                             panel->mapToGlobal(QPoint(50, 70)), cell));
    moveTo(QPoint(55, 75));
    EXPECT_NE(CurrentHelpHintWindow(), nullptr);
    moveTo(QPoint(70, 75));
    EXPECT_EQ(CurrentHelpHintWindow(), nullptr);

    // The hide time counts from showing.
    ASSERT_TRUE(ShowHelpHint(panel, QStringLiteral("Blue~Colour"),
                             panel->mapToGlobal(QPoint(50, 70)), cell, 40));
    EXPECT_TRUE(kittest::WaitFor([] { return CurrentHelpHintWindow() == nullptr; }, 2000));
    // An empty hint shows nothing, and the false return tells the caller so.
    EXPECT_FALSE(ShowHelpHint(panel, QString(), QPoint(), cell));
}

// ---------------------------------------------------------------------------------------------
// Pictures

// The window with the balloon over it as the screen would show it: only the balloon's shape.
QImage Composite(QWidget& window, QWidget& balloon)
{
    // The picture spans both windows plus a 12-pixel margin, in screen coordinates; subtracting
    // its top-left corner below turns screen positions into picture positions.
    const QRect area = window.geometry().united(balloon.geometry()).adjusted(-12, -12, 12, 12);
    const qreal ratio = window.devicePixelRatioF();
    // The image is allocated in physical pixels, and the device pixel ratio set on it lets the
    // painter keep using logical coordinates. At ratio 2 an area 100 wide becomes 200 pixels.
    QImage image((area.size() * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x3A, 0x6E, 0xA5));
    QPainter painter(&image);
    painter.drawPixmap(window.geometry().topLeft() - area.topLeft(), window.grab());
    const QPoint at = balloon.geometry().topLeft() - area.topLeft();
    // grab() returns the full rectangle, so the balloon is clipped to its mask. The clip is set
    // after the window is drawn, otherwise the window would be cut as well.
    painter.setClipRegion(balloon.mask().translated(at));
    painter.drawPixmap(at, balloon.grab());
    return image;
}

// Composes three pictures: a hint with its own header, one relying on the default header, and an
// anchored balloon with links. Apart from a few checks that the balloons appeared, their look is
// left to the eye.
TEST(BalloonPictures, HelpHintAndAnchoredBalloon)
{
    InitControlKit();
    SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
    TIconListLibrary& icons = GetIconLibrary();
    const int help = icons.GetImageListIndex(QStringLiteral("Help"));
    // Width and fonts are globals shared with other tests, so they are saved here and put back at
    // the end. The fonts must be copies, since the functions hand out the live objects that are
    // assigned to later.
    const int saveMaxWidth = BalloonMaxWidth;
    const QFont saveMessage = BalloonMessageFont();
    const QFont saveHeader = BalloonHeaderFont();
    {
        // The inner block destroys the balloons and the window before FreeIconLibrary runs;
        // tour.Images and the application hint were given pointers to the library's image list.
        QObject owner;
        TQuickHelpBalloonHint* main =
            CreateApplicationBalloonHint(&owner, &icons.LargeImageList(), help);
        // Creating the application's hint component switches control hints to balloons by itself;
        // the hovers below depend on that.
        ASSERT_TRUE(main->UseBalloonAsApplicationHint());

        QWidget window;
        window.setWindowTitle(QStringLiteral("Hourvane"));
        window.setGeometry(200, 200, 520, 260);
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("Projects"), &window);
        layout->addWidget(label);
        auto* start = new QPushButton(QStringLiteral("Start timer"), &window);
        start->setToolTip(
            QStringLiteral("Starts the timer of the selected project. The running one "
                           "stops first, so only one timer runs at a time.~Start timer"));
        layout->addWidget(start);
        auto* plain = new QPushButton(QStringLiteral("Settings"), &window);
        // Has no "~" on purpose: this hint shows the header that is used when the text brings
        // none.
        plain->setToolTip(QStringLiteral("Opens the settings page."));
        layout->addWidget(plain);
        layout->addStretch();
        window.show();
        QApplication::processEvents();

        const QPoint pointer = start->mapToGlobal(QPoint(60, 14));
        QHelpEvent event(QEvent::ToolTip, QPoint(60, 14), pointer);
        QApplication::sendEvent(start, &event);
        TQuickHelpBalloonWindow* hint = CurrentHelpHintWindow();
        ASSERT_NE(hint, nullptr);
        kittest::SaveShot(Composite(window, *hint), QStringLiteral("balloon-help-hint.png"));
        // The first hint is still showing when the second event goes out, so this also covers
        // moving straight from one control to another. The window pointer is fetched again instead
        // of reused.
        const QPoint pointer2 = plain->mapToGlobal(QPoint(40, 10));
        QHelpEvent event2(QEvent::ToolTip, QPoint(40, 10), pointer2);
        QApplication::sendEvent(plain, &event2);
        hint = CurrentHelpHintWindow();
        ASSERT_NE(hint, nullptr);
        kittest::SaveShot(Composite(window, *hint),
                          QStringLiteral("balloon-help-default-header.png"));
        CancelHelpHint();

        TQuickHelpBalloonHint tour;
        tour.Images = &icons.LargeImageList();
        tour.Links = QStringList{QStringLiteral("<< Prev"), QStringLiteral("Next >>"),
                                 QStringLiteral("Learn more")};
        tour.Options = boShowCloseBtn | boCustomAnimation;
        tour.DefaultBalloonPosition = bpRightDown;
        // The anchor is the middle of the button, mapped into window's coordinates because the
        // balloon is tied to the window and not to the button.
        tour.ActivateHintPos(
            &window, start->mapTo(&window, QPoint(start->width() / 2, start->height() / 2)),
            QStringLiteral("Your projects"),
            QStringLiteral("Every project has its own timer. Click a project to start "
                           "it; click it again to stop.\nThe tray icon shows which one runs."),
            -1, ikCustom, help);
        TQuickHelpBalloonWindowEx* w = tour.BalloonWindow();
        ASSERT_TRUE(w->isVisible());
        // Hover the last link so the picture shows its hot look.
        SendMouse(w, QEvent::MouseMove, w->LinkRects()[2].center(), Qt::NoButton);
        const QImage shot = Composite(window, *w);
        kittest::SaveShot(shot, QStringLiteral("balloon-anchored-links.png"));
        EXPECT_FALSE(shot.isNull());
        // Ends the balloon while its anchor window still exists.
        tour.CancelHint();
    }
    BalloonMaxWidth = saveMaxWidth;
    BalloonMessageFont() = saveMessage;
    BalloonHeaderFont() = saveHeader;
    FreeIconLibrary();
    SetIconLibraryFile(QString());
}

} // namespace
