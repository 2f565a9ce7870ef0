/*
 * Runs the dialogs for a project's task list and its attributes and checks what reaches the
 * project after OK and after Cancel. Each run hands its steps to WhenShown and then calls Execute,
 * which returns true for OK and false for Cancel. Edits go into the grid through Type, or through
 * real key presses where the refusal of bad input matters. Message boxes are answered from a
 * script that has to be set before the click that brings them up. Expectations on the model follow
 * after Execute, when the dialog has closed.
 */
#include "app/dialogs/ProjectAttrDialog.h"
#include "app/dialogs/ProjectDialogSupport.h"
#include "app/dialogs/ProjectTaskDialog.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/FormatSettings.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"
#include "tests/controls/MessageBoxTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using hvtest::Child;
using hvtest::Click;
using hvtest::Shot;
using hvtest::WhenShown;

// Where a typed key goes: the grid's cell editor once a key opened it, else the grid.
QWidget* TaskDialogKeyTarget(QWidget& grid)
{
    // A grid may keep an editor that is hidden at the moment, so only a visible one counts.
    for (QLineEdit* editor : grid.findChildren<QLineEdit*>())
        if (editor->isVisible())
            return editor;
    return &grid;
}

// Types into a cell as the user does: the change is reported.
void Type(TFloatGrid& grid, const QString& value, int row, const QString& text)
{
    // Looks the column up by its value name, so callers do not depend on column numbers. The input
    // is stored first, then the cell is noted as changed, and the last call reports it.
    const int col = grid.GetValueIndex(value);
    grid.SetCellInput(col, row, text, true);
    grid.SetChangedCell(col, row);
    grid.FinishCellChange();
}

// Starts with two global tasks, Design and Support, whose prices are not set; a test relies on
// seeing 0 when it copies them into a project's own list.
class ProjectDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fRoot = hvtest::FreshHourvane();
        for (const char* name : {"Design", "Support"})
            fRoot->Tasks().Add(QString::fromUtf8(name))->SetVAT(0.2);
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        DestroyHourvane();
    }

    THourvaneProject* AddProject(const QString& name)
    {
        THourvaneProject* p = fRoot->Projects().Add();
        p->SetName(name);
        return p;
    }
    // VAT is a fraction here, 0.19, while the grid shows and takes percent, 19.
    static THourvaneTask* AddTask(THourvaneProject& p, const QString& name, double vat,
                                  int32_t dbID)
    {
        THourvaneTask* t = p.ProjectTasks().Add(name);
        t->SetVAT(vat);
        t->SetdbID(dbID);
        return t;
    }
    // The task is given by name, which is why the dialog has to carry a renamed task through to
    // the activities.
    static THourvaneActivity* AddActivity(THourvaneProject& p, const QString& task)
    {
        THourvaneActivity* a = p.Activities().Add(true);
        a->SetTaskName(task);
        return a;
    }
    // Lists the project's own tasks in order; the result is empty while the project uses the
    // global list.
    static QStringList TaskNames(const THourvaneProject& p)
    {
        QStringList names;
        for (int i = 0; i < p.ProjectTasks().Count(); ++i)
            names << p.ProjectTasks().Task(i)->Name();
        return names;
    }

    THourvane* fRoot = nullptr;
};

TEST_F(ProjectDialogs, TaskDialogShowsTheGlobalTasksGreyAndReadOnly)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgTasks");
        EXPECT_TRUE(Child<QRadioButton>(d, "rbGlobal")->isChecked());
        EXPECT_FALSE(grid->MayEdit());
        EXPECT_FALSE(Child<QPushButton>(d, "btnAdd")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(d, "btnImport")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(d, "btnOK")->isEnabled());
        // Row 0 is the header, so row 2 is the second task.
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Name"), 2), QStringLiteral("Support"));
        TColor color = 0;
        // Asks the colour handler directly instead of reading pixels. The colour starts at 0, so
        // the grey must have been set by the handler.
        grid->OnGetCellColor(grid, 0, 1, color);
        EXPECT_EQ(color, TColor(0xEAEAEA));
        Shot(d, QStringLiteral("task-dialog-global"));
        Click(d, "btnCancel");
    });
    EXPECT_FALSE(TProjectTaskEditDialog::Execute(p));
    // Looking at the global tasks and cancelling must not leave the project with a list of its
    // own.
    EXPECT_FALSE(p->HasProjectTasks());
}

TEST_F(ProjectDialogs, TaskDialogSwitchesListsAndAsksBeforeClearing)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    WhenShown([&](QDialog& d) {
        Child<QRadioButton>(d, "rbCustom")->click();
        auto* grid = Child<TFloatGrid>(d, "fgTasks");
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Name"), 2), QStringLiteral("Support"));
        EXPECT_TRUE(Child<QPushButton>(d, "btnOK")->isEnabled());
        EXPECT_TRUE(grid->MayEdit());
        // An edit that exists only in the own list, so the checks below can tell whether that list
        // was kept or thrown away.
        Type(*grid, QStringLiteral("Price"), 2, QStringLiteral("80"));
        // No keeps the own list as edited.
        TMessageBox::SetNextAnswers({TMessageBox::No});
        Child<QRadioButton>(d, "rbGlobal")->click();
        // The click had already moved the radio button, so after No the dialog has to move it
        // back.
        EXPECT_TRUE(Child<QRadioButton>(d, "rbCustom")->isChecked());
        EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("Price"), 2), 80);
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        Child<QRadioButton>(d, "rbGlobal")->click();
        EXPECT_FALSE(grid->MayEdit());
        // Counts both questions, the one answered No and the one answered Yes.
        ASSERT_EQ(TMessageBox::Shown().size(), 2u);
        EXPECT_EQ(TMessageBox::Shown()[0].Text,
                  QStringLiteral("This will clear the project task list, continue?"));
        // Back to an own list: a fresh copy of the global one.
        Child<QRadioButton>(d, "rbCustom")->click();
        // The 80 typed before is gone; 0 is the price of the global task.
        EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("Price"), 2), 0);
        Type(*grid, QStringLiteral("Price"), 2, QStringLiteral("80"));
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectTaskEditDialog::Execute(p));
    EXPECT_EQ(TaskNames(*p), (QStringList{QStringLiteral("Design"), QStringLiteral("Support")}));
    // The model counts from 0 and the grid from 1 below its header, so grid row 2 is Task(1).
    EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(1)->Price(), 80);
}

// The radio choices and the import are the dialog's own until OK: Cancel leaves the project's
// list as it was, in the model and so in the data file.
TEST_F(ProjectDialogs, TaskDialogChangesTheProjectOnlyOnOK)
{
    // One row is a way to change the list, ended by OK or by Cancel, together with the own list
    // the project must have afterwards.
    struct TCase
    {
        const char* Name;
        bool Custom; // the project starts with its own list (Work at 65)
        std::function<void(QDialog&)> Steps;
        bool Confirm;
        QStringList Tasks; // the project's own list afterwards
    };
    // Takes the first project offered, or 0 if there is none, since QList::value falls back to a
    // default value.
    TSelectSourceProject pick = [](const QList<int64_t>& offered) { return offered.value(0); };
    const auto useCustom = [](QDialog& d) { Child<QRadioButton>(d, "rbCustom")->click(); };
    // Leaving an own list raises the question about clearing it, so the Yes has to be queued
    // before the click.
    const auto useGlobal = [](QDialog& d) {
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        Child<QRadioButton>(d, "rbGlobal")->click();
    };
    const auto import = [](QDialog& d) { Click(d, "btnImport"); };
    // An empty list in the last column means the project has no tasks of its own and follows the
    // global ones.
    const TCase cases[] = {
        {"use custom, Cancel", false, useCustom, false, {}},
        {"use custom, OK", false, useCustom, true, {"Design", "Support"}},
        {"use my task list, Yes, Cancel", true, useGlobal, false, {"Work"}},
        {"use my task list, Yes, OK", true, useGlobal, true, {}},
        {"import, Cancel", true, import, false, {"Work"}},
        {"import, OK", true, import, true, {"Workshop"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageBox::EndScript();
        // Replaces the root made by SetUp, so each row starts without the changes of the one
        // before.
        fRoot = hvtest::FreshHourvane();
        for (const char* name : {"Design", "Support"})
            fRoot->Tasks().Add(QString::fromUtf8(name))->SetPrice(50);
        THourvaneProject* p = AddProject(QStringLiteral("Website"));
        if (c.Custom)
            AddTask(*p, QStringLiteral("Work"), 0.19, 7)->SetPrice(65);
        // The source for the import, with a task name found nowhere else, so Workshop in the
        // result can only come from here.
        AddTask(*AddProject(QStringLiteral("Other")), QStringLiteral("Workshop"), 0.1, 99);
        int changes = 0;
        // Connected after the projects have been set up, so that building them is not counted.
        QObject::connect(&fRoot->Events(), &THourvaneEvents::ProjectChanged, [&] { ++changes; });
        WhenShown([&](QDialog& d) {
            // Clears the way for the steps; the one that needs an answer queues its own.
            TMessageBox::SetNextAnswers({});
            c.Steps(d);
            EXPECT_EQ(changes, 0) << "nothing reaches the project before OK";
            Click(d, c.Confirm ? "btnOK" : "btnCancel");
        });
        EXPECT_EQ(TProjectTaskEditDialog::Execute(p, nullptr, pick), c.Confirm);
        EXPECT_EQ(TaskNames(*p), c.Tasks);
        if (!c.Confirm) {
            EXPECT_EQ(changes, 0);
        }
        // Read only where the list is there: a list gone is told above, and the cases after it
        // still run.
        if (c.Tasks == QStringList{QStringLiteral("Work")} && TaskNames(*p) == c.Tasks) {
            // Price 65 and id 7 show that the task itself was kept, not one made anew under the
            // same name.
            EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(0)->Price(), 65);
            EXPECT_EQ(p->ProjectTasks().Task(0)->dbID(), 7);
        }
        if (c.Tasks.isEmpty()) {
            // The global list is the project's: a later change of a global price reaches it.
            fRoot->Tasks().Task(0)->SetPrice(55);
            // A copy made by the dialog would still say 50.
            EXPECT_DOUBLE_EQ(p->Tasks().Task(0)->Price(), 55);
        }
    }
}

// A typed price or VAT that is no number in the user's way of writing is refused in words and
// the cell keeps its number, as the invoice editor does; a readable one is taken whole.
TEST_F(ProjectDialogs, TaskDialogRefusesPricesAndVATThatAreNoNumber)
{
    // Sets the separators explicitly, so the test does not depend on the language of the machine.
    // The scoped object below puts the old settings back at the end.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = QLatin1Char('.');
    settings.ThousandSeparator = QLatin1Char(',');
    const TScopedFormatSettings scoped(settings);
    TMessageBox::SetNextAnswers({});
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    AddTask(*p, QStringLiteral("Work"), 0.19, 7)->SetPrice(42.5);
    AddTask(*p, QStringLiteral("Travel"), 0.07, 8)->SetPrice(10);
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgTasks");
        // Key presses go through the focus, which the grid can hold only in an active window.
        d.activateWindow();
        const auto typeKeys = [&](int col, int row, const char* keys) {
            grid->setFocus();
            grid->FocusCell(col, row, false);
            // The target is looked up again for each key: the first one goes to the grid and opens
            // the cell editor, the following ones belong to that editor.
            for (const char key : std::string(keys))
                QTest::keyClick(TaskDialogKeyTarget(*grid), key);
            QTest::keyClick(TaskDialogKeyTarget(*grid), Qt::Key_Return);
        };
        // Column 1 is the price and column 4 the VAT. With a point as the decimal separator, 59,5
        // and 7,5 are refused.
        typeKeys(1, 1, "59,5");
        typeKeys(4, 1, "7,5");
        typeKeys(1, 2, "abc");
        EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("Price"), 1), 42.5);
        // The grid counts in percent, so the untouched 0.19 reads as 19.
        EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("VAT"), 1), 19);
        EXPECT_DOUBLE_EQ(grid->ValueAsDouble(QStringLiteral("Price"), 2), 10);
        // The rows after the refusals take what is typed.
        typeKeys(4, 2, "7.5");
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectTaskEditDialog::Execute(p));
    // One message for each refusal, in the order typed, each naming the number that stays; the
    // valid 7.5 brings none.
    EXPECT_EQ(hvtest::MessageTexts(),
              (QStringList{QStringLiteral("\"59,5\" is not a number. The price stays 42.50."),
                           QStringLiteral("\"7,5\" is not a number. The VAT stays 19.0%."),
                           QStringLiteral("\"abc\" is not a number. The price stays 10.00.")}));
    EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(0)->Price(), 42.5);
    EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(0)->VAT(), 0.19);
    EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(1)->Price(), 10);
    // The typed 7.5 percent arrives in the model as 0.075.
    EXPECT_DOUBLE_EQ(p->ProjectTasks().Task(1)->VAT(), 0.075);
}

// Money shows as on every other screen: with the currency set, or without a sign.
TEST_F(ProjectDialogs, TaskDialogShowsTheCurrencySet)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    AddTask(*p, QStringLiteral("Work"), 0.19, 7)->SetPrice(59);
    // The empty currency comes first: the price must then stand alone, with no default sign.
    for (const QString& currency : {QString(), QStringLiteral("CHF")}) {
        fRoot->SetCurrency(currency);
        QString shown;
        WhenShown([&](QDialog& d) {
            // Takes the text as the cell displays it, not the number behind it, because the sign
            // exists only there.
            shown = Child<TFloatGrid>(d, "fgTasks")->GetCellDisplay(1, 1);
            if (currency.isEmpty())
                Shot(d, QStringLiteral("task-dialog-no-currency"));
            Click(d, "btnCancel");
        });
        TProjectTaskEditDialog::Execute(p);
        EXPECT_EQ(shown,
                  currency.isEmpty() ? QStringLiteral("59.00") : QStringLiteral("CHF 59.00"));
        // Ties the cell to the root's own formatting, so the two cannot drift apart unnoticed.
        EXPECT_EQ(shown, fRoot->UserMoneyText(59));
    }
}

TEST_F(ProjectDialogs, TaskDialogOKCarriesActivitiesAndCloudIdsAlongWithTheRows)
{
    // One row is an edit in the grid, together with the names, cloud ids and activity tasks that
    // must follow from it.
    struct TCase
    {
        const char* Name;
        std::function<void(TFloatGrid&, QDialog&)> Edit;
        QStringList Tasks;
        // Ids belong to rows and not to names: a renamed row keeps its id, an imported one starts
        // at 0.
        QList<int32_t> Ids;
        // The task of the activities of Design, Support and Travel afterwards.
        QStringList ActivityTasks;
        double DesignVAT; // what a new invoice line of the first activity takes
    };
    const QString name = QStringLiteral("Name");
    // What the import picks, handed to the dialog; a case sets it.
    TSelectSourceProject pick;
    // Refers to pick instead of copying it, because the steps set pick only after Execute has been
    // given this function. With nothing set it returns 0.
    const TSelectSourceProject pickThrough = [&pick](const QList<int64_t>& offered) {
        return pick ? pick(offered) : int64_t{0};
    };
    const TCase cases[] = {
        {"rename",
         [&](TFloatGrid& g, QDialog&) { Type(g, name, 1, QStringLiteral("Concept")); },
         {"Concept", "Support", "Travel"},
         {11, 12, 13},
         {"Concept", "Support", "Travel"},
         0.19},
        {"onto a taken name",
         [&](TFloatGrid& g, QDialog&) { Type(g, name, 1, QStringLiteral("Support")); },
         {"Support", "Support (1)", "Travel"},
         {11, 12, 13},
         {"Support", "Support (1)", "Travel"},
         0.19},
        {"swap",
         [&](TFloatGrid& g, QDialog&) {
             // After the two edits the first two names have changed places. The activity of Design
             // must end at Support and the other way round; renaming by name, one after the other,
             // would put both on the same task.
             Type(g, name, 1, QStringLiteral("Support"));
             Type(g, name, 2, QStringLiteral("Design"));
         },
         {"Support", "Design", "Travel"},
         {11, 12, 13},
         {"Support", "Design", "Travel"},
         0.19},
        {"delete",
         [&](TFloatGrid& g, QDialog& d) {
             // Selects row 2, Support. Its activity keeps the name although the task is gone, and
             // the ids 11 and 13 stay with their rows.
             g.SetSelection(TGridRect{0, 2, 4, 2});
             Click(d, "btnDelete");
         },
         {"Design", "Travel"},
         {11, 13},
         {"Design", "Support", "Travel"},
         0.19},
        {"two rows of one name",
         [&](TFloatGrid& g, QDialog&) { Type(g, name, 3, QStringLiteral("Design")); },
         {"Design", "Support", "Design (1)"},
         {11, 12, 13},
         {"Design", "Support", "Design (1)"},
         0.19},
        {"import",
         [&](TFloatGrid&, QDialog& d) {
             // The import replaces the whole list. Workshop arrives with id 0 and not 99, because
             // 99 belongs to the task of the other project. Activities keep their names, and with
             // Design missing from the list its VAT is given as Workshop's 0.1.
             pick = [](const QList<int64_t>& offered) { return offered.value(0); };
             Click(d, "btnImport");
         },
         {"Workshop"},
         {0},
         {"Design", "Support", "Travel"},
         0.1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DestroyHourvane();
        fRoot = GetHourvane();
        THourvaneProject* p = AddProject(QStringLiteral("Website"));
        AddTask(*p, QStringLiteral("Design"), 0.19, 11);
        AddTask(*p, QStringLiteral("Support"), 0.07, 12);
        AddTask(*p, QStringLiteral("Travel"), 0.0, 13);
        THourvaneActivity* design = AddActivity(*p, QStringLiteral("Design"));
        THourvaneActivity* support = AddActivity(*p, QStringLiteral("Support"));
        THourvaneActivity* travel = AddActivity(*p, QStringLiteral("Travel"));
        THourvaneProject* other = AddProject(QStringLiteral("Other"));
        AddTask(*other, QStringLiteral("Workshop"), 0.1, 99);
        // A project without tasks of its own, beside the one that has something to import.
        AddProject(QStringLiteral("Plain"));
        WhenShown([&](QDialog& d) {
            c.Edit(*Child<TFloatGrid>(d, "fgTasks"), d);
            Click(d, "btnOK");
        });
        EXPECT_TRUE(TProjectTaskEditDialog::Execute(p, nullptr, pickThrough));
        EXPECT_EQ(TaskNames(*p), c.Tasks);
        QList<int32_t> ids;
        for (int i = 0; i < p->ProjectTasks().Count(); ++i)
            ids << p->ProjectTasks().Task(i)->dbID();
        EXPECT_EQ(ids, c.Ids);
        // The activities were made before the dialog opened, so their names show whether each
        // followed its own row.
        EXPECT_EQ((QStringList{design->TaskName(), support->TaskName(), travel->TaskName()}),
                  c.ActivityTasks);
        EXPECT_DOUBLE_EQ(p->Tasks().GetVAT(design->TaskName()), c.DesignVAT);
        // Otherwise the function set by one case would still be there for the next.
        pick = nullptr;
    }
}

TEST_F(ProjectDialogs, AttributeDialogEditsPairsAndKeepsTagsByteForByte)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    // Two pairs and two tags, mixed. An entry without an equals sign is a tag, and its blanks
    // belong to it.
    p->SetAttributesField(QStringLiteral("Budget=1000; R&D ;Owner=Ann=Lee;a b"));
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgAttributes");
        // The header and the two pairs; tags get no row and are shown in a label instead.
        ASSERT_EQ(grid->RowCount(), 3);
        // The entry is split at its first equals sign, so the value may hold further ones.
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Value"), 2), QStringLiteral("Ann=Lee"));
        // Nothing has been edited yet, so there is nothing to confirm.
        EXPECT_FALSE(Child<QPushButton>(d, "btnOK")->isEnabled());
        EXPECT_TRUE(Child<QLabel>(d, "lbTags")->text().contains(QStringLiteral(" R&D ")));
        // The semicolon separates entries in the stored text, so it is dropped from the value:
        // 2000;x is written as 2000x.
        Type(*grid, QStringLiteral("Value"), 1, QStringLiteral("2000;x"));
        Click(d, "btnAdd");
        Type(*grid, QStringLiteral("Name"), 3, QStringLiteral("Client"));
        Type(*grid, QStringLiteral("Value"), 3, QStringLiteral("Mervo"));
        Click(d, "btnAdd"); // an empty row writes nothing
        Shot(d, QStringLiteral("attribute-dialog"));
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectAttrEditDialog::Execute(p));
    // Tags come first with their blanks untouched, then the pairs in the order of the rows.
    // Budget, which stood at the front, therefore moves behind a b.
    EXPECT_EQ(p->Attributes(), QStringLiteral(" R&D ;a b;Budget=2000x;Owner=Ann=Lee;Client=Mervo"));
}

TEST_F(ProjectDialogs, AttributeDialogImportsAndStartsWithOneEmptyRow)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    AddProject(QStringLiteral("Empty"));
    THourvaneProject* source = AddProject(QStringLiteral("Source"));
    // One pair and one tag, so the import can be checked for both kinds.
    source->SetAttributesField(QStringLiteral("Region=North;Tagged"));
    QList<int64_t> offered;
    // Notes what was offered before choosing, so the test can look at the filter as well as at the
    // result.
    const TSelectSourceProject pick = [&](const QList<int64_t>& list) {
        offered = list;
        return list.value(0);
    };
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgAttributes");
        // The header and one empty row, ready for typing; a project without attributes does not
        // open with a bare grid.
        EXPECT_EQ(grid->RowCount(), 2);
        EXPECT_TRUE(Child<QPushButton>(d, "btnDelete")->isEnabled());
        Click(d, "btnImport");
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Name"), 1), QStringLiteral("Region"));
        EXPECT_TRUE(p->Attributes().isEmpty()) << "the project takes them on OK";
        Click(d, "btnCancel");
    });
    EXPECT_FALSE(TProjectAttrEditDialog::Execute(p, nullptr, pick));
    // Empty has nothing to import and Website is the project being edited, so Source is the only
    // one offered.
    EXPECT_EQ(offered, QList<int64_t>{source->Serial()});
    // Cancelled: the project keeps what it had.
    EXPECT_TRUE(p->Attributes().isEmpty());
    // The same import again, this time confirmed, so the only difference from the run above is the
    // button.
    WhenShown([&](QDialog& d) {
        Click(d, "btnImport");
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectAttrEditDialog::Execute(p, nullptr, pick));
    // The tags ahead of the pairs, as the dialog writes them.
    EXPECT_EQ(p->Attributes(), QStringLiteral("Tagged;Region=North"));
}

// Makes a picture of a long task name beside a short default task. Nothing is compared; the dialog
// just has to open and close.
TEST_F(ProjectDialogs, ShotsOfTheTaskListWithLongNames)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    AddTask(*p, QStringLiteral("Project management, planning and the weekly steering meetings"),
            0.19, 1);
    AddTask(*p, QStringLiteral("Support"), 0.07, 2)->SetIsDefault(true);
    WhenShown([&](QDialog& d) {
        Shot(d, QStringLiteral("task-dialog-custom"));
        Click(d, "btnCancel");
    });
    TProjectTaskEditDialog::Execute(p);
}

} // namespace
