// The model's signals: which edit raises which, once, with which serial; bulk work (a load,
// a merge) heard once at its end, a failed load not at all; project serials.

#include "core/model/HourvaneEvents.h"
#include "DataFileTestSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/NumberText.h"

#include <QSignalSpy>
#include <QStringList>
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
    TEventLog(THourvaneEvents& events, int64_t serial) : fSerial(serial)
    {
        Listen(events, &THourvaneEvents::TimerStateChanged, "TimerStateChanged");
        Listen(events, &THourvaneEvents::ProjectsChanged, "ProjectsChanged");
        Listen(events, &THourvaneEvents::ClientsChanged, "ClientsChanged");
        Listen(events, &THourvaneEvents::InvoicesChanged, "InvoicesChanged");
        Listen(events, &THourvaneEvents::OptionsChanged, "OptionsChanged");
        ListenWithSerial(events, &THourvaneEvents::ProjectChanged, "ProjectChanged");
        ListenWithSerial(events, &THourvaneEvents::ActivitiesChanged, "ActivitiesChanged");
    }
    ~TEventLog()
    {
        for (const QMetaObject::Connection& c : fConnections)
            QObject::disconnect(c);
    }
    TEventLog(const TEventLog&) = delete;
    TEventLog& operator=(const TEventLog&) = delete;

    QStringList Heard() const { return fHeard; }
    void Clear() { fHeard.clear(); }

private:
    void Listen(THourvaneEvents& events, void (THourvaneEvents::*signal)(), const char* name)
    {
        const QString text = QString::fromLatin1(name);
        fConnections.push_back(
            QObject::connect(&events, signal, [this, text] { fHeard.append(text); }));
    }
    void ListenWithSerial(THourvaneEvents& events, void (THourvaneEvents::*signal)(int64_t),
                          const char* name)
    {
        const QString text = QString::fromLatin1(name);
        fConnections.push_back(QObject::connect(&events, signal, [this, text](int64_t serial) {
            const QString which = serial == fSerial ? QStringLiteral("p") : QString::number(serial);
            fHeard.append(QStringLiteral("%1(%2)").arg(text, which));
        }));
    }

    int64_t fSerial;
    QStringList fHeard;
    std::vector<QMetaObject::Connection> fConnections;
};

class THourvaneEventsTest : public TRootTest
{
protected:
    void SetUp() override
    {
        TRootTest::SetUp();
        Root->GenerateUserID();
        Other = AddProject(QStringLiteral("Other"));
        Project = AddProject(QStringLiteral("Work"));
        AddActivity(Project, EncodeDate(2024, 3, 11) + 0.375, 90, QString(), 10);
        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName(QStringLiteral("Client"));
        Project->SetClientNumber(client->Number());
        Root->Invoices().AddNew(QString());
    }

    THourvaneProject* Project = nullptr;
    THourvaneProject* Other = nullptr;
};

// One edit, and every signal it must raise, each once.
TEST_F(THourvaneEventsTest, EachEditRaisesItsSignalsOnceWithTheProjectsSerial)
{
    using TEdit = std::function<void(THourvane&, THourvaneProject&)>;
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
        TearDown();
        SetUp();
        const int64_t serial = Project->Serial();
        TEventLog log(Root->Events(), serial);
        c.Edit(*Root, *Project);
        QStringList heard = log.Heard();
        QStringList expected = c.Expected;
        heard.sort();
        expected.sort();
        EXPECT_EQ(heard, expected);
    }
}

// A removal that takes the running activity with it stops the timer: the tray must hear it.
TEST_F(THourvaneEventsTest, RemovalsThatTakeTheRunningActivityRaiseTheTimerState)
{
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
    TEventLog log(Root->Events(), Project->Serial());
    {
        TEventBatch outer(Root->Events());
        Project->SetName(QStringLiteral("A"));
        Other->SetColor(0x00ABCDEF);
        {
            TEventBatch inner(Root->Events());
            Project->SetName(QStringLiteral("B"));
            Root->SetShowPrices(!Root->ShowPrices());
            Root->Projects().Move(0, 1);
        }
        EXPECT_TRUE(log.Heard().isEmpty()) << "an inner batch sends nothing";
        Project->Activities().Add(true);
        Project->Activities().Add(true);
        Root->SetCurrency(QStringLiteral("X"));
    }
    // In the order first raised.
    EXPECT_EQ(
        log.Heard(),
        QStringList({"ProjectChanged(p)", QStringLiteral("ProjectChanged(%1)").arg(Other->Serial()),
                     "OptionsChanged", "ProjectsChanged", "ActivitiesChanged(p)"}));
}

TEST_F(THourvaneEventsTest, BatchDropsProjectSignalsOfAProjectThatWent)
{
    TEventLog log(Root->Events(), Project->Serial());
    {
        TEventBatch batch(Root->Events());
        Project->SetName(QStringLiteral("Renamed"));
        Project->Activities().Add(true);
        Root->Projects().RemoveProject(Project, true);
    }
    EXPECT_EQ(log.Heard(), QStringList({"ProjectsChanged"}));
}

// A receiver that edits the model while the batch is sent is heard at once, after the one it
// answered; one that raises keeps the others from nothing and does not escape the batch.
TEST_F(THourvaneEventsTest, ReceiversOfABatchMayEditOrRaise)
{
    TEventLog log(Root->Events(), Project->Serial());
    bool renamed = false;
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectsChanged, &Root->Events(), [&] {
        if (!renamed) {
            renamed = true;
            Project->SetName(QStringLiteral("From a receiver"));
        }
    });
    QObject::connect(&Root->Events(), &THourvaneEvents::ClientsChanged, &Root->Events(),
                     [] { throw std::runtime_error("receiver failed"); });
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
    EXPECT_TRUE(SaveHourvaneDataBytes(root, true, bytes, nullptr, &error)) << error.toStdString();
    return bytes;
}

TEST_F(THourvaneEventsTest, LoadIsHeardOnceAfterTheNewListsAreInPlace)
{
    Project->SetActive(true);
    Project->SetAttributes(QStringLiteral("x"));
    const QByteArray bytes = SavedBytes(*Root);
    std::set<int64_t> earlier;
    for (THourvaneProject* p : Root->Projects())
        earlier.insert(p->Serial());
    Root->Projects().Add()->SetName(QStringLiteral("Not in the file"));
    earlier.insert(Root->Projects()[2]->Serial());

    TEventLog log(Root->Events(), Project->Serial());
    int countSeenByReceiver = -1;
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectsChanged, &Root->Events(),
                     [&] { countSeenByReceiver = Root->Projects().Count(); });
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();

    QStringList heard = log.Heard();
    heard.sort();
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
        TTreeFilerNode document;
        ASSERT_TRUE(document.LoadFromBinaryBytes(SavedBytes(*Root)));
        document.FindNode(QStringLiteral("Projects"))
            ->FindNode(QStringLiteral("Project[1]"))
            ->FindNode(QStringLiteral("Activities"))
            ->NodeByIndex(0)
            ->WriteString(QStringLiteral("ID"), QStringLiteral("$12G4"));
        ASSERT_TRUE(document.SaveToBinaryBytes(damaged));
    }
    const int64_t serial = Project->Serial();
    TEventLog log(Root->Events(), serial);
    const QByteArray inputs[] = {damaged, QByteArray("not a data file")};
    for (const QByteArray& input : inputs) {
        TTreeFilerNode document;
        QString error;
        EXPECT_FALSE(LoadHourvaneDataBytes(*Root, input, document, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(log.Heard(), QStringList());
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode file;
        file.AddUnChecked(QStringLiteral("Activity"), 0)
            ->WriteString(QStringLiteral("ID"), existingId);
        for (int i = 1; i <= 3; ++i) {
            TTreeFilerNode* added = file.AddUnChecked(QStringLiteral("Activity"), i);
            added->WriteString(QStringLiteral("ID"),
                               QStringLiteral("$%1").arg(0x1000 * (c.Fails ? 2 : 1) + i, 0, 16));
            added->WriteString(QStringLiteral("Description"), QStringLiteral("merged"));
        }
        if (c.Fails)
            file.AddUnChecked(QStringLiteral("Activity"), 4)
                ->WriteString(QStringLiteral("ID"), QStringLiteral("$12G4"));
        TEventLog log(Root->Events(), Project->Serial());
        if (c.Fails)
            EXPECT_ANY_THROW(Project->Activities().SyncFromFiler(file));
        else
            Project->Activities().SyncFromFiler(file);
        EXPECT_EQ(log.Heard(), QStringList({"ActivitiesChanged(p)"}));
    }
}

// --- Serials ---

TEST_F(THourvaneEventsTest, SerialsAreNeverReusedAndGoneProjectsAreNotFound)
{
    std::set<int64_t> seen{Project->Serial(), Other->Serial()};
    EXPECT_EQ(Root->ProjectBySerial(Project->Serial()), Project);
    EXPECT_EQ(Root->ProjectBySerial(Other->Serial()), Other);
    EXPECT_EQ(Root->ProjectBySerial(0), nullptr);
    for (int round = 0; round < 3; ++round) {
        const int64_t serial = Project->Serial();
        Root->Projects().RemoveProject(Project, true);
        EXPECT_EQ(Root->ProjectBySerial(serial), nullptr);
        // A fresh project, likely at the address just freed, under a new serial.
        Project = AddProject(QStringLiteral("Work"));
        EXPECT_TRUE(seen.insert(Project->Serial()).second) << Project->Serial();
        EXPECT_EQ(Root->ProjectBySerial(serial), nullptr);
        EXPECT_EQ(Root->ProjectBySerial(Project->Serial()), Project);
    }
    const int64_t kept = Other->Serial();
    Root->RemoveCloudProjects();
    EXPECT_EQ(Root->ProjectBySerial(kept), Other);
    Root->Projects().Clear();
    EXPECT_EQ(Root->ProjectBySerial(kept), nullptr);
}

// A project outside the root's list (the load's stand-in, one being built) raises nothing.
TEST_F(THourvaneEventsTest, ProjectsOutsideTheListAreNotHeard)
{
    TEventLog log(Root->Events(), 0);
    THourvaneProject loose(Root);
    loose.SetName(QStringLiteral("Loose"));
    loose.Activities().Add(true);
    loose.SetArchived(true);
    EXPECT_EQ(log.Heard(), QStringList());
    EXPECT_EQ(Root->ProjectBySerial(loose.Serial()), nullptr);
}

} // namespace
