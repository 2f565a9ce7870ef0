/*
 * Draws a button that shows a chosen colour and opens a popup of colour cells next to it. The
 * button keeps the selected colour and the dropped state; the popup keeps a model that does
 * layout, hit testing, hover and selection, turns input into calls on that model and paints from
 * it. SetDroppedDown hands the current colour to the popup before showing it, and a choice travels
 * back through EndSelection to SetSelectionColor before the popup closes. OnDropChanged and the
 * choice handlers may free the button, so code that goes on after them first checks a QPointer.
 */
#include "controls/ColorPickerButton.h"

#include "controls/AeroPaint.h"
#include "controls/EdgePaint.h"
#include "controls/KitThread.h"
#include "controls/QuickHelpBalloon.h"
#include "platform/ScreenColorPicker.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QScreen>
#include <algorithm>
#include <memory>

namespace {

constexpr TColor clBtnText = 0xFF000012;
constexpr TColor FrameGrey = 0x808080;

void Edge(QPainter& painter, QRect rect, uint32_t edge)
{
    if (rect.width() > 0 && rect.height() > 0)
        DrawEdge(painter, rect, edge, BF_RECT);
}

void RaisedInner(QPainter& p, const QRect& r)
{
    Edge(p, r, BDR_RAISEDINNER);
}
void SunkenOuter(QPainter& p, const QRect& r)
{
    Edge(p, r, BDR_SUNKENOUTER);
}
void RaisedEdge(QPainter& p, const QRect& r)
{
    Edge(p, r, EDGE_RAISED);
}
void SunkenEdge(QPainter& p, const QRect& r)
{
    Edge(p, r, EDGE_SUNKEN);
}
// An etched horizontal line: shadow over highlight.
void EtchedLine(QPainter& p, int left, int right, int y)
{
    if (right <= left)
        return;
    // The right end is exclusive, and the highlight lies at y + 1, so the line takes two rows.
    p.fillRect(QRect(left, y, right - left, 1), ToQColor(clBtnShadow));
    p.fillRect(QRect(left, y + 1, right - left, 1), ToQColor(clBtnHighlight));
}

// Finds the shortcut letter of a caption in upper case, stepping over doubled ampersands. In "Fish
// && &Chips" the first pair is skipped as a whole and the third ampersand gives C. A text without
// a shortcut, or with a lone ampersand at its end, gives a null character.
QChar Accelerator(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

QImage LoadPicture(const QString& name, qreal ratio)
{
    // There are two densities only: a ratio of 1.25 already takes the @2x picture. The picture is
    // marked with its own density, 2, and not with the screen's, so its logical size is the same
    // in both cases.
    const bool dense = ratio > 1.0;
    QImage image(
        QStringLiteral(":/controls/%1%2.png").arg(name, dense ? QStringLiteral("@2x") : QString()));
    image.setDevicePixelRatio(dense ? 2.0 : 1.0);
    return image;
}

// Holds the cursor in a function of its own so that ColorPickCursor, which makes it, and
// FreePickCursor, which frees it at shutdown, share one pointer.
std::unique_ptr<QCursor>& PickCursor()
{
    static std::unique_ptr<QCursor> cursor;
    return cursor;
}

void FreePickCursor()
{
    PickCursor().reset();
}

} // namespace

QImage ColorPickPicture(qreal devicePixelRatio)
{
    return LoadPicture(QStringLiteral("COLORPICK"), devicePixelRatio);
}

const QCursor& ColorPickCursor()
{
    AssertKitThread();
    std::unique_ptr<QCursor>& cursor = PickCursor();
    // The cursor is made on the first call, with the density the primary screen has at that
    // moment, and is kept until the application ends. The routine that frees it is registered in
    // the same step, so once for each cursor made.
    if (!cursor) {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage image = LoadPicture(QStringLiteral("COLORPICK_CURSOR"),
                                         screen ? screen->devicePixelRatio() : 1.0);
        cursor = std::make_unique<QCursor>(QPixmap::fromImage(image), 8, 22);
        // A cursor outliving the application object would free its handle too late.
        qAddPostRoutine(FreePickCursor);
    }
    return *cursor;
}

// ---------------------------------------------------------------------------------------------
// TColorPopup

TColorPopup::TColorPopup(TColorPickerButton* button) : QWidget(button, Qt::Popup), fButton(button)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves would arrive only while a button is held, and cells could not light
    // up under the pointer.
    setMouseTracking(true);
    setFont(QApplication::font());
    AdjustWindow();
}

// The texts are measured here in the popup's font and given to the model, which derives the
// rectangles from them; an empty text counts as size zero. The window then takes the model's width
// and height. The setters for texts, spacing and system colours run this after each change, so
// that cells and window agree.
void TColorPopup::AdjustWindow()
{
    const QFontMetrics metrics(font());
    const auto measure = [&](const QString& text) {
        return text.isEmpty() ? QSize(0, 0)
                              : metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, text);
    };
    fModel.Layout(measure(fModel.DefaultText()), measure(fModel.CustomText()));
    resize(fModel.WindowRect().width(), fModel.PopupHeight());
}

void TColorPopup::SetSpacing(int value)
{
    // Compares the model's own spacing before and after, not the argument, so a value the model
    // does not take as given causes no needless layout.
    const int old = fModel.Spacing();
    fModel.SetSpacing(value);
    if (fModel.Spacing() != old) {
        AdjustWindow();
        update();
    }
}

void TColorPopup::SetSelectedColor(TColor value)
{
    // Selecting a colour can open or close the custom area, which changes the popup's height, so a
    // visible popup has to be placed anew. A hidden one is placed when SetDroppedDown shows it.
    const bool wasOpen = fModel.CustomAreaOpen();
    fModel.SetSelectedColor(value);
    if (isVisible() && wasOpen != fModel.CustomAreaOpen())
        ShowPopupAligned();
    update();
}

// Puts the popup under the button, one pixel to its left, and moves it when the screen is too
// small. For a screen 1000 high, a popup 300 high and a button from 900 to 921, it starts at 922
// and would end past 1000; moved up to 700 it would cover the button, so it goes to 900 - 300 =
// 600, just above it. The left edge is checked last and wins when the popup is wider than the
// screen.
QRect TColorPopup::PlaceBelow(const QRect& buttonRect, QSize size, const QRect& screen)
{
    QRect r(QPoint(buttonRect.left() - 1, buttonRect.bottom() + 1), size);
    const int screenBottom = screen.y() + screen.height();
    const int screenRight = screen.x() + screen.width();
    if (r.y() + r.height() > screenBottom) {
        r.moveTop(screenBottom - r.height());
        if (r.y() < buttonRect.top())
            r.moveTop(buttonRect.top() - r.height());
    }
    if (r.x() + r.width() > screenRight)
        r.moveLeft(screenRight - r.width());
    if (r.x() < screen.x())
        r.moveLeft(screen.x());
    return r;
}

void TColorPopup::ShowPopupAligned()
{
    const QSize size(fModel.WindowRect().width(), fModel.PopupHeight());
    QScreen* screen = fButton->screen();
    // With no screen to ask, a huge rectangle takes its place, so PlaceBelow finds room below and
    // to the right.
    const QRect available =
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1 << 20, 1 << 20));
    const QRect buttonRect(fButton->mapToGlobal(QPoint(0, 0)), fButton->size());
    // The geometry is set before show(), so the popup does not appear first at its former place.
    setGeometry(PlaceBelow(buttonRect, size, available));
    if (!isVisible())
        show();
    update();
}

void TColorPopup::SelectCell(int index)
{
    if (fModel.SelectedIndex() == index)
        return;
    const bool wasOpen = fModel.CustomAreaOpen();
    fModel.SetSelectedIndex(index);
    if (wasOpen != fModel.CustomAreaOpen())
        ShowPopupAligned();
    update();
}

// Ends the popup's work. With cancel the colour stays as it is; otherwise the model says whether
// the choice is a colour, the default entry or neither. The choice is reported before closing, so
// OnChange and OnDefaultSelect run while the button still counts as dropped down. The close goes
// through SetDroppedDown, where OnDropChanging can still refuse it.
void TColorPopup::EndSelection(bool cancel)
{
    const QPointer<TColorPickerButton> button = fButton;
    if (!cancel) {
        const TColorPopupModel::TEndResult result = fModel.EndResult();
        if (result.Action == TColorPopupModel::eaSetColor)
            fButton->SetSelectionColor(result.Color);
        else if (result.Action == TColorPopupModel::eaDefaultSelect)
            fButton->DoDefaultSelect();
    }
    // A handler may have freed the button (and this popup with it).
    if (button)
        button->SetDroppedDown(false);
}

void TColorPopup::PickScreenColor()
{
    EndSelection(true);
    const QPointer<TColorPickerButton> button = fButton;
    const QPointer<TColorPopup> self = this;
    // The callback holds guarded pointers, because the button or the popup may be gone when the
    // colour arrives. Without a colour nothing changes.
    ScreenColorPicker().Pick(ColorPickCursor(), [button, self](std::optional<TColor> color) {
        if (!color || !button)
            return;
        if (self)
            self->fModel.SetCurrentColor(*color);
        button->SetSelectionColor(*color);
    });
}

bool TColorPopup::event(QEvent* event)
{
    // Returning true for the tooltip event keeps QWidget from showing the widget's plain tooltip
    // as well.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        ShowHintAt(help->pos(), help->globalPos());
        return true;
    }
    return QWidget::event(event);
}

void TColorPopup::ShowHintAt(QPoint pos, QPoint globalPos)
{
    if (!fButton->ShowHint()) {
        CancelHelpHint();
        return;
    }
    // OnHint receives the cell number and may fill in a text; when there is no handler, or it
    // leaves the text empty, the fallback is used.
    const auto buttonHint = [&](int cell, const QString& fallback) {
        QString hint;
        if (fButton->OnHint)
            fButton->OnHint(fButton, cell, hint);
        return hint.isEmpty() ? fallback : hint;
    };
    const int index = fModel.HitTest(pos);
    QString text;
    QRect area;
    int hideMs = 0;
    QPoint at = globalPos;
    if (index >= 0 && fModel.IsShownCell(index)) {
        text = ColorCellName(index);
        area = fModel.CellRect(index);
    } else if (index == ciDefault || index == ciCustom) {
        text = buttonHint(index, GetShortHint(fButton->toolTip()));
        area = fModel.CellRect(index);
    } else if (fModel.CustomAreaOpen() && fModel.SliderRect().contains(pos)) {
        text = fModel.IntensityHint();
        const QRect slider = fModel.SliderRect();
        // The hint goes to the right edge of the slider, a little above the pointer, so it leaves
        // the slider itself in view.
        at = mapToGlobal(QPoint(slider.x() + slider.width(), pos.y() - 8));
        area = QRect(slider.x(), pos.y(), slider.width(), 1);
        hideMs = 5000;
    } else if (fModel.CustomAreaOpen() &&
               (fModel.BWCombRect().contains(pos) || fModel.ColorCombRect().contains(pos))) {
        // The combs have to exist before they can be searched for a hint.
        fModel.CreateCombs();
        if (const std::optional<QString> comb = fModel.CombHint(pos, fLeftDown))
            text = *comb;
        else
            text = buttonHint(ciNone, QString());
        area = QRect(pos, QSize(1, 1));
        hideMs = 5000;
    } else {
        text = buttonHint(ciNone, QString());
        area = QRect(pos, QSize(1, 1));
    }
    if (text.isEmpty()) {
        CancelHelpHint();
        return;
    }
    ShowHelpHint(this, text, at, area, hideMs);
}

void TColorPopup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int index = fModel.HitTest(pos);
    // SetHoverIndex tells whether the hovered cell changed, so moves within one cell cause no
    // repaint.
    if (fModel.SetHoverIndex(index))
        update();
    // With the left button held over no cell, the move is a drag across the combs or the slider
    // and goes to the model, which follows the pointer.
    if (index == ciNone && rect().contains(pos) && (event->buttons() & Qt::LeftButton) &&
        fModel.CustomAreaOpen()) {
        fModel.HandleCustomColors(pos);
        update();
    }
}

void TColorPopup::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // A popup window also receives presses made outside it; such a press closes it without a
    // choice.
    if (!rect().contains(pos)) {
        // A press on the button that opened us only closes: it must not open us again.
        const QRect buttonRect(fButton->mapToGlobal(QPoint(0, 0)), fButton->size());
        if (buttonRect.contains(event->globalPosition().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay);
        EndSelection(true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    fLeftDown = true;
    // A press on a cell only marks it: the cell is taken on release. The combs and the slider
    // react at once, so that a drag can start from the press.
    fModel.SetHoverIndex(fModel.HitTest(pos));
    if (fModel.HoverIndex() == ciNone && fModel.CustomAreaOpen())
        fModel.HandleCustomColors(pos);
    update();
}

void TColorPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    fLeftDown = false;
    // The mode tells what the press began on. It has to be read before the reset, because combPick
    // below depends on it.
    const TSelectionMode mode = fModel.SelectionMode();
    fModel.SetSelectionMode(TSelectionMode::smNone);
    const int index = rect().contains(pos) ? fModel.HitTest(pos) : ciNone;
    fModel.SetHoverIndex(index);
    const QRect defaultRect = fModel.DefaultTextRect();
    // The last 20 pixels of the default row belong to the eyedropper. For a row at x 4 and 150
    // wide, a release beyond 134 starts the screen pick, and anything left of that is the default
    // entry. PaintDefaultCell uses the same 20, so the two must change together.
    if (index == ciDefault && pos.x() > defaultRect.x() + defaultRect.width() - 20) {
        // The pick's colour is the whole choice: no default selection follows it.
        PickScreenColor();
        return;
    }
    // CustomIndex is 0 while no comb is chosen. With one chosen, a release over no cell still has
    // to be looked at, since combs are not cells and HitTest does not report them.
    const bool customWithComb = fModel.SelectedIndex() == ciCustom && fModel.CustomIndex() != 0;
    if (index != ciNone || customWithComb) {
        if (index != ciNone)
            SelectCell(index);
        const int selected = fModel.SelectedIndex();
        const bool combPick = mode == TSelectionMode::smColor || mode == TSelectionMode::smBW;
        // A swatch, the default entry or a picked comb completes the choice and closes the popup.
        // The custom cell on its own only opens its area, and a drag that began on neither kind of
        // comb leaves the popup open for further changes.
        if ((selected == ciCustom && combPick) || selected == ciDefault || selected >= 0) {
            EndSelection(false);
            return;
        }
    }
    update();
}

void TColorPopup::keyPressEvent(QKeyEvent* event)
{
    // The keyboard goes on from the cell under the pointer or the last arrow key, and from the
    // selected cell when nothing is hovered.
    const int from = fModel.HoverIndex() != ciNone ? fModel.HoverIndex() : fModel.SelectedIndex();
    if (event->modifiers() & Qt::AltModifier) {
        // A key without text gives a null character, and so does Accelerator for a caption without
        // a shortcut. The isNull tests below keep those two from matching each other.
        const QChar key = event->text().isEmpty() ? QChar() : event->text().at(0).toUpper();
        if (!key.isNull() && key == Accelerator(fModel.DefaultText()) && fModel.HasDefaultCell()) {
            SelectCell(ciDefault);
            EndSelection(false);
            return;
        }
        // The default shortcut chooses and closes, while this one only selects the custom cell, so
        // that the user can go on to pick a comb.
        if (!key.isNull() && key == Accelerator(fModel.CustomText()) && fModel.HasCustomCell() &&
            fModel.SelectedIndex() != ciCustom) {
            SelectCell(ciCustom);
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        SelectCell(from);
        EndSelection(false);
        return;
    case Qt::Key_Escape:
        EndSelection(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Arrow keys move only the hover mark; the selection follows when Enter or Space is
        // pressed.
        fModel.SetHoverIndex(fModel.KeyTarget(event->key(), from));
        update();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TColorPopup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    fLeftDown = false;
    fModel.SetHoverIndex(ciNone);
    // Still dropped down here means that the popup was hidden by something other than
    // SetDroppedDown, so the button has yet to learn of it. SetDroppedDown clears the flag before
    // it hides the popup and therefore does not get here.
    if (fButton->DroppedDown())
        fButton->PopupClosed();
}

void TColorPopup::PaintCellFrame(QPainter& painter, const QRect& rect, int index)
{
    const bool selected = fModel.SelectedIndex() == index;
    const bool hover = fModel.HoverIndex() == index;
    // For the fill hover wins over selection, and for the edge selection wins over hover: a
    // selected cell under the pointer has the plain face colour but stays sunken.
    painter.fillRect(rect, ToQColor(selected && !hover ? clBtnHighlight : clBtnFace));
    if (selected || (hover && fLeftDown))
        SunkenOuter(painter, rect);
    else if (hover)
        RaisedInner(painter, rect);
}

void TColorPopup::PaintColorCell(QPainter& painter, int index)
{
    const QRect cell = fModel.CellRect(index);
    PaintCellFrame(painter, cell, index);
    const int inset = fModel.Margin() + 1;
    const QRect swatch = cell.adjusted(inset, inset, -inset, -inset);
    painter.fillRect(swatch, ToQColor(ColorCellColor(index)));
    FrameRect(painter, swatch, FrameGrey);
}

void TColorPopup::PaintDefaultCell(QPainter& painter)
{
    const QRect all = fModel.DefaultTextRect();
    // The text part gives up 20 pixels on the right: 16 for the eyedropper and 4 as a gap.
    const QRect body = all.adjusted(0, 0, -20, 0);
    painter.fillRect(body, ToQColor(clBtnFace));
    PaintCellFrame(painter, body.adjusted(1, 1, -1, -1), ciDefault);
    const int inset = fModel.Margin() + 1;
    FrameRect(painter, body.adjusted(inset, inset, -inset, -inset), clBtnShadow);
    painter.setPen(ToQColor(clBtnText));
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     fModel.DefaultText());

    // The eyedropper: a small button of its own at the right end.
    const QRect square(all.x() + all.width() - 16, all.y(), 16, all.height());
    painter.fillRect(square, ToQColor(clBtnFace));
    const QRect inner = square.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, ToQColor(clBtnHighlight));
    if (fModel.HoverIndex() == ciDefault)
        RaisedInner(painter, inner);
    const QImage picture = ColorPickPicture(devicePixelRatioF());
    const QSizeF pictureSize = picture.deviceIndependentSize();
    const int y = inner.y() + (inner.height() - static_cast<int>(pictureSize.height())) / 2;
    painter.drawImage(QPoint(square.x(), y), picture);
}

void TColorPopup::PaintCustomCell(QPainter& painter)
{
    const QRect rect = fModel.CustomTextRect();
    const int m = fModel.Margin();
    painter.fillRect(rect, ToQColor(clBtnFace));
    EtchedLine(painter, rect.x(), rect.x() + rect.width(), rect.y() - 2 * m);
    const QRect body = rect.adjusted(1, 0, -1, 0);
    PaintCellFrame(painter, body, ciCustom);
    // Centred on the cell while that leaves the swatch free, else beside the swatch.
    const QRect swatch = fModel.CustomColorRect();
    QRect textRect = body;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(fModel.CustomText());
    // The left side is where centred text would end, counted from the start of the body. For a
    // body at 5 and 150 wide, a swatch at 120 and a margin of 2, the limit is 113: a text of 60
    // ends at 105 and stays centred, while one of 90 would end at 120, so its rectangle is cut to
    // end at pixel 117.
    if ((body.width() + textWidth) / 2 > swatch.x() - body.x() - m)
        textRect.setRight(swatch.x() - m - 1);
    painter.setPen(ToQColor(clBtnText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     fModel.CustomText());
    if (const std::optional<TColor> color = fModel.CustomColor()) {
        painter.fillRect(swatch, ToQColor(*color));
        FrameRect(painter, swatch, FrameGrey);
    } else {
        // Without a custom colour the swatch is an empty frame.
        FrameRect(painter, swatch, clBtnShadow);
    }
}

namespace {

// Builds a hexagon standing on a corner, with size as its full height. For size 20 the first
// corner is (0, 10) from the centre and the next about (8.7, 5), which makes it 20 high and about
// 17.3 wide.
QPolygonF Hexagon(QPointF center, double size)
{
    QPolygonF polygon;
    for (int i = 0; i < 6; ++i) {
        const double angle = qDegreesToRadians(90.0 - 60.0 * i);
        polygon << center + QPointF(size * 0.5 * std::cos(angle), size * 0.5 * std::sin(angle));
    }
    return polygon;
}

void OutlineChosen(QPainter& painter, const QPolygonF& hexagon)
{
    // Exclusive-or with white stays visible on every comb colour.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(hexagon);
    painter.restore();
}

} // namespace

void TColorPopup::PaintCustomArea(QPainter& painter)
{
    fModel.CreateCombs();
    const int c = fModel.CombSize();
    // Comb centres are whole pixels; half a pixel more puts each hexagon on the middle of its
    // pixel, which matters for smoothed edges.
    const QPointF half(0.5, 0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const TCombArray& combs = fModel.ColorCombs();
    for (size_t i = 0; i < combs.size(); ++i) {
        painter.setBrush(ToQColor(combs[i].Color));
        painter.drawPolygon(
            Hexagon(QPointF(fModel.ColorCombCenter(static_cast<int>(i))) + half, c));
    }
    const TCombArray& greys = fModel.BWCombs();
    for (size_t i = 0; i < greys.size(); ++i) {
        // The first and the last grey are drawn at double size, and the outline further down has
        // to follow the same rule to fit them.
        const bool big = i == 0 || i + 1 == greys.size();
        painter.setBrush(ToQColor(greys[i].Color));
        painter.drawPolygon(
            Hexagon(QPointF(fModel.BWCombCenter(static_cast<int>(i))) + half, big ? 2 * c : c));
    }
    painter.restore();
    // One number covers both groups of combs: a positive one is a colour comb counted from 1, a
    // negative one is the complement of a grey's index, and 0 means none. So 5 is colour comb 4,
    // -1 is grey 0 and -3 is grey 2. The range checks keep a number outside the arrays from being
    // used.
    const int chosen = fModel.CustomIndex();
    if (chosen > 0 && static_cast<size_t>(chosen) <= combs.size())
        OutlineChosen(painter, Hexagon(QPointF(fModel.ColorCombCenter(chosen - 1)) + half, c));
    const int grey = ~chosen;
    if (chosen < 0 && static_cast<size_t>(grey) < greys.size()) {
        const bool big = grey == 0 || static_cast<size_t>(grey) + 1 == greys.size();
        OutlineChosen(painter,
                      Hexagon(QPointF(fModel.BWCombCenter(~chosen)) + half, big ? 2 * c : c));
    }

    // The intensity slider: white at the top to black at the bottom, the marker at its right.
    const QRect slider = fModel.SliderRect();
    const int n = slider.height() - 1;
    // The n > 0 test keeps a slider one row high from dividing by zero. For a height of 101, n is
    // 100: row 0 gets level 255, row 50 gets 128 and row 100 gets 0.
    for (int i = 0; i <= n && n > 0; ++i) {
        const int level = static_cast<int>(std::nearbyint((n - i) * 255.0 / n));
        painter.fillRect(QRect(slider.x(), slider.y() + i, 10, 1), QColor(level, level, level));
    }
    const int markerY = fModel.SliderMarkerY();
    const int tip = slider.x() + 11;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({QPointF(tip, markerY + 0.5), QPointF(tip + 5, markerY - 2.5),
                                   QPointF(tip + 5, markerY + 3.5)}));
    painter.restore();
}

void TColorPopup::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), ToQColor(clBtnFace));
    if (fModel.HasDefaultCell())
        PaintDefaultCell(painter);
    for (int i = 0; i < ColorGridCount; ++i)
        PaintColorCell(painter, i);
    if (fModel.ShowSysColors()) {
        const int m = fModel.Margin();
        const int s = fModel.Spacing();
        EtchedLine(painter, m + s, fModel.WindowRect().width() - m - s, fModel.SystemSeparatorY());
        // The system colours continue the numbering of the grid, so one index names a cell in
        // painting, hit testing and hints alike.
        for (int i = ColorGridCount; i < ColorGridCount + SystemColorCount; ++i)
            PaintColorCell(painter, i);
    }
    if (fModel.HasCustomCell())
        PaintCustomCell(painter);
    if (fModel.CustomAreaOpen())
        PaintCustomArea(painter);
    // The outer edge comes last, so that no cell or separator can paint over it.
    RaisedEdge(painter, rect());
}

// ---------------------------------------------------------------------------------------------
// TColorPickerButton

TColorPickerButton::TColorPickerButton(QWidget* parent) : QWidget(parent)
{
    AssertKitThread();
    resize(45, 22);
    // Tab reaches it; Space, Enter or Alt+Down opens the colours as a click does.
    setFocusPolicy(Qt::StrongFocus);
    // The popup is made at once and not on first opening, because its model also stores the
    // button's texts, spacing and system colour setting. As a child of the button it is freed
    // along with it.
    fColorPopup = new TColorPopup(this);
}

TColorPickerButton::~TColorPickerButton() = default;

void TColorPickerButton::SetDroppedDown(bool value)
{
    if (value == fDroppedDown)
        return;
    // The handler is asked before any state changes, so a refusal leaves both button and popup as
    // they were.
    if (OnDropChanging) {
        bool allowed = true;
        OnDropChanging(this, allowed);
        if (!allowed)
            return;
    }
    // The flag must change before the popup is hidden: hide() runs the popup's hideEvent, which
    // would otherwise call PopupClosed and send OnDropChanged a second time.
    fDroppedDown = value;
    if (value) {
        fState = TButtonState::bsDown;
        // The colour goes in before the popup is placed, because it decides whether the custom
        // area is open and so how high the popup is.
        fColorPopup->SetSelectedColor(fSelectionColor);
        fColorPopup->ShowPopupAligned();
    } else {
        fState = TButtonState::bsUp;
        fColorPopup->hide();
    }
    const QPointer<TColorPickerButton> self = this;
    if (OnDropChanged)
        OnDropChanged(this);
    if (self)
        update();
}

// Catches up when the popup has already been hidden. OnDropChanging is not asked, since there is
// nothing left to refuse.
void TColorPickerButton::PopupClosed()
{
    fDroppedDown = false;
    fState = TButtonState::bsUp;
    const QPointer<TColorPickerButton> self = this;
    if (OnDropChanged)
        OnDropChanged(this);
    if (self)
        update();
}

void TColorPickerButton::SetSelectionColor(TColor value)
{
    if (value == fSelectionColor)
        return;
    fSelectionColor = value;
    update();
    // An open popup follows a colour set from elsewhere. OnChange comes last, so nothing touches
    // the button after a handler that may free it; it also runs when code, not the user, sets a
    // different colour.
    if (fDroppedDown)
        fColorPopup->SetSelectedColor(value);
    if (OnChange)
        OnChange(this);
}

bool TColorPickerButton::ShowHint() const
{
    // Hints are on until the property is set to false: a property never set counts as true.
    const QVariant value = property("ShowHint");
    return !value.isValid() || value.toBool();
}

void TColorPickerButton::SetShowHint(bool value)
{
    setProperty("ShowHint", value);
}

void TColorPickerButton::DoDefaultSelect()
{
    if (OnDefaultSelect)
        OnDefaultSelect(this);
}

const QString& TColorPickerButton::CustomText() const
{
    return fColorPopup->Model().CustomText();
}

void TColorPickerButton::SetCustomText(const QString& value)
{
    TColorPopupModel& model = fColorPopup->Model();
    if (value == model.CustomText())
        return;
    model.SetCustomText(value);
    // When the custom text is emptied, the custom cell must not remain the selected one.
    if (value.isEmpty() && model.SelectedIndex() == ciCustom)
        model.SetSelectedIndex(ciNone);
    TextsChanged();
}

const QString& TColorPickerButton::DefaultText() const
{
    return fColorPopup->Model().DefaultText();
}

void TColorPickerButton::SetDefaultText(const QString& value)
{
    if (value == fColorPopup->Model().DefaultText())
        return;
    fColorPopup->Model().SetDefaultText(value);
    TextsChanged();
}

bool TColorPickerButton::ShowSystemColors() const
{
    return fColorPopup->Model().ShowSysColors();
}

void TColorPickerButton::SetShowSystemColors(bool value)
{
    if (value == fColorPopup->Model().ShowSysColors())
        return;
    fColorPopup->Model().SetShowSysColors(value);
    TextsChanged();
}

// New texts can change the popup's size, so it is laid out again and, if open, placed again too.
void TColorPickerButton::TextsChanged()
{
    fColorPopup->AdjustWindow();
    if (fDroppedDown)
        fColorPopup->ShowPopupAligned();
}

int TColorPickerButton::PopupSpacing() const
{
    return fColorPopup->Spacing();
}

void TColorPickerButton::SetPopupSpacing(int value)
{
    fColorPopup->SetSpacing(value);
}

void TColorPickerButton::SetCaption(const QString& value)
{
    fCaption = value;
    update();
}

void TColorPickerButton::SetFlat(bool value)
{
    fFlat = value;
    // The opaque attribute promises Qt that paintEvent covers every pixel. A flat transparent
    // button lets its parent show through, so the promise is made only when neither flag is set;
    // SetTransparent keeps to the same rule.
    setAttribute(Qt::WA_OpaquePaintEvent, !fFlat && !fTransparent);
    update();
}

void TColorPickerButton::SetTransparent(bool value)
{
    fTransparent = value;
    setAttribute(Qt::WA_OpaquePaintEvent, !fFlat && !fTransparent);
    update();
}

void TColorPickerButton::SetIndicatorBorder(TIndicatorBorder value)
{
    fIndicatorBorder = value;
    update();
}

void TColorPickerButton::SetDropDownArrowColor(TColor value)
{
    fDropDownArrowColor = value;
    update();
}

void TColorPickerButton::SetDropDownWidth(int value)
{
    fDropDownWidth = value;
    update();
}

void TColorPickerButton::SetLayout(TButtonLayout value)
{
    fLayout = value;
    update();
}

void TColorPickerButton::SetMargin(int value)
{
    // A margin of -1 asks paintEvent to work the margin out; anything lower has no meaning and is
    // ignored.
    if (value < -1)
        return;
    fMargin = value;
    update();
}

void TColorPickerButton::SetSpacing(int value)
{
    fSpacing = value;
    update();
}

void TColorPickerButton::SetGlyph(const QImage& value)
{
    fGlyph = value;
    // A width that is a whole multiple of the height is read as a strip of square images: 64 by 16
    // gives 4. Five or more squares count as a single wide image, and a width that does not divide
    // evenly leaves the earlier count alone.
    if (!fGlyph.isNull() && fGlyph.height() > 0 && fGlyph.width() % fGlyph.height() == 0) {
        const int count = fGlyph.width() / fGlyph.height();
        fNumGlyphs = count < 5 ? std::max(count, 1) : 1;
    }
    update();
}

void TColorPickerButton::SetNumGlyphs(int value)
{
    fNumGlyphs = std::clamp(value, 1, 4);
    update();
}

QImage TColorPickerButton::GlyphImage(TButtonState state) const
{
    if (fGlyph.isNull())
        return {};
    const int width = fGlyph.width() / fNumGlyphs;
    const auto part = [&](int n) { return fGlyph.copy(n * width, 0, width, fGlyph.height()); };
    const int wanted = static_cast<int>(state);
    // The state's number is the image's place in the strip. If the strip is too short, the first
    // image serves, except for the disabled state, which is made from it below.
    if (wanted < fNumGlyphs)
        return part(wanted);
    if (state != TButtonState::bsDisabled)
        return part(0);
    // A disabled look from the up image's shape: highlight offset by one, shadow over it.
    const QImage up = part(0).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto tinted = [&](const QColor& color) {
        QImage image = up;
        QPainter p(&image);
        // SourceIn keeps the transparency of the image and replaces its colour, which leaves a
        // one-coloured silhouette.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
        return image;
    };
    QImage result(up.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter p(&result);
    p.drawImage(1, 1, tinted(ToQColor(clBtnHighlight)));
    p.drawImage(0, 0, tinted(ToQColor(clBtnShadow)));
    return result;
}

// Centres the arrow, 7 pixels wide, in the drop-down zone. For a width of 45 and a zone of 15, x
// is 45 + 10 - 15 - 6 = 34, so the arrow covers 34 to 40 in a zone from 30 to 44. While dropped
// down it shifts by one pixel each way.
QPoint TColorPickerButton::ArrowOrigin() const
{
    const int x = width() + (fDropDownWidth + 5) / 2 - fDropDownWidth - 6;
    const int y = height() / 2;
    return fDroppedDown ? QPoint(x + 1, y + 1) : QPoint(x, y);
}

void TColorPickerButton::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    // The disabled state is brought in line with isEnabled at each paint, so enabling or disabling
    // the button needs no more than the repaint that changeEvent asks for.
    if (!isEnabled())
        fState = TButtonState::bsDisabled;
    else if (fState == TButtonState::bsDisabled)
        fState = TButtonState::bsUp;
    const bool down = fState == TButtonState::bsDown || fState == TButtonState::bsExclusive;
    QRect client = rect();
    const QRect arrowZone(width() - fDropDownWidth, 0, fDropDownWidth, height());

    if (fFlat) {
        const bool hot = fMouseInControl && isEnabled();
        if (down || hot) {
            if (!fTransparent)
                painter.fillRect(client, ToQColor(clBtnFace));
            if (fDropDownZone) {
                if (down)
                    SunkenOuter(painter, client);
                else
                    RaisedInner(painter, client);
            } else if (fDroppedDown) {
                RaisedInner(painter, client);
                SunkenOuter(painter, arrowZone);
            } else {
                RaisedInner(painter, client);
                RaisedInner(painter, arrowZone);
            }
        } else if (!fTransparent) {
            painter.fillRect(client, ToQColor(clBtnFace));
        }
        // The content area shrinks by the edge's width even when no edge is drawn, so glyph and
        // caption do not jump when the pointer enters.
        client.adjust(1, 1, -1, -1);
    } else {
        painter.fillRect(client, ToQColor(clBtnFace));
        if (fDropDownZone || down) {
            if (down && fDropDownZone)
                SunkenEdge(painter, client);
            else
                RaisedEdge(painter, client);
        } else {
            RaisedEdge(painter, client);
            if (fDroppedDown)
                SunkenEdge(painter, arrowZone);
            else
                RaisedEdge(painter, arrowZone);
        }
        client.adjust(2, 2, -2, -2);
    }
    const QPoint offset = down ? QPoint(1, 1) : QPoint(0, 0);

    // Glyph and caption, laid out as a speed button lays them out, beside the arrow zone.
    const QRect area(client.x(), client.y(), client.width() - fDropDownWidth, client.height());
    const QImage glyph = GlyphImage(fState);
    const QSize glyphSize = glyph.isNull() ? QSize(0, 0) : glyph.size() / glyph.devicePixelRatio();
    const QFontMetrics metrics(font());
    const QSize captionSize =
        fCaption.isEmpty() ? QSize(0, 0)
                           : metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, fCaption);
    TButtonLayout layout = fLayout;
    // In a right-to-left layout left and right change places; the rest of the method uses the
    // mirrored value.
    if (layoutDirection() == Qt::RightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    // The four layouts share one calculation: lengths run along the line from glyph to caption,
    // and the across values centre both on the other axis.
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    const int available = horizontal ? area.width() : area.height();
    const int glyphLength = horizontal ? glyphSize.width() : glyphSize.height();
    const int captionLength = horizontal ? captionSize.width() : captionSize.height();
    int margin = fMargin;
    int spacing = (fCaption.isEmpty() || glyph.isNull()) ? 0 : fSpacing;
    // A value of -1 is worked out from the free space. With 100 available, a glyph of 16 and a
    // caption of 40, both at -1 give 44 / 3 = 14 each. A spacing of 4 gives a margin of 41 / 2 =
    // 20, and a margin of 4 gives a spacing of 40 / 2 = 20. With only a glyph or only a caption
    // the spacing is already 0.
    if (margin == -1 && spacing == -1) {
        margin = spacing = (available - glyphLength - captionLength) / 3;
    } else if (margin == -1) {
        margin = (available - glyphLength - spacing - captionLength + 1) / 2;
    } else if (spacing == -1) {
        spacing = (available - margin - glyphLength - captionLength) / 2;
    }
    QPoint glyphPos;
    QPoint captionPos;
    const int across = horizontal ? area.height() : area.width();
    const int glyphAcross =
        (across - (horizontal ? glyphSize.height() : glyphSize.width()) + 1) / 2;
    const int captionAcross =
        (across - (horizontal ? captionSize.height() : captionSize.width()) + 1) / 2;
    switch (layout) {
    case blGlyphLeft:
        glyphPos = QPoint(margin, glyphAcross);
        captionPos = QPoint(margin + glyphLength + spacing, captionAcross);
        break;
    case blGlyphRight:
        glyphPos = QPoint(available - margin - glyphLength, glyphAcross);
        captionPos =
            QPoint(available - margin - glyphLength - spacing - captionLength, captionAcross);
        break;
    case blGlyphTop:
        glyphPos = QPoint(glyphAcross, margin);
        captionPos = QPoint(captionAcross, margin + glyphLength + spacing);
        break;
    case blGlyphBottom:
        glyphPos = QPoint(glyphAcross, available - margin - glyphLength);
        captionPos =
            QPoint(captionAcross, available - margin - glyphLength - spacing - captionLength);
        break;
    }
    glyphPos += area.topLeft() + offset;
    captionPos += area.topLeft() + offset;
    if (!glyph.isNull())
        painter.drawImage(glyphPos, glyph);
    QRect captionRect(captionPos, captionSize);
    if (!fCaption.isEmpty()) {
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        if (isEnabled()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(captionRect, flags, fCaption);
        } else {
            DrawDisabledText(painter, captionRect, flags, fCaption);
        }
    }

    // The colour indicator.
    QRect indicator;
    if (!fCaption.isEmpty()) {
        // Under a caption the colour is a strip over the caption's last six rows, kept two pixels
        // clear of the content's bottom. A caption whose last row is 17 gives rows 12 to 17; if
        // the content also ends at row 17, the strip stops at row 15.
        const int top = captionRect.bottom() + 1 - 6;
        const int bottom = std::min(top + 6, client.bottom() + 1 - 2);
        indicator = QRect(QPoint(captionRect.left(), top), QPoint(captionRect.right(), bottom - 1));
    } else {
        // Without a caption the colour fills the content area up to the arrow zone, and a glyph
        // then takes its side of that space with a gap of 4.
        indicator = client.adjusted(2, 2, -(fDropDownWidth + 2) - 2, -2).translated(offset);
        if (!glyph.isNull()) {
            const int gTop = glyphPos.y();
            const int gBottom = glyphPos.y() + glyphSize.height();
            switch (layout) {
            case blGlyphLeft:
                indicator.setLeft(glyphPos.x() + glyphSize.width() + 4);
                indicator.setTop(gTop);
                indicator.setBottom(gBottom - 1);
                break;
            case blGlyphRight:
                indicator.setRight(glyphPos.x() - 4 - 1);
                indicator.setTop(gTop);
                indicator.setBottom(gBottom - 1);
                break;
            case blGlyphTop:
                indicator.setTop(gTop + glyphSize.height() + 4);
                break;
            case blGlyphBottom:
                indicator.setBottom(glyphPos.y() - 4 - 1);
                break;
            }
        }
    }
    // On a small button the insets can leave no area at all, and then nothing is drawn.
    if (indicator.isValid()) {
        const QColor color = ToQColor(fSelectionColor);
        switch (fIndicatorBorder) {
        case ibNone:
            painter.fillRect(indicator, color);
            break;
        case ibFlat:
            painter.fillRect(indicator, color);
            FrameRect(painter, indicator, clBtnShadow);
            break;
        case ibSunken:
            SunkenOuter(painter, indicator);
            painter.fillRect(indicator.adjusted(1, 1, -1, -1), color);
            break;
        case ibRaised:
            RaisedInner(painter, indicator);
            painter.fillRect(indicator.adjusted(1, 1, -1, -1), color);
            break;
        }
    }

    // The arrow: 7, 5, 3 and 1 pixels wide from the top row down.
    const QPoint arrow = ArrowOrigin();
    const QColor arrowColor = isEnabled() ? ToQColor(fDropDownArrowColor) : ToQColor(clBtnShadow);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(arrow.x() + i, arrow.y() + i, 7 - 2 * i, 1), arrowColor);
    if (hasFocus() && !fDroppedDown)
        DrawFocusRect(painter, rect(), 0xFF000012); // clBtnText
}

void TColorPickerButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool opens = IsClickKey(*event) || key == Qt::Key_F4 ||
                       (key == Qt::Key_Down && event->modifiers() & Qt::AltModifier);
    // Other keys go on to QWidget, which leaves them for the parent, so a dialog still gets its
    // own keys.
    if (!opens || !isEnabled()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The popup closes on the press of Enter or Space. If the key stays down, its repeats reach
    // the button, and without this test they would open the popup again.
    if (!fDroppedDown && !event->isAutoRepeat())
        SetDroppedDown(true);
}

void TColorPickerButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TColorPickerButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void TColorPickerButton::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    fDropDownZone = true;
    if (!fDroppedDown) {
        // repaint() draws at once, where update() would wait until the handlers and the opening of
        // the popup in SetDroppedDown are done.
        repaint();
        SetDroppedDown(true);
    }
}

void TColorPickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (fFlat) {
        // The widget keeps the mouse while a button is held, so the pointer may be elsewhere by
        // the time of the release. The hover state is therefore taken from the position.
        const bool inside = rect().contains(event->position().toPoint());
        if (inside != fMouseInControl) {
            fMouseInControl = inside;
            update();
        }
    }
}

void TColorPickerButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (fFlat && isEnabled()) {
        fMouseInControl = true;
        update();
    }
}

void TColorPickerButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Unlike enterEvent this does not ask whether the button is enabled, so a button disabled
    // under the pointer still loses its hover mark.
    if (fFlat && fMouseInControl) {
        fMouseInControl = false;
        update();
    }
}

void TColorPickerButton::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        update();
}
