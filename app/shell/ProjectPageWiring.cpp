/*
 * Supplies the project page with its dialogs and connects it to the list, the menu and the
 * filters. ProjectPageDialogs returns a table of functions that hold the root and the window by
 * reference, so both must outlive it; the cloud side is asked for at each call, as it may be made
 * later. WireProjectPage routes signals both ways: changes on the page refill or resynchronise the
 * others, and menu requests become page commands. Cloud listings answer later, through a callback.
 */
#include "app/shell/ProjectPageWiring.h"

#include "app/dialogs/MoveMergeDialogs.h"
#include "app/dialogs/NewProjectForm.h"
#include "app/dialogs/ProjectAttrDialog.h"
#include "app/dialogs/ProjectTaskDialog.h"
#include "app/dialogs/SelectTimeForm.h"
#include "app/dropdowns/ProjectMenuFrame.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/InvoiceWiring.h"
#include "app/shell/MainFormCloud.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudWork.h"
#include "cloud/ui/HourvaneAddUser.h"
#include "controls/DropDownFrame.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "reports/ui/ClientDialog.h"
#include "reports/ui/HourvaneReportSelectProjects.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#ifndef HOURVANE_HOME_URL
#define HOURVANE_HOME_URL ""
#endif

const char* HourvaneHomeUrl()
{
    return HOURVANE_HOME_URL;
}

namespace {

// Every cloud project's pending changes go up, then the account's cloud projects are listed,
// both on the worker; Done hears the listing once it is there, while Owner lives. The post
// answers to the window's cloud side where there is one, so that a cancelled listing still
// takes what the service confirmed.
void ListCloudProjectsInBackground(THourvane& root, TMainFormCloud* side, QObject* owner,
                                   TProjectPageDialogs::TCloudListingDone done)
{
    // The owner stays registered until the listing answers; the callback unregisters it before
    // looking at the result, so success and failure both release it.
    RegisterCloudClient(owner);
    // Only the post depends on this permission; the listing below is started either way.
    if (root.CloudConnectionAllowed()) {
        QObject* poster = side ? static_cast<QObject*>(side) : owner;
        THourvaneCloudSynchronize::Create({}, smPost, poster, [side](THourvaneCloudSynchronize*) {
            if (side)
                side->UpdateCloudStatus();
        });
    }
    THourvaneCloudListProjectsAndUsers::Create(
        owner, [owner, done = std::move(done)](THourvaneCloudListProjectsAndUsers* sender) {
            UnregisterCloudClient(owner);
            std::shared_ptr<THourvaneProjectInfoList> projects = sender->ExtractProjects();
            // A nonzero response and a missing list both count as failure. Done then gets a null
            // list with a message, otherwise the list with an empty message, so the pointer alone
            // tells the two apart.
            if (sender->fResponse != 0 || !projects) {
                done(nullptr, QStringLiteral("The cloud projects could not be listed: %1")
                                  .arg(THourvaneCloudService::CodeStr(sender->fResponse)));
                return;
            }
            done(projects, QString());
        });
}

} // namespace

std::shared_ptr<TProjectPageDialogs> ProjectPageDialogs(THourvane& root, QWidget& window,
                                                        std::function<TMainFormCloud*()> cloud)
{
    auto dialogs = std::make_shared<TProjectPageDialogs>();
    TProjectPageDialogs& d = *dialogs;
    // A new project counts as 1 whatever the dialog's own result was; only with serial 0 does that
    // result go back. Serial 42 with result 5 returns 1, serial 0 with result 2 returns 2.
    d.NewProject = [&root, &window](int64_t& serial) {
        int result = 0;
        serial = AddProjectThroughDialog(root, &window, &result);
        return serial ? 1 : result;
    };
    // The new-project dialog's way to the cloud: the account menu under the cloud button.
    d.CloudMenu = [cloud] {
        // Either the function may be unset or it may return null while the window has no cloud
        // side; the call then does nothing.
        if (TMainFormCloud* side = cloud ? cloud() : nullptr)
            side->OpenCloudMenu();
    };
    // The dialog's newProject value ends here: the caller gets only what Execute returns.
    d.MoveActivities = [&root, &window](int count, int64_t source, bool isCopy) {
        bool newProject = false;
        return TMoveActivitiesForm::Execute(root, count, root.ProjectBySerial(source), isCopy,
                                            newProject, &window);
    };
    d.MergeProjects = [&root, &window](int64_t source, bool& openOnly) {
        return THourvaneMergeForm::Execute(root, root.ProjectBySerial(source), openOnly, &window);
    };
    d.InvoiceScope = [&root, &window](THourvaneActivityList& activities, bool allowSelected) {
        return TCreateInvoiceOptionsDialog::Execute(root, activities, allowSelected, &window);
    };
    d.AddInvoice = [&root, &window](const THourvaneActivityList& activities) {
        return MakeInvoiceThroughDialog(root, window, activities);
    };
    d.SelectTime = [](double& time, double notBefore) {
        QPoint place(-1, -1);
        return TSelectTimeForm::Execute(time, place, notBefore, nullptr);
    };
    // The caller gets the client's number rather than the client; an empty string means that none
    // was made.
    d.NewClient = [&root, &window] {
        const THourvaneClient* client =
            TClientDialog::NewClient(root, RichTextInformationEditor(), &window);
        return client ? client->Number() : QString();
    };
    // A relative start path is made absolute against the current directory, and an empty one is
    // passed on empty. A cancelled dialog returns a null string.
    d.PictureFile = [&window](const QString& start) {
        return QFileDialog::getOpenFileName(
            &window, QStringLiteral("Select picture"),
            start.isEmpty() ? QString() : QFileInfo(start).absoluteFilePath(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico);;All files (*)"));
    };
    d.ListCloudProjects = [&root, cloud](QObject* owner,
                                         TProjectPageDialogs::TCloudListingDone done) {
        ListCloudProjectsInBackground(root, cloud ? cloud() : nullptr, owner, std::move(done));
    };
    d.ChooseCloudProjects = [&root, &window](THourvaneProjectInfoList& listed) {
        THourvaneProjectSelect dialog(root.Projects(), &window);
        return dialog.ExecuteList(listed);
    };
    d.FetchCloudProjects = [cloud](const std::vector<int64_t>& serials) {
        if (TMainFormCloud* side = cloud ? cloud() : nullptr)
            side->FetchNewProjects(serials);
    };
    // The project is looked up by serial at each call, so one that is gone by then is simply
    // ignored. On this early return neither requireUpdate nor closed is called, so a caller must
    // not count on closed to undo something it did beforehand.
    d.ProjectSettings = [&root](QWidget* caller, int64_t serial,
                                const std::function<void(int)>& requireUpdate,
                                const std::function<void()>& closed) {
        THourvaneProject* project = root.ProjectBySerial(serial);
        if (!caller || !project || !TDropDownFrame::CanClick(caller))
            return;
        TProjectMenuServices services;
        // The model tells the tasks' changes (a project's own as a change of the project).
        services.TaskDialog = [](THourvaneProject* p, QWidget* parent) {
            return TProjectTaskEditDialog::Execute(p, parent);
        };
        services.AttrDialog = [](THourvaneProject* p, QWidget* parent) {
            return TProjectAttrEditDialog::Execute(p, parent);
        };
        services.AddUser = [&root](QWidget* parent, const QString& name, int32_t id,
                                   const QString&) {
            return AddProjectUsersThroughDialog(root, parent, name, id);
        };
        services.EditUser = [&root](QWidget* parent, const QString& name, int32_t id,
                                    const QString& email) {
            return EditProjectUserThroughDialog(root, parent, name, id, email);
        };
        auto* frame = new TProjectMenuFrame(std::move(services));
        frame->SetProject(project);
        // A change of the cloud state also concerns the root's buttons, which are resynchronised
        // before the caller hears of it. The callbacks are captured by copy, since the parameters
        // are references that may end before the frame does.
        frame->OnRequireUpdate = [&root, requireUpdate](QObject*, int kind) {
            if (kind == TProjectMenuFrame::ruCloudState)
                root.ReSyncButtons();
            requireUpdate(kind);
        };
        frame->resize(440, 10);
        frame->Fill();
        TDropDownFrame::Execute(
            caller, [closed](TDropDownFrameBase*, bool) { closed(); }, frame, true, true, true);
    };

    return dialogs;
}

// Call this once per page: a second call would connect each handler again, and a single menu
// request would then run its command twice. The handlers hold the root and the list by reference,
// so both must outlive the connections.
void WireProjectPage(THourvaneProjectPage& page, THourvane& root, THourvaneListBox& list,
                     TProjectListFilters& filters, THourvaneProjectMenu& menu)
{
    // Serial 0 names no particular project and becomes null; any other is looked up, which may
    // give null too.
    QObject::connect(&page, &THourvaneProjectPage::ProjectListChanged, &filters,
                     [&root, &filters](int64_t serial) {
                         filters.FillProjects(serial ? root.ProjectBySerial(serial) : nullptr);
                     });
    QObject::connect(&page, &THourvaneProjectPage::PopupProjectsChanged, &page,
                     [&root] { root.ReSyncButtons(); });
    QObject::connect(&page, &THourvaneProjectPage::FilterListsChanged, &filters,
                     &TProjectListFilters::UpdateFilterLists);
    page.SetHomeUrl(QString::fromUtf8(HourvaneHomeUrl()));

    // The page is the context object of the menu's connections, so Qt drops them with the page and
    // no handler runs on a page that has been destroyed.
    QObject::connect(&menu, &THourvaneProjectMenu::MakeInvoiceRequested, &page,
                     [&page](int64_t serial) { page.Commands().MakeInvoiceOf(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ToggleTimerInPastRequested, &page,
                     [&page](int64_t serial) { page.Commands().ToggleTimerInPast(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ChangeIconRequested, &page,
                     [&page](int64_t serial) { page.Header().ChangeProjectImage(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::DeleteProjectRequested, &page,
                     [&page](int64_t serial) { page.Commands().DeleteProject(true, serial); });
    // The project is selected in the list before its settings open, so that list and settings show
    // the same one. A serial the root does not know leaves the selection alone, yet the page is
    // still asked to open it.
    QObject::connect(&menu, &THourvaneProjectMenu::ProjectSettingsRequested, &page,
                     [&page, &root, &list](int64_t serial) {
                         if (THourvaneProject* project = root.ProjectBySerial(serial))
                             list.SetSelected(project);
                         page.Commands().OpenProjectSettings(serial);
                     });
    // The list's menu offers an invoice only once the invoice dialogs are bound.
    menu.SetCommandAvailable(THourvaneProjectMenu::TCommand::MakeInvoice,
                             page.Dialogs().InvoiceScope != nullptr &&
                                 page.Dialogs().AddInvoice != nullptr);
    // The list is attached once the signals are connected, and the command states are worked out
    // last, when the page has its list.
    page.AttachProjectList(list);
    page.UpdateCommandStates();
}
