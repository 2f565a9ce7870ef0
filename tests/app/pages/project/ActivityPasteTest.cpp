// How pasted text reads onto the activity table's columns: the shapes a spreadsheet copies
// (one date with in and out times, a duration left blank, a header line, a trailing TAB, CR LF
// or LF), the table's own copy, and lines that do not read.

#include "app/pages/project/ActivityPaste.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Dates are day numbers held in a double, so adding 1 gives the next day and the fraction is the
// time of day.
const double Dec9 = EncodeDate(2025, 12, 9);

// Returns day number plus a fraction of a day: At(Dec9, 14, 30) is Dec9 + 14.5 / 24.
double At(double day, int hour, int minute = 0)
{
    return day + EncodeTime(hour, minute, 0, 0);
}

// Fixed settings keep the results apart from the machine's own locale. The point as decimal
// separator is what lets "1.5" read as a number while "1,5" does not.
TFormatSettings DayMonthYear()
{
    TFormatSettings settings;
    settings.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    settings.DateSeparator = u'-';
    settings.TimeSeparator = u':';
    settings.DecimalSeparator = u'.';
    return settings;
}

// The order matters, because some cases paste from a later column on: mid(1) starts at StartTime
// and mid(5) at Description.
const QStringList AllColumns{"StartDate",   "StartTime", "EndDate", "EndTime", "Duration",
                             "Description", "Status",    "Task",    "Price",   "Total"};
// The narrow table: the out date column hidden.
const QStringList NarrowColumns{"StartDate",   "StartTime", "EndTime", "Duration",
                                "Description", "Status",    "Task",    "Price"};

// What one pasted line should give. With Readable false the other three fields are not compared.
struct TExpected
{
    double Start;
    double End;
    QString Description; // "-": none pasted
    bool Readable = true;
};

TEST(ActivityPaste, SpreadsheetShapes)
{
    // ReadActivityPaste takes no settings argument, so these have to be in force before the first
    // call and stay so to the end of the test.
    const TScopedFormatSettings settings(DayMonthYear());
    // Rows that give no times keep the activity's 08:00-09:00 on 9 December.
    const double baseStart = At(Dec9, 8), baseEnd = At(Dec9, 9);
    const double Dec10 = Dec9 + 1;
    struct TCase
    {
        const char* Name;
        QString Text;
        QStringList Columns;
        std::vector<TExpected> Rows;
        bool Header = false;
    };
    // Shared by several cases: the same three activities must come out with or without a duration
    // field, a header line or the out date column.
    const std::vector<TExpected> threeDays{{At(Dec9, 13), At(Dec9, 14, 30), "Design review"},
                                           {At(Dec10, 9), At(Dec10, 12), "Coding"},
                                           // Out before in: the night went past midnight.
                                           {At(Dec10 + 1, 22), At(Dec10 + 2, 2), "Night release"}};
    const QString fiveColumns = "09-12-2025\t13:00\t14:30\t\tDesign review\r\n"
                                "10-12-2025\t09:00\t12:00\t\tCoding\r\n"
                                "11-12-2025\t22:00\t02:00\t\tNight release\r\n";
    // With neither out time nor duration, the length comes from the base activity: 13:00 plus its
    // one hour ends at 14:00. The two 7-column cases differ in their third field, a date in one
    // and a time in the other, and that decides whether the out date column is filled or passed
    // over.
    const TCase cases[] = {
        {"5 columns, duration blank, CR LF", fiveColumns, AllColumns, threeDays},
        {"5 columns onto the narrow table", fiveColumns, NarrowColumns, threeDays},
        {"4 columns, no duration, LF",
         "09-12-2025\t13:00\t14:30\tDesign review\n10-12-2025\t09:00\t12:00\tCoding\n"
         "11-12-2025\t22:00\t02:00\tNight release",
         AllColumns, threeDays},
        {"header line and trailing TAB",
         "Date\tIn\tOut\tDuration\tDescription\t\r\n" +
             QString(fiveColumns).replace("\r\n", "\t\r\n"),
         AllColumns, threeDays, true},
        {"5 columns with the duration given",
         "09-12-2025\t13:00\t14:30\t1:30\tDesign review\r\n",
         AllColumns,
         {{At(Dec9, 13), At(Dec9, 14, 30), "Design review"}}},
        {"out time blank in the first line",
         "09-12-2025\t13:00\t\t\tA\r\n09-12-2025\t15:00\t16:00\t\tB\r\n",
         AllColumns,
         {{At(Dec9, 13), At(Dec9, 14), "A"}, {At(Dec9, 15), At(Dec9, 16), "B"}}},
        {"3 columns from the in time",
         "13:00\t14:00\tCall\r\n16:00\t16:30\tMail\r\n",
         AllColumns.mid(1),
         {{At(Dec9, 13), At(Dec9, 14), "Call"}, {At(Dec9, 16), At(Dec9, 16, 30), "Mail"}}},
        {"3 columns: date, in, out",
         "09-12-2025\t13:00\t14:00\r\n",
         AllColumns,
         {{At(Dec9, 13), At(Dec9, 14), "-"}}},
        {"7 columns as the table copies them",
         "10-12-2025\t13:00\t11-12-2025\t01:00\t12:00\tLong day\tOpen\r\n",
         AllColumns,
         {{At(Dec10, 13), At(Dec10 + 1, 1), "Long day"}}},
        {"7 columns of a spreadsheet with status and task",
         "10-12-2025\t13:00\t15:00\t2:00\tPlanning\tOpen\tDesign\r\n",
         AllColumns,
         {{At(Dec10, 13), At(Dec10, 15), "Planning"}}},
        {"a line that does not read",
         "31-31-2025\t13:00\t14:00\t\tBad\r\n" + fiveColumns,
         AllColumns,
         {{baseStart, baseEnd, "-", false}, threeDays[0], threeDays[1], threeDays[2]}},
        {"descriptions alone",
         "A\r\nB\r\n",
         AllColumns.mid(5),
         {{baseStart, baseEnd, "A"}, {baseStart, baseEnd, "B"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TActivityPaste paste = ReadActivityPaste(c.Text, c.Columns);
        EXPECT_EQ(paste.HeaderSkipped, c.Header);
        // Has to stop the test on a difference, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(paste.Rows.size(), c.Rows.size());
        for (size_t i = 0; i < c.Rows.size(); ++i) {
            SCOPED_TRACE(i);
            const TPastedActivity& row = paste.Rows[i];
            const TExpected& want = c.Rows[i];
            // An unreadable line still takes its place in Rows, so the lines after it keep their
            // index.
            EXPECT_EQ(row.Readable, want.Readable);
            if (!want.Readable)
                continue;
            // Fills in what the line left out from the base times: a pasted description alone
            // gives 08:00-09:00 on 9 December.
            const TPastedTimes times = PastedTimes(row, baseStart, baseEnd);
            // The tolerance is in days: 1e-9 of a day is under a tenth of a millisecond.
            EXPECT_NEAR(times.Start, want.Start, 1e-9);
            EXPECT_NEAR(times.End, want.End, 1e-9);
            // An absent description becomes "-", which keeps it distinct from one pasted as empty
            // text.
            EXPECT_EQ(row.Description.value_or("-"), want.Description);
        }
    }
    // The 7-column line's status and task, and what the trailing TAB's empty field is not.
    const TActivityPaste seven =
        ReadActivityPaste("10-12-2025\t13:00\t15:00\t2:00\tPlanning\tOpen\tDesign\t", AllColumns);
    // Eight fields but seven targets: the third field is a time, so EndDate is passed over, and
    // the empty eighth field claims no column.
    EXPECT_EQ(seven.Targets, (QStringList{"StartDate", "StartTime", "EndTime", "Duration",
                                          "Description", "Status", "Task"}));
    EXPECT_EQ(seven.Rows[0].Status.value_or("-"), "Open");
    EXPECT_EQ(seven.Rows[0].Task.value_or("-"), "Design");
    // Price follows Task in the table, so this is where the empty last field would have landed.
    EXPECT_FALSE(seven.Rows[0].Price);
}

// One field in one column: what reads and what does not.
TEST(ActivityPaste, Fields)
{
    const TScopedFormatSettings settings(DayMonthYear());
    struct TCase
    {
        const char* Column;
        const char* Text;
        bool Reads;
        // Also NAN for the blank StartDate, which counts as read yet leaves no value to compare.
        double Value; // of the column's value; NAN for a text column
    };
    // The same text means different things per column: "0.25" is a quarter of a day (06:00) as
    // EndTime but a quarter of an hour as Duration. Likewise "1:30" is 90 minutes and "1.30" is
    // 1.3 hours, 78 minutes. 03:36:00 is 3.6 hours, so 3.6 / 24 = 0.15 day.
    const TCase cases[] = {
        {"StartDate", "09-12-2025", true, Dec9},
        {"StartDate", "13:00", false, 0},
        {"StartDate", "46000", true, 46000},
        {"EndTime", "14:30", true, 14.5 / 24},
        {"EndTime", "0.25", true, 0.25},
        {"EndTime", "later", false, 0},
        {"Duration", "1:30", true, 1.5 / 24},
        {"Duration", "2", true, 2.0 / 24},
        // A decimal point: hours as the locale's number, as typed into the table or an
        // invoice's hour amount; only a colon parts hours and minutes.
        {"Duration", "1.5", true, 1.5 / 24},
        {"Duration", "1.30", true, 1.3 / 24},
        {"Duration", "0.25", true, 0.25 / 24},
        {"Duration", "1,5", false, 0},
        {"Duration", "-1:00", false, 0},
        // The table's own copy: hours, minutes and seconds.
        {"Duration", "03:36:00", true, 0.15},
        {"Duration", "26:00:00", true, 26.0 / 24},
        {"Price", "€ 85.50", true, 85.5},
        {"Price", "85.50 EUR", true, 85.5},
        {"Price", "free", false, 0},
        {"Description", "  kept as typed ", true, NAN},
        {"Total", "anything", true, NAN},
        {"StartDate", "  ", true, NAN},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Column) + " " + c.Text);
        // A new row for each case, so a value left by an earlier field cannot pass for this one's.
        TPastedActivity row;
        EXPECT_EQ(ReadPastedField(c.Column, c.Text, row), c.Reads);
        if (!c.Reads || std::isnan(c.Value))
            continue;
        // Whatever is not one of the three named columns falls through to Price; the text columns
        // never get here because their value is NAN.
        const std::optional<double> value =
            QLatin1String(c.Column) == QLatin1String("StartDate")  ? row.StartDate
            : QLatin1String(c.Column) == QLatin1String("EndTime")  ? row.EndTime
            : QLatin1String(c.Column) == QLatin1String("Duration") ? row.Duration
                                                                   : row.Price;
        // Reading an empty optional below would be undefined, so the test stops here instead.
        ASSERT_TRUE(value);
        EXPECT_NEAR(*value, c.Value, 1e-9);
    }
    TPastedActivity row;
    ReadPastedField("Description", "  kept as typed ", row);
    EXPECT_EQ(row.Description.value_or("-"), "  kept as typed ");
    // Blank text reads without error but sets nothing, so the date stays absent rather than
    // becoming day 0.
    ReadPastedField("StartDate", "  ", row);
    EXPECT_FALSE(row.StartDate);
}

} // namespace
