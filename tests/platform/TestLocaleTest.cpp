#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

// Guards the test set-up itself: the de_DE pass must really run with a decimal comma, or every
// "Locale" test would pass for the wrong reason.
TEST(TestLocale, RunsUnderTheRequestedLocale)
{
    const bool german = qgetenv("HV_TEST_LOCALE").startsWith("de_DE");
    EXPECT_EQ(QLocale::system().decimalPoint(), german ? QStringLiteral(",") : QStringLiteral("."));
    EXPECT_STREQ(std::localeconv()->decimal_point, german ? "," : ".");
}
