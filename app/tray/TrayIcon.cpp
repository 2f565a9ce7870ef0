/*
 * Passes the shell's tray calls on to a QSystemTrayIcon and turns that icon's signals into the
 * OnClick and OnMessageClicked callbacks.
 */
#include "app/tray/TrayIcon.h"

#include <QSystemTrayIcon>

namespace {

QSystemTrayIcon::MessageIcon ToMessageIcon(TBalloonFlags flags)
{
    switch (flags) {
    case bfInfo:
        return QSystemTrayIcon::Information;
    case bfWarning:
        return QSystemTrayIcon::Warning;
    case bfError:
        return QSystemTrayIcon::Critical;
    // No default branch, so the compiler can warn when a new flag is not handled here.
    case bfNone:
        break;
    }
    return QSystemTrayIcon::NoIcon;
}

} // namespace

TSystemTrayIcon::TSystemTrayIcon() : fIcon(std::make_unique<QSystemTrayIcon>())
{
    // The callbacks are looked up at each click, so they may be set or replaced later. Capturing
    // this is sound because fIcon, the sender, is owned by this object and dies with it.
    QObject::connect(fIcon.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && OnClick)
                             OnClick();
                     });
    QObject::connect(fIcon.get(), &QSystemTrayIcon::messageClicked, [this] {
        if (OnMessageClicked)
            OnMessageClicked();
    });
}

// Defined here because the header only forward-declares QSystemTrayIcon, and unique_ptr needs the
// full type to delete it.
TSystemTrayIcon::~TSystemTrayIcon() = default;

bool TSystemTrayIcon::HostAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TSystemTrayIcon::SetVisible(bool visible)
{
    fIcon->setVisible(visible);
}

bool TSystemTrayIcon::Visible() const
{
    return fIcon->isVisible();
}

void TSystemTrayIcon::SetIcon(const QIcon& icon)
{
    fIcon->setIcon(icon);
}

void TSystemTrayIcon::SetToolTip(const QString& text)
{
    fIcon->setToolTip(text);
}

void TSystemTrayIcon::SetContextMenu(QMenu* menu)
{
    fIcon->setContextMenu(menu);
}

void TSystemTrayIcon::ShowMessage(const QString& title, const QString& text, TBalloonFlags flags,
                                  int timeOutMs)
{
    fIcon->showMessage(title, text, ToMessageIcon(flags), timeOutMs);
}

QRect TSystemTrayIcon::Geometry() const
{
    return fIcon->geometry();
}
