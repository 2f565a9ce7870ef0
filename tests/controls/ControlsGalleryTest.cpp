// Paints roll-up sections, glyph buttons, progress bars, combo boxes and links as a person
// would see them. With HV_SHOT_DIR set the pictures are written there for a look (run once
// more with QT_SCALE_FACTOR=2 for the "@2x" pictures); the checks only make sure every piece
// painted.

#include "controls/BevelCombo.h"
#include "controls/ControlKit.h"
#include "controls/IconsUnit.h"
#include "controls/InternetLab.h"
#include "controls/MervoTransparentButton.h"
#include "controls/OrvikRollUp.h"
#include "controls/VistaProBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Does nothing unless HV_SHOT_DIR names a folder, so ordinary runs leave no pictures behind. The
// suffix comes from the image's own pixel ratio, which keeps a run at scale factor 2 from
// overwriting the pictures of the normal run.
void Save(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString suffix = image.devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    image.save(folder + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
}

// Holds what both galleries share: the control kit and the icon library are set up once for the
// whole suite, not once per test.
class ControlsGallery : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InitControlKit();
        // The path has to be known before AddSection asks for the library's image list.
        SetIconLibraryFile(QStringLiteral(HV_ICL_FILE));
    }
    static void TearDownTestSuite()
    {
        // The library is released before its path is cleared, so a later suite starts without this
        // one's icons.
        FreeIconLibrary();
        SetIconLibraryFile(QString());
    }
};

// A settings section: the header, then labelled fields placed by position, as the forms do.
TOrvikRollUp* AddSection(QWidget& window, QVBoxLayout& layout, const QString& caption,
                         const QStringList& fields)
{
    TIconListLibrary& icons = GetIconLibrary();
    // The window owns the container, and the container owns the header and fields, so nothing here
    // is deleted by hand and the returned pointer is valid only as long as the window.
    auto* container = new QWidget(&window);
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The starting height is the header's 26 plus the collapse margin of 4 set below.
    container->setFixedHeight(30);
    layout.addWidget(container);
    auto* header = new TOrvikRollUp(container);
    header->setGeometry(0, 0, 504, 26);
    header->SetAeroStyle(asLinear);
    header->SetColor(0xF3EEE8);
    header->SetBorderWidth(4);
    header->SetAlignment(Qt::AlignLeft);
    header->SetImages(0, &icons.SmallImageList());
    // The icons are looked up by name, so the section does not depend on their order in the
    // library.
    header->SetOpenImageIndex(icons.GetImageListIndex(QStringLiteral("GrayArrowRight")));
    header->SetCloseImageIndex(icons.GetImageListIndex(QStringLiteral("GrayArrowDown")));
    header->SetImageLeft(4);
    header->SetCaption(caption);
    header->SetCollapseMargin(4);
    // The fields start 8 below the header's 26 and follow every 30: an edit of 24 and a gap of 6.
    // The labels sit 3 lower, which centres their height of 18 on the edit.
    int y = 34;
    for (const QString& field : fields) {
        auto* label = new QLabel(field, container);
        label->setGeometry(12, y + 3, 190, 18);
        auto* edit = new QLineEdit(container);
        edit->setGeometry(210, y, 284, 24);
        y += 30;
    }
    auto* check = new QCheckBox(QStringLiteral("Ask before discarding activities shorter than the "
                                               "minimum duration"),
                                container);
    check->setGeometry(12, y, 482, 22);
    // Called once the properties are set and the fields are in place, so the header meets its
    // container complete.
    header->Loaded();
    return header;
}

TEST_F(ControlsGallery, RollUpSections)
{
    QWidget window;
    // The window paints its own white background, so the grabbed picture does not depend on the
    // desktop's theme.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    TOrvikRollUp* general =
        AddSection(window, *layout, QStringLiteral("General settings of the time tracking"),
                   {QStringLiteral("Minimum activity duration"), QStringLiteral("Idle time-out")});
    TOrvikRollUp* backups =
        AddSection(window, *layout, QStringLiteral("Backups"),
                   {QStringLiteral("Backup folder"), QStringLiteral("Number of backups kept")});
    TOrvikRollUp* cloud = AddSection(
        window, *layout,
        QStringLiteral("Cloud synchronisation and team accounts: a caption long enough to be cut "
                       "before the edge"),
        {QStringLiteral("Account")});
    // The stretch takes the spare height, which keeps the sections together at the top.
    layout->addStretch();
    // A width of 520 less the two margins of 8 is 504, exactly the header's width.
    window.resize(520, 300);
    // One section is open and two are closed, so a single picture shows both states and both arrow
    // icons. The states are set before the window is shown.
    general->SetIsOpen(true);
    backups->SetIsOpen(false);
    cloud->SetIsOpen(false);
    window.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    EXPECT_TRUE(general->IsOpen());
    EXPECT_FALSE(backups->IsOpen());
    Save(window.grab().toImage(), QStringLiteral("rollup-sections"));
}

TEST_F(ControlsGallery, ButtonsBarsCombosAndLinks)
{
    QWidget window;
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(QColor(0xF0, 0xF0, 0xF0)));
    window.resize(460, 330);

    QFont awesome(QStringLiteral("FontAwesome"));
    awesome.setPointSize(14);
    // One row per look. An empty caption makes a square button with only a glyph; a caption makes
    // a wide one with text beside it.
    const struct
    {
        char16_t Glyph;
        const char* Caption;
        int State; // 0 normal, 1 hover, 2 down, 3 disabled, 4 pulsing
    } buttons[] = {
        {u'\xF0C2', "", 0}, {u'\xF021', "", 1},
        {u'\xF0C9', "", 2}, {u'\xF013', "", 3},
        {u'\xF0C2', "", 4}, {u'\xF0EE', "Synchronise all projects with the team now", 1},
    };
    // Kept so that the buttons can be sent a leave event and stopped at the end; the window still
    // owns them.
    std::vector<TMvTransparentButton*> glyphs;
    int x = 8;
    for (const auto& spec : buttons) {
        auto* button = new TMvTransparentButton(&window);
        const bool wide = spec.Caption[0] != 0;
        button->setGeometry(x, 8, wide ? 200 : 34, 34);
        // The steps leave a gap of 8 after a wide button and 4 after a narrow one. Five narrow
        // ones bring x to 8 + 5 × 38 = 198, so the wide one ends at 398, inside the window's 460.
        x += wide ? 208 : 38;
        button->SetColor(0xF0F0F0);
        button->SetFrameStyle(fsNone);
        button->SetHotTrack(true);
        button->SetHotTrackFontColor(0xB06010);
        button->SetGlyphFont(awesome);
        button->SetGlyphFontColor(0x606060);
        button->SetGlyphFontChar(spec.Glyph);
        button->SetCaption(QString::fromUtf8(spec.Caption));
        if (wide)
            button->SetTextAlign(ttaLeft);
        button->setToolTip(QStringLiteral("Cloud"));
        glyphs.push_back(button);
        if (spec.State == 1) {
            // No real pointer is involved, so the hover look is brought about by an enter event.
            // It is delivered at once, which is why it can live on the stack.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(button, &enter);
        } else if (spec.State == 2) {
            button->SetDown(true);
        } else if (spec.State == 3) {
            button->setEnabled(false);
        } else if (spec.State == 4) {
            button->Animate();
            // Steps the animation by hand to a fixed point, so the pulsing button is not caught at
            // its very first frame.
            for (int i = 0; i < 90; ++i)
                button->AnimationStep();
        }
    }

    const auto bar = [&](int top, int position, const char* prefix, bool percent) {
        auto* b = new TVistaProBar(&window);
        b->setGeometry(8, top, 300, 18);
        b->SetPosition(position);
        b->SetPercentage(percent);
        b->SetPosTextPrefix(QString::fromUtf8(prefix));
        // The text is shown only when there is a prefix or a percentage; otherwise the bar stays
        // plain.
        b->SetShowPosText(prefix[0] != 0 || percent);
        return b;
    };
    bar(52, 0, "", false);
    bar(76, 47, "Uploading activities: ", true);
    TVistaProBar* full = bar(100, 100, "", true);
    full->SetColor(0x2FA02F);
    TVistaProBar* marquee = bar(124, 0, "", false);
    marquee->SetMarquee(true);
    // The position is set by hand so that the moving block is in view when the picture is taken.
    marquee->SetMarqueePosition(75);
    TVistaProBar* blue = bar(148, 0, "Activity ", false);
    // The maximum is raised first, so that 1234 lies within the range when it is set. The bar then
    // fills to about 22 % and its text combines prefix, position and suffix.
    blue->SetMax(5678);
    blue->SetPosition(1234);
    blue->SetPosTextSuffix(QStringLiteral(" of 5678"));
    blue->SetColor(0xE0A040);
    auto* vertical = new TVistaProBar(&window);
    // Spans the column of horizontal bars, from the first one's top at 52 to the last one's bottom
    // at 148 + 18 = 166.
    vertical->setGeometry(318, 52, 18, 114);
    vertical->SetOrientation(vpbVertical);
    vertical->SetPosition(65);

    const auto combo = [&](int top, TBevelKind kind, TColor color) {
        auto* c = new TSComboBox(&window);
        // The long first entry with umlauts and an ampersand shows how the box deals with text
        // that is wide or holds special characters.
        c->addItems({QStringLiteral("Website relaunch for Müller & Söhne GmbH, phase two"),
                     QStringLiteral("Support")});
        c->setGeometry(8, top, 240, 24);
        c->SetBevelKind(kind);
        c->SetColor(color);
        return c;
    };
    TSComboBox* flat = combo(178, bkFlat, clWhite);
    flat->SetBevelEdges(0);
    flat->SetCtl3D(false);
    TSComboBox* grey = combo(208, bkFlat, 0xF4F4F4);
    grey->SetBevelEdges(0);
    grey->SetCtl3D(false);
    grey->setCurrentIndex(1);
    combo(238, bkTile, clWhite);
    combo(268, bkNone, clWhite);

    auto* link = new TinternetLink(&window);
    link->move(260, 182);
    link->SetCaption(QStringLiteral("Open the help pages"));
    auto* visited = new TinternetLink(&window);
    visited->move(260, 202);
    visited->SetCaption(QStringLiteral("support@example.org"));
    // Sets the visited look directly, without a click that would have to open the address.
    visited->SetClicked(true);
    auto* fixed = new TinternetLink(&window);
    // This link keeps the width of 150 it is given, although its address is much longer, while the
    // two above are only moved into place.
    fixed->SetFixedWidth(true);
    fixed->setGeometry(260, 222, 150, 16);
    fixed->SetCaption(QStringLiteral("https://www.example.org/a/very/long/path/to/the/help/page"));

    window.show();
    QApplication::processEvents();
    // Wherever the offscreen cursor sits, the first button shows its resting look.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(glyphs[0], &leave);
    const QImage shot = window.grab().toImage();
    Save(shot, QStringLiteral("glyph-buttons-bars-combos"));
    EXPECT_FALSE(shot.isNull());
    // Stops the button that is still pulsing before the window is destroyed; the call goes to the
    // others as well, so the loop needs no record of which one was started.
    for (TMvTransparentButton* button : glyphs)
        button->StopAnimate();
}

} // namespace
