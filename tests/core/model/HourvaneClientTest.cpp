/*
 * Checks the client list and what hangs on a client's number: projects and invoices name their
 * client by number, so renumbering or deleting a client has to reach them too. The fixture builds
 * a new root for each test, and its helpers fill in clients, projects and invoices linked by that
 * number. Paid invoices are the exception that several tests turn on, since they keep the number
 * they have and block deletion. The remaining tests cover the choice of the next number, the
 * display texts and the way through the tree document and back.
 */
#include "core/model/HourvaneClient.h"
#include "TestSupport.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <ostream>

namespace {

class HourvaneClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An earlier model has to go first, or GetHourvane could hand it out again. The clock is
        // set before the new root is fetched.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
    }
    void TearDown() override
    {
        // The model goes before the clock, which is a member of this fixture, is taken away.
        DestroyHourvane();
        SetClock(nullptr);
    }

    // Writes the number directly, without the checks of ChangeClientNumber, so tests can make
    // duplicates and clients without a number.
    THourvaneClient* AddClient(const QString& number, const QString& name = QString())
    {
        THourvaneClient* client = Root->Clients().Add();
        client->SetNumber(number);
        client->SetName(name);
        return client;
    }
    THourvaneProject* AddProject(const QString& name, const QString& clientNumber)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(name);
        project->SetClientNumber(clientNumber);
        return project;
    }
    THourvaneInvoice* AddInvoice(const QString& number, const QString& clientNumber,
                                 THourvaneInvoiceStatus status)
    {
        THourvaneInvoice* invoice = Root->Invoices().AddNew(number);
        invoice->SetClientNumber(clientNumber);
        invoice->SetStatus(status);
        return invoice;
    }

    TFakeClock Clock{EncodeDate(2025, 3, 4) + 0.5};
    THourvane* Root = nullptr;
};

TEST_F(HourvaneClient, NextClientNumber)
{
    struct TCase
    {
        QStringList Numbers; // the clients in list order
        QString Next;
    };
    // The last client that has a number is counted up at the same width, so 999999 turns into
    // 000000. If the result is taken, a 1 is put behind it, and from then on the longer text is
    // counted up: after 999999, with 000000 and 0000001 taken, comes 0000002. ACME has no digits
    // to count, stays as it is, is therefore taken and becomes ACME1.
    const TCase cases[] = {
        {{}, "000001"},
        {{"", ""}, "000001"},
        {{"000009"}, "000010"},
        {{"000003", ""}, "000004"},       // the last client with a number
        {{"000010", "000002"}, "000003"}, // the last in list order, not the highest
        {{"K-099"}, "K-100"},
        {{"999999"}, "000000"},
        {{"000000", "999999"}, "0000001"},
        {{"ACME"}, "ACME1"},
        // Taken numbers are passed over until a free one comes.
        {{"000002", "000001"}, "0000021"},
        {{"ACME1", "ACME"}, "ACME2"},
        {{"ACME1", "ACME2", "ACME"}, "ACME3"},
        {{"0000001", "000000", "999999"}, "0000002"},
        // An older file with one number twice still gives the next one.
        {{"000005", "000005"}, "000006"},
    };
    for (const TCase& c : cases) {
        Root->Clients().Clear();
        for (const QString& number : c.Numbers)
            AddClient(number);
        EXPECT_EQ(Root->Clients().NextClientNumber(), c.Next) << c.Numbers.join('|').toStdString();
    }
}

TEST_F(HourvaneClient, AddNewAndDeleteNumberInOrder)
{
    THourvaneClientList& clients = Root->Clients();
    EXPECT_EQ(clients.AddNew()->Number(), "000001");
    THourvaneClient* second = clients.AddNew();
    EXPECT_EQ(second->Number(), "000002");
    EXPECT_EQ(second->Index(), 1);

    // 000001 and 000007, the second deleted: the number after the last remaining.
    second->SetNumber("000007");
    // With 000007 still in the list, the next number would have been 000008.
    EXPECT_TRUE(clients.DeleteClient(second));
    EXPECT_EQ(clients.Count(), 1);
    EXPECT_EQ(clients.NextClientNumber(), "000002");
}

TEST_F(HourvaneClient, LookupByNumber)
{
    THourvaneClient* a = AddClient("000001 ");
    // Numbers are compared exactly, trailing blank included, and an empty number finds nothing.
    EXPECT_EQ(Root->Clients().GetClientByNumber("000001"), nullptr);
    EXPECT_EQ(Root->Clients().GetClientByNumber("000001 "), a);
    EXPECT_EQ(Root->Clients().GetClientByNumber(""), nullptr);

    // A direct write of the number is seen at once.
    a->SetNumber("000001");
    EXPECT_EQ(Root->Clients().ByNumber("000001"), a);
    EXPECT_EQ(Root->Clients().ByNumber("000001 "), nullptr);

    // Two clients with one number (an older file): the first wins, nothing raises.
    THourvaneClient* b = AddClient("000001");
    EXPECT_EQ(Root->Clients().ByNumber("000001"), a);
    // The first of the two is freed here, so the lookup has to move on to b and not keep a pointer
    // to a.
    Root->Clients().DeleteClient(a);
    EXPECT_EQ(Root->Clients().ByNumber("000001"), b);
}

TEST_F(HourvaneClient, ChangeClientNumber)
{
    THourvaneClient* client = AddClient("000001", "Acme");
    AddClient("000002", "Other");
    THourvaneProject* project = AddProject("P", "000001");
    THourvaneProject* unrelated = AddProject("Q", "000002");
    THourvaneInvoice* open = AddInvoice("2025-00001", "000001", isDraft);
    THourvaneInvoice* submitted = AddInvoice("2025-00002", "000001", isSubmitted);
    THourvaneInvoice* paid = AddInvoice("2025-00003", "000001", isPaid);
    // Stores a copy of the client in the invoice while the number still matches. After the
    // renumbering, paid can get the name Acme only from this copy.
    paid->UpdatePersistentClient();

    // Its own number is accepted as a change to nothing. An empty number or one that another
    // client has is refused, and then neither the client nor its project changes.
    EXPECT_TRUE(client->ChangeClientNumber("000001"));
    EXPECT_FALSE(client->ChangeClientNumber(""));
    EXPECT_FALSE(client->ChangeClientNumber("000002"));
    EXPECT_EQ(client->Number(), "000001");
    EXPECT_EQ(project->ClientNumber(), "000001");

    EXPECT_TRUE(client->ChangeClientNumber("C-100"));
    EXPECT_EQ(client->Number(), "C-100");
    EXPECT_EQ(project->ClientNumber(), "C-100");
    EXPECT_EQ(unrelated->ClientNumber(), "000002");
    EXPECT_EQ(open->ClientNumber(), "C-100");
    EXPECT_EQ(submitted->ClientNumber(), "C-100");
    // The paid invoice keeps the number it was issued with, and its copy of the client.
    EXPECT_EQ(paid->ClientNumber(), "000001");
    EXPECT_EQ(paid->Client(), &paid->PersistentClient());
    EXPECT_EQ(paid->Client()->Name(), "Acme");

    EXPECT_EQ(Root->Clients().ByNumber("C-100"), client);
    EXPECT_EQ(Root->Clients().ByNumber("000001"), nullptr);
    EXPECT_EQ(project->Client(), client);
    EXPECT_EQ(open->Client(), client);

    // A copy outside the list has no references to renumber.
    EXPECT_FALSE(paid->PersistentClient().ChangeClientNumber("X"));
}

TEST_F(HourvaneClient, DeleteClient)
{
    THourvaneClient* kept = AddClient("000001", "Paid for");
    THourvaneClient* gone = AddClient("000002", "Only drafts");
    THourvaneProject* p1 = AddProject("P1", "000001");
    THourvaneProject* p2 = AddProject("P2", "000002");
    AddInvoice("2025-00001", "000001", isDraft);
    AddInvoice("2025-00002", "000001", isPaid);
    THourvaneInvoice* draft = AddInvoice("2025-00003", "000002", isDraft);
    THourvaneInvoice* submitted = AddInvoice("2025-00004", "000002", isSubmitted);

    // A paid invoice names the client: refused, nothing changes.
    EXPECT_FALSE(Root->Clients().DeleteClient(kept));
    EXPECT_EQ(Root->Clients().Count(), 2);
    EXPECT_EQ(p1->ClientNumber(), "000001");
    EXPECT_EQ(p1->ClientName(), "Paid for");

    EXPECT_EQ(p2->ClientName(), "Only drafts");
    // Deleting clears the number in every project and unpaid invoice that names the client,
    // submitted ones included, so none of them points to a client that is gone.
    EXPECT_TRUE(Root->Clients().DeleteClient(gone));
    EXPECT_EQ(Root->Clients().Count(), 1);
    EXPECT_EQ(p2->ClientNumber(), "");
    EXPECT_EQ(p2->Client(), nullptr);
    EXPECT_EQ(p2->ClientName(), "");
    EXPECT_EQ(draft->ClientNumber(), "");
    EXPECT_EQ(submitted->ClientNumber(), "");
    EXPECT_EQ(p1->ClientNumber(), "000001");

    // A client that is not in the list is not deleted.
    THourvaneClient stranger;
    EXPECT_FALSE(Root->Clients().DeleteClient(&stranger));
}

TEST_F(HourvaneClient, DisplayText)
{
    struct TCase
    {
        const char* Number;
        const char* Name;
        const char* Contact;
        const char* Texts[4]; // by display mode
    };
    // The place in Texts is the display mode: number and name, then number, name and contact, then
    // name and contact, then contact and name. Empty parts drop out with their separator, except
    // that mode 1 gives " - Ann" for a contact alone. Mode 0 never shows the contact, so the same
    // client is (Unknown) there.
    const TCase cases[] = {
        {"", "", "", {"(Unknown)", "(Unknown)", "(Unknown)", "(Unknown)"}},
        {"001", "", "", {"001", "001", "001", "001"}},
        {"", "Acme", "", {"Acme", "Acme", "Acme", "Acme"}},
        {"", "", "Ann", {"(Unknown)", " - Ann", "Ann", "Ann"}},
        {"001", "Acme", "", {"001 - Acme", "001 - Acme", "Acme", "Acme"}},
        {"001", "Acme", "Ann", {"001 - Acme", "001 - Acme - Ann", "Acme - Ann", "Ann - Acme"}},
        {"001", "", "Ann", {"001", "001 - Ann", "Ann", "Ann"}},
    };
    for (const TCase& c : cases) {
        THourvaneClient* client = AddClient(c.Number, c.Name);
        client->SetContact(c.Contact);
        for (int mode = 0; mode < 4; ++mode) {
            Root->Clients().SetDisplayMode(static_cast<THourvaneClientDisplayMode>(mode));
            EXPECT_EQ(client->DisplayText(), QString::fromUtf8(c.Texts[mode]))
                << c.Number << "/" << c.Name << "/" << c.Contact << " mode " << mode;
        }
    }
}

// Gives each field a different text, so that two fields swapped on the way show up. The number is
// left as AddNew set it.
THourvaneClient* FillClient(THourvaneClient* client, const QString& tag)
{
    client->SetName(tag + " Name");
    client->SetContact(tag + " Contact");
    client->SetAddress(tag + " Address");
    client->SetPostal(tag + " Postal");
    client->SetCity(tag + " City");
    client->SetState(tag + " State");
    client->SetEmail(tag + "@example.org");
    client->SetTelephone1(tag + " T1");
    client->SetTelephone2(tag + " T2");
    client->SetInformation(tag + " line one\r\nline two");
    client->SetTaxNumber(tag + " Tax");
    return client;
}

TEST_F(HourvaneClient, WriteAndReadThroughTheTreeDocument)
{
    THourvaneClientList& clients = Root->Clients();
    FillClient(clients.AddNew(), "A");
    FillClient(clients.AddNew(), QStringLiteral("Bé € ü"));
    clients.SetDisplayMode(cdmContactName);

    TTreeFilerNode tree;
    clients.WriteToFiler(tree);
    QByteArray bytes;
    ASSERT_TRUE(tree.SaveToBinaryBytes(bytes));

    TTreeFilerNode loaded;
    ASSERT_TRUE(loaded.LoadFromBinaryBytes(bytes));
    THourvaneClientList read(Root);
    read.ReadFromFiler(loaded);
    ASSERT_EQ(read.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(*read[i] == *clients[i]) << i;
        EXPECT_EQ(read[i]->Index(), i);
    }
    EXPECT_EQ(read.DisplayMode(), cdmContactName);

    // Writing the list just read must give the same bytes, which also catches a loss that the
    // comparison of clients does not look at.
    TTreeFilerNode again;
    read.WriteToFiler(again);
    QByteArray bytesAgain;
    ASSERT_TRUE(again.SaveToBinaryBytes(bytesAgain));
    EXPECT_EQ(bytesAgain, bytes);

    // Writing fewer clients into the same tree leaves none of the old ones behind.
    read.DeleteClient(read[1]);
    read.WriteToFiler(loaded);
    THourvaneClientList fewer(Root);
    fewer.ReadFromFiler(loaded);
    EXPECT_EQ(fewer.Count(), 1);
}

TEST_F(HourvaneClient, ReadNumbersClientsWithoutOne)
{
    // Older files: clients without a number behind 000010, a gap in the indexes, and no
    // display mode (0, whatever the list had).
    TTreeFilerNode tree;
    tree.GetNodes("Client", 0)->WriteString("Number", "000010");
    tree.GetNodes("Client", 1)->WriteString("Name", "No number");
    tree.GetNodes("Client", 3)->WriteString("Name", "Also none");
    // A damaged file: a huge index (read without walking up to it), an index written twice
    // (the last counts) and names that only look like list items.
    tree.GetNodes("Client", 2000000000)->WriteString("Name", "Far");
    tree.AddUnChecked("Client", 3)->WriteString("Name", "Second three");
    // A leading zero, a minus sign and an index beyond 32 bits: none of the three becomes a
    // client.
    tree.AddUnChecked("Client[01]")->WriteString("Name", "Not an item");
    tree.AddUnChecked("Client[-1]")->WriteString("Name", "Not an item");
    tree.AddUnChecked("Client[99999999999]")->WriteString("Name", "Not an item");
    THourvaneClientList clients(Root);
    // Set to something other than the default first, to show that reading puts the mode back.
    clients.SetDisplayMode(cdmNameContact);
    clients.ReadFromFiler(tree);
    // Indexes 0, 1, 3 and 2000000000 close up to places 0 to 3. The three clients without a number
    // count on from 000010 in that order, which gives the far one 000013.
    ASSERT_EQ(clients.Count(), 4);
    EXPECT_EQ(clients[1]->Number(), "000011");
    EXPECT_EQ(clients[2]->Number(), "000012");
    EXPECT_EQ(clients[2]->Name(), "Second three");
    EXPECT_EQ(clients[3]->Name(), "Far");
    EXPECT_EQ(clients[3]->Number(), "000013");
    EXPECT_EQ(clients.ByNumber("000012"), clients[2]);
    EXPECT_EQ(clients.DisplayMode(), cdmNumberName);
}

TEST_F(HourvaneClient, IncrementNumberText)
{
    struct TCase
    {
        const char* Text;
        bool Widen;
        const char* Next;
    };
    // The carry runs through all digits from the right and skips other characters: 2025-99999
    // becomes 2026-00000. If it is left over at the leftmost digit, Widen puts a 1 before that
    // digit, so 9-9 becomes 10-0; without Widen it is dropped and 999 becomes 000. Text without
    // digits gets a 1 at the end or stays as it is.
    const TCase cases[] = {
        {"2025-00041", true, "2025-00042"},
        {"A-19", true, "A-20"},
        {"2025-99999", true, "2026-00000"},
        {"999", false, "000"},
        {"999", true, "1000"},
        {"A-99", true, "A-100"},
        {"9-9", true, "10-0"},
        {"INV", false, "INV"},
        {"INV", true, "INV1"},
        {"", true, "1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IncrementNumberText(c.Text, c.Widen), c.Next) << c.Text;
}

} // namespace
