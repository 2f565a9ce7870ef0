#include "app/tray/MainFormTray.h"

#include "app/pages/project/HourvaneListBox.h"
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

THourvaneTray::THourvaneTray(THourvane& root, std::unique_ptr<TTrayIcon> icon,
                             THourvaneTrayHooks hooks)
    : fRoot(root), fIcon(std::move(icon)), fHooks(std::move(hooks))
{
    fAnimation.setInterval(AnimationInterval);
    QObject::connect(&fAnimation, &QTimer::timeout, [this] { StepAnimation(); });

    BuildTrayMenu();
    BuildProjectMenu();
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
    fRoot.OnChange = [this](THourvane*) { TimerStateChanged(); };
}

THourvaneTray::~THourvaneTray()
{
    fAnimation.stop();
    if (fRoot.TrayIcon() == this) {
        fRoot.SetTrayIcon(nullptr);
        fRoot.SetImages24(nullptr);
        fRoot.OnTrayIconAnimate = nullptr;
        fRoot.OnChange = nullptr;
    }
    fIcon->OnClick = nullptr;
    fIcon->OnMessageClicked = nullptr;
    fIcon->SetContextMenu(nullptr);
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
        if (fHooks.ShowMainWindow)
            fHooks.ShowMainWindow();
        else
            fRoot.Execute();
        break;
    case bkUpdate:
        if (fHooks.StartUpdateCheck)
            fHooks.StartUpdateCheck();
        break;
    case bkNotConnected:
        if (fHooks.OpenCloudMenu)
            fHooks.OpenCloudMenu();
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

// --- Events ---

void THourvaneTray::TimerStateChanged()
{
    UpdateHint();
    if (fHooks.TimerStateChanged)
        fHooks.TimerStateChanged();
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

void THourvaneTray::Animate()
{
    if (!fHooks.RepaintOnAnimate)
        return;
    try {
        fHooks.RepaintOnAnimate();
    } catch (...) {
        // A fault of the window must not stop the animation.
    }
}

void THourvaneTray::TrayIconClick()
{
    if (fHooks.ToggleMainWindow)
        fHooks.ToggleMainWindow();
    else if (!fRoot.DA().Showing())
        fRoot.Execute();
}

// --- The project list ---

void THourvaneTray::ConnectProjectList(THourvaneListBox& list)
{
    fList = &list;
    list.OnStartStop = [this](THourvaneListBox*, THourvaneProject* project) { StartStop(project); };
    list.OnPopup = [this](THourvaneListBox* sender, THourvaneProject* project, int x, int y) {
        Popup(sender, project, x, y);
    };
    list.OnOrderChanged = [this](THourvaneListBox*) { OrderChanged(); };
}

void THourvaneTray::StartStop(THourvaneProject* project)
{
    if (project)
        project->SetActive(!project->GetActive());
}

void THourvaneTray::PrepareProjectMenu(THourvaneProject* project)
{
    fPopupProject = project;
    const THourvaneUserType type = project ? project->UserType() : utReadOnly;
    const bool mayToggle =
        type == utOwner || type == utReadWrite || type == utPersonal || type == utModerator;
    const bool mayChangeIcon = type == utOwner || type == utModerator;
    fCreateReport->setEnabled(static_cast<bool>(fHooks.CreateReport));
    fMakeInvoice->setEnabled(static_cast<bool>(fHooks.MakeInvoice));
    fArchive->setText(project && project->Archived() ? QStringLiteral("Move from archive")
                                                     : QStringLiteral("Move to archive"));
    fArchive->setEnabled(project != nullptr);
    fToggleTimerInPast->setEnabled(mayToggle && fHooks.ToggleTimerInPast);
    fProjectSettings->setEnabled(static_cast<bool>(fHooks.ProjectSettings));
    fChangeIcon->setEnabled(mayChangeIcon && fHooks.ChangeIcon);
    fDeleteProject->setEnabled(static_cast<bool>(fHooks.DeleteProject));
}

void THourvaneTray::Popup(THourvaneListBox* list, THourvaneProject* project, int x, int y)
{
    PrepareProjectMenu(project);
    const QWidget* origin = list ? list->viewport() : nullptr;
    const QPoint point = origin ? origin->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    // Not exec(): no nested loop, so the menu never holds a project across one.
    fProjectMenu->popup(point);
}

void THourvaneTray::OrderChanged()
{
    if (fHooks.RefreshProjectPage)
        fHooks.RefreshProjectPage();
    if (fRoot.DA().Showing())
        fRoot.Execute();
}

THourvaneProject* THourvaneTray::PopupProject() const
{
    return fPopupProject && fRoot.Projects().IndexOf(fPopupProject) >= 0 ? fPopupProject : nullptr;
}

void THourvaneTray::RunProjectCommand(const std::function<void(THourvaneProject*)>& command)
{
    THourvaneProject* project = PopupProject();
    if (project && command)
        command(project);
}

void THourvaneTray::ToggleArchive(THourvaneProject* project)
{
    project->SetArchived(!project->Archived());
    if (fList)
        fList->FillProjects(project);
}

// --- Menus ---

void THourvaneTray::BuildTrayMenu()
{
    fTrayMenu = std::make_unique<QMenu>();
    QMenu& menu = *fTrayMenu;
    QObject::connect(menu.addAction(QStringLiteral("Add project...")), &QAction::triggered, [this] {
        if (fHooks.AddProject)
            fHooks.AddProject();
    });
    QObject::connect(menu.addAction(QStringLiteral("Administer...")), &QAction::triggered, [this] {
        if (fHooks.ShowMainWindow)
            fHooks.ShowMainWindow();
    });
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Reset position")), &QAction::triggered, [this] {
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
    QObject::connect(fDefaultLayout, &QAction::triggered,
                     [this] { fRoot.DA().SetLayout(ptlDefault); });
    QObject::connect(fCompactLayout, &QAction::triggered,
                     [this] { fRoot.DA().SetLayout(ptlCompact); });
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Check updates")), &QAction::triggered, [this] {
        if (fHooks.StartUpdateCheck)
            fHooks.StartUpdateCheck();
    });
    menu.addSeparator();
    QObject::connect(menu.addAction(QStringLiteral("Close Hourvane")), &QAction::triggered, [this] {
        if (fHooks.Terminate)
            fHooks.Terminate();
    });
}

void THourvaneTray::BuildProjectMenu()
{
    fProjectMenu = std::make_unique<QMenu>();
    QMenu& menu = *fProjectMenu;
    const auto add = [&](const char* text,
                         std::function<void(THourvaneProject*)> THourvaneTrayHooks::*hook) {
        QAction* action = menu.addAction(QString::fromLatin1(text));
        QObject::connect(action, &QAction::triggered,
                         [this, hook] { RunProjectCommand(fHooks.*hook); });
        return action;
    };
    fCreateReport = add("Create Report", &THourvaneTrayHooks::CreateReport);
    fMakeInvoice = add("Make Invoice", &THourvaneTrayHooks::MakeInvoice);
    fArchive = menu.addAction(QStringLiteral("Move to archive"));
    QObject::connect(fArchive, &QAction::triggered, [this] {
        if (fHooks.ToggleArchive)
            RunProjectCommand(fHooks.ToggleArchive);
        else
            RunProjectCommand([this](THourvaneProject* project) { ToggleArchive(project); });
    });
    fToggleTimerInPast = add("Toggle timer in past", &THourvaneTrayHooks::ToggleTimerInPast);
    fProjectSettings = add("Project Settings", &THourvaneTrayHooks::ProjectSettings);
    fChangeIcon = add("Change icon", &THourvaneTrayHooks::ChangeIcon);
    fDeleteProject = add("Delete project", &THourvaneTrayHooks::DeleteProject);
}

void THourvaneTray::SetLayoutChecked(THVanLayout layout)
{
    (layout == ptlCompact ? fCompactLayout : fDefaultLayout)->setChecked(true);
}
