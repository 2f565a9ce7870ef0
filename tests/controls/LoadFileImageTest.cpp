/*
 * Checks how picture files become thumbnails, fitted bitmaps and project images, and how the
 * resampler and PNG writer beneath such pictures treat their pixels. Most tests paint a simple
 * picture, save it into a temporary folder that lives as long as the fixture, load it back and
 * look at its size, alpha and a few telling pixels. Colour halves and stripes show which part of
 * the source survived the cropping. Missing or damaged files must yield a null image, or leave a
 * project's earlier picture in place.
 */
#include "controls/LoadFileImage.h"
#include "KitTestSupport.h"
#include "TestSupport.h"
#include "controls/ControlKit.h"
#include "controls/GraphicsExtra.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"

#include <QBuffer>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// A picture in halves: left red, right blue (or top and bottom for a tall one).
QImage Halves(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    if (w >= h) {
        p.fillRect(0, 0, w / 2, h, Qt::red);
        // The second half takes the remainder, so an odd side leaves no column unpainted: w = 5
        // gives 2 and 3. A new QImage is uninitialised, so each pixel has to be covered.
        p.fillRect(w / 2, 0, w - w / 2, h, Qt::blue);
    } else {
        p.fillRect(0, 0, w, h / 2, Qt::red);
        p.fillRect(0, h / 2, w, h - h / 2, Qt::blue);
    }
    return image;
}

class LoadFileImage : public ::testing::Test
{
protected:
    QString Save(const QImage& image, const QString& name)
    {
        // QImage::save picks the file format from the suffix of the name, so the name decides
        // whether a test goes through JPEG or PNG.
        const QString path = fDir.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir fDir;
};

TEST(HasFileExtension, Cases)
{
    const QString list = QStringLiteral(";.jpg;.jpeg");
    EXPECT_TRUE(HasFileExtension(QStringLiteral("JPG"), list));
    EXPECT_TRUE(HasFileExtension(QStringLiteral(".Jpeg"), list));
    EXPECT_FALSE(HasFileExtension(QString(), list));
    // Entries match as a whole: ".jp" is contained in ".jpg" and an empty string in any list, yet
    // neither counts. Case and a missing dot make no difference.
    EXPECT_FALSE(HasFileExtension(QStringLiteral(".jp"), list));
}

TEST_F(LoadFileImage, BigJpegDecodesAtOneEighth)
{
    const QString path = Save(Halves(4000, 3000), QStringLiteral("photo.jpg"));
    const QByteArray bytes = hvtest::ReadFileBytes(path);
    const QImage decoded = DecodeJpegForSide(bytes, 256);
    // The shorter side decides: 3000 / 8 = 375 still covers the 256 asked for, and the width
    // follows as 4000 / 8 = 500.
    EXPECT_EQ(decoded.size(), QSize(500, 375));
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    // A smaller picture needs a larger scale to keep 256 pixels: 1/4 would give 225.
    const QByteArray small = hvtest::ReadFileBytes(Save(Halves(1200, 900), "small.jpg"));
    EXPECT_EQ(DecodeJpegForSide(small, 256).size(), QSize(600, 450));

    // Starts as the opposite of the expected answer, so the check proves that the loader writes
    // the flag for an opaque picture too.
    bool transparent = true;
    const QImage thumbnail = LoadThumbnailBitmap(path, transparent, 32);
    EXPECT_FALSE(transparent);
    ASSERT_EQ(thumbnail.size(), QSize(32, 32));
    EXPECT_EQ(thumbnail.format(), QImage::Format_ARGB32_Premultiplied);
    // The centre square of a wide picture: red on the left, blue on the right, no border.
    EXPECT_GT(qRed(thumbnail.pixel(2, 16)), 200);
    // Columns 2 and 29 mirror each other in a width of 32. The threshold of 200 leaves room for
    // losses from JPEG and scaling.
    EXPECT_GT(qBlue(thumbnail.pixel(29, 16)), 200);
    EXPECT_EQ(qAlpha(thumbnail.pixel(0, 0)), 255);
}

TEST_F(LoadFileImage, ThumbnailCutsTheLongerSideEqually)
{
    // 400 × 300 into 32: drawn into (-5, 0, 37, 32); a 5-pixel stripe at each edge is cut.
    QImage striped(400, 300, QImage::Format_RGB32);
    striped.fill(Qt::white);
    // The temporary painter ends with this statement, so the picture is finished before it is
    // saved.
    QPainter(&striped).fillRect(0, 0, 48, 300, Qt::black); // 48 / 400 × 42 ≈ 5 pixels
    const QString path = Save(striped, QStringLiteral("striped.png"));
    bool transparent = true;
    const QImage thumbnail = LoadThumbnailBitmap(path, transparent, 32);
    EXPECT_FALSE(transparent);
    // Scaled to a height of 32 the picture is 400 × 32 / 300 = 42 wide, 10 too many, so 5 columns
    // go on either side. The limit is only 150 because some black may blend in at the cut.
    EXPECT_GT(qRed(thumbnail.pixel(1, 16)), 150); // the black stripe was mostly cut
    EXPECT_GT(qRed(thumbnail.pixel(20, 16)), 250);

    QImage alpha(20, 20, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    EXPECT_FALSE(LoadThumbnailBitmap(Save(alpha, "alpha.png"), transparent, 16).isNull());
    // The flag was false after the striped picture, so this load must have set it.
    EXPECT_TRUE(transparent);
}

TEST_F(LoadFileImage, FittedBitmapsAndMissingFiles)
{
    bool transparent;
    const QImage fitted = LoadFittedBitmap(Save(Halves(100, 50), "wide.png"), 80, 80, transparent);
    // The tighter side sets the scale: 80 / 100 = 0.8 gives 80 × 40, and the proportions are kept.
    EXPECT_EQ(fitted.size(), QSize(80, 40));
    const QImage jpeg =
        LoadFittedBitmap(Save(Halves(1600, 800), "wide.jpg"), 100, 100, transparent);
    EXPECT_EQ(jpeg.size(), QSize(100, 50));
    EXPECT_TRUE(LoadFittedBitmap(fDir.filePath("none.png"), 80, 80, transparent).isNull());
    EXPECT_TRUE(LoadThumbnailBitmap(fDir.filePath("none.jpg"), transparent, 32).isNull());
}

TEST_F(LoadFileImage, DamagedJpegsFail)
{
    const QByteArray good = hvtest::ReadFileBytes(Save(Halves(64, 64), "good.jpg"));
    // Three kinds of damage: no JPEG at all, a real one that stops after a third, and the two
    // opening bytes followed by 0xFF alone, which JPEG allows as filler before a marker, so no
    // segment ever begins.
    const QByteArray cases[] = {
        QByteArray("not a picture at all"),
        good.left(good.size() / 3),
        good.left(2) + QByteArray(500, '\xFF'),
    };
    for (const QByteArray& bytes : cases) {
        hvtest::WriteFileBytes(fDir.filePath("bad.jpg"), bytes);
        bool transparent;
        const QImage thumbnail = LoadThumbnailBitmap(fDir.filePath("bad.jpg"), transparent, 32);
        // A truncated stream would decode its first rows in grey: a damaged picture all the same.
        EXPECT_TRUE(thumbnail.isNull()) << bytes.size();
    }
    // The file still holds the last of the three cases.
    EXPECT_TRUE(LoadIconFromImageFile(fDir.filePath("bad.jpg"), 32).isNull());
    QSize size;
    EXPECT_FALSE(JpegScaledSize(QByteArray(), 8, size));
}

TEST(Resample, SmallSourcesAndEmptyTargets)
{
    QImage source(2, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(0, 0, 0, 255));
    source.setPixel(1, 0, qRgba(200, 0, 0, 255));
    source.setPixel(0, 1, qRgba(0, 200, 0, 255));
    source.setPixel(1, 1, qRgba(0, 0, 200, 255));
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(Qt::white);
    ResampleBitmap(QRect(0, 0, 4, 4), source, target);
    EXPECT_EQ(target.pixel(0, 0), qRgba(0, 0, 0, 255));
    // xstep = 1 << 15 / 4: the second column is a quarter of the way to the right pixel.
    EXPECT_EQ(qRed(target.pixel(1, 0)), 50);
    // Two steps are half of the way: 200 × 2/4 = 100, as one step gave 200 × 1/4 = 50.
    EXPECT_EQ(qRed(target.pixel(2, 0)), 100);

    // A one-pixel source repeats; an empty target is left alone.
    QImage one(1, 1, QImage::Format_ARGB32);
    one.setPixel(0, 0, qRgba(10, 20, 30, 255));
    ResampleBitmap(QRect(0, 0, 4, 4), one, target);
    EXPECT_EQ(target.pixel(3, 3), qRgba(10, 20, 30, 255));
    QImage untouched = target;
    ResampleBitmap(QRect(0, 0, 0, 0), source, untouched);
    EXPECT_EQ(untouched, target);

    // A 24-bit target stays 24-bit; rows and columns outside it are not written.
    QImage rgb(3, 3, QImage::Format_RGB888);
    rgb.fill(Qt::white);
    // The rectangle spans -2 to 5 in both directions and the target only 0 to 2, so it overhangs
    // on all four sides.
    ResampleBitmap(QRect(-2, -2, 8, 8), source, rgb);
    EXPECT_EQ(rgb.format(), QImage::Format_RGB888);

    QImage resized = source;
    ResizeGraphic(QRect(0, 0, 6, 3), resized);
    EXPECT_EQ(resized.size(), QSize(6, 3));
}

TEST_F(LoadFileImage, PngOpaqueOnTheColourOrWithAlpha)
{
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixel(1, 1, qRgba(255, 0, 0, 255));
    // Green is the middle byte, so 0x00FF00 means the same in TColor's blue-green-red order as in
    // Qt's red-green-blue.
    const QImage opaque = QImage::fromData(GraphicToPng(picture, false, 0x00FF00), "PNG");
    EXPECT_FALSE(opaque.hasAlphaChannel());
    EXPECT_EQ(opaque.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(255, 0, 0));
    const QImage withAlpha = QImage::fromData(GraphicToPng(picture, true, 0x00FF00), "PNG");
    EXPECT_EQ(qAlpha(withAlpha.pixel(0, 0)), 0);
}

TEST_F(LoadFileImage, ProjectPicturesAreCentredSquares)
{
    InitControlKit();
    THourvaneProject project(nullptr);
    const QString path = Save(Halves(400, 100), "project.png");
    project.SetImageName(path);
    ASSERT_NE(project.Image(), nullptr);
    ASSERT_NE(project.ImageSmall(), nullptr);
    EXPECT_EQ(project.Image()->size(), QSize(32, 32));
    EXPECT_EQ(project.ImageSmall()->size(), QSize(16, 16));
    // The centre of a wide red|blue picture: red left of the middle, blue right of it.
    EXPECT_GT(qRed(project.Image()->pixel(4, 16)), 200);
    // The centre square of the 400 × 100 picture covers columns 150 to 249. The colours meet at
    // 200, its middle, which becomes column 16 of 32.
    EXPECT_GT(qBlue(project.Image()->pixel(28, 16)), 200);
    // A copy of the image, not the pointer, so that the comparison below would notice a change
    // made in place.
    const QImage before = *project.Image();
    hvtest::WriteFileBytes(fDir.filePath("broken.png"), "not a picture");
    project.SetImageName(fDir.filePath("broken.png"));
    EXPECT_EQ(*project.Image(), before);
    // The name moves on to the new path even though its file gave no picture.
    EXPECT_EQ(project.ImageName(), fDir.filePath("broken.png"));
}

} // namespace
