/*
 * Checks the report builders against the small project model of the base fixture: which columns a
 * table gets, which headings and tables each option brings, how totals and budgets add up, and how
 * a build in slices compares with one in a single go. Most tests change Options or add activities,
 * call BuildReport, and then read the finished document, either by object index through TableAt
 * and Shown or whole through Dump. Headings and tables share one index, so the numbers given to
 * TableAt depend on the options set before the build. The last tests drive TReportBuild directly,
 * where Run must have returned true before TakeDocument hands over a document.
 */
#include "ReportTestSupport.h"
#include "reports/HourvaneExportHTML.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hvtest;

namespace {

// One column of the full set that NewReportGrid starts from. Format is taken literally except for
// the marker "money", which the column test replaces with the currency format of Root, known only
// at run time.
struct TFullColumn
{
    const char* Name;
    const char* Header;
    const char* Format;
    int Width;
};

// The order counts: columns are compared by position, and StartTime has to stay first because the
// test rewrites entry 0 when the in and out times are off.
const TFullColumn FullColumns[] = {
    {"StartTime", "In time", "&DateTime", 130},
    {"EndTime", "Out time", "&DateTime", 130},
    {"Task", "Task", "$", 110},
    {"Description", "Description", "$", 270},
    {"Status", "Status", "$", 85},
    {"User", "User", "$", 85},
    {"Duration", "Hours", "&Duration", 75},
    {"Price", "Price", "money", 75},
    {"Total", "Total", "money", 75},
};

// The index counts headings too, so the table under the first heading is object 1. It must point
// at a table, as OwnedGrid is dereferenced unchecked, and the reference lasts only as long as the
// document that owns the grid.
const TFloatGridEx& TableAt(const TReportDocument& document, int index)
{
    return *document.Object(index).OwnedGrid;
}

// Gives the formatted text a reader sees, where ValueAsString and ValueAsDouble give the stored
// value. The column is found by value name, so the checks hold when options shift the columns.
QString Shown(const TFloatGridEx& grid, const char* name, int row)
{
    return grid.ValueAsDisplay(QString::fromLatin1(name), row);
}

} // namespace

// Googletest constructs a new fixture for each test, so the tests change Options and the model
// without putting them back.
class ReportBuildersTest : public TReportTest
{
};

// Works out the expected columns separately for all 16 settings of four options and compares them
// with the grid. Mask 5, for example, sets bits 1 and 4: in and out times and prices are shown,
// users are not, and eight of the nine columns remain. Mask 0 leaves five.
TEST_F(ReportBuildersTest, ColumnSetUpForEveryCombinationOfOptions)
{
    const QString money = Root->CurrencyGridFormat();
    for (int mask = 0; mask < 16; ++mask) {
        Options.ShowInOutTimes = mask & 1;
        Options.DisplayUsers = mask & 2;
        Options.ShowPrices = mask & 4;
        Options.ShowDecimalTimes = mask & 8;
        SCOPED_TRACE(mask);

        QStringList names, headers, formats;
        std::vector<int> widths;
        for (const TFullColumn& column : FullColumns) {
            const QString name = QString::fromLatin1(column.Name);
            if ((name == "EndTime" && !Options.ShowInOutTimes) ||
                (name == "User" && !Options.DisplayUsers) ||
                ((name == "Price" || name == "Total") && !Options.ShowPrices))
                continue;
            names << name;
            headers << QString::fromLatin1(column.Header);
            QString format = QString::fromLatin1(column.Format);
            if (format == "money")
                format = money;
            if (name == "Duration" && Options.ShowDecimalTimes)
                format = "0.00";
            formats << format;
            widths.push_back(column.Width);
        }
        // Without in and out times the StartTime column stays but turns into a plain date. Index 0
        // is certain to be StartTime here, since no option drops it.
        if (!Options.ShowInOutTimes) {
            headers[0] = "Date";
            formats[0] = "&Date";
        }

        // The 3 counts in the full column set, not among the shown columns. With mask 0
        // Description moves to position 2, and its header must still read "Project".
        const auto grid = NewReportGrid(Options, {{3, "Project"}});
        // A fatal check, because the loop below uses the grid's column index on the expected lists
        // and would run past their end if the grid had more columns.
        ASSERT_EQ(grid->ColCount(), names.size());
        for (int c = 0; c < grid->ColCount(); ++c) {
            EXPECT_EQ(grid->GetSafeValueName(c), names[c]);
            const QString header = names[c] == "Description" ? "Project" : headers[c];
            EXPECT_EQ(grid->Cells(c, 0), header);
            EXPECT_EQ(grid->Formats()[c], formats[c]);
            EXPECT_EQ(grid->GridCells().ColWidth(c), widths[static_cast<size_t>(c)]);
        }
        // A hidden column's value name is gone: nothing is written where nobody sees it.
        EXPECT_EQ(grid->ShownColumn("Price") >= 0, Options.ShowPrices);
    }
}

// Compares the sequence of headings and tables for each set of options. In an outline a plain
// entry is a heading and one starting with "#" is a table with its title.
TEST_F(ReportBuildersTest, WhatEachReportShowsForTheOptions)
{
    const QString march = PeriodCaption(PeriodKey(ptMonth, Day(2024, 3, 4)), ptMonth, true);
    const QString april = PeriodCaption(PeriodKey(ptMonth, Day(2024, 4, 2)), ptMonth, true);
    const QString alpha = "Project Alpha - Client " + Alpha->Client()->DisplayText();
    struct TCase
    {
        const char* Name;
        std::function<void(TReportOptions&)> Change;
        QStringList Outline;
    };
    const TCase cases[] = {
        {"no project",
         [](TReportOptions& o) {
             // With nothing to report, the overview and timeline headings still appear without a
             // table, while the details leave no heading at all.
             o.Projects.clear();
             o.Timeline = true;
         },
         {"Overview", "Time report"}},
        {"no matching activity",
         [](TReportOptions& o) {
             o.Timeline = true;
             o.User = "nobody";
         },
         {"Overview", "Time report"}},
        {"other client",
         [](TReportOptions& o) {
             o.Details = false;
             o.ClientNumber = "999999";
         },
         {"Overview"}},
        {"overview, no period",
         [](TReportOptions& o) { o.Details = false; },
         {"Overview", "#Overview"}},
        {"overview by month",
         [](TReportOptions& o) {
             o.Details = false;
             o.PeriodType = ptMonth;
         },
         {"Overview", "Period: " + march, "#Overview", "Period: " + april, "#Overview"}},
        {"overview with budgets",
         [](TReportOptions& o) {
             // Budgets come before hours within a period, and a period without budgets gets no
             // budget part: March has both, April only hours.
             o.Details = false;
             o.ShowBudgets = true;
             o.PeriodType = ptMonth;
         },
         {"Overview", "Period: " + march + " - Budget", "#Overview - Budgets",
          "Period: " + march + " - Hours", "#Overview - Hours", "Period: " + april + " - Hours",
          "#Overview - Hours"}},
        {"details keep their budget summary without budgets",
         [](TReportOptions& o) { o.Overview = false; },
         {alpha, "#Alpha", "Budget:", "#Alpha", "Project Beta", "#Beta"}},
        {"details with budgets list the budget first",
         [](TReportOptions& o) {
             // Showing budgets adds a table of budget entries ahead of Alpha's hours, so "#Alpha"
             // comes three times: budget entries, hours, and the summary under "Budget:".
             o.Overview = false;
             o.ShowBudgets = true;
         },
         {alpha, "#Alpha", "#Alpha", "Budget:", "#Alpha", "Project Beta", "#Beta"}},
        {"timeline by month",
         [](TReportOptions& o) {
             o.Overview = false;
             o.Details = false;
             o.Timeline = true;
             o.PeriodType = ptMonth;
         },
         {"Time report", "Period: " + march, "#Period: " + march, "Period: " + april,
          "#Period: " + april}},
        {"only invoiceable",
         [](TReportOptions& o) {
             // Beta drops out together with its heading, while Alpha keeps its budget summary.
             o.Overview = false;
             o.OnlyInvoiceable = true;
         },
         {alpha, "#Alpha", "Budget:", "#Alpha"}},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case changes its own copy, so that one case's settings don't reach the next.
        TReportOptions options = Options;
        test.Change(options);
        TReportDocument document;
        BuildReport(options, document);
        EXPECT_EQ(Outline(document), test.Outline);
    }
}

// The table indexes follow from the outline these options give: overview 1, Alpha's details 3, its
// budget summary 5, Beta 7 and the timeline 9, each preceded by its heading. Another option that
// adds or removes a table shifts them.
TEST_F(ReportBuildersTest, TotalsAgreeWithSumsOfTheActivities)
{
    Options.Timeline = true;
    Options.ShowDecimalTimes = true;
    TReportDocument document;
    BuildReport(Options, document);

    // Overview: everything but the budget; Beta's money is hidden, its hours count.
    const TFloatGridEx& overview = TableAt(document, 1);
    // A spacer row stands right above the totals, so with the header in row 0 the data rows run
    // from 1 to TotalsRow() - 2. The loops over rows in these tests rely on that.
    const int total = overview.TotalsRow();
    // Alpha's 5.00 hours and Beta's 0.75.
    EXPECT_EQ(Shown(overview, "Duration", total), "5.75");
    EXPECT_EQ(Shown(overview, "Total", total), "\u20AC 515.00");
    EXPECT_EQ(Shown(overview, "Status", total), "Total:");
    EXPECT_EQ(overview.RowKind(total - 1), rkSpacer);

    // Details of Alpha: 2 + 1.5 + 1 + 0.5 hours, 100 + 75 + 40 + 300 money.
    const TFloatGridEx& details = TableAt(document, 3);
    EXPECT_EQ(details.Title, "Alpha");
    EXPECT_EQ(details.Client, "Acme");
    EXPECT_EQ(details.Contact, "Ann Smith");
    EXPECT_EQ(Shown(details, "Duration", details.TotalsRow()), "5.00");
    EXPECT_EQ(Shown(details, "Total", details.TotalsRow()), "\u20AC 515.00");

    // Budget summary: 10 hours budgeted, 5 spent, no money budget.
    const TFloatGridEx& budget = TableAt(document, 5);
    ASSERT_TRUE(budget.IsBudget);
    EXPECT_EQ(Shown(budget, "Status", 1), "Budget");
    EXPECT_EQ(Shown(budget, "Duration", 1), "10.00");
    EXPECT_EQ(Shown(budget, "Duration", 2), "5.00");
    // Row 4 is the budget less the time spent, 10.00 - 5.00 = 5.00. The money cells stay empty
    // rather than showing zero, as there is no money budget to compare with.
    EXPECT_EQ(Shown(budget, "Status", 4), "Underspend");
    EXPECT_EQ(Shown(budget, "Duration", 4), "5.00");
    EXPECT_EQ(Shown(budget, "Total", 1), "");
    EXPECT_EQ(Shown(budget, "Total", 4), "");

    // Beta hides its prices everywhere and adds no money.
    const TFloatGridEx& beta = TableAt(document, 7);
    EXPECT_EQ(Shown(beta, "Price", 1), "n.a.");
    EXPECT_EQ(Shown(beta, "Total", 1), "n.a.");
    EXPECT_EQ(Shown(beta, "Total", beta.TotalsRow()), "\u20AC 0.00");
    for (int row = 1; row < overview.TotalsRow() - 1; ++row)
        if (overview.ValueAsString("Description", row) == "Beta") {
            EXPECT_EQ(Shown(overview, "Total", row), "n.a.");
        }

    // Timeline: one list, ordered by start, the project in the Task column.
    const TFloatGridEx& timeline = TableAt(document, 9);
    // As the project takes the Task column here, the task itself moves behind the description in
    // parentheses.
    EXPECT_EQ(timeline.Cells(2, 0), "Project");
    EXPECT_EQ(Shown(timeline, "Task", 1), "Alpha");
    EXPECT_EQ(Shown(timeline, "Description", 1), "Sketches (Design)");
    EXPECT_EQ(Shown(timeline, "Duration", timeline.TotalsRow()), "5.75");
    EXPECT_EQ(Shown(timeline, "Total", timeline.TotalsRow()), "\u20AC 515.00");
}

// Alpha's Design work was done by two people. With user names shown it must fill one overview row
// per person; the list comparison also fails on a third or repeated row. Sorting keeps the order
// of rows out of the check.
TEST_F(ReportBuildersTest, UserNamesSplitOverviewRows)
{
    Options.Details = false;
    Options.DisplayUsers = true;
    TReportDocument document;
    BuildReport(Options, document);
    const TFloatGridEx& overview = TableAt(document, 1);
    QStringList users;
    for (int row = 1; row < overview.TotalsRow() - 1; ++row)
        if (overview.ValueAsString("Task", row) == "Design" &&
            overview.ValueAsString("Description", row).startsWith("Alpha"))
            users << overview.ValueAsString("User", row);
    users.sort();
    EXPECT_EQ(users, QStringList({"anna", "bob"}));
}

// The to date counts as a whole day, whatever its time: 08:00 on 10 March still takes in "Late",
// which starts at 22:00 and ends 120 minutes later, exactly at midnight. "Next day" starts at that
// same midnight and stays out, though it has no duration.
TEST_F(ReportBuildersTest, TheToDateTakesActivitiesEndingAtMidnight)
{
    Add(Alpha, Day(2024, 3, 10) + Hours(22), 120, "Design", 60, "Open", "anna", "Late");
    Add(Alpha, Day(2024, 3, 11), 0, "Design", 60, "Open", "anna", "Next day");
    Options.Projects = {Alpha};
    Options.Overview = false;
    Options.Timeline = true;
    Options.Details = false;
    Options.HasFromDate = true;
    Options.FromDate = Day(2024, 3, 10) + Hours(15);
    Options.HasToDate = true;
    Options.ToDate = Day(2024, 3, 10) + Hours(8);
    TReportDocument document;
    BuildReport(Options, document);
    ASSERT_EQ(document.Count(), 2);
    const TFloatGridEx& grid = TableAt(document, 1);
    // Header, one activity, spacer and totals. The total is 2 hours at 60.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.ValueAsString("Description", 1), "Late (Design)");
    EXPECT_EQ(Shown(grid, "Total", grid.TotalsRow()), "\u20AC 120.00");
}

// The finished document must hold its own copy of everything needed to show, colour and export a
// row, because the activities are cleared before the first read.
TEST_F(ReportBuildersTest, RowsOutliveTheirActivities)
{
    Options.Timeline = true;
    Options.ShowDecimalTimes = false;
    TReportDocument document;
    BuildReport(Options, document);
    // A synchronisation or an edit frees the activities while the report is shown.
    Alpha->Activities().Clear();
    Beta->Activities().Clear();

    const TFloatGridEx& details = TableAt(document, 3);
    // Row 2 is Bob's closed review (sorted by start), an even row.
    EXPECT_EQ(details.ValueAsString("Description", 2), "Review");
    EXPECT_EQ(HourTableCellColor(details, 0, 2), 0xDFDFDFu);
    EXPECT_EQ(HourTableCellColor(details, 0, 1), 0xFFFFFFu);
    EXPECT_EQ(HourTableCellColor(details, 0, details.TotalsRow() - 1), 0xC0C0C0u);
    // The colours themselves don't matter here. Asking for every cell, header and totals included,
    // lets a memory checker catch a colour that still looks at a freed activity.
    for (const TFloatGridEx* grid : document.Grids())
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColCount(); ++col)
                (void)grid->CellColor(col, row);
    TCSVDocument csv;
    csv.Execute(document);
    EXPECT_GT(csv.Lines().size(), 10);
    EXPECT_TRUE(csv.Lines().join("\n").contains("Review"));
}

// Decimal hours are hours whatever resolution an older or hand-edited file holds: 2 hours
// never show as the clock's "48:00", in the grid or in an export.
TEST_F(ReportBuildersTest, DecimalHoursWithAnyStoredResolution)
{
    Options.Projects = {Alpha};
    Options.Overview = false;
    Options.ShowDecimalTimes = true;
    // Negative values count as 0 decimals and values above 4 as 4, so -1 shows "2" and 8 shows
    // "2.0000".
    const struct
    {
        int Stored;
        const char* Shown;
    } cases[] = {{-1, "2"}, {0, "2"}, {4, "2.0000"}, {5, "2.0000"}, {8, "2.0000"}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Stored);
        Root->SetDecimalResolution(test.Stored);
        TReportDocument document;
        BuildReport(Options, document);
        const TFloatGridEx& details = TableAt(document, 1);
        ASSERT_EQ(details.ValueAsString("Description", 1), "Sketches");
        EXPECT_EQ(Shown(details, "Duration", 1), test.Shown);
        // Splitting at the tab compares whole cells. A search in the line's text would find "2"
        // inside a date as well.
        TCSVDocument csv(QStringLiteral("\t"));
        csv.Execute(document);
        EXPECT_FALSE(csv.Lines().join("\n").contains("48:00"));
        EXPECT_TRUE(csv.Lines()[2].split('\t').contains(test.Shown))
            << csv.Lines()[2].toStdString();
    }
}

// The budget tables of one report agree: the overview's budget rows and its totals add up to
// the money and hours of the details' budget summary, money budgets of one amount on one task
// included.
TEST_F(ReportBuildersTest, BudgetTablesOfOneReportAgree)
{
    // Two identical entries on purpose: both must count, not be merged into one. With no duration
    // the price is the amount itself, 500 each, and adds no hours.
    for (int i = 0; i < 2; ++i)
        Add(Alpha, Day(2024, 3, 2), 0, "Budget", 500, "Open", "anna", "Money budget")
            ->SetTaskType(ttBudget);
    // With a duration the price is an hourly rate, so 120 minutes make 2 × 500 = 1000 and also add
    // 2 hours to the budget.
    Add(Alpha, Day(2024, 3, 3), 120, "Budget", 500, "Open", "anna", "Booked budget")
        ->SetTaskType(ttBudget);
    Options.Projects = {Alpha};
    Options.ShowBudgets = true;
    Options.ShowDecimalTimes = true;
    TReportDocument document;
    BuildReport(Options, document);

    const TFloatGridEx* budgets = nullptr;
    const TFloatGridEx* summary = nullptr;
    // The tables are found by title and flag, not by index, since showing budgets changes how many
    // tables come before them.
    for (const TFloatGridEx* grid : document.Grids()) {
        if (grid->Title == "Overview - Budgets")
            budgets = grid;
        if (grid->IsBudget)
            summary = grid;
    }
    ASSERT_NE(budgets, nullptr);
    ASSERT_NE(summary, nullptr);
    double money = 0, hours = 0;
    // Stops before the spacer, so the totals row isn't added to the rows it already sums.
    for (int row = 1; row < budgets->TotalsRow() - 1; ++row) {
        money += budgets->ValueAsDouble("Total", row);
        hours += budgets->ValueAsDouble("Duration", row);
    }
    // 500 + 500 + 2 × 500 of money, 10 + 2 hours.
    EXPECT_NEAR(summary->ValueAsDouble("Total", 1), 2000, 1e-6);
    EXPECT_NEAR(money, 2000, 1e-6);
    EXPECT_NEAR(summary->ValueAsDouble("Duration", 1), 12, 1e-9);
    EXPECT_NEAR(hours, 12, 1e-9);
    // The overview of budgets totals its budgets, where it showed 0.00 under them.
    EXPECT_NEAR(budgets->ValueAsDouble("Total", budgets->TotalsRow()), 2000, 1e-6);
    EXPECT_NEAR(budgets->ValueAsDouble("Duration", budgets->TotalsRow()), 12, 1e-9);
}

namespace {

// Everything a report shows, line by line: each heading, and for each table its own texts
// and every cell's shown text, format, kind of row and colour.
QStringList Dump(const TReportDocument& document)
{
    QStringList lines;
    for (const TReportObject& object : document.Objects()) {
        if (!object.Table) {
            lines << QStringLiteral("H %1 %2").arg(object.Heading.Text).arg(object.Heading.Tag);
            continue;
        }
        const TFloatGridEx& grid = *object.OwnedGrid;
        lines << QStringLiteral("T %1|%2|%3|%4|%5")
                     .arg(grid.Title, grid.Period, grid.Client, grid.Contact)
                     .arg(int(grid.Kind));
        for (int row = 0; row < grid.RowCount(); ++row) {
            // A cell becomes its text, its format in braces and its colour in hexadecimal, such as
            // "2.00{0.00}ffffff". Two reports that look alike but differ in format or colour
            // therefore give different dumps.
            QStringList cells;
            for (int col = 0; col < grid.ColCount(); ++col)
                cells << grid.GetCellDisplay(col, row) + QLatin1Char('{') +
                             grid.GetFormat(col, row) + QLatin1Char('}') +
                             QString::number(grid.CellColor(col, row), 16);
            lines << QString::number(int(grid.RowKind(row))) + QLatin1Char(' ') +
                         cells.join(QLatin1Char('|'));
        }
    }
    return lines;
}

} // namespace

// A report built in slices, the event loop's turn between them, is the report built in one
// go, for each kind of report and period; a slice of no time still gets on.
TEST_F(ReportBuildersTest, SlicedBuildIsTheWholeBuild)
{
    // Starts are 0.7 days apart, so 400 rows reach from January into October and touch all four
    // quarters. The remainders mix tasks, statuses and users, and the number of rows makes the
    // build need more than a handful of slices.
    for (int i = 0; i < 400; ++i)
        Add(Alpha, Day(2024, 1, 2) + i * 0.7, 30 + i % 90, i % 2 ? "Design" : "Support", 50,
            i % 5 ? "Open" : "Closed", i % 3 ? "anna" : "bob", "Row");
    struct TCase
    {
        bool Overview, Details, Timeline;
        THourvanePeriodType Period;
        bool Budgets, Users;
    };
    for (const TCase c : {TCase{true, true, true, ptpNone, false, false},
                          TCase{true, false, false, ptDay, true, true},
                          TCase{false, true, false, ptWeek, true, false},
                          TCase{false, false, true, ptMonth, false, true},
                          TCase{true, true, true, ptQuarter, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.Overview << c.Details << c.Timeline << c.Period);
        TReportOptions options = Options;
        options.Overview = c.Overview;
        options.Details = c.Details;
        options.Timeline = c.Timeline;
        options.PeriodType = c.Period;
        options.ShowBudgets = c.Budgets;
        options.DisplayUsers = c.Users;
        TReportDocument whole;
        BuildReport(options, whole);

        TReportBuild build(options);
        // Before the build is complete there is no document to take, not even a partial one.
        EXPECT_EQ(build.TakeDocument(), nullptr);
        int slices = 1;
        // Every call with no time must still do some work, or this loop would not end; the limit
        // turns that into a failure. A stale build would return false forever, hence the check in
        // the loop. The count starts at 1 to include the final call, which skips the body.
        while (!build.Run(0)) {
            ASSERT_FALSE(build.Stale());
            ASSERT_LT(++slices, 100000);
        }
        EXPECT_GT(slices, 5);
        EXPECT_TRUE(build.Run(0)) << "a complete build stays complete";
        const std::unique_ptr<TReportDocument> sliced = build.TakeDocument();
        ASSERT_NE(sliced, nullptr);
        EXPECT_EQ(Dump(*sliced), Dump(whole));
    }
}

// Between two slices the model frees an activity or a project the report reads: the build
// turns stale and runs no further (the sanitizer build reads nothing freed), and a build
// started then has the model as it is.
TEST_F(ReportBuildersTest, SlicedBuildTurnsStaleWhenTheModelFreesWhatItReads)
{
    // Enough rows that one slice of no time can't finish the build, as the change has to fall
    // between two slices.
    for (int i = 0; i < 200; ++i)
        Add(Beta, Day(2024, 2, 1) + i * 0.3, 20, "Design", 80, "Open", "bob", "Beta row");
    Options.Timeline = true;
    // Removing Beta comes last because both passes build from Options, which still lists Beta.
    const std::vector<std::function<void()>> changes = {
        [&] { Alpha->Activities().Remove(Alpha->Activities()[0]); },
        [&] { Root->Projects().RemoveProject(Beta, false); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        TReportBuild build(Options);
        ASSERT_FALSE(build.Run(0));
        EXPECT_FALSE(build.Stale());
        // The build must notice at once, before its next Run.
        changes[i]();
        EXPECT_TRUE(build.Stale());
        // A negative time means no limit, as the single call further down shows by completing a
        // build. A stale build refuses even that, however often it is asked.
        for (int n = 0; n < 10; ++n)
            EXPECT_FALSE(build.Run(-1));
        EXPECT_EQ(build.TakeDocument(), nullptr);
    }
    // Beta is freed by now, so it must leave the options before they are used for another build.
    Options.Projects = {Alpha};
    TReportBuild again(Options);
    EXPECT_TRUE(again.Run(-1));
    EXPECT_FALSE(again.Stale());
    TReportDocument whole;
    BuildReport(Options, whole);
    EXPECT_EQ(Dump(*again.TakeDocument()), Dump(whole));
}
