// hv_dropdown_probe: the drop-down host on a real X11 desktop (the test starts the X server, the
// window manager and a bottom panel). It opens a drop-down under a button near the bottom of
// the work area, presses with xdotool where a user would, and prints one line per check:
// "<name> <0|1>".

#include "controls/DropDownFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

namespace {

class TProbeFrame : public TDropDownFrameBase
{
public:
    TProbeFrame()
    {
        auto* layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Combo = new QComboBox(this);
        Combo->addItems(
            {QStringLiteral("Customers"), QStringLiteral("Internal"), QStringLiteral("Research")});
        layout->addWidget(Edit);
        layout->addWidget(Combo);
        layout->addStretch(1);
        Menu = new QMenu(this);
        Menu->addAction(QStringLiteral("R&&D"))->setCheckable(true);
        Menu->addAction(QStringLiteral("Urgent"))->setCheckable(true);
        resize(260, 300);
    }
    QLineEdit* Edit;
    QComboBox* Combo;
    QMenu* Menu;
};

void Say(const char* name, bool value)
{
    std::printf("%s %d\n", name, value ? 1 : 0);
    std::fflush(stdout);
}

bool WaitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void Pause(int ms)
{
    WaitFor([] { return false; }, ms);
}

void Click(const QPoint& global)
{
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(global.x()),
                       QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen->availableGeometry();
    Say("panel", work.bottom() < screen->geometry().bottom());

    QWidget main;
    main.setWindowTitle(QStringLiteral("Probe"));
    auto* button = new QPushButton(QStringLiteral("Settings"), &main);
    button->setGeometry(300, 160, 90, 26);
    auto* other = new QLineEdit(&main);
    other->setGeometry(10, 10, 120, 24);
    main.resize(420, 200);
    main.move(work.left() + 20, work.bottom() - 220);
    main.show();
    main.activateWindow();
    WaitFor([&] { return main.isActiveWindow(); }, 5000);
    Pause(300);

    QPointer<TProbeFrame> frame;
    int opened = 0;
    const auto open = [&] {
        if (!TDropDownFrame::CanClick(button))
            return;
        ++opened;
        frame = new TProbeFrame;
        TDropDownFrame::Execute(button, nullptr, frame, true, true, true);
    };
    QObject::connect(button, &QPushButton::clicked, open);
    const auto host = [&]() -> TDropDownFrame* {
        return frame ? TDropDownFrame::HostOf(frame) : nullptr;
    };
    const auto shown = [&] { return host() && host()->isVisible(); };

    // Near the bottom: upwards, inside the work area, above the panel.
    open();
    WaitFor([&] { return shown() && QApplication::activeWindow() == host(); }, 3000);
    Pause(200);
    const QRect placed = shown() ? host()->frameGeometry() : QRect();
    const QRect caller(button->mapToGlobal(QPoint(0, 0)), button->size());
    Say("upwards", placed.isValid() && placed.bottom() < caller.top());
    Say("inside-workarea", placed.isValid() && work.contains(placed));

    // A press into our main window (left of the drop-down, which stands over its right part)
    // closes it.
    Click(main.mapToGlobal(QPoint(40, 100)));
    Say("main-click-closes", WaitFor([&] { return frame.isNull(); }, 10000));

    // A press on the opening button closes it and does not open it again.
    Pause(1100);
    open();
    WaitFor(shown, 10000);
    Pause(200);
    const int before = opened;
    Click(button->mapToGlobal(QPoint(45, 13)));
    Say("button-click-closes", WaitFor([&] { return frame.isNull(); }, 10000));
    Pause(400);
    Say("button-click-no-reopen", opened == before && frame.isNull());

    // A press into another program's window closes it.
    Pause(1100);
    QProcess xmessage;
    xmessage.start(QStringLiteral("xmessage"),
                   {QStringLiteral("-geometry"),
                    QStringLiteral("+%1+%2").arg(work.right() - 300).arg(work.top() + 40),
                    QStringLiteral("another program")});
    Pause(800);
    open();
    WaitFor(shown, 10000);
    Pause(200);
    Click(QPoint(work.right() - 260, work.top() + 55));
    Say("other-program-click-closes", WaitFor([&] { return frame.isNull(); }, 10000));
    xmessage.kill();
    xmessage.waitForFinished(2000);

    // Our own popups keep it: the category list, the tag menu, an update's message box.
    Pause(1100);
    open();
    WaitFor(shown, 10000);
    Pause(200);
    if (frame) {
        frame->Combo->showPopup();
        Pause(400);
        if (QWidget* popup = QApplication::activePopupWidget())
            Click(popup->mapToGlobal(QPoint(20, popup->height() - 10)));
        Pause(400);
    }
    Say("category-list-keeps", shown());
    if (frame) {
        frame->Menu->popup(frame->mapToGlobal(QPoint(10, 60)));
        Pause(300);
        Click(frame->Menu->mapToGlobal(QPoint(20, 10)));
        Pause(400);
    }
    Say("tag-menu-keeps", shown());
    if (frame) {
        frame->StartUpdate();
        // Owned by the frame as the update's boxes are; freed before the frame.
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Probe"),
                                    QStringLiteral("Are you sure?"),
                                    QMessageBox::Yes | QMessageBox::No, frame);
        box->show();
        WaitFor([&] { return box->isActiveWindow(); }, 10000);
        Pause(300);
        Click(box->mapToGlobal(QPoint(box->width() / 2, 15)));
        Pause(300);
        delete box;
        frame->StopUpdate();
        Pause(600);
    }
    Say("message-box-keeps", shown());
    if (host())
        host()->close();
    Pause(200);
    return 0;
}
