#pragma once

#include "platform/Color.h"

class QPalette;

// The grid's own copy of the colour arithmetic the control kit shares: system colours resolved
// through the palette, and the integer HLS scale (0..240) that selection shading and the fixed
// grid lines are computed on. Kept here until the platform colour unit offers the same.

// 0x00BBGGRR of a colour; system colours (0xFF0000nn) through the palette where it has the
// role, fixed classic values otherwise. clNone and clDefault read as the window colour.
TColor GridColorToRGB(TColor color, const QPalette& palette);

void GridRGBToHLS(TColor rgb, int& hue, int& luminance, int& saturation);
// Channels that come out above 255 saturate at 255.
TColor GridHLSToRGB(int hue, int luminance, int saturation);
// Luminance plus delta, the sum clamped to 0..255 (not 0..240: bright colours saturate).
TColor GridChangeLuminance(TColor rgb, int delta);
