#pragma once

#include "controls/AeroPanel.h"
#include "core/model/ProjectData.h"

#include <QImage>
#include <QRect>

class QPainter;

// The menu glyph of the tiles in three looks; loaded by InitControlKit.
extern QImage HamburgerPng1;
extern QImage HamburgerPng2;
extern QImage HamburgerPngW;
// Indexes of "PlayButton" and "PauseButton" in the icon library's lists; -1 until the tray
// popup looks them up. An unset index draws nothing.
extern int PlayButtonIndex;
extern int PauseButtonIndex;

// The project glyph for a project without picture: an upper and a left bar in its colour.
void DrawHVANIcon(QPainter& canvas, int left, int top, int size, TColor color);

// Paints a project tile into rect, clipped to it: the tray popup's tiles (ptlDefault,
// ptlCompact) or a row of the project list (ptlNone). Sets the flags' FlagRect, relative to
// the tile. Texts keep their shades where these read on background, else turn darker or
// lighter until they reach 4.5:1; the project's and flags' own colours stay.
void DrawProjectTile(QPainter& canvas, TProjectData& project, const QRect& rect, THVanLayout layout,
                     TAeroButtonState state, TColor background);
