/*
 * Drives the tray object against a fresh model root, a fixed clock, an icon that records what it
 * is given and a silent popup. The tests change the model, call the tray or click the recorded
 * icon, then read the effect from the tray, the icon, the popup or the emitted signals. Two tests
 * read the drawn frames pixel by pixel, and the last one paints them into a strip that can be
 * saved. The model root is one shared object reached through GetHourvane, so the fixture destroys
 * it before and after each test, and the tray has to go before the root it refers to.
 */
#include "app/tray/MainFormTray.h"
#include "TestSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

QStringList Texts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Finds the first action whose text matches exactly. When none does, the wanted text becomes the
// message of a non-fatal failure and the caller gets nullptr.
QAction* ActionOf(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
}

class MainFormTray : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A root left from an earlier test is dropped first. The clock is set before GetHourvane,
        // so whatever the root reads from it while being set up is already the fixed time.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
    }
    void TearDown() override
    {
        // The tray holds a reference to the root, so it goes first. The clock is reset last: the
        // root has one until it is gone, and no pointer to the fixture's own Clock stays behind.
        Tray.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }

    // The tray on a recording icon, with no receivers.
    THourvaneTray& MakeTray()
    {
        // The tray takes ownership of the icon, so the raw pointer is taken before the move. Icon
        // is valid only as long as Tray is and must not be used after Tray.reset().
        auto icon = std::make_unique<TRecordingTrayIcon>();
        Icon = icon.get();
        Tray = std::make_unique<THourvaneTray>(*Root, std::move(icon));
        return *Tray;
    }
    THourvaneNullPopup& Popup() { return dynamic_cast<THourvaneNullPopup&>(Root->DA()); }
    // TColor keeps red in the lowest byte, the reverse of an HTML colour: 0x0000FF is red and
    // 0xFF0000 is blue.
    THourvaneProject* Add(const QString& name, TColor color)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        project->SetColorField(color);
        return project;
    }

    // Date serials count days, so adding 0.5 gives noon of that day. The tests use the same unit:
    // 90.0 / 1440.0 is 90 minutes and 0.01 is 14.4 minutes.
    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    THourvane* Root = nullptr;
    TRecordingTrayIcon* Icon = nullptr;
    std::unique_ptr<THourvaneTray> Tray;
};

// In each frame one quarter of the picture is fully transparent, and the gap moves clockwise: top
// right, bottom right, bottom left, top left for frames 0 to 3.
TEST_F(MainFormTray, FramesCutOneQuarterByAlphaInAnyColour)
{
    THourvaneTray& tray = MakeTray();
    // Fuchsia was the old frames' colour key: such a project's glyph must stay visible.
    for (const TColor color : {TColor(0xFF00FF), TColor(0x3366CC)}) {
        tray.BuildTrayIcons(color);
        EXPECT_EQ(tray.IconsColor(), color);
        const QColor expected = ToQColor(color);
        const auto check = [&](const QImage& image, int size, int frame) {
            ASSERT_EQ(image.size(), QSize(size, size));
            const int half = size / 2;
            const QPoint quarters[] = {{half, 0}, {half, half}, {0, half}, {0, 0}};
            for (int q = 0; q < 4; ++q) {
                // Probes the middle of each quarter, away from the edges where a rim would be. For
                // size 16, half is 8 and the probe in quarter 0 is (12, 4); for size 24 it is (18,
                // 6).
                const QPoint probe = quarters[q] + QPoint(half / 2, half / 2);
                const QColor pixel = image.pixelColor(probe);
                if (q == frame) {
                    EXPECT_EQ(pixel.alpha(), 0) << size << " frame " << frame;
                } else {
                    EXPECT_EQ(pixel.alpha(), 255) << size << " frame " << frame;
                    EXPECT_EQ(pixel.rgb(), expected.rgb()) << size << " frame " << frame;
                }
            }
            // The corners of the quarter are cut too, the edge next to it is not.
            const QPoint cut = quarters[frame];
            EXPECT_EQ(image.pixelColor(cut).alpha(), 0);
            EXPECT_EQ(image.pixelColor(cut + QPoint(half - 1, half - 1)).alpha(), 0);
        };
        for (int frame = 0; frame < THourvaneTray::FrameCount; ++frame) {
            check(tray.Icons().Image(frame), 16, frame);
            check(tray.Icons24().Image(frame), 24, frame);
            check(tray.FrameIcon(frame).pixmap(48).toImage().convertToFormat(QImage::Format_ARGB32),
                  48, frame);
        }
    }
}

// Every frame in every image the tray hands out stands at least 3:1 off a light and a dark
// panel all along its silhouette (rim or the fill right inside it), whatever its colour, and
// its rim is one logical pixel: one pixel at 1x, two in the 2x twins.
TEST_F(MainFormTray, FramesStandOffLightAndDarkPanels)
{
    THourvaneTray& tray = MakeTray();
    const TColor panels[] = {RGBToColor(0xDC, 0xDA, 0xD5), RGBToColor(0x2B, 0x2B, 0x2B)};
    const TColor colors[] = {
        0xF5F5F5,                     // the idle glyph
        RGBToColor(0xDC, 0xDA, 0xD5), // the light panel's own colour
        RGBToColor(0x2B, 0x2B, 0x2B), // the dark panel's own colour
        clBlack,
        clWhite,
        0x777777, // the grey where black and white come closest
        0x3D3D4D,
        clRed,
        0xFF0000,
        0x00FFFF,
        0xFF00FF,
        0x42A5F5,
    };
    for (const TColor color : colors) {
        tray.BuildTrayIcons(color);
        struct TImage
        {
            QImage Image;
            int Outline;
        };
        for (int frame = 0; frame < THourvaneTray::FrameCount; ++frame) {
            std::vector<TImage> images = {
                {tray.Icons().Image(frame), 1},
                {tray.Icons24().Image(frame), 1},
            };
            // The icon the host gets, at whatever ratio the test runs: its pixel size tells
            // the rim it should have.
            for (const int size : {16, 22, 24, 32, 44, 48}) {
                // The width is read from the returned pixmap because it can differ from the size
                // asked for. A width of 24 is held to a rim of one pixel, a width of 44 to two.
                const QImage pixmap = tray.FrameIcon(frame).pixmap(size).toImage();
                images.push_back({pixmap, pixmap.width() >= 32 ? 2 : 1});
            }

            // Drawn directly, so the two pixel rim is covered even if FrameIcon hands out no
            // picture that wide.
            images.push_back({TrayFrameImage(32, frame, color, 2), 2});
            images.push_back({TrayFrameImage(48, frame, color, 2), 2});
            for (TImage& entry : images) {
                const QImage image = entry.Image.convertToFormat(QImage::Format_ARGB32);
                const int size = image.width();
                // Coordinates outside the image count as not opaque, and the range is tested
                // before the pixel is read. A glyph that touches the image border therefore has
                // silhouette pixels there.
                const auto opaque = [&](int x, int y) {
                    return x >= 0 && y >= 0 && x < size && y < size &&
                           qAlpha(image.pixel(x, y)) == 255;
                };
                const std::string where = "colour " + QString::number(color, 16).toStdString() +
                                          " frame " + std::to_string(frame) + " size " +
                                          std::to_string(size);
                for (const TColor panel : panels) {
                    // Holds the worst silhouette pixel of the image, so one weak spot is enough to
                    // fail. It starts well above the limit of 3.0; an image without any opaque
                    // pixel leaves it there, and the rim walk below fails on such an image
                    // instead.
                    double weakest = 21;
                    for (int y = 0; y < size; ++y)
                        for (int x = 0; x < size; ++x) {
                            // Skips pixels that are not fully opaque, and opaque ones with four
                            // opaque neighbours. What remains is the silhouette, including the
                            // edges along the gap. Diagonal neighbours do not count.
                            if (!opaque(x, y) || (opaque(x - 1, y) && opaque(x + 1, y) &&
                                                  opaque(x, y - 1) && opaque(x, y + 1)))
                                continue;
                            // A pixel of the silhouette: the best its rim or the fill
                            // inside reaches.
                            double best = 0;
                            // The search square is 3 by 3 for a rim of 1 and 5 by 5 for a rim of
                            // 2, just wide enough to reach the fill behind the rim. The pixel
                            // itself is opaque and inside the square, so best gets a value in any
                            // case.
                            for (int dy = -entry.Outline; dy <= entry.Outline; ++dy)
                                for (int dx = -entry.Outline; dx <= entry.Outline; ++dx)
                                    if (opaque(x + dx, y + dy))
                                        best = std::max(
                                            best,
                                            ContrastRatio(QRgbToColor(image.pixel(x + dx, y + dy)),
                                                          panel));
                            weakest = std::min(weakest, best);
                        }
                    EXPECT_GE(weakest, 3.0) << where << " on " << std::hex << panel;
                }
                // The rim is Outline pixels deep: walk in from the corner of the quarter
                // opposite the gap.
                const int opposite = (frame + 2) % 4;
                // Quarters count clockwise from the top right, so 0 and 1 lie on the right, 1 and
                // 2 at the bottom. With frame 0 and size 24, opposite is 2, corner is (0, 23) and
                // inward is (1, -1).
                const QPoint corner(opposite == 0 || opposite == 1 ? size - 1 : 0,
                                    opposite == 1 || opposite == 2 ? size - 1 : 0);
                const QPoint inward(corner.x() == 0 ? 1 : -1, corner.y() == 0 ? 1 : -1);
                const QRgb rim = image.pixel(corner);
                // For a rim of 2, steps 0 and 1 must match the corner pixel and step 2 must not.
                // This catches a rim that is too thin or too thick, and it requires the rim to
                // differ from the fill for every colour in the list.
                for (int k = 0; k <= entry.Outline; ++k) {
                    const QRgb pixel = image.pixel(corner + inward * k);
                    EXPECT_EQ(pixel == rim, k < entry.Outline) << where << " step " << k;
                }
                // The first pixel past the rim must be the exact colour asked for: the fill may
                // not be shifted to gain contrast.
                EXPECT_EQ(QRgbToColor(image.pixel(corner + inward * entry.Outline)), color)
                    << where;
            }
        }
    }
}

TEST_F(MainFormTray, ChangeEventColoursAnimatesAndNamesTheRunningProject)
{
    THourvaneTray& tray = MakeTray();
    // Construction alone must do all this: show the icon, attach the menu, draw the idle frames,
    // register with the root and hand the popup its image list.
    EXPECT_TRUE(Icon->Visible());
    EXPECT_EQ(Icon->ContextMenu(), &tray.TrayMenu());
    EXPECT_EQ(Icon->ToolTip(), QStringLiteral("No project is running"));
    EXPECT_EQ(tray.IconsColor(), Root->InactiveTimerColor());
    EXPECT_EQ(Root->TrayIcon(), &tray);
    EXPECT_EQ(Popup().IconImageList(), &tray.Icons24());

    THourvaneProject* red = Add(QStringLiteral("Red"), 0x0000FF);
    THourvaneProject* alsoRed = Add(QStringLiteral("Also red"), 0x0000FF);
    THourvaneProject* green = Add(QStringLiteral("Green"), 0x00FF00);
    // A finished activity gives the project 90 minutes before it runs. The test does not move the
    // clock, so the running part adds nothing and the tooltip reads 1 hour 30 min.
    THourvaneActivity* earlier = red->Activities().Add(true);
    earlier->SetStartTime(Clock.Now() - 1.0);
    earlier->SetDuration(90.0 / 1440.0);

    red->SetActive(true);
    red->SetText(QStringLiteral("Design review"));
    EXPECT_EQ(Icon->ToolTip(), QStringLiteral("Running: Red (Design review)\n1 hour 30 min"));
    EXPECT_EQ(tray.IconsColor(), TColor(0x0000FF));
    EXPECT_TRUE(tray.Animating());

    // The same colour: the frames stay as they are.
    const int changes = Icon->IconChanges();
    // The count is taken once the red frames are in place. A second project in the same red must
    // leave it unchanged, while the green one must raise it.
    alsoRed->SetActive(true);
    EXPECT_EQ(Icon->IconChanges(), changes);
    EXPECT_TRUE(tray.Animating());
    green->SetActive(true);
    EXPECT_EQ(tray.IconsColor(), TColor(0x00FF00));
    EXPECT_GT(Icon->IconChanges(), changes);

    // Stopping keeps the last colour and shows frame 0, in the tray and the popup header.
    tray.StepAnimation();
    tray.StepAnimation();
    // Two steps take the frame off 0, so the return to 0 after the stop is a real change.
    ASSERT_EQ(Popup().IconImageIndex(), 2);
    // Set before the stop, which chooses between the last colour and the idle one. Further down it
    // is switched on while nothing runs, so a new run and stop is needed to see its effect.
    Root->SetResetInactiveTimerColor(false);
    green->SetActive(false);
    EXPECT_FALSE(tray.Animating());
    EXPECT_EQ(tray.IconIndex(), 0);
    EXPECT_EQ(Popup().IconImageIndex(), 0);
    EXPECT_EQ(tray.IconsColor(), TColor(0x00FF00));
    EXPECT_EQ(Icon->ToolTip(), QStringLiteral("No project is running"));

    Root->SetResetInactiveTimerColor(true);
    red->SetActive(true);
    red->SetActive(false);
    EXPECT_EQ(tray.IconsColor(), Root->InactiveTimerColor());

    // The tray must clear the pointer it registered, or the root would keep the address of a dead
    // object.
    Tray.reset();
    EXPECT_EQ(Root->TrayIcon(), nullptr);
    EXPECT_FALSE(Root->OnChange);
}

// The icon hears the model itself: every way the model takes to start or end the running
// activity reaches it, also those that raise no change event (a removal, a load).
TEST_F(MainFormTray, TheIconFollowsTimerChangesMadeOnTheModel)
{
    THourvaneTray& tray = MakeTray();
    THourvaneProject* blue = Add(QStringLiteral("Blue"), 0xFF0000);
    // The model is saved while Blue has no activity, so loading these bytes later leaves nothing
    // running.
    QByteArray idle;
    ASSERT_TRUE(SaveHourvaneDataBytes(*Root, false, idle));
    const struct
    {
        const char* Name;
        std::function<void()> Stop;
    } rows[] = {
        {"stopped", [&] { Root->SetActiveActivity(nullptr); }},
        {"removed from its list", [&] { blue->Activities().Remove(Root->ActiveActivity()); }},
        {"replaced by a load",
         [&] {
             TTreeFilerNode document;
             ASSERT_TRUE(LoadHourvaneDataBytes(*Root, idle, document));
             // The load replaces the model's projects, so blue is fetched again by index; the old
             // pointer must not be used after this.
             blue = Root->Projects().GetProject(0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THourvaneActivity* activity = blue->Activities().Add(true);
        activity->SetStartTime(Clock.Now() - 0.01);
        // Starts the activity on the root itself, not through the project's SetActive, and with no
        // OnChange handler set, so the icon has to learn of it from the model.
        Root->SetActiveActivity(activity);
        EXPECT_TRUE(tray.Animating());
        EXPECT_EQ(tray.IconsColor(), TColor(0xFF0000));
        EXPECT_TRUE(Icon->ToolTip().startsWith(QStringLiteral("Running: Blue")));
        row.Stop();
        EXPECT_EQ(Root->ActiveActivity(), nullptr);
        EXPECT_FALSE(tray.Animating());
        EXPECT_EQ(tray.IconIndex(), 0);
        EXPECT_EQ(Icon->ToolTip(), QStringLiteral("No project is running"));
    }
    // Nothing of the tray rides on the change event the model keeps for its other callers.
    EXPECT_FALSE(Root->OnChange);
}

TEST_F(MainFormTray, AnimationStepsReachThePopupAndSurviveAFaultyWindow)
{
    int repaints = 0;
    bool raise = false;
    THourvaneTray& tray = MakeTray();
    // The handler counts before it throws, so step 3 is counted too and five steps give five
    // repaints. The exception must not leave StepAnimation, or the test would end there.
    QObject::connect(&tray, &THourvaneTray::Animated, [&] {
        ++repaints;
        if (raise)
            throw std::runtime_error("window gone");
    });
    for (int step = 1; step <= 5; ++step) {
        raise = step == 3;
        tray.StepAnimation();
        // The steps give 1, 2, 3, 0, 1, as the index wraps after frame 3. In step 3 the popup must
        // get its index although the handler threw.
        EXPECT_EQ(tray.IconIndex(), step % 4);
        EXPECT_EQ(Popup().IconImageIndex(), step % 4);
    }
    EXPECT_EQ(repaints, 5);
    EXPECT_EQ(Icon->Icon().cacheKey(), tray.FrameIcon(1).cacheKey());
}

TEST_F(MainFormTray, BalloonClicksActByKindThenTurnToReminders)
{
    QStringList calls;
    THourvaneTray& tray = MakeTray();
    QObject::connect(&tray, &THourvaneTray::ShowMainWindowRequested,
                     [&] { calls << QStringLiteral("show"); });
    const QMetaObject::Connection update = QObject::connect(
        &tray, &THourvaneTray::UpdateCheckRequested, [&] { calls << QStringLiteral("update"); });
    QObject::connect(&tray, &THourvaneTray::CloudMenuRequested,
                     [&] { calls << QStringLiteral("cloud"); });
    const struct
    {
        int32_t Tag;
        const char* Call;
    } cases[] = {{bkReminder, ""},     {bkUpdate, "update"},      {bkCloudError, ""},
                 {bkCloudMessage, ""}, {bkNotConnected, "cloud"}, {bkSaveFailed, ""},
                 {bkSaveNews, ""}};
    for (const auto& c : cases) {
        calls.clear();
        // Windows line ends go in and single line feeds must come out, while title, flags and
        // time-out pass through unchanged.
        tray.BalloonHint(QStringLiteral("Line one\r\nLine two"), QStringLiteral("Title"), bfWarning,
                         3000, c.Tag);
        const TRecordingTrayIcon::TMessage& shown = Icon->Messages().back();
        EXPECT_EQ(shown.Text, QStringLiteral("Line one\nLine two"));
        EXPECT_EQ(shown.Title, QStringLiteral("Title"));
        EXPECT_EQ(shown.Flags, bfWarning);
        EXPECT_EQ(shown.TimeOutMs, 3000);
        EXPECT_EQ(tray.Tag(), c.Tag);
        Icon->ClickMessage();
        EXPECT_EQ(calls.join(QLatin1Char(',')), QString::fromLatin1(c.Call)) << c.Tag;
        // A click uses the kind up: the tag falls back to bkReminder, whose click emits nothing,
        // so a further click cannot repeat the update or cloud request.
        EXPECT_EQ(tray.Tag(), bkReminder);
    }
    // Without an update checker the update balloon's click does nothing: withheld, then gone.
    for (int step = 0; step < 2; ++step) {
        if (step == 0)
            tray.SetCommandAvailable(THourvaneTray::TCommand::UpdateCheck, false);
        else
            QObject::disconnect(update);
        QCoreApplication::processEvents();
        calls.clear();
        tray.BalloonHint(QStringLiteral("New version"), QStringLiteral("Hourvane"), bfInfo, 5000,
                         bkUpdate);
        Icon->ClickMessage();
        EXPECT_TRUE(calls.isEmpty()) << step;
    }

    // With no project running, the reminder carries the same text as the idle tooltip, and the
    // time it was shown comes from the fixed clock.
    tray.ShowReminder();
    const TRecordingTrayIcon::TMessage& reminder = Icon->Messages().back();
    EXPECT_EQ(reminder.Title, QStringLiteral("Hourvane"));
    EXPECT_EQ(reminder.Text, QStringLiteral("No project is running"));
    EXPECT_EQ(reminder.Flags, bfInfo);
    EXPECT_EQ(reminder.TimeOutMs, 5000);
    EXPECT_EQ(tray.Tag(), bkReminder);
    EXPECT_DOUBLE_EQ(tray.LastBalloonHint(), Clock.Now());
}

TEST_F(MainFormTray, FailingSilentSavesWarnOnceUntilOneSucceeds)
{
    THourvaneTray& tray = MakeTray();
    const QString message = QStringLiteral("File did not save (medium not writable?)...");
    tray.SilentSaveFailed(message);
    // The second failure in a row adds no balloon, so the count stays 1. SaveSucceeded arms the
    // warning again, and the next failure brings the count to 2.
    tray.SilentSaveFailed(message);
    ASSERT_EQ(Icon->Messages().size(), 1u);
    EXPECT_EQ(Icon->Messages()[0].Text, message);
    EXPECT_EQ(Icon->Messages()[0].Flags, bfWarning);
    EXPECT_EQ(tray.Tag(), bkSaveFailed);
    tray.SaveSucceeded();
    tray.SilentSaveFailed(message);
    EXPECT_EQ(Icon->Messages().size(), 2u);
}

// A save that went through with news (the binary form gave way to the XML form) informs; it
// neither warns nor keeps the next failure from warning.
TEST_F(MainFormTray, SaveNewsInformsAndLeavesTheWarningsAlone)
{
    THourvaneTray& tray = MakeTray();
    const QString news = QStringLiteral("Saved in the other form");
    tray.SilentSaveNews(news);
    ASSERT_EQ(Icon->Messages().size(), 1u);
    EXPECT_EQ(Icon->Messages()[0].Text, news);
    EXPECT_EQ(Icon->Messages()[0].Flags, bfInfo);
    EXPECT_EQ(tray.Tag(), bkSaveNews);
    // The news must not pass for a failure already reported, or this first failure would be
    // silent.
    tray.SilentSaveFailed(QStringLiteral("File did not save (medium not writable?)..."));
    ASSERT_EQ(Icon->Messages().size(), 2u);
    EXPECT_EQ(Icon->Messages()[1].Flags, bfWarning);
}

TEST_F(MainFormTray, TrayMenuTextsOrderAndCommands)
{
    QStringList calls;
    // The returned lambda keeps the name pointer by value and calls by reference. Both stay valid
    // when it runs: the names are string literals, and the receivers are destroyed before calls
    // is.
    const auto record = [&](const char* name) {
        return [&calls, name] { calls << QString::fromLatin1(name); };
    };
    THourvaneTray& tray = MakeTray();
    QMenu& menu = tray.TrayMenu();
    EXPECT_EQ(Texts(menu), (QStringList{"Add project...", "Administer...", "-", "Reset position",
                                        "-", "Default layout", "Compact layout", "-",
                                        "Check updates", "-", "Close Hourvane"}));
    using TCommand = THourvaneTray::TCommand;
    const struct
    {
        TCommand Command;
        const char* Text;
        void (THourvaneTray::*Signal)();
        const char* Call;
    } commands[] = {
        {TCommand::AddProject, "Add project...", &THourvaneTray::AddProjectRequested, "add"},
        {TCommand::ShowMainWindow, "Administer...", &THourvaneTray::ShowMainWindowRequested,
         "show"},
        {TCommand::UpdateCheck, "Check updates", &THourvaneTray::UpdateCheckRequested, "update"},
        {TCommand::Terminate, "Close Hourvane", &THourvaneTray::TerminateRequested, "terminate"},
    };
    // No item is enabled that does nothing: each waits for its receiver, a withheld command
    // stays disabled with one, and the item goes disabled again with the receiver.
    for (const auto& c : commands) {
        QAction* action = ActionOf(menu, QString::fromLatin1(c.Text));
        ASSERT_EQ(tray.CommandAction(c.Command), action);
        EXPECT_FALSE(action->isEnabled()) << c.Text;
        // A disabled QAction ignores trigger(), so the disabled state also has to hold against a
        // call made in code.
        action->trigger();
        EXPECT_TRUE(calls.isEmpty()) << c.Text;
        // The context object of the connection: destroying it further down removes the connection
        // without an explicit disconnect.
        auto receiver = std::make_unique<QObject>();
        QObject::connect(&tray, c.Signal, receiver.get(), record(c.Call));
        EXPECT_TRUE(action->isEnabled()) << c.Text;
        tray.SetCommandAvailable(c.Command, false);
        EXPECT_FALSE(action->isEnabled()) << c.Text;
        action->trigger();
        EXPECT_TRUE(calls.isEmpty()) << c.Text;
        tray.SetCommandAvailable(c.Command, true);
        EXPECT_TRUE(action->isEnabled()) << c.Text;
        action->trigger();
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.Call)});
        calls.clear();
        receiver.reset();
        // Emitted by hand, as opening the menu would do. The loss of the receiver has to show from
        // this point on, before the user can see the item.
        Q_EMIT menu.aboutToShow();
        EXPECT_FALSE(action->isEnabled()) << c.Text << " after its receiver went";
        action->trigger();
        EXPECT_TRUE(calls.isEmpty()) << c.Text;
    }

    // The layouts are one radio group that sets the popup's buttons.
    QAction* compact = ActionOf(menu, QStringLiteral("Compact layout"));
    QAction* standard = ActionOf(menu, QStringLiteral("Default layout"));
    EXPECT_TRUE(standard->isChecked());
    compact->trigger();
    EXPECT_TRUE(compact->isChecked());
    EXPECT_FALSE(standard->isChecked());
    EXPECT_EQ(Popup().Layout(), ptlCompact);
    tray.SetLayoutChecked(ptlDefault);
    EXPECT_TRUE(standard->isChecked());
    EXPECT_FALSE(compact->isChecked());

    // "Reset position" places the popup by the stored corner, unless it is custom.
    QAction* reset = ActionOf(menu, QStringLiteral("Reset position"));
    // The popup is moved to the corner opposite the stored one, so a reset that does nothing
    // cannot pass. With dapCustom the reverse holds: the popup has to stay at the bottom right.
    Root->SetPopupPosition(dapTopLeft);
    Popup().SetLocationPosition(dapBottomRight);
    reset->trigger();
    EXPECT_EQ(Popup().LocationPosition(), dapTopLeft);
    Root->SetPopupPosition(dapCustom);
    Popup().SetLocationPosition(dapBottomRight);
    reset->trigger();
    EXPECT_EQ(Popup().LocationPosition(), dapBottomRight);
}

TEST_F(MainFormTray, IconClicks)
{
    int toggles = 0;
    MakeTray();
    const QMetaObject::Connection toggle =
        QObject::connect(Tray.get(), &THourvaneTray::ToggleMainWindowRequested, [&] { ++toggles; });
    Icon->Click();
    EXPECT_EQ(toggles, 1);
    // Without a window to toggle, the click shows the popup (here the silent one).
    QObject::disconnect(toggle);
    Icon->Click();
    EXPECT_EQ(toggles, 1);
}

// The four frames side by side, enlarged, on light and dark panels: with HV_SHOT_DIR set the
// strip is written there.
TEST_F(MainFormTray, FramesPicture)
{
    THourvaneTray& tray = MakeTray();
    const TColor colors[] = {0xFF00FF, 0x42A5F5, 0x3D3D4D, 0xF5F5F5};
    constexpr int lines = std::size(colors);
    constexpr int zoom = 6;
    // A cell is 24 * 6 + 16 = 160 pixels, a frame enlarged to 144 with a margin of 8 on each side.
    // Four frames on two panels and four colours make a strip of 1280 by 640, dark from x = 640
    // on.
    constexpr int cell = 24 * zoom + 16;
    QImage strip(cell * 4 * 2, cell * lines, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(0xDC, 0xDA, 0xD5)); // trayer's panel
    QPainter painter(&strip);
    painter.fillRect(QRect(cell * 4, 0, cell * 4, strip.height()), QColor(0x2B, 0x2B, 0x2B));
    for (int line = 0; line < lines; ++line) {
        tray.BuildTrayIcons(colors[line]);
        for (int half = 0; half < 2; ++half)
            for (int frame = 0; frame < 4; ++frame) {
                const QImage image = tray.Icons24().Image(frame);
                const QRect target((half * 4 + frame) * cell + 8, line * cell + 8, 24 * zoom,
                                   24 * zoom);
                // Without a mode, scaled() uses the fast transformation, which repeats pixels. At
                // a whole zoom of 6 each pixel becomes a sharp 6 by 6 block, so rim and gap can be
                // counted by eye.
                painter.drawImage(target, image.scaled(target.size()));
            }
    }
    // The painter has to let go of the strip before the image is saved.
    painter.end();
    EXPECT_FALSE(strip.isNull());
    // An unset variable reads as an empty string, and then nothing is written. Otherwise mkpath
    // creates missing parent folders too, since save() does not.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        strip.save(folder + QStringLiteral("/tray-frames.png"));
    }
}

} // namespace
