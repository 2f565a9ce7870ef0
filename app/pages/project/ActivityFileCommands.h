#pragma once

#include "core/model/HourvaneActivityFile.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

class THourvane;
class THourvaneActivityList;

// The questions and file choices of the activity-file commands; tests script them.
class IActivityFilePrompter
{
public:
    enum TImportTarget
    {
        itNewProject,
        itSelectedProject,
        itCancel
    };
    virtual ~IActivityFilePrompter() = default;
    // The file to write, starting at Proposed; empty when cancelled.
    virtual QString SaveFileName(const QString& proposed) = 0;
    // The file to read, starting in Folder; empty when cancelled.
    virtual QString OpenFileName(const QString& folder) = 0;
    // "Import in new project?" with Yes, No and Cancel.
    virtual TImportTarget AskImportTarget() = 0;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowMessage(const QString& text) = 0;
};

// The desktop's file dialogs and the program's message boxes.
class TActivityFilePrompter final : public IActivityFilePrompter
{
public:
    explicit TActivityFilePrompter(QWidget* parent = nullptr) : fParent(parent) {}

    QString SaveFileName(const QString& proposed) override;
    QString OpenFileName(const QString& folder) override;
    TImportTarget AskImportTarget() override;
    void ShowError(const QString& text) override;
    void ShowMessage(const QString& text) override;

private:
    QPointer<QWidget> fParent;
};

// Export of the selected project's table (rows Top to Bottom when they span more than one,
// else all of it) into a file the user names in DataFolder. The activities are taken by ID
// before the dialog and looked up after it, so a table refilled or a project removed while
// the dialog is open writes what is still there, or nothing. An empty table asks for no
// file. True when a file was written.
bool ExportProjectActivities(THourvane& root, int64_t projectSerial,
                             const THourvaneActivityList& table, int top, int bottom,
                             const QString& dataFolder, IActivityFilePrompter& prompter);

// What an import did, for the page to show: the project now holding the activities (0 when
// nothing was imported) and the counts.
struct TActivityImportOutcome
{
    int64_t ProjectSerial = 0;
    bool NewProject = false;
    TActivityImportResult Counts;
};

// Import into a new project named after the selected one, or into the selected one. Both
// questions come first; the file is then read and applied with no dialog in between, and a
// file that is refused changes nothing and says why. A project gone meanwhile imports nothing.
TActivityImportOutcome ImportProjectActivities(THourvane& root, int64_t projectSerial,
                                               const QString& dataFolder,
                                               IActivityFilePrompter& prompter);
