#pragma once

#include "app/datafile/MainFormDataFile.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/AppFolders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hvtest {

// A data file as an earlier run of the program left it: two projects, the second one's timer
// running, no idle question on wake, the tray popup hidden, help balloons on, written by an
// older version. Made
// with the process root, which is gone again afterwards.
inline bool WriteShellFixture(const QString& fileName, bool binary, int archiveNr = 1)
{
    DestroyHourvane();
    THourvane& root = *GetHourvane();
    root.SetIdleReminderTimeOut(0);
    THourvaneProject* first = root.Projects().Add();
    first->SetName(QStringLiteral("Website redesign"));
    THourvaneProject* second = root.Projects().Add();
    second->SetName(QStringLiteral("Quarterly report"));
    first->SetActive(true);
    first->SetActive(false);
    second->SetActive(true);
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const bool saved =
        SaveHourvaneData(root, fileName, binary, [archiveNr](TTreeFilerNode& document) {
            document.WriteString(QStringLiteral("HVANVersion"), QStringLiteral("0.0.9.0"));
            document.WriteInteger(QStringLiteral("ArchiveNr"), archiveNr);
            document.WriteBool(QStringLiteral("PopupVisible"), false);
            document.WriteInteger(QStringLiteral("Layout"), 1);
            document.WriteBool(QStringLiteral("HelpEnabled"), true);
            document.WriteString(QStringLiteral("InvoiceTemplateDLL"), QStringLiteral("plain.so"));
        });
    DestroyHourvane();
    return saved;
}

// The shell fixture written to DataFile (binary or XML), loaded, changed by Change and saved
// back with the tray popup closed.
inline bool WriteChangedShellFixture(const QString& dataFile, bool binary,
                                     const std::function<void(THourvane&)>& change)
{
    if (!WriteShellFixture(dataFile, binary))
        return false;
    DestroyHourvane();
    TTreeFilerNode document;
    THourvane& root = *GetHourvane();
    if (!LoadHourvaneData(root, dataFile, document))
        return false;
    change(root);
    const bool saved = SaveHourvaneData(root, dataFile, binary, [](TTreeFilerNode& doc) {
        doc.WriteBool(QStringLiteral("PopupVisible"), false);
    });
    DestroyHourvane();
    return saved;
}

// Points the program's folders into Folder for the life of a scope: the data folder is then
// Folder/Data (a program that is not installed keeps its data beside it).
class TScopedProgramFolder
{
public:
    explicit TScopedProgramFolder(const QString& folder)
        : fPath(folder + QStringLiteral("/hourvane"))
    {
        ResetFolderCache();
        ResetStorageFormCache();
    }
    ~TScopedProgramFolder()
    {
        ResetFolderCache();
        ResetStorageFormCache();
    }
    TScopedProgramFolder(const TScopedProgramFolder&) = delete;
    TScopedProgramFolder& operator=(const TScopedProgramFolder&) = delete;

    QString DataFolder() const { return QFileInfo(fPath.Path()).absolutePath() + "/Data"; }

private:
    struct TPath
    {
        explicit TPath(const QString& path) : fPrevious(path) { SetExecutablePath(path); }
        ~TPath() { SetExecutablePath(QString()); }
        TPath(const TPath&) = delete;
        TPath& operator=(const TPath&) = delete;
        QString Path() const { return fPrevious; }
        QString fPrevious;
    };
    TPath fPath;
};

// The real disk, with chosen steps failing: a step fails when its name and the file's name
// (the part after the data folder) are listed.
class TFailingOps final : public TDataFileOps
{
public:
    std::set<QString> Fail;
    // A folder that takes no writes: every write, link and rename fails, a removal of a file
    // that is there too.
    bool ReadOnly = false;
    // When set, ReadOnly holds for the files of this folder alone (the data folder), and the
    // rest of the disk takes writes.
    QString ReadOnlyFolder;
    bool EncodeXmlFails = false;
    bool EncodeBinaryFails = false;
    // The binary encoder's output gets a byte changed before the save checks it.
    bool PlantBinaryFault = false;
    // Runs once the save's bytes are made, before the first file is touched; on the save's
    // worker thread, so a test may hold the worker here.
    std::function<void()> AfterEncode;
    // When set, the saves take these bytes in turn instead of making them.
    std::vector<QByteArray> Canned;
    size_t NextCanned = 0;

    bool Refused(const QString& fileName) const
    {
        return ReadOnly &&
               (ReadOnlyFolder.isEmpty() ||
                QFileInfo(fileName).absolutePath() == QFileInfo(ReadOnlyFolder).absoluteFilePath());
    }
    bool Fails(const char* step, const QString& fileName) const
    {
        return Fail.count(QLatin1String(step) + QLatin1Char(' ') + QFileInfo(fileName).fileName()) >
               0;
    }
    bool WriteFile(const QString& fileName, QByteArrayView data, QString* error) override
    {
        return !Refused(fileName) && !Fails("write", fileName) &&
               TDataFileOps::WriteFile(fileName, data, error);
    }
    bool CopyFile(const QString& from, const QString& to, QString* error) override
    {
        return !Refused(to) && !Fails("write", to) && TDataFileOps::CopyFile(from, to, error);
    }
    bool CopyFileVerified(const QString& from, const QString& to, const std::atomic<bool>* cancel,
                          QString* error) override
    {
        return !Refused(to) && !Fails("write", to) &&
               TDataFileOps::CopyFileVerified(from, to, cancel, error);
    }
    bool Link(const QString& existing, const QString& newName) override
    {
        return !Refused(newName) && !Fails("link", newName) &&
               TDataFileOps::Link(existing, newName);
    }
    bool Rename(const QString& from, const QString& to) override
    {
        // A file that cannot be written cannot be renamed into place either.
        return !Refused(to) && !Fails("rename", to) && !Fails("write", to) &&
               TDataFileOps::Rename(from, to);
    }
    bool Remove(const QString& fileName) override
    {
        if (Refused(fileName))
            return !QFileInfo::exists(fileName);
        return !Fails("remove", fileName) && TDataFileOps::Remove(fileName);
    }
    // The real road streams the text into the file; a test that fails or holds a step of it
    // gets the text made first and then written, each step on its own.
    TEncodedFile EncodeToFile(const TTreeFilerNode& document,
                              THourvaneDeferredActivities& activities, bool binary,
                              const QString& fileName, QByteArray& bytes, QString* error) override
    {
        if (Refused(fileName) || EncodeXmlFails || EncodeBinaryFails || AfterEncode ||
            !Canned.empty() || Fails("write", fileName))
            return EncodeThenWrite(document, activities, binary, fileName, bytes, error);
        return TDataFileOps::EncodeToFile(document, activities, binary, fileName, bytes, error);
    }
    bool Encode(const TTreeFilerNode& document, THourvaneDeferredActivities& activities,
                bool binary, QByteArray& bytes, QString* error) override
    {
        if (binary ? EncodeBinaryFails : EncodeXmlFails)
            return false;
        bool encoded = true;
        if (binary && PlantBinaryFault) {
            const TTreeFilerBinaryFault fault;
            encoded = EncodeHourvaneDocument(document, binary, bytes, error, &activities, &fault);
        } else if (Canned.empty()) {
            encoded = TDataFileOps::Encode(document, activities, binary, bytes, error);
        } else {
            bytes = Canned[NextCanned++ % Canned.size()];
        }
        if (encoded && AfterEncode)
            AfterEncode();
        return encoded;
    }
};

// A folder made to take no writes for the life of a scope, for real where this process may: a
// read-only bind mount of itself (the super-user writes through any mode, not through that),
// else mode 0555 for a user who is not the super-user. Where neither holds (no right to mount
// as the super-user), Real() is false and the caller fails the disk's steps instead
// (TFailingOps::ReadOnlyFolder).
class TReadOnlyFolder
{
public:
    explicit TReadOnlyFolder(const QString& folder) : fPath(QFile::encodeName(folder))
    {
        if (::mount(fPath.constData(), fPath.constData(), nullptr, MS_BIND, nullptr) == 0) {
            if (::mount(nullptr, fPath.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) == 0)
                fHow = "a read-only bind mount";
            else
                ::umount2(fPath.constData(), MNT_DETACH);
        }
        if (!fHow && ::geteuid() != 0 && ::chmod(fPath.constData(), 0555) == 0)
            fHow = "mode 0555";
        // Only a folder that truly refuses a new file counts.
        const QByteArray probe = fPath + "/.hv-probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            Release();
        }
    }
    ~TReadOnlyFolder() { Release(); }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    bool Real() const { return fHow != nullptr; }
    // How the folder was made read-only, for the test's note.
    const char* How() const { return fHow ? fHow : "failing disk operations"; }
    // Writable again.
    void Release()
    {
        if (fHow && fHow[0] == 'a')
            ::umount2(fPath.constData(), MNT_DETACH);
        else if (fHow)
            ::chmod(fPath.constData(), 0755);
        fHow = nullptr;
    }

private:
    QByteArray fPath;
    const char* fHow = nullptr;
};

// Counts the paintings of a widget: a grab paints afresh, only this tells whether the widget
// itself was asked to repaint.
class TPaintCounter : public QObject
{
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

} // namespace hvtest
