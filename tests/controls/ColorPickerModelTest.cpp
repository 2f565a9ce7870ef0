// The colour popup's geometry, cells, keys, lookups and custom-colour area without a window.

#include "controls/ColorPickerModel.h"
#include "KitTestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Fixed caption size, so the expected rectangles do not depend on the machine's fonts. A height of
// 15 makes a text cell 15 + 4 × 2 + 2 = 25 high.
const QSize TextSize(50, 15);

// An empty caption leaves its text cell out, which is how the tests get popups with and without
// the default and custom cells. Layout comes last because the captions and the system-colour
// switch decide which parts it has to place.
TColorPopupModel Popup(bool withDefault, bool withCustom, bool sysColors, QSize text = TextSize)
{
    TColorPopupModel model;
    model.SetDefaultText(withDefault ? QStringLiteral("Standard") : QString());
    model.SetCustomText(withCustom ? QStringLiteral("Custom") : QString());
    model.SetShowSysColors(sysColors);
    model.Layout(text, text);
    return model;
}

TEST(ColorPopupModel, LayoutSizesTheWindowByItsParts)
{
    // The expected sizes follow from M = 2 and S = 8. The bare grid is 144 + 4 + 16 = 164 wide and
    // 90 + 8 = 98 high; each text cell adds 25 + 4 = 29 and the system colours add 72 + 4 = 76, so
    // the full popup is 98 + 29 + 29 + 76 = 232 high.
    struct Case
    {
        bool withDefault = false, withCustom = false, sysColors = false;
        QSize text;
        QSize window;
    };
    // 8 × 18 + 2M + 2S wide, 5 × 18 + 4M high; a text cell adds its height + 2M (text height
    // + 4M + 2), the system colours 4 × 18 + 2M; a wide text widens the window.
    const Case cases[] = {
        {false, false, false, TextSize, {164, 98}},
        {true, false, false, TextSize, {164, 127}},
        {false, true, false, TextSize, {164, 127}},
        {false, false, true, TextSize, {164, 174}},
        {true, true, true, TextSize, {164, 232}},
        // 200 + 2M, then 2S, 20, 2(M + 1) and 4 more: the text clears the cell's edges, its frame
        // and the eyedropper.
        {true, true, false, QSize(200, 15), {250, 156}},
        {true, true, false, QSize(110, 15), {164, 156}},
        {true, true, false, QSize(115, 15), {165, 156}},
    };
    // The custom cell is not selected in these cases, so PopupHeight adds nothing to the laid-out
    // window.
    for (const Case& c : cases) {
        const TColorPopupModel model = Popup(c.withDefault, c.withCustom, c.sysColors, c.text);
        EXPECT_EQ(model.WindowRect(), QRect(QPoint(0, 0), c.window))
            << c.withDefault << c.withCustom << c.sysColors;
        EXPECT_EQ(model.PopupHeight(), c.window.height());
    }

    // The parts start at x = M + S = 10 and y = 2M = 4. The custom cell ends at 203 + 25 = 228,
    // which leaves 2M to the window's bottom at 232, and the honeycomb begins exactly there.
    const TColorPopupModel all = Popup(true, true, true);
    EXPECT_EQ(all.DefaultTextRect(), QRect(10, 4, 144, 25));
    EXPECT_EQ(all.CustomTextRect(), QRect(10, 203, 144, 25));
    EXPECT_EQ(all.CustomColorRect(), QRect(137, 209, 12, 12));
    EXPECT_EQ(all.Radius(), 63);
    EXPECT_EQ(all.CombSize(), 11);
    EXPECT_EQ(all.ColorCombRect(), QRect(10, 232, 126, 126));
    // The grey row's right edge is an absolute 147, not an offset.
    EXPECT_EQ(all.BWCombRect(), QRect(10, 354, 137, 26));
    // The slider is inset by one comb size at either end: it starts at 232 + 11 = 243 and is 126 −
    // 2 × 11 = 104 high.
    EXPECT_EQ(all.SliderRect(), QRect(136, 243, 20, 104));

    // The text cell stretches with a widened window instead of keeping the grid's 144: 250 − 2 ×
    // 10 = 230.
    const TColorPopupModel wide = Popup(true, false, false, QSize(200, 15));
    EXPECT_EQ(wide.DefaultTextRect(), QRect(10, 4, 230, 25));
}

TEST(ColorPopupModel, CustomAreaGrowsThePopupWhileTheCustomCellIsSelected)
{
    TColorPopupModel model = Popup(true, true, false);
    model.SetSelectedIndex(ciCustom);
    // The selected index alone opens the area; no comb has been built or chosen at this point.
    EXPECT_TRUE(model.CustomAreaOpen());
    // 2M + the grey row's bottom.
    EXPECT_EQ(model.PopupHeight(), 156 + 152);
    // Selecting an ordinary cell closes the area again, so the height must follow the selection
    // and not stick at the larger value.
    model.SetSelectedIndex(16);
    EXPECT_EQ(model.PopupHeight(), 156);
}

TEST(ColorPopupModel, EveryShownCellIsHitAtItsCentre)
{
    // CellRect and HitTest each have to account for the optional text cells and for the gap above
    // the system colours. The round trip through each cell's centre, up to index 39 or 64, catches
    // one of them being changed without the other.
    for (const bool sys : {false, true})
        for (const bool texts : {false, true}) {
            const TColorPopupModel model = Popup(texts, texts, sys);
            for (int i = 0; i <= model.LastCell(); ++i)
                EXPECT_EQ(model.HitTest(model.CellRect(i).center()), i) << i << sys << texts;
        }
}

TEST(ColorPopupModel, HitTestTable)
{
    const TColorPopupModel all = Popup(true, true, true);
    const TColorPopupModel bare = Popup(false, false, false);
    const TColorPopupModel noSys = Popup(true, true, false);
    struct Case
    {
        const TColorPopupModel* model = nullptr;
        QPoint point;
        int index = 0;
    };
    // The grid cells follow from column (x − 8) div 18 and row y' div 18, where y' is y − 30 with
    // a default cell and y − 5 without one. For (150, 110), y' = 80 gives row 4, column 7 and
    // index 39. Below the grid the gap of 6 comes off as well: (20, 126) gives 96 − 6 = 90, so row
    // 5 and index 40.
    const Case cases[] = {
        {&all, {20, 10}, ciDefault},
        {&all, {150, 10}, ciDefault}, // the eyedropper square belongs to the default cell
        {&all, {20, 210}, ciCustom},
        {&all, {8, 40}, ciNone},   // x ≤ S
        {&all, {9, 40}, 0},        // y' = 40 − 25 − 5
        {&all, {11, 29}, ciNone},  // one pixel above the grid by the hit test's own offset
        {&all, {152, 40}, ciNone}, // a ninth column
        {&all, {150, 110}, 39},
        // The 3M gap above the system colours: y' from 90 to 95 is no cell.
        {&all, {20, 120}, ciNone},
        {&all, {20, 125}, ciNone},
        {&all, {20, 126}, 40},
        {&all, {150, 190}, ciNone}, // row 8 holds only one system colour
        {&all, {20, 190}, 64},
        {&noSys, {20, 126}, ciNone},
        {&bare, {20, 9}, 0},
        {&bare, {20, 4}, ciNone},
        {&bare, {20, 96}, ciNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.model->HitTest(c.point), c.index) << c.point.x() << "," << c.point.y();
}

TEST(ColorPopupModel, RowAndColumnToIndex)
{
    // A special index given as either the row or the column wins over the other coordinate, but
    // only if the popup shows that cell. Ordinary positions are row × 8 + column.
    const TColorPopupModel all = Popup(true, true, true);
    const TColorPopupModel bare = Popup(false, false, false);
    EXPECT_EQ(all.RowColToIndex(ciCustom, 3), ciCustom);
    EXPECT_EQ(all.RowColToIndex(2, ciDefault), ciDefault);
    EXPECT_EQ(bare.RowColToIndex(ciCustom, 3), ciNone);
    // A column past the end must be refused; the plain formula would turn it into cell 8, the
    // first one of the next row.
    EXPECT_EQ(all.RowColToIndex(0, 8), ciNone);
    EXPECT_EQ(all.RowColToIndex(-1, 0), ciNone);
    EXPECT_EQ(all.RowColToIndex(4, 7), 39);
    EXPECT_EQ(all.RowColToIndex(5, 0), 40);
    EXPECT_EQ(bare.RowColToIndex(5, 0), ciNone);
    EXPECT_EQ(all.RowColToIndex(8, 0), 64);
    // The last row holds index 64 alone, so its second column would be 65 and has no cell.
    EXPECT_EQ(all.RowColToIndex(8, 1), ciNone);
}

TEST(ColorPopupModel, HoverBeyondTheShownCellsIsNone)
{
    TColorPopupModel model = Popup(false, false, false);
    // The return value tells whether the hover index changed, so setting the same cell twice gives
    // false the second time.
    EXPECT_TRUE(model.SetHoverIndex(12));
    EXPECT_FALSE(model.SetHoverIndex(12));
    // Index 45 is a system colour that this popup does not show. It is stored as ciNone, which
    // still counts as a change from 12.
    EXPECT_TRUE(model.SetHoverIndex(45));
    EXPECT_EQ(model.HoverIndex(), ciNone);
    // The custom cell is not shown either, so the index is ciNone before and after and nothing has
    // changed.
    EXPECT_FALSE(model.SetHoverIndex(ciCustom));
}

TEST(ColorPopupModel, ArrowKeysWalkTheCells)
{
    // The four popups differ in which special cells exist, because the keys have to skip the
    // absent ones when they wrap.
    const TColorPopupModel both = Popup(true, true, false);
    const TColorPopupModel customOnly = Popup(false, true, false);
    const TColorPopupModel bare = Popup(false, false, false);
    const TColorPopupModel sys = Popup(true, true, true);
    struct Case
    {
        const TColorPopupModel* model;
        int key;
        int from;
        int to;
    };
    // The cells form a ring: default, the grid from 0 to the last cell, custom, and back to
    // default. Left and Right step through it by one, also across row ends. Up and Down move by 8
    // and go to the next special cell when that leaves the grid: 60 + 8 = 68 is past 64, so Down
    // reaches custom. With no special cell they wrap to the last or first cell, not to the same
    // column, so Up from 3 gives 39. A key that does not move gives ciNone.
    const Case cases[] = {
        {&both, Qt::Key_Left, 0, ciDefault},
        {&both, Qt::Key_Left, 8, 7},
        {&both, Qt::Key_Left, ciDefault, ciCustom},
        {&both, Qt::Key_Left, ciCustom, 39},
        {&customOnly, Qt::Key_Left, 0, ciCustom},
        {&bare, Qt::Key_Left, 0, 39},
        {&both, Qt::Key_Up, 3, ciDefault},
        {&both, Qt::Key_Up, 11, 3},
        {&both, Qt::Key_Up, ciDefault, ciCustom},
        {&bare, Qt::Key_Up, 3, 39},
        {&sys, Qt::Key_Up, 42, 34},
        {&both, Qt::Key_Right, 7, 8},
        {&both, Qt::Key_Right, 39, ciCustom},
        {&both, Qt::Key_Right, ciDefault, 0},
        {&both, Qt::Key_Right, ciCustom, ciDefault},
        {&customOnly, Qt::Key_Right, ciCustom, 0},
        {&bare, Qt::Key_Right, 39, 0},
        {&sys, Qt::Key_Right, 39, 40},
        {&sys, Qt::Key_Right, 64, ciCustom},
        {&both, Qt::Key_Down, 3, 11},
        {&both, Qt::Key_Down, 35, ciCustom},
        {&both, Qt::Key_Down, ciCustom, ciDefault},
        {&both, Qt::Key_Down, ciDefault, 0},
        {&bare, Qt::Key_Down, 32, 0},
        {&sys, Qt::Key_Down, 35, 43},
        {&sys, Qt::Key_Down, 60, ciCustom},
        {&both, Qt::Key_Home, 3, ciNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.model->KeyTarget(c.key, c.from), c.to) << c.key << " from " << c.from;
}

TEST(ColorPopupModel, SelectedColorFindsTheCellThatShowsIt)
{
    TColorPopupModel all = Popup(true, true, true);
    TColorPopupModel plain = Popup(true, true, false);
    TColorPopupModel noCustom = Popup(true, false, false);
    // The honeycomb has to be built before one of its colours can be read for the table below.
    all.CreateCombs();
    const TColor comb = all.ColorCombs()[40].Color;
    struct Case
    {
        TColorPopupModel* model;
        TColor color;
        int index;
        int customIndex;
    };
    // CustomIndex packs both comb sets into one number: honeycomb comb i is i + 1, grey comb i is
    // ~i, and 0 means none. Comb 40 is therefore 41 and grey comb 1 is ~1. A system reference goes
    // to cell 40 plus its low byte, so 0xFF000010 is 40 + 16 = 56. Without a custom cell a grey of
    // 225 matches nothing.
    const Case cases[] = {
        {&all, clNone, ciNone, 0},
        {&all, clDefault, ciDefault, 0},
        {&noCustom, RGBToColor(192, 192, 192), 31, 0}, // "Gray-25%", before any grey comb
        {&all, RGBToColor(255, 0, 0), 16, 0},
        {&all, 0xFF000005, 45, 0},
        {&all, 0xFF000010, 56, 0},
        {&all, RGBToColor(225, 225, 225), ciCustom, ~1},
        {&all, comb, ciCustom, 41},
        {&all, RGBToColor(1, 2, 3), ciNone, 0},
        {&noCustom, RGBToColor(225, 225, 225), ciNone, 0},
    };
    for (const Case& c : cases) {
        c.model->SetSelectedColor(c.color);
        EXPECT_EQ(c.model->SelectedIndex(), c.index) << std::hex << c.color;
        EXPECT_EQ(c.model->CustomIndex(), c.customIndex) << std::hex << c.color;
        // The colour is kept even when no cell shows it, as with RGB 1, 2, 3.
        EXPECT_EQ(c.model->CurrentColor(), c.color);
    }
    // A plain colour equal to a system colour's current value finds the first such system cell
    // when no named colour has it.
    const TColor face = ColorToRGB(0xFF00000F) & 0xFFFFFF;
    // The expected cell is searched for at run time because system colours depend on the desktop.
    // Named cells come first, then the system cells, and the first match wins.
    int expected = ciNone;
    for (int i = 0; i < ColorGridCount && expected == ciNone; ++i)
        if (ColorCellColor(i) == face)
            expected = i;
    for (int i = ColorGridCount; i <= all.LastCell() && expected == ciNone; ++i)
        if ((ColorToRGB(ColorCellColor(i)) & 0xFFFFFF) == face)
            expected = i;
    all.SetSelectedColor(face);
    EXPECT_EQ(all.SelectedIndex(), expected);
    // The search has to succeed, since the reference the value was taken from has a cell of its
    // own at 40 + 15 = 55.
    EXPECT_NE(expected, ciNone);
    // Without the system cells a reference is looked up by its value.
    plain.SetSelectedColor(0xFF000000 + 18); // button text
    // The exact cell depends on the desktop's palette, so the check only rules out the system
    // indices from 40 up, such as 40 + 18 = 58, which this popup does not show.
    EXPECT_LT(plain.SelectedIndex(), ColorGridCount);
}

TEST(ColorPopupModel, HoneycombHas127CombsAroundAWhiteCentre)
{
    TColorPopupModel model = Popup(true, true, false);
    model.CreateCombs();
    const TCombArray& combs = model.ColorCombs();
    // One centre comb and six sectors of 1 + 2 + 3 + 4 + 5 + 6 = 21 combs each make 127.
    ASSERT_EQ(combs.size(), 127U);
    EXPECT_EQ(combs[0].Color, clWhite);
    EXPECT_EQ(combs[0].Position, QPoint(0, 0));
    // The outer ring of each sector starts at its saturated corner; F = 2R cos 30°.
    const TColor corners[6] = {RGBToColor(255, 0, 255), RGBToColor(255, 0, 0),
                               RGBToColor(255, 255, 0), RGBToColor(0, 255, 0),
                               RGBToColor(0, 255, 255), RGBToColor(0, 0, 255)};
    const QPoint cornerPoints[6] = {{55, 0}, {27, 47}, {-27, 47}, {-55, 0}, {-27, -47}, {27, -47}};
    for (int j = 0; j < 6; ++j) {
        // Within a sector the five inner rings take 15 combs, so with the centre in front the
        // outer ring of sector j begins at 21j + 16.
        const TCombEntry& outer = combs[static_cast<size_t>(j) * 21 + 16];
        EXPECT_EQ(outer.Color, corners[j]) << j;
        EXPECT_EQ(outer.Position, cornerPoints[j]) << j;
    }
    // The first ring: one comb per sector, a sixth of the way to the corner, a sixth saturated.
    EXPECT_EQ(combs[1].Position, QPoint(9, 0));
    // A sixth of the way from white to magenta lowers green by 255 / 6 = 42.5, to about 213; the
    // tolerant comparison leaves room for rounding.
    EXPECT_TRUE(kittest::Near(combs[1].Color, RGBToColor(255, 213, 255)));
    // Collecting the positions in a set shows that no two combs share a place, which a mistake in
    // a sector's angle or step would cause.
    QSet<QPair<int, int>> places;
    for (const TCombEntry& comb : combs) {
        places.insert({comb.Position.x(), comb.Position.y()});
        // The 6 covers half a comb of 11, so whole combs and not just their centres stay inside
        // the radius: 55 + 6 = 61 of 63.
        EXPECT_LE(std::abs(comb.Position.x()) + 6, model.Radius());
        EXPECT_LE(std::abs(comb.Position.y()) + 6, model.Radius());
    }
    EXPECT_EQ(places.size(), 127);
}

TEST(ColorPopupModel, GreyRowHoldsSeventeenStaggeredCombs)
{
    TColorPopupModel model = Popup(true, true, false);
    model.CreateCombs();
    const TCombArray& greys = model.BWCombs();
    // White and black stand at the ends with fifteen greys between them.
    ASSERT_EQ(greys.size(), 17U);
    EXPECT_EQ(greys[0].Color, clWhite);
    EXPECT_EQ(greys[0].Position, QPoint(11, 11));
    EXPECT_EQ(greys[16].Color, clBlack);
    EXPECT_EQ(greys[16].Position, QPoint(124, 11));
    for (int j = 0; j < 15; ++j) {
        // The levels fall from 225 to 225 − 15 × 14 = 15, so no grey in between repeats the white
        // or black of the ends.
        const auto level = static_cast<uint8_t>(225 - 15 * j);
        EXPECT_EQ(greys[static_cast<size_t>(j + 1)].Color, RGBToColor(level, level, level));
        EXPECT_EQ(greys[static_cast<size_t>(j + 1)].Position, QPoint(33 + 5 * j, j % 2 ? 14 : 6));
    }
}

TEST(ColorPopupModel, CombsAreHitWithinTheirRadius)
{
    TColorPopupModel model = Popup(true, true, false);
    model.CreateCombs();
    const QPoint centre = model.ColorCombCenter(0);
    EXPECT_EQ(model.ColorCombAt(centre), 0);
    // The offset (3, 4) is exactly 5 away, so the limit itself still counts as a hit.
    EXPECT_EQ(model.ColorCombAt(centre + QPoint(3, 4)), 0); // C div 2 = 5
    EXPECT_EQ(model.ColorCombAt(model.ColorCombCenter(100)), 100);
    // The corners of the square lie outside the hexagonal comb field, which makes them a reliable
    // miss; -1 stands for no comb.
    EXPECT_EQ(model.ColorCombAt(model.ColorCombRect().topLeft()), -1);
    // The white and black ends answer within C, the others within C div 2.
    EXPECT_EQ(model.BWCombAt(model.BWCombCenter(0) + QPoint(0, 11)), 0);
    EXPECT_EQ(model.BWCombAt(model.BWCombCenter(16) + QPoint(-11, 0)), 16);
    EXPECT_EQ(model.BWCombAt(model.BWCombCenter(5)), 5);
    // Six pixels away is just beyond the limit of 5 for an ordinary grey, though it would still
    // hit an end comb.
    EXPECT_EQ(model.BWCombAt(model.BWCombCenter(5) + QPoint(0, -6)), -1);
}

TEST(ColorPopupModel, MouseOverTheCustomArea)
{
    TColorPopupModel model = Popup(true, true, false);
    // The calls below play one mouse session, and each step relies on the state left by the one
    // before, so their order matters.
    model.SetSelectedIndex(ciCustom);
    model.CreateCombs();

    // A comb pressed, then the pointer dragged into a gap: nothing stays chosen.
    EXPECT_TRUE(model.HandleCustomColors(model.ColorCombCenter(30)));
    // The first hit fixes what is being dragged, and the mode then holds until it is set back to
    // smNone.
    EXPECT_EQ(model.SelectionMode(), TSelectionMode::smColor);
    EXPECT_EQ(model.CustomIndex(), 31);
    // With true the hint describes the chosen comb and ignores the point, which here lies outside
    // the custom area.
    EXPECT_EQ(model.CombHint(QPoint(0, 0), true),
              QStringLiteral("red: %1, green: %2, blue: %3")
                  .arg(GetRValue(model.ColorCombs()[30].Color))
                  .arg(GetGValue(model.ColorCombs()[30].Color))
                  .arg(GetBValue(model.ColorCombs()[30].Color)));
    EXPECT_FALSE(model.HandleCustomColors(model.ColorCombRect().topLeft()));
    EXPECT_EQ(model.CustomIndex(), 0);
    EXPECT_FALSE(model.CustomColor().has_value());
    // A colour drag does not take over the grey row.
    EXPECT_FALSE(model.HandleCustomColors(model.BWCombCenter(3)));
    // Stands for releasing the button; without it the next press would still count as part of the
    // honeycomb drag and the grey row would refuse it.
    model.SetSelectionMode(TSelectionMode::smNone);

    EXPECT_TRUE(model.HandleCustomColors(model.BWCombCenter(3)));
    // Grey comb 3 is stored as ~3, and its level is 225 − 15 × 2 = 195 because the white end takes
    // index 0.
    EXPECT_EQ(model.CustomIndex(), ~3);
    EXPECT_EQ(model.CustomColor(), RGBToColor(195, 195, 195));
    model.SetSelectionMode(TSelectionMode::smNone);

    // The slider: the middle is 50 %, its bottom (and beyond, while dragging) 0 %, and the
    // chosen comb keeps its index over the rebuilt honeycomb.
    EXPECT_TRUE(model.HandleCustomColors(model.ColorCombCenter(0)));
    model.SetSelectionMode(TSelectionMode::smNone);
    const QRect slider = model.SliderRect();
    // The slider is 104 high, so an offset of 52 is half of it.
    EXPECT_TRUE(model.HandleCustomColors(QPoint(slider.x() + 2, slider.y() + 52)));
    EXPECT_EQ(model.IntensityHint(), QStringLiteral("Intensity: 50%"));
    // The mode is still the slider's, so a point far below it is clamped to 0 % instead of being a
    // miss.
    EXPECT_TRUE(model.HandleCustomColors(QPoint(slider.x() + 2, slider.y() + 400)));
    EXPECT_EQ(model.CenterIntensity(), 0.0F);
    EXPECT_EQ(model.IntensityHint(), QStringLiteral("Intensity: 0%"));
    EXPECT_EQ(model.SliderMarkerY(), slider.y() + slider.height() - 1);
    // A new intensity discards the combs, because their colours depend on it; they have to be
    // created again before they are read.
    EXPECT_TRUE(model.ColorCombs().empty());
    model.CreateCombs();
    EXPECT_EQ(model.ColorCombs()[0].Color, clBlack);
    // Only the index survives the rebuild, so the same centre comb that was white now yields
    // black.
    EXPECT_EQ(model.CustomIndex(), 1);
    EXPECT_EQ(model.CustomColor(), clBlack);
    // The rings blend from black to the saturated corners.
    EXPECT_TRUE(kittest::Near(model.ColorCombs()[1].Color, RGBToColor(43, 0, 43)));
    EXPECT_EQ(model.ColorCombs()[16].Color, RGBToColor(255, 0, 255));
    // Leaving the slider sideways while dragging lets go of the comb.
    EXPECT_FALSE(model.HandleCustomColors(QPoint(slider.x() - 30, slider.y())));
    EXPECT_EQ(model.CustomIndex(), 0);
}

TEST(ColorPopupModel, CombHints)
{
    TColorPopupModel model = Popup(true, true, false);
    model.CreateCombs();
    // With false the comb under the point is described, and none needs to be chosen. Comb 16 is
    // the magenta corner of the first sector.
    EXPECT_EQ(model.CombHint(model.ColorCombCenter(16), false),
              QStringLiteral("red: 255, green: 0, blue: 255"));
    EXPECT_EQ(model.CombHint(model.BWCombCenter(16), false),
              QStringLiteral("red: 0, green: 0, blue: 0"));
    EXPECT_FALSE(model.CombHint(model.ColorCombRect().topLeft(), false).has_value());
    EXPECT_FALSE(model.CombHint(model.ColorCombCenter(16), true).has_value()); // nothing chosen
    EXPECT_EQ(model.IntensityHint(), QStringLiteral("Intensity: 100%"));
}

TEST(ColorPopupModel, EndResultOfEachSelection)
{
    TColorPopupModel model = Popup(true, true, true);
    model.SetSelectedIndex(16);
    EXPECT_EQ(model.EndResult().Action, TColorPopupModel::eaSetColor);
    EXPECT_EQ(model.EndResult().Color, RGBToColor(255, 0, 0));
    model.SetSelectedIndex(45);
    EXPECT_EQ(model.EndResult().Color, 0xFF000005U); // a reference, resolved when painted
    model.SetSelectedIndex(ciDefault);
    EXPECT_EQ(model.EndResult().Action, TColorPopupModel::eaDefaultSelect);
    model.SetSelectedIndex(ciNone);
    // No selection ends the same way as picking the default cell.
    EXPECT_EQ(model.EndResult().Action, TColorPopupModel::eaDefaultSelect);
    model.SetSelectedIndex(ciCustom);
    // The custom cell alone names no colour yet, so the popup just closes.
    EXPECT_EQ(model.EndResult().Action, TColorPopupModel::eaClose);
    // Custom index 17 is comb 16, the magenta corner. The test has not called CreateCombs, so the
    // result must not depend on the caller having done so.
    model.SetCustomIndex(17);
    EXPECT_EQ(model.EndResult().Action, TColorPopupModel::eaSetColor);
    EXPECT_EQ(model.EndResult().Color, RGBToColor(255, 0, 255));
}

TEST(ColorPopupModel, CellNamesAndColours)
{
    // The names are compared letter by letter, including the two spellings "Grey" and "Gray".
    EXPECT_EQ(ColorCellName(5), QStringLiteral("Dark blue"));
    EXPECT_EQ(ColorCellName(23), QStringLiteral("Grey-40%"));
    EXPECT_EQ(ColorCellName(31), QStringLiteral("Gray-25%"));
    EXPECT_EQ(ColorCellName(40), QStringLiteral("system color: scroll bar"));
    EXPECT_EQ(ColorCellName(61), QStringLiteral("system color: 3D dark shadow"));
    EXPECT_EQ(ColorCellName(64), QStringLiteral("system color: info background"));
    // Index 64 is the last cell; beyond it the name is empty rather than an error.
    EXPECT_TRUE(ColorCellName(65).isEmpty());
    EXPECT_EQ(ColorCellColor(9), RGBToColor(255, 102, 0));
    // System cells carry a reference whose low byte is the index minus 40: 64 − 40 = 24, or 0x18.
    EXPECT_EQ(ColorCellColor(64), 0xFF000018U);
    EXPECT_EQ(ColorCellColor(-1), clNone);
}

} // namespace
