/*
 * Exercises projects together with their activities, tasks, cloud rights and tile texts, on the
 * model that the TModelTest fixture provides through Root. Time comes from the fixture's Clock, so
 * a test moves it by hand and can expect exact durations; times are counted in days, hence the
 * factor 1440 for minutes. Side effects are observed through ChangeCount and the recording Popup.
 * Cloud failures are simulated by installing a factory with SetHourvaneCloudFactory, and passing
 * nullptr removes it again before the success path is checked.
 */
#include "ModelTestSupport.h"

#include <QLocale>
#include <QTemporaryDir>
#include <type_traits>

namespace {

using namespace hvtest;

class HourvaneProject : public TModelTest
{
protected:
    // "Work" comes first on purpose: while no task is marked as default, it is the one the tests
    // expect as the default. "Fixed" gets a type but no price.
    void AddTasks()
    {
        Root->Tasks().Add("Work")->SetPrice(59);
        THourvaneTask* travel = Root->Tasks().Add("Travel");
        travel->SetPrice(39);
        Root->Tasks().Add("Fixed")->SetTaskType(ttFixPrice);
    }
};

TEST_F(HourvaneProject, FindPrice)
{
    AddTasks();
    THourvaneProject* p = AddProject("P");
    // One day before the clock's present; the activity runs 60 minutes from there at a price of
    // 45, against 39 in the task list.
    const double t = Clock.Now() - 1;
    AddActivity(p, t, 60, "Travel", 45);

    // An empty task name takes the last activity's task and its (edited) price.
    THourvaneActivity* a = p->Activities().Add(true);
    EXPECT_TRUE(p->FindPrice(QString(), a, false, false));
    EXPECT_EQ(a->TaskName(), QStringLiteral("Travel"));
    EXPECT_EQ(a->Price(), 45);

    // A named task takes the last price used for it, else the list's price.
    THourvaneActivity* b = p->Activities().Add(true);
    // The lower-case name misses the past activity "Travel" with its 45, but the task list ignores
    // case and still supplies 39.
    EXPECT_TRUE(p->FindPrice("travel", b, false, false));
    EXPECT_EQ(b->Price(), 39); // names of past activities compare exactly
    EXPECT_TRUE(p->FindPrice("Travel", b, false, false));
    EXPECT_EQ(b->Price(), 45);
    EXPECT_TRUE(p->FindPrice("Work", b, false, true));
    EXPECT_EQ(b->Price(), 59);

    // Fixed-price activities are passed over unless allowed.
    THourvaneActivity* fixed = AddActivity(p, t + 0.1, 10, "Fixed", 500);
    // Flagged deleted, b no longer counts as a past activity, so its "Work" cannot be the answer
    // below.
    b->SetDeleted(true);
    THourvaneActivity* c = p->Activities().Add(true);
    EXPECT_TRUE(p->FindPrice(QString(), c, false, false));
    EXPECT_EQ(c->TaskName(), QStringLiteral("Travel"));
    // The third argument admits fixed-price activities. The later "Fixed" then wins over "Travel",
    // and its type is taken over along with name and price.
    EXPECT_TRUE(p->FindPrice(QString(), c, true, false));
    EXPECT_EQ(c->TaskName(), QStringLiteral("Fixed"));
    EXPECT_EQ(c->TaskType(), ttFixPrice);
    EXPECT_EQ(c->Price(), 500);
    fixed->SetDeleted(true);

    // Hidden prices force the task list: the default task's name and price.
    {
        // Settings are taken into a local, changed and handed back through SetCloudSettings; the
        // tests below follow the same steps.
        THourvaneCloudSettings settings = p->CloudSettings();
        settings.SetPriceOption(poNone);
        p->SetCloudSettings(settings);
    }
    THourvaneActivity* d = p->Activities().Add(true);
    EXPECT_TRUE(p->FindPrice(QString(), d, false, false));
    EXPECT_EQ(d->TaskName(), QStringLiteral("Work"));
    EXPECT_EQ(d->Price(), 59);
    {
        // Prices are made visible again, as otherwise the remaining cases would see only the task
        // list.
        THourvaneCloudSettings settings = p->CloudSettings();
        settings.SetPriceOption(poPrice);
        p->SetCloudSettings(settings);
    }

    // StartDefaultTask always starts with the default task.
    Root->Tasks().GetByName("Travel")->SetIsDefault(true);
    Root->SetStartDefaultTask(true);
    // The newest activity is "Work" at 70, yet the default task "Travel" must win. Its price is
    // the 45 last used for it, not the 39 of the list.
    AddActivity(p, t + 0.2, 10, "Work", 70);
    THourvaneActivity* e = p->Activities().Add(true);
    EXPECT_TRUE(p->FindPrice(QString(), e, false, false));
    EXPECT_EQ(e->TaskName(), QStringLiteral("Travel"));
    EXPECT_EQ(e->Price(), 45);

    // Nothing found: unchanged.
    Root->Tasks().Clear();
    THourvaneProject* empty = AddProject("Empty");
    THourvaneActivity* f = empty->Activities().Add(true);
    f->SetPrice(12);
    EXPECT_FALSE(empty->FindPrice(QString(), f, false, false));
    EXPECT_EQ(f->Price(), 12);
}

TEST_F(HourvaneProject, StartTakesTaskAndDescriptionOfTheLastActivity)
{
    AddTasks();
    THourvaneProject* p = AddProject("P");
    p->SetActive(true);
    THourvaneActivity* first = Root->ActiveActivity();
    EXPECT_EQ(first->TaskName(), QStringLiteral("Work"));
    EXPECT_EQ(first->Description(), QString()); // nobody named it yet
    EXPECT_EQ(first->Price(), 59);
    EXPECT_EQ(first->Status(), QStringLiteral("Open"));
    // Both edits go to the running activity, which is what the next start copies: the second
    // activity begins with "Travel", "Call" and 39 instead of "Work" at 59.
    p->UpdateTaskAndPrice("Travel");
    p->SetText("Call");
    EXPECT_EQ(p->GetTask(), QStringLiteral("Travel"));
    EXPECT_EQ(p->GetText(), QStringLiteral("Call"));
    Clock.AdvanceSeconds(600);
    p->SetActive(false);
    // A stopped project reports no current task, although its last activity still has one and
    // passes it on at the next start.
    EXPECT_EQ(p->GetTask(), QString());
    p->SetActive(true);
    THourvaneActivity* second = Root->ActiveActivity();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->TaskName(), QStringLiteral("Travel"));
    EXPECT_EQ(second->Description(), QStringLiteral("Call"));
    EXPECT_EQ(second->Price(), 39);

    // A read-only member of a cloud project cannot start.
    THourvaneProject* readOnly = AddProject("R", 9);
    readOnly->SetCloudOptions(3);
    // The count is taken after the setup, so only the refused start could change it.
    const int changes = ChangeCount;
    readOnly->SetActive(true);
    EXPECT_EQ(readOnly->Activities().Count(), 0);
    EXPECT_EQ(ChangeCount, changes);
    // The refusal must come before the running activity of the other project is stopped.
    EXPECT_EQ(Root->ActiveActivity(), second);
}

TEST_F(HourvaneProject, FlagsFromTheDescription)
{
    THourvaneProject* p = AddProject("P");
    // A flag line starts with "!" in its first column, and "\r\n", "\n" and "\r" each end a line.
    // One field is the text, two are colour and text, three are colour, icon and text. So
    // "!00FF00;Check" has no icon and gets 0xF024, and "!;;" is a flag with nothing set. The last
    // line begins with a blank and yields none, which leaves six.
    p->SetDescription("Intro\r\n!Red;star;Deadline\n!00FF00;Check\r!;;\n!plain text\n"
                      "!FF8000;F1B9; spaced \n!Blue;110000;big\n x!not a flag");
    EXPECT_TRUE(p->DescriptionChanged());
    TProjectFlagList* flags = p->GetFlags();
    ASSERT_NE(flags, nullptr);
    // Asserted, since the checks below index up to f[5].
    ASSERT_EQ(flags->size(), 6u);
    const auto& f = *flags;
    EXPECT_EQ(f[0].Color, clRed);
    EXPECT_EQ(f[0].Flag, 0xF005);
    EXPECT_EQ(f[0].Text, QStringLiteral("Deadline"));
    EXPECT_EQ(f[1].Color, 0x00FF00u);
    EXPECT_EQ(f[1].Flag, 0xF024);
    EXPECT_EQ(f[1].Text, QStringLiteral("Check"));
    EXPECT_EQ(f[2].Color, clNone);
    EXPECT_EQ(f[2].Flag, 0xF024);
    EXPECT_EQ(f[2].Text, QString());
    EXPECT_EQ(f[3].Color, clNone);
    EXPECT_EQ(f[3].Text, QStringLiteral("plain text"));
    EXPECT_EQ(f[4].Color, 0x000080FFu); // orange with red and blue swapped
    EXPECT_EQ(f[4].Flag, 0xF1B9);
    // Only the trailing blank is cut; the one after the semicolon belongs to the text.
    EXPECT_EQ(f[4].Text, QStringLiteral(" spaced"));
    EXPECT_EQ(f[5].Color, 0xFF0000u);
    EXPECT_EQ(f[5].Flag, 0xF024); // beyond the 16-bit range
    // Cached until the description or the attributes change.
    EXPECT_EQ(p->GetFlags(), flags);
    p->SetAttributes("x");
    // The description is as before, so a list built anew must again hold six flags.
    EXPECT_EQ(p->GetFlags()->size(), 6u);
    p->SetDescription("!bed;;nap");
    ASSERT_EQ(p->GetFlags()->size(), 1u);
    EXPECT_EQ(p->GetFlags()->at(0).Text, QStringLiteral("nap"));
}

TEST_F(HourvaneProject, UniqueNamesToleratingDuplicates)
{
    THourvaneProject* a = AddProject("A");
    AddProject("A (1)");
    AddProject("A (2)");
    THourvaneProject* fourth = AddProject("Other");
    // "A", "A (1)" and "A (2)" are taken, so the number counts up to 3.
    fourth->SetUniqueName("A");
    EXPECT_EQ(fourth->Name(), QStringLiteral("A (3)"));
    // A project's own name does not count as taken; otherwise this would give "A (4)".
    a->SetUniqueName("A");
    EXPECT_EQ(a->Name(), QStringLiteral("A"));
    // Duplicates left by an old file do not stop lookups: the first wins.
    THourvaneProject* dup = Root->Projects().Add();
    // SetName stores the name without numbering it, which is how a duplicate can be made here.
    dup->SetName("A");
    EXPECT_EQ(Root->Projects().GetByName("A"), a);
    // Project names are compared with case, unlike task names.
    EXPECT_EQ(Root->Projects().GetByName("a"), nullptr);
    dup->SetUniqueName("A");
    EXPECT_EQ(dup->Name(), QStringLiteral("A (4)"));
    // A name that looks like a format keeps its text.
    AddProject("50%2");
    EXPECT_EQ(AddProject("50%2")->Name(), QStringLiteral("50%2 (1)"));
}

TEST_F(HourvaneProject, MakeOffline)
{
    THourvaneProject* local = AddProject("L");
    // A project without a cloud id has nothing to detach, so the call reports false.
    EXPECT_FALSE(local->MakeOffline());

    THourvaneProject* p = AddProject("Shared", 42);
    const double t = Clock.Now() - 2;
    THourvaneActivity* kept = AddActivity(p, t, 30);
    kept->SetdbID(1001);
    kept->SetModifiedState(msPending);
    THourvaneActivity* gone = AddActivity(p, t + 0.1, 30);
    gone->SetdbID(1002);
    // The entry remains in the list, as the count of 2 confirms; it is MakeOffline that really
    // drops it.
    gone->Delete(); // cloud: flagged only
    ASSERT_EQ(p->Activities().Count(), 2);
    p->ActiveRemoteActivities().Add(1001);

    EXPECT_TRUE(p->MakeOffline());
    EXPECT_EQ(p->dbID(), 0);
    EXPECT_EQ(p->Name(), QStringLiteral("Shared (offline copy)"));
    ASSERT_EQ(p->Activities().Count(), 1);
    EXPECT_EQ(p->Activities()[0], kept);
    // Server id, pending mark and remote-active entries all go, so nothing in the copy still
    // refers to the server.
    EXPECT_EQ(kept->dbID(), 0);
    EXPECT_EQ(kept->Modified(), msUnchanged);
    EXPECT_EQ(p->ActiveRemoteActivities().Count(), 0);
    EXPECT_FALSE(p->GetCloud());
}

TEST_F(HourvaneProject, DeleteFromCloudOnlyWhenConnected)
{
    THourvaneProject* p = AddProject("Shared", 42);
    // The project has a cloud id, but there is no connection yet, so the deletion is refused.
    EXPECT_FALSE(p->DeleteFromCloud());
    Root->SetCloudConnectionMode(cmConnected);
    struct TFailingCloud : THourvaneNullCloud
    {
        // A negative result means failure; the project must then keep its cloud id, or it would
        // lose its link to data that still exists on the server.
        int32_t DeleteProject(int32_t) override { return -3; }
    };
    SetHourvaneCloudFactory([] { return std::make_unique<TFailingCloud>(); });
    EXPECT_FALSE(p->DeleteFromCloud());
    EXPECT_EQ(p->dbID(), 42);
    SetHourvaneCloudFactory(nullptr);
    EXPECT_TRUE(p->DeleteFromCloud());
    EXPECT_EQ(p->dbID(), 0);
}

TEST_F(HourvaneProject, CloudCallsThatThrowCountAsFailures)
{
    THourvaneProject* p = AddProject("Shared", 42);
    // The exception has to be caught inside ChangeName, as it would otherwise end the test. The
    // name changes only after the cloud call has succeeded, so the old one is still there.
    struct TThrowingCloud : THourvaneNullCloud
    {
        int32_t SetProjectName(int32_t, const QString&) override { throw std::runtime_error("x"); }
    };
    SetHourvaneCloudFactory([] { return std::make_unique<TThrowingCloud>(); });
    p->ChangeName("Renamed");
    EXPECT_EQ(p->Name(), QStringLiteral("Shared"));
    SetHourvaneCloudFactory(nullptr);
    p->ChangeName("Renamed");
    EXPECT_EQ(p->Name(), QStringLiteral("Renamed"));
}

TEST_F(HourvaneProject, RemoteActiveStopsAfterAWeek)
{
    THourvaneProject* p = AddProject("Shared", 42);
    const double now = Clock.Now();
    THourvaneActivity* old = AddActivity(p, now - 20, 60);
    old->SetdbID(5);
    THourvaneActivity* recent = AddActivity(p, now - 8, 60);
    recent->SetdbID(6);
    EXPECT_FALSE(p->GetRemoteActive());
    // The newest started 8 days ago and runs elsewhere: it is still looked at.
    p->ActiveRemoteActivities().Add(6);
    EXPECT_TRUE(p->GetRemoteActive());
    EXPECT_EQ(recent->ActiveState(), asRemote);
    // While it runs elsewhere, the end is the present and not the start plus the 60 minutes
    // stored.
    EXPECT_EQ(recent->EndTime(), now);
    // An older remote one is not reached past the first activity older than a week.
    p->ActiveRemoteActivities().Clear();
    // The search goes from the newest activity backwards and stops after the first one older than
    // a week. The one from 8 days ago is looked at and ends it, so the one from 20 days ago is
    // never reached.
    p->ActiveRemoteActivities().Add(5);
    EXPECT_FALSE(p->GetRemoteActive());
    // Two newer activities only lengthen the walk; it still ends at the one from 8 days ago.
    AddActivity(p, now - 1, 60);
    AddActivity(p, now - 0.5, 60);
    EXPECT_FALSE(p->GetRemoteActive());
}

TEST_F(HourvaneProject, PaletteWrapsAtSeventeen)
{
    THourvaneProjectList& list = Root->Projects();
    for (int i = 0; i < 17; ++i) {
        // Asking for the next colour must not use it up: the project added right after gets the
        // same one.
        EXPECT_EQ(list.NextProjectColor(), THourvaneProjectList::PaletteColor(i));
        THourvaneProject* p = list.Add();
        EXPECT_EQ(p->Color(), THourvaneProjectList::PaletteColor(i));
        EXPECT_EQ(p->Index(), i);
    }
    EXPECT_EQ(THourvaneProjectList::PaletteColor(0), 0x000008DBu);
    EXPECT_EQ(THourvaneProjectList::PaletteColor(16), 0x00FA892Bu);
    EXPECT_EQ(list.NextProjectColor(), THourvaneProjectList::PaletteColor(0));
    // The next colour follows the number of projects, not a running counter. With 17 projects it
    // is entry 0; after one removal 16 remain, so entry 16 comes next and then 0 again. The
    // projects behind the removed one also move up an index.
    list.RemoveProject(list[3], false);
    EXPECT_EQ(list[3]->Index(), 3);
    EXPECT_EQ(list.Add()->Color(), THourvaneProjectList::PaletteColor(16));
    EXPECT_EQ(list.Add()->Color(), THourvaneProjectList::PaletteColor(0));
}

TEST_F(HourvaneProject, RemovingTheRunningProject)
{
    THourvaneProject* a = AddProject("A");
    THourvaneProject* b = AddProject("B");
    a->SetActive(true);
    Root->Projects().RemoveProject(a, true);
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    // From here on the pointer a serves only as an address to compare and is not dereferenced.
    EXPECT_EQ(Popup->Removed, std::vector<TProjectData*>{a});
    EXPECT_EQ(Popup->ReAlignCount, 1);
    EXPECT_EQ(b->Index(), 0);
    // Starting another project shows that no trace of the removed activity blocks the timer.
    b->SetActive(true);
    EXPECT_EQ(Root->ActiveProject(), b);
}

TEST_F(HourvaneProject, RemovingTheParkedProjectMakesWakeUpDoNothing)
{
    THourvaneProject* a = AddProject("A");
    a->SetActive(true);
    Root->Sleep();
    ASSERT_NE(Root->SleepActivity(), nullptr);
    // Removal has to clear the parked activity too, or WakeUp would resume one whose project is
    // gone.
    Root->Projects().RemoveProjects({a});
    EXPECT_EQ(Root->SleepActivity(), nullptr);
    const int changes = ChangeCount;
    Root->WakeUp();
    EXPECT_EQ(Root->ActiveActivity(), nullptr);
    EXPECT_EQ(ChangeCount, changes);
    EXPECT_EQ(Root->Projects().Count(), 0);
}

TEST_F(HourvaneProject, RolesByCloudOption)
{
    struct TCase
    {
        int32_t dbID, Options;
        bool Invoicer;
        THourvaneUserType Type;
        bool Owner, Editor, InvoicerRight, Moderator;
    };
    // The first row has no cloud id and gets full rights even with option 3, which means read-only
    // for a cloud project. The invoicer flag helps only where the role permits it: it adds the
    // right for option 2, but not for 3 or 4. The unknown option 77 falls back to read-only, the
    // cautious choice.
    const TCase cases[] = {
        {0, 3, false, utOwner, true, true, true, true},
        {5, 1, false, utOwner, true, true, true, false},
        {5, 2, false, utReadWrite, false, true, false, false},
        {5, 2, true, utReadWrite, false, true, true, false},
        {5, 3, true, utReadOnly, false, false, false, false},
        {5, 4, true, utPersonal, false, true, false, false},
        {5, 5, false, utRestricted, false, false, false, false},
        {5, 10, true, utModerator, false, true, true, true},
        {5, 77, true, utReadOnly, false, false, false, false},
    };
    // One project serves all rows, so each row has to set id, option and invoicer flag, or it
    // would inherit them from the row before.
    THourvaneProject* p = AddProject("P");
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dbID << "/" << c.Options);
        p->SetdbID(c.dbID);
        p->SetCloudOptions(c.Options);
        {
            THourvaneCloudSettings settings = p->CloudSettings();
            settings.SetInvoicer(c.Invoicer);
            p->SetCloudSettings(settings);
        }
        EXPECT_EQ(p->UserType(), c.Type);
        EXPECT_EQ(p->IsProjectOwner(), c.Owner);
        EXPECT_EQ(p->IsProjectEditor(), c.Editor);
        EXPECT_EQ(p->IsProjectInvoicer(), c.InvoicerRight);
        EXPECT_EQ(p->IsProjectModerator(), c.Moderator);
        EXPECT_EQ(p->IsRestricted(), c.Type == utRestricted);
    }
    p->SetdbID(5);
    p->SetCloudOptions(2);
    {
        THourvaneCloudSettings settings = p->CloudSettings();
        settings.SetInvoicer(true);
        p->SetCloudSettings(settings);
    }
    EXPECT_TRUE(p->IsInvoiceable());
    {
        THourvaneCloudSettings settings = p->CloudSettings();
        settings.SetPriceOption(poNone);
        p->SetCloudSettings(settings);
    }
    // The invoicer right alone is not enough: with prices hidden the project cannot be invoiced.
    EXPECT_FALSE(p->IsInvoiceable());
}

TEST_F(HourvaneProject, AttributesAndTheirUnion)
{
    THourvaneProject* p = AddProject("P");
    p->SetAttributesField("not urgent;x");
    // Whole entries are compared, so "urgent" is not found inside "not urgent".
    EXPECT_FALSE(p->HasAttributes({"urgent"}, false));
    // One matching entry is enough, and an empty request accepts the project.
    EXPECT_TRUE(p->HasAttributes({"urgent", "x"}, false));
    EXPECT_TRUE(p->HasAttributes({}, false));
    EXPECT_TRUE(p->HasAttributes({";x;"}, true));
    EXPECT_EQ(p->GetAttrText(), QStringLiteral("not urgent, x"));
    // Blanks around entries are trimmed and empty entries dropped, but order and repeats stay.
    p->SetAttributesField(" a ; ;b;a");
    QStringList parts;
    p->GetAttributes(parts);
    EXPECT_EQ(parts, (QStringList{"a", "b", "a"}));
    AddProject("Q")->SetAttributesField("");
    EXPECT_FALSE(Root->Projects()[1]->HasAttributes({"a"}, false));

    p->SetAttributesField("billable");
    // The global text is split and trimmed the same way. "billable" and "Billable" merge into one
    // entry that takes the global spelling, and the result is sorted: "Billable" comes before
    // "Internal" although the text names it second.
    CloudGlobalAttributes() = QStringLiteral(" Internal;Billable ");
    std::vector<THourvaneAttribute> all;
    Root->Projects().GetAllAttributes(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Text, QStringLiteral("Billable"));
    EXPECT_TRUE(all[0].Global);
    EXPECT_EQ(all[1].Text, QStringLiteral("Internal"));
    EXPECT_TRUE(all[1].Global);
    // This text lives outside Root, so it is emptied again. The next call replaces the vector's
    // contents instead of adding to them.
    CloudGlobalAttributes().clear();
    Root->Projects().GetAllAttributes(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].Global);
}

TEST_F(HourvaneProject, SortingAndPopupButtons)
{
    // These names tell the orders apart: by plain text "A10" would come before "a2", whereas the
    // name sort ignores case and compares digits as numbers.
    AddProject("A10");
    AddProject("a2");
    AddProject("A1");
    AddActivity(Root->Projects()[2], Clock.Now() - 3, 10);
    AddActivity(Root->Projects()[0], Clock.Now() - 1, 10);
    // Reads the buttons at the moment of the call, so it has to follow ReSyncButtons.
    auto names = [&] {
        QStringList n;
        for (TProjectData* d : Popup->Buttons)
            n.append(d->GetName());
        return n;
    };
    Root->ReSyncButtons();
    EXPECT_EQ(names(), (QStringList{"A10", "a2", "A1"}));
    Root->SetSortMode(smName);
    Root->ReSyncButtons();
    EXPECT_EQ(names(), (QStringList{"A1", "a2", "A10"}));
    Root->SetSortMode(smTime);
    // Sorting by time puts the latest use first: "A10" was used a day ago, "A1" three days ago.
    Root->ReSyncButtons();
    EXPECT_EQ(names().first(), QStringLiteral("A10"));
    // The project list itself keeps its order.
    EXPECT_EQ(Root->Projects()[0]->Name(), QStringLiteral("A10"));
}

TEST_F(HourvaneProject, TaskRenamesAndCopies)
{
    AddTasks();
    THourvaneProject* p = AddProject("P");
    // The project still borrows the tasks of Root, and a rename must not reach into that shared
    // list.
    EXPECT_FALSE(p->ChangeTaskName("Work", "Labour")); // no own tasks
    p->CopyProjectTasks();
    ASSERT_EQ(p->ProjectTasks().Count(), 3);
    EXPECT_EQ(p->ProjectTasks()[0]->Price(), 59);
    // Addresses are compared to show which list is in use, as equal contents would prove nothing.
    EXPECT_EQ(&p->Tasks(), &p->ProjectTasks());
    THourvaneActivity* a = AddActivity(p, Clock.Now() - 1, 10, "Work", 59);
    // The target name is taken by another task, so nothing is renamed.
    EXPECT_FALSE(p->ChangeTaskName("Work", "Travel"));
    EXPECT_TRUE(p->ChangeTaskName("Work", "Labour"));
    // Past activities store the task by name and have to be renamed too, or their price could no
    // longer be found.
    EXPECT_EQ(a->TaskName(), QStringLiteral("Labour"));
    EXPECT_EQ(p->ProjectTasks().GetPrice("labour"), 59);
    // The project holds copies, so the task in Root keeps its name and price.
    EXPECT_EQ(Root->Tasks().GetPrice("Work"), 59);
    p->ClearProjectTasks();
    EXPECT_EQ(&p->Tasks(), &Root->Tasks());
    QStringList names;
    EXPECT_TRUE(p->GetTaskList(names));
    EXPECT_EQ(names, (QStringList{"Work", "Travel", "Fixed"}));
}

TEST_F(HourvaneProject, MoveCopyCloseAndIndex)
{
    THourvaneProject* from = AddProject("From");
    THourvaneProject* to = AddProject("To");
    THourvaneActivity* a = AddActivity(from, Clock.Now() - 1, 30, QString(), 10);
    a->SetInvoiceNumber("INV-1");
    a->SetStatus("Closed");
    THourvaneActivityList selection;
    selection.Add(a);
    // With true the activities are copied: the copy starts without an invoice number, so the same
    // invoice is not claimed twice, but it keeps its closed status.
    to->MoveActivities(selection, true);
    ASSERT_EQ(to->Activities().Count(), 1);
    EXPECT_EQ(to->Activities()[0]->InvoiceNumber(), QString());
    EXPECT_EQ(to->Activities()[0]->StatusType(), ptsClosed);
    EXPECT_EQ(to->Activities()[0]->Status(), QStringLiteral("Closed"));
    // The same selection moved instead of copied leaves the source empty and retains the invoice
    // number. The copy made before has an id of its own.
    to->MoveActivities(selection, false);
    EXPECT_EQ(from->Activities().Count(), 0);
    ASSERT_EQ(to->Activities().Count(), 2);
    EXPECT_EQ(to->Activities()[1]->InvoiceNumber(), QStringLiteral("INV-1"));
    EXPECT_NE(to->Activities()[0]->ID(), to->Activities()[1]->ID());

    to->Activities()[0]->SetStatus("Open");
    to->CloseActivities();
    EXPECT_EQ(to->Activities()[0]->Status(), QStringLiteral("Closed"));

    THourvaneActivityIndex byId = to->CreateIndex(ioIDindex);
    EXPECT_EQ(byId.size(), 2);
    EXPECT_EQ(byId.value(QString::number(to->Activities()[1]->ID())), to->Activities()[1]);
    // Activities without a server id are left out of this index, so it is empty until ids are set.
    EXPECT_TRUE(to->CreateIndex(ioDBIndex).isEmpty());
    to->Activities()[0]->SetdbID(4);
    to->Activities()[1]->SetdbID(4);
    // Two activities with server id 4 cannot share a key, and the index raises instead of silently
    // dropping one.
    EXPECT_THROW(to->CreateIndex(ioDBIndex), EListError);
    // This kind takes only activities without a server id, and now both have one.
    EXPECT_EQ(to->CreateIndex(ioIDIndexZeroDB).size(), 0);

    THourvaneActivityList filtered;
    to->Activities()[0]->SetDeleted(true);
    // Without a filter function even the deleted activity is listed. With one it is skipped before
    // the function is asked, so a function that accepts everything still yields one.
    to->GetFilteredList(nullptr, filtered);
    EXPECT_EQ(filtered.Count(), 2);
    THourvaneActivityList matched;
    to->GetFilteredList([](const THourvaneActivity&) { return true; }, matched);
    EXPECT_EQ(matched.Count(), 1);
    // Only a view can be filled: an owning list is another type.
    static_assert(!std::is_convertible_v<THourvaneActivityListOwner&, THourvaneActivityList&>);
    static_assert(!std::is_convertible_v<THourvaneProjectList&, THourvaneProjectBaseList&>);
}

// The running activity keeps its time when it is copied or moved: the copy holds the time run
// so far, and a move stops the timer with the moved activity ended now.
TEST_F(HourvaneProject, MovingOrCopyingTheRunningActivityKeepsItsTime)
{
    // Runs once for a local source and once for a cloud source, since a cloud project keeps the
    // moved activity as a deleted entry.
    for (const int32_t fromDbID : {0, 7}) {
        SCOPED_TRACE(fromDbID);
        THourvaneProject* from = AddProject("From", fromDbID);
        THourvaneProject* to = AddProject("To");
        from->SetActive(true);
        THourvaneActivity* running = Root->ActiveActivity();
        Clock.AdvanceSeconds(30 * 60);
        THourvaneActivityList selection;
        selection.Add(running);

        to->MoveActivities(selection, true);
        ASSERT_EQ(to->Activities().Count(), 1);
        EXPECT_NEAR(to->Activities()[0]->Duration() * 1440, 30, 1e-6);
        // Copying must not touch the timer: the original goes on running.
        EXPECT_EQ(Root->ActiveActivity(), running);

        Clock.AdvanceSeconds(10 * 60);
        to->MoveActivities(selection, false);
        ASSERT_EQ(to->Activities().Count(), 2);
        EXPECT_EQ(Root->ActiveActivity(), nullptr);
        // The clock moves on after the move to prove that the activity has ended: 30 + 10 minutes
        // stay 40 and do not become 50.
        Clock.AdvanceSeconds(10 * 60);
        EXPECT_NEAR(to->Activities()[1]->Duration() * 1440, 40, 1e-6);
        if (fromDbID != 0) {
            // The cloud source stays, flagged deleted, with the same end for the upload.
            ASSERT_EQ(from->Activities().Count(), 1);
            EXPECT_TRUE(running->Deleted());
            EXPECT_NEAR(running->Duration() * 1440, 40, 1e-6);
        }
        // Removes both projects so that the second round does not meet those of the first.
        Root->Projects().RemoveProjects({from, to});
    }
}

// The tile's money follows the user's number format, without a group separator.
TEST_F(HourvaneProject, TileTextsLocale)
{
    THourvaneProject* p = AddProject("P");
    Root->SetCurrency("EUR");
    const double now = Clock.Now();
    // 125 minutes at 1000 an hour give 2083.33, and the fixed price adds 1234.50 whatever its
    // duration: 3317.83 in all. The closed hour counts neither for time nor for money.
    THourvaneActivity* a = AddActivity(p, now - 0.5, 125, QString(), 1000);
    AddActivity(p, now - 30, 60, QString(), 1000)->SetStatus("Closed");
    THourvaneActivity* fixed = AddActivity(p, now - 0.2, 0);
    fixed->SetTaskType(ttFixPrice);
    fixed->SetPrice(1234.5);
    // Taken from the system so that the expected text holds under any regional setting.
    const QString point = QLocale::system().decimalPoint();
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), QStringLiteral("2 h 5 m"));
    EXPECT_EQ(p->GetTotalTimeStr(ptlCompact), QStringLiteral("02:05"));
    EXPECT_EQ(p->GetTotalTimeStr(ptlNone), QStringLiteral("2 h 5 m"));
    Root->SetShowProjectPrices(true);
    EXPECT_EQ(p->GetTotalTimeStr(ptlNone),
              QStringLiteral("2 h 5 m (EUR 3317") + point + QStringLiteral("83)"));
    // Without a symbol the amount stands alone in its brackets.
    Root->SetCurrency(QString());
    EXPECT_EQ(p->GetTotalTimeStr(ptlNone),
              QStringLiteral("2 h 5 m (3317") + point + QStringLiteral("83)"));
    Root->SetCurrency("EUR");
    Root->SetReportPeriod(ptYear);
    a->SetStartTime(now - 400);
    // Set again after the start, so that 125 minutes hold whatever the new start did to the
    // duration.
    a->SetDuration(125 / 1440.0);
    // 400 days back lies outside the yearly period, so the tile shows no time, while TotalTime and
    // TotalEuro ignore the period.
    EXPECT_EQ(p->GetTotalTimeStr(ptlDefault), QStringLiteral("0 h 0 m"));
    EXPECT_NEAR(p->TotalTime() * 1440, 125, 1e-6);
    EXPECT_NEAR(p->TotalEuro(), 1000 * 125 / 60.0 + 1234.5, 1e-6);
}

} // namespace

namespace {

using namespace hvtest;

TEST_F(HourvaneProject, IconsAndAssign)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/icon.png";
    // Larger than both icon sizes, so the widths 32 and 16 below can only come from scaling.
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));

    THourvaneProject* p = AddProject("P");
    p->SetImageName(file);
    ASSERT_NE(p->GetImage(true), nullptr);
    EXPECT_EQ(p->GetImage(true)->width(), 32);
    EXPECT_EQ(p->GetImage(false)->width(), 16);
    p->SetImageName(dir.path() + "/missing.png");
    EXPECT_NE(p->Image(), nullptr); // kept
    // Goes back to the existing file, since Assign is later checked against this name.
    p->SetImageName(file);

    p->SetCategory("Clients");
    p->SetAttributesField("a;b");
    {
        THourvaneCloudSettings settings = p->CloudSettings();
        settings.SetPriceOption(poNone);
        p->SetCloudSettings(settings);
    }
    p->SetDescriptionField("kept apart");
    THourvaneProject* q = AddProject("Q");
    q->Assign(*p);
    // Assign takes the name as it is, without numbering, so two projects are now called "P".
    EXPECT_EQ(q->Name(), QStringLiteral("P"));
    EXPECT_EQ(q->Category(), QStringLiteral("Clients"));
    EXPECT_EQ(q->Attributes(), QStringLiteral("a;b"));
    EXPECT_EQ(q->CloudSettings().PriceOption(), poNone);
    EXPECT_EQ(q->ImageName(), file);
    ASSERT_NE(q->Image(), nullptr);
    EXPECT_EQ(q->ImageSmall()->width(), 16);
    // The description is the one field set here that Assign does not carry over.
    EXPECT_EQ(q->Description(), QString());
}

} // namespace
