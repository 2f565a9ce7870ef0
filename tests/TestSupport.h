#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace hvtest {

// The source tree, for fixture files under tests/.
QString SourceDir();

// Reads a whole file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);

// Writes a whole file; fails the current test when it cannot.
void WriteFileBytes(const QString& path, const QByteArray& bytes);

} // namespace hvtest
