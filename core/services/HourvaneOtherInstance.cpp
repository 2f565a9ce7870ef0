#include "core/services/HourvaneOtherInstance.h"

#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

QString InstanceMessage;
std::function<void(const QString& commandLine)> OnInstanceMessage;

namespace {

QPointer<TInstanceChannel> gChannel;

} // namespace

void RegisterInstanceMessage(const QString& name)
{
    InstanceMessage = name;
}

QString InstanceCommandLine(const QStringList& arguments)
{
    QString line;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        line += QLatin1Char(' ') + arguments[i];
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line[first].unicode() <= ' ')
        ++first;
    while (last > first && line[last - 1].unicode() <= ' ')
        --last;
    return line.mid(first, last - first);
}

bool OtherInstanceRunning()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || InstanceMessage.isEmpty())
        return false;
    if (const TInstanceChannel* existing = gChannel.data(); existing && existing->Claimed())
        return false;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return false;
    // Owned by the application object, so that the lock and the socket go when it does.
    auto* channel = new TInstanceChannel(folder, InstanceMessage, app);
    channel->OnMessage = [](const QString& commandLine) {
        if (OnInstanceMessage)
            OnInstanceMessage(commandLine);
    };
    switch (channel->ClaimOrHandOver(InstanceCommandLine(QCoreApplication::arguments()))) {
    case TInstanceChannel::icClaimed:
        delete gChannel;
        gChannel = channel;
        return false;
    case TInstanceChannel::icHandedOver:
        delete channel;
        return true;
    case TInstanceChannel::icFailed:
        break;
    }
    delete channel;
    return false;
}
