#pragma once

#include <QByteArrayView>
#include <QString>

enum class TFileMode
{
    fmNormal,
    fmPrivate
};

// Writes a whole file through a temporary file in the same folder, flushed to disk and renamed
// over the target: a crash leaves the old file or the new one, never a torn one. fmPrivate
// creates the file with mode 0600 (data files, backups, anything holding credentials).
// Returns false, with a reason in *error when given, when the file could not be written.
bool WriteFileAtomic(const QString& fileName, QByteArrayView data,
                     TFileMode mode = TFileMode::fmNormal, QString* error = nullptr);

// Copies a file in pieces into a new file written as WriteFileAtomic writes: a copy of a large
// file holds only a fixed buffer in memory.
bool CopyFileAtomic(const QString& from, const QString& to, TFileMode mode = TFileMode::fmNormal,
                    QString* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const QString& fileName, QByteArray& data, QString* error = nullptr);

// Makes the renames, creations and removals in a folder durable (fsync of the folder itself).
void SyncFolder(const QString& folder);
