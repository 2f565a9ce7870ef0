#pragma once

#include "core/services/UpdateCheck.h"

#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QSplitter;
class QWidget;
class THourvane;
class THourvaneDebugLog;
class THourvaneTray;
class TUpdate;
class TUpdateBar;

// Where the program's care shows in the main window: the debug panel in its splitter under
// the page, and the place of the update bar above the header.
struct TMainFormCarePlaces
{
    QSplitter* spDebug = nullptr;
    QPlainTextEdit* mmDebug = nullptr;
    QWidget* pnlUpdate = nullptr;
};

// The program's care in the main window: the debug panel (the REST client's lines, the
// account's secrets masked) from construction to destruction, and the update checker, made at
// the first idle moment once the tray is there, with its bar and balloon; each check on the
// channel the user chose.
class TMainFormCare : public QObject
{
    Q_OBJECT

public:
    // Root: whose account's secrets the panel masks. Window: the owner of the checker's
    // dialogs.
    TMainFormCare(const THourvane& root, TMainFormCarePlaces places, QWidget& window);
    ~TMainFormCare() override;
    TMainFormCare(const TMainFormCare&) = delete;
    TMainFormCare& operator=(const TMainFormCare&) = delete;

    // The tray's "check for updates" and the update balloon; Channel: the update channel
    // chosen (0 major, 1 minor, 2 beta); Ending: the program is on its way out, so no checker
    // is made any more.
    void SetUp(THourvaneTray& tray, std::function<int()> channel, std::function<bool()> ending);

    THourvaneDebugLog& DebugLog() const { return *fDebugLog; }
    void SetDebugVisible(bool value);
    bool DebugVisible() const;
    // Null until the first idle moment, and always in a build without a software index.
    TUpdate* UpdateChecker() const { return fUpdate; }
    TUpdateBar* UpdateBar() const { return fUpdateBar; }
    // A check with the options; nothing without a checker.
    void StartUpdateCheck(TUpdateOptions options);

private:
    void CreateUpdateChecker();
    void UpdateAvailable(const TUpdateCheck& check);

    const THourvane& fRoot;
    TMainFormCarePlaces fPlaces;
    QWidget& fWindow;
    THourvaneTray* fTray = nullptr;
    std::function<int()> fChannel;
    std::function<bool()> fEnding;
    THourvaneDebugLog* fDebugLog = nullptr;
    TUpdate* fUpdate = nullptr;
    TUpdateBar* fUpdateBar = nullptr;
    QString fLastUpdateInfoText;
};
