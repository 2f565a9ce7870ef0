#include "app/dropdowns/ProjectMenuFrame.h"
#include "cloud/HourvaneCloud.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include "CloudTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using hvtest::Child;
using hvtest::Shot;

// What the recording cloud answers, and what it was asked.
struct TCloudScript
{
    // 0 lists the four fixed members; any other value is returned before a member is added.
    int32_t ListResult = 0;
    // What ValidateUser answers for whichever project is asked about.
    int32_t Level = 1;
    int32_t NamesResult = 0;
    QStringList CloudNames;
    int32_t AddResult = 0;
    // Given out as the new project's number only when AddResult is 0; otherwise the caller gets
    // -1.
    int32_t NewID = 4711;
    QStringList Calls;
};

// Keeps a reference to the script, not a copy, so a test can change an answer after the frame has
// been built and the next call will see it.
class TRecordingCloud : public TProjectMenuCloud
{
public:
    explicit TRecordingCloud(TCloudScript& script) : fScript(script) {}
    int32_t ListProjectUser(int32_t projectID, THourvaneProjectUserList& users) override
    {
        // Logged before the result is looked at, so a listing that fails is recorded as well.
        fScript.Calls << QStringLiteral("ListProjectUser %1").arg(projectID);
        if (fScript.ListResult != 0)
            return fScript.ListResult;
        // Levels 1 to 4 appear in the frame as Owner, Read and write, Read only and Personal. The
        // order matters, as a test selects these members by row.
        const struct
        {
            const char* Name;
            const char* Email;
            int32_t Level;
            bool Invoicer;
        } members[] = {{"Ann Owner", "ann@example.com", 1, false},
                       {"Bob Writer", "bob@example.com", 2, true},
                       {"Cy Reader", "cy@example.com", 3, false},
                       // Just added: the service knows no name for the address yet.
                       {"", "dee@example.com", 4, false}};
        for (const auto& m : members) {
            THourvaneProjectUser* user = users.Add();
            user->SetName(QString::fromUtf8(m.Name));
            user->SetEmail(QString::fromUtf8(m.Email));
            user->SetOptions(m.Level);
            user->SetInvoicer(m.Invoicer);
        }
        return 0;
    }
    int32_t ValidateUser(int32_t) override { return fScript.Level; }
    int32_t SetProjectCloudSettings(THourvaneProject& project) override
    {
        fScript.Calls << QStringLiteral("SetProjectCloudSettings ") +
                             project.CloudSettings().CloudSettings();
        return 0;
    }
    int32_t ListProjectNames(std::vector<std::pair<QString, int32_t>>& names) override
    {
        fScript.Calls << QStringLiteral("ListProjectNames");
        for (const QString& n : fScript.CloudNames)
            names.emplace_back(n, 1);
        // The names are filled in first, whatever the result is.
        return fScript.NamesResult;
    }
    int32_t AddProject(const QString& name, int32_t, int32_t& projectID) override
    {
        fScript.Calls << QStringLiteral("AddProject ") + name;
        projectID = fScript.AddResult == 0 ? fScript.NewID : -1;
        return fScript.AddResult;
    }
    int32_t DeleteProjectUser(int32_t, const QString& email) override
    {
        fScript.Calls << QStringLiteral("DeleteProjectUser ") + email;
        return 0;
    }
    // Makes the number visible in the text, so a test can tell that the label shows the cloud's
    // own code: -4 becomes "code -4".
    QString CodeStr(int32_t code) override { return QStringLiteral("code %1").arg(code); }

private:
    TCloudScript& fScript;
};

// The model's cloud: it notes, for a synchronisation, how many activities went up modified.
class TSyncRecorder : public THourvaneNullCloud
{
public:
    explicit TSyncRecorder(QStringList& log) : fLog(log) {}
    int32_t Synchronize(const std::vector<THourvaneProject*>& projects,
                        THourvaneSyncMode mode) override
    {
        for (THourvaneProject* p : projects) {
            // Counts only activities in the modified state at the moment of the call, which shows
            // whether they were marked before the synchronisation began.
            int modified = 0;
            for (THourvaneActivity* a : p->Activities())
                modified += a->Modified() == msModified ? 1 : 0;
            fLog << QStringLiteral("Synchronize %1 %2 modified %3")
                        .arg(p->Name())
                        .arg(int(mode))
                        .arg(modified);
        }
        return 0;
    }

private:
    QStringList& fLog;
};

class ProjectMenuFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty model, whatever an earlier test in the process has left.
        DestroyHourvane();
        fRoot = GetHourvane();
        fServices.Cloud = [this] { return std::make_unique<TRecordingCloud>(fScript); };
        // The questions go to what the test answers at the time they are asked.
        fServices.Input = [this](const QString& title, const QString& prompt, QString& value) {
            // An unset fInput counts as Cancel, so a question that a test does not expect changes
            // nothing.
            return fInput && fInput(title, prompt, value);
        };
        SetHourvaneCloudFactory([this] { return std::make_unique<TSyncRecorder>(fSyncLog); });
        CloudGlobalAttributes() = QString();
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture, so it is taken out before the fixture goes,
        // and before the model is destroyed.
        SetHourvaneCloudFactory(nullptr);
        CloudGlobalAttributes() = QString();
        TMessageBox::EndScript();
        DestroyHourvane();
    }
    // A number of 0 makes a local project; any other marks it as one that exists in the cloud.
    THourvaneProject* AddProject(const QString& name, int32_t dbID = 0)
    {
        THourvaneProject* p = fRoot->Projects().Add();
        p->SetName(name);
        p->SetdbID(dbID);
        return p;
    }
    // The project and the update hook are set before Fill, which reads the project to set up the
    // controls. The frame is returned unshown, so a test that asks for isVisible has to call show
    // first.
    std::unique_ptr<TProjectMenuFrame> Frame(THourvaneProject* p)
    {
        auto frame = std::make_unique<TProjectMenuFrame>(fServices);
        frame->SetProject(p);
        frame->OnRequireUpdate = [this](QObject*, int kind) { fUpdates << kind; };
        frame->resize(440, 10);
        frame->Fill();
        return frame;
    }

    THourvane* fRoot = nullptr;
    TProjectMenuServices fServices;
    TProjectMenuInput fInput;
    TCloudScript fScript;
    QStringList fSyncLog;
    // The kinds passed to OnRequireUpdate, in order; they tell which screens the frame wants
    // refreshed.
    QList<int> fUpdates;
};

TEST_F(ProjectMenuFrame, RightsByLevelDecideControlsLinesAndHeight)
{
    struct TCase
    {
        const char* Name;
        bool Cloud;     // a cloud project
        bool Connected; // the cloud connection allowed
        int32_t Level;
        bool Prices;  // price combos, "Edit tasks..."
        bool NewTags; // "Add new tag..."
        bool AddUser;
        bool DeleteProject;
        bool MakeCloud;  // shown
        bool CloudPanel; // shown
    };
    // The level counts only for a cloud project with the connection allowed. With the cloud off,
    // the same project is handled like a local one and its owner may edit everything. A moderator
    // (10) differs from the owner (1) only in not being able to delete the project.
    const TCase cases[] = {
        {"local, cloud off", false, false, 0, true, true, false, false, false, false},
        {"local, cloud on", false, true, 0, true, true, false, false, true, false},
        {"cloud project, cloud off", true, false, 0, true, true, false, false, false, false},
        {"level 0", true, true, 0, false, false, false, false, false, true},
        {"owner", true, true, 1, true, true, true, true, false, true},
        {"read and write", true, true, 2, false, true, false, false, false, true},
        {"read only", true, true, 3, false, false, false, false, false, true},
        {"personal", true, true, 4, false, false, false, false, false, true},
        {"restricted", true, true, 5, false, false, false, false, false, true},
        {"moderator", true, true, 10, true, true, true, false, false, true},
    };
    fServices.AddUser = [](QWidget*, const QString&, int32_t, const QString&) { return false; };
    // Measured in the first row and compared in later ones, so the row "local, cloud off" has to
    // stay at the top of the table.
    int localHeight = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row gets its own model, since the connection mode and the projects would otherwise
        // carry over. The frame of the row before is already gone at this point.
        DestroyHourvane();
        fRoot = GetHourvane();
        // Makes "Billable" a predefined tag, next to the project's own "R&D", so the menu holds
        // one tag of each kind.
        CloudGlobalAttributes() = QStringLiteral("Billable");
        fRoot->SetCloudConnectionMode(c.Connected ? cmConnected : cmDisconnected);
        fScript.Level = c.Level;
        // The read-only row gets a long name because it is the one that is pictured at the end of
        // the loop.
        THourvaneProject* p = AddProject(
            c.Level == 3 ? QStringLiteral("Website relaunch with the new shop, the blog and the "
                                          "customer portal")
                         : QStringLiteral("Website"),
            c.Cloud ? 77 : 0);
        p->SetAttributesField(QStringLiteral("R&D"));
        auto frame = Frame(p);
        frame->show();
        EXPECT_EQ(Child<QComboBox>(*frame, "cbPriceOption")->isEnabled(), c.Prices);
        EXPECT_EQ(Child<QComboBox>(*frame, "cbPriceUsage")->isEnabled(), c.Prices);
        EXPECT_EQ(Child<QPushButton>(*frame, "btnEditTasks")->isEnabled(), c.Prices);
        EXPECT_EQ(frame->findChild<QAction*>(QStringLiteral("acAddTag"))->isEnabled(), c.NewTags);
        EXPECT_EQ(Child<QPushButton>(*frame, "btnMakeCloud")->isVisible(), c.MakeCloud);
        EXPECT_EQ(Child<QWidget>(*frame, "pnCloudOptions")->isVisible(), c.CloudPanel);
        // The button is only reachable when the panel is shown, so its enabled state is ignored
        // for rows without the panel.
        EXPECT_EQ(Child<QPushButton>(*frame, "btnAddUser")->isEnabled() && c.CloudPanel, c.AddUser);
        EXPECT_EQ(Child<QPushButton>(*frame, "btnDeleteProject")->isEnabled() && c.CloudPanel,
                  c.DeleteProject);
        // Only the predefined tag for a member who may not add tags.
        for (QAction* a : frame->TagMenu()->actions()) {
            // Leaves out the menu's commands, which cannot be ticked, and looks at the tags alone.
            if (a->isCheckable()) {
                // With read-only rights, for example, "Billable" can still be ticked while "R&D"
                // is disabled.
                EXPECT_EQ(a->isEnabled(),
                          c.NewTags || a->data().toString() == QStringLiteral("Billable"))
                    << a->data().toString().toStdString();
            }
        }
        if (c.CloudPanel) {
            // The last member has no name yet, so the line starts with the address itself instead
            // of empty text and brackets.
            EXPECT_EQ(
                frame->MemberLines(),
                (QStringList{
                    QStringLiteral("Ann Owner (ann@example.com) - (Owner)"),
                    QStringLiteral("Bob Writer (bob@example.com) - (Read and write) - Invoicer"),
                    QStringLiteral("Cy Reader (cy@example.com) - (Read only)"),
                    QStringLiteral("dee@example.com - (Personal)")}));
            // The owner's line can be neither edited nor deleted.
            auto* list = Child<QListWidget>(*frame, "lbUsers");
            list->setCurrentRow(0);
            EXPECT_FALSE(Child<QPushButton>(*frame, "btnDeleteUser")->isEnabled());
            list->setCurrentRow(2);
            // Row 2 is Cy Reader, an ordinary member: whoever may add users may also delete this
            // one.
            EXPECT_EQ(Child<QPushButton>(*frame, "btnDeleteUser")->isEnabled(), c.AddUser);
            // The cloud panel must really take up room, more than 100 pixels beyond the local
            // height, and not merely be marked as visible.
            EXPECT_GT(frame->height(), localHeight + 100);
        } else {
            EXPECT_TRUE(frame->MemberLines().isEmpty());
            // With the cloud off, a local and a cloud project must come out equally high, so the
            // hidden panel leaves no gap. The row with the make-cloud button is not compared.
            if (!c.Connected && !c.Cloud) {
                localHeight = frame->height();
            } else if (!c.Connected) {
                EXPECT_EQ(frame->height(), localHeight);
            }
        }
        if (c.Level == 3)
            Shot(*frame, QStringLiteral("project-menu-read-only"));
    }
}

TEST_F(ProjectMenuFrame, ListingFailuresShowTheErrorOrUnavailable)
{
    fRoot->SetCloudConnectionMode(cmConnected);
    THourvaneProject* p = AddProject(QStringLiteral("Website"), 77);
    // A negative result is an error with a code, and the label shows the text for it.
    fScript.ListResult = -4;
    auto frame = Frame(p);
    frame->show();
    EXPECT_TRUE(Child<QLabel>(*frame, "lbCloudError")->isVisible());
    EXPECT_EQ(Child<QLabel>(*frame, "lbCloudError")->text(), QStringLiteral("code -4"));
    // A positive result is not treated as an error: the label goes away and the list holds one
    // disabled line instead. The frame picks up the changed value because its cloud reads the
    // script by reference.
    fScript.ListResult = 3;
    frame->Fill();
    EXPECT_FALSE(Child<QLabel>(*frame, "lbCloudError")->isVisible());
    EXPECT_EQ(frame->MemberLines(), QStringList{QStringLiteral("(unavailable)")});
    EXPECT_FALSE(Child<QListWidget>(*frame, "lbUsers")->isEnabled());
}

TEST_F(ProjectMenuFrame, TagsAreCheckedWrittenAndAddedAsTyped)
{
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    p->SetAttributesField(QStringLiteral("R&D;a=b"));
    // The menu collects the tags of all projects, so "Urgent" is offered for "Website" too, but
    // without a tick.
    AddProject(QStringLiteral("Other"))->SetAttributesField(QStringLiteral("Urgent"));
    auto frame = Frame(p);
    QStringList texts;
    for (QAction* a : frame->TagMenu()->actions())
        if (a->isCheckable())
            texts << a->text() + (a->isChecked() ? QStringLiteral(" +") : QString());
    // "&" doubled in the menu, so it reads as stored.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("a=b +"), QStringLiteral("R&&D +"),
                                  QStringLiteral("Urgent")}));
    // Looked up by its data, which holds the tag as stored; the visible text has its ampersands
    // doubled and would not match for "R&D".
    for (QAction* a : frame->TagMenu()->actions())
        if (a->data().toString() == QStringLiteral("Urgent"))
            a->trigger();
    // The tags are written back in the order of the menu, not in the order they were ticked or
    // first stored.
    EXPECT_EQ(p->Attributes(), QStringLiteral("a=b;R&D;Urgent"));
    for (QAction* a : frame->TagMenu()->actions())
        if (a->data().toString() == QStringLiteral("a=b"))
            a->trigger();
    EXPECT_EQ(p->Attributes(), QStringLiteral("R&D;Urgent"));

    // A new tag, case counting: "r&d" is another one than "R&D"; ";" cannot split it.
    fInput = [](const QString& title, const QString& prompt, QString& value) {
        EXPECT_EQ(title, QStringLiteral("Add attribute"));
        EXPECT_EQ(prompt, QStringLiteral("Enter attribute"));
        value = QStringLiteral("r&d;x");
        return true;
    };
    frame->AddTag();
    EXPECT_EQ(p->Attributes(), QStringLiteral("R&D;Urgent;r&dx"));
    // The same text again only ticks the item that is there.
    fInput = [](const QString&, const QString&, QString& value) {
        value = QStringLiteral("a=b");
        return true;
    };
    frame->AddTag();
    EXPECT_EQ(p->Attributes(), QStringLiteral("a=b;R&D;Urgent;r&dx"));
    frame->resize(440, frame->height());
    Shot(*frame, QStringLiteral("project-menu-local"));
}

TEST_F(ProjectMenuFrame, PriceOptionsAreStoredSentAndReported)
{
    fRoot->SetCloudConnectionMode(cmConnected);
    THourvaneProject* p = AddProject(QStringLiteral("Website"), 77);
    auto frame = Frame(p);
    // Building the frame has already listed the members; clearing the log leaves just the calls
    // that the change of price causes.
    fScript.Calls.clear();
    // Told by the model, so that the save and the other screens follow.
    QSignalSpy told(&fRoot->Events(), &THourvaneEvents::ProjectChanged);
    // Changing the index from code sends the combo's signal just as a choice by the user does, so
    // the whole path runs: model, cloud, then update.
    Child<QComboBox>(*frame, "cbPriceOption")->setCurrentIndex(1);
    EXPECT_EQ(p->CloudSettings().PriceOption(), poNone);
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told[0][0].value<int64_t>(), p->Serial());
    ASSERT_EQ(fScript.Calls.size(), 1);
    EXPECT_TRUE(fScript.Calls[0].startsWith(QStringLiteral("SetProjectCloudSettings")));
    EXPECT_EQ(fUpdates, QList<int>{0});
    auto* category = Child<QComboBox>(*frame, "cbCategory");
    category->setEditText(QStringLiteral("Customers"));
    // Qt sends editingFinished only for Return or loss of focus, not for text set from code, so
    // the test sends it itself.
    Q_EMIT category->lineEdit()->editingFinished();
    EXPECT_EQ(p->Category(), QStringLiteral("Customers"));
    // The category change reports kind 2, where the price reported 0.
    EXPECT_EQ(fUpdates, (QList<int>{0, 2}));
}

TEST_F(ProjectMenuFrame, MakeCloudAsksForAFreeNameAndSendsEveryActivity)
{
    struct TCase
    {
        const char* Name;
        QStringList Answers; // names typed; empty: Cancel
        QString Expected;    // the project's name afterwards; empty: unchanged and no cloud
    };
    // The cloud holds "WEBSITE" in the rows with answers. Typing "website" is refused because case
    // does not count, and "Local Two" because of the local project "local two"; in both rows the
    // second name is free. The first row is never asked for a name.
    const TCase cases[] = {
        {"free at once", {}, QStringLiteral("Website")},
        {"taken in the cloud, other case", {"website", "Web shop"}, QStringLiteral("Web shop")},
        {"taken locally, then free", {"Local Two", "Site 2"}, QStringLiteral("Site 2")},
        {"cancelled", {"cancel"}, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        DestroyHourvane();
        fRoot = GetHourvane();
        fRoot->SetCloudConnectionMode(cmConnected);
        fSyncLog.clear();
        fUpdates.clear();
        fScript.Calls.clear();
        const bool taken = !c.Answers.isEmpty();
        THourvaneProject* p = AddProject(QStringLiteral("Website"));
        AddProject(QStringLiteral("local two"));
        fScript.CloudNames = taken ? QStringList{QStringLiteral("WEBSITE")} : QStringList{};
        // Set back to unchanged after being added, so that the count of 50 in the synchronisation
        // can only come from MakeCloud marking them.
        for (int i = 0; i < 50; ++i) {
            THourvaneActivity* a = p->Activities().Add(true);
            a->SetModifiedState(msUnchanged);
        }
        QStringList answers = c.Answers;
        // Takes one name off the list for each question, so a refused name leads to the next one.
        // With the list used up it answers Cancel, which keeps a name that is refused again and
        // again from asking for ever.
        fInput = [&answers](const QString& title, const QString&, QString& v) {
            EXPECT_TRUE(title.startsWith(QStringLiteral("Cloud project with name \"")));
            if (answers.isEmpty() || answers.first() == QStringLiteral("cancel"))
                return false;
            v = answers.takeFirst();
            return true;
        };
        auto frame = Frame(p);
        // Starts a new script in each row, with Yes ready for the question MakeCloud puts before
        // it goes on.
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        frame->MakeCloud();
        if (c.Expected.isEmpty()) {
            // Cancelling must leave no trace: the old name, no cloud number and no
            // synchronisation.
            EXPECT_EQ(p->Name(), QStringLiteral("Website"));
            EXPECT_EQ(p->dbID(), 0);
            EXPECT_TRUE(fSyncLog.isEmpty());
            continue;
        }
        EXPECT_EQ(p->Name(), c.Expected);
        EXPECT_EQ(p->dbID(), 4711);
        EXPECT_EQ(fScript.Calls.last(), QStringLiteral("AddProject ") + c.Expected);
        // All 50 go up, or the full synchronisation would drop them.
        EXPECT_EQ(fSyncLog,
                  QStringList{QStringLiteral("Synchronize %1 0 modified 50").arg(c.Expected)});
        EXPECT_EQ(fUpdates, QList<int>{1});
        ASSERT_FALSE(TMessageBox::Shown().empty());
        EXPECT_EQ(TMessageBox::Shown().back().Text,
                  QStringLiteral("Project \"%1\" added sucessfully to the cloud ").arg(c.Expected));
    }
}

TEST_F(ProjectMenuFrame, MakeCloudRefusedKeepsTheName)
{
    fRoot->SetCloudConnectionMode(cmConnected);
    THourvaneProject* p = AddProject(QStringLiteral("Website"));
    fScript.CloudNames = {QStringLiteral("Website")};
    // "Renamed" is free, so the flow gets as far as adding the project, and only there the cloud
    // refuses. The new name must not stick to a project that stayed local.
    fScript.AddResult = -3;
    fInput = [](const QString&, const QString&, QString& v) {
        v = QStringLiteral("Renamed");
        return true;
    };
    auto frame = Frame(p);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    frame->MakeCloud();
    EXPECT_EQ(p->Name(), QStringLiteral("Website"));
    EXPECT_EQ(p->dbID(), 0);
    EXPECT_EQ(TMessageBox::Shown().back().Text, QStringLiteral("Error adding project to cloud"));
}

// "Refresh" fetches the project whole from the test cloud, which holds its reply: meanwhile
// the window keeps painting (input stays shut out; never a third of the hold without a paint),
// the wait box shows while the reply is held, and the table is refilled once the answer is in.
TEST_F(ProjectMenuFrame, RefreshKeepsTheWindowPaintingWhileTheCloudAnswers)
{
    hvtest::TAnnsCloud cloud(*fRoot, hvtest::AnnsProjectSeed(6, "Shared"));
    ASSERT_FALSE(cloud.Base.isEmpty()) << cloud.Error.toStdString();
    // The number 6 matches the seeded project, so the refresh finds it in the test cloud.
    THourvaneProject* p = AddProject(QStringLiteral("Shared"), 6);
    std::unique_ptr<TProjectMenuFrame> frame = Frame(p);
    // The answer is dropped here; what counts is the list read after the refresh, which must hold
    // a single query.
    hvtest::FakeCloudQueries(cloud.Base);
    // Set only after the frame has been built, so the hold applies to the refresh and not to the
    // filling.
    hvtest::HoldCloudReplies(cloud.Base, 1500);

    hvtest::TPaintProbe probe;
    probe.show();
    // A window that is not exposed gets no paint events, so measuring earlier would count gaps
    // that have nothing to do with the refresh.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    fUpdates.clear();
    probe.Start();
    frame->Refresh();
    EXPECT_TRUE(probe.PaintedThroughAHeldWait(1500));
    EXPECT_EQ(fUpdates, QList<int>{TProjectMenuFrame::ruActivities});
    const QStringList queries = hvtest::FakeCloudQueries(cloud.Base);
    ASSERT_EQ(queries.size(), 1);
    EXPECT_TRUE(queries[0].startsWith(QStringLiteral("Retrieve")));
}

} // namespace
