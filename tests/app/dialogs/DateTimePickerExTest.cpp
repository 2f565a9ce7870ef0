// The date-time picker of the time dialogs: what it keeps of a value, its blank state and the
// visit to a blank picker (focus, F2), first as rules, then on the widget.

#include "app/dialogs/DateTimePickerEx.h"

#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QtTest/QTest>

namespace {

double At(int hour, int minute, int second, int msec)
{
    return EncodeDate(2026, 3, 10) + EncodeTime(hour, minute, second, msec);
}

QString Text(double value)
{
    return SerialToDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

TEST(PickerRules, AValueKeepsWhatItsFormatShows)
{
    struct TCase
    {
        const char* Format;
        double Expected;
    };
    const double value = At(14, 37, 45, 678);
    const TCase cases[] = {
        // The dialogs' format: whole seconds.
        {"d-MMM-yyyy HH:mm:ss", At(14, 37, 45, 0)},
        {"HH:mm:ss.zzz", value},
        {"HH:mm", At(14, 37, 0, 0)},
        // Every "m" before the hour: a month, so the minutes go.
        {"d-MMM-yyyy HH", At(14, 0, 0, 0)},
        // The first "m" four places after the hour: a month again.
        {"HH 'h' MMMM", At(14, 0, 0, 0)},
        // Minutes in the old letters.
        {"hh:nn", At(14, 37, 0, 0)},
        // A day picker: midnight.
        {"yyyy-MM-dd", At(0, 0, 0, 0)},
        {"dd.MM.yy", At(0, 0, 0, 0)},
        // A "t" without an hour keeps hour and minute; "tt" keeps everything.
        {"yyyy-MM-dd t", At(14, 37, 0, 0)},
        {"h:mm:ss tt", value},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Text(TruncateToFormat(value, QString::fromLatin1(c.Format))), Text(c.Expected))
            << c.Format;
    // Blank stays blank, whatever the format.
    EXPECT_EQ(TruncateToFormat(0, QStringLiteral("yyyy-MM-dd")), 0.0);
}

TEST(PickerRules, BlankTextAndDefaultFormat)
{
    EXPECT_EQ(PickerBlankText(QStringLiteral("''")), QString());
    EXPECT_EQ(PickerBlankText(QStringLiteral("'none'")), QStringLiteral("none"));
    EXPECT_EQ(PickerBlankText(QStringLiteral("'it''s open'")), QStringLiteral("it's open"));
    // The user's date as the tables show it (the C locale's, four-digit year), then the time.
    EXPECT_EQ(UserDateFormat(), QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(DefaultPickerFormat(), UserDateFormat() + QStringLiteral(" HH:mm:ss"));
}

TEST(PickerRules, AVisitToABlankPicker)
{
    const QString format = QStringLiteral("d-MMM-yyyy HH:mm:ss");
    const double now = At(9, 15, 30, 250);

    // Entered and left untouched: blank again.
    TPickerState visit;
    visit.FocusIn(now, format);
    EXPECT_EQ(visit.Value, At(9, 15, 30, 0));
    EXPECT_FALSE(visit.IsBlank);
    EXPECT_TRUE(visit.WasBlank);
    visit.FocusOut(format);
    EXPECT_TRUE(visit.IsBlank);
    EXPECT_EQ(visit.Value, 0.0);

    // F2 keeps the moment, once.
    TPickerState kept;
    kept.FocusIn(now, format);
    EXPECT_TRUE(kept.PressF2());
    EXPECT_FALSE(kept.PressF2());
    kept.FocusOut(format);
    EXPECT_EQ(kept.Value, At(9, 15, 30, 0));

    // A value typed during the visit stays.
    TPickerState typed;
    typed.FocusIn(now, format);
    typed.SetValue(At(8, 0, 0, 0), format);
    typed.FocusOut(format);
    EXPECT_EQ(typed.Value, At(8, 0, 0, 0));
    EXPECT_FALSE(typed.IsBlank);

    // A picker with a value is not touched by a visit; F2 there announces nothing.
    TPickerState filled;
    filled.SetValue(At(7, 0, 0, 0), format);
    filled.FocusIn(now, format);
    EXPECT_FALSE(filled.PressF2());
    filled.FocusOut(format);
    EXPECT_EQ(filled.Value, At(7, 0, 0, 0));
}

class Picker : public ::testing::Test
{
protected:
    TFakeClock Clock{At(9, 15, 30, 250)};
    TScopedClock Scope{Clock};
    TDateTimePickerEx Edit;
    int Changes = 0;

    void SetUp() override
    {
        Edit.SetFormatString(QStringLiteral("d-MMM-yyyy HH:mm:ss"));
        Edit.OnChange = [this](TDateTimePickerEx*) { ++Changes; };
    }
    QString Shown() const { return Edit.findChild<QLineEdit*>()->text().trimmed(); }
    void Focus(bool in)
    {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(&Edit, &event);
    }
};

TEST_F(Picker, BlankShowsNothingAndAVisitShowsThePresentMoment)
{
    EXPECT_TRUE(Edit.IsBlank());
    EXPECT_EQ(Shown(), QString());
    Focus(true);
    EXPECT_EQ(Shown(), QStringLiteral("10-Mar-2026 09:15:30"));
    EXPECT_EQ(Edit.DateTime(), At(9, 15, 30, 0));
    Focus(false);
    EXPECT_TRUE(Edit.IsBlank());
    EXPECT_EQ(Shown(), QString());
    EXPECT_EQ(Changes, 0) << "a visit changes nothing the caller must hear of";

    Focus(true);
    QTest::keyClick(&Edit, Qt::Key_F2);
    EXPECT_EQ(Changes, 1);
    Focus(false);
    EXPECT_FALSE(Edit.IsBlank());
    EXPECT_EQ(Shown(), QStringLiteral("10-Mar-2026 09:15:30"));
}

TEST_F(Picker, ValuesAreCutToTheFormatAndOnlyUserEditsAnnounceThemselves)
{
    Edit.SetDateTime(At(14, 37, 45, 678));
    EXPECT_EQ(Edit.DateTime(), At(14, 37, 45, 0));
    EXPECT_EQ(Changes, 0);
    Edit.SetFormatString(QStringLiteral("yyyy-MM-dd HH:mm"));
    Edit.SetDateTime(At(14, 37, 45, 678));
    EXPECT_EQ(Shown(), QStringLiteral("2026-03-10 14:37"));
    EXPECT_EQ(Edit.DateTime(), At(14, 37, 0, 0));
    // The user steps the first section (the year) up.
    Edit.setFocus();
    QTest::keyClick(&Edit, Qt::Key_Up);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Text(Edit.DateTime()), Text(EncodeDate(2027, 3, 10) + EncodeTime(14, 37, 0, 0)));
    Edit.SetDateTime(0);
    EXPECT_TRUE(Edit.IsBlank());
    EXPECT_EQ(Shown(), QString());
}

} // namespace
