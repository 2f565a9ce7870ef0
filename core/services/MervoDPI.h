#pragma once

// Every length of the program's forms, frames and owner-drawn controls is designed at 96 pixels
// per inch. Qt 6 already maps logical pixels to the screen's device pixels, so ScreenDPI is the
// primary screen's logical resolution (96 on nearly every desktop) and the operations below only
// scale what Qt does not: a desktop whose logical resolution itself differs from 96. Nothing is
// scaled twice.

// Both hold 1 until start-up has set them, so that scaling before that returns its input.
extern int DesignDPI;
extern int ScreenDPI;
// 1, 2, 4, 8 and 10 pixels passed through ScaleToDPI.
extern int ScaledPx1;
extern int ScaledPx2;
extern int ScaledPx4;
extern int ScaledPx8;
extern int ScaledPx10;

// Takes the primary screen's logical resolution, once at start-up after the application object
// exists; 96 when there is no screen. A later change of the resolution is not followed.
void InitMervoDPI();
// DesignDPI := 96, ScreenDPI := dpi (96 when not positive) and the pre-scaled lengths anew.
void SetScreenDPI(int dpi);

// value × ScreenDPI / DesignDPI with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero; a result beyond 32 bits saturates.
int ScaleToDPI(int value);
// The same computation; both names are in use.
int ScaleSizeToDPI(int value);
// Point sizes do not depend on the resolution: returns size; a negative size raises Exception
// "invalid font size for scale".
int ScaleFontSize(int size);

// What the scaling needs of a form or a frame. The widget layer implements it for its windows.
class IScalableControl
{
public:
    virtual ~IScalableControl() = default;
    // Whether the toolkit scales this form by itself (then ScaleFormToDPI leaves it alone).
    virtual bool PlatformScaled() const = 0;
    // Scales positions, sizes and pixel fonts of the control and all its children by
    // multiplier / divider.
    virtual void ScaleBy(int multiplier, int divider) = 0;
};

// Scales a form and its controls from DesignDPI to ScreenDPI, unless the toolkit scales it itself
// or the two resolutions are equal.
void ScaleFormToDPI(IScalableControl& form);
// Scales a windowed control such as a frame, with its children, when the resolutions differ.
void ScaleControlToDPI(IScalableControl& control);
