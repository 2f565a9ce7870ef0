#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <vector>

class TDataFileOps;
class THourvane;

// The backups list and the restore of one backup, without widgets.

// One row of the backups list: the name shown (no extension), the file it stands for, when it
// was last written (a date-time serial) and its size in bytes.
struct TBackupRow
{
    QString Shown;
    QString Path;
    double Modified = 0;
    qint64 Size = 0;
};

// Every file directly in Folder whose name ends in ".bak" (case-sensitive), the newest first
// (by the time it was last written; one time by name).
std::vector<TBackupRow> ListBackups(const QString& folder);

// A file's size as the list shows it: whole bytes below 1 KB, whole KB (rounded up, as a file
// of a few bytes is still there) below 1 MB, then MB and GB with one decimal.
QString BackupSizeText(qint64 bytes);

// Where a restore keeps what the program showed: the data file's name without its extension,
// "_restore_backup_" and the time as yyyymmdd_hhnn, ".bak"; " (n)" before ".bak" when taken.
QString RestoreSafetyName(const QString& dataFile, double now,
                          const std::function<bool(const QString&)>& exists);

enum class TRestoreResult
{
    rrRestored,
    // The backup is no data file (or cannot be read): nothing changed.
    rrUnreadable,
    // The copy of the current model could not be written: nothing changed.
    rrSafetyNotWritten,
    // The backup's bytes could not be put in place: the data file is as it was.
    rrNotWritten
};

// Restores Backup over DataFile. The backup is read whole and loaded into a detached root
// first; then the model as the program shows it (the running timer included) is written to
// the safety name; then the backup's bytes replace the data file in one atomic step. The
// caller reloads the data file afterwards. Any failure leaves the data file as it was.
TRestoreResult RestoreBackup(THourvane& root, const QString& dataFile, const QString& backup,
                             bool binary, TDataFileOps& ops, double now, QString* error,
                             QString* safetyName = nullptr);
