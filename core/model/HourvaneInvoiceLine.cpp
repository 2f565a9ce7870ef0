/*
 * Holds the entries of an invoice, its billed lines and its copies of activities, in owning lists,
 * and derives lines, prices and money from them. Copies are grouped into report rows, LinesOfRows
 * pairs each row with a time line by group key, and ComputeInvoiceEntries adds, refreshes or drops
 * lines to match. Edits travel the other way: UpdateActivityPrices records a line's edited price
 * and VAT by group and gives them to the copies, while PriceLine also reaches the activities in
 * their projects. The original price and VAT identify a group, so they may move only in step on
 * lines and copies. Changes climb from entry to owning list to invoice.
 */
#include "core/model/HourvaneInvoiceLine.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/InvoiceMoney.h"
#include "core/storage/TreeFiler.h"
#include "platform/Exceptions.h"
#include "platform/NumberText.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// Prices and VAT closer than this are the same (an edit below it is no edit).
constexpr double ModifiedTolerance = 0.000001;
// A budget with fewer hours than this is billed as its price.
constexpr double BudgetNoHours = 0.000000001;
// A source activity whose duration moved by at most a second, and its price by at most this,
// still equals its copy.
constexpr double OneSecond = 1.0 / 86400.0;
constexpr double PriceTolerance = 0.001;

const QString ItemNodeName = QStringLiteral("Item");

// Hours in whole seconds, as a time is shown (half a second to the even one): an invoice bills
// the time it prints, so that the time printed times the price is the amount. A hair of
// binary noise is no part of the time.
double WholeSecondHours(double hours)
{
    // The first rounding, to a millionth of a second, turns a value such as 10.4999999999 into
    // 10.5, so that the second one sees a real half and settles it to the even second, 10; 11.5
    // becomes 12. With one rounding alone, noise would decide which way a half goes.
    const double seconds = std::nearbyint(hours * 3600.0 * 1e6) / 1e6;
    return std::nearbyint(seconds) / 3600.0;
}
const QString TaskTypeKey = QStringLiteral("TaskType");

// Two stored doubles are the same when the data file cannot tell them apart.
bool SameStored(double a, double b)
{
    // Plain equality comes first so that the two texts are made just for values that differ in
    // their bits.
    return a == b || FloatToStoredText(a) == FloatToStoredText(b);
}

// Three decimals, so prices that differ by less than the text shows fall into one text key.
QString PriceKeyText(double price)
{
    return FloatToUserText(price, 3);
}

// Entry by entry, each compared as the list's own entry type.
template <class List> bool SameEntries(const List& a, const List& b)
{
    // The counts must agree before the loop, since InvoiceItem throws for an index the shorter
    // list does not have.
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!a.InvoiceItem(i)->SameValues(*b.InvoiceItem(i)))
            return false;
    return true;
}

} // namespace

// An ordinal outside the range is pulled to the nearest end instead of refused: -1 becomes 0 and 7
// becomes 2. A value added to the enumeration needs the upper bound raised here, or it would be
// read back as its predecessor.
THourvaneInvoiceGrouping InvoiceGroupingFromOrdinal(int32_t ordinal)
{
    return static_cast<THourvaneInvoiceGrouping>(std::clamp<int32_t>(ordinal, 0, 2));
}

// Clamped like the grouping, here to 0 through 3, the four kinds that KindFilteredTotal tells
// apart.
THourvaneInvoiceKind InvoiceKindFromOrdinal(int32_t ordinal)
{
    return static_cast<THourvaneInvoiceKind>(std::clamp<int32_t>(ordinal, 0, 3));
}

THourvaneInvoiceItemType InvoiceItemTypeFromOrdinal(int32_t ordinal)
{
    return static_cast<THourvaneInvoiceItemType>(std::clamp<int32_t>(ordinal, 0, 1));
}

// The key is made by the report list itself, from values laid out as an invoice copy. Lines,
// copies and report rows thus follow one rule for what belongs together; a key built here by hand
// could drift from the rows that LinesOfRows has to match.
THourvaneReportKey InvoiceGroupKey(THourvaneInvoiceGrouping grouping, const QString& projectName,
                                   const QString& task, THourvaneTaskType taskType, double price,
                                   double vat)
{
    THourvaneReportItemList::TInvoiceCopy values;
    values.ProjectName = projectName;
    values.Task = task;
    values.TaskType = taskType;
    values.OriginalPrice = price;
    values.OriginalVAT = vat;
    return THourvaneReportItemList::InvoiceCopyKey(values, grouping);
}

// A readable key in three parts, where a part the grouping ignores is replaced by a fixed word:
// project P with task T gives "P.T." and the price, "P.task." and the price, or "project.task."
// and the price. It holds neither task type nor VAT, unlike the key of InvoiceGroupKey, so the two
// are not interchangeable.
QString InvoiceGroupKeyText(THourvaneInvoiceGrouping grouping, const QString& projectName,
                            const QString& task, double price)
{
    switch (grouping) {
    case iaTask:
        return projectName + QLatin1Char('.') + task + QLatin1Char('.') + PriceKeyText(price);
    case iaProjectPrice:
        return projectName + QStringLiteral(".task.") + PriceKeyText(price);
    case iaPriceOnly:
        return QStringLiteral("project.task.") + PriceKeyText(price);
    }
    // Reached just for a value outside the three groupings.
    return QString();
}

// --- THourvaneInvoiceCustomItem ---

THourvane* THourvaneInvoiceCustomItem::Root() const
{
    // Null for an entry without an invoice; callers test it before they look anything up.
    return fInvoice ? fInvoice->Hourvane() : nullptr;
}

// The news goes to the owning list, which decides whether the invoice hears it. An entry that no
// list holds yet has no owner and changes silently.
void THourvaneInvoiceCustomItem::Changed() const
{
    if (fOwner)
        fOwner->Announce();
}

// The project's name is kept beside the link, so the entry can still be shown and stored once the
// link is gone. Null drops the link but keeps the last name; a caller who wants no project at all
// must also empty the name, as ComputeInvoiceEntries does.
void THourvaneInvoiceCustomItem::SetProject(THourvaneProject* value)
{
    // Judged before the fields move. The second half catches a project that was renamed since its
    // name was taken: same link, yet a change.
    const bool changed = fProject != value || (value && fProjectName != value->Name());
    fProject = value;
    if (value)
        fProjectName = value->Name();
    if (changed)
        Changed();
}

// The linked project's current name wins over the kept one, so a rename shows at once.
QString THourvaneInvoiceCustomItem::ProjectName() const
{
    return fProject ? fProject->Name() : fProjectName;
}

// Must run while the project still exists, because its name is read here for the last time.
// Nothing is announced: the name the entry shows is the same before and after.
void THourvaneInvoiceCustomItem::DetachProject()
{
    if (!fProject)
        return;
    fProjectName = fProject->Name();
    fProject = nullptr;
}

// Sets the name and then the type that goes with it, looked up in the project's tasks or, without
// a project, in the root's. A name that is not found leaves the type as it was. Code that already
// knows the type uses SetTaskField and SetTaskType, so that no lookup overrides it.
void THourvaneInvoiceCustomItem::SetTask(const QString& value)
{
    SetTaskField(value);
    const THourvaneTaskList* tasks = nullptr;
    if (fProject)
        tasks = &fProject->Tasks();
    else if (THourvane* root = Root())
        tasks = &root->Tasks();
    if (!tasks)
        return;
    if (const THourvaneTask* task = tasks->GetByName(value))
        SetTaskType(task->TaskType());
}

// The invoice's kind governs its entries; the entry's own field counts just while it has no
// invoice.
THourvaneInvoiceKind THourvaneInvoiceCustomItem::InvoiceKind() const
{
    return fInvoice ? fInvoice->InvoiceKind() : fInvoiceKind;
}

// Tells an edit from a computed price by the distance to the original. ComputeInvoiceEntries
// relies on it to keep an edited price, and UpdateActivityPrices to pass one on, so setting both
// prices alike is what makes an entry count as unedited.
bool THourvaneInvoiceCustomItem::PriceModified() const
{
    return std::fabs(fOriginalPrice - fPrice) > ModifiedTolerance;
}

bool THourvaneInvoiceCustomItem::VATModified() const
{
    return std::fabs(fOriginalVAT - fVAT) > ModifiedTolerance;
}

// Quantity matters by task type. With 2.5 hours at 80, a standard or budget task gives 200 and a
// fixed price 80; a budget without hours also gives 80, its price being the whole budget. The
// result is not yet rounded to cents.
double THourvaneInvoiceCustomItem::GetLineAmount() const
{
    const double amount = BilledAmount();
    switch (fTaskType) {
    case ttStandard:
        return fPrice * amount;
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        return amount < BudgetNoHours ? fPrice : fPrice * amount;
    }
    return 0;
}

double THourvaneInvoiceCustomItem::BilledAmount() const
{
    return WholeSecondHours(fAmount);
}

// Decides by the invoice's kind which entries count and with which sign. Activities leaves budgets
// out, budget leaves all else out, and overspend takes the budget off the work: 1200 of work
// against a budget of 1000 adds up to 200.
double THourvaneInvoiceCustomItem::KindFilteredTotal() const
{
    const bool budget = fTaskType == ttBudget;
    switch (InvoiceKind()) {
    case ptikActivities:
        return budget ? 0.0 : GetLineAmount();
    case ptikBudget:
        return budget ? GetLineAmount() : 0.0;
    case ptikOverspend:
        return budget ? -GetLineAmount() : GetLineAmount();
    case ptikNoActivities:
        return 0.0;
    }
    return 0.0;
}

// Rounded entry by entry, after the kind is applied, so a sum over entries adds the amounts as
// they are shown and not their unrounded values.
double THourvaneInvoiceCustomItem::Total() const
{
    return RoundMoney(KindFilteredTotal());
}

// The keys must stay as they are, "FAT" for the VAT included, since ReadFromFiler looks for the
// same ones. The project goes out by its current name, not by a link, and is found again by that
// name.
void THourvaneInvoiceCustomItem::WriteToFiler(TTreeFilerNode& filer) const
{
    filer.WriteString(QStringLiteral("Description"), fDescription);
    filer.WriteString(QStringLiteral("Task"), fTask);
    filer.WriteInteger(TaskTypeKey, fTaskType);
    filer.WriteDouble(QStringLiteral("Amount"), fAmount);
    filer.WriteDouble(QStringLiteral("Price"), fPrice);
    filer.WriteDouble(QStringLiteral("FAT"), fVAT);
    filer.WriteDouble(QStringLiteral("OriginalPrice"), fOriginalPrice);
    filer.WriteDouble(QStringLiteral("OriginalVAT"), fOriginalVAT);
    filer.WriteString(QStringLiteral("ProjectName"), ProjectName());
}

// A value the node does not have keeps what the entry holds. The fields are set directly, so
// reading an entry announces nothing by itself and looks up no task type.
void THourvaneInvoiceCustomItem::ReadFromFiler(TTreeFilerNode& filer)
{
    fDescription = filer.ReadString(QStringLiteral("Description"), fDescription);
    fTask = filer.ReadString(QStringLiteral("Task"), fTask);
    fTaskType = TaskTypeFromOrdinal(filer.ReadInteger(TaskTypeKey, fTaskType));
    fAmount = filer.ReadDouble(QStringLiteral("Amount"), fAmount);
    fPrice = filer.ReadDouble(QStringLiteral("Price"), fPrice);
    fVAT = filer.ReadDouble(QStringLiteral("FAT"), fVAT);
    // The price just read is the default, so an entry stored without an original price loads as
    // unedited. Price and VAT must therefore be read before their originals.
    fOriginalPrice = filer.ReadDouble(QStringLiteral("OriginalPrice"), fPrice);
    fOriginalVAT = filer.ReadDouble(QStringLiteral("OriginalVAT"), fVAT);
    fProjectName = filer.ReadString(QStringLiteral("ProjectName"), ProjectName());
    THourvane* root = Root();
    // A name that no project has leaves the link null while the name stays, and FindProject can
    // try again later.
    fProject = root ? root->Projects().GetByName(fProjectName) : nullptr;
}

// Copies through the setters, so an entry held by a list announces what changes. The override of
// each kind calls this first and adds its own fields.
void THourvaneInvoiceCustomItem::Assign(const THourvaneInvoiceCustomItem& source)
{
    if (&source == this)
        return;
    if (source.fProject)
        SetProject(source.fProject);
    else
        fProject = nullptr;
    // An entry that belongs to an invoice stays with it: taking the source's owner would
    // leave it pointing at another invoice, which may go first.
    if (!fInvoice)
        fInvoice = source.fInvoice;
    SetDescription(source.fDescription);
    // Comes after project and invoice are settled, because the type lookup in SetTask goes through
    // them.
    SetTask(source.fTask);
    SetAmount(source.fAmount);
    SetPrice(source.fPrice);
    SetVAT(source.fVAT);
    SetOriginalPrice(source.fOriginalPrice);
    SetOriginalVAT(source.fOriginalVAT);
}

QString THourvaneInvoiceCustomItem::GetGroupKey(THourvaneInvoiceGrouping grouping) const
{
    return InvoiceGroupKeyText(grouping, ProjectName(), fTask, fOriginalPrice);
}

// Built from the original price and VAT, never the edited ones: a line raised from 80 to 90 still
// has the key of its 80 group and is found again when the lines are recomputed.
THourvaneReportKey THourvaneInvoiceCustomItem::GroupKey(THourvaneInvoiceGrouping grouping) const
{
    return InvoiceGroupKey(grouping, ProjectName(), fTask, fTaskType, fOriginalPrice, fOriginalVAT);
}

// Falls back to the kept name when there is no link. The project found is returned but not linked,
// so a later call searches again, and the result may be null.
THourvaneProject* THourvaneInvoiceCustomItem::FindProject() const
{
    if (fProject)
        return fProject;
    THourvane* root = Root();
    return root ? root->Projects().GetByName(fProjectName) : nullptr;
}

// Projects are compared by name and not by link, so a detached entry equals one that is still
// linked to the project of that name.
bool THourvaneInvoiceCustomItem::SameValues(const THourvaneInvoiceCustomItem& other) const
{
    return ProjectName() == other.ProjectName() && fDescription == other.fDescription &&
           fTask == other.fTask && fTaskType == other.fTaskType &&
           SameStored(fAmount, other.fAmount) && SameStored(fPrice, other.fPrice) &&
           SameStored(fVAT, other.fVAT) && SameStored(fOriginalPrice, other.fOriginalPrice) &&
           SameStored(fOriginalVAT, other.fOriginalVAT);
}

// --- THourvaneInvoiceItem ---

QString THourvaneInvoiceItem::ItemUnit() const
{
    // A time line is always in hours; the stored unit counts just for lines the user enters.
    return fItemType == iiuTime ? QStringLiteral("hours") : fItemUnit;
}

// Blanks around the word and its case do not matter: " Hrs " is an hour unit, "days" and an empty
// unit are not.
bool IsHourUnit(const QString& unit)
{
    const QString word = unit.trimmed();
    for (const char* hours : {"hours", "hour", "hrs", "hr", "h"})
        if (word.compare(QLatin1String(hours), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A line the user enters in hours is treated like a time line, both in how its quantity is rounded
// and in how it is printed.
bool THourvaneInvoiceItem::TimeQuantity() const
{
    return fItemType == iiuTime || IsHourUnit(fItemUnit);
}

// Time is billed to the whole second, any other quantity exactly as entered: 2.5 pieces stay 2.5.
double THourvaneInvoiceItem::BilledAmount() const
{
    return TimeQuantity() ? WholeSecondHours(fAmount) : fAmount;
}

QString THourvaneInvoiceItem::QuantityText() const
{
    // The duration text takes days, hence the division: 1.5 hours go in as 0.0625. It shows the
    // billed amount, so that text and money rest on the same seconds.
    if (TimeQuantity())
        return DurationExactText(BilledAmount() / 24.0);
    return FloatToUserText(fAmount, 2);
}

// Time lines pass through the invoice's kind, lines the user enters do not: an invoice of kind
// ptikNoActivities bills 0 for its time lines and still charges what was entered by hand.
double THourvaneInvoiceItem::Total() const
{
    // A line the user enters bills quantity times price whatever its task's type: taken
    // through GetLineAmount, 3 x 20 of a fixed-price task would bill 20, and quantity 0 of a
    // budget task its whole price.
    return RoundMoney(fItemType == iiuAmount ? fPrice * BilledAmount() : KindFilteredTotal());
}

void THourvaneInvoiceItem::WriteToFiler(TTreeFilerNode& filer) const
{
    THourvaneInvoiceCustomItem::WriteToFiler(filer);
    filer.WriteInteger(QStringLiteral("ItemType"), fItemType);
    filer.WriteString(QStringLiteral("ItemUnit"), fItemUnit);
    filer.WriteBool(QStringLiteral("Visible"), fVisible);
}

// The common part is read first, because the check on the task's name needs the name from the file
// and may replace the type that was just read.
void THourvaneInvoiceItem::ReadFromFiler(TTreeFilerNode& filer)
{
    THourvaneInvoiceCustomItem::ReadFromFiler(filer);
    // Older files knew the budget only by the task's name.
    if (!filer.NodeExists(TaskTypeKey) && fTask == QLatin1String("Budget"))
        fTaskType = ttBudget;
    fItemType =
        InvoiceItemTypeFromOrdinal(filer.ReadInteger(QStringLiteral("ItemType"), fItemType));
    fItemUnit = filer.ReadString(QStringLiteral("ItemUnit"), fItemUnit);
    fVisible = filer.ReadBool(QStringLiteral("Visible"), fVisible);
}

// Any kind of entry may be the source. From one that is no line just the common part is taken, and
// visibility, type and unit stay as they are.
void THourvaneInvoiceItem::Assign(const THourvaneInvoiceCustomItem& source)
{
    THourvaneInvoiceCustomItem::Assign(source);
    if (const auto* line = dynamic_cast<const THourvaneInvoiceItem*>(&source)) {
        SetVisible(line->fVisible);
        SetItemType(line->fItemType);
        SetItemUnit(line->fItemUnit);
    }
}

bool THourvaneInvoiceItem::SameValues(const THourvaneInvoiceItem& other) const
{
    return THourvaneInvoiceCustomItem::SameValues(other) && fItemType == other.fItemType &&
           fItemUnit == other.fItemUnit && fVisible == other.fVisible;
}

// --- THourvaneInvoiceActivity ---

void THourvaneInvoiceActivity::WriteToFiler(TTreeFilerNode& filer) const
{
    THourvaneInvoiceCustomItem::WriteToFiler(filer);
    filer.WriteDouble(QStringLiteral("StartTime"), fStartTime);
    // Stored as unsigned, so that an id with its top bit set has no minus sign; the reader casts
    // it back to the same signed value.
    filer.WriteString(QStringLiteral("SourceID"), HexId(static_cast<uint64_t>(fSourceID)));
}

void THourvaneInvoiceActivity::ReadFromFiler(TTreeFilerNode& filer)
{
    THourvaneInvoiceCustomItem::ReadFromFiler(filer);
    fStartTime = filer.ReadDouble(QStringLiteral("StartTime"), fStartTime);
    // Copies of older files carry no source id: 0, which no activity has.
    const QString source = filer.ReadString(QStringLiteral("SourceID"), QString());
    if (source.isEmpty()) {
        fSourceID = 0;
        return;
    }
    // Text that is present but no number stops the reading with an exception, instead of passing
    // for a copy without a source.
    uint64_t value = 0;
    if (!TryStrToUInt64(source, value))
        throw NotAnIntegerError(source);
    fSourceID = static_cast<int64_t>(value);
}

void THourvaneInvoiceActivity::Assign(const THourvaneInvoiceCustomItem& source)
{
    THourvaneInvoiceCustomItem::Assign(source);
    if (const auto* copy = dynamic_cast<const THourvaneInvoiceActivity*>(&source))
        SetStartTime(copy->fStartTime);
}

// Tells whether the source still stands as it was billed: same invoice number, same id, and time
// and price within the tolerances. A source of 3600 seconds that now has 3601 still passes, one
// with 3602 does not. The slack is also needed because TakeActivity rounds the time, which alone
// can move a copy by half a second.
bool THourvaneInvoiceActivity::Equal(const THourvaneActivity& activity) const
{
    const QString number = fInvoice ? fInvoice->Number() : QString();
    // A hair above one second, so that a source moved by exactly a second is not told apart
    // by the rounding of the day fractions.
    // The price the copy took from its activity: a price edited on the invoice alone (older
    // files) is the invoice's, and a restored draft bills it again whatever the activity says.
    return activity.InvoiceNumber() == number && activity.ID() == fSourceID &&
           std::fabs(activity.Duration() - Duration()) <= OneSecond * (1 + 1e-9) &&
           std::fabs(activity.Price() - fOriginalPrice) <= PriceTolerance;
}

bool THourvaneInvoiceActivity::SameValues(const THourvaneInvoiceActivity& other) const
{
    return THourvaneInvoiceCustomItem::SameValues(other) &&
           SameStored(fStartTime, other.fStartTime) && fSourceID == other.fSourceID;
}

// --- THourvaneInvoiceCustomItemList ---

THourvaneInvoiceCustomItem* THourvaneInvoiceCustomItemList::InvoiceItem(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return fItems[static_cast<size_t>(index)].get();
}

// Compares addresses, not values, so two entries with equal contents stay distinct. An entry of
// another list, or null, gives -1.
int THourvaneInvoiceCustomItemList::IndexOf(const THourvaneInvoiceCustomItem* item) const
{
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

// Speaks for the invoice just when this is one of its own two lists. A separate list made for the
// same invoice can be filled without anyone hearing of it.
void THourvaneInvoiceCustomItemList::Announce() const
{
    if (fInvoice && (this == &fInvoice->Items() || this == &fInvoice->Activities()))
        fInvoice->Announce();
}

void THourvaneInvoiceCustomItemList::Delete(int index)
{
    // Called for its range check alone: erasing at an index outside the vector would be undefined.
    InvoiceItem(index);
    fItems.erase(fItems.begin() + index);
    Announce();
}

// Frees the entry when it is found, so the caller's pointer must not be used after true. An entry
// of another list is left alone.
bool THourvaneInvoiceCustomItemList::Remove(const THourvaneInvoiceCustomItem* item)
{
    const int i = IndexOf(item);
    if (i < 0)
        return false;
    Delete(i);
    return true;
}

// An empty list returns early, so that nothing is announced when nothing changes.
void THourvaneInvoiceCustomItemList::Clear()
{
    if (fItems.empty())
        return;
    fItems.clear();
    Announce();
}

// Takes ownership and returns a pointer that stays valid until the entry is removed: entries sit
// behind unique_ptr, so growing the vector does not move them. ComputeInvoiceEntries counts on
// this when it inserts lines while holding pointers to others. The index is clamped into the list,
// and the item must not be null.
THourvaneInvoiceCustomItem*
THourvaneInvoiceCustomItemList::InsertEntry(int index,
                                            std::unique_ptr<THourvaneInvoiceCustomItem> item)
{
    index = std::clamp(index, 0, Count());
    THourvaneInvoiceCustomItem* raw = item.get();
    // Set before the entry is handed out, so that the caller's later changes to it find their way
    // to the invoice.
    raw->fOwner = this;
    fItems.insert(fItems.begin() + index, std::move(item));
    Announce();
    return raw;
}

// Counts all entries of the list. The invoice's own Totals leaves out lines without a task, so the
// two may differ for the same lines.
TInvoiceMoneyTotals THourvaneInvoiceCustomItemList::Totals() const
{
    TInvoiceMoneyTotals totals;
    for (const auto& item : fItems)
        totals.Add(item->Total(), item->VAT());
    return totals;
}

double THourvaneInvoiceCustomItemList::TotalExclVAT() const
{
    return Totals().ExclVAT();
}

double THourvaneInvoiceCustomItemList::TotalVAT() const
{
    return Totals().VAT();
}

double THourvaneInvoiceCustomItemList::TotalIncVAT() const
{
    return Totals().IncVAT();
}

void THourvaneInvoiceCustomItemList::WriteToFiler(TTreeFilerNode& filer) const
{
    // Cleared first, or a list that became shorter would leave its former last entries in the
    // node.
    filer.RemoveChilds();
    for (int i = 0; i < Count(); ++i)
        fItems[static_cast<size_t>(i)]->WriteToFiler(*filer.AddUnChecked(ItemNodeName, i));
}

// Replaces the contents in the order of the nodes. NewEntry supplies the kind of entry the list
// holds, so one loop serves lines and copies.
void THourvaneInvoiceCustomItemList::ReadFromFiler(TTreeFilerNode& filer)
{
    Clear();
    const int count = filer.NodeCount();
    fItems.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        InsertEntry(Count(), NewEntry())->ReadFromFiler(*filer.GetNodeByIndex(i));
}

// Only entries with a live link to the project are touched; one that merely carries its name
// already has what it needs.
void THourvaneInvoiceCustomItemList::DetachProject(const THourvaneProject* project)
{
    for (const auto& item : fItems)
        if (item->Project() == project)
            item->DetachProject();
}

// --- THourvaneInvoiceItemList ---

std::unique_ptr<THourvaneInvoiceCustomItem> THourvaneInvoiceItemList::NewEntry() const
{
    // Add and InvoiceItem of this list cast without a check, relying on this factory. An entry of
    // another kind put into the list would make those casts undefined.
    return std::make_unique<THourvaneInvoiceItem>(fInvoice);
}

THourvaneInvoiceItem* THourvaneInvoiceItemList::InvoiceItem(int index) const
{
    return static_cast<THourvaneInvoiceItem*>(THourvaneInvoiceCustomItemList::InvoiceItem(index));
}

THourvaneInvoiceItem* THourvaneInvoiceItemList::Add()
{
    return static_cast<THourvaneInvoiceItem*>(InsertEntry(Count(), NewEntry()));
}

// Places a time line ahead of the first line the user entered, so computed lines stay together
// above the manual ones. With two time lines followed by one manual line the position is 2;
// without a manual line it goes to the end.
THourvaneInvoiceItem* THourvaneInvoiceItemList::Insert()
{
    int position = Count();
    for (int i = 0; i < Count(); ++i)
        if (InvoiceItem(i)->ItemType() == iiuAmount) {
            position = i;
            break;
        }
    return static_cast<THourvaneInvoiceItem*>(InsertEntry(position, NewEntry()));
}

bool THourvaneInvoiceItemList::SameValues(const THourvaneInvoiceItemList& other) const
{
    return SameEntries(*this, other);
}

// --- THourvaneInvoiceActivityList ---

std::unique_ptr<THourvaneInvoiceCustomItem> THourvaneInvoiceActivityList::NewEntry() const
{
    // Same rule as for the lines: the casts of this list hold because its entries come from here.
    return std::make_unique<THourvaneInvoiceActivity>(fInvoice);
}

THourvaneInvoiceActivity* THourvaneInvoiceActivityList::InvoiceItem(int index) const
{
    return static_cast<THourvaneInvoiceActivity*>(
        THourvaneInvoiceCustomItemList::InvoiceItem(index));
}

THourvaneInvoiceActivity* THourvaneInvoiceActivityList::Add()
{
    return static_cast<THourvaneInvoiceActivity*>(InsertEntry(Count(), NewEntry()));
}

THourvaneInvoiceActivity*
THourvaneInvoiceActivityList::AddActivity(const THourvaneActivity& activity)
{
    // The copy heard once, whole.
    const TEventBatch batch(
        EventsOf(fInvoice && fInvoice->Listed() ? fInvoice->Hourvane() : nullptr));
    THourvaneInvoiceActivity* copy = Add();
    const THourvaneProject* project = activity.Project();
    copy->SetDescription(activity.Description());
    // The VAT belongs to the project's task, not to the activity, and is looked up by the task's
    // name; an activity without a project gets 0.
    copy->TakeActivity(activity, project ? project->Tasks().GetVAT(activity.TaskName()) : 0.0);
    return copy;
}

// Overwrites the copy with the activity's present state. Price and original price end up equal,
// and so do the two VAT values, so the copy counts as unedited and its group key follows the
// activity.
void THourvaneInvoiceActivity::TakeActivity(const THourvaneActivity& activity, double vat)
{
    SetProject(activity.Project());
    // The activity's own task type, not the task list's: no lookup of the name.
    SetTaskField(activity.TaskName());
    SetTaskType(activity.TaskType());
    // To the second, as it is listed: the times listed under a line add up to its time.
    SetAmount(WholeSecondHours(activity.DurationHours()));
    SetStartTime(activity.StartTime());
    SetSourceID(activity.ID());
    SetPrice(activity.Price());
    SetVAT(vat);
    SetOriginalPrice(Price());
    SetOriginalVAT(vat);
}

// The result tells whether an activity was released, not whether the copy went: a copy whose
// source is gone is deleted too and gives false. False without any deletion means that the copy is
// not in this list.
bool THourvaneInvoiceActivityList::RemoveActivity(THourvaneInvoiceActivity* copy)
{
    const int i = IndexOf(copy);
    if (i < 0)
        return false;
    bool released = false;
    THourvaneProject* project = copy->FindProject();
    if (project && copy->SourceID() != 0) {
        const QString number = fInvoice ? fInvoice->Number() : QString();
        for (THourvaneActivity* activity : project->Activities()) {
            if (activity->ID() != copy->SourceID())
                continue;
            // An activity that meanwhile went to another invoice stays there.
            if (!fInvoice || activity->InvoiceNumber() == number) {
                activity->SetInvoiceNumber(QString());
                activity->SetModified();
                released = true;
            }
            // The id has been found, and the search ends whether or not the activity was released.
            break;
        }
    }
    // Last, because it frees the copy, whose project and source id are needed above.
    Delete(i);
    return released;
}

// Both counts start at the number of copies and go down as sources turn up. Of 5 copies with 4
// sources found and 3 of those unchanged, missings ends at 1 and errors at 2: a missing source
// counts as an error as well.
void THourvaneInvoiceActivityList::CheckOriginalActivities(int& missings, int& errors) const
{
    missings = Count();
    errors = Count();
    // One id lookup per project instead of a scan of its activities for every copy.
    std::unordered_map<const THourvaneProject*, QHash<int64_t, const THourvaneActivity*>> byID;
    for (int i = 0; i < Count(); ++i) {
        const THourvaneInvoiceActivity* copy = InvoiceItem(i);
        const THourvaneProject* project = copy->FindProject();
        if (!project || copy->SourceID() == 0)
            continue;
        // The table of a project is filled the first time one of its copies comes by; added is
        // false for the later ones.
        auto [it, added] = byID.try_emplace(project);
        if (added) {
            it->second.reserve(project->Activities().Count());
            // The first activity of an id is kept, the same one that a search from the front would
            // find.
            for (const THourvaneActivity* activity : project->Activities())
                if (!it->second.contains(activity->ID()))
                    it->second.insert(activity->ID(), activity);
        }
        const THourvaneActivity* source = it->second.value(copy->SourceID(), nullptr);
        if (!source)
            continue;
        --missings;
        if (copy->Equal(*source))
            --errors;
    }
}

bool THourvaneInvoiceActivityList::SameValues(const THourvaneInvoiceActivityList& other) const
{
    return SameEntries(*this, other);
}

// --- The invoice's lines, prices and totals ---

namespace {

// Adds the copies to the rows, where those of one group share a row. Everything that has to tell
// which line a copy belongs to starts with this same grouping, so that all of them arrive at the
// same rows in the same order.
void GroupCopies(const THourvaneInvoiceActivityList& copies, THourvaneInvoiceGrouping grouping,
                 THourvaneReportItemList& rows)
{
    for (int i = 0; i < copies.Count(); ++i)
        rows.AddInvoiceActivity(*copies.InvoiceItem(i), grouping);
}

// The time line of each row, in row order (null for a row without one): the first line with
// the row's key that no earlier row took. Each line serves one row, so two rows whose keys
// meet (fixed prices summed to the price of another group) never fold into one line.
std::vector<THourvaneInvoiceItem*> LinesOfRows(const THourvaneReportItemList& rows,
                                               const THourvaneInvoiceItemList& lines,
                                               THourvaneInvoiceGrouping grouping)
{
    std::vector<THourvaneInvoiceItem*> result(static_cast<size_t>(rows.Count()), nullptr);
    // Each time line's key made once: rows times lines keys would be made otherwise.
    std::vector<std::pair<THourvaneInvoiceItem*, THourvaneReportKey>> open;
    // Lines the user entered are never offered to a row, so computing cannot overwrite them.
    for (int i = 0; i < lines.Count(); ++i)
        if (THourvaneInvoiceItem* line = lines.InvoiceItem(i); line->ItemType() == iiuTime)
            open.emplace_back(line, line->GroupKey(grouping));
    for (int r = 0; r < rows.Count() && !open.empty(); ++r) {
        const THourvaneReportItem& row = *rows[r];
        // Made from the row's price, not taken from KeyFields, because a line keeps the row's
        // price as its original. For three fixed-price copies of 100 the line holds 300, and just
        // a key with 300 finds it; the key with 100 is the one the copies have.
        const THourvaneReportKey key = InvoiceGroupKey(grouping, row.ProjectName(), row.Task(),
                                                       row.TaskType(), row.Price(), row.VAT());
        // With two rows and two lines of one key, the first row takes the first line and the
        // second row the second. The order of the lines thus decides, and it must not change
        // between computing and looking up.
        for (auto it = open.begin(); it != open.end(); ++it)
            if (THourvaneReportKeyEqual()(it->second, key)) {
                result[static_cast<size_t>(r)] = it->first;
                // Claimed: it serves no later row.
                open.erase(it);
                break;
            }
    }
    return result;
}

} // namespace

// Brings the time lines in step with the copies: group, match, update or insert, and finally drop
// what no group claimed. Lines the user entered are left as they are. The text is set just for a
// new line, so a line that is kept also keeps its wording.
void THourvaneInvoice::ComputeInvoiceEntries(bool clearPrevious)
{
    // Lines computed again as they were change nothing; those that change are heard once.
    const TEventBatch batch(EventsOf(Hourvane()));
    THourvaneInvoiceItemList& lines = *fItems;
    std::vector<THourvaneInvoiceItem*> candidates;
    // Runs backwards because a deletion shifts the lines behind it. Putting each candidate at the
    // front restores the order of the list.
    for (int i = lines.Count() - 1; i >= 0; --i) {
        THourvaneInvoiceItem* line = lines.InvoiceItem(i);
        if (line->ItemType() != iiuTime)
            continue;
        if (clearPrevious)
            lines.Delete(i);
        else
            candidates.insert(candidates.begin(), line);
    }

    // The copies grouped as report rows (ignoring case, in key order).
    THourvaneReportItemList rows(ptpNone, 0);
    GroupCopies(*fActivities, fGrouping, rows);
    // Matched after the deletions, so with clearPrevious no row finds a line and all are made
    // anew, without earlier edits.
    const std::vector<THourvaneInvoiceItem*> found = LinesOfRows(rows, lines, fGrouping);
    for (int r = 0; r < rows.Count(); ++r) {
        const THourvaneReportItem& row = *rows[r];
        const QString projectName = row.ProjectName();
        THourvaneInvoiceItem* line = found[static_cast<size_t>(r)];
        if (line) {
            // What remains among the candidates after the loop is a line whose group is gone.
            candidates.erase(std::remove(candidates.begin(), candidates.end(), line),
                             candidates.end());
        } else {
            line = lines.Insert();
            switch (fGrouping) {
            case iaTask:
                // Both values go in with one call, so a project name that itself contains "%2" is
                // not filled in by the task.
                line->SetDescription(QStringLiteral("%1 (%2)").arg(projectName, row.Task()));
                break;
            case iaProjectPrice:
                line->SetDescription(projectName);
                break;
            case iaPriceOnly:
                line->SetDescription(QStringLiteral("%1 items").arg(row.TotalItems()));
                break;
            }
        }
        // Such a line may cover several projects and names none. The name is emptied separately,
        // since SetProject(nullptr) keeps the old one.
        if (fGrouping == iaPriceOnly) {
            line->SetProject(nullptr);
            line->SetProjectName(QString());
        } else {
            line->SetProject(row.Project());
            line->SetProjectName(projectName);
        }
        line->SetItemType(iiuTime);
        // The type comes from the row. SetTask would look it up by name and could replace it with
        // what the task has today, moving the line to another group key.
        line->SetTaskField(row.Task());
        line->SetTaskType(row.TaskType());
        // Judged before the original values move: an edited price or VAT stays.
        if (!line->PriceModified())
            line->SetPrice(row.Price());
        line->SetOriginalPrice(row.Price());
        if (!line->VATModified())
            line->SetVAT(row.VAT());
        line->SetOriginalVAT(row.VAT());
        // The row counts in days, the line in hours: 0.0625 becomes 1.5.
        line->SetAmount(row.Duration() * 24.0);
    }

    // Empty after clearPrevious, as those lines were deleted at the start.
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        lines.Remove(*it);
}

void THourvaneInvoice::UpdateActivityPrices()
{
    const TEventBatch batch(EventsOf(Hourvane()));
    // Emptied first, so that an edit taken back on a line leaves no entry behind and its copies
    // return to their original price and VAT.
    fPrices.clear();
    fVATs.clear();
    // Each copy takes the edit of the line its group was computed into, found as the
    // computation finds it: a line's own key cannot tell (a fixed-price line holds the sum of
    // its copies, and two groups' lines may meet).
    THourvaneReportItemList rows(ptpNone, 0);
    GroupCopies(*fActivities, fGrouping, rows);
    const std::vector<THourvaneInvoiceItem*> lines = LinesOfRows(rows, *fItems, fGrouping);
    for (int r = 0; r < rows.Count(); ++r) {
        const THourvaneInvoiceItem* line = lines[static_cast<size_t>(r)];
        if (!line)
            continue;
        const THourvaneReportItem& row = *rows[r];
        if (line->PriceModified()) {
            // A fixed-price line bills its copies' prices together; each copy of the group
            // (all of one price) takes an equal share of the edited sum.
            const bool summed = row.TaskType() == ttFixPrice && row.TotalItems() > 0;
            // Stored under the key the copies have, so GetActivityPrice finds it from any copy of
            // the group. Three fixed-price copies of 100 whose line was edited from 300 to 330 get
            // 110 each; for other task types the line's price is already the price of each copy.
            fPrices[row.KeyFields()] = summed ? line->Price() / row.TotalItems() : line->Price();
        }
        if (line->VATModified())
            fVATs[row.KeyFields()] = line->VAT();
    }
    // Only price and VAT are set, not the originals. The group keys rest on the originals, so this
    // can run again and again without moving a copy to another group.
    for (const auto& entry : *fActivities) {
        auto* copy = static_cast<THourvaneInvoiceActivity*>(entry.get());
        copy->SetPrice(GetActivityPrice(*copy));
        copy->SetVAT(GetActivityVAT(*copy));
    }
}

// Takes the price on the line first; for a line the user entered, a closed invoice or one without
// a root nothing else happens before UpdateActivityPrices. Otherwise the row that owns the line is
// looked up, and copies, source activities and the line's original price all move to the new price
// together.
void THourvaneInvoice::PriceLine(THourvaneInvoiceItem& line, double price)
{
    const TEventBatch batch(EventsOf(Hourvane()));
    line.SetPrice(price);
    THourvane* root = Hourvane();
    if (line.ItemType() == iiuTime && IsDraft() && root) {
        THourvaneReportItemList rows(ptpNone, 0);
        GroupCopies(*fActivities, fGrouping, rows);
        const std::vector<THourvaneInvoiceItem*> lines = LinesOfRows(rows, *fItems, fGrouping);
        for (int r = 0; r < rows.Count(); ++r) {
            if (lines[static_cast<size_t>(r)] != &line)
                continue;
            const THourvaneReportItem& row = *rows[r];
            // A fixed-price line bills its copies' prices together.
            const bool summed = row.TaskType() == ttFixPrice && row.TotalItems() > 0;
            // A fixed-price line of three copies set to 330 gives 110 to each, while an hourly
            // line set to 90 gives 90 to each.
            const double each = summed ? price / row.TotalItems() : price;
            const THourvaneReportKey key = row.KeyFields();
            std::unordered_map<const THourvaneProject*, std::unordered_set<int64_t>> sources;
            for (const auto& entry : *fActivities) {
                auto* copy = static_cast<THourvaneInvoiceActivity*>(entry.get());
                // Compared before the copy's original price moves, as that changes its key. The
                // key sought was taken from the row and keeps the old price throughout.
                if (!THourvaneReportKeyEqual()(copy->GroupKey(fGrouping), key))
                    continue;
                if (const THourvaneProject* project = copy->FindProject();
                    project && copy->SourceID() != 0)
                    sources[project].insert(copy->SourceID());
                copy->SetPrice(each);
                copy->SetOriginalPrice(each);
            }
            // Only activities that still carry this invoice's number are repriced; one deleted or
            // billed elsewhere since the copy was made is left alone. Those already at the price
            // are skipped, so they are not marked modified for nothing.
            for (const auto& [project, ids] : sources)
                for (THourvaneActivity* activity : project->Activities())
                    if (ids.count(activity->ID()) && !activity->Deleted() &&
                        activity->InvoiceNumber() == fNumber &&
                        std::fabs(activity->Price() - each) > ModifiedTolerance) {
                        activity->SetPrice(each);
                        activity->SetModified();
                    }
            // The line is the group's own price now, no edit of the invoice alone, and keeps
            // its place, text and VAT when the copies are made again from the activities.
            line.SetOriginalPrice(summed ? each * row.TotalItems() : price);
            // A line serves at most one row, so no later row can match.
            break;
        }
    }
    // Has to come after the originals have moved. The copies now group under the new price, their
    // row meets the line by its new original, and the line no longer counts as edited.
    UpdateActivityPrices();
}

// The edits are those of the last UpdateActivityPrices, under the grouping of that time. A group
// without an edit, or a map not yet filled, gives the price the copy took from its activity.
double THourvaneInvoice::GetActivityPrice(const THourvaneInvoiceActivity& copy) const
{
    const auto it = fPrices.find(copy.GroupKey(fGrouping));
    return it != fPrices.end() ? it->second : copy.OriginalPrice();
}

double THourvaneInvoice::GetActivityVAT(const THourvaneInvoiceActivity& copy) const
{
    const auto it = fVATs.find(copy.GroupKey(fGrouping));
    return it != fVATs.end() ? it->second : copy.OriginalVAT();
}

TInvoiceMoneyTotals THourvaneInvoice::Totals() const
{
    TInvoiceMoneyTotals totals;
    for (const auto& line : *fItems)
        if (!line->Task().isEmpty())
            totals.Add(line->Total(), line->VAT());
    return totals;
}

double THourvaneInvoice::TotalExclVAT() const
{
    return Totals().ExclVAT();
}

double THourvaneInvoice::TotalVAT() const
{
    return Totals().VAT();
}

double THourvaneInvoice::TotalIncVAT() const
{
    return Totals().IncVAT();
}

double THourvaneInvoice::TotalHours() const
{
    double total = 0;
    // Each copy as it is listed, to the second.
    for (const auto& entry : *fActivities)
        total += WholeSecondHours(entry->Amount());
    return total;
}

// Goes from copy to line by way of the row, because a fixed-price line's own key holds the sum and
// no copy has it. The pointers belong to the invoice's lines and last until those are removed.
std::vector<const THourvaneInvoiceItem*> THourvaneInvoice::ActivityLines() const
{
    const THourvaneInvoiceActivityList& copies = *fActivities;
    std::vector<const THourvaneInvoiceItem*> result(static_cast<size_t>(copies.Count()), nullptr);
    THourvaneReportItemList rows(ptpNone, 0);
    GroupCopies(copies, fGrouping, rows);
    const std::vector<THourvaneInvoiceItem*> lines = LinesOfRows(rows, *fItems, fGrouping);
    std::unordered_map<THourvaneReportKey, const THourvaneInvoiceItem*, THourvaneReportKeyHash,
                       THourvaneReportKeyEqual>
        lineOfKey;
    for (int r = 0; r < rows.Count(); ++r)
        if (lines[static_cast<size_t>(r)])
            lineOfKey.emplace(rows[r]->KeyFields(), lines[static_cast<size_t>(r)]);
    // Walks the copies and not the rows, so that the result has one place for each copy in list
    // order, null where its row found no line.
    for (int i = 0; i < copies.Count(); ++i) {
        const auto it = lineOfKey.find(copies[i]->GroupKey(fGrouping));
        if (it != lineOfKey.end())
            result[static_cast<size_t>(i)] = it->second;
    }
    return result;
}

// Works in two passes: copies are first gathered under the row that has their line, then each
// line's cents are shared among its copies. A copy whose row has no line is settled in the first
// pass with its own Total.
std::vector<double> THourvaneInvoice::ActivityTotals() const
{
    const THourvaneInvoiceActivityList& copies = *fActivities;
    std::vector<double> totals(static_cast<size_t>(copies.Count()), 0.0);
    // Each copy's line found as the computation finds it (a line's own key cannot tell).
    THourvaneReportItemList rows(ptpNone, 0);
    GroupCopies(copies, fGrouping, rows);
    const std::vector<THourvaneInvoiceItem*> lines = LinesOfRows(rows, *fItems, fGrouping);
    std::unordered_map<THourvaneReportKey, size_t, THourvaneReportKeyHash, THourvaneReportKeyEqual>
        rowOfKey;
    for (int r = 0; r < rows.Count(); ++r)
        if (lines[static_cast<size_t>(r)])
            rowOfKey.emplace(rows[r]->KeyFields(), static_cast<size_t>(r));
    // One set of copy positions per row, filled in list order; positions rather than amounts, so
    // that the shares can be put back where they belong.
    std::vector<std::vector<size_t>> members(lines.size());
    for (int i = 0; i < copies.Count(); ++i) {
        const THourvaneInvoiceActivity& copy = *copies[i];
        const auto it = rowOfKey.find(copy.GroupKey(fGrouping));
        if (it != rowOfKey.end())
            members[it->second].push_back(static_cast<size_t>(i));
        else
            totals[static_cast<size_t>(i)] = copy.Total();
    }
    std::vector<double> exact;
    for (size_t r = 0; r < members.size(); ++r) {
        if (members[r].empty())
            continue;
        exact.clear();
        for (size_t i : members[r])
            exact.push_back(copies[static_cast<int>(i)]->ExactTotal());
        // The shares are whole cents that add up to the line. For a line of 100.00 with three
        // equal copies, rounding each copy by itself would list 33.33 three times, 99.99 together;
        // here 10000 cents are given out. The exact totals serve as weights and must be in the
        // same order as the members.
        const std::vector<double> shares = ShareCents(MoneyCents(lines[r]->Total()), exact);
        for (size_t k = 0; k < members[r].size(); ++k)
            totals[members[r][k]] = shares[k] / 100.0;
    }
    return totals;
}

// Agrees with the sum of the time lines as long as each copy has a line and each time line has
// copies; a copy without a line adds its own Total.
double THourvaneInvoice::TotalEuroHours() const
{
    TMoneySum total;
    for (double amount : ActivityTotals())
        total.Add(amount);
    return total.Value();
}
