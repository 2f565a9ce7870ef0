/*
 * Swaps one font face for another across a tree of widgets. ReplaceMissingFonts picks the
 * replacement names by index and runs ReplaceFonts twice, for the bold and the light face.
 * ReplaceFonts walks the tree and changes a widget only if it is of a kind that shows text and its
 * font matches in family, lightness and style flags.
 */
#include "app/shell/FontSubstitution.h"

#include "controls/AeroPanel.h"
#include "controls/MervoTransparentButton.h"
#include "controls/TransparentButton.h"
#include "core/model/ProjectData.h"
#include "platform/Fonts.h"

#include <QLabel>
#include <QLineEdit>

namespace {

TFontStyles StylesOf(const QFont& font)
{
    TFontStyles styles = 0;
    if (font.bold())
        styles |= fsBold;
    if (font.italic())
        styles |= fsItalic;
    if (font.underline())
        styles |= fsUnderline;
    if (font.strikeOut())
        styles |= fsStrikeOut;
    return styles;
}

bool IsLight(const QFont& font)
{
    return font.weight() <= QFont::Light;
}

// A panel counts only with a caption, since without one it has no text of its own to restyle.
bool Substitutable(const QWidget* widget)
{
    if (qobject_cast<const QLabel*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const TTransparentButton*>(widget))
        return true;
    const auto* panel = qobject_cast<const TAeroPanel*>(widget);
    return panel && !panel->Caption().isEmpty();
}

} // namespace

int ReplaceFonts(QWidget* control, const QString& oldName, const QString& newName,
                 TFontStyles oldStyle, TFontStyles newStyle)
{
    if (!control)
        return 0;
    int changed = 0;
    const QFont oldFace = FaceFont(oldName);
    if (Substitutable(control)) {
        const QFont font = control->font();
        // Styles must match exactly: in the bold pass a regular "Segoe UI" label has style 0, not
        // fsBold, and keeps its font.
        if (font.family() == oldFace.family() && IsLight(font) == IsLight(oldFace) &&
            StylesOf(font) == oldStyle) {
            QFont next = FaceFont(newName);
            // Qt reports a point size of -1 for a font sized in pixels, so the size is carried
            // over in whichever unit it was set.
            if (font.pointSizeF() > 0)
                next.setPointSizeF(font.pointSizeF());
            else if (font.pixelSize() > 0)
                next.setPixelSize(font.pixelSize());
            // Bold is only switched on, never off, so a weight that comes with the new face
            // survives; the other three styles are set either way.
            if (newStyle & fsBold)
                next.setBold(true);
            next.setItalic((newStyle & fsItalic) != 0);
            next.setUnderline((newStyle & fsUnderline) != 0);
            next.setStrikeOut((newStyle & fsStrikeOut) != 0);
            control->setFont(next);
            ++changed;
        }
    }
    // Children are visited even when the control itself did not match, so plain containers do not
    // stop the walk.
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            changed += ReplaceFonts(widget, oldName, newName, oldStyle, newStyle);
    return changed;
}

void ReplaceMissingFonts(QWidget* control, int fontType)
{
    // Index 0 and anything outside the table leave the fonts as they are.
    if (fontType <= 0 || fontType >= static_cast<int>(FontFaceNames.size()))
        return;
    const size_t type = static_cast<size_t>(fontType);
    ReplaceFonts(control, QStringLiteral("Segoe UI"), QString::fromLatin1(FontFaceNames[type]),
                 fsBold, fsBold);
    ReplaceFonts(control, QStringLiteral("Segoe UI Light"),
                 QString::fromLatin1(LightFontFaceNames[type]), 0, 0);
}
