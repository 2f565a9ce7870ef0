/*
 * Drives the backups list of the settings page inside a real main window that works on a data file
 * in a temporary folder. SetUp builds folder, data file, window and page in that order; a test
 * then writes backup files beside the data file and restores one through the page's grid. What a
 * restore did is judged by loading the files into a separate model, and by the window and the
 * running model. File operations go through an object that can be told to fail, which shows what
 * is left after a write that did not succeed. The size text is tested apart, without a window.
 */
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/settings/BackupRestore.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/TrayIcon.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "grid/FloatGrid.h"
#include "platform/Clock.h"
#include "tests/TestSupport.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/pages/settings/SettingsTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The window over the fixture data file, its settings page in front.
class SettingsBackups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        DataFile = Folder->DataFolder() + "/HourvaneData.xml";
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        TMessageBox::SetNextAnswers({});
        THourvaneMainFormServices services;
        services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
        // The fixture keeps its own share of Ops, so a test can still make a write fail after the
        // window has taken the services.
        services.DataFileOps = Ops;
        Form = std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
        // The load parks the running activity; waking the model here makes it active at once,
        // without waiting for the window's event loop.
        GetHourvane()->WakeUp();
        ASSERT_NE(GetHourvane()->ActiveActivity(), nullptr);
        Form->SetPageType(pptConfig);
        Page = dynamic_cast<THVANSettingsFrame*>(Form->Pages().Page(pptConfig));
        ASSERT_NE(Page, nullptr);
    }
    // Runs even when an ASSERT in SetUp stopped it halfway; resetting an empty pointer does
    // nothing. The window goes before the model it refers to, and the program folder goes last,
    // when neither needs it any more.
    void TearDown() override
    {
        Form.reset();
        DestroyHourvane();
        EXPECT_EQ(TMessageBox::Unscripted(), 0);
        TMessageBox::EndScript();
        Folder.reset();
    }
    // The row of the backups list that shows Name; 0 when none.
    int Row(const QString& name)
    {
        // Fills the grid again first, so files written since the last call are found. Row 0 holds
        // the headings, which leaves 0 free to mean "none".
        Page->ConfigToGUI();
        TFloatGrid* grid = Page->BackupGrid();
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(0, r) == name)
                return r;
        return 0;
    }
    // Answers Yes to the question and restores by row, as the page would. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    void Restore(const QString& name)
    {
        const int row = Row(name);
        ASSERT_GT(row, 0) << qPrintable(name);
        TMessageBox::SetNextAnswers({TMessageBox::Yes});
        Page->RestoreBackupRow(row);
    }
    // A data file of one project of that name.
    static void WriteBackup(const QString& fileName, const QString& project)
    {
        // A model of its own, so writing the backup leaves the one from GetHourvane() alone.
        THourvane other;
        other.Projects().Add()->SetName(project);
        ASSERT_TRUE(SaveHourvaneData(other, fileName, false, nullptr));
    }
    // Reads a data file into a model of its own. A file that does not load gives the single entry
    // "unreadable" and leaves running unset. Since a load parks the running activity, the timer
    // counts as running when the activity is either active or asleep.
    static QStringList ProjectNames(const QString& fileName, bool* running = nullptr)
    {
        THourvane other;
        TTreeFilerNode document;
        QStringList names;
        if (!LoadHourvaneData(other, fileName, document))
            return {QStringLiteral("unreadable")};
        for (THourvaneProject* project : other.Projects())
            names << project->Name();
        if (running)
            *running = other.ActiveActivity() || other.SleepActivity();
        return names;
    }
    QString Folder_() const { return Folder->DataFolder(); }

    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    std::shared_ptr<hvtest::TFailingOps> Ops = std::make_shared<hvtest::TFailingOps>();
    std::unique_ptr<THourvaneMainForm> Form;
    // Belongs to the window's page stack and goes with Form; it is not freed here.
    THVANSettingsFrame* Page = nullptr;
};

// The list shows each backup's date and size, the newest first, so the one to restore is found
// by when it was made, not by its name.
TEST_F(SettingsBackups, ListShowsTheBackupsNewestFirstWithDateAndSize)
{
    const QDir dir(Folder_());
    // Sets the time by hand, since a file just written would carry the present one. QFile sets
    // times only on an open file, hence the open() first.
    const auto write = [&](const char* name, qsizetype size, const QDateTime& written) {
        hvtest::WriteFileBytes(dir.filePath(QString::fromLatin1(name)), QByteArray(size, 'x'));
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    };
    const QDateTime older(QDate(2025, 12, 1), QTime(10, 0));
    const QDateTime newer(QDate(2025, 12, 5), QTime(9, 30));
    // The names sort the other way round than the times.
    write("a.bak", 2048, newer);
    write("b.bak", 10, older);
    // 1572864 bytes, which is 1.5 MB. It has the same time as b.bak, so only the name can order
    // the two.
    write("c.bak", 3 * 1024 * 1024 / 2, older);
    // This one and the next two must stay out of the list: a suffix in capitals, ".bak" in the
    // middle of a name, and a folder.
    write("d.BAK", 1, newer);
    write("e.bak.txt", 1, newer);
    dir.mkdir("f.bak");
    QStringList shown;
    for (const TBackupRow& row : ListBackups(Folder_())) {
        shown << row.Shown;
        EXPECT_EQ(row.Path, dir.filePath(row.Shown + ".bak"));
    }
    // The install backup the start made is the newest.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown[0].startsWith("HourvaneData")) << qPrintable(shown[0]);
    EXPECT_EQ(shown.mid(1), (QStringList{"a", "b", "c"})) << "one time keeps the name order";

    const int a = Row("a");
    // Row 0 is the heading and row 1 the install backup, so a, b and c stand in rows 2, 3 and 4.
    ASSERT_EQ(a, 2);
    TFloatGrid* grid = Page->BackupGrid();
    EXPECT_EQ(Row("b"), 3);
    EXPECT_EQ(Row("d"), 0);
    EXPECT_TRUE(grid->Cells(1, a).contains("2025")) << qPrintable(grid->Cells(1, a));
    EXPECT_TRUE(grid->Cells(1, a).endsWith("09:30")) << qPrintable(grid->Cells(1, a));
    EXPECT_TRUE(grid->Cells(1, a).contains("05")) << "the day";
    EXPECT_EQ(grid->Cells(2, a), "2 KB");
    EXPECT_EQ(grid->Cells(2, 3), "10 bytes");
    // The number is built by the same formatting function as the user's, so the check holds
    // whatever the decimal separator is.
    EXPECT_EQ(grid->Cells(2, 4), FloatToUserText(1.5, 1) + " MB");
}

TEST(BackupSizeText, BytesKilobytesMegabytesAndGigabytes)
{
    struct TCase
    {
        qint64 Bytes;
        QString Shown;
    };
    const QString point = FloatToUserText(1.5, 1).mid(1, 1); // the user's decimal separator
    // The unit is chosen by the byte count before rounding: one byte short of a megabyte rounds up
    // to "1024 KB" and does not become "1.0 MB". In the last case LL keeps the product 5368709120
    // in 64 bits; half of it is 2.5 GB.
    const TCase cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KB"},
        {1025, "2 KB"}, // a part of a KB is there: rounded up
        {1024 * 1024 - 1, "1024 KB"},
        {1024 * 1024, "1" + point + "0 MB"},
        {5LL * 1024 * 1024 * 1024 / 2, "2" + point + "5 GB"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BackupSizeText(c.Bytes), c.Shown) << c.Bytes;
}

TEST_F(SettingsBackups, RestoreOfAnUnreadableBackupChangesNothing)
{
    const QByteArray before = hvtest::ReadFileBytes(DataFile);
    hvtest::WriteFileBytes(Folder_() + "/garbage.bak", "not a data file");
    // The first half of a real data file, so it begins well and breaks off in the middle.
    hvtest::WriteFileBytes(Folder_() + "/torn.bak", before.left(before.size() / 2));
    // Well-formed XML, but without projects: being readable as XML is not enough to be restored.
    hvtest::WriteFileBytes(Folder_() + "/noprojects.bak", "<Hourvane><Tasks/></Hourvane>");
    for (const char* name : {"garbage", "torn", "noprojects"}) {
        const size_t shown = TMessageBox::Shown().size();
        Restore(QString::fromLatin1(name));
        ASSERT_EQ(TMessageBox::Shown().size(), shown + 2) << name << ": the question, the error";
        EXPECT_TRUE(TMessageBox::Shown().back().Text.contains("Nothing was changed")) << name;
        EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before) << name;
        // The two projects of the fixture are still in memory, so the refused file never replaced
        // the running model.
        EXPECT_EQ(GetHourvane()->Projects().Count(), 2) << name;
        EXPECT_NE(GetHourvane()->ActiveActivity(), nullptr) << name;
    }
    // A refused restore leaves no safety copy behind either.
    EXPECT_TRUE(QDir(Folder_()).entryList({"*_restore_backup_*"}).isEmpty());
}

TEST_F(SettingsBackups, RestoreKeepsWhatTheProgramShowed)
{
    // Day 46000 is 9 December 2025 and .5 is noon, which gives the "20251209_1200" in the file
    // names below. The clock stands still, so every restore in this test falls in the same minute.
    TFakeClock clock(46000.5);
    TScopedClock scoped(clock);
    // Only in memory: a project and the running timer's time since the last save.
    GetHourvane()->Projects().Add()->SetName(QStringLiteral("Only in memory"));
    WriteBackup(Folder_() + "/first.bak", QStringLiteral("From the first backup"));
    WriteBackup(Folder_() + "/second.bak", QStringLiteral("From the second backup"));

    Restore(QStringLiteral("first"));
    const QString safety = Folder_() + "/HourvaneData_restore_backup_20251209_1200.bak";
    bool running = false;
    // "Only in memory" was never saved to the data file, so the safety copy must come from the
    // running model and not from a copy of that file.
    EXPECT_EQ(ProjectNames(safety, &running),
              (QStringList{"Website redesign", "Quarterly report", "Only in memory"}));
    EXPECT_TRUE(running) << "the running timer is in the safety copy";
    EXPECT_EQ(ProjectNames(DataFile), QStringList{"From the first backup"});
    EXPECT_EQ(GetHourvane()->Projects().Count(), 1);
    EXPECT_EQ(Form->PageType(), pptProject);

    // Twice in one minute: the first safety copy stays, the second takes the next name.
    const QByteArray firstSafety = hvtest::ReadFileBytes(safety);
    Restore(QStringLiteral("second"));
    EXPECT_EQ(hvtest::ReadFileBytes(safety), firstSafety);
    // The second copy holds the state just before the second restore, which is what the first one
    // brought in.
    EXPECT_EQ(ProjectNames(Folder_() + "/HourvaneData_restore_backup_20251209_1200 (2).bak"),
              QStringList{"From the first backup"});
    EXPECT_EQ(ProjectNames(DataFile), QStringList{"From the second backup"});

    // With no backups kept, the next save leaves the safety copies alone.
    GetHourvane()->SetBackupInterval(pbiNone);
    ASSERT_TRUE(Form->Save(psmSilent));
    EXPECT_EQ(hvtest::ReadFileBytes(safety), firstSafety);

    // A write that fails leaves the data file in place, as it was.
    const QByteArray before = hvtest::ReadFileBytes(DataFile);
    // An entry names the operation and the file, so only the write of the data file fails and the
    // safety copy before it still succeeds.
    Ops->Fail = {QStringLiteral("write HourvaneData.xml")};
    Restore(QStringLiteral("first"));
    EXPECT_TRUE(TMessageBox::Shown().back().Text.contains("was not changed"));
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
    EXPECT_EQ(ProjectNames(DataFile), QStringList{"From the second backup"});
    // And a safety copy that cannot be written stops the restore before the data file.
    Ops->Fail = {QStringLiteral("write HourvaneData_restore_backup_20251209_1200 (4).bak")};
    // The restore that failed above had already taken "(3)", so this one would write "(4)". The
    // new Fail list no longer stops the data file's write; that the file stays the same shows the
    // restore ended before reaching it.
    Restore(QStringLiteral("first"));
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
}

TEST_F(SettingsBackups, ReloadKeepsTheTimerRunning)
{
    THourvane* root = GetHourvane();
    // Kept as an ID and not as a pointer, because the restore loads the activities anew.
    const int64_t running = root->ActiveActivity()->ID();
    ASSERT_TRUE(Form->Save(psmSilent));
    ASSERT_TRUE(QFile::copy(DataFile, Folder_() + "/copy.bak"));
    Restore(QStringLiteral("copy"));
    ASSERT_NE(root->ActiveActivity(), nullptr) << "the timer runs on after the reload";
    EXPECT_EQ(root->ActiveActivity()->ID(), running);
    // The load parks the running activity; an empty place here shows that the restore woke it
    // again and did not leave it asleep.
    EXPECT_EQ(root->SleepActivity(), nullptr);
}

// What the page sets of the window reaches it: the debug panel, the update channel, the
// grouping of the project list, the credentials.
TEST_F(SettingsBackups, TheWindowFollowsThePage)
{
    Page->ConfigToGUI();
    auto* debug = Page->findChild<QCheckBox*>(QStringLiteral("cbCloudDebug"));
    ASSERT_NE(debug, nullptr);
    debug->click();
    EXPECT_TRUE(Form->DebugVisible());
    debug->click();
    EXPECT_FALSE(Form->DebugVisible());
    // Qt emits currentIndexChanged for a change made in code too, while activated comes only from
    // a user's choice.
    Page->findChild<QComboBox*>(QStringLiteral("cbUpdateUser"))->setCurrentIndex(2);
    EXPECT_EQ(Form->UpdateUser(), 2);
    Page->findChild<QComboBox*>(QStringLiteral("cbGrouping"))->setCurrentIndex(1);
    EXPECT_EQ(Form->ProjectList()->Grouping(), lbgClients);
    ASSERT_TRUE(Form->Save(psmSilent));
    TTreeFilerNode document;
    THourvane other;
    ASSERT_TRUE(LoadHourvaneData(other, DataFile, document));
    // Read from the document and not from the model. The default of -1 keeps a missing value from
    // passing as a stored one.
    EXPECT_EQ(document.ReadInteger(QStringLiteral("UpdateUser"), -1), 2) << "kept in the data file";
    // All three are given values first, so the checks after the click cannot pass on fields that
    // were empty from the start.
    GetHourvane()->SetCloudEmail(QStringLiteral("me@example.test"));
    GetHourvane()->SetCloudPassword(QStringLiteral("secret"));
    GetHourvane()->SetCloudConnectionMode(cmConnected);
    Page->ClearCloudClicked();
    EXPECT_TRUE(GetHourvane()->CloudEmail().isEmpty());
    EXPECT_TRUE(GetHourvane()->CloudPassword().isEmpty());
    EXPECT_EQ(GetHourvane()->CloudConnectionMode(), cmNoCloud);
}

} // namespace
