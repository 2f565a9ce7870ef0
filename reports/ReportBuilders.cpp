/*
 * Builds the overview, details and timeline reports as headings and grids, one grid for each run
 * of activities or items in the same period. Each report is a coroutine wrapped in TBuildTask: it
 * filters the admitted projects' activities, fills grids row by row and yields when its TSlice
 * says the time is up. The Update functions and BuildReport run such a task to the end with an
 * unstarted slice, while TReportBuild keeps one between calls of Run and stops resuming it once
 * Stale. Totals pass through TShownSum, which adds figures as rounded for display. The tasks hold
 * options, document and slice by reference, so these must outlive them.
 */
#include "reports/ReportBuilders.h"

#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneCloudSettings.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "platform/NumberText.h"

#include <QPointer>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <coroutine>
#include <exception>

namespace {

// When a build gives the event loop back: never for a build in one go, else once its slice's
// time is up. The clock is read every few rows only.
class TSlice
{
public:
    // A negative time makes the slice unbounded. With 0 the deadline has passed at once, so DueNow
    // answers true straight away, yet Due still lets 63 small steps through before it looks at the
    // clock.
    void Start(int milliseconds)
    {
        fUnbounded = milliseconds < 0;
        fDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        fCount = 0;
    }
    // After a row or another small step.
    bool Due()
    {
        // The count goes up before the test, so the clock is read at the 64th, 128th and every
        // further 64th call. An unbounded slice returns before it counts.
        if (fUnbounded || (++fCount & 63) != 0)
            return false;
        return std::chrono::steady_clock::now() >= fDeadline;
    }
    // After a step that took a while by itself.
    bool DueNow() const { return !fUnbounded && std::chrono::steady_clock::now() >= fDeadline; }

private:
    // A slice that was not started is unbounded, which the functions that build in one go rely on.
    bool fUnbounded = true;
    std::chrono::steady_clock::time_point fDeadline;
    unsigned fCount = 0;
};

// A builder that stops where it stands when its slice is over and goes on from there when
// resumed: the report's loops stay as they read, with a yield where a slice may end.
class TBuildTask
{
public:
    struct promise_type
    {
        // Carries an exception out of the coroutine body to Resume, which throws it again in the
        // caller's context.
        std::exception_ptr Error;

        TBuildTask get_return_object()
        {
            return TBuildTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // Creating a task runs none of its body; the first Resume does. A task can therefore be
        // made before the state it works on is complete.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Staying suspended at the end keeps the frame alive, so that Resume can still read the
        // promise and ask done(). The owning TBuildTask then destroys the frame.
        std::suspend_always final_suspend() noexcept { return {}; }
        // The yielded value is dropped: co_yield 0 means no more than a pause.
        std::suspend_always yield_value(int) noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { Error = std::current_exception(); }
    };

    TBuildTask() = default;
    explicit TBuildTask(std::coroutine_handle<promise_type> handle) : fHandle(handle) {}
    // The source is left with an empty handle, so exactly one object destroys the frame.
    TBuildTask(TBuildTask&& other) noexcept : fHandle(std::exchange(other.fHandle, {})) {}
    TBuildTask& operator=(TBuildTask&& other) noexcept
    {
        // Without this test a move onto itself would destroy the frame it is about to keep.
        if (this != &other) {
            if (fHandle)
                fHandle.destroy();
            fHandle = std::exchange(other.fHandle, {});
        }
        return *this;
    }
    TBuildTask(const TBuildTask&) = delete;
    TBuildTask& operator=(const TBuildTask&) = delete;
    ~TBuildTask()
    {
        if (fHandle)
            fHandle.destroy();
    }

    // An empty task, whether default made or moved from, counts as done.
    bool Done() const { return !fHandle || fHandle.done(); }
    // Runs to the next yield or the end; true at the end. What the builder raised passes on.
    bool Resume()
    {
        // Resuming a finished or empty coroutine is undefined behaviour, so a further call just
        // reports the end again.
        if (Done())
            return true;
        fHandle.resume();
        // The error is taken out of the promise before it is thrown, so it is raised once. The
        // body has ended by then, and a later Resume returns true.
        if (std::exception_ptr error = std::exchange(fHandle.promise().Error, nullptr))
            std::rethrow_exception(error);
        return fHandle.done();
    }

private:
    std::coroutine_handle<promise_type> fHandle;
};

// Runs a builder to its end in one go.
void RunWhole(TBuildTask task)
{
    while (!task.Resume()) {
    }
}

const QString StartTimeName = QStringLiteral("StartTime");
const QString EndTimeName = QStringLiteral("EndTime");
const QString TaskName = QStringLiteral("Task");
const QString DescriptionName = QStringLiteral("Description");
const QString StatusName = QStringLiteral("Status");
const QString UserName = QStringLiteral("User");
const QString DurationName = QStringLiteral("Duration");
const QString PriceName = QStringLiteral("Price");
const QString TotalName = QStringLiteral("Total");

const QString HeadingFace = QStringLiteral("Segoe UI");
const QString LightFace = QStringLiteral("Segoe UI Light");

struct TColumnSpec
{
    const QString* Name;
    const char* Header;
    const char* Format; // nullptr: the money format
    int Width;
};

// The order matters: ConfigureReportColumns drops the first header and format for a date column
// and cuts Price and Total off the end, and the header changes given to NewReportGrid count
// positions in this table, such as 2 for Task.
const TColumnSpec ReportColumns[] = {
    {&StartTimeName, "In time", "&DateTime", 130},
    {&EndTimeName, "Out time", "&DateTime", 130},
    {&TaskName, "Task", "$", 110},
    {&DescriptionName, "Description", "$", 270},
    {&StatusName, "Status", "$", 85},
    {&UserName, "User", "$", 85},
    {&DurationName, "Hours", "&Duration", 75},
    {&PriceName, "Price", nullptr, 75},
    {&TotalName, "Total", nullptr, 75},
};

void MainHeading(TReportDocument& document, const QString& text)
{
    document.AddHeading(text, 1, HeadingFace, 18, true);
}

void PeriodHeading(TReportDocument& document, const QString& text, bool overview)
{
    if (overview)
        document.AddHeading(text, 2, HeadingFace, 12, true);
    else
        document.AddHeading(text, 2, LightFace, 12, false);
}

// With budgets shown each report part has two passes, whose headings need telling apart; with a
// single pass there is no suffix.
QString PassSuffix(const TReportOptions& options, bool budgetPass)
{
    if (budgetPass)
        return QStringLiteral(" - Budget");
    return options.ShowBudgets ? QStringLiteral(" - Hours") : QString();
}

// Durations come in days. Half a day gives 12 for a decimal hours column and stays 0.5 for a clock
// format.
double DurationValue(const TReportOptions& options, double days)
{
    return options.ShowDecimalTimes ? days * 24.0 : days;
}

// Budgets and any other task type may be listed in a table without entering its totals.
bool AddsToSums(THourvaneTaskType type)
{
    return type == ttStandard || type == ttFixPrice;
}

bool ShowsPrices(const THourvaneProject& project)
{
    return project.CloudSettings().PriceOption() == poPrice;
}

// A number as a report cell holds it: the cell keeps the stored text's fifteen digits, and
// what it shows is rounded from those.
double AsHeld(double value)
{
    // The value goes to text and back: 0.1 + 0.2, which is 0.30000000000000004 in binary, comes
    // back as 0.3. If no number can be read from the text, the result stays 0.
    char text[64];
    const int length = FloatToStoredChars(value, text);
    double held = 0;
    std::from_chars(text, text + length, held);
    return held;
}

// A figure as shown with Decimals digits, counted in steps of its last digit: rounded from
// the exact binary value as the number formats round it, so 1.005 counts 100 hundredths.
int64_t ShownSteps(double value, int decimals)
{
    if (!std::isfinite(value))
        return 0;
    const double scaled = std::fabs(value) * std::pow(10.0, decimals);
    // The cap lies just under 2^53, up to which a double holds every whole number exactly, and it
    // keeps the conversion to int64_t in range.
    if (scaled >= 9.0e15)
        return value < 0 ? -static_cast<int64_t>(9.0e15) : static_cast<int64_t>(9.0e15);
    double steps = std::floor(scaled + 0.5);
    // Scaling can itself round a value onto the half. 1.45 is stored slightly below 1.45, but
    // times 10 it gives exactly 14.5, which would round up to 15. The format writes "1.4", so the
    // digits 14 are taken instead.
    if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6) {
        // Close to a half: the digits the format writes decide.
        QString digits = QString::number(std::fabs(value), 'f', decimals);
        digits.remove(QLatin1Char('.'));
        steps = static_cast<double>(digits.toLongLong());
    }
    // The magnitude was rounded and the sign is put back here, so a negative figure mirrors the
    // positive one.
    const auto count = static_cast<int64_t>(steps);
    return value < 0 ? -count : count;
}

// A clock time as shown: whole milliseconds first, then cut to whole seconds or minutes.
int64_t ClockUnits(double days, int64_t unitMs)
{
    if (!std::isfinite(days))
        return 0;
    // Rounding to milliseconds comes before the cut because a fraction such as 1/24 day may land a
    // hair below 3600000 ms, and cutting that directly would give 59 minutes instead of 60. The
    // cap keeps the conversion in range.
    const double ms = std::min(std::nearbyint(std::fabs(days) * 86400000.0), 9.0e15);
    const auto units = static_cast<int64_t>(ms) / unitMs;
    return days < 0 ? -units : units;
}

// The figures a total adds, each as its row shows it, so that every total is the sum of the
// figures above it: money in cents, hours in the decimal resolution's steps, a clock time in
// whole seconds (as the exports write it) and in whole minutes (as a screen without seconds
// shows it).
class TShownSum
{
public:
    // The resolution is clamped as in ConfigureReportColumns, so the sum counts the same number of
    // digits as the column format shows.
    explicit TShownSum(const TReportOptions& options)
        : fDecimal(options.ShowDecimalTimes),
          fResolution(std::clamp(GetHourvane()->DecimalResolution(), 0, 4))
    {
    }

    void AddMoney(double money) { fCents += ShownSteps(AsHeld(money), 2); }
    void AddTime(double days)
    {
        if (fDecimal) {
            // Three rows of 20 minutes at resolution 2 each show 0.33 and count 33 steps, so their
            // total is 0.99, not 1.00.
            fSteps += ShownSteps(AsHeld(days * 24.0), fResolution);
        } else {
            const double held = AsHeld(days);
            // Seconds and minutes are summed apart because each is cut per row. Two rows of 1:30
            // give 180 seconds, which is 3 minutes, but 1 + 1 = 2 in whole minutes, matching rows
            // shown without seconds.
            fSteps += ClockUnits(held, 1000);
            fMinutes += ClockUnits(held, 60000);
        }
    }
    // Both sums must come from the same options, since fSteps counts either decimal steps or
    // seconds. The same holds for Less and TimeAbove.
    void Add(const TShownSum& other)
    {
        fCents += other.fCents;
        fSteps += other.fSteps;
        fMinutes += other.fMinutes;
    }
    // This sum less another.
    TShownSum Less(const TShownSum& other) const
    {
        // Starting from a copy keeps the unit and resolution, so the difference can be Put like
        // any other sum. Its figures may be negative.
        TShownSum difference = *this;
        difference.fCents -= other.fCents;
        difference.fSteps -= other.fSteps;
        difference.fMinutes -= other.fMinutes;
        return difference;
    }
    bool MoneyAbove(const TShownSum& other) const { return fCents > other.fCents; }
    bool TimeAbove(const TShownSum& other) const { return fSteps > other.fSteps; }
    bool HasMoney() const { return fCents != 0; }
    bool HasTime() const { return fSteps != 0; }

    // Writes the sums into the row: the money and the time in the cell's units (hours, or
    // days of whole seconds with the minutes' figure beside them).
    void Put(TFloatGridEx& grid, int row) const
    {
        grid.PutNumber(TotalName, row, static_cast<double>(fCents) / 100.0);
        if (fDecimal) {
            grid.PutNumber(DurationName, row,
                           static_cast<double>(fSteps) / std::pow(10.0, fResolution));
        } else {
            // Seconds are turned back into days: 5400 seconds become 0.0625. The minute sum is
            // handed over separately because it can't be derived from the seconds.
            grid.PutNumber(DurationName, row, static_cast<double>(fSteps) / 86400.0);
            grid.SetMinuteFigure(row, static_cast<double>(fMinutes) / 1440.0);
        }
    }

private:
    bool fDecimal = false;
    int fResolution = 2;
    // The sums are whole numbers, so adding many rows brings in no binary rounding of its own.
    int64_t fCents = 0;
    int64_t fSteps = 0;
    int64_t fMinutes = 0;
};

// The totals row: money, hours and the word "Total:" in the column the report puts it.
void FinishReportGrid(const TReportOptions& options, TFloatGridEx& grid, const TShownSum& sum,
                      bool wordInUser)
{
    const int row = grid.TotalsRow();
    sum.Put(grid, row);
    // Without a user column the word falls back to Status, even when the caller asks for User.
    const QString& wordColumn = wordInUser && options.DisplayUsers ? UserName : StatusName;
    grid.PutString(wordColumn, row, QStringLiteral("Total:"));
}

QString ClientSuffix(const THourvaneProject& project)
{
    const THourvaneClient* client = project.Client();
    return client ? QStringLiteral(" (") + client->DisplayText() + QLatin1Char(')') : QString();
}

// Splits items into runs of one period each, keeping their order.
template <class T, class PeriodOf>
std::vector<std::pair<size_t, size_t>> PeriodRuns(const std::vector<T>& items, PeriodOf periodOf)
{
    // Each pair is a half-open range of indexes. Periods A A B A give (0,2), (2,3) and (3,4), so
    // items must arrive in period order if each period is to have one table. No items give no
    // runs.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i == 0 || periodOf(items[i]) != periodOf(items[i - 1]))
            runs.emplace_back(i, i);
        runs.back().second = i + 1;
    }
    return runs;
}

// Fills the cells that details and timeline share. Task and description are left to the caller,
// because the two reports put different texts there.
void FillActivityRow(const TReportOptions& options, TFloatGridEx& grid, int row,
                     const THourvaneActivity& activity, bool prices)
{
    // HourTableCellColor later picks the row's colour from the activity data kept with the row.
    grid.SetRowActivity(row, activity);
    grid.PutDateTime(StartTimeName, row, activity.StartTime());
    grid.PutDateTime(EndTimeName, row, activity.EndTime());
    grid.PutNumber(DurationName, row, DurationValue(options, activity.Duration()));
    grid.PutString(StatusName, row, activity.Status());
    if (prices) {
        grid.PutNumber(PriceName, row, activity.Price());
        grid.PutNumber(TotalName, row, activity.Euro());
    } else {
        // The mark goes on column 1, which must exist first. Price and total are then written as 0
        // instead of the real amounts, in line with callers that leave such a project's money out
        // of the sums.
        if (grid.ColCount() > 1)
            grid.SetCellID(1, row, TFloatGridEx::PriceHiddenID);
        grid.PutNumber(PriceName, row, 0);
        grid.PutNumber(TotalName, row, 0);
    }
    if (options.DisplayUsers)
        grid.PutString(UserName, row, activity.UserName());
}

std::vector<THourvaneProject*> AdmittedProjects(const TReportOptions& options)
{
    // Null entries are skipped and the order of the options is kept, which is also the order of
    // the project sections in the details.
    std::vector<THourvaneProject*> projects;
    for (THourvaneProject* project : options.Projects)
        if (project && ProjectAdmitted(options, *project))
            projects.push_back(project);
    return projects;
}

} // namespace

// --- Columns ---

std::unique_ptr<TFloatGridEx>
NewReportGrid(const TReportOptions& options,
              std::initializer_list<std::pair<int, const char*>> headerChanges)
{
    auto grid = std::make_unique<TFloatGridEx>();
    const QString money = GetHourvane()->CurrencyGridFormat();
    QStringList names, headers, formats;
    const int count = static_cast<int>(std::size(ReportColumns));
    // The grid starts with all nine columns, and ConfigureReportColumns narrows it at the end.
    grid->SetColCount(count);
    for (int c = 0; c < count; ++c) {
        const TColumnSpec& spec = ReportColumns[c];
        names.append(*spec.Name);
        headers.append(QString::fromLatin1(spec.Header));
        formats.append(spec.Format ? QString::fromLatin1(spec.Format) : money);
        grid->GridCells().SetColWidth(c, spec.Width);
    }
    // Changes are applied while the headers still match ReportColumns, so an index means the same
    // whatever columns the options hide. An index outside the table is ignored.
    for (const auto& [index, text] : headerChanges)
        if (index >= 0 && index < headers.size())
            headers[index] = QString::fromLatin1(text);
    grid->SetValueNames(names);
    grid->SetFormats(formats);
    grid->SetColumnHeaders(headers);
    ConfigureReportColumns(options, *grid);
    return grid;
}

// Reads the columns out as parallel lists, edits them and writes them back. It expects the full
// column set: with in and out times off, each call removes the first header and format, so a
// second call on the same grid would shift them.
void ConfigureReportColumns(const TReportOptions& options, TFloatGridEx& grid)
{
    QStringList names = grid.ValueNames();
    QStringList headers = grid.ColumnHeaders();
    QStringList formats = grid.Formats();
    std::vector<int> widths;
    widths.reserve(static_cast<size_t>(std::max(grid.ColCount(), 0)));
    for (int c = 0; c < grid.ColCount(); ++c)
        widths.push_back(grid.GridCells().ColWidth(c));
    int count = grid.ColCount();

    // The name kept is StartTime and the one removed is EndTime, while headers and formats lose
    // their first entry and the next becomes "Date". Either way position 0 ends up as the start
    // time shown as a date, and the lists stay aligned.
    if (!options.ShowInOutTimes && count > 1) {
        headers.removeFirst();
        formats.removeFirst();
        if (!headers.isEmpty())
            headers[0] = QStringLiteral("Date");
        if (!formats.isEmpty())
            formats[0] = QStringLiteral("&Date");
        names.removeAll(EndTimeName);
        widths.erase(widths.begin());
        --count;
    }
    if (!options.DisplayUsers) {
        // The column is found by name because its index depends on the step before: 5 in the full
        // set, 4 once a time column is gone.
        const int user = static_cast<int>(names.indexOf(UserName));
        if (user >= 0) {
            names.removeAt(user);
            if (user < headers.size())
                headers.removeAt(user);
            if (user < formats.size())
                formats.removeAt(user);
            if (static_cast<size_t>(user) < widths.size())
                widths.erase(widths.begin() + user);
            --count;
        }
    }
    // Price and Total are the last two columns, so lowering the count is enough to drop them. With
    // times, users and prices all off, 9 columns become 8, then 7, then 5.
    if (!options.ShowPrices)
        count = std::max(1, count - 2);
    if (options.ShowDecimalTimes) {
        // The cells hold hours then, never days: a resolution from an older or hand-edited
        // file outside 0-4 takes the nearest one, as a clock format would show 2 hours as
        // "48:00".
        static const char* const decimalFormats[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
        const int resolution = std::clamp(GetHourvane()->DecimalResolution(), 0, 4);
        const int duration = static_cast<int>(names.indexOf(DurationName));
        if (duration >= 0 && duration < formats.size())
            formats[duration] = QString::fromLatin1(decimalFormats[resolution]);
    } else {
        const int duration = static_cast<int>(names.indexOf(DurationName));
        if (duration >= 0 && duration < formats.size())
            formats[duration] = QStringLiteral("&Duration");
    }
    // Names past the shown columns go too, so that nothing is written where nobody sees it.
    while (names.size() > count)
        names.removeLast();

    grid.SetColCount(count);
    grid.SetValueNames(names);
    grid.SetFormats(formats);
    grid.SetColumnHeaders(headers);
    // Widths were taken out by position and edited along with the names, so each remaining column
    // gets its own width back.
    for (int c = 0; c < count && static_cast<size_t>(c) < widths.size(); ++c)
        grid.GridCells().SetColWidth(c, widths[static_cast<size_t>(c)]);
    grid.CacheColumns();
}

// --- Overview ---

namespace {

// The matching activities of the projects, one project per step.
#define HV_COLLECT_ACTIVITIES(projects, selection, list, slice)                                    \
    for (const THourvaneProject* project_ : (projects)) {                                          \
        project_->GetFilteredList(                                                                 \
            [&sel_ = (selection)](const THourvaneActivity& a) { return sel_.Match(a); }, (list));  \
        if ((slice).DueNow())                                                                      \
            co_yield 0;                                                                            \
    }

// Gathers the activities into report items first, then writes the items pass by pass and period by
// period. The items point into rows, which lives in the coroutine frame and so survives every
// yield.
TBuildTask OverviewTask(const TReportOptions& options, TReportDocument& document, TSlice& slice)
{
    THourvaneReportItemList rows(options.PeriodType, MakeKeyOptions(false, options.DisplayUsers));
    TReportSelection selection;
    BuildReportFilter(options, selection);
    THourvaneTaskTypeSet types = TaskTypeBit(ttStandard) | TaskTypeBit(ttFixPrice);
    if (options.ShowBudgets)
        types |= TaskTypeBit(ttBudget);
    // Other task types are filtered out here, and budgets come in only when they are shown.
    selection.Filter.SetTaskTypes(types);
    {
        // The inner scope releases the activity list as soon as its contents are in rows.
        THourvaneActivityList activities;
        const std::vector<THourvaneProject*> projects = AdmittedProjects(options);
        HV_COLLECT_ACTIVITIES(projects, selection, activities, slice)
        for (const THourvaneActivity* activity : activities) {
            rows.AddActivity(*activity);
            if (slice.Due())
                co_yield 0;
        }
    }
    // The rows are put in key order on first reading.
    if (rows.Count() > 0)
        rows.Item(0);
    // Ordering the rows is one long step, so the clock is read at once instead of waiting for the
    // 64th small step.
    if (slice.DueNow())
        co_yield 0;

    MainHeading(document, QStringLiteral("Overview"));
    const int passes = options.ShowBudgets ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        // With budgets shown, pass 0 lists the budgets and pass 1 the hours. Without them the
        // single pass is an hours pass.
        const bool budgetPass = options.ShowBudgets && pass == 0;
        std::vector<const THourvaneReportItem*> items;
        for (int i = 0; i < rows.Count(); ++i) {
            const THourvaneReportItem* item = rows.Item(i);
            if ((item->TaskType() == ttBudget) == budgetPass)
                items.push_back(item);
        }
        const auto runs =
            PeriodRuns(items, [](const THourvaneReportItem* item) { return item->Period(); });
        for (const auto& run : runs) {
            const size_t first = run.first;
            const size_t last = run.second;
            const THourvaneReportItem& head = *items[first];
            if (options.PeriodType != ptpNone)
                PeriodHeading(document,
                              QStringLiteral("Period: ") + head.PeriodLongStr() +
                                  PassSuffix(options, budgetPass),
                              true);
            // Index 3 is the Description column, which holds the project name and client in this
            // report, so its header changes with it.
            auto owned = NewReportGrid(options, {{3, "Project"}, {4, "Status"}});
            TFloatGridEx& grid = *owned;
            grid.Kind = tkOverview;
            grid.Title = budgetPass            ? QStringLiteral("Overview - Budgets")
                         : options.ShowBudgets ? QStringLiteral("Overview - Hours")
                                               : QStringLiteral("Overview");
            grid.Period = head.PeriodLongStr();
            grid.ColorRule = ReportCellColor;
            grid.SetSelectionLumaOffset(0);
            grid.SizeForRows(static_cast<int>(last - first));
            TShownSum sum(options);
            int row = grid.FixedRows();
            for (size_t i = first; i < last; ++i, ++row) {
                const THourvaneReportItem& item = *items[i];
                grid.PutDateTime(StartTimeName, row, item.StartTime());
                grid.PutDateTime(EndTimeName, row, item.EndTime());
                QString description = item.ProjectName();
                if (const THourvaneProject* project = item.Project())
                    description += ClientSuffix(*project);
                grid.PutString(DescriptionName, row, description);
                grid.PutString(TaskName, row, item.Task());
                grid.PutString(StatusName, row, item.Status());
                if (options.DisplayUsers)
                    grid.PutString(UserName, row, item.User());
                grid.PutNumber(DurationName, row, DurationValue(options, item.Duration()));
                grid.PutNumber(PriceName, row, item.Euro());
                const double total = item.Total();
                grid.PutNumber(TotalName, row, total);
                // A table of budgets adds its budgets; one of hours leaves them out.
                if (AddsToSums(item.TaskType()) || budgetPass) {
                    sum.AddMoney(total);
                    sum.AddTime(item.Duration());
                }
                if (item.Project() && !ShowsPrices(*item.Project()) && grid.ColCount() > 1)
                    grid.SetCellID(1, row, TFloatGridEx::PriceHiddenID);
                if (slice.Due())
                    co_yield 0;
            }
            FinishReportGrid(options, grid, sum, false);
            // A grid joins the document only once it is filled, so a build given up midway leaves
            // no partly filled table, though the heading of the next one may already be there.
            document.AddGrid(std::move(owned));
            if (slice.Due())
                co_yield 0;
        }
    }
}

} // namespace

// Appends to the document without clearing it, as UpdateDetails and UpdateChrono do; BuildReport
// clears it first.
void UpdateOverViews(const TReportOptions& options, TReportDocument& document)
{
    TSlice whole;
    RunWhole(OverviewTask(options, document, whole));
}

// --- Details ---

namespace {

// Writes a small table with budget in row 1, spending in row 2 and their difference in row 4. The
// sums come from DetailsTask, so the figures agree with the tables above.
void BudgetSummary(const TReportOptions& options, TReportDocument& document,
                   const THourvaneProject& project, const TShownSum& budget, const TShownSum& spent)
{
    document.AddHeading(QStringLiteral("Budget:"), 2, LightFace, 12, false);
    auto owned = NewReportGrid(options);
    TFloatGridEx& grid = *owned;
    grid.Kind = tkBudget;
    grid.Title = project.Name();
    grid.Client = project.ClientName();
    if (const THourvaneClient* client = project.Client())
        grid.Contact = client->Contact();
    grid.IsBudget = true;
    grid.ColorRule = HourTableCellColor;
    grid.SetSelectionLumaOffset(-20);
    grid.SizeForRows(2);
    const QString& wordColumn = options.DisplayUsers ? UserName : StatusName;
    grid.PutString(wordColumn, 1, QStringLiteral("Budget"));
    budget.Put(grid, 1);
    grid.PutString(wordColumn, 2, QStringLiteral("Spend"));
    spent.Put(grid, 2);

    // The difference of the two figures shown above it, in the column that has a budget.
    const int row = 4;
    QStringList formats = grid.Formats();
    // Money decides as soon as any is budgeted, and time only when none is. With 1000.00 budgeted
    // and 1200.50 spent the last row reads Overspend 200.50, whatever the hours say. Equal figures
    // give Overspend with 0.
    const bool byMoney = budget.HasMoney();
    const bool under = byMoney ? budget.MoneyAbove(spent) : budget.TimeAbove(spent);
    grid.PutString(wordColumn, row, under ? QStringLiteral("Underspend") : "Overspend");
    (under ? budget.Less(spent) : spent.Less(budget)).Put(grid, row);
    // At most one column has its format replaced, and a negative column index is passed over.
    if (!byMoney && grid.TotalCol() >= 0)
        formats[grid.TotalCol()] = QStringLiteral("_");
    else if (!budget.HasTime() && grid.DurationCol() >= 0)
        formats[grid.DurationCol()] = QStringLiteral("_");
    // The list is a copy of the grid's formats, so the change has no effect until it is set back.
    grid.SetFormats(formats);
    document.AddGrid(std::move(owned));
}

// Handles one project at a time: heading, budget tables if shown, hours tables, then the budget
// summary. The pointers in listed refer to activities it does not own, which is why TReportBuild
// watches for activities that leave.
TBuildTask DetailsTask(const TReportOptions& options, TReportDocument& document, TSlice& slice)
{
    TReportSelection selection;
    BuildReportFilter(options, selection);
    const std::vector<THourvaneProject*> projects = AdmittedProjects(options);
    for (THourvaneProject* project : projects) {
        const bool prices = ShowsPrices(*project);
        // The budget as each budget activity shows, the time spent as the tables' totals.
        TShownSum budget(options), spent(options);
        bool budgeted = false;
        THourvaneActivityList activities;
        project->GetFilteredList(
            [&selection](const THourvaneActivity& a) { return selection.Match(a); }, activities);
        // A project without matching activities gets no heading either.
        if (activities.Count() == 0)
            continue;
        // PeriodRuns groups neighbours only, so the activities must be in order before they are
        // split.
        activities.Sort();
        if (slice.DueNow())
            co_yield 0;

        QString heading = QStringLiteral("Project ") + project->Name();
        if (const THourvaneClient* client = project->Client())
            heading += QStringLiteral(" - Client ") + client->DisplayText();
        MainHeading(document, heading);

        const int passes = options.ShowBudgets ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const bool budgetPass = options.ShowBudgets && pass == 0;
            std::vector<const THourvaneActivity*> listed;
            for (const THourvaneActivity* activity : activities) {
                const bool isBudget = activity->TaskType() == ttBudget;
                // Budgets are added up in the hours pass, which runs whether or not budgets are
                // shown. They are therefore counted exactly once, and the summary can appear even
                // when the budget tables are hidden.
                if (!budgetPass && isBudget) {
                    // For a project that hides its prices a budget in money alone does not count,
                    // so no summary gives the amount away.
                    budgeted =
                        budgeted || activity->Duration() > 0 || (prices && activity->Euro() > 0);
                    budget.AddTime(activity->Duration());
                    if (prices)
                        budget.AddMoney(activity->Euro());
                }
                if (isBudget == budgetPass)
                    listed.push_back(activity);
            }
            const THourvanePeriodType periodType = options.PeriodType;
            const auto runs = PeriodRuns(
                listed, [periodType](const THourvaneActivity* a) { return a->Period(periodType); });
            if (slice.DueNow())
                co_yield 0;
            for (const auto& run : runs) {
                const size_t first = run.first;
                const size_t last = run.second;
                const QString caption =
                    PeriodCaption(listed[first]->Period(periodType), periodType, true);
                // Without a period type the activities are not split under period headings.
                if (periodType != ptpNone)
                    PeriodHeading(document,
                                  QStringLiteral("Period: ") + caption +
                                      PassSuffix(options, budgetPass),
                                  false);
                auto owned = NewReportGrid(options);
                TFloatGridEx& grid = *owned;
                grid.Kind = tkDetails;
                grid.Title = project->Name();
                grid.Client = project->ClientName();
                if (const THourvaneClient* client = project->Client())
                    grid.Contact = client->Contact();
                grid.Period = caption;
                grid.ColorRule = HourTableCellColor;
                grid.SetSelectionLumaOffset(-20);
                grid.SizeForRows(static_cast<int>(last - first));
                TShownSum sum(options);
                int row = grid.FixedRows();
                for (size_t i = first; i < last; ++i, ++row) {
                    const THourvaneActivity& activity = *listed[i];
                    FillActivityRow(options, grid, row, activity, prices);
                    grid.PutString(TaskName, row, activity.TaskName());
                    grid.PutString(DescriptionName, row, activity.Description());
                    if (prices)
                        sum.AddMoney(activity.Euro());
                    // Every listed row counts here, without the AddsToSums test of the other
                    // reports: the passes have already parted budgets from the rest.
                    sum.AddTime(activity.Duration());
                    if (slice.Due())
                        co_yield 0;
                }
                // Adding the table sums instead of the raw durations makes the "Spend" row equal
                // the sum of the totals shown above it.
                if (!budgetPass)
                    spent.Add(sum);
                FinishReportGrid(options, grid, sum, true);
                document.AddGrid(std::move(owned));
                if (slice.Due())
                    co_yield 0;
            }
        }
        // Placed after both passes, because spent is complete only when the last hours table is
        // done.
        if (budgeted)
            BudgetSummary(options, document, *project, budget, spent);
    }
}

} // namespace

void UpdateDetails(const TReportOptions& options, TReportDocument& document)
{
    TSlice whole;
    RunWhole(DetailsTask(options, document, whole));
}

// --- Timeline ---

namespace {

// Lists the activities of all projects together in one order, so neighbouring rows may belong to
// different projects.
TBuildTask TimelineTask(const TReportOptions& options, TReportDocument& document, TSlice& slice)
{
    TReportSelection selection;
    BuildReportFilter(options, selection);
    THourvaneActivityList activities;
    const std::vector<THourvaneProject*> projects = AdmittedProjects(options);
    HV_COLLECT_ACTIVITIES(projects, selection, activities, slice)
    activities.Sort();
    if (slice.DueNow())
        co_yield 0;

    MainHeading(document, QStringLiteral("Time report"));
    std::vector<const THourvaneActivity*> listed;
    // There is one pass here, so shown budgets stand among the hours instead of in tables of their
    // own.
    for (const THourvaneActivity* activity : activities)
        if (activity->TaskType() != ttBudget || options.ShowBudgets)
            listed.push_back(activity);
    const THourvanePeriodType periodType = options.PeriodType;
    const auto runs = PeriodRuns(
        listed, [periodType](const THourvaneActivity* a) { return a->Period(periodType); });
    if (slice.DueNow())
        co_yield 0;
    for (const auto& run : runs) {
        const size_t first = run.first;
        const size_t last = run.second;
        const QString caption = PeriodCaption(listed[first]->Period(periodType), periodType, true);
        QString title = QStringLiteral("Time report");
        if (periodType != ptpNone) {
            title = QStringLiteral("Period: ") + caption;
            PeriodHeading(document, title, false);
        }
        auto owned = NewReportGrid(options, {{2, "Project"}});
        TFloatGridEx& grid = *owned;
        grid.Kind = tkTimeline;
        grid.Title = title;
        grid.Period = caption;
        grid.ColorRule = HourTableCellColor;
        grid.SetSelectionLumaOffset(-20);
        grid.SizeForRows(static_cast<int>(last - first));
        TShownSum sum(options);
        int row = grid.FixedRows();
        for (size_t i = first; i < last; ++i, ++row) {
            const THourvaneActivity& activity = *listed[i];
            const THourvaneProject& project = *activity.Project();
            // Looked up for each row, since one table can mix projects that show prices with
            // projects that don't.
            const bool prices = ShowsPrices(project);
            FillActivityRow(options, grid, row, activity, prices);
            // The Task column carries the project name, under the header changed above, and the
            // task itself follows the description in brackets.
            grid.PutString(TaskName, row, project.Name());
            // Both texts are filled in by one arg call, so a "%2" typed in a description stays as
            // it is and is not replaced by the task name.
            grid.PutString(
                DescriptionName, row,
                QStringLiteral("%1 (%2)").arg(activity.Description(), activity.TaskName()));
            // Budget rows can be visible here, yet they stay out of the totals, which count work
            // alone.
            if (AddsToSums(activity.TaskType())) {
                if (prices)
                    sum.AddMoney(activity.Euro());
                sum.AddTime(activity.Duration());
            }
            if (slice.Due())
                co_yield 0;
        }
        FinishReportGrid(options, grid, sum, true);
        document.AddGrid(std::move(owned));
        if (slice.Due())
            co_yield 0;
    }
}

#undef HV_COLLECT_ACTIVITIES

// The checked reports in order, each running in the same slices.
TBuildTask ReportTask(const TReportOptions& options, TReportDocument& document, TSlice& slice)
{
    // Runs at the first Resume and not when the task is made, so a TReportBuild that was never run
    // leaves its document untouched.
    document.Clear();
    // Each part is a task of its own. When it pauses, its Resume returns false and this task
    // yields too, so the pause reaches the caller; an error in a part is thrown here and travels
    // up the same way.
    if (options.Overview)
        for (TBuildTask part = OverviewTask(options, document, slice); !part.Resume();)
            co_yield 0;
    if (options.Details)
        for (TBuildTask part = DetailsTask(options, document, slice); !part.Resume();)
            co_yield 0;
    if (options.Timeline)
        for (TBuildTask part = TimelineTask(options, document, slice); !part.Resume();)
            co_yield 0;
}

} // namespace

void UpdateChrono(const TReportOptions& options, TReportDocument& document)
{
    TSlice whole;
    RunWhole(TimelineTask(options, document, whole));
}

// Replaces the whole content of the document with the checked reports.
void BuildReport(const TReportOptions& options, TReportDocument& document)
{
    TSlice whole;
    RunWhole(ReportTask(options, document, whole));
}

// --- Builds in slices ---

struct TReportBuild::TState
{
    // A copy of the caller's options, because the task keeps a reference to them across calls of
    // Run.
    TReportOptions Options;
    std::unique_ptr<TReportDocument> Document = std::make_unique<TReportDocument>();
    TSlice Slice;
    // Declared after the options, document and slice it refers to, so it is also destroyed before
    // them.
    TBuildTask Task;
    // The projects as (address, serial): a project gone, or another one made at its address,
    // no longer answers to its serial.
    std::vector<std::pair<const THourvaneProject*, int64_t>> Projects;
    // The root the projects live in, while it lives.
    THourvane* Root = nullptr;
    // Becomes null when the events object is destroyed, which stands for the end of the root. Root
    // itself may be used only while this is set.
    QPointer<THourvaneEvents> RootAlive;
    TActivityLeavingSubscription Observer;
    // Set by the observer and not cleared again: once an activity has left, the build stays stale
    // until it is done or abandoned.
    bool ActivityLeft = false;
    bool Done = false;
};

TReportBuild::TReportBuild(const TReportOptions& options) : fState(std::make_unique<TState>())
{
    TState& state = *fState;
    state.Options = options;
    state.Root = GetHourvane();
    state.RootAlive = &state.Root->Events();
    for (const THourvaneProject* project : options.Projects)
        if (project)
            state.Projects.emplace_back(project, project->Serial());
    // An activity the build may hold is freed: what it read so far cannot be trusted.
    state.Observer = state.Root->AddActivityLeavingObserver(
        [&left = state.ActivityLeft](const THourvaneActivity*) { left = true; });
    // The task takes references into the state, which sits on the heap and keeps its address. No
    // report work happens yet; the first Run starts it.
    state.Task = ReportTask(state.Options, *state.Document, state.Slice);
}

TReportBuild::~TReportBuild()
{
    // The builder's frame goes first, then the observer (of the root, if it still lives).
    fState->Task = TBuildTask();
    fState->Observer.Reset();
}

// A finished build is not stale, since nothing will be read from the projects any more.
bool TReportBuild::Stale() const
{
    const TState& state = *fState;
    if (state.Done)
        return false;
    // This test comes before the loop because the loop calls into Root, which must still be alive.
    if (state.ActivityLeft || !state.RootAlive)
        return true;
    // The stored addresses are compared but not followed, so the check works even when a project
    // is already gone. One missing project makes the whole build stale, including one whose
    // section is already written.
    for (const auto& [project, serial] : state.Projects)
        if (state.Root->ProjectBySerial(serial) != project)
            return true;
    return false;
}

// False means either that work remains or that the build has gone stale; Stale tells the two
// apart. After the end, further calls return true at once.
bool TReportBuild::Run(int milliseconds)
{
    TState& state = *fState;
    if (state.Done)
        return true;
    if (Stale())
        return false;
    // Each call gets a fresh time budget, and a negative number finishes the report in this call.
    state.Slice.Start(milliseconds);
    state.Done = state.Task.Resume();
    return state.Done;
}

std::unique_ptr<TReportDocument> TReportBuild::Abandon()
{
    // The frame is destroyed first because it refers to the document that is about to be handed
    // over.
    fState->Task = TBuildTask();
    // Marking the build done makes Run and Stale leave the projects alone from here on.
    fState->Done = true;
    // Gives up whatever was built so far. An empty document takes its place, so the state keeps
    // one to hand out.
    return std::exchange(fState->Document, std::make_unique<TReportDocument>());
}

bool TReportBuild::Done() const
{
    return fState->Done;
}

std::unique_ptr<TReportDocument> TReportBuild::TakeDocument()
{
    // Before the end the caller gets null and the build goes on undisturbed. After it, the first
    // call hands over the report and a second one an empty document.
    if (!fState->Done)
        return nullptr;
    return std::exchange(fState->Document, std::make_unique<TReportDocument>());
}

// --- Colours ---

TColor ReportCellColor(const TFloatGridEx& grid, int /*col*/, int row)
{
    switch (grid.RowKind(row)) {
    case rkSpacer:
        return 0xC0C0C0;
    case rkTotals:
        return clWhite;
    default:
        // Rows are striped by their number in the grid: odd ones white, even ones light grey.
        return row % 2 == 1 ? clWhite : 0xF4F4F4;
    }
}

TColor HourTableCellColor(const TFloatGridEx& grid, int /*col*/, int row)
{
    const TReportRowKind kind = grid.RowKind(row);
    if (kind == rkSpacer)
        return 0xC0C0C0;
    // The budget summary is white throughout, apart from a spacer row, which was handled above.
    if (kind == rkTotals || grid.IsBudget)
        return clWhite;
    const bool odd = row % 2 == 1;
    TColor color = odd ? clWhite : 0xF4F4F4;
    const TReportRowActivity& activity = grid.RowActivity(row);
    // A row without an activity keeps the plain stripe.
    if (!activity.HasActivity)
        return color;
    // The tests run from weak to strong: running locally or remotely replaces the stripe, and a
    // budget replaces both. An open, active budget on an odd row thus ends as 0xFFD0D0.
    if (activity.StatusType == ptsOpen) {
        if (activity.ActiveState == asActive)
            color = 0x42E2EC;
        else if (activity.ActiveState == asRemote)
            color = 0xA2F0F5;
        if (activity.TaskType == ttBudget)
            color = odd ? 0xFFD0D0 : 0xFFDADA;
    } else {
        // Any status other than open takes the darker stripes, whatever the task type or active
        // state.
        color = odd ? 0xD4D4D4 : 0xDFDFDF;
    }
    return color;
}
