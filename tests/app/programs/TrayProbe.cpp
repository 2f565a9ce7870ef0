// The tray as the program shows it, on the desktop this process finds: prints whether a tray
// host is there, then keeps the icon up until stdin closes or the process is told to end.

#include "app/tray/MainFormTray.h"
#include "core/model/HourvaneUnit.h"

#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    {
        THourvaneTray tray(*GetHourvane(), std::make_unique<TSystemTrayIcon>());
        std::printf("tray host: %d\n", tray.HostAvailable() ? 1 : 0);
        std::fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                app.quit();
        });
        app.exec();
    }
    DestroyHourvane();
    return 0;
}
