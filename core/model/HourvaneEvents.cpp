#include "core/model/HourvaneEvents.h"

#include "core/model/HourvaneUnit.h"

#include <exception>

THourvaneEvents::THourvaneEvents(const THourvane* root) : fRoot(root)
{
}

THourvaneEvents::~THourvaneEvents() = default;

void THourvaneEvents::Post(TEventKind kind, int64_t serial)
{
    if (fMuted)
        return;
    if (fBatchDepth == 0) {
        Send(kind, serial);
        return;
    }
    const uint64_t key = Key(kind, serial);
    // A loop over one list's items posts one key again and again: no lookup for those.
    if (!fPending.empty() && key == fLastKey)
        return;
    fLastKey = key;
    if (fPendingKeys.insert(key).second)
        fPending.push_back({kind, serial});
}

void THourvaneEvents::Send(TEventKind kind, int64_t serial)
{
    switch (kind) {
    case ekTimerState:
        Q_EMIT TimerStateChanged();
        break;
    case ekProject:
        Q_EMIT ProjectChanged(serial);
        break;
    case ekProjects:
        Q_EMIT ProjectsChanged();
        break;
    case ekActivities:
        Q_EMIT ActivitiesChanged(serial);
        break;
    case ekClients:
        Q_EMIT ClientsChanged();
        break;
    case ekInvoices:
        Q_EMIT InvoicesChanged();
        break;
    case ekOptions:
        Q_EMIT OptionsChanged();
        break;
    case ekTasks:
        Q_EMIT TasksChanged();
        break;
    case ekStatuses:
        Q_EMIT StatusesChanged();
        break;
    case ekInvoiceSettings:
        Q_EMIT InvoiceSettingsChanged();
        break;
    case ekReportConfigs:
        Q_EMIT ReportConfigsChanged();
        break;
    case ekKindCount:
        break;
    }
}

void THourvaneEvents::Flush()
{
    // Taken out first: a receiver that changes the model again is told at once, after these.
    std::vector<TPendingEvent> pending;
    pending.swap(fPending);
    fPendingKeys.clear();
    std::exception_ptr first;
    for (const TPendingEvent& event : pending) {
        if (fMuted)
            break;
        // A receiver of an earlier signal may have removed the project.
        if ((event.Kind == ekProject || event.Kind == ekActivities) &&
            (!fRoot || !fRoot->ProjectBySerial(event.Serial)))
            continue;
        try {
            Send(event.Kind, event.Serial);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    // The batch closes in a destructor, which must not throw: a receiver's exception goes to
    // the event loop, where the application reports it, and the other receivers still hear.
    if (first)
        QMetaObject::invokeMethod(
            this, [first] { std::rethrow_exception(first); }, Qt::QueuedConnection);
}

TEventBatch::TEventBatch(THourvaneEvents* events) : fEvents(events)
{
    if (fEvents)
        ++fEvents->fBatchDepth;
}

TEventBatch::~TEventBatch()
{
    if (!fEvents || --fEvents->fBatchDepth > 0)
        return;
    try {
        fEvents->Flush();
    } catch (...) {
        // Only the queuing of a receiver's exception can get here; nothing more to tell.
    }
}

THourvaneEvents* EventsOf(const THourvane* root)
{
    return root ? &root->Events() : nullptr;
}
