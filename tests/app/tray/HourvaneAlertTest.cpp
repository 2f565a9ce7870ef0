/*
 * These tests drive the tray popup from its parts up to the whole: placement as plain rectangle
 * arithmetic, then the layout of tiles and questions on an alert filled with fake projects, then
 * the fade, then the popup attached to a real model. The model tests share a fixture that installs
 * a settable clock, a fixed screen and callbacks that log what the popup asks its owner to do. A
 * typical test calls Execute on the root, sends mouse or key events to the widgets, lets the event
 * queue settle and reads the state back from the model. Expected sizes are scaled like the
 * widgets, while the screens are given in plain pixels.
 */
#include "app/tray/HourvaneAlert.h"
#include "TestSupport.h"
#include "app/tray/HourvaneAlertForm.h"
#include "app/tray/HourvaneAlertPlace.h"
#include "app/tray/MainFormTray.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"
#include "controls/ProjectTile.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

// GoogleTest finds this through argument-dependent lookup, which searches the namespace of QRect,
// the global one. Inside the unnamed namespace below it would not be found, and a failed
// comparison would show raw bytes instead of, say, "1,48 268x26".
static void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
static void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << "(" << p.x() << "," << p.y() << ")";
}

namespace {

// Expected sizes are scaled piece by piece and then added, as in S(48) + S(26). Scaling the sum at
// once, S(74), can round to another pixel at a fractional scale, so keep the terms apart when
// changing an expectation.
int S(int n)
{
    return ScaleSizeToDPI(n);
}

// The deferred deletes of panels and tiles, as the event loop would run them.
void Settle()
{
    QCoreApplication::processEvents();
    // processEvents() leaves deletions asked for by deleteLater() pending when it is called
    // outside a running event loop, so they are sent here by hand. The null receiver means the
    // events of all objects. Without this step a removed question would still exist when a test
    // checks that its pointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- Placement ---

TEST(AlertPlace, EveryPositionLandsInsideTheNotificationAreasWorkArea)
{
    // Each screen is a pair of rectangles in x, y, width, height: the whole screen first, then its
    // work area. Here a panel of 40 rows at the bottom leaves rows 0 to 1039.
    const TAlertScreen bottomPanel{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    const TAlertScreen topPanel{{0, 0, 1920, 1080}, {0, 40, 1920, 1040}};
    // The second screen stands right of the first and is lower, 1024 rows against 1080, with no
    // panel. A place on it therefore differs from one on the first screen in both coordinates.
    const TAlertScreen second{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    const QSize popup(270, 300);
    struct TCase
    {
        const char* Name;
        std::vector<TAlertScreen> Screens;
        // Index into Screens of the screen that holds the notification area; -1 when none is
        // known, which falls back to the first screen in the list.
        int Screen;
        TJvDesktopAlertPosition Position;
        QSize Size;
        QPoint Custom;
        // An empty rectangle stands for no main window; the main window positions then use the
        // work area instead.
        QRect MainForm;
        QPoint Expected;
    };
    // Corners subtract the popup's size from the far edge of the work area: 1920 - 270 = 1650 and
    // 1040 - 300 = 740. Centres halve the free space: 100 + (800 - 270) / 2 = 365 for the main
    // window. Custom places are clamped, so (100, 1000) becomes (100, 740) and (5000, 5000) lands
    // in the last corner of the second screen. A popup of 1200 rows would start at 1040 - 1200 =
    // -160 and is held at 0, which keeps its top in view.
    const TCase cases[] = {
        {"bottom right over a bottom panel",
         {bottomPanel},
         0,
         dapBottomRight,
         popup,
         {},
         {},
         {1650, 740}},
        {"bottom left", {bottomPanel}, 0, dapBottomLeft, popup, {}, {}, {0, 740}},
        {"top left", {bottomPanel}, 0, dapTopLeft, popup, {}, {}, {0, 0}},
        {"top right under a top panel", {topPanel}, 0, dapTopRight, popup, {}, {}, {1650, 40}},
        {"bottom right under a top panel",
         {topPanel},
         0,
         dapBottomRight,
         popup,
         {},
         {},
         {1650, 780}},
        {"desktop centre", {bottomPanel}, 0, dapDesktopCenter, popup, {}, {}, {825, 370}},
        {"main window centre",
         {bottomPanel},
         0,
         dapMainFormCenter,
         popup,
         {},
         {100, 100, 800, 600},
         {365, 250}},
        {"main window corner without a main window",
         {bottomPanel},
         0,
         dapMainFormTopRight,
         popup,
         {},
         {},
         {1650, 0}},
        {"main window corner",
         {bottomPanel},
         0,
         dapMainFormBottomLeft,
         popup,
         {},
         {100, 100, 800, 600},
         {100, 400}},
        {"owner form: none, the work area",
         {bottomPanel},
         0,
         dapOwnerFormBottomRight,
         popup,
         {},
         {},
         {1650, 740}},
        {"the second screen holds the icon",
         {bottomPanel, second},
         1,
         dapBottomRight,
         popup,
         {},
         {},
         {2930, 724}},
        {"no screen named: the primary one",
         {bottomPanel, second},
         -1,
         dapTopRight,
         popup,
         {},
         {},
         {1650, 0}},
        {"custom place kept",
         {bottomPanel, second},
         0,
         dapCustom,
         popup,
         {400, 300},
         {},
         {400, 300}},
        {"custom place on a detached monitor",
         {bottomPanel, second},
         0,
         dapCustom,
         popup,
         {5000, 5000},
         {},
         {2930, 724}},
        {"custom place left of every screen",
         {bottomPanel, second},
         0,
         dapCustom,
         popup,
         {-500, 100},
         {},
         {0, 100}},
        {"custom place below the panel",
         {bottomPanel},
         0,
         dapCustom,
         popup,
         {100, 1000},
         {},
         {100, 740}},
        {"taller than the work area: the header stays",
         {bottomPanel},
         0,
         dapBottomRight,
         QSize(270, 1200),
         {},
         {},
         {1650, 0}},
        {"no size yet: 270 x 76", {bottomPanel}, 0, dapBottomRight, QSize(), {}, {}, {1650, 964}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAlertPlaceInput input;
        input.Position = c.Position;
        input.Size = c.Size;
        input.Custom = c.Custom;
        input.Screens = c.Screens;
        input.Screen = c.Screen;
        input.MainForm = c.MainForm;
        // Placement takes all it needs from the input and is compared by its result alone, so
        // these cases need no window and no real screen. A new position needs no more than a new
        // row above.
        EXPECT_EQ(PlaceAlertWindow(input), c.Expected);
    }
}

TEST(AlertPlace, AFirstRunTakesTheCornerNearestTheIcon)
{
    // The icon rectangles lie in the panel, outside the work area: the icon at y 8 stands above a
    // work area that starts at y 40. The corner must come from nearness, not from the icon being
    // inside the area.
    const QRect underTopPanel(0, 40, 1920, 1040);
    EXPECT_EQ(NearestAlertCorner({1880, 8, 24, 24}, underTopPanel), dapTopRight);
    EXPECT_EQ(NearestAlertCorner({8, 8, 24, 24}, underTopPanel), dapTopLeft);
    EXPECT_EQ(NearestAlertCorner({1880, 1050, 24, 24}, {0, 0, 1920, 1040}), dapBottomRight);
    EXPECT_EQ(NearestAlertCorner({4, 1050, 24, 24}, {0, 0, 1920, 1040}), dapBottomLeft);
}

// A window of ours the user works in is left free: the popup keeps its place when they do not
// meet, else takes the nearest room beside, above or below the window on its work area, and has
// none when the window leaves no room.
TEST(AlertPlace, ThePopupStepsAsideFromTheWindowInFront)
{
    // Two screens are given although most cases stay on the first, because the work area to use
    // follows from where the popup stands.
    const std::vector<TAlertScreen> screens = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                               {{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}}};
    const QRect corner(1650, 840, 270, 200); // the bottom right of the first work area
    // The smallest move wins. For the window at x 900, y 300, going above means y 300 - 200 = 100,
    // a move of 740, while going left means x 900 - 270 = 630, a move of 1020; below it, 1000 +
    // 200 passes 1040. For the tall window neither above nor below has room, so the popup goes
    // left to 1000 - 270 = 730 and keeps its y.
    const struct
    {
        const char* Name;
        QRect Popup;
        QRect Active;
        // An empty optional means that the work area has no free place. The caller has to treat
        // that as an answer of its own, not as the point (0, 0).
        std::optional<QPoint> Expected;
    } cases[] = {
        {"apart: kept", corner, {0, 0, 800, 600}, corner.topLeft()},
        {"the window's bottom right under it: above it",
         corner,
         {900, 300, 1020, 700},
         QPoint(1650, 100)},
        {"tall window: beside it", corner, {1000, 0, 920, 1040}, QPoint(730, 840)},
        {"the work area full: none", corner, {0, 0, 1920, 1040}, std::nullopt},
        {"on the second screen: its own work area",
         {2930, 824, 270, 200},
         {2500, 500, 700, 500},
         QPoint(2930, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The optional is compared whole, so a case fails both when a wrong place is found and
        // when a place is found where none was expected.
        EXPECT_EQ(StepAsideFrom(screens, c.Popup, c.Active), c.Expected);
    }
}

// A popup asking a question that the window leaves no room beside goes to the same corner of
// another screen, nearest first, beside the window there too; with no screen that has room it
// has no place but its own.
TEST(AlertPlace, AQuestionThatFindsNoRoomGoesToAnotherScreen)
{
    const TAlertScreen first{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    const TAlertScreen right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    // This screen is listed before the nearer one in one of the cases, which shows that distance
    // decides and not the order of the list.
    const TAlertScreen far{{3200, 0, 1280, 1024}, {3200, 0, 1280, 1024}};
    const TAlertScreen small{{1920, 0, 200, 150}, {1920, 0, 200, 150}};
    const QRect corner(1650, 840, 270, 200); // the bottom right of the first work area
    // Fills the whole work area of the first screen, so stepping aside there is impossible and
    // another screen has to be tried.
    const QRect filling(0, 0, 1920, 1040);
    // The popup keeps its distance from the nearest edges. In the bottom right corner that is 0
    // and 0, giving 1920 + 1280 - 270 = 2930 and 1024 - 200 = 824. At (20, 30) it is 20 and 30
    // from the top left, giving (1940, 30). A window reaching to x 2400 covers that spot, so the
    // popup moves right to 2400. The small screen, 200 by 150, cannot hold a popup of 270 by 200.
    const struct
    {
        const char* Name;
        std::vector<TAlertScreen> Screens;
        QRect Popup;
        QRect Active;
        std::optional<QPoint> Expected;
    } cases[] = {
        {"one screen: none", {first}, corner, filling, std::nullopt},
        {"the same corner of the second", {first, right}, corner, filling, QPoint(2930, 824)},
        {"the nearest of two others", {first, far, right}, corner, filling, QPoint(2930, 824)},
        {"kept off the edges as before",
         {first, right},
         {20, 30, 270, 200},
         filling,
         QPoint(1940, 30)},
        {"the window reaching over: beside it there",
         {first, right},
         {20, 30, 270, 200},
         {0, 0, 2400, 1040},
         QPoint(2400, 30)},
        {"the window over both: none", {first, right}, corner, {0, 0, 3200, 1024}, std::nullopt},
        {"too small a screen: none", {first, small}, corner, filling, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(StepOntoAnotherScreen(c.Screens, c.Popup, c.Active), c.Expected);
    }
}

// --- A plain tile source for layout ---

class TFakeProject : public TProjectData
{
public:
    // This fake keeps its state in public fields that a test sets directly. Setting one tells
    // nobody, so a test that changes a field after the tiles were laid out must ask for a new
    // layout itself.
    explicit TFakeProject(QString name) : fName(std::move(name)) {}
    QString GetName() const override { return fName; }
    bool GetActive() const override { return Active; }
    void SetActive(bool value) override { Active = value; }
    bool GetArchived() const override { return Archived; }
    QString GetText() const override { return Text; }
    void SetText(const QString& value) override { Text = value; }
    QString GetTask() const override { return Task; }
    bool GetTaskList(QStringList& tasks) const override
    {
        // The assignment replaces whatever the caller's list held, so asking twice does not double
        // the entries.
        tasks = {QStringLiteral("Work"), QStringLiteral("Meeting")};
        return true;
    }
    // Only the task is stored; the fake has no price, so nothing about prices can be tested with
    // it.
    void UpdateTaskAndPrice(const QString& task) override { Task = task; }

    bool Active = false;
    bool Archived = false;
    QString Text = QStringLiteral("Drafting");
    QString Task = QStringLiteral("Work");

private:
    QString fName;
};

// One row of the layout table: the state of three projects, the layout to apply and the geometry
// expected from it. Tiles has one entry per project in the order in which they were added,
// including those that stay hidden.
struct TLayoutCase
{
    const char* Name;
    THVanLayout Layout;
    int Running; // -1: none
    // Indexes of the archived projects, counted from 0 in the order of adding.
    std::vector<int> Archived;
    // Height of the screen the popup is told about, not of the real one. The value 1000 is large
    // enough to leave three tiles uncut, 120 is small enough to cut one.
    int ScreenHeight;
    std::vector<const char*> Questions;
    // Per project: visible, top, height, colour.
    struct TTile
    {
        // When this is false the other fields are not compared, so the rows give them as zeros.
        bool Visible;
        int Top;
        int Height;
        TColor Color;
    };
    std::vector<TTile> Tiles;
    int WindowHeight;
};

TEST(AlertLayout, ReAlignPlacesQuestionsAndTilesInOrder)
{
    // At 100 % these are the popup's width of 270, an idle tile of 26, a running tile of 56 and
    // the 48 rows above the first tile. A further 26 follow the last tile, so three idle tiles
    // make a window of 48 + 3 * 26 + 26 = 152 rows.
    const int w = S(270);
    const int h = S(26);
    const int run = S(56);
    const int top = S(48);
    const TColor white = 0xFFFFFF, grey = 0xF4F4F4, yellow = 0x42E2EC;
    // The running tile adds 30 rows to the window, 182 instead of 152 at 100 %. With project 0
    // archived, the next visible tile starts again with white, so the alternation counts shown
    // tiles and not indexes. In the last case 80 % of 120 is 96: the second tile starts at 74 and
    // stays, the third would start at 100 and is cut, and the window ends after the second.
    const std::vector<TLayoutCase> cases = {
        {"three idle tiles alternate",
         ptlDefault,
         -1,
         {},
         1000,
         {},
         {{true, top, h, white}, {true, top + h, h, grey}, {true, top + 2 * h, h, white}},
         top + 3 * h + S(26)},
        {"the running tile is tall and yellow",
         ptlDefault,
         1,
         {},
         1000,
         {},
         {{true, top, h, white}, {true, top + h, run, yellow}, {true, top + h + run, h, white}},
         top + 2 * h + run + S(26)},
        {"archived tiles are left out of the alternation",
         ptlCompact,
         -1,
         {0},
         1000,
         {},
         {{false, 0, 0, 0}, {true, top, h, white}, {true, top + h, h, grey}},
         top + 2 * h + S(26)},
        {"tiles below 80 % of the screen are cut",
         ptlDefault,
         -1,
         {},
         120,
         {},
         {{true, top, h, white}, {true, top + h, h, grey}, {false, 0, 0, 0}},
         top + 2 * h + S(26)},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THourvaneAlert alert(*GetHourvane());
        // The answer is fixed by the test, so the expected layout does not depend on the desktop
        // session in which the test runs.
        alert.Desktop.CompositorPlaces = [] { return true; };
        TProjectButtons& buttons = alert.Projects();
        buttons.ScreenHeight = [&] { return c.ScreenHeight; };
        std::vector<std::unique_ptr<TFakeProject>> projects;
        for (const char* name : {"Website", "Report", "Garden"})
            projects.push_back(std::make_unique<TFakeProject>(QString::fromLatin1(name)));
        // The flags are set before the tiles are made and laid out. Because the fake reports no
        // change, setting them later would leave the layout as it was.
        for (int i : c.Archived)
            projects[static_cast<size_t>(i)]->Archived = true;
        if (c.Running >= 0)
            projects[static_cast<size_t>(c.Running)]->Active = true;
        for (auto& project : projects)
            alert.AddButton(project.get());
        // No separate call to ReAlign follows, so the checks below rely on the tiles being placed
        // once this returns, even when the requested layout is the default one.
        alert.SetLayout(c.Layout);
        const int width = c.Layout == ptlCompact ? S(190) : w;
        EXPECT_EQ(alert.Form().width(), width);
        for (size_t i = 0; i < c.Tiles.size(); ++i) {
            SCOPED_TRACE(i);
            TProjectButton* tile = buttons.GetButton(static_cast<int>(i));
            // The form is not shown in this test, so isVisible() would be false for each tile.
            // isVisibleTo() tells whether the tile would show if the form did, which is what the
            // layout decides.
            EXPECT_EQ(tile->isVisibleTo(&alert.Form()), c.Tiles[i].Visible);
            if (!c.Tiles[i].Visible)
                continue;
            // One pixel on either side is left free for the border and is not scaled: at 100 % a
            // default tile starts at x 1 and is 270 - 2 = 268 wide.
            EXPECT_EQ(tile->geometry(), QRect(1, c.Tiles[i].Top, width - 2, c.Tiles[i].Height));
            EXPECT_EQ(tile->Color(), c.Tiles[i].Color);
        }
        EXPECT_EQ(alert.Form().height(), c.WindowHeight);
        // The stored location size has to follow the form, because the popup's place is worked out
        // from a size. If the two drifted apart, a corner popup would stand off its corner.
        EXPECT_EQ(alert.LocationHeight(), c.WindowHeight);
        EXPECT_EQ(alert.LocationWidth(), width);
    }
}

TEST(AlertLayout, TheRunningTileCarriesTheEditAndTheTaskButtonByLayout)
{
    THourvaneAlert alert(*GetHourvane());
    alert.Desktop.CompositorPlaces = [] { return true; };
    TFakeProject first(QStringLiteral("Website"));
    TFakeProject running(QStringLiteral("Report"));
    running.Active = true;
    alert.AddButton(&first);
    alert.AddButton(&running);
    TProjectButtons& buttons = alert.Projects();
    // Top of the second tile: the 48 rows above the tiles plus one idle tile of 26, so 74 at 100
    // %. The first tile is there to prove that the edit and the button move with the running one.
    const int tileTop = S(48) + S(26);

    alert.SetLayout(ptlDefault);
    EXPECT_TRUE(buttons.InfoEdit().isVisibleTo(&alert.Form()));
    // At 100 % the edit runs from x 32 for 270 - 124 = 146 pixels and ends at 178. The task button
    // starts at 270 - 86 = 184 and ends at 264, so 6 pixels lie between the two and 6 between the
    // button and the edge. Changing one width without the other breaks these gaps.
    EXPECT_EQ(buttons.InfoEdit().geometry(), QRect(S(32), tileTop + S(30), S(270) - S(124), S(20)));
    EXPECT_EQ(buttons.InfoEdit().text(), "Drafting");
    EXPECT_EQ(buttons.TaskButton().geometry(),
              QRect(S(270) - S(86), tileTop + S(30), S(80), S(20)));
    EXPECT_EQ(buttons.TaskButton().Caption(), "Work");

    alert.SetLayout(ptlCompact);
    // The compact layout keeps the same gaps of 6 with less room: the edit ends at 32 + 106 = 138
    // and a button of 40 starts at 190 - 46 = 144. The task name no longer fits there, so the tool
    // tip carries it in full.
    EXPECT_EQ(buttons.InfoEdit().geometry(), QRect(S(32), tileTop + S(30), S(190) - S(84), S(20)));
    EXPECT_EQ(buttons.TaskButton().geometry(),
              QRect(S(190) - S(46), tileTop + S(30), S(40), S(20)));
    EXPECT_EQ(buttons.TaskButton().Caption(), "W...") << "one letter and dots";
    EXPECT_EQ(buttons.TaskButton().toolTip(), "Work");

    running.Active = false;
    // The field was set directly and nobody was told, so the layout has to be asked for. With no
    // running tile, neither the edit nor the button has a place and both must go.
    alert.ReAlign();
    EXPECT_FALSE(buttons.InfoEdit().isVisibleTo(&alert.Form()));
    EXPECT_FALSE(buttons.TaskButton().isVisibleTo(&alert.Form()));
}

TEST(AlertLayout, QuestionsStandAboveTheTilesAndGrowWithTheirText)
{
    THourvaneAlert alert(*GetHourvane());
    alert.Desktop.CompositorPlaces = [] { return true; };
    TFakeProject project(QStringLiteral("Website"));
    alert.AddButton(&project);
    alert.ReAlign();
    TProjectButton* tile = alert.Projects().GetButton(0);
    EXPECT_EQ(tile->y(), S(48));

    TProjectQuestionList& questions = alert.Projects().Questions();
    // The type numbers 7 here and 8 below differ on purpose: the list holds one question of a
    // type, so a second one with the same number would not give a panel of its own. The 0 at the
    // end is the time-out, which leaves the question standing until it is answered.
    TProjectQuestion* short1 = questions.Add("Short", "One line.", nullptr, 7, nullptr, 0);
    ASSERT_NE(short1, nullptr);
    // The height of a line depends on the font, so it is measured here and used in the later
    // checks instead of a fixed number.
    const int oneLine = short1->height();
    EXPECT_EQ(short1->geometry(), QRect(1, S(48), S(270) - 2, oneLine));
    EXPECT_EQ(short1->Color(), TColor(0xAEFFFF));
    EXPECT_EQ(tile->y(), S(48) + oneLine);

    TProjectQuestion* long1 =
        questions.Add("Long", "A question long enough to wrap onto a second line in the popup.",
                      nullptr, 8, nullptr, 0);
    ASSERT_NE(long1, nullptr);
    EXPECT_GT(long1->height(), oneLine) << "two lines make the panel taller";
    // The second question goes below the first one, so a question that already shows does not move
    // when another arrives. The tile moves down by the heights of both.
    EXPECT_EQ(long1->y(), S(48) + oneLine);
    EXPECT_EQ(tile->y(), S(48) + oneLine + long1->height());
    // After the tile's top come its own 26 rows and the 26 at the foot of the window. Both are
    // scaled separately, as in the layout itself.
    EXPECT_EQ(alert.Form().height(), tile->y() + S(26) + S(26));
    // The buttons stay inside the panel, Yes left of No around the middle.
    EXPECT_LE(long1->YesButton()->geometry().bottom(), long1->height());
    EXPECT_LT(long1->YesButton()->x(), long1->width() / 2);
    EXPECT_GT(long1->NoButton()->x(), long1->width() / 2);
}

TEST(AlertLayout, ALayoutChangeKeepsTheRightEdge)
{
    THourvaneAlert alert(*GetHourvane());
    alert.Desktop.CompositorPlaces = [] { return true; };
    TFakeProject project(QStringLiteral("Website"));
    alert.AddButton(&project);
    alert.ReAlign();
    // The form is moved and shown first, so that the layout change acts on a window that stands
    // somewhere. At 100 % the right edge is 1000 + 270 = 1270, and the compact layout has to move
    // the left edge to 1270 - 190 = 1080.
    alert.Form().move(1000, 200);
    alert.Form().show();
    // This is x plus width, one more than geometry().right(), because QRect counts its last pixel
    // as inside. The checks use the same sum, so the two forms must not be mixed.
    const int right = alert.Form().x() + alert.Form().width();
    alert.SetLayout(ptlCompact);
    EXPECT_EQ(alert.Form().x() + alert.Form().width(), right);
    alert.SetLayout(ptlDefault);
    EXPECT_EQ(alert.Form().x() + alert.Form().width(), right);
    alert.Close();
}

// --- Fade ---

TEST(AlertFade, OpacitiesClimbInTenStepsAndStayWithoutADisplayDuration)
{
    struct TCase
    {
        uint32_t Steps;
        std::vector<int> Alphas;
    };
    // After the two zeros, step k has the opacity k * 255 / 10 with the fraction cut: step 1 gives
    // 25, step 3 gives 76 and step 10 reaches 255 exactly. The last value must be 255, or the
    // popup would stay slightly transparent.
    const TCase cases[] = {
        {10, {0, 0, 25, 51, 76, 102, 127, 153, 178, 204, 229, 255}},
        {0, {0, 0, 255}}, // 0 stores 1: one tick, then full
    };
    for (const TCase& c : cases) {
        TAlertFadeHandler fade;
        fade.DisplayDuration = 0;
        fade.SetStartSteps(c.Steps);
        std::vector<int> alphas;
        int shows = 0;
        fade.SetAlpha = [&](int alpha) { alphas.push_back(alpha); };
        // The window is shown from inside DoStartAnimation. Exactly one opacity, the 0, must have
        // been set by then, or the popup would flash up at full strength before it fades in.
        fade.ShowWindow = [&] {
            EXPECT_EQ(alphas.size(), 1u) << "transparent before it maps";
            ++shows;
        };
        fade.DoStartAnimation();
        EXPECT_EQ(fade.StartInterval, 25u);
        // Ticks are called by hand, so no time passes. The limit of 20 lies above the ticks needed
        // for ten steps and keeps the test from hanging if the animation did not finish.
        for (int tick = 0; tick < 20 && fade.Active(); ++tick)
            fade.Tick();
        EXPECT_EQ(alphas, c.Alphas);
        EXPECT_EQ(shows, 1);
        EXPECT_FALSE(fade.Active());
        // A display duration of 0 means that the popup stays: the handler stops ticking but keeps
        // the status of the start animation instead of going on to a waiting or closing phase.
        EXPECT_EQ(fade.Status(), TAlertFadeHandler::hsStartAnim) << "stays: no end animation";
        // Aborting after the animation has ended must leave the window opaque. The screenshot test
        // below uses the same call to skip the fade.
        fade.AbortAnimation();
        EXPECT_EQ(alphas.back(), 255);
    }
    // The end animation, which the program never starts, closes the window at its last step.
    TAlertFadeHandler fade;
    std::vector<int> alphas;
    int closes = 0;
    fade.SetAlpha = [&](int alpha) { alphas.push_back(alpha); };
    // Counts the calls, because closing more than once would be as wrong as not closing.
    fade.CloseWindow = [&] { ++closes; };
    fade.DoEndAnimation();
    while (fade.Active())
        fade.Tick();
    // The fall subtracts the cut values of the climb from 255: 255 - 25 = 230, 255 - 51 = 204, 255
    // - 76 = 179. That is why the numbers are not simply the climbing ones in reverse, which have
    // 229 and 178 in those places.
    EXPECT_EQ(alphas, (std::vector<int>{255, 230, 204, 179, 153, 128, 102, 77, 51, 26, 0}));
    EXPECT_EQ(closes, 1);
}

// --- With the model ---

class TrayPopup : public ::testing::Test
{
protected:
    // The program's icons and glyphs, as the tiles and buttons show them.
    static void SetUpTestSuite()
    {
        InitControlKit();
        // The library is released before the file is named, so that one loaded earlier in the same
        // process does not stay in use in place of this file.
        FreeIconLibrary();
        SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
    }
    static void TearDownTestSuite()
    {
        // The library is shared by the whole process, so the suite gives it up and clears the file
        // name for the suites that run after it.
        FreeIconLibrary();
        SetIconLibraryFile(QString());
    }
    void SetUp() override
    {
        // The order counts. A root left from elsewhere goes first, then the clock is set so that
        // the new root starts on the fake time, then the popup is installed so that GetHourvane()
        // below gets a root whose DA() is this popup. With the last two swapped, the cast below
        // could yield null.
        DestroyHourvane();
        SetClock(&Clock);
        InstallHourvanePopup();
        Root = GetHourvane();
        Alert = dynamic_cast<THourvaneAlert*>(&Root->DA());
        ASSERT_NE(Alert, nullptr);
        // One screen of 1280 by 1024 with 40 rows taken at the bottom. The last pixel of its work
        // area is (1279, 983), the corner which the tests below expect, whatever the real screen
        // is.
        Alert->Desktop.Screens = [] {
            return std::vector<TAlertScreen>{{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}};
        };
        // Each callback adds a line to Calls, so a test can check which commands went out, for
        // which project and in which order. The names are read at the time of the call, so the log
        // stays valid when the project is gone.
        Alert->OnProperties = [this](TProjectData* p) { Calls << "properties:" + Name(p); };
        Alert->OnExport = [this](TProjectData* p) { Calls << "export:" + Name(p); };
        Alert->OnReport = [this](TProjectData* p) { Calls << "report:" + Name(p); };
        Alert->OnTerminate = [this] { Calls << QStringLiteral("terminate"); };
        // Three projects give the indexes 0 to 2 that the tests use: Website, Report and Garden.
        for (const char* name : {"Website", "Report", "Garden"}) {
            THourvaneProject* project = Root->Projects().Add();
            project->SetName(QString::fromLatin1(name));
        }
    }
    void TearDown() override
    {
        // Pending deletions run while the root still exists. The root then goes before the clock
        // is taken away, because Clock is a member of the fixture: left installed, it would be a
        // dangling pointer for whatever asks the time next.
        Settle();
        DestroyHourvane();
        SetHourvanePopupFactory(nullptr);
        SetClock(nullptr);
    }
    static QString Name(TProjectData* project)
    {
        // The popup passes a null project when a command concerns the window as a whole, which the
        // log shows as "window".
        return project ? project->GetName() : QStringLiteral("window");
    }
    THourvaneProject* Project(int i) { return Root->Projects().GetProject(i); }
    TProjectButton* Tile(int i) { return Alert->Projects().GetButton(i); }
    TProjectButtons& Buttons() { return Alert->Projects(); }
    // The point (10, 10) lies in the start zone at the left end of a tile. The same click starts
    // an idle project and stops a running one, so callers must know which state the tile is in.
    void ClickStart(int i) { QTest::mouseClick(Tile(i), Qt::LeftButton, {}, QPoint(S(10), S(10))); }
    // Finds a command by the number in its data: 1 properties, 2 add activity, 3 export, 4 report,
    // 5 toggle timer in past. An action without data counts as 0 and is not hit by these numbers.
    // The result is null when nothing matches, and callers use it unchecked, so a renumbered menu
    // shows up as a crash here.
    QAction* MenuAction(int tag)
    {
        for (QAction* action : Buttons().ProjectMenu().actions())
            if (action->data().toInt() == tag)
                return action;
        return nullptr;
    }

    // Time is counted in days, so the fraction .5 is noon. Tests can go some hours back or forward
    // without leaving the day.
    TFakeClock Clock{46000.5};
    THourvane* Root = nullptr;
    // Points at the popup that the root hands out through DA(). It is valid until
    // DestroyHourvane() in TearDown and must not be deleted here.
    THourvaneAlert* Alert = nullptr;
    QStringList Calls;
};

TEST_F(TrayPopup, ExecuteShowsOneTilePerProjectAtTheCorner)
{
    Root->Execute();
    ASSERT_TRUE(Alert->Showing());
    const QWidget& form = Alert->Form();
    EXPECT_TRUE(form.windowFlags() & Qt::Tool);
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The popup can take the focus, since its edit needs the keyboard, but showing it must not
    // take the focus away from the window the user is typing in. The flag above and this attribute
    // belong together.
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(Buttons().Count(), 3);
    // QRect counts the last pixel as inside, so a work area of 1280 by 984 ends at (1279, 983).
    // After the fourth project the popup is taller and the same corner still holds, so it grows
    // upwards.
    EXPECT_EQ(form.geometry().bottomRight(), QPoint(1279, 983)) << "bottom right of the work area";
    // Two in a row: the second shows it again, laid out anew.
    Root->Projects().Add()->SetName(QStringLiteral("Fourth"));
    Root->Execute();
    EXPECT_TRUE(Alert->Showing());
    EXPECT_EQ(Buttons().Count(), 4);
    EXPECT_EQ(form.geometry().bottomRight(), QPoint(1279, 983));
    // A custom place follows a drag, and only a drag.
    Root->SetPopupPosition(dapCustom);
    EXPECT_TRUE(Alert->Options() & daoCanMove);
    // A place far off the screen is accepted as stored and corrected when the popup is shown. The
    // two checks below hold both halves: the window stands in the corner, and the stored 5000 is
    // unchanged.
    Alert->SetLocationLeft(5000);
    Alert->SetLocationTop(5000);
    Root->Execute();
    EXPECT_EQ(form.geometry().bottomRight(), QPoint(1279, 983)) << "kept on the screen";
    EXPECT_EQ(Alert->LocationLeft(), 5000) << "the stored place is not overwritten";
    Alert->Close();
    EXPECT_FALSE(Alert->Showing());
}

TEST_F(TrayPopup, StartZonesStartAndStopByTheUsersRights)
{
    Root->Execute();
    ClickStart(0);
    EXPECT_EQ(Root->ActiveProject(), Project(0));
    ClickStart(1);
    EXPECT_EQ(Root->ActiveProject(), Project(1)) << "a click on another switches";
    ClickStart(1);
    EXPECT_EQ(Root->ActiveProject(), nullptr) << "a click on the running one stops it";

    // Starts tells whether a click may start the timer, TimeCommands whether the menu may enter
    // time at will. They differ for the restricted role, which may run the timer but not date it.
    struct TCase
    {
        int32_t Role;
        bool Starts;
        bool TimeCommands;
    };
    const TCase cases[] = {{coOwner, true, true},       {coReadWrite, true, true},
                           {coPersonal, true, true},    {coModerator, true, true},
                           {coRestricted, true, false}, {coReadOnly, false, false}};
    THourvaneProject* cloud = Project(2);
    // A cloud role goes with a non-zero id; the test of the toggle command below likewise sets the
    // id to 0 for a project without a role. The number itself has no meaning.
    cloud->SetdbID(77);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Role);
        cloud->SetCloudOptions(c.Role);
        Root->Execute();
        // Another project is started first, so that a refused click has a running timer it could
        // wrongly stop. Without it the read-only case would only show that nothing started.
        ClickStart(0);
        ASSERT_EQ(Root->ActiveProject(), Project(0));
        ClickStart(2);
        EXPECT_EQ(Root->ActiveProject(), c.Starts ? cloud : Project(0))
            << "a read-only member's click leaves the running timer alone";
        EXPECT_EQ(PopupMayEditTime(cloud), c.TimeCommands);
        // The commands are enabled or disabled as the menu opens for a tile, so the menu is opened
        // before its actions are read.
        Buttons().OpenProjectMenu(Tile(2));
        EXPECT_EQ(MenuAction(2)->isEnabled(), c.TimeCommands) << "Add activity...";
        EXPECT_EQ(MenuAction(5)->isEnabled(), c.TimeCommands) << "Toggle timer in past";
        Buttons().ProjectMenu().hide();
        // Stopping always works.
        if (Root->ActiveProject() == cloud) {
            ClickStart(2);
            EXPECT_EQ(Root->ActiveProject(), nullptr);
        }
        // Stops the timer left over when the click was refused. Otherwise ClickStart(0) in a next
        // round would meet a running tile and stop it, and the assertion after it would fail.
        if (Root->ActiveProject())
            Root->ActiveProject()->SetActive(false);
    }
}

TEST_F(TrayPopup, MenuZoneOpensTheProjectMenuAtTheAnchorOfThePosition)
{
    Root->Execute();
    TProjectButton* tile = Tile(1);
    const QSize menu(120, 100);
    const int w = tile->width();
    struct TCase
    {
        TJvDesktopAlertPosition Position;
        QPoint Anchor;
        QPoint Offset;
    };
    // The menu opens towards the middle of the screen. At the left it lines up with the left side
    // of the symbol, w - 26; at the right its right side meets the tile's, hence -120 for the
    // menu's width. At the top it hangs below the tile, at the bottom it stands above it, hence
    // -100 for its height. A custom place is treated like the bottom right.
    const TCase cases[] = {{dapTopLeft, {w - S(26), S(26)}, {0, 0}},
                           {dapTopRight, {w, S(26)}, {-120, 0}},
                           {dapBottomLeft, {w - S(26), 0}, {0, -100}},
                           {dapBottomRight, {w, 0}, {-120, -100}},
                           {dapCustom, {w, 0}, {-120, -100}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        Alert->SetLocationPosition(c.Position);
        EXPECT_EQ(Buttons().ProjectMenuTopLeft(*tile, menu),
                  tile->mapToGlobal(c.Anchor) + c.Offset);
    }
    // Ten pixels from the right end is inside the menu zone of 26. Together with the start zone at
    // the left this leaves the middle of the tile, where a double click opens the properties.
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(w - S(10), S(10)));
    EXPECT_TRUE(Buttons().ProjectMenu().isVisible());
    MenuAction(1)->trigger();
    MenuAction(3)->trigger();
    MenuAction(4)->trigger();
    Buttons().ProjectMenu().hide();
    QTest::mouseDClick(Tile(2), Qt::LeftButton, {}, QPoint(w / 2, S(10)));
    EXPECT_EQ(Calls, QStringList({"properties:Report", "export:Report", "report:Report",
                                  "properties:Garden"}));
    EXPECT_EQ(Root->ActiveProject(), nullptr) << "the middle of a tile starts nothing";

    // Unset events do nothing.
    Calls.clear();
    // An empty callback must be checked before it is called, since calling an empty std::function
    // throws. Both ways to the properties are tried, the double click and the button in the
    // window.
    Alert->OnProperties = nullptr;
    QTest::mouseDClick(Tile(2), Qt::LeftButton, {}, QPoint(w / 2, S(10)));
    QTest::mouseClick(&Alert->Form().PropertiesButton(), Qt::LeftButton);
    EXPECT_TRUE(Calls.isEmpty());
}

// "Export" and "Create report" show enabled only while the popup's owner answers them; a
// trigger without a receiver does nothing.
TEST_F(TrayPopup, MenuCommandsWithoutAReceiverShowDisabled)
{
    Root->Execute();
    Buttons().OpenProjectMenu(Tile(0));
    EXPECT_TRUE(MenuAction(3)->isEnabled());
    EXPECT_TRUE(MenuAction(4)->isEnabled());
    Buttons().ProjectMenu().hide();
    Alert->OnExport = nullptr;
    Alert->OnReport = nullptr;
    // The menu has to be opened again: which commands are enabled is settled on opening, so taking
    // the receivers away does not change a menu that was filled before.
    Buttons().OpenProjectMenu(Tile(0));
    EXPECT_TRUE(MenuAction(1)->isEnabled());
    EXPECT_FALSE(MenuAction(3)->isEnabled());
    EXPECT_FALSE(MenuAction(4)->isEnabled());
    MenuAction(3)->trigger();
    MenuAction(4)->trigger();
    Settle();
    EXPECT_TRUE(Calls.isEmpty());
    Buttons().ProjectMenu().hide();
}

TEST_F(TrayPopup, AProjectFreedWhileItsMenuOrDialogIsOpenIsLeftAlone)
{
    Root->Execute();
    Buttons().OpenProjectMenu(Tile(1));
    // The project goes while the menu opened for it still shows. The loop below then fires each of
    // its five commands, which must find no project and do nothing rather than use the old
    // pointer.
    Root->Projects().RemoveProject(Project(1), true);
    for (int tag = 1; tag <= 5; ++tag)
        MenuAction(tag)->trigger();
    Settle();
    EXPECT_TRUE(Calls.isEmpty());

    // The dialog's loop frees the project, and the tiles are rebuilt meanwhile.
    int asked = 0;
    // Stands in for the time dialog, whose own event loop lets other work run before it returns.
    // The project is removed and the tiles rebuilt inside the call, and then a valid answer is
    // given, so the command has to look its project up again afterwards.
    Buttons().SelectTime = [&](double& time, QPoint&, double) {
        ++asked;
        Root->Projects().RemoveProject(Project(1), true);
        Root->ReSyncButtons();
        time -= 5.0 / 1440;
        return true;
    };
    // Index 1 is now Garden, because Report was removed above. Removing this one too leaves a
    // single project, as the last check counts.
    Buttons().OpenProjectMenu(Tile(1));
    MenuAction(5)->trigger();
    Settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Root->ActiveProject(), nullptr) << "nothing started";
    EXPECT_EQ(Root->Projects().Count(), 1);
}

TEST_F(TrayPopup, ToggleTimerInPastDatesTheSwitchBack)
{
    Root->Execute();
    const double now = Clock.Now();
    const double minute = 1.0 / 1440;
    struct TCase
    {
        const char* Name;
        int Running;  // -1: none
        double Since; // minutes before now the running one started
        int Target;   // the tile of the menu
        double Back;  // minutes back chosen
        int Role;     // of the target
        bool Asked;
        int RunningAfter;  // -1: none
        double StartAfter; // minutes before now, of the running activity after
    };
    // The timer is switched as if the user had clicked Back minutes ago. For the second row,
    // project 0 started 30 minutes ago and 10 is chosen: project 0 ends and project 1 starts 10
    // minutes before now. In the fourth row 120 minutes reach past the start 30 minutes ago, and
    // the choice still holds.
    const TCase cases[] = {
        {"same project: stopped back then", 0, 30, 0, 10, 0, true, -1, 0},
        {"another: switched back then", 0, 30, 1, 10, 0, true, 1, 10},
        {"none running: started back then", -1, 0, 1, 10, 0, true, 1, 10},
        {"before the start: the start moves there", 0, 30, 1, 120, 0, true, 1, 120},
        {"restricted: nothing", 0, 30, 1, 10, coRestricted, false, 0, 30},
        {"read-only: nothing", 0, 30, 1, 10, coReadOnly, false, 0, 30},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Clock.SetNow(now);
        THourvaneProject* target = Project(c.Target);
        // Role 0 in the table means a local project, so it gets the id 0. The role itself is set
        // in each round, which clears what the round before left in it.
        target->SetdbID(c.Role ? 50 : 0);
        target->SetCloudOptions(c.Role);
        // Each row starts with nothing running, whatever the row before it ended with. The wanted
        // start is then set through SetActivePast.
        if (Root->ActiveProject())
            Root->ActiveProject()->SetActive(false);
        if (c.Running >= 0) {
            Project(c.Running)->SetActivePast(true, now - c.Since * minute);
        }
        const double runningStart =
            Root->ActiveActivity() ? Root->ActiveActivity()->StartTime() : 0;
        bool asked = false;
        // The time goes in as now and comes out as the choice; the place comes out as where the
        // dialog stood. notBefore is the start of the running activity, or 0 when none runs. It is
        // passed along for the dialog's use and is not a limit on the answer, as the row with 120
        // minutes shows.
        Buttons().SelectTime = [&](double& time, QPoint& place, double notBefore) {
            asked = true;
            EXPECT_DOUBLE_EQ(time, now);
            EXPECT_DOUBLE_EQ(notBefore, runningStart) << "not before the running start";
            place = QPoint(33, 44);
            time = now - c.Back * minute;
            return true;
        };
        Root->Execute();
        // The command is called directly with the project's serial instead of through the menu.
        // The rows for restricted and read-only therefore prove that the command itself refuses,
        // not just that its menu entry is disabled.
        Buttons().ProjectMenuCommand(5, target->Serial(), nullptr);
        EXPECT_EQ(asked, c.Asked);
        if (c.RunningAfter < 0) {
            EXPECT_EQ(Root->ActiveProject(), nullptr);
        } else {
            ASSERT_EQ(Root->ActiveProject(), Project(c.RunningAfter));
            // Times are days in floating point, so they are compared with a margin of 1e-9 days,
            // roughly a tenth of a millisecond.
            EXPECT_NEAR(Root->ActiveActivity()->StartTime(), now - c.StartAfter * minute, 1e-9);
        }
        if (std::string(c.Name).rfind("before the start", 0) == 0) {
            // A ran 10:00 on, at 10:30 "two hours ago": A ends where it began, moved back.
            const THourvaneActivityListOwner& a = Project(0)->Activities();
            // It is noon and the activity began at 11:30. Two hours back is 10:00, before it
            // began, so both its start and its end become 10:00. Moving the end alone would give
            // an activity of minus 90 minutes.
            const THourvaneActivity* last = a[a.Count() - 1];
            EXPECT_NEAR(last->StartTime(), now - 120 * minute, 1e-9);
            EXPECT_NEAR(last->StoredEndTime(), now - 120 * minute, 1e-9);
        }
        if (c.Asked) {
            // The place the dialog reported is remembered even though the rows end differently. It
            // is checked only where a dialog was opened.
            EXPECT_EQ(Buttons().TimeWindowPosition(), QPoint(33, 44));
        }
        target->SetdbID(0);
    }
}

TEST_F(TrayPopup, AddActivityStartsAsOfTheDialogsStart)
{
    Root->Execute();
    const double now = Clock.Now();
    const double minute = 1.0 / 1440;
    // A timer that has run for an hour gives the new activity something to end, and gives
    // notBefore a value other than 0.
    Project(0)->SetActivePast(true, now - 60 * minute);
    Root->Statuses().Add(QStringLiteral("Waiting"));
    struct TCase
    {
        const char* Name;
        bool Confirm;
        double Back;
    };
    for (const TCase& c :
         {TCase{"now", true, 0}, TCase{"earlier", true, 20}, TCase{"cancel", false, 5}}) {
        SCOPED_TRACE(c.Name);
        THourvaneActivity* before = Root->ActiveActivity();
        const double runningStart = before->StartTime();
        Buttons().AddActivity = [&](QPoint&, const THourvaneProject& project,
                                    TPopupActivityChoice& choice, double notBefore) {
            EXPECT_EQ(&project, Project(1));
            EXPECT_DOUBLE_EQ(notBefore, runningStart);
            // The choice holds the start, the task, the status and the description, in this order.
            // It is filled in even when the dialog is cancelled, so the cancel case proves that
            // the return value decides and not the contents.
            choice = {now - c.Back * minute, QStringLiteral("Meeting"), QStringLiteral("Waiting"),
                      QStringLiteral("Planning")};
            return c.Confirm;
        };
        Buttons().ProjectMenuCommand(2, Project(1)->Serial(), nullptr);
        if (!c.Confirm) {
            EXPECT_EQ(Root->ActiveActivity(), before) << "Cancel records nothing";
            continue;
        }
        THourvaneActivity* started = Root->ActiveActivity();
        ASSERT_NE(started, before);
        EXPECT_EQ(started->Project(), Project(1));
        EXPECT_NEAR(started->StartTime(), now - c.Back * minute, 1e-9);
        // The old activity ends exactly where the new one begins, so no minute is lost or counted
        // twice.
        EXPECT_NEAR(before->StoredEndTime(), now - c.Back * minute, 1e-9);
        EXPECT_EQ(started->TaskName(), "Meeting");
        EXPECT_EQ(started->Status(), "Waiting");
        EXPECT_EQ(started->Description(), "Planning");
        // Project 0 is started again at the fixed time now. In the second round the choice of 20
        // minutes earlier therefore lies before the running activity's start, and its end is still
        // expected at the chosen time.
        Project(0)->SetActivePast(true, now);
        Clock.AdvanceSeconds(60);
    }
}

TEST_F(TrayPopup, TheInfoEditWritesOnlyIntoTheActivityItWasFilledFrom)
{
    Root->Execute();
    ClickStart(0);
    QLineEdit& edit = Buttons().InfoEdit();
    ASSERT_TRUE(edit.isVisible());
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(edit.placeholderText(), "New...");
    QTest::mouseClick(&edit, Qt::LeftButton);
    QAction* enter = edit.findChild<QAction*>(QStringLiteral("InfoEnter"));
    ASSERT_NE(enter, nullptr);
    EXPECT_TRUE(enter->isVisible()) << "editing shows the button";
    edit.selectAll();
    QTest::keyClicks(&edit, "Mockups");
    // Text reaches the model with each key and does not wait for Enter, which just ends the
    // editing. A popup that is hidden halfway through loses nothing.
    EXPECT_EQ(Root->ActiveActivity()->Description(), "Mockups") << "every key goes through";
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(enter->isVisible()) << "Enter ends the editing";
    EXPECT_EQ(Root->ActiveActivity()->Description(), "Mockups");

    // Another activity starts elsewhere while the edit still shows the old one.
    QTest::mouseClick(&edit, Qt::LeftButton);
    // The other project is started without a refresh of the popup, so the edit still shows the
    // text of the first activity. Keys typed now must not land in the new one, nor may the button
    // write the text when it ends the editing.
    Project(1)->SetActive(true);
    THourvaneActivity* other = Root->ActiveActivity();
    const QString otherText = other->Description();
    QTest::keyClicks(&edit, " and more");
    EXPECT_EQ(other->Description(), otherText) << "the keys were meant for the old activity";
    enter->trigger();
    EXPECT_EQ(other->Description(), otherText);
    EXPECT_FALSE(enter->isVisible());
    // The next layout fills it from the running one, and typing goes there again.
    Root->UpdateGUI(true);
    EXPECT_EQ(edit.text(), otherText);
    QTest::mouseClick(&edit, Qt::LeftButton);
    QTest::keyClicks(&edit, "!");
    EXPECT_EQ(other->Description(), otherText + "!");
}

TEST_F(TrayPopup, TheTaskButtonPicksTheRunningActivitysTask)
{
    Root->Tasks().Add(QStringLiteral("Design"));
    Root->Tasks().Add(QStringLiteral("Review"));
    Root->Execute();
    ClickStart(0);
    TAeroButton& task = Buttons().TaskButton();
    ASSERT_TRUE(task.isVisible());
    QTest::mouseClick(&task, Qt::LeftButton);
    QMenu& menu = Buttons().TaskMenu();
    EXPECT_TRUE(menu.isVisible());
    // At least two entries are needed because the second is picked next. Its name is read from the
    // menu instead of being fixed, so the test does not depend on how the tasks are sorted.
    ASSERT_GE(menu.actions().size(), 2);
    menu.actions()[1]->trigger();
    menu.hide();
    EXPECT_EQ(Root->ActiveActivity()->TaskName(), menu.actions()[1]->text());
    EXPECT_EQ(task.Caption(), menu.actions()[1]->text());

    // A task named with "&" reads as written, and picking it books that very name.
    Root->Tasks().Add(QStringLiteral("Design & Build"));
    // The menu is opened again because a task was added meanwhile; it has to be filled from the
    // current list each time it opens.
    QTest::mouseClick(&task, Qt::LeftButton);
    QAction* ampersand = nullptr;
    for (QAction* action : menu.actions())
        if (action->text().contains(QLatin1String("Build")))
            ampersand = action;
    ASSERT_NE(ampersand, nullptr);
    // Qt reads a single "&" in an action's text as the mark of a shortcut letter, so it has to be
    // doubled to be seen. The name must not be taken back from that text as it stands, or "Design
    // && Build" would be booked as a new task.
    EXPECT_EQ(ampersand->text(), QStringLiteral("Design && Build")) << "shown as Design & Build";
    ampersand->trigger();
    menu.hide();
    EXPECT_EQ(Root->ActiveActivity()->TaskName(), QStringLiteral("Design & Build"));
    EXPECT_EQ(task.Caption(), QStringLiteral("Design & Build"));
}

TEST_F(TrayPopup, TheCloseQuestionCountsDownAndEndsOnlyOnYes)
{
    Root->Execute();
    TJvFormDesktopAlert& form = Alert->Form();
    TProjectQuestionList& questions = Buttons().Questions();
    form.acCloseExecute();
    // A question deletes itself once it is answered. QPointer turns null at that moment, which
    // lets the test see the deletion without touching freed memory.
    QPointer<TProjectQuestion> question = questions.ByDataType(1000);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->HeaderText(), "Close Hourvane?");
    EXPECT_EQ(question->TimeText(), "") << "empty for the first second";
    form.acCloseExecute();
    EXPECT_EQ(questions.Count(), 1) << "one question of a type";
    // The countdown is called by hand instead of waiting for seconds. Tick 1 shows (9s) and tick
    // 10 shows (0s) with the question still there; the answer No comes one tick later, so the user
    // sees the zero.
    for (int tick = 1; tick <= 10; ++tick) {
        question->QuestionCountdown();
        EXPECT_EQ(question->TimeText(), QStringLiteral("(%1s)").arg(10 - tick));
    }
    EXPECT_EQ(questions.Count(), 1);
    question->QuestionCountdown();
    Settle();
    EXPECT_TRUE(question.isNull()) << "the eleventh tick answers No";
    EXPECT_TRUE(Calls.isEmpty()) << "the program goes on";

    form.acCloseExecute();
    question = questions.ByDataType(1000);
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->NoButton(), Qt::LeftButton);
    Settle();
    EXPECT_TRUE(question.isNull());
    EXPECT_TRUE(Calls.isEmpty());

    // The window manager's close asks the same.
    QCloseEvent close;
    // The close event is refused and the window stays, because closing is now up to the question.
    // Accepting the event would hide the popup together with the question it has just asked.
    QCoreApplication::sendEvent(&form, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(form.isVisible());
    question = questions.ByDataType(1000);
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->YesButton(), Qt::LeftButton);
    // The second click reaches the same button, because the question's deletion is still pending
    // until Settle(). It must not end the program twice, which the single entry in Calls confirms.
    QTest::mouseClick(question->YesButton(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(Calls, QStringList({"terminate"})) << "once";
}

TEST_F(TrayPopup, TheResumeQuestionShowsThePopupAndKeepsItsDurationTrue)
{
    Root->SetIdleReminderTimeOut(5);
    Project(1)->SetActive(true);
    Project(1)->SetText(QStringLiteral("Figures"));
    // Ten minutes of work, then an hour asleep: on waking, the duration in the question is 70
    // minutes from the start of the activity.
    Clock.AdvanceSeconds(600);
    Root->Sleep();
    Clock.AdvanceSeconds(3600);
    ASSERT_FALSE(Alert->Showing());
    Root->WakeUp();
    EXPECT_TRUE(Alert->Showing()) << "a question nobody sees cannot be answered";
    TProjectQuestion* question = Buttons().Questions().ByDataType(ResumeQuestionDataType);
    ASSERT_NE(question, nullptr);
    const QString asked = question->CaptionText();
    EXPECT_TRUE(asked.startsWith("Activity Figures in project Report was running"))
        << asked.toStdString();
    // The first tile starts where the question ends, so the question pushes the tiles down instead
    // of covering them.
    EXPECT_EQ(Buttons().GetButton(0)->y(), question->y() + question->height());
    // A second absence adds nothing; a time-out of 0 never answers by itself.
    Root->WakeUp();
    EXPECT_EQ(Buttons().Questions().Count(), 1);
    // Twenty ticks are well past the eleven after which the close question answers itself, so this
    // shows that a time-out of 0 switches the countdown off rather than ending it at once.
    for (int tick = 0; tick < 20; ++tick)
        question->QuestionCountdown();
    EXPECT_FALSE(question->Answered());
    // While it shows, the duration it tells follows the clock.
    auto tellsNow = [&] {
        return question->CaptionText().endsWith(
            DurationText(Clock.Now() - Root->SleepActivity()->StartTime(), true, false));
    };
    ASSERT_TRUE(tellsNow());
    // The duration becomes 72 minutes. The fake clock does not fire any timer, so the loop below
    // waits in real time, up to five seconds, for the popup to write the text again.
    Clock.AdvanceSeconds(120);
    EXPECT_TRUE(Alert->Showing());
    EXPECT_TRUE(QTest::qWaitFor(tellsNow, 5000)) << question->CaptionText().toStdString();

    Alert->Close();
    Clock.AdvanceSeconds(300);
    // The question outlives the closing of the popup. Another 300 seconds make the duration 77
    // minutes, and showing the popup again has to renew the text before the user reads it.
    Root->Execute();
    EXPECT_NE(question->CaptionText(), asked) << "the next showing tells the duration as of now";
    EXPECT_TRUE(question->CaptionText().endsWith(
        DurationText(Clock.Now() - Root->SleepActivity()->StartTime(), true, false)));
    QTest::mouseClick(question->YesButton(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(Root->ActiveProject(), Project(1));
    EXPECT_EQ(Buttons().Questions().Count(), 0);
}

// Paint regions of the popup window.
class TPaintLog : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Adds up the regions of several paint events, so one check covers a whole run of frames.
        // Returning false lets the window paint as usual.
        if (event->type() == QEvent::Paint)
            Region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion Region;
};

TEST_F(TrayPopup, IconFramesRepaintTheIconAndTheMenuSymbolOnly)
{
    Root->Execute();
    TJvFormDesktopAlert& form = Alert->Form();
    ClickStart(0);
    // Everything painted because of the started timer is flushed before the log is attached;
    // otherwise the new tile would count as part of the icon's frames.
    Settle();
    TPaintLog log;
    form.installEventFilter(&log);
    Alert->SetIconImageIndex(1); // the first frame refreshes (the last one is long ago)
    Settle();
    const QString total = form.TotalText();
    EXPECT_FALSE(total.isEmpty());
    log.Region = QRegion();
    const int headerPaints = form.HeaderPaints();
    // Ten minutes on the wall clock, the tick count where it was: only the 15 s rule holds the
    // total back.
    Clock.SetNow(Clock.Now() + 10.0 / 1440);
    // The loop has 28 rounds of half a second, 14 seconds in all and just under the limit of 15.
    // The frame number runs through 0 to 3 like the icon's animation.
    for (int frame = 2; frame < 30; ++frame) {
        Clock.AdvanceSeconds(0.5);
        Alert->SetIconImageIndex(frame % 4);
        Settle();
    }
    EXPECT_EQ(form.HeaderPaints(), headerPaints) << "14 s of frames: the total waits";
    EXPECT_EQ(form.TotalText(), total);
    EXPECT_TRUE((QRegion(form.HeaderIconRect()) + form.HamburgerRect())
                    .contains(log.Region.boundingRect()) ||
                (log.Region - form.HeaderIconRect() - form.HamburgerRect()).isEmpty());
    // Brings the sum to 15.5 seconds, past the limit. The total has to change then, because the
    // wall clock was moved ten minutes ahead before the loop.
    Clock.AdvanceSeconds(1.5);
    Alert->SetIconImageIndex(0);
    Settle();
    EXPECT_EQ(form.HeaderPaints(), headerPaints + 1) << "after 15 s the total is asked again";
    EXPECT_NE(form.TotalText(), total);
    form.removeEventFilter(&log);
}

// The header's total counts hourly and budget work, the tiles hourly and fixed-price work:
// 6 h 30 of hourly work and a fixed-price job of 2 h make tiles of 8 h 30 in all, and the
// header says that its 6 hours 30 min are the hourly work.
TEST_F(TrayPopup, TheHeaderTotalSaysItCountsTheHourlyWork)
{
    // Adds a finished activity that began half a day ago, at midnight on the fixture's clock.
    // Hours are divided by 24 because times are days: 6.5 hours end at 06:30, well before now.
    const auto add = [&](int project, double hours, THourvaneTaskType type) {
        THourvaneActivity* a = Project(project)->Activities().Add(true);
        a->SetStartTime(Clock.Now() - 0.5);
        a->SetEndTime(Clock.Now() - 0.5 + hours / 24);
        a->SetTaskType(type);
    };
    add(0, 6.5, ttStandard);
    add(1, 2, ttFixPrice);
    Root->Execute();
    Settle();
    TJvFormDesktopAlert& form = Alert->Form();
    form.RefreshHeader();
    // repaint() paints at once instead of queueing the request, so the header has been drawn by
    // the time its text is read below.
    form.repaint();
    EXPECT_EQ(Project(0)->GetTotalTimeStr(ptlDefault), QStringLiteral("6 h 30 m"));
    EXPECT_EQ(Project(1)->GetTotalTimeStr(ptlDefault), QStringLiteral("2 h 0 m"));
    EXPECT_EQ(form.TotalText(), QStringLiteral("Hourly work: 6 hours 30 min"));
}

// --- Pictures ---

TEST_F(TrayPopup, ScreenshotsOfBothLayoutsAndQuestions)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    Root->Tasks().Add(QStringLiteral("Design"));
    Project(0)->SetColor(0x3C14DC);
    Project(2)->SetColor(0x228B22);
    Root->Projects().Add()->SetName(
        QStringLiteral("A project with a rather long name for the tile"));
    Project(1)->SetActive(true);
    Project(1)->SetText(QStringLiteral("Quarterly figures and charts"));
    Clock.AdvanceSeconds(3 * 3600 + 25 * 60);
    // The header shows the tray icon's frame in the running project's colour.
    TImageList frames(24, 24);
    // Each frame is added as two images, 24 pixels for normal screens and 48 for those with twice
    // the density, so the icon stays sharp at 200 %.
    for (int frame = 0; frame < 4; ++frame)
        frames.Add(TrayFrameImage(24, frame, Project(1)->GetColor(), 1),
                   TrayFrameImage(48, frame, Project(1)->GetColor(), 2));
    Root->SetImages24(&frames);
    Alert->SetIconImageIndex(1);
    const QString ratio = QString::number(qApp->devicePixelRatio() * 100);
    for (const THVanLayout layout : {ptlDefault, ptlCompact}) {
        Alert->SetLayout(layout);
        Root->Execute();
        // Ends the fade, which has just begun at opacity 0, and the next line makes sure that the
        // window is fully opaque before its picture is taken.
        Alert->StyleHandler().AbortAnimation();
        Alert->Form().setWindowOpacity(1);
        Settle();
        const QString name = layout == ptlDefault ? "default" : "compact";
        Alert->Form().grab().save(folder + "/TrayPopup_" + name + "_" + ratio + ".png");
        Alert->Form().acCloseExecute();
        Alert->AddQuestion(QStringLiteral("You were 1 hour 5 minutes away!"),
                           QStringLiteral("Activity Quarterly figures in project Report was "
                                          "running, resume activity? This results in a duration "
                                          "of 2 hours 10 minutes"),
                           nullptr, ResumeQuestionDataType, nullptr, 0);
        // One tick is needed to make the remaining seconds appear, since the text is empty for the
        // first second. The picture then shows the countdown as well.
        Buttons().Questions().ByDataType(1000)->QuestionCountdown();
        Settle();
        Alert->Form().grab().save(folder + "/TrayPopup_" + name + "_questions_" + ratio + ".png");
        // Both questions are taken away before the next layout. Left there, they would appear in
        // its first picture, which is meant to show the tiles alone.
        Buttons().Questions().RemoveQuestion(Buttons().Questions().ByDataType(1000));
        Buttons().Questions().RemoveQuestion(
            Buttons().Questions().ByDataType(ResumeQuestionDataType));
        Settle();
    }
    // The root was given a pointer to the list of images, which is a local of this test. It is
    // cleared before the list goes out of scope.
    Root->SetImages24(nullptr);
}

} // namespace

namespace {

TEST_F(TrayPopup, TheTourExplainsThePopupAndItsLinksAct)
{
    QStringList titles;
    TQuickHelpIntroItem* welcome = nullptr;
    TQuickHelpIntroItem* administer = nullptr;
    // The tour is shared by the whole process and each popup made in these tests may add to it.
    // The exact list below therefore proves that the steps are not added again for each new popup.
    for (const auto& item : IntroTour().Items()) {
        if (item->Group != "Popup")
            continue;
        titles << item->Title;
        if (item->Title == "Welcome to Hourvane")
            welcome = item.get();
        if (item->Title == "Administer projects")
            administer = item.get();
    }
    EXPECT_EQ(titles, QStringList({"Welcome to Hourvane", "Minimize to tray icon", "Start project",
                                   "Administer projects"}))
        << "made once, however many popups were made";
    // The steps read as English: no word twice in a row.
    const QRegularExpression doubled(QStringLiteral("\\b(\\w+) \\1\\b"),
                                     QRegularExpression::CaseInsensitiveOption);
    for (const auto& item : IntroTour().Items())
        EXPECT_FALSE(doubled.match(item->Text).hasMatch()) << item->Text.toStdString();
    // They write the product's name as a name, never "hourvane".
    const QRegularExpression lowerName(QStringLiteral("\\bhourvane\\b"));
    for (const auto& item : IntroTour().Items())
        EXPECT_FALSE(lowerName.match(item->Title + QLatin1Char(' ') + item->Text).hasMatch())
            << item->Text.toStdString();
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(
        welcome->Text.startsWith(QStringLiteral("This is the first time you start Hourvane.")))
        << welcome->Text.toStdString();
    ASSERT_NE(administer, nullptr);
    bool close = false;
    // The last argument is an answer from the step: true asks for the hint to be closed. It starts
    // as false so that the check sees it being set.
    administer->OnHintQuery(administer, 0, close);
    EXPECT_TRUE(close);
    EXPECT_EQ(Calls, QStringList({"properties:window"}));
    // Closing the hints switches off the whole tour, which other tests share, so the former value
    // is kept and put back at the end.
    const bool enabled = IntroTour().Enabled;
    close = false;
    welcome->OnHintQuery(welcome, 0, close);
    EXPECT_TRUE(close);
    EXPECT_FALSE(IntroTour().Enabled) << "\"Close hints\" ends the whole tour";
    IntroTour().Enabled = enabled;
}

} // namespace

namespace {

// The menu symbol opens the tray menu beside itself, away from the screen edge the popup sits
// at; a right click on the header icon opens it at the pointer.
TEST_F(TrayPopup, TheMenuSymbolOpensTheTrayMenuAwayFromTheScreenEdge)
{
    QMenu trayMenu;
    trayMenu.addAction(QStringLiteral("Administer..."));
    Alert->SetTrayMenu(&trayMenu);
    Root->Execute();
    TJvFormDesktopAlert& form = Alert->Form();
    const QRect r = form.HamburgerRect();
    const QSize menu(150, 80);
    struct TCase
    {
        TJvDesktopAlertPosition Position;
        QPoint Expected;
    };
    // Right and bottom get 1 added because QRect names the last pixel inside, and the menu should
    // start next to the symbol. At the right the menu's width of 150 is taken off, at the bottom
    // its height of 80, so the menu stays on the side away from the edge.
    const TCase cases[] = {
        {dapTopLeft, form.mapToGlobal(QPoint(r.left(), r.bottom() + 1))},
        {dapTopRight, form.mapToGlobal(QPoint(r.right() + 1, r.bottom() + 1)) - QPoint(150, 0)},
        {dapBottomLeft, form.mapToGlobal(r.topLeft()) - QPoint(0, 80)},
        {dapBottomRight, form.mapToGlobal(QPoint(r.right() + 1, r.top())) - QPoint(150, 80)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        Alert->SetLocationPosition(c.Position);
        EXPECT_EQ(form.HamburgerMenuTopLeft(menu), c.Expected);
    }
    QTest::mouseClick(&form, Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(trayMenu.isVisible());
    trayMenu.hide();
    QTest::mouseClick(&form, Qt::RightButton, {}, QPoint(S(10), S(10)));
    EXPECT_TRUE(trayMenu.isVisible());
    trayMenu.hide();
    // The menu goes first: the popup keeps no dangling reference.
    {
        QMenu gone;
        // The inner menu is destroyed at the end of the block while the popup still refers to it.
        // The click after it must open nothing: neither the destroyed menu nor the earlier one,
        // which was replaced.
        Alert->SetTrayMenu(&gone);
    }
    QTest::mouseClick(&form, Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(trayMenu.isVisible());
}

} // namespace

namespace {

// Where no window manager moves windows, a drag at the top edge of a custom-placed popup moves
// it with the pointer, and that place is what the data file keeps. A corner popup follows a drag
// too and stays there for the run, its corner still the user's choice.
TEST_F(TrayPopup, ADragMovesThePopupAndItStaysWhereItWasPut)
{
    Root->SetPopupPosition(dapCustom);
    Alert->SetLocationLeft(300);
    Alert->SetLocationTop(200);
    Root->Execute();
    TJvFormDesktopAlert& form = Alert->Form();
    ASSERT_EQ(form.pos(), QPoint(300, 200));
    // The middle of the top edge, one pixel down, where a custom popup can be gripped. It is away
    // from the icon at the left, which has a use of its own.
    const QPoint grip(form.width() / 2, 1);
    QTest::mousePress(&form, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&form, grip + QPoint(40, 25));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, grip + QPoint(40, 25));
    Settle();
    if (form.pos() == QPoint(300, 200))
        GTEST_SKIP() << "this platform moves windows itself";
    // The drag of (40, 25) is added to (300, 200). The stored location has to follow at once,
    // because it is what the next showing starts from.
    EXPECT_EQ(form.pos(), QPoint(340, 225));
    EXPECT_EQ(Alert->LocationLeft(), 340);
    EXPECT_EQ(Alert->LocationTop(), 225);
    Alert->Close();
    Root->Execute();
    EXPECT_EQ(form.pos(), QPoint(340, 225)) << "shown again where the user left it";

    // From a corner, by the header (not its icon square) as by the top edge; the options the
    // model gives a corner position leave no "can move".
    Root->SetPopupPosition(dapBottomRight);
    ASSERT_FALSE(Alert->Options() & daoCanMove);
    Root->Execute();
    const QPoint corner = form.pos();
    // The lower right corner is kept as well as the position. The popup grows when a timer starts
    // further down, so its top left differs afterwards while this corner must come back unchanged.
    const QPoint cornerEdge = form.geometry().bottomRight();
    // The two drags add up: the first starts at the header and the second at the top edge, each by
    // (-40, -25), which makes the (-80, -50) used below.
    for (const QPoint& at : {QPoint(form.width() / 2, S(20)), grip}) {
        const QPoint before = form.pos();
        QTest::mousePress(&form, Qt::LeftButton, {}, at);
        QTest::mouseMove(&form, at + QPoint(-40, -25));
        QTest::mouseRelease(&form, Qt::LeftButton, {}, at + QPoint(-40, -25));
        Settle();
        EXPECT_EQ(form.pos(), before + QPoint(-40, -25)) << at.x() << "," << at.y();
    }
    const QPoint dragged = corner + QPoint(-80, -50);
    // The popup's own position turns to custom while the root keeps the corner. The drag thus
    // lasts for this run, and the user's setting is still there to return to.
    EXPECT_EQ(Alert->LocationPosition(), dapCustom);
    EXPECT_EQ(Root->PopupPosition(), dapBottomRight) << "the user's choice stays";
    // A new layout (a timer started from a tile) or a new showing keeps the place.
    ClickStart(0);
    EXPECT_EQ(Root->ActiveProject(), Project(0));
    // Starting a timer makes its tile taller, 56 instead of 26 at 100 %. For a dragged popup the
    // top left stays and the window grows downwards, unlike in a bottom corner, where it grows
    // upwards.
    EXPECT_EQ(form.pos().x(), dragged.x());
    EXPECT_EQ(form.pos().y(), dragged.y());
    Alert->Close();
    Root->Execute();
    EXPECT_EQ(form.pos(), dragged);
    // The icon square opens the tray menu instead; a program move is not the user's.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(S(10), S(10)));
    QTest::mouseMove(&form, QPoint(S(10), S(10)) + QPoint(30, 30));
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(S(10), S(10)) + QPoint(30, 30));
    EXPECT_EQ(form.pos(), dragged);
    // "Reset position" takes the corner back.
    Alert->SetLocationPosition(Root->PopupPosition());
    // Setting the position back does not move the window by itself here, so the update is asked
    // for. It works with the current height, which is larger than before the drag.
    Alert->UpdatePosition();
    EXPECT_EQ(form.geometry().bottomRight(), cornerEdge);
}

// The work area with the windows where they stand, into HV_SHOT_DIR when it is set.
void DesktopShot(const QString& name, std::initializer_list<QWidget*> windows)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const qreal ratio = qApp->devicePixelRatio();
    // The image has the work area's size in device pixels. With the ratio set on it, the painter
    // takes the same logical coordinates as the windows, so their places can be used as they are.
    QImage desktop(QSize(1280, 984) * ratio, QImage::Format_RGB32);
    desktop.setDevicePixelRatio(ratio);
    desktop.fill(QColor(0x30, 0x50, 0x70));
    QPainter painter(&desktop);
    // The windows are painted in the order given, so a later one covers an earlier one. Callers
    // name the popup last, as it stands on top.
    for (QWidget* window : windows)
        painter.drawPixmap(window->frameGeometry().topLeft(), window->grab());
    painter.end();
    desktop.save(folder + "/" + name + "_" + QString::number(ratio * 100) + ".png");
}

// A window or dialog of ours that takes the focus is never left under the popup (the window at
// 200 % reaches the corner where the popup stands, over its bottom-right buttons): the popup
// steps aside, or closes where its work area has no room; one out of its way changes nothing,
// and the place the user chose stays.
TEST_F(TrayPopup, AWindowOfOursTakingTheFocusIsLeftFree)
{
    // At 100 % the popup is 270 by 152. The window at x 280 leaves 280 pixels at its left, enough
    // to stand beside it, though the 120 rows above it are too few. The window filling the work
    // area leaves nothing, so the popup closes; that row has no movement to check.
    const struct
    {
        const char* Name;
        bool Dialog;
        QRect Frame;
        bool StaysShown;
        bool Moves;
    } cases[] = {
        {"out of its way", false, {0, 0, 500, 400}, true, false},
        {"the window at 200 %: its bottom-right buttons", false, {280, 120, 1000, 860}, true, true},
        {"a dialog over the corner", true, {900, 600, 480, 360}, true, true},
        {"a window filling the work area", false, {0, 0, 1280, 984}, false, false},
    };
    TJvFormDesktopAlert& form = Alert->Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<QWidget> window;
        if (c.Dialog)
            window = std::make_unique<QDialog>();
        else
            window = std::make_unique<QWidget>();
        window->setGeometry(c.Frame);
        // The buttons a popup in the corner would cover.
        auto* button = new QPushButton(QStringLiteral("Make invoice"), window.get());
        button->adjustSize();
        button->move(window->width() - button->width() - 8,
                     window->height() - button->height() - 8);
        // The popup comes up in its corner before the window is shown, so the move seen afterwards
        // is the answer to the window taking the focus.
        Root->Execute();
        ASSERT_TRUE(Alert->Showing());
        const QRect before = form.frameGeometry();
        ASSERT_EQ(before.bottomRight(), QPoint(1279, 983));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        Settle();
        // Read after the window is active, because a window manager may give it another place or
        // add a frame. The overlap is checked against where it really stands.
        const QRect frame = window->frameGeometry();
        EXPECT_EQ(Alert->Showing(), c.StaysShown);
        if (Alert->Showing()) {
            EXPECT_FALSE(form.frameGeometry().intersects(frame));
            EXPECT_TRUE(QRect(0, 0, 1280, 984).contains(form.frameGeometry()));
            EXPECT_EQ(form.frameGeometry() != before, c.Moves);
            DesktopShot(QStringLiteral("TrayPopup_stepped_aside_%1").arg(&c - cases),
                        {window.get(), &form});
        }
        // Stepping aside changes where the window stands but not the position setting, unlike a
        // drag, which turns it to custom.
        EXPECT_EQ(Alert->LocationPosition(), dapBottomRight) << "no drag of the user's";
        // Shown again while the window is in front, it comes up beside it.
        Root->Execute();
        if (Alert->Showing()) {
            // With room, the popup comes up clear of the window. Without room it may be shown over
            // the window, since the user asked for it, so an overlap is expected in that row.
            EXPECT_EQ(!form.frameGeometry().intersects(frame), c.StaysShown);
        }
        Alert->Close();
    }
}

// The window takes the focus, and the program has heard of it.
bool TakeTheFocus(QWidget& window)
{
    window.activateWindow();
    // Activation is a request that the window system answers later, so the wait is for the focus
    // to arrive. The result is returned, and callers decide whether a failure ends the test.
    const bool taken = QTest::qWaitFor(
        [&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, 10000);
    Settle();
    return taken;
}

// A window of ours with a "Make invoice" button at its bottom right and an edit line, where
// the popup in the corner would cover them; shown with the focus.
std::unique_ptr<QWidget> WorkWindow(const QRect& frame)
{
    auto window = std::make_unique<QWidget>();
    window->setGeometry(frame);
    auto* button = new QPushButton(QStringLiteral("Make invoice"), window.get());
    button->setObjectName(QStringLiteral("btnMakeInvoice"));
    button->adjustSize();
    button->move(window->width() - button->width() - 8, window->height() - button->height() - 8);
    auto* edit = new QLineEdit(window.get());
    edit->setObjectName(QStringLiteral("edWork"));
    edit->move(8, 8);
    window->show();
    // A plain EXPECT is used because the ASSERT macros return without a value and cannot be used
    // in a function that returns the window. The edit gets its focus afterwards, when the window
    // is active.
    EXPECT_TRUE(TakeTheFocus(*window));
    edit->setFocus();
    return window;
}

enum class TWork
{
    Click,
    Type
};

void WorkIn(QWidget& window, TWork work)
{
    // The events go straight to the button or the edit, found by the names that WorkWindow gives
    // them, so the popup lying on top does not catch them. A window made in another way has no
    // such children and cannot be passed here.
    if (work == TWork::Click)
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btnMakeInvoice")),
                          Qt::LeftButton);
    else
        QTest::keyClicks(window.findChild<QLineEdit*>(QStringLiteral("edWork")), "4 h");
    Settle();
}

// The user works on in a window of ours that has the focus while the popup shows and comes to
// lie under it without a change of focus (maximised, or moved there by its title bar): a click
// or a key there makes the popup give way, beside the window where the work area has room,
// else hidden until the tray icon shows it again. Work in a window it does not cover moves
// nothing, nor does work in the popup itself.
TEST_F(TrayPopup, WorkInAWindowOfOursUnderThePopupMakesItGiveWay)
{
    const QRect workArea(0, 0, 1280, 984);
    const QRect apart(0, 0, 500, 400);
    // For the window at (500, 400) of 600 by 500, a popup of 270 by 152 in the corner begins at
    // (1010, 832) and overlaps it. There are 400 free rows above, so the popup can stay in sight.
    // A window over the whole work area leaves no place, so it is hidden.
    const struct
    {
        const char* Name;
        QRect Frame; // where the window goes under the popup, the focus kept
        TWork Work;
        bool StaysShown;
        bool Moves;
    } cases[] = {
        {"maximised: a click on Make invoice", workArea, TWork::Click, false, false},
        {"maximised: typing", workArea, TWork::Type, false, false},
        {"moved under the popup: a click", {500, 400, 600, 500}, TWork::Click, true, true},
        {"moved under the popup: typing", {500, 400, 600, 500}, TWork::Type, true, true},
        {"out of its way: a click", apart, TWork::Click, true, false},
    };
    TJvFormDesktopAlert& form = Alert->Form();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<QWidget> window = WorkWindow(apart);
        Root->Execute();
        ASSERT_TRUE(Alert->Showing());
        const QRect before = form.frameGeometry();
        ASSERT_EQ(before.bottomRight(), QPoint(1279, 983)) << "shown where the user asked";
        // The window has the focus (where the platform gave it to the popup as it showed, it
        // takes it back while the two do not meet).
        ASSERT_TRUE(TakeTheFocus(*window));
        // Moving the window does not change the focus, so the popup is not told of it. The check
        // after it expects the popup to stand still until the user works in the window.
        window->setGeometry(c.Frame);
        Settle();
        ASSERT_TRUE(Alert->Showing());
        ASSERT_EQ(form.frameGeometry(), before);
        WorkIn(*window, c.Work);
        ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle()) << "no focus change";
        EXPECT_EQ(Alert->Showing(), c.StaysShown);
        if (Alert->Showing()) {
            EXPECT_FALSE(form.frameGeometry().intersects(window->frameGeometry()));
            EXPECT_TRUE(workArea.contains(form.frameGeometry()));
            EXPECT_EQ(form.frameGeometry() != before, c.Moves);
            const QRect placed = form.frameGeometry();
            // A click at the popup's top edge, with no drag, counts as work in the popup. It must
            // neither hide the popup nor move it from the place just found.
            QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(form.width() / 2, 2));
            EXPECT_TRUE(Alert->Showing()) << "work in the popup itself";
            EXPECT_EQ(form.frameGeometry(), placed);
        }
        EXPECT_EQ(Alert->LocationPosition(), dapBottomRight) << "no drag of the user's";
        // The tray icon shows it again.
        Root->Execute();
        // Asking for the popup shows it even over a window that leaves no room. Otherwise a
        // maximised window would keep the user from reaching it at all.
        EXPECT_TRUE(Alert->Showing());
        Alert->Close();
    }
}

// The places a window is moved to, as its move events tell them.
struct TMoveRecorder : QObject
{
    explicit TMoveRecorder(QWidget& watched) : Watched(watched)
    {
        // The recorder listens from its creation to its end and holds a reference, so the watched
        // window has to outlive it.
        Watched.installEventFilter(this);
    }
    ~TMoveRecorder() override { Watched.removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Records the place at each move event, so a short stop on the way can be seen later,
        // which comparing the first and last place would not show.
        if (object == &Watched && event->type() == QEvent::Move)
            Places.push_back(Watched.frameGeometry().topLeft());
        return false;
    }
    QWidget& Watched;
    std::vector<QPoint> Places;
};

// A popup asking a question (here the wake-up question of a timer that ran into the sleep) is
// never hidden to make room, whether a window of ours takes the focus or the user works on in
// the one that had it: the time it asks about must not wait unseen. With one screen it stays
// where it can be answered; with a second one it goes to the same corner there. Answered, it
// gives way again.
TEST_F(TrayPopup, APopupAskingAQuestionStaysInSight)
{
    const QRect workArea(0, 0, 1280, 984);
    // The second screen begins at x 1280 and has no panel, so its last pixel is (2559, 1023). A
    // place with x below 1280 is on the first screen.
    const std::vector<TAlertScreen> twoScreens = {{{0, 0, 1280, 1024}, workArea},
                                                  {{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}}};
    const struct
    {
        const char* Name;
        bool TwoScreens;
        bool FocusMoves; // a new window takes the focus; else the user works in the one with it
        TWork Work;
    } cases[] = {
        {"one screen: a window taking the focus", false, true, TWork::Click},
        {"one screen: a click in the window", false, false, TWork::Click},
        {"one screen: typing in the window", false, false, TWork::Type},
        {"two screens: a window taking the focus", true, true, TWork::Click},
        {"two screens: typing in the window", true, false, TWork::Type},
    };
    TJvFormDesktopAlert& form = Alert->Form();
    Root->SetIdleReminderTimeOut(5);
    // A timer must be running when the machine goes to sleep, or waking would have nothing to ask
    // about. Answering Yes at the end of each round leaves it running for the next.
    Project(1)->SetActive(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.TwoScreens)
            Alert->Desktop.Screens = [&] { return twoScreens; };
        std::unique_ptr<QWidget> window;
        if (!c.FocusMoves)
            window = WorkWindow({0, 0, 500, 400});
        // Away for an hour: the popup comes up with the question.
        Clock.AdvanceSeconds(600);
        Root->Sleep();
        Clock.AdvanceSeconds(3600);
        Root->WakeUp();
        ASSERT_TRUE(Alert->Showing());
        TProjectQuestion* question = Buttons().Questions().ByDataType(ResumeQuestionDataType);
        ASSERT_NE(question, nullptr);
        // In one kind of row a new window takes the focus after the question has come up. In the
        // other the window was there before the sleep and grows under the popup, so the work in it
        // is the first thing the popup can react to.
        if (c.FocusMoves) {
            window = WorkWindow(workArea);
        } else {
            // The window that has the focus is maximised under the popup.
            ASSERT_TRUE(TakeTheFocus(*window));
            window->setGeometry(workArea);
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 10000));
        Settle();
        WorkIn(*window, c.Work);
        ASSERT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
        EXPECT_TRUE(Alert->Showing()) << "the question waits in sight";
        if (c.TwoScreens) {
            EXPECT_EQ(form.frameGeometry().bottomRight(), QPoint(2559, 1023))
                << "the same corner of the other screen";
            // Laid out again there (a question's text changed, say), it moves at most once,
            // straight to where it stays: never back to its corner of the first screen first.
            TMoveRecorder moves(form);
            // A new layout works the place out again from the start. Going to the first screen's
            // corner and then stepping aside would end in the right place too, but the popup would
            // flicker across both screens, so each recorded stop is checked.
            Alert->UpdatePosition();
            Settle();
            for (const QPoint& at : moves.Places)
                EXPECT_GE(at.x(), 1280)
                    << "a stop on the first screen at " << at.x() << "," << at.y();
            EXPECT_EQ(form.frameGeometry().bottomRight(), QPoint(2559, 1023));
            DesktopShot(QStringLiteral("TrayPopup_question_on_the_other_screen"),
                        {window.get(), &form});
        } else {
            EXPECT_EQ(form.frameGeometry().bottomRight(), QPoint(1279, 983)) << "kept";
            DesktopShot(QStringLiteral("TrayPopup_question_over_a_full_window"),
                        {window.get(), &form});
        }
        // Answered, the popup is a plain one again: the next work hides it.
        QTest::mouseClick(question->YesButton(), Qt::LeftButton);
        Settle();
        ASSERT_EQ(Buttons().Questions().Count(), 0);
        // The popup is shown again with no question left, so this round of work shows the plain
        // rule: even with a second screen present it is hidden, because going to another screen is
        // kept for questions.
        Root->Execute();
        WorkIn(*window, c.Work);
        EXPECT_FALSE(Alert->Showing()) << "a plain popup leaves no screen for room";
        ASSERT_EQ(Root->ActiveProject(), Project(1)) << "the answer resumed the timer";
        Alert->Close();
        // Puts back the single screen of the fixture, so the next row starts from it whichever
        // kind this one was, and the popup no longer refers to the local list.
        Alert->Desktop.Screens = [] {
            return std::vector<TAlertScreen>{{{0, 0, 1280, 1024}, {0, 0, 1280, 984}}};
        };
    }
}

} // namespace
