#pragma once

#include "platform/Color.h"

#include <QRect>
#include <QString>
#include <cstdint>

class QKeyEvent;
class QPainter;

// Three-dimensional edges as the old toolkit's bevelled controls drew them: an outer and an
// inner line per side, each raised or sunken, in the system colours.
constexpr uint32_t BDR_RAISEDOUTER = 0x0001;
constexpr uint32_t BDR_SUNKENOUTER = 0x0002;
constexpr uint32_t BDR_RAISEDINNER = 0x0004;
constexpr uint32_t BDR_SUNKENINNER = 0x0008;
constexpr uint32_t EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr uint32_t EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;

constexpr uint32_t BF_LEFT = 0x0001;
constexpr uint32_t BF_TOP = 0x0002;
constexpr uint32_t BF_RIGHT = 0x0004;
constexpr uint32_t BF_BOTTOM = 0x0008;
constexpr uint32_t BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM;
constexpr uint32_t BF_SOFT = 0x1000;
constexpr uint32_t BF_ADJUST = 0x2000;
constexpr uint32_t BF_FLAT = 0x4000;
constexpr uint32_t BF_MONO = 0x8000;

// System colours the edges use.
constexpr TColor clBtnFace = 0xFF00000F;
constexpr TColor clBtnShadow = 0xFF000010;
constexpr TColor clBtnHighlight = 0xFF000014;
constexpr TColor cl3DDkShadow = 0xFF000015;
constexpr TColor cl3DLight = 0xFF000016;
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clWindowFrame = 0xFF000006;

// Draws the sides of rect named in flags with the outer and inner lines of edge; with
// BF_ADJUST, rect shrinks by the lines drawn on each side. BF_FLAT draws the outer line in the
// shadow colour and the inner one in the face colour, BF_MONO both in the frame and window
// colours. Works in logical pixels.
void DrawEdge(QPainter& painter, QRect& rect, uint32_t edge, uint32_t flags);

// Text as a disabled control shows it: a highlight copy one pixel down and right, the shadow
// colour over it. Leaves the shadow pen set.
void DrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text);

// The keyboard focus of a control that paints itself: a dotted line one pixel inside rect, in
// colour (the control's text colour, which reads on its face).
void DrawFocusRect(QPainter& painter, const QRect& rect, TColor colour);

// Whether a key pressed on such a control does what a click does: Space, Enter (either) or
// Select, without Ctrl, Alt or Meta (those belong to the window's shortcuts).
bool IsClickKey(const QKeyEvent& event);
