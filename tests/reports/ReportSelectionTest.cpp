#include "reports/ReportSelection.h"
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace hvtest;

namespace {

// The time zone of the process for a scope: serials are wall-clock times, so no zone may
// shift a range (a day of 23 or 25 hours is one day).
class TScopedTimeZone
{
public:
    explicit TScopedTimeZone(const char* zone)
        : fSaved(qgetenv("TZ")), fHad(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~TScopedTimeZone()
    {
        if (fHad)
            qputenv("TZ", fSaved);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray fSaved;
    bool fHad;
};

} // namespace

class ReportSelectionTest : public TReportTest
{
protected:
    static double At(int y, int m, int d, double hours) { return Day(y, m, d) + Hours(hours); }

    // The descriptions of the activities of Alpha a range takes, in start order.
    QStringList Taken(double from, double to)
    {
        TReportOptions options = Options;
        options.HasFromDate = from > 0;
        options.FromDate = from;
        options.HasToDate = to > 0;
        options.ToDate = to;
        const TReportSelection selection(options);
        QStringList taken;
        THourvaneActivityList list;
        Gamma->GetFilteredList([&](const THourvaneActivity& a) { return selection.Match(a); },
                               list);
        list.Sort();
        for (const THourvaneActivity* activity : list)
            taken << activity->Description();
        return taken;
    }

    THourvaneActivity* AddTo(double start, double minutes, const char* description)
    {
        return Add(Gamma, start, minutes, "Design", 60, "Open", "anna", description);
    }

    void SetUp() override
    {
        TReportTest::SetUp();
        Gamma = AddProject(QStringLiteral("Gamma"));
    }

    THourvaneProject* Gamma = nullptr;
};

// An activity belongs to a range by its start: From <= start < the day after To. Two
// adjacent ranges share nothing and lose nothing, at midnight, at 24:00, across a month's
// end, while running and over the clock changes of summer time.
TEST_F(ReportSelectionTest, ByStart)
{
    TScopedTimeZone berlin("Europe/Berlin");
    AddTo(At(2025, 2, 1, 0), 60, "1 Feb midnight");
    AddTo(At(2025, 2, 28, 22), 120, "28 Feb until 24:00");
    AddTo(At(2025, 2, 28, 23), 120, "28 Feb across midnight");
    AddTo(At(2025, 3, 1, 0), 30, "1 Mar midnight");
    AddTo(At(2025, 3, 29, 23), 300, "Saturday into the short Sunday");
    AddTo(At(2025, 3, 30, 2.5), 60, "Short Sunday 02:30");
    AddTo(At(2025, 3, 31, 23.99), 60, "31 Mar last minutes");
    AddTo(At(2025, 4, 1, 0), 60, "1 Apr midnight");

    const double feb1 = Day(2025, 2, 1), feb28 = Day(2025, 2, 28), mar1 = Day(2025, 3, 1),
                 mar31 = Day(2025, 3, 31);
    const QStringList february = Taken(feb1, feb28);
    EXPECT_EQ(february,
              QStringList({"1 Feb midnight", "28 Feb until 24:00", "28 Feb across midnight"}));
    const QStringList march = Taken(mar1, mar31);
    EXPECT_EQ(march, QStringList({"1 Mar midnight", "Saturday into the short Sunday",
                                  "Short Sunday 02:30", "31 Mar last minutes"}));
    EXPECT_EQ(Taken(feb1, mar31), february + march);
    // The day of the clock change is a day like any other; so is the day before.
    EXPECT_EQ(Taken(Day(2025, 3, 30), Day(2025, 3, 30)), QStringList({"Short Sunday 02:30"}));
    EXPECT_EQ(Taken(Day(2025, 3, 29), Day(2025, 3, 29)),
              QStringList({"Saturday into the short Sunday"}));
    // The long Sunday of October: 25 hours, one day.
    AddTo(At(2025, 10, 26, 2.5), 120, "Long Sunday 02:30");
    AddTo(At(2025, 10, 26, 23.5), 60, "Long Sunday late");
    EXPECT_EQ(Taken(Day(2025, 10, 26), Day(2025, 10, 26)),
              QStringList({"Long Sunday 02:30", "Long Sunday late"}));
    EXPECT_TRUE(Taken(Day(2025, 10, 27), 0).isEmpty());

    // A running activity is in the range of its start, whatever the clock reads now.
    Clock.SetNow(At(2025, 3, 1, 2));
    THourvaneActivity* running = AddTo(At(2025, 2, 28, 23.5), 0, "Running since February");
    Root->SetActiveActivity(running);
    EXPECT_TRUE(Taken(feb1, feb28).contains("Running since February"));
    EXPECT_FALSE(Taken(mar1, mar31).contains("Running since February"));
    Root->SetActiveActivity(nullptr);
}

// Weeks are ISO weeks: Monday 30 December 2024 opens week 1 of 2025, and that week's range
// takes it with the days of January.
TEST_F(ReportSelectionTest, ByStartInTheFirstWeekOfAYear)
{
    AddTo(At(2024, 12, 29, 12), 60, "Sunday before");
    AddTo(At(2024, 12, 30, 9), 60, "Monday 30 December");
    AddTo(At(2025, 1, 5, 23), 120, "Sunday 5 January");
    Options.Projects = {Gamma};
    Options.Details = false;
    Options.PeriodType = ptWeek;
    Options.HasFromDate = Options.HasToDate = true;
    Options.FromDate = Day(2024, 12, 30);
    Options.ToDate = Day(2025, 1, 5);
    TReportDocument document;
    BuildReport(Options, document);
    const QString week1 = PeriodCaption(PeriodKey(ptWeek, Day(2025, 1, 1)), ptWeek, true);
    EXPECT_EQ(PeriodKey(ptWeek, Day(2024, 12, 30)), PeriodKey(ptWeek, Day(2025, 1, 5)));
    EXPECT_EQ(Outline(document), QStringList({"Overview", "Period: " + week1, "#Overview"}));
    EXPECT_EQ(Taken(Day(2024, 12, 30), Day(2025, 1, 5)),
              QStringList({"Monday 30 December", "Sunday 5 January"}));
}

// Checked task names compare ignoring case, as the page's list merges them: a project's own
// "design" is the "Design" checked, and its hours count.
TEST_F(ReportSelectionTest, TasksIgnoringCase)
{
    AddTo(At(2024, 3, 4, 9), 60, "Upper");
    Add(Gamma, At(2024, 3, 4, 11), 90, "design", 60, "Open", "anna", "Lower");
    Add(Gamma, At(2024, 3, 4, 14), 30, "DESIGN", 60, "Open", "anna", "Capitals");
    Add(Gamma, At(2024, 3, 4, 15), 30, "Support", 60, "Open", "anna", "Other task");
    Add(Gamma, At(2024, 3, 4, 16), 30, "Désign", 60, "Open", "anna", "Accented");
    Options.AllTasks = false;
    Options.Tasks = {"Design"};
    EXPECT_EQ(Taken(0, 0), QStringList({"Upper", "Lower", "Capitals"}));
    Options.Tasks = {"support", "DÉSIGN"};
    EXPECT_EQ(Taken(0, 0), QStringList({"Other task", "Accented"}));

    // The overview's totals are those of the project page: every hour of the checked task.
    Options.Tasks = {"Design"};
    Options.Projects = {Gamma};
    Options.Details = false;
    Options.ShowDecimalTimes = true;
    TReportDocument document;
    BuildReport(Options, document);
    const TFloatGridEx& overview = *document.Object(1).OwnedGrid;
    EXPECT_NEAR(overview.ValueAsDouble("Duration", overview.TotalsRow()), 3.0, 1e-9);
}
