#pragma once

#include <QPoint>
#include <QString>

class QDialog;
class QWidget;

// What the time dialogs share: their refusal messages and their remembered place.

// The place a caller passes when it has none remembered.
inline constexpr QPoint DefaultDialogPlace{-1, -1};

// Tells the user why a dialog cannot close yet, as a modal warning over it (tests read it
// from the message box's script).
void ShowDialogMessage(QWidget* parent, const QString& text);

// Puts a dialog at a remembered place (its frame's top-left corner) when that place keeps it
// on the desktop (ClampToDesktop leaves it, and its centre is on a screen), else centres it on
// the screen under the mouse pointer. Returns the place
// the dialog then has, for StoreDialogPlace.
QPoint PlaceDialog(QDialog& dialog, const QPoint& windowPos);
// After the dialog closed: a dialog the user moved away from Placed leaves its new place in
// WindowPos; one that stayed leaves WindowPos as it was.
void StoreDialogPlace(const QDialog& dialog, const QPoint& placed, QPoint& windowPos);

// Date-times in the dialogs' messages, as the user's locale writes them.
QString DialogTimeText(double value);
