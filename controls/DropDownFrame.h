#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>

class QTimer;

// The update protocol a hosted frame shares with its host, kept in the frame's Tag.
enum TDropDownTag : intptr_t
{
    // The frame shows a box, a dialog or waits for the cloud: the host neither closes nor
    // follows the activation.
    ddtUpdating = 0x8000,
    // A close was asked for meanwhile: close when the update ends.
    ddtCloseRequested = 0x4000,
    // The activation went meanwhile: give the focus back when the update ends.
    ddtDeactivated = 0x10000
};

// What a frame shown in the drop-down host derives from. Frames of the shell, the invoices
// page and the cloud screens wrap every message box, modal dialog and synchronous cloud call
// in StartUpdate and StopUpdate, and close their drop-down through CloseDropDown.
class TDropDownFrameBase : public QWidget
{
    Q_OBJECT

public:
    explicit TDropDownFrameBase(QWidget* parent = nullptr);

    intptr_t Tag() const { return fTag; }
    void SetTag(intptr_t value) { fTag = value; }

    void StartUpdate();
    void StopUpdate();
    void CloseDropDown();

private:
    intptr_t fTag = 0;
};

enum TDropDownFrameOption : uint8_t
{
    ddFreeOnClose = 1 << 0,
    ddAdjustLeft = 1 << 1,
    ddFocusFrame = 1 << 2,
    ddNoCloseOnHostFocus = 1 << 3,
    ddCloseOnReturnPressed = 1 << 4
};
using TDropDownFrameOptions = uint8_t;

// Sender is the hosted frame; Cancelled is false only after Enter.
using TDropDownFrameOnClose = std::function<void(TDropDownFrameBase* sender, bool cancelled)>;

// Where a drop-down of FrameSize stands under Caller (logical pixels, screen coordinates):
// right-aligned on the caller with AdjustLeft, else left-aligned; upwards when it does not fit
// below and there is more room above; cut to the work area of the screen nearest the caller's
// top-left corner. Work areas, not screen bounds: a panel may stand where a tool window would
// open.
QRect DropDownPlacement(const QRect& caller, const QSize& frameSize, const QList<QRect>& workAreas,
                        bool adjustLeft);

// The borderless window in which a frame drops down under the control that opened it. A new
// one for every drop-down; it deletes itself once closed. It closes when the activation and
// the focus leave it (a press into another window of ours counts, the opening button too).
class TDropDownFrame : public QWidget
{
    Q_OBJECT

public:
    // Opens Frame under Caller. Within a second of the last close nothing is shown (a
    // FreeOnClose frame is freed then); true either way.
    static bool Execute(QWidget* caller, const TDropDownFrameOnClose& onCloseUp,
                        TDropDownFrameBase* frame, bool freeOnClose, bool adjustLeft,
                        bool focusFrame);
    static bool ExecuteEx(QWidget* caller, const TDropDownFrameOnClose& onCloseUp,
                          TDropDownFrameBase* frame, TDropDownFrameOptions options);
    // Whether an opening button may act: more than 250 ms since the last close, so the press
    // that closed a drop-down does not open it again.
    static bool CanClick(QWidget* caller = nullptr);
    // Asks the frame's drop-down to close, a pass later (an update defers it).
    static void CloseFrame(TDropDownFrameBase* frame);
    static void StartUpdate(TDropDownFrameBase* frame);
    static void StopUpdate(TDropDownFrameBase* frame);

    // The drop-down that hosts Frame, or null.
    static TDropDownFrame* HostOf(const QWidget* frame);

    // --- Tests ---
    // How this host asks for the activation back after an update; tests stand in a window
    // manager that refuses it.
    void SetActivationRequest(std::function<void(QWidget*)> request);
    // Forgets the last close, as at start-up.
    static void ResetLastCloseTick();

    TDropDownFrameBase* Frame() const { return fFrame; }
    bool Cancelled() const { return fCancelled; }
    // Whether this host shows as a compositor-placed popup (native Wayland).
    bool IsPopup() const { return fPopup; }

    ~TDropDownFrame() override;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    TDropDownFrame(QWidget* caller, bool popup);

    // Whether Widget is this window or lies inside it, its popups (lists, menus) and the boxes
    // of an update included.
    bool Holds(const QWidget* widget) const;
    // Closes unless the frame updates, the host control keeps the focus or Focused is ours.
    void Deactivate(QWidget* focused);
    void EndUpdate();
    void RequestActivation();

    QPointer<QWidget> fHostControl;
    QPointer<TDropDownFrameBase> fFrame;
    TDropDownFrameOnClose fOnCloseUp;
    bool fFreeOnClose = true;
    bool fNoCloseOnHostFocus = false;
    bool fCloseOnReturnPressed = false;
    bool fCancelled = true;
    bool fPopup = false;
    bool fClosed = false;
    bool fActivatedSinceUpdate = false;
    QTimer* fActivationWait = nullptr;
    std::function<void(QWidget*)> fActivationRequest;
};

// The routines a frame calls for itself.
void CloseDropDownFrame(TDropDownFrameBase* frame);
void StartDropDownFrameUpdate(TDropDownFrameBase* frame);
void StopDropDownFrameUpdate(TDropDownFrameBase* frame);
