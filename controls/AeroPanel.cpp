/*
 * Implements a gradient panel and a button that draw themselves into an off-screen image and copy
 * it to the screen in paintEvent. Setters mostly mark that image stale, and the next paint event
 * rebuilds it through DoDraw, while FullRefresh draws and repaints at once. A button set to use
 * its parent copies the background out of the nearest panel's image, so the panel finishes its own
 * drawing first and then redraws the buttons inside it. The panel can also flow its children and
 * fit its size to them; AlignControls is the entry to both and is run by child, resize and show
 * events.
 */
#include "controls/AeroPanel.h"

#include "controls/KitThread.h"
#include "platform/ImageList.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVariant>
#include <cmath>

namespace {

// A rectangle by its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Makes sure an off-screen image has the widget's logical size at its device pixel ratio.
void FitBuffer(QImage& buffer, const QWidget& widget)
{
    // Rounded up so the last partial device pixel is covered: 101 logical pixels at ratio 1.5 need
    // 152. The image is allocated anew when size or ratio differ, and at least 1 × 1, since a
    // QPainter cannot paint on a null image. Clearing it each time keeps the previous drawing from
    // showing through.
    const qreal ratio = widget.devicePixelRatioF();
    const QSize device(static_cast<int>(std::ceil(widget.width() * ratio)),
                       static_cast<int>(std::ceil(widget.height() * ratio)));
    if (buffer.size() != device || buffer.devicePixelRatio() != ratio) {
        buffer = QImage(device.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        buffer.setDevicePixelRatio(ratio);
    }
    buffer.fill(Qt::transparent);
}

// Takes over just the application's font family; size, weight and style stay those of the widget.
QFont DefaultFaceFont(const QFont& font)
{
    QFont result = font;
    result.setFamily(QApplication::font().family());
    return result;
}

// Dynamic property names. Storing the margins this way lets a plain QWidget take part in the
// panel's layout without a class of its own.
const char* const MarginsProperty = "hvMargins";
const char* const AlignWithMarginsProperty = "hvAlignWithMargins";

// Looks at the direct parent alone, because a panel lays out its own children and not those deeper
// down.
void RealignParent(QWidget* control)
{
    if (auto* panel = qobject_cast<TAeroPanel*>(control->parentWidget()))
        panel->AlignControls();
}

} // namespace

// A control without the property gets 3 pixels on each side. The margins count in the layout only
// while AlignWithMargins is on, see OuterGeometry.
QMargins ControlMargins(const QWidget* control)
{
    const QVariant value = control->property(MarginsProperty);
    return value.isValid() ? value.value<QMargins>() : QMargins(3, 3, 3, 3);
}

void SetControlMargins(QWidget* control, const QMargins& value)
{
    control->setProperty(MarginsProperty, QVariant::fromValue(value));
    RealignParent(control);
}

bool AlignWithMargins(const QWidget* control)
{
    // An unset property converts to false, so margins are ignored until they are switched on.
    return control->property(AlignWithMarginsProperty).toBool();
}

void SetAlignWithMargins(QWidget* control, bool value)
{
    control->setProperty(AlignWithMarginsProperty, value);
    RealignParent(control);
}

// --- TAeroPanel ---

TAeroPanel::TAeroPanel(QWidget* parent) : QWidget(parent)
{
    AssertKitThread();
    // Qt then does not erase the widget before painting, which is sound because paintEvent copies
    // an image covering the whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAeroPanel::~TAeroPanel() = default;

// Marks the image stale without requesting a paint, so the style shows at the next paint event.
// SetColor and SetCaption request one themselves.
void TAeroPanel::SetAeroStyle(TAeroStyle value)
{
    fAeroStyle = value;
    fRequiresUpdate = true;
}

void TAeroPanel::SetAeroDirection(TAeroDirection value)
{
    fAeroDirection = value;
    fRequiresUpdate = true;
}

void TAeroPanel::SetColor(TColor value)
{
    fColor = value;
    fRequiresUpdate = true;
    update();
}

void TAeroPanel::SetFontColor(TColor value)
{
    fFontColor = value;
    fRequiresUpdate = true;
}

void TAeroPanel::SetDrawEdges(TDrawEdges value)
{
    fDrawEdges = value;
    fRequiresUpdate = true;
}

// The panel keeps the bare pointer and uses it at each drawing, so the list has to outlive its use
// here. The slot must be 0 to 3; it is not checked.
void TAeroPanel::SetImages(int slot, const TImageList* value)
{
    fImages[static_cast<size_t>(slot)] = value;
}

void TAeroPanel::SetImageIndex(int slot, int value)
{
    fImageIndex[static_cast<size_t>(slot)] = value;
}

void TAeroPanel::SetCaption(const QString& value)
{
    fCaption = value;
    fRequiresUpdate = true;
    // Worked out here and not just in DoDraw, so the end of the caption is known before the next
    // paint.
    ComputeCaptionRight();
    update();
}

// The value counts in thousandths, see DoDraw. It goes through FullRefresh, so progress appears
// even when the caller does not return to the event loop.
void TAeroPanel::SetProgress(int value)
{
    fProgress = value;
    FullRefresh();
}

void TAeroPanel::SetUseFlowPanel(bool value)
{
    fUseFlowPanel = value;
    AlignControls();
}

void TAeroPanel::SetBorderWidth(int value)
{
    fBorderWidth = value;
    fRequiresUpdate = true;
}

void TAeroPanel::SetAlignment(Qt::Alignment value)
{
    fAlignment = value;
    fRequiresUpdate = true;
}

// A slot takes part in drawing and measuring when it has both a list and a non-negative index.
bool TAeroPanel::SlotUsed(int slot) const
{
    return fImages[static_cast<size_t>(slot)] && fImageIndex[static_cast<size_t>(slot)] >= 0;
}

QFont TAeroPanel::CaptionFont() const
{
    return DefaultFaceFont(font());
}

// Finds the x where the row of images begins. fImageLeft -1 centres the row, -2 puts it at the
// right border, and other values count from the left border: two 16-pixel images in a panel 200
// wide start at 84 when centred. Measuring leaves out a close button in slot 3, which DoDraw
// places apart from the row.
int TAeroPanel::ImageRowStart(bool forMeasure) const
{
    const int b = fBorderWidth;
    int sum = 0;
    for (int slot = 0; slot < 4; ++slot) {
        if (!SlotUsed(slot))
            continue;
        if (forMeasure && slot == 3 && fCloseButton)
            continue;
        sum += fImages[static_cast<size_t>(slot)]->Width();
    }
    if (sum > 0) {
        if (fImageLeft == -1)
            return (width() - sum) / 2;
        if (fImageLeft == -2)
            return width() - sum - b;
        return b + fImageLeft;
    }
    if (!forMeasure && fImageLeft > 0)
        return b + fImageLeft;
    return b;
}

// Estimates where the caption ends without painting; DoDraw later stores its own value in the same
// field. Each image takes its width and a 4-pixel gap, in step with the drawing loop.
void TAeroPanel::ComputeCaptionRight()
{
    int x = ImageRowStart(true);
    for (int slot = 0; slot < 4; ++slot) {
        if (!SlotUsed(slot) || (slot == 3 && fCloseButton))
            continue;
        x += fImages[static_cast<size_t>(slot)]->Width() + 4;
    }
    // Images at the right leave the caption to begin at the left border.
    if (fImageLeft == -2)
        x = fBorderWidth;
    if (!fCaption.isEmpty())
        x += QFontMetrics(CaptionFont()).horizontalAdvance(fCaption);
    fCaptionRight = x;
}

void TAeroPanel::DoDraw()
{
    DoDraw(fColor);
}

// aColor tints the background and the progress bar, while the frame and the automatic text colour
// still follow fColor. A caller can thus show another fill for a moment without changing the
// panel's colour.
void TAeroPanel::DoDraw(TColor aColor)
{
    AssertKitThread();
    FitBuffer(fDoubleBuffer, *this);
    QPainter canvas(&fDoubleBuffer);
    const int w = width();
    const int h = height();
    const int b = fBorderWidth;
    QRect text = Edges(b, b, w - b, h - b);
    // clWindowText acts as "no colour chosen" and gets a text colour that contrasts with the
    // panel.
    const TColor textColor = fFontColor == clWindowText ? ContrastTextColor(fColor) : fFontColor;

    // An edge that is not wanted is pushed one pixel outside the image, where FrameRect's line is
    // clipped away. Without the left edge, left is -1 here and 0 after the inset below, so the
    // background fills the column the frame would have used.
    int left = 0, top = 0, right = w, bottom = h;
    if (!(fDrawEdges & EdgeBit(deLeft)))
        --left;
    if (!(fDrawEdges & EdgeBit(deTop)))
        --top;
    if (!(fDrawEdges & EdgeBit(deRight)))
        ++right;
    if (!(fDrawEdges & EdgeBit(deBottom)))
        ++bottom;
    FrameRect(canvas, Edges(left, top, right, bottom), ChangeLuminance(fColor, fBorderColorOffset));
    ++left, ++top, --right, --bottom;
    DrawAeroBackground(canvas, Edges(left, top, right, bottom), fAeroStyle, fAeroDirection, aColor);

    if (fProgress > 0) {
        // Thousandths of the inner width: at w 202 a progress of 500 ends at 100. The gradient is
        // laid over this part on its own.
        const int progressRight = static_cast<int>(std::nearbyint(fProgress / 1000.0 * (w - 2)));
        DrawAeroBackground(canvas, Edges(left, top, progressRight, bottom), fAeroStyle,
                           fAeroDirection, ChangeLuminance(aColor, fProgressColorOffset));
    }

    int x = ImageRowStart(false);
    for (int slot = 0; slot < 4; ++slot) {
        if (!SlotUsed(slot))
            continue;
        const TImageList* list = fImages[static_cast<size_t>(slot)];
        const int iw = list->Width();
        const int ih = list->Height();
        QRect drawn;
        // The close button sits in the top right corner and does not advance x, so the caption is
        // not pushed aside by it.
        if (slot == 3 && fCloseButton) {
            drawn = QRect(w - b - iw, b + 3, iw, ih);
        } else {
            // An fImageTop of -1 centres the image vertically; other values count from the border.
            const int y = fImageTop == -1 ? (h - ih) / 2 : fImageTop + b;
            drawn = QRect(x, y, iw, ih);
            x += iw + 4;
        }
        list->Draw(canvas, drawn.x(), drawn.y(), fImageIndex[static_cast<size_t>(slot)]);
        // Remembered for mousePressEvent, which tests clicks against the places drawn last.
        fImageRects[static_cast<size_t>(slot)] = drawn;
    }
    if (fImageLeft == -2)
        x = b;
    // Moves just the left edge; the right one stays at the border until a child control shortens
    // it.
    text.setLeft(x);
    fCaptionRight = x;

    if (!fCaption.isEmpty()) {
        // The caption is cut before a control that stands on its line, never drawn under it.
        for (const QObject* object : children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            // isHidden() and not !isVisible(): before the panel itself is on screen none of its
            // children are visible, yet they already claim their place.
            if (!child || child->isHidden() || child->isWindow())
                continue;
            // A control counts when it starts right of the caption and overlaps its height. With
            // one at x 80, the last caption pixel is at 75.
            const QRect g = child->geometry();
            if (g.left() > text.left() && g.top() < text.bottom() && g.bottom() > text.top())
                text.setRight(std::min(text.right(), g.left() - 5));
        }
        const QFont captionFont = CaptionFont();
        canvas.setFont(captionFont);
        canvas.setPen(ToQColor(textColor));
        const QFontMetrics metrics(captionFont);
        const QString shown = metrics.elidedText(fCaption, Qt::ElideRight, text.width());
        canvas.drawText(text,
                        static_cast<int>((fAlignment & Qt::AlignHorizontal_Mask) |
                                         Qt::AlignVCenter | Qt::TextSingleLine),
                        shown);
        // Uses the full caption, so the value can lie beyond the shown text when that was cut.
        fCaptionRight = x + metrics.horizontalAdvance(fCaption);
    }

    // The handler paints over the finished panel and before the buttons copy it, so its drawing
    // also appears beneath buttons that use their parent.
    if (OnPaint)
        OnPaint(this, canvas);
    // The painter has to let go of the image before the nested buttons read from it.
    canvas.end();
    fRequiresUpdate = false;
    RedrawNestedButtons(this);
}

// Walks down through other widgets, nested panels included, and stops at each button. An exception
// ends the walk of the container it happened in, while the container above goes on with its next
// child.
void TAeroPanel::RedrawNestedButtons(QWidget* container)
{
    try {
        for (QObject* child : container->children()) {
            if (auto* button = qobject_cast<TAeroButton*>(child)) {
                button->DoDraw();
                button->update();
            } else if (auto* widget = qobject_cast<QWidget*>(child)) {
                RedrawNestedButtons(widget);
            }
        }
    } catch (...) {
        // One container's failure must not stop the panel's own painting.
    }
}

// repaint() paints before it returns, where update() would wait for the event loop.
void TAeroPanel::FullRefresh()
{
    DoDraw(fColor);
    repaint();
}

void TAeroPanel::DoImageClick(int image)
{
    if (OnImageClick)
        OnImageClick(this, image);
}

void TAeroPanel::paintEvent(QPaintEvent*)
{
    // The ratio is compared because it changes when the window moves to a screen with another
    // scale. A new size is caught by resizeEvent, which marks the image stale.
    if (fRequiresUpdate || fDoubleBuffer.isNull() ||
        fDoubleBuffer.devicePixelRatio() != devicePixelRatioF())
        DoDraw(fColor);
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), fDoubleBuffer);
}

// Does not ask which mouse button was pressed. The handler gets the slot number, so a click on the
// close button arrives as image 3.
void TAeroPanel::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    for (int slot = 0; slot < 4; ++slot) {
        const QRect& r = fImageRects[static_cast<size_t>(slot)];
        // Edges count: right and bottom are the first pixels outside the image.
        if (p.x() >= r.x() && p.x() <= r.x() + r.width() && p.y() >= r.y() &&
            p.y() <= r.y() + r.height())
            DoImageClick(slot);
    }
}

void TAeroPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fRequiresUpdate = true;
    AlignControls();
}

// isVisible() is already true when Qt delivers the show event, so AlignControls gets past its
// visibility check here.
void TAeroPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Fitting waits until the panel shows; children added while it was hidden count now.
    if (fAutoSize)
        AlignControls();
}

void TAeroPanel::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // A child created with this panel as its parent reports here before its own constructor has
    // run to the end. isWidgetType() works at that stage, whereas a cast to the child's final
    // class would fail.
    if (event->type() == QEvent::ChildAdded) {
        if (event->child()->isWidgetType())
            event->child()->installEventFilter(this);
        AlignControls();
    } else if (event->type() == QEvent::ChildRemoved) {
        event->child()->removeEventFilter(this);
        AlignControls();
    }
}

bool TAeroPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A child that changes size or shows or hides moves the others; a moved child changes what
    // an AutoSize panel must hold.
    if (watched->parent() == this) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide ||
            (type == QEvent::Move && fAutoSize))
            AlignControls();
    }
    // The event is passed on, so the child still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void TAeroPanel::SetAutoSize(bool value)
{
    fAutoSize = value;
    AlignControls();
}

void TAeroPanel::ResizeSelf(const QSize& size)
{
    // Stored before resize(), so that when the resize event reaches AlignControls the new size is
    // recognised as the panel's own and not taken for the caller's.
    fOwnSize = size;
    resize(size);
}

// Runs the flow first and the fitting second, because AdjustSize measures the places the flow gave
// out. Moving children and resizing the panel send events that lead back here, and fAligning stops
// that recursion. fExplicitSize keeps what the caller asked for: set to 300 wide and shrunk to 180
// by itself, the panel goes on wrapping at 300 until someone else resizes it.
void TAeroPanel::AlignControls()
{
    if (!(fUseFlowPanel || fAutoSize) || fAligning)
        return;
    fAligning = true;
    // A size the panel did not give itself is the caller's: flows wrap against it.
    if (size() != fOwnSize || !fExplicitSize.isValid())
        fExplicitSize = size();
    const QRect client = rect().adjusted(fBorderWidth, fBorderWidth, -fBorderWidth, -fBorderWidth);
    if (fUseFlowPanel)
        FlowChildren(client);
    if (fAutoSize && isVisible())
        AdjustSize(client);
    fAligning = false;
}

namespace {

// The cell a child occupies in the layout: its geometry, widened by the margins when they are
// switched on.
QRect OuterGeometry(const QWidget* child)
{
    const QRect g = child->geometry();
    if (!AlignWithMargins(child))
        return g;
    return g.marginsAdded(ControlMargins(child));
}

// Dialogs and popups parented to the panel are windows of their own and are left out. The order is
// that of children(), which QWidget's raise() and lower() change, so these also change the flow.
QList<QWidget*> LaidOutChildren(const QWidget& panel)
{
    QList<QWidget*> result;
    for (QObject* object : panel.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !child->isWindow())
            result.append(child);
    }
    return result;
}

} // namespace

void TAeroPanel::FlowChildren(const QRect& clientRect)
{
    const QList<QWidget*> flowing = LaidOutChildren(*this);
    if (flowing.isEmpty())
        return;
    QRect client = clientRect;
    // With an explicit width of 300 and a current one of 180, a client right edge of 179 becomes
    // 299.
    if (fAutoSize) {
        // An AutoSize panel has shrunk or grown to its children; the flow still fills the
        // size its caller asked for, or every pass would wrap differently.
        client.setRight(client.right() + fExplicitSize.width() - width());
        client.setBottom(client.bottom() + fExplicitSize.height() - height());
    }
    // The first direction in a style's name is the way children follow each other, the second the
    // way full rows or columns stack up. The four flags here hold the first, rowsUp and
    // columnsLeft the second.
    const bool leftRight = fFlowStyle == fsLeftRightTopBottom || fFlowStyle == fsLeftRightBottomTop;
    const bool rightLeft = fFlowStyle == fsRightLeftTopBottom || fFlowStyle == fsRightLeftBottomTop;
    const bool topBottom = fFlowStyle == fsTopBottomLeftRight || fFlowStyle == fsTopBottomRightLeft;
    const bool bottomTop = fFlowStyle == fsBottomTopLeftRight || fFlowStyle == fsBottomTopRightLeft;
    const bool startRight =
        fFlowStyle == fsRightLeftTopBottom || fFlowStyle == fsTopBottomRightLeft ||
        fFlowStyle == fsRightLeftBottomTop || fFlowStyle == fsBottomTopRightLeft;
    const bool startBottom =
        fFlowStyle == fsLeftRightBottomTop || fFlowStyle == fsBottomTopLeftRight ||
        fFlowStyle == fsRightLeftBottomTop || fFlowStyle == fsBottomTopRightLeft;
    // Rows move down for top-bottom flows and up for bottom-top ones; columns likewise.
    const bool rowsUp = fFlowStyle == fsLeftRightBottomTop || fFlowStyle == fsRightLeftBottomTop;
    const bool columnsLeft =
        fFlowStyle == fsTopBottomRightLeft || fFlowStyle == fsBottomTopRightLeft;
    const int cLeft = client.left();
    const int cTop = client.top();
    const int cRight = client.left() + client.width();
    const int cBottom = client.top() + client.height();
    int x = startRight ? cRight : cLeft;
    int y = startBottom ? cBottom : cTop;
    // The thickness of the current row or column. Zero means nothing is placed in it yet, and then
    // no wrap happens, so a child larger than the client area still gets a line to itself.
    int maxW = 0;
    int maxH = 0;
    for (QWidget* child : flowing) {
        if (child->isHidden())
            continue;
        const QRect outer = OuterGeometry(child);
        const int w = outer.width();
        const int h = outer.height();
        if (leftRight) {
            // A child whose far edge would touch the client edge wraps already: in a client 200
            // wide the second of two 100-pixel children starts a new row.
            if (maxH > 0 && fAutoWrap && x + w >= cRight) {
                y += rowsUp ? -maxH : maxH;
                maxH = 0;
                x = cLeft;
            }
        } else if (rightLeft) {
            // x is the right end of the free space, so the width comes off before placing. After a
            // wrap the same child has to be placed again, hence cRight - w.
            x -= w;
            if (maxH > 0 && fAutoWrap && x <= 0) {
                y += rowsUp ? -maxH : maxH;
                maxH = 0;
                x = cRight - w;
            }
        } else if (topBottom) {
            if (maxW > 0 && fAutoWrap && y + h >= cBottom) {
                x += columnsLeft ? -maxW : maxW;
                maxW = 0;
                y = cTop;
            }
        } else if (bottomTop) {
            // As in the right-to-left case, y is the lower end of the free space and the height
            // comes off first.
            y -= h;
            if (maxW > 0 && fAutoWrap && y <= 0) {
                x += columnsLeft ? -maxW : maxW;
                maxW = 0;
                y = cBottom - h;
            }
        }
        maxH = std::max(maxH, h);
        maxW = std::max(maxW, w);
        // In these styles x or y marks the far side of the line, so children of different size
        // line up along their right or bottom edges.
        const int placeX = columnsLeft ? x - w : x;
        const int placeY = rowsUp ? y - h : y;
        // The margins stay outside the child: it keeps its size and sits inside its cell.
        child->move(placeX + child->x() - outer.left(), placeY + child->y() - outer.top());
        // The two reversed directions have moved x or y already, before placing.
        if (leftRight)
            x += w;
        if (topBottom)
            y += h;
        // Such a button carries a copy of the panel's background from its old place and has to
        // take a new one after the move.
        if (auto* button = qobject_cast<TAeroButton*>(child); button && button->UseParent())
            button->FullRefresh();
    }
    // For rows that run down, y is the top of the last row: two rows of 24 below a border of 2
    // give 26 + 24 + 2 = 52.
    if (fAutoSizeHeight)
        ResizeSelf(QSize(width(), y + maxH + 2));
}

// Fits the panel around its children that are not hidden; without one it keeps its size, since an
// empty content rectangle would collapse it.
void TAeroPanel::AdjustSize(const QRect& client)
{
    QRect content;
    for (QWidget* child : LaidOutChildren(*this))
        if (!child->isHidden())
            content |= OuterGeometry(child);
    if (content.isNull())
        return;
    // Content that starts inside the client area moves to its corner, so the panel holds
    // exactly its children and the frame around them.
    const QPoint shift = client.topLeft() - content.topLeft();
    if (!shift.isNull())
        for (QWidget* child : LaidOutChildren(*this))
            if (!child->isHidden())
                child->move(child->pos() + shift);
    // The frame is added on both sides: content of 100 × 40 with a border of 2 gives 104 × 44.
    ResizeSelf(QSize(content.width() + 2 * fBorderWidth, content.height() + 2 * fBorderWidth));
}

// --- TAeroButton ---

TAeroButton::TAeroButton(QWidget* parent) : QWidget(parent)
{
    AssertKitThread();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAeroButton::~TAeroButton() = default;

// A point outside all screens falls back to the primary one, and without a screen the result is an
// empty rectangle.
QRect TAeroButton::ScreenGeometryAt(const QPoint& point)
{
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// Opens the menu under the button unless that point lies in the lowest quarter. On a screen 1080
// high that starts at 0 the limit is 810, so a button ending at 900 gets its menu at its top left
// corner.
QPoint TAeroButton::MenuPopupPoint(const QPoint& bottomLeft, const QPoint& topLeft,
                                   const QRect& monitor)
{
    const int limit = static_cast<int>(std::nearbyint(0.75 * monitor.height()));
    return bottomLeft.y() > limit ? topLeft : bottomLeft;
}

// Drawing waits for the paint event, so several setters in a row cost one redraw.
void TAeroButton::MarkForRedraw()
{
    fRequiresUpdate = true;
    update();
}

void TAeroButton::SetStyle(TAeroButtonStyle value)
{
    fStyle = value;
    MarkForRedraw();
}

void TAeroButton::SetAeroStyle(TAeroStyle value)
{
    fAeroStyle = value;
    MarkForRedraw();
}

void TAeroButton::SetAeroDirection(TAeroDirection value)
{
    fAeroDirection = value;
    MarkForRedraw();
}

void TAeroButton::SetColor(TColor value)
{
    fColor = value;
    MarkForRedraw();
}

void TAeroButton::SetFontColor(TColor value)
{
    fFontColor = value;
    MarkForRedraw();
}

void TAeroButton::SetCaption(const QString& value)
{
    fCaption = value;
    // Resizing comes before the mark, so the redraw uses the new size.
    UpdateAutoSize();
    MarkForRedraw();
}

void TAeroButton::SetImageIndex(int value)
{
    fImageIndex = value;
    UpdateAutoSize();
    MarkForRedraw();
}

void TAeroButton::SetImages(const TImageList* value)
{
    fImages = value;
    UpdateAutoSize();
    MarkForRedraw();
}

// The icon is drawn only when no image list is set, and it has no part in the size calculations.
void TAeroButton::SetIcon(const QImage* value)
{
    fIcon = value;
    MarkForRedraw();
}

void TAeroButton::SetHasSubFolderArrow(bool value)
{
    fHasSubFolderArrow = value;
    MarkForRedraw();
}

void TAeroButton::SetDrawEdges(bool value)
{
    fDrawEdges = value;
    MarkForRedraw();
}

void TAeroButton::SetDrawEdgesType(TDrawEdges value)
{
    fDrawEdgesType = value;
    MarkForRedraw();
}

void TAeroButton::SetUseParent(bool value)
{
    fUseParent = value;
    MarkForRedraw();
}

void TAeroButton::SetCheveronDirection(TDrawEdge value)
{
    fCheveronDirection = value;
    MarkForRedraw();
}

void TAeroButton::SetAutoSize(bool value)
{
    fAutoSize = value;
    // Setting the same caption again measures the button and resizes it at once.
    SetCaption(fCaption);
}

void TAeroButton::SetFlat(bool value)
{
    fFlat = value;
    MarkForRedraw();
}

void TAeroButton::SetDropDownMenu(QMenu* value)
{
    fDropDownMenu = value;
    // Null takes the menu away, and with it the arrow and the 16 pixels reserved for it in the
    // size.
    if (value) {
        // The menu takes the release that ends the press; the button settles when it closes.
        connect(value, &QMenu::aboutToHide, this, [this] {
            fState = underMouse() ? bsHot : bsNormal;
            MarkForRedraw();
        });
    }
    MarkForRedraw();
}

// Sets the state without a repaint. While fDown is on, DoDraw puts an enabled button back to
// pressed, whatever mouse events did to the state in between.
void TAeroButton::SetDown(bool value)
{
    fDown = value;
    fState = value ? bsPressed : bsNormal;
}

void TAeroButton::SetDisabledGray(bool value)
{
    fDisabledGray = value;
    MarkForRedraw();
}

void TAeroButton::SetTextShadow(bool value)
{
    fTextShadow = value;
    MarkForRedraw();
}

QFont TAeroButton::TextFont() const
{
    return DefaultFaceFont(font());
}

// The size the content needs, without applying it. A caption 50 wide, an image of 16 and an arrow
// give 50 + 10 + 20 + 16 = 96. With a caption the height follows the text alone; with neither
// caption nor images the result is (-1, -1), meaning no wish.
QPoint TAeroButton::GetDesiredSize() const
{
    const bool extra = fHasSubFolderArrow || fDropDownMenu;
    if (!fCaption.isEmpty()) {
        const QFontMetrics metrics(TextFont());
        int w = metrics.horizontalAdvance(fCaption) + 10;
        const int h = metrics.height() + 6;
        if (fImages)
            w += fImages->Width() + 4;
        if (extra)
            w += 16;
        return QPoint(w, h);
    }
    if (fImages)
        return QPoint(fImages->Width() + 4, fImages->Height() + 4);
    return QPoint(-1, -1);
}

void TAeroButton::UpdateAutoSize()
{
    if (!fAutoSize)
        return;
    const QFontMetrics metrics(TextFont());
    const int textWidth = metrics.horizontalAdvance(fCaption);
    // The same sum as in GetDesiredSize, where 14 is the 10 around the text and the 4 beside the
    // image; the two have to change together.
    int w = fImages ? textWidth + fImages->Width() + 14 : textWidth + 10;
    if (fHasSubFolderArrow || fDropDownMenu)
        w += 16;
    const int h = metrics.height() + 6;
    if (w != width() || h != height())
        resize(w, h);
}

// -1 asks for the default place: 4 from the left, or centred vertically.
void TAeroButton::DrawImage(QPainter& canvas, int x, int y)
{
    if (x == -1)
        x = 4;
    if (fImages) {
        if (y == -1)
            y = (height() - fImages->Height()) / 2;
        fImages->Draw(canvas, x, y, fImageIndex, isEnabled());
    } else if (fIcon && !fIcon->isNull()) {
        // The size in logical pixels, so an icon of 32 pixels with ratio 2 takes up 16.
        const QSizeF size = fIcon->deviceIndependentSize();
        if (y == -1)
            y = (height() - static_cast<int>(size.height())) / 2;
        canvas.drawImage(QRectF(QPointF(x, y), size), *fIcon);
    }
}

// Does nothing and leaves the flag as it came, so DoDraw goes on with the standard content.
void TAeroButton::DrawCustomContent(QPainter&, bool&)
{
}

// Finds the nearest panel above, however many plain widgets lie between, which matches the way
// RedrawNestedButtons comes down.
TAeroPanel* TAeroButton::ParentPanel() const
{
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* panel = qobject_cast<TAeroPanel*>(p))
            return panel;
    }
    return nullptr;
}

void TAeroButton::DoDraw()
{
    AssertKitThread();
    FitBuffer(fDoubleBuffer, *this);
    // Cleared before drawing, so a setter called while the content is drawn still leads to another
    // redraw.
    fRequiresUpdate = false;
    // The enabled flag overrules the state mouse events left behind, and a button enabled again
    // starts from normal. The check of fDown comes last so that a held button looks pressed again.
    if (!isEnabled())
        fState = bsDisabled;
    else if (fState == bsDisabled)
        fState = bsNormal;
    if (fDown && isEnabled())
        fState = bsPressed;

    const int w = width();
    const int h = height();
    // A button drawn over its panel takes the panel's colour for its own states too: a light
    // default under a white caption on a dark bar would leave the caption unreadable.
    TAeroPanel* parentPanel = fUseParent ? ParentPanel() : nullptr;
    const TColor ownColor = parentPanel ? parentPanel->Color() : fColor;
    TColor background;
    TColor text;
    if (isEnabled()) {
        background = ownColor;
        text = fFontColor == clWindowText ? ContrastTextColor(ownColor) : fFontColor;
    } else if (fDisabledGray) {
        background = 0xBBBBBB;
        text = fFontColor == clWindowText ? ContrastTextColor(0xBBBBBB) : fFontColor;
    } else {
        background = ownColor;
        text = 0xC0C0C0;
    }
    // Normal and disabled buttons get no shift in luminance.
    const int offset = fState == bsHot       ? fLumaOffsetHot
                       : fState == bsPressed ? fLumaOffsetPressed
                                             : 0;

    QPainter canvas(&fDoubleBuffer);
    const QFont textFont = TextFont();
    canvas.setFont(textFont);
    const QRect full(0, 0, w, h);
    int eLeft = 0, eTop = 0, eRight = w, eBottom = h;
    // As in the panel, edges that are not wanted are moved outside the image and clipped.
    if (!(fDrawEdgesType & EdgeBit(deLeft)))
        --eLeft;
    if (!(fDrawEdgesType & EdgeBit(deTop)))
        --eTop;
    if (!(fDrawEdgesType & EdgeBit(deRight)))
        ++eRight;
    if (!(fDrawEdgesType & EdgeBit(deBottom)))
        ++eBottom;
    const QRect edge = Edges(eLeft, eTop, eRight, eBottom);
    // Zero width is enough: DrawAeroSeparator uses the left edge, the top and the height.
    const QRect subFolderSeparator(w - 16, 0, 0, h);

    // The colour under the caption, which the caption must read on.
    TColor fill = ChangeLuminance(ColorToRGB(background), offset);
    // The resting look. A separator stays here in every state, so it shows no hover or press.
    if (fState == bsNormal || fState == bsDisabled || fStyle == bsSeparator) {
        TAeroPanel* panel = parentPanel;
        fill = ColorToRGB(panel ? panel->Color() : background);
        // Before the panel has drawn itself there is nothing to copy and the button paints its own
        // background; the panel's DoDraw redraws the button afterwards.
        if (panel && !panel->DoubleBuffer().isNull()) {
            const QPoint origin = mapTo(panel, QPoint(0, 0));
            const QImage& source = panel->DoubleBuffer();
            const qreal ratio = source.devicePixelRatio();
            // Source rectangles count in the image's device pixels: a button of 40 × 20 at (10, 5)
            // copies 80 × 40 from (20, 10) at ratio 2.
            const QRectF sourceRect(origin.x() * ratio, origin.y() * ratio, w * ratio, h * ratio);
            canvas.drawImage(QRectF(0, 0, w, h), source, sourceRect);
            if (fHasSubFolderArrow)
                DrawAeroSeparator(canvas, subFolderSeparator);
        } else if (fFlat) {
            DrawAeroBackground(canvas, full, asNone, fAeroDirection, background);
        } else if (fDrawEdges) {
            DrawAeroFrame(canvas, edge, fAeroStyle, fAeroDirection, background, 0, false);
        } else {
            DrawAeroBackground(canvas, full, fAeroStyle, fAeroDirection, background);
        }
    } else if (fHasSubFolderArrow) {
        DrawAeroFrame(canvas, full, fAeroStyle, fAeroDirection, background, offset, false);
        DrawAeroSeparator(canvas, subFolderSeparator);
    } else {
        DrawAeroFrame(canvas, edge, fAeroStyle, fAeroDirection, background, offset, false);
    }

    bool drawDefault = true;
    DrawCustomContent(canvas, drawDefault);
    if (!drawDefault)
        return;

    switch (fStyle) {
    case bsSeparator:
        DrawAeroSeparator(canvas, QRect(0, 0, w, h));
        break;
    case bsCheveron: {
        // Two glyphs, 4 pixels apart along the way they point, form a double chevron.
        const int x0 = (w - 6) / 2;
        const int y0 = (h - 6) / 2;
        const TColor color = ChangeLuminance(background, -50);
        DrawChevronGlyph(canvas, fCheveronDirection, color, x0, y0);
        if (fCheveronDirection == deLeft || fCheveronDirection == deRight)
            DrawChevronGlyph(canvas, fCheveronDirection, color, x0 + 4, y0);
        else
            DrawChevronGlyph(canvas, fCheveronDirection, color, x0, y0 + 4);
        break;
    }
    case bsButton: {
        int textOffset = 0;
        if (fImages) {
            int x = 4;
            // Without a caption the image is centred in what the arrow leaves free: in a button 56
            // wide with an arrow, a 16-pixel image starts at 12.
            if (fCaption.isEmpty())
                x = fHasSubFolderArrow ? (w - fImages->Width() - 16) / 2
                                       : (w - fImages->Width()) / 2;
            DrawImage(canvas, x, (h - fImages->Height()) / 2);
            textOffset = fImages->Width();
        } else if (fIcon && !fIcon->isNull()) {
            DrawImage(canvas, 4, -1);
            textOffset = static_cast<int>(fIcon->deviceIndependentSize().width());
        }
        if (!fCaption.isEmpty()) {
            const QFontMetrics metrics(textFont);
            const int textHeight = metrics.height();
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
            const int textTop = (h - textHeight) / 2;
            // A caption wider than the button ends in an ellipsis, not in a cut letter.
            const int room = w - textOffset - 8 - (fHasSubFolderArrow ? 16 : 4);
            // A button 100 wide with a 16-pixel image and no sub-folder arrow leaves 100 - 16 - 8
            // - 4 = 72 pixels, starting at x 24. The text is cut to fit here, so the wide
            // rectangles below do not have to clip it.
            const QString caption = metrics.elidedText(fCaption, Qt::ElideRight, room);
            // One pixel down and to the right, and drawn first so the caption lies on top of it.
            if (fTextShadow) {
                canvas.setPen(ToQColor(ChangeLuminance(background, -50)));
                canvas.drawText(QRect(textOffset + 9, textTop + 1, w * 4, textHeight), flags,
                                caption);
            }
            TColor captionColor = 0xC0C0C0;
            if (isEnabled())
                captionColor = text;
            else if (fDisabledGray)
                captionColor = ChangeLuminance(text, -25);
            // Hovered, pressed or disabled, the caption reads on what is under it.
            captionColor = ReadableTextColor(ColorToRGB(captionColor), fill);
            canvas.setPen(ToQColor(captionColor));
            canvas.drawText(QRect(textOffset + 8, textTop, w * 4, textHeight), flags, caption);
        }
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(ToQColor(text));
        canvas.setRenderHint(QPainter::Antialiasing);
        if (fHasSubFolderArrow) {
            const int x = w - 10;
            const int y = (h - 8) / 2;
            // Points right: in a button of 100 × 24 the corners are (90, 8), (94, 12) and (90,
            // 16).
            const QPoint points[3] = {{x, y}, {x + 4, y + 4}, {x, y + 8}};
            canvas.drawPolygon(points, 3);
        }
        if (fDropDownMenu) {
            const int x = w - 10;
            const int y = (h - 4) / 2;
            // Points down, with its tip 4 pixels below the base.
            const QPoint points[3] = {{x - 4, y}, {x + 4, y}, {x, y + 4}};
            canvas.drawPolygon(points, 3);
        }
        canvas.setBrush(Qt::NoBrush);
        break;
    }
    }
}

void TAeroButton::FullRefresh()
{
    DoDraw();
    repaint();
}

void TAeroButton::paintEvent(QPaintEvent*)
{
    if (fRequiresUpdate || fDoubleBuffer.isNull() ||
        fDoubleBuffer.devicePixelRatio() != devicePixelRatioF())
        DoDraw();
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), fDoubleBuffer);
}

void TAeroButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // A disabled button ignores the pointer here; changeEvent catches up on the hover once it is
    // enabled.
    if (isEnabled()) {
        fState = bsHot;
        MarkForRedraw();
    }
}

void TAeroButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Also while disabled (a click that disabled the button, a modal dialog): enabled again
    // later, it must not still look hovered.
    if (fState == bsHot || (fState == bsPressed && !fDown))
        fState = bsNormal;
    MarkForRedraw();
}

void TAeroButton::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    fState = bsPressed;
    // Shows the pressed look before the menu opens.
    FullRefresh();
    if (event->button() != Qt::LeftButton || fStyle != bsButton || !fDropDownMenu)
        return;
    const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    // popup() returns at once, so the button stays pressed until the menu's aboutToHide settles
    // its state. ScreenGeometry, when set, replaces the lookup of the screen.
    fDropDownMenu->popup(
        MenuPopupPoint(bottomLeft, topLeft,
                       ScreenGeometry ? ScreenGeometry(bottomLeft) : ScreenGeometryAt(bottomLeft)));
}

void TAeroButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    const bool inside = rect().contains(event->position().toPoint());
    // A press dragged off the button and released there is a change of mind, not a click.
    fState = inside ? bsHot : bsNormal;
    FullRefresh();
    if (event->button() != Qt::LeftButton || !inside)
        return;
    // The click handler may delete the button; the guarded pointer turns null then, and no member
    // may be touched after that.
    QPointer<TAeroButton> self(this);
    if (OnClick)
        OnClick(this);
    if (!self)
        return;
    // A dialog the click opened took the pointer away and the leave with it: the button
    // looks hovered only if the pointer is still over it.
    if (!fDown && fState == bsHot && !rect().contains(mapFromGlobal(QCursor::pos()))) {
        fState = bsNormal;
        MarkForRedraw();
    }
    // The 16 pixels of the sub-folder arrow belong to OnClick alone: in a button 100 wide a
    // release at x 84 or beyond does not reach OnButtonClick. This call comes last, so nothing
    // here uses the button after its handler.
    if (fStyle == bsButton && OnButtonClick &&
        !(fHasSubFolderArrow && event->position().x() >= width() - 16))
        OnButtonClick(this);
}

void TAeroButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // The pointer may have entered while the button was disabled, so the hover is asked for
        // anew. The opposite change needs no state here, as DoDraw sets the disabled one.
        if (isEnabled() && !fDown)
            fState = underMouse() ? bsHot : bsNormal;
        MarkForRedraw();
    }
}
