#include "ProjectPageTestSupport.h"
#include "TestSupport.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/ProjectPage.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "grid/FloatGridEditors.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"

#include <QApplication>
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
    TFormatSettings settings;
    settings.ShortDateFormat = QStringLiteral("dd-mm-yyyy");
    settings.DateSeparator = QLatin1Char('-');
    settings.TimeSeparator = QLatin1Char(':');
    settings.DecimalSeparator = QLatin1Char('.');
    const TScopedFormatSettings scoped(settings);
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
        {"Duration", "0020", true, nine, nine + 20 * minute},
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

} // namespace hv_activity_typing
