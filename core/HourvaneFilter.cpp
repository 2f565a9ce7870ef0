/*
 * Decides which activities belong in a report and gathers them into rows. Match checks an activity
 * against the filter's name lists, types, times and weeks; AddActivity and AddInvoiceCopy do not
 * filter, they build a key and merge whatever has an equal key into one row.
 * THourvaneReportKeyLess decides both what counts as equal and how rows are sorted. The list owns
 * its rows in fRows; fOrder is an index into them, dropped when a row is added and rebuilt at the
 * next GetItem. A row points back to its list for the period type and key options, so it must not
 * outlive it.
 */
#include "core/HourvaneFilter.h"

#include "core/HourvaneCloudService.h"
#include "core/HourvaneProject.h"
#include "platform/Exceptions.h"

#include <cmath>

namespace {

// Whether List holds "|" + Name + "|" (exact, case-sensitive), without building that text:
// Match runs for every activity of a report.
bool ContainsDelimited(const QString& list, const QString& name)
{
    // Looks for the bare name and then checks the bars around it: in "|Anna|Ann|" Ann is found at
    // 1, rejected because an "a" follows, and found again at 6 between two bars.
    const qsizetype n = name.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = list.indexOf(name, from, Qt::CaseSensitive);
        if (at < 0)
            return false;
        if (at > 0 && list[at - 1] == QLatin1Char('|') && at + n < list.size() &&
            list[at + n] == QLatin1Char('|'))
            return true;
        // An empty name matches "||" only.
        from = at + 1;
        if (from > list.size())
            return false;
    }
}

// Ann and then Bo give "|Ann|Bo|", with a bar on both sides of each name as ContainsDelimited
// needs. Even an empty name makes the list non-empty, and Match then starts to test it.
void AppendName(QString& list, const QString& name)
{
    if (list.isEmpty())
        list = QStringLiteral("|");
    list += name;
    list += QLatin1Char('|');
}

// Whole thousandths let prices compare exactly as keys: 12.3456 becomes 12346. NaN would break the
// map's ordering and a value beyond int64_t must not be cast, so non-finite prices give 0 and huge
// ones the limits.
int64_t PriceThousandths(double price)
{
    if (!std::isfinite(price))
        return 0;
    const double scaled = std::nearbyint(price * 1000.0);
    if (scaled >= 9.2e18)
        return INT64_MAX;
    if (scaled <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(scaled);
}

int CompareText(const QString& a, const QString& b)
{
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

void THourvaneFilter::FilterWeek(int32_t week)
{
    fStartWeek = week;
    fEndWeek = week;
}

// Empty name lists and times or weeks of 0 switch their test off; every test that is on must pass.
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
    if (!fUsers.isEmpty()) {
        // An activity without a user name is tested under the cloud account's name.
        const QString& user =
            activity.UserName().isEmpty() ? CloudAccountName() : activity.UserName();
        if (!ContainsDelimited(fUsers, user))
            return false;
    }
    // The whole activity must lie inside the span: one that starts before fStartTime or ends after
    // fEndTime is left out, even when part of it falls within.
    if (fStartTime > 0 && activity.StartTime() < fStartTime)
        return false;
    if (fEndTime > 0 && activity.EndTime() > fEndTime)
        return false;
    if (!fTasks.isEmpty() && !ContainsDelimited(fTasks, activity.TaskName()))
        return false;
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

bool THourvaneReportKeyLess::operator()(const THourvaneReportKey& a,
                                        const THourvaneReportKey& b) const
{
    // The first field that differs decides, so this order is the order of the report's rows. Text
    // ignores case: tasks Design and design fall into one row, which keeps the spelling of the
    // activity that came first.
    int c = CompareText(a.Head, b.Head);
    if (c == 0)
        c = CompareValue(a.Period, b.Period);
    if (c == 0)
        c = CompareValue(a.ProjectIndex, b.ProjectIndex);
    if (c == 0)
        c = CompareText(a.Task, b.Task);
    if (c == 0)
        c = CompareText(a.Status, b.Status);
    if (c == 0)
        c = CompareValue(a.PriceMilli, b.PriceMilli);
    if (c == 0)
        c = CompareValue(a.TaskType, b.TaskType);
    if (c == 0)
        c = CompareText(a.User, b.User);
    return c < 0;
}

// --- THourvaneReportItem ---

QString THourvaneReportItem::ProjectName() const
{
    return fProject ? fProject->Name() : fProjectName;
}

QString THourvaneReportItem::ClientInfo() const
{
    return fClientInfo;
}

QString THourvaneReportItem::Client() const
{
    // "Client A|Ann" gives Client A here and Ann in Contact; without a bar the whole text is the
    // client.
    const QString info = ClientInfo();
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

double THourvaneReportItem::Total() const
{
    // Durations are in days and prices per hour: 80 for 0.25 days is 80 × 0.25 × 24 = 480. A
    // budget without time spent counts as its full price.
    switch (fTaskType) {
    case ttStandard:
        return fPrice * fDuration * 24.0;
    case ttFixPrice:
        return fPrice;
    case ttBudget:
        return fDuration == 0 ? fPrice : fPrice * fDuration * 24.0;
    default:
        return 0;
    }
}

QString THourvaneReportItem::Key() const
{
    // The price comes from the key and not from fPrice, which adds up in fixed-price rows and is 0
    // when the project hides prices; the key must stay the same as activities are added.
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
    const THourvaneKeyOptions options = fReport ? fReport->KeyOptions() : 0;
    // The invoice number takes precedence over the user, as in ActivityKey, which leaves User
    // empty in that case.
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

void THourvaneReportItemList::Ordered() const
{
    // Equal sizes mean the index is current, because this code adds rows and removes none. The
    // pointers stay valid as fRows grows, since each row is its own heap object.
    if (fOrder.size() == fRows.size())
        return;
    fOrder.clear();
    fOrder.reserve(fRows.size());
    for (const auto& [key, row] : fRows)
        fOrder.push_back(row.get());
}

THourvaneReportItem* THourvaneReportItemList::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    Ordered();
    return fOrder[static_cast<size_t>(index)];
}

THourvaneReportItem* THourvaneReportItemList::GetItemByKey(const QString& key) const
{
    for (const auto& [rowKey, row] : fRows)
        if (row->Key().compare(key, Qt::CaseInsensitive) == 0)
            return row.get();
    return nullptr;
}

// The activity must belong to a project. Fields that the options leave out stay empty and so do
// not split rows.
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

void THourvaneReportItemList::AddActivity(const THourvaneActivity& activity)
{
    if (activity.Deleted())
        return;
    THourvaneProject* project = activity.Project();
    // A project that hides its prices shows 0 in every row, also where fixed prices add up.
    const double shownPrice =
        project->CloudSettings().PriceOption() == poNone ? 0.0 : activity.Price();
    // The key holds the real price even when it is hidden, so activities at 50 and 60 stay in two
    // rows that both show 0.
    THourvaneReportKey key = ActivityKey(activity);
    auto it = fRows.find(key);
    if (it == fRows.end()) {
        auto row = std::make_unique<THourvaneReportItem>();
        row->fReport = this;
        row->fProject = project;
        row->fProjectName = project->Name();
        row->fTask = activity.TaskName();
        row->fStatus = activity.Status();
        row->fUser = activity.UserName();
        row->fVAT = -1;
        row->fPrice = shownPrice;
        row->fPeriod = activity.Period(fPeriodType);
        row->fStartTime = activity.StartTime();
        row->fEndTime = activity.EndTime();
        row->fDuration = activity.Duration();
        row->fTaskType = activity.TaskType();
        row->fInvoiceNumber = activity.InvoiceNumber();
        row->fKey = std::move(key);
        THourvaneReportKey mapKey = row->fKey;
        fRows.emplace(std::move(mapKey), std::move(row));
        fOrder.clear();
        return;
    }
    THourvaneReportItem& row = *it->second;
    row.fDuration += activity.Duration();
    row.fStartTime = std::min(row.fStartTime, activity.StartTime());
    row.fEndTime = std::max(row.fEndTime, activity.EndTime());
    // Fixed prices add up, 100 and 100 to 200. Other rows share one price through the key and grow
    // by duration, which Total multiplies.
    if (activity.TaskType() == ttFixPrice)
        row.fPrice += shownPrice;
}

void THourvaneReportItemList::AddActivities(const THourvaneActivityList& activities)
{
    for (const THourvaneActivity* activity : activities)
        AddActivity(*activity);
}

// Grouping 0 splits by project, task and price, 1 by project and price, 2 by price alone. Period,
// user and the other fields keep their defaults and so do not split invoice rows.
THourvaneReportKey THourvaneReportItemList::InvoiceCopyKey(const TInvoiceCopy& copy, int grouping)
{
    THourvaneReportKey key;
    key.PriceMilli = PriceThousandths(copy.OriginalPrice);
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
        break;
    }
    return key;
}

void THourvaneReportItemList::AddInvoiceCopy(const TInvoiceCopy& copy, int grouping)
{
    THourvaneReportKey key = InvoiceCopyKey(copy, grouping);
    auto it = fRows.find(key);
    THourvaneReportItem* row;
    if (it == fRows.end()) {
        auto created = std::make_unique<THourvaneReportItem>();
        created->fReport = this;
        created->fInvoiceRow = true;
        created->fGrouping = grouping;
        created->fProject = copy.Project;
        created->fProjectName = copy.ProjectName;
        created->fTask = copy.Task;
        created->fPrice = copy.OriginalPrice;
        created->fVAT = copy.OriginalVAT;
        created->fTaskType = copy.TaskType;
        created->fStartTime = copy.StartTime;
        created->fEndTime = copy.StartTime + copy.Duration;
        created->fKey = key;
        // The duration is left for the code after the branches, which runs for new and existing
        // rows; setting it here would count the first copy twice.
        row = created.get();
        fRows.emplace(std::move(key), std::move(created));
        fOrder.clear();
    } else {
        row = it->second.get();
        if (copy.TaskType == ttFixPrice)
            row->fPrice += copy.OriginalPrice;
    }
    if (copy.TaskType <= ttBudget)
        row->fDuration += copy.Duration;
    row->fStartTime = std::min(row->fStartTime, copy.StartTime);
    row->fEndTime = std::max(row->fEndTime, copy.StartTime + copy.Duration);
    ++row->fTotalItems;
}
