/*
 * Tests moving the program's data folder, from the dialog's checks of a typed target down to a
 * copy that is killed half-way. The fixture builds a small program folder in a temporary
 * directory, and the tests then relocate through the dialog or call the copy and the settings
 * change directly. Results are read back from disk: the bytes of the copied files and the
 * DataFolder key of settings.xml. That key is absent at the start, so an empty value means that
 * the old folder still counts.
 */
#include "app/dialogs/HourvaneRelocateFormUnit.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneFolders.h"
#include "core/storage/TreeFiler.h"
#include "tests/TestSupport.h"
#include "tests/app/AppTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program's folders in a temporary one: the data folder holds settings.xml (the program
// is not installed), five data files and a sub-folder.
class RelocateDialog : public ::testing::Test
{
protected:
    // The program folder has to be redirected before GetDataFolder and SettingsFileName are asked,
    // since both paths are used for writing right after. Each data file begins with its own name,
    // so two files mixed up by a copy would differ in their bytes.
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Dir.path());
        Data = GetDataFolder();
        ASSERT_TRUE(QDir().mkpath(Data + "/sub"));
        for (const char* name :
             {"HourvaneData.xml", "HourvaneData.bak", "HourvaneData_1.bak", "icons.dat", "z.txt"})
            hvtest::WriteFileBytes(Data + "/" + name, QByteArray(name) + QByteArray(5000, 'x'));
        hvtest::WriteFileBytes(Data + "/sub/deep.bak", "deep");
        Settings = SettingsFileName();
        hvtest::WriteFileBytes(Settings, "<Settings><BinFile>1</BinFile>"
                                         "<CloudSite>https://example.test</CloudSite></Settings>");
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        Folder.reset();
    }
    // Tells three states apart: an empty string when the key is absent, "unreadable" when the XML
    // does not load, otherwise the folder named. A damaged file can therefore not pass for one
    // that still points at the old folder.
    static QString DataFolderSetting(const QString& settings)
    {
        TTreeFilerNode doc;
        if (!doc.LoadFromXML(settings, false))
            return QStringLiteral("unreadable");
        return doc.ReadString(QStringLiteral("DataFolder"), QString());
    }
    // The relocation as the page runs it, to Target in Mode.
    bool Relocate(TRelocateFrom::TMode mode, const QString& target)
    {
        TRelocateFrom dialog;
        dialog.Ops = Ops;
        dialog.ConfirmReplace = [this](const QStringList&) { return Replace; };
        // No radio button is clicked here: the text put into one of the two edits has to be enough
        // to choose the mode and enable OK.
        dialog.SetCurrentLocation(Data);
        (mode == TRelocateFrom::TMode::rmCopy ? dialog.CopyEdit() : dialog.UseEdit())
            ->setText(target);
        // An EXPECT, because the ASSERT macros return without a value and so cannot stand in a
        // function that returns bool.
        EXPECT_TRUE(dialog.OkEnabled()) << qPrintable(target);
        return dialog.PerformRelocation();
    }

    // Declared first and so destroyed last, after whatever still refers to its path.
    QTemporaryDir Dir;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString Data;
    QString Settings;
    // Shared with each dialog that Relocate makes, so a test can set or clear Fail between two
    // runs.
    std::shared_ptr<hvtest::TFailingOps> Ops = std::make_shared<hvtest::TFailingOps>();
    // The answer given when the target already holds files of the same name; false stands for
    // Cancel.
    bool Replace = true;
};

TEST_F(RelocateDialog, CopyOntoItselfIsRefused)
{
    const QString other = Dir.path() + "/Other";
    QDir().mkpath(other);
    ASSERT_TRUE(QFile::link(Data, Dir.path() + "/DataLink"));
    using TMode = TRelocateFrom::TMode;
    struct TCase
    {
        TMode Mode;
        QString Target;
        bool Ok;
        // What the dialog says under the folders; empty: nothing.
        const char* Problem;
    };
    // The first rows spell the same folder in different ways, even through a symbolic link, so
    // comparing the typed text would not be enough. A missing folder is fine as a copy target if
    // its parent exists, but cannot be used as it is: "/New" passes for rmCopy and fails for
    // rmUse.
    const TCase cases[] = {
        {TMode::rmCopy, Data, false, "current data folder"},
        {TMode::rmCopy, Data + "/", false, "current data folder"},
        {TMode::rmCopy, Data + "/../Data", false, "current data folder"},
        {TMode::rmCopy, Dir.path() + "/DataLink", false, "current data folder"},
        {TMode::rmCopy, Dir.path() + "/New", true, ""},
        {TMode::rmCopy, other, true, ""},
        {TMode::rmCopy, Dir.path() + "/Missing/New", false, "/Missing\" does not exist"},
        {TMode::rmCopy, Data + "/HourvaneData.xml", false, "is a file"},
        {TMode::rmCopy, QString(), false, "Enter a folder"},
        {TMode::rmUse, Data, false, "current data folder"},
        {TMode::rmUse, Dir.path() + "/DataLink/", false, "current data folder"},
        {TMode::rmUse, Dir.path() + "/New", false, "/New\" does not exist"},
        {TMode::rmUse, other, true, ""},
        {TMode::rmKeep, other, false, ""},
    };
    for (const TCase& c : cases) {
        TRelocateFrom dialog;
        dialog.SetCurrentLocation(Data);
        EXPECT_FALSE(dialog.OkEnabled()) << "off at first";
        // The rmKeep row fills the copy edit with a target that would be valid for a copy, to show
        // that OK stays off once Keep is chosen.
        QLineEdit* edit = c.Mode == TMode::rmUse ? dialog.UseEdit() : dialog.CopyEdit();
        edit->setText(c.Target);
        QRadioButton* radio = c.Mode == TMode::rmKeep   ? dialog.KeepButton()
                              : c.Mode == TMode::rmCopy ? dialog.CopyButton()
                                                        : dialog.UseButton();
        // Clicked after the text is set, so that the row's mode is the last choice made.
        radio->click();
        EXPECT_EQ(dialog.OkEnabled(), c.Ok) << qPrintable(c.Target) << " " << int(c.Mode);
        const QString problem = dialog.Problem();
        // The contains check below is true for an empty string whatever the message says, so this
        // line is what catches an unexpected message.
        EXPECT_EQ(problem.isEmpty(), !*c.Problem) << qPrintable(problem);
        EXPECT_TRUE(problem.contains(QLatin1String(c.Problem))) << qPrintable(problem);
    }
}

TEST_F(RelocateDialog, ACopyMovesEveryFileAndKeepsTheSettings)
{
    // An empty file and one of several pieces and a bit, beside the small ones.
    hvtest::WriteFileBytes(Data + "/empty.dat", QByteArray());
    QByteArray large(3 * 1024 * 1024 + 1, '\0');
    // The pattern repeats every 251 bytes, a prime, so pieces whose size is a power of two start
    // at different points in it. A piece left out, doubled or swapped then shows up in the
    // comparison.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 131 % 251);
    hvtest::WriteFileBytes(Data + "/large.dat", large);
    const QString target = Dir.path() + "/New";
    ASSERT_TRUE(Relocate(TRelocateFrom::TMode::rmCopy, target));
    EXPECT_EQ(DataFolderSetting(Settings), target);
    EXPECT_EQ(GetDataFolder(), target) << "the cached folder is gone";
    EXPECT_TRUE(GetBinaryFileMode(true)) << "the other keys stay";
    EXPECT_TRUE(hvtest::ReadFileBytes(Settings).contains("https://example.test"));
    EXPECT_EQ(DataFolderFiles(target), DataFolderFiles(Data));
    for (const QString& name : DataFolderFiles(Data)) {
        EXPECT_EQ(hvtest::ReadFileBytes(target + "/" + name),
                  hvtest::ReadFileBytes(Data + "/" + name))
            << qPrintable(name);
        // The word struct is needed because stat is also the name of a function; the braces zero
        // the fields.
        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(target + "/" + name).constData(), &info), 0);
        // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << qPrintable(name);
    }
    // Both lie in the data folder but are not part of the copy: the settings stay where they are,
    // and sub-folders are left out.
    EXPECT_FALSE(QFileInfo::exists(target + "/settings.xml"));
    EXPECT_FALSE(QFileInfo::exists(target + "/sub"));
    EXPECT_TRUE(QDir(target).entryList({"*.part"}).isEmpty());

    // Only pointing at another folder copies nothing.
    const QString other = Dir.path() + "/Other";
    QDir().mkpath(other);
    ASSERT_TRUE(Relocate(TRelocateFrom::TMode::rmUse, other));
    EXPECT_EQ(DataFolderSetting(Settings), other);
    EXPECT_TRUE(QDir(other).entryList(QDir::Files).isEmpty());
}

TEST_F(RelocateDialog, FailedOrCancelledCopyChangesNothing)
{
    const QByteArray settings = hvtest::ReadFileBytes(Settings);
    const QString target = Dir.path() + "/New";
    // The third of five files cannot be written.
    Ops->Fail = {QStringLiteral("write HourvaneData_1.bak.part")};
    EXPECT_FALSE(Relocate(TRelocateFrom::TMode::rmCopy, target));
    ASSERT_FALSE(TMessageBox::Shown().empty());
    EXPECT_TRUE(TMessageBox::Shown().back().Text.startsWith("Could not copy data to new location"));
    EXPECT_FALSE(QFileInfo::exists(target)) << "the folder it made is gone again";
    EXPECT_EQ(hvtest::ReadFileBytes(Settings), settings);
    Ops->Fail.clear();

    // Cancelled after the second file, into a folder that was there: only its own file stays.
    QDir().mkpath(target);
    hvtest::WriteFileBytes(target + "/mine.txt", "mine");
    TFolderCopyProgress progress;
    struct TCancelling final : TDataFileOps
    {
        TFolderCopyProgress* Progress;
        std::atomic<int> Writes{0};
        bool CopyFileVerified(const QString& from, const QString& to,
                              const std::atomic<bool>* cancel, QString* error) override
        {
            // The flag goes up before the second copy starts, so the base class gets it already
            // set, while the first file has been copied in full and has to be removed again.
            if (++Writes == 2)
                Progress->Cancel = true;
            return TDataFileOps::CopyFileVerified(from, to, cancel, error);
        }
    } cancelling;
    cancelling.Progress = &progress;
    // Called without the dialog, so that the test holds the progress object and can cancel through
    // it.
    EXPECT_EQ(CopyDataFolder(Data, target, DataFolderFiles(Data), cancelling, progress),
              TFolderCopyResult::fcCancelled);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"mine.txt"});

    // Files the target holds already: the answer Cancel leaves them.
    hvtest::WriteFileBytes(target + "/HourvaneData.xml", "theirs");
    Replace = false;
    EXPECT_FALSE(Relocate(TRelocateFrom::TMode::rmCopy, target));
    EXPECT_EQ(hvtest::ReadFileBytes(target + "/HourvaneData.xml"), "theirs");
    EXPECT_EQ(hvtest::ReadFileBytes(Settings), settings);

    // A settings.xml that cannot be read stops it before anything is copied.
    hvtest::WriteFileBytes(Settings, "<Settings><BinFile>1</Bin");
    // With replacing allowed again, only the broken settings file can be the reason for the
    // refusal.
    Replace = true;
    EXPECT_FALSE(Relocate(TRelocateFrom::TMode::rmCopy, target));
    EXPECT_EQ(hvtest::ReadFileBytes(target + "/HourvaneData.xml"), "theirs");
    EXPECT_EQ(hvtest::ReadFileBytes(Settings), "<Settings><BinFile>1</Bin");
    for (const QString& name : DataFolderFiles(Data))
        EXPECT_FALSE(hvtest::ReadFileBytes(Data + "/" + name).isEmpty()) << "the source stays";
}

// A relocation killed at any moment: settings.xml names the old folder, or the new one with
// every file whole.
TEST_F(RelocateDialog, KilledCopyNeverPointsAtPartialData)
{
    // A data file of some 20,000 activities (4 MB; a fifth of a 100,000-activity file, so the
    // 51 runs stay within a test's time under the sanitizers) and four backups.
    QByteArray big(4 * 1024 * 1024, '\0');
    // The cast comes before the multiplication because the product reaches about 33 billion, far
    // beyond an int. Index 1 gives 7919 % 26 = 15, the letter 'p'.
    for (int i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + (static_cast<uint64_t>(i) * 7919) % 26);
    hvtest::WriteFileBytes(Data + "/HourvaneData.xml", big);
    // The backups hold a half, a third, a quarter and a fifth of the big file, so a kill can fall
    // into files of different lengths.
    for (int i = 0; i < 4; ++i)
        hvtest::WriteFileBytes(Data + QStringLiteral("/HourvaneData_%1.bak").arg(i),
                               big.left(big.size() / (i + 2)));
    const QStringList names = DataFolderFiles(Data);
    const QByteArray settings = hvtest::ReadFileBytes(Settings);
    // A child process relocates, as the program would; the parent kills it (or not).
    auto start = [&](const QString& target) {
        // Each run starts from the original settings; otherwise the folder named by an earlier run
        // would still stand there.
        hvtest::WriteFileBytes(Settings, settings);
        const pid_t child = fork();
        if (child == 0) {
            TDataFileOps ops;
            TFolderCopyProgress progress;
            // The order is what the test is about: the setting is changed only after the copy has
            // reported success.
            const bool ok =
                CopyDataFolder(Data, target, names, ops, progress) == TFolderCopyResult::fcCopied &&
                SetDataFolderSetting(target);
            // Ends the child at once, without exit handlers or a second flush of inherited output
            // buffers. Returning instead would let it carry on with the test as a second parent.
            _exit(ok ? 0 : 1);
        }
        return child;
    };
    // One whole run says how long a relocation takes here; the kills fall within 1.2 times it.
    QElapsedTimer whole;
    whole.start();
    const pid_t first = start(Dir.path() + "/NewWhole");
    ASSERT_GT(first, 0);
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Microseconds, as usleep takes them: a whole run of 50 ms gives a span of 60,000.
    const auto span = static_cast<quint32>(whole.nsecsElapsed() / 1000 * 12 / 10);
    // The fixed seed repeats the same sequence of random numbers; the delays still scale with the
    // measured span.
    QRandomGenerator random(31);
    int old = 0;
    int moved = 0;
    for (int run = 0; run < 50; ++run) {
        // A folder of its own for each run, so files left by an earlier one cannot make a partial
        // copy look whole.
        const QString target = Dir.path() + QStringLiteral("/New%1").arg(run);
        const pid_t child = start(target);
        ASSERT_GT(child, 0);
        usleep(random.bounded(span));
        // A child that has already finished stays a zombie until waitpid, so its process id cannot
        // have passed to another process.
        kill(child, SIGKILL);
        // Waits until the child is really gone, so nothing is still being written when the
        // settings are read.
        waitpid(child, &status, 0);
        const QString named = DataFolderSetting(Settings);
        // Still the old folder; what the target holds does not matter then, and a partial copy is
        // allowed.
        if (named.isEmpty()) {
            ++old;
            continue;
        }
        // A half-written settings.xml would give "unreadable" and fail here too.
        ASSERT_EQ(named, target) << run;
        ++moved;
        for (const QString& name : names)
            ASSERT_EQ(hvtest::ReadFileBytes(target + "/" + name),
                      hvtest::ReadFileBytes(Data + "/" + name))
                << run << " " << qPrintable(name);
    }
    // Both ends were seen, so the kills fell inside the copy as well as after it.
    EXPECT_GT(old, 0);
    // About one delay in six is longer than the measured run, so some of the 50 children should
    // finish before the kill.
    EXPECT_GT(moved, 0);
}

} // namespace

namespace {

TEST_F(RelocateDialog, Screenshot)
{
    const QByteArray folder = qgetenv("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    TRelocateFrom dialog;
    dialog.SetCurrentLocation(Data);
    // The long path shows how the layout copes. Its parent folder does not exist, so the message
    // under the folders is in the picture as well.
    dialog.CopyEdit()->setText(Dir.path() + "/A folder with a rather long name/Hourvane data");
    dialog.show();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral("%1/relocate-dialog@%2x.png")
                                       .arg(QString::fromLocal8Bit(folder))
                                       .arg(qRound(dialog.devicePixelRatioF()))));
}

} // namespace
