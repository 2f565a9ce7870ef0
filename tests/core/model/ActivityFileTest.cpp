#include "DataFileTestSupport.h"
#include "TestSupport.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneActivityFile.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/IndexedNodes.h"
#include "fuzz/FuzzActivityFileChecks.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

class ActivityFileTest : public hvdata::TRootTest
{
protected:
    void SetUp() override
    {
        TRootTest::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Root->Invoices().AddNew(QStringLiteral("2024-00001"))->SetStatus(isPaid);
        Root->Invoices().AddNew(QStringLiteral("2024-00002"));
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }

    QByteArray ModelBytes()
    {
        QByteArray bytes;
        EXPECT_TRUE(SaveHourvaneDataBytes(*Root, false, bytes));
        return bytes;
    }

    // Work: plain, on the draft invoice, on the paid invoice, plain with a cloud id.
    THourvaneProject* MakeWork()
    {
        THourvaneProject* work = AddProject(QStringLiteral("Work"));
        const QString invoices[] = {QString(), QStringLiteral("2024-00002"),
                                    QStringLiteral("2024-00001"), QString()};
        for (int i = 0; i < 4; ++i) {
            THourvaneActivity* a = AddActivity(work, EncodeDate(2024, 3, 1 + i) + 0.375, 90);
            a->SetDescription(QStringLiteral("task %1").arg(i));
            a->SetInvoiceNumber(invoices[i]);
        }
        work->Activities()[3]->SetdbID(77);
        return work;
    }

    static std::vector<THourvaneActivity*> All(THourvaneProject* project)
    {
        std::vector<THourvaneActivity*> all;
        for (THourvaneActivity* a : project->Activities())
            all.push_back(a);
        return all;
    }

    static int CountOnInvoice(THourvane* root, const QString& number)
    {
        int count = 0;
        for (THourvaneProject* p : root->Projects())
            for (THourvaneActivity* a : p->Activities())
                count += a->InvoiceNumber() == number;
        return count;
    }

    QTemporaryDir Dir;
};

// The file's layout, byte for byte: an ID with the top bit set, the running activity with the
// moment of the export as its end; the table's rows; the name; a save that cannot be made.
TEST_F(ActivityFileTest, Export)
{
    THourvaneProject* work = AddProject(QStringLiteral("Work"));
    THourvaneActivity* top =
        AddActivity(work, EncodeDate(2024, 3, 11) + 0.375, 90, QString(), 12.5);
    top->SetID(static_cast<int64_t>(0x8000000000000001ULL));
    top->SetDescription(QStringLiteral("Ünïcode & <tags>"));
    top->SetInvoiceNumber(QStringLiteral("2024-00002"));
    work->SetActive(true);
    Clock.AdvanceSeconds(1800);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    running->SetID(0x1234);
    ASSERT_TRUE(ExportActivities({top, running}, Path(QStringLiteral("golden.hvan"))));
    if (qEnvironmentVariableIsSet("HV_WRITE_GOLDEN"))
        QFile::copy(Path(QStringLiteral("golden.hvan")),
                    QString::fromLocal8Bit(qgetenv("HV_WRITE_GOLDEN")));
    const QByteArray golden = hvtest::ReadFileBytes(
        hvtest::SourceDir() +
        QStringLiteral("/tests/core/model/fixtures/activity_file/export.hvan"));
    EXPECT_EQ(hvtest::ReadFileBytes(Path(QStringLiteral("golden.hvan"))), golden);
    EXPECT_EQ(QFile(Path(QStringLiteral("golden.hvan"))).permissions() & QFile::ReadOther,
              QFile::Permissions());

    // Rows 5 to 7 are entries 4 to 6; one row or none means the whole table; rows past the
    // list's end are left out.
    THourvaneActivityList table;
    for (int i = 0; i < 9; ++i)
        table.Add(AddActivity(work, EncodeDate(2024, 2, 1 + i), 30));
    const struct
    {
        int Top, Bottom;
        std::vector<int> Entries;
    } rows[] = {{5, 7, {4, 5, 6}},
                {3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                {-1, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                {8, 12, {7, 8}}};
    for (const auto& row : rows) {
        std::vector<THourvaneActivity*> expected;
        for (int entry : row.Entries)
            expected.push_back(table[entry]);
        EXPECT_EQ(ActivitiesToExport(table, row.Top, row.Bottom), expected) << row.Top;
    }
    ASSERT_TRUE(
        ExportActivities(ActivitiesToExport(table, 5, 7), Path(QStringLiteral("rows.hvan"))));
    TTreeFilerNode rowsFile;
    ASSERT_TRUE(rowsFile.LoadFromXML(Path(QStringLiteral("rows.hvan")), false));
    ASSERT_EQ(rowsFile.NodeCount(), 3);
    const auto written = IndexedChildEntries(rowsFile, QStringLiteral("Activity"));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[2].first, 2);
    EXPECT_EQ(written[2].second->ReadString(QStringLiteral("ID"), QString()),
              HexId(static_cast<uint64_t>(table[6]->ID())));

    EXPECT_EQ(ProposedActivityFileName(QStringLiteral("/data"), QStringLiteral("A/B"),
                                       EncodeDate(2024, 3, 9) + EncodeTime(7, 5, 0, 0)),
              QStringLiteral("/data/A_B 09-03-2024 0705.hvan"));

    hvtest::WriteFileBytes(Path(QStringLiteral("plain")), "x");
    QString error;
    const QString under = Path(QStringLiteral("plain/x.hvan"));
    EXPECT_FALSE(ExportActivities({top}, under, &error));
    EXPECT_TRUE(error.contains(under)) << error.toStdString();
    EXPECT_EQ(hvtest::ReadFileBytes(Path(QStringLiteral("plain"))), QByteArray("x"));
}

// The export writes each activity over the node of the one before; the file must be the one a
// document with a fresh node per activity gives. Neighbours differ in every way a key can:
// the running one has a key more, texts move between inline, Latin-1 and wide storage, some
// are empty, have blanks at an edge, line breaks, XML-special characters.
TEST_F(ActivityFileTest, ExportWritesWhatFreshNodesWrite)
{
    THourvaneProject* work = AddProject(QStringLiteral("Work"));
    const struct
    {
        const char* Description;
        const char* Invoice;
        int32_t dbID;
        bool Deleted;
        const char* Key;
        const char* User;
    } rows[] = {
        {"short", "", 0, false, "", ""},
        {"a description of more than twenty-two characters", "2024-00002", 0, false, "k", "ann"},
        {"", "2024-00001", 77, true, "", ""},
        {"Ünïcode & <tags> \"quoted\" 'single'", "", 12, false, "key-2", "bob"},
        {"€ and 日本語, wide", "2024-00002", 0, false, "", "zoë"},
        {"  edges  ", "", -5, false, " ", ""},
        {"line one\r\nline two\nthree", "", 0, true, "", ""},
        {"x", "", 0, false, "", ""},
    };
    std::vector<THourvaneActivity*> activities;
    for (size_t i = 0; i < std::size(rows); ++i) {
        THourvaneActivity* a = AddActivity(work, EncodeDate(2024, 3, 1) + 0.1 * i, 15 + 7 * i,
                                           i % 2 ? QStringLiteral("Travel") : QString(), 3.25 * i);
        a->SetDescription(QString::fromUtf8(rows[i].Description));
        a->SetInvoiceNumber(QString::fromUtf8(rows[i].Invoice));
        a->SetdbID(rows[i].dbID);
        a->SetDeleted(rows[i].Deleted);
        a->SetKey(QString::fromUtf8(rows[i].Key));
        a->SetUserName(QString::fromUtf8(rows[i].User));
        if (i == 5)
            a->SetStatus(QStringLiteral("Closed"));
        activities.push_back(a);
    }
    // The running activity between others: its node has "Running", the next one must not.
    work->SetActive(true);
    Clock.AdvanceSeconds(600);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_NE(running, nullptr);
    activities.insert(activities.begin() + 3, running);
    activities.push_back(running);

    const std::vector<std::vector<THourvaneActivity*>> orders = {
        activities, {activities.rbegin(), activities.rend()}, {running}, {}};
    for (const auto& order : orders) {
        TTreeFilerNode document;
        for (size_t i = 0; i < order.size(); ++i)
            order[i]->WriteToFiler(
                *document.AddUnChecked(QStringLiteral("Activity"), static_cast<int>(i)));
        ASSERT_TRUE(document.SaveToXML(Path(QStringLiteral("fresh.hvan")), false));
        ASSERT_TRUE(ExportActivities(order, Path(QStringLiteral("export.hvan"))));
        EXPECT_EQ(hvtest::ReadFileBytes(Path(QStringLiteral("export.hvan"))),
                  hvtest::ReadFileBytes(Path(QStringLiteral("fresh.hvan"))))
            << order.size();
    }
}

// Both answers, twice each: nothing lost or doubled, the sync state left behind, invoices kept.
TEST_F(ActivityFileTest, Import)
{
    THourvaneProject* work = MakeWork();
    const QString file = Path(QStringLiteral("work.hvan"));
    ASSERT_TRUE(ExportActivities(All(work), file));
    const std::vector<int64_t> ids = [&] {
        std::vector<int64_t> v;
        for (THourvaneActivity* a : work->Activities())
            v.push_back(a->ID());
        return v;
    }();

    // Since the export: the plain one was deleted, the draft one's text changed.
    work->Activities().Remove(work->Activities()[0]);
    work->Activities()[0]->SetDescription(QStringLiteral("changed here"));
    THourvaneActivity* paid = work->Activities()[1];
    paid->SetDescription(QStringLiteral("billed"));

    // "No", twice: the deleted one comes back once, the others are updated, the paid one kept.
    for (int pass = 0; pass < 2; ++pass) {
        THourvaneActivityFile read;
        QString error;
        ASSERT_TRUE(read.Load(file, *work, &error)) << error.toStdString();
        const TActivityImportResult result = read.MergeInto(*work);
        EXPECT_EQ(result.Added, pass == 0 ? 1 : 0);
        EXPECT_EQ(result.Updated, pass == 0 ? 2 : 3);
        EXPECT_EQ(result.Kept, 1);
        ASSERT_EQ(work->Activities().Count(), 4);
    }
    EXPECT_EQ(paid->Description(), QStringLiteral("billed"));
    EXPECT_EQ(paid->InvoiceNumber(), QStringLiteral("2024-00001"));
    THourvaneActivity* draft = work->Activities()[0];
    EXPECT_EQ(draft->Description(), QStringLiteral("task 1"));
    EXPECT_EQ(draft->InvoiceNumber(), QStringLiteral("2024-00002"));
    THourvaneActivity* back = work->Activities()[3];
    EXPECT_EQ(back->ID(), ids[0]);
    EXPECT_EQ(back->Description(), QStringLiteral("task 0"));
    EXPECT_EQ(work->Activities()[2]->dbID(), 77); // an update keeps its own cloud id
    for (THourvaneActivity* a : work->Activities())
        if (a != paid) {
            EXPECT_EQ(a->Modified(), msModified);
        }
    EXPECT_TRUE(work->IsModified());

    // "Yes", twice: new projects after Work, IDs kept, no invoice joined, no cloud id.
    work->SetColorField(0x123456);
    const int onDraft = CountOnInvoice(Root, QStringLiteral("2024-00002"));
    const int onPaid = CountOnInvoice(Root, QStringLiteral("2024-00001"));
    for (const QString& name :
         {QStringLiteral("Work (imported)"), QStringLiteral("Work (imported) (1)")}) {
        THourvaneActivityFile read;
        ASSERT_TRUE(read.Load(file, *work));
        TActivityImportResult result;
        THourvaneProject* imported = read.AddAsProject(*work, &result);
        EXPECT_EQ(imported->Name(), name);
        EXPECT_EQ(imported->Color(), TColor(0x123456));
        EXPECT_EQ(result.Added, 4);
        ASSERT_EQ(imported->Activities().Count(), 4);
        for (int i = 0; i < 4; ++i) {
            const THourvaneActivity* a = imported->Activities()[i];
            EXPECT_EQ(a->ID(), ids[static_cast<size_t>(i)]);
            EXPECT_EQ(a->Project(), imported);
            EXPECT_TRUE(a->InvoiceNumber().isEmpty());
            EXPECT_EQ(a->dbID(), 0);
            EXPECT_EQ(a->Modified(), msModified);
        }
    }
    EXPECT_EQ(CountOnInvoice(Root, QStringLiteral("2024-00002")), onDraft);
    EXPECT_EQ(CountOnInvoice(Root, QStringLiteral("2024-00001")), onPaid);
    EXPECT_EQ(work->Activities().Count(), 4);
}

// A file is taken whole or not at all; a refusal names the file and the reason and leaves the
// model as it was, down to the next free ID.
TEST_F(ActivityFileTest, Refusals)
{
    THourvaneProject* work = MakeWork();
    const QString item = QStringLiteral("<NODE Name=\"Activity[%1]\">%2</NODE>");
    const auto document = [&](const QStringList& items) {
        QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NODE>");
        for (int i = 0; i < items.size(); ++i)
            text += item.arg(i).arg(items[i]);
        return (text + QStringLiteral("</NODE>\n")).toUtf8();
    };
    const QString noID = QStringLiteral("<StartTime>45000.5</StartTime>");
    const struct
    {
        const char* Name;
        QByteArray Bytes; // null: no file
        const char* Reason;
    } cases[] = {
        {"missing.hvan", QByteArray(), "does not exist"},
        {"junk.hvan", "not a tree at all \x01\x02", ""},
        {"data.xml",
         "<?xml version=\"1.0\"?>\n<NODE><Projects><NODE Name=\"Project[0]\"><Name>A</Name>"
         "</NODE></Projects></NODE>\n",
         "holds no activities"},
        {"badid.hvan", document({noID, QStringLiteral("<ID>$XYZ</ID>")}), "Activity[1]"},
        {"huge.hvan", document({QStringLiteral("<StartTime>1e308</StartTime>")}), "not a date"},
        {"year0.hvan", document({noID, QStringLiteral("<EndTime>-693594</EndTime>")}),
         "Activity[1]"},
        {"y10000.hvan", document({QStringLiteral("<StartTime>2958466</StartTime>")}), "not a date"},
    };
    const QByteArray before = ModelBytes();
    const uint32_t lastID = Root->LastID();
    for (const auto& c : cases) {
        const QString path = Path(QString::fromLatin1(c.Name));
        if (!c.Bytes.isNull())
            hvtest::WriteFileBytes(path, c.Bytes);
        THourvaneActivityFile read;
        QString error;
        EXPECT_FALSE(read.Load(path, *work, &error)) << c.Name;
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Reason))) << error.toStdString();
        EXPECT_EQ(read.Count(), 0);
        EXPECT_EQ(Root->LastID(), lastID) << c.Name;
        EXPECT_EQ(ModelBytes(), before) << c.Name;
    }

    // Past the size limit (a sparse file), refused before it is read.
    const QString big = Path(QStringLiteral("big.hvan"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(MaxActivityFileSize + 1));
    }
    QString error;
    THourvaneActivityFile read;
    EXPECT_FALSE(read.Load(big, *work, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("256 MB"))) << error.toStdString();

    // A repeated ID in the file is a second activity with a fresh ID; a missing one gets one.
    hvtest::WriteFileBytes(Path(QStringLiteral("twice.hvan")),
                           document({QStringLiteral("<ID>$00000999</ID>"),
                                     QStringLiteral("<ID>$00000999</ID>"), noID}));
    ASSERT_TRUE(read.Load(Path(QStringLiteral("twice.hvan")), *work, &error));
    EXPECT_EQ(read.MergeInto(*work).Added, 3);
    QSet<int64_t> ids;
    for (THourvaneActivity* a : work->Activities())
        ids.insert(a->ID());
    EXPECT_EQ(ids.size(), 7);
    EXPECT_TRUE(ids.contains(0x999));

    // The running activity is not rewritten under its timer.
    work->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    ASSERT_TRUE(ExportActivities({running}, Path(QStringLiteral("running.hvan"))));
    const double start = running->StartTime();
    Clock.AdvanceSeconds(600);
    ASSERT_TRUE(read.Load(Path(QStringLiteral("running.hvan")), *work, &error));
    EXPECT_EQ(read.MergeInto(*work).Kept, 1);
    EXPECT_EQ(Root->ActiveActivity(), running);
    EXPECT_EQ(running->StartTime(), start);
    EXPECT_EQ(running->ActiveState(), asActive);
}

// The kept fuzz inputs replayed through the fuzz program's own check.
TEST_F(ActivityFileTest, FuzzSeeds)
{
    int accepted = 0, refused = 0;
    QDirIterator it(hvtest::SourceDir() + QStringLiteral("/fuzz/seeds/activity_file"), QDir::Files);
    while (it.hasNext()) {
        const QByteArray bytes = hvtest::ReadFileBytes(it.next());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        EXPECT_EQ(hvfuzz::CheckActivityFileImport(data, static_cast<size_t>(bytes.size())), nullptr)
            << it.fileName().toStdString();
        THourvane root;
        THourvaneProject& project = hvfuzz::BuildActivityFileFixture(root);
        THourvaneActivityFile read;
        (read.LoadBytes(bytes, project) ? accepted : refused)++;
    }
    EXPECT_GE(accepted, 2);
    EXPECT_GE(refused, 2);
}

} // namespace
