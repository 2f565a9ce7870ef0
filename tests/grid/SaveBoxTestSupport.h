#pragma once

// What the save box tests share: a home of their own (its documents folder, empty settings), and
// the answer to the next save box with what it showed when it came up.

#include "platform/Registry.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace hvtest {

// HOME is a fresh folder holding "Documents" (no user-dirs.dirs names another), and the
// program's settings live in it: no box remembers a folder yet.
class TScopedSaveBoxHome
{
public:
    TScopedSaveBoxHome()
        : fHome(Saved("HOME")), fConfig(Saved("XDG_CONFIG_HOME")),
          fRegistry(fDir.filePath(QStringLiteral("settings")))
    {
        QDir().mkpath(Documents());
        QDir().mkpath(fDir.filePath(QStringLiteral("config")));
        qputenv("HOME", fDir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", fDir.filePath(QStringLiteral("config")).toLocal8Bit());
    }
    ~TScopedSaveBoxHome()
    {
        Restore("HOME", fHome);
        Restore("XDG_CONFIG_HOME", fConfig);
    }
    TScopedSaveBoxHome(const TScopedSaveBoxHome&) = delete;
    TScopedSaveBoxHome& operator=(const TScopedSaveBoxHome&) = delete;

    QString Documents() const { return fDir.filePath(QStringLiteral("Documents")); }
    // A folder of the home, made.
    QString Folder(const QString& name) const
    {
        const QString folder = fDir.filePath(name);
        QDir().mkpath(folder);
        return folder;
    }

private:
    static std::optional<QByteArray> Saved(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    QTemporaryDir fDir;
    std::optional<QByteArray> fHome;
    std::optional<QByteArray> fConfig;
    TScopedRegistryRoot fRegistry;
};

// What a save box showed as it came up.
struct TSaveBoxSeen
{
    bool Shown = false;
    QString Title;
    QString Folder;
    QString Name;
    QStringList Filters;
};

// Answers the next modal save box once it is up: chooses File under the filter of that place
// (from 1), or cancels for an empty File.
inline void AnswerNextSaveBox(TSaveBoxSeen& seen, const QString& file, int filter = 1)
{
    QTimer::singleShot(0, [&seen, file, filter] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "no save box came up";
        seen.Shown = true;
        seen.Title = box->windowTitle();
        seen.Folder = box->directory().absolutePath();
        if (const auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            seen.Name = edit->text();
        seen.Filters = box->nameFilters();
        if (file.isEmpty()) {
            box->reject();
            return;
        }
        box->selectNameFilter(box->nameFilters().value(filter - 1));
        box->selectFile(file);
        static_cast<QDialog*>(box)->accept();
    });
}

} // namespace hvtest
