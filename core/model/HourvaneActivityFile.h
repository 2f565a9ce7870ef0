#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class THourvaneActivity;
class THourvaneActivityList;
class THourvaneProject;
class TTreeFilerNode;

// Activity files (".hvan") carry activities from one computer to another: a tree document in
// its XML form whose root holds one child "Activity[i]" per activity, as the data file writes
// an activity.

// Larger files are refused before they are read.
inline constexpr qint64 MaxActivityFileSize = 256LL * 1024 * 1024;

// The name the export proposes: the folder, the project's name (a "/" would make it a folder
// of its own, so it becomes "_"), " dd-mm-yyyy hhnn" of Now, ".hvan".
QString ProposedActivityFileName(const QString& folder, const QString& projectName, double now);

// What an export writes of the activity table (row r shows entry r - 1 of Table): with a
// selection over more than one row, its rows that hold an activity, in row order; else all.
// An entry may be null (its activity left the model before the table was refilled): it is
// skipped.
std::vector<THourvaneActivity*> ActivitiesToExport(const THourvaneActivityList& table, int top,
                                                   int bottom);

// Writes the activities, in the given order, atomically; false with the reason in *error. The
// running activity is written with the moment of the export as its end and "Running".
bool ExportActivities(const std::vector<THourvaneActivity*>& activities, const QString& fileName,
                      QString* error = nullptr);

// What an import did. Kept counts the activities of the project that the file would have
// changed but that stay as they are: those on an approved, paid or rejected invoice, and the
// activity whose timer runs.
struct TActivityImportResult
{
    int Added = 0;
    int Updated = 0;
    int Kept = 0;
};

// The activities of one activity file, read whole and checked before any of them reaches a
// project. A file that cannot be read, holds no "Activity[i]", or has an activity with an
// unreadable ID or a time that is no date is refused as a whole, with the file and the reason.
// What the exporter's cloud state says stays behind: an import is a new local edit.
class THourvaneActivityFile
{
public:
    THourvaneActivityFile();
    ~THourvaneActivityFile();
    THourvaneActivityFile(const THourvaneActivityFile&) = delete;
    THourvaneActivityFile& operator=(const THourvaneActivityFile&) = delete;

    // The activities take ReadAs's task prices where the file has none, and the root's
    // status names; nothing of the model changes, also when the file is refused. They belong
    // to ReadAs until they are applied, so apply them (or let the file go) before anything
    // can remove ReadAs: no dialog between the read and the merge.
    bool Load(const QString& fileName, THourvaneProject& readAs, QString* error = nullptr);
    bool LoadBytes(const QByteArray& bytes, THourvaneProject& readAs, QString* error = nullptr,
                   const QString& fileName = QString());
    bool Read(TTreeFilerNode& document, THourvaneProject& readAs, QString* error = nullptr,
              const QString& fileName = QString());

    int Count() const { return static_cast<int>(fActivities.size()); }
    const THourvaneActivity* Activity(int index) const
    {
        return fActivities[static_cast<size_t>(index)].get();
    }

    // Merges the activities into the project (the file is emptied): one whose ID the project
    // has updates it, keeping its cloud id and invoice; the others are added with a fresh ID
    // when the project or the file already used theirs, no cloud id and no invoice.
    TActivityImportResult MergeInto(THourvaneProject& project);
    // A new project named after Like with " (imported)", in Like's colour, image and archived
    // state, holding the activities with their own IDs but no cloud id and no invoice.
    THourvaneProject* AddAsProject(THourvaneProject& like, TActivityImportResult* result = nullptr);

private:
    // The keys of each "Activity[i]" as a load reads them, without the document's nodes.
    struct TActivityItems;
    bool ReadItems(TActivityItems& items, THourvaneProject& readAs, QString* error,
                   const QString& fileName);
    // Count activities in index order: IndexOf gives an activity's index, Read reads it.
    bool ReadEach(size_t count, const std::function<int(size_t)>& indexOf,
                  const std::function<void(size_t, THourvaneActivity&)>& read,
                  THourvaneProject& readAs, QString* error, const QString& fileName);
    std::unique_ptr<THourvaneActivity> Take(size_t index, THourvaneProject& project);

    std::vector<std::unique_ptr<THourvaneActivity>> fActivities;
};
