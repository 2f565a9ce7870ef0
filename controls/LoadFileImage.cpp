/*
 * Loads picture files into QImages of a wanted size and encodes images as PNG. The file extension
 * picks the path: a JPEG is read into memory, measured at libjpeg's reduced scales and decoded at
 * the smallest sufficient one, while other files go through QImageReader. The thumbnail and fitted
 * loaders then stretch the result onto a transparent canvas. Failures come back as null images or
 * false, and no state is kept between calls.
 */
#include "controls/LoadFileImage.h"

#include "controls/GraphicsExtra.h"
#include "controls/IconImage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

const QString JpegExtensions = QStringLiteral(";.jpg;.jpeg");
constexpr qint64 MaxJpegFileSize = 256LL * 1024 * 1024;
// Counted at four bytes a pixel: 8192 × 8192 comes to exactly this limit and still passes.
constexpr qint64 MaxDecodedBytes = 256LL * 1024 * 1024;

// Manager must stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that
// to the whole struct to reach the jump buffer.
struct TJpegError
{
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
};

// libjpeg requires that this handler does not return. The jump lands at the setjmp in RunJpeg,
// whose frame must still be active.
[[noreturn]] void JpegFail(j_common_ptr info)
{
    // libjpeg's default handler ends the process; a damaged picture only fails its load.
    std::longjmp(reinterpret_cast<TJpegError*>(info->err)->Jump, 1);
}

// Warnings (corrupt data, a premature end) are counted and make the load fail; nothing is
// printed.
void JpegSilence(j_common_ptr info, int level)
{
    // libjpeg passes a negative level for warnings and zero or more for trace messages, which are
    // ignored.
    if (level < 0)
        ++info->err->num_warnings;
}

// Runs libjpeg on the bytes; decode false stops after the scaled size is known.
bool RunJpeg(const QByteArray& bytes, int scaleDenom, bool decode, QSize& size, QImage& out)
{
    if (bytes.isEmpty())
        return false;
    // Zeroed so that jpeg_destroy_decompress finds nothing to release if jpeg_create_decompress
    // itself fails.
    jpeg_decompress_struct info{};
    TJpegError error{};
    // Fills in every handler, so the two replacements have to come after it.
    info.err = jpeg_std_error(&error.Manager);
    error.Manager.error_exit = JpegFail;
    error.Manager.emit_message = JpegSilence;
    // Everything the jump can skip lives outside this frame or is plain data.
    QImage* image = &out;
    // Zero on the direct pass, 1 when JpegFail jumps back. It has to precede the first libjpeg
    // call that can fail.
    if (setjmp(error.Jump)) {
        jpeg_destroy_decompress(&info);
        *image = QImage();
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // libjpeg does not convert these colour spaces to RGB, so they are refused before an output
    // format is set.
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned>(scaleDenom);
    // Four bytes in the order blue, green, red, unused match the memory layout of Format_RGB32 on
    // little-endian machines, so rows are decoded straight into the image.
    info.out_color_space = JCS_EXT_BGRX;
    // Applies the scale without decoding and rounds up: a width of 1001 at 1/8 gives 126.
    jpeg_calc_output_dimensions(&info);
    size = QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    if (!decode) {
        jpeg_destroy_decompress(&info);
        return true;
    }
    // Checked before the image is allocated, with a 64-bit product so that large dimensions do not
    // overflow.
    if (qint64(info.output_width) * info.output_height * 4 > MaxDecodedBytes) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    *image = QImage(size, QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    // jpeg_read_scanlines advances output_scanline, which both selects the next row and ends the
    // loop.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Read after jpeg_finish_decompress, which reads on to the end of the image and can still add
    // a warning.
    const bool clean = info.err->num_warnings == 0;
    jpeg_destroy_decompress(&info);
    if (!clean)
        *image = QImage();
    return clean;
}

// An empty file still returns true; RunJpeg then refuses the empty bytes.
bool ReadPictureFile(const QString& fileName, QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxJpegFileSize)
        return false;
    bytes = file.readAll();
    return true;
}

// Goes by the name alone: a PNG named .jpg is sent to libjpeg and fails there.
bool IsJpegFile(const QString& fileName)
{
    return HasFileExtension(QFileInfo(fileName).suffix(), JpegExtensions);
}

// Any other picture through Qt's readers (their allocation limit applies), as 32-bit.
QImage ReadOtherPicture(const QString& fileName, bool& transparent)
{
    QImageReader reader(fileName);
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // Asked before the conversion, because the converted format has an alpha channel in every
    // case.
    transparent = image.hasAlphaChannel();
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Ordered from the smallest result to the largest; DecodeJpegAtScale stops at the first that is
// big enough.
constexpr int JpegScales[] = {8, 4, 2, 1};

// a × b / c rounded half away from zero, with a 64-bit product.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long product = static_cast<long long>(a) * b;
    const long long half = (c < 0 ? -c : c) / 2;
    const long long q = ((product < 0) != (c < 0)) ? (product - (product < 0 ? half : -half)) / c
                                                   : (product + (product < 0 ? -half : half)) / c;
    return static_cast<int>(q);
}

} // namespace

bool HasFileExtension(const QString& ext, const QString& list)
{
    if (ext.isEmpty())
        return false;
    QString wanted = ext.toLower();
    if (!wanted.startsWith(QLatin1Char('.')))
        wanted.prepend(QLatin1Char('.'));
    // Separators on both sides make only whole entries match: "JPG" is sought as ";.jpg;", while
    // "jp" finds nothing in ";.jpg;.jpeg".
    const QString haystack = QLatin1Char(';') + list.toLower() + QLatin1Char(';');
    return haystack.contains(QLatin1Char(';') + wanted + QLatin1Char(';'));
}

QImage DecodeJpeg(const QByteArray& bytes, int scaleDenom)
{
    QSize size;
    QImage image;
    if (!RunJpeg(bytes, scaleDenom, true, size, image))
        return QImage();
    return image;
}

bool JpegScaledSize(const QByteArray& bytes, int scaleDenom, QSize& size)
{
    QImage unused;
    return RunJpeg(bytes, scaleDenom, false, size, unused);
}

namespace {

// The JPEG decoded at the smallest scale whose size is big enough, else at full size. The
// header tells every scale's size, so only the chosen scale is decoded.
template <class TBigEnough> QImage DecodeJpegAtScale(const QByteArray& bytes, TBigEnough bigEnough)
{
    // Stays the result's scale when no size is big enough, since 1 is also the last scale tried.
    int chosen = 1;
    for (int scale : JpegScales) {
        QSize size;
        if (!JpegScaledSize(bytes, scale, size))
            return QImage();
        chosen = scale;
        if (bigEnough(size))
            break;
    }
    return DecodeJpeg(bytes, chosen);
}

} // namespace

// For a minimum of 256, a 2000 × 1500 JPEG gives 250 × 188 at 1/8, which is too small, and 500 ×
// 375 at 1/4, which is decoded.
QImage DecodeJpegForSide(const QByteArray& bytes, int minSide)
{
    return DecodeJpegAtScale(
        bytes, [minSide](QSize size) { return std::min(size.width(), size.height()) >= minSide; });
}

QImage LoadThumbnailBitmap(const QString& fileName, bool& transparent, int size)
{
    transparent = false;
    if (size <= 0 || !QFileInfo(fileName).isFile())
        return QImage();
    QImage picture;
    if (IsJpegFile(fileName)) {
        QByteArray bytes;
        if (!ReadPictureFile(fileName, bytes))
            return QImage();
        picture = DecodeJpegForSide(bytes, 256);
    } else {
        picture = ReadOtherPicture(fileName, transparent);
    }
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return QImage();
    const int w = picture.width();
    const int h = picture.height();
    QRect target;
    // Half the size rounds down on purpose: an odd size cuts like the even one below it.
    if (h < w) {
        // The overhang on each side of the longer direction. For size 100 and a 400 × 300 picture,
        // 50 × 100 / 300 rounds to 17, so the target runs from x = -17 to 116, 134 pixels wide and
        // 100 high. QRect's corner points are inclusive, hence the -1.
        const int b = static_cast<int>(
            std::nearbyint(double(size / 2) * (w - h) / h)); // NOLINT(bugprone-integer-division)
        target = QRect(QPoint(-b, 0), QPoint(size + b - 1, size - 1));
    } else {
        const int b = static_cast<int>(
            std::nearbyint(double(size / 2) * (h - w) / w)); // NOLINT(bugprone-integer-division)
        target = QRect(QPoint(0, -b), QPoint(size - 1, size + b - 1));
    }
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter canvas(&result);
    // The target may reach beyond the canvas; the painter clips it there, and that makes the cut.
    SmoothStretchDraw(picture, canvas, target, true);
    return result;
}

QImage LoadFittedBitmap(const QString& fileName, int maxWidth, int maxHeight, bool& transparent)
{
    transparent = false;
    if (maxWidth <= 0 || maxHeight <= 0 || !QFileInfo(fileName).isFile())
        return QImage();
    QImage picture;
    if (IsJpegFile(fileName)) {
        QByteArray bytes;
        if (!ReadPictureFile(fileName, bytes))
            return QImage();
        // Both sides must exceed the box: for 800 × 600, a 4000 × 3000 JPEG is too small at 1/8
        // (500 × 375) and is decoded at 1/4 (1000 × 750).
        picture = DecodeJpegAtScale(bytes, [maxWidth, maxHeight](QSize size) {
            return size.width() > maxWidth && size.height() > maxHeight;
        });
    } else {
        picture = ReadOtherPicture(fileName, transparent);
    }
    if (picture.isNull())
        return QImage();
    // Each side is the smaller of its limit and what the other limit allows. A 1000 × 750 picture
    // in 800 × 800 gives 800 × 600; a 100 × 50 one is enlarged to 800 × 400.
    const int w = std::min(maxWidth, MulDiv(maxHeight, picture.width(), picture.height()));
    const int h = std::min(maxHeight, MulDiv(maxWidth, picture.height(), picture.width()));
    // A very long, thin picture can round to nothing: 10000 × 1 in 100 × 100 has a height of 0.
    if (w <= 0 || h <= 0)
        return QImage();
    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter canvas(&result);
    SmoothStretchDraw(picture, canvas, QRect(0, 0, w, h), true);
    return result;
}

// The picture is cut to a square by LoadThumbnailBitmap before it becomes an icon. The
// transparency flag is dropped, but the thumbnail keeps its alpha.
QImage LoadIconFromImageFile(const QString& fileName, int size)
{
    bool transparent = false;
    const QImage thumbnail = LoadThumbnailBitmap(fileName, transparent, size);
    if (thumbnail.isNull())
        return QImage();
    TIconImage icon;
    icon.AssignFromImage(thumbnail);
    return icon.ExtractIcon();
}

QByteArray GraphicToPng(const QImage& graphic, bool useAlpha, TColor transparentColor)
{
    if (graphic.isNull())
        return QByteArray();
    // Without alpha, translucent pixels blend with transparentColor when the picture is drawn over
    // it.
    QImage canvasImage(graphic.size(), useAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    canvasImage.fill(useAlpha ? QColor(Qt::transparent) : ToQColor(transparentColor));
    {
        // The block ends the painter before the image is saved.
        QPainter canvas(&canvasImage);
        canvas.drawImage(0, 0, graphic);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    canvasImage.save(&buffer, "PNG");
    return png;
}
