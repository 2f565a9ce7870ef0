#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

void SyncFolder(const QString& folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool WriteFileAtomic(const QString& fileName, QByteArrayView data, TFileMode mode, QString* error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        SetError(error, QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    // The temporary file gets the mode before any byte is written, so private data is never
    // readable by others, not even for a moment.
    if (mode == TFileMode::fmPrivate && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        SetError(error, QStringLiteral("Cannot protect %1: %2")
                            .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
        file.cancelWriting();
        return false;
    }
    qsizetype written = 0;
    while (written < data.size()) {
        const qint64 n = file.write(data.data() + written, data.size() - written);
        if (n <= 0) {
            SetError(error,
                     QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
            file.cancelWriting();
            return false;
        }
        written += n;
    }
    if (!file.flush() || ::fsync(file.handle()) != 0) {
        SetError(error,
                 QStringLiteral("Cannot write %1 to disk: %2").arg(fileName, file.errorString()));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        SetError(error, QStringLiteral("Cannot replace %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    // The rename is only durable once the folder entry itself reaches the disk.
    SyncFolder(QFileInfo(fileName).absolutePath());
    return true;
}

bool ReadWholeFile(const QString& fileName, QByteArray& data, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        SetError(error, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    data = std::move(bytes);
    return true;
}
