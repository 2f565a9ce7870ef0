/*
 * Draws help balloons, frameless windows whose stem points at what they explain, in two forms. The
 * application's event filter turns tooltip events into plain balloons that use the defaults of the
 * first registered component. A TQuickHelpBalloonHint instead shows an anchored balloon with links
 * and a close button, which follows its anchor's window and reports through events. Both forms
 * take the same path: the texts are measured, TBalloonGeometry lays out the parts around a tip at
 * the origin, the caller moves the result to the target, and CheckPosition flips it where it would
 * leave the work area. Sizing stores the texts and layout that painting uses later, so it has to
 * come directly before showing. The fonts and the register are shared by the whole process, are
 * created on first use and are freed when the application object goes.
 */
#include "controls/QuickHelpBalloon.h"

#include "platform/Color.h"
#include "platform/Fonts.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <utility>

// Limits the width of the text, not of the balloon: margins, icon and close button come on top.
// Zero or less means half the width of the work area.
int BalloonMaxWidth = 0;
bool BalloonHintsEnabled = true;
TColor BalloonHeaderFontColor = 0xFF00001A; // clHotLight

namespace {

constexpr TColor clInfoBk = 0xFF000018;
constexpr TColor clInfoText = 0xFF000017;
// A TColor holds blue in its highest colour byte, so 0xFF0000 is blue here and not red.
constexpr TColor clLink = 0xFF0000; // clBlue
constexpr TColor BalloonFrameColor = 0xC0C0C0;

// Plain pointers rather than static objects, because fonts need a running application and have to
// be gone before it ends. gCurrentBalloonHint is a QPointer, so it turns null by itself when its
// component is deleted.
QFont* gMessageFont = nullptr;
QFont* gHeaderFont = nullptr;
TGlobalCtrl* gGlobalCtrl = nullptr;
QPointer<TQuickHelpBalloonHint> gCurrentBalloonHint;

// Runs from the application's destructor. The register goes first, since its destructor still
// hides windows and deletes a component. Setting the pointers to null lets a later call build
// everything again.
void FreeBalloonModule()
{
    delete gGlobalCtrl;
    gGlobalCtrl = nullptr;
    delete gMessageFont;
    gMessageFont = nullptr;
    delete gHeaderFont;
    gHeaderFont = nullptr;
}

void EnsureFonts()
{
    // The message font stands for both fonts: once it exists, the header font exists too and the
    // clean-up routine is registered, so that happens once for each set of fonts.
    AssertKitThread();
    if (gMessageFont)
        return;
    gMessageFont = new QFont(QToolTip::font());
    gMessageFont->setBold(false);
    gHeaderFont = new QFont(FaceFont(QStringLiteral("Tahoma")));
    gHeaderFont->setPixelSize(17);
    gHeaderFont->setStyleStrategy(QFont::PreferAntialias);
    qAddPostRoutine(FreeBalloonModule);
}

// Fading needs a compositor; the offscreen and minimal platforms have none, and there a
// balloon appears and goes at once.
bool CanFade()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QRect WorkArea()
{
    // The area left free by task bars and panels on the primary screen. Without a screen a fixed
    // rectangle stands in, so callers can halve and compare its edges without a check of their
    // own.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect VirtualScreen()
{
    // Covers the whole desktop across its screens, unlike WorkArea. ActivateBalloon uses it as the
    // last limit, after the flips against the work area.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

// Measuring and painting of message and header share these flags. With different ones the text
// would wrap in another way than the rectangle was sized for.
constexpr int TextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// Calls an event through a copy: a handler may reassign or clear the event it runs in.
template <class TEvent, class... TArgs> void Fire(const TEvent& event, TArgs&&... args)
{
    // An event without a handler is skipped. The handler may even delete the component that holds
    // the event, so callers that go on afterwards check a QPointer first.
    if (!event)
        return;
    const TEvent copy = event;
    copy(std::forward<TArgs>(args)...);
}

// Whether a custom icon of the list exists: else the stock icon of the kind stands in.
bool HasCustomImage(const TImageList* images, TJvIconKind kind, int index)
{
    return kind == ikCustom && images && index >= 0 && index < images->Count();
}

// The space between two links: " | " in the message font, at least 10 pixels.
int LinkGap(const QFontMetrics& metrics)
{
    // Measuring, placing and painting the links all take the gap from here. If one of them used
    // another value, the bars would leave the middle of the gaps or the row would outgrow the
    // balloon.
    return std::max(10, metrics.horizontalAdvance(QStringLiteral(" | ")));
}

// An exception must not travel out of a slot into Qt's event loop, which does not support that. It
// ends here as a warning in the log.
void RunGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        qWarning("Help balloon: %s", e.what());
    } catch (...) {
        qWarning("Help balloon: unknown error");
    }
}

} // namespace

QFont& BalloonMessageFont()
{
    // Callers get a reference and may assign another font. That counts for balloons sized
    // afterwards; one already on screen keeps its old rectangles, so the font should be set before
    // showing.
    EnsureFonts();
    return *gMessageFont;
}

QFont& BalloonHeaderFont()
{
    EnsureFonts();
    return *gHeaderFont;
}

void InitQuickHelpBalloon()
{
    // Creates the fonts and registers their clean-up at start. Without this call the first use of
    // a font or of the register does the same.
    EnsureFonts();
}

int HintCursorHeight()
{
    // The visible part of the standard arrow below its hot spot at 96 dpi.
    return 20;
}

TQuickHelpBalloonHint* CreateApplicationBalloonHint(QObject* owner, const TImageList* images,
                                                    int helpImageIndex)
{
    // Writes through the returned references, so these fonts and the width below apply to every
    // balloon of the process and not just to those of this component.
    BalloonMessageFont() = FaceFont(QStringLiteral("Segoe UI Light"), 11);
    BalloonHeaderFont() = FaceFont(QStringLiteral("Segoe UI Light"), 18);
    BalloonMaxWidth = 300;
    auto* hint = new TQuickHelpBalloonHint(owner);
    hint->Images = images;
    hint->DefaultIcon = ikCustom;
    hint->DefaultImageIndex = helpImageIndex;
    // These defaults reach the tooltip balloons through MainCtrl, which is the oldest registered
    // component. They take effect there only if this component is created before the others.
    hint->ApplicationHintOptions = ahShowHeaderInHint | ahShowIconInHint;
    // Read only while Options contains boCustomAnimation; otherwise InternalActivateHint fades in
    // over 100 ms.
    hint->CustomAnimationStyle = atNone;
    hint->DefaultHeader = QStringLiteral("Hourvane");
    hint->SetUseBalloonAsApplicationHint(true);
    return hint;
}

// ---------------------------------------------------------------------------------------------
// Texts

QString GetShortHint(const QString& hint)
{
    // "Open|Opens a project" gives "Open". A hint that starts with the bar gives an empty text,
    // for which ShowHelpHint shows nothing.
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

bool BalloonHintAllowed(const QString& hint, bool hintsEnabled)
{
    // A leading "!" marks a hint that appears even while hints are switched off. The mark is still
    // in the text here; ParseBalloonText removes it.
    return hintsEnabled || hint.startsWith(QLatin1Char('!'));
}

// Splits "!Saved~Backup" into the message "Saved" and the header "Backup". Only the first "!" and
// the first tilde count, so further tildes stay in the header.
TBalloonText ParseBalloonText(const QString& hint)
{
    TBalloonText result;
    QString text = hint.startsWith(QLatin1Char('!')) ? hint.mid(1) : hint;
    const qsizetype tilde = text.indexOf(QLatin1Char('~'));
    if (tilde < 0) {
        result.Msg = text;
        return result;
    }
    // Tells "Saved~" from "Saved". With the separator an empty header suppresses the header line;
    // without it the default header stays.
    result.HasSeparator = true;
    result.Msg = text.left(tilde);
    result.Header = text.mid(tilde + 1);
    return result;
}

// True if some character other than a break follows the first line break: "a\nb" counts, "a\n\n"
// does not. Lines that arise from word wrap are not looked at. Calc picks the stem's size by the
// result.
bool IsMultiLineMessage(const QString& msg)
{
    auto isBreak = [](QChar c) {
        const char16_t u = c.unicode();
        return u == 0x0D || u == 0x0A || u == 0x0B || u == 0x0C || u == 0x2028 || u == 0x2029;
    };
    for (qsizetype i = 0; i < msg.size(); ++i) {
        if (!isBreak(msg[i]))
            continue;
        for (qsizetype j = i + 1; j < msg.size(); ++j) {
            if (!isBreak(msg[j]))
                return true;
        }
        // Nothing but breaks followed the first one, so there is no need to look at the later
        // ones.
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Geometry

namespace {

bool IsLeft(TJvBalloonPosition p)
{
    // bpAuto counts as left and down in both tests, so a balloon not yet decided is laid out
    // exactly like bpLeftDown.
    return p == bpAuto || p == bpLeftDown || p == bpLeftUp;
}

bool IsUp(TJvBalloonPosition p)
{
    return p == bpLeftUp || p == bpRightUp;
}

TBalloonRect Union(const TBalloonRect& a, const TBalloonRect& b)
{
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

} // namespace

// Lays the parts out once as if the balloon sat to the upper right of its target, with the stem
// below and near the left edge, and keeps that as the base for Arrange. The result is relative to
// the target: its tip lies at the origin, or SwitchHeight above it for the upward positions. A
// header of 100 x 22 and a one-line message of 180 x 30 give a body of 205 x 74 and, with the stem
// of 19, a rectangle of 205 x 92.
TBalloonRect TBalloonGeometry::Calc(const TBalloonContent& c, TJvBalloonPosition position)
{
    fPosition = position;
    fSwitchHeight = c.SwitchHeight;
    const bool icon = !c.ImageSize.isEmpty();
    fBaseIcon = icon ? QPoint(12, 12) : QPoint();

    TBalloonRect header{0, 0, c.HeaderSize.width(), c.HeaderSize.height()};
    if (!header.IsEmpty())
        header.Offset(12, 9);
    TBalloonRect msg{0, 0, c.MsgSize.width(), c.MsgSize.height()};
    // Without a header the text keeps the margin a header line would have above it.
    if (!msg.IsEmpty())
        msg.Offset(12, header.IsEmpty() ? 9 : header.Bottom + 3);
    TBalloonRect link;
    if (c.LinkHeight > 0) {
        const int left = msg.IsEmpty() ? 12 : msg.Left;
        // Without a message the link row moves up directly below the header.
        const int top = (msg.IsEmpty() ? header.Bottom : msg.Bottom) + 3;
        // The row is as wide as its links, so a short message never cuts them.
        link = {left, top, std::max(msg.Right, left + c.LinkWidth), top + c.LinkHeight};
    }
    if (icon) {
        // The icon gets a column of its own at the left: one 16 pixels wide moves header, message
        // and links right by 21.
        const int shift = c.ImageSize.width() + 5;
        header.Offset(shift, 0);
        msg.Offset(shift, 0);
        link.Offset(shift, 0);
    }

    static constexpr int tipSizes[] = {12, 19, 21};
    // The stem grows with the content: 12 pixels without a header, 19 with a header and a single
    // line, 21 with a header and a message of several lines.
    const int stemIndex = header.IsEmpty() ? 0 : (c.MultiLineMsg ? 2 : 1);
    fTipHeight = fTipWidth = tipSizes[stemIndex];
    fTipDelta = 16;
    TBalloonRect stem{0, 0, fTipWidth, fTipHeight};

    TBalloonRect close;
    if (!c.CloseBtnSize.isEmpty()) {
        // Each row is widened by the button, so the button ends up beside the text and not on it.
        // For a button of 16 pixels and text ending at x = 200, the body ends at 229 and the
        // button starts at 207.
        close = {0, 0, c.CloseBtnSize.width(), c.CloseBtnSize.height()};
        header.Right += close.Width();
        msg.Right += close.Width();
        link.Right += close.Width();
    }
    // The icon counts towards the height too: a short text beside a large icon keeps it whole.
    const int iconBottom = icon ? fBaseIcon.y() + c.ImageSize.height() : 0;
    TBalloonRect round{0, 0, std::max({header.Right, msg.Right, link.Right}) + 13,
                       std::max({header.Bottom, msg.Bottom, link.Bottom, iconBottom}) + 10};
    // The stem overlaps the body by one row, so no gap shows between the two when Region joins
    // them.
    stem.Offset(fTipDelta, round.Bottom - 1);
    if (!close.IsEmpty())
        close.Offset(round.Right - close.Width() - 6 - close.Left, 6 - close.Top);

    // The unshifted rectangles are stored apart from those in use, because each flip is worked out
    // from them anew.
    fBaseRound = round;
    fBaseStem = stem;
    fBaseMsg = msg;
    fBaseHeader = header;
    fBaseLink = link;
    fBaseClose = close;
    Arrange();

    TBalloonRect result = Union(round, stem);
    const QPoint offset = StemOffset(result, position);
    result.Offset(offset.x(), offset.y());
    return result;
}

QPoint TBalloonGeometry::StemPoint(const TBalloonRect& r, TJvBalloonPosition position) const
{
    // The tip sits on the stem's outer edge, fTipDelta in from the side of the balloon that is
    // nearer to the target. The bottom edge returned for upward positions is the first row below
    // the rectangle.
    const int x = IsLeft(position) ? r.Right - fTipDelta : r.Left + fTipDelta;
    return QPoint(x, IsUp(position) ? r.Bottom : r.Top);
}

QPoint TBalloonGeometry::StemOffset(const TBalloonRect& r, TJvBalloonPosition position) const
{
    // How far a rectangle has to move from its top left corner to put the tip on the target. For
    // 200 x 80 pixels and a switch height of 20, bpLeftDown gives (-184, 0) and bpRightUp gives
    // (-16, -100). The switch height lifts an upward balloon over the control or pointer it would
    // otherwise cover.
    const int x = IsLeft(position) ? r.Left + fTipDelta - r.Right : -fTipDelta;
    return QPoint(x, IsUp(position) ? r.Top - r.Bottom - fSwitchHeight : 0);
}

// Expects r to lie as fPosition says and moves it by the difference of the two offsets, so the tip
// keeps its x. With the 200 x 80 example, going from bpLeftDown to bpRightUp moves it by (168,
// -100). Changing fPosition without this call would leave rectangle and stem in disagreement.
void TBalloonGeometry::SetPosition(TBalloonRect& r, TJvBalloonPosition position)
{
    const QPoint from = StemOffset(r, fPosition);
    const QPoint to = StemOffset(r, position);
    r.Offset(to.x() - from.x(), to.y() - from.y());
    fPosition = position;
    Arrange();
}

void TBalloonGeometry::AutoPosition(TBalloonRect& r, const QRect& a)
{
    const TBalloonRect area = TBalloonRect::From(a);
    const QPoint p = StemPoint(r, bpLeftDown);
    // Twice the coordinate is compared with the sum of the edges, so no midpoint has to be
    // rounded: between 0 and 1920 a tip at 900 is in the left half, as 1800 < 1920.
    const bool leftHalf = p.x() * 2 < area.Left + area.Right;
    TJvBalloonPosition chosen;
    if (p.y() * 2 < area.Top + area.Bottom)
        chosen = leftHalf ? bpLeftUp : bpRightUp;
    else
        chosen = leftHalf ? bpLeftDown : bpRightDown;
    // The rectangle was placed as bpAuto, which lies as bpLeftDown.
    fPosition = bpLeftDown;
    SetPosition(r, chosen);
}

// Turns the balloon to the other side where it crosses an edge of the work area; it never just
// pushes it. The first tests collect horizontal and vertical flips in p and move r once. Example
// for an area of 1000 x 800, a balloon of 200 x 80 and a switch height of 20: with the tip at
// (100, 780), bpLeftDown spans x from -84 to 116 and y from 780 to 860. It becomes bpRightUp, from
// 84 to 284 and from 680 to 760.
void TBalloonGeometry::CheckPosition(TBalloonRect& r, const QRect& workArea)
{
    const TBalloonRect a = TBalloonRect::From(workArea);
    if (fPosition == bpAuto)
        AutoPosition(r, workArea);
    // p is changed while r stays put, so these tests all judge the rectangle as it came in and not
    // a half-flipped one.
    TJvBalloonPosition p = fPosition;
    if (r.Bottom > a.Bottom) {
        if (p == bpLeftDown)
            p = bpLeftUp;
        else if (p == bpRightDown)
            p = bpRightUp;
    }
    if (r.Right > a.Right) {
        if (p == bpRightDown)
            p = bpLeftDown;
        else if (p == bpRightUp)
            p = bpLeftUp;
    }
    if (r.Left < a.Left) {
        if (p == bpLeftDown)
            p = bpRightDown;
        else if (p == bpLeftUp)
            p = bpRightUp;
    }
    if (r.Top < a.Top) {
        if (p == bpLeftUp)
            p = bpLeftDown;
        else if (p == bpRightUp)
            p = bpRightDown;
    }
    if (p != fPosition)
        SetPosition(r, p);
    // A flip can push the balloon over the opposite edge. Left and top are tested again and win,
    // so where neither side has room the start of the text stays in view.
    if (r.Left < a.Left) {
        if (fPosition == bpLeftUp)
            SetPosition(r, bpRightUp);
        else if (fPosition == bpLeftDown)
            SetPosition(r, bpRightDown);
    }
    if (r.Top < a.Top) {
        if (fPosition == bpLeftUp)
            SetPosition(r, bpLeftDown);
        else if (fPosition == bpRightUp)
            SetPosition(r, bpRightDown);
    }
    // Needed when nothing was flipped; after a flip it merely repeats the same result.
    Arrange();
}

// Derives the rectangles in use from the base ones and fPosition. Since it starts from the base
// copies, it can run any number of times without the offsets adding up.
void TBalloonGeometry::Arrange()
{
    fRoundRect = fBaseRound;
    fStemRect = fBaseStem;
    fMsgRect = fBaseMsg;
    fHeaderRect = fBaseHeader;
    fLinkRect = fBaseLink;
    fCloseBtnRect = fBaseClose;
    fIconPos = fBaseIcon;
    if (!IsUp(fPosition)) {
        // For downward positions the stem goes to the top and the body moves below it, again with
        // one row of overlap, so the total height is the same as for upward ones.
        const int down = fTipHeight - 1;
        fRoundRect.Offset(0, down);
        fMsgRect.Offset(0, down);
        fLinkRect.Offset(0, down);
        fHeaderRect.Offset(0, down);
        fIconPos.ry() += fTipHeight;
        fCloseBtnRect.Offset(0, fTipHeight);
        fStemRect.Offset(0, -fStemRect.Top);
    }
    if (IsLeft(fPosition))
        fStemRect.Offset(fRoundRect.Width() - 2 * fTipDelta - fStemRect.Width(), 0);
}

// Joins the rounded body with a right-angled triangle. The triangle's upright side lies towards
// the near edge of the balloon and ends in the tip. The same region serves as window mask and as
// the outline for painting, so both have to come from the same position.
QRegion TBalloonGeometry::Region() const
{
    const TBalloonRect& r = fRoundRect;
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(r.Left, r.Top, r.Width(), r.Height()), 5.5, 5.5);
    QRegion region(rounded.toFillPolygon().toPolygon(), Qt::WindingFill);
    const TBalloonRect& s = fStemRect;
    QPolygon stem;
    switch (fPosition) {
    case bpAuto:
    case bpLeftDown:
        stem << QPoint(s.Right, s.Top) << QPoint(s.Right, s.Bottom) << QPoint(s.Left, s.Bottom);
        break;
    case bpRightDown:
        stem << QPoint(s.Left, s.Top) << QPoint(s.Left, s.Bottom) << QPoint(s.Right, s.Bottom);
        break;
    case bpLeftUp:
        stem << QPoint(s.Right, s.Bottom) << QPoint(s.Right, s.Top) << QPoint(s.Left, s.Top);
        break;
    case bpRightUp:
        stem << QPoint(s.Left, s.Bottom) << QPoint(s.Left, s.Top) << QPoint(s.Right, s.Top);
        break;
    }
    return region.united(QRegion(stem, Qt::WindingFill));
}

// ---------------------------------------------------------------------------------------------
// Help hint window

TQuickHelpBalloonWindow::TQuickHelpBalloonWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Keeps the keyboard focus in the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt will not clear the background, so paintEvent has to cover the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TQuickHelpBalloonWindow::MeasureText(const QString& text, const QFont& font,
                                           int maxWidth) const
{
    // An empty size tells Calc that this row is absent, so its margins are left out as well.
    if (text.isEmpty())
        return QSize();
    const QFontMetrics metrics(font);
    // The height is practically unlimited; only the width forces a wrap. Painting wraps again in
    // the returned size, which is one pixel wider than measured and so leaves a line that just
    // fitted a little room.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, maxWidth, 100000), TextFlags, text);
    return QSize(bounds.width() + 1, bounds.height());
}

// Tooltip balloons have no record of their own and take everything from the main component, so the
// parameter stays unused and may be null. The anchored window's version reads its record without a
// check.
void TQuickHelpBalloonWindow::InitValues(const THintData* /*data*/)
{
    TGlobalCtrl& global = GetGlobalCtrl();
    const TQuickHelpBalloonHint* main = global.MainCtrl();
    fShowIcon = (main->ApplicationHintOptions & ahShowIconInHint) != 0 &&
                main->DefaultIcon != ikNone &&
                !(main->DefaultIcon == ikCustom && main->DefaultImageIndex < 0);
    fShowHeader =
        (main->ApplicationHintOptions & ahShowHeaderInHint) != 0 && !main->DefaultHeader.isEmpty();
    fHeader = main->DefaultHeader;
    fCurrentPosition = main->DefaultBalloonPosition;
    fImageSize = global.HintImageSize();
    fSwitchHeight = HintCursorHeight();
    fShowLinks = false;
    fShowCloseBtn = false;
}

// Sizes the balloon and at the same time stores texts, flags and layout for painting. The
// rectangle is relative to the target point and has to be moved there by the caller. Sizing
// another text before showing would change what gets painted.
TBalloonRect TQuickHelpBalloonWindow::CalcHintRectW(const QString& hint, const THintData* hintData)
{
    const QRect work = WorkArea();
    const int maxWidth = BalloonMaxWidth > 0 ? BalloonMaxWidth : std::max(1, work.width() / 2);
    fUseRegion = false;
    InitValues(hintData);
    // Must follow InitValues, which has just set the switch height to the cursor's height.
    if (fPointerGap != NoSwitchHeight)
        fSwitchHeight = fPointerGap;
    const TBalloonText text = ParseBalloonText(hint);
    // Also after InitValues: a header in the text replaces the default one, and an empty header
    // after the tilde turns the header line off.
    if (text.HasSeparator) {
        fHeader = text.Header;
        fShowHeader = !fHeader.isEmpty();
    }
    fMsg = text.Msg;
    fIsMultiLineMsg = IsMultiLineMessage(fMsg);

    TBalloonContent content;
    if (fShowHeader)
        content.HeaderSize = MeasureText(fHeader, BalloonHeaderFont(), maxWidth);
    content.MsgSize = MeasureText(fMsg, BalloonMessageFont(), maxWidth);
    content.MultiLineMsg = fIsMultiLineMsg;
    if (fShowIcon)
        content.ImageSize = fImageSize;
    // The anchored window sets fShowLinks whatever Links holds, so its balloons always reserve
    // this row. The row's height comes from the font and its width from the links that have a
    // text.
    if (fShowLinks) {
        const QFontMetrics metrics(BalloonMessageFont());
        content.LinkHeight = metrics.height();
        content.LinkWidth = LinkRowWidth();
    }
    if (fShowCloseBtn)
        content.CloseBtnSize = QSize(16, 16);
    content.SwitchHeight = fSwitchHeight;
    const TBalloonRect rect = fGeometry.Calc(content, fCurrentPosition);
    fUseRegion = true;
    return rect;
}

TBalloonRect TQuickHelpBalloonWindow::CalcHintRect(const QString& hint)
{
    return CalcHintRectW(hint, nullptr);
}

TBalloonRect TQuickHelpBalloonWindow::CalcHintRect(const QString& hint, int switchHeight)
{
    // Holds for this one call. ShowHelpHint passes gaps from -2 to 19, so NoSwitchHeight has to
    // lie outside that range.
    fPointerGap = switchHeight;
    const TBalloonRect rect = CalcHintRectW(hint, nullptr);
    fPointerGap = NoSwitchHeight;
    return rect;
}

void TQuickHelpBalloonWindow::ApplyRegion()
{
    // While the position is still bpAuto the side of the stem is open, so no mask is set. After
    // CheckPosition the position is a definite one.
    if (fUseRegion && fGeometry.Position() != bpAuto)
        setMask(fGeometry.Region());
}

// Only places and masks the window. It does not make it visible; callers do that themselves, and
// ActivateBalloon sometimes leaves it hidden.
void TQuickHelpBalloonWindow::ShowAt(TBalloonRect rect)
{
    setGeometry(rect.ToQRect());
    ApplyRegion();
}

// The hint is used here just to decide whether the balloon may appear; the texts painted are those
// of the last sizing. A return of false leaves whatever is on screen untouched. An anchored
// balloon gives way to the new one.
bool TQuickHelpBalloonWindow::ActivateHint(TBalloonRect rect, const QString& hint)
{
    if (!BalloonHintAllowed(hint, BalloonHintsEnabled))
        return false;
    if (TQuickHelpBalloonHint* current = CurrentBalloonHint())
        current->CancelHint();
    // The texts as sized: one parser for both.
    if (isVisible())
        hide();
    if (layoutDirection() == Qt::RightToLeft) {
        const QFontMetrics metrics(BalloonMessageFont());
        int widest = 0;
        for (const QString& line : fMsg.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        rect.Offset(widest + 5, 0);
    }
    // May move rect to another side, so the position is read back and the window placed only
    // afterwards.
    fGeometry.CheckPosition(rect, WorkArea());
    fCurrentPosition = fGeometry.Position();
    ShowAt(rect);
    show();
    update();
    return true;
}

QPoint TQuickHelpBalloonWindow::StemPointPosition() const
{
    // For a top-level window geometry() is in screen coordinates, and so is this point. It is
    // valid only once ShowAt has placed the window.
    return fGeometry.StemPoint(TBalloonRect::From(geometry()), fGeometry.Position());
}

void TQuickHelpBalloonWindow::DrawIcon(QPainter& painter)
{
    GetGlobalCtrl().DrawHintImage(painter, fGeometry.IconPos().x(), fGeometry.IconPos().y());
}

void TQuickHelpBalloonWindow::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // A 1-pixel frame inside the window's shape, the hint colour within.
    const QRegion shape = fGeometry.Region();
    // A pixel counts as inside only if its four direct neighbours belong to the shape too. What
    // remains of the shape is the frame, which thus follows the rounded corners and the stem.
    const QRegion inner = shape.intersected(shape.translated(1, 0))
                              .intersected(shape.translated(-1, 0))
                              .intersected(shape.translated(0, 1))
                              .intersected(shape.translated(0, -1));
    painter.fillRect(rect(), ToQColor(BalloonFrameColor));
    painter.setClipRegion(inner);
    painter.fillRect(rect(), ToQColor(clInfoBk));
    // The clip kept the background off the frame; icon and texts are drawn without it.
    painter.setClipping(false);
    if (fShowIcon)
        DrawIcon(painter);
    painter.setPen(ToQColor(clInfoText));
    painter.setFont(BalloonMessageFont());
    painter.drawText(fGeometry.MsgRect().ToQRect(), TextFlags, fMsg);
    if (fShowHeader) {
        painter.setFont(BalloonHeaderFont());
        painter.setPen(ToQColor(BalloonHeaderFontColor));
        painter.drawText(fGeometry.HeaderRect().ToQRect(), TextFlags, fHeader);
    }
}

int TQuickHelpBalloonWindow::LinkRowWidth() const
{
    // Tooltip balloons have no links. The anchored window measures its own.
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Anchored balloon window

TQuickHelpBalloonWindowEx::TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* ctrl) : fCtrl(ctrl)
{
    // Replaces the tooltip flags set by the base constructor: a tool window can take clicks on
    // links and the close button, and the last flag keeps it from taking the focus.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without tracking, move events arrive only while a button is held, and links and close button
    // would not react to hovering.
    setMouseTracking(true);
}

// Copies one hint's record into the window. hintData must not be null, so these windows are sized
// through CalcBalloonRect. The links are copied as well, so a change of the component's Links
// shows with the next balloon.
void TQuickHelpBalloonWindowEx::InitValues(const THintData* hintData)
{
    fShowLinks = true;
    fImageIndex = hintData->RImageIndex;
    fIconKind = hintData->RIconKind;
    fHeader = hintData->RHeader;
    fShowHeader = !fHeader.isEmpty();
    fShowIcon = fIconKind != ikNone && (fIconKind != ikCustom || fImageIndex != -1);
    fShowCloseBtn = hintData->RShowCloseBtn;
    fAnimationTime = hintData->RAnimationTime;
    fAnimationStyle = hintData->RAnimationStyle;
    fSwitchHeight = hintData->RSwitchHeight;
    fIsAnchored = !hintData->RAnchorWindow.isNull();
    fImageSize = ImageSize(fIconKind, fImageIndex);
    fCurrentPosition = fCtrl->DefaultBalloonPosition;
    fLinkText = fCtrl->Links;
}

// Looks first in the component's own list, then asks the register, which tries the main
// component's list and ends with a 16 x 16 stock icon. DrawIcon goes the same way; if the two
// differed, the picture would not fit the space kept for it.
QSize TQuickHelpBalloonWindowEx::ImageSize(TJvIconKind kind, int index) const
{
    if (HasCustomImage(fCtrl->Images, kind, index))
        return QSize(fCtrl->Images->Width(), fCtrl->Images->Height());
    return GetGlobalCtrl().HintImageSize(kind, index);
}

TBalloonRect TQuickHelpBalloonWindowEx::CalcBalloonRect(const THintData& hintData)
{
    return CalcHintRectW(hintData.RHint, &hintData);
}

// Links with an empty text take neither width nor gap. Widths of 40, empty and 30 with a gap of 12
// give 82, which is also where LayoutLinks ends its last rectangle.
int TQuickHelpBalloonWindowEx::LinkRowWidth() const
{
    const QFontMetrics metrics(BalloonMessageFont());
    const int gap = LinkGap(metrics);
    int width = 0;
    bool first = true;
    for (const QString& text : fLinkText) {
        if (text.isEmpty())
            continue;
        width += (first ? 0 : gap) + metrics.horizontalAdvance(text);
        first = false;
    }
    return width;
}

void TQuickHelpBalloonWindowEx::LayoutLinks()
{
    const QFontMetrics metrics(BalloonMessageFont());
    const int gap = LinkGap(metrics);
    const QRect row = fGeometry.LinkRect().ToQRect();
    // Empty links keep an empty rectangle, so an index means the same in texts, rectangles, states
    // and the OnHintBtnClick event.
    fLinkRects.assign(static_cast<size_t>(fLinkText.size()), QRect());
    int x = row.left();
    for (qsizetype i = 0; i < fLinkText.size(); ++i) {
        if (fLinkText[i].isEmpty())
            continue;
        const int w = metrics.horizontalAdvance(fLinkText[i]);
        fLinkRects[static_cast<size_t>(i)] = QRect(x, row.top(), w, row.height());
        x += w + gap;
    }
}

// Expects rect in screen coordinates, with the tip already on the target, straight after
// CalcBalloonRect.
void TQuickHelpBalloonWindowEx::ActivateBalloon(TBalloonRect rect)
{
    if (fFade)
        fFade->stop();
    // A fade-out that was cut short still has its hide connected. Left in place, it would hide the
    // new balloon at the end of its fade-in, as both directions share one animation.
    QObject::disconnect(fFadeHide);
    fLinkState.assign(static_cast<size_t>(fLinkText.size()), 0);
    fCloseState = StateFlat;
    fClickPending = false;
    // Named by its header in window lists and pagers, not by the program's name.
    setWindowTitle(fHeader);
    fGeometry.CheckPosition(rect, WorkArea());
    fCurrentPosition = fGeometry.Position();
    // Only now is the final side known. A flip shifts the link row, so laying it out earlier would
    // put the links in the wrong place.
    LayoutLinks();
    if (isVisible())
        hide();
    QWidget* anchor = fCtrl->fData.RAnchorWindow;
    // Transiency keeps the balloon above its anchor's window without a topmost band.
    winId();
    // windowHandle() is null until the native window exists, which the winId() call above brings
    // about.
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(anchor && anchor->window()->windowHandle()
                                       ? anchor->window()->windowHandle()
                                       : nullptr);
    const TBalloonRect screen = TBalloonRect::From(VirtualScreen());
    // The remaining correction pushes the balloon and does not flip it, so the tip may move away
    // from the target. Right and bottom come last and win if the balloon is larger than the
    // desktop.
    if (rect.Left < screen.Left)
        rect.Offset(screen.Left - rect.Left, 0);
    if (rect.Top < screen.Top)
        rect.Offset(0, screen.Top - rect.Top);
    if (rect.Right > screen.Right)
        rect.Offset(screen.Right - rect.Right, 0);
    if (rect.Bottom > screen.Bottom)
        rect.Offset(0, screen.Bottom - rect.Bottom);
    // Placed even if it stays hidden for now: InternalActivateHint reads the geometry right
    // afterwards, and UpdateVisibility later only has to show the window.
    ShowAt(rect);
    // Shown later, when the anchor's window shows or the modal box over it closes.
    if (anchor && (!anchor->window()->isVisible() || anchor->window()->isMinimized() ||
                   BlockedByModalBox(anchor)))
        return;
    const bool fade = fAnimationStyle != atNone && fAnimationTime > 0 && CanFade();
    // Set before show(), so the balloon does not flash at full strength before the fade begins.
    setWindowOpacity(fade ? 0.0 : 1.0);
    show();
    update();
    if (fade) {
        EnsureFade();
        fFade->setStartValue(0.0);
        fFade->setEndValue(1.0);
        fFade->setDuration(static_cast<int>(fAnimationTime));
        fFade->start();
    }
}

void TQuickHelpBalloonWindowEx::EnsureFade()
{
    // One animation serves both fading in and fading out, so stopping it ends whichever of the two
    // is running.
    if (fFade)
        return;
    fFade = new QVariantAnimation(this);
    connect(fFade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
}

void TQuickHelpBalloonWindowEx::FadeOutAndHide()
{
    if (!isVisible())
        return;
    if (!CanFade()) {
        hide();
        return;
    }
    EnsureFade();
    fFade->stop();
    // Starts at the present opacity, so a balloon closed in the middle of its fade-in does not
    // first jump to full strength.
    fFade->setStartValue(windowOpacity());
    fFade->setEndValue(0.0);
    fFade->setDuration(100);
    QObject::disconnect(fFadeHide);
    // The window goes when the animation ends, up to 100 ms after the component has already become
    // inactive. The connection removes itself after firing, so it cannot hit a later fade-in.
    fFadeHide = connect(fFade, &QVariantAnimation::finished, this, &QWidget::hide,
                        Qt::SingleShotConnection);
    fFade->start();
}

void TQuickHelpBalloonWindowEx::DrawIcon(QPainter& painter)
{
    const QPoint at = fGeometry.IconPos();
    if (HasCustomImage(fCtrl->Images, fIconKind, fImageIndex)) {
        fCtrl->Images->Draw(painter, at.x(), at.y(), fImageIndex);
        return;
    }
    GetGlobalCtrl().DrawHintImage(painter, at.x(), at.y(), fIconKind, fImageIndex);
}

void TQuickHelpBalloonWindowEx::paintEvent(QPaintEvent* event)
{
    // The base class paints frame, background, icon and texts over the whole window, so button and
    // links must come after it.
    TQuickHelpBalloonWindow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (fShowCloseBtn) {
        const QRectF box = fGeometry.CloseBtnRect().ToQRect();
        const bool hot = (fCloseState & StateHot) != 0;
        // The pressed look needs the pointer over the button; being pressed alone is not enough.
        const bool pushed = hot && (fCloseState & StatePushed) != 0;
        if (hot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(pushed ? QColor(0xC4, 0xC4, 0xC4) : QColor(0xE3, 0xE3, 0xE3));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
        }
        QPen pen(hot ? QColor(0x30, 0x30, 0x30) : QColor(0x70, 0x70, 0x70), 1.4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF c = box.center();
        const qreal d = 3.5;
        painter.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
        painter.drawLine(QPointF(c.x() + d, c.y() - d), QPointF(c.x() - d, c.y() + d));
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    QFont font = BalloonMessageFont();
    const QFontMetrics metrics(font);
    const int gap = LinkGap(metrics);
    const QColor linkColor = ToQColor(clLink);
    bool first = true;
    for (size_t i = 0; i < fLinkRects.size(); ++i) {
        if (fLinkText[static_cast<qsizetype>(i)].isEmpty())
            continue;
        const QRect r = fLinkRects[i];
        if (!first) {
            painter.setFont(font);
            painter.setPen(ToQColor(clInfoText));
            painter.drawText(QRect(r.left() - gap, r.top(), gap, r.height()), Qt::AlignCenter,
                             QStringLiteral("|"));
        }
        first = false;
        QFont linkFont = font;
        // Underlined only while hovered. A pressed link loses the line until it is released.
        linkFont.setUnderline(fLinkState[i] == StateHot);
        painter.setFont(linkFont);
        painter.setPen(linkColor);
        painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fLinkText[static_cast<qsizetype>(i)]);
    }
}

int TQuickHelpBalloonWindowEx::LinkAt(const QPoint& pos) const
{
    for (size_t i = 0; i < fLinkRects.size(); ++i) {
        if (!fLinkText[static_cast<qsizetype>(i)].isEmpty() && fLinkRects[i].contains(pos))
            return static_cast<int>(i);
    }
    return -1;
}

// Repaints just the button, and only on a real change, since this is called for every mouse move.
void TQuickHelpBalloonWindowEx::SetCloseState(uint32_t state)
{
    if (state == fCloseState)
        return;
    fCloseState = state;
    update(CloseBtnRect());
}

void TQuickHelpBalloonWindowEx::mousePressEvent(QMouseEvent* event)
{
    // A handler may delete the component and with it this window, so no member may be touched
    // until the guard has been checked.
    QPointer<TQuickHelpBalloonWindowEx> guard(this);
    Fire(fCtrl->OnMouseDown, fCtrl, event);
    if (!guard || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (fShowCloseBtn && CloseBtnRect().contains(pos)) {
        // Returns before fClickPending is set, so a press on the close button never becomes a
        // click on the balloon.
        SetCloseState(fCloseState | StatePushed);
        return;
    }
    fClickPending = true;
    const int link = LinkAt(pos);
    if (link >= 0 && fLinkState[static_cast<size_t>(link)] != StatePushed) {
        fLinkState[static_cast<size_t>(link)] = StatePushed;
        update(fLinkRects[static_cast<size_t>(link)]);
    }
}

void TQuickHelpBalloonWindowEx::mouseMoveEvent(QMouseEvent* event)
{
    QPointer<TQuickHelpBalloonWindowEx> guard(this);
    Fire(fCtrl->OnMouseMove, fCtrl, event);
    if (!guard)
        return;
    const QPoint pos = event->position().toPoint();
    if (fShowCloseBtn) {
        const bool over = CloseBtnRect().contains(pos);
        // Moving off the button drops its pressed state, so dragging away cancels the closing and
        // coming back shows only the hover look.
        if (over && (fCloseState & StatePushed))
            SetCloseState(StateFlat | StateHot | StatePushed);
        else if (over)
            SetCloseState(StateFlat | StateHot);
        else
            SetCloseState(StateFlat);
    }
    const int hot = LinkAt(pos);
    for (size_t i = 0; i < fLinkState.size(); ++i) {
        // A pressed link keeps its state wherever the pointer goes; the release sorts it out.
        if (fLinkState[i] == StatePushed)
            continue;
        const uint32_t state = static_cast<int>(i) == hot ? uint32_t(StateHot) : 0u;
        if (state != fLinkState[i]) {
            fLinkState[i] = state;
            update(fLinkRects[i]);
        }
    }
    setCursor(hot >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TQuickHelpBalloonWindowEx::leaveEvent(QEvent* event)
{
    // No more move events come once the pointer is gone, so hover states are cleared here. Pressed
    // ones stay for the release.
    for (size_t i = 0; i < fLinkState.size(); ++i) {
        if (fLinkState[i] == StateHot) {
            fLinkState[i] = 0;
            update(fLinkRects[i]);
        }
    }
    if (fShowCloseBtn)
        SetCloseState(fCloseState & ~StateHot);
    QWidget::leaveEvent(event);
}

void TQuickHelpBalloonWindowEx::mouseReleaseEvent(QMouseEvent* event)
{
    // Kept locally because the component owns this window: if a handler deletes the component,
    // this object is gone too. One guard on the component therefore covers both.
    TQuickHelpBalloonHint* ctrl = fCtrl;
    QPointer<TQuickHelpBalloonHint> guard(ctrl);
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (fCloseState & StatePushed)) {
        SetCloseState(fCloseState & ~StatePushed);
        fClickPending = false;
        if (fShowCloseBtn && CloseBtnRect().contains(pos)) {
            // Passed to the handler by reference; setting it to false keeps the balloon open. A
            // release that ends the close button's press does not raise OnMouseUp.
            bool canClose = true;
            Fire(ctrl->OnCloseBtnClick, ctrl, canClose);
            if (guard && canClose)
                ctrl->CancelHint();
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int link = LinkAt(pos);
        // A press that ended elsewhere leaves no link pressed.
        for (size_t i = 0; i < fLinkState.size(); ++i) {
            if (fLinkState[i] == StatePushed && static_cast<int>(i) != link) {
                fLinkState[i] = 0;
                update(fLinkRects[i]);
            }
        }
        if (link >= 0) {
            fLinkState[static_cast<size_t>(link)] = StateHot;
            update(fLinkRects[static_cast<size_t>(link)]);
            fClickPending = false;
            // The handler can clear this to keep the balloon. OnMouseUp then still follows, but
            // OnBalloonClick does not, since the pending click was used up by the link.
            bool closeHint = true;
            Fire(ctrl->OnHintBtnClick, ctrl, link, closeHint);
            if (!guard)
                return;
            if (closeHint) {
                ctrl->CancelHint();
                return;
            }
        }
    }
    // Worked out before OnMouseUp runs, because afterwards this window may no longer exist.
    const bool click = fClickPending && event->button() == Qt::LeftButton && rect().contains(pos);
    fClickPending = false;
    Fire(ctrl->OnMouseUp, ctrl, event);
    if (guard && click)
        Fire(ctrl->OnBalloonClick, ctrl);
}

// Qt sends the second press of a double click as this event and not as a press. fClickPending
// stays false, so the release that follows raises no second OnBalloonClick.
void TQuickHelpBalloonWindowEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Fire(fCtrl->OnDblClick, fCtrl);
}

// ---------------------------------------------------------------------------------------------
// The component

namespace {

// What every way of showing a hint starts from; the anchor is the caller's.
THintData NewHintData(const QString& header, const QString& hint, int visibleTime,
                      TJvIconKind iconKind, int imageIndex)
{
    // Starts from a new record, so an anchor or switch height of the previous hint cannot carry
    // over into the next.
    THintData data;
    data.RHeader = header;
    data.RHint = hint;
    data.RVisibleTime = visibleTime;
    data.RIconKind = iconKind;
    data.RImageIndex = imageIndex;
    return data;
}

} // namespace

TQuickHelpBalloonHint::TQuickHelpBalloonHint(QObject* owner)
    : QObject(owner), fHint(new TQuickHelpBalloonWindowEx(this)), fHideTimer(new QTimer(this))
{
    AssertKitThread();
    fHideTimer->setSingleShot(true);
    connect(fHideTimer, &QTimer::timeout, this, [this] { HideTimerTick(); });
    GetGlobalCtrl().Add(this);
}

TQuickHelpBalloonHint::~TQuickHelpBalloonHint()
{
    // Closes at once, without fading and without OnClose, so no handler sees a component that is
    // being destroyed.
    Cancel(false);
    delete fHint;
    // Tests the pointer rather than calling GetGlobalCtrl, which would create a new register while
    // the program shuts down.
    if (gGlobalCtrl)
        gGlobalCtrl->Remove(this);
}

bool TQuickHelpBalloonHint::UseBalloonAsApplicationHint() const
{
    return GetGlobalCtrl().UseBalloonAsApplicationHint();
}

void TQuickHelpBalloonHint::SetUseBalloonAsApplicationHint(bool value)
{
    // The switch belongs to the process, not to this component: each component reads and sets the
    // same one.
    GetGlobalCtrl().SetUseBalloonAsApplicationHint(value);
}

void TQuickHelpBalloonHint::ActivateHintPos(QWidget* anchorWindow, const QPoint& anchorPosition,
                                            const QString& header, const QString& hint,
                                            int visibleTime, TJvIconKind iconKind, int imageIndex)
{
    // Comes before fData is replaced, so an OnClose handler for the old balloon still runs with
    // the old data. The position is relative to the anchor, or in screen coordinates if there is
    // none.
    CancelHint();
    fData = NewHintData(header, hint, visibleTime, iconKind, imageIndex);
    fData.RAnchorWindow = anchorWindow;
    fData.RAnchorPosition = anchorPosition;
    InternalActivateHint(anchorWindow);
}

void TQuickHelpBalloonHint::ActivateHintRect(const QRect& rect, const QString& header,
                                             const QString& hint, int visibleTime,
                                             TJvIconKind iconKind, int imageIndex)
{
    CancelHint();
    fData = NewHintData(header, hint, visibleTime, iconKind, imageIndex);
    // The tip goes to the middle of the rectangle's lower edge, in screen coordinates. For a
    // rectangle at (100, 50) of 80 x 24 that is (140, 74); a balloon flipped upwards rises by the
    // 24 and points at the upper edge, 50.
    fData.RAnchorPosition = QPoint(rect.left() + rect.width() / 2, rect.top() + rect.height());
    fData.RSwitchHeight = rect.height();
    InternalActivateHint(nullptr);
}

void TQuickHelpBalloonHint::ActivateAtControl(QWidget* control, const QString& hint,
                                              const QString& header, int visibleTime,
                                              TJvIconKind iconKind, int imageIndex)
{
    // Without a control nothing happens, and a balloon already on screen stays.
    if (!control)
        return;
    CancelHint();
    fData = NewHintData(header, hint, visibleTime, iconKind, imageIndex);
    QWidget* form = control->window();
    // The anchor is the control's window, whose moves, resizes and state changes are watched. The
    // control just supplies the point, so moving it within its window does not move the balloon.
    fData.RAnchorWindow = form;
    if (control == form)
        fData.RAnchorPosition = QPoint(form->width() / 2, form->height());
    else
        fData.RAnchorPosition =
            control->mapTo(form, QPoint(control->width() / 2, control->height()));
    fData.RSwitchHeight = control->height();
    InternalActivateHint(form);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* control, const QString& hint,
                                         const QString& header, int visibleTime)
{
    // Without an icon the last image index stays, for a later custom-icon hint.
    ActivateAtControl(control, hint, header, visibleTime, ikNone, fData.RImageIndex);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* control, const QString& hint, int imageIndex,
                                         const QString& header, int visibleTime)
{
    ActivateAtControl(control, hint, header, visibleTime, ikCustom, imageIndex);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* control, const QString& hint,
                                         TJvIconKind iconKind, const QString& header,
                                         int visibleTime)
{
    ActivateAtControl(control, hint, header, visibleTime, iconKind, -1);
}

// Expects fData filled by one of the calling methods. Defaults switched on in Options override
// what the caller passed.
void TQuickHelpBalloonHint::InternalActivateHint(QWidget* anchor)
{
    if (Options & boUseDefaultHeader)
        fData.RHeader = DefaultHeader;
    if (Options & boUseDefaultIcon)
        fData.RIconKind = DefaultIcon;
    if (Options & boUseDefaultImageIndex)
        fData.RImageIndex = DefaultImageIndex;
    fData.RShowCloseBtn = (Options & boShowCloseBtn) != 0;
    if (Options & boCustomAnimation) {
        fData.RAnimationStyle = CustomAnimationStyle;
        fData.RAnimationTime = CustomAnimationTime;
    } else {
        fData.RAnimationStyle = atBlend;
        fData.RAnimationTime = 100;
    }
    // Only fading is offered; every other way in fades too.
    if (fData.RAnimationStyle != atNone)
        fData.RAnimationStyle = atBlend;

    fActive = true;
    HookAnchor(anchor);
    // Returned relative to the tip, so adding the target's screen position is all that is left
    // before showing.
    TBalloonRect rect = fHint->CalcBalloonRect(fData);
    const QPoint at = anchor ? anchor->mapToGlobal(fData.RAnchorPosition) : fData.RAnchorPosition;
    rect.Offset(at.x(), at.y());
    fHint->ActivateBalloon(rect);

    // From here on RAnchorPosition means something else: no longer the target but the balloon's
    // top left corner, relative to the anchor. The filter uses it to move the balloon along, and
    // the stem point to see whether the target still lies inside the window.
    const QPoint topLeft = fHint->geometry().topLeft();
    const QPoint stem = fHint->StemPointPosition();
    fData.RAnchorPosition = anchor ? anchor->mapFromGlobal(topLeft) : topLeft;
    fData.RStemPointPosition = anchor ? anchor->mapFromGlobal(stem) : stem;
    // Zero or less means no time limit. The time runs from here even if the balloon is still
    // hidden because its anchor is.
    if (fData.RVisibleTime > 0)
        fHideTimer->start(fData.RVisibleTime);
    gCurrentBalloonHint = this;
}

void TQuickHelpBalloonHint::HookAnchor(QWidget* anchor)
{
    // Removes the filter from the previous anchor first, so one component watches one window at a
    // time.
    UnhookAnchor();
    if (!anchor)
        return;
    fHookedWindow = anchor;
    anchor->installEventFilter(this);
}

void TQuickHelpBalloonHint::UnhookAnchor()
{
    if (fHookedWindow)
        fHookedWindow->removeEventFilter(this);
    fHookedWindow = nullptr;
}

// Follows the anchor's state without ending the hint: while hidden it stays active, its timer runs
// on and no OnClose is raised.
void TQuickHelpBalloonHint::UpdateVisibility()
{
    QWidget* anchor = fHookedWindow;
    if (!fActive || !anchor)
        return;
    const bool show = anchor->isVisible() && !anchor->isMinimized() && !BlockedByModalBox(anchor);
    if (show && !fHint->isVisible()) {
        // The window may still carry the opacity of an earlier fade-out, as ActivateBalloon
        // returns before setting it when the anchor is hidden.
        fHint->setWindowOpacity(1.0);
        fHint->show();
    } else if (!show && fHint->isVisible()) {
        fHint->hide();
    }
}

// Only observes: it returns false in every case, so the anchor still handles its events.
bool TQuickHelpBalloonHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != fHookedWindow || !fActive)
        return false;
    QWidget* anchor = fHookedWindow;
    switch (event->type()) {
    case QEvent::Move:
        // Keeps the distance to the anchor's window as it was; the screen edges are not tested
        // again.
        fHint->move(anchor->mapToGlobal(fData.RAnchorPosition));
        break;
    case QEvent::Resize:
        // When shrinking the window cuts off the point the stem shows, the balloon would point at
        // nothing, so it closes.
        if (!anchor->rect().contains(fData.RStemPointPosition))
            CancelHint();
        break;
    case QEvent::Close:
        CancelHint();
        break;
    case QEvent::WindowStateChange:
    case QEvent::Hide:
    case QEvent::Show:
    // A modal box opened or closed over the anchor's window: the balloon would float over it.
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        UpdateVisibility();
        break;
    default:
        break;
    }
    return false;
}

void TQuickHelpBalloonHint::HideTimerTick()
{
    RunGuarded([this] {
        // CancelHint raises OnClose, whose handler may delete the component. OnHintTimeOut follows
        // only if it is still there.
        QPointer<TQuickHelpBalloonHint> guard(this);
        CancelHint();
        if (guard)
            Fire(OnHintTimeOut, this);
    });
}

void TQuickHelpBalloonHint::CancelHint()
{
    Cancel(true);
}

void TQuickHelpBalloonHint::Cancel(bool notify)
{
    if (gCurrentBalloonHint == this)
        gCurrentBalloonHint = nullptr;
    if (!fActive)
        return;
    // Cleared before anything else happens, so a call that comes back from a handler, such as
    // CancelHint within OnClose, ends at the test above.
    fActive = false;
    fHideTimer->stop();
    UnhookAnchor();
    if (QWidget::mouseGrabber() == fHint)
        fHint->releaseMouse();
    if (notify)
        fHint->FadeOutAndHide();
    else
        fHint->hide();
    if (QWindow* handle = fHint->windowHandle())
        handle->setTransientParent(nullptr);
    // Last step, because the handler may show a new hint or delete the component.
    if (notify)
        Fire(OnClose, this);
}

TQuickHelpBalloonHint* CurrentBalloonHint()
{
    return gCurrentBalloonHint;
}

// Tells whether a modal window keeps the widget's window from getting input; balloons anchored
// there stay hidden meanwhile. With a box modal to window A, A is blocked and an unrelated window
// B is not.
bool BlockedByModalBox(const QWidget* widget)
{
    const QWidget* modal = QApplication::activeModalWidget();
    if (!widget || !modal)
        return false;
    const QWidget* own = widget->window();
    // The box itself, and a window it opened (a balloon on the box's own controls), are free.
    for (const QWidget* w = own; w; w = w->parentWidget()) {
        if (w == modal)
            return false;
    }
    // Any other modality blocks the whole application except the windows already let through
    // above.
    if (modal->windowModality() != Qt::WindowModal)
        return true;
    // A box modal to one window blocks only that window and the windows it was opened from.
    for (const QWidget* w = modal->parentWidget(); w; w = w->parentWidget()) {
        if (w->window() == own)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The process-wide register

TGlobalCtrl& GetGlobalCtrl()
{
    AssertKitThread();
    if (!gGlobalCtrl) {
        // Also registers the routine that later deletes the register, so the register must not be
        // created without it.
        EnsureFonts();
        gGlobalCtrl = new TGlobalCtrl();
    }
    return *gGlobalCtrl;
}

TGlobalCtrl::TGlobalCtrl() : fHelpHideTimer(new QTimer(this))
{
    fHelpHideTimer->setSingleShot(true);
    connect(fHelpHideTimer, &QTimer::timeout, this, [this] { CancelHelpHint(); });
}

TGlobalCtrl::~TGlobalCtrl()
{
    // Takes the filter off the application first, so no event reaches an object that is half
    // destroyed.
    SetUseBalloonAsApplicationHint(false);
    delete fHelpWindow;
    // The default component unregisters itself; others outlive this register only at exit.
    TQuickHelpBalloonHint* fallback = fDefaultCtrl;
    // The deleted component calls Remove on this register. With the list already empty that call
    // finds nothing and returns.
    fDefaultCtrl = nullptr;
    fCtrls.clear();
    delete fallback;
}

void TGlobalCtrl::Add(TQuickHelpBalloonHint* hint)
{
    fCtrls.push_back(hint);
    // The stand-in made for want of a component yields to the first real one.
    if (fDefaultCtrl && hint != fDefaultCtrl) {
        TQuickHelpBalloonHint* fallback = fDefaultCtrl;
        fDefaultCtrl = nullptr;
        delete fallback;
    }
}

void TGlobalCtrl::Remove(TQuickHelpBalloonHint* hint)
{
    const auto it = std::find(fCtrls.begin(), fCtrls.end(), hint);
    if (it == fCtrls.end())
        return;
    fCtrls.erase(it);
    if (hint == fDefaultCtrl)
        fDefaultCtrl = nullptr;
    // With the last component the defaults for tooltip balloons are gone too, so Qt's own tooltips
    // take over again.
    if (fCtrls.empty())
        SetUseBalloonAsApplicationHint(false);
}

TQuickHelpBalloonHint* TGlobalCtrl::MainCtrl()
{
    if (fCtrls.empty()) {
        // Creating registers it, so it becomes the first.
        fDefaultCtrl = new TQuickHelpBalloonHint(nullptr);
    }
    return fCtrls.front();
}

void TGlobalCtrl::SetUseBalloonAsApplicationHint(bool value)
{
    if (value == fUseBalloonAsApplicationHint)
        return;
    CancelHelpHint();
    fUseBalloonAsApplicationHint = value;
    if (!qApp)
        return;
    // The filter sits on the application object and so sees the events of all widgets. Its state
    // is tracked apart from the switch, as the switch can also change while there is no
    // application.
    if (value && !fFilterInstalled) {
        qApp->installEventFilter(this);
        fFilterInstalled = true;
    } else if (!value && fFilterInstalled) {
        qApp->removeEventFilter(this);
        fFilterInstalled = false;
    }
}

namespace {

QIcon KindIcon(TJvIconKind kind)
{
    QStyle* style = QApplication::style();
    switch (kind) {
    case ikApplication:
        if (!QApplication::windowIcon().isNull())
            return QApplication::windowIcon();
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case ikError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case ikQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case ikWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    // Also reached by ikCustom when its index has no picture in the list.
    default:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    }
}

} // namespace

void TGlobalCtrl::DrawHintImage(QPainter& painter, int x, int y)
{
    const TQuickHelpBalloonHint* main = MainCtrl();
    DrawHintImage(painter, x, y, main->DefaultIcon, main->DefaultImageIndex);
}

void TGlobalCtrl::DrawHintImage(QPainter& painter, int x, int y, TJvIconKind iconKind,
                                int imageIndex)
{
    if (iconKind == ikNone)
        return;
    const TImageList* images = MainCtrl()->Images;
    if (HasCustomImage(images, iconKind, imageIndex)) {
        images->Draw(painter, x, y, imageIndex);
        return;
    }
    const QIcon icon = KindIcon(iconKind);
    // Asks for the pixmap at the device's own ratio, so at a ratio of 2 the 16 x 16 area is filled
    // with 32 real pixels and stays sharp.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.drawPixmap(QRect(x, y, 16, 16), icon.pixmap(QSize(16, 16), ratio));
}

QSize TGlobalCtrl::HintImageSize()
{
    const TQuickHelpBalloonHint* main = MainCtrl();
    return HintImageSize(main->DefaultIcon, main->DefaultImageIndex);
}

// Must choose in the same order as DrawHintImage, since the layout keeps exactly this much room
// for what is drawn there.
QSize TGlobalCtrl::HintImageSize(TJvIconKind iconKind, int imageIndex)
{
    if (iconKind == ikNone)
        return QSize(0, 0);
    const TImageList* images = MainCtrl()->Images;
    if (HasCustomImage(images, iconKind, imageIndex))
        return QSize(images->Width(), images->Height());
    return QSize(16, 16);
}

TQuickHelpBalloonWindow* TGlobalCtrl::HelpHintWindow() const
{
    // The window is kept for reuse after hiding, so it counts as current only while visible.
    return fHelpWindow && fHelpWindow->isVisible() ? fHelpWindow.data() : nullptr;
}

bool TGlobalCtrl::ShowHelpHint(QWidget* control, const QString& hint, const QPoint& cursorPos,
                               const QRect& area, int hideTime)
{
    const QString text = GetShortHint(hint);
    if (!control || text.isEmpty() || !BalloonHintAllowed(text, BalloonHintsEnabled)) {
        CancelHelpHint();
        return false;
    }
    // A dynamic property ShowHint set to false turns hints off for one control. A control without
    // the property counts as allowed.
    const QVariant showHint = control->property("ShowHint");
    if (showHint.isValid() && !showHint.toBool()) {
        CancelHelpHint();
        return false;
    }
    // An empty area stands for the whole control. A given one is in the control's coordinates and
    // lets parts of it, such as rows, have hints of their own.
    const QRect local = area.isEmpty() ? control->rect() : area;
    const QRect global(control->mapToGlobal(local.topLeft()), local.size());
    // Resting again on the same spot keeps the balloon as it is.
    if (fHelpWindow && fHelpWindow->isVisible() && fHintControl == control && fHintText == text &&
        fHintArea == global)
        return true;
    if (!fHelpWindow)
        fHelpWindow = new TQuickHelpBalloonWindow();
    // The stem hangs below the pointer's arrow, but never past the bottom of what the hint is
    // about: under a short control the arrow's height would reach the next control down. The
    // shape's drawn rows stop one pixel short of its tip point (the first row below it when
    // the balloon opens downwards, the last row above it when it opens upwards), so the tip
    // point sits one row above the lowest row it may reach, and a flip upwards lifts it by
    // one row less than it hangs: the drawn tip then lies on the pointer's row.
    const int drop = std::clamp(global.bottom() - 1 - cursorPos.y(), -1, HintCursorHeight());
    // For a control whose lowest row is 123 and a pointer at y = 110, drop is 12: the tip point
    // goes to 122 and the gap is 11. Flipped upwards the tip point is at 111, so the last drawn
    // row is 110, the pointer's own. In a tall control drop stays at 20.
    TBalloonRect rect = fHelpWindow->CalcHintRect(text, drop - 1);
    rect.Offset(cursorPos.x(), cursorPos.y() + drop);
    if (!fHelpWindow->ActivateHint(rect, text))
        return false;
    // Remembered only after the balloon has appeared. These values decide whether a repeated
    // request is the same one and when the filter ends the hint.
    fHintControl = control;
    fHintText = text;
    fHintArea = global;
    // Without a given time a hint stays 100 ms for each character: 3 seconds for 30 characters,
    // and no more than 60 seconds, as the count stops at 600.
    fHelpHideTimer->start(
        hideTime > 0 ? hideTime : 100 * static_cast<int>(std::min<qsizetype>(text.size(), 600)));
    return true;
}

void TGlobalCtrl::CancelHelpHint()
{
    fHelpHideTimer->stop();
    // A null control means that no hint is up. The stored area can stay as it is, because it is
    // looked at only after the control has been tested.
    fHintControl = nullptr;
    fHintText.clear();
    if (fHelpWindow && fHelpWindow->isVisible())
        fHelpWindow->hide();
}

// Sees the events of the whole application. Only tooltip requests are consumed; clicks, keys and
// the rest end the hint and still reach their widgets.
bool TGlobalCtrl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->toolTip().isEmpty())
            return false; // the parent may have one
        const auto* help = static_cast<QHelpEvent*>(event);
        // The result is ignored and the event consumed either way, so where a hint is switched off
        // Qt's own tooltip does not appear in its place.
        ShowHelpHint(widget, widget->toolTip(), help->globalPos(), QRect(), 0);
        return true;
    }
    case QEvent::Leave:
        if (watched == fHintControl)
            CancelHelpHint();
        break;
    case QEvent::MouseMove:
        // fHintArea is in screen coordinates, so moves over other widgets can be compared
        // directly. This also ends a hint that covers just one part of a control while the pointer
        // stays inside that control.
        if (fHintControl &&
            !fHintArea.contains(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
            CancelHelpHint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        if (fHintControl)
            CancelHelpHint();
        break;
    default:
        break;
    }
    return false;
}

bool ShowHelpHint(QWidget* control, const QString& hint, const QPoint& cursorPos, const QRect& area,
                  int hideTime)
{
    return GetGlobalCtrl().ShowHelpHint(control, hint, cursorPos, area, hideTime);
}

void CancelHelpHint()
{
    // Like the two functions around it, this creates the register if it does not exist yet, so it
    // needs a running application.
    GetGlobalCtrl().CancelHelpHint();
}

TQuickHelpBalloonWindow* CurrentHelpHintWindow()
{
    return GetGlobalCtrl().HelpHintWindow();
}
