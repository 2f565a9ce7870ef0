/*
 * Decides which activities belong in a report and gathers them, or the copies held by an invoice,
 * into rows. The filter keeps its name lists as bar-delimited text and tests one activity at a
 * time against them. The item list turns each activity or copy into a key, finds the row with that
 * key through a hash table, and adds to it or makes a new one. Sorting waits until a row is read
 * by index or by text key, and a new row discards the sorted order. Rows live in blocks owned by
 * the list, so pointers to them survive growth.
 */
#include "core/model/HourvaneFilter.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneCloudService.h"
#include "core/model/HourvaneInvoiceLine.h"
#include "core/model/HourvaneProject.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace {

// Whether List holds "|" + Name + "|" (exact, case-sensitive), without building that text:
// Match runs for every activity of a report.
bool ContainsDelimited(const QString& list, const QString& name)
{
    const qsizetype n = name.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = list.indexOf(name, from, Qt::CaseSensitive);
        if (at < 0)
            return false;
        // A hit counts only with a bar on both sides. For "Re" in "|Redo|Re|" the hit at 1 fails
        // because 'd' follows it; the search goes on from 2 and accepts the hit at 6.
        if (at > 0 && list[at - 1] == QLatin1Char('|') && at + n < list.size() &&
            list[at + n] == QLatin1Char('|'))
            return true;
        // An empty name matches "||" only.
        from = at + 1;
        // An empty name is found at every position, the end included, so the loop needs this stop
        // once the search start has passed the text.
        if (from > list.size())
            return false;
    }
}

// Keeps the form ContainsDelimited relies on, with a bar before the first name and after each one:
// "Open" gives "|Open|", then "Done" gives "|Open|Done|". A name added twice is merely stored
// twice.
void AppendName(QString& list, const QString& name)
{
    if (list.isEmpty())
        list = QStringLiteral("|");
    list += name;
    list += QLatin1Char('|');
}

// Keys hold prices as whole thousandths so that rounding noise in a double cannot split a row:
// 12.3456 becomes 12346. A price that is not finite counts as 0.
int64_t PriceThousandths(double price)
{
    if (!std::isfinite(price))
        return 0;
    const double scaled = std::nearbyint(price * 1000.0);
    // The limits lie just inside the int64_t range. Casting a double beyond that range is
    // undefined, so larger values are clamped before the cast.
    if (scaled >= 9.2e18)
        return INT64_MAX;
    if (scaled <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(scaled);
}

// A VAT fraction as the invoice lines tell rates apart (an edit below a millionth is none).
int64_t VATMillionthsOf(double vat)
{
    // A rate of 0.19 becomes 190000. The size limit keeps the product at 1e18 or less, which the
    // cast below can hold; beyond it the rate counts as 0.
    if (!std::isfinite(vat) || std::fabs(vat) > 1e12)
        return 0;
    return static_cast<int64_t>(std::nearbyint(vat * 1e6));
}

int CompareText(const QString& a, const QString& b)
{
    // Rows compare many equal or empty texts; names read from the data file share their data.
    if (a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData()))
        return 0;
    // Ignores case, so FoldedHash has to fold case as well: texts that are equal here must hash
    // alike, or one row would be filed twice.
    return a.compare(b, Qt::CaseInsensitive);
}

template <class T> int CompareValue(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// --- THourvaneFilter ---

void THourvaneFilter::AddStatus(const THourvaneStatus& status)
{
    AppendName(fStatus, status.Name());
}

void THourvaneFilter::AddTask(const THourvaneTask& task)
{
    AppendName(fTasks, task.Name());
}

void THourvaneFilter::AddUser(const QString& user)
{
    AppendName(fUsers, user);
}

// Equal ends make Match accept this one week. A week of 0 or less switches the week test off,
// since Match only looks at ends above 0.
void THourvaneFilter::FilterWeek(int32_t week)
{
    fStartWeek = week;
    fEndWeek = week;
}

// The criteria are joined by "and", and the first that fails ends the test. An empty name list or
// a time or week limit of 0 leaves its criterion out.
bool THourvaneFilter::Match(const THourvaneActivity& activity) const
{
    if (!fIncludeInvoiced && !activity.InvoiceNumber().isEmpty())
        return false;
    if (!InStatusTypes(fStatusTypes, activity.StatusType()))
        return false;
    if (!InTaskTypes(fTaskTypes, activity.TaskType()))
        return false;
    if (!fStatus.isEmpty() && !ContainsDelimited(fStatus, activity.Status()))
        return false;
    // An activity without a user name is taken as the cloud account's own, so filtering by that
    // account's name finds it too.
    if (!fUsers.isEmpty()) {
        const QString& user =
            activity.UserName().isEmpty() ? CloudAccountName() : activity.UserName();
        if (!ContainsDelimited(fUsers, user))
            return false;
    }
    // The start is held against the lower limit and the end against the upper one, so an activity
    // that straddles either limit is left out. Both limits themselves are allowed.
    if (fStartTime > 0 && activity.StartTime() < fStartTime)
        return false;
    if (fEndTime > 0 && activity.EndTime() > fEndTime)
        return false;
    if (!fTasks.isEmpty() && !ContainsDelimited(fTasks, activity.TaskName()))
        return false;
    // With start 12 and end 12 only week 12 passes; with start 12 and end 0 week 12 and later ones
    // pass; with start 12 and end 15 the check after this one cuts off week 16.
    if (fStartWeek > 0) {
        const int32_t week = activity.Week();
        if ((fStartWeek == fEndWeek && week != fStartWeek) || week < fStartWeek)
            return false;
    }
    if (fEndWeek > 0 && activity.Week() > fEndWeek)
        return false;
    return true;
}

// --- Report keys ---

namespace {

// Folds each code point as QString's case-insensitive comparison does.
size_t FoldedHash(const QString& text, size_t seed)
{
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = data[i].unicode();
        // ASCII letters are folded by hand, which spares the Unicode table lookup for the bulk of
        // ordinary names and gives the same result as toCaseFolded.
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
            seed = (seed ^ c) * 1099511628211ULL;
            continue;
        }
        // A surrogate pair is joined first, because the folding of a letter outside the 16-bit
        // range is defined for the whole code point. The extra step skips its low half.
        if (QChar::isHighSurrogate(c) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(data[i], data[i + 1]);
            ++i;
        }
        seed = (seed ^ QChar::toCaseFolded(c)) * 1099511628211ULL;
    }
    // Closes each text with a mark, so the split between neighbouring fields matters: task "ab"
    // with status "c" hashes differently from task "a" with status "bc".
    return (seed ^ 0xFF) * 1099511628211ULL;
}

size_t MixHash(size_t seed, uint64_t value)
{
    return (seed ^ value) * 1099511628211ULL;
}

} // namespace

// Whatever goes in here must also be compared by THourvaneReportKeyEqual, with texts folded. A
// field hashed but not compared would let equal keys land in different places.
size_t THourvaneReportKeyHash::operator()(const THourvaneReportKey* key) const
{
    size_t h = 14695981039346656037ULL;
    h = FoldedHash(key->Head, h);
    h = MixHash(h, static_cast<uint32_t>(key->Period));
    h = MixHash(h, static_cast<uint32_t>(key->ProjectIndex));
    h = FoldedHash(key->Task, h);
    h = FoldedHash(key->Status, h);
    h = MixHash(h, static_cast<uint64_t>(key->PriceMilli));
    h = MixHash(h, key->TaskType);
    h = MixHash(h, static_cast<uint64_t>(key->VATMillionths));
    return FoldedHash(key->User, h);
}

bool THourvaneReportKeyEqual::operator()(const THourvaneReportKey* a,
                                         const THourvaneReportKey* b) const
{
    // The numbers come first because they are cheap and settle most mismatches before a text is
    // read.
    return a->Period == b->Period && a->ProjectIndex == b->ProjectIndex &&
           a->PriceMilli == b->PriceMilli && a->TaskType == b->TaskType &&
           a->VATMillionths == b->VATMillionths && CompareText(a->Task, b->Task) == 0 &&
           CompareText(a->Status, b->Status) == 0 && CompareText(a->Head, b->Head) == 0 &&
           CompareText(a->User, b->User) == 0;
}

// --- THourvaneReportItem ---

QString THourvaneReportItem::ProjectName() const
{
    // A row tied to a project shows its current name; the name stored when the row was made serves
    // only rows without a project.
    return fProject ? fProject->Name() : fProjectName;
}

QString THourvaneReportItem::ClientInfo() const
{
    // With a project the text is rebuilt on each call as client name, bar, contact, so later edits
    // show. The bar is there even when the contact is empty. Without a project the stored text is
    // returned as it is.
    if (fProject) {
        const THourvaneClient* client = fProject->Client();
        fClientInfo =
            fProject->ClientName() + QLatin1Char('|') + (client ? client->Contact() : QString());
    }
    return fClientInfo;
}

QString THourvaneReportItem::Client() const
{
    const QString info = ClientInfo();
    // Splits at the first bar: "North|Desk 4" gives "North" here and "Desk 4" in Contact. Text
    // without a bar is all client and no contact.
    const qsizetype bar = info.indexOf(QLatin1Char('|'));
    return bar < 0 ? info : info.left(bar);
}

QString THourvaneReportItem::Contact() const
{
    const QString info = ClientInfo();
    const qsizetype bar = info.indexOf(QLatin1Char('|'));
    return bar < 0 ? QString() : info.mid(bar + 1);
}

QString THourvaneReportItem::PeriodStr() const
{
    return PeriodCaption(fPeriod, fReport ? fReport->PeriodType() : ptpNone, false);
}

QString THourvaneReportItem::PeriodLongStr() const
{
    return PeriodCaption(fPeriod, fReport ? fReport->PeriodType() : ptpNone, true);
}

// Durations are in days and prices per hour, hence the factor 24: a quarter of a day at 80 gives
// 80 * 0.25 * 24 = 480. A fixed price is already the sum over the row's entries.
double THourvaneReportItem::Total() const
{
    switch (fTaskType) {
    case ttStandard:
        return fPrice * fDuration * 24.0;
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        // Report rows add up the budget money of their activities, while invoice rows have only
        // price and duration: the price stands alone when no time was recorded, otherwise it is an
        // hourly rate.
        if (!fInvoiceRow)
            return fBudgetMoney;
        return fDuration == 0 ? fPrice : fPrice * fDuration * 24.0;
    default:
        return 0;
    }
}

QString THourvaneReportItem::Key() const
{
    // Taken from the key, not from fPrice, which grows as fixed prices are added. The text key of
    // a row therefore stays the same while the row fills.
    const double price = static_cast<double>(fKey.PriceMilli) / 1000.0;
    if (fInvoiceRow) {
        const QString priceText = FloatToUserText(price, 3);
        switch (fGrouping) {
        case 0:
            return fKey.Head + QLatin1Char('.') + fKey.Task + QLatin1Char('.') + priceText;
        case 1:
            return fKey.Head + QStringLiteral(".task.") + priceText;
        case 2:
            return QStringLiteral("project.task.") + priceText;
        default:
            return QString();
        }
    }
    // The invoice number takes precedence over the user, just as it does when AddActivity builds
    // the key.
    const THourvaneKeyOptions options = fReport ? fReport->KeyOptions() : 0;
    if (options & koInvoiceNumber)
        return FormatInvoiceActivityKey(fKey.Head, fKey.ProjectIndex, fKey.Period, fKey.Task,
                                        fKey.Status, price, fKey.TaskType);
    return FormatActivityKey(fKey.ProjectIndex, fKey.Period, fKey.Task, fKey.Status, price,
                             fKey.TaskType, fKey.User, (options & koUser) != 0);
}

// --- THourvaneReportItemList ---

THourvaneReportItemList::THourvaneReportItemList(THourvanePeriodType periodType,
                                                 THourvaneKeyOptions keyOptions)
    : fPeriodType(periodType), fKeyOptions(keyOptions)
{
}

THourvaneReportItemList::~THourvaneReportItemList() = default;

// Rebuilds the sorted order only when needed. NewRow empties fOrder, so its size differs from the
// row count until this has run; adding to an existing row leaves the key, and so the order, as it
// was.
void THourvaneReportItemList::Ordered() const
{
    if (fOrder.size() == fRowCount)
        return;
    // The texts of the rows are ranked once (there are few different ones), so that sorting
    // the rows compares numbers only.
    struct TTextId
    {
        const QChar* Data;
        qsizetype Size;
        bool operator==(const TTextId&) const = default;
    };
    struct TTextIdHash
    {
        size_t operator()(const TTextId& id) const
        {
            return std::hash<const void*>()(id.Data) ^ static_cast<size_t>(id.Size);
        }
    };
    std::unordered_map<TTextId, uint32_t, TTextIdHash> ids;
    std::vector<const QString*> texts;
    // Most rows share a few texts: the last id of each is kept at hand.
    struct TRecentText
    {
        // No text has size -1, so an unused slot can never match, not even an empty text, whose id
        // is null with size 0.
        TTextId Id{nullptr, -1};
        uint32_t Value = 0;
    };
    std::array<TRecentText, 64> recent{};
    auto idOf = [&](const QString& text) {
        // Empty texts may have different data pointers; giving them one null id keeps them
        // together.
        const TTextId id{text.isEmpty() ? nullptr : text.constData(), text.size()};
        // Aligned data has little variety in its lowest address bits, so they are dropped before
        // choosing one of the 64 slots. Texts that share a slot just push each other out and fall
        // back to the map.
        TRecentText& slot = recent[(reinterpret_cast<uintptr_t>(id.Data) >> 4) % recent.size()];
        if (slot.Id == id)
            return slot.Value;
        // Ids count up from 0 in step with texts, so an id is also the index of its text. The
        // pointers kept there refer to strings inside the rows' keys, which must not change during
        // the sort.
        auto [it, added] = ids.try_emplace(id, static_cast<uint32_t>(texts.size()));
        if (added)
            texts.push_back(&text);
        slot = {id, it->second};
        return it->second;
    };
    // The four text fields first hold ids, which say nothing about order, and are turned into
    // ranks before the rows are sorted.
    struct TSortKey
    {
        uint32_t Head;
        int32_t Period;
        int32_t ProjectIndex;
        uint32_t Task;
        uint32_t Status;
        int64_t PriceMilli;
        uint8_t TaskType;
        int64_t VATMillionths;
        uint32_t User;
        THourvaneReportItem* Row;
    };
    std::vector<TSortKey> keys;
    keys.reserve(fRowCount);
    for (size_t r = 0; r < fRowCount; ++r) {
        const THourvaneReportItem& row = Row(r);
        const THourvaneReportKey& k = row.fKey;
        keys.push_back({idOf(k.Head), k.Period, k.ProjectIndex, idOf(k.Task), idOf(k.Status),
                        k.PriceMilli, k.TaskType, k.VATMillionths, idOf(k.User),
                        const_cast<THourvaneReportItem*>(&row)});
    }
    std::vector<uint32_t> byText(texts.size());
    for (uint32_t i = 0; i < byText.size(); ++i)
        byText[i] = i;
    std::sort(byText.begin(), byText.end(),
              [&](uint32_t a, uint32_t b) { return CompareText(*texts[a], *texts[b]) < 0; });
    // Texts that differ only in case get one rank. With ids 0 "b", 1 "A" and 2 "a", the sorted ids
    // are 1 and 2 in either order, then 0; ids 1 and 2 get rank 0 and id 0 gets rank 2.
    std::vector<uint32_t> rank(texts.size());
    for (size_t i = 0; i < byText.size(); ++i)
        rank[byText[i]] = i > 0 && CompareText(*texts[byText[i - 1]], *texts[byText[i]]) == 0
                              ? rank[byText[i - 1]]
                              : static_cast<uint32_t>(i);
    for (TSortKey& key : keys) {
        key.Head = rank[key.Head];
        key.Task = rank[key.Task];
        key.Status = rank[key.Status];
        key.User = rank[key.User];
    }
    // The order of the fields here is the order of the report: head, period and project first,
    // then task, status, price, task type, VAT rate and user.
    std::sort(keys.begin(), keys.end(), [](const TSortKey& a, const TSortKey& b) {
        return std::tie(a.Head, a.Period, a.ProjectIndex, a.Task, a.Status, a.PriceMilli,
                        a.TaskType, a.VATMillionths,
                        a.User) < std::tie(b.Head, b.Period, b.ProjectIndex, b.Task, b.Status,
                                           b.PriceMilli, b.TaskType, b.VATMillionths, b.User);
    });
    fOrder.clear();
    fOrder.reserve(keys.size());
    for (const TSortKey& key : keys)
        fOrder.push_back(key.Row);
}

// Walks on from the slot the hash points to until it meets the key or an empty slot. This needs a
// table size that is a power of two, for the mask, and at least one free slot, both of which
// NewRow maintains.
THourvaneReportItem* THourvaneReportItemList::FindRow(const THourvaneReportKey& key,
                                                      size_t hash) const
{
    // Before the first row there is no table, and size minus one would wrap around.
    if (fTable.empty())
        return nullptr;
    const size_t mask = fTable.size() - 1;
    // Comparing the stored hash first avoids comparing texts for rows that merely share a stretch
    // of the table.
    for (size_t i = hash & mask; THourvaneReportItem* row = fTable[i]; i = (i + 1) & mask)
        if (row->fHash == hash && THourvaneReportKeyEqual()(&row->fKey, &key))
            return row;
    return nullptr;
}

// The caller must have found no row for this key, and the hash must be the key's own, since no
// check for duplicates is made here.
THourvaneReportItem* THourvaneReportItemList::NewRow(THourvaneReportKey&& key, size_t hash)
{
    // Keeps the table at most half full so that searches stay short and always end. The first row
    // creates 64 slots; the 33rd needs 66, so the table doubles to 128.
    if ((fRowCount + 1) * 2 > fTable.size()) {
        std::vector<THourvaneReportItem*> table(std::max<size_t>(64, fTable.size() * 2));
        const size_t mask = table.size() - 1;
        for (size_t r = 0; r < fRowCount; ++r) {
            THourvaneReportItem& row = Row(r);
            // Every row is placed anew because the mask has changed; its stored hash saves reading
            // the key again.
            size_t i = row.fHash & mask;
            while (table[i])
                i = (i + 1) & mask;
            table[i] = &row;
        }
        fTable.swap(table);
    }
    // A further block is added instead of enlarging one array, because fTable, fOrder and fRecent
    // hold plain pointers to rows. It has to exist before Row is asked for the new index.
    if (fRowCount == fRowBlocks.size() * RowsPerBlock)
        fRowBlocks.push_back(std::make_unique<THourvaneReportItem[]>(RowsPerBlock));
    THourvaneReportItem& row = Row(fRowCount++);
    row.fReport = this;
    row.fHash = hash;
    row.fKey = std::move(key);
    // Worked out after the growth step, which may have replaced the table.
    const size_t mask = fTable.size() - 1;
    size_t i = hash & mask;
    while (fTable[i])
        i = (i + 1) & mask;
    fTable[i] = &row;
    // The new row may belong anywhere in the order, so the next read has to sort again.
    fOrder.clear();
    return &row;
}

// Remembers the answer for the last project, as activities tend to come in runs of one project.
// The project must not be null, and a changed price option is not noticed until another project
// has been asked about.
bool THourvaneReportItemList::HidesPrices(const THourvaneProject* project)
{
    if (project != fPriceProject) {
        fPriceProject = project;
        fPriceProjectHides = project->CloudSettings().PriceOption() == poNone;
    }
    return fPriceProjectHides;
}

// The index is a position in the sorted order, so it can mean another row after one has been
// added. The list keeps ownership of the row.
THourvaneReportItem* THourvaneReportItemList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    Ordered();
    return fOrder[static_cast<size_t>(index)];
}

// Builds the text key of one row after another, so the cost grows with the number of rows. The
// first match in sorted order wins; no match gives null.
THourvaneReportItem* THourvaneReportItemList::GetItemByKey(const QString& key) const
{
    Ordered();
    for (THourvaneReportItem* row : fOrder)
        if (row->Key().compare(key, Qt::CaseInsensitive) == 0)
            return row;
    return nullptr;
}

// Must choose its fields exactly as AddActivity does, or the key would not match the row the
// activity was added to. The VAT rate keeps its default, since activities are not split by it.
THourvaneReportKey THourvaneReportItemList::ActivityKey(const THourvaneActivity& activity) const
{
    THourvaneReportKey key;
    if (fKeyOptions & koInvoiceNumber)
        key.Head = activity.InvoiceNumber();
    key.Period = activity.Period(fPeriodType);
    key.ProjectIndex = activity.Project()->Index();
    key.Task = activity.TaskName();
    key.Status = activity.Status();
    key.PriceMilli = PriceThousandths(activity.Price());
    key.TaskType = activity.TaskType();
    if ((fKeyOptions & koUser) && !(fKeyOptions & koInvoiceNumber))
        key.User = activity.UserName();
    return key;
}

namespace {

// Same text by identity: equal sizes and the same data (or both empty). The names of
// activities read from one data file share their data, so this settles most comparisons.
bool SameData(const QString& a, const QString& b)
{
    // False does not prove that the texts differ, only that they are not the same data. Callers
    // must then fall back on a real comparison.
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Used only to pick a slot in fRecent, so a collision costs a lookup and never leads to a wrong
// row.
size_t Mix(size_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
    return h;
}

} // namespace

// Looks in fRecent first, then in the hash table, and makes a row only when both fail. Deleted
// activities add nothing.
void THourvaneReportItemList::AddActivity(const THourvaneActivity& activity)
{
    if (activity.Deleted())
        return;
    THourvaneProject* project = activity.Project();
    // A project that hides its prices shows 0 in every row, also where fixed prices add up.
    const double shownPrice = HidesPrices(project) ? 0.0 : activity.Price();
    const bool byInvoice = (fKeyOptions & koInvoiceNumber) != 0;
    const bool byUser = (fKeyOptions & koUser) != 0 && !byInvoice;
    const QString empty;
    const QString& head = byInvoice ? activity.InvoiceNumber() : empty;
    const QString& user = byUser ? activity.UserName() : empty;
    const int32_t period = activity.Period(fPeriodType);
    const int32_t projectIndex = project->Index();
    // The key keeps the real price even if the project hides it: hidden prices of 80 and 90 still
    // give two rows, both showing 0.
    const int64_t price = PriceThousandths(activity.Price());

    // Activities come by project and in time order, so a few rows take most of them for a
    // while: a row met recently is found by the identity of the values, without reading texts.
    size_t identity = Mix(Mix(Mix(0, reinterpret_cast<uintptr_t>(activity.TaskName().constData())),
                              reinterpret_cast<uintptr_t>(activity.Status().constData())),
                          static_cast<uint64_t>(price));
    identity =
        Mix(Mix(Mix(identity, static_cast<uint32_t>(period)), static_cast<uint32_t>(projectIndex)),
            reinterpret_cast<uintptr_t>(head.constData()) ^
                (reinterpret_cast<uintptr_t>(user.constData()) << 1) ^ activity.TaskType());
    // A reference to the slot itself, so assigning to it further down is what remembers the row.
    THourvaneReportItem*& recent = fRecent[identity % fRecent.size()];
    THourvaneReportItem* row = recent;
    if (row) {
        // Different values can fall into the same slot, so each part of the key is checked before
        // the row is accepted.
        const THourvaneReportKey& k = row->fKey;
        if (k.Period != period || k.ProjectIndex != projectIndex || k.PriceMilli != price ||
            k.TaskType != activity.TaskType() || !SameData(k.Task, activity.TaskName()) ||
            !SameData(k.Status, activity.Status()) || !SameData(k.Head, head) ||
            !SameData(k.User, user))
            row = nullptr;
    }
    if (!row) {
        THourvaneReportKey key;
        key.Head = head;
        key.Period = period;
        key.ProjectIndex = projectIndex;
        key.Task = activity.TaskName();
        key.Status = activity.Status();
        key.PriceMilli = price;
        key.TaskType = activity.TaskType();
        key.User = user;
        const size_t hash = THourvaneReportKeyHash()(&key);
        row = FindRow(key, hash);
        if (!row) {
            row = NewRow(std::move(key), hash);
            row->fProject = project;
            row->fProjectName = project->Name();
            row->fTask = activity.TaskName();
            row->fStatus = activity.Status();
            row->fUser = activity.UserName();
            row->fVAT = -1;
            row->fPrice = shownPrice;
            row->fPeriod = period;
            row->fStartTime = activity.StartTime();
            row->fEndTime = activity.EndTime();
            row->fDuration = activity.Duration();
            row->fTaskType = activity.TaskType();
            row->fInvoiceNumber = activity.InvoiceNumber();
            // A price shown as 0 must not reveal the amount through the budget money, so that
            // stays 0 as well.
            if (activity.TaskType() == ttBudget)
                row->fBudgetMoney = shownPrice == 0 ? 0.0 : activity.Euro();
            recent = row;
            // The new row already holds this activity's time and money; going on to the sums below
            // would count it twice.
            return;
        }
        // Only a row that holds these very texts may answer by identity later.
        if (SameData(row->fKey.Task, activity.TaskName()) &&
            SameData(row->fKey.Status, activity.Status()) && SameData(row->fKey.Head, head) &&
            SameData(row->fKey.User, user))
            recent = row;
    }
    const double end = activity.EndTime();
    // The row's span widens while the durations add up, so gaps between activities are not
    // counted: 9 to 10 and 14 to 15 give a span of 9 to 15 but two hours.
    row->fDuration += activity.Duration();
    row->fStartTime = std::min(row->fStartTime, activity.StartTime());
    row->fEndTime = std::max(row->fEndTime, end);
    // Two fixed prices of 100 show as 200 while the key stays at 100000 thousandths, so a third of
    // 100 still finds this row. An hourly price is a rate and is left alone.
    if (activity.TaskType() == ttFixPrice)
        row->fPrice += shownPrice;
    else if (activity.TaskType() == ttBudget && shownPrice != 0)
        row->fBudgetMoney += activity.Euro();
}

void THourvaneReportItemList::AddActivities(const THourvaneActivityList& activities)
{
    for (const THourvaneActivity* activity : activities)
        AddActivity(*activity);
}

void THourvaneReportItemList::AddActivities(const THourvaneActivityListOwner& activities)
{
    for (const THourvaneActivity* activity : activities)
        AddActivity(*activity);
}

// Grouping 0 separates by project and task, 1 by project and 2 by neither; price, task type and
// VAT rate separate rows in all three. Projects are told apart by the name in the copy.
THourvaneReportKey THourvaneReportItemList::InvoiceCopyKey(const TInvoiceCopy& copy, int grouping)
{
    THourvaneReportKey key;
    key.PriceMilli = PriceThousandths(copy.OriginalPrice);
    // Hourly, fixed-price and budget work are billed differently, and a row bills one VAT
    // rate: neither ever shares a row.
    key.TaskType = copy.TaskType;
    // Rates of 0.19 and 0.07 become 190000 and 70000 and so get separate rows.
    key.VATMillionths = VATMillionthsOf(copy.OriginalVAT);
    switch (grouping) {
    case 0:
        key.Head = copy.ProjectName;
        key.Task = copy.Task;
        break;
    case 1:
        key.Head = copy.ProjectName;
        break;
    case 2:
        break;
    default:
        // Any other grouping puts every copy into one row.
        key.PriceMilli = 0;
        key.TaskType = 0;
        key.VATMillionths = 0;
        break;
    }
    return key;
}

// The first copy supplies the row's project, task, price and rate; with a coarser grouping, later
// copies of other tasks join without changing them.
void THourvaneReportItemList::AddInvoiceCopy(const TInvoiceCopy& copy, int grouping)
{
    THourvaneReportKey key = InvoiceCopyKey(copy, grouping);
    const size_t hash = THourvaneReportKeyHash()(&key);
    THourvaneReportItem* row = FindRow(key, hash);
    if (!row) {
        row = NewRow(std::move(key), hash);
        row->fInvoiceRow = true;
        row->fGrouping = grouping;
        row->fProject = copy.Project;
        row->fProjectName = copy.ProjectName;
        row->fTask = copy.Task;
        row->fPrice = copy.OriginalPrice;
        row->fVAT = copy.OriginalVAT;
        row->fTaskType = copy.TaskType;
        row->fStartTime = copy.StartTime;
        row->fEndTime = copy.StartTime + copy.Duration;
    } else if (copy.TaskType == ttFixPrice) {
        // Reached only for a row that already existed, because a new one has just taken this
        // copy's price.
        row->fPrice += copy.OriginalPrice;
    }
    // Runs for new rows too, which is why the block above sets no duration. The test relies on the
    // enum's order: a task type placed after ttBudget adds no time.
    if (copy.TaskType <= ttBudget)
        row->fDuration += copy.Duration;
    row->fStartTime = std::min(row->fStartTime, copy.StartTime);
    row->fEndTime = std::max(row->fEndTime, copy.StartTime + copy.Duration);
    ++row->fTotalItems;
}

// Goes through the plain value struct so that copies from an invoice and copies given as values
// are grouped by the same code.
void THourvaneReportItemList::AddInvoiceActivity(const THourvaneInvoiceActivity& copy,
                                                 THourvaneInvoiceGrouping grouping)
{
    TInvoiceCopy values;
    values.Project = copy.Project();
    values.ProjectName = copy.ProjectName();
    values.Task = copy.Task();
    values.OriginalPrice = copy.OriginalPrice();
    values.OriginalVAT = copy.OriginalVAT();
    values.TaskType = copy.TaskType();
    values.StartTime = copy.StartTime();
    values.Duration = copy.Duration();
    AddInvoiceCopy(values, grouping);
}
