/*
 * Runs the move, merge and invoice-scope dialogs through their static Execute calls against a
 * small project model and checks the results. A handler is handed to WhenShown before each Execute
 * that opens a dialog; it inspects the controls, fills them in and closes the dialog, and the test
 * then checks the return value, the output arguments and the model. The fixture gives each test a
 * new root, a clock set to noon on 20 March 2024, settings under a temporary folder and a message
 * box whose texts can be read back. The invoice tests share one pair of activities, in March and
 * February, so that a date range has something to keep and something to drop.
 */
#include "app/dialogs/MoveMergeDialogs.h"
#include "app/dialogs/NewProjectForm.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "platform/Registry.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hvtest::Child;
using hvtest::Shot;
using hvtest::WhenShown;

// Reads the entries in box order, so comparing the result checks which projects are offered as
// well as their sequence.
QStringList Items(QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

class MoveMergeDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fRoot = hvtest::FreshHourvane();
        // Starts the message box script with no prepared answers; tests read the displayed texts
        // through Shown(), and TearDown ends the script.
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        DestroyHourvane();
    }
    // With the defaults both the database id and the role are 0, which the target test uses for
    // its local project.
    THourvaneProject* AddProject(const QString& name, int32_t dbID = 0, int32_t role = 0)
    {
        THourvaneProject* p = fRoot->Projects().Add();
        p->SetName(name);
        p->SetdbID(dbID);
        p->SetCloudOptions(role);
        return p;
    }
    // Website with an hour on 31 March 2024, the one selected into List and returned, and an
    // hour on 10 February.
    THourvaneActivity* AddWebsiteHours(THourvaneActivityList& list)
    {
        THourvaneProject* p = AddProject(QStringLiteral("Website"));
        THourvaneActivity* a = p->Activities().Add(true);
        // Serials count days, so 0.5 is noon and 1.0 / 24 is one hour. Noon on the 31st lies after
        // that day's midnight, which makes it a probe for the end of a date range.
        a->SetStartTime(EncodeDate(2024, 3, 31) + 0.5);
        a->SetDuration(1.0 / 24);
        THourvaneActivity* b = p->Activities().Add(true);
        b->SetStartTime(EncodeDate(2024, 2, 10) + 0.5);
        b->SetDuration(1.0 / 24);
        // Only the March activity goes into the list. The February one is reachable through the
        // project alone, so it shows whether collecting by project respects the dates.
        list.Add(a);
        return a;
    }

    QTemporaryDir fSettings;
    // Members are built in declaration order: the folder must precede the registry root that takes
    // its path, and the clock must precede the scope that installs it.
    TScopedRegistryRoot fRegistry{fSettings.path()};
    TFakeClock fClock{EncodeDate(2024, 3, 20) + 0.5};
    TScopedClock fScoped{fClock};
    THourvane* fRoot = nullptr;
};

TEST_F(MoveMergeDialogs, TargetsAreTheProjectsTheUserMayEdit)
{
    THourvaneProject* source = AddProject(QStringLiteral("Source"));
    AddProject(QStringLiteral("Local"));
    AddProject(QStringLiteral("Read only"), 5, coReadOnly);
    AddProject(QStringLiteral("Writer"), 6, coReadWrite);
    AddProject(QStringLiteral("Restricted"), 7, coRestricted);
    AddProject(QStringLiteral("Moderated, with a name long enough to be cut in the closed box"), 8,
               coModerator);
    // Starts as true so that the later check for false proves Execute wrote it.
    bool made = true;
    WhenShown([](QDialog& d) {
        EXPECT_EQ(Child<QLabel>(d, "lbText")->text(),
                  QStringLiteral("Move 3 activities from \"Source\" to:"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Move activities"));
        // The source itself, the read-only project and the restricted one are missing. The long
        // name is expected in full, since any cutting concerns only the closed box.
        EXPECT_EQ(Items(*Child<QComboBox>(d, "cbProjects")),
                  (QStringList{QStringLiteral("Local"), QStringLiteral("Writer"),
                               QStringLiteral("Moderated, with a name long enough to be cut in "
                                              "the closed box")}));
        // Index 1 counts offered targets, not projects: it is Writer here, while Writer stands at
        // index 3 in the root's list. Execute returns a serial, which is why the result is looked
        // up with ProjectBySerial.
        Child<QComboBox>(d, "cbProjects")->setCurrentIndex(1);
        Shot(d, QStringLiteral("move-activities"));
        d.accept();
    });
    const int64_t target = TMoveActivitiesForm::Execute(*fRoot, 3, source, false, made);
    EXPECT_EQ(fRoot->ProjectBySerial(target)->Name(), QStringLiteral("Writer"));
    EXPECT_FALSE(made);

    // Merge offers the same.
    bool openOnly = false;
    WhenShown([](QDialog& d) {
        EXPECT_EQ(Child<QLabel>(d, "lbText")->text(),
                  QStringLiteral("Merge project \"Source\" with:"));
        EXPECT_EQ(Child<QComboBox>(d, "cbProjects")->count(), 3);
        Child<QCheckBox>(d, "cbOpenOnly")->setChecked(true);
        Shot(d, QStringLiteral("merge-projects"));
        d.accept();
    });
    // The handler picks no target, so the first entry, Local, is the answer; it is Projects()[1]
    // because Source is at 0.
    EXPECT_EQ(THourvaneMergeForm::Execute(*fRoot, source, openOnly),
              fRoot->Projects()[1]->Serial());
    EXPECT_TRUE(openOnly);
}

TEST_F(MoveMergeDialogs, ANewTargetCancelledMakesNothingAndNoTargetMeansNoMerge)
{
    THourvaneProject* source = AddProject(QStringLiteral("Source"));
    AddProject(QStringLiteral("Read only"), 5, coReadOnly);
    bool made = true;
    WhenShown([](QDialog& d) {
        // A copy says so, of one activity in the singular.
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Copy activities"));
        EXPECT_EQ(Child<QLabel>(d, "lbText")->text(),
                  QStringLiteral("Copy 1 activity from \"Source\" to:"));
        // Nothing to pick: only a new project is left.
        EXPECT_FALSE(Child<QRadioButton>(d, "rbExisting")->isEnabled());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbNew")->isChecked());
        // The inner handler has to be registered before accept(), because accepting with a new
        // project chosen brings up the second dialog.
        WhenShown([](QDialog& newProject) {
            EXPECT_EQ(newProject.objectName(), QStringLiteral("NewProjectForm"));
            newProject.reject();
        });
        d.accept();
    });
    // Cancelling the inner form gives serial 0, and the count of 2 below confirms that no project
    // was left behind.
    EXPECT_EQ(TMoveActivitiesForm::Execute(*fRoot, 1, source, true, made), 0);
    EXPECT_FALSE(made);
    EXPECT_EQ(fRoot->Projects().Count(), 2);

    bool openOnly = true;
    // No handler is registered here: without a target, merge shows a message in place of its
    // dialog, returns 0 and leaves openOnly as it was.
    EXPECT_EQ(THourvaneMergeForm::Execute(*fRoot, source, openOnly), 0);
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, QStringLiteral("No project to merge with"));
    EXPECT_TRUE(openOnly);
}

TEST_F(MoveMergeDialogs, InvoiceScopeKeepsTheDialogWhenNothingIsCollected)
{
    THourvaneActivityList list;
    THourvaneActivity* a = AddWebsiteHours(list);
    bool firstOK = true;
    WhenShown([&firstOK](QDialog& d) {
        EXPECT_EQ(Child<QRadioButton>(d, "rbSelected")->text(),
                  QStringLiteral("Selected activities (1 activity)"));
        EXPECT_TRUE(Child<QRadioButton>(d, "rbSelected")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(d, "rbClient")->isEnabled());
        // This project from 1 to 31 March: the end day counts whole.
        Child<QRadioButton>(d, "rbProject")->setChecked(true);
        Child<QCheckBox>(d, "cbStart")->setChecked(true);
        // 1 April is later than both activities, so the first OK collects nothing and the dialog
        // has to stay open for a second try.
        Child<QDateEdit>(d, "dtpStart")->setDate(QDate(2024, 4, 1));
        Shot(d, QStringLiteral("invoice-scope"));
        auto* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();
        firstOK = !d.isVisible();
        Child<QDateEdit>(d, "dtpStart")->setDate(QDate(2024, 3, 1));
        Child<QCheckBox>(d, "cbEnd")->setChecked(true);
        // The March activity is at noon on this end date; comparing against the midnight that
        // begins the 31st would lose it.
        Child<QDateEdit>(d, "dtpEnd")->setDate(QDate(2024, 3, 31));
        ok->click();
    });
    EXPECT_TRUE(TCreateInvoiceOptionsDialog::Execute(*fRoot, list, true));
    EXPECT_FALSE(firstOK);
    EXPECT_EQ(TMessageBox::Shown().back().Text,
              QStringLiteral("There are no activities to invoice."));
    // The chosen scope covers the whole project, yet one entry remains: 10 February falls before
    // the 1 March start.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], a);
    // An empty selection asks nothing.
    THourvaneActivityList empty;
    EXPECT_FALSE(TCreateInvoiceOptionsDialog::Execute(*fRoot, empty, true));
}

// "Create invoice"'s dates read a typed date whole: a day the month does not have is refused
// with words, the date from before stays and that Enter does not close the dialog on it, where
// the toolkit's edit made "2024-02-30" the 3rd and went on; a date that exists is taken and
// its Enter goes on.
TEST_F(MoveMergeDialogs, InvoiceScopeDatesAreReadWholeOrRefused)
{
    // Fixes the date format, so the typed dates and the expected message do not depend on the
    // machine's locale.
    const TScopedFormatSettings settings(QLocale::c());
    THourvaneActivityList list;
    THourvaneActivity* a = AddWebsiteHours(list);
    bool refusedKeptOpen = false;
    WhenShown([&](QDialog& d) {
        Child<QRadioButton>(d, "rbProject")->setChecked(true);
        Child<QCheckBox>(d, "cbStart")->setChecked(true);
        auto* start = Child<QDateEdit>(d, "dtpStart");
        // This is the date the refused entry must fall back to.
        start->setDate(QDate(2024, 3, 1));
        start->setFocus();
        // Selecting everything makes the typed characters replace the old date instead of editing
        // one section of it.
        start->selectAll();
        QTest::keyClicks(start, QStringLiteral("2024-02-30"));
        QTest::keyClick(start, Qt::Key_Enter);
        // Lets pending events run first, so a close that was merely queued would show up in the
        // visibility check.
        QCoreApplication::processEvents();
        refusedKeptOpen = d.isVisible();
        EXPECT_EQ(start->date(), QDate(2024, 3, 1));
        EXPECT_EQ(start->text(), QStringLiteral("2024-03-01"));
        ASSERT_FALSE(TMessageBox::Shown().empty());
        EXPECT_EQ(TMessageBox::Shown().back().Text,
                  QStringLiteral("\"2024-02-30\" is not a date. The start date stays 2024-03-01."));
        if (!d.isVisible())
            return;
        Child<QCheckBox>(d, "cbEnd")->setChecked(true);
        auto* end = Child<QDateEdit>(d, "dtpEnd");
        end->setFocus();
        end->selectAll();
        // The month has no leading zero; the entry is still expected to be accepted as 31 March.
        QTest::keyClicks(end, QStringLiteral("2024-3-31"));
        QTest::keyClick(end, Qt::Key_Enter);
        // If Enter did not close the dialog, rejecting it lets the modal Execute return, and the
        // test fails on the result instead of hanging.
        if (d.isVisible())
            d.reject();
    });
    EXPECT_TRUE(TCreateInvoiceOptionsDialog::Execute(*fRoot, list, true));
    EXPECT_TRUE(refusedKeptOpen);
    // March only: the February activity stays out.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], a);
}

} // namespace
