#include "app/datafile/MainFormDataFile.h"

#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <unistd.h>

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
const QString LocateTitle = QStringLiteral("Locate hourvane file");
const QString LocateFilter =
    QStringLiteral("Hourvane files (*.xml)|*.xml|Hourvane Backups (*.bak)|*.bak");
const QString BinaryStreamFailed = QStringLiteral("Write binary data to stream failed...");
const QString XmlStreamFailed =
    QStringLiteral("Write xml data to stream failed, switch to binary mode...");
const QString CannotRemoveFile = QStringLiteral("Cannot remove existing file...");
const QString FileNotSaved = QStringLiteral("File did not save (medium not writable?)...");

constexpr int ReadAttempts = 4;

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

bool TDataFileOps::Link(const QString& existing, const QString& newName)
{
    return ::link(Native(existing).constData(), Native(newName).constData()) == 0;
}

bool TDataFileOps::Rename(const QString& from, const QString& to)
{
    return ::rename(Native(from).constData(), Native(to).constData()) == 0;
}

bool TDataFileOps::Remove(const QString& fileName)
{
    return ::unlink(Native(fileName).constData()) == 0 || errno == ENOENT;
}

void TDataFileOps::SyncFolder(const QString& folder)
{
    ::SyncFolder(folder);
}

bool TDataFileOps::Encode(THourvane& root, bool binary, QByteArray& bytes,
                          const THourvaneDocumentKeys& documentKeys, QString* error)
{
    return SaveHourvaneDataBytes(root, binary, bytes, documentKeys, error);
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
      fOps(ops ? std::move(ops) : std::make_shared<TDataFileOps>()), fLastSaveTime(Now())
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
// check, before the model: a key that cannot be read refuses the file as the model would.
bool TMainFormDataFile::ReadFile(const QString& fileName, QByteArray& bytes,
                                 std::unique_ptr<TTreeFilerNode>& document)
{
    for (int attempt = 1; attempt <= ReadAttempts; ++attempt) {
        auto fresh = std::make_unique<TTreeFilerNode>();
        TMainFormKeys staged = fKeys;
        bool read = fOps->ReadFile(fileName, bytes, nullptr);
        if (read) {
            read = LoadHourvaneDataBytes(
                fRoot, bytes, *fresh, nullptr, [&](TTreeFilerNode& doc, QString* error) {
                    if (!doc.FindNodeNoCase(QStringLiteral("Projects"))) {
                        if (error)
                            *error = QStringLiteral("The file holds no projects");
                        return false;
                    }
                    try {
                        ReadKeys(doc, staged);
                    } catch (const std::exception& e) {
                        if (error)
                            *error = QString::fromUtf8(e.what());
                        return false;
                    }
                    return true;
                });
        }
        if (read) {
            fKeys = std::move(staged);
            document = std::move(fresh);
            return true;
        }
        // Another program (a virus scanner, a sync client) may hold the file for a moment.
        // Nothing runs meanwhile: no timer may save over the file not yet read.
        if (attempt < ReadAttempts)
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
}

void TMainFormDataFile::MakeInstallBackup(const QString& fileName, const QByteArray& bytes,
                                          const QString& storedVersion)
{
    const QString name =
        ChangeFileExt(fileName, QStringLiteral("_install_backup_%1_%2.bak")
                                    .arg(VersionForFileName(storedVersion),
                                         FormatDateTimeText(QStringLiteral("yyyymmdd"), Now())));
    // The copy is of the bytes just read, so it is the file as it was found.
    fOps->WriteFile(name, bytes, nullptr);
}

TDataFileLoadResult TMainFormDataFile::LoadDataFile(const QString& requested, bool noBackups)
{
    QString fileName = requested;
    bool askRecovery = true;
    for (;;) {
        const QString projectFileName = THourvane::GetProjectFileName();
        QByteArray bytes;
        std::unique_ptr<TTreeFilerNode> document;
        // Shown unless a file read says otherwise.
        fKeys.PopupVisible = true;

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
                if (ReadFile(recovery, bytes, document)) {
                    if (fOps->Exists(fileName)) {
                        QByteArray found;
                        if (fOps->ReadFile(fileName, found, nullptr))
                            fOps->WriteFile(
                                ChangeFileExt(fileName,
                                              QStringLiteral("_recovery_backup_%1.bak")
                                                  .arg(FormatDateTimeText(
                                                      QStringLiteral("yyyymmdd_hhnn"), Now()))),
                                found, nullptr);
                    }
                    fileName = recovery;
                } else {
                    fPrompter.ShowMessage(UnreadableRecoveryMessage.arg(recovery));
                }
            }
        }
        askRecovery = false;

        if (!document && !fOps->Exists(fileName))
            fileName = OtherDataFileName(fileName);

        if (!document && fOps->Exists(fileName) && !ReadFile(fileName, bytes, document)) {
            fPrompter.ShowMessage(UnreadableMessage.arg(fileName));
            fLoadFailTerminated = true;
            return TDataFileLoadResult::lrUnreadable;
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
                MakeInstallBackup(fileName, bytes, storedVersion);
        } else {
            fRoot.CreateInitialProjects();
        }
        fLoaded = true;
        fLastSaveTime = Now();
        if (fileName != projectFileName)
            Write(psmSilent);
        return document ? TDataFileLoadResult::lrRead : TDataFileLoadResult::lrCreated;
    }
}

// --- Saving ---

void TMainFormDataFile::WriteKeys(TTreeFilerNode& doc) const
{
    doc.WriteBool(QStringLiteral("Debug"), fKeys.Debug);
    doc.WriteInteger(QStringLiteral("Top"), fKeys.Top);
    doc.WriteInteger(QStringLiteral("Left"), fKeys.Left);
    doc.WriteInteger(QStringLiteral("Width"), fKeys.Width);
    doc.WriteInteger(QStringLiteral("Height"), fKeys.Height);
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

// The data file as it was before this save becomes the period backup: a second name for it,
// renamed over the backup of this period, so the data file itself never leaves its place. When
// only the other storage form exists, that file is the backup; it moves once the new data file
// is in place.
void TMainFormDataFile::PeriodBackup(const QString& projectFileName, QString& otherFormFile,
                                     QString& otherFormTarget)
{
    QString file = projectFileName;
    const bool other = !fOps->Exists(file);
    if (other) {
        file = OtherDataFileName(projectFileName);
        if (file == projectFileName || !fOps->Exists(file))
            return;
    }
    const QString stamp = PeriodStamp();
    const QString target = ChangeFileExt(
        file, stamp.isEmpty() ? QStringLiteral(".bak") : QStringLiteral("-%1.bak").arg(stamp));
    if (other) {
        otherFormFile = file;
        otherFormTarget = target;
        return;
    }
    const QString temporary = target + QStringLiteral(".tmp");
    fOps->Remove(temporary);
    if (fOps->Link(file, temporary)) {
        // rename(2) leaves both names when the backup already is this very file (a save whose
        // data file failed made it), so the second name goes in any case.
        fOps->Rename(temporary, target);
        fOps->Remove(temporary);
        return;
    }
    // A file system without hard links gets a copy.
    QByteArray old;
    if (fOps->ReadFile(file, old, nullptr))
        fOps->WriteFile(target, old, nullptr);
}

void TMainFormDataFile::SaveFailed(THVANSaveMode mode, const QString& message)
{
    if (mode == pmsMessageOnError) {
        fPrompter.ShowMessage(message);
    } else if (!fWarned) {
        fWarned = true;
        if (OnSaveWarning)
            OnSaveWarning(message);
    }
}

bool TMainFormDataFile::Save(THVANSaveMode mode)
{
    GetBinaryFileMode(true);
    // Before the load the model is not the user's data: written, it would replace the file.
    if (!fLoaded || fLoadFailTerminated || fSavedForClose)
        return false;
    if (OnGatherKeys)
        OnGatherKeys(fKeys);
    return Write(mode);
}

bool TMainFormDataFile::Write(THVANSaveMode mode)
{
    if (!fLoaded || fLoadFailTerminated || fSavedForClose)
        return false;
    fLastSaveTime = Now();
    fRoot.Purge();
    fKeys.ArchiveNr = (fKeys.ArchiveNr + 1) % 3;

    bool keysWritten = false;
    bool hasProjects = false;
    const THourvaneDocumentKeys documentKeys = [&](TTreeFilerNode& doc) {
        keysWritten = true;
        hasProjects = doc.FindNode(QStringLiteral("Projects")) != nullptr;
        if (!hasProjects)
            throw std::runtime_error("The model wrote no projects");
        // The version leads, so a reader learns which program wrote the rest.
        TTreeFilerNode ordered;
        ordered.WriteString(QStringLiteral("HVANVersion"), fProgramVersion);
        ordered.TakeChildrenFrom(doc);
        doc.TakeChildrenFrom(ordered);
        WriteKeys(doc);
    };
    // An empty model never replaces a data file.
    const auto withoutProjects = [&] { return keysWritten && !hasProjects; };
    QByteArray bytes;
    bool binary = GetBinaryFileMode(false);
    bool encoded = fOps->Encode(fRoot, binary, bytes, documentKeys, nullptr);
    if (withoutProjects())
        return false;
    if (!encoded && !binary) {
        SaveFailed(mode, XmlStreamFailed);
        SetBinaryFileMode(true);
        binary = true;
        encoded = fOps->Encode(fRoot, binary, bytes, documentKeys, nullptr);
        if (withoutProjects())
            return false;
    }
    if (!encoded) {
        SaveFailed(mode, BinaryStreamFailed);
        return false;
    }
    const QString projectFileName = THourvane::GetProjectFileName();

    // The recovery file holds the new content until the data file does. One that cannot be
    // replaced and stays behind would be offered at the next start over newer data.
    const QString recovery = ChangeFileExt(projectFileName, QStringLiteral(".recovery"));
    if (!fOps->WriteFile(recovery, bytes, nullptr) && !fOps->Remove(recovery)) {
        SaveFailed(mode, CannotRemoveFile);
        return false;
    }
    fOps->WriteFile(ChangeFileExt(projectFileName, QStringLiteral("-%1.bak").arg(
                                                       fKeys.ArchiveNr, 2, 10, QLatin1Char('0'))),
                    bytes, nullptr);
    QString otherFormFile;
    QString otherFormTarget;
    PeriodBackup(projectFileName, otherFormFile, otherFormTarget);

    if (!fOps->WriteFile(projectFileName, bytes, nullptr)) {
        // The recovery file stays, so the next start offers what this save could not keep.
        SaveFailed(mode, FileNotSaved);
        return false;
    }
    const bool movedOtherForm =
        !otherFormFile.isEmpty() && fOps->Rename(otherFormFile, otherFormTarget);
    // The data file's own write made the folder durable; a recovery file that comes back after
    // a power cut only asks again for what the data file holds.
    fOps->Remove(recovery);
    if (movedOtherForm)
        fOps->SyncFolder(FolderOf(projectFileName));
    fWarned = false;
    if (OnSaved)
        OnSaved();
    return true;
}

bool TMainFormDataFile::SaveForClose(bool userAsked,
                                     const std::function<bool()>& synchronizePostOnly)
{
    if (!fLoaded || fLoadFailTerminated || fSavedForClose)
        return false;
    const THVANSaveMode mode = userAsked ? pmsMessageOnError : psmSilent;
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
    fSavedForClose = true;
    return saved;
}

bool TMainFormDataFile::SaveFromKeyboard(const std::function<QString()>& caption,
                                         const std::function<void(const QString&)>& setCaption)
{
    struct TRestore
    {
        QString Caption;
        const std::function<void(const QString&)>& Set;
        ~TRestore()
        {
            Set(Caption);
            QGuiApplication::restoreOverrideCursor();
        }
    } restore{caption(), setCaption};
    setCaption(restore.Caption + QStringLiteral(" - Saving..."));
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const bool saved = Save(pmsMessageOnError);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return saved;
}
