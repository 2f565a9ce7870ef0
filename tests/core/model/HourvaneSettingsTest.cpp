// The small settings document and the task and status nodes of the data file.

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives each test a temporary directory as the program folder. The executable path and the two
// caches live outside the fixture, so they are reset before and after each test; otherwise one
// test would see the folder or storage form of another.
class HourvaneSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs against a
        // directory that was not created.
        ASSERT_TRUE(Dir.isValid());
        SetExecutablePath(Dir.path() + "/hourvane");
        ResetFolderCache();
        ResetStorageFormCache();
    }
    void TearDown() override
    {
        SetExecutablePath(QString());
        ResetFolderCache();
        ResetStorageFormCache();
    }
    QString Settings() const { return Dir.path() + "/Data/settings.xml"; }
    // Stores a settings file with a data folder and one key that the storage form code does not
    // set itself. ASSERT_TRUE returns from the enclosing function, which is why this helper has to
    // be void.
    void WriteSettings(const QString& dataFolder)
    {
        QDir().mkpath(Dir.path() + "/Data");
        TTreeFilerNode doc;
        doc.SetName("Settings");
        doc.WriteString("DataFolder", dataFolder);
        doc.WriteString("CloudURL", "https://example.invalid/api");
        QByteArray bytes;
        ASSERT_TRUE(doc.SaveToXMLBytes(bytes));
        hvtest::WriteFileBytes(Settings(), bytes);
    }
    QTemporaryDir Dir;
};

TEST_F(HourvaneSettings, StorageFormWithoutASettingsFile)
{
    EXPECT_FALSE(GetBinaryFileMode(false));
    EXPECT_TRUE(THourvane::GetProjectFileName().endsWith("/Data/HourvaneData.xml"));
    EXPECT_TRUE(SetBinaryFileMode(true));
    EXPECT_TRUE(QFile::exists(Settings()));
    // Drops the remembered form, so the next answer has to come from the file just written.
    ResetStorageFormCache();
    EXPECT_TRUE(GetBinaryFileMode(false));
    EXPECT_EQ(THourvane::GetProjectFileName(), Dir.path() + "/Data/HourvaneData.bin");
    EXPECT_TRUE(SetBinaryFileMode(false));
    // The stored form decides: the answer is false although the argument is true.
    EXPECT_FALSE(GetBinaryFileMode(true));
}

TEST_F(HourvaneSettings, KeysOfOthersSurviveAndTheFolderIsTakenAsItIs)
{
    const QString elsewhere = Dir.path() + "/not/yet/there";
    WriteSettings(elsewhere);
    EXPECT_EQ(GetDataFolder(), elsewhere);
    // Asking for the folder must not create it.
    EXPECT_FALSE(QDir(elsewhere).exists());
    // Changing one key rewrites the document, and both keys from WriteSettings have to come
    // through.
    EXPECT_TRUE(SetBinaryFileMode(true));
    TTreeFilerNode doc;
    ASSERT_TRUE(doc.LoadFromXML(Settings(), false));
    EXPECT_EQ(doc.ReadString("CloudURL", QString()), QStringLiteral("https://example.invalid/api"));
    EXPECT_EQ(doc.ReadString("DataFolder", QString()), elsewhere);
    EXPECT_EQ(doc.ReadInteger("BinFile", 0), 1);
    // After the write neither the group nor others may read the file.
    EXPECT_EQ(QFile(Settings()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(HourvaneSettings, AnUnreadableFileIsLeftAlone)
{
    QDir().mkpath(Dir.path() + "/Data");
    // The closing tag does not match the opening one, so the XML is not well formed. Saving must
    // then fail and leave the bytes as they were, since writing defaults would destroy the user's
    // text.
    const QByteArray garbage("<?xml version=\"1.0\"?><Settings><DataFolder>/x</Broken>");
    hvtest::WriteFileBytes(Settings(), garbage);
    EXPECT_EQ(GetDataFolder(), Dir.path() + "/Data"); // the defaults stay in force
    EXPECT_FALSE(GetBinaryFileMode(true));
    EXPECT_FALSE(SetBinaryFileMode(true));
    EXPECT_EQ(hvtest::ReadFileBytes(Settings()), garbage);
}

TEST(HourvaneTaskFiler, RoundTripAndOlderKeys)
{
    THourvaneTaskList list;
    THourvaneTask* work = list.Add("Work");
    work->SetPrice(59.5);
    work->SetVAT(0.21);
    work->SetIsDefault(true);
    work->SetdbID(-7);
    list.Add("Fixed")->SetTaskType(ttFixPrice);
    TTreeFilerNode node;
    list.WriteToFiler(node);
    // This is the highest index, not the count: two tasks sit at 0 and 1.
    EXPECT_EQ(node.GetNodesMax("Task"), 1);

    THourvaneTaskList read;
    read.ReadFromFiler(node);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[0]->Name(), QStringLiteral("Work"));
    EXPECT_EQ(read[0]->Price(), 59.5);
    // Compared exactly, so the written form must keep every digit that the double needs.
    EXPECT_EQ(read[0]->VAT(), 0.21);
    EXPECT_TRUE(read[0]->IsDefault());
    EXPECT_EQ(read[0]->dbID(), -7);
    EXPECT_EQ(read[1]->TaskType(), ttFixPrice);
    EXPECT_EQ(read.GetPrice("work"), 59.5);

    TTreeFilerNode old;
    // Nodes are created when asked for, so this document starts with Task 0 alone.
    TTreeFilerNode* t0 = old.GetNodes("Task", 0);
    t0->WriteString("Name", "Old");
    // The older key wins over the newer one: FixPrice true with TaskType 0 reads as ttFixPrice.
    t0->WriteBool("FixPrice", true);
    t0->WriteInteger("TaskType", 0);
    // Index 1 is never written. Reading fills it with a nameless task, so that the third task
    // keeps position 2 and the count is 3.
    old.GetNodes("Task", 2)->WriteString("Name", "Third");
    old.GetNodes("Task", 2)->WriteInteger("TaskType", 9); // out of range: clamped
    read.ReadFromFiler(old);
    ASSERT_EQ(read.Count(), 3);
    EXPECT_EQ(read[0]->TaskType(), ttFixPrice);
    EXPECT_EQ(read[1]->Name(), QString()); // the gap
    EXPECT_EQ(read[2]->TaskType(), ttBudget);
    EXPECT_EQ(read[2]->Index(), 2);
    EXPECT_EQ(old.NodeCount(), 2); // reading adds nothing to the document
}

TEST(HourvaneStatusFiler, RoundTripThenFix)
{
    THourvaneStatusList list;
    list.Add("To do");
    THourvaneStatus* billed = list.Add("Billed");
    billed->SetStatusType(ptsClosed);
    billed->SetIsDefault(true);
    TTreeFilerNode node;
    list.WriteToFiler(node);
    THourvaneStatusList read;
    read.ReadFromFiler(node);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[1]->Name(), QStringLiteral("Billed"));
    EXPECT_EQ(read[1]->StatusType(), ptsClosed);
    EXPECT_TRUE(read[1]->IsDefault());
    // Each status type needs a default. "Billed" already is one for closed, so Fix marks "To do"
    // for open and adds nothing.
    read.Fix();
    EXPECT_TRUE(read[0]->IsDefault());
    EXPECT_EQ(read.Count(), 2);

    TTreeFilerNode empty;
    // Reading an empty node clears the two earlier statuses; Fix then has to supply both types.
    read.ReadFromFiler(empty);
    read.Fix();
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[0]->Name(), QStringLiteral("Open"));
    EXPECT_EQ(read[1]->Name(), QStringLiteral("Closed"));
}

} // namespace
