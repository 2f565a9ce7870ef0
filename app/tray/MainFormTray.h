#pragma once

#include "app/tray/TrayIcon.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/model/ProjectData.h"
#include "platform/Color.h"
#include "platform/ImageList.h"

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class THourvane;
class THourvaneListBox;
class THourvaneProject;

// What the last balloon was about; a click on it acts by this (the tray's Tag).
enum TBalloonKind : int32_t
{
    bkReminder = 0,     // shows the tray popup
    bkUpdate = 1,       // starts the update check
    bkCloudError = 2,   // nothing
    bkCloudMessage = 3, // nothing
    bkNotConnected = 4, // the main window on the project page with the cloud menu open
    bkSaveFailed = 5    // nothing
};

// What the tray asks of the main window. An unassigned hook does nothing; a project-menu
// command without a hook shows disabled.
struct THourvaneTrayHooks
{
    // A click on the tray icon. Unassigned: the tray popup shows (THourvane::Execute).
    std::function<void()> ToggleMainWindow;
    // A click on the reminder balloon, and "Administer...". Unassigned for the balloon: the
    // tray popup shows.
    std::function<void()> ShowMainWindow;
    std::function<void()> AddProject;
    // "Check updates" and a click on the update balloon; unassigned while there is no update
    // checker.
    std::function<void()> StartUpdateCheck;
    // A click on the not-connected balloon: the project page in front, the cloud menu open.
    std::function<void()> OpenCloudMenu;
    // "Close Hourvane": the one way out (ApplicationOnTerminate).
    std::function<void()> Terminate;
    // After every timer change, behind the hint and the icon: the deferred activity-table
    // refill and general refresh.
    std::function<void()> TimerStateChanged;
    // Every animation frame: the running row and the window header repaint. Whatever it
    // raises is dropped, so the animation never stops on a fault of the window.
    std::function<void()> RepaintOnAnimate;
    // After a drop changed the projects' order, group or archive state.
    std::function<void()> RefreshProjectPage;
    // The project menu's commands, each for the project the menu was opened on.
    std::function<void(THourvaneProject*)> CreateReport;
    std::function<void(THourvaneProject*)> MakeInvoice;
    // Unassigned: the project's archive state flips and the project list refills with it
    // selected.
    std::function<void(THourvaneProject*)> ToggleArchive;
    std::function<void(THourvaneProject*)> ToggleTimerInPast;
    std::function<void(THourvaneProject*)> ProjectSettings;
    std::function<void(THourvaneProject*)> ChangeIcon;
    std::function<void(THourvaneProject*)> DeleteProject;
};

// One frame of the timer glyph: a Size square in Color with one quarter cut out (alpha 0),
// turning clockwise from the top-right quarter (frame 0) to the top-left (frame 3). Alpha,
// not a colour key, so that a project of any colour, fuchsia too, keeps its glyph. Its rim,
// outline pixels wide (one logical pixel at the image's pixel ratio), is black or white,
// whichever contrasts with Color.
QImage TrayFrameImage(int size, int frame, TColor color, int outline);

// The notification-area side of the main window: the animated timer icon in the running
// project's colour, its hint, the balloons and what a click on them does, the tray menu, the
// handler of the model's change event, and the answers to the project list's start-stop,
// menu and order events. Hands itself and its 24-pixel frames to the root state object and
// takes the root's OnChange and OnTrayIconAnimate. Must go before the root does.
class THourvaneTray : public THourvaneTrayIcon
{
public:
    static constexpr int FrameCount = 4;
    static constexpr int AnimationInterval = 500; // ms per frame
    static constexpr int ReminderTimeOut = 5000;  // ms
    static constexpr int SaveWarningTimeOut = 10000;

    THourvaneTray(THourvane& root, std::unique_ptr<TTrayIcon> icon, THourvaneTrayHooks hooks);
    ~THourvaneTray() override;
    THourvaneTray(const THourvaneTray&) = delete;
    THourvaneTray& operator=(const THourvaneTray&) = delete;

    THourvaneTrayHooks& Hooks() { return fHooks; }
    TTrayIcon& Icon() { return *fIcon; }
    // Whether the desktop shows the icon; without a host the main window must show at start.
    bool HostAvailable() const { return fIcon->HostAvailable(); }

    // --- Frames and animation ---
    // Redraws the four frames of both lists and of the tray's icons in Color.
    void BuildTrayIcons(TColor color);
    // The colour the frames were drawn in.
    TColor IconsColor() const { return fIconsColor; }
    const TImageList& Icons() const { return fIcons; }
    const TImageList& Icons24() const { return fIcons24; }
    // The tray's icon of a frame: 16 to 48 pixels.
    const QIcon& FrameIcon(int index) const { return fFrameIcons[static_cast<size_t>(index)]; }
    int IconIndex() const override { return fIconIndex; }
    // Shows a frame in the tray.
    void SetIconIndex(int index);
    bool Animating() const { return fAnimation.isActive(); }
    void StartAnimation();
    void StopAnimation();
    // One step of the animation (what the timer does every 500 ms).
    void StepAnimation();

    // --- Hint and balloons ---
    // "No project is running", or the running project, its activity's description and its
    // total time in words, the lines joined by "\r\n".
    static QString HintText(THourvane& root);
    void UpdateHint();
    // A balloon with Tag as its kind; "\r\n" in the texts becomes a line break.
    void BalloonHint(const QString& text, const QString& title, TBalloonFlags flags, int timeOutMs,
                     int32_t tag);
    // The reminder: title "Hourvane", the hint's text, 5 s; remembers when.
    void ShowReminder();
    double LastBalloonHint() const { return fLastBaloonHint; }
    int32_t Tag() const { return fTag; }
    // A click on the balloon, by its kind; then the kind returns to the reminder's.
    void BalloonClicked();
    // A silent save that failed tells the user once, in a warning balloon, until a save
    // succeeds again.
    void SilentSaveFailed(const QString& message);
    void SaveSucceeded() { fSaveWarningShown = false; }

    // --- Events ---
    // The root's OnChange: hint, the window's refreshes, the icon in the running project's
    // colour and its animation.
    void TimerStateChanged();
    // The root's OnTrayIconAnimate.
    void Animate();
    // A left click on the tray icon.
    void TrayIconClick();

    // --- The project list ---
    // Binds the list's OnStartStop, OnPopup and OnOrderChanged to the handlers below.
    void ConnectProjectList(THourvaneListBox& list);
    void StartStop(THourvaneProject* project);
    // Prepares the project menu for the project (enabled items by the user's rights, the
    // archive item's caption) and pops it up at the list's client point.
    void Popup(THourvaneListBox* list, THourvaneProject* project, int x, int y);
    void PrepareProjectMenu(THourvaneProject* project);
    void OrderChanged();
    // The project of the last project menu; null once it left the model.
    THourvaneProject* PopupProject() const;

    // --- Menus ---
    QMenu& TrayMenu() { return *fTrayMenu; }
    QMenu& ProjectMenu() { return *fProjectMenu; }
    // The layout the tray popup's buttons take, checked in the tray menu (the load sets it).
    void SetLayoutChecked(THVanLayout layout);

private:
    void BuildTrayMenu();
    void BuildProjectMenu();
    void RunProjectCommand(const std::function<void(THourvaneProject*)>& command);
    void ToggleArchive(THourvaneProject* project);

    THourvane& fRoot;
    std::unique_ptr<TTrayIcon> fIcon;
    THourvaneTrayHooks fHooks;

    TImageList fIcons{16, 16};
    TImageList fIcons24{24, 24};
    std::array<QIcon, FrameCount> fFrameIcons;
    TColor fIconsColor = clNone;
    int fIconIndex = 0;
    QTimer fAnimation;

    int32_t fTag = bkReminder;
    double fLastBaloonHint = 0;
    bool fSaveWarningShown = false;

    std::unique_ptr<QMenu> fTrayMenu;
    QAction* fDefaultLayout = nullptr;
    QAction* fCompactLayout = nullptr;
    std::unique_ptr<QMenu> fProjectMenu;
    QAction* fCreateReport = nullptr;
    QAction* fMakeInvoice = nullptr;
    QAction* fArchive = nullptr;
    QAction* fToggleTimerInPast = nullptr;
    QAction* fProjectSettings = nullptr;
    QAction* fChangeIcon = nullptr;
    QAction* fDeleteProject = nullptr;
    THourvaneProject* fPopupProject = nullptr;
    QPointer<THourvaneListBox> fList;
};
