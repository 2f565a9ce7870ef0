#include "controls/QuickHelpIntro.h"

#include "KitTestSupport.h"
#include "controls/ControlKit.h"
#include "core/storage/TreeFiler.h"
#include "grid/FloatGrid.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

void Click(QWidget* target, const QPoint& at)
{
    const QPointF global(target->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

class Tour : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitControlKit(); }

    void SetUp() override
    {
        window.setGeometry(80, 90, 500, 320);
        for (int i = 0; i < 3; ++i) {
            buttons[i] = new QPushButton(QStringLiteral("Button %1").arg(i), &window);
            buttons[i]->setGeometry(20 + 150 * i, 40, 120, 30);
            steps[i] = tour.Add(std::make_unique<TQuickHelpIntroControlItem>(
                QStringLiteral("Project"), QStringLiteral("Step %1").arg(i),
                QStringLiteral("Text %1").arg(i), buttons[i], bpRightDown));
        }
        other = tour.Add(std::make_unique<TQuickHelpIntroControlItem>(
            QStringLiteral("Report"), QStringLiteral("Other"), QStringLiteral("Elsewhere"),
            buttons[0], bpRightDown));
        window.show();
        QApplication::processEvents();
    }

    // Runs the group and waits for its balloon; the step it shows, or null.
    TQuickHelpIntroItem* Run(const QString& group = QStringLiteral("Project"))
    {
        tour.Execute(group, 10);
        return WaitShown();
    }
    TQuickHelpIntroItem* WaitShown()
    {
        kittest::WaitFor([&] { return tour.Balloon() != nullptr && tour.Balloon()->Active(); },
                         10000);
        if (!tour.Balloon())
            return nullptr;
        for (TQuickHelpIntroItem* step : steps) {
            if (tour.Balloon()->Data().RHeader == step->Title)
                return step;
        }
        return other;
    }
    void ClickLink(int index)
    {
        TQuickHelpBalloonWindowEx* w = tour.Balloon()->BalloonWindow();
        Click(w, w->LinkRects()[static_cast<size_t>(index)].center());
    }

    TQuickHelpIntro tour;
    QWidget window;
    QPushButton* buttons[3] = {};
    TQuickHelpIntroItem* steps[3] = {};
    TQuickHelpIntroItem* other = nullptr;
};

TEST_F(Tour, StepsFollowEachOtherWithNextAndPrev)
{
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Text 0~Step 0"));
    ASSERT_EQ(Run(), steps[0]);
    EXPECT_EQ(steps[0]->Status, qsActivated);
    EXPECT_EQ(tour.Balloon()->Links,
              (QStringList{QStringLiteral("<< Prev"), QStringLiteral("Next >>")}));
    // "<< Prev" on the first step shows it again.
    ClickLink(0);
    ASSERT_EQ(WaitShown(), steps[0]);
    QPointer<TQuickHelpBalloonHint> first = tour.Balloon();
    ClickLink(1);
    ASSERT_EQ(WaitShown(), steps[1]);
    // The balloon the link let go of is freed once closed.
    ASSERT_TRUE(kittest::WaitFor([&] { return first.isNull(); }));
    ClickLink(1);
    ASSERT_EQ(WaitShown(), steps[2]);
    ClickLink(0);
    ASSERT_EQ(WaitShown(), steps[1]);
    EXPECT_EQ(steps[2]->Status, qsNone);
    ClickLink(1);
    ASSERT_EQ(WaitShown(), steps[2]);
    // "Next >>" on the last step finishes the group.
    ClickLink(1);
    ASSERT_TRUE(kittest::WaitFor([&] { return tour.IsGroupHandled(QStringLiteral("project")); }));
    EXPECT_EQ(tour.Balloon(), nullptr);
    tour.Execute(QStringLiteral("Project"), 10);
    EXPECT_EQ(tour.PendingItem(), nullptr);
    EXPECT_EQ(other->Status, qsNone);
}

TEST_F(Tour, CloseButtonEndsTheGroupAndResetStartsAgain)
{
    ASSERT_EQ(Run(), steps[0]);
    TQuickHelpBalloonWindowEx* w = tour.Balloon()->BalloonWindow();
    Click(w, w->CloseBtnRect().center());
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_TRUE(tour.IsGroupHandled(QStringLiteral("Project")));
    EXPECT_EQ(steps[1]->Status, qsNone);
    tour.Execute(QStringLiteral("Project"), 10);
    EXPECT_EQ(tour.PendingItem(), nullptr);

    tour.Enabled = false;
    tour.Execute(QStringLiteral("Report"), 10);
    EXPECT_EQ(tour.PendingItem(), nullptr);

    tour.Reset();
    EXPECT_TRUE(tour.Enabled);
    EXPECT_FALSE(tour.IsGroupHandled(QStringLiteral("Project")));
    EXPECT_EQ(steps[0]->Status, qsNone);
    ASSERT_EQ(Run(), steps[0]);
    // A click on the body closes it; the next Execute goes on with the next step.
    TQuickHelpBalloonWindowEx* body = tour.Balloon()->BalloonWindow();
    Click(body, QPoint(body->Geometry().MsgRect().Left + 3, body->Geometry().MsgRect().Top + 3));
    EXPECT_EQ(tour.Balloon(), nullptr);
    ASSERT_EQ(Run(), steps[1]);
    // Execute while a balloon shows only closes it.
    tour.Execute(QStringLiteral("Project"), 10);
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(tour.PendingItem(), nullptr);
    tour.CancelHints();
}

TEST_F(Tour, HiddenControlIsSkippedAndOfferedAgain)
{
    buttons[0]->hide();
    tour.Execute(QStringLiteral("Project"), 10);
    ASSERT_TRUE(kittest::WaitFor(
        [&] { return tour.PendingItem() == nullptr && !tour.Timer()->isActive(); }));
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(steps[0]->Status, qsNone);
    buttons[0]->show();
    ASSERT_EQ(Run(), steps[0]);
    tour.CancelHints();
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(steps[0]->Status, qsActivated);
}

// A step whose control lies under a window that stays on top of ours (the tray popup) waits:
// its balloon would point at that window. Out from under it, the step shows.
TEST_F(Tour, ControlUnderAnAlwaysOnTopWindowWaits)
{
    QWidget popup(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    popup.setGeometry(QRect(buttons[0]->mapToGlobal(QPoint(-10, -10)), QSize(200, 80)));
    popup.show();
    QApplication::processEvents();
    tour.Execute(QStringLiteral("Project"), 10);
    ASSERT_TRUE(kittest::WaitFor(
        [&] { return tour.PendingItem() == nullptr && !tour.Timer()->isActive(); }));
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(steps[0]->Status, qsNone);
    popup.hide();
    ASSERT_EQ(Run(), steps[0]);
    tour.CancelHints();
}

// A modal box of ours holds the tour: a step due while a box is up waits for it to close, and a
// balloon on screen when a box opens leaves the screen until the box closes, then comes back at
// its step. Neither floats over the box. A box modal only to another window holds nothing.
TEST_F(Tour, AModalBoxHoldsTheBalloonUntilItCloses)
{
    const auto showing = [&] {
        return tour.Balloon() && tour.Balloon()->Active() &&
               tour.Balloon()->BalloonWindow()->isVisible();
    };
    QDialog box(&window);
    box.setGeometry(QRect(window.mapToGlobal(QPoint(10, 10)), QSize(300, 200)));
    bool looked = false;
    // Due while the box is up: the step waits, unseen.
    QTimer::singleShot(0, &box, [&] {
        tour.Execute(QStringLiteral("Project"), 10);
        QTest::qWait(400);
        EXPECT_FALSE(showing()) << "a step due under the box";
        EXPECT_EQ(steps[0]->Status, qsNone);
        looked = true;
        box.reject();
    });
    box.exec();
    ASSERT_TRUE(looked);
    ASSERT_EQ(WaitShown(), steps[0]);
    EXPECT_TRUE(showing());

    // On screen when the box opens: off it while the box is up, back at the same step after.
    looked = false;
    QTimer::singleShot(0, &box, [&] {
        QTest::qWait(100);
        EXPECT_FALSE(showing()) << "a balloon shown before the box";
        looked = true;
        box.reject();
    });
    box.exec();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(kittest::WaitFor(showing, 10000));
    EXPECT_EQ(tour.Balloon()->Data().RHeader, steps[0]->Title);

    // A box modal to another window of ours leaves this one's balloon be.
    QWidget elsewhere;
    elsewhere.setGeometry(700, 90, 300, 200);
    elsewhere.show();
    QDialog otherBox(&elsewhere);
    otherBox.setWindowModality(Qt::WindowModal);
    otherBox.show();
    QApplication::processEvents();
    EXPECT_TRUE(showing());
    otherBox.hide();
    tour.CancelHints();
}

// Loading a file (a backup put back) never brings the tour back: steps shown and groups
// finished in this run stay so, and a tour turned off stays off; the file can only add.
TEST_F(Tour, ALoadNeverBringsTheTourBack)
{
    ASSERT_EQ(Run(), steps[0]);
    TQuickHelpBalloonWindowEx* w = tour.Balloon()->BalloonWindow();
    Click(w, w->CloseBtnRect().center());
    ASSERT_TRUE(tour.IsGroupHandled(QStringLiteral("Project")));

    TTreeFilerNode fresh; // a backup from before the tour was seen
    fresh.WriteBool(QStringLiteral("Enabled"), true);
    fresh.GetNodeByName(QStringLiteral("Handled"))->WriteBool(QStringLiteral("Step 2"), true);
    tour.ReadFromFiler(fresh);
    EXPECT_EQ(steps[0]->Status, qsActivated);
    EXPECT_EQ(steps[2]->Status, qsActivated) << "what the file saw is added";
    EXPECT_TRUE(tour.IsGroupHandled(QStringLiteral("Project")));
    tour.Execute(QStringLiteral("Project"), 10);
    EXPECT_EQ(tour.PendingItem(), nullptr);

    tour.Enabled = false;
    tour.ReadFromFiler(fresh);
    EXPECT_FALSE(tour.Enabled);
}

TEST_F(Tour, OffsetsPointIntoTheControl)
{
    auto* step = static_cast<TQuickHelpIntroControlItem*>(steps[1]);
    const struct
    {
        int X = 0, Y = 0;
        QPoint Local;
    } cases[] = {{0, 0, QPoint(60, 15)},
                 {-5, -5, QPoint(115, 25)},
                 {7, 3, QPoint(7, 3)},
                 {-1, 0, QPoint(119, 15)}};
    for (const auto& c : cases) {
        step->OffsetX = c.X;
        step->OffsetY = c.Y;
        EXPECT_EQ(step->ScreenPoint(), buttons[1]->mapToGlobal(c.Local)) << c.X << "," << c.Y;
    }
    step->OffsetX = -5;
    step->OffsetY = -5;
    step->Activate();
    ASSERT_NE(tour.Balloon(), nullptr);
    EXPECT_EQ(tour.Balloon()->BalloonWindow()->StemPointPosition(),
              buttons[1]->mapToGlobal(QPoint(115, 25)));
    tour.CancelHints();
}

TEST_F(Tour, HintStepsTakeTheirTextsFromTheHint)
{
    auto step = TQuickHelpIntroControlItem::CreateHint(
        QStringLiteral("Popup"), QStringLiteral("!Stops all~Stop"), buttons[2], bpLeftUp);
    EXPECT_EQ(step->Text, QStringLiteral("Stops all"));
    EXPECT_EQ(step->Title, QStringLiteral("Stop"));
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("!Stops all~Stop"));
    auto bare = TQuickHelpIntroControlItem::CreateHint(
        QStringLiteral("Popup"), QStringLiteral("Just text"), buttons[2], bpLeftUp);
    EXPECT_EQ(bare->Text, QStringLiteral("Just text"));
    EXPECT_TRUE(bare->Title.isEmpty());
    // A control that has a hint keeps it.
    TQuickHelpIntroControlItem keeps(QStringLiteral("Popup"), QStringLiteral("T"),
                                     QStringLiteral("X"), buttons[2], bpLeftUp);
    EXPECT_EQ(buttons[2]->toolTip(), QStringLiteral("Just text"));
    EXPECT_TRUE(buttons[2]->property("ShowHint").toBool());
}

TEST_F(Tour, FilerKeepsOnlyShownSteps)
{
    steps[0]->Status = qsActivated;
    steps[2]->Status = qsActivated;
    tour.Enabled = false;
    TTreeFilerNode root;
    tour.WriteToFiler(root);
    TTreeFilerNode* handled = root.FindNode(QStringLiteral("Handled"));
    ASSERT_NE(handled, nullptr);
    EXPECT_EQ(handled->NodeCount(), 2);
    EXPECT_EQ(handled->FindNode(QStringLiteral("Step 1")), nullptr);
    EXPECT_TRUE(handled->ReadBool(QStringLiteral("Step 2"), false));
    // A false entry counts as not shown.
    handled->WriteBool(QStringLiteral("Step 1"), false);

    TQuickHelpIntro copy;
    std::vector<TQuickHelpIntroItem*> copied;
    copied.reserve(3);
    for (int i = 0; i < 3; ++i)
        copied.push_back(copy.Add(std::make_unique<TQuickHelpIntroItem>(
            QStringLiteral("Project"), QStringLiteral("Step %1").arg(i), QString(), bpAuto)));
    copy.ReadFromFiler(root);
    EXPECT_FALSE(copy.Enabled);
    EXPECT_EQ(copied[0]->Status, qsActivated);
    EXPECT_EQ(copied[1]->Status, qsNone);
    EXPECT_EQ(copied[2]->Status, qsActivated);

    // A file without the node keeps the tour as it is and gains an empty "Handled".
    TTreeFilerNode empty;
    copy.Enabled = true;
    copy.ReadFromFiler(empty);
    EXPECT_TRUE(copy.Enabled);
    EXPECT_NE(empty.FindNode(QStringLiteral("Handled")), nullptr);
}

QStringList gWarnings;
void Capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        gWarnings << message;
}

TEST_F(Tour, GridStepsPointAtTheValueColumn)
{
    auto* grid = new TFloatGrid(&window);
    grid->setGeometry(10, 100, 460, 180);
    grid->SetColCount(4);
    grid->SetRowCount(5);
    grid->SetValueNames({QStringLiteral("Head"), QStringLiteral("Task"), QStringLiteral("Time")});
    grid->show();
    QApplication::processEvents();
    auto* good = tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
        QStringLiteral("ProjectGrid"), QStringLiteral("Task"), QStringLiteral("The task column"),
        grid, QStringLiteral("Task"), bpRightDown));
    auto* missing = tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
        QStringLiteral("ProjectGrid"), QStringLiteral("Gone"), QStringLiteral("No such column"),
        grid, QStringLiteral("Gone"), bpRightDown));

    good->Activate();
    ASSERT_NE(tour.Balloon(), nullptr);
    EXPECT_EQ(tour.Balloon()->BalloonWindow()->StemPointPosition(),
              grid->CellScreenRect(1, 0).center());
    tour.CancelHints();

    grid->SetFormatType(ftRows);
    good->Status = qsNone;
    good->Activate();
    ASSERT_NE(tour.Balloon(), nullptr);
    EXPECT_EQ(tour.Balloon()->BalloonWindow()->StemPointPosition(),
              grid->CellScreenRect(0, 1).center());
    tour.CancelHints();

    // A name the grid lacks: shown as far as the tour knows, logged, nothing raised.
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Capture);
    EXPECT_NO_THROW(missing->Activate());
    qInstallMessageHandler(previous);
    EXPECT_EQ(missing->Status, qsActivated);
    EXPECT_EQ(tour.Balloon(), nullptr);
    ASSERT_EQ(gWarnings.size(), 1);
    EXPECT_TRUE(gWarnings[0].contains(QStringLiteral("Gone")));
}

// A grid step whose column is out of view points nowhere near it: it waits, unshown, and
// shows once the column has come into view.
TEST_F(Tour, GridStepOutOfViewWaits)
{
    auto* grid = new TFloatGrid(&window);
    grid->setGeometry(10, 100, 300, 180);
    grid->SetColCount(6);
    grid->SetRowCount(5);
    for (int c = 0; c < 6; ++c)
        grid->SetColWidths(c, 150);
    grid->SetValueNames({QStringLiteral("Head"), QStringLiteral("Task"), QStringLiteral("Notes"),
                         QStringLiteral("More"), QStringLiteral("Other"),
                         QStringLiteral("Duration")});
    grid->show();
    QApplication::processEvents();
    auto* step = tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
        QStringLiteral("ProjectGrid"), QStringLiteral("Duration"), QStringLiteral("The duration"),
        grid, QStringLiteral("Duration"), bpAuto));

    step->Activate();
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(step->Status, qsNone);

    grid->SetLeftCol(5);
    QApplication::processEvents();
    step->Activate();
    ASSERT_NE(tour.Balloon(), nullptr);
    EXPECT_EQ(tour.Balloon()->BalloonWindow()->StemPointPosition(),
              grid->CellScreenRect(5, 0).center());
    EXPECT_EQ(step->Status, qsActivated);
    tour.CancelHints();
}

// A step waiting to show when its page goes is dropped with the balloons: it would point into
// the page that came instead. It is offered again when its group runs next.
TEST_F(Tour, CancelDropsTheStepWaitingToShow)
{
    tour.Execute(QStringLiteral("Project"), 50);
    ASSERT_EQ(tour.PendingItem(), steps[0]);
    tour.CancelHints();
    EXPECT_EQ(tour.PendingItem(), nullptr);
    EXPECT_FALSE(tour.Timer()->isActive());
    QTest::qWait(120);
    EXPECT_EQ(tour.Balloon(), nullptr);
    EXPECT_EQ(steps[0]->Status, qsNone);
    EXPECT_EQ(Run(), steps[0]);
    tour.CancelHints();
}

} // namespace
