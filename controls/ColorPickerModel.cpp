/*
 * Holds the state and arithmetic of a colour popup and draws nothing itself. Layout turns text
 * sizes and options into rectangles, which CellRect, HitTest and the comb methods then read, so it
 * has to run before them. The chosen cell lives in fSelectedIndex; when that is ciCustom,
 * fCustomIndex says which comb of the honeycomb or grey row is meant. CreateCombs fills the comb
 * lists on demand, and the slider empties the coloured list to force a rebuild around a new centre
 * colour. EndResult finally turns the selection into the action and colour that close the popup.
 */
#include "controls/ColorPickerModel.h"

#include <Qt>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace {

struct TNamedColor
{
    // Latin-1 text, because ColorCellName decodes it with fromLatin1.
    const char* Name;
    TColor Color;
};

// Names as the hints show them, spelling and all.
constexpr std::array<TNamedColor, ColorGridCount> GridColors = {{
    {"Black", RGBToColor(0, 0, 0)},
    {"Brown", RGBToColor(153, 51, 0)},
    {"Olive Green", RGBToColor(51, 51, 0)},
    {"Dark Green", RGBToColor(0, 51, 0)},
    {"Dark Teal", RGBToColor(0, 51, 102)},
    {"Dark blue", RGBToColor(0, 0, 128)},
    {"Indigo", RGBToColor(51, 51, 153)},
    {"Gray-80%", RGBToColor(51, 51, 51)},
    {"Dark Red", RGBToColor(128, 0, 0)},
    {"Orange", RGBToColor(255, 102, 0)},
    {"Dark Yellow", RGBToColor(128, 128, 0)},
    {"Green", RGBToColor(0, 128, 0)},
    {"Teal", RGBToColor(0, 128, 128)},
    {"Blue", RGBToColor(0, 0, 255)},
    {"Blue-Gray", RGBToColor(102, 102, 153)},
    {"Gray-50%", RGBToColor(128, 128, 128)},
    {"Red", RGBToColor(255, 0, 0)},
    {"Light Orange", RGBToColor(255, 153, 0)},
    {"Lime", RGBToColor(153, 204, 0)},
    {"Sea Green", RGBToColor(51, 153, 102)},
    {"Aqua", RGBToColor(51, 204, 204)},
    {"Light Blue", RGBToColor(51, 102, 255)},
    {"Violet", RGBToColor(128, 0, 128)},
    {"Grey-40%", RGBToColor(150, 150, 150)},
    {"Pink", RGBToColor(255, 0, 255)},
    {"Gold", RGBToColor(255, 204, 0)},
    {"Yellow", RGBToColor(255, 255, 0)},
    {"Bright Green", RGBToColor(0, 255, 0)},
    {"Turquoise", RGBToColor(0, 255, 255)},
    {"Sky Blue", RGBToColor(0, 204, 255)},
    {"Plum", RGBToColor(153, 51, 102)},
    {"Gray-25%", RGBToColor(192, 192, 192)},
    {"Rose", RGBToColor(255, 153, 204)},
    {"Tan", RGBToColor(255, 204, 153)},
    {"Light Yellow", RGBToColor(255, 255, 153)},
    {"Light Green", RGBToColor(204, 255, 204)},
    {"Light Turquoise", RGBToColor(204, 255, 255)},
    {"Pale Blue", RGBToColor(153, 204, 255)},
    {"Lavender", RGBToColor(204, 153, 255)},
    {"White", RGBToColor(255, 255, 255)},
}};

// The order is part of the meaning: a name's position is the number that ColorCellColor adds to
// SystemColorBase, so moving an entry would put its name on another colour.
constexpr std::array<const char*, SystemColorCount> SystemColorNames = {
    "system color: scroll bar",
    "system color: background",
    "system color: active caption",
    "system color: inactive caption",
    "system color: menu",
    "system color: window",
    "system color: window frame",
    "system color: menu text",
    "system color: window text",
    "system color: caption text",
    "system color: active border",
    "system color: inactive border",
    "system color: application workspace",
    "system color: highlight",
    "system color: highlight text",
    "system color: button face",
    "system color: button shadow",
    "system color: gray text",
    "system color: button text",
    "system color: inactive caption text",
    "system color: button highlight",
    "system color: 3D dark shadow",
    "system color: 3D light",
    "system color: info text",
    "system color: info background",
};

// The high byte 0xFF marks a reference to a system colour, and the low bytes hold its index;
// 0xFF000005 is the entry named "window" above.
constexpr TColor SystemColorBase = 0xFF000000;

// Rectangles here are given as the old toolkit gave them: right and bottom exclusive.
QRect Bounds(int left, int top, int right, int bottom)
{
    return {left, top, right - left, bottom - top};
}
// QRect::right() is x + width - 1, so it can't serve as an exclusive edge; RightOf and BottomOf
// add the full size instead.
int RightOf(const QRect& r)
{
    return r.x() + r.width();
}
int BottomOf(const QRect& r)
{
    return r.y() + r.height();
}
// Left and top count as inside, right and bottom don't, so adjoining rectangles never share a
// point. A default QRect has no width and therefore contains nothing, which is how absent text
// cells stay out of reach.
bool PtInRect(const QRect& r, QPoint p)
{
    return p.x() >= r.x() && p.x() < RightOf(r) && p.y() >= r.y() && p.y() < BottomOf(r);
}

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Round(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// The clamp must come before RGBToColorValue narrows the result to eight bits: channels summed in
// float steps can end slightly above 1 or below 0, and 256 would wrap to 0. An input of 0.5 gives
// 127.5 and so 128.
int Channel(float value)
{
    return std::clamp(Round(static_cast<double>(value) * 255.0), 0, 255);
}

double Cos30()
{
    return std::cos(qDegreesToRadians(30.0));
}

// Compares squares to avoid a root; a point exactly on the circle counts as inside.
bool WithinRadius(QPoint point, QPoint center, int radius)
{
    const int dx = point.x() - center.x();
    const int dy = point.y() - center.y();
    return dx * dx + dy * dy <= radius * radius;
}

bool IsSystemReference(TColor color)
{
    return (color & 0xFF000000) == SystemColorBase;
}

} // namespace

// Cells are numbered straight through, the named colours first and the system colours after them.
// Index 45 is 5 past the 40 named ones and gives "system color: window"; an index outside both
// ranges gives an empty string.
QString ColorCellName(int index)
{
    if (index >= 0 && index < ColorGridCount)
        return QString::fromLatin1(GridColors[static_cast<size_t>(index)].Name);
    if (index >= ColorGridCount && index < ColorGridCount + SystemColorCount)
        return QString::fromLatin1(SystemColorNames[static_cast<size_t>(index - ColorGridCount)]);
    return {};
}

// For a system cell the result is the reference, not its present RGB value: cell 45 gives
// 0xFF000005. SetSelectedColor can map that back to the same cell.
TColor ColorCellColor(int index)
{
    if (index >= 0 && index < ColorGridCount)
        return GridColors[static_cast<size_t>(index)].Color;
    if (index >= ColorGridCount && index < ColorGridCount + SystemColorCount)
        return SystemColorBase + static_cast<TColor>(index - ColorGridCount);
    return clNone;
}

TColor RGBToColorValue(const TRGB& rgb)
{
    return RGBToColor(static_cast<uint8_t>(Channel(rgb.Red)),
                      static_cast<uint8_t>(Channel(rgb.Green)),
                      static_cast<uint8_t>(Channel(rgb.Blue)));
}

// Corners of a hexagon of diameter 1, clockwise in steps of 60 degrees from 90 with y pointing up:
// the first is (0, 0.5), the second about (0.433, 0.25). CreateCombs scales them to place its six
// sectors.
TColorPopupModel::TColorPopupModel()
{
    for (size_t i = 0; i < fCombCorners.size(); ++i) {
        const double angle = qDegreesToRadians(90.0 - 60.0 * static_cast<double>(i));
        fCombCorners[i] = {0.5 * std::cos(angle), 0.5 * std::sin(angle)};
    }
}

// Builds the window from top to bottom, with height as the running position, so the order of the
// blocks is the order on screen: default cell, named colours, system colours, custom cell. The
// comb rectangles are computed even while the custom area is closed; opening it only changes what
// PopupHeight returns.
void TColorPopupModel::Layout(QSize defaultTextSize, QSize customTextSize)
{
    const int m = fMargin;
    const int s = fSpacing;
    const int b = fBoxSize;
    QSize text(0, 0);
    // Both text cells share one size taken from the larger text, so they match. With a margin of 3
    // and a text height of 16, each is 16 + 12 + 2 = 30 high.
    if (HasDefaultCell() || HasCustomCell()) {
        const QSize d = HasDefaultCell() ? defaultTextSize : QSize(0, 0);
        const QSize c = HasCustomCell() ? customTextSize : QSize(0, 0);
        text = QSize(std::max(d.width(), c.width()) + 2 * m,
                     std::max(d.height(), c.height()) + 4 * m + 2);
    }
    fColumnCount = 8;
    // Rounds up so that a partly filled row still counts: 40 colours in 8 columns give 47 / 8 = 5
    // rows. The system rows below are counted the same way.
    fRowCount = (ColorGridCount + fColumnCount - 1) / fColumnCount;
    int width = fColumnCount * b + 2 * m + 2 * s;
    int height = fRowCount * b + 4 * m;

    // Three and a half boxes, cut to whole pixels: a box of 18 gives 63.
    fRadius = static_cast<int>(8.0 * b * 7.0 / 16.0);
    // The radius is shared out among the rings around the centre comb; with radius 63 and 7 levels
    // that is 63 / 6 + 0.5 = 11. A single level has no rings, so the divisor falls back to 1
    // instead of 0.
    fCombSize = Round(static_cast<double>(fRadius) / (fLevels - 1 > 0 ? fLevels - 1 : 1) + 0.5);

    // A text cell sits S in from each side, keeps 20 pixels at its right for the eyedropper or
    // the swatch and draws a frame M + 1 inside itself: a wide text widens the window by all of
    // those (and a little air), or it would be cut off.
    const int wideText = text.width() + 2 * s + 20 + 2 * (m + 1) + 4;
    fDefaultTextRect = QRect();
    if (HasDefaultCell()) {
        width = std::max(width, wideText);
        const int textWidth = width - 2 * m;
        // The right edge works out as width - m - s, the same inset as on the left. The rectangle
        // stays valid when the custom cell is laid out later, since that cell asks for the same
        // wideText and can't widen the window again.
        fDefaultTextRect = Bounds(m + s, 2 * m, m - s + textWidth, 2 * m + text.height());
        height += fDefaultTextRect.height() + 2 * m;
    }
    fSysRowCount = 0;
    if (fShowSysColors) {
        fSysRowCount = (SystemColorCount + fColumnCount - 1) / fColumnCount;
        height += fSysRowCount * b + 2 * m;
    }
    fCustomTextRect = QRect();
    fCustomColorRect = QRect();
    if (HasCustomCell()) {
        width = std::max(width, wideText);
        const int textWidth = width - 2 * m;
        const int y = height;
        fCustomTextRect = Bounds(m + s, y, m - s + textWidth, y + text.height());
        QRect swatch = Bounds(m + 1, m + 1, b - m - 1, b - m - 1);
        // The swatch still has its inset of m + 1 here, which the vertical shift takes into
        // account to centre it. With m = 3, b = 18 and a cell 30 high, its bottom is 14, the shift
        // (30 - 14 - 4) / 2 = 6 and its top 10, leaving 10 pixels above and below the 10-pixel
        // square.
        swatch.translate(RightOf(fCustomTextRect) - b - m,
                         fCustomTextRect.y() +
                             (fCustomTextRect.height() - BottomOf(swatch) - m - 1) / 2);
        fCustomColorRect = swatch;
        height += fCustomTextRect.height() + 2 * m;
    }
    fWindowRect = Bounds(0, 0, width, height);

    // The custom-colour area hangs below the window; the grey row's right edge is an absolute
    // position, not an offset from its left.
    const int c = fCombSize;
    const int r = fRadius;
    const int h = BottomOf(fWindowRect);
    fColorCombRect = Bounds(m + s, h, m + s + 2 * r, h + 2 * r);
    // Starts 4 pixels above the end of the honeycomb area, so the two overlap; code that tests
    // both asks for the grey row first.
    fBWCombRect = Bounds(fColorCombRect.x(), BottomOf(fColorCombRect) - 4,
                         Round(c * 17 * Cos30() / 2.0) + 6 * c, BottomOf(fColorCombRect) + 2 * c);
    fSliderRect = Bounds(RightOf(fColorCombRect), fColorCombRect.y() + c,
                         RightOf(fColorCombRect) + 20, BottomOf(fColorCombRect) - c);
}

int TColorPopupModel::PopupHeight() const
{
    if (CustomAreaOpen())
        return 2 * fMargin + BottomOf(fBWCombRect);
    return BottomOf(fWindowRect);
}

// Without a default cell the grid starts at 2 * fMargin, the same start that CellRect uses; the
// two have to change together.
int TColorPopupModel::GridBottom() const
{
    const int top = HasDefaultCell() ? BottomOf(fDefaultTextRect) : 2 * fMargin;
    return top + fRowCount * fBoxSize;
}

int TColorPopupModel::SystemSeparatorY() const
{
    // Halfway into the gap before the system rows with or without a default cell; measured
    // from the window's top without one, the line would cut into the last row of colours.
    return GridBottom() + fMargin;
}

// Gives an empty rectangle for ciNone and other indices outside the table. System cells get a
// rectangle whether or not they are shown, so visibility has to be checked with IsShownCell.
QRect TColorPopupModel::CellRect(int index) const
{
    if (index == ciCustom)
        return fCustomTextRect;
    if (index == ciDefault)
        return fDefaultTextRect;
    if (index < 0 || index >= ColorGridCount + SystemColorCount)
        return {};
    int row = 0;
    int column = 0;
    if (index < ColorGridCount) {
        row = index / fColumnCount;
        column = index % fColumnCount;
    } else {
        row = fRowCount + (index - ColorGridCount) / fColumnCount;
        column = (index - ColorGridCount) % fColumnCount;
    }
    const int left = column * fBoxSize + fMargin + fSpacing;
    int top = HasDefaultCell() ? BottomOf(fDefaultTextRect) + row * fBoxSize
                               : row * fBoxSize + 2 * fMargin;
    // System rows continue the row count of the grid but sit 3 * fMargin lower; HitTest takes the
    // same distance off again.
    if (index >= ColorGridCount)
        top += 3 * fMargin;
    return {left, top, fBoxSize, fBoxSize};
}

// Also weeds out the empty places at the end of a last row: 25 system colours fill three rows of 8
// and one place of the fourth, and the other seven give ciNone.
int TColorPopupModel::RowColToIndex(int row, int column) const
{
    if (row == ciCustom || column == ciCustom)
        return HasCustomCell() ? ciCustom : ciNone;
    if (row == ciDefault || column == ciDefault)
        return HasDefaultCell() ? ciDefault : ciNone;
    if (column < 0 || column >= fColumnCount || row < 0)
        return ciNone;
    if (row < fRowCount) {
        const int index = row * fColumnCount + column;
        return index < ColorGridCount ? index : ciNone;
    }
    if (fShowSysColors) {
        const int index = (row - fRowCount) * fColumnCount + column;
        if (index < SystemColorCount)
            return ColorGridCount + index;
    }
    return ciNone;
}

// The text cells are tested as rectangles first; what is left is reduced to a row and column by
// division.
int TColorPopupModel::HitTest(QPoint point) const
{
    if (HasCustomCell() && PtInRect(fCustomTextRect, point))
        return ciCustom;
    if (HasDefaultCell() && PtInRect(fDefaultTextRect, point))
        return ciDefault;
    int x = point.x();
    int y = point.y();
    if (HasDefaultCell())
        y -= fDefaultTextRect.height();
    if (x <= fSpacing)
        return ciNone;
    // The sign is tested before dividing because integer division rounds towards zero: -1 / 18 is
    // 0 and would hit the first row.
    y -= (5 * fMargin) / 2;
    if (y < 0)
        return ciNone;
    x -= fSpacing;
    // With boxes of 18, a margin of 3 and 5 rows, y = 95 is past the grid, but (95 - 9) / 18 = 4
    // puts it in the gap. At y = 100, 91 / 18 = 5 is the first system row.
    if (fShowSysColors && y / fBoxSize >= fRowCount) {
        // The gap above the system colours belongs to no cell.
        if ((y - 3 * fMargin) / fBoxSize < fRowCount)
            return ciNone;
        y -= 3 * fMargin;
    }
    return RowColToIndex(y / fBoxSize, x / fBoxSize);
}

bool TColorPopupModel::IsShownCell(int index) const
{
    if (index == ciCustom)
        return HasCustomCell();
    if (index == ciDefault)
        return HasDefaultCell();
    return index >= 0 && index <= LastCell();
}

// A cell that isn't shown is turned into ciNone before the comparison, so moving between two such
// places reports no change. True means the stored index really changed.
bool TColorPopupModel::SetHoverIndex(int value)
{
    if (value != ciNone && !IsShownCell(value))
        value = ciNone;
    if (value == fHoverIndex)
        return false;
    fHoverIndex = value;
    return true;
}

// Steps through a ring: the colour cells, then the custom cell, then the default cell, then colour
// 0 again, leaving out cells that aren't shown. With nothing hovered, Left and Up enter at the
// last colour, Right and Down at the first. Keys other than the arrows give ciNone.
int TColorPopupModel::KeyTarget(int key, int from) const
{
    const int last = LastCell();
    const auto customElseDefaultElseFirst = [&] {
        return HasCustomCell() ? ciCustom : HasDefaultCell() ? ciDefault : 0;
    };
    const auto defaultElseCustomElseLast = [&] {
        return HasDefaultCell() ? ciDefault : HasCustomCell() ? ciCustom : last;
    };
    switch (key) {
    case Qt::Key_Left:
        if (from == ciNone)
            return last;
        if (from == ciDefault)
            return HasCustomCell() ? ciCustom : last;
        if (from == ciCustom)
            return last;
        return from == 0 ? defaultElseCustomElseLast() : from - 1;
    case Qt::Key_Up:
        if (from == ciNone)
            return last;
        if (from == ciDefault)
            return HasCustomCell() ? ciCustom : last;
        if (from == ciCustom)
            return last;
        // From the first row Up leaves the colours as Left does from cell 0, whatever the column:
        // 10 goes to 2, but 3 goes to the default cell if there is one.
        return from < fColumnCount ? defaultElseCustomElseLast() : from - fColumnCount;
    case Qt::Key_Right:
        if (from == ciNone || from == ciDefault)
            return 0;
        if (from == ciCustom)
            return HasDefaultCell() ? ciDefault : 0;
        return from + 1 > last ? customElseDefaultElseFirst() : from + 1;
    case Qt::Key_Down:
        if (from == ciNone || from == ciDefault)
            return 0;
        if (from == ciCustom)
            return HasDefaultCell() ? ciDefault : 0;
        // With 40 colours, Down from 35 would be 43, past the last index 39, so it moves on to the
        // custom cell, else the default cell, else 0.
        return from + fColumnCount > last ? customElseDefaultElseFirst() : from + fColumnCount;
    default:
        return ciNone;
    }
}

// Finds the cell for a colour, from the most exact match to the loosest: special values, system
// reference, named colour, system colour of equal RGB, comb. The first hit wins, so plain white
// selects the named "White" even if a system colour has the same value.
void TColorPopupModel::SetSelectedColor(TColor value)
{
    fCurrentColor = value;
    if (value == clNone) {
        fSelectedIndex = ciNone;
        return;
    }
    if (value == clDefault) {
        fSelectedIndex = HasDefaultCell() ? ciDefault : ciNone;
        return;
    }
    // A reference is matched by its index, since several system colours may share one RGB value.
    // If system colours are hidden or the index is too high, it goes on as plain RGB.
    if (fShowSysColors && IsSystemReference(value) && (value & 0xFFFFFF) < SystemColorCount) {
        fSelectedIndex = ColorGridCount + static_cast<int>(value & 0xFFFFFF);
        return;
    }
    const TColor rgb = ColorToRGB(value) & 0xFFFFFF;
    for (int i = 0; i < ColorGridCount; ++i)
        if (GridColors[static_cast<size_t>(i)].Color == rgb) {
            fSelectedIndex = i;
            return;
        }
    if (fShowSysColors && !IsSystemReference(value))
        for (int i = 0; i < SystemColorCount; ++i)
            if ((ColorToRGB(SystemColorBase + static_cast<TColor>(i)) & 0xFFFFFF) == rgb) {
                fSelectedIndex = ColorGridCount + i;
                return;
            }
    CustomLookup(rgb);
}

// In fCustomIndex, 0 means no comb, i + 1 a coloured comb and ~i a grey one, so the sign tells the
// lists apart and index 0 of each stays distinct: grey comb 0 is -1, grey comb 3 is -4. Greys are
// searched first, so a grey found in both lists selects the grey row.
void TColorPopupModel::CustomLookup(TColor rgb)
{
    fCustomIndex = 0;
    fSelectedIndex = ciNone;
    // Without a custom cell there is nowhere to show a comb.
    if (!HasCustomCell())
        return;
    CreateCombs();
    for (size_t i = 0; i < fBWCombs.size(); ++i)
        if (fBWCombs[i].Color == rgb) {
            fCustomIndex = ~static_cast<int>(i);
            fSelectedIndex = ciCustom;
            return;
        }
    for (size_t i = 0; i < fColorCombs.size(); ++i)
        if (fColorCombs[i].Color == rgb) {
            fCustomIndex = static_cast<int>(i) + 1;
            fSelectedIndex = ciCustom;
            return;
        }
}

// A filled coloured list is kept, so repeated calls cost nothing and clearing fColorCombs is what
// requests a rebuild. Positions are offsets from the centre for coloured combs and from the grey
// row's top left for grey ones, computed from the fRadius and fCombSize that Layout sets.
void TColorPopupModel::CreateCombs()
{
    if (!fColorCombs.empty())
        return;
    if (fLevels < 1)
        fLevels = 1;
    const int levels = fLevels;
    fColorCombs.clear();
    // Ring i holds 6 * i combs around the single centre: 3 levels give 1 + 6 + 12 = 19.
    const int combCount = (levels - 1) * levels / 2 * 6 + 1;
    fColorCombs.reserve(static_cast<size_t>(combCount));
    fColorCombs.push_back({QPoint(0, 0), RGBToColorValue(fCenterColor)});
    // With one level there are no rings, and steps would be 0 and used as a divisor.
    if (levels >= 2) {
        static constexpr std::array<std::array<float, 3>, 6> cornerColors = {{
            {1.0F, 0.0F, 1.0F},
            {1.0F, 0.0F, 0.0F},
            {1.0F, 1.0F, 0.0F},
            {0.0F, 1.0F, 0.0F},
            {0.0F, 1.0F, 1.0F},
            {0.0F, 0.0F, 1.0F},
        }};
        const std::array<float, 3> center = {fCenterColor.Red, fCenterColor.Green,
                                             fCenterColor.Blue};
        const double f = 2.0 * fRadius * Cos30();
        const double steps = levels - 1;
        // Each sector lies between the rays to corners j and k. ps and pe walk outwards along
        // these rays, one ring per pass, while their colours move from the centre colour towards
        // the two corner colours. The list is therefore ordered by sector and then by ring, an
        // order that depends only on the number of levels.
        for (size_t j = 0; j < 6; ++j) {
            const size_t k = (j + 1) % 6;
            // The corner table is turned a quarter: x and y trade places.
            const double startX = fCombCorners[j][1] * f;
            const double startY = fCombCorners[j][0] * f;
            const double endX = fCombCorners[k][1] * f;
            const double endY = fCombCorners[k][0] * f;
            std::array<float, 3> startStep{};
            std::array<float, 3> endStep{};
            for (size_t c = 0; c < 3; ++c) {
                startStep[c] = (cornerColors[j][c] - center[c]) / static_cast<float>(steps);
                endStep[c] = (cornerColors[k][c] - center[c]) / static_cast<float>(steps);
            }
            double psX = 0;
            double psY = 0;
            double peX = 0;
            double peY = 0;
            std::array<float, 3> startColor = center;
            std::array<float, 3> endColor = center;
            for (int i = 0; i < levels; ++i) {
                if (i > 0) {
                    const double dx = (peX - psX) / i;
                    const double dy = (peY - psY) / i;
                    std::array<float, 3> color = startColor;
                    std::array<float, 3> colorStep{};
                    for (size_t c = 0; c < 3; ++c)
                        colorStep[c] = (endColor[c] - startColor[c]) / static_cast<float>(i);
                    double x = psX;
                    double y = psY;
                    // Stops one short of the end ray, because that comb is the first of the next
                    // sector; including it would store it twice. Ring 0 is skipped above for the
                    // same reason, the centre being in the list already.
                    for (int n = 0; n < i; ++n) {
                        fColorCombs.push_back({QPoint(Round(x), Round(y)),
                                               RGBToColorValue({color[0], color[1], color[2]})});
                        x += dx;
                        y += dy;
                        for (size_t c = 0; c < 3; ++c)
                            color[c] += colorStep[c];
                    }
                }
                psX += startX / steps;
                psY += startY / steps;
                peX += endX / steps;
                peY += endY / steps;
                for (size_t c = 0; c < 3; ++c) {
                    startColor[c] += startStep[c];
                    endColor[c] += endStep[c];
                }
            }
        }
    }

    const int c = fCombSize;
    fBWCombs.clear();
    fBWCombs.reserve(17);
    fBWCombs.push_back({QPoint(c, c), RGBToColor(255, 255, 255)});
    // The small greys start to the right of the big white comb and zigzag between two rows. For a
    // comb size of 11, x0 is 33, dx 5, dy 8 and y0 (11 / 4) * 3 = 6, so the rows lie at 6 and 14
    // and the black comb at x = 33 + 80 + 11 = 124.
    const double x0 = 3.0 * c;
    // Whole quarters of the comb size, as the layout has always placed the grey row.
    const int quarterRows = (c / 4) * 3;
    const double y0 = quarterRows;
    const int dx = Round(c * Cos30() / 2.0);
    const int dy = Round(c * (0.5 + 1.0) / 2.0);
    for (int j = 0; j < 15; ++j) {
        // Runs from 225 down to 15 in steps of 15; white and black are the separate big combs at
        // the two ends.
        const auto level = static_cast<uint8_t>(240 - 15 * (j + 1));
        const int y = (j % 2 == 1) ? Round(y0 + dy) : Round(y0);
        fBWCombs.push_back({QPoint(Round(x0 + j * dx), y), RGBToColor(level, level, level)});
    }
    fBWCombs.push_back({QPoint(Round(x0 + 16 * dx + c), c), RGBToColor(0, 0, 0)});
}

// The index isn't checked and must lie within fColorCombs, which is empty after a slider move
// until CreateCombs runs.
QPoint TColorPopupModel::ColorCombCenter(int index) const
{
    return QPoint(fColorCombRect.x() + fRadius, fColorCombRect.y() + fRadius) +
           fColorCombs[static_cast<size_t>(index)].Position;
}

QPoint TColorPopupModel::BWCombCenter(int index) const
{
    return QPoint(fColorCombRect.x(), fBWCombRect.y()) +
           fBWCombs[static_cast<size_t>(index)].Position;
}

// Tests a circle rather than the hexagon, so points near a comb's corners may belong to none.
// Where circles touch, the lower index wins.
int TColorPopupModel::ColorCombAt(QPoint point) const
{
    const int radius = fCombSize / 2;
    for (size_t i = 0; i < fColorCombs.size(); ++i)
        if (WithinRadius(point, ColorCombCenter(static_cast<int>(i)), radius))
            return static_cast<int>(i);
    return -1;
}

int TColorPopupModel::BWCombAt(QPoint point) const
{
    for (size_t i = 0; i < fBWCombs.size(); ++i) {
        // The first and last combs, white and black, are drawn into the hit test with the full
        // comb size as radius, the others with half of it.
        const bool big = i == 0 || i + 1 == fBWCombs.size();
        if (WithinRadius(point, BWCombCenter(static_cast<int>(i)), big ? fCombSize : fCombSize / 2))
            return static_cast<int>(i);
    }
    return -1;
}

// Undoes the coding of CustomLookup: 5 is coloured comb 4, and -4 is grey comb ~(-4) = 3. The size
// checks give no colour while the lists are empty.
std::optional<TColor> TColorPopupModel::CustomColor() const
{
    const int grey = ~fCustomIndex;
    if (fCustomIndex > 0 && static_cast<size_t>(fCustomIndex) <= fColorCombs.size())
        return fColorCombs[static_cast<size_t>(fCustomIndex) - 1].Color;
    if (fCustomIndex < 0 && static_cast<size_t>(grey) < fBWCombs.size())
        return fBWCombs[static_cast<size_t>(grey)].Color;
    return std::nullopt;
}

// Once a drag has begun here only x is tested, so the pointer may run past the top or bottom and
// the clamp holds the value at 1 or 0. On a ramp 100 high, 25 pixels from the top gives 0.75.
bool TColorPopupModel::HandleSlider(QPoint point)
{
    const bool dragging = fSelectionMode == TSelectionMode::smRamp;
    const bool own = dragging
                         ? point.x() >= fSliderRect.x() && point.x() < RightOf(fSliderRect)
                         : fSelectionMode == TSelectionMode::smNone && PtInRect(fSliderRect, point);
    if (!own)
        return false;
    fSelectionMode = TSelectionMode::smRamp;
    const double span = fSliderRect.height();
    const double value = span > 0 ? 1.0 - (point.y() - fSliderRect.y()) / span : 1.0;
    fCenterIntensity = static_cast<float>(std::clamp(value, 0.0, 1.0));
    fCenterColor = {fCenterIntensity, fCenterIntensity, fCenterIntensity};
    // Rebuilt at the next paint around the new centre; the chosen comb keeps its index.
    fColorCombs.clear();
    return true;
}

bool TColorPopupModel::HandleBWCombs(QPoint point)
{
    if (!PtInRect(fBWCombRect, point) ||
        (fSelectionMode != TSelectionMode::smNone && fSelectionMode != TSelectionMode::smBW))
        return false;
    // The mode is claimed before a comb is looked up, so a press between the combs already ties
    // the drag to this row, and HandleColorCombs then refuses the point.
    fSelectionMode = TSelectionMode::smBW;
    const int comb = BWCombAt(point);
    if (comb < 0)
        return false;
    fCustomIndex = ~comb;
    return true;
}

bool TColorPopupModel::HandleColorCombs(QPoint point)
{
    if (!PtInRect(fColorCombRect, point) ||
        (fSelectionMode != TSelectionMode::smNone && fSelectionMode != TSelectionMode::smColor))
        return false;
    fSelectionMode = TSelectionMode::smColor;
    CreateCombs();
    const int comb = ColorCombAt(point);
    if (comb < 0)
        return false;
    fCustomIndex = comb + 1;
    return true;
}

// The first area to accept the point ends the chain, and fSelectionMode keeps a running drag in
// the area where it began. If none accepts it, the chosen comb is dropped. After a slider move the
// coloured list is empty again, so later users need CreateCombs.
bool TColorPopupModel::HandleCustomColors(QPoint point)
{
    CreateCombs();
    if (HandleSlider(point) || HandleBWCombs(point) || HandleColorCombs(point))
        return true;
    fCustomIndex = 0;
    return false;
}

TColorPopupModel::TEndResult TColorPopupModel::EndResult()
{
    if (fSelectedIndex >= 0 && fSelectedIndex <= LastCell())
        return {eaSetColor, ColorCellColor(fSelectedIndex)};
    if (fSelectedIndex == ciCustom) {
        // A slider move may have emptied the coloured list, and without this call CustomColor
        // would find no colour for a chosen comb. No chosen comb means closing without a colour.
        CreateCombs();
        if (const std::optional<TColor> color = CustomColor())
            return {eaSetColor, *color};
        return {eaClose, clNone};
    }
    return {eaDefaultSelect, clNone};
}

int TColorPopupModel::SliderMarkerY() const
{
    // One less than the height, so that intensity 0 falls on the last pixel row inside the ramp:
    // for a height of 100 the marker runs from 0 to 99 below the top.
    const int n = fSliderRect.height() - 1;
    return fSliderRect.y() + Round(n * (1.0 - static_cast<double>(fCenterIntensity)));
}

QString TColorPopupModel::IntensityHint() const
{
    return QStringLiteral("Intensity: %1%")
        .arg(Round(static_cast<double>(fCenterIntensity) * 100.0));
}

// With the button held the hint follows the chosen comb, not the pointer; otherwise it names the
// comb under the pointer, if there is one. It builds no combs, so an empty list simply gives no
// hint.
std::optional<QString> TColorPopupModel::CombHint(QPoint point, bool buttonHeld) const
{
    std::optional<TColor> color;
    if (buttonHeld) {
        color = CustomColor();
    } else {
        int comb = PtInRect(fBWCombRect, point) ? BWCombAt(point) : -1;
        if (comb >= 0) {
            color = fBWCombs[static_cast<size_t>(comb)].Color;
        } else if (PtInRect(fColorCombRect, point)) {
            comb = ColorCombAt(point);
            if (comb >= 0)
                color = fColorCombs[static_cast<size_t>(comb)].Color;
        }
    }
    if (!color)
        return std::nullopt;
    return QStringLiteral("red: %1, green: %2, blue: %3")
        .arg(GetRValue(*color))
        .arg(GetGValue(*color))
        .arg(GetBValue(*color));
}
