/*
 * Draws a button whose glyph is a single font character, with an optional colour pulse. While the
 * pulse runs, a timer calls AnimationStep, which stores a blended colour and requests a repaint;
 * GlyphColor then prefers that colour over the hover, pressed and resting ones. PaintFrame fills
 * the face, and PaintContent places the glyph and caption, with PaintImage drawing the character
 * over whatever the base class draws. The colour clNone in fAniColor means that no pulse is
 * running.
 */
#include "controls/MervoTransparentButton.h"

#include "controls/AeroPaint.h"
#include "controls/EdgePaint.h"
#include "controls/KitThread.h"
#include "core/services/MervoDPI.h"
#include "platform/ImageList.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

// Counts steps, not milliseconds: 250 steps at 20 ms each make a pulse of five seconds. It is also
// the full weight in the colour blend.
constexpr int AnimationPeriod = 250;
constexpr int AnimationInterval = 20;

// a × b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c)
{
    const long long product = static_cast<long long>(a) * b;
    const long long q = (std::llabs(product) + std::llabs(c) / 2) / std::llabs(c);
    return static_cast<int>((product < 0) != (c < 0) ? -q : q);
}

} // namespace

// Blends along a cosine. At step 0 the weight n is 0 and the result is the colour "to"; at step
// 125 n is 250 and it is "from"; by step 250 it is back at "to", so the cycle repeats without a
// jump.
TColor GlyphAnimationColor(TColor from, TColor to, int step)
{
    const double phase = 2 * std::numbers::pi * step / AnimationPeriod;
    const int n = static_cast<int>(std::nearbyint((0.5 - 0.5 * std::cos(phase)) * AnimationPeriod));
    const auto channel = [n](uint8_t f, uint8_t t) {
        return static_cast<uint8_t>(MulDiv(f, n, AnimationPeriod) +
                                    MulDiv(t, AnimationPeriod - n, AnimationPeriod));
    };
    return RGBToColor(channel(GetRValue(from), GetRValue(to)),
                      channel(GetGValue(from), GetGValue(to)),
                      channel(GetBValue(from), GetBValue(to)));
}

// The parent owns the button; without one, the caller does. The face is opaque in the bar's
// colour, so the button blends into the bar while the pointer is elsewhere.
TMvTransparentButton* TMvTransparentButton::BarGlyphButton(QWidget* parent, const QString& name,
                                                           char16_t glyph, TColor barColor)
{
    auto* button = new TMvTransparentButton(parent);
    button->setObjectName(name);
    QFont glyphFont(QStringLiteral("FontAwesome"));
    glyphFont.setPixelSize(ScaleSizeToDPI(16));
    button->SetGlyphFont(glyphFont);
    button->SetGlyphFontColor(clWhite);
    button->SetGlyphDownColor(0xC0C0C0);
    button->SetGlyphFontChar(glyph);
    button->SetFrameStyle(fsNone);
    button->SetColor(barColor);
    button->SetTransparent(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

TMvTransparentButton::TMvTransparentButton(QWidget* parent)
    : TTransparentButton(parent), fGlyphFont(QStringLiteral("Wingdings")),
      fAniTimer(new QTimer(this))
{
    // Qt no longer clears the background before painting, which is why PaintFrame has to fill the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    fAniTimer->setInterval(AnimationInterval);
    connect(fAniTimer, &QTimer::timeout, this, [this] { AnimationStep(); });
}

TMvTransparentButton::~TMvTransparentButton()
{
    // Stops the ticks while the object is still whole; the timer itself is a child and is deleted
    // later by QObject.
    StopAnimate();
}

void TMvTransparentButton::SetGlyphFont(const QFont& value)
{
    fGlyphFont = value;
    update();
}

void TMvTransparentButton::SetGlyphFontColor(TColor value)
{
    fGlyphFontColor = value;
    update();
}

void TMvTransparentButton::SetGlyphFontChar(char16_t value)
{
    fGlyphFontChar = value;
    update();
}

void TMvTransparentButton::SetGlyphDownColor(TColor value)
{
    fGlyphDownColor = value;
    update();
}

void TMvTransparentButton::SetGlyphTopOffset(int value)
{
    fGlyphTopOffset = value;
    update();
}

bool TMvTransparentButton::Animating() const
{
    return fAniTimer->isActive();
}

// A call during a running pulse is ignored rather than restarting it.
void TMvTransparentButton::Animate()
{
    AssertKitThread();
    if (Animating())
        return;
    fAniFrom = clWhite;
    // The target is fixed here: a later change of the glyph colour waits for the next pulse.
    fAniTo = ColorToRGB(fGlyphFontColor);
    fAniStep = 0;
    // Sets the first colour now instead of one interval later.
    AnimationStep();
    fAniTimer->start();
}

void TMvTransparentButton::StopAnimate()
{
    if (!Animating())
        return;
    fAniTimer->stop();
    // Hands the choice of colour back to the button's state in GlyphColor.
    fAniColor = clNone;
    update();
}

void TMvTransparentButton::AnimationStep()
{
    fAniColor = GlyphAnimationColor(fAniFrom, fAniTo, fAniStep);
    // Wraps after step 249, so the pulse goes on until StopAnimate.
    fAniStep = (fAniStep + 1) % AnimationPeriod;
    update();
}

TColor TMvTransparentButton::FocusColor() const
{
    // A glyph button's caption may be empty; its glyph reads on its face.
    return GlyphColor();
}

// The order of the tests is the priority: a running pulse, then hover, then held or pressed, then
// the resting colour. While hot tracking is on, a press under the pointer therefore shows the
// track colour, not the down colour.
TColor TMvTransparentButton::GlyphColor() const
{
    if (fAniColor != clNone)
        return fAniColor;
    if (MouseInControl() && HotTrack())
        return TrackFontColor();
    // clNone as the down colour means that none was set, and the track colour stands in.
    if (Down() || MouseDown())
        return fGlyphDownColor != clNone ? fGlyphDownColor : TrackFontColor();
    return fGlyphFontColor;
}

void TMvTransparentButton::PaintFrame(QPainter& canvas)
{
    TColor background = ColorToRGB(Color());
    // A press counts only while the pointer is over the button, so dragging off restores the plain
    // face. The pressed shade moves further from the base colour than the hover shade.
    if ((MouseDown() && MouseInControl()) || (Down() && HotTrack()))
        background = ChangeLuminance(background, -15);
    else if (MouseInControl() && HotTrack() && isEnabled())
        background = ChangeLuminance(background, -8);
    FillSolidRect(canvas, rect(), background);
    DrawFrameLines(canvas);
}

void TMvTransparentButton::PaintContent(QPainter& canvas)
{
    try {
        const QString glyph{QChar(fGlyphFontChar)};
        const QFontMetrics metrics(fGlyphFont);
        // A tenth wider than the character's advance: 20 pixels become 22.
        int gw = MulDiv(metrics.horizontalAdvance(glyph), 11, 10);
        int gh = metrics.height();
        // With no character to measure, a square as wide as the list's images takes its place, or
        // nothing without a list.
        if (gw <= 0 || fGlyphFontChar == 0)
            gw = gh = Images() ? Images()->Width() : 0;
        // The offset moves only the glyph; the caption below uses the full height.
        const QRect g = GlyphRect(QSize(gw, gh)).translated(0, fGlyphTopOffset);
        if ((Images() && Images()->Count() > 0) || fGlyphFontChar != 0)
            PaintImage(canvas, g);
        if (!Caption().isEmpty()) {
            // The caption gets what remains to the right of the glyph.
            const int left = g.left() + gw + Spacing();
            PaintCaption(canvas, QRect(left, 0, width() - left, height()));
        }
    } catch (...) {
        // A failed paint leaves the background; the next paint tries again.
    }
}

void TMvTransparentButton::PaintImage(QPainter& canvas, const QRect& rect)
{
    // The base class draws first, so the character lies on top of anything it paints.
    TTransparentButton::PaintImage(canvas, rect);
    if (fGlyphFontChar == 0)
        return;
    try {
        // The glyph shifts right and down by the same offset while the button shows as pressed.
        const QRect r = ShowsPressed() ? rect.translated(Offset(), Offset()) : rect;
        const QString glyph{QChar(fGlyphFontChar)};
        // TextDontClip lets a character larger than its rectangle show whole.
        const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
        // Keeps the glyph's font and pen from carrying over to the caption, which is painted next
        // on the same canvas.
        canvas.save();
        canvas.setFont(fGlyphFont);
        if (!isEnabled()) {
            DrawDisabledText(canvas, r, flags, glyph);
        } else {
            canvas.setPen(ToQColor(GlyphColor()));
            canvas.drawText(r, flags, glyph);
        }
        canvas.restore();
    } catch (...) {
        // As above: a glyph that cannot be drawn leaves the button without it this time.
    }
}
