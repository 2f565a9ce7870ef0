#pragma once

#include "platform/Color.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace hvtest {

// The widget drawn at 100 % and 200 % into HV_SHOT_DIR as Name-1x.png and Name-2x.png.
inline void CloudShot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    for (const int ratio : {1, 2}) {
        QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        widget.render(&image);
        image.save(QStringLiteral("%1/%2-%3x.png").arg(folder, name).arg(ratio));
    }
}

// A grabbed pixel as the program's colour value (0x00BBGGRR).
inline TColor PixelColor(const QImage& image, QPoint logical)
{
    const qreal ratio = image.devicePixelRatio();
    const QColor c =
        image.pixelColor(QPoint(qRound(logical.x() * ratio), qRound(logical.y() * ratio)));
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace hvtest
