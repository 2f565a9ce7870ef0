// hv_pick_probe: the X11 eyedropper on a real X server. Shows a window of known colours, starts
// a pick, and once the cover is up presses it (or presses Escape, or the right button); prints
// "picked RRGGBB" or "nothing".
//   hv_pick_probe press <x> <y> | escape | right

#include "platform/ScreenColorPicker.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace {

class TTarget : public QRasterWindow
{
protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width(), height()), QColor(10, 200, 30));
        p.fillRect(QRect(100, 100, 50, 50), QColor(250, 20, 40));
    }
};

QWindow* Cover()
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isExposed() && window->geometry() == desktop)
            return window;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    TTarget target;
    target.setFlags(Qt::FramelessWindowHint);
    target.setGeometry(0, 0, 400, 300);
    target.show();

    QTimer poll;
    const auto act = [&] {
        QWindow* cover = Cover();
        if (!cover)
            return;
        poll.stop();
        if (args[0] == QLatin1String("escape")) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QGuiApplication::sendEvent(cover, &key);
            return;
        }
        const bool right = args[0] == QLatin1String("right");
        const QPoint at =
            right ? QPoint(5, 5) : QPoint(args.value(1).toInt(), args.value(2).toInt());
        const Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
        QMouseEvent press(QEvent::MouseButtonPress, at, cover->mapToGlobal(at), button, button,
                          Qt::NoModifier);
        QGuiApplication::sendEvent(cover, &press);
    };
    QObject::connect(&poll, &QTimer::timeout, &app, act);

    // The target must be on the screen before the screen is grabbed.
    QTimer::singleShot(500, &app, [&] {
        ScreenColorPicker().Pick(QCursor(), [&](std::optional<TColor> color) {
            if (color)
                std::printf("picked %02X%02X%02X\n", GetRValue(*color), GetGValue(*color),
                            GetBValue(*color));
            else
                std::printf("nothing\n");
            std::fflush(stdout);
            app.quit();
        });
        poll.start(20);
    });
    QTimer::singleShot(20000, &app, [&] {
        std::printf("timeout\n");
        app.exit(1);
    });
    return app.exec();
}
