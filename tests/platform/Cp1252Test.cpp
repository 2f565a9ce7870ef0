/*
 * Converts between Windows-1252 bytes and Unicode text in both directions, including the bytes
 * without a character of their own and characters without a byte.
 */
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

TEST(Cp1252, EveryByteDecodesAndEncodesBackExactly)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromCp1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_TRUE(FitsCp1252(text));
    EXPECT_EQ(ToCp1252(text), all);
}

TEST(Cp1252, HighRangeMapsToItsCharacters)
{
    EXPECT_EQ(Cp1252ToChar(0x80), u'\u20AC');
    EXPECT_EQ(Cp1252ToChar(0x9F), u'\u0178');
    EXPECT_EQ(Cp1252ToChar(0x81), u'\u0081');
    EXPECT_EQ(Cp1252ToChar(0xE9), u'\u00E9');
    unsigned char b = 0;
    ASSERT_TRUE(CharToCp1252(u'\u2122', b));
    EXPECT_EQ(b, 0x99);
    EXPECT_FALSE(CharToCp1252(u'\u0080', b)); // the euro sign's code, not its character
    EXPECT_FALSE(CharToCp1252(u'\u0100', b));
}

TEST(Cp1252, CharactersOutsideBecomeOneQuestionMarkEach)
{
    const QString text =
        QStringLiteral("a\u0100b") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\u20ACc");
    EXPECT_FALSE(FitsCp1252(text));
    // The emoji is two UTF-16 units but gives one question mark. The literal is split because the
    // c would otherwise be read as part of the hex escape.
    EXPECT_EQ(ToCp1252(text), QByteArray("a?b?\x80"
                                         "c"));
    EXPECT_TRUE(FitsCp1252(QStringLiteral("Caf\u00E9 \u20AC5")));
}
