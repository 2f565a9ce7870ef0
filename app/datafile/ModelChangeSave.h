#pragma once

#include <QObject>

#include <functional>

class THourvaneEvents;

// Every change a user makes reaches the disk within seconds, not at the next hourly save: each
// change of the model (a project's values, the project list, activities, clients, invoices and
// their settings, tasks, statuses, report settings, options) asks for the quick save, the one
// without backups that follows the timer road. The model tells every change it takes, by
// whichever road it came, so this hears the model alone. The timer road has its own listener,
// which also sees the parked activity.
class TModelChangeSave final : public QObject
{
    Q_OBJECT

public:
    // RequestSave asks for the quick save; it is called at every change and joins them into
    // one save.
    TModelChangeSave(THourvaneEvents& events, std::function<void()> requestSave,
                     QObject* parent = nullptr);

private:
    void Changed();

    std::function<void()> fRequestSave;
};
