// The window's part in the cloud: the cloud side made with what it asks of the window, the
// project page's status line and the settings page's cloud refresh.

#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/MainFormTimers.h"
#include "app/tray/MainFormTray.h"
#include "cloud/ui/HourvaneChangePassword.h"
#include "cloud/ui/HourvaneCloudMenu.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"

#include <QTimer>

namespace {

THourvaneProjectPage* ProjectPageIn(const THourvanePageStack* pages)
{
    return pages ? dynamic_cast<THourvaneProjectPage*>(pages->Page(pptProject)) : nullptr;
}

THVANSettingsFrame* SettingsPageIn(const THourvanePageStack* pages)
{
    return pages ? dynamic_cast<THVANSettingsFrame*>(pages->Page(pptConfig)) : nullptr;
}

} // namespace

void THourvaneMainForm::CreateCloud()
{
    THourvane* root = &fRoot;
    TMainFormCloudHost host;
    host.SelectedProject = [this] { return lbProjects ? lbProjects->Selected() : nullptr; };
    host.ProjectSelected = [this] {
        if (THourvaneProjectPage* page = ProjectPageIn(fPages))
            page->ProjectSelected(lbProjects->Selected());
    };
    host.FillProjects = [this] { FillProjects(); };
    host.RefreshGUI = [this] { RequestGUIUpdate(true); };
    host.RefreshTable = [this] { RequestTableUpdate(true); };
    host.EditorOpen = [this] {
        THourvaneProjectPage* page = ProjectPageIn(fPages);
        const auto* editor = page ? page->Table().InplaceEditor() : nullptr;
        return editor && editor->isVisible();
    };
    host.LastEditTick = [this]() -> uint64_t {
        THourvaneProjectPage* page = ProjectPageIn(fPages);
        return page ? page->Editor().LastEditTickCount() : 0;
    };
    host.UserLooking = [this] { return isActiveWindow() || fRoot.DA().Showing(); };
    host.UsersPageShowing = [this] { return fPageType == pptUsers; };
    host.ShowUsersPage = [this] {
        if (THourvanePage* page = fPages->Page(pptUsers))
            page->Initialize();
    };
    host.SetCloudReady = [this](bool ready) {
        if (THVANSettingsFrame* page = SettingsPageIn(fPages))
            page->SetCloudReady(ready);
    };
    host.ShowCloudPerformance = [this](const QString& performance) {
        if (THVANSettingsFrame* page = SettingsPageIn(fPages))
            page->ShowCloudPerformance(performance);
    };
    host.OpenUsersPage = [this] { SetPageType(pptUsers); };
    // A password the service made the user change is on disk at once.
    host.ChangePassword = [this](const QString& email) {
        QString password;
        if (!THourvaneChangePassword::ChangePassWord(this, email, password))
            return QString();
        fRoot.SetCloudPassword(password);
        SaveNow(false);
        return password;
    };
    host.tmCloud = fTimers->CloudTimer();
    host.tmCheckCloudMessages = fTimers->MessageTimer();
    fCloud = new TMainFormCloud(*root, Header(), *TrayIcon(), std::move(host), this);
    // The not-connected balloon and the cloud button bring the window to the front.
    connect(fCloud, &TMainFormCloud::CloudMenuRequested, this, [this] { FormProperties(nullptr); });
    // The status line follows the selection (and, by itself, every change of the project).
    connect(lbProjects, &THourvaneListBox::SelectionChanged, fCloud,
            [this] { fCloud->UpdateCloudStatus(); });
    fCloud->SetCloudMenu([this](QWidget* anchor) { OpenCloudMenu(anchor); });
    // A page made before (by the load's keys) takes the line now.
    if (THourvaneProjectPage* page = ProjectPageIn(fPages))
        PlaceCloudStatus(*page);
}

void THourvaneMainForm::OpenCloudMenu(QWidget* anchor)
{
    TCloudMenuServices services;
    // The account and its connection are on disk at once, quietly.
    services.Save = [this] { SaveNow(false); };
    TCloudMenuFrame::ShowFor(
        anchor, fRoot, services,
        [this](QObject*, bool) {
            if (fCloud)
                fCloud->CloudConnectionChanged(true);
        },
        [this](QObject*, TCloudMenuFrame::TCloudMenuFrameActionType type) {
            if (type == TCloudMenuFrame::catRemoveCloudProjects) {
                fRoot.ReSyncButtons();
                FillProjects();
            } else if (THourvaneProjectPage* page = ProjectPageIn(fPages)) {
                page->Commands().SelectCloudProjects();
            }
        });
}

void THourvaneMainForm::ReleaseCloud()
{
    // Unregistered first: no result reaches a window being taken apart.
    delete fCloud;
    fCloud = nullptr;
}

void THourvaneMainForm::PlaceCloudStatus(THourvaneProjectPage& page)
{
    if (!fCloud || !fCloud->StatusLine())
        return;
    page.SetCloudStatusLine(fCloud->StatusLine());
    fCloud->UpdateCloudStatus();
}

void THourvaneMainForm::WireCloudSettings(THVANSettingsFrame& page)
{
    page.SetCloudReady(fCloud && fCloud->CloudReady());
    connect(&page, &THVANSettingsFrame::CloudConnectionChanged, this, [this] {
        if (fCloud)
            fCloud->CloudConnectionChanged(false);
        else
            FillProjects();
    });
    connect(&page, &THVANSettingsFrame::CloudRefreshRequested, this, [this] {
        if (fCloud)
            fCloud->StartFullRefresh();
    });
}
