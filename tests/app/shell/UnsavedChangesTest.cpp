// Data the disk does not take, on the real window: shown in the window until a save succeeds,
// offered elsewhere on every road the user ends the program by, and a read-only data file
// kept as the user made it and told at start.

#include "app/datafile/MainFormDataFile.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/MainFormTray.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include "../AppTestSupport.h"
#include "../dialogs/ProjectDialogsTestSupport.h"
#include "TestSupport.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace {

const QString UnsavedOne = QStringLiteral("Unsaved call with the client");
const QString UnsavedTwo = QStringLiteral("Unsaved draft of the offer");

// The mode bits of a file.
unsigned ModeOfFile(const QString& fileName)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The terminate path ends with QCoreApplication::exit(), which outside the application's loop
// is kept for the next loop: a save box's would end at once. A loop of the application's own
// takes it, as the program's end would.
void TakeTheQuit()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

class UnsavedChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + QStringLiteral("/HourvaneData.xml");
        Copy = Dir.path() + QStringLiteral("/Unsaved/HourvaneData-unsaved.xml");
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        Form.reset();
        ReadOnly.reset();
        DestroyHourvane();
        TMessageBox::EndScript();
        Folder.reset();
    }

    THourvaneMainForm& Create(bool trayHost)
    {
        THourvaneMainFormServices services;
        services.TrayIcon = [trayHost] { return std::make_unique<TRecordingTrayIcon>(trayHost); };
        services.DataFileOps = Ops;
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        return *Form;
    }
    // The data folder takes no writes from here on: for real where this process may make it
    // so, else through the disk operations.
    void MakeDataFolderReadOnly()
    {
        ReadOnly = std::make_unique<hvtest::TReadOnlyFolder>(Folder->DataFolder());
        if (!ReadOnly->Real()) {
            Ops->ReadOnly = true;
            Ops->ReadOnlyFolder = Folder->DataFolder();
        }
        std::cout << "[ NOTE ] the data folder is read-only through " << ReadOnly->How() << "\n";
    }
    void MakeDataFolderWritable()
    {
        ReadOnly.reset();
        Ops->ReadOnly = false;
    }
    // Two activities, as the project page's add button makes them.
    static void AddTwoActivities()
    {
        THourvaneProject* project =
            GetHourvane()->Projects().GetByName(QStringLiteral("Website redesign"));
        ASSERT_NE(project, nullptr);
        project->Activities().InsertActivity(UnsavedOne, Now() - 0.2, 1.0 / 24);
        project->Activities().InsertActivity(UnsavedTwo, Now() - 0.1, 0.5 / 24);
    }
    // A data file holding both: it loads whole and names them.
    static ::testing::AssertionResult HoldsBoth(const QString& fileName)
    {
        const QByteArray bytes = hvtest::ReadFileBytes(fileName);
        QString error;
        if (bytes.isEmpty())
            return ::testing::AssertionFailure() << qPrintable(fileName) << " is missing";
        if (!CheckHourvaneDataBytes(bytes, &error))
            return ::testing::AssertionFailure()
                   << qPrintable(fileName) << ": " << qPrintable(error);
        if (!bytes.contains(UnsavedOne.toUtf8()) || !bytes.contains(UnsavedTwo.toUtf8()))
            return ::testing::AssertionFailure()
                   << qPrintable(fileName) << " lacks the two new activities";
        return ::testing::AssertionSuccess();
    }
    static QStringList Boxes()
    {
        QStringList texts;
        for (const TMessageBox::TMessage& message : TMessageBox::Shown())
            texts << message.Text;
        return texts;
    }
    QWidget* Bar() const { return Form->findChild<QWidget*>(QStringLiteral("pnlUnsaved")); }
    QString BarText() const
    {
        const auto* label = Form->findChild<QLabel*>(QStringLiteral("lbUnsaved"));
        return label ? label->text() : QString();
    }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    // Where the program keeps what its data folder does not take.
    QString Copy;
    std::shared_ptr<hvtest::TFailingOps> Ops = std::make_shared<hvtest::TFailingOps>();
    std::unique_ptr<hvtest::TReadOnlyFolder> ReadOnly;
    std::unique_ptr<THourvaneMainForm> Form;
};

// The data folder made read-only while the program runs: an edit's own quick save fails, and
// the window says so, with where a copy of the data is kept, until a save goes through.
TEST_F(UnsavedChanges, AFailedSaveShowsInTheWindowUntilASaveSucceeds)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    THourvaneMainForm& form = Create(true);
    QWidget* bar = Bar();
    ASSERT_NE(bar, nullptr) << "the window has no place to show unsaved data";
    EXPECT_TRUE(bar->isHidden());
    const QByteArray before = hvtest::ReadFileBytes(DataFile);
    MakeDataFolderReadOnly();
    AddTwoActivities();
    // The change's own save, within seconds; a loaded machine gets its margin.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->isHidden(); }, 20000))
        << "the failed save left no word in the window";
    EXPECT_TRUE(
        BarText().startsWith(QStringLiteral("Changes are not saved: the data file \"") + DataFile))
        << BarText().toStdString();
    EXPECT_TRUE(BarText().contains(QStringLiteral("A copy is kept in \"%1\"").arg(Copy)))
        << BarText().toStdString();
    EXPECT_TRUE(HoldsBoth(Copy));
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
    EXPECT_TRUE(form.DataFile().Unsaved());
    form.resize(1024, 640);
    EXPECT_TRUE(hvtest::Shot(form, QStringLiteral("main-window-unsaved")));

    // Another failed save keeps the word; the next one that goes through takes it away, with
    // the copy it no longer needs.
    EXPECT_FALSE(form.Save(psmSilent));
    EXPECT_FALSE(bar->isHidden());
    MakeDataFolderWritable();
    EXPECT_TRUE(form.Save(psmSilent));
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(form.DataFile().Unsaved());
    EXPECT_TRUE(HoldsBoth(DataFile));
    EXPECT_FALSE(QFile::exists(Copy)) << "the copy outlived the save that holds its data";
}

// The user ends the program while the data folder takes no writes: on each road the user takes
// (the tray menu's "Close Hourvane", closing the window where there is no notification area)
// the program asks, saves elsewhere on request, and otherwise says where the copy is kept.
TEST_F(UnsavedChanges, QuittingWithUnsavedChangesOffersToSaveThemElsewhere)
{
    struct TCase
    {
        const char* Name;
        bool TrayHost;
        TMessageBox::TButton Answer;
    };
    const TCase cases[] = {
        {"Close Hourvane, saved elsewhere", true, TMessageBox::Yes},
        {"the window closed without a notification area, saved elsewhere", false, TMessageBox::Yes},
        {"Close Hourvane, closed with the copy", true, TMessageBox::Close},
    };
    const hvtest::TScopedSaveBoxHome home;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        QFile::remove(Copy);
        THourvaneMainForm& form = Create(c.TrayHost);
        MakeDataFolderReadOnly();
        AddTwoActivities();
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({c.Answer});
        const QString elsewhere = home.Folder(QStringLiteral("Safe")) + QStringLiteral("/kept.xml");
        QFile::remove(elsewhere);
        hvtest::TSaveBoxSeen seen;
        if (c.Answer == TMessageBox::Yes)
            hvtest::AnswerNextSaveBox(seen, elsewhere);
        if (c.TrayHost) {
            QAction* quit = nullptr;
            for (QAction* action : form.TrayIcon()->TrayMenu().actions())
                if (action->text() == QStringLiteral("Close Hourvane"))
                    quit = action;
            ASSERT_NE(quit, nullptr);
            quit->trigger();
        } else {
            form.show();
            QCloseEvent close;
            QCoreApplication::sendEvent(&form, &close);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.Terminating(); }, 10000));
        const QStringList boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(" | ").toStdString();
        EXPECT_TRUE(boxes[0].startsWith(
            QStringLiteral("Your changes could not be saved: the data file \"%1\"").arg(DataFile)))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral("A copy of them is kept in \"%1\"").arg(Copy)))
            << boxes[0].toStdString();
        EXPECT_TRUE(HoldsBoth(Copy));
        if (c.Answer == TMessageBox::Yes) {
            EXPECT_TRUE(seen.Shown);
            EXPECT_EQ(seen.Title, QStringLiteral("Save your data elsewhere"));
            EXPECT_TRUE(HoldsBoth(elsewhere));
        }
        Form.reset();
        TakeTheQuit();
        MakeDataFolderWritable();
        DestroyHourvane();
    }
}

// A data file the user made read-only (0444) stays as it is, mode and bytes: the start says so
// and offers to save elsewhere, the window shows it, and each save keeps a copy elsewhere.
TEST_F(UnsavedChanges, AReadOnlyDataFileIsToldAtStartAndNeverReplaced)
{
    const hvtest::TScopedSaveBoxHome home;
    for (const TMessageBox::TButton answer : {TMessageBox::No, TMessageBox::Yes}) {
        SCOPED_TRACE(answer == TMessageBox::Yes ? "saved elsewhere at start" : "not now");
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        QFile::remove(Copy);
        ASSERT_EQ(::chmod(QFile::encodeName(DataFile).constData(), 0444), 0);
        const QByteArray before = hvtest::ReadFileBytes(DataFile);
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({answer});
        const QString elsewhere =
            home.Folder(QStringLiteral("Safe")) + QStringLiteral("/start.xml");
        QFile::remove(elsewhere);
        hvtest::TSaveBoxSeen seen;
        if (answer == TMessageBox::Yes)
            hvtest::AnswerNextSaveBox(seen, elsewhere);
        THourvaneMainForm& form = Create(true);
        const QStringList boxes = Boxes();
        // Not assertions: a start that says nothing still shows whether the file is replaced.
        EXPECT_EQ(boxes.size(), 1) << "the start said nothing of the read-only file";
        if (!boxes.isEmpty()) {
            EXPECT_TRUE(boxes[0].startsWith(
                QStringLiteral("The data file \"%1\" is read-only: Hourvane does not change it")
                    .arg(DataFile)))
                << boxes[0].toStdString();
            EXPECT_EQ(TMessageBox::Shown()[0].Buttons, TMessageBox::Yes | TMessageBox::No);
        }
        EXPECT_EQ(seen.Shown, answer == TMessageBox::Yes);
        if (answer == TMessageBox::Yes) {
            EXPECT_TRUE(CheckHourvaneDataBytes(hvtest::ReadFileBytes(elsewhere)));
        }
        EXPECT_NE(Bar(), nullptr);
        if (Bar()) {
            EXPECT_FALSE(Bar()->isHidden());
        }
        EXPECT_TRUE(BarText().contains(QStringLiteral("is read-only"))) << BarText().toStdString();

        AddTwoActivities();
        EXPECT_FALSE(form.Save(psmSilent));
        EXPECT_TRUE(HoldsBoth(Copy));
        form.ApplicationOnTerminate(nullptr);
        EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before) << "the read-only file was replaced";
        EXPECT_EQ(ModeOfFile(DataFile), 0444u);
        Form.reset();
        TakeTheQuit();
        DestroyHourvane();
        ::chmod(QFile::encodeName(DataFile).constData(), 0600);
    }
}

} // namespace
