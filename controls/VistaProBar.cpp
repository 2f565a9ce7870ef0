/*
 * Draws a progress bar pixel by pixel into an image of the widget's logical size, then lays
 * optional text over it. DrawBitmap builds the layers in order: border, background, corners, grey
 * track, and last either the glossy fill or the marquee band. Fraction supplies the place of both,
 * from the position within its range or from the marquee counter that the timer advances. Setters
 * store a value and either queue a paint with update or paint at once through PaintNow. Colours
 * are worked in whole-number channels, so the rounding helpers decide the exact shades.
 */
#include "controls/VistaProBar.h"

#include "controls/KitThread.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Division rounding toward minus infinity, as the bar's shading was tuned with.
int FloorDiv(int a, int b)
{
    // C++ division truncates toward zero, so a negative inexact quotient needs one less: -7 / 4
    // gives -1 and becomes -2. b must not be zero.
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Under the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double value)
{
    return static_cast<int>(std::nearbyint(value));
}

struct TChannels
{
    int R = 0, G = 0, B = 0;
};

TChannels Channels(TColor color)
{
    const TColor plain = ColorToRGB(color);
    return {GetRValue(plain), GetGValue(plain), GetBValue(plain)};
}

// Clamping matters because qRgb keeps only the low eight bits of a channel; 256 would otherwise
// turn into 0.
QRgb ToRgb(const TChannels& c)
{
    return qRgb(std::clamp(c.R, 0, 255), std::clamp(c.G, 0, 255), std::clamp(c.B, 0, 255));
}

TChannels FromRgb(QRgb rgb)
{
    return {qRed(rgb), qGreen(rgb), qBlue(rgb)};
}

TChannels Grey(int level)
{
    return {level, level, level};
}

// Corner points of a very narrow bar can fall outside the image: with a width of 1, w - 2 is -1.
void SetPixelSafe(QImage& image, int x, int y, TColor color)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        image.setPixel(x, y, ToRgb(Channels(color)));
}

// The glass fill of rect (left, top, right, bottom; right and bottom exclusive): a picture of
// (width − 1) × (height − 1) at its top-left. Across the bar a gloss ramp, then the body
// shade; along it, both ends shaded toward the edge colours.
void DrawGlossBar(QImage& target, int left, int top, int right, int bottom, TColor color,
                  bool track, bool vertical)
{
    // The last column and row are left out, which keeps the border visible. With left 1 and right
    // 150, bw is 148 and the fill covers x from 1 to 148.
    const int bw = right - left - 1;
    const int bh = bottom - top - 1;
    if (right - left <= 1 || bottom - top <= 2 || bw <= 0 || bh <= 0)
        return;
    TChannels a, b, c, d, edgeA, edgeB;
    // The track uses fixed greys and ignores color. For the fill, the percentage is the share of
    // color itself, so 5 with white is nearly white.
    if (track) {
        a = Grey(253), b = Grey(218), c = Grey(160), d = Grey(213);
        edgeA = Grey(200), edgeB = Grey(253);
    } else {
        a = Channels(BlendColors(color, clWhite, 5));
        b = Channels(BlendColors(color, clWhite, 50));
        c = Channels(BlendColors(color, clBlack, 60));
        d = Channels(BlendColors(color, clBlack, 80));
        edgeA = Channels(BlendColors(color, clBlack, 50));
        edgeB = Channels(BlendColors(color, clWhite, 50));
    }
    const int across = vertical ? bw : bh;
    const int along = vertical ? bh : bw;
    // k is where the gloss ends and the body begins: 15 rows across a horizontal bar give 6. It
    // can be 0 on a very thin bar; the gloss branch, which divides by k, is then not entered.
    const int k = static_cast<int>(across / (vertical ? 2.5 : 2.25));

    std::vector<TChannels> profile(static_cast<size_t>(across));
    for (int i = 0; i < across; ++i) {
        TChannels& t = profile[static_cast<size_t>(i)];
        if (i < k) {
            t.R = a.R + i * (b.R - a.R) / k;
            t.G = a.G + i * (b.G - a.G) / k;
            t.B = a.B + i * (b.B - a.B) / k;
        } else {
            // i still counts from the bar's edge, so the body starts part of the way from c to d.
            // For a track 15 across, the last gloss row is 224 and the next, at i = 6, is 160 + 53
            // * 6 / 15 = 181: a deliberate hard step in the shine.
            t.R = c.R + (d.R - c.R) * i / across;
            t.G = c.G + (d.G - c.G) * i / across;
            t.B = c.B + (d.B - c.B) * i / across;
        }
    }
    // m is the distance from the nearer end. The edge colour runs from edgeA at 0 to edgeB at 25
    // and stays there; for the track, m = 10 gives 200 + 53 * 10 / 25 = 221.
    const auto edge = [&](int m) {
        if (m >= 25)
            return edgeB;
        return TChannels{edgeA.R + (edgeB.R - edgeA.R) * m / 25,
                         edgeA.G + (edgeB.G - edgeA.G) * m / 25,
                         edgeA.B + (edgeB.B - edgeA.B) * m / 25};
    };
    // Pulls a profile channel toward the edge colour by a half, or by a quarter (shift 2) or an
    // eighth (shift 3). With t = 253, e = 200 and shift 3, FloorDiv gives -7 and the result is
    // 246.
    const auto mix = [](int t, int e, bool half, int shift) {
        return half ? t + (e - t) / 2 : t + FloorDiv(e - t, 1 << shift);
    };
    for (int j = 0; j < along; ++j) {
        // Measuring from the nearer end makes the two ends mirror each other.
        const int m = std::min(j, along - 1 - j);
        const TChannels e = edge(m);
        for (int i = 0; i < across; ++i) {
            const TChannels& t = profile[static_cast<size_t>(i)];
            // The body takes the half pull. The gloss and the last line across take a quarter, and
            // the outermost line at each end takes an eighth.
            const bool half = m > 0 && i >= k && i != across - 1;
            const int shift = m == 0 ? 3 : 2;
            const TChannels p{mix(t.R, e.R, half, shift), mix(t.G, e.G, half, shift),
                              mix(t.B, e.B, half, shift)};
            const int x = left + (vertical ? i : j);
            const int y = top + (vertical ? j : i);
            if (x >= 0 && y >= 0 && x < target.width() && y < target.height())
                target.setPixel(x, y, ToRgb(p));
        }
    }
}

// The marquee's band over the pixels already drawn: soft ends fading into the picture, a
// middle mostly of the bar colour; weight 0 is the plain colour.
void DrawMarqueeBand(QImage& target, int start, TColor color, int size, int fade, bool vertical)
{
    // size is a percentage of the bar's length, fade a percentage of the band. A length of 150
    // with size 40 and fade 25 gives l = 60 and f = 15.
    const int length = vertical ? target.height() : target.width();
    const int l = length * size / 100;
    const int f = l * fade / 100;
    std::vector<int> weights(static_cast<size_t>(std::max(l, 0)), 0);
    // Each pass of the ramp sets both ends. With l = 60 and f = 15, the weights fall from 254 at j
    // = 0 to 105 at j = 14, then stay at 96 up to j = 44, while 45 to 59 mirror the start. A fade
    // of 0 skips the ramp and its division by f; a fade of 100 skips the loop and leaves the plain
    // colour.
    for (int j = 0; j <= l - f - 1; ++j) {
        if (j < f) {
            const int w = 159 * (f - j) / f + 95;
            weights[static_cast<size_t>(j)] = w;
            weights[static_cast<size_t>(l - 1 - j)] = w;
        } else {
            weights[static_cast<size_t>(j)] = 96;
        }
    }
    const TChannels c = Channels(color);
    const int across = vertical ? target.width() : target.height();
    for (int j = 0; j < l; ++j) {
        const int along = start + j;
        // The band may start before the bar or run past its end; the part outside is skipped,
        // which lets it slide in and out.
        if (along < 0 || along >= length)
            continue;
        const int w = weights[static_cast<size_t>(j)];
        for (int i = 0; i < across; ++i) {
            const int x = vertical ? i : along;
            const int y = vertical ? along : i;
            const TChannels p = FromRgb(target.pixel(x, y));
            // The weight is the old pixel's share out of 256, so 96 keeps about three eighths of
            // the picture beneath.
            target.setPixel(
                x, y,
                ToRgb({c.R + FloorDiv(w * (p.R - c.R), 256), c.G + FloorDiv(w * (p.G - c.G), 256),
                       c.B + FloorDiv(w * (p.B - c.B), 256)}));
        }
    }
}

} // namespace

// percent is the share of c1, turned into a weight out of 256. Black and white at 50 give a weight
// of 128, and 255 + FloorDiv(128 * -255, 256) = 127 in each channel.
TColor BlendColors(TColor c1, TColor c2, int percent)
{
    const int w = RoundHalfEven(percent * 2.56) & 0xFF;
    const TChannels a = Channels(c1);
    const TChannels b = Channels(c2);
    return RGBToColor(static_cast<uint8_t>(b.R + FloorDiv(w * (a.R - b.R), 256)),
                      static_cast<uint8_t>(b.G + FloorDiv(w * (a.G - b.G), 256)),
                      static_cast<uint8_t>(b.B + FloorDiv(w * (a.B - b.B), 256)));
}

TVistaProBar::TVistaProBar(QWidget* parent) : QWidget(parent), fTimer(new QTimer(this))
{
    AssertKitThread();
    // DrawBitmap fills the whole rectangle, so Qt need not erase the background before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(150, 17);
    fTimer->setInterval(fMarqueeSpeed);
    connect(fTimer, &QTimer::timeout, this, [this] { MarqueeTick(); });
}

TVistaProBar::~TVistaProBar() = default;

void TVistaProBar::SetAltMode(bool value)
{
    fAltMode = value;
    update();
}

void TVistaProBar::SetBackColor(TColor value)
{
    fBackColor = value;
    update();
}

void TVistaProBar::SetBorderColor(TColor value)
{
    fBorderColor = value;
    update();
}

void TVistaProBar::SetCornerColor(TColor value)
{
    fCornerColor = value;
    update();
}

void TVistaProBar::SetColor(TColor value)
{
    fColor = value;
    update();
}

void TVistaProBar::SetFontColor(TColor value)
{
    fFontColor = value;
    update();
}

// The stored position is not adjusted to the new limit; DrawBitmap limits the drawn extent
// instead.
void TVistaProBar::SetMax(int value)
{
    if (value == fMax)
        return;
    fMax = value;
    PaintNow();
}

void TVistaProBar::SetMin(int value)
{
    if (value == fMin)
        return;
    fMin = value;
    PaintNow();
}

// The marquee counter is kept, so switching back on resumes where the band stopped.
void TVistaProBar::SetMarquee(bool value)
{
    fMarquee = value;
    UpdateTimer();
    PaintNow();
}

void TVistaProBar::SetMarqueePosition(int value)
{
    fMarqueePos = value;
    update();
}

void TVistaProBar::SetMarqueeSize(uint8_t value)
{
    fMarqueeSize = value;
    PaintNow();
}

void TVistaProBar::SetMarqueeFade(uint8_t value)
{
    fMarqueeFade = value;
    PaintNow();
}

// The value is the timer's interval in milliseconds, so a larger one moves the band more slowly.
// Nothing drawn depends on it, hence no repaint.
void TVistaProBar::SetMarqueeSpeed(uint8_t value)
{
    fMarqueeSpeed = value;
    UpdateTimer();
}

void TVistaProBar::SetOrientation(TVPBOrientation value)
{
    fOrientation = value;
    PaintNow();
}

void TVistaProBar::SetPercentage(bool value)
{
    if (value == fPercentage)
        return;
    fPercentage = value;
    PaintNow();
}

void TVistaProBar::SetPosition(int value)
{
    if (value == fPosition)
        return;
    // The comparison above uses the value as passed, before limiting. In a range of 0 to 100, 120
    // is stored as 100.
    fPosition = value > fMax ? fMax : value < fMin ? fMin : value;
    PaintNow();
}

void TVistaProBar::SetPosTextPrefix(const QString& value)
{
    if (value == fPosTextPrefix)
        return;
    fPosTextPrefix = value;
    PaintNow();
}

void TVistaProBar::SetPosTextSuffix(const QString& value)
{
    if (value == fPosTextSuffix)
        return;
    fPosTextSuffix = value;
    PaintNow();
}

void TVistaProBar::SetShowPosText(bool value)
{
    if (value == fShowPosText)
        return;
    fShowPosText = value;
    PaintNow();
}

void TVistaProBar::UpdateTimer()
{
    // A zero interval would step on every idle pass; it means "hold" here.
    fTimer->setInterval(fMarqueeSpeed);
    if (fMarquee && fMarqueeSpeed > 0)
        fTimer->start();
    else
        fTimer->stop();
}

bool TVistaProBar::MarqueeRunning() const
{
    return fTimer->isActive();
}

// repaint draws before it returns, so progress shows even while the caller keeps the event loop
// waiting. A hidden bar is skipped, as showing it paints it anyway.
void TVistaProBar::PaintNow()
{
    if (isVisible())
        repaint();
}

void TVistaProBar::MarqueeTick()
{
    // At size + 100 the band has just left the bar: with a width of 150 and size 40, position 140
    // puts its left edge at 210 - 60 = 150.
    if (fMarqueePos >= fMarqueeSize + 100)
        fMarqueePos = 0;
    // update only queues the paint, so the paint sees the position already advanced below.
    update();
    ++fMarqueePos;
}

double TVistaProBar::Fraction() const
{
    // In marquee mode the result can exceed 1, which the band needs to travel out of the bar.
    if (fMarquee)
        return fMarqueePos / 100.0;
    // An empty range would divide by zero. Below, the conversion to double comes before the
    // subtraction, so wide limits cannot overflow an int.
    if (fMax == fMin)
        return 0;
    return (static_cast<double>(fPosition) - fMin) / (static_cast<double>(fMax) - fMin);
}

// Percentages round ties to even, so 1 of 8 shows as 12%, not 13%.
QString TVistaProBar::PosText() const
{
    const QString value = fPercentage
                              ? QString::number(RoundHalfEven(Fraction() * 100)) + QLatin1Char('%')
                              : QString::number(fPosition);
    return fPosTextPrefix + value + fPosTextSuffix;
}

QImage TVistaProBar::DrawBitmap() const
{
    const int w = width();
    const int h = height();
    if (w <= 0 || h <= 0)
        return {};
    QImage bitmap(w, h, QImage::Format_RGB32);
    // The border colour goes everywhere first; filling the inside afterwards leaves a frame one
    // pixel wide.
    bitmap.fill(ToRgb(Channels(fBorderColor)));
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            bitmap.setPixel(x, y, ToRgb(Channels(fBackColor)));
    const TColor topEdge = BlendColors(fBorderColor, clWhite, 99);
    for (int x = 1; x < w - 1; ++x)
        bitmap.setPixel(x, 0, ToRgb(Channels(topEdge)));
    const TColor corner = BlendColors(fBorderColor, fCornerColor, 15);
    const TColor inner = BlendColors(fBorderColor, fBackColor, 65);
    for (const QPoint& p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        SetPixelSafe(bitmap, p.x(), p.y(), corner);
    for (const QPoint& p : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
        SetPixelSafe(bitmap, p.x(), p.y(), inner);

    const bool vertical = fOrientation == vpbVertical;
    int left = 1, top = 1, right = w, bottom = h;
    // The track normally covers the whole inside. In fAltMode it is left out, so fBackColor and
    // the four inner corner pixels stay visible.
    if (!fAltMode)
        DrawGlossBar(bitmap, left, top, right, bottom, 0, true, vertical);

    const double v = Fraction();
    if (fMarquee) {
        if (vertical) {
            // The band draws itself from its start down; only the start is placed here.
            top = h - RoundHalfEven(h * v);
        } else {
            // The position places the band's leading edge, so the band enters from the left and at
            // 0 nothing is drawn yet.
            right = RoundHalfEven(w * v);
            left = right - RoundHalfEven(w * fMarqueeSize / 100.0);
        }
        if (right > 0)
            DrawMarqueeBand(bitmap, vertical ? top : left, fColor, fMarqueeSize, fMarqueeFade,
                            vertical);
    } else {
        // A Max lowered below the position must not push the bar past the control.
        const double extent = std::clamp(v, 0.0, 1.0);
        // A vertical bar grows upward from the bottom: a height of 100 at 0.25 gives top = 75. The
        // lower limit of 1 keeps the top border when full.
        if (vertical)
            top = std::max(1, h - RoundHalfEven(h * extent));
        else
            right = RoundHalfEven(w * extent);
        // DrawGlossBar draws nothing for an extent too small to fill, so a position at the minimum
        // shows just the track.
        if (right > 0)
            DrawGlossBar(bitmap, left, top, right, bottom, fColor, false, vertical);
    }
    return bitmap;
}

void TVistaProBar::Draw(QPainter& canvas, int x, int y) const
{
    const QImage bitmap = DrawBitmap();
    if (bitmap.isNull())
        return;
    // Whole logical pixels: at higher device pixel ratios each becomes a crisp square.
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRect(x, y, width(), height()), bitmap);
    if (fShowPosText) {
        const QString text = PosText();
        const QFontMetrics metrics(font());
        canvas.setFont(font());
        canvas.setPen(ToQColor(fFontColor));
        // Text wider than the bar gives a negative left and overhangs both sides evenly. drawText
        // takes the baseline, hence the added ascent.
        const int left = (width() - metrics.horizontalAdvance(text)) / 2;
        const int top = (height() - metrics.height()) / 2;
        canvas.drawText(x + left, y + top + metrics.ascent(), text);
    }
    canvas.restore();
}

void TVistaProBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Draw(painter, 0, 0);
}

void TVistaProBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The font affects only the text laid over the bar, so a queued repaint is enough.
    if (event->type() == QEvent::FontChange)
        update();
}
