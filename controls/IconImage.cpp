/*
 * Reads, writes, converts and draws icons held as a list of images. TAdvancedIcon checks the file
 * header and its 16-byte entries, then gives each TIconImage its raw bytes; DecodeIconData turns
 * these into pixels when Picture is first asked for, and the result is cached. AssignFromImage
 * goes the other way through EncodeIconData. Saving writes the raw bytes back, so an image that
 * was loaded and not reassigned keeps its data unchanged. Code that replaces fIconData must also
 * reset fPicture and fDecoded, or Picture shows the old pixels.
 */
#include "controls/IconImage.h"

#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QPainter>

namespace {

constexpr int BitmapHeaderSize = 40;
// Caps what a decode allocates: 1024 by 1024 at 4 bytes a pixel is 4 MiB.
constexpr int MaxIconSide = 1024;
const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

bool IsPng(const QByteArray& data)
{
    return data.startsWith(PngSignature);
}

// The bitmap header's sides are signed: a negative one must come out negative for the range check
// to refuse it.
int32_t ReadLE32Signed(const char* bytes)
{
    return static_cast<int32_t>(ReadLE32(bytes));
}

// The PNG's size from its IHDR chunk, which always comes first.
bool PngSize(const QByteArray& data, int& width, int& height)
{
    // 24 bytes hold the signature (8), the chunk's length and type (4 each), the width and the
    // height (4 each).
    if (data.size() < 24 || data.mid(12, 4) != "IHDR")
        return false;
    const auto be32 = [&](int at) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    };
    const uint32_t w = be32(16);
    const uint32_t h = be32(20);
    // A larger value would turn negative in the casts below and slip under the caller's upper
    // limit.
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

} // namespace

uint16_t ReadLE16(const char* bytes)
{
    // Plain char may be signed; without the cast a byte of 0x80 or more would spill ones into the
    // upper bits.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadLE32(const char* bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void AppendLE16(QByteArray& out, uint16_t value)
{
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

void AppendLE32(QByteArray& out, uint32_t value)
{
    AppendLE16(out, static_cast<uint16_t>(value & 0xFFFF));
    AppendLE16(out, static_cast<uint16_t>(value >> 16));
}

// Overwrites two bytes in place, low byte first: 0x1234 is stored as 34 12. Both must already lie
// inside the array.
void PutLE16(QByteArray& out, qsizetype offset, uint16_t value)
{
    out[offset] = static_cast<char>(value & 0xFF);
    out[offset + 1] = static_cast<char>(value >> 8);
}

// Takes the 12 bytes of an entry that describe the image; the data offset that follows in a file
// is handled by the loading and saving code.
TIconResInfo TIconResInfo::Read(const char* bytes)
{
    TIconResInfo info;
    info.Width = static_cast<uint8_t>(bytes[0]);
    info.Height = static_cast<uint8_t>(bytes[1]);
    info.ColorCount = static_cast<uint8_t>(bytes[2]);
    info.Reserved = static_cast<uint8_t>(bytes[3]);
    info.Planes = ReadLE16(bytes + 4);
    info.BitCount = ReadLE16(bytes + 6);
    info.BytesInRes = ReadLE32(bytes + 8);
    return info;
}

// Must keep the field order and widths of Read.
void TIconResInfo::Write(QByteArray& out) const
{
    out.append(static_cast<char>(Width));
    out.append(static_cast<char>(Height));
    out.append(static_cast<char>(ColorCount));
    out.append(static_cast<char>(Reserved));
    AppendLE16(out, Planes);
    AppendLE16(out, BitCount);
    AppendLE32(out, BytesInRes);
}

// Needs 6 readable bytes. The count is set even when the header is refused; type 1 stands for
// icons, so a cursor file (type 2) fails.
bool CheckIconHeader(const char* bytes, int& count)
{
    count = ReadLE16(bytes + 4);
    return ReadLE16(bytes) == 0 && ReadLE16(bytes + 2) == 1;
}

QImage DecodeIconData(const QByteArray& data)
{
    if (IsPng(data)) {
        int w, h;
        // Refuse a PNG that claims a huge canvas before the decoder allocates it.
        if (!PngSize(data, w, h) || w > MaxIconSide || h > MaxIconSide)
            return QImage();
        QImage png = QImage::fromData(data, "PNG");
        return png.isNull() ? QImage() : png.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    // The fields read below end before byte 40, so this one check covers them.
    if (data.size() < BitmapHeaderSize)
        return QImage();
    const char* p = data.constData();
    const uint32_t headerSize = ReadLE32(p);
    const int32_t width = ReadLE32Signed(p + 4);
    const int32_t storedHeight = ReadLE32Signed(p + 8);
    const int bitCount = ReadLE16(p + 14);
    const uint32_t compression = ReadLE32(p + 16);
    const uint32_t colorsUsed = ReadLE32(p + 32);
    if (headerSize < BitmapHeaderSize || headerSize > static_cast<uint32_t>(data.size()))
        return QImage();
    // The stored height counts the colour rows and the mask rows: a 32-pixel icon says 64.
    const int height = storedHeight / 2;
    if (width <= 0 || width > MaxIconSide || height <= 0 || height > MaxIconSide)
        return QImage();
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return QImage();
    // Positions are 64-bit so that sizes taken from the data cannot overflow the bounds checks.
    qint64 position = headerSize;
    if (compression == 3 && bitCount == 32 && headerSize == BitmapHeaderSize)
        position += 12; // colour masks after the header; ours and the system's are the usual ones
    else if (compression != 0)
        return QImage();
    std::vector<QRgb> palette;
    if (bitCount <= 8) {
        const uint32_t maxColors = 1u << bitCount;
        // Zero stands for a full palette: 16 colours at 4 bits.
        const uint32_t colors = colorsUsed == 0 ? maxColors : colorsUsed;
        if (colors > maxColors || position + qint64(colors) * 4 > data.size())
            return QImage();
        for (uint32_t i = 0; i < colors; ++i) {
            // Palette entries are blue, green, red and an unused byte.
            const char* c = p + position + i * 4;
            palette.push_back(qRgb(static_cast<unsigned char>(c[2]),
                                   static_cast<unsigned char>(c[1]),
                                   static_cast<unsigned char>(c[0])));
        }
        position += qint64(colors) * 4;
    }
    // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes; the mask row of
    // the same width takes 4.
    const qint64 colorStride = ((qint64(width) * bitCount + 31) / 32) * 4;
    const qint64 maskStride = ((qint64(width) + 31) / 32) * 4;
    const qint64 colorBytes = colorStride * height;
    if (position + colorBytes > data.size())
        return QImage();
    const char* colorBits = p + position;
    // Data that ends before the mask is still accepted; its pixels then count as opaque unless
    // they carry alpha.
    const bool hasMask = position + colorBytes + maskStride * height <= data.size();
    const char* maskBits = hasMask ? colorBits + colorBytes : nullptr;

    // A 32-bit image whose alpha bytes are all zero would be invisible; it is taken as having no
    // alpha, and the mask decides instead.
    bool anyAlpha = false;
    if (bitCount == 32) {
        for (qint64 i = 3; i < colorBytes; i += 4)
            anyAlpha = anyAlpha || colorBits[i] != 0;
    }
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up.
        const auto* row =
            reinterpret_cast<const unsigned char*>(colorBits + colorStride * (height - 1 - y));
        const auto* maskRow =
            maskBits
                ? reinterpret_cast<const unsigned char*>(maskBits + maskStride * (height - 1 - y))
                : nullptr;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb color;
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / bitCount;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = (perByte - 1 - x % perByte) * bitCount;
                const unsigned index = (row[x / perByte] >> shift) & ((1u << bitCount) - 1);
                // A short palette is allowed, so an index past its end gives black.
                color = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 24:
                color = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            default:
                color = qRgba(row[x * 4 + 2], row[x * 4 + 1], row[x * 4], row[x * 4 + 3]);
                break;
            }
            // Real alpha overrules the mask. Otherwise a set mask bit clears the pixel and the
            // others are made fully opaque.
            if (bitCount != 32 || !anyAlpha) {
                const bool transparent = maskRow && ((maskRow[x / 8] >> (7 - x % 8)) & 1);
                color = transparent ? qRgba(0, 0, 0, 0) : (color | 0xFF000000u);
            }
            out[x] = color;
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Builds a 32-bit bitmap with its mask, in the layout DecodeIconData reads, and overwrites info to
// match. The caller sees to the size, which is not checked here.
QByteArray EncodeIconData(const QImage& source, TIconResInfo& info)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int w = image.width();
    const int h = image.height();
    const int maskStride = ((w + 31) / 32) * 4;
    QByteArray data;
    data.reserve(BitmapHeaderSize + w * h * 4 + maskStride * h);
    AppendLE32(data, BitmapHeaderSize);
    AppendLE32(data, static_cast<uint32_t>(w));
    AppendLE32(data, static_cast<uint32_t>(h * 2));
    AppendLE16(data, 1);  // planes
    AppendLE16(data, 32); // bits per pixel
    AppendLE32(data, 0);  // uncompressed
    AppendLE32(data, static_cast<uint32_t>(w * h * 4 + maskStride * h));
    AppendLE32(data, 0);
    AppendLE32(data, 0);
    AppendLE32(data, 0);
    AppendLE32(data, 0);
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Blue, green, red, alpha: the order the 32-bit case of the decoder expects.
            data.append(static_cast<char>(qBlue(row[x])));
            data.append(static_cast<char>(qGreen(row[x])));
            data.append(static_cast<char>(qRed(row[x])));
            data.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray mask(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            // Partly transparent pixels stay out of the mask; their alpha byte carries the
            // blending.
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = static_cast<char>(mask[x / 8] | (0x80 >> (x % 8)));
        }
        data.append(mask);
    }
    info = TIconResInfo();
    // One byte holds the side, so 256 wraps to 0, which is how an icon entry writes 256.
    info.Width = static_cast<uint8_t>(w);
    info.Height = static_cast<uint8_t>(h);
    info.Planes = 1;
    info.BitCount = 32;
    info.BytesInRes = static_cast<uint32_t>(data.size());
    return data;
}

// --- TIconImage ---

TIconImage::TIconImage(const TIconResInfo& info, QByteArray data)
    : fInfo(info), fIconData(std::move(data))
{
    // The sides come from the data itself and replace those of the entry.
    UpdateSize();
}

std::unique_ptr<TIconImage> TIconImage::CreateCopy() const
{
    auto copy = std::make_unique<TIconImage>();
    copy->fInfo = fInfo;
    copy->fIconData = fIconData;
    // The decoded picture is not copied; the copy decodes its own bytes when first drawn.
    copy->UpdateSize();
    return copy;
}

// Both sides get the smaller one, so 48 by 32 is noted as 32 by 32. Data too short to hold a size
// leaves the info as it was.
void TIconImage::UpdateSize()
{
    int w = 0, h = 0;
    if (IsPng(fIconData)) {
        if (!PngSize(fIconData, w, h))
            return;
    } else {
        if (fIconData.size() < BitmapHeaderSize)
            return;
        w = ReadLE32Signed(fIconData.constData() + 4);
        h = ReadLE32Signed(fIconData.constData() + 8) / 2;
    }
    const int side = std::min(w, h);
    fInfo.Width = static_cast<uint8_t>(side);
    fInfo.Height = static_cast<uint8_t>(side);
}

const QImage& TIconImage::Picture() const
{
    // The flag is set after a failed decode too, so bad data is not decoded again at each paint.
    // The reference returned shows the change when the image is reassigned or extracted.
    if (!fDecoded) {
        fPicture = fIconData.isEmpty() ? QImage() : DecodeIconData(fIconData);
        fDecoded = true;
    }
    return fPicture;
}

void TIconImage::Draw(QPainter& canvas, int x, int y) const
{
    const QImage& picture = Picture();
    if (!picture.isNull())
        canvas.drawImage(QRect(x, y, picture.width(), picture.height()), picture);
}

void TIconImage::WriteIconDataToStream(QByteArray& stream) const
{
    stream.append(fIconData);
}

QImage TIconImage::ExtractIcon()
{
    // This copy keeps the pixels alive while the members are cleared; afterwards the object holds
    // no data, though its info stays.
    QImage picture = Picture();
    fPicture = QImage();
    fIconData.clear();
    fDecoded = false;
    return picture;
}

void TIconImage::AssignFromImage(const QImage& image)
{
    // Every source is made 32-bit first, so the square copy below reads whole pixels.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    // The square is cut from the top-left corner: 64 by 48 keeps the left 48 columns.
    const int side = std::min(source.width(), source.height());
    fPicture = QImage();
    fDecoded = false;
    // An empty source empties this image as well.
    if (side <= 0) {
        fIconData.clear();
        fInfo = TIconResInfo();
        return;
    }
    fIconData = EncodeIconData(source.copy(0, 0, side, side), fInfo);
    UpdateSize();
}

void TIconImage::AssignFromPNG(const QImage& image)
{
    // Palette and one-bit images are ignored, and the current image stays.
    if (image.format() == QImage::Format_Indexed8 || image.format() == QImage::Format_Mono ||
        image.format() == QImage::Format_MonoLSB)
        return;
    AssignFromImage(image);
}

// --- TAdvancedIcon ---

void TAdvancedIcon::Assign(const TAdvancedIcon& source)
{
    // Copies are deep: the two icons share no TIconImage.
    fImages.clear();
    for (const auto& image : source.fImages)
        fImages.push_back(image->CreateCopy());
}

// Clears first and fills a local list, so a failed load leaves the icon empty rather than half
// filled. A count of zero succeeds with no images.
bool TAdvancedIcon::LoadFromStream(const QByteArray& bytes)
{
    fImages.clear();
    int count = 0;
    if (bytes.size() < 6 || !CheckIconHeader(bytes.constData(), count))
        return false;
    if (6 + qint64(count) * 16 > bytes.size())
        return false;
    TIconImageList images;
    for (int i = 0; i < count; ++i) {
        const char* entry = bytes.constData() + 6 + i * 16;
        const TIconResInfo info = TIconResInfo::Read(entry);
        // 64-bit, as offset and size can each reach 0xFFFFFFFF and a 32-bit sum would wrap past
        // the check.
        const quint64 offset = ReadLE32(entry + 12);
        if (offset + info.BytesInRes > quint64(bytes.size()))
            return false;
        images.push_back(
            std::make_unique<TIconImage>(info, bytes.mid(static_cast<qsizetype>(offset),
                                                         static_cast<qsizetype>(info.BytesInRes))));
    }
    fImages = std::move(images);
    return true;
}

bool TAdvancedIcon::LoadFromFile(const QString& fileName)
{
    // Cleared before the read, so an unreadable file empties the icon too.
    fImages.clear();
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes))
        return false;
    return LoadFromStream(bytes);
}

void TAdvancedIcon::SaveToStream(QByteArray& stream) const
{
    // Writing nothing is the signal by which SaveToFile refuses an icon without images.
    if (fImages.empty())
        return;
    AppendLE16(stream, 0);
    AppendLE16(stream, 1);
    AppendLE16(stream, static_cast<uint16_t>(fImages.size()));
    // The data starts after the header and the entries: with 3 images at 6 + 48 = 54. Offsets
    // count from the header written here, so a file's stream must start empty.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * fImages.size());
    for (const auto& image : fImages) {
        TIconResInfo info = image->Info();
        // Taken from the bytes about to be written, as the loaded entry may not match them.
        info.BytesInRes = static_cast<uint32_t>(image->IconData().size());
        info.Write(stream);
        AppendLE32(stream, offset);
        offset += info.BytesInRes;
    }
    // Same order as the entries above, or the offsets would point at the wrong image.
    for (const auto& image : fImages)
        image->WriteIconDataToStream(stream);
}

bool TAdvancedIcon::SaveToFile(const QString& fileName) const
{
    QByteArray stream;
    SaveToStream(stream);
    if (stream.isEmpty())
        return false;
    return WriteFileAtomic(fileName, stream);
}
