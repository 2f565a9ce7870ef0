#pragma once

#include "app/datafile/MainFormDataFile.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class IDataFilePrompter;
class QWidget;
class TModelChangeSave;
class THourvane;
class THourvaneHeader;
class THourvaneListBox;
class THourvanePageStack;
class THourvaneTray;
class TMainFormTimers;
class TMainWindowPlacer;

// What the data file's road needs of the window: the window itself (its place and caption,
// the parent of Ctrl+S and of a message), the parts whose state the data file keeps, and the
// refreshes after a load.
class ISavesWindow
{
public:
    virtual ~ISavesWindow() = default;
    virtual QWidget& Widget() = 0;
    virtual bool Terminating() const = 0;
    // Null until the tray is made.
    virtual THourvaneTray* TrayIcon() const = 0;
    virtual THourvaneListBox* ProjectList() const = 0;
    virtual THourvanePageStack& Pages() const = 0;
    virtual THourvaneHeader& Header() const = 0;
    virtual bool DebugVisible() const = 0;
    virtual void SetDebugVisible(bool value) = 0;
    virtual void FillProjects() = 0;
    virtual void RequestActivitySave() = 0;
    virtual void RequestTableUpdate(bool immediate) = 0;
    virtual void RequestGUIUpdate(bool immediate) = 0;
};

// The window's road to the data file: the prompter and `TMainFormDataFile` it asks through, the
// window's keys (gathered before every save, applied after the load), Ctrl+S, the reload and
// the sleep's save, the tray told how each save went.
class TMainFormSaves : public QObject
{
    Q_OBJECT

public:
    using TPrompterFactory = std::function<std::unique_ptr<IDataFilePrompter>(QWidget* parent)>;

    // An unset prompter factory asks with the message boxes; null ops are the real ones.
    TMainFormSaves(ISavesWindow& window, THourvane& root, TMainWindowPlacer& placer,
                   TMainFormTimers& timers, const TPrompterFactory& prompter,
                   std::shared_ptr<TDataFileOps> ops);
    ~TMainFormSaves() override;

    TMainFormDataFile& DataFile() const { return *fDataFile; }
    // The window's values are the defaults of the keys the file lacks; they are applied once
    // the file is read or made.
    TDataFileLoadResult LoadAtStart(bool* firstRun);
    // Whether the popup showed when the data file was last written (the default before).
    bool PopupVisibleAtStart() const { return fPopupVisible; }
    // From here on the popup's own state is what is stored.
    void Started() { fStarted = true; }
    // Reads the data file again after the saves in flight and shows what it holds; a file that
    // does not load is told and changes nothing.
    bool Reload();
    // The machine may not come back: the timer road goes to disk now, after the save in flight.
    void SaveBeforeSleep();
    int SavesWritten() const { return fSavesWritten; }
    // Every change of the model is on disk within seconds, through the timer road's quick save
    // (once started); screens tell it the changes the model does not announce.
    TModelChangeSave& ChangeSave() const { return *fChangeSave; }
    // The timer road moved (what runs or what waits parked): written within 2 s once started.
    // During start-up it takes the road as loaded, so that its first change goes to disk.
    void TimerRoadChanged();

private:
    void GatherKeys(TMainFormKeys& keys) const;
    void ApplyLoadedKeys(TDataFileLoadResult result);
    void SaveFromKeyboard();

    ISavesWindow& fWindow;
    THourvane& fRoot;
    TMainWindowPlacer& fPlacer;
    TMainFormTimers& fTimers;
    // The prompter outlives the data file that asks through it.
    std::unique_ptr<IDataFilePrompter> fPrompter;
    std::unique_ptr<TMainFormDataFile> fDataFile;
    bool fPopupVisible = true;
    bool fStarted = false;
    int fSavesWritten = 0;
    TModelChangeSave* fChangeSave = nullptr;
    int64_t fLastRunningID = 0;
    int64_t fLastParkedID = 0;
};
