/*
 * Exercises the single root object of the time tracker: its creation and defaults, id and hash
 * generation, renames, cloud clean-up, popup control, restart of a running activity, and the total
 * shown in the header. Tests act on Root, then read back the model, the recording Popup and
 * ChangeCount, which shows whether an operation caused a change notice. Time comes from Clock, so
 * durations and period totals are fixed. A test that destroys the root must fetch a new one into
 * Root, because the old pointer no longer refers to a live object. The last two tests cover
 * observers told when an activity leaves, including observers that throw or alter the
 * subscriptions while being told.
 */
#include "ModelTestSupport.h"

#include "core/model/HourvaneFolders.h"
#include "core/storage/TreeFiler.h"

#include <QLocale>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace hvtest;

// Adds nothing to TModelTest; it only gives these tests a suite name of their own.
class HourvaneUnit : public TModelTest
{
};

TEST_F(HourvaneUnit, OneRootCreatedOnFirstUse)
{
    // Asking whether the root exists does not create it, while GetHourvane does. The check after
    // DestroyHourvane therefore has to come before the next GetHourvane, or it would find a new
    // root.
    EXPECT_TRUE(HourvaneExists());
    EXPECT_EQ(GetHourvane(), Root);
    DestroyHourvane();
    EXPECT_FALSE(HourvaneExists());
    Root = GetHourvane();
    EXPECT_TRUE(HourvaneExists());
    EXPECT_TRUE(TreeFilerUTF8Mode);
}

TEST_F(HourvaneUnit, DefaultsAtCreation)
{
    // ASSERT rather than EXPECT, because the lines below index entries 0 and 1 and must not run on
    // a shorter list.
    ASSERT_EQ(Root->Statuses().Count(), 2);
    EXPECT_EQ(Root->Statuses()[0]->Name(), QStringLiteral("Open"));
    EXPECT_TRUE(Root->Statuses()[0]->IsDefault());
    // Each of the two statuses is the default of its own type, so the open and the closed one can
    // both report IsDefault.
    EXPECT_EQ(Root->Statuses()[1]->StatusType(), ptsClosed);
    EXPECT_TRUE(Root->Statuses()[1]->IsDefault());
    EXPECT_EQ(Root->IdleReminderTimeOut(), 5);
    EXPECT_EQ(Root->DefaultDuration(), 60);
    EXPECT_EQ(Root->MinimumDuration(), 1);
    EXPECT_EQ(Root->InactiveTimerColor(), 0x00F5F5F5u);
    EXPECT_EQ(Root->BackupInterval(), pbiDay);
    EXPECT_EQ(Root->PopupPosition(), dapBottomRight);
    EXPECT_TRUE(Root->InformProjectUsers());
    EXPECT_TRUE(Root->ResetInactiveTimerColor());
    EXPECT_EQ(Root->CloudConnectionMode(), cmNoCloud);
    // The popup is set up by the root: no click option, shown until closed, totals from root.
    EXPECT_FALSE(Popup->Options() & daoCanClick);
    EXPECT_TRUE(Popup->Options() & daoCanClose);
    EXPECT_EQ(Popup->DisplayDuration(), 0);
    EXPECT_FALSE(Popup->AlwaysResetPosition());
    EXPECT_EQ(Popup->Totals(), Root);
    EXPECT_EQ(Root->GetGridFontName(), QStringLiteral("Calibri"));
    // The size reads as the built-in default until one is set; after that the set value wins.
    EXPECT_EQ(Root->GetGridFontSize(), DefaultGridFontSize);
    Root->SetGridFontSize(12);
    EXPECT_EQ(Root->GetGridFontSize(), 12);
}

TEST_F(HourvaneUnit, IdsCarryTheUserHashAndWrap)
{
    // An id is the user hash in the upper 32 bits and a counter in the lower 32. The counter is
    // raised before use, so LastID 0 gives 0x80000000 followed by 00000001. A hash with its top
    // bit set makes the signed id negative, so code must not take a negative id as invalid.
    Root->SetUserHash(0x80000000u);
    Root->SetLastID(0);
    const int64_t first = Root->GenerateID();
    EXPECT_EQ(static_cast<uint64_t>(first), 0x8000000000000001ull);
    EXPECT_LT(first, 0);
    Root->SetUserHash(0xFEDCBA98u);
    // The counter wraps within its 32 bits: 0xFFFFFFFF plus 1 becomes 0 and nothing carries into
    // the hash, which stays 0xFEDCBA98. A carry would turn the id into that of another user hash.
    Root->SetLastID(0xFFFFFFFFu);
    const int64_t wrapped = Root->GenerateID();
    EXPECT_EQ(static_cast<uint64_t>(wrapped), 0xFEDCBA9800000000ull);
    EXPECT_EQ(Root->LastID(), 0u);
    EXPECT_EQ(static_cast<uint64_t>(Root->GenerateID()), 0xFEDCBA9800000001ull);
    // Items read without an id take theirs from the root.
    ASSERT_TRUE(THourvaneListItem::IdGenerator());
    EXPECT_EQ(static_cast<uint64_t>(THourvaneListItem::IdGenerator()()), 0xFEDCBA9800000002ull);
    // A new activity too.
    THourvaneActivity* a = AddProject("P")->Activities().Add(true);
    // The ids run on from one shared counter: 1 from GenerateID, 2 from the generator, 3 here.
    // Creating the project in the same statement uses none of them.
    EXPECT_EQ(static_cast<uint64_t>(a->ID()), 0xFEDCBA9800000003ull);
}

TEST_F(HourvaneUnit, UserHash)
{
    // The hash starts at 0, and for each character it XORs the character in and rotates left by 5,
    // ignoring case. For "a" that is 0x61 rotated to 0xC20; for "ab", 0xC20 ^ 0x62 = 0xC42,
    // rotated to 0x18840. Empty text never enters the loop and stays 0.
    EXPECT_EQ(NameHash(QString()), 0u);
    EXPECT_EQ(NameHash("A"), NameHash("a"));
    EXPECT_EQ(NameHash("a"), std::rotl(uint32_t('a'), 5));
    EXPECT_EQ(NameHash("ab"), std::rotl(std::rotl(uint32_t('a'), 5) ^ uint32_t('b'), 5));
    Root->GenerateUserID();
    const uint32_t one = Root->UserHash();
    Root->GenerateUserID();
    EXPECT_NE(Root->UserHash(), one); // 16 random bytes in every text
}

TEST_F(HourvaneUnit, FirstRunContent)
{
    Root->CreateInitialProjects();
    ASSERT_EQ(Root->Tasks().Count(), 3);
    EXPECT_EQ(Root->Tasks()[0]->Name(), QStringLiteral("Work"));
    EXPECT_EQ(Root->Tasks()[0]->Price(), 59);
    EXPECT_EQ(Root->Tasks()[1]->Price(), 39);
    EXPECT_EQ(Root->Tasks()[2]->TaskType(), ttBudget);
    ASSERT_EQ(Root->Projects().Count(), 1);
    EXPECT_EQ(Root->Projects()[0]->Name(), QStringLiteral("Demo Project"));
    EXPECT_EQ(Root->Projects()[0]->Color(), THourvaneProjectList::PaletteColor(0));
}

TEST_F(HourvaneUnit, Renames)
{
    THourvaneProject* p = AddProject("P");
    Root->Tasks().Add("Work");
    THourvaneActivity* a = AddActivity(p, Clock.Now() - 1, 10, "Work");
    a->SetStatus("Open");
    // A name already in the list is refused and nothing changes, since two entries with one name
    // could not be told apart by the activities, which refer to them by name.
    EXPECT_FALSE(Root->ChangeStatusName("Open", "Closed"));
    EXPECT_EQ(Root->Statuses()[0]->Name(), QStringLiteral("Open"));
    EXPECT_TRUE(Root->ChangeStatusName("Open", "Todo"));
    EXPECT_EQ(Root->Statuses()[0]->Name(), QStringLiteral("Todo"));
    // The rename also reaches the activities that carry the old name. Without that they would name
    // a status that no longer exists, and their open or closed type could not be looked up.
    EXPECT_EQ(a->Status(), QStringLiteral("Todo"));
    EXPECT_EQ(a->StatusType(), ptsOpen);

    EXPECT_TRUE(Root->ChangeTaskName("Work", "Labour"));
    EXPECT_EQ(a->TaskName(), QStringLiteral("Labour"));
    // Found in lower case although the entry is "Labour": the lookup ignores case, and the old key
    // has to go when the new one comes in.
    EXPECT_NE(Root->Tasks().GetByName("labour"), nullptr); // the lookup index follows
    EXPECT_EQ(Root->Tasks().GetByName("Work"), nullptr);
    Root->Tasks().Add("Travel");
    EXPECT_FALSE(Root->ChangeTaskName("Labour", "Travel"));

    // Named by the list's own entry, as a grid row does: the activities still follow.
    EXPECT_TRUE(Root->ChangeTaskName(Root->Tasks().GetByName("Labour")->Name(), "Consulting"));
    // The old name passed in came from the very entry being renamed. If the entry were overwritten
    // before the activities were compared, a reference to its name would already read "Consulting"
    // and match none of them.
    EXPECT_EQ(a->TaskName(), QStringLiteral("Consulting"));
    EXPECT_TRUE(Root->ChangeStatusName(Root->Statuses()[0]->Name(), "In review"));
    EXPECT_EQ(a->Status(), QStringLiteral("In review"));
}

TEST_F(HourvaneUnit, RemoveModifiedActivities)
{
    THourvaneProject* p = AddProject("Shared", 4);
    p->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    // Three cases go into one batch: a running activity that is pending, a pending one that has a
    // database id, and one modified again since. Only the last still has something to send.
    running->SetModifiedState(msPending);
    THourvaneActivity* uploaded = AddActivity(p, Clock.Now() - 1, 5);
    uploaded->SetModifiedState(msPending);
    uploaded->SetdbID(77);
    THourvaneActivity* modified = AddActivity(p, Clock.Now() - 1, 5);
    modified->SetModified();
    THourvaneActivityList batch;
    batch.Add(running);
    batch.Add(uploaded);
    batch.Add(modified);
    const int changes = ChangeCount;
    Root->RemoveModifiedActivities(batch);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    // Stopping the running activity here must not count as a change, unlike
    // ResetActiveCloudActivity, which raises ChangeCount by one.
    EXPECT_EQ(ChangeCount, changes);
    // The project goes from three activities to two. The uploaded one stays and becomes unchanged,
    // and the modified one stays in both the project and the batch for a next round.
    EXPECT_EQ(p->Activities().Count(), 2);
    EXPECT_EQ(uploaded->Modified(), msUnchanged);
    ASSERT_EQ(batch.Count(), 1);
    EXPECT_EQ(batch[0], modified);
}

TEST_F(HourvaneUnit, CloudActivityReset)
{
    THourvaneProject* p = AddProject("Shared", 4);
    p->SetActive(true);
    THourvaneActivity* running = Root->ActiveActivity();
    const double end = running->StoredEndTime();
    const int changes = ChangeCount;
    // A null activity is a no-op and raises no change.
    Root->ResetActiveCloudActivity(nullptr);
    EXPECT_EQ(ChangeCount, changes);
    Root->ResetActiveCloudActivity(running);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    // The activity stops being active but keeps the end time it had stored; the reset does not
    // stretch it to the present.
    EXPECT_EQ(running->StoredEndTime(), end);
    EXPECT_EQ(ChangeCount, changes + 1);
}

TEST_F(HourvaneUnit, PendingCloudModifications)
{
    THourvaneProject* local = AddProject("L");
    // A modified activity in a local project does not count, because only projects given a cloud
    // id, here 5, have anything to send.
    AddActivity(local, Clock.Now(), 5)->SetModified();
    EXPECT_FALSE(Root->HasPendingCloudModifications());
    THourvaneProject* cloud = AddProject("C", 5);
    THourvaneActivity* a = AddActivity(cloud, Clock.Now(), 5);
    EXPECT_FALSE(Root->HasPendingCloudModifications());
    a->SetModifiedState(msPending);
    EXPECT_TRUE(Root->HasPendingCloudModifications());
    // Put back to unchanged so that the next answers depend on the project's own picture and
    // description, not on this activity.
    a->SetModifiedState(msUnchanged);
    cloud->SetImageHash("new");
    EXPECT_FALSE(Root->HasPendingCloudModifications()); // no picture loaded
    QImage picture(8, 8, QImage::Format_ARGB32);
    cloud->SetImages(&picture, nullptr);
    EXPECT_TRUE(Root->HasPendingCloudModifications());
    cloud->SetImageHash(QString());
    cloud->SetDescription("x");
    EXPECT_TRUE(Root->HasPendingCloudModifications());
}

TEST_F(HourvaneUnit, RemoveCloudProjects)
{
    // Local and cloud projects alternate, so removal has to cope with the list shifting under it.
    // L2 moves from index 2 to 1 and its stored Index must follow.
    AddProject("L1");
    AddProject("C1", 1);
    AddProject("L2");
    AddProject("C2", 2);
    Root->RemoveCloudProjects();
    ASSERT_EQ(Root->Projects().Count(), 2);
    EXPECT_EQ(Root->Projects()[1]->Name(), QStringLiteral("L2"));
    EXPECT_EQ(Root->Projects()[1]->Index(), 1);
    // The popup is told of each removed project, so it holds no entry for one that is gone.
    EXPECT_EQ(Popup->Removed.size(), 2u);
}

TEST_F(HourvaneUnit, CloseQueryWhileRunning)
{
    QStringList messages;
    Root->OnMessage = [&](THourvane*, const QString& m) { messages.append(m); };
    bool canClose = true;
    Root->CloseQuery(canClose);
    EXPECT_TRUE(canClose);
    AddProject("P")->SetActive(true);
    // canClose is still true from the first call, so the false below is set by this call: a
    // running activity vetoes closing.
    Root->CloseQuery(canClose);
    EXPECT_FALSE(canClose);
    EXPECT_EQ(Popup->ExecuteCount, 1);
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "Cannot close, Hourvane still running. Please stop the Hourvane "
                            "before close")});
}

TEST_F(HourvaneUnit, PopupPlacement)
{
    const TJvDesktopAlertOptions before = Popup->Options();
    Root->SetPopupPosition(dapBottomRight); // already there: options untouched
    EXPECT_EQ(Popup->Options(), before);
    Root->SetPopupPosition(dapCustom);
    EXPECT_EQ(Popup->LocationPosition(), dapCustom);
    // Only the custom position lets the user move the popup. Going back to a corner clears both
    // move options, or the popup could be dragged away from the corner it is set to.
    EXPECT_TRUE(Popup->Options() & daoCanMove);
    Root->SetPopupPosition(dapTopLeft);
    EXPECT_FALSE(Popup->Options() & daoCanMove);
    EXPECT_FALSE(Popup->Options() & daoCanMoveAnywhere);
    Root->UpdateGUI(false);
    EXPECT_EQ(Popup->RefreshButtonsCount, 1);
    EXPECT_EQ(Popup->RefreshHeaderCount, 1);
}

// "Running" from the data file: a local project's activity waits for the wake-up of the
// start-up timer, a cloud project's runs on at once.
TEST_F(HourvaneUnit, RunningActivityAfterARestart)
{
    THourvaneProject* local = AddProject("L");
    // Starts an hour ago (1/24 day) and lasts 60 minutes, so it ends exactly now. After the clock
    // moves on two minutes, an end later than savedAt can only come from the wake-up extending it.
    THourvaneActivity* a = AddActivity(local, Clock.Now() - 1 / 24.0, 60); // saved now
    const double savedAt = a->StoredEndTime();
    Root->RestoreRunningActivity(a);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(Root->SleepActivity(), a);
    Clock.AdvanceSeconds(120);
    Root->WakeUp();
    EXPECT_EQ(Root->ActiveActivity(), a);
    EXPECT_GT(a->EndTime(), savedAt);

    THourvaneProject* cloud = AddProject("C", 8);
    THourvaneActivity* c = AddActivity(cloud, Clock.Now() - 0.1, 60);
    // Clears the local activity first, and reads ChangeCount only after that, so that the
    // comparison below covers the restore alone.
    Root->SetActiveActivity(nullptr);
    const int changes = ChangeCount;
    Root->RestoreRunningActivity(c);
    EXPECT_EQ(Root->ActiveActivity(), c);
    EXPECT_EQ(ChangeCount, changes);
}

TEST_F(HourvaneUnit, FontFamilies)
{
    // The families are tried in order and one with its light variant wins over a plain one. Segoe
    // UI without its Light is passed over for Calibri with Calibri Light; plain Calibri still
    // beats Arial, and a list with none of them ends at the Arial default.
    EXPECT_EQ(DetectFontType({"Segoe UI", "Segoe UI Light", "Calibri"}), ftSegoe);
    EXPECT_EQ(DetectFontType({"Segoe UI", "Calibri", "Calibri Light"}), ftCalibriLight);
    EXPECT_EQ(DetectFontType({"Calibri", "Arial"}), ftCalibriDefault);
    EXPECT_EQ(DetectFontType({"Arial", "Arial Narrow"}), ftArialLight);
    EXPECT_EQ(DetectFontType({"DejaVu Sans"}), ftArialDefault);
}

// The header total follows the user's number format: decimal separator, no grouping.
TEST_F(HourvaneUnit, HeaderTotalLocale)
{
    Root->SetCurrency(QStringLiteral("€"));
    THourvaneProject* p = AddProject("P");
    const double now = Clock.Now();
    // Today's hours are 125 + 60 = 185 minutes, or 3 hours 5 min. The fixed price activity, the
    // one from 40 days ago and the archived project's are all left out.
    AddActivity(p, now - 0.2, 125, QString(), 1000);
    THourvaneActivity* budget = AddActivity(p, now - 0.1, 60, QString(), 100);
    budget->SetTaskType(ttBudget);
    AddActivity(p, now - 0.1, 30, QString(), 10)->SetTaskType(ttFixPrice);
    AddActivity(p, now - 40, 600, QString(), 1);
    THourvaneProject* archived = AddProject("Old");
    AddActivity(archived, now - 0.1, 600, QString(), 1);
    archived->SetArchived(true);

    // Taken from the system locale, so the expected text holds on machines with either a comma or
    // a point.
    const QString point = QLocale::system().decimalPoint();
    Root->SetReportPeriod(ptDay);
    EXPECT_EQ(Root->GetTotalStr(ptlDefault), QStringLiteral("3 hours 5 min (today)"));
    Root->SetShowPrices(true);
    // The amount is 125 / 60 × 1000 = 2083.33 plus 100 for the budget, so 2183.33; the fixed price
    // of 10 is in neither figure.
    EXPECT_EQ(Root->GetTotalStr(ptlDefault),
              QStringLiteral("3 hours 5 min - €2183") + point + QStringLiteral("33 (today)"));
    EXPECT_EQ(Root->GetTotalStr(ptlNone),
              QStringLiteral("3 hours 5 min - €2183") + point + QStringLiteral("33 (today)"));
    // The compact form leaves out the amount even while prices are switched on.
    EXPECT_EQ(Root->GetTotalStr(ptlCompact), QStringLiteral("3 hours 5 min (today)"));
    Root->SetReportPeriod(ptpNone);
    Root->SetShowPrices(false);
    // Without a period the older 600 minutes count too: 185 + 600 = 785 minutes, or 13 hours 5
    // min. The archived project still does not.
    EXPECT_EQ(Root->GetTotalStr(ptlDefault), QStringLiteral("13 hours 5 min"));
    const std::pair<THourvanePeriodType, const char*> suffixes[] = {{ptWeek, " (this week)"},
                                                                    {ptMonth, " (this month)"},
                                                                    {ptQuarter, " (this quarter)"},
                                                                    {ptYear, " (this year)"}};
    for (const auto& [type, suffix] : suffixes) {
        Root->SetReportPeriod(type);
        EXPECT_TRUE(Root->GetTotalStr(ptlDefault).endsWith(QString::fromUtf8(suffix)));
    }
    EXPECT_EQ(Root->CurrencyFormat(), QStringLiteral("€ %.2f"));
    EXPECT_EQ(Root->CurrencyGridFormat(), QStringLiteral(".€ 0.00"));
    // Without a symbol the grid shows the bare amount; the format the layouts read stays.
    Root->SetCurrency(QString());
    EXPECT_EQ(Root->CurrencyFormat(), QStringLiteral(" %.2f"));
    EXPECT_EQ(Root->CurrencyGridFormat(), QStringLiteral(".0.00"));
    Root->SetCurrency(QStringLiteral("€"));
    // 1 January 2024 is a Monday and starts week 1. 12 March is day 72 of the year, so ten full
    // weeks have passed and it lies in week 11.
    EXPECT_EQ(Root->Week(), 11); // 12 March 2024
}

TEST_F(HourvaneUnit, LeavingObserversHearEveryActivityThatGoes)
{
    // An activity may be told of more than once (its list, then its destructor): a set.
    std::set<const THourvaneActivity*> heard;
    // Declared before the subscriptions, like the set, so that both outlive the observers that
    // write to them by reference.
    int thrown = 0;
    // Subscribed first, so its exception comes before the second observer's turn. One failing
    // observer must neither stop the others nor break off the delete.
    TActivityLeavingSubscription failing =
        Root->AddActivityLeavingObserver([&](const THourvaneActivity*) {
            ++thrown;
            throw std::runtime_error("an observer that fails");
        });
    TActivityLeavingSubscription handle = Root->AddActivityLeavingObserver(
        [&](const THourvaneActivity* activity) { heard.insert(activity); });
    THourvaneProject* project = Root->Projects().Add();
    THourvaneActivity* deleted = project->Activities().Add(true);
    THourvaneActivity* second = project->Activities().Add(true);
    THourvaneActivity* third = project->Activities().Add(true);
    deleted->Delete(); // a local project frees it
    EXPECT_EQ(heard, std::set<const THourvaneActivity*>({deleted}));
    EXPECT_GE(thrown, 1) << "the failing observer ran and the next one still heard";
    Root->Projects().RemoveProject(project, false);
    // Removing the project reports the two activities still in it. The set holds pointers to
    // activities already freed; they are only compared, never followed.
    EXPECT_EQ(heard, std::set<const THourvaneActivity*>({deleted, second, third}));

    handle.Reset();
    failing.Reset();
    Root->Projects().Add()->Activities().Add(true)->Delete();
    EXPECT_EQ(heard.size(), 3u);
    // The root's own teardown tells nobody; the subscription outlives it and ends nothing.
    TActivityLeavingSubscription late =
        Root->AddActivityLeavingObserver([&](const THourvaneActivity* a) { heard.insert(a); });
    Root->Projects().Add()->Activities().Add(true);
    DestroyHourvane();
    EXPECT_EQ(heard.size(), 3u);
    late.Reset();
    // Gives Root a live object again after the teardown above.
    Root = GetHourvane();
}

// An observer may end subscriptions, its own among them, or add one while it is being told:
// the observers after it still hear that activity, the one ended hears no more, the one added
// hears from the next tell on.
TEST_F(HourvaneUnit, LeavingObserversMayEndAndAddSubscriptionsWhileTold)
{
    THourvaneProject* project = Root->Projects().Add();
    THourvaneActivity* first = project->Activities().Add(true);
    THourvaneActivity* second = project->Activities().Add(true);
    std::vector<std::string> heard;
    const auto note = [&](const char* who, const THourvaneActivity* activity) {
        // Tells the activities apart by address, without reading them.
        heard.push_back(std::string(who) + (activity == first ? " first" : " second"));
    };
    // Declared ahead of the observers because the first one captures all three by reference and
    // resets or assigns them while it runs.
    TActivityLeavingSubscription once, ended, added;
    // At the first activity it ends the observer after the next, adds one and ends itself.
    once = Root->AddActivityLeavingObserver([&](const THourvaneActivity* activity) {
        note("once", activity);
        ended.Reset();
        added =
            Root->AddActivityLeavingObserver([&](const THourvaneActivity* a) { note("added", a); });
        // Comes last, so nothing captured is used after the observer has ended its own
        // subscription.
        once.Reset();
    });
    TActivityLeavingSubscription steady = Root->AddActivityLeavingObserver(
        [&](const THourvaneActivity* activity) { note("steady", activity); });
    ended = Root->AddActivityLeavingObserver(
        [&](const THourvaneActivity* activity) { note("ended", activity); });
    first->Delete();
    second->Delete();
    // The first activity's first tell (its list; the destructor tells again).
    ASSERT_GE(heard.size(), 2u);
    // Only the first two entries have a fixed meaning here. "steady" directly after "once" shows
    // that removing the current observer skips nobody, and "ended", which was third in line, is
    // already out.
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 2),
              (std::vector<std::string>{"once first", "steady first"}));
    const std::set<std::string> all(heard.begin(), heard.end());
    // A set counts each text as 0 or 1, so a sum of 2 means both were heard, however often the
    // activity was told of. The sum of 0 below means none of the three was.
    EXPECT_EQ(all.count("steady second") + all.count("added second"), 2u);
    EXPECT_EQ(all.count("once second") + all.count("ended first") + all.count("ended second"), 0u);
}

} // namespace
