/*
 * Checks how the default prices of tasks are carried into activities that already exist. The rules
 * are tested by calling PriceChangeProjects and ApplyPriceChange directly; the dialog tests then
 * check that its ticks, texts and buttons lead to the same rules. TPriceFixture rebuilds the
 * process-wide root with projects that are told apart by their tasks, rights or price settings.
 * Activities start at prices unlike the defaults and marked as unchanged, so both a new price and
 * a new mark can be seen.
 */
#include "app/dialogs/HourvaneQueryPriceChange.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Holds the process-wide root for the length of a test. Only one may exist at a time, since
// creating or destroying one destroys the root that another would be using.
struct TPriceFixture
{
    TPriceFixture()
    {
        // Drops whatever root an earlier test left behind before a new one is built.
        DestroyHourvane();
        THourvane& root = *GetHourvane();
        root.Tasks().Add(QStringLiteral("Design"))->SetPrice(50);
        THourvaneTask* fixed = root.Tasks().Add(QStringLiteral("Fixed"));
        fixed->SetPrice(100);
        // A fixed price task is left alone when all tasks are updated and takes its price of 100
        // only when it is named.
        fixed->SetTaskType(ttFixPrice);
        Local = Project("Website", 0, 0);
        // The same name, with tasks of its own: never the first one's twin.
        Own = Project("Website", 0, 0);
        // Owning a task list takes this project out of the offer. Its 70 differs from the global
        // 50, so a price from the wrong list would show.
        Own->ProjectTasks().Add(QStringLiteral("Design"))->SetPrice(70);
        ReadOnly = Project("Shared", 11, coReadOnly);
        Moderated = Project("Moderated", 12, coModerator);
        // The right to write is there, but the price usage set below is read-only, and that alone
        // keeps the project out.
        PricesFixed = Project("Fixed prices", 13, coReadWrite);
        // This is a copy, so the change has no effect until it is set back on the project.
        THourvaneCloudSettings settings = PricesFixed->CloudSettings();
        settings.SetPriceUsage(puReadonly);
        PricesFixed->SetCloudSettings(settings);
    }
    ~TPriceFixture() { DestroyHourvane(); }

    // Role 0 leaves the cloud options as a new project has them.
    static THourvaneProject* Project(const char* name, int dbID, int role)
    {
        THourvaneProject* project = GetHourvane()->Projects().Add();
        project->SetName(QString::fromLatin1(name));
        project->SetdbID(dbID);
        if (role)
            project->SetCloudOptions(role);
        return project;
    }
    static THourvaneActivity* Activity(THourvaneProject* project, const char* task, double price,
                                       const char* status = "Open", const char* invoice = "")
    {
        THourvaneActivity* a = project->Activities().Add(true);
        a->SetTaskName(QString::fromLatin1(task));
        a->SetPrice(price);
        a->SetStatus(QString::fromLatin1(status));
        a->SetInvoiceNumber(QString::fromLatin1(invoice));
        // Comes last, so that marks made by the setters above are gone and a later msModified can
        // only come from the price change.
        a->SetModifiedState(msUnchanged);
        return a;
    }

    // These point into the process-wide root and are valid only as long as it stands.
    THourvaneProject* Local;
    THourvaneProject* Own;
    THourvaneProject* ReadOnly;
    THourvaneProject* Moderated;
    THourvaneProject* PricesFixed;
};

TEST(PriceChangeDialog, ProjectsByIdentityAndRight)
{
    TPriceFixture f;
    const std::vector<THourvaneProject*> offered = PriceChangeProjects(*GetHourvane());
    // Own has its own tasks, ReadOnly lacks the right and PricesFixed has read-only prices, which
    // leaves two of the five, in the order they were added.
    EXPECT_EQ(offered, (std::vector<THourvaneProject*>{f.Local, f.Moderated}));

    THourvaneActivity* local = TPriceFixture::Activity(f.Local, "Design", 10);
    THourvaneActivity* own = TPriceFixture::Activity(f.Own, "Design", 10);
    THourvaneActivity* readOnly = TPriceFixture::Activity(f.ReadOnly, "Design", 10);
    THourvaneActivity* fixed = TPriceFixture::Activity(f.PricesFixed, "Design", 10);
    // Every serial asked for, also the ones not offered: only the offered ones change.
    std::vector<int64_t> all;
    for (THourvaneProject* project : GetHourvane()->Projects())
        all.push_back(project->Serial());
    // Returns the number of activities changed. Four projects have one activity at 10, but only
    // the one in Local may be changed, so the answer is 1.
    EXPECT_EQ(ApplyPriceChange(*GetHourvane(), QString(), all, {"Open"}, true), 1);
    EXPECT_DOUBLE_EQ(local->Price(), 50);
    EXPECT_EQ(local->Modified(), msModified) << "marked for the synchronisation";
    EXPECT_DOUBLE_EQ(own->Price(), 10) << "the same-named project keeps its own prices";
    EXPECT_DOUBLE_EQ(readOnly->Price(), 10);
    // A skipped activity must not be marked either, or it would count as changed without a new
    // price.
    EXPECT_EQ(readOnly->Modified(), msUnchanged);
    EXPECT_DOUBLE_EQ(fixed->Price(), 10);

    // The dialog offers the same and ticks every offered project and the open statuses.
    TQueryPriceChangeDialog dialog(*GetHourvane());
    EXPECT_EQ(dialog.CheckedProjects(),
              (std::vector<int64_t>{f.Local->Serial(), f.Moderated->Serial()}));
    // Just the open status is ticked at first, so closed activities keep their prices unless the
    // user asks for them.
    EXPECT_EQ(dialog.CheckedStatuses(), QStringList{"Open"});
}

// Runs each rule as a row of a table: one activity in Local, one call, and the price expected
// afterwards.
TEST(PriceChangeDialog, WhichActivitiesTakeThePrice)
{
    struct TCase
    {
        const char* Name;
        const char* TaskName; // "" for all tasks
        const char* Task;
        double Price;
        const char* Status;
        const char* Invoice;
        // Decides only about activities that have an invoice number; the two INV-1 rows differ in
        // nothing else.
        bool SkipInvoiced;
        double Expected;
    };
    // The two rows with small differences enclose the tolerance: 0.00005 away from 50 counts as
    // equal, 0.0002 does not and is set to 50.
    const TCase cases[] = {
        {"standard task, all tasks", "", "Design", 10, "Open", "", true, 50},
        {"a difference of 0.00005 stays", "", "Design", 50.00005, "Open", "", true, 50.00005},
        {"a difference of 0.0002 goes", "", "Design", 50.0002, "Open", "", true, 50},
        {"closed status not ticked", "", "Design", 10, "Closed", "", true, 10},
        {"invoiced, skipped", "", "Design", 10, "Open", "INV-1", true, 10},
        {"invoiced, not skipped", "", "Design", 10, "Open", "INV-1", false, 50},
        {"fixed price, all tasks", "", "Fixed", 10, "Open", "", true, 10},
        {"fixed price named", "Fixed", "Fixed", 10, "Open", "", true, 100},
        {"another task than the one named", "Fixed", "Design", 10, "Open", "", true, 10},
        {"a task no longer there", "", "Gone", 10, "Open", "", true, 10},
        {"an unknown task named", "Gone", "Design", 10, "Open", "", true, 10},
    };
    for (const TCase& c : cases) {
        // A new root for each row, so no activity or price is carried over from the row before.
        TPriceFixture f;
        THourvaneActivity* a =
            TPriceFixture::Activity(f.Local, c.Task, c.Price, c.Status, c.Invoice);
        ApplyPriceChange(*GetHourvane(), QString::fromLatin1(c.TaskName), {f.Local->Serial()},
                         {"Open"}, c.SkipInvoiced);
        EXPECT_DOUBLE_EQ(a->Price(), c.Expected) << c.Name;
        // Both sides are booleans: the activity must be marked exactly when its price was to
        // change. The plain comparison of doubles is enough, because an unchanged row has the same
        // literal in both columns.
        EXPECT_EQ(a->Modified() == msModified, c.Expected != c.Price) << c.Name;
    }
}

// The dialog asks, shows and changes the root it is given, never the process-wide one.
TEST(PriceChangeDialog, WorksOnTheRootItIsGiven)
{
    TPriceFixture f;
    // The same task name and price as in the given root, but with a default of 50 instead of 65,
    // so work on the wrong root would show in the number.
    THourvaneActivity* elsewhere = TPriceFixture::Activity(f.Local, "Design", 10);
    THourvane root;
    root.SetCurrency(QStringLiteral("€"));
    root.Tasks().Add(QStringLiteral("Design"))->SetPrice(65);
    THourvaneProject* project = root.Projects().Add();
    project->SetName(QStringLiteral("Given root's project"));
    THourvaneActivity* activity = project->Activities().Add(true);
    activity->SetTaskName(QStringLiteral("Design"));
    activity->SetPrice(10);
    // Asks the root for the name of its open status, because the dialog ticks the open statuses of
    // that root.
    activity->SetStatus(root.Statuses().GetDefaultStatusName(ptsOpen));

    TQueryPriceChangeDialog dialog(root);
    EXPECT_EQ(dialog.CheckedProjects(), std::vector<int64_t>{project->Serial()});
    auto* projects = dialog.findChild<QListWidget*>(QStringLiteral("clbProjects"));
    ASSERT_NE(projects, nullptr);
    ASSERT_EQ(projects->count(), 1);
    EXPECT_EQ(projects->item(0)->text(), QStringLiteral("Given root's project"));
    ASSERT_TRUE(dialog.SetTaskName(QStringLiteral("Design")));
    // Both the currency sign and the 65.00 have to come from the given root; the process-wide one
    // would give 50.00.
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblQuestion"))->text(),
              "Update task prices in project activities to the default price for task 'Design' "
              "of € 65.00?");
    // Has to come before the click, since OK is disabled until this choice is made and a disabled
    // button ignores click().
    dialog.findChild<QRadioButton*>(QStringLiteral("rbChange"))->setChecked(true);
    dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    // The dialog is never run modally; the click is handled at once and the result can be read
    // directly.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(activity->Price(), 65);
    EXPECT_DOUBLE_EQ(elsewhere->Price(), 10) << "the process-wide root is not touched";
}

TEST(PriceChangeDialog, TextsAndSwitches)
{
    TPriceFixture f;
    GetHourvane()->SetCurrency(QStringLiteral("€"));
    TQueryPriceChangeDialog dialog(*GetHourvane());
    auto* question = dialog.findChild<QLabel*>(QStringLiteral("lblQuestion"));
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("lblFixedNote"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btnOK"));
    auto* change = dialog.findChild<QRadioButton*>(QStringLiteral("rbChange"));
    // One check for all four pointers, which the lines below use without asking again.
    ASSERT_TRUE(question && note && ok && change);
    EXPECT_EQ(question->text(), "Update task prices in project activities to the default prices?");
    // The dialog is never shown, so isVisible would be false for any child; isHidden tells whether
    // the note itself was hidden.
    EXPECT_FALSE(note->isHidden());
    EXPECT_FALSE(ok->isEnabled());
    change->setChecked(true);
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_TRUE(dialog.findChild<QListWidget*>(QStringLiteral("clbProjects"))->isEnabled());
    ASSERT_TRUE(dialog.SetTaskName(QStringLiteral("Design")));
    EXPECT_EQ(question->text(), "Update task prices in project activities to the default price "
                                "for task 'Design' of € 50.00?");
    // The note goes with the question about all tasks and disappears once one task is named.
    EXPECT_TRUE(note->isHidden());
    // Without a symbol the price stands alone.
    GetHourvane()->SetCurrency(QString());
    // The task is set again so that the question is written anew with the empty currency.
    ASSERT_TRUE(dialog.SetTaskName(QStringLiteral("Design")));
    EXPECT_EQ(question->text(), "Update task prices in project activities to the default price "
                                "for task 'Design' of 50.00?");
    EXPECT_FALSE(dialog.SetTaskName(QStringLiteral("Gone")));
    // Nothing here would close a modal dialog, so for an unknown task the call has to return false
    // by itself.
    EXPECT_FALSE(ExecuteQueryPriceChange(nullptr, *GetHourvane(), QStringLiteral("Gone")));

    TMessageBox::SetNextAnswers({});
    // The box is ticked at the start, so this click unticks it and brings up the warning.
    dialog.findChild<QCheckBox*>(QStringLiteral("cbSkipInvoiced"))->click();
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, "Important: Unchecking this option will result in "
                                            "differences in invoice and project data");
    TMessageBox::EndScript();
}

} // namespace

namespace {

TEST(PriceChangeDialog, Screenshot)
{
    const QByteArray folder = qgetenv("HV_SHOT_DIR");
    // Without a folder the test is skipped, not failed, as it only makes pictures for people to
    // look at.
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    TPriceFixture f;
    for (int i = 0; i < 12; ++i)
        TPriceFixture::Project("A client project with a rather long name", 0, 0);
    GetHourvane()->Statuses().Add(QStringLiteral("Waiting for the client's approval"));
    GetHourvane()->SetCurrency(QStringLiteral("€"));
    for (const char* task : {"", "Design"}) {
        TQueryPriceChangeDialog dialog(*GetHourvane());
        dialog.SetTaskName(QString::fromLatin1(task));
        dialog.show();
        EXPECT_TRUE(dialog.grab().save(QStringLiteral("%1/price-change%2@%3x.png")
                                           .arg(QString::fromLocal8Bit(folder))
                                           .arg(*task ? "-task" : "")
                                           .arg(qRound(dialog.devicePixelRatioF()))));
    }
}

} // namespace
