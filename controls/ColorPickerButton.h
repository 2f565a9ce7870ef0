#pragma once

#include "controls/ColorPickerModel.h"
#include "platform/Color.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QCursor;
class TColorPickerButton;

enum TButtonLayout : uint8_t
{
    blGlyphLeft,
    blGlyphRight,
    blGlyphTop,
    blGlyphBottom
};

// Scoped: the names clash with the kit's other button states.
enum class TButtonState : uint8_t
{
    bsUp,
    bsDisabled,
    bsDown,
    bsExclusive
};

enum TIndicatorBorder : uint8_t
{
    ibNone,
    ibFlat,
    ibSunken,
    ibRaised
};

using TColorNotifyEvent = std::function<void(QObject* sender)>;
using TDropChangingEvent = std::function<void(QObject* sender, bool& allowed)>;
using THintEvent = std::function<void(QObject* sender, int cell, QString& hint)>;

// The eyedropper picture (16 × 16 logical) at a device pixel ratio, and the cursor over the
// eyedropper's cover (32 × 32, hot spot 8, 22). Both need the kit's resources (InitControlKit).
QImage ColorPickPicture(qreal devicePixelRatio);
const QCursor& ColorPickCursor();

// The drop-down of the colour picker button: 40 named colours, an optional default cell with
// the eyedropper at its right end, optional system colours and an optional custom cell that
// opens the honeycomb. A Qt::Popup: it holds mouse and keyboard while open, and a press outside
// ends it without a change.
class TColorPopup : public QWidget
{
    Q_OBJECT

public:
    explicit TColorPopup(TColorPickerButton* button);

    TColorPopupModel& Model() { return fModel; }
    const TColorPopupModel& Model() const { return fModel; }
    void SetSelectedColor(TColor value);
    int Spacing() const { return fModel.Spacing(); }
    void SetSpacing(int value);
    // Lays the window out again from the button's texts and options.
    void AdjustWindow();
    // Places the window under the button (above it when the screen ends) and shows it.
    void ShowPopupAligned();
    // Ends the popup: without Cancel the selection goes to the button; the popup closes.
    void EndSelection(bool cancel);
    // Where the popup would go for a button rectangle (global) on a screen's available area.
    static QRect PlaceBelow(const QRect& buttonRect, QSize size, const QRect& screen);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SelectCell(int index);
    void PickScreenColor();
    void ShowHintAt(QPoint pos, QPoint globalPos);
    void PaintColorCell(QPainter& painter, int index);
    void PaintDefaultCell(QPainter& painter);
    void PaintCustomCell(QPainter& painter);
    void PaintCustomArea(QPainter& painter);
    void PaintCellFrame(QPainter& painter, const QRect& rect, int index);

    TColorPickerButton* fButton;
    TColorPopupModel fModel;
    bool fLeftDown = false;
};

// A small drop-down button that shows a swatch of its colour (with an optional glyph and
// caption) and opens the colour popup under it. Main thread only.
class TColorPickerButton : public QWidget
{
    Q_OBJECT

public:
    explicit TColorPickerButton(QWidget* parent = nullptr);
    ~TColorPickerButton() override;

    TColor SelectionColor() const { return fSelectionColor; }
    void SetSelectionColor(TColor value);
    bool DroppedDown() const { return fDroppedDown; }
    void SetDroppedDown(bool value);

    const QString& CustomText() const;
    void SetCustomText(const QString& value);
    const QString& DefaultText() const;
    void SetDefaultText(const QString& value);
    bool ShowSystemColors() const;
    void SetShowSystemColors(bool value);
    int PopupSpacing() const;
    void SetPopupSpacing(int value);

    const QString& Caption() const { return fCaption; }
    void SetCaption(const QString& value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool value);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool value);
    TIndicatorBorder IndicatorBorder() const { return fIndicatorBorder; }
    void SetIndicatorBorder(TIndicatorBorder value);
    TColor DropDownArrowColor() const { return fDropDownArrowColor; }
    void SetDropDownArrowColor(TColor value);
    int DropDownWidth() const { return fDropDownWidth; }
    void SetDropDownWidth(int value);
    TButtonLayout Layout() const { return fLayout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return fMargin; }
    // Values below -1 are ignored; -1 centres the glyph.
    void SetMargin(int value);
    int Spacing() const { return fSpacing; }
    void SetSpacing(int value);
    const QImage& Glyph() const { return fGlyph; }
    // A glyph whose width is 2..4 times its height holds that many state images.
    void SetGlyph(const QImage& value);
    int NumGlyphs() const { return fNumGlyphs; }
    // 1..4: up, disabled, down, exclusive.
    void SetNumGlyphs(int value);
    // The kit's "ShowHint" property (default on); off, the popup's cells show no hints either.
    bool ShowHint() const;
    void SetShowHint(bool value);
    TButtonState State() const { return fState; }

    TColorPopup* Popup() const { return fColorPopup; }
    void DoDefaultSelect();

    TColorNotifyEvent OnChange;
    TColorNotifyEvent OnDefaultSelect;
    TColorNotifyEvent OnDropChanged;
    TDropChangingEvent OnDropChanging;
    THintEvent OnHint;

    // The arrow's left edge and top, for the current size and state.
    QPoint ArrowOrigin() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TColorPopup;
    // The popup went away by itself (the desktop took the focus): no question asked.
    void PopupClosed();
    void TextsChanged();
    QImage GlyphImage(TButtonState state) const;

    TColorPopup* fColorPopup;
    QString fCaption;
    QImage fGlyph;
    int fNumGlyphs = 1;
    TButtonLayout fLayout = blGlyphLeft;
    int fSpacing = 4;
    int fMargin = -1;
    bool fFlat = false;
    bool fMouseInControl = false;
    bool fTransparent = true;
    TIndicatorBorder fIndicatorBorder = ibFlat;
    TColor fDropDownArrowColor = clBlack;
    int fDropDownWidth = 15;
    bool fDropDownZone = false;
    bool fDroppedDown = false;
    TColor fSelectionColor = clBlack;
    TButtonState fState = TButtonState::bsUp;
};
