#pragma once

#include "app/pages/project/ActivityTableModel.h"

#include <QString>
#include <span>

class THourvaneActivity;
class THourvaneProject;

// The totals under the activity table, without a widget. Every sum the page shows (the fill,
// a row refresh, the totals after an edit, a selection) counts through ActivityAmount, so the
// totals always add up the Duration and Total cells of the rows above them.

// Whether the project's amounts are shown at all (its price option is not "none").
bool ShowsAmounts(const THourvaneProject& project);

// What a row shows and the sums count: the duration (a running activity up to now, fixed-price
// activities included) and the Total cell's amount (0 where the project shows no amounts).
struct TActivityAmount
{
    double Duration = 0;
    double Euro = 0;
};
TActivityAmount ActivityAmount(const THourvaneActivity& activity, bool showsAmounts);

// The eight sums of the entries; a null entry (an activity that left the model before the next
// refill) counts nothing.
TActivityTableSums SumActivities(std::span<THourvaneActivity* const> entries);

// Whether closed activities listed in the table count time of their own: the header's
// project time then counts more than the open activities the totals grid and the project list
// count.
bool ClosedTimeListed(const TActivityTableSums& table);
// The header's project time: the time of every listed activity, said to include the closed
// ones while they count ("6 hours 5 min incl. closed").
QString HeaderProjectTime(const TActivityTableSums& table);

// The rows a selection of the table sums: Top to Bottom when they are two or more rows of the
// listed activities (Listed of them); false when the whole table is summed instead.
bool SelectionSummed(int top, int bottom, int listed);

// One amount cell of the totals grid; an unshown one is empty.
struct TTotalsValue
{
    bool Shown = false;
    double Value = 0;
    bool operator==(const TTotalsValue&) const = default;
};

// The totals grid's rows: Budget, Spend and the under- or overspend line, each a duration and
// an amount.
struct TTotalsSummary
{
    bool Selection = false;
    // The whole table's summary while closed activities listed count too: its lines count the
    // open ones only, and say so.
    bool OpenOnly = false;
    TTotalsValue BudgetDuration;
    TTotalsValue BudgetTotal;
    TTotalsValue SpendDuration;
    TTotalsValue SpendTotal;
    bool Underspend = false;
    TTotalsValue BalanceDuration;
    TTotalsValue BalanceTotal;

    // The header row's first cell: "(Selection)" while a selection is summed, "(Open only)"
    // while closed activities listed count elsewhere but not here, else empty.
    QString Heading() const;
    // "Underspend" or "Overspend".
    QString BalanceLabel() const;
    bool operator==(const TTotalsSummary&) const = default;
};

// The open activities of the whole table against its open budget.
TTotalsSummary TableTotals(const TActivityTableSums& table);
// The selected activities (any status) against the budget among them; Table decides which
// cells show, as the whole table's summary does.
TTotalsSummary SelectionTotals(const TActivityTableSums& table,
                               const TActivityTableSums& selection);
