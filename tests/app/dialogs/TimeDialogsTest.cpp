// "Select time" and "Add activity" on a fake clock: what they return, what they refuse, how
// the pickers keep in step and where the dialogs appear.

#include "app/dialogs/ActivityTimerBookForm.h"
#include "app/dialogs/DateTimePickerEx.h"
#include "app/dialogs/DialogSupport.h"
#include "app/dialogs/SelectTimeForm.h"
#include "controls/MessageBox.h"

#include "controls/WindowPlace.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/GridDateTexts.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "platform/FormatSettings.h"
#include "tests/app/dialogs/ProjectDialogsTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace {

using hvtest::Child;
using hvtest::Click;

double At(int hour, int minute, int second, int day = 10)
{
    return EncodeDate(2026, 3, day) + EncodeTime(hour, minute, second, 0);
}

QString Text(double value)
{
    return SerialToDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs Steps on the modal dialog once it is up; a dialog the steps leave open is cancelled,
// so that a failing test cannot hang in the dialog's loop.
void OnceShown(const std::function<void(QDialog&)>& steps)
{
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            dialog->reject();
        }
    });
}

class TimeDialogs : public ::testing::Test
{
protected:
    TFakeClock Clock{At(14, 37, 45)};
    TScopedClock Scope{Clock};
    // The refusals shown since the last ClearMessages, as the message box's script keeps them.
    static QStringList Messages()
    {
        QStringList texts;
        for (const TMessageBox::TMessage& message : TMessageBox::Shown())
            texts << message.Text;
        return texts;
    }
    static void ClearMessages()
    {
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
    }

    void SetUp() override
    {
        // A test before this one may have asked the application to quit (the main window's
        // way out does); until the application's own loop runs once more, every nested loop,
        // a modal dialog's too, returns at once.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        TMessageBox::EndScript();
        DestroyHourvane();
    }
};

// --- Select time ---

TEST_F(TimeDialogs, SelectTimeCountsBackOrTakesATimeOfDayOnTheClockAsItRuns)
{
    struct TCase
    {
        const char* Name;
        double Now;
        std::function<void(QDialog&)> Choose;
        double Expected;
    };
    const auto onTime = [](int hour, int minute) {
        return [hour, minute](QDialog& d) {
            Child<QTimeEdit>(d, "JvTimeEdit1")->setTime(QTime(hour, minute));
        };
    };
    const TCase cases[] = {
        // The present moment is 15 s short of a whole minute: 14:00 means 13:59:45.
        {"on time, late in the minute", At(14, 37, 45), onTime(14, 0), At(13, 59, 45)},
        {"on time, early in the minute", At(14, 37, 20), onTime(14, 0), At(14, 0, 20)},
        {"the current minute", At(14, 37, 45), onTime(14, 38), At(14, 37, 45)},
        {"minutes ago as opened", At(14, 37, 45), [](QDialog&) {}, At(14, 7, 45)},
        {"0 minutes ago", At(14, 37, 45),
         [](QDialog& d) { Child<QDoubleSpinBox>(d, "seMinutesAgo")->setValue(0); }, At(14, 37, 45)},
        {"hours ago", At(14, 37, 45),
         [](QDialog& d) { Child<QDoubleSpinBox>(d, "seHoursAgo")->setValue(3); }, At(11, 37, 45)},
        {"over midnight", At(0, 10, 0),
         [](QDialog& d) { Child<QDoubleSpinBox>(d, "seMinutesAgo")->setValue(25); },
         At(23, 45, 0, 9)},
    };
    for (const TCase& c : cases) {
        Clock.SetNow(c.Now);
        double time = c.Now;
        QPoint place = DefaultDialogPlace;
        OnceShown([&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Select time"));
            EXPECT_TRUE(Child<QRadioButton>(d, "rbMinutesAgo")->isChecked()) << c.Name;
            if (&c == &cases[0])
                hvtest::Shot(d, QStringLiteral("select-time"));
            c.Choose(d);
            Click(d, "Button1");
        });
        EXPECT_TRUE(TSelectTimeForm::Execute(time, place)) << c.Name;
        EXPECT_EQ(Text(time), Text(c.Expected)) << c.Name;
        EXPECT_TRUE(Messages().isEmpty()) << c.Name << ": " << qPrintable(Messages().join('|'));
        EXPECT_EQ(place, DefaultDialogPlace);
    }
    // Cancelled: the time stays.
    double time = At(14, 37, 45);
    QPoint place = DefaultDialogPlace;
    OnceShown([](QDialog& d) {
        Child<QDoubleSpinBox>(d, "seHoursAgo")->setValue(5);
        Click(d, "Button2");
    });
    EXPECT_FALSE(TSelectTimeForm::Execute(time, place));
    EXPECT_EQ(time, At(14, 37, 45));
}

TEST_F(TimeDialogs, SelectTimeEditsStayInTheirRangesAndChooseTheirWay)
{
    double time = At(14, 37, 45);
    QPoint place = DefaultDialogPlace;
    OnceShown([](QDialog& d) {
        auto* minutes = Child<QDoubleSpinBox>(d, "seMinutesAgo");
        auto* hours = Child<QDoubleSpinBox>(d, "seHoursAgo");
        EXPECT_EQ(minutes->value(), 30);
        EXPECT_EQ(minutes->text(), QStringLiteral("30"));
        EXPECT_EQ(minutes->singleStep(), 5);
        EXPECT_EQ(hours->value(), 1);
        EXPECT_EQ(Child<QTimeEdit>(d, "JvTimeEdit1")->text(), QStringLiteral("14:37"));
        minutes->setValue(500);
        EXPECT_EQ(minutes->value(), 180);
        minutes->setValue(-5);
        EXPECT_EQ(minutes->value(), 0);
        hours->setValue(1000);
        EXPECT_EQ(hours->value(), 100);
        EXPECT_TRUE(Child<QRadioButton>(d, "rbHoursAgo")->isChecked());
        hours->setValue(0);
        EXPECT_EQ(hours->value(), 1);
        minutes->setValue(180);
        EXPECT_TRUE(Child<QRadioButton>(d, "rbMinutesAgo")->isChecked());
        Click(d, "Button1");
    });
    ASSERT_TRUE(TSelectTimeForm::Execute(time, place));
    EXPECT_EQ(Text(time), Text(At(11, 37, 45)));
}

// What is typed into the three edits is read whole, in the user's way of writing numbers, or
// refused in words with the old value kept: never "1.5" hours read as 15, "7,5" minutes as 75
// or "08:30" typed over a selected 09:07 as 07:30.
TEST_F(TimeDialogs, SelectTimeReadsWhatIsTypedWholeOrRefusesIt)
{
    struct TCase
    {
        const char* Name;
        QChar Decimal;
        const char* Edit; // the edit typed into, its whole text selected first
        const char* Typed;
        bool Enter;      // the entry ends with Enter in the edit, else with a click on OK
        double Expected; // 0: refused
        const char* Message;
    };
    const double now = At(9, 7, 0);
    const TCase cases[] = {
        {"hours with a decimal point", '.', "seHoursAgo", "1.5", false, At(7, 37, 0), ""},
        {"hours with a decimal comma", ',', "seHoursAgo", "1,5", true, At(7, 37, 0), ""},
        {"minutes with a decimal comma", ',', "seMinutesAgo", "7,5", false, At(8, 59, 30), ""},
        {"a comma under a decimal point", '.', "seMinutesAgo", "7,5", false, 0,
         "\"7,5\" is not a number of minutes from 0 to 180 (such as 1.5). The minutes stay 30."},
        {"a point under a decimal comma", ',', "seHoursAgo", "1.5", true, 0,
         "\"1.5\" is not a number of hours from 1 to 100 (such as 1,5). The hours stay 1."},
        {"letters", '.', "seHoursAgo", "abc", false, 0, "\"abc\" is not a number of hours"},
        {"beyond the range", '.', "seMinutesAgo", "200", true, 0,
         "\"200\" is not a number of minutes from 0 to 180"},
        {"a time over the selected one", '.', "JvTimeEdit1", "08:30", false, At(8, 30, 0), ""},
        {"another time over it", '.', "JvTimeEdit1", "07:45", true, At(7, 45, 0), ""},
        {"only the hour typed", '.', "JvTimeEdit1", "8", false, At(8, 0, 0), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearMessages();
        TFormatSettings settings = FormatSettings();
        settings.DecimalSeparator = c.Decimal;
        settings.ThousandSeparator =
            c.Decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
        const TScopedFormatSettings scoped(settings);
        Clock.SetNow(now);
        double time = now;
        QPoint place = DefaultDialogPlace;
        OnceShown([&](QDialog& d) {
            auto* edit = Child<QAbstractSpinBox>(d, c.Edit);
            edit->setFocus();
            edit->selectAll();
            for (const char key : std::string(c.Typed))
                QTest::keyClick(edit, key);
            if (c.Enter)
                QTest::keyClick(edit, Qt::Key_Return);
            else
                Click(d, "Button1");
            if (c.Expected != 0)
                return;
            EXPECT_TRUE(d.isVisible()) << "the dialog stays for another entry";
            // The old value is back in the edit.
            EXPECT_EQ(edit->text(),
                      QString::fromLatin1(qstrcmp(c.Edit, "seHoursAgo") == 0 ? "1" : "30"));
            Click(d, "Button2");
        });
        EXPECT_EQ(TSelectTimeForm::Execute(time, place), c.Expected != 0);
        EXPECT_EQ(Text(time), Text(c.Expected != 0 ? c.Expected : now));
        if (c.Expected != 0) {
            EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join('|'));
        } else {
            // Not an assertion: the cases after a failed one still run.
            EXPECT_EQ(Messages().size(), 1);
            if (!Messages().isEmpty()) {
                EXPECT_TRUE(Messages()[0].startsWith(QLatin1String(c.Message)))
                    << qPrintable(Messages()[0]);
            }
        }
    }
}

TEST_F(TimeDialogs, SelectTimeRefusesTheFutureAndTimesBeforeTheRunningStart)
{
    struct TCase
    {
        const char* Name;
        double Now;
        double Given;
        double NotBefore;
        std::function<void(QDialog&)> Choose;
        const char* Message; // part of the refusal
    };
    const TCase cases[] = {
        // Just after midnight 23:50 is today's, nearly a day ahead.
        {"late time of day after midnight", At(0, 10, 0), At(0, 10, 0), 0,
         [](QDialog& d) { Child<QTimeEdit>(d, "JvTimeEdit1")->setTime(QTime(23, 50)); },
         "lies in the future"},
        // A caller's moment two seconds ahead of the clock, counted back by nothing.
        {"given moment ahead", At(14, 37, 45), At(14, 37, 47), 0,
         [](QDialog& d) { Child<QDoubleSpinBox>(d, "seMinutesAgo")->setValue(0); },
         "lies in the future"},
        {"before the running start", At(14, 37, 45), At(14, 37, 45), At(14, 20, 0), [](QDialog&) {},
         "lies before the start of the running activity"},
        {"not a time", At(14, 37, 45), At(14, 37, 45), 0,
         [](QDialog& d) {
             // The user clears the hours.
             auto* edit = Child<QTimeEdit>(d, "JvTimeEdit1");
             edit->setTime(QTime(14, 0));
             edit->setFocus();
             edit->setSelectedSection(QDateTimeEdit::HourSection);
             QTest::keyClick(edit, Qt::Key_Delete);
         },
         "hours and minutes"},
    };
    for (const TCase& c : cases) {
        ClearMessages();
        Clock.SetNow(c.Now);
        double time = c.Given;
        QPoint place = DefaultDialogPlace;
        OnceShown([&](QDialog& d) {
            c.Choose(d);
            Click(d, "Button1");
            EXPECT_TRUE(d.isVisible()) << c.Name << ": the dialog stays for another choice";
            Click(d, "Button2");
        });
        EXPECT_FALSE(TSelectTimeForm::Execute(time, place, c.NotBefore)) << c.Name;
        EXPECT_EQ(time, c.Given) << c.Name;
        ASSERT_EQ(Messages().size(), 1) << c.Name;
        EXPECT_TRUE(Messages()[0].contains(QLatin1String(c.Message))) << qPrintable(Messages()[0]);
    }
    // Within a second of the clock, and right at the running start, are fine.
    Clock.SetNow(At(14, 37, 45));
    double time = At(14, 37, 45) + 0.9 / 86400;
    QPoint place = DefaultDialogPlace;
    OnceShown([](QDialog& d) {
        Child<QDoubleSpinBox>(d, "seMinutesAgo")->setValue(0);
        Click(d, "Button1");
    });
    EXPECT_TRUE(TSelectTimeForm::Execute(time, place, At(14, 37, 45)));
}

// Where both dialogs appear and what they remember of a move.
TEST_F(TimeDialogs, PlacesAreUsedWhenOnTheDesktopAndStoredWhenMoved)
{
    const QRect desktop = DesktopRect();
    const QPoint onDesktop = desktop.topLeft() + QPoint(40, 30);
    const QPoint lost = desktop.bottomRight() + QPoint(2000, 2000);
    struct TCase
    {
        const char* Name;
        QPoint Given;
        bool Move;
        bool Confirm;
    };
    const TCase cases[] = {
        {"default place, left alone", DefaultDialogPlace, false, true},
        {"default place, moved, cancelled", DefaultDialogPlace, true, false},
        {"remembered, left alone", onDesktop, false, false},
        {"remembered, moved", onDesktop, true, true},
        {"on an unplugged screen", lost, false, true},
    };
    const QPoint movedTo = desktop.topLeft() + QPoint(77, 66);
    THourvaneProject* project = GetHourvane()->Projects().Add();
    for (bool selectTime : {true, false}) {
        for (const TCase& c : cases) {
            QPoint place = c.Given;
            QPoint shownAt;
            OnceShown([&](QDialog& d) {
                shownAt = d.pos();
                if (c.Move)
                    d.move(movedTo);
                Click(d, c.Confirm ? "Button1" : "Button2");
            });
            if (selectTime) {
                double time = Now();
                TSelectTimeForm::Execute(time, place);
            } else {
                TActivityTimerBookForm form;
                TActivityChoice choice;
                form.Execute(place, *project, choice);
            }
            const char* dialog = selectTime ? "select time" : "add activity";
            if (c.Given == onDesktop)
                EXPECT_EQ(shownAt, onDesktop) << dialog << ": " << c.Name;
            else
                EXPECT_TRUE(desktop.contains(shownAt)) << dialog << ": " << c.Name;
            EXPECT_EQ(place, c.Move ? movedTo : c.Given) << dialog << ": " << c.Name;
        }
    }
}

// --- Add activity ---

class AddActivity : public TimeDialogs
{
protected:
    THourvane& Root = *GetHourvane();
    THourvaneProject* Project = nullptr;

    void SetUp() override
    {
        TimeDialogs::SetUp();
        for (const char* name : {"Design", "Meetings", "Support"})
            Root.Tasks().Add(QLatin1String(name));
        Root.Tasks().GetTask(1)->SetIsDefault(true);
        Root.Statuses().Add(QStringLiteral("Waiting"));
        Project = Root.Projects().Add();
        Project->SetName(QStringLiteral("Website"));
    }
    THourvaneActivity* Booked(const char* task, const char* status, const char* text, double start)
    {
        THourvaneActivity* a = Project->Activities().Add(true);
        a->SetTaskName(QLatin1String(task));
        a->SetStatus(QLatin1String(status));
        a->SetDescription(QLatin1String(text));
        a->SetStartTime(start);
        a->SetEndTime(start + 1.0 / 24);
        return a;
    }
    // Opens the dialog, runs Steps in it and returns what Execute gave.
    bool Run(const std::function<void(QDialog&)>& steps, TActivityChoice& choice,
             double notBefore = 0)
    {
        TActivityTimerBookForm form;
        QPoint place = DefaultDialogPlace;
        OnceShown(steps);
        return form.Execute(place, *Project, choice, notBefore);
    }
};

TEST_F(AddActivity, ChoicesFollowTheLastActivityElseTheDefaults)
{
    struct TSeen
    {
        QStringList Tasks;
        QString Task, Status, Description;
        QString Start;
    };
    const auto look = [](TSeen& seen) {
        return [&seen](QDialog& d) {
            auto* tasks = Child<QComboBox>(d, "cbActivity");
            for (int i = 0; i < tasks->count(); ++i)
                seen.Tasks << tasks->itemText(i);
            seen.Task = tasks->currentText();
            seen.Status = Child<QComboBox>(d, "cbStatus")->currentText();
            seen.Description = Child<QLineEdit>(d, "edDescription")->text();
            seen.Start =
                Child<QLineEdit>(*Child<QWidget>(d, "dtpStart"), "qt_spinbox_lineedit")->text();
            Click(d, "Button2");
        };
    };
    TActivityChoice choice;
    TSeen fresh;
    EXPECT_FALSE(Run(look(fresh), choice));
    EXPECT_EQ(fresh.Tasks, QStringList({"Design", "Meetings", "Support"}));
    EXPECT_EQ(fresh.Task, QStringLiteral("Meetings"));
    EXPECT_EQ(fresh.Status, QStringLiteral("Open"));
    EXPECT_EQ(fresh.Description, QString());
    // The start opens at the present moment.
    EXPECT_EQ(fresh.Start, QStringLiteral("2026-03-10 14:37:45"));

    Booked("Support", "Waiting", "Ticket 42", At(9, 0, 0));
    Booked("Design", "Open", "older", At(8, 0, 0));
    TSeen after;
    Run(look(after), choice);
    EXPECT_EQ(after.Task, QStringLiteral("Support"));
    EXPECT_EQ(after.Status, QStringLiteral("Waiting"));
    EXPECT_EQ(after.Description, QStringLiteral("Ticket 42"));

    // A project with tasks of its own offers those.
    Project->ProjectTasks().Add(QStringLiteral("Own work"));
    TSeen own;
    Run(look(own), choice);
    EXPECT_EQ(own.Tasks, QStringList({"Own work"}));
    EXPECT_EQ(own.Task, QStringLiteral("Own work"));
}

TEST_F(AddActivity, StartReturnsTheChoiceAndRefusesAnUnsoundStart)
{
    TActivityChoice choice;
    ASSERT_TRUE(Run(
        [](QDialog& d) {
            Child<QComboBox>(d, "cbActivity")->setCurrentIndex(2);
            Child<QComboBox>(d, "cbStatus")->setCurrentIndex(2);
            Child<QLineEdit>(d, "edDescription")->setText(QStringLiteral("Call with the client"));
            Click(d, "Button1");
        },
        choice));
    EXPECT_EQ(Text(choice.Start), Text(At(14, 37, 45)));
    EXPECT_EQ(choice.Task, QStringLiteral("Support"));
    EXPECT_EQ(choice.Status, QStringLiteral("Waiting"));
    EXPECT_EQ(choice.Description, QStringLiteral("Call with the client"));

    struct TCase
    {
        const char* Name;
        double Start;
        double NotBefore;
        const char* Message;
    };
    const TCase cases[] = {
        {"blank", 0, 0, "enter the start time"},
        {"two seconds ahead", At(14, 37, 47), 0, "lies in the future"},
        {"before the running start", At(14, 0, 0), At(14, 10, 0), "before the start of the"},
    };
    for (const TCase& c : cases) {
        ClearMessages();
        TActivityChoice refused;
        EXPECT_FALSE(Run(
            [&](QDialog& d) {
                Child<TDateTimePickerEx>(d, "dtpStart")->SetDateTime(c.Start);
                Click(d, "Button1");
                EXPECT_TRUE(d.isVisible()) << c.Name;
                Click(d, "Button2");
            },
            refused, c.NotBefore))
            << c.Name;
        EXPECT_EQ(refused.Start, 0.0) << c.Name;
        ASSERT_EQ(Messages().size(), 1) << c.Name;
        EXPECT_TRUE(Messages()[0].contains(QLatin1String(c.Message))) << qPrintable(Messages()[0]);
    }
    // Right at the running start is fine.
    ClearMessages();
    EXPECT_TRUE(Run([](QDialog& d) { Click(d, "Button1"); }, choice, At(14, 37, 45)));
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(AddActivity, EndAndDurationFollowTheStartOnlyWhileTheEndIsInUse)
{
    TActivityChoice choice;
    Run(
        [](QDialog& d) {
            auto* start = Child<TDateTimePickerEx>(d, "dtpStart");
            auto* end = Child<TDateTimePickerEx>(d, "dtpEnd");
            auto* duration = Child<QTimeEdit>(d, "dtpDuration");
            // The user's edit of the start, as the edit reports it.
            const auto editStart = [start](double value) {
                static_cast<QDateTimeEdit*>(start)->setDateTime(
                    QDateTime(SerialToDate(value), SerialToTime(value), Qt::UTC));
            };
            EXPECT_FALSE(end->Checked());
            editStart(At(13, 0, 0));
            EXPECT_EQ(start->DateTime(), At(13, 0, 0));
            EXPECT_TRUE(end->IsBlank()) << "nothing else moves";
            EXPECT_FALSE(end->isEnabled());
            EXPECT_FALSE(duration->isEnabled());
            EXPECT_FALSE(Child<QLabel>(d, "Label2")->isEnabled());
            EXPECT_FALSE(Child<QLabel>(d, "Label3")->isEnabled());

            end->SetChecked(true);
            duration->setTime(QTime(1, 30, 0));
            EXPECT_TRUE(duration->isEnabled());
            EXPECT_EQ(Text(end->DateTime()), Text(At(14, 30, 0)));
            editStart(At(12, 0, 0));
            EXPECT_EQ(Text(end->DateTime()), Text(At(13, 30, 0)));
            static_cast<QDateTimeEdit*>(end)->setDateTime(
                QDateTime(QDate(2026, 3, 10), QTime(12, 45, 10), Qt::UTC));
            EXPECT_EQ(duration->time(), QTime(0, 45, 10));
            EXPECT_EQ(Text(start->DateTime()), Text(At(12, 0, 0)));
            Click(d, "Button2");
        },
        choice);
}

// --- Pictures ---

TEST_F(AddActivity, Screenshots)
{
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    Root.Tasks().Add(QStringLiteral("Preparing the quarterly review for the board of directors"));
    Root.Statuses().Add(QStringLiteral("Waiting for the customer's written approval"));
    Booked("Design", "Open", "Drafting the new landing page", At(9, 0, 0));
    const QString suffix = QStringLiteral("@%1x.png");
    const auto shoot = [&](const QString& name) {
        return [&folder, name, suffix](QDialog& d) {
            QApplication::processEvents();
            const int ratio = qRound(d.devicePixelRatioF());
            EXPECT_TRUE(d.grab().save(folder + QLatin1Char('/') + name + suffix.arg(ratio)));
            Click(d, "Button2");
        };
    };
    double time = Now();
    QPoint place = DefaultDialogPlace;
    OnceShown(shoot(QStringLiteral("select-time")));
    TSelectTimeForm::Execute(time, place);

    TActivityChoice choice;
    Run(shoot(QStringLiteral("add-activity")), choice);
    Run(
        [&](QDialog& d) {
            Child<QComboBox>(d, "cbActivity")->setCurrentIndex(3);
            Child<QComboBox>(d, "cbStatus")->setCurrentIndex(3);
            Child<QLineEdit>(d, "edDescription")
                ->setText(QStringLiteral("A long description that runs on past the end of the "
                                         "field, as descriptions of real work often do"));
            // The open task list shows long names whole.
            auto* tasks = Child<QComboBox>(d, "cbActivity");
            tasks->showPopup();
            QApplication::processEvents();
            QWidget* list = tasks->view()->window();
            EXPECT_GE(list->width(), tasks->view()->sizeHintForColumn(0));
            EXPECT_TRUE(list->grab().save(folder + QStringLiteral("/add-activity-tasks") +
                                          suffix.arg(qRound(list->devicePixelRatioF()))));
            tasks->hidePopup();
            shoot(QStringLiteral("add-activity-long"))(d);
        },
        choice);
}

} // namespace

// Fields typed one after the other, as a date-time picker takes them: the digits replace the
// field chosen by a click or by Left and Right, and Right after a field the typing filled goes
// to the next field, not past it. Start and duration alike.
TEST_F(AddActivity, FieldsAreTypedOverOneAfterTheOther)
{
    struct TCase
    {
        const char* Name;
        const char* Edit;
        QDateTimeEdit::Section First;
        std::vector<QString> Keys; // "<" and ">" are Left and Right
        QTime Expected;
    };
    const TCase cases[] = {
        {"start: hours, Right, minutes",
         "dtpStart",
         QDateTimeEdit::HourSection,
         {"17", ">", "55"},
         QTime(17, 55, 45)},
        {"start: three fields",
         "dtpStart",
         QDateTimeEdit::HourSection,
         {"09", ">", "05", ">", "30"},
         QTime(9, 5, 30)},
        {"start: one digit, Right",
         "dtpStart",
         QDateTimeEdit::HourSection,
         {"8", ">", "15"},
         QTime(8, 15, 45)},
        {"start: back with Left",
         "dtpStart",
         QDateTimeEdit::MinuteSection,
         {"20", "<", "11"},
         QTime(11, 20, 45)},
        {"duration: hours, Right, minutes",
         "dtpDuration",
         QDateTimeEdit::HourSection,
         {"17", ">", "55"},
         QTime(17, 55, 0)},
    };
    for (const TCase& c : cases) {
        TActivityChoice choice;
        QTime shown;
        Run(
            [&](QDialog& d) {
                Child<TDateTimePickerEx>(d, "dtpEnd")->SetChecked(true);
                Child<TDateTimePickerEx>(d, "dtpEnd")->setEnabled(true);
                Child<QTimeEdit>(d, "dtpDuration")->setEnabled(true);
                auto* edit = Child<QDateTimeEdit>(d, c.Edit);
                edit->setFocus();
                // The focus arrives with the window's activation.
                QApplication::processEvents();
                // A click into the field's first digit.
                auto* line = Child<QLineEdit>(*edit, "qt_spinbox_lineedit");
                const QString text = line->text();
                const qsizetype pos = text.indexOf(edit->sectionText(c.First));
                const QFontMetrics metrics = line->fontMetrics();
                const QPoint at(2 + metrics.horizontalAdvance(text.left(pos)) +
                                    metrics.horizontalAdvance(text.mid(pos, 1)) / 2,
                                line->height() / 2);
                const QPointF global(line->mapToGlobal(at));
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(line, &press);
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(line, &release);
                QApplication::processEvents();
                for (const QString& key : c.Keys) {
                    if (key == QLatin1String(">") || key == QLatin1String("<"))
                        QTest::keyClick(edit,
                                        key == QLatin1String(">") ? Qt::Key_Right : Qt::Key_Left);
                    else
                        for (const QChar digit : key)
                            QTest::keyClick(edit, digit.toLatin1());
                }
                shown = edit->time();
                Click(d, "Button2");
            },
            choice);
        EXPECT_EQ(shown, c.Expected) << c.Name << ": " << shown.toString().toStdString();
    }
}

// A start typed over the whole field, field after field, is read whole when the entry ends: a
// day the month does not have is refused with words and the start from before stays (a refused
// Enter does not start the activity), where the toolkit's fields made "2026-02-31" the 3rd of
// March or the 3rd of February without a word; a moment that is one is taken, in the user's
// own date format too.
TEST_F(AddActivity, ATypedStartIsReadWholeOrRefused)
{
    struct TCase
    {
        const char* Locale;
        const char* Typed;
        Qt::Key End;
        double Start;
        const char* Told;
    };
    const double before = At(14, 37, 45);
    const TCase cases[] = {
        {"C", "2026-02-31 10:00:00", Qt::Key_Return, before,
         "\"2026-02-31 10:00:00\" is not a date and time. The start time stays 2026-03-10 "
         "14:37:45."},
        {"C", "20260231100000", Qt::Key_Tab, before,
         "\"2026-02-31 10:00:00\" is not a date and time. The start time stays 2026-03-10 "
         "14:37:45."},
        {"C", "2026-13-01", Qt::Key_Tab, before, "\"2026-13-01 14:37:45\" is not"},
        {"C", "2026-02-28 10:00:00", Qt::Key_Tab, EncodeDate(2026, 2, 28) + EncodeTime(10, 0, 0, 0),
         nullptr},
        {"C", "20260309", Qt::Key_Tab, At(14, 37, 45, 9), nullptr},
        {"de_DE", "31.02.2026 10:00", Qt::Key_Return, before,
         "\"31.02.2026 10:00:45\" is not a date and time. The start time stays 10.03.2026 "
         "14:37:45."},
        {"de_DE", "28.02.2026 10:00", Qt::Key_Tab,
         EncodeDate(2026, 2, 28) + EncodeTime(10, 0, 45, 0), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Locale) + " " + c.Typed);
        const TScopedFormatSettings settings{QLocale(QString::fromLatin1(c.Locale))};
        ClearMessages();
        double start = -1;
        bool stayed = false;
        TActivityChoice choice;
        Run(
            [&](QDialog& d) {
                auto* picker = Child<TDateTimePickerEx>(d, "dtpStart");
                picker->setFocus();
                QApplication::processEvents();
                picker->selectAll();
                QTest::keyClicks(picker, QString::fromLatin1(c.Typed));
                // What the field shows while typed, before it is read.
                const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
                if (!folder.isEmpty() && &c == &cases[0]) {
                    QDir().mkpath(folder);
                    d.grab().save(folder + QStringLiteral("/add-activity-typed@%1x.png")
                                               .arg(qRound(d.devicePixelRatioF())));
                }
                QTest::keyClick(picker, c.End);
                QApplication::processEvents();
                start = picker->DateTime();
                stayed = d.isVisible();
                Click(d, "Button2");
            },
            choice);
        EXPECT_EQ(Text(start), Text(c.Start));
        EXPECT_TRUE(stayed);
        if (c.Told) {
            ASSERT_EQ(Messages().size(), 1);
            EXPECT_TRUE(Messages()[0].startsWith(QString::fromLatin1(c.Told)))
                << qPrintable(Messages()[0]);
        } else {
            EXPECT_EQ(Messages(), QStringList());
        }
    }
}

// The dialog shows its dates as the activity table does, in the user's format, and so does
// a refusal that names a moment.
TEST_F(AddActivity, DatesReadAsTheTablesShowThem)
{
    PrepareGridDateFormats();
    const QString tableDate = FormatDateTimeText(GridDateFormats(false).ShortDateFormat,
                                                 At(14, 37, 45), FormatSettings());
    TActivityChoice choice;
    QString start;
    Run(
        [&](QDialog& d) {
            start = Child<QLineEdit>(*Child<QWidget>(d, "dtpStart"), "qt_spinbox_lineedit")->text();
            Click(d, "Button2");
        },
        choice);
    EXPECT_EQ(start, tableDate + QStringLiteral(" 14:37:45"));
    EXPECT_EQ(DialogTimeText(At(9, 5, 0)), tableDate + QStringLiteral(" 09:05:00"));
}
