#pragma once

#include "platform/Color.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// Cells of the colour popup: the default cell, the custom cell, none, then the 40 named colours
// (0..39) and the 25 system colours (40..64).
constexpr int ciDefault = -3;
constexpr int ciCustom = -2;
constexpr int ciNone = -1;
constexpr int ColorGridCount = 40;
constexpr int SystemColorCount = 25;

// The name shown in a cell's hint and the cell's colour: a plain colour for the grid, a system
// colour reference (0xFF0000nn) for the system cells, so a painter resolves it at paint time.
QString ColorCellName(int index);
TColor ColorCellColor(int index);

// What a held left button drags in the custom-colour area.
enum class TSelectionMode : uint8_t
{
    smNone,
    smColor,
    smBW,
    smRamp
};

// Channels 0..1.
struct TRGB
{
    float Red;
    float Green;
    float Blue;
};

struct TCombEntry
{
    QPoint Position;
    TColor Color;
};
using TCombArray = std::vector<TCombEntry>;

// The colour value of channels 0..1, each rounded half to even.
TColor RGBToColorValue(const TRGB& rgb);

// Everything the colour popup knows that needs no window: layout, hit tests, keys, the cell and
// comb selection, the honeycomb and grey row, the intensity slider and the hint texts. All
// coordinates are the popup's logical client coordinates.
class TColorPopupModel
{
public:
    TColorPopupModel();

    // --- settings (the button's texts and options) ---
    const QString& DefaultText() const { return fDefaultText; }
    void SetDefaultText(const QString& value) { fDefaultText = value; }
    const QString& CustomText() const { return fCustomText; }
    void SetCustomText(const QString& value) { fCustomText = value; }
    bool ShowSysColors() const { return fShowSysColors; }
    void SetShowSysColors(bool value) { fShowSysColors = value; }
    int Spacing() const { return fSpacing; }
    // Negative spacing becomes 0.
    void SetSpacing(int value) { fSpacing = value < 0 ? 0 : value; }
    int Margin() const { return fMargin; }
    int BoxSize() const { return fBoxSize; }
    bool HasDefaultCell() const { return !fDefaultText.isEmpty(); }
    bool HasCustomCell() const { return !fCustomText.isEmpty(); }

    // Lays the window out; the sizes are those of the default and custom texts as the popup's
    // font draws them (either may be empty).
    void Layout(QSize defaultTextSize, QSize customTextSize);

    const QRect& WindowRect() const { return fWindowRect; }
    const QRect& DefaultTextRect() const { return fDefaultTextRect; }
    const QRect& CustomTextRect() const { return fCustomTextRect; }
    const QRect& CustomColorRect() const { return fCustomColorRect; }
    const QRect& ColorCombRect() const { return fColorCombRect; }
    const QRect& BWCombRect() const { return fBWCombRect; }
    const QRect& SliderRect() const { return fSliderRect; }
    int Radius() const { return fRadius; }
    int CombSize() const { return fCombSize; }
    int RowCount() const { return fRowCount; }
    int SysRowCount() const { return fSysRowCount; }
    // The window's height: with the custom area open it reaches below the grey row.
    int PopupHeight() const;
    bool CustomAreaOpen() const { return fSelectedIndex == ciCustom && HasCustomCell(); }
    // y of the etched line between the named and the system colours.
    int SystemSeparatorY() const;
    // The bottom of the named colours' grid.
    int GridBottom() const;

    // --- cells ---
    QRect CellRect(int index) const;
    int HitTest(QPoint point) const;
    int RowColToIndex(int row, int column) const;
    int LastCell() const
    {
        return fShowSysColors ? ColorGridCount + SystemColorCount - 1 : ColorGridCount - 1;
    }
    // Whether a cell index stands for a cell this layout shows.
    bool IsShownCell(int index) const;
    // Where an arrow key (Qt::Key_Left/Up/Right/Down) leads from a cell; -1 for other keys.
    int KeyTarget(int key, int from) const;

    int SelectedIndex() const { return fSelectedIndex; }
    void SetSelectedIndex(int value) { fSelectedIndex = value; }
    int HoverIndex() const { return fHoverIndex; }
    // Cells the layout does not show become -1; answers whether the hover cell changed.
    bool SetHoverIndex(int value);
    TColor CurrentColor() const { return fCurrentColor; }
    void SetCurrentColor(TColor value) { fCurrentColor = value; }
    // Selects the cell (and comb) that shows a colour.
    void SetSelectedColor(TColor value);

    // --- custom-colour area ---
    const TCombArray& ColorCombs() const { return fColorCombs; }
    const TCombArray& BWCombs() const { return fBWCombs; }
    int Levels() const { return fLevels; }
    void SetLevels(int value)
    {
        fLevels = value;
        fColorCombs.clear();
    }
    TRGB CenterColor() const { return fCenterColor; }
    float CenterIntensity() const { return fCenterIntensity; }
    int CustomIndex() const { return fCustomIndex; }
    void SetCustomIndex(int value) { fCustomIndex = value; }
    TSelectionMode SelectionMode() const { return fSelectionMode; }
    void SetSelectionMode(TSelectionMode value) { fSelectionMode = value; }
    // Builds the combs when the colour combs are missing (first paint, after a slider move).
    void CreateCombs();
    // The centre of a colour comb or a grey comb in client coordinates.
    QPoint ColorCombCenter(int index) const;
    QPoint BWCombCenter(int index) const;
    // The comb under a point, or -1.
    int ColorCombAt(QPoint point) const;
    int BWCombAt(QPoint point) const;
    // The chosen comb's colour, or nothing when no comb is chosen (or the combs are not built).
    std::optional<TColor> CustomColor() const;
    // A left press, or a move with it held, on no cell: answers whether the area took the point.
    bool HandleCustomColors(QPoint point);
    // What a confirmed end of the popup does: hand a cell's or comb's colour to the button, ask
    // for the default selection, or (custom cell without a comb) only close.
    enum TEndAction : uint8_t
    {
        eaClose,
        eaSetColor,
        eaDefaultSelect
    };
    struct TEndResult
    {
        TEndAction Action;
        TColor Color;
    };
    TEndResult EndResult();
    // The slider's marker at the current intensity.
    int SliderMarkerY() const;

    // --- hints ---
    QString IntensityHint() const;
    // The channels of the comb under the point (or, with the button held, of the chosen comb);
    // nothing when there is none.
    std::optional<QString> CombHint(QPoint point, bool buttonHeld) const;

private:
    bool HandleSlider(QPoint point);
    bool HandleBWCombs(QPoint point);
    bool HandleColorCombs(QPoint point);
    void CustomLookup(TColor rgb);

    QString fDefaultText;
    QString fCustomText;
    TColor fCurrentColor = clBlack;
    int fMargin = 2;
    int fSpacing = 8;
    int fColumnCount = 8;
    int fRowCount = 5;
    int fSysRowCount = 0;
    int fBoxSize = 18;
    int fSelectedIndex = ciNone;
    int fHoverIndex = ciNone;
    QRect fWindowRect;
    QRect fCustomTextRect;
    QRect fDefaultTextRect;
    QRect fColorCombRect;
    QRect fBWCombRect;
    QRect fSliderRect;
    QRect fCustomColorRect;
    bool fShowSysColors = false;
    int fCombSize = 11;
    int fLevels = 7;
    TCombArray fBWCombs;
    TCombArray fColorCombs;
    std::array<std::array<double, 2>, 6> fCombCorners{};
    TRGB fCenterColor{1.0F, 1.0F, 1.0F};
    float fCenterIntensity = 1.0F;
    int fCustomIndex = 0;
    int fRadius = 66;
    TSelectionMode fSelectionMode = TSelectionMode::smNone;
};
