#pragma once

#include "core/services/MervoBrowseURL.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace hvtest {

// Records what the program would have opened instead of opening it: the browser's command
// line, or the address handed to the desktop.
class TRecordingLauncher : public IBrowserLauncher
{
public:
    struct TStart
    {
        QString Program;
        QStringList Arguments;
    };
    QString Browser = QStringLiteral("/usr/bin/firefox");
    QList<TStart> Started;
    QList<QUrl> Desktop;

    QString DefaultBrowser() override { return Browser; }
    bool StartBrowser(const QString& program, const QStringList& arguments) override
    {
        Started.append({program, arguments});
        return true;
    }
    bool OpenWithDesktop(const QUrl& url) override
    {
        Desktop.append(url);
        return true;
    }
    // Every address or argument that left the program, as text.
    QStringList Everything() const
    {
        QStringList all;
        for (const TStart& start : Started)
            all << start.Program + QLatin1Char(' ') + start.Arguments.join(QLatin1Char(' '));
        for (const QUrl& url : Desktop)
            all << url.toString(QUrl::FullyEncoded);
        return all;
    }
    int Count() const { return static_cast<int>(Started.size() + Desktop.size()); }
};

// Installs a recording launcher for the life of a scope.
class TScopedLauncher
{
public:
    TScopedLauncher() { SetBrowserLauncher(&Launcher); }
    ~TScopedLauncher() { SetBrowserLauncher(nullptr); }
    TScopedLauncher(const TScopedLauncher&) = delete;
    TScopedLauncher& operator=(const TScopedLauncher&) = delete;
    TRecordingLauncher Launcher;
};

} // namespace hvtest
