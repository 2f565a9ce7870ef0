/*
 * Registers replacement faces with Qt and builds fonts by face name; FaceFont strips a light
 * suffix so that the remaining family can still match a substitution.
 */
#include "platform/Fonts.h"

void InstallFontSubstitutions()
{
    // The static's initialiser runs once, on the first call.
    static const bool installed = [] {
        QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                                  QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
        return true;
    }();
    (void)installed;
}

QFont FaceFont(const QString& face, qreal pointSize)
{
    static const QString light = QStringLiteral(" Light");
    QFont font;
    if (face.endsWith(light, Qt::CaseInsensitive)) {
        font.setFamily(face.left(face.size() - light.size()));
        font.setWeight(QFont::Light);
    } else {
        font.setFamily(face);
    }
    // Without a positive size the font keeps the application's default size.
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return font;
}
