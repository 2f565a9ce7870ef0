/*
 * Tests that a time-tracking model survives being written as XML or as compressed binary and read
 * back, and that failed loads and saves leave the old state alone. BuildFullModel fills a root
 * with fixed data, Save turns it into bytes, Restart supplies a fresh root, and a load fills that
 * one from the bytes. Results are compared as trees through TreeDifference and value by value
 * through ExpectSameModel, because each finds differences the other can miss. Tests written with
 * TEST_P run once per form, while the TEST_F ones choose the form themselves. Pointers into the
 * model belong to the current root, so expected values have to be taken before Restart.
 */
#include "DataFileTestSupport.h"
#include "TestSupport.h"
#include "fuzz/FuzzDataFileChecks.h"

#include "core/model/HourvaneCipher.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneProject.h"
#include "platform/NumberText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <type_traits>

using hvdata::TRootTest;

namespace {

// --- Comparing ---

// The first difference between two trees, as a path; empty when they are equal.
QString TreeDifference(const TTreeFilerNode& a, const TTreeFilerNode& b, const QString& path)
{
    // The path grows by one name per level, so a child B below a root A is reported as "/A/B". It
    // uses the names of the first tree, and a different name in the second follows as "named".
    const QString here = path + QLatin1Char('/') + a.Name();
    if (a.Name() != b.Name())
        return here + QStringLiteral(" named ") + b.Name();
    if (a.ValueCount() != b.ValueCount())
        return here + QStringLiteral(": slot count");
    // A slot that is unset and a slot that holds an empty text count as different, which is why
    // ItemExists is compared beside the text. The two-argument arg fills both places in one pass,
    // so a stored value that itself contains "%2" is shown unchanged.
    for (int i = 0; i < a.ValueCount(); ++i)
        if (a.ItemExists(i) != b.ItemExists(i) || a.StoredItem(i) != b.StoredItem(i))
            return here +
                   QStringLiteral(": '%1' against '%2'").arg(a.StoredItem(i), b.StoredItem(i));
    // The counts have to match before the loop below, since it uses the index of the first tree
    // for both.
    if (a.NodeCount() != b.NodeCount())
        return here +
               QStringLiteral(": %1 children against %2").arg(a.NodeCount()).arg(b.NodeCount());
    // Children are paired by index, not by name, so the same children in another order are a
    // difference. The search goes depth first and stops at the first finding.
    for (int i = 0; i < a.NodeCount(); ++i) {
        QString d = TreeDifference(*a.NodeByIndex(i), *b.NodeByIndex(i), here);
        if (!d.isEmpty())
            return d;
    }
    return QString();
}

// Compares two activities field by field without stopping at the first mismatch, so one run shows
// each field that differs. The trace adds the id in hexadecimal to those messages.
void ExpectSameActivity(const THourvaneActivity& a, const THourvaneActivity& b)
{
    SCOPED_TRACE(HexId(static_cast<uint64_t>(a.ID())).toStdString());
    EXPECT_EQ(a.ID(), b.ID());
    EXPECT_EQ(a.dbID(), b.dbID());
    EXPECT_EQ(a.Modified(), b.Modified());
    // The stored form keeps 15 significant digits: a date-time to about a microsecond.
    EXPECT_NEAR(a.StartTime(), b.StartTime(), 1e-9);
    // StoredEndTime is compared because EndTime of a running activity follows the clock. Times
    // count in days, so the tolerance of 1e-9 is about 0.09 milliseconds.
    EXPECT_NEAR(a.StoredEndTime(), b.StoredEndTime(), 1e-9);
    EXPECT_EQ(a.Description(), b.Description());
    EXPECT_EQ(a.TaskName(), b.TaskName());
    // Prices are compared exactly, unlike the times: a decimal of at most 15 significant digits,
    // such as 59.5 or 250.125, comes back as the same double when it is written with 15 digits.
    EXPECT_EQ(a.Price(), b.Price());
    EXPECT_EQ(a.TaskType(), b.TaskType());
    EXPECT_EQ(a.Key(), b.Key());
    EXPECT_EQ(a.StatusType(), b.StatusType());
    EXPECT_EQ(a.Status(), b.Status());
    EXPECT_EQ(a.Deleted(), b.Deleted());
    EXPECT_EQ(a.UserName(), b.UserName());
    EXPECT_EQ(a.InvoiceNumber(), b.InvoiceNumber());
}

void ExpectSameTasks(const THourvaneTaskList& a, const THourvaneTaskList& b)
{
    // A failed ASSERT leaves just this helper, not the calling test. It keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(a.Count(), b.Count());
    for (int i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a[i]->Name(), b[i]->Name());
        EXPECT_EQ(a[i]->Price(), b[i]->Price());
        EXPECT_EQ(a[i]->TaskType(), b[i]->TaskType());
        EXPECT_EQ(a[i]->IsDefault(), b[i]->IsDefault());
        EXPECT_EQ(a[i]->VAT(), b[i]->VAT());
        EXPECT_EQ(a[i]->dbID(), b[i]->dbID());
    }
}

// Every value the data file holds, compared one by one.
void ExpectSameModel(THourvane& a, THourvane& b)
{
    EXPECT_EQ(a.UserHash(), b.UserHash());
    EXPECT_EQ(a.LastID(), b.LastID());
    EXPECT_EQ(a.ShowPrices(), b.ShowPrices());
    EXPECT_EQ(a.ShowProjectPrices(), b.ShowProjectPrices());
    EXPECT_EQ(a.PopupPosition(), b.PopupPosition());
    EXPECT_EQ(a.DefaultDuration(), b.DefaultDuration());
    EXPECT_EQ(a.MinimumDuration(), b.MinimumDuration());
    EXPECT_EQ(a.MinimumSyncInterval(), b.MinimumSyncInterval());
    EXPECT_EQ(a.ReminderInterval(), b.ReminderInterval());
    EXPECT_EQ(a.IdleReminderTimeOut(), b.IdleReminderTimeOut());
    EXPECT_EQ(a.InactiveTimerColor(), b.InactiveTimerColor());
    EXPECT_EQ(a.ResetInactiveTimerColor(), b.ResetInactiveTimerColor());
    EXPECT_EQ(a.Currency(), b.Currency());
    EXPECT_EQ(a.KeepDuration(), b.KeepDuration());
    EXPECT_EQ(a.ReportPeriod(), b.ReportPeriod());
    EXPECT_EQ(a.DecimalResolution(), b.DecimalResolution());
    EXPECT_EQ(a.InformProjectUsers(), b.InformProjectUsers());
    EXPECT_EQ(a.StartDefaultTask(), b.StartDefaultTask());
    EXPECT_EQ(a.GridFontSize(), b.GridFontSize());
    EXPECT_EQ(a.GridFontName(), b.GridFontName());
    EXPECT_EQ(a.SortMode(), b.SortMode());
    EXPECT_EQ(a.BackupInterval(), b.BackupInterval());
    EXPECT_EQ(a.CloudEmail(), b.CloudEmail());
    EXPECT_EQ(a.CloudPassword(), b.CloudPassword());
    EXPECT_EQ(a.CloudUserID(), b.CloudUserID());
    EXPECT_EQ(a.CloudConnectionMode(), b.CloudConnectionMode());
    EXPECT_EQ(a.DA().LocationPosition(), b.DA().LocationPosition());
    EXPECT_EQ(a.DA().LocationLeft(), b.DA().LocationLeft());
    EXPECT_EQ(a.DA().LocationTop(), b.DA().LocationTop());
    EXPECT_EQ(a.DA().TimeWindowPosition(), b.DA().TimeWindowPosition());
    ExpectSameTasks(a.Tasks(), b.Tasks());
    // From here on a differing count ends the whole comparison, so later lists go unreported until
    // the count is right.
    ASSERT_EQ(a.Statuses().Count(), b.Statuses().Count());
    for (int i = 0; i < a.Statuses().Count(); ++i) {
        EXPECT_EQ(a.Statuses()[i]->Name(), b.Statuses()[i]->Name());
        EXPECT_EQ(a.Statuses()[i]->IsDefault(), b.Statuses()[i]->IsDefault());
        EXPECT_EQ(a.Statuses()[i]->StatusType(), b.Statuses()[i]->StatusType());
    }
    EXPECT_TRUE(a.Invoices().SameValues(b.Invoices()));
    EXPECT_EQ(a.Clients().DisplayMode(), b.Clients().DisplayMode());
    ASSERT_EQ(a.Clients().Count(), b.Clients().Count());
    for (int i = 0; i < a.Clients().Count(); ++i)
        EXPECT_TRUE(*a.Clients()[i] == *b.Clients()[i]) << i;
    ASSERT_EQ(a.ReportConfigs().Count(), b.ReportConfigs().Count());
    for (int i = 0; i < a.ReportConfigs().Count(); ++i) {
        EXPECT_EQ(a.ReportConfigs()[i]->Name(), b.ReportConfigs()[i]->Name());
        // Report settings are free-form trees, so they are compared as trees, unset slots
        // included. An empty text from TreeDifference means equal, and otherwise the failure
        // message shows the path.
        EXPECT_EQ(TreeDifference(a.ReportConfigs()[i]->Data(), b.ReportConfigs()[i]->Data(), {}),
                  QString());
    }
    ASSERT_EQ(a.Projects().Count(), b.Projects().Count());
    for (int i = 0; i < a.Projects().Count(); ++i) {
        const THourvaneProject& p = *a.Projects()[i];
        const THourvaneProject& q = *b.Projects()[i];
        // Names the project in the messages of the checks below, including those inside the task
        // and activity helpers.
        SCOPED_TRACE(p.Name().toStdString());
        EXPECT_EQ(p.Name(), q.Name());
        EXPECT_EQ(p.ImageName(), q.ImageName());
        EXPECT_EQ(p.Color(), q.Color());
        EXPECT_EQ(p.dbID(), q.dbID());
        EXPECT_EQ(p.Archived(), q.Archived());
        EXPECT_EQ(p.LastSyncTime(), q.LastSyncTime());
        EXPECT_EQ(p.CloudOptions(), q.CloudOptions());
        EXPECT_EQ(p.Attributes(), q.Attributes());
        EXPECT_EQ(p.SyncCode(), q.SyncCode());
        EXPECT_EQ(p.ImageHash(), q.ImageHash());
        EXPECT_EQ(p.CloudSettings().CloudSettings(), q.CloudSettings().CloudSettings());
        EXPECT_EQ(p.ClientNumber(), q.ClientNumber());
        EXPECT_EQ(p.Description(), q.Description());
        EXPECT_EQ(p.Category(), q.Category());
        EXPECT_EQ(p.Index(), q.Index());
        ExpectSameTasks(p.ProjectTasks(), q.ProjectTasks());
        ASSERT_EQ(p.Activities().Count(), q.Activities().Count());
        for (int j = 0; j < p.Activities().Count(); ++j)
            ExpectSameActivity(*p.Activities()[j], *q.Activities()[j]);
    }
}

// --- The full model ---

const QString MultiLine = QStringLiteral("First line\r\nSecond line with <tags> & \"quotes\"");

// Expects an empty root, because the tests address the projects, clients and invoices made here by
// index. The numbers are relied on elsewhere: three projects with six activities each (18 in all),
// two clients, two invoices and two report configurations. It must give the same result on each
// call, since FullModelRoundTrip builds a second root with it and compares the two.
void BuildFullModel(THourvane& root)
{
    // The user number forms the upper 32 bits of the ids of new activities, and the last id the
    // lower 32 bits. This value sets the top bit, so such ids are negative as int64_t and the
    // tests cast them to uint64_t before shifting or comparing.
    root.SetUserHash(0xDEADBEEF);
    // Only 15 values are left up to 0xFFFFFFFF, fewer than the 18 activities added below, so the
    // counter is taken to the top of its 32 bits. It also checks that the value is stored as
    // unsigned.
    root.SetLastID(0xFFFFFFF0);
    root.SetShowPrices(true);
    root.SetShowProjectPrices(true);
    root.SetPopupPosition(dapCustom);
    root.DA().SetLocationPosition(dapCustom);
    root.DA().SetLocationLeft(123);
    root.DA().SetLocationTop(456);
    root.DA().SetTimeWindowPosition(QPoint(200, 300));
    root.SetDefaultDuration(45);
    root.SetMinimumDuration(30);
    root.SetMinimumSyncInterval(5);
    root.SetReminderInterval(15);
    root.SetIdleReminderTimeOut(7);
    root.SetInactiveTimerColor(0x00ABCDEF);
    root.SetResetInactiveTimerColor(false);
    root.SetCurrency(QStringLiteral("€"));
    root.SetKeepDuration(true);
    root.SetReportPeriod(ptMonth);
    root.SetDecimalResolution(3);
    root.SetInformProjectUsers(false);
    root.SetStartDefaultTask(true);
    root.SetGridFontSize(11);
    root.SetGridFontName(QStringLiteral("Carlito"));
    root.SetSortMode(smTime);
    root.SetBackupInterval(pbiWeek);
    root.SetCloudEmail(QStringLiteral("anna@example.com"));
    // The blanks at both ends and the letters outside ASCII would show any trimming or loss of
    // characters on the way through the stored form.
    root.SetCloudPassword(QStringLiteral(" pä ss wörd "));
    root.SetCloudUserID(4711);
    root.SetCloudConnectionMode(cmDisconnected);

    THourvaneTask* work = root.Tasks().Add(QStringLiteral("Work"));
    work->SetPrice(59.5);
    work->SetVAT(0.19);
    work->SetIsDefault(true);
    root.Tasks().Add(QStringLiteral("Travel"))->SetPrice(39);
    THourvaneTask* fix = root.Tasks().Add(QStringLiteral("Setup"));
    fix->SetTaskType(ttFixPrice);
    fix->SetPrice(250);
    root.Tasks().Add(QStringLiteral("Budget"))->SetTaskType(ttBudget);
    root.Statuses().Add(QStringLiteral("In review"));
    root.Statuses().Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);

    THourvaneReportConfig* config = root.ReportConfigs().Add();
    config->SetName(QStringLiteral("Monthly"));
    // One value directly on the configuration's tree and one in a child node, so both levels have
    // to be kept. The second configuration below has a name but no data.
    config->Data().WriteString(QStringLiteral("Period"), QStringLiteral("3"));
    config->Data()
        .GetNodeByName(QStringLiteral("Columns"))
        ->WriteString(QStringLiteral("A"), MultiLine);
    root.ReportConfigs().Add()->SetName(QStringLiteral("Empty"));

    THourvaneProject* local = root.Projects().Add();
    local->SetUniqueName(QStringLiteral("Alpha"));
    local->SetDescriptionField(QStringLiteral("!red;Important\r\nNotes"));
    local->SetCategory(QStringLiteral("Customers"));
    local->SetClientNumber(QStringLiteral("000007"));
    local->SetAttributesField(QStringLiteral("A;B"));
    local->SetColorField(0x00112233);

    // The only project with a dbID. The loop below gives database ids to this project's activities
    // alone, and tests that need a cloud project take it as Projects()[1].
    THourvaneProject* cloud = root.Projects().Add();
    cloud->SetUniqueName(QStringLiteral("Beta (shared)"));
    cloud->SetdbID(77);
    cloud->SetSyncCode(3);
    cloud->SetLastSyncTime(1733900000);
    cloud->SetCloudOptions(5);
    cloud->SetImageHash(QStringLiteral("0123abcd"));
    cloud->SetImageName(QStringLiteral("/nowhere/icon.png"));
    cloud->SetCloudSettings(QStringLiteral("PriceOption=1;Invoicer=1;Other=x"));
    cloud->ProjectTasks().Add(QStringLiteral("Review"))->SetPrice(70);

    THourvaneProject* archived = root.Projects().Add();
    archived->SetUniqueName(QStringLiteral("Old"));
    archived->SetArchived(true);

    // Starts at 08:15:30 on 27 February 2024. Steps of 0.37 days (8 hours 52 minutes 48 seconds)
    // bring the eighteenth activity, 6.29 days later, to 4 March, so the data crosses the leap day
    // and a change of month.
    const double base = EncodeDate(2024, 2, 27) + EncodeTime(8, 15, 30, 0);
    // Runs on across the projects while i restarts at 0 in each: local has n from 0 to 5, cloud
    // from 6 to 11, archived from 12 to 17. Whatever depends on i therefore occurs once or twice
    // in every project, and whatever depends on n differs between them.
    int n = 0;
    for (THourvaneProject* project : {local, cloud, archived}) {
        for (int i = 0; i < 6; ++i, ++n) {
            THourvaneActivity* a = project->Activities().Add(true);
            a->SetStartTime(base + n * 0.37);
            // Minutes as a fraction of a day: the first activity lasts 15 / 1440 and the last one
            // (15 + 7 * 17) / 1440, which is 134 minutes.
            a->SetDuration((15 + 7 * n) / 1440.0);
            a->SetTaskName(i % 3 == 0 ? QStringLiteral("Work") : QStringLiteral("Setup"));
            a->SetPrice(i % 3 == 0 ? 59.5 : 250.125);
            a->SetDescription(i == 1 ? MultiLine : QStringLiteral("Activity %1").arg(n));
            // Only the cloud project has a dbID, so its activities get 1006 to 1011 and the others
            // keep 0.
            a->SetdbID(project->dbID() ? 1000 + n : 0);
            // Cycles through the states 0, 1 and 2, so each of them occurs twice in every project.
            a->SetModifiedState(static_cast<THourvaneActivityModified>(n % 3));
            a->SetKey(i == 2 ? QStringLiteral("K-%1").arg(n) : QString());
            if (i == 3)
                a->SetStatus(QStringLiteral("Billed"));
            if (i == 4)
                a->SetStatus(QStringLiteral("In review"));
            a->SetUserName(i == 5 ? QStringLiteral("bert") : QString());
            // The fourth activity of each project, n = 3, 9 and 15, carries the number of the open
            // invoice. That makes the three copies FullModelRoundTrip counts in it.
            a->SetInvoiceNumber(i == 3 ? QStringLiteral("2024-00001") : QString());
            // Only n = 11 is marked deleted. It stays in its list, so it still counts among the
            // 18.
            a->SetDeleted(project == cloud && i == 5);
        }
    }
    // An id in the lower half too.
    local->Activities()[0]->SetID(0x0000000100000005);

    THourvaneClient* acme = root.Clients().AddNew();
    acme->SetName(QStringLiteral("ACME Ltd."));
    acme->SetContact(QStringLiteral("Wile E."));
    acme->SetAddress(QStringLiteral("1 Road\r\nDesert"));
    THourvaneClient* other = root.Clients().AddNew();
    other->SetName(QStringLiteral("Other & Sons"));
    // Replaces the number 000007 set above, which was there before any client existed. From here
    // the project refers to a real client, and the round trip checks that the reference is found
    // again after a load.
    local->SetClientNumber(acme->Number());
    cloud->SetClientNumber(other->Number());
    root.Clients().SetDisplayMode(static_cast<THourvaneClientDisplayMode>(1));

    THourvaneInvoiceList& invoices = root.Invoices();
    invoices.SetCompany(QStringLiteral("Me"));
    invoices.SetAddress1(QStringLiteral("Street 1"));
    invoices.SetPaymentInformation(MultiLine);
    invoices.SetDefaultDuePeriod(21);
    // An open invoice over the activities that carry its number, and a paid one.
    THourvaneInvoice* open = invoices.AddNew(QStringLiteral("2024-00001"));
    open->SetDescription(QStringLiteral("March"));
    open->SetClientNumber(acme->Number());
    open->SetDate(EncodeDate(2024, 3, 31));
    // Walks the projects in their order, so the first copy in the invoice comes from
    // Projects()[0], as FullModelRoundTrip expects. It has to run after the activities have their
    // invoice numbers.
    for (const THourvaneProject* project : root.Projects())
        for (const THourvaneActivity* a : project->Activities())
            if (a->InvoiceNumber() == open->Number())
                open->Activities().AddActivity(*a);
    open->ComputeInvoiceEntries(true);
    THourvaneInvoiceItem* extra = open->Items().Add();
    extra->SetDescription(QStringLiteral("Travel costs"));
    extra->SetAmount(1);
    extra->SetPrice(42.5);
    open->UpdatePersistentClient();
    THourvaneInvoice* paid = invoices.AddNew(QStringLiteral("2024-00002"));
    paid->SetClientNumber(other->Number());
    paid->SetDate(EncodeDate(2024, 2, 29));
    paid->SetFinalDate(EncodeDate(2024, 3, 15));
    paid->SetMemo(MultiLine);
    // Taken from the cloud project's second activity, which has no invoice number yet, so the open
    // invoice keeps its three activities and this one gets a single activity.
    THourvaneActivity* billed = cloud->Activities()[1];
    billed->SetInvoiceNumber(paid->Number());
    paid->Activities().AddActivity(*billed);
    paid->ComputeInvoiceEntries(true);
    paid->UpdatePersistentClient();
    paid->SetStatus(isPaid);
}

// Uses EXPECT because googletest allows a fatal ASSERT only in functions that return void. After a
// failed save the test is marked as failed but goes on with whatever the bytes then hold.
QByteArray Save(THourvane& root, bool binary)
{
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(SaveHourvaneDataBytes(root, binary, bytes, nullptr, &error)) << error.toStdString();
    return bytes;
}

// Slots below a node's value count that hold no value, in the whole tree.
int UnsetSlots(const TTreeFilerNode& root)
{
    int unset = 0;
    // A list of nodes still to visit takes the place of recursion. The nodes come out in no
    // particular order, which does not matter for a sum.
    std::vector<const TTreeFilerNode*> work{&root};
    while (!work.empty()) {
        const TTreeFilerNode* node = work.back();
        work.pop_back();
        for (int i = 0; i < node->ValueCount(); ++i)
            unset += node->ItemExists(i) ? 0 : 1;
        for (int i = 0; i < node->NodeCount(); ++i)
            work.push_back(node->NodeByIndex(i));
    }
    return unset;
}

// Counts the list entries as they are, deleted activities included, so it shows both lost and
// doubled ones after a load.
int ActivityCount(const THourvane& root)
{
    int count = 0;
    for (const THourvaneProject* project : root.Projects())
        count += project->Activities().Count();
    return count;
}

// --- Round trips ---

class HourvaneDataFileTest : public TRootTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HourvaneDataFileTest, FullModelRoundTrip)
{
    const bool binary = GetParam();
    BuildFullModel(*Root);
    // Taken from the model itself, before any encoding, so the comparison at the end also covers
    // what the encoder and the reader do.
    TTreeFilerNode written;
    Root->WriteToFiler(written);
    // The binary form has no unset slots: the model never writes one of its own.
    EXPECT_EQ(UnsetSlots(written), 0);
    const QByteArray bytes = Save(*Root, binary);

    // Leaves a fresh root behind, so whatever is found below came from the bytes. The old root and
    // the pointers into it must not be used after this.
    Restart();
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();
    EXPECT_EQ(ActivityCount(*Root), 18);
    // Uses the second project because the first activity of the first one was given an id with
    // another upper half. The shift leaves the user number.
    EXPECT_EQ(static_cast<uint64_t>(Root->Projects()[1]->Activities()[0]->ID()) >> 32, 0xDEADBEEFu);
    EXPECT_EQ(Root->Projects()[0]->Activities()[1]->Description(), MultiLine);
    ASSERT_EQ(Root->Invoices().Count(), 2);
    EXPECT_EQ(Root->Invoices()[0]->Activities().Count(), 3);
    EXPECT_EQ(Root->Invoices()[0]->Activities()[0]->Project(), Root->Projects()[0]);
    EXPECT_EQ(Root->Invoices()[1]->Status(), isPaid);
    EXPECT_EQ(Root->Projects()[0]->Client(), Root->Clients()[0]);
    // A copy knows its source after the reload.
    int missings = -1, errors = -1;
    // Both counters start at -1, so the zeros checked below can only come from this call.
    Root->Invoices()[0]->Activities().CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 0);
    EXPECT_EQ(errors, 0);

    // Written into a new tree rather than into the loaded document, where a key the model failed
    // to write would still stand from the file and hide the loss.
    TTreeFilerNode rewritten;
    Root->WriteToFiler(rewritten);
    EXPECT_EQ(TreeDifference(written, rewritten, {}), QString());
    // The user number is stored as hexadecimal text with a leading dollar sign.
    EXPECT_EQ(rewritten.ReadString(QStringLiteral("User"), {}), QStringLiteral("$DEADBEEF"));
    EXPECT_EQ(rewritten.FindNode(QStringLiteral("Projects"))
                  ->FindNode(QStringLiteral("Project[1]"))
                  ->ReadString(QStringLiteral("LastSyncTime"), {}),
              QStringLiteral("1733900000"));
    EXPECT_FALSE(rewritten.ReadString(QStringLiteral("CloudHash"), {}).isEmpty());

    // The loaded model equals one built afresh, value by value.
    auto reference = std::make_unique<THourvane>();
    BuildFullModel(*reference);
    // Finds what the tree comparison cannot: a value that is neither written nor read gives two
    // equal trees, but here the built model has it and the loaded one does not.
    ExpectSameModel(*reference, *Root);
}

// A snapshot that defers its activities, completed and encoded on another thread, gives the
// bytes of a direct save, also when the model changed after the snapshot was taken, and also
// when that thread starts as soon as the document is whole and writes the activities while the
// snapshot still takes them.
TEST_P(HourvaneDataFileTest, ADeferredSnapshotEncodesAsTheModelWasWhenTaken)
{
    const bool binary = GetParam();
    BuildFullModel(*Root);
    THourvaneActivity* first = Root->Projects()[0]->Activities()[0];
    // Longer than the 4096 units an activity keeps of its description, so the snapshot also has to
    // deal with a text that is cut.
    first->SetDescription(QString(5000, QLatin1Char('d')));
    // Texts the XML form writes with line breaks, kept blanks and entities.
    Root->Projects()[0]->Activities()[1]->SetDescription(QStringLiteral(" a\r\nb <&> "));
    // Lists longer than a block of taken records, so that a reader can get ahead of the
    // snapshot; one list empty.
    for (int i = 0; i < 700; ++i) {
        // Together with the six from BuildFullModel the cloud project now holds 706 activities.
        // Each way tested below deletes one, so the later passes work on 705 and 704.
        THourvaneActivity* a = Root->Projects()[1]->Activities().Add(true);
        a->SetStartTime(45000 + i);
        a->SetEndTime(45000 + i + 0.25);
        a->SetDescription(QStringLiteral("Long list %1").arg(i));
    }
    Root->Projects().Add()->SetUniqueName(QStringLiteral("Empty"));
    // Starts a timer, so a running activity is part of the first snapshot. The end of each pass
    // switches it over, which makes the second pass run without the timer and the third with it
    // again.
    Root->Projects()[0]->SetActive(true);
    // Adds a key that is not the model's own. The same function goes to each snapshot and save,
    // since otherwise the bytes could not be equal.
    const auto keys = [](TTreeFilerNode& document) {
        document.WriteString(QStringLiteral("HVANVersion"), QStringLiteral("1.2.3"));
    };
    // Completed into the document first, handed to the encoder to take one at a time, or
    // encoded from the moment the document is whole; each against every activity written as
    // a node of one whole tree at the same moment.
    enum class TWay
    {
        Completed,
        OneAtATime,
        WhileTaken
    };
    for (const TWay way : {TWay::Completed, TWay::OneAtATime, TWay::WhileTaken}) {
        SCOPED_TRACE(static_cast<int>(way));
        // The reference is made anew in every pass, because the changes at the end of a pass stay
        // in the model. Without deferred activities the snapshot puts all of them into the
        // document as nodes.
        QByteArray whole;
        {
            TTreeFilerNode document;
            ASSERT_TRUE(SnapshotHourvaneData(*Root, document, keys));
            ASSERT_TRUE(EncodeHourvaneDocument(document, binary, whole));
        }
        QByteArray direct;
        ASSERT_TRUE(SaveHourvaneDataBytes(*Root, binary, direct, keys));
        EXPECT_EQ(direct, whole);

        // Held by a pointer so that the encoder's thread can free it. In the third way this can
        // happen before the snapshot call has returned, so the snapshot must not touch the
        // document once it has called documentReady.
        auto document = std::make_unique<TTreeFilerNode>();
        THourvaneDeferredActivities deferred;
        QByteArray encoded;
        // Runs on the encoder's thread in all three ways and does the whole of its work: it
        // completes the activities if asked to, encodes, then frees the document and the taken
        // records. It works through references to locals of this pass, so the thread has to be
        // joined before the pass ends.
        const auto encode = [&] {
            if (way == TWay::Completed)
                deferred.Complete();
            EXPECT_TRUE(EncodeHourvaneDocument(*document, binary, encoded, nullptr, &deferred));
            document.reset();
            deferred.Release();
        };
        std::thread encoder;
        // Called by the snapshot once the document is whole but its activities are still being
        // taken. For the other two ways it does nothing, and their thread starts further down.
        const auto documentReady = [&] {
            if (way == TWay::WhileTaken)
                encoder = std::thread(encode);
        };
        ASSERT_TRUE(
            SnapshotHourvaneData(*Root, *document, keys, nullptr, &deferred, documentReady));
        // Changed while the snapshot waits for its thread, or while that thread writes.
        Root->Projects()[0]->Activities()[1]->SetDescription(QStringLiteral("Changed"));
        // Removes an activity the snapshot has already taken. An encoder that looked at the live
        // model instead of the taken records would give other bytes, or read an object that is
        // gone.
        Root->Projects()[1]->Activities().Delete(0);
        Root->Projects()[0]->SetActive(!Root->Projects()[0]->Active());
        // In these two ways the thread starts after the changes, so completing and encoding have
        // nothing but the snapshot to give them the earlier state.
        if (way != TWay::WhileTaken)
            encoder = std::thread(encode);
        // The join has to come before the comparison: only then is the encoder's writing to the
        // byte array finished and visible here.
        encoder.join();
        EXPECT_EQ(encoded, whole);
    }
}

namespace {

// The content of a binary file, through zlib's plain one-call inflate.
QByteArray Inflated(const QByteArray& file)
{
    // The size of the content is not known beforehand, so it starts at 32 times the file and
    // doubles while zlib reports too little room. A file of 100,000 bytes is tried with 3.2
    // million, then 6.4 million, and so on.
    for (qsizetype size = file.size() * 32;; size *= 2) {
        // Ends the doubling at 1 GiB, so that data zlib never finishes fails the test instead of
        // using up the memory.
        if (size > (qsizetype(1) << 30)) {
            ADD_FAILURE() << "no end to the inflated content";
            return {};
        }
        QByteArray content(size, Qt::Uninitialized);
        // Goes in as the room available and comes back as the number of bytes written, which is
        // what the array is cut to at the end.
        uLongf length = static_cast<uLongf>(content.size());
        const int rc = uncompress(reinterpret_cast<Bytef*>(content.data()), &length,
                                  reinterpret_cast<const Bytef*>(file.constData()),
                                  static_cast<uLong>(file.size()));
        if (rc == Z_BUF_ERROR)
            continue;
        EXPECT_EQ(rc, Z_OK);
        content.resize(static_cast<qsizetype>(length));
        return content;
    }
}

} // namespace

// A binary save writes each activity's records straight from the snapshot, without a node in
// between: the content is the one the activities' nodes give (the model written whole, and a
// snapshot completed into its document) for every kind of key, across many pieces, and the file
// loads back to the same model.
TEST_F(TRootTest, ActivitiesWrittenAsRecordsSaveAsTheirNodes)
{
    BuildFullModel(*Root);
    // Covers each form of line break, U+00FF as ordinary text although the stored form uses it for
    // a break, characters beyond Latin-1 and beyond 16 bits, a zero character inside a text, and a
    // text over the 4096 limit whose line break lies in the part that is cut off.
    const QString descriptions[] = {
        QString(),
        QStringLiteral("a\r\nb\nc\rd\n\r"),
        QStringLiteral("\u00FF is not a line break \u00FF"),
        QStringLiteral("\u65E5\u672C\u8A9E \u0100 \U0001F600"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        QString(5000, QChar(0x00E9)) + QStringLiteral("\r\ncut"),
        QStringLiteral("plain words of a usual length"),
    };
    const double prices[] = {0, -0.5, 59.5, 1E20, 250.125};
    THourvaneProject* local = Root->Projects()[0];
    THourvaneProject* cloud = Root->Projects()[1];
    // Odd numbers go to the local project and even ones to the cloud project, 1250 each. The
    // remainders by 2, 3, 4, 5, 6, 7 and 8 below run at different paces, so the keys meet in many
    // combinations.
    for (int i = 0; i < 2500; ++i) {
        THourvaneActivity* a = (i % 2 ? local : cloud)->Activities().Add(true);
        a->SetStartTime(45000 + i * 0.37);
        // Lengths of 0 to 4 hours. Every fifth activity ends at the moment it starts.
        a->SetEndTime(45000 + i * 0.37 + (i % 5) / 24.0);
        // The number makes the texts differ and leaves none of them empty: the empty entry gives
        // "0", "7", "14" and so on.
        a->SetDescription(descriptions[i % std::size(descriptions)] + QString::number(i));
        a->SetTaskName(i % 3 ? QStringLiteral("Setup") : QStringLiteral("Work"));
        a->SetPrice(prices[i % std::size(prices)]);
        a->SetKey(i % 4 == 0 ? QStringLiteral("K\u00FF%1").arg(i) : QString());
        // (An empty status would load as the default one.)
        a->SetStatus(i % 6 == 0 ? QStringLiteral("Billed") : QStringLiteral("In review"));
        a->SetUserName(i % 5 == 0 ? QStringLiteral("J\u00FCrgen \u0141") : QString());
        a->SetInvoiceNumber(i % 8 == 0 ? QStringLiteral("2024-00001") : QString());
        a->SetDeleted(i % 7 == 0);
        a->SetdbID(i % 2 ? 0 : 5000 + i);
        a->SetModifiedState(static_cast<THourvaneActivityModified>(i % 3));
        // Replaces the ids from the counter with ones that differ from each other and from the
        // full model's. As signed numbers they are negative, which the record writer has to store
        // just as the nodes do.
        a->SetID(static_cast<int64_t>(0xF000000000000000ULL + static_cast<uint64_t>(i)));
    }
    // A running activity, on the cloud project so that a load keeps it running.
    cloud->SetActive(true);
    ASSERT_NE(Root->ActiveActivity(), nullptr);

    QByteArray whole;
    {
        // Without deferred activities the document holds a node for each activity. This is the
        // reference for both other ways.
        TTreeFilerNode document;
        ASSERT_TRUE(SnapshotHourvaneData(*Root, document));
        ASSERT_TRUE(EncodeHourvaneDocument(document, true, whole));
    }
    QByteArray completed;
    {
        TTreeFilerNode document;
        THourvaneDeferredActivities deferred;
        ASSERT_TRUE(SnapshotHourvaneData(*Root, document, nullptr, nullptr, &deferred));
        deferred.Complete();
        ASSERT_TRUE(EncodeHourvaneDocument(document, true, completed, nullptr, &deferred));
    }
    // The direct save, in which the activities go out as records without nodes.
    const QByteArray records = Save(*Root, true);
    const QByteArray content = Inflated(whole);
    ASSERT_GT(content.size(), 3 * 1024 * 1024) << "the activities must span several pieces";
    // The contents are compared uncompressed first, which tells a wrong record from a mere
    // difference in compression. The direct save must then also match the reference as a file,
    // byte for byte.
    EXPECT_EQ(Inflated(completed), content);
    EXPECT_EQ(Inflated(records), content);
    EXPECT_EQ(records, whole);

    TTreeFilerNode written;
    // Has to happen before Restart, since this model is gone afterwards.
    Root->WriteToFiler(written);
    Restart();
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, records, document, &error)) << error.toStdString();
    ASSERT_NE(Root->ActiveActivity(), nullptr);
    TTreeFilerNode rewritten;
    Root->WriteToFiler(rewritten);
    EXPECT_EQ(TreeDifference(written, rewritten, {}), QString());
}

// Saved report settings are kept as the XML file held them, unset slots ("<VALUE/>") too; a
// switch to the binary form must still save them.
TEST_F(TRootTest, ReportSettingsWithAnUnsetSlotSaveInTheBinaryForm)
{
    THourvaneReportConfig* config = Root->ReportConfigs().Add();
    config->SetName(QStringLiteral("Weekly"));
    // Three slots of which the middle one is unset. That is not the same as empty, and only the
    // XML form can express it.
    config->Data()
        .Node(QStringLiteral("Widths"))
        ->SetStoredItems({QStringLiteral("40"), QString(), QStringLiteral("60")},
                         {true, false, true});
    const QByteArray xml = Save(*Root, false);
    // Makes sure the XML really holds an unset slot, as the rest of the test would otherwise prove
    // nothing.
    ASSERT_TRUE(xml.contains("<VALUE/>"));

    // The settings have to come from the XML file before they go into the binary form, the way
    // they do when a user switches.
    Restart();
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, xml, document, &error)) << error.toStdString();
    const QByteArray binary = Save(*Root, true);
    ASSERT_FALSE(binary.isEmpty());

    Restart();
    TTreeFilerNode binaryDocument;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, binary, binaryDocument, &error))
        << error.toStdString();
    ASSERT_EQ(Root->ReportConfigs().Count(), 1);
    TTreeFilerNode& data = Root->ReportConfigs()[0]->Data();
    EXPECT_EQ(data.ReadInteger(QStringLiteral("Widths"), 0, 0), 40);
    // An unset slot would give the default "none". The empty text shows that the binary form keeps
    // the slot in its place as an empty value, so the 60 stays at index 2.
    EXPECT_EQ(data.ReadString(QStringLiteral("Widths"), QStringLiteral("none"), 1), QString());
    EXPECT_EQ(data.ReadInteger(QStringLiteral("Widths"), 0, 2), 60);
}

TEST_P(HourvaneDataFileTest, SaveLoadSaveLoadKeepsTheActivities)
{
    const bool binary = GetParam();
    BuildFullModel(*Root);
    const int count = ActivityCount(*Root);
    QByteArray bytes = Save(*Root, binary);
    // The second round starts from bytes saved by a loaded model, so a loss or a doubling that
    // builds up from save to save shows there.
    for (int round = 0; round < 2; ++round) {
        Restart();
        TTreeFilerNode document;
        ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document));
        EXPECT_EQ(ActivityCount(*Root), count);
        // Writing into the very tree it came from must not add a second copy either.
        Root->WriteToFiler(document);
        // Six is the number of activities BuildFullModel gives the first project. Twelve would
        // mean that the write had added nodes next to those already in the tree.
        EXPECT_EQ(document.FindNode(QStringLiteral("Projects"))
                      ->FindNode(QStringLiteral("Project[0]"))
                      ->FindNode(QStringLiteral("Activities"))
                      ->NodeCount(),
                  6);
        bytes = Save(*Root, binary);
    }
}

// A value of each option other than its default, whatever its type.
template <class T> T OtherValue(const THourvaneOption<T>& option)
{
    // A bool needs a branch of its own, because true + 0x12345678 converts back to true and would
    // not differ from the default. Texts include the option's key, so two options that swap their
    // values are noticed, and an enum takes its highest value, or 0 when that is already the
    // default.
    if constexpr (std::is_same_v<T, bool>)
        return !option.Default;
    else if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("Wert ä ") + QLatin1String(option.Key);
    else if constexpr (std::is_enum_v<T>)
        return option.Default == option.Max ? static_cast<T>(0) : option.Max;
    else
        return static_cast<T>(option.Default + 0x12345678);
}

TEST_P(HourvaneDataFileTest, EveryOptionSurvivesASaveAndALoad)
{
    const THourvaneOptions defaults;
    THourvaneOptions changed;
    int count = 0;
    ForEachRootOption([&](const auto& option) {
        // Each option names its member by a pointer to member, so this loop sets them all without
        // listing them. The check after it makes sure that the value really differs, as an equal
        // one would hide an option that is not stored.
        changed.*option.Member = OtherValue(option);
        EXPECT_NE(changed.*option.Member, defaults.*option.Member) << option.Key;
        ++count;
    });
    // The number of options in the table. It has to be raised when an option is added, which shows
    // that the new one was visited here.
    EXPECT_EQ(count, 26);
    Root->SetOptions(changed);
    const QByteArray bytes = Save(*Root, GetParam());

    // A fresh root holds the defaults: an option the load leaves behind keeps one.
    Restart()->SetOptions(defaults);
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();
    // Repeats the comparison option by option to name the key that was lost. The equality of the
    // whole structure below covers the same values in one go.
    ForEachRootOption([&](const auto& option) {
        EXPECT_EQ(Root->Options().*option.Member, changed.*option.Member) << option.Key;
    });
    EXPECT_TRUE(Root->Options() == changed);
}

// Runs each TEST_P of this fixture twice, with false for XML and true for binary. Tests take the
// value as their binary flag, so the names given below have to follow the same meaning.
INSTANTIATE_TEST_SUITE_P(Forms, HourvaneDataFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& testCase) {
                             return std::string(testCase.param ? "Binary" : "Xml");
                         });

TEST_F(TRootTest, LoadReplacesAModelInUse)
{
    BuildFullModel(*Root);
    // Read before the extra project and its timer exist, which makes it the number that goes into
    // the saved bytes.
    const uint32_t lastID = Root->LastID();
    const QByteArray full = Save(*Root, true);
    // A running timer and a second model in place; the load replaces both.
    THourvaneProject* extra = AddProject(QStringLiteral("Extra"));
    extra->SetActive(true);
    ASSERT_NE(Root->ActiveActivity(), nullptr);
    TTreeFilerNode document;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, full, document));
    // The running activity belonged to the extra project, which the load removed, and the saved
    // model had none running.
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(Root->Projects().Count(), 3);
    EXPECT_EQ(ActivityCount(*Root), 18);
    EXPECT_EQ(Root->Invoices().Count(), 2);
    // Every list answers to this root, so new items get its ids.
    EXPECT_EQ(Root->Projects()[0]->Hourvane(), Root);
    EXPECT_EQ(Root->Invoices().Hourvane(), Root);
    EXPECT_EQ(Root->Clients().Hourvane(), Root);
    // The counter has to come from the file as well: the new id is the loaded user number in the
    // upper half and the saved last id plus one in the lower.
    EXPECT_EQ(static_cast<uint64_t>(Root->Projects()[0]->Activities().Add(true)->ID()),
              (uint64_t(0xDEADBEEF) << 32) | (lastID + 1));
    // And once more over itself.
    TTreeFilerNode again;
    // Loading over an equal model must give 18 activities, not 36. The one added just above has to
    // be gone too.
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, full, again));
    EXPECT_EQ(ActivityCount(*Root), 18);
}

// --- Restart ---

class HourvaneDataFileRestartTest : public TRootTest
{
protected:
    // Starts a timer on the project, saves a few minutes later and loads into a new root.
    int64_t RunSaveAndRestart(int32_t dbID, double& saveTime)
    {
        THourvaneProject* project = AddProject(QStringLiteral("Timer"), dbID);
        project->SetActive(true);
        THourvaneActivity* running = Root->ActiveActivity();
        EXPECT_NE(running, nullptr);
        // The id is kept as a number because the activity goes away with the old root. It falls
        // back to 0 since a fatal check is not possible in a function that returns a value.
        const int64_t id = running ? running->ID() : 0;
        Clock.AdvanceSeconds(300);
        saveTime = Clock.Now();
        const QByteArray bytes = Save(*Root, true);
        // A minute passes between save and load. Without it a timer parked at the time of the save
        // could not be told from one parked at the time of the load.
        Clock.AdvanceSeconds(60);
        Restart();
        TTreeFilerNode document;
        EXPECT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document));
        return id;
    }
};

// A project without a dbID is local, and its timer does not go on by itself after a load. It waits
// as the sleep activity until WakeUp makes the same object active again.
TEST_F(HourvaneDataFileRestartTest, LocalTimerIsParkedAtTheSaveTimeAndContinuesOnWake)
{
    double saveTime = 0;
    const int64_t id = RunSaveAndRestart(0, saveTime);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    THourvaneActivity* parked = Root->SleepActivity();
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->ID(), id);
    EXPECT_DOUBLE_EQ(parked->StoredEndTime(), saveTime);
    Root->WakeUp();
    EXPECT_EQ(Root->ActiveActivity(), parked);
    EXPECT_EQ(Root->SleepActivity(), nullptr);
    // Once awake, the activity reaches to the present and includes the minute the program was
    // away: 300 + 60 seconds since its start.
    EXPECT_DOUBLE_EQ(parked->EndTime(), Clock.Now());
}

// With a dbID the timer needs no WakeUp: the activity runs as soon as the load is done, and
// nothing is left asleep.
TEST_F(HourvaneDataFileRestartTest, CloudTimerRunsAtOnce)
{
    double saveTime = 0;
    const int64_t id = RunSaveAndRestart(42, saveTime);
    ASSERT_NE(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(Root->ActiveActivity()->ID(), id);
    EXPECT_EQ(Root->SleepActivity(), nullptr);
}

// The Running key has an effect when a whole data file is loaded, but not in SyncFromFiler, which
// would otherwise start timers from imported data.
TEST_F(HourvaneDataFileRestartTest, ImportedRunningKeyIsIgnored)
{
    THourvaneProject* project = AddProject(QStringLiteral("Target"));
    THourvaneActivity* existing = AddActivity(project, EncodeDate(2024, 3, 1), 60);
    TTreeFilerNode file;
    TTreeFilerNode* node = file.AddUnChecked(QStringLiteral("Activity"), 0);
    // Carries the id of an activity the project already has, so the sync must update that one. The
    // second node has an unknown id and becomes a new activity, which gives two in the end, not
    // three.
    node->WriteString(QStringLiteral("ID"), HexId(static_cast<uint64_t>(existing->ID())));
    node->WriteString(QStringLiteral("Description"), QStringLiteral("updated"));
    node->WriteBool(QStringLiteral("Running"), true);
    TTreeFilerNode* added = file.AddUnChecked(QStringLiteral("Activity"), 1);
    added->WriteString(QStringLiteral("ID"), QStringLiteral("$123456789A"));
    added->WriteBool(QStringLiteral("Running"), true);
    project->Activities().SyncFromFiler(file);
    ASSERT_EQ(project->Activities().Count(), 2);
    EXPECT_EQ(existing->Description(), QStringLiteral("updated"));
    EXPECT_EQ(project->Activities()[1]->ID(), 0x123456789A);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(Root->SleepActivity(), nullptr);
}

// --- Older keys ---

TEST_F(TRootTest, OlderKeysLoadFromTheirFixtureFiles)
{
    // One row per file: its name in the fixtures folder and the checks for the model it loads to.
    // A failed ASSERT inside a check ends that check alone, and the loop goes on with the next
    // file.
    struct TCase
    {
        const char* File;
        std::function<void(THourvane&)> Check;
    };
    const TCase cases[] = {
        {"legacy_password.xml",
         [](THourvane& root) {
             EXPECT_EQ(root.CloudPassword(), QStringLiteral("s3cret word"));
             EXPECT_EQ(root.CloudConnectionMode(), cmConnected);
             EXPECT_EQ(root.LastID(), 2u);
             // The next save enciphers it and drops the clear key.
             TTreeFilerNode saved;
             // Goes into a new tree, so an old key can only appear there if the model itself
             // writes it.
             root.WriteToFiler(saved);
             EXPECT_FALSE(saved.NodeExists(QStringLiteral("CloudPassword")));
             EXPECT_EQ(DecryptCloudPassword(saved.ReadString(QStringLiteral("CloudHash"), {})),
                       QStringLiteral("s3cret word"));
         }},
        {"connection_not_allowed.xml",
         [](THourvane& root) { EXPECT_EQ(root.CloudConnectionMode(), cmDisconnectedByError); }},
        {"prices.xml",
         [](THourvane& root) {
             const THourvaneActivityListOwner& a = root.Projects()[0]->Activities();
             ASSERT_EQ(a.Count(), 4);
             EXPECT_EQ(a[0]->Price(), 59);
             EXPECT_EQ(a[1]->Price(), 12.5);
             EXPECT_EQ(a[2]->Price(), 0);
             EXPECT_EQ(a[3]->TaskType(), ttFixPrice);
             EXPECT_EQ(a[3]->Price(), 300);
             EXPECT_EQ(a[0]->TaskType(), ttStandard);
             // The project's own task sets the price, although its tasks follow the
             // activities in the file.
             EXPECT_EQ(root.Projects()[1]->Activities()[0]->Price(), 80);
         }},
        {"older_status.xml",
         [](THourvane& root) {
             const THourvaneActivityListOwner& a = root.Projects()[0]->Activities();
             EXPECT_EQ(a[0]->StatusType(), ptsClosed);
             EXPECT_EQ(a[0]->Status(), QStringLiteral("Closed"));
             EXPECT_EQ(a[0]->Modified(), msModified);
             EXPECT_EQ(a[1]->Status(), QStringLiteral("Open"));
             EXPECT_EQ(a[1]->Modified(), msUnchanged);
         }},
        {"budget.xml",
         [](THourvane& root) {
             const THourvaneProject& p = *root.Projects()[0];
             EXPECT_EQ(p.ClientNumber(), QStringLiteral("000003"));
             // The older project budget arrives as a single activity made during the load, 10
             // hours at a price of 50. It is marked as modified and has the status Open.
             ASSERT_EQ(p.Activities().Count(), 1);
             const THourvaneActivity& a = *p.Activities()[0];
             EXPECT_EQ(a.StartTime(), EncodeDate(2024, 1, 1));
             EXPECT_NEAR(a.DurationHours(), 10, 1e-9);
             EXPECT_EQ(a.Price(), 50);
             EXPECT_EQ(a.TaskName(), QStringLiteral("Budget"));
             EXPECT_EQ(a.TaskType(), ttBudget);
             EXPECT_EQ(a.Description(), QStringLiteral("Project budget (auto created)"));
             EXPECT_EQ(a.Modified(), msModified);
             EXPECT_EQ(a.Status(), QStringLiteral("Open"));
             EXPECT_EQ(static_cast<uint64_t>(a.ID()), 0x1234567800000011u);
         }},
        {"low_user.xml",
         [](THourvane& root) {
             // A user number below 0x100000 is replaced by a newly drawn one during the load, so
             // just its lower bound can be checked.
             EXPECT_GE(root.UserHash(), 0x100000u);
             const THourvaneActivityListOwner& a = root.Projects()[0]->Activities();
             EXPECT_EQ(static_cast<uint64_t>(a[0]->ID()), 0x000FFFFF00000003u);
             // The expected id is put together from the root's own user number, as that differs
             // from load to load. The activity before it keeps the upper half 0x000FFFFF.
             EXPECT_EQ(static_cast<uint64_t>(a[1]->ID()),
                       (uint64_t(root.UserHash()) << 32) | 0x11u);
         }},
        {"placement.xml",
         [](THourvane& root) {
             EXPECT_TRUE(root.KeepDuration());
             EXPECT_EQ(root.Projects()[0]->Color(), clNone);
             EXPECT_EQ(root.DA().LocationPosition(), dapCustom);
             EXPECT_EQ(root.DA().LocationLeft(), 10);
             EXPECT_EQ(root.DA().LocationTop(), 20);
             EXPECT_TRUE(root.DA().Options() & daoCanMove);
             EXPECT_EQ(root.DA().TimeWindowPosition(), QPoint(5, -1));
         }},
    };
    // In the source tree, wherever the test runs from (a compiler cache may make __FILE__
    // relative to the build folder).
    const QString folder =
        hvtest::SourceDir() + QStringLiteral("/tests/core/model/fixtures/datafile/");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        // Gives each file a fresh root, so a value left over from the file before cannot satisfy a
        // check.
        Restart();
        TTreeFilerNode document;
        QString error;
        ASSERT_TRUE(LoadHourvaneData(*Root, folder + QLatin1String(c.File), document, &error))
            << error.toStdString();
        c.Check(*Root);
    }
}

// Every data file kept with the tests, in the form it was written in and in the binary form
// an earlier version wrote for it (fixtures/datafile/binary: the fixtures' models, the full
// model and one of a few megabytes, so a stream of several pieces), loads by name to the model
// it loaded to when the fixtures were made: fixtures/datafile/loaded.sha256 keeps the SHA-256 of
// each model saved as XML. HV_WRITE_FIXTURES=1 writes that list anew instead. A file whose
// load draws a new user (a user number from before they were random) is left out.
TEST_F(TRootTest, EveryKeptDataFileLoadsToTheSameModel)
{
    const QString source = hvtest::SourceDir();
    const QString fixtures = source + QStringLiteral("/tests/core/model/fixtures/datafile/");
    QStringList files;
    for (const QString& name : QDir(fixtures).entryList({QStringLiteral("*.xml")}, QDir::Files))
        files << fixtures + name;
    for (const QString& name : QDir(fixtures + QStringLiteral("binary"))
                                   .entryList({QStringLiteral("*.bin")}, QDir::Files))
        files << fixtures + QStringLiteral("binary/") + name;
    const QString seeds = source + QStringLiteral("/fuzz/seeds/datafile/");
    for (const QString& name :
         QDir(seeds).entryList({QStringLiteral("*.xml"), QStringLiteral("*.bin")}, QDir::Files))
        files << seeds + name;
    // A wrong folder would give an empty list and a test that checks nothing. The lower limit
    // prevents that, as does the one on the compared files at the end.
    ASSERT_GE(files.size(), 20);
    const QString sums = fixtures + QStringLiteral("loaded.sha256");
    std::map<QString, QByteArray> kept;
    for (const QByteArray& line : hvtest::ReadFileBytes(sums).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line holds the sum, one blank and the path. Lines with any other number of parts are
        // passed over, such as the empty one after the last line break.
        if (parts.size() == 2)
            kept[QString::fromUtf8(parts[1])] = parts[0];
    }
    QByteArray written;
    int compared = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.completeBaseName() == QStringLiteral("low_user"))
            continue;
        // Paths are kept relative to the source folder, so the list is valid wherever the source
        // tree lies.
        const QString name = QDir(source).relativeFilePath(file);
        SCOPED_TRACE(name.toStdString());
        Restart();
        TTreeFilerNode document;
        QString error;
        if (!LoadHourvaneData(*Root, file, document, &error))
            continue; // a seed made to be refused
        // Saved as XML whatever form the file had, so the sum stands for the model and not for the
        // way it was stored.
        const QByteArray sum =
            QCryptographicHash::hash(Save(*Root, false), QCryptographicHash::Sha256).toHex();
        written += sum + ' ' + name.toUtf8() + '\n';
        // A file without an entry in the list gives an empty sum here and fails, so a newly added
        // file needs the list written anew.
        EXPECT_EQ(sum, kept[name]);
        ++compared;
    }
    // The comparison above has already run against the old list, so the run that writes a new one
    // still reports each model that changed.
    if (qEnvironmentVariableIntValue("HV_WRITE_FIXTURES") == 1)
        hvtest::WriteFileBytes(sums, written);
    EXPECT_GE(compared, 15);
}

// --- Damaged files ---

TEST_F(TRootTest, UnreadableValueFailsTheWholeLoadAndKeepsTheModel)
{
    BuildFullModel(*Root);
    // Kept to show that a failed load leaves the very same objects in place, not equal ones built
    // again.
    THourvaneProject* first = Root->Projects()[0];
    const QByteArray good = Save(*Root, true);
    const struct
    {
        const char* Name;
        std::function<void(TTreeFilerNode&)> Damage;
    } cases[] = {
        {"ID",
         [](TTreeFilerNode& d) {
             // Damages the last activity of the last project, so nearly all of the document has
             // been read by then. G is not a hexadecimal digit.
             d.FindNode(QStringLiteral("Projects"))
                 ->FindNode(QStringLiteral("Project[2]"))
                 ->FindNode(QStringLiteral("Activities"))
                 ->NodeByIndex(5)
                 ->WriteString(QStringLiteral("ID"), QStringLiteral("$12G4"));
         }},
        {"User",
         [](TTreeFilerNode& d) { d.WriteString(QStringLiteral("User"), QStringLiteral("anna")); }},
        {"Last",
         [](TTreeFilerNode& d) { d.WriteString(QStringLiteral("Last"), QStringLiteral("1.5")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeFilerNode document;
        // Each case starts from an undamaged document, so just one value is wrong at a time.
        ASSERT_TRUE(document.LoadFromBinaryBytes(good));
        c.Damage(document);
        // ReadFromFiler passes the conversion error on as an exception. The functions that load
        // from bytes, tested below, return false with its text instead.
        EXPECT_THROW(Root->ReadFromFiler(document), EConvertError);
        EXPECT_EQ(Root->Projects().Count(), 3);
        EXPECT_EQ(Root->Projects()[0], first);
        EXPECT_EQ(first->Activities().Count(), 6);
        EXPECT_EQ(Root->UserHash(), 0xDEADBEEF);
        EXPECT_EQ(Root->Currency(), QStringLiteral("€"));
        EXPECT_EQ(Root->ReportConfigs().Count(), 2);
    }
    QByteArray damaged;
    {
        TTreeFilerNode document;
        ASSERT_TRUE(document.LoadFromBinaryBytes(good));
        document.WriteString(QStringLiteral("Last"), QStringLiteral("x"));
        ASSERT_TRUE(document.SaveToBinaryBytes(damaged));
    }
    TTreeFilerNode document;
    QString error;
    EXPECT_FALSE(LoadHourvaneDataBytes(*Root, damaged, document, &error));
    EXPECT_EQ(error, QStringLiteral("'x' is not a valid integer value"));
    EXPECT_FALSE(LoadHourvaneDataBytes(*Root, QByteArray("not a data file"), document, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Root->Projects()[0], first);
}

// A load reads the activities straight from the file into the model: it must refuse what
// reading the whole document and then the model refuses, for the same reason, and otherwise
// give the same model. Damage at every few bytes of both forms (counts, lengths, names,
// values, markup) and every kept fuzz input of the tree and the data file.
TEST_F(TRootTest, DirectLoadFailsWhereTheDocumentReadFails)
{
    BuildFullModel(*Root);
    THourvaneProject* first = Root->Projects()[0];
    // Puts the line break forms and U+00FF among the content, so some of the damage hits places
    // where the reader has to translate text.
    first->Activities()[1]->SetDescription(QStringLiteral("two\r\nlines\rand\n\u00FF"));
    first->Activities()[2]->SetStatus(QString());
    std::vector<std::pair<std::string, QByteArray>> inputs;

    const QByteArray binary = Save(*Root, true);
    // The room is a guess at 40 times the compressed size, and the check for Z_OK shows that it
    // was enough.
    QByteArray content(binary.size() * 40, Qt::Uninitialized);
    uLongf length = static_cast<uLongf>(content.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(content.data()), &length,
                         reinterpret_cast<const Bytef*>(binary.constData()),
                         static_cast<uLong>(binary.size())),
              Z_OK);
    content.resize(static_cast<qsizetype>(length));
    // Packs a damaged content again. Damage done to the compressed file would mostly be caught by
    // zlib's own checksum and never reach the reader this test is about.
    auto compressed = [](const QByteArray& raw) {
        QByteArray out(static_cast<qsizetype>(compressBound(static_cast<uLong>(raw.size()))),
                       Qt::Uninitialized);
        uLongf size = static_cast<uLongf>(out.size());
        EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                            reinterpret_cast<const Bytef*>(raw.constData()),
                            static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION),
                  Z_OK);
        out.resize(static_cast<qsizetype>(size));
        return out;
    };
    // Spreads about 120 places over the content, whatever its size. For 12,000 bytes the step is
    // 100 and the places are 1, 101, 201 and so on, each giving four changed bytes and one cut.
    const qsizetype step = std::max<qsizetype>(1, content.size() / 120);
    for (qsizetype at = 1; at < content.size(); at += step) {
        for (const char value : {'\x00', '\xFF', '\x0D', '\x07'}) {
            QByteArray damaged = content;
            damaged[at] = value;
            inputs.emplace_back("binary byte " + std::to_string(at), compressed(damaged));
        }
        inputs.emplace_back("binary cut at " + std::to_string(at), compressed(content.left(at)));
    }
    const QByteArray xml = Save(*Root, false);
    const qsizetype xmlStep = std::max<qsizetype>(1, xml.size() / 60);
    for (qsizetype at = 40; at < xml.size(); at += xmlStep) {
        // Four characters that mean something in markup and one plain letter, so both the
        // structure and the values are hit.
        for (const char value : {'<', '>', '"', '&', 'x'}) {
            QByteArray damaged = xml;
            damaged[at] = value;
            inputs.emplace_back("xml byte " + std::to_string(at), damaged);
        }
        inputs.emplace_back("xml cut at " + std::to_string(at), xml.left(at));
    }
    // The undamaged files go through the same comparison as the damaged ones.
    inputs.emplace_back("binary", binary);
    inputs.emplace_back("xml", xml);
    const QDir seeds(hvtest::SourceDir() + QStringLiteral("/fuzz/seeds"));
    for (const QString& folder :
         {QStringLiteral("datafile"), QStringLiteral("tree_binary"), QStringLiteral("tree_xml")}) {
        // Hidden files and subfolders are included, so no kept input is left out because of its
        // name or place.
        QDirIterator it(seeds.filePath(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            inputs.emplace_back(path.toStdString(), hvtest::ReadFileBytes(path));
            ++files;
        }
        EXPECT_GT(files, 0) << folder.toStdString();
    }

    int refused = 0;
    for (const auto& [name, bytes] : inputs) {
        bool loaded = false;
        // Loads the input in both ways and returns a text when they disagree, or null when they
        // agree. Agreement covers a refusal by both, so the loaded flag is what tells the two
        // outcomes apart.
        const char* failure =
            hvfuzz::CheckDataFileRoads(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                       static_cast<size_t>(bytes.size()), &loaded);
        // The text after the check is only put together when the check fails, and failure is not
        // null then.
        EXPECT_EQ(failure, nullptr) << name << ": " << failure;
        refused += loaded ? 0 : 1;
    }
    // Both kinds of input are there: damage the loads refuse and damage they read past.
    EXPECT_GT(refused, 50);
    // At least 51 inputs have to load. If nearly all were refused, the equality of the loaded
    // models would hardly be tested.
    EXPECT_LT(refused, static_cast<int>(inputs.size()) - 50);
}

// Keys that are more than an element with text (values in attributes and VALUE elements,
// elements inside them, entities, comments, CDATA, line break tags, non-ASCII text) load into
// the activities as their nodes would give them.
TEST_F(TRootTest, ActivityKeysInEveryXMLFormLoad)
{
    const QByteArray bytes = hvtest::ReadFileBytes(
        hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/datafile/key_forms.xml"));
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneDataBytes(*Root, bytes, document, &error)) << error.toStdString();
    const THourvaneActivityListOwner& a = Root->Projects()[0]->Activities();
    ASSERT_EQ(a.Count(), 3);
    EXPECT_EQ(a[0]->Price(), 12.5);
    EXPECT_EQ(a[0]->UserName(), QStringLiteral("anna"));
    EXPECT_EQ(a[0]->InvoiceNumber(), QStringLiteral("R-1"));
    // U+00FF is the stored form's line break.
    EXPECT_EQ(a[0]->TaskName(), QStringLiteral("W\u00F6rk \r\n"));
    EXPECT_EQ(a[1]->StartTime(), 45000.25);
    EXPECT_EQ(a[1]->Price(), 7);
    EXPECT_EQ(a[1]->TaskName(), QStringLiteral("Work"));
    EXPECT_EQ(a[1]->Description(), QStringLiteral("first\r\nsecond"));
    // Two files with a broken name, one in an item and one in a child of a key. Both must be
    // refused with the same reason.
    for (const char* file : {"item_name_break.xml", "key_child_name_break.xml"}) {
        SCOPED_TRACE(file);
        const QByteArray damaged = hvtest::ReadFileBytes(
            hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/datafile/") + QLatin1String(file));
        EXPECT_FALSE(LoadHourvaneDataBytes(*Root, damaged, document, &error));
        EXPECT_EQ(error, QStringLiteral("Name contains invalid charactes"));
    }
}

TEST_F(TRootTest, OrdinalsOutsideTheirRangeAreClamped)
{
    // The document is built by hand, since a model could not be brought to write such numbers.
    // Each is outside the range of its type, and just ReportPeriod is below it.
    TTreeFilerNode document;
    document.WriteInteger(QStringLiteral("SortMode"), 7);
    document.WriteInteger(QStringLiteral("PopupPosition"), 99);
    document.WriteInteger(QStringLiteral("ReportPeriod"), -3);
    document.WriteInteger(QStringLiteral("BackupInterval"), 12);
    document.WriteInteger(QStringLiteral("CloudConnectionMode"), 9);
    TTreeFilerNode* activity = document.GetNodeByName(QStringLiteral("Projects"))
                                   ->GetNodes(QStringLiteral("Project"), 0)
                                   ->GetNodeByName(QStringLiteral("Activities"))
                                   ->AddUnChecked(QStringLiteral("Activity"), 0);
    activity->WriteInteger(QStringLiteral("TaskType"), 9);
    activity->WriteInteger(QStringLiteral("Modified"), 5);
    activity->WriteInteger(QStringLiteral("StatusType"), 4);
    Root->ReadFromFiler(document);
    EXPECT_EQ(Root->SortMode(), smTime);
    EXPECT_EQ(Root->PopupPosition(), dapActiveFormBottomRight);
    EXPECT_EQ(Root->ReportPeriod(), ptpNone);
    EXPECT_EQ(Root->BackupInterval(), pbiNone);
    EXPECT_EQ(Root->CloudConnectionMode(), cmDisconnectedByError);
    const THourvaneActivity* a = Root->Projects()[0]->Activities()[0];
    EXPECT_EQ(a->TaskType(), ttBudget);
    EXPECT_EQ(a->Modified(), msPending);
    EXPECT_EQ(a->StatusType(), ptsClosed);
    // The document gives no status text, so the name follows from the clamped status type.
    EXPECT_EQ(a->Status(), QStringLiteral("Closed"));
}

TEST_F(TRootTest, LongDescriptionsAreCutInTheActivity)
{
    THourvaneProject* project = AddProject(QStringLiteral("P"));
    THourvaneActivity* plain = AddActivity(project, EncodeDate(2024, 3, 1), 60);
    plain->SetDescription(QString(5000, QLatin1Char('x')));
    // 4095 letters and a character of two UTF-16 units make 4097 units. A cut at 4096 would leave
    // half of that character, so the text has to end at 4095.
    THourvaneActivity* wide = AddActivity(project, EncodeDate(2024, 3, 1), 60);
    // A character outside the basic plane across the limit is not split.
    wide->SetDescription(QString(4095, QLatin1Char('y')) + QString::fromUcs4(U"\U0001F600"));
    TTreeFilerNode document;
    // The document itself is not looked at: the checks below read the activities, because the
    // shortened text has to be in the model as well.
    Root->WriteToFiler(document);
    EXPECT_EQ(plain->Description().size(), 4096);
    EXPECT_EQ(wide->Description(), QString(4095, QLatin1Char('y')));
}

// A data file save onto a device that fails part way, or into a file that cannot grow, never
// reports success, and the file on disk keeps the previous save whole.
TEST_P(HourvaneDataFileTest, FailingDeviceNeverCountsAsSaved)
{
    const bool binary = GetParam();
    BuildFullModel(*Root);
    const QByteArray whole = Save(*Root, binary);
    ASSERT_GT(whole.size(), 100);
    // Fails at the very start, half way and on the last byte. The last case succeeds if an error
    // at the end of writing goes unnoticed.
    for (const qint64 capacity : {qint64(0), whole.size() / 2, whole.size() - 1}) {
        hvtest::TFailingDevice device(capacity);
        QString error;
        EXPECT_FALSE(SaveHourvaneData(*Root, device, binary, nullptr, &error)) << capacity;
        EXPECT_FALSE(error.isEmpty());
        // What did reach the device must be the beginning of the correct file, without gaps or
        // repeated parts.
        EXPECT_EQ(device.Data(), whole.left(capacity));
    }
    // Room for exactly the whole file has to be enough, so the failures above come from the lack
    // of room alone.
    hvtest::TFailingDevice roomy(whole.size());
    EXPECT_TRUE(SaveHourvaneData(*Root, roomy, binary));
    EXPECT_EQ(roomy.Data(), whole);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("HourvaneData.dat"));
    QString error;
    ASSERT_TRUE(SaveHourvaneData(*Root, fileName, binary, nullptr, &error)) << error.toStdString();
    // Makes the second save differ from the first. Otherwise the file could not show which of the
    // two it holds.
    Root->Projects()[0]->SetUniqueName(QStringLiteral("Renamed after the save"));
    bool saved = true;
    {
        // Half the size of the file stops the save part way. The limit has a block of its own, so
        // it has ended before the results are checked and the file is read.
        const hvtest::TFileSizeLimit limit(whole.size() / 2);
        saved = SaveHourvaneData(*Root, fileName, binary, nullptr, &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(hvtest::ReadFileBytes(fileName), whole);
    // No other file may be left in the folder, hidden ones included, so a failed save has to
    // remove whatever it wrote beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HourvaneData.dat")});
}

TEST_F(TRootTest, SavedFileIsPrivateAndLoadsBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("HourvaneData.bin"));
    BuildFullModel(*Root);
    QString error;
    ASSERT_TRUE(SaveHourvaneData(
        *Root, fileName, true,
        [](TTreeFilerNode& d) { d.WriteString(QStringLiteral("Version"), QStringLiteral("9.1")); },
        &error))
        << error.toStdString();
    // Neither the group nor others may read the file, as it contains the user's account data.
    EXPECT_EQ(QFile::permissions(fileName) & (QFile::ReadOther | QFile::ReadGroup), 0);
    Restart();
    TTreeFilerNode document;
    ASSERT_TRUE(LoadHourvaneData(*Root, fileName, document, &error)) << error.toStdString();
    EXPECT_EQ(ActivityCount(*Root), 18);
    // The model has no such key. It comes from the function given to the save, and the caller
    // finds it in the loaded document.
    EXPECT_EQ(document.ReadString(QStringLiteral("Version"), {}), QStringLiteral("9.1"));
    // A file that does not exist is an ordinary failure, and the model loaded before has to stay.
    EXPECT_FALSE(
        LoadHourvaneData(*Root, dir.filePath(QStringLiteral("missing.bin")), document, &error));
    EXPECT_EQ(ActivityCount(*Root), 18);
}

// An XML file saved by name is written in pieces as the text is made; it holds the very bytes
// of the text made whole, across several pieces and past the first activities the whole
// text's room is sized from, and it is private like every other save.
TEST_F(TRootTest, XMLFileSavedInPiecesHoldsTheWholeText)
{
    BuildFullModel(*Root);
    THourvaneProject& project = *Root->Projects()[1];
    for (int i = 0; i < 3000; ++i) {
        // 3000 activities with at least 400 characters each give well over a million characters of
        // description alone. The varying length moves the ends of the pieces to different places
        // in the text, also into entities and characters of several bytes.
        THourvaneActivity* a = project.Activities().Add(true);
        a->SetStartTime(45000 + i * 0.01);
        a->SetEndTime(45000 + i * 0.01 + 0.005);
        // Long enough that the text runs over a few pieces; entities, a line break and a wide
        // character on the way.
        a->SetDescription(QStringLiteral("Piece %1 <&> \r\n \u00e9\u4e2d ").arg(i) +
                          QString(400 + i % 97, QLatin1Char('x')));
    }
    QByteArray whole;
    ASSERT_TRUE(SaveHourvaneDataBytes(*Root, false, whole));
    // Guards the purpose of the test: if the piece size grows, the number of activities has to
    // grow with it.
    ASSERT_GT(whole.size(), 2 * TTreeFilerByteSink::PieceSize);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("HourvaneData.xml"));
    QString error;
    ASSERT_TRUE(SaveHourvaneData(*Root, fileName, false, nullptr, &error)) << error.toStdString();
    EXPECT_EQ(hvtest::ReadFileBytes(fileName), whole);
    EXPECT_EQ(QFile::permissions(fileName) & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The file made while writing in pieces must not stay behind next to the finished one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HourvaneData.xml")});
}

} // namespace
