// The project page inside the main window: the project list's selection, the deferred table
// timer and the stored column widths reach the activity table; the screens hear an edit from
// the model.

#include "app/AppTestSupport.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/HourvaneProjectMenu.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/HourvaneAlert.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QHash>
#include <cmath>
#include <map>
#include <memory>

namespace {

// The given names that more than one widget of Root carries (Qt's own "qt_" names aside; a
// menu's actions are named within their menu).
QString RepeatedNames(const QWidget& root)
{
    QHash<QString, int> count;
    for (const QWidget* child : root.findChildren<QWidget*>())
        if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_")))
            ++count[child->objectName()];
    QStringList repeated;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > 1)
            repeated << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
    repeated.sort();
    return repeated.join(QLatin1String(", "));
}

class ProjectPageWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        TMessageBox::SetNextAnswers({});
        // The program's own popup: its header total is one of the screens that listen.
        InstallHourvanePopup();
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
    }
    void TearDown() override
    {
        Form.reset();
        DestroyHourvane();
        SetHourvanePopupFactory(nullptr);
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }
    THourvaneProjectPage* Page() const
    {
        return dynamic_cast<THourvaneProjectPage*>(Form->Pages().Page(pptProject));
    }
    THourvaneProject* ProjectNamed(const QString& name) const
    {
        THourvaneProjectList& projects = GetHourvane()->Projects();
        for (int i = 0; i < projects.Count(); ++i)
            if (projects[i]->Name() == name)
                return projects[i];
        return nullptr;
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    std::unique_ptr<THourvaneMainForm> Form;
};

TEST_F(ProjectPageWindow, SelectionTimerAndWidthsReachTheTable)
{
    ASSERT_NE(Page(), nullptr);
    TActivityTable& table = Page()->Table();
    THourvaneProject* website = ProjectNamed(QStringLiteral("Website redesign"));
    THourvaneProject* report = ProjectNamed(QStringLiteral("Quarterly report"));
    ASSERT_TRUE(website && report);
    website->Activities().InsertActivity(QStringLiteral("Wireframes"), 45000.4, 0.1);

    // The project list's selection fills the table.
    Form->ProjectList()->SetSelected(report);
    EXPECT_EQ(table.ShownProject(), report);
    Form->ProjectList()->SetSelected(website);
    EXPECT_EQ(table.ShownProject(), website);
    EXPECT_EQ(table.Cells(6, table.RowCount() - 1), QStringLiteral("Wireframes"));
    Form->ProjectList()->SetSelected(report);
    EXPECT_EQ(table.ShownProject(), report);

    // A model change asks for the table; the deferred timer refills it a moment later.
    report->Activities().InsertActivity(QStringLiteral("Figures"), 45000.5, 0.1);
    const int rows = table.RowCount();
    Form->RequestTableUpdate(false);
    EXPECT_EQ(table.RowCount(), rows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table.RowCount() == rows + 1; }, 3000));

    // The running activity, parked at the load, runs on once the window has started: the
    // deferred refill turns its row yellow.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const int last = table.RowCount() - 1;
            return table.RowActivity(last) == GetHourvane()->ActiveActivity() &&
                   table.Objects(1, last) == asActive;
        },
        5000));

    // A dragged width goes into the window's keys and so into the data file.
    table.SetColWidths(8, 133);
    table.fgActivityColumnSized(8);
    ASSERT_TRUE(Form->Save(psmSilent));
    TTreeFilerNode document;
    Form.reset();
    DestroyHourvane();
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    TTreeFilerNode* widths = document.FindNode(QStringLiteral("ColumnWidths"));
    ASSERT_NE(widths, nullptr);
    EXPECT_EQ(widths->ReadInteger(QStringLiteral("Task"), 0), 133);
}

TEST_F(ProjectPageWindow, RowSelectionReachesTheTotalsThroughTheTimer)
{
    ASSERT_NE(Page(), nullptr);
    THourvaneProject* website = ProjectNamed(QStringLiteral("Website redesign"));
    ASSERT_NE(website, nullptr);
    website->Activities().InsertActivity(QStringLiteral("Wireframes"), 45000.4, 0.1);
    website->Activities().InsertActivity(QStringLiteral("Mock-ups"), 45001.4, 0.2);
    Form->ProjectList()->SetSelected(ProjectNamed(QStringLiteral("Quarterly report")));
    Form->ProjectList()->SetSelected(website);
    TActivityTable& table = Page()->Table();
    ASSERT_GE(table.pgHourTableList().Count(), 2);
    EXPECT_EQ(Page()->Totals().Cells(0, 0), QString());
    table.FocusCell(5, 1, false);
    table.FocusCell(5, 2, true);
    // Not at once: the moves of a drag end first.
    EXPECT_EQ(Page()->Totals().Cells(0, 0), QString());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Page()->Totals().Cells(0, 0) == QStringLiteral("(Selection)"); }, 2000));
}

// An end time typed into the table leaves it by the model alone: the totals panel, the
// header's project time, the project list's row and the popup's header total hear the
// project's ActivitiesChanged, once the edit is done. With the model's signals held back the
// edit reaches none of them; the list row then counts what the header counts.
TEST_F(ProjectPageWindow, AnEditReachesTheOtherScreensThroughTheModelAlone)
{
    THourvane* root = GetHourvane();
    // The running activity, parked at the load, runs on once the window has started; stopped,
    // no total moves with the clock, and the refreshes its stop asked for are done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->ActiveActivity() != nullptr; }, 5000));
    root->SetActiveActivity(nullptr);
    const auto settled = [&] {
        for (const char* name : {"tmUpdateTable", "tmUpdateGUI", "tmUpdateProjects"})
            if (Form->findChild<QTimer*>(QString::fromLatin1(name))->isActive())
                return false;
        return true;
    };
    THourvaneProject* website = ProjectNamed(QStringLiteral("Website redesign"));
    ASSERT_NE(website, nullptr);
    const double day = std::floor(Now()) - 1;
    THourvaneActivity* first =
        website->Activities().InsertActivity(QStringLiteral("Wireframes"), day + 0.375, 0.125);
    website->Activities().InsertActivity(QStringLiteral("Mock-ups"), day + 0.5, 0.0625);
    // Fixed-price work shows its hours in the table; the list counts them too.
    THourvaneActivity* fixed =
        website->Activities().InsertActivity(QStringLiteral("Audit"), day + 0.6, 0.05);
    fixed->SetTaskType(ttFixPrice);
    Form->resize(1100, 700);
    Form->show();
    Form->ProjectList()->SetSelected(website);
    root->Execute();
    auto* alert = dynamic_cast<THourvaneAlert*>(&root->DA());
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
    QApplication::processEvents();
    TActivityTable& table = Page()->Table();
    int row = 0;
    for (int r = 1; r < table.RowCount(); ++r)
        if (table.RowActivity(r) == first)
            row = r;
    ASSERT_GT(row, 0);
    const int endTime = table.ValueNames().indexOf(QStringLiteral("EndTime"));
    ASSERT_GT(endTime, 0);
    const auto typeEnd = [&](double timeOfDay) {
        table.SetCells(endTime, row, QString::number(timeOfDay, 'g', 15));
        table.SetChangedCell(endTime, row);
        table.FinishCellChange();
    };
    const auto spend = [&] { return Page()->Totals().Cells(1, 2); };
    const auto popupTotal = [&] {
        alert->Form().grab();
        return alert->Form().TotalText();
    };
    hvtest::TPaintCounter listPaints(Form->ProjectList()->viewport());
    const QString header = Page()->ProjectTimeText();
    const QString totals = spend();
    const QString popup = popupTotal();
    ASSERT_FALSE(header.isEmpty());

    {
        const QSignalBlocker held(root->Events());
        listPaints.Count = 0;
        typeEnd(0.75);
        QTest::qWait(100);
        EXPECT_NEAR(first->StoredEndTime(), day + 0.75, 1e-9);
        EXPECT_EQ(Page()->ProjectTimeText(), header);
        EXPECT_EQ(spend(), totals);
        EXPECT_EQ(popupTotal(), popup);
        EXPECT_EQ(listPaints.Count, 0);
    }

    QSignalSpy heard(&root->Events(), &THourvaneEvents::ActivitiesChanged);
    listPaints.Count = 0;
    typeEnd(0.8125);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.first().first().toLongLong(), website->Serial());
    // Deferred: the edit is done first.
    EXPECT_EQ(Page()->ProjectTimeText(), header);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Page()->ProjectTimeText() != header && listPaints.Count > 0; }, 2000));
    const double hours = table.Sums().TotalHours;
    EXPECT_NEAR(hours, 0.4375 + 0.0625 + 0.05, 1e-9);
    EXPECT_EQ(Page()->ProjectTimeText(), DurationText(hours, false, false));
    EXPECT_NE(spend(), totals);
    EXPECT_NE(popupTotal(), popup);
    // What the list row shows of the project counts what the header counts.
    EXPECT_EQ(website->GetTotalTimeStr(ptlNone), DurationText(hours, false, true));
    root->SetReportPeriod(ptDay);
    EXPECT_EQ(website->GetTotalTimeStr(ptlNone), QStringLiteral("0 h 0 m today"));
}

// The popup's project menu offers what the window answers: "Create report" opens the reports
// page; "Export", which has no page, shows disabled and leads nowhere.
TEST_F(ProjectPageWindow, ThePopupOffersOnlyCommandsTheWindowAnswers)
{
    THourvane* root = GetHourvane();
    root->Execute();
    auto* alert = dynamic_cast<THourvaneAlert*>(&root->DA());
    ASSERT_NE(alert, nullptr);
    ASSERT_GT(alert->Projects().Count(), 0);
    alert->Projects().OpenProjectMenu(alert->Projects().GetButton(0));
    QMenu& menu = alert->Projects().ProjectMenu();
    std::map<QString, QAction*> actions;
    for (QAction* action : menu.actions())
        actions[action->text()] = action;
    ASSERT_TRUE(actions.count(QStringLiteral("Export")));
    EXPECT_TRUE(actions[QStringLiteral("Open activities")]->isEnabled());
    EXPECT_TRUE(actions[QStringLiteral("Create report")]->isEnabled());
    EXPECT_FALSE(actions[QStringLiteral("Export")]->isEnabled());
    actions[QStringLiteral("Export")]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Form->PageType(), pptProject);
    menu.hide();
}

// The window binds the page's dialogs and the list's commands: the delete key asks and
// removes, the list's menu reaches the page, "Make invoice" is offered with its dialogs bound.
TEST_F(ProjectPageWindow, CommandsReachThePage)
{
    ASSERT_NE(Page(), nullptr);
    EXPECT_TRUE(Page()->Dialogs().MergeProjects && Page()->Dialogs().MoveActivities &&
                Page()->Dialogs().SelectTime && Page()->Dialogs().ProjectSettings);
    EXPECT_TRUE(Page()->Dialogs().InvoiceScope && Page()->Dialogs().AddInvoice &&
                Page()->ShowsInvoices());
    EXPECT_NE(Form->findChild<QWidget*>(QStringLiteral("btnAddProject")), nullptr);
    THourvaneProjectMenu& menu = *Form->ProjectMenu();
    THourvaneProject* report = ProjectNamed(QStringLiteral("Quarterly report"));
    ASSERT_NE(report, nullptr);
    menu.Prepare(report);
    EXPECT_TRUE(menu.CommandAction(THourvaneProjectMenu::TCommand::ToggleTimerInPast)->isEnabled());
    EXPECT_TRUE(menu.CommandAction(THourvaneProjectMenu::TCommand::DeleteProject)->isEnabled());
    EXPECT_TRUE(menu.CommandAction(THourvaneProjectMenu::TCommand::MakeInvoice)->isEnabled());

    Form->ProjectList()->SetSelected(report);
    const int64_t serial = report->Serial();
    TMessageBox::SetNextAnswers({TMessageBox::No});
    QTest::keyClick(Form->ProjectList(), Qt::Key_Delete);
    ASSERT_NE(GetHourvane()->ProjectBySerial(serial), nullptr);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    menu.CommandAction(THourvaneProjectMenu::TCommand::DeleteProject)->trigger();
    EXPECT_EQ(GetHourvane()->ProjectBySerial(serial), nullptr);
    ASSERT_EQ(TMessageBox::Shown().size(), 2u);
    EXPECT_TRUE(TMessageBox::Shown()[1].Text.startsWith(QStringLiteral("Delete project")));
}

TEST_F(ProjectPageWindow, Screenshot)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    THourvaneProject* report = ProjectNamed(QStringLiteral("Quarterly report"));
    ASSERT_NE(report, nullptr);
    for (int i = 0; i < 30; ++i)
        report->Activities().InsertActivity(QStringLiteral("Chapter %1 figures and tables").arg(i),
                                            45500.4 + i, 0.1 + i * 0.01);
    Form->resize(1100, 700);
    Form->show();
    Form->ProjectList()->SetSelected(report);
    QApplication::processEvents();
    for (const qreal ratio : {1.0, 2.0}) {
        QImage image(Form->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        Form->render(&image);
        EXPECT_TRUE(image.save(
            QStringLiteral("%1/main-window-project-page@%2x.png").arg(folder).arg(qRound(ratio))));
    }
}

// Tests and the intro tour find a control by its given name: within the window each names one
// object, on every page made so far and with the project page's web-link bar up.
TEST_F(ProjectPageWindow, GivenNamesAreUniqueInTheWindow)
{
    ASSERT_NE(Page(), nullptr);
    Form->ProjectList()->SetSelected(ProjectNamed(QStringLiteral("Website redesign")));
    Page()->ShowWebLinks();
    for (const THVANPageType type :
         {pptProject, pptReport, pptConfig, pptInvoices, pptClients, pptUsers, pptProject})
        Form->Pages().ShowPage(type);
    EXPECT_EQ(RepeatedNames(*Page()).toStdString(), "");
    EXPECT_EQ(RepeatedNames(*Form).toStdString(), "");
}

} // namespace
