#pragma once

#include <QImage>
#include <QRect>

class QPainter;

// Draws a picture stretched into target; smooth filters, otherwise the nearest pixel is
// taken. A plain copy: the target's pixels under target are replaced, not blended.
void SmoothStretchDraw(const QImage& graphic, QPainter& canvas, const QRect& target, bool smooth);

// Bilinear resampling of source into the part target of bitmap, in integer arithmetic with 15
// fraction bits. A 32-bit bitmap is resampled with its alpha; any other becomes 24-bit RGB.
// An empty target is left alone; pixels outside the bitmap are not written.
void ResampleBitmap(const QRect& target, const QImage& source, QImage& bitmap);
void ResampleBitmap32(const QRect& target, const QImage& source, QImage& bitmap);
void ResampleBitmap24(const QRect& target, const QImage& source, QImage& bitmap);

// Resamples the picture in place to the rectangle's size.
void ResizeGraphic(const QRect& size, QImage& graphic);
