#include "app/dialogs/MoveMergeDialogs.h"
#include "app/dialogs/NewProjectForm.h"
#include "app/dialogs/ProjectAttrDialog.h"
#include "app/dialogs/ProjectTaskDialog.h"
#include "app/dropdowns/ProjectMenuFrame.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Registry.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// `make screenshots` runs this suite: every drop-down and dialog of the project commands,
// with long texts, drawn at 100 % and 200 %.
void ShellShot(QWidget& widget, const QString& name)
{
    EXPECT_TRUE(hvtest::Shot(widget, QStringLiteral("shell-") + name));
}

void ShotWhenShown(const QString& name, const std::function<void(QDialog&)>& prepare = {})
{
    QTimer::singleShot(0, [name, prepare] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (prepare)
            prepare(*dialog);
        ShellShot(*dialog, name);
        dialog->reject();
    });
}

class TMembersCloud : public TProjectMenuCloud
{
public:
    int32_t ListProjectUser(int32_t, THourvaneProjectUserList& users) override
    {
        for (int i = 0; i < 6; ++i) {
            THourvaneProjectUser* u = users.Add();
            u->SetName(QStringLiteral("Member with a long name %1").arg(i + 1));
            u->SetEmail(
                QStringLiteral("member.number.%1@a-long-company-domain.example").arg(i + 1));
            u->SetOptions(i == 0 ? 1 : 2 + i % 3);
            u->SetInvoicer(i == 2);
        }
        return 0;
    }
    int32_t ValidateUser(int32_t) override { return 1; }
    int32_t SetProjectCloudSettings(THourvaneProject&) override { return 0; }
    int32_t ListProjectNames(std::vector<std::pair<QString, int32_t>>&) override { return 0; }
    int32_t AddProject(const QString&, int32_t, int32_t&) override { return -1; }
    int32_t DeleteProjectUser(int32_t, const QString&) override { return 0; }
    QString CodeStr(int32_t) override { return QString(); }
};

class TListingCloud : public TNewProjectCloud
{
public:
    void ListProjectsAndUsers(QObject*, TListed done) override
    {
        auto projects = std::make_unique<THourvaneProjectInfoList>();
        projects->Add()->Name = QStringLiteral("Shared campaign for the spring collection");
        done(0, std::move(projects), {{QStringLiteral("Ann Example"), 1}});
    }
    int32_t AddProject(const QString&, int32_t, TJSON*, int32_t&) override { return -1; }
    QString CodeStr(int32_t) override { return QString(); }
};

TEST(ShellDialogsScreenshot, EveryProjectDialogAndTheSettingsDropDown)
{
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QTemporaryDir settings;
    TScopedRegistryRoot registry(settings.path());
    DestroyHourvane();
    THourvane& root = *GetHourvane();
    root.SetCloudConnectionMode(cmConnected);
    const QString longName =
        QStringLiteral("Website relaunch with the new shop, the blog and the customer portal");
    THourvaneProject* cloud = root.Projects().Add();
    cloud->SetName(longName);
    cloud->SetdbID(12);
    cloud->SetAttributesField(QStringLiteral("R&D;Priority=High;Owner=Marketing department"));
    THourvaneProject* local = root.Projects().Add();
    local->SetName(QStringLiteral("Quarterly report"));
    local->ProjectTasks().Add(QStringLiteral("Research, interviews and the written summary"));
    local->ProjectTasks().Add(QStringLiteral("Review"))->SetIsDefault(true);
    THourvaneActivity* a = local->Activities().Add(true);
    a->SetStartTime(45000.5);
    a->SetDuration(0.1);

    {
        TProjectMenuServices services;
        services.Cloud = [] { return std::make_unique<TMembersCloud>(); };
        TProjectMenuFrame frame(services);
        frame.SetProject(cloud);
        frame.resize(440, 10);
        frame.Fill();
        ShellShot(frame, QStringLiteral("project-settings"));
    }

    ShotWhenShown(QStringLiteral("task-dialog"));
    TProjectTaskEditDialog::Execute(local);
    ShotWhenShown(QStringLiteral("attribute-dialog"));
    TProjectAttrEditDialog::Execute(cloud);

    QString name;
    int32_t id = 0;
    ShotWhenShown(QStringLiteral("new-project"), [](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("btnUsers"))->setEnabled(true);
        d.findChild<QPushButton*>(QStringLiteral("btnUsers"))->click();
    });
    TNewProjectForm::ExecuteNewProject(root, name, id, true, nullptr,
                                       [] { return std::make_unique<TListingCloud>(); });

    bool made = false;
    ShotWhenShown(QStringLiteral("move-activities"));
    TMoveActivitiesForm::Execute(root, 1250, cloud, false, made);
    bool openOnly = false;
    ShotWhenShown(QStringLiteral("merge-projects"));
    THourvaneMergeForm::Execute(root, cloud, openOnly);
    THourvaneActivityList list;
    list.Add(a);
    ShotWhenShown(QStringLiteral("invoice-scope"));
    TCreateInvoiceOptionsDialog::Execute(root, list, true);
    DestroyHourvane();
}

} // namespace
