/*
 * Creates the cloud object with callbacks that ask the window's parts for answers when called,
 * then connects its signals back to the shell, the project list and the pages. Pages are looked up
 * in the page stack at each use, so one made later is found and an absent one is skipped. Control
 * runs both ways: the cloud object pulls the selection, editor state and a new password through
 * the callbacks, and pushes refreshes out through signals. The settings page is wired by a static
 * function that needs no instance and fetches the cloud object anew for each signal.
 */
#include "app/shell/MainFormCloudWiring.h"

#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityEditor.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/MainFormTimers.h"
#include "cloud/ui/HourvaneChangePassword.h"
#include "cloud/ui/HourvaneCloudMenu.h"
#include "controls/HourvanePage.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"

namespace {

// Null both when the stack has no project page and when the page there is of another type, so
// every caller tests the result.
THourvaneProjectPage* ProjectPageIn(const THourvanePageStack& pages)
{
    return dynamic_cast<THourvaneProjectPage*>(pages.Page(pptProject));
}

THVANSettingsFrame* SettingsPageIn(const THourvanePageStack& pages)
{
    return dynamic_cast<THVANSettingsFrame*>(pages.Page(pptConfig));
}

} // namespace

// fParts holds references, so the window's pieces must outlive this object. The lambdas capture
// pages and list by reference, which binds to those pieces and not to the constructor's locals,
// and so they stay usable after it returns. IdleMs, QueueSync and QueueCount are left unset, which
// selects their defaults.
TMainFormCloudWiring::TMainFormCloudWiring(const TMainFormCloudParts& parts, QObject* parent)
    : QObject(parent), fParts(parts)
{
    THourvanePageStack& pages = fParts.Pages;
    THourvaneListBox& list = fParts.List;
    TMainFormCloudHost host;
    host.SelectedProject = [&list] { return list.Selected(); };
    host.EditorOpen = [&pages] {
        THourvaneProjectPage* page = ProjectPageIn(pages);
        // A missing page, a missing editor and a hidden editor all count as not open.
        const auto* editor = page ? page->Table().InplaceEditor() : nullptr;
        return editor && editor->isVisible();
    };
    host.LastEditTick = [&pages]() -> uint64_t {
        THourvaneProjectPage* page = ProjectPageIn(pages);
        return page ? page->Editor().LastEditTickCount() : 0;
    };
    host.UserLooking = [this] {
        return fParts.Window.isActiveWindow() || fParts.Root.DA().Showing();
    };
    // A password the service made the user change is on disk at once.
    host.ChangePassword = [this](const QString& email) {
        QString password;
        // Cancelling returns the empty string that the host contract reads as cancelled, with
        // neither the root's password nor the file touched.
        if (!THourvaneChangePassword::ChangePassWord(&fParts.Window, email, password))
            return QString();
        // The root takes the password before the save, or the save would still write the old one.
        fParts.Root.SetCloudPassword(password);
        fParts.Shell.SaveNow(false);
        return password;
    };
    host.tmCloud = fParts.Timers.CloudTimer();
    host.tmCheckCloudMessages = fParts.Timers.MessageTimer();
    // The host is moved away here, so every callback and both timers must be set above this line.
    fCloud = new TMainFormCloud(fParts.Root, fParts.Header, fParts.Tray, std::move(host), this);

    IHourvaneShell& shell = fParts.Shell;
    connect(fCloud, &TMainFormCloud::ProjectPageStale, this, [&pages, &list] {
        if (THourvaneProjectPage* page = ProjectPageIn(pages))
            page->ProjectSelected(list.Selected());
    });
    connect(fCloud, &TMainFormCloud::ProjectListStale, this, &TMainFormCloudWiring::FillProjects);
    connect(fCloud, &TMainFormCloud::RefreshRequested, this,
            [&shell] { shell.RequestGUIUpdate(true); });
    connect(fCloud, &TMainFormCloud::TableStale, this,
            [&shell] { shell.RequestTableUpdate(true); });
    connect(fCloud, &TMainFormCloud::UsersChanged, this, [&pages, &shell] {
        // Only a users page in front is read again; one that exists behind another page is left as
        // it is.
        if (THourvanePage* page = pages.Page(pptUsers); page && shell.CurrentPage() == pptUsers)
            page->Initialize();
    });
    connect(fCloud, &TMainFormCloud::UsersPageRequested, this,
            [&shell] { shell.ShowPage(pptUsers); });
    connect(fCloud, &TMainFormCloud::CloudReadyChanged, this, [&pages](bool ready) {
        if (THVANSettingsFrame* page = SettingsPageIn(pages))
            page->SetCloudReady(ready);
    });
    connect(fCloud, &TMainFormCloud::FullRefreshFinished, this,
            [&pages](const QString& performance) {
                if (THVANSettingsFrame* page = SettingsPageIn(pages))
                    page->ShowCloudPerformance(performance);
            });
    // The status line follows the selection (and, by itself, every change of the project).
    connect(&list, &THourvaneListBox::SelectionChanged, fCloud,
            [this] { fCloud->UpdateCloudStatus(); });
    fCloud->SetCloudMenu([this](QWidget* anchor) { OpenCloudMenu(anchor); });
    // A page made before (by the load's keys) takes the line now.
    if (THourvaneProjectPage* page = ProjectPageIn(pages))
        PlaceStatusLine(*page);
}

TMainFormCloudWiring::~TMainFormCloudWiring()
{
    // Deleted here and not left to the QObject parent, because the callbacks read fParts, which is
    // gone by the time the base class deletes its children. Connections made with fCloud as
    // context end with it, so a later selection change can't reach the null pointer.
    delete fCloud;
    fCloud = nullptr;
}

void TMainFormCloudWiring::WireSettingsPage(THVANSettingsFrame& page,
                                            std::function<TMainFormCloud*()> cloud,
                                            std::function<void()> fillProjects)
{
    // The button starts as not ready while there is no cloud object; CloudReadyChanged corrects it
    // later.
    page.SetCloudReady(cloud() && cloud()->CloudReady());
    // The page is the context object, so these connections end with it, and the lambdas keep their
    // own copies of both functions.
    connect(&page, &THVANSettingsFrame::CloudConnectionChanged, &page, [cloud, fillProjects] {
        if (TMainFormCloud* side = cloud())
            side->CloudConnectionChanged(false);
        else
            fillProjects();
    });
    connect(&page, &THVANSettingsFrame::CloudRefreshRequested, &page, [cloud] {
        if (TMainFormCloud* side = cloud())
            side->StartFullRefresh();
    });
}

void TMainFormCloudWiring::FillProjects()
{
    fParts.Filters.FillProjects(nullptr);
}

void TMainFormCloudWiring::PlaceStatusLine(THourvaneProjectPage& page)
{
    // The line is null once the page that held it has been destroyed, since the cloud object only
    // tracks it.
    if (!fCloud->StatusLine())
        return;
    page.SetCloudStatusLine(fCloud->StatusLine());
    fCloud->UpdateCloudStatus();
}

void TMainFormCloudWiring::OpenCloudMenu(QWidget* anchor)
{
    TCloudMenuServices services;
    // The account and its connection are on disk at once, quietly.
    services.Save = [this] { fParts.Shell.SaveNow(false); };
    TCloudMenuFrame::ShowFor(
        anchor, fParts.Root, services,
        [this](QObject*, bool) { fCloud->CloudConnectionChanged(true); },
        [this](QObject*, TCloudMenuFrame::TCloudMenuFrameActionType type) {
            if (type == TCloudMenuFrame::catRemoveCloudProjects) {
                fParts.Root.ReSyncButtons();
                // Every action type other than the removal falls to the branch below, so a new
                // type would also run SelectCloudProjects unless it gets its own case.
                FillProjects();
            } else if (THourvaneProjectPage* page = ProjectPageIn(fParts.Pages)) {
                page->Commands().SelectCloudProjects();
            }
        });
}
