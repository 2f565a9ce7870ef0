#include "app/shell/MainFormRefresh.h"

#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/tray/MainFormTray.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

TMainFormRefresh::TMainFormRefresh(THourvaneMainForm& window, THourvane& root)
    : fWindow(window), fRoot(root), LastUpdateCheckTime(Now())
{
}

void TMainFormRefresh::Run()
{
    THourvaneTray* tray = fWindow.TrayIcon();
    tray->UpdateHint();
    fWindow.FillProjects();
    if (THourvaneProjectPage* page = fWindow.ProjectPage())
        page->Table().RefreshActivityRow(fRoot.ActiveActivity());
    // Long work holds the shell busy; the hourly save waits for its end.
    TMainFormDataFile& dataFile = fWindow.DataFile();
    if (!fWindow.Busy() && Now() - dataFile.LastBackupTime() > 1.0 / 24)
        dataFile.RequestSave(psmSilent);
    if (Now() - LastUpdateCheckTime > 1.0 / 24) {
        LastUpdateCheckTime = Now();
        fWindow.StartUpdateCheck(uoInstallSilent);
    }
    if (fRoot.ReminderInterval() > 0 &&
        Now() - fLastBaloonHint > fRoot.ReminderInterval() / 1440.0) {
        fLastBaloonHint = Now();
        if (!fRoot.DA().Showing())
            tray->ShowReminder();
    }
}
