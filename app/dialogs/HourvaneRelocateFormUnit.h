#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDataFileOps;

// --- The copy of a data folder, without widgets ---

// What a running copy reports and the flag that stops it, shared with the thread it runs on.
struct TFolderCopyProgress
{
    std::atomic<int> Done{0};
    std::atomic<int> Total{0};
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Finished{false};
};

enum class TFolderCopyResult
{
    fcCopied,
    fcFailed,
    fcCancelled
};

// The files a relocation copies: every file directly in From (no sub-folders), but
// settings.xml, by name.
QStringList DataFolderFiles(const QString& from);
// Which of Names To holds already.
QStringList FolderCopyClashes(const QStringList& names, const QString& to);
// The folder as the file system resolves it (symbolic links, "..", a trailing "/"); a folder
// not there yet by its parent's resolved path.
QString CanonicalFolder(const QString& folder);

// Copies Names from From into To (made when missing): each file goes to "name.part" in large
// pieces, hashed on the way, flushed once, read back once and compared (size, SHA-256); only
// when every file is whole are the parts renamed into place and the folder synced. Failure or
// Cancel removes what the copy wrote (and To, when it made it and it is empty again); the
// source is never touched. A few files are copied at once: Ops.CopyFileVerified runs on
// several threads together.
TFolderCopyResult CopyDataFolder(const QString& from, const QString& to, const QStringList& names,
                                 TDataFileOps& ops, TFolderCopyProgress& progress,
                                 QString* error = nullptr);

// --- The dialog ---

// "Relocate Hourvane data files...": keep the data folder, copy the data to another folder
// and work from there, or only point the program at another folder.
class TRelocateFrom : public QDialog
{
    Q_OBJECT

public:
    enum class TMode
    {
        rmKeep,
        rmCopy,
        rmUse
    };

    explicit TRelocateFrom(QWidget* parent = nullptr);

    const QString& CurrentLocation() const { return fCurrentLocation; }
    void SetCurrentLocation(const QString& value);
    TMode Mode() const;
    // The folder chosen for the mode.
    QString Target() const;
    bool OkEnabled() const;

    // Shows the dialog modally; true on OK.
    bool Execute();
    // Carries out the chosen relocation: the copy (copy mode) under a progress dialog, then
    // settings.xml names the new folder and the folder caches are reset. False, with the
    // reason shown, when anything failed: settings.xml then still names the old folder.
    bool PerformRelocation();

    // The data file's disk operations for the copy (tests fail chosen steps).
    std::shared_ptr<TDataFileOps> Ops;
    // Answers the question about files the target holds already; unset: a message box.
    std::function<bool(const QStringList& clashes)> ConfirmReplace;

    QLineEdit* CopyEdit() const { return deCopyNewLocation; }
    QLineEdit* UseEdit() const { return deUseNewLocation; }
    QRadioButton* KeepButton() const { return rbKeep; }
    QRadioButton* CopyButton() const { return rbCopy; }
    QRadioButton* UseButton() const { return rbUse; }
    // Why OK is off for the chosen folder; empty while OK is on or nothing is to be moved.
    QString Problem() const;

private Q_SLOTS:
    void Validate();

private:
    void CopyEditChanged();
    void UseEditChanged();
    bool RunCopy(const QString& target);

    QString fCurrentLocation;
    bool fUpdating = false;
    QRadioButton* rbKeep = nullptr;
    QRadioButton* rbCopy = nullptr;
    QRadioButton* rbUse = nullptr;
    QLineEdit* deCopyNewLocation = nullptr;
    QLineEdit* deUseNewLocation = nullptr;
    QPushButton* btnOK = nullptr;
    QLabel* lblProblem = nullptr;
};

// The settings page's "Relocate": the dialog for the data folder; on OK Save runs first and
// only when it succeeded does the relocation follow. True once the data folder moved.
bool ExecuteRelocation(QWidget* parent, const std::function<bool()>& save,
                       std::shared_ptr<TDataFileOps> ops = nullptr);
