#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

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
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.bin")});

    ASSERT_TRUE(WriteFileAtomic(name, QByteArray()));
    ASSERT_TRUE(ReadWholeFile(name, back));
    EXPECT_TRUE(back.isEmpty());
}

TEST(AtomicFile, PrivateFilesAreOwnerOnlyEvenWhenReplacingAnOpenOne)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("HourvaneData.bin"));
    ASSERT_TRUE(WriteFileAtomic(name, QByteArray("x"), TFileMode::fmNormal));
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
