#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// One entry of an icon directory without its data offset: 12 bytes, little-endian.
struct TIconResInfo
{
    uint8_t Width = 0;  // 0 means 256
    uint8_t Height = 0; // 0 means 256
    uint8_t ColorCount = 0;
    uint8_t Reserved = 0;
    uint16_t Planes = 0;
    uint16_t BitCount = 0;
    uint32_t BytesInRes = 0;

    static constexpr int StreamSize = 12;
    static TIconResInfo Read(const char* bytes);
    void Write(QByteArray& out) const;
};

// Little-endian helpers shared by the icon and icon library formats.
uint16_t ReadLE16(const char* bytes);
uint32_t ReadLE32(const char* bytes);
void AppendLE16(QByteArray& out, uint16_t value);
void AppendLE32(QByteArray& out, uint32_t value);
void PutLE16(QByteArray& out, qsizetype offset, uint16_t value);

// The picture of raw icon data: a PNG entry, or a bitmap header with colour bits (1, 4, 8, 24
// or 32 bits per pixel) and an AND mask. 32-bit data whose alpha is zero everywhere is drawn
// opaque through its mask, as the system drew old icons. A null image when the data is damaged.
QImage DecodeIconData(const QByteArray& data);
// 32-bit bitmap data (straight alpha) with an AND mask set where a pixel is fully transparent.
QByteArray EncodeIconData(const QImage& image, TIconResInfo& info);

// One icon picture of one size and depth, held as the raw data icon files store.
class TIconImage
{
public:
    TIconImage() = default;
    // Takes the data; the size is then read from it.
    TIconImage(const TIconResInfo& info, QByteArray data);
    virtual ~TIconImage() = default;
    TIconImage(const TIconImage&) = delete;
    TIconImage& operator=(const TIconImage&) = delete;

    virtual std::unique_ptr<TIconImage> CreateCopy() const;

    const TIconResInfo& Info() const { return fInfo; }
    // The width from the directory: 0 stands for 256.
    int Size() const { return fInfo.Width; }
    const QByteArray& IconData() const { return fIconData; }
    bool IsEmpty() const { return fIconData.isEmpty(); }

    // The decoded picture (premultiplied ARGB), made on first use; null without usable data.
    const QImage& Picture() const;
    void Draw(QPainter& canvas, int x, int y) const;
    void WriteIconDataToStream(QByteArray& stream) const;
    // Hands the picture over; the image is empty afterwards.
    QImage ExtractIcon();
    // A 32-bit icon of the largest square in the picture's top-left corner.
    void AssignFromImage(const QImage& image);
    // The same for a PNG picture; a palette picture is ignored.
    void AssignFromPNG(const QImage& image);

protected:
    // Width and height from the data's own header: the smaller of the bitmap width and half
    // the stored height (colour and mask), or a PNG's size; short data keeps the directory's.
    void UpdateSize();

    TIconResInfo fInfo;
    QByteArray fIconData;
    mutable QImage fPicture;
    mutable bool fDecoded = false;
};

using TIconImageList = std::vector<std::unique_ptr<TIconImage>>;

// A multi-image icon in the standard icon file form.
class TAdvancedIcon
{
public:
    TAdvancedIcon() = default;
    virtual ~TAdvancedIcon() = default;
    TAdvancedIcon(const TAdvancedIcon&) = delete;
    TAdvancedIcon& operator=(const TAdvancedIcon&) = delete;

    TIconImageList& Images() { return fImages; }
    const TIconImageList& Images() const { return fImages; }

    void Assign(const TAdvancedIcon& source);
    // False, with no images, when the bytes are not a whole icon file: a wrong header, an
    // entry or its data past the end.
    bool LoadFromStream(const QByteArray& bytes);
    bool LoadFromFile(const QString& fileName);
    // Appends the icon file form; nothing when there are no images.
    void SaveToStream(QByteArray& stream) const;
    bool SaveToFile(const QString& fileName) const;

private:
    TIconImageList fImages;
};

// Whether 6 bytes are an icon directory header (reserved 0, type 1); count is its third value.
bool CheckIconHeader(const char* bytes, int& count);
