/*
 * Checks how one picture becomes raw icon data and comes back, and how TAdvancedIcon keeps several
 * of them in one .ico stream. Pictures are built in memory and passed through EncodeIconData,
 * which also fills a TIconResInfo; the result is decoded directly or wrapped in a TIconImage. Many
 * expected values are byte offsets into that data: a 40-byte bitmap header, the colour rows, then
 * the mask rows, with the bottom row first. Damaged or unusable input has to end in false or an
 * empty image.
 */
#include "controls/IconImage.h"
#include "KitTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// Raw 32-bit icon data of a side × side picture.
QByteArray IconData(const QImage& picture, TIconResInfo& info)
{
    return EncodeIconData(picture, info);
}

// The left half is opaque and the right half has alpha 0, so one picture exercises both values of
// a mask bit. With side 16, columns 0 to 7 are opaque and 8 to 15 transparent.
QImage HalfTransparent(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side / 2; ++x)
            image.setPixel(x, y, qRgba(200, 40, 10, 255));
    return image;
}

TEST(IconImage, EncodeDecodeKeepsPixelsAndMask)
{
    TIconResInfo info;
    const QByteArray data = IconData(HalfTransparent(16), info);
    EXPECT_EQ(info.Width, 16);
    EXPECT_EQ(info.BitCount, 32);
    EXPECT_EQ(info.BytesInRes, static_cast<uint32_t>(data.size()));
    // A mask row has one bit per pixel and is padded to 4 bytes, so 16 pixels take 4 bytes, not 2.
    // The sum is 40 + 1024 + 64 = 1128.
    EXPECT_EQ(data.size(), 40 + 16 * 16 * 4 + 16 * 4);
    // The mask marks the transparent right half.
    const char* mask = data.constData() + 40 + 16 * 16 * 4;
    // Byte 0 covers columns 0 to 7 and byte 1 columns 8 to 15; a set bit hides its pixel. The rows
    // are alike, so their order does not matter here.
    EXPECT_EQ(static_cast<unsigned char>(mask[0]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(mask[1]), 0xFF);
    const QImage back = DecodeIconData(data);
    ASSERT_EQ(back.size(), QSize(16, 16));
    EXPECT_EQ(back.pixel(2, 3), qRgba(200, 40, 10, 255));
    EXPECT_EQ(qAlpha(back.pixel(12, 3)), 0);
}

TEST(IconImage, OldDepthsAndZeroAlphaDrawThroughTheMask)
{
    // A 2 × 2 4-bit icon: palette red and green, mask hides the top-right pixel.
    QByteArray data;
    AppendLE32(data, 40);
    AppendLE32(data, 2);
    // The header height counts colour and mask rows together, so a picture 2 pixels high says 4.
    AppendLE32(data, 4);
    AppendLE16(data, 1);
    AppendLE16(data, 4);
    // Six zero fields bring the header to 12 + 4 + 24 = 40 bytes. A zero colour count means the
    // full 16 entries at 4 bits, hence the 14 blank entries after red and green.
    for (int i = 0; i < 6; ++i)
        AppendLE32(data, 0);
    // Palette entries are stored as blue, green, red and a zero byte, so 00 00 ff 00 is red.
    data.append(QByteArray::fromHex("0000ff00"
                                    "00ff0000")); // red, green
    for (int i = 0; i < 14; ++i)
        data.append(QByteArray::fromHex("00000000"));
    // Each pixel is half a byte, the left one in the high half: 01 means entry 0, then entry 1.
    // Colour rows are padded to 4 bytes as well.
    data.append(QByteArray::fromHex("01000000")); // bottom row: red, green
    data.append(QByteArray::fromHex("10000000")); // top row: green, red
    data.append(QByteArray::fromHex("00000000")); // mask bottom row
    // 0x40 is binary 0100 0000, and the highest bit belongs to column 0, so column 1 is hidden.
    data.append(QByteArray::fromHex("40000000")); // mask top row: second pixel hidden
    QImage image = DecodeIconData(data);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);

    // 32-bit data whose alpha is zero everywhere is opaque where the mask lets it through.
    TIconResInfo info;
    QImage opaque(8, 8, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 20, 30, 255));
    QByteArray zeroAlpha = EncodeIconData(opaque, info);
    for (int i = 0; i < 64; ++i)
        zeroAlpha[40 + i * 4 + 3] = 0;
    // The mask begins at 40 + 256 = 296. Its first row is the bottom one, so the top bit there
    // hides pixel (0, 7) and not (0, 0).
    zeroAlpha[40 + 64 * 4] = static_cast<char>(0x80); // bottom row, first pixel masked
    const QImage old = DecodeIconData(zeroAlpha);
    EXPECT_EQ(old.pixel(3, 3), qRgb(10, 20, 30));
    EXPECT_EQ(qAlpha(old.pixel(0, 7)), 0);
}

TEST(IconImage, SizeFromTheDataHeader)
{
    TIconResInfo info;
    QByteArray data = EncodeIconData(Solid(48, Qt::red), info);
    // The wrong size in the entry proves that the header inside the data wins.
    info.Width = info.Height = 7; // the directory may say anything
    TIconImage image(info, data);
    EXPECT_EQ(image.Info().Width, 48);
    EXPECT_EQ(image.Info().Height, 48);
    QByteArray big = EncodeIconData(Solid(256, Qt::red), info);
    TIconImage huge(info, big);
    // An entry's width is a single byte in the file format, where 256 is written as 0.
    EXPECT_EQ(huge.Info().Width, 0);
    // Data shorter than a bitmap header keeps the directory's size.
    info.Width = 24;
    TIconImage stub(info, QByteArray(10, '\0'));
    EXPECT_EQ(stub.Info().Width, 24);
    EXPECT_TRUE(stub.Picture().isNull());
}

TEST(IconImage, FileRoundTripAndSecondOffset)
{
    TAdvancedIcon icon;
    for (int side : {16, 32}) {
        TIconResInfo info;
        QByteArray data = EncodeIconData(HalfTransparent(side), info);
        icon.Images().push_back(std::make_unique<TIconImage>(info, data));
    }
    QByteArray file;
    icon.SaveToStream(file);
    const uint32_t firstLength = icon.Images()[0]->Info().BytesInRes;
    // The second entry starts at 6 + 16, and its data offset sits 12 bytes into it. The data
    // follows both entries, so the offset is 6 + 32 + 1128 = 1166.
    EXPECT_EQ(ReadLE32(file.constData() + 6 + 16 + 12), 6 + 2 * 16 + firstLength);

    TAdvancedIcon back;
    ASSERT_TRUE(back.LoadFromStream(file));
    ASSERT_EQ(back.Images().size(), 2u);
    EXPECT_EQ(back.Images()[1]->IconData(), icon.Images()[1]->IconData());
    EXPECT_EQ(back.Images()[1]->Info().Width, 32);

    QTemporaryDir dir;
    ASSERT_TRUE(icon.SaveToFile(dir.filePath("a.ico")));
    TAdvancedIcon fromFile;
    EXPECT_TRUE(fromFile.LoadFromFile(dir.filePath("a.ico")));
    EXPECT_EQ(fromFile.Images().size(), 2u);
    TAdvancedIcon empty;
    EXPECT_FALSE(empty.SaveToFile(dir.filePath("b.ico")));
}

TEST(IconImage, DamagedFilesFailWithNoImages)
{
    TAdvancedIcon icon;
    TIconResInfo info;
    // The constructor sees a filled info although it is named first: it is passed by reference,
    // and EncodeIconData finishes before make_unique starts.
    icon.Images().push_back(
        std::make_unique<TIconImage>(info, EncodeIconData(Solid(16, Qt::red), info)));
    QByteArray good;
    icon.SaveToStream(good);

    QByteArray wrongHeader = good;
    wrongHeader[0] = 1;
    QByteArray hugeLength = good;
    // Bytes 8 to 11 of an entry hold the data length, which becomes 0xFFFFFFFF. Adding an offset
    // to it in 32 bits would wrap around.
    hugeLength[6 + 8] = hugeLength[6 + 9] = hugeLength[6 + 10] = hugeLength[6 + 11] = '\xFF';
    QByteArray pastEnd = good;
    // This changes the third byte of the data offset, moving it about 8 million bytes past the
    // end.
    pastEnd[6 + 12 + 2] = '\x7F';
    QByteArray manyEntries = good.left(6);
    // The header promises 65535 entries, but not one follows.
    manyEntries[4] = manyEntries[5] = '\xFF';
    const QByteArray cases[] = {QByteArray(), good.left(5), wrongHeader, good.left(good.size() - 1),
                                hugeLength,   pastEnd,      manyEntries};
    for (const QByteArray& bytes : cases) {
        TAdvancedIcon loaded;
        // An image is put in beforehand so that the empty list afterwards shows a failed load
        // clears old content.
        loaded.Images().push_back(std::make_unique<TIconImage>());
        EXPECT_FALSE(loaded.LoadFromStream(bytes));
        EXPECT_TRUE(loaded.Images().empty());
    }
}

TEST(IconImage, AssignFromImageAndExtract)
{
    QImage wide(40, 20, QImage::Format_RGB888);
    wide.fill(Qt::blue);
    TIconImage image;
    // A picture that is not square ends up with its shorter side: 40 × 20 gives 20 × 20.
    image.AssignFromImage(wide);
    EXPECT_EQ(image.Info().Width, 20);
    EXPECT_EQ(image.Info().BitCount, 32);
    const QImage picture = image.ExtractIcon();
    EXPECT_EQ(picture.size(), QSize(20, 20));
    EXPECT_EQ(picture.pixel(5, 5), qRgb(0, 0, 255));
    // ExtractIcon hands the picture over, so the image is empty afterwards and a second call
    // yields a null picture.
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(image.ExtractIcon().isNull());

    QImage palette(8, 8, QImage::Format_Indexed8);
    palette.setColorCount(1);
    palette.setColor(0, qRgb(1, 2, 3));
    palette.fill(0);
    TIconImage ignored;
    // An indexed picture is not taken over, and the image stays empty.
    ignored.AssignFromPNG(palette);
    EXPECT_TRUE(ignored.IsEmpty());
}

TEST(IconImage, PngEntries)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        HalfTransparent(64).save(&buffer, "PNG");
    }
    // The entry is left at its defaults, so the width of 64 has to come from the PNG data itself.
    TIconImage image(TIconResInfo(), png);
    EXPECT_EQ(image.Info().Width, 64);
    EXPECT_EQ(image.Picture().size(), QSize(64, 64));
}

} // namespace
