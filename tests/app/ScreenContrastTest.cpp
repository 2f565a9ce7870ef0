// Every hover, press and disabled state of the program's own controls, grabbed as drawn: a text
// reaches 4.5:1 on what is under it, a glyph 3:1; and a control the pointer has left looks as
// it did before it came.

#include "app/pages/project/ProjectPage.h"
#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/HourvaneHeader.h"
#include "controls/AeroPanel.h"
#include "controls/ControlKit.h"
#include "controls/HourvaneShell.h"
#include "controls/MervoTransparentButton.h"
#include "controls/TransparentButton.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"
#include "platform/Clock.h"
#include "platform/Color.h"
#include "tests/app/pages/settings/SettingsTestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

// The tests bring a control into a state, grab it into an image and measure the contrast in its
// pixels. Enter, Leave and Mouse send events straight to the widget, without moving the real
// cursor. PixelAt samples the background of the state just drawn, and InkContrast looks for the
// strongest contrast with it; CellTextContrast finds the background itself, as the commonest
// colour. Areas are given in logical pixels and scaled by the image's device pixel ratio. The
// toolbar test also compares later grabs with the first one, to catch a hover or press that stays
// behind.
TColor PixelAt(const QImage& image, const QPoint& logical)
{
    const qreal ratio = image.devicePixelRatio();
    return QRgbToColor(image.pixel(qRound(logical.x() * ratio), qRound(logical.y() * ratio)) &
                       0xFFFFFF);
}

// The strongest contrast any pixel of a logical area has with the background: the core of the
// strokes drawn there, 0 where nothing was drawn.
double InkContrast(const QImage& image, const QRect& area, TColor background)
{
    const qreal ratio = image.devicePixelRatio();
    // At ratio 2 an area of 20 x 10 at (10, 4) becomes 40 x 20 at (20, 8). Cutting it to the image
    // keeps the loops from reading pixels outside.
    const QRect pixels =
        QRect(QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toRect()) &
        image.rect();
    double best = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const TColor pixel = QRgbToColor(image.pixel(x, y));
            // Background pixels are skipped so that an empty area stays at 0, below the ratio of 1
            // that two equal colours have, and fails whatever is wanted.
            if (pixel != background)
                best = std::max(best, ContrastRatio(pixel, background));
        }
    return best;
}

// sendEvent returns after the widget has handled the event, so the next grab already shows the
// hover.
void Enter(QWidget* widget)
{
    const QPointF at(2, 2);
    QEnterEvent enter(at, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &enter);
}

// A leave event carries no position, so a plain QEvent will do.
void Leave(QWidget* widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// A release names the left button as the one that changed but no longer as held, hence NoButton in
// the second place. The point is relative to the widget and may lie outside it.
void Mouse(QWidget* widget, QEvent::Type type, const QPoint& at)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Writes pictures for the eye only: nothing happens unless HV_SHOT_DIR is set, and a failed save
// does not fail the test. At ratio 2 the name ends in "@2x.png".
void Shot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(
        QStringLiteral("%1/%2@%3x.png").arg(folder, name).arg(qRound(image.devicePixelRatio())));
}

// The header's page names and glyphs on the dark header: hovered, in front, pressed down.
TEST(ScreenContrast, HeaderPageNamesAndGlyphsInEveryState)
{
    InitControlKit();
    THourvaneHeader header;
    header.TimerColor = [] { return TColor(0xF5F5F5); };
    header.IconIndex = [] { return 0; };
    header.MarkColor = [] { return TColor(clWhite); };
    header.FontType = [] { return 0; };
    header.SetInvoicesInUse(true);
    header.resize(900, header.height());
    header.show();
    QApplication::processEvents();
    // Set runs right before the grab, and the loop takes hover and help state back after each
    // case, so each one starts from the plain header.
    struct TCase
    {
        std::string What;
        TTransparentButton* Button;
        std::function<void()> Set;
        double Wanted;
    };
    std::vector<TCase> cases;
    for (TTransparentButton* page :
         {header.btnProjects, header.btnReports, header.btnInvoices, header.btnClients}) {
        const std::string name = page->objectName().toStdString();
        cases.push_back({name + " plain", page, [] {}, 4.5});
        // The pointer is captured by value because the function runs long after this loop's
        // variable is gone.
        cases.push_back({name + " hovered", page, [page] { Enter(page); }, 4.5});
    }
    for (TMvTransparentButton* glyph : {header.btnSettings, header.btnHelp}) {
        const std::string name = glyph->objectName().toStdString();
        cases.push_back({name + " plain", glyph, [] {}, 3.0});
        cases.push_back({name + " hovered", glyph, [glyph] { Enter(glyph); }, 3.0});
    }
    cases.push_back({"btnHelp down", header.btnHelp, [&] { header.SetHelpDown(true); }, 3.0});
    cases.push_back({"btnHelp down and hovered", header.btnHelp,
                     [&] {
                         header.SetHelpDown(true);
                         Enter(header.btnHelp);
                     },
                     3.0});
    for (const TCase& c : cases) {
        c.Set();
        const QImage image = header.grab().toImage();
        if (c.What == "btnReports hovered")
            Shot(image, QStringLiteral("contrast-header-hover"));
        // geometry() is relative to the button's parent, so this fits the grabbed image as long as
        // the buttons sit directly on the header.
        const QRect area = c.Button->geometry();
        // Sampled inside the button and after Set, so a hover's fill is the background the text is
        // measured against. The two pixels trimmed at each edge below keep a border from counting
        // as ink.
        const TColor background = PixelAt(image, area.topLeft() + QPoint(1, 1));
        EXPECT_GE(InkContrast(image, area.adjusted(2, 2, -2, -2), background), c.Wanted) << c.What;
        Leave(c.Button);
        header.SetHelpDown(false);
    }
}

// The activity toolbar's buttons on their dark bar: plain, hovered, pressed, disabled; and a
// button the pointer left, or that a click's dialog took the pointer from, looks plain again.
TEST(ScreenContrast, ToolbarButtonsInEveryState)
{
    TFakeClock clock{46000.6};
    // The old root goes first and the new one is made after SetClock, so it lives under the fake
    // clock from its start.
    DestroyHourvane();
    SetClock(&clock);
    THourvane* root = GetHourvane();
    InitControlKit();
    root->Projects().Add()->SetName(QStringLiteral("Website"));
    THourvaneIdleShell shell;
    // Held by pointer so that the test can destroy the page before the root it refers to.
    auto page = std::make_unique<THourvaneProjectPage>(shell, *root);
    page->resize(1000, 560);
    page->show();
    page->Initialize();
    page->ProjectSelected(root->Projects()[0]);
    QApplication::processEvents();
    // The sent events leave the real cursor where it is, so it is put at a known point of the
    // page.
    QCursor::setPos(page->mapToGlobal(QPoint(500, 300)));

    auto* bar = page->findChild<TAeroPanel*>(QStringLiteral("AeroPanel1"));
    ASSERT_NE(bar, nullptr);
    const QList<TAeroButton*> buttons = bar->findChildren<TAeroButton*>();
    // With no buttons found the loop would check nothing and pass.
    ASSERT_GE(buttons.size(), 6);
    bool sawDisabled = false;
    for (TAeroButton* button : buttons) {
        const std::string name = button->objectName().toStdString();
        // For a button of 100 x 24 this covers x 6 to 97 and y 2 to 21, clear of the edges and of
        // the background sample at x = 3.
        const QRect text(6, 2, button->width() - 8, button->height() - 4);
        // Checks the contrast of the current state and hands back the image, so that the caller
        // can also compare it with the plain one. Disabled captions are held to 4.5 as well.
        const auto measure = [&](const char* state) {
            const QImage image = button->grab().toImage();
            const TColor background = PixelAt(image, QPoint(3, button->height() / 2));
            EXPECT_GE(InkContrast(image, text, background), 4.5) << name << " " << state;
            return image;
        };
        const QImage plain = measure("plain");
        // A disabled button takes no click, so only its plain and hovered looks are measured.
        if (!button->isEnabled()) {
            sawDisabled = true;
            Shot(bar->grab().toImage(), QStringLiteral("contrast-toolbar-disabled"));
            Enter(button);
            measure("disabled, hovered");
            Leave(button);
            continue;
        }
        Enter(button);
        const QImage hovered = measure("hovered");
        if (button->objectName() == QLatin1String("btnCloseAll"))
            Shot(bar->grab().toImage(), QStringLiteral("contrast-toolbar-hover"));
        Leave(button);
        EXPECT_TRUE(measure("left") == plain) << name << ": the pointer left, it looks plain";
        Enter(button);
        Mouse(button, QEvent::MouseButtonPress, text.center());
        measure("pressed");
        // The release lands 20 pixels outside the button, as when a user drags off before letting
        // go.
        Mouse(button, QEvent::MouseButtonRelease, QPoint(-20, -20));
        Leave(button);
        EXPECT_TRUE(measure("pressed and dragged off") == plain) << name;
        // A click whose dialog took the pointer away: no leave comes. (A click that changes
        // the caption is made twice, to compare like with like.)
        const QString caption = button->Caption();
        for (int clicks = 0; clicks < 2; ++clicks) {
            Enter(button);
            Mouse(button, QEvent::MouseButtonPress, text.center());
            Mouse(button, QEvent::MouseButtonRelease, text.center());
            // A caption that went from A to B gets a second click to bring A back; an unchanged
            // one is done after the first.
            if (button->Caption() == caption)
                break;
        }
        EXPECT_TRUE(measure("clicked, the pointer elsewhere") == plain) << name;
        Leave(button);
        // Disabled while hovered and enabled again elsewhere.
        Enter(button);
        // The hover must not outlast the disabled time: the leave arrives while the button is
        // disabled, and enabled again it has to match the plain image.
        button->setEnabled(false);
        measure("disabled while hovered");
        Leave(button);
        button->setEnabled(true);
        EXPECT_TRUE(measure("enabled again") == plain) << name;
    }
    EXPECT_TRUE(sawDisabled) << "\"Make invoice\" is disabled without an invoice dialog";
    // Teardown runs against the order of setup: the page uses the root, and the clock is a local
    // variable that must not stay installed after the test.
    page.reset();
    DestroyHourvane();
    SetClock(nullptr);
}

// The commonest colour of a cell and the strongest contrast any other pixel has with it.
double CellTextContrast(const QImage& image, const QRect& logical)
{
    const qreal ratio = image.devicePixelRatio();
    const QRect cell =
        QRectF(QPointF(logical.topLeft()) * ratio, QSizeF(logical.size()) * ratio).toRect() &
        image.rect();
    std::map<QRgb, int> counts;
    // bottom() and right() are the last pixels inside, so two are left out on each side: rows 0 to
    // 19 are read from 2 to 17. That keeps grid lines out of the count.
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
            ++counts[image.pixel(x, y)];
    // Takes the commonest colour as the fill, which holds while the text covers fewer pixels than
    // the ground behind it.
    QRgb fill = 0;
    int most = 0;
    for (const auto& [rgb, n] : counts)
        if (n > most) {
            most = n;
            fill = rgb;
        }
    // 1 is the ratio of a colour with itself, so a cell without text returns 1 and fails the 4.5
    // wanted.
    double best = 1;
    for (const auto& [rgb, n] : counts)
        best = std::max(best, ContrastRatio(QRgbToColor(rgb), QRgbToColor(fill)));
    return best;
}

// The status grid's cells, the read-only "Type" of a default status among them.
TEST(ScreenContrast, StatusGridCellsReadOnlyOnesToo)
{
    hvtest::TSettingsPageFixture f;
    f.Page->ConfigToGUI();
    f.Page->resize(900, 700);
    f.Page->show();
    QApplication::processEvents();
    auto* grid = f.Page->findChild<TFloatGrid*>(QStringLiteral("pgStatus"));
    ASSERT_NE(grid, nullptr);
    // Row 0 is passed over below, so at least one more is needed for the loop to check anything.
    ASSERT_GT(grid->RowCount(), 1);
    const QImage image = grid->grab().toImage();
    Shot(image, QStringLiteral("contrast-status-grid"));
    const int type = grid->GetValueIndex(QStringLiteral("Type"));
    bool sawDefault = false;
    for (int row = 1; row < grid->RowCount(); ++row) {
        sawDefault = sawDefault || grid->ValueAsBool(QStringLiteral("Default"), row);
        for (const int col : {0, type}) {
            // The text's part of the cell, left of a list's drop-down square.
            QRect cell = grid->CellRect(col, row);
            // Cuts a square as wide as the cell is high: a cell of 120 x 20 is measured over its
            // left 100 pixels, so the drop-down's glyph cannot stand in for faint text.
            if (col == type)
                cell.setRight(cell.right() - cell.height());
            EXPECT_GE(CellTextContrast(image, cell), 4.5)
                << "row " << row << " column " << col << ": "
                << grid->Cells(col, row).toStdString();
        }
    }
    EXPECT_TRUE(sawDefault);
    // A Qt parent deletes its children, so the page is taken from its parent before the fixture is
    // torn down.
    f.Page->setParent(nullptr);
}

} // namespace
