#pragma once

#include <QObject>

#include <functional>

class THourvaneEvents;

// Every change a user makes reaches the disk within seconds, not at the next hourly save: each
// change of the model (a project's values, the project list, activities, clients, invoices,
// options) asks for the quick save, the one without backups that follows the timer road. A
// screen whose changes the model does not announce (the task and status lists) says so
// through Changed. The timer road has its own listener, which also sees the parked activity.
class TModelChangeSave final : public QObject
{
    Q_OBJECT

public:
    // RequestSave asks for the quick save; it is called at every change and joins them into
    // one save.
    TModelChangeSave(THourvaneEvents& events, std::function<void()> requestSave,
                     QObject* parent = nullptr);

    // A change a screen made that the model does not announce.
    void Changed();

private:
    std::function<void()> fRequestSave;
};
