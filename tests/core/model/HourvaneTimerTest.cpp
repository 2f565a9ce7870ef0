// The timer road: starting, replacing, the minimum duration, suspend, wake-up and the resume
// question, as one table of scripted cases on the fake clock and a recording popup.

#include "ModelTestSupport.h"

#include <functional>
#include <ostream>
#include <random>
#include <sstream>

namespace {

using namespace hvtest;

// The steps a script can take. The enum is unscoped so that the table can write {Sleep} without a
// prefix.
enum TOp
{
    Start,
    Stop,
    Advance,
    Sleep,
    WakeUp,
    Yes,
    No,
    Minimum,
    TimeOut,
    StopAt,
    Remove
};

// One step of a script. Steps without a project pass 0 as a placeholder when a value follows, as
// in {Advance, 0, 59}.
struct TTimerStep
{
    TOp Op;
    char Project = 0; // 'A', 'B' local; 'C' cloud
    double Value = 0; // seconds for Advance and StopAt (relative to now), minutes for TimeOut
};

// Declared ahead because the check in TTimerCase takes a TWorld, which is defined after it.
struct TWorld;

// A script with the check to run after its last step. The name also becomes the test name, so it
// must be unique and consist of letters, digits or underscores.
struct TTimerCase
{
    const char* Name;
    std::vector<TTimerStep> Steps;
    std::function<void(TWorld&)> Check;
};

// What a check can look at: the model, the popup, the clock and the three projects. It is filled
// by position in the Script test, so the order of the members up to Log must match the list there.
struct TWorld
{
    THourvane* Root = nullptr;
    TRecordingPopup* Popup = nullptr;
    TFakeClock* Clock = nullptr;
    THourvaneProject* A = nullptr;
    THourvaneProject* B = nullptr;
    THourvaneProject* C = nullptr;
    // The clock at the start of the script, in days; checks measure moments against it.
    double T0 = 0;
    // Changes and Log are copied once the steps are done, so calls made inside a check do not
    // alter them.
    int Changes = 0;
    QStringList Log;

    // A letter other than 'A' or 'B' gives the cloud project.
    THourvaneProject* P(char c) const { return c == 'A' ? A : c == 'B' ? B : C; }
    // Null when the project has no activities, as after a discarded one.
    THourvaneActivity* First(char c) const
    {
        return P(c)->Activities().Count() > 0 ? P(c)->Activities()[0] : nullptr;
    }
    // Times are in days, and a day has 24 * 60 = 1440 minutes.
    double Minutes(double days) const { return days * 1440.0; }
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TTimerCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Seconds in a minute, so 2 * Min advances the clock by 120 seconds.
constexpr double Min = 60.0;

std::vector<TTimerCase> TimerCases()
{
    return {
        {"StartingBEndsAAtThatMoment",
         {{Start, 'A'}, {Advance, 0, 2 * Min}, {Start, 'B'}, {Advance, 0, 5 * Min}},
         [](TWorld& w) {
             THourvaneActivity* a = w.First('A');
             ASSERT_NE(a, nullptr);
             // The start of B at two minutes is also the end of A, leaving neither a gap nor an
             // overlap.
             EXPECT_NEAR(w.Minutes(a->EndTime() - w.T0), 2, 1e-6);
             EXPECT_EQ(a->Modified(), msModified);
             EXPECT_EQ(a->ActiveState(), asInactive);
             EXPECT_EQ(w.Root->ActiveProject(), w.B);
             EXPECT_NEAR(w.Minutes(w.First('B')->Duration()), 5, 1e-6);
             EXPECT_TRUE(w.B->GetActive());
             EXPECT_FALSE(w.A->GetActive());
             EXPECT_EQ(w.Changes, 4); // two per start
         }},
        {"Local59SecondsBelowMinimumIsFreed",
         {{Minimum, 0, 60}, {Start, 'A'}, {Advance, 0, 59}, {Stop, 'A'}},
         [](TWorld& w) {
             // One second short of the minimum of 60, a local activity leaves the list altogether.
             EXPECT_EQ(w.A->Activities().Count(), 0);
             EXPECT_EQ(w.Root->ActiveActivity(), nullptr);
             EXPECT_EQ(w.Log, QStringList{QStringLiteral(
                                  "Activity does not meet minimum time, discarded")});
             EXPECT_EQ(w.Changes, 4); // two per start, two per stop
         }},
        {"Cloud59SecondsBelowMinimumIsFlaggedDeleted",
         {{Minimum, 0, 60}, {Start, 'C'}, {Advance, 0, 59}, {Stop, 'C'}},
         [](TWorld& w) {
             // A cloud activity that is too short stays in the list, marked as deleted and
             // modified, where a local one is removed.
             ASSERT_EQ(w.C->Activities().Count(), 1);
             EXPECT_TRUE(w.First('C')->Deleted());
             EXPECT_EQ(w.First('C')->Modified(), msModified);
             EXPECT_EQ(w.Log.size(), 1);
         }},
        {"SixtySecondsMeetTheMinimum",
         {{Minimum, 0, 60}, {Start, 'A'}, {Advance, 0, 60}, {Stop, 'A'}},
         [](TWorld& w) {
             ASSERT_EQ(w.A->Activities().Count(), 1);
             // The limit itself is enough: 60 seconds against a minimum of 60. The factor 86400
             // turns days into seconds.
             EXPECT_NEAR(w.First('A')->Duration() * 86400, 60, 1e-3);
             EXPECT_TRUE(w.Log.isEmpty());
         }},
        {"StopAtAnEarlierMomentGivesZeroDuration",
         {{Start, 'A'}, {Advance, 0, 10 * Min}, {StopAt, 'A', -20 * Min}},
         [](TWorld& w) {
             ASSERT_EQ(w.A->Activities().Count(), 1);
             THourvaneActivity* a = w.First('A');
             EXPECT_EQ(a->Duration(), 0);
             // The stop lies at 10 - 20 = -10 minutes, before the start at 0. The start moves back
             // to the stop, so the duration is 0 and not negative.
             EXPECT_NEAR(w.Minutes(a->StartTime() - w.T0), -10, 1e-6);
             EXPECT_EQ(a->StartTime(), a->StoredEndTime());
             EXPECT_EQ(w.Root->ActiveActivity(), nullptr);
         }},
        {"ResumeAfterThreeMinutesContinuesWithTheAbsence",
         {{Start, 'A'},
          {Advance, 0, 10 * Min},
          {Sleep},
          {Advance, 0, 3 * Min},
          {WakeUp},
          {Advance, 0, 1 * Min}},
         [](TWorld& w) {
             EXPECT_EQ(w.Root->ActiveActivity(), w.First('A'));
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
             // The absence counts as work: 10 minutes before, 3 asleep and 1 after make 14.
             EXPECT_NEAR(w.Minutes(w.First('A')->Duration()), 14, 1e-6);
             EXPECT_TRUE(w.Popup->Questions.empty());
             EXPECT_GE(w.Popup->ReAlignCount, 1);
         }},
        {"ResumeAfterTenMinutesAsksAndNoEndsAtTheSuspend",
         {{Start, 'A'}, {Advance, 0, 30 * Min}, {Sleep}, {Advance, 0, 10 * Min}, {WakeUp}},
         [](TWorld& w) {
             // No TimeOut step is given: an absence of 3 minutes resumes by itself, one of 10
             // minutes asks.
             ASSERT_EQ(w.Popup->Questions.size(), 1u);
             EXPECT_EQ(w.Popup->Questions[0].Header, QStringLiteral("You were 10 min away!"));
             // The duration offered includes the absence: 30 + 10 = 40 minutes.
             EXPECT_EQ(w.Popup->Questions[0].Text,
                       QStringLiteral("Activity in project A was running, resume "
                                      "activity? This results in a duration of 40 min"));
             EXPECT_EQ(w.Popup->Questions[0].DataType, 1);
             EXPECT_EQ(w.Root->SleepActivity(), w.First('A')); // parked until the answer
             w.Root->WakeUp(); // a second wake-up adds no second question
             EXPECT_EQ(w.Popup->Questions.size(), 1u);
             w.Popup->Answer(false);
             EXPECT_EQ(w.Root->ActiveActivity(), nullptr);
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
             // No leaves the end at the suspend, so the 10 minutes away are not counted.
             EXPECT_NEAR(w.Minutes(w.First('A')->Duration()), 30, 1e-6);
         }},
        {"ResumeQuestionAnsweredYesContinues",
         {{Start, 'A'}, {Advance, 0, 30 * Min}, {Sleep}, {Advance, 0, 60 * Min}, {WakeUp}, {Yes}},
         [](TWorld& w) {
             EXPECT_EQ(w.Root->ActiveActivity(), w.First('A'));
             // Yes counts the hour away as well: 30 + 60 = 90 minutes.
             EXPECT_NEAR(w.Minutes(w.First('A')->Duration()), 90, 1e-6);
         }},
        {"TimeOutZeroAlwaysContinues",
         {{TimeOut, 0, 0},
          {Start, 'A'},
          {Advance, 0, 5 * Min},
          {Sleep},
          {Advance, 0, 3 * 24 * 60 * Min},
          {WakeUp}},
         [](TWorld& w) {
             // A time-out of 0 switches the question off, even after three days asleep.
             EXPECT_TRUE(w.Popup->Questions.empty());
             EXPECT_EQ(w.Root->ActiveActivity(), w.First('A'));
         }},
        {"StartWhileAskedSettlesTheQuestionAsNo",
         {{Start, 'A'},
          {Advance, 0, 30 * Min},
          {Sleep},
          {Advance, 0, 20 * Min},
          {WakeUp},
          {Start, 'B'},
          {Advance, 0, 2 * Min},
          {WakeUp}},
         [](TWorld& w) {
             // Starting B takes the open question back, and the second wake-up finds nothing
             // parked that it could ask about.
             EXPECT_TRUE(w.Popup->Questions.empty()) << "the question went with the start";
             EXPECT_EQ(w.Popup->Withdrawn, 1);
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
             // A ends where the suspend stopped it, as No would have ended it.
             EXPECT_NEAR(w.Minutes(w.First('A')->Duration()), 30, 1e-6);
             EXPECT_EQ(w.Root->ActiveActivity(), w.First('B'));
             EXPECT_NEAR(w.Minutes(w.First('B')->Duration()), 2, 1e-6);
         }},
        {"YesAfterTheParkedProjectWasRemovedResumesNothing",
         {{Start, 'A'},
          {Advance, 0, 30 * Min},
          {Sleep},
          {Advance, 0, 20 * Min},
          {WakeUp},
          {Remove, 'A'},
          {Yes}},
         [](TWorld& w) {
             // The check asks the root alone, because A has left the project list by now. Yes must
             // not bring its activity back.
             EXPECT_EQ(w.Root->ActiveActivity(), nullptr);
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
         }},
        {"CloudTimerRunsOnThroughSuspend",
         {{Start, 'C'}, {Advance, 0, 5 * Min}, {Sleep}, {Advance, 0, 60 * Min}, {WakeUp}},
         [](TWorld& w) {
             THourvaneActivity* c = w.First('C');
             EXPECT_EQ(w.Root->ActiveActivity(), c);
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
             // The suspend stores an end at 5 minutes without stopping the timer, so the duration
             // goes on to 5 + 60 = 65.
             EXPECT_NEAR(w.Minutes(c->StoredEndTime() - w.T0), 5, 1e-6);
             EXPECT_NEAR(w.Minutes(c->Duration()), 65, 1e-6);
         }},
        {"SuspendWithNothingRunningDropsTheParkedOne",
         {{Start, 'A'}, {Sleep}, {Sleep}, {WakeUp}},
         [](TWorld& w) {
             // The first suspend parks A. The second finds nothing running and clears the parked
             // one, so waking up resumes nothing.
             EXPECT_EQ(w.Root->SleepActivity(), nullptr);
             EXPECT_EQ(w.Root->ActiveActivity(), nullptr);
         }},
        {"StoppingAnotherProjectOnlyRaisesTheEvent",
         {{Start, 'A'}, {Stop, 'B'}},
         [](TWorld& w) {
             EXPECT_EQ(w.Root->ActiveProject(), w.A);
             // Two changes for the start of A and one for the stop of B, which was not running.
             EXPECT_EQ(w.Changes, 3);
         }},
    };
}

class TimerRoad : public TModelTest, public ::testing::WithParamInterface<TTimerCase>
{
};

// Plays one script against a fresh world and hands the outcome to its check.
TEST_P(TimerRoad, Script)
{
    const TTimerCase& c = GetParam();
    // A braced list is evaluated from left to right, so the projects are added as A, B, C. The 7
    // makes C the cloud project; A and B are local.
    TWorld w{Root,        Popup, &Clock, AddProject("A"), AddProject("B"), AddProject("C", 7),
             Clock.Now(), 0,     {}};
    for (const TTimerStep& step : c.Steps) {
        switch (step.Op) {
        case Start:
            w.P(step.Project)->SetActive(true);
            break;
        case Stop:
            w.P(step.Project)->SetActive(false);
            break;
        case StopAt:
            // The value counts from the present moment, so a negative one lies in the past.
            w.P(step.Project)->SetActivePast(false, Clock.Now() + Seconds(step.Value));
            break;
        case Advance:
            Clock.AdvanceSeconds(step.Value);
            break;
        case Sleep:
            Root->Sleep();
            break;
        case WakeUp:
            Root->WakeUp();
            break;
        case Yes:
        case No:
            // Both answers share this branch: Yes passes true and No passes false.
            Popup->Answer(step.Op == Yes);
            break;
        case Remove:
            Root->Projects().RemoveProject(w.P(step.Project), true);
            break;
        case Minimum:
            Root->SetMinimumDuration(static_cast<int32_t>(step.Value));
            break;
        case TimeOut:
            Root->SetIdleReminderTimeOut(static_cast<int32_t>(step.Value));
            break;
        }
    }
    // Taken after the last step, since the fixture goes on counting and logging while the script
    // runs.
    w.Changes = ChangeCount;
    w.Log = Log;
    c.Check(w);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimerRoad, ::testing::ValuesIn(TimerCases()),
                         [](const ::testing::TestParamInfo<TTimerCase>& testCase) {
                             // The framework requires a std::string here.
                             return std::string(testCase.param.Name);
                         });

// Whatever order the user, the machine and the resume question take, one user's activities
// never share a moment: no time is counted twice. Random orders on the fake clock, each seed a
// fresh model; a failure prints the seed and the steps.
class TimerRoadOrders : public TModelTest
{
protected:
    // The first two activities that share time, as text; empty when none do.
    QString Overlap() const
    {
        // Gathers the activities of every project, as an overlap can lie between two projects as
        // well as within one. Deleted ones do not count as time and are left out.
        std::vector<const THourvaneActivity*> all;
        for (int p = 0; p < Root->Projects().Count(); ++p) {
            const THourvaneActivityListOwner& list = Root->Projects().GetProject(p)->Activities();
            for (int i = 0; i < list.Count(); ++i)
                if (!list[i]->Deleted())
                    all.push_back(list[i]);
        }
        // In days, so about 86 microseconds. It absorbs rounding where one activity ends at the
        // moment the next begins.
        constexpr double Tolerance = 1e-9;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const THourvaneActivity* a = all[i];
                const THourvaneActivity* b = all[j];
                // Two spans share time when each starts before the other ends. Spans of 0 to 10
                // and 10 to 20 only touch and pass; 0 to 10 and 9 to 20 are reported.
                if (a->StartTime() < b->EndTime() - Tolerance &&
                    b->StartTime() < a->EndTime() - Tolerance)
                    return QStringLiteral("%1 [%2, %3] and %4 [%5, %6]")
                        .arg(a->Project()->Name())
                        .arg((a->StartTime() - Start) * 1440)
                        .arg((a->EndTime() - Start) * 1440)
                        .arg(b->Project()->Name())
                        .arg((b->StartTime() - Start) * 1440)
                        .arg((b->EndTime() - Start) * 1440);
            }
        return QString();
    }
    // Start of the model for this seed, from which the report counts minutes. Inside this class
    // the name hides the Start step of TOp.
    double Start = 0;
};

TEST_F(TimerRoadOrders, NoTimeIsCountedTwice)
{
    int questionsAsked = 0;
    int answeredYes = 0;
    // Up to 50 steps for each of 1000 seeds, with the overlap check after every step.
    for (unsigned seed = 1; seed <= 1000; ++seed) {
        DestroyHourvane();
        // The old root is gone after DestroyHourvane, so the pointer has to be fetched again
        // before projects are added.
        Root = GetHourvane();
        Start = Clock.Now();
        THourvaneProject* projects[] = {AddProject("A"), AddProject("B"), AddProject("C", 7)};
        // The C++ standard fixes the sequence of this generator, so a reported seed replays the
        // same order elsewhere. Adding, removing or reordering draws changes what every seed does.
        std::mt19937 random(seed);
        std::ostringstream steps;
        for (int step = 0; step < 50; ++step) {
            THourvaneProject* project = projects[random() % 3];
            // Eight equal chances: two for a start, two for an answer, and one each for stop,
            // sleep, wake-up and moving the clock.
            switch (random() % 8) {
            case 0:
            case 1:
                steps << " start " << project->Name().toStdString();
                project->SetActive(true);
                break;
            case 2:
                steps << " stop " << project->Name().toStdString();
                project->SetActive(false);
                break;
            case 3:
                steps << " sleep";
                Root->Sleep();
                break;
            case 4:
                steps << " wake";
                Root->WakeUp();
                // Counts wake-ups that leave a question open, so a question still unanswered at
                // the next wake-up is counted again.
                if (!Popup->Questions.empty())
                    ++questionsAsked;
                break;
            case 5:
            case 6:
                // Without an open question this step does nothing and draws no further number.
                if (!Popup->Questions.empty()) {
                    // Yes in two of three cases, because 1 and 2 both count as yes.
                    const bool yes = random() % 3 != 0;
                    steps << (yes ? " yes" : " no");
                    answeredYes += yes;
                    Popup->Answer(yes);
                }
                break;
            default: {
                // Short absences resume on their own, long ones ask.
                const double seconds[] = {10, 120, 15 * 60, 70 * 60};
                const double s = seconds[random() % 4];
                steps << " +" << s << "s";
                Clock.AdvanceSeconds(s);
            }
            }
            // Checked after each step, so the last step printed is the one that caused the
            // overlap.
            const QString overlap = Overlap();
            ASSERT_TRUE(overlap.isEmpty()) << "seed " << seed << ":" << steps.str() << "\n"
                                           << overlap.toStdString();
        }
    }
    // The orders reached the question and both of its answers.
    EXPECT_GT(questionsAsked, 50);
    EXPECT_GT(answeredYes, 20);
}

} // namespace
