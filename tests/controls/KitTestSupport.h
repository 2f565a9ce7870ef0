#pragma once

#include "platform/Color.h"

#include <QImage>

namespace kittest {

// The colour of logical pixel (x, y) of an image at any device pixel ratio.
inline TColor PixelAt(const QImage& image, int x, int y)
{
    const qreal ratio = image.devicePixelRatio();
    const QRgb rgb = image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio));
    return RGBToColor(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                      static_cast<uint8_t>(qBlue(rgb)));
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

} // namespace kittest
