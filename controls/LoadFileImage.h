#pragma once

#include "platform/Color.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Whether ext (".jpg" or "jpg", any case) is one of list (";.jpg;.jpeg"); never for "".
bool HasFileExtension(const QString& ext, const QString& list);

// A JPEG decoded at 1/scaleDenom (8, 4, 2 or 1) into 32-bit RGB. Null when the data is
// damaged, CMYK, or would decode to more than 256 MiB.
QImage DecodeJpeg(const QByteArray& bytes, int scaleDenom);
// The size a JPEG decodes to at 1/scaleDenom; false when the header cannot be read.
bool JpegScaledSize(const QByteArray& bytes, int scaleDenom, QSize& size);
// The JPEG at the smallest scale whose smaller side keeps at least minSide pixels (full size
// at most).
QImage DecodeJpegForSide(const QByteArray& bytes, int minSide);

// A size × size thumbnail: the picture's shorter side fills the square, the longer one is cut
// equally on both sides. Null when the file is missing or cannot be decoded.
QImage LoadThumbnailBitmap(const QString& fileName, bool& transparent, int size);
// The whole picture fitted into maxWidth × maxHeight, keeping its proportions.
QImage LoadFittedBitmap(const QString& fileName, int maxWidth, int maxHeight, bool& transparent);
// A size × size icon picture of the file; null when the file cannot be read as a picture.
QImage LoadIconFromImageFile(const QString& fileName, int size);
// PNG bytes of a picture: with useAlpha its transparency kept, else opaque on
// transparentColor.
QByteArray GraphicToPng(const QImage& graphic, bool useAlpha, TColor transparentColor);
