#include "app/datafile/MainFormDataFile.h"

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "core/storage/MervoSHA256.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

const QString RecoveryQuestion = QStringLiteral(
    "The application has been closed incorrectly. Would you like to load the recovery "
    "file?\r\r- Press \"Close\" to close Hourvane directly\r- Press \"Ignore\" to remove the "
    "recovery file");
const QString NotFoundQuestion = QStringLiteral(
    "Cannot find the configuration \"%1\", please try to locate and restore the file.\r\nPress "
    "\"Close\" to close Hourvane.\r\nPress \"Ignore\" to continue with empty configuration");
const QString UnreadableMessage =
    QStringLiteral("Cannot read the configuration \"%1\".\r\nHourvane will be closed.");
const QString UnreadableRecoveryMessage =
    QStringLiteral("Cannot read the recovery file \"%1\".\r\nThe configuration is loaded instead.");
// Asked before anything else is said: the file is not lost while a backup of it loads.
const QString LoadBackupQuestion =
    QStringLiteral("The data file \"%1\" is damaged and cannot be read.\r\nLoad its newest "
                   "backup, saved %2? The damaged file is kept beside it.");
const QString DamagedNotKept =
    QStringLiteral("Cannot keep the damaged configuration as \"%1\".\r\nHourvane will be closed.");
const QString LocateTitle = QStringLiteral("Locate Hourvane file");
const QString LocateFilter =
    QStringLiteral("Hourvane files (*.xml)|*.xml|Hourvane Backups (*.bak)|*.bak");
const QString BinaryStreamFailed = QStringLiteral("Write binary data to stream failed...");
const QString XmlStreamFailed =
    QStringLiteral("Write xml data to stream failed, switch to binary mode...");
// The binary form is checked as it is made; a save whose binary data is faulty keeps the old
// file and writes the XML form instead, for good, as a failed XML form gives way to the binary.
const QString BinaryFailedSwitch =
    QStringLiteral("Write binary data to stream failed (%1), switch to xml mode...");
// The same when the XML form was saved: the data is safe, so it is news, not a failure.
const QString SavedInXmlForm =
    QStringLiteral("Your data was saved in the XML form: the binary form could not be written "
                   "(%1).\r\nNothing was lost; from now on the data file is kept in the XML form.");
const QString XmlAfterBinaryFailed = QStringLiteral("Write xml data to stream failed...");
const QString CannotRemoveFile = QStringLiteral("Cannot remove existing file...");
const QString FileNotSaved = QStringLiteral("File did not save (medium not writable?)...");
// The user made the data file read-only: that choice holds, and every save says so.
const QString ReadOnlyNotSaved = QStringLiteral(
    "The data file \"%1\" is read-only: Hourvane does not change it, so your changes were not "
    "saved there.");
// Why the data is not on disk, as the window's bar and the questions name it.
const QString ReasonReadOnly = QStringLiteral("the data file \"%1\" is read-only");
const QString ReasonNotWritten =
    QStringLiteral("the data file \"%1\" could not be written (medium not writable?)");
const QString ReasonRecoveryStays =
    QStringLiteral("the old recovery file \"%1\" could not be removed");
const QString ReasonNotEncoded = QStringLiteral("the data could not be written in either form");
const QString ReadOnlyAtStart = QStringLiteral(
    "The data file \"%1\" is read-only: Hourvane does not change it, so changes made from now "
    "on cannot be saved there. They are kept in a copy in \"%2\" instead; make the file "
    "writable to save there again.\r\n\r\nSave your data in another file now?");
const QString UnsavedAtClose = QStringLiteral(
    "Your changes could not be saved: %1.\r\n%2\r\n\r\nSave them elsewhere before Hourvane "
    "closes?");
const QString CopyKeptAtClose =
    QStringLiteral("A copy of them is kept in \"%1\"; the next start offers to load it.");
const QString NoCopyAtClose =
    QStringLiteral("No copy of them could be kept either: closing now loses them.");
const QString LoadUnsavedQuestion = QStringLiteral(
    "Hourvane could not save your changes in \"%1\" and kept them in \"%2\" (saved %3).\r\n"
    "Load them now?\r\n\r\nNo keeps that copy in its folder as \"%4\".");
const QString UnsavedUnreadable = QStringLiteral(
    "Cannot read the copy of unsaved changes \"%1\"; it is kept as \"%2\" and the data file is "
    "loaded instead.");
const QString SaveElsewhereTitle = QStringLiteral("Save your data elsewhere");
const QString SaveElsewhereFilter = QStringLiteral("Hourvane files (*.xml)|*.xml");
const QString CopyNotSaved = QStringLiteral("Cannot save your data in \"%1\": %2");

QByteArray Native(const QString& fileName)
{
    return QFile::encodeName(fileName);
}

QString FolderOf(const QString& fileName)
{
    return QFileInfo(fileName).absolutePath();
}

} // namespace

// --- The disk ---

bool TDataFileOps::Exists(const QString& fileName)
{
    return QFileInfo::exists(fileName);
}

bool TDataFileOps::ReadFile(const QString& fileName, QByteArray& data, QString* error)
{
    return ReadWholeFile(fileName, data, error);
}

bool TDataFileOps::WriteFile(const QString& fileName, QByteArrayView data, QString* error)
{
    return WriteFileAtomic(fileName, data, TFileMode::fmPrivate, error);
}

bool TDataFileOps::CopyFile(const QString& from, const QString& to, QString* error)
{
    return CopyFileAtomic(from, to, TFileMode::fmPrivate, error);
}

namespace {

// A file descriptor closed with its owner.
class TFd
{
public:
    explicit TFd(int fd) : fFd(fd) {}
    ~TFd()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return fFd; }
    bool Close()
    {
        const int fd = fFd;
        fFd = -1;
        return ::close(fd) == 0;
    }

private:
    int fFd;
};

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// As much as a piece holds, fewer bytes only at the end of the file; -1 on an error.
ssize_t ReadPiece(int fd, char* piece, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, piece + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool WritePiece(int fd, const char* piece, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, piece, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        piece += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool TDataFileOps::CopyFileVerified(const QString& from, const QString& to,
                                    const std::atomic<bool>* cancel, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // One piece serves the whole copy: large enough that the calls cost little, small enough
    // to stay in the cache while it is hashed and written, and faulted in only once.
    constexpr size_t PieceSize = size_t(1) << 20;
    const std::unique_ptr<char[]> piece(new char[PieceSize]);
    TSHA256Stream hash;
    qint64 size = 0;
    {
        const TFd source(::open(Native(from).constData(), O_RDONLY | O_CLOEXEC));
        if (source.Get() < 0)
            return fail(QStringLiteral("Cannot open %1: %2").arg(from, ErrnoText()));
        TFd target(::open(Native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          S_IRUSR | S_IWUSR));
        // A file of that name left from before keeps its mode through O_TRUNC.
        if (target.Get() < 0 || ::fchmod(target.Get(), S_IRUSR | S_IWUSR) != 0)
            return fail(QStringLiteral("Cannot create %1: %2").arg(to, ErrnoText()));
        // The source is hashed as it passes on its way to the copy: it is read once.
        for (;;) {
            if (cancelled())
                return fail(QString());
            const ssize_t n = ReadPiece(source.Get(), piece.get(), PieceSize);
            if (n < 0)
                return fail(QStringLiteral("Cannot read %1: %2").arg(from, ErrnoText()));
            if (n == 0)
                break;
            hash.Update(piece.get(), static_cast<size_t>(n));
            if (!WritePiece(target.Get(), piece.get(), static_cast<size_t>(n)))
                return fail(QStringLiteral("Cannot write %1: %2").arg(to, ErrnoText()));
            size += n;
            if (static_cast<size_t>(n) < PieceSize)
                break;
        }
        if (::fsync(target.Get()) != 0 || !target.Close())
            return fail(QStringLiteral("Cannot write %1 to disk: %2").arg(to, ErrnoText()));
    }
    const TSHA256Digest digest = hash.Final();
    // Read back once: what the copy holds must be what was read, to the byte.
    const TFd back(::open(Native(to).constData(), O_RDONLY | O_CLOEXEC));
    if (back.Get() < 0)
        return fail(QStringLiteral("Cannot open %1: %2").arg(to, ErrnoText()));
    qint64 backSize = 0;
    for (;;) {
        if (cancelled())
            return fail(QString());
        const ssize_t n = ReadPiece(back.Get(), piece.get(), PieceSize);
        if (n < 0)
            return fail(QStringLiteral("Cannot read %1: %2").arg(to, ErrnoText()));
        if (n == 0)
            break;
        hash.Update(piece.get(), static_cast<size_t>(n));
        backSize += n;
        if (static_cast<size_t>(n) < PieceSize)
            break;
    }
    if (backSize != size || hash.Final() != digest)
        return fail(QStringLiteral("%1 did not copy whole").arg(QFileInfo(from).fileName()));
    return true;
}

bool TDataFileOps::ReadOnlyFile(const QString& fileName)
{
    struct stat info = {};
    if (::stat(Native(fileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The mode is what the user chose; the super-user writes whatever it says, so it is read,
    // not tried. A medium that takes no writes fails the save instead, and is told so.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(Native(fileName).constData(), W_OK) != 0 && errno == EACCES;
}

bool TDataFileOps::Link(const QString& existing, const QString& newName)
{
    // A data file that is a symbolic link (into a synced folder) is replaced through the link
    // by the save: a second name of the link itself would show every later save.
    return ::linkat(AT_FDCWD, Native(existing).constData(), AT_FDCWD, Native(newName).constData(),
                    AT_SYMLINK_FOLLOW) == 0;
}

bool TDataFileOps::Rename(const QString& from, const QString& to)
{
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

bool TDataFileOps::Remove(const QString& fileName)
{
    const QByteArray name = Native(fileName);
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return true;
    // A medium that takes no writes refuses the removal before it looks for the file: one
    // that is not there is gone all the same.
    struct stat info = {};
    return ::lstat(name.constData(), &info) != 0 && errno == ENOENT;
}

void TDataFileOps::SyncFolder(const QString& folder)
{
    ::SyncFolder(folder);
}

bool TDataFileOps::Encode(const TTreeFilerNode& document, THourvaneDeferredActivities& activities,
                          bool binary, QByteArray& bytes, QString* error)
{
    return EncodeHourvaneDocument(document, binary, bytes, error, &activities);
}

TDataFileOps::TEncodedFile TDataFileOps::EncodeThenWrite(const TTreeFilerNode& document,
                                                         THourvaneDeferredActivities& activities,
                                                         bool binary, const QString& fileName,
                                                         QByteArray& bytes, QString* error)
{
    TEncodedFile result;
    result.Encoded = Encode(document, activities, binary, bytes, error);
    result.Written = result.Encoded && WriteFile(fileName, bytes, error);
    return result;
}

namespace {

// The pieces of a save written into a file as they come, by a thread of their own: the text
// is made while the kernel copies the pieces before it. The disk starts on each few pieces at
// once and every few megabytes are flushed, so that the flush at the end waits only for the
// last of them.
class TFileSink final : public TTreeFilerByteSink
{
public:
    explicit TFileSink(int fd) : fFd(fd)
    {
        // Every buffer there can be, so that the writing thread never allocates.
        fSpare.reserve(MaxQueued + 1);
        try {
            fThread = std::thread([this] { Run(); });
        } catch (...) {
            // No thread to be had: the pieces are written as they come.
        }
    }
    ~TFileSink() { Finish(); }
    TFileSink(const TFileSink&) = delete;
    TFileSink& operator=(const TFileSink&) = delete;

    bool Write(QByteArrayView piece) override
    {
        if (!fThread.joinable())
            return WriteOne(piece.data(), static_cast<size_t>(piece.size()));
        std::unique_lock lock(fMutex);
        fRoom.wait(lock, [this] { return fQueue.size() < MaxQueued || fFailed; });
        if (fFailed)
            return false;
        std::vector<char> buffer;
        if (!fSpare.empty()) {
            buffer = std::move(fSpare.back());
            fSpare.pop_back();
        }
        buffer.assign(piece.begin(), piece.end());
        fQueue.push_back(std::move(buffer));
        fWork.notify_one();
        return true;
    }
    // Waits until every piece is written; false when one could not be.
    bool Finish()
    {
        if (fThread.joinable()) {
            {
                const std::lock_guard lock(fMutex);
                fClosing = true;
            }
            fWork.notify_one();
            fThread.join();
        }
        return !fFailed;
    }

private:
    static constexpr qint64 StartEvery = qint64(4) << 20;
    static constexpr qint64 FlushEvery = qint64(8) << 20;
    // Pieces waiting for the writing thread. A flush of the last few megabytes can take
    // 10 to 20 ms, in which the text is made a few pieces further: with room for only four
    // the maker stood still for the flushes, and a save took up to a third longer than its
    // CPU time.
    static constexpr size_t MaxQueued = 16;

    bool WriteOne(const char* data, size_t size)
    {
        if (fFailed || !WritePiece(fFd, data, size)) {
            fFailed = true;
            return false;
        }
        fWritten += static_cast<qint64>(size);
        if (fWritten - fStarted >= StartEvery) {
            if (fWritten - fFlushed >= FlushEvery) {
                // A flush costs about what was written since the last one (a disk's cache, a
                // virtual disk's file on its host): flushed as it goes, the flush at the end
                // waits for the last few pieces, not for the whole file. The kernel reports a
                // failed write to one flush only, so a failure here fails the file.
                if (::fdatasync(fFd) != 0) {
                    fFailed = true;
                    return false;
                }
                fFlushed = fWritten;
            } else {
                // Only a hint: where the call is not had, the flush at the end does it all.
                ::sync_file_range(fFd, fStarted, fWritten - fStarted, SYNC_FILE_RANGE_WRITE);
            }
            fStarted = fWritten;
        }
        return true;
    }
    // The writing thread's body: nothing in it raises.
    void Run()
    {
        std::unique_lock lock(fMutex);
        for (;;) {
            fWork.wait(lock, [this] { return !fQueue.empty() || fClosing; });
            if (fQueue.empty())
                return;
            std::vector<char> buffer = std::move(fQueue.front());
            fQueue.pop_front();
            lock.unlock();
            const bool written = WriteOne(buffer.data(), buffer.size());
            lock.lock();
            fSpare.push_back(std::move(buffer));
            if (!written)
                fQueue.clear();
            fRoom.notify_one();
        }
    }

    int fFd;
    std::thread fThread;
    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fRoom;
    std::deque<std::vector<char>> fQueue;
    std::vector<std::vector<char>> fSpare;
    bool fClosing = false;
    // Written by the writing thread, read by the maker.
    std::atomic<bool> fFailed = false;
    // The writing thread's alone once it runs.
    qint64 fWritten = 0;
    qint64 fStarted = 0;
    qint64 fFlushed = 0;
};

} // namespace

TDataFileOps::TEncodedFile TDataFileOps::EncodeToFile(const TTreeFilerNode& document,
                                                      THourvaneDeferredActivities& activities,
                                                      bool binary, const QString& fileName,
                                                      QByteArray& bytes, QString* error)
{
    // The binary form is deflated whole.
    if (binary)
        return EncodeThenWrite(document, activities, binary, fileName, bytes, error);
    TEncodedFile result;
    {
        // Written as WriteFile writes: mode 0600 before the first byte, flushed to disk, then
        // renamed over the old file in one step.
        QSaveFile file(fileName);
        if (file.open(QIODevice::WriteOnly) && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0) {
            TFileSink sink(file.handle());
            result.Encoded = document.SaveToXMLSink(sink, error, activities.Source());
            const bool piecesWritten = sink.Finish();
            if (!result.Encoded && piecesWritten) {
                // A text that cannot be made is made no better a second time.
                file.cancelWriting();
                return result;
            }
            result.Written =
                result.Encoded && piecesWritten && ::fdatasync(file.handle()) == 0 && file.commit();
            if (result.Written)
                return result;
            file.cancelWriting();
        }
    }
    // The file could not be written: the text for the caller to write elsewhere.
    TEncodedFile again;
    again.Encoded = Encode(document, activities, binary, bytes, error);
    return again;
}

// --- Names ---

QString TMainFormDataFile::ChangeFileExt(const QString& fileName, const QString& extension)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return fileName.left(dot) + extension;
    return fileName + extension;
}

QStringList TMainFormDataFile::UnsavedCopyFolders()
{
    // A folder of the user's own that is not the data folder: when the data folder takes no
    // writes, this one still may. The temporary folder is the last resort, private to the user.
    const QString own = IsInstalledExecutable()
                            ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                            : ExecutableFolder();
    QStringList folders;
    if (!own.isEmpty())
        folders << own + QStringLiteral("/Unsaved");
    folders << QDir::tempPath() + QStringLiteral("/Hourvane-unsaved-%1").arg(::getuid());
    return folders;
}

QString TMainFormDataFile::UnsavedCopyName(const QString& dataFileName)
{
    const QFileInfo data(dataFileName);
    const QString extension =
        data.suffix().isEmpty() ? QString() : QLatin1Char('.') + data.suffix();
    return data.completeBaseName() + QStringLiteral("-unsaved") + extension;
}

QString TMainFormDataFile::VersionForFileName(const QString& version)
{
    // The stored version comes from the file: it must not reach another folder or make a
    // name the file system refuses.
    QString safe = version.left(32);
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                          (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
        if (!kept)
            c = QLatin1Char('_');
    }
    return safe;
}

bool TMainFormDataFile::IsFirstRun(const QString& dataFolder)
{
    const QDir folder(dataFolder);
    if (!folder.exists())
        return false;
    return folder
        .entryList({QStringLiteral("HourvaneData*.bak")}, QDir::Files | QDir::Hidden | QDir::System)
        .isEmpty();
}

// --- Construction ---

TMainFormDataFile::TMainFormDataFile(THourvane& root, IDataFilePrompter& prompter,
                                     const QString& programVersion,
                                     std::shared_ptr<TDataFileOps> ops)
    : fRoot(root), fPrompter(prompter), fProgramVersion(programVersion),
      fOps(ops ? std::move(ops) : std::make_shared<TDataFileOps>()), fLastSaveTime(Now()),
      fLastBackupTime(fLastSaveTime)
{
}

// --- Loading ---

TDataFileLoadResult TMainFormDataFile::LoadAtStart(bool* firstRun)
{
    const QString fileName = THourvane::GetProjectFileName();
    const bool noBackups = IsFirstRun(FolderOf(fileName));
    if (firstRun)
        *firstRun = noBackups;
    return LoadDataFile(fileName, noBackups);
}

// One read of a file into a fresh document and the model. The window's keys are read with the
// check, before the model: a key that cannot be read refuses the file as the model would. The
// file is read in pieces, never held whole beside the model.
bool TMainFormDataFile::ReadFile(const QString& fileName, std::unique_ptr<TTreeFilerNode>& document,
                                 int attempts,
                                 const std::function<bool(TTreeFilerNode& document)>& accept)
{
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        auto fresh = std::make_unique<TTreeFilerNode>();
        TMainFormKeys staged = fKeys;
        const bool read = LoadHourvaneData(
            fRoot, fileName, *fresh, nullptr, [&](TTreeFilerNode& doc, QString* error) {
                if (!doc.FindNodeNoCase(QStringLiteral("Projects"))) {
                    if (error)
                        *error = QStringLiteral("The file holds no projects");
                    return false;
                }
                try {
                    ReadKeys(doc, staged);
                    if (accept && !accept(doc)) {
                        if (error)
                            *error = QStringLiteral("The file is not taken");
                        return false;
                    }
                } catch (const std::exception& e) {
                    if (error)
                        *error = QString::fromUtf8(e.what());
                    return false;
                }
                return true;
            });
        if (read) {
            fKeys = std::move(staged);
            document = std::move(fresh);
            return true;
        }
        // Another program (a virus scanner, a sync client) may hold the file for a moment.
        // Nothing runs meanwhile: no timer may save over the file not yet read.
        if (attempt < attempts)
            std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
    return false;
}

void TMainFormDataFile::ReadKeys(TTreeFilerNode& doc, TMainFormKeys& keys)
{
    keys.Top = doc.ReadInteger(QStringLiteral("Top"), keys.Top);
    keys.Left = doc.ReadInteger(QStringLiteral("Left"), keys.Left);
    keys.Width = doc.ReadInteger(QStringLiteral("Width"), keys.Width);
    keys.Height = doc.ReadInteger(QStringLiteral("Height"), keys.Height);
    keys.Maximized = doc.ReadBool(QStringLiteral("Maximized"), keys.Maximized);
    keys.PlaceScale = doc.ReadInteger(QStringLiteral("PlaceScale"), keys.PlaceScale);
    keys.PlaceStored =
        doc.NodeExists(QStringLiteral("Left")) && doc.NodeExists(QStringLiteral("Top"));
    keys.Debug = doc.ReadBool(QStringLiteral("Debug"), keys.Debug);
    if (TTreeFilerNode* widths = doc.FindNode(QStringLiteral("ColumnWidths"))) {
        for (int i = 0; i < widths->NodeCount(); ++i) {
            TTreeFilerNode* column = widths->GetNodeByIndex(i);
            keys.ColumnWidths.SetByName(column->Name(), column->AsInteger());
        }
    }
    keys.UpdateUser = doc.ReadInteger(QStringLiteral("UpdateUser"), keys.UpdateUser);
    keys.ProjectGrouping = doc.ReadInteger(QStringLiteral("ProjectGrouping"), keys.ProjectGrouping);
    keys.ArchiveNr = doc.ReadInteger(QStringLiteral("ArchiveNr"), keys.ArchiveNr);
    // A hand-edited number must not pick a fourth rotating backup.
    keys.ArchiveNr = ((keys.ArchiveNr % 3) + 3) % 3;
    keys.HelpEnabled = doc.ReadBool(QStringLiteral("HelpEnabled"), keys.HelpEnabled);
    keys.PopupVisible = doc.ReadBool(QStringLiteral("PopupVisible"), true);
    keys.Layout = doc.ReadInteger(QStringLiteral("Layout"), 0);
    if (TTreeFilerNode* hints = doc.FindNode(QStringLiteral("IntroHints"))) {
        auto copy = std::make_shared<TTreeFilerNode>();
        hints->CopyTo(*copy);
        keys.IntroHints = std::move(copy);
    }
    keys.IncludeSeconds = doc.ReadBool(QStringLiteral("IncludeSeconds"), keys.IncludeSeconds);
    keys.InvoiceTemplateDLL =
        doc.ReadString(QStringLiteral("InvoiceTemplateDLL"), keys.InvoiceTemplateDLL);
    for (TPageKeys& page : keys.Pages) {
        if (page.Name.isEmpty())
            continue;
        if (const TTreeFilerNode* node = doc.FindNode(page.Name)) {
            auto copy = std::make_shared<TTreeFilerNode>();
            node->CopyTo(*copy);
            page.Node = std::move(copy);
        }
    }
}

void TMainFormDataFile::MakeInstallBackup(const QString& fileName, const QString& storedVersion)
{
    const QString name =
        ChangeFileExt(fileName, QStringLiteral("_install_backup_%1_%2.bak")
                                    .arg(VersionForFileName(storedVersion),
                                         FormatDateTimeText(QStringLiteral("yyyymmdd"), Now())));
    // Nothing has written the file since it was read (a second instance does not start), so
    // the copy is the file as it was found.
    fOps->CopyFile(fileName, name, nullptr);
}

// The backups of a data file that may stand in for it, the last written first.
QStringList TMainFormDataFile::BackupsOf(const QString& fileName)
{
    const QFileInfo data(fileName);
    const QDir folder = data.absoluteDir();
    const QString base = data.completeBaseName();
    static const QRegularExpression backup(QStringLiteral("^(-\\d\\d|(-[0-9-]+)?)\\.bak$"));
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList({base + QStringLiteral("*.bak")},
                                                      QDir::Files | QDir::Hidden, QDir::Time))
        if (backup.match(file.fileName().mid(base.size())).hasMatch())
            names << file.absoluteFilePath();
    return names;
}

QString TMainFormDataFile::DamagedFileName(const QString& fileName) const
{
    const QFileInfo data(fileName);
    const QString stem = data.absolutePath() + QLatin1Char('/') + data.completeBaseName() +
                         QStringLiteral("_damaged_") +
                         FormatDateTimeText(QStringLiteral("yyyymmdd_hhnn"), Now());
    const QString extension =
        data.suffix().isEmpty() ? QString() : QLatin1Char('.') + data.suffix();
    QString name = stem + extension;
    for (int n = 1; fOps->Exists(name); ++n)
        name = stem + QStringLiteral("_%1").arg(n) + extension;
    return name;
}

namespace {

// When a data file's content was saved: the time the save stored in it, or for a file of an
// earlier version, which stored none, when the file was written.
constexpr double NoTime = -1e300;

struct TBackupFile
{
    QString Name;
    double Written = NoTime;
    dev_t Device = 0;
    ino_t Inode = 0;
};

bool StatFile(const QString& fileName, struct stat& info)
{
    return ::stat(Native(fileName).constData(), &info) == 0;
}

// The file has another name (a hard link) besides this one.
bool SharesItsFile(const QString& fileName)
{
    struct stat info = {};
    return StatFile(fileName, info) && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

} // namespace

// The backup with the newest content that loads, rotating and period backups alike, is offered
// in place of the unreadable data file: what a backup holds decides, not its name. A file is
// written after the snapshot it holds, so a backup last written before the content found so far
// cannot hold newer content and is not read. Yes keeps the damaged file under a name of its own
// before anything can be written over it; the backup itself is not touched.
bool TMainFormDataFile::OfferBackup(const QString& fileName, QString& backup,
                                    std::unique_ptr<TTreeFilerNode>& document)
{
    struct stat damaged = {};
    const bool damagedKnown = StatFile(fileName, damaged);
    std::vector<TBackupFile> candidates;
    for (const QString& name : BackupsOf(fileName)) {
        struct stat info = {};
        if (!StatFile(name, info))
            continue;
        const auto same = [&info](const TBackupFile& other) {
            return other.Device == info.st_dev && other.Inode == info.st_ino;
        };
        // A second name of the damaged file is damaged too; a second name of a backup holds
        // what that one holds.
        if ((damagedKnown && info.st_dev == damaged.st_dev && info.st_ino == damaged.st_ino) ||
            std::any_of(candidates.begin(), candidates.end(), same))
            continue;
        candidates.push_back(
            {name, DateTimeToSerial(QFileInfo(name).lastModified()), info.st_dev, info.st_ino});
    }
    // Some file systems keep the time of writing to two seconds.
    constexpr double Slack = 5.0 / 86400;
    double newest = NoTime;
    for (const TBackupFile& candidate : candidates) {
        if (!backup.isEmpty() && candidate.Written < newest - Slack)
            break;
        double saved = NoTime;
        const bool newer = ReadFile(candidate.Name, document, 1, [&](TTreeFilerNode& doc) {
            saved = doc.ReadDouble(QStringLiteral("SaveTime"), candidate.Written);
            return backup.isEmpty() || saved > newest;
        });
        if (newer) {
            backup = candidate.Name;
            newest = saved;
        }
    }
    if (backup.isEmpty()) {
        fPrompter.ShowMessage(UnreadableMessage.arg(fileName));
        return false;
    }
    if (!fPrompter.AskLoadBackup(LoadBackupQuestion.arg(
            fileName, FormatDateTimeText(QStringLiteral("ddddd t"), newest))))
        return false;
    const QString keep = DamagedFileName(fileName);
    const bool kept = fOps->CopyFile(fileName, keep, nullptr) || fOps->Link(fileName, keep);
    if (!kept) {
        fPrompter.ShowMessage(DamagedNotKept.arg(keep));
        return false;
    }
    return true;
}

TDataFileLoadResult TMainFormDataFile::LoadDataFile(const QString& requested, bool noBackups)
{
    // A reload must not read a file a save is still writing, nor be overwritten by it.
    WaitForSaves();
    QString fileName = requested;
    bool askRecovery = true;
    for (;;) {
        const QString projectFileName = THourvane::GetProjectFileName();
        std::unique_ptr<TTreeFilerNode> document;
        // Shown unless a file read says otherwise.
        fKeys.PopupVisible = true;

        // Changes an earlier run could not save come first: the recovery file beside the data
        // file, when there is one, is older than they are.
        if (askRecovery && OfferUnsavedCopy(document, fileName))
            askRecovery = false;
        const QString recovery = ChangeFileExt(projectFileName, QStringLiteral(".recovery"));
        if (askRecovery && fOps->Exists(recovery)) {
            const IDataFilePrompter::TAnswer answer = fPrompter.AskRecovery(RecoveryQuestion);
            if (answer == IDataFilePrompter::paClose) {
                fLoadFailTerminated = true;
                return TDataFileLoadResult::lrClosed;
            }
            if (answer == IDataFilePrompter::paOK) {
                // The recovery file is read before anything moves: an unreadable one must
                // not cost the data file.
                if (ReadFile(recovery, document)) {
                    if (fOps->Exists(fileName))
                        fOps->CopyFile(
                            fileName,
                            ChangeFileExt(fileName,
                                          QStringLiteral("_recovery_backup_%1.bak")
                                              .arg(FormatDateTimeText(
                                                  QStringLiteral("yyyymmdd_hhnn"), Now()))),
                            nullptr);
                    fileName = recovery;
                } else {
                    fPrompter.ShowMessage(UnreadableRecoveryMessage.arg(recovery));
                }
            }
        }
        askRecovery = false;

        if (!document && !fOps->Exists(fileName))
            fileName = OtherDataFileName(fileName);

        bool restored = false;
        if (!document && fOps->Exists(fileName) && !ReadFile(fileName, document)) {
            QString backup;
            if (!OfferBackup(fileName, backup, document)) {
                fLoadFailTerminated = true;
                return TDataFileLoadResult::lrUnreadable;
            }
            fileName = backup;
            restored = true;
        }

        if (!document && !noBackups) {
            const IDataFilePrompter::TAnswer answer =
                fPrompter.AskNotFound(NotFoundQuestion.arg(fileName));
            if (answer == IDataFilePrompter::paRetry) {
                const QString chosen =
                    fPrompter.LocateFile(LocateTitle, LocateFilter, FolderOf(projectFileName));
                if (!chosen.isEmpty()) {
                    fileName = chosen;
                    continue;
                }
            }
            if (answer == IDataFilePrompter::paRetry || answer == IDataFilePrompter::paClose) {
                fLoadFailTerminated = true;
                return TDataFileLoadResult::lrClosed;
            }
        }

        if (document) {
            const QString storedVersion =
                document->ReadString(QStringLiteral("HVANVersion"), QStringLiteral("Unknown"));
            if (storedVersion != fProgramVersion)
                MakeInstallBackup(fileName, storedVersion);
        } else {
            fRoot.CreateInitialProjects();
        }
        fLoaded = true;
        fLastSaveTime = Now();
        fLastBackupTime = fLastSaveTime;
        for (const QString& form : {projectFileName, OtherDataFileName(projectFileName)}) {
            if (fOps->Exists(form) && fOps->ReadOnlyFile(form)) {
                TellReadOnly(form);
                break;
            }
        }
        if (fileName != projectFileName) {
            // A backup that stands in for a damaged file stays as it is, and no backup is made
            // of the damaged file: the saves after this one rotate from the restored content.
            SaveAndWait(psmSilent, restored ? TSaveKind::skRestored : TSaveKind::skWithBackups,
                        false);
        } else if (document && SharesItsFile(fileName)) {
            // An earlier version kept a backup as a second name of the data file: a change of
            // the data file in place would reach that backup too. Written anew, the data file
            // leaves the old file to the backup alone.
            Request(psmSilent, TSaveKind::skDataOnly, false, nullptr);
        }
        return document ? TDataFileLoadResult::lrRead : TDataFileLoadResult::lrCreated;
    }
}

bool TMainFormDataFile::OfferUnsavedCopy(std::unique_ptr<TTreeFilerNode>& document,
                                         QString& fileName)
{
    const QString projectFileName = THourvane::GetProjectFileName();
    QString copy;
    QDateTime written;
    for (const QString& folder : UnsavedCopyFolders()) {
        for (const QString& form : {projectFileName, OtherDataFileName(projectFileName)}) {
            const QFileInfo info(folder + QLatin1Char('/') + UnsavedCopyName(form));
            if (info.isFile() && (copy.isEmpty() || info.lastModified() > written)) {
                copy = info.absoluteFilePath();
                written = info.lastModified();
            }
        }
    }
    if (copy.isEmpty())
        return false;
    // Not taken, it stays where it is under a name of its own: no later start asks again, and
    // no failed save of this run writes over it.
    const QFileInfo copyInfo(copy);
    const QString kept = copyInfo.absolutePath() + QLatin1Char('/') + copyInfo.completeBaseName() +
                         QStringLiteral("-kept-") +
                         FormatDateTimeText(QStringLiteral("yyyymmdd_hhnnss"), Now()) +
                         QLatin1Char('.') + copyInfo.suffix();
    if (fPrompter.AskYesNo(LoadUnsavedQuestion.arg(
            QDir::toNativeSeparators(projectFileName), QDir::toNativeSeparators(copy),
            FormatDateTimeText(QStringLiteral("ddddd t"), DateTimeToSerial(written)),
            QFileInfo(kept).fileName()))) {
        if (ReadFile(copy, document)) {
            fileName = copy;
            // Removed by the first save that puts the data file in place.
            fUnsavedCopyOurs = true;
            return true;
        }
        fOps->Rename(copy, kept);
        fPrompter.ShowMessage(
            UnsavedUnreadable.arg(QDir::toNativeSeparators(copy), QDir::toNativeSeparators(kept)));
        return false;
    }
    fOps->Rename(copy, kept);
    return false;
}

void TMainFormDataFile::TellReadOnly(const QString& fileName)
{
    // The user's choice holds: no save replaces the file. Told now, and shown in the window
    // until a save goes through (the file made writable again).
    SetUnsaved(ReasonReadOnly.arg(QDir::toNativeSeparators(fileName)), QString(), false);
    const QStringList folders = UnsavedCopyFolders();
    if (fPrompter.AskYesNo(ReadOnlyAtStart.arg(QDir::toNativeSeparators(fileName),
                                               QDir::toNativeSeparators(folders.value(0)))))
        SaveElsewhere();
}

// --- Saving ---

void TMainFormDataFile::WriteKeys(TTreeFilerNode& doc) const
{
    doc.WriteBool(QStringLiteral("Debug"), fKeys.Debug);
    doc.WriteInteger(QStringLiteral("Top"), fKeys.Top);
    doc.WriteInteger(QStringLiteral("Left"), fKeys.Left);
    doc.WriteInteger(QStringLiteral("Width"), fKeys.Width);
    doc.WriteInteger(QStringLiteral("Height"), fKeys.Height);
    doc.WriteBool(QStringLiteral("Maximized"), fKeys.Maximized);
    if (fKeys.PlaceScale > 0)
        doc.WriteInteger(QStringLiteral("PlaceScale"), fKeys.PlaceScale);
    doc.WriteInteger(QStringLiteral("UpdateUser"), fKeys.UpdateUser);
    doc.WriteInteger(QStringLiteral("ProjectGrouping"), fKeys.ProjectGrouping);
    doc.WriteInteger(QStringLiteral("ArchiveNr"), fKeys.ArchiveNr);
    TTreeFilerNode& widths = *doc.GetNodeByName(QStringLiteral("ColumnWidths"));
    for (int i = 0; i < fKeys.ColumnWidths.Count(); ++i)
        widths.WriteInteger(fKeys.ColumnWidths.Names(i), fKeys.ColumnWidths.GetByIndex(i));
    doc.WriteBool(QStringLiteral("PopupVisible"), fKeys.PopupVisible);
    doc.WriteInteger(QStringLiteral("Layout"), fKeys.Layout);
    doc.WriteBool(QStringLiteral("HelpEnabled"), fKeys.HelpEnabled);
    doc.WriteBool(QStringLiteral("IncludeSeconds"), fKeys.IncludeSeconds);
    doc.WriteString(QStringLiteral("InvoiceTemplateDLL"), fKeys.InvoiceTemplateDLL);
    TTreeFilerNode& hints = *doc.GetNodeByName(QStringLiteral("IntroHints"));
    if (fKeys.IntroHints)
        fKeys.IntroHints->CopyTo(hints);
    for (const TPageKeys& page : fKeys.Pages) {
        // A page named like a key of the model or the window (or like another page) must not
        // write into that node: its owner's data would be lost at the next load.
        if (page.Name.isEmpty() || !page.Node || doc.FindNodeNoCase(page.Name))
            continue;
        page.Node->CopyTo(*doc.GetNodeByName(page.Name));
    }
}

QString TMainFormDataFile::PeriodStamp() const
{
    const double now = Now();
    switch (fRoot.BackupInterval()) {
    case pbiHour:
        return FormatDateTimeText(QStringLiteral("yyyymmdd-hh"), now);
    case pbiDay:
        return FormatDateTimeText(QStringLiteral("yyyymmdd"), now);
    case pbiWeek: {
        int year = 0;
        const int week = IsoWeekOf(now, &year);
        return QStringLiteral("%1-%2")
            .arg(year, 4, 10, QLatin1Char('0'))
            .arg(week, 2, 10, QLatin1Char('0'));
    }
    case pbiMonth:
        return FormatDateTimeText(QStringLiteral("yyyy-mm"), now);
    case pbiNone:
        break;
    }
    return QString();
}

// One save as the worker gets it: the snapshot and every name it needs, so that it reads
// nothing of the model, the settings or the clock; and what it found, for the main thread.
struct TDataFileSaveJob
{
    std::unique_ptr<TTreeFilerNode> Document;
    // The activities, written into Document by the worker.
    std::unique_ptr<THourvaneDeferredActivities> Activities =
        std::make_unique<THourvaneDeferredActivities>();
    std::shared_ptr<TDataFileOps> Ops;
    THVANSaveMode Mode = psmSilent;
    TSaveKind Kind = TSaveKind::skWithBackups;
    bool Binary = false;
    QString XmlFileName;
    QString BinaryFileName;
    int ArchiveNr = 0;
    QString PeriodStamp;
    std::vector<std::function<void(bool)>> Done;
    // Where a copy of data the data file does not take goes (the first folder that takes it),
    // and whether the copies there are this run's, for a save that succeeds to remove.
    QStringList UnsavedFolders;
    bool RemoveUnsaved = false;

    bool Saved = false;
    // Why the data file does not hold the data, for the window (empty when saved).
    QString Reason;
    // The copy kept of the data the data file did not take; empty when none.
    QString UnsavedCopy;
    bool SwitchedToBinary = false;
    bool SwitchedToXml = false;
    // Why the binary form gave way to the XML form; empty when it did not.
    QString BinaryFailure;
    QStringList Messages;
    // Set by the worker when the fields above are final.
    TMervoSignal Finished;
    // Main thread only: Finish ran.
    bool Reported = false;

    // A backup made of the data file as it stands before the save: a second name of its file,
    // given the backup's name once the data file has left that file.
    struct TPendingBackup
    {
        QString Temporary;
        QString Target;
    };

    void Run();
    // The data written by Write into the first of UnsavedFolders that takes it.
    void KeepUnsaved(const QString& dataFileName, const std::function<bool(const QString&)>& write);
    // The form of the data file that is read-only; empty when neither is.
    QString ReadOnlyDataFile() const;
    void KeepDataFileAs(const QString& file, const QString& target,
                        std::vector<TPendingBackup>& pending);
    void PeriodBackup(const QString& projectFileName, QString& otherFormFile,
                      QString& otherFormTarget, std::vector<TPendingBackup>& pending);
};

// A second name of the data file's file under a temporary name; the backup's name follows once
// the new data file is in place, so that no backup ever shares the live data file: a program
// that changes the data file in place (a sync client, an editor, a disk that fills up) cannot
// reach a backup. A file system without hard links gets a copy, a file of its own.
void TDataFileSaveJob::KeepDataFileAs(const QString& file, const QString& target,
                                      std::vector<TPendingBackup>& pending)
{
    const QString temporary = target + QStringLiteral(".tmp");
    Ops->Remove(temporary);
    if (Ops->Link(file, temporary))
        pending.push_back({temporary, target});
    else
        Ops->CopyFile(file, target, nullptr);
}

// The data file as it was before this save becomes the period backup. When only the other
// storage form exists, that file is the backup; it moves once the new data file is in place.
void TDataFileSaveJob::PeriodBackup(const QString& projectFileName, QString& otherFormFile,
                                    QString& otherFormTarget, std::vector<TPendingBackup>& pending)
{
    QString file = projectFileName;
    const bool other = !Ops->Exists(file);
    if (other) {
        file = OtherDataFileName(projectFileName);
        if (file == projectFileName || !Ops->Exists(file))
            return;
    }
    const QString target = TMainFormDataFile::ChangeFileExt(
        file, PeriodStamp.isEmpty() ? QStringLiteral(".bak")
                                    : QStringLiteral("-%1.bak").arg(PeriodStamp));
    if (other) {
        otherFormFile = file;
        otherFormTarget = target;
        return;
    }
    KeepDataFileAs(file, target, pending);
}

void TDataFileSaveJob::KeepUnsaved(const QString& dataFileName,
                                   const std::function<bool(const QString&)>& write)
{
    const QString name = TMainFormDataFile::UnsavedCopyName(dataFileName);
    for (const QString& folder : UnsavedFolders) {
        const bool existed = QFileInfo::exists(folder);
        if (!existed && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        const QString target = folder + QLatin1Char('/') + name;
        if (write(target)) {
            Ops->SyncFolder(folder);
            UnsavedCopy = target;
            return;
        }
    }
}

QString TDataFileSaveJob::ReadOnlyDataFile() const
{
    for (const QString& name : {XmlFileName, BinaryFileName})
        if (Ops->Exists(name) && Ops->ReadOnlyFile(name))
            return name;
    return QString();
}

void TDataFileSaveJob::Run()
{
    QByteArray bytes;
    bool binary = Binary;
    const auto recoveryOf = [this](bool binaryForm) {
        return TMainFormDataFile::ChangeFileExt(binaryForm ? BinaryFileName : XmlFileName,
                                                QStringLiteral(".recovery"));
    };
    const auto rotatingOf = [this](bool binaryForm) {
        return TMainFormDataFile::ChangeFileExt(
            binaryForm ? BinaryFileName : XmlFileName,
            QStringLiteral("-%1.bak").arg(ArchiveNr, 2, 10, QLatin1Char('0')));
    };
    // A data file the user made read-only stays as it is, and so does every file beside it:
    // the data goes to a copy of its own elsewhere.
    if (const QString readOnly = ReadOnlyDataFile(); !readOnly.isEmpty()) {
        const bool encoded = Ops->Encode(*Document, *Activities, binary, bytes, nullptr);
        Document.reset();
        Activities->Release();
        Messages << ReadOnlyNotSaved.arg(readOnly);
        Reason = ReasonReadOnly.arg(readOnly);
        if (encoded)
            KeepUnsaved(binary ? BinaryFileName : XmlFileName, [&](const QString& target) {
                return Ops->WriteFile(target, bytes, nullptr);
            });
        return;
    }
    const bool backups = Kind == TSaveKind::skWithBackups;
    // The oldest rotating backup, the one this save replaces, goes while the text is made:
    // freeing a large file's blocks takes as long as writing a good part of it on a file
    // system that discards them at once, and done by the rename that puts the new backup in
    // its place it would hold up the end of the save. A save that fails from here on leaves
    // two rotating backups, as one whose backup cannot be written does.
    std::jthread oldestBackup;
    if (backups) {
        try {
            oldestBackup =
                std::jthread([ops = Ops, oldest = rotatingOf(binary)] { ops->Remove(oldest); });
        } catch (...) {
            // No thread to be had: the rename replaces it, as it always may.
        }
    }
    // The recovery file holds the new content until the data file does: the text goes
    // straight into it as it is made. The XML form takes the activities one at a time, so the
    // document never holds them all.
    QString binaryError;
    TDataFileOps::TEncodedFile encoded = Ops->EncodeToFile(
        *Document, *Activities, binary, recoveryOf(binary), bytes, binary ? &binaryError : nullptr);
    if (!encoded.Encoded && Activities->Abandoned()) {
        // The snapshot itself failed (it went on while this began): nothing to write in
        // either form.
        Messages << XmlStreamFailed << BinaryStreamFailed;
        Reason = ReasonNotEncoded;
        SwitchedToBinary = !Binary;
        return;
    }
    if (!encoded.Encoded && !binary) {
        Messages << XmlStreamFailed;
        SwitchedToBinary = true;
        binary = true;
        encoded =
            Ops->EncodeToFile(*Document, *Activities, binary, recoveryOf(binary), bytes, nullptr);
    } else if (!encoded.Encoded) {
        // Nothing has been written: the old data file stays as it is. The reason goes to the
        // program's log as well as to the user, since a fault of the binary form's own encoder
        // (its output failed the check) is one to hear of.
        if (binaryError.isEmpty())
            binaryError = QStringLiteral("no reason given");
        qWarning("The binary data file was not saved (%s); the XML form is saved instead",
                 qUtf8Printable(binaryError));
        // Told once the XML form's fate is known (Finish): as news when it was saved.
        BinaryFailure = binaryError;
        binary = false;
        bytes.clear();
        encoded =
            Ops->EncodeToFile(*Document, *Activities, binary, recoveryOf(binary), bytes, nullptr);
        // From now on the data file is the XML one, as when the user chooses that form: a
        // later load finds it first, and this save moves the binary file to a backup.
        SwitchedToXml = encoded.Encoded;
    }
    // The tree and the activities go here rather than on the main thread, once the main
    // thread has stopped taking them (an encoding that failed early can be ahead of it).
    Document.reset();
    Activities->Release();
    if (!encoded.Encoded) {
        Messages << (Binary && !binary ? XmlAfterBinaryFailed : BinaryStreamFailed);
        Reason = ReasonNotEncoded;
        return;
    }
    const QString projectFileName = binary ? BinaryFileName : XmlFileName;

    // One that cannot be replaced and stays behind would be offered at the next start over
    // newer data.
    const QString recovery = recoveryOf(binary);
    const bool recoveryWritten = encoded.Written;
    // Whatever is written from here on comes from the recovery file or, when that could not be
    // written, from the bytes.
    const auto writeCopy = [&](const QString& fileName) {
        return recoveryWritten && bytes.isEmpty() ? Ops->CopyFile(recovery, fileName, nullptr)
                                                  : Ops->WriteFile(fileName, bytes, nullptr);
    };
    if (!recoveryWritten && !Ops->Remove(recovery)) {
        Messages << CannotRemoveFile;
        Reason = ReasonRecoveryStays.arg(recovery);
        KeepUnsaved(projectFileName, writeCopy);
        return;
    }
    // The backups hold the data file as it stands before this save: the file it leaves when
    // the new one takes its name. Linked aside now, named once the data file has left it.
    std::vector<TPendingBackup> pending;
    QString otherFormFile;
    QString otherFormTarget;
    const QString rotating = backups ? rotatingOf(binary) : QString();
    if (backups) {
        if (oldestBackup.joinable())
            oldestBackup.join();
        if (Ops->Exists(projectFileName))
            KeepDataFileAs(projectFileName, rotating, pending);
        else
            // Nothing is kept yet (the first save, or only the other form): the new content, in
            // a file of its own.
            writeCopy(rotating);
        PeriodBackup(projectFileName, otherFormFile, otherFormTarget, pending);
    } else if (Kind == TSaveKind::skDataOnly && !Ops->Exists(projectFileName)) {
        // A save without backups still moves the other storage form out of the way once; the
        // save of a restoring start leaves every file but the data file alone.
        PeriodBackup(projectFileName, otherFormFile, otherFormTarget, pending);
    }

    // The recovery file is the new data file already on the disk: renamed into place, the data
    // file is replaced in one step and the recovery name goes in the same step, without the
    // bytes written a second time. A data file that is a symbolic link is written through the
    // link instead, and so is one the rename cannot reach.
    const bool renamed = recoveryWritten && !QFileInfo(projectFileName).isSymLink() &&
                         Ops->Rename(recovery, projectFileName);
    const bool dataWritten = renamed || writeCopy(projectFileName);
    for (const TPendingBackup& backup : pending) {
        // rename(2) leaves both names when the backup already is this very file, so the
        // temporary name goes in any case.
        if (dataWritten)
            Ops->Rename(backup.Temporary, backup.Target);
        else if (backup.Target == rotating)
            // The file is still the live data file's. The oldest rotating backup is gone
            // already: a copy of the data file, a file of its own, takes its place, so that
            // saves that keep failing do not use the rotating backups up.
            Ops->CopyFile(backup.Temporary, backup.Target, nullptr);
        Ops->Remove(backup.Temporary);
    }
    if (!dataWritten) {
        // The recovery file stays, so the next start offers what this save could not keep; in
        // a folder that took none, a copy elsewhere does.
        Messages << FileNotSaved;
        Reason = ReasonNotWritten.arg(projectFileName);
        if (recoveryWritten)
            UnsavedCopy = recovery;
        else
            KeepUnsaved(projectFileName, writeCopy);
        return;
    }
    const bool movedOtherForm =
        !otherFormFile.isEmpty() && Ops->Rename(otherFormFile, otherFormTarget);
    // The data file's own write made the folder durable; a recovery file that comes back after
    // a power cut only asks again for what the data file holds.
    if (!renamed)
        Ops->Remove(recovery);
    // The renames and links of this save reach the disk together.
    if (renamed || movedOtherForm || backups)
        Ops->SyncFolder(FolderOf(projectFileName));
    Saved = true;
    // The data file holds what the copies of this run's failed saves held, and more.
    if (RemoveUnsaved)
        for (const QString& folder : UnsavedFolders)
            for (const QString& form : {XmlFileName, BinaryFileName})
                Ops->Remove(folder + QLatin1Char('/') + TMainFormDataFile::UnsavedCopyName(form));
}

THourvaneDocumentKeys TMainFormDataFile::DocumentKeys(bool rotate, bool& hasProjects)
{
    return [this, rotate, &hasProjects](TTreeFilerNode& doc) {
        hasProjects = doc.FindNode(QStringLiteral("Projects")) != nullptr;
        if (!hasProjects)
            return;
        // The version leads, so a reader learns which program wrote the rest.
        TTreeFilerNode ordered;
        ordered.WriteString(QStringLiteral("HVANVersion"), fProgramVersion);
        // When this content was saved: at a start with a damaged data file, the backup with the
        // newest content is offered, whatever its name and whenever it was copied.
        ordered.WriteDouble(QStringLiteral("SaveTime"), fLastSaveTime);
        ordered.TakeChildrenFrom(doc);
        doc.TakeChildrenFrom(ordered);
        // The rotating number moves only with a save that writes a rotating backup.
        if (rotate)
            fKeys.ArchiveNr = (fKeys.ArchiveNr + 1) % 3;
        WriteKeys(doc);
    };
}

void TMainFormDataFile::SetUnsaved(const QString& reason, const QString& copy, bool tried)
{
    if (reason == fUnsavedReason && copy == fUnsavedCopy && tried == fUnsavedCopyTried)
        return;
    fUnsavedReason = reason;
    fUnsavedCopy = copy;
    fUnsavedCopyTried = tried;
    Q_EMIT UnsavedChanged();
}

bool TMainFormDataFile::SaveCopyAs(const QString& fileName, QString* error)
{
    if (!fLoaded || fLoadFailTerminated) {
        if (error)
            *error = QStringLiteral("no data is loaded");
        return false;
    }
    // The window's keys as the last save took them: gathering them now would take the timer
    // road's pending save with them, which the data file still needs.
    bool hasProjects = false;
    QByteArray bytes;
    const bool binary = fileName.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive);
    if (!SaveHourvaneDataBytes(fRoot, binary, bytes, DocumentKeys(false, hasProjects), error))
        return false;
    if (!hasProjects) {
        if (error)
            *error = QStringLiteral("there are no projects");
        return false;
    }
    return fOps->WriteFile(fileName, bytes, error);
}

bool TMainFormDataFile::SaveElsewhere()
{
    const QString name =
        QFileInfo(THourvane::GetProjectFileName()).completeBaseName() + QStringLiteral(".xml");
    const QString fileName = fPrompter.SaveFileName(SaveElsewhereTitle, SaveElsewhereFilter, name);
    if (fileName.isEmpty())
        return false;
    QString error;
    if (SaveCopyAs(fileName, &error))
        return true;
    fPrompter.ShowMessage(CopyNotSaved.arg(QDir::toNativeSeparators(fileName), error));
    return false;
}

bool TMainFormDataFile::AskAboutUnsavedAtClose()
{
    while (Unsaved()) {
        const QString kept = fUnsavedCopy.isEmpty()
                                 ? NoCopyAtClose
                                 : CopyKeptAtClose.arg(QDir::toNativeSeparators(fUnsavedCopy));
        switch (fPrompter.AskUnsavedAtClose(UnsavedAtClose.arg(fUnsavedReason, kept))) {
        case IDataFilePrompter::uaRetry:
            if (Save(psmSilent))
                return true;
            break;
        case IDataFilePrompter::uaSaveElsewhere:
            // The data is safe in the file chosen; the data file still lacks it.
            if (SaveElsewhere())
                return false;
            break;
        case IDataFilePrompter::uaClose:
            return false;
        }
    }
    return false;
}

void TMainFormDataFile::Inform(THVANSaveMode mode, const QString& message)
{
    if (mode == pmsMessageOnError)
        fPrompter.ShowMessage(message);
    else
        Q_EMIT SavedWithNews(message);
}

void TMainFormDataFile::Report(THVANSaveMode mode, const QString& message)
{
    if (mode == pmsMessageOnError) {
        fPrompter.ShowMessage(message);
    } else if (!fWarned) {
        fWarned = true;
        Q_EMIT SaveFailed(message);
    }
}

void TMainFormDataFile::RequestSave(THVANSaveMode mode, TSaveKind kind,
                                    std::function<void(bool saved)> done)
{
    Request(mode, kind, true, std::move(done));
}

void TMainFormDataFile::Request(THVANSaveMode mode, TSaveKind kind, bool gatherKeys,
                                std::function<void(bool)> done)
{
    // Before the load the model is not the user's data: written, it would replace the file.
    if (!fLoaded || fLoadFailTerminated || fSavedForClose) {
        if (done)
            done(false);
        return;
    }
    if (!fWaiting.Wanted) {
        fWaiting.Wanted = true;
        fWaiting.Mode = mode;
        fWaiting.Kind = kind;
        fWaiting.GatherKeys = gatherKeys;
    } else {
        // One save serves them all: it shows what any of them would show, writes the backups
        // any of them wants, and takes the window's keys unless only the load asked.
        if (mode == pmsMessageOnError)
            fWaiting.Mode = mode;
        if (kind == TSaveKind::skWithBackups)
            fWaiting.Kind = kind;
        fWaiting.GatherKeys = fWaiting.GatherKeys || gatherKeys;
    }
    if (done)
        fWaiting.Done.push_back(std::move(done));
    StartNext();
}

void TMainFormDataFile::StartNext()
{
    if (fRunning || !fWaiting.Wanted)
        return;
    TRequest request = std::move(fWaiting);
    fWaiting = TRequest();
    const auto fail = [&request] {
        for (const auto& done : request.Done)
            done(false);
    };

    GetBinaryFileMode(true);
    if (!fLoaded || fLoadFailTerminated || fSavedForClose) {
        fail();
        return;
    }
    // Purged first: what the purge tells the screens is part of this snapshot.
    fRoot.Purge();
    if (request.GatherKeys && OnGatherKeys)
        OnGatherKeys(fKeys);
    fLastSaveTime = Now();
    if (request.Kind == TSaveKind::skWithBackups)
        fLastBackupTime = fLastSaveTime;

    auto job = std::make_shared<TDataFileSaveJob>();
    job->Document = std::make_unique<TTreeFilerNode>();
    job->Ops = fOps;
    job->Mode = request.Mode;
    job->Kind = request.Kind;
    job->Binary = GetBinaryFileMode(false);
    const QString projectFileName = THourvane::GetProjectFileName();
    job->XmlFileName = job->Binary ? OtherDataFileName(projectFileName) : projectFileName;
    job->BinaryFileName = job->Binary ? projectFileName : OtherDataFileName(projectFileName);
    job->PeriodStamp = PeriodStamp();
    job->UnsavedFolders = UnsavedCopyFolders();
    job->RemoveUnsaved = fUnsavedCopyOurs;
    bool hasProjects = false;
    const THourvaneDocumentKeys keys =
        DocumentKeys(request.Kind == TSaveKind::skWithBackups, hasProjects);
    const auto run = [job, self = this] {
        try {
            job->Run();
        } catch (...) {
            job->Saved = false;
            job->Messages << FileNotSaved;
        }
        // Posted before the flag is set: once it is set, the owner may go.
        QMetaObject::invokeMethod(
            self, [self, job] { self->Finish(job); }, Qt::QueuedConnection);
        job->Finished.Set();
    };
    // A save the main thread waits for has its worker start once the document is whole, to
    // write the activities while this thread still takes them: the text is made beside the
    // snapshot, not after it. A background save starts its worker once the snapshot is taken,
    // so that the two do not compete while the main thread is busy.
    bool started = false;
    bool runHere = false;
    const auto start = [&] {
        // An empty model never replaces a data file.
        if (!hasProjects)
            return;
        job->ArchiveNr = fKeys.ArchiveNr;
        job->Done = std::move(request.Done);
        fRunning = job;
        started = true;
        try {
            WorkerThreads().ExecuteMethod(run, nullptr, nullptr);
        } catch (...) {
            // No thread to be had: the save is not dropped, it runs here once the snapshot is
            // whole.
            runHere = true;
        }
    };
    const bool snapshot =
        SnapshotHourvaneData(fRoot, *job->Document, keys, nullptr, job->Activities.get(),
                             fWaitedFor ? std::function<void()>(start) : nullptr);
    if (snapshot && !started)
        start();
    if (started) {
        // A snapshot that failed part way makes the worker's encoding fail, and it reports.
        if (runHere) {
            run();
            Finish(job);
        }
        return;
    }
    if (snapshot && !hasProjects) {
        fail();
        return;
    }
    job->ArchiveNr = fKeys.ArchiveNr;
    job->Done = std::move(request.Done);
    // The model could not be written at all: as an encoding that failed in both forms.
    job->Messages << XmlStreamFailed << BinaryStreamFailed;
    job->Reason = ReasonNotEncoded;
    job->SwitchedToBinary = !job->Binary;
    job->Document.reset();
    job->Finished.Set();
    fRunning = job;
    Finish(job);
}

void TMainFormDataFile::Finish(const std::shared_ptr<TDataFileSaveJob>& job)
{
    if (job->Reported)
        return;
    job->Reported = true;
    if (fRunning == job)
        fRunning.reset();
    if (job->SwitchedToBinary)
        SetBinaryFileMode(true);
    if (job->SwitchedToXml)
        SetBinaryFileMode(false);
    if (!job->BinaryFailure.isEmpty()) {
        if (job->Saved)
            Inform(job->Mode, SavedInXmlForm.arg(job->BinaryFailure));
        else
            job->Messages.prepend(BinaryFailedSwitch.arg(job->BinaryFailure));
    }
    for (const QString& message : job->Messages)
        Report(job->Mode, message);
    if (job->Saved) {
        fWarned = false;
        if (job->RemoveUnsaved)
            fUnsavedCopyOurs = false;
        SetUnsaved(QString(), QString(), false);
        Q_EMIT Saved();
    } else if (!job->Reason.isEmpty()) {
        // The window shows it until a save succeeds.
        if (!job->UnsavedCopy.isEmpty())
            fUnsavedCopyOurs = true;
        SetUnsaved(job->Reason, job->UnsavedCopy, true);
    }
    for (const auto& done : job->Done)
        done(job->Saved);
    StartNext();
}

bool TMainFormDataFile::SaveAndWait(THVANSaveMode mode, TSaveKind kind, bool gatherKeys)
{
    // The result reaches the flag through the request; the flag lives until the wait ends.
    auto state = std::make_shared<std::pair<bool, bool>>(false, false);
    // The main thread waits for the saves while this lives.
    const QScopedValueRollback<bool> waiting(fWaitedFor, true);
    Request(mode, kind, gatherKeys, [state](bool saved) {
        state->first = true;
        state->second = saved;
    });
    while (!state->first && fRunning) {
        const std::shared_ptr<TDataFileSaveJob> job = fRunning;
        WorkerThreads().WaitForSignal(job->Finished, -1);
        Finish(job);
    }
    return state->second;
}

bool TMainFormDataFile::Save(THVANSaveMode mode, TSaveKind kind)
{
    return SaveAndWait(mode, kind, true);
}

void TMainFormDataFile::WaitForSaves()
{
    // The main thread waits for the saves while this lives.
    const QScopedValueRollback<bool> waiting(fWaitedFor, true);
    while (fRunning) {
        const std::shared_ptr<TDataFileSaveJob> job = fRunning;
        WorkerThreads().WaitForSignal(job->Finished, -1);
        Finish(job);
    }
}

bool TMainFormDataFile::SaveInProgress() const
{
    return fRunning || fWaiting.Wanted;
}

TMainFormDataFile::~TMainFormDataFile()
{
    // A waiting request is dropped: whoever wanted its result is going too.
    fWaiting = TRequest();
    if (fRunning)
        WorkerThreads().WaitForSignal(fRunning->Finished, -1);
}

bool TMainFormDataFile::SaveForClose(bool userAsked,
                                     const std::function<bool()>& synchronizePostOnly)
{
    if (!fLoaded || fLoadFailTerminated || fSavedForClose)
        return false;
    // A failure the user is there to read is asked about below, with what can still be done.
    const THVANSaveMode mode = psmSilent;
    // Saved before the cloud is asked: a synchronisation that hangs or fails must not cost
    // the local changes.
    bool saved = Save(mode);
    if (synchronizePostOnly && fRoot.CloudConnectionAllowed() &&
        fRoot.HasPendingCloudModifications()) {
        const bool changed = synchronizePostOnly();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (changed)
            saved = Save(mode);
    }
    // Changes the data file did not take never end silently: where no one can be asked (a
    // signal, the session's end) the failed save kept its copy, which the next start offers.
    if (!saved && userAsked)
        saved = AskAboutUnsavedAtClose();
    fSavedForClose = true;
    return saved;
}

void TMainFormDataFile::SaveFromKeyboard(const std::function<QString()>& caption,
                                         const std::function<void(const QString&)>& setCaption)
{
    // A second press while the first save runs joins it: the caption and cursor are set once
    // and restored once, to what they were before the first.
    if (fKeyboardSaves++ == 0) {
        fKeyboardCaption = caption();
        setCaption(fKeyboardCaption + QStringLiteral(" - Saving..."));
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    RequestSave(pmsMessageOnError, TSaveKind::skWithBackups, [this, setCaption](bool) {
        // The caption stays a moment, so even a quick save is seen.
        QTimer::singleShot(100, this, [this, setCaption] {
            if (--fKeyboardSaves > 0)
                return;
            setCaption(fKeyboardCaption);
            QGuiApplication::restoreOverrideCursor();
        });
    });
}
