/*
 * Binds the callbacks of the model's tray popup to the functions the window supplies, and takes
 * them off again in the destructor. The lambdas capture this, so none may be called once the
 * wiring is gone, while the popup lives on with the root. Time dialogs and desktop queries are
 * bound only where the popup turns out to be a THourvaneAlert. Clicks and the first run show it
 * through the root's Execute.
 */
#include "app/shell/PopupWiring.h"

#include "app/dialogs/ActivityTimerBookForm.h"
#include "app/dialogs/SelectTimeForm.h"
#include "app/tray/HourvaneAlert.h"
#include "core/model/HourvaneUnit.h"

#include <QCursor>

TPopupWiring::TPopupWiring(THourvane& root, QMenu* trayMenu, TPopupWindow window)
    : fRoot(root), fWindow(std::move(window))
{
    THourvanePopup& popup = fRoot.DA();
    popup.OnProperties = [this](TProjectData* project) {
        if (fWindow.ShowProject)
            fWindow.ShowProject(dynamic_cast<THourvaneProject*>(project));
    };
    // Decided once, here: without a handler OnReport stays unset, while the other two commands are
    // bound regardless and test theirs when called.
    if (fWindow.Report)
        popup.OnReport = [this](TProjectData* project) {
            fWindow.Report(dynamic_cast<THourvaneProject*>(project));
        };
    popup.OnTerminate = [this] {
        if (fWindow.Terminate)
            fWindow.Terminate();
    };
    popup.SetTrayMenu(trayMenu);
    THourvaneAlert* alert = Alert();
    if (!alert)
        return;
    alert->Projects().SelectTime = [](double& time, QPoint& place, double notBefore) {
        return TSelectTimeForm::Execute(time, place, notBefore, nullptr);
    };
    alert->Projects().AddActivity = [](QPoint& place, const THourvaneProject& project,
                                       TPopupActivityChoice& choice, double notBefore) {
        TActivityTimerBookForm dialog(nullptr);
        TActivityChoice chosen;
        if (!dialog.Execute(place, project, chosen, notBefore))
            return false;
        choice = {chosen.Start, chosen.Task, chosen.Status, chosen.Description};
        return true;
    };
    alert->Desktop.IconGeometry = [this] {
        return fWindow.IconGeometry ? fWindow.IconGeometry() : QRect();
    };
    alert->Desktop.MainForm = [this] { return fWindow.Frame ? fWindow.Frame() : QRect(); };
}

TPopupWiring::~TPopupWiring()
{
    THourvanePopup& popup = fRoot.DA();
    popup.OnProperties = nullptr;
    popup.OnExport = nullptr;
    popup.OnReport = nullptr;
    popup.OnTerminate = nullptr;
    popup.SetTrayMenu(nullptr);
    if (THourvaneAlert* alert = Alert()) {
        alert->Projects().SelectTime = nullptr;
        alert->Projects().AddActivity = nullptr;
        alert->Desktop.IconGeometry = [] { return QRect(); };
        alert->Desktop.MainForm = [] { return QRect(); };
        alert->ChooseCornerAtNextShow(nullptr);
    }
}

THourvaneAlert* TPopupWiring::Alert() const
{
    return dynamic_cast<THourvaneAlert*>(&fRoot.DA());
}

void TPopupWiring::Toggle()
{
    if (fRoot.DA().Showing()) {
        fRoot.DA().Close();
        return;
    }
    if (THourvaneAlert* alert = Alert())
        alert->SetClickPoint(QCursor::pos());
    fRoot.Execute();
}

void TPopupWiring::ShowAtFirstRun(bool hostThere, QWindow* window)
{
    THourvaneAlert* alert = Alert();
    // With no alert there is no icon to wait for: the popup shows at once if a host is there,
    // otherwise not at all.
    if (!alert) {
        if (hostThere)
            fRoot.Execute();
        return;
    }
    // Both must be set before the wait below, which ends in the Execute that shows the popup.
    alert->ExpectProgramFocus(window);
    alert->ChooseCornerAtNextShow(
        [this](TJvDesktopAlertPosition corner) { fRoot.SetPopupPosition(corner); });
    // A host that never tells the icon's place (StatusNotifierItem) has the popup after 3 s; a
    // notification area that starts after the program gets a minute to take the icon.
    if (hostThere)
        alert->WhenIconPlaced([this] { fRoot.Execute(); }, 3000);
    else
        alert->WhenIconPlaced([this] { fRoot.Execute(); }, 60000, false);
}
