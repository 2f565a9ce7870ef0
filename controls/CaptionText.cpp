/*
 * Doubles every ampersand in a copy; text without one returns as it is.
 */
#include "controls/CaptionText.h"

QString CaptionText(const QString& userText)
{
    if (!userText.contains(QLatin1Char('&')))
        return userText;
    QString caption = userText;
    return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
