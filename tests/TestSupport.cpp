#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace hvtest {

QString SourceDir()
{
    const QString fromEnv = qEnvironmentVariable("HV_TEST_SOURCE_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(".") : fromEnv;
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace hvtest
