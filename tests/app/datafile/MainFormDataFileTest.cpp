// The data file's road at start and at every save: the questions, the files beside the data
// file, failures of every step, and a saver killed part way.

#include "app/datafile/MainFormDataFile.h"

#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include "../AppTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <poll.h>
#include <random>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const QString Version = QStringLiteral("3.1.0.77");

using hvtest::ReadFileBytes;
using hvtest::TFailingOps;
using hvtest::WriteFileBytes;

// Answers the questions from a script and writes down what was asked.
class TScriptedPrompter final : public IDataFilePrompter
{
public:
    std::deque<TAnswer> Answers;
    QString Located;
    QStringList Asked;
    // Runs while a question is open (the user has not answered yet).
    std::function<void()> WhileAsking;

    TAnswer AskRecovery(const QString& text) override { return Next("recovery", text); }
    TAnswer AskNotFound(const QString& text) override { return Next("not found", text); }
    QString LocateFile(const QString& title, const QString& filter, const QString&) override
    {
        Asked << QStringLiteral("locate: ") + title + QStringLiteral(" ") + filter;
        if (WhileAsking)
            WhileAsking();
        return Located;
    }
    std::function<void()> OnMessage;

    void ShowMessage(const QString& text) override
    {
        Asked << QStringLiteral("message: ") + text;
        if (OnMessage)
            OnMessage();
        if (WhileAsking)
            WhileAsking();
    }
    bool AskLoadBackup(const QString& text) override { return Next("backup", text) == paOK; }

private:
    TAnswer Next(const char* kind, const QString& text)
    {
        Asked << QLatin1String(kind) + QStringLiteral(": ") + text;
        if (WhileAsking)
            WhileAsking();
        if (Answers.empty()) {
            ADD_FAILURE() << "unscripted question " << kind;
            return paClose;
        }
        const TAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
};

class MainFormDataFile : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetExecutablePath(Dir.path() + QStringLiteral("/hourvane"));
        ResetFolderCache();
        ResetStorageFormCache();
        DestroyHourvane();
        SetClock(&Clock);
        SetHourvanePopupFactory(nullptr);
        Root = GetHourvane();
        Folder = GetDataFolder();
    }
    void TearDown() override
    {
        File.reset();
        DestroyHourvane();
        SetClock(nullptr);
        SetExecutablePath(QString());
        ResetFolderCache();
        ResetStorageFormCache();
    }

    // A program start: a fresh root and the road that loads into it.
    TMainFormDataFile& Start()
    {
        File.reset();
        DestroyHourvane();
        Root = GetHourvane();
        File = std::make_unique<TMainFormDataFile>(*Root, Prompter, Version, Ops);
        QObject::connect(File.get(), &TMainFormDataFile::SaveFailed,
                         [this](const QString& message) { Warnings << message; });
        QObject::connect(File.get(), &TMainFormDataFile::SavedWithNews,
                         [this](const QString& message) { News << message; });
        return *File;
    }

    QString Path(const QString& name) const { return Folder + QLatin1Char('/') + name; }

    // The files of the data folder, settings.xml aside.
    QStringList Files() const
    {
        QStringList names = QDir(Folder).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("settings.xml"));
        names.sort();
        return names;
    }

    // A data file of another program run: one project of the given name; saved at SaveTime
    // when given, else written by a version that did not store it.
    static QByteArray DataBytes(const QString& projectName, bool binary,
                                const QString& version = Version, double saveTime = 0)
    {
        THourvane other;
        other.Projects().Add()->SetUniqueName(projectName);
        QByteArray bytes;
        EXPECT_TRUE(SaveHourvaneDataBytes(other, binary, bytes, [&](TTreeFilerNode& doc) {
            doc.WriteString(QStringLiteral("HVANVersion"), version);
            if (saveTime != 0)
                doc.WriteDouble(QStringLiteral("SaveTime"), saveTime);
        }));
        return bytes;
    }

    QStringList ProjectNames() const
    {
        QStringList names;
        for (THourvaneProject* project : Root->Projects())
            names << project->GetName();
        return names;
    }

    // A backup beside the data file, written HoursAgo hours before the fake clock's now.
    void Backup(const QString& name, const QByteArray& bytes, double hoursAgo)
    {
        WriteFileBytes(Path(name), bytes);
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(SerialToDateTime(Now() - hoursAgo / 24.0),
                                     QFileDevice::FileModificationTime));
    }

    // The project names a data file holds.
    static QStringList NamesIn(const QByteArray& bytes)
    {
        THourvane other;
        TTreeFilerNode document;
        QString error;
        EXPECT_TRUE(LoadHourvaneDataBytes(other, bytes, document, &error)) << error.toStdString();
        QStringList names;
        for (THourvaneProject* project : other.Projects())
            names << project->GetName();
        return names;
    }

    QTemporaryDir Dir;
    QString Folder;
    TFakeClock Clock{EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0)};
    THourvane* Root = nullptr;
    TScriptedPrompter Prompter;
    std::shared_ptr<TFailingOps> Ops = std::make_shared<TFailingOps>();
    std::unique_ptr<TMainFormDataFile> File;
    QStringList Warnings;
    QStringList News;
    // No backup is a second name of the live data file: a change of the data file in place
    // (truncated, overwritten by another program) reaches no backup.
    void ExpectNoBackupSharesTheDataFile(const QString& dataName = "HourvaneData.xml") const
    {
        struct stat data = {};
        ASSERT_EQ(::stat(QFile::encodeName(Path(dataName)).constData(), &data), 0);
        EXPECT_EQ(data.st_nlink, 1u) << dataName.toStdString();
        for (const QString& name : Files()) {
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(Path(name)).constData(), &info), 0);
            if (name != dataName) {
                EXPECT_NE(info.st_ino, data.st_ino) << name.toStdString();
            }
        }
    }

    // The data folder before a load, for the cases that must leave it alone.
    QStringList Before;
    std::map<QString, QByteArray> Contents;
};

// --- The save road ---

struct TIntervalCase
{
    THourvaneBackupInterval Interval;
    double Advance; // days to the next period
    const char* First;
    const char* Next;
};

// Four saves in one run, the last in the next period, then a restart and a save: the files
// beside the data file, the rotating number across the runs and what each period backup holds.
TEST_F(MainFormDataFile, SaveRoadPerBackupInterval)
{
    const TIntervalCase cases[] = {
        {pbiHour, 1.0 / 24, "HourvaneData-20240312-09.bak", "HourvaneData-20240312-10.bak"},
        {pbiDay, 1, "HourvaneData-20240312.bak", "HourvaneData-20240313.bak"},
        {pbiWeek, 7, "HourvaneData-2024-11.bak", "HourvaneData-2024-12.bak"},
        {pbiMonth, 31, "HourvaneData-2024-03.bak", "HourvaneData-2024-04.bak"},
        {pbiNone, 1, "HourvaneData.bak", "HourvaneData.bak"},
    };
    for (const TIntervalCase& c : cases) {
        SCOPED_TRACE(c.First);
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        Clock.SetNow(EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0));

        // First run: the initial projects, written at once.
        TMainFormDataFile& file = Start();
        ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
        Root->SetBackupInterval(c.Interval);
        EXPECT_EQ(Files(), QStringList({"HourvaneData-01.bak", "HourvaneData.xml"}));

        QByteArray before;
        for (int save = 2; save <= 4; ++save) {
            if (save == 4)
                Clock.AdvanceSeconds(c.Advance * 86400);
            Root->Projects().Add()->SetUniqueName(QStringLiteral("Save %1").arg(save));
            before = ReadFileBytes(Path("HourvaneData.xml"));
            ASSERT_TRUE(file.Save(pmsMessageOnError));
        }
        // The period backup and the rotating one hold the data file as it was before the latest
        // save: the file the data file left.
        EXPECT_EQ(ReadFileBytes(Path(c.Next)), before);
        EXPECT_EQ(NamesIn(ReadFileBytes(Path(c.Next))).size(), 3);
        if (c.Interval != pbiNone) {
            EXPECT_EQ(NamesIn(ReadFileBytes(Path(c.First))).size(), 2);
        }
        EXPECT_EQ(ReadFileBytes(Path("HourvaneData-01.bak")), before);
        ExpectNoBackupSharesTheDataFile();

        // The next run goes on with the rotating number where this one stopped.
        Start();
        ASSERT_EQ(File->LoadAtStart(), TDataFileLoadResult::lrRead);
        EXPECT_EQ(File->Keys().ArchiveNr, 1);
        EXPECT_EQ(ProjectNames().size(), 4);
        before = ReadFileBytes(Path("HourvaneData.xml"));
        ASSERT_TRUE(File->Save(psmSilent));
        EXPECT_EQ(ReadFileBytes(Path("HourvaneData-02.bak")), before);
        ExpectNoBackupSharesTheDataFile();

        QStringList expected = {"HourvaneData-00.bak",  "HourvaneData-01.bak",
                                "HourvaneData-02.bak",  "HourvaneData.xml",
                                QLatin1String(c.First), QLatin1String(c.Next)};
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(Files(), expected);
        for (const QString& name : Files()) {
            struct stat info = {};
            ASSERT_EQ(::stat(QFile::encodeName(Path(name)).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u) << name.toStdString();
        }
        EXPECT_TRUE(Prompter.Asked.isEmpty()) << Prompter.Asked.join(" | ").toStdString();
    }
}

// The window's keys come back as written, the version leads the document, and a key whose
// owner is not built yet (the intro tour) is written back as it was read.
TEST_F(MainFormDataFile, WindowKeysSurviveARestart)
{
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    file.OnGatherKeys = [](TMainFormKeys& keys) {
        keys.Debug = true;
        keys.Top = 40;
        keys.Left = -1200;
        keys.Width = 1300;
        keys.Height = 700;
        keys.UpdateUser = 2;
        keys.ProjectGrouping = 1;
        keys.ColumnWidths.SetByName(QStringLiteral("Description"), 321);
        keys.ColumnWidths.SetByName(QStringLiteral("StartTime"), 88);
        keys.PopupVisible = false;
        keys.Layout = 1;
        keys.HelpEnabled = true;
        keys.IncludeSeconds = true;
        keys.InvoiceTemplateDLL = QStringLiteral("invoiceClassic.so");
        keys.IntroHints = std::make_shared<TTreeFilerNode>();
        keys.IntroHints->Node(QStringLiteral("Project"))->WriteBool(QStringLiteral("Done"), true);
    };
    ASSERT_TRUE(file.Save(psmSilent));
    const QByteArray xml = ReadFileBytes(Path("HourvaneData.xml"));
    EXPECT_LT(xml.indexOf("HVANVersion"), xml.indexOf("<Projects"));
    EXPECT_LT(xml.indexOf("<Projects"), xml.indexOf("<Debug"));
    EXPECT_LT(xml.indexOf("<InvoiceTemplateDLL"), xml.indexOf("<IntroHints"));

    Start();
    ASSERT_EQ(File->LoadAtStart(), TDataFileLoadResult::lrRead);
    const TMainFormKeys& keys = File->Keys();
    EXPECT_TRUE(keys.Debug);
    EXPECT_EQ(keys.Top, 40);
    EXPECT_EQ(keys.Left, -1200);
    EXPECT_EQ(keys.Width, 1300);
    EXPECT_EQ(keys.Height, 700);
    EXPECT_EQ(keys.UpdateUser, 2);
    EXPECT_EQ(keys.ProjectGrouping, 1);
    EXPECT_EQ(keys.ArchiveNr, 2);
    EXPECT_EQ(keys.ColumnWidths.GetByName(QStringLiteral("Description")), 321);
    EXPECT_EQ(keys.ColumnWidths.GetByName(QStringLiteral("StartTime")), 88);
    EXPECT_FALSE(keys.PopupVisible);
    EXPECT_EQ(keys.Layout, 1);
    EXPECT_TRUE(keys.HelpEnabled);
    EXPECT_TRUE(keys.IncludeSeconds);
    EXPECT_EQ(keys.InvoiceTemplateDLL, QStringLiteral("invoiceClassic.so"));
    ASSERT_TRUE(keys.IntroHints);
    EXPECT_TRUE(keys.IntroHints->Node(QStringLiteral("Project"))->ReadBool("Done", false));
    // Written back untouched by a run that does not know the tour.
    ASSERT_TRUE(File->Save(psmSilent));
    EXPECT_TRUE(ReadFileBytes(Path("HourvaneData.xml")).contains("<Done"));
}

// --- Failures of each step ---

struct TFailureCase
{
    const char* Name;
    std::set<QString> Fail;
    bool EncodeXmlFails;
    bool EncodeBinaryFails;
    bool StaleRecovery;
    bool Saved;
    QStringList Messages;
    // What stands beside the data file afterwards (settings.xml aside).
    QStringList FilesAfter;
};

// The data file of the last good save stays readable and in place whatever step fails; a
// failure that stops the save says so, in a box when the user asked, else once in a balloon.
TEST_F(MainFormDataFile, WriteFailuresKeepTheDataFile)
{
    const QString notSaved = QStringLiteral("File did not save (medium not writable?)...");
    const QString removeFailed = QStringLiteral("Cannot remove existing file...");
    const QString xmlFailed =
        QStringLiteral("Write xml data to stream failed, switch to binary mode...");
    const QString binaryFailed = QStringLiteral("Write binary data to stream failed...");
    const QStringList usual = {"HourvaneData-01.bak", "HourvaneData-02.bak",
                               "HourvaneData-20240312.bak", "HourvaneData.xml"};
    const TFailureCase cases[] = {
        {"nothing fails", {}, false, false, false, true, {}, usual},
        {"data file",
         {"write HourvaneData.xml"},
         false,
         false,
         false,
         false,
         {notSaved},
         // The data file stays: no period backup of it, and the rotating one is a copy.
         {"HourvaneData-01.bak", "HourvaneData-02.bak", "HourvaneData.recovery",
          "HourvaneData.xml"}},
        {"recovery", {"write HourvaneData.recovery"}, false, false, false, true, {}, usual},
        {"stale recovery",
         {"write HourvaneData.recovery", "remove HourvaneData.recovery"},
         false,
         false,
         true,
         false,
         {removeFailed},
         {"HourvaneData-01.bak", "HourvaneData.recovery", "HourvaneData.xml"}},
        {"rotating backup",
         {"write HourvaneData-02.bak"},
         false,
         false,
         false,
         true,
         {},
         {"HourvaneData-01.bak", "HourvaneData-20240312.bak", "HourvaneData.xml"}},
        {"hard link", {"link HourvaneData-20240312.bak.tmp"}, false, false, false, true, {}, usual},
        {"hard link and copy",
         {"link HourvaneData-20240312.bak.tmp", "write HourvaneData-20240312.bak"},
         false,
         false,
         false,
         true,
         {},
         {"HourvaneData-01.bak", "HourvaneData-02.bak", "HourvaneData.xml"}},
        {"period rename",
         {"rename HourvaneData-20240312.bak"},
         false,
         false,
         false,
         true,
         {},
         {"HourvaneData-01.bak", "HourvaneData-02.bak", "HourvaneData.xml"}},
        // The recovery file cannot take the data file's place: the bytes are written again.
        {"recovery not renamed", {"rename HourvaneData.xml"}, false, false, false, true, {}, usual},
        {"recovery not removed",
         {"rename HourvaneData.xml", "remove HourvaneData.recovery"},
         false,
         false,
         false,
         true,
         {},
         {"HourvaneData-01.bak", "HourvaneData-02.bak", "HourvaneData-20240312.bak",
          "HourvaneData.recovery", "HourvaneData.xml"}},
        {"both forms",
         {},
         true,
         true,
         false,
         false,
         {xmlFailed, binaryFailed},
         {"HourvaneData-01.bak", "HourvaneData.xml"}},
        // The XML text cannot be made: the binary form takes over for good, and the XML file
        // becomes the period backup.
        {"xml form",
         {},
         true,
         false,
         false,
         true,
         {xmlFailed},
         {"HourvaneData-01.bak", "HourvaneData-02.bak", "HourvaneData-20240312.bak",
          "HourvaneData.bin"}},
    };
    for (const bool userAsked : {true, false}) {
        for (const TFailureCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (userAsked ? " (asked)" : " (silent)"));
            QDir(Folder).removeRecursively();
            QDir().mkpath(Folder);
            SetBinaryFileMode(false);
            Ops->Fail.clear();
            Ops->EncodeXmlFails = Ops->EncodeBinaryFails = false;
            TMainFormDataFile& file = Start();
            ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
            Root->SetBackupInterval(pbiDay);
            const QByteArray old = ReadFileBytes(Path("HourvaneData.xml"));
            if (c.StaleRecovery)
                WriteFileBytes(Path("HourvaneData.recovery"), "stale");

            Ops->Fail = c.Fail;
            Ops->EncodeXmlFails = c.EncodeXmlFails;
            Ops->EncodeBinaryFails = c.EncodeBinaryFails;
            Root->Projects().Add()->SetUniqueName(QStringLiteral("New"));
            Prompter.Asked.clear();
            Warnings.clear();
            EXPECT_EQ(file.Save(userAsked ? pmsMessageOnError : psmSilent), c.Saved);
            if (userAsked) {
                QStringList shown;
                for (const QString& message : c.Messages)
                    shown << QStringLiteral("message: ") + message;
                EXPECT_EQ(Prompter.Asked, shown);
                EXPECT_TRUE(Warnings.isEmpty());
            } else {
                EXPECT_TRUE(Prompter.Asked.isEmpty());
                EXPECT_EQ(Warnings, c.Messages.mid(0, 1));
            }
            EXPECT_EQ(Files(), c.FilesAfter);
            if (c.Saved) {
                const QString dataFile = QFile::exists(Path("HourvaneData.bin"))
                                             ? Path("HourvaneData.bin")
                                             : Path("HourvaneData.xml");
                EXPECT_EQ(NamesIn(ReadFileBytes(dataFile)).size(), 2);
            } else {
                EXPECT_EQ(ReadFileBytes(Path("HourvaneData.xml")), old);
                if (c.Fail.count("write HourvaneData.xml")) {
                    EXPECT_EQ(NamesIn(ReadFileBytes(Path("HourvaneData.recovery"))).size(), 2);
                }
            }
            for (const QString& name : Files())
                EXPECT_FALSE(name.contains(QStringLiteral("$$$")) || name.endsWith(".tmp"));
            ExpectNoBackupSharesTheDataFile(
                QFile::exists(Path("HourvaneData.bin")) ? "HourvaneData.bin" : "HourvaneData.xml");
        }
    }
}

namespace {

// What the program writes to its log (Qt's warnings), from any thread.
std::mutex LoggedMutex;
QStringList Logged;

void KeepLogged(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const std::lock_guard lock(LoggedMutex);
    Logged << text;
}

} // namespace

// The binary form's encoder made data that does not read back as the model (a byte of it
// changed before the save's check): the save keeps the binary data file, writes the XML form
// instead and stays with it, says why in the log and tells the user, as news and not as a
// failure, that the data is safe in the XML form; the next start loads what the fallback saved.
// A failure after that is still a failure, and one warning.
TEST_F(MainFormDataFile, FaultyBinaryDataFallsBackToTheXmlForm)
{
    for (const bool userAsked : {true, false}) {
        SCOPED_TRACE(userAsked ? "asked" : "silent");
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        SetBinaryFileMode(true);
        Ops->PlantBinaryFault = false;
        TMainFormDataFile& file = Start();
        ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
        Root->SetBackupInterval(pbiDay);
        const QByteArray old = ReadFileBytes(Path("HourvaneData.bin"));
        ASSERT_FALSE(old.isEmpty());

        Ops->PlantBinaryFault = true;
        Root->Projects().Add()->SetUniqueName(QStringLiteral("New"));
        Prompter.Asked.clear();
        Warnings.clear();
        News.clear();
        {
            const std::lock_guard lock(LoggedMutex);
            Logged.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(KeepLogged);
        const bool saved = file.Save(userAsked ? pmsMessageOnError : psmSilent);
        qInstallMessageHandler(previous);
        EXPECT_TRUE(saved);

        const QString why = QStringLiteral("The compressed data does not read back as the content");
        EXPECT_TRUE(Warnings.isEmpty()) << "nothing failed: " << Warnings.join('|').toStdString();
        const QStringList told = userAsked ? Prompter.Asked : News;
        ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
        const QString news = told[0].mid(userAsked ? 9 : 0);
        EXPECT_TRUE(!userAsked || told[0].startsWith("message: ")) << told[0].toStdString();
        EXPECT_TRUE(news.startsWith(
            "Your data was saved in the XML form: the binary form could not be written ("))
            << news.toStdString();
        EXPECT_TRUE(news.contains(why)) << news.toStdString();
        EXPECT_TRUE(news.endsWith(
            ").\r\nNothing was lost; from now on the data file is kept in the XML form."))
            << news.toStdString();
        {
            const std::lock_guard lock(LoggedMutex);
            ASSERT_EQ(Logged.size(), 1) << Logged.join('|').toStdString();
            EXPECT_TRUE(Logged[0].contains(why)) << Logged[0].toStdString();
        }

        // The old binary file was never replaced: the save moved it whole to the period backup,
        // as a change of form does, and the data file is the XML one with the new project.
        EXPECT_EQ(Files(), QStringList({"HourvaneData-01.bak", "HourvaneData-02.bak",
                                        "HourvaneData-20240312.bak", "HourvaneData.xml"}));
        EXPECT_EQ(ReadFileBytes(Path("HourvaneData-20240312.bak")), old);
        const QByteArray xml = ReadFileBytes(Path("HourvaneData.xml"));
        EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(40).toStdString();
        EXPECT_TRUE(NamesIn(xml).contains(QStringLiteral("New")));
        EXPECT_FALSE(GetBinaryFileMode(true));

        // The next start finds the XML form, and its saves stay with it.
        Ops->PlantBinaryFault = false;
        ASSERT_EQ(Start().LoadAtStart(), TDataFileLoadResult::lrRead);
        EXPECT_TRUE(ProjectNames().contains(QStringLiteral("New")));
        Prompter.Asked.clear();
        EXPECT_TRUE(File->Save(pmsMessageOnError));
        EXPECT_TRUE(Prompter.Asked.isEmpty());
        EXPECT_FALSE(QFile::exists(Path("HourvaneData.bin")));
        EXPECT_TRUE(NamesIn(ReadFileBytes(Path("HourvaneData.xml"))).contains("New"));
    }
    SetBinaryFileMode(false);
}

// The binary form failed and the XML form could not be put in place either: nothing was saved,
// and that is a failure, said as one, with why the binary form failed first.
TEST_F(MainFormDataFile, FaultyBinaryDataWhoseXmlFormFailsTooIsAFailure)
{
    SetBinaryFileMode(true);
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    Ops->PlantBinaryFault = true;
    Ops->Fail = {"write HourvaneData.xml"};
    Root->Projects().Add()->SetUniqueName(QStringLiteral("New"));
    Warnings.clear();
    News.clear();
    EXPECT_FALSE(file.Save(psmSilent));
    EXPECT_TRUE(News.isEmpty()) << News.join('|').toStdString();
    ASSERT_EQ(Warnings.size(), 1);
    EXPECT_TRUE(Warnings[0].startsWith("Write binary data to stream failed ("))
        << Warnings[0].toStdString();
    EXPECT_TRUE(Warnings[0].endsWith("switch to xml mode...")) << Warnings[0].toStdString();
    Ops->Fail.clear();
    Ops->PlantBinaryFault = false;
    SetBinaryFileMode(false);
}

// A silent save that keeps failing warns once; after a good save the next failure warns again.
// The final save the user asked for shows its failure in a box, and nothing saves after it.
TEST_F(MainFormDataFile, SilentFailuresWarnOnceAndTheFinalSaveIsTheLast)
{
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    int saved = 0;
    QObject::connect(&file, &TMainFormDataFile::Saved, [&saved] { ++saved; });
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(file.Save(psmSilent));
    EXPECT_FALSE(file.Save(psmSilent));
    EXPECT_EQ(Warnings.size(), 1);
    Ops->Fail.clear();
    EXPECT_TRUE(file.Save(psmSilent));
    EXPECT_EQ(saved, 1);
    // The failed saves kept the rotating backups (copies of the data file that stayed) and made
    // no period backup, which would have been the data file itself; no second name of it is
    // left over.
    EXPECT_EQ(Files(),
              QStringList({"HourvaneData-00.bak", "HourvaneData-01.bak", "HourvaneData-02.bak",
                           "HourvaneData-20240312.bak", "HourvaneData.xml"}));
    ExpectNoBackupSharesTheDataFile();
    Ops->Fail = {"write HourvaneData.xml"};
    EXPECT_FALSE(file.Save(psmSilent));
    EXPECT_EQ(Warnings.size(), 2);

    // Asked as the program ends: the reason, and the recovery file that keeps the data.
    Prompter.Asked.clear();
    EXPECT_FALSE(file.SaveForClose(true));
    ASSERT_EQ(Prompter.Asked.size(), 1);
    EXPECT_TRUE(Prompter.Asked[0].startsWith(
        "message: Your changes could not be saved: the data file \"" + Path("HourvaneData.xml") +
        "\" could not be written (medium not writable?).\r\nA copy of them is kept in \"" +
        Path("HourvaneData.recovery") + "\""))
        << Prompter.Asked[0].toStdString();
    Ops->Fail.clear();
    EXPECT_FALSE(file.Save(pmsMessageOnError));
    EXPECT_FALSE(file.SaveForClose(false));
}

// Holds the save worker once it has made its bytes, until the test opens it.
class TWorkerGate
{
public:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(fLock);
        ++fArrived;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fOpen; });
    }
    bool WaitForArrivals(int count)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::seconds(30), [&] { return fArrived >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fOpen = true;
        fChanged.notify_all();
    }
    int Arrived()
    {
        std::lock_guard<std::mutex> lock(fLock);
        return fArrived;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    int fArrived = 0;
    bool fOpen = false;
};

// Requests behind a slow save join one waiting save, whose snapshot is taken when it starts:
// the newest state is written once, after the older one, and every request gets its answer on
// the main thread through the event loop.
TEST_F(MainFormDataFile, RequestsBehindASlowSaveWriteTheNewestStateOnce)
{
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    int saved = 0;
    QObject::connect(&file, &TMainFormDataFile::Saved, [&saved] { ++saved; });
    QStringList answers;
    const auto answer = [&answers](const char* name) {
        return [&answers, name](bool ok) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            answers << QLatin1String(name) + (ok ? QStringLiteral(" saved") : QStringLiteral(""));
        };
    };
    TWorkerGate gate;
    QStringList written;
    Ops->AfterEncode = [&gate] { gate.Pass(); };

    Root->Projects().Add()->SetUniqueName(QStringLiteral("A"));
    file.RequestSave(psmSilent, TSaveKind::skDataOnly, answer("A"));
    ASSERT_TRUE(gate.WaitForArrivals(1));
    for (const char* name : {"B", "C", "D"}) {
        Root->Projects().Add()->SetUniqueName(QLatin1String(name));
        file.RequestSave(psmSilent, TSaveKind::skDataOnly, answer(name));
    }
    EXPECT_TRUE(file.SaveInProgress());
    EXPECT_TRUE(answers.isEmpty()) << "nothing returns before its save is done";
    gate.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !file.SaveInProgress(); }, 30000));
    EXPECT_EQ(gate.Arrived(), 2) << "one save for the three requests behind the first";
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(answers, QStringList({"A saved", "B saved", "C saved", "D saved"}));
    EXPECT_EQ(NamesIn(ReadFileBytes(Path("HourvaneData.xml"))),
              QStringList({"Demo Project", "A", "B", "C", "D"}));
    Ops->AfterEncode = nullptr;
}

// The final save while another one is in flight: that one ends, then the newest state is
// written, before the final save returns.
TEST_F(MainFormDataFile, AFinalSaveWaitsForTheOneInFlightAndWritesTheNewestState)
{
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    TWorkerGate gate;
    Ops->AfterEncode = [&gate] { gate.Pass(); };
    Root->Projects().Add()->SetUniqueName(QStringLiteral("In flight"));
    file.RequestSave(psmSilent);
    ASSERT_TRUE(gate.WaitForArrivals(1));
    Root->Projects().Add()->SetUniqueName(QStringLiteral("Last"));
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    EXPECT_TRUE(file.SaveForClose(false));
    opener.join();
    EXPECT_FALSE(file.SaveInProgress());
    EXPECT_EQ(gate.Arrived(), 2);
    EXPECT_EQ(NamesIn(ReadFileBytes(Path("HourvaneData.xml"))),
              QStringList({"Demo Project", "In flight", "Last"}));
    Ops->AfterEncode = nullptr;
}

// Ctrl+S shows " - Saving..." until its save is done while the event loop runs on; a second
// press meanwhile keeps the caption, and the caption from before comes back once.
TEST_F(MainFormDataFile, TheKeyboardSaveKeepsItsCaptionUntilDoneWithoutHoldingTheLoop)
{
    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    TWorkerGate gate;
    Ops->AfterEncode = [&gate] { gate.Pass(); };
    QString caption = QStringLiteral("Hourvane");
    const auto get = [&caption] { return caption; };
    const auto set = [&caption](const QString& text) { caption = text; };
    file.SaveFromKeyboard(get, set);
    EXPECT_EQ(caption, "Hourvane - Saving...");
    ASSERT_TRUE(gate.WaitForArrivals(1));
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran; }, 5000)) << "the event loop runs";
    file.SaveFromKeyboard(get, set);
    EXPECT_EQ(caption, "Hourvane - Saving...");
    QTest::qWait(200);
    EXPECT_EQ(caption, "Hourvane - Saving...") << "not before the save is done";
    gate.Open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption == "Hourvane"; }, 30000));
    EXPECT_FALSE(file.SaveInProgress());
    Ops->AfterEncode = nullptr;
}

// A disk that is full or a folder that takes no writes: the failure is told on the main
// thread, the data file stays byte for byte, and the next request saves once the disk takes
// writes again. The full disk is a small tmpfs where this process may mount one.
TEST_F(MainFormDataFile, AFullDiskOrReadOnlyFolderKeepsTheFileAndTheNextRequestRetries)
{
    for (const bool fullDisk : {true, false}) {
        SCOPED_TRACE(fullDisk ? "full disk" : "read-only folder");
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        const QByteArray mountPoint = QFile::encodeName(Folder);
        if (fullDisk && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=96k") != 0) {
            std::cout << "[ NOTE ] no tmpfs here (" << std::strerror(errno)
                      << "): the full disk is not tried\n";
            continue;
        }
        struct TUnmount
        {
            bool Mounted;
            QByteArray Point;
            ~TUnmount()
            {
                if (Mounted)
                    ::umount2(Point.constData(), MNT_DETACH);
            }
        } unmount{fullDisk, mountPoint};

        TMainFormDataFile& file = Start();
        ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
        const QByteArray old = ReadFileBytes(Path("HourvaneData.xml"));
        THourvaneProject* project = Root->Projects()[0];
        if (fullDisk) {
            // Far more than the disk holds.
            for (int i = 0; i < 3000; ++i)
                project->Activities().Add(true)->SetDescription(QString(40, QLatin1Char('x')));
        } else {
            Ops->ReadOnly = true;
            project->SetUniqueName(QStringLiteral("Renamed"));
        }
        Prompter.Asked.clear();
        bool finished = false;
        bool result = true;
        Qt::HANDLE shownOn = nullptr;
        const Qt::HANDLE mainThread = QThread::currentThreadId();
        Prompter.OnMessage = [&shownOn] { shownOn = QThread::currentThreadId(); };
        file.RequestSave(pmsMessageOnError, TSaveKind::skWithBackups, [&](bool ok) {
            finished = true;
            result = ok;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
        EXPECT_FALSE(result);
        EXPECT_EQ(Prompter.Asked,
                  QStringList({"message: File did not save (medium not writable?)..."}));
        EXPECT_EQ(shownOn, mainThread) << "the message waits for the main thread";
        EXPECT_EQ(ReadFileBytes(Path("HourvaneData.xml")), old);

        // Room again: the next request writes.
        Ops->ReadOnly = false;
        project->Activities().Clear();
        project->SetUniqueName(QStringLiteral("After"));
        EXPECT_TRUE(file.Save(pmsMessageOnError));
        EXPECT_EQ(NamesIn(ReadFileBytes(Path("HourvaneData.xml"))), QStringList({"After"}));
        Prompter.OnMessage = nullptr;
        File.reset();
    }
}

// A data file that is a symbolic link (into a synced folder): the save replaces the file it
// points to and keeps the link, and the period backup holds the bytes the save replaced, not
// a name that shows every later save.
TEST_F(MainFormDataFile, APeriodBackupOfALinkedDataFileKeepsTheOldBytes)
{
    const QString synced = Dir.path() + QStringLiteral("/synced");
    QDir().mkpath(synced);
    QDir().mkpath(Folder);
    WriteFileBytes(synced + "/HourvaneData.xml", DataBytes(QStringLiteral("First"), false));
    ASSERT_TRUE(QFile::link(synced + "/HourvaneData.xml", Path("HourvaneData.xml")));
    WriteFileBytes(Path("HourvaneData-00.bak"), DataBytes(QStringLiteral("First"), false));

    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrRead);
    Root->SetBackupInterval(pbiDay);
    for (const char* name : {"Second", "Third", "Fourth"}) {
        SCOPED_TRACE(name);
        const QByteArray before = ReadFileBytes(Path("HourvaneData.xml"));
        Root->Projects()[0]->SetUniqueName(QLatin1String(name));
        ASSERT_TRUE(file.Save(psmSilent));
        const QFileInfo backup(Path("HourvaneData-20240312.bak"));
        EXPECT_FALSE(backup.isSymLink());
        EXPECT_EQ(ReadFileBytes(backup.filePath()), before);
        EXPECT_TRUE(QFileInfo(Path("HourvaneData.xml")).isSymLink());
        EXPECT_EQ(NamesIn(ReadFileBytes(synced + "/HourvaneData.xml")),
                  QStringList({QLatin1String(name)}));
    }
}

// The final save comes before the cloud is asked, and again only when the answer changed the
// model.
TEST_F(MainFormDataFile, FinalSaveAroundTheCloudPost)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        TMainFormDataFile& file = Start();
        ASSERT_NE(file.LoadAtStart(), TDataFileLoadResult::lrClosed);
        THourvaneProject* cloud = Root->Projects().Add();
        cloud->SetUniqueName(QStringLiteral("Shared"));
        cloud->SetdbID(17);
        cloud->Activities().Add(true)->SetModifiedState(msModified);
        Root->SetCloudConnectionMode(cmConnected);
        int saves = 0;
        file.OnGatherKeys = [&](TMainFormKeys&) { ++saves; };
        bool asked = false;
        EXPECT_TRUE(file.SaveForClose(false, [&] {
            asked = true;
            // The local changes are on disk before the cloud is asked.
            EXPECT_TRUE(NamesIn(ReadFileBytes(Path("HourvaneData.xml"))).contains("Shared"));
            return changed;
        }));
        EXPECT_TRUE(asked);
        EXPECT_EQ(saves, changed ? 2 : 1);
        EXPECT_TRUE(file.SavedForClose());
    }
}

// --- The load's decisions ---

struct TLoadCase
{
    const char* Name;
    std::function<void(MainFormDataFile&)> Arrange;
    std::deque<IDataFilePrompter::TAnswer> Answers;
    TDataFileLoadResult Result;
    // What was asked, each entry the start of one question or message.
    QStringList Asked;
    std::function<void(MainFormDataFile&)> Check;
};

TEST_F(MainFormDataFile, LoadDecisions)
{
    using P = IDataFilePrompter;
    using R = TDataFileLoadResult;
    const QByteArray data = DataBytes(QStringLiteral("From data"), false);
    const QByteArray recovery = DataBytes(QStringLiteral("From recovery"), false);
    const QString recoveryQuestion = QStringLiteral(
        "recovery: The application has been closed incorrectly. Would you like to load the "
        "recovery file?\r\r- Press \"Close\" to close Hourvane directly\r- Press \"Ignore\" to "
        "remove the recovery file");
    const QString notFound = QStringLiteral("not found: Cannot find the configuration \"");
    const QString cannotRead = QStringLiteral("message: Cannot read the configuration \"");
    const QString locate = QStringLiteral(
        "locate: Locate Hourvane file Hourvane files (*.xml)|*.xml|Hourvane Backups (*.bak)|*.bak");
    // The first box of a damaged data file with a backup offers it; it does not speak of the
    // configuration or of closing first.
    const QString offer = QStringLiteral("backup: The data file \"");
    // A start that loaded a backup in place of the damaged data file: the backup's content is
    // the data, the damaged file kept under Kept, and every other file as it was.
    const auto restored = [](MainFormDataFile& t, const QString& project, const QString& dataName,
                             const QString& kept) {
        EXPECT_FALSE(t.Prompter.Asked[0].contains("configuration"));
        EXPECT_FALSE(t.Prompter.Asked[0].contains("will be closed"));
        EXPECT_EQ(t.ProjectNames(), QStringList({project}));
        EXPECT_FALSE(t.File->LoadFailTerminated());
        EXPECT_EQ(ReadFileBytes(t.Path(kept)), t.Contents[dataName]);
        struct stat info = {};
        ASSERT_EQ(::stat(QFile::encodeName(t.Path(kept)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(NamesIn(ReadFileBytes(t.Path(dataName))), QStringList({project}));
        QStringList expected = t.Before;
        expected << kept;
        expected.sort();
        EXPECT_EQ(t.Files(), expected);
        for (const QString& name : t.Before) {
            if (name != dataName) {
                EXPECT_EQ(ReadFileBytes(t.Path(name)), t.Contents[name]) << name.toStdString();
            }
        }
        t.ExpectNoBackupSharesTheDataFile(dataName);
    };
    auto withRecovery = [=](MainFormDataFile& t) {
        WriteFileBytes(t.Path("HourvaneData.xml"), data);
        WriteFileBytes(t.Path("HourvaneData.recovery"), recovery);
    };
    auto withBackupOnly = [=](MainFormDataFile& t) {
        WriteFileBytes(t.Path("HourvaneData-00.bak"), data);
    };
    // The start gave up: nothing on disk changed and nothing will be saved.
    auto untouched = [](MainFormDataFile& t) {
        EXPECT_TRUE(t.File->LoadFailTerminated());
        EXPECT_EQ(t.Files(), t.Before);
        for (const QString& name : t.Files())
            EXPECT_EQ(ReadFileBytes(t.Path(name)), t.Contents[name]) << name.toStdString();
        EXPECT_FALSE(t.File->Save(pmsMessageOnError));
        EXPECT_EQ(t.Files(), t.Before);
    };

    const TLoadCase cases[] = {
        {"recovery OK",
         withRecovery,
         {P::paOK},
         R::lrRead,
         {recoveryQuestion},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"From recovery"}));
             EXPECT_EQ(NamesIn(ReadFileBytes(t.Path("HourvaneData.xml"))),
                       QStringList({"From recovery"}));
             // The data file as it was found, copied aside with the date and time.
             EXPECT_EQ(ReadFileBytes(t.Path("HourvaneData_recovery_backup_20240312_0900.bak")),
                       data);
             EXPECT_FALSE(QFile::exists(t.Path("HourvaneData.recovery")));
         }},
        {"recovery Ignore",
         withRecovery,
         {P::paIgnore},
         R::lrRead,
         {recoveryQuestion},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"From data"}));
             EXPECT_EQ(t.Files(), t.Before);
             EXPECT_FALSE(t.File->LoadFailTerminated());
         }},
        {"recovery Close", withRecovery, {P::paClose}, R::lrClosed, {recoveryQuestion}, untouched},
        {"recovery unreadable",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data);
             WriteFileBytes(t.Path("HourvaneData.recovery"), "<?xml torn");
         },
         {P::paOK},
         R::lrRead,
         {recoveryQuestion, "message: Cannot read the recovery file \""},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"From data"}));
             EXPECT_EQ(t.Files(), t.Before);
         }},
        {"only the other form",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.bin"), DataBytes("From binary", true));
         },
         {},
         R::lrRead,
         {},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"From binary"}));
             EXPECT_EQ(t.Files(), QStringList({"HourvaneData-01.bak", "HourvaneData-20240312.bak",
                                               "HourvaneData.xml"}));
             EXPECT_EQ(ReadFileBytes(t.Path("HourvaneData-20240312.bak")),
                       t.Contents["HourvaneData.bin"]);
         }},
        {"unreadable file",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data.left(data.size() / 2));
         },
         {},
         R::lrUnreadable,
         {cannotRead},
         untouched},
        {"raising model",
         [=](MainFormDataFile& t) {
             t.Root->Projects().Add()->SetUniqueName(QStringLiteral("Kept"));
             WriteFileBytes(t.Path("HourvaneData.xml"),
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>\n"
                            "<Projects><NODE Name=\"Project[0]\"><Name>Broken</Name>"
                            "<Activities><NODE Name=\"Activity[0]\"><ID>not a number</ID>"
                            "</NODE></Activities></NODE></Projects>\n</NODE>\n");
         },
         {},
         R::lrUnreadable,
         {cannotRead},
         [=](MainFormDataFile& t) {
             untouched(t);
             EXPECT_EQ(t.ProjectNames(), QStringList({"Kept"}));
         }},
        {"no projects",
         [=](MainFormDataFile& t) {
             t.Root->Projects().Add()->SetUniqueName(QStringLiteral("Kept"));
             WriteFileBytes(t.Path("HourvaneData.xml"),
                            "<?xml version=\"1.0\"?>\n<Settings><DataFolder/></Settings>\n");
         },
         {},
         R::lrUnreadable,
         {cannotRead},
         [=](MainFormDataFile& t) {
             untouched(t);
             EXPECT_EQ(t.ProjectNames(), QStringList({"Kept"}));
         }},
        {"install backup",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"),
                            DataBytes("Old", false, "../../x y/<1.0>:" + QString(40, 'v')));
         },
         {},
         R::lrRead,
         {},
         [=](MainFormDataFile& t) {
             const QString name = QStringLiteral("HourvaneData_install_backup_.._.._x_y__1.0__") +
                                  QString(16, 'v') + QStringLiteral("_20240312.bak");
             EXPECT_EQ(t.Files(), QStringList({"HourvaneData.xml", name}));
             EXPECT_EQ(ReadFileBytes(t.Path(name)), t.Contents["HourvaneData.xml"]);
         }},
        {"not found Retry",
         [=](MainFormDataFile& t) {
             withBackupOnly(t);
             WriteFileBytes(t.Dir.path() + "/elsewhere.xml", DataBytes("Located", false));
             t.Prompter.Located = t.Dir.path() + "/elsewhere.xml";
         },
         {P::paRetry},
         R::lrRead,
         {notFound, locate},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"Located"}));
             EXPECT_EQ(NamesIn(ReadFileBytes(t.Path("HourvaneData.xml"))),
                       QStringList({"Located"}));
         }},
        {"not found Retry cancelled",
         withBackupOnly,
         {P::paRetry},
         R::lrClosed,
         {notFound, locate},
         untouched},
        {"not found Ignore",
         withBackupOnly,
         {P::paIgnore},
         R::lrCreated,
         {notFound},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"Demo Project"}));
             EXPECT_TRUE(QFile::exists(t.Path("HourvaneData.xml")));
         }},
        {"not found Close", withBackupOnly, {P::paClose}, R::lrClosed, {notFound}, untouched},
        // An unreadable data file with backups beside it: the backup with the newest content
        // that loads is offered, whatever its name, past a damaged one, before anything is
        // said of closing; Yes keeps the damaged file under a name of its own, never over an
        // earlier one, then the backup becomes the data, every backup left as it was.
        {"unreadable xml, backup Yes",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data.left(data.size() / 2));
             t.Backup("HourvaneData-00.bak", DataBytes("Older", false), 3);
             t.Backup("HourvaneData-01.bak", DataBytes("Newer", true), 2);
             t.Backup("HourvaneData-02.bak", "<?xml damaged", 1);
             t.Backup("HourvaneData-20240311.bak", DataBytes("Dated", false), 0);
         },
         {P::paOK},
         R::lrRead,
         {offer},
         [=](MainFormDataFile& t) {
             EXPECT_TRUE(t.Prompter.Asked[0].contains("saved 2024-03-12 09:00"))
                 << t.Prompter.Asked[0].toStdString();
             restored(t, "Dated", "HourvaneData.xml", "HourvaneData_damaged_20240312_0900.xml");
         }},
        // What a backup holds decides, not when its file was written: a copy made later of
        // older content (the dated one) stands back; one of an earlier version, which stored no
        // time, counts by its file's time.
        {"newest content, not newest file",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data.left(data.size() / 2));
             const double day = EncodeDate(2024, 3, 12);
             t.Backup("HourvaneData-00.bak",
                      DataBytes("Saved last", false, Version, day + EncodeTime(8, 48, 0, 0)), 0.1);
             t.Backup("HourvaneData-20240312.bak",
                      DataBytes("Copied last", false, Version, day + EncodeTime(7, 0, 0, 0)), 0);
             t.Backup("HourvaneData-01.bak", DataBytes("Earlier version", false), 0.3);
         },
         {P::paOK},
         R::lrRead,
         {offer},
         [=](MainFormDataFile& t) {
             EXPECT_TRUE(t.Prompter.Asked[0].contains("saved 2024-03-12 08:48"))
                 << t.Prompter.Asked[0].toStdString();
             restored(t, "Saved last", "HourvaneData.xml",
                      "HourvaneData_damaged_20240312_0900.xml");
         }},
        {"unreadable binary, backup Yes",
         [=](MainFormDataFile& t) {
             SetBinaryFileMode(true);
             const QByteArray binary = DataBytes("Binary", true);
             WriteFileBytes(t.Path("HourvaneData.bin"), binary.left(binary.size() - 9));
             t.Backup("HourvaneData-2024-10.bak", DataBytes("Weekly", true), 1);
             WriteFileBytes(t.Path("HourvaneData_damaged_20240312_0900.bin"), "earlier");
         },
         {P::paOK},
         R::lrRead,
         {offer},
         [=](MainFormDataFile& t) {
             EXPECT_TRUE(t.Prompter.Asked[0].contains("saved 2024-03-12 08:00"))
                 << t.Prompter.Asked[0].toStdString();
             restored(t, "Weekly", "HourvaneData.bin", "HourvaneData_damaged_20240312_0900_1.bin");
             EXPECT_EQ(ReadFileBytes(t.Path("HourvaneData_damaged_20240312_0900.bin")), "earlier");
             SetBinaryFileMode(false);
         }},
        {"unreadable, backup Close",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data.left(data.size() / 2));
             t.Backup("HourvaneData-00.bak", DataBytes("Older", false), 1);
         },
         {P::paClose},
         R::lrUnreadable,
         {offer},
         untouched},
        {"unreadable, only damaged backups",
         [=](MainFormDataFile& t) {
             WriteFileBytes(t.Path("HourvaneData.xml"), data.left(data.size() / 2));
             t.Backup("HourvaneData-00.bak", data.left(data.size() / 3), 1);
             t.Backup("HourvaneData-20240311.bak", "", 2);
         },
         {},
         R::lrUnreadable,
         {cannotRead},
         untouched},
        {"first run",
         [](MainFormDataFile&) {},
         {},
         R::lrCreated,
         {},
         [=](MainFormDataFile& t) {
             EXPECT_EQ(t.ProjectNames(), QStringList({"Demo Project"}));
             EXPECT_TRUE(t.File->Keys().PopupVisible);
             EXPECT_EQ(t.Files(), QStringList({"HourvaneData-01.bak", "HourvaneData.xml"}));
         }},
        // A data folder on a drive that is not there: asked, not created, and the failed
        // save warns.
        {"missing configured folder",
         [=](MainFormDataFile& t) {
             TTreeFilerNode settings;
             settings.SetName(QStringLiteral("Settings"));
             settings.WriteString(QStringLiteral("DataFolder"), t.Dir.path() + "/unplugged");
             QByteArray bytes;
             ASSERT_TRUE(settings.SaveToXMLBytes(bytes));
             WriteFileBytes(t.Folder + "/settings.xml", bytes);
             ResetFolderCache();
         },
         {P::paIgnore},
         R::lrCreated,
         {notFound},
         [=](MainFormDataFile& t) {
             EXPECT_FALSE(QFileInfo::exists(t.Dir.path() + "/unplugged"));
             EXPECT_EQ(t.Warnings, QStringList({"File did not save (medium not writable?)..."}));
             EXPECT_EQ(t.ProjectNames(), QStringList({"Demo Project"}));
         }},
    };

    for (const TLoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Dir.path()).removeRecursively();
        QDir().mkpath(Dir.path());
        ResetFolderCache();
        ResetStorageFormCache();
        Folder = GetDataFolder();
        Prompter = TScriptedPrompter();
        Warnings.clear();
        Start();
        c.Arrange(*this);
        Before = Files();
        Contents.clear();
        for (const QString& name : Before)
            Contents[name] = ReadFileBytes(Path(name));
        Prompter.Answers = c.Answers;

        EXPECT_EQ(File->LoadAtStart(), c.Result);
        ASSERT_EQ(Prompter.Asked.size(), c.Asked.size())
            << Prompter.Asked.join(" | ").toStdString();
        for (qsizetype i = 0; i < c.Asked.size(); ++i)
            EXPECT_TRUE(Prompter.Asked[i].startsWith(c.Asked[i]))
                << Prompter.Asked[i].toStdString();
        EXPECT_TRUE(Prompter.Answers.empty());
        c.Check(*this);
    }
}

// A day of saves as the program makes them (quick ones after each change, hourly ones with
// backups), then the data file truncated in place, as a full disk or another program leaves
// it: no backup shared its file, the start offers the backup that holds the newest content,
// and Yes changes no backup. The saves after it rotate from the restored content.
TEST_F(MainFormDataFile, ADataFileTruncatedInPlaceCostsNoBackup)
{
    struct TFileState
    {
        QByteArray Bytes;
        ino_t Inode = 0;
        bool operator==(const TFileState&) const = default;
    };
    const auto backups = [this] {
        std::map<QString, TFileState> found;
        for (const QString& name : Files()) {
            if (!name.endsWith(".bak"))
                continue;
            struct stat info = {};
            EXPECT_EQ(::stat(QFile::encodeName(Path(name)).constData(), &info), 0);
            found[name] = {ReadFileBytes(Path(name)), info.st_ino};
        }
        return found;
    };
    const QString dataFile = Path("HourvaneData.xml");

    TMainFormDataFile& file = Start();
    ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
    Root->SetBackupInterval(pbiDay);
    QStringList atLastHourly;
    for (int hour = 0; hour < 3; ++hour) {
        for (int change = 0; change < 3; ++change) {
            Clock.AdvanceSeconds(600);
            Root->Projects().Add()->SetUniqueName(
                QStringLiteral("Work %1.%2").arg(hour).arg(change));
            ASSERT_TRUE(file.Save(psmSilent, TSaveKind::skDataOnly));
            ExpectNoBackupSharesTheDataFile();
        }
        Clock.AdvanceSeconds(1800);
        atLastHourly = ProjectNames();
        ASSERT_TRUE(file.Save(psmSilent));
        ExpectNoBackupSharesTheDataFile();
    }
    // Changes after the last hourly save, on disk in the data file alone.
    Clock.AdvanceSeconds(600);
    Root->Projects().Add()->SetUniqueName(QStringLiteral("Evening"));
    ASSERT_TRUE(file.Save(psmSilent, TSaveKind::skDataOnly));
    File.reset();

    const std::map<QString, TFileState> before = backups();
    ASSERT_EQ(before.size(), 4u) << Files().join(' ').toStdString();
    ASSERT_EQ(::truncate(QFile::encodeName(dataFile).constData(), 5000), 0);
    EXPECT_EQ(backups(), before) << "the truncation reached a backup";

    // The backups hold the first run's content (the oldest rotating one) up to the last hourly
    // save's: the newest is offered.
    Clock.AdvanceSeconds(600);
    Prompter.Answers = {IDataFilePrompter::paOK};
    Start();
    ASSERT_EQ(File->LoadAtStart(), TDataFileLoadResult::lrRead);
    ASSERT_EQ(Prompter.Asked.size(), 1) << Prompter.Asked.join(" | ").toStdString();
    EXPECT_TRUE(Prompter.Asked[0].startsWith("backup: The data file \""))
        << Prompter.Asked[0].toStdString();
    EXPECT_EQ(ProjectNames(), atLastHourly);
    EXPECT_EQ(backups(), before) << "the restoring start changed a backup";
    EXPECT_EQ(NamesIn(ReadFileBytes(dataFile)), atLastHourly);
    ExpectNoBackupSharesTheDataFile();

    // The next hourly save rotates as usual, from the restored content: the backup it makes
    // is what the start restored, never the damaged file.
    const QByteArray restored = ReadFileBytes(dataFile);
    Clock.AdvanceSeconds(3600);
    ASSERT_TRUE(File->Save(psmSilent));
    std::map<QString, TFileState> after = backups();
    int made = 0;
    for (const auto& [name, state] : after) {
        if (before.count(name) && before.at(name) == state)
            continue;
        ++made;
        EXPECT_EQ(state.Bytes, restored) << name.toStdString();
    }
    EXPECT_EQ(made, 2) << "a rotating backup and the period one";
    ExpectNoBackupSharesTheDataFile();
}

// An earlier version kept the newest rotating backup as a second name of the data file: the
// first start of this one gives the data file a file of its own, the backup keeping its bytes.
TEST_F(MainFormDataFile, AStartSeparatesABackupThatSharesTheDataFile)
{
    const QByteArray bytes = DataBytes(QStringLiteral("Shared"), false);
    WriteFileBytes(Path("HourvaneData.xml"), bytes);
    ASSERT_EQ(::link(QFile::encodeName(Path("HourvaneData.xml")).constData(),
                     QFile::encodeName(Path("HourvaneData-02.bak")).constData()),
              0);
    Start();
    ASSERT_EQ(File->LoadAtStart(), TDataFileLoadResult::lrRead);
    File->WaitForSaves();
    EXPECT_TRUE(Prompter.Asked.isEmpty());
    ExpectNoBackupSharesTheDataFile();
    EXPECT_EQ(ReadFileBytes(Path("HourvaneData-02.bak")), bytes);
    ASSERT_EQ(::truncate(QFile::encodeName(Path("HourvaneData.xml")).constData(), 10), 0);
    EXPECT_EQ(ReadFileBytes(Path("HourvaneData-02.bak")), bytes);
    // No backup was rotated by it.
    EXPECT_EQ(File->Keys().ArchiveNr, 0);
}

// --- A saver killed part way ---

int ThreadCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// A process saving thousands of activities over and over, in either form, is killed at random
// moments while its save worker writes the files: the data file always holds the old or the new
// bytes, and a recovery file left behind the new ones. The saver reports when a save's bytes are
// made and when the save is done, so the kills land among the file steps whatever the machine's
// load; it takes the bytes of two real saves in turn, and its model is emptied once they are
// made, so that a trial costs the file steps alone.
TEST_F(MainFormDataFile, KilledSaverLeavesLoadableFiles)
{
    QTemporaryDir base(hvtest::MemoryBackedTempTemplate(QStringLiteral("hv-save")));
    ASSERT_TRUE(base.isValid());
    SetExecutablePath(base.path() + QStringLiteral("/hourvane"));
    ResetFolderCache();
    Folder = GetDataFolder();
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        SetBinaryFileMode(binary);
        const QString dataFile =
            Path(binary ? QStringLiteral("HourvaneData.bin") : QStringLiteral("HourvaneData.xml"));
        const QString recovery = Path(QStringLiteral("HourvaneData.recovery"));

        TMainFormDataFile& file = Start();
        ASSERT_EQ(file.LoadAtStart(), TDataFileLoadResult::lrCreated);
        THourvaneProject* project = Root->Projects()[0];
        // About as many bytes in either form.
        const int activities = binary ? 10000 : 2000;
        for (int i = 0; i < activities; ++i) {
            THourvaneActivity* a = project->Activities().Add(true);
            a->SetStartTime(EncodeDate(2023, 1, 1) + i * 0.01);
            a->SetDuration(0.005);
            a->SetDescription(QStringLiteral("Work item %1").arg(i));
        }
        // The two contents, each of which loads with every activity.
        QByteArray saved[2];
        for (int i = 0; i < 2; ++i) {
            project->SetUniqueName(i == 0 ? QStringLiteral("Alpha") : QStringLiteral("Beta"));
            ASSERT_TRUE(file.Save(psmSilent));
            saved[i] = ReadFileBytes(dataFile);
            THourvane loaded;
            TTreeFilerNode document;
            ASSERT_TRUE(LoadHourvaneDataBytes(loaded, saved[i], document));
            ASSERT_EQ(loaded.Projects().GetByName(project->GetName())->Activities().Count(),
                      activities);
        }
        project->Activities().Clear();
        // How long the file steps of one save take here.
        QElapsedTimer clock;
        Ops->AfterEncode = [&clock] { clock.start(); };
        Ops->Canned = {saved[0]};
        ASSERT_TRUE(file.Save(psmSilent));
        const int64_t fileSteps = std::max<int64_t>(clock.nsecsElapsed() / 1000, 200);
        Ops->Canned = {saved[1], saved[0]};
        Ops->NextCanned = 0;

        std::mt19937 rng(2026);
        // The threads of the process without a save worker.
        ASSERT_TRUE(WorkerThreads().WaitForThreads(30000));
        QTest::qWait(50);
        const int threads = ThreadCount();
        int silentChildren = 0;
        for (int trial = 0; trial < 100; ++trial) {
            // The kill falls in the first or the second save, somewhere among its file steps.
            const unsigned finished = rng() % 2;
            int reports[2];
            ASSERT_EQ(::pipe(reports), 0);
            // No worker of an earlier save may be half way out (holding a lock of the thread
            // machinery the child needs to start its own): every one is gone from the process.
            ASSERT_TRUE(WorkerThreads().WaitForThreads(30000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return ThreadCount() <= threads; }, 30000));
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Saves Beta, then Alpha when the kill is meant for the second save, and waits
                // to be killed: on a slow machine a third save must not start before the kill
                // lands.
                ::close(reports[0]);
                Ops->AfterEncode = [&reports] {
                    if (::write(reports[1], "e", 1) != 1)
                        ::_exit(1);
                };
                for (unsigned n = 0; n <= finished; ++n)
                    if (!file.Save(psmSilent) || ::write(reports[1], "d", 1) != 1)
                        ::_exit(1);
                for (;;)
                    ::pause();
            }
            ::close(reports[1]);
            unsigned done = 0;
            char byte = 0;
            // A forked child can inherit a lock another thread of this process held at the
            // fork (the allocator's, the sanitizer's) and never get to save: such a trial
            // says nothing about the saves and is run again.
            bool silent = false;
            for (;;) {
                pollfd wait{reports[0], POLLIN, 0};
                if (::poll(&wait, 1, 20000) != 1) {
                    silent = true;
                    break;
                }
                if (::read(reports[0], &byte, 1) != 1 || (byte == 'e' && done == finished))
                    break;
                done += byte == 'd';
            }
            if (silent) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
                ::close(reports[0]);
                ASSERT_LT(++silentChildren, 5) << "forked savers keep hanging before saving";
                --trial;
                continue;
            }
            ASSERT_EQ(byte, 'e') << "the saver stopped on its own";
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % (fileSteps * 5 / 4)));
            ::kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the saver failed on its own";
            ::close(reports[0]);

            const QByteArray& before = saved[finished == 0 ? 0 : 1];
            const QByteArray& after = saved[finished == 0 ? 1 : 0];
            const QByteArray data = ReadFileBytes(dataFile);
            EXPECT_TRUE(data == before || data == after) << "trial " << trial;
            // A recovery file left behind holds what the killed save was writing; the next
            // start deals with it.
            if (QFile::exists(recovery)) {
                EXPECT_TRUE(ReadFileBytes(recovery) == after) << "trial " << trial;
                QFile::remove(recovery);
            }
            // Every trial starts from Alpha on disk.
            WriteFileBytes(dataFile, saved[0]);
        }
        Ops->AfterEncode = nullptr;
        Ops->Canned.clear();
    }
}

// A save requested before the load ended (a timer, the session, the keyboard while a start-up
// question waits) would write a model that is not the user's over the data file and drop the
// recovery file: every save is refused until a load succeeded or the user chose to go on
// without one.
TEST_F(MainFormDataFile, NothingIsWrittenBeforeTheLoadEnds)
{
    using P = IDataFilePrompter;
    struct TCase
    {
        const char* Name;
        std::vector<QString> Files; // written before the start
        std::deque<P::TAnswer> Answers;
        QString Located;
        bool Loads;
        bool Damaged = false; // the files hold a cut-off document
    };
    const QString backup = QStringLiteral("HourvaneData-00.bak");
    const TCase cases[] = {
        {"recovery, ignored",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paIgnore},
         {},
         true},
        {"recovery, closed",
         {"HourvaneData.xml", "HourvaneData.recovery"},
         {P::paClose},
         {},
         false},
        {"missing, located", {backup}, {P::paRetry}, backup, true},
        {"missing, empty", {backup}, {P::paIgnore}, {}, true},
        {"unreadable", {"HourvaneData.xml"}, {}, {}, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Folder).removeRecursively();
        QDir().mkpath(Folder);
        for (const QString& name : c.Files)
            WriteFileBytes(Path(name), c.Damaged ? QByteArray("<?xml version=\"1.0\"?><Hou")
                                                 : DataBytes(name, false));
        TMainFormDataFile& file = Start();
        const QStringList before = Files();
        std::map<QString, QByteArray> contents;
        for (const QString& name : before)
            contents[name] = ReadFileBytes(Path(name));
        const auto unchanged = [&] {
            EXPECT_EQ(Files(), before);
            for (const QString& name : before)
                EXPECT_EQ(ReadFileBytes(Path(name)), contents[name]) << name.toStdString();
        };
        EXPECT_FALSE(file.Save(pmsMessageOnError)) << "before the load";
        int asked = 0;
        Prompter.Answers = c.Answers;
        Prompter.Located = c.Located.isEmpty() ? QString() : Path(c.Located);
        Prompter.WhileAsking = [&] {
            ++asked;
            EXPECT_FALSE(file.Save(psmSilent));
            EXPECT_FALSE(file.Save(pmsMessageOnError));
            EXPECT_FALSE(file.SaveForClose(false));
            unchanged();
        };
        file.LoadAtStart();
        Prompter.WhileAsking = nullptr;
        EXPECT_GE(asked, 1);
        EXPECT_EQ(file.Loaded(), c.Loads);
        EXPECT_EQ(file.Save(psmSilent), c.Loads) << "once loaded the saves write";
        if (!c.Loads)
            unchanged();
        File.reset();
    }
}

} // namespace
