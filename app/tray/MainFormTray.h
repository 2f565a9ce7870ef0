#pragma once

#include "app/tray/TrayIcon.h"
#include "core/model/HourvaneTrayIcon.h"
#include "core/model/ProjectData.h"
#include "platform/Color.h"
#include "platform/ImageList.h"

#include <QIcon>
#include <QImage>
#include <QMetaMethod>
#include <QObject>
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

// What the last balloon was about; a click on it acts by this (the tray's Tag).
enum TBalloonKind : int32_t
{
    bkReminder = 0,     // shows the tray popup
    bkUpdate = 1,       // starts the update check
    bkCloudError = 2,   // nothing
    bkCloudMessage = 3, // nothing
    bkNotConnected = 4, // the main window on the project page with the cloud menu open
    bkSaveFailed = 5,   // nothing
    bkSaveNews = 6      // nothing
};

// One frame of the timer glyph: a Size square in Color with one quarter cut out (alpha 0),
// turning clockwise from the top-right quarter (frame 0) to the top-left (frame 3). Alpha,
// not a colour key, so that a project of any colour, fuchsia too, keeps its glyph. Its rim,
// outline pixels wide (one logical pixel at the image's pixel ratio), is black or white,
// whichever contrasts with Color.
QImage TrayFrameImage(int size, int frame, TColor color, int outline);

// The notification-area side of the main window: the animated timer icon in the running
// project's colour, its hint, the balloons and what a click on them does, the tray menu and the
// model's timer signal. What it asks of the window goes out as signals; a tray
// menu command is enabled only while a receiver is connected to its signal and the window has
// not withheld it (SetCommandAvailable), so no item is enabled that does nothing. Hands itself
// and its 24-pixel frames to the root state object, hears the model's TimerStateChanged and
// takes the root's OnTrayIconAnimate. Must go before the root does.
class THourvaneTray : public QObject, public THourvaneTrayIcon
{
    Q_OBJECT

public:
    static constexpr int FrameCount = 4;
    static constexpr int AnimationInterval = 500; // ms per frame
    static constexpr int ReminderTimeOut = 5000;  // ms
    static constexpr int SaveWarningTimeOut = 10000;

    // The tray menu's commands the window answers.
    enum class TCommand : uint8_t
    {
        AddProject,     // AddProjectRequested
        ShowMainWindow, // ShowMainWindowRequested ("Administer...")
        UpdateCheck,    // UpdateCheckRequested ("Check updates")
        Terminate       // TerminateRequested ("Close Hourvane")
    };

    THourvaneTray(THourvane& root, std::unique_ptr<TTrayIcon> icon, QObject* parent = nullptr);
    ~THourvaneTray() override;
    THourvaneTray(const THourvaneTray&) = delete;
    THourvaneTray& operator=(const THourvaneTray&) = delete;

    TTrayIcon& Icon() { return *fIcon; }
    // Whether the desktop shows the icon; without a host the main window must show at start.
    bool HostAvailable() const { return fIcon->HostAvailable(); }

    // A command the window cannot carry out yet stays disabled even with a receiver.
    void SetCommandAvailable(TCommand command, bool available);
    // Whether its menu item is enabled: a receiver is connected and the window did not
    // withhold it.
    bool CommandEnabled(TCommand command) const;
    QAction* CommandAction(TCommand command) const;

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
    // A silent save that went through with news for the user: an information balloon.
    void SilentSaveNews(const QString& message);

    // --- Events ---
    // The model's TimerStateChanged: hint, the icon in the running project's colour and its
    // animation.
    void FollowTimerState();
    // A project changed in the model (0: the list): when it is the running one, its colour
    // and name reach the frames and the hint; the animation goes on.
    void FollowRunningProject(int64_t projectSerial);
    // The root's OnTrayIconAnimate.
    void Animate();
    // A left click on the tray icon.
    void TrayIconClick();

    // --- Menus ---
    QMenu& TrayMenu() { return *fTrayMenu; }
    // The layout the tray popup's buttons take, checked in the tray menu (the load sets it).
    void SetLayoutChecked(THVanLayout layout);

Q_SIGNALS:
    // A click on the tray icon. Without a receiver the tray popup shows (THourvane::Execute).
    void ToggleMainWindowRequested();
    // "Administer...". (A click on the reminder balloon shows the tray popup.)
    void ShowMainWindowRequested();
    void AddProjectRequested();
    // "Check updates" and a click on the update balloon.
    void UpdateCheckRequested();
    // A click on the not-connected balloon: the project page in front, the cloud menu open.
    void CloudMenuRequested();
    // "Close Hourvane": the one way out.
    void TerminateRequested();
    // Every animation frame: the running row and the window header repaint. Whatever a
    // receiver raises is dropped, so the animation never stops on a fault of the window.
    void Animated();

protected:
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    struct TCommandState
    {
        QAction* Action = nullptr;
        QMetaMethod Signal;
        bool Available = true;
    };

    void BuildTrayMenu();
    void UpdateCommands();
    TCommandState& State(TCommand command) { return fCommands[static_cast<size_t>(command)]; }
    const TCommandState& State(TCommand command) const
    {
        return fCommands[static_cast<size_t>(command)];
    }

    THourvane& fRoot;
    std::unique_ptr<TTrayIcon> fIcon;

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
    std::array<TCommandState, 4> fCommands;
};
