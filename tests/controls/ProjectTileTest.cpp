#include "controls/ProjectTile.h"
#include "KitTestSupport.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"
#include "platform/Fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace kittest;

// A project as the tiles see it, every answer set by the test.
class TTileProject : public TProjectData
{
public:
    QString GetName() const override { return Name; }
    QString GetTotalTimeStr(THVanLayout) const override { return Total; }
    bool GetActive() const override { return Active; }
    TColor GetColor() const override { return Color; }
    bool GetArchived() const override { return Archived; }
    bool GetCloud() const override { return Cloud; }
    bool GetCloudEmpty() const override { return CloudEmpty; }
    TProjectFlagList* GetFlags() override { return Flags.empty() ? nullptr : &Flags; }
    QString GetAttrText() const override { return Attr; }
    const QImage* GetImage(bool large) const override
    {
        const QImage& image = large ? Large : Small;
        return image.isNull() ? nullptr : &image;
    }

    QString Name = QStringLiteral("Project");
    QString Total = QStringLiteral("1:30");
    bool Active = false;
    TColor Color = 0x2060C0;
    bool Archived = false;
    bool Cloud = false;
    bool CloudEmpty = false;
    TProjectFlagList Flags;
    QString Attr;
    QImage Large;
    QImage Small;
};

class ProjectTile : public ::testing::TestWithParam<qreal>
{
protected:
    static void SetUpTestSuite()
    {
        InitControlKit();
        SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
        PlayButtonIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("PlayButton"));
        PauseButtonIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("PauseButton"));
    }
    static void TearDownTestSuite()
    {
        PlayButtonIndex = PauseButtonIndex = -1;
        FreeIconLibrary();
        SetIconLibraryFile(QString());
    }

    QImage Paint(TTileProject& project, THVanLayout layout, TAeroButtonState state,
                 QSize size = QSize(300, 40), QPoint at = QPoint(0, 0), TColor background = clWhite)
    {
        QImage image = Canvas(size.width() + at.x(), size.height() + at.y(), 0x00FF00, GetParam());
        QPainter p(&image);
        DrawProjectTile(p, project, QRect(at, size), layout, state, background);
        return image;
    }
};

TEST_P(ProjectTile, ColourBarAndClipping)
{
    TTileProject project;
    const QImage popup = Paint(project, ptlDefault, bsNormal);
    EXPECT_EQ(PixelAt(popup, 1, 1), project.Color);
    EXPECT_EQ(PixelAt(popup, 25, 1), project.Color);
    EXPECT_EQ(PixelAt(popup, 26, 1), clWhite);
    const QImage row = Paint(project, ptlNone, bsNormal, QSize(300, 40), QPoint(0, 20));
    EXPECT_EQ(PixelAt(row, 9, 25), project.Color);
    EXPECT_EQ(PixelAt(row, 10, 25), clWhite);
    EXPECT_EQ(PixelAt(row, 9, 10), 0x00FF00u); // above the tile: untouched
}

TEST_P(ProjectTile, PlayOrPauseByActive)
{
    TTileProject project;
    const QImage playing = Paint(project, ptlDefault, bsNormal);
    project.Active = true;
    const QImage pausing = Paint(project, ptlDefault, bsNormal);
    // The icon sits centred in the 26-pixel bar: play is green there, pause red.
    const TColor play = PixelAt(playing, 14, 20);
    const TColor pause = PixelAt(pausing, 11, 20);
    EXPECT_GT(GetGValue(play), GetRValue(play)) << std::hex << play;
    EXPECT_GT(GetRValue(pause), GetGValue(pause)) << std::hex << pause;
    // Hot tiles blend the icon half way into the bar.
    const QImage hot = Paint(project, ptlDefault, bsHot);
    EXPECT_NE(PixelAt(hot, 11, 20), pause);
    // Without indexes nothing is drawn in the bar.
    const int saved = PauseButtonIndex;
    PauseButtonIndex = -1;
    EXPECT_EQ(PixelAt(Paint(project, ptlDefault, bsNormal), 11, 20), project.Color);
    PauseButtonIndex = saved;
}

TEST_P(ProjectTile, TwoBarGlyphWithoutPicture)
{
    TTileProject project;
    const QImage row = Paint(project, ptlNone, bsNormal, QSize(300, 40));
    // At (16, 4): 32 pixels, an upper bar of 16 rows and a left bar of 16 columns.
    EXPECT_EQ(PixelAt(row, 16 + 30, 4 + 15), project.Color);
    EXPECT_EQ(PixelAt(row, 16 + 30, 4 + 16), clWhite);
    EXPECT_EQ(PixelAt(row, 16 + 15, 4 + 31), project.Color);
    EXPECT_EQ(PixelAt(row, 16 + 16, 4 + 31), clWhite);
    const QImage popup = Paint(project, ptlDefault, bsNormal);
    // At (30, (26 - 16) / 2 = 5): 16 pixels.
    EXPECT_EQ(PixelAt(popup, 30 + 14, 5 + 7), project.Color);
    EXPECT_EQ(PixelAt(popup, 30 + 14, 5 + 8), clWhite);

    project.Small = Solid(16, Qt::black);
    EXPECT_EQ(PixelAt(Paint(project, ptlDefault, bsNormal), 30 + 14, 5 + 8), clBlack);
}

TEST_P(ProjectTile, FlagRectsAreTileRelative)
{
    TTileProject project;
    project.Name = QStringLiteral("Short");
    project.Flags.emplace_back(u'\xF005', clNone, QStringLiteral("star"));
    project.Flags.emplace_back(u'\xF466', 0x0000FF, QStringLiteral("box"));
    const QPoint at(50, 30);
    const QImage image = Paint(project, ptlNone, bsNormal, QSize(300, 40), at);
    const QFont bold = [] {
        QFont f = FaceFont(QStringLiteral("Calibri"), 10);
        f.setBold(true);
        return f;
    }();
    const QFontMetrics metrics(bold);
    const int l = metrics.height();
    const int nameLeft = 22 + 32;
    const int nameWidth =
        static_cast<int>(std::ceil(QFontMetricsF(bold).horizontalAdvance(project.Name)));
    const int x0 = nameLeft + nameWidth + l / 3;
    EXPECT_EQ(project.Flags[0].FlagRect.left(), x0);
    EXPECT_EQ(project.Flags[0].FlagRect.top(), 5 + 3);
    EXPECT_EQ(project.Flags[1].FlagRect.left(), x0 + l);
    EXPECT_EQ(project.Flags[0].FlagRect.width(), l);
    // The flag of colour clNone is drawn in the project's colour, inside its rectangle.
    bool projectColoured = false;
    const QRect r = project.Flags[0].FlagRect.translated(at);
    for (int y = r.top(); y <= r.bottom() + 4; ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            projectColoured = projectColoured || PixelAt(image, x, y) == project.Color;
    EXPECT_TRUE(projectColoured);
}

TEST_P(ProjectTile, AttributeCutAndArchivedGrey)
{
    TTileProject project;
    const QFontMetrics regular(FaceFont(QStringLiteral("Calibri"), 10));
    const auto attrLeft = [&](const QString& attr) {
        project.Attr = attr;
        QImage image = Paint(project, ptlNone, bsNormal, QSize(400, 40));
        // The rightmost grey ink of the attribute tells where it ends.
        int right = -1;
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 40; ++y) {
                const TColor c = PixelAt(image, x, y);
                if (c != clWhite && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c))
                    right = x;
            }
        return right;
    };
    const int ten = attrLeft(QStringLiteral("0123456789"));
    const int eleven = attrLeft(QStringLiteral("0123456789A"));
    // Eleven characters show as "01234567...", ten whole.
    const int difference = regular.horizontalAdvance(QStringLiteral("0123456789")) -
                           regular.horizontalAdvance(QStringLiteral("01234567..."));
    EXPECT_NEAR(ten - eleven, difference, 2);

    project.Attr.clear();
    project.Name = QStringLiteral("WWWW");
    project.Archived = true;
    const QImage grey = Paint(project, ptlNone, bsNormal);
    bool dark = false;
    for (int x = 54; x < 120; ++x)
        for (int y = 4; y < 22; ++y)
            dark = dark || PixelAt(grey, x, y) == 0x3D3D4Du;
    EXPECT_FALSE(dark);
}

TEST_P(ProjectTile, TextPositionsFollowTheFont)
{
    TTileProject project;
    project.Name = QStringLiteral("A project with a long name that does not fit in the tile");
    project.Total.clear();
    const QImage image = Paint(project, ptlDefault, bsNormal, QSize(260, 28));
    // The name is cut with an ellipsis before Right − 75.
    for (int x = 260 - 75; x < 260 - 21; ++x)
        for (int y = 0; y < 28; ++y)
            ASSERT_NE(PixelAt(image, x, y), 0x3D3D4Du) << x << "," << y;
    // It starts at Left + 34 + 16, its first line at Top + 5.
    QFont bold = FaceFont(QStringLiteral("Calibri"), 10);
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int firstInk = -1;
    for (int x = 0; x < 120 && firstInk < 0; ++x)
        for (int y = 5; y < 5 + metrics.height(); ++y)
            if (x >= 30 + 16 && PixelAt(image, x, y) == 0x3D3D4Du) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, 34 + 16);
    EXPECT_LE(firstInk, 34 + 16 + 3);
    project.Total = QStringLiteral("12:34");
    const QImage timed = Paint(project, ptlDefault, bsNormal, QSize(260, 28));
    bool timeInk = false;
    for (int x = 260 - 75; x < 260 - 21; ++x)
        for (int y = 5; y < 5 + metrics.height(); ++y)
            timeInk = timeInk || GetRValue(PixelAt(timed, x, y)) < 160;
    EXPECT_TRUE(timeInk);
}

// A total wider than the tile's time box ("1933 h 19 m" on a busy project) shows whole; the
// name gives way instead. Cut, two totals that differ only in their last letter would look the
// same ("1933 h 19 ...").
TEST_P(ProjectTile, ALongTotalIsNeverCut)
{
    TTileProject project;
    project.Name = QStringLiteral("A project with a long name that does not fit in the tile");
    project.Total = QStringLiteral("1933 h 19 m");
    const QFont regular = FaceFont(QStringLiteral("Calibri"), 10);
    ASSERT_GT(QFontMetrics(regular).horizontalAdvance(project.Total), 80 - 21)
        << "wider than the box the layout gives the time";
    const QImage minutes = Paint(project, ptlDefault, bsNormal, QSize(260, 28));
    project.Total = QStringLiteral("1933 h 19 w");
    const QImage other = Paint(project, ptlDefault, bsNormal, QSize(260, 28));
    EXPECT_NE(minutes, other) << "the last letter of the total is drawn";
    project.Active = true;
    project.Total = QStringLiteral("1933 h 19 m");
    const QImage running = Paint(project, ptlDefault, bsHot, QSize(260, 28));
    project.Total = QStringLiteral("1933 h 19 w");
    EXPECT_NE(running, Paint(project, ptlDefault, bsHot, QSize(260, 28)));
}

// The strongest contrast any pixel of a logical band has with the background: the core of the
// text's strokes, whatever the anti-aliasing did at their edges. 0 where nothing was drawn.
double InkContrast(const QImage& image, const QRect& band, TColor background)
{
    const qreal ratio = image.devicePixelRatio();
    double best = 0;
    for (int y = qRound(band.top() * ratio); y < qRound((band.bottom() + 1) * ratio); ++y)
        for (int x = qRound(band.left() * ratio); x < qRound((band.right() + 1) * ratio); ++x) {
            const TColor pixel = QRgbToColor(image.pixel(x, y));
            if (pixel != background)
                best = std::max(best, ContrastRatio(pixel, background));
        }
    return best;
}

// Every text of a tile reads at 4.5:1 on every background the list and the popup give it: the
// window's rows, hovered and selected shades, and the running colour with its shades.
TEST_P(ProjectTile, TextsReadOnEveryRowColour)
{
    constexpr TColor Running = 0x42E2EC;
    const TColor backgrounds[] = {
        clWhite,
        0xF4F4F4,
        ChangeLuminance(clWhite, -25),
        ChangeLuminance(clWhite, -50),
        ChangeLuminance(0xF4F4F4, -75),
        Running,
        ChangeLuminance(Running, -25),
        ChangeLuminance(Running, -50), // running and selected: the olive of the fault
        ChangeLuminance(Running, -75),
        0x2B2B2B,
    };
    struct TVariant
    {
        const char* What;
        QString Name;
        bool Archived;
        bool Cloud;
        QString Attr;
        QString Total;
    };
    const TVariant variants[] = {
        {"plain", QStringLiteral("Website"), false, false, QString(), QStringLiteral("12:34")},
        {"archived", QStringLiteral("Old portal"), true, false, QString(), QStringLiteral("1:00")},
        {"cloud with attribute", QString(), false, true, QStringLiteral("Review"), QString()},
    };
    const int l = QFontMetrics([] {
                      QFont bold = FaceFont(QStringLiteral("Calibri"), 10);
                      bold.setBold(true);
                      return bold;
                  }())
                      .height();
    for (const TColor background : backgrounds)
        for (const TVariant& v : variants)
            for (const TAeroButtonState state : {bsNormal, bsHot}) {
                TTileProject project;
                project.Name = v.Name;
                project.Archived = v.Archived;
                project.Cloud = v.Cloud;
                project.Attr = v.Attr;
                project.Total = v.Total;
                project.Active = background == Running;
                const std::string where = std::string(v.What) + " on " +
                                          QString::number(background, 16).toStdString() +
                                          (state == bsHot ? " hot" : "");
                // The list's row: name (or marks) on the first line, time on the second.
                const QImage row =
                    Paint(project, ptlNone, state, QSize(300, 40), QPoint(0, 0), background);
                const QRect firstLine(54, 5, 300 - 36 - 54, l);
                EXPECT_GE(InkContrast(row, firstLine, background), 4.5) << where;
                // The hot row's menu glyph is a control's symbol: 3:1.
                if (state == bsHot) {
                    EXPECT_GE(InkContrast(row, QRect(300 - 26, 0, 26, 40), background), 3.0)
                        << where << " menu glyph";
                }
                if (!v.Total.isEmpty()) {
                    EXPECT_GE(InkContrast(row, QRect(54, 23, 300 - 36 - 54, 40 - 23), background),
                              4.5)
                        << where << " time";
                }
                // The popup's tiles: name and time on one line right of the bar and glyph.
                if (v.Name.isEmpty())
                    continue;
                for (const THVanLayout layout : {ptlDefault, ptlCompact}) {
                    const QImage tile =
                        Paint(project, layout, state, QSize(260, 28), QPoint(0, 0), background);
                    EXPECT_GE(InkContrast(tile, QRect(50, 5, 260 - 26 - 50, l), background), 4.5)
                        << where << (layout == ptlCompact ? " compact" : " tile");
                    // The tile's menu glyph, plain or hot: a control's symbol, 3:1.
                    if (layout == ptlDefault) {
                        EXPECT_GE(InkContrast(tile, QRect(260 - 20, 0, 20, 28), background), 3.0)
                            << where << " tile menu glyph";
                    }
                }
            }
}

INSTANTIATE_TEST_SUITE_P(Ratio, ProjectTile, ::testing::Values(1.0, 2.0));

} // namespace
