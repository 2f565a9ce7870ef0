/*
 * Checks that icon libraries in the 16-bit NE module format survive writing and reading, and that
 * bad files are turned away. Icons made of images with chosen byte lengths go into a TIconLibrary,
 * T16BitWriter turns it into bytes, and LoadFromFile reads them back. Several tests patch those
 * bytes at fixed positions: the NE header starts at 128 and the resource table at 192, where the
 * alignment shift is the first word. Writing problems surface as EICLReadError, while a failed
 * load returns false and keeps the icons already held.
 */
#include "controls/IconLibrary.h"
#include "KitTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// An image whose data is exactly length bytes: a bitmap header, then filler.
std::unique_ptr<TIconImage> ImageOfLength(int side, int length)
{
    // The encoded data is cut or extended to the wanted length, and BytesInRes has to follow it. A
    // 16-pixel image encodes to 1128 bytes, so a length of 744 cuts into its colour rows; tests
    // using it compare raw data, not pictures.
    TIconResInfo info;
    QByteArray data = EncodeIconData(Solid(side, Qt::green), info);
    data.resize(length, '\x5A');
    info.BytesInRes = static_cast<uint32_t>(length);
    return std::make_unique<TIconImage>(info, data);
}

// Each pair is the side in pixels and the data length in bytes; the images keep the order of the
// list.
std::unique_ptr<TAdvancedIcon> IconWith(std::initializer_list<std::pair<int, int>> images)
{
    auto icon = std::make_unique<TAdvancedIcon>();
    for (const auto& [side, length] : images)
        icon->Images().push_back(ImageOfLength(side, length));
    return icon;
}

class IconLibraryTest : public ::testing::Test
{
protected:
    QString Path(const QString& name) const { return fDir.filePath(name); }

    QTemporaryDir fDir;
};

TEST_F(IconLibraryTest, RoundTripOfTwoImagesAtShiftZero)
{
    TIconLibrary library;
    library.Icons().AddIcon(QStringLiteral("Shape"), IconWith({{16, 744}, {32, 2216}}));
    T16BitWriter writer(library);
    const QByteArray bytes = writer.Build();
    // Resource offsets are 16-bit words counted in units of 1 << shift. About 3000 bytes of images
    // stay below 65536, so a shift of 0 is enough.
    EXPECT_EQ(writer.AlignShift(), 0);
    EXPECT_EQ(ReadLE16(bytes.constData() + 192), 0);
    EXPECT_EQ(bytes.left(2), QByteArray("MZ"));
    EXPECT_EQ(bytes.mid(126, 4), QByteArray("IMNE"));
    library.SaveToFile(Path("Shapes.icl"));

    TIconLibrary back;
    ASSERT_TRUE(back.LoadFromFile(Path("Shapes.icl")));
    ASSERT_EQ(back.Icons().Count(), 1);
    EXPECT_EQ(back.Icons().Name(0), QStringLiteral("Shape"));
    const TIconImageList& images = back.Icons().GetIcon(0)->Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->IconData(), library.Icons().GetIcon(0)->Images()[0]->IconData());
    EXPECT_EQ(images[1]->IconData(), library.Icons().GetIcon(0)->Images()[1]->IconData());
    EXPECT_EQ(images[1]->Info().BytesInRes, 2216u);
    EXPECT_EQ(back.Filename(), Path("Shapes.icl"));
}

TEST_F(IconLibraryTest, LargeLibrariesRaiseTheShiftAndStillRead)
{
    TIconLibrary library;
    // Forty images of 4000 bytes or more need over 160000 bytes, beyond what 16-bit offsets reach
    // at shift 0.
    for (int i = 0; i < 40; ++i)
        library.Icons().AddIcon(QStringLiteral("Big %1").arg(i), IconWith({{32, 4000 + i}}));
    T16BitWriter writer(library);
    writer.Build();
    EXPECT_GT(writer.AlignShift(), 0);
    library.SaveToFile(Path("big.icl"));
    TIconLibrary back;
    ASSERT_TRUE(back.LoadFromFile(Path("big.icl")));
    ASSERT_EQ(back.Icons().Count(), 40);
    // The list is sorted by name, so the position is looked up instead of assumed; the lower-case
    // spelling must match too.
    const int index = back.Icons().IndexOf(QStringLiteral("big 7"));
    ASSERT_GE(index, 0);
    // 4007 is odd, so it cannot be a whole number of units once the shift is above 0. The exact
    // length has to survive the padding.
    EXPECT_EQ(back.Icons().GetIcon(index)->Images()[0]->IconData().size(), 4007);
}

TEST_F(IconLibraryTest, NamesFromTheFileWhenOneIsMissing)
{
    TIconLibrary library;
    library.Icons().AddIcon(QStringLiteral("A"), IconWith({{16, 100}}));
    library.Icons().AddIcon(QStringLiteral("B"), IconWith({{16, 100}}));
    QByteArray bytes = T16BitWriter(library).Build();
    // Drop the second name: its length byte becomes the terminator.
    const int names = ReadLE16(bytes.constData() + 166) + 128;
    ASSERT_EQ(bytes.mid(names, 4), QByteArray("\x03ICL"));
    // ICL with its length byte takes 4 bytes and A with its own takes 2, so names + 6 is the
    // length byte of B.
    bytes[names + 4 + 2] = '\0';
    hvtest::WriteFileBytes(Path("Shapes.icl"), bytes);
    TIconLibrary back;
    ASSERT_TRUE(back.LoadFromFile(Path("Shapes.icl")));
    ASSERT_EQ(back.Icons().Count(), 2);
    // With one name short, the names that are left are not used either: A also becomes a numbered
    // name built from the file name.
    EXPECT_EQ(back.Icons().Name(0), QStringLiteral("Shapes 001"));
    EXPECT_EQ(back.Icons().Name(1), QStringLiteral("Shapes 002"));
}

TEST_F(IconLibraryTest, WriterRefusals)
{
    TIconLibrary empty;
    try {
        empty.SaveToFile(Path("x.icl"));
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL();
    } catch (const EICLReadError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Unable to write Iconlibrary with no icons"));
    }
    TIconLibrary many;
    auto icon = std::make_unique<TAdvancedIcon>();
    auto image = ImageOfLength(16, 60);
    // One image more than the limit, in a single icon: the limit counts images, not icons.
    for (int i = 0; i < 32768; ++i)
        icon->Images().push_back(image->CreateCopy());
    many.Icons().AddIcon(QStringLiteral("Many"), std::move(icon));
    try {
        many.SaveToFile(Path("x.icl"));
        FAIL();
    } catch (const EICLReadError& error) {
        EXPECT_EQ(error.Message(),
                  QStringLiteral("Iconlibraries with more than 32767 are not possible"));
    }
    TIconLibrary longName;
    // A name is stored behind a single length byte, so 255 characters is the longest that fits.
    longName.Icons().AddIcon(QString(256, QLatin1Char('n')), IconWith({{16, 60}}));
    EXPECT_THROW(longName.SaveToFile(Path("x.icl")), EICLReadError);
    // All three refusals used this path, so they must happen before a file is created.
    EXPECT_FALSE(QFile::exists(Path("x.icl")));
}

TEST_F(IconLibraryTest, DamagedFilesLeaveTheLibraryUnchanged)
{
    TIconLibrary source;
    source.Icons().AddIcon(QStringLiteral("A"), IconWith({{16, 744}, {32, 2216}}));
    const QByteArray good = T16BitWriter(source).Build();
    // The group block starts at 194, after the shift word, and its 8-byte head puts the first
    // record at 202. One 12-byte record later, at 214, the image block begins, and its first
    // record is at 222.
    const int groupRecord = 202;
    const int imageBlock = groupRecord + 12;
    const int imageRecord = imageBlock + 8;

    struct TCase
    {
        const char* Name;
        std::function<void(QByteArray&)> Damage;
    };
    const TCase cases[] = {
        {"truncated", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        {"header only", [](QByteArray& b) { b.truncate(100); }},
        {"huge BytesInRes",
         [](QByteArray& b) {
             // The group directory entry of the first image claims 4 GiB.
             const int group = ReadLE16(b.constData() + 202);
             // At shift 0 the record's offset word is a plain byte position. The group has a
             // 6-byte head, and the length is 8 bytes into the first entry.
             for (int i = 0; i < 4; ++i)
                 b[group + 6 + 8 + i] = '\xFF';
         }},
        {"shift 40", [](QByteArray& b) { PutLE16(b, 192, 40); }},
        {"image offset past the end", [&](QByteArray& b) { PutLE16(b, imageRecord, 0xFFF0); }},
        {"group offset past the end", [&](QByteArray& b) { PutLE16(b, groupRecord, 0xFFF0); }},
        {"missing image number", [&](QByteArray& b) { PutLE16(b, imageRecord + 6, 0x8000 | 9); }},
        {"no NE", [](QByteArray& b) { b[129] = 'X'; }},
        {"huge type count", [&](QByteArray& b) { PutLE16(b, imageBlock + 2, 0xFFFF); }},
        {"names run off the end",
         [](QByteArray& b) {
             // The cut falls inside the first name, after its length byte and one letter.
             const int names = ReadLE16(b.constData() + 166) + 128;
             b.truncate(names + 2);
         }},
    };
    // One library serves all cases, so a load that changed it would also show up in the cases that
    // follow.
    TIconLibrary library;
    library.Icons().AddIcon(QStringLiteral("Kept"), IconWith({{16, 100}}));
    for (const TCase& c : cases) {
        QByteArray bytes = good;
        c.Damage(bytes);
        hvtest::WriteFileBytes(Path("bad.icl"), bytes);
        EXPECT_FALSE(library.LoadFromFile(Path("bad.icl"))) << c.Name;
        ASSERT_EQ(library.Icons().Count(), 1) << c.Name;
        EXPECT_EQ(library.Icons().Name(0), QStringLiteral("Kept")) << c.Name;
    }
    // A module of the newer kind is not read here.
    QByteArray pe(256, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    // The word at 60 gives the position of the new header, here 0x80 = 128, where PE stands in
    // place of NE.
    pe[60] = '\x80';
    pe[128] = 'P';
    pe[129] = 'E';
    hvtest::WriteFileBytes(Path("module.dll"), pe);
    EXPECT_FALSE(library.LoadFromFile(Path("module.dll")));
    EXPECT_FALSE(library.LoadSelf());
    EXPECT_EQ(library.Icons().Count(), 1);
}

TEST(IconList, SortedCaseInsensitiveAndNamed)
{
    TIconList list;
    list.AddIcon(QStringLiteral("beta"), std::make_unique<TAdvancedIcon>());
    list.AddIcon(QStringLiteral("Alpha"), std::make_unique<TAdvancedIcon>());
    // BETA equals beta without regard to case and is dropped, leaving the first spelling. The null
    // icon further down is refused as well.
    list.AddIcon(QStringLiteral("BETA"), std::make_unique<TAdvancedIcon>());
    list.AddIcon(QString(), std::make_unique<TAdvancedIcon>());
    list.AddIcon(QStringLiteral("none"), nullptr);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Name(0), QStringLiteral("Alpha"));
    EXPECT_EQ(list.Name(1), QStringLiteral("beta"));
    // The unnamed icon is numbered by the icons already held plus one: two were kept, so it is 3,
    // although this was the fourth call.
    EXPECT_EQ(list.Name(2), QStringLiteral("Icon 3"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("gamma")), -1);
}

} // namespace

namespace {

// Files written by hand, byte by byte, rather than by our writer (the fuzzers' seeds).
TEST(IconLibrarySeeds, HandMadeFilesRead)
{
    TIconLibrary library;
    ASSERT_TRUE(library.LoadFromFile(hvtest::SourceDir() +
                                     QStringLiteral("/fuzz/seeds/icon_library/dot.icl")));
    ASSERT_EQ(library.Icons().Count(), 1);
    EXPECT_EQ(library.Icons().Name(0), QStringLiteral("Dot"));
    const QImage dot = library.Icons().GetIcon(0)->Images()[0]->Picture();
    ASSERT_EQ(dot.size(), QSize(4, 4));
    // (1 + 0) % 3 is 1, so this pixel is opaque and shows its colour.
    EXPECT_EQ(dot.pixel(1, 0), qRgb(200, 60, 30));
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0); // alpha 0 where (x + y) % 3 == 0

    TAdvancedIcon icon;
    ASSERT_TRUE(
        icon.LoadFromFile(hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/icon_file/four.ico")));
    ASSERT_EQ(icon.Images().size(), 1u);
    EXPECT_EQ(icon.Images()[0]->Picture().size(), QSize(4, 4));
}

} // namespace
