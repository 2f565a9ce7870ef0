/*
 * Finds the running program's file and what follows from it: its folder, its base name and whether
 * it counts as installed. These all go through ExecutablePath, so one override, kept under a
 * mutex, changes them together. The user's data folder comes from Qt and ignores the override.
 */
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <mutex>

#ifndef HV_INSTALL_PREFIX
#define HV_INSTALL_PREFIX "/usr/local"
#endif

namespace {

std::mutex gMutex;
QString gExecutableOverride;

QString ExecutableOverride()
{
    std::lock_guard lock(gMutex);
    return gExecutableOverride;
}

// Whether path lies inside folder (or is it), comparing whole path parts.
bool IsUnder(const QString& path, const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    if (f.isEmpty() || !f.startsWith(QLatin1Char('/')))
        return false;
    if (f == QLatin1String("/"))
        return true;
    // The added slash keeps "/usrdata/app" from counting as inside "/usr".
    return path == f || path.startsWith(f + QLatin1Char('/'));
}

} // namespace

QString ExecutablePath()
{
    QString path = ExecutableOverride();
    if (!path.isEmpty())
        return path;
    return QCoreApplication::applicationFilePath();
}

QString ExecutableFolder()
{
    return QFileInfo(ExecutablePath()).absolutePath();
}

QString ExecutableName()
{
    // Only the last suffix is cut: "tool-1.2.bin" gives "tool-1.2".
    return QFileInfo(ExecutablePath()).completeBaseName();
}

void SetExecutablePath(const QString& path)
{
    std::lock_guard lock(gMutex);
    gExecutableOverride = path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool IsInstalledExecutable()
{
    // Cleaned before comparing, so "/usr/../home/app" is judged as "/home/app".
    const QString path = QDir::cleanPath(QFileInfo(ExecutablePath()).absoluteFilePath());
    return IsUnder(path, QStringLiteral("/usr")) || IsUnder(path, QStringLiteral("/opt")) ||
           IsUnder(path, QStringLiteral(HV_INSTALL_PREFIX));
}

QString UserApplicationDataFolder()
{
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

// Saves the override, not the resolved path, so an empty one brings the real path back; nested
// scopes must end in reverse order.
TScopedExecutablePath::TScopedExecutablePath(const QString& path) : fPrevious(ExecutableOverride())
{
    SetExecutablePath(path);
}

TScopedExecutablePath::~TScopedExecutablePath()
{
    SetExecutablePath(fPrevious);
}
