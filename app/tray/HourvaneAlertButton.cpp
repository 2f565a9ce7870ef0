/*
 * Draws a small clickable widget and turns mouse and key input into calls of OnClick. The input
 * handlers and the index and caption setters keep only simple state and ask for a repaint;
 * paintEvent reads that state and picks between an icon-only look and an icon with text. The image
 * list is held as a bare pointer, so it must outlive the button.
 */
#include "app/tray/HourvaneAlertButton.h"

#include "app/tray/AlertLayout.h"
#include "controls/EdgePaint.h"
#include "core/services/MervoDPI.h"
#include "platform/ImageList.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

int S(int n)
{
    return ScaleSizeToDPI(n);
}

} // namespace

TJvDesktopAlertButton::TJvDesktopAlertButton(QWidget* parent) : QWidget(parent)
{
    resize(S(21), S(21));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TJvDesktopAlertButton::SetImageIndex(int index)
{
    if (index != fImageIndex) {
        fImageIndex = index;
        update();
    }
}

void TJvDesktopAlertButton::SetCaption(const QString& caption)
{
    fCaption = caption;
    update();
}

void TJvDesktopAlertButton::paintEvent(QPaintEvent*)
{
    // An index outside the list counts as no image. With neither image nor caption nothing is
    // painted, not even the focus frame.
    const bool image = fImages && fImageIndex >= 0 && fImageIndex < fImages->Count();
    if (!image && fCaption.isEmpty())
        return;
    QPainter canvas(this);
    // On the dark header, in the caption's white.
    if (hasFocus())
        DrawFocusRect(canvas, rect(), clWhite);
    // While pressed, the image moves one pixel right and down; the caption stays where it is.
    const int d = fPressed ? 1 : 0;
    const int iw = fImages ? fImages->Width() : 16;
    const int ih = fImages ? fImages->Height() : 16;
    if (fCaption.isEmpty()) {
        if (fHot)
            canvas.fillRect(rect(), QColor(255, 255, 255, 40));
        if (image)
            fImages->Draw(canvas, (width() - iw) / 2 + d, (height() - ih) / 2 + d, fImageIndex,
                          isEnabled());
        return;
    }
    if (image)
        fImages->Draw(canvas, 2 + d, (height() - ih) / 2 + d, fImageIndex, isEnabled());
    QFont font = AlertFont(false, 9);
    canvas.setFont(font);
    canvas.setPen(fHot ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
    // With 16-pixel images at scale 1 the caption starts at 16 + 6 + 2 = 24. The image's room is
    // kept even when no image is drawn.
    const int left = iw + S(6) + S(2);
    const QRect text(left, 0, width() - left, height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    canvas.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
}

void TJvDesktopAlertButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        fPressed = true;
        update();
    }
}

void TJvDesktopAlertButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before it is cleared: a click needs both a left press here and a left release inside
    // the bounds, so dragging off the button cancels it.
    const bool was = fPressed;
    fPressed = false;
    update();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
}

void TJvDesktopAlertButton::enterEvent(QEnterEvent*)
{
    fHot = true;
    update();
}

void TJvDesktopAlertButton::leaveEvent(QEvent*)
{
    fHot = false;
    update();
}

void TJvDesktopAlertButton::keyPressEvent(QKeyEvent* event)
{
    if (!IsClickKey(*event)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeats are accepted too, so a held key clicks once and its repeats do not travel on to
    // the parent.
    event->accept();
    if (!event->isAutoRepeat() && isEnabled() && OnClick)
        OnClick();
}

void TJvDesktopAlertButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TJvDesktopAlertButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}
