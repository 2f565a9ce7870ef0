#pragma once

class IHourvaneShell;
class THourvane;
class THourvaneTray;
class TMainFormCare;
class TMainFormDataFile;
class TProjectNavigation;

// The 30-second refresher's work for the window: the tray's hint, the project list, the
// running row, the hourly save (not while long work holds the window busy), the hourly update
// check and the reminder balloon while the popup is hidden.
class TMainFormRefresh
{
public:
    // The pieces it refreshes: the tray, the project list and page (Navigation), the data
    // file, the update checker (Care); the shell tells whether long work holds the window. The
    // first update check is due an hour after this is made.
    TMainFormRefresh(THourvane& root, IHourvaneShell& shell, THourvaneTray& tray,
                     TProjectNavigation& navigation, TMainFormDataFile& dataFile,
                     TMainFormCare& care);

    void Run();

private:
    THourvane& fRoot;
    IHourvaneShell& fShell;
    THourvaneTray& fTray;
    TProjectNavigation& fNavigation;
    TMainFormDataFile& fDataFile;
    TMainFormCare& fCare;
    double LastUpdateCheckTime = 0;
    double fLastBaloonHint = 0;
};
