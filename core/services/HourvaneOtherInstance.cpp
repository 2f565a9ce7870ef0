/*
 * Lets one start per user claim a channel in the runtime folder; a later start hands its command
 * line to the holder instead and is told so. RegisterInstanceMessage has to run before the check,
 * since with an empty name CheckOtherInstance answers oisAlone without claiming anything. Text
 * from later starts comes in through the channel's callback and goes out as the Received signal of
 * the single InstanceMessages object.
 */
#include "core/services/HourvaneOtherInstance.h"

#include "platform/InstanceChannel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>

QString InstanceMessage;

TInstanceMessages& InstanceMessages()
{
    static TInstanceMessages messages;
    return messages;
}

namespace {

// Becomes null by itself when the application object deletes the channel, so no dangling pointer
// stays behind.
QPointer<TInstanceChannel> gChannel;

} // namespace

void RegisterInstanceMessage(const QString& name)
{
    InstanceMessage = name;
}

QString InstanceCommandLine(const QStringList& arguments)
{
    QString line;
    // Index 0 is the program itself: {"app", "-a", "b"} builds " -a b", trimmed below to "-a b".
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
    return CheckOtherInstance(5000) != oisAlone;
}

TOtherInstanceState CheckOtherInstance(int waitMs)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || InstanceMessage.isEmpty())
        return oisAlone;
    // A repeated call in the claiming process answers at once instead of competing with its own
    // channel.
    if (const TInstanceChannel* existing = gChannel.data(); existing && existing->Claimed())
        return oisAlone;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        return oisAlone;
    // Owned by the application object, so that the lock and the socket go when it does.
    auto* channel = new TInstanceChannel(folder, InstanceMessage, app);
    channel->OnMessage = [](const QString& commandLine) {
        Q_EMIT InstanceMessages().Received(commandLine);
    };
    switch (channel->ClaimOrHandOver(InstanceCommandLine(QCoreApplication::arguments()), waitMs)) {
    case TInstanceChannel::icClaimed:
        delete gChannel;
        gChannel = channel;
        return oisAlone;
    case TInstanceChannel::icHandedOver:
        delete channel;
        return oisHandedOver;
    case TInstanceChannel::icUnanswered:
        delete channel;
        return oisUnanswered;
    case TInstanceChannel::icFailed:
        // A failed claim counts as alone.
        break;
    }
    delete channel;
    return oisAlone;
}
