#pragma once

#include <QFont>
#include <QString>

// The Windows faces the program names, mapped once to the metric-compatible faces Debian
// ships: Calibri → Carlito, Arial → Liberation Sans, Times New Roman → Liberation Serif,
// Segoe UI and Tahoma → DejaVu Sans. Safe to call more than once.
void InstallFontSubstitutions();

// A font of a named face. A "Light" face ("Calibri Light", "Segoe UI Light") has no file of
// its own here: it becomes its family at light weight.
QFont FaceFont(const QString& face, qreal pointSize = -1);
