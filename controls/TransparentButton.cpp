/*
 * Draws a button by hand on a plain QWidget and turns mouse and keyboard input into OnClick calls
 * or an opened drop-down menu. Setters and event handlers only change fields and ask for a
 * repaint; paintEvent then derives the whole picture from those fields, background and frame
 * first, then glyph and caption, then the focus rectangle on top. Two flags link input to
 * painting: fMouseDown, set by a press and cleared by release, menu close or disabling, and
 * fMouseInControl, which follows the pointer.
 */
#include "controls/TransparentButton.h"

#include "controls/AeroPaint.h"
#include "controls/AeroPanel.h"
#include "controls/EdgePaint.h"
#include "controls/KitThread.h"
#include "platform/ImageList.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The four tests split an alignment into a horizontal and a vertical part. A value that is neither
// left nor right is centred across, and one that is neither top nor bottom is centred down: ttaTop
// is top aligned and horizontally centred.
bool IsLeftAligned(TTextAlign align)
{
    return align == ttaTopLeft || align == ttaLeft || align == ttaBottomLeft;
}

bool IsRightAligned(TTextAlign align)
{
    return align == ttaTopRight || align == ttaRight || align == ttaBottomRight;
}

bool IsTopAligned(TTextAlign align)
{
    return align == ttaTopLeft || align == ttaTop || align == ttaTopRight;
}

bool IsBottomAligned(TTextAlign align)
{
    return align == ttaBottomLeft || align == ttaBottom || align == ttaBottomRight;
}

} // namespace

TTransparentButton::TTransparentButton(QWidget* parent) : QWidget(parent)
{
    AssertKitThread();
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    // The hot font starts as a copy of the font at construction, so a later change of the widget's
    // font does not reach it.
    fHotTrackFont = font();
    resize(75, 25);
}

TTransparentButton::~TTransparentButton() = default;

void TTransparentButton::SetCaption(const QString& value)
{
    fCaption = value;
    update();
}

void TTransparentButton::SetColor(TColor value)
{
    fColor = value;
    update();
}

void TTransparentButton::SetTransparent(bool value)
{
    fTransparent = value;
    update();
}

void TTransparentButton::SetFontColor(TColor value)
{
    fFontColor = value;
    update();
}

void TTransparentButton::SetHotTrack(bool value)
{
    fHotTrack = value;
    update();
}

void TTransparentButton::SetHotTrackFont(const QFont& value)
{
    fHotTrackFont = value;
    update();
}

void TTransparentButton::SetHotTrackFontColor(TColor value)
{
    fHotTrackFontColor = value;
    update();
}

void TTransparentButton::SetHotTrackFontOptions(THotTrackFontOptions value)
{
    fHotTrackFontOptions = value;
    update();
}

void TTransparentButton::SetFrameStyle(TFrameStyle value)
{
    fFrameStyle = value;
    update();
}

void TTransparentButton::SetTextAlign(TTextAlign value)
{
    fTextAlign = value;
    update();
}

void TTransparentButton::SetSpacing(int value)
{
    fSpacing = value;
    update();
}

void TTransparentButton::SetOffset(int value)
{
    fOffset = value;
    update();
}

void TTransparentButton::SetShowPressed(bool value)
{
    fShowPressed = value;
    update();
}

void TTransparentButton::SetWordWrap(bool value)
{
    fWordWrap = value;
    update();
}

void TTransparentButton::SetDown(bool value)
{
    fDown = value;
    update();
}

void TTransparentButton::SetImages(const TImageList* value)
{
    fImages = value;
    update();
}

// Takes an index outside the list too, such as -1: HasGlyph rejects it when painting, and the
// caption then gets the whole button.
void TTransparentButton::SetImageIndex(int value)
{
    fImageIndex = value;
    update();
}

// No repaint here, since nothing painted depends on the menu. While a menu is set, a click key
// opens it instead of calling OnClick.
void TTransparentButton::SetDropDownMenu(QMenu* value)
{
    fDropDownMenu = value;
}

// Without hoFollowFont the hot font is used whole. With it the widget's own font is the base, and
// each hoPreserve flag carries one trait over from fHotTrackFont, so with no such flag the hot
// caption keeps the normal font.
QFont TTransparentButton::TrackFont() const
{
    if (!(fHotTrackFontOptions & hoFollowFont))
        return fHotTrackFont;
    QFont result = font();
    if (fHotTrackFontOptions & hoPreserveName)
        result.setFamily(fHotTrackFont.family());
    // A QFont holds its size either in pixels or in points and reports -1 for the other. A font
    // set to 12 pixels gives pixelSize 12 and pointSizeF -1, so the unit must be checked before
    // copying.
    if (fHotTrackFontOptions & hoPreserveHeight) {
        if (fHotTrackFont.pixelSize() > 0)
            result.setPixelSize(fHotTrackFont.pixelSize());
        else
            result.setPointSizeF(fHotTrackFont.pointSizeF());
    }
    if (fHotTrackFontOptions & hoPreservePitch)
        result.setFixedPitch(fHotTrackFont.fixedPitch());
    if (fHotTrackFontOptions & hoPreserveStyle) {
        result.setWeight(fHotTrackFont.weight());
        result.setItalic(fHotTrackFont.italic());
        result.setUnderline(fHotTrackFont.underline());
        result.setStrikeOut(fHotTrackFont.strikeOut());
    }
    return result;
}

TColor TTransparentButton::TrackFontColor() const
{
    if (!(fHotTrackFontOptions & hoFollowFont) || (fHotTrackFontOptions & hoPreserveColor))
        return fHotTrackFontColor;
    return fFontColor;
}

// Decides whether glyph and caption shift by fOffset. DrawFrameLines has its own test without
// fShowPressed, so with that option off the frame still sinks while the content stays put.
bool TTransparentButton::ShowsPressed() const
{
    return fShowPressed && ((fMouseDown && fMouseInControl) || fDown);
}

// The glyph goes to the side opposite the caption vertically: bottom-aligned text puts it at the
// top. With height 25, a glyph 16 high and spacing 4, top is 4 for bottom-aligned text, 25 - 16 -
// 4 = 5 for top-aligned text and 9 / 2 = 4 otherwise.
QRect TTransparentButton::GlyphRect(QSize glyph) const
{
    const int gw = glyph.width();
    const int gh = glyph.height();
    int top;
    if (IsBottomAligned(fTextAlign))
        top = fSpacing;
    else if (IsTopAligned(fTextAlign))
        top = height() - gh - fSpacing;
    else
        top = (height() - gh) / 2;
    // Only the two plain side alignments put the glyph at the left edge; the corner alignments
    // centre it across, like ttaTop and ttaBottom.
    const int left =
        fTextAlign == ttaLeft || fTextAlign == ttaRight ? fSpacing : (width() - gw) / 2;
    return QRect(left, top, gw, gh);
}

// Without a list the result is a default QSize, which counts as empty.
QSize TTransparentButton::GlyphExtent() const
{
    if (!fImages)
        return {};
    return QSize(fImages->Width(), fImages->Height());
}

bool TTransparentButton::HasGlyph() const
{
    return fImages && fImageIndex >= 0 && fImageIndex < fImages->Count();
}

void TTransparentButton::PaintFrame(QPainter& canvas)
{
    if (!fTransparent)
        FillSolidRect(canvas, rect(), ColorToRGB(fColor));
    DrawFrameLines(canvas);
}

void TTransparentButton::DrawFrameLines(QPainter& canvas)
{
    const bool pressed = fDown || (fMouseDown && fMouseInControl);
    QRect r = rect();
    switch (fFrameStyle) {
    case fsNone:
        break;
    case fsRegular:
        DrawEdge(canvas, r, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        break;
    // BF_ADJUST shrinks r to the inside of the first edge, so the second edge is drawn within it
    // and not over it. This is why r is a copy of rect().
    case fsIndent:
        DrawEdge(canvas, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        DrawEdge(canvas, r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        break;
    case fsExplorer:
        // Flat until the mouse comes over it.
        if (pressed)
            DrawEdge(canvas, r, BDR_SUNKENOUTER, BF_RECT);
        else if (fMouseInControl && isEnabled())
            DrawEdge(canvas, r, BDR_RAISEDINNER, BF_RECT);
        break;
    case fsLight:
        DrawEdge(canvas, r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        break;
    case fsDark:
        DrawEdge(canvas, r, pressed ? EDGE_SUNKEN : BDR_RAISEDOUTER, BF_RECT);
        break;
    // The pressed state does not change this frame; only the shift of glyph and caption can show
    // it.
    case fsMono:
        FrameRect(canvas, r, ColorToRGB(cl3DDkShadow));
        break;
    }
}

void TTransparentButton::PaintImage(QPainter& canvas, const QRect& rect)
{
    if (!HasGlyph())
        return;
    const int shift = ShowsPressed() ? fOffset : 0;
    fImages->Draw(canvas, rect.x() + shift, rect.y() + shift, fImageIndex, isEnabled());
}

void TTransparentButton::PaintContent(QPainter& canvas)
{
    const QSize glyph = GlyphExtent();
    if (!HasGlyph() || glyph.isEmpty()) {
        if (!fCaption.isEmpty())
            PaintCaption(canvas, rect());
        return;
    }
    const QRect g = GlyphRect(glyph);
    PaintImage(canvas, g);
    if (!fCaption.isEmpty()) {
        // With ttaLeft, a 16 pixel glyph and spacing 4 in a button 75 wide, the glyph starts at 4
        // and the caption area at 4 + 16 + 4 = 24, leaving 51 pixels. PaintCaption then insets its
        // own edge by fSpacing again.
        const int left = g.left() + g.width() + fSpacing;
        PaintCaption(canvas, QRect(left, 0, width() - left, height()));
    }
}

// Insets only the edges the text is aligned to, then moves the whole rectangle when pressed. The
// move keeps the width, so the text is not elided differently while the button is down.
void TTransparentButton::PaintCaption(QPainter& canvas, const QRect& rect)
{
    QRect r = rect;
    int flags = 0;
    if (IsLeftAligned(fTextAlign)) {
        flags |= Qt::AlignLeft;
        r.setLeft(r.left() + fSpacing);
    } else if (IsRightAligned(fTextAlign)) {
        flags |= Qt::AlignRight;
        r.setRight(r.right() - fSpacing);
    } else {
        flags |= Qt::AlignHCenter;
    }
    if (IsTopAligned(fTextAlign)) {
        flags |= Qt::AlignTop;
        r.setTop(r.top() + fSpacing);
    } else if (IsBottomAligned(fTextAlign)) {
        flags |= Qt::AlignBottom;
        r.setBottom(r.bottom() - fSpacing);
    } else {
        flags |= Qt::AlignVCenter;
    }
    if (ShowsPressed())
        r.translate(fOffset, fOffset);
    const bool hot = fHotTrack && fMouseInControl && isEnabled();
    // Measuring and drawing must use the same font: the hot font may be wider, and the text is
    // elided to fit r using this font's metrics.
    const QFont captionFont = hot ? TrackFont() : font();
    canvas.save();
    canvas.setFont(captionFont);
    QString text = fCaption;
    if (fWordWrap) {
        flags |= Qt::TextWordWrap;
    } else {
        flags |= Qt::TextSingleLine;
        text = QFontMetrics(captionFont).elidedText(fCaption, Qt::ElideRight, r.width());
    }
    if (!isEnabled()) {
        DrawDisabledText(canvas, r, flags, text);
    } else {
        canvas.setPen(ToQColor(hot ? TrackFontColor() : fFontColor));
        canvas.drawText(r, flags, text);
    }
    canvas.restore();
}

void TTransparentButton::paintEvent(QPaintEvent*)
{
    QPainter canvas(this);
    PaintFrame(canvas);
    PaintContent(canvas);
    // Both tests are needed: fKeyFocus stays set after the focus has gone, so that it still holds
    // when the focus returns with the window.
    if (fKeyFocus && hasFocus())
        DrawFocusRect(canvas, rect(), FocusColor());
}

TColor TTransparentButton::FocusColor() const
{
    return fHotTrack && fMouseInControl ? TrackFontColor() : fFontColor;
}

void TTransparentButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    fMouseInControl = true;
    update();
}

void TTransparentButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    fMouseInControl = false;
    update();
}

void TTransparentButton::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    fMouseDown = true;
    fMouseInControl = rect().contains(event->position().toPoint());
    // Paints at once, so the pressed look is on screen before the menu opens.
    repaint();
    if (fDropDownMenu)
        DropDown();
}

void TTransparentButton::DropDown()
{
    // The menu takes the mouse; the button comes up again when it closes.
    QPointer<TTransparentButton> self(this);
    // Connected before the popup and for one closing only, so repeated openings do not pile up
    // handlers. popup() returns while the menu is still open, so fMouseDown stays true until this
    // handler clears it.
    connect(
        fDropDownMenu, &QMenu::aboutToHide, this,
        [self] {
            if (self) {
                self->fMouseDown = false;
                self->update();
            }
        },
        Qt::SingleShotConnection);
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    fDropDownMenu->popup(TAeroButton::MenuPopupPoint(bottomLeft, topLeft,
                                                     TAeroButton::ScreenGeometryAt(bottomLeft)));
}

void TTransparentButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A release counts only if the press began here; fMouseDown is also cleared when the menu
    // closes or the button is disabled.
    if (event->button() != Qt::LeftButton || !fMouseDown)
        return;
    fMouseDown = false;
    // A press dragged off the button and released there is a change of mind, not a click.
    const bool inside = rect().contains(event->position().toPoint());
    fMouseInControl = inside;
    // The button is drawn up again before the handler runs, so a slow OnClick does not leave it
    // looking pressed.
    repaint();
    if (inside && OnClick)
        OnClick(this);
}

void TTransparentButton::keyPressEvent(QKeyEvent* event)
{
    if (!IsClickKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the checks below, so repeats of a held key are swallowed here without
    // clicking again.
    event->accept();
    fKeyFocus = true;
    if (!isEnabled() || event->isAutoRepeat())
        return;
    if (fDropDownMenu) {
        // A key opening the menu borrows the mouse flag; the handler set up in DropDown clears it
        // when the menu closes.
        fMouseDown = true;
        update();
        DropDown();
        return;
    }
    if (OnClick)
        OnClick(this);
}

void TTransparentButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The focus rectangle is for keyboard users: arriving by Tab or a shortcut turns it on, a
    // mouse click turns it off.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        fKeyFocus = true;
        break;
    case Qt::MouseFocusReason:
        fKeyFocus = false;
        break;
    default:
        // Back with its window or after a menu: as it was.
        break;
    }
    update();
}

void TTransparentButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TTransparentButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt delivers no mouse events to a disabled widget, so the release that would end a press may
    // never arrive. Without the reset, the button would still count as pressed once enabled again.
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            fMouseDown = false;
        update();
    }
}
