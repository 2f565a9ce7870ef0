#include "core/services/MervoDPI.h"

#include "platform/Exceptions.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdint>
#include <limits>

int DesignDPI = 1;
int ScreenDPI = 1;
int ScaledPx1 = 1;
int ScaledPx2 = 2;
int ScaledPx4 = 4;
int ScaledPx8 = 8;
int ScaledPx10 = 10;

namespace {

// The multiply-divide the layouts were designed with: exact 64-bit product, halves away from
// zero. Saturates instead of wrapping, since no caller can use a wrapped length.
int MulDivAwayFromZero(int value, int numerator, int denominator)
{
    if (denominator == 0)
        return value;
    int64_t product = static_cast<int64_t>(value) * numerator;
    if (denominator < 0) {
        product = -product;
        denominator = -denominator;
    }
    int64_t quotient = product / denominator;
    const int64_t remainder = product % denominator;
    if (2 * (remainder < 0 ? -remainder : remainder) >= denominator)
        quotient += product < 0 ? -1 : 1;
    if (quotient > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (quotient < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(quotient);
}

} // namespace

void SetScreenDPI(int dpi)
{
    DesignDPI = 96;
    ScreenDPI = dpi > 0 ? dpi : 96;
    ScaledPx1 = ScaleToDPI(1);
    ScaledPx2 = ScaleToDPI(2);
    ScaledPx4 = ScaleToDPI(4);
    ScaledPx8 = ScaleToDPI(8);
    ScaledPx10 = ScaleToDPI(10);
}

void InitMervoDPI()
{
    // Qt 6 is always aware of the screen's resolution and already follows the desktop's font, so
    // neither a process-wide declaration nor a default font is needed here.
    int dpi = 96;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const double logical = screen->logicalDotsPerInch();
            if (logical >= 1.0 && logical < 10000.0)
                dpi = static_cast<int>(std::lround(logical));
        }
    }
    SetScreenDPI(dpi);
}

int ScaleToDPI(int value)
{
    return MulDivAwayFromZero(value, ScreenDPI, DesignDPI);
}

int ScaleSizeToDPI(int value)
{
    return ScaleToDPI(value);
}

int ScaleFontSize(int size)
{
    if (size < 0)
        throw Exception(QStringLiteral("invalid font size for scale"));
    return size;
}

void ScaleFormToDPI(IScalableControl& form)
{
    if (form.PlatformScaled())
        return;
    ScaleControlToDPI(form);
}

void ScaleControlToDPI(IScalableControl& control)
{
    if (ScreenDPI != DesignDPI)
        control.ScaleBy(ScreenDPI, DesignDPI);
}
