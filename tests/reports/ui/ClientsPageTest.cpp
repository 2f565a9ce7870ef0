// The clients page and the client CSV: what spreadsheets get and the import reads back, the
// import taken whole or refused whole, the filter, and edits that reach their client whatever
// the user does next.

#include "ClientsTestSupport.h"
#include "TestSupport.h"

#include "reports/ClientFilter.h"
#include "reports/ui/ClientDialog.h"
#include "reports/ui/ClientsFrame.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace hvtest;

namespace {

class ClientsPageTest : public TClientsFixture
{
protected:
    // The names of the clients the filter finds for a text, joined by commas.
    QString Found(TClientFilter& filter, const QString& text)
    {
        QStringList found;
        for (const THourvaneClient* client : filter.Match(Root->Clients(), text))
            found << client->Name();
        return found.join(',');
    }
    // Clients whose texts hold what spreadsheets and CSV readers trip over.
    void AddHostileClients()
    {
        THourvaneClient* a = AddClient(QStringLiteral("Smith; Jones & Co"),
                                       QStringLiteral("Ann \"the boss\" Smith"));
        a->SetAddress(QStringLiteral("Main St 1\tBack door\r\nPO Box 5"));
        a->SetTelephone1(QStringLiteral("+31 6 1234 5678"));
        a->SetTelephone2(QStringLiteral("-"));
        a->SetEmail(QStringLiteral("'x"));
        a->SetCity(QStringLiteral("=HYPERLINK(\"http://x\")"));
        a->SetState(QStringLiteral("@risk"));
        a->SetTaxNumber(QStringLiteral("NL001"));
        a->SetInformation(StoredInformation(QString(120, QLatin1Char('w')) + " long note"));
        THourvaneClient* b = AddClient(QStringLiteral("東京商事"), QStringLiteral("山田 太郎"));
        b->SetPostal(QStringLiteral("100-0001"));
        b->SetCity(QStringLiteral("Tōkyō"));
        AddClient(QStringLiteral("Plain"));
    }

    // Copies of the clients as they are now, to compare with after an import.
    std::vector<std::unique_ptr<THourvaneClient>> CopiesOfClients() const
    {
        std::vector<std::unique_ptr<THourvaneClient>> copies;
        for (const auto& client : Root->Clients()) {
            copies.push_back(std::make_unique<THourvaneClient>());
            copies.back()->Assign(*client);
        }
        return copies;
    }

    std::unique_ptr<THVANClientsFrame> MakePage(TClientsPageServices services = {})
    {
        auto page = std::make_unique<THVANClientsFrame>(Shell, *Root, std::move(services));
        page->resize(900, 560);
        page->show();
        page->Initialize();
        return page;
    }

    static QListWidget* List(QWidget& page) { return page.findChild<QListWidget*>("lbClients"); }
    static QLineEdit* Edit(QWidget& page, const char* name)
    {
        return page.findChild<QLineEdit*>(QString::fromLatin1(name));
    }
};

void ExpectGoldenCsv(const QString& name, const QByteArray& actual)
{
    const QString path = SourceDir() + "/tests/reports/fixtures/clients/" + name;
    if (qEnvironmentVariableIsSet("HV_UPDATE_GOLDEN")) {
        WriteFileBytes(path, actual);
        return;
    }
    const QByteArray expected = ReadFileBytes(path);
    ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
    EXPECT_EQ(actual, expected) << path.toStdString();
}

} // namespace

TEST_F(ClientsPageTest, CsvRoundTrip)
{
    AddHostileClients();
    const QByteArray plain = ClientsCsv(Root->Clients(), false);
    const QByteArray detailed = ClientsCsv(Root->Clients(), true);
    ExpectGoldenCsv("clients.csv", plain);
    ExpectGoldenCsv("clients-detailed.csv", detailed);

    // What a spreadsheet sees: UTF-8 with its mark, CR LF, a guarded formula, quoted ";".
    EXPECT_TRUE(detailed.startsWith("\xEF\xBB\xBF\"Name\";\"Contact\";"));
    EXPECT_TRUE(detailed.contains("\"'=HYPERLINK(\"\"http://x\"\")\""));
    EXPECT_TRUE(detailed.contains("\"'+31 6 1234 5678\";\"'-\""));
    EXPECT_TRUE(detailed.contains("\"''x\""));
    // Plain: one line per client; detailed: the texts whole inside their quotes.
    EXPECT_TRUE(plain.contains("\"Main St 1 Back door  PO Box 5\""));
    EXPECT_EQ(plain.count('\n'), 4);
    EXPECT_EQ(plain.count("\r\n"), 4);
    EXPECT_TRUE(detailed.contains("\"Main St 1\tBack door\r\nPO Box 5\""));

    // The detailed file read back over the same clients finds each by its number.
    const std::vector<std::unique_ptr<THourvaneClient>> before = CopiesOfClients();
    TClientImport import;
    QString message;
    ASSERT_TRUE(ReadClientImport(detailed, import, message)) << message.toStdString();
    EXPECT_TRUE(import.Detailed);
    EXPECT_TRUE(ApplyClientImport(Root->Clients(), import).empty());
    ASSERT_EQ(Root->Clients().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(*Root->Clients()[i] == *before[static_cast<size_t>(i)]) << i;

    // Into an empty list: the same clients, numbers and stored information included.
    Root->Clients().Clear();
    ApplyClientImport(Root->Clients(), import);
    ASSERT_EQ(Root->Clients().Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(*Root->Clients()[i] == *before[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(Snapshot(), detailed);

    // The plain file: every text as it was but the blanks for the TAB and the line break.
    ASSERT_TRUE(ReadClientImport(plain, import, message)) << message.toStdString();
    EXPECT_FALSE(import.Detailed);
    ASSERT_EQ(import.Records.size(), 3u);
    EXPECT_EQ(import.Records[0][ccName], before[0]->Name());
    EXPECT_EQ(import.Records[0][ccContact], before[0]->Contact());
    EXPECT_EQ(import.Records[0][ccCity], before[0]->City());
    EXPECT_EQ(import.Records[0][ccTelephone], before[0]->Telephone1());
    EXPECT_EQ(import.Records[0][ccTelephone2], QStringLiteral("-"));
    EXPECT_EQ(import.Records[0][ccEmail], QStringLiteral("'x"));
    EXPECT_EQ(import.Records[0][ccState], QStringLiteral("@risk"));
    EXPECT_EQ(import.Records[0][ccAddress], QStringLiteral("Main St 1 Back door  PO Box 5"));
    EXPECT_EQ(import.Records[1][ccName], before[1]->Name());
    EXPECT_EQ(import.Records[1][ccCity], before[1]->City());

    // Stored information is one line in either form, guarded by what comes after its breaks.
    THourvaneClientList odd;
    THourvaneClient* client = odd.AddNew();
    client->SetInformation(QStringLiteral("\r\n+x\r\ny\"z\tw"));
    EXPECT_TRUE(ClientsCsv(odd, true).endsWith(";\"000001\";\"'+xy\"\"z w\"\r\n"));
}

// Stored information as the import takes it: Base64 with blanks and line breaks anywhere (any
// the text calls a space), written again with a line break after every 76 characters; any
// other character refuses it.
TEST_F(ClientsPageTest, InformationBase64)
{
    const QString stored = StoredInformation(QStringLiteral("A note long enough to need a second "
                                                            "line of Base64 when it is stored"));
    QString flat = stored;
    flat.remove(QStringLiteral("\r\n"));
    ASSERT_GT(flat.size(), 76);
    QString expected;
    for (qsizetype at = 0; at < flat.size(); at += 76)
        expected += flat.mid(at, 76) + (flat.size() - at >= 76 ? "\r\n" : "");
    struct TCase
    {
        const char* Name;
        QString Value;
        bool Taken;
    };
    const auto spaced = [&](const QString& blank) -> QString {
        return flat.left(10) + blank + flat.mid(10);
    };
    const std::vector<TCase> cases = {
        {"stored form", stored, true},
        {"one line", flat, true},
        {"blanks, TAB, form feed", spaced(" \t\f\v "), true},
        {"no-break and line separator", spaced(QString(QChar(0xA0)) + QChar(0x2028)), true},
        {"empty", QString(), true},
        {"only blanks", QStringLiteral(" \r\n "), true},
        {"a minus", spaced("-"), false},
        {"an accented letter", spaced(QStringLiteral("é")), false},
        {"a nul", spaced(QString(QChar(0))), false},
        {"a full-width letter", spaced(QString(QChar(0xFF21))), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString form;
        QString reason;
        EXPECT_EQ(CheckStoredInformation(c.Value, form, &reason), c.Taken) << reason.toStdString();
        if (c.Taken && !c.Value.trimmed().isEmpty()) {
            EXPECT_EQ(form, expected);
        }
        if (!c.Taken) {
            EXPECT_EQ(reason, "the information is not Base64 text");
        }
    }
}

// An import's texts move into the clients as they were read: every text ends in a 0 where it
// ends, and one changed later changes nothing else, whichever texts are still as imported.
TEST_F(ClientsPageTest, ImportedTextsStandAlone)
{
    AddHostileClients();
    const std::vector<std::unique_ptr<THourvaneClient>> before = CopiesOfClients();
    TClientImport import;
    QString message;
    ASSERT_TRUE(ReadClientImport(ClientsCsv(Root->Clients(), true), import, message))
        << message.toStdString();
    THourvaneClientList clients;
    ApplyClientImport(clients, std::move(import));
    ASSERT_EQ(clients.Count(), 3);
    for (const auto& client : clients)
        for (int c = 0; c < ClientColumnCount; ++c) {
            const QString text = ClientField(*client, c);
            EXPECT_EQ(text.utf16()[text.size()], u'\0') << ClientFieldNames[c];
        }

    // Written in place, by appending, replacing and clearing, first and last text.
    THourvaneClient& a = *clients[0];
    QString name = a.Name();
    a.SetName(QString());
    name += QStringLiteral(" and sons");
    a.SetName(name);
    QString tax = a.TaxNumber();
    a.SetTaxNumber(tax.replace(QLatin1Char('0'), QLatin1Char('9')));
    THourvaneClient& b = *clients[1];
    b.SetInformation(QString());
    b.SetName(b.Name() + b.Contact());
    EXPECT_EQ(a.Name(), before[0]->Name() + " and sons");
    EXPECT_EQ(a.TaxNumber(), "NL991");
    EXPECT_EQ(a.Contact(), before[0]->Contact());
    EXPECT_EQ(a.Address(), before[0]->Address());
    EXPECT_EQ(a.Information(), before[0]->Information());
    EXPECT_EQ(b.Name(), before[1]->Name() + before[1]->Contact());
    EXPECT_EQ(b.Contact(), before[1]->Contact());
    EXPECT_EQ(b.City(), before[1]->City());

    // The one text left of a client's texts, grown at both ends past where its neighbours were.
    QString kept = b.City();
    b.Assign(THourvaneClient());
    kept.append(QString(64, QLatin1Char('x')));
    kept.prepend(QStringLiteral(">>"));
    EXPECT_EQ(kept, ">>" + before[1]->City() + QString(64, QLatin1Char('x')));
    EXPECT_EQ(a.Contact(), before[0]->Contact());
    EXPECT_EQ(clients[2]->Name(), before[2]->Name());
}

TEST_F(ClientsPageTest, Import)
{
    AddHostileClients();
    const QString existing = Root->Clients()[0]->Number();
    const QByteArray bomb = QByteArrayLiteral("{\\rtf1 ") + QByteArray(17 << 20, 'a') + "}";
    const QString inflating = CompressRtf(bomb);
    ASSERT_LT(inflating.size(), 100000);
    const QString notRtf = CompressRtf("plain text, no rich text");
    const QString header =
        "Name;Contact;Email;Telephone;Telephone2;Address;Postal;City;State;TaxNumber;Number;"
        "Information\r\n";

    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        // Empty: taken; else a part of the message.
        QString Refused;
        int Made = 0;
    };
    const std::vector<TCase> cases = {
        {"utf-8 with mark, guarded texts",
         "\xEF\xBB\xBF\"Name\";\"City\"\r\n\"'=1+1\";\"K\xC3\xB6ln\"\r\n",
         {},
         1},
        {"windows-1252", "Name;City\r\nM\xFCller;K\xF6ln\r\n", {}, 1},
        {"no Name column", "Contact;City\r\nAnn;Rome\r\n", "At least a column \"Name\"", 0},
        {"one column only", "Name\r\nAcme\r\n", "At least a column \"Name\"", 0},
        {"line with a separator too many past the lines the reader looks at",
         QByteArray("Name;City\r\n") + QByteArray("A;B\r\n").repeated(10) + "\r\nC;D;E\r\n",
         "line 13, column 3: the line has more fields than the header (a field holds the "
         "separator outside quotes).",
         0},
        // Every field quoted: nothing holds a separator outside quotes, there are too many.
        {"quoted line with a field too many past the lines the reader looks at",
         QByteArray("Name;City\r\n") + QByteArray("A;B\r\n").repeated(10) +
             "\r\n\"C\";\"D\";\"E\"\r\n",
         "line 13, column 3: the line has more fields than the header.", 0},
        {"detailed, a line with two fields too many among the lines the reader looks at",
         (header + "A;;;;;;;;;;000777;\r\nB;;;;;;;;;;000778;;x;y\r\n").toUtf8(),
         "Line 3 has 14 fields where line 1 has 12 (a field holds the separator outside "
         "quotes)",
         0},
        {"a quoted field never closed", "Name;City\r\nA;\"Rome\r\nB;Oslo\r\n",
         "The quoted field that starts on line 2 is never closed", 0},
        {"information not Base64", (header + "A;;;;;;;;;;000777;###\r\n").toUtf8(),
         "line 2, column 12 (\"Information\")", 0},
        {"information not zlib", (header + "A;;;;;;;;;;000777;QUJDREVGRw==\r\n").toUtf8(),
         "line 2, column 12", 0},
        {"information not rich text",
         (header + "A;;;;;;;;;;000777;\"" + notRtf.simplified() + "\"\r\n").toUtf8(),
         "not rich text", 0},
        {"information inflating past the limit",
         (header + "A;;;;;;;;;;000777;\"\"\r\nB;;;;;;;;;;000778;\"" +
          QString(inflating).remove("\r\n") + "\"\r\n")
             .toUtf8(),
         "line 3, column 12", 0},
        // The cases before made 000004 and 000005: the next free number is named later.
        {"detailed, empty numbers and a number the file names later",
         (header + "New1;;;;;;;;;;;\r\nKnown;;;;;;;;;;" + existing + ";\r\nNew2;;;;;;;;;;;\r\n" +
          "Named;;;;;;;;;;000006;\r\n")
             .toUtf8(),
         {},
         3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray before = Snapshot();
        const int count = Root->Clients().Count();
        ClientsChanged = 0;
        TClientImport import;
        QString message;
        const bool read = ReadClientImport(c.Bytes, import, message);
        if (!c.Refused.isEmpty()) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(message.contains(c.Refused)) << message.toStdString();
            EXPECT_TRUE(import.Records.empty());
            EXPECT_EQ(Snapshot(), before);
            EXPECT_EQ(ClientsChanged, 0);
            continue;
        }
        ASSERT_TRUE(read) << message.toStdString();
        const auto made = ApplyClientImport(Root->Clients(), import);
        EXPECT_EQ(static_cast<int>(made.size()), c.Made);
        EXPECT_EQ(Root->Clients().Count(), count + c.Made);
        EXPECT_EQ(ClientsChanged, 1);
        // Numbers stay unique and never empty.
        QSet<QString> numbers;
        for (const auto& client : Root->Clients()) {
            EXPECT_FALSE(client->Number().isEmpty());
            EXPECT_FALSE(numbers.contains(client->Number())) << client->Number().toStdString();
            numbers.insert(client->Number());
        }
        Root->Clients().InvalidateIndex();
    }
    // What the cases made, by name.
    const auto nameOf = [this](const char* number) {
        const THourvaneClient* client = Root->Clients().GetClientByNumber(number);
        return client ? client->Name() : QStringLiteral("(none)");
    };
    EXPECT_EQ(nameOf("000006"), "Named");
    EXPECT_EQ(nameOf("000007"), "New1");
    EXPECT_EQ(nameOf("000008"), "New2");
    EXPECT_EQ(Root->Clients().GetClientByNumber(existing)->Name(), "Known");
    QStringList names;
    for (const auto& client : Root->Clients())
        names << client->Name() + "|" + client->City();
    EXPECT_TRUE(names.contains(QStringLiteral("=1+1|Köln"))) << names.join(',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("Müller|Köln")));

    // Through the page: the question, then the whole file; No changes nothing.
    QTemporaryDir dir;
    const QString file = dir.filePath("clients.csv");
    WriteFileBytes(file, "Name;Contact;City\r\nBeta;Bo;Oslo\r\nGamma;Gus;Rome\r\n");
    TClientsPageServices services;
    services.ImportFile = [file](QWidget*) { return file; };
    auto page = MakePage(services);
    const int count = Root->Clients().Count();
    TMessageBox::SetNextAnswers({TMessageBox::No});
    page->ImportClients();
    EXPECT_EQ(Root->Clients().Count(), count);
    ASSERT_FALSE(TMessageBox::Shown().empty());
    EXPECT_EQ(TMessageBox::Shown().back().Text,
              "The following fields are found in the csv: Name, Contact, City\r\rThe file has "
              "no client numbers, so its 2 clients will be added as new clients.\r\rImport now?");
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    page->ImportClients();
    EXPECT_EQ(Root->Clients().Count(), count + 2);
    EXPECT_EQ(page->Active()->Name(), "Gamma");
    EXPECT_EQ(List(*page)->count(), count + 2);
}

// A file that names no client numbers adds each of its lines as a new client: the question says
// so before anything is added, with how many and how many of them have a name the list already
// has (any case). A plain export read back is such a file; the detailed one adds nothing.
TEST_F(ClientsPageTest, PlainImportSaysWhatItAdds)
{
    AddHostileClients();
    QTemporaryDir dir;
    const QString file = dir.filePath("clients.csv");
    TClientsPageServices services;
    services.ImportFile = [file](QWidget*) { return file; };
    auto page = MakePage(services);
    const int count = Root->Clients().Count();
    const QString fields = "The following fields are found in the csv: Name";
    const QString noNumbers = "\r\rThe file has no client numbers, so ";
    const QString ask = ".\r\rImport now?";
    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
        QString Question;
    };
    const TCase cases[] = {
        {"the plain export", ClientsCsv(Root->Clients(), false),
         fields +
             ", Contact, Email, Telephone, Telephone2, Address, Postal, City, State, "
             "TaxNumber" +
             noNumbers +
             "its 3 clients will be added as new clients; all of them have the same name as an "
             "existing client" +
             ask},
        {"two names known in other case and blanks, one new",
         "Name;City\r\nPLAIN;Oslo\r\nNew;Rome\r\n\"  smith; jones & co \";Bern\r\n",
         fields + ", City" + noNumbers +
             "its 3 clients will be added as new clients; 2 of them have the same name as an "
             "existing client" +
             ask},
        {"one known", "Name;City\r\nPlain;\r\nFresh;\r\n",
         fields + ", City" + noNumbers +
             "its 2 clients will be added as new clients; 1 of them has the same name as an "
             "existing client" +
             ask},
        {"a single line", "Name;City\r\n\"Plain\";Oslo\r\n",
         fields + ", City" + noNumbers +
             "its client will be added as a new client, though a client of the same name "
             "exists" +
             ask},
        {"numbers without the information", "Name;Number\r\nFresh;000001\r\n",
         fields +
             "\r\rWithout an \"Information\" column the file does not update clients by "
             "number, so its client will be added as a new client" +
             ask},
        {"no lines", "Name;City\r\n", fields + ", City\r\rThe file holds no clients" + ask},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(file, c.Bytes);
        TMessageBox::SetNextAnswers({TMessageBox::No});
        page->ImportClients();
        ASSERT_FALSE(TMessageBox::Shown().empty());
        EXPECT_EQ(TMessageBox::Shown().back().Text.toStdString(), c.Question.toStdString());
        EXPECT_EQ(Root->Clients().Count(), count);
    }

    // Yes: the plain export's clients are added again, as the question said.
    WriteFileBytes(file, ClientsCsv(Root->Clients(), false));
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    page->ImportClients();
    EXPECT_EQ(Root->Clients().Count(), 2 * count);
    // The detailed export read back adds nothing.
    WriteFileBytes(file, ClientsCsv(Root->Clients(), true));
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    page->ImportClients();
    EXPECT_EQ(Root->Clients().Count(), 2 * count);
}

// The filter keeps what it made of the clients until the list or a client's text changes; every
// way of changing them is seen at the next keystroke.
TEST_F(ClientsPageTest, FilterSeesEveryChange)
{
    struct TCase
    {
        const char* Name;
        std::function<void(THourvaneClientList&)> Change;
        const char* Found;
    };
    const auto second = [](THourvaneClientList& list) { return list[1]; };
    const std::vector<TCase> cases = {
        {"a text set", [&](THourvaneClientList& l) { second(l)->SetCity("Zwolle"); }, "Beta"},
        {"information set",
         [&](THourvaneClientList& l) { second(l)->SetInformation(StoredInformation("zwolle")); },
         "Beta"},
        {"assigned",
         [&](THourvaneClientList& l) {
             THourvaneClient other;
             other.SetName("Zwolle Inc");
             second(l)->Assign(other);
         },
         "Zwolle Inc"},
        {"renumbered", [&](THourvaneClientList& l) { second(l)->ChangeClientNumber("ZW-1"); },
         "Beta"},
        {"added",
         [](THourvaneClientList& l) {
             THourvaneClient* client = l.AddNew();
             client->SetName("Zwolle");
         },
         "Zwolle"},
        {"deleted and added at once",
         [&](THourvaneClientList& l) {
             l.DeleteClient(second(l));
             l.AddNew()->SetName("Zwolle");
         },
         "Zwolle"},
        {"imported",
         [](THourvaneClientList& l) {
             TClientImport import;
             QString message;
             ASSERT_TRUE(ReadClientImport("Name;City\r\nDelta;Zwolle\r\n", import, message));
             ApplyClientImport(l, import);
         },
         "Delta"},
        {"cleared", [](THourvaneClientList& l) { l.Clear(); }, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Root->Clients().Clear();
        AddClient(QStringLiteral("Acme"));
        AddClient(QStringLiteral("Beta"));
        TClientFilter filter;
        const auto names = [&](const QString& text) { return Found(filter, text); };
        EXPECT_EQ(names("zw"), "");
        EXPECT_EQ(names("beta"), "Beta");
        c.Change(Root->Clients());
        EXPECT_EQ(names("zw"), c.Found);
    }
    // Another list is another list, though it was changed as often.
    THourvaneClientList first;
    THourvaneClientList other;
    first.AddNew()->SetName(QStringLiteral("Acme"));
    other.AddNew()->SetName(QStringLiteral("Zwolle"));
    TClientFilter filter;
    EXPECT_EQ(filter.Match(first, "zw").size(), 0u);
    EXPECT_EQ(filter.Match(other, "zw").size(), 1u);
}

// A name longer than the list is cut short with its full text in the tip; the list never
// scrolls sideways, which would hide the numbers of all the other clients.
TEST_F(ClientsPageTest, LongNamesFitTheList)
{
    AddClient(QStringLiteral("Acme"));
    const QString name =
        QStringLiteral("Ostrava Precision Engineering and Tooling Cooperative of Moravia");
    AddClient(name);
    THVANClientsFrame page(Shell, *Root, {});
    page.resize(1000, 600);
    page.show();
    page.Initialize();
    auto* list = page.findChild<QListWidget*>("lbClients");
    list->setCurrentRow(1);
    QApplication::processEvents();
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    EXPECT_EQ(list->item(1)->toolTip(), Root->Clients()[1]->DisplayText());
    EXPECT_TRUE(list->item(1)->toolTip().contains(name));
}

TEST_F(ClientsPageTest, FilterAndEdit)
{
    THourvaneClient* acme = AddClient(QStringLiteral("Acme"), QStringLiteral("Ann"));
    acme->SetInformation(StoredInformation(QStringLiteral("Prefers invoices by post")));
    acme->SetCity(QStringLiteral("Utrecht"));
    THourvaneClient* beta = AddClient(QStringLiteral("Beta"), QStringLiteral("Bob"));
    beta->SetAddress(QStringLiteral("Canal Street 5"));
    AddClient(QStringLiteral("Gamma"))->SetInformation(QStringLiteral("!!broken!!"));

    // The filter: a word of the information, a part of the address, a text across two fields
    // ("Acme" + "Ann"), any case; broken information is no text.
    TClientFilter filter;
    const auto names = [&](const QString& text) { return Found(filter, text); };
    EXPECT_EQ(names(""), "Acme,Beta,Gamma");
    EXPECT_EQ(names("BY POST"), "Acme");
    EXPECT_EQ(names("canal str"), "Beta");
    EXPECT_EQ(names("acmeann"), "Acme");
    EXPECT_EQ(names("000002beta"), "Beta");
    EXPECT_EQ(names("broken"), "");
    // Never across two clients: Acme's run ends in its city, Beta's begins with its number.
    EXPECT_EQ(names("utrecht000002"), "");
    beta->SetCity(QStringLiteral("Post Town"));
    EXPECT_EQ(names("post"), "Acme,Beta");

    // Each way of moving on commits the name typed a moment before into the client it was
    // typed for; the model tells of the change, so the save follows.
    QTemporaryDir dir;
    const QString exported = dir.filePath("out.txt");
    const QString importFile = dir.filePath("in.csv");
    WriteFileBytes(importFile, "Name;City\r\nDelta;Oslo\r\n");
    struct TMove
    {
        const char* Name;
        std::vector<TMessageBox::TButton> Answers;
        std::function<void(THVANClientsFrame&)> Run;
    };
    const std::vector<TMove> moves = {
        {"another client clicked", {}, [](THVANClientsFrame& p) { List(p)->setCurrentRow(1); }},
        {"Add", {TMessageBox::Yes}, [](THVANClientsFrame& p) { p.AddClient(); }},
        {"Delete of another",
         {},
         [](THVANClientsFrame& p) {
             // Delete asks for the client selected: the commit comes before the click.
             List(p)->setCurrentRow(2);
             TMessageBox::SetNextAnswers({TMessageBox::No});
             p.DeleteClient();
         }},
        {"Import", {TMessageBox::Yes}, [](THVANClientsFrame& p) { p.ImportClients(); }},
        {"Export", {}, [](THVANClientsFrame& p) { p.ExportClients(); }},
        {"another page", {}, [](THVANClientsFrame& p) { EXPECT_TRUE(p.Leave()); }},
        {"the filter refilling",
         {},
         [](THVANClientsFrame& p) {
             Edit(p, "edClientsFilter")->setText("a");
             p.UpdateClientList();
         }},
    };
    for (const TMove& move : moves) {
        SCOPED_TRACE(move.Name);
        acme->SetName(QStringLiteral("Acme"));
        TClientsPageServices services;
        services.ImportFile = [importFile](QWidget*) { return importFile; };
        services.ExportFile = [exported](QWidget*, QString& file, bool& detailed) {
            file = exported;
            detailed = false;
            return true;
        };
        auto page = MakePage(services);
        List(*page)->setCurrentRow(0);
        ASSERT_EQ(page->Active(), acme);
        Type(Edit(*page, "edName"), " Ltd");
        EXPECT_EQ(acme->Name(), "Acme");
        ClientsChanged = 0;
        TMessageBox::SetNextAnswers(move.Answers);
        move.Run(*page);
        EXPECT_EQ(acme->Name(), "Acme Ltd");
        EXPECT_GE(ClientsChanged, 1);
        for (const auto& client : Root->Clients()) {
            if (client.get() != acme) {
                EXPECT_NE(client->Name(), "Acme Ltd");
            }
        }
        EXPECT_FALSE(page->Editor().Pending());
    }
    // The export took the ".csv" name and the committed name.
    EXPECT_FALSE(QFile::exists(exported));
    EXPECT_TRUE(ReadFileBytes(dir.filePath("out.csv")).contains("\"Acme Ltd\""));

    auto page = MakePage();
    QListWidget* list = List(*page);
    // The entry shows the new name once committed; a taken number goes back, the rest stays.
    list->setCurrentRow(0);
    Edit(*page, "edName")->end(false);
    QTest::keyClick(Edit(*page, "edName"), Qt::Key_Backspace);
    Type(Edit(*page, "edContact"), "e");
    QLineEdit* number = Edit(*page, "edClientNumber");
    number->clear();
    Type(number, beta->Number());
    EXPECT_TRUE(page->Leave());
    EXPECT_EQ(acme->Number(), "000001");
    EXPECT_EQ(number->text(), "000001");
    EXPECT_EQ(acme->Contact(), "Anne");
    EXPECT_EQ(list->item(0)->text(), "000001 - Acme Lt");

    // Filtering away the selected client selects the last entry left.
    Edit(*page, "edClientsFilter")->setText("o");
    page->UpdateClientList();
    EXPECT_EQ(page->Active(), acme);
    Edit(*page, "edClientsFilter")->setText("canal");
    page->UpdateClientList();
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(page->Active(), beta);
    Edit(*page, "edClientsFilter")->clear();
    page->UpdateClientList();

    // A client deleted elsewhere leaves the page; a refused delete says why.
    list->setCurrentRow(1);
    Root->Clients().DeleteClient(beta);
    EXPECT_EQ(page->Editor().Client() == beta, false);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_FALSE(list->item(i)->text().contains("Beta"));

    // The wheel over the list scrolls it.
    for (int i = 0; i < 200; ++i)
        AddClient(QStringLiteral("Client %1").arg(i));
    page->UpdateClientList();
    list->scrollToTop();
    const int top = list->verticalScrollBar()->value();
    const QPoint at = list->viewport()->rect().center();
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    EXPECT_GT(list->verticalScrollBar()->value(), top);
}

namespace {

class ClientsPageScreenshot : public TClientsFixture
{
};

} // namespace

// The page and the new-client dialog with many clients and long texts, drawn for a look.
TEST_F(ClientsPageScreenshot, PageAndDialog)
{
    for (int i = 0; i < 300; ++i) {
        THourvaneClient* c = AddClient(
            i % 7 == 0 ? QStringLiteral("Internationale Handelsgesellschaft für Maschinenbau und "
                                        "Anlagentechnik mbH & Co. KG %1")
                             .arg(i)
                       : QStringLiteral("Client company %1").arg(i),
            QStringLiteral("Contact person %1").arg(i));
        c->SetAddress(QStringLiteral("Long street name with a house number %1").arg(i));
        c->SetCity(QStringLiteral("Amsterdam"));
        c->SetPostal(QStringLiteral("1234 AB"));
        c->SetEmail(QStringLiteral("accounts.payable.department@example-company-%1.com").arg(i));
    }
    THourvaneClient* shown = Root->Clients()[0];
    shown->SetInformation(StoredInformation(
        QStringLiteral("Pays within thirty days. Invoices go to the accounts payable department, "
                       "by post and by e-mail; the purchase order number on every invoice.")));
    TClientsPageServices services = TClientsPageServices::FileDialogs();
    THVANClientsFrame page(Shell, *Root, services);
    page.resize(1000, 600);
    page.show();
    page.Initialize();
    page.findChild<QListWidget*>("lbClients")->setCurrentRow(0);
    QApplication::processEvents();
    Shot(page, QStringLiteral("clients-page"));

    TClientDialog dialog(*Root, services.Information);
    dialog.SetClient(shown);
    dialog.show();
    QApplication::processEvents();
    Shot(dialog, QStringLiteral("clients-new-client-dialog"));
    TClientDialog plain(*Root, {});
    plain.SetClient(shown);
    plain.show();
    QApplication::processEvents();
    Shot(plain, QStringLiteral("clients-new-client-dialog-plain"));
    EXPECT_TRUE(page.Editor().HasInformationEditor());

    // The question before a plain export of a few of them is read back in.
    THourvaneClientList few;
    for (int i = 0; i < 14; ++i)
        few.AddNew()->Assign(*Root->Clients()[i]);
    few.AddNew()->SetName(QStringLiteral("A client not in the list yet"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clients.csv"));
    WriteFileBytes(file, ClientsCsv(few, false));
    TClientsPageServices importing;
    importing.ImportFile = [file](QWidget*) { return file; };
    THVANClientsFrame importPage(Shell, *Root, importing);
    TMessageBox::SetNextAnswers({TMessageBox::No});
    importPage.ImportClients();
    ASSERT_FALSE(TMessageBox::Shown().empty());
    const std::unique_ptr<QMessageBox> box =
        TMessageBox::MakeBox(&page, TMessageBox::Shown().back());
    box->ensurePolished();
    box->adjustSize();
    box->resize(box->sizeHint());
    Shot(*box, QStringLiteral("clients-import-question"));
}
