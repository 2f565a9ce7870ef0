#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

namespace {

// The temporary file of an atomic write, filled by Fill (false with a reason when a byte could
// not be had or written), then flushed to disk and renamed over the target.
template <class TFill>
bool WriteAtomic(const QString& fileName, TFileMode mode, QString* error, TFill&& fill)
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
    if (!fill(file)) {
        file.cancelWriting();
        return false;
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

bool WriteAll(QSaveFile& file, const char* data, qsizetype size, QString* error)
{
    qsizetype written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        if (n <= 0) {
            SetError(
                error,
                QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

bool WriteFileAtomic(const QString& fileName, QByteArrayView data, TFileMode mode, QString* error)
{
    return WriteAtomic(fileName, mode, error, [&](QSaveFile& file) {
        return WriteAll(file, data.data(), data.size(), error);
    });
}

bool CopyFileAtomic(const QString& from, const QString& to, TFileMode mode, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        SetError(error, QStringLiteral("Cannot open %1: %2").arg(from, source.errorString()));
        return false;
    }
    return WriteAtomic(to, mode, error, [&](QSaveFile& file) {
        // Copied by the kernel where the folders allow it: the bytes of a large data file do
        // not travel through this process and back.
        bool copied = false;
        for (;;) {
            const ssize_t n =
                ::copy_file_range(source.handle(), nullptr, file.handle(), nullptr, 1 << 30, 0);
            if (n > 0) {
                copied = true;
                continue;
            }
            // Nothing at the first call may also be a file system that cannot copy this way
            // (files whose size says nothing): read by hand.
            if (n == 0) {
                if (copied)
                    return true;
                break;
            }
            if (errno == EINTR)
                continue;
            if (!copied && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP ||
                            errno == EINVAL || errno == EBADF || errno == EPERM))
                break; // by hand below
            SetError(error, QStringLiteral("Cannot copy %1 to %2: %3")
                                .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        // A fixed piece: a copy of a large data file costs no more memory than a small one.
        constexpr qsizetype PieceSize = 1 << 20;
        const std::unique_ptr<char[]> piece(new char[PieceSize]);
        for (;;) {
            const qint64 n = source.read(piece.get(), PieceSize);
            if (n < 0) {
                SetError(error,
                         QStringLiteral("Cannot read %1: %2").arg(from, source.errorString()));
                return false;
            }
            if (n == 0)
                return true;
            if (!WriteAll(file, piece.get(), n, error))
                return false;
        }
    });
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
