// Paints panels, buttons, icons and tiles as a person would see them. With HV_SHOT_DIR set the
// pictures are written there for a look; the checks only make sure every piece painted.

#include "KitTestSupport.h"
#include "controls/AeroPanel.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"
#include "controls/ProjectTile.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A project whose answers come straight from public fields, so that a test can set up any tile
// state without a real data source.
class TGalleryProject : public TProjectData
{
public:
    QString GetName() const override { return Name; }
    // The ptlNone layout gets the long summary with three totals; the other layouts get a single
    // short time.
    QString GetTotalTimeStr(THVanLayout layout) const override
    {
        return layout == ptlNone ? QStringLiteral("Today 2:15  ·  Week 14:40  ·  Total 312:05")
                                 : QStringLiteral("2:15:08");
    }
    bool GetActive() const override { return Active; }
    TColor GetColor() const override { return Color; }
    bool GetArchived() const override { return Archived; }
    bool GetCloud() const override { return Cloud; }
    bool GetCloudEmpty() const override { return CloudEmpty; }
    // Null stands for a project without flags. Otherwise the drawing code receives the object's
    // own list and can write to it, so the project has to outlive the painting.
    TProjectFlagList* GetFlags() override { return Flags.empty() ? nullptr : &Flags; }
    QString GetAttrText() const override { return Attr; }

    QString Name;
    bool Active = false;
    TColor Color = 0;
    bool Archived = false;
    bool Cloud = false;
    bool CloudEmpty = false;
    TProjectFlagList Flags;
    QString Attr;
};

// Renders the widget with its children at the widget's own pixel ratio, so under a scale factor of
// 2 the image has twice the logical size in pixels.
QImage Grab(QWidget& widget)
{
    return widget.grab().toImage();
}

class Gallery : public ::testing::Test
{
protected:
    // Runs once for the suite. The library file must be set before the first GetIconLibrary call,
    // and the two button indexes are looked up by name because positions in the library may
    // change.
    static void SetUpTestSuite()
    {
        InitControlKit();
        SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
        PlayButtonIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("PlayButton"));
        PauseButtonIndex = GetIconLibrary().GetImageListIndex(QStringLiteral("PauseButton"));
    }
    // Undoes the setup in an order that keeps things consistent: the indexes are cleared before
    // the library they refer to is freed, and the file name goes last.
    static void TearDownTestSuite()
    {
        PlayButtonIndex = PauseButtonIndex = -1;
        FreeIconLibrary();
        SetIconLibraryFile(QString());
    }
};

TEST_F(Gallery, PanelsAndButtons)
{
    TIconListLibrary& icons = GetIconLibrary();
    QWidget window;
    window.resize(460, 330);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    const struct
    {
        TAeroStyle Style;
        TColor Color;
        const char* Caption;
    } panels[] = {
        {asGlass, 0xD8A878, "Glass: a new version of Hourvane is ready to install"},
        {asRound, 0x70A040, "Round"},
        {asFadeToLight, 0xE0E0E0, "Fade to light, with a caption long enough to be cut at the end"},
        {asFadeToDark, 0x4080E0, "Fade to dark"},
        {asLinear, 0xF0F0F0, "Linear"},
        {asNone, 0x5A3D2B, "None"},
    };
    QMenu menu;
    menu.addAction(QStringLiteral("Export as CSV"));
    // Holds the buttons in the order of the table, so that buttons[2] below belongs to the third
    // row. The panels own them.
    std::vector<TAeroButton*> buttons;
    for (const auto& spec : panels) {
        auto* panel = new TAeroPanel(&window);
        panel->setMinimumHeight(40);
        panel->SetAeroStyle(spec.Style);
        panel->SetColor(spec.Color);
        panel->SetBorderWidth(6);
        panel->SetAlignment(Qt::AlignLeft);
        panel->SetImages(0, &icons.SmallImageList());
        panel->SetImageIndex(0, icons.GetImageListIndex(QStringLiteral("Alert")));
        panel->SetImageLeft(4);
        panel->SetCaption(QString::fromUtf8(spec.Caption));
        layout->addWidget(panel);
        auto* button = new TAeroButton(panel);
        // Only the row without a style lets its button follow the parent. That button still gets a
        // linear style of its own, while the others repeat their panel's style.
        button->SetUseParent(spec.Style == asNone);
        button->SetColor(spec.Color);
        button->SetAeroStyle(spec.Style == asNone ? asLinear : spec.Style);
        button->SetImages(&icons.SmallImageList());
        button->SetImageIndex(icons.GetImageListIndex(QStringLiteral("Updater2")));
        button->SetCaption(QStringLiteral("Install"));
        button->SetDrawEdges(true);
        if (spec.Style == asRound)
            button->SetDropDownMenu(&menu);
        // The panels are 460 - 2 * 8 = 444 px wide, so the button ends at 440, 4 px from the right
        // edge. Its height of 24 with 8 px above and below fills the minimum height of 40.
        button->setGeometry(340, 8, 100, 24);
        buttons.push_back(button);
    }
    buttons[1]->SetLumaOffsetHot(-25);
    window.show();
    // States side by side: hot, pressed, disabled grey, down.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    // Delivered directly, since no real pointer rests on the window during a test. sendEvent
    // returns after the button has handled it, so the hot state is there before the grab.
    QApplication::sendEvent(buttons[0], &enter);
    buttons[2]->SetDown(true);
    // This button and the next are both disabled, but only this one is set to grey, which puts the
    // two looks side by side in the picture.
    buttons[3]->setEnabled(false);
    buttons[3]->SetDisabledGray(true);
    buttons[4]->setEnabled(false);
    // Grabbed last, after all states are set, as one picture has to show them together.
    const QImage shot = Grab(window);
    kittest::SaveShot(shot, QStringLiteral("panels.png"));
    EXPECT_FALSE(shot.isNull());
}

// A wrapping toolbar of auto-sized buttons with margins and a panel that fits its content, both
// with long texts; run once plain and once with QT_SCALE_FACTOR=2 for the 200 % look.
TEST_F(Gallery, FlowAndAutoSizePanels)
{
    TIconListLibrary& icons = GetIconLibrary();
    QWidget window;
    window.resize(420, 260);
    // A white, filled background shows the gaps between the panels and makes the pictures
    // comparable whatever palette the desktop uses.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto* bar = new TAeroPanel(&window);
    bar->setGeometry(8, 8, 404, 30);
    bar->SetAeroStyle(asLinear);
    bar->SetColor(0xF0E8E0);
    bar->SetBorderWidth(2);
    // Wrapping and automatic height belong together here: the width stays at 404 px, and the rows
    // that no longer fit have to make the bar taller.
    bar->SetAutoWrap(true);
    bar->SetAutoSizeHeight(true);
    const char* captions[] = {"Start the selected project",     "Stop",
                              "Add an activity by hand",        "Export as CSV",
                              "Synchronise with the cloud now", "Settings"};
    // Paired with the captions by position. The loop counts the captions, so a new caption needs
    // an image name at the same place.
    const char* images[] = {"PlayButton", "PauseButton", "Enter", "DownArrow", "Users", "Help"};
    for (size_t i = 0; i < std::size(captions); ++i) {
        auto* button = new TAeroButton(bar);
        button->SetUseParent(true);
        button->SetFlat(true);
        button->SetImages(&icons.SmallImageList());
        button->SetImageIndex(icons.GetImageListIndex(QString::fromLatin1(images[i])));
        button->SetAutoSize(true);
        button->SetCaption(QString::fromUtf8(captions[i]));
        // The margins are stored on the control, and the next call makes the alignment take them
        // into account.
        SetControlMargins(button, QMargins(2, 2, 2, 2));
        SetAlignWithMargins(button, true);
    }
    // Switched on after the buttons are in place, while the banner below switches it on before its
    // lines are added, so both orders are run through.
    bar->SetUseFlowPanel(true);

    auto* banner = new TAeroPanel(&window);
    banner->setGeometry(8, 150, 300, 60);
    banner->SetAeroStyle(asGlass);
    banner->SetColor(0xD8A878);
    banner->SetBorderWidth(6);
    banner->SetAutoSize(true);
    // Flows from top to bottom first, so the two texts stand under each other and the longer one
    // decides the width.
    banner->SetFlowStyle(fsTopBottomLeftRight);
    banner->SetUseFlowPanel(true);
    for (const char* text : {"A new version of Hourvane is ready to install.",
                             "Your tracked time and settings stay as they are."}) {
        auto* line = new TAeroButton(banner);
        line->SetUseParent(true);
        line->SetFlat(true);
        line->SetAutoSize(true);
        line->SetCaption(QString::fromUtf8(text));
    }
    window.show();
    // Read after show, when the layout has been done. The bar began at 30 px, so any larger height
    // means that it grew with its content.
    EXPECT_GT(bar->height(), 30); // the long captions wrap onto further rows
    EXPECT_GT(banner->width(), 0);
    const QImage shot = Grab(window);
    // Keeps the picture of the scaled run from overwriting that of the plain one.
    const QString suffix = shot.devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    kittest::SaveShot(shot, QStringLiteral("flow-panels%1.png").arg(suffix));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(Gallery, Tiles)
{
    // Five projects that differ in what a tile can show: a long name with flags, cloud states, an
    // archived one and a plain one.
    std::vector<TGalleryProject> projects(5);
    projects[0].Name = QStringLiteral("Website relaunch for Müller & Söhne GmbH, phase two");
    projects[0].Color = 0x3C8CE6;
    projects[0].Active = true;
    projects[0].Flags.emplace_back(u'\xF005', clNone, QStringLiteral("Important"));
    projects[0].Flags.emplace_back(u'\xF466', 0x2020C0, QStringLiteral("Shipped"));
    projects[0].Attr = QStringLiteral("Fixed price 2024");
    projects[1].Name = QStringLiteral("Support");
    projects[1].Color = 0x50B040;
    projects[1].Cloud = true;
    projects[1].CloudEmpty = true;
    projects[1].Attr = QStringLiteral("Retainer");
    projects[2].Name = QStringLiteral("Internal meetings");
    projects[2].Color = 0x2080F0;
    projects[2].Cloud = true;
    projects[3].Name = QStringLiteral("Archived: bookkeeping 2022");
    projects[3].Color = 0x909090;
    projects[3].Archived = true;
    projects[4].Name = QStringLiteral("Research");
    projects[4].Color = 0xA040A0;

    // Paints the same tiles at both ratios within one run, without needing a scaled display.
    for (qreal ratio : {1.0, 2.0}) {
        const int w = 340;
        // Five tiles in two layouts at 30 px each make 300 logical px. At a ratio of 2 the image
        // is 680 x 600 pixels, and the drawing code keeps using the same logical coordinates.
        QImage popup(static_cast<int>(w * ratio), static_cast<int>(5 * 2 * 30 * ratio),
                     QImage::Format_ARGB32_Premultiplied);
        popup.setDevicePixelRatio(ratio);
        popup.fill(Qt::white);
        {
            // The painter lives in its own block, so that it has finished with the image before
            // the picture is saved.
            QPainter p(&popup);
            int y = 0;
            for (size_t i = 0; i < projects.size(); ++i) {
                // A tile is 29 px high in a step of 30, which leaves one white line between
                // neighbours. The third tile is drawn hot for comparison.
                DrawProjectTile(p, projects[i], QRect(0, y, w, 29), ptlDefault,
                                i == 2 ? bsHot : bsNormal, 0xF4F4F4);
                y += 30;
            }
            // y runs on from 150, so the compact tiles follow below the five default ones.
            for (size_t i = 0; i < projects.size(); ++i) {
                DrawProjectTile(p, projects[i], QRect(0, y, 200, 29), ptlCompact, bsNormal,
                                0xF4F4F4);
                y += 30;
            }
        }
        QImage list(static_cast<int>(460 * ratio), static_cast<int>(5 * 44 * ratio),
                    QImage::Format_ARGB32_Premultiplied);
        list.setDevicePixelRatio(ratio);
        list.fill(Qt::white);
        {
            QPainter p(&list);
            // Here the step is 44 px and the tile 43, again with a line between them; five steps
            // fill the height of 220. The second row is hot and gets its own background.
            for (size_t i = 0; i < projects.size(); ++i)
                DrawProjectTile(p, projects[i], QRect(0, int(i) * 44, 460, 43), ptlNone,
                                i == 1 ? bsHot : bsNormal, i == 1 ? 0xF7EDE3 : clWhite);
        }
        const QString suffix = ratio > 1 ? QStringLiteral("@2x") : QString();
        kittest::SaveShot(popup, QStringLiteral("tiles-popup%1.png").arg(suffix));
        kittest::SaveShot(list, QStringLiteral("tiles-list%1.png").arg(suffix));
        // Painting notes in each flag where it was drawn. A filled rectangle for the second flag
        // shows that the first did not use up all the room.
        EXPECT_FALSE(projects[0].Flags[1].FlagRect.isEmpty());
    }
}

} // namespace

// A contact sheet of the icon library at 16, 24, 32 and 48 pixels with each icon's name, and
// the tiles' three menu glyphs, on a light and a dark strip.
TEST_F(Gallery, IconContactSheet)
{
    TIconListLibrary& library = GetIconLibrary();
    const TIconList& icons = library.Icons();
    // The count is fixed on purpose of the check: adding or removing an icon in the library means
    // changing this number.
    ASSERT_EQ(icons.Count(), 17);
    const int rowHeight = 56;
    const int nameWidth = 170;
    const int sizes[] = {16, 24, 32, 48};
    const TIconListSize kinds[] = {ic16, ic24, ic32, ic48};
    // One column is 170 + 16 + 24 + 32 + 48 + 5 * 8 = 330 px wide, so the sheet with its two
    // columns measures 660.
    const int width = 2 * (nameWidth + 16 + 24 + 32 + 48 + 5 * 8);
    // Rounds up to full rows and adds one for the glyphs: 17 icons need (17 + 1) / 2 = 9 rows,
    // which makes 10.
    const int rows = (icons.Count() + 1) / 2 + 1;
    const qreal ratio = qApp->devicePixelRatio();
    QImage sheet(QSize(width, rows * rowHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < icons.Count(); ++i) {
        // Fills the columns alternately. Icon 5, for example, goes to the right column at x 330
        // and to the third row at y 112.
        const int x0 = (i % 2) * (width / 2);
        const int y0 = (i / 2) * rowHeight;
        int x = x0 + 8;
        for (int s = 0; s < 4; ++s) {
            const TIconImage* image = library.GetIcon(icons.Name(i), kinds[s], sizes[s]);
            ASSERT_NE(image, nullptr) << icons.Name(i).toStdString();
            const QImage& picture = image->Picture();
            EXPECT_FALSE(picture.isNull()) << icons.Name(i).toStdString();
            // Centres each size in the row, so a 16 px icon starts 20 px down. The target
            // rectangle fixes the logical size, whatever number of pixels the picture has.
            painter.drawImage(QRect(x, y0 + (rowHeight - sizes[s]) / 2, sizes[s], sizes[s]),
                              picture);
            x += sizes[s] + 8;
        }
        painter.setPen(QColor(0x3D, 0x3D, 0x4D));
        // After the four icons x is 160 px into the column, and the name's 170 px end exactly at
        // its right edge of 330.
        painter.drawText(QRect(x, y0, nameWidth, rowHeight), Qt::AlignVCenter, icons.Name(i));
    }
    const int glyphY = (rows - 1) * rowHeight;
    const QImage glyphs[] = {HamburgerPng1, HamburgerPng2, HamburgerPngW};
    // Darkens only the right half of the last row; the left half keeps the white fill as the light
    // strip.
    painter.fillRect(QRect(width / 2, glyphY, width / 2, rowHeight), QColor(0x3D, 0x3D, 0x4D));
    for (int g = 0; g < 3; ++g) {
        ASSERT_FALSE(glyphs[g].isNull()) << g;
        // Divides by the glyph's own ratio to get logical pixels, so a glyph stored at a higher
        // resolution is not drawn too large.
        const QSize size = glyphs[g].size() / glyphs[g].devicePixelRatio();
        // Draws each glyph at the same offset in both halves, at 16, 64 and 112 px from the
        // strip's left edge.
        for (int strip = 0; strip < 2; ++strip)
            painter.drawImage(QRect(QPoint(strip * (width / 2) + 16 + g * 48,
                                           glyphY + (rowHeight - size.height()) / 2),
                                    size),
                              glyphs[g]);
    }
    // The painter was opened on the sheet in this same scope, so it has to be ended by hand before
    // the image is saved.
    painter.end();
    kittest::SaveShot(sheet,
                      ratio > 1 ? QStringLiteral("icons@2x.png") : QStringLiteral("icons.png"));
}
