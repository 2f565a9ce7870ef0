/*
 * Lists the backup files of a folder, words their sizes and puts one backup in place of the data
 * file. The restore keeps a fixed order: the backup is read and checked in memory, the model is
 * written to a fresh name, and only then is the data file replaced. It returns at the first
 * failure, so the data file is written only when a checked backup and a safety copy exist.
 */
#include "app/pages/settings/BackupRestore.h"

#include "app/datafile/MainFormDataFile.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "platform/DateTimeSerial.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

std::vector<TBackupRow> ListBackups(const QString& folder)
{
    std::vector<TBackupRow> rows;
    const QDir dir(folder);
    // The name filter of QDir ignores case on some systems; the suffix test below does not.
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*.bak")},
                                            QDir::Files | QDir::Hidden | QDir::CaseSensitive,
                                            QDir::Name | QDir::IgnoreCase);
    rows.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        if (!name.endsWith(QLatin1String(".bak")))
            continue;
        const QFileInfo info(dir.filePath(name));
        // Cuts the four characters of ".bak", so "work.bak" shows as "work".
        rows.push_back({name.left(name.size() - 4), info.filePath(),
                        DateTimeToSerial(info.lastModified()), info.size()});
    }
    // Stable: backups of one time keep the name order.
    std::stable_sort(rows.begin(), rows.end(), [](const TBackupRow& a, const TBackupRow& b) {
        return a.Modified > b.Modified;
    });
    return rows;
}

QString BackupSizeText(qint64 bytes)
{
    constexpr qint64 KB = 1024;
    if (bytes == 1)
        return QStringLiteral("1 byte");
    if (bytes < KB)
        return QStringLiteral("%1 bytes").arg(std::max<qint64>(bytes, 0));
    // The sum rounds up: 1025 bytes give (1025 + 1023) / 1024 = 2 KB, and one byte less than 1 MB
    // still reads 1024 KB.
    if (bytes < KB * KB)
        return QStringLiteral("%1 KB").arg((bytes + KB - 1) / KB);
    const bool giga = bytes >= KB * KB * KB;
    const double value =
        static_cast<double>(bytes) / static_cast<double>(giga ? KB * KB * KB : KB * KB);
    return FloatToUserText(value, 1) + (giga ? QStringLiteral(" GB") : QStringLiteral(" MB"));
}

QString RestoreSafetyName(const QString& dataFile, double now,
                          const std::function<bool(const QString&)>& exists)
{
    const QFileInfo info(dataFile);
    const QString stem = info.dir().filePath(info.completeBaseName()) +
                         QStringLiteral("_restore_backup_") +
                         SerialToDateTime(now).toString(QStringLiteral("yyyyMMdd_HHmm"));
    QString name = stem + QStringLiteral(".bak");
    // Counting starts at 2, so the second copy within one minute ends in " (2).bak".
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
    // The check runs only on bytes that could be read, and Reason holds the words of whichever
    // step failed.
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
    // Told before the data file is touched, so the caller knows the copy's name also when the last
    // write fails.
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
