/*
 * Checks that a cloud password survives encryption to upper-case hex and back, and that damaged
 * text is refused.
 */
#include "core/model/HourvaneCipher.h"

#include <gtest/gtest.h>

namespace {

TEST(HourvaneCipher, RoundTripKeepsEveryPassword)
{
    const QString passwords[] = {
        QStringLiteral("secret"),           QStringLiteral("  blanks around  "),
        QStringLiteral("exactly16bytes!!"), // block-aligned: no extra block
        QStringLiteral("Grüße, 日本語 €"),  QStringLiteral("x"),
        QString(33, QLatin1Char('z')),
    };
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        const QString hex = EncryptCloudPassword(password);
        const qsizetype bytes = password.toUtf8().size();
        // Bytes are rounded up to whole blocks of 16, with two hex digits each: 33 bytes make 3
        // blocks, 48 bytes and 96 digits, while 16 bytes stay one block.
        EXPECT_EQ(hex.size(), ((bytes + 15) / 16) * 16 * 2);
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(DecryptCloudPassword(hex), password);
        EXPECT_EQ(DecryptCloudPassword(hex.toLower()), password);
    }
    EXPECT_EQ(EncryptCloudPassword(QString()), QString());
    EXPECT_EQ(DecryptCloudPassword(QString()), QString());
    EXPECT_NE(EncryptCloudPassword("a"), EncryptCloudPassword("b"));
}

TEST(HourvaneCipher, DamagedCipherTextGivesNothing)
{
    QString text = QStringLiteral("unchanged");
    EXPECT_FALSE(TryDecryptCloudPassword(QStringLiteral("ABC"), text));
    EXPECT_TRUE(text.isEmpty());
    // The length fits a block, but G is no hex digit. 0123 below is valid hex but only two bytes,
    // and empty text counts as success.
    EXPECT_FALSE(TryDecryptCloudPassword(QString(32, QLatin1Char('G')), text));
    EXPECT_EQ(DecryptCloudPassword(QStringLiteral("0123")), QString());
    EXPECT_TRUE(TryDecryptCloudPassword(QString(), text));
}

} // namespace
