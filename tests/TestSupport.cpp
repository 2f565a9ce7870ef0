/*
 * Gives tests file helpers, two ways to make writes fail as on a full disk, and a check that a
 * widget paints its whole area. The device fails inside one object, while the size limit acts on
 * the whole process until its object is destroyed. Failures are reported through the test
 * framework, not by return values.
 */
#include "TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace hvtest {

QString SourceDir()
{
    return QStringLiteral(HV_SOURCE_DIR);
}

QString MemoryBackedTempTemplate(const QString& prefix)
{
    const QString shm = QStringLiteral("/dev/shm");
    const QFileInfo info(shm);
    // Falls back to the normal temporary folder where the memory one is missing or not writable.
    // Qt's temporary file classes replace the final XXXXXX with random characters.
    return (info.isDir() && info.isWritable() ? shm : QDir::tempPath()) + QLatin1Char('/') +
           prefix + QStringLiteral("-XXXXXX");
}

// A file that cannot be opened and an empty one both give an empty result.
QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TFailingDevice::TFailingDevice(qint64 capacity) : fCapacity(capacity)
{
    // Opened at once, since QIODevice refuses writes before they reach writeData on a closed
    // device.
    open(QIODevice::WriteOnly);
}

qint64 TFailingDevice::readData(char*, qint64)
{
    return -1;
}

qint64 TFailingDevice::writeData(const char* data, qint64 size)
{
    // The write that crosses the limit is cut short and only the next one fails: with a capacity
    // of 10 and 8 bytes held, writing 5 takes 2, then the device returns -1.
    const qint64 room = fCapacity - fData.size();
    if (room <= 0) {
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }
    const qint64 taken = std::min(size, room);
    fData.append(data, static_cast<qsizetype>(taken));
    return taken;
}

TFileSizeLimit::TFileSizeLimit(qint64 bytes)
{
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    fOldSoft = limit.rlim_cur;
    // By default this signal ends the process. Ignored, it lets the write fail with an error that
    // the tested code can handle.
    fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
    // without privileges.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TFileSizeLimit::~TFileSizeLimit()
{
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit goes back before the signal handler, so the default action cannot strike while the
    // low limit still holds.
    limit.rlim_cur = static_cast<rlim_t>(fOldSoft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, fOldHandler);
}

void ShootAtBothRatios(QWidget& widget, const QString& name, const QString& fallbackFolder)
{
    // Lets pending layout and update events run before the widget is drawn.
    QCoreApplication::processEvents();
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    for (const qreal ratio : {1.0, 2.0}) {
        // The image is sized in device pixels: a 200x100 widget at ratio 2 needs 400x200, and the
        // ratio set on it keeps the painting in widget coordinates.
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Marks what the widget leaves unpainted. The loop below samples every seventh pixel each
        // way, so the widget itself must not use pure magenta.
        image.fill(Qt::magenta);
        widget.render(&image);
        EXPECT_TRUE(
            image.save(QDir(folder.isEmpty() ? fallbackFolder : folder)
                           .filePath(QStringLiteral("%1@%2x.png").arg(name).arg(qRound(ratio)))));
        int unpainted = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                unpainted += image.pixelColor(x, y) == QColor(Qt::magenta) ? 1 : 0;
        EXPECT_EQ(unpainted, 0) << name.toStdString();
    }
}

} // namespace hvtest
