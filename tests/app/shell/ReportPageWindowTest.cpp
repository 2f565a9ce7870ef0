// The reports page inside the main window: "Create Report" of the project menu and the tray
// popup's report request open it on their project; the page bar on the selected one the first
// time, and on the projects the page had checked every time after that.

#include "app/AppTestSupport.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "reports/ui/HourvaneReportFrame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

class ReportPageWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        TMessageBox::SetNextAnswers({});
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    }
    void TearDown() override
    {
        Form.reset();
        DestroyHourvane();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }
    THourvaneProject* ProjectNamed(const QString& name) const
    {
        return GetHourvane()->Projects().GetByName(name);
    }
    // The projects checked on the reports page.
    QStringList Checked() const
    {
        auto* page = dynamic_cast<TReportFrame*>(Form->Pages().Page(pptReport));
        if (!page)
            return {QStringLiteral("(no reports page)")};
        QStringList checked;
        for (const TReportCheckEntry& entry : page->CurrentState().Projects)
            if (entry.Checked)
                checked << entry.Text;
        return checked;
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    std::unique_ptr<THourvaneMainForm> Form;
};

TEST_F(ReportPageWindow, OpensOnTheProjectAsked)
{
    THourvaneProject* website = ProjectNamed(QStringLiteral("Website redesign"));
    THourvaneProject* report = ProjectNamed(QStringLiteral("Quarterly report"));
    ASSERT_TRUE(website && report);
    const QStringList all = {website->Name(), report->Name()};

    // The project menu's "Create Report", enabled now that the page answers it.
    THourvaneProjectMenu& menu = *Form->ProjectMenu();
    menu.Prepare(report);
    QAction* create = menu.CommandAction(THourvaneProjectMenu::TCommand::CreateReport);
    ASSERT_TRUE(create->isEnabled());
    create->trigger();
    EXPECT_EQ(Form->PageType(), pptReport);
    EXPECT_EQ(Checked(), QStringList{report->Name()});

    // The page bar comes back to the page's own choice, whatever the list selects now.
    Form->ProjectList()->SetSelected(website);
    Form->SetPageType(pptProject);
    Form->OnPageChange(pptReport);
    EXPECT_EQ(Checked(), QStringList{report->Name()});

    // The tray popup's "Create report" names its project; without one, all projects.
    THourvanePopup& popup = GetHourvane()->DA();
    ASSERT_TRUE(popup.OnReport);
    Form->SetPageType(pptProject);
    popup.OnReport(report);
    EXPECT_EQ(Form->PageType(), pptReport);
    EXPECT_EQ(Checked(), QStringList{report->Name()});
    Form->SetPageType(pptProject);
    popup.OnReport(nullptr);
    EXPECT_EQ(Checked(), all);
}

// The projects checked on the reports page stay checked through page switches for the whole
// session: the first showing by the page bar opens on the selected project, a check the user
// makes there is still there after the project, settings and invoices pages were in front and
// the list selected another project; only a report asked for a project replaces it.
TEST_F(ReportPageWindow, KeepsItsProjectSelectionForTheSession)
{
    THourvaneProject* website = ProjectNamed(QStringLiteral("Website redesign"));
    THourvaneProject* report = ProjectNamed(QStringLiteral("Quarterly report"));
    ASSERT_TRUE(website && report);
    Form->ProjectList()->SetSelected(website);
    Form->OnPageChange(pptReport);
    ASSERT_EQ(Checked(), QStringList{website->Name()});

    // The user checks the second project too.
    auto* page = dynamic_cast<TReportFrame*>(Form->Pages().Page(pptReport));
    ASSERT_NE(page, nullptr);
    auto* projects = page->findChild<QListWidget*>(QStringLiteral("clbProjects"));
    ASSERT_NE(projects, nullptr);
    const QList<QListWidgetItem*> found = projects->findItems(report->Name(), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found.front()->setCheckState(Qt::Checked);
    const QStringList chosen = {website->Name(), report->Name()};
    ASSERT_EQ(Checked(), chosen);

    for (THVANPageType away : {pptProject, pptConfig, pptInvoices}) {
        SCOPED_TRACE(static_cast<int>(away));
        Form->OnPageChange(away);
        Form->ProjectList()->SetSelected(report);
        Form->OnPageChange(pptReport);
        EXPECT_EQ(Form->PageType(), pptReport);
        EXPECT_EQ(Checked(), chosen);
    }

    // "Create Report" asks for its project; the page keeps that choice in turn.
    THourvaneProjectMenu& menu = *Form->ProjectMenu();
    menu.Prepare(website);
    menu.CommandAction(THourvaneProjectMenu::TCommand::CreateReport)->trigger();
    EXPECT_EQ(Checked(), QStringList{website->Name()});
    Form->OnPageChange(pptProject);
    Form->ProjectList()->SetSelected(report);
    Form->OnPageChange(pptReport);
    EXPECT_EQ(Checked(), QStringList{website->Name()});
}

} // namespace
