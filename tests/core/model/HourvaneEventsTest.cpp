// The model's signals: which edit raises which, once, with which serial; bulk work (a load,
// a merge) heard once at its end, a failed load not at all; project serials.

#include "core/model/HourvaneEvents.h"
#include "DataFileTestSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/NumberText.h"

#include <QSignalSpy>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

using hvdata::TRootTest;

// Every signal of one events object, heard in one list: "Name" or "Name(x)", where x is
// "p" for the serial of the project under test and the number for any other one.
class TEventLog
{
public:
    // EveryKind also hears the lists' own signals (tasks, statuses, invoice settings, report
    // settings).
    TEventLog(THourvaneEvents& events, int64_t serial, bool everyKind = false) : fSerial(serial)
    {
        // The signals are connected one by one, yet the order here does not matter to the tests:
        // fHeard follows the order in which the signals are raised.
        Listen(events, &THourvaneEvents::TimerStateChanged, "TimerStateChanged");
        Listen(events, &THourvaneEvents::ProjectsChanged, "ProjectsChanged");
        Listen(events, &THourvaneEvents::ClientsChanged, "ClientsChanged");
        Listen(events, &THourvaneEvents::InvoicesChanged, "InvoicesChanged");
        Listen(events, &THourvaneEvents::OptionsChanged, "OptionsChanged");
        ListenWithSerial(events, &THourvaneEvents::ProjectChanged, "ProjectChanged");
        ListenWithSerial(events, &THourvaneEvents::ActivitiesChanged, "ActivitiesChanged");
        // Without everyKind the four signals below are not connected, so a test that leaves it off
        // cannot notice one of them raised beside those it expects. Tests about tasks, statuses,
        // invoice settings or report settings must pass true.
        if (everyKind) {
            Listen(events, &THourvaneEvents::TasksChanged, "TasksChanged");
            Listen(events, &THourvaneEvents::StatusesChanged, "StatusesChanged");
            Listen(events, &THourvaneEvents::InvoiceSettingsChanged, "InvoiceSettingsChanged");
            Listen(events, &THourvaneEvents::ReportConfigsChanged, "ReportConfigsChanged");
        }
    }
    // The lambdas hold this log's address and were connected without a context object, so Qt would
    // not drop them when the log dies. The events object usually lives longer than the log, and a
    // later signal would then append to a list that is gone.
    ~TEventLog()
    {
        for (const QMetaObject::Connection& c : fConnections)
            QObject::disconnect(c);
    }
    // A copy would hold the same connection handles and cut them when it dies, while the lambdas
    // would go on writing to the original.
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    // The list is returned by value, so a test can sort what it gets without disturbing the order
    // kept here. Clear empties the list but leaves the connections standing, which lets a test
    // hear a second phase with the same log.
    QStringList Heard() const { return fHeard; }
    void Clear() { fHeard.clear(); }

private:
    // The member pointer type admits signals without an argument; those that carry a serial go
    // through ListenWithSerial. A functor connected without a context object is called directly by
    // the emit, so the list is complete as soon as an edit or a closing batch returns, with no
    // event loop to run.
    void Listen(THourvaneEvents& events, void (THourvaneEvents::*signal)(), const char* name)
    {
        // The text is captured by value because the lambda outlives this call.
        const QString text = QString::fromLatin1(name);
        fConnections.push_back(
            QObject::connect(&events, signal, [this, text] { fHeard.append(text); }));
    }
    void ListenWithSerial(THourvaneEvents& events, void (THourvaneEvents::*signal)(int64_t),
                          const char* name)
    {
        const QString text = QString::fromLatin1(name);
        fConnections.push_back(QObject::connect(&events, signal, [this, text](int64_t serial) {
            // With fSerial 5, a signal for project 5 is logged as "ProjectChanged(p)" and one for
            // project 6 as "ProjectChanged(6)". The expected lists can so be written without
            // knowing the numbers, and a signal sent for the wrong project still shows.
            const QString which = serial == fSerial ? QStringLiteral("p") : QString::number(serial);
            fHeard.append(QStringLiteral("%1(%2)").arg(text, which));
        }));
    }

    // A plain number, taken once at construction. It stays good after the project is removed or
    // replaced by a load, where a project pointer would not.
    int64_t fSerial;
    QStringList fHeard;
    // Kept for the destructor, which needs the handles to cut the connections again.
    std::vector<QMetaObject::Connection> fConnections;
};

// Gives a test a root with two projects, of which Project has one activity, a client and a
// task-free start, plus one invoice. The table tests call TearDown and SetUp themselves between
// rows, so whatever is built here must be rebuilt completely by a second call, and nothing may be
// kept from one row to the next.
class THourvaneEventsTest : public TRootTest
{
protected:
    void SetUp() override
    {
        // The base comes first, as the lines below already work on Root.
        TRootTest::SetUp();
        Root->GenerateUserID();
        // Other is added before Project. The moves between positions 0 and 1, and the failed
        // load's path to the activity in "Project[1]", depend on this order.
        Other = AddProject(QStringLiteral("Other"));
        Project = AddProject(QStringLiteral("Work"));
        // A date plus 0.375 of a day is 09:00, since 0.375 * 24 = 9. Project needs this activity:
        // many rows edit or delete Activities()[0].
        AddActivity(Project, EncodeDate(2024, 3, 11) + 0.375, 90, QString(), 10);
        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName(QStringLiteral("Client"));
        // The link from project to client is what makes deleting or renumbering the client raise
        // ProjectChanged(p) as well, and what makes clearing the project's client number a real
        // change.
        Project->SetClientNumber(client->Number());
        // The rows reach this invoice as Invoices()[0], to edit, number, fill or delete it.
        Root->Invoices().AddNew(QString());
    }

    // Both pointers are borrowed from the root's project list. Removing the project, clearing the
    // list or loading a file ends their use, so a test that needs the serial afterwards reads it
    // first.
    THourvaneProject* Project = nullptr;
    THourvaneProject* Other = nullptr;
};

// One edit, and every signal it must raise, each once.
TEST_F(THourvaneEventsTest, EachEditRaisesItsSignalsOnceWithTheProjectsSerial)
{
    using TEdit = std::function<void(THourvane&, THourvaneProject&)>;
    // The edits get the root and the project as arguments and do not capture them: the table is
    // built once, while the fixture is rebuilt for each row, so a pointer captured here would
    // belong to a model already torn down.
    const struct
    {
        const char* Name;
        TEdit Edit;
        QStringList Expected;
    } cases[] = {
        {"name",
         [](THourvane&, THourvaneProject& p) { p.SetName(QStringLiteral("New")); },
         {"ProjectChanged(p)"}},
        {"unique name taken",
         [](THourvane&, THourvaneProject& p) { p.SetUniqueName(QStringLiteral("Other")); },
         {"ProjectChanged(p)"}},
        {"colour",
         [](THourvane&, THourvaneProject& p) { p.SetColor(0x00123456); },
         {"ProjectChanged(p)"}},
        {"colour field",
         [](THourvane&, THourvaneProject& p) { p.SetColorField(0x00123456); },
         {"ProjectChanged(p)"}},
        {"archive",
         [](THourvane&, THourvaneProject& p) { p.SetArchived(true); },
         {"ProjectChanged(p)", "ProjectsChanged"}},
        {"attributes",
         [](THourvane&, THourvaneProject& p) { p.SetAttributes(QStringLiteral("a;b")); },
         {"ProjectChanged(p)"}},
        {"description",
         [](THourvane&, THourvaneProject& p) { p.SetDescription(QStringLiteral("!red;flag")); },
         {"ProjectChanged(p)"}},
        {"category",
         [](THourvane&, THourvaneProject& p) { p.SetCategory(QStringLiteral("c")); },
         {"ProjectChanged(p)"}},
        {"client",
         [](THourvane&, THourvaneProject& p) { p.SetClientNumber(QString()); },
         {"ProjectChanged(p)"}},
        {"own tasks",
         [](THourvane&, THourvaneProject& p) { p.CopyProjectTasks(); },
         {"ProjectChanged(p)"}},
        {"project added",
         [](THourvane& r, THourvaneProject&) { r.Projects().Add(); },
         {"ProjectsChanged"}},
        {"project moved",
         [](THourvane& r, THourvaneProject&) { r.Projects().Move(1, 0); },
         {"ProjectsChanged"}},
        {"project removed",
         [](THourvane& r, THourvaneProject& p) { r.Projects().RemoveProject(&p, true); },
         {"ProjectsChanged"}},
        {"activity added",
         [](THourvane&, THourvaneProject& p) { p.Activities().Add(true); },
         {"ActivitiesChanged(p)"}},
        {"activity inserted",
         [](THourvane&, THourvaneProject& p) {
             p.Activities().InsertActivity(QStringLiteral("t"), NotGiven, NotGiven);
         },
         {"ActivitiesChanged(p)"}},
        {"activity marked modified",
         [](THourvane&, THourvaneProject& p) { p.Activities()[0]->SetModified(); },
         {"ActivitiesChanged(p)"}},
        {"activity deleted",
         [](THourvane&, THourvaneProject& p) { p.Activities().Delete(0); },
         {"ActivitiesChanged(p)"}},
        {"timer started",
         [](THourvane&, THourvaneProject& p) { p.SetActive(true); },
         {"ActivitiesChanged(p)", "TimerStateChanged"}},
        {"timer started in the past",
         [](THourvane&, THourvaneProject& p) { p.SetActivePast(true, Now() - 0.01); },
         {"ActivitiesChanged(p)", "TimerStateChanged"}},
        {"change raised",
         [](THourvane& r, THourvaneProject&) { r.RaiseChange(); },
         {"TimerStateChanged"}},
        {"option",
         [](THourvane& r, THourvaneProject&) { r.SetShowPrices(!r.ShowPrices()); },
         {"OptionsChanged"}},
        {"text option",
         [](THourvane& r, THourvaneProject&) { r.SetCurrency(QStringLiteral("CHF")); },
         {"OptionsChanged"}},
        {"popup position",
         [](THourvane& r, THourvaneProject&) { r.SetPopupPosition(dapTopLeft); },
         {"OptionsChanged"}},
        {"options whole",
         [](THourvane& r, THourvaneProject&) {
             // The options are taken as a copy, changed and handed back whole. Adding to the
             // current value makes sure that the new set differs whatever the default is; the
             // option rows that flip ShowPrices do so for the same reason.
             THourvaneOptions options = r.Options();
             options.MinimumDuration += 5;
             r.SetOptions(options);
         },
         {"OptionsChanged"}},
        {"client added",
         [](THourvane& r, THourvaneProject&) { r.Clients().AddNew(); },
         {"ClientsChanged"}},
        // The project named the client: it loses the number.
        {"client deleted",
         [](THourvane& r, THourvaneProject&) { r.Clients().DeleteClient(r.Clients()[0]); },
         {"ProjectChanged(p)", "ClientsChanged"}},
        {"invoice added",
         [](THourvane& r, THourvaneProject&) { r.Invoices().AddNew(QStringLiteral("X-1")); },
         {"InvoicesChanged"}},
        {"invoice deleted",
         [](THourvane& r, THourvaneProject&) { r.Invoices().DeleteInvoice(r.Invoices()[0]); },
         {"InvoicesChanged"}},
        // A value set again changes nothing, so no screen needs to hear it.
        {"same name", [](THourvane&, THourvaneProject& p) { p.SetName(p.Name()); }, {}},
        {"same colour", [](THourvane&, THourvaneProject& p) { p.SetColor(p.Color()); }, {}},
        {"same archive state", [](THourvane&, THourvaneProject& p) { p.SetArchived(false); }, {}},
        {"same option", [](THourvane& r, THourvaneProject&) { r.SetCurrency(r.Currency()); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The framework has called SetUp before the test body and calls TearDown after it, so each
        // row first tears down and then sets up. The calls stay paired, and no row sees the edits
        // of the one before it.
        TearDown();
        SetUp();
        // Read anew for each row, because SetUp has just made another Project.
        const int64_t serial = Project->Serial();
        // The log starts after SetUp, so what building the fixture raises is not counted against
        // the edit.
        TEventLog log(Root->Events(), serial);
        c.Edit(*Root, *Project);
        QStringList heard = log.Heard();
        QStringList expected = c.Expected;
        // Sorting frees the comparison from the order of the signals but keeps repeats: a
        // ProjectChanged(p) raised twice stays two entries and fails against an expected one.
        // Tests that care about order compare the unsorted list.
        heard.sort();
        expected.sort();
        EXPECT_EQ(heard, expected);
    }
}

// Every kind of stored change made through the model's own operations, whoever calls them, is
// told by the model: each raises its signal once (a change of many steps once for all), a value
// set again as it was raises nothing, and a list or item that is not the root's (a copy, an
// item not yet added) tells no one. The save and the screens hear nothing else.
TEST_F(THourvaneEventsTest, EveryStoredChangeIsToldByTheModelOnce)
{
    using TStep = std::function<void(THourvane&, THourvaneProject&)>;
    // A step that does nothing, not an empty std::function: Prepare is called for each row without
    // a test, and calling an empty one would throw.
    const TStep none = [](THourvane&, THourvaneProject&) {};
    // Looks the invoice up when it is called, in the root it is given. The rows capture this small
    // lambda by value, so it always finds the invoice of the current fixture.
    const auto invoice = [](THourvane& r) { return r.Invoices()[0]; };
    // Prepare runs before the log is opened and Edit after it. A row that needs an item to change
    // or remove adds it in Prepare, so that the signal of the adding is not mixed with the one
    // under test.
    const struct
    {
        const char* Name;
        TStep Prepare; // not heard
        TStep Edit;
        QStringList Expected;
    } cases[] = {
        // Projects and activities.
        {"project cloud id",
         none,
         [](THourvane&, THourvaneProject& p) { p.SetdbID(7); },
         {"ProjectChanged(p)"}},
        {"project sync time",
         none,
         [](THourvane&, THourvaneProject& p) { p.SetLastSyncTime(99); },
         {"ProjectChanged(p)"}},
        {"project cloud settings",
         none,
         [](THourvane&, THourvaneProject& p) {
             p.SetCloudSettings(QStringLiteral("PriceOption=1;Invoicer=1"));
         },
         {"ProjectChanged(p)"}},
        {"project cloud settings edited on a copy",
         none,
         [](THourvane&, THourvaneProject& p) {
             // The settings are a copy, so SetPriceUsage on them concerns no project yet. The one
             // signal expected comes from handing them back, which is the way to change a single
             // setting.
             THourvaneCloudSettings settings = p.CloudSettings();
             settings.SetPriceUsage(puReadonly);
             p.SetCloudSettings(settings);
         },
         {"ProjectChanged(p)"}},
        {"same cloud settings",
         [](THourvane&, THourvaneProject& p) {
             // Prepare writes the same text that Edit writes again, so Edit meets a stored value
             // equal to its own and must stay silent.
             p.SetCloudSettings(QStringLiteral("PriceOption=1"));
         },
         [](THourvane&, THourvaneProject& p) {
             p.SetCloudSettings(QStringLiteral("PriceOption=1"));
         },
         {}},
        {"project own task added",
         none,
         [](THourvane&, THourvaneProject& p) { p.ProjectTasks().Add(QStringLiteral("Own")); },
         {"ProjectChanged(p)"}},
        {"project own task price",
         [](THourvane&, THourvaneProject& p) { p.ProjectTasks().Add(QStringLiteral("Own")); },
         [](THourvane&, THourvaneProject& p) { p.ProjectTasks()[0]->SetPrice(12); },
         {"ProjectChanged(p)"}},
        {"activity inserted",
         none,
         [](THourvane&, THourvaneProject& p) {
             p.Activities().InsertActivity(QStringLiteral("t"), NotGiven, NotGiven);
         },
         {"ActivitiesChanged(p)"}},
        // An activity's stored values, each set alone, as a road that never marks it would.
        {"activity description",
         none,
         [](THourvane&, THourvaneProject& p) {
             // No SetModified follows here: the setter has to tell of the change by itself.
             p.Activities()[0]->SetDescription(QStringLiteral("edited"));
         },
         {"ActivitiesChanged(p)"}},
        {"activity edited and marked in one burst",
         none,
         [](THourvane& r, THourvaneProject& p) {
             // The description and the mark would each raise ActivitiesChanged if they stood
             // alone. The batch lives until the lambda returns and folds the two into one.
             const TEventBatch batch(r.Events());
             p.Activities()[0]->SetDescription(QStringLiteral("edited"));
             p.Activities()[0]->SetModified();
         },
         {"ActivitiesChanged(p)"}},
        {"activity times",
         none,
         [](THourvane&, THourvaneProject& p) { p.Activities()[0]->SetStartTime(45000.25); },
         {"ActivitiesChanged(p)"}},
        {"activity end",
         none,
         [](THourvane&, THourvaneProject& p) { p.Activities()[0]->SetEndTime(45000.5); },
         {"ActivitiesChanged(p)"}},
        {"activity price",
         none,
         [](THourvane&, THourvaneProject& p) { p.Activities()[0]->SetPrice(77.5); },
         {"ActivitiesChanged(p)"}},
        {"activity task",
         none,
         [](THourvane&, THourvaneProject& p) {
             p.Activities()[0]->SetTaskName(QStringLiteral("Travel"));
         },
         {"ActivitiesChanged(p)"}},
        {"activity status",
         none,
         [](THourvane& r, THourvaneProject& p) {
             p.Activities()[0]->SetStatus(r.Statuses().GetDefaultStatusName(ptsClosed));
         },
         {"ActivitiesChanged(p)"}},
        {"activity invoice number",
         none,
         [](THourvane&, THourvaneProject& p) {
             p.Activities()[0]->SetInvoiceNumber(QStringLiteral("X-9"));
         },
         {"ActivitiesChanged(p)"}},
        {"activity cloud state",
         none,
         [](THourvane&, THourvaneProject& p) {
             // Two setters without a batch make two changes, and so two signals are expected. Set
             // beside the burst above, this shows that folding is the work of the batch and that
             // the log does not hide repeats.
             p.Activities()[0]->SetdbID(4711);
             p.Activities()[0]->SetModifiedState(msPending);
         },
         {"ActivitiesChanged(p)", "ActivitiesChanged(p)"}},
        {"activity values set again",
         [](THourvane&, THourvaneProject& p) {
             // The task is named in Prepare, so the second write below repeats a task that was
             // really set and not just the state of a new activity.
             p.Activities()[0]->SetTaskName(QStringLiteral("Travel"));
         },
         [](THourvane&, THourvaneProject& p) {
             THourvaneActivity& a = *p.Activities()[0];
             // Each value is read and written straight back. All five setters must notice that
             // nothing differs, as a single signal from one of them fails the row.
             a.SetDescription(QString(a.Description()));
             a.SetStartTime(a.StartTime());
             a.SetPrice(a.Price());
             a.SetTaskName(QString(a.TaskName()));
             a.SetStatus(QString(a.Status()));
         },
         {}},
        {"an activity outside a listed project",
         none,
         [](THourvane& r, THourvaneProject&) {
             // The project knows the root but is not in its project list, and that list is what
             // counts. It is destroyed at the end of the lambda while the log still listens, so
             // its going must be silent too.
             THourvaneProject loose(&r);
             loose.Activities().Add(true)->SetDescription(QStringLiteral("loose"));
         },
         {}},
        // The global tasks.
        {"task added",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks().Add("Design"); },
         {"TasksChanged"}},
        {"task price",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[0]->SetPrice(80); },
         {"TasksChanged"}},
        {"task VAT",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[0]->SetVAT(0.2); },
         {"TasksChanged"}},
        {"task type",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[0]->SetTaskType(ttFixPrice); },
         {"TasksChanged"}},
        {"task default",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[1]->SetIsDefault(true); },
         {"TasksChanged"}},
        {"task cloud id",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[0]->SetdbID(5); },
         {"TasksChanged"}},
        {"task renamed",
         none,
         [](THourvane& r, THourvaneProject&) { r.ChangeTaskName("Travel", "Journey"); },
         {"TasksChanged"}},
        {"task removed",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks().Delete(1); },
         {"TasksChanged"}},
        {"tasks in one batch",
         none,
         [](THourvane& r, THourvaneProject&) {
             // Adding 1 changes each price whatever it was, for instance 50 to 51 and 30 to 31 for
             // the two tasks added before the row. With the new task that makes at least three
             // changes, told as one.
             const TEventBatch batch(r.Events());
             for (const auto& task : r.Tasks())
                 task->SetPrice(task->Price() + 1);
             r.Tasks().Add(QStringLiteral("Design"));
         },
         {"TasksChanged"}},
        // Statuses.
        {"status added",
         none,
         [](THourvane& r, THourvaneProject&) { r.Statuses().Add(QStringLiteral("Review")); },
         {"StatusesChanged"}},
        {"status type",
         [](THourvane& r, THourvaneProject&) { r.Statuses().Add(QStringLiteral("Review")); },
         [](THourvane& r, THourvaneProject&) { r.Statuses()[2]->SetStatusType(ptsClosed); },
         {"StatusesChanged"}},
        {"status default",
         [](THourvane& r, THourvaneProject&) { r.Statuses().Add(QStringLiteral("Review")); },
         [](THourvane& r, THourvaneProject&) { r.Statuses()[2]->SetIsDefault(true); },
         {"StatusesChanged"}},
        {"status removed",
         [](THourvane& r, THourvaneProject&) { r.Statuses().Add(QStringLiteral("Review")); },
         [](THourvane& r, THourvaneProject&) { r.Statuses().Delete(QStringLiteral("Review")); },
         {"StatusesChanged"}},
        {"status renamed",
         none,
         [](THourvane& r, THourvaneProject&) { r.ChangeStatusName("Closed", "Done"); },
         {"StatusesChanged"}},
        // Clients.
        {"client name",
         none,
         [](THourvane& r, THourvaneProject&) { r.Clients()[0]->SetName(QStringLiteral("N")); },
         {"ClientsChanged"}},
        {"client tax number",
         none,
         [](THourvane& r, THourvaneProject&) {
             r.Clients()[0]->SetTaxNumber(QStringLiteral("NL1"));
         },
         {"ClientsChanged"}},
        {"client display",
         none,
         [](THourvane& r, THourvaneProject&) { r.Clients().SetDisplayMode(cdmContactName); },
         {"ClientsChanged"}},
        // The project carries the number too.
        {"client renumbered",
         none,
         [](THourvane& r, THourvaneProject&) {
             r.Clients()[0]->ChangeClientNumber(QStringLiteral("C-9"));
         },
         {"ClientsChanged", "ProjectChanged(p)"}},
        // Invoices, their lines and copies.
        {"invoice description",
         none,
         [invoice](THourvane& r, THourvaneProject&) {
             invoice(r)->SetDescription(QStringLiteral("d"));
         },
         {"InvoicesChanged"}},
        {"invoice status",
         none,
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->SetStatus(isSubmitted); },
         {"InvoicesChanged"}},
        {"invoice client",
         none,
         [invoice](THourvane& r, THourvaneProject&) {
             invoice(r)->SetClientNumber(r.Clients()[0]->Number());
         },
         {"InvoicesChanged"}},
        {"invoice due period",
         none,
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->SetDuePeriod(45); },
         {"InvoicesChanged"}},
        {"invoice renumbered",
         none,
         [invoice](THourvane& r, THourvaneProject&) {
             invoice(r)->ChangeInvoiceNumber(QStringLiteral("Z-1"));
         },
         {"InvoicesChanged"}},
        {"invoice line added",
         none,
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->Items().Add(); },
         {"InvoicesChanged"}},
        {"invoice line price",
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->Items().Add(); },
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->Items()[0]->SetPrice(9); },
         {"InvoicesChanged"}},
        {"invoice line removed",
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->Items().Add(); },
         [invoice](THourvane& r, THourvaneProject&) { invoice(r)->Items().Delete(0); },
         {"InvoicesChanged"}},
        {"invoice copy added",
         none,
         [invoice](THourvane& r, THourvaneProject& p) {
             // The invoice is handed the project's activity to copy from. The project's own list
             // does not change by this, hence no ActivitiesChanged(p).
             invoice(r)->Activities().AddActivity(*p.Activities()[0]);
         },
         {"InvoicesChanged"}},
        // The activity takes the number; the invoice's copies follow once.
        {"invoice copies follow their activities",
         none,
         [invoice](THourvane& r, THourvaneProject& p) {
             // The number must be on the activity before the invoice is brought up to date, since
             // the invoice takes its copies from the activities that carry its number. The batch
             // covers the whole chain, so the steps come out as one signal for the project's
             // activities and one for the invoices.
             const TEventBatch batch(r.Events());
             p.Activities()[0]->SetInvoiceNumber(invoice(r)->Number());
             p.Activities()[0]->SetModified();
             r.Invoices().UpdateInvoiceItems(nullptr);
             invoice(r)->ComputeInvoiceEntries(false);
         },
         {"ActivitiesChanged(p)", "InvoicesChanged"}},
        {"invoice added",
         none,
         [](THourvane& r, THourvaneProject&) { r.Invoices().AddNew(QStringLiteral("X-1")); },
         {"InvoicesChanged"}},
        // The invoice settings.
        {"invoice company",
         none,
         [](THourvane& r, THourvaneProject&) { r.Invoices().SetCompany(QStringLiteral("Co")); },
         {"InvoiceSettingsChanged"}},
        {"invoice payment text",
         none,
         [](THourvane& r, THourvaneProject&) {
             r.Invoices().SetPaymentInformation(QStringLiteral("IBAN"));
         },
         {"InvoiceSettingsChanged"}},
        {"invoice default due period",
         none,
         [](THourvane& r, THourvaneProject&) { r.Invoices().SetDefaultDuePeriod(60); },
         {"InvoiceSettingsChanged"}},
        {"invoice stored filter",
         none,
         [](THourvane& r, THourvaneProject&) {
             r.Invoices().SetFilterSettings(QStringLiteral("x"));
         },
         {"InvoiceSettingsChanged"}},
        // Saved report settings.
        {"report setting added",
         none,
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Add(); },
         {"ReportConfigsChanged"}},
        {"report setting renamed",
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Add(); },
         [](THourvane& r, THourvaneProject&) {
             r.ReportConfigs()[0]->SetName(QStringLiteral("Monthly"));
         },
         {"ReportConfigsChanged"}},
        {"report setting written",
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Add(); },
         [](THourvane& r, THourvaneProject&) {
             // The node is a local that lives just for this call; the report setting is changed by
             // SetData and not by writing to a node it already holds.
             TTreeFilerNode data;
             data.WriteString(QStringLiteral("Period"), QStringLiteral("3"));
             r.ReportConfigs()[0]->SetData(data);
         },
         {"ReportConfigsChanged"}},
        {"report setting removed",
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Add(); },
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Delete(0); },
         {"ReportConfigsChanged"}},
        // Options.
        {"option",
         none,
         [](THourvane& r, THourvaneProject&) { r.SetCurrency(QStringLiteral("CHF")); },
         {"OptionsChanged"}},
        // A value set again as it was changes nothing.
        {"same task price",
         none,
         [](THourvane& r, THourvaneProject&) { r.Tasks()[0]->SetPrice(r.Tasks()[0]->Price()); },
         {}},
        {"same status type",
         none,
         [](THourvane& r, THourvaneProject&) {
             r.Statuses()[0]->SetStatusType(r.Statuses()[0]->StatusType());
         },
         {}},
        {"same client name",
         none,
         [](THourvane& r, THourvaneProject&) { r.Clients()[0]->SetName(r.Clients()[0]->Name()); },
         {}},
        {"same invoice description",
         none,
         [invoice](THourvane& r, THourvaneProject&) {
             invoice(r)->SetDescription(invoice(r)->Description());
         },
         {}},
        {"invoice copies rebuilt as they are",
         [invoice](THourvane& r, THourvaneProject& p) {
             // Runs the whole chain once unheard, so that the steps repeated in Edit rebuild
             // copies that already exist.
             p.Activities()[0]->SetInvoiceNumber(invoice(r)->Number());
             r.Invoices().UpdateInvoiceItems(nullptr);
             invoice(r)->ComputeInvoiceEntries(false);
             // Without a copy in the invoice the rebuild would have nothing to do, and its silence
             // would prove nothing. An ASSERT inside a lambda leaves just the lambda: the test is
             // marked as failed, but the loop still goes on to Edit.
             ASSERT_EQ(invoice(r)->Activities().Count(), 1);
         },
         [invoice](THourvane& r, THourvaneProject&) {
             // The copies are worked through again and their prices updated, with the same outcome
             // as before. A rebuild that reported its work instead of a difference would be heard
             // here.
             r.Invoices().UpdateInvoiceItems(nullptr);
             invoice(r)->ComputeInvoiceEntries(false);
             invoice(r)->UpdateActivityPrices();
         },
         {}},
        {"same company",
         none,
         [](THourvane& r, THourvaneProject&) { r.Invoices().SetCompany(r.Invoices().Company()); },
         {}},
        {"same report setting",
         [](THourvane& r, THourvaneProject&) { r.ReportConfigs().Add(); },
         [](THourvane& r, THourvaneProject&) {
             TTreeFilerNode same;
             // The data is copied into a node of its own, so SetData has to compare contents:
             // being given a different object is no reason for a signal.
             r.ReportConfigs()[0]->Data().CopyTo(same);
             r.ReportConfigs()[0]->SetData(same);
         },
         {}},
        // Lists and items that are not the root's tell no one.
        {"a copy of the task list",
         none,
         [](THourvane& r, THourvaneProject&) {
             // The list is made with the root and filled from the root's tasks, yet it is not the
             // list the root owns. Neither the filling nor the price set on its first task may be
             // heard.
             THourvaneTaskList copy(&r);
             copy.CopyFrom(r.Tasks());
             copy[0]->SetPrice(1);
         },
         {}},
        {"a status list of its own",
         none,
         [](THourvane& r, THourvaneProject&) {
             THourvaneStatusList own(&r);
             own.Add(QStringLiteral("Mine"))->SetStatusType(ptsClosed);
         },
         {}},
        {"a client list of its own",
         none,
         [](THourvane& r, THourvaneProject&) {
             THourvaneClientList own(&r);
             own.AddNew()->SetName(QStringLiteral("Elsewhere"));
         },
         {}},
        {"an invoice not yet added",
         none,
         [](THourvane& r, THourvaneProject&) {
             // The invoice is given the root's invoice list when built but has not been added to
             // it. Its line is checked as well, because a line's change would be told by way of
             // its invoice.
             THourvaneInvoice loose(&r.Invoices());
             loose.SetDescription(QStringLiteral("loose"));
             loose.Items().Add()->SetPrice(3);
         },
         {}},
        {"a task taken out of the list",
         none,
         [](THourvane& r, THourvaneProject&) {
             // Declared outside the block so that the task outlives the batch: it must still exist
             // when the price is set on it below.
             std::unique_ptr<THourvaneTask> out;
             {
                 const TEventBatch batch(r.Events());
                 // Extract passes ownership to the caller. The removal itself is a change of the
                 // list, and it accounts for the one TasksChanged the row expects.
                 out = r.Tasks().Extract(r.Tasks()[0]);
             }
             // The spy starts after the batch has sent its signal, so it counts what the detached
             // task raises and nothing of the removal. Were the task still tied to the list, the
             // spy would count one and the log would hold two entries.
             QSignalSpy spy(&r.Events(), &THourvaneEvents::TasksChanged);
             out->SetPrice(1234);
             EXPECT_EQ(spy.count(), 0);
         },
         {"TasksChanged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // Added before Prepare and the log, so unheard. The rows count on there being at least two
        // tasks, on a task named "Travel" to rename, and on prices that differ from the ones they
        // set.
        Root->Tasks().Add(QStringLiteral("Work"))->SetPrice(50);
        Root->Tasks().Add(QStringLiteral("Travel"))->SetPrice(30);
        c.Prepare(*Root, *Project);
        // Opened after Prepare and with every kind of signal, so a row also fails when its edit
        // stirs a list it should leave alone.
        TEventLog log(Root->Events(), Project->Serial(), true);
        c.Edit(*Root, *Project);
        QStringList heard = log.Heard();
        QStringList expected = c.Expected;
        heard.sort();
        expected.sort();
        EXPECT_EQ(heard, expected);
    }
}

// The model stores first and tells after: a listener connected directly, which reads the model
// the moment it hears, finds every value of the change in place, the lookups included.
TEST_F(THourvaneEventsTest, ADirectListenerReadsTheStateItWasToldOf)
{
    using TStep = std::function<void(THourvane&, THourvaneProject&)>;
    using TCheck = std::function<bool(THourvane&, THourvaneProject&)>;
    const TStep none = [](THourvane&, THourvaneProject&) {};
    // Check is run inside each signal the edit raises, not once after it. It must therefore hold
    // from the first signal on.
    const struct
    {
        const char* Name;
        TStep Prepare; // not heard
        TStep Edit;
        TCheck Check; // at every signal the edit raises
    } cases[] = {
        {"activity marked modified",
         [](THourvane&, THourvaneProject& p) {
             // Brings the activity and the project back to unmodified. Otherwise the check could
             // be true before the edit, and a signal sent too early would go unnoticed.
             p.Activities()[0]->SetModifiedState(msUnchanged);
             p.SetIsModified(false);
         },
         [](THourvane&, THourvaneProject& p) { p.Activities()[0]->SetModified(); },
         [](THourvane&, THourvaneProject& p) {
             // Marking an activity also marks its project. Both must be stored before the signal
             // goes out, so a listener never sees one without the other.
             return p.Activities()[0]->Modified() == msModified && p.IsModified();
         }},
        // The list has answered a lookup by number before, so it holds an index to rebuild.
        {"client number written",
         [](THourvane& r, THourvaneProject&) {
             ASSERT_NE(r.Clients().GetClientByNumber(r.Clients()[0]->Number()), nullptr);
         },
         [](THourvane& r, THourvaneProject&) { r.Clients()[0]->SetNumber(QStringLiteral("C-77")); },
         [](THourvane& r, THourvaneProject&) {
             // The lookup must lead to the same client under the new number at the moment of the
             // signal. An index still built on the old numbers would not find it.
             return r.Clients().GetClientByNumber(QStringLiteral("C-77")) == r.Clients()[0];
         }},
        {"client assigned whole",
         [](THourvane& r, THourvaneProject&) {
             ASSERT_NE(r.Clients().GetClientByNumber(r.Clients()[0]->Number()), nullptr);
         },
         [](THourvane& r, THourvaneProject&) {
             // The source belongs to no list; its values differ from the client's in several
             // fields. If Assign told after each field, the first signal would find the city or
             // the tax number still missing and the check would fail.
             THourvaneClient source;
             source.SetNumber(QStringLiteral("C-78"));
             source.SetName(QStringLiteral("Assigned"));
             source.SetCity(QStringLiteral("Utrecht"));
             source.SetTaxNumber(QStringLiteral("NL2"));
             r.Clients()[0]->Assign(source);
         },
         [](THourvane& r, THourvaneProject&) {
             const THourvaneClient* c = r.Clients().GetClientByNumber(QStringLiteral("C-78"));
             // The comparison with the listed client comes first and guards the two reads after
             // it: when the lookup finds nothing, c is null and the rest is not evaluated.
             return c == r.Clients()[0] && c->City() == QStringLiteral("Utrecht") &&
                    c->TaxNumber() == QStringLiteral("NL2");
         }},
        {"project cloud settings", none,
         [](THourvane&, THourvaneProject& p) {
             // The settings go in as text and are read back as an object, so that object must
             // already reflect the new text when ProjectChanged arrives.
             p.SetCloudSettings(QStringLiteral("PriceOption=1"));
         },
         [](THourvane&, THourvaneProject& p) { return p.CloudSettings().PriceOption() == poNone; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        c.Prepare(*Root, *Project);
        std::vector<bool> seen;
        // Holds references to this row's locals and records one answer per signal. It takes no
        // argument, which Qt allows for signals that carry a serial as well, so one lambda serves
        // all three.
        const auto check = [&] { seen.push_back(c.Check(*Root, *Project)); };
        THourvaneEvents& events = Root->Events();
        const QMetaObject::Connection connections[] = {
            QObject::connect(&events, &THourvaneEvents::ActivitiesChanged, check),
            QObject::connect(&events, &THourvaneEvents::ClientsChanged, check),
            QObject::connect(&events, &THourvaneEvents::ProjectChanged, check),
        };
        c.Edit(*Root, *Project);
        // The connections must be cut before seen and check go out of scope, since the events
        // object lives on until the next TearDown.
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
        // Needed beside the next check: with no signal at all there would be no false answer
        // either, and the row would pass without having tested anything.
        EXPECT_FALSE(seen.empty()) << "the change was told";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "heard before it was stored";
    }
}

// A removal that takes the running activity with it stops the timer: the tray must hear it.
TEST_F(THourvaneEventsTest, RemovalsThatTakeTheRunningActivityRaiseTheTimerState)
{
    // The row about the other project captures this and not Other itself, so the pointer is read
    // when the row runs, after SetUp has renewed it. The project rows expect no
    // ActivitiesChanged(p): the list that would be told of has gone with its project.
    const struct
    {
        const char* Name;
        std::function<void(THourvane&, THourvaneProject&)> Remove;
        QStringList Expected;
    } cases[] = {
        {"activity",
         [](THourvane& r, THourvaneProject& p) { p.Activities().Remove(r.ActiveActivity()); },
         {"ActivitiesChanged(p)", "TimerStateChanged"}},
        {"project",
         [](THourvane& r, THourvaneProject& p) { r.Projects().RemoveProject(&p, true); },
         {"ProjectsChanged", "TimerStateChanged"}},
        {"all projects",
         [](THourvane& r, THourvaneProject&) { r.Projects().Clear(); },
         {"ProjectsChanged", "TimerStateChanged"}},
        // The other project's removal leaves the timer running.
        {"another project",
         [this](THourvane& r, THourvaneProject&) { r.Projects().RemoveProject(Other, true); },
         {"ProjectsChanged"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        // Started before the log is opened, so the TimerStateChanged of the start is not taken for
        // that of the removal. The assertion after it makes sure there is a running activity to
        // lose.
        Project->SetActive(true);
        ASSERT_NE(Root->ActiveActivity(), nullptr);
        TEventLog log(Root->Events(), Project->Serial());
        c.Remove(*Root, *Project);
        QStringList heard = log.Heard();
        QStringList expected = c.Expected;
        heard.sort();
        expected.sort();
        EXPECT_EQ(heard, expected);
    }
}

// RaiseChange serves two kinds of listener, the one function assigned to OnChange and whatever is
// connected to TimerStateChanged. One call must reach both, each once.
TEST_F(THourvaneEventsTest, RaiseChangeStillCallsTheAssignedEvent)
{
    int calls = 0;
    Root->OnChange = [&](THourvane* sender) {
        EXPECT_EQ(sender, Root);
        ++calls;
    };
    QSignalSpy spy(&Root->Events(), &THourvaneEvents::TimerStateChanged);
    Root->RaiseChange();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(spy.count(), 1);
}

// --- Batches ---

TEST_F(THourvaneEventsTest, BatchSendsEachSignalOnceWhenTheOutermostCloses)
{
    // This test compares without sorting, because the order in which a batch sends is part of what
    // it checks.
    TEventLog log(Root->Events(), Project->Serial());
    {
        TEventBatch outer(Root->Events());
        Project->SetName(QStringLiteral("A"));
        Other->SetColor(0x00ABCDEF);
        {
            TEventBatch inner(Root->Events());
            // A second ProjectChanged(p) within the outer batch. It is folded into the one from
            // the first rename and keeps that one's place, ahead of the signal for Other.
            Project->SetName(QStringLiteral("B"));
            Root->SetShowPrices(!Root->ShowPrices());
            // Closing the inner batch must only lower the nesting: its signals wait with the outer
            // one's, which the check after the block confirms.
            Root->Projects().Move(0, 1);
        }
        EXPECT_TRUE(log.Heard().isEmpty()) << "an inner batch sends nothing";
        Project->Activities().Add(true);
        Project->Activities().Add(true);
        // OptionsChanged has been pending since the inner batch, so this repeat neither adds an
        // entry nor moves it. The eight edits of this test thus come out as five signals.
        Root->SetCurrency(QStringLiteral("X"));
    }
    // In the order first raised.
    EXPECT_EQ(
        log.Heard(),
        QStringList({"ProjectChanged(p)", QStringLiteral("ProjectChanged(%1)").arg(Other->Serial()),
                     "OptionsChanged", "ProjectsChanged", "ActivitiesChanged(p)"}));
}

// ProjectChanged and ActivitiesChanged are pending when their project is removed. Sent afterwards,
// they would carry a serial that no longer leads to a project, so the batch leaves them out and
// tells just the change of the list.
TEST_F(THourvaneEventsTest, BatchDropsProjectSignalsOfAProjectThatWent)
{
    TEventLog log(Root->Events(), Project->Serial());
    {
        TEventBatch batch(Root->Events());
        Project->SetName(QStringLiteral("Renamed"));
        Project->Activities().Add(true);
        // Project must not be used after this line. The log is not affected, as it took the serial
        // as a number.
        Root->Projects().RemoveProject(Project, true);
    }
    EXPECT_EQ(log.Heard(), QStringList({"ProjectsChanged"}));
}

// A receiver that edits the model while the batch is sent is heard at once, after the one it
// answered; one that raises keeps the others from nothing and does not escape the batch.
TEST_F(THourvaneEventsTest, ReceiversOfABatchMayEditOrRaise)
{
    // The log is connected before the two receivers below, and Qt calls the slots of a signal in
    // the order they were connected. So ProjectsChanged is logged before the receiver's rename,
    // and ClientsChanged before the other receiver throws.
    TEventLog log(Root->Events(), Project->Serial());
    bool renamed = false;
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectsChanged, &Root->Events(), [&] {
        // The flag keeps the receiver to a single edit, however often ProjectsChanged is raised.
        if (!renamed) {
            renamed = true;
            Project->SetName(QStringLiteral("From a receiver"));
        }
    });
    QObject::connect(&Root->Events(), &THourvaneEvents::ClientsChanged, &Root->Events(),
                     [] { throw std::runtime_error("receiver failed"); });
    // The batch is closed inside the block, so the sending, and with it the throwing receiver,
    // falls under the check. OptionsChanged is raised last on purpose: its place at the end of the
    // heard list shows that sending went on after the exception.
    EXPECT_NO_THROW({
        TEventBatch batch(Root->Events());
        Root->Projects().Add();
        Root->Clients().AddNew();
        Root->SetShowPrices(!Root->ShowPrices());
    });
    EXPECT_EQ(log.Heard(), QStringList({"ProjectsChanged", "ProjectChanged(p)", "ClientsChanged",
                                        "OptionsChanged"}));
    // The receiver's exception is handed to the event loop, where the application reports it.
    EXPECT_THROW(QCoreApplication::sendPostedEvents(&Root->Events()), std::runtime_error);
}

// --- Bulk work ---

QByteArray SavedBytes(THourvane& root)
{
    QByteArray bytes;
    QString error;
    // EXPECT and not ASSERT, because an ASSERT needs a function that returns void. After a failed
    // save the caller therefore still gets bytes and goes on, with the failure already recorded.
    EXPECT_TRUE(SaveHourvaneDataBytes(root, true, bytes, nullptr, &error)) << error.toStdString();
    return bytes;
}

TEST_F(THourvaneEventsTest, LoadIsHeardOnceAfterTheNewListsAreInPlace)
{
    Project->SetActive(true);
    Project->SetAttributes(QStringLiteral("x"));
    // Saved while the root holds two projects; the third is added below, after the saving. The
    // difference between 3 and 2 is what tells the old list from the loaded one.
    const QByteArray bytes = SavedBytes(*Root);
    std::set<int64_t> earlier;
    for (THourvaneProject* p : Root->Projects())
        earlier.insert(p->Serial());
    Root->Projects().Add()->SetName(QStringLiteral("Not in the file"));
    earlier.insert(Root->Projects()[2]->Serial());

    // The serial is read before the load, while Project still points to a live project.
    TEventLog log(Root->Events(), Project->Serial());
    // No count can be -1, so this value left standing means that the receiver was never called.
    int countSeenByReceiver = -1;
    // Reads the list from within the signal. A count of 3 would mean that the signal came before
    // the lists were exchanged, 2 that it came after.
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectsChanged, &Root->Events(),
                     [&] { countSeenByReceiver = Root->Projects().Count(); });
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();

    QStringList heard = log.Heard();
    heard.sort();
    // No ProjectChanged or ActivitiesChanged is among them, although the load read projects and
    // their activities: such signals belong to single edits, and the whole is told by
    // ProjectsChanged.
    EXPECT_EQ(heard, QStringList({"ClientsChanged", "InvoicesChanged", "OptionsChanged",
                                  "ProjectsChanged", "TimerStateChanged"}));
    EXPECT_EQ(countSeenByReceiver, 2);
    // Loaded projects are new ones: none answers to an earlier serial, none takes one.
    for (const int64_t serial : earlier)
        EXPECT_EQ(Root->ProjectBySerial(serial), nullptr) << serial;
    for (THourvaneProject* p : Root->Projects()) {
        EXPECT_EQ(earlier.count(p->Serial()), 0u) << p->Name().toStdString();
        EXPECT_EQ(Root->ProjectBySerial(p->Serial()), p);
    }
    // The loaded projects speak to the live root's listeners.
    log.Clear();
    // Found by name, since the load has put new projects in place and the fixture's pointers refer
    // to the old ones. The log still knows the old serial, so the signal below appears with its
    // number and not as "p".
    THourvaneProject* loaded = Root->Projects().ByName(QStringLiteral("Work"));
    ASSERT_NE(loaded, nullptr);
    loaded->SetName(QStringLiteral("Again"));
    EXPECT_EQ(log.Heard(),
              QStringList({QStringLiteral("ProjectChanged(%1)").arg(loaded->Serial())}));
}

// The damage lies deep in the file: the staged root has read projects and activities by then.
TEST_F(THourvaneEventsTest, FailedLoadIsNotHeard)
{
    QByteArray damaged;
    {
        // The damage is done to the parsed tree, which is then saved again. The bytes so remain a
        // readable document, and the load gets past the format before it fails.
        TTreeFilerNode document;
        ASSERT_TRUE(document.LoadFromBinaryBytes(SavedBytes(*Root)));
        // SetUp gives just the second project an activity, so the path leads to "Project[1]". The
        // ID is written with a $ and hexadecimal digits, and G is not one of them.
        document.FindNode(QStringLiteral("Projects"))
            ->FindNode(QStringLiteral("Project[1]"))
            ->FindNode(QStringLiteral("Activities"))
            ->NodeByIndex(0)
            ->WriteString(QStringLiteral("ID"), QStringLiteral("$12G4"));
        ASSERT_TRUE(document.SaveToBinaryBytes(damaged));
    }
    const int64_t serial = Project->Serial();
    TEventLog log(Root->Events(), serial);
    // One input fails late, in the middle of reading the model, and the other at the very start.
    // Both go to the same root and the same log, so a signal from either shows in the single check
    // after the loop.
    const QByteArray inputs[] = {damaged, QByteArray("not a data file")};
    for (const QByteArray& input : inputs) {
        TTreeFilerNode document;
        QString error;
        EXPECT_FALSE(LoadHourvaneDataBytes(*Root, input, document, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(log.Heard(), QStringList());
    // The serial must still lead to the very same object: a failed load leaves the project in
    // place and does not replace it by an equal one.
    EXPECT_EQ(Root->ProjectBySerial(serial), Project);
}

TEST_F(THourvaneEventsTest, MergeIsHeardOnceAlsoWhenAnItemFails)
{
    const QString existingId = HexId(static_cast<uint64_t>(Project->Activities()[0]->ID()));
    const struct
    {
        const char* Name;
        bool Fails;
    } cases[] = {{"whole", false}, {"failing last item", true}};
    // The fixture is not rebuilt between these two rows: the second merges into the list as the
    // first has left it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode file;
        // The first item carries the ID of an activity Project already has, so the merge meets a
        // known item as well as new ones.
        file.AddUnChecked(QStringLiteral("Activity"), 0)
            ->WriteString(QStringLiteral("ID"), existingId);
        for (int i = 1; i <= 3; ++i) {
            TTreeFilerNode* added = file.AddUnChecked(QStringLiteral("Activity"), i);
            added->WriteString(QStringLiteral("ID"),
                               QStringLiteral("$%1").arg(0x1000 * (c.Fails ? 2 : 1) + i, 0, 16));
            added->WriteString(QStringLiteral("Description"), QStringLiteral("merged"));
        }
        // The unreadable ID stands last, behind the items that can be merged, so the failure comes
        // when part of the work has been done.
        if (c.Fails)
            file.AddUnChecked(QStringLiteral("Activity"), 4)
                ->WriteString(QStringLiteral("ID"), QStringLiteral("$12G4"));
        TEventLog log(Root->Events(), Project->Serial());
        if (c.Fails)
            EXPECT_ANY_THROW(Project->Activities().SyncFromFiler(file));
        else
            Project->Activities().SyncFromFiler(file);
        // One signal for several items in both rows. In the failing row it must be sent although
        // SyncFromFiler throws, or the screens would not learn of what was merged before the
        // failure.
        EXPECT_EQ(log.Heard(), QStringList({"ActivitiesChanged(p)"}));
    }
}

// --- Serials ---

TEST_F(THourvaneEventsTest, SerialsAreNeverReusedAndGoneProjectsAreNotFound)
{
    // Collects each serial met so far, so that a number used again is caught even if it comes from
    // an earlier round.
    std::set<int64_t> seen{Project->Serial(), Other->Serial()};
    EXPECT_EQ(Root->ProjectBySerial(Project->Serial()), Project);
    EXPECT_EQ(Root->ProjectBySerial(Other->Serial()), Other);
    // No project has the serial 0, so it can stand for "no project"; the test on projects outside
    // the list uses it that way in its log.
    EXPECT_EQ(Root->ProjectBySerial(0), nullptr);
    for (int round = 0; round < 3; ++round) {
        // Read before the removal, after which Project may not be touched until it is assigned
        // again.
        const int64_t serial = Project->Serial();
        Root->Projects().RemoveProject(Project, true);
        EXPECT_EQ(Root->ProjectBySerial(serial), nullptr);
        // A fresh project, likely at the address just freed, under a new serial.
        Project = AddProject(QStringLiteral("Work"));
        // The insert reports false when the serial was in the set already.
        EXPECT_TRUE(seen.insert(Project->Serial()).second) << Project->Serial();
        // Asked a second time now that a new project exists. If projects were told apart by
        // address, the old serial could lead to the new one.
        EXPECT_EQ(Root->ProjectBySerial(serial), nullptr);
        EXPECT_EQ(Root->ProjectBySerial(Project->Serial()), Project);
    }
    const int64_t kept = Other->Serial();
    // Neither project has been given a cloud id here, so the removal of cloud projects must leave
    // Other where it is, still found under its serial.
    Root->RemoveCloudProjects();
    EXPECT_EQ(Root->ProjectBySerial(kept), Other);
    Root->Projects().Clear();
    EXPECT_EQ(Root->ProjectBySerial(kept), nullptr);
}

// A project outside the root's list (the load's stand-in, one being built) raises nothing.
TEST_F(THourvaneEventsTest, ProjectsOutsideTheListAreNotHeard)
{
    // There is no listed project to single out, hence 0; a signal from the loose project would
    // show with its number.
    TEventLog log(Root->Events(), 0);
    THourvaneProject loose(Root);
    // For a project in the list, each of these three edits raises a signal, as the first table
    // shows. Here the missing place in the list is the one difference.
    loose.SetName(QStringLiteral("Loose"));
    loose.Activities().Add(true);
    loose.SetArchived(true);
    EXPECT_EQ(log.Heard(), QStringList());
    EXPECT_EQ(Root->ProjectBySerial(loose.Serial()), nullptr);
}

} // namespace

// A load tells each list once, after the new lists are in place; what it read into the staged
// root told no one on the way.
TEST_F(THourvaneEventsTest, LoadTellsEveryListOnce)
{
    // The lists are given content before saving, so that the file brings back items for the edits
    // at the end to work on.
    Root->Tasks().Add(QStringLiteral("Work"));
    Root->ReportConfigs().Add()->SetName(QStringLiteral("Monthly"));
    Root->Invoices().SetCompany(QStringLiteral("Co"));
    const QByteArray bytes = SavedBytes(*Root);
    TEventLog log(Root->Events(), Project->Serial(), true);
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();
    QStringList heard = log.Heard();
    heard.sort();
    // Each list appears once, though the load fills all of them. Signals of single projects or
    // activities are absent, as nothing from the staged root may come through.
    EXPECT_EQ(heard, QStringList({"ClientsChanged", "InvoiceSettingsChanged", "InvoicesChanged",
                                  "OptionsChanged", "ProjectsChanged", "ReportConfigsChanged",
                                  "StatusesChanged", "TasksChanged", "TimerStateChanged"}));
    // The loaded lists speak to the live root's listeners.
    log.Clear();
    // The items are fetched from the root again, because the load has replaced those from before.
    // These edits prove that the new lists are tied to the same events object the log has listened
    // to all along.
    Root->Tasks()[0]->SetPrice(1);
    Root->ReportConfigs()[0]->SetName(QStringLiteral("Weekly"));
    Root->Invoices().SetCompany(QStringLiteral("Other"));
    // The flag is turned round so that it is a change whatever the file held.
    Root->Statuses()[0]->SetIsDefault(!Root->Statuses()[0]->IsDefault());
    // Compared unsorted: without a batch each edit is told at once, so the list follows the order
    // of the four edits.
    EXPECT_EQ(log.Heard(), QStringList({"TasksChanged", "ReportConfigsChanged",
                                        "InvoiceSettingsChanged", "StatusesChanged"}));
}
