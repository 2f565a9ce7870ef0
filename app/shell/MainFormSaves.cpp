#include "app/shell/MainFormSaves.h"

#include "app/datafile/DataFilePrompter.h"
#include "app/datafile/ModelChangeSave.h"
#include "app/datafile/UnsavedBar.h"
#include "app/pages/HourvanePageStack.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/shell/HourvaneHeader.h"
#include "app/shell/MainFormTimers.h"
#include "app/shell/MainWindowPlace.h"
#include "app/shell/ProgramVersion.h"
#include "app/tray/MainFormTray.h"
#include "cloud/HourvaneCloud.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "grid/GridDateTexts.h"

#include <QBoxLayout>
#include <QShortcut>

TMainFormSaves::TMainFormSaves(ISavesWindow& window, THourvane& root, TMainWindowPlacer& placer,
                               TMainFormTimers& timers, const TPrompterFactory& prompter,
                               std::shared_ptr<TDataFileOps> ops)
    : fWindow(window), fRoot(root), fPlacer(placer), fTimers(timers)
{
    QWidget* parent = &window.Widget();
    fPrompter = prompter ? prompter(parent) : std::make_unique<TDataFilePrompter>(parent);
    fDataFile = std::make_unique<TMainFormDataFile>(fRoot, *fPrompter, ProgramVersionInfo.BuildNr,
                                                    std::move(ops));
    fDataFile->OnGatherKeys = [this](TMainFormKeys& keys) {
        // The snapshot being taken holds every timer change so far.
        fTimers.CancelActivitySave();
        GatherKeys(keys);
    };
    connect(fDataFile.get(), &TMainFormDataFile::SaveFailed, this, [this](const QString& message) {
        if (THourvaneTray* tray = fWindow.TrayIcon())
            tray->SilentSaveFailed(message);
    });
    connect(fDataFile.get(), &TMainFormDataFile::SavedWithNews, this,
            [this](const QString& message) {
                if (THourvaneTray* tray = fWindow.TrayIcon())
                    tray->SilentSaveNews(message);
            });
    connect(fDataFile.get(), &TMainFormDataFile::Saved, this, [this] {
        ++fSavesWritten;
        if (THourvaneTray* tray = fWindow.TrayIcon())
            tray->SaveSucceeded();
    });
    // Under the header, over every page: data that is not on disk shows until a save succeeds.
    if (QWidget* main = fWindow.Header().parentWidget()) {
        if (auto* layout = qobject_cast<QBoxLayout*>(main->layout())) {
            auto* bar = new TUnsavedBar(*fDataFile, main);
            layout->insertWidget(layout->indexOf(&fWindow.Header()) + 1, bar);
        }
    }
    fChangeSave = new TModelChangeSave(
        fRoot.Events(),
        [this] {
            if (fStarted)
                fWindow.RequestActivitySave();
        },
        this);
    auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &fWindow.Widget());
    connect(save, &QShortcut::activated, this, &TMainFormSaves::SaveFromKeyboard);
}

TMainFormSaves::~TMainFormSaves() = default;

TDataFileLoadResult TMainFormSaves::LoadAtStart(bool* firstRun)
{
    GatherKeys(fDataFile->Keys());
    const TDataFileLoadResult result = fDataFile->LoadAtStart(firstRun);
    if (result != TDataFileLoadResult::lrClosed && result != TDataFileLoadResult::lrUnreadable)
        ApplyLoadedKeys(result);
    return result;
}

void TMainFormSaves::GatherKeys(TMainFormKeys& keys) const
{
    keys.Maximized = fPlacer.Maximized();
    // The place the window last stood at, neither maximised nor minimised: when maximised,
    // where it goes when the user restores it; when hidden, where it was shown. Not the place
    // reported at this instant, which may be a moment's on the way: a window just framed is
    // reported at its frame's corner until the window manager tells where it is, and stored
    // so its title bar would lie above the screen. Before the window is placed, the place
    // read stays.
    if (const QRect place = fPlacer.NormalPlace(); place.isValid()) {
        keys.Top = place.top();
        keys.Left = place.left();
        keys.Width = place.width();
        keys.Height = place.height();
        keys.PlaceScale = qRound(fPlacer.NormalScale() * 100);
    }
    const THourvaneListBox* list = fWindow.ProjectList();
    keys.ProjectGrouping = list ? list->Grouping() : lbgCategory;
    // The popup's own state once the window is made; until then what was read.
    keys.PopupVisible = fStarted ? fRoot.DA().Showing() : fPopupVisible;
    keys.Layout = fRoot.DA().Layout();
    keys.HelpEnabled = BalloonHintsEnabled;
    keys.IncludeSeconds = IncludeSeconds;
    keys.Debug = fWindow.DebugVisible();
    auto hints = std::make_shared<TTreeFilerNode>();
    IntroTour().WriteToFiler(*hints);
    keys.IntroHints = std::move(hints);
    fWindow.Pages().WriteKeys(keys.Pages);
}

void TMainFormSaves::ApplyLoadedKeys(TDataFileLoadResult result)
{
    const TMainFormKeys& keys = fDataFile->Keys();
    // The stored place only where its title bar is on a screen; else centred. Taken at another
    // scale, it comes back where it stood on the screen, not at the same numbers.
    if (result == TDataFileLoadResult::lrRead && keys.PlaceStored)
        fPlacer.Restore(QRect(keys.Left, keys.Top, keys.Width, keys.Height), keys.Maximized,
                        keys.PlaceScale / 100.0);
    else
        fPlacer.Restore(std::nullopt);
    // A hand-edited number falls back to the window's own choice.
    if (keys.ProjectGrouping >= lbgNone && keys.ProjectGrouping <= lbgCategory)
        fWindow.ProjectList()->SetGrouping(
            static_cast<THourvaneListBoxGrouping>(keys.ProjectGrouping));
    if (keys.Layout >= ptlDefault && keys.Layout <= ptlNone)
        fRoot.DA().SetLayout(static_cast<THVanLayout>(keys.Layout));
    fPopupVisible = keys.PopupVisible;
    IncludeSeconds = keys.IncludeSeconds;
    fWindow.SetDebugVisible(keys.Debug);
    // The help button's state, as the data file keeps it.
    BalloonHintsEnabled = keys.HelpEnabled;
    fWindow.Header().SetHelpDown(BalloonHintsEnabled);
    if (keys.IntroHints)
        IntroTour().ReadFromFiler(*keys.IntroHints);
    fWindow.Pages().ReadKeys(keys.Pages);
}

bool TMainFormSaves::Reload()
{
    // A save in flight must not write the old model over the file just read.
    fDataFile->WaitForSaves();
    TTreeFilerNode document;
    QString error;
    if (!LoadHourvaneData(fRoot, THourvane::GetProjectFileName(), document, &error)) {
        TMessageBox::Information(fWindow.Widget().isVisible() ? &fWindow.Widget() : nullptr, error);
        return false;
    }
    // A relocation moved the data folder, and the icon cache with it.
    CloudIconFolder() = GetDataFolder();
    fWindow.FillProjects();
    fWindow.TrayIcon()->FollowTimerState();
    // The load emptied a showing popup of the projects it held: it shows the new ones.
    if (fRoot.DA().Showing())
        fRoot.Execute();
    fWindow.RequestTableUpdate(false);
    fWindow.RequestGUIUpdate(false);
    return true;
}

void TMainFormSaves::SaveBeforeSleep()
{
    fTimers.CancelActivitySave();
    fDataFile->Save(psmSilent, TSaveKind::skDataOnly);
}

void TMainFormSaves::SaveFromKeyboard()
{
    if (fWindow.Terminating())
        return;
    fDataFile->SaveFromKeyboard(
        [this] { return fWindow.Widget().windowTitle(); },
        [this](const QString& caption) { fWindow.Widget().setWindowTitle(caption); });
}

void TMainFormSaves::TimerRoadChanged()
{
    // The parked activity counts too: sleep, wake and both answers to the resume question
    // change the timer road without changing what runs.
    const THourvaneActivity* running = fRoot.ActiveActivity();
    const THourvaneActivity* parked = fRoot.SleepActivity();
    const int64_t runningID = running ? running->ID() : 0;
    const int64_t parkedID = parked ? parked->ID() : 0;
    if (runningID == fLastRunningID && parkedID == fLastParkedID)
        return;
    fLastRunningID = runningID;
    fLastParkedID = parkedID;
    if (fStarted)
        fWindow.RequestActivitySave();
}
