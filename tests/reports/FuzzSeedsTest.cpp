// Every file kept in the CSV fuzz seed folder goes through the checks of the fuzz program, so
// that `make test` exercises them without a fuzzing build.

#include "fuzz/FuzzClientImportChecks.h"
#include "fuzz/FuzzCsvChecks.h"
#include "fuzz/FuzzRichTextChecks.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <gtest/gtest.h>

// Hands the bytes of each seed to CheckCSVTable, which gives null when its checks hold and
// otherwise a text saying what failed. A failing seed does not stop the walk, so one run reports
// them all.
TEST(FuzzSeeds, EveryKeptCsvInputPassesItsFuzzChecks)
{
    const QString folder = hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/csv_table");
    int files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = hvtest::ReadFileBytes(path);
        const char* failure = hvfuzz::CheckCSVTable(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        // The streamed message is only built when the comparison fails, so failure is not null
        // where it is printed.
        EXPECT_EQ(failure, nullptr) << path.toStdString() << ": " << failure;
        ++files;
    }
    // A missing or misspelt folder gives an iterator with no entries; without this count the test
    // would then pass having checked nothing.
    EXPECT_GT(files, 0) << folder.toStdString() << " is empty";
}

// Runs under the suite name RichTextTest, so a filter on FuzzSeeds.* does not select it.
TEST(RichTextTest, FuzzSeeds)
{
    const QString folder = hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/rich_text");
    int files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = hvtest::ReadFileBytes(path);
        const char* failure = hvfuzz::CheckRichText(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        EXPECT_EQ(failure, nullptr) << path.toStdString() << ": " << failure;
        ++files;
    }
    EXPECT_GT(files, 0) << folder.toStdString() << " is empty";
}

// Also belongs to the suite of its subject: the filter ClientImportTest.* selects it.
TEST(ClientImportTest, FuzzSeeds)
{
    const QString folder = hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/client_import");
    int files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = hvtest::ReadFileBytes(path);
        // The length goes along with the pointer, so NUL bytes inside a seed do not shorten it.
        const char* failure = hvfuzz::CheckClientImport(
            reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        EXPECT_EQ(failure, nullptr) << path.toStdString() << ": " << failure;
        ++files;
    }
    EXPECT_GT(files, 0) << folder.toStdString() << " is empty";
}
