/*
 * Picks the popup's font and works out where a menu opens.
 */
#include "app/tray/AlertLayout.h"

#include "core/model/HourvanePopup.h"
#include "core/services/MervoDPI.h"

QFont AlertFont(bool light, int points, bool bold)
{
    // An index past the table, or a negative one (huge as size_t), falls back to ftArialDefault.
    // LightFontFaceNames needs at least as many entries as FontFaceNames.
    const size_t type = static_cast<size_t>(AlertFontType) < FontFaceNames.size()
                            ? static_cast<size_t>(AlertFontType)
                            : static_cast<size_t>(ftArialDefault);
    QFont font(QString::fromLatin1(light ? LightFontFaceNames[type] : FontFaceNames[type]));
    font.setPointSize(ScaleFontSize(points));
    font.setBold(bold);
    // Bold wins over light.
    if (light && !bold)
        font.setWeight(QFont::Light);
    return font;
}

QPoint AlignedMenuTopLeft(const QPoint& anchor, const QSize& menu, bool alignRight,
                          bool alignBottom)
{
    // Anchor (100, 50), menu 30 by 20, both flags set: (70, 30).
    return QPoint(alignRight ? anchor.x() - menu.width() : anchor.x(),
                  alignBottom ? anchor.y() - menu.height() : anchor.y());
}
