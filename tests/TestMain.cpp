#include "platform/Fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a real application object on the offscreen platform, so
// that the process locale is set from the environment exactly as in the program.
int main(int argc, char** argv)
{
    // Every test runs in the C locale unless the run asks for another (the de_DE pass).
    const QByteArray locale =
        qEnvironmentVariableIsEmpty("HV_TEST_LOCALE") ? QByteArray("C") : qgetenv("HV_TEST_LOCALE");
    qputenv("LC_ALL", locale);
    qputenv("LANG", locale);
    qunsetenv("LANGUAGE");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The faces the program names map to the installed ones, as at the program's start.
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
