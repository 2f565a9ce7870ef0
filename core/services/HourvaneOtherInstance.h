#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The name under which the instances of the program find each other; the program entry
// registers "HVAN_APP_INST". Empty until registered.
extern QString InstanceMessage;

// Tells the running instance of each later start, on its main thread, with that start's
// command line; the main window brings its tray icon and popup up from it. One object for the
// process, as the channel it listens on is; a receiver's connection ends with the receiver.
class TInstanceMessages : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void Received(const QString& commandLine);

private:
    friend TInstanceMessages& InstanceMessages();
    TInstanceMessages() = default;
};
TInstanceMessages& InstanceMessages();

void RegisterInstanceMessage(const QString& name);

// True when another instance of the program runs for this user: the caller then ends. That
// instance was handed this start's command line, also when it did not answer within the wait
// (stopped, or busy in a long nested loop): the text waits in its socket until it runs again,
// and going on without the lock would make two instances on one data file. False when this
// start is the running instance from now on (it listens for later starts until the
// application object is destroyed), and also when the guard cannot work at all (no runtime
// folder, no name registered), so that the program starts normally. Needs the application
// object.
bool OtherInstanceRunning();

enum TOtherInstanceState
{
    oisAlone,      // this start is the running instance from now on (or the guard cannot work)
    oisHandedOver, // the running instance took this start's command line
    oisUnanswered  // an instance holds the lock but did not answer within the wait
};
// The same check with the third answer: the program entry ends on oisUnanswered too, since a
// second instance would write the same data file. Waits up to waitMs for a busy instance.
TOtherInstanceState CheckOtherInstance(int waitMs);

// The command line a later start hands over: the arguments after the program's own name, each
// led by a blank, with blanks and control characters trimmed from both ends.
QString InstanceCommandLine(const QStringList& arguments);
