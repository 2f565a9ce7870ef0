/*
 * Does one pass of the window's upkeep per call, display first, then the jobs that are due. Each
 * job compares the time since its last run, in days, with its own interval. The save's time is
 * kept by the data file, the other two here.
 */
#include "app/shell/MainFormRefresh.h"

#include "app/datafile/MainFormDataFile.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/MainFormCare.h"
#include "app/shell/ProjectNavigation.h"
#include "app/tray/MainFormTray.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

TMainFormRefresh::TMainFormRefresh(THourvane& root, IHourvaneShell& shell, THourvaneTray& tray,
                                   TProjectNavigation& navigation, TMainFormDataFile& dataFile,
                                   TMainFormCare& care)
    : fRoot(root), fShell(shell), fTray(tray), fNavigation(navigation), fDataFile(dataFile),
      fCare(care), LastUpdateCheckTime(Now())
{
}

void TMainFormRefresh::Run()
{
    fTray.UpdateHint();
    fNavigation.FillProjects();
    if (THourvaneProjectPage* page = fNavigation.Page())
        page->Table().RefreshActivityRow(fRoot.ActiveActivity());
    // Long work holds the shell busy; the hourly save waits for its end.
    if (!fShell.Busy() && Now() - fDataFile.LastBackupTime() > 1.0 / 24)
        fDataFile.RequestSave(psmSilent);
    if (Now() - LastUpdateCheckTime > 1.0 / 24) {
        LastUpdateCheckTime = Now();
        fCare.StartUpdateCheck(uoInstallSilent);
    }
    // The interval is in minutes, 1440 to the day: 36 gives 0.025. The time is noted even when the
    // popup is showing, so a skipped balloon waits a whole interval; zero turns reminders off.
    if (fRoot.ReminderInterval() > 0 &&
        Now() - fLastBaloonHint > fRoot.ReminderInterval() / 1440.0) {
        fLastBaloonHint = Now();
        if (!fRoot.DA().Showing())
            fTray.ShowReminder();
    }
}
