/*
 * Stores images in one pixel format and size, so that drawing only has to choose between an
 * entry's normal and double version by the device's pixel ratio. Add prepares both versions, and
 * the index it returns holds until Clear.
 */
#include "platform/ImageList.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

QImage Prepared(const QImage& image, int width, int height)
{
    if (image.isNull())
        return QImage();
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (result.width() != width || result.height() != height)
        result = result.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(1.0);
    return result;
}

} // namespace

TImageList::TImageList(int width, int height) : fWidth(width), fHeight(height)
{
}

int TImageList::Add(const QImage& image, const QImage& image2x)
{
    TEntry entry;
    entry.Normal = Prepared(image, fWidth, fHeight);
    if (entry.Normal.isNull()) {
        // A null image still takes a slot, as a transparent picture, so the indexes of images
        // added after it do not shift.
        entry.Normal = QImage(fWidth, fHeight, QImage::Format_ARGB32_Premultiplied);
        entry.Normal.fill(Qt::transparent);
    }
    entry.Double = Prepared(image2x, fWidth * 2, fHeight * 2);
    fImages.push_back(std::move(entry));
    return Count() - 1;
}

QImage TImageList::Image(int index) const
{
    if (index < 0 || index >= Count())
        return QImage();
    return fImages[static_cast<size_t>(index)].Normal;
}

void TImageList::Clear()
{
    fImages.clear();
}

void TImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled) const
{
    if (index < 0 || index >= Count())
        return;
    const TEntry& entry = fImages[static_cast<size_t>(index)];
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& source = ratio > 1.0 && !entry.Double.isNull() ? entry.Double : entry.Normal;
    const qreal opacity = painter.opacity();
    if (!enabled)
        painter.setOpacity(opacity * 0.5);
    // The target is in logical units for both versions: in a 16 by 16 list the 32 by 32 twin fills
    // the same 16 by 16 rectangle.
    painter.drawImage(QRect(x, y, fWidth, fHeight), source);
    painter.setOpacity(opacity);
}
