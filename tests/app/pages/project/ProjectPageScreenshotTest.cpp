// Pictures of the project page in the main window, for a look at 100 % and 200 %: a long
// project name with a client and notes, the project list's filters open, a "(Selection)"
// summary, the actions menu and the invoice lock's question over the page.

#include "ProjectPageTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using hvtest::Descriptions;
using hvtest::Render;

// Builds the whole main window on a temporary data folder and fills its first project with enough
// content to show long names, several rows and a selection. The tests then only add what lies over
// the page.
class ProjectPageScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Folder = qEnvironmentVariable("HV_SHOT_DIR");
        // Skipping here also skips the test's body, but TearDown still runs, so it has to cope
        // with a form that was never made.
        if (Folder.isEmpty())
            GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
        ASSERT_TRUE(Dir.isValid());
        // The program folder is redirected before the data file is written and before the root is
        // first asked for, so that the form opens the fixture's data.
        ProgramFolder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        const QString dataFile = ProgramFolder->DataFolder() + "/HourvaneData.xml";
        TMessageBox::SetNextAnswers({});
        ASSERT_TRUE(hvtest::WriteShellFixture(dataFile, false));
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        Form->resize(1180, 760);
        Form->show();
        // The form owns the page; this pointer is valid only while Form lives.
        Page = dynamic_cast<THourvaneProjectPage*>(Form->Pages().Page(pptProject));
        ASSERT_NE(Page, nullptr);

        THourvane* root = GetHourvane();
        THourvaneClient* client = root->Clients().Add();
        client->SetNumber(QStringLiteral("1042"));
        client->SetName(QStringLiteral("Northwind Traders International Holding"));
        Project = root->Projects()[0];
        Project->SetUniqueName(QStringLiteral(
            "Website redesign and migration of the customer portal to the new platform"));
        Project->SetClientNumber(client->Number());
        Project->SetDescriptionField(QStringLiteral("Kick-off on Monday; Anna owns the designs."));
        // Fourteen activities on successive days, each starting at 09:00 (0.375 of a day), with
        // lengths that cycle through one, two and three hours. The fifth, for example, lasts two
        // hours.
        for (int i = 0; i < 14; ++i)
            Project->Activities()
                .InsertActivity(QStringLiteral("Design review %1").arg(i + 1), 45990.375 + i,
                                (1.0 + i % 3) / 24)
                ->SetTaskName(QStringLiteral("Work"));
        // The client was added after the form was built, so the combo's list is refreshed before
        // the project that uses it is shown.
        Page->Header().UpdateProjectLists();
        Form->ProjectList()->SetSelected(Project);
        Page->ProjectSelected(Project);
        // The call toggles, so it is made only while the panel is closed; otherwise it would close
        // it.
        if (auto* filters = Form->findChild<TProjectListFilters*>();
            filters && !filters->Expanded())
            filters->ToggleFilters();
        TActivityTable& table = Page->Table();
        // The two calls together make the selection, and its totals are worked out only after
        // both.
        table.FocusCell(6, 3, false);
        table.FocusCell(6, 6, true);
        Page->UpdateSelectionTotals();
        QTest::qWait(50);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The form works on the root and goes before it. The folder redirection is lifted last,
        // when nothing uses the data folder any more.
        Form.reset();
        DestroyHourvane();
        TMessageBox::EndScript();
        ProgramFolder.reset();
    }
    // The window with Over drawn on it at Place (window coordinates).
    void Save(const QString& name, QWidget* over = nullptr, QPoint place = QPoint())
    {
        for (const qreal ratio : {1.0, 2.0}) {
            QImage image = Render(*Form, ratio);
            // The menu and the question are never opened on the screen. They are rendered by
            // themselves and painted over the window's picture.
            if (over) {
                QPainter p(&image);
                p.drawImage(place, Render(*over, ratio));
            }
            EXPECT_TRUE(
                image.save(QStringLiteral("%1/%2@%3x.png").arg(Folder, name).arg(qRound(ratio))));
        }
    }

    QString Folder;
    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> ProgramFolder;
    std::unique_ptr<THourvaneMainForm> Form;
    THourvaneProjectPage* Page = nullptr;
    THourvaneProject* Project = nullptr;
};

// SetUp has already arranged everything this picture shows.
TEST_F(ProjectPageScreenshot, LongNameFiltersAndSelection)
{
    Save(QStringLiteral("project-page"));
}

TEST_F(ProjectPageScreenshot, ActionsMenu)
{
    QMenu& menu = Page->ActionsMenu();
    // The commands' states are brought up to date by hand, since the menu is not opened here.
    Page->UpdateCommandStates();
    menu.ensurePolished();
    menu.adjustSize();
    QWidget* button = Page->findChild<QWidget*>(QStringLiteral("btnActions"));
    ASSERT_NE(button, nullptr);
    // Sets the menu's lower edge on the button's upper edge: with the button at y 700 and a menu
    // 300 high, the menu starts at y 400. The size hint is read after polishing, so it includes
    // the style.
    const QPoint at = button->mapTo(Form.get(), QPoint(0, 0)) - QPoint(0, menu.sizeHint().height());
    menu.resize(menu.sizeHint());
    Save(QStringLiteral("project-actions-menu"), &menu, at);
}

TEST_F(ProjectPageScreenshot, LockQuestion)
{
    // The box is only built, not run, so no answer is awaited and the test doesn't block.
    const std::unique_ptr<QMessageBox> box = TMessageBox::MakeBox(
        Page, TMessageBox::TMessage(
                  TMessageBox::TKind::Warning,
                  QStringLiteral("The associated invoice is submitted and changing this activity "
                                 "will change the submitted invoice. Are you sure?"),
                  TMessageBox::Yes | TMessageBox::No, TMessageBox::No));
    box->ensurePolished();
    box->adjustSize();
    box->resize(box->sizeHint());
    // Centres the box over the form. It needs the final size, hence the resize before it: a box
    // 500 wide in the 1180 wide form starts at x 340.
    const QPoint at((Form->width() - box->width()) / 2, (Form->height() - box->height()) / 2);
    Save(QStringLiteral("project-lock-question"), box.get(), at);
}

} // namespace
