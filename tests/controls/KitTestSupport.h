#pragma once

#include "platform/Color.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <functional>

namespace kittest {

// The colour of logical pixel (x, y) of an image at any device pixel ratio.
inline TColor PixelAt(const QImage& image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    return QRgbToColor(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
}

inline QImage Canvas(int w, int h, TColor fill = 0x00FF00, qreal ratio = 1.0)
{
    QImage image(static_cast<int>(w * ratio), static_cast<int>(h * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(ToQColor(fill));
    return image;
}

inline QImage Solid(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Channels within one step of each other (gradients may round either way).
inline bool Near(TColor a, TColor b, int tolerance = 1)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// With HV_SHOT_DIR set, writes the picture there under name for a look; else nothing.
inline void SaveShot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name);
}

// Runs the event loop until done holds or ms have passed; whether it holds.
inline bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace kittest
