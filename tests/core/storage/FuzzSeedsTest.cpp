// Every file kept in the fuzz seed folders of the tree document and of its deflate encoder
// (seeds, and crash inputs once they are kept there) goes through the checks of its fuzz
// program, so that `make test` exercises them without a fuzzing build. Seed folders of readers in
// higher layers are replayed by those layers' tests.

#include "fuzz/FuzzDeflateChecks.h"
#include "fuzz/FuzzTreeChecks.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <gtest/gtest.h>
#include <map>

namespace {

using TCheck = const char* (*)(const uint8_t* data, size_t size);

// The folder of each fuzz program of the tree document: fuzz/seeds/<its name without "fuzz_">.
const std::map<QString, TCheck>& Checks()
{
    static const std::map<QString, TCheck> checks = {
        {QStringLiteral("deflate_encoder"), &hvfuzz::CheckDeflateEncoder},
        {QStringLiteral("tree_binary"), &hvfuzz::CheckTreeBinary},
        {QStringLiteral("tree_xml"), &hvfuzz::CheckTreeXML},
    };
    return checks;
}

} // namespace

TEST(FuzzSeeds, EveryKeptInputPassesItsFuzzChecks)
{
    const QDir seeds(hvtest::SourceDir() + QStringLiteral("/fuzz/seeds"));
    ASSERT_TRUE(seeds.exists()) << seeds.path().toStdString();
    const QStringList folders = seeds.entryList(
        {QStringLiteral("tree_*"), QStringLiteral("deflate_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        const auto check = Checks().find(folder);
        // A seed folder without a check here would be skipped without anyone noticing.
        ASSERT_NE(check, Checks().end()) << "no check for fuzz/seeds/" << folder.toStdString();
        int files = 0;
        QDirIterator it(seeds.filePath(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = hvtest::ReadFileBytes(path);
            const char* failure = check->second(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                static_cast<size_t>(bytes.size()));
            EXPECT_EQ(failure, nullptr) << path.toStdString() << ": " << failure;
            ++files;
        }
        EXPECT_GT(files, 0) << "fuzz/seeds/" << folder.toStdString() << " is empty";
    }
}
