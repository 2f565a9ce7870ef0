/*
 * Keeps the invoices of a data set with their numbers, client data, status, file names and stored
 * form, and the copies of the activities each one bills. An activity is tied to its invoice only
 * by the number text it carries, so renaming, deleting and status changes walk the activities of
 * the projects and compare that text. UpdateInvoiceItems carries data the other way, from the
 * projects into the copies of invoices that are still open, and leaves the closed ones as they
 * are. Steps that touch several objects run inside a TEventBatch. Reading an invoice looks into
 * the root's clients, so these have to be loaded before the invoices.
 */
#include "core/model/HourvaneInvoice.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/IndexedNodes.h"
#include "core/model/ModelErrors.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/NumberText.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// Part of the file format: with another text here, the invoices in existing files would no longer
// be found.
const QString InvoiceNodeName = QStringLiteral("Invoice");
const QString DefaultFileNameFormat = QStringLiteral("Invoice [number] [description]");
const QString DefaultFilterSettings = QStringLiteral("Status=7;OlderOneYear=1");
// Used as the list's default at start, and directly by an invoice that belongs to no list.
constexpr int32_t DefaultDuePeriodDays = 14;

// Dates count as equal when they would be stored as the same text, so a value that lost its last
// bits on the way through a file still matches the one in memory. The plain comparison comes first
// and spares the formatting in the usual case.
bool SameStored(double a, double b)
{
    return a == b || FloatToStoredText(a) == FloatToStoredText(b);
}

// Characters no file name on the platforms the PDFs travel to may hold.
bool IsForbiddenFileNameChar(QChar c)
{
    // Control characters are refused as well, since a description may hold line breaks or tabs.
    static const QString forbidden = QStringLiteral("/\\:*?<>|\"");
    return forbidden.contains(c) || c.category() == QChar::Other_Control;
}

// Whether an invoice of the list other than Invoice has exactly this number. Older files may
// hold two invoices with one number; the activities carrying it then belong to the other one
// too and must not be released or moved along with Invoice.
bool OtherInvoiceKeeps(const THourvaneInvoiceList* list, const THourvaneInvoice* invoice,
                       const QString& number)
{
    if (!list)
        return false;
    // The invoice itself is skipped by its address, not by its number, because a second invoice
    // with the same number is just what is looked for.
    for (const auto& other : *list)
        if (other.get() != invoice && other->Number() == number)
            return true;
    return false;
}

} // namespace

// The status indexes the table of names, so it is clamped first: a value outside the known range
// gives the name at the nearer end instead of reading past the table.
QString InvoiceStatusName(THourvaneInvoiceStatus status)
{
    return QString::fromLatin1(InvoiceStatusNames[std::clamp<int>(status, isDraft, isRejected)]);
}

// For numbers read from a file: one below isDraft becomes isDraft, one above isRejected becomes
// isRejected, so a status always holds a known value.
THourvaneInvoiceStatus InvoiceStatusFromOrdinal(int32_t ordinal)
{
    return static_cast<THourvaneInvoiceStatus>(std::clamp<int32_t>(ordinal, isDraft, isRejected));
}

// --- THourvaneInvoice ---

THourvaneInvoice::THourvaneInvoice(THourvaneInvoiceList* list)
    : fPersistentClient(std::make_unique<THourvaneClient>()), fDate(Now()),
      fItems(std::make_unique<THourvaneInvoiceItemList>(this)),
      fActivities(std::make_unique<THourvaneInvoiceActivityList>(this)), fList(list)
{
}

THourvaneInvoice::~THourvaneInvoice() = default;

// Silent for an invoice that is not listed yet or whose list has no events to offer, so an invoice
// can be filled before it is added without telling anyone.
void THourvaneInvoice::Announce() const
{
    if (fListed && fList)
        if (THourvaneEvents* events = fList->ListedEvents())
            events->NotifyInvoices();
}

THourvane* THourvaneInvoice::Hourvane() const
{
    return fList ? fList->Hourvane() : nullptr;
}

// A stored -1 means that the invoice follows the list's default, so a later change of that default
// changes the period of such invoices too.
int32_t THourvaneInvoice::DuePeriod() const
{
    if (fDuePeriod != -1)
        return fDuePeriod;
    return fList ? fList->DefaultDuePeriod() : DefaultDuePeriodDays;
}

// A value equal to the current default is stored as -1. With a default of 14, setting 14 stores
// -1, and the invoice shows 30 once the default becomes 30; setting 21 stores 21 and stays at 21.
void THourvaneInvoice::SetDuePeriod(int32_t value)
{
    const int32_t def = fList ? fList->DefaultDuePeriod() : DefaultDuePeriodDays;
    Change(fDuePeriod, value == def ? -1 : value);
}

// A submitted invoice counts as open too. This test decides whether the live client is shown and
// whether UpdateInvoiceItems renews the copies.
bool THourvaneInvoice::IsDraft() const
{
    return fStatus == isDraft || fStatus == isSubmitted;
}

// An open invoice shows the client as it is now; a closed one shows the copy kept in the invoice,
// so later edits of the client do not alter it. The copy also serves when the client number is no
// longer found. The result is never null, as the constructor creates the copy, and it stays owned
// by the client list or the invoice.
THourvaneClient* THourvaneInvoice::Client() const
{
    if (IsDraft())
        if (THourvane* root = Hourvane())
            if (THourvaneClient* live = root->Clients().GetClientByNumber(fClientNumber))
                return live;
    return fPersistentClient.get();
}

QString THourvaneInvoice::PrettyText() const
{
    // A new invoice has no description yet: its number stands alone, without a dash to nothing.
    if (fDescription.isEmpty())
        return QStringLiteral("%1 (%2)").arg(fNumber, InvoiceStatusName(fStatus));
    return QStringLiteral("%1 - %2 (%3)").arg(fNumber, fDescription, InvoiceStatusName(fStatus));
}

// Takes over the live client's data whatever the status, so the caller decides whether the invoice
// may still change. A client that is no longer found leaves the last copy in place, and equal data
// causes no announcement.
void THourvaneInvoice::UpdatePersistentClient()
{
    THourvane* root = Hourvane();
    if (!root)
        return;
    if (const THourvaneClient* live = root->Clients().GetClientByNumber(fClientNumber))
        if (!(*fPersistentClient == *live)) {
            fPersistentClient->Assign(*live);
            Announce();
        }
}

// Makes all its checks before the first change, so a result of false means that nothing was
// altered. Other invoices are compared without regard to case, but the invoice itself is skipped,
// so a change from "inv-1" to "INV-1" is possible.
bool THourvaneInvoice::ChangeInvoiceNumber(const QString& newNumber)
{
    if (newNumber == fNumber || newNumber.isEmpty())
        return false;
    THourvane* root = Hourvane();
    if (fList) {
        for (const auto& invoice : *fList)
            if (invoice.get() != this &&
                invoice->fNumber.compare(newNumber, Qt::CaseInsensitive) == 0)
                return false;
    }
    // Activities may carry a number that no invoice has. Taking that number would bill them here
    // unasked, so it is refused.
    if (root) {
        for (const THourvaneProject* project : root->Projects())
            for (const THourvaneActivity* activity : project->Activities())
                if (activity->InvoiceNumber() == newNumber)
                    return false;
    }
    const TEventBatch batch(EventsOf(root));
    if (root && !OtherInvoiceKeeps(fList, this, fNumber)) {
        for (const THourvaneProject* project : root->Projects())
            for (THourvaneActivity* activity : project->Activities())
                if (activity->InvoiceNumber() == fNumber) {
                    activity->SetInvoiceNumber(newNumber);
                    activity->SetModified();
                }
    }
    fNumber = newNumber;
    // The list finds invoices by number through an index; without this, lookups would still go by
    // the old number.
    if (fList)
        fList->InvalidateIndex();
    Announce();
    return true;
}

// Sets the status on the activities in the projects, not on the copies held by the invoice; the
// copies of an open invoice follow at the next UpdateInvoiceItems.
void THourvaneInvoice::SetActivityStatus(const QString& targetStatus)
{
    THourvane* root = Hourvane();
    // Activities that are not billed carry an empty number, so an invoice without a number would
    // match every one of them.
    if (!root || fNumber.isEmpty())
        return;
    const TEventBatch batch(EventsOf(root));
    for (const THourvaneProject* project : root->Projects())
        for (THourvaneActivity* activity : project->Activities())
            if (activity->InvoiceNumber() == fNumber) {
                activity->SetStatus(targetStatus);
                activity->SetModified();
            }
}

bool THourvaneInvoice::DeleteProjectActivities()
{
    THourvane* root = Hourvane();
    if (!root || fNumber.isEmpty())
        return true;
    const TEventBatch batch(EventsOf(root));
    for (const THourvaneProject* project : root->Projects()) {
        const THourvaneActivityListOwner& activities = project->Activities();
        // From the last to the first: a local project's Delete takes the activity out.
        for (int i = activities.Count() - 1; i >= 0; --i) {
            // The count is read anew on each turn: if a Delete takes out more than one entry, an
            // index now past the end is passed over.
            if (i >= activities.Count())
                continue;
            THourvaneActivity* activity = activities.GetActivity(i);
            if (activity->InvoiceNumber() == fNumber)
                activity->Delete();
        }
    }
    return true;
}

// Gives a bare name without folder or extension. With the default pattern, number "2031-00007" and
// description "Web/Shop", the result is "Invoice 2031-00007 WebShop", or
// "Invoice_2031_00007_WebShop" when underscores are asked for.
QString THourvaneInvoice::ComputeFileName() const
{
    QString format = fList ? fList->FileNameFormat() : QString();
    if (format.isEmpty())
        format = DefaultFileNameFormat;
    const THourvaneClient* client = Client();
    struct TField
    {
        QLatin1StringView Token;
        QString Value;
    };
    // The closing bracket is part of each token, so "[client]" cannot match the start of
    // "[clientnumber]" and the order of the entries does not matter. The date is given as an empty
    // text when FormatDateOrDefault does not accept it.
    const TField fields[] = {
        {QLatin1StringView("[number]"), fNumber},
        {QLatin1StringView("[description]"), fDescription},
        {QLatin1StringView("[clientnumber]"), client->Number()},
        {QLatin1StringView("[client]"), client->Name()},
        {QLatin1StringView("[contact]"), client->Contact()},
        {QLatin1StringView("[date]"),
         FormatDateOrDefault(QStringLiteral("yyyy-mm-dd"), fDate, QString())},
    };
    // One pass over the pattern: a description holding "[date]" stays as it is.
    QString name;
    for (qsizetype i = 0; i < format.size();) {
        bool replaced = false;
        if (format[i] == QLatin1Char('[')) {
            for (const TField& field : fields) {
                // Tokens match in any case, so "[Number]" works as well. The index then moves on
                // by the length of the token, not of the value put in.
                if (QStringView(format).mid(i).startsWith(field.Token, Qt::CaseInsensitive)) {
                    name += field.Value;
                    i += field.Token.size();
                    replaced = true;
                    break;
                }
            }
        }
        // Everything else is copied one character at a time, so an unknown token such as "[total]"
        // stays in the name as written.
        if (!replaced)
            name += format[i++];
    }
    // Runs after the fields are filled in, so it covers their values and the pattern alike; a
    // slash in the pattern is dropped too and cannot lead into another folder.
    name.removeIf(IsForbiddenFileNameChar);
    if (fList && fList->FileNameUseUnderscore()) {
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        name.replace(QLatin1Char('-'), QLatin1Char('_'));
    }
    // Reached when the fields are empty or held nothing but forbidden characters; the caller still
    // gets a usable name.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Invoice");
    return name;
}

void THourvaneInvoice::WriteToFiler(TTreeFilerNode& filer) const
{
    THourvaneListItem::WriteToFiler(filer);
    filer.WriteString(QStringLiteral("Number"), fNumber);
    filer.WriteString(QStringLiteral("Description"), fDescription);
    filer.WriteString(QStringLiteral("ClientNumber"), fClientNumber);
    filer.WriteDouble(QStringLiteral("Date"), fDate);
    filer.WriteDouble(QStringLiteral("FinalDate"), fFinalDate);
    // Status, kind and grouping are stored as numbers, so the order of their enum values is part
    // of the file format.
    filer.WriteInteger(QStringLiteral("Status"), fStatus);
    filer.WriteString(QStringLiteral("PreviewFields"), fPreviewFields);
    filer.WriteInteger(QStringLiteral("InvoiceKind"), fInvoiceKind);
    // Written as held, -1 included, so that after loading the invoice still follows the list's
    // default.
    filer.WriteInteger(QStringLiteral("DuePeriod"), fDuePeriod);
    filer.WriteString(QStringLiteral("PurchaseOrder"), fPurchaseOrder);
    filer.WriteString(QStringLiteral("Memo"), fMemo);
    filer.WriteString(QStringLiteral("LastPDFFileName"), fLastPDFFileName);
    filer.WriteInteger(QStringLiteral("Grouping"), fGrouping);
    fItems->WriteToFiler(*filer.GetNodeByName(QStringLiteral("Items")));
    fActivities->WriteToFiler(*filer.GetNodeByName(QStringLiteral("Activities")));
    fPersistentClient->WriteToFiler(*filer.GetNodeByName(QStringLiteral("Client")));
}

// The order matters in places: the status has to be known before the final date is filled in, and
// the client number has to be settled before the client copy is made.
void THourvaneInvoice::ReadFromFiler(TTreeFilerNode& filer)
{
    THourvaneListItem::ReadFromFiler(filer);
    fNumber = filer.ReadString(QStringLiteral("Number"), QString());
    fDescription = filer.ReadString(QStringLiteral("Description"), QString());
    fClientNumber = filer.ReadString(QStringLiteral("ClientNumber"), QString());
    fDuePeriod = filer.ReadInteger(QStringLiteral("DuePeriod"), -1);
    fPurchaseOrder = filer.ReadString(QStringLiteral("PurchaseOrder"), QString());
    fGrouping = InvoiceGroupingFromOrdinal(filer.ReadInteger(QStringLiteral("Grouping"), iaTask));
    fDate = filer.ReadDouble(QStringLiteral("Date"), Now());
    fFinalDate = filer.ReadDouble(QStringLiteral("FinalDate"), 0);
    fMemo = filer.ReadString(QStringLiteral("Memo"), QString());
    fStatus = InvoiceStatusFromOrdinal(filer.ReadInteger(QStringLiteral("Status"), isDraft));
    // A closed invoice stored without a final date takes its invoice date instead, so closed
    // invoices do not keep a zero there.
    if (!IsDraft() && fFinalDate == 0)
        fFinalDate = fDate;

    // A missing node empties the list, so reading into an invoice that already had items leaves
    // none of the old ones behind.
    if (TTreeFilerNode* items = filer.FindNode(QStringLiteral("Items")))
        fItems->ReadFromFiler(*items);
    else
        fItems->Clear();

    fPreviewFields = filer.ReadString(QStringLiteral("PreviewFields"), QString());
    fLastPDFFileName = filer.ReadString(QStringLiteral("LastPDFFileName"), QString());

    // Older files: a flag in place of the kind.
    if (!filer.ReadBool(QStringLiteral("IncludeActivityPrices"), true))
        fInvoiceKind = ptikNoActivities;
    // The kind found so far serves as the fallback: a stored "InvoiceKind" wins over the old flag,
    // and without one the result of the flag stands.
    fInvoiceKind =
        InvoiceKindFromOrdinal(filer.ReadInteger(QStringLiteral("InvoiceKind"), fInvoiceKind));

    THourvane* root = Hourvane();
    // Older files: the client by name and address in the invoice itself.
    const QString clientName = filer.ReadString(QStringLiteral("ClientName"), QString());
    // Needs the root, because the client is searched for in its list and may be added to it.
    if (!clientName.isEmpty() && root) {
        // Cleared so that an empty number after the search means that no client of this name was
        // found.
        fClientNumber.clear();
        THourvaneClientList& clients = root->Clients();
        for (const auto& client : clients)
            if (client->Name() == clientName) {
                fClientNumber = client->Number();
                break;
            }
        // An unknown name becomes a new client in the list, which the next old invoice with the
        // same name will then find instead of adding another.
        if (fClientNumber.isEmpty()) {
            THourvaneClient* client = clients.AddNew();
            client->SetName(clientName);
            client->SetAddress(filer.ReadString(QStringLiteral("ClientAddress"), QString()));
            client->SetCity(filer.ReadString(QStringLiteral("ClientAddress2"), QString()));
            fClientNumber = client->Number();
        }
    }

    // Only an invoice stored without a client copy takes the live data; otherwise the stored copy
    // is read, so that loading does not replace what a closed invoice was issued with.
    if (!filer.NodeExists(QStringLiteral("Client")))
        UpdatePersistentClient();
    if (TTreeFilerNode* client = filer.FindNode(QStringLiteral("Client")))
        fPersistentClient->ReadFromFiler(*client);

    if (TTreeFilerNode* activities = filer.FindNode(QStringLiteral("Activities")))
        fActivities->ReadFromFiler(*activities);
    else
        fActivities->Clear();
}

// Covers each field that WriteToFiler names above. A field added there has to be added here as
// well, or a change to it would pass as no difference.
bool THourvaneInvoice::SameValues(const THourvaneInvoice& other) const
{
    return fUID == other.fUID && fNumber == other.fNumber && fDescription == other.fDescription &&
           fClientNumber == other.fClientNumber && *fPersistentClient == *other.fPersistentClient &&
           SameStored(fDate, other.fDate) && SameStored(fFinalDate, other.fFinalDate) &&
           fGrouping == other.fGrouping && fStatus == other.fStatus &&
           fItems->SameValues(*other.fItems) && fActivities->SameValues(*other.fActivities) &&
           fMemo == other.fMemo && fPreviewFields == other.fPreviewFields &&
           fInvoiceKind == other.fInvoiceKind && fLastPDFFileName == other.fLastPDFFileName &&
           fDuePeriod == other.fDuePeriod && fPurchaseOrder == other.fPurchaseOrder;
}

// --- THourvaneInvoiceList ---

THourvaneInvoiceList::THourvaneInvoiceList(THourvane* hourvane) : fHourvane(hourvane)
{
    SetDefaults();
}

// Sets the fields directly, so no event is raised, and leaves the invoices themselves alone.
void THourvaneInvoiceList::SetDefaults()
{
    fUse = true;
    fCompany.clear();
    fRepresentative.clear();
    fAddress1.clear();
    fAddress2.clear();
    fTaxID.clear();
    fPhone.clear();
    fLogoFileName.clear();
    fPaymentInformation.clear();
    fFileNameFormat = DefaultFileNameFormat;
    fFileNameUseUnderscore = false;
    fDefaultDuePeriod = DefaultDuePeriodDays;
    fReportFilterSettings = DefaultFilterSettings;
    fFilterSettings = DefaultFilterSettings;
    fOpenPDF = true;
}

// The root is asked with this very list, so it can answer for the list it holds and give nothing
// for one that stands beside it. Callers have to expect null.
THourvaneEvents* THourvaneInvoiceList::ListedEvents() const
{
    return fHourvane ? fHourvane->ListEvents(this) : nullptr;
}

void THourvaneInvoiceList::SettingChanged() const
{
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyInvoiceSettings();
}

void THourvaneInvoiceList::SetUse(bool value)
{
    if (fUse == value)
        return;
    fUse = value;
    // The page bar's invoice pages follow it with the invoices.
    if (THourvaneEvents* events = ListedEvents()) {
        events->NotifyInvoices();
        events->NotifyInvoiceSettings();
    }
}

void THourvaneInvoiceList::Changed()
{
    THourvaneList<THourvaneInvoice>::Changed();
    if (THourvaneEvents* events = ListedEvents())
        events->NotifyInvoices();
}

// Adds a blank invoice without a number, for ReadFromFiler to fill; new invoices made by the
// user's choice go through AddNew.
THourvaneInvoice* THourvaneInvoiceList::Add()
{
    return THourvaneList<THourvaneInvoice>::Add(std::make_unique<THourvaneInvoice>(this));
}

// An empty argument asks for the next free number. A number already in use raises EHourvaneError
// before anything is created.
THourvaneInvoice* THourvaneInvoiceList::AddNew(const QString& invoiceNumber)
{
    if (!invoiceNumber.isEmpty() && GetByName(invoiceNumber))
        throw EHourvaneError(
            QStringLiteral("The invoice number %1 is already in use").arg(invoiceNumber));
    // Last by position, so after a sort it is the last in that order. Its grouping, preview
    // fields, due period and purchase order carry over to the new invoice; a due period of -1 is
    // copied as such.
    const THourvaneInvoice* last = Count() > 0 ? Items(Count() - 1) : nullptr;
    auto invoice = std::make_unique<THourvaneInvoice>(this);
    invoice->fNumber = invoiceNumber.isEmpty() ? ComputeNewInvoiceNumber() : invoiceNumber;
    if (last) {
        invoice->fGrouping = last->fGrouping;
        invoice->fPreviewFields = last->fPreviewFields;
        invoice->fDuePeriod = last->fDuePeriod;
        invoice->fPurchaseOrder = last->fPurchaseOrder;
    }
    if (fHourvane)
        invoice->fUID = fHourvane->GenerateID();
    else if (THourvaneListItem::IdGenerator())
        invoice->fUID = THourvaneListItem::IdGenerator()();
    // The invoice goes in only when complete: its number has to be set by now, because the list
    // finds it by that number.
    return AddIndexed(std::move(invoice));
}

// The next number follows the highest one in natural order, not the newest invoice: of "INV-9" and
// "INV-10" it is "INV-10", where a plain text comparison would choose "INV-9".
QString THourvaneInvoiceList::ComputeNewInvoiceNumber() const
{
    QString highest;
    for (const auto& invoice : *this)
        if (!invoice->fNumber.isEmpty() &&
            (highest.isEmpty() || NaturalCompareText(invoice->fNumber, highest) > 0))
            highest = invoice->fNumber;
    // The year enters only when no invoice has a number yet: in 2031 the first is "2031-00001".
    // Later numbers just count on from the highest, also across a new year.
    if (highest.isEmpty()) {
        const int year = SerialToDate(Now()).year();
        return QStringLiteral("%1-00001").arg(year, 4, 10, QLatin1Char('0'));
    }
    // Widening past the last number of a width (and a number without digits) keeps every
    // step new, so the search ends however many numbers are taken.
    QString number = IncrementNumberText(highest, true);
    while (GetByName(number))
        number = IncrementNumberText(number, true);
    return number;
}

// An invoice that is not in this list counts as already deleted and gives true.
bool THourvaneInvoiceList::DeleteInvoice(THourvaneInvoice* invoice)
{
    if (IndexOf(invoice) < 0)
        return true;
    // The released activities and the list are heard once, after the invoice is gone.
    const TEventBatch batch(EventsOf(fHourvane));
    // Releasing the activities comes before the removal, because it needs the invoice's number. An
    // empty number is left out, as it would match all activities that are not billed.
    if (fHourvane && !invoice->fNumber.isEmpty() &&
        !OtherInvoiceKeeps(this, invoice, invoice->fNumber)) {
        for (const THourvaneProject* project : fHourvane->Projects())
            for (THourvaneActivity* activity : project->Activities())
                if (activity->InvoiceNumber() == invoice->fNumber) {
                    activity->SetInvoiceNumber(QString());
                    activity->SetModified();
                }
    }
    // The list owns its invoices, so the pointer must not be used after this.
    Remove(invoice);
    return true;
}

void THourvaneInvoiceList::SortByNumber()
{
    Sort([](const THourvaneInvoice* a, const THourvaneInvoice* b) {
        return NaturalLess(a->Number(), b->Number());
    });
}

// Orders by whole days and then by number. Number 8 dated 45000.1 and number 7 dated 45000.9 fall
// on the same day, so 7 comes first although its time is later.
void THourvaneInvoiceList::SortByDateDisabled()
{
    Sort([](const THourvaneInvoice* a, const THourvaneInvoice* b) {
        const double dayA = DateOf(a->Date());
        const double dayB = DateOf(b->Date());
        if (dayA != dayB)
            return dayA < dayB;
        return NaturalLess(a->Number(), b->Number());
    });
}

// Renews the copies of one invoice, or of all open ones when given null; a closed target is left
// untouched.
void THourvaneInvoiceList::UpdateInvoiceItems(THourvaneInvoice* targetInvoice)
{
    // The copies are made afresh beside the ones in place and take their place only where
    // they differ: rebuilding what is already there is no change, and tells no one.
    const TEventBatch batch(EventsOf(fHourvane));
    struct TFresh
    {
        THourvaneInvoice* Invoice;
        std::unique_ptr<THourvaneInvoiceActivityList> Copies;
    };
    std::vector<TFresh> fresh;
    // Maps a number to the copies being built. The pointers stay valid while the vector grows,
    // because growing moves the unique_ptr and not the list it owns.
    QHash<QString, THourvaneInvoiceActivityList*> open;
    const auto take = [&](THourvaneInvoice* invoice) {
        fresh.push_back({invoice, std::make_unique<THourvaneInvoiceActivityList>(invoice)});
        // Where an older file left two open invoices of one number, the first keeps it.
        if (!open.contains(invoice->fNumber))
            open.insert(invoice->fNumber, fresh.back().Copies.get());
    };
    if (targetInvoice) {
        if (!targetInvoice->IsDraft())
            return;
        take(targetInvoice);
    } else {
        for (const auto& invoice : *this)
            if (invoice->IsDraft())
                take(invoice.get());
    }
    if (fHourvane && !open.isEmpty()) {
        const bool one = targetInvoice != nullptr;
        for (const THourvaneProject* project : fHourvane->Projects())
            for (const THourvaneActivity* activity : project->Activities()) {
                // A deleted activity waits only for its upload: it bills nothing.
                if (activity->InvoiceNumber().isEmpty() || activity->Deleted())
                    continue;
                if (one && activity->InvoiceNumber() != targetInvoice->fNumber)
                    continue;
                if (THourvaneInvoiceActivityList* copies =
                        open.value(activity->InvoiceNumber(), nullptr))
                    copies->AddActivity(*activity);
            }
    }
    // An invoice that lost all its activities has an empty fresh list here and so ends up empty
    // too. After the swap the former copies are destroyed with the fresh entries, so pointers into
    // them must not be kept across this call.
    for (TFresh& entry : fresh) {
        THourvaneInvoice* invoice = entry.Invoice;
        if (!entry.Copies->SameValues(*invoice->fActivities)) {
            std::swap(invoice->fActivities, entry.Copies);
            invoice->Announce();
        }
        // Done apart from the copies, since the client's data can change while the activities stay
        // the same.
        invoice->UpdatePersistentClient();
    }
}

// Reaches closed invoices as well, whose items and copies can refer to the project just like those
// of open ones. As it is noexcept, an exception leaving either list would end the program.
void THourvaneInvoiceList::DetachProject(const THourvaneProject* project) noexcept
{
    for (const auto& invoice : *this) {
        invoice->fItems->DetachProject(project);
        invoice->fActivities->DetachProject(project);
    }
}

void THourvaneInvoiceList::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteBool(QStringLiteral("UseInvoices"), fUse);
    filer.WriteString(QStringLiteral("Company"), fCompany);
    filer.WriteString(QStringLiteral("Representative"), fRepresentative);
    filer.WriteString(QStringLiteral("Address1"), fAddress1);
    filer.WriteString(QStringLiteral("Address2"), fAddress2);
    filer.WriteString(QStringLiteral("TaxID"), fTaxID);
    filer.WriteString(QStringLiteral("Phone"), fPhone);
    filer.WriteString(QStringLiteral("LogoFileName"), fLogoFileName);
    filer.WriteString(QStringLiteral("PaymentInformation"), fPaymentInformation);
    filer.WriteString(QStringLiteral("FileNameFormat"), fFileNameFormat);
    filer.WriteBool(QStringLiteral("FileNameUseUnderscore"), fFileNameUseUnderscore);
    filer.WriteInteger(QStringLiteral("DefaultDuePeriod"), fDefaultDuePeriod);
    filer.WriteString(QStringLiteral("ReportFilterSettings"), fReportFilterSettings);
    filer.WriteString(QStringLiteral("FilterSettings"), fFilterSettings);
    filer.WriteBool(QStringLiteral("OpenPDF"), fOpenPDF);
    // Nodes are numbered from 0 by position, so the order of the list is kept in the file.
    for (int i = 0; i < Count(); ++i)
        Items(i)->WriteToFiler(*filer.GetNodes(InvoiceNodeName, i));
    // A tree that held more invoices before keeps none of them.
    RemoveIndexedChildren(filer, InvoiceNodeName, Count());
}

void THourvaneInvoiceList::ReadFromFiler(TTreeFilerNode& filer)
{
    const TEventBatch batch(EventsOf(fHourvane));
    // Called once at the start so that the reading is announced even if no invoice goes or comes;
    // the batch holds the notice back until all is read.
    Changed();
    // The current value is the fallback for each setting, so a key missing from the file keeps
    // what the list had; call SetDefaults first where that is not wanted.
    fUse = filer.ReadBool(QStringLiteral("UseInvoices"), fUse);
    fCompany = filer.ReadString(QStringLiteral("Company"), fCompany);
    fRepresentative = filer.ReadString(QStringLiteral("Representative"), fRepresentative);
    fAddress1 = filer.ReadString(QStringLiteral("Address1"), fAddress1);
    fAddress2 = filer.ReadString(QStringLiteral("Address2"), fAddress2);
    fTaxID = filer.ReadString(QStringLiteral("TaxID"), fTaxID);
    fPhone = filer.ReadString(QStringLiteral("Phone"), fPhone);
    fLogoFileName = filer.ReadString(QStringLiteral("LogoFileName"), fLogoFileName);
    fPaymentInformation =
        filer.ReadString(QStringLiteral("PaymentInformation"), fPaymentInformation);
    fFileNameFormat = filer.ReadString(QStringLiteral("FileNameFormat"), fFileNameFormat);
    fFileNameUseUnderscore =
        filer.ReadBool(QStringLiteral("FileNameUseUnderscore"), fFileNameUseUnderscore);
    fDefaultDuePeriod = filer.ReadInteger(QStringLiteral("DefaultDuePeriod"), fDefaultDuePeriod);
    fReportFilterSettings =
        filer.ReadString(QStringLiteral("ReportFilterSettings"), fReportFilterSettings);
    fFilterSettings = filer.ReadString(QStringLiteral("FilterSettings"), fFilterSettings);
    fOpenPDF = filer.ReadBool(QStringLiteral("OpenPDF"), fOpenPDF);
    // Destroys the invoices held so far, so pointers to them end here.
    Clear();
    // A gap in the numbering of a damaged file is no invoice.
    for (TTreeFilerNode* node : IndexedChildren(filer, InvoiceNodeName))
        Add()->ReadFromFiler(*node);
}

// Compares invoices by position: the same invoices in another order count as different.
bool THourvaneInvoiceList::SameValues(const THourvaneInvoiceList& other) const
{
    if (fUse != other.fUse || fCompany != other.fCompany ||
        fRepresentative != other.fRepresentative || fAddress1 != other.fAddress1 ||
        fAddress2 != other.fAddress2 || fTaxID != other.fTaxID || fPhone != other.fPhone ||
        fLogoFileName != other.fLogoFileName || fPaymentInformation != other.fPaymentInformation ||
        fFileNameFormat != other.fFileNameFormat ||
        fFileNameUseUnderscore != other.fFileNameUseUnderscore ||
        fDefaultDuePeriod != other.fDefaultDuePeriod ||
        fReportFilterSettings != other.fReportFilterSettings ||
        fFilterSettings != other.fFilterSettings || fOpenPDF != other.fOpenPDF ||
        Count() != other.Count())
        return false;
    // The counts are known to be equal here, so the index is valid in both lists.
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->SameValues(*other.Items(i)))
            return false;
    return true;
}

// --- The project's open invoices ---

bool THourvaneProject::HasInvoiceItems() const
{
    if (!Hourvane())
        return false;
    const THourvaneInvoiceList& invoices = Hourvane()->Invoices();
    // Many activities usually share one number; each number is looked up only once.
    QSet<QString> seen;
    for (const THourvaneActivity* activity : Activities()) {
        const QString& number = activity->InvoiceNumber();
        if (number.isEmpty() || activity->Deleted() || seen.contains(number))
            continue;
        seen.insert(number);
        // A number that belongs to no invoice, or to a closed one, does not count. The project's
        // own activities are asked, not the invoices' copies, so the answer does not depend on
        // UpdateInvoiceItems having run.
        if (const THourvaneInvoice* invoice = invoices.GetByName(number))
            if (invoice->IsDraft())
                return true;
    }
    return false;
}
