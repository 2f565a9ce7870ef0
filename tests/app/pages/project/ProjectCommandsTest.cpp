// The project page's commands: delete, toggle in the past, copy and move, merge, close,
// invoice seeds, the settings drop-down's requests, the home page; and cloud projects that
// leave only once their changes are on the service.

#include "app/pages/project/ProjectCommands.h"
#include "app/pages/project/ActivityFileCommands.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectHeader.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/ProjectPageWiring.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneRestThread.h"
#include "cloud/HourvaneWaiting.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ModelTestSupport.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

// Readable failures.
namespace {

namespace T = ProjectCommandTexts;

const double Day0 = EncodeDate(2025, 3, 4);

double At(int hour, int minute = 0)
{
    return Day0 + EncodeTime(hour, minute, 0, 0);
}

// Counts what the page asks of the window.
class TCountingShell : public THourvaneIdleShell
{
public:
    void RequestGUIUpdate(bool immediate) override { GUIUpdates += immediate ? 1 : 0; }
    void RequestTableUpdate(bool immediate) override { TableUpdates += immediate ? 1 : 0; }
    THVANPageType CurrentPage() const override { return Page; }
    int GUIUpdates = 0;
    int TableUpdates = 0;
    // The page in front.
    THVANPageType Page = pptProject;
};

// Export writes into the file the test names; the other questions do not come up here.
class TFileAnswers final : public IActivityFilePrompter
{
public:
    explicit TFileAnswers(const QString& fileName) : fFileName(fileName) {}
    QString SaveFileName(const QString&) override { return fFileName; }
    QString OpenFileName(const QString&) override { return {}; }
    TImportTarget AskImportTarget() override { return itCancel; }
    void ShowError(const QString& text) override { ADD_FAILURE() << text.toStdString(); }
    void ShowMessage(const QString& text) override { ADD_FAILURE() << text.toStdString(); }

private:
    const QString& fFileName;
};

class ProjectCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        Clock.SetNow(At(12));
        SetClock(&Clock);
        Root = GetHourvane();
        InitControlKit();
        TMessageBox::SetNextAnswers({});
        A = AddProject(QStringLiteral("Alpha"));
        B = AddProject(QStringLiteral("Beta"));
        TProjectPageServices services;
        services.Dialogs = Dialogs;
        services.FilePrompter = std::make_unique<TFileAnswers>(ExportFile);
        services.Browse = [this](const QString& url) {
            Browsed << url;
            return true;
        };
        Page = std::make_unique<THourvaneProjectPage>(Shell, *Root, std::move(services));
        Page->resize(1000, 560);
        Page->show();
        Page->Initialize();
        QObject::connect(Page.get(), &THourvaneProjectPage::ProjectListChanged,
                         [this](int64_t serial) { Filled.push_back(serial); });
    }
    void TearDown() override
    {
        Page.reset();
        SetHourvaneCloudFactory(nullptr);
        DestroyHourvane();
        SetClock(nullptr);
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
    }
    THourvaneProject* AddProject(const QString& name)
    {
        THourvaneProject* p = Root->Projects().Add();
        p->SetName(name);
        return p;
    }
    THourvaneActivity* AddActivity(THourvaneProject* p, int hour, bool closed = false)
    {
        THourvaneActivity* a =
            p->Activities().InsertActivity(QStringLiteral("Work"), At(hour), 1.0 / 24);
        if (closed)
            a->SetStatusType(ptsClosed);
        return a;
    }
    int Live(const THourvaneProject* p) const
    {
        int n = 0;
        for (const THourvaneActivity* a : p->Activities())
            n += a->Deleted() ? 0 : 1;
        return n;
    }
    QStringList ShownTexts() const
    {
        QStringList texts;
        for (const TMessageBox::TMessage& m : TMessageBox::Shown())
            texts << m.Text;
        return texts;
    }
    // The listing's choice: only the listed projects of these cloud ids stay.
    static void KeepListed(THourvaneProjectInfoList& listed, const QSet<int32_t>& ids)
    {
        for (int i = listed.Count() - 1; i >= 0; --i)
            if (!ids.contains(listed.Items(i)->dbID))
                listed.Delete(i);
    }
    // The event loop turns until "Select cloud projects" has run its course.
    bool SelectionEnds(int timeoutMs = 30000)
    {
        return QTest::qWaitFor([this] { return !Page->Commands().CloudSelectionRunning(); },
                               timeoutMs);
    }
    // Whether the selection's wait box (Box gives it, or null) showed while the selection
    // waited on the cloud: the loop turns until it shows or the selection ends.
    template <typename TBox> bool BoxShowsWhileTheSelectionRuns(const TBox& box)
    {
        const auto showing = [&] { return box() && box()->isVisible(); };
        (void)QTest::qWaitFor(
            [&] { return showing() || !Page->Commands().CloudSelectionRunning(); }, 30000);
        return showing();
    }
    void SelectRows(int top, int bottom)
    {
        TActivityTable& table = Page->Table();
        table.FocusCell(6, top, false);
        table.FocusCell(6, bottom, true);
    }

    TFakeClock Clock{0};
    THourvane* Root = nullptr;
    THourvaneProject* A = nullptr;
    THourvaneProject* B = nullptr;
    TCountingShell Shell;
    // What the page is handed to open; a test binds the dialogs it plays.
    std::shared_ptr<TProjectPageDialogs> Dialogs = std::make_shared<TProjectPageDialogs>();
    std::unique_ptr<THourvaneProjectPage> Page;
    std::vector<int64_t> Filled;
    // Where "Export" writes; the home pages opened.
    QString ExportFile;
    QStringList Browsed;
};

TEST_F(ProjectCommandsTest, Commands)
{
    // Unbound dialogs leave their commands disabled; bound, the rights decide.
    Page->ProjectSelected(A);
    QMenu& menu = Page->ActionsMenu();
    const auto action = [&menu](const char* text) {
        for (QAction* a : menu.actions())
            if (a->text() == QLatin1String(text))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    Page->UpdateCommandStates();
    EXPECT_FALSE(action("Merge projects")->isEnabled());
    EXPECT_FALSE(action("Move activities")->isEnabled());
    EXPECT_TRUE(action("Export")->isEnabled());
    EXPECT_FALSE(Page->findChild<QWidget*>(QStringLiteral("btnAddActivity"))->isEnabled());
    EXPECT_FALSE(Page->findChild<QWidget*>(QStringLiteral("btnAddToInvoice"))->isEnabled());
    int64_t mergeTarget = 0;
    bool mergeOpenOnly = false;
    Dialogs->MergeProjects = [&](int64_t, bool& openOnly) {
        openOnly = mergeOpenOnly;
        return mergeTarget;
    };
    int64_t moveTarget = 0;
    int moveCount = -1;
    Dialogs->MoveActivities = [&](int count, int64_t, bool) {
        moveCount = count;
        return moveTarget;
    };
    Page->Table().SetEditingConnected(true);
    Page->UpdateCommandStates();
    EXPECT_TRUE(action("Merge projects")->isEnabled());
    EXPECT_TRUE(action("Copy activities")->isEnabled());
    EXPECT_TRUE(Page->findChild<QWidget*>(QStringLiteral("btnAddActivity"))->isEnabled());

    // Delete: the running project is refused; No keeps a project, Yes removes it; invoiced
    // activities ask again.
    THourvaneProject* C = AddProject(QStringLiteral("Gamma"));
    C->SetActivePast(true, At(9));
    ASSERT_TRUE(C->Active());
    EXPECT_FALSE(Page->Commands().DeleteProject(true, C->Serial()));
    C->SetActivePast(false, At(10));
    TMessageBox::SetNextAnswers({TMessageBox::No});
    EXPECT_FALSE(Page->Commands().DeleteProject(true, C->Serial()));
    THourvaneInvoice* draft = Root->Invoices().AddNew(QStringLiteral("2025-001"));
    AddActivity(C, 8)->SetInvoiceNumber(draft->Number());
    TMessageBox::SetNextAnswers({TMessageBox::Yes, TMessageBox::Yes});
    const int64_t cSerial = C->Serial();
    EXPECT_TRUE(Page->Commands().DeleteProject(true, cSerial));
    EXPECT_EQ(Root->ProjectBySerial(cSerial), nullptr);
    EXPECT_EQ(ShownTexts(), (QStringList{T::CannotDeleteActive(QStringLiteral("Gamma")),
                                         T::DeleteProject(QStringLiteral("Gamma")),
                                         T::DeleteProject(QStringLiteral("Gamma")),
                                         T::InvoicedActivities(QStringLiteral("Gamma"))}));
    EXPECT_EQ(Filled.back(), 0);

    // Toggle in the past: on the running project it ends at the chosen time; on another one
    // that one starts at the same moment. The dialog may not go before the running start.
    double asked = -1;
    Dialogs->SelectTime = [&](double& time, double notBefore) {
        asked = notBefore;
        time = At(10);
        return true;
    };
    A->SetActivePast(true, At(9));
    THourvaneActivity* running = Root->ActiveActivity();
    Page->Commands().ToggleTimerInPast(A->Serial());
    EXPECT_DOUBLE_EQ(asked, At(9));
    EXPECT_FALSE(A->Active());
    EXPECT_DOUBLE_EQ(running->EndTime(), At(10));
    A->SetActivePast(true, At(9, 30));
    running = Root->ActiveActivity();
    Page->Commands().ToggleTimerInPast(B->Serial());
    EXPECT_DOUBLE_EQ(running->EndTime(), At(10));
    ASSERT_TRUE(B->Active());
    EXPECT_DOUBLE_EQ(Root->ActiveActivity()->StartTime(), At(10));
    B->SetActivePast(false, At(11));

    // Copy and move: the selected rows (or all), then the list shows the target.
    Page->ProjectSelected(A);
    const int aBefore = Live(A);
    ASSERT_GE(aBefore, 2);
    AddActivity(A, 7);
    Page->ProjectSelected(A);
    moveTarget = 0;
    Page->Commands().CopyMoveActivities(true); // cancelled
    EXPECT_EQ(Live(A), aBefore + 1);
    moveTarget = B->Serial();
    SelectRows(1, 2);
    const int bBefore = Live(B);
    Page->Commands().CopyMoveActivities(false);
    EXPECT_EQ(moveCount, 2);
    EXPECT_EQ(Live(A), aBefore - 1);
    EXPECT_EQ(Live(B), bBefore + 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Filled.back() == B->Serial(); }, 10000));
    // An empty project has nothing to copy.
    THourvaneProject* empty = AddProject(QStringLiteral("Empty"));
    Page->ProjectSelected(empty);
    Page->Commands().CopyMoveActivities(true);
    EXPECT_EQ(ShownTexts().back(), QString::fromLatin1(T::SelectToCopy));

    // A running project is not merged; the message writes the product's name as a name.
    THourvaneProject* busy = AddProject(QStringLiteral("Running"));
    busy->SetActivePast(true, At(9));
    ASSERT_TRUE(busy->Active());
    Page->ProjectSelected(busy);
    Page->Commands().MergeProjects();
    EXPECT_EQ(ShownTexts().back(),
              QStringLiteral("Cannot merge an active project. Please stop the Hourvane first"));
    EXPECT_NE(Root->ProjectBySerial(busy->Serial()), nullptr);
    busy->SetActivePast(false, At(10));

    // Merge with open activities only: the closed ones go with the merged project.
    THourvaneProject* D = AddProject(QStringLiteral("Delta"));
    AddActivity(D, 8);
    AddActivity(D, 9, true);
    Page->ProjectSelected(D);
    mergeTarget = B->Serial();
    mergeOpenOnly = true;
    const int64_t dSerial = D->Serial();
    const int bNow = Live(B);
    Page->Commands().MergeProjects();
    EXPECT_EQ(Root->ProjectBySerial(dSerial), nullptr);
    EXPECT_EQ(Live(B), bNow + 1);
    EXPECT_EQ(Filled.back(), B->Serial());

    // Close and close all.
    Page->ProjectSelected(B);
    SelectRows(1, 1);
    const THourvaneActivity* first = Page->Table().RowActivity(1);
    Page->Commands().CloseActivities(false);
    EXPECT_EQ(first->StatusType(), ptsClosed);
    Page->Commands().CloseActivities(true);
    for (const THourvaneActivity* a : B->Activities())
        EXPECT_EQ(a->StatusType(), ptsClosed);

    // Invoices: no seed on an empty table; the scope dialog gets the table's activities.
    int scopeSeeds = -1;
    Dialogs->InvoiceScope = [&](THourvaneActivityList& list, bool) {
        scopeSeeds = list.Count();
        return false;
    };
    Dialogs->AddInvoice = [](const THourvaneActivityList&) { return QString(); };
    Page->ProjectSelected(empty);
    Page->Commands().btnAddToInvoiceClick();
    EXPECT_EQ(scopeSeeds, -1);
    AddActivity(empty, 8);
    AddActivity(empty, 9);
    Page->ProjectSelected(empty);
    SelectRows(1, 2);
    Page->Commands().btnAddToInvoiceClick();
    EXPECT_EQ(scopeSeeds, 2);
    // From the list's menu: the first open activity without an invoice, or a message.
    Page->Commands().MakeInvoiceOf(B->Serial());
    EXPECT_EQ(ShownTexts().back(), QString::fromLatin1(T::NothingToInvoice));
    scopeSeeds = -1;
    Page->Commands().MakeInvoiceOf(empty->Serial());
    EXPECT_EQ(scopeSeeds, 1);

    // The settings drop-down's requests and its close.
    int filterLists = 0;
    QObject::connect(Page.get(), &THourvaneProjectPage::FilterListsChanged, [&] { ++filterLists; });
    Shell.GUIUpdates = Shell.TableUpdates = 0;
    Page->Commands().PopupRequireUpdate(1);
    EXPECT_EQ(Shell.GUIUpdates, 1);
    EXPECT_EQ(Shell.TableUpdates, 1);
    Page->Commands().PopupRequireUpdate(2);
    EXPECT_EQ(filterLists, 1);
    QString pictureStart = QStringLiteral("-");
    Dialogs->PictureFile = [&](const QString& start) {
        pictureStart = start;
        return QString();
    };
    Page->Commands().PopupRequireUpdate(4);
    EXPECT_TRUE(pictureStart.isEmpty());
    Page->Commands().PopupRequireUpdate(3);
    Page->Commands().DropDownClosed();

    // The home page: hidden without an address; its label opens it.
    QLabel* label = Page->findChild<QLabel*>(QStringLiteral("Label4"));
    EXPECT_TRUE(label->isHidden());
    Page->SetHomeUrl(QStringLiteral("https://hourvane.example/"));
    EXPECT_FALSE(label->isHidden());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(Browsed, QStringList{QStringLiteral("https://hourvane.example/")});
}

// A timer stopped under the minimum duration takes its activity out of the model; until the
// deferred refill its row is blank and its entry null. Every command over the table's rows
// passes it by: export (all rows and a selection), copy, invoice, close, the selection's
// totals, typing into it.
TEST_F(ProjectCommandsTest, RowWhoseActivityLeftIsIgnored)
{
    Root->SetMinimumDuration(60);
    AddActivity(A, 8);
    AddActivity(A, 9);
    AddActivity(A, 10);
    A->SetActive(true);
    Page->ProjectSelected(A);
    TActivityTable& table = Page->Table();
    ASSERT_EQ(table.RowCount(), 5);
    ASSERT_EQ(table.RowActivity(4), Root->ActiveActivity());
    Clock.AdvanceSeconds(10);
    A->SetActive(false);
    ASSERT_EQ(Live(A), 3);
    ASSERT_EQ(table.RowCount(), 5);
    ASSERT_EQ(table.RowActivity(4), nullptr);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.hvan"));
    ExportFile = file;
    const auto exported = [&] {
        THourvaneActivityFile read;
        EXPECT_TRUE(read.Load(file, *B));
        return read.Count();
    };
    SelectRows(1, 1); // one row: the whole table
    Page->Commands().ExportActivities();
    EXPECT_EQ(exported(), 3);
    SelectRows(3, 4);
    Page->Commands().ExportActivities();
    EXPECT_EQ(exported(), 1);

    int moved = -1;
    Dialogs->MoveActivities = [&](int count, int64_t, bool) {
        moved = count;
        return int64_t(0);
    };
    Page->Commands().CopyMoveActivities(true);
    EXPECT_EQ(moved, 1);
    int seeds = -1;
    Dialogs->InvoiceScope = [&](THourvaneActivityList& list, bool) {
        seeds = list.Count();
        for (const THourvaneActivity* a : list)
            EXPECT_NE(a, nullptr);
        return false;
    };
    Dialogs->AddInvoice = [](const THourvaneActivityList&) { return QString(); };
    Page->Commands().btnAddToInvoiceClick();
    EXPECT_EQ(seeds, 1);

    Page->UpdateSelectionTotals();
    EXPECT_NEAR(Page->Totals().GetCell(1, 2), 1.0 / 24, 1e-9);
    table.SetCells(6, 4, QStringLiteral("typed"));
    table.SetChangedCell(6, 4);
    table.FinishCellChange();
    EXPECT_EQ(Live(A), 3);

    Page->Commands().CloseActivities(false);
    EXPECT_EQ(A->Activities()[2]->StatusType(), ptsClosed);
    EXPECT_EQ(ShownTexts(), QStringList());
}

// A cloud project leaves only after a post cleared its changes; else the user is asked, No
// by default. A merged cloud project is posted first by the merge road.
TEST_F(ProjectCommandsTest, CloudLeaves)
{
    struct TCase
    {
        const char* Name;
        bool PostSucceeds;
        bool Modified;
        std::vector<TMessageBox::TButton> Answers; // after the confirmation's Yes
        bool Leaves;
        int Questions;
        int Posts;
    };
    const TCase cases[] = {
        {"unchanged: no post", false, false, {}, true, 1, 0},
        {"posted", true, true, {}, true, 1, 1},
        {"post fails, kept", false, true, {TMessageBox::No}, false, 2, 1},
        {"post fails, removed anyway", false, true, {TMessageBox::Yes}, true, 2, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageBox::EndScript();
        QStringList log;
        const bool succeeds = c.PostSucceeds;
        SetHourvaneCloudFactory(
            [&log, succeeds] { return std::make_unique<hvtest::TPostCloud>(succeeds, log); });
        THourvaneProject* p = AddProject(QStringLiteral("Cloud"));
        p->SetdbID(900);
        THourvaneActivity* a = AddActivity(p, 8);
        a->SetdbID(31);
        a->SetModifiedState(msUnchanged);
        if (c.Modified)
            a->Delete(); // flagged for the upload
        p->SetIsModified(c.Modified);
        std::vector<TMessageBox::TButton> answers{TMessageBox::Yes};
        answers.insert(answers.end(), c.Answers.begin(), c.Answers.end());
        TMessageBox::SetNextAnswers(answers);
        const int64_t serial = p->Serial();
        EXPECT_EQ(Page->Commands().DeleteProject(true, serial), c.Leaves);
        EXPECT_EQ(Root->ProjectBySerial(serial) == nullptr, c.Leaves);
        EXPECT_EQ(log.size(), c.Posts);
        ASSERT_EQ(static_cast<int>(TMessageBox::Shown().size()), c.Questions);
        EXPECT_EQ(TMessageBox::Shown()[0].Text, T::DeleteCloudProject(QStringLiteral("Cloud")));
        if (c.Questions > 1) {
            EXPECT_EQ(TMessageBox::Shown()[1].Text, T::UnsentChanges(QStringLiteral("Cloud")));
            EXPECT_EQ(TMessageBox::Shown()[1].Default, TMessageBox::No);
        }
        if (THourvaneProject* kept = Root->ProjectBySerial(serial))
            Root->Projects().RemoveProject(kept, false);
    }

    // A merge posts its cloud source first; a failed post keeps it unless the user agrees.
    TMessageBox::EndScript();
    QStringList log;
    SetHourvaneCloudFactory([&log] { return std::make_unique<hvtest::TPostCloud>(false, log); });
    THourvaneProject* p = AddProject(QStringLiteral("Cloud source"));
    p->SetdbID(901);
    p->SetCloudOptions(coOwner);
    THourvaneActivity* a = AddActivity(p, 8);
    a->SetdbID(41);
    a->SetModifiedState(msUnchanged);
    p->SetIsModified(false);
    Page->ProjectSelected(p);
    Dialogs->MergeProjects = [this](int64_t, bool&) { return B->Serial(); };
    TMessageBox::SetNextAnswers({TMessageBox::No});
    const int64_t serial = p->Serial();
    Page->Commands().MergeProjects();
    EXPECT_EQ(log, QStringList{QStringLiteral("Cloud source %1").arg(int(smPost))});
    ASSERT_NE(Root->ProjectBySerial(serial), nullptr);
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text, T::UnsentChanges(QStringLiteral("Cloud source")));
    EXPECT_EQ(Filled.back(), serial);

    // Choosing the cloud projects of this computer: local copies not chosen leave, each asked
    // about once (the invoiced copy by its own question, the changed one with the plain ones),
    // chosen ones without a local copy come and are handed on to be fetched whole.
    TMessageBox::EndScript();
    log.clear();
    SetHourvaneCloudFactory([&log] { return std::make_unique<hvtest::TPostCloud>(true, log); });
    Root->Projects().RemoveProject(Root->ProjectBySerial(serial), false);
    THourvaneProject* invoiced = AddProject(QStringLiteral("Invoiced copy"));
    invoiced->SetdbID(910);
    THourvaneActivity* billed = AddActivity(invoiced, 8);
    billed->SetInvoiceNumber(Root->Invoices().AddNew(QStringLiteral("D-1"))->Number());
    billed->SetdbID(42);
    billed->SetModifiedState(msUnchanged);
    invoiced->SetIsModified(false);
    THourvaneProject* changed = AddProject(QStringLiteral("Changed copy"));
    changed->SetdbID(911);
    changed->SetIsModified(true);
    THourvaneProject* kept = AddProject(QStringLiteral("Kept copy"));
    kept->SetdbID(912);
    EXPECT_FALSE(Page->Commands().SelectCloudProjects()); // unbound: nothing happens
    Dialogs->ListCloudProjects = [](QObject*, const TProjectPageDialogs::TCloudListingDone& done) {
        done(std::make_shared<THourvaneProjectInfoList>(), QString());
    };
    Dialogs->ChooseCloudProjects = [](THourvaneProjectInfoList& listed) {
        listed.Clear();
        for (const auto& [id, name] : {std::pair{912, "Kept copy"}, std::pair{950, "Beta"}}) {
            THourvaneProjectInfo* info = listed.Add();
            info->dbID = id;
            info->Name = QString::fromLatin1(name);
        }
        return true;
    };
    Dialogs->FetchCloudProjects = [&](const std::vector<int64_t>& serials) {
        for (const int64_t fetched : serials)
            if (const THourvaneProject* project = Root->ProjectBySerial(fetched))
                log << project->Name() + QStringLiteral(" fetched");
    };
    // Nothing is sent from the window's thread: the listing's round took the unsent work.
    TMessageBox::SetNextAnswers({TMessageBox::Yes, TMessageBox::Yes});
    EXPECT_TRUE(Page->Commands().SelectCloudProjects());
    EXPECT_EQ(Root->Projects().ByID(910), nullptr);
    EXPECT_EQ(Root->Projects().ByID(911), nullptr);
    EXPECT_EQ(Root->Projects().ByID(912), kept);
    ASSERT_NE(Root->Projects().ByID(950), nullptr);
    EXPECT_EQ(Root->Projects().ByID(950)->Name(), QStringLiteral("Beta (1)"));
    EXPECT_EQ(ShownTexts(),
              (QStringList{T::RemoveCloudCopies(1, 0, {QStringLiteral("Changed copy")}),
                           T::InvoicedActivities(QStringLiteral("Invoiced copy"))}));
    EXPECT_EQ(log, (QStringList{QStringLiteral("Beta (1) fetched")}));
    EXPECT_FALSE(Page->Commands().CloudSelectionRunning());
}

} // namespace

// The cloud selection's question as the user reads it: how many projects and activities, the
// first few names.
TEST(ProjectCommandTexts, RemoveCloudCopies)
{
    const struct
    {
        int Projects;
        int Activities;
        QStringList Names;
        const char* Text;
    } rows[] = {
        {1,
         1,
         {QStringLiteral("Alpha")},
         "Remove 1 cloud project with 1 activity from this computer (\"Alpha\")?"},
        {2,
         0,
         {QStringLiteral("Alpha"), QStringLiteral("Beta")},
         "Remove 2 cloud projects with no activities from this computer (\"Alpha\", \"Beta\")?"},
        {5,
         1200,
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
          QStringLiteral("E")},
         "Remove 5 cloud projects with 1200 activities from this computer (\"A\", \"B\", \"C\" "
         "and 2 more)?"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(T::RemoveCloudCopies(row.Projects, row.Activities, row.Names),
                  QString::fromUtf8(row.Text));
    // The longest as its box shows it, at 100 % and 200 %.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    const auto box = TMessageBox::MakeBox(
        nullptr,
        TMessageBox::TMessage(TMessageBox::TKind::Question,
                              T::RemoveCloudCopies(5, 1200,
                                                   {QStringLiteral("Website relaunch north"),
                                                    QStringLiteral("Support contract 2026"),
                                                    QStringLiteral("Internal meetings"),
                                                    QStringLiteral("D"), QStringLiteral("E")}),
                              TMessageBox::Yes | TMessageBox::No, TMessageBox::No));
    box->show();
    QApplication::processEvents();
    for (const int ratio : {1, 2}) {
        QImage image(box->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        box->render(&image);
        EXPECT_TRUE(image.save(folder +
                               QStringLiteral("/select-cloud-projects-remove-%1x.png").arg(ratio)));
    }
}

// Choosing the cloud projects of this computer against the test cloud: every local copy that
// leaves (not chosen, or no longer listed) has its unsent work posted in the listing's round
// and is asked about once. The running one is refused, an invoiced one and those whose work
// could not be sent (the round met an error page) have their own questions, and the rest
// (synchronised, the one the service no longer lists) go only after one question naming them
// and their tracked time; No keeps them.
TEST_F(ProjectCommandsTest, SelectingCloudProjectsAsksBeforeTrackedTimeLeaves)
{
    hvtest::TAnnsCloud cloud(*Root, hvtest::AnnsProjectsSeed({{5, "Kept"},
                                                              {6, "Synced"},
                                                              {7, "Unsendable"},
                                                              {8, "Posted"},
                                                              {10, "Invoiced"},
                                                              {11, "Running"}}));
    ASSERT_FALSE(cloud.Base.isEmpty()) << cloud.Error.toStdString();
    const QString& base = cloud.Base;
    const auto posts = [&] {
        int count = 0;
        for (const QString& query : hvtest::FakeCloudQueries(base))
            count += query.startsWith(QStringLiteral("Retrieve")) ? 1 : 0;
        return count;
    };
    Dialogs->ListCloudProjects = ProjectPageDialogs(*Root, *Page, {})->ListCloudProjects;
    Dialogs->ChooseCloudProjects = [](THourvaneProjectInfoList& listed) {
        KeepListed(listed, {5});
        return true;
    };
    // The listing's round finds the service answering with an error page: both projects
    // with unsent work keep it and are asked about on their own.
    const QString question =
        QStringLiteral("Remove 2 cloud projects with 3 activities from this computer (\"Synced\", "
                       "\"Gone\")?");
    const struct
    {
        const char* Name;
        TMessageBox::TButton Answer;
        QStringList Left;
    } rows[] = {
        {"Yes",
         TMessageBox::Yes,
         {QStringLiteral("Kept"), QStringLiteral("Unsendable"), QStringLiteral("Posted"),
          QStringLiteral("Invoiced"), QStringLiteral("Running")}},
        {"No",
         TMessageBox::No,
         {QStringLiteral("Kept"), QStringLiteral("Synced"), QStringLiteral("Unsendable"),
          QStringLiteral("Posted"), QStringLiteral("Gone"), QStringLiteral("Invoiced"),
          QStringLiteral("Running")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TMessageBox::EndScript();
        Root->SetActiveActivity(nullptr);
        Root->Projects().Clear();
        int32_t nextID = 100;
        const auto cloudProject = [&](const char* name, int32_t id, int synced) {
            THourvaneProject* p = AddProject(QString::fromLatin1(name));
            p->SetdbID(id);
            for (int i = 0; i < synced; ++i) {
                THourvaneActivity* a = AddActivity(p, 8 + i);
                a->SetdbID(nextID++);
                a->SetModifiedState(msUnchanged);
            }
            p->SetIsModified(false);
            return p;
        };
        const auto pending = [&](THourvaneProject* p) {
            THourvaneActivity* a = AddActivity(p, 14);
            a->SetModifiedState(msPending);
            p->SetIsModified(true);
        };
        cloudProject("Kept", 5, 1);
        cloudProject("Synced", 6, 2);
        pending(cloudProject("Unsendable", 7, 0));
        pending(cloudProject("Posted", 8, 0));
        cloudProject("Gone", 9, 1); // the service lists it no longer
        THourvaneProject* invoiced = cloudProject("Invoiced", 10, 1);
        invoiced->Activities().GetActivity(0)->SetInvoiceNumber(
            Root->Invoices().AddNew(QStringLiteral("D-%1").arg(row.Name))->Number());
        THourvaneProject* running = cloudProject("Running", 11, 1);
        THourvaneActivity* timer = running->Activities().GetActivity(0);
        timer->SetEndTime(0);
        Root->SetActiveActivity(timer);
        posts();
        hvtest::FakeCloudControl(base, "fault",
                                 R"({"fault": "html", "ms": 503, "count": 1, "method": "Retrieve",
                "bytes": "<html><body>503 Service Unavailable</body></html>"})");

        TMessageBox::SetNextAnswers(
            {row.Answer, TMessageBox::No, TMessageBox::No, TMessageBox::No});
        EXPECT_TRUE(Page->Commands().SelectCloudProjects());
        ASSERT_TRUE(SelectionEnds());
        EXPECT_EQ(ShownTexts().join(u'\n').toStdString(),
                  QStringList({T::CannotDeleteActive(QStringLiteral("Running")), question,
                               T::UnsentChanges(QStringLiteral("Unsendable")),
                               T::UnsentChanges(QStringLiteral("Posted")),
                               T::InvoicedActivities(QStringLiteral("Invoiced"))})
                      .join(u'\n')
                      .toStdString());
        ASSERT_GE(TMessageBox::Shown().size(), 2u);
        EXPECT_EQ(TMessageBox::Shown()[1].Default, TMessageBox::No);
        QStringList left;
        for (const THourvaneProject* p : Root->Projects())
            left << p->Name();
        EXPECT_EQ(left.join(u',').toStdString(), row.Left.join(u',').toStdString());
        EXPECT_EQ(posts(), 1) << "every project's unsent work in one round";
        EXPECT_EQ(Root->ActiveActivity(), timer);
    }
    Root->SetActiveActivity(nullptr);
}

// "Select cloud projects" never waits on the window's thread. Against a test cloud that holds
// every reply 3 s, a deselected project's unsent edit reaches the service in the listing's
// round while a 50 ms timer keeps firing (never a third of the hold without a tick), the box
// tells the wait while the replies are held, the command is taken meanwhile (a second start does
// nothing, the glyph takes no click). A cancelled listing, one whose page is no longer in front and
// one whose window closed open no dialog.
TEST_F(ProjectCommandsTest, SelectingCloudProjectsNeverWaitsOnTheWindow)
{
    hvtest::TAnnsCloud cloud(*Root, hvtest::AnnsProjectsSeed({{5, "Kept"}, {6, "Left"}}));
    ASSERT_FALSE(cloud.Base.isEmpty()) << cloud.Error.toStdString();
    const QString& base = cloud.Base;
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* list = new THourvaneListBox(*Root, &column);
    layout->addWidget(list);
    Page->AttachProjectList(*list);
    auto* glyph = column.findChild<QWidget*>(QStringLiteral("MvTransparentButton2"));
    ASSERT_NE(glyph, nullptr);
    Dialogs->ListCloudProjects = ProjectPageDialogs(*Root, *Page, {})->ListCloudProjects;
    int dialogs = 0;
    Dialogs->ChooseCloudProjects = [&](THourvaneProjectInfoList& listed) {
        ++dialogs;
        KeepListed(listed, {5});
        return true;
    };
    Root->Projects().Clear();
    THourvaneProject* kept = AddProject(QStringLiteral("Kept"));
    kept->SetdbID(5);
    THourvaneProject* left = AddProject(QStringLiteral("Left"));
    left->SetdbID(6);
    THourvaneActivity* edit = AddActivity(left, 9);
    edit->SetModifiedState(msPending);
    left->SetIsModified(true);
    const int64_t leftSerial = left->Serial();
    hvtest::FakeCloudQueries(base);
    hvtest::HoldCloudReplies(base, 3000, 2);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    const auto box = [this] {
        return Page->window()->findChild<QProgressDialog*>(QStringLiteral("CloudProjectsWait"));
    };
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    clock.start();
    ticker.start(50);
    EXPECT_TRUE(Page->Commands().SelectCloudProjects());
    EXPECT_FALSE(Page->Commands().SelectCloudProjects()) << "one runs already";
    EXPECT_FALSE(glyph->isEnabled());
    EXPECT_TRUE(BoxShowsWhileTheSelectionRuns(box));
    ASSERT_TRUE(box());
    EXPECT_EQ(box()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(SelectionEnds());
    ticker.stop();
    EXPECT_GE(clock.elapsed(), 5500) << "both replies were held";
    EXPECT_LT(longestGap, 1000) << "the window's timers kept firing";
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(glyph->isEnabled());
    EXPECT_EQ(box(), nullptr);
    EXPECT_EQ(Root->ProjectBySerial(leftSerial), nullptr);
    EXPECT_EQ(Root->Projects().ByID(5), kept);
    // The edit went out first and stays here as the cloud confirmed it, so the question counts it.
    EXPECT_EQ(ShownTexts(), QStringList{T::RemoveCloudCopies(1, 1, {QStringLiteral("Left")})});
    const QStringList queries = hvtest::FakeCloudQueries(base);
    ASSERT_EQ(queries.size(), 2);
    EXPECT_TRUE(queries[0].startsWith(QStringLiteral("Retrieve")));
    EXPECT_TRUE(queries[1].startsWith(QStringLiteral("listProjectsAndUsers")));
    const std::unique_ptr<TJSON> store = hvtest::FakeCloudControl(base, "dump");
    const TJSON* sent = store->Find(QStringLiteral("activities"));
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(sent->Find(QStringLiteral("6")), nullptr) << "the edit reached the service";
    EXPECT_EQ(sent->Find(QStringLiteral("6"))->Count(), 1);

    // Listings that end with nobody waiting for them.
    const struct
    {
        const char* Name;
        std::function<void()> Leave;
    } rows[] = {
        {"cancelled",
         [&] {
             for (QPushButton* button : box()->findChildren<QPushButton*>())
                 button->click();
         }},
        {"another page in front", [&] { Shell.Page = pptReport; }},
        {"the window closed", [&] { Page.reset(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        hvtest::HoldCloudReplies(base, 1000, 2);
        ASSERT_TRUE(Page->Commands().SelectCloudProjects());
        ASSERT_TRUE(BoxShowsWhileTheSelectionRuns(box));
        row.Leave();
        // The listing's reply comes and goes by.
        EXPECT_TRUE(
            QTest::qWaitFor([] { return RestQueueCount() == 0 && RestThreadState() == 1; }, 10000));
        QTest::qWait(100);
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(TMessageBox::Shown().empty());
        if (Page) {
            EXPECT_FALSE(Page->Commands().CloudSelectionRunning());
            EXPECT_TRUE(glyph->isEnabled());
        }
        Shell.Page = pptProject;
    }
}

// Removing a cloud project posts its unsent work first and waits for the answer: meanwhile the
// window keeps painting (input stays shut out; never a third of the hold without a paint) and
// the wait box shows while the reply is held.
TEST_F(ProjectCommandsTest, RemovingACloudProjectThatPostsFirstKeepsTheWindowPainting)
{
    hvtest::TAnnsCloud cloud(*Root, hvtest::AnnsProjectSeed(6, "Left"));
    ASSERT_FALSE(cloud.Base.isEmpty()) << cloud.Error.toStdString();
    THourvaneProject* left = AddProject(QStringLiteral("Left"));
    left->SetdbID(6);
    left->SetCloudOptions(coOwner);
    AddActivity(left, 9)->SetModifiedState(msPending);
    left->SetIsModified(true);
    const int64_t serial = left->Serial();
    hvtest::HoldCloudReplies(cloud.Base, 1500);

    hvtest::TPaintProbe probe;
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    probe.Start();
    EXPECT_TRUE(Page->Commands().DeleteProject(true, serial));
    EXPECT_TRUE(probe.PaintedThroughAHeldWait(1500));
    EXPECT_EQ(Root->ProjectBySerial(serial), nullptr) << "its work reached the service";
}
