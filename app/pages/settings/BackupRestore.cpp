#include "app/pages/settings/BackupRestore.h"

#include "app/datafile/MainFormDataFile.h"
#include "core/model/HourvaneDataFile.h"
#include "platform/DateTimeSerial.h"

#include <QDir>
#include <QFileInfo>

std::vector<TBackupRow> ListBackups(const QString& folder)
{
    std::vector<TBackupRow> rows;
    const QDir dir(folder);
    // The name filter of QDir ignores case on some systems; the suffix test below does not.
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*.bak")},
                                            QDir::Files | QDir::Hidden | QDir::CaseSensitive,
                                            QDir::Name | QDir::IgnoreCase);
    rows.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".bak")))
            rows.push_back({name.left(name.size() - 4), dir.filePath(name)});
    return rows;
}

QString RestoreSafetyName(const QString& dataFile, double now,
                          const std::function<bool(const QString&)>& exists)
{
    const QFileInfo info(dataFile);
    const QString stem = info.dir().filePath(info.completeBaseName()) +
                         QStringLiteral("_restore_backup_") +
                         SerialToDateTime(now).toString(QStringLiteral("yyyyMMdd_HHmm"));
    QString name = stem + QStringLiteral(".bak");
    for (int n = 2; exists(name); ++n)
        name = stem + QStringLiteral(" (%1).bak").arg(n);
    return name;
}

TRestoreResult RestoreBackup(THourvane& root, const QString& dataFile, const QString& backup,
                             bool binary, TDataFileOps& ops, double now, QString* error,
                             QString* safetyName)
{
    QByteArray restored;
    QString reason;
    if (!ops.ReadFile(backup, restored, &reason) || !CheckHourvaneDataBytes(restored, &reason)) {
        if (error)
            *error = reason;
        return TRestoreResult::rrUnreadable;
    }
    QByteArray shown;
    if (!SaveHourvaneDataBytes(root, binary, shown, nullptr, &reason)) {
        if (error)
            *error = reason;
        return TRestoreResult::rrSafetyNotWritten;
    }
    const QString safety =
        RestoreSafetyName(dataFile, now, [&](const QString& name) { return ops.Exists(name); });
    if (!ops.WriteFile(safety, shown, &reason)) {
        if (error)
            *error = reason;
        return TRestoreResult::rrSafetyNotWritten;
    }
    if (safetyName)
        *safetyName = safety;
    if (!ops.WriteFile(dataFile, restored, &reason)) {
        if (error)
            *error = reason;
        return TRestoreResult::rrNotWritten;
    }
    ops.SyncFolder(QFileInfo(dataFile).absolutePath());
    return TRestoreResult::rrRestored;
}
