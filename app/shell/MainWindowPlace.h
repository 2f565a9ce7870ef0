#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <optional>
#include <vector>

class QWidget;

// Where the main window goes, as a pure function of the screens, the frame the window manager
// puts around it and the place stored for it. The title bar must be reachable: a window whose
// title bar is off every screen can be neither moved nor closed by it.
struct TMainWindowPlaceInput
{
    // The work areas of the screens, the primary one first.
    std::vector<QRect> Screens;
    // The title bar and borders around the inner window.
    QMargins Frame;
    // The designed inner size and minimum, scaled to the screen.
    QSize Designed;
    QSize DesignedMinimum;
    // The outer top-left (title bar included) and the inner size, as the data file keeps them
    // or as the window stands; none on a first run.
    std::optional<QRect> Stored;
};

struct TMainWindowPlace
{
    // The inner window's place and size (the outer corner is this less the frame).
    QRect Inner;
    QSize Minimum;
};

// A stored place is kept only where the whole title bar lies on one screen's work area; the
// window is then shrunk to that screen and moved only as much as it needs to lie on it with
// its frame. Otherwise it takes the designed size, centred on the primary screen. The minimum
// is the designed one where the screen has room for it and its frame, else the room there is.
TMainWindowPlace PlaceMainWindow(const TMainWindowPlaceInput& input);

// A screen as a stored place is translated on: its geometry in pixels and its scale (device
// pixels per pixel: 2 at 200 %).
struct TScreenScale
{
    QRect Geometry;
    double Scale = 1;
};

// A place (outer top-left and inner size) stored while the screens ran at Scale, as it lies
// on the screens now: on the screen whose device pixels held its title bar then (else the
// first), at the same device pixels of it, its size the same in device pixels. A scale of 0
// (a file that does not tell it) or one the screen still has leaves the place as it is;
// PlaceMainWindow then keeps it on a screen.
QRect TranslateStoredPlace(const QRect& stored, double scale,
                           const std::vector<TScreenScale>& screens);

// The frame assumed before the window manager has told it (the window not shown yet): a title
// bar and borders as large as the common desktops draw them, so the first placement leaves
// room enough.
QMargins AssumedWindowFrame();

// Keeps a top-level window placed by the rule: Fit places it now (by its frame once known,
// else the assumed one), and it places it again once the window manager tells the real frame
// after the window is shown. A maximised window is the window manager's to place: it keeps
// its state through a close and the place it had before it was maximised.
class TMainWindowPlacer : public QObject
{
public:
    TMainWindowPlacer(QWidget& window, QSize designed, QSize designedMinimum);

    // Places the window by the rule, keeping its current place where its title bar is on a
    // screen.
    void Fit();
    // Places the window by a stored place (or, with none, centred at the designed size);
    // maximised, it shows so. A place taken at another scale (Scale, device pixels per pixel;
    // 0: not known) is translated to the present one first.
    void Restore(const std::optional<QRect>& stored, bool maximized = false, double scale = 0);
    // The frame as the window knows it, or the assumed one before it was shown.
    QMargins Frame() const;
    // Shows the window in front, activated, within the desktop and fitted to the screen it is
    // on now (another monitor or scale since) and again once it knows its frame; maximised
    // where it was when it closed.
    void ShowInFront();
    // Whether the window was maximised when last seen (a hidden one keeps what it was).
    bool Maximized() const { return fMaximized; }
    // The place of the window while it was last neither maximised nor minimised: the outer
    // top-left (title bar included) and the inner size, as the data file keeps them. A place
    // is taken once the window has stood there a moment (kSettleMs).
    QRect NormalPlace() const { return fNormalPlace; }
    // The scale of the screen the normal place was taken on (device pixels per pixel).
    double NormalScale() const { return fNormalScale; }

    // How long a place must stand before it is taken. A window manager may report a moment's
    // place on its way (a window just framed is reported at its frame's corner, then where it
    // is), and a window maximised may be resized a moment before it tells the new state.
    static constexpr int kSettleMs = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(const std::optional<QRect>& stored);
    bool ManagerPlaces() const;
    double ScreenScale() const;
    void NoteNormalPlace();

    QWidget& fWindow;
    QSize fDesigned;
    QSize fDesignedMinimum;
    QMargins fPlacedWith;
    bool fApplying = false;
    bool fMaximized = false;
    QRect fNormalPlace;
    double fNormalScale = 1;
    // The normal place a window just restored from maximised goes back to, by its new frame.
    QRect fRestoreTo;
    // Restarted by each move and resize: the place is taken once the window stands still.
    QTimer fNoteNormal;
};
