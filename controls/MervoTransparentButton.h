#pragma once

#include "controls/TransparentButton.h"

class QTimer;

// The glyph colour of animation step s (0..249) from `to` (step 0) through `from` (step 125)
// and back, on a raised-cosine curve. Plain colours only.
TColor GlyphAnimationColor(TColor from, TColor to, int step);

// A transparent button whose picture is one character of a symbol font ("FontAwesome"), with
// a darker background while hovered or pressed and, on request, a glyph colour pulsing to
// white and back every five seconds. Main thread only: the pulse is a timer that only
// computes the next colour; painting stays with the paint event.
class TMvTransparentButton : public TTransparentButton
{
    Q_OBJECT

public:
    explicit TMvTransparentButton(QWidget* parent = nullptr);
    ~TMvTransparentButton() override;
    // A white FontAwesome glyph on a dark bar that greys while pressed, with a hand cursor:
    // the bars' small command buttons.
    static TMvTransparentButton* BarGlyphButton(QWidget* parent, const QString& name,
                                                char16_t glyph, TColor barColor);

    const QFont& GlyphFont() const { return fGlyphFont; }
    void SetGlyphFont(const QFont& value);
    TColor GlyphFontColor() const { return fGlyphFontColor; }
    void SetGlyphFontColor(TColor value);
    char16_t GlyphFontChar() const { return fGlyphFontChar; }
    void SetGlyphFontChar(char16_t value);
    // clNone: a down button shows its glyph in the hot-track font colour.
    TColor GlyphDownColor() const { return fGlyphDownColor; }
    void SetGlyphDownColor(TColor value);
    int GlyphTopOffset() const { return fGlyphTopOffset; }
    void SetGlyphTopOffset(int value);

    bool Animating() const;
    // Starts the pulse toward white from the glyph's present colour; nothing while it runs.
    void Animate();
    void StopAnimate();
    // The pulse's present colour; clNone when not animating.
    TColor AniColor() const { return fAniColor; }
    // The colour an enabled glyph is painted in now.
    TColor GlyphColor() const;
    // One step of the pulse (the timer's tick).
    void AnimationStep();

protected:
    void PaintFrame(QPainter& canvas) override;
    void PaintContent(QPainter& canvas) override;
    void PaintImage(QPainter& canvas, const QRect& rect) override;
    TColor FocusColor() const override;

private:
    QFont fGlyphFont;
    TColor fGlyphFontColor = 0xFF000008; // clWindowText
    char16_t fGlyphFontChar = u'A';
    TColor fAniColor = clNone;
    QTimer* fAniTimer;
    int fAniStep = 0;
    TColor fAniFrom = clWhite;
    TColor fAniTo = clBlack;
    TColor fGlyphDownColor = clNone;
    int fGlyphTopOffset = 0;
};
