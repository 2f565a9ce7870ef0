#include "app/dialogs/ProjectAttrDialog.h"
#include "app/dialogs/ProjectDialogSupport.h"
#include "app/dialogs/ProjectTaskDialog.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

using hvtest::Child;
using hvtest::Click;
using hvtest::Shot;
using hvtest::WhenShown;

// Types into a cell as the user does: the change is reported.
void Type(TFloatGrid& grid, const QString& value, int row, const QString& text)
{
    const int col = grid.GetValueIndex(value);
    grid.SetCellInput(col, row, text, true);
    grid.SetChangedCell(col, row);
    grid.FinishCellChange();
}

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
    static THourvaneTask* AddTask(THourvaneProject& p, const QString& name, double vat,
                                  int32_t dbID)
    {
        THourvaneTask* t = p.ProjectTasks().Add(name);
        t->SetVAT(vat);
        t->SetdbID(dbID);
        return t;
    }
    static THourvaneActivity* AddActivity(THourvaneProject& p, const QString& task)
    {
        THourvaneActivity* a = p.Activities().Add(true);
        a->SetTaskName(task);
        return a;
    }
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
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Name"), 2), QStringLiteral("Support"));
        TColor color = 0;
        grid->OnGetCellColor(grid, 0, 1, color);
        EXPECT_EQ(color, TColor(0xEAEAEA));
        Shot(d, QStringLiteral("task-dialog-global"));
        Click(d, "btnCancel");
    });
    EXPECT_FALSE(TProjectTaskEditDialog::Execute(p));
    EXPECT_FALSE(p->HasProjectTasks());
}

TEST_F(ProjectDialogs, TaskDialogSwitchesListsAndAsksBeforeClearing)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    WhenShown([&](QDialog& d) {
        Child<QRadioButton>(d, "rbCustom")->click();
        EXPECT_EQ(TaskNames(*p),
                  (QStringList{QStringLiteral("Design"), QStringLiteral("Support")}));
        EXPECT_TRUE(Child<QPushButton>(d, "btnOK")->isEnabled());
        EXPECT_TRUE(Child<TFloatGrid>(d, "fgTasks")->MayEdit());
        // No keeps the own list.
        TMessageBox::SetNextAnswers({TMessageBox::No});
        Child<QRadioButton>(d, "rbGlobal")->click();
        EXPECT_TRUE(p->HasProjectTasks());
        EXPECT_TRUE(Child<QRadioButton>(d, "rbCustom")->isChecked());
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        Child<QRadioButton>(d, "rbGlobal")->click();
        EXPECT_FALSE(p->HasProjectTasks());
        ASSERT_EQ(TMessageBox::Shown().size(), 2u);
        EXPECT_EQ(TMessageBox::Shown()[0].Text,
                  QStringLiteral("This will clear the project task list, continue?"));
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectTaskEditDialog::Execute(p));
    EXPECT_FALSE(p->HasProjectTasks());
}

TEST_F(ProjectDialogs, TaskDialogOKCarriesActivitiesAndCloudIdsAlongWithTheRows)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TFloatGrid&, QDialog&)> Edit;
        QStringList Tasks;
        QList<int32_t> Ids;
        // The task of the activities of Design, Support and Travel afterwards.
        QStringList ActivityTasks;
        double DesignVAT; // what a new invoice line of the first activity takes
    };
    const QString name = QStringLiteral("Name");
    // What the import picks, handed to the dialog; a case sets it.
    TSelectSourceProject pick;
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
             Type(g, name, 1, QStringLiteral("Support"));
             Type(g, name, 2, QStringLiteral("Design"));
         },
         {"Support", "Design", "Travel"},
         {11, 12, 13},
         {"Support", "Design", "Travel"},
         0.19},
        {"delete",
         [&](TFloatGrid& g, QDialog& d) {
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
        EXPECT_EQ((QStringList{design->TaskName(), support->TaskName(), travel->TaskName()}),
                  c.ActivityTasks);
        EXPECT_DOUBLE_EQ(p->Tasks().GetVAT(design->TaskName()), c.DesignVAT);
        pick = nullptr;
    }
}

TEST_F(ProjectDialogs, AttributeDialogEditsPairsAndKeepsTagsByteForByte)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    p->SetAttributesField(QStringLiteral("Budget=1000; R&D ;Owner=Ann=Lee;a b"));
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgAttributes");
        ASSERT_EQ(grid->RowCount(), 3);
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Value"), 2), QStringLiteral("Ann=Lee"));
        EXPECT_FALSE(Child<QPushButton>(d, "btnOK")->isEnabled());
        EXPECT_TRUE(Child<QLabel>(d, "lbTags")->text().contains(QStringLiteral(" R&D ")));
        Type(*grid, QStringLiteral("Value"), 1, QStringLiteral("2000;x"));
        Click(d, "btnAdd");
        Type(*grid, QStringLiteral("Name"), 3, QStringLiteral("Client"));
        Type(*grid, QStringLiteral("Value"), 3, QStringLiteral("Mervo"));
        Click(d, "btnAdd"); // an empty row writes nothing
        Shot(d, QStringLiteral("attribute-dialog"));
        Click(d, "btnOK");
    });
    EXPECT_TRUE(TProjectAttrEditDialog::Execute(p));
    EXPECT_EQ(p->Attributes(), QStringLiteral(" R&D ;a b;Budget=2000x;Owner=Ann=Lee;Client=Mervo"));
}

TEST_F(ProjectDialogs, AttributeDialogImportsAndStartsWithOneEmptyRow)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    AddProject(QStringLiteral("Empty"));
    THourvaneProject* source = AddProject(QStringLiteral("Source"));
    source->SetAttributesField(QStringLiteral("Region=North;Tagged"));
    QList<int64_t> offered;
    const TSelectSourceProject pick = [&](const QList<int64_t>& list) {
        offered = list;
        return list.value(0);
    };
    WhenShown([&](QDialog& d) {
        auto* grid = Child<TFloatGrid>(d, "fgAttributes");
        EXPECT_EQ(grid->RowCount(), 2);
        EXPECT_TRUE(Child<QPushButton>(d, "btnDelete")->isEnabled());
        Click(d, "btnImport");
        EXPECT_EQ(grid->ValueAsString(QStringLiteral("Name"), 1), QStringLiteral("Region"));
        Click(d, "btnCancel");
    });
    EXPECT_FALSE(TProjectAttrEditDialog::Execute(p, nullptr, pick));
    EXPECT_EQ(offered, QList<int64_t>{source->Serial()});
    // The import stands even though the dialog was cancelled.
    EXPECT_EQ(p->Attributes(), QStringLiteral("Region=North;Tagged"));
}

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
