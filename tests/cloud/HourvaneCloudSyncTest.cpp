/*
 * Checks both halves of a cloud sync round without a server: the JSON request a THourvaneSyncRound
 * builds from the model, and what Apply does to the model with a reply. A test fills the root with
 * projects and activities, builds a round, often edits the model as a user would during the
 * upload, then applies a reply written in the test and looks at the result. The order matters,
 * because a round fixes what went out when it is built, and later edits must win over the reply.
 * The root, the clock and the account values live outside the test objects, so the fixture sets
 * them before a test and clears them after it. Tests with rows of cases clear the projects between
 * rows for the same reason.
 */
#include "cloud/HourvaneCloudSync.h"
#include "cloud/HourvaneCloud.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"

#include "core/model/RootTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace hvtest;

// Stands for the server in the client's constructor. The tests here build requests and apply
// replies themselves, so nothing has to answer at this address.
const QString kURL = QStringLiteral("https://cloud.example/h.php");

// A root on a fake clock, signed in as Ann, and the client whose account members a request
// carries first.
class CloudSyncTest : public TRootFixture
{
protected:
    // Gives every test the same start: a new root, a known account and a recent full sync.
    void SetUp() override
    {
        // A root left by an earlier test has to go before the clock is swapped, so that
        // GetHourvane makes a new one that runs on the fake clock from its first moment.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        CloudAccountName() = QStringLiteral("Ann");
        // These functions hand out references to values that do not go away with the root, so a
        // value one test merged in would otherwise be there in the next.
        CloudGlobalAttributes().clear();
        CloudAccount() = THourvaneCloudAccount();
        // A tenth of a day, 2.4 hours, is recent enough that a round of changes over the whole
        // model stays one. With 0 here it would be promoted to a full round, as ModePromotion
        // shows, and the tests that expect mode 1 would fail.
        LastFullSyncTime() = Clock.Now() - 0.1;
        fRest.SetVersion(QStringLiteral("1.0"));
    }
    // Undoes SetUp in the opposite order.
    void TearDown() override
    {
        // The root goes while the fake clock is still set; only then is the pointer to the
        // fixture's clock taken back, so that no pointer to it outlives the test.
        DestroyHourvane();
        SetClock(nullptr);
        CloudAccountName().clear();
        CloudIconFolder().clear();
        LastFullSyncTime() = 0;
    }

    // Builds a round over the given projects or, with none given, over the projects of the root
    // that have a cloud id. Building it is the moment of sending as far as the model is concerned:
    // what goes out is settled here, and an edit made after this call counts as newer than the
    // request.
    std::unique_ptr<THourvaneSyncRound> Round(THourvaneSyncMode mode,
                                              std::vector<THourvaneProject*> projects = {})
    {
        return std::make_unique<THourvaneSyncRound>(*Root, projects, mode, fRest);
    }
    // Parses the reply and merges it. The result is 0 when the reply was taken, -1 when it was
    // refused as malformed, and a negative number sent by the service comes back as it is. By
    // position, the first element of "projects" must answer the first project sent; by id, the
    // order is free.
    static int32_t Apply(THourvaneSyncRound& round, const char* reply,
                         THourvaneSyncRound::TMatch match = THourvaneSyncRound::mByPosition)
    {
        auto js = TJSON::CreateFromString(QString::fromUtf8(reply));
        return round.Apply(js.get(), match);
    }
    // The model as the data file would hold it.
    QByteArray Saved()
    {
        // Compared before and after a refused reply, byte for byte, so a change to any stored
        // value shows without the test having to name it.
        TTreeFilerNode doc;
        Root->WriteToFiler(doc);
        QByteArray bytes;
        EXPECT_TRUE(doc.SaveToXMLBytes(bytes));
        return bytes;
    }
    // Adds an activity whose start is given in minutes from now; a cloud id of 0 means the cloud
    // has not given it one yet. The description follows from the id, "d0" for a new one, and the
    // replies below repeat that text where they echo what went out.
    THourvaneActivity* Activity(THourvaneProject* p, double startMinutes, double minutes,
                                int32_t dbID, THourvaneActivityModified state)
    {
        // Times are days held in a double, so a minute is 1/1440: a start of 60 lies 1/24 of a day
        // after the clock's now.
        THourvaneActivity* a = AddActivity(p, Clock.Now() + startMinutes / 1440.0, minutes);
        a->SetdbID(dbID);
        a->SetDescription(QStringLiteral("d%1").arg(dbID));
        // Set after the other values, so the activity starts in the state asked for whatever the
        // setters above do to it.
        a->SetModifiedState(state);
        return a;
    }
    // The whole second a time becomes on the wire. Comparing in this form leaves out the fractions
    // a double may carry.
    static int64_t Wire(double t) { return DateTimeToCloudTime(t); }

    // The mail address and "h" come back as "email" and "hash" at the head of every request text
    // expected below.
    THVANRestClient fRest{kURL, QStringLiteral("ann@example.org"), QStringLiteral("h"), true};
};

// The request a round builds, and the merge of its reply.
class CloudSyncRequest : public CloudSyncTest
{
};
// Adds nothing to the fixture. A suite name of its own lets a gtest filter such as CloudMerge.*
// run the merge tests alone.
class CloudMerge : public CloudSyncTest
{
};

// 2024-03-12 09:00:00 on the wire.
constexpr int64_t kNine = 1710234000;

// --- The request ---

TEST_F(CloudSyncRequest, EachActivityStateGoesOutAsItsExactRecord)
{
    // The request is compared as one text, so the order of the members and the spacing are part of
    // what is checked. The head stops inside the project's object; the loop below adds the
    // activities, if there are any, and closes it.
    const QString head =
        QStringLiteral("{\"email\": \"ann@example.org\",\"hash\": \"h\",\"version\": "
                       "\"1.0\",\"projects\": [{\"ID\": 5,\"imagehash\": \"\","
                       "\"attr\": \"a;b\"");
    // Writes the record expected for one activity. The id is the cloud's, 0 while there is none,
    // and uid is the local id, by which the reply's record is matched to a new activity later.
    const auto record = [](int32_t id, int64_t uid, int64_t start, int64_t end, const char* desc,
                           bool deleted, bool active) {
        // The four numbers are filled in one after the other, the three texts in a single call.
        // QString replaces those in one pass, so a percent sign in a description could not be
        // taken for a place marker.
        return QStringLiteral("{\"id\": %1,\"username\": \"Ann\",\"uid\": %2,\"project\": 5,"
                              "\"starttime\": %3,\"endtime\": %4,\"description\": \"%5\","
                              "\"taskname\": \"\",\"price\": 0,\"exprice\": 0,\"status\": "
                              "\"Open\",\"statustype\": 0,\"invoice\": \"\",\"tasktype\": 0,"
                              "\"deleted\": %6,\"active\": %7,\"synccode\": null}")
            .arg(id)
            .arg(uid)
            .arg(start)
            .arg(end)
            .arg(QString::fromUtf8(desc),
                 deleted ? QStringLiteral("true") : QStringLiteral("false"),
                 active ? QStringLiteral("true") : QStringLiteral("false"));
    };
    const struct
    {
        const char* Name;
        // Runs inside the loop, after the clock was put to nine, so the starts it computes are
        // relative to kNine. The expected record is made from the activity itself because the
        // model chooses its local id.
        std::function<THourvaneActivity*(THourvaneProject*)> Make;
        // The record sent, given the activity; empty: no "activities" member.
        std::function<QString(const THourvaneActivity&)> Sent;
    } rows[] = {
        {"unchanged", [&](THourvaneProject* p) { return Activity(p, 0, 30, 10, msUnchanged); },
         [](const THourvaneActivity&) { return QString(); }},
        {"new", [&](THourvaneProject* p) { return Activity(p, 0, 30, 0, msModified); },
         [&](const THourvaneActivity& a) {
             return record(0, a.ID(), kNine, kNine + 1800, "d0", false, false);
         }},
        {"modified", [&](THourvaneProject* p) { return Activity(p, -60, 15, 11, msModified); },
         [&](const THourvaneActivity& a) {
             // 60 minutes before nine is kNine - 3600, and 15 minutes of work end at kNine - 2700.
             return record(11, a.ID(), kNine - 3600, kNine - 2700, "d11", false, false);
         }},
        {"pending from a failed round",
         [&](THourvaneProject* p) { return Activity(p, 0, 1, 12, msPending); },
         [&](const THourvaneActivity& a) {
             // Pending means sent but not confirmed. Such an activity goes out again with the next
             // round, or the work of a failed upload would stay on this machine.
             return record(12, a.ID(), kNine, kNine + 60, "d12", false, false);
         }},
        {"deleted",
         [&](THourvaneProject* p) {
             // The state is unchanged before the deletion, so it is Delete alone that makes the
             // activity go out. It stays in the list marked as deleted, since the cloud knows it
             // as 13 and has to be told.
             THourvaneActivity* a = Activity(p, 0, 1, 13, msUnchanged);
             a->Delete();
             return a;
         },
         [&](const THourvaneActivity& a) {
             return record(13, a.ID(), kNine, kNine + 60, "d13", true, false);
         }},
        {"running: its end is the moment of sending",
         [&](THourvaneProject* p) {
             // Making the project active starts an activity at nine. After 90 seconds the request
             // must carry kNine + 90 as its end and "active" as true, although the timer goes on
             // running.
             p->SetActive(true);
             Clock.AdvanceSeconds(90);
             return Root->ActiveActivity();
         },
         [&](const THourvaneActivity& a) {
             return record(0, a.ID(), kNine, kNine + 90, "", false, true);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Puts the clock back for each row, as a row may advance it, and makes the expected times
        // fit kNine.
        Clock.SetNow(EncodeDate(2024, 3, 12) + EncodeTime(9, 0, 0, 0));
        THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
        p->SetAttributesField(QStringLiteral("a;b"));
        THourvaneActivity* a = row.Make(p);
        // Read before the round is built, because building it moves what is sent to msPending.
        const THourvaneActivityModified before = a->Modified();
        auto round = Round(smChanges);
        const QString sent = row.Sent(*a);
        // With nothing to send the member is left out altogether; an empty array would make this
        // comparison fail.
        const QString activities =
            sent.isEmpty() ? QString() : QStringLiteral(",\"activities\": [") + sent + u']';
        EXPECT_EQ(round->Request().Text().toStdString(),
                  QString(head + activities + QStringLiteral("}],\"mode\": 1}")).toStdString());
        // An activity that went out waits as pending for the reply to confirm it. One that did not
        // go out keeps the state it had.
        EXPECT_EQ(a->Modified(), sent.isEmpty() ? before : msPending);
        EXPECT_EQ(round->SentActivities(), sent.isEmpty() ? 0 : 1);
        // The next row expects a request with one project in it, so this one has to leave.
        Root->Projects().Clear();
    }
}

// A project without a cloud id is not sent, and when no project is left the "projects" member is
// missing too.
TEST_F(CloudSyncRequest, ProjectMembersAndNoCloudProject)
{
    AddProject(QStringLiteral("Local"));
    EXPECT_EQ(Round(smPost)->Request().Text(),
              QStringLiteral("{\"email\": \"ann@example.org\",\"hash\": \"h\",\"version\": \"1.0\","
                             "\"mode\": 2}"));
    // The local project is still in the model here, and the request still names just the one with
    // a cloud id.
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    p->SetImageHash(QStringLiteral("abc"));
    // The client number is a text, not a number: its leading zeros have to reach the cloud. It and
    // the description are sent here because they are set; the expected text of the test above has
    // neither member.
    p->SetClientNumber(QStringLiteral("000042"));
    p->SetDescription(QStringLiteral("Notes"));
    EXPECT_EQ(Round(smPost)->Request().Text(),
              QStringLiteral("{\"email\": \"ann@example.org\",\"hash\": \"h\",\"version\": \"1.0\","
                             "\"projects\": [{\"ID\": 5,\"imagehash\": \"abc\",\"attr\": \"\","
                             "\"clientNumber\": \"000042\",\"description\": \"Notes\"}],"
                             "\"mode\": 2}"));
}

TEST_F(CloudSyncRequest, ANewIconGoesOutAsPngInBase64Lines)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    // White with a single pixel of another colour, so the test can tell what the transparency does
    // to each. The fill comes first because QImage does not initialise its pixels.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    picture.setPixel(3, 4, qRgb(200, 10, 10));
    p->SetImages(&picture, &picture);
    // With the hash "new" the picture itself goes out beside the hash. The end of the test shows
    // that both are needed, the hash and a picture.
    p->SetImageHash(QStringLiteral("new"));
    auto round = Round(smPost);
    const TJSON& sent = round->Request().Value(QStringLiteral("projects")).Item(0);
    const QString text = sent.ReadString(QStringLiteral("image"));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // With a single line the loop below would check nothing, so the picture has to encode to more
    // than 76 characters.
    ASSERT_GT(lines.size(), 1);
    // The last line is left out, as it holds the remainder and may be shorter.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    QImage back;
    ASSERT_TRUE(back.loadFromData(QByteArray::fromBase64(lines.join(QString()).toLatin1()), "PNG"));
    EXPECT_EQ(back.size(), QSize(32, 32));
    // No file name of its own: white is the transparent colour.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    // qRgb gives an opaque value, so this compares the alpha as well: the coloured pixel keeps its
    // colour and does not become transparent.
    EXPECT_EQ(back.pixel(3, 4), qRgb(200, 10, 10));
    EXPECT_EQ(sent.ReadString(QStringLiteral("imagehash")), QStringLiteral("new"));
    // Without a picture "new" sends no image.
    p->SetImages(nullptr, nullptr);
    EXPECT_FALSE(Round(smPost)
                     ->Request()
                     .Value(QStringLiteral("projects"))
                     .Item(0)
                     .HasValue(QStringLiteral("image")));
}

TEST_F(CloudSyncRequest, ModePromotion)
{
    // The project serves the rows that name one; rounds without a name take it in as well.
    AddProject(QStringLiteral("Alpha"), 5);
    const double now = Clock.Now();
    const struct
    {
        // A round of changes over the whole model becomes a full one when no full round was made
        // yet, when the last is a day old or more, or when its time lies in the future. Without
        // the last case a clock set back by two days would hold off the next full round until
        // three days had passed.
        const char* Name;
        double LastFull;
        THourvaneSyncMode Mode;
        // Naming projects switches both effects off. The round keeps its mode, and even a full one
        // leaves the time alone, because it says nothing about the projects it did not cover.
        bool Given;
        int SentMode;
        // Moves to now exactly when a full round over the whole model went out. A post neither is
        // promoted nor touches the time.
        double LastFullAfter;
    } rows[] = {
        {"first of the run", 0, smChanges, false, 0, now},
        {"full half a day ago", now - 0.5, smChanges, false, 1, now - 0.5},
        {"full a day ago", now - 1.0, smChanges, false, 0, now},
        {"clock set back", now + 2.0, smChanges, false, 0, now},
        {"named projects keep their mode", 0, smChanges, true, 1, 0},
        {"full moves the time", now - 0.5, smFull, false, 0, now},
        {"full of named projects", now - 0.5, smFull, true, 0, now - 0.5},
        {"post stays post", 0, smPost, false, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The previous row may have moved the time, so each row sets its own before its round is
        // built.
        LastFullSyncTime() = row.LastFull;
        std::vector<THourvaneProject*> given;
        if (row.Given)
            given.push_back(Root->Projects()[0]);
        auto round = Round(row.Mode, given);
        EXPECT_EQ(round->Request().ReadInteger(QStringLiteral("mode")), row.SentMode);
        // The values of the enum are the numbers on the wire, 0 for full, 1 for changes and 2 for
        // post, so the cast is valid. The round must also report the mode it was promoted to, not
        // the one asked for.
        EXPECT_EQ(round->Mode(), static_cast<THourvaneSyncMode>(row.SentMode));
        EXPECT_DOUBLE_EQ(LastFullSyncTime(), row.LastFullAfter);
    }
}

// --- Merging replies ---

TEST_F(CloudMerge, FullReplyTakesAccountTasksProjectAndActivities)
{
    Root->SetCloudConnectionMode(cmConnected);
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    // Sent as the second project and answered by the second element, whose id is null. That is how
    // the reply says a project is not found there; it is not a fault of the reply, so the first
    // project is still merged.
    THourvaneProject* gone = AddProject(QStringLiteral("Gone"), 6);
    Activity(p, 0, 30, 20, msUnchanged);                           // not in the reply: leaves
    THourvaneActivity* kept = Activity(p, 60, 30, 21, msModified); // local edit wins
    THourvaneActivity* replaced = Activity(p, 120, 30, 22, msUnchanged);
    // Kept to show that the merge leaves the local id alone, although the record for 21 carries
    // uid 1.
    const int64_t keptID = kept->ID();
    auto round = Round(smFull);
    // Edited after the round was built, so the activity is modified again instead of pending. By
    // that the merge knows the record answers older values and must not overwrite these.
    kept->SetDescription(QStringLiteral("edited meanwhile"));
    kept->SetModified();
    // The starts are kNine plus 3600, 7200 and 10800 seconds. The first two repeat the 60 and 120
    // minutes given to 21 and 22 above; the third is Bob's, unknown here. Activity 20 is missing,
    // which in a full reply means it is gone.
    const QByteArray reply = R"({"time": 1710240000,
        "user": {"name": "Ann B", "role": 3, "status": 2, "userID": 77, "statusEx": 16},
        "urls": {"help": "https://h.example", "shop": "https://s.example"},
        "globattr": "x;y",
        "tasks": [{"name": "Design", "id": 9, "price": 80.5, "tasktype": 1, "isdefault": true,
                   "vat": 0.2}],
        "projects": [
          {"id": 5, "name": "Alpha renamed", "color": 255, "options": 2, "synccode": 4,
           "cloudsettings": "PriceOption=1", "info": "Info", "attr": "k",
           "clientNumber": "000007",
           "tasks": [{"name": "Own", "id": 31, "price": 1, "tasktype": 0, "isdefault": false,
                      "vat": 0}],
           "activities": [
             {"id": 21, "uid": 1, "username": "Ann B", "starttime": 1710237600,
              "endtime": 1710239400, "description": "cloud", "deleted": false},
             {"id": 22, "uid": 2, "username": "Ann B", "starttime": 1710241200,
              "endtime": 1710243000, "description": "cloud 22", "price": 12.5,
              "status": "Closed", "statustype": 1, "invoice": "INV-1", "deleted": false},
             {"id": 23, "uid": 3000, "username": "Bob", "starttime": 1710244800,
              "endtime": 1710246600, "description": "Bob's", "deleted": false}]},
          {"id": null}]})";
    // Asserted, because what follows indexes into tasks and activities that exist only after the
    // merge.
    ASSERT_EQ(Apply(*round, reply.constData()), 0);
    EXPECT_EQ(CloudAccountName(), QStringLiteral("Ann B"));
    EXPECT_EQ(CloudAccount().ID, 77);
    // The root gives the id of the merged account; both views of the user have to agree.
    EXPECT_EQ(Root->CloudUserID(), 77);
    EXPECT_EQ(CloudAccount().StatusEx, 16);
    // Each member of "urls" becomes one name=value entry.
    EXPECT_EQ(CloudAccount().Links,
              QStringList({"help=https://h.example", "shop=https://s.example"}));
    EXPECT_EQ(CloudGlobalAttributes(), QStringLiteral("x;y"));
    ASSERT_EQ(Root->Tasks().Count(), 1);
    EXPECT_EQ(Root->Tasks()[0]->Name(), QStringLiteral("Design"));
    EXPECT_EQ(Root->Tasks()[0]->dbID(), 9);
    EXPECT_DOUBLE_EQ(Root->Tasks()[0]->VAT(), 0.2);
    EXPECT_EQ(Root->Tasks()[0]->TaskType(), ttFixPrice);

    EXPECT_EQ(p->Name(), QStringLiteral("Alpha renamed"));
    EXPECT_EQ(p->Color(), 255u);
    EXPECT_EQ(p->CloudOptions(), 2);
    EXPECT_EQ(p->SyncCode(), 4);
    EXPECT_EQ(p->CloudSettings().CloudSettings(), QStringLiteral("PriceOption=1"));
    // "info" becomes the description without marking it as changed: the value came from the cloud,
    // so there is no edit of the user's to report.
    EXPECT_EQ(p->Description(), QStringLiteral("Info"));
    EXPECT_FALSE(p->DescriptionChanged());
    EXPECT_EQ(p->Attributes(), QStringLiteral("k"));
    EXPECT_EQ(p->ClientNumber(), QStringLiteral("000007"));
    // The time is the one in the reply, not this machine's clock.
    EXPECT_EQ(p->LastSyncTime(), 1710240000);
    // Kept went out before its new edit; 22 changed, Bob's came and 20 left.
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("1 change sent, 3 received"));
    // The project's own task goes to the project; the one at the top level of the reply went to
    // the root's list, so each list holds one.
    ASSERT_EQ(p->ProjectTasks().Count(), 1);
    EXPECT_EQ(p->ProjectTasks()[0]->dbID(), 31);
    // The failure is told on the project it concerns, while Apply still returns 0 for the reply as
    // a whole.
    EXPECT_EQ(gone->LastSyncInfo(),
              QStringLiteral("Error: Project not found on server or no access"));

    ASSERT_EQ(p->Activities().Count(), 3);
    // Compares pointers: the merge updates the object in place instead of putting a new one in its
    // stead, so whoever holds the activity goes on seeing it.
    EXPECT_EQ(p->Activities()[0], kept);
    EXPECT_EQ(kept->ID(), keptID);
    EXPECT_EQ(kept->Description(), QStringLiteral("edited meanwhile"));
    // Still modified, so the edit goes out with the next round.
    EXPECT_EQ(kept->Modified(), msModified);
    EXPECT_EQ(p->Activities()[1], replaced);
    EXPECT_EQ(replaced->Description(), QStringLiteral("cloud 22"));
    EXPECT_EQ(replaced->Status(), QStringLiteral("Closed"));
    EXPECT_EQ(replaced->InvoiceNumber(), QStringLiteral("INV-1"));
    EXPECT_DOUBLE_EQ(replaced->Price(), 12.5);
    EXPECT_EQ(Wire(replaced->StartTime()), 1710241200);
    EXPECT_EQ(replaced->Modified(), msUnchanged);
    const THourvaneActivity* bob = p->Activities()[2];
    EXPECT_EQ(bob->dbID(), 23);
    // An activity new to this machine takes its local id from the record's uid.
    // RepeatedLocalIdsNeverMergeTwoActivities shows the exception, when that id is already in use.
    EXPECT_EQ(bob->ID(), 3000);
    EXPECT_EQ(bob->UserName(), QStringLiteral("Bob"));
    // Bob's record does not say it is active, so it must not be listed as a timer running on
    // another machine.
    EXPECT_FALSE(Root->Projects().GetByID(5)->ActiveRemoteActivities().Contains(23));
    // 1 global task, then 1 + 1 own task + 3 activities for the project answered.
    EXPECT_EQ(round->Records(), 6);
}

// The line beside a project's state counts what moved, each count named: the changes that
// went out and those the reply made here, never the reply's records, which repeat what went out
// and, in a full round, everything the cloud holds.
TEST_F(CloudMerge, TheSyncInfoCountsTheChangesSentAndThoseReceived)
{
    const struct
    {
        const char* Name;
        THourvaneSyncMode Mode;
        int Waiting;     // new activities here that go out, each answered by the reply
        int Bobs;        // records of Bob's new work in the reply
        bool SecondTime; // the same round once more, nothing new in it
        const char* Info;
    } rows[] = {
        {"one sent, answered, and Bob's", smChanges, 1, 1, false, "1 change sent, 1 received"},
        {"one sent and only answered", smChanges, 1, 0, false, "1 change sent"},
        {"two sent and two of Bob's", smChanges, 2, 2, false, "2 changes sent, 2 received"},
        {"nothing sent, one of Bob's", smChanges, 0, 1, false, "1 change received"},
        {"nothing sent, two of Bob's", smFull, 0, 2, false, "2 changes received"},
        {"a full round of what is here", smFull, 0, 2, true, "No changes"},
        {"an empty answer", smChanges, 0, 0, false, "No changes"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Cleared at the start of the row here, so each row counts from an empty project.
        Root->Projects().Clear();
        THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
        QStringList records;
        for (int i = 0; i < row.Waiting; ++i) {
            // Made before the round, so it goes out. The record below repeats its uid, times and
            // "d0" and adds only the cloud id, which makes it an answer and not news.
            const THourvaneActivity* a = Activity(p, i * 60, 30, 0, msModified);
            records << QStringLiteral(R"({"id": %1, "uid": %2, "username": "Ann",
                "starttime": %3, "endtime": %4, "description": "d0"})")
                           .arg(50 + i)
                           .arg(a->ID())
                           .arg(Wire(a->StartTime()))
                           .arg(Wire(a->StoredEndTime()));
        }
        // The cloud ids from 40 and uids from 3000 keep Bob's records apart from the answers,
        // which are numbered from 50.
        for (int i = 0; i < row.Bobs; ++i)
            records << QStringLiteral(R"({"id": %1, "uid": %2, "username": "Bob",
                "starttime": %3, "endtime": %4, "description": "Bob's"})")
                           .arg(40 + i)
                           .arg(3000 + i)
                           .arg(kNine + i * 3600)
                           .arg(kNine + i * 3600 + 1800);
        const QByteArray reply = QStringLiteral(R"({"projects": [{"id": 5, "activities": [%1]}]})")
                                     .arg(records.join(u','))
                                     .toUtf8();
        // The first pass brings Bob's activities in. The round measured below then finds every
        // record equal to what is here and must say "No changes", although a full reply lists
        // both.
        if (row.SecondTime) {
            ASSERT_EQ(Apply(*Round(row.Mode, {p}), reply.constData()), 0);
        }
        auto round = Round(row.Mode, {p});
        ASSERT_EQ(round->SentActivities(), row.Waiting);
        ASSERT_EQ(Apply(*round, reply.constData()), 0);
        EXPECT_EQ(p->LastSyncInfo(), QLatin1String(row.Info));
        // Also shows that an answer was joined to the activity it belongs to: two sent and two of
        // Bob's make four, not six.
        EXPECT_EQ(p->Activities().Count(), row.Waiting + row.Bobs);
    }
}

// The cloud's settings for a project are a stored value like any other: the merge stores them
// through the model, which tells (so the save follows) once they are in place.
TEST_F(CloudMerge, NewCloudSettingsAreToldOnceStored)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    // Sets the starting point, the reply's time included. The second reply has the same time, so
    // the settings are the one thing that differs.
    const char* const first = R"({"time": 1710240000, "projects": [
        {"id": 5, "cloudsettings": "Invoicer=1"}]})";
    ASSERT_EQ(Apply(*Round(smChanges, {p}), first), 0);
    // The same round again, with only the settings changed.
    QStringList heard;
    // Connected after the first merge, so only the second one is heard.
    QObject::connect(&Root->Events(), &THourvaneEvents::ProjectChanged, &Root->Events(),
                     [&](int64_t serial) {
                         // Reads the settings at the moment of the signal. If the project told of
                         // the change before storing it, "Invoicer=1" would be recorded here, and
                         // a save started by the signal would write the old value.
                         const THourvaneProject* q = Root->ProjectBySerial(serial);
                         heard << (q ? q->CloudSettings().CloudSettings() : QString());
                     });
    ASSERT_EQ(Apply(*Round(smChanges, {p}), R"({"time": 1710240000, "projects": [
        {"id": 5, "cloudsettings": "PriceOption=1"}]})"),
              0);
    // One entry with the new value proves both points: the change was told once, and it was in
    // place by then.
    EXPECT_EQ(heard, QStringList({QStringLiteral("PriceOption=1")}));
    // The stored text is parsed as well, so the typed option follows the new settings.
    EXPECT_EQ(p->CloudSettings().PriceOption(), poNone);
}

TEST_F(CloudMerge, ChangesMergeAndPostConfirmation)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneActivity* untouched = Activity(p, 0, 30, 30, msUnchanged);
    THourvaneActivity* edited = Activity(p, 60, 30, 31, msModified);
    THourvaneActivity* sentNew = Activity(p, 120, 30, 0, msModified);
    // Not mentioned in the reply. In a round of changes silence about something that went out
    // confirms it, so it ends up unchanged.
    THourvaneActivity* sentOld = Activity(p, 180, 30, 32, msModified);
    THourvaneActivity* gone = Activity(p, 240, 30, 33, msUnchanged);
    const int64_t newID = sentNew->ID();
    auto round = Round(smChanges, {p});
    // Edited after sending, so "theirs" in record 31 must lose.
    edited->SetDescription(QStringLiteral("mine"));
    edited->SetModified();
    // Record 35 has the uid and start of sentNew, which went out without a cloud id, and so gives
    // it one. Record 33 is a deletion, and 34 is Bob's and new.
    const QString reply = QStringLiteral(
                              R"({"projects": [{"id": 5, "activities": [
             {"id": 31, "uid": 100, "username": "Ann", "description": "theirs"},
             {"id": 33, "uid": 101, "username": "Ann", "deleted": true},
             {"id": 34, "uid": 102, "username": "Bob", "description": "new from Bob"},
             {"id": 35, "uid": %1, "username": "Ann", "starttime": %2, "description": "d0"}]}]})")
                              .arg(newID)
                              .arg(Wire(sentNew->StartTime()));
    // Counts 1 for a signal about this project and 100 for any other, so the single expected 1
    // also rules out signals for the wrong project.
    int told = 0;
    QObject::connect(&Root->Events(), &THourvaneEvents::ActivitiesChanged,
                     [&](int64_t serial) { told += serial == p->Serial() ? 1 : 100; });
    ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
    // The screens hear of the merge once.
    EXPECT_EQ(told, 1);
    // Bob's new one and the deletion came; the answers to what went out are no news.
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("3 changes sent, 2 received"));
    // untouched, edited, sentNew (now 35), sentOld (confirmed), Bob's; the deleted one left.
    ASSERT_EQ(p->Activities().Count(), 5);
    // The pointer is only looked up in the list and not followed, since a removed activity need
    // not exist any longer.
    EXPECT_EQ(p->Activities().IndexOf(gone), -1);
    EXPECT_EQ(untouched->Modified(), msUnchanged);
    EXPECT_EQ(edited->Description(), QStringLiteral("mine"));
    EXPECT_EQ(edited->Modified(), msModified);
    EXPECT_EQ(sentNew->dbID(), 35);
    EXPECT_EQ(sentNew->Modified(), msUnchanged);
    EXPECT_EQ(sentOld->Modified(), msUnchanged);
    EXPECT_EQ(p->Activities()[4]->Description(), QStringLiteral("new from Bob"));

    // A post: a 0 reply confirms what went out, and everything stays, a new one without its
    // cloud id too; only a new one deleted before it went out has nothing left to keep.
    THourvaneActivity* postOld = Activity(p, 300, 30, 40, msModified);
    THourvaneActivity* postNew = Activity(p, 360, 30, 0, msModified);
    THourvaneActivity* postDropped = Activity(p, 420, 30, 0, msModified);
    postDropped->SetDeleted(true);
    auto post = Round(smPost, {p});
    // The service's error comes back unchanged. Nothing is confirmed and nothing leaves: the five
    // activities from before and the three new ones make eight, and what went out stays pending so
    // that it is sent again.
    EXPECT_EQ(Apply(*post, "-105"), -105);
    EXPECT_EQ(postOld->Modified(), msPending);
    EXPECT_EQ(p->Activities().Count(), 8);
    // The same round takes a second reply. Now the dropped one leaves and seven stay.
    EXPECT_EQ(Apply(*post, "0"), 0);
    ASSERT_NE(p->Activities().IndexOf(postNew), -1) << "confirmed work left the project";
    ASSERT_EQ(p->Activities().Count(), 7);
    EXPECT_EQ(p->Activities().IndexOf(postDropped), -1);
    EXPECT_EQ(postOld->Modified(), msUnchanged);
    EXPECT_EQ(postNew->Modified(), msUnchanged);
    // Confirmed work no longer counts as unsent, even while postNew has no cloud id yet.
    EXPECT_FALSE(p->HoldsUnsentWork());

    // The next round's record of it (the user's name filled in) gives it its cloud id: the
    // cloud's answer to what went out, no change received.
    const QString later = QStringLiteral(R"({"projects": [{"id": 5, "activities": [
             {"id": 41, "uid": %1, "username": "Ann", "starttime": %2, "endtime": %3,
              "description": "d0"}]}]})")
                              .arg(postNew->ID())
                              .arg(Wire(postNew->StartTime()))
                              .arg(Wire(postNew->StoredEndTime()));
    // Still seven: the record found postNew by its uid and start and did not add a second copy.
    ASSERT_EQ(Apply(*Round(smChanges, {p}), later.toUtf8().constData()), 0);
    ASSERT_EQ(p->Activities().Count(), 7);
    EXPECT_EQ(postNew->dbID(), 41);
    EXPECT_EQ(postNew->UserName(), QStringLiteral("Ann"));
    EXPECT_EQ(p->LastSyncInfo(), QStringLiteral("No changes"));
}

// The confirmation of a post finds what went out by id, whatever the user did to the list
// meanwhile: sorted the other way round, edited one of them, added another one.
TEST_F(CloudMerge, PostConfirmationFollowsTheIdsWhateverTheListOrder)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    // Made with the latest start first, so the sort below turns the list round. A confirmation
    // that went by positions in the list would then reach the wrong activities.
    THourvaneActivity* last = Activity(p, 180, 30, 0, msModified);
    THourvaneActivity* edited = Activity(p, 120, 30, 0, msModified);
    THourvaneActivity* known = Activity(p, 60, 30, 41, msModified);
    THourvaneActivity* first = Activity(p, 0, 30, 0, msModified);
    auto post = Round(smPost, {p});
    ASSERT_EQ(post->SentActivities(), 4);
    p->Activities().Sort();
    // Makes sure the sort moved something; otherwise the test would prove nothing about order.
    ASSERT_EQ(p->Activities()[0], first);
    edited->SetDescription(QStringLiteral("changed during the upload"));
    edited->SetModified();
    // Made after the round was built, so the confirmation must not touch it: the cloud has not
    // seen it.
    THourvaneActivity* added = Activity(p, 240, 30, 0, msModified);

    EXPECT_EQ(Apply(*post, "0"), 0);
    ASSERT_EQ(p->Activities().Count(), 5);
    EXPECT_EQ(first->Modified(), msUnchanged);
    EXPECT_EQ(last->Modified(), msUnchanged);
    EXPECT_EQ(known->Modified(), msUnchanged);
    EXPECT_EQ(edited->Modified(), msModified);
    EXPECT_EQ(added->Modified(), msModified);
}

// An activity edited or stopped while its upload is under way ends up once, with the cloud's
// id and the local values, and goes out again.
TEST_F(CloudMerge, EditAndStopDuringTheUploadPerMode)
{
    // The same story in each mode, because the reply echoes what was sent and the rule for late
    // edits must not depend on how the rest of it is merged.
    for (const THourvaneSyncMode mode : {smFull, smChanges, smPost}) {
        SCOPED_TRACE(mode);
        THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
        THourvaneActivity* edited = Activity(p, 0, 30, 0, msModified);
        p->SetActive(true);
        THourvaneActivity* running = Root->ActiveActivity();
        auto round = Round(mode, {p});
        edited->SetDescription(QStringLiteral("edited"));
        edited->SetModified();
        // Without this minute the stop would fall on the start, and a merge that reset the end
        // could go unnoticed.
        Clock.AdvanceSeconds(60);
        Root->SetActiveActivity(nullptr);
        const double stoppedAt = running->StoredEndTime();
        // Echoes the state at the moment of sending: the old description and a timer still
        // running. Both are stale by now, and only the cloud ids in it are news.
        const QString reply = QStringLiteral(
                                  R"({"projects": [{"id": 5, "activities": [
                 {"id": 50, "uid": %1, "username": "Ann", "starttime": %2, "description": "d0"},
                 {"id": 51, "uid": %3, "username": "Ann", "starttime": %4, "active": true}]}]})")
                                  .arg(edited->ID())
                                  .arg(Wire(edited->StartTime()))
                                  .arg(running->ID())
                                  .arg(Wire(running->StartTime()));
        ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
        ASSERT_EQ(p->Activities().Count(), 2);
        EXPECT_EQ(edited->dbID(), 50);
        EXPECT_EQ(edited->Description(), QStringLiteral("edited"));
        EXPECT_EQ(edited->Modified(), msModified);
        EXPECT_EQ(running->dbID(), 51);
        // The record's "active": true must not start the stopped timer again.
        EXPECT_EQ(Root->ActiveActivity(), nullptr);
        // The exact double is expected, because the end must not have gone through the whole
        // seconds of the wire.
        EXPECT_EQ(running->StoredEndTime(), stoppedAt);
        EXPECT_EQ(running->Modified(), msModified);
        // The next round sends both with their cloud ids.
        auto next = Round(smChanges, {p});
        // The ids adopted above now go out, so the cloud changes its records 50 and 51 instead of
        // adding new ones.
        const TJSON& sent = next->Request()
                                .Value(QStringLiteral("projects"))
                                .Item(0)
                                .Value(QStringLiteral("activities"));
        ASSERT_EQ(sent.Count(), 2);
        EXPECT_EQ(sent.Item(0).ReadInteger(QStringLiteral("id")), 50);
        EXPECT_EQ(sent.Item(1).ReadInteger(QStringLiteral("id")), 51);
        EXPECT_FALSE(sent.Item(1).ReadBoolean(QStringLiteral("active")));
        Root->Projects().Clear();
    }
}

TEST_F(CloudMerge, RepeatedLocalIdsNeverMergeTwoActivities)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    // Built while the project is empty, so neither activity below was part of the request.
    auto round = Round(smChanges, {p});
    // Made after the request went out, with a local id a copied data file repeats.
    THourvaneActivity* mine = Activity(p, 120, 30, 0, msModified);
    THourvaneActivity* twin = Activity(p, 240, 30, 0, msModified);
    twin->SetID(mine->ID());
    const int64_t uid = mine->ID();
    // All three records share one uid, so it alone cannot decide. Record 61 also starts with the
    // twin and belongs to it; 60 and 62 start at kNine, and neither belongs to mine. They are
    // added as new, which makes four activities.
    const QString reply = QStringLiteral(
                              R"({"projects": [{"id": 5, "activities": [
             {"id": 60, "uid": %1, "username": "Ann", "starttime": %2, "description": "other"},
             {"id": 61, "uid": %1, "username": "Ann", "starttime": %3, "description": "twin"},
             {"id": 62, "uid": %1, "username": "Ann", "starttime": %2, "description": "dup"}]}]})")
                              .arg(uid)
                              .arg(kNine)
                              .arg(Wire(twin->StartTime()));
    ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
    // The twin starts at the same wire second as record 61 and takes its id; the others are
    // new activities with ids of their own.
    ASSERT_EQ(p->Activities().Count(), 4);
    EXPECT_EQ(mine->dbID(), 0);
    EXPECT_EQ(twin->dbID(), 61);
    // Taking the cloud id does not confirm the twin: its values were never sent, so it stays
    // modified.
    EXPECT_EQ(twin->Modified(), msModified);
    // The twin is left out because it shares its id with mine on purpose. The other three must
    // differ, so the two added records cannot both have kept the uid they came with.
    QSet<int64_t> ids;
    for (const THourvaneActivity* a : p->Activities())
        if (a != twin)
            ids.insert(a->ID());
    EXPECT_EQ(ids.size(), 3);
}

// Every value of every record is checked before anything is applied: a word where a time
// belongs would read as 0 and put the activity in 1970, in every total and invoice.
TEST_F(CloudMerge, ARecordWithAValueOfTheWrongKindRefusesTheReply)
{
    THourvaneProject* a = AddProject(QStringLiteral("A"), 5);
    // Its id makes the row with project 6 meaningful: that project exists, but the record stands
    // in the element for 5.
    AddProject(QStringLiteral("B"), 6);
    Activity(a, 0, 30, 80, msUnchanged);
    // Valid in every member; each row below spoils one. The digits 81 occur in it only as the id,
    // so replacing them gives neighbours with ids of their own, and a repeated id cannot be the
    // cause of a refusal.
    const QString good = QStringLiteral(
        R"({"id": 81, "uid": 9, "username": "Ann", "project": 5, "starttime": 1710234000,
            "endtime": 1710237600, "description": "d", "taskname": "", "price": 12.5,
            "status": "", "statustype": 1, "invoice": "", "tasktype": 2, "deleted": false,
            "active": false})");
    const struct
    {
        const char* Member;
        // Raw JSON text, put in as it stands: "\"x\"" is a string on the wire, while 1.5 and -5
        // are numbers.
        const char* Value;
    } bad[] = {
        {"starttime", "\"soon\""}, {"endtime", "-5"},      {"starttime", "253402300800"},
        {"starttime", "1.5"},      {"id", "\"x\""},        {"id", "-1"},
        {"uid", "true"},           {"statustype", "2"},    {"tasktype", "-1"},
        {"price", "\"x\""},        {"deleted", "\"yes\""}, {"active", "2"},
        {"description", "{}"},     {"username", "[1]"},    {"project", "6"},
        {"project", "\"x\""},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.Member) + "=" + c.Value);
        QString record = good;
        // Matches the member's name with its quotes and the value up to the next comma or brace.
        // The quotes keep "id" from matching "uid", and the pattern works because no value in the
        // good record contains a comma or a brace.
        const QRegularExpression member(QStringLiteral("\"%1\": [^,}]+").arg(c.Member));
        record.replace(member, QStringLiteral("\"%1\": %2").arg(c.Member, c.Value));
        // The bad record sits between two good ones: every record is looked at.
        const QString reply =
            QStringLiteral(R"({"tasks": [], "projects": [{"id": 5, "name": "renamed",
                "activities": [%1, %2, %3]}, {"id": 6}]})")
                .arg(QString(good).replace("81", "82"), record, QString(good).replace("81", "83"));
        auto round = Round(smFull);
        // Saved after the round is built, so whatever building it does to the model is not blamed
        // on the reply. The reply also renames the project, adds good records and empties the task
        // list, so a merge that stopped halfway would show.
        const QByteArray before = Saved();
        EXPECT_EQ(Apply(*round, reply.toUtf8().constData()), -1);
        EXPECT_EQ(Saved(), before);
    }
    // Numbers a service quotes still read; the good record as it is applies.
    QString quoted = good;
    // The start becomes a string of digits, unlike the word "soon" above, and has to be read as
    // the number.
    quoted.replace(QStringLiteral("1710234000"), QStringLiteral("\"1710234000\""));
    auto round = Round(smChanges, {a});
    ASSERT_EQ(Apply(*round, QStringLiteral(R"({"projects": [{"id": 5, "activities": [%1]}]})")
                                .arg(quoted)
                                .toUtf8()
                                .constData()),
              0);
    const THourvaneActivity* got = a->Activities()[a->Activities().Count() - 1];
    EXPECT_EQ(got->dbID(), 81);
    EXPECT_EQ(Wire(got->StartTime()), kNine);
    // Task type 2 is the highest value used here, and the rows above show that -1 is refused.
    EXPECT_EQ(got->TaskType(), ttBudget);
}

// One local activity per cloud id, across the model.
TEST_F(CloudMerge, OneCloudIdIsOneLocalActivity)
{
    THourvaneProject* a = AddProject(QStringLiteral("A"), 5);
    THourvaneProject* b = AddProject(QStringLiteral("B"), 6);
    // Lies in a project outside the round, so finding it takes a search through the whole model
    // and not just through the projects that were sent.
    THourvaneActivity* filedElsewhere = Activity(b, 0, 30, 92, msUnchanged);
    const int64_t elsewhereID = filedElsewhere->ID();
    Activity(b, 60, 30, 93, msUnchanged);
    // Counts over every project, since a second copy could just as well turn up in the other one.
    const auto count = [&](int32_t dbID) {
        int n = 0;
        for (const THourvaneProject* p : Root->Projects())
            for (const THourvaneActivity* act : p->Activities())
                n += act->dbID() == dbID ? 1 : 0;
        return n;
    };
    auto round = Round(smChanges, {a});
    // Three ways to meet an id twice: the same record repeated (90), the same id with another uid
    // (91), and an id already filed under another project (92).
    const QString reply = QStringLiteral(R"({"projects": [{"id": 5, "activities": [
        {"id": 90, "uid": 101, "username": "Bob", "starttime": %1, "description": "new"},
        {"id": 90, "uid": 101, "username": "Bob", "starttime": %1, "description": "again"},
        {"id": 91, "uid": 102, "username": "Bob", "starttime": %1, "description": "first uid"},
        {"id": 91, "uid": 103, "username": "Bob", "starttime": %1, "description": "second uid"},
        {"id": 92, "uid": %2, "username": "Bob", "starttime": %1, "description": "moved"},
        {"id": 92, "uid": %2, "username": "Bob", "starttime": %1, "description": "moved again"}
        ]}]})")
                              .arg(kNine)
                              .arg(elsewhereID);
    ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
    EXPECT_EQ(count(90), 1);
    EXPECT_EQ(count(91), 1);
    // The first record of each pair decides, which the descriptions below confirm: "new", "first
    // uid" and "moved".
    EXPECT_EQ(count(92), 1);
    // The activity another project held moved here, with the record's values.
    EXPECT_EQ(b->Activities().Count(), 1);
    ASSERT_EQ(a->Activities().Count(), 3);
    // The object itself changed projects and kept its local id, so pointers and ids held elsewhere
    // still lead to it.
    EXPECT_EQ(filedElsewhere->Project(), a);
    EXPECT_EQ(filedElsewhere->Description(), QStringLiteral("moved"));
    EXPECT_EQ(filedElsewhere->ID(), elsewhereID);
    EXPECT_EQ(a->Activities()[0]->Description(), QStringLiteral("new"));
    EXPECT_EQ(a->Activities()[1]->Description(), QStringLiteral("first uid"));
}

TEST_F(CloudMerge, ADeletionMadeDuringTheRoundIsKept)
{
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneActivity* a = Activity(p, 0, 30, 70, msUnchanged);
    auto round = Round(smChanges, {p});
    a->Delete(); // deleted and modified, never sent
    // The record shows the activity alive. The deletion is newer, so the reply must neither bring
    // it back nor remove it before the cloud was told.
    ASSERT_EQ(Apply(*round,
                    R"({"projects": [{"id": 5, "activities": [
                         {"id": 70, "uid": 1, "username": "Ann", "description": "cloud"}]}]})"),
              0);
    ASSERT_EQ(p->Activities().Count(), 1);
    EXPECT_TRUE(a->Deleted());
    EXPECT_EQ(a->Modified(), msModified);
    // The deletion goes out with the next round, as it was kept modified.
    auto next = Round(smChanges, {p});
    EXPECT_TRUE(next->Request()
                    .Value(QStringLiteral("projects"))
                    .Item(0)
                    .Value(QStringLiteral("activities"))
                    .Item(0)
                    .ReadBoolean(QStringLiteral("deleted")));
}

TEST_F(CloudMerge, AReplyThatDoesNotFitChangesNothing)
{
    Root->SetCloudConnectionMode(cmConnected);
    THourvaneProject* a = AddProject(QStringLiteral("A"), 5);
    THourvaneProject* b = AddProject(QStringLiteral("B"), 6);
    // One activity with a cloud id and one without, so the check in the loop covers both kinds.
    Activity(a, 0, 30, 80, msModified);
    Activity(b, 0, 30, 0, msModified);
    // A task with a cloud id leaves when a task list does not name it. So the first reply, with
    // its empty "tasks", would change the model if tasks were applied before the projects were
    // checked.
    Root->Tasks().Add(QStringLiteral("Work"))->SetdbID(3);
    const char* const replies[] = {
        // ids swapped: the first element answers the second project
        R"({"tasks": [], "projects": [{"id": 6, "name": "x"}, {"id": 5, "name": "y"}]})",
        // an element more than was sent
        R"({"projects": [{"id": 5}, {"id": 6}, {"id": 7}]})",
        R"({"projects": [{"id": 5, "activities": {"id": 1}}, {"id": 6}]})",
        R"({"projects": [{"id": 5, "activities": [3]}, {"id": 6}]})",
        R"({"projects": [{"id": "5"}, {"id": 6}]})",
        R"({"projects": {"id": 5}})",
        R"({"tasks": {"name": "x"}, "projects": [{"id": 5, "name": "x"}]})",
        R"({"messages": [1], "projects": [{"id": 5, "name": "x"}]})",
        R"({"user": [], "projects": [{"id": 5, "name": "x"}]})",
        // names a lookup cannot tell apart, found before anything is applied
        R"({"user": {"name": "a", "NAME": "b"}, "projects": [{"id": 5, "name": "x"}]})",
        R"({"projects": [{"id": 5, "name": "x", "tasks": [{"name": "t", "Name": "u"}]}]})",
        R"("text")",
        R"([1, 2])",
        "null",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        auto round = Round(smFull);
        const QByteArray before = Saved();
        EXPECT_EQ(Apply(*round, reply), -1);
        EXPECT_EQ(Saved(), before);
        // A refused reply confirms nothing. The activities stay pending and go out again with the
        // round of the next row.
        for (const THourvaneProject* p : Root->Projects())
            for (const THourvaneActivity* act : p->Activities())
                EXPECT_EQ(act->Modified(), msPending);
    }
    // Matched by id, swapped elements are no fault; a repeated id is.
    auto round = Round(smChanges);
    // Much the same swap as the first refused reply; only the way of matching makes it valid. The
    // names show that each element reached the project with its id.
    EXPECT_EQ(Apply(*round, R"({"projects": [{"id": 6, "name": "B2"}, {"id": 5, "name": "A2"}]})",
                    THourvaneSyncRound::mByID),
              0);
    EXPECT_EQ(a->Name(), QStringLiteral("A2"));
    EXPECT_EQ(b->Name(), QStringLiteral("B2"));
    // Taken again, because the accepted reply has just renamed both projects.
    const QByteArray before = Saved();
    // An element whose records belong to another project carries the wrong id: matched by id,
    // it would copy that project's activities into this one.
    EXPECT_EQ(Apply(*round, R"({"projects": [{"id": 6, "activities": [
                 {"id": 70, "uid": 7, "username": "Bob", "project": 5, "starttime": 1710234000}]},
                 {"id": 5, "activities": []}]})",
                    THourvaneSyncRound::mByID),
              -1);
    EXPECT_EQ(Saved(), before);
    // Two elements for one project leave open which name counts, so the reply is refused whole
    // instead of letting the last one win.
    EXPECT_EQ(Apply(*round, R"({"projects": [{"id": 5, "name": "x"}, {"id": 5, "name": "y"}]})",
                    THourvaneSyncRound::mByID),
              -1);
    EXPECT_EQ(Saved(), before);
}

// One timer per user: whichever started later runs on, decided alike on both machines.
TEST_F(CloudMerge, TwoTimersOfOneUser)
{
    const struct
    {
        const char* Name;
        // The start decides first and the uid only within the same second. The first two rows give
        // the uid the opposite sign, so a comparison by uid alone would fail them. "ann" also
        // shows that the user's name is compared without regard to case.
        int64_t Start;   // of the received running activity, relative to the local start
        int64_t UidStep; // its uid relative to the local one
        const char* User;
        bool TakesOver;
        bool ListedRemote;
    } rows[] = {
        {"started later", 300, -1, "ann", true, false},
        {"started earlier", -300, 1, "Ann", false, true},
        {"same second, larger uid", 0, 1, "Ann", true, false},
        {"same second, smaller uid", 0, -1, "Ann", false, true},
        {"another user's", 300, 1, "Bob", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
        p->SetActive(true);
        THourvaneActivity* local = Root->ActiveActivity();
        // Known to the cloud and unchanged, so any change of state seen afterwards comes from the
        // merge.
        local->SetdbID(90);
        local->SetModifiedState(msUnchanged);
        auto round = Round(smChanges, {p});
        const QString reply = QStringLiteral(R"({"projects": [{"id": 5, "activities": [
                 {"id": 91, "uid": %1, "username": "%2", "starttime": %3, "active": true}]}]})")
                                  .arg(local->ID() + row.UidStep)
                                  .arg(QString::fromUtf8(row.User))
                                  .arg(Wire(local->StartTime()) + row.Start);
        ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
        THourvaneActivity* received = p->Activities()[1];
        // Both machines see the same two starts and uids and so reach the same choice without
        // asking each other.
        EXPECT_EQ(Root->ActiveActivity(), row.TakesOver ? received : local);
        // Losing ends the local timer, and its end has to go out, hence modified. The winner needs
        // no change.
        EXPECT_EQ(local->Modified(), row.TakesOver ? msModified : msUnchanged);
        // A running activity that does not take over here is listed as running on another machine.
        EXPECT_EQ(p->ActiveRemoteActivities().Contains(91), row.ListedRemote);
        // Stopped before its project goes, so the next row starts without a running activity.
        Root->SetActiveActivity(nullptr);
        Root->Projects().Clear();
    }
    // The cloud says the running one stopped (on another machine of this user).
    THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
    p->SetActive(true);
    THourvaneActivity* local = Root->ActiveActivity();
    local->SetdbID(90);
    local->SetModifiedState(msUnchanged);
    auto round = Round(smChanges, {p});
    ASSERT_EQ(Apply(*round, R"({"projects": [{"id": 5, "activities": [
                 {"id": 90, "uid": 101, "username": "Ann", "endtime": 1710235000,
                  "active": false}]}]})"),
              0);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    // The end is the cloud's, 1000 seconds after kNine, not the moment this machine heard of it.
    EXPECT_EQ(Wire(local->StoredEndTime()), 1710235000);
}

// Bob's timer runs on his computer. A reply of changes names only what changed: his running
// activity keeps running here, and counting in the project's total, until a record of it says
// otherwise. A full reply lists everything, so one without it means it is gone.
TEST_F(CloudMerge, AnotherDevicesTimerRunsUntilARecordOfItSaysOtherwise)
{
    // An hour before now, so a running activity without an end adds "1 h 0 m" to the total.
    const int64_t started = Wire(Clock.Now()) - 3600;
    const struct
    {
        const char* Name;
        THourvaneSyncMode Mode;
        // The capitals are replaced with wire times below. The replacement heeds case, so the
        // member "starttime" is left alone. Record 92 starts and ends at START and so adds nothing
        // to the total.
        const char* Records; // START and STOP on the wire
        bool Runs;
        const char* Total; // the list's and the popup's text
    } rows[] = {
        {"changes without it", smChanges, "", true, "1 h 0 m"},
        {"changes of another record", smChanges,
         R"({"id": 92, "uid": 3001, "username": "Cy", "starttime": START, "endtime": START})", true,
         "1 h 0 m"},
        {"changes naming it running", smChanges,
         R"({"id": 91, "uid": 3000, "username": "Bob", "starttime": START, "active": true})", true,
         "1 h 0 m"},
        {"changes naming it stopped", smChanges,
         R"({"id": 91, "uid": 3000, "username": "Bob", "starttime": START, "endtime": STOP,
             "active": false})",
         false, "0 h 30 m"},
        {"full reply without it", smFull, "", false, "0 h 0 m"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THourvaneProject* p = AddProject(QStringLiteral("Alpha"), 5);
        // Brings Bob's timer in through a reply, as would happen in use. Its end is 0, so it is
        // counted up to now; the total is asserted, because each row is about what changes from
        // there.
        auto first = Round(smFull, {p});
        const QString running = QStringLiteral(R"({"projects": [{"id": 5, "activities": [
                 {"id": 91, "uid": 3000, "username": "Bob", "starttime": %1, "endtime": 0,
                  "active": true}]}]})")
                                    .arg(started);
        ASSERT_EQ(Apply(*first, running.toUtf8().constData()), 0);
        ASSERT_EQ(p->GetTotalTimeStr(ptlDefault), QStringLiteral("1 h 0 m"));

        auto round = Round(row.Mode, {p});
        const QString records =
            QString::fromUtf8(row.Records)
                .replace(QStringLiteral("START"), QString::number(started))
                .replace(QStringLiteral("STOP"), QString::number(started + 1800));
        const QString reply =
            QStringLiteral(R"({"projects": [{"id": 5, "activities": [%1]}]})").arg(records);
        ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
        EXPECT_EQ(p->ActiveRemoteActivities().Contains(91), row.Runs);
        EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), QLatin1String(row.Total));
        Root->Projects().Clear();
    }
}

// The other machine's timer takes over only once the whole reply is merged: ending ours first
// would mark it modified, and the other machine's edit of it later in the same reply would
// lose to our stale values.
TEST_F(CloudMerge, ATimerTakenOverStillTakesTheOtherMachinesEditOfIt)
{
    // Added before the project of the local timer, so the record that takes over is merged before
    // the one that edits the local activity. The other way round the test would not meet the
    // problem.
    THourvaneProject* alpha = AddProject(QStringLiteral("Alpha"), 5);
    THourvaneProject* beta = AddProject(QStringLiteral("Beta"), 6);
    beta->SetActive(true);
    THourvaneActivity* local = Root->ActiveActivity();
    local->SetdbID(90);
    local->SetDescription(QStringLiteral("mine"));
    local->SetModifiedState(msUnchanged);
    auto round = Round(smChanges, {alpha, beta});
    // Record 91 starts 300 seconds later than the local timer and wins. Record 90 is the local
    // activity itself, stopped and described anew on the other machine.
    const QString reply = QStringLiteral(R"({"projects": [{"id": 5, "activities": [
             {"id": 91, "uid": 102, "username": "Ann", "starttime": %1, "active": true}]},
             {"id": 6, "activities": [
             {"id": 90, "uid": %2, "username": "Ann", "starttime": %3, "endtime": %3,
              "description": "edited elsewhere", "active": false}]}]})")
                              .arg(Wire(local->StartTime()) + 300)
                              .arg(local->ID())
                              .arg(Wire(local->StartTime()));
    ASSERT_EQ(Apply(*round, reply.toUtf8().constData()), 0);
    ASSERT_EQ(alpha->Activities().Count(), 1);
    EXPECT_EQ(Root->ActiveActivity(), alpha->Activities()[0]);
    // "mine" here would mean that the local timer was ended first and its modified state then shut
    // the record out.
    EXPECT_EQ(local->Description(), QStringLiteral("edited elsewhere"));
    // It is the timer of this machine now, so it must not be listed as another's as well.
    EXPECT_FALSE(alpha->ActiveRemoteActivities().Contains(91));
}

TEST_F(CloudMerge, LocalTasksOutliveATaskList)
{
    THourvaneTask* local = Root->Tasks().Add(QStringLiteral("Local"));
    local->SetPrice(45);
    local->SetVAT(0.19);
    // Has no cloud id but the same name as the task in the reply apart from the case. It is
    // expected to become that task, with the cloud's id, spelling and price, instead of standing
    // beside it.
    Root->Tasks().Add(QStringLiteral("Work"))->SetPrice(10);
    // Has a cloud id the list does not name, so the cloud has dropped it and it leaves. "Local" is
    // not in the list either, but it was never the cloud's and stays with its price and VAT.
    Root->Tasks().Add(QStringLiteral("Old cloud"))->SetdbID(4);
    auto round = Round(smChanges);
    ASSERT_EQ(Apply(*round, R"({"tasks": [{"name": "work", "id": 8, "price": 60}]})"), 0);
    // Two are left: the local one and the one that was joined. Three would mean that "Work" and
    // "work" were kept apart.
    ASSERT_EQ(Root->Tasks().Count(), 2);
    EXPECT_EQ(Root->Tasks()[0], local);
    EXPECT_DOUBLE_EQ(local->VAT(), 0.19);
    EXPECT_EQ(Root->Tasks()[1]->Name(), QStringLiteral("work"));
    EXPECT_EQ(Root->Tasks()[1]->dbID(), 8);
    EXPECT_DOUBLE_EQ(Root->Tasks()[1]->Price(), 60);
}

TEST_F(CloudMerge, HostileIcons)
{
    // The folder and what is left in it go when this object does. TearDown clears the setting that
    // names it.
    QTemporaryDir folder;
    CloudIconFolder() = folder.path();
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // One unbroken line of Base64, so the merge has to read that form too, not just the lines of
    // 76 characters a request sends.
    const QString good = QString::fromLatin1(png.toBase64());
    const struct
    {
        const char* Name;
        // Part of the file name: other characters than letters and digits become underscores.
        // "../../.ssh/x y" has seven of them before "ssh", which together with the one after
        // "Cache" make eight, and the file stays in the icon folder.
        QString ProjectName;
        // A hash set here stands for a choice made on this machine. With "local" the good picture
        // of the last row must be left unused.
        QString LocalHash;
        QString Data;
        const char* File; // written, or nullptr
    } rows[] = {
        {"a picture", QStringLiteral("Alpha"), QString(), good, "Cache_Alpha.png"},
        {"a name that climbs folders", QStringLiteral("../../.ssh/x y"), QString(), good,
         "Cache________ssh_x_y.png"},
        {"not Base64", QStringLiteral("B"), QString(), QStringLiteral("@@@not base64@@@"), nullptr},
        {"no picture", QStringLiteral("C"), QString(),
         QString::fromLatin1(QByteArray("plain words, no image").toBase64()), nullptr},
        {"beyond 4 MiB", QStringLiteral("D"), QString(),
         QString::fromLatin1(QByteArray(4 * 1024 * 1024 + 3, 'A').toBase64()), nullptr},
        {"a refused local icon", QStringLiteral("E"), QStringLiteral("local"), good, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THourvaneProject* p = AddProject(row.ProjectName, 5);
        // Set before the round is built, so that the request and the merge see the same local
        // icon.
        p->SetImageHash(row.LocalHash);
        auto round = Round(smChanges, {p});
        TJSON reply;
        // Built as a tree, not as text, so the row's strings need no escaping. It goes straight to
        // the round, past the fixture's Apply, which takes text.
        TJSON& element = reply.Value(QStringLiteral("projects")).Add(TJSON::CreateAs(vkObject));
        element.WriteInteger(QStringLiteral("id"), 5);
        element.WriteString(QStringLiteral("name"), row.ProjectName);
        element.WriteString(QStringLiteral("image"), row.Data);
        element.WriteString(QStringLiteral("imagehash"), QStringLiteral("h2"));
        // A bad icon is no reason to refuse the reply: each row returns 0, and the rest of the
        // project is merged without the picture.
        ASSERT_EQ(round->Apply(&reply, THourvaneSyncRound::mByPosition), 0);
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        if (row.File) {
            // The whole listing is compared, so a second file beside the expected one would fail
            // too.
            EXPECT_EQ(files, QStringList({QString::fromUtf8(row.File)}));
            EXPECT_EQ(p->ImageHash(), QStringLiteral("h2"));
            EXPECT_EQ(p->ImageName(), QDir(folder.path()).filePath(QString::fromUtf8(row.File)));
            ASSERT_NE(p->Image(), nullptr);
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(u' ').toStdString();
            // The cloud's hash is taken only together with a stored picture. With "h2" but no file
            // the project would claim an icon it does not have.
            EXPECT_EQ(p->ImageHash(), row.LocalHash);
        }
        // Emptied for the next row, since the rows without a file expect the folder to hold
        // nothing.
        for (const QString& f : files)
            QFile::remove(QDir(folder.path()).filePath(f));
        Root->Projects().Clear();
    }
}

} // namespace
