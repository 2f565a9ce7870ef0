/*
 * Checks the shared icon library behind GetIconLibrary: choosing an image by name and width,
 * filling the 16, 24 and 32-pixel image lists on demand, and drawing from them at normal and
 * double density. Tests name a file with SetIconLibraryFile and then fetch the library, either a
 * tiny one written to a temporary directory or the built one at HV_ICL_FILE. The file name and the
 * library outlive a single test, so the fixture releases both afterwards. GetImageListIndex gives
 * the index that the lists and Draw work with.
 */
#include "controls/IconsUnit.h"
#include "KitTestSupport.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// The bits argument changes just the directory entry; the pixel data stays 32-bit. Two images can
// thus claim different depths and still both decode.
std::unique_ptr<TIconImage> Image(int side, QColor color, int bits = 32)
{
    TIconResInfo info;
    QByteArray data = EncodeIconData(Solid(side, color), info);
    info.BitCount = static_cast<uint16_t>(bits);
    return std::make_unique<TIconImage>(info, data);
}

class IconsUnit : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The library is global state. Without this reset the next test could go on using icons
        // from a temporary directory that is already deleted.
        FreeIconLibrary();
        SetIconLibraryFile(QString());
    }

    TIconListLibrary& LoadTiny()
    {
        // Help has a 32-pixel image only, Two has two 16-pixel images of different depth plus a
        // 32-pixel one, and Small has a 16-pixel image only. The tests rely on these gaps.
        TIconLibrary tiny;
        auto help = std::make_unique<TAdvancedIcon>();
        help->Images().push_back(Image(32, Qt::blue));
        tiny.Icons().AddIcon(QStringLiteral("Help"), std::move(help));
        auto two = std::make_unique<TAdvancedIcon>();
        two->Images().push_back(Image(16, Qt::red, 8));
        two->Images().push_back(Image(16, Qt::green, 32));
        two->Images().push_back(Image(32, Qt::yellow));
        tiny.Icons().AddIcon(QStringLiteral("Two"), std::move(two));
        auto small = std::make_unique<TAdvancedIcon>();
        small->Images().push_back(Image(16, Qt::red));
        tiny.Icons().AddIcon(QStringLiteral("Small"), std::move(small));
        tiny.SaveToFile(fDir.filePath("tiny.icl"));
        // The old library is released before the new file is named, so that GetIconLibrary loads
        // tiny.icl. References from an earlier GetIconLibrary call must not be used after this.
        FreeIconLibrary();
        SetIconLibraryFile(fDir.filePath("tiny.icl"));
        return GetIconLibrary();
    }

    QTemporaryDir fDir;
};

TEST_F(IconsUnit, PicksTheDeepestImageOfTheWantedWidth)
{
    TIconListLibrary& library = LoadTiny();
    const TIconImage* small = library.GetIcon(QStringLiteral("two"), ic16);
    ASSERT_NE(small, nullptr);
    // Both 16-pixel images fit; the green one wins with 32 bits against 8, although the red one
    // comes first.
    EXPECT_EQ(small->Picture().pixel(4, 4), QColor(Qt::green).rgb());
    // No 24-pixel image: the first one.
    EXPECT_EQ(library.GetIcon(QStringLiteral("Two"), ic24)->Picture().pixel(4, 4),
              QColor(Qt::red).rgb());
    EXPECT_EQ(library.GetIcon(QStringLiteral("Nothing"), ic16), nullptr);
    // The tiny file has no icon for this index, which is reported as -1.
    EXPECT_EQ(library.CloseImageIndex(), -1);
}

TEST_F(IconsUnit, ListEntriesWithPlaceholders)
{
    TIconListLibrary& library = LoadTiny();
    // An unknown name must not take up a slot, so the lists stay empty and Help still gets index
    // 0.
    EXPECT_EQ(library.GetImageListIndex(QStringLiteral("Missing")), -1);
    EXPECT_EQ(library.LargeImageList().Count(), 0);
    const int help = library.GetImageListIndex(QStringLiteral("Help"));
    EXPECT_EQ(help, 0);
    // Asking again, in another case, returns the existing entry; the counts below stay at 1.
    EXPECT_EQ(library.GetImageListIndex(QStringLiteral("HELP")), 0);
    EXPECT_EQ(library.LargeImageList().Count(), 1);
    EXPECT_EQ(library.SmallImageList().Count(), 1);
    EXPECT_EQ(library.GetImageName(0), QStringLiteral("Help"));
    EXPECT_EQ(library.GetImageName(5), QString());
    // The 32-pixel image went to the large list, blanks to the others.
    EXPECT_EQ(library.LargeImageList().Image(0).pixel(5, 5), QColor(Qt::blue).rgb());
    // All three lists grow together, so one index is valid in each of them. A size the icon lacks
    // gets a transparent blank to keep them in step.
    EXPECT_EQ(qAlpha(library.SmallImageList().Image(0).pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(library.MediumImageList().Image(0).pixel(5, 5)), 0);

    QImage canvas = Canvas(40, 40, clWhite);
    {
        QPainter p(&canvas);
        // None of these calls may leave a mark: the 16-pixel entry is a blank, and ic48 and icUser
        // draw nothing for this icon.
        library.Draw(p, 0, 0, true, ic16, help);
        library.Draw(p, 0, 0, true, ic48, help);
        library.Draw(p, 0, 0, true, icUser, help);
    }
    EXPECT_EQ(PixelAt(canvas, 5, 5), clWhite);
    {
        QPainter p(&canvas);
        library.Draw(p, 0, 0, false, ic32, QStringLiteral("Help"));
    }
    // With the enabled flag false the icon is drawn at half strength: blue over white gives red
    // and green near 127 and blue 255. The colour value has blue in its high byte, hence 0xFF7F7F.
    EXPECT_TRUE(Near(PixelAt(canvas, 5, 5), 0xFF7F7F, 1)) << std::hex << PixelAt(canvas, 5, 5);

    const QImage glyph = library.CreateGlyph(QStringLiteral("Help"), ic32, 0, 0xFF00FF);
    ASSERT_EQ(glyph.size(), QSize(32, 32));
    // The corner shows the colour passed last, while (5, 5) keeps the blue of the icon. Magenta
    // reads the same in either byte order.
    EXPECT_EQ(glyph.pixel(0, 0), qRgb(255, 0, 255));
    EXPECT_EQ(glyph.pixel(5, 5), QColor(Qt::blue).rgb());
    EXPECT_TRUE(library.CreateGlyph(QStringLiteral("None"), ic32, 0, 0).isNull());
}

// An entry drawn on a 200 % canvas, as device pixels.
QImage DrawnAt2x(const TIconListLibrary& library, TIconListSize size, int index, int side)
{
    // The canvas has side × 2 device pixels, but with a ratio of 2 the painter still works in
    // logical units. An entry of 24 therefore covers 48 × 48 real pixels.
    QImage canvas(side * 2, side * 2, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2.0);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        library.Draw(p, 0, 0, true, size, index);
    }
    // The ratio goes back to 1 so that callers can scale, compare and save the picture as plain
    // pixels.
    canvas.setDevicePixelRatio(1.0);
    return canvas;
}

// The mean difference of two equally sized pictures, over every channel.
double Distance(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size and must not be empty, since the loops follow a and
    // the sum is divided by its area. If one of the four channels is off by 40 everywhere, the
    // result is 10.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (const int shift : {0, 8, 16, 24})
                sum += std::abs(int((a.pixel(x, y) >> shift) & 0xFF) -
                                int((b.pixel(x, y) >> shift) & 0xFF));
    return sum / (a.width() * a.height() * 4);
}

// On a dense screen an entry is drawn from the largest image the icon holds: the 24-pixel entry
// is the 48-pixel image pixel for pixel, the 32-pixel entry carries the 48-pixel image's detail
// (brought to 48 pixels it is far closer to that image than the 32-pixel one is), and an icon
// with only a small image still shows it, scaled, never a blank.
TEST_F(IconsUnit, DenseScreensDrawFromTheLargestImage)
{
    SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
    TIconListLibrary& library = GetIconLibrary();
    for (const char* name : {"Help", "Timer", "PlayButton", "Users", "GrayClose"}) {
        const int index = library.GetImageListIndex(QLatin1String(name));
        ASSERT_GE(index, 0) << name;
        // The reference is converted to the format of the canvas, so that both sides hold
        // premultiplied values when they are compared.
        const QImage huge = library.GetIcon(QLatin1String(name), ic48)
                                ->Picture()
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(huge.width(), 48) << name;
        const QImage medium = DrawnAt2x(library, ic24, index, 24);
        int differing = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                differing +=
                    !Near(QRgbToColor(medium.pixel(x, y)), QRgbToColor(huge.pixel(x, y))) ||
                    std::abs(qAlpha(medium.pixel(x, y)) - qAlpha(huge.pixel(x, y))) > 1;
        EXPECT_EQ(differing, 0) << name;

        const QImage large = DrawnAt2x(library, ic32, index, 32);
        const auto at48 = [](const QImage& image) {
            return image.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        // Both candidates are brought to 48 pixels first. If the 32-pixel list image is 10 away
        // from the real one, the dense drawing has to be less than 8 away.
        EXPECT_LT(Distance(at48(large), huge),
                  Distance(at48(library.LargeImageList().Image(index)), huge) * 0.8)
            << name;
        SaveShot(large, QStringLiteral("icon-%1-32@2x.png").arg(QLatin1String(name)));
    }

    FreeIconLibrary();
    TIconListLibrary& tiny = LoadTiny();
    const int small = tiny.GetImageListIndex(QStringLiteral("Small"));
    ASSERT_GE(small, 0);
    const QImage shown = DrawnAt2x(tiny, ic16, small, 16);
    // The 16-pixel entry fills 32 × 32 device pixels here, so its middle is red only if the small
    // image was scaled up.
    EXPECT_EQ(shown.pixel(16, 16), QColor(Qt::red).rgb());
}

TEST_F(IconsUnit, NoFileFindsNothing)
{
    SetIconLibraryFile(fDir.filePath("absent.icl"));
    TIconListLibrary& library = GetIconLibrary();
    // A missing file still yields a usable library, just one without icons, and lookups answer -1.
    EXPECT_EQ(library.Icons().Count(), 0);
    EXPECT_EQ(library.GetImageListIndex(QStringLiteral("PlayButton")), -1);
    EXPECT_EQ(library.OpenImageIndex(), -1);
}

TEST_F(IconsUnit, TheBuiltLibraryHoldsEveryName)
{
    SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
    TIconListLibrary& library = GetIconLibrary();
    // These three icons hold the first slots of the lists, ahead of the names looked up below.
    EXPECT_EQ(library.CloseImageIndex(), 0);
    EXPECT_EQ(library.OpenImageIndex(), 1);
    EXPECT_EQ(library.CloseWindowImageIndex(), 2);
    const char* names[] = {"GrayArrowDown", "GrayArrowRight", "GrayClose",   "PauseButton",
                           "PlayButton",    "MinimizeButton", "AdminButton", "Alert",
                           "Enter",         "Help",           "Timer",       "DownArrow",
                           "UpArrow",       "Updater2",       "Users",       "Play-Stop",
                           "Stopwatch"};
    for (const char* name : names) {
        const int index = library.GetImageListIndex(QLatin1String(name));
        ASSERT_GE(index, 0) << name;
        for (const TImageList* list :
             {&library.SmallImageList(), &library.MediumImageList(), &library.LargeImageList()}) {
            const QImage image = list->Image(index);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128;
            // A blank placeholder has no opaque pixels, so more than four of them show that a real
            // image of this size was found.
            EXPECT_GT(opaque, 4) << name << " at " << image.width();
        }
        for (TIconListSize size : {ic16, ic24, ic32, ic48}) {
            const TIconImage* image = library.GetIcon(QLatin1String(name), size);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->Info().BitCount, 32);
            // GetIcon falls back to the first image when a width is absent, so a non-null result
            // alone would not prove that the size exists.
            EXPECT_EQ(image->Picture().width(), size == ic16   ? 16
                                                : size == ic24 ? 24
                                                : size == ic32 ? 32
                                                               : 48);
        }
    }
    // The count equals the length of names, so an icon added to the built file needs an entry
    // there and a new number here.
    EXPECT_EQ(library.Icons().Count(), 17);
}

} // namespace
