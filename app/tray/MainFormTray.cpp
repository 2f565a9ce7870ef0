#include "app/tray/MainFormTray.h"

#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {

const QString ProductName = QStringLiteral("Hourvane");

// The sizes a tray host picks from: the classic 16 and 24, the 22 of most panels, and the
// same at larger panel sizes and dense screens.
constexpr std::array<int, 6> FrameSizes = {16, 22, 24, 32, 44, 48};

// Hosts and balloons on this platform break lines at "\n" only.
QString LineBreaks(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

QImage TrayFrameImage(int size, int frame, TColor color, int outline)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    const int half = size / 2;
    // Quarters at (half, 0), (half, half), (0, half), (0, 0): the gap turns clockwise.
    const QRect cut(frame == 0 || frame == 1 ? half : 0, frame == 1 || frame == 2 ? half : 0,
                    size - half, size - half);
    const auto inShape = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < size && y < size && !cut.contains(x, y);
    };
    // The rim of the glyph in black or white, whichever stands off its colour, so the glyph
    // keeps its outline on light and dark panels alike, an idle light grey too.
    const QRgb fill = ToQColor(color).rgba();
    const QRgb rim = ToQColor(ExtremeTextColor(color)).rgba();
    for (int y = 0; y < size; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            if (!inShape(x, y)) {
                line[x] = 0;
                continue;
            }
            bool edge = false;
            for (int dy = -outline; dy <= outline && !edge; ++dy)
                for (int dx = -outline; dx <= outline && !edge; ++dx)
                    edge = !inShape(x + dx, y + dy);
            line[x] = edge ? rim : fill;
        }
    }
    return image;
}

THourvaneTray::THourvaneTray(THourvane& root, std::unique_ptr<TTrayIcon> icon, QObject* parent)
    : QObject(parent), fRoot(root), fIcon(std::move(icon))
{
    fAnimation.setInterval(AnimationInterval);
    connect(&fAnimation, &QTimer::timeout, this, &THourvaneTray::StepAnimation);

    BuildTrayMenu();
    fIcon->SetContextMenu(fTrayMenu.get());
    fIcon->OnClick = [this] { TrayIconClick(); };
    fIcon->OnMessageClicked = [this] { BalloonClicked(); };

    BuildTrayIcons(fRoot.InactiveTimerColor());
    SetIconIndex(0);
    UpdateHint();
    fIcon->SetVisible(true);

    fRoot.SetTrayIcon(this);
    fRoot.SetImages24(&fIcons24);
    fRoot.OnTrayIconAnimate = [this](THourvane*) { Animate(); };
    // Every change of the timer road, whichever way the model took: a start or stop, a load, a
    // running activity removed from its list.
    connect(&fRoot.Events(), &THourvaneEvents::TimerStateChanged, this,
            &THourvaneTray::FollowTimerState);
    // A running project's colour or name set anywhere shows in the icon and the hint at once.
    connect(&fRoot.Events(), &THourvaneEvents::ProjectChanged, this,
            &THourvaneTray::FollowRunningProject);
    connect(&fRoot.Events(), &THourvaneEvents::ProjectsChanged, this,
            [this] { FollowRunningProject(0); });
    // The inactive colour chosen in the settings shows at once while nothing runs.
    connect(&fRoot.Events(), &THourvaneEvents::OptionsChanged, this, [this] {
        if (!fRoot.ActiveProject() && fRoot.ResetInactiveTimerColor() &&
            fIconsColor != fRoot.InactiveTimerColor())
            BuildTrayIcons(fRoot.InactiveTimerColor());
    });
}

THourvaneTray::~THourvaneTray()
{
    fAnimation.stop();
    // The actions go with the menu; nothing may reach them afterwards.
    fCommands = {};
    if (fRoot.TrayIcon() == this) {
        fRoot.SetTrayIcon(nullptr);
        fRoot.SetImages24(nullptr);
        fRoot.OnTrayIconAnimate = nullptr;
    }
    fIcon->OnClick = nullptr;
    fIcon->OnMessageClicked = nullptr;
    fIcon->SetContextMenu(nullptr);
}

// --- Commands ---

void THourvaneTray::SetCommandAvailable(TCommand command, bool available)
{
    State(command).Available = available;
    UpdateCommands();
}

bool THourvaneTray::CommandEnabled(TCommand command) const
{
    const TCommandState& state = State(command);
    return state.Available && isSignalConnected(state.Signal);
}

QAction* THourvaneTray::CommandAction(TCommand command) const
{
    return State(command).Action;
}

void THourvaneTray::UpdateCommands()
{
    for (size_t i = 0; i < fCommands.size(); ++i)
        if (fCommands[i].Action)
            fCommands[i].Action->setEnabled(CommandEnabled(static_cast<TCommand>(i)));
}

void THourvaneTray::connectNotify(const QMetaMethod& signal)
{
    QObject::connectNotify(signal);
    UpdateCommands();
}

void THourvaneTray::disconnectNotify(const QMetaMethod& signal)
{
    QObject::disconnectNotify(signal);
    // Qt holds its connection lock here, so the items are updated once it is let go; a
    // receiver that went without a disconnect is seen as the menu shows.
    QMetaObject::invokeMethod(this, &THourvaneTray::UpdateCommands, Qt::QueuedConnection);
}

// --- Frames and animation ---

void THourvaneTray::BuildTrayIcons(TColor color)
{
    fIconsColor = color;
    fIcons.Clear();
    fIcons24.Clear();
    for (int frame = 0; frame < FrameCount; ++frame) {
        fIcons.Add(TrayFrameImage(16, frame, color, 1), TrayFrameImage(32, frame, color, 2));
        fIcons24.Add(TrayFrameImage(24, frame, color, 1), TrayFrameImage(48, frame, color, 2));
        // A host asking for 32 pixels or more is a large panel or a dense screen: the rim
        // stays one logical pixel there as well.
        QIcon icon;
        for (int size : FrameSizes)
            icon.addPixmap(
                QPixmap::fromImage(TrayFrameImage(size, frame, color, size >= 32 ? 2 : 1)));
        fFrameIcons[static_cast<size_t>(frame)] = icon;
    }
    fIcon->SetIcon(fFrameIcons[static_cast<size_t>(fIconIndex)]);
}

void THourvaneTray::SetIconIndex(int index)
{
    fIconIndex = ((index % FrameCount) + FrameCount) % FrameCount;
    fIcon->SetIcon(fFrameIcons[static_cast<size_t>(fIconIndex)]);
}

void THourvaneTray::StartAnimation()
{
    if (!fAnimation.isActive())
        fAnimation.start();
}

void THourvaneTray::StopAnimation()
{
    fAnimation.stop();
}

void THourvaneTray::StepAnimation()
{
    SetIconIndex(fIconIndex + 1);
    if (OnAnimate)
        OnAnimate(this);
}

// --- Hint and balloons ---

QString THourvaneTray::HintText(THourvane& root)
{
    THourvaneActivity* activity = root.ActiveActivity();
    THourvaneProject* project = root.ActiveProject();
    if (!activity || !project)
        return QStringLiteral("No project is running");
    return QStringLiteral("Running: %1 (%2)\r\n%3")
        .arg(project->Name(), activity->Description(),
             DurationText(project->TotalTime(), false, false));
}

void THourvaneTray::UpdateHint()
{
    fIcon->SetToolTip(LineBreaks(HintText(fRoot)));
}

void THourvaneTray::BalloonHint(const QString& text, const QString& title, TBalloonFlags flags,
                                int timeOutMs, int32_t tag)
{
    fTag = tag;
    fIcon->ShowMessage(LineBreaks(title), LineBreaks(text), flags, timeOutMs);
}

void THourvaneTray::ShowReminder()
{
    fLastBaloonHint = Now();
    BalloonHint(HintText(fRoot), ProductName, bfInfo, ReminderTimeOut, bkReminder);
}

void THourvaneTray::BalloonClicked()
{
    const int32_t tag = fTag;
    fTag = bkReminder;
    switch (tag) {
    case bkReminder:
        fRoot.Execute();
        break;
    case bkUpdate:
        if (CommandEnabled(TCommand::UpdateCheck))
            Q_EMIT UpdateCheckRequested();
        break;
    case bkNotConnected:
        Q_EMIT CloudMenuRequested();
        break;
    default:
        break;
    }
}

void THourvaneTray::SilentSaveFailed(const QString& message)
{
    if (fSaveWarningShown)
        return;
    fSaveWarningShown = true;
    BalloonHint(message, ProductName, bfWarning, SaveWarningTimeOut, bkSaveFailed);
}

void THourvaneTray::SilentSaveNews(const QString& message)
{
    BalloonHint(message, ProductName, bfInfo, SaveWarningTimeOut, bkSaveNews);
}

// --- Events ---

void THourvaneTray::FollowTimerState()
{
    UpdateHint();
    if (THourvaneProject* project = fRoot.ActiveProject()) {
        if (fIconsColor != project->GetColor()) {
            StopAnimation();
            BuildTrayIcons(project->GetColor());
        }
        StartAnimation();
        return;
    }
    StopAnimation();
    if (fRoot.ResetInactiveTimerColor())
        BuildTrayIcons(fRoot.InactiveTimerColor());
    SetIconIndex(0);
    fRoot.DA().SetIconImageIndex(0);
}

void THourvaneTray::FollowRunningProject(int64_t projectSerial)
{
    THourvaneProject* running = fRoot.ActiveProject();
    if (!running || (projectSerial != 0 && running->Serial() != projectSerial))
        return;
    UpdateHint();
    if (fIconsColor != running->GetColor())
        BuildTrayIcons(running->GetColor());
}

void THourvaneTray::Animate()
{
    try {
        Q_EMIT Animated();
    } catch (...) {
        // A fault of the window must not stop the animation.
    }
}

void THourvaneTray::TrayIconClick()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&THourvaneTray::ToggleMainWindowRequested)))
        Q_EMIT ToggleMainWindowRequested();
    else if (!fRoot.DA().Showing())
        fRoot.Execute();
}

// --- Menus ---

void THourvaneTray::BuildTrayMenu()
{
    fTrayMenu = std::make_unique<QMenu>();
    fTrayMenu->setObjectName(QStringLiteral("pmTrayIcon"));
    QMenu& menu = *fTrayMenu;
    const auto command = [&](TCommand which, const char* text, void (THourvaneTray::*signal)()) {
        QAction* action = menu.addAction(QString::fromLatin1(text));
        connect(action, &QAction::triggered, this, [this, which, signal] {
            if (CommandEnabled(which))
                Q_EMIT(this->*signal)();
        });
        State(which) = {action, QMetaMethod::fromSignal(signal), true};
    };
    command(TCommand::AddProject, "Add project...", &THourvaneTray::AddProjectRequested);
    command(TCommand::ShowMainWindow, "Administer...", &THourvaneTray::ShowMainWindowRequested);
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Reset position")), &QAction::triggered, this, [this] {
        if (fRoot.PopupPosition() == dapCustom)
            return;
        fRoot.DA().SetLocationPosition(fRoot.PopupPosition());
        fRoot.DA().UpdatePosition();
    });
    menu.addSeparator();
    auto* group = new QActionGroup(&menu);
    group->setExclusive(true);
    fDefaultLayout = menu.addAction(QStringLiteral("Default layout"));
    fCompactLayout = menu.addAction(QStringLiteral("Compact layout"));
    for (QAction* action : {fDefaultLayout, fCompactLayout}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    fDefaultLayout->setChecked(true);
    connect(fDefaultLayout, &QAction::triggered, this,
            [this] { fRoot.DA().SetLayout(ptlDefault); });
    connect(fCompactLayout, &QAction::triggered, this,
            [this] { fRoot.DA().SetLayout(ptlCompact); });
    menu.addSeparator();
    command(TCommand::UpdateCheck, "Check updates", &THourvaneTray::UpdateCheckRequested);
    menu.addSeparator();
    command(TCommand::Terminate, "Close Hourvane", &THourvaneTray::TerminateRequested);
    connect(&menu, &QMenu::aboutToShow, this, &THourvaneTray::UpdateCommands);
    UpdateCommands();
}

void THourvaneTray::SetLayoutChecked(THVanLayout layout)
{
    (layout == ptlCompact ? fCompactLayout : fDefaultLayout)->setChecked(true);
}
