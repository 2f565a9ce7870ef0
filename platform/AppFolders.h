#pragma once

#include <QString>

// The folders the program takes from its own location and from the user's account.

// The program file's full path (QCoreApplication::applicationFilePath), unless a test set
// another.
QString ExecutablePath();
// The folder of ExecutablePath(), without a trailing "/".
QString ExecutableFolder();
// The program's file name without its extension ("hourvane").
QString ExecutableName();
// An empty path restores the real one.
void SetExecutablePath(const QString& path);

// Whether the program runs from an installation rather than from a build or an unpacked
// folder: its file lies under /usr, /opt or the prefix the build installs to.
bool IsInstalledExecutable();

// The user's folder for application data (~/.local/share), without a trailing "/".
QString UserApplicationDataFolder();

// Points ExecutablePath() at another file for the life of a scope.
class TScopedExecutablePath
{
public:
    explicit TScopedExecutablePath(const QString& path);
    ~TScopedExecutablePath();
    TScopedExecutablePath(const TScopedExecutablePath&) = delete;
    TScopedExecutablePath& operator=(const TScopedExecutablePath&) = delete;

private:
    QString fPrevious;
};
