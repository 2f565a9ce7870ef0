// The colour picker as a person uses it, offscreen: opening, choosing by key and mouse,
// cancelling, the veto, the honeycomb and the eyedropper through a stand-in picker. With
// HV_SHOT_DIR set the popup is written there for a look.

#include "controls/ColorPickerButton.h"
#include "KitTestSupport.h"
#include "controls/ControlKit.h"
#include "controls/QuickHelpBalloon.h"
#include "platform/ScreenColorPicker.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

void Mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
void Press(QWidget* widget, QPoint pos)
{
    Mouse(widget, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}
void Release(QWidget* widget, QPoint pos)
{
    Mouse(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}
void Click(QWidget* widget, QPoint pos)
{
    Mouse(widget, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
    Press(widget, pos);
    Release(widget, pos);
}
void Move(QWidget* widget, QPoint pos, Qt::MouseButtons held = Qt::NoButton)
{
    Mouse(widget, QEvent::MouseMove, pos, Qt::NoButton, held);
}
void Key(QWidget* widget, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Stands in for the desktop: remembers the pending answer so the test gives it later, as the
// portal does.
class TFakePicker : public TScreenColorPicker
{
public:
    void Pick(const QCursor& /*cursor*/, TDone done) override
    {
        ++Calls;
        Pending = std::move(done);
    }
    int Calls = 0;
    TDone Pending;
};

class ColorPicker : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InitControlKit(); }

    void SetUp() override
    {
        auto fake = std::make_unique<TFakePicker>();
        fPicker = fake.get();
        SetScreenColorPicker(std::move(fake));
        fHost = std::make_unique<QWidget>();
        fHost->resize(300, 200);
        fButton = new TColorPickerButton(fHost.get());
        fButton->setGeometry(20, 20, 38, 21);
        fButton->SetCustomText(QStringLiteral("Custom"));
        fButton->SetDefaultText(QStringLiteral("Standard"));
        fButton->SetFlat(true);
        fButton->SetPopupSpacing(8);
        fButton->SetShowSystemColors(true);
        fButton->OnChange = [this](QObject*) { ++fChanges; };
        fButton->OnDefaultSelect = [this](QObject*) { ++fDefaultSelects; };
        fButton->OnDropChanged = [this](QObject*) { ++fDropChanges; };
        fHost->show();
    }

    void TearDown() override
    {
        fHost.reset();
        SetScreenColorPicker(nullptr);
    }

    TColorPopup& Open()
    {
        Click(fButton, QPoint(10, 10));
        EXPECT_TRUE(fButton->DroppedDown());
        EXPECT_TRUE(fButton->Popup()->isVisible());
        return *fButton->Popup();
    }

    QPoint CellCentre(int index) { return fButton->Popup()->Model().CellRect(index).center(); }

    TFakePicker* fPicker = nullptr;
    std::unique_ptr<QWidget> fHost;
    TColorPickerButton* fButton = nullptr;
    int fChanges = 0;
    int fDefaultSelects = 0;
    int fDropChanges = 0;
};

TEST_F(ColorPicker, EnterOverRedChoosesIt)
{
    TColorPopup& popup = Open();
    EXPECT_EQ(fDropChanges, 1);
    Move(&popup, CellCentre(16));
    EXPECT_EQ(popup.Model().HoverIndex(), 16);
    Key(&popup, Qt::Key_Return);
    EXPECT_EQ(fButton->SelectionColor(), RGBToColor(255, 0, 0));
    EXPECT_EQ(fChanges, 1);
    EXPECT_FALSE(fButton->DroppedDown());
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ(fDropChanges, 2);

    // Opening again shows the colour selected; the same colour again changes nothing.
    Open();
    EXPECT_EQ(popup.Model().SelectedIndex(), 16);
    Key(&popup, Qt::Key_Space);
    EXPECT_EQ(fChanges, 1);
}

TEST_F(ColorPicker, EscapeAndAPressOutsideChangeNothing)
{
    TColorPopup& popup = Open();
    Move(&popup, CellCentre(16));
    Key(&popup, Qt::Key_Escape);
    EXPECT_FALSE(fButton->DroppedDown());

    Open();
    Press(&popup, QPoint(-30, -30));
    EXPECT_FALSE(fButton->DroppedDown());
    EXPECT_FALSE(popup.isVisible());

    // A press on the button itself while open closes the popup and does not open it again.
    Open();
    const QPoint onButton = popup.mapFromGlobal(fButton->mapToGlobal(QPoint(10, 10)));
    Press(&popup, onButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fButton->DroppedDown());
    EXPECT_EQ(fChanges, 0);
    EXPECT_EQ(fDefaultSelects, 0);
    EXPECT_EQ(fButton->SelectionColor(), clBlack);
}

TEST_F(ColorPicker, ThePopupClosedByTheDesktopClosesTheButton)
{
    // As when the application loses the focus: Qt closes its popups without asking anyone.
    TColorPopup& popup = Open();
    popup.hide();
    EXPECT_FALSE(fButton->DroppedDown());
    EXPECT_EQ(fButton->State(), TButtonState::bsUp);
    EXPECT_EQ(fDropChanges, 2);
    EXPECT_EQ(fChanges, 0);
    Open();
}

TEST_F(ColorPicker, CellsAndCombsShowTheirHintsAsBalloons)
{
    TColorPopup& popup = Open();
    const auto hintAt = [&](QPoint pos) -> QString {
        CancelHelpHint();
        QHelpEvent help(QEvent::ToolTip, pos, popup.mapToGlobal(pos));
        QApplication::sendEvent(&popup, &help);
        TQuickHelpBalloonWindow* balloon = CurrentHelpHintWindow();
        return balloon && balloon->isVisible() ? balloon->Msg() : QString();
    };
    EXPECT_EQ(hintAt(CellCentre(16)), QStringLiteral("Red"));
    EXPECT_EQ(hintAt(CellCentre(61)), QStringLiteral("system color: 3D dark shadow"));
    // The text cells ask OnHint, else show the button's own short hint.
    fButton->setToolTip(QStringLiteral("Project colour|Click to choose"));
    EXPECT_EQ(hintAt(CellCentre(ciDefault)), QStringLiteral("Project colour"));
    fButton->OnHint = [](QObject*, int cell, QString& hint) {
        if (cell == ciCustom)
            hint = QStringLiteral("Any colour");
    };
    EXPECT_EQ(hintAt(CellCentre(ciCustom)), QStringLiteral("Any colour"));

    Click(&popup, CellCentre(ciCustom));
    popup.Model().CreateCombs();
    EXPECT_EQ(hintAt(popup.Model().SliderRect().center()), QStringLiteral("Intensity: 100%"));
    EXPECT_EQ(hintAt(popup.Model().ColorCombCenter(0)),
              QStringLiteral("red: 255, green: 255, blue: 255"));

    fButton->SetShowHint(false);
    EXPECT_TRUE(hintAt(CellCentre(16)).isEmpty());
    CancelHelpHint();
}

TEST_F(ColorPicker, ArrowKeysThenEnter)
{
    TColorPopup& popup = Open();
    // Black is selected: Right walks to Brown, Left twice reaches the default cell.
    Key(&popup, Qt::Key_Right);
    EXPECT_EQ(popup.Model().HoverIndex(), 1);
    Key(&popup, Qt::Key_Left);
    Key(&popup, Qt::Key_Left);
    EXPECT_EQ(popup.Model().HoverIndex(), ciDefault);
    Key(&popup, Qt::Key_Return);
    EXPECT_EQ(fDefaultSelects, 1);
    EXPECT_EQ(fChanges, 0);
    EXPECT_FALSE(fButton->DroppedDown());
}

TEST_F(ColorPicker, TheVetoKeepsThePopupAsItIs)
{
    bool allow = false;
    fButton->OnDropChanging = [&](QObject*, bool& allowed) { allowed = allow; };
    Click(fButton, QPoint(10, 10));
    EXPECT_FALSE(fButton->DroppedDown());
    EXPECT_EQ(fDropChanges, 0);

    allow = true;
    TColorPopup& popup = Open();
    allow = false;
    Key(&popup, Qt::Key_Escape);
    EXPECT_TRUE(fButton->DroppedDown());
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(fDropChanges, 1);
    allow = true;
    fButton->SetDroppedDown(false);
    EXPECT_EQ(fDropChanges, 2);
}

TEST_F(ColorPicker, AClickOnACellChoosesIt)
{
    TColorPopup& popup = Open();
    Move(&popup, CellCentre(45));
    Click(&popup, CellCentre(45));
    EXPECT_EQ(fButton->SelectionColor(), 0xFF000005U);
    EXPECT_EQ(fChanges, 1);
    EXPECT_FALSE(fButton->DroppedDown());
}

TEST_F(ColorPicker, TheHoneycombChoosesACombOnRelease)
{
    TColorPopup& popup = Open();
    const int closedHeight = popup.height();
    Click(&popup, CellCentre(ciCustom));
    EXPECT_TRUE(fButton->DroppedDown());
    EXPECT_TRUE(popup.Model().CustomAreaOpen());
    EXPECT_EQ(popup.height(), popup.Model().PopupHeight());
    EXPECT_GT(popup.height(), closedHeight + 100);

    // Pressed on a comb, released in a gap: nothing chosen and the popup stays.
    popup.Model().CreateCombs();
    const QPoint comb = popup.Model().ColorCombCenter(20);
    Press(&popup, comb);
    EXPECT_EQ(popup.Model().CustomIndex(), 21);
    const QPoint gap = popup.Model().ColorCombRect().topLeft() + QPoint(2, 2);
    Move(&popup, gap, Qt::LeftButton);
    Release(&popup, gap);
    EXPECT_EQ(popup.Model().CustomIndex(), 0);
    EXPECT_TRUE(fButton->DroppedDown());
    EXPECT_EQ(fChanges, 0);

    // A slider drag keeps it open; a comb picked then ends it with that comb's colour.
    const QRect slider = popup.Model().SliderRect();
    Click(&popup, slider.center());
    EXPECT_TRUE(fButton->DroppedDown());
    popup.Model().CreateCombs();
    const TColor expected = popup.Model().ColorCombs()[20].Color;
    Click(&popup, comb);
    EXPECT_EQ(fButton->SelectionColor(), expected);
    EXPECT_EQ(fChanges, 1);
    EXPECT_FALSE(fButton->DroppedDown());

    // Opening again shows the honeycomb with that comb outlined.
    Open();
    EXPECT_TRUE(popup.Model().CustomAreaOpen());
    EXPECT_EQ(popup.Model().CustomIndex(), 21);
}

TEST_F(ColorPicker, TheEyedropperPicksThroughTheDesktopPicker)
{
    TColorPopup& popup = Open();
    const QRect def = popup.Model().DefaultTextRect();
    const QPoint dropper(def.x() + def.width() - 8, def.center().y());
    Move(&popup, dropper);
    Click(&popup, dropper);
    // The popup goes first; the colour comes when the desktop answers.
    EXPECT_FALSE(fButton->DroppedDown());
    ASSERT_EQ(fPicker->Calls, 1);
    ASSERT_TRUE(fPicker->Pending);
    std::exchange(fPicker->Pending, nullptr)(RGBToColor(12, 34, 56));
    EXPECT_EQ(fButton->SelectionColor(), RGBToColor(12, 34, 56));
    EXPECT_EQ(fChanges, 1);
    EXPECT_EQ(fDefaultSelects, 0);

    // Cancelled or failed: nothing changes.
    Open();
    Click(&popup, dropper);
    std::exchange(fPicker->Pending, nullptr)(std::nullopt);
    EXPECT_EQ(fButton->SelectionColor(), RGBToColor(12, 34, 56));
    EXPECT_EQ(fChanges, 1);

    // An answer after the button is gone is dropped.
    Open();
    Click(&popup, dropper);
    auto late = std::exchange(fPicker->Pending, nullptr);
    fHost.reset();
    late(RGBToColor(1, 1, 1));
    EXPECT_EQ(fChanges, 1);
}

TEST_F(ColorPicker, ButtonLooksAndProperties)
{
    auto* button = new TColorPickerButton(fHost.get());
    button->setGeometry(100, 100, 45, 22);
    button->SetSelectionColor(RGBToColor(0, 128, 0));
    EXPECT_EQ(button->ArrowOrigin(), QPoint(34, 11));
    const QImage image = button->grab().toImage();
    for (int x = 34; x <= 40; ++x)
        EXPECT_EQ(kittest::PixelAt(image, x, 11), clBlack) << x;
    EXPECT_EQ(kittest::PixelAt(image, 37, 14), clBlack);
    EXPECT_NE(kittest::PixelAt(image, 33, 11), clBlack);
    // The swatch fills the space left of the arrow zone.
    EXPECT_EQ(kittest::PixelAt(image, 12, 11), RGBToColor(0, 128, 0));

    button->SetNumGlyphs(7);
    EXPECT_EQ(button->NumGlyphs(), 4);
    button->SetMargin(-2);
    EXPECT_EQ(button->Margin(), -1);
    button->SetMargin(3);
    button->SetMargin(-2);
    EXPECT_EQ(button->Margin(), 3);
    button->SetGlyph(QImage(48, 16, QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(button->NumGlyphs(), 3);
    button->SetPopupSpacing(-5);
    EXPECT_EQ(button->PopupSpacing(), 0);

    // Clearing the custom text while the custom cell is the selection selects nothing.
    button->SetCustomText(QStringLiteral("Custom"));
    button->Popup()->Model().SetSelectedIndex(ciCustom);
    button->SetCustomText(QString());
    EXPECT_EQ(button->Popup()->Model().SelectedIndex(), ciNone);
}

TEST_F(ColorPicker, PlacementKeepsThePopupOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(164, 232);
    // Below the button, one pixel to its left.
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(100, 100, 38, 21), size, screen),
              QRect(QPoint(99, 121), size));
    // Past the bottom: moved up while that stays below the button's top ...
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(100, 360, 38, 21), size, screen).top(), 368);
    // ... else opened upward, its bottom on the button's top.
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(100, 500, 38, 21), size, screen),
              QRect(QPoint(99, 268), size));
    // Past the right edge: moved left; never left of the screen.
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(700, 100, 38, 21), size, screen).left(), 636);
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(0, 100, 38, 21), size, screen).left(), 0);
    EXPECT_EQ(TColorPopup::PlaceBelow(QRect(0, 100, 38, 21), QSize(900, 100), screen).left(), 0);
}

QImage Render(QWidget& widget, qreal ratio)
{
    QImage image(widget.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

TEST_F(ColorPicker, Screenshots)
{
    TColorPopup& popup = Open();
    Click(&popup, CellCentre(ciCustom));
    popup.Model().CreateCombs();
    popup.Model().SetCustomIndex(47);
    popup.Model().SetHoverIndex(21);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage shot = Render(popup, ratio);
        // The painted frame and a comb in the middle of the honeycomb.
        const QPoint centre = popup.Model().ColorCombCenter(0);
        EXPECT_EQ(kittest::PixelAt(shot, centre.x(), centre.y()), clWhite);
        EXPECT_EQ(kittest::PixelAt(shot, CellCentre(16).x(), CellCentre(16).y()),
                  RGBToColor(255, 0, 0));
        kittest::SaveShot(shot, ratio > 1 ? QStringLiteral("color-popup@2x.png")
                                          : QStringLiteral("color-popup.png"));
    }

    // The plain popup (no texts, no system colours) and a row of buttons.
    auto* bare = new TColorPickerButton(fHost.get());
    bare->setGeometry(100, 20, 38, 21);
    bare->SetSelectionColor(RGBToColor(51, 102, 255));
    QWidget row;
    row.resize(260, 34);
    row.setAutoFillBackground(true);
    const std::pair<TColor, bool> looks[] = {{RGBToColor(255, 0, 0), true},
                                             {RGBToColor(51, 153, 102), false},
                                             {0xFF00000D, true},
                                             {clWhite, false}};
    int x = 8;
    for (const auto& [color, flat] : looks) {
        auto* b = new TColorPickerButton(&row);
        b->setGeometry(x, 6, 45, 22);
        b->SetFlat(flat);
        b->SetSelectionColor(color);
        x += 60;
    }
    // Long texts widen the popup; the custom text keeps clear of its swatch.
    auto* wordy = new TColorPickerButton(fHost.get());
    wordy->SetDefaultText(QStringLiteral("Automatic (the project's palette colour)"));
    wordy->SetCustomText(QStringLiteral("More colours from the honeycomb..."));
    wordy->SetSelectionColor(RGBToColor(128, 128, 0));
    wordy->Popup()->Model().SetSelectedIndex(ciCustom);
    wordy->Popup()->AdjustWindow();
    EXPECT_GT(wordy->Popup()->width(), 164);
    for (qreal ratio : {1.0, 2.0}) {
        const QString suffix = ratio > 1 ? QStringLiteral("@2x") : QString();
        kittest::SaveShot(Render(*bare->Popup(), ratio),
                          QStringLiteral("color-popup-plain%1.png").arg(suffix));
        kittest::SaveShot(Render(*wordy->Popup(), ratio),
                          QStringLiteral("color-popup-long%1.png").arg(suffix));
        kittest::SaveShot(Render(row, ratio), QStringLiteral("color-buttons%1.png").arg(suffix));
    }
}

} // namespace
