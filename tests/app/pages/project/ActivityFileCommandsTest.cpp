/*
 * Drives the export and import of a project's activities with scripted answers in place of
 * dialogs, and checks the files, counts, messages and model that result. Each fixture test starts
 * from a fresh root holding one project with five activities. The scripted prompter can run a
 * callback while a question is open, which is how the tests delete an activity or the project
 * between the call's start and its use of the answer. The last test needs no model: it runs the
 * desktop prompter against a scripted save box.
 */
#include "app/pages/project/ActivityFileCommands.h"
#include "TestSupport.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers from the test; Then runs inside the dialog, as the nested loop of a real one would.
class TScriptedPrompter final : public IActivityFilePrompter
{
public:
    QString SaveFileName(const QString& proposed) override
    {
        Proposed = proposed;
        RunThen();
        return FileName;
    }
    // Unlike the other two questions, this one leaves Then pending, so in an import the callback
    // fires at the target question, after the file has been chosen.
    QString OpenFileName(const QString& folder) override
    {
        Folder = folder;
        return FileName;
    }
    TImportTarget AskImportTarget() override
    {
        ++Questions;
        RunThen();
        return Target;
    }
    void ShowError(const QString& text) override { Errors << text; }
    void ShowMessage(const QString& text) override { Messages << text; }

    // Left empty, this answers a file dialog as a cancel. With Target at itCancel, a new prompter
    // declines everything until a test sets an answer.
    QString FileName;
    TImportTarget Target = itCancel;
    std::function<void()> Then;
    QString Proposed, Folder;
    int Questions = 0;
    QStringList Errors, Messages;

private:
    void RunThen()
    {
        // The callback is moved out before it runs, so it fires for one dialog only and later
        // calls with the same prompter are undisturbed.
        if (Then)
            std::exchange(Then, nullptr)();
    }
};

class ActivityFileCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is shared by the whole process, so anything an earlier test left is dropped
        // before this one builds its own.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Work = Root->Projects().Add();
        Work->SetUniqueName(QStringLiteral("Work"));
        for (int i = 0; i < 5; ++i) {
            THourvaneActivity* a = Work->Activities().Add(true);
            // Starts fall on 1 to 5 March at 09:00, as 0.375 of a day is 9 hours; the duration of
            // 0.0625 is 1.5 hours.
            a->SetStartTime(EncodeDate(2025, 3, 1 + i) + 0.375);
            a->SetDuration(0.0625);
            Table.Add(a);
        }
    }
    void TearDown() override
    {
        DestroyHourvane();
        // The installed clock is a member of the fixture, so the pointer must be cleared before
        // the fixture is destroyed.
        SetClock(nullptr);
    }
    QString Path(const QString& name) const { return Dir.filePath(name); }
    int64_t Serial() const { return Work->Serial(); }

    TFakeClock Clock{EncodeDate(2025, 3, 14) + EncodeTime(16, 45, 0, 0)};
    THourvane* Root = nullptr;
    THourvaneProject* Work = nullptr;
    THourvaneActivityList Table;
    QTemporaryDir Dir;
};

// The proposed name; activities gone while the dialog was open are left out, a project gone
// writes nothing; a failed write says why.
TEST_F(ActivityFileCommandsTest, Export)
{
    TScriptedPrompter prompter;
    EXPECT_FALSE(ExportProjectActivities(*Root, Serial(), THourvaneActivityList(), 0, 0, Dir.path(),
                                         prompter));
    EXPECT_EQ(prompter.Messages, QStringList{"There are no activities to export."});
    EXPECT_TRUE(prompter.Proposed.isEmpty()) << "no dialog for an empty table";
    // FileName is still empty, so this call proposes a name and is then cancelled. The name joins
    // the project's name with the fake clock's 14 March 2025, 16:45.
    EXPECT_FALSE(ExportProjectActivities(*Root, Serial(), Table, 0, 0, Dir.path(), prompter));
    EXPECT_EQ(prompter.Proposed, Dir.path() + QStringLiteral("/Work 14-03-2025 1645.hvan"));

    prompter.FileName = Path(QStringLiteral("rows.hvan"));
    // Read now, because the callback removes this activity and empties Table before the
    // comparison.
    const int64_t gone = Table[2]->ID();
    prompter.Then = [&] {
        Work->Activities().Remove(Table[2]);
        Table.Clear(); // the table was refilled
    };
    THourvaneActivityList rows;
    for (int i = 0; i < 5; ++i)
        rows.Add(Work->Activities()[i]);
    // Both ends of the range count: rows 2, 3 and 4 are asked for, and losing one leaves two. The
    // callback doesn't edit rows, so dropping the deleted activity is up to the export.
    ASSERT_TRUE(ExportProjectActivities(*Root, Serial(), rows, 2, 4, Dir.path(), prompter));
    {
        THourvaneActivityFile file;
        ASSERT_TRUE(file.Load(prompter.FileName, *Work));
        ASSERT_EQ(file.Count(), 2); // rows 2 to 4 less the one deleted
        EXPECT_NE(file.Activity(0)->ID(), gone);
        EXPECT_NE(file.Activity(1)->ID(), gone);
    }

    prompter.FileName = Path(QStringLiteral("never.hvan"));
    // Rebuilt from the four activities left, since the old list was filled before the removal.
    rows.Clear();
    for (THourvaneActivity* a : Work->Activities())
        rows.Add(a);
    const int64_t serial = Serial();
    // A file name is still answered here, so only the project's disappearance can stop the write,
    // and that counts as no error.
    prompter.Then = [&] { Root->Projects().RemoveProject(Work, false); };
    EXPECT_FALSE(ExportProjectActivities(*Root, serial, rows, 0, 0, Dir.path(), prompter));
    EXPECT_FALSE(QFile::exists(prompter.FileName));
    EXPECT_TRUE(prompter.Errors.isEmpty());
}

TEST_F(ActivityFileCommandsTest, ExportFailureIsShown)
{
    // An ordinary file named plain makes plain/a.hvan impossible to create, because its parent is
    // not a folder.
    hvtest::WriteFileBytes(Path(QStringLiteral("plain")), "x");
    TScriptedPrompter prompter;
    prompter.FileName = Path(QStringLiteral("plain/a.hvan"));
    EXPECT_FALSE(ExportProjectActivities(*Root, Serial(), Table, 0, 0, Dir.path(), prompter));
    ASSERT_EQ(prompter.Errors.size(), 1);
    EXPECT_TRUE(prompter.Errors[0].contains(prompter.FileName));
}

// Cancel at either step does nothing; Yes and No import; a refused file is shown and changes
// nothing; a project removed during the question imports nothing; kept activities are counted
// in one message.
TEST_F(ActivityFileCommandsTest, Import)
{
    const QString file = Path(QStringLiteral("work.hvan"));
    std::vector<THourvaneActivity*> all;
    for (THourvaneActivity* a : Work->Activities())
        all.push_back(a);
    ASSERT_TRUE(ExportActivities(all, file));
    // Done after the export, so the file holds the first activity without an invoice number while
    // the project's copy is tied to an approved invoice. That activity is the one the later merge
    // keeps.
    Root->Invoices().AddNew(QStringLiteral("2025-00001"))->SetStatus(isApproved);
    Work->Activities()[0]->SetInvoiceNumber(QStringLiteral("2025-00001"));

    TScriptedPrompter prompter;
    // A ProjectSerial of 0 means nothing was imported. This call stops at the file dialog, so the
    // target is never asked; the next one gets as far as the question.
    EXPECT_EQ(ImportProjectActivities(*Root, Serial(), Dir.path(), prompter).ProjectSerial, 0);
    EXPECT_EQ(prompter.Folder, Dir.path());
    EXPECT_EQ(prompter.Questions, 0);
    prompter.FileName = file;
    EXPECT_EQ(ImportProjectActivities(*Root, Serial(), Dir.path(), prompter).ProjectSerial, 0);
    EXPECT_EQ(prompter.Questions, 1);
    EXPECT_EQ(Root->Projects().Count(), 1);

    prompter.Target = IActivityFilePrompter::itNewProject;
    const TActivityImportOutcome asNew =
        ImportProjectActivities(*Root, Serial(), Dir.path(), prompter);
    ASSERT_NE(Root->ProjectBySerial(asNew.ProjectSerial), nullptr);
    EXPECT_TRUE(asNew.NewProject);
    EXPECT_EQ(Root->ProjectBySerial(asNew.ProjectSerial)->Name(),
              QStringLiteral("Work (imported)"));
    EXPECT_EQ(asNew.Counts.Added, 5);

    prompter.Target = IActivityFilePrompter::itSelectedProject;
    const TActivityImportOutcome merged =
        ImportProjectActivities(*Root, Serial(), Dir.path(), prompter);
    EXPECT_EQ(merged.ProjectSerial, Serial());
    // The file's five activities are all already in Work: four are updated, and the invoiced one
    // is kept.
    EXPECT_EQ(merged.Counts.Updated, 4);
    EXPECT_EQ(merged.Counts.Kept, 1);
    // Messages gathers over the whole test, so a size of one also shows that the import into a new
    // project raised none.
    ASSERT_EQ(prompter.Messages.size(), 1);
    EXPECT_TRUE(prompter.Messages[0].startsWith(QStringLiteral("1 of the imported")));

    hvtest::WriteFileBytes(Path(QStringLiteral("bad.hvan")), "<NODE><Projects/></NODE>");
    prompter.FileName = Path(QStringLiteral("bad.hvan"));
    EXPECT_EQ(ImportProjectActivities(*Root, Serial(), Dir.path(), prompter).ProjectSerial, 0);
    ASSERT_EQ(prompter.Errors.size(), 1);
    EXPECT_TRUE(prompter.Errors[0].contains(QStringLiteral("bad.hvan")));
    EXPECT_EQ(Work->Activities().Count(), 5);

    prompter.FileName = file;
    const int64_t serial = Serial();
    // Two projects at this point, Work and the imported one. Removing Work must leave one, so an
    // import that created a project would show up in the count.
    const int projects = Root->Projects().Count();
    prompter.Then = [&] { Root->Projects().RemoveProject(Work, false); };
    EXPECT_EQ(ImportProjectActivities(*Root, serial, Dir.path(), prompter).ProjectSerial, 0);
    EXPECT_EQ(Root->Projects().Count(), projects - 1);
}

// The desktop's prompter asks through the program's save box: the proposal's name, in the
// folder activity files last went to, else the documents.
TEST(ActivityFilePrompter, SavesWhereActivityFilesWentLast)
{
    hvtest::TScopedSaveBoxHome home;
    TActivityFilePrompter prompter;
    const QString folder = home.Folder(QStringLiteral("projects"));
    hvtest::TSaveBoxSeen seen;
    // The answer has to be set up before the call that opens the box. It lacks an extension, and
    // the prompter is expected to add .hvan.
    hvtest::AnswerNextSaveBox(seen, folder + QStringLiteral("/Work"));
    EXPECT_EQ(prompter.SaveFileName(QStringLiteral("/data/Work 14-03-2025 1645.hvan")),
              folder + QStringLiteral("/Work.hvan"));
    // Nothing has been saved yet, so the box opens in the documents folder; the proposal's /data
    // is ignored and only its file name is used.
    EXPECT_EQ(seen.Folder, home.Documents());
    EXPECT_EQ(seen.Name, QStringLiteral("Work 14-03-2025 1645.hvan"));
    seen = {};
    // An empty answer cancels the box, which still opens in the folder used by the first save.
    hvtest::AnswerNextSaveBox(seen, QString());
    EXPECT_EQ(prompter.SaveFileName(QStringLiteral("/data/Work.hvan")), QString());
    EXPECT_EQ(seen.Folder, folder);
}

} // namespace
