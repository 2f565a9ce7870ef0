// The main window's start-up, its one way out and its periodic and system-driven saves, with
// real data files in a temporary program folder.

#include "app/shell/HourvaneMainForm.h"
#include "app/datafile/DataFilePrompter.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/shell/HourvaneSessionWatch.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/HourvanePopupStandIn.h"
#include "app/tray/MainFormTray.h"
#include "app/tray/TrayIcon.h"
#include "controls/QuickHelpBalloon.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"

#include "../AppTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace {

// What the user does while a question of the load is open: Form is the window being made.
using THold = std::function<void(QWidget& form)>;

// Answers the load's questions from a script; its messages go where the window's go.
class TScriptedPrompter final : public IDataFilePrompter
{
public:
    TScriptedPrompter(std::deque<TAnswer>& answers, QStringList& messages, QWidget* form,
                      const THold& hold, const QString& located)
        : fAnswers(answers), fMessages(messages), fForm(form), fHold(hold), fLocated(located)
    {
    }
    TAnswer AskRecovery(const QString& text) override { return Next(text); }
    TAnswer AskNotFound(const QString& text) override { return Next(text); }
    QString LocateFile(const QString&, const QString&, const QString&) override
    {
        Hold();
        return fLocated;
    }
    void ShowMessage(const QString& text) override
    {
        fMessages << text;
        Hold();
    }

private:
    void Hold()
    {
        if (fHold && fForm)
            fHold(*fForm);
    }
    TAnswer Next(const QString& text)
    {
        fMessages << text;
        Hold();
        if (fAnswers.empty()) {
            ADD_FAILURE() << "unscripted question " << qPrintable(text);
            return paClose;
        }
        const TAnswer answer = fAnswers.front();
        fAnswers.pop_front();
        return answer;
    }
    std::deque<TAnswer>& fAnswers;
    QStringList& fMessages;
    QWidget* fForm;
    const THold& fHold;
    const QString& fLocated;
};

// Lets Seconds pass for the window's own timers on the fake clock: the clock moves in steps of
// 100 ms and every running timer fires as often as it would have meanwhile, a single-shot one
// once. Without waiting: an hour takes a moment.
void LetTimePass(QObject& window, TFakeClock& clock, double seconds)
{
    const QList<QTimer*> timers = window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly);
    std::map<QTimer*, int> waited;
    for (int elapsed = 0; elapsed < seconds * 1000; elapsed += 100) {
        clock.AdvanceSeconds(0.1);
        for (QTimer* timer : timers) {
            if (!timer->isActive()) {
                waited.erase(timer);
                continue;
            }
            if ((waited[timer] += 100) < timer->interval())
                continue;
            waited[timer] = 0;
            if (timer->isSingleShot())
                timer->stop();
            QMetaObject::invokeMethod(timer, "timeout");
        }
    }
}

class MainForm : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        THourvaneMainForm::MessageHook() = [this](const QString& text) { Messages << text; };
        // Offscreen there is no notification area; a test that needs one says so.
        THourvaneMainForm::TrayIconFactory() = [this] {
            return std::make_unique<TRecordingTrayIcon>(TrayHost);
        };
        THourvaneMainForm::PrompterFactory() = [this](QWidget* form) {
            return std::make_unique<TScriptedPrompter>(Answers, Messages, form, Hold, Located);
        };
        THourvaneMainForm::DataFileOpsFactory() = [this] { return Ops; };
    }
    void TearDown() override
    {
        Form.reset();
        DestroyHourvane();
        THourvaneMainForm::MessageHook() = nullptr;
        THourvaneMainForm::TrayIconFactory() = nullptr;
        THourvaneMainForm::PrompterFactory() = nullptr;
        THourvaneMainForm::DataFileOpsFactory() = nullptr;
        SetHourvanePopupFactory(nullptr);
        Folder.reset();
    }

    THourvaneMainForm& Create()
    {
        Form = std::make_unique<THourvaneMainForm>();
        return *Form;
    }
    // The document the last save left.
    std::unique_ptr<TTreeFilerNode> Saved()
    {
        auto document = std::make_unique<TTreeFilerNode>();
        DestroyHourvane();
        THourvane& root = *GetHourvane();
        EXPECT_TRUE(LoadHourvaneData(root, DataFile, *document));
        return document;
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    QStringList Messages;
    std::deque<IDataFilePrompter::TAnswer> Answers;
    THold Hold;
    QString Located;
    std::shared_ptr<hvtest::TFailingOps> Ops = std::make_shared<hvtest::TFailingOps>();
    bool TrayHost = false;
    std::unique_ptr<THourvaneMainForm> Form;
};

TEST_F(MainForm, StartsWithTheModelAndWritesBackWhatItDoesNotOwn)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false, 1));
    THourvaneMainForm& form = Create();
    EXPECT_FALSE(form.Terminating());
    EXPECT_EQ(GetHourvane()->Projects().Count(), 2);
    EXPECT_EQ(form.ProjectList()->VisibleCount(), 2);
    EXPECT_EQ(form.PageType(), pptProject);
    EXPECT_EQ(form.SavesWritten(), 0) << "the data file was found where it belongs";
    EXPECT_TRUE(BalloonHintsEnabled) << "the help button's stored state";
    // Parked by the load, running again once the start-up step woke the model.
    EXPECT_EQ(GetHourvane()->ActiveActivity(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return GetHourvane()->ActiveActivity() != nullptr; }, 3000));
    EXPECT_EQ(GetHourvane()->ActiveProject()->Name(), "Quarterly report");

    form.ApplicationOnTerminate(&form);
    EXPECT_EQ(form.SavesWritten(), 1);
    Form.reset();
    const auto document = Saved();
    EXPECT_EQ(document->ReadString("HVANVersion", ""), ProgramVersionInfo.BuildNr);
    EXPECT_EQ(document->ReadInteger("ArchiveNr", -1), 2);
    EXPECT_FALSE(document->ReadBool("PopupVisible", true));
    EXPECT_EQ(document->ReadInteger("Layout", 0), 1);
    EXPECT_EQ(document->ReadString("InvoiceTemplateDLL", ""), "plain.so");
    EXPECT_TRUE(document->ReadBool("HelpEnabled", false));
    EXPECT_TRUE(document->NodeExists("IntroHints"));
    BalloonHintsEnabled = false;
    // Saved running, so the next start continues it.
    ASSERT_NE(GetHourvane()->SleepActivity(), nullptr);
    EXPECT_EQ(GetHourvane()->SleepActivity()->Project()->Name(), "Quarterly report");
}

TEST_F(MainForm, FirstRunMakesTheInitialProjectsAndWritesThem)
{
    THourvaneMainForm& form = Create();
    EXPECT_GT(GetHourvane()->Projects().Count(), 0);
    EXPECT_EQ(form.SavesWritten(), 1) << "what the first run made is on disk at once";
    EXPECT_TRUE(QFile::exists(DataFile));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(MainForm, UnreadableDataFileEndsTheStartAndWritesNothing)
{
    const QByteArray garbage("<?xml version=\"1.0\"?><Hourvane><Projects>");
    QDir().mkpath(Folder->DataFolder());
    hvtest::WriteFileBytes(DataFile, garbage);
    THourvaneMainForm& form = Create();
    EXPECT_TRUE(form.Terminating());
    EXPECT_TRUE(form.LoadFailTerminated());
    EXPECT_EQ(form.ExitCode(), 1);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith("Cannot read the configuration \""))
        << qPrintable(Messages[0]);
    EXPECT_TRUE(Messages[0].endsWith("\".\r\nHourvane will be closed."));
    EXPECT_FALSE(form.isVisible());
    form.ApplicationOnTerminate(&form);
    EXPECT_FALSE(form.Save(pmsMessageOnError));
    EXPECT_EQ(form.SavesWritten(), 0);
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), garbage);
    EXPECT_EQ(QDir(Folder->DataFolder()).entryList(QDir::Files), QStringList{"HourvaneData.xml"});
}

TEST_F(MainForm, ARecoveryFileLeftByACrashIsOfferedAtStart)
{
    struct TCase
    {
        IDataFilePrompter::TAnswer Answer;
        bool Terminates;
        int Projects;
    };
    // The fixture has two projects; the recovery file holds a third.
    const TCase cases[] = {{IDataFilePrompter::paClose, true, 0},
                           {IDataFilePrompter::paOK, false, 3},
                           {IDataFilePrompter::paIgnore, false, 2}};
    const QString recovery = Folder->DataFolder() + "/HourvaneData.recovery";
    for (const TCase& c : cases) {
        ASSERT_TRUE(hvtest::WriteShellFixture(recovery, false));
        {
            TTreeFilerNode document;
            ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), recovery, document));
            GetHourvane()->Projects().Add()->SetName("Only in the recovery file");
            ASSERT_TRUE(SaveHourvaneData(*GetHourvane(), recovery, false, nullptr));
            DestroyHourvane();
        }
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        const QByteArray before = hvtest::ReadFileBytes(DataFile);
        Messages.clear();
        Answers = {c.Answer};
        THourvaneMainForm& form = Create();
        EXPECT_TRUE(Answers.empty());
        ASSERT_EQ(Messages.size(), 1);
        EXPECT_TRUE(Messages[0].startsWith("The application has been closed incorrectly."));
        EXPECT_EQ(form.Terminating(), c.Terminates) << c.Answer;
        EXPECT_EQ(form.LoadFailTerminated(), c.Terminates);
        EXPECT_EQ(form.ExitCode(), 0) << "the user chose to close";
        if (c.Terminates) {
            EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
            EXPECT_TRUE(QFile::exists(recovery)) << "asked again at the next start";
        } else {
            EXPECT_EQ(GetHourvane()->Projects().Count(), c.Projects) << c.Answer;
            form.ApplicationOnTerminate(&form);
            EXPECT_FALSE(QFile::exists(recovery)) << "the save removes it";
        }
        Form.reset();
        DestroyHourvane();
        QFile::remove(recovery);
    }
}

TEST_F(MainForm, AFailedSilentSaveWarnsInTheTrayOnceUntilASaveSucceeds)
{
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    const auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    const size_t before = icon.Messages().size();
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(form.Save(psmSilent));
    EXPECT_FALSE(form.Save(psmSilent));
    ASSERT_EQ(icon.Messages().size(), before + 1);
    EXPECT_EQ(icon.Messages().back().Text, "File did not save (medium not writable?)...");
    EXPECT_EQ(icon.Messages().back().Flags, bfWarning);
    EXPECT_TRUE(Messages.isEmpty()) << "a silent save shows no message box";
    Ops->Fail.clear();
    EXPECT_TRUE(form.Save(psmSilent));
    EXPECT_EQ(form.SavesWritten(), 1);
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(form.Save(psmSilent));
    EXPECT_EQ(icon.Messages().size(), before + 2) << "warned again after the success";
    // Asked for, the failure is a message instead.
    EXPECT_FALSE(form.Save(pmsMessageOnError));
    EXPECT_EQ(Messages, QStringList{"File did not save (medium not writable?)..."});
    Ops->Fail.clear();
}

TEST_F(MainForm, EveryPairOfTerminateRequestsSavesOnce)
{
    // Each source is what the program wires to the one terminate path: the tray menu, a close
    // without a notification area, the termination signals, the end of the event loop.
    const QDBusConnection noBus = QDBusConnection::connectToBus(QString(), "hv-none");
    THourvaneSessionWatch watch(noBus);
    ASSERT_TRUE(watch.InstallSignalHandlers());
    struct TSource
    {
        const char* Name;
        std::function<void(THourvaneMainForm&)> Fire;
    };
    const TSource sources[] = {
        {"menu", [](THourvaneMainForm& f) { f.ApplicationOnTerminate(&f); }},
        {"close",
         [](THourvaneMainForm& f) {
             QCloseEvent event;
             QCoreApplication::sendEvent(&f, &event);
         }},
        {"SIGTERM", [](THourvaneMainForm&) { std::raise(SIGTERM); }},
        {"SIGHUP", [](THourvaneMainForm&) { std::raise(SIGHUP); }},
        {"aboutToQuit", [](THourvaneMainForm& f) { f.ApplicationOnTerminate(nullptr); }},
    };
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    for (const TSource& first : sources) {
        for (const TSource& second : sources) {
            THourvaneMainForm& form = Create();
            watch.OnTerminate = [&form](const QString&) { form.ApplicationOnTerminate(&form); };
            first.Fire(form);
            second.Fire(form);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(form.Terminating()) << first.Name << " + " << second.Name;
            EXPECT_EQ(form.SavesWritten(), 1) << first.Name << " + " << second.Name;
            // Nothing writes after the final save.
            EXPECT_FALSE(form.Save(pmsMessageOnError));
            watch.OnTerminate = nullptr;
            Form.reset();
            DestroyHourvane();
        }
    }
}

TEST_F(MainForm, SignalDuringStartUpEndsTheProgramOnceCreationIsComplete)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const QDBusConnection noBus = QDBusConnection::connectToBus(QString(), "hv-none");
    THourvaneSessionWatch watch(noBus);
    ASSERT_TRUE(watch.InstallSignalHandlers());
    THourvaneMainForm* made = nullptr;
    int requests = 0;
    watch.OnTerminate = [&](const QString& source) {
        ++requests;
        EXPECT_EQ(source, "SIGINT");
        ASSERT_NE(made, nullptr) << "the request waits for the window";
        made->ApplicationOnTerminate(made);
    };
    std::raise(SIGINT);
    made = &Create();
    EXPECT_FALSE(made->Terminating());
    ASSERT_TRUE(QTest::qWaitFor([&] { return made->Terminating(); }, 3000));
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(made->SavesWritten(), 1);
    watch.OnTerminate = nullptr;
}

TEST_F(MainForm, SleepSavesTheStopAndWakeResumesWithinTheIdleTimeOut)
{
    struct TCase
    {
        int TimeOutMinutes;
        int AwayMinutes;
        bool Resumes;
    };
    const TCase cases[] = {{10, 5, true}, {10, 20, false}, {0, 600, true}};
    for (const TCase& c : cases) {
        TFakeClock clock(46000.4);
        TScopedClock scoped(clock);
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        THourvaneMainForm& form = Create();
        THourvane* root = GetHourvane();
        root->SetIdleReminderTimeOut(c.TimeOutMinutes);
        root->WakeUp();
        ASSERT_NE(root->ActiveActivity(), nullptr);
        const int64_t running = root->ActiveActivity()->ID();

        form.SystemSleep();
        EXPECT_EQ(root->ActiveActivity(), nullptr);
        EXPECT_EQ(form.SavesWritten(), 1) << "the stop is on disk before the machine sleeps";
        clock.AdvanceSeconds(c.AwayMinutes * 60.0);
        form.SystemWakeUp();
        EXPECT_EQ(root->ActiveActivity() != nullptr, c.Resumes) << c.AwayMinutes;
        if (c.Resumes) {
            EXPECT_EQ(root->ActiveActivity()->ID(), running);
        }
        Form.reset();
        DestroyHourvane();
    }
}

// A start-up question (recovery file, missing file, unreadable file) waits in a nested loop for
// as long as the user leaves it. Meanwhile no timer of the window may run: none may wake,
// refresh or save a model that is not loaded yet, and the files stay as they were until the
// answer. Afterwards the activity that ran at the last save comes back, once.
TEST_F(MainForm, AStartUpQuestionLeftOpenChangesNothingAndTheWakeUpFollowsTheLoad)
{
    using P = IDataFilePrompter;
    struct TCase
    {
        const char* Name;
        QStringList Files; // the fixture under these names in the data folder
        std::deque<P::TAnswer> Answers;
        bool Locate; // the locate prompt chooses the backup
        bool Damaged;
        bool Terminates;
        bool Resumes; // the fixture's running activity runs again
    };
    const TCase cases[] = {
        {"recovery, loaded",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paOK},
         false,
         false,
         false,
         true},
        {"recovery, ignored",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paIgnore},
         false,
         false,
         false,
         true},
        {"recovery, closed",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paClose},
         false,
         false,
         true,
         false},
        {"missing, backup located",
         {"HourvaneData-00.bak"},
         {P::paRetry},
         true,
         false,
         false,
         true},
        {"missing, empty", {"HourvaneData-00.bak"}, {P::paIgnore}, false, false, false, false},
        {"unreadable", {"HourvaneData.xml"}, {}, false, true, true, false},
    };
    const QString dataFolder = Folder->DataFolder();
    for (const double held : {31.0, 3700.0}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << ", held " << held << " s");
            TFakeClock clock(46000.4);
            TScopedClock scoped(clock);
            QDir(dataFolder).removeRecursively();
            for (const QString& name : c.Files) {
                if (c.Damaged) {
                    QDir().mkpath(dataFolder);
                    hvtest::WriteFileBytes(dataFolder + "/" + name, "<?xml version=\"1.0\"?><Hou");
                } else {
                    ASSERT_TRUE(hvtest::WriteShellFixture(dataFolder + "/" + name, false));
                }
            }
            const QString recovery = dataFolder + "/HourvaneData.recovery";
            const auto snapshot = [&] {
                return std::make_pair(QFile::exists(DataFile) ? hvtest::ReadFileBytes(DataFile)
                                                              : QByteArray("(none)"),
                                      QFile::exists(recovery) ? hvtest::ReadFileBytes(recovery)
                                                              : QByteArray("(none)"));
            };
            const auto before = snapshot();
            int questions = 0;
            Hold = [&](QWidget& form) {
                ++questions;
                EXPECT_EQ(snapshot(), before);
                LetTimePass(form, clock, held);
                EXPECT_EQ(snapshot(), before) << "written while the question waited";
            };
            Answers = c.Answers;
            Located = c.Locate ? dataFolder + "/HourvaneData-00.bak" : QString();
            Messages.clear();
            THourvaneMainForm& form = Create();
            Hold = nullptr;
            EXPECT_GE(questions, 1);
            EXPECT_EQ(form.Terminating(), c.Terminates);
            if (c.Terminates) {
                EXPECT_EQ(snapshot(), before);
                EXPECT_EQ(form.SavesWritten(), 0);
            } else {
                // The start-up step comes 100 ms after creation; then half a minute of the
                // refresher on the loaded model.
                LetTimePass(form, clock, 31);
                THourvane* root = GetHourvane();
                ASSERT_EQ(root->ActiveProject() != nullptr, c.Resumes);
                if (c.Resumes) {
                    EXPECT_EQ(root->ActiveProject()->Name(), "Quarterly report");
                    // Stopped by the user, it stays stopped: the wake-up ran once.
                    root->ActiveProject()->SetActive(false);
                    LetTimePass(form, clock, 31);
                    EXPECT_EQ(root->ActiveActivity(), nullptr);
                }
            }
            Form.reset();
            DestroyHourvane();
        }
    }
}

// The resume question waits while the user brings the window up from the tray and starts a
// timer there: the start settles the question as No, so the later "Yes" cannot count the same
// minutes twice. The question stays over the window it belongs to.
TEST_F(MainForm, AStartWhileTheResumeQuestionWaitsSettlesItAsNo)
{
    TFakeClock clock(46000.4);
    TScopedClock scoped(clock);
    InstallPopupStandIn();
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const double lastSave = clock.Now();
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    root->SetIdleReminderTimeOut(5);
    clock.AdvanceSeconds(3600);
    LetTimePass(form, clock, 1);
    auto* standIn = dynamic_cast<THourvanePopupStandIn*>(&root->DA());
    ASSERT_NE(standIn, nullptr);
    QPointer<QMessageBox> box = standIn->OpenQuestion();
    ASSERT_NE(box, nullptr) << "an hour away asks";
    EXPECT_TRUE(box->text().startsWith("Activity New... in project Quarterly report was running"))
        << qPrintable(box->text());

    static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon()).Click();
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(box->isVisible());
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), form.windowHandle())
        << "kept above the main window";

    THourvaneProject* other = root->Projects().GetProject(0);
    ASSERT_EQ(other->Name(), "Website redesign");
    form.ProjectList()->OnStartStop(form.ProjectList(), other);
    clock.AdvanceSeconds(600);
    // The user answers what is still open.
    if (standIn->OpenQuestion())
        standIn->OpenQuestion()->button(QMessageBox::Yes)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(standIn->OpenQuestion(), nullptr);
    EXPECT_TRUE(box.isNull() || !box->isVisible()) << "the box went with the start";
    EXPECT_EQ(root->SleepActivity(), nullptr);
    ASSERT_EQ(root->ActiveProject(), other);
    const THourvaneActivityListOwner& parked = root->Projects().GetProject(1)->Activities();
    ASSERT_GT(parked.Count(), 0);
    EXPECT_NEAR(parked[parked.Count() - 1]->EndTime(), lastSave, 1.0 / 86400)
        << "ended where the last save left it, as No ends it";

    ASSERT_TRUE(form.Save(psmSilent));
    Form.reset();
    const auto document = Saved();
    std::vector<std::pair<double, double>> spans;
    for (THourvaneProject* project : GetHourvane()->Projects())
        for (int i = 0; i < project->Activities().Count(); ++i)
            spans.emplace_back(project->Activities()[i]->StartTime(),
                               project->Activities()[i]->StoredEndTime());
    for (size_t i = 0; i < spans.size(); ++i)
        for (size_t j = i + 1; j < spans.size(); ++j)
            EXPECT_FALSE(spans[i].first < spans[j].second - 1e-9 &&
                         spans[j].first < spans[i].second - 1e-9)
                << "activities " << i << " and " << j << " share time in the data file";
}

TEST_F(MainForm, ATimerStartOrStopIsWrittenWithinAMinute)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    THourvane* root = GetHourvane();
    EXPECT_FALSE(form.ActivitySavePending()) << "the load itself changes nothing on disk";
    root->Projects().GetProject(0)->SetActive(true);
    ASSERT_TRUE(form.ActivitySavePending());
    // A later change joins the pending save instead of pushing it back.
    const QList<QTimer*> timers = form.findChildren<QTimer*>();
    QTimer* pending = nullptr;
    for (QTimer* timer : timers)
        if (timer->isSingleShot() && timer->isActive() && timer->interval() == 60000)
            pending = timer;
    ASSERT_NE(pending, nullptr);
    const int before = pending->remainingTime();
    root->Projects().GetProject(1)->SetActive(true);
    EXPECT_LE(pending->remainingTime(), before);
    EXPECT_LE(before, 60000);
    // The wait ends in a silent save.
    pending->start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SavesWritten() == 1; }, 3000));
    // Edits that leave the running activity as it was ask for nothing.
    root->RaiseChange();
    EXPECT_FALSE(form.ActivitySavePending());
}

TEST_F(MainForm, WithATrayHostCloseHidesAndTheIconTogglesTheWindow)
{
    TrayHost = true;
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    EXPECT_TRUE(form.HasTrayHost());
    EXPECT_TRUE(icon.Visible());
    EXPECT_FALSE(form.isVisible()) << "a tray program starts hidden";
    icon.Click();
    EXPECT_TRUE(form.isVisible());
    QCloseEvent event;
    QCoreApplication::sendEvent(&form, &event);
    EXPECT_FALSE(event.isAccepted());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Terminating()) << "closing only hides";
    icon.Click();
    icon.Click();
    EXPECT_FALSE(form.isVisible());
    // "Close Hourvane" is the way out.
    QAction* close = nullptr;
    for (QAction* item : form.TrayIcon()->TrayMenu().actions())
        if (item->text() == "Close Hourvane")
            close = item;
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_TRUE(form.Terminating());
    EXPECT_EQ(form.SavesWritten(), 1);
}

TEST_F(MainForm, SecondStartBringsTheWindowUp)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    TrayHost = true;
    THourvaneMainForm& form = Create();
    auto& icon = static_cast<TRecordingTrayIcon&>(form.TrayIcon()->Icon());
    EXPECT_FALSE(form.isVisible());
    form.InstanceMessageReceived(" --from-a-later-start");
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(icon.Visible());
}

TEST(MainFormDesktop, ClampKeepsWindowsOnTheDesktop)
{
    struct TCase
    {
        QRect Window;
        bool Changed;
        QRect Expected;
    };
    const QRect desktop(0, 0, 1920, 1080);
    const TCase cases[] = {
        {{100, 100, 800, 600}, false, {100, 100, 800, 600}},
        // Half off the right edge but the centre still on it: left alone.
        {{1500, 100, 800, 600}, false, {1500, 100, 800, 600}},
        {{2500, 100, 800, 600}, true, {1120, 100, 800, 600}},
        {{-900, -700, 800, 600}, true, {0, 0, 800, 600}},
        // Larger than the desktop: shrunk to it.
        {{3000, 3000, 4000, 3000}, true, {0, 0, 1920, 1080}},
    };
    for (const TCase& c : cases) {
        int left = c.Window.left();
        int top = c.Window.top();
        int width = c.Window.width();
        int height = c.Window.height();
        EXPECT_EQ(THourvaneMainForm::ClampToDesktop(left, top, width, height, desktop), c.Changed);
        EXPECT_EQ(QRect(left, top, width, height), c.Expected);
    }
    // A second monitor left of the first.
    int left = -1500;
    int top = 200;
    int width = 1000;
    int height = 700;
    EXPECT_FALSE(
        THourvaneMainForm::ClampToDesktop(left, top, width, height, QRect(-1920, 0, 3840, 1080)));
}

// The window on a screen of a chosen size and scale. The offscreen platform takes its screens
// from a file at start, so the parent test runs this program again for each screen, naming the
// case in HV_SCREEN_CASE; there this test does the work.
TEST_F(MainForm, FitsTheScreenOfTheChildRun)
{
    if (qEnvironmentVariableIsEmpty("HV_SCREEN_CASE"))
        GTEST_SKIP() << "runs in the child runs of MainFormScreens.TheWindowFitsItsScreen";
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    std::cout << "screen " << area.width() << "x" << area.height() << " at "
              << screen->devicePixelRatio() << "\n";
    // Shown: the designed minimum where it fits, else all the screen has; the window with its
    // title bar and borders on the screen.
    const auto onScreen = [&](const THourvaneMainForm& form) {
        ASSERT_NE(form.windowHandle(), nullptr);
        const QRect room = area.marginsRemoved(form.windowHandle()->frameMargins());
        EXPECT_EQ(form.minimumSize(), QSize(1024, 600).boundedTo(room.size()));
        const QRect frame = form.frameGeometry();
        EXPECT_TRUE(area.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    };
    {
        SCOPED_TRACE("first run: the default size, shown");
        THourvaneMainForm& form = Create();
        ASSERT_TRUE(form.isVisible());
        onScreen(form);
        if (area.height() >= 640 && area.width() >= 1024) {
            EXPECT_EQ(form.size(), QSize(1024, 640)) << "the designed size where it fits";
        }
        Form.reset();
        DestroyHourvane();
    }
    struct TStored
    {
        QRect Bounds;
        bool Kept; // where it fits, the stored place and size stay
    };
    const TStored stored[] = {{{0, 0, 1900, 1000}, false},
                              {{-40, -30, 3000, 2000}, false},
                              {{50, 50, 1100, 700}, area.contains(QRect(50, 50, 1100, 700))}};
    for (const TStored& c : stored) {
        SCOPED_TRACE(testing::Message()
                     << "stored " << c.Bounds.width() << "x" << c.Bounds.height());
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        {
            TTreeFilerNode document;
            ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
            ASSERT_TRUE(SaveHourvaneData(*GetHourvane(), DataFile, false, [&](TTreeFilerNode& d) {
                d.WriteInteger("Left", c.Bounds.left());
                d.WriteInteger("Top", c.Bounds.top());
                d.WriteInteger("Width", c.Bounds.width());
                d.WriteInteger("Height", c.Bounds.height());
            }));
            DestroyHourvane();
        }
        THourvaneMainForm& form = Create();
        EXPECT_LE(form.width(), area.width());
        EXPECT_LE(form.height(), area.height());
        if (c.Kept) {
            EXPECT_EQ(form.geometry(), c.Bounds);
        }
        form.FormProperties(nullptr);
        onScreen(form);
        Form.reset();
        DestroyHourvane();
    }
}

TEST(MainFormScreens, TheWindowFitsItsScreen)
{
    if (!qEnvironmentVariableIsEmpty("HV_SCREEN_CASE"))
        GTEST_SKIP() << "the child run";
    struct TCase
    {
        const char* Name;
        int Width; // device pixels
        int Height;
        int Scale;
    };
    // Logical 960 x 540: the designed 1024 x 600 would run off it. Then a screen where it fits,
    // and a small one.
    const TCase cases[] = {{"1920x1080 at 200 %", 1920, 1080, 2},
                           {"1920x1080 at 100 %", 1920, 1080, 1},
                           {"1280x800 at 200 %", 1280, 800, 2}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString config = dir.filePath("screens.json");
        hvtest::WriteFileBytes(config, QStringLiteral(R"({"screens": [{"name": "screen", "x": 0,
            "y": 0, "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96,
            "dpr": %3}]})")
                                           .arg(c.Width / c.Scale)
                                           .arg(c.Height / c.Scale)
                                           .arg(c.Scale)
                                           .toUtf8());
        // The platform takes the screen's size in logical pixels.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        environment.insert("HV_SCREEN_CASE", c.Name);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=MainForm.FitsTheScreenOfTheChildRun"});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        // The child saw the screen it was given.
        EXPECT_TRUE(output.contains(QStringLiteral("screen %1x%2 at %3")
                                        .arg(c.Width / c.Scale)
                                        .arg(c.Height / c.Scale)
                                        .arg(c.Scale)
                                        .toUtf8()))
            << output.toStdString();
    }
}

TEST_F(MainForm, Screenshot)
{
    const QByteArray folder = qgetenv("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create();
    for (int i = 0; i < 12; ++i)
        GetHourvane()->Projects().Add()->SetName(
            QStringLiteral("Client project with a rather long name number %1").arg(i + 1));
    form.RequestProjectsUpdate();
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ProjectList()->VisibleCount() == 14; }, 3000));
    const QString name = QStringLiteral("%1/main-window@%2x.png")
                             .arg(QString::fromLocal8Bit(folder))
                             .arg(qRound(form.devicePixelRatioF()));
    EXPECT_TRUE(form.grab().save(name));
}

} // namespace
