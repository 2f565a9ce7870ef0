/*
 * Holds the rules behind an activity table as free functions and a sums type that work from their
 * arguments: columns, stored widths, shown statuses, cell colours, cell formats, running totals
 * and the width layout. Column order ties them together, since the colour rule tests fixed column
 * numbers while the format rule goes by value name and the layout takes indexes where a negative
 * one means the column is absent. Pixel constants are scaled for DPI before use, and activity
 * times count in days.
 */
#include "app/pages/project/ActivityTableModel.h"

#include "core/services/MervoDPI.h"
#include "core/services/MervoUtils.h"
#include "grid/FloatGridModel.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr TColor RunningColor = 0x42E2EC;
constexpr TColor RemoteColor = 0xA2F0F5;
constexpr TColor WarningColor = 0xA0A0FF;
// A start this many days before now is most likely a typing error.
constexpr double OldStartDays = 730;

// Every fixed pixel width and limit below passes through here, so comparisons between them hold at
// any display scale.
int S(int n)
{
    return ScaleSizeToDPI(n);
}

} // namespace

// The first eleven columns have fixed places, which ActivityCellColor relies on: 1 is StartDate, 4
// is EndTime, 5 is Duration. Optional columns therefore go at the end. Invoice is column 12 when
// User is present and 11 when it is not, so find it by name. Column 0 has an empty value name and
// takes the row height as its width, which makes it square.
std::vector<TActivityColumn> ActivityColumns(bool cloudProject, bool invoicing,
                                             const QString& currencyGridFormat, int rowHeight)
{
    std::vector<TActivityColumn> columns = {
        {QString(), QString(), QString(), QString(), rowHeight},
        {QStringLiteral("StartDate"), QStringLiteral("In date"), QStringLiteral("&Date"), QString(),
         S(75)},
        {QStringLiteral("StartTime"), QStringLiteral("In time"), QStringLiteral("&Time"),
         QStringLiteral("Sets the start time of the activity. When the start time is changed, the "
                        "end time is changed accordingly.~StartTime"),
         S(60)},
        {QStringLiteral("EndDate"), QStringLiteral("Out date"), QStringLiteral("&Date"), QString(),
         S(75)},
        {QStringLiteral("EndTime"), QStringLiteral("Out time"), QStringLiteral("&Time"), QString(),
         S(60)},
        {QStringLiteral("Duration"), QStringLiteral("Duration"), QStringLiteral("&Duration"),
         QStringLiteral("Sets the duration of the activity. When the duration is changed, the end "
                        "time is changed accordingly.~Duration"),
         S(75)},
        {QStringLiteral("Description"), QStringLiteral("Description"), QStringLiteral("$"),
         QString(), S(100)},
        {QStringLiteral("Status"), QStringLiteral("Status"), QStringLiteral("lookuplist string"),
         QStringLiteral("Sets the activity status. When a status is closed, the acticity will be "
                        "hidden. You can add extra status types in the configuration~Status"),
         S(75)},
        {QStringLiteral("Task"), QStringLiteral("Task"), QStringLiteral("lookuplist string"),
         QStringLiteral("Sets the activity task. This activity task defines the price and can "
                        "also be used for filtering in reports. You can add extra tasks in the "
                        "configuration~Activity"),
         S(75)},
        {QStringLiteral("Price"), QStringLiteral("Price"), currencyGridFormat,
         QStringLiteral("Sets the price per hour. The price is also used for consequent "
                        "activities with the same activity task. You can define a default "
                        "activity price in the configuration.~Price"),
         S(75)},
        {QStringLiteral("Total"), QStringLiteral("Total"), QLatin1Char('r') + currencyGridFormat,
         QStringLiteral("Returns the total price of this activity, which is the result of the "
                        "duraction x price.~Total"),
         S(75)},
    };
    if (cloudProject)
        columns.push_back({QStringLiteral("User"), QStringLiteral("User"), QStringLiteral("r$"),
                           QString(), S(75)});
    if (invoicing)
        columns.push_back({QStringLiteral("Invoice"), QStringLiteral("Invoice"),
                           QStringLiteral("r$"), QString(), S(100)});
    return columns;
}

// Returns -1 for a column that was not built, such as Invoice without invoicing;
// ActivityColumnLayout skips negative indexes.
int ActivityColumnIndex(const std::vector<TActivityColumn>& columns, const QString& valueName)
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].ValueName == valueName)
            return static_cast<int>(i);
    return -1;
}

int StoredColumnWidth(const TStringIntList& widths, const QString& valueName, int defaultWidth)
{
    // A missing entry reads as -1, which fails the lower bound, so absent, zero and out-of-range
    // widths all end in the default.
    const int stored = widths.TryGetValue(valueName, -1);
    return stored >= S(16) && stored <= S(2000) ? stored : defaultWidth;
}

int DraggedColumnWidth(int width)
{
    return std::clamp(width, S(16), S(2000));
}

// Personal and restricted users get open activities only, whatever showInactive says.
THourvaneStatusTypeSet ShownStatusTypes(THourvaneUserType userType, bool showInactive)
{
    if (userType == utPersonal || userType == utRestricted || !showInactive)
        return StatusTypeBit(ptsOpen);
    return StatusTypeBit(ptsOpen) | StatusTypeBit(ptsClosed);
}

void TActivityTableSums::Replace(const TActivityTableSums& before, const TActivityTableSums& after)
{
    // Repeated subtracting and adding of doubles leaves residue: 0.1 + 0.2 - 0.3 gives about
    // 5.6e-17 instead of 0. Snapping such values to zero keeps an emptied sum from staying
    // slightly positive or negative.
    auto step = [](double& sum, double out, double in) {
        sum = sum - out + in;
        if (std::fabs(sum) < 1e-9)
            sum = 0;
    };
    step(TotalHours, before.TotalHours, after.TotalHours);
    step(TotalHoursOpen, before.TotalHoursOpen, after.TotalHoursOpen);
    step(BudgetHours, before.BudgetHours, after.BudgetHours);
    step(BudgetHoursOpen, before.BudgetHoursOpen, after.BudgetHoursOpen);
    step(TotalEuro, before.TotalEuro, after.TotalEuro);
    step(TotalEuroOpen, before.TotalEuroOpen, after.TotalEuroOpen);
    step(BudgetEuro, before.BudgetEuro, after.BudgetEuro);
    step(BudgetEuroOpen, before.BudgetEuroOpen, after.BudgetEuroOpen);
}

// Budget activities go to sums of their own and never into the totals. The open sums are a part of
// their full sums: a closed budget activity of 2 hours raises BudgetHours by 2 and leaves
// BudgetHoursOpen alone.
void TActivityTableSums::Add(const THourvaneActivity& activity, double duration, double euro)
{
    const bool open = activity.StatusType() == ptsOpen;
    switch (activity.TaskType()) {
    case ttStandard:
    case ttFixPrice:
        TotalHours += duration;
        TotalEuro += euro;
        if (open) {
            TotalHoursOpen += duration;
            TotalEuroOpen += euro;
        }
        break;
    case ttBudget:
        BudgetHours += duration;
        BudgetEuro += euro;
        if (open) {
            BudgetHoursOpen += duration;
            BudgetEuroOpen += euro;
        }
        break;
    }
}

// Later rules win over earlier ones: the stripe by k's parity, then the running or remote colour,
// then the budget colour, then a warning on a single cell. An activity that isn't open returns at
// once, so it never shows a warning.
TColor ActivityCellColor(const THourvaneActivity& activity, THourvaneActiveState state, int col,
                         int k, double now)
{
    const bool even = k % 2 == 0;
    if (activity.StatusType() != ptsOpen)
        return even ? 0xD4D4D4 : 0xDFDFDF;
    TColor color = even ? 0xFFFFFF : 0xF4F4F4;
    if (state == asActive)
        color = RunningColor;
    else if (state == asRemote)
        color = RemoteColor;
    const bool budget = activity.TaskType() == ttBudget;
    if (budget)
        color = even ? 0xFFD0D0 : 0xFFDADA;
    const double start = activity.StartTime();
    // A running or remote activity is measured up to now instead of its stored end.
    const double end = state == asInactive ? activity.StoredEndTime() : now;
    // Only more than a full day warns: from 100.25 to 101.5 is 1.25 days and does, exactly 1.0
    // does not.
    if (col == 5 && !budget && end - start > 1.0)
        color = WarningColor;
    else if (col == 4 && start > end)
        color = WarningColor;
    else if (col == 1 && start < now - OldStartDays)
        color = WarningColor;
    return color;
}

// Format, list and enabled are changed only where a rule applies, so the caller's initial values
// stand otherwise. The order matters, because a later assignment replaces an earlier one.
void ActivityCellFormat(const TActivityFormatContext& context, const QString& valueName,
                        bool rowTaskIsBudget, QString& format, const TGridStrings*& list,
                        bool& enabled)
{
    if (!context.HasProject) {
        format = QStringLiteral("_n.a.");
        enabled = false;
        return;
    }
    const bool status = valueName == QLatin1String("Status");
    const bool task = valueName == QLatin1String("Task");
    const bool price = valueName == QLatin1String("Price");
    if (context.UserType == utReadOnly) {
        enabled = false;
        if (status || task) {
            format = QStringLiteral("$");
            list = nullptr;
        }
    }
    const bool personal = context.UserType == utPersonal || context.UserType == utRestricted;
    if (personal && status) {
        format = QStringLiteral("$");
        list = nullptr;
        enabled = false;
    }
    if (price && context.PriceUsage == puReadonly)
        enabled = false;
    if (rowTaskIsBudget && valueName == QLatin1String("Duration"))
        format = QStringLiteral("&h:0.0h");
    // A read-only user's task cell stays plain text.
    if (task && context.UserType != utReadOnly)
        list = context.ProjectTasks;
    if ((price || valueName == QLatin1String("Total")) && context.PriceOption == poNone)
        format = QStringLiteral("_n.a.");
    // The user type is tested again because this assignment would otherwise put back the list
    // cleared above.
    if (status && !personal && context.UserType != utReadOnly)
        list = context.Statuses;
}

// Here b is the width left for Description, and each step that narrows a column adds the gain to
// b. Description is written last, once b is final.
TActivityLayout ActivityColumnLayout(const TActivityLayoutInput& input)
{
    TActivityLayout layout;
    layout.Widths = input.Widths;
    std::vector<int>& w = layout.Widths;
    // Invoice is narrowed from its own width each time, not from what a narrow window left
    // it: otherwise the numbers stay cut after the window is made wide again.
    if (input.InvoiceCol >= 0 && input.InvoiceWidth > 0)
        w[static_cast<size_t>(input.InvoiceCol)] = input.InvoiceWidth;
    int b = input.GridWidth - input.ScrollBarWidth;
    for (size_t c = 0; c < w.size(); ++c)
        if (static_cast<int>(c) != input.DescriptionCol)
            b -= w[c] + 1;
    if (b < S(100) && input.InvoiceCol >= 0) {
        int& invoice = w[static_cast<size_t>(input.InvoiceCol)];
        // Invoice gives up just what Description lacks, down to S(25). At scale 1, with b = 60 and
        // Invoice at 100, Invoice becomes 60 and b becomes 100.
        const int narrowed = std::max(S(25), invoice + b - S(100));
        b += invoice - narrowed;
        invoice = narrowed;
    }
    // The gap between the two limits stops the column from flickering. At scale 1, hiding a width
    // of 75 at b = 90 gives 165, too little to bring it back; showing it at b = 201 leaves 126,
    // enough to keep it.
    if (input.EndDateCol >= 0) {
        int& endDate = w[static_cast<size_t>(input.EndDateCol)];
        if (b < S(100)) {
            b += endDate;
            endDate = 0;
        } else if (b > S(200) && endDate == 0) {
            endDate = S(75);
            b -= S(75);
        }
    }
    // Still short (a large scale on a small screen): Status and Task narrow to half, but never
    // below what their texts need, then Description to half, so the totals at the right stay
    // in view without a horizontal bar.
    for (const auto& [c, textWidth] : {std::pair{input.StatusCol, input.StatusTextWidth},
                                       std::pair{input.TaskCol, input.TaskTextWidth}}) {
        if (c < 0 || b >= S(100))
            continue;
        int& width = w[static_cast<size_t>(c)];
        // Taking the minimum with the current width keeps a column that is already narrower than
        // its text from being widened here. At scale 1, with b = 70, width 75 and text 60, Status
        // stops at 60 and b becomes 85; Task then only has to find the remaining 15.
        const int floor = std::min(width, std::max(S(50), textWidth));
        const int narrowed = std::max(floor, width - (S(100) - b));
        b += width - narrowed;
        width = narrowed;
    }
    // Description keeps at least S(50) even when b has gone negative; the columns then exceed the
    // available width, which BothScrollBars reports.
    if (b < S(50)) {
        b = S(50);
        layout.BothScrollBars = true;
    }
    // Summed after the narrowing above, so that the extra width matches the final Invoice width.
    for (int c : {input.InvoiceCol, input.UserCol})
        if (c >= 0)
            layout.TotalsExtraWidth += w[static_cast<size_t>(c)] + 1;
    if (input.DescriptionCol >= 0)
        w[static_cast<size_t>(input.DescriptionCol)] = b;
    return layout;
}
