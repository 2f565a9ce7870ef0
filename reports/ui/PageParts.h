#pragma once

#include "platform/Color.h"

#include <QFont>
#include <QString>

class QDateEdit;
class QWidget;
class TTransparentButton;

// What the pages of reports, invoices and clients draw alike.

// The widget fills its whole area (and its text areas) in Color.
void PaintBackground(QWidget* widget, TColor color);
// "Segoe UI Light" at that many pixels, scaled to the screen.
QFont LightFont(int pixels);
// The date edit shows and reads days as the tables and the program's dialogs write them (the
// user's short date format), not in the toolkit's idea of the locale ("12 Mar 2024" under C).
// The same day in another dress tells no change.
void ShowUserDateFormat(QDateEdit* edit);
// A button of a page's dark bottom bar: white light caption, the highlight colour while
// hovered, no frame; at least as wide as its caption and Padding.
TTransparentButton* NewBarButton(const QString& name, const QString& caption, int padding);
