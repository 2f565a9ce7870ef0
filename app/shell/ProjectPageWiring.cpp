#include "app/shell/ProjectPageWiring.h"

#include "app/dialogs/MoveMergeDialogs.h"
#include "app/dialogs/NewProjectForm.h"
#include "app/dialogs/ProjectAttrDialog.h"
#include "app/dialogs/ProjectTaskDialog.h"
#include "app/dialogs/SelectTimeForm.h"
#include "app/dropdowns/ProjectMenuFrame.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/AeroPanel.h"
#include "controls/DropDownFrame.h"
#include "controls/MervoTransparentButton.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoDPI.h"

#include <QBoxLayout>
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

constexpr TColor BarColor = 0x3D3D4D;

// "Add", "Delete" and the cloud projects' glyph under the project list, on the page's
// toolbar colours; the cloud glyph only while its listing is bound.
void AddProjectListButtons(THourvaneProjectPage& page, THourvaneListBox& list)
{
    QWidget* column = list.parentWidget();
    auto* layout = column ? qobject_cast<QVBoxLayout*>(column->layout()) : nullptr;
    if (!layout)
        return;
    auto* bar = new TAeroPanel(column);
    bar->setObjectName(QStringLiteral("pnlProjectButtons"));
    bar->SetAeroStyle(asNone);
    bar->SetColor(BarColor);
    bar->setFixedHeight(ScaleSizeToDPI(32));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(ScaleSizeToDPI(4), ScaleSizeToDPI(3), ScaleSizeToDPI(4),
                            ScaleSizeToDPI(3));
    row->setSpacing(ScaleSizeToDPI(4));
    const auto button = [bar](const QString& name, const QString& caption, const QString& hint) {
        auto* b = new TAeroButton(bar);
        b->setObjectName(name);
        b->SetAeroStyle(asNone);
        b->SetUseParent(true);
        b->SetFlat(true);
        b->SetFontColor(clWhite);
        b->SetCaption(caption);
        b->setToolTip(hint);
        b->setFixedHeight(ScaleSizeToDPI(26));
        b->setFixedWidth(std::max(ScaleSizeToDPI(60), b->fontMetrics().horizontalAdvance(caption) +
                                                          ScaleSizeToDPI(24)));
        return b;
    };
    TAeroButton* add = button(QStringLiteral("btnAddProject"), QStringLiteral("Add"),
                              QStringLiteral("Adds a new project.~Add project"));
    TAeroButton* remove =
        button(QStringLiteral("btnDeleteProject"), QStringLiteral("Delete"),
               QStringLiteral("Press here to delete the active project. The action cannot be "
                              "undone.~Delete project"));
    add->OnClick = [&page](QObject*) { page.btnAddProjectClick(); };
    remove->OnClick = [&page, &list](QObject*) {
        if (THourvaneProject* project = list.Selected())
            page.DeleteProject(true, project->Serial());
    };
    auto* cloud = TMvTransparentButton::BarGlyphButton(bar, QStringLiteral("MvTransparentButton2"),
                                                       0xF0ED, BarColor);
    cloud->setToolTip(QStringLiteral("Choose the cloud projects kept on this computer"));
    cloud->setFixedSize(ScaleSizeToDPI(30), ScaleSizeToDPI(26));
    cloud->OnClick = [&page](QObject*) { page.SelectCloudProjects(); };
    cloud->setVisible(page.Dialogs().ChooseCloudProjects != nullptr);
    add->setEnabled(page.Dialogs().NewProject != nullptr);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(cloud);
    layout->insertWidget(layout->indexOf(&list) + 1, bar);
    // The buttons act on the page: they go with it.
    QObject::connect(&page, &QObject::destroyed, bar, &QObject::deleteLater);
}

} // namespace

std::shared_ptr<TProjectPageDialogs> ProjectPageDialogs(THourvane& root, QWidget& window)
{
    auto dialogs = std::make_shared<TProjectPageDialogs>();
    TProjectPageDialogs& d = *dialogs;
    d.NewProject = [&root, &window](int64_t& serial) {
        int result = 0;
        serial = AddProjectThroughDialog(root, &window, &result);
        return serial ? 1 : result;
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
    d.SelectTime = [](double& time, double notBefore) {
        QPoint place(-1, -1);
        return TSelectTimeForm::Execute(time, place, notBefore, nullptr);
    };
    d.PictureFile = [&window](const QString& start) {
        return QFileDialog::getOpenFileName(
            &window, QStringLiteral("Select picture"),
            start.isEmpty() ? QString() : QFileInfo(start).absoluteFilePath(),
            QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico);;All files (*)"));
    };
    d.ProjectSettings = [&root](QWidget* caller, int64_t serial,
                                const std::function<void(int)>& requireUpdate,
                                const std::function<void()>& closed) {
        THourvaneProject* project = root.ProjectBySerial(serial);
        if (!caller || !project || !TDropDownFrame::CanClick(caller))
            return;
        TProjectMenuServices services;
        services.TaskDialog = [&root](THourvaneProject* p, QWidget* parent) {
            const int64_t edited = p ? p->Serial() : 0;
            const bool changed = TProjectTaskEditDialog::Execute(p, parent);
            // The model does not announce a project's own tasks: told as a change of the
            // project, they reach the disk as its other values do.
            if (changed && root.ProjectBySerial(edited))
                root.Events().NotifyProject(edited);
            return changed;
        };
        services.AttrDialog = [](THourvaneProject* p, QWidget* parent) {
            return TProjectAttrEditDialog::Execute(p, parent);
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
    page.UpdateButtons = [&root, &filters](int64_t serial) {
        filters.FillProjects(serial ? root.ProjectBySerial(serial) : nullptr);
    };
    page.ReSyncButtons = [&root] { root.ReSyncButtons(); };
    page.UpdateFilterLists = [&filters] { filters.UpdateFilterLists(); };
    page.SetHomeUrl(QString::fromUtf8(HourvaneHomeUrl()));

    list.OnProjectDelete = [&page](THourvaneListBox*, THourvaneProject* project) {
        if (project)
            page.DeleteProject(true, project->Serial());
    };
    QObject::connect(&menu, &THourvaneProjectMenu::MakeInvoiceRequested, &page,
                     [&page](int64_t serial) { page.MakeInvoiceOf(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ToggleTimerInPastRequested, &page,
                     [&page](int64_t serial) { page.ToggleTimerInPast(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ChangeIconRequested, &page,
                     [&page](int64_t serial) { page.Header().ChangeProjectImage(serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::DeleteProjectRequested, &page,
                     [&page](int64_t serial) { page.DeleteProject(true, serial); });
    QObject::connect(&menu, &THourvaneProjectMenu::ProjectSettingsRequested, &page,
                     [&page, &root, &list](int64_t serial) {
                         if (THourvaneProject* project = root.ProjectBySerial(serial))
                             list.SetSelected(project);
                         page.OpenProjectSettings(serial);
                     });
    // The list's menu offers an invoice only once the invoice dialogs are bound.
    menu.SetCommandAvailable(THourvaneProjectMenu::TCommand::MakeInvoice,
                             page.Dialogs().InvoiceScope != nullptr &&
                                 page.Dialogs().AddInvoice != nullptr);
    AddProjectListButtons(page, list);
    page.UpdateCommandStates();
}

// The logo square follows the tray icon's frame in the running project's colour.
void ShowProjectLogoFrame(THourvaneProjectPage& page, THourvane& root)
{
    const THourvaneTrayIcon* icon = root.TrayIcon();
    const THourvaneProject* active = root.ActiveProject();
    page.Header().SetLogo(icon ? icon->IconIndex() : 0,
                          active ? active->Color() : root.InactiveTimerColor());
}
