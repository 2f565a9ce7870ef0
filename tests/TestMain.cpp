#include "platform/Fonts.h"

#include "TestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

std::function<bool(const std::function<bool()>&)> hvtest::NotifyGuard;

namespace {

// The program's application object runs every event through its guard; a test that installs
// the program's guard gets the same.
class TTestApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (hvtest::NotifyGuard)
            return hvtest::NotifyGuard([&] { return QApplication::notify(receiver, event); });
        return QApplication::notify(receiver, event);
    }
};

} // namespace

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
    TTestApplication app(argc, argv);
    // The faces the program names map to the installed ones, as at the program's start.
    InstallFontSubstitutions();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
