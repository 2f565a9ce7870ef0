#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>

// The popup's drawing font: the face of AlertFontType at a size in points.
QFont AlertFont(bool light, int points, bool bold = false);

// Where a menu opens beside an anchor: its top-left corner when Anchor is the corner the
// alignment names (right: the menu's right edge at the anchor; bottom: its bottom edge).
QPoint AlignedMenuTopLeft(const QPoint& anchor, const QSize& menu, bool alignRight,
                          bool alignBottom);
