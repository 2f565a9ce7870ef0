#pragma once

#include "platform/Color.h"

#include <QString>

class QWidget;

// A plain child widget of that object name that paints its whole area in Color: the coloured
// bars, dividers and backgrounds of the main window's panes.
QWidget* NewFilledPanel(QWidget* parent, const QString& name, TColor color);
