#pragma once

#include <QObject>
#include <cstdint>
#include <unordered_set>
#include <vector>

class THourvane;

// What the model tells the screens, as Qt signals. Signals carry project serials, never
// pointers: a receiver looks the project up again (THourvane::ProjectBySerial), so a change
// that arrives after the project went finds nothing instead of a freed object.
//
// Outside a batch every notification is sent at once. Inside one (TEventBatch) they are
// collected, each signal and serial once, and sent in the order first raised when the
// outermost batch closes; a project that is gone by then gets no ProjectChanged or
// ActivitiesChanged. A muted object (the one of a root that only holds a model being read)
// sends nothing.
class THourvaneEvents : public QObject
{
    Q_OBJECT

public:
    explicit THourvaneEvents(const THourvane* root);
    ~THourvaneEvents() override;

    bool Muted() const { return fMuted; }
    // For good: a staged root's projects must never reach the live root's listeners, and a
    // root being torn down tells no one.
    void Mute()
    {
        fMuted = true;
        fPending.clear();
        fPendingKeys.clear();
    }
    bool Batching() const { return fBatchDepth > 0; }
    // True when the open batch filed this project's ActivitiesChanged last: a loop over one
    // list's items asks this before anything dearer.
    bool ActivitiesPending(int64_t projectSerial) const
    {
        return fBatchDepth > 0 && !fPending.empty() && fLastKey == Key(ekActivities, projectSerial);
    }

    // The model's side: each sends, or files, one signal.
    void NotifyTimerState() { Post(ekTimerState, 0); }
    void NotifyProject(int64_t projectSerial) { Post(ekProject, projectSerial); }
    void NotifyProjects() { Post(ekProjects, 0); }
    void NotifyActivities(int64_t projectSerial) { Post(ekActivities, projectSerial); }
    void NotifyClients() { Post(ekClients, 0); }
    void NotifyInvoices() { Post(ekInvoices, 0); }
    void NotifyOptions() { Post(ekOptions, 0); }
    void NotifyTasks() { Post(ekTasks, 0); }
    void NotifyStatuses() { Post(ekStatuses, 0); }
    void NotifyInvoiceSettings() { Post(ekInvoiceSettings, 0); }
    void NotifyReportConfigs() { Post(ekReportConfigs, 0); }

Q_SIGNALS:
    // The running or parked activity changed (RaiseChange, a load, a removal that stopped it).
    void TimerStateChanged();
    // One project's own values: name, colour, icon, archive state, attributes, description,
    // category, client, role.
    void ProjectChanged(int64_t projectSerial);
    // The list itself: a project added, removed, moved or archived, or the whole list replaced
    // by a load (every earlier serial is then gone).
    void ProjectsChanged();
    // A project's activities were added, removed, marked modified or written (any value the
    // data file stores).
    void ActivitiesChanged(int64_t projectSerial);
    // A client added, removed or written, or the list's display mode.
    void ClientsChanged();
    // An invoice added, removed, sorted or written: its values, lines, copies or client copy;
    // also whether invoices are used at all.
    void InvoicesChanged();
    void OptionsChanged();
    // The global task list: a task added, removed, renamed, sorted or written. A project's own
    // tasks are its values (ProjectChanged).
    void TasksChanged();
    // The status list: a status added, removed, renamed or written.
    void StatusesChanged();
    // The issuer's invoice settings: company, address, payment details, file names, due
    // period, the stored filters.
    void InvoiceSettingsChanged();
    // The saved report settings: one added, removed, renamed or written.
    void ReportConfigsChanged();

private:
    friend class TEventBatch;

    enum TEventKind : uint8_t
    {
        ekTimerState,
        ekProject,
        ekProjects,
        ekActivities,
        ekClients,
        ekInvoices,
        ekOptions,
        ekTasks,
        ekStatuses,
        ekInvoiceSettings,
        ekReportConfigs,
        ekKindCount
    };
    struct TPendingEvent
    {
        TEventKind Kind;
        int64_t Serial;
    };

    static uint64_t Key(TEventKind kind, int64_t serial)
    {
        return (static_cast<uint64_t>(serial) * ekKindCount) + kind;
    }
    void Post(TEventKind kind, int64_t serial);
    void Send(TEventKind kind, int64_t serial);
    void Flush();

    const THourvane* fRoot;
    bool fMuted = false;
    int fBatchDepth = 0;
    std::vector<TPendingEvent> fPending;
    // Kind and serial in one key, so that a bulk change over many projects files each once
    // without a scan of what is pending.
    std::unordered_set<uint64_t> fPendingKeys;
    // The key filed last, while anything is pending.
    uint64_t fLastKey = 0;
};

// Holds the signals of bulk work (a load, a merge, a purge) until the work is done: while
// any batch on an events object is open its notifications are collected, and the outermost
// one sends them when it closes.
class TEventBatch
{
public:
    explicit TEventBatch(THourvaneEvents& events) : TEventBatch(&events) {}
    // Null holds nothing: a list outside the root's, a project not listed, no root.
    explicit TEventBatch(THourvaneEvents* events);
    ~TEventBatch();
    TEventBatch(const TEventBatch&) = delete;
    TEventBatch& operator=(const TEventBatch&) = delete;

private:
    THourvaneEvents* fEvents;
};

// The root's events; null without a root.
THourvaneEvents* EventsOf(const THourvane* root);
