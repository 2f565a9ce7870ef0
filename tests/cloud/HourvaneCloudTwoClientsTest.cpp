// Two machines of one account in step through one cloud: two hv_cloud_client processes, each
// with its own model and data file, against one hv_fake_cloud over HTTPS on 127.0.0.1.

#include "cloud/HourvaneREST.h"
#include "cloud/JSON.h"

#include "CloudTestSupport.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Lines as one text, readable in a failure message.
std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}
// Both overloads turn QString into std::string, so a failed comparison prints the line itself and
// not the bytes of a QString.
std::string Text(const QString& line)
{
    return line.toStdString();
}

// Ann belongs to both projects, and their ids and names are the ones SetUp passes to each machine
// in its "project" steps. The seed has no activities, so each activity the tests later find in the
// store came from one of the two machines.
const char* const kTwoClientsSeed = R"({
  "accounts": [
    {"email": "ann@example.org", "password": "pw-ann", "name": "Ann", "role": 1, "status": 0,
     "userID": 7, "statusEx": 0}
  ],
  "projects": [{"id": 5, "name": "Alpha"}, {"id": 6, "name": "Beta"}],
  "members": {"5": [{"email": "ann@example.org", "options": 1}],
              "6": [{"email": "ann@example.org", "options": 1}]}
})";

// One machine: an hv_cloud_client process on its own data file.
class TMachine
{
public:
    TMachine(QString name, QString dataFile) : fName(std::move(name)), fFile(std::move(dataFile)) {}
    // Ends the client even when a failed assertion left the test early.
    ~TMachine() { Quit(); }

    // Can be called again after Quit: it reuses the same process object and the same data file,
    // which is how the tests bring a machine back from what it saved. True means only that the
    // process was launched; whether it answers shows at the first Ask.
    bool Start(const QString& base)
    {
        fProcess.start(QStringLiteral(HV_CLOUD_CLIENT),
                       {base + QStringLiteral("/hv104.php"), hvtest::CloudCertificates().CAFile,
                        fFile, QStringLiteral("ann@example.org"), QStringLiteral("pw-ann"),
                        QStringLiteral("8000")});
        return fProcess.waitForStarted(10000);
    }
    // The lines a step answered with.
    QStringList Ask(const QString& step, int timeOutMs = 90000)
    {
        // One step goes out as one line. The answer is a run of lines closed by a line holding a
        // single dot, which is not returned, so a step answered by the dot alone gives an empty
        // list.
        QStringList lines;
        if (fProcess.state() != QProcess::Running)
            return {fName + QStringLiteral(": not running")};
        fProcess.write((step + QLatin1Char('\n')).toUtf8());
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Reads what is already buffered before waiting again, because waitForReadyRead
            // reports only new data and a line that had already arrived would otherwise sit there
            // until the next one.
            while (fProcess.canReadLine()) {
                const QString line = QString::fromUtf8(fProcess.readLine()).trimmed();
                if (line == QLatin1String("."))
                    return lines;
                lines << line;
            }
            // Checked after the buffer is drained, so an answer that came in together with the end
            // of the process still counts. On failure the lines received so far are kept and the
            // message is added last.
            if (timer.elapsed() > timeOutMs || fProcess.state() != QProcess::Running) {
                lines << fName + QStringLiteral(": no answer to ") + step;
                return lines;
            }
            // Waits in slices of 200 ms so the deadline and the process state are looked at again
            // even when nothing arrives.
            fProcess.waitForReadyRead(200);
        }
    }
    // The first answer line, or an empty string when the step answered with no line.
    QString One(const QString& step) { return Ask(step).value(0); }
    // The uid of the activity a "start" made.
    QString Start(int projectID, const QString& text)
    {
        // Takes everything after the first space, so an answer of a word and "123" gives "123". An
        // answer without a space gives an empty string, which a caller can test for.
        return One(QStringLiteral("start %1 %2").arg(projectID).arg(text)).section(' ', 1);
    }
    // Does nothing on a stopped process, so TearDown and the destructor may follow an explicit
    // Quit.
    void Quit()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        // The answer is dropped: a client that ends without the closing dot makes Ask return
        // through its state check.
        Ask(QStringLiteral("quit"), 30000);
        // Closing the input also ends a client that is still waiting for its next step.
        fProcess.closeWriteChannel();
        if (!fProcess.waitForFinished(30000))
            fProcess.kill();
        // Collects the process after a kill. When it has already finished, this returns at once.
        fProcess.waitForFinished(5000);
    }
    const QString& Name() const { return fName; }

private:
    QString fName;
    QString fFile;
    QProcess fProcess;
};

// A dumped activity line, split.
struct TLine
{
    // The defaults equal what Split makes of an empty line, so a missing activity reads as zeros
    // and empty texts.
    int Project = 0;
    int ID = 0;
    qint64 UID = 0;
    bool Deleted = false;
    QString State;
    // 0 when no local change is waiting to go out; ExpectInStep demands this after its clean
    // rounds.
    int Modified = 0;
    QString Text;
};

TLine Split(const QString& line)
{
    // Splitting at each single space keeps empty parts, so the positions stay fixed: 1 project, 2
    // cloud id, 3 uid, 7 deleted, 8 state, 9 modified. Reading through value() turns a missing
    // field into an empty string instead of an index error.
    const QStringList f = line.split(QLatin1Char(' '));
    TLine t;
    t.Project = f.value(1).toInt();
    t.ID = f.value(2).toInt();
    t.UID = f.value(3).toLongLong();
    t.Deleted = f.value(7) == QLatin1String("1");
    t.State = f.value(8);
    t.Modified = f.value(9).toInt();
    // The description is the last field and may hold spaces, so it is taken from field 10 to the
    // end: "offline edit" stays whole.
    t.Text = line.section(QLatin1Char(' '), 10);
    return t;
}

// Fixture with one service and two machines signed in to the same account. Each test starts with
// both machines knowing both projects and one full round behind them, so the tests themselves need
// only rounds of changes.
class CloudTwoClients : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString seed = fDir.filePath(QStringLiteral("seed.json"));
        hvtest::WriteFileBytes(seed, kTwoClientsSeed);
        QString error;
        fBase = hvtest::StartFakeCloud(fCloud, seed, error);
        // An empty base address means the service did not start, and error then carries the
        // reason.
        ASSERT_FALSE(fBase.isEmpty()) << error.toStdString();
        fRestUnit = std::make_unique<hvtest::TRestUnitScope>();
        ASSERT_TRUE(A.Start(fBase));
        ASSERT_TRUE(B.Start(fBase));
        for (TMachine* m : {&A, &B}) {
            ASSERT_EQ(Text(m->One(QStringLiteral("project 5 Alpha"))), Text(QStringLiteral("ok")));
            ASSERT_EQ(Text(m->One(QStringLiteral("project 6 Beta"))), Text(QStringLiteral("ok")));
            ASSERT_EQ(Text(m->One(QStringLiteral("sync full"))), Text(QStringLiteral("result 0")));
        }
    }
    void TearDown() override
    {
        // The clients quit while the service is still up, and the REST scope this process uses for
        // Control goes before the service does.
        A.Quit();
        B.Quit();
        fRestUnit.reset();
        hvtest::StopFakeCloud(fCloud);
    }

    // Sends a JSON body to the control address of the fake cloud and returns the parsed reply. It
    // is separate from the machines' own calls and is used to arm faults and to read the store.
    std::unique_ptr<TJSON> Control(const char* what, const QString& body = QStringLiteral("{}"))
    {
        THVANRestClient control(fBase + QStringLiteral("/control"), true);
        auto js = TJSON::CreateFromString(body);
        return control.DoCall(QString::fromLatin1(what), js.get(), false);
    }
    // Arms a fault for the "Retrieve" method. The extra text lands just before the closing brace,
    // so it must begin with a comma: ', "ms": 1500' gives {"fault": "delay", "method": "Retrieve",
    // "ms": 1500}. Passing both texts in one arg() call keeps a percent sign in the first from
    // being taken as a place marker.
    void Fault(const QString& fault, const QString& extra = QString())
    {
        ASSERT_EQ(
            Control("fault",
                    QStringLiteral(R"({"fault": "%1", "method": "Retrieve"%2})").arg(fault, extra))
                ->AsInteger(),
            0);
    }

    // Two clean synchronisations of changes on each machine, then both machines, their data
    // files and the store hold the same activities: none twice, none lost, one timer.
    void ExpectInStep()
    {
        // One round is not enough because A goes first: in round 0 A sends its changes and B
        // fetches them and sends its own, and only in round 1 does A receive what B sent.
        for (int round = 0; round < 2; ++round)
            for (TMachine* m : {&A, &B})
                ASSERT_EQ(Text(m->One(QStringLiteral("sync changes"))),
                          Text(QStringLiteral("result 0")))
                    << m->Name().toStdString() << " round " << round;
        const QStringList a = A.Ask(QStringLiteral("dump"));
        const QStringList b = B.Ask(QStringLiteral("dump"));
        EXPECT_EQ(Text(a), Text(b));
        // The first line is read next, and first() must not be called on an empty list.
        ASSERT_FALSE(a.isEmpty());
        // The first dump line is "running" and a uid, or "running none". The word "none" is also
        // the starting value of activeInStore, so the two compare equal when no timer runs.
        const QString running = a.first().section(QLatin1Char(' '), 1);

        // Must outlive records, which holds pointers into this tree.
        const auto store = Control("dump");
        QHash<int, const TJSON*> records; // cloud id -> live record
        QSet<qint64> storeUIDs;
        QString activeInStore = QStringLiteral("none");
        int activeCount = 0;
        for (const char* project : {"5", "6"}) {
            const TJSON* list =
                store->Value(QStringLiteral("activities")).Find(QString::fromLatin1(project));
            // The list is null when the store has nothing under that project, and the loop is then
            // skipped.
            for (int i = 0; list && i < list->Count(); ++i) {
                const TJSON& r = list->Item(i);
                const qint64 uid = r.ReadInt64(QStringLiteral("uid"), 0);
                // Checked before deleted records are passed over, so a live copy beside a deleted
                // one with the same uid fails too.
                EXPECT_FALSE(storeUIDs.contains(uid)) << "uid twice in the store: " << uid;
                storeUIDs.insert(uid);
                if (r.ReadBoolean(QStringLiteral("deleted"), false))
                    continue;
                records.insert(r.ReadInteger(QStringLiteral("id"), 0), &r);
                if (r.ReadBoolean(QStringLiteral("active"), false)) {
                    ++activeCount;
                    activeInStore = QString::number(uid);
                }
            }
        }
        // Both machines are the same user, so two active records would mean that a timer started
        // on one was not ended for the other.
        EXPECT_LE(activeCount, 1);
        EXPECT_EQ(Text(activeInStore), Text(running));

        QSet<qint64> localUIDs;
        int local = 0;
        // Walking the dump of A is enough, as B's was compared with it line by line above.
        for (const QString& line : a) {
            if (!line.startsWith(QLatin1String("act ")))
                continue;
            ++local;
            const TLine t = Split(line);
            SCOPED_TRACE(line.toStdString());
            EXPECT_FALSE(localUIDs.contains(t.UID));
            localUIDs.insert(t.UID);
            EXPECT_EQ(t.Modified, 0);
            EXPECT_FALSE(t.Deleted);
            EXPECT_EQ(Text(t.State),
                      Text(QString::number(t.UID) == running ? QStringLiteral("active")
                                                             : QStringLiteral("-")));
            // Gives null when the cloud id has no live record, which is what a lost or never
            // uploaded activity looks like here.
            const TJSON* r = records.value(t.ID);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->ReadInt64(QStringLiteral("uid"), 0), t.UID);
            EXPECT_EQ(Text(r->ReadString(QStringLiteral("description"), QString())), Text(t.Text));
        }
        // Each local activity has been matched to a live record by now; equal counts also rule out
        // a record that only the cloud has. With 3 local and 4 in the store this fails.
        EXPECT_EQ(local, records.size());

        // The data files hold the same: each machine saved, started again from its file.
        for (TMachine* m : {&A, &B}) {
            ASSERT_EQ(Text(m->One(QStringLiteral("save"))), Text(QStringLiteral("saved")));
            m->Quit();
            ASSERT_TRUE(m->Start(fBase));
            // No synchronisation comes between the restart and this dump, so the content comes
            // from the data file, including the line that names the running timer.
            EXPECT_EQ(Text(m->Ask(QStringLiteral("dump"))), Text(a)) << m->Name().toStdString();
        }
    }

    // The line of an activity in a machine's dump; empty when it has none.
    QString LineOf(TMachine& m, const QString& uid)
    {
        // Compares the whole uid field, so uid 12 does not match the line of 123.
        for (const QString& line : m.Ask(QStringLiteral("dump")))
            if (line.startsWith(QLatin1String("act ")) &&
                line.section(QLatin1Char(' '), 3, 3) == uid)
                return line;
        return QString();
    }

    // Must stay declared before A and B: their file paths are built from it, and as members are
    // destroyed in reverse order, both clients have quit before the directory is removed.
    QTemporaryDir fDir;
    QProcess fCloud;
    QString fBase;
    std::unique_ptr<hvtest::TRestUnitScope> fRestUnit;
    TMachine A{QStringLiteral("A"), fDir.filePath(QStringLiteral("a.hvd"))};
    TMachine B{QStringLiteral("B"), fDir.filePath(QStringLiteral("b.hvd"))};
};

TEST_F(CloudTwoClients, EditsStartsAndStopsReachTheOtherMachine)
{
    // A starts; B shows the timer running: the same user's timer on each of its machines.
    const QString first = A.Start(5, QStringLiteral("first"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_EQ(Text(A.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    ASSERT_EQ(Text(B.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    EXPECT_EQ(Text(B.One(QStringLiteral("dump"))), Text(QStringLiteral("running ") + first));
    EXPECT_EQ(Text(Split(LineOf(B, first)).State), Text(QStringLiteral("active")));

    // B starts another: on both machines the first ends and the second runs.
    const QString second = B.Start(6, QStringLiteral("second"));
    // B goes first so that the cloud already has its new timer when A asks.
    ASSERT_EQ(Text(B.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    ASSERT_EQ(Text(A.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    EXPECT_EQ(Text(A.One(QStringLiteral("dump"))), Text(QStringLiteral("running ") + second));
    EXPECT_EQ(Text(Split(LineOf(A, first)).State), Text(QStringLiteral("-")));
    ExpectInStep();

    // Both edit one activity: the later upload wins on both machines.
    ASSERT_EQ(Text(A.One(QStringLiteral("edit ") + first + QStringLiteral(" edited on A"))),
              Text(QStringLiteral("ok")));
    ASSERT_EQ(Text(B.One(QStringLiteral("edit ") + first + QStringLiteral(" edited on B"))),
              Text(QStringLiteral("ok")));
    // The order decides the outcome: A uploads first and B second, so "edited on B" is the text
    // expected to stay.
    ASSERT_EQ(Text(A.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    ASSERT_EQ(Text(B.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    ExpectInStep();
    EXPECT_EQ(Text(Split(LineOf(A, first)).Text), Text(QStringLiteral("edited on B")));

    // A deletes while its background round is on the wire: the deletion goes out next time
    // and does not come back.
    Fault(QStringLiteral("delay"), QStringLiteral(R"(, "ms": 1500)"));
    // The delayed reply leaves 1500 ms in which the deletion happens after the request was queued
    // and before its answer is applied.
    ASSERT_EQ(Text(A.One(QStringLiteral("bg changes"))), Text(QStringLiteral("queued")));
    ASSERT_EQ(Text(A.One(QStringLiteral("delete ") + first)), Text(QStringLiteral("ok")));
    EXPECT_EQ(Text(A.One(QStringLiteral("wait"))), Text(QStringLiteral("result 0")));
    // The reply must not revive the activity: it stays in the dump marked as deleted until the
    // next round has delivered the deletion.
    EXPECT_EQ(Split(LineOf(A, first)).Deleted, true);
    ExpectInStep();
    EXPECT_TRUE(LineOf(A, first).isEmpty());
    EXPECT_TRUE(LineOf(B, first).isEmpty());

    // B edits offline, saves and quits; started again, its edit goes out.
    ASSERT_EQ(Text(B.One(QStringLiteral("stop"))), Text(QStringLiteral("ok")));
    ASSERT_EQ(Text(B.One(QStringLiteral("offline"))), Text(QStringLiteral("ok")));
    ASSERT_EQ(Text(B.One(QStringLiteral("edit ") + second + QStringLiteral(" offline edit"))),
              Text(QStringLiteral("ok")));
    // The round has to fail while offline, so the edit can reach the cloud only by way of the
    // saved file.
    EXPECT_NE(Text(B.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
    ASSERT_EQ(Text(B.One(QStringLiteral("save"))), Text(QStringLiteral("saved")));
    B.Quit();
    ASSERT_TRUE(B.Start(fBase));
    ExpectInStep();
    EXPECT_EQ(Text(Split(LineOf(A, second)).Text), Text(QStringLiteral("offline edit")));
    // B stopped the second timer before going offline, so A can learn of the stop only from what B
    // sent after its restart.
    EXPECT_EQ(Text(A.One(QStringLiteral("dump"))), Text(QStringLiteral("running none")));
}

TEST_F(CloudTwoClients, NoFaultAtTheSynchronisationLosesOrDoublesAnything)
{
    const struct
    {
        const char* Fault;
        const char* Extra;
        // Background rows run through "bg changes" and "wait", the others through "sync changes".
        // Fails tells whether the faulted round must report something other than 0.
        bool Background;
        bool Fails;
    } rows[] = {
        {"cut", "", false, true},
        {"cut", "", true, true},
        {"raw", R"(, "bytes": "{\"projects\": [garbage")", false, true},
        {"raw", R"(, "bytes": "{\"projects\": [garbage")", true, true},
        {"delay", R"(, "ms": 5000)", true, false},
        {"stall", R"(, "ms": 10000)", false, true},
        {"swap", "", false, true},
        {"swap", "", true, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Fault) + (row.Background ? " in the background" : ""));
        // Odd rows put the new timer in project 5 and the shared activity in 6, even rows the
        // other way round. The number is also part of the texts, such as "A-3", so a leftover from
        // an earlier row cannot satisfy a later check.
        ++n;
        // Each row: a new timer on A in one project, edits on both machines in the other.
        const QString started = A.Start(n % 2 ? 5 : 6, QStringLiteral("row-%1").arg(n));
        const QString shared = B.Start(n % 2 ? 6 : 5, QStringLiteral("shared-%1").arg(n));
        // B uploads the shared activity and A then fetches it; before that, A has no activity with
        // this uid to edit.
        ASSERT_EQ(Text(B.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
        ASSERT_EQ(Text(A.One(QStringLiteral("sync changes"))), Text(QStringLiteral("result 0")));
        ASSERT_EQ(Text(A.One(QStringLiteral("edit %1 A-%2").arg(shared).arg(n))),
                  Text(QStringLiteral("ok")));
        ASSERT_EQ(Text(A.One(QStringLiteral("edit %1 A-%2").arg(started).arg(n))),
                  Text(QStringLiteral("ok")));

        // Armed only after the clean rounds, so it strikes the round that carries both edits.
        Fault(QString::fromLatin1(row.Fault), QString::fromLatin1(row.Extra));
        QString result;
        if (row.Background) {
            ASSERT_EQ(Text(A.One(QStringLiteral("bg changes"))), Text(QStringLiteral("queued")));
            result = A.One(QStringLiteral("wait"));
        } else {
            result = A.One(QStringLiteral("sync changes"));
        }
        if (row.Fails)
            EXPECT_NE(Text(result), Text(QStringLiteral("result 0")));
        else
            EXPECT_EQ(Text(result), Text(QStringLiteral("result 0")));
        // The service answers one request at a time: a stalled reply it still sends would
        // hold the next machine's request past its time-out.
        ASSERT_TRUE(Control("dump")->Kind() == vkObject);
        // The service may or may not have stored the edits before the fault struck. Either way
        // clean rounds must follow, leaving each activity present once.
        ExpectInStep();
        EXPECT_EQ(Text(Split(LineOf(B, shared)).Text), Text(QStringLiteral("A-%1").arg(n)));
        EXPECT_EQ(Text(Split(LineOf(B, started)).Text), Text(QStringLiteral("A-%1").arg(n)));
        // A failed ASSERT inside ExpectInStep or Fault leaves only that helper, so the loop has to
        // stop itself.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
