/*
 * Writes, reads and copies files in a temporary folder and checks what is left on disk, both after
 * success and after failure. A write or copy must replace the target as a whole or leave it as it
 * was, with a reason in the error text when the caller asks for one. The folder listings show that
 * no extra file stays behind, and FileMode shows that private files end up readable and writable
 * by their owner alone.
 */
#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The permission bits alone, without the file type, so they compare directly with 0600. A file
// that cannot be examined gives 0, which fails such a comparison.
mode_t FileMode(const QString& path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

} // namespace

TEST(AtomicFile, WritesReplacesAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    ASSERT_TRUE(WriteFileAtomic(name, QByteArray("first")));
    ASSERT_TRUE(WriteFileAtomic(name, QByteArray("second, longer")));
    QByteArray back;
    ASSERT_TRUE(ReadWholeFile(name, back));
    EXPECT_EQ(back, QByteArray("second, longer"));
    // One name in the listing: a temporary file left under a visible name would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.bin")});

    ASSERT_TRUE(WriteFileAtomic(name, QByteArray()));
    // The buffer still holds the earlier contents, so reading an empty file has to clear it.
    ASSERT_TRUE(ReadWholeFile(name, back));
    EXPECT_TRUE(back.isEmpty());
}

TEST(AtomicFile, PrivateFilesAreOwnerOnlyEvenWhenReplacingAnOpenOne)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("HourvaneData.bin"));
    ASSERT_TRUE(WriteFileAtomic(name, QByteArray("x"), TFileMode::fmNormal));
    // Opens the file to others first: a write that kept the old mode would leave 0604 instead of
    // 0600.
    ASSERT_TRUE(QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadOther));
    ASSERT_TRUE(WriteFileAtomic(name, QByteArray("secret"), TFileMode::fmPrivate));
    EXPECT_EQ(FileMode(name), 0600u);

    const QString fresh = dir.filePath(QStringLiteral("fresh.bin"));
    ASSERT_TRUE(WriteFileAtomic(fresh, QByteArray("secret"), TFileMode::fmPrivate));
    EXPECT_EQ(FileMode(fresh), 0600u);
}

TEST(AtomicFile, FailuresKeepTheOldFileAndSayWhy)
{
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(WriteFileAtomic(dir.filePath(QStringLiteral("missing/dir/file")), QByteArray("x"),
                                 TFileMode::fmNormal, &error));
    EXPECT_FALSE(error.isEmpty());

    // Filled beforehand, to show that a failed read leaves the caller's buffer alone.
    QByteArray data("unchanged");
    error.clear();
    EXPECT_FALSE(ReadWholeFile(dir.filePath(QStringLiteral("none")), data, &error));
    EXPECT_EQ(data, QByteArray("unchanged"));
    EXPECT_FALSE(error.isEmpty());

    // A folder where the file should be cannot be replaced; the folder survives.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_FALSE(WriteFileAtomic(blocked, QByteArray("x")));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// A copy larger than its piece comes over whole and private; a missing source or a target that
// cannot be replaced says why and leaves the target as it was.
TEST(AtomicFile, CopiesInPiecesAndKeepsTheTargetOnFailure)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("HourvaneData.xml"));
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    // The first term repeats every 256 bytes; the second moves the pattern on by one with each
    // 4096 bytes, so byte 0 is 0 and byte 4096 is 1. Neighbouring blocks therefore differ, and one
    // copied twice would be noticed.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    ASSERT_TRUE(WriteFileAtomic(source, big));
    const QString copy = dir.filePath(QStringLiteral("copy.bak"));
    ASSERT_TRUE(CopyFileAtomic(source, copy, TFileMode::fmPrivate));
    QByteArray back;
    ASSERT_TRUE(ReadWholeFile(copy, back));
    EXPECT_EQ(back, big);
    EXPECT_EQ(FileMode(copy), 0600u);

    ASSERT_TRUE(WriteFileAtomic(source, QByteArray()));
    ASSERT_TRUE(CopyFileAtomic(source, copy));
    ASSERT_TRUE(ReadWholeFile(copy, back));
    EXPECT_TRUE(back.isEmpty());

    // Known contents, which must outlive both failed copies below: first as the target, then as
    // the source.
    ASSERT_TRUE(WriteFileAtomic(copy, QByteArray("kept")));
    QString error;
    EXPECT_FALSE(
        CopyFileAtomic(dir.filePath(QStringLiteral("none")), copy, TFileMode::fmNormal, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    error.clear();
    EXPECT_FALSE(CopyFileAtomic(copy, blocked, TFileMode::fmNormal, &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(ReadWholeFile(copy, back));
    EXPECT_EQ(back, QByteArray("kept"));
    // QDir sorts names without regard to case, so "copy.bak" comes first. The folder "blocked" is
    // not listed, as only files are asked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("copy.bak"), QStringLiteral("HourvaneData.xml")}));

    // A source whose size says nothing, which the kernel's own copy gives as empty, still
    // comes over whole.
    const QString version = QStringLiteral("/proc/version");
    QByteArray expected;
    ASSERT_TRUE(ReadWholeFile(version, expected));
    // Without this, two empty results would compare equal and prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_TRUE(CopyFileAtomic(version, copy));
    ASSERT_TRUE(ReadWholeFile(copy, back));
    EXPECT_EQ(back, expected);
}
