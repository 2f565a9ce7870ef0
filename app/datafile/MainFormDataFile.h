#pragma once

#include "controls/HourvanePage.h"
#include "core/model/HourvaneDataFile.h"
#include "core/services/MervoUtils.h"
#include "core/storage/TreeFiler.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class THourvane;

// The road between the root state object and the disk: the data file's load at start with its
// questions, the install backup, and every save with its recovery copy, rotating and period
// backups. The main window owns one and gives it its own keys, a prompter and the file
// operations; tests give scripted and failing ones.
//
// A save has two halves. On the main thread the model and the keys are written into a fresh
// tree (the snapshot); a worker thread then makes the bytes and does every step on the disk.
// At most one save runs and one waits; a request while one runs joins the waiting one, whose
// snapshot is taken only when it starts, so the newest state is written last. Results,
// messages and signals come back on the main thread.

enum THVANSaveMode
{
    psmSilent,
    pmsMessageOnError
};

// Which files a save writes.
enum class TSaveKind
{
    // The recovery copy, the rotating backup, the period backup and the data file.
    skWithBackups,
    // The recovery copy and the data file: the saves that follow every timer change must not
    // push the older backups out.
    skDataOnly,
    // The data file alone, written by a start that loaded a backup in place of a damaged data
    // file: no backup changes, and none is made of the damaged file.
    skRestored
};

// The main window's own keys of the data file, in the order they are written. Filled with the
// window's current values before a load, they are the defaults of the keys a file lacks; a key
// whose owner is not built yet is written back as it was read.
struct TMainFormKeys
{
    bool Debug = false;
    int32_t Top = 0;
    int32_t Left = 0;
    int32_t Width = 1024;
    int32_t Height = 600;
    // The window was maximised; the place above is where it goes when the user restores it.
    bool Maximized = false;
    // The screen's scale the place above was taken at, in percent of device pixels per pixel
    // (200 at 200 %); a file without it leaves the scale of the present screen.
    int32_t PlaceScale = 0;
    // The file read held the place (a file written by hand or by a tool may not): without it
    // the window takes its designed place.
    bool PlaceStored = false;
    int32_t UpdateUser = 0;
    int32_t ProjectGrouping = 0;
    // The rotating backup the last save wrote (0, 1 or 2).
    int32_t ArchiveNr = 0;
    TStringIntList ColumnWidths;
    // The tray popup was showing at the last save; True when no file was read.
    bool PopupVisible = true;
    int32_t Layout = 0;
    bool HelpEnabled = false;
    bool IncludeSeconds = false;
    QString InvoiceTemplateDLL;
    // The intro tour's node as read; null when none was read. The tour writes its state here
    // before a save.
    std::shared_ptr<TTreeFilerNode> IntroHints;
    // The pages' nodes, in the page table's order, after the window's keys. The names are set
    // before a load; a load replaces the node of each name the file holds; a save writes each
    // node there is, except over a node the model or the window wrote.
    std::vector<TPageKeys> Pages;
};

// The questions and messages of the load and save. The texts come in the system's words, with
// "\r" and "\r\n" line breaks.
class IDataFilePrompter
{
public:
    enum TAnswer
    {
        paOK,
        paRetry,
        paIgnore,
        paClose
    };
    virtual ~IDataFilePrompter() = default;
    // An error box with OK, Ignore and Close; anything else than OK or Close counts as Ignore.
    virtual TAnswer AskRecovery(const QString& text) = 0;
    // An error box with Retry, Ignore and Close.
    virtual TAnswer AskNotFound(const QString& text) = 0;
    // The file chosen to load instead of the missing data file; empty when cancelled.
    virtual QString LocateFile(const QString& title, const QString& filter,
                               const QString& folder) = 0;
    // A plain message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // The data file cannot be read but a backup of it can: a question with Yes and Close;
    // true for Yes.
    virtual bool AskLoadBackup(const QString& text) = 0;

    // What the user does with changes that could not be saved as the program ends.
    enum TUnsavedAnswer
    {
        uaSaveElsewhere,
        uaRetry,
        uaClose
    };
    // The program ends with changes the data file could not take: "Save elsewhere...", Retry
    // and Close. Without a box of its own the text is told and the program closes (the copy
    // the text names stays).
    virtual TUnsavedAnswer AskUnsavedAtClose(const QString& text)
    {
        ShowMessage(text);
        return uaClose;
    }
    // A question with Yes and No; true for Yes. Without a box of its own the text is told and
    // the answer is No, which changes no file.
    virtual bool AskYesNo(const QString& text)
    {
        ShowMessage(text);
        return false;
    }
    // The file a copy of the data goes to, proposed under Name; empty when cancelled (also
    // without a box of its own).
    virtual QString SaveFileName(const QString& title, const QString& filter, const QString& name)
    {
        Q_UNUSED(title);
        Q_UNUSED(filter);
        Q_UNUSED(name);
        return QString();
    }
};

// Everything the road does to the disk. The default does it for real; tests override a step to
// fail it (the tests run as root, so a read-only folder would not stop a write). A save calls
// these on its worker thread, one save at a time.
class TDataFileOps
{
public:
    virtual ~TDataFileOps() = default;
    virtual bool Exists(const QString& fileName);
    virtual bool ReadFile(const QString& fileName, QByteArray& data, QString* error);
    // The whole file through a temporary file flushed to disk and renamed into place, 0600.
    virtual bool WriteFile(const QString& fileName, QByteArrayView data, QString* error);
    // A copy of a file written as WriteFile writes, read in pieces.
    virtual bool CopyFile(const QString& from, const QString& to, QString* error);
    // A copy of a file into a new file of that name, mode 0600, in large pieces, flushed to
    // disk once and read back: true only when it holds the source's bytes (size and SHA-256).
    // Written in place, not renamed: To is a temporary name the caller renames. Cancel, when
    // given, stops it between pieces (false, the reason left empty).
    virtual bool CopyFileVerified(const QString& from, const QString& to,
                                  const std::atomic<bool>* cancel, QString* error);
    // The user made the file read-only (no write permission in its mode, or none for this
    // user): a save must not replace it. A file on a medium that takes no writes is not one.
    virtual bool ReadOnlyFile(const QString& fileName);
    // A second name for an existing file (link(2)), of the file a symbolic link points to, never
    // of the link itself; refused by some file systems.
    virtual bool Link(const QString& existing, const QString& newName);
    // rename(2): replaces an existing target in one step.
    virtual bool Rename(const QString& from, const QString& to);
    // True when the file is gone afterwards, also when it was not there.
    virtual bool Remove(const QString& fileName);
    // Makes renames and removals in the folder durable.
    virtual void SyncFolder(const QString& folder);
    // A save's snapshot into the bytes of the data file, its activities written in.
    virtual bool Encode(const TTreeFilerNode& document, THourvaneDeferredActivities& activities,
                        bool binary, QByteArray& bytes, QString* error);
    struct TEncodedFile
    {
        // The snapshot could be encoded.
        bool Encoded = false;
        // The file holds the encoding; when not, Bytes does.
        bool Written = false;
    };
    // A save's snapshot encoded into a file written as WriteFile writes. The default streams
    // the XML form into the file as it is made, so its text is never held whole and Bytes stays
    // empty; when the file cannot be written, the text is made again into Bytes.
    virtual TEncodedFile EncodeToFile(const TTreeFilerNode& document,
                                      THourvaneDeferredActivities& activities, bool binary,
                                      const QString& fileName, QByteArray& bytes, QString* error);
    // Encode, then WriteFile: the road of the binary form, and of tests that watch each step.
    TEncodedFile EncodeThenWrite(const TTreeFilerNode& document,
                                 THourvaneDeferredActivities& activities, bool binary,
                                 const QString& fileName, QByteArray& bytes, QString* error);
};

// How a load ended.
enum class TDataFileLoadResult
{
    // A file was read.
    lrRead,
    // Nothing was read: the initial projects were created (first run, or "Ignore").
    lrCreated,
    // The user chose "Close" or cancelled the locate prompt: end the program, exit code 0.
    lrClosed,
    // The file could not be read ("Cannot read the configuration"): end the program, exit
    // code 1.
    lrUnreadable
};

struct TDataFileSaveJob;

class TMainFormDataFile : public QObject
{
    Q_OBJECT

public:
    // ProgramVersion is the program's file version, stored as "HVANVersion".
    TMainFormDataFile(THourvane& root, IDataFilePrompter& prompter, const QString& programVersion,
                      std::shared_ptr<TDataFileOps> ops = nullptr);
    // Waits for the saves in flight: a data file is never left half written by its owner.
    ~TMainFormDataFile() override;
    TMainFormDataFile(const TMainFormDataFile&) = delete;
    TMainFormDataFile& operator=(const TMainFormDataFile&) = delete;

    // The window's keys: read by a load, written by every save.
    TMainFormKeys& Keys() { return fKeys; }
    const TMainFormKeys& Keys() const { return fKeys; }

    // Called at the start of every save except the one a load runs (as its snapshot is taken),
    // so the window puts its current values (bounds, grouping, column widths, tour state, ...)
    // into the keys.
    std::function<void(TMainFormKeys& keys)> OnGatherKeys;

    // The first run: no data file was ever saved here. The data folder exists and holds no
    // "HourvaneData*.bak"; a configured folder that is missing (an unplugged drive) is not one.
    static bool IsFirstRun(const QString& dataFolder);

    // The start-up load of the data file, with the first-run test of the data folder (its
    // answer, taken before the load writes anything, in *FirstRun when given).
    TDataFileLoadResult LoadAtStart(bool* firstRun = nullptr);
    // Loads FileName (normally the data file's name) with its questions; NoBackups is the
    // first-run flag: a missing file then asks nothing. When the file read is not the data
    // file itself (recovery, other form, a located file, nothing read), the data file is
    // written at once. lrClosed and lrUnreadable set LoadFailTerminated.
    TDataFileLoadResult LoadDataFile(const QString& fileName, bool noBackups);

    // Asks for a save and returns at once. Done (when given) gets the result on the main thread:
    // true only when the new data file is in place. A request while a save runs joins the
    // waiting one (the message mode and the backups when any request wants them). Nothing is
    // written after the final save or a failed start.
    void RequestSave(THVANSaveMode mode, TSaveKind kind = TSaveKind::skWithBackups,
                     std::function<void(bool saved)> done = nullptr);
    // A save that returns when it is on disk: the one in flight ends, then the newest state is
    // written. The main thread serves only the worker threads' calls meanwhile.
    bool Save(THVANSaveMode mode, TSaveKind kind = TSaveKind::skWithBackups);
    // Returns when no save runs or waits.
    void WaitForSaves();
    // A save runs or waits.
    bool SaveInProgress() const;
    // The final save: the one in flight ends, then the newest state is written. UserAsked (the
    // menu, the window's close) shows a failure in a message box. When the cloud connection is
    // on and cloud changes wait, SynchronizePostOnly sends them (true when that changed the
    // model, which is then saved again). Afterwards every save does nothing.
    bool SaveForClose(bool userAsked, const std::function<bool()>& synchronizePostOnly = nullptr);
    // The key Ctrl+S: " - Saving..." in the caption and the busy cursor until the save is done,
    // without holding up the event loop.
    void SaveFromKeyboard(const std::function<QString()>& caption,
                          const std::function<void(const QString&)>& setCaption);

    bool LoadFailTerminated() const { return fLoadFailTerminated; }
    // A load succeeded or the user chose to go on without one; no save writes before.
    bool Loaded() const { return fLoaded; }
    bool SavedForClose() const { return fSavedForClose; }
    // An update install ends the program without the final save.
    void SetSavedForClose() { fSavedForClose = true; }
    // The data in the window is newer than the data file: the last save failed, or the data
    // file is read-only. Until a save puts a new data file in place.
    bool Unsaved() const { return !fUnsavedReason.isEmpty(); }
    // Why, in a few words ("The data file is read-only").
    QString UnsavedReason() const { return fUnsavedReason; }
    // Where the failed save kept a copy of the data, in a folder that took it; empty when none
    // did (or none was written yet).
    QString UnsavedCopy() const { return fUnsavedCopy; }
    // A failed save tried to keep that copy (the data file found read-only at start: not yet).
    bool UnsavedCopyTried() const { return fUnsavedCopyTried; }
    // The folders a save that fails keeps its copy in, the first that takes it: the program's
    // own data location (beside a program that is not installed, in the user's application
    // data when installed), the user's application data, the temporary folder.
    static QStringList UnsavedCopyFolders();
    // The copy's name: the data file's own with "-unsaved".
    static QString UnsavedCopyName(const QString& dataFileName);
    // The whole data as it is now into FileName (the XML form, the binary one for ".bin"),
    // written atomically, 0600; the data file and its backups are not touched.
    bool SaveCopyAs(const QString& fileName, QString* error);
    // Asks for a file (the save box) and saves a copy there; a failure is told. True when the
    // copy was written.
    bool SaveElsewhere();

    // When the snapshot of the latest save was taken.
    double LastSaveTime() const { return fLastSaveTime; }
    // When the snapshot of the latest save with backups was taken (the load counts as one): the
    // quick saves between must not hold off the hourly one.
    double LastBackupTime() const { return fLastBackupTime; }

    // The install-backup name's version part: [A-Za-z0-9._-] kept, others "_", 32 at most.
    static QString VersionForFileName(const QString& version);
    // The name with the extension (the dot included) replaced; appended when there is none.
    static QString ChangeFileExt(const QString& fileName, const QString& extension);

    // The backups of a data file, the rotating ones and those of the periods, the last written
    // first.
    static QStringList BackupsOf(const QString& fileName);
    // The name a damaged data file is kept under before a backup replaces it: the data file's
    // name with "_damaged_" and the time as yyyymmdd_hhnn, a number added when that is taken.
    QString DamagedFileName(const QString& fileName) const;

Q_SIGNALS:
    // A save put a new data file in place (the tray may warn again after the next failure).
    void Saved();
    // A failed silent save: the message for a warning balloon. Raised once until a save
    // succeeds again.
    void SaveFailed(const QString& message);
    // A silent save that put the data file in place but has news for the user (the binary
    // form gave way to the XML form): the message for an information balloon. Nothing failed,
    // so a later failure still warns.
    void SavedWithNews(const QString& message);
    // Unsaved, UnsavedReason or UnsavedCopy changed.
    void UnsavedChanged();

private:
    struct TRequest
    {
        bool Wanted = false;
        THVANSaveMode Mode = psmSilent;
        TSaveKind Kind = TSaveKind::skDataOnly;
        bool GatherKeys = false;
        std::vector<std::function<void(bool)>> Done;
    };
    void Request(THVANSaveMode mode, TSaveKind kind, bool gatherKeys,
                 std::function<void(bool)> done);
    bool SaveAndWait(THVANSaveMode mode, TSaveKind kind, bool gatherKeys);
    // Takes the waiting request's snapshot and hands it to a worker, when none runs.
    void StartNext();
    // The main thread's end of a save: settings, messages, signals, the requests' results.
    void Finish(const std::shared_ptr<TDataFileSaveJob>& job);
    bool OfferBackup(const QString& fileName, QString& backup,
                     std::unique_ptr<TTreeFilerNode>& document);
    // Accept, when given, sees the document before the model is read: false refuses the file
    // as a damaged one is refused.
    bool ReadFile(const QString& fileName, std::unique_ptr<TTreeFilerNode>& document,
                  int attempts = 4,
                  const std::function<bool(TTreeFilerNode& document)>& accept = nullptr);
    static void ReadKeys(TTreeFilerNode& document, TMainFormKeys& keys);
    void WriteKeys(TTreeFilerNode& document) const;
    void MakeInstallBackup(const QString& fileName, const QString& storedVersion);
    QString PeriodStamp() const;
    void Report(THVANSaveMode mode, const QString& message);
    // The document keys every save writes (version, save time, the window's keys); Rotate
    // moves the rotating backup's number on.
    THourvaneDocumentKeys DocumentKeys(bool rotate, bool& hasProjects);
    void SetUnsaved(const QString& reason, const QString& copy, bool tried);
    // A copy an earlier run kept of data it could not save: offered at start. True when it was
    // read into Document (and is to be written as the data file).
    bool OfferUnsavedCopy(std::unique_ptr<TTreeFilerNode>& document, QString& fileName);
    // The data file the load found is read-only: told, with the offer to save elsewhere.
    void TellReadOnly(const QString& fileName);
    // Ends with the question of the final save that could not write the data file.
    bool AskAboutUnsavedAtClose();
    // News of a save that went through: a message for the user who asked, else SavedWithNews.
    void Inform(THVANSaveMode mode, const QString& message);

    THourvane& fRoot;
    IDataFilePrompter& fPrompter;
    QString fProgramVersion;
    std::shared_ptr<TDataFileOps> fOps;
    TMainFormKeys fKeys;
    bool fLoadFailTerminated = false;
    bool fLoaded = false;
    bool fSavedForClose = false;
    bool fWarned = false;
    double fLastSaveTime = 0;
    double fLastBackupTime = 0;
    std::shared_ptr<TDataFileSaveJob> fRunning;
    TRequest fWaiting;
    // The main thread waits for the saves (SaveAndWait, WaitForSaves): a save started now has
    // its worker write beside the snapshot.
    bool fWaitedFor = false;
    // See Unsaved, UnsavedCopy.
    QString fUnsavedReason;
    QString fUnsavedCopy;
    bool fUnsavedCopyTried = false;
    // The copies of unsaved data in UnsavedCopyFolders are this run's (written by it, or read
    // at its start): a save that succeeds removes them.
    bool fUnsavedCopyOurs = false;
    // Ctrl+S presses whose save is not done, and the caption from before the first.
    int fKeyboardSaves = 0;
    QString fKeyboardCaption;
};
