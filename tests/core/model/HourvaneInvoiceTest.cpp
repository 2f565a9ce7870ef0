#include "core/model/HourvaneInvoice.h"
#include "TestSupport.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ModelErrors.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>

namespace {

class HourvaneInvoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        // Ids with the top bit set, as half of all users have them.
        Root->SetUserHash(0x8000ABCDu);
        Root->Tasks().Add("Work")->SetPrice(50);
    }
    void TearDown() override
    {
        DestroyHourvane();
        SetClock(nullptr);
    }

    THourvaneInvoiceList& Invoices() { return Root->Invoices(); }

    THourvaneProject* AddProject(const QString& name)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        return project;
    }
    THourvaneActivity* AddActivity(THourvaneProject* project, double hours,
                                   const QString& invoiceNumber)
    {
        THourvaneActivity* activity = project->Activities().Add(true);
        const double start = Clock.Now() - 1 + project->Activities().Count() * 0.01;
        activity->SetStartTime(start);
        activity->SetEndTime(start + hours / 24.0);
        activity->SetTaskName("Work");
        activity->SetPrice(50);
        activity->SetInvoiceNumber(invoiceNumber);
        activity->SetModifiedState(msUnchanged);
        return activity;
    }
    // Invoices with these numbers as a file would give them, duplicates included.
    void SetNumbers(const QStringList& numbers)
    {
        TTreeFilerNode tree;
        for (int i = 0; i < numbers.size(); ++i)
            tree.GetNodes("Invoice", i)->WriteString("Number", numbers[i]);
        Invoices().ReadFromFiler(tree);
    }

    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    THourvane* Root = nullptr;
};

TEST_F(HourvaneInvoice, ComputeNewInvoiceNumber)
{
    struct TCase
    {
        QStringList Numbers;
        QString Next;
    };
    const TCase cases[] = {
        {{}, "2025-00001"},       // the first of the year
        {{"", ""}, "2025-00001"}, // numbers all empty: as the first
        {{"2025-00009"}, "2025-00010"},
        {{"2025-00010", "2025-00009"}, "2025-00011"}, // natural order, not list order
        {{"2025-00009", "2025-00010"}, "2025-00011"},
        {{"2025-00041", ""}, "2025-00042"},
        {{"A-19"}, "A-20"},
        {{"A-19", "a-19"}, "A-20"},
        {{"99999"}, "100000"}, // past the last number of the width: one digit more
        {{"2025-99999"}, "2026-00000"},
        {{"INV"}, "INV1"}, // no digit at all
        {{"2024-00007", "2025-00003"}, "2025-00004"},
    };
    for (const TCase& c : cases) {
        SetNumbers(c.Numbers);
        const QString next = Invoices().ComputeNewInvoiceNumber();
        EXPECT_EQ(next, c.Next) << c.Numbers.join('|').toStdString();
        // The number offered is always free, ignoring case.
        EXPECT_EQ(Invoices().GetByName(next), nullptr);
    }
}

TEST_F(HourvaneInvoice, AddNew)
{
    THourvaneInvoice* first = Invoices().AddNew("");
    EXPECT_EQ(first->Number(), "2025-00001");
    EXPECT_EQ(first->Date(), Clock.Now());
    EXPECT_EQ(first->Status(), isDraft);
    EXPECT_EQ(static_cast<uint64_t>(first->UID()) >> 32, 0x8000ABCDu);
    first->SetGrouping(iaPriceOnly);
    first->SetPreviewFields("Hours=1");
    first->SetPurchaseOrder("PO-7");

    // The next one takes the settings of the last; the due period stays on the default.
    THourvaneInvoice* second = Invoices().AddNew("");
    EXPECT_EQ(second->Number(), "2025-00002");
    EXPECT_NE(second->UID(), first->UID());
    EXPECT_EQ(second->Grouping(), iaPriceOnly);
    EXPECT_EQ(second->PreviewFields(), "Hours=1");
    EXPECT_EQ(second->PurchaseOrder(), "PO-7");
    EXPECT_EQ(second->RawDuePeriod(), -1);

    // A taken number is refused, ignoring case, and the list stays as it was.
    Invoices().AddNew("INV-a");
    EXPECT_THROW(Invoices().AddNew("inv-A"), EHourvaneError);
    EXPECT_THROW(Invoices().AddNew("2025-00001"), EHourvaneError);
    EXPECT_EQ(Invoices().Count(), 3);
}

// Numbers added one after another among renumbering, deleting and sorting: every lookup by
// number (any case) and by id finds the invoice it should, and only a number no invoice has
// is taken.
TEST_F(HourvaneInvoice, AddNewAmongOtherChanges)
{
    THourvaneInvoice* a = Invoices().AddNew("A-1");
    THourvaneInvoice* b = Invoices().AddNew("B-1");
    EXPECT_EQ(Invoices().GetByName("a-1"), a);
    EXPECT_EQ(Invoices().GetByUID(b->UID()), b);

    // Renumbered: the old number is free again, the new one taken.
    ASSERT_TRUE(a->ChangeInvoiceNumber("A-2"));
    EXPECT_THROW(Invoices().AddNew("a-2"), EHourvaneError);
    THourvaneInvoice* again = Invoices().AddNew("A-1");
    EXPECT_EQ(Invoices().GetByName("A-1"), again);
    EXPECT_EQ(Invoices().GetByName("A-2"), a);

    // Deleted: its number and id find nothing, and the number can be given again.
    const int64_t bID = b->UID();
    ASSERT_TRUE(Invoices().DeleteInvoice(b));
    EXPECT_EQ(Invoices().GetByName("B-1"), nullptr);
    EXPECT_EQ(Invoices().GetByUID(bID), nullptr);
    THourvaneInvoice* c = Invoices().AddNew("b-1");
    EXPECT_EQ(Invoices().GetByName("B-1"), c);

    // Sorted, then added to: positions moved, lookups follow.
    Invoices().SortByNumber();
    THourvaneInvoice* d = Invoices().AddNew("");
    EXPECT_EQ(Invoices().GetByName(d->Number()), d);
    for (const auto& invoice : Invoices()) {
        EXPECT_EQ(Invoices().GetByName(invoice->Number().toLower()), invoice.get());
        EXPECT_EQ(Invoices().GetByUID(invoice->UID()), invoice.get());
    }
    EXPECT_EQ(Invoices().Count(), 4);
}

TEST_F(HourvaneInvoice, DuePeriodFollowsTheDefault)
{
    THourvaneInvoice* invoice = Invoices().AddNew("");
    EXPECT_EQ(invoice->DuePeriod(), 14);
    invoice->SetDuePeriod(14);
    EXPECT_EQ(invoice->RawDuePeriod(), -1);
    Invoices().SetDefaultDuePeriod(21);
    EXPECT_EQ(invoice->DuePeriod(), 21);
    invoice->SetDuePeriod(30);
    EXPECT_EQ(invoice->RawDuePeriod(), 30);
    Invoices().SetDefaultDuePeriod(7);
    EXPECT_EQ(invoice->DuePeriod(), 30);
}

TEST_F(HourvaneInvoice, ChangeInvoiceNumber)
{
    THourvaneProject* p = AddProject("P");
    THourvaneInvoice* invoice = Invoices().AddNew("2025-00001");
    Invoices().AddNew("2025-00002");
    THourvaneActivity* billed = AddActivity(p, 1, "2025-00001");
    THourvaneActivity* other = AddActivity(p, 1, "ORPHAN-1");
    THourvaneActivity* free = AddActivity(p, 1, "");

    EXPECT_FALSE(invoice->ChangeInvoiceNumber("2025-00001"));
    EXPECT_FALSE(invoice->ChangeInvoiceNumber(""));
    EXPECT_FALSE(invoice->ChangeInvoiceNumber("2025-00002"));
    EXPECT_FALSE(invoice->ChangeInvoiceNumber("2025-00002")); // nothing changed the first time
    EXPECT_FALSE(invoice->ChangeInvoiceNumber("ORPHAN-1"));   // an activity carries it
    EXPECT_EQ(invoice->Number(), "2025-00001");
    EXPECT_EQ(billed->InvoiceNumber(), "2025-00001");
    EXPECT_EQ(billed->Modified(), msUnchanged);

    EXPECT_EQ(Invoices().GetByName("2025-00001"), invoice); // the index is built now
    EXPECT_TRUE(invoice->ChangeInvoiceNumber("2025-00100"));
    EXPECT_EQ(invoice->Number(), "2025-00100");
    EXPECT_EQ(billed->InvoiceNumber(), "2025-00100");
    EXPECT_EQ(billed->Modified(), msModified);
    EXPECT_EQ(other->InvoiceNumber(), "ORPHAN-1");
    EXPECT_EQ(free->Modified(), msUnchanged);
    EXPECT_EQ(Invoices().GetByName("2025-00100"), invoice);
    EXPECT_EQ(Invoices().GetByName("2025-00001"), nullptr);

    // Only the case of its own number: allowed.
    EXPECT_TRUE(invoice->ChangeInvoiceNumber("2025-00100 A"));
    EXPECT_TRUE(invoice->ChangeInvoiceNumber("2025-00100 a"));
}

TEST_F(HourvaneInvoice, DeleteInvoiceReleasesItsActivities)
{
    THourvaneProject* p = AddProject("P");
    THourvaneInvoice* invoice = Invoices().AddNew("2025-00001");
    THourvaneActivity* billed = AddActivity(p, 1, "2025-00001");
    billed->SetStatus("Closed");
    THourvaneActivity* near = AddActivity(p, 1, "2025-00001 ");
    EXPECT_TRUE(Invoices().DeleteInvoice(invoice));
    EXPECT_EQ(Invoices().Count(), 0);
    EXPECT_EQ(billed->InvoiceNumber(), "");
    EXPECT_EQ(billed->Modified(), msModified);
    EXPECT_EQ(billed->Status(), "Closed");
    EXPECT_EQ(near->InvoiceNumber(), "2025-00001 ");
}

TEST_F(HourvaneInvoice, TidyingUpADuplicateNumberLeavesTheActivitiesWithTheOther)
{
    // Older files may hold two invoices with one number. Deleting or renumbering either one
    // must leave the activities with the invoice that keeps the number.
    struct TCase
    {
        const char* Action;
        int Invoice; // 0: the first of the two, 1: the duplicate
        bool Delete; // else renumber to 2025-00002
    };
    const TCase cases[] = {
        {"delete the duplicate", 1, true},
        {"renumber the duplicate", 1, false},
        {"delete the first", 0, true},
        {"renumber the first", 0, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        Root->Projects().Clear();
        SetNumbers({"2025-00001", "2025-00001"});
        Invoices()[0]->SetStatus(isPaid);
        THourvaneActivity* billed = AddActivity(AddProject("P"), 1, "2025-00001");
        THourvaneInvoice* invoice = Invoices()[c.Invoice];
        if (c.Delete) {
            EXPECT_TRUE(Invoices().DeleteInvoice(invoice));
        } else {
            EXPECT_TRUE(invoice->ChangeInvoiceNumber("2025-00002"));
        }
        EXPECT_EQ(billed->InvoiceNumber(), "2025-00001");
        EXPECT_EQ(billed->Modified(), msUnchanged);
    }

    // Once no other invoice keeps the number, the last one takes its activities along.
    THourvaneActivity* billed = Root->Projects()[0]->Activities()[0];
    EXPECT_TRUE(Invoices().GetByName("2025-00001")->ChangeInvoiceNumber("2025-00003"));
    EXPECT_EQ(billed->InvoiceNumber(), "2025-00003");
}

TEST_F(HourvaneInvoice, UpdateInvoiceItems)
{
    THourvaneProject* p = AddProject("P");
    THourvaneProject* q = AddProject("Q");
    THourvaneClient* client = Root->Clients().AddNew();
    client->SetName("Acme");
    THourvaneInvoice* open = Invoices().AddNew("A-1");
    open->SetClientNumber(client->Number());
    THourvaneInvoice* paid = Invoices().AddNew("A-2");
    paid->SetStatus(isPaid);
    THourvaneActivity* a1 = AddActivity(p, 1, "A-1");
    AddActivity(q, 2, "A-1");
    AddActivity(p, 3, "A-2");
    AddActivity(p, 4, "");
    THourvaneActivity* a5 = AddActivity(p, 5, "A-1");
    a5->SetDeleted(true); // waits only for its upload: billed by no invoice

    Invoices().UpdateInvoiceItems(nullptr);
    ASSERT_EQ(open->Activities().Count(), 2);
    EXPECT_EQ(open->Activities()[0]->SourceID(), a1->ID());
    EXPECT_EQ(open->Activities()[1]->Project(), q);
    EXPECT_DOUBLE_EQ(open->TotalHours(), 3);
    EXPECT_EQ(open->PersistentClient().Name(), "Acme");
    EXPECT_EQ(paid->Activities().Count(), 0); // closed: left as it was

    // A target: rebuilt when open, untouched when closed.
    client->SetName("Acme Ltd");
    Invoices().UpdateInvoiceItems(open);
    EXPECT_EQ(open->Activities().Count(), 2);
    EXPECT_EQ(open->PersistentClient().Name(), "Acme Ltd");
    paid->Activities().Add();
    Invoices().UpdateInvoiceItems(paid);
    EXPECT_EQ(paid->Activities().Count(), 1);

    // An older file with two open invoices of one number loads, and the first of them takes
    // the activities.
    SetNumbers({"A-1", "a-1", "A-1"});
    EXPECT_EQ(Invoices().Count(), 3);
    EXPECT_NO_THROW(Invoices().UpdateInvoiceItems(nullptr));
    EXPECT_EQ(Invoices()[0]->Activities().Count(), 2);
    EXPECT_EQ(Invoices()[1]->Activities().Count(), 0);
    EXPECT_EQ(Invoices()[2]->Activities().Count(), 0);
    EXPECT_EQ(Invoices().GetByName("a-1"), Invoices()[0]);
}

TEST_F(HourvaneInvoice, ClientAndPrettyText)
{
    THourvaneClient* client = Root->Clients().AddNew();
    client->SetName("Acme");
    THourvaneInvoice* invoice = Invoices().AddNew("2025-00001");
    EXPECT_EQ(invoice->PrettyText(), "2025-00001 (Draft)");
    invoice->SetDescription("March");
    invoice->SetClientNumber(client->Number());
    EXPECT_EQ(invoice->Client(), client);
    EXPECT_EQ(invoice->PrettyText(), "2025-00001 - March (Draft)");

    invoice->UpdatePersistentClient();
    invoice->SetStatus(isApproved);
    EXPECT_EQ(invoice->Client(), &invoice->PersistentClient());
    EXPECT_EQ(invoice->Client()->Name(), "Acme");
    EXPECT_EQ(invoice->PrettyText(), "2025-00001 - March (Approved)");

    // Open, but the client is gone: the copy, never null.
    invoice->SetStatus(isSubmitted);
    invoice->SetClientNumber("999");
    EXPECT_EQ(invoice->Client(), &invoice->PersistentClient());
}

TEST_F(HourvaneInvoice, ComputeFileName)
{
    THourvaneClient* client = Root->Clients().AddNew();
    client->SetName("Acme");
    client->SetContact("Ann");
    THourvaneInvoice* invoice = Invoices().AddNew("2025-00001");
    invoice->SetClientNumber(client->Number());
    invoice->SetDate(EncodeDate(2025, 3, 4) + 0.75);
    struct TCase
    {
        const char* Format;
        const char* Description;
        bool Underscore;
        const char* Name;
    };
    const TCase cases[] = {
        {"", "March", false, "Invoice 2025-00001 March"},
        {"[Number]_[DATE]", "", false, "2025-00001_2025-03-04"},
        {"[number] [description]", "A/B: test", true, "2025_00001_AB_test"},
        {"[CLIENT] [ClientNumber] [contact]", "", false, "Acme 000001 Ann"},
        {"[description]", "a\\b*c?d<e>f|g\"h\ti\nj", false, "abcdefghij"},
        // A description holding a placeholder is taken as it stands.
        {"[description] [number]", "[number]", false, "[number] 2025-00001"},
        // Nothing left: still a name.
        {"[description]", "?*", false, "Invoice"},
        {"[description]", "  ", false, "Invoice"},
        {"[unknown]", "", false, "[unknown]"},
    };
    for (const TCase& c : cases) {
        Invoices().SetFileNameFormat(c.Format);
        Invoices().SetFileNameUseUnderscore(c.Underscore);
        invoice->SetDescription(c.Description);
        EXPECT_EQ(invoice->ComputeFileName(), QString::fromUtf8(c.Name)) << c.Format;
    }
    // No date before 1982: an empty date part.
    Invoices().SetFileNameFormat("x[date]");
    invoice->SetDate(1);
    EXPECT_EQ(invoice->ComputeFileName(), "x");
}

TEST_F(HourvaneInvoice, ActivityStatusAndDeletion)
{
    THourvaneProject* local = AddProject("Local");
    THourvaneProject* cloud = AddProject("Cloud");
    cloud->SetdbID(12);
    THourvaneInvoice* invoice = Invoices().AddNew("A-1");
    THourvaneActivity* a = AddActivity(local, 1, "A-1");
    THourvaneActivity* c = AddActivity(cloud, 1, "A-1");
    THourvaneActivity* keep = AddActivity(local, 1, "A-2");

    invoice->SetActivityStatus("Closed");
    EXPECT_EQ(a->Status(), "Closed");
    EXPECT_EQ(a->Modified(), msModified);
    EXPECT_EQ(c->Status(), "Closed");
    EXPECT_NE(keep->Status(), "Closed");

    AddActivity(local, 2, "A-1");
    EXPECT_TRUE(invoice->DeleteProjectActivities());
    ASSERT_EQ(local->Activities().Count(), 1); // local ones freed
    EXPECT_EQ(local->Activities()[0], keep);
    ASSERT_EQ(cloud->Activities().Count(), 1); // cloud ones flagged for the next sync
    EXPECT_TRUE(c->Deleted());
}

TEST_F(HourvaneInvoice, RemovedProjectLeavesItsName)
{
    THourvaneProject* p = AddProject("Gone");
    THourvaneInvoice* invoice = Invoices().AddNew("A-1");
    AddActivity(p, 1, "A-1");
    Invoices().UpdateInvoiceItems(invoice);
    invoice->ComputeInvoiceEntries(true);
    ASSERT_EQ(invoice->Items().Count(), 1);
    EXPECT_TRUE(p->HasInvoiceItems());
    invoice->SetStatus(isPaid);
    EXPECT_FALSE(p->HasInvoiceItems());

    Root->Projects().RemoveProject(p, false);
    EXPECT_EQ(invoice->Items()[0]->Project(), nullptr);
    EXPECT_EQ(invoice->Items()[0]->ProjectName(), "Gone");
    EXPECT_EQ(invoice->Activities()[0]->Project(), nullptr);
    EXPECT_EQ(invoice->Activities()[0]->ProjectName(), "Gone");
}

TEST_F(HourvaneInvoice, Sorting)
{
    SetNumbers({"A-10", "a-9", "A-100", "B-1"});
    Invoices()[0]->SetDate(EncodeDate(2025, 1, 2) + 0.9);
    Invoices()[1]->SetDate(EncodeDate(2025, 1, 2) + 0.1);
    Invoices()[2]->SetDate(EncodeDate(2025, 1, 1) + 0.5);
    Invoices()[3]->SetDate(EncodeDate(2025, 1, 2) + 0.5);
    auto numbers = [this] {
        QStringList list;
        for (const auto& invoice : Invoices())
            list.append(invoice->Number());
        return list.join(',');
    };
    Invoices().SortByNumber();
    EXPECT_EQ(numbers(), "a-9,A-10,A-100,B-1");
    EXPECT_EQ(Invoices().GetByName("B-1"), Invoices()[3]);
    Invoices().SortByDateDisabled();
    EXPECT_EQ(numbers(), "A-100,a-9,A-10,B-1"); // by day, then by number
}

// --- Persistence ---

// A model with an open and a final invoice, lines, copies and top-bit ids.
class HourvaneInvoiceFile : public HourvaneInvoice
{
protected:
    void SetUp() override
    {
        HourvaneInvoice::SetUp();
        Root->SetLastID(0xFFFFFFF0u);
        THourvaneClient* client = Root->Clients().AddNew();
        client->SetName("Acme");
        client->SetAddress("Main Street 1");
        Project = AddProject("P.1");
        Open = Invoices().AddNew("");
        Open->SetClientNumber(client->Number());
        Open->SetDescription("Open one");
        Open->SetMemo("line one\r\nline two");
        AddActivity(Project, 1.5, Open->Number());
        AddActivity(Project, 2, Open->Number());
        Invoices().UpdateInvoiceItems(Open);
        Open->ComputeInvoiceEntries(true);
        THourvaneInvoiceItem* amount = Open->Items().Add();
        amount->SetItemType(iiuAmount);
        amount->SetItemUnit("km");
        amount->SetDescription("Travel");
        amount->SetTaskField("Travel");
        amount->SetAmount(120);
        amount->SetPrice(0.3);
        amount->SetOriginalPrice(0.3);
        amount->SetVisible(false);

        Final = Invoices().AddNew("");
        Final->SetClientNumber(client->Number());
        Final->SetGrouping(iaProjectPrice);
        Final->SetInvoiceKind(ptikOverspend);
        Final->SetDuePeriod(30);
        Final->SetLastPDFFileName("/tmp/x.pdf");
        AddActivity(Project, 3, Final->Number());
        Invoices().UpdateInvoiceItems(Final);
        Final->ComputeInvoiceEntries(true);
        Final->Items()[0]->SetPrice(45);
        Final->UpdateActivityPrices();
        Final->SetStatus(isPaid);
        Final->SetFinalDate(Clock.Now());

        Invoices().SetCompany("Me Ltd");
        Invoices().SetFileNameUseUnderscore(true);
        Invoices().SetDefaultDuePeriod(10);
    }

    QByteArray Bytes(const THourvaneInvoiceList& list)
    {
        TTreeFilerNode tree;
        list.WriteToFiler(tree);
        QByteArray bytes;
        EXPECT_TRUE(tree.SaveToBinaryBytes(bytes));
        return bytes;
    }
    void Read(const QByteArray& bytes, THourvaneInvoiceList& list)
    {
        TTreeFilerNode tree;
        ASSERT_TRUE(tree.LoadFromBinaryBytes(bytes));
        list.ReadFromFiler(tree);
    }

    THourvaneProject* Project = nullptr;
    THourvaneInvoice* Open = nullptr;
    THourvaneInvoice* Final = nullptr;
};

TEST_F(HourvaneInvoiceFile, RoundTrip)
{
    ASSERT_LT(Open->UID(), 0);
    const QByteArray bytes = Bytes(Invoices());
    THourvaneInvoiceList read(Root);
    Read(bytes, read);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_TRUE(read.SameValues(Invoices()));
    EXPECT_EQ(read[0]->UID(), Open->UID());
    EXPECT_EQ(read[0]->Items()[0]->Project(), Project); // linked again by name
    EXPECT_EQ(read[0]->Activities()[1]->SourceID(), Project->Activities()[1]->ID());
    EXPECT_EQ(read[1]->RawDuePeriod(), 30);
    EXPECT_DOUBLE_EQ(read[1]->TotalExclVAT(), Final->TotalExclVAT());
    EXPECT_EQ(Bytes(read), bytes); // write, read, write: the same bytes

    // The copies still know their sources: the check before reopening finds them all.
    int missings = -1;
    int errors = -1;
    read[0]->Activities().CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 0);
    EXPECT_EQ(errors, 0);
    // The paid invoice's copies carry a price edited on the invoice alone: they are compared
    // by the price they took from their activity, so they still match; a price changed in the
    // project since is found.
    read[1]->Activities().CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 0);
    EXPECT_EQ(errors, 0);
    Project->Activities()[2]->SetPrice(Project->Activities()[2]->Price() + 1);
    read[1]->Activities().CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 0);
    EXPECT_EQ(errors, 1);
}

TEST_F(HourvaneInvoiceFile, OlderKeys)
{
    TTreeFilerNode tree;
    Invoices().WriteToFiler(tree);
    TTreeFilerNode* node = tree.GetNodes("Invoice", 1);
    // A closed invoice without a final date, the kind as a flag, the client by name, no
    // client copy, copies without source ids, no id of its own.
    node->WriteDouble("FinalDate", 0);
    node->DeleteNode("InvoiceKind");
    node->WriteBool("IncludeActivityPrices", false);
    node->DeleteNode("ClientNumber");
    node->WriteString("ClientName", "Newco");
    node->WriteString("ClientAddress", "Dock 4");
    node->WriteString("ClientAddress2", "Harbour");
    node->DeleteNode("Client");
    node->DeleteNode("UID");
    TTreeFilerNode* copies = node->GetNodeByName("Activities");
    for (int i = 0; i < copies->NodeCount(); ++i)
        copies->GetNodeByIndex(i)->DeleteNode("SourceID");
    // A line of an older file: the budget known by its task name only.
    TTreeFilerNode* line = node->GetNodeByName("Items")->GetNodeByIndex(0);
    line->WriteString("Task", "Budget");
    line->DeleteNode("TaskType");
    line->DeleteNode("OriginalPrice");
    // An existing client found by its name.
    TTreeFilerNode* first = tree.GetNodes("Invoice", 0);
    first->WriteString("ClientName", "Acme");
    first->WriteString("ClientNumber", "stale");

    const uint32_t lastID = Root->LastID();
    THourvaneInvoiceList read(Root);
    read.ReadFromFiler(tree);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read[0]->ClientNumber(), "000001");
    THourvaneInvoice* old = read[1];
    EXPECT_EQ(old->FinalDate(), old->Date());
    EXPECT_EQ(old->InvoiceKind(), ptikNoActivities);
    EXPECT_EQ(old->UID(), static_cast<int64_t>((uint64_t(0x8000ABCDu) << 32) | (lastID + 1)));
    ASSERT_EQ(Root->Clients().Count(), 2);
    THourvaneClient* made = Root->Clients()[1];
    EXPECT_EQ(made->Name(), "Newco");
    EXPECT_EQ(made->Address(), "Dock 4");
    EXPECT_EQ(made->City(), "Harbour");
    EXPECT_EQ(old->ClientNumber(), made->Number());
    EXPECT_EQ(old->PersistentClient().Name(), "Newco"); // filled from the live client
    EXPECT_EQ(old->Activities()[0]->SourceID(), 0);
    EXPECT_EQ(old->Items()[0]->TaskType(), ttBudget);
    EXPECT_EQ(old->Items()[0]->OriginalPrice(), old->Items()[0]->Price());

    // Copies without a source id count as missing; a damaged id fails the read.
    int missings = 0;
    int errors = 0;
    old->Activities().CheckOriginalActivities(missings, errors);
    EXPECT_EQ(missings, 1);
    copies = node->GetNodeByName("Activities");
    copies->GetNodeByIndex(0)->WriteString("SourceID", "$12G4");
    THourvaneInvoiceList damaged(Root);
    EXPECT_THROW(damaged.ReadFromFiler(tree), EConvertError);
}

TEST_F(HourvaneInvoiceFile, OrdinalsOutOfRangeAreClamped)
{
    TTreeFilerNode tree;
    Invoices().WriteToFiler(tree);
    TTreeFilerNode* node = tree.GetNodes("Invoice", 0);
    node->WriteInteger("Status", 9);
    node->WriteInteger("InvoiceKind", -3);
    node->WriteInteger("Grouping", 77);
    node->GetNodeByName("Items")->GetNodeByIndex(0)->WriteInteger("ItemType", 5);
    node->GetNodeByName("Items")->GetNodeByIndex(0)->WriteInteger("TaskType", 200);
    THourvaneInvoiceList read(Root);
    read.ReadFromFiler(tree);
    EXPECT_EQ(read[0]->Status(), isRejected);
    EXPECT_EQ(read[0]->InvoiceKind(), ptikActivities);
    EXPECT_EQ(read[0]->Grouping(), iaPriceOnly);
    EXPECT_EQ(read[0]->Items()[0]->ItemType(), iiuAmount);
    EXPECT_EQ(read[0]->Items()[0]->TaskType(), ttBudget);
}

TEST_F(HourvaneInvoiceFile, SettingsAndFewerInvoices)
{
    TTreeFilerNode tree;
    Invoices().WriteToFiler(tree);
    THourvaneInvoiceList read(Root);
    read.ReadFromFiler(tree);
    EXPECT_EQ(read.Company(), "Me Ltd");
    EXPECT_TRUE(read.FileNameUseUnderscore());
    EXPECT_EQ(read.DefaultDuePeriod(), 10);
    EXPECT_EQ(read.FilterSettings(), "Status=7;OlderOneYear=1");

    // Missing keys keep the values the list has.
    TTreeFilerNode empty;
    read.SetCompany("Kept");
    read.ReadFromFiler(empty);
    EXPECT_EQ(read.Company(), "Kept");
    EXPECT_EQ(read.Count(), 0);

    // Writing fewer invoices into a tree that held more leaves none of the old ones.
    Invoices().DeleteInvoice(Invoices()[1]);
    Invoices().WriteToFiler(tree);
    read.ReadFromFiler(tree);
    EXPECT_EQ(read.Count(), 1);
}

} // namespace
