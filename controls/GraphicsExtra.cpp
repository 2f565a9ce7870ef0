/*
 * Scales pictures in two ways. SmoothStretchDraw goes through QPainter and its filters, while the
 * ResampleBitmap family and ResizeGraphic share Resample, a fixed-point bilinear loop over raw
 * scan lines. Resample needs source and bitmap in the same layout of BytesPerPixel bytes; its
 * callers convert the source, and ResampleBitmap also converts a bitmap that is not 32-bit.
 */
#include "controls/GraphicsExtra.h"

#include <QPainter>

void SmoothStretchDraw(const QImage& graphic, QPainter& canvas, const QRect& target, bool smooth)
{
    if (graphic.isNull())
        return;
    // Mode and smoothing hint are kept and put back, so the caller's painter keeps its settings.
    const QPainter::CompositionMode mode = canvas.compositionMode();
    const bool wasSmooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
    if (graphic.width() == target.width() && graphic.height() == target.height()) {
        canvas.drawImage(target.topLeft(), graphic);
    } else {
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // The filter of a large reduction needs more than the four neighbours bilinear
        // filtering reads: a box-filtered copy first keeps a photo's detail from aliasing.
        const QSize device =
            (QSizeF(target.size()) * canvas.device()->devicePixelRatioF()).toSize();
        // Measured in device pixels: a target 100 wide at ratio 2 covers 200, so a picture over
        // 400 wide is filtered down first.
        if (smooth &&
            (graphic.width() > 2 * device.width() || graphic.height() > 2 * device.height()))
            canvas.drawImage(
                target, graphic.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        else
            canvas.drawImage(target, graphic);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform, wasSmooth);
    }
    canvas.setCompositionMode(mode);
}

namespace {

template <int BytesPerPixel>
void Resample(const QRect& target, const QImage& source, QImage& bitmap)
{
    if (target.width() <= 0 || target.height() <= 0 || source.isNull() || bitmap.isNull())
        return;
    const int sw = source.width();
    const int sh = source.height();
    // Source pixels per target pixel with 15 fraction bits: 5 pixels onto 8 give (4 << 15) / 8 =
    // 16384, half a pixel a step. The shift fits an int for sides up to 65536.
    const int xstep = ((sw - 1) << 15) / target.width();
    const int ystep = ((sh - 1) << 15) / target.height();
    const int bottom = target.top() + target.height();
    int sy = 0;
    // The source position also advances over rows skipped below, so a target partly outside the
    // bitmap shows the right part of the picture.
    for (int y = target.top(); y < bottom; ++y, sy += ystep) {
        const int row0 = std::min(sy >> 15, sh - 1);
        int row1 = row0;
        // Strong reductions stop blending vertically; the test is on sy >> 16 by design.
        if ((sy >> 16) < bottom - 1)
            row1 = std::min(row0 + 1, sh - 1);
        const int fy = sy & 0x7FFF;
        if (y < 0 || y >= bitmap.height())
            continue;
        const uchar* p0 = source.constScanLine(row0);
        const uchar* p1 = source.constScanLine(row1);
        uchar* out = bitmap.scanLine(y);
        int sx = 0;
        const int right = target.left() + target.width();
        for (int x = target.left(); x < right; ++x, sx += xstep) {
            if (x < 0 || x >= bitmap.width())
                continue;
            const int i = std::min(sx >> 15, sw - 1);
            const int i1 = std::min(i + 1, sw - 1);
            const int fx = sx & 0x7FFF;
            // Two weights are products and two are remainders, so the four add up to exactly
            // 0x8000 despite rounding: a flat colour stays as it is and no value passes 255. With
            // fx and fy at 0x4000 each weight is 0x2000.
            const int w01 = (fx * (0x8000 - fy)) >> 15;
            const int w00 = 0x8000 - fy - w01;
            const int w11 = (fx * fy) >> 15;
            const int w10 = fy - w11;
            // Bytes are blended one by one, so the channel order does not matter.
            for (int b = 0; b < BytesPerPixel; ++b) {
                const int value =
                    (p0[i * BytesPerPixel + b] * w00 + p0[i1 * BytesPerPixel + b] * w01 +
                     p1[i * BytesPerPixel + b] * w10 + p1[i1 * BytesPerPixel + b] * w11) >>
                    15;
                out[x * BytesPerPixel + b] = static_cast<uchar>(value);
            }
        }
    }
}

bool Is32Bit(const QImage& image)
{
    return image.depth() == 32;
}

} // namespace

void ResampleBitmap32(const QRect& target, const QImage& source, QImage& bitmap)
{
    // The source takes the target's pixel format first.
    Resample<4>(target, source.convertToFormat(bitmap.format()), bitmap);
}

void ResampleBitmap24(const QRect& target, const QImage& source, QImage& bitmap)
{
    Resample<3>(target, source.convertToFormat(QImage::Format_RGB888), bitmap);
}

void ResampleBitmap(const QRect& target, const QImage& source, QImage& bitmap)
{
    if (Is32Bit(bitmap)) {
        ResampleBitmap32(target, source, bitmap);
        return;
    }
    // The caller's bitmap itself changes format here, before any pixel is resampled.
    bitmap = bitmap.convertToFormat(QImage::Format_RGB888);
    ResampleBitmap24(target, source, bitmap);
}

void ResizeGraphic(const QRect& size, QImage& graphic)
{
    if (size.width() <= 0 || size.height() <= 0 || graphic.isNull())
        return;
    // Premultiplied, so the hidden colour of transparent pixels does not bleed into their
    // neighbours when blended.
    const QImage source = graphic.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage result(size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    ResampleBitmap32(QRect(0, 0, size.width(), size.height()), source, result);
    graphic = result;
}
