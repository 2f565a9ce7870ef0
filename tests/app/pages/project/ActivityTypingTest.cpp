#include "ProjectPageTestSupport.h"
#include "TestSupport.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneDataFile.h"
#include "grid/FloatGridEditors.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace hv_activity_typing {

// 9 December 2025, the day the page's clock stands on.
constexpr double TypingDay = 46000;

// Dates as 31-12-2026, times with colons, a decimal point: the texts the cases type.
TFormatSettings DayMonthYearWithDashes()
{
    TFormatSettings settings;
    settings.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    settings.DateSeparator = QLatin1Char('-');
    settings.TimeSeparator = QLatin1Char(':');
    settings.DecimalSeparator = QLatin1Char('.');
    return settings;
}

// Closes each message box as it shows and keeps its text; Seen looks at the box first.
class TTypingBoxes
{
public:
    TTypingBoxes()
    {
        fTimer.setInterval(5);
        QObject::connect(&fTimer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    Texts << box->text();
                    if (Seen)
                        Seen(*box);
                    box->done(QMessageBox::Ok);
                }
        });
        fTimer.start();
    }
    QStringList Texts;
    std::function<void(QMessageBox&)> Seen;

private:
    QTimer fTimer;
};

// The activity table of a real project page, its one activity from 09:00 to 10:00.
class ActivityTypingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Root = hvtest::StartModelAt(Clock, hvtest::Now0);
        Root->Tasks().Add(QStringLiteral("Work"))->SetPrice(60);
        Project = Root->Projects().Add();
        Project->SetName(QStringLiteral("Website"));
        Activity = Project->Activities().Add(true);
        Activity->SetTaskName(QStringLiteral("Work"));
        Activity->SetDescription(QStringLiteral("Typed into"));
        TMessageBox::SetNextAnswers({});
        Page = std::make_unique<THourvaneProjectPage>(Shell, *Root);
        Page->resize(1000, 400);
        Page->show();
        Page->Table().SetEditingConnected(true);
        Page->UpdateCommandStates();
        Page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Page.get()));
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        Page.reset();
        DestroyHourvane();
        SetClock(nullptr);
    }

    // The activity back at 09:00-10:00, shown afresh.
    void Reset()
    {
        Activity->SetStartTime(TypingDay + 9 * hvtest::Hour);
        Activity->SetEndTime(TypingDay + 10 * hvtest::Hour);
        TActivityTable& table = Page->Table();
        table.SetSelectedProject(Project);
        table.FillHourTable(Project, nullptr);
        // The window active again after a box, as a window manager gives it back.
        Page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Page.get()));
        table.setFocus();
    }
    int Row() const
    {
        for (int r = 1; r < Page->Table().RowCount(); ++r)
            if (Page->Table().RowActivity(r) == Activity)
                return r;
        return 0;
    }
    // Selects the activity's cell, types the keys where the keyboard sends them and Enter.
    void TypeInto(const char* valueName, const QString& keys)
    {
        TActivityTable& table = Page->Table();
        const int col = table.ValueNames().indexOf(QString::fromLatin1(valueName));
        ASSERT_GT(col, 0) << valueName;
        ASSERT_GT(Row(), 0);
        table.FocusCell(col, Row(), false);
        auto target = [&table]() -> QWidget* {
            QWidget* focus = QApplication::focusWidget();
            return focus ? focus : &table;
        };
        for (const QChar c : keys)
            QTest::keyClick(target(), c.toLatin1());
        QTest::keyClick(target(), Qt::Key_Return);
        QApplication::processEvents();
    }

    // Selects the activity's cell of a column.
    int FocusColumn(const char* valueName)
    {
        TActivityTable& table = Page->Table();
        const int col = table.ValueNames().indexOf(QString::fromLatin1(valueName));
        EXPECT_GT(col, 0) << valueName;
        table.FocusCell(col, Row(), false);
        return col;
    }
    // Keys where the keyboard sends them, each to the widget that has the focus then.
    static void Keys(const QString& keys)
    {
        for (const QChar c : keys)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // The activity as the data file holds it: saved and read into another model.
    std::pair<double, double> SavedTimes() const
    {
        QByteArray bytes;
        EXPECT_TRUE(SaveHourvaneDataBytes(*Root, false, bytes));
        THourvane loaded;
        TTreeFilerNode document;
        EXPECT_TRUE(LoadHourvaneDataBytes(loaded, bytes, document));
        const THourvaneProject* project = loaded.Projects().GetByName(QStringLiteral("Website"));
        if (!project || project->Activities().Count() != 1)
            return {NAN, NAN};
        const THourvaneActivity* a = project->Activities()[0];
        return {a->StartTime(), a->StoredEndTime()};
    }

    TFakeClock Clock{hvtest::Now0};
    THourvane* Root = nullptr;
    THourvaneProject* Project = nullptr;
    THourvaneActivity* Activity = nullptr;
    THourvaneIdleShell Shell;
    std::unique_ptr<THourvaneProjectPage> Page;
};

// A time typed into a selected cell of the activity table is the time kept: the typed text
// replaces the cell's value (a Duration of 01:00 typed "0:20" is 20 minutes, not 01:20), and a
// text that reads as no time is refused in a box while the activity keeps its times.
TEST_F(ActivityTypingTest, ATypedTimeIsTheTimeKept)
{
    const TScopedFormatSettings scoped(DayMonthYearWithDashes());
    const double nine = TypingDay + 9 * hvtest::Hour;
    const double ten = TypingDay + 10 * hvtest::Hour;
    const double minute = hvtest::Hour / 60;
    const struct
    {
        const char* column;
        const char* typed;
        bool reads;
        double start, end;
    } cases[] = {
        {"Duration", "0:20", true, nine, nine + 20 * minute},
        {"Duration", "0:10", true, nine, nine + 10 * minute},
        {"Duration", "1:30", true, nine, nine + 90 * minute},
        // A bare number is hours, as a duration reads everywhere.
        {"Duration", "0020", true, nine, nine + 20 * hvtest::Hour},
        {"Duration", "2:05", true, nine, nine + 125 * minute},
        {"Duration", "2", true, nine, nine + 120 * minute},
        {"Duration", "1:75", false, nine, ten},
        {"EndTime", "11:45", true, nine, TypingDay + 11.75 * hvtest::Hour},
        {"EndTime", "0930", true, nine, TypingDay + 9.5 * hvtest::Hour},
        {"EndTime", "9", false, nine, ten},
        {"StartTime", "8:15", true, TypingDay + 8.25 * hvtest::Hour, NAN},
        {"StartTime", "0:30", true, TypingDay + 0.5 * hvtest::Hour, NAN},
        {"StartTime", "25:00", false, nine, ten},
        {"StartDate", "8-12-2025", true, TypingDay - 1 + 9 * hvtest::Hour, NAN},
        {"StartDate", "31-02-2025", false, nine, ten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + c.typed);
        Reset();
        TTypingBoxes boxes;
        TypeInto(c.column, QString::fromLatin1(c.typed));
        EXPECT_NEAR(Activity->StartTime(), c.start, 1e-9);
        if (!std::isnan(c.end)) {
            EXPECT_NEAR(Activity->StoredEndTime(), c.end, 1e-9);
        }
        if (c.reads) {
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("\"")) &&
                        boxes.Texts[0].contains(QStringLiteral("The cell keeps")))
                << boxes.Texts[0].toStdString();
        }
        // What the row shows is what the activity holds.
        const int row = Row();
        ASSERT_GT(row, 0);
        const int duration = Page->Table().ValueNames().indexOf(QStringLiteral("Duration"));
        EXPECT_NEAR(Page->Table().GetCell(duration, row), Activity->Duration(), 1e-6);
    }
}

// What the user sees: the empty field a typed key begins, the keys typed so far in it, and the
// box that refuses a text that reads as no time.
TEST_F(ActivityTypingTest, ScreenshotOfATypedDurationAndItsRefusal)
{
    QTemporaryDir shots;
    Reset();
    TActivityTable& table = Page->Table();
    table.FocusCell(table.ValueNames().indexOf(QStringLiteral("Duration")), Row(), false);
    for (const char key : {'0', ':', '2'})
        QTest::keyClick(QApplication::focusWidget(), key);
    ASSERT_FALSE(table.DateTimeEdit()->isHidden());
    EXPECT_EQ(table.DateTimeEdit()->text(), QStringLiteral("0:2"));
    hvtest::ShootAtBothRatios(*Page, QStringLiteral("ActivityTyping-field"), shots.path());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_NEAR(Activity->Duration(), hvtest::Hour, 1e-9);

    TTypingBoxes boxes;
    boxes.Seen = [&shots](QMessageBox& box) {
        hvtest::ShootAtBothRatios(box, QStringLiteral("ActivityTyping-refused"), shots.path());
    };
    TypeInto("Duration", QStringLiteral("1:75"));
    EXPECT_EQ(boxes.Texts.size(), 1);
    EXPECT_NEAR(Activity->Duration(), hvtest::Hour, 1e-9);
}

// A duration typed over a selected cell is read whole, by the reader every road shares: no
// character the empty field does not take is dropped ("1.5" was 15:00, "45m" 45:00), a number
// is hours in the locale's decimal mark ("1.30" is 01:18 under a decimal point, as in an
// invoice's hour amount), and the same text pasted into the cell is the same time. A text the
// locale does not read is refused with the rule, and the cell keeps its value.
TEST_F(ActivityTypingTest, ATypedOrPastedDurationIsReadWholeInTheUsersLocale)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    const double nine = TypingDay + 9 * hvtest::Hour;
    const struct
    {
        const QLocale& locale;
        const char* typed;
        double minutes; // NAN: refused
    } cases[] = {
        {point, "1.5", 90},   {point, "45m", 45},   {point, "2h", 120},  {point, "1.30", 78},
        {point, "0.25", 15},  {point, "100", 6000}, {point, "1:30", 90}, {point, "1,5", NAN},
        {point, "1:75", NAN}, {comma, "1,5", 90},   {comma, "0,25", 15}, {comma, "45m", 45},
        {comma, "1.5", NAN},  {comma, "1.30", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        const TScopedFormatSettings settings(c.locale);
        const double end =
            std::isnan(c.minutes) ? nine + hvtest::Hour : nine + c.minutes * hvtest::Hour / 60;
        Reset();
        {
            TTypingBoxes boxes;
            TypeInto("Duration", QString::fromLatin1(c.typed));
            EXPECT_NEAR(Activity->StartTime(), nine, 1e-9);
            EXPECT_NEAR(Activity->StoredEndTime(), end, 1e-9);
            if (std::isnan(c.minutes)) {
                ASSERT_EQ(boxes.Texts.size(), 1);
                EXPECT_EQ(boxes.Texts[0], QStringLiteral("\"%1\" is not a duration. Type %2. The "
                                                         "cell keeps 01:00.")
                                              .arg(QLatin1String(c.typed), DurationTextRule()));
            } else {
                EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
            }
        }
        // The same text pasted into the cell.
        Reset();
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        FocusColumn("Duration");
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(&Page->Table(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_NEAR(Activity->StoredEndTime(), end, 1e-9) << "pasted";
        EXPECT_EQ(TMessageBox::Shown().size(), std::isnan(c.minutes) ? 1u : 0u);
    }
    // The rule the refusal states is the locale's.
    {
        const TScopedFormatSettings settings(comma);
        EXPECT_EQ(DurationTextRule(), QStringLiteral("hours and minutes as 1:30, or hours as 1,5"));
    }
}

// The table's own copy of a duration pastes back as it was, in every locale: six and twelve
// hours were written as days ("0.25", "0.5") and came back as 00:25 and 00:30.
TEST_F(ActivityTypingTest, TheTablesOwnCopyOfADurationPastesBackAsItWas)
{
    for (const QLocale& locale :
         {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German)})
        for (const double hours : {6.0, 12.0, 1.5, 0.25, 26.0}) {
            SCOPED_TRACE(locale.name().toStdString() + " " + std::to_string(hours));
            const TScopedFormatSettings settings(locale);
            Reset();
            Activity->SetEndTime(Activity->StartTime() + hours * hvtest::Hour);
            Page->Table().FillHourTable(Project, nullptr);
            FocusColumn("Duration");
            QTest::keyClick(&Page->Table(), Qt::Key_C, Qt::ControlModifier);
            const QString copied = QGuiApplication::clipboard()->text();
            Activity->SetEndTime(Activity->StartTime() + hvtest::Hour);
            Page->Table().FillHourTable(Project, nullptr);
            TMessageBox::EndScript();
            TMessageBox::SetNextAnswers({});
            FocusColumn("Duration");
            QTest::keyClick(&Page->Table(), Qt::Key_V, Qt::ControlModifier);
            EXPECT_NEAR(Activity->Duration(), hours * hvtest::Hour, 1e-9) << copied.toStdString();
            EXPECT_TRUE(TMessageBox::Shown().empty()) << copied.toStdString();
        }
}

// Escape ends an entry opened by F2 or a double click with the activity exactly as it was:
// nothing typed reaches the end time, the totals or the data file (02:05 changed to 02:15 and
// cancelled stayed 02:05 on screen only). Enter still keeps what was typed.
TEST_F(ActivityTypingTest, EscapeLeavesTheActivityAsItWasBeforeTheEntry)
{
    const TScopedFormatSettings scoped(DayMonthYearWithDashes());
    const double nine = TypingDay + 9 * hvtest::Hour;
    const double fivepast11 = nine + (2 * 60 + 5) * hvtest::Hour / 60;
    const struct
    {
        const char* column;
        bool doubleClick;
        const char* keys;
        double start, end; // after Enter
    } cases[] = {
        {"Duration", false, "0215", nine, nine + 135 * hvtest::Hour / 60},
        {"Duration", true, "0215", nine, nine + 135 * hvtest::Hour / 60},
        {"StartTime", false, "0830", TypingDay + 8.5 * hvtest::Hour, fivepast11},
        {"EndTime", true, "1200", nine, TypingDay + 12 * hvtest::Hour},
        {"Price", false, "99", nine, fivepast11},
    };
    for (const bool enter : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.column) + (c.doubleClick ? " double click " : " F2 ") +
                         (enter ? "Enter" : "Escape"));
            Reset();
            Activity->SetEndTime(fivepast11);
            Activity->SetPrice(60);
            Page->Table().FillHourTable(Project, nullptr);
            const THourvaneActivityModified modified = Activity->Modified();
            const double hoursBefore = Page->Table().Sums().TotalHours;
            const std::pair<double, double> savedBefore = SavedTimes();
            TActivityTable& table = Page->Table();
            table.setFocus();
            const int col = FocusColumn(c.column);
            if (c.doubleClick)
                QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier,
                                   table.CellRect(col, Row()).center());
            else
                QTest::keyClick(&table, Qt::Key_F2);
            ASSERT_NE(QApplication::focusWidget(), &table) << "an editor is open";
            Keys(QString::fromLatin1(c.keys));
            QTest::keyClick(QApplication::focusWidget(), enter ? Qt::Key_Return : Qt::Key_Escape);
            QApplication::processEvents();
            if (enter) {
                EXPECT_NEAR(Activity->StartTime(), c.start, 1e-9);
                EXPECT_NEAR(Activity->StoredEndTime(), c.end, 1e-9);
                continue;
            }
            EXPECT_NEAR(Activity->StartTime(), nine, 1e-12);
            EXPECT_NEAR(Activity->StoredEndTime(), fivepast11, 1e-12);
            EXPECT_EQ(Activity->Price(), 60);
            EXPECT_EQ(Activity->Modified(), modified);
            EXPECT_NEAR(table.Sums().TotalHours, hoursBefore, 1e-12);
            EXPECT_EQ(
                table.GetCellDisplay(table.ValueNames().indexOf(QStringLiteral("Duration")), Row()),
                QStringLiteral("02:05"));
            const std::pair<double, double> saved = SavedTimes();
            EXPECT_NEAR(saved.first, savedBefore.first, 1e-12);
            EXPECT_NEAR(saved.second, savedBefore.second, 1e-12);
        }
}

// A number the locale does not read is refused, never 0: "59,5" typed over a Price under a
// decimal point gave a rate of 0.00. The cell says why and keeps its value; what reads is kept.
// A key no number begins with ("abc", "," under a decimal point) begins the entry as a digit
// does, to be refused the same way: it was ignored, the user typing into nothing.
TEST_F(ActivityTypingTest, ANumberTheLocaleDoesNotReadIsRefused)
{
    const QLocale point(QLocale::English, QLocale::UnitedStates);
    const QLocale comma(QLocale::German, QLocale::Germany);
    const struct
    {
        const QLocale& locale;
        const char* typed;
        double price; // NAN: refused
    } cases[] = {
        {point, "59,5", NAN}, {point, "59.5", 59.5}, {point, "5 9", NAN},  {point, "-", NAN},
        {point, "1e2", 100},  {point, "75", 75},     {comma, "59.5", NAN}, {comma, "59,5", 59.5},
        {point, "abc", NAN},  {point, ",5", NAN},    {comma, "x", NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        const TScopedFormatSettings settings(c.locale);
        Reset();
        Activity->SetPrice(60);
        Page->Table().FillHourTable(Project, nullptr);
        const int col = FocusColumn("Price");
        const QString shown = Page->Table().GetCellDisplay(col, Row());
        TTypingBoxes boxes;
        QTemporaryDir shots;
        // The refusal of a slip of the decimal mark, and of letters typed over the number.
        const QString shot = &c == &cases[0] ? QStringLiteral("ActivityTyping-number-refused")
                             : QLatin1String(c.typed) == QLatin1String("abc")
                                 ? QStringLiteral("ActivityTyping-letters-refused")
                                 : QString();
        if (!shot.isEmpty())
            boxes.Seen = [&shots, &shot](QMessageBox& box) {
                hvtest::ShootAtBothRatios(box, shot, shots.path());
            };
        TypeInto("Price", QString::fromLatin1(c.typed));
        if (std::isnan(c.price)) {
            EXPECT_EQ(Activity->Price(), 60);
            ASSERT_EQ(boxes.Texts.size(), 1);
            EXPECT_TRUE(boxes.Texts[0].startsWith(
                QStringLiteral("\"%1\" is not a number").arg(QLatin1String(c.typed))))
                << boxes.Texts[0].toStdString();
            EXPECT_TRUE(boxes.Texts[0].endsWith(QStringLiteral("The cell keeps %1.").arg(shown)))
                << boxes.Texts[0].toStdString();
            EXPECT_EQ(Page->Table().GetCellDisplay(col, Row()), shown);
        } else {
            EXPECT_NEAR(Activity->Price(), c.price, 1e-9);
            EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(u'\n').toStdString();
        }
    }
}

// No hidden seconds: "Add" at 14:24:36 makes an activity of whole minutes, and an end typed as
// hours and minutes on a row whose start has hidden seconds leaves In, Out and Duration, each
// shown to the minute, in agreement (07:05 to 08:30 showed a Duration of 01:24).
TEST_F(ActivityTypingTest, TypedAndAddedTimesHoldNoHiddenSeconds)
{
    const TScopedFormatSettings scoped(DayMonthYearWithDashes());
    auto wholeMinutes = [](double value) {
        const double minutes = value * 1440;
        return std::fabs(minutes - std::nearbyint(minutes)) < 1e-6;
    };
    const double second = hvtest::Hour / 3600;
    Reset();
    Clock.SetNow(hvtest::Now0 + 36.4 * second);
    Page->ProjectSelected(Project);
    auto* add = Page->findChild<QWidget*>(QStringLiteral("btnAddActivity"));
    ASSERT_TRUE(add && add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(Project->Activities().Count(), 2);
    const THourvaneActivity* added = Project->Activities()[1];
    EXPECT_TRUE(wholeMinutes(added->StartTime())) << added->StartTime();
    EXPECT_TRUE(wholeMinutes(added->StoredEndTime())) << added->StoredEndTime();
    EXPECT_NEAR(added->StoredEndTime(), hvtest::Now0, 1e-9);

    const TActivityTable& table = Page->Table();
    const struct
    {
        const char* column;
        const char* typed;
        const char* in;
        const char* out;
        const char* duration;
    } cases[] = {
        {"EndTime", "8:30", "07:05", "08:30", "01:25"},
        {"StartTime", "7:05", "07:05", "09:00", "01:55"},
        {"Duration", "1:25", "07:05", "08:30", "01:25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        Reset();
        Activity->SetStartTime(TypingDay + 7 * hvtest::Hour + (5 * 60 + 36) * second);
        Activity->SetEndTime(TypingDay + 9 * hvtest::Hour + 48 * second);
        Page->Table().FillHourTable(Project, nullptr);
        TypeInto(c.column, QString::fromLatin1(c.typed));
        EXPECT_TRUE(wholeMinutes(Activity->StartTime()));
        EXPECT_TRUE(wholeMinutes(Activity->StoredEndTime()));
        auto shown = [&](const char* name) {
            return table.GetCellDisplay(table.ValueNames().indexOf(QLatin1String(name)), Row());
        };
        EXPECT_EQ(shown("StartTime"), QLatin1String(c.in));
        EXPECT_EQ(shown("EndTime"), QLatin1String(c.out));
        EXPECT_EQ(shown("Duration"), QLatin1String(c.duration));
    }
}

// A refusal never opens over a window hidden to the tray: the entry that ended as the window
// hid keeps the old value, and its box waits until the window shows again.
TEST_F(ActivityTypingTest, ARefusalWaitsForAHiddenWindowToShow)
{
    Reset();
    FocusColumn("Duration");
    Keys(QStringLiteral("1:75"));
    ASSERT_FALSE(Page->Table().DateTimeEdit()->isHidden());
    QStringList seenWhileHidden;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                seenWhileHidden << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    watch.start();
    Page->hide();
    // The entry ends with the window hidden, as it does when the window goes to the tray.
    Page->Table().EndCellEdit();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(5);
    }
    EXPECT_TRUE(seenWhileHidden.isEmpty()) << seenWhileHidden.join(u'\n').toStdString();
    EXPECT_NEAR(Activity->Duration(), hvtest::Hour, 1e-9);
    watch.stop();

    TTypingBoxes boxes;
    Page->show();
    for (int i = 0; i < 200 && boxes.Texts.isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(boxes.Texts.size(), 1);
    EXPECT_TRUE(boxes.Texts[0].startsWith(QStringLiteral("\"1:75\" is not a duration")));
    EXPECT_NEAR(Activity->Duration(), hvtest::Hour, 1e-9);
}

} // namespace hv_activity_typing
