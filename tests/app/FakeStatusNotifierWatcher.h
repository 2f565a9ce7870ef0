#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The watcher side of the StatusNotifier protocol, as a panel provides it: what Qt needs of it
// to hand the tray icon over is that a host is there and that items register.
class TFakeStatusNotifierWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return Items; }

    QStringList Items;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { Items << service; }
    void RegisterStatusNotifierHost(const QString&) {}
};
