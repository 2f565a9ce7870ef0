#pragma once

#include <QString>
#include <cstdint>

class QWidget;

// Font styles as the stored layouts name them: a set of bits.
enum TFontStyle : uint8_t
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8
};
using TFontStyles = uint8_t;

// Swaps one face and style for another over a tree of controls, depth first: labels, edits,
// transparent buttons and captioned panels whose font is OldName in OldStyle take NewName in
// NewStyle (the size kept). Faces compare as FaceFont makes them, so "Segoe UI Light" is
// "Segoe UI" at light weight. Returns how many controls changed.
int ReplaceFonts(QWidget* control, const QString& oldName, const QString& newName,
                 TFontStyles oldStyle, TFontStyles newStyle);

// The window's substitution when the "Segoe UI" family is missing: bold "Segoe UI" becomes the
// font type's face in bold, "Segoe UI Light" the font type's light face; nothing under the
// first font type.
void ReplaceMissingFonts(QWidget* control, int fontType);
