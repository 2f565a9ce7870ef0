#pragma once

// Balloon-shaped hint windows: help hints for every control of the program (the one hint entry
// point below) and anchored balloons with a close button and a row of links, which the intro
// tour shows. Main thread only.

#include "controls/KitThread.h"
#include "platform/Color.h"

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;
class QTimer;
class QVariantAnimation;
class TImageList;
class TQuickHelpBalloonHint;

// ---------------------------------------------------------------------------------------------
// The hint entry point. Every control's hint reaches the user through here: its toolTip() is
// the hint text ("message~title"; only the part before a "|" is shown; a leading "!" shows it
// even while BalloonHintsEnabled is off), and the property "ShowHint" (default on) set to false
// keeps a control quiet. While UseBalloonAsApplicationHint is on, an application event filter
// turns every QEvent::ToolTip into a balloon; controls that keep hints for parts of themselves
// (colour cells, sliders) call ShowHelpHint directly from their own ToolTip handling.

// Shows a hint for control as a help balloon whose stem hangs below the pointer at cursorPos
// (global). area (control coordinates; empty: the whole control) is where the pointer may
// move without the balloon closing; hideTime > 0 closes it after that many milliseconds, else
// after 100 ms per character of the hint. False when nothing is shown (no text, ShowHint off,
// BalloonHintsEnabled off without "!").
bool ShowHelpHint(QWidget* control, const QString& hint, const QPoint& cursorPos,
                  const QRect& area = QRect(), int hideTime = 0);
// Closes the help balloon on screen, if any.
void CancelHelpHint();
// The help balloon window on screen, or null (tests and screenshots look at it).
class TQuickHelpBalloonWindow;
TQuickHelpBalloonWindow* CurrentHelpHintWindow();

// ---------------------------------------------------------------------------------------------
// Types and module state.

enum TJvBalloonPosition : uint8_t
{
    bpAuto,
    bpLeftDown,
    bpRightDown,
    bpLeftUp,
    bpRightUp
};
enum TJvIconKind : uint8_t
{
    ikCustom,
    ikNone,
    ikApplication,
    ikError,
    ikInformation,
    ikQuestion,
    ikWarning
};
enum TJvBalloonOption : uint8_t
{
    boUseDefaultHeader = 1,
    boUseDefaultIcon = 2,
    boUseDefaultImageIndex = 4,
    boShowCloseBtn = 8,
    boCustomAnimation = 16,
    boPlaySound = 32
};
using TJvBalloonOptions = uint8_t;
enum TJvApplicationHintOption : uint8_t
{
    ahShowHeaderInHint = 1,
    ahShowIconInHint = 2,
    ahPlaySound = 4
};
using TJvApplicationHintOptions = uint8_t;
enum TJvAnimationStyle : uint8_t
{
    atNone,
    atSlide,
    atRoll,
    atRollHorNeg,
    atRollHorPos,
    atRollVerNeg,
    atRollVerPos,
    atSlideHorNeg,
    atSlideHorPos,
    atSlideVerNeg,
    atSlideVerPos,
    atCenter,
    atBlend
};

// The record of one anchored balloon.
struct THintData
{
    QPointer<QWidget> RAnchorWindow;
    // Client coordinates of the anchor window (screen without one); after showing, the
    // balloon's top-left corner in the same coordinates.
    QPoint RAnchorPosition;
    QPoint RStemPointPosition;
    QString RHeader;
    QString RHint;
    TJvIconKind RIconKind = ikNone;
    int RImageIndex = -1;
    int RVisibleTime = 0; // ms; 0 or less: stays
    bool RShowCloseBtn = false;
    TJvAnimationStyle RAnimationStyle = atNone;
    uint32_t RAnimationTime = 0;
    int RSwitchHeight = 0;
};

// Fonts and switches of the module; the fonts exist once InitQuickHelpBalloon ran.
QFont& BalloonMessageFont();
QFont& BalloonHeaderFont();
extern int BalloonMaxWidth;      // widest text area in pixels; 0: half the screen width
extern bool BalloonHintsEnabled; // off: only hints beginning with "!" show
extern TColor BalloonHeaderFontColor;
// Creates the fonts after the application object; the kit's initialisation calls it.
void InitQuickHelpBalloon();

// The program's own help balloons as the main window sets them up: both fonts "Segoe UI Light"
// (message 11 points, header 18), 300 pixels wide at most, and one component owned by owner
// that turns every control hint into a balloon headed "Hourvane" with the help picture.
TQuickHelpBalloonHint* CreateApplicationBalloonHint(QObject* owner, const TImageList* images,
                                                    int helpImageIndex);

// ---------------------------------------------------------------------------------------------
// Pure parts: the hint text and the balloon's geometry.

// A rectangle with exclusive right and bottom edges, as the balloon's arithmetic counts.
struct TBalloonRect
{
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    void Offset(int dx, int dy)
    {
        Left += dx;
        Right += dx;
        Top += dy;
        Bottom += dy;
    }
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TBalloonRect From(const QRect& r)
    {
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool operator==(const TBalloonRect&) const = default;
};

// The part of a hint before the first "|".
QString GetShortHint(const QString& hint);
// Whether a hint shows at all: BalloonHintsEnabled, or a text beginning with "!".
bool BalloonHintAllowed(const QString& hint, bool hintsEnabled);

struct TBalloonText
{
    QString Msg;
    QString Header;
    bool HasSeparator = false; // a "~" split the text
};
// A leading "!" removed; the first "~" splits message and header. Nothing else splits, so a
// hint is measured and shown alike.
TBalloonText ParseBalloonText(const QString& hint);

// Whether a message runs over more than one line (a line break followed by further text).
bool IsMultiLineMessage(const QString& msg);

// What the geometry needs of the texts and pictures; sizes in pixels, empty for none.
struct TBalloonContent
{
    QSize HeaderSize;
    QSize MsgSize;
    bool MultiLineMsg = false;
    QSize ImageSize;    // empty: no icon
    int LinkHeight = 0; // 0: no link row
    int LinkWidth = 0;
    QSize CloseBtnSize; // empty: no close button
    int SwitchHeight = 0;
};

// The balloon's rectangles, always at the window's origin, for the current position.
class TBalloonGeometry
{
public:
    // Lays the balloon out as the body above its stem, and returns the window rectangle
    // placed with the stem tip at (0, 0) (for the "Up" positions at (0, -SwitchHeight)).
    TBalloonRect Calc(const TBalloonContent& content, TJvBalloonPosition position);

    TJvBalloonPosition Position() const { return fPosition; }
    // The stem tip of a placed rectangle, and the offset that puts a rectangle at the origin
    // with its stem tip on (0, 0).
    QPoint StemPoint(const TBalloonRect& r, TJvBalloonPosition position) const;
    QPoint StemOffset(const TBalloonRect& r, TJvBalloonPosition position) const;
    // Moves a placed rectangle from the current position to another one.
    void SetPosition(TBalloonRect& r, TJvBalloonPosition position);
    // Chooses a position for bpAuto, flips the rectangle to stay inside the work area and
    // arranges the body and stem for the final position.
    void CheckPosition(TBalloonRect& r, const QRect& workArea);

    // The window shape for the arranged position: rounded body (11 × 11 corners) and stem.
    class QRegion Region() const;

    int TipHeight() const { return fTipHeight; }
    int TipWidth() const { return fTipWidth; }
    int TipDelta() const { return fTipDelta; }
    const TBalloonRect& RoundRect() const { return fRoundRect; }
    const TBalloonRect& StemRect() const { return fStemRect; }
    const TBalloonRect& MsgRect() const { return fMsgRect; }
    const TBalloonRect& HeaderRect() const { return fHeaderRect; }
    const TBalloonRect& LinkRect() const { return fLinkRect; }
    const TBalloonRect& CloseBtnRect() const { return fCloseBtnRect; }
    QPoint IconPos() const { return fIconPos; }

private:
    void AutoPosition(TBalloonRect& r, const QRect& workArea);
    void Arrange();

    TJvBalloonPosition fPosition = bpAuto;
    int fSwitchHeight = 0;
    int fTipHeight = 0, fTipWidth = 0, fTipDelta = 16;
    // As laid out (body above the stem, stem on the left) and as arranged for fPosition.
    TBalloonRect fBaseRound, fBaseStem, fBaseMsg, fBaseHeader, fBaseLink, fBaseClose;
    QPoint fBaseIcon;
    TBalloonRect fRoundRect, fStemRect, fMsgRect, fHeaderRect, fLinkRect, fCloseBtnRect;
    QPoint fIconPos;
};

// ---------------------------------------------------------------------------------------------
// Windows.

// A help hint balloon: a Qt::ToolTip window shaped by a mask.
class TQuickHelpBalloonWindow : public QWidget
{
    Q_OBJECT

public:
    explicit TQuickHelpBalloonWindow(QWidget* parent = nullptr);

    // The window rectangle for a hint (with the main component's header and icon), the stem
    // tip at (0, 0).
    TBalloonRect CalcHintRect(const QString& hint);
    // The same with the distance a flip to above the hint position lifts the stem tip by
    // (the pointer's height for a hint hanging below the pointer).
    TBalloonRect CalcHintRect(const QString& hint, int switchHeight);
    // Shows a hint whose rectangle CalcHintRect gave, moved so that its stem tip lies on the
    // hint position. False when BalloonHintsEnabled keeps it hidden.
    bool ActivateHint(TBalloonRect rect, const QString& hint);
    // The stem tip of the window's current bounds, in screen coordinates.
    QPoint StemPointPosition() const;

    const TBalloonGeometry& Geometry() const { return fGeometry; }
    const QString& Msg() const { return fMsg; }
    const QString& Header() const { return fHeader; }
    bool ShowHeader() const { return fShowHeader; }
    bool ShowIcon() const { return fShowIcon; }

protected:
    // Takes the settings of one balloon (help hint: the main component; anchored: Data).
    virtual void InitValues(const THintData* hintData);
    TBalloonRect CalcHintRectW(const QString& hint, const THintData* hintData);
    virtual void DrawIcon(QPainter& painter);
    void paintEvent(QPaintEvent* event) override;
    void ApplyRegion();
    void ShowAt(TBalloonRect rect);
    virtual int LinkRowWidth() const;
    QSize MeasureText(const QString& text, const QFont& font, int maxWidth) const;

    TBalloonGeometry fGeometry;
    TJvBalloonPosition fCurrentPosition = bpAuto;
    int fSwitchHeight = 0;
    static constexpr int NoSwitchHeight = INT_MIN;
    int fPointerGap = NoSwitchHeight; // a help hint's switch height while it is measured
    bool fShowIcon = false;
    bool fShowLinks = false;
    bool fShowHeader = false;
    bool fShowCloseBtn = false;
    bool fIsMultiLineMsg = false;
    bool fUseRegion = false;
    QString fMsg;
    QString fHeader;
    QSize fImageSize;
};

// The window of an anchored balloon: a frameless Qt::Tool window transient for its anchor's
// window, never activated, with a close button and links. It is off the screen while a modal
// box blocks its anchor's window and comes back when the box closes.
class TQuickHelpBalloonWindowEx : public TQuickHelpBalloonWindow
{
    Q_OBJECT

public:
    explicit TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* ctrl);

    // Places and shows the balloon at rect (stem tip already on the anchor point).
    void ActivateBalloon(TBalloonRect rect);
    TBalloonRect CalcBalloonRect(const THintData& hintData);
    // Where the links and the close button lie (window coordinates), for tests and painting.
    const std::vector<QRect>& LinkRects() const { return fLinkRects; }
    QRect CloseBtnRect() const { return fGeometry.CloseBtnRect().ToQRect(); }
    void FadeOutAndHide();

protected:
    void InitValues(const THintData* hintData) override;
    int LinkRowWidth() const override;
    void DrawIcon(QPainter& painter) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    friend class TQuickHelpBalloonHint;
    enum : uint32_t
    {
        StateFlat = 0x4000,
        StateHot = 0x1000,
        StatePushed = 0x0200
    };
    int LinkAt(const QPoint& pos) const;
    void SetCloseState(uint32_t state);
    void LayoutLinks();
    void EnsureFade();
    QSize ImageSize(TJvIconKind kind, int index) const;

    TQuickHelpBalloonHint* fCtrl;
    uint32_t fCloseState = StateFlat;
    int fImageIndex = -1;
    TJvIconKind fIconKind = ikNone;
    uint32_t fAnimationTime = 0;
    TJvAnimationStyle fAnimationStyle = atNone;
    bool fIsAnchored = false;
    bool fClickPending = false;
    std::vector<uint32_t> fLinkState;
    std::vector<QRect> fLinkRects;
    QStringList fLinkText;
    QVariantAnimation* fFade = nullptr;
    QMetaObject::Connection fFadeHide;
};

// ---------------------------------------------------------------------------------------------
// The component that shows anchored balloons (and whose settings help hints take). Its events
// run inside the balloon window's own mouse handling: a handler that wants the component gone
// uses deleteLater.

class TQuickHelpBalloonHint : public QObject
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(TQuickHelpBalloonHint* sender)>;
    using TCloseQueryEvent = std::function<void(TQuickHelpBalloonHint* sender, bool& canClose)>;
    using THintQueryEvent =
        std::function<void(TQuickHelpBalloonHint* sender, int linkIndex, bool& closeHint)>;
    using TMouseEvent = std::function<void(TQuickHelpBalloonHint* sender, QMouseEvent* event)>;

    explicit TQuickHelpBalloonHint(QObject* owner = nullptr);
    // Takes the balloon down without firing OnClose: its listeners may be gone already.
    ~TQuickHelpBalloonHint() override;

    // Shows a balloon with its stem on anchorPosition (client coordinates of anchorWindow, or
    // screen coordinates without one).
    void ActivateHintPos(QWidget* anchorWindow, const QPoint& anchorPosition, const QString& header,
                         const QString& hint, int visibleTime = 5000,
                         TJvIconKind iconKind = ikInformation, int imageIndex = -1);
    // A balloon under a screen rectangle (its "Up" form above it).
    void ActivateHintRect(const QRect& rect, const QString& header, const QString& hint,
                          int visibleTime = 5000, TJvIconKind iconKind = ikInformation,
                          int imageIndex = -1);
    // A balloon under a control (its "Up" form above it).
    void ActivateHint(QWidget* control, const QString& hint, const QString& header = QString(),
                      int visibleTime = 5000);
    void ActivateHint(QWidget* control, const QString& hint, int imageIndex, const QString& header,
                      int visibleTime);
    void ActivateHint(QWidget* control, const QString& hint, TJvIconKind iconKind,
                      const QString& header, int visibleTime);
    void CancelHint();

    bool Active() const { return fActive; }
    TQuickHelpBalloonWindowEx* BalloonWindow() const { return fHint; }
    const THintData& Data() const { return fData; }

    // Properties.
    QStringList Links;
    TJvAnimationStyle CustomAnimationStyle = atBlend;
    uint32_t CustomAnimationTime = 100;
    TJvBalloonPosition DefaultBalloonPosition = bpAuto;
    int DefaultImageIndex = -1;
    QString DefaultHeader;
    TJvIconKind DefaultIcon = ikInformation;
    // Not owned; the icon library's lists live for the whole run.
    const TImageList* Images = nullptr;
    TJvBalloonOptions Options = boShowCloseBtn;
    TJvApplicationHintOptions ApplicationHintOptions = ahShowHeaderInHint | ahShowIconInHint;
    bool UseBalloonAsApplicationHint() const;
    void SetUseBalloonAsApplicationHint(bool value);

    // Events.
    TNotifyEvent OnBalloonClick;
    TNotifyEvent OnClose;
    TNotifyEvent OnHintTimeOut;
    TNotifyEvent OnDblClick;
    TCloseQueryEvent OnCloseBtnClick;
    THintQueryEvent OnHintBtnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TQuickHelpBalloonWindowEx;
    void InternalActivateHint(QWidget* anchor);
    // Shows the hint under the middle of the control's bottom edge, on its window.
    void ActivateAtControl(QWidget* control, const QString& hint, const QString& header,
                           int visibleTime, TJvIconKind iconKind, int imageIndex);
    void HookAnchor(QWidget* anchor);
    void UnhookAnchor();
    void UpdateVisibility();
    void HideTimerTick();
    void Cancel(bool notify);

    TQuickHelpBalloonWindowEx* fHint;
    bool fActive = false;
    THintData fData;
    QPointer<QWidget> fHookedWindow;
    QTimer* fHideTimer;
};

// The process-wide register of balloon components and the switch of help hints.
class TGlobalCtrl : public QObject
{
    Q_OBJECT

public:
    TGlobalCtrl();
    ~TGlobalCtrl() override;

    void Add(TQuickHelpBalloonHint* hint);
    void Remove(TQuickHelpBalloonHint* hint);
    // The first live component; a default one when there is none.
    TQuickHelpBalloonHint* MainCtrl();

    bool UseBalloonAsApplicationHint() const { return fUseBalloonAsApplicationHint; }
    void SetUseBalloonAsApplicationHint(bool value);

    // Draws the main component's default icon, or a given one.
    void DrawHintImage(QPainter& painter, int x, int y);
    void DrawHintImage(QPainter& painter, int x, int y, TJvIconKind iconKind, int imageIndex);
    QSize HintImageSize();
    QSize HintImageSize(TJvIconKind iconKind, int imageIndex);

    // The help hint entry point's state.
    bool ShowHelpHint(QWidget* control, const QString& hint, const QPoint& cursorPos,
                      const QRect& area, int hideTime);
    void CancelHelpHint();
    TQuickHelpBalloonWindow* HelpHintWindow() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<TQuickHelpBalloonHint*> fCtrls;
    TQuickHelpBalloonHint* fDefaultCtrl = nullptr;
    bool fUseBalloonAsApplicationHint = false;
    bool fFilterInstalled = false;
    QPointer<TQuickHelpBalloonWindow> fHelpWindow;
    QPointer<QWidget> fHintControl;
    QString fHintText;
    QRect fHintArea; // global
    QTimer* fHelpHideTimer;
};

TGlobalCtrl& GetGlobalCtrl();
// The component that showed a balloon last, or null.
TQuickHelpBalloonHint* CurrentBalloonHint();
// Whether a modal box of ours holds the input away from widget's window: one that is not that
// window itself nor a window it opened, and that blocks the whole program or was opened over
// that window. A balloon pointing into such a window would float over the box.
bool BlockedByModalBox(const QWidget* widget);
// The height the pointer covers below its hot spot; help hints hang below it.
int HintCursorHeight();
