/*
 * Draws a small spinner over a copy of what lies behind it. A timer steps the frame index and asks
 * for a repaint; Picture lays the current frame over the stored background, and paintEvent puts
 * the result on the widget. The background is either a snapshot of the parent or a plain colour
 * from FillBackGround. The frames are drawn once per pixel ratio and shared by all instances.
 */
#include "app/shell/Indicator.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

// Shared by all indicators: while one renders its parent, none paints, so no spinner ends up in a
// snapshot.
bool TIndicator::Grabbing = false;

namespace {

// Twelve spokes round the centre; the frame's own spoke is darkest and the ones before it
// fade, so the dark spoke seems to run round.
QImage DrawFrame(int index, qreal ratio)
{
    const int pixels = static_cast<int>(std::ceil(TIndicator::Size * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(TIndicator::Size / 2.0, TIndicator::Size / 2.0);
    for (int spoke = 0; spoke < TIndicator::FrameCount; ++spoke) {
        // Steps since the spoke was darkest. In frame 2 of twelve, spoke 11 has age (2 - 11 + 12)
        // % 12 = 3 and alpha 235 - 66 = 169; from age 9 on the floor of 40 holds.
        const int age = (index - spoke + TIndicator::FrameCount) % TIndicator::FrameCount;
        const int alpha = std::max(40, 235 - age * 22);
        QPen pen(QColor(0x40, 0x40, 0x48, alpha));
        pen.setWidthF(1.8);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Spoke 0 points straight up, and since y grows downwards the numbers run clockwise.
        const double angle = spoke * 2 * std::numbers::pi / TIndicator::FrameCount;
        const double s = std::sin(angle);
        const double c = std::cos(angle);
        painter.drawLine(QPointF(s * 3.6, -c * 3.6), QPointF(s * 6.6, -c * 6.6));
    }
    return image;
}

} // namespace

const QImage& TIndicator::Frame(int index, qreal ratio)
{
    // A map keeps its entries in place, so a returned reference stays good when another ratio is
    // added.
    static std::map<qreal, std::array<QImage, FrameCount>> frames;
    auto it = frames.find(ratio);
    if (it == frames.end()) {
        std::array<QImage, FrameCount> drawn;
        for (int i = 0; i < FrameCount; ++i)
            drawn[static_cast<size_t>(i)] = DrawFrame(i, ratio);
        it = frames.emplace(ratio, std::move(drawn)).first;
    }
    return it->second[static_cast<size_t>(std::clamp(index, 0, FrameCount - 1))];
}

TIndicator::TIndicator(QWidget* parent) : QWidget(parent), fTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("TIndicator"));
    setFixedSize(Size, Size);
    connect(fTimer, &QTimer::timeout, this, &TIndicator::Tick);
    SetSpeed(10);
}

void TIndicator::SetSpeed(int value)
{
    // The bounds keep Interval from dividing by zero or giving 0: speeds 1 to 1000 give 1000 to 1
    // ms, and the constructor's 10 gives 100 ms.
    fSpeed = std::clamp(value, 1, 1000);
    fTimer->setInterval(Interval());
}

int TIndicator::Interval() const
{
    return 1000 / fSpeed;
}

void TIndicator::SetActive(bool value)
{
    // Only the change to active asks for a snapshot. fIndex is not reset, so the spin goes on
    // where it stopped.
    if (value && !fActive)
        GrabBackGround();
    fActive = value;
    if (fActive)
        fTimer->start();
    else
        fTimer->stop();
    update();
}

void TIndicator::Tick()
{
    fIndex = (fIndex + 1) % FrameCount;
    update();
}

void TIndicator::FillBackGround(const QColor& color)
{
    const qreal ratio = devicePixelRatioF();
    fBackGround =
        QImage(static_cast<int>(std::ceil(Size * ratio)), static_cast<int>(std::ceil(Size * ratio)),
               QImage::Format_ARGB32_Premultiplied);
    fBackGround.setDevicePixelRatio(ratio);
    fBackGround.fill(color);
    // From here on GrabBackGround returns early and the colour stays.
    fNeedsGrabbing = false;
}

void TIndicator::GrabBackGround()
{
    if (!fNeedsGrabbing || !parentWidget())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage image(static_cast<int>(std::ceil(Size * ratio)),
                 static_cast<int>(std::ceil(Size * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    Grabbing = true;
    // The region is in the parent's coordinates; its top left corner lands at the image's origin.
    parentWidget()->render(&image, QPoint(), QRegion(geometry()),
                           QWidget::DrawWindowBackground | QWidget::DrawChildren);
    Grabbing = false;
    fBackGround = image;
}

QImage TIndicator::Picture() const
{
    const qreal ratio = devicePixelRatioF();
    QImage picture(static_cast<int>(std::ceil(Size * ratio)),
                   static_cast<int>(std::ceil(Size * ratio)), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (!fBackGround.isNull())
        painter.drawImage(QPoint(0, 0), fBackGround);
    if (fActive)
        painter.drawImage(QPoint(0, 0), Frame(fIndex, ratio));
    return picture;
}

void TIndicator::paintEvent(QPaintEvent*)
{
    if (Grabbing)
        return;
    // The snapshot renders the parent, which a paint must not do: Qt refuses the nested paint
    // and leaves the picture empty. It is taken just after this paint, and painted then.
    if (fNeedsGrabbing && fBackGround.isNull() && !fGrabQueued) {
        // Paints that come before the timer fires must not queue a second grab.
        fGrabQueued = true;
        QTimer::singleShot(0, this, [this] {
            fGrabQueued = false;
            GrabBackGround();
            update();
        });
    }
    if (!isVisible())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Picture());
}
