/*
 * Exports a project's activities to a file and imports them from one, with the dialogs kept behind
 * a prompter interface. Both commands take a project serial, ask the prompter their questions and
 * look the project up again afterwards, because a dialog's nested event loop can free model
 * objects. An empty file name from the prompter means the user cancelled and ends the command
 * quietly. Load and write errors go back through the prompter as text.
 */
#include "app/pages/project/ActivityFileCommands.h"

#include "controls/MessageBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/SaveBox.h"
#include "platform/Clock.h"

#include <QFileDialog>
#include <QHash>

namespace {

const QString FileFilter = QStringLiteral("Hourvane file (*.hvan)");

} // namespace

QString TActivityFilePrompter::SaveFileName(const QString& proposed)
{
    // The proposal's name; its folder is the program's save box rule's.
    TSaveBox box;
    box.Kind = TFileKind::Activities;
    box.Filters = QStringList{FileFilter};
    box.ProposedName = proposed;
    return AskSaveFile(fParent, box);
}

QString TActivityFilePrompter::OpenFileName(const QString& folder)
{
    QFileDialog dialog(fParent, QStringLiteral("Import Hourvane project"), folder, FileFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("hvan"));
    // Cancelling gives an empty string, which the import takes as its signal to stop.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().constFirst()
               : QString();
}

IActivityFilePrompter::TImportTarget TActivityFilePrompter::AskImportTarget()
{
    switch (TMessageBox::Question(fParent, QStringLiteral("Import in new project?"),
                                  TMessageBox::Yes | TMessageBox::No | TMessageBox::Cancel,
                                  TMessageBox::Yes)) {
    case TMessageBox::Yes:
        return itNewProject;
    case TMessageBox::No:
        return itSelectedProject;
    // Closing the box without choosing Yes or No counts as cancel, so nothing is imported by
    // default.
    default:
        return itCancel;
    }
}

void TActivityFilePrompter::ShowError(const QString& text)
{
    TMessageBox::Error(fParent, text);
}

void TActivityFilePrompter::ShowMessage(const QString& text)
{
    TMessageBox::Information(fParent, text);
}

// True only once the file is written. False covers a missing project, nothing to export, a
// cancelled dialog and a failed write; only the second and the last show a message.
bool ExportProjectActivities(THourvane& root, int64_t projectSerial,
                             const THourvaneActivityList& table, int top, int bottom,
                             const QString& dataFolder, IActivityFilePrompter& prompter)
{
    THourvaneProject* project = root.ProjectBySerial(projectSerial);
    if (!project)
        return false;
    // IDs are kept instead of pointers, since the activities may be freed while the save dialog is
    // open.
    std::vector<int64_t> ids;
    for (const THourvaneActivity* activity : ActivitiesToExport(table, top, bottom))
        ids.push_back(activity->ID());
    // A file without activities could not be imported anywhere.
    if (ids.empty()) {
        prompter.ShowMessage(QStringLiteral("There are no activities to export."));
        return false;
    }
    const QString fileName =
        prompter.SaveFileName(ProposedActivityFileName(dataFolder, project->Name(), Now()));
    if (fileName.isEmpty())
        return false;

    // The dialog ran a nested loop: the table may have been refilled, the project removed.
    project = root.ProjectBySerial(projectSerial);
    if (!project)
        return false;
    // Indexing by ID avoids searching the whole project for each exported row. If an ID occurs
    // twice, the first activity in the list wins.
    QHash<int64_t, THourvaneActivity*> byID;
    byID.reserve(project->Activities().Count());
    for (THourvaneActivity* activity : project->Activities())
        if (!byID.contains(activity->ID()))
            byID.insert(activity->ID(), activity);
    std::vector<THourvaneActivity*> activities;
    activities.reserve(ids.size());
    // Walking the IDs keeps the order in which they were collected; activities gone by now drop
    // out. With IDs 5, 8, 9 and 8 deleted during the dialog, 5 and 9 are written.
    for (int64_t id : ids)
        if (THourvaneActivity* activity = byID.value(id))
            activities.push_back(activity);

    QString error;
    if (!ExportActivities(activities, fileName, &error)) {
        prompter.ShowError(error);
        return false;
    }
    return true;
}

// Both questions come before the file is read, so a file that fails to load is reported only after
// the target is chosen. Each early return hands back the outcome as it was constructed.
TActivityImportOutcome ImportProjectActivities(THourvane& root, int64_t projectSerial,
                                               const QString& dataFolder,
                                               IActivityFilePrompter& prompter)
{
    TActivityImportOutcome outcome;
    if (!root.ProjectBySerial(projectSerial))
        return outcome;
    const QString fileName = prompter.OpenFileName(dataFolder);
    if (fileName.isEmpty())
        return outcome;
    const IActivityFilePrompter::TImportTarget target = prompter.AskImportTarget();
    if (target == IActivityFilePrompter::itCancel)
        return outcome;

    // From here to the end of the merge no dialog runs, so the project read for stays.
    THourvaneProject* project = root.ProjectBySerial(projectSerial);
    if (!project)
        return outcome;
    THourvaneActivityFile file;
    QString error;
    if (!file.Load(fileName, *project, &error)) {
        prompter.ShowError(error);
        return outcome;
    }
    if (target == IActivityFilePrompter::itNewProject) {
        outcome.NewProject = true;
        // The serial reported is that of the newly added project, not of the one the file was
        // loaded against.
        outcome.ProjectSerial = file.AddAsProject(*project, &outcome.Counts)->Serial();
    } else {
        outcome.ProjectSerial = project->Serial();
        outcome.Counts = file.MergeInto(*project);
    }
    // The name is read before the box opens, and the outcome holds a serial, not a pointer, so
    // nothing here touches the project after the message closes.
    if (outcome.Counts.Kept > 0)
        prompter.ShowMessage(
            QStringLiteral("%1 of the imported activities were left as they are in \"%2\": they "
                           "are on an approved, paid or rejected invoice, or their timer runs.")
                .arg(outcome.Counts.Kept)
                .arg(project->Name()));
    return outcome;
}
