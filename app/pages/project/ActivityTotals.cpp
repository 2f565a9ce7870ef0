#include "app/pages/project/ActivityTotals.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneProject.h"

#include <cmath>

namespace {

constexpr double Epsilon = 1e-9;

TTotalsValue ShownIf(bool shown, double value)
{
    return shown ? TTotalsValue{true, value} : TTotalsValue{};
}

} // namespace

bool ShowsAmounts(const THourvaneProject& project)
{
    return project.CloudSettings().PriceOption() != poNone;
}

TActivityAmount ActivityAmount(const THourvaneActivity& activity, bool showsAmounts)
{
    TActivityAmount amount;
    // The duration is read once: each reading asks the root again whether the activity runs.
    amount.Duration = activity.Duration();
    amount.Euro = showsAmounts ? activity.EuroForHours(amount.Duration * 24.0) : 0.0;
    return amount;
}

TActivityTableSums SumActivities(std::span<THourvaneActivity* const> entries)
{
    TActivityTableSums sums;
    // The entries are mostly of one project: its price option is read once per run of it.
    const THourvaneProject* project = nullptr;
    bool shows = true;
    for (const THourvaneActivity* a : entries) {
        if (!a)
            continue;
        if (a->Project() != project) {
            project = a->Project();
            shows = ShowsAmounts(*project);
        }
        const TActivityAmount amount = ActivityAmount(*a, shows);
        sums.Add(*a, amount.Duration, amount.Euro);
    }
    return sums;
}

bool ClosedTimeListed(const TActivityTableSums& table)
{
    return std::fabs(table.TotalHours - table.TotalHoursOpen) > Epsilon;
}

QString HeaderProjectTime(const TActivityTableSums& table)
{
    QString text = DurationText(table.TotalHours, false, false);
    if (ClosedTimeListed(table))
        text += QStringLiteral(" incl. closed");
    return text;
}

bool SelectionSummed(int top, int bottom, int listed)
{
    return top != bottom && top >= 1 && bottom <= listed;
}

QString TTotalsSummary::Heading() const
{
    if (Selection)
        return QStringLiteral("(Selection)");
    return OpenOnly ? QStringLiteral("(Open only)") : QString();
}

QString TTotalsSummary::BalanceLabel() const
{
    return Underspend ? QStringLiteral("Underspend") : QStringLiteral("Overspend");
}

TTotalsSummary TableTotals(const TActivityTableSums& table)
{
    const double b = table.BudgetHoursOpen;
    const double s = table.TotalHoursOpen;
    const double be = table.BudgetEuroOpen;
    const double se = table.TotalEuroOpen;
    TTotalsSummary t;
    t.OpenOnly = ClosedTimeListed(table) || std::fabs(table.BudgetHours - b) > Epsilon ||
                 std::fabs(table.TotalEuro - se) > Epsilon ||
                 std::fabs(table.BudgetEuro - be) > Epsilon;
    t.BudgetDuration = ShownIf(b > 0, b);
    t.SpendDuration = {true, s};
    t.BudgetTotal = ShownIf(be > 0, be);
    t.SpendTotal = {true, se};
    t.Underspend = (be < Epsilon && b > s) || be > se;
    t.BalanceDuration = ShownIf(b > 0, t.Underspend ? b - s : s - b);
    t.BalanceTotal = ShownIf(be > 0, t.Underspend ? be - se : se - be);
    return t;
}

TTotalsSummary SelectionTotals(const TActivityTableSums& table, const TActivityTableSums& selection)
{
    // Any status: the user picked the rows.
    const double sb = selection.BudgetHours;
    const double se = selection.BudgetEuro;
    const double ss = selection.TotalHours;
    const double sse = selection.TotalEuro;
    // The cells show where the table has an open budget, and also where the selection has a
    // budget of its own (a closed one, listed): else the balance would show money against an
    // empty budget cell.
    const bool budgetHours = table.BudgetHoursOpen > 0 || sb > 0;
    const bool budgetEuro = table.BudgetEuroOpen > 0 || se > 0;
    TTotalsSummary t;
    t.Selection = true;
    t.BudgetDuration = ShownIf(sb > 0, sb);
    t.SpendDuration = {true, ss};
    t.BudgetTotal = ShownIf(budgetEuro, se);
    t.SpendTotal = {true, sse};
    t.Underspend = (se < Epsilon && sb > ss) || se > sse;
    if (t.Underspend) {
        t.BalanceDuration = ShownIf(budgetHours, sb - ss);
        t.BalanceTotal = ShownIf(se > 0, se - sse);
    } else {
        t.BalanceDuration = ShownIf(budgetHours, ss - sb);
        t.BalanceTotal = ShownIf(budgetEuro, sse - se);
    }
    return t;
}
