#include "app/shell/TrayWiring.h"

#include "app/dialogs/NewProjectForm.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneEntry.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/PopupWiring.h"
#include "app/tray/MainFormTray.h"
#include "core/model/HourvaneUnit.h"

#include <QWidget>

TTrayWiring::TTrayWiring(THourvane& root, ITrayWindow& window, std::unique_ptr<TTrayIcon> icon)
    : fRoot(root), fWindow(window)
{
    // Frames in the inactive colour, the icon on the root, the root's change and animation
    // events: the tray takes them all as it is made.
    fTray = std::make_unique<THourvaneTray>(fRoot, std::move(icon));
    THourvaneTray* tray = fTray.get();
    // A click on the icon shows or hides the tray popup.
    connect(tray, &THourvaneTray::ToggleMainWindowRequested, this, [this] {
        if (fPopup)
            fPopup->Toggle();
    });
    connect(tray, &THourvaneTray::ShowMainWindowRequested, this,
            [this] { fWindow.FormProperties(nullptr); });
    connect(tray, &THourvaneTray::TerminateRequested, this, &TTrayWiring::TerminateRequested);
    // "Add project...": the new project dialog, then the list shows the project it made.
    connect(tray, &THourvaneTray::AddProjectRequested, this, [this] {
        if (THourvaneProjectPage* page = fWindow.ProjectPage())
            page->Commands().btnAddProjectClick();
        else if (AddProjectThroughDialog(fRoot, &fWindow.Widget()) != 0)
            Q_EMIT ProjectAdded();
    });
    connect(tray, &THourvaneTray::Animated, this, &TTrayWiring::Animated);
    WirePopup();
}

TTrayWiring::~TTrayWiring()
{
    fPopup.reset();
    fTray.reset();
}

void TTrayWiring::WirePopup()
{
    TPopupWindow window;
    window.ShowProject = [this](THourvaneProject* project) {
        fWindow.FormProperties(nullptr);
        if (project)
            fWindow.ProjectList()->SetSelected(project);
    };
    // No project: the report of all projects.
    window.Report = [this](THourvaneProject* project) {
        Q_EMIT ReportRequested(project ? project->Serial() : -1);
    };
    window.Terminate = [this] { Q_EMIT TerminateRequested(); };
    window.IconGeometry = [this] { return fTray->Icon().Geometry(); };
    window.Frame = [this] {
        const QWidget& frame = fWindow.Widget();
        return frame.isVisible() ? frame.frameGeometry() : QRect();
    };
    fPopup = std::make_unique<TPopupWiring>(fRoot, &fTray->TrayMenu(), std::move(window));
}

bool TTrayWiring::HasHost() const
{
    return fTray->HostAvailable();
}

void TTrayWiring::ShowAtStart(bool firstRun, bool windowAtStart)
{
    const bool host = HasHost();
    if (!host || firstRun || windowAtStart)
        fWindow.FormProperties(nullptr);
    // The corner is known once the host tells where the icon is (a notification area may come
    // up only after the program).
    if (firstRun)
        fPopup->ShowAtFirstRun(host, fWindow.Widget().windowHandle());
}

void TTrayWiring::InstanceMessageReceived(const QString& commandLine)
{
    // Hidden and shown again, the icon takes its place in the notification area anew.
    fTray->Icon().SetVisible(false);
    fTray->Icon().SetVisible(true);
    // A start that asks for the window brings the window to the front; any other shows the
    // popup.
    if (AsksForWindow(commandLine)) {
        fWindow.FormProperties(nullptr);
        return;
    }
    if (!fRoot.DA().Showing())
        fRoot.Execute();
    // Without a notification area the window is how the program is used.
    if (!HasHost())
        fWindow.FormProperties(nullptr);
}

void TTrayWiring::Animated()
{
    if (fWindow.Widget().isVisible())
        fWindow.Header().update(THourvaneHeader::GlyphRect());
    if (THourvaneProjectPage* page = fWindow.ProjectPage())
        page->TimerFrameChanged();
}
