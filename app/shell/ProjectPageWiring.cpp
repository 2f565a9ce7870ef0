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
#include <QEventLoop>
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

// The account's cloud projects listed on the worker while a local loop waits, then the
// two-list dialog over them: the ids and names of those kept on this device.
bool ChooseCloudProjectsThroughDialog(THourvane& root, QWidget& window,
                                      QList<QPair<int32_t, QString>>& chosen)
{
    QObject owner;
    RegisterCloudClient(&owner);
    // Every cloud project's pending changes go up first (the queue keeps the order), so the
    // list answers with what this computer did.
    if (root.CloudConnectionAllowed())
        THourvaneCloudSynchronize::Create({}, smPost, &owner, [](THourvaneCloudSynchronize*) {});
    QEventLoop loop;
    bool listed = false;
    int32_t response = -1;
    std::unique_ptr<THourvaneProjectInfoList> projects;
    THourvaneCloudListProjectsAndUsers::Create(&owner,
                                               [&](THourvaneCloudListProjectsAndUsers* sender) {
                                                   listed = true;
                                                   response = sender->fResponse;
                                                   projects = sender->ExtractProjects();
                                                   loop.quit();
                                               });
    if (!listed) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loop.exec();
        QApplication::restoreOverrideCursor();
    }
    UnregisterCloudClient(&owner);
    if (response != 0 || !projects) {
        TMessageBox::Error(&window, QStringLiteral("The cloud projects could not be listed: %1")
                                        .arg(THourvaneCloudService::CodeStr(response)));
        return false;
    }
    THourvaneProjectSelect dialog(root.Projects(), &window);
    if (!dialog.ExecuteList(*projects))
        return false;
    chosen.clear();
    for (int i = 0; i < projects->Count(); ++i)
        chosen.append({projects->Items(i)->dbID, projects->Items(i)->Name});
    return true;
}

} // namespace

std::shared_ptr<TProjectPageDialogs> ProjectPageDialogs(THourvane& root, QWidget& window,
                                                        std::function<TMainFormCloud*()> cloud)
{
    auto dialogs = std::make_shared<TProjectPageDialogs>();
    TProjectPageDialogs& d = *dialogs;
    d.NewProject = [&root, &window](int64_t& serial) {
        int result = 0;
        serial = AddProjectThroughDialog(root, &window, &result);
        return serial ? 1 : result;
    };
    // The new-project dialog's way to the cloud: the account menu under the cloud button.
    d.CloudMenu = [cloud] {
        if (TMainFormCloud* side = cloud ? cloud() : nullptr)
            side->OpenCloudMenu();
    };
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
    d.NewClient = [&root, &window] {
        const THourvaneClient* client =
            TClientDialog::NewClient(root, RichTextInformationEditor(), &window);
        return client ? client->Number() : QString();
    };
    d.PictureFile = [&window](const QString& start) {
        return QFileDialog::getOpenFileName(
            &window, QStringLiteral("Select picture"),
            start.isEmpty() ? QString() : QFileInfo(start).absoluteFilePath(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico);;All files (*)"));
    };
    d.ChooseCloudProjects = [&root, &window](QList<QPair<int32_t, QString>>& chosen) {
        return ChooseCloudProjectsThroughDialog(root, window, chosen);
    };
    d.FetchCloudProjects = [cloud](const std::vector<int64_t>& serials) {
        if (TMainFormCloud* side = cloud ? cloud() : nullptr)
            side->FetchNewProjects(serials);
    };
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

void WireProjectPage(THourvaneProjectPage& page, THourvane& root, THourvaneListBox& list,
                     TProjectListFilters& filters, THourvaneProjectMenu& menu)
{
    QObject::connect(&page, &THourvaneProjectPage::ProjectListChanged, &filters,
                     [&root, &filters](int64_t serial) {
                         filters.FillProjects(serial ? root.ProjectBySerial(serial) : nullptr);
                     });
    QObject::connect(&page, &THourvaneProjectPage::PopupProjectsChanged, &page,
                     [&root] { root.ReSyncButtons(); });
    QObject::connect(&page, &THourvaneProjectPage::FilterListsChanged, &filters,
                     &TProjectListFilters::UpdateFilterLists);
    page.SetHomeUrl(QString::fromUtf8(HourvaneHomeUrl()));

    QObject::connect(&menu, &THourvaneProjectMenu::MakeInvoiceRequested, &page,
                     [&page](int64_t serial) { page.Commands().MakeInvoiceOf(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ToggleTimerInPastRequested, &page,
                     [&page](int64_t serial) { page.Commands().ToggleTimerInPast(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ChangeIconRequested, &page,
                     [&page](int64_t serial) { page.Header().ChangeProjectImage(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::DeleteProjectRequested, &page,
                     [&page](int64_t serial) { page.Commands().DeleteProject(true, serial); });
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
    page.AttachProjectList(list);
    page.UpdateCommandStates();
}
