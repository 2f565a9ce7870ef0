/*
 * Turns a failed HV_ASSERT into an exception, cutting the file path to its name.
 */
#include "core/model/ModelErrors.h"

#include <QFileInfo>

void RaiseAssertion(const char* message, const char* file, int line)
{
    throw EAssertionFailed(
        QStringLiteral("%1 (%2, line %3)")
            .arg(QString::fromUtf8(message), QFileInfo(QString::fromUtf8(file)).fileName())
            .arg(line));
}
