#pragma once

#include "platform/Color.h"

#include <QImage>
#include <QWidget>
#include <cstdint>

class QTimer;

enum TVPBOrientation : uint8_t
{
    vpbHorizontal,
    vpbVertical
};

// C2 moved toward C1 by percent (0..99; 100 wraps to C2): w = percent × 2.56 rounded to 8 bits,
// each channel C2 + w × (C1 − C2) / 256 rounded toward minus infinity. Plain colours only.
TColor BlendColors(TColor c1, TColor c2, int percent);

// A glossy progress bar: a grey glass track, a coloured glass bar between Min and Max or a
// moving soft-edged band when the length of the work is unknown, and an optional centred
// position text. The picture is composed off-screen and copied in one step, so it never
// flickers. Main thread only.
class TVistaProBar : public QWidget
{
    Q_OBJECT

public:
    explicit TVistaProBar(QWidget* parent = nullptr);
    ~TVistaProBar() override;

    bool AltMode() const { return fAltMode; }
    void SetAltMode(bool value);
    TColor BackColor() const { return fBackColor; }
    void SetBackColor(TColor value);
    TColor BorderColor() const { return fBorderColor; }
    void SetBorderColor(TColor value);
    TColor CornerColor() const { return fCornerColor; }
    void SetCornerColor(TColor value);
    // The bar's colour.
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    TColor FontColor() const { return fFontColor; }
    void SetFontColor(TColor value);
    int Max() const { return fMax; }
    void SetMax(int value);
    int Min() const { return fMin; }
    void SetMin(int value);
    bool Marquee() const { return fMarquee; }
    void SetMarquee(bool value);
    int MarqueePosition() const { return fMarqueePos; }
    void SetMarqueePosition(int value);
    uint8_t MarqueeSize() const { return fMarqueeSize; }
    void SetMarqueeSize(uint8_t value);
    uint8_t MarqueeFade() const { return fMarqueeFade; }
    void SetMarqueeFade(uint8_t value);
    // Milliseconds between marquee steps; 0 holds the band where it is.
    uint8_t MarqueeSpeed() const { return fMarqueeSpeed; }
    void SetMarqueeSpeed(uint8_t value);
    // The marquee timer is stepping the band.
    bool MarqueeRunning() const;
    TVPBOrientation Orientation() const { return fOrientation; }
    void SetOrientation(TVPBOrientation value);
    bool Percentage() const { return fPercentage; }
    void SetPercentage(bool value);
    int Position() const { return fPosition; }
    void SetPosition(int value);
    void AddPosition(int aPos) { SetPosition(fPosition + aPos); }
    const QString& PosTextPrefix() const { return fPosTextPrefix; }
    void SetPosTextPrefix(const QString& value);
    const QString& PosTextSuffix() const { return fPosTextSuffix; }
    void SetPosTextSuffix(const QString& value);
    bool ShowPosText() const { return fShowPosText; }
    void SetShowPosText(bool value);

    // The text the bar shows (prefix and suffix included), also when ShowPosText is off.
    QString PosText() const;
    // The bar without its text, one image pixel per logical pixel; null for an empty control.
    QImage DrawBitmap() const;
    // The whole control with its top-left corner at (x, y) of any painter.
    void Draw(QPainter& canvas, int x, int y) const;
    // One marquee timer step.
    void MarqueeTick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // How far along the bar the fill (or the marquee's leading edge) reaches, 0..1 and beyond.
    double Fraction() const;
    void PaintNow();
    void UpdateTimer();

    QTimer* fTimer;
    bool fAltMode = false;
    TColor fBackColor = 0xFF00000F; // clBtnFace
    TColor fBorderColor = 0xC0C0C0;
    TColor fCornerColor = 0xFF00000F;
    int fMax = 100;
    int fMin = 0;
    bool fMarquee = false;
    int fMarqueePos = 0;
    uint8_t fMarqueeSize = 40;
    uint8_t fMarqueeFade = 30;
    uint8_t fMarqueeSpeed = 25;
    TVPBOrientation fOrientation = vpbHorizontal;
    bool fPercentage = false;
    int fPosition = 0;
    QString fPosTextPrefix;
    QString fPosTextSuffix;
    bool fShowPosText = false;
    TColor fColor = 0x00FF00;       // clLime
    TColor fFontColor = 0xFF000008; // clWindowText
};
