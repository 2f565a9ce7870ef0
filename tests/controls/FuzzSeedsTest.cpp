// Every file kept in the icon fuzz seed folders (seeds, and crash inputs once they are kept
// there) goes through the checks of its fuzz program, so that `make test` exercises them
// without a fuzzing build.

#include "fuzz/FuzzIconChecks.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <gtest/gtest.h>

TEST(FuzzSeeds, EveryKeptIconInputPassesItsFuzzChecks)
{
    using TCheck = const char* (*)(const uint8_t* data, size_t size);
    const struct
    {
        const char* Folder;
        TCheck Check;
    } folders[] = {{"icon_file", &hvfuzz::CheckIconFile},
                   {"icon_library", &hvfuzz::CheckIconLibrary}};
    for (const auto& entry : folders) {
        const QString folder =
            hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/") + QLatin1String(entry.Folder);
        int files = 0;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = hvtest::ReadFileBytes(path);
            const char* failure = entry.Check(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                              static_cast<size_t>(bytes.size()));
            EXPECT_EQ(failure, nullptr) << path.toStdString() << ": " << failure;
            ++files;
        }
        EXPECT_GT(files, 0) << folder.toStdString() << " is empty";
    }
}
