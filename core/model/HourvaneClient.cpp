/*
 * Keeps the customers of a root: their texts, the lookup by number and the links that projects and
 * invoices hold through that number. A written text raises the revision of the client and its list
 * and is then announced through the root's events; a written number also drops the list's hash,
 * which the next lookup builds again. Since the number is the sole link, renumbering and deleting
 * walk the root's invoices and projects before touching the client itself. Steps that change
 * several objects open a TEventBatch first.
 */
#include "core/model/HourvaneClient.h"

#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "core/storage/TreeFiler.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

const QString NumberKey = QStringLiteral("Number");
const QString ClientNodeName = QStringLiteral("Client");
const QString DisplayModeKey = QStringLiteral("DisplayMode");

QString JoinDash(const QString& a, const QString& b)
{
    return a + QStringLiteral(" - ") + b;
}

} // namespace

THourvaneClientDisplayMode ClientDisplayModeFromOrdinal(int32_t ordinal)
{
    // A stored ordinal outside the enum goes to the nearest mode: -1 gives cdmNumberName, 7 gives
    // cdmContactName. A bare cast to the 8-bit enum would wrap instead, 257 becoming 1.
    return static_cast<THourvaneClientDisplayMode>(std::clamp<int32_t>(ordinal, 0, 3));
}

QString IncrementNumberText(const QString& text, bool widen)
{
    QString result = text;
    int leftmostDigit = -1;
    // Digits parted by other characters still form one counter, because the carry passes over what
    // lies between: "2023-99" becomes "2024-00". With all nines, "9-9" gives "0-0", or "10-0" when
    // widened.
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        const QChar c = result[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            continue;
        leftmostDigit = static_cast<int>(i);
        if (c != QLatin1Char('9')) {
            result[i] = QChar(c.unicode() + 1);
            return result;
        }
        result[i] = QLatin1Char('0');
    }
    if (!widen)
        return result;
    // The carry left the counter: one digit more, as a counter past its last value would.
    if (leftmostDigit < 0)
        return result + QLatin1Char('1');
    result.insert(leftmostDigit, QLatin1Char('1'));
    return result;
}

// --- THourvaneClient ---

uint64_t THourvaneClient::NewSerial()
{
    // One counter serves clients and lists alike, and the first serial is 1. Relaxed order is
    // enough: the addition is atomic, and no other data is published through it.
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void THourvaneClient::StoreNumber(QString value)
{
    fNumber = std::move(value);
    // The hash is keyed by number, so one left standing would go on finding the client under its
    // old number.
    if (fList)
        fList->InvalidateIndex();
}

void THourvaneClient::SetNumber(QString value)
{
    if (fNumber == value)
        return;
    StoreNumber(std::move(value));
    TextsChanged();
}

QString THourvaneClient::DisplayText() const
{
    // A client outside a list takes the mode of the global root; with no root either, number and
    // name are shown.
    THourvaneClientDisplayMode mode = cdmNumberName;
    if (fList)
        mode = fList->DisplayMode();
    else if (HourvaneExists())
        mode = GetHourvane()->Clients().DisplayMode();
    return DisplayText(mode);
}

QString THourvaneClient::DisplayText(THourvaneClientDisplayMode mode) const
{
    QString unknown = QStringLiteral("(Unknown)");
    const QString& n = fNumber;
    const QString& m = fName;
    const QString& c = fContact;
    // Puts the dash in only between two texts that are both there, so a client with just a name
    // shows no stray separator.
    auto numberName = [&]() -> QString {
        if (n.isEmpty())
            return m;
        if (m.isEmpty())
            return n;
        return JoinDash(n, m);
    };
    QString text;
    switch (mode) {
    case cdmNumberName:
        return n.isEmpty() && m.isEmpty() ? unknown : numberName();
    case cdmNumberNameContact:
        if (n.isEmpty() && m.isEmpty() && c.isEmpty())
            return unknown;
        text = numberName();
        if (!c.isEmpty())
            text += QStringLiteral(" - ") + c;
        return text;
    // The number stands in only when both name and contact are empty. The last mode does the same
    // with the contact in front.
    case cdmNameContact:
        if (m.isEmpty() && c.isEmpty())
            text = n;
        else if (m.isEmpty())
            text = c;
        else if (c.isEmpty())
            text = m;
        else
            text = JoinDash(m, c);
        break;
    case cdmContactName:
        if (c.isEmpty() && m.isEmpty())
            text = n;
        else if (c.isEmpty())
            text = m;
        else if (m.isEmpty())
            text = c;
        else
            text = JoinDash(c, m);
        break;
    }
    // Reached by the two modes without a leading number; the text is empty here when number, name
    // and contact all are.
    return text.isEmpty() ? unknown : text;
}

void THourvaneClient::Assign(const THourvaneClient& source)
{
    // Equal texts end here, so assigning the same data again raises no revision and tells nobody.
    if (&source == this || *this == source)
        return;
    fName = source.fName;
    fInformation = source.fInformation;
    fPostal = source.fPostal;
    fTelephone2 = source.fTelephone2;
    fEmail = source.fEmail;
    fTelephone1 = source.fTelephone1;
    fState = source.fState;
    // StoreNumber and not SetNumber, which would announce the client while half of its texts are
    // still the old ones. The single TextsChanged at the end covers all twelve.
    StoreNumber(source.fNumber);
    fCity = source.fCity;
    fAddress = source.fAddress;
    fContact = source.fContact;
    fTaxNumber = source.fTaxNumber;
    TextsChanged();
}

bool THourvaneClient::ChangeClientNumber(const QString& newNumber)
{
    if (newNumber == fNumber)
        return true;
    // A taken number is refused because two clients sharing one could no longer be told apart by
    // the projects and invoices that name it.
    if (newNumber.isEmpty() || !fList || fList->GetClientByNumber(newNumber))
        return false;
    const QString oldNumber = fNumber;
    // The client, its projects and its invoices heard once, renumbered.
    const TEventBatch batch(EventsOf(fList->Hourvane()));
    if (THourvane* root = fList->Hourvane()) {
        // Closed invoices keep the number they were issued with, and their copy of the client.
        for (const auto& invoice : root->Invoices())
            if (invoice->IsDraft() && invoice->ClientNumber() == oldNumber)
                invoice->SetClientNumber(newNumber);
        for (THourvaneProject* project : root->Projects())
            if (project->ClientNumber() == oldNumber)
                project->SetClientNumber(newNumber);
    }
    SetNumber(newNumber);
    return true;
}

void THourvaneClient::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(NumberKey, fNumber);
    filer.WriteString(QStringLiteral("Name"), fName);
    filer.WriteString(QStringLiteral("Contact"), fContact);
    filer.WriteString(QStringLiteral("Address"), fAddress);
    filer.WriteString(QStringLiteral("Postal"), fPostal);
    filer.WriteString(QStringLiteral("City"), fCity);
    filer.WriteString(QStringLiteral("State"), fState);
    filer.WriteString(QStringLiteral("Email"), fEmail);
    filer.WriteString(QStringLiteral("Telephone1"), fTelephone1);
    filer.WriteString(QStringLiteral("Telephone2"), fTelephone2);
    filer.WriteString(QStringLiteral("Information"), fInformation);
    filer.WriteString(QStringLiteral("TaxNumber"), fTaxNumber);
}

void THourvaneClient::ReadFromFiler(TTreeFilerNode& filer)
{
    // The texts are stored directly and counted once at the end, even when the tree held nothing
    // new.
    StoreNumber(filer.ReadString(NumberKey, fNumber));
    fName = filer.ReadString(QStringLiteral("Name"), fName);
    fContact = filer.ReadString(QStringLiteral("Contact"), fContact);
    fAddress = filer.ReadString(QStringLiteral("Address"), fAddress);
    fPostal = filer.ReadString(QStringLiteral("Postal"), fPostal);
    fCity = filer.ReadString(QStringLiteral("City"), fCity);
    fState = filer.ReadString(QStringLiteral("State"), fState);
    fEmail = filer.ReadString(QStringLiteral("Email"), fEmail);
    fTelephone1 = filer.ReadString(QStringLiteral("Telephone1"), fTelephone1);
    fTelephone2 = filer.ReadString(QStringLiteral("Telephone2"), fTelephone2);
    fInformation = filer.ReadString(QStringLiteral("Information"), fInformation);
    fTaxNumber = filer.ReadString(QStringLiteral("TaxNumber"), fTaxNumber);
    TextsChanged();
}

bool THourvaneClient::operator==(const THourvaneClient& other) const
{
    // Position, list, serial and revision are left out, so an invoice's copy can equal the client
    // in the list.
    return fName == other.fName && fInformation == other.fInformation && fPostal == other.fPostal &&
           fTelephone2 == other.fTelephone2 && fEmail == other.fEmail &&
           fTelephone1 == other.fTelephone1 && fState == other.fState && fNumber == other.fNumber &&
           fCity == other.fCity && fAddress == other.fAddress && fContact == other.fContact &&
           fTaxNumber == other.fTaxNumber;
}

// --- THourvaneClientList ---

THourvaneClientList::~THourvaneClientList() = default;

THourvaneClient* THourvaneClientList::GetClient(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return fItems[static_cast<size_t>(index)].get();
}

int THourvaneClientList::IndexOf(const THourvaneClient* client) const
{
    // Compares addresses, not texts. A pointer from elsewhere gives -1 without being followed,
    // which is how DeleteClient and Extract turn it away.
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == client)
            return static_cast<int>(i);
    return -1;
}

void THourvaneClientList::Changed()
{
    // Counted before it is announced, so that a listener comparing revisions already sees the new
    // one.
    ++fRevision;
    Announce();
}

void THourvaneClientList::Announce() const
{
    if (THourvaneEvents* events = fHourvane ? fHourvane->ListEvents(this) : nullptr)
        events->NotifyClients();
}

void THourvaneClientList::SetDisplayMode(THourvaneClientDisplayMode value)
{
    if (fDisplayMode == value)
        return;
    fDisplayMode = value;
    // Announced but not counted: the revision covers clients and their texts. Whoever keeps
    // display texts must compare the mode as well.
    Announce();
}

THourvaneClient* THourvaneClientList::Add()
{
    auto client = std::make_unique<THourvaneClient>();
    // Taken before the client is appended, so the first client gets 0.
    client->fIndex = Count();
    client->fList = this;
    fItems.push_back(std::move(client));
    InvalidateIndex();
    Changed();
    return fItems.back().get();
}

THourvaneClient* THourvaneClientList::AddNew()
{
    // Heard once the client has its number.
    const TEventBatch batch(EventsOf(fHourvane));
    const QString number = NextClientNumber();
    THourvaneClient* client = Add();
    client->SetNumber(number);
    return client;
}

void THourvaneClientList::CheckIndex() const
{
    if (fIndexBuilt)
        return;
    fIndex.clear();
    fIndex.reserve(Count());
    // The hash holds bare pointers into fItems, so every change of the items must be followed by
    // InvalidateIndex before the next lookup. Clients without a number are left out.
    for (const auto& client : fItems)
        if (!client->fNumber.isEmpty() && !fIndex.contains(client->fNumber))
            fIndex.insert(client->fNumber, client.get());
    fIndexBuilt = true;
}

THourvaneClient* THourvaneClientList::GetClientByNumber(const QString& number) const
{
    if (number.isEmpty())
        return nullptr;
    CheckIndex();
    return fIndex.value(number, nullptr);
}

QString THourvaneClientList::NextClientNumber() const
{
    QString last;
    // Takes the last numbered client in list order, not the greatest number.
    for (auto it = fItems.rbegin(); it != fItems.rend(); ++it)
        if (!(*it)->fNumber.isEmpty()) {
            last = (*it)->fNumber;
            break;
        }
    if (last.isEmpty())
        return QStringLiteral("000001");
    // Keeps the width: "000009" gives "000010", and "999999" gives "000000".
    QString number = IncrementNumberText(last, false);
    if (!GetClientByNumber(number))
        return number;
    // The plain successor is taken, so a digit is added: with "000005" last and "000006" in use,
    // "0000061" is tried, then "0000062". A last number without digits, such as "ABC", comes back
    // unchanged, is found taken by its own client and leads to "ABC1".
    number += QLatin1Char('1');
    // Counting on from there always ends: every step gives a greater number, and only so
    // many are taken.
    while (GetClientByNumber(number))
        number = IncrementNumberText(number, true);
    return number;
}

bool THourvaneClientList::DeleteClient(THourvaneClient* client)
{
    const int i = IndexOf(client);
    if (i < 0)
        return false;
    const QString number = client->fNumber;
    THourvane* root = fHourvane;
    const TEventBatch batch(EventsOf(root));
    if (root && !number.isEmpty()) {
        // All closed invoices are checked before anything is written, so a refusal leaves projects
        // and drafts as they were.
        for (const auto& invoice : root->Invoices())
            if (!invoice->IsDraft() && invoice->ClientNumber() == number)
                return false;
        for (THourvaneProject* project : root->Projects())
            if (project->ClientNumber() == number)
                project->SetClientNumber(QString());
        for (const auto& invoice : root->Invoices())
            if (invoice->IsDraft() && invoice->ClientNumber() == number)
                invoice->SetClientNumber(QString());
    }
    // Frees the client; the caller's pointer must not be used after this.
    fItems.erase(fItems.begin() + i);
    InvalidateIndex();
    Changed();
    return true;
}

std::unique_ptr<THourvaneClient> THourvaneClientList::Extract(THourvaneClient* client)
{
    const int i = IndexOf(client);
    if (i < 0)
        return nullptr;
    // Leaves an empty pointer in the slot, which has to be erased before anything walks the list.
    // Projects and invoices keep the number.
    std::unique_ptr<THourvaneClient> out = std::move(fItems[static_cast<size_t>(i)]);
    fItems.erase(fItems.begin() + i);
    // Without this the client's later text changes would still count on, and be announced by, a
    // list that no longer holds it.
    out->fList = nullptr;
    InvalidateIndex();
    Changed();
    return out;
}

// Frees the clients without looking at closed invoices and without taking their numbers out of
// projects or drafts.
void THourvaneClientList::Clear()
{
    if (fItems.empty())
        return;
    fItems.clear();
    InvalidateIndex();
    Changed();
}

void THourvaneClientList::WriteToFiler(TTreeFilerNode& filer) const
{
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->WriteToFiler(*filer.GetNodes(ClientNodeName, i));
    // A tree that held more clients before keeps none of them.
    RemoveIndexedChildren(filer, ClientNodeName, Count());
    filer.WriteInteger(DisplayModeKey, fDisplayMode);
}

void THourvaneClientList::ReadFromFiler(TTreeFilerNode& filer)
{
    const TEventBatch batch(EventsOf(fHourvane));
    Clear();
    // A gap in the numbering of a damaged file is no client.
    for (TTreeFilerNode* node : IndexedChildren(filer, ClientNodeName))
        Add()->ReadFromFiler(*node);
    // A second pass, so that a number made here cannot be one that a later client brings from the
    // file. Numbers read as "", "000004", "" end as "000005", "000004", "0000051": the third finds
    // "000005" already given.
    for (const auto& client : fItems)
        if (client->fNumber.isEmpty())
            client->SetNumber(NextClientNumber());
    fDisplayMode = ClientDisplayModeFromOrdinal(filer.ReadInteger(DisplayModeKey, 0));
}

// --- The project's client ---

THourvaneClient* THourvaneProject::Client() const
{
    if (ClientNumber().isEmpty() || !Hourvane())
        return nullptr;
    // Looked up on each call and not kept, so a renumbered or deleted client leaves no stale
    // pointer in the project. A number that no client has gives null.
    return Hourvane()->Clients().GetClientByNumber(ClientNumber());
}

QString THourvaneProject::ClientName() const
{
    const THourvaneClient* client = Client();
    return client ? client->Name() : QString();
}
